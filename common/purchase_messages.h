// The buy menu's requests to the server (ids 55-59; 146 carries no fields):
// the fields the client writes, read in its order into plain records.
#pragma once

#include <cstdint>

#include "platform/engine/engine_message.h"

constexpr uint8_t kPurchaseAnySlot = 255;          // MID_BUY_ITEM: the server picks the slot
constexpr uint8_t kPurchaseEquipmentGun = 255;     // MID_SELL_ITEM: the entry is equipment, not a gun
constexpr uint8_t kPurchaseArmourNoChange = 255;   // MID_BUY_ARMOUR
constexpr uint8_t kPurchaseMaxAttachments = 4;     // per MID_BUY_ITEM entry
constexpr uint32_t kPurchaseMaxEntries = 255;      // the entry count is one byte

struct BuyItemEntry {
    uint8_t m_Slot = kPurchaseAnySlot;
    uint8_t m_ItemId = 255;
    uint8_t m_AttachmentCount = 0;
    uint8_t m_Attachments[kPurchaseMaxAttachments] = {};
};

// MID_BUY_ITEM (55): byte count; per entry byte slot, byte ItemId, byte n, n attachment ids.
struct BuyItemRequest {
    uint32_t m_Count = 0;
    BuyItemEntry m_Entries[kPurchaseMaxEntries];
};

// MID_BUY_ATTACHMENT (56) and MID_CHANGE_AMMO (58): byte slot, byte gun ItemId, byte attachment id.
struct AttachmentRequest {
    uint8_t m_Slot = 0;
    uint8_t m_GunId = 255;
    uint8_t m_AttachmentId = 0;
};

struct SellItemEntry {
    uint8_t m_Slot = 0;
    uint8_t m_GunId = kPurchaseEquipmentGun;  // the slot item's own id; 255 also names equipment
};

// MID_SELL_ITEM (57): byte count; per entry byte slot and byte ItemId, as the
// buy menu writes it (1, slot, item).
struct SellItemRequest {
    uint32_t m_Count = 0;
    SellItemEntry m_Entries[kPurchaseMaxEntries];
};

// Each reader reads every field first and answers false, leaving nothing to
// act on, when the message ended early or an entry names more than four
// attachments (the record holds four). Values are not judged here.
bool ReadBuyItem(EngineMessage* reader, BuyItemRequest* out);
bool ReadAttachmentRequest(EngineMessage* reader, AttachmentRequest* out);
bool ReadSellItem(EngineMessage* reader, SellItemRequest* out);
bool ReadBuyArmour(EngineMessage* reader, uint8_t* armourType);
