// The server's console and remote-administration commands: kicks, bans,
// punishments, announcements, map changes, round restarts, single server
// options and the engine's ban list. They can be typed on the server's
// console, sent by the dedicated-server host, run by a remote administrator
// or run by the game itself as console lines; each checks its own arguments
// and is silent on bad input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/engine_interfaces.h"

struct ConsoleCommandRow {
    const char* m_Name;
    EngineBase::ConsoleProgramFn m_Fn;
};

class ConsoleCommands {
public:
    static constexpr size_t kCount = 39;

    // The commands in registration order.
    static const ConsoleCommandRow* Rows();
    // Registers every command with the engine (again at each level start).
    static void Register();
    // Every character of a decimal digit string, at least one; the value
    // saturates at the 32-bit bound. False for anything else, the empty text too.
    static bool ParseDigits(const char* text, int32_t* value);
};

// The single-player mission file: the bots of the record that matches the
// current map and the human player's team.
class SinglePlayerMissions {
public:
    // 1 when a record matched the current level, else 0.
    static int32_t Load();
    // The level start's bots: in single-player and local games, the matching
    // record's, else one of each specialty per team; each count stops at its first failure.
    static void AddLevelBots();
};
