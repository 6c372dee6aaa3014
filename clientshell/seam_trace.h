// The client units that later work builds are reached through stand-in
// bodies: each reports its call here, so tests can check the order in which
// the shell reaches them, and answers none. Null (the default) keeps them silent.
#pragma once

using ClientSeamTraceFn = void (*)(const char* call);
extern ClientSeamTraceFn g_pfnClientSeamTrace;

inline void ClientSeamTrace(const char* call) {
    if (g_pfnClientSeamTrace) g_pfnClientSeamTrace(call);
}

// The same with the call's arguments: "Name 1 2.5 text".
void ClientSeamTracef(const char* format, ...) __attribute__((format(printf, 1, 2)));
