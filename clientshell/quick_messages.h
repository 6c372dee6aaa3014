// The quick (radio) messages: four categories of six, chosen through the
// HUD's choice pop-up, shown and played locally and sent to the server.
#pragma once

#include <cstdint>

struct ChoiceMenu;

class QuickMessageMenu {
public:
    static constexpr int32_t kCategories = 4;
    static constexpr int32_t kPerCategory = 6;
    static constexpr int32_t kMessages = kCategories * kPerCategory;

    // (Re)loads the titles and the 24 message texts.
    static void LoadStrings();
    // Opens the category menu on the choice pop-up.
    static void Open();
    // The pop-up's answers: a category opens its messages; a message is sent.
    static int32_t OnCategory(void* set, ChoiceMenu* menu, int32_t choice);
    static int32_t OnMessage(void* set, ChoiceMenu* menu, int32_t choice);
    // Whether the menu is one of the five quick-message menus.
    static bool IsQuickMenu(const ChoiceMenu* menu);
    // The text of message 0-23 ("" for any other).
    static const char* GetMessageText(int32_t message);
};

// Shows the radio line and plays the message; the sample played (for lip
// sync), or null. Messages above 24 do nothing.
void* QuickMessage_Send(uint8_t message, int32_t argument, int32_t sender);
