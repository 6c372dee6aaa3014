/*
 * Exercises a character's inventory on a test engine: which slot an item lands in or whether it is
 * refused, what the owner's client and the other clients are told, and where the item's model
 * hangs. The fixture registers small gun and equipment classes, binds the item tables and gives
 * the owner's model its sockets, all before a helper creates an object. A typical test adds items,
 * moves the hand with SelectSlot, SelectSlotNow or QueueSlotChange, and then compares slots, live
 * attachments and sent messages. Slot 255 means no slot throughout, both as a refusal and as an
 * empty hand. MakeActor clears the message log, so counts begin after the latest actor was made.
 */
#include "object/inventory_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/affiliations.h"
#include "common/equip_item_base.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "object/world_anim_table.h"
#include "tests/object/server_log_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

// SetUp registers the sockets, the hand node and the body piece under this name, so an owner must
// carry this model for its items to find their places.
constexpr const char* kInventoryOwnerModel = "/models/kn_inventory_owner.abc";
using kntest::kAlive;

using enum kntest::Specialty;

// Guns and equipment as the server's item classes will build them.
class InventoryGun : public GunBase {};
// Counts the Reapply calls, so that a test can tell an item that was reissued once from one that
// was passed over.
class InventoryEquip : public EquipItemBase {
public:
    void Reapply() override { ++reapplied; }
    int reapplied = 0;
};

using kntest::g_NoProps;
// The Make helpers look these three classes up by name through GetClass, so a name changed here
// has to change there too.
ClassDefinition g_InventoryActorClass = MakeClassDefinition<Actor>("KnInvActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);
ClassDefinition g_InventoryGunClass = MakeClassDefinition<InventoryGun>("KnInvGun", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_InventoryEquipClass = MakeClassDefinition<InventoryEquip>("KnInvEquip", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// Holds one client that is shared by the actors of a test. When a loop makes several actors, they
// all report to that client.
class InventoryTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_InventoryActorClass, &g_InventoryGunClass, &g_InventoryEquipClass};
        engine.RegisterClasses(classes, 3);
        GunTable::Bind();
        EquipmentTable::Bind();
        WorldAnimTable::Reset();
        ObjectLists::Reserve();
        // These are the places on the body where a stowed or worn item can hang. The hand is not
        // among them: it is a node of the model, registered separately below.
        for (const char* socket : {"primary_gun", "secondary_gun", "sidearm", "objective_item", "eyeball"}) {
            core().SetModelSocket(kInventoryOwnerModel, socket, Transform());
        }
        core().SetModelNodes(kInventoryOwnerModel, {"r_wrist"});
        // This piece of the body model shows while the knife is stowed and is hidden while the
        // knife is in the hand.
        core().SetModelPieces(kInventoryOwnerModel, {"prophandle_zTex1"});
        serverLog = std::make_unique<kntest::ServerLogForTests>();
        client = engine.AddClient(3, "Ann");
    }
    void TearDown() override {
        serverLog.reset();
        // The dropped list refers to items that are about to go, so it is emptied before the
        // objects are removed.
        ObjectLists::ClearDroppedObjects();
        engine.RemoveAllObjects();
        BoundEngineTest::TearDown();
    }

    // A living character of a specialty and team, with a client unless told otherwise.
    Actor* MakeActor(int32_t specialty, int32_t team = 0, bool withClient = true) {
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", kInventoryOwnerModel);
        auto* actor = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("KnInvActor"), &record));
        if (actor == nullptr) return nullptr;
        // A character is created with the default model; its class model carries the sockets.
        ObjectCreateRecord model;
        std::snprintf(model.m_Filename, sizeof(model.m_Filename), "%s", kInventoryOwnerModel);
        g_pEngineCommon->SetObjectFilenames(actor->m_hObject, &model);
        EXPECT_EQ(actor->m_Inventory.GetOwner(), actor);  // the character embeds its inventory
        if (withClient) actor->SetClient(client);
        // The objective broadcast carries this index, so tests expect 4 as its second byte.
        actor->SetPlayerIndex(4);
        actor->m_Specialty = specialty;
        actor->m_Team = team;
        actor->m_LifeState = kAlive;
        // Bit 1 makes the owner visible. A gun on a body socket takes the bit over from its owner,
        // so without it the rifle's flag could not be checked.
        engine.SetObjectUserFlags(actor->m_hObject, 1);
        // Setting the actor up may send messages of its own. With the log cleared here, a test can
        // count from its first inventory call.
        core().ClearSentMessages();
        return actor;
    }
    // The chambered round is kept apart from the magazine, so a gun made with 30 rounds and a
    // chambered one can hold 31 in all.
    InventoryGun* MakeGun(uint32_t id, int32_t magazine = 0, int32_t spare = 0, bool chambered = false) {
        ObjectCreateRecord record;
        auto* gun = dynamic_cast<InventoryGun*>(engine.CreateObject(engine.GetClass("KnInvGun"), &record));
        gun->SetItemWithAmmo(id, 0, magazine, spare);
        gun->m_Chambered = chambered ? 1 : 0;
        return gun;
    }
    // The use count is taken from the item's table row. Tests that need a certain count overwrite
    // m_Uses afterwards.
    InventoryEquip* MakeEquip(uint32_t id) {
        ObjectCreateRecord record;
        auto* item = dynamic_cast<InventoryEquip*>(engine.CreateObject(engine.GetClass("KnInvEquip"), &record));
        item->SetItem(id, kEquipUsesFromRow, 0);
        return item;
    }
    // Picks the class from the id alone: up to kItemLastGunId the item is a gun, above it a piece
    // of equipment. This lets one table of ids mix both kinds.
    ItemBase* MakeItem(uint32_t id) {
        return id <= kItemLastGunId ? static_cast<ItemBase*>(MakeGun(id)) : static_cast<ItemBase*>(MakeEquip(id));
    }
    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    // Returns a copy taken at the time of the call, so it has to be fetched again after a step
    // that changes the object. For an object the engine does not know, the expectation fails and a
    // default record comes back.
    standin::ObjectInfo Info(ObjectHandle object) {
        standin::ObjectInfo info;
        EXPECT_TRUE(core().Inspect(object, &info));
        return info;
    }
    // The live attachments of a child to the owner.
    std::vector<standin::AttachmentRecord> LiveAttachments(ObjectHandle child) {
        std::vector<standin::AttachmentRecord> out;
        // A detached record stays in the engine's list with its removed mark set. The raw list
        // therefore grows with each new attachment, and the unmarked records tell where a model
        // hangs now.
        for (const standin::AttachmentRecord& a : engine.Attachments()) {
            if (!a.removed && a.child == child) out.push_back(a);
        }
        return out;
    }
    // Matches a part of a line, so a test need not know what the log puts before or after the
    // text.
    bool ConsoleHas(const std::string& text) {
        for (const std::string& line : core().ConsoleLines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<kntest::ServerLogForTests> serverLog;
    ClientHandle client = nullptr;
};

// Slot choice and refusal, by specialty, for a sequence of items added in order.
TEST_F(InventoryTest, SlotRulesBySpecialtyAndItem) {
    // The ids are added in order to one inventory, and ids[i] must land in slots[i]. An earlier
    // item changes the outcome of a later one: for the heavy, 13 goes to slot 1 and 18 to slot 0,
    // which leaves nothing for 28.
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t team;
        std::vector<uint32_t> ids;
        std::vector<int> slots;
    };
    // The specialty limits how many of the grenade slots 3 to 5 can be filled: one for the sniper
    // and the medic, two for recon and commando, three for the demoman. It also decides where a
    // gun goes, so item 8 is a secondary weapon for the commando and a primary one for recon.
    const Case cases[] = {
        {"sniper: one grenade", kSniper, 0, {64, 65}, {3, 255}},
        {"medic: one grenade", kMedic, 0, {64, 64}, {3, 255}},
        {"recon: two grenades", kRecon, 0, {64, 65, 66}, {3, 4, 255}},
        {"commando: two grenades", kCommando, 0, {67, 64, 64}, {3, 4, 255}},
        {"demoman: three grenades", kDemoman, 0, {64, 64, 64, 64}, {3, 4, 5, 255}},
        {"commando: shotgun to secondary", kCommando, 0, {8}, {1}},
        {"recon: shotgun to primary", kRecon, 0, {8}, {0}},
        {"recon: no second long gun", kRecon, 0, {18, 8}, {0, 255}},
        {"commando: second long gun", kCommando, 0, {18, 8}, {0, 1}},
        {"heavy: smg then rifle then none", kHeavy, 0, {13, 18, 28}, {1, 0, 255}},
        {"demoman: two smgs", kDemoman, 0, {13, 14, 15}, {1, 0, 255}},
        {"pistol to the sidearm once", kRecon, 0, {2, 7}, {2, 255}},
        {"vip: a pistol only", kVip, 0, {18, 0, 64, 68, 70}, {255, 2, 255, 255, 255}},
        {"night and thermal vision exclude each other", kMedic, 0, {70, 71, 76, 68}, {6, 255, 255, 7}},
        {"equipment fills 6-8", kDemoman, 0, {68, 69, 72, 73}, {6, 7, 8, 255}},
        {"knife to slot 9 once", kSniper, 0, {75, 75}, {9, 255}},
        {"objective slot once", kRecon, 0, {78, 80}, {10, 255}},
        {"cross: team 1 only", kRecon, 1, {77}, {10}},
        {"cross refused to team 0", kRecon, 0, {77}, {255}},
        {"cross refused without a team", kRecon, -1, {77}, {255}},
        {"turret as a long gun", kSniper, 0, {33}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = MakeActor(c.specialty, c.team);
        InventoryServer& inventory = actor->m_Inventory;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            SCOPED_TRACE(c.ids[i]);
            ItemBase* item = MakeItem(c.ids[i]);
            const bool expectTaken = c.slots[i] != 255;
            // Ids 77 to 96 are left out because CanAddItem does not look at slot 10 for them. In
            // the row {78, 80} the slot is taken when 80 comes, so AddItem refuses it whatever
            // CanAddItem says.
            if (c.ids[i] < 77 || c.ids[i] > 96) {
                EXPECT_EQ(inventory.CanAddItem(static_cast<ItemId>(c.ids[i])), expectTaken);
            }
            // Accepts has to be asked before the add, because afterwards the item itself would
            // occupy the slot in question.
            EXPECT_EQ(inventory.Accepts(item), expectTaken);
            EXPECT_EQ(inventory.AddItem(item), c.slots[i]);
            // A refused item must be left without an owner, or it would point to a character that
            // does not hold it.
            EXPECT_EQ(item->GetOwner(), expectTaken ? actor : nullptr);
        }
    }
}

TEST_F(InventoryTest, CanAddItemDerivesTheKindFromTheIdAndRefusesIdsWithoutARow) {
    Actor* actor = MakeActor(kCommando, 1);
    InventoryServer& inventory = actor->m_Inventory;
    // 82 and 96 lie within the objective range, yet they are refused like the others: being in a
    // kind's range is not enough for an id to be accepted.
    for (ItemId id : {35, 63, 82, 96, 97, 127, 200, 255}) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_FALSE(inventory.CanAddItem(id));
    }
    // Objective ids check the team mask, not whether slot 10 is free.
    ASSERT_EQ(inventory.AddItem(MakeEquip(78)), 10);
    EXPECT_TRUE(inventory.CanAddItem(77));
    EXPECT_TRUE(inventory.CanAddItem(79));
    // The same inventory now gives another answer for 77, which shows that the team is read at the
    // time of the call.
    actor->m_Team = 0;
    EXPECT_FALSE(inventory.CanAddItem(77));
    // A kind that is no inventory kind is never accepted.
    InventoryEquip* blank = MakeEquip(ITEM_NOTHING);
    EXPECT_FALSE(inventory.Accepts(blank));
    EXPECT_EQ(inventory.AddItem(blank), 255);
    // A null item gets the same 255 as any other refusal, so callers need not test for it first.
    EXPECT_EQ(inventory.AddItem(nullptr), 255);
}

TEST_F(InventoryTest, AddItemToSlotKeepsEachKindInItsSlots) {
    struct Case {
        const char* name;
        int32_t specialty;
        uint32_t id;
        int32_t slot;
        bool taken;
    };
    // The caller names the slot, but the kind limits the choice: 0 and 1 for a rifle, 2 for a
    // pistol, up to 5 for grenades, 6 to 8 for equipment, 9 for the knife and 10 for objective
    // items. The vip row fails because of the specialty, since slot 0 would suit a rifle.
    const Case cases[] = {
        {"rifle to primary", kCommando, 18, 0, true},   {"rifle to secondary", kCommando, 18, 1, true},
        {"rifle to sidearm", kCommando, 18, 2, false},  {"pistol to sidearm", kCommando, 1, 2, true},
        {"rifle to 4", kCommando, 18, 4, false},        {"pistol to 9", kCommando, 1, 9, false},
        {"grenade to 5", kDemoman, 64, 5, true},        {"grenade to 6", kDemoman, 64, 6, false},
        {"knife to 9", kCommando, 75, 9, true},         {"knife to 6", kCommando, 75, 6, false},
        {"medic pack to 8", kCommando, 68, 8, true},    {"medic pack to 9", kCommando, 68, 9, false},
        {"bomb to 10", kCommando, 78, 10, true},        {"bomb to 8", kCommando, 78, 8, false},
        {"vip rifle anywhere", kVip, 18, 0, false},     {"slot 255", kCommando, 18, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = MakeActor(c.specialty, 1);
        ItemBase* item = MakeItem(c.id);
        EXPECT_EQ(actor->m_Inventory.AddItemToSlot(item, c.slot), c.taken);
        // This also runs for slot 255, where GetItem has to answer null and must not read past the
        // slots.
        EXPECT_EQ(actor->m_Inventory.GetItem(c.slot), c.taken ? item : nullptr);
        EXPECT_EQ(actor->m_Inventory.GetItemCount(), c.taken ? 1 : 0);
    }
    Actor* actor = MakeActor(kCommando, 1);
    ASSERT_TRUE(actor->m_Inventory.AddItemToSlot(MakeGun(18), 0));
    // An occupied slot refuses the second rifle. The first one is neither replaced nor moved to
    // slot 1, though a commando could carry it there.
    EXPECT_FALSE(actor->m_Inventory.AddItemToSlot(MakeGun(19), 0));
}

// Client bytes reach every slot argument: anything above 10 (or below 0) is refused.
TEST_F(InventoryTest, SlotsOutsideTheInventoryAreRefusedByEveryOperation) {
    Actor* actor = MakeActor(kCommando, 1);
    InventoryServer& inventory = actor->m_Inventory;
    // A gun in the hand, a worn device and a grenade give each operation something to disturb if a
    // bad slot number were clamped or wrapped into the valid range.
    ASSERT_EQ(inventory.AddItem(MakeGun(18)), 0);
    ASSERT_EQ(inventory.AddItem(MakeEquip(70)), 6);
    ASSERT_EQ(inventory.AddItem(MakeEquip(64)), 3);
    inventory.SelectSlot(0);
    // The count includes removed records, so it stays the same as long as no model is attached
    // anew.
    const size_t attachments = engine.Attachments().size();
    core().ClearSentMessages();
    for (int32_t slot : {11, 200, -1, 255}) {
        SCOPED_TRACE(slot);
        // The switching calls answer with the life state and not with success, so a refusal can be
        // told just from the state checked after the loop.
        EXPECT_EQ(inventory.SelectSlot(slot), kAlive);
        EXPECT_EQ(inventory.SelectSlotNow(slot), kAlive);
        EXPECT_FALSE(inventory.QueueSlotChange(slot));
        inventory.DropItem(slot, false);
        inventory.DropItem(slot, true);
        actor->DropItemInSlot(slot);
        EXPECT_EQ(inventory.RemoveItem(slot), nullptr);
        // A worn item is toggled without an answer, so here too the checks after the loop have to
        // show that nothing happened.
        inventory.ToggleWornItem(slot);
        EXPECT_FALSE(inventory.AddItemToSlot(MakeEquip(68), slot));
        EXPECT_FALSE(inventory.AttachToBodySocket(slot));
        EXPECT_FALSE(inventory.TakeFromBodySocket(slot));
        EXPECT_EQ(inventory.GetItem(slot), nullptr);
        EXPECT_EQ(inventory.GetBodyAttachment(slot), nullptr);
    }
    EXPECT_EQ(inventory.GetItemCount(), 3);
    EXPECT_EQ(inventory.GetCurrentSlot(), 0);
    EXPECT_EQ(inventory.GetNextSlot(), 255);
    EXPECT_NE(inventory.GetHandAttachment(), nullptr);
    EXPECT_EQ(engine.Attachments().size(), attachments);
    EXPECT_TRUE(core().SentMessages().empty());
}

// The bytes of message 80 by kind of item and add path.
TEST_F(InventoryTest, AddMessageCarriesEachKindsFields) {
    Actor* actor = MakeActor(kDemoman, 1);
    InventoryServer& inventory = actor->m_Inventory;
    struct Expect {
        const char* name;
        ItemBase* item;
        int32_t toSlot;  // 255: AddItem
        int32_t slot;    // -1: no slot byte
        std::vector<uint32_t> fields;  // after id and slot: the kind's fields, widths below
        std::vector<int> widths;
    };
    InventoryGun* rifle = MakeGun(18, 30, 4, true);
    // The attachment word is the first gun field of the message. A value other than zero shows
    // that it is really copied from the gun.
    rifle->m_AttachmentWord = 0x0021;
    InventoryGun* openMagazine = MakeGun(5, 6, 3, true);  // a round held in the open magazine is no extra round
    InventoryEquip* grenade = MakeEquip(64);
    grenade->m_Uses = 1;
    InventoryEquip* law = MakeEquip(69);
    law->m_Uses = 2;
    InventoryEquip* medic = MakeEquip(68);  // 0x400000: not droppable, no use count
    // The second gun field packs two counts: rounds in the low byte and the spare count in the
    // high byte. The rifle has 30 rounds and a chambered one, so it sends 31 + 256 * 4 = 1055. The
    // open magazine of 6 with 3 spare sends 774, with nothing added for the chambered round.
    const Expect cases[] = {
        {"rifle", rifle, 255, 0, {0x0021, 31 + 256 * 4, GunTable::Get(18)->m_Flags}, {2, 2, 4}},
        {"open magazine", openMagazine, 255, 2, {0, 6 + 256 * 3, GunTable::Get(5)->m_Flags}, {2, 2, 4}},
        {"grenade", grenade, 255, 3, {1}, {1}},
        {"droppable equipment", law, 255, 6, {2}, {1}},
        {"equipment without a use count", medic, 7, 7, {}, {}},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one inventory, so their order matters: the law fills slot 6, which is why
        // the medic row names slot 7. The log is cleared so that one message is left to read.
        core().ClearSentMessages();
        if (c.toSlot == 255) {
            EXPECT_EQ(inventory.AddItem(c.item), c.slot);
        } else {
            EXPECT_TRUE(inventory.AddItemToSlot(c.item, c.toSlot));
        }
        const auto sent = Sent(MID_INVENTORY_ADD);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].client, client);
        EXPECT_EQ(sent[0].flags, 128u);
        standin::MessageDecoder reader(core(), sent[0]);
        EXPECT_EQ(reader.Byte(), c.item->GetItemId());
        EXPECT_EQ(reader.Byte(), c.slot);
        for (size_t i = 0; i < c.fields.size(); ++i) {
            // The decoder moves on with each read, so fields must be read in the order and width
            // in which they were written. A wrong width shifts what follows and shows up at the
            // object handle or at the end check.
            const uint32_t value = c.widths[i] == 1 ? reader.Byte() : c.widths[i] == 2 ? reader.Word() : reader.DWord();
            EXPECT_EQ(value, c.fields[i]) << "field " << i;
        }
        EXPECT_EQ(reader.Object(), c.item->m_hObject);
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_FALSE(reader.Overrun());
    }
}

// Both add paths write an objective item's plain id and no slot byte.
TEST_F(InventoryTest, ObjectiveItemMessagesThroughBothAddPaths) {
    for (bool toSlot : {false, true}) {
        SCOPED_TRACE(toSlot ? "AddItemToSlot" : "AddItem");
        // A new actor for each pass gives an empty slot 10 and a cleared log, so the counts below
        // belong to one add path.
        Actor* actor = MakeActor(kRecon, 1);
        InventoryEquip* bomb = MakeEquip(78);
        if (toSlot) {
            EXPECT_TRUE(actor->m_Inventory.AddItemToSlot(bomb, 10));
        } else {
            EXPECT_EQ(actor->m_Inventory.AddItem(bomb), 10);
        }
        const auto sent = Sent(MID_INVENTORY_ADD);
        ASSERT_EQ(sent.size(), 1u);
        standin::MessageDecoder reader(core(), sent[0]);
        EXPECT_EQ(reader.Byte(), 78);
        EXPECT_EQ(reader.Object(), bomb->m_hObject);
        EXPECT_TRUE(reader.AtEnd());
        // Only the pick-up path tells every client and logs.
        EXPECT_EQ(Sent(MID_OBJECTIVE_ITEM_STATE).size(), toSlot ? 0u : 1u);
    }
    EXPECT_TRUE(ConsoleHas("picked up the bomb"));
}

TEST_F(InventoryTest, PickingUpTheCrossTakesItIntoTheHandAndTellsEveryone) {
    Actor* actor = MakeActor(kRecon, 1);
    InventoryEquip* cross = MakeEquip(77);
    ASSERT_EQ(actor->m_Inventory.AddItem(cross), 10);
    // No switch was asked for: adding the cross makes its slot current and puts the model in the
    // hand.
    EXPECT_EQ(actor->m_Inventory.GetCurrentSlot(), 10);
    EXPECT_TRUE(cross->IsActive());
    const auto hand = LiveAttachments(cross->m_hObject);
    ASSERT_EQ(hand.size(), 1u);
    EXPECT_EQ(hand[0].socket, "r_wrist");
    EXPECT_TRUE(hand[0].toNode);
    // The inventory and the item keep the same attachment handle, so both have to change together
    // when the model moves.
    EXPECT_EQ(actor->m_Inventory.GetHandAttachment(), cross->GetHandAttachment());

    const auto state = Sent(MID_OBJECTIVE_ITEM_STATE);
    ASSERT_EQ(state.size(), 1u);
    // A null client addresses everyone, in contrast to the add message, which names the owner's
    // client.
    EXPECT_EQ(state[0].client, nullptr);
    EXPECT_EQ(state[0].flags, 1u);
    standin::MessageDecoder reader(core(), state[0]);
    // The message is the state, the player index and the item id. State 1 is a pick-up, and a drop
    // sends 2.
    EXPECT_EQ(reader.Byte(), 1);
    EXPECT_EQ(reader.Byte(), 4);
    EXPECT_EQ(reader.Byte(), 77);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(ConsoleHas("picked up the rescue item"));
}

TEST_F(InventoryTest, TheDefusingKitNeverTellsEveryClient) {
    Actor* actor = MakeActor(kRecon, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryEquip* kit = MakeEquip(79);
    ASSERT_EQ(inventory.AddItem(kit), 10);
    EXPECT_EQ(inventory.GetCurrentSlot(), 10);
    // Dropping the kit takes its object out of the world, whereas a dropped cross or bomb stays
    // there to be picked up.
    inventory.DropItem(10, false);  // 0x80000 items are droppable
    EXPECT_EQ(inventory.GetItem(10), nullptr);
    EXPECT_TRUE(Info(kit->m_hObject).removing);  // never left lying in the world
    InventoryEquip* second = MakeEquip(79);
    ASSERT_EQ(inventory.AddItem(second), 10);
    // RemoveItem empties the slot and hands the item back to the caller, which makes it the second
    // way for a kit to leave.
    EXPECT_EQ(inventory.RemoveItem(10), second);
    EXPECT_TRUE(Sent(MID_OBJECTIVE_ITEM_STATE).empty());
    // The owner is still told of both departures, one by the drop and one by RemoveItem. Just the
    // broadcast is held back for the kit.
    EXPECT_EQ(Sent(MID_INVENTORY_REMOVE).size(), 2u);
}

TEST_F(InventoryTest, SelectingAwayFromAHeldObjectiveItemDropsIt) {
    Actor* actor = MakeActor(kCommando, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    InventoryEquip* cross = MakeEquip(77);
    ASSERT_EQ(inventory.AddItem(cross), 10);
    // Taking the cross already sent a state 1 broadcast. With that gone, the first message read
    // below is the one for the drop.
    core().ClearSentMessages();

    // One call does two things: the cross leaves slot 10 for the world, and the rifle goes into
    // the hand.
    EXPECT_EQ(inventory.SelectSlot(0), kAlive);
    EXPECT_EQ(inventory.GetItem(10), nullptr);
    EXPECT_EQ(cross->GetOwner(), nullptr);
    EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), nullptr);  // it lies in the world, off the dropped list
    EXPECT_FALSE(Info(cross->m_hObject).removing);
    EXPECT_TRUE(LiveAttachments(cross->m_hObject).empty());
    EXPECT_EQ(inventory.GetCurrentSlot(), 0);
    EXPECT_TRUE(rifle->IsActive());
    const auto state = Sent(MID_OBJECTIVE_ITEM_STATE);
    ASSERT_FALSE(state.empty());
    standin::MessageDecoder reader(core(), state[0]);
    EXPECT_EQ(reader.Byte(), 2);
    const auto removed = Sent(MID_INVENTORY_REMOVE);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), removed[0]).Byte(), 10);
    // The stored time lies one second after the drop, so it must not be read as the moment of the
    // drop itself.
    EXPECT_FLOAT_EQ(inventory.GetDropTime(), engine.GetTime() + 1.0f);
}

// The dropped list keeps fifteen items and takes the oldest out of the world
// for each further drop; a dropped objective item (the bomb) is never among
// them, or its scenario could not be finished any more.
TEST_F(InventoryTest, ADroppedObjectiveItemOutlastsAFullDroppedList) {
    Actor* actor = MakeActor(kDemoman, 0);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryEquip* bomb = MakeEquip(78);
    ASSERT_EQ(inventory.AddItem(bomb), 10);
    inventory.DropItem(10, false);
    ASSERT_EQ(inventory.GetItem(10), nullptr);
    std::vector<InventoryGun*> guns;
    // Sixteen drops are one more than the list holds, so the first gun is pushed out. The bomb was
    // dropped before them, so it would have been the oldest entry and would have gone in the gun's
    // place had it been listed.
    for (int i = 0; i < 16; ++i) {
        guns.push_back(MakeGun(18));
        ASSERT_EQ(inventory.AddItem(guns.back()), 0);
        // The drop frees slot 0 again. Without it, the next rifle would go elsewhere or be
        // refused.
        inventory.DropItem(0, true);
    }
    EXPECT_FALSE(Info(bomb->m_hObject).removing);
    EXPECT_TRUE(Info(guns.front()->m_hObject).removing) << "the oldest dropped gun went";
}

TEST_F(InventoryTest, ModelsSitOnTheirSocketsAndMoveToTheHand) {
    Actor* actor = MakeActor(kCommando, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    InventoryGun* pistol = MakeGun(1);
    InventoryEquip* grenade = MakeEquip(64);
    InventoryEquip* knife = MakeEquip(75);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    ASSERT_EQ(inventory.AddItem(pistol), 2);
    ASSERT_EQ(inventory.AddItem(grenade), 3);
    ASSERT_EQ(inventory.AddItem(knife), 9);

    ASSERT_EQ(LiveAttachments(rifle->m_hObject).size(), 1u);
    EXPECT_EQ(LiveAttachments(rifle->m_hObject)[0].socket, "primary_gun");
    EXPECT_EQ(LiveAttachments(pistol->m_hObject)[0].socket, "sidearm");
    EXPECT_EQ(Info(rifle->m_hObject).userFlags & 1u, 1u);  // the owner's visibility carries
    // A stowed grenade is not shown on the body: it does not take over the owner's visible bit as
    // the rifle does.
    EXPECT_EQ(Info(grenade->m_hObject).userFlags & 1u, 0u);
    EXPECT_EQ(Info(grenade->m_hObject).deactivationMode, 1u);
    EXPECT_FALSE(core().PieceHidden(actor->m_hObject, "prophandle_zTex1"));

    WorldAnimEntry placement;
    placement.m_Pos = Vector3(1.0f, 2.0f, 3.0f);
    // The table is reset first, so the y of 2 expected below can come just from the row changed
    // here. Get hands out read-only rows, hence the cast to write into the table in place.
    WorldAnimTable::Reset();
    const_cast<WorldAnimEntry*>(WorldAnimTable::Get(18))->m_Pos = placement.m_Pos;
    EXPECT_EQ(inventory.SelectSlot(0), kAlive);
    auto rifleNow = LiveAttachments(rifle->m_hObject);
    ASSERT_EQ(rifleNow.size(), 1u);
    EXPECT_EQ(rifleNow[0].socket, "r_wrist");
    EXPECT_FLOAT_EQ(rifleNow[0].offset.y, 2.0f);
    // Moving the model to the hand has to clear the slot's body handle too, or the inventory would
    // keep a handle to an attachment that is gone.
    EXPECT_EQ(inventory.GetBodyAttachment(0), nullptr);

    // The rifle goes back to its socket when the knife is taken.
    EXPECT_EQ(inventory.SelectSlot(9), kAlive);
    rifleNow = LiveAttachments(rifle->m_hObject);
    // One live attachment and not two: the one at the hand must end when the one at the socket is
    // made.
    ASSERT_EQ(rifleNow.size(), 1u);
    EXPECT_EQ(rifleNow[0].socket, "primary_gun");
    EXPECT_FALSE(rifle->IsActive());
    EXPECT_TRUE(knife->IsActive());
    EXPECT_TRUE(core().PieceHidden(actor->m_hObject, "prophandle_zTex1"));
    EXPECT_EQ(Info(knife->m_hObject).userFlags & 1u, 1u);

    // Selecting the current slot again, or outside the selecting life states, does nothing.
    const size_t count = engine.Attachments().size();
    EXPECT_EQ(inventory.SelectSlot(9), kAlive);
    actor->m_LifeState = 7;
    EXPECT_EQ(inventory.SelectSlot(3), 7);
    EXPECT_EQ(inventory.GetCurrentSlot(), 9);
    EXPECT_EQ(engine.Attachments().size(), count);
    // SelectSlotNow takes life state 7 and leaves the models alone.
    EXPECT_EQ(inventory.SelectSlotNow(3), 7);
    EXPECT_EQ(inventory.GetCurrentSlot(), 3);
    EXPECT_TRUE(grenade->IsActive());
    EXPECT_FALSE(knife->IsActive());
    EXPECT_EQ(engine.Attachments().size(), count);
}

// A switch that leaves the models alone (the LAW message naming another slot)
// keeps the old item in the hand; the next real switch puts each model back
// on its own socket, once.
TEST_F(InventoryTest, ASwitchAfterOneWithoutModelsPutsEveryModelInItsPlace) {
    Actor* actor = MakeActor(kCommando, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    InventoryGun* submachineGun = MakeGun(13);
    InventoryGun* pistol = MakeGun(1);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    ASSERT_EQ(inventory.AddItem(submachineGun), 1);
    ASSERT_EQ(inventory.AddItem(pistol), 2);
    inventory.SelectSlot(0);
    // Returns a list and not a single name, so that a model left in two places shows up as two
    // entries.
    auto sockets = [&](ItemBase* item) {
        std::vector<std::string> out;
        for (const standin::AttachmentRecord& a : LiveAttachments(item->m_hObject)) out.push_back(a.socket);
        return out;
    };
    using Sockets = std::vector<std::string>;

    // From here the current slot is 2 while the rifle's model is still in the hand. Selecting slot
    // 0 again must leave the rifle there once and must not pull the pistol off its socket.
    inventory.SelectSlotNow(2);
    inventory.SelectSlot(0);
    EXPECT_EQ(sockets(rifle), Sockets{"r_wrist"});
    EXPECT_EQ(sockets(pistol), Sockets{"sidearm"});

    inventory.SelectSlotNow(2);
    // The target is now a third gun. The model to put away is the rifle's, which is in the hand,
    // and not that of the current slot, whose pistol has stayed on its socket.
    inventory.SelectSlot(1);
    EXPECT_EQ(sockets(rifle), Sockets{"primary_gun"});
    EXPECT_EQ(sockets(pistol), Sockets{"sidearm"});
    EXPECT_EQ(sockets(submachineGun), Sockets{"r_wrist"});
    // An item has one attachment handle, wherever its model hangs. Despite its name,
    // GetHandAttachment gives the body socket's attachment for a stowed rifle.
    EXPECT_EQ(inventory.GetBodyAttachment(0), rifle->GetHandAttachment());

    inventory.SelectSlot(2);
    EXPECT_EQ(sockets(pistol), Sockets{"r_wrist"});
    EXPECT_EQ(inventory.GetBodyAttachment(2), nullptr);
}

// A defuser takes the kit into his hand while a switch he queued earlier
// waits for its stow key: the key must not switch away and drop the kit.
TEST_F(InventoryTest, AnItemTakenIntoTheHandCancelsAQueuedSwitch) {
    Actor* actor = MakeActor(kRecon, 1);
    InventoryServer& inventory = actor->m_Inventory;
    ASSERT_EQ(inventory.AddItem(MakeGun(18)), 0);
    ASSERT_EQ(inventory.AddItem(MakeGun(1)), 2);
    inventory.SelectSlot(0);
    // The queue now holds slot 2 and waits for StowWeapon to carry the switch out.
    ASSERT_TRUE(inventory.QueueSlotChange(2));
    InventoryEquip* kit = MakeEquip(79);
    ASSERT_EQ(inventory.AddItem(kit), 10);
    EXPECT_EQ(inventory.GetCurrentSlot(), 10);
    // If slot 2 were still queued, the stow below would switch to it. Leaving slot 10 would then
    // drop the kit, and a dropped kit is removed from the world.
    EXPECT_EQ(inventory.GetNextSlot(), 255);
    actor->StowWeapon();  // the stow key of the earlier switch
    EXPECT_EQ(inventory.GetCurrentSlot(), 10);
    EXPECT_EQ(inventory.GetItem(10), kit);
    EXPECT_FALSE(Info(kit->m_hObject).removing);
}

TEST_F(InventoryTest, QueuedChangeWaitsForTheStowAndWornItemsToggle) {
    Actor* actor = MakeActor(kRecon, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    InventoryEquip* vision = MakeEquip(70);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    ASSERT_EQ(inventory.AddItem(MakeGun(1)), 2);
    ASSERT_EQ(inventory.AddItem(vision), 6);
    inventory.SelectSlot(0);

    EXPECT_TRUE(inventory.QueueSlotChange(2));
    EXPECT_EQ(inventory.GetNextSlot(), 2);
    EXPECT_EQ(inventory.GetCurrentSlot(), 0);
    // Queueing puts the rifle out of use at once, while slot 0 stays current until the stow. In
    // between no item is active.
    EXPECT_FALSE(rifle->IsActive());
    EXPECT_FALSE(inventory.QueueSlotChange(0));  // the current slot
    EXPECT_FALSE(inventory.QueueSlotChange(4));  // empty

    // Selecting the vision slot switches the device instead of the held item.
    EXPECT_TRUE(inventory.QueueSlotChange(6));
    // The call answered true because the device was switched on the spot. It does not wait for a
    // stow, since the hand is not involved.
    EXPECT_EQ(vision->GetState(), EQUIP_STATE_WORN_ON);
    const auto eye = LiveAttachments(vision->m_hObject);
    ASSERT_EQ(eye.size(), 1u);
    EXPECT_EQ(eye[0].socket, "eyeball");
    EXPECT_EQ(inventory.GetEyeAttachment(), vision->GetHandAttachment());
    // SelectSlot follows the same rule as the queue: choosing the slot again flips the device
    // back, here from on to off.
    EXPECT_EQ(inventory.SelectSlot(6), kAlive);
    EXPECT_EQ(vision->GetState(), EQUIP_STATE_WORN_OFF);
    EXPECT_TRUE(LiveAttachments(vision->m_hObject).empty());
    EXPECT_EQ(inventory.GetEyeAttachment(), nullptr);
    EXPECT_EQ(Info(vision->m_hObject).userFlags & 1u, 0u);
    // Neither toggle has moved the hand, although slot 6 was chosen twice.
    EXPECT_EQ(inventory.GetCurrentSlot(), 0);

    // A worn device that is on is switched off when it leaves.
    inventory.ToggleWornItem(6);
    // Removal has to switch the device off first, or its model would stay at the eye of a
    // character that no longer has it.
    EXPECT_EQ(inventory.RemoveItem(6), vision);
    EXPECT_EQ(vision->GetState(), EQUIP_STATE_WORN_OFF);
    EXPECT_TRUE(LiveAttachments(vision->m_hObject).empty());

    inventory.ResetForRound();
    // A switch queued before the reset must not be carried out in the next round.
    EXPECT_EQ(inventory.GetNextSlot(), 255);
}

TEST_F(InventoryTest, DroppedItemsGoToTheWorldOrAway) {
    Actor* actor = MakeActor(kDemoman, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    InventoryEquip* spent = MakeEquip(64);
    InventoryEquip* medic = MakeEquip(68);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    ASSERT_EQ(inventory.AddItem(spent), 3);
    ASSERT_EQ(inventory.AddItem(medic), 6);
    inventory.SelectSlot(0);
    core().ClearSentMessages();

    // The refusal is silent: DropItem returns nothing and sends nothing, so the item still in its
    // slot is the sign of it.
    inventory.DropItem(6, false);  // not droppable
    EXPECT_EQ(inventory.GetItem(6), medic);

    // A cleared m_Present marks the grenade as used up. Dropping it then removes the object and
    // keeps it off the dropped list, as there is nothing left to pick up.
    spent->m_Present = 0;
    inventory.DropItem(3, false);
    EXPECT_EQ(inventory.GetItem(3), nullptr);
    EXPECT_TRUE(Info(spent->m_hObject).removing);
    EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), nullptr);

    // Passing true makes the drop quiet: the rifle leaves in the same way, but the client gets no
    // remove message.
    inventory.DropItem(0, true);
    EXPECT_EQ(inventory.GetItem(0), nullptr);
    // Dropping the held item leaves the hand empty. The inventory does not choose another item by
    // itself.
    EXPECT_EQ(inventory.GetCurrentSlot(), 255);
    EXPECT_EQ(inventory.GetHandAttachment(), nullptr);
    EXPECT_EQ(rifle->GetOwner(), nullptr);
    EXPECT_TRUE(LiveAttachments(rifle->m_hObject).empty());
    EXPECT_EQ(ObjectLists::NextDroppedObject(nullptr), rifle);
    EXPECT_EQ(inventory.GetItemCount(), 1);
    // Only the loud drop told the client.
    const auto removed = Sent(MID_INVENTORY_REMOVE);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), removed[0]).Byte(), 3);
}

TEST_F(InventoryTest, CharactersWithoutAClientGetNoInventoryMessages) {
    Actor* bot = MakeActor(kCommando, 1, false);
    // A missing client suppresses the messages and nothing else: the bot's items are added and
    // removed as usual.
    ASSERT_EQ(bot->m_Inventory.AddItem(MakeGun(18)), 0);
    ASSERT_NE(bot->m_Inventory.RemoveItem(0), nullptr);
    EXPECT_TRUE(Sent(MID_INVENTORY_ADD).empty());
    EXPECT_TRUE(Sent(MID_INVENTORY_REMOVE).empty());
    // The broadcast is for everyone, the bot included.
    ASSERT_EQ(bot->m_Inventory.AddItem(MakeEquip(78)), 10);
    EXPECT_EQ(Sent(MID_OBJECTIVE_ITEM_STATE).size(), 1u);
}

TEST_F(InventoryTest, UsedUpAndDestroyedItemsLeaveTheirSlots) {
    Actor* actor = MakeActor(kDemoman, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    InventoryEquip* first = MakeEquip(64);
    InventoryEquip* second = MakeEquip(65);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    ASSERT_EQ(inventory.AddItem(first), 3);
    ASSERT_EQ(inventory.AddItem(second), 4);
    inventory.SelectSlot(3);
    core().ClearSentMessages();

    // One used-up item per call, in slot order, without messages.
    first->m_Present = 0;
    second->m_Present = 0;
    // Both grenades are used up, but the call stops after slot 3. A caller that wants them all
    // gone has to call again.
    inventory.RemoveInvalidItem();
    EXPECT_EQ(inventory.GetItem(3), nullptr);
    EXPECT_EQ(inventory.GetItem(4), second);
    // The used-up grenade was the held one, so the hand must be emptied along with the slot.
    EXPECT_EQ(inventory.GetCurrentSlot(), 255);
    EXPECT_TRUE(Info(first->m_hObject).removing);
    inventory.RemoveInvalidItem();
    EXPECT_EQ(inventory.GetItem(4), nullptr);
    EXPECT_TRUE(core().SentMessages().empty());

    // An item destroyed by the engine takes itself out.
    inventory.SelectSlot(0);
    ItemBase* held = nullptr;
    // The slot is the return value and the item comes back through the pointer.
    EXPECT_EQ(inventory.GetCurrentItem(&held), 0);
    EXPECT_EQ(held, rifle);
    engine.RemoveObject(rifle->m_hObject);
    // RemoveObject asks for the removal and the flush carries it out. The slot has to be empty
    // after that, or the inventory would keep a pointer to a destroyed item.
    core().FlushRemovals();
    EXPECT_EQ(inventory.GetItemCount(), 0);
    EXPECT_EQ(inventory.GetCurrentSlot(), 255);
    EXPECT_EQ(inventory.GetHandAttachment(), nullptr);
    // The client hears of this departure, unlike one through RemoveInvalidItem, because nothing
    // else told it that the rifle is gone.
    const auto removed = Sent(MID_INVENTORY_REMOVE);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(standin::MessageDecoder(core(), removed[0]).Byte(), 0);
}

TEST_F(InventoryTest, RoundResetRemovesTheObjectiveItemAndReissuesTheRest) {
    Actor* actor = MakeActor(kRecon, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryEquip* law = MakeEquip(69);
    InventoryEquip* bomb = MakeEquip(78);
    ASSERT_EQ(inventory.AddItem(law), 6);
    ASSERT_EQ(inventory.AddItem(bomb), 10);
    // The law is held so that the reset has an active item to restore. The bomb stays in slot 10
    // through this switch, so it is the reset that removes it.
    inventory.SelectSlot(6);
    inventory.ResetForRound();
    EXPECT_EQ(inventory.GetItem(10), nullptr);
    EXPECT_TRUE(Info(bomb->m_hObject).removing);
    // The law is kept and reissued once, while the bomb is removed without being reissued first.
    EXPECT_EQ(law->reapplied, 1);
    EXPECT_EQ(bomb->reapplied, 0);
    EXPECT_TRUE(law->IsActive());

    // Clear goes further than the round reset: it empties the slots that the reset keeps and
    // removes the objects in them.
    inventory.Clear();
    EXPECT_EQ(inventory.GetItemCount(), 0);
    EXPECT_EQ(inventory.GetCurrentSlot(), 255);
    EXPECT_EQ(law->GetOwner(), nullptr);
    EXPECT_TRUE(Info(law->m_hObject).removing);
}

// Each way of switching acts in its own life states and always answers the state.
TEST_F(InventoryTest, SwitchingActsOnlyInItsLifeStates) {
    struct Case {
        int32_t state;
        bool select;
        bool selectNow;
        bool queue;
    };
    // The three flags stand for SelectSlot, SelectSlotNow and QueueSlotChange. The calls do not
    // share one rule: state 5 allows just the first, and state 7 allows the other two but not the
    // first.
    const Case cases[] = {
        {3, true, true, true},     {5, true, false, false},  {7, false, true, true},  {10, true, true, true},
        {11, true, true, true},    {0, false, false, false}, {4, false, false, false}, {6, false, false, false},
        {8, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Actor* actor = MakeActor(kRecon, 1);
        InventoryServer& inventory = actor->m_Inventory;
        ASSERT_EQ(inventory.AddItem(MakeGun(18)), 0);
        ASSERT_EQ(inventory.AddItem(MakeGun(1)), 2);
        // The state is set after the adds, so the slots are filled in the same way for each row.
        actor->m_LifeState = c.state;
        EXPECT_EQ(inventory.SelectSlot(0), c.state);
        EXPECT_EQ(inventory.GetCurrentSlot(), c.select ? 0 : 255);
        EXPECT_EQ(inventory.SelectSlotNow(2), c.state);
        // If SelectSlotNow did nothing, the slot is whatever SelectSlot left. State 5 gives 0,
        // state 7 gives 2, and state 4 stays at 255.
        EXPECT_EQ(inventory.GetCurrentSlot(), c.selectNow ? 2 : c.select ? 0 : 255);
        const int32_t before = inventory.GetCurrentSlot();
        // Queueing the current slot is refused in any case, so the target must be the other gun.
        // In state 5 slot 0 is current and 2 is asked for, which leaves the life state as the
        // reason for the refusal.
        const int32_t target = before == 0 ? 2 : 0;
        EXPECT_EQ(inventory.QueueSlotChange(target), c.queue);
        EXPECT_EQ(inventory.GetNextSlot(), c.queue ? target : 255);
    }
}

// Leaving the links behind takes every item's model off the character and out of the
// world; the items stay in their slots until their objects go.
TEST_F(InventoryTest, ClearLinksRemovesItemModelsAndKeepsTheItems) {
    Actor* actor = MakeActor(kCommando, 1);
    InventoryServer& inventory = actor->m_Inventory;
    InventoryGun* rifle = MakeGun(18);
    InventoryEquip* vision = MakeEquip(ITEM_NIGHT_VISION);
    InventoryEquip* knife = MakeEquip(ITEM_KNIFE);
    ASSERT_EQ(inventory.AddItem(rifle), 0);
    ASSERT_EQ(inventory.AddItem(vision), 6);
    ASSERT_EQ(inventory.AddItem(knife), 9);
    // With the knife in the hand, the device at the eye and the rifle on its socket, ClearLinks
    // has a model to take from each kind of place.
    inventory.SelectSlot(9);
    inventory.ToggleWornItem(6);
    ASSERT_EQ(LiveAttachments(vision->m_hObject).size(), 1u);

    actor->ClearLinks();
    for (ItemBase* item : {static_cast<ItemBase*>(rifle), static_cast<ItemBase*>(vision),
                           static_cast<ItemBase*>(knife)}) {
        EXPECT_TRUE(LiveAttachments(item->m_hObject).empty());
        EXPECT_TRUE(Info(item->m_hObject).removing);
    }
    EXPECT_EQ(inventory.GetHandAttachment(), nullptr);
    EXPECT_EQ(inventory.GetBodyAttachment(0), nullptr);
    // The pointers can still be compared because the removal is pending: the objects are marked as
    // removing but have not been flushed.
    EXPECT_EQ(inventory.GetItem(0), rifle);
    EXPECT_EQ(inventory.GetItem(6), vision);
    EXPECT_EQ(inventory.GetItem(9), knife);
    EXPECT_EQ(inventory.GetItemCount(), 3);
}

// Models are placed only for an owner whose kind word is 0 (every Actor).
TEST_F(InventoryTest, OwnersWithAnotherKindWordGetNoModels) {
    Actor* actor = MakeActor(kRecon, 1);
    actor->m_Kind = 4;
    InventoryGun* rifle = MakeGun(18);
    // The owner's kind does not affect the slot. The rifle is taken as usual and just its model is
    // left out.
    ASSERT_EQ(actor->m_Inventory.AddItem(rifle), 0);
    EXPECT_TRUE(LiveAttachments(rifle->m_hObject).empty());
    EXPECT_FALSE(actor->m_Inventory.AttachToBodySocket(0));
}

// The affiliation's byte for the owner's class picks the second gas-mask model.
TEST_F(InventoryTest, GasMaskModelFollowsTheAffiliationsClassByte) {
    Affiliation affiliation{};
    // The other class bytes are zero from the initializer, so the recon row with the same team
    // shows that the byte is looked up by class.
    affiliation.classValues[kMedic] = 1;
    Team team;
    team.m_pAffiliation = &affiliation;
    struct Case {
        const char* name;
        int32_t specialty;
        Team* team;
        bool second;
    };
    const Case cases[] = {
        {"marked class", kMedic, &team, true},
        {"unmarked class", kRecon, &team, false},
        {"no team", kMedic, nullptr, false},
        {"intelligence officer has no byte", 7, &team, false},
    };
    // The first model is read from the table, so the test follows the row if its model changes.
    const std::string rowModel = EquipmentTable::GetById(ITEM_GAS_MASK)->m_Model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = MakeActor(c.specialty, 1);
        // The team object has to be in place before the add, because the model is checked right
        // after it.
        actor->SetTeamObject(c.team);
        InventoryEquip* mask = MakeEquip(ITEM_GAS_MASK);
        ASSERT_EQ(actor->m_Inventory.AddItem(mask), 6);
        EXPECT_EQ(Info(mask->m_hObject).model, c.second ? "/models/Equipment/w_gasmask2.abc" : rowModel);
        // The team is a local of this test, while the actor lives on until TearDown. Unlinking it
        // keeps the actor from pointing to a team that has gone out of scope.
        actor->SetTeamObject(nullptr);
    }
}

}  // namespace
