#include "object/server_seams.h"

#include "object/game_server_shell.h"
#include "object/grenade_base.h"
#include "object/security_camera.h"
#include "object/seam_trace.h"

SeamTraceFn g_pfnSeamTrace = nullptr;

void SecurityCamera_ResetCount() { SeamTrace("SecurityCamera::ResetCount"); }
void GrenadeBase_SetPrecacheList() {
    SeamTrace("GrenadeBase::SetPrecacheList");
    GrenadeBase::BindExplosionTable();
}
void SecurityCamera::ResetAll() { SeamTrace("SecurityCamera::ResetAll"); }


// Team communication: kinds are stored; relaying kinds 1 and 2 to team-mates
// comes with the team communication messages.
void TeamLSDData::SetSource(int32_t index, int32_t kind) {
    if (index < 0 || index >= kEntryCount) return;
    m_Entries[index].m_Kind = kind;
}
void TeamLSDData::Clear() {
    for (Entry& entry : m_Entries) entry = Entry();
}
int32_t TeamLSDData::GetKind(int32_t index) const {
    return index >= 0 && index < kEntryCount ? m_Entries[index].m_Kind : 0;
}
void UTIL_CycleState(TeamLSDData* data, int32_t index, int32_t backwards) {
    if (data == nullptr || index < 0 || index >= TeamLSDData::kEntryCount) return;
    int32_t& mode = data->m_Entries[index].m_ScanMode;
    const int32_t current = mode >= 0 && mode <= 2 ? mode : 0;
    mode = backwards ? (current + 2) % 3 : (current + 1) % 3;
}

IntelWaypoints g_TeamIntelWaypoints[4];
void IntelWaypoints::Clear() {
    SeamTrace("IntelWaypoints::Clear");
    for (Record& record : m_Records) record = Record();
}
