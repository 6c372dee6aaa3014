// The sound layer (built later): the shell's calls. No sound is made yet.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

inline void KnSound_SetNoSound(bool) { ClientSeamTrace("KnSound_SetNoSound"); }
inline void KnSound_SetCacheSounds(bool on) { ClientSeamTrace(on ? "KnSound_SetCacheSounds 1" : "KnSound_SetCacheSounds 0"); }
inline bool KnSound_Init() {
    ClientSeamTrace("KnSound_Init");
    return true;
}
inline void KnSound_Term() { ClientSeamTrace("KnSound_Term"); }
inline void KnSound_Update() { ClientSeamTrace("KnSound_Update"); }
// Channel 0 music, 1 sound, 2 2-D, 3 3-D, 4 voice; value 0-100.
inline void KnSound_SetVolume(int32_t, int32_t) { ClientSeamTrace("KnSound_SetVolume"); }
inline void KnSound_SetVoiceChatEnabled(bool) { ClientSeamTrace("KnSound_SetVoiceChatEnabled"); }
