// The plain screens of the GUI root: the front end's splash, title and main
// menu (the HUD, the intelligence screen and the team roster have units of
// their own). Each is a full-screen widget the root shows and hides; their
// contents come later.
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

