// Placeholder bodies: the in-game menu's owner replaces them.
#include "clientshell/gui_ingame_menu.h"

#include "clientshell/seam_trace.h"

InGameMenu* g_pInGameMenu = nullptr;

InGameMenu::InGameMenu(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {
    g_pInGameMenu = this;
    m_Page = 0;
}
InGameMenu::~InGameMenu() {
    if (g_pInGameMenu == this) g_pInGameMenu = nullptr;
}
void InGameMenu::GotoPage(int32_t page) {
    ClientSeamTrace("InGameMenu::GotoPage");
    m_Page = page;
}
void InGameMenu::OnTeamReply(int32_t answer) { ClientSeamTracef("InGameMenu::OnTeamReply %d", answer); }
void InGameMenu::OnClassReply(int32_t answer) { ClientSeamTracef("InGameMenu::OnClassReply %d", answer); }
void InGameMenu::SelectSpecialty(int32_t specialty) { ClientSeamTracef("InGameMenu::SelectSpecialty %d", specialty); }
void InGameMenu::SetTeam(int32_t team) { ClientSeamTracef("InGameMenu::SetTeam %d", team); }
void InGameMenu::RefreshTeams(int32_t index, int32_t team) {
    ClientSeamTracef("InGameMenu::RefreshTeams %d %d", index, team);
}
void InGameMenu::RefreshBriefing() { ClientSeamTrace("InGameMenu::RefreshBriefing"); }
