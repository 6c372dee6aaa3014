#include "clientshell/seam_trace.h"

#include <cstdarg>
#include <cstdio>

// Formats only while a trace is listening, so silent seams cost nothing.
void ClientSeamTracef(const char* format, ...) {
    if (!g_pfnClientSeamTrace) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_pfnClientSeamTrace(text);
}
