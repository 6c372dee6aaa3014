// The local player's inventory: adds and removals from the server, selection
// with its stow time, the automatic choice, cycling and dropping.
#include "clientshell/inventory_client.h"

#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using kntest::LocalPlayerTest;

constexpr int kRifle = 0;   // a gun row with a stow time
constexpr int kPistol = 2;
constexpr int kKnife = ITEM_KNIFE;
constexpr int kFrag = ITEM_FRAG_GRENADE;

class InventoryTest : public LocalPlayerTest {
protected:
    std::vector<int> SelectedSlots() const {
        std::vector<int> out;
        for (const auto& m : Sent(MID_SELECT_SLOT)) out.push_back(m.bytes.empty() ? -1 : m.bytes[0]);
        return out;
    }
    float Stow(int gunRow) const { return GunTable::Get(gunRow)->m_StowTime; }
    // Frames of 0.05 s, each handling the item commands.
    void ItemFrames(float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f) {
            Advance(0.05f);
            player->HandleItemCommands();
        }
    }
    // A gun row with the attachments fitted, drawn in slot 0, being put away
    // for a pistol in slot 2; the gun in slot 0.
    GunClient& PutAwayFittedGun(int gunRow, uint16_t fitted) {
        AddGun(gunRow, 0, 10, 20, fitted);
        AddGun(kPistol, 2, 7, 14);
        ItemFrames(5.0f);
        EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
        Inventory().SwitchToSlot(2);
        return *Inventory().GetGun(0);
    }
    // The fire key pressed or let go.
    void Fire(bool down) {
        if (down) g_ActiveCommands.Set(commands::kPrimary);
        else g_ActiveCommands.Clear(commands::kPrimary);
        if (down) shell->OnCommandOn(commands::kPrimary);
        else shell->OnCommandOff(commands::kPrimary);
    }
};

TEST_F(InventoryTest, AddReadsEachKindsFieldsAndTheFirstUsableSlotIsHeld) {
    AddGun(kRifle, 0, 30, 60, 0x8);
    GunClient* rifle = Inventory().GetGun(0);
    ASSERT_TRUE(rifle->IsPresent());
    EXPECT_EQ(rifle->GetItemId(), kRifle);
    EXPECT_EQ(rifle->m_Spare, 60);
    EXPECT_EQ(rifle->GetOwner(), player);
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);  // the update after the add selects it
    EXPECT_EQ(SelectedSlots(), (std::vector<int>{0}));
    AddCounted(kFrag, 3, 2);
    EXPECT_EQ(Inventory().GetEquipment(3)->GetItemId(), kFrag);
    EXPECT_EQ(Inventory().GetItemCount(), 2);
}

// The flags a server sends with a gun are that server's: on the next server
// (or after a reconnect) the gun reads the table's own until it sends them.
TEST_F(InventoryTest, AServersGunFlagsEndWithTheConnection) {
    const uint32_t table = g_GunInfoRows[kRifle].m_Flags;
    const uint32_t sent = table ^ 0x4000000u;  // this server's rifle keeps no chambered round
    Deliver(MID_INVENTORY_ADD, Bytes().B(kRifle).B(0).W(0).W(30 | (60 << 8)).D(sent).O(nullptr));
    ASSERT_EQ(GunTable::GetFlags(kRifle), sent);
    engine.SetConnected(true);
    shell->OnEvent(1, 0);
    EnterWorld("worlds/alpha.dat");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(GunTable::GetFlags(kRifle), table);
}

// Nor with a shell the engine ends in the game, no disconnection told: the
// table is the module's, and a shell it makes later starts from the rows.
TEST_F(InventoryTest, AServersGunFlagsEndWithTheShell) {
    const uint32_t table = g_GunInfoRows[kRifle].m_Flags;
    Deliver(MID_INVENTORY_ADD, Bytes().B(kRifle).B(0).W(0).W(30 | (60 << 8)).D(table ^ 0x4000000u).O(nullptr));
    ASSERT_NE(GunTable::GetFlags(kRifle), table);
    shell->OnEngineTerm();
    player = nullptr;
    EXPECT_EQ(GunTable::GetFlags(kRifle), table);
}

// The gun itself goes by the flags its server sent, as the equipment page
// does: the attachments it keeps, and whether its rounds count a chambered one.
TEST_F(InventoryTest, AGunGoesByTheFlagsItsServerSent) {
    const uint32_t table = g_GunInfoRows[kRifle].m_Flags;
    for (const uint32_t toggled : {kAttachLaser, kAttachSilencer, kGunFlagOpenMagazine}) {
        SCOPED_TRACE(toggled);
        const uint32_t sent = table ^ toggled;
        const uint16_t fitted = static_cast<uint16_t>(toggled & kGunFlagAttachMask);
        Deliver(MID_INVENTORY_ADD, Bytes().B(kRifle).B(0).W(fitted).W(30 | (60 << 8)).D(sent).O(nullptr));
        const GunClient* rifle = Inventory().GetGun(0);
        ASSERT_TRUE(rifle->IsPresent());
        EXPECT_EQ(rifle->m_AttachmentWord & fitted, sent & fitted);
        const bool open = (sent & kGunFlagOpenMagazine) != 0;
        EXPECT_EQ(rifle->m_Magazine, open ? 30 : 29);
        EXPECT_EQ(rifle->RoundsLeft(), 30);
    }
}

TEST_F(InventoryTest, MalformedAddsAndRemovalsChangeNothing) {
    AddGun(kRifle, 0, 30, 60);
    struct Case {
        const char* name;
        uint8_t id;
        std::vector<uint8_t> bytes;
    };
    auto bytes = [&](auto build) {
        kntest::WireBytes b = Bytes();
        build(b);
        return b.Get();
    };
    const Case cases[] = {
        {"item 255", MID_INVENTORY_ADD, bytes([](kntest::WireBytes& b) { b.B(255).B(1); })},
        {"item 128", MID_INVENTORY_ADD, bytes([](kntest::WireBytes& b) { b.B(128).B(1); })},
        {"slot 11", MID_INVENTORY_ADD, bytes([](kntest::WireBytes& b) { b.B(kFrag).B(11).B(1).O(nullptr); })},
        {"gun into an equipment slot", MID_INVENTORY_ADD,
         bytes([](kntest::WireBytes& b) { b.B(kPistol).B(5).W(0).W(7).D(0).O(nullptr); })},
        {"equipment into a gun slot", MID_INVENTORY_ADD,
         bytes([](kntest::WireBytes& b) { b.B(kFrag).B(1).B(1).O(nullptr); })},
        {"short gun", MID_INVENTORY_ADD, bytes([](kntest::WireBytes& b) { b.B(kPistol).B(1).W(0); })},
        {"remove slot 11", MID_INVENTORY_REMOVE, bytes([](kntest::WireBytes& b) { b.B(11); })},
        {"remove without a slot", MID_INVENTORY_REMOVE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deliver(c.id, c.bytes);
        EXPECT_EQ(Inventory().GetItemCount(), 1);
        EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    }
    // An equipment id without a row has no flags: its count byte is read and nothing is held.
    AddCounted(100, 4, 1);
    EXPECT_FALSE(Inventory().GetEquipment(4)->IsPresent());
}

// Ids that no table row describes (guns 35-63, items 82-127) add nothing and
// leave the slot's item, the objective icon and the pickup sound alone.
TEST_F(InventoryTest, AnAddOfAnIdWithoutARowLeavesTheSlotAlone) {
    AddGun(kRifle, 0, 30, 60);
    AddCounted(kFrag, 3, 2);
    AddObjective(ITEM_CROSS);
    Advance(Stow(kRifle) + 0.01f);
    Inventory().Update();
    ASSERT_EQ(Inventory().GetCurrentSlot(), 10);
    struct Case {
        const char* name;
        int slot;
        std::vector<uint8_t> bytes;
        int keptId;
    };
    const Case cases[] = {
        {"gun 40 into slot 0", 0, Bytes().B(40).B(0).W(0).W(5).D(0).O(nullptr).Get(), kRifle},
        {"item 100 into slot 3", 3, Bytes().B(100).B(3).B(1).O(nullptr).Get(), kFrag},
        {"objective 90", 10, Bytes().B(90).O(nullptr).Get(), ITEM_CROSS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Advance(2.0f);
        trace().clear();
        const float pickupSound = Inventory().GetNextPickupSoundTime();
        Deliver(MID_INVENTORY_ADD, c.bytes);
        Inventory().Update();
        const ItemBase* item = Inventory().GetPresentItem(c.slot);
        EXPECT_EQ(item ? static_cast<int>(item->GetItemId()) : -1, c.keptId);
        EXPECT_EQ(Inventory().GetCurrentSlot(), 10);
        EXPECT_EQ(CallsOf({"HUD_SetObjectiveIcon"}), std::vector<std::string>{});
        EXPECT_EQ(Inventory().GetNextPickupSoundTime(), pickupSound);
    }
}

TEST_F(InventoryTest, SwitchingWaitsForTheStowAndIgnoresASecondChoice) {
    AddGun(kRifle, 0, 30, 60);
    AddGun(kPistol, 2, 7, 14);
    AddPlain(kKnife, 9);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    ASSERT_GT(Stow(kRifle), 0.0f);
    Inventory().SwitchToSlot(2);
    Inventory().SwitchToSlot(9);  // a switch is running: ignored
    EXPECT_EQ(Inventory().GetPendingSlot(), 2);
    Advance(Stow(kRifle) * 0.5f);
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    Advance(Stow(kRifle));
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 2);
    EXPECT_TRUE(Inventory().GetGun(2)->IsActive());
    EXPECT_EQ(SelectedSlots(), (std::vector<int>{0, 2}));
}

TEST_F(InventoryTest, SelectionNeedsALifeStateThatMayHold) {
    AddGun(kRifle, 0, 30, 60);
    AddPlain(kKnife, 9);
    for (int state : {4, 5, 6, 7, 8}) {
        SCOPED_TRACE(state);
        player->SetLifeState(state);
        Inventory().SwitchToSlot(9);
        EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    }
}

TEST_F(InventoryTest, TheAutomaticChoiceSkipsAGunWithoutRounds) {
    player->SetLifeState(0);  // nothing is chosen while the items arrive
    AddGun(kRifle, 0, 0, 90);
    AddPlain(kKnife, 9);
    player->SetLifeState(3);
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 9);
}

TEST_F(InventoryTest, ObjectiveItemsDeployAsTheyArriveWithoutReportingTheSlot) {
    ASSERT_TRUE(EquipmentTable::GetById(ITEM_CROSS)->m_Flags & 0x80000);
    AddObjective(ITEM_CROSS);
    EXPECT_EQ(Inventory().GetCurrentSlot(), 10);
    EXPECT_TRUE(SelectedSlots().empty());
    EXPECT_EQ(Count("HUD_SetObjectiveIcon 3"), 1);

    // Held while a gun is up: the gun is stowed first.
    Inventory().RemoveSlot(10);
    EXPECT_EQ(Count("HUD_SetObjectiveIcon -1"), 1);
    AddGun(kRifle, 0, 30, 60);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    engine.ClearClientMessages();
    AddObjective(ITEM_CROSS);
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    EXPECT_EQ(Inventory().GetPendingSlot(), 10);
    Advance(Stow(kRifle) + 0.01f);
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 10);
    EXPECT_TRUE(SelectedSlots().empty());
}

// The server takes an objective item into the hand over the switch or drop
// under way; the client's stow ends in it too, and reports nothing.
TEST_F(InventoryTest, AnObjectiveItemArrivingDuringAStowDeploysWhenItEnds) {
    struct Case {
        const char* name;
        bool drop;  // else a switch to the sidearm
    };
    for (const Case& c : {Case{"switch", false}, Case{"drop", true}}) {
        SCOPED_TRACE(c.name);
        AddGun(kRifle, 0, 30, 60);
        AddGun(kPistol, 2, 7, 14);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        if (c.drop) ASSERT_TRUE(Inventory().BeginDrop());
        else Inventory().SwitchToSlot(2);
        engine.ClearClientMessages();
        AddObjective(ITEM_CROSS);
        Advance(Stow(kRifle) + 0.01f);
        Inventory().Update();
        EXPECT_EQ(Inventory().GetCurrentSlot(), 10);
        EXPECT_TRUE(Inventory().GetEquipment(10)->IsActive());
        EXPECT_FALSE(Inventory().GetGun(2)->IsActive());
        EXPECT_TRUE(SelectedSlots().empty());
        EXPECT_EQ(Sent(MID_DROP_ITEM).size(), c.drop ? 1u : 0u);
        for (int slot = 0; slot < InventoryClient::kSlotCount; ++slot) Inventory().RemoveSlot(slot);
    }
}

TEST_F(InventoryTest, TwoAddsWithinASecondPlayThePickupSoundOnce) {
    AddGun(kRifle, 0, 30, 60);
    const float first = Inventory().GetNextPickupSoundTime();
    EXPECT_FLOAT_EQ(first, 11.0f);
    Advance(0.5f);
    AddPlain(kKnife, 9);
    EXPECT_FLOAT_EQ(Inventory().GetNextPickupSoundTime(), first);
    Advance(0.6f);
    AddCounted(kFrag, 3, 1);
    EXPECT_FLOAT_EQ(Inventory().GetNextPickupSoundTime(), 12.1f);
}

TEST_F(InventoryTest, CyclingWrapsOverSlotsZeroToNineAndStopsAfterOnePass) {
    AddGun(kRifle, 0, 30, 60);
    AddPlain(kKnife, 9);
    AddObjective(ITEM_ANTARCTICA_OBJECT1);  // slot 10 is never chosen
    while (Inventory().GetSwitchTime() != 0.0f) {
        Advance(1.0f);
        Inventory().Update();
    }
    Inventory().SwitchToSlot(9);
    Advance(5.0f);
    Inventory().Update();
    ASSERT_EQ(Inventory().GetCurrentSlot(), 9);
    Inventory().SelectNext();
    Advance(5.0f);
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    Inventory().SelectPrevious();
    Advance(5.0f);
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 9);

    // Only slot 10 held: one pass, nothing chosen.
    Inventory().RemoveSlot(0);
    Inventory().RemoveSlot(9);
    Inventory().SwitchToSlot(10);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 10);
    engine.ClearClientMessages();
    Inventory().SelectNext();
    Inventory().SelectPrevious();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 10);
    EXPECT_TRUE(SelectedSlots().empty());
}

TEST_F(InventoryTest, ADropThenTheServersRemovalLeaveCyclingWorking) {
    AddGun(kRifle, 0, 30, 60);
    AddGun(kPistol, 2, 7, 14);
    AddPlain(kKnife, 9);
    ASSERT_TRUE(Inventory().BeginDrop());
    EXPECT_FALSE(Inventory().BeginDrop());  // one at a time
    Advance(Stow(kRifle) + 0.01f);
    Inventory().Update();
    const auto drops = Sent(MID_DROP_ITEM);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_TRUE(drops[0].object);
    EXPECT_EQ(drops[0].bytes, (std::vector<uint8_t>{0}));
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(0));  // the server's removal of the same slot
    EXPECT_EQ(Inventory().GetItemCount(), 2);
    Inventory().Update();  // the automatic choice
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    Inventory().SelectNext();
    Advance(5.0f);
    Inventory().Update();
    EXPECT_EQ(Inventory().GetCurrentSlot(), 9);
}

// A player who goes down while his drop's stow runs keeps the item: the
// server takes no drop from a player out of play, so sending it and emptying
// the slot here would leave the two inventories apart after a revive.
TEST_F(InventoryTest, ADropWhoseStowEndsAfterThePlayerWentDownIsCalledOff) {
    AddGun(kRifle, 0, 30, 60);
    AddGun(kPistol, 2, 7, 14);
    ASSERT_TRUE(Inventory().BeginDrop());
    player->SetLifeState(5);
    Advance(Stow(kRifle) + 0.01f);
    Inventory().Update();
    EXPECT_TRUE(Sent(MID_DROP_ITEM).empty());
    EXPECT_TRUE(Inventory().GetGun(0)->IsPresent());
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    EXPECT_TRUE(Inventory().GetGun(0)->IsActive());
    player->SetLifeState(3);
    ASSERT_TRUE(Inventory().BeginDrop());  // nothing left over blocks the next one
}

// The objective icon goes as the drop of the objective item begins; a drop
// called off leaves the item carried, and its icon comes back with it. A
// player who went down or died meanwhile shows none: his fall cleared it in
// the same frame, before the stow ran out.
TEST_F(InventoryTest, AnObjectiveItemsDropCalledOffShowsItsIconAgain) {
    struct Case {
        const char* name;
        int state;     // the life state the stow ends in
        int callOff;   // 1: by the round's end (the meters' reset); 2: by a reset (team, world, round start)
        const char* icon;
    };
    const Case cases[] = {
        {"round over", 7, 0, "HUD_SetObjectiveIcon 4"},
        {"meters reset", 3, 1, "HUD_SetObjectiveIcon 4"},
        {"reset", 3, 2, "HUD_SetObjectiveIcon 4"},
        {"went down", 4, 0, "HUD_SetObjectiveIcon -1"},
        {"dying", 5, 0, "HUD_SetObjectiveIcon -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->ChangeLifeState(3);
        player->Update();
        AddObjective(ITEM_C4_BOMB);
        Inventory().SwitchToSlot(10);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 10);
        ASSERT_TRUE(Inventory().BeginDrop());
        ASSERT_EQ(CallsOf({"HUD_SetObjectiveIcon"}).back(), "HUD_SetObjectiveIcon -1");
        if (c.callOff == 1) {
            Inventory().HolsterAll();
        } else if (c.callOff == 2) {
            Inventory().ResetAll();
            Advance(5.0f);
            Inventory().Update();
        } else {
            player->ChangeLifeState(c.state);
            Advance(5.0f);
            player->Update();  // the state's own change first, then the items
            Inventory().Update();
        }
        EXPECT_TRUE(Sent(MID_DROP_ITEM).empty());
        EXPECT_TRUE(Inventory().GetPresentItem(10));
        EXPECT_EQ(CallsOf({"HUD_SetObjectiveIcon"}).back(), c.icon);
        Inventory().RemoveSlot(10);
    }
}

TEST_F(InventoryTest, RemovingTheHeldSlotEndsARunningStow) {
    AddGun(kRifle, 0, 30, 60);
    AddGun(kPistol, 2, 7, 14);
    Inventory().SwitchToSlot(2);
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(0));
    EXPECT_EQ(Inventory().GetCurrentSlot(), 2);
    EXPECT_EQ(Inventory().GetSwitchTime(), 0.0f);

    // During a drop's stow nothing is pending: nothing is held, the drop is forgotten.
    ASSERT_TRUE(Inventory().BeginDrop());
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(2));
    EXPECT_EQ(Inventory().GetCurrentSlot(), InventoryClient::kNoSlot);
    Advance(5.0f);
    Inventory().Update();
    EXPECT_TRUE(Sent(MID_DROP_ITEM).empty());
}

// The slot chosen is emptied by the server before its stow ends: its item is
// gone, so nothing of it deploys; the automatic choice takes what is left.
TEST_F(InventoryTest, ASlotEmptiedDuringTheStowIsNotDeployed) {
    struct Case {
        const char* name;
        std::vector<int> removed;  // by the server during the stow, in order
        int heldAfter;             // after the next update's automatic choice
    };
    const Case cases[] = {
        {"the chosen slot", {2}, 0},
        {"the chosen slot, then the held one", {2, 0}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddGun(kRifle, 0, 30, 60);
        AddGun(kPistol, 2, 7, 14);
        AddPlain(kKnife, 9);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        Inventory().SwitchToSlot(2);
        for (int slot : c.removed) Deliver(MID_INVENTORY_REMOVE, Bytes().B(slot));
        auto nothingGoneIsHeld = [&] {
            EXPECT_NE(Inventory().GetCurrentSlot(), 2);
            EXPECT_FALSE(Inventory().GetGun(2)->IsActive());
        };
        nothingGoneIsHeld();
        Advance(Stow(kRifle) + 0.01f);
        Inventory().Update();
        nothingGoneIsHeld();
        Inventory().Update();
        EXPECT_EQ(Inventory().GetCurrentSlot(), c.heldAfter);
        for (int slot = 0; slot < InventoryClient::kSlotCount; ++slot) Inventory().RemoveSlot(slot);
    }
}

TEST_F(InventoryTest, WornDevicesToggleInsteadOfBeingHeld) {
    AddGun(kRifle, 0, 30, 60);
    AddCounted(ITEM_NIGHT_VISION, 6, 1);
    ASSERT_TRUE(Inventory().GetEquipment(6)->GetTableFlags() & 0x40000);
    engine.ClearClientMessages();
    Inventory().SwitchToSlot(6);
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    EXPECT_EQ(Count("EquipmentItemClient::ToggleWornItem 70"), 1);
    EXPECT_EQ(SelectedSlots(), (std::vector<int>{6}));
}

// The fire key held through a switch is released on the item taken up
// instead; back in hand, the item put away with the key down answers the
// next press at once.
TEST_F(InventoryTest, AnItemPutAwayWithTheFireKeyDownAnswersTheNextPress) {
    struct Case {
        const char* name;
        int slot;
        void (*add)(InventoryTest&);
        bool (*acted)(InventoryTest&);
    };
    const Case cases[] = {
        {"pistol", 2, [](InventoryTest& t) { t.AddGun(kPistol, 2, 7, 14); },
         [](InventoryTest& t) { return !t.Sent(MID_WEAPON_FIRE).empty(); }},
        {"knife", 9, [](InventoryTest& t) { t.AddPlain(kKnife, 9); },
         [](InventoryTest& t) { return t.Inventory().GetEquipment(9)->m_KnifeStroke == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddGun(kRifle, 0, 30, 60);
        c.add(*this);
        Inventory().SwitchToSlot(c.slot);
        ItemFrames(5.0f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), c.slot);
        Fire(true);
        ItemFrames(1.0f);
        Inventory().SwitchToSlot(0);
        ItemFrames(5.0f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
        Fire(false);
        ItemFrames(0.5f);
        Inventory().SwitchToSlot(c.slot);
        ItemFrames(5.0f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), c.slot);
        engine.ClearClientMessages();
        Fire(true);
        ItemFrames(0.1f);
        EXPECT_TRUE(c.acted(*this));
        Fire(false);
        Inventory().RemoveSlot(c.slot);
        Inventory().RemoveSlot(0);
    }
}

// A gun the server takes from the hand while the fire key is down (a death
// drops it) never hears the release; the next gun given to that slot fires
// on the first press all the same.
TEST_F(InventoryTest, AGunTakenWithTheFireKeyDownLeavesTheSlotsNextGunReady) {
    AddGun(kPistol, 2, 7, 14);
    ItemFrames(5.0f);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    Fire(true);
    ItemFrames(0.5f);
    ASSERT_FALSE(Sent(MID_WEAPON_FIRE).empty());
    Deliver(MID_INVENTORY_REMOVE, Bytes().B(2));
    ASSERT_EQ(Inventory().GetHeldItem(), nullptr);
    Fire(false);
    ItemFrames(0.5f);
    AddGun(kPistol, 2, 7, 14);
    ItemFrames(5.0f);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    engine.ClearClientMessages();
    Fire(true);
    ItemFrames(0.1f);
    EXPECT_EQ(Sent(MID_WEAPON_FIRE).size(), 1u);
    Fire(false);
}

// A press that comes between the end of a gun's stow and the frame that
// completes the switch finds the gun put away: it fires nothing and tells
// the server nothing, since the server already holds the slot chosen.
TEST_F(InventoryTest, AGunPutAwayFiresNothingBeforeTheSwitchCompletes) {
    AddGun(kRifle, 0, 30, 60);
    AddGun(kPistol, 2, 7, 14);
    Advance(5.0f);
    player->HandleItemCommands();
    GunClient& rifle = *Inventory().GetGun(0);
    rifle.m_FireMode = GUN_MODE_AUTOMATIC;
    const int rounds = rifle.RoundsLeft();
    Inventory().SwitchToSlot(2);
    Advance(Stow(kRifle) + 0.01f);
    engine.ClearClientMessages();
    g_ActiveCommands.Set(commands::kPrimary);
    shell->OnCommandOn(commands::kPrimary);
    for (int frame = 0; frame < 3; ++frame) {
        player->HandleItemCommands();
        Advance(0.02f);
    }
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    EXPECT_EQ(rifle.RoundsLeft(), rounds);
    EXPECT_FALSE(rifle.m_TriggerHeld);
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE).empty());
    EXPECT_TRUE(Sent(MID_WEAPON_FIRE_AUTO).empty());
    g_ActiveCommands.Clear(commands::kPrimary);
    shell->OnCommandOff(commands::kPrimary);
}

// The secondary key pressed in the same gap finds the gun put away too: no
// light, laser or scope comes on for it and the server, whose action would
// fall to the slot chosen, is told nothing.
TEST_F(InventoryTest, AGunPutAwaySwitchesNothingOnBeforeTheSwitchCompletes) {
    const struct {
        const char* name;
        int gun;
        uint16_t fitted;
    } cases[] = {
        {"light", kRifle, kAttachTacLight},
        {"laser", 3, kAttachLaser},
        {"scope", 20, static_cast<uint16_t>(GunTable::Get(20)->m_Flags & kAttachScopeMask)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GunClient& gun = PutAwayFittedGun(c.gun, c.fitted);
        Advance(GunTable::Get(c.gun)->m_StowTime + 0.01f);
        engine.ClearClientMessages();
        g_ActiveCommands.Set(commands::kSecondary);
        player->OnCommandOn(commands::kSecondary);
        player->HandleItemCommands();
        g_ActiveCommands.Clear(commands::kSecondary);
        player->OnCommandOff(commands::kSecondary);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        EXPECT_EQ(gun.m_LightOn, 0);
        EXPECT_EQ(gun.m_Zoomed, 0);
        EXPECT_EQ(shell->GetFXManager().m_Lasers.m_pHead, nullptr);
        EXPECT_EQ(shell->GetFXManager().m_Lights.m_pHead, nullptr);
        EXPECT_TRUE(Sent(MID_KNIFE_ATTACK).empty());
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(0);
    }
}

// The laser and light key in the frame whose clock stands exactly at the end
// of the stow: the switch completes only past that time, and the gun put away
// stays dark (a beam switched on for it would burn on once the other gun is
// drawn, with no key left to put it out).
TEST_F(InventoryTest, TheLightKeyAtTheEndOfAStowSwitchesNothingOn) {
    const struct {
        const char* name;
        int gun;
        uint16_t fitted;
    } cases[] = {{"light", kRifle, kAttachTacLight}, {"laser", 3, kAttachLaser}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GunClient& gun = PutAwayFittedGun(c.gun, c.fitted);
        Advance(Stow(c.gun));
        g_ActiveCommands.Set(commands::kToggleTacLas);
        player->HandleItemCommands();
        g_ActiveCommands.Clear(commands::kToggleTacLas);
        ItemFrames(0.2f);
        ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
        EXPECT_EQ(gun.m_LightOn, 0);
        EXPECT_EQ(shell->GetFXManager().m_Lasers.m_pHead, nullptr);
        EXPECT_EQ(shell->GetFXManager().m_Lights.m_pHead, nullptr);
        Inventory().RemoveSlot(2);
        Inventory().RemoveSlot(0);
    }
}

// The fire-mode key in that same frame turns nothing on the gun put away:
// the server, which holds the slot chosen by then, would turn the new gun's
// selector instead and the two sides would fire in different modes.
TEST_F(InventoryTest, TheFireModeKeyAtTheEndOfAStowTurnsNoSelector) {
    AddGun(kRifle, 0, 10, 20);
    AddGun(kPistol, 2, 7, 14);
    ItemFrames(5.0f);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    GunClient& rifle = *Inventory().GetGun(0);
    const int32_t mode = rifle.m_FireMode;
    Inventory().SwitchToSlot(2);
    Advance(Stow(kRifle));
    engine.ClearClientMessages();
    g_ActiveCommands.Set(commands::kFireMode);
    player->HandleItemCommands();
    g_ActiveCommands.Clear(commands::kFireMode);
    ItemFrames(0.2f);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 2);
    EXPECT_EQ(rifle.m_FireMode, mode);
    EXPECT_TRUE(Sent(MID_FIRE_MODE_CHANGE).empty());
}

TEST_F(InventoryTest, HolsterAndResetEndARunningSwitch) {
    AddGun(kRifle, 0, 30, 60);
    AddGun(kPistol, 2, 7, 14);
    Inventory().SwitchToSlot(2);
    EXPECT_EQ(Inventory().HolsterAll(), InventoryClient::kNoSlot);
    EXPECT_EQ(Inventory().GetSwitchTime(), 0.0f);
    EXPECT_EQ(Inventory().GetPendingSlot(), InventoryClient::kNoSlot);
    Inventory().SwitchToSlot(2);
    Inventory().ResetAll();
    EXPECT_EQ(Inventory().GetPendingSlot(), InventoryClient::kNoSlot);
    EXPECT_EQ(Inventory().GetCurrentSlot(), 0);
    EXPECT_TRUE(Inventory().GetGun(0)->IsActive());
}

}  // namespace
