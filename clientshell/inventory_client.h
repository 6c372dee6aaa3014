// The local player's inventory (built later): its eleven slots and the
// calls the shell makes.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "common/item_base.h"

class InventoryClient {
public:
    static constexpr int32_t kSlotCount = 11;
    static constexpr int32_t kObjectiveSlot = 10;

    void HolsterAll() { ClientSeamTrace("InventoryClient::HolsterAll"); }
    void ResetAll() { ClientSeamTrace("InventoryClient::ResetAll"); }
    int32_t GetCurrentSlot() const { return m_CurrentSlot; }
    // The item in a slot; null for an empty slot or one outside 0-10.
    ItemBase* GetItem(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? m_Items[slot] : nullptr; }
    // The item id of the current slot's item; 255 when it holds none.
    uint8_t GetCurrentItemId() const {
        const ItemBase* item = GetItem(m_CurrentSlot);
        return item ? static_cast<uint8_t>(item->GetItemId()) : 255;
    }

    int32_t m_CurrentSlot = 0;
    ItemBase* m_Items[kSlotCount] = {};  // not owned
};
