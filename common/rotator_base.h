// The speed ramp of a rotating object: it accelerates to a top speed, runs,
// decelerates and stops. The client's rotators and the server's rotating
// world objects build on it.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class RotatorBase {
public:
    enum State : int32_t { ACCELERATING = 0, FULL_SPEED = 1, DECELERATING = 2, STOPPED = 3 };

    // Stopped at speed 0, its phase starting now.
    RotatorBase();
    virtual ~RotatorBase() = default;

    virtual void FullSpeed();
    // The derived rotator sets the phase start time and speed first.
    virtual void StartMoving();
    virtual void StopMoving();
    // The speed for now; the ramp's ends are written to the debugger output.
    void Update();

    float m_Speed = 0.0f;
    float m_TopSpeed = 0.0f;
    float m_Acceleration = 0.0f;  // speed per second
    float m_Deceleration = 0.0f;
    float m_Value = 0.0f;  // the derived rotator's own
    Vector3 m_Axis;        // the derived rotator's own
    int32_t m_State = STOPPED;
    float m_PhaseStart = 0.0f;
    float m_PhaseStartSpeed = 0.0f;
    float m_LastUpdate = 0.0f;
};
