// The server character's inventory as the items reach it. The full inventory
// (slot rules, current item, drop) replaces these least-true bodies: a
// character without an inventory takes nothing.
#pragma once

#include <cstdint>

class ItemBase;

class InventoryServer {
public:
    virtual ~InventoryServer() = default;

    // Places the item where the slot rules put it; the slot, or 255 when no slot takes it.
    virtual uint8_t AddItem(ItemBase* item);
    // Takes the item out of the slot 0-10 and gives it back; null when empty.
    virtual ItemBase* RemoveItem(int32_t slot);
    // Takes a given item out of whatever slot holds it.
    virtual void RemoveObject(ItemBase* item);
    // The item of the current slot and that slot; 255 and no item when none is
    // held (an item no longer present is taken out and its object removed).
    virtual uint8_t GetCurrentItem(ItemBase** out) {
        if (out) *out = nullptr;
        return 255;
    }
};
