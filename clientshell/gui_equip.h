// The equipment page (page 5 of the in-game menu): the player's shop of nine
// loadout slots, buying and selling with the cash the server grants. Every
// purchase goes to the server at once; the cash shown changes only when the
// server reports it.
#pragma once

#include <cstdint>
#include <memory>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_equip_widgets.h"
#include "clientshell/weapon_favourites.h"
#include "clientshell/widgets.h"

class CountdownTimer;
class InventoryClient;
class ItemBase;

// One loadout slot, mirroring inventory slots 0-8.
struct LoadoutSlot {
    static constexpr int32_t kAttachments = 4;

    int32_t item = 255;  // ItemId; 255 empty
    uint32_t attachmentBits = 0;
    int32_t owned = 0;  // held or bought
    int32_t attachments[kAttachments] = {-1, -1, -1, -1};  // attachment ids, -1 none
    int32_t attachmentOwned[kAttachments] = {};

    void Clear() { *this = LoadoutSlot(); }
};

class EquipSelectWidget : public Widget {
public:
    static constexpr int32_t kLoadouts = 5;
    static constexpr int32_t kNoSlot = 255;
    static constexpr int32_t kAllClosed = 0x1ff;
    static constexpr int32_t kNoSpecialty = 8;

    EquipSelectWidget(Widget* parent, uint32_t flags, const Rect* rect);
    ~EquipSelectWidget() override;

    // Set-up for the in-game menu's chosen specialty (8 without a menu); the
    // menu or the page shown.
    void Init();
    // The cash the server reports.
    void SetCash(int32_t amount);
    // The world is left: its player's cash and last purchase are no longer shown.
    void ForgetCash();
    void SelectSlot(int32_t slot);
    void BuyItem(int32_t item, int32_t slot);
    void SellItem(int32_t item);
    // `index`: the gun's attachment position 0-3.
    void BuyAttachment(int32_t index);
    void SellAttachment(int32_t index);
    bool ToggleAttachment(int32_t index);
    void BuyArmour(int32_t type);
    // Buys what is still unbought; false (error sound) when the cash is short.
    bool BuyLoadout();
    // Drops every unbought choice.
    void Revert();
    // Owned slots from the local player's inventory.
    void SyncWithInventory();
    // The server changed the local inventory while the page is shown: an item
    // now carried in a slot the loadout does not own is entered as owned, and
    // an owned slot left empty is cleared. Owned slots still carried keep the
    // page's own attachment purchases.
    void OnInventoryChanged();
    // The server set the local player's armour while the page is shown.
    void OnArmourChanged();
    void SetSlotFromInventory(int32_t item, int32_t slot, uint32_t bits);
    void RecomputeCost();
    // The attachments panel's cell: bought on the gun, chosen but not bought, or neither.
    uint32_t AttachmentCellColour(int32_t index);

    // The weapon favourites store.
    void LoadFavourites();
    void SaveFavourites(int32_t specialty);
    void WriteFavourites();

    int32_t OnNotify(int32_t code, intptr_t argument) override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // Closed-slot mask of a specialty: bit 0 the sidearm slot, bit 1 the
    // secondary, bit 2 the primary, bits 3-8 slots 3-8.
    static int32_t ClosedSlotsOf(int32_t specialty);
    static bool IsSlotClosed(int32_t mask, int32_t slot);
    // The item list a slot offers a specialty; -1 none.
    static int32_t ListOf(int32_t slot, int32_t specialty);
    // Whether a specialty may wear an armour type; none for 7, 8 and others.
    static bool MayWearArmour(int32_t specialty, int32_t type);
    static int32_t ArmourPrice(int32_t type);
    // An item id's gun or equipment row price; 255 and ids without a row cost 0.
    static int32_t ItemPrice(int32_t item);

    LoadoutSlot& Slot(int32_t slot) { return m_Loadouts[0][slot]; }

    std::unique_ptr<CountdownTimer> m_pTtdTimer;  // started by the HUD's TTD call
    WeaponFavourites m_Favourites;
    EquipSelector* m_pSelector = nullptr;
    ItemInfoWindow* m_pInfoWindow = nullptr;
    EquipItemPanel* m_pItemPanel = nullptr;
    TextButton* m_pAttachmentButtons[3] = {};
    TextButton* m_pArmourButtons[2] = {};
    RadioButton* m_pLoadoutButtons[kLoadouts] = {};
    LoadoutSlot m_Loadouts[kLoadouts][kEquipSlotCount];
    int32_t m_CurrentSlot = kNoSlot;
    int32_t m_ActiveLoadout = 0;
    int32_t m_ArmourType = 255;
    int32_t m_ArmourChoices[2] = {-1, -1};
    int32_t m_Specialty = kNoSpecialty;
    int32_t m_ClosedSlots = 0;
    int32_t m_CashChange = 0;
    int32_t m_Cash = 0;
    int32_t m_Cost = 0;
    StringHandle m_Captions[5] = {};
    StringHandle m_PanelTexts[5] = {};
    char m_CashText[32] = {};
    char m_CashChangeText[32] = {};
    char m_SlotCaption[128] = {};
    float m_CashChangeEnd = 0.0f;

private:
    void Refuse();
    void ShowCashChange(int32_t change);
    // The slot S of the algorithms: loadout 0's current slot; null for none.
    LoadoutSlot* CurrentLoadoutSlot();
    // A present gun, grenade or equipment item of the inventory slot entered as owned; false for other kinds.
    bool EnterFromInventory(const InventoryClient& inventory, int32_t slot, ItemBase* item);
    void SendBuyItem(int32_t slot, int32_t item);
    void SendAttachmentMessage(uint8_t id, int32_t slot, int32_t gun, int32_t attachment);
};
// The page of the in-game menu; null while there is none.
extern EquipSelectWidget* g_pEquipSelect;
