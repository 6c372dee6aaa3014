// The host's view of the game module's host texts: the player records by
// client id, the players-changed flag and the queue of console lines.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

constexpr int32_t kNoTeamStringId = 1073;
constexpr int kPlayerNameChars = 30;
constexpr int kHostConsoleChars = 1023;
// Console lines wait here for the main thread; past this the oldest go.
constexpr size_t kMaxQueuedConsoleLines = 4096;

struct PlayerRecord {
    int32_t clientId = -1;
    int32_t team = kNoTeamStringId;
    int32_t specialty = 0;
    char name[kPlayerNameChars + 1] = "NEWPLAYER";
    int32_t counters[3] = {};
    double joinTime = 0.0;  // seconds on the host clock
};

struct HostRecords {
    std::map<int32_t, PlayerRecord> players;
    bool playersChanged = false;
    int32_t created = 0;
    std::deque<std::string> console;
    uint64_t droppedConsoleLines = 0;

    void QueueConsoleLine(const std::string& text);
    void Clear();
};

enum class HostTextResult { kNone, kQuit };

// Reads one host text (null does nothing) into the records. Ids, team and
// specialty are whole decimal lines; a player list stops at "-1", an unknown
// id, a malformed or missing field or the end of the text.
HostTextResult ReadHostText(const char* text, double now, HostRecords* records);
