// The plain screens of the GUI root: the front end's splash, title and main
// menu (the HUD, the intelligence screen and the team roster have units of
// their own). Each is a full-screen widget the root shows and hides; their
// contents come later.
#pragma once

#include <cstdint>

#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_roster.h"
#include "clientshell/gui_screen.h"

// The front end's three screens.
#include "clientshell/gui_mainmenu.h"
#include "clientshell/gui_splash.h"
#include "clientshell/gui_title.h"

