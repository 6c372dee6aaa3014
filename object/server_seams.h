// Units the shell reaches that later work builds: team communication and the
// per-module tables. Each does the least that is true of a server without
// them: tables that hold nothing yet. Each body reports its call
// (seam_trace.h). The query hooks (query_hooks.cpp) are declared here too.
#pragma once

#include <cstdint>

#include "object/player_damage_decals.h"
#include "object/voice_relay.h"
#include "platform/engine/engine_types.h"

class CharacterBase;

// Operations of classes whose headers belong to other units; the first
// becomes SecurityCamera::ResetCount. The second binds the explosion table
// at world loading.
void SecurityCamera_ResetCount();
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

// Steps a client index's scan mode 0 -> 1 -> 2 -> 0, or backwards (any
// non-zero `backwards`) 0 -> 2 -> 1 -> 0; no message. Nothing for a null
// record or an index outside 0-35.
void UTIL_CycleState(TeamLSDData* data, int32_t index, int32_t backwards);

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
