// Empty pages until the game, controls and sound pages are built.
#include "clientshell/options_pages.h"

#include "clientshell/widgets.h"

Widget* CreateGameOptionsFolder(Widget* parent) { return new Widget(parent, WIDGET_ENABLED, nullptr); }
Widget* CreateControlsFolder(Widget* parent) { return new Widget(parent, WIDGET_ENABLED, nullptr); }
Widget* CreateSoundOptionsPanel(Widget* parent) { return new Widget(parent, WIDGET_ENABLED, nullptr); }
