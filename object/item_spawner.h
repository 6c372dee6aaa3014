// What GunSpawner and EquipItemSpawner share with the items they place: the
// due flag and the link to the item they made last.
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
        m_pCurrentItem = nullptr;
    }

    uint8_t m_Due = 1;
    ItemBase* m_pCurrentItem = nullptr;
};
