#include "clientshell/hud_choice.h"

ChoicePopup* g_pChoicePopup = nullptr;
HudNumberedList* g_pSpecialtyMenu = nullptr;
HudNumberedMenu* g_pTeamMenu = nullptr;

ChoicePopup::ChoicePopup(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) { g_pChoicePopup = this; }
ChoicePopup::~ChoicePopup() {
    if (g_pChoicePopup == this) g_pChoicePopup = nullptr;
}
int32_t ChoicePopup::Open(ChoiceMenu*, ChoiceCallback, void*) { return 0; }
int32_t ChoicePopup::Close(int32_t) { return 0; }
int32_t ChoicePopup::OnCommandOn(int32_t) { return 0; }
int32_t ChoicePopup::OnKeyDown(int32_t) { return 0; }

HudNumberedList::HudNumberedList(Widget* parent) : Widget(parent, WIDGET_ENABLED, nullptr) { g_pSpecialtyMenu = this; }
HudNumberedMenu::HudNumberedMenu(Widget* parent) : Widget(parent, WIDGET_ENABLED, nullptr) { g_pTeamMenu = this; }
