#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/item_spawner.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_inventory.h"
#include "tests/support/test_values.h"

namespace {

using kntest::kPi;
const char* const kOwnerModel = "/models/test_owner.abc";

class InventoryActor : public Actor {
public:
    InventoryServer* GetInventory() const override { return inventory; }
    kntest::RecordingInventory* inventory = nullptr;
};

class WorldItem : public ItemBase {};

class TestSpawner : public ItemSpawner {};

using kntest::g_NoProps;
ClassDefinition g_ItemPlayerClass = MakeClassDefinition<InventoryActor>("Player", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_ItemAiPlayerClass =
    MakeClassDefinition<InventoryActor>("aiPlayer", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_OtherClass = MakeClassDefinition<InventoryActor>("Hostage", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_ItemClass = MakeClassDefinition<WorldItem>("KnTestItem", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_SpawnerClass =
    MakeClassDefinition<TestSpawner>("KnTestSpawner", &g_ClassDef_BaseVirtual, 0, g_NoProps);

class ItemBaseServerTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_ItemPlayerClass, &g_ItemAiPlayerClass, &g_OtherClass, &g_ItemClass,
                                      &g_SpawnerClass};
        engine.RegisterClasses(classes, 5);
        ObjectLists::Reserve();
    }
    void TearDown() override {
        ObjectLists::ClearDroppedObjects();
        // Objects go while the engine is bound and the recording inventory lives.
        engine.RemoveAllObjects();
        BoundEngineTest::TearDown();
    }

    template <class T>
    T* Create(const char* className, const Vector3& pos = Vector3(), const char* model = "") {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", model);
        T* object = dynamic_cast<T*>(engine.CreateObject(engine.GetClass(className), &record));
        // Characters are created with the default model; give them the one asked for, as a class model would.
        if (object != nullptr && model[0] != '\0') {
            std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", model);
            g_pEngineCommon->SetObjectFilenames(object->m_hObject, &record);
        }
        return object;
    }
    WorldItem* MakeItem(uint32_t id) {
        WorldItem* item = Create<WorldItem>("KnTestItem", Vector3(1.0f, 2.0f, 3.0f));
        item->SetItemId(id);
        return item;
    }
    InventoryActor* MakeCharacter(const char* className) {
        InventoryActor* character = Create<InventoryActor>(className, Vector3(0.0f, 100.0f, 0.0f), kOwnerModel);
        character->inventory = &inventory;
        character->m_LifeState = kntest::kAlive;
        return character;
    }
    standin::ObjectInfo Info(ObjectHandle object) {
        standin::ObjectInfo info;
        EXPECT_TRUE(core().Inspect(object, &info));
        return info;
    }

    kntest::RecordingInventory inventory;
};

TEST_F(ItemBaseServerTest, CreationGivesAFreeWorldItemWithItsPhysics) {
    WorldItem* item = MakeItem(ITEM_NOTHING);
    const standin::ObjectInfo info = Info(item->m_hObject);
    EXPECT_EQ(info.model, "/models/default.abc");
    EXPECT_EQ(info.skins[0], "/skins/default.dtx");
    EXPECT_EQ(info.flags0, 0x9u);
    EXPECT_FLOAT_EQ(info.forceCeiling, 200.0f);
    EXPECT_FLOAT_EQ(info.friction, 5.0f);
    EXPECT_FLOAT_EQ(info.mass, 1000.0f);
    EXPECT_EQ(item->GetItemKind(), ITEM_KIND_NONE);
    EXPECT_TRUE(item->IsPickupAllowed());
}

TEST_F(ItemBaseServerTest, SettingAnIdShowsTheItemAndClearingHidesItButKeepsTheSpawner) {
    WorldItem* item = MakeItem(ITEM_NOTHING);
    TestSpawner spawner;
    item->SetSpawner(&spawner);
    item->SetItemId(5);
    EXPECT_EQ(Info(item->m_hObject).userFlags & 1u, 1u);
    EXPECT_EQ(Info(item->m_hObject).deactivationMode, 0u);
    for (uint32_t id : {255u, 200u, 128u}) {
        SCOPED_TRACE(id);
        item->SetItemId(id);
        EXPECT_EQ(Info(item->m_hObject).userFlags & 1u, 0u);
        EXPECT_EQ(Info(item->m_hObject).deactivationMode, 1u);
        EXPECT_EQ(item->GetSpawner(), &spawner);
        EXPECT_EQ(item->GetTableIndex(), kItemNoRow);
    }
}

TEST_F(ItemBaseServerTest, AnOwnedItemHidesItsWorldObject) {
    WorldItem* item = MakeItem(5);
    InventoryActor* owner = MakeCharacter("Player");
    item->SetOwner(owner);
    EXPECT_EQ(Info(item->m_hObject).flags0 & 0x9u, 0u);
    item->SetOwner(nullptr);
    EXPECT_EQ(item->GetOwner(), nullptr);
}

struct PickupCase {
    const char* name;
    const char* activatorClass;  // null: no activator
    bool pickupAllowed;
    uint8_t inventoryAnswer;
    bool offered;
    bool taken;
    int32_t lifeState = kntest::kAlive;
};

TEST_F(ItemBaseServerTest, OnlyPlayersAndBotsPickUpAnAllowedItem) {
    const PickupCase cases[] = {
        {"player", "Player", true, 0, true, true},
        {"bot", "aiPlayer", true, 3, true, true},
        {"other character class", "Hostage", true, 0, false, false},
        {"no activator", nullptr, true, 0, false, false},
        {"pick-up disabled, even for a player", "Player", false, 0, false, false},
        {"inventory full", "Player", true, INV_NOTHING, true, false},
        // A client may name an item near a body that cannot act: nothing is taken.
        {"player down", "Player", true, 0, false, false, 4},
        {"player dead", "Player", true, 0, false, false, 6},
        {"player counted alive while observing", "Player", true, 0, false, false, 7},
        {"player fading in at a spawn", "Player", true, 0, false, false, 10},
    };
    for (const PickupCase& c : cases) {
        SCOPED_TRACE(c.name);
        inventory = kntest::RecordingInventory();
        inventory.addAnswer = c.inventoryAnswer;
        WorldItem* item = MakeItem(5);
        ObjectLists::AddDroppedObject(item);
        item->SetPickupAllowed(c.pickupAllowed);
        ObjectHandle activator = nullptr;
        if (c.activatorClass != nullptr) {
            InventoryActor* character = MakeCharacter(c.activatorClass);
            character->m_LifeState = c.lifeState;
            activator = character->m_hObject;
        }
        item->OnActivate(activator);
        EXPECT_EQ(inventory.added.size(), c.offered ? 1u : 0u);
        bool listed = false;
        for (BaseClass* o = ObjectLists::NextDroppedObject(nullptr); o; o = ObjectLists::NextDroppedObject(o))
            listed = listed || o == item;
        EXPECT_EQ(listed, !c.taken);
        ObjectLists::ClearDroppedObjects();
    }
}

TEST_F(ItemBaseServerTest, TakingASpawnersItemMarksTheSpawnerDue) {
    TestSpawner* spawner = Create<TestSpawner>("KnTestSpawner");
    WorldItem* item = MakeItem(5);
    spawner->m_Due = 0;
    spawner->m_hCurrentItem = item->m_hObject;
    item->SetSpawner(spawner);
    item->OnActivate(MakeCharacter("Player")->m_hObject);
    EXPECT_EQ(spawner->m_Due, 1);
    EXPECT_EQ(spawner->CurrentItem(), nullptr);
    EXPECT_EQ(item->GetSpawner(), nullptr);
}

TEST_F(ItemBaseServerTest, DestroyingAnItemTakesItOutOfItsActorsInventory) {
    InventoryActor* owner = MakeCharacter("Player");
    WorldItem* item = MakeItem(5);
    item->SetOwner(owner);
    engine.RemoveObject(item->m_hObject);
    core().FlushRemovals();
    ASSERT_EQ(inventory.removedObjects.size(), 1u);
    EXPECT_EQ(inventory.removedObjects[0], static_cast<ItemBase*>(item));

    // An owner that went first (a world torn down in any order) is not reached.
    InventoryActor* gone = MakeCharacter("Player");
    WorldItem* orphan = MakeItem(5);
    orphan->SetOwner(gone);
    engine.RemoveObject(gone->m_hObject);
    core().FlushRemovals();
    engine.RemoveObject(orphan->m_hObject);
    core().FlushRemovals();
    EXPECT_EQ(inventory.removedObjects.size(), 1u);
}

// A dropped item the engine takes away (notification 10, or any removal)
// leaves the dropped list: bots walk it and a round reset removes what it holds.
TEST_F(ItemBaseServerTest, ADroppedItemThatGoesLeavesTheDroppedList) {
    WorldItem* gone = MakeItem(5);
    WorldItem* kept = MakeItem(6);
    ObjectLists::AddDroppedObject(gone);
    ObjectLists::AddDroppedObject(kept);
    gone->OnEngineNotify10();
    core().FlushRemovals();

    std::vector<BaseClass*> listed;
    for (BaseClass* o = ObjectLists::NextDroppedObject(nullptr); o; o = ObjectLists::NextDroppedObject(o))
        listed.push_back(o);
    EXPECT_EQ(listed, std::vector<BaseClass*>{kept});

    // The list has room again, and a round reset takes out only what lies in the world.
    for (int i = 0; i < 14; ++i) ObjectLists::AddDroppedObject(MakeItem(5));
    ObjectLists::ClearDroppedObjects();
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), 0u);
}

// An item whose removal is under way (the oldest pushed out of a full dropped
// list, or every one at a round reset) stays in the world until the frame
// ends: a character using it meanwhile must not take it, or it would leave
// his inventory again as the engine takes it away.
TEST_F(ItemBaseServerTest, AnItemOnItsWayOutOfTheWorldIsNotPickedUp) {
    std::vector<WorldItem*> items;
    for (int i = 0; i < ObjectLists::kMaxDroppedObjects + 1; ++i) items.push_back(MakeItem(5));
    for (WorldItem* item : items) ObjectLists::AddDroppedObject(item);
    InventoryActor* taker = MakeCharacter("Player");
    items[0]->OnActivate(taker->m_hObject);
    EXPECT_TRUE(inventory.added.empty());
    core().FlushRemovals();
    EXPECT_TRUE(inventory.removedObjects.empty());

    ObjectLists::ClearDroppedObjects();
    items[1]->OnActivate(taker->m_hObject);
    EXPECT_TRUE(inventory.added.empty());

    // Nor one the engine told to go (notification 10), still on the list until then.
    WorldItem* leaving = MakeItem(5);
    ObjectLists::AddDroppedObject(leaving);
    leaving->OnEngineNotify10();
    leaving->OnActivate(taker->m_hObject);
    EXPECT_TRUE(inventory.added.empty());

    // One still listed is taken as before.
    WorldItem* fresh = MakeItem(5);
    ObjectLists::AddDroppedObject(fresh);
    fresh->OnActivate(taker->m_hObject);
    EXPECT_EQ(inventory.added.size(), 1u);
}

// An objective item (a bomb, a capture item) taken out at a round's end stays
// in the world until the frame ends: nobody may take it meanwhile.
class ObjectiveItem : public WorldItem {
public:
    int32_t GetKind() const override { return 4; }
};
ClassDefinition g_ObjectiveItemClass =
    MakeClassDefinition<ObjectiveItem>("EquipItemServer", &g_ClassDef_BaseVirtual, 0, g_NoProps);

TEST_F(ItemBaseServerTest, AnObjectiveItemTakenOutAtRoundEndIsNotPickedUp) {
    ClassDefinition* classes[] = {&g_ObjectiveItemClass};
    engine.RegisterClasses(classes, 1);
    ObjectiveItem* bomb = Create<ObjectiveItem>("EquipItemServer", Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_NE(bomb, nullptr);
    bomb->SetItemId(5);
    const ObjectHandle handle = bomb->m_hObject;
    InventoryActor* taker = MakeCharacter("Player");

    UTIL_RemoveObjectiveItems();
    bomb->OnActivate(taker->m_hObject);
    EXPECT_TRUE(inventory.added.empty());
    core().FlushRemovals();
    standin::ObjectInfo info;
    EXPECT_FALSE(core().Inspect(handle, &info));  // it went as before
}

// Floor placement under the owner's right hand, 50 units above the owner at y 100.
class DropToFloorTest : public ItemBaseServerTest {
protected:
    void SetUp() override {
        ItemBaseServerTest::SetUp();
        Transform hand;
        hand.m_Pos = Vector3(0.0f, 50.0f, 0.0f);
        core().SetModelSocket(kOwnerModel, "right_hand", hand);
        owner = MakeCharacter("Player");
    }
    WorldItem* HeldItem(uint32_t id) {
        WorldItem* item = MakeItem(id);
        item->m_Droppable = 1;
        item->SetOwner(owner);
        return item;
    }
    // The yaw DropToFloor will pick, without using up the generator's value.
    static float NextYaw() {
        const RandomState saved = g_RandomState;
        const uint32_t degrees = UTIL_Random() % 360;
        g_RandomState = saved;
        return static_cast<float>(degrees) * kPi / 180.0f;
    }
    Rotation Euler(float pitch, float yaw, float roll) {
        Rotation r;
        g_pEngineMath->SetupEuler(&r, pitch, yaw, roll);
        return r;
    }

    InventoryActor* owner = nullptr;
};

void ExpectRotationNear(const Rotation& a, const Rotation& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

TEST_F(DropToFloorTest, AGunLiesOnItsSideOnTheFloorWithAWholeDegreeYaw) {
    core().SetGroundPlane(true, 10.0f);
    WorldItem* gun = HeldItem(5);
    const float yaw = NextYaw();
    gun->DropToFloor();
    const standin::ObjectInfo info = Info(gun->m_hObject);
    EXPECT_FLOAT_EQ(info.pos.y, 12.5f);
    ExpectRotationNear(info.rot, Euler(0.0f, yaw, kPi / 2.0f));
    EXPECT_EQ(info.flags0 & 0x9u, 0x9u);
    Vector3 dims;
    g_pEnginePhysics->GetObjectDims(gun->m_hObject, &dims);
    EXPECT_FLOAT_EQ(dims.x, 16.0f);
}

TEST_F(DropToFloorTest, EquipmentStandsUprightAndFallsEightyUnitsWithoutAFloor) {
    WorldItem* item = HeldItem(70);
    const float yaw = NextYaw();
    item->DropToFloor();
    const standin::ObjectInfo info = Info(item->m_hObject);
    EXPECT_FLOAT_EQ(info.pos.y, 150.0f - 80.0f);
    ExpectRotationNear(info.rot, Euler(0.0f, yaw, 0.0f));
}

TEST_F(DropToFloorTest, AnObjectHitHasNoPolygonAndLeavesTheItemWhereItIs) {
    core().SetGroundPlane(true, 0.0f);
    ObjectCreateRecord record;
    record.m_Flags = OF_RAY_HIT;
    record.m_Pos = Vector3(0.0f, 60.0f, 0.0f);
    ObjectHandle crate = core().CreatePlainObject(record);
    g_pEnginePhysics->SetObjectDims(crate, Vector3(10.0f, 10.0f, 10.0f));
    WorldItem* item = HeldItem(5);
    item->DropToFloor();
    EXPECT_EQ(core().ConsoleLines().back(), "No VALID POLY FOUND!");
    EXPECT_FLOAT_EQ(Info(item->m_hObject).pos.y, 2.0f);
    // Left where it is, but shown and free to take like any dropped item:
    // hidden, a bomb or gun dropped over a crate was lost to everybody.
    EXPECT_EQ(Info(item->m_hObject).flags0 & 0x9u, 0x9u);
    EXPECT_NE(g_pEngine->GetObjectUserFlags(item->m_hObject) & UF_USABLE, 0u);

    // The ray passes objects flagged 0x800 and reaches the floor.
    g_pEngine->SetObjectUserFlags(crate, 0x800);
    item->DropToFloor();
    EXPECT_FLOAT_EQ(Info(item->m_hObject).pos.y, 2.5f);
}

TEST_F(DropToFloorTest, NothingMovesWithoutTheDroppableFlagOrAHandSocket) {
    WorldItem* item = HeldItem(5);
    item->m_Droppable = 0;
    item->DropToFloor();
    EXPECT_FLOAT_EQ(Info(item->m_hObject).pos.y, 2.0f);

    InventoryActor* handless = Create<InventoryActor>("Player", Vector3(), "/models/no_hands.abc");
    WorldItem* other = MakeItem(5);
    other->m_Droppable = 1;
    other->SetOwner(handless);
    other->DropToFloor();
    EXPECT_FLOAT_EQ(Info(other->m_hObject).pos.y, 2.0f);
}

}  // namespace
