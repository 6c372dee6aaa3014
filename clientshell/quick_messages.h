// The quick (radio) messages: four categories of six, chosen through the
// HUD's choice pop-up, shown and played locally and sent to the server.
#pragma once

#include <cstdint>

struct ChoiceMenu;

class QuickMessageMenu {
public:
    // (Re)loads the titles and the 24 message texts.
    static void LoadStrings();
    // Opens the category menu on the choice pop-up.
    static void Open();
    // Whether the menu is one of the five quick-message menus.
    static bool IsQuickMenu(const ChoiceMenu* menu);
};

// Shows the radio line and plays the message; the sample played (for lip
// sync), or null. Messages above 24 do nothing.
void* QuickMessage_Send(uint8_t message, int32_t argument, int32_t sender);
