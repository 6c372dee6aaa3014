// The client's table of a level's twelve security cameras, filled from the
// server's bind messages and read by the heads-up display and the status
// board. Client build only.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

#if defined(KN_CLIENT_BUILD)

struct SecurityCameraRecord {
    ObjectHandle m_hObject = nullptr;  // null: unbound
    int32_t m_Team = 0;
    StringHandle m_hName = nullptr;  // cached display name, null until asked
    float m_Yaw = 0.0f;
    float m_Pitch = 0.0f;
    float m_Limits[4] = {};  // yaw - pi/2, 0, yaw + pi/2, 90
};

class SecurityCameraBase {
public:
    static constexpr int32_t kCameraCount = 12;

    // Every record zero (the names are not freed: the client shell's start).
    static void Clear();
    // Every record's object null (entering a world).
    static void UnbindAll();
    // Unbinds the cameras of an object the engine removes.
    static void UnbindObject(ObjectHandle object);
    // Frees every cached name (leaving a world).
    static void ReleaseNames();
    // The record of an id 0-11, or null.
    static const SecurityCameraRecord* Get(int32_t id);
    // The same record for the engine to hold as the camera object's record.
    static SecurityCameraRecord* GetRecord(int32_t id);
    // A camera's team (0 for an id outside 0-11); a take-over changes only the team.
    static int32_t GetTeam(int32_t id);
    static void SetTeam(int32_t id, int32_t team);
};

// Binds a camera from a bind message; an id outside 0-11 is reported and changes nothing.
void SetSecurityCamera(ObjectHandle object, int32_t id, int32_t team, StringHandle name, float yaw, float pitch);
// The camera's display name: its own, else its sector's, else "???" (also for
// an unbound camera and an id outside 0-11). Valid until the names are released.
const char* GetSecurityCameraName(int32_t id);

#endif
