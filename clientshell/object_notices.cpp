// The engine's notices about single objects (slots 6, 10, 11, 15, 16, 20):
// special-effect messages bind objects to the client's records, animation
// keys play footsteps and weapon-handling sounds, a removal releases what
// was bound, touches and object events go on to the physics and the server.
#include "clientshell/object_notices.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "clientshell/client_rotators.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/script_anim_trackers.h"
#include "clientshell/server_messages.h"
#include "common/message_ids.h"
#include "common/security_camera_base.h"
#include "common/surface_table.h"
#include "common/util.h"
#include "common/world_volumes.h"

using server_messages::Character;
using server_messages::IsFinite;

namespace {

constexpr uint16_t kClimbableCode = 1;
constexpr uint16_t kFootstepContainer = 86;
constexpr uint32_t kFootstepSolid = 0x2000;
constexpr uint8_t kLsdNodes = 36;
constexpr int32_t kFirstAi = 24;

void Mark(ObjectHandle object) {
    if (object) g_pEngine->SetObjectClientFlagWord(object, g_pEngine->GetObjectClientFlagWord(object) | 0x1);
}

// A message handler of the server's table for an id whose payload the
// special effect shares.
void ForwardToMessage(GameClientShell& shell, uint8_t id, EngineMessage* m) {
    using namespace server_messages;
    const struct {
        const Row* rows;
        size_t count;
    } families[] = {{kEffectRows, kEffectRowCount}, {kGameRows, kGameRowCount}, {kPlayerRows, kPlayerRowCount}};
    for (const auto& family : families) {
        for (size_t i = 0; i < family.count; ++i) {
            if (family.rows[i].id == id) return family.rows[i].handler(shell, m);
        }
    }
}

// Whether the character's right wrist holds some object other than this one.
bool HoldsOtherObject(OtherPlayerClient& other, ObjectHandle object) {
    const ObjectHandle model = other.GetEngineObject();
    ModelNode wrist = NO_MODEL_NODE;
    ObjectHandle held = nullptr;
    if (!model || g_pEngineModel->FindNode(model, "r_wrist", &wrist) != RESULT_OK ||
        g_pEngineCommon->GetAttachmentObject(model, NO_MODEL_SOCKET, wrist, &held) != RESULT_OK || !held)
        return false;
    return held != object;
}

// 16-19: the gun is the object the effect comes with. A gun keeps the last of
// these after it leaves the hand, and a client meeting it later gets that one:
// it must not switch the laser or light of the gun the character holds now.
// A client that saw the switch has the server's message too: the beam it
// switched on is not taken twice. The local player's own gun switches his
// first-person beam itself.
void Light(GameClientShell& shell, ObjectHandle object, EngineMessage* m, int32_t kind, bool on) {
    const uint8_t index = m->ReadByte();
    if (m->IsOverrun()) return;
    OtherPlayerClient* other = Character(shell, index);
    if (other && shell.m_pPlayerClient && other == shell.m_pPlayerClient->GetOwnEntry()) other = nullptr;
    if (other && !HoldsOtherObject(*other, object) && !(on && shell.m_FXManager.IsLightOn(kind, other, object)))
        shell.m_FXManager.SetLightState(kind, on, other, on ? object : nullptr);
    Mark(object);
}

void Rotator(GameClientShell& shell, ObjectHandle object, EngineMessage* m, bool start) {
    const uint8_t rotator = m->ReadByte();
    m->ReadObject();
    const float a = m->ReadFloat();
    const float b = m->ReadFloat();
    if (m->IsOverrun()) return;
    Mark(object);
    if (!shell.m_pRotators) return;
    if (start) shell.m_pRotators->Start(rotator, object, a, b);
    else shell.m_pRotators->Stop(rotator, object, a, b);
}

// The node index is used only where the list has that node. The form attached
// when the node is set up (id, node, alive: 3 bytes) names no object: the one
// carrying it is bound; a switched node's form names itself. A switch sent at a
// place whose node this client cannot resolve (gone with a round reset, or not
// here yet) changes nothing: binding none would cut the node off from the
// object made in its place, and a node's own object brings its state along.
void LsdNodeBind(ObjectHandle object, EngineMessage* m) {
    constexpr uint32_t kUnnamedSize = 3;
    const uint8_t node = m->ReadByte();
    const uint8_t active = m->ReadByte();
    ObjectHandle read = m->GetSize() > kUnnamedSize ? m->ReadObject() : nullptr;
    if (m->IsOverrun() || node >= kLsdNodes) return;
    ObjectHandle bound = object ? object : read;
    if (!bound) return;
    if (active) LSDNodeList::BindObject(node, bound);
    else LSDNodeList::BindObjectInactive(node, bound);
}

// A fog record; false for a cut message or a distance that is not a number.
bool ReadFog(EngineMessage* m, FogSettings* fog) {
    fog->m_Red = m->ReadByte();
    fog->m_Green = m->ReadByte();
    fog->m_Blue = m->ReadByte();
    fog->m_ClipFarZ = m->ReadFloat();
    fog->m_FogNearZ = m->ReadFloat();
    fog->m_FogFarZ = m->ReadFloat();
    fog->m_SkyFogNearZ = m->ReadFloat();
    fog->m_SkyFogFarZ = m->ReadFloat();
    return !m->IsOverrun() && IsFinite(fog->m_ClipFarZ) && IsFinite(fog->m_FogNearZ) && IsFinite(fog->m_FogFarZ) &&
           IsFinite(fog->m_SkyFogNearZ) && IsFinite(fog->m_SkyFogFarZ);
}

void ModelObject(GameClientShell& shell, ObjectHandle object, EngineMessage* m) {
    const int8_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    OtherPlayerClient* other = shell.AssignOtherPlayer(index);
    if (!other) return;
    other->SetModelObject(object);
    server_messages::SkinNewModel(shell, other, object);
}

void VehicleState(ObjectHandle object, EngineMessage* m) {
    const uint8_t kind = m->ReadByte();
    if (m->IsOverrun() || kind != 4) return;
    const uint8_t key = m->ReadByte();
    const Vector3 offset = m->ReadVector();
    if (m->IsOverrun() || !IsFinite(offset)) return;
    Mark(object);
    KnSound_AttachVehicleSound(key, object, offset);
}

// ---------------------------------------------------------------------------
// Footsteps

const char* const kWalkAnims[] = {
    "stand_walk_forward", "stand_walk_fl",  "stand_walk_fr",   "stand_walk_back",
    "stand_walk_bl",      "stand_walk_br",  "stand_walk_left", "stand_walk_right",
    "crouch_walk_forward", "crouch_walk_fl", "crouch_walk_fr", "crouch_walk_back",
    "crouch_walk_bl",     "crouch_walk_br", "crouch_walk_left", "crouch_walk_right",
};

// The character a model belongs to (the local player's or a remote one's); null for others.
CharacterBase* CharacterOfModel(GameClientShell& shell, ObjectHandle model) {
    PlayerClient* player = shell.GetPlayerClient();
    if (player && player->GetEngineObject() == model) return player;
    for (OtherPlayerClient& other : shell.m_OtherPlayers) {
        if (other.GetEngineObject() == model) return &other;
    }
    return nullptr;
}

bool PlaysWalkAnim(ObjectHandle model) {
    AnimTracker* tracker = nullptr;
    ModelAnim current = NO_MODEL_ANIM;
    if (g_pEngineModel->GetMainTracker(model, &tracker) != RESULT_OK ||
        g_pEngineModel->GetCurAnim(tracker, &current) != RESULT_OK)
        return false;
    for (const char* name : kWalkAnims) {
        const ModelAnim anim = g_pEngine->GetAnimIndex(model, name);
        if (anim != NO_MODEL_ANIM && anim == current) return true;
    }
    return false;
}

void Footstep(GameClientShell& shell, ObjectHandle model, const ModelKeyRecord& key) {
    int32_t& last = LastFootstepFoot();
    const int32_t foot = key.m_ArgCount > 1 && key.m_pArgs[1] ? (strcasecmp(key.m_pArgs[1], "1") == 0 ? 1 : 0)
                                                               : (last == 0 ? 1 : 0);
    last = foot;
    const Vector3 position = FootPosition(model, foot);
    const SurfaceInfo* row = g_pSurfaceTable ? g_pSurfaceTable->Get(GetFootstepSurface(position)) : nullptr;
    if (!row) return;
    KnSound_PlayFootstep(CharacterOfModel(shell, model), static_cast<int32_t>(row->m_Id), position,
                         !PlaysWalkAnim(model), foot);
}

// ---------------------------------------------------------------------------
// Weapon keys

struct GunKey {
    const char* name;
    int32_t sound;  // -1: an action of the gun
};
constexpr GunKey kGunKeys[] = {
    {"VMS_CLIPIN", 0},   {"VMS_CLIPIN2", 1},  {"VMS_CLIPOUT", 2},    {"VMS_SLIDEIN", 3},    {"VMS_SLIDEOUT", 4},
    {"VMS_SLIDEOUTIN", 9}, {"VMS_SAFETYON", 5}, {"VMS_SAFETYOFF", 6}, {"VMS_COCK", 8},     {"VMS_GENERIC1", 10},
};
constexpr const char* kEquipGeneric[] = {"VMS_GENERIC1", "VMS_GENERIC2", "VMS_GENERIC3",
                                         "VMS_GENERIC4", "VMS_GENERIC5", "VMS_GENERIC6"};
struct WorldKey {
    const char* name;
    int32_t sound;
};
constexpr WorldKey kWorldKeys[] = {
    {"WMS_CLIPIN", 65}, {"WMS_CLIPOUT", 65}, {"WMS_PCHAMBER", 67}, {"WMS_BGCHAMBER", 68}, {"WMS_SHELLIN", 69},
};

// The hook is on in mode 0 for guns of a class other than 0, always in
// mode 1, and from mode 2 on for class 0.
void SelectFire(GunClient& gun) {
    if (gun.m_SelectorNode == NO_MODEL_NODE) return;
    const GunInfo* row = gun.GetRow();
    const int32_t gunClass = row ? row->m_Class : 0;
    const int32_t mode = gun.m_FireMode;
    const bool hook = (mode == 0 && gunClass != 0) || mode == 1 || (mode >= 2 && gunClass == 0);
    if (ObjectHandle model = gun.GetModelObject())
        g_pEngine->SetModelHook(model, hook ? FireSelectorNodeControl : nullptr, hook ? &gun : nullptr);
    KnSound_PlayGunSound(static_cast<int32_t>(gun.GetTableIndex()), mode == 0 ? 6 : 5, nullptr, true);
}

void GunKeyOf(GunClient& gun, const char* name) {
    const int32_t row = static_cast<int32_t>(gun.GetTableIndex());
    if (strcasecmp(name, "VMS_SELECTFIRE") == 0) return SelectFire(gun);
    for (const GunKey& key : kGunKeys) {
        if (strcasecmp(name, key.name) == 0) return KnSound_PlayGunSound(row, key.sound, nullptr, true);
    }
    if (strcasecmp(name, "VMS_TOGBULLET") == 0) return gun.ShowTopBullet(-1);
    if (strcasecmp(name, "VMS_EJECTSHELL") == 0) return gun.EjectShell(true);
    if (strcasecmp(name, "VMS_SWAPDBLCLIP") == 0) return gun.ShowClipSockets(-1);
}

void EquipKeyOf(EquipmentItemClient& item, const char* name) {
    const int32_t row = static_cast<int32_t>(item.GetTableIndex());
    for (int32_t kind = 0; kind < 6; ++kind) {
        if (strcasecmp(name, kEquipGeneric[kind]) == 0) {
            KnSound_PlayEquipSound(row, kind, nullptr, true);
            return;
        }
    }
    if (strcasecmp(name, "VMS_KNIFEHIT") == 0) return item.MeleeTrace();
    if (strcasecmp(name, "VMS_CLIPWIRE") == 0) return item.UseDiffuseKit();
    if (strcasecmp(name, "VMS_RELEASEC4") == 0) return item.PlaceC4Trace();
}

void ViewModelKey(GameClientShell& shell, const char* name) {
    PlayerClient* player = shell.GetPlayerClient();
    ItemBase* item = player ? player->GetInventoryClient().GetHeldItem() : nullptr;
    if (auto* gun = dynamic_cast<GunClient*>(item)) GunKeyOf(*gun, name);
    else if (auto* equipment = dynamic_cast<EquipmentItemClient*>(item)) EquipKeyOf(*equipment, name);
}

void WorldModelKey(ObjectHandle object, const char* name) {
    for (const WorldKey& key : kWorldKeys) {
        if (strcasecmp(name, key.name) != 0) continue;
        Vector3 position;
        g_pEngine->GetObjectPos(object, &position);
        KnSound_PlayGameSound(key.sound, &position);
        return;
    }
}

// The two touch notices act alike: a solid world model touching anything
// but the local player tells the physics it touches the player.
uint32_t Touch(GameClientShell& shell, ObjectHandle object, uint32_t value, uint32_t second, bool first) {
    PlayerClient* player = shell.GetPlayerClient();
    ObjectHandle own = player ? player->GetEngineObject() : nullptr;
    if (!own || value != 0 || !object || object == g_pEngine->GetClientObject() || object == own) return 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    if (g_pEngineCommon->GetObjectType(object, &type) != RESULT_OK || type != OBJTYPE_WORLD_MODEL) return 0;
    if (g_pEngineCommon->GetObjectFlags(object, 0, &flags) != RESULT_OK || !(flags & kFootstepSolid)) return 0;
    if (first) g_pEnginePhysics->ObjectTouchA(object, second, &own, 1);
    else g_pEnginePhysics->ObjectTouchB(object, second, &own, 1);
    return 0;
}

}  // namespace

Vector3 FootPosition(ObjectHandle model, int32_t foot) {
    ModelSocket socket = NO_MODEL_SOCKET;
    Transform transform;
    if (g_pEngineModel->FindSocket(model, foot ? "LeftFoot" : "RightFoot", &socket) == RESULT_OK &&
        g_pEngineModel->GetSocketTransform(model, socket, &transform, true) == RESULT_OK)
        return transform.m_Pos;
    Vector3 min, max;
    UTIL_GetObjectExtents(model, &min, &max);
    return Vector3((min.x + max.x) * 0.5f, min.y, (min.z + max.z) * 0.5f);
}

int32_t& LastFootstepFoot() {
    static int32_t foot = 0;
    return foot;
}

int32_t GetFootstepSurface(const Vector3& position) {
    int32_t surface = -1;
    const Vector3 extent(16.0f, 4.0f, 16.0f);
    const Vector3 corner = position + extent;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(position - extent, &corner);
    for (; found && *found; ++found) {
        uint16_t code = 0;
        if (g_pEngine->GetObjectTypeCode(*found, &code) != RESULT_OK || code != kClimbableCode) continue;
        const auto* entry = static_cast<const int32_t*>(g_pEngine->GetObjectRecord(*found));
        surface = entry ? *entry : -1;
        break;
    }
    if (surface != -1) return surface;
    SegmentQuery query;
    query.m_From = position + Vector3(0.0f, 32.0f, 0.0f);
    query.m_To = position - Vector3(0.0f, 32.0f, 0.0f);
    query.m_Flags = 7;
    SegmentHit hit;
    hit.m_hPoly = NO_POLY;
    g_pEngine->IntersectSegment(query, &hit);
    if (hit.m_hPoly == NO_POLY) return -1;
    // The world's own geometry comes without an object: it is the main world model.
    uint32_t type = OBJTYPE_WORLD_MODEL;
    uint16_t container = 0;
    if (hit.m_hObject && g_pEngineCommon->GetObjectType(hit.m_hObject, &type) != RESULT_OK) type = 0;
    const bool worldModel = type == OBJTYPE_WORLD_MODEL;
    const bool footstepVolume = hit.m_hObject && g_pEngine->GetObjectTypeCode(hit.m_hObject, &container) == RESULT_OK &&
                                container == kFootstepContainer;
    if (!worldModel && !footstepVolume) return -1;
    return static_cast<int32_t>(g_pEngine->GetSurfaceFlags(hit.m_hPoly));
}

void MatrixMultiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    Matrix4 product;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            product.m[i][j] = sum;
        }
    }
    *out = product;
}

void FireSelectorNodeControl(ObjectHandle, ModelNode node, Matrix4* transform, void* gun) {
    const auto* owner = static_cast<const GunClient*>(gun);
    if (!owner || !transform || node != owner->m_SelectorNode) return;
    MatrixMultiply(transform, *transform, owner->m_SelectorTransform);
}

// ---------------------------------------------------------------------------
// The slots

void GameClientShell::OnSpecialEffectMessage(ObjectHandle object, EngineMessage* m) {
    if (!m) return;
    const uint8_t id = m->ReadByte();
    if (m->IsOverrun()) return;
    switch (id) {
    case MID_GUN_LIGHT_STATE_1: return Light(*this, object, m, 2, true);
    case MID_GUN_LIGHT_STATE_2: return Light(*this, object, m, 2, false);
    case MID_GUN_LIGHT_STATE_3: return Light(*this, object, m, 1, true);
    case MID_GUN_LIGHT_STATE_4: return Light(*this, object, m, 1, false);
    case MID_PLANTED_ITEM_FX:
    case MID_GRENADE_DETONATE:
    case MID_VIP_STATE:
    case MID_HIT_REACTION: return ForwardToMessage(*this, id, m);
    case MID_ROTATOR_START: return Rotator(*this, object, m, true);
    case MID_ROTATOR_STOP: return Rotator(*this, object, m, false);
    case MID_SCRIPT_ANIM_BIND: {
        const uint8_t key = m->ReadByte();
        if (m->IsOverrun()) return;
        if (m_pScriptAnimTrackers) m_pScriptAnimTrackers->BindByKey(key, object);
        return Mark(object);
    }
    case MID_LSD_NODE_BIND: return LsdNodeBind(object, m);
    case MID_BIND_SECURITYCAM: return Handle_MID_BIND_SECURITYCAM(object, m);
    case MID_FOG_VOLUME:
    case MID_WORLD_FOG: {
        FogSettings fog;
        if (!ReadFog(m, &fog)) return;
        if (id == MID_WORLD_FOG) return WorldVolumes::SetWorldFog(fog);
        // A fog record belongs on a fog volume only; any other object is ignored.
        if (VolumeKindOf(object) != kVolumeFog) return;
        if (FogSettings* entry = WorldVolumes::AddFog(fog)) g_pEngine->SetObjectRecord(object, entry);
        return;
    }
    case MID_MODEL_OBJECT: return ModelObject(*this, object, m);
    case MID_VEHICLE_STATE: return VehicleState(object, m);
    default: g_pEngine->ConsolePrint("WARNING: Unhandled sfx message (%i)", id);
    }
}

void GameClientShell::OnModelKey(ObjectHandle object, ModelKeyRecord* key) {
    if (!object || !key || key->m_ArgCount <= 0 || !key->m_pArgs || !key->m_pArgs[0]) return;
    if (object == g_pEngine->GetClientObject()) return;
    const char* name = key->m_pArgs[0];
    if (strcasecmp(name, "FOOTSTEP_KEY") == 0) Footstep(*this, object, *key);
    else if (std::strncmp(name, "VMS_", 4) == 0) ViewModelKey(*this, name);
    else if (std::strncmp(name, "WMS_", 4) == 0) WorldModelKey(object, name);
}

// A character's laser and light go off before its model is unbound.
void GameClientShell::OnObjectRemove(ObjectHandle object) {
    if (!object) return;
    for (OtherPlayerClient& other : m_OtherPlayers) {
        if (other.m_EyeTarget == object) other.StartOffsetBlend(0.0f, 0.0f);
        if (other.GetModelObject() != object) continue;
        m_FXManager.SetLightState(1, false, &other, nullptr);
        m_FXManager.SetLightState(2, false, &other, nullptr);
        other.SetModelObject(nullptr);
    }
    m_FXManager.RemoveLaserLightOfObject(object);
    m_FXManager.RemoveFXOfObject(object);
    if (m_pRotators) m_pRotators->OnObjectRemove(object);
    if (m_pPhantomGunners) m_pPhantomGunners->OnObjectRemove(object);
    if (m_pGuiManager) m_pGuiManager->OnObjectRemove(object);
    LSDNodeList::OnObjectRemove(object);
    SecurityCameraBase::UnbindObject(object);
    if (m_pScriptAnimTrackers) m_pScriptAnimTrackers->UnbindObject(object);
    KnSound_StopVehicleSound(object);
}

uint32_t GameClientShell::OnObjectNotifyA(ObjectHandle object, uint32_t value, uint32_t second) {
    return Touch(*this, object, value, second, true);
}

uint32_t GameClientShell::OnObjectNotifyB(ObjectHandle object, uint32_t value, uint32_t second) {
    return Touch(*this, object, value, second, false);
}

// An AI character's model (index 24-35) asks the server to order it aside.
uint32_t GameClientShell::OnObjectEvent(uint32_t, void* record, uint32_t) {
    const auto* event = static_cast<const ObjectEventRecord*>(record);
    if (!event || event->m_Value != -1 || !event->m_hObject) return 0;
    for (int32_t index = kFirstAi; index < kOtherPlayerCount; ++index) {
        if (m_OtherPlayers[index].GetEngineObject() != event->m_hObject) continue;
        EngineMessage* message = nullptr;
        if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return 0;
        message->WriteByte(static_cast<uint8_t>(index));
        g_pEngine->SendMessageObject(message, MID_AI_ORDER, 1);
        message->Release();
        return 0;
    }
    return 0;
}
