// RIFF/WAVE files built in memory, chunk by chunk, for the WAV readers' tests.
#pragma once

#include <cstdint>
#include <string>

namespace kntest {

inline std::string Le32Text(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// One chunk: id, size (the body's length unless given) and body, with the pad byte of an odd body.
inline std::string WavChunk(const std::string& id, const std::string& body, int64_t size = -1) {
    std::string out = id + Le32Text(size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size)) + body;
    if (body.size() % 2) out += '\0';
    return out;
}

// The 16-byte PCM format body; `extra` bytes follow it (an extended format).
inline std::string WavFormat(uint32_t samplesPerSecond, uint32_t bytesPerSecond, size_t extra = 0) {
    return Le32Text(1 | (1u << 16)) + Le32Text(samplesPerSecond) + Le32Text(bytesPerSecond) +
           Le32Text(2 | (16u << 16)) + std::string(extra, 'x');
}

inline std::string WavFile(const std::string& chunks) { return "RIFF" + Le32Text(4 + static_cast<uint32_t>(chunks.size())) + "WAVE" + chunks; }

}  // namespace kntest
