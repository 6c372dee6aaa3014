// The client's world records of the shared core (client objectives and
// security cameras; built later): what the shell clears. The scenario and
// team records are the shared core's (common/client_scenario.h).
#pragma once

#include "clientshell/seam_trace.h"
#include "common/client_scenario.h"

class ClientObjectiveList {
public:
    static void Clear() { ClientSeamTrace("ClientObjectiveList::Clear"); }
};

class SecurityCameraBase {
public:
    static void Clear() { ClientSeamTrace("SecurityCameraBase::Clear"); }
};
