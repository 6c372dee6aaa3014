// Texts and numbers from outside on their way into console lines and paths.
#pragma once

#include <cstddef>
#include <cstdint>

// '"', ';' and line breaks are dropped, so a value can neither end its quotes
// nor start a second command; the result is cut to fit `capacity`.
void CleanValue(const char* text, char* out, size_t capacity);
// The text as one file or folder name: each "..", separator, control
// character and character a Windows file name cannot hold becomes '_'.
void UTIL_MakePathComponent(const char* text, char* out, size_t capacity);
// A float as a 32-bit integer: truncated, saturating; NaN gives 0.
int32_t UTIL_ClampToInt(float value);
// Copies at most `limit` characters of the text (and never more than fit)
// into a field of `capacity` bytes, always ended; null copies nothing.
void UTIL_CopyText(char* out, size_t capacity, const char* text, size_t limit = static_cast<size_t>(-1));
