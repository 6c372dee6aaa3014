#include "object/game_server_shell.h"

#include "common/engine_binding.h"

GameServerShell* g_pGameServerShell = nullptr;

GameServerShell::GameServerShell() {
    BindEngineInterfaces(g_pEngine);
    g_pGameServerShell = this;
}

GameServerShell::~GameServerShell() {
    if (g_pGameServerShell == this) g_pGameServerShell = nullptr;
}

HOBJECT GameServerShell::OnClientEnteredWorld(HCLIENT) { return nullptr; }
