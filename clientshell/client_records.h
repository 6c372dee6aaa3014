// The client's world records of the shared core (security cameras and the
// intel waypoints; built later): the calls the shell makes. The scenario and
// team records are the shared core's (common/client_scenario.h).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "common/client_scenario.h"
#include "platform/engine/engine_types.h"

class SecurityCameraBase {
public:
    static constexpr int32_t kCameraCount = 12;
    static void Clear() {
        ClientSeamTrace("SecurityCameraBase::Clear");
        for (int32_t& team : s_Teams) team = 0;
    }
    static void UnbindAll() { ClientSeamTrace("SecurityCameraBase::UnbindAll"); }
    static void ReleaseNames() { ClientSeamTrace("SecurityCameraBase::ReleaseNames"); }
    // A camera's team and record; ids 0-11.
    static int32_t GetTeam(int32_t id) { return id >= 0 && id < kCameraCount ? s_Teams[id] : 0; }
    static void SetTeam(int32_t id, int32_t team) {
        if (id >= 0 && id < kCameraCount) s_Teams[id] = team;
    }
    static void* GetRecord(int32_t id) { return id >= 0 && id < kCameraCount ? &s_Teams[id] : nullptr; }

private:
    static inline int32_t s_Teams[kCameraCount] = {};
};

inline void SetSecurityCamera(ObjectHandle object, int32_t id, int32_t team, StringHandle name, float yaw, float pitch) {
    SecurityCameraBase::SetTeam(id, team);
    ClientSeamTracef("SetSecurityCamera %d %d %d %d %g %g", object ? 1 : 0, id, team, name ? 1 : 0, yaw, pitch);
}

class IntelWaypoints {
public:
    static void Clear() { ClientSeamTrace("IntelWaypoints::Clear"); }
    static void SetWaypoint(int32_t id, const Vector3& pos) {
        ClientSeamTracef("IntelWaypoints::SetWaypoint %d %g %g %g", id, pos.x, pos.y, pos.z);
    }
    static void ClearWaypoint(int32_t id) { ClientSeamTracef("IntelWaypoints::ClearWaypoint %d", id); }
};
