/*
 * Exercises a character's cash, specialty, armour, model, name and score through the engine's
 * records of what it did. Objects are created by class name, one operation is called, and the test
 * then compares the character's fields with the messages and console lines the core has collected.
 * Make empties both collections after its setup, so a test can demand an exact number of messages
 * from its own calls. MessageDecoder reads a payload back field by field, in the order it was
 * written. Most checks are tables of cases that run on a fresh character per row, with the client
 * handle and server log shared through the fixture.
 */
#include "object/actor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/affiliations.h"
#include "common/character_node_control.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "tests/object/server_log_support.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

using kntest::g_NoProps;
// Make looks the class up by this exact string, so the two must change together.
ClassDefinition g_TestActorClass = MakeClassDefinition<Actor>("KnTestActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);

// Lies outside 0 to 2, the types that have an entry in m_SpeedScales; ArmourByClass therefore
// expects a scale of 1 for it.
constexpr uint32_t kArmourNone = 255;

// Characters live until TearDown, so those made in one loop exist side by side and share the one
// client.
class ActorTest : public kntest::BoundEngineTest {
protected:
    // The base fixture has to run first, since the engine is used right after it. The class must
    // be registered before Make asks for it, and the class table bound before a test reads a row.
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_TestActorClass};
        engine.RegisterClasses(classes, 1);
        PlayerClassTable::Bind();
        serverLog = std::make_unique<kntest::ServerLogForTests>();
        client = engine.AddClient(3, "Ann");
    }
    // Reverses SetUp: the log and the objects go while the engine is still there, and the base
    // fixture comes last.
    void TearDown() override {
        serverLog.reset();
        engine.RemoveAllObjects();
        BoundEngineTest::TearDown();
    }

    // A character with an engine object and, unless told otherwise, a client.
    Actor* Make(bool withClient = true) {
        ObjectCreateRecord record;
        // The cast gives null when creation fails or yields another type, hence the two guards
        // below, which hand the null on to the caller.
        auto* actor = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("KnTestActor"), &record));
        if (actor && withClient) actor->SetClient(client);
        // This index comes back as the first byte of the specialty and model object messages,
        // where the tests expect 4.
        if (actor) actor->SetPlayerIndex(4);
        // Drops whatever creation and setup sent or logged. It has to come after SetClient and
        // SetPlayerIndex, or exact counts in the tests would include their traffic.
        core().ClearSentMessages();
        core().ClearConsoleLines();
        return actor;
    }
    // Returns copies, so the result outlives a later ClearSentMessages. Other ids are skipped
    // silently; a test that wants nothing else sent has to look at SentMessages itself.
    std::vector<standin::SentMessage> Sent(uint8_t id) {
        std::vector<standin::SentMessage> out;
        for (const standin::SentMessage& m : core().SentMessages())
            if (m.id == id) out.push_back(m);
        return out;
    }
    // Matches part of a line, so "cash $" finds "set cash $700" as well as "add cash $50".
    bool ConsoleHas(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // A failed lookup marks the test as failed without stopping it; the caller then goes on with a
    // default record.
    standin::ObjectInfo Info(ObjectHandle object) {
        standin::ObjectInfo info;
        EXPECT_TRUE(core().Inspect(object, &info));
        return info;
    }

    std::unique_ptr<kntest::ServerLogForTests> serverLog;
    ClientHandle client = nullptr;
};

// --- Cash -------------------------------------------------------------------

TEST_F(ActorTest, SubtractingMoreThanHeldLogsWhatWasTakenAndSendsWhatWasAsked) {
    Actor* actor = Make();
    // Written to the field directly, because SetCash would send and log a message of its own.
    actor->m_Cash = 200;
    // With 200 held, 500 takes just 200: the cash stops at 0 and the log says 200, while the
    // message repeats the 500 that was asked for.
    actor->SubtractCash(500);
    EXPECT_EQ(actor->GetCash(), 0);
    EXPECT_TRUE(ConsoleHas("sub cash $200"));
    const auto sent = Sent(MID_CASH_SUBTRACT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].client, client);
    EXPECT_EQ(sent[0].flags, 0x81u);
    standin::MessageDecoder m(core(), sent[0]);
    EXPECT_EQ(m.Long(), 500);
    EXPECT_TRUE(m.AtEnd());
}

// Silent means without a log line, not without a message. On specialty 6 AddCash does nothing at
// all, yet AddCashSilently still pays 50 and tells the client.
TEST_F(ActorTest, CashOperationsLogAndTellTheOwnClient) {
    struct Case {
        const char* name;
        int32_t specialty;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*op)(Actor*);
        int32_t cash;
        uint8_t id;  // 0: nothing sent
        int32_t payload;
        const char* line;  // nullptr: nothing logged
    };
    const Case cases[] = {
        {"set", 0, [](Actor* a) { a->SetCash(700); }, 700, MID_CASH_TOTAL, 700, "set cash $700"},
        {"add", 0, [](Actor* a) { a->AddCash(50); }, 150, MID_CASH_ADD, 50, "add cash $50"},
        {"add on a vip", 6, [](Actor* a) { a->AddCash(50); }, 100, 0, 0, nullptr},
        {"add silently on a vip", 6, [](Actor* a) { a->AddCashSilently(50); }, 150, MID_CASH_ADD, 50, nullptr},
        {"subtract within the cash", 0, [](Actor* a) { a->SubtractCash(30); }, 70, MID_CASH_SUBTRACT, 30,
         "sub cash $30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = Make();
        // SetSpecialty would send messages too and upset the count of one checked below.
        actor->m_Specialty = c.specialty;
        actor->m_Cash = 100;
        c.op(actor);
        EXPECT_EQ(actor->GetCash(), c.cash);
        // Checks both directions at once: with a null line, no cash text may appear in the
        // console.
        EXPECT_EQ(ConsoleHas("cash $"), c.line != nullptr);
        if (c.line) {
            EXPECT_TRUE(ConsoleHas(c.line));
        }
        if (c.id == 0) {
            EXPECT_TRUE(core().SentMessages().empty());
            continue;
        }
        // An assert leaves the whole test, so index 0 below is not read from an empty list, but
        // the remaining cases do not run either.
        ASSERT_EQ(core().SentMessages().size(), 1u);
        const standin::SentMessage& sent = core().SentMessages()[0];
        EXPECT_EQ(sent.id, c.id);
        EXPECT_EQ(sent.flags, 0x81u);
        standin::MessageDecoder m(core(), sent);
        EXPECT_EQ(m.Long(), c.payload);
    }
}

// The local player places itself from 100 and turns from 101: a vector each,
// the view as (pitch, yaw, 0).
TEST_F(ActorTest, PlacingAndTeleportingTellTheOwnClientTheirVectors) {
    Actor* actor = Make();
    actor->SetPosition(Vector3(1, 2, 3));
    ASSERT_EQ(core().SentMessages().size(), 1u);
    EXPECT_EQ(core().SentMessages()[0].id, MID_SET_POSITION);
    standin::MessageDecoder placed(core(), core().SentMessages()[0]);
    EXPECT_EQ(placed.Vec(), Vector3(1, 2, 3));
    // Without this the message of the first placement would stay in front and shift the indices 0
    // and 1 used below.
    core().ClearSentMessages();
    Rotation turned;
    // The middle angle is the yaw. It passes through a rotation and back, so view.y is compared
    // with 1.5 within a tolerance.
    g_pEngineMath->SetupEuler(&turned, 0.0f, 1.5f, 0.0f);
    actor->Teleport(Vector3(4, 5, 6), turned);
    // The order is part of the check: position first, then view.
    ASSERT_EQ(core().SentMessages().size(), 2u);
    EXPECT_EQ(core().SentMessages()[0].id, MID_SET_POSITION);
    EXPECT_EQ(standin::MessageDecoder(core(), core().SentMessages()[0]).Vec(), Vector3(4, 5, 6));
    EXPECT_EQ(core().SentMessages()[1].id, MID_SET_VIEW);
    const Vector3 view = standin::MessageDecoder(core(), core().SentMessages()[1]).Vec();
    EXPECT_EQ(view, Vector3(actor->GetPitch(), actor->GetYaw(), 0.0f));
    EXPECT_NEAR(view.y, 1.5f, 1e-4f);
}

// The client keeps its own count from these words: what it is told must add
// up to the server's cash, which never wraps and, as the client's and the
// HUD's, never goes below 0 (a level's negative pay takes what there is).
TEST_F(ActorTest, CashStopsAtThe32BitBoundsAndTheClientIsToldWhatWasAdded) {
    constexpr int32_t kMax = INT32_MAX;
    constexpr int32_t kMin = INT32_MIN;
    struct Case {
        const char* name;
        int32_t cash, credit;
        void (*op)(Actor*);
        int32_t wantCash;
        uint8_t id;
        int32_t payload;
    };
    // With kMax - 50 held, adding 100 can credit just 50, so the message says 50. With 5 held, a
    // pay of -10 takes 5 and says -5. Subtracting differs: the cash rises by 1, from kMax - 1 to
    // kMax, but the message carries the requested kMin. Credit is added to the total that is told,
    // not to the cash: kMax - 4 plus 10 stops at kMax, while GetCash stays at kMax - 4.
    const Case cases[] = {
        {"add", kMax - 50, 0, [](Actor* a) { a->AddCash(100); }, kMax, MID_CASH_ADD, 50},
        {"add silently", kMax - 50, 0, [](Actor* a) { a->AddCashSilently(100); }, kMax, MID_CASH_ADD, 50},
        {"round cash", kMax - 50, 0, [](Actor* a) { a->GiveRoundCash(kMax); }, kMax, MID_CASH_ADD, 50},
        {"a negative pay", 5, 0, [](Actor* a) { a->AddCash(-10); }, 0, MID_CASH_ADD, -5},
        {"a negative pay silently", 200, 0, [](Actor* a) { a->AddCashSilently(-500); }, 0, MID_CASH_ADD, -200},
        {"a negative round pay", 200, 0, [](Actor* a) { a->GiveRoundCash(kMin); }, 0, MID_CASH_ADD, -200},
        {"a negative pay within the cash", 700, 0, [](Actor* a) { a->AddCash(-500); }, 200, MID_CASH_ADD, -500},
        {"subtract a negative amount", kMax - 1, 0, [](Actor* a) { a->SubtractCash(kMin); }, kMax,
         MID_CASH_SUBTRACT, kMin},
        {"total with credit", 0, 10, [](Actor* a) { a->SetCash(kMax - 4); }, kMax - 4, MID_CASH_TOTAL, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* actor = Make();
        // With the flag set, GiveRoundCash would pay the class's start cash through a total
        // message and the round cases would not reach the adding path.
        actor->m_FirstRound = 0;
        actor->m_Cash = c.cash;
        actor->m_CashCredit = c.credit;
        c.op(actor);
        EXPECT_EQ(actor->GetCash(), c.wantCash);
        const auto sent = Sent(c.id);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Long(), c.payload);
    }
}

// The first payment replaces the cash and ignores the 300; the second adds it. Specialty 0 goes
// from 5 to 2300, then to 2600. Specialty 6 stays at its start cash in the second round and hears
// nothing.
TEST_F(ActorTest, FirstRoundCashIsTheClassStartCashThenRoundCashIsAdded) {
    // Indexed by specialty, 0 to 8. Entry 7 is 0, so there the first payment takes the 5 held down
    // to 0 and still sends a total.
    const int32_t startCash[] = {2300, 1200, 4100, 3500, 2300, 3500, 2500, 0, 1000};
    for (int32_t specialty = 0; specialty <= 8; ++specialty) {
        SCOPED_TRACE(specialty);
        Actor* actor = Make();
        actor->SetSpecialty(specialty);
        actor->m_pClassRow = PlayerClassTable::Get(specialty);  // 8 keeps no row of its own choosing
        // No entry of startCash is 5, so a payment that left the cash alone would be noticed.
        actor->m_Cash = 5;
        core().ClearSentMessages();
        actor->GiveRoundCash(300);
        EXPECT_EQ(actor->GetCash(), startCash[specialty]);
        auto total = Sent(MID_CASH_TOTAL);
        ASSERT_EQ(total.size(), 1u);
        EXPECT_EQ(standin::MessageDecoder(core(), total[0]).Long(), startCash[specialty]);

        // Spawn clears this flag in play; clearing it by hand lets the second payment add to the
        // cash.
        actor->m_FirstRound = 0;
        core().ClearSentMessages();
        actor->GiveRoundCash(300);
        const bool vip = specialty == 6;
        EXPECT_EQ(actor->GetCash(), startCash[specialty] + (vip ? 0 : 300));
        EXPECT_EQ(Sent(MID_CASH_ADD).size(), vip ? 0u : 1u);
    }
}

// --- Specialty and armour ------------------------------------------------------

TEST_F(ActorTest, SpecialtyEightTellsTheClientAndLeavesClassAndModelAlone) {
    Actor* actor = Make();
    actor->SetSpecialty(3);
    // Specialty 3 supplies the row and the model to compare with: after the switch to 8 both must
    // still be those of 3, although GetSpecialty reports 8.
    const PlayerClassInfo* row = actor->GetClassRow();
    const std::string model = Info(actor->m_hObject).model;
    core().ClearSentMessages();

    actor->SetSpecialty(8);
    EXPECT_EQ(actor->GetSpecialty(), 8);
    EXPECT_EQ(actor->GetClassRow(), row);
    EXPECT_EQ(Info(actor->m_hObject).model, model);
    ASSERT_EQ(core().SentMessages().size(), 1u);
    const standin::SentMessage& sent = core().SentMessages()[0];
    EXPECT_EQ(sent.id, MID_SPECIALTY_CHANGED);
    standin::MessageDecoder m(core(), sent);
    EXPECT_EQ(m.Byte(), 4);
    EXPECT_EQ(m.Long(), 8);
    EXPECT_EQ(m.Float(), 1.0f);
    EXPECT_TRUE(m.AtEnd());
}

TEST_F(ActorTest, SpecialtyOutsideTheClassesChangesNothing) {
    struct Case {
        int32_t value;
        bool accepted;
    };
    // 9, -1 and the largest int are refused, which leaves specialty 1, its row and an empty
    // message list. The value -2 is accepted and ends as one of 0 to 5, so the accepted cases
    // check a range and the matching row, not a fixed number.
    const Case cases[] = {{9, false}, {-1, false}, {0x7FFFFFFF, false}, {-2, true}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Actor* actor = Make();
        actor->SetSpecialty(1);
        // SetSpecialty(1) is itself an accepted change that sends and logs, so its traces must go
        // before the case runs.
        core().ClearSentMessages();
        core().ClearConsoleLines();
        actor->SetSpecialty(c.value);
        if (!c.accepted) {
            EXPECT_EQ(actor->GetSpecialty(), 1);
            EXPECT_EQ(actor->GetClassRow(), PlayerClassTable::Get(1));
            EXPECT_TRUE(core().SentMessages().empty());
            continue;
        }
        EXPECT_GE(actor->GetSpecialty(), 0);
        EXPECT_LE(actor->GetSpecialty(), 5);
        EXPECT_EQ(actor->GetClassRow(), PlayerClassTable::Get(actor->GetSpecialty()));
        EXPECT_EQ(Sent(MID_CLASS_SPEEDS).size(), 1u);
        EXPECT_TRUE(ConsoleHas("changed role"));
    }
}

TEST_F(ActorTest, ClassSpeedsCarryTheSpecialtyAndTheUnscaledMatrix) {
    Actor* actor = Make();
    actor->SetSpecialty(2);
    const PlayerClassInfo* row = PlayerClassTable::Get(2);
    ASSERT_NE(row, nullptr);
    const auto sent = Sent(MID_CLASS_SPEEDS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, 0x80u);
    // One byte for the specialty and 30 floats of 4 bytes: 1 + 120 = 121.
    EXPECT_EQ(sent[0].bytes.size(), 121u);
    standin::MessageDecoder m(core(), sent[0]);
    EXPECT_EQ(m.Byte(), 2);
    for (float value : row->m_SpeedMatrix) EXPECT_EQ(m.Float(), value);
    EXPECT_TRUE(m.AtEnd());
    // The character moves by the matrix scaled for the class's default armour.
    float scaled[30];
    // A default armour above 2 has no scale of its own, so entry 0 is used for it.
    PlayerClassTable::ScaleSpeeds(row->m_SpeedScales[row->m_DefaultArmour <= 2 ? row->m_DefaultArmour : 0],
                                  row->m_SpeedMatrix, scaled);
    // Exact comparison of floats works here because both sides come from the same scaling of the
    // same inputs.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(actor->GetSpeedMatrix()[i], scaled[i]);
}

TEST_F(ActorTest, ModelFallsBackWhenNoTeamAffiliationIsKnown) {
    Team team;
    // The cast is needed because a braced list of a bare nullptr and &team has no single type to
    // deduce. Both entries must end on the same fallback model and skins.
    for (Team* teamObject : {static_cast<Team*>(nullptr), &team}) {
        SCOPED_TRACE(teamObject ? "team without affiliation" : "no team");
        Actor* actor = Make();
        actor->SetTeamObject(teamObject);
        actor->SetSpecialty(0);
        const standin::ObjectInfo info = Info(actor->m_hObject);
        EXPECT_EQ(info.model, "models/base_model.abc");
        ASSERT_GE(info.skins.size(), 2u);
        EXPECT_EQ(info.skins[0], "skins/base0.dtx");
        EXPECT_EQ(info.skins[1], "skins/base1.dtx");
        EXPECT_TRUE(ConsoleHas("Couldn't determine the team"));
        // The class's friction is applied even when the model had to fall back.
        EXPECT_EQ(info.friction, PlayerClassTable::Get(0)->m_PhysicsValue);
    }
}

TEST_F(ActorTest, ModelComesFromTheTeamsAffiliation) {
    Affiliation affiliation{};
    std::snprintf(affiliation.modelFolder, sizeof(affiliation.modelFolder), "%s", "models/Sides/Red");
    std::snprintf(affiliation.skinFolder, sizeof(affiliation.skinFolder), "%s", "skins/Sides/Red");
    Team team;
    // The paths are built from the affiliation's folders and the name in the class row: folder,
    // slash, name and ".ABC" for the model, with "0.DTX" and "1.DTX" for the two skins. The team
    // has to be set before SetSpecialty, which picks the model.
    team.m_pAffiliation = &affiliation;
    Actor* actor = Make();
    actor->SetTeamObject(&team);
    actor->SetSpecialty(3);
    const std::string name = PlayerClassTable::Get(3)->m_Name;
    const standin::ObjectInfo info = Info(actor->m_hObject);
    EXPECT_EQ(info.model, "models/Sides/Red/" + name + ".ABC");
    ASSERT_GE(info.skins.size(), 2u);
    EXPECT_EQ(info.skins[0], "skins/Sides/Red/" + name + "0.DTX");
    EXPECT_EQ(info.skins[1], "skins/Sides/Red/" + name + "1.DTX");
    EXPECT_FALSE(ConsoleHas("Couldn't determine the team"));
}

// A class or team change gives the character another model and binds the
// node control to it afresh. The head bias is the character's view, not the
// model's: the clients keep the pitch they were last sent (an AI sends again
// only when its pitch moves), so the hit-test pose must keep it too.
TEST_F(ActorTest, AModelChangeKeepsTheHeadBiasOfTheHitTestPose) {
    // With no team set, specialties 0 and 3 both end on this fallback model, so describing its
    // nodes once serves both bindings.
    core().SetModelNodes("models/base_model.abc", {"back_1", "back_3", "neck_base", "head"});
    Actor* actor = Make(false);
    // The node control must exist before SetSpecialty can bind it to a model.
    actor->CreateControllers();
    actor->SetSpecialty(0);
    CharacterNodeControl* control = actor->m_pNodeControl;
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->IsBound());
    control->SetNodeBias(40.0f);
    control->Update();
    const Matrix4 before = control->GetNodeRecord(CharacterNodeControl::ROLE_HEAD).transform;
    // Exactly 1 here would mean that the bias had not turned the head, and the comparison after
    // the model change would prove nothing.
    ASSERT_NE(before.m[1][1], 1.0f);

    actor->SetSpecialty(3);
    ASSERT_TRUE(control->IsBound());
    EXPECT_EQ(control->GetNodeBias(), 40.0f);
    control->Update();
    const Matrix4 after = control->GetNodeRecord(CharacterNodeControl::ROLE_HEAD).transform;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(after.m[i][j], before.m[i][j]) << i << "," << j;
}

TEST_F(ActorTest, ArmourByClass) {
    const uint32_t types[] = {0, 1, 2, 7, kArmourNone};
    // Per specialty 0-8, whether each type above is taken.
    const bool taken[9][5] = {
        {false, true, true, false, false},  // commando
        {true, true, false, false, false},  // recon
        {false, true, true, false, false},  // heavyweapons
        {true, true, false, false, false},  // sniper
        {true, true, false, false, false},  // medic
        {false, true, true, false, false},  // demoman
        {true, true, true, false, true},    // vip
        {true, true, true, false, true},    // intelofficer
        {true, true, true, false, true},    // none
    };
    for (int32_t specialty = 0; specialty <= 8; ++specialty) {
        for (int t = 0; t < 5; ++t) {
            SCOPED_TRACE(std::to_string(specialty) + " x " + std::to_string(types[t]));
            Actor* actor = Make();
            actor->m_Specialty = specialty;
            actor->m_pClassRow = PlayerClassTable::Get(specialty);
            // Type 1 on top of a worn 1 still counts as taken: it returns 1 and sends the message.
            // A refused type returns 0, leaves 1 in place and sends nothing.
            actor->m_ArmourType = 1;
            EXPECT_EQ(actor->SetArmour(types[t]), taken[specialty][t] ? 1 : 0);
            EXPECT_EQ(actor->GetArmour(), taken[specialty][t] ? types[t] : 1u);
            const auto sent = Sent(MID_ACTOR_164);
            ASSERT_EQ(sent.size(), taken[specialty][t] ? 1u : 0u);
            if (sent.empty()) continue;
            EXPECT_EQ(sent[0].flags, 0x80u);
            standin::MessageDecoder m(core(), sent[0]);
            EXPECT_EQ(m.Byte(), types[t]);
            // Types 0 to 2 send the scale from the class row; 255 sends 1. Type 7 does not get
            // this far, as no class takes it.
            const float scale = types[t] <= 2 ? PlayerClassTable::Get(specialty)->m_SpeedScales[types[t]] : 1.0f;
            EXPECT_EQ(m.Float(), scale);
            EXPECT_TRUE(m.AtEnd());
        }
    }
}

// --- Messages to the own client and to everyone -----------------------------------

TEST_F(ActorTest, TimedActionClampsItsDurationAndNeedsBothWords) {
    struct Case {
        float seconds;
        uint32_t value;
        bool sent;
        uint16_t ms;
        uint16_t word;
    };
    // Seconds go out as milliseconds in 16 bits: 1.5 becomes 1500, while 65.536, one step past the
    // range, stops at 65535. The value is cut to its low 16 bits, so 0x10003 is sent as 3 and
    // 0x10000 becomes 0. If either word would be 0, or the duration is negative, nothing is sent.
    const Case cases[] = {
        {1.5f, 7, true, 1500, 7},       {100.0f, 7, true, 65535, 7}, {65.536f, 2, true, 65535, 2},
        {2.0f, 0x10003, true, 2000, 3}, {0.0f, 7, false, 0, 0},      {1.0f, 0x10000, false, 0, 0},
        {-3.0f, 7, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Actor* actor = Make();
        actor->SendTimedAction(c.seconds, c.value);
        const auto sent = Sent(MID_TIMED_ACTION);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(sent[0].flags, 1u);
        standin::MessageDecoder m(core(), sent[0]);
        EXPECT_EQ(m.Word(), c.ms);
        EXPECT_EQ(m.Word(), c.word);
    }
}

TEST_F(ActorTest, SpawnFlagIsSentOnChangeAndNeverToTheVip) {
    Actor* actor = Make();
    actor->SetSpawnFlag(1);
    // Repeats the value already set, so the three calls give two messages, 1 and then 0.
    actor->SetSpawnFlag(1);
    actor->SetSpawnFlag(0);
    auto sent = Sent(MID_SPAWN_FLAG);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].flags, 0x80u);
    EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Byte(), 1);
    EXPECT_EQ(standin::MessageDecoder(core(), sent[1]).Byte(), 0);

    // Make empties the message list again, so the final check covers the vip alone. Its flag still
    // changes; just the message is held back.
    Actor* vip = Make();
    vip->m_Specialty = 6;
    vip->SetSpawnFlag(1);
    EXPECT_EQ(vip->GetSpawnFlag(), 1);
    EXPECT_TRUE(core().SentMessages().empty());
}

TEST_F(ActorTest, CharacterWithoutClientSendsNothingToItself) {
    Actor* actor = Make(false);
    // With a client each of these calls would send something. Without one the list stays empty but
    // the state still changes: 100 - 10 leaves 90.
    actor->SetSpecialty(2);
    actor->SetArmour(1);
    actor->SetCash(100);
    actor->SubtractCash(10);
    actor->SetSpawnFlag(1);
    actor->SendTimedAction(1.0f, 1);
    EXPECT_TRUE(core().SentMessages().empty());
    EXPECT_EQ(actor->GetCash(), 90);
}

TEST_F(ActorTest, ModelObjectGoesToEveryClientAndWithTheObject) {
    Actor* actor = Make();
    actor->SendModelObject();
    const auto sent = Sent(MID_MODEL_OBJECT);
    ASSERT_EQ(sent.size(), 1u);
    // A message to all clients is recorded with a null client.
    EXPECT_EQ(sent[0].client, nullptr);
    EXPECT_EQ(sent[0].flags, 0x80u);
    standin::MessageDecoder m(core(), sent[0]);
    EXPECT_EQ(m.Byte(), 4);
    EXPECT_EQ(m.Object(), actor->m_hObject);
    EXPECT_TRUE(m.AtEnd());
    // The same id and index are also stored on the object as a special effect message, so they
    // must stay in step with the one that was sent.
    ASSERT_EQ(engine.SpecialEffects().size(), 1u);
    EXPECT_EQ(engine.SpecialEffects()[0].object, actor->m_hObject);
    EXPECT_EQ(engine.SpecialEffects()[0].bytes, (std::vector<uint8_t>{MID_MODEL_OBJECT, 4}));
}

// --- Life state, name and score ----------------------------------------------

TEST_F(ActorTest, ConstructionAndLifeState) {
    Actor* actor = Make();
    const standin::ObjectInfo info = Info(actor->m_hObject);
    EXPECT_EQ(info.type, 1u);
    EXPECT_EQ(info.model, "/models/default.abc");
    EXPECT_EQ(info.skins[0], "/skins/default.dtx");
    EXPECT_EQ(info.userFlags & 0x10u, 0x10u);
    EXPECT_EQ(actor->GetKind(), 0);
    EXPECT_EQ(actor->GetHealth(), 100.0f);
    EXPECT_EQ(actor->GetHealLimit(), 100.0f);
    EXPECT_EQ(actor->GetHealthCap(), 100.0f);
    EXPECT_STREQ(actor->GetName(), "Player");
    EXPECT_EQ(actor->GetInventory()->GetOwner(), actor);
    // SetLifeState remembers the state it leaves: after 3 and then 4 the previous one is 3.
    // IsAlive is false in 4 and true in 7.
    actor->SetLifeState(3);
    actor->SetLifeState(4);
    EXPECT_EQ(actor->GetPreviousLifeState(), 3);
    EXPECT_FALSE(actor->IsAlive());
    actor->SetLifeState(7);
    EXPECT_TRUE(actor->IsAlive());
}

// Rotations near straight up or down whose forward vector rounds to just past 1.
TEST_F(ActorTest, TeleportSendsAFiniteViewForForwardVectorsPastUnitLength) {
    const Rotation rotations[] = {
        {-0.707022786f, 0.0f, 0.0f, 0.707190752f},
        {-0.707169592f, 0.0f, 0.0f, 0.707043946f},
        {0.707071126f, 0.0f, 0.0f, 0.707142413f},
    };
    // Counts the inputs whose forward.y really passes 1 with the present maths. An arcsine gives
    // NaN for such a value, which the finite check would catch. If none passed 1, the loop would
    // prove nothing, so the last line fails the test.
    int pastUnit = 0;
    for (const Rotation& rotation : rotations) {
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
        pastUnit += std::fabs(forward.y) > 1.0f ? 1 : 0;

        Actor* actor = Make();
        actor->Teleport(Vector3(1, 2, 3), rotation);
        const auto view = Sent(MID_SET_VIEW);
        ASSERT_EQ(view.size(), 1u);
        const Vector3 sent = standin::MessageDecoder(core(), view[0]).Vec();
        EXPECT_TRUE(std::isfinite(sent.x) && std::isfinite(sent.y)) << sent.x << " " << sent.y;
        // Half of pi, compared without its sign because the rotations do not all point the same
        // way.
        EXPECT_NEAR(std::fabs(sent.x), 1.5707964f, 0.001f) << "pitch straight up or down";
    }
    EXPECT_GT(pastUnit, 0) << "no rotation here rounds past unit length any more";
}

TEST_F(ActorTest, RenamingLogsTheOldNameOnlyWhenTheNameChanges) {
    Actor* actor = Make();
    // A new character is already called Player, so this call changes nothing, returns 0 and logs
    // nothing.
    EXPECT_EQ(actor->SetName("Player"), 0);
    EXPECT_FALSE(ConsoleHas("changed name"));
    EXPECT_EQ(actor->SetName("Ann"), 1);
    // The line names the old name first, so SetName has to keep it until the line is written.
    EXPECT_TRUE(ConsoleHas("\"Player<"));
    EXPECT_TRUE(ConsoleHas("changed name to \"Ann\""));
}

TEST_F(ActorTest, ResetScoreStartsOverWithTheClassCashAndArmour) {
    Actor* actor = Make();
    actor->SetSpecialty(0);
    actor->AddFrag();
    actor->AddFrag();
    actor->RemoveFrag();
    EXPECT_EQ(actor->GetFrags(), 1);
    // With this flag at 0 a round payment would add to the cash. Reaching 2300 below shows that
    // ResetScore goes back to the class's start cash regardless.
    actor->m_FirstRound = 0;
    actor->m_ArmourType = 2;
    core().ClearSentMessages();
    actor->ResetScore();
    EXPECT_EQ(actor->GetFrags(), 0);
    EXPECT_EQ(actor->GetCash(), 2300);
    EXPECT_EQ(actor->GetArmour(), PlayerClassTable::Get(0)->m_DefaultArmour);
    EXPECT_EQ(Sent(MID_CLASS_SPEEDS).size(), 1u);
    EXPECT_EQ(Sent(MID_ACTOR_164).size(), 1u);
}

}  // namespace
