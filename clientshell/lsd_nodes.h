// The life-signs node list (built later).
#pragma once

#include "clientshell/seam_trace.h"

class LSDNodeList {
public:
    void ResolveTeams() { ClientSeamTrace("LSDNodeList::ResolveTeams"); }
};
