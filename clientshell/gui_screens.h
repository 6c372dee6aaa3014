// The plain screens of the GUI root: the front end's splash, title and main
// menu, the HUD, the intelligence screen and the team roster. Each is a
// full-screen widget the root shows and hides; their contents come later.
#pragma once

#include <cstdint>

#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_roster.h"
#include "clientshell/gui_screen.h"

class SplashScreen : public Screen {
public:
    SplashScreen(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {}
};

class TitleScreen : public Screen {
public:
    TitleScreen(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {}
};

class MainMenuScreen : public Screen {
public:
    MainMenuScreen(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {}
};

// The intelligence officer's screen: game input and the cursor both on.
class IntelHud : public Screen {
public:
    IntelHud(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {}
    int32_t GetInputMode() override { return 1; }
    int32_t GetCursorMode() override { return 1; }
};

