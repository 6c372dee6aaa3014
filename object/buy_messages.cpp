// The buy menu's purchases and sales: guns with their attachments, equipment,
// single attachments and armour. Each is checked against the cash, the item
// tables and the specialty's slots; the cash moves through the character's
// cash operations. A purchase that took its whole price is marked bought, and
// only marked items and attachment bits are ever paid back.
#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>

#include "common/attachment_table.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/purchase_messages.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/player.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kBuyReplyFlags = 0x81;
constexpr uint32_t kBuyableFlag = 0x100000;
// Each entry makes an engine object: a list is cut after the eleven slots' worth.
constexpr uint32_t kMaxBuyEntries = 11;
constexpr uint8_t kLastSlot = 10;
constexpr uint8_t kLastGunId = 63;
constexpr uint8_t kLastEquipmentId = 127;
constexpr int32_t kFirstStoredSlot = 3;
constexpr int32_t kLastStoredSlot = 9;

// Which gun slot a specialty buys a gun class into; pistols always go to the sidearm slot.
struct GunSlotRow {
    int32_t m_Specialty;
    int32_t m_Class;
    int32_t m_Slot;
};
constexpr GunSlotRow kGunSlots[] = {
    {0, GUN_CLASS_ASSAULT, 0}, {0, GUN_CLASS_SMG, 1},      {0, GUN_CLASS_SHOTGUN, 1},
    {1, GUN_CLASS_SMG, 0},     {2, GUN_CLASS_MG, 0},       {2, GUN_CLASS_SHOTGUN, 1},
    {3, GUN_CLASS_SNIPER, 0},  {4, GUN_CLASS_ASSAULT, 0},  {5, GUN_CLASS_LAUNCHER, 0},
    {5, GUN_CLASS_SHOTGUN, 1},
};

// -1 when the specialty may not carry the class.
int32_t GunSlotFor(int32_t specialty, int32_t gunClass) {
    if (gunClass == GUN_CLASS_PISTOL) return INV_SIDEARM;
    for (const GunSlotRow& row : kGunSlots)
        if (row.m_Specialty == specialty && row.m_Class == gunClass) return row.m_Slot;
    return -1;
}

// The attachment row of an id; null for an id without one.
const AttachmentInfo* AttachmentRow(uint8_t id) {
    for (const AttachmentInfo& row : g_AttachmentInfoRows)
        if (row.m_Id == id) return &row;
    return nullptr;
}

// The attachment row a gun row offers under this id; null for any other id.
// Ids sharing a bit differ in price, so only the offered id prices it.
const AttachmentInfo* OfferedAttachment(const GunInfo* gun, uint8_t id) {
    if (gun == nullptr || id == 255) return nullptr;
    for (uint8_t offered : gun->m_OfferedAttachments)
        if (offered == id) return AttachmentRow(id);
    return nullptr;
}

bool CanAfford(const Actor* buyer, int32_t price) {
    return static_cast<int64_t>(buyer->GetCash()) + buyer->GetCashCredit() - price >= 0;
}

// Charges the price; true when all of it was taken (the cash stops at 0).
bool Charge(Actor* buyer, int32_t price) {
    const bool whole = buyer->GetCash() >= price;
    buyer->SubtractCash(price);
    return whole;
}

void PayBack(Actor* buyer, int32_t value) {
    if (value > 0) buyer->AddCash(value);
}

void Refuse(Player* buyer, uint8_t id) {
    if (!buyer->GetClient()) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(0);
        SendServerMessage(message, id, buyer->GetClient(), kBuyReplyFlags);
    }
}

int32_t BuyGameType() { return g_pGameServerShell ? g_pGameServerShell->GetGameType() : kGameTypeMultiplayer; }

// The sender's player while it may buy (not yet placed since it was allowed
// to); its idle timer starts again.
Player* Buyer(ClientHandle client) {
    Player* player = ClientMessages::GetPlayer(client);
    if (!player || !player->GetSpawnFlag()) return nullptr;
    player->ResetIdleTimer();
    return player;
}

// The gun in a slot when the message names its own id; null otherwise.
GunServer* NamedGun(Player* buyer, uint8_t slot, uint8_t gunId) {
    if (gunId > kLastGunId) return nullptr;
    auto* gun = dynamic_cast<GunServer*>(buyer->GetInventory()->GetItem(slot));
    return gun && gun->GetItemId() == gunId ? gun : nullptr;
}

// ---------------------------------------------------------------------------
// 55: a list of guns (with attachments) and equipment items.

struct PricedEntry {
    const GunInfo* m_pGun = nullptr;           // a gun entry
    const EquipmentInfo* m_pEquipment = nullptr;  // an equipment entry
    int32_t m_Price = 0;
    uint16_t m_Bits = 0;  // the offered attachments' bits
};

// False for an entry the handler passes over: no row, an unknown slot, or
// equipment that is not for sale outside game type 2.
bool PriceEntry(const BuyItemEntry& entry, PricedEntry* out) {
    if (entry.m_Slot > kLastSlot && entry.m_Slot != kPurchaseAnySlot) return false;
    if (entry.m_ItemId <= kLastGunId) {
        out->m_pGun = GunTable::Get(entry.m_ItemId);
        if (!out->m_pGun) return false;
        out->m_Price = out->m_pGun->m_Price;
        for (uint8_t a = 0; a < entry.m_AttachmentCount; ++a) {
            const AttachmentInfo* row = OfferedAttachment(out->m_pGun, entry.m_Attachments[a]);
            if (!row) continue;
            out->m_Price += row->m_Price;
            out->m_Bits = static_cast<uint16_t>(out->m_Bits | row->m_Bit);
        }
        return true;
    }
    if (entry.m_ItemId > kLastEquipmentId) return false;
    out->m_pEquipment = EquipmentTable::GetById(entry.m_ItemId);
    if (!out->m_pEquipment) return false;
    if (!(out->m_pEquipment->m_Flags & kBuyableFlag) && BuyGameType() != kGameTypeScripted) return false;
    out->m_Price = out->m_pEquipment->m_Price;
    return true;
}

bool IsFreeItem(uint8_t id) {
    GameServerShell* shell = g_pGameServerShell;
    return shell && (shell->GetFreeItem(0) == id || shell->GetFreeItem(1) == id);
}

enum class EntryResult { kNext, kEnd };

EntryResult BuyEquipment(Player* buyer, const BuyItemEntry& entry, const PricedEntry& priced, ItemBase* item) {
    InventoryServer* inventory = buyer->GetInventory();
    item->SetItemId(entry.m_ItemId);
    uint8_t slot = InventoryServer::kNoSlot;
    if (entry.m_Slot == kPurchaseAnySlot)
        slot = inventory->AddItem(item);
    else if (inventory->AddItemToSlot(item, entry.m_Slot))
        slot = entry.m_Slot;
    if (slot == InventoryServer::kNoSlot) {
        item->RemoveFromWorld();
        return EntryResult::kEnd;
    }
    if (slot >= kFirstStoredSlot && slot <= kLastStoredSlot) {
        ChangeUserFlags(item->m_hObject, 0, UF_USABLE);
        g_pEngine->SetDeactivationMode(item->m_hObject, 1);
    }
    if (Charge(buyer, priced.m_Price)) item->SetBought(true);
    return EntryResult::kNext;
}

// The gun replaces what its slot holds; the old item pays back what it is worth.
EntryResult BuyGun(Player* buyer, const PricedEntry& priced, uint8_t id, GunServer* gun) {
    InventoryServer* inventory = buyer->GetInventory();
    gun->SetItem(id, priced.m_Bits);
    const int32_t slot = GunSlotFor(buyer->GetSpecialty(), priced.m_pGun->m_Class);
    if (slot < 0) {
        gun->RemoveFromWorld();
        return EntryResult::kNext;
    }
    // The marks go when the item leaves its owner: its value is taken first.
    const int32_t oldValue = Actor::GetItemValue(inventory->GetItem(slot));
    // Paid back first, cash near its top would lose the refund's part above
    // it: there the price goes first and the refund after.
    const bool chargeFirst = int64_t{buyer->GetCash()} + oldValue > std::numeric_limits<int32_t>::max();
    int32_t owed = 0;
    if (ItemBase* old = inventory->RemoveItem(slot)) {
        if (chargeFirst)
            owed = oldValue;
        else
            PayBack(buyer, oldValue);
        old->RemoveFromWorld();
    }
    if (!inventory->AddItemToSlot(gun, slot)) {
        PayBack(buyer, owed);
        gun->RemoveFromWorld();
        return EntryResult::kNext;
    }
    buyer->ShareVisibility(gun->m_hObject);
    if (Charge(buyer, priced.m_Price)) {
        gun->SetBought(true);
        gun->MarkAttachmentBought(priced.m_Bits);
    }
    PayBack(buyer, owed);
    return EntryResult::kNext;
}

EntryResult BuyEntry(Player* buyer, const BuyItemEntry& entry) {
    PricedEntry priced;
    if (!PriceEntry(entry, &priced)) return EntryResult::kNext;
    const bool checked = BuyGameType() != kGameTypeScripted && !IsFreeItem(entry.m_ItemId);
    if (checked && !CanAfford(buyer, priced.m_Price)) {
        Refuse(buyer, MID_BUY_ITEM);
        return EntryResult::kEnd;
    }
    const ClassHandle cls = g_pEngine->GetClass(priced.m_pGun ? "GunServer" : "EquipItemServer");
    if (!cls) return EntryResult::kEnd;
    ObjectCreateRecord record;
    record.Reset();
    ObjectEntryPoints* object = g_pEngine->CreateObject(cls, &record);
    if (!object) return EntryResult::kNext;
    if (priced.m_pGun) {
        if (auto* gun = dynamic_cast<GunServer*>(object)) return BuyGun(buyer, priced, entry.m_ItemId, gun);
    } else if (auto* item = dynamic_cast<ItemBase*>(object)) {
        return BuyEquipment(buyer, entry, priced, item);
    }
    g_pEngine->RemoveObject(object->m_hObject);
    return EntryResult::kNext;
}

void OnBuyItem(ClientHandle client, EngineMessage* reader) {
    auto request = std::make_unique<BuyItemRequest>();
    if (!ReadBuyItem(reader, request.get())) return;
    Player* buyer = Buyer(client);
    if (!buyer) return;
    const uint32_t count = request->m_Count < kMaxBuyEntries ? request->m_Count : kMaxBuyEntries;
    for (uint32_t i = 0; i < count; ++i)
        if (BuyEntry(buyer, request->m_Entries[i]) == EntryResult::kEnd) return;
}

// ---------------------------------------------------------------------------
// 56 and 58: one attachment on or off a gun in a slot. The owner's client
// draws the re-set gun again with its laser or light off: here it goes off
// too, with the word it was switched on by, and the others are told.

void TellGun(Player* buyer, GunServer* gun) {
    gun->SendAttachments();
    buyer->ShareVisibility(gun->m_hObject);
}

void OnBuyAttachment(ClientHandle client, EngineMessage* reader) {
    AttachmentRequest request;
    if (!ReadAttachmentRequest(reader, &request)) return;
    Player* buyer = Buyer(client);
    if (!buyer || request.m_Slot > kLastSlot) return;
    if (!buyer->GetInventory()->GetItem(request.m_Slot)) {
        Refuse(buyer, MID_BUY_ATTACHMENT);
        return;
    }
    GunServer* gun = NamedGun(buyer, request.m_Slot, request.m_GunId);
    if (!gun) return;
    if (!AttachmentRow(request.m_AttachmentId)) {
        Refuse(buyer, MID_BUY_ATTACHMENT);
        return;
    }
    const AttachmentInfo* attachment = OfferedAttachment(GunTable::Get(request.m_GunId), request.m_AttachmentId);
    if (!attachment) {
        Refuse(buyer, MID_BUY_ATTACHMENT);
        g_pEngine->SetErrorLocation("object\\GameServerShell", __LINE__);
        g_pEngine->ReportError("object", "CHEATER!! %s has requested an attachment that is not available to his gun.",
                               buyer->GetName());
        return;
    }
    if (!CanAfford(buyer, attachment->m_Price)) {
        Refuse(buyer, MID_BUY_ATTACHMENT);
        return;
    }
    const bool whole = Charge(buyer, attachment->m_Price);
    gun->SwitchOffLaserLight();
    gun->SetItem(request.m_GunId, static_cast<uint16_t>(gun->m_AttachmentWord | attachment->m_Bit));
    if (whole) gun->MarkAttachmentBought(attachment->m_Bit);
    TellGun(buyer, gun);
}

// 58: an attachment the gun carries comes off; its price comes back when it was bought.
void OnSellAttachment(ClientHandle client, EngineMessage* reader) {
    AttachmentRequest request;
    if (!ReadAttachmentRequest(reader, &request)) return;
    Player* buyer = Buyer(client);
    if (!buyer || request.m_Slot > kLastSlot) return;
    GunServer* gun = NamedGun(buyer, request.m_Slot, request.m_GunId);
    const AttachmentInfo* attachment = gun ? OfferedAttachment(GunTable::Get(request.m_GunId), request.m_AttachmentId) : nullptr;
    if (!attachment || !(gun->m_AttachmentWord & attachment->m_Bit)) return;
    if (gun->GetBoughtAttachments() & attachment->m_Bit) PayBack(buyer, attachment->m_Price);
    gun->UnmarkAttachmentBought(attachment->m_Bit);
    gun->SwitchOffLaserLight();
    gun->SetItem(request.m_GunId, static_cast<uint16_t>(gun->m_AttachmentWord & ~attachment->m_Bit));
    TellGun(buyer, gun);
}

// ---------------------------------------------------------------------------
// 57: items sold from their slots.

void OnSellItem(ClientHandle client, EngineMessage* reader) {
    auto request = std::make_unique<SellItemRequest>();
    if (!ReadSellItem(reader, request.get())) return;
    Player* buyer = Buyer(client);
    if (!buyer) return;
    InventoryServer* inventory = buyer->GetInventory();
    for (uint32_t i = 0; i < request->m_Count; ++i) {
        const SellItemEntry& entry = request->m_Entries[i];
        if (entry.m_Slot > kLastSlot) continue;
        ItemBase* item = inventory->GetItem(entry.m_Slot);
        if (!item) return;
        // A mission's item is carried, never sold: selling would destroy it for the round.
        if (item->GetKind() == ITEM_KIND_OBJECTIVE) return;
        const bool isGun = dynamic_cast<GunBase*>(item) != nullptr;
        const bool named = entry.m_GunId == item->GetItemId() || (entry.m_GunId == kPurchaseEquipmentGun && !isGun);
        if (!named) return;
        const int32_t value = Actor::GetItemValue(item);
        inventory->RemoveItem(entry.m_Slot);
        PayBack(buyer, value);
        item->RemoveFromWorld();
    }
}

// ---------------------------------------------------------------------------
// 59: armour, paid for with what the worn armour pays back. Armour that was
// given, not bought, counts towards the new armour but never comes out as cash.

void OnBuyArmour(ClientHandle client, EngineMessage* reader) {
    uint8_t type = kPurchaseArmourNoChange;
    if (!ReadBuyArmour(reader, &type)) return;
    Player* buyer = ClientMessages::GetPlayer(client);
    if (!buyer || type == kPurchaseArmourNoChange || type == buyer->GetArmour() || !buyer->CanWearArmour(type)) return;
    const int32_t price = GameServerShell::GetArmourPrice(type);
    const int32_t refund =
        buyer->IsArmourBought() ? buyer->GetArmourRefund() : std::min(buyer->GetArmourRefund(), price);
    if (!CanAfford(buyer, price - refund)) return;
    bool whole = true;
    if (buyer->GetSpecialty() == Actor::kSpecialtyVip) {
        // The VIP's cash takes no additions: the refund is set against the price.
        if (price > refund) whole = Charge(buyer, price - refund);
    } else if (int64_t{buyer->GetCash()} + refund > std::numeric_limits<int32_t>::max()) {
        // Paid back first, cash near its top would lose the refund's part above
        // it: the price goes first (all of it is covered there).
        whole = Charge(buyer, price);
        PayBack(buyer, refund);
    } else {
        PayBack(buyer, refund);
        whole = Charge(buyer, price);
    }
    buyer->SetArmour(type);
    if (whole) buyer->MarkArmourBought();
}

constexpr ClientMessageRow kPurchaseRows[] = {
    {MID_BUY_ITEM, &OnBuyItem},
    {MID_BUY_ATTACHMENT, &OnBuyAttachment},
    {MID_SELL_ITEM, &OnSellItem},
    {MID_CHANGE_AMMO, &OnSellAttachment},
    {MID_BUY_ARMOUR, &OnBuyArmour},
};

}  // namespace

ClientMessageFamily PurchaseMessages() { return {kPurchaseRows, std::size(kPurchaseRows)}; }
