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
inline void HUD_SetAmmoDisplay(int32_t type, const char* calibre, int32_t magazine) {
    ClientSeamTracef("HUD_SetAmmoDisplay %d %s %d", type, calibre ? calibre : "", magazine);
}
inline void HUD_SetScopeOverlay(int32_t on, int32_t kind) { ClientSeamTracef("HUD_SetScopeOverlay %d %d", on, kind); }
inline void HUD_Flash(int32_t r, int32_t g, int32_t b, int32_t a, float seconds) {
    ClientSeamTracef("HUD_Flash %d %d %d %d %g", r, g, b, a, seconds);
}
inline void HUD_SetRoundsLoaded(int32_t rounds) { ClientSeamTracef("HUD_SetRoundsLoaded %d", rounds); }
inline void HUD_SetSpareAmmo(int32_t rounds) { ClientSeamTracef("HUD_SetSpareAmmo %d", rounds); }
inline void HUD_SetCompassHeading(float degrees) { ClientSeamTracef("HUD_SetCompassHeading %g", degrees); }
inline void HUD_SetSectorIcon(int32_t icon) { ClientSeamTracef("HUD_SetSectorIcon %d", icon); }
inline void HUD_SetMoney(int32_t amount) { ClientSeamTracef("HUD_SetMoney %d", amount); }
inline void HUD_AddMoney(int64_t amount) { ClientSeamTracef("HUD_AddMoney %lld", static_cast<long long>(amount)); }
inline void HUD_SetFireMode(int32_t mode) { ClientSeamTracef("HUD_SetFireMode %d", mode); }
inline void IntelHud_ResetViews() { ClientSeamTrace("IntelHud_ResetViews"); }
inline void HUD_SetRoundTimer(float seconds) { ClientSeamTracef("HUD_SetRoundTimer %g", seconds); }
inline void HUD_SetTtdTimer(float seconds) { ClientSeamTracef("HUD_SetTtdTimer %g", seconds); }
inline void IntelHud_SetTimer(float seconds) { ClientSeamTracef("IntelHud_SetTimer %g", seconds); }
inline void HUD_SetHealth(float health) { ClientSeamTracef("HUD_SetHealth %g", health); }
inline void HUD_SetPlayerStatus(int32_t status) { ClientSeamTracef("HUD_SetPlayerStatus %d", status); }
inline void HUD_SetAutoIdTarget(int32_t index) { ClientSeamTracef("HUD_SetAutoIdTarget %d", index); }
inline void HUD_SetAutoIdDistance(float distance) { ClientSeamTracef("HUD_SetAutoIdDistance %g", distance); }
