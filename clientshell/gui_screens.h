// The plain screens of the GUI root: the front end's splash, title and main
// menu, the HUD, the intelligence screen and the team roster. Each is a
// full-screen widget the root shows and hides; their contents come later.
#pragma once

#include <cstdint>

#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_screen.h"

// The front end's three screens.
#include "clientshell/gui_mainmenu.h"
#include "clientshell/gui_splash.h"
#include "clientshell/gui_title.h"

// The intelligence officer's screen: game input and the cursor both on.
class IntelHud : public Screen {
public:
    IntelHud(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {}
    int32_t GetInputMode() override { return 1; }
    int32_t GetCursorMode() override { return 1; }
};

class TeamRosterWidget : public Screen {
public:
    TeamRosterWidget(Widget* parent, const Rect* rect);
    ~TeamRosterWidget() override;
};
extern TeamRosterWidget* g_pTeamRoster;
