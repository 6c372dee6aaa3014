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
// "worlds/sample" or "/worlds/sample"). When `b` may be a cut name, `a` need
// only begin with it.
bool SameWorldName(const char* a, const char* b, bool bMayBeCut) {
    auto skipLead = [](const char* s) { return (*s == '/' || *s == '\\') ? s + 1 : s; };
    a = skipLead(a);
    b = skipLead(b);
    auto fold = [](char c) {
        if (c == '\\') return '/';
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b || (bMayBeCut && !*b);
}

constexpr size_t kCountKeys = sizeof(kMissionBotKeys) / sizeof(kMissionBotKeys[0]);
constexpr size_t kKeySize = 64;
// A record's world is read whole: cut to the map name's size, a name written
// with a leading separator lost its last character and named no level.
constexpr size_t kWorldNameSize = 256;

// What the server takes from one mission record.
struct MissionRecord {
    int32_t team = 0;
    char map[kWorldNameSize] = {};
    int32_t counts[kCountKeys] = {};
};

bool IsKey(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// Reads the next record's keys, in any order, as the client's mission menu
// reads them: up to the record's closing brace or the next record's section
// name. A file that names no sections starts its next record where the team
// or the map comes a second time. The key that began the next record is left
// in `next`. The texts the menu shows are passed over whole, so that a word
// in them is no key. A key the record lacks, or whose value is missing at the
// record's closing brace or before its next key, keeps its default (team 0,
// no map, no bots): the value is not taken from the next record, nor from the
// next key's name or value. A count given twice keeps its first value. False
// when the file holds no further record.
bool ReadMissionRecord(MissionRecord* record, char (&next)[kKeySize]) {
    bool begun = false, seenTeam = false, seenMap = false;
    bool seenCount[kCountKeys] = {};
    char key[kKeySize];
    for (;;) {
        if (next[0]) {
            std::memcpy(key, next, sizeof(key));
            next[0] = '\0';
        } else if (!PARSE_NextKeyInBlock(key, sizeof(key))) {
            if (begun) return true;
            if (!PARSE_SkipTo('}')) return false;  // the end of the file
            continue;                              // an empty block
        }
        const bool ends = IsKey(key, "KN_SPMission") ? begun
                          : IsKey(key, "teamID")     ? seenTeam
                          : IsKey(key, "mapname")    ? seenMap
                                                     : false;
        if (ends) {
            std::memcpy(next, key, sizeof(key));
            return true;
        }
        if (IsKey(key, "KN_SPMission")) {
            begun = true;
        } else if (IsKey(key, "teamID")) {
            seenTeam = begun = true;
            PARSE_ReadIntInRecord(&record->team);
        } else if (IsKey(key, "mapname")) {
            seenMap = begun = true;
            PARSE_ReadStringInRecord(record->map, sizeof(record->map));
        } else if (IsKey(key, "title") || IsKey(key, "affiliation")) {
            begun = true;
            char text[256];
            PARSE_ReadStringInRecord(text, sizeof(text));
        } else {
            begun = true;
            for (size_t i = 0; i < kCountKeys; ++i) {
                if (seenCount[i] || !IsKey(key, kMissionBotKeys[i].m_Key)) continue;
                seenCount[i] = true;
                PARSE_ReadIntInRecord(&record->counts[i]);
                break;
            }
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
    char next[kKeySize] = {};
    // The whole name when the server knows it; else the start record's, which
    // a longer world fills to its cut.
    const char* world = shell->GetWholeMapName();
    const bool cut = shell->IsWholeMapNameCut();
    for (int32_t i = 0; i < records; ++i) {
        MissionRecord record;
        if (!ReadMissionRecord(&record, next)) break;
        if (!record.map[0] || !SameWorldName(record.map, world, cut) || record.team != shell->GetStartTeam()) continue;
        matched = 1;
        for (size_t k = 0; k < kCountKeys; ++k)
            AddBots(shell, kMissionBotKeys[k].m_Team, kMissionBotKeys[k].m_Specialty, record.counts[k]);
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
