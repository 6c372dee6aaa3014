// The bots of a single-player or training level at its start: from the
// mission file, or a default set.

#include <cstring>

#include "common/engine_binding.h"
#include "common/parse.h"
#include "object/console_commands.h"
#include "object/game_server_shell.h"

namespace {

constexpr const char* kMissionFile = "kestrane\\attributes\\singleplayer.txt";
constexpr int32_t kGameTypeLocalGame = 3;
constexpr int32_t kDefaultBotSpecialties = 6;

// The count keys of a mission record, in file order, with the bots they add.
struct MissionBotKey {
    const char* m_Key;
    int32_t m_Team;
    int32_t m_Specialty;
};
constexpr MissionBotKey kMissionBotKeys[] = {
    {"numcommandos0", 0, 0}, {"numrecons0", 0, 1},       {"numheavygunners0", 0, 2}, {"numsnipers0", 0, 3},
    {"nummedics0", 0, 4},    {"numdemomen0", 0, 5},      {"numcommandos1", 1, 0},    {"numrecons1", 1, 1},
    {"numheavygunners1", 1, 2}, {"numsnipers1", 1, 3},   {"nummedics1", 1, 4},       {"numdemomen1", 1, 5},
    {"numvip", 3, 6},
};

// Adds up to `count` bots, ending at the first that cannot be added (a full
// team): a huge count costs one failed try, and the other counts still add theirs.
void AddBots(GameServerShell* shell, int32_t team, int32_t specialty, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!shell->AddBot(team, specialty)) return;
}

// World names compare as paths: without regard to case, a backslash the same
// as "/", one leading separator dropped (the client names a mission's world as
// the attribute reader gives paths, "WORLDS\SAMPLE"; the file may say
// "worlds/sample" or "/worlds/sample").
bool SameWorldName(const char* a, const char* b) {
    auto skipLead = [](const char* s) { return (*s == '/' || *s == '\\') ? s + 1 : s; };
    a = skipLead(a);
    b = skipLead(b);
    auto fold = [](char c) {
        if (c == '\\') return '/';
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

constexpr size_t kCountKeys = sizeof(kMissionBotKeys) / sizeof(kMissionBotKeys[0]);

// The counts of the record being read, in any order, each from the record
// itself: the scan ends at its closing brace or at the next record's section
// name or team key (`atTeam` tells the caller the team value comes next). A
// count the record lacks is 0; a key given twice keeps its first value.
void ReadRecordCounts(int32_t (&counts)[kCountKeys], bool* atTeam) {
    bool seen[kCountKeys] = {};
    char key[64];
    while (PARSE_NextKeyInBlock(key, sizeof(key))) {
        if (std::strcmp(key, "teamID") == 0) {
            *atTeam = true;
            return;
        }
        if (std::strcmp(key, "KN_SPMission") == 0) return;
        for (size_t i = 0; i < kCountKeys; ++i) {
            if (seen[i] || std::strcmp(key, kMissionBotKeys[i].m_Key) != 0) continue;
            seen[i] = true;
            counts[i] = PARSE_ReadInt();
            break;
        }
    }
}

}  // namespace

// A record count larger than the file ends at the end of the file.
int32_t SinglePlayerMissions::Load() {
    GameServerShell* shell = g_pGameServerShell;
    if (!shell) return 0;
    if (!PARSE_OpenFile(kMissionFile)) {
        g_pEngine->ConsolePrint("ERROR: singleplayer.txt was not found!");
        return 0;
    }
    PARSE_FindKey("NUM_SP_MISSIONS");
    const int32_t records = PARSE_ReadInt();
    int32_t matched = 0;
    bool atTeam = false;
    for (int32_t i = 0; i < records; ++i) {
        if (!atTeam && !PARSE_FindKey("teamID")) break;
        atTeam = false;
        const int32_t team = PARSE_ReadInt();
        if (!PARSE_FindKey("mapname")) break;
        char map[GameServerShell::kMapNameSize] = {};
        PARSE_ReadString(map, sizeof(map));
        if (!SameWorldName(map, shell->GetMapName()) || team != shell->GetStartTeam()) continue;
        matched = 1;
        int32_t counts[kCountKeys] = {};
        ReadRecordCounts(counts, &atTeam);
        for (size_t k = 0; k < kCountKeys; ++k)
            AddBots(shell, kMissionBotKeys[k].m_Team, kMissionBotKeys[k].m_Specialty, counts[k]);
    }
    PARSE_CloseFile();
    return matched;
}

// Single-player and local games: the mission file's bots, or one of each
// specialty on both teams when no record matches.
void SinglePlayerMissions::AddLevelBots() {
    GameServerShell* shell = g_pGameServerShell;
    if (!shell) return;
    const int32_t gameType = shell->GetGameType();
    if ((gameType != kGameTypeSinglePlayer && gameType != kGameTypeLocalGame) || Load()) return;
    for (int32_t team = 0; team < 2; ++team)
        for (int32_t specialty = 0; specialty < kDefaultBotSpecialties; ++specialty) AddBots(shell, team, specialty, 1);
}
