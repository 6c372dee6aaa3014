// A call-order trace for the AI world manager's and the path cache's entry
// points: each reports its name here so that tests can check the order in
// which the shell reaches them. Null (the default) keeps them silent.
#pragma once

using CallOrderTraceFn = void (*)(const char* call);
extern CallOrderTraceFn g_pfnCallOrderTrace;

inline void CallOrderTrace(const char* call) {
    if (g_pfnCallOrderTrace) g_pfnCallOrderTrace(call);
}
