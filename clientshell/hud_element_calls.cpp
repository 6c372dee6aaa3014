// The HUD_* calls that feed the elements.
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/hud_elements.h"

void HUD_ShowVoteText(const char* text, float seconds) {
    ClientSeamTracef("HUD_ShowVoteText %s %g", text ? text : "", seconds);
}
void HUD_SetMoney(int32_t amount) { ClientSeamTracef("HUD_SetMoney %d", amount); }
void HUD_AddMoney(int64_t amount) { ClientSeamTracef("HUD_AddMoney %lld", static_cast<long long>(amount)); }
void HUD_SetRoundTimer(float seconds) { ClientSeamTracef("HUD_SetRoundTimer %g", seconds); }
void HUD_SetTtdTimer(float seconds) { ClientSeamTracef("HUD_SetTtdTimer %g", seconds); }
void HUD_SetHealth(float health) { ClientSeamTracef("HUD_SetHealth %g", health); }
void HUD_SetAmmoDisplay(int32_t type, const char* calibre, int32_t magazine) {
    ClientSeamTracef("HUD_SetAmmoDisplay %d %s %d", type, calibre ? calibre : "", magazine);
}
void HUD_HideAmmo() { ClientSeamTrace("HUD_HideAmmo"); }
void HUD_SetRoundsLoaded(int32_t rounds) { ClientSeamTracef("HUD_SetRoundsLoaded %d", rounds); }
void HUD_SetSpareAmmo(int32_t rounds) { ClientSeamTracef("HUD_SetSpareAmmo %d", rounds); }
void HUD_SetFireMode(int32_t mode) { ClientSeamTracef("HUD_SetFireMode %d", mode); }
void HUD_SetAutoIdTarget(int32_t index) { ClientSeamTracef("HUD_SetAutoIdTarget %d", index); }
void HUD_SetAutoIdDistance(float distance) { ClientSeamTracef("HUD_SetAutoIdDistance %g", distance); }
void HUD_SetCompassHeading(float degrees) { ClientSeamTracef("HUD_SetCompassHeading %g", degrees); }
void HUD_SetSectorIcon(int32_t icon) { ClientSeamTracef("HUD_SetSectorIcon %d", icon); }
void HUD_SetObjectiveIcon(int32_t icon) { ClientSeamTracef("HUD_SetObjectiveIcon %d", icon); }
void HUD_SetHeartRate(float period) { ClientSeamTracef("HUD_SetHeartRate %g", period); }
void HUD_ShowVoteIcon(int32_t kind, float seconds) { ClientSeamTracef("HUD_ShowVoteIcon %d %g", kind, seconds); }
