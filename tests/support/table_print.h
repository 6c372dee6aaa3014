// Printing table rows into one text and hashing it, so a test can show that
// both builds compile identical tables.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/engine/engine_interfaces.h"

namespace kntest {

// FNV-1a; pass the previous hash to go on hashing more text.
inline uint64_t Fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

inline void Append(std::string& out, const char* format, ...) KN_PRINTF(2, 3);
inline void Append(std::string& out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    out += text;
}

}  // namespace kntest
