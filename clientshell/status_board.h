// The status board (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

inline void StatusBoard_ClearMarks() { ClientSeamTrace("StatusBoard_ClearMarks"); }
inline void StatusBoard_Show(bool on) { ClientSeamTracef("StatusBoard_Show %d", on ? 1 : 0); }
inline void StatusBoard_Refresh() { ClientSeamTrace("StatusBoard_Refresh"); }
inline void StatusBoard_SetTeamCount(int32_t count) { ClientSeamTracef("StatusBoard_SetTeamCount %d", count); }
inline void StatusBoard_SetTeamName(int32_t index, const char* name) {
    ClientSeamTracef("StatusBoard_SetTeamName %d %s", index, name ? name : "");
}
inline void StatusBoard_AddClient(int32_t index, int32_t team, int32_t specialty, const char* name) {
    ClientSeamTracef("StatusBoard_AddClient %d %d %d %s", index, team, specialty, name ? name : "");
}
inline void StatusBoard_RemoveClient(int32_t index) { ClientSeamTracef("StatusBoard_RemoveClient %d", index); }
inline void StatusBoard_SetClientStatus(int32_t index, int32_t a, int32_t b, int32_t c) {
    ClientSeamTracef("StatusBoard_SetClientStatus %d %d %d %d", index, a, b, c);
}
inline void StatusBoard_SetClientName(int32_t index, const char* name) {
    ClientSeamTracef("StatusBoard_SetClientName %d %s", index, name ? name : "");
}
inline void StatusBoard_SetClientTeam(int32_t index, int32_t team) {
    ClientSeamTracef("StatusBoard_SetClientTeam %d %d", index, team);
}
inline void StatusBoard_SetClientSpecialty(int32_t index, int32_t specialty) {
    ClientSeamTracef("StatusBoard_SetClientSpecialty %d %d", index, specialty);
}
inline void StatusBoard_SetClientHealth(int32_t index, int32_t health) {
    ClientSeamTracef("StatusBoard_SetClientHealth %d %d", index, health);
}
inline void StatusBoard_SetLocalClient(int32_t index) { ClientSeamTracef("StatusBoard_SetLocalClient %d", index); }
inline void StatusBoard_OnSecurityCamBound(int32_t id) { ClientSeamTracef("StatusBoard_OnSecurityCamBound %d", id); }
