// Bots using objects: how long a button and a progress button are held,
// what each kind of object leaves the bot with, an item out of reach, the
// idle hub dropping a use it never reached, a bomb that goes away under a
// defuser, a defuser that gives up, and one turned away at the bomb.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/anim_controller.h"
#include "common/equipment_table.h"
#include "common/user_flags.h"
#include "object/ai_services.h"
#include "object/buttons.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "tests/support/ai_world.h"

namespace {

using WM = aiWorldManager;

class AiObjectUseTest : public kntest::AiWorldTest {
protected:
    aiPlayer* UseBot() {
        aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
        bot->m_EyePosition = Vector3(0.0f, 30.0f, 0.0f);
        return bot;
    }
    ObjectHandle Create(const char* cls, standin::PropertyValues props, const Vector3& at) {
        props.push_back({"Pos", Describe(at)});
        return engine.CreateWorldObject({cls, std::move(props)});
    }
    EquipItemServer* Item(uint32_t id, const Vector3& at) {
        ObjectCreateRecord record;
        auto* item = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
        item->SetItem(id, 0xFFFF, 0);
        engine.SetObjectPos(item->m_hObject, at);
        return item;
    }
    // A bomb of team 1 planted 50 ahead of a use bot, its fuse running a minute.
    GrenadeBase* PlantedBomb() {
        ObjectCreateRecord record;
        auto* bomb = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
        if (bomb == nullptr) return nullptr;
        engine.SetObjectPos(bomb->m_hObject, Vector3(0.0f, 0.0f, 50.0f));
        engine.SetObjectUserFlags(bomb->m_hObject, UF_SHOTS_PASS | UF_USABLE);  // as a planted bomb
        bomb->m_Kind = GRENADE_BOMB;
        bomb->m_Team = 1;
        bomb->m_Live = 1;
        bomb->m_FuseEnd = core().Time() + 60.0f;
        return bomb;
    }
    // Steps the use state every 0.1 s until it ends; the seconds it took.
    float UseUntilDone(aiPlayer* bot, float limit) {
        const float start = core().Time();
        bot->m_PendingEvents = 0;
        for (float t = 0.0f; t < limit; t += 0.1f) {
            bot->ClearActions();
            bot->OnStateUseObject();
            if (bot->m_PendingEvents & AIEVENT_DONE) return core().Time() - start;
            core().SetTime(core().Time() + 0.1f);
        }
        return -1.0f;
    }
};

TEST_F(AiObjectUseTest, AButtonIsHeldOneSecondAndAProgressButtonItsHoldAndFive) {
    struct Case {
        const char* cls;
        standin::PropertyValues props;
        float held;
    };
    const Case cases[] = {
        {"Button", {}, 1.0f},
        {"ProgressButton", {{"Period", "3"}}, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        aiPlayer* bot = UseBot();
        const ObjectHandle button = Create(c.cls, c.props, Vector3(0.0f, 0.0f, 100.0f));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(bot->UseObject(button), 1);
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_USE_OBJECT);
        EXPECT_NEAR(UseUntilDone(bot, 20.0f), c.held, 0.11f);
        EXPECT_EQ(bot->m_ButtonPress, 0) << "pressed once";
        if (auto* progress = dynamic_cast<ProgressButton*>(engine.HandleToObject(button))) {
            EXPECT_EQ(progress->m_hUser, nullptr) << "released at the end";
        }
        engine.RemoveObject(bot->m_hObject);
    }
}

TEST_F(AiObjectUseTest, EachKindOfObjectLeavesTheBotHoldingItOrNot) {
    const Vector3 at(0.0f, 0.0f, 60.0f);
    const auto made = [&](const char* cls) {
        ObjectCreateRecord record;
        const ObjectHandle object = engine.CreateObject(engine.GetClass(cls), &record)->m_hObject;
        engine.SetObjectPos(object, at);
        return object;
    };
    struct Case {
        const char* name;
        std::function<ObjectHandle()> make;
        bool holds;
        bool nextTask;  // the world manager gave it its next task (its flanker role ended)
    };
    const Case cases[] = {
        {"an item is picked up", [&] { return Item(78, at)->m_hObject; }, true, true},
        {"a hostage is led",
         [&] {
             aiPlayer* hostage = PlaceAlive("Hostage", at);
             hostage->m_LifeState = 3;
             engine.SetObjectUserFlags(hostage->m_hObject, UF_USABLE);
             return hostage->m_hObject;
         },
         true, true},
        {"a dropped gun brings no task", [&] { return made("GunServer"); }, false, false},
        {"a planted bomb only counts as held", [&] { return made("GrenadeBase"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = UseBot();
        const ObjectHandle object = c.make();
        ASSERT_NE(object, nullptr);
        WM::SetRole(WM::ROLE_FLANKER, bot->m_hObject);
        EXPECT_EQ(bot->UseObject(object), 1);
        bot->m_PendingEvents = 0;
        bot->OnStateUseObject();
        EXPECT_EQ(bot->m_HoldsUseTarget, c.holds ? 1 : 0);
        EXPECT_EQ(WM::GetRole(WM::ROLE_FLANKER) == nullptr, c.nextTask);
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
        EXPECT_EQ(bot->m_hUseTarget == nullptr, !c.holds);
        if (auto* hostage = dynamic_cast<aiPlayer*>(engine.HandleToObject(object))) {
            EXPECT_EQ(hostage->m_hLeader, bot->m_hObject);
        }
        if (auto* item = dynamic_cast<EquipItemServer*>(engine.HandleToObject(object))) {
            EXPECT_EQ(item->GetOwner(), bot);
        }
        engine.RemoveObject(bot->m_hObject);
    }
}

// An item or a hostage taken away while the bot walked up to it (a player
// carried it off and dropped it, led it off) is not used from where it was:
// the bot takes nothing from afar and is let go of its task.
TEST_F(AiObjectUseTest, AnObjectMovedAwayOnTheWayIsNotUsedFromAfar) {
    const Vector3 at(0.0f, 0.0f, 300.0f), far(0.0f, 0.0f, 2000.0f);
    struct Case {
        const char* name;
        bool hostage;
    };
    for (const Case& c : {Case{"an item", false}, Case{"a hostage", true}}) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = UseBot();
        Actor* human = MakeCharacter(far);
        ObjectHandle object = nullptr;
        aiPlayer* hostage = nullptr;
        if (c.hostage) {
            hostage = PlaceAlive("Hostage", at);
            hostage->m_LifeState = 3;
            engine.SetObjectUserFlags(hostage->m_hObject, UF_USABLE);
            object = hostage->m_hObject;
        } else {
            object = Item(78, at)->m_hObject;
        }
        WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
        ASSERT_EQ(bot->UseObject(object), 1);
        // Taken off meanwhile; the bot reaches the place where it was.
        engine.SetObjectPos(object, far);
        if (hostage) {
            hostage->m_Position = far;
            hostage->SetLeader(human->m_hObject, 1);
            ASSERT_EQ(hostage->m_hLeader, human->m_hObject);
        }
        bot->m_Position = at - Vector3(0.0f, 0.0f, 100.0f);
        bot->m_EyePosition = bot->m_Position + Vector3(0.0f, 30.0f, 0.0f);
        bot->m_PendingEvents = 0;
        bot->OnStateUseObject();
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
        if (hostage) {
            EXPECT_EQ(hostage->m_hLeader, human->m_hObject) << "still follows the one who led it off";
        } else {
            EXPECT_EQ(dynamic_cast<EquipItemServer*>(engine.HandleToObject(object))->GetOwner(), nullptr);
            EXPECT_EQ(bot->m_Inventory.GetItem(10), nullptr);
        }
        EXPECT_EQ(bot->m_HoldsUseTarget, 0);
        EXPECT_EQ(bot->m_hUseTarget, nullptr);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        engine.RemoveObject(bot->m_hObject);
    }
}

// A hostage that took a leader while the bot walked up stays with him: the
// bot reaching it does not take it over. One that already follows the bot is
// not used again, which would let it go.
TEST_F(AiObjectUseTest, AHostageLedOnTheWayIsNotTakenOver) {
    const Vector3 at(0.0f, 0.0f, 100.0f);
    for (const bool byTheBot : {false, true}) {
        SCOPED_TRACE(byTheBot ? "follows the bot" : "a player took it first");
        aiPlayer* bot = UseBot();
        Actor* human = MakeCharacter(at + Vector3(60.0f, 0.0f, 0.0f));
        aiPlayer* hostage = PlaceAlive("Hostage", at);
        hostage->m_LifeState = 3;
        engine.SetObjectUserFlags(hostage->m_hObject, UF_USABLE);
        ASSERT_EQ(bot->UseObject(hostage->m_hObject), 1);
        const ObjectHandle leader = byTheBot ? bot->m_hObject : human->m_hObject;
        hostage->SetLeader(leader, 1);
        ASSERT_EQ(hostage->m_hLeader, leader);
        bot->m_PendingEvents = 0;
        bot->OnStateUseObject();
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
        EXPECT_EQ(hostage->m_hLeader, leader);
        EXPECT_TRUE(hostage->m_Following);
        EXPECT_EQ(bot->m_HoldsUseTarget, byTheBot ? 1 : 0);
        engine.RemoveObject(hostage->m_hObject);
        engine.RemoveObject(bot->m_hObject);
    }
}

TEST_F(AiObjectUseTest, AnItemBeyondReachIsRememberedButNotWalkedToAndTheHubDropsIt) {
    aiPlayer* bot = UseBot();
    EquipItemServer* item = Item(78, Vector3(0.0f, 0.0f, 700.0f));
    EXPECT_EQ(bot->UseObject(item->m_hObject), 0);
    EXPECT_EQ(bot->m_hUseTarget, item->m_hObject);
    EXPECT_FALSE(bot->m_PendingEvents & AIEVENT_USE_OBJECT);
    bot->m_PendingEvents = 0;
    bot->OnStateIdle();
    EXPECT_EQ(bot->m_hUseTarget, nullptr) << "idle with an object it never reached";

    EquipItemServer* owned = Item(78, Vector3(0.0f, 0.0f, 50.0f));
    aiPlayer* carrier = UseBot();
    carrier->m_Inventory.AddItemToSlot(owned, 10);
    EXPECT_EQ(bot->UseObject(owned->m_hObject), 0) << "an item someone carries";
    EXPECT_EQ(bot->UseObject(nullptr), 0);
}

TEST_F(AiObjectUseTest, ADefuserEndsWhenItsBombGoesAndGivesUpWhenTheBombOutlastsTheKit) {
    aiPlayer* bot = UseBot();
    GrenadeBase* bomb = PlantedBomb();
    ASSERT_NE(bomb, nullptr);
    // As the defuse task leaves it: the task bot holding the bomb it walked up to.
    WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
    bot->m_hUseTarget = bomb->m_hObject;
    bot->m_HoldsUseTarget = 1;
    bot->StartDefuse();
    EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_THROW_GRENADE);

    // Within reach: the bot uses the bomb and starts defusing.
    bot->m_PendingEvents = 0;
    bot->OnStateThrowGrenade();
    EXPECT_EQ(bot->m_Defusing, 1);
    EXPECT_TRUE(bot->HasAction(ACTION_CROUCH));

    // The kit in hand; past its use time the bomb has longer to run than the kit: give up.
    auto* kit = dynamic_cast<EquipItemServer*>(bot->m_Inventory.GetItem(10));
    ASSERT_NE(kit, nullptr) << "the bomb gives the kit";
    bot->m_Inventory.SelectSlotNow(10);
    bomb->m_FuseEnd = core().Time() + 100.0f;
    kit->m_CountdownEnd = kit->m_Now + 1.0f;
    const EquipmentInfo* row = EquipmentTable::GetById(79);
    core().SetTime(core().Time() + (row ? row->m_Timer : 0.0f) + 0.5f);
    bot->ClearActions();
    bot->OnStateThrowGrenade();
    EXPECT_EQ(bot->m_DefuseGaveUp, 1);
    for (int step = 0; step < 3; ++step) {
        bot->ClearActions();
        bot->OnStateThrowGrenade();
        EXPECT_TRUE(bot->HasAction(ACTION_FIRE)) << "only holds fire";
    }

    engine.RemoveObject(bomb->m_hObject);
    core().FlushRemovals();
    bot->m_PendingEvents = 0;
    bot->OnStateThrowGrenade();
    EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE) << "the bomb is gone";
    // The task is let go with it, so the planners may hand out the next one.
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    EXPECT_EQ(bot->m_hUseTarget, nullptr);
}

// A bot that reaches the bomb while a team-mate holds its kit waits; when that
// defuser is let go (killed at the bomb) the bot takes the kit itself.
TEST_F(AiObjectUseTest, ADefuserTurnedAwayAtTheBombTakesTheKitOnceItIsFree) {
    aiPlayer* bot = UseBot();
    Actor* mate = MakeCharacter(Vector3(0.0f, 0.0f, 60.0f));
    mate->SetTeam(0);
    GrenadeBase* bomb = PlantedBomb();
    ASSERT_NE(bomb, nullptr);
    bomb->m_hCarrier = mate->m_hObject;
    bot->m_hUseTarget = bomb->m_hObject;
    bot->StartDefuse();

    for (int step = 0; step < 3; ++step) {
        bot->ClearActions();
        bot->OnStateThrowGrenade();
    }
    EXPECT_EQ(bomb->m_hCarrier, mate->m_hObject) << "the team-mate keeps the kit";
    EXPECT_EQ(bot->m_Inventory.GetItem(10), nullptr);

    bomb->m_hCarrier = nullptr;  // the team-mate's defuse ends without a cut
    for (int step = 0; step < 3; ++step) {
        bot->ClearActions();
        bot->OnStateThrowGrenade();
    }
    EXPECT_EQ(bomb->m_hCarrier, bot->m_hObject) << "the bot uses the bomb again";
    const ItemBase* kit = bot->m_Inventory.GetItem(10);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->GetItemId(), 79u);
    EXPECT_EQ(bot->m_Defusing, 1);
}

// The bomb's object stays in the world (projectiles are pooled): defused or
// gone off, it is no longer a bomb to defuse, and the defuser is let go.
TEST_F(AiObjectUseTest, ADefuserIsLetGoWhenItsBombIsDefusedOrGoesOff) {
    struct Case {
        const char* name;
        std::function<void(GrenadeBase&)> end;
    };
    const Case cases[] = {
        {"defused", [](GrenadeBase& b) { b.DetonateBomb(); }},
        {"gone off",
         [](GrenadeBase& b) {
             b.SetDud();  // no blast over the test's characters
             b.Explode(nullptr);
         }},
        {"gone off, its object taken back by the pool", [](GrenadeBase& b) { b.Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = UseBot();
        GrenadeBase* bomb = PlantedBomb();
        ASSERT_NE(bomb, nullptr);
        WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
        bot->m_hUseTarget = bomb->m_hObject;
        bot->m_HoldsUseTarget = 1;
        bot->StartDefuse();
        bot->ClearActions();
        bot->OnStateThrowGrenade();
        ASSERT_EQ(bot->m_Defusing, 1);

        c.end(*bomb);
        ASSERT_NE(engine.HandleToObject(bomb->m_hObject), nullptr);
        bot->m_PendingEvents = 0;
        bot->ClearActions();
        bot->OnStateThrowGrenade();
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        EXPECT_EQ(bot->m_hUseTarget, nullptr);
        EXPECT_EQ(bot->m_hDefusedBomb, nullptr);
    }
}

TEST_F(AiObjectUseTest, ATaskBotsNextStepUsesItsObjectiveThenLetsItGo) {
    struct Case {
        const char* name;
        WM::Objective objective;
        std::function<ObjectHandle()> make;
    };
    const Vector3 at(0.0f, 0.0f, 80.0f);
    const Case cases[] = {
        {"button A", WM::OBJ_BUTTON_A, [&] { return Create("Button", {}, at); }},
        {"the VIP", WM::OBJ_VIP, [&] { return PlaceAlive("VIP", at)->m_hObject; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = UseBot();
        const ObjectHandle object = c.make();
        WM::SetObjective(c.objective, object);
        WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
        WM::AssignNextTask(bot);
        EXPECT_EQ(bot->m_hUseTarget, object);
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_USE_OBJECT);
        EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject);
        // A far object cannot be used: the bot is let go.
        engine.SetObjectPos(object, Vector3(0.0f, 0.0f, 5000.0f));
        bot->m_hUseTarget = nullptr;
        WM::AssignNextTask(bot);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        WM::SetObjective(c.objective, nullptr);
        engine.RemoveObject(bot->m_hObject);
    }
}

// The bomb carrier at the site takes the bomb in hand and its animations are
// told of the bomb itself: a queued stow and deploy would, at the stow's end,
// put the first slot's item back in hand, ending the use unplanted and
// releasing the task bot.
TEST_F(AiObjectUseTest, ABombCarrierTakesTheBombInHandAndUsesIt) {
    aiPlayer* bot = UseBot();
    bot->m_pAnimController->Init(bot->m_hObject, bot->m_pMovement, bot, 0);
    bot->m_Inventory.AddItemToSlot(Item(79, Vector3()), 0);
    bot->m_Inventory.SelectSlotNow(0);
    EquipItemServer* bomb = Item(78, Vector3());
    bot->m_Inventory.AddItemToSlot(bomb, 10);
    WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
    const AnimController& anims = *bot->m_pAnimController;
    const int32_t deploy = anims.m_DeploySlot, stow = anims.m_StowSlot;
    bot->UseObjectiveItem();
    EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_USE_ITEM);
    EXPECT_EQ(anims.m_ItemSet, 78);
    EXPECT_EQ(anims.m_ItemKind, bomb->GetKind());
    EXPECT_EQ(anims.m_DeploySlot, deploy) << "no slot change queued";
    EXPECT_EQ(anims.m_StowSlot, stow);
    bot->ClearActions();
    bot->OnStateUseItem();
    ItemBase* held = nullptr;
    EXPECT_EQ(bot->m_Inventory.GetCurrentItem(&held), 10);
    EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject);
    EXPECT_TRUE(bot->HasAction(ACTION_FIRE)) << "the bomb is used";
}

TEST_F(AiObjectUseTest, TheHostageTaskBotTakesItsHostageAndGathersThoseStandingBy) {
    aiPlayer* bot = UseBot();
    aiPlayer* hostages[3];
    const Vector3 places[3] = {Vector3(0.0f, 0.0f, 80.0f), Vector3(100.0f, 0.0f, 0.0f), Vector3(500.0f, 0.0f, 0.0f)};
    for (int i = 0; i < 3; ++i) {
        hostages[i] = PlaceAlive("Hostage", places[i]);
        hostages[i]->m_LifeState = 3;
        bot->m_Nearby[i] = hostages[i]->m_hObject;
    }
    bot->m_NearbyCount = 3;
    Create("Sector", {{"Name", "Exit"}, {"SA_Extraction", "1"}}, Vector3(0.0f, 0.0f, 1000.0f));
    // A way out: nodes from the bot to the sector.
    for (const float z : {0.0f, 500.0f, 1000.0f}) Create("aiWayPoint", {{"Radius", "300"}}, Vector3(0.0f, 0.0f, z));
    aiPathCache::Create("usetest");
    WM::LevelStart();  // lists the way out
    WM::SetObjective(WM::OBJ_HOSTAGE, hostages[0]->m_hObject);
    WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
    WM::AssignNextTask(bot);
    EXPECT_EQ(bot->m_hUseTarget, hostages[0]->m_hObject);
    EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_USE_OBJECT);
    EXPECT_EQ(hostages[1]->m_hLeader, bot->m_hObject) << "within 300";
    EXPECT_EQ(hostages[2]->m_hLeader, nullptr) << "farther than 300";
    // Once the hostage follows, the next step does not let the bot go.
    hostages[0]->SetLeader(bot->m_hObject, 1);
    WM::AssignNextTask(bot);
    EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject);
    EXPECT_EQ(hostages[0]->m_hLeader, bot->m_hObject);
    aiPathCache::Free();
}

TEST_F(AiObjectUseTest, AUsePointBombOrPatientStraightBelowOrAboveGivesNoHeading) {
    const auto finite = [](const Rotation& r) {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
    };
    struct Case {
        const char* name;
        std::function<void(aiPlayer*)> run;
    };
    const Case cases[] = {
        {"on its use point",
         [&](aiPlayer* bot) {
             bot->UseObject(Create("Button", {}, Vector3(0.0f, 30.0f, 0.0f)));
             bot->OnStateUseObject();
         }},
        {"on its bomb",
         [&](aiPlayer* bot) {
             ObjectCreateRecord record;
             auto* bomb = engine.CreateObject(engine.GetClass("GrenadeBase"), &record);
             engine.SetObjectPos(bomb->m_hObject, Vector3(0.0f, -20.0f, 0.0f));
             bot->m_hUseTarget = bomb->m_hObject;
             bot->StartDefuse();
             bot->OnStateThrowGrenade();
         }},
        {"a patient above the eye",
         [&](aiPlayer* medic) {
             aiPlayer* patient = MakeLiveBot(0, 1, Vector3(0.0f, 200.0f, 0.0f));
             patient->m_Health = 20.0f;
             medic->m_hTouchedBy = patient->m_hObject;
             medic->MedicAttend();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = UseBot();
        bot->m_Specialty = 4;
        c.run(bot);
        EXPECT_TRUE(finite(bot->m_ViewRotation));
        EXPECT_TRUE(finite(bot->m_AimRotation));
        engine.RemoveObject(bot->m_hObject);
    }
}

// A dropped gun that a bot walks to and picks up comes to hand when it is the
// first usable weapon, also from the knife or a sidearm.
TEST_F(AiObjectUseTest, APickedUpGunComesToHandFromTheKnifeOrASidearm) {
    struct Case {
        const char* name;
        uint32_t held;  // item in hand before the pick-up
        int32_t heldSlot;
    };
    const Case cases[] = {
        {"the knife", 75, 9},
        {"a pistol", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = UseBot();
        ObjectCreateRecord record;
        ItemBase* held = c.held <= 63 ? static_cast<ItemBase*>(dynamic_cast<GunServer*>(
                                            engine.CreateObject(engine.GetClass("GunServer"), &record)))
                                      : Item(c.held, Vector3());
        ASSERT_NE(held, nullptr);
        held->SetItemId(c.held);
        if (auto* pistol = dynamic_cast<GunServer*>(held)) pistol->m_Magazine = 10;
        ASSERT_TRUE(bot->m_Inventory.AddItemToSlot(held, c.heldSlot));
        bot->m_Inventory.SelectSlotNow(c.heldSlot);

        auto* gun = dynamic_cast<GunServer*>(engine.CreateObject(engine.GetClass("GunServer"), &record));
        ASSERT_NE(gun, nullptr);
        gun->SetItemId(20);
        gun->m_Magazine = 30;
        gun->m_Spare = 60;
        engine.SetObjectPos(gun->m_hObject, Vector3(0.0f, 0.0f, 60.0f));
        ObjectLists::AddDroppedObject(gun);

        ASSERT_EQ(bot->UseObject(gun->m_hObject), 1);
        bot->OnStateUseObject();
        ASSERT_EQ(gun->GetOwner(), bot) << "picked up";
        EXPECT_TRUE(bot->m_Inventory.GetCurrentSlot() == 0 || bot->m_Inventory.GetNextSlot() == 0)
            << "the picked-up gun is taken in hand";
        ObjectLists::ClearDroppedObjects();
        engine.RemoveObject(bot->m_hObject);
    }
}

}  // namespace
