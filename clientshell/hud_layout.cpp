#include "clientshell/hud_layout.h"

const char* const HudElementNames[HUD_ELEMENT_COUNT] = {
    "hud_health",    "hud_wallet",   "hud_ammo",      "hud_ammobar",    "hud_fireselect", "hud_ttdtimer",
    "hud_roundtimer", "hud_compass", "hud_sectorinfo", "hud_objitem",   "hud_chatqueue",  "hud_deathqueue",
    "hud_autoid",    "hud_help",     "hud_vote",      "hud_votetext"};

HudLayout::HudLayout() {
    for (auto& size : m_Sizes) size[0] = size[1] = 64;
    UseBuiltinLayout();
}

void HudLayout::UseBuiltinLayout() {}
int32_t HudLayout::SetElementSize(int32_t id, int32_t w, int32_t h) {
    if (id >= 0 && id < HUD_ELEMENT_COUNT) {
        m_Sizes[id][0] = w;
        m_Sizes[id][1] = h;
    }
    return id;
}
void HudLayout::SetElementPos(int32_t id, float x, float y) {
    if (id >= 0 && id < HUD_ELEMENT_COUNT) m_Positions[id] = {x, y};
}
void HudLayout::PixelToFraction(int32_t, int32_t, float* fx, float* fy) const { *fx = *fy = 0.0f; }
void HudLayout::ComputeRects(const Rect& hudRect) {
    for (int32_t i = 0; i < HUD_ELEMENT_COUNT; ++i)
        m_Rects[i] = {hudRect.x, hudRect.y, m_Sizes[i][0], m_Sizes[i][1]};
}
void HudLayout::Read() {}
void HudLayout::Write() {}
