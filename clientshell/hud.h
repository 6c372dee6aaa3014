// The heads-up display's interface, the intel screen's views and the chat
// and message lines (built later): the calls the shell makes.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

inline void HUD_AddChatLine(int32_t sender, const char* text, int32_t team) {
    ClientSeamTracef("HUD_AddChatLine %d %s %d", sender, text ? text : "", team);
}
inline void HUD_PrintMessage(const char* text) { ClientSeamTracef("HUD_PrintMessage %s", text ? text : ""); }
inline void HUD_StartProgressBar(float seconds) { ClientSeamTracef("HUD_StartProgressBar %g", seconds); }
inline void HUD_ShowCenterMessage(const char* text, float seconds, uint32_t colour) {
    ClientSeamTracef("HUD_ShowCenterMessage %s %g %08x", text ? text : "", seconds, colour);
}
inline void HUD_SetTimedText(const char* text, float seconds, uint32_t colour) {
    ClientSeamTracef("HUD_SetTimedText %s %g %08x", text ? text : "", seconds, colour);
}
inline void HUD_AddDeathMessage(int32_t killer, int32_t victim, int32_t cause) {
    ClientSeamTracef("HUD_AddDeathMessage %d %d %d", killer, victim, cause);
}
inline void HUD_ShowVoteText(const char* text, float seconds) {
    ClientSeamTracef("HUD_ShowVoteText %s %g", text ? text : "", seconds);
}
inline void HUD_SetHeartRate(float period) { ClientSeamTracef("HUD_SetHeartRate %g", period); }
inline void HUD_SetSpectatorMode(int32_t on) { ClientSeamTracef("HUD_SetSpectatorMode %d", on); }
inline void HUD_SetDeadMode(int32_t on) { ClientSeamTracef("HUD_SetDeadMode %d", on); }
inline void HUD_SetObjectiveIcon(int32_t icon) { ClientSeamTracef("HUD_SetObjectiveIcon %d", icon); }
inline void HUD_HideAmmo() { ClientSeamTrace("HUD_HideAmmo"); }
inline void IntelHud_ResetViews() { ClientSeamTrace("IntelHud_ResetViews"); }
