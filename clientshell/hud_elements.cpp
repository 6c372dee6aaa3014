#include "clientshell/hud_elements.h"

uint32_t HudColour = 0xff000000u;
int32_t CrosshairVisible = 1;

HudElement::HudElement(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT | WIDGET_NO_CLICK_FOCUS, nullptr) {}
void HudElement::OnLButtonDown(int32_t, int32_t, int32_t) {}
void HudElement::OnLButtonUp(int32_t, int32_t, int32_t) {}
void HudElement::OnMouseMove(int32_t, int32_t, int32_t) {}
void HudElement::GetSize(int32_t out[2]) { out[0] = out[1] = 65; }
void HudElement::SetEditable(bool on) {
    if (on) m_Editable |= 1;
    else m_Editable &= ~1u;
}
void HudElement::DrawPanelBackground(const Rect&) {}

void HudHealth::SetHealth(float) {}
void HudHealth::SetFlatline(int32_t) {}

HudAmmo::HudAmmo(Widget* parent) : HudElement(parent) {}
HudAmmo::~HudAmmo() = default;

HudCompass::HudCompass(Widget* parent) : HudElement(parent) {}
Widget* HudCompass::GetRadar() const { return nullptr; }
Widget* HudCompass::GetBattery() const { return nullptr; }
