/*
 * Derives a rotator's speed from the engine clock, as a function of the time since the current
 * phase began, so the result does not depend on how often Update() runs. StartMoving() and
 * StopMoving() only choose the ramp; Update() then works from m_PhaseStart and m_PhaseStartSpeed,
 * which have to be set before it. A ramp ends by itself in FULL_SPEED or STOPPED, where Update()
 * leaves the speed alone.
 */
#include "common/rotator_base.h"

#include "common/engine_binding.h"

namespace {

#if defined(KN_SERVER_BUILD)
#define KN_ROTATOR_SIDE "Server"
#else
#define KN_ROTATOR_SIDE "Client"
#endif

float RotatorNow() { return g_pEngine ? g_pEngine->GetTime() : 0.0f; }

}  // namespace

RotatorBase::RotatorBase() {
    m_PhaseStart = RotatorNow();
    m_LastUpdate = m_PhaseStart;
}

void RotatorBase::FullSpeed() {
    m_Speed = m_TopSpeed;
    m_State = FULL_SPEED;
    if (g_pEngine) g_pEngine->DebugOutput(KN_ROTATOR_SIDE " Rotator FullSpeed()\n");
}

void RotatorBase::StartMoving() {
    m_State = ACCELERATING;
    m_LastUpdate = m_PhaseStart;
    if (g_pEngine) g_pEngine->DebugOutput(KN_ROTATOR_SIDE " Rotator StartMoving() at %f\n", m_PhaseStart);
}

void RotatorBase::StopMoving() {
    m_State = DECELERATING;
    m_LastUpdate = m_PhaseStart;
    if (g_pEngine) g_pEngine->DebugOutput(KN_ROTATOR_SIDE " Rotator StopMoving() at %f\n", m_PhaseStart);
}

void RotatorBase::Update() {
    const float now = RotatorNow();
    // A level's rate of 0 or below would never end the ramp (or would run the
    // speed away without bound): that ramp ends at once.
    if (m_State == ACCELERATING) {
        // A phase begun at 10 s with speed 2 and acceleration 4 gives 1.5 * 4 + 2 = 8 at 11.5 s.
        m_Speed = (now - m_PhaseStart) * m_Acceleration + m_PhaseStartSpeed;
        // The negated test is also true for a NaN rate, which a plain "<= 0" would let through.
        if (m_Speed >= m_TopSpeed || !(m_Acceleration > 0.0f)) {
            if (g_pEngine)
                g_pEngine->DebugOutput(KN_ROTATOR_SIDE " Rotator top speed at %f (started at %f)\n", now, m_PhaseStart);
            m_State = FULL_SPEED;
            m_Speed = m_TopSpeed;
        }
    } else if (m_State == DECELERATING) {
        m_Speed = m_PhaseStartSpeed - (now - m_PhaseStart) * m_Deceleration;
        if (m_Speed <= 0.0f || !(m_Deceleration > 0.0f)) {
            if (g_pEngine)
                g_pEngine->DebugOutput(KN_ROTATOR_SIDE " Rotator stopped at %f (started at %f)\n", now, m_PhaseStart);
            m_Speed = 0.0f;
            m_State = STOPPED;
        }
    }
    m_LastUpdate = now;
}

#undef KN_ROTATOR_SIDE
