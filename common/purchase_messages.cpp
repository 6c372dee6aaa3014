/*
 * Decodes purchase requests from a message reader into plain records, byte by byte in wire order.
 * The list readers set the count to zero first and store the real one only after the final overrun
 * check, so a failed read leaves an empty list even if entries were partly filled. A one-byte
 * count cannot exceed the 255 entries a record holds.
 */
#include "common/purchase_messages.h"

bool ReadBuyItem(EngineMessage* reader, BuyItemRequest* out) {
    if (reader == nullptr || out == nullptr) return false;
    out->m_Count = 0;
    const uint32_t count = reader->ReadByte();
    for (uint32_t i = 0; i < count; ++i) {
        BuyItemEntry& entry = out->m_Entries[i];
        entry.m_Slot = reader->ReadByte();
        entry.m_ItemId = reader->ReadByte();
        entry.m_AttachmentCount = reader->ReadByte();
        // Checked before the loop below, which would otherwise write past the four-element array.
        if (entry.m_AttachmentCount > kPurchaseMaxAttachments) return false;
        for (uint32_t a = 0; a < entry.m_AttachmentCount; ++a) entry.m_Attachments[a] = reader->ReadByte();
        if (reader->IsOverrun()) return false;
    }
    if (reader->IsOverrun()) return false;
    out->m_Count = count;
    return true;
}

bool ReadAttachmentRequest(EngineMessage* reader, AttachmentRequest* out) {
    if (reader == nullptr || out == nullptr) return false;
    // Filled locally so that a short message leaves the caller's record untouched.
    AttachmentRequest request;
    request.m_Slot = reader->ReadByte();
    request.m_GunId = reader->ReadByte();
    request.m_AttachmentId = reader->ReadByte();
    if (reader->IsOverrun()) return false;
    *out = request;
    return true;
}

bool ReadSellItem(EngineMessage* reader, SellItemRequest* out) {
    if (reader == nullptr || out == nullptr) return false;
    out->m_Count = 0;
    const uint32_t count = reader->ReadByte();
    for (uint32_t i = 0; i < count; ++i) {
        SellItemEntry& entry = out->m_Entries[i];
        entry.m_Slot = reader->ReadByte();
        entry.m_GunId = reader->ReadByte();
    }
    // One check after the loop is enough, since no value read inside it is used as a length.
    if (reader->IsOverrun()) return false;
    out->m_Count = count;
    return true;
}

bool ReadBuyArmour(EngineMessage* reader, uint8_t* armourType) {
    if (reader == nullptr || armourType == nullptr) return false;
    const uint8_t type = reader->ReadByte();
    if (reader->IsOverrun()) return false;
    *armourType = type;
    return true;
}
