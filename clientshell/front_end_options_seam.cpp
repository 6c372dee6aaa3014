// The options folder (built later): an empty page.
#include "clientshell/front_end_pages.h"
#include "clientshell/widgets.h"

Widget* CreateOptionsScreen(Widget* parent) {
    ClientSeamTrace("CreateOptionsScreen");
    return new Widget(parent, 0, nullptr);
}
