// Client rotators (built later).
#pragma once

#include "clientshell/seam_trace.h"

class ClientRotatorList {
public:
    void Update() { ClientSeamTrace("ClientRotatorList::Update"); }
};
