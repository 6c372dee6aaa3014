// The local calendar time, through a clock that tests replace with a fixed one.
#pragma once

namespace os {

struct CalendarTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // False when the time cannot be converted to the local calendar.
    virtual bool LocalTime(CalendarTime* out) = 0;
};

// A clock that always gives the time it holds, or fails when not valid.
class FixedClock : public Clock {
public:
    CalendarTime time;
    bool valid = true;
    bool LocalTime(CalendarTime* out) override {
        if (!valid || !out) return false;
        *out = time;
        return true;
    }
};

Clock& SystemClock();

// Replaces the clock (null restores the system clock); returns the previous one.
Clock* SetClock(Clock* clock);

bool GetLocalTime(CalendarTime* out);

}  // namespace os
