// A deterministic stand-in for the ".v24" speech codec: 900 samples of 8 kHz
// 16-bit mono PCM (1800 bytes) become one 35-byte packet and back. The packet
// keeps the mean of each of 32 equal runs of samples, so a decoded packet is
// a step-shaped copy of what went in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace v24 {

constexpr size_t kPacketBytes = 35;
constexpr size_t kFrameSamples = 900;
constexpr size_t kFrameBytes = kFrameSamples * 2;
constexpr uint8_t kPacketTag = 0x24;
constexpr size_t kRuns = 32;

// Encodes up to kFrameSamples samples into one packet; returns kPacketBytes.
size_t EncodeFrame(const int16_t* samples, size_t count, uint8_t* packet);
// Decodes one packet into at most `capacity` samples; returns how many (0 for
// a packet that is not a .v24 packet).
size_t DecodePacket(const uint8_t* packet, size_t bytes, int16_t* samples, size_t capacity);

}  // namespace v24
