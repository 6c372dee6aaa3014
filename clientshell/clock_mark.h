// A reading of the engine clock that a short span (a lock, a blink step) is
// timed from. The time since it is a difference of two readings, so equal
// readings are exactly 0 apart however far the clock has run, where a kept
// end time (reading plus span) would round onto the reading itself.
#pragma once

#include <limits>

class ClockMark {
public:
    void Set(float now) {
        m_At = now;
        m_Set = true;
    }
    void Clear() { m_Set = false; }
    // The seconds from the mark to now. Unset, or with now before the mark (a
    // clock started anew, as on another server), every span is over: infinity.
    float Since(float now) const {
        if (!m_Set || !(now >= m_At)) return std::numeric_limits<float>::infinity();
        return now - m_At;
    }

private:
    float m_At = 0.0f;
    bool m_Set = false;
};
