// The client's settings pages inside the options folder, one maker per tab.
// Each returns the tab's page, made as a child of `parent`.
#pragma once

class Widget;

Widget* CreateGameOptionsFolder(Widget* parent);  // player, HUD and game pages
Widget* CreateControlsFolder(Widget* parent);     // key bindings and mouse
Widget* CreateDisplayFolder(Widget* parent);      // display, texture detail, quality
Widget* CreateSoundOptionsPanel(Widget* parent);  // the sound page
