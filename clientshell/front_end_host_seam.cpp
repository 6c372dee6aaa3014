// The host-game page (built later): an empty page.
#include "clientshell/front_end_pages.h"
#include "clientshell/widgets.h"

Widget* CreateHostGamePage(Widget* parent) {
    ClientSeamTrace("CreateHostGamePage");
    return new Widget(parent, 0, nullptr);
}
