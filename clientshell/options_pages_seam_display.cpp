// An empty page until the display pages are built.
#include "clientshell/options_pages.h"

#include "clientshell/widgets.h"

Widget* CreateDisplayFolder(Widget* parent) { return new Widget(parent, WIDGET_ENABLED, nullptr); }
