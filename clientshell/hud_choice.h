// Numbered choices on the HUD: the choice pop-up at the bottom left (radio
// and vote menus, chosen with the digit keys) and the centred specialty and
// team menus.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

// A title and up to nine items; the texts are not owned.
struct ChoiceMenu {
    const char* title = nullptr;
    const char* items[9] = {};
    int32_t count = 0;
};

// choice: the item index 0-8, or -1 when cancelled or replaced.
using ChoiceCallback = int32_t (*)(void* userData, ChoiceMenu* menu, int32_t choice);

class ChoicePopup : public Widget {
public:
    explicit ChoicePopup(Widget* parent);
    ~ChoicePopup() override;

    // Nonzero (and nothing opens) while the GUI cursor is on; 0 otherwise.
    int32_t Open(ChoiceMenu* menu, ChoiceCallback callback, void* userData);
    // The callback's answer; 0 when nothing was open.
    int32_t Close(int32_t choice);
    int32_t OnCommandOn(int32_t command) override;
    int32_t OnKeyDown(int32_t key) override;
    ChoiceMenu* GetMenu() const { return m_Menu; }

private:
    ChoiceMenu* m_Menu = nullptr;
    void* m_UserData = nullptr;
    ChoiceCallback m_Callback = nullptr;
};
extern ChoicePopup* g_pChoicePopup;

// The specialty menu.
class HudNumberedList : public Widget {
public:
    explicit HudNumberedList(Widget* parent);
};
extern HudNumberedList* g_pSpecialtyMenu;

// The team menu.
class HudNumberedMenu : public Widget {
public:
    explicit HudNumberedMenu(Widget* parent);
};
extern HudNumberedMenu* g_pTeamMenu;
