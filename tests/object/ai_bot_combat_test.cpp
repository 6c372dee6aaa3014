// Bots fighting and buying: the reaction delay by difficulty, a second engage,
// firing every Nth step, held grenades, a team-mate in the line of fire, the
// chase's end, running from a live grenade, the objective carrier's call for
// company, buying over specialty and cash with bought marks, selling back,
// and weapon choice.
#include <gtest/gtest.h>

#include <cmath>

#include "common/equip_item_base.h"
#include "common/gun_base.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/grenade_base.h"
#include "object/destructible.h"
#include "tests/support/ai_world.h"

namespace {

// A breakable model that counts its triggers.
class CombatTestBreakable : public DestructibleModel {
public:
    void OnTrigger(ObjectHandle) override { ++triggers; }
    int triggers = 0;
};
PropertyDefinition g_CombatBreakableProps[] = {NoProperty()};
ClassDefinition g_CombatBreakableClass = MakeClassDefinition<CombatTestBreakable>(
    "KnCombatBreakable", &g_ClassDef_BaseVirtual, 0, g_CombatBreakableProps);

class AiBotCombatTest : public kntest::AiWorldTest {
protected:
    // A bot on team 0 at the origin facing +z, an enemy 300 ahead.
    void SetUp() override {
        AiWorldTest::SetUp();
        bot = MakeLiveBot(0, 0, Vector3());
        enemy = MakeCharacter(Vector3(0.0f, 0.0f, 300.0f));
        enemy->SetTeam(1);
    }
    ItemBase* Give(int32_t id) {
        const char* name = id <= 63 ? "GunServer" : "EquipItemServer";
        ObjectCreateRecord record;
        auto* item = dynamic_cast<ItemBase*>(engine.CreateObject(engine.GetClass(name), &record));
        if (item == nullptr) return nullptr;
        item->SetItemId(static_cast<uint32_t>(id));
        if (bot->m_Inventory.AddItem(item) == InventoryServer::kNoSlot) return nullptr;
        return item;
    }
    // Attacking the enemy, in sight, ready to fire.
    void StartAttack() {
        bot->EnterStateRow(5);
        bot->m_hAttackTarget = enemy->m_hObject;
        bot->m_AttackUntil = 1000.0f;
        bot->m_InSight = 1;
        bot->m_PerceptionTick = 0;
        bot->m_ReactionEnd = 0.0f;
    }
    int FiresOver(int steps) {
        int fires = 0;
        for (int i = 0; i < steps; ++i) {
            bot->ClearActions();
            bot->OnStateAttack();
            fires += bot->HasAction(ACTION_FIRE) ? 1 : 0;
        }
        return fires;
    }
    int32_t Slot(const ItemBase* item) const {
        for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s)
            if (bot->m_Inventory.GetItem(s) == item) return s;
        return -1;
    }

    aiPlayer* bot = nullptr;
    Actor* enemy = nullptr;
};

TEST_F(AiBotCombatTest, TheReactionDelayFollowsTheDifficulty) {
    struct Case {
        uint8_t difficulty;
        float low, high;
    };
    const Case cases[] = {{0, 0.56f, 0.833f}, {1, 0.24f, 0.357f}, {2, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << int(c.difficulty) << " seed " << seed);
            g_RandomState = RandomState{seed * 7919u, seed, 0x6AC6u, 0x90C5u};
            RandomState copy = g_RandomState;
            bot->SetDifficulty(c.difficulty);
            bot->EnterStateRow(0);
            bot->m_hAttackTarget = nullptr;
            bot->Engage(enemy->m_hObject, 0);
            const float delay = bot->m_ReactionEnd - 10.0f;
            EXPECT_GE(delay, c.low - 1e-4f);
            EXPECT_LE(delay, c.high + 1e-4f);
            // The same draw gives the same delay.
            g_RandomState = copy;
            const int32_t n = static_cast<int32_t>(std::trunc(40.0 * UTIL_Random() * 2.3283064365386963e-10)) - 20;
            EXPECT_FLOAT_EQ(bot->m_ReactionEnd, 10.0f + bot->m_ReactionFactor * (1.0f + n * 0.01f));
            EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_ENGAGE);
        }
    }
}

TEST_F(AiBotCombatTest, AnEngageWhileAttackingOnlyExtendsTheAttack) {
    bot->Engage(enemy->m_hObject, 1);
    bot->EnterStateRow(5);
    bot->m_ShotCounter = 7;
    const float reaction = bot->m_ReactionEnd;
    Actor* other = MakeCharacter(Vector3(0.0f, 0.0f, 500.0f));
    other->SetTeam(1);
    core().SetTime(12.0f);
    bot->Engage(other->m_hObject, 0);
    EXPECT_EQ(bot->m_hAttackTarget, enemy->m_hObject);
    EXPECT_EQ(bot->m_AimAtEye, 1);
    EXPECT_EQ(bot->m_ShotCounter, 7);
    EXPECT_EQ(bot->m_ReactionEnd, reaction);
    EXPECT_FLOAT_EQ(bot->m_AttackUntil, 15.0f);
}

TEST_F(AiBotCombatTest, ABotFiresEveryNthStepByDifficultyAndNotBeforeItsReaction) {
    struct Case {
        uint8_t difficulty;
        int fires;  // over 64 steps
    };
    for (const Case& c : {Case{0, 2}, Case{1, 4}, Case{2, 64}}) {
        SCOPED_TRACE(int(c.difficulty));
        bot->SetDifficulty(c.difficulty);
        StartAttack();
        bot->m_ShotCounter = 0;
        EXPECT_EQ(FiresOver(64), c.fires);
    }
    StartAttack();
    bot->m_ReactionEnd = 20.0f;
    EXPECT_EQ(FiresOver(8), 0) << "before the reaction end";
}

TEST_F(AiBotCombatTest, AHeldGrenadeIsThrownAfterATimeByDistance) {
    struct Case {
        float distance;
        float hold;
    };
    for (const Case& c : {Case{6000.0f, 2.15f}, Case{5200.0f, 2.15f}, Case{1300.0f, 1.075f}}) {
        SCOPED_TRACE(c.distance);
        engine.SetObjectPos(enemy->m_hObject, Vector3(0.0f, 0.0f, c.distance));
        enemy->m_Position = Vector3(0.0f, 0.0f, c.distance);
        bot->m_Inventory.Clear();
        ItemBase* grenade = Give(64);
        ASSERT_NE(grenade, nullptr);
        bot->m_Inventory.SelectSlot(Slot(grenade));
        StartAttack();
        bot->m_GrenadeRelease = 0.0f;
        bot->OnStateAttack();
        EXPECT_NEAR(bot->m_GrenadeRelease - 10.0f, c.hold, 1e-3f);
        bot->ClearActions();
        bot->OnStateAttack();
        EXPECT_TRUE(bot->HasAction(ACTION_FIRE)) << "the throw is held";
    }
}

// A throw cut short (a grenade landed nearby, a push) leaves its release
// time behind; a bot that fights on with whatever it holds, the knife too,
// still ends its attack once its time is up instead of attacking for good.
TEST_F(AiBotCombatTest, AThrowCutShortDoesNotHoldTheAttackForGood) {
    const struct {
        const char* name;
        int32_t item;
    } cases[] = {{"the knife", ITEM_KNIFE}, {"a gun", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bot->m_Inventory.Clear();
        ItemBase* item = Give(c.item);
        ASSERT_NE(item, nullptr);
        bot->m_Inventory.SelectSlot(Slot(item));
        StartAttack();
        bot->m_hAttackTarget = nullptr;
        bot->m_AttackUntil = 9.5f;
        bot->m_GrenadeRelease = 9.0f;
        bot->m_PendingEvents = 0;
        for (int step = 0; step < 3 && !(bot->m_PendingEvents & AIEVENT_DONE); ++step) bot->OnStateAttack();
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
    }
}

TEST_F(AiBotCombatTest, ATeamMateInTheLineOfFireMakesTheBotSidestep) {
    Actor* mate = MakeCharacter(Vector3(0.0f, 30.0f, 150.0f));
    mate->SetTeam(0);
    EXPECT_EQ(bot->IsFriendInLine(Rotation()), 1);
    bot->SetDifficulty(2);
    StartAttack();
    EXPECT_EQ(FiresOver(1), 0);
    EXPECT_GE(bot->m_StrafeLeft, 21);
    EXPECT_LE(bot->m_StrafeLeft, 36);
    bot->ClearActions();
    bot->OnStateAttack();
    EXPECT_TRUE(bot->HasAction(ACTION_STRAFE_LEFT));

    engine.RemoveObject(mate->m_hObject);
    core().FlushRemovals();
    EXPECT_EQ(bot->IsFriendInLine(Rotation()), 0) << "the enemy behind is no friend";
}

TEST_F(AiBotCombatTest, AChaseEndsNearItsTarget) {
    struct Case {
        float distance;
        int32_t tick;
        bool ends;
    };
    for (const Case& c : {Case{250.0f, 0, true}, Case{550.0f, 1, true}, Case{550.0f, 0, false}, Case{700.0f, 1, false}}) {
        SCOPED_TRACE(c.distance + c.tick);
        engine.SetObjectPos(enemy->m_hObject, Vector3(0.0f, 0.0f, c.distance));
        bot->EnterStateRow(10);
        bot->m_hChaseTarget = enemy->m_hObject;
        bot->m_ChaseNode = 3;
        bot->m_PerceptionTick = c.tick;
        bot->OnStateChase();
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_DONE) != 0, c.ends);
        EXPECT_EQ(bot->m_hChaseTarget == nullptr, c.ends);
    }
}

// A chasing bot shoots only at an enemy it sees, and not through a
// team-mate: once the enemy is out of sight again it holds its fire.
TEST_F(AiBotCombatTest, AChaserHoldsItsFireAtAnEnemyOutOfSightOrBehindATeamMate) {
    const struct {
        const char* name;
        bool wall;  // between them
        bool mate;  // in the line of fire
        bool fires;
    } cases[] = {{"in sight", false, false, true},
                 {"behind a wall", true, false, false},
                 {"a team-mate in the line of fire", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.SetObjectPos(enemy->m_hObject, Vector3(0.0f, 0.0f, 1000.0f));
        ObjectHandle between = nullptr;
        if (c.wall || c.mate) {
            Actor* object = MakeCharacter(Vector3(0.0f, 30.0f, 200.0f));
            between = object->m_hObject;
            if (c.wall) {
                MakeSolid(between, Vector3(0.0f, 30.0f, 500.0f), Vector3(200.0f, 200.0f, 10.0f));
                engine.SetObjectUserFlags(between, 0);
            }
            object->SetTeam(c.wall ? -1 : 0);
            // A live team-mate: the bot sees past it, only its gun is blocked.
            if (c.mate) engine.SetObjectUserFlags(between, UF_DAMAGEABLE | UF_CHARACTER_MARKS);
        }
        bot->SetDifficulty(2);
        bot->EnterStateRow(10);
        bot->m_hChaseTarget = enemy->m_hObject;
        bot->m_ChaseNode = 3;
        bot->m_AimRotation = Rotation();
        bot->m_ReactionEnd = 0.0f;
        bot->m_InSight = 1;  // seen on the way
        int fires = 0;
        for (int step = 0; step < 4; ++step) {
            bot->m_PerceptionTick = step == 0 ? 1 : 0;
            bot->ClearActions();
            bot->OnStateChase();
            if (step > 0) fires += bot->HasAction(ACTION_FIRE) ? 1 : 0;
        }
        EXPECT_EQ(fires > 0, c.fires);
        EXPECT_EQ(bot->m_hChaseTarget, enemy->m_hObject) << "the chase goes on";
        if (c.mate) {
            engine.SetObjectPos(between, Vector3(300.0f, 30.0f, 200.0f));
            bot->ClearActions();
            bot->OnStateChase();
            EXPECT_TRUE(bot->HasAction(ACTION_FIRE)) << "the team-mate stepped out of the line";
        }
        if (between) engine.RemoveObject(between);
        core().FlushRemovals();
    }
}

// A bot that dies in a fight starts its next life at a spawn without the
// fight: it neither turns on the enemy it had in its sights, nor chases the
// one it had lost, from wherever it now stands.
TEST_F(AiBotCombatTest, ABotRespawnsWithoutTheFightOfItsLastLife) {
    struct Case {
        const char* name;
        bool attacking;  // the enemy in its sights, else lost and chased
    };
    for (const Case& c : {Case{"attacking", true}, Case{"chasing", false}}) {
        SCOPED_TRACE(c.name);
        if (c.attacking) {
            StartAttack();
            bot->m_hLostTarget = enemy->m_hObject;
        } else {
            bot->EnterStateRow(10);
            bot->m_hChaseTarget = enemy->m_hObject;
            bot->m_ChaseNode = 3;
        }
        bot->Kill(nullptr, 0, 0);
        bot->ResetAI();
        bot->m_LifeState = 3;
        bot->m_Removed = 0;
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_State, AISTATE_IDLE);
        EXPECT_EQ(bot->m_hAttackTarget, nullptr);
        EXPECT_EQ(bot->m_hLostTarget, nullptr);
        EXPECT_EQ(bot->m_hChaseTarget, nullptr);
        EXPECT_EQ(bot->m_ChaseNode, -1);
        EXPECT_FALSE(bot->m_PendingEvents & (AIEVENT_ENGAGE | AIEVENT_CHASE));
    }
}

// A throw held when the round restarts ends there: the next fight, gun in
// hand, aims at the enemy, not 45 degrees up as the throw did.
TEST_F(AiBotCombatTest, AThrowHeldAtARoundRestartDoesNotAimTheNextFight) {
    bot->m_GrenadeRelease = ServerTime() + 1.5f;
    bot->ResetRoundState();
    EXPECT_EQ(bot->m_GrenadeRelease, 0.0f);
    bot->m_Inventory.Clear();
    ItemBase* gun = Give(2);
    ASSERT_NE(gun, nullptr);
    bot->m_Inventory.SelectSlotNow(Slot(gun));
    bot->SetDifficulty(2);
    StartAttack();
    bot->m_AimRotation = Rotation();
    FiresOver(3);
    Vector3 forward;
    g_pEngineMath->GetRotationVectors(bot->m_AimRotation, nullptr, nullptr, &forward);
    EXPECT_LT(std::fabs(forward.y), 0.2f) << "aimed at the enemy, level with the bot";
}

// Back in the idle hub with a fight it cannot take up (a push or a grenade cut
// the attack short), the bot lets that target go and walks on.
TEST_F(AiBotCombatTest, TheIdleHubLetsGoOfAFightItsBotCannotTakeUp) {
    struct Case {
        const char* name;
        int32_t specialty;
        uint32_t item;
        float enemyHeight;
    };
    const Case cases[] = {
        {"a knife against an enemy a floor up", 0, ITEM_KNIFE, 200.0f},
        {"a medic with the medic pack in hand", 4, ITEM_MEDIC_PACK, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bot = MakeLiveBot(0, c.specialty, Vector3(0.0f, 0.0f, -1000.0f));
        ItemBase* item = Give(static_cast<int32_t>(c.item));
        ASSERT_NE(item, nullptr);
        bot->m_Inventory.SelectSlotNow(Slot(item));
        Actor* foe = MakeCharacter(Vector3(0.0f, c.enemyHeight, -700.0f));
        foe->SetTeam(1);
        bot->EnterStateRow(0);
        bot->m_hAttackTarget = foe->m_hObject;
        bot->m_GoalNode = 3;  // its walk, waiting behind the fight
        for (int step = 0; step < 3; ++step) bot->OnStateIdle();
        EXPECT_FALSE(bot->m_PendingEvents & AIEVENT_ENGAGE);
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_GOTO) << "the walk goes on";
        EXPECT_EQ(bot->m_hAttackTarget, nullptr);
    }
}

TEST_F(AiBotCombatTest, ABotRunsFromALiveGrenadeUntilItIsFarOrSpent) {
    ObjectCreateRecord record;
    auto* grenade = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
    ASSERT_NE(grenade, nullptr);
    struct Case {
        Vector3 at;
        uint8_t live;
        bool thrownAgain;  // spent, and the pool hands the object to a team-mate's smoke
        bool runs;
    };
    const Case cases[] = {{{0, 0, 100}, 1, false, true},
                          {{0, 200, 0}, 1, false, true},
                          {{0, 0, 900}, 1, false, false},
                          {{0, 0, 100}, 0, false, false},
                          {{0, 0, 100}, 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.y + c.at.z + c.live + (c.thrownAgain ? 10 : 0));
        engine.SetObjectPos(grenade->m_hObject, c.at);
        grenade->m_Live = c.live;
        bot->EvadeGrenade(grenade->m_hObject);
        if (c.thrownAgain) grenade->Launch(GRENADE_SMOKE, "", "", 0, 0.0f, 0, 0);
        bot->RunStateMachine();
        EXPECT_EQ(bot->m_State, AISTATE_EVADE_GRENADE);
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_DONE) == 0, c.runs);
        const Rotation view = bot->m_ViewRotation;
        EXPECT_TRUE(std::isfinite(view.x) && std::isfinite(view.w)) << "straight above keeps a heading";
        bot->EnterStateRow(0);
    }
}

TEST_F(AiBotCombatTest, ACarrierOfTheObjectiveItemDoesNotFightBack) {
    ItemBase* item = Give(78);  // the bomb: the objective slot
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(Slot(item), 10);
    bot->m_Inventory.SelectSlot(10);
    aiWorldManager::OnEnemySeen(bot, enemy, 0);
    EXPECT_EQ(bot->m_hAttackTarget, nullptr);
    EXPECT_FALSE(bot->m_PendingEvents & AIEVENT_ENGAGE);

    bot->m_Inventory.Clear();
    aiWorldManager::OnEnemySeen(bot, enemy, 1);
    EXPECT_EQ(bot->m_hAttackTarget, enemy->m_hObject);
    EXPECT_EQ(bot->m_AimAtEye, 1);
}

TEST_F(AiBotCombatTest, ABreakableInThePathIsShotOrTriggeredByItsDamageMask) {
    ClassDefinition* extra[] = {&g_CombatBreakableClass};
    engine.RegisterClasses(extra, 1);
    struct Case {
        const char* name;
        uint32_t mask;
        float distance;
        bool broken;
        bool engaged;
        int triggers;
    };
    const Case cases[] = {
        {"bullets", 0x1u, 400.0f, false, true, 0},
        {"a grenade, none carried", 0x4u, 400.0f, false, false, 1},
        {"broken", 0x1u, 400.0f, true, false, 0},
        {"5200 away", 0x1u, 5200.0f, false, false, 0},
        {"another mask", 0x2, 400.0f, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectCreateRecord record;
        auto* model = dynamic_cast<CombatTestBreakable*>(
            engine.CreateObject(engine.GetClass("KnCombatBreakable"), &record));
        ASSERT_NE(model, nullptr);
        engine.SetObjectPos(model->m_hObject, Vector3(c.distance, 0.0f, 0.0f));
        model->m_DamageMask = c.mask;
        model->m_Broken = c.broken ? 1 : 0;
        aiWorldManager::LevelStart();
        bot->m_hAttackTarget = nullptr;
        bot->EnterStateRow(0);
        aiWorldManager::CheckDestructibleInPath(bot);
        EXPECT_EQ(bot->m_hAttackTarget == model->m_hObject, c.engaged);
        EXPECT_EQ(model->triggers, c.triggers);
        engine.RemoveObject(model->m_hObject);
        core().FlushRemovals();
    }
}

// A breakable the bot was shooting at that breaks is let go: the bot does not
// fire on at where it stood.
TEST_F(AiBotCombatTest, ABreakableThatBrokeIsNotShotAt) {
    ClassDefinition* extra[] = {&g_CombatBreakableClass};
    engine.RegisterClasses(extra, 1);
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "whole");
        ObjectCreateRecord record;
        auto* model = dynamic_cast<CombatTestBreakable*>(
            engine.CreateObject(engine.GetClass("KnCombatBreakable"), &record));
        ASSERT_NE(model, nullptr);
        MakeSolid(model->m_hObject, Vector3(0.0f, 30.0f, 900.0f), Vector3(20.0f, 20.0f, 20.0f));
        model->m_Broken = broken ? 1 : 0;
        bot->SetDifficulty(2);
        StartAttack();
        bot->m_hAttackTarget = model->m_hObject;
        bot->m_AimRotation = Rotation();
        bot->m_ShotCounter = 0;
        EXPECT_EQ(FiresOver(1), broken ? 0 : 1);
        EXPECT_EQ(bot->m_hAttackTarget, broken ? nullptr : model->m_hObject);
        engine.RemoveObject(model->m_hObject);
        core().FlushRemovals();
    }
}

// ---------------------------------------------------------------------------
// Buying

TEST_F(AiBotCombatTest, BuyingFollowsSpecialtyAndCashAndMarksOnlyWhatWasPaidInFull) {
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t cash;
        bool primary;   // slot 0 filled
        int pistol;  // -1: by the draw
        bool grenade;
        int anyMarked;  // -1: by the draw
    };
    const Case cases[] = {
        {"commando 1000", 0, 1000, false, -1, true, -1},
        {"commando in debt", 0, -100, false, true, true, 0},
        {"sniper with nothing", 3, 0, true, false, false, 0},
        {"no guns, exactly a grenade", 7, 275, false, false, false, 0},
        {"no guns, a grenade and one", 7, 276, false, false, true, 1},
        {"commando with plenty", 0, 100000, true, true, true, 1},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            g_RandomState = RandomState{seed * 104729u, seed, 0x6AC6u, 0x90C5u};
            bot->m_Inventory.Clear();
            bot->m_Specialty = c.specialty;
            bot->SetCash(c.cash);
            bot->BuyLoadout();
            const ItemBase* grenade = nullptr;
            int64_t spent = 0;
            bool marked = false;
            for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s) {
                const ItemBase* item = bot->m_Inventory.GetItem(s);
                if (item == nullptr) continue;
                spent += aiPlayer::GetItemPrice(item->GetItemId());
                marked = marked || item->IsBought();
                if (item->GetItemId() == 64) grenade = item;
            }
            EXPECT_EQ(bot->m_Inventory.GetItem(0) != nullptr, c.primary);
            if (c.pistol >= 0) {
                EXPECT_EQ(bot->m_Inventory.GetItem(2) != nullptr, c.pistol == 1);
            }
            EXPECT_EQ(grenade != nullptr, c.grenade);
            if (c.anyMarked >= 0) {
                EXPECT_EQ(marked, c.anyMarked == 1);
            }
            // A mark only on what the budget paid: the grenade beyond it is a gift.
            if (grenade && c.cash - spent < 0) {
                EXPECT_FALSE(grenade->IsBought());
            }
            EXPECT_EQ(bot->GetCash(), static_cast<int32_t>(std::max<int64_t>(0, c.cash - spent)));
            if (c.specialty == 3) {
                EXPECT_EQ(aiPlayer::GetItemPrice(bot->m_Inventory.GetItem(0)->GetItemId()), 2800) << "the cheapest";
            }
        }
    }
}

TEST_F(AiBotCombatTest, SellingBackPaysOnlyTheBoughtMarks) {
    // A sniper short of cash gets its rifle at every spawn and gains nothing.
    bot->m_Specialty = 3;
    bot->SetCash(0);
    for (int spawn = 0; spawn < 3; ++spawn) {
        bot->BuyLoadout();
        EXPECT_EQ(bot->GetCash(), 0) << spawn;
    }
    // Paid items come back at their price before the next buy.
    bot->m_Inventory.Clear();
    bot->m_Specialty = 0;
    bot->SetCash(100000);
    bot->BuyLoadout();
    int32_t paid = 0;
    for (int32_t s = 0; s <= 5; ++s)
        if (const ItemBase* item = bot->m_Inventory.GetItem(s); item && item->IsBought())
            paid += aiPlayer::GetItemPrice(item->GetItemId());
    const int32_t left = bot->GetCash();
    EXPECT_EQ(left + paid, 100000);
    bot->m_Specialty = 8;  // buys no guns
    bot->BuyLoadout();
    EXPECT_EQ(bot->GetCash(), left + paid - aiPlayer::GetItemPrice(64));

    // A bought grenade already thrown is worth nothing: the next buy pays for its successor.
    ItemBase* spent = nullptr;
    for (int32_t s = 3; s <= 5; ++s)
        if (ItemBase* item = bot->m_Inventory.GetItem(s); item && item->GetItemId() == 64) spent = item;
    ASSERT_NE(spent, nullptr);
    ASSERT_TRUE(spent->IsBought());
    dynamic_cast<EquipItemBase*>(spent)->m_Uses = 0;
    const int32_t before = bot->GetCash();
    bot->BuyLoadout();
    EXPECT_EQ(bot->GetCash(), before - aiPlayer::GetItemPrice(64));
}

// A sniper whose drawn rifle is beyond its cash takes the cheapest one; paid
// in full from the cash it carries the mark, so the next spawn's sell-back
// pays it again and the cash neither leaks away nor grows.
TEST_F(AiBotCombatTest, ARifleTakenInsteadOfTheDrawnOneIsPaidBackWhenItWasPaidInFull) {
    bot->m_Specialty = 3;
    int forced = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        g_RandomState = RandomState{seed * 104729u, seed, 0x6AC6u, 0x90C5u};
        bot->m_Inventory.Clear();
        bot->SetCash(4000);  // the 2800 and 3750 rifles are within it, the 4525 and 7350 ones are not
        bot->BuyLoadout();
        const ItemBase* rifle = bot->m_Inventory.GetItem(0);
        ASSERT_NE(rifle, nullptr);
        forced += aiPlayer::GetItemPrice(rifle->GetItemId()) == 2800 ? 1 : 0;
        EXPECT_TRUE(rifle->IsBought());
        // What the cash and the kit are worth stays 4000 over a spawn and the next.
        for (int spawn = 0; spawn < 2; ++spawn) {
            int32_t value = 0;
            for (int32_t s = 0; s <= 5; ++s) value += Actor::GetItemValue(bot->m_Inventory.GetItem(s));
            EXPECT_EQ(bot->GetCash() + value, 4000) << "spawn " << spawn;
            bot->BuyLoadout();
        }
    }
    EXPECT_GT(forced, 0) << "some draw fell beyond the cash";
}

TEST_F(AiBotCombatTest, AnEmptyGunOrAMedicPackMakesWayForTheFirstUsableWeapon) {
    auto* primary = dynamic_cast<GunBase*>(Give(20));
    auto* secondary = dynamic_cast<GunBase*>(Give(14));
    ItemBase* pack = Give(68);
    ASSERT_TRUE(primary && secondary && pack);
    ASSERT_EQ(Slot(primary), 0);
    ASSERT_EQ(Slot(secondary), 1);
    bot->m_Inventory.SelectSlot(0);
    primary->m_Magazine = primary->m_Chambered = primary->m_Spare = 0;
    bot->SelectBestWeapon();
    EXPECT_EQ(bot->m_Inventory.GetCurrentSlot() == 1 || bot->m_Inventory.GetNextSlot() == 1, true);

    bot->m_WeaponSwitchPending = 0;
    bot->m_Inventory.SelectSlot(Slot(pack));
    ASSERT_EQ(bot->m_Inventory.GetCurrentSlot(), Slot(pack));
    bot->SelectBestWeapon();
    EXPECT_EQ(bot->m_Inventory.GetCurrentSlot() == 1 || bot->m_Inventory.GetNextSlot() == 1, true)
        << "the medic pack is put away";

    // An empty clip with a reserve asks for a reload and keeps the gun.
    bot->m_WeaponSwitchPending = 0;
    bot->m_Inventory.SelectSlot(1);
    secondary->m_Magazine = secondary->m_Chambered = 0;
    secondary->m_Spare = 30;
    bot->ClearActions();
    bot->SelectBestWeapon();
    EXPECT_TRUE(bot->HasAction(ACTION_RELOAD));
}

// A bot killed while its weapon change waited for the stow: the new body's
// animations start afresh and no stow key of the old life comes, so the next
// life must start its own change rather than wait for that key for good.
TEST_F(AiBotCombatTest, AChangeCutShortByDeathDoesNotHoldUpTheNextLife) {
    ItemBase* rifle = Give(20);
    ItemBase* knife = Give(75);
    ASSERT_TRUE(rifle && knife);
    bot->m_Inventory.SelectSlot(Slot(knife));
    bot->SelectFirstUsableWeapon();
    ASSERT_EQ(bot->m_Inventory.GetNextSlot(), Slot(rifle));
    ASSERT_EQ(bot->m_WeaponSwitchPending, 1);

    bot->Kill(nullptr, 255, 0);
    bot->UpdateAI();
    bot->ResetAI();  // the spawn: a fresh body and animations
    bot->SetCash(100000);
    for (const int32_t life : {10, 3}) {
        bot->SetLifeState(life);
        bot->UpdateAI();
    }
    AnimController* anims = bot->GetAnimController();
    ASSERT_NE(anims, nullptr);
    const int32_t held = bot->m_Inventory.GetCurrentSlot();
    EXPECT_TRUE(held == 0 || (bot->m_Inventory.GetNextSlot() == 0 && anims->m_StowSlot == held))
        << "held " << held << " next " << bot->m_Inventory.GetNextSlot() << " stow " << anims->m_StowSlot;

}

// A gun counts as empty only with its clip, the round in its chamber and its
// reserve all spent; a chambered last round is fired before a reload.
TEST_F(AiBotCombatTest, AChamberedRoundKeepsTheGunInHandWithoutAReload) {
    struct Case {
        int32_t magazine, chambered, spare;
        bool reload, change;
    };
    const Case cases[] = {
        {0, 1, 30, false, false},
        {0, 1, 0, false, false},
        {0, 0, 30, true, false},
        {0, 0, 0, false, true},
    };
    auto* primary = dynamic_cast<GunBase*>(Give(20));
    ASSERT_TRUE(primary && Give(14));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magazine << "/" << c.chambered << "/" << c.spare);
        bot->m_Inventory.SelectSlotNow(0);
        bot->m_WeaponSwitchPending = 0;
        primary->m_Magazine = c.magazine;
        primary->m_Chambered = c.chambered;
        primary->m_Spare = c.spare;
        primary->m_Reloading = 0;
        bot->ClearActions();
        bot->SelectBestWeapon();
        EXPECT_EQ(bot->HasAction(ACTION_RELOAD), c.reload);
        EXPECT_EQ(bot->m_Inventory.GetNextSlot() == 1 || bot->m_Inventory.GetCurrentSlot() == 1, c.change);
    }
}

// The next weapon is chosen the same way: a gun put away with its last round
// in the chamber is taken up again before the knife.
TEST_F(AiBotCombatTest, TheNextWeaponMayBeAGunWithOnlyAChamberedRound) {
    auto* primary = dynamic_cast<GunBase*>(Give(20));
    auto* secondary = dynamic_cast<GunBase*>(Give(14));
    ASSERT_TRUE(primary && secondary);
    primary->m_Magazine = primary->m_Spare = 0;
    primary->m_Chambered = 1;
    bot->m_Inventory.SelectSlotNow(1);
    bot->m_WeaponSwitchPending = 0;
    secondary->m_Magazine = secondary->m_Chambered = secondary->m_Spare = 0;
    bot->SelectBestWeapon();
    EXPECT_TRUE(bot->m_Inventory.GetNextSlot() == 0 || bot->m_Inventory.GetCurrentSlot() == 0)
        << "next " << int(bot->m_Inventory.GetNextSlot()) << ", current " << int(bot->m_Inventory.GetCurrentSlot());
}

// A change queued from an item that then leaves the hand (used up, dropped)
// gets no stow key: the next choice takes the weapon at once.
TEST_F(AiBotCombatTest, AChangeQueuedFromAnItemThatLeftTheHandIsMadeAtOnce) {
    auto* primary = dynamic_cast<GunBase*>(Give(20));
    auto* secondary = dynamic_cast<GunBase*>(Give(14));
    ASSERT_TRUE(primary && secondary);
    bot->m_Inventory.SelectSlot(0);
    primary->m_Magazine = primary->m_Chambered = primary->m_Spare = 0;
    bot->SelectBestWeapon();
    ASSERT_EQ(bot->m_Inventory.GetNextSlot(), 1);
    ASSERT_EQ(bot->m_WeaponSwitchPending, 1) << "waits for the stow key";
    ItemBase* gone = bot->m_Inventory.RemoveItem(0);
    ASSERT_EQ(gone, primary);
    ItemBase* held = nullptr;
    bot->m_Inventory.GetCurrentItem(&held);
    ASSERT_EQ(held, nullptr);

    bot->SelectBestWeapon();
    bot->m_Inventory.GetCurrentItem(&held);
    EXPECT_EQ(held, secondary);
    EXPECT_EQ(bot->m_WeaponSwitchPending, 0);
    if (gone->m_hObject) g_pEngine->RemoveObject(gone->m_hObject);
}

// A stow cut short (the bot crouched or stood up during it) finishes the
// change without the stow key: the bot is free to change again afterwards.
TEST_F(AiBotCombatTest, AStowCutShortStillLetsTheBotChangeAgain) {
    auto* primary = dynamic_cast<GunBase*>(Give(20));
    auto* secondary = dynamic_cast<GunBase*>(Give(14));
    auto* pistol = dynamic_cast<GunBase*>(Give(1));
    ASSERT_TRUE(primary && secondary && pistol);
    ASSERT_EQ(Slot(pistol), 2);
    bot->m_Inventory.SelectSlot(0);
    primary->m_Magazine = primary->m_Chambered = primary->m_Spare = 0;
    bot->SelectBestWeapon();
    ASSERT_EQ(bot->m_Inventory.GetNextSlot(), 1);
    ASSERT_EQ(bot->m_WeaponSwitchPending, 1);
    // What the animation controller does when a stance change cuts the stow short.
    static_cast<CharacterBase*>(bot)->StowWeapon();
    ASSERT_EQ(bot->m_Inventory.GetCurrentSlot(), 1);

    secondary->m_Magazine = secondary->m_Chambered = secondary->m_Spare = 0;
    bot->SelectBestWeapon();
    EXPECT_EQ(bot->m_Inventory.GetNextSlot(), 2) << "the empty submachine gun makes way for the pistol";
    EXPECT_EQ(bot->m_WeaponSwitchPending, 1);
}

// An enemy that goes down takes no more hits: the bot that had it in its
// sights, was chasing it or was about to take it up again lets the body go,
// and the next living enemy it sees becomes its target.
TEST_F(AiBotCombatTest, AnEnemyThatWentDownIsLetGoForTheNextOne) {
    enum class From { kAttack, kChase, kIdle };
    const struct {
        const char* name;
        From from;
    } cases[] = {{"in its sights", From::kAttack}, {"chased", From::kChase}, {"held in the idle hub", From::kIdle}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enemy = MakeCharacter(Vector3(0.0f, 0.0f, 700.0f));
        enemy->SetTeam(1);
        Actor* next = MakeCharacter(Vector3(0.0f, 0.0f, 500.0f));
        next->SetTeam(1);
        bot->SetDifficulty(2);
        StartAttack();
        if (c.from == From::kChase) {
            bot->EnterStateRow(10);
            bot->m_hAttackTarget = nullptr;
            bot->m_hChaseTarget = enemy->m_hObject;
            bot->m_ChaseNode = 3;
        } else if (c.from == From::kIdle) {
            bot->EnterStateRow(0);
        }
        enemy->Incapacitate();
        ASSERT_EQ(enemy->GetLifeState(), 4);
        bot->ClearActions();
        bot->m_PendingEvents = 0;
        if (c.from == From::kAttack) {
            bot->OnStateAttack();
            EXPECT_FALSE(bot->HasAction(ACTION_FIRE)) << "no shot at the body";
        } else if (c.from == From::kChase) {
            bot->OnStateChase();
            EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
            EXPECT_EQ(bot->m_hChaseTarget, nullptr);
        } else {
            bot->OnStateIdle();
            EXPECT_FALSE(bot->m_PendingEvents & AIEVENT_ENGAGE);
        }
        EXPECT_EQ(bot->m_hAttackTarget, nullptr);
        // The next enemy seen is taken up, and shot at.
        bot->EnterStateRow(5);
        bot->Engage(next->m_hObject, 0);
        EXPECT_EQ(bot->m_hAttackTarget, next->m_hObject);
        bot->m_InSight = 1;
        bot->m_ShotCounter = 0;
        bot->m_ReactionEnd = 0.0f;
        EXPECT_EQ(FiresOver(1), 1);
        engine.RemoveObject(next->m_hObject);
        engine.RemoveObject(enemy->m_hObject);
        core().FlushRemovals();
    }
}

// A VIP to be assassinated that is brought out leaves play: the bot that had
// it in its sights, or had lost it round a corner, lets it go, and is free to
// answer the next enemy's shots instead of chasing where it vanished.
TEST_F(AiBotCombatTest, AVipBroughtOutIsNoLongerTheBotsTarget) {
    for (const bool inSight : {true, false}) {
        SCOPED_TRACE(inSight ? "in its sights" : "lost");
        aiPlayer* vip = PlaceAlive("VIP", Vector3(0.0f, 0.0f, 400.0f), {{"ObjectiveAssassinate", "Kill"}});
        ASSERT_NE(vip, nullptr);
        ASSERT_TRUE(vip->IsTargetable());
        StartAttack();
        bot->m_hAttackTarget = inSight ? vip->m_hObject : nullptr;
        bot->m_hLostTarget = inSight ? nullptr : vip->m_hObject;
        vip->LeavePlay();
        EXPECT_EQ(bot->m_hAttackTarget, nullptr);
        EXPECT_EQ(bot->m_hLostTarget, nullptr);
        bot->TakeDamage(1.0f, enemy, nullptr, 0, 2);
        EXPECT_EQ(bot->m_hAttackTarget, enemy->m_hObject) << "the next enemy's shot is answered";
    }
}

}  // namespace
