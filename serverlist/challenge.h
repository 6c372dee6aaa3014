// The server list's challenge answer, shared by the query reporter and the
// server-list client: a stream cipher keyed by the game's secret key, then
// Base64 without padding.
#pragma once

#include <cstddef>
#include <cstdint>

// Enciphers `data` in place with the key; a key of length 0 leaves it as it is.
void SDK_EncipherChallenge(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);

// Base64 of `count` bytes into `out` (room for 4 * ceil(count / 3) + 1): a
// last group of one or two bytes is completed with zeros, no '=' is written.
// Returns the characters written before the terminator.
size_t SDK_Base64Encode(const uint8_t* bytes, size_t count, char* out);
