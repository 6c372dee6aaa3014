// Precaching (built later): the world's effects and surfaces once its objects are ready.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

class FXManager;
class SurfaceTable;

class PreCacheMgr {
public:
    static void PreCacheWorld(FXManager*, SurfaceTable*) { ClientSeamTrace("PreCacheMgr::PreCacheWorld"); }
    static void PreCacheSpriteFXById(int32_t sfx) { ClientSeamTracef("PreCacheMgr::PreCacheSpriteFXById %d", sfx); }
};
