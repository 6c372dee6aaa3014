/*
 * Reads the local calendar time through whichever clock is installed, falling back to the system
 * clock while g_clock is null.
 */
#include "os_clock.h"

#include <ctime>

namespace os {
namespace {

class SystemClockImpl : public Clock {
public:
    bool LocalTime(CalendarTime* out) override {
        if (!out) return false;
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return false;
        // Reached only after the conversion succeeded, so a failure leaves *out untouched. tm_year
        // counts from 1900 and tm_mon from 0: 124 and 0 become year 2024, month 1.
        out->year = local.tm_year + 1900;
        out->month = local.tm_mon + 1;
        out->day = local.tm_mday;
        out->hour = local.tm_hour;
        out->minute = local.tm_min;
        out->second = local.tm_sec;
        return true;
    }
};

Clock* g_clock = nullptr;

}  // namespace

Clock& SystemClock() {
    static SystemClockImpl clock;
    return clock;
}

Clock* SetClock(Clock* clock) {
    Clock* previous = g_clock;
    g_clock = clock;
    return previous;
}

bool GetLocalTime(CalendarTime* out) { return (g_clock ? *g_clock : SystemClock()).LocalTime(out); }

}  // namespace os
