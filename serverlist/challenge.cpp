/*
 * Enciphers bytes in place with a keyed 256-entry permutation, then writes them as text; the
 * cipher goes first because its output may hold zero bytes or backslashes, which would break a
 * reply.
 */
#include "serverlist/challenge.h"

#include <utility>

void SDK_EncipherChallenge(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    // An empty key must stop here, or the modulo below would divide by zero.
    if (!key || keyLength == 0 || !data) return;
    uint8_t state[256];
    for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    size_t k = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + key[k] + state[i]);
        k = (k + 1) % keyLength;
        std::swap(state[i], state[j]);
    }
    uint8_t x = 0, y = 0;
    for (size_t n = 0; n < length; ++n) {
        // The data byte, not a counter, moves x.
        x = static_cast<uint8_t>(data[n] + x + 1);
        y = static_cast<uint8_t>(y + state[x]);
        std::swap(state[x], state[y]);
        // x already took in the byte before this XOR, so a second pass does not restore the data.
        data[n] ^= state[static_cast<uint8_t>(state[x] + state[y])];
    }
}

size_t SDK_Base64Encode(const uint8_t* bytes, size_t count, char* out) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t written = 0;
    for (size_t i = 0; i < count; i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < count ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < count ? bytes[i + 2] : 0;
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        // A lone byte 0x4D gives group 0x4D0000, indices 19, 16, 0, 0, hence "TQAA".
        for (int shift = 18; shift >= 0; shift -= 6) out[written++] = kAlphabet[(group >> shift) & 0x3f];
    }
    out[written] = '\0';
    return written;
}
