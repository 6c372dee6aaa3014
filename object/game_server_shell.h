// The one server shell the engine creates through CreateServerShell.
#pragma once

#include "platform/engine/server_module.h"

class GameServerShell : public ServerShellBase {
public:
    GameServerShell();
    ~GameServerShell() override;

    HOBJECT OnClientEnteredWorld(HCLIENT client) override;
};

extern GameServerShell* g_pGameServerShell;
