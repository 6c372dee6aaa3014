/*
 * Checks how an item id is split into a kind and a table row, and what the item classes do with
 * it. The first tests compare the plain ItemBase, which stores kind and row but never becomes
 * present by itself, with GunBase and EquipItemBase, which look the row up. In client builds a
 * second fixture follows the model object an item owns, from creation to removal, by inspecting
 * the engine's record of it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_base.h"
#include "common/item_ids.h"
#include "common/util.h"
#include "tests/support/engine_fixture.h"

namespace {

class ItemIdTest : public kntest::BoundEngineTest {};

// One id and what must come of it. The row is the id's offset within its range: 0 to 63 are guns
// and 64 to 127 equipment, so id 81 is equipment row 81 - 64 = 17. From 128 on there is no kind
// and the row is 255.
struct IdCase {
    uint32_t id;
    int32_t kind;
    uint32_t row;
    bool present;  // once the gun or equipment base applied the id
    uint16_t price;
};

TEST_F(ItemIdTest, KindRowPresenceAndPriceOfEachIdRange) {
    GunTable::Bind();
    EquipmentTable::Bind();
    // The gun prices are read from g_GunInfoRows while this array is built, so it has to come
    // after the Bind calls. Ids 34 and 35, and 81 and 82, sit on either side of the last filled
    // row of their range.
    const IdCase cases[] = {
        {0, ITEM_KIND_GUN, 0, true, g_GunInfoRows[0].m_Price},
        {34, ITEM_KIND_GUN, 34, true, g_GunInfoRows[34].m_Price},
        {35, ITEM_KIND_GUN, 35, false, 0},  // past the gun rows
        {63, ITEM_KIND_GUN, 63, false, 0},
        {64, ITEM_KIND_EQUIPMENT, 0, true, 275},
        {81, ITEM_KIND_EQUIPMENT, 17, true, 0},
        {82, ITEM_KIND_EQUIPMENT, 18, false, 0},  // past the equipment rows
        {127, ITEM_KIND_EQUIPMENT, 63, false, 0},
        {128, ITEM_KIND_NONE, 255, false, 0},
        {200, ITEM_KIND_NONE, 255, false, 0},
        {255, ITEM_KIND_NONE, 255, false, 0},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ItemKindOfId(c.id), c.kind);
        EXPECT_EQ(ItemRowOfId(c.id), c.row);

        ItemBase item;
        item.SetItemId(c.id);
        EXPECT_EQ(item.GetItemKind(), c.kind);
        EXPECT_EQ(item.GetTableIndex(), c.row);
        EXPECT_FALSE(item.IsPresent());  // only a row applied by a subclass makes it present
        EXPECT_EQ(item.GetPrice(c.id), 0);

        GunBase gun;
        EquipItemBase equipment;
        gun.SetItemId(c.id);
        equipment.SetItemId(c.id);
        // Ids of no kind are asked of the equipment base as well, so 128 and above go down the
        // same path as equipment.
        const bool present = c.kind == ITEM_KIND_GUN ? gun.IsPresent() : equipment.IsPresent();
        EXPECT_EQ(present, c.present);
        if (c.kind == ITEM_KIND_GUN) {
            EXPECT_FALSE(equipment.IsPresent());  // a gun id has no equipment row
        }
        const uint16_t price = c.kind == ITEM_KIND_GUN ? gun.GetPrice(c.id) : equipment.GetPrice(c.id);
        EXPECT_EQ(price, c.price);
        if (!c.present) {
            // Ids without a row act like 255 in the gun and equipment bases.
            EXPECT_EQ(equipment.GetTableIndex(), kItemNoRow);
            EXPECT_EQ(equipment.GetItemId(), ITEM_NOTHING);
        } else if (c.kind == ITEM_KIND_EQUIPMENT) {
            EXPECT_EQ(equipment.GetItemId(), c.id);
        }
    }
}

TEST_F(ItemIdTest, SlotsOutsideTheInventoryBecomeNone) {
    // Slots 0 to 10 pass unchanged. The nearest values outside, -1 and 11, already become
    // INV_NOTHING.
    const int32_t cases[][2] = {{0, 0}, {10, 10}, {11, INV_NOTHING}, {-1, INV_NOTHING}, {255, INV_NOTHING}};
    for (const auto& c : cases) EXPECT_EQ(ValidateInventorySlot(c[0]), c[1]) << c[0];
}

TEST_F(ItemIdTest, ActivationAndPickupFlagsOfTheBase) {
    ItemBase item;
    EXPECT_TRUE(item.IsPickupAllowed());
    EXPECT_EQ(item.Activate(), 0.0f);
    EXPECT_TRUE(item.IsActive());
    EXPECT_EQ(item.Deactivate(), 0.0f);
    EXPECT_FALSE(item.IsActive());
    item.SetEnabled(false);
    EXPECT_FALSE(item.IsPickupAllowed());
}

#if defined(KN_CLIENT_BUILD)
class ClientItemTest : public kntest::BoundEngineTest {
protected:
    standin::ObjectInfo Info(ObjectHandle object) {
        standin::ObjectInfo info;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_TRUE(core().Inspect(object, &info));
        return info;
    }
};

TEST_F(ClientItemTest, CreateModelMakesAHiddenDefaultModelOnce) {
    const size_t before = core().LiveObjectCount();
    ObjectHandle model = nullptr;
    {
        // The inner scope ends the item's life before the last checks. The model handle is
        // declared outside it, so the engine can still be asked about the object afterwards.
        ItemBase item(true);
        model = item.GetModelObject();
        ASSERT_NE(model, nullptr);
        standin::ObjectInfo info = Info(model);
        EXPECT_EQ(info.type, 1u);
        EXPECT_EQ(info.flags0, 0xC0u);
        EXPECT_EQ(info.flags1, 0x20u);
        EXPECT_EQ(info.model, "/models/default.abc");
        EXPECT_EQ(info.skins[0], "/skins/default.dtx");
        EXPECT_EQ(info.clientFlags & 0x4u, 0x4u);
        EXPECT_EQ(info.userFlags, 16u);
        EXPECT_FALSE(UTIL_RayFilterSkipItems(model, nullptr)) << "the item ray filter skips item models";
        EXPECT_TRUE(UTIL_RayFilterSkipCharacters(model, nullptr));

        // A second call reuses the object and gives it the default files again.
        ObjectCreateRecord other;
        // The file name is changed first so that the second CreateModel has something to undo.
        // Without this the default name would be found even if that call did nothing.
        std::snprintf(other.m_Filename, sizeof(other.m_Filename), "%s", "/models/other.abc");
        g_pEngineCommon->SetObjectFilenames(model, &other);
        item.CreateModel();
        EXPECT_EQ(item.GetModelObject(), model);
        EXPECT_EQ(Info(model).model, "/models/default.abc");
        EXPECT_EQ(core().LiveObjectCount(), before + 1);
    }
    // Removals are flushed before the lookup, so that the object is gone from the engine's records
    // when Inspect is asked for it.
    core().FlushRemovals();
    standin::ObjectInfo gone;
    EXPECT_FALSE(core().Inspect(model, &gone));  // the destructor removed it
}

TEST_F(ClientItemTest, ClearingHidesTheModelAndDropsTheSpawnerLink) {
    ItemBase item(true);
    ObjectHandle model = item.GetModelObject();
    // Two flags go in, 0x1 | 0x8 = 0x9, and 0x8 must be left: clearing the item takes away 0x1
    // alone and does not reset the whole flag word.
    g_pEngineCommon->SetObjectFlags(model, 0, 0x1 | 0x8);
    item.SetItemId(5);
    item.SetSpawner(reinterpret_cast<ItemSpawner*>(&item));  // any non-null link
    item.SetItemId(ITEM_NOTHING);
    EXPECT_EQ(item.GetSpawner(), nullptr);
    EXPECT_EQ(Info(model).flags0, 0x8u);
    EXPECT_EQ(item.GetOwner(), nullptr);
}
#endif

}  // namespace
