/*
 * Averages runs of samples into signed one-byte levels and spreads those levels back out. Both
 * directions go through RunOf, so they agree on which samples share a level when they work with
 * the same count.
 */
#include "platform/standin/sndsys/v24_codec.h"

#include <algorithm>

namespace v24 {

namespace {
// The run of samples that holds sample `i` of `count`.
size_t RunOf(size_t i, size_t count) { return i * kRuns / count; }
}  // namespace

size_t EncodeFrame(const int16_t* samples, size_t count, uint8_t* packet) {
    count = std::min(count, kFrameSamples);
    packet[0] = kPacketTag;
    // The count is stored low byte first: 900 becomes 0x84, 0x03.
    packet[1] = static_cast<uint8_t>(count & 0xff);
    packet[2] = static_cast<uint8_t>(count >> 8);
    int64_t sums[kRuns] = {};
    size_t sizes[kRuns] = {};
    for (size_t i = 0; i < count; ++i) {
        const size_t run = RunOf(i, count);
        sums[run] += samples[i];
        ++sizes[run];
    }
    for (size_t run = 0; run < kRuns; ++run) {
        // Fewer than 32 samples leave some runs empty; those are stored as 0.
        const int64_t mean = sizes[run] ? sums[run] / static_cast<int64_t>(sizes[run]) : 0;
        // The division drops the fraction: a mean of 1000 is stored as 3 and decodes to 768.
        packet[3 + run] = static_cast<uint8_t>(static_cast<int8_t>(mean / 256));
    }
    return kPacketBytes;
}

size_t DecodePacket(const uint8_t* packet, size_t bytes, int16_t* samples, size_t capacity) {
    if (bytes < kPacketBytes || packet[0] != kPacketTag) return 0;
    size_t count = static_cast<size_t>(packet[1]) | (static_cast<size_t>(packet[2]) << 8);
    count = std::min({count, kFrameSamples, capacity});
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(static_cast<int8_t>(packet[3 + RunOf(i, count)]) * 256);
    return count;
}

}  // namespace v24
