#include "clientshell/gui_screens.h"

#include "clientshell/seam_trace.h"

PlayerHud* g_pPlayerHud = nullptr;
TeamRosterWidget* g_pTeamRoster = nullptr;

PlayerHud::PlayerHud(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) { g_pPlayerHud = this; }
PlayerHud::~PlayerHud() {
    if (g_pPlayerHud == this) g_pPlayerHud = nullptr;
}
void PlayerHud::UpdateMode() { ClientSeamTrace("PlayerHud::UpdateMode"); }

TeamRosterWidget::TeamRosterWidget(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) { g_pTeamRoster = this; }
TeamRosterWidget::~TeamRosterWidget() {
    if (g_pTeamRoster == this) g_pTeamRoster = nullptr;
}
