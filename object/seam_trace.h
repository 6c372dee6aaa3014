// Units that later work builds are reached through stand-in bodies; each
// body reports its call here so tests can check the order in which the
// shell reaches them. Null (the default) keeps them silent.
#pragma once

using SeamTraceFn = void (*)(const char* call);
extern SeamTraceFn g_pfnSeamTrace;

inline void SeamTrace(const char* call) {
    if (g_pfnSeamTrace) g_pfnSeamTrace(call);
}
