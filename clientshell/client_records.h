// The client's world records of the shared core (client objectives, scenario,
// teams and security cameras; built later): what the shell clears.
#pragma once

#include "clientshell/seam_trace.h"

class ClientObjectiveList {
public:
    static void Clear() { ClientSeamTrace("ClientObjectiveList::Clear"); }
};

class ClientScenario {
public:
    static void Clear() { ClientSeamTrace("ClientScenario::Clear"); }
};

class ClientTeamManager {
public:
    static void DeleteTeams() { ClientSeamTrace("ClientTeamManager::DeleteTeams"); }
};

class SecurityCameraBase {
public:
    static void Clear() { ClientSeamTrace("SecurityCameraBase::Clear"); }
};
