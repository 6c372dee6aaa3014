// Where a character's camera is and where it looks: the first-person eye
// (standing or crouched, rising smoothly onto steps), the view angles with
// timed kicks and a strafe roll, and the chase modes that keep the camera out
// of walls. The client runs all of it for the local player; the server keeps
// the first-person eye and view rotation and the chase-and-look mode.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class CharacterBase;

class PlayerView {
public:
    enum Mode : int32_t {
        MODE_FIRST_PERSON = 0,
        MODE_CHASE_BEHIND = 1,  // client only
        MODE_PLACE_AT_EYE = 2,  // client only: placed once at the eye, then first person
        MODE_CHASE_LOOK = 3,
        MODE_HELD = 4,  // client only: the camera stays where a view message put it
    };
    enum KickKind : int32_t { KICK_RECOIL = 0, KICK_FADE = 1 };

    static constexpr float kStandingEyeHeight = 55.0f;
    static constexpr float kCrouchedEyeHeight = 30.0f;
    static constexpr float kMaxEyeLag = 30.0f;
    static constexpr float kMinEyeRiseSpeed = 140.0f;
    static constexpr float kKickPitchLimit = 1.55334f;
    static constexpr float kMaxStrafeRoll = 0.008726646f;  // half a degree
    static constexpr float kMaxBlendIn = 0.4f;
    static constexpr float kChaseDistance = -150.0f;
    static constexpr float kCameraClearance = 30.0f;
    static constexpr uint32_t kCameraRayFlags = 7;

    PlayerView();

    void Init(ObjectHandle target, CharacterBase* character);
    // One frame. Client: false when no object is bound. Server: true only when
    // the camera was placed (modes 0 and 3).
    bool Update();
    void SetViewOffset(float forward, float eyeHeight, float third);
    void SetMode(int32_t mode) { m_Mode = mode; }
    // Puts the camera at a place or turns it, as a position or view message does.
    void SetViewPosition(const Vector3& position) {
        m_CameraPos = position;
        m_KickShift = Vector3();
    }
    void SetViewRotation(const Rotation& rotation) { m_CameraRot = rotation; }
#if defined(KN_CLIENT_BUILD)
    // Starts a timed kick of the view; `kind` is a KickKind.
    void AddKick(float duration, float pitch, float yaw, float roll, float offset, bool blend, int32_t kind);
#endif

    // Steps of the update.
#if defined(KN_CLIENT_BUILD)
    void UpdateFirstPerson();
    void UpdateRoll();
#endif
    void SetEyePosition(const Vector3& forward, const Vector3& position);
    void LookAt(const Vector3& point);
    Vector3 GetChasePosition(const Vector3& target, const Rotation& rotation);
    void ClipCameraToWorld(Vector3* point, const Rotation& rotation);
    void PlaceCamera(const Vector3& point);
    static bool CameraRayFilter(ObjectHandle object, void* userData);

    int32_t GetMode() const { return m_Mode; }
    const Vector3& GetCameraPos() const { return m_CameraPos; }
    const Rotation& GetCameraRotation() const { return m_CameraRot; }
    float GetPitch() const { return m_Pitch; }
    float GetYaw() const { return m_Yaw; }
    float GetRoll() const { return m_Roll; }
    float GetKickOffset() const { return m_Offset; }
    const Vector3& GetViewOffset() const { return m_ViewOffset; }
    const CharacterBase* GetCharacter() const { return m_pCharacter; }
    bool IsKickRunning() const { return m_Kick.duration != 0.0f; }
    int32_t GetKickKind() const { return m_Kick.kind; }
    float GetKickBlendIn() const { return m_Kick.blendIn; }

private:
    struct Kick {
        float duration = 0.0f;
        float endTime = 0.0f;
        float blendIn = 0.0f;
        float targetPitch = 0.0f, targetYaw = 0.0f, targetRoll = 0.0f, targetOffset = 0.0f;
        // Where the kick started; a recoil kick keeps here what it has applied so far.
        float startPitch = 0.0f, startYaw = 0.0f, startRoll = 0.0f, startOffset = 0.0f;
        int32_t kind = KICK_FADE;
    };
    struct ChaseCache {
        bool valid = false;
        Vector3 target;
        Rotation rotation;
        Vector3 result;
    };

    void ApplyKick(float now);
    // The kick's end: none running, fade kind, no roll or offset left.
    void EndKick();

    ObjectHandle m_hObject = nullptr;
    CharacterBase* m_pCharacter = nullptr;
    int32_t m_Mode = MODE_FIRST_PERSON;
    Vector3 m_CameraPos;
    Rotation m_CameraRot;
    uint32_t m_CommandFlags = 0;
    float m_Pitch = 0.0f;
    float m_Yaw = 0.0f;
    float m_Roll = 0.0f;
    float m_Offset = 0.0f;  // the kick's camera offset along the view
    Vector3 m_KickShift;    // what the offset added to the camera this frame
    Vector3 m_ViewOffset{0.0f, kStandingEyeHeight, 0.0f};  // forward offset, eye height, unused third
    Kick m_Kick;
    ChaseCache m_Chase;
    Vector3 m_TargetOffset;
    float m_CameraUp = 0.0f;
    float m_CameraRight = 0.0f;
    float m_CameraForward = kChaseDistance;
};
