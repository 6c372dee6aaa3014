// What the shared core's server build calls in the server module: the
// character's inventory and the running game's type. Declared here, defined
// by the server module (object/), so the core needs none of its headers.
#pragma once

#if defined(KN_SERVER_BUILD)

#include <cstdint>

class InventoryServer;
class ItemBase;

// Inventory.

// The item held in hand; null when none is held or there is no inventory.
ItemBase* InventoryServer_GetCurrentItem(InventoryServer* inventory);

// Server shell.

// Game types: 0 and 4 advertised multiplayer, 1 single player, 2 scripted.
constexpr int32_t kGameTypeMultiplayer = 0;
constexpr int32_t kGameTypeSinglePlayer = 1;
constexpr int32_t kGameTypeScripted = 2;
constexpr int32_t kGameTypeMultiplayerAlt = 4;

// The running shell's game type; multiplayer while no shell runs.
int32_t GameServerShell_GetGameType();

#endif
