// Server messages 0-44: shots, effects, gas, lights, bombs, rotators.
#include "clientshell/client_rotators.h"
#include "clientshell/kn_sound.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/server_messages.h"
#include "common/message_ids.h"
#include "common/util.h"

namespace server_messages {
namespace {

// Turns server messages about shots, effects, lights and bombs into calls on the effects manager,
// the characters, the mounted gunners, the rotators and the defusal kit. A typical handler reads
// its fields in the order of the message, returns without effect if the data ran out, looks up the
// character or object named, and only then acts. Messages that differ in one point share a worker
// with a flag or kind, behind thin wrappers that have the signature the table at the end needs.
// Some handlers read only the first fields, or none, and pass the message on, so the receiver
// continues from that read position.
constexpr int32_t kFirstGunner = 36;
// One past the last gunner. Shot subtracts kFirstGunner, so shooter 36 becomes gunner 0, 40
// becomes 4 and 51 becomes 15.
constexpr int32_t kGunnerEnd = 52;
// Rows 0 to 34 are accepted; DryFire drops a higher one before the sound call gets it.
constexpr uint8_t kGunRowCount = 35;
constexpr uint8_t kDefusalKitId = 79;
constexpr uint8_t kLastBombWire = 2;  // the wire marks 0-2 the kit draws on the bomb
// The least distance from the node at which the ray in PlayerHitFX starts; a hit farther out keeps
// its own distance.
constexpr float kAttachedFxReach = 30.0f;
constexpr const char* kRightWrist = "r_wrist";

// Chooses which of four calls Shot makes. Once, Burst and Auto hand the message on for the callee
// to read further; Stop passes nothing but who stopped.
enum class ShotKind { Once, Burst, Auto, Stop };

// The shooter rule: 0-35 a remote character with a client index (and a model
// for a single shot), 36-51 a mounted gunner.
void Shot(GameClientShell& shell, EngineMessage* m, ShotKind kind) {
    // Only the shooter is read here. Whatever follows belongs to the character's or gunner's own
    // method, so reading more at this point would shift its fields.
    const int32_t shooter = m->ReadByte();
    if (m->IsOverrun()) return;
    if (OtherPlayerClient* other = Character(shell, shooter)) {
        // A record with index -1 is held by no player. The return also keeps such a number from
        // going on to the gunner test below.
        if (other->GetPlayerIndex() == -1) return;
        switch (kind) {
        case ShotKind::Once:
            if (other->GetEngineObject()) other->OnShootOnce(m);
            break;
        case ShotKind::Burst: other->OnStartBurstFire(m); break;
        case ShotKind::Auto: other->OnStartAutoFire(m); break;
        case ShotKind::Stop: other->OnStopFire(); break;
        }
        return;
    }
    // This is also reached when Character finds no record. A number below 36 must stop here, or
    // the subtraction below would give a negative gunner.
    if (shooter < kFirstGunner || shooter >= kGunnerEnd || !shell.m_pPhantomGunners) return;
    PhantomGunnerClients& gunners = *shell.m_pPhantomGunners;
    const int32_t gunner = shooter - kFirstGunner;
    switch (kind) {
    case ShotKind::Once: gunners.OtherPlayerShoot(gunner, m); break;
    case ShotKind::Burst: gunners.OnStartBurstFire(gunner, m); break;
    case ShotKind::Auto: gunners.OnStartAutoFire(gunner, m); break;
    case ShotKind::Stop: gunners.OnStopFire(gunner); break;
    }
}

void WeaponFire(GameClientShell& shell, EngineMessage* m) { Shot(shell, m, ShotKind::Once); }
void BurstStart(GameClientShell& shell, EngineMessage* m) { Shot(shell, m, ShotKind::Burst); }
void FireAuto(GameClientShell& shell, EngineMessage* m) { Shot(shell, m, ShotKind::Auto); }
void FireStop(GameClientShell& shell, EngineMessage* m) { Shot(shell, m, ShotKind::Stop); }

// The gun row names a row of the gun table.
void DryFire(GameClientShell& shell, EngineMessage* m) {
    const int32_t shooter = m->ReadByte();
    const uint8_t row = m->ReadByte();
    // Both bytes are read before the one overrun test, so a message cut after the shooter plays
    // nothing.
    if (m->IsOverrun() || row >= kGunRowCount) return;
    // The sound is placed at the engine object, so the lookup asks for a character that has a
    // model.
    OtherPlayerClient* other = CharacterWithModel(shell, shooter);
    if (!other) return;
    const Vector3 pos = UTIL_ObjectPos(other->GetEngineObject());
    KnSound_PlayGunSound(row, 7, &pos, false);
}

void DamageDecal(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = m->ReadByte();
    if (m->IsOverrun()) return;
    // OnDamageMessage reads the fields after the index. With no such character the rest of the
    // message is left unread.
    if (OtherPlayerClient* other = CharacterWithModel(shell, index)) shell.m_PlayerDamage.OnDamageMessage(other, m);
}

void FlashEffect(GameClientShell& shell, EngineMessage* m) {
    const uint8_t flash = m->ReadByte();
    const uint8_t deafness = m->ReadByte();
    if (m->IsOverrun()) return;
    // Both values are known to be complete by now, so a cut message cannot flash the screen
    // without the deafness that belongs to it.
    shell.m_FXManager.FlashScreen(flash);
    shell.m_FXManager.Deafen(deafness);
}

void Deafen(GameClientShell& shell, EngineMessage* m) {
    const uint8_t deafness = m->ReadByte();
    if (m->IsOverrun()) return;
    shell.m_FXManager.Deafen(deafness);
}

// 8 and 10: an effect at an object, 10 along the object's forward vector.
void ObjectEffect(GameClientShell& shell, EngineMessage* m, bool forward) {
    const int32_t sfx = m->ReadWord();
    ObjectHandle object = m->ReadObject();
    if (m->IsOverrun() || !object) return;
    const Vector3 direction = forward ? ObjectForward(object) : Vector3(0.0f, 1.0f, 0.0f);
    // An effect number sent by the server passes through BloodSprayEffect first, here and in the
    // two sprite handlers below; the fixed numbers 53 and 332 do not.
    shell.m_FXManager.CreateSpriteFX(EffectAt(BloodSprayEffect(shell, sfx), UTIL_ObjectPos(object), direction));
    shell.m_FXManager.RemoveDecalsOnObject(object);
}

void DestructibleBreak(GameClientShell& shell, EngineMessage* m) { ObjectEffect(shell, m, false); }
void DestructibleState(GameClientShell& shell, EngineMessage* m) { ObjectEffect(shell, m, true); }

void SpriteFXAtObject(GameClientShell& shell, EngineMessage* m) {
    const int32_t sfx = m->ReadWord();
    const Vector3 pos = m->ReadVectorB();
    Vector3 direction;
    UTIL_ReadDirection(m, &direction);
    if (m->IsOverrun()) return;
    // The overrun test shows only that the bytes were there. A NaN or infinite coordinate gets
    // past it and is caught here, before the effects manager sees it.
    if (!IsFinite(pos)) {
        g_pEngine->ConsolePrint("Effect %d dropped: its place is not a point", sfx);
        return;
    }
    shell.m_FXManager.CreateSpriteFX(EffectAt(BloodSprayEffect(shell, sfx), pos, direction));
}

// Away from B, at A. A B this client no longer has (gone in the same frame)
// gives no line: the effect points straight up, as a break without a breaker does.
void SpriteFX(GameClientShell& shell, EngineMessage* m) {
    const int32_t sfx = m->ReadWord();
    ObjectHandle a = m->ReadObject();
    ObjectHandle b = m->ReadObject();
    if (m->IsOverrun() || !a) return;
    const Vector3 at = UTIL_ObjectPos(a);
    Vector3 direction(0.0f, 1.0f, 0.0f);
    if (b) {
        // With A at (10, 0, 0) and B at (4, 0, 0) the difference is (6, 0, 0), which SetLength
        // turns into the unit vector (1, 0, 0).
        direction = at - UTIL_ObjectPos(b);
        direction.SetLength(1.0f);
    }
    shell.m_FXManager.CreateSpriteFX(EffectAt(BloodSprayEffect(shell, sfx), at, direction));
    shell.m_FXManager.RemoveDecalsOnObject(a);
}

void BreakGlass(GameClientShell& shell, EngineMessage* m) {
    ObjectHandle glass = m->ReadObject();
    ObjectHandle breaker = m->ReadObject();
    // Only the glass is required; a null breaker goes on to the effects manager as it came.
    if (m->IsOverrun() || !glass) return;
    shell.m_FXManager.BreakGlass(glass, breaker);
    shell.m_FXManager.RemoveDecalsOnObject(glass);
}

// 13-15: the local player's index changes the gas effect, any other the character's cough.
void Gas(GameClientShell& shell, EngineMessage* m, int32_t kind) {
    const int32_t index = m->ReadByte();
    if (m->IsOverrun()) return;
    // The local player is tested first and returns, so the cough fields of a character record are
    // not touched for the local index.
    if (shell.m_pPlayerClient && index == shell.m_pPlayerClient->GetPlayerIndex()) {
        if (kind == 0) shell.m_FXManager.StartGasEffect();
        if (kind == 1) shell.m_FXManager.StopGasEffect();
        // For the local player kind 2 differs from kind 1: it asks for the end after 7.5 seconds
        // and not at once. For another character both just clear m_Gassed.
        if (kind == 2) shell.m_FXManager.EndGasEffectAfter(7.5f);
        return;
    }
    OtherPlayerClient* other = Character(shell, index);
    if (!other) return;
    other->m_Gassed = kind == 0 ? 1 : 0;
    // Dividing by 2 to the 32nd makes a fraction between 0 and 1, so the next cough falls 1 to 1.5
    // seconds from now: r = 0.4 gives 1.2 seconds. The random part keeps characters gassed
    // together from coughing in step.
    const float r = static_cast<float>(UTIL_Random() / 4294967296.0);
    other->m_NextCoughTime = g_pEngine->GetTime() + 1.0f + 0.5f * r;
}

void GasStart(GameClientShell& shell, EngineMessage* m) { Gas(shell, m, 0); }
void GasStop(GameClientShell& shell, EngineMessage* m) { Gas(shell, m, 1); }
void GasEnd(GameClientShell& shell, EngineMessage* m) { Gas(shell, m, 2); }

// 16-19: the client index only (16 and 18 carry the gun object too, which the
// client finds at the character's right wrist itself).
void Light(GameClientShell& shell, EngineMessage* m, int32_t kind, bool on) {
    const int32_t index = m->ReadByte();
    if (m->IsOverrun()) return;
    OtherPlayerClient* other = Character(shell, index);
    if (!other) return;
    if (!on) {
        // Switching off needs no gun, so this comes before the search for one and works for a
        // character without a model.
        shell.m_FXManager.SetLightState(kind, false, other, nullptr);
        return;
    }
    ObjectHandle model = other->GetEngineObject();
    ModelNode wrist = NO_MODEL_NODE;
    ObjectHandle gun = nullptr;
    // The gun is reached in steps: the model, its wrist node, then the object attached to that
    // node. If one step fails there is nothing to carry the beam and the message is dropped.
    if (!model || g_pEngineModel->FindNode(model, kRightWrist, &wrist) != RESULT_OK ||
        g_pEngineCommon->GetAttachmentObject(model, NO_MODEL_SOCKET, wrist, &gun) != RESULT_OK || !gun)
        return;
    // The gun's own copy of the switch may have come first: one beam a gun.
    if (!shell.m_FXManager.IsLightOn(kind, other, gun)) shell.m_FXManager.SetLightState(kind, true, other, gun);
    // The flag is set even when the light was already on; OR leaves the other bits of the word as
    // they were.
    g_pEngine->SetObjectClientFlagWord(gun, g_pEngine->GetObjectClientFlagWord(gun) | 0x1);
}

// The numbering crosses over: states 1 and 2 switch kind 2 on and off, states 3 and 4 switch kind
// 1.
void LightState1(GameClientShell& shell, EngineMessage* m) { Light(shell, m, 2, true); }
void LightState2(GameClientShell& shell, EngineMessage* m) { Light(shell, m, 2, false); }
void LightState3(GameClientShell& shell, EngineMessage* m) { Light(shell, m, 1, true); }
void LightState4(GameClientShell& shell, EngineMessage* m) { Light(shell, m, 1, false); }

// The defusal kit in the objective slot, or null.
EquipItemBase* DefusalKit(GameClientShell& shell) {
    if (!shell.m_pPlayerClient) return nullptr;
    ItemBase* item = shell.m_pPlayerClient->GetInventoryClient().GetItem(InventoryClient::kObjectiveSlot);
    // The slot may hold another item or one that is not present, so both are ruled out before the
    // cast. Callers must be ready for null.
    if (!item || !item->IsPresent() || item->GetItemId() != kDefusalKitId) return nullptr;
    return dynamic_cast<EquipItemBase*>(item);
}

// The defuse time and the fuse's seconds left time the kit's bar and digits.
void BombPickup(GameClientShell& shell, EngineMessage* m) {
    const uint8_t defuseTime = m->ReadByte();
    const uint8_t fuseLeft = m->ReadByte();
    ObjectHandle object = m->ReadObject();
    if (m->IsOverrun()) return;
    EquipItemBase* kit = DefusalKit(shell);
    // Without a kit nothing is done at all, and the object's flag stays as it is. With a kit the
    // countdown is set even when the object is null.
    if (!kit) return;
    kit->SetCountdown(defuseTime, fuseLeft);
    if (object) UTIL_ClearObjectFlag0(object);
}

void C4Decal(GameClientShell& shell, EngineMessage* m) {
    const uint8_t decal = m->ReadByte();
    if (m->IsOverrun()) return;
    if (decal > kLastBombWire) {
        g_pEngine->ConsolePrint("Bomb wire mark %u dropped: the bomb has three wires", decal);
        return;
    }
    // dynamic_cast of a null pointer gives null, so this one test covers both a missing kit and an
    // item of another class.
    if (auto* kit = dynamic_cast<EquipmentItemClient*>(DefusalKit(shell))) kit->AddC4Decal(decal);
}

void BombFX(GameClientShell& shell, EngineMessage* m) {
    ObjectHandle object = m->ReadObject();
    if (m->IsOverrun() || !object) return;
    const uint8_t show = m->ReadByte();
    if (m->IsOverrun()) return;
    // The flag change is made for either value of show; that byte only decides whether the effect
    // follows.
    ChangeObjectFlags(object, 0, 0x1, 0);
    if (!show) return;
    // The request names the object and node 0 and is marked attached, so the effect is tied to the
    // object and not just to the place where it was made.
    SpriteFXRequest request = EffectAt(53, UTIL_ObjectPos(object), Vector3());
    request.m_Flags = kFXPrimary | kFXAttached;
    request.m_hObject = object;
    request.m_Node = 0;
    if (!shell.m_FXManager.CreateSpriteFX(request)) g_pEngine->ConsolePrint("ERROR, BOMB FX FAILED (GCS).");
}

void PlantedItemFX(GameClientShell& shell, EngineMessage* m) {
    ObjectHandle object = m->ReadObject();
    if (m->IsOverrun()) return;
    // Only the object is read here; CreateBombFX takes the remaining fields and also receives a
    // null object as it is.
    shell.m_FXManager.CreateBombFX(m, object);
}

// The effects manager reads this message from its first byte. HitFX, BombFXRemove and ItemTimeLeft
// work the same way.
void GrenadeDetonate(GameClientShell& shell, EngineMessage* m) { shell.m_FXManager.DetonateGrenade(m); }

// The exit wound: effect 332, then the blood the character carries from
// where a ray from 30 units out toward the node meets its model.
void PlayerHitFX(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = m->ReadByte();
    const ModelNode node = m->ReadByte();
    const uint8_t duration = m->ReadByte();
    const Vector3 pos = m->ReadVectorB();
    Vector3 direction;
    UTIL_ReadDirection(m, &direction);
    if (m->IsOverrun()) return;
    // The wound is kept and bleeds for seconds: a place that is not a point never gets that far.
    if (!IsFinite(pos)) {
        g_pEngine->ConsolePrint("Player hit effect dropped: its place is not a point");
        return;
    }
    // With blood spray turned off, neither the exit effect nor the attached blood is made. The
    // test comes after the reads and costs nothing if the message was cut.
    if (!shell.GetGameSettings().m_BloodSpray) return;
    OtherPlayerClient* other = CharacterWithModel(shell, index);
    if (!other) return;
    // This effect needs only the position and direction from the message, so it shows even if the
    // node lookup or the ray below fails.
    shell.m_FXManager.CreateSpriteFX(EffectAt(332, pos, direction));
    ObjectHandle model = other->GetEngineObject();
    Transform nodeTransform;
    if (g_pEngineModel->GetNodeTransform(model, node, &nodeTransform, true) != RESULT_OK) return;
    Vector3 offset = pos - nodeTransform.m_Pos;
    // A hit 5 units from the node is pushed out to 30 along the same line, while one at 45 stays
    // at 45. Starting well out lets the ray come in from outside the model.
    if (offset.Length() < kAttachedFxReach) offset.SetLength(kAttachedFxReach);
    ObjectSegmentQuery query;
    query.m_hObject = model;
    query.m_From = nodeTransform.m_Pos + offset;
    query.m_To = nodeTransform.m_Pos;
    // If the ray misses the model there is no surface to bleed from, and no attached effect is
    // started.
    if (!g_pEngine->IntersectObjectSegment(&query)) return;
    // The hit relative to the node, in the node's frame.
    const Vector3 relative = query.m_Point - nodeTransform.m_Pos;
    Matrix4 matrix;
    g_pEngineMath->AlignRotation(&matrix, nodeTransform.m_Rot);
    // Multiplying by the columns applies the transpose, which for a rotation is the inverse. If
    // the node is turned so that its own x axis points along world y, a relative hit of (0, 5, 0)
    // becomes (5, 0, 0) locally. Kept in this frame, the place stays right as the node moves.
    Vector3 local(matrix.m[0][0] * relative.x + matrix.m[1][0] * relative.y + matrix.m[2][0] * relative.z,
                  matrix.m[0][1] * relative.x + matrix.m[1][1] * relative.y + matrix.m[2][1] * relative.z,
                  matrix.m[0][2] * relative.x + matrix.m[1][2] * relative.y + matrix.m[2][2] * relative.z);
    other->StartAttachedFX(duration, local, node);
}

void CameraShake(GameClientShell& shell, EngineMessage* m) {
    const Vector3 pos = m->ReadVectorC();
    const uint16_t radius = m->ReadWord();
    const uint8_t amplitude = m->ReadByte();
    if (m->IsOverrun()) return;
    if (!IsFinite(pos)) {
        g_pEngine->ConsolePrint("Camera shake dropped: its place is not a point");
        return;
    }
    shell.m_FXManager.ShakeCamera(pos, radius, amplitude);
}

// The launcher's own reader goes first; then the item and the shooter again from the start.
void LawFired(GameClientShell& shell, EngineMessage* m) {
    shell.m_LawItem.OtherPlayerFireLAW(m);
    // OtherPlayerFireLAW has moved the read position. Without this reset the item and shooter
    // would be taken from later bytes.
    m->ResetRead();
    const uint8_t item = m->ReadByte();
    // The signed cast turns 255 into -1, so that value names no character.
    const int32_t shooter = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    // 255 stands for no item and must not reach ApplySkeletonRecoil. The launcher's own reader has
    // already run by then.
    if (item == 255) {
        g_pEngine->ConsolePrint("ERROR: ITEM_NOTHING equip shoot message! (GameClientShoot::OnMessage)");
        return;
    }
    if (OtherPlayerClient* other = CharacterWithModel(shell, shooter)) other->ApplySkeletonRecoil(item);
}

void HitFX(GameClientShell& shell, EngineMessage* m) { shell.m_FXManager.CreateHitFX(m, 1); }
void HitFX2(GameClientShell& shell, EngineMessage* m) { shell.m_FXManager.CreateHitFX(m, 0); }

void Rotator(GameClientShell& shell, EngineMessage* m, bool start) {
    // The first byte is not used, but it must be consumed so that the next read gives the rotator.
    m->ReadByte();
    const uint8_t rotator = m->ReadByte();
    ObjectHandle object = m->ReadObject();
    const float a = m->ReadFloat();
    const float b = m->ReadFloat();
    if (m->IsOverrun()) return;
    if (!shell.m_pRotators) return;
    if (start) shell.m_pRotators->Start(rotator, object, a, b);
    else shell.m_pRotators->Stop(rotator, object, a, b);
}

void RotatorStart(GameClientShell& shell, EngineMessage* m) { Rotator(shell, m, true); }
void RotatorStop(GameClientShell& shell, EngineMessage* m) { Rotator(shell, m, false); }

void RemoveDecals(GameClientShell& shell, EngineMessage* m) {
    ObjectHandle object = m->ReadObject();
    if (m->IsOverrun() || !object) return;
    shell.m_FXManager.RemoveDecalsOnObject(object);
}

void CameraShake2(GameClientShell& shell, EngineMessage* m) {
    ObjectHandle object = m->ReadObject();
    const uint16_t radius = m->ReadWord();
    const uint8_t amplitude = m->ReadByte();
    if (m->IsOverrun() || !object) return;
    // The place comes from the object, so a null object ends the handler; CameraShake gets its
    // place from the message and checks that it is finite.
    shell.m_FXManager.ShakeCamera(UTIL_ObjectPos(object), radius, amplitude);
}

void BombFXRemove(GameClientShell& shell, EngineMessage* m) { shell.m_FXManager.RemoveBombFX(m); }
void ItemTimeLeft(GameClientShell& shell, EngineMessage* m) { shell.m_FXManager.AddLCDCountdown(m); }

}  // namespace

// Ties each message id to its handler. The handlers sit in an unnamed namespace, so these rows are
// how code elsewhere reaches them: a new handler does nothing until it has a row.
const Row kEffectRows[] = {
    {MID_WEAPON_FIRE, false, WeaponFire},
    {MID_WEAPON_BURST_START, false, BurstStart},
    {MID_WEAPON_DRY_FIRE, false, DryFire},
    {MID_WEAPON_FIRE_AUTO, false, FireAuto},
    {MID_WEAPON_FIRE_STOP, false, FireStop},
    {MID_PLAYER_DAMAGE_DECAL, false, DamageDecal},
    {MID_FLASH_EFFECT, false, FlashEffect},
    {MID_DEAFEN, false, Deafen},
    {MID_DESTRUCTIBLE_BREAK, false, DestructibleBreak},
    {MID_SPRITE_FX_AT_OBJECT, false, SpriteFXAtObject},
    {MID_DESTRUCTIBLE_STATE, false, DestructibleState},
    {MID_SPRITE_FX, false, SpriteFX},
    {MID_BREAK_GLASS, false, BreakGlass},
    {MID_GAS_EFFECT_START, false, GasStart},
    {MID_GAS_EFFECT_STOP, false, GasStop},
    {MID_GAS_EFFECT_END, false, GasEnd},
    {MID_GUN_LIGHT_STATE_1, false, LightState1},
    {MID_GUN_LIGHT_STATE_2, false, LightState2},
    {MID_GUN_LIGHT_STATE_3, false, LightState3},
    {MID_GUN_LIGHT_STATE_4, false, LightState4},
    {MID_BOMB_PICKUP, false, BombPickup},
    {MID_C4_DECAL, false, C4Decal},
    {MID_BOMB_FX, false, BombFX},
    {MID_PLANTED_ITEM_FX, false, PlantedItemFX},
    {MID_GRENADE_DETONATE, false, GrenadeDetonate},
    {MID_PLAYER_HIT_FX, false, PlayerHitFX},
    {MID_CAMERA_SHAKE, false, CameraShake},
    {MID_LAW_FIRED, false, LawFired},
    {MID_HIT_FX, false, HitFX},
    {MID_HIT_FX_2, false, HitFX2},
    {MID_ROTATOR_START, false, RotatorStart},
    {MID_ROTATOR_STOP, false, RotatorStop},
    {MID_REMOVE_DECALS, false, RemoveDecals},
    {MID_CAMERA_SHAKE_2, false, CameraShake2},
    {MID_BOMB_FX_REMOVE, false, BombFXRemove},
    {MID_ITEM_TIME_LEFT, false, ItemTimeLeft},
};
// Computed from the array, so an added row is counted without a second edit.
const size_t kEffectRowCount = sizeof(kEffectRows) / sizeof(kEffectRows[0]);

}  // namespace server_messages
