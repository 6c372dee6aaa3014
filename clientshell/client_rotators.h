// Client rotators (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

class ClientRotatorList {
public:
    void Update() { ClientSeamTrace("ClientRotatorList::Update"); }
    static void Add(const Vector3& axis, float top, float acceleration, float deceleration, int32_t on) {
        ClientSeamTracef("ClientRotatorList::Add %g %g %g %g %g %g %d", axis.x, axis.y, axis.z, top, acceleration,
                         deceleration, on);
    }
    static void Start(uint8_t rotator, ObjectHandle object, float a, float b) {
        ClientSeamTracef("ClientRotatorList::Start %u %d %g %g", rotator, object ? 1 : 0, a, b);
    }
    static void Stop(uint8_t rotator, ObjectHandle object, float a, float b) {
        ClientSeamTracef("ClientRotatorList::Stop %u %d %g %g", rotator, object ? 1 : 0, a, b);
    }
    static void OnObjectRemove(ObjectHandle) { ClientSeamTrace("ClientRotatorList::OnObjectRemove"); }
};
