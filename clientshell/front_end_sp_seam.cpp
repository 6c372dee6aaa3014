// The missions and training (built later): an empty page.
#include "clientshell/front_end_pages.h"
#include "clientshell/widgets.h"

Widget* CreateSinglePlayerFolder(Widget* parent) {
    ClientSeamTrace("CreateSinglePlayerFolder");
    return new Widget(parent, 0, nullptr);
}
