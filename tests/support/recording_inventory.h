// A server inventory that records what the items ask of it and answers
// AddItem with a slot the test chooses (255: no room).
#pragma once

#if defined(KN_SERVER_BUILD)

#include <vector>

#include "object/inventory_server.h"

namespace kntest {

class RecordingInventory : public InventoryServer {
public:
    uint8_t AddItem(ItemBase* item) override {
        added.push_back(item);
        return addAnswer;
    }
    ItemBase* RemoveItem(int32_t slot) override {
        removedSlots.push_back(slot);
        return nullptr;
    }
    void RemoveObject(ItemBase* item) override { removedObjects.push_back(item); }

    uint8_t addAnswer = 0;
    std::vector<ItemBase*> added;
    std::vector<int32_t> removedSlots;
    std::vector<ItemBase*> removedObjects;
};

}  // namespace kntest

#endif
