// The local player's input: move keys and mouse into command flags and view
// angles, the server's messages about the character, and the item commands.
#include <algorithm>
#include <cmath>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/object_notices.h"
#include "clientshell/client_records.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_movement.h"
#include "common/surface_table.h"

namespace cf = command_flags;
namespace cmd = commands;

namespace {

// Used to turn the degree yaw and pitch into the radian copies m_Yaw and m_Pitch, which
// UpdateViewAnglesWith derives again at each call.
constexpr float kPi = 3.14159265358979f;
// Degrees of turn for one unit of mouse travel: a reading of 100 turns the view by 2.2 degrees.
constexpr float kMouseScale = 0.022f;
// Pitch grows downwards, since kLookDown adds to it and kLookUp subtracts. The view therefore
// reaches 80 degrees down and 70 degrees up.
constexpr float kMaxPitch = 80.0f;
constexpr float kMinPitch = -70.0f;
// The highest value the 32-bit m_Cash can hold. SetCash works in 64 bits and clamps to this before
// it narrows the sum.
constexpr int64_t kMaxCash = 2147483647;

// Polls the keys as they are now. OnCommandOn and OnCommandOff get the presses and releases as
// events instead, and some member flags (m_Crouched, m_PrimaryActive) carry the result of those
// events over to the polled code.
bool On(int32_t command) { return g_ActiveCommands.Test(static_cast<uint32_t>(command)); }
float Now() { return g_pEngine->GetTime(); }
// Positions, velocities and angles from the server pass through this before use, since one NaN or
// infinity stored in a position would spread to all later sums made from it.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Pitch degrees toward 0 by at most `step`, never past it.
float TowardZero(float value, float step) {
    // The max and min stop the step at 0: a value of 3 with a step of 5 gives 0, not -2. Callers
    // can therefore compare the result with exactly 0.
    if (value > 0.0f) return std::max(0.0f, value - step);
    if (value < 0.0f) return std::min(0.0f, value + step);
    return value;
}

// Slot of each Select1-Select11 command.
constexpr int32_t kSelectSlots[11] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10};

// Sends a message that is nothing but its id. If the engine gives no message to fill, nothing is
// sent.
void SendStarted(uint8_t id) {
    if (EngineMessage* message = g_pEngine->StartMessage(id)) g_pEngine->SendMessage(message);
}

}  // namespace

// Move keys.

void PlayerClient::UpdateMoveInput() {
    // Flags are added to the word as it stands; nothing here clears it first. UpdateViewAnglesWith
    // later reads the turn, look and strafe modifier flags set here, so the move keys have to be
    // read before the view is turned.
    uint32_t& f = m_Commands;
    // One press of the use key gives the flag once. The key has to be seen up again, here or in
    // OnCommandOff, before the next press counts.
    if (!On(cmd::kUse)) {
        m_UseArmed = 1;
    } else if (m_UseArmed) {
        m_UseArmed = 0;
        f |= cf::kUse;
    }
    const int32_t alwaysRun = m_pShell ? m_pShell->GetGameSettings().GetAlwaysRun() : 0;
    if (alwaysRun) f |= cf::kRun;
    // With the run toggle on, the default is reversed, and the held run key reverses it once more.
    // With always-run off and the toggle on the player runs, and holding the key makes him walk.
    if (s_RunToggle) {
        f ^= cf::kRun;
        if (On(cmd::kRun)) f ^= cf::kRun;
    } else if (On(cmd::kRun)) {
        // Without the toggle the held key picks the opposite of the always-run setting: it walks
        // if always-run is on and runs if it is off.
        f = alwaysRun ? (f & ~cf::kRun) : (f | cf::kRun);
    }
    // m_Crouched outlives the frame: the crouch events set it, and here it becomes a flag again on
    // each call.
    if (m_Crouched) {
        // On a ladder the player stands; a crouch key held there is let go of
        // with the crouch, or its release would ask him to stand up again, and
        // a stand-up still waiting for room is done: its headroom test would
        // crouch him again on every rung under a low shaft.
        if (m_pVolumes && (m_pVolumes->m_Mask & 0x2)) m_Crouched = m_CrouchKeyHeld = m_StandUpRequested = 0;
        else f |= cf::kCrouch;
    }
    if (On(cmd::kLookUp)) f |= cf::kLookUp;
    if (On(cmd::kLookDown)) f |= cf::kLookDown;
    // Only noted here. UpdateViewAnglesWith keeps the request over several frames until the pitch
    // has come back to 0 or the player looks up or down himself.
    if (On(cmd::kCenterView)) m_CenterViewRequest = 1;
    m_MouseLookHeld = On(cmd::kMouseLook) ? 1 : 0;
    if (On(cmd::kForward)) f |= cf::kForward;
    if (On(cmd::kBackward)) f |= cf::kBackward;
    if (On(cmd::kStrafeLeft)) f |= cf::kStrafeLeft;
    if (On(cmd::kStrafeRight)) f |= cf::kStrafeRight;
    // Armed in the same way as the use key, so holding the key down sends one request.
    // OnCommandOff and HealthReset arm it again.
    if (On(cmd::kSuicide) && m_SuicideArmed) {
        m_SuicideArmed = 0;
        f |= cf::kSuicide;
    }
    const bool strafe = On(cmd::kStrafe);
    if (strafe) f |= cf::kStrafeModifier;
    // With the strafe modifier held the turn keys step sideways, so they set the same flags as the
    // strafe keys and fall under the same cancelling below.
    if (On(cmd::kLeft)) f |= strafe ? cf::kStrafeLeft : cf::kTurnLeft;
    if (On(cmd::kRight)) f |= strafe ? cf::kStrafeRight : cf::kTurnRight;
    // Only in play does the movement run: elsewhere its ground is where the body was left.
    if (!On(cmd::kJump)) {
        // m_JumpArmed is cleared only by a jump that happens. A key pressed in the air and kept
        // down therefore jumps as soon as the ground bit is set and the wait is over, but it then
        // has to be let go before another jump.
        m_JumpArmed = 1;
    } else if (m_JumpArmed && m_LifeState == 3 && m_pMovement &&
               ((m_pMovement->GetGroundStateValue() & 0x1) || m_pMovement->IsOnLadder()) && Now() > m_NextJumpTime) {
        const Vector3 foot = FootPosition(m_hClientObject, 1);
        int32_t surface = GetFootstepSurface(foot);
        // When the lookup at the foot finds no surface, the movement code's own ground surface is
        // used. If that gives none either, the jump goes ahead without a sound.
        if (surface == -1) m_pMovement->GetGroundState(nullptr, &surface);
        const SurfaceTable* table = m_pShell ? m_pShell->m_pSurfaceTable : nullptr;
        if (surface >= 0 && table && table->Get(surface)) KnSound_PlayFootstep(this, surface, foot, true, 1);
        // A jump at time 10.0 blocks the next until the clock is past 11.0, as the test above is
        // strict.
        m_NextJumpTime = Now() + 1.0f;
        m_JumpArmed = 0;
        f |= cf::kJump;
        m_JumpMarker = 3;
        m_LastStateTime = 0.0f;
        EngineMessage* message = nullptr;
        // The server is told of the jump by its own message besides the command flag. The message
        // was created here, so its reference is released here after the send. If it cannot be
        // created, the jump still counts.
        if (g_pEngineCommon->CreateMessage(&message) == RESULT_OK && message) {
            g_pEngine->SendMessageObject(message, MID_PLAYER_SET_STATE, 2);
            message->Release();
        }
    }
    // Left and right together cancel, and this has to come before the test for kMoving, or a
    // player holding both would count as moving while standing still. Turning alone does not set
    // kMoving.
    if ((f & cf::kStrafeLeft) && (f & cf::kStrafeRight)) f &= ~(cf::kStrafeLeft | cf::kStrafeRight);
    if (f & (cf::kForward | cf::kBackward | cf::kJump | cf::kStrafeLeft | cf::kStrafeRight)) f |= cf::kMoving;
}

// Mouse and look keys. The incapacitated form springs the radian pitch,
// which the degree pitch then overrides: its pitch stays where it is.
void PlayerClient::UpdateViewAnglesWith(bool incapacitated) {
    // The readings start at 0, so a call that leaves them alone turns nothing.
    float mx = 0.0f, my = 0.0f;
    g_pEngine->GetPlayerInput(&mx, &my);
    // The free-look key as it is now: a spectator's or a downed player's
    // frame reads no move keys, and the flag of the last frame that did would
    // keep free look as it was when play left off.
    m_MouseLookHeld = On(cmd::kMouseLook) ? 1 : 0;
    uint32_t& f = m_Commands;
    // Without a shell there are no settings: the key rates become 0 and the options count as off,
    // while the mouse still turns the yaw.
    const GameSettings* settings = m_pShell ? &m_pShell->GetGameSettings() : nullptr;
    const bool lookStrafe = settings && settings->GetLookStrafe();
    // With the strafe modifier the mouse moves the player instead of turning him: sideways travel
    // sets strafe or turn flags, and travel forward or back sets the walking flags. The yaw is
    // left alone in this branch.
    if (f & cf::kStrafeModifier) {
        if (mx < 0.0f) f |= cf::kMoving | (lookStrafe ? cf::kStrafeLeft : cf::kTurnLeft);
        if (mx > 0.0f) f |= cf::kMoving | (lookStrafe ? cf::kStrafeRight : cf::kTurnRight);
        if (my < 0.0f) f |= cf::kMoving | cf::kForward;
        if (my > 0.0f) f |= cf::kMoving | cf::kBackward;
    } else {
        m_YawDegrees += mx * kMouseScale;
        // The rate is multiplied by the frame time so that the speed of a turn does not hang on
        // the frame rate. A rate of 90 over a frame of 0.02 turns 1.8 degrees.
        const float turn = (settings ? settings->GetTurnRate() : 0.0f) * m_FrameTimeValue;
        if (f & cf::kTurnLeft) m_YawDegrees -= turn;
        if (f & cf::kTurnRight) m_YawDegrees += turn;
    }
    // Kept within half a turn either way: a yaw that grew with every turn
    // would lose the small steps of the mouse.
    if (std::isfinite(m_YawDegrees)) m_YawDegrees = std::remainder(m_YawDegrees, 360.0f);
    m_Yaw = m_YawDegrees * kPi / 180.0f;
    const bool mouseLook = settings && settings->GetMouseLook();
    const float lookRate = (settings ? settings->GetLookUpRate() : 0.0f) * m_FrameTimeValue;
    // The pitch drifts back to level only while nothing steers it: no mouse look, no look keys and
    // no free-look key.
    if (!mouseLook && !(f & (cf::kLookUp | cf::kLookDown)) && !m_MouseLookHeld) {
        const bool spring = settings && settings->GetLookSpring();
        if (m_Pitch != 0.0f && (spring || m_CenterViewRequest)) {
            if (incapacitated) m_Pitch = TowardZero(m_Pitch, lookRate);
            else m_PitchDegrees = TowardZero(m_PitchDegrees, lookRate);
        }
        // TowardZero lands on exactly 0, so this equality test does come true, and only then is
        // the centre request over.
        if ((incapacitated ? m_Pitch : m_PitchDegrees) == 0.0f) m_CenterViewRequest = 0;
    } else {
        // Looking up or down by hand drops a centre request in progress, which would otherwise
        // pull against the player once he stopped.
        m_CenterViewRequest = 0;
        if (mouseLook || m_MouseLookHeld) {
            const bool invert = settings && settings->GetInvertMouse();
            // Positive travel adds to the pitch and so looks down. The invert option flips the
            // sign.
            m_PitchDegrees += invert ? -my * kMouseScale : my * kMouseScale;
        }
        if (f & cf::kLookUp) m_PitchDegrees -= lookRate;
        if (f & cf::kLookDown) m_PitchDegrees += lookRate;
    }
    // The limits are applied to degrees after the mouse, keys and spring have all had their say,
    // and the radian pitch is taken from the clamped value, so the two cannot drift apart.
    m_PitchDegrees = std::clamp(m_PitchDegrees, kMinPitch, kMaxPitch);
    m_Pitch = m_PitchDegrees * kPi / 180.0f;
}

// Server messages about the local character.

void PlayerClient::PlaceAt(const Vector3& position, float eyeRaise) {
    // The position is stored even when there is no client object yet; only the physics calls are
    // left out then. Velocity and acceleration are cleared before the teleport so that no speed
    // from the old place carries on at the new one.
    m_Pos = position;
    m_MoveCarry = Vector3();  // steps toward the old place
    if (m_hClientObject) {
        g_pEnginePhysics->SetVelocity(m_hClientObject, Vector3());
        g_pEnginePhysics->SetAcceleration(m_hClientObject, Vector3());
        g_pEnginePhysics->TeleportObject(m_hClientObject, position, 1);
    }
    // The eye goes there too: the next frame's items run before the view is
    // placed again, and a shot from the old place would start far from the body.
    m_EyePosition = position + Vector3(0.0f, eyeRaise, 0.0f);
    if (m_pShell) m_pShell->GetPlayerView().SetViewPosition(m_EyePosition);
    SetListener(position);
    if (GetSpecialty() == 7) m_ViewThrough = false;
}

namespace {

using Handler = void (*)(PlayerClient& p, EngineMessage* m);

// The held item when its id is the byte read.
ItemBase* HeldWithId(PlayerClient& p, uint8_t id) {
    // Server words about an item are matched by id because the player may have switched to another
    // item before they arrived.
    ItemBase* held = p.m_Inventory.GetHeldItem();
    return held && held->GetItemId() == id ? held : nullptr;
}
// The held equipment item with the id until its put-away begins: from then
// on the item is out of the hand for the server's words.
EquipmentItemClient* InHandEquipmentWithId(PlayerClient& p, uint8_t id) {
    const ItemBase* held = p.m_Inventory.GetInHandItem();
    // The id is tested on the item in hand first, and the equipment is then taken from the current
    // slot. GetHeldItem, used above, does not make this distinction about the put-away.
    if (!held || held->GetItemId() != id) return nullptr;
    return p.m_Inventory.GetEquipment(p.m_Inventory.GetCurrentSlot());
}

// The gun a message names: its slot's when that gun slot holds the id, else
// the last gun slot holding it. A slot byte above 10 names nothing.
GunClient* NamedGun(PlayerClient& p, uint8_t id, int32_t slot) {
    // The first lookup may return null, as the byte can name a slot that is not a gun slot or be
    // missing from the message. Only a gun that is present and has the same id is accepted.
    GunClient* named = p.m_Inventory.GetGun(slot);
    if (named && named->IsPresent() && named->GetItemId() == id) return named;
    GunClient* found = nullptr;
    for (int32_t s = 0; s < InventoryClient::kGunSlots; ++s) {
        GunClient* gun = p.m_Inventory.GetGun(s);
        // There is no break, so a later match replaces an earlier one. With the same gun in slots
        // 0 and 1, the one in slot 1 is returned.
        if (gun->IsPresent() && gun->GetItemId() == id) found = gun;
    }
    return found;
}

// The log line names the message's amount; the HUD shows the change.
void SetCash(PlayerClient& p, int64_t cash, int32_t logCode, int32_t amount, int64_t change, bool total) {
    // Clamped in 64 bits before narrowing: 2147483000 plus 1000 stays at 2147483647 instead of
    // wrapping below zero, and a charge larger than the balance leaves 0. The selection screen and
    // the HUD total are then given the clamped value.
    p.m_Cash = static_cast<int32_t>(std::clamp<int64_t>(cash, 0, kMaxCash));
    if (Log* log = p.m_pShell ? p.m_pShell->GetLog() : nullptr) log->LogCashEvent(logCode, &p, amount);
    if (g_pEquipSelect) g_pEquipSelect->SetCash(p.m_Cash);
    // A total replaces the figure on the HUD. A change is passed on as the message stated it, even
    // if the clamp above cut part of it off.
    if (total) HUD_SetMoney(p.m_Cash);
    else HUD_AddMoney(change);
}

void SpawnFlag(PlayerClient& p, EngineMessage* m) {
    // The handlers read first and ask IsOverrun afterwards, and store nothing from a message that
    // proved too short.
    const uint8_t value = m->ReadByte();
    if (!m->IsOverrun()) p.m_SpawnFlag = value;
}

void InventoryAdd(PlayerClient& p, EngineMessage* m) {
    p.m_Inventory.AddFromMessage(m);
    // The inventory has moved the read position, so the message is rewound for whoever reads it
    // next.
    m->ResetRead();
    if (g_pEquipSelect) g_pEquipSelect->OnInventoryChanged();
}

void InventoryRemove(PlayerClient& p, EngineMessage* m) {
    const uint8_t slot = m->ReadByte();
    // A slot outside the inventory is dropped here, before it can reach RemoveSlot.
    if (m->IsOverrun() || slot >= InventoryClient::kSlotCount) return;
    p.m_Inventory.RemoveSlot(slot);
    if (g_pEquipSelect) g_pEquipSelect->OnInventoryChanged();
}

void EquipUse85(PlayerClient& p, EngineMessage* m) {
    const uint8_t id = m->ReadByte();
    // The server ends the primary use of the held item. If another item is held by now, nothing is
    // released.
    if (ItemBase* item = m->IsOverrun() ? nullptr : HeldWithId(p, id)) item->PrimaryReleased();
}

void EquipUse86(PlayerClient& p, EngineMessage* m) {
    const uint8_t id = m->ReadByte();
    if (ItemBase* item = m->IsOverrun() ? nullptr : HeldWithId(p, id)) item->SecondaryReleased();
}

// A throw, launch or placement the server made: the item in hand plays it;
// an item put away (or being put away) before the word came only loses the use.
void GrenadeThrown(PlayerClient& p, EngineMessage* m) {
    const uint8_t id = m->ReadByte();
    if (m->IsOverrun()) return;
    if (EquipmentItemClient* item = InHandEquipmentWithId(p, id)) item->PlayFireEffects();
    else if (p.m_Inventory.TakeUseOutOfHand(id) && g_pEquipSelect) g_pEquipSelect->OnInventoryChanged();
}

// A failed placement returns the charge in hand to idle; the put-away of one
// being put away already ended it.
void CancelPlacement(PlayerClient& p, EngineMessage* m) {
    const uint8_t id = m->ReadByte();
    if (EquipmentItemClient* item = m->IsOverrun() ? nullptr : InHandEquipmentWithId(p, id)) item->CancelPlacement();
}

void GunAttachments(PlayerClient& p, EngineMessage* m) {
    const uint32_t bits = m->ReadDWord();
    const uint8_t id = m->ReadByte();
    if (m->IsOverrun()) return;
    // The slot byte at the end is optional. The word and id were checked before it is read, so an
    // overrun now means only that no slot was named, and NamedGun searches by id.
    const uint8_t slotByte = m->ReadByte();
    const int32_t slot = m->IsOverrun() ? InventoryClient::kNoSlot : slotByte;
    if (slot != InventoryClient::kNoSlot && slot >= InventoryClient::kSlotCount) return;
    GunClient* gun = NamedGun(p, id, slot);
    if (!gun) return;
    // The draw below starts with the laser or light off: its beam goes off
    // first, while the word it was switched on by still holds.
    gun->SwitchOffLaserLight();
    if (bits != gun->m_AttachmentWord) gun->SetItem(id, static_cast<uint16_t>(bits));
    // The client gun's own draw: the set-up above hid its first-person model,
    // and the HUD shows the magazine the new word gives.
    if (gun->IsActive()) gun->Activate();
}

void GunEnableFlags(PlayerClient& p, EngineMessage* m) {
    // The leading word is not used here, but it has to be read to get to the bytes behind it.
    m->ReadDWord();
    const uint8_t id = m->ReadByte();
    const uint8_t operation = m->ReadByte();
    const uint8_t flag = m->ReadByte();
    if (m->IsOverrun()) return;
    const uint8_t slotByte = m->ReadByte();
    const int32_t slot = m->IsOverrun() ? InventoryClient::kNoSlot : slotByte;
    if (slot != InventoryClient::kNoSlot && slot >= InventoryClient::kSlotCount) return;
    // Indexed by the operation, with entry 0 as a filler: 1 gives 0x4000, 2 gives 0x1000 and 3
    // gives 0x2000. The test of the operation against 1 to 3 below keeps the index inside the
    // table.
    static constexpr uint16_t kBits[4] = {0, 0x4000, 0x1000, 0x2000};
    GunClient* gun = NamedGun(p, id, slot);
    if (!gun || operation < 1 || operation > 3) return;
    // The bits mark what is switched off, so a non-zero flag clears the bit and a zero flag sets
    // it. While 0x1000 is set, HandleItemCommands refuses to reload.
    if (flag) gun->m_AttachmentWord &= static_cast<uint16_t>(~kBits[operation]);
    else gun->m_AttachmentWord |= kBits[operation];
}

void ClassSpeeds(PlayerClient& p, EngineMessage* m) {
    const uint8_t specialty = m->ReadByte();
    float matrix[PlayerClassTable::kSpeedValues];
    bool finite = true;
    // The whole matrix is read into a local copy first, so a short message or a value that is not
    // finite leaves the shared class table untouched.
    for (float& value : matrix) {
        value = m->ReadFloat();
        finite = finite && std::isfinite(value);
    }
    if (m->IsOverrun() || !finite || specialty > 8) return;
    PlayerClassTable::SetSpeedMatrix(specialty, matrix);
    if (const PlayerClassInfo* row = PlayerClassTable::Get(specialty))
        PlayerClassTable::ScaleSpeeds(p.m_SpeedFactor, row->m_SpeedMatrix, p.m_SpeedMatrix);
}

void DeadMode(PlayerClient& p, EngineMessage*) {
    HUD_SetDeadMode(0);
    if (p.m_pShell) p.m_pShell->UpdateViewModelVisibility();
    p.m_PreviousLifeState = 4;
    // Both command words are emptied so that keys pressed before this message do not act after it.
    p.m_Commands = p.m_Latched = 0;
}

void CashTotal(PlayerClient& p, EngineMessage* m) {
    const int32_t amount = static_cast<int32_t>(m->ReadDWord());
    // The word is read as a signed number, so a total with its top bit set is negative and SetCash
    // turns it into 0.
    if (!m->IsOverrun()) SetCash(p, amount, 37, amount, amount, true);
}

void CashAdd(PlayerClient& p, EngineMessage* m) {
    const int32_t amount = static_cast<int32_t>(m->ReadDWord());
    // The sum is made in 64 bits; in 32 bits a large reward could overflow before SetCash had a
    // chance to clamp it.
    if (!m->IsOverrun()) SetCash(p, static_cast<int64_t>(p.m_Cash) + amount, 38, amount, amount, false);
}

void CashSubtract(PlayerClient& p, EngineMessage* m) {
    const int32_t amount = static_cast<int32_t>(m->ReadDWord());
    // The amount is widened before the minus sign, because the lowest 32-bit number has no
    // positive counterpart in 32 bits.
    if (!m->IsOverrun()) SetCash(p, static_cast<int64_t>(p.m_Cash) - amount, 39, amount, -static_cast<int64_t>(amount), false);
}

void SetPosition(PlayerClient& p, EngineMessage* m) {
    const Vector3 position = m->ReadVector();
    if (m->IsOverrun() || !Finite(position)) return;
    // The eye goes 30 above the position for a crouching player and 55 for a standing one, going
    // by the crouch flag of the current command word.
    p.PlaceAtForMessage(position, (p.m_Commands & cf::kCrouch) ? 30.0f : 55.0f);
}

void PositionCorrection(PlayerClient& p, EngineMessage* m) {
    const Vector3 position = m->ReadVector();
    if (m->IsOverrun() || !Finite(position)) return;
    // A correction puts the eye at the position itself, without the raise that SetPosition gives.
    p.PlaceAtForMessage(position, 0.0f);
}

void SetView(PlayerClient& p, EngineMessage* m) {
    const Vector3 angles = m->ReadVector();
    if (m->IsOverrun() || !Finite(angles)) return;
    p.SetViewFromServer(angles.x, angles.y);
    Rotation rotation;
    // Only the yaw goes into the rotation of the body and view. The pitch angle is passed on
    // through SetViewFromServer and does not tilt the object.
    g_pEngineMath->SetupEuler(&rotation, 0.0f, angles.y, 0.0f);
    if (ObjectHandle object = p.GetEngineObject()) g_pEngine->SetObjectRotation(object, rotation);
    if (p.m_pShell) p.m_pShell->GetPlayerView().SetViewRotation(rotation);
    KnSound_SetListener(1, p.m_Pos, p.m_Pitch, p.m_Yaw);
}

void SetRotation(PlayerClient& p, EngineMessage* m) {
    const Rotation rotation = m->ReadRotation();
    const bool finite = std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                        std::isfinite(rotation.w);
    if (m->IsOverrun() || !finite) return;
    // This turns the engine object alone; the player's view angles stay as they are.
    if (ObjectHandle object = p.GetEngineObject()) g_pEngine->SetObjectRotation(object, rotation);
}

void PlayerMotion(PlayerClient& p, EngineMessage* m) {
    const Vector3 position = m->ReadVector();
    const Vector3 velocity = m->ReadVector();
    if (m->IsOverrun() || !Finite(position) || !Finite(velocity)) return;
    // Unlike PlaceAt this keeps the player in motion: the given velocity replaces the old one, and
    // the eye and listener are not moved here. The carried steps are dropped, as they belonged to
    // the old position.
    p.m_Pos = position;
    p.m_Vel = velocity;
    p.m_MoveCarry = Vector3();
    if (ObjectHandle object = p.GetEngineObject()) {
        g_pEnginePhysics->TeleportObject(object, position, 0);
        g_pEnginePhysics->SetVelocity(object, velocity);
    }
}

void HealthReset(PlayerClient& p, EngineMessage*) {
    // The intel screen closes only when it is both shown and marked active on the player, so
    // another open screen is left alone.
    if (GUI_GetInGameScreen() == kScreenIntel && p.IsIntelViewActive()) {
        p.SetIntelViewActive(false);
        GUI_SetScreen(kScreenHud);
    }
    HUD_SetSpectatorMode(0);
    LSDData::SetFullLevel();
    p.m_ThirdPerson = 0;
    // The held keys are forgotten along with the command word, so a key held through the reset
    // does not act at once in the new state.
    ClearHeldCommands();
    p.m_Commands = 0;
    // The one-shot keys start armed, so the first press after the reset counts without a release
    // before it.
    p.m_FunctionArmed = p.m_DropArmed = 1;
    p.m_Crouched = p.m_CrouchKeyHeld = p.m_StandUpRequested = 0;
    p.m_PrimaryActive = p.m_SecondaryActive = 0;
    p.m_UseArmed = p.m_SuicideArmed = 1;
    p.m_InputResetPending = 1;
    p.m_Falling = p.m_JumpMarker = 0;
    p.m_NextJumpTime = 0.0f;
    const ClientTeam* team = g_ClientTeamManager.FindTeam(p.GetTeam());
    // The team's help is shown once. While the team is not known yet, the request stays pending
    // for a later reset; once it is known, the request ends even if the team has no text.
    if (team && p.m_TeamHelpPending) {
        if (team->m_hHelpText) HUD_ShowHelpText(g_pEngine->GetHStringText(team->m_hHelpText));
        p.m_TeamHelpPending = 0;
    }
}

void PlayerVector(PlayerClient& p, EngineMessage* m) {
    const Vector3 velocity = m->ReadVector();
    if (m->IsOverrun() || !Finite(velocity)) return;
    if (ObjectHandle object = p.GetEngineObject()) g_pEnginePhysics->SetVelocity(object, velocity);
}

void ClientJoined(PlayerClient& p, EngineMessage* m) {
    m->ReadByte();
    const uint8_t uploads = m->ReadByte();
    const uint8_t voice = m->ReadByte();
    if (m->IsOverrun()) return;
    p.m_Joined = 1;
    GameClientShell* shell = p.m_pShell;
    if (shell) {
        // The server's two settings are stored before the answer goes out, and the badge texture
        // is sent only if the upload setting is exactly 1.
        shell->m_ServerBadges = uploads;
        shell->m_ServerVoice = voice;
        if (uploads == 1) shell->SendBadgeTexture();
    }
    if (EngineMessage* reply = g_pEngine->StartMessage(MID_CLIENT_JOINED)) {
        // The string handle is made for this reply and freed here after the send. Without a shell
        // both option bytes go out as 0.
        StringHandle name = g_pEngine->CreateHString(p.GetName());
        reply->WriteHString(name);
        reply->WriteByte(static_cast<uint8_t>(shell ? shell->GetGameSettings().m_AllowDownloads : 0));
        reply->WriteByte(static_cast<uint8_t>(shell ? shell->GetGameSettings().m_ClientVoice : 0));
        g_pEngine->SendMessage(reply);
        if (name) g_pEngine->FreeHString(name);
    }
    // With no teams known, the client asks for the state first and then goes on to the specialty
    // selection and the game screen. Once it has teams, a repeated join message does none of this.
    if (g_ClientTeamManager.m_TeamCount == 0) {
        if (EngineMessage* state = g_pEngine->StartMessage(MID_CLIENT_STATE)) {
            state->WriteDWord(0);
            g_pEngine->SendMessage(state);
        }
        SendStarted(MID_SELECT_SPECIALTY);
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
    }
}

void SpecialtyChanged(PlayerClient& p, EngineMessage* m) {
    p.OnClassMessage(m);
    // The view is set up again after the class message has been taken in, so that it starts from
    // the object and player as they are now.
    if (p.m_pShell) p.m_pShell->GetPlayerView().Init(p.GetEngineObject(), &p);
}

void Actor164(PlayerClient& p, EngineMessage* m) {
    const uint8_t value = m->ReadByte();
    if (m->IsOverrun()) return;
    p.m_StatusByte = value;
    if (g_pEquipSelect) g_pEquipSelect->OnArmourChanged();
}

// A refill adds one clip to a gun slot's spare rounds while that stays
// below rounds per clip x (clips - 1).
void AmmoboxRefill(PlayerClient& p, EngineMessage* m) {
    const uint8_t flags = m->ReadByte();
    if (m->IsOverrun()) return;
    // The bits run against the slot order: slot 0 is asked for by 0x4, slot 1 by 0x2 and slot 2 by
    // 0x1.
    static constexpr uint8_t kSlotBits[3] = {0x4, 0x2, 0x1};
    for (int32_t slot = 0; slot < 3; ++slot) {
        GunClient* gun = p.m_Inventory.GetGun(slot);
        const GunInfo* row = gun->IsPresent() ? gun->GetRow() : nullptr;
        if (!(flags & kSlotBits[slot]) || !row) continue;
        const bool extended = (gun->m_AttachmentWord & kAttachMagazineA) != 0;
        const int32_t perClip = extended ? row->m_RoundsExt : row->m_RoundsStd;
        const int32_t clips = extended ? row->m_ClipsExt : row->m_ClipsStd;
        // With 30 rounds a clip and 4 clips the limit is 90. A spare count of 30 goes to 60, but
        // 60 stays, because 90 is not below 90.
        if (gun->m_Spare + perClip < perClip * (clips - 1)) gun->m_Spare += perClip;
    }
}

// Pairs a message id with its handler. To handle another message, write a handler and add a row to
// the list below.
struct MessageRow {
    uint8_t id;
    Handler handler;
};

constexpr MessageRow kMessageRows[] = {
    {MID_SPAWN_FLAG, SpawnFlag},
    {MID_INVENTORY_ADD, InventoryAdd},
    {MID_INVENTORY_REMOVE, InventoryRemove},
    {MID_EQUIP_USE_85, EquipUse85},
    {MID_EQUIP_USE_86, EquipUse86},
    {MID_GRENADE_THROWN, GrenadeThrown},
    {MID_PLACEMENT_FAILED, CancelPlacement},
    {MID_GUN_ATTACHMENTS, GunAttachments},
    {MID_GUN_ENABLE_FLAGS, GunEnableFlags},
    {MID_CLASS_SPEEDS, ClassSpeeds},
    {MID_DEAD_MODE, DeadMode},
    {MID_CASH_TOTAL, CashTotal},
    {MID_CASH_ADD, CashAdd},
    {MID_CASH_SUBTRACT, CashSubtract},
    {MID_SET_POSITION, SetPosition},
    {MID_SET_VIEW, SetView},
    {MID_SET_ROTATION, SetRotation},
    {MID_PLAYER_MOTION, PlayerMotion},
    {MID_HEALTH_RESET, HealthReset},
    {MID_PLAYER_VECTOR, PlayerVector},
    {MID_POSITION_CORRECTION, PositionCorrection},
    {MID_CLIENT_JOINED, ClientJoined},
    {MID_SPECIALTY_CHANGED, SpecialtyChanged},
    {MID_ACTOR_164, Actor164},
    {MID_AMMOBOX_REFILL, AmmoboxRefill},
};

// One entry for each value a byte can have, so an id can be used as an index unchecked. Ids
// without a row stay null, and if two rows shared an id the later one would win.
struct MessageTable {
    Handler handlers[256] = {};
    MessageTable() {
        for (const MessageRow& row : kMessageRows) handlers[row.id] = row.handler;
    }
};

}  // namespace

// A way for the handlers above, which are free functions, to reach PlaceAt.
void PlayerClient::PlaceAtForMessage(const Vector3& position, float eyeRaise) { PlaceAt(position, eyeRaise); }

// Reads from the message's start: an earlier reader may have read it.
void PlayerClient::OnMessage(uint8_t id, EngineMessage* message) {
    ClientSeamTracef("PlayerClient::OnMessage %u", id);
    // Built on the first message and kept from then on.
    static const MessageTable table;
    if (!message || !table.handlers[id]) return;
    message->ResetRead();
    table.handlers[id](*this, message);
}

// Commands.

void PlayerClient::OnCommandOn(int32_t command) {
    ClientSeamTracef("PlayerClient::OnCommandOn %d", command);
    // The officer has no body to move or arm, but he talks to his team.
    if (GetSpecialty() == 7 && command != cmd::kPushTalk) return;
    if (command >= cmd::kSelect1 && command <= cmd::kSelect11) {
        // The order of the keys is not that of the slots: the fourth select key goes to slot 9,
        // and the fifth to slot 3. The range test above keeps the index within the eleven entries.
        m_Inventory.SwitchToSlot(kSelectSlots[command - cmd::kSelect1]);
        if (m_pAnim) m_pAnim->SetItemAnims(m_Inventory.GetCurrentSlot(), 255);
        return;
    }
    switch (command) {
    case cmd::kCrouch:
        // Held again, the key outweighs a stand-up still waiting for headroom.
        m_Crouched = m_CrouchKeyHeld = 1;
        m_StandUpRequested = 0;
        break;
    case cmd::kPrimary:
    case cmd::kSecondary:
    case cmd::kDropItem:
        // All three keys share one call. It polls the keys itself, so when several are down its
        // own order decides which one acts, not the key that caused this event.
        HandleItemCommandsB();
        break;
    case cmd::kCrouchToggle:
        // Standing up lets go of a crouch key held, or its release would ask
        // the standing player to stand up again.
        if (m_Crouched) {
            // Standing up is only requested here, and m_Crouched stays set meanwhile, because
            // there may be no headroom yet.
            m_StandUpRequested = 1;
            m_CrouchKeyHeld = 0;
        } else {
            m_Crouched = 1;
        }
        break;
    case cmd::kRunToggle:
        // This flips on the press and stays until the next one. UpdateMoveInput combines it with
        // the always-run setting and the held key.
        s_RunToggle = !s_RunToggle;
        break;
    case cmd::kNextInv:
    case cmd::kPrevInv:
        if (command == cmd::kNextInv) m_Inventory.SelectNext();
        else m_Inventory.SelectPrevious();
        if (m_pAnim) m_pAnim->SetItemAnims(m_Inventory.GetCurrentSlot(), 255);
        break;
    case cmd::kPushTalk:
        KnSound_SetTalking(true, 1);
        break;
    default:
        break;
    }
}

void PlayerClient::OnCommandOff(int32_t command) {
    ClientSeamTracef("PlayerClient::OnCommandOff %d", command);
    switch (command) {
    case cmd::kCrouch:
        // The crouch toggle and the ladder clear this mark, so letting go of the key after either
        // of them asks for nothing.
        if (m_CrouchKeyHeld) {
            m_StandUpRequested = 1;
            m_CrouchKeyHeld = 0;
        }
        break;
    case cmd::kUse:
        m_UseArmed = 1;
        break;
    case cmd::kPrimary:
    case cmd::kSecondary: {
        const bool primary = command == cmd::kPrimary;
        (primary ? m_PrimaryActive : m_SecondaryActive) = 0;
        // The active mark and the arming change even when nothing is held, so an item taken up
        // later does not start out in use.
        m_FunctionArmed = 1;
        if (ItemBase* held = m_Inventory.GetHeldItem()) {
            if (primary) held->PrimaryReleased();
            else held->SecondaryReleased();
            m_Latched &= ~(primary ? cf::kPrimary : cf::kSecondary);
        }
        break;
    }
    case cmd::kSuicide:
        m_SuicideArmed = 1;
        break;
    case cmd::kDropItem:
        m_DropArmed = 1;
        break;
    case cmd::kPushTalk:
        // Unlike the press, the release is handled for each specialty, so the officer's talk ends
        // too.
        KnSound_SetTalking(false, 1);
        break;
    default:
        break;
    }
}

void PlayerClient::ReleaseHeld(bool inState3) {
    ItemBase* held = m_Inventory.GetHeldItem();
    // For state 3 this does nothing, as the ordinary command code ends a use there. Elsewhere it
    // ends a use whose key is up, at most one per call, and a key still down keeps its mark.
    if (!held || inState3) return;
    if (!On(cmd::kPrimary) && m_PrimaryActive) {
        held->PrimaryReleased();
        m_PrimaryActive = 0;
    } else if (!On(cmd::kSecondary) && m_SecondaryActive) {
        held->SecondaryReleased();
        m_SecondaryActive = 0;
    }
}

// Run on a key press. It tries the keys in a fixed order, primary, then secondary, then drop, and
// one branch acts per call. HandleItemCommands carries on a use begun here through the marks
// m_PrimaryActive and m_SecondaryActive.
void PlayerClient::HandleItemCommandsB() {
    ItemBase* held = m_Inventory.GetHeldItem();
    if (!held) return;
    if (m_LifeState != 3) {
        ReleaseHeld(false);
        m_DropArmed = m_FunctionArmed = 1;
        return;
    }
    if (On(cmd::kPrimary)) {
        m_PrimaryActive = 1;
        held->PrimaryHeld();
        // The use is noted in m_Latched as well as told to the item. OnCommandOff takes the bit
        // out again when the key is let go.
        m_Latched |= cf::kPrimary;
    } else if (m_PrimaryActive) {
        held->PrimaryReleased();
        m_PrimaryActive = 0;
    } else if (On(cmd::kSecondary)) {
        // The secondary use needs m_FunctionArmed, which it shares with fire mode, laser and
        // goggles, so one press cannot start it twice.
        if (m_FunctionArmed) {
            m_SecondaryActive = 1;
            m_FunctionArmed = 0;
            held->SecondaryHeld();
            m_Latched |= cf::kSecondary;
        }
    } else if (m_SecondaryActive) {
        held->SecondaryReleased();
        m_SecondaryActive = 0;
    } else if (On(cmd::kDropItem)) {
        // The arming is spent only when BeginDrop succeeds. A drop that is refused can be tried
        // again without letting go of the key.
        if (m_Inventory.GetCurrentSlot() != InventoryClient::kNoSlot && held->IsDroppable() && m_DropArmed &&
            m_Inventory.BeginDrop())
            m_DropArmed = 0;
    } else {
        m_DropArmed = m_FunctionArmed = 1;
    }
}

void PlayerClient::HandleItemCommands() {
    // The inventory is brought up to date before the held item is fetched, since a switch may
    // finish there and put a different item in hand.
    m_Inventory.Update();
    ItemBase* held = m_Inventory.GetHeldItem();
    if (!held) return;
    if (m_LifeState != 3) {
        ReleaseHeld(false);
        return;
    }
    GunClient* gun = m_Inventory.GetGun(m_Inventory.GetCurrentSlot());
    // A use in progress is repeated on each call and goes by the mark, not by the key. It also
    // comes before the other keys, so reload, fire mode and the rest wait until it ends.
    if (m_PrimaryActive) {
        held->PrimaryHeld();
        m_Latched |= cf::kPrimary;
    } else if (m_SecondaryActive) {
        m_FunctionArmed = 0;
        held->SecondaryHeld();
        m_Latched |= cf::kSecondary;
    } else if (On(cmd::kReload)) {
        // Only a request is latched here; the gun does not start reloading in this method. It
        // needs a gun that is ready, not already reloading and not blocked by 0x1000, with a
        // magazine that differs from a full one and spare rounds left.
        if (gun && gun->m_Now >= gun->m_ReadyTime && !gun->m_Reloading && !(gun->m_AttachmentWord & 0x1000) &&
            gun->m_Magazine != gun->GetClipSize() && gun->m_Spare > 0)
            m_Latched |= cf::kReload;
    } else if (On(cmd::kFireMode)) {
        if (gun && m_FunctionArmed) {
            // Disarmed on use, so a held key moves the selector one step and not one per call. The
            // last branch arms it again once none of the keys here is down.
            m_FunctionArmed = 0;
            gun->UpdateFireSelector();
            HUD_SetFireMode(gun->m_FireMode);
        }
    } else if (On(cmd::kToggleTacLas)) {
        if (gun && m_FunctionArmed) {
            m_FunctionArmed = 0;
            m_Latched |= cf::kLaserLight;
            gun->ToggleLaserLight();
        }
    } else if (On(cmd::kToggleGoggles)) {
        if (m_FunctionArmed) {
            // The first worn item in slots 6 to 8 is taken. If there is none the key stays armed,
            // and the search simply runs again on the next call.
            for (int32_t slot = 6; slot <= 8; ++slot) {
                const ItemBase* item = m_Inventory.GetPresentItem(slot);
                if (item && (item->GetTableFlags() & kEquipFlagWorn)) {
                    m_Latched |= cf::kGoggles;
                    m_FunctionArmed = 0;
                    m_Inventory.SwitchToSlot(slot);
                    break;
                }
            }
        }
    } else if (On(cmd::kPlusZoom) || On(cmd::kMinusZoom)) {
        // Zooming in wins when both keys are down. These keys do not use m_FunctionArmed, so they
        // act on each call while held; with the timed charge in hand they change its timer
        // instead.
        const bool in = On(cmd::kPlusZoom);
        if (gun) {
            if (in) gun->ZoomIn();
            else gun->ZoomOut();
        } else if (held->GetItemId() == ITEM_TIMED_C4) {
            auto* item = m_Inventory.GetEquipment(m_Inventory.GetCurrentSlot());
            if (in) item->IncreaseTimer();
            else item->DecreaseTimer();
        }
    } else {
        m_FunctionArmed = 1;
    }
}
