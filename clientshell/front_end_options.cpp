// The main menu's options folder.
#include "clientshell/front_end_pages.h"
#include "clientshell/gui_options.h"

Widget* CreateOptionsScreen(Widget* parent) { return new OptionsScreen(parent, nullptr); }
