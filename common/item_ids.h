// One-byte item ids, the kinds and rows they map to, and the inventory slots.
// Shared by client, server and every message that names an item.
#pragma once

#include <cstdint>

using ItemId = uint8_t;

constexpr ItemId ITEM_NOTHING = 255;
constexpr uint32_t kItemLastGunId = 63;
constexpr uint32_t kItemFirstEquipmentId = 64;
constexpr uint32_t kItemLastEquipmentId = 127;
constexpr uint32_t kItemNoRow = 255;

enum ItemKind : int32_t {
    ITEM_KIND_GUN = 0,
    ITEM_KIND_EQUIPMENT = 1,  // until an equipment row refines it
    ITEM_KIND_GRENADE = 2,
    ITEM_KIND_GEAR = 3,  // medic pack, LAW, vision devices, C4 charges, detector, knife, gas mask
    ITEM_KIND_OBJECTIVE = 4,
    ITEM_KIND_NONE = 5,
};

enum InventorySlot : int32_t {
    INV_PRIMARY_WEAPON = 0,
    INV_SECONDARY_WEAPON = 1,
    INV_SIDEARM = 2,
    INV_GRENADE1 = 3,
    INV_GRENADE2 = 4,
    INV_GRENADE3 = 5,
    INV_EQUIPMENT1 = 6,
    INV_EQUIPMENT2 = 7,
    INV_EQUIPMENT3 = 8,
    INV_KNIFE = 9,
    INV_OBJECTIVE_ITEM = 10,
    INV_NOTHING = 255,
};
constexpr int32_t kInventorySlotCount = 11;

// The equipment ids of the table's rows.
enum EquipmentItemId : uint32_t {
    ITEM_FRAG_GRENADE = 64,
    ITEM_SMOKE_GRENADE = 65,
    ITEM_GAS_GRENADE = 66,
    ITEM_FLASH_GRENADE = 67,
    ITEM_MEDIC_PACK = 68,
    ITEM_LAW = 69,
    ITEM_NIGHT_VISION = 70,
    ITEM_THERMAL_VISION = 71,
    ITEM_REMOTE_C4 = 72,
    ITEM_TIMED_C4 = 73,
    ITEM_LIFE_SIGNS_DETECTOR = 74,
    ITEM_KNIFE = 75,
    ITEM_GAS_MASK = 76,
    ITEM_CROSS = 77,
    ITEM_C4_BOMB = 78,
    ITEM_C4_DIFFUSE_BOMB = 79,
    ITEM_ANTARCTICA_OBJECT1 = 80,
    ITEM_ANTARCTICA_OBJECT2 = 81,
};

// 0 gun (0-63), 1 equipment (64-127), 5 for everything else.
constexpr ItemKind ItemKindOfId(uint32_t id) {
    if (id <= kItemLastGunId) return ITEM_KIND_GUN;
    if (id <= kItemLastEquipmentId) return ITEM_KIND_EQUIPMENT;
    return ITEM_KIND_NONE;
}

// The table index of an id: the gun row, the equipment row (id - 64) or 255.
// The index can lie past the rows of its table; row lookups guard that.
constexpr uint32_t ItemRowOfId(uint32_t id) {
    if (id <= kItemLastGunId) return id;
    if (id <= kItemLastEquipmentId) return id - kItemFirstEquipmentId;
    return kItemNoRow;
}

// The way back from kind field and index to the id.
constexpr ItemId ItemIdOfRow(int32_t kind, uint32_t row) {
    if (row == kItemNoRow) return ITEM_NOTHING;
    if (kind == ITEM_KIND_GUN && row <= kItemLastGunId) return static_cast<ItemId>(row);
    if (kind == ITEM_KIND_EQUIPMENT && row <= kItemLastEquipmentId - kItemFirstEquipmentId) {
        return static_cast<ItemId>(row + kItemFirstEquipmentId);
    }
    return ITEM_NOTHING;
}

// Slot numbers outside 0-10 become 255.
constexpr int32_t ValidateInventorySlot(int32_t slot) {
    return slot >= 0 && slot < kInventorySlotCount ? slot : INV_NOTHING;
}
