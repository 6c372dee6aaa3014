// Units the shell reaches that later work builds: teams, scenario, voice
// relay, query reporting, team communication and the per-module tables. Each
// does the least that is true of a server without them: no teams, a stopped
// round timer, a relay that carries nothing, a reporter that stays idle, and
// tables that hold nothing yet. Each body reports its call (seam_trace.h).
#pragma once

#include <cstdint>

#include "object/game_timer.h"
#include "object/player_damage_decals.h"
#include "platform/engine/engine_types.h"

class CharacterBase;
class Team;

class TeamMgr {
public:
    static void LoadAffiliations();
    static void Clear();
    static void OnLevelStart();
    // Non-zero when the character joined the team.
    static int32_t JoinTeam(int32_t teamId, CharacterBase* character);
    static int32_t GetTeamCount();
    // The team of an index, or null.
    static Team* GetTeam(int32_t index);
};

// Operations of classes whose headers belong to other units; they become
// Team::SpawnPlayer, the team's intelligence-officer slot,
// SecurityCamera::ResetCount and GrenadeBase::SetPrecacheList.
void Team_SpawnPlayer(Team* team, CharacterBase* character);
CharacterBase* Team_GetIntelOfficer(Team* team);
void Team_SetIntelOfficer(Team* team, CharacterBase* character);
void SecurityCamera_ResetCount();
void GrenadeBase_SetPrecacheList();
// The team's partner team id (-1 none) and its won flag: Team's, once teams exist.
int32_t Team_GetAlliedTeam(Team* team);
void Team_SetWon(Team* team, int32_t won);

class ScenarioMgr {
public:
    // The round timer.
    static GameTimer& Get();
    static void StartRoundTimer();
    static void RespawnItems();
    // Ends the round when a team has won; puts the objectives back.
    static void CheckForWin();
    static void ResetObjectives();

private:
    static GameTimer s_RoundTimer;
};

class VoiceRelay {
public:
    static void Init();
    static void Shutdown();
    static void SetEnabled(bool on);
    static void RemovePlayer(CharacterBase* player);
};

// The shell's handle on the server-list query reporter.
class ServerQueryHooks {
public:
    // Appends an answer to `out` (capacity `size`); `user` is the hooks object.
    using AnswerFn = void (*)(char* out, int32_t size, void* user);

    ServerQueryHooks();
    void SetCallbacks(AnswerFn basic, AnswerFn info, AnswerFn rules, AnswerFn players);
    void Process(int32_t noHeartbeat);
    void NotifyStateChanged();
    void Shutdown();

    AnswerFn m_Answers[4] = {};
};

// One team's record of every client index's scan-device kind and scan mode.
class TeamLSDData {
public:
    struct Entry {
        int32_t m_Kind = 0;      // 0 none, 1 and 2 the two deploy kinds
        int32_t m_ScanMode = 0;  // 0-2
    };
    static constexpr int32_t kEntryCount = 36;

    virtual ~TeamLSDData() = default;
    // Stores the kind of a client index 0-35 (others are ignored).
    virtual void SetSource(int32_t index, int32_t kind);
    void Clear();
    int32_t GetKind(int32_t index) const;

    Entry m_Entries[kEntryCount];
};

// The four map waypoints of one team.
class IntelWaypoints {
public:
    struct Record {
        Vector3 m_Pos;
        uint32_t m_Flags = 0;  // 0x1 in use
        char m_SectorName[64] = {};
    };

    void Clear();

    Record m_Records[4];
};

// The server's waypoint set of each team 0-3.
extern IntelWaypoints g_TeamIntelWaypoints[4];

// The module's animation data (common/animation_data.h).
class AnimationData;
