#include "clientshell/hud_lines.h"

#include "clientshell/hud.h"

const uint32_t TeamColours[4] = {0xffff0000u, 0xff0000ffu, 0xff00ff00u, 0xffffff00u};

HudChatQueue::HudChatQueue(Widget* parent) : HudElement(parent) {}
HudDeathQueue::HudDeathQueue(Widget* parent) : HudElement(parent) {}

void HUD_AddChatLine(int32_t sender, const char* text, int32_t team) {
    ClientSeamTracef("HUD_AddChatLine %d %s %d", sender, text ? text : "", team);
}
void HUD_PrintMessage(const char* text) { ClientSeamTracef("HUD_PrintMessage %s", text ? text : ""); }
void HUD_AddRadioLine(int32_t sender, const char* text, int32_t show) {
    ClientSeamTracef("HUD_AddRadioLine %d %s %d", sender, text ? text : "", show);
}
void HUD_AddDeathMessage(int32_t killer, int32_t victim, int32_t cause) {
    ClientSeamTracef("HUD_AddDeathMessage %d %d %d", killer, victim, cause);
}
