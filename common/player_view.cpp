/*
 * Computes the camera position and view angles for the bound character once per frame. Update
 * takes the command flags and eye height from the character, then runs the current mode: first
 * person places the eye and takes the character's aim, while the chase modes ease the camera
 * toward a point kept clear of walls. On the client, AddKick only stores a timed kick, which
 * ApplyKick evaluates on later first-person frames. A nonzero kick duration marks one as running,
 * and while it runs the strafe roll leaves the shared roll value alone.
 */
#include "common/player_view.h"

#include <algorithm>
#include <cmath>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

namespace {

[[maybe_unused]] constexpr uint32_t kCommandStrafeLeft = 0x20;
[[maybe_unused]] constexpr uint32_t kCommandStrafeRight = 0x40;
constexpr uint32_t kCommandCrouch = 0x80;
[[maybe_unused]] constexpr float kFullTurn = 6.28318531f;
[[maybe_unused]] constexpr int32_t kLifeStateAlive = 3;

// Life states in which the character's input does not steer the view.
bool IgnoresInput(int32_t lifeState) {
    return lifeState == 4 || lifeState == 7 || lifeState == 10 || lifeState == 11;
}

}  // namespace

PlayerView::PlayerView() = default;

// A running kick is the last character's, timed on the clock of its world:
// binding another character (or none, leaving the world) ends it.
void PlayerView::Init(ObjectHandle target, CharacterBase* character) {
    if (character != m_pCharacter) EndKick();
    m_hObject = target;
    m_pCharacter = character;
    m_Mode = MODE_FIRST_PERSON;
    m_Kick.kind = KICK_FADE;
}

void PlayerView::EndKick() {
    m_Kick.kind = KICK_FADE;
    m_Kick.duration = 0.0f;
    m_Roll = 0.0f;
    m_Offset = 0.0f;
}

// Update overwrites the forward and height parts while the character accepts input, so these
// values last only in the life states listed in IgnoresInput.
void PlayerView::SetViewOffset(float forward, float eyeHeight, float third) {
    m_ViewOffset.Set(forward, eyeHeight, third);
}

bool PlayerView::Update() {
    if (m_hObject == nullptr || m_pCharacter == nullptr || g_pEngine == nullptr) return false;

    if (IgnoresInput(m_pCharacter->GetLifeState())) {
        // With no flags set, a strafe key held on entering such a state cannot go on tilting the
        // view.
        m_CommandFlags = 0;
    } else {
        m_CommandFlags = m_pCharacter->GetCommandFlags();
        m_ViewOffset.x = 0.0f;
        m_ViewOffset.y = (m_CommandFlags & kCommandCrouch) ? kCrouchedEyeHeight : kStandingEyeHeight;
    }

    Vector3 position;
    Rotation rotation;
    switch (m_Mode) {
#if defined(KN_CLIENT_BUILD)
        case MODE_FIRST_PERSON:
            UpdateFirstPerson();
            return true;
        case MODE_CHASE_BEHIND:
            // The rotation is set first because the chase position is measured along its axes.
            g_pEngineMath->SetupEuler(&m_CameraRot, m_pCharacter->GetPitch(), m_pCharacter->GetYaw(), 0.0f);
            g_pEngine->GetObjectPos(m_hObject, &position);
            PlaceCamera(GetChasePosition(position, m_CameraRot));
            return true;
#else
        case MODE_FIRST_PERSON: {
            Vector3 forward;
            m_pCharacter->GetPosition(&position);
            m_pCharacter->GetForward(&forward);
            SetEyePosition(forward, position);
            m_Pitch = m_pCharacter->GetPitch();
            m_Yaw = m_pCharacter->GetYaw();
            g_pEngineMath->SetupEuler(&m_CameraRot, m_Pitch, m_Yaw, m_Roll);
            return true;
        }
#endif
        case MODE_CHASE_LOOK:
            g_pEngine->GetObjectPos(m_hObject, &position);
            g_pEngine->GetObjectRotation(m_hObject, &rotation);
            PlaceCamera(GetChasePosition(position, rotation));
            // LookAt measures from the camera position, so it has to follow PlaceCamera.
            LookAt(position);
            return true;
        default:
#if defined(KN_CLIENT_BUILD)
            return true;
#else
            return false;
#endif
    }
}

#if defined(KN_CLIENT_BUILD)

void PlayerView::UpdateFirstPerson() {
    Vector3 position;
    Rotation rotation;
    Vector3 forward(0.0f, 0.0f, 1.0f);
    g_pEngine->GetObjectPos(m_hObject, &position);
    g_pEngine->GetObjectRotation(m_hObject, &rotation);
    g_pEngineMath->GetRotationVectors(rotation, nullptr, nullptr, &forward);
    // The eye rises from where it was, not from where last frame's kick put the camera.
    m_CameraPos = m_CameraPos - m_KickShift;
    m_KickShift = Vector3();
    SetEyePosition(forward, position);

    // Pitch and yaw restart from the aim each frame, so what a fade kick adds does not pile up.
    // Roll has no such source and carries over.
    m_Pitch = m_pCharacter->GetPitch();
    m_Yaw = m_pCharacter->GetYaw();
    if (m_Kick.duration != 0.0f) {
        ApplyKick(g_pEngine->GetTime());
        // The limit is about 89 degrees, which keeps a kicked view short of straight up or down.
        m_Pitch = std::clamp(m_Pitch, -kKickPitchLimit, kKickPitchLimit);
    }

    if (m_pCharacter->GetLifeState() == kLifeStateAlive) UpdateRoll();

    if (m_Offset != 0.0f) {
        // Remembered so that the next frame can take it out again before the eye height is
        // smoothed.
        m_KickShift = forward * m_Offset;
        m_CameraPos = m_CameraPos + m_KickShift;
    }
    g_pEngineMath->SetupEuler(&m_CameraRot, m_Pitch, m_Yaw, m_Roll);
}

// A fade kick blends toward its target and fades out without touching the
// character's aim; a recoil kick adds its growth to the aim for good.
void PlayerView::ApplyKick(float now) {
    Kick& k = m_Kick;
    if (now >= k.endTime) {
        // The angles were just reloaded from the aim, so the frame that ends a kick shows the aim
        // without it.
        EndKick();
        return;
    }
    // Time since the start, from the time left: a 2 second kick ending at 10 has run 0.15 seconds
    // at 8.15.
    const float elapsed = k.duration - (k.endTime - now);
    if (k.kind == KICK_FADE) {
        if (elapsed < k.blendIn) {
            // The kick grows in a straight line here. A 2 second kick has a blend-in of 0.3, so
            // 0.15 seconds in, with a zero start and a target pitch of 0.1, it adds 0.05.
            const float f = elapsed / k.blendIn;
            m_Pitch += f * (k.targetPitch - k.startPitch);
            m_Yaw += f * (k.targetYaw - k.startYaw);
            // Roll and offset are assigned, not added, because they keep last frame's value and
            // would otherwise build up.
            m_Roll = f * (k.targetRoll - k.startRoll);
            m_Offset = f * (k.targetOffset - k.startOffset);
        } else {
            // Falls from 1 at the end of the blend-in to 0 at the end of the kick: for 2 seconds
            // with a 0.3 blend-in, f is 1 - 0.85 / 1.7 = 0.5 at 1.15 seconds.
            const float f = 1.0f - (elapsed - k.blendIn) / (k.duration - k.blendIn);
            m_Pitch += f * k.targetPitch;
            m_Yaw += f * k.targetYaw;
            m_Roll = f * k.targetRoll;
            m_Offset = f * k.targetOffset;
        }
        return;
    }
    const float f = elapsed / k.duration;
    const float pitch = f * k.targetPitch;
    const float yaw = f * k.targetYaw;
    const float roll = f * k.targetRoll;
    // Only the growth since the last frame is added, because the aim written back below already
    // holds the rest. With a target of 0.1 over 0.5 seconds, the total is 0.02 at 0.1 seconds, and
    // the frame at 0.2 seconds adds another 0.02.
    m_Pitch += pitch - k.startPitch;
    m_Yaw += yaw - k.startYaw;
    m_Roll += roll - k.startRoll;
    k.startPitch = pitch;
    k.startYaw = yaw;
    k.startRoll = roll;
    m_Offset = f * (k.targetOffset - k.startOffset);
    m_pCharacter->SetPitch(m_Pitch);
    m_pCharacter->SetYaw(m_Yaw);
}

// Tilts the view while strafing and levels it afterwards. At 0.1 radians per second the
// half-degree limit is reached in about 0.09 seconds. Left tilts positive, right negative, and
// both keys together count as right. Levelling stops at zero instead of swinging past it.
void PlayerView::UpdateRoll() {
    if (m_Kick.duration != 0.0f || g_pEngine == nullptr) return;
    const float step = g_pEngine->GetFrameTime() * (std::fabs(m_Roll) >= 0.05f ? 0.2f : 0.1f);
    const bool left = (m_CommandFlags & kCommandStrafeLeft) != 0;
    const bool right = (m_CommandFlags & kCommandStrafeRight) != 0;
    if (left && !right) {
        m_Roll = std::min(m_Roll + step, kMaxStrafeRoll);
    } else if (right) {
        m_Roll = std::max(m_Roll - step, -kMaxStrafeRoll);
    } else if (m_Roll > 0.0f) {
        m_Roll = std::max(m_Roll - step, 0.0f);
    } else if (m_Roll < 0.0f) {
        m_Roll = std::min(m_Roll + step, 0.0f);
    }
}

// Both kick formulas divide by the duration and by the time after the
// blend-in, so a kick that would last no time at all (or whose end time is
// infinite, where the elapsed time is undefined) is dropped.
void PlayerView::AddKick(float duration, float pitch, float yaw, float roll, float offset, bool blend,
                         int32_t kind) {
    // Written as a negated comparison so that a NaN duration is dropped too.
    if (!(duration > 0.0f) || !std::isfinite(duration) || g_pEngine == nullptr) return;
    const bool running = m_Kick.duration != 0.0f;
    // Recoil does not interrupt a running fade kick, while a fade kick does replace a running
    // recoil.
    if (running && m_Kick.kind == KICK_FADE && kind == KICK_RECOIL) return;

    Kick k;
    if (running && blend) {
        // For recoil, start pitch and yaw must stay zero: they count what this kick has applied,
        // and an earlier recoil's share is already in the aim.
        if (kind != KICK_RECOIL && m_pCharacter != nullptr) {
            k.startPitch = m_Pitch - m_pCharacter->GetPitch();
            // The aim's yaw is kept within a turn: the offset is taken the short way round.
            k.startYaw = std::remainder(m_Yaw - m_pCharacter->GetYaw(), kFullTurn);
        }
        k.startRoll = m_Roll;
        k.startOffset = m_Offset;
    }
    k.duration = duration;
    k.endTime = g_pEngine->GetTime() + duration;
    k.targetPitch = kind == KICK_RECOIL ? pitch : pitch + k.startPitch;
    k.targetYaw = kind == KICK_RECOIL ? yaw : yaw + k.startYaw;
    k.targetRoll = roll + k.startRoll;
    // With the weapon kick setting at zero the camera does not shift, but the angles still kick.
    k.targetOffset = k.startOffset + (GameClientShell_GetWeaponKick() != 0 ? offset : 0.0f);
    // The blend-in takes 15 percent of the kick, at most 0.4 seconds, so it is shorter than the
    // duration and the fade never divides by zero.
    k.blendIn = std::min(0.15f * duration, kMaxBlendIn);
    k.kind = kind;
    m_Kick = k;
}

#endif

// The eye follows the body at once going down; going up it trails by at most
// 30 units and rises at no less than 140 units per second.
void PlayerView::SetEyePosition(const Vector3& forward, const Vector3& position) {
    m_CameraPos.x = position.x + m_ViewOffset.x * forward.x;
    m_CameraPos.z = position.z + m_ViewOffset.x * forward.z;
    const float target = position.y + m_ViewOffset.y;
    // A rise of up to one unit is taken at once. The negated test also sends a NaN camera height
    // straight to the target instead of keeping it.
    if (!(target > m_CameraPos.y + 1.0f)) {
        m_CameraPos.y = target;
        return;
    }
    float lag = target - m_CameraPos.y;
    if (lag > kMaxEyeLag) {
        m_CameraPos.y = target - kMaxEyeLag;
        lag = kMaxEyeLag;
    }
    // The speed follows the lag: 20 units behind gives 200 units per second, so a 0.02 second
    // frame rises 4. From 14 units down the minimum of 140 applies, so the eye does not creep
    // toward its target.
    const float speed = std::max(lag / 0.1f, kMinEyeRiseSpeed);
    const float height = m_CameraPos.y + speed * g_pEngine->GetFrameTime();
    // Snaps once within a unit of the target, which also prevents overshoot on a long frame.
    m_CameraPos.y = height < target - 1.0f ? height : target;
}

void PlayerView::LookAt(const Vector3& point) {
    const Vector3 d = point - m_CameraPos;
    const float yaw = std::atan2(d.x, d.z);
    // Facing the point, this is its horizontal distance. A point 10 ahead and 10 below gives a
    // pitch of about +0.785, so positive pitch looks down.
    const float along = d.x * std::sin(yaw) + d.z * std::cos(yaw);
    const float pitch = -std::atan2(d.y, along);
    Rotation rotation;
    g_pEngineMath->SetupEuler(&rotation, pitch, yaw, 0.0f);
    Vector3 up;
    g_pEngineMath->GetRotationVectors(rotation, nullptr, &up, nullptr);
    // Keeps the previous rotation when the new one would turn the camera upside down.
    if (up.y < 0.0f) return;
    m_CameraRot = rotation;
}

Vector3 PlayerView::GetChasePosition(const Vector3& target, const Rotation& rotation) {
    // Saves the ray tests while nothing has moved. Only target and rotation are compared, so code
    // that changes the target offset or camera distances must also clear the valid mark.
    if (m_Chase.valid && m_Chase.target == target && m_Chase.rotation == rotation) return m_Chase.result;

    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    const Vector3 base = target + m_TargetOffset;
    const Vector3 desired = base + up * m_CameraUp + right * m_CameraRight + forward * m_CameraForward;

    Vector3 camera = desired;
    SegmentQuery query;
    query.m_From = base;
    query.m_To = desired;
    query.m_Flags = kCameraRayFlags;
    query.m_FilterFn = &PlayerView::CameraRayFilter;
    SegmentHit hit;
    // A surface between the character and the wanted place pulls the camera in to the hit point,
    // moved out along the surface normal so that it does not lie in the wall.
    if (g_pEngine->IntersectSegment(query, &hit) && (hit.m_Point - base).Length() < (desired - base).Length())
        camera = hit.m_Point + hit.m_PlaneNormal;
    ClipCameraToWorld(&camera, rotation);

    m_Chase.valid = true;
    m_Chase.target = target;
    m_Chase.rotation = rotation;
    m_Chase.result = camera;
    return camera;
}

// Keeps the point 30 units off any surface along each of the rotation's axes.
void PlayerView::ClipCameraToWorld(Vector3* point, const Rotation& rotation) {
    Vector3 axes[3];
    g_pEngineMath->GetRotationVectors(rotation, &axes[0], &axes[1], &axes[2]);
    SegmentQuery query;
    query.m_Flags = kCameraRayFlags;
    query.m_FilterFn = &PlayerView::CameraRayFilter;
    SegmentHit hit;
    for (const Vector3& axis : axes) {
        // Starts from the point as the earlier axes left it. A surface 12 units away along the
        // axis pushes the point back by 30 - 12 = 18.
        query.m_From = *point;
        query.m_To = *point + axis * kCameraClearance;
        if (g_pEngine->IntersectSegment(query, &hit)) {
            *point = *point - axis * (kCameraClearance - (hit.m_Point - *point).Length());
            // One side is corrected per axis; the opposite side is tested only when this one is
            // clear.
            continue;
        }
        query.m_To = *point - axis * kCameraClearance;
        if (g_pEngine->IntersectSegment(query, &hit))
            *point = *point + axis * (kCameraClearance - (hit.m_Point - *point).Length());
    }
}

void PlayerView::PlaceCamera(const Vector3& point) {
    // The position set here holds no kick offset, so a stale shift must not be subtracted on the
    // next first-person frame.
    m_KickShift = Vector3();
    if (m_Mode == MODE_PLACE_AT_EYE) {
        Vector3 position;
        Vector3 forward(0.0f, 0.0f, 1.0f);
        g_pEngine->GetObjectPos(m_hObject, &position);
        g_pEngine->GetObjectRotation(m_hObject, &m_CameraRot);
        g_pEngineMath->GetRotationVectors(m_CameraRot, nullptr, nullptr, &forward);
        // Set without easing, so first person starts at the right eye height instead of rising to
        // it.
        m_CameraPos.Set(position.x + m_ViewOffset.x * forward.x, position.y + m_ViewOffset.y,
                        position.z + m_ViewOffset.x * forward.z);
        m_Mode = MODE_FIRST_PERSON;
        return;
    }
    // Covers a quarter of the remaining distance per call: from 100 units away it moves 25, then
    // 18.75.
    m_CameraPos = m_CameraPos + (point - m_CameraPos) * 0.25f;
}

// Characters (both character marks) do not stop the camera.
bool PlayerView::CameraRayFilter(ObjectHandle object, void* /*userData*/) {
    if (g_pEngine == nullptr) return true;
    const uint32_t flags = g_pEngine->GetObjectUserFlags(object);
    // An object carrying only one of the marks still blocks the ray.
    return (flags & UF_CHARACTER_MARKS) != UF_CHARACTER_MARKS;
}
