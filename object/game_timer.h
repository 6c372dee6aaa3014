// A timer on the engine clock: start, duration, an optional fixed time that
// stands in for the clock, and a running flag.
#pragma once

#include <cstdint>

#include "common/engine_binding.h"

struct GameTimer {
    float m_StartTime = 0.0f;
    float m_Duration = 0.0f;
    float m_FixedTime = 0.0f;  // above 0: used instead of the engine clock
    int32_t m_Active = 0;

    void Clear() { *this = GameTimer(); }
    float Now() const { return m_FixedTime > 0.0f ? m_FixedTime : (g_pEngine ? g_pEngine->GetTime() : 0.0f); }
    bool HasExpired() const { return m_Duration <= Now() - m_StartTime; }
    float GetRemaining() const { return m_StartTime + m_Duration - Now(); }
    // Expired, or nothing left of it.
    bool HasRunOut() const { return HasExpired() || !(GetRemaining() > 0.0f); }
    // Seconds left, 0 once it has run out.
    float GetSecondsLeft() const { return HasRunOut() ? 0.0f : GetRemaining(); }
};
