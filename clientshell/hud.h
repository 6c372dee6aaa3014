// The heads-up display's flat interface: every value the shell, the player,
// the weapons and the message readers give the HUD goes through these. Each
// keeps its trace line and does nothing while there is no HUD (before the GUI
// is made and after it is gone).
#pragma once

#include <cstddef>
#include <cstdint>

#include "clientshell/seam_trace.h"

// The HUD screen's own state (gui_playerhud.cpp).
void HUD_SetTimedText(const char* text, float seconds, uint32_t colour);
void HUD_StartProgressBar(float seconds);
void HUD_SetSpectatorMode(int32_t on);
void HUD_SetDeadMode(int32_t on);
void HUD_SetPlayerStatus(int32_t status);
// The button locks, the round's time, the money and the health shown dropped:
// they were timed on the left server's clock or belong to its player.
void HUD_ClearServerTimes();

// The elements (hud_element_calls.cpp).
// The vote line keeps this many characters of its text; its two counts stand last.
constexpr size_t kHudVoteTextLength = 254;
void HUD_ShowVoteText(const char* text, float seconds);
// The vote line emptied at once.
void HUD_HideVoteText();
void HUD_SetMoney(int32_t amount);
void HUD_AddMoney(int64_t amount);
void HUD_SetRoundTimer(float seconds);
void HUD_SetTtdTimer(float seconds);
// The deploy countdown ended at once (its end time was the world left's clock).
void HUD_EndTtdTimer();
void HUD_SetHealth(float health);
// type < 0 empties the ammunition elements.
void HUD_SetAmmoDisplay(int32_t type, const char* calibre, int32_t magazine);
void HUD_HideAmmo();
void HUD_SetRoundsLoaded(int32_t rounds);
void HUD_SetSpareAmmo(int32_t rounds);
void HUD_SetFireMode(int32_t mode);
void HUD_SetAutoIdTarget(int32_t index);
void HUD_SetAutoIdDistance(float distance);
void HUD_SetCompassHeading(float degrees);
void HUD_SetSectorIcon(int32_t icon);
void HUD_SetObjectiveIcon(int32_t icon);
void HUD_SetHeartRate(float period);
// kind 0 map change, 1 kick player, -1 reset.
void HUD_ShowVoteIcon(int32_t kind, float seconds);

// The full-screen layers and the centre message (hud_layers.cpp).
void HUD_ShowCenterMessage(const char* text, float seconds, uint32_t colour);
// The centre message taken down at once.
void HUD_HideCenterMessage();
// colour 0x00RRGGBB; the alpha ramps from start to end between now + delay and
// now + delay + duration.
void HUD_Flash(uint32_t colour, uint8_t startAlpha, uint8_t endAlpha, float delay, float duration);
// The flash layer's current ramp: colour, the two alphas and the engine times
// it starts and ends at. False without a HUD.
struct HudFlashRamp {
    uint32_t colour = 0;
    float startAlpha = 0.0f, endAlpha = 0.0f;
    float startTime = 0.0f, endTime = 0.0f;
};
bool HUD_GetFlash(HudFlashRamp* ramp);
// True while the flash layer still shows a white flash fading to nothing (a
// flash grenade's); its ramp goes to *ramp when given.
bool HUD_WhiteFlashShowing(HudFlashRamp* ramp);
void HUD_SetVisionOverlay(int32_t on, uint8_t alpha);
// kind 0 night goggles, 1 thermal goggles, 2 scope.
void HUD_SetScopeOverlay(int32_t on, int32_t kind);
void HUD_Fade(int32_t fadeOut, float seconds);

// Chat, game, radio and kill lines (hud_lines.cpp).
void HUD_AddChatLine(int32_t sender, const char* text, int32_t team);
void HUD_PrintMessage(const char* text);
void HUD_AddRadioLine(int32_t sender, const char* text, int32_t show);
// A line on the console and in the chat ring, its control characters shown as blanks.
void HUD_PostLine(const char* text, uint32_t colour);
// Client indices (records looked up; none outside 0-35); for cause 129 the
// killer is the assisting player.
void HUD_AddDeathMessage(int32_t killer, int32_t victim, int32_t cause);
// The kill lines dropped: their names are the records a world change resets.
void HUD_ClearDeathMessages();
// A record's name is given up (its player left, or another takes the index):
// the kill lines naming it keep showing it.
void HUD_KeepKillLineName(const char* name);
// The chat, help and player-name lines dropped: their end times are on the left server's clock.
void HUD_ClearServerLines();

// The intel screen (gui_intelhud.cpp).
void IntelHud_ResetViews();
void IntelHud_SetTimer(float seconds);
