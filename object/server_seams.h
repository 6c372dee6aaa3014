// Units the shell reaches that later work builds: team communication and the
// per-module tables. Each does the least that is true of a server without
// them: tables that hold nothing yet. Each body reports its call
// (seam_trace.h). The query hooks (query_hooks.cpp) are declared here too.
#pragma once

#include <cstdint>

#include "common/intel_waypoints.h"
#include "common/lsd_data_base.h"
#include "object/player_damage_decals.h"
#include "object/voice_relay.h"
#include "platform/engine/engine_types.h"

class CharacterBase;

// An operation of a class whose header belongs to another unit; it becomes
// GrenadeBase::SetPrecacheList, which binds the explosion table at world loading.
void GrenadeBase_SetPrecacheList();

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
    bool m_Started = false;  // the reporter's socket is open
};

// One team's record of every client index's scan-device kind (0 none, 1 and
// 2 the detector's two deploy kinds) and scan mode (the value, 0-2). Setting
// kind 1 or 2 tells the team-mates (179, 180).
class TeamLSDData : public LSDDataBase {
public:
    // The team's records are indexed by TeamID 0-3.
    static constexpr int32_t kTeamCount = 4;

    int32_t GetScanMode(int32_t index) const { return GetValue(index); }
    void SetSource(int32_t index, int32_t kind) override;
};

// Steps a client index's scan mode 0 -> 1 -> 2 -> 0, or backwards (any
// non-zero `backwards`) 0 -> 2 -> 1 -> 0; no message. Nothing for a null
// record or an index outside 0-35.
void UTIL_CycleState(TeamLSDData* data, int32_t index, int32_t backwards);

// The server's waypoint set of each team 0-3.
extern IntelWaypoints g_TeamIntelWaypoints[4];

// The module's animation data (common/animation_data.h).
class AnimationData;
