// The main menu's pages that other front-end units make: the single-player
// folder (missions and training), the host-game page and the options folder.
#pragma once

class Widget;

Widget* CreateSinglePlayerFolder(Widget* parent);
Widget* CreateHostGamePage(Widget* parent);
Widget* CreateOptionsScreen(Widget* parent);
