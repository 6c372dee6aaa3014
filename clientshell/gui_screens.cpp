#include "clientshell/gui_screens.h"

#include "clientshell/seam_trace.h"

TeamRosterWidget* g_pTeamRoster = nullptr;

TeamRosterWidget::TeamRosterWidget(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) { g_pTeamRoster = this; }
TeamRosterWidget::~TeamRosterWidget() {
    if (g_pTeamRoster == this) g_pTeamRoster = nullptr;
}
