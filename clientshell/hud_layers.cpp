#include "clientshell/hud_layers.h"

#include "clientshell/hud.h"

float g_HudDeployTime = 0.0f;

HudScreenFlash::HudScreenFlash(Widget* parent) : Widget(parent, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr) {}
HudVisionOverlay::HudVisionOverlay(Widget* parent)
    : Widget(parent, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr) {}
HudScreenFade::HudScreenFade(Widget* parent) : Widget(parent, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr) {}
HudScopeOverlay::HudScopeOverlay(Widget* parent)
    : Widget(parent, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr) {}
HudCountdownBanner::HudCountdownBanner(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) {}
HudCountdownBanner::~HudCountdownBanner() = default;
void HudCountdownBanner::SetDeployReady(int32_t) {}
HudTwoLineBanner::HudTwoLineBanner(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) {}
HudTwoLineBanner::~HudTwoLineBanner() = default;
HudCenterMessage::HudCenterMessage(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) {}
Rect HudCenterMessage::ComputeRect(const Rect& hudRect) const {
    return {hudRect.x + hudRect.w / 4, hudRect.y + hudRect.h / 4, hudRect.w / 2, 0};
}

void HUD_ShowCenterMessage(const char* text, float seconds, uint32_t colour) {
    ClientSeamTracef("HUD_ShowCenterMessage %s %g %08x", text ? text : "", seconds, colour);
}
void HUD_Flash(uint32_t colour, uint8_t startAlpha, uint8_t endAlpha, float delay, float duration) {
    ClientSeamTracef("HUD_Flash %u %u %u %g %g", colour, startAlpha, endAlpha, delay, duration);
}
void HUD_SetVisionOverlay(int32_t on, uint8_t alpha) { ClientSeamTracef("HUD_SetVisionOverlay %d %u", on, alpha); }
void HUD_SetScopeOverlay(int32_t on, int32_t kind) { ClientSeamTracef("HUD_SetScopeOverlay %d %d", on, kind); }
void HUD_Fade(int32_t fadeOut, float seconds) { ClientSeamTracef("HUD_Fade %d %g", fadeOut, seconds); }
