// What the shared core asks of the client's team list: the module's
// ClientTeamManager (common/client_scenario.h) answers it.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

#include "platform/engine/engine_types.h"

class ClientTeamNames {
public:
    virtual ~ClientTeamNames() = default;
    // `ClientTeamManager::FindTeamByName`: the TeamID of the team whose Name
    // equals the text of `name`, or -1 when there is none; an empty name
    // names no team.
    virtual int32_t FindTeamByName(StringHandle name) = 0;
};

extern ClientTeamNames* g_pClientTeamNames;

#endif
