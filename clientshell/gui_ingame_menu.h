// The in-game menu (screen 3): message of the day, scenario briefing, team,
// team briefing, specialty and equipment pages; it asks the server for team
// and specialty and waits for the answers.
#pragma once

#include <cstdint>

#include "clientshell/gui_screen.h"

// The answer the in-game menu gets for "none".
constexpr int32_t kMenuReplyNone = -1;

enum InGameMenuPage : int32_t {
    PAGE_MOTD = 0,
    PAGE_SCENARIO_BRIEFING = 1,
    PAGE_TEAM_SELECT = 2,
    PAGE_TEAM_BRIEFING = 3,
    PAGE_SPECIALTY_SELECT = 4,
    PAGE_EQUIPMENT = 5,
    PAGE_TITLE = 6,
    PAGE_NONE = 9,
};

class InGameMenu : public Screen {
public:
    InGameMenu(Widget* parent, const Rect* rect);
    ~InGameMenu() override;

    void GotoPage(int32_t page);
    void OnTeamReply(int32_t answer);
    void OnClassReply(int32_t answer);
    void SelectSpecialty(int32_t specialty);
    void SetTeam(int32_t team);
    // The arguments are the membership message's; the lists are read again whole.
    void RefreshTeams(int32_t index, int32_t team);
    void RefreshBriefing();

    int32_t m_Page = PAGE_NONE;  // the page shown
};
extern InGameMenu* g_pInGameMenu;
