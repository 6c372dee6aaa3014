// Quick messages (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

class QuickMessageMenu {
public:
    static void LoadStrings() { ClientSeamTrace("QuickMessageMenu::LoadStrings"); }
};

// Plays the quick message; the sample played (for lip sync), or null.
inline void* QuickMessage_Send(uint8_t message, int32_t local, int32_t sender) {
    ClientSeamTracef("QuickMessage_Send %u %d %d", message, local, sender);
    return nullptr;
}
