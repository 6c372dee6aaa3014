#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/ai_services.h"
#include "object/buttons.h"
#include "object/client_index_table.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/gun_server.h"
#include "object/server_utils.h"
#include "tests/object/client_message_world.h"
#include "tests/support/test_values.h"

namespace {

using kntest::ClientMessageWorld;

std::vector<std::string> g_Calls;

// Equipment whose uses are recorded; each reads nothing.
class RecordingEquipment;
RecordingEquipment* g_LastEquipmentMade = nullptr;
class RecordingEquipment : public EquipItemServer {
public:
    RecordingEquipment() { g_LastEquipmentMade = this; }
    void UsePrimary(EngineMessage*) override { g_Calls.push_back("UsePrimary"); }
    void UseSecondary(EngineMessage*) override { g_Calls.push_back("UseSecondary"); }
    void ThrowGrenade(EngineMessage*) override { g_Calls.push_back("ThrowGrenade"); }
    void ThrowFromSlot(EngineMessage*) override { g_Calls.push_back("ThrowFromSlot"); }
    void PlaceCharge() override { g_Calls.push_back("PlaceCharge"); }
};

// An object that can be used, recording who used it.
class Switch : public BaseVirtual {
public:
    void OnActivate(ObjectHandle sender) override { g_Calls.push_back(sender ? "Activate" : "Activate(null)"); }
    void OnDeactivate(ObjectHandle sender) override { g_Calls.push_back(sender ? "Deactivate" : "Deactivate(null)"); }
};

class RecordingAi : public aiPlayer {
public:
    void MakeWay(ObjectHandle pusher) override { g_Calls.push_back(pusher ? "MakeWay" : "MakeWay(null)"); }
    void MakeWayNonBot(ObjectHandle pusher) override { g_Calls.push_back(pusher ? "MakeWayNonBot" : "MakeWayNonBot(null)"); }
};

using kntest::g_NoProps;
ClassDefinition g_EquipmentClass =
    MakeClassDefinition<RecordingEquipment>("EquipItemServer", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_SwitchClass = MakeClassDefinition<Switch>("Switch", &g_ClassDef_BaseVirtual, 0, g_NoProps);
ClassDefinition g_ItemUseAiClass = MakeClassDefinition<RecordingAi>("aiPlayer", &g_ClassDef_Actor, 0, g_NoProps);
ClassDefinition g_ItemUseGrenadeClass = MakeClassDefinition<GrenadeBase>("GrenadeBase", &g_ClassDef_BaseVirtual, 1, g_NoProps);

std::vector<std::string> TakeCalls() {
    std::vector<std::string> taken;
    taken.swap(g_Calls);
    return taken;
}

class ItemUseMessagesTest : public ClientMessageWorld {
protected:
    // Client A asks an AI character of the kind and life state at `pos` to step
    // aside: the call it makes (null: none).
    void ExpectStepAside(int32_t kind, int32_t lifeState, const Vector3& pos, const char* call) {
        auto* ai = Create<RecordingAi>("aiPlayer", pos);
        engine.SetObjectPos(ai->m_hObject, pos);
        ai->m_AiKind = kind;
        ai->m_AiFlag = 1;
        ai->SetLifeState(lifeState);
        const uint8_t index = ClientIndexTable::Assign(ai, kind != AITYPE_BOT);
        ASSERT_NE(index, kNoClientIndex);
        Send(clientA, MID_AI_ORDER, Bytes({index}));
        EXPECT_EQ(TakeCalls(), call ? std::vector<std::string>{call} : std::vector<std::string>{});
        ClientIndexTable::Release(index, ai);
    }
    void SetUp() override {
        m_extraClasses = {&g_ClassDef_BaseClass, &g_ClassDef_GunServer, &g_EquipmentClass, &g_SwitchClass,
                          &g_ItemUseAiClass, &g_ItemUseGrenadeClass, &g_ClassDef_ProgressButton};
        ClientMessageWorld::SetUp();
        g_Calls.clear();
        Start();
        playerA->SetLifeState(3);
        playerB->SetLifeState(3);
        Forget();
    }
    void TearDown() override {
        ClientMessageWorld::TearDown();
        g_Calls.clear();
    }

    template <class T>
    T* Create(const char* className, const Vector3& pos = Vector3()) {
        ObjectCreateRecord record;
        record.Reset();
        record.m_Pos = pos;
        return dynamic_cast<T*>(engine.CreateObject(engine.GetClass(className), &record));
    }

    // Puts the item into the player's inventory and, when asked, in hand.
    int32_t Give(Player* player, ItemBase* item, bool hold) {
        const uint8_t slot = player->GetInventory()->AddItem(item);
        EXPECT_NE(slot, INV_NOTHING);
        if (hold) {
            player->GetInventory()->SelectSlotNow(slot);
            EXPECT_EQ(player->GetInventory()->GetCurrentSlot(), slot);
        }
        Forget();
        return slot;
    }
    GunServer* GiveGun(Player* player, uint32_t row, bool hold = true) {
        auto* gun = Create<GunServer>("GunServer");
        gun->SetItem(row, 0);
        Give(player, gun, hold);
        return gun;
    }
    RecordingEquipment* GiveEquipment(Player* player, uint32_t id, bool hold = true, int32_t* slot = nullptr) {
        auto* item = Create<RecordingEquipment>("EquipItemServer");
        item->SetItemId(id);
        const int32_t placed = Give(player, item, hold);
        if (slot) *slot = placed;
        return item;
    }

    bool Reported(const char* text) {
        const auto& errors = core().Errors();
        return std::any_of(errors.begin(), errors.end(), [&](const standin::ReportedError& e) {
            return e.text.find(text) != std::string::npos || e.owner.find(text) != std::string::npos;
        });
    }
};

// Which held equipment takes which message, and which messages count as activity.
TEST_F(ItemUseMessagesTest, EquipmentMessagesReachOnlyTheKindTheyName) {
    struct Case {
        uint8_t id;
        uint32_t item;
        int32_t lifeState;
        std::vector<std::string> calls;
        int idleResets;
    };
    const Case cases[] = {
        {MID_WEAPON_FIRE, ITEM_LAW, 3, {"UsePrimary"}, 1},
        {MID_WEAPON_FIRE, ITEM_FRAG_GRENADE, 3, {"UsePrimary"}, 1},
        {MID_WEAPON_FIRE, ITEM_LAW, 4, {}, 0},  // only a living player fires
        {MID_KNIFE_ATTACK, ITEM_KNIFE, 3, {"UseSecondary"}, 1},
        {MID_KNIFE_ATTACK, ITEM_KNIFE, 4, {}, 1},  // only a living player stabs
        {MID_KNIFE_ATTACK, ITEM_FRAG_GRENADE, 3, {}, 1},  // neither gear nor a gun
        {MID_GRENADE_THROW, ITEM_FRAG_GRENADE, 3, {"ThrowGrenade"}, 1},
        {MID_GRENADE_THROW, ITEM_KNIFE, 3, {}, 1},
        {MID_GRENADE_THROW_FROM_SLOT, ITEM_SMOKE_GRENADE, 3, {"ThrowFromSlot"}, 1},
        {MID_GRENADE_THROW_FROM_SLOT, ITEM_LAW, 3, {}, 1},
        {MID_SET_ITEM_TIMER, ITEM_REMOTE_C4, 3, {"PlaceCharge"}, 0},
        {MID_SET_ITEM_TIMER, ITEM_FRAG_GRENADE, 3, {}, 0},
        {MID_WEAPON_FIRE_SINGLE, ITEM_LAW, 3, {}, 1},
        {MID_WEAPON_FIRE_AUTO, ITEM_LAW, 3, {}, 1},
        {MID_WEAPON_FIRE_STOP, ITEM_LAW, 3, {}, 1},
        {MID_FIRE_MODE_CHANGE, ITEM_LAW, 3, {}, 1},
        {MID_RELOAD_ROUND, ITEM_LAW, 3, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << int(c.id) << " item " << c.item << " state " << c.lifeState);
        RecordingEquipment* item = GiveEquipment(playerA, c.item);
        playerA->SetLifeState(c.lifeState);
        playerA->m_PendingAnimFlag = 0;
        Send(clientA, c.id, Bytes({5, 5, 5, 5}));
        EXPECT_EQ(TakeCalls(), c.calls);
        EXPECT_EQ(playerA->m_IdleResets, c.idleResets);
        const bool throws = c.id == MID_GRENADE_THROW || c.id == MID_GRENADE_THROW_FROM_SLOT;
        EXPECT_EQ(playerA->m_PendingAnimFlag, throws && !c.calls.empty() ? 1 : 0);
        playerA->SetLifeState(3);
        playerA->GetInventory()->RemoveObject(item);
        engine.RemoveObject(item->m_hObject);
        core().FlushRemovals();
    }
    EXPECT_TRUE(TakeCalls().empty()) << "player B's side saw nothing";
}

TEST_F(ItemUseMessagesTest, HeldItemThatVanishedIsRemovedAndTheMessageLost) {
    int32_t slot = 0;
    RecordingEquipment* grenade = GiveEquipment(playerA, ITEM_FRAG_GRENADE, true, &slot);
    grenade->m_Present = 0;
    const ObjectHandle object = grenade->m_hObject;
    Send(clientA, MID_GRENADE_THROW, Bytes({1, 2, 3}));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(playerA->GetInventory()->GetItem(slot), nullptr);
    EXPECT_EQ(playerA->GetInventory()->GetCurrentSlot(), INV_NOTHING);
    core().FlushRemovals();
    EXPECT_EQ(engine.HandleToObject(object), nullptr) << "its object was removed";
}

TEST_F(ItemUseMessagesTest, GunMessagesReachTheHeldGun) {
    // 92F: a pistol without selectable fire modes.
    GunServer* gun = GiveGun(playerA, 1);
    gun->SetAmmo(10, 30);

    Send(clientA, MID_WEAPON_FIRE_SINGLE);
    ASSERT_EQ(core().SentWithId(MID_WEAPON_AMMO).size(), 1u) << "a human's first shot waits for its report";
    EXPECT_EQ(core().SentWithId(MID_WEAPON_AMMO)[0].client, clientA);

    Forget();
    Send(clientA, MID_WEAPON_FIRE, [](EngineMessage* m) {
        m->WriteVectorC(Vector3(0.0f, 0.0f, 5000.0f));
        m->WriteVectorB(Vector3(0.0f, 0.0f, 1.0f));
    });
    EXPECT_TRUE(Reported("CHEATER?!")) << "a far muzzle reaches the gun's check";

    Forget();
    Send(clientA, MID_WEAPON_FIRE_AUTO);
    EXPECT_TRUE(Reported("full auto"));

    Forget();
    Send(clientA, MID_FIRE_MODE_CHANGE, Bytes({2}));
    EXPECT_TRUE(Reported("change fire modes"));

    Forget();
    auto light = Send(clientA, MID_KNIFE_ATTACK, Bytes({1, 0xEE}));
    EXPECT_EQ(light->ReadByte(), 0xEE) << "the light request read its code";

    // A burst may end after the shooter went down.
    playerA->SetLifeState(4);
    gun->m_TriggerHeld = 1;
    Send(clientA, MID_WEAPON_FIRE_STOP, Bytes({static_cast<uint8_t>(gun->RoundsAvailable())}));
    EXPECT_EQ(gun->m_TriggerHeld, 0);

    // Messages for other kinds leave the gun alone and the body unread.
    Forget();
    playerA->SetLifeState(3);
    for (uint8_t id : {MID_GRENADE_THROW, MID_GRENADE_THROW_FROM_SLOT, MID_SET_ITEM_TIMER}) {
        auto message = Send(clientA, id, Bytes({0xEE}));
        EXPECT_EQ(message->ReadByte(), 0xEE) << int(id);
    }
    EXPECT_TRUE(Quiet());
}

TEST_F(ItemUseMessagesTest, FireMessagesFromTheDeadAreIgnored) {
    GunServer* gun = GiveGun(playerA, 1);
    gun->SetAmmo(10, 30);
    for (int32_t state : {1, 4, 5, 6, 7, 8}) {
        playerA->SetLifeState(state);
        Send(clientA, MID_WEAPON_FIRE_SINGLE);
        Send(clientA, MID_WEAPON_FIRE_AUTO);
        Send(clientA, MID_WEAPON_FIRE, [](EngineMessage* m) {
            m->WriteVectorC(Vector3(0.0f, 0.0f, 5000.0f));
            m->WriteVectorB(Vector3(0.0f, 0.0f, 1.0f));
        });
        EXPECT_TRUE(Quiet()) << state;
    }
    EXPECT_EQ(playerA->m_IdleResets, 0);
}

// A character that is down, dead, waiting or placed at its spawn neither
// launches, plants nor stabs with what its inventory still holds.
TEST_F(ItemUseMessagesTest, AttacksFromCharactersNotAliveAreIgnored) {
    int32_t lawSlot = 0;
    int32_t knifeSlot = 0;
    int32_t chargeSlot = 0;
    GiveEquipment(playerA, ITEM_KNIFE, false, &knifeSlot);
    GiveEquipment(playerA, ITEM_TIMED_C4, false, &chargeSlot);
    GiveEquipment(playerA, ITEM_LAW, true, &lawSlot);
    InventoryServer* inventory = playerA->GetInventory();
    for (int32_t state : {1, 4, 5, 6, 7, 10, 11}) {
        SCOPED_TRACE(state);
        playerA->SetLifeState(state);
        inventory->SelectSlotNow(lawSlot);
        Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(lawSlot)}));
        Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(knifeSlot)}));
        EXPECT_EQ(inventory->GetCurrentSlot(), lawSlot) << "no switch either";
        inventory->SelectSlotNow(chargeSlot);
        Send(clientA, MID_SET_ITEM_TIMER, Bytes({10}));
        inventory->SelectSlotNow(knifeSlot);
        Send(clientA, MID_KNIFE_ATTACK, Bytes({5, 5, 5, 5}));
        EXPECT_TRUE(TakeCalls().empty());
    }
    playerA->SetLifeState(3);
    inventory->SelectSlotNow(lawSlot);
    Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(lawSlot)}));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"UsePrimary"});
}

// An intelligence officer counts as alive while he watches the cameras, but
// his body is out of play: what he bought or kept is not fired, thrown,
// planted, used or dropped from there.
TEST_F(ItemUseMessagesTest, AnOfficerAtTheCamerasUsesNoItems) {
    int32_t lawSlot = 0;
    int32_t knifeSlot = 0;
    int32_t chargeSlot = 0;
    GiveEquipment(playerA, ITEM_KNIFE, false, &knifeSlot);
    GiveEquipment(playerA, ITEM_TIMED_C4, false, &chargeSlot);
    GiveEquipment(playerA, ITEM_LAW, true, &lawSlot);
    GunServer* pistol = GiveGun(playerA, 1, false);
    pistol->SetAmmo(10, 30);
    InventoryServer* inventory = playerA->GetInventory();
    playerA->SetSpecialty(Actor::kSpecialtyIntelOfficer);
    playerA->SetLifeState(3);
    Forget();
    Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(lawSlot)}));
    Send(clientA, MID_WEAPON_FIRE, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Send(clientA, MID_INVENTORY_FLAG, Bytes({static_cast<uint8_t>(lawSlot)}));
    inventory->SelectSlotNow(chargeSlot);
    Send(clientA, MID_SET_ITEM_TIMER, Bytes({10}));
    inventory->SelectSlotNow(knifeSlot);
    Send(clientA, MID_KNIFE_ATTACK, Bytes({5, 5, 5, 5}));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_NE(inventory->GetItem(lawSlot), nullptr) << "nothing dropped";
    inventory->SelectSlotNow(INV_SIDEARM);
    const int32_t rounds = pistol->RoundsAvailable();
    Forget();
    Send(clientA, MID_WEAPON_FIRE_SINGLE);
    Send(clientA, MID_WEAPON_FIRE_AUTO);
    EXPECT_EQ(pistol->RoundsAvailable(), rounds);
    EXPECT_TRUE(Quiet());
}

TEST_F(ItemUseMessagesTest, LawFireChecksTheNamedSlotFirst) {
    int32_t lawSlot = 0;
    int32_t knifeSlot = 0;
    GiveEquipment(playerA, ITEM_KNIFE, false, &knifeSlot);
    GiveEquipment(playerA, ITEM_LAW, true, &lawSlot);
    InventoryServer* inventory = playerA->GetInventory();
    ASSERT_EQ(inventory->GetItem(INV_SIDEARM), nullptr);

    Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(lawSlot)}));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"UsePrimary"});
    EXPECT_TRUE(Quiet());

    // An empty slot is reported empty and the held item still launches.
    Send(clientA, MID_LAW_FIRE, Bytes({INV_SIDEARM}));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"UsePrimary"});
    auto removed = core().SentWithId(MID_INVENTORY_REMOVE);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].client, clientA);
    EXPECT_EQ(removed[0].flags, 0x81u);
    EXPECT_EQ(removed[0].bytes, std::vector<uint8_t>{INV_SIDEARM});

    // Another filled slot only switches to it.
    Forget();
    Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(knifeSlot)}));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(inventory->GetCurrentSlot(), knifeSlot);

    // Slot bytes past the inventory and a short message are ignored whole.
    Forget();
    for (const auto& body : {std::vector<uint8_t>{11}, std::vector<uint8_t>{255}, std::vector<uint8_t>{}}) {
        Send(clientA, MID_LAW_FIRE, Bytes(body));
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(playerA->m_IdleResets, 0);
    EXPECT_EQ(inventory->GetCurrentSlot(), knifeSlot);
}

TEST_F(ItemUseMessagesTest, LawFireHandsNoGunToTheEquipmentUse) {
    const int32_t slot = INV_SIDEARM;
    GiveGun(playerA, 1);
    ASSERT_EQ(playerA->GetInventory()->GetCurrentSlot(), slot);
    auto message = Send(clientA, MID_LAW_FIRE, Bytes({static_cast<uint8_t>(slot), 0xEE}));
    EXPECT_EQ(message->ReadByte(), 0xEE) << "only the slot was read";
    EXPECT_TRUE(Quiet());
}

TEST_F(ItemUseMessagesTest, TimedChargeTimerIsClampedBeforePlacement) {
    struct Case {
        std::vector<uint8_t> body;
        float timer;
        bool placed;
    };
    const Case cases[] = {{{0}, 1.0f, true}, {{200}, 60.0f, true}, {{30}, 30.0f, true}, {{}, -1.0f, false}};
    RecordingEquipment* charge = GiveEquipment(playerA, ITEM_TIMED_C4);
    for (const Case& c : cases) {
        charge->m_ItemTimer = -1.0f;
        Send(clientA, MID_SET_ITEM_TIMER, Bytes(c.body));
        EXPECT_EQ(charge->m_ItemTimer, c.timer);
        EXPECT_EQ(TakeCalls().size(), c.placed ? 1u : 0u);
    }
    EXPECT_EQ(playerA->m_IdleResets, 0) << "setting a timer is no activity";

    // The remote charge reads no timer.
    playerA->GetInventory()->RemoveObject(charge);
    RecordingEquipment* remote = GiveEquipment(playerA, ITEM_REMOTE_C4);
    remote->m_ItemTimer = 7.0f;
    auto message = Send(clientA, MID_SET_ITEM_TIMER, Bytes({0xEE}));
    EXPECT_EQ(message->ReadByte(), 0xEE);
    EXPECT_EQ(remote->m_ItemTimer, 7.0f);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"PlaceCharge"});
}

// One shell of a single-round reload against the client's count. A client
// whose trigger cut its reload loads its due round and stops: where the reload
// runs, the server's is cut too and ends one round above the client's count.
TEST_F(ItemUseMessagesTest, ReloadRoundReconcilesWithTheClientsCount) {
    struct Case {
        const char* what;
        uint32_t row;
        uint8_t reloading;
        std::vector<uint8_t> body;
        int32_t magazine;  // after the message
        int32_t spare;
        bool readyCleared;
        uint8_t cut;
        int32_t magazineAtEnd;  // after the server's due step
    };
    const Case cases[] = {
        {"same count", 8, 1, {3}, 3, 10, false, 1, 4},
        {"client ahead: one round at once", 8, 1, {4}, 4, 9, true, 1, 5},
        {"client behind: one round back", 8, 1, {2}, 2, 11, true, 1, 3},
        {"no reload running", 8, 0, {5}, 3, 10, false, 0, 3},
        {"gun without single-round loading", 1, 1, {5}, 3, 10, false, 0, 3},
        {"count cut short", 8, 1, {}, 3, 10, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GunServer* gun = GiveGun(playerA, c.row);
        gun->m_Magazine = 3;
        gun->m_Spare = 10;
        gun->m_Chambered = 1;
        gun->m_Reloading = c.reloading;
        gun->m_ReadyTime = 1000.0f;
        gun->m_ReloadInterrupted = 0;
        Send(clientA, MID_RELOAD_ROUND, Bytes(c.body));
        EXPECT_EQ(gun->m_Reloading, c.reloading);
        EXPECT_EQ(gun->m_Magazine, c.magazine);
        EXPECT_EQ(gun->m_Spare, c.spare);
        EXPECT_EQ(gun->m_ReadyTime, c.readyCleared ? 0.0f : 1000.0f);
        EXPECT_EQ(gun->m_ReloadInterrupted, c.cut);
        EXPECT_EQ(playerA->m_IdleResets, 0);
        if (c.cut) {
            gun->m_ReadyTime = 0.0f;
            gun->Update();
            EXPECT_EQ(gun->m_Magazine, c.magazineAtEnd);
            EXPECT_EQ(gun->m_Reloading, 0);
        }
        playerA->GetInventory()->RemoveObject(gun);
        engine.RemoveObject(gun->m_hObject);
        core().FlushRemovals();
    }
}

// The client cuts its reload once; later counts in the same reload, such as a
// burst of them in one frame, neither load nor unload a round.
TEST_F(ItemUseMessagesTest, ReloadRoundTakesOneStepPerReload) {
    struct Case {
        const char* what;
        uint8_t first;
        uint8_t second;
        int32_t magazine;
        int32_t spare;
    };
    const Case cases[] = {
        {"ahead, then ahead again", 4, 9, 4, 9},
        {"ahead, then behind", 4, 0, 4, 9},
        {"same count, then ahead", 3, 9, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GunServer* gun = GiveGun(playerA, 8);
        gun->m_Magazine = 3;
        gun->m_Spare = 10;
        gun->m_Chambered = 1;
        gun->m_Reloading = 1;
        gun->m_ReadyTime = 1000.0f;
        gun->m_ReloadInterrupted = 0;
        Send(clientA, MID_RELOAD_ROUND, Bytes({c.first}));
        Send(clientA, MID_RELOAD_ROUND, Bytes({c.second}));
        EXPECT_EQ(gun->m_Magazine, c.magazine);
        EXPECT_EQ(gun->m_Spare, c.spare);
        playerA->GetInventory()->RemoveObject(gun);
        engine.RemoveObject(gun->m_hObject);
        core().FlushRemovals();
    }
}

TEST_F(ItemUseMessagesTest, TimeLeftIsAnsweredOnlyForPlantedItems) {
    auto* planted = Create<GrenadeBase>("GrenadeBase");
    ASSERT_NE(planted, nullptr);
    core().SetTime(50.0f);
    Send(clientA, MID_ITEM_TIME_LEFT, [&](EngineMessage* m) { m->WriteObject(planted->m_hObject); });
    auto replies = core().SentWithId(MID_ITEM_TIME_LEFT);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].client, clientA);
    EXPECT_EQ(replies[0].flags, 2u);
    standin::MessageDecoder reply(core(), replies[0]);
    EXPECT_EQ(reply.Object(), planted->m_hObject);
    EXPECT_EQ(reply.Byte(), 0) << "no fuse runs yet: nothing remains";
    EXPECT_TRUE(reply.AtEnd());

    // Planted with a 60 s fuse, asked 10.5 s later: 49 whole seconds remain.
    Forget();
    planted->Launch(GRENADE_BOMB, "/models/bomb.abc", "/skins/bomb.dtx", ITEM_C4_BOMB, 60.0f, 0, 0);
    planted->SetLauncher(nullptr);
    planted->SetupMotion(Vector3(), Vector3());
    core().SetTime(60.5f);
    Send(clientA, MID_ITEM_TIME_LEFT, [&](EngineMessage* m) { m->WriteObject(planted->m_hObject); });
    replies = core().SentWithId(MID_ITEM_TIME_LEFT);
    ASSERT_EQ(replies.size(), 1u);
    standin::MessageDecoder fuse(core(), replies[0]);
    EXPECT_EQ(fuse.Object(), planted->m_hObject);
    EXPECT_EQ(fuse.Byte(), 49);

    // Any other object, a gone one or a short message: no answer.
    Forget();
    auto* lamp = Create<Switch>("Switch");
    const ObjectHandle gone = Create<Switch>("Switch")->m_hObject;
    engine.RemoveObject(gone);
    core().FlushRemovals();
    for (ObjectHandle object : {playerB->m_hObject, lamp->m_hObject, gone}) {
        Send(clientA, MID_ITEM_TIME_LEFT, [&](EngineMessage* m) { m->WriteObject(object); });
    }
    Send(clientA, MID_ITEM_TIME_LEFT, Bytes({1, 2, 3}));
    EXPECT_TRUE(Quiet());
}

TEST_F(ItemUseMessagesTest, SelectSlotQueuesTheChangeOrSelectsAtOnce) {
    GiveGun(playerA, 1, true);                     // sidearm, held
    GiveGun(playerA, 20, false);                   // primary
    InventoryServer* inventory = playerA->GetInventory();
    AnimController* anims = playerA->GetAnimController();
    ASSERT_NE(anims, nullptr);

    Send(clientA, MID_SELECT_SLOT, Bytes({INV_PRIMARY_WEAPON}));
    EXPECT_EQ(inventory->GetNextSlot(), INV_PRIMARY_WEAPON);
    EXPECT_EQ(anims->m_DeploySlot, INV_PRIMARY_WEAPON);
    EXPECT_EQ(anims->m_StowSlot, INV_SIDEARM);
    EXPECT_EQ(playerA->m_IdleResets, 1);

    // Dying: the queue refuses, the selection happens at once.
    playerA->SetLifeState(5);
    anims->m_DeploySlot = anims->m_StowSlot = 255;
    Send(clientA, MID_SELECT_SLOT, Bytes({INV_PRIMARY_WEAPON}));
    EXPECT_EQ(inventory->GetCurrentSlot(), INV_PRIMARY_WEAPON);
    EXPECT_EQ(anims->m_DeploySlot, 255);

    // Observing: only queued, the animations are not told.
    playerA->SetLifeState(7);
    Send(clientA, MID_SELECT_SLOT, Bytes({INV_SIDEARM}));
    EXPECT_EQ(inventory->GetNextSlot(), INV_SIDEARM);
    EXPECT_EQ(anims->m_DeploySlot, 255);

    playerA->m_IdleResets = 0;
    for (const auto& body : {std::vector<uint8_t>{11}, std::vector<uint8_t>{200}, std::vector<uint8_t>{}}) {
        Send(clientA, MID_SELECT_SLOT, Bytes(body));
    }
    EXPECT_EQ(playerA->m_IdleResets, 0) << "slot bytes past the inventory are ignored whole";
}

// A worn device is switched at once, never queued: the gun stays in hand, no animation is told.
TEST_F(ItemUseMessagesTest, SelectSlotSwitchesAWornDeviceAtOnce) {
    GiveGun(playerA, 1, true);
    int32_t deviceSlot = 0;
    RecordingEquipment* device = GiveEquipment(playerA, ITEM_NIGHT_VISION, false, &deviceSlot);
    ASSERT_GE(deviceSlot, INV_EQUIPMENT1);
    ASSERT_LE(deviceSlot, INV_EQUIPMENT3);
    InventoryServer* inventory = playerA->GetInventory();
    AnimController* anims = playerA->GetAnimController();
    ASSERT_NE(anims, nullptr);
    anims->m_DeploySlot = anims->m_StowSlot = 255;
    const int32_t queued = inventory->GetNextSlot();

    Send(clientA, MID_SELECT_SLOT, Bytes({static_cast<uint8_t>(deviceSlot)}));
    EXPECT_EQ(device->GetState(), EQUIP_STATE_WORN_ON);
    EXPECT_EQ(inventory->GetCurrentSlot(), INV_SIDEARM);
    EXPECT_EQ(inventory->GetNextSlot(), queued);
    EXPECT_EQ(anims->m_DeploySlot, 255);
    EXPECT_EQ(playerA->m_IdleResets, 1);
}

TEST_F(ItemUseMessagesTest, InventoryFlagDropsTheSlotsItem) {
    GiveGun(playerA, 20, false);
    for (const auto& body : {std::vector<uint8_t>{11}, std::vector<uint8_t>{255}, std::vector<uint8_t>{}}) {
        Send(clientA, MID_INVENTORY_FLAG, Bytes(body));
    }
    EXPECT_NE(playerA->GetInventory()->GetItem(INV_PRIMARY_WEAPON), nullptr);
    EXPECT_EQ(playerA->m_IdleResets, 0);
    Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_PRIMARY_WEAPON}));
    EXPECT_EQ(playerA->GetInventory()->GetItem(INV_PRIMARY_WEAPON), nullptr);
    EXPECT_EQ(playerA->m_IdleResets, 1);
}

// A body keeps what it carried until it is gone: a client that is down, dead,
// waiting or placed at its spawn cannot throw those items into the world.
TEST_F(ItemUseMessagesTest, OnlyTheLivingDropItems) {
    GiveGun(playerA, 20, false);
    for (int32_t state : {1, 4, 5, 6, 7, 10, 11}) {
        playerA->SetLifeState(state);
        Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_PRIMARY_WEAPON}));
        EXPECT_NE(playerA->GetInventory()->GetItem(INV_PRIMARY_WEAPON), nullptr) << state;
    }
    EXPECT_EQ(playerA->m_IdleResets, 0);
}

// The client empties the slot as it asks for the drop: when the player fell
// before the ask arrived, the server keeps the item and tells the client so.
TEST_F(ItemUseMessagesTest, ARefusedDropTellsTheClientTheItemIsStillCarried) {
    GunServer* gun = GiveGun(playerA, 20, true);
    for (int32_t state : {4, 7, 10}) {
        Forget();
        playerA->SetLifeState(state);
        Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_PRIMARY_WEAPON}));
        EXPECT_EQ(playerA->GetInventory()->GetItem(INV_PRIMARY_WEAPON), gun) << state;
        const auto added = core().SentTo(clientA, MID_INVENTORY_ADD);
        ASSERT_EQ(added.size(), 1u) << state;
        ASSERT_GE(added[0].bytes.size(), 2u);
        EXPECT_EQ(added[0].bytes[0], 20);
        EXPECT_EQ(added[0].bytes[1], INV_PRIMARY_WEAPON);
    }
    // An empty slot has nothing to tell; a living player's drop is no refusal.
    Forget();
    Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_SIDEARM}));
    playerA->SetLifeState(3);
    Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_PRIMARY_WEAPON}));
    EXPECT_EQ(playerA->GetInventory()->GetItem(INV_PRIMARY_WEAPON), nullptr);
    EXPECT_TRUE(core().SentTo(clientA, MID_INVENTORY_ADD).empty());

    // An item that may not be dropped stays, and the client hears so.
    RecordingEquipment* knife = GiveEquipment(playerA, ITEM_KNIFE, false);
    Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_KNIFE}));
    EXPECT_EQ(playerA->GetInventory()->GetItem(INV_KNIFE), knife);
    const auto added = core().SentTo(clientA, MID_INVENTORY_ADD);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_GE(added[0].bytes.size(), 2u);
    EXPECT_EQ(added[0].bytes[0], ITEM_KNIFE);
    EXPECT_EQ(added[0].bytes[1], INV_KNIFE);
}

// The player stands at the origin, eye 55 units up; the client's use reach is
// 150 units and the server allows another 100 for movement. Letting go is not
// held to the reach: only the one holding an object can let go of it.
TEST_F(ItemUseMessagesTest, ActivationReachesOnlyObjectsWithinUseReach) {
    struct Case {
        uint8_t id;
        Vector3 pos;
        Vector3 dims;
        bool used;
    };
    const Case cases[] = {
        {MID_ACTIVATE, {0, 55, 100}, {}, true},
        {MID_ACTIVATE, {0, 55, 250}, {}, true},
        {MID_ACTIVATE, {0, 55, 251}, {}, false},
        {MID_ACTIVATE, {0, 55, 5000}, {}, false},
        {MID_ACTIVATE, {0, 55, 340}, {0, 0, 100}, true},  // a large door: its near face counts
        {MID_DEACTIVATE, {150, 55, 0}, {}, true},
        {MID_DEACTIVATE, {0, -400, 0}, {}, true},  // letting go reaches from anywhere
    };
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << " at " << c.pos.x << "," << c.pos.y << "," << c.pos.z);
        auto* target = Create<Switch>("Switch", c.pos);
        engine.SetObjectPos(target->m_hObject, c.pos);
        engine.Physics()->SetObjectDims(target->m_hObject, c.dims);
        engine.SetObjectUserFlags(target->m_hObject, UF_USABLE);
        Send(clientA, c.id, [&](EngineMessage* m) { m->WriteObject(target->m_hObject); });
        const char* expected = c.id == MID_ACTIVATE ? "Activate" : "Deactivate";
        EXPECT_EQ(TakeCalls(), c.used ? std::vector<std::string>{expected} : std::vector<std::string>{});
    }
    Send(clientA, MID_ACTIVATE, Bytes({1, 2}));
    EXPECT_TRUE(TakeCalls().empty()) << "a short reference is dropped";
}

// An item let go for good stays in the world, marked for removal, until the
// frame ends: a neighbour naming it meanwhile, later in the same batch of
// messages, takes nothing (it would leave his inventory again as it goes).
// So does one made for a kit that no inventory took.
TEST_F(ItemUseMessagesTest, AnItemLetGoForGoodIsNotForTheTakingBeforeItGoes) {
    enum How {
        kSpentInHand,
        kKitDropped,
        kKitAtDeath,
        kOldLifeGivenUp,
        kRoundRestarted,
        kSpentOutOfHand,
        kSoldBackByBot,
        kKitRowRefused,
        kNpcKitRefused
    };
    struct Case {
        const char* name;
        How how;
    };
    const Case cases[] = {
        {"a spent item in hand, taken out by an item message", kSpentInHand},
        {"the defusal kit dropped", kKitDropped},
        {"the defusal kit in hand at death", kKitAtDeath},
        {"a gun given up with the old life (team change)", kOldLifeGivenUp},
        {"a gun taken by a round restart", kRoundRestarted},
        {"a spent item out of hand, taken out by the character's update", kSpentOutOfHand},
        {"a bot's gun sold back as it buys", kSoldBackByBot},
        {"a kit row refused (a second worn device)", kKitRowRefused},
        {"an armed placed character's new device refused (it kept the last one)", kNpcKitRefused},
    };
    // The equipment `make` creates last when no inventory took it (null: none).
    const auto refused = [](const std::function<void()>& make) -> ItemBase* {
        g_LastEquipmentMade = nullptr;
        make();
        ItemBase* made = g_LastEquipmentMade;
        return made && made->GetOwner() == nullptr ? made : nullptr;
    };
    const auto letGo = [this, &refused](How how) -> ItemBase* {
        switch (how) {
            case kRoundRestarted: {
                GunServer* gun = GiveGun(playerA, 20);
                m_shell->RestartRound();
                return gun;
            }
            case kSpentOutOfHand: {
                RecordingEquipment* grenade = GiveEquipment(playerA, ITEM_FRAG_GRENADE, false);
                grenade->m_Present = 0;
                playerA->ProcessCommands();
                return grenade;
            }
            case kSoldBackByBot: {
                auto* bot = Create<RecordingAi>("aiPlayer");
                bot->m_AiKind = AITYPE_BOT;
                auto* gun = Create<GunServer>("GunServer");
                gun->SetItem(20, 0);
                EXPECT_NE(bot->m_Inventory.AddItem(gun), INV_NOTHING);
                bot->BuyLoadout();
                return gun;
            }
            case kKitRowRefused: {
                const Actor::LoadoutRows rows = {-1, -1, -1, -1, -1, -1, -1, 6, 7, -1, -1};  // night and thermal vision
                return refused([&] { playerA->CreateLoadoutFrom(rows); });
            }
            case kNpcKitRefused: {
                auto* police = Create<RecordingAi>("aiPlayer");
                police->m_AiKind = AITYPE_POLICE;
                police->m_NoGun = 1;
                engine.FreeHString(police->m_hEquipmentName);
                police->m_hEquipmentName = engine.CreateHString("Night Vision");
                police->Spawn();
                return refused([&] { police->Spawn(); });  // the next round's
            }
            case kSpentInHand: {
                RecordingEquipment* grenade = GiveEquipment(playerA, ITEM_FRAG_GRENADE);
                grenade->m_Present = 0;
                Send(clientA, MID_GRENADE_THROW, Bytes({1, 2, 3}));
                return grenade;
            }
            case kOldLifeGivenUp: {
                GunServer* gun = GiveGun(playerA, 20);
                playerA->StripInventory();
                return gun;
            }
            default: break;
        }
        RecordingEquipment* kit = GiveEquipment(playerA, ITEM_C4_DIFFUSE_BOMB);
        if (how == kKitDropped) Send(clientA, MID_INVENTORY_FLAG, Bytes({INV_OBJECTIVE_ITEM}));
        if (how == kKitAtDeath) playerA->Kill(playerB, 255, 0);
        return kit;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playerA->SetLifeState(3);
        engine.SetObjectPos(playerA->m_hObject, Vector3());
        ItemBase* item = letGo(c.how);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->GetOwner(), nullptr);
        playerB->SetLifeState(3);
        engine.SetObjectPos(playerB->m_hObject, Vector3(0, 0, 50));
        // Lying beside the neighbour, shown.
        engine.SetObjectPos(item->m_hObject, Vector3());
        engine.SetObjectUserFlags(item->m_hObject, engine.GetObjectUserFlags(item->m_hObject) | UF_USABLE);
        Send(clientB, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(item->m_hObject); });
        bool taken = false;
        for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot)
            taken = taken || playerB->GetInventory()->GetItem(slot) == item;
        EXPECT_FALSE(taken);
        core().FlushRemovals();
    }
}

// A player who walked away while holding a button still lets go of it: the
// hold ends, nothing is pressed, and his bar goes.
TEST_F(ItemUseMessagesTest, LettingGoReachesTheHeldButtonFromAnyDistance) {
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    playerA->SetSpecialty(0);
    auto* button = Create<ProgressButton>("ProgressButton", Vector3(0, 55, 100));
    engine.SetObjectUserFlags(button->m_hObject, UF_USABLE);
    Send(clientA, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(button->m_hObject); });
    ASSERT_EQ(button->m_hUser, playerA->m_hObject);
    engine.SetObjectPos(playerA->m_hObject, Vector3(0, 0, 5000));
    Forget();
    Send(clientA, MID_DEACTIVATE, [&](EngineMessage* m) { m->WriteObject(button->m_hObject); });
    EXPECT_EQ(button->m_hUser, nullptr);
    EXPECT_EQ(core().SentTo(clientA, MID_PROGRESS).size(), 1u) << "the bar is taken away";
    Send(clientB, MID_DEACTIVATE, [&](EngineMessage* m) { m->WriteObject(button->m_hObject); });
    EXPECT_EQ(button->m_hUser, nullptr);
}

// Only a player in play starts using an object (a door, a button, the bomb, a
// hostage): not one frozen at the round's end, whose press would work the
// level's logic after play, in the round's result. Anyone lets go of one, as
// a client does when its player falls.
TEST_F(ItemUseMessagesTest, OnlyTheLivingUseObjectsButAnyoneLetsGo) {
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    auto* target = Create<Switch>("Switch", Vector3(0, 55, 100));
    engine.SetObjectUserFlags(target->m_hObject, UF_USABLE);
    const struct {
        int32_t lifeState;
        bool uses;
    } cases[] = {{3, true}, {7, false}, {1, false}, {4, false}, {5, false}, {6, false}, {10, false}, {11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lifeState);
        playerA->SetLifeState(c.lifeState);
        Send(clientA, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(target->m_hObject); });
        Send(clientA, MID_DEACTIVATE, [&](EngineMessage* m) { m->WriteObject(target->m_hObject); });
        const std::vector<std::string> expected =
            c.uses ? std::vector<std::string>{"Activate", "Deactivate"} : std::vector<std::string>{"Deactivate"};
        EXPECT_EQ(TakeCalls(), expected);
    }
}

// The officer counts as alive at the cameras, but his body is out of play:
// it opens, presses, picks up or leads nothing beside it. Letting go stays open to him.
TEST_F(ItemUseMessagesTest, AnOfficerAtTheCamerasStartsNoUse) {
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    auto* target = Create<Switch>("Switch", Vector3(0, 55, 100));
    engine.SetObjectUserFlags(target->m_hObject, UF_USABLE);
    playerA->SetSpecialty(Actor::kSpecialtyIntelOfficer);
    playerA->SetLifeState(3);
    Send(clientA, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(target->m_hObject); });
    Send(clientA, MID_DEACTIVATE, [&](EngineMessage* m) { m->WriteObject(target->m_hObject); });
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Deactivate"});
    playerA->SetSpecialty(0);
    Send(clientA, MID_ACTIVATE, [&](EngineMessage* m) { m->WriteObject(target->m_hObject); });
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Activate"});
}

TEST_F(ItemUseMessagesTest, AiOrderAsksOnlyAnAiCharacterToStepAside) {
    auto* bot = Create<RecordingAi>("aiPlayer");
    bot->m_AiKind = AITYPE_BOT;
    auto* hostage = Create<RecordingAi>("aiPlayer");
    hostage->m_AiKind = AITYPE_HOSTAGE;
    hostage->m_AiFlag = 1;
    bot->SetLifeState(3);
    hostage->SetLifeState(3);
    const uint8_t botIndex = ClientIndexTable::Assign(bot, false);
    const uint8_t hostageIndex = ClientIndexTable::Assign(hostage, true);
    ASSERT_NE(botIndex, kNoClientIndex);
    ASSERT_NE(hostageIndex, kNoClientIndex);

    Send(clientA, MID_AI_ORDER, Bytes({botIndex}));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"MakeWay"});
    Send(clientA, MID_AI_ORDER, Bytes({hostageIndex}));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"MakeWayNonBot"});

    const auto playerIndex = static_cast<uint8_t>(playerB->GetPlayerIndex());
    for (const auto& body : {std::vector<uint8_t>{playerIndex}, std::vector<uint8_t>{35}, std::vector<uint8_t>{36},
                             std::vector<uint8_t>{255}, std::vector<uint8_t>{}}) {
        Send(clientA, MID_AI_ORDER, Bytes(body));
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(Quiet());
    ClientIndexTable::Release(botIndex, bot);
    ClientIndexTable::Release(hostageIndex, hostage);
}

// The client asks when it bumps into an AI character: one out of reach is
// left where it is, so a client cannot hold far bots or hostages in place.
TEST_F(ItemUseMessagesTest, AiOrderMovesOnlyAnAiCharacterWithinReach) {
    struct Case {
        int32_t kind;
        Vector3 pos;
        const char* call;  // null: nothing asked
    };
    const Case cases[] = {
        {AITYPE_BOT, {0, 0, 40}, "MakeWay"},
        {AITYPE_BOT, {0, 0, 5000}, nullptr},
        {AITYPE_HOSTAGE, {30, 0, 0}, "MakeWayNonBot"},
        {AITYPE_HOSTAGE, {-3000, 0, 200}, nullptr},
    };
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.pos.x << "," << c.pos.z);
        ExpectStepAside(c.kind, 3, c.pos, c.call);
    }
}

// A dead or downed character is not moved by a step-aside request: its body
// stays where it fell.
TEST_F(ItemUseMessagesTest, AiOrderLeavesDeadAndDownedCharactersWhereTheyLie) {
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    const struct {
        int32_t kind;
        int32_t lifeState;
        const char* call;  // null: nothing asked
    } cases[] = {
        {AITYPE_BOT, 3, "MakeWay"},          {AITYPE_BOT, 2, nullptr},     {AITYPE_BOT, 4, nullptr},
        {AITYPE_BOT, 0, nullptr},            {AITYPE_HOSTAGE, 3, "MakeWayNonBot"}, {AITYPE_HOSTAGE, 2, nullptr},
        {AITYPE_HOSTAGE, 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " in life state " << c.lifeState);
        ExpectStepAside(c.kind, c.lifeState, Vector3(0, 0, 40), c.call);
    }
}

// The client asks when its player bumps into the character: a sender whose
// body is down, dead, waiting, placed, frozen at the round's end or out of
// play at the cameras bumps into nobody.
TEST_F(ItemUseMessagesTest, AiOrderComesOnlyFromAPlayerInPlay) {
    engine.SetObjectPos(playerA->m_hObject, Vector3());
    auto* bot = Create<RecordingAi>("aiPlayer", Vector3(0, 0, 40));
    engine.SetObjectPos(bot->m_hObject, Vector3(0, 0, 40));
    bot->m_AiKind = AITYPE_BOT;
    bot->SetLifeState(3);
    const uint8_t index = ClientIndexTable::Assign(bot, false);
    ASSERT_NE(index, kNoClientIndex);
    const struct {
        int32_t lifeState;
        int32_t specialty;
        bool moves;
    } cases[] = {{3, 0, true},  {1, 0, false}, {4, 0, false},  {5, 0, false}, {6, 0, false},
                 {7, 0, false}, {8, 0, false}, {10, 0, false}, {11, 0, false},
                 {3, Actor::kSpecialtyIntelOfficer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "life state " << c.lifeState << ", specialty " << c.specialty);
        playerA->SetSpecialty(c.specialty);
        playerA->SetLifeState(c.lifeState);
        Send(clientA, MID_AI_ORDER, Bytes({index}));
        EXPECT_EQ(TakeCalls(), c.moves ? std::vector<std::string>{"MakeWay"} : std::vector<std::string>{});
    }
    ClientIndexTable::Release(index, bot);
}

}  // namespace
