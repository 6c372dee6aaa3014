/*
 * Turns held keys, view rotation and ground contact into one frame of engine movement settings.
 * Update first refreshes the ground and ladder state, then builds the wish direction, looks up the
 * speed in the bound class matrix, applies a jump and hands the results to the engine. The ground
 * state, standing handles and mode flags it stores are what GetGroundState and IsOnLadder report
 * until the next step. Init and SetSpeedMatrix must both have run before Update has any effect.
 */
#include "common/player_movement.h"

#include <algorithm>
#include <cmath>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/player_class_table.h"

#include "common/server_services.h"

namespace {

constexpr uint32_t kCommandForward = 0x1;
constexpr uint32_t kCommandBack = 0x2;
[[maybe_unused]] constexpr uint32_t kCommandJump = 0x10;
constexpr uint32_t kCommandStrafeLeft = 0x20;
constexpr uint32_t kCommandStrafeRight = 0x40;
constexpr uint32_t kCommandCrouch = 0x80;
constexpr uint32_t kCommandRun = 0x200;

#if defined(KN_SERVER_BUILD)
constexpr int32_t kJumpStateNone = 0;
constexpr int32_t kJumpStateLanding = 2;
constexpr int32_t kJumpStateAirborne = 3;
#endif

float Key(uint32_t flags, uint32_t bit) { return (flags & bit) ? 1.0f : 0.0f; }

// Flattens onto the horizontal plane and normalises what is left.
void Flatten(Vector3* v) {
    v->y = 0.0f;
    v->SetLength(1.0f);
}

// Row of the speed matrix by the direction keys held.
int SpeedRow(uint32_t flags) {
    // Strafe keys are tested first so that diagonals get their own rows: left with forward (0x21)
    // gives row 4, left alone row 3. Forward wins over back when both are held.
    if (flags & (kCommandStrafeLeft | kCommandStrafeRight)) {
        if (flags & kCommandForward) return 4;
        if (flags & kCommandBack) return 5;
        return 3;
    }
    if (flags & kCommandForward) return 1;
    if (flags & kCommandBack) return 2;
    return 0;
}

}  // namespace

void PlayerMovement::Init(ObjectHandle object) {
    m_hObject = object;
    m_GroundState = GROUND_NONE;
    m_Flags = 0;
}

bool PlayerMovement::GetGroundState(ObjectHandle* standingOn, int32_t* surfaceId) const {
    if (standingOn) *standingOn = m_hStandingOn;
    if (surfaceId) {
        *surfaceId = 0;
        if (m_hStandingPoly != NO_POLY && g_pEngineCommon)
            *surfaceId = static_cast<int32_t>(g_pEngineCommon->GetSurfaceFlags(m_hStandingPoly));
    }
    // A slope too steep to count as floor still counts as standing here.
    return m_GroundState != GROUND_NONE;
}

bool PlayerMovement::AppliesVelocity([[maybe_unused]] const CharacterBase* character) {
#if defined(KN_SERVER_BUILD)
    // Elsewhere the engine simulates the client's own movement.
    if (character != nullptr && character->IsAiCharacter()) return true;
    const int32_t gameType = GameServerShell_GetGameType();
    return gameType == kGameTypeSinglePlayer || gameType == 3;
#else
    return true;
#endif
}

// The matrix is bound by the owner once it knows the class, so a character
// that has none yet does not move.
EngineResult PlayerMovement::Update(uint32_t commandFlags, uint32_t modeFlags, float frameTime, const Rotation* rotation,
                                CharacterBase* character) {
    if (m_pSpeedMatrix == nullptr || m_hObject == nullptr || g_pEngine == nullptr) return RESULT_ERROR;

    // Ground.
    m_FrameTime = frameTime;
    // Cleared first because the query below may find nothing, and last frame's handles would then
    // still be reported.
    m_hStandingOn = nullptr;
    m_hStandingPoly = NO_POLY;
    StandingInfo standing;
    if (g_pEnginePhysics->GetStandingOn(m_hObject, &standing) == RESULT_OK && standing.m_bOnSurface) {
        m_hStandingPoly = standing.m_hPoly;
        if (standing.m_hPoly != NO_POLY) g_pEngineCommon->GetPolyObject(standing.m_hPoly, &m_hStandingOn);
        // An upward normal part of 0.7071 is a slope of about 45 degrees; anything steeper is
        // ground, but the client cannot jump from it.
        m_GroundState = standing.m_Normal.y >= kMinGroundNormalUp ? GROUND_FLOOR : GROUND_STEEP;
    } else {
        m_GroundState = GROUND_NONE;
    }

    uint32_t objectFlags = 0;
    g_pEngineCommon->GetObjectFlags(m_hObject, 0, &objectFlags);
    m_ModeFlags = modeFlags;

    // Wish direction.
    Rotation own;
    if (rotation == nullptr) {
        g_pEngine->GetObjectRotation(m_hObject, &own);
        rotation = &own;
    }
    Vector3 right, forward;
    g_pEngineMath->GetRotationVectors(*rotation, &right, nullptr, &forward);
    const bool onLadder = IsOnLadder();
    if (onLadder) {
        objectFlags &= ~kObjectFlagGravity;
        // On a ladder the forward key climbs. A view level or above, down to a slope of -0.02,
        // goes up, and a lower one goes down. Going down drops the horizontal part unless the feet
        // are on the floor, where it is kept so the character can walk away from the ladder.
        if (forward.y > kLadderLookDown) {
            forward.y = 1.0f;
        } else {
            forward.y = -1.0f;
            if (m_GroundState != GROUND_FLOOR) forward.x = forward.z = 0.0f;
        }
    } else {
        objectFlags |= kObjectFlagGravity;
        Flatten(&forward);
        Flatten(&right);
    }
    // Opposite keys cancel to zero, and the back key reverses the climb on a ladder.
    Vector3 wish = forward * (Key(commandFlags, kCommandForward) - Key(commandFlags, kCommandBack)) +
                   right * (Key(commandFlags, kCommandStrafeRight) - Key(commandFlags, kCommandStrafeLeft));

#if defined(KN_SERVER_BUILD)
    // Also with no jump at all: a landing this movement never ran for (the
    // character died in the air) would otherwise keep every later jump used.
    const int32_t jumpState = character ? character->GetJumpState() : 0;
    if (jumpState == kJumpStateLanding || jumpState == kJumpStateNone) m_Flags &= ~kFlagJumpUsed;
#else
    if (!(commandFlags & kCommandJump)) m_Flags &= ~kFlagJumpUsed;
#endif

    Vector3 velocity;
    g_pEnginePhysics->GetVelocity(m_hObject, &velocity);

    // Speed.
    const int row = SpeedRow(commandFlags);
    // Crouch adds 2 and run adds 1, so crouched running is column 3; with forward held the speed
    // is at index 1 * 5 + 3 = 8.
    const int column = 2 * static_cast<int>(Key(commandFlags, kCommandCrouch)) +
                       static_cast<int>(Key(commandFlags, kCommandRun));
    float speed = 0.0f;
    if (row == 0) {
        // With no direction key the character stops dead on the ground or a ladder, but keeps its
        // momentum in the air.
        if (m_GroundState != GROUND_NONE || onLadder) velocity = Vector3();
    } else {
        speed = m_pSpeedMatrix[row * PlayerClassTable::kSpeedColumns + column];
    }
    // Cuts speed carried onto the ladder down to the speed of the current row and column.
    if (onLadder && velocity.Length() > speed) velocity.SetLength(speed);

    // Jump.
#if defined(KN_SERVER_BUILD)
    const bool jump = jumpState == kJumpStateAirborne && !IsJumpUsed();
#else
    const bool jump = (commandFlags & kCommandJump) && !IsJumpUsed() && m_GroundState == GROUND_FLOOR;
#endif
    // The used flag makes a jump push only once: the airborne state or the held key can last many
    // frames. The client re-arms it when the key is released, the server when the jump state is
    // landing or none.
    if (jump) {
        speed = m_pSpeedMatrix[row * PlayerClassTable::kSpeedColumns + PlayerClassTable::kJumpColumn];
        // Taking the larger value keeps a rise that is already faster than the jump. The jump
        // speed also replaces the speed limit set below for this frame.
        velocity.y = std::max(velocity.y, speed);
        m_Flags |= kFlagJumpUsed;
    }

    wish.SetLength(1.0f);
    const Vector3 acceleration =
        wish * ((m_GroundState != GROUND_NONE || onLadder) ? kGroundAcceleration : kAirAcceleration);
    // Clamped after the jump so that its push is limited too.
    velocity.y = std::clamp(velocity.y, -kMaxVerticalSpeed, kMaxVerticalSpeed);

    // The speed limit and object flags below are written even when velocity and acceleration are
    // not.
    if (AppliesVelocity(character)) {
        g_pEnginePhysics->SetVelocity(m_hObject, velocity);
        g_pEnginePhysics->SetAcceleration(m_hObject, acceleration);
    }
    g_pEnginePhysics->SetMaxSpeed(m_hObject, speed);
    return g_pEngineCommon->SetObjectFlags(m_hObject, 0, objectFlags);
}
