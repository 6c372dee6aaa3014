#include "object/server_sound_util.h"

#include "object/seam_trace.h"

namespace {
SoundCall s_Calls[SoundCallLog::kCapacity];
int32_t s_Count = 0;
}  // namespace

void SoundCallLog::Clear() { s_Count = 0; }

int32_t SoundCallLog::Count() { return s_Count; }

const SoundCall& SoundCallLog::At(int32_t i) {
    static const SoundCall kNone;
    if (i < 0 || i >= s_Count || i >= kCapacity) return kNone;
    return s_Calls[i];
}

void SoundCallLog::Add(const SoundCall& call) {
    if (s_Count < kCapacity) s_Calls[s_Count] = call;
    if (s_Count < INT32_MAX) ++s_Count;
}

void ServerSoundUtil::PlaySoundOnObject(uint32_t soundId, const Vector3& position) {
    SoundCall call;
    call.m_Kind = SoundCall::kOnObject;
    call.m_Sound = soundId;
    call.m_Position = position;
    SoundCallLog::Add(call);
}

void ServerSoundUtil::PlaySoundOnObjectForClient(uint32_t soundId, const Vector3& position, ClientHandle client) {
    SoundCall call;
    call.m_Kind = SoundCall::kOnObjectForClient;
    call.m_Sound = soundId;
    call.m_Position = position;
    call.m_hClient = client;
    SoundCallLog::Add(call);
}

void ServerSoundUtil::PlayTeamSound(uint8_t voiceSet, int32_t team) {
    SoundCall call;
    call.m_Kind = SoundCall::kTeam;
    call.m_Sound = voiceSet;
    call.m_Team = team;
    SoundCallLog::Add(call);
}

// The radio queue comes with the team communication messages.
void ServerSoundUtil::UpdateRadioQueue(float) { SeamTrace("ServerSoundUtil::UpdateRadioQueue"); }
