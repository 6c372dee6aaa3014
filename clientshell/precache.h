// Precaching (built later): the world's effects and surfaces once its objects are ready.
#pragma once

#include "clientshell/seam_trace.h"

class FXManager;
class SurfaceTable;

class PreCacheMgr {
public:
    static void PreCacheWorld(FXManager*, SurfaceTable*) { ClientSeamTrace("PreCacheMgr::PreCacheWorld"); }
};
