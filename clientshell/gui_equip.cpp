/*
 * Runs the page on which a player buys and sells weapons, gear, attachments and armour. Clicks on
 * the child widgets arrive in OnNotify and change the slot records of loadout 0; a purchase is
 * checked against the last known cash, sent to the server and marked as owned without waiting for
 * an answer. SyncWithInventory and OnInventoryChanged bring the records back in line with what the
 * player really holds, and SetCash takes the new amount. Selling works on the selected slot, so
 * SelectSlot has to come first, and RecomputeCost has to follow a change of the records.
 */
#include "clientshell/gui_equip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "common/attachment_table.h"
#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/util.h"

// Set by the constructor; the destructor clears it only while it still names the page being
// destroyed.
EquipSelectWidget* g_pEquipSelect = nullptr;

namespace {

constexpr int32_t kRefusalSound = 29;
constexpr uint32_t kSendFlags = 128;
constexpr uint32_t kBuyableRow = 0x100000;
constexpr int32_t kEquipmentSlots[] = {INV_EQUIPMENT1, INV_EQUIPMENT2, INV_EQUIPMENT3};
// The attachment bits of a gun's word; the bits above are its disable switches.
constexpr uint32_t kAttachmentBits = 0x7FF;
constexpr float kCashChangeSeconds = 4.0f;

const int32_t kCaptionIds[5] = {1980, 2023, 2289, 1679, 1414};
const int32_t kPanelTextIds[5] = {1781, 1767, 1776, 1775, 1770};

// Item lists by slot (rows) and specialty 0-5 (columns); specialties 6 and 7 have none.
constexpr int32_t kLists[kEquipSlotCount][6] = {
    {1, 2, 3, 5, 1, 8},       {2, -1, 4, -1, -1, 4},   {0, 0, 0, 0, 0, 0},
    {6, 6, 6, 6, 6, 6},       {6, 6, 6, -1, -1, 6},    {-1, -1, 6, -1, -1, 6},
    {10, 7, 7, 7, 7, 9},      {10, 7, 7, 7, 7, 9},     {10, 7, 7, 7, 7, 9},
};

// Light, medium, heavy per specialty 0-6.
constexpr bool kArmourAllowed[7][3] = {
    {false, true, true}, {true, true, false}, {false, true, true}, {true, true, false},
    {true, true, false}, {false, true, true}, {false, true, false},
};
constexpr int32_t kArmourPrices[3] = {750, 1500, 3000};

bool IsHeadGear(int32_t item) {
    return item == ITEM_NIGHT_VISION || item == ITEM_THERMAL_VISION || item == ITEM_GAS_MASK;
}

// Gun ids begin at 0, so a negative id has to fail here before callers cast it to unsigned.
bool IsGun(int32_t item) { return item >= 0 && item <= static_cast<int32_t>(kItemLastGunId); }

// The compiled-in attachment rows; prices are all the page reads of them.
const AttachmentTable& Attachments() {
    static const AttachmentTable table = [] {
        AttachmentTable t;
        t.m_pRows = g_AttachmentInfoRows;
        t.m_Count = AttachmentTable::kRowCount;
        return t;
    }();
    return table;
}

int32_t AttachmentPrice(int32_t id) {
    const AttachmentInfo* row = Attachments().Find(id);
    return row ? row->m_Price : 0;
}

// The attachment id a gun offers at a position; -1 for none (or no gun row).
int32_t OfferedAttachment(int32_t gun, int32_t index) {
    const GunInfo* row = IsGun(gun) ? GunTable::Get(static_cast<uint32_t>(gun)) : nullptr;
    if (!row || index < 0 || index >= LoadoutSlot::kAttachments) return -1;
    // The byte 255 marks an empty offer; it becomes -1, the value LoadoutSlot uses for a free
    // position.
    const uint8_t id = row->m_OfferedAttachments[index];
    return id == 255 ? -1 : id;
}

// The id listed for a held attachment bit: the gun's offered attachment with
// that bit, else the bit's number.
int32_t ListedIdOfBit(int32_t gun, int32_t bitNumber) {
    for (int32_t index = 0; index < LoadoutSlot::kAttachments; ++index) {
        const AttachmentInfo* row = Attachments().Find(OfferedAttachment(gun, index));
        // Rows hold a mask, callers a bit number: number 3 matches a row whose m_Bit is 8.
        if (row && row->m_Bit == (1u << bitNumber)) return row->m_Id;
    }
    return bitNumber;
}

// Negation in two's complement keeps the lowest set bit and flips those above it: 0110 gives 0010.
// For 0 the sum wraps round and the result is 0.
uint32_t LowestBit(uint32_t bits) { return bits & (~bits + 1); }

// Finds an attachment by its id, or the first free position when id is -1.
int32_t PositionOf(const LoadoutSlot& slot, int32_t id) {
    for (int32_t p = 0; p < LoadoutSlot::kAttachments; ++p)
        if (slot.attachments[p] == id) return p;
    return -1;
}

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

void Report(int32_t line, const char* format, int32_t value) {
    g_pEngine->SetErrorLocation("InGameMenu", line);
    g_pEngine->ReportError("equip", format, value);
}

}  // namespace

// The numbers given to the children are the codes OnNotify switches on: 5 and 6 for the armour
// buttons, 9 and up for the loadout buttons, 15 to 17 for clicks on the attachment buttons and 18
// to 20 for the mouse over them. A change on one side has to be made on the other.
EquipSelectWidget::EquipSelectWidget(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, rect), m_pTtdTimer(std::make_unique<CountdownTimer>()) {
    g_pEquipSelect = this;
    LoadFavourites();
    m_pSelector = new EquipSelector(this, WIDGET_VISIBLE | WIDGET_MOUSEMOVE_AFTER, nullptr);
    m_pInfoWindow = new ItemInfoWindow(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
    m_pItemPanel = new EquipItemPanel(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
    m_pSelector->SetItemPanel(m_pItemPanel);
    m_pItemPanel->SetSelector(m_pSelector);
    for (int32_t i = 0; i < 3; ++i) {
        m_pAttachmentButtons[i] = new TextButton(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, 15 + i, "", 18 + i);
        // The buttons give the clickable areas alone; the cells under them are painted by
        // EquipSelectWidget::Draw.
        m_pAttachmentButtons[i]->SetDrawEnabled(false);
    }
    for (int32_t i = 0; i < 2; ++i) {
        m_pArmourButtons[i] = new TextButton(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, 5 + i, "", -1);
        m_pArmourButtons[i]->SetDrawEnabled(false);
    }
    for (int32_t i = 0; i < kLoadouts; ++i) {
        const char label[2] = {static_cast<char>('1' + i), '\0'};
        m_pLoadoutButtons[i] = new RadioButton(this, WIDGET_ENABLED, nullptr, 9 + i, 65, label);
    }
    m_pLoadoutButtons[0]->SetChecked(true);
    for (int32_t i = 0; i < 5; ++i) {
        m_Captions[i] = g_pEngine->LoadStringId(kCaptionIds[i]);
        m_PanelTexts[i] = g_pEngine->LoadStringId(kPanelTextIds[i]);
    }
    std::snprintf(m_CashText, sizeof m_CashText, " $%d", m_Cash);
    m_pSelector->SetActive(0);
}

EquipSelectWidget::~EquipSelectWidget() {
    for (StringHandle& text : m_Captions) {
        if (text) g_pEngine->FreeHString(text);
        text = nullptr;
    }
    for (StringHandle& text : m_PanelTexts) {
        if (text) g_pEngine->FreeHString(text);
        text = nullptr;
    }
    // Going with the game is the page's last hiding: what was bought since
    // it was shown is written too.
    SaveFavourites(m_Specialty);
    // SaveFavourites only fills the records in memory; this hands them to storage, so it has to
    // come second.
    WriteFavourites();
    if (g_pEquipSelect == this) g_pEquipSelect = nullptr;
}

void EquipSelectWidget::LoadFavourites() { m_Favourites.Load(); }

// Copies each loadout into the specialty's record in memory. Empty slots are skipped and the rest
// packed: items in slots 0 and 3 give count 2 with entries for 0 and 3. A specialty without a
// record is ignored.
void EquipSelectWidget::SaveFavourites(int32_t specialty) {
    SpecialtyFavourites* favourites = m_Favourites.Of(specialty);
    if (!favourites) return;
    favourites->activeFav = m_ActiveLoadout;
    for (int32_t l = 0; l < kLoadouts; ++l) {
        LoadoutFavourite& fav = favourites->favs[l];
        fav.count = 0;
        for (int32_t s = 0; s < kEquipSlotCount; ++s) {
            const LoadoutSlot& slot = m_Loadouts[l][s];
            if (slot.item == ITEM_NOTHING) continue;
            int32_t* entry = fav.entries[fav.count++];
            entry[0] = s;
            entry[1] = slot.item;
            entry[2] = static_cast<int32_t>(slot.attachmentBits);
        }
    }
}

void EquipSelectWidget::WriteFavourites() { m_Favourites.Write(); }

// ---------------------------------------------------------------------------
// Tables

int32_t EquipSelectWidget::ClosedSlotsOf(int32_t specialty) {
    // For specialties 0 to 5 the masks close the slots that have no list in kLists. They use the
    // bit order of IsSlotClosed: 0x32 has bits 1, 4 and 5, which are slots 1, 4 and 5.
    switch (specialty) {
        case 0: return 0x20;
        case 1: return 0x22;
        case 3:
        case 4: return 0x32;
        case 6:
        case 7: return kAllClosed;
        default: return 0;
    }
}

// The first three slots count backwards in the mask: slot 0 is bit 2, slot 1 bit 1 and slot 2 bit
// 0. From slot 3 on the number is the bit, so slot 5 is 0x20. A slot out of range counts as open.
bool EquipSelectWidget::IsSlotClosed(int32_t mask, int32_t slot) {
    if (slot < 0 || slot >= kEquipSlotCount) return false;
    const int32_t bit = slot <= 2 ? 1 << (2 - slot) : 1 << slot;
    return (mask & bit) != 0;
}

int32_t EquipSelectWidget::ListOf(int32_t slot, int32_t specialty) {
    if (slot < 0 || slot >= kEquipSlotCount || specialty < 0 || specialty > 5) return -1;
    return kLists[slot][specialty];
}

bool EquipSelectWidget::MayWearArmour(int32_t specialty, int32_t type) {
    // The table has rows for specialties 0-6 only.
    if (specialty < 0 || specialty > 6 || type < 0 || type > 2) return false;
    return kArmourAllowed[specialty][type];
}

// A type outside 0 to 2 is worth 0, so BuyArmour credits nothing for it when it is replaced.
int32_t EquipSelectWidget::ArmourPrice(int32_t type) { return type >= 0 && type <= 2 ? kArmourPrices[type] : 0; }

// An id that is neither gun nor equipment costs 0. RecomputeCost passes the item of an empty slot
// here untested.
int32_t EquipSelectWidget::ItemPrice(int32_t item) {
    if (IsGun(item)) return GunTable::GetPrice(static_cast<uint32_t>(item));
    if (item >= static_cast<int32_t>(kItemFirstEquipmentId) && item <= static_cast<int32_t>(kItemLastEquipmentId))
        return EquipmentTable::GetPrice(static_cast<uint32_t>(item));
    return 0;
}

// ---------------------------------------------------------------------------
// Set-up and cash

void EquipSelectWidget::Init() {
    // Runs whenever the page is made visible. The order matters: the specialty decides the closed
    // slots, the lists and the armour, and SelectSlot at the end reads the slots filled from the
    // inventory.
    const int32_t chosen = g_pInGameMenu ? g_pInGameMenu->GetChosenSpecialty() : kNoSpecialty;
    if (chosen != m_Specialty) {
        m_Specialty = chosen;
        m_ClosedSlots = ClosedSlotsOf(m_Specialty);
    }
    m_pSelector->SetClosedSlots(m_ClosedSlots);
    SyncWithInventory();
    m_ArmourChoices[0] = m_ArmourChoices[1] = -1;
    int32_t choices = 0;
    for (int32_t type = 0; type < 3; ++type) {
        if (!MayWearArmour(m_Specialty, type)) continue;
        // m_ArmourChoices has two places, one for each armour button; specialty 0 fills them with
        // 1 and 2, specialty 6 leaves the second at -1.
        if (choices == 2) {
            Report(__LINE__, "EquipSelectWidget::Init: Too many selectable armour types (max %i)\n", 2);
            break;
        }
        m_ArmourChoices[choices++] = type;
    }
    if (PlayerClient* player = LocalPlayer()) {
        m_ArmourType = player->GetArmourType();
        m_Cash = player->m_Cash;
        std::snprintf(m_CashText, sizeof m_CashText, " $%d", m_Cash);
    }
    RecomputeCost();
    m_pItemPanel->SetActive(0);
    m_pSelector->SetActive(0);
    if (m_ClosedSlots == kAllClosed) SelectSlot(kNoSlot);
    else if (IsSlotClosed(m_ClosedSlots, INV_PRIMARY_WEAPON)) SelectSlot(INV_SECONDARY_WEAPON);
    else SelectSlot(INV_PRIMARY_WEAPON);
}

// m_Cash is set here and in Init, not by the buying methods: they check against it and leave it
// until the new amount arrives.
void EquipSelectWidget::SetCash(int32_t amount) {
    if (amount != m_Cash) {
        m_Cash = amount;
        std::snprintf(m_CashText, sizeof m_CashText, " $%d", m_Cash);
    }
    RecomputeCost();
}

// The next player starts with nothing until his server reports his cash; the
// change's end time is on the clock of the world left.
void EquipSelectWidget::ForgetCash() {
    m_CashChange = 0;
    m_CashChangeEnd = 0.0f;
    m_CashChangeText[0] = '\0';
    SetCash(0);
}

void EquipSelectWidget::Refuse() { KnSound_PlayUISound(kRefusalSound); }

// The sign is put into the text apart from the number, so -750 reads "-  $750". Draw shows it
// until m_CashChangeEnd; a later change replaces it at once.
void EquipSelectWidget::ShowCashChange(int32_t change) {
    m_CashChange = change;
    m_CashChangeEnd = g_pEngine->GetTime() + kCashChangeSeconds;
    if (change < 0) std::snprintf(m_CashChangeText, sizeof m_CashChangeText, "-  $%d", -change);
    else std::snprintf(m_CashChangeText, sizeof m_CashChangeText, "+  $%d", change);
}

// The page buys and sells in loadout 0. Null means that no slot is selected, so callers have to
// test for it.
LoadoutSlot* EquipSelectWidget::CurrentLoadoutSlot() {
    if (m_CurrentSlot < 0 || m_CurrentSlot >= kEquipSlotCount) return nullptr;
    return &m_Loadouts[0][m_CurrentSlot];
}

void EquipSelectWidget::SelectSlot(int32_t slot) {
    // Set even for a closed slot, because Revert walks through the slots this way and SellItem
    // reads m_CurrentSlot. The caption and the list then stay those of the slot before.
    m_CurrentSlot = slot;
    if (IsSlotClosed(m_ClosedSlots, slot)) return;
    const bool listed = slot >= 0 && slot < kEquipSlotCount;
    // Slot 1 takes caption 1, slot 4 the shared caption 3 and slot 7 the shared caption 4; a
    // number out of range shows an empty caption.
    const int32_t caption = !listed ? -1 : slot <= 2 ? slot : slot <= 5 ? 3 : 4;
    const char* text = caption >= 0 && m_Captions[caption] ? g_pEngine->GetHStringText(m_Captions[caption]) : "";
    std::snprintf(m_SlotCaption, sizeof m_SlotCaption, "%s", text ? text : "");
    m_pItemPanel->ShowList(ListOf(slot, m_Specialty));
    if (m_ClosedSlots != kAllClosed) m_pSelector->HighlightSlot(slot);
    if (listed) m_pInfoWindow->GetIcon(m_Loadouts[0][slot].item);
}

// ---------------------------------------------------------------------------
// Messages: every field a byte.

void EquipSelectWidget::SendBuyItem(int32_t slot, int32_t item) {
    // The layout is that of BuyLoadout with one item: the count 1, the slot, the item and 0
    // attachments. If no message can be started, nothing is sent.
    if (EngineMessage* message = g_pEngine->StartMessage(MID_BUY_ITEM)) {
        message->WriteByte(1);
        message->WriteByte(static_cast<uint8_t>(slot));
        message->WriteByte(static_cast<uint8_t>(item));
        message->WriteByte(0);
        g_pEngine->SendMessageFlags(message, kSendFlags);
    }
}

void EquipSelectWidget::SendAttachmentMessage(uint8_t id, int32_t slot, int32_t gun, int32_t attachment) {
    if (EngineMessage* message = g_pEngine->StartMessage(id)) {
        message->WriteByte(static_cast<uint8_t>(slot));
        message->WriteByte(static_cast<uint8_t>(gun));
        message->WriteByte(static_cast<uint8_t>(attachment));
        g_pEngine->SendMessageFlags(message, kSendFlags);
    }
}

// ---------------------------------------------------------------------------
// Buying and selling

void EquipSelectWidget::BuyItem(int32_t item, int32_t slot) {
    // The slot passed in has to be the selected one: the record and the display go by slot, while
    // SellItem and the message go by m_CurrentSlot.
    if (slot < 0 || slot >= kEquipSlotCount) return;
    if (IsHeadGear(item)) {
        for (int32_t equipment : kEquipmentSlots) {
            if (IsHeadGear(m_Loadouts[0][equipment].item)) {
                Refuse();
                return;
            }
        }
    }
    LoadoutSlot& target = m_Loadouts[0][slot];
    // An owned item has to be sold first; one merely chosen is dropped below by SellItem, which
    // sends and refunds nothing for it.
    if (target.owned) {
        Refuse();
        return;
    }
    if (target.item != ITEM_NOTHING) SellItem(target.item);
    const int32_t price = ItemPrice(item);
    // Cash equal to the price is enough: 750 against 750 leaves 0 and passes.
    if (m_Cash - price < 0) {
        Refuse();
        RecomputeCost();
        return;
    }
    target.Clear();
    target.item = item;
    SendBuyItem(m_CurrentSlot, item);
    // Counted as owned without waiting for the server; if the item is missing from the inventory
    // when OnInventoryChanged next runs on the visible page, the record is cleared again.
    target.owned = 1;
    m_pSelector->SetWeaponSlot(slot, item, 0, target.owned);
    ShowCashChange(-price);
    m_pInfoWindow->GetIcon(item);
    RecomputeCost();
}

void EquipSelectWidget::SellItem(int32_t item) {
    LoadoutSlot* slot = CurrentLoadoutSlot();
    if (!slot) return;
    if (PlayerClient* player = LocalPlayer()) {
        // The real inventory is asked, not the loadout record: gear whose row lacks kBuyableRow
        // cannot be sold, and the return leaves the record untouched.
        ItemBase* held = player->GetInventoryClient().GetPresentItem(m_CurrentSlot);
        const int32_t id = held ? held->GetItemId() : ITEM_NOTHING;
        if (id >= static_cast<int32_t>(ITEM_MEDIC_PACK) && id <= static_cast<int32_t>(ITEM_GAS_MASK)) {
            const EquipmentInfo* row = EquipmentTable::GetById(static_cast<uint32_t>(id));
            if (!row || !(row->m_Flags & kBuyableRow)) return;
            if (held->GetState() == EQUIP_STATE_WORN_ON) held->StopUse();
        }
    }
    if (slot->item == item) {
        // A chosen but unowned item is only cleared; the message and the refund are for owned
        // ones.
        if (slot->owned) {
            if (EngineMessage* message = g_pEngine->StartMessage(MID_SELL_ITEM)) {
                message->WriteByte(1);
                message->WriteByte(static_cast<uint8_t>(m_CurrentSlot));
                message->WriteByte(static_cast<uint8_t>(item));
                g_pEngine->SendMessageFlags(message, kSendFlags);
            }
            int32_t value = ItemPrice(item);
            if (IsGun(item))
                for (int32_t id : slot->attachments)
                    if (id != -1) value += AttachmentPrice(id);
            ShowCashChange(value);
        }
        slot->Clear();
    }
    m_pSelector->SetWeaponSlot(m_CurrentSlot, ITEM_NOTHING, 0, 0);
    m_pInfoWindow->GetIcon(ITEM_NOTHING);
    RecomputeCost();
}

// The index counts the gun's offers, as the three buttons do, and need not be the position where
// the attachment ends up in the slot. One already held is passed over in silence.
void EquipSelectWidget::BuyAttachment(int32_t index) {
    LoadoutSlot* slot = CurrentLoadoutSlot();
    if (!slot || !IsGun(slot->item) || !GunTable::Get(static_cast<uint32_t>(slot->item))) return;
    const int32_t id = OfferedAttachment(slot->item, index);
    const AttachmentInfo* row = Attachments().Find(id);
    if (!row || (slot->attachmentBits & row->m_Bit)) return;
    // A gun's flags word also holds the bits of the attachments it accepts, so an offer alone does
    // not make one buyable.
    const uint32_t accepted = GunTable::GetFlags(static_cast<uint32_t>(slot->item));
    if (!(accepted & row->m_Bit) || m_Cash - row->m_Price < 0) {
        Refuse();
        RecomputeCost();
        return;
    }
    // Attachments read from the inventory fill the positions in bit order, so
    // the offered index may hold another one: then the first free position.
    const int32_t p = slot->attachments[index] == -1 ? index : PositionOf(*slot, -1);
    // Reached when all positions are taken. If the inventory had filled just positions 0 and 1, an
    // attachment offered at index 1 would go to position 2.
    if (p < 0) {
        Refuse();
        RecomputeCost();
        return;
    }
    slot->attachmentBits |= row->m_Bit;
    slot->attachments[p] = id;
    m_pSelector->SetWeaponSlot(m_CurrentSlot, slot->item, slot->attachmentBits, slot->owned);
    SendAttachmentMessage(MID_BUY_ATTACHMENT, m_CurrentSlot, slot->item, id);
    slot->attachmentOwned[p] = 1;
    ShowCashChange(-row->m_Price);
    RecomputeCost();
}

void EquipSelectWidget::SellAttachment(int32_t index) {
    LoadoutSlot* slot = CurrentLoadoutSlot();
    if (!slot || !IsGun(slot->item) || !GunTable::Get(static_cast<uint32_t>(slot->item))) return;
    const int32_t id = OfferedAttachment(slot->item, index);
    const AttachmentInfo* row = Attachments().Find(id);
    if (!row) return;
    // Found by id, since BuyAttachment or the inventory may have put it at another position than
    // index.
    const int32_t p = PositionOf(*slot, id);
    if (p < 0 || !(slot->attachmentBits & row->m_Bit)) return;
    // An attachment chosen but not owned leaves the record with no message and no refund.
    if (slot->attachmentOwned[p]) {
        // MID_CHANGE_AMMO is the message this page sends to sell an attachment.
        SendAttachmentMessage(MID_CHANGE_AMMO, m_CurrentSlot, slot->item, id);
        ShowCashChange(row->m_Price);
    }
    slot->attachmentBits &= ~row->m_Bit;
    slot->attachments[p] = -1;
    slot->attachmentOwned[p] = 0;
    m_pSelector->SetWeaponSlot(m_CurrentSlot, slot->item, slot->attachmentBits, slot->owned);
    RecomputeCost();
}

// The result tells whether index named an attachment of a gun; a purchase that was refused still
// gives true.
bool EquipSelectWidget::ToggleAttachment(int32_t index) {
    LoadoutSlot* slot = CurrentLoadoutSlot();
    if (!slot || !IsGun(slot->item) || !GunTable::Get(static_cast<uint32_t>(slot->item))) return false;
    const int32_t id = OfferedAttachment(slot->item, index);
    const AttachmentInfo* row = Attachments().Find(id);
    if (!row) {
        Report(__LINE__, "This is a bad attachment slot (%i)\n", id);
        return false;
    }
    if (slot->attachmentBits & row->m_Bit) SellAttachment(index);
    else BuyAttachment(index);
    return true;
}

// Asking for the type already worn, or for one the specialty may not wear, does nothing. The worn
// armour's price counts towards the new one: going from medium to heavy needs 1500, since 1500 +
// 1500 - 3000 is 0, and with 1499 it is refused.
void EquipSelectWidget::BuyArmour(int32_t type) {
    if (type == 255 || type == m_ArmourType || !MayWearArmour(m_Specialty, type)) return;
    // Summed in 64 bits: cash at its top still covers the difference.
    if (int64_t{m_Cash} + ArmourPrice(m_ArmourType) - ArmourPrice(type) < 0) {
        Refuse();
        RecomputeCost();
        return;
    }
    if (EngineMessage* message = g_pEngine->StartMessage(MID_BUY_ARMOUR)) {
        message->WriteByte(static_cast<uint8_t>(type));
        g_pEngine->SendMessage(message);
    }
    // Has to come before m_ArmourType is replaced. The difference may be a gain: from heavy to
    // light shows +2250.
    ShowCashChange(ArmourPrice(m_ArmourType) - ArmourPrice(type));
    m_ArmourType = type;
    RecomputeCost();
}

// Buys what is chosen in loadout 0, all or nothing: m_Cost is compared as a whole before anything
// is sent, so it must be up to date. Attachments for guns already owned go out in messages of
// their own; items not owned are gathered for one message.
bool EquipSelectWidget::BuyLoadout() {
    if (m_Cost > m_Cash) {
        Refuse();
        return false;
    }
    if (m_Cost > 0) ShowCashChange(-m_Cost);
    int32_t purchases[kEquipSlotCount];
    int32_t count = 0;
    for (int32_t s = 0; s < kEquipSlotCount; ++s) {
        LoadoutSlot& slot = m_Loadouts[0][s];
        if (slot.item == ITEM_NOTHING) continue;
        if (slot.owned) {
            for (int32_t p = 0; p < LoadoutSlot::kAttachments; ++p) {
                if (slot.attachments[p] == -1 || slot.attachmentOwned[p]) continue;
                SendAttachmentMessage(MID_BUY_ATTACHMENT, s, slot.item, slot.attachments[p]);
                slot.attachmentOwned[p] = 1;
            }
            continue;
        }
        purchases[count++] = s;
        slot.owned = 1;
        for (int32_t p = 0; p < LoadoutSlot::kAttachments; ++p)
            if (slot.attachments[p] != -1) slot.attachmentOwned[p] = 1;
        m_pSelector->SetWeaponSlot(s, slot.item, slot.attachmentBits, 1);
    }
    // After the count each item is written as a slot byte, the item, the number of attachments and
    // their ids; one gun with two attachments makes 1, ITEM_NOTHING, the gun, 2 and the two ids.
    if (EngineMessage* message = g_pEngine->StartMessage(MID_BUY_ITEM)) {
        message->WriteByte(static_cast<uint8_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const LoadoutSlot& slot = m_Loadouts[0][purchases[i]];
            message->WriteByte(ITEM_NOTHING);  // the server chooses the slot
            message->WriteByte(static_cast<uint8_t>(slot.item));
            uint8_t listed = 0;
            for (int32_t id : slot.attachments) listed = static_cast<uint8_t>(listed + (id != -1));
            message->WriteByte(listed);
            for (int32_t id : slot.attachments)
                if (id != -1) message->WriteByte(static_cast<uint8_t>(id));
        }
        g_pEngine->SendMessageFlags(message, kSendFlags);
    }
    RecomputeCost();
    return true;
}

// Drops what is chosen but not owned and keeps the rest. Nothing is refunded, because both sell
// methods send and pay for owned entries only.
void EquipSelectWidget::Revert() {
    const int32_t previous = m_CurrentSlot;
    for (int32_t s = 0; s < kEquipSlotCount; ++s) {
        // SellItem and SellAttachment act on the selected slot, so each slot is selected in turn
        // and the player's own selection put back at the end.
        SelectSlot(s);
        LoadoutSlot& slot = m_Loadouts[0][s];
        if (slot.owned) {
            for (int32_t index = 0; index < 3; ++index) {
                const int32_t p = PositionOf(slot, OfferedAttachment(slot.item, index));
                // The test for -1 is needed: PositionOf would take an empty offer for a free
                // position and find one.
                if (OfferedAttachment(slot.item, index) != -1 && p >= 0 && !slot.attachmentOwned[p])
                    SellAttachment(index);
            }
        } else if (slot.item != ITEM_NOTHING) {
            SellItem(slot.item);
        }
    }
    SelectSlot(previous);
}

// ---------------------------------------------------------------------------
// The inventory and the cost

void EquipSelectWidget::SyncWithInventory() {
    if (PlayerClient* player = LocalPlayer()) {
        m_pSelector->Reset();
        m_pInfoWindow->GetIcon(ITEM_NOTHING);
        const InventoryClient& inventory = player->GetInventoryClient();
        for (int32_t s = 0; s < kEquipSlotCount; ++s) {
            ItemBase* item = inventory.GetPresentItem(s);
            if (!item) {
                // A choice not yet bought is expected to be missing from the inventory, so its
                // record stays; an owned item that is missing is cleared.
                if (m_Loadouts[0][s].owned) {
                    m_Loadouts[0][s].Clear();
                    m_pSelector->SetWeaponSlot(s, ITEM_NOTHING, 0, 0);
                }
                continue;
            }
            EnterFromInventory(inventory, s, item);
        }
    }
    RecomputeCost();
}

// Guns bring their attachments, grenades and gear come without; other kinds leave the record as it
// was and give false.
bool EquipSelectWidget::EnterFromInventory(const InventoryClient& inventory, int32_t slot, ItemBase* item) {
    const int32_t kind = item->GetKind();
    if (kind == ITEM_KIND_GUN) {
        const GunClient* gun = inventory.GetGun(slot);
        // The mask keeps bits 0 to 10 and drops the gun's disable switches, which would otherwise
        // be listed as attachments.
        SetSlotFromInventory(item->GetItemId(), slot, gun ? gun->m_AttachmentWord & kAttachmentBits : 0);
        return true;
    }
    if (kind == ITEM_KIND_GRENADE || kind == ITEM_KIND_GEAR) {
        SetSlotFromInventory(item->GetItemId(), slot, 0);
        return true;
    }
    return false;
}

// Shown over a round restart, a death or a pick-up, the page would otherwise
// keep offering what is gone as owned (never bought again on leaving) and
// what arrived as empty.
void EquipSelectWidget::OnInventoryChanged() {
    PlayerClient* player = LocalPlayer();
    // A hidden page needs nothing here, since Init reads the inventory again when it is shown.
    if (!player || !IsVisible()) return;
    const InventoryClient& inventory = player->GetInventoryClient();
    bool current = false;
    for (int32_t s = 0; s < kEquipSlotCount; ++s) {
        LoadoutSlot& slot = m_Loadouts[0][s];
        ItemBase* item = inventory.GetPresentItem(s);
        bool changed = false;
        // An owned record whose item is still present is left alone. A chosen but unowned item
        // gives way to one that has arrived in its slot.
        if (!item && slot.owned) {
            slot.Clear();
            m_pSelector->SetWeaponSlot(s, ITEM_NOTHING, 0, 0);
            changed = true;
        } else if (item && !slot.owned) {
            changed = EnterFromInventory(inventory, s, item);
        }
        if (changed && s == m_CurrentSlot) current = true;
    }
    if (current) m_pInfoWindow->GetIcon(m_Loadouts[0][m_CurrentSlot].item);
    RecomputeCost();
}

// The worn armour prices the others: a stale one refused an affordable change.
void EquipSelectWidget::OnArmourChanged() {
    const PlayerClient* player = LocalPlayer();
    if (player && IsVisible()) m_ArmourType = player->GetArmourType();
}

// Replaces the record outright, choices not yet bought included, and marks the item and its listed
// attachments as owned.
void EquipSelectWidget::SetSlotFromInventory(int32_t item, int32_t slotIndex, uint32_t bits) {
    if (slotIndex < 0 || slotIndex >= kEquipSlotCount) return;
    LoadoutSlot& slot = m_Loadouts[0][slotIndex];
    slot.Clear();
    slot.item = item;
    slot.attachmentBits = bits;
    slot.owned = 1;
    m_pSelector->SetWeaponSlot(slotIndex, item, bits, 1);
    // A built-in sight is part of the gun, not a listed attachment.
    uint32_t builtIn = 0;
    if (IsGun(item)) {
        const uint32_t flags = GunTable::GetFlags(static_cast<uint32_t>(item));
        if (flags & kGunFlagBuiltInScope) {
            // The lowest scope bit in the gun's flags is taken as its own sight. It is kept off
            // the list only if it is also the lowest scope bit the gun carries now.
            const uint32_t sight = LowestBit(flags & kAttachScopeMask);
            if (sight && LowestBit(bits & kAttachScopeMask) == sight) builtIn = sight;
        }
    }
    // Four positions: bits past the fourth stay in the word only.
    int32_t p = 0;
    // Bits are taken from low to high: bits 1, 2 and 4 fill positions 0, 1 and 2. The built-in
    // sight takes no position.
    for (int32_t n = 0; n < 32 && p < LoadoutSlot::kAttachments; ++n) {
        const uint32_t bit = 1u << n;
        if (!(bits & bit) || bit == builtIn) continue;
        slot.attachments[p] = ListedIdOfBit(item, n);
        slot.attachmentOwned[p] = 1;
        ++p;
    }
    m_pSelector->SetWeaponSlot(slotIndex, item, bits, 1);
}

// Sums what BuyLoadout would charge: unowned items, and unowned attachments even on an owned gun.
// An unowned gun at 900 with an attachment at 200, beside an owned gun with a new one at 100,
// makes 1200. The sum is stored, so it goes stale if a record changes without a call here.
void EquipSelectWidget::RecomputeCost() {
    int32_t cost = 0;
    for (const LoadoutSlot& slot : m_Loadouts[0]) {
        if (!slot.owned) cost += ItemPrice(slot.item);
        if (!IsGun(slot.item)) continue;
        for (int32_t p = 0; p < LoadoutSlot::kAttachments; ++p)
            if (slot.attachments[p] != -1 && !slot.attachmentOwned[p]) cost += AttachmentPrice(slot.attachments[p]);
    }
    m_Cost = cost;
}

// ---------------------------------------------------------------------------
// Children and keys

int32_t EquipSelectWidget::OnNotify(int32_t code, intptr_t argument) {
    const int32_t arg = static_cast<int32_t>(argument);
    switch (code) {
        case 0: SelectSlot(arg); return 1;
        case 1: {
            // Selected first because SellItem works on the selected slot.
            SelectSlot(arg);
            if (LoadoutSlot* slot = CurrentLoadoutSlot(); slot && slot->item != ITEM_NOTHING) SellItem(slot->item);
            return 1;
        }
        case 3: BuyAttachment(arg); return 1;
        case 4: SellAttachment(arg); return 1;
        case 5:
        // Code 5 is the first choice and 6 the second; a choice of -1 is turned away by
        // MayWearArmour.
        case 6: BuyArmour(m_ArmourChoices[code - 5]); return 1;
        case 8: BuyLoadout(); return 1;
        case 9: case 10: case 11: case 12: case 13: return 1;
        case 14: Revert(); return 0;
        case 15: case 16: case 17: ToggleAttachment(code - 15); return 0;
        // Codes 18 to 20 preview offers 0 to 2 in the info window while arg is non-zero; 0 brings
        // back the item of the selected slot.
        case 18: case 19: case 20: {
            const LoadoutSlot* slot = CurrentLoadoutSlot();
            if (arg) {
                if (slot) m_pInfoWindow->ShowAttachment(OfferedAttachment(slot->item, code - 18));
            } else if (slot) {
                m_pInfoWindow->GetIcon(slot->item);
            }
            return 0;
        }
        default: return 0;
    }
}

int32_t EquipSelectWidget::OnKeyDown(int32_t virtualKey) { return virtualKey >= '1' && virtualKey <= '5' ? 1 : 0; }

void EquipSelectWidget::OnFlagsChanged(uint32_t setBits, uint32_t) {
    // Init comes first, so that the favourites are saved for the specialty and slots it has just
    // set. The save follows any change of flags but goes to memory; WriteFavourites is what puts
    // it into storage.
    if (setBits & WIDGET_VISIBLE) Init();
    SaveFavourites(m_Specialty);
}

// ---------------------------------------------------------------------------
// Drawing and layout

namespace {

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kOutline = 0xff585b4au;
constexpr uint32_t kGold = 0xffb19f4du;
constexpr uint32_t kLightFill = 0xc82670a5u;
constexpr uint32_t kDarkFill = 0xc8054f85u;
constexpr uint32_t kTitleText = 0xff000000u;
constexpr int32_t kTitleBar = 768 / 48;
constexpr int32_t kCellHeight = 53;
constexpr int32_t kStrip = 19;
constexpr int32_t kTroopTruckState = 10;

// Never null, so a missing handle or text can still go to %s and DrawText.
const char* Text(StringHandle handle) {
    const char* text = handle ? g_pEngine->GetHStringText(handle) : nullptr;
    return text ? text : "";
}

void PanelTitle(const Rect& r, const char* text) {
    const int32_t h = EquipGridY(kTitleBar);
    DrawHelper::FillRectIndented(r.x, r.y, r.w, h, EquipGridX(16), kOutline, kWhite);
    DrawHelper::DrawText(g_pTitleFont, text, r.x, r.y, r.w, h, kTitleText, TEXT_CENTER | TEXT_VCENTER);
}

// Centred at its own size: an icon 64 wide in a cell 80 wide starts 8 in. One larger than the cell
// hangs over on both sides.
void DrawIcon(TextureHandle icon, const Rect& cell) {
    if (!icon) return;
    uint32_t w = 0, h = 0;
    g_pEngineTexture->GetTextureDims(icon, &w, &h);
    DrawHelper::DrawTextureAt(icon, cell.x + (cell.w - static_cast<int32_t>(w)) / 2,
                              cell.y + (cell.h - static_cast<int32_t>(h)) / 2, static_cast<int32_t>(w),
                              static_cast<int32_t>(h), 0);
}

// A row of cells under a title bar, with a strip of prices below.
struct CellPanel {
    Rect title;
    int32_t cells;

    Rect Cell(int32_t i) const {
        // Whole division: a title 247 wide gives three cells of 82 and leaves 1 at the right.
        // Dividers uses the same step, so its lines meet the cell edges.
        const int32_t w = title.w / cells;
        return Rect{title.x + i * w, title.y + EquipGridY(kTitleBar), w, EquipGridY(kCellHeight)};
    }
    Rect Strip() const {
        const Rect c = Cell(0);
        return Rect{title.x, c.y + c.h, title.w, EquipGridY(kStrip)};
    }
    void Dividers() const {
        const Rect s = Strip();
        for (int32_t i = 1; i < cells; ++i) {
            const int32_t x = title.x + i * (title.w / cells);
            DrawHelper::MoveTo(x, Cell(0).y);
            DrawHelper::LineTo(x, s.y + s.h, kOutline);
        }
    }
};

// Layout places the buttons and Draw paints the cells from these same panels, so a click lands on
// the cell seen.
CellPanel AttachmentsPanel() { return CellPanel{EquipGridRect(299, 80, 247, kTitleBar), 3}; }
CellPanel ArmourPanel() { return CellPanel{EquipGridRect(564, 80, 169, kTitleBar), 2}; }

}  // namespace

// Gold marks an owned attachment, dark one chosen but not owned, light one that is not in the
// slot. The id comes from the info window's entry and is sought in the slot, as its position there
// may differ.
uint32_t EquipSelectWidget::AttachmentCellColour(int32_t index) {
    const LoadoutSlot* slot = CurrentLoadoutSlot();
    if (!slot || index < 0 || index >= ItemInfoWindow::kAttachments) return kLightFill;
    const int32_t id = m_pInfoWindow->m_Entries[index].id;
    const int32_t p = id == -1 ? -1 : PositionOf(*slot, id);
    if (p < 0) return kLightFill;
    return slot->attachmentOwned[p] ? kGold : kDarkFill;
}

void EquipSelectWidget::Layout(const Rect&) {
    m_pItemPanel->SetRect(EquipGridRect(75, 80, 209, 591));
    // Given by its centre, 505 by 398: taking off half of 454 and of 427 puts the corner at 278,
    // 185.
    m_pSelector->SetRect(EquipGridRect(505 - 454 / 2, 398 - 427 / 2, 454, 427));
    for (int32_t i = 0; i < kLoadouts; ++i)
        m_pLoadoutButtons[i]->SetRect(EquipGridRect(298 + i * (79 + 10), 619, 79, kTitleBar));
    m_pInfoWindow->SetRect(EquipGridRect(748, 80, 209, 358));
    const CellPanel attachments = AttachmentsPanel(), armour = ArmourPanel();
    for (int32_t i = 0; i < 3; ++i) m_pAttachmentButtons[i]->SetRect(attachments.Cell(i));
    for (int32_t i = 0; i < 2; ++i) m_pArmourButtons[i]->SetRect(armour.Cell(i));
}

void EquipSelectWidget::Draw(ScreenSurface, const Rect&) {
    char price[24];
    // Attachments of the current gun.
    const CellPanel attachments = AttachmentsPanel();
    PanelTitle(attachments.title, Text(m_PanelTexts[0]));
    const Rect strip = attachments.Strip();
    DrawHelper::FillRectSolid(strip.x, strip.y, strip.w, strip.h, kDarkFill);
    for (int32_t i = 0; i < 3; ++i) {
        const ItemInfoWindow::AttachmentEntry& entry = m_pInfoWindow->m_Entries[i];
        const Rect cell = attachments.Cell(i);
        DrawHelper::FillRectSolid(cell.x, cell.y, cell.w, cell.h, AttachmentCellColour(i));
        if (entry.id == -1) continue;
        DrawIcon(entry.icon, cell);
        std::snprintf(price, sizeof price, "$ %d", entry.price);
        DrawHelper::DrawText(g_pBodyFont, price, cell.x, strip.y, cell.w, strip.h, kWhite, TEXT_CENTER | TEXT_VCENTER);
    }
    attachments.Dividers();

    // Armour.
    static const int32_t kArmourTextures[3] = {GUITEX_LIGHT_ARMOUR, GUITEX_MEDIUM_ARMOUR, GUITEX_HEAVY_ARMOUR};
    const CellPanel armour = ArmourPanel();
    PanelTitle(armour.title, Text(m_PanelTexts[1]));
    const Rect armourStrip = armour.Strip();
    DrawHelper::FillRectSolid(armourStrip.x, armourStrip.y, armourStrip.w, armourStrip.h, kDarkFill);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t type = m_ArmourChoices[i];
        const Rect cell = armour.Cell(i);
        // The test for type >= 0 keeps an empty choice from turning gold by matching a worn type
        // of -1.
        DrawHelper::FillRectSolid(cell.x, cell.y, cell.w, cell.h, type >= 0 && type == m_ArmourType ? kGold : kDarkFill);
        if (type < 0 || type > 2) continue;
        DrawIcon(GetGuiTexture(kArmourTextures[type]), cell);
        std::snprintf(price, sizeof price, "$ %d", ArmourPrice(type));
        DrawHelper::DrawText(g_pBodyFont, price, cell.x, armourStrip.y, cell.w, armourStrip.h, kWhite,
                             TEXT_CENTER | TEXT_VCENTER);
    }
    armour.Dividers();

    // The specialty.
    const Rect label = EquipGridRect(299, 642, 434, 30);
    DrawHelper::DrawBevel(label.x, label.y, label.w, label.h, EquipGridX(20), kWhite, kGold);
    StringHandle name = UTIL_GetSpecialtyName(m_Specialty);
    char specialty[160];
    std::snprintf(specialty, sizeof specialty, "%s: %s", Text(m_PanelTexts[2]), Text(name));
    // The name is fetched anew in each call and freed here; this must wait until snprintf has read
    // it.
    if (name) g_pEngine->FreeHString(name);
    DrawHelper::DrawText(g_pTitleFont, specialty, label.x, label.y, label.w, label.h, kTitleText,
                         TEXT_CENTER | TEXT_VCENTER);

    // The troop truck's countdown while waiting for it.
    const PlayerClient* player = LocalPlayer();
    if (player && player->GetLifeState() == kTroopTruckState && m_pTtdTimer) {
        const Rect box = EquipGridRect(748, 636, 209, 35);
        DrawHelper::DrawBevel(box.x, box.y, box.w, box.h, EquipGridX(20), kWhite, kDarkFill);
        m_pTtdTimer->Update();
        m_pTtdTimer->Draw(Rect{box.x, box.y, box.w / 3, box.h}, 255);
        if (TextureHandle truck = GetGuiTexture(GUITEX_TROOP_TRUCK))
            DrawHelper::DrawTextureAt(truck, box.x + box.w / 3, box.y, box.w / 2, box.h, 0);
    }

    // Cash: a title bar, the caption bar and its rule, the amount's bar, the amount and its change.
    const Rect cash = EquipGridRect(748, 452, 209, 122);
    PanelTitle(cash, "");
    // The bars stack down from the title, each starting where the last ended. In grid units they
    // take 16, 36, 15 and 18 of 122, leaving 37 for the amount; lowerH is found by subtraction, so
    // that rounding in the scaled bars cannot open a gap at the foot.
    const int32_t titleH = EquipGridY(kTitleBar);
    const int32_t captionY = cash.y + titleH, captionH = EquipGridY(36);
    DrawHelper::FillRectSolid(cash.x, captionY, cash.w, captionH, kGold);
    DrawHelper::DrawText(g_pTitleFont, Text(m_PanelTexts[3]), cash.x, captionY, cash.w, captionH, kOutline,
                         TEXT_CENTER | TEXT_VCENTER);
    const int32_t ruleY = captionY + captionH, ruleH = EquipGridY(15);
    DrawHelper::FillRectSolid(cash.x, ruleY, cash.w, ruleH, kOutline);
    const int32_t availableY = ruleY + ruleH, availableH = EquipGridY(18);
    DrawHelper::FillRectSolid(cash.x, availableY, cash.w, availableH, kGold);
    DrawHelper::DrawText(g_pBodyFont, Text(m_PanelTexts[4]), cash.x, availableY, cash.w, availableH, kOutline,
                         TEXT_CENTER | TEXT_VCENTER);
    const int32_t lowerY = availableY + availableH;
    const int32_t lowerH = cash.y + cash.h - lowerY;
    const float now = g_pEngine->GetTime();
    const bool changing = now < m_CashChangeEnd;
    // The amount over the whole rest, or its upper half while a change shows below it.
    DrawHelper::DrawText(g_pTitleFont, m_CashText, cash.x, lowerY, cash.w, changing ? lowerH / 2 : lowerH, kWhite,
                         TEXT_CENTER | TEXT_VCENTER);
    if (changing) {
        // 63.75 is 255 / 4, matched to kCashChangeSeconds: full at the start, 127 after two
        // seconds and 0 at the end. The clamp holds it within a byte; changing the seconds alone
        // would leave the fade out of step.
        const uint32_t alpha = static_cast<uint32_t>(std::clamp((m_CashChangeEnd - now) * 63.75f, 0.0f, 255.0f));
        const uint32_t colour = alpha << 24 | (m_CashChange < 0 ? 0xff0000u : 0x00ff00u);
        DrawHelper::DrawText(g_pTitleFont, m_CashChangeText, cash.x, lowerY + lowerH / 2, cash.w, lowerH / 2, colour,
                             TEXT_CENTER | TEXT_VCENTER);
    }
}
