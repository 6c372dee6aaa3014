// The calls that make clients play sounds. The sound messages come with the
// sound utility; until then each call sends nothing and is only recorded, so
// tests can see which sound went where.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class ServerSoundUtil {
public:
    // A game sound at a position, heard by every client.
    static void PlaySoundOnObject(uint32_t soundId, const Vector3& position);
    // The same, heard by one client only.
    static void PlaySoundOnObjectForClient(uint32_t soundId, const Vector3& position, ClientHandle client);
    // A voice line to every player of a team; team -1 reaches every player.
    static void PlayTeamSound(uint8_t voiceSet, int32_t team);
    // Per frame: plays the queued radio lines that are due.
    static void UpdateRadioQueue(float frameTime);
};

// The calls made so far, oldest first. Fixed capacity (no allocation on the
// damage path); calls past it are counted but not kept.
struct SoundCall {
    enum Kind : int32_t { kOnObject, kOnObjectForClient, kTeam };
    Kind m_Kind = kOnObject;
    uint32_t m_Sound = 0;  // game sound id, or the voice set
    Vector3 m_Position;
    ClientHandle m_hClient = nullptr;
    int32_t m_Team = -1;
};

class SoundCallLog {
public:
    static constexpr int32_t kCapacity = 64;
    static void Clear();
    // Every call since the last Clear, kept or not.
    static int32_t Count();
    // The i-th kept call (0 <= i < min(Count, kCapacity)).
    static const SoundCall& At(int32_t i);
    static void Add(const SoundCall& call);
};
