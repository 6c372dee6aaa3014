// The equipment page (page 5 of the in-game menu): the player's shop of nine
// loadout slots, buying and selling with the cash the server grants.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class EquipSelectWidget : public Widget {
public:
    EquipSelectWidget(Widget* parent, uint32_t flags, const Rect* rect);
    ~EquipSelectWidget() override;

    // Set-up for the menu's chosen specialty (the menu or the page shown).
    void Init();
    // Buys what is still unbought; false (error sound) when the cash is short.
    bool BuyLoadout();
    // The cash the server reports, to the page when there is one.
    static void SetCash(int32_t amount);
};
// The page of the in-game menu; null while there is none.
extern EquipSelectWidget* g_pEquipSelect;
