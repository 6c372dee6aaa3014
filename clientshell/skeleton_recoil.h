// The skeleton recoil table of the character node control (built later).
#pragma once

#include "clientshell/seam_trace.h"

class SkeletonRecoilTable {
public:
    static void Load() { ClientSeamTrace("SkeletonRecoilTable::Load"); }
};
