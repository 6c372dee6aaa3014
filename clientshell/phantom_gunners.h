// Mounted gunners on the client (built later).
#pragma once

#include "clientshell/seam_trace.h"

class PhantomGunnerClients {
public:
    void Update() { ClientSeamTrace("PhantomGunnerClients::Update"); }
};
