// The AI character: properties and kinds, arming, bot names, AI indices,
// controls, perception and sight, life states.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/gun_table.h"
#include "common/item_base.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "object/game_server_shell.h"
#include "object/team.h"
#include "tests/support/ai_world.h"

namespace {

class AiPlayerTest : public kntest::AiWorldTest {
protected:
    // Every item id the character carries.
    static std::vector<uint32_t> CarriedIds(const aiPlayer* ai) {
        std::vector<uint32_t> ids;
        for (int32_t slot = 0; slot < 11; ++slot)
            if (const ItemBase* item = ai->m_Inventory.GetItem(slot)) ids.push_back(item->GetItemId());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A live bot, bound to its model, that looked far up: its head bias at
    // -100 and its upper back bent (spill -80). Null, with a failure, if not.
    aiPlayer* BotThatLookedFarUp() {
        aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
        if (bot == nullptr || bot->m_pNodeControl == nullptr || bot->m_pNodeControl->BindModel(bot) != 1) {
            ADD_FAILURE() << "no bot with node control";
            return nullptr;
        }
        bot->SetPlayerIndex(5);
        core().SetTime(1.0f);
        bot->SetPitch(-1.5f);
        bot->UpdateEyePosition();
        bot->m_pNodeControl->Update();
        EXPECT_EQ(bot->m_pNodeControl->GetNodeBias(), -100.0f);
        EXPECT_EQ(bot->m_pNodeControl->GetBack3Spill(), -80.0f);
        return bot;
    }
};

TEST_F(AiPlayerTest, KindAndDifficultyComeFromTheirTextsComparedExactly) {
    struct Case {
        const char* type;
        const char* difficulty;  // null: absent
        int32_t kind;
        float accuracy;
        int32_t fireEveryN;
        float reaction;
    };
    const Case cases[] = {
        {"Hostage", nullptr, AITYPE_HOSTAGE, 0.64f, 16, 0.3f},
        {"hostage", nullptr, AITYPE_NONE, 0.64f, 16, 0.3f},
        {"VIP", "Easy", AITYPE_VIP, 0.32f, 32, 0.7f},
        {"Civilian", "Normal", AITYPE_CIVILIAN, 0.64f, 16, 0.3f},
        {"Civilian Sympathizer", "Hard", AITYPE_SYMPATHIZER, 1.0f, 1, 0.0f},
        {"Police", "hard", AITYPE_POLICE, 0.64f, 16, 0.3f},
        {"Scripted", "", AITYPE_SCRIPTED, 0.64f, 16, 0.3f},
        {"", nullptr, AITYPE_NONE, 0.64f, 16, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        standin::PropertyValues props = {{"AIType", c.type}};
        if (c.difficulty) props.emplace_back("Difficulty", c.difficulty);
        aiPlayer* ai = Place(props);
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->m_AiKind, c.kind);
        EXPECT_FLOAT_EQ(ai->m_Accuracy, c.accuracy);
        EXPECT_EQ(ai->m_FireEveryN, c.fireEveryN);
        EXPECT_FLOAT_EQ(ai->m_ReactionFactor, c.reaction);
        EXPECT_TRUE(ai->IsAiCharacter());
        EXPECT_FALSE(ai->IsBot());
    }
    // The server's difficulty message: any level above 1 is the hardest.
    aiPlayer* ai = Place({{"AIType", "Police"}});
    ai->SetDifficulty(7);
    EXPECT_EQ(ai->m_Difficulty, 2);
    EXPECT_FLOAT_EQ(ai->m_Accuracy, 1.0f);
}

TEST_F(AiPlayerTest, HealthCourageNameAndCashFromProperties) {
    struct Case {
        const char* name;
        standin::PropertyValues props;
        float health;
        float cap;
        bool reported;
    };
    const Case cases[] = {
        {"more than the maximum", {{"StartHealth", "150"}, {"MaxHealth", "100"}}, 100.0f, 100.0f, true},
        {"below the maximum", {{"StartHealth", "50"}, {"MaxHealth", "120"}}, 50.0f, 120.0f, false},
        {"the default maximum", {{"StartHealth", "80"}}, 80.0f, 100.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearErrors();
        aiPlayer* ai = PlaceAlive("Hostage", Vector3(), c.props);
        ASSERT_NE(ai, nullptr);
        EXPECT_FLOAT_EQ(ai->GetHealth(), c.health);
        EXPECT_FLOAT_EQ(ai->m_HealthCap, c.cap);
        const auto& errors = core().Errors();
        EXPECT_EQ(std::any_of(errors.begin(), errors.end(),
                              [](const auto& e) {
                                  return e.text == "aiPlayer::OnPrecreate: Drovan has more health than maxhealth. "
                                                   "Reducing health.";
                              }),
                  c.reported);
    }
    aiPlayer* ai = Place({{"AIType", "VIP"},
                          {"Courage", "40"},
                          {"InGameName", "A name that runs on well past thirty letters"},
                          {"CashForRescuing", "1000"},
                          {"CashForTouching", "99"},
                          {"CashPenaltyKilledByAllied", "5"},
                          {"CashPenaltyKilledByEnemy", "6"}});
    EXPECT_FLOAT_EQ(ai->m_Courage, 40.0f);
    EXPECT_FLOAT_EQ(ai->m_MaxCourage, 40.0f);
    EXPECT_EQ(std::string(ai->GetName()), std::string("A name that runs on well past thirty letters").substr(0, 30));
    // Every round pays the level's amounts.
    for (int round = 0; round < 3; ++round) {
        if (round > 0) ai->CreateControllers();
        EXPECT_EQ(ai->m_CashForRescuing, 1000);
        EXPECT_EQ(ai->m_CashForTouching, 99);
        EXPECT_EQ(ai->m_CashPenaltyAllied, 5);
        EXPECT_EQ(ai->m_CashPenaltyEnemy, 6);
    }
}

TEST_F(AiPlayerTest, LevelKindsRunOnTheirOwnSpeedsAndSideWithNoTeam) {
    const standin::PropertyValues speeds = {
        {"Walk", "11"}, {"Run", "22"}, {"Crouch", "33"}, {"CrouchRun", "44"}, {"Jump", "55"}};
    const struct {
        const char* type;
        bool own;
    } cases[] = {{"Hostage", true}, {"VIP", true},      {"Civilian Sympathizer", true},
                 {"Police", true},  {"Scripted", true}, {"Civilian", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        aiPlayer* ai = PlaceAlive(c.type, Vector3(), speeds);
        ASSERT_NE(ai, nullptr);
        ASSERT_NE(ai->m_pMovement, nullptr);
        EXPECT_EQ(ai->m_pMovement->GetSpeedMatrix() == ai->m_OwnSpeedMatrix, c.own);
        if (!c.own) continue;
        EXPECT_EQ(ai->GetTeam(), -2);
        for (int row = 0; row < PlayerClassTable::kSpeedRows; ++row)
            for (int column = 0; column < PlayerClassTable::kSpeedColumns; ++column)
                EXPECT_FLOAT_EQ(ai->m_OwnSpeedMatrix[row * PlayerClassTable::kSpeedColumns + column],
                                11.0f * static_cast<float>(column + 1));
    }
}

// A health, courage or speed written as no number keeps its default: a speed
// of nan put a follower's body at nan, a health of nan made it unkillable.
TEST_F(AiPlayerTest, RealPropertiesThatAreNoNumberKeepTheirDefaults) {
    const standin::PropertyValues props = {{"StartHealth", "nan"}, {"MaxHealth", "inf"}, {"Courage", "nan"},
                                           {"Walk", "nan"},        {"Run", "inf"},       {"Crouch", "-inf"},
                                           {"CrouchRun", "1e39"},  {"Jump", "nan"}};
    aiPlayer* ai = PlaceAlive("Hostage", Vector3(), props);
    ASSERT_NE(ai, nullptr);
    EXPECT_FLOAT_EQ(ai->GetHealth(), 100.0f);
    EXPECT_FLOAT_EQ(ai->m_HealthCap, 100.0f);
    EXPECT_FLOAT_EQ(ai->m_Courage, 100.0f);
    EXPECT_FLOAT_EQ(ai->m_MaxCourage, 100.0f);
    const float defaults[] = {125.0f, 300.0f, 100.0f, 150.0f, 550.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(ai->m_NpcSpeeds[i], defaults[i]) << i;
}

TEST_F(AiPlayerTest, ArmedKindsTakeTheirGunAndEquipmentByName) {
    const int32_t kLaw = 69;
    const std::string gun5 = g_GunInfoRows[5].m_Name;
    const std::string equipment3 = g_EquipmentInfoRows[3].m_Name;
    struct Case {
        const char* name;
        const char* type;
        standin::PropertyValues props;
        std::vector<uint32_t> ids;
        int32_t burst;
        int32_t held;  // the item in hand, -1 none
    };
    const Case cases[] = {
        {"police, no gun named", "Police", {}, {2}, 1, 2},
        {"police, \"None\"", "Police", {{"Gun", "None"}}, {2}, 1, 2},
        {"police, \"None\" and NoGun", "Police", {{"Gun", "None"}, {"NoGun", "1"}}, {}, 1, -1},
        {"sympathizer, a table gun", "Civilian Sympathizer", {{"Gun", gun5}}, {5}, 1, 5},
        {"gun names compare exactly", "Police", {{"Gun", "law"}, {"NoGun", "1"}}, {}, 1, -1},
        {"scripted, the LAW", "Scripted", {{"Gun", "LAW"}}, {kLaw}, 0, kLaw},
        {"equipment by name, the gun in hand", "Police", {{"Gun", gun5}, {"Equipment", equipment3}}, {5, 64 + 3}, 1, 5},
        {"equipment alone", "Police", {{"Gun", "None"}, {"NoGun", "1"}, {"Equipment", equipment3}}, {64 + 3}, 1, 64 + 3},
        {"hostages carry nothing", "Hostage", {{"Gun", gun5}, {"Equipment", equipment3}}, {}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = PlaceAlive(c.type, Vector3(), c.props);
        ASSERT_NE(ai, nullptr);
        std::vector<uint32_t> expected = c.ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(CarriedIds(ai), expected);
        EXPECT_EQ(ai->m_BurstFire, c.burst);
        EXPECT_EQ(ai->GetLifeState(), 3);
        const ItemBase* held = ai->m_Inventory.GetItem(ai->m_Inventory.GetCurrentSlot());
        EXPECT_EQ(held ? static_cast<int32_t>(held->GetItemId()) : -1, c.held);
    }
}

TEST_F(AiPlayerTest, SpawnSendsHealthAndStartDeadDiesInTheSameStep) {
    aiPlayer* alive = PlaceAlive("Hostage", Vector3(5.0f, 0.0f, 5.0f), {{"StartHealth", "70"}, {"MaxHealth", "90"}});
    const auto health = core().SentWithId(MID_CLIENT_HEALTH_STATE);
    ASSERT_FALSE(health.empty());
    auto read = core().MakeReader(health.back().bytes);
    EXPECT_EQ(read->ReadByte(), alive->GetPlayerIndex());
    EXPECT_EQ(read->ReadWord(), 70);
    EXPECT_EQ(alive->GetLifeState(), 3);
    EXPECT_FLOAT_EQ(alive->m_HealLimit, 90.0f);

    aiPlayer* dead = PlaceAlive("Hostage", Vector3(), {{"StartDead", "1"}});
    EXPECT_NE(dead->GetLifeState(), 3);
}

// A start health beyond the health word (a level may give a hostage 1e10 to
// keep it standing) goes out as the most the word holds, as a player's does.
// The clients read the word as signed: anything past 32767 would show them a
// hostage below 0, dead on the status board.
TEST_F(AiPlayerTest, ASpawnHealthBeyondTheWordIsSentAsItsLimit) {
    const struct {
        const char* health;
        int16_t word;  // as the clients read it
    } cases[] = {{"1e10", 32767}, {"70000", 32767}, {"40000", 32767}, {"32767", 32767},
                 {"-1e10", -32768}, {"250.9", 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        core().ClearSentMessages();
        aiPlayer* ai = PlaceAlive("Hostage", Vector3(), {{"StartHealth", c.health}, {"MaxHealth", c.health}});
        ASSERT_NE(ai, nullptr);
        const auto health = core().SentWithId(MID_CLIENT_HEALTH_STATE);
        ASSERT_FALSE(health.empty());
        auto read = core().MakeReader(health.back().bytes);
        read->ReadByte();
        EXPECT_EQ(static_cast<int16_t>(read->ReadWord()), c.word);
    }
}

// A life state set since the last frame is entered once (flags, the death
// notice); dying and getting up end when the main animation has finished.
TEST_F(AiPlayerTest, UpdateAiEntersNewLifeStatesAndEndsDyingAndGettingUp) {
    struct Case {
        const char* name;
        bool bot;
        int32_t set;
        int32_t entered;      // the life state after entering it
        uint32_t cleared;     // object flags cleared on entering
        int32_t afterAnim;    // the life state once the main animation has finished
        uint32_t clearedAfter;
    };
    const Case cases[] = {
        {"a dying hostage dies", false, 5, 5, OF_SOLID, 6, OF_SOLID | OF_TOUCH_NOTIFY},
        {"a dying bot with its body is incapacitated", true, 5, 5, OF_SOLID, 4, OF_SOLID},
        {"a hostage getting up lives again", false, 4, 4, 0, 3, 0},
        {"one waiting for the round stops, unseen by shots", false, 10, 10, OF_GRAVITY | OF_SOLID | OF_RAY_HIT, 10,
         OF_GRAVITY | OF_SOLID | OF_RAY_HIT},
    };
    auto flags = [&](const aiPlayer* ai) {
        uint32_t word = 0;
        engine.Common()->GetObjectFlags(ai->m_hObject, 0, &word);
        return word;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = c.bot ? MakeBot() : PlaceAlive("Hostage", Vector3());
        ASSERT_NE(ai, nullptr);
        if (c.bot) {  // as its team's spawning leaves it
            ai->CreateControllers();
            ai->m_pAnimController->Init(ai->m_hObject, ai->m_pMovement, ai, 0);
            ai->SetLifeState(3);
        }
        ai->UpdateAI();  // alive, seen
        ASSERT_EQ(ai->GetLifeState(), 3);
        ASSERT_NE(ai->m_pAnimController, nullptr);
        core().ClearSentMessages();

        ai->SetLifeState(c.set);
        if (c.set == 4) ai->m_pAnimController->m_StandUpPlaying = 1;
        ai->UpdateAI();
        EXPECT_EQ(ai->GetLifeState(), c.entered);
        EXPECT_EQ(flags(ai) & c.cleared, 0u);
        // Dying is announced by the kill itself, not by entering it.
        const auto notices = core().SentWithId(MID_DEATH);
        ASSERT_EQ(notices.size(), c.set == 5 ? 0u : 1u) << "one death notice";
        if (!notices.empty()) {
            auto read = core().MakeReader(notices[0].bytes);
            EXPECT_EQ(read->ReadByte(), static_cast<uint8_t>(ai->GetPlayerIndex()));
            EXPECT_EQ(static_cast<int32_t>(read->ReadDWord()), c.set);
        }
        ai->UpdateAI();
        EXPECT_EQ(ai->GetLifeState(), c.entered) << "the animation plays on";

        const std::vector<AnimTracker*> trackers = core().Trackers(ai->m_hObject);
        ASSERT_FALSE(trackers.empty());
        core().SetAnimDone(trackers[0], true);
        ai->UpdateAI();
        ai->UpdateAI();  // the state reached is entered
        EXPECT_EQ(ai->GetLifeState(), c.afterAnim);
        EXPECT_EQ(flags(ai) & c.clearedAfter, 0u);
        if (c.afterAnim == 3) {
            EXPECT_EQ(flags(ai) & OF_SOLID, OF_SOLID) << "solid again";
        }
        engine.RemoveObject(ai->m_hObject);
        core().FlushRemovals();
    }
}

// A bot a medic gets back on its feet fights on with what its body carried: the
// grenade it threw before it went down is not handed back, as a new round's
// re-issue of the kit would.
TEST_F(AiPlayerTest, ARevivedBotGetsNoGrenadeBack) {
    StartShell(1);
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
    ASSERT_NE(bot, nullptr);
    bot->UpdateAI();  // alive, seen
    ObjectCreateRecord record;
    auto* grenade = dynamic_cast<EquipItemServer*>(engine.CreateObject(engine.GetClass("EquipItemServer"), &record));
    ASSERT_NE(grenade, nullptr);
    grenade->SetItemId(ITEM_FRAG_GRENADE);
    ASSERT_NE(bot->m_Inventory.AddItem(grenade), INV_NOTHING);
    ASSERT_EQ(grenade->m_Uses, 2);
    grenade->m_Uses = 1;  // one thrown

    aiWorldManager::SetWounded(0, bot);  // a medic is on his way: the body keeps its kit
    bot->SetLifeState(4);
    bot->UpdateAI();
    ASSERT_EQ(bot->m_Inventory.GetItem(INV_GRENADE1), grenade);
    bot->SetLifeState(3);  // the get-up has played
    bot->UpdateAI();
    EXPECT_EQ(bot->m_Inventory.GetItem(INV_GRENADE1), grenade);
    EXPECT_EQ(grenade->m_Uses, 1);
}

// Every client holds a placed character's head level and keeps it so until
// it is sent a pitch again. A bot placed for a new life must not keep the
// head bias of the last one on the server, nor take its unchanged pitch as
// already sent.
TEST_F(AiPlayerTest, APlacedBotHoldsItsHeadLevelAndSendsItsPitchAgainOnceAlive) {
    StartShell(1);
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
    ASSERT_NE(bot, nullptr);
    ASSERT_NE(bot->m_pNodeControl, nullptr);
    bot->SetPlayerIndex(5);
    auto biasSent = [&]() -> int {
        const auto sent = core().SentWithId(MID_NODE_BIAS);
        if (sent.size() != 1u || sent[0].bytes.size() != 2u) return -1000 - static_cast<int>(sent.size());
        return static_cast<int8_t>(sent[0].bytes[1]);
    };
    core().ClearSentMessages();
    core().SetTime(1.0f);
    bot->SetPitch(0.57f);
    bot->UpdateEyePosition();
    ASSERT_EQ(biasSent(), 40);

    bot->SetLifeState(10);
    bot->UpdateAI();
    ASSERT_EQ(bot->GetLifeState(), 10);
    EXPECT_EQ(bot->m_pNodeControl->GetNodeBias(), 0.0f);

    bot->SetLifeState(3);
    bot->UpdateAI();
    core().ClearSentMessages();
    core().SetTime(2.0f);
    bot->SetPitch(0.57f);
    bot->UpdateEyePosition();
    EXPECT_EQ(biasSent(), 40);
    EXPECT_EQ(bot->m_pNodeControl->GetNodeBias(), 40.0f);
}

// A bot that died looking far up is placed level on the server as on the
// clients: the hit-test pose of its next life has a straight back.
TEST_F(AiPlayerTest, APlacedBotStraightensItsBack) {
    StartShell(1);
    aiPlayer* bot = BotThatLookedFarUp();
    ASSERT_NE(bot, nullptr);
    CharacterNodeControl* control = bot->m_pNodeControl;

    bot->SetLifeState(10);
    bot->UpdateAI();
    ASSERT_EQ(bot->GetLifeState(), 10);
    EXPECT_EQ(control->GetNodeBias(), 0.0f);
    EXPECT_EQ(control->GetBack1Spill(), 0.0f);
    EXPECT_EQ(control->GetBack3Spill(), 0.0f);
}

// Dead, a bot's back straightens on the server too: a next life that starts
// alive without being placed (a level without spawn groups) does not keep the
// last one's bend in its hit-test pose.
TEST_F(AiPlayerTest, ADeadBotsNextLifeStartsWithAStraightBack) {
    StartShell(1);
    aiPlayer* bot = BotThatLookedFarUp();
    ASSERT_NE(bot, nullptr);
    CharacterNodeControl* control = bot->m_pNodeControl;

    bot->SetLifeState(6);
    bot->SetLifeState(3);
    control->SetNodeBias(0.0f);
    control->Update();
    EXPECT_EQ(control->GetBack1Spill(), 0.0f);
    EXPECT_EQ(control->GetBack3Spill(), 0.0f);
}

// A dead bot's frames still run its node control, and its first frame alive
// may come before a pitch of the new life: the look it died with must not
// bend the back again. Its head is level from the death on, as the clients
// hold it, and the new life's first pitch is sent, the old one too.
TEST_F(AiPlayerTest, ADeadBotsFramesLeaveItsNextLifeStraight) {
    const struct {
        float pitch;  // of the new life
        float bias;
        float back1, back3;
    } cases[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {-1.5f, -100.0f, -70.0f, -80.0f}};
    StartShell(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        aiPlayer* bot = BotThatLookedFarUp();
        ASSERT_NE(bot, nullptr);
        CharacterNodeControl* control = bot->m_pNodeControl;

        bot->SetLifeState(6);
        EXPECT_EQ(control->GetNodeBias(), 0.0f);
        control->Update();  // a dead frame
        bot->SetLifeState(3);
        control->Update();  // alive, before its pitch is read again
        EXPECT_EQ(control->GetBack3Spill(), 0.0f);
        core().SetTime(2.0f);
        bot->SetPitch(c.pitch);
        bot->UpdateEyePosition();
        EXPECT_EQ(control->GetNodeBias(), c.bias);
        control->Update();
        EXPECT_EQ(control->GetBack1Spill(), c.back1);
        EXPECT_EQ(control->GetBack3Spill(), c.back3);
    }
}

// The clients are never told a bot is dead (its body is left down for them),
// so they still hold the look it died with: the first pitch of its next life
// is sent whatever it is, level or the old one, and once.
TEST_F(AiPlayerTest, ADeadBotsNextLifeSendsItsFirstPitchOnce) {
    StartShell(1);
    const struct {
        float pitch;
        int8_t bias;
    } cases[] = {{0.0f, 0}, {-1.5f, -100}, {0.5f, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
        ASSERT_NE(bot, nullptr);
        bot->SetPlayerIndex(5);
        core().SetTime(1.0f);
        bot->SetPitch(-1.5f);
        bot->UpdateEyePosition();

        bot->SetLifeState(6);
        bot->SetLifeState(3);
        core().ClearSentMessages();
        core().SetTime(2.0f);
        bot->SetPitch(c.pitch);
        bot->UpdateEyePosition();
        core().SetTime(3.0f);
        bot->UpdateEyePosition();
        const auto sent = core().SentWithId(MID_NODE_BIAS);
        ASSERT_EQ(sent.size(), 1u);
        auto read = core().MakeReader(sent[0].bytes);
        EXPECT_EQ(read->ReadByte(), 5);
        EXPECT_EQ(static_cast<int8_t>(read->ReadByte()), c.bias);
    }
}

// What the clients are told of a death, from the kill on: the dying once (its
// sound plays for each notice), then a body that goes down. A dead body lying
// on is left dying for them: the dead state takes its wounds off.
TEST_F(AiPlayerTest, ClientsAreToldEachLifeStateOfADeathOnce) {
    struct Case {
        const char* name;
        bool bot;
        std::vector<int32_t> notices;
    };
    const Case cases[] = {
        {"a bot goes down, bleeds out and is dead", true, {5, 4}},
        {"a hostage dies", false, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = c.bot ? MakeBot() : PlaceAlive("Hostage", Vector3());
        ASSERT_NE(ai, nullptr);
        if (c.bot) {
            ai->CreateControllers();
            ai->m_pAnimController->Init(ai->m_hObject, ai->m_pMovement, ai, 0);
            ai->SetLifeState(3);
        }
        ai->UpdateAI();
        ASSERT_EQ(ai->GetLifeState(), 3);
        core().ClearSentMessages();

        ai->Kill(nullptr, static_cast<int32_t>(kDamageSourceNone), 0);
        ai->UpdateAI();
        const std::vector<AnimTracker*> trackers = core().Trackers(ai->m_hObject);
        ASSERT_FALSE(trackers.empty());
        core().SetAnimDone(trackers[0], true);
        // The death animation ends; a bot nobody tends bleeds out and fades.
        for (int frame = 0; frame < 400 && ai->GetLifeState() != 6; ++frame) {
            ai->UpdateAI();
            ai->UpdateFade();
        }
        ai->UpdateAI();
        ASSERT_EQ(ai->GetLifeState(), 6);

        std::vector<int32_t> told;
        for (const auto& notice : core().SentWithId(MID_DEATH)) {
            auto read = core().MakeReader(notice.bytes);
            EXPECT_EQ(read->ReadByte(), static_cast<uint8_t>(ai->GetPlayerIndex()));
            told.push_back(static_cast<int32_t>(read->ReadDWord()));
        }
        EXPECT_EQ(told, c.notices);
        engine.RemoveObject(ai->m_hObject);
        core().FlushRemovals();
    }
}

// ---------------------------------------------------------------------------
// Bot names

TEST_F(AiPlayerTest, BotNamesAreDrawnFromThePoolWithoutDuplicates) {
    struct Case {
        const char* name;
        int names;  // -1: no file
        int bots;
        int32_t count;
        int drovans;  // bots left with the default name
    };
    const Case cases[] = {
        {"missing file", -1, 2, 0, 2},
        {"two names, three bots", 2, 3, 2, 1},
        {"512 names", 512, 20, 512, 0},
        {"600 names: the first 512", 600, 20, 512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.RemoveAllObjects();
        m_dir.Write("kestrane/attributes/botnames.txt", "");
        if (c.names >= 0)
            WriteBotNames(c.names);
        else
            std::filesystem::remove(m_dir.path() / "kestrane/attributes/botnames.txt");
        core().ClearConsoleLines();
        aiPlayer::LoadBotNames();
        EXPECT_EQ(aiPlayer::GetBotNameCount(), c.count);
        EXPECT_EQ(Printed("ERROR: botnames.txt was not found!"), c.names < 0);
        std::multiset<std::string> names;
        for (int i = 0; i < c.bots; ++i) {
            aiPlayer* bot = MakeBot();
            ASSERT_NE(bot, nullptr);
            EXPECT_TRUE(bot->IsBot());
            names.insert(bot->GetName());
        }
        EXPECT_EQ(static_cast<int>(names.count("Drovan")), c.drovans);
        for (const std::string& name : names) EXPECT_TRUE(name == "Drovan" || names.count(name) == 1u) << name;
    }
    EXPECT_EQ(std::string(aiPlayer::GetBotName(511)), "Bot511");
}

TEST_F(AiPlayerTest, AHeadingCommentNamingTheKeyGivesNoName) {
    m_dir.Write("kestrane/attributes/botnames.txt",
                "// One \"Name\" key each.\nName \"Ann\"\n/* Name \"Bo\" */\nName \"Cy\"\n");
    aiPlayer::LoadBotNames();
    ASSERT_EQ(aiPlayer::GetBotNameCount(), 2);
    EXPECT_EQ(std::string(aiPlayer::GetBotName(0)), "Ann");
    EXPECT_EQ(std::string(aiPlayer::GetBotName(1)), "Cy");
}

TEST_F(AiPlayerTest, ARemovedBotGivesBackOnlyItsOwnName) {
    m_dir.Write("kestrane/attributes/botnames.txt",
                "Name \"Ann\"\nName \"Abcdefghijklmnopqrstuvwxyz0123456789\"\n");
    aiPlayer::LoadBotNames();
    EXPECT_EQ(std::string(aiPlayer::GetBotName(1)), "Abcdefghijklmnopqrstuvwxyz01234") << "31 characters kept";
    aiPlayer* first = MakeBot();
    aiPlayer* second = MakeBot();
    const std::string kept = second->GetName();
    const std::string freed = first->GetName();
    ASSERT_NE(kept, freed);
    engine.RemoveObject(first->m_hObject);
    core().FlushRemovals();
    EXPECT_EQ(std::string(second->GetName()), kept);
    EXPECT_TRUE(aiPlayer::IsBotNameUsed(second->m_BotNameIndex)) << "the others keep their names";
    aiPlayer* third = MakeBot();
    EXPECT_EQ(std::string(third->GetName()), freed);
    EXPECT_EQ(std::string(MakeBot()->GetName()), "Drovan");
}

// ---------------------------------------------------------------------------
// AI indices

TEST_F(AiPlayerTest, AThirteenthPlacedCharacterIsRefusedWhileBotsKeepTheirIndices) {
    std::vector<aiPlayer*> placed;
    for (int i = 0; i < 13; ++i) placed.push_back(Place({{"AIType", "Hostage"}}));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(placed[i]->GetPlayerIndex(), 24 + i);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(placed[12]->m_hObject, &info));
    EXPECT_TRUE(info.removing);
    int listed = 0;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) listed += c == placed[12];
    EXPECT_EQ(listed, 0);
    aiPlayer* bot = MakeBot();
    EXPECT_EQ(ClientIndexTable::Assign(bot, false), 0);
}

// The twelve bots a single-player level gets by default, one per team and
// specialty 0-5, as the shell adds them: AI bots with pool names on indices 0-11.
TEST_F(AiPlayerTest, TheShellAddsTheTwelveDefaultBotsAsAiBots) {
    WriteBotNames(20);
    auto* shell = new GameServerShell();  // reads the name pool
    engine.SetShell(shell);
    engine.CreateWorldObject({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
    engine.CreateWorldObject({"Team", {{"Name", "Blue"}, {"TeamID", "1"}}});
    TeamMgr::OnLevelStart();
    for (int32_t team = 0; team < 2; ++team)
        for (int32_t specialty = 0; specialty < 6; ++specialty) shell->AddBot(team, specialty);

    std::set<std::string> names;
    for (int32_t index = 0; index < 12; ++index) {
        SCOPED_TRACE(index);
        auto* bot = dynamic_cast<aiPlayer*>(ClientIndexTable::GetPlayer(static_cast<uint8_t>(index)));
        ASSERT_NE(bot, nullptr);
        EXPECT_TRUE(bot->IsBot());
        EXPECT_EQ(bot->GetPlayerIndex(), index);
        EXPECT_EQ(bot->GetTeam(), index / 6);
        EXPECT_EQ(bot->GetSpecialty(), index % 6);
        EXPECT_EQ(std::string(bot->GetName()).rfind("Bot", 0), 0u) << "a pool name";
        names.insert(bot->GetName());
    }
    EXPECT_EQ(names.size(), 12u) << "no name twice";
    EXPECT_EQ(ClientIndexTable::GetPlayer(12), nullptr);
    engine.RemoveAllObjects();
    TeamMgr::Clear();
    engine.SetShell(nullptr);
    delete shell;
}

// A team with no spawn group brings its players straight into play at the
// level's last start point: a bot never waits at a spawn, where bots buy.
// It buys as it comes into play, at its first spawn and after each death, and
// pays as a bot at a spawn does: the first time from the class's start cash,
// later with the pay for the life just ended.
TEST_F(AiPlayerTest, ABotSpawnedAtAStartPointBuysItsGuns) {
    PlayerClassTable::Bind();
    WriteBotNames(4);
    auto* shell = new GameServerShell();
    engine.SetShell(shell);
    engine.CreateWorldObject({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
    engine.CreateWorldObject({"StartPoint", {{"Name", "S"}, {"Pos", "50 0 0"}}});
    TeamMgr::OnLevelStart();
    ASSERT_TRUE(shell->AddBot(0, 0));
    auto* bot = dynamic_cast<aiPlayer*>(ClientIndexTable::GetPlayer(0));
    ASSERT_NE(bot, nullptr);
    const auto armed = [&]() {
        for (int32_t slot = 0; slot <= 2; ++slot)
            if (bot->m_Inventory.GetItem(slot) != nullptr) return true;
        return false;
    };
    // With no money the bot is still handed a pistol, unpaid; a paid gun
    // shows the buy had money to spend.
    const auto paid = [&]() {
        for (int32_t slot = 0; slot <= 2; ++slot)
            if (const ItemBase* item = bot->m_Inventory.GetItem(slot); item && item->IsBought()) return true;
        return false;
    };
    ASSERT_EQ(bot->GetCash(), 0);
    core().SetTime(1.0f);
    TeamMgr::GetTeam(0)->SpawnPlayer(bot);
    ASSERT_EQ(bot->GetLifeState(), 3);
    bot->UpdateAI();
    EXPECT_TRUE(armed()) << "the first spawn";
    EXPECT_TRUE(paid()) << "the first spawn, from the start cash";

    bot->m_Cash = 0;  // spent: the next buy has only the life's pay
    core().SetTime(2.0f);
    bot->SetLifeState(6);  // dead: handed to its team's spawning
    bot->UpdateAI();
    ASSERT_EQ(bot->GetLifeState(), 3);
    bot->UpdateAI();
    EXPECT_TRUE(armed()) << "after a death";
    EXPECT_TRUE(paid()) << "after a death, with the life's pay";

    // Alive at the next round's start, the bot is brought into play again
    // and buys again: its new gun is taken in hand as at any spawn, not left
    // in its slot with nothing held until a fight.
    ItemBase* held = nullptr;
    ASSERT_NE(bot->m_Inventory.GetCurrentItem(&held), InventoryServer::kNoSlot);
    TeamMgr::GetTeam(0)->SpawnPlayer(bot);
    bot->UpdateAI();
    held = nullptr;
    bot->m_Inventory.GetCurrentItem(&held);
    ASSERT_NE(held, nullptr) << "a round start with the bot alive";
    EXPECT_EQ(held->GetKind(), 0) << "a gun";
    engine.RemoveAllObjects();
    TeamMgr::Clear();
    engine.SetShell(nullptr);
    delete shell;
}

// ---------------------------------------------------------------------------
// Controls

TEST_F(AiPlayerTest, ApplyControlsTurnsDesiredActionsIntoTheCommandWord) {
    core().AddFloor(0.0f);
    aiPlayer* ai = PlaceAlive("Police", Vector3(0.0f, 36.0f, 0.0f), {{"NoGun", "1"}});
    engine.Physics()->SetObjectDims(ai->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
    struct Case {
        const char* name;
        std::vector<AiAction> actions;
        bool grounded;
        bool hurry;
        uint32_t command;
    };
    const Case cases[] = {
        {"nothing", {}, true, false, 0x0},
        {"forward moves", {ACTION_FORWARD}, true, false, 0x801},
        {"back and strafes move", {ACTION_BACK, ACTION_STRAFE_LEFT, ACTION_STRAFE_RIGHT}, true, false, 0x862},
        {"crouch and run do not", {ACTION_CROUCH, ACTION_RUN}, true, false, 0x280},
        {"hurry forces the run bit", {ACTION_FORWARD}, true, true, 0xA01},
        {"jump on the ground", {ACTION_JUMP}, true, false, 0x810},
        {"no jump in the air", {ACTION_JUMP}, false, false, 0x0},
        // (0x20000 is left out: the character would kill itself.)
        {"the other bits",
         {ACTION_BIT_4, ACTION_BIT_8, ACTION_LEAN_A, ACTION_LEAN_B, ACTION_RELOAD, ACTION_BIT_10000, ACTION_BIT_400000},
         true, false, 0x417000 | 0xC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.SetObjectPos(ai->m_hObject, Vector3(0.0f, c.grounded ? 36.0f : 300.0f, 0.0f));
        ai->m_pMovement->Update(0, 0, 0.01f, nullptr, ai);
        ASSERT_EQ(ai->m_pMovement->GetGroundState(), c.grounded);
        ai->m_JumpState = 0;
        ai->ClearActions();
        for (AiAction action : c.actions) ai->SetAction(action);
        ai->m_Hurry = c.hurry;
        ai->ApplyControls(nullptr, 1.0f);
        EXPECT_EQ(ai->m_CommandFlags, c.command);
        EXPECT_EQ(ai->m_JumpState, (c.command & 0x10) ? 3 : 0);
    }
}

TEST_F(AiPlayerTest, ApplyControlsTurnsAtOnceOrBlends) {
    aiPlayer* ai = PlaceAlive("Police", Vector3(), {{"NoGun", "1"}});
    const Vector3 right(1.0f, 0.0f, 0.0f);
    auto yawAfter = [&](float rate, bool fullTurn) {
        engine.Math()->SetupEuler(&ai->m_ViewRotation, 0.0f, 0.0f, 0.0f);
        ai->ClearActions();
        if (fullTurn) ai->SetAction(ACTION_FULL_TURN);
        ai->ApplyControls(&right, rate);
        Rotation turned;
        engine.GetObjectRotation(ai->m_hObject, &turned);
        Vector3 forward;
        engine.Math()->GetRotationVectors(turned, nullptr, nullptr, &forward);
        return std::atan2(forward.x, forward.z);
    };
    EXPECT_NEAR(yawAfter(1.0f, false), 1.5707963f, 1e-3f);
    EXPECT_NEAR(yawAfter(0.5f, false), 0.7853982f, 1e-3f);
    EXPECT_NEAR(yawAfter(0.5f, true), 1.5707963f, 1e-3f) << "the full-turn flag";
}

// ---------------------------------------------------------------------------
// Perception and sight

TEST_F(AiPlayerTest, PerceptionKeepsThirtyTwoLiveCharactersWithinSight) {
    aiPlayer* ai = PlaceAlive("Police", Vector3(), {{"NoGun", "1"}});
    ai->m_EyePosition = Vector3();
    std::vector<Actor*> near;
    for (int i = 0; i < 33; ++i) near.push_back(MakeCharacter(Vector3(static_cast<float>(i) * 10.0f, 0.0f, 100.0f)));
    MakeCharacter(Vector3(0.0f, 0.0f, aiWorldManager::GetBotSight() + 1.0f));  // too far
    MakeCharacter(Vector3(0.0f, 0.0f, 50.0f), 6);                               // dead
    Actor* down = near[3];
    down->m_LifeState = 4;  // incapacitated still counts
    ai->m_NextPerception = 0.0f;
    ai->Think();
    EXPECT_EQ(ai->m_PerceptionTick, 1);
    ObjectHandle seen[40];
    ASSERT_EQ(ai->GetNearbyCharacters(seen, 40), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(seen[i], near[i]->m_hObject) << i;
    ObjectHandle few[4];
    EXPECT_EQ(ai->GetNearbyCharacters(few, 4), 4);
    // No tick until 0.12 s have passed.
    core().SetTime(10.1f);
    ai->Think();
    EXPECT_EQ(ai->m_PerceptionTick, 0);
    core().SetTime(10.13f);
    ai->Think();
    EXPECT_EQ(ai->m_PerceptionTick, 1);
}

TEST_F(AiPlayerTest, SightNeedsTheConeAndAClearSegmentToTheTarget) {
    aiPlayer* ai = PlaceAlive("Police", Vector3(), {{"NoGun", "1"}});
    ai->m_EyePosition = Vector3(0.0f, 50.0f, 0.0f);
    ai->m_Forward = Vector3(0.0f, 0.0f, 1.0f);
    struct Case {
        const char* name;
        Vector3 target;
        float minCos;
        uint32_t blockerUserFlags;  // ~0: no blocker
        bool seen;
    };
    const Case cases[] = {
        {"ahead", {0.0f, 50.0f, 300.0f}, 0.17364f, ~0u, true},
        {"straight behind, cone", {0.0f, 50.0f, -300.0f}, 0.17364f, ~0u, false},
        {"straight behind, -1", {0.0f, 50.0f, -300.0f}, -1.0f, ~0u, true},
        {"beside, 160 degrees", {300.0f, 50.0f, 0.0f}, 0.17364f, ~0u, false},
        {"behind a plain object", {0.0f, 50.0f, 300.0f}, 0.17364f, 0x0u, false},
        {"behind a character-marked object", {0.0f, 50.0f, 300.0f}, 0.17364f, 0x4u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* target = MakeCharacter(c.target);
        ObjectHandle blocker = nullptr;
        if (c.blockerUserFlags != ~0u) {
            ObjectCreateRecord record;
            auto* object = engine.CreateObject(engine.GetClass("Actor"), &record);
            blocker = object->m_hObject;
            MakeSolid(blocker, c.target * 0.5f, Vector3(40.0f, 60.0f, 10.0f));
            engine.SetObjectUserFlags(blocker, c.blockerUserFlags);
        }
        EXPECT_EQ(ai->CanSeeTarget(target->m_hObject, c.minCos), c.seen);
        engine.RemoveObject(target->m_hObject);
        if (blocker) engine.RemoveObject(blocker);
        core().FlushRemovals();
    }
    EXPECT_FALSE(ai->CanSeeTarget(nullptr, -1.0f));
}

TEST_F(AiPlayerTest, AFallOutOfTheWorldBoxKillsOnTheNextPerceptionTick) {
    core().SetWorldBox(Vector3(-1000.0f, -1000.0f, -1000.0f), Vector3(1000.0f, 1000.0f, 1000.0f));
    aiWorldManager::LevelStart();
    struct Case {
        const char* name;
        Vector3 at;
        bool dies;
    };
    const Case cases[] = {
        {"inside", {0.0f, 0.0f, 0.0f}, false},
        {"on the edge", {1000.0f, -1000.0f, 0.0f}, false},
        {"below", {0.0f, -1000.5f, 0.0f}, true},
        {"not a number", {std::nanf(""), 0.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = PlaceAlive("Hostage", Vector3());
        ai->m_Position = c.at;
        ai->m_NextPerception = 0.0f;
        ai->Think();
        EXPECT_EQ(ai->GetLifeState() != 3, c.dies);
    }
    core().SetWorldBox(Vector3(-65536.0f, -65536.0f, -65536.0f), Vector3(65536.0f, 65536.0f, 65536.0f));
    aiWorldManager::LevelStart();
}

TEST_F(AiPlayerTest, HostagesLoseCourageByTheDistanceOfAGunshot) {
    struct Case {
        const char* name;
        const char* type;
        standin::PropertyValues props;
        float distance;
        float minLoss;
        float maxLoss;
    };
    const Case cases[] = {
        {"at the shot", "Hostage", {}, 0.0f, 7.237f, 7.36f},
        {"just inside 844", "VIP", {}, 843.99f, 0.237f, 0.36f},
        {"halfway", "Hostage", {}, 422.0f, 3.737f, 3.86f},
        {"invincible", "Hostage", {{"IsInvincible", "1"}}, 0.0f, 0.0f, 0.0f},
        {"not scareable", "Hostage", {{"CanBeScared", "0"}}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = Place([&] {
            standin::PropertyValues props = c.props;
            props.emplace_back("AIType", c.type);
            return props;
        }());
        for (int shot = 0; shot < 20; ++shot) {
            ai->m_Courage = 100.0f;
            ai->OnGunshotHeard(c.distance);
            EXPECT_GE(100.0f - ai->m_Courage, c.minLoss - 1e-4f);
            EXPECT_LE(100.0f - ai->m_Courage, c.maxLoss + 1e-4f);
        }
    }
    aiPlayer* bot = MakeBot();
    bot->m_Courage = 100.0f;
    bot->OnGunshotHeard(0.0f);
    EXPECT_FLOAT_EQ(bot->m_Courage, 100.0f) << "bots ignore it";
}

// ---------------------------------------------------------------------------
// The frame

TEST_F(AiPlayerTest, WalkingCharactersReportTheirPositionTwiceASecond) {
    aiPlayer* ai = PlaceAlive("Hostage", Vector3(1.0f, 2.0f, 3.0f));
    struct Case {
        int32_t state;
        size_t messages;
    };
    const Case cases[] = {{AISTATE_GOTO, 2u}, {AISTATE_FOLLOW_LEADER, 2u}, {AISTATE_IDLE, 0u}, {AISTATE_HOLD, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        core().ClearSentMessages();
        for (int frame = 0; frame < 100; ++frame) {  // one second
            ai->m_State = c.state;
            // A walk under way (a leg between two nodes, short of its goal);
            // none in the other states.
            const bool walks = c.state == AISTATE_GOTO;
            ai->m_CurrentNode = walks ? 0 : -1;
            ai->m_NextNode = walks ? 1 : -1;
            ai->m_GoalNode = walks ? 2 : -1;
            ai->OnUpdate();
            core().SetTime(core().Time() + 0.01f);
        }
        const auto sent = core().SentWithId(MID_AI_STATE);
        EXPECT_EQ(sent.size(), c.messages);
        if (sent.empty()) continue;
        auto read = core().MakeReader(sent[0].bytes);
        EXPECT_EQ(read->ReadByte(), ai->GetPlayerIndex());
        const Vector3 at = read->ReadVector();
        EXPECT_FLOAT_EQ(at.z, ai->m_Position.z);
    }
}

}  // namespace
