// GUI resources (built later): textures, the language and the badge list.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

inline void LoadTextures() { ClientSeamTrace("LoadTextures"); }
inline void UnloadTextures() { ClientSeamTrace("UnloadTextures"); }
void SetLanguage(const char* language);
const char* GetLanguage();

// The badge pictures found by LoadTextures: paths under "kestrane\".
class BadgeList {
public:
    static constexpr int32_t kCapacity = 128;
    static int32_t Count();
    static const char* Get(int32_t index);  // null outside the list
    static void Set(int32_t index, const char* path);  // fills the list (LoadTextures, tests)
    static void Clear();
};
