// The system tick count in milliseconds (32 bits, wrapping), through a
// source that tests replace with one they set by hand.
#pragma once

#include <cstdint>

namespace os {

class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t Milliseconds() = 0;
};

// A source that gives the value it holds.
class FixedTicks : public TickSource {
public:
    uint32_t now = 0;
    uint32_t Milliseconds() override { return now; }
};

// Replaces the source (null restores the system's); returns the previous one.
TickSource* SetTickSource(TickSource* source);

uint32_t GetTickCount();

}  // namespace os
