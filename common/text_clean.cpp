/*
 * Filters or copies text into fixed buffers and narrows floats to integers. The text functions
 * take null as empty and write nothing when the capacity is 0.
 */
#include "common/text_clean.h"

#include <cstring>

void CleanValue(const char* text, char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t length = 0;
    for (const char* c = text ? text : ""; *c && length + 1 < capacity; ++c) {
        if (*c == '"' || *c == ';' || *c == '\n' || *c == '\r') continue;
        out[length++] = *c;
    }
    out[length] = '\0';
}

void UTIL_MakePathComponent(const char* text, char* out, size_t capacity) {
    if (capacity == 0) return;
    size_t length = 0;
    for (const char* c = text ? text : ""; *c && length + 1 < capacity; ++c) {
        // Two dots give one underscore and a lone dot stays: "a..b" becomes "a_b" and "..."
        // becomes "_.".
        if (c[0] == '.' && c[1] == '.') {
            out[length++] = '_';
            ++c;
        } else if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f || std::strchr("/\\:*?\"<>|", *c)) {
            out[length++] = '_';
        } else {
            out[length++] = *c;
        }
    }
    out[length] = '\0';
}

int32_t UTIL_ClampToInt(float value) {
    if (value != value) return 0;
    // INT32_MAX has no exact float; 2^31 is the first float past the range, and casting it would
    // be undefined.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void UTIL_CopyText(char* out, size_t capacity, const char* text, size_t limit) {
    if (capacity == 0) return;
    const size_t max = limit < capacity - 1 ? limit : capacity - 1;
    const size_t length = text ? strnlen(text, max) : 0;
    if (length) std::memcpy(out, text, length);
    out[length] = '\0';
}
