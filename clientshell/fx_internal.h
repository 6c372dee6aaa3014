// What the effects manager's source files share: its error report, moves
// between its lists, the module's random fraction and a few flags.
#pragma once

#include <cstdint>

#include "clientshell/fx_manager.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace fx_shared {

constexpr const char* kOwner = "client";
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr uint32_t kRowLingers = 0x10000000;  // the effect outlives its object, fading
constexpr uint32_t kGlassFlag1 = 0x1000;      // a breakable world model that is glass

template <class T>
T* DataOf(LinkedListNode* node) {
    return static_cast<T*>(node->m_pData);
}

inline void MoveToTail(LinkedList& from, LinkedList& to, LinkedListNode* node) {
    from.Unlink(node);
    to.LinkAfter(to.m_pTail, node);
}

// A uniform value in [0, 1), from the module's generator.
inline float Random01() { return static_cast<float>(UTIL_Random() >> 8) * (1.0f / 16777216.0f); }

}  // namespace fx_shared

// An error with the place it was found.
#define KN_FX_REPORT(...)                                          \
    do {                                                           \
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);           \
        g_pEngine->ReportError(fx_shared::kOwner, __VA_ARGS__);    \
    } while (0)
