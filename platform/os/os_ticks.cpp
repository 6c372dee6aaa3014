/*
 * Gives a millisecond count from the steady clock, or from a source put in its place, which stays
 * its caller's to own.
 */
#include "os_ticks.h"

#include <chrono>

namespace os {
namespace {

TickSource* g_ticks = nullptr;

uint32_t SystemTicks() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the low 32 bits, so the count wraps after about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

TickSource* SetTickSource(TickSource* source) {
    TickSource* previous = g_ticks;
    g_ticks = source;
    return previous;
}

uint32_t GetTickCount() { return g_ticks ? g_ticks->Milliseconds() : SystemTicks(); }

}  // namespace os
