// The HUD_* calls that feed the elements.
#include <cmath>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/hud_elements.h"
#include "clientshell/hud_layers.h"
#include "clientshell/player_client.h"
#include "clientshell/world_entry.h"
#include "common/engine_binding.h"

namespace {

// Limits identification of players on another team; the player's own team is exempt.
constexpr float kAutoIdReach = 1181.1f;
constexpr float kDegreesPerRadian = 57.295776f;

// Gives null before the HUD exists, so callers test the result. The cast is unchecked: the id and
// the type named by the caller must belong together.
template <class T>
T* Element(int32_t id) {
    return g_pPlayerHud ? static_cast<T*>(g_pPlayerHud->GetElement(id)) : nullptr;
}

}  // namespace

void HUD_ShowVoteText(const char* text, float seconds) {
    ClientSeamTracef("HUD_ShowVoteText %s %g", text ? text : "", seconds);
    auto* vote = Element<HudVoteText>(HUD_VOTETEXT);
    if (!vote) return;
    // The text is set before the timed showing starts.
    vote->SetTemplate(text);
    vote->Show(seconds, 0.2f);
}

void HUD_HideVoteText() {
    ClientSeamTrace("HUD_HideVoteText");
    if (auto* vote = Element<HudVoteText>(HUD_VOTETEXT)) vote->Reset();
}

void HUD_SetMoney(int32_t amount) {
    ClientSeamTracef("HUD_SetMoney %d", amount);
    if (auto* wallet = Element<HudWallet>(HUD_WALLET)) wallet->SetMoney(amount);
}

void HUD_AddMoney(int64_t amount) {
    ClientSeamTracef("HUD_AddMoney %lld", static_cast<long long>(amount));
    if (auto* wallet = Element<HudWallet>(HUD_WALLET)) wallet->AddMoney(amount);
}

void HUD_SetRoundTimer(float seconds) {
    ClientSeamTracef("HUD_SetRoundTimer %g", seconds);
    if (auto* timer = Element<HudRoundTimer>(HUD_ROUNDTIMER)) timer->Start(seconds);
}

// Without the element nothing starts, not even the equip screen's timer. g_HudDeployTime holds an
// absolute engine time, not a duration, so a call at time 100 with 15 seconds stores 115.
void HUD_SetTtdTimer(float seconds) {
    ClientSeamTracef("HUD_SetTtdTimer %g", seconds);
    auto* timer = Element<HudTtdTimer>(HUD_TTDTIMER);
    if (!timer) return;
    g_HudDeployTime = g_pEngine->GetTime() + seconds;
    if (g_pEquipSelect && g_pEquipSelect->m_pTtdTimer) g_pEquipSelect->m_pTtdTimer->Start(seconds);
    timer->Start(seconds);
}

// Unlike the start, this clears the deploy time and the equip screen's timer even when the element
// is absent. Assigning a fresh CountdownTimer drops whatever state the old one held.
void HUD_EndTtdTimer() {
    ClientSeamTrace("HUD_EndTtdTimer");
    g_HudDeployTime = 0.0f;
    if (g_pEquipSelect && g_pEquipSelect->m_pTtdTimer) *g_pEquipSelect->m_pTtdTimer = CountdownTimer();
    if (auto* timer = Element<HudTtdTimer>(HUD_TTDTIMER)) timer->GetTimer() = CountdownTimer();
}

void HUD_SetHealth(float health) {
    ClientSeamTracef("HUD_SetHealth %g", health);
    if (auto* element = Element<HudHealth>(HUD_HEALTH)) element->SetHealth(health);
}

// Both elements must exist, so the count and the column never show different ammunition from this
// call. A negative type empties both. The column's SetAmmo puts its shown rounds back to 0, so
// HUD_SetRoundsLoaded has to come afterwards.
void HUD_SetAmmoDisplay(int32_t type, const char* calibre, int32_t magazine) {
    ClientSeamTracef("HUD_SetAmmoDisplay %d %s %d", type, calibre ? calibre : "", magazine);
    auto* count = Element<HudAmmoCount>(HUD_AMMO);
    auto* bar = Element<HudAmmo>(HUD_AMMOBAR);
    if (!count || !bar) return;
    if (type < 0) {
        count->Reset();
        bar->Reset();
        return;
    }
    count->SetAmmo(type, calibre);
    bar->SetAmmo(type, magazine);
}

void HUD_HideAmmo() {
    ClientSeamTrace("HUD_HideAmmo");
    if (auto* count = Element<HudAmmoCount>(HUD_AMMO)) count->Reset();
    if (auto* bar = Element<HudAmmo>(HUD_AMMOBAR)) bar->Reset();
}

void HUD_SetRoundsLoaded(int32_t rounds) {
    ClientSeamTracef("HUD_SetRoundsLoaded %d", rounds);
    if (auto* count = Element<HudAmmoCount>(HUD_AMMO)) count->SetLoaded(rounds);
    // The column limits the figure by the magazine size from the last HUD_SetAmmoDisplay, whereas
    // the count is given it as it is.
    if (auto* bar = Element<HudAmmo>(HUD_AMMOBAR)) bar->SetRounds(rounds);
}

void HUD_SetSpareAmmo(int32_t rounds) {
    ClientSeamTracef("HUD_SetSpareAmmo %d", rounds);
    if (auto* count = Element<HudAmmoCount>(HUD_AMMO)) count->SetSpare(rounds);
}

void HUD_SetFireMode(int32_t mode) {
    ClientSeamTracef("HUD_SetFireMode %d", mode);
    if (auto* select = Element<HudFireSelect>(HUD_FIRESELECT)) select->SetMode(mode);
}

void HUD_SetAutoIdTarget(int32_t index) {
    ClientSeamTracef("HUD_SetAutoIdTarget %d", index);
    auto* autoId = Element<HudAutoId>(HUD_AUTOID);
    if (!autoId || !g_pClientShell) return;
    const PlayerClient* player = g_pClientShell->GetPlayerClient();
    const OtherPlayerClient* target = g_pClientShell->GetOtherPlayer(index);
    if (!player || !target) return;
    // Uses the distance held by the HUD, not one measured here, so HUD_SetAutoIdDistance should
    // run first for a new target. An opponent beyond the reach leaves the element as it was; a
    // teammate is refreshed at any distance. Element has already shown that g_pPlayerHud is not
    // null.
    if (target->GetTeam() != player->GetTeam() && g_pPlayerHud->GetTargetDistance() > kAutoIdReach) return;
    autoId->Refresh(index);
}

void HUD_SetAutoIdDistance(float distance) {
    ClientSeamTracef("HUD_SetAutoIdDistance %g", distance);
    if (!g_pPlayerHud) return;
    // Stored on the HUD even when the element is missing, since HUD_SetAutoIdTarget reads it from
    // there.
    g_pPlayerHud->SetTargetDistance(distance);
    if (auto* autoId = Element<HudAutoId>(HUD_AUTOID)) autoId->SetDistance(distance);
}

// The angle of north is in radians and the heading in degrees, hence the conversion. With north at
// 0.5 and a heading of 90, the strip gets about 61.35 and the radar 90, because the radar allows
// for north itself.
void HUD_SetCompassHeading(float degrees) {
    ClientSeamTracef("HUD_SetCompassHeading %g", degrees);
    if (auto* compass = Element<HudCompass>(HUD_COMPASS))
        compass->SetHeading(degrees - g_fWorldNorthAngle * kDegreesPerRadian, degrees);
}

void HUD_SetSectorIcon(int32_t icon) {
    ClientSeamTracef("HUD_SetSectorIcon %d", icon);
    if (auto* element = Element<HudIcon>(HUD_SECTORINFO)) element->SetIcon(icon);
}

void HUD_SetObjectiveIcon(int32_t icon) {
    ClientSeamTracef("HUD_SetObjectiveIcon %d", icon);
    if (auto* element = Element<HudIcon>(HUD_OBJITEM)) element->SetIcon(icon);
}

void HUD_SetHeartRate(float period) {
    ClientSeamTracef("HUD_SetHeartRate %g", period);
    // HudHealth's lower limit does not stop a value that is not a number, which would then reach
    // the bar's arithmetic.
    if (!std::isfinite(period)) return;
    if (auto* health = Element<HudHealth>(HUD_HEALTH)) health->SetHeartRate(period);
}

// Kinds other than 0 and 1 clear the element instead of showing it.
void HUD_ShowVoteIcon(int32_t kind, float seconds) {
    ClientSeamTracef("HUD_ShowVoteIcon %d %g", kind, seconds);
    if (auto* vote = Element<HudVote>(HUD_VOTE)) vote->Show(kind, seconds);
}
