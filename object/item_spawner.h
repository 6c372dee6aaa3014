// What GunSpawner and EquipItemSpawner share with the items they place: the
// due flag and the link to the item they made last (a handle: the item may be
// removed without being taken).
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class ItemBase;

class ItemSpawner : public BaseVirtual {
public:
    ItemSpawner() : BaseVirtual(0) {}

    // Taken item: the next round places a new one.
    void MarkDue() {
        m_Due = 1;
        m_hCurrentItem = nullptr;
    }
    // The item made last while it exists; null once taken or gone.
    ItemBase* CurrentItem() const;

    uint8_t m_Due = 1;
    ObjectHandle m_hCurrentItem = nullptr;
};
