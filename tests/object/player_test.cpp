/*
 * Runs the player's server code against a test engine and checks what a client would notice: the
 * messages sent to it, the body's place and the view position. The fixture registers a player
 * class that records damage, adds one client and sets the clock to 5 s; each case then puts a
 * player straight into a life state, feeds it hand-written messages or command bits and reads back
 * the engine's record of sent messages. Time moves when a test sets it, so waits and windows are
 * exact. The sent messages pile up until they are cleared, and the global player and camera lists
 * last until they are freed, so the order of clearing, listing and freeing matters in most longer
 * tests.
 */
#include "object/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/seam_trace.h"
#include "object/security_camera.h"
#include "object/team.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_values.h"

namespace {

using kntest::kNaN;
using kntest::kInf;

// The player with its damage intake recorded instead of applied.
class DamageRecordingPlayer : public Player {
public:
    // Nothing is passed on to Player, so health and life state stay as they were and a test can
    // read the exact amount that was worked out. Hits are kept in the order of the calls.
    void OnDamage(ObjectHandle /*sender*/, uint8_t kind, uint32_t amount, uint32_t source, uint32_t /*extra*/) override {
        damage.push_back({kind, amount, source});
    }
    struct Hit {
        uint8_t kind;
        uint32_t amount;
        uint32_t source;
    };
    std::vector<Hit> damage;
};

using kntest::g_NoProps;
// The definition names Player's own as its parent, so the engine builds the recording class with
// the same ancestry. Make looks it up by the name "KnTestPlayer"; the two strings must stay equal.
ClassDefinition g_TestPlayerClass =
    MakeClassDefinition<DamageRecordingPlayer>("KnTestPlayer", &g_ClassDef_Player, 1, g_NoProps);

std::vector<std::string> g_Seams;
void RecordSeam(const char* call) { g_Seams.push_back(call); }

// One alive state report as the client writes it.
struct AliveReport {
    // State 3 is the life state that Make uses by default, so an untouched report fits an
    // untouched player.
    uint8_t state = 3;
    // Bit 0x1 says that a position follows and bit 0x8 that a command word follows; Alive writes
    // those two fields only when their bit is set. Both are on by default, and a test that sets
    // content to 0 sends neither.
    uint8_t content = 0x1 | 0x8;
    Vector3 position;
    uint32_t commands = 0;
    int8_t heading = 0;
    Vector3 velocity;
    int8_t pitch = 0;
    int cutBytes = 0;  // bytes left off the end
};

// Every test starts with an empty world and one client, held in the client member. Make ties each
// new player to that same client and to index 4, so a test with two players has to move one of
// them to another client or to none, and to another index if the two must be told apart.
class PlayerTest : public kntest::BoundEngineTest {
public:
    // The base fixture comes first because the engine it sets up is used by the lines below it.
    // The class is registered before any test can call Make, which finds it by name.
    void SetUp() override {
        BoundEngineTest::SetUp();
        ClassDefinition* classes[] = {&g_TestPlayerClass};
        engine.RegisterClasses(classes, 1);
        PlayerClassTable::Bind();
        client = engine.AddClient(3, "Ann");
        g_Seams.clear();
        g_pfnSeamTrace = RecordSeam;
        core().SetTime(5.0f);
    }
    // The trace hook is taken down before the objects go, so their removal is not recorded, and
    // the objects go while the engine of the base fixture still stands.
    void TearDown() override {
        g_pfnSeamTrace = nullptr;
        engine.RemoveAllObjects();
        BoundEngineTest::TearDown();
    }

    // A commando in the given life state with a client, index 4 and its controllers.
    DamageRecordingPlayer* Make(int32_t lifeState = 3) {
        ObjectCreateRecord record;
        // The cast gives null when the object was not created or is of another class; Make then
        // returns null without touching it.
        auto* player = dynamic_cast<DamageRecordingPlayer*>(engine.CreateObject(engine.GetClass("KnTestPlayer"), &record));
        if (player == nullptr) return nullptr;
        player->SetClient(client);
        player->SetPlayerIndex(4);
        player->CreateControllers();
        player->SetSpecialty(0);
        player->m_RequestedSpecialty = 0;
        player->m_FirstRound = 0;
        // Both states are set alike, so no change of state is waiting when the test begins. A test
        // that wants one sets m_LifeState alone afterwards: Make(5) followed by m_LifeState = 6 is
        // a player who has just gone from 5 to 6.
        player->m_LifeState = player->m_PreviousLifeState = lifeState;
        // The flag is added to those already set; writing 0x2 alone would wipe the others.
        engine.SetObjectUserFlags(player->m_hObject, engine.GetObjectUserFlags(player->m_hObject) | 0x2);
        // Setting up the client, index and specialty may send messages of its own. They are
        // dropped here, so a test counts from zero after each Make, also in the second round of a
        // loop.
        core().ClearSentMessages();
        g_Seams.clear();
        return player;
    }
    // Team 1's only security camera, at (40, 0, 0), listed for the spectators.
    SecurityCamera* MakeTeamCamera() {
        // The lists reserved here are not released here: each test that calls this, directly or
        // through MakeOfficerAndMate, ends with ObjectLists::Free.
        ClassDefinition* classes[] = {&g_ClassDef_SecurityCamera};
        engine.RegisterClasses(classes, 1);
        ObjectLists::Reserve();
        ObjectCreateRecord record;
        record.m_Pos = Vector3(40.0f, 0.0f, 0.0f);
        auto* camera = dynamic_cast<SecurityCamera*>(engine.CreateObject(engine.GetClass("SecurityCamera"), &record));
        if (camera == nullptr) return nullptr;
        // The team is written directly, with no capture played out. Tests set it to another value
        // later to take the camera away from team 1.
        camera->m_CurrentTeam = 1;
        ObjectLists::ListSecurityCameras();
        return camera;
    }
    // Team 1's camera, team-mate 6 alive with his eyes at (0, 0, 500) and
    // this client's officer, both listed.
    void MakeOfficerAndMate(Player** officer, Player** mate) {
        // The players come back through pointers because the ASSERT macros need a function that
        // returns void. A failed one ends only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well. The mate loses the client that Make gave him,
        // which leaves it to the officer, and takes index 6, the number the tests expect in the
        // messages about whom a watcher follows.
        ASSERT_NE(MakeTeamCamera(), nullptr);
        *mate = Make(3);
        (*mate)->SetClient(nullptr);
        (*mate)->SetPlayerIndex(6);
        (*mate)->SetTeam(1);
        (*mate)->m_PlayerEyePosition = Vector3(0.0f, 0.0f, 500.0f);
        *officer = Make(3);
        (*officer)->SetTeam(1);
        (*officer)->SetSpecialty(Actor::kSpecialtyIntelOfficer);
        ASSERT_TRUE(ObjectLists::AddPlayer(*mate));
        ASSERT_TRUE(ObjectLists::AddPlayer(*officer));
    }
    // Writes the message and rewinds it, so that the receiver reads from the first byte. Reading
    // uses a message up, so a test that sends the same content twice builds it twice.
    std::unique_ptr<EngineMessage> Message(const std::function<void(EngineMessage*)>& write) {
        std::unique_ptr<EngineMessage> message = core().NewMessage();
        write(message.get());
        message->ResetRead();
        return message;
    }
    // The fields go out in a fixed order: state, content bits, position and commands if their bits
    // are set, heading, velocity, pitch. Pitch is the last byte, so a cut of one byte loses
    // exactly the pitch.
    std::unique_ptr<EngineMessage> Alive(const AliveReport& r) {
        std::unique_ptr<EngineMessage> full = Message([&](EngineMessage* m) {
            m->WriteByte(r.state);
            m->WriteByte(r.content);
            if (r.content & 0x1) m->WriteVector(r.position);
            if (r.content & 0x8) m->WriteDWord(r.commands);
            m->WriteByte(static_cast<uint8_t>(r.heading));
            m->WriteVector(r.velocity);
            m->WriteByte(static_cast<uint8_t>(r.pitch));
        });
        if (r.cutBytes == 0) return full;
        std::vector<uint8_t> bytes;
        // Copies all but the last cutBytes bytes: with 10 bytes and a cut of 1, i runs from 0 to
        // 8. The cut is added on the left, since subtracting it from the unsigned size would wrap
        // around for a cut larger than the message.
        for (uint32_t i = 0; i + r.cutBytes < full->GetSize(); ++i) bytes.push_back(full->ReadByte());
        return core().MakeReader(bytes);
    }
    // Sets the server clock and then delivers the report. The clock stays at that time afterwards,
    // so two calls with the same time stand for two reports in one server frame.
    void Report(Player* player, float time, const AliveReport& r) {
        core().SetTime(time);
        player->OnClientUpdate(Alive(r).get());
    }
    // Returns what was sent under this id since the last clearing, not since the last call, so
    // repeated calls without a clearing give growing counts.
    std::vector<standin::SentMessage> Sent(uint8_t id) { return core().SentWithId(id); }
    // Asks the engine where the object is, which is not the same thing as the player's own
    // m_Position or the last position the client reported.
    Vector3 Pos(Player* player) {
        Vector3 pos;
        engine.GetObjectPos(player->m_hObject, &pos);
        return pos;
    }
    standin::ObjectInfo Info(Player* player) {
        standin::ObjectInfo info;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the
        // look-up fails, the test is marked failed and goes on with a default ObjectInfo.
        EXPECT_TRUE(core().Inspect(player->m_hObject, &info));
        return info;
    }
    bool SeamCalled(const std::string& call) {
        for (const std::string& s : g_Seams)
            if (s == call) return true;
        return false;
    }

    ClientHandle client = nullptr;
};

// The comparison allows the few units of rounding that EXPECT_FLOAT_EQ does, and all three axes
// are reported even if the first one is wrong.
void ExpectVec(const Vector3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// --- Class record -------------------------------------------------------------

TEST(PlayerClassRecordTest, DerivesFromActorWithNoProperties) {
    EXPECT_STREQ(g_ClassDef_Player.m_ClassName, "Player");
    EXPECT_EQ(g_ClassDef_Player.m_ParentClass, &g_ClassDef_Actor);
    EXPECT_EQ(g_ClassDef_Player.m_ClassFlags, 1u);
    EXPECT_EQ(g_ClassDef_Player.m_nProps, 0);
    // The property table pointer stands one entry past a placeholder, so with a count of 0 index
    // -1 is still a real entry. A table without that leading entry would make this read out of
    // bounds.
    EXPECT_STREQ(g_ClassDef_Player.m_Props[-1].m_PropName, kNoPropName);
    EXPECT_EQ(g_ClassDef_Player.m_ClassObjectSize, sizeof(Player));
}

// --- Player info (150, 151) -----------------------------------------------------

TEST_F(PlayerTest, PlayerInfoKeepsTheVoiceSettingWhenItsByteIsAbsent) {
    // The function returns whether the name changed, not whether the message was accepted: with
    // the same name it gives false, yet badge and voice are still taken over.
    struct Case {
        const char* name;
        const char* text;
        int bytes;  // fields written: 1 name, 2 + badge, 3 + voice
        bool changed;
        int32_t badge, voice;
        const char* after;
    };
    // In the long case the text has 36 characters, 26 letters and 10 digits; the first 30 are
    // kept, which are the letters and "0123". Without a badge byte nothing is taken, not even the
    // name that was already read.
    const Case cases[] = {
        {"all three fields", "Bo", 3, true, 1, 1, "Bo"},
        {"as the client writes it: no voice byte", "Bo", 2, true, 1, 7, "Bo"},
        {"the same name", "Ann", 3, false, 1, 1, "Ann"},
        {"a name beyond 30 characters is cut", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 2, true, 1, 7,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"no badge byte: dropped", "Bo", 1, false, 0, 7, "Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* player = Make();
        player->SetName("Ann");
        // The messages write 1 for the voice, so a 7 afterwards shows that the setting was left
        // alone and a 1 that it was read.
        player->m_VoiceSetting = 7;
        // Counted before the message is read, so that a string handle kept by the reader would
        // show as one more, also in the case that is dropped half way.
        const size_t strings = core().LiveStringCount();
        auto message = Message([&](EngineMessage* m) {
            m->WriteString(c.text);
            if (c.bytes >= 2) m->WriteByte(1);
            if (c.bytes >= 3) m->WriteByte(1);
        });
        EXPECT_EQ(player->ReadPlayerInfo(message.get()), c.changed);
        EXPECT_STREQ(player->GetName(), c.after);
        EXPECT_EQ(player->GetBadgeFlag(), c.badge);
        EXPECT_EQ(player->GetVoiceSetting(), c.voice);
        EXPECT_EQ(core().LiveStringCount(), strings) << "the name handle is freed";
    }
    Player* player = Make();
    const size_t strings = core().LiveStringCount();
    // With nothing at all to read, the result is false and no string handle is left behind.
    auto empty = Message([](EngineMessage*) {});
    EXPECT_FALSE(player->ReadPlayerInfo(empty.get()));
    EXPECT_EQ(core().LiveStringCount(), strings);
}

// --- Badge texture (96) -----------------------------------------------------------

TEST_F(PlayerTest, BadgeHalvesAreStoredWholeAndSentToAJoiningPlayer) {
    Player* player = Make();
    // Builds one half: its number, the badge flag 1, then bytes counting up from fill and wrapping
    // past 255. Different start values, 10 and 20, make swapped or shifted halves visible when
    // they are compared below.
    auto half = [&](uint8_t which, uint8_t fill, int length) {
        return Message([=](EngineMessage* m) {
            m->WriteByte(which);
            m->WriteByte(1);
            for (int i = 0; i < length; ++i) m->WriteByte(static_cast<uint8_t>(fill + i));
        });
    };
    player->ReceiveCustomTexture(half(0, 10, Player::kBadgeHalfSize).get());
    EXPECT_FALSE(player->HasBadgeTexture());
    player->ReceiveCustomTexture(half(7, 20, Player::kBadgeHalfSize - 1).get());  // short: dropped
    EXPECT_FALSE(player->HasBadgeTexture());
    // The short half would have begun with 20, so a 0 here shows that not even its leading bytes
    // were stored.
    EXPECT_EQ(player->m_BadgeHalves[1][0], 0);
    player->ReceiveCustomTexture(half(7, 20, Player::kBadgeHalfSize).get());  // any non-zero half is the second
    EXPECT_TRUE(player->HasBadgeTexture());
    EXPECT_EQ(player->GetBadgeFlag(), 1);

    // Both players carry index 4 from Make, so the first byte of the message cannot tell them
    // apart. The separate client handle shows that the texture goes to the one who joins.
    const ClientHandle otherClient = engine.AddClient(9, "Cy");
    Player* joining = Make();
    joining->SetClient(otherClient);
    core().ClearSentMessages();
    player->SendCustomTexture(joining);
    const auto sent = Sent(MID_PLAYER_TEXTURE);
    ASSERT_EQ(sent.size(), 2u);
    for (uint8_t which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        EXPECT_EQ(sent[which].client, otherClient);
        EXPECT_EQ(sent[which].flags, 0x80u);
        standin::MessageDecoder m(core(), sent[which]);
        EXPECT_EQ(m.Byte(), 4);
        // The second half came in with the number 7 but goes out as 1: the number is brought down
        // to 0 or 1 and not repeated as received.
        EXPECT_EQ(m.Byte(), which);
        const uint8_t fill = which == 0 ? 10 : 20;
        for (int i = 0; i < Player::kBadgeHalfSize; ++i) ASSERT_EQ(m.Byte(), static_cast<uint8_t>(fill + i)) << i;
        EXPECT_TRUE(m.AtEnd());
    }

    // A joining player without a client, and no joining player at all, are both accepted and send
    // nothing.
    joining->SetClient(nullptr);
    core().ClearSentMessages();
    player->SendCustomTexture(joining);
    player->SendCustomTexture(nullptr);
    EXPECT_TRUE(core().SentMessages().empty());
}

// --- State reports (103) ------------------------------------------------------------

TEST_F(PlayerTest, ReportsBeyondTheFirstTwelveOfTheFirstSecondAreIgnored) {
    // The first second is the client's own, whenever it joins the server.
    for (float joined : {0.1f, 40.0f}) {
        SCOPED_TRACE(joined);
        // The clock is set before the player is made, so that his life begins at the join time.
        // With 0.1 and 40 both giving the same counts, the limit cannot hang on the age of the
        // server.
        core().SetTime(joined);
        Player* player = Make();
        AliveReport r;
        r.content = 0;
        // Twenty reports 0.04 s apart end 0.8 s after the join, inside the first second. Each has
        // a new pitch, so each one taken sends a head bias message, and counting those messages
        // counts the accepted reports.
        for (int i = 1; i <= 20; ++i) {
            r.pitch = static_cast<int8_t>(i);
            Report(player, joined + 0.04f * static_cast<float>(i), r);
        }
        EXPECT_EQ(Sent(MID_NODE_BIAS).size(), 12u);
        // The pitch stays where report 12 left it: a byte of 12 times 0.014 gives 0.168. The later
        // bytes 13 to 20 leave no trace.
        EXPECT_FLOAT_EQ(player->GetPitch(), 12 * 0.014f);

        r.pitch = 30;  // past the first second the window is re-sized
        Report(player, joined + 0.04f + 1.1f, r);
        EXPECT_EQ(Sent(MID_NODE_BIAS).size(), 13u);
        EXPECT_EQ(player->m_AllowedReports, 13);
        const auto bias = Sent(MID_NODE_BIAS).back();
        EXPECT_EQ(bias.client, client);
        EXPECT_EQ(bias.flags, 0x21u);
        standin::MessageDecoder m(core(), bias);
        EXPECT_EQ(m.Byte(), 4);
        // The pitch travels as an unsigned byte and is turned back into a signed one, as looking
        // up gives negative values.
        EXPECT_EQ(static_cast<int8_t>(m.Byte()), 30);
    }
}

// The head bias of the last life does not outlive a respawn: the first alive
// report of the new life bends the head (the hit-test pose and, through 148,
// the clients' pose) to its own pitch, even when that pitch is the one the
// spawn or the placed reports already stored. Placed, the clients hold the
// head level; spawned at once, they keep the last bias they were sent.
TEST_F(PlayerTest, ARespawnedHeadTakesThePitchOfTheNewLife) {
    // The two pitches are the raw signed bytes of the alive reports, one from the last life and
    // one from the first report of the new life.
    struct Case {
        const char* name;
        int8_t died, respawned;
        bool placed;
    };
    const Case cases[] = {
        {"died looking up, placed looking level", -60, 0, true},
        {"died looking down, placed looking down as much", 50, 50, true},
        {"died and placed looking level", 0, 0, true},
        {"died looking down, spawned at once looking level", 50, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* player = Make(3);
        AliveReport r;
        r.content = 0;
        r.pitch = c.died;
        Report(player, 5.1f, r);
        // The node bias holds the raw byte as a float, while GetPitch holds the scaled angle. A
        // byte of 50 is a bias of 50 but a pitch of 0.7.
        ASSERT_EQ(player->m_pNodeControl->GetNodeBias(), static_cast<float>(c.died));
        // This variable plays the part of the clients: it holds the head pitch they show at the
        // moment and changes only by what the server sends them.
        int8_t clients = c.died;
        const float newPitch = static_cast<float>(c.respawned) * 0.01f * 1.4f;
        if (c.placed) {
            // In the placed state the view report carries the pitch as a float, already scaled. It
            // stores the very angle that the first alive report will bring, so comparing with the
            // stored pitch alone would find no change and leave the head as it was.
            player->m_LifeState = 10;
            player->OnUpdate();
            clients = 0;
            player->OnClientUpdate(Message([&](EngineMessage* m) {
                                       m->WriteByte(10);
                                       m->WriteFloat(newPitch);
                                       m->WriteFloat(0.0f);
                                       m->WriteDWord(0);
                                   }).get());
        } else {
            // The other way into the new life: a teleport with a level rotation makes the stored
            // pitch 0, while the clients are still at the 50 of the last life.
            Rotation level;
            engine.Math()->SetupEuler(&level, 0.0f, 0.0f, 0.0f);
            player->Teleport(Vector3(), level);
        }
        // Checks that the trap is set: the stored pitch already equals that of the coming report.
        // If this failed, the rest would pass without testing anything.
        ASSERT_FLOAT_EQ(player->GetPitch(), newPitch);
        player->m_LifeState = 3;
        player->OnUpdate();
        core().ClearSentMessages();
        r.pitch = c.respawned;
        Report(player, 5.3f, r);
        EXPECT_EQ(player->m_pNodeControl->GetNodeBias(), static_cast<float>(c.respawned));
        // The last message decides. There may be none, which is right only if the clients already
        // show the new pitch, as in the case that is level throughout.
        for (const auto& sent : Sent(MID_NODE_BIAS)) {
            standin::MessageDecoder m(core(), sent);
            EXPECT_EQ(m.Byte(), 4);
            clients = static_cast<int8_t>(m.Byte());
        }
        EXPECT_EQ(static_cast<int>(clients), static_cast<int>(c.respawned));
    }
}

// A report is not applied when it arrives but with the next one. At 200 units the body is still at
// 0 after the second report and reaches 200 with the third; at 300 units a correction goes out and
// the body stays.
TEST_F(PlayerTest, ReportedPositionsAreCheckedAgainstTheServersOwn) {
    struct Case {
        const char* name;
        float distance;
        bool corrected;
        Vector3 afterSecond, afterThird;
    };
    const Case cases[] = {
        {"300 units: corrected, the server position kept", 300.0f, true, Vector3(), Vector3()},
        {"200 units: accepted one report later", 200.0f, false, Vector3(), Vector3(200.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* player = Make();
        AliveReport r;
        Report(player, 5.0f, r);  // the first report sets the clock
        r.position = Vector3(c.distance, 0.0f, 0.0f);
        Report(player, 5.1f, r);
        ExpectVec(Pos(player), c.afterSecond.x, c.afterSecond.y, c.afterSecond.z);
        const auto corrections = Sent(MID_POSITION_CORRECTION);
        // The count is checked in both cases, so an accepted position must also cause no
        // correction.
        ASSERT_EQ(corrections.size(), c.corrected ? 1u : 0u);
        if (c.corrected) {
            EXPECT_EQ(corrections[0].flags, 1u);
            standin::MessageDecoder m(core(), corrections[0]);
            ExpectVec(m.Vec(), 0.0f, 0.0f, 0.0f);
            // The corrected case ends here; the third report is only for the position that was
            // accepted.
            continue;
        }
        Report(player, 5.2f, r);
        ExpectVec(Pos(player), c.afterThird.x, c.afterThird.y, c.afterThird.z);
        // An accepted position moves the body through the engine, so the flag stays 0. Compare the
        // clock mismatch test, where the body is put back with a jump and the flag is 1.
        EXPECT_EQ(Info(player).teleportFlag, 0) << "moved there, not jumped";
    }
}

// Two reports in one server frame leave no time between them: the second is
// measured all the same, or its far position became the place the next
// report's replay moved the body to.
TEST_F(PlayerTest, AFarPositionInASecondReportOfTheFrameIsCorrected) {
    // The second distance is a finite number, so a test for NaN or infinity lets it pass, but its
    // square of 1e60 is beyond the float range. The check has to hold when a squared distance
    // overflows.
    for (float far : {300.0f, 1.0e30f}) {
        SCOPED_TRACE(far);
        Player* player = Make();
        AliveReport r;
        Report(player, 5.0f, r);
        r.position = Vector3(10.0f, 0.0f, 0.0f);
        Report(player, 5.1f, r);
        ASSERT_TRUE(Sent(MID_POSITION_CORRECTION).empty());
        core().ClearSentMessages();
        r.position = Vector3(far, 0.0f, 0.0f);
        Report(player, 5.1f, r);  // the same frame
        const auto corrections = Sent(MID_POSITION_CORRECTION);
        ASSERT_EQ(corrections.size(), 1u);
        standin::MessageDecoder m(core(), corrections[0]);
        // The correction names a place close to the last good one at 10 units, not the far one.
        // The limit of 20 leaves room for where exactly between the checked reports the body
        // stands.
        EXPECT_LT(m.Vec().x, 20.0f);
        r.position = Vector3(12.0f, 0.0f, 0.0f);
        // This report is harmless in itself; it is here because a report brings the previous one
        // into effect. Had the far position been kept, the body would move there now.
        Report(player, 5.2f, r);
        EXPECT_LT(Pos(player).x, 20.0f) << "the body stays where the checked reports put it";
        engine.RemoveObject(player->m_hObject);
        core().ClearSentMessages();
    }
}

TEST_F(PlayerTest, TheReportedVelocityIsBoundedPerAxis) {
    Player* player = Make();
    AliveReport r;
    Report(player, 5.0f, r);
    r.position = Vector3(10.0f, 0.0f, 0.0f);
    r.velocity = Vector3(5000.0f, -3000.0f, 10.0f);
    Report(player, 5.1f, r);
    // Each axis is held to the range from -2048 to 2048 by itself: 5000 becomes 2048, -3000
    // becomes -2048 and 10 stays. The vector is not scaled as a whole, so a clamped velocity can
    // point another way.
    ExpectVec(Info(player).velocity, 2048.0f, -2048.0f, 10.0f);
}

TEST_F(PlayerTest, NonFiniteAndShortReportsAreDropped) {
    struct Case {
        const char* name;
        int32_t lifeState;
        // A function and not a finished message, so that each message is built in its own round,
        // after Make, and is read once.
        std::function<std::unique_ptr<EngineMessage>(PlayerTest*)> build;
    };
    auto alive = [](AliveReport r) {
        // The report is captured by value, because the lambda outlives the parameter it was made
        // from.
        return [r](PlayerTest* t) { return t->Alive(r); };
    };
    AliveReport nanPosition;
    nanPosition.position = Vector3(kNaN, 0.0f, 0.0f);
    // The other bad reports also carry a pitch of 9. Were one of them taken in part, GetPitch
    // would no longer be 0.
    nanPosition.pitch = 9;
    AliveReport infVelocity;
    infVelocity.velocity = Vector3(0.0f, kInf, 0.0f);
    infVelocity.pitch = 9;
    AliveReport shortReport;
    shortReport.pitch = 9;
    shortReport.cutBytes = 1;
    // A watcher's report is the state, pitch and yaw as floats, and the command word. With full
    // false the word is left off, so the angles can be read but the report is still incomplete.
    auto view = [](uint8_t state, float pitch, float yaw, bool full) {
        return [=](PlayerTest* t) {
            return t->Message([=](EngineMessage* m) {
                m->WriteByte(state);
                m->WriteFloat(pitch);
                m->WriteFloat(yaw);
                if (full) m->WriteDWord(0x10);
            });
        };
    };
    const Case cases[] = {
        {"NaN position", 3, alive(nanPosition)},
        {"infinite velocity", 3, alive(infVelocity)},
        {"alive report one byte short", 3, alive(shortReport)},
        {"spectator pitch NaN", 10, view(10, kNaN, 0.5f, true)},
        {"spectator yaw infinite", 10, view(10, 0.5f, -kInf, true)},
        {"spectator report without commands", 10, view(10, 0.5f, 0.5f, false)},
        {"through another's eyes without the command word", 8,
         [](PlayerTest* t) { return t->Message([](EngineMessage* m) { m->WriteByte(8); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* player = Make(c.lifeState);
        // Set to a second before the clock, so that a report that was taken would be seen to move
        // it. Bad reports have to be found out before any bookkeeping: neither the time nor the
        // count of reports in the window may change.
        player->m_LastReportTime = 4.0f;
        core().SetTime(5.0f);
        player->OnClientUpdate(c.build(this).get());
        EXPECT_FLOAT_EQ(player->m_LastReportTime, 4.0f);
        EXPECT_EQ(player->m_ReportsInWindow, 0);
        EXPECT_EQ(player->GetPitch(), 0.0f);
        EXPECT_EQ(player->GetCommandFlags(), 0u);
        // A bad position is not answered with a correction either.
        EXPECT_TRUE(core().SentMessages().empty());
    }
    // The same spectator report in full is taken.
    Player* player = Make(10);
    // The outer call fills in the values and the inner one, given the fixture, builds the message.
    player->OnClientUpdate(view(10, 0.5f, 0.25f, true)(this).get());
    EXPECT_FLOAT_EQ(player->GetPitch(), 0.5f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 0.25f);
    EXPECT_EQ(player->GetCommandFlags(), 0x10u);
    // Through another's eyes the report is the state and the command word; the angles stay.
    player = Make(8);
    player->OnClientUpdate(Message([](EngineMessage* m) {
                               m->WriteByte(8);
                               m->WriteDWord(0x10);
                           }).get());
    EXPECT_EQ(player->GetPitch(), 0.0f);
    EXPECT_EQ(player->GetCommandFlags(), 0x10u);
}

TEST_F(PlayerTest, MovementBitsNeedMovement) {
    Player* player = Make();
    AliveReport r;
    // The four bits add up to 0x400C1. In the first report the position is where the body already
    // is and the velocity is zero, so only 0x80 is left.
    r.commands = 0x1 | 0x40 | 0x80 | 0x40000;
    Report(player, 5.0f, r);
    EXPECT_EQ(player->GetCommandFlags(), 0x80u) << "no movement: only crouch stays";
    // Five units from the last position count as movement although the velocity is still zero, and
    // the whole word is kept.
    r.position = Vector3(0.0f, 0.0f, 5.0f);
    Report(player, 5.1f, r);
    EXPECT_EQ(player->GetCommandFlags(), r.commands);
}

TEST_F(PlayerTest, AClockMismatchPullsThePlayerBackUntilTheCorrectionEnds) {
    Player* player = Make();
    AliveReport r;
    // The reports carry commands but no position, so the correction below cannot come from a
    // position that was too far off.
    r.content = 0x8;
    r.commands = 0x80;
    Report(player, 2.0f, r);  // opens a window: the saved position is the server's
    // Moves the body 50 units behind the player's back. The saved position is still the origin, so
    // the pull back has something to undo.
    engine.SetObjectPos(player->m_hObject, Vector3(50.0f, 0.0f, 0.0f));
    player->SetClockMismatch();

    Report(player, 2.1f, r);
    EXPECT_TRUE(Sent(MID_POSITION_CORRECTION).empty()) << "within a correction step";
    // At 0.1 s after the window opened nothing was sent; at 0.2 s the correction step is due, and
    // the client is told the saved position while the body jumps there.
    Report(player, 2.2f, r);
    const auto corrections = Sent(MID_POSITION_CORRECTION);
    ASSERT_EQ(corrections.size(), 1u);
    standin::MessageDecoder m(core(), corrections[0]);
    ExpectVec(m.Vec(), 0.0f, 0.0f, 0.0f);
    ExpectVec(Pos(player), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Info(player).teleportFlag, 1);
    // One correction does not settle the mismatch; it stays on until its time has run out.
    EXPECT_EQ(player->m_ClockMismatch, 1);

    // This is 10.6 s after the correction at 2.2. Besides the mismatch, the report count and the
    // correction time are set back to 0, so a later mismatch starts afresh.
    Report(player, 12.8f, r);  // the correction has lasted more than 10 s
    EXPECT_EQ(player->m_ClockMismatch, 0);
    EXPECT_EQ(player->m_ReportsInWindow, 0);
    EXPECT_EQ(player->m_CorrectionTime, 0.0f);
}

TEST_F(PlayerTest, ASpecialtyChangeIsPaidBackOnceWhilePlaced) {
    Player* player = Make(10);
    // The wish is written directly and differs from specialty 0, which leaves a change waiting for
    // the next report in the placed state.
    player->m_RequestedSpecialty = 1;
    player->m_Cash = 100;
    auto view = [&] {
        return Message([](EngineMessage* m) {
            m->WriteByte(10);
            m->WriteFloat(0.0f);
            m->WriteFloat(1.0f);
            m->WriteDWord(0);
        });
    };
    player->OnClientUpdate(view().get());
    EXPECT_EQ(player->GetSpecialty(), 1);
    EXPECT_EQ(Sent(MID_CASH_ADD).size(), 1u);
    EXPECT_EQ(Sent(MID_SPECIALTY_CHANGED).size(), 1u);
    // The yaw of 1.0 in the report is expected as the object's rotation, so the expected value is
    // built by the same engine function and not by hand.
    Rotation turned;
    engine.Math()->SetupEuler(&turned, 0.0f, 1.0f, 0.0f);
    const Rotation rotation = Info(player).rot;
    EXPECT_FLOAT_EQ(rotation.x, turned.x);
    EXPECT_FLOAT_EQ(rotation.y, turned.y) << "the object turns with the view";
    EXPECT_FLOAT_EQ(rotation.w, turned.w);
    // By now the requested specialty and the actual one are both 1, so the same report changes
    // nothing and pays nothing. The count is still the one message from before.
    player->OnClientUpdate(view().get());
    EXPECT_EQ(Sent(MID_CASH_ADD).size(), 1u) << "paid once";
}

// --- Specialty requests -------------------------------------------------------------

TEST_F(PlayerTest, ASpecialtyRequestTakesEffectAtOnceOnlyOutsideLife) {
    // The fields specialty and requested are the values expected after the call. In states 3, 5
    // and 6 only the wish changes, and the client hears nothing yet.
    struct Case {
        const char* name;
        int32_t lifeState;
        int32_t request;
        int32_t specialty, requested;
        bool sent;
    };
    const Case cases[] = {
        {"alive: remembered", 3, 3, 0, 3, false},
        {"dying: remembered", 5, 3, 0, 3, false},
        {"dead: remembered", 6, 3, 0, 3, false},
        {"waiting: at once", 1, 3, 3, 3, true},
        {"placed: at once", 10, 4, 4, 4, true},
        {"outside 0-8: ignored", 1, 9, 0, 0, false},
        {"negative: ignored", 1, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* player = Make(c.lifeState);
        player->RequestSpecialty(c.request);
        EXPECT_EQ(player->GetSpecialty(), c.specialty);
        EXPECT_EQ(player->GetRequestedSpecialty(), c.requested);
        const auto sent = Sent(MID_SPECIALTY_CHANGED);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        standin::MessageDecoder m(core(), sent[0]);
        EXPECT_EQ(m.Byte(), 4);
        EXPECT_EQ(m.Long(), c.specialty);
        // The client also gets the first speed scale of the new class. It is read from the class
        // table here, so changing the table does not break the test.
        EXPECT_FLOAT_EQ(m.Float(), PlayerClassTable::Get(c.specialty)->m_SpeedScales[0]);
    }
    Player* player = Make(1);
    // What is drawn is not known, so the test compares the two values with each other. The stored
    // request must be the result of the draw, or the player would be seen as still waiting for a
    // change.
    player->RequestSpecialty(Actor::kRandomSpecialty);
    EXPECT_EQ(player->GetRequestedSpecialty(), player->GetSpecialty()) << "a random request settles on the draw";
}

// --- Falls (142, 143) -----------------------------------------------------------------

TEST_F(PlayerTest, FallDamageFollowsTheDropAndIgnoresBadReports) {
    // low and high are the inclusive bounds of the amount. A drop of 350 units may give 9 to 11.
    struct Case {
        const char* name;
        float start, height, speed;
        bool damaged;
        uint32_t low, high;
    };
    // The drop is the start less the landing height. At 260 units a hit of amount 0 is still
    // delivered, at 250 none is. In the last case 3e38 less -3e38 is beyond the float range, and
    // the amount has to stop at 4294967295, the largest 32-bit value, as converting a larger float
    // to an integer is undefined.
    const Case cases[] = {
        {"350 units", 400.0f, 50.0f, 300.0f, true, 9, 11},
        {"260 units rounds to 0", 300.0f, 40.0f, 300.0f, true, 0, 0},
        {"250 units", 300.0f, 50.0f, 300.0f, false, 0, 0},
        {"no landing speed", 400.0f, 50.0f, 0.0f, false, 0, 0},
        {"NaN height", 400.0f, kNaN, 300.0f, false, 0, 0},
        {"infinite speed", 400.0f, 50.0f, kInf, false, 0, 0},
        {"a huge drop is bounded", 3.0e38f, -3.0e38f, 300.0f, true, 4294967295u, 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept as the recording type, as Player itself has no damage list.
        auto* player = Make();
        auto start = Message([&](EngineMessage* m) { m->WriteFloat(c.start); });
        // The start has to be read before the landing, which measures the drop from it.
        player->ReadFallStart(start.get());
        auto land = Message([&](EngineMessage* m) {
            m->WriteFloat(c.height);
            m->WriteFloat(c.speed);
        });
        player->ReadFallLand(land.get());
        ASSERT_EQ(player->damage.size(), c.damaged ? 1u : 0u);
        if (!c.damaged) continue;
        EXPECT_EQ(player->damage[0].kind, 0);
        EXPECT_EQ(player->damage[0].source, 130u);
        EXPECT_GE(player->damage[0].amount, c.low);
        EXPECT_LE(player->damage[0].amount, c.high);
    }
    auto* player = Make();
    player->SetFallStart(400.0f);
    // One byte is too short for a float. Neither this nor the NaN may overwrite the 400 that is
    // already stored, or the next landing would be measured from a bad height.
    auto shortStart = Message([](EngineMessage* m) { m->WriteByte(1); });
    player->ReadFallStart(shortStart.get());
    auto nanStart = Message([](EngineMessage* m) { m->WriteFloat(kNaN); });
    player->ReadFallStart(nanStart.get());
    EXPECT_EQ(player->m_FallStartHeight, 400.0f);
}

// --- Life states ------------------------------------------------------------------------

TEST_F(PlayerTest, ADeathRespawnsThroughTheTeamWithSurvivalMoney) {
    struct Case {
        const char* name;
        int32_t specialty, requested;
        int32_t restock;
        float spawnTime;
        bool spawned;
        std::vector<int32_t> cashAdds;  // the amounts of messages 98, in order
        int32_t specialtyAfter;
    };
    // Spawned at 10 s and dead at 75 s makes 65 s alive. A spawn time of 0 means that there is no
    // survival money, and the list of payments is then empty. With another specialty asked for,
    // the second payment is a message of 0 and not the round cash.
    const Case cases[] = {
        {"65 s alive: two periods, then round cash", 0, 0, 0, 10.0f, true, {300, 1150}, 0},
        {"spawn time forfeited", 0, 0, 0, 0.0f, true, {}, 0},
        {"another specialty asked: kit paid back", 0, 3, 0, 10.0f, true, {300, 0}, 3},
        {"vip: stays dead", 6, 6, 0, 10.0f, false, {}, 6},
        {"vip stripped for another specialty: no money for a vip", 6, 1, 1, 10.0f, true, {}, 1},
        // Asked while down or dying: the request waited, no kit was stripped.
        {"vip who asked for another specialty", 6, 1, 0, 10.0f, true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The team lives on the stack for one round, but the player lives until the end of the
        // test, so the pointer to it has to be cleared before the round ends.
        Team team;
        Player* player = Make(5);
        player->SetSpecialty(c.specialty);
        player->m_RequestedSpecialty = c.requested;
        player->m_RestockFlag = c.restock;
        player->m_SpawnTime = c.spawnTime;
        player->m_pTeamObject = &team;
        // Make left the previous state at 5, so the update below sees a player who has just died
        // and not one who was dead already.
        player->m_LifeState = 6;
        core().SetTime(75.0f);
        core().ClearSentMessages();
        g_Seams.clear();
        player->OnUpdate();

        // A team without spawn managers spawns the player at once.
        EXPECT_EQ(player->GetLifeState(), c.spawned ? 3 : 6);
        EXPECT_EQ(player->m_RestockAtSpawn, c.spawned ? 1 : 0);
        // Only a change of specialty hands out a kit (its loadout) before the restock.
        if (c.specialtyAfter == c.specialty) EXPECT_EQ(player->m_ArmourType, Actor::kArmourNone);
        else EXPECT_NE(player->m_ArmourType, Actor::kArmourNone);
        std::vector<int32_t> adds;
        // The amount is the first field of the message. Collecting the amounts in order checks
        // both how many payments there were and which came first.
        for (const auto& sent : Sent(MID_CASH_ADD)) adds.push_back(standin::MessageDecoder(core(), sent).Long());
        EXPECT_EQ(adds, c.cashAdds);
        // Spawned alive at once, the player takes up the asked specialty there.
        EXPECT_EQ(player->GetSpecialty(), c.specialtyAfter);
        EXPECT_EQ(player->m_RequestedSpecialty, c.specialtyAfter);
        if (c.spawned) {
            EXPECT_EQ(player->m_RestockFlag, 0);
        }
        player->m_pTeamObject = nullptr;
    }
}

// The body loses its armour; the next life starts in the class's own armour
// again, as the kit comes back: armour bought in the last life is not kept.
TEST_F(PlayerTest, ARespawnWearsTheClassArmourAgain) {
    struct Case {
        const char* name;
        int32_t specialty;
        uint32_t bought;  // armour worn before the death, 255 the class's own
        uint32_t armour;
    };
    const Case cases[] = {
        {"commando", 0, 255, 1},
        {"recon", 1, 255, 0},
        {"heavy armour bought", 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Team team;
        Player* player = Make(5);
        player->SetSpecialty(c.specialty);
        player->m_RequestedSpecialty = c.specialty;
        // 255 marks a case without a purchase, in which the armour given with the specialty is
        // worn until death.
        if (c.bought != 255) {
            ASSERT_EQ(player->SetArmour(c.bought), 1);
        }
        player->m_SpawnTime = 10.0f;
        player->m_pTeamObject = &team;
        player->m_LifeState = 6;
        core().SetTime(75.0f);
        player->OnUpdate();  // dead: spawned again at once by a team without spawn managers
        ASSERT_EQ(player->GetLifeState(), 3);
        // The messages of the spawn are dropped, so that the single armour message counted below
        // belongs to the restock in the second update.
        core().ClearSentMessages();
        player->OnUpdate();  // the new life begins with the restock
        EXPECT_EQ(player->GetArmour(), c.armour);
        const auto told = Sent(MID_ACTOR_164);
        ASSERT_EQ(told.size(), 1u);
        // The client is told the armour even when it is 0, as for the recon; otherwise it could go
        // on showing that of the last life.
        EXPECT_EQ(standin::MessageDecoder(core(), told[0]).Byte(), c.armour);
        player->m_pTeamObject = nullptr;
    }
}

// Each time the player starts spectating with nobody of his team alive, he is
// told to watch the cameras and is put at his team's camera, not only the first time.
TEST_F(PlayerTest, EverySpectatingWithNobodyToFollowTurnsToTheCameras) {
    ASSERT_NE(MakeTeamCamera(), nullptr);
    Player* player = Make(7);
    player->SetTeam(1);
    ASSERT_TRUE(ObjectLists::AddPlayer(player));
    std::vector<int> told;
    std::vector<float> placed;
    float now = 10.0f;
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        // State 7 ends the spectating, so the 8 of the second round is a new start. Each start
        // must give one camera message and one placing, and the return to 7 none, which makes two
        // of each in all.
        for (int32_t state : {8, 7}) {
            // A second between updates is longer than the wait between two camera steps, so no
            // placing is held back by it.
            core().SetTime(now += 1.0f);
            core().ClearSentMessages();
            player->SetLifeState(state);
            player->OnUpdate();
            for (const auto& sent : Sent(MID_SPECTATOR_STATE)) told.push_back(standin::MessageDecoder(core(), sent).Byte());
            for (const auto& sent : Sent(MID_SET_POSITION)) placed.push_back(standin::MessageDecoder(core(), sent).Vec().x);
        }
    }
    // 255 is the number sent when nobody is followed; a followed player is sent as his index.
    EXPECT_EQ(told, (std::vector<int>{255, 255}));
    EXPECT_EQ(placed, (std::vector<float>{40.0f, 40.0f}));
    ObjectLists::RemovePlayer(player);
    ObjectLists::Free();
}

// Spectating taken up with the key, as a client does it, with nobody of the
// team alive: he is put at the camera and told so once, and his view stays
// there from the frame after the key, not back at his body while the step waits.
TEST_F(PlayerTest, SpectatingByTheKeyTurnsToTheCamerasOnceAndStaysThere) {
    ASSERT_NE(MakeTeamCamera(), nullptr);
    Player* player = Make(7);
    player->SetTeam(1);
    ASSERT_TRUE(ObjectLists::AddPlayer(player));
    int told = 0;
    int placed = 0;
    // Ten frames of 0.05 s run from 10.0 to 10.45 and so reach past the 0.3 s wait between steps.
    // That covers the frames while the step waits and those after it.
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        core().SetTime(10.0f + 0.05f * static_cast<float>(frame));
        // The key is down in the first frame only. The change to state 8 is made by OnUpdate and
        // not by the test.
        player->m_CommandFlags = frame == 0 ? 0x200000u : 0u;
        player->OnUpdate();
        told += static_cast<int>(Sent(MID_SPECTATOR_STATE).size());
        placed += static_cast<int>(Sent(MID_SET_POSITION).size());
        core().ClearSentMessages();
        ASSERT_EQ(player->m_LifeState, 8);
        Vector3 view;
        ASSERT_TRUE(engine.ClientViewPos(client, &view));
        // The frame of the key itself is left out, as the view has to be at the camera only from
        // the next one on.
        if (frame > 0) {
            EXPECT_EQ(view.x, 40.0f);
        }
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(placed, 1);
    ObjectLists::RemovePlayer(player);
    ObjectLists::Free();
}

// Watching the cameras follows nobody: a team-mate who comes back to life is
// followed and the client is told so, as it was told of the cameras.
TEST_F(PlayerTest, ASpectatorOnTheCamerasFollowsTheNextTeamMateToComeAlive) {
    // There is no camera in this test, so the lists are reserved directly. The client is told 255
    // all the same when nobody is left to follow.
    ObjectLists::Reserve();
    Player* mate = Make(3);
    mate->SetClient(nullptr);
    mate->SetPlayerIndex(6);
    mate->SetTeam(1);
    Player* player = Make(7);
    player->SetTeam(1);
    ASSERT_TRUE(ObjectLists::AddPlayer(mate));
    ASSERT_TRUE(ObjectLists::AddPlayer(player));
    std::vector<int> told;
    auto frame = [&](float time) {
        core().SetTime(time);
        core().ClearSentMessages();
        player->OnUpdate();
        for (const auto& sent : Sent(MID_SPECTATOR_STATE)) told.push_back(standin::MessageDecoder(core(), sent).Byte());
    };
    player->SetLifeState(8);
    frame(10.0f);
    // The mate is not updated himself; the spectator reads his life state anew in each of his own
    // updates.
    mate->m_LifeState = 6;  // the followed team-mate died
    frame(11.0f);
    mate->m_LifeState = 3;  // and lives again
    frame(12.0f);
    // Followed, lost, followed again: each change is told once. A missing last 6 would leave the
    // client at the cameras while the server follows the mate.
    EXPECT_EQ(told, (std::vector<int>{6, 255, 6}));
    EXPECT_EQ(player->m_SpectatedIndex, 6);
    ObjectLists::RemovePlayer(player);
    ObjectLists::RemovePlayer(mate);
    ObjectLists::Free();
}

// An officer who looked through a team-mate's eyes goes back to the cameras
// with the secondary key, also when his team has a single camera: he is put
// at it again and no longer follows the team-mate.
TEST_F(PlayerTest, AnOfficerLeavesATeamMatesEyesForHisOnlyCamera) {
    Player* mate = nullptr;
    Player* officer = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeOfficerAndMate(&officer, &mate));
    officer->Spawn();
    ASSERT_EQ(officer->m_Position.x, 40.0f);

    core().SetTime(10.0f);
    // The keys are written straight into the flags and cleared before the update, so each one acts
    // as a single press.
    officer->m_CommandFlags = 0x8000;  // primary: through the team-mate's eyes
    officer->ProcessCommands();
    officer->m_CommandFlags = 0;
    officer->OnUpdate();
    // A height of 500 is that of the mate's eyes, which nothing else in the scene has, so z tells
    // whether the officer follows him.
    ASSERT_EQ(officer->m_Position.z, 500.0f);

    core().SetTime(11.0f);
    core().ClearSentMessages();
    officer->m_CommandFlags = 0x10000;  // secondary: back to the cameras
    officer->ProcessCommands();
    officer->m_CommandFlags = 0;
    const auto placed = Sent(MID_SET_POSITION);
    ASSERT_EQ(placed.size(), 1u) << "the client is put back at the camera";
    EXPECT_EQ(standin::MessageDecoder(core(), placed[0]).Vec().x, 40.0f);
    EXPECT_EQ(Sent(MID_SET_VIEW).size(), 1u);
    // An update after the placing shows that the follow has really ended; if it had not, this
    // update would carry him back to the mate's eyes.
    officer->OnUpdate();
    EXPECT_NE(officer->m_Position.z, 500.0f) << "the team-mate is no longer followed";
    ObjectLists::RemovePlayer(officer);
    ObjectLists::RemovePlayer(mate);
    ObjectLists::Free();
}

// Back to the cameras at once also right after the last camera step: the
// officer who leaves a team-mate's eyes within a third of a second of his
// camera placing is put at the camera, not left where the team-mate's eyes were.
TEST_F(PlayerTest, AnOfficerLeavingATeamMatesEyesSoonAfterACameraStepIsPutAtTheCamera) {
    Player* mate = nullptr;
    Player* officer = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeOfficerAndMate(&officer, &mate));
    // The clock is set before Spawn, because Spawn places him at the camera and starts the wait.
    // Both presses, at 10.1 and 10.2, then fall before 10.3.
    core().SetTime(10.0f);
    officer->Spawn();  // at his camera; the next camera step is due at 10.3
    ASSERT_EQ(officer->m_Position.x, 40.0f);

    core().SetTime(10.1f);
    officer->m_CommandFlags = 0x8000;
    officer->ProcessCommands();
    officer->m_CommandFlags = 0;
    officer->OnUpdate();
    ASSERT_EQ(officer->m_Position.z, 500.0f);

    core().SetTime(10.2f);
    core().ClearSentMessages();
    officer->m_CommandFlags = 0x10000;
    officer->ProcessCommands();
    officer->m_CommandFlags = 0;
    const auto placed = Sent(MID_SET_POSITION);
    ASSERT_EQ(placed.size(), 1u) << "the client is put back at the camera";
    EXPECT_EQ(standin::MessageDecoder(core(), placed[0]).Vec().x, 40.0f);
    // The flag is 0 while he is at the cameras, so the server's idea of what he watches agrees
    // with the placing.
    EXPECT_EQ(officer->m_OfficerFlag, 0);
    officer->OnUpdate();
    EXPECT_NE(officer->m_Position.z, 500.0f) << "the team-mate is no longer followed";
    ObjectLists::RemovePlayer(officer);
    ObjectLists::RemovePlayer(mate);
    ObjectLists::Free();
}

// A watcher at a camera is seen by the server where the camera is, frame after
// frame, not where his body was left: the officer at his team's camera and the
// spectator turned to it with nobody to follow.
TEST_F(PlayerTest, AWatcherAtACameraKeepsHisViewAtTheCamera) {
    struct Case {
        const char* name;
        int32_t specialty;
        int32_t life;
    };
    for (const Case& c : {Case{"officer", Actor::kSpecialtyIntelOfficer, 3}, Case{"spectator", 0, 7}}) {
        SCOPED_TRACE(c.name);
        SecurityCamera* camera = MakeTeamCamera();
        ASSERT_NE(camera, nullptr);
        Player* watcher = Make(c.life);
        watcher->SetTeam(1);
        watcher->SetSpecialty(c.specialty);
        ASSERT_TRUE(ObjectLists::AddPlayer(watcher));
        core().SetTime(10.0f);
        // The two kinds of watcher reach the camera by different ways: the officer when he spawns,
        // the spectator when he enters state 8 with nobody to follow.
        if (c.life == 3) {
            watcher->Spawn();
        } else {
            watcher->SetLifeState(8);
        }
        for (float time : {10.0f, 10.5f, 11.0f}) {
            core().SetTime(time);
            watcher->OnUpdate();
            Vector3 view;
            ASSERT_TRUE(engine.ClientViewPos(client, &view));
            EXPECT_EQ(view.x, 40.0f) << "at " << time;
        }
        // The camera keeps its place and only changes its team. The test asks no more than that
        // the view is no longer there, not where it goes instead.
        camera->m_CurrentTeam = 0;  // taken over, with no other camera of his team
        watcher->OnUpdate();
        Vector3 view;
        ASSERT_TRUE(engine.ClientViewPos(client, &view));
        EXPECT_NE(view.x, 40.0f) << "not through the other team's camera";
        // Each round clears up after itself, because the next one makes its own camera at the same
        // spot and must not find two.
        ObjectLists::RemovePlayer(watcher);
        ObjectLists::Free();
        engine.RemoveAllObjects();
    }
}

// From the cameras back to a team-mate's eyes within a third of a second of
// the last step between team-mates: the client is told whom he follows again,
// rather than the server following silently while the client stays at the camera.
TEST_F(PlayerTest, AnOfficerBackInATeamMatesEyesSoonAfterLeavingThemIsToldWhomHeFollows) {
    Player* mate = nullptr;
    Player* officer = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeOfficerAndMate(&officer, &mate));
    core().SetTime(5.0f);
    officer->Spawn();
    // One key press as the server sees it: the commands are worked off first, then the frame is
    // updated with the key released.
    auto press = [&](float time, uint32_t commands) {
        core().SetTime(time);
        officer->m_CommandFlags = commands;
        officer->ProcessCommands();
        officer->m_CommandFlags = 0;
        officer->OnUpdate();
    };
    press(10.0f, 0x8000);  // the team-mate's eyes; the next step between team-mates at 10.3
    press(10.1f, 0x10000);  // back to the camera
    ASSERT_EQ(officer->m_OfficerFlag, 0);
    core().ClearSentMessages();
    // At 10.2 the wait that began at 10.0 still runs to 10.3. The press must not be swallowed by
    // it, and the client has to hear the index 6 again because it was sent back to the camera in
    // between.
    press(10.2f, 0x8000);  // the eyes again
    const auto told = Sent(MID_SPECTATOR_STATE);
    ASSERT_EQ(told.size(), 1u) << "the client is told whom he follows";
    EXPECT_EQ(standin::MessageDecoder(core(), told[0]).Byte(), 6);
    EXPECT_EQ(officer->m_Position.z, 500.0f);
    ObjectLists::RemovePlayer(officer);
    ObjectLists::RemovePlayer(mate);
    ObjectLists::Free();
}

// The team-mate followed dies with nobody else of the team alive: the
// spectator, or the officer who went to that team-mate, is put at the team's
// camera, also when it is the one he watched before he followed.
TEST_F(PlayerTest, WhenTheFollowedTeamMateDiesTheWatcherIsPutAtTheOnlyCamera) {
    struct Case {
        const char* name;
        int32_t life;
        int32_t specialty;
    };
    for (const Case& c : {Case{"spectator", 8, 0}, Case{"officer", 3, Actor::kSpecialtyIntelOfficer}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeTeamCamera(), nullptr);
        // The mate starts out dead, so that the watcher begins at the camera and has nobody to
        // follow.
        Player* mate = Make(6);
        mate->SetClient(nullptr);
        mate->SetPlayerIndex(6);
        mate->SetTeam(1);
        // The spectator is made in state 7, so that entering 8 below is a real change; made in 8
        // at once, he would have no start of spectating.
        Player* watcher = Make(c.life == 8 ? 7 : 3);
        watcher->SetTeam(1);
        watcher->SetSpecialty(c.specialty);
        ASSERT_TRUE(ObjectLists::AddPlayer(mate));
        ASSERT_TRUE(ObjectLists::AddPlayer(watcher));
        std::vector<int> told;
        std::vector<float> placed;
        // Cleared before the watcher takes up his place and not after, so the first frame also
        // gathers the messages that Spawn or SetLifeState send.
        core().ClearSentMessages();
        auto frame = [&](float time, uint32_t commands) {
            core().SetTime(time);
            watcher->m_CommandFlags = commands;
            watcher->ProcessCommands();
            watcher->m_CommandFlags = 0;
            watcher->OnUpdate();
            for (const auto& sent : Sent(MID_SPECTATOR_STATE)) told.push_back(standin::MessageDecoder(core(), sent).Byte());
            for (const auto& sent : Sent(MID_SET_POSITION)) placed.push_back(standin::MessageDecoder(core(), sent).Vec().x);
            core().ClearSentMessages();
        };
        if (c.life == 8) {
            watcher->SetLifeState(8);  // nobody alive: the camera
        } else {
            watcher->Spawn();  // the officer at his camera
        }
        frame(10.0f, 0);
        mate->m_LifeState = 3;
        frame(11.0f, 0x8000);  // the team-mate is followed
        mate->m_LifeState = 6;
        frame(12.0f, 0);
        // One more frame after the death, to show that the watcher is placed once and not again in
        // each frame.
        frame(13.0f, 0);
        EXPECT_EQ(told.back(), 255);
        // The list is compared whole: one placing before the follow and one after it. The second
        // must come although the camera is the same as before.
        EXPECT_EQ(placed, (std::vector<float>{40.0f, 40.0f})) << "at the camera before and after the follow";
        ObjectLists::RemovePlayer(watcher);
        ObjectLists::RemovePlayer(mate);
        ObjectLists::Free();
        engine.RemoveAllObjects();
    }
}

TEST_F(PlayerTest, ADeathInALevelWithoutTeamsSpawnsAtOnce) {
    // No team object is set here, unlike in the respawn tests above, and the player still must not
    // be left dead.
    Player* player = Make(5);
    player->m_LifeState = 6;
    player->OnUpdate();
    EXPECT_EQ(player->GetLifeState(), 3);
    EXPECT_EQ(player->GetSpawnFlag(), 1);
    EXPECT_EQ(Sent(MID_HEALTH_RESET).size(), 1u);
    const auto countdown = Sent(MID_COUNTDOWN_TIME);
    ASSERT_EQ(countdown.size(), 1u);
    EXPECT_EQ(countdown[0].flags, 0x80u);
}

TEST_F(PlayerTest, ACountdownBoundBeforeItRunsIsToldOnceItRuns) {
    Player* player = Make(7);
    // The player is given the timer's address, so filling in the timer later is enough for him to
    // see it run. It has to outlive the updates that read it.
    GameTimer wave;
    player->SetCountdown(&wave);
    EXPECT_TRUE(Sent(MID_SPAWN_WAIT_TIME).empty());
    player->OnUpdate();
    EXPECT_TRUE(Sent(MID_SPAWN_WAIT_TIME).empty()) << "not running yet";
    // Started at 10 for 5 s, the timer has 4 s left at 11, and this remainder is what the client
    // is sent. The second update shows that it is sent once.
    wave = GameTimer{10.0f, 5.0f, 0.0f, 1};
    core().SetTime(11.0f);
    player->OnUpdate();
    player->OnUpdate();
    const auto told = Sent(MID_SPAWN_WAIT_TIME);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].flags, 0x80u);
    standin::MessageDecoder m(core(), told[0]);
    EXPECT_FLOAT_EQ(m.Float(), 4.0f);

    // A running countdown is told when bound, and not again.
    core().ClearSentMessages();
    player->SetCountdown(&wave);
    player->OnUpdate();
    EXPECT_EQ(Sent(MID_SPAWN_WAIT_TIME).size(), 1u);
}

TEST_F(PlayerTest, TheBleedOutEndsOnceItsTimerIsOver) {
    Player* player = Make(4);
    // Started at 4 for 2 s, it runs until 6. The first update at the fixture's 5 s is inside it,
    // the second at 6.5 is past it.
    player->m_BleedOutTimer = GameTimer{4.0f, 2.0f, 0.0f, 1};
    player->OnUpdate();
    EXPECT_TRUE(Sent(MID_DEAD_MODE).empty());
    core().SetTime(6.5f);
    player->OnUpdate();
    EXPECT_EQ(player->m_BleedOutTimer.m_Active, 0);
    const auto dead = Sent(MID_DEAD_MODE);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].flags, 0x82u);
    standin::MessageDecoder m(core(), dead[0]);
    EXPECT_EQ(m.Byte(), 1);
    EXPECT_TRUE(m.AtEnd());
}

TEST_F(PlayerTest, ARevivedPlayerIsAliveOnceItsGetUpAnimationHasPlayed) {
    Player* player = Make(4);
    // Make only creates the controllers. Init ties this one to the object and its movement, and
    // the animation tracker looked up below belongs to that object.
    player->m_pAnimController->Init(player->m_hObject, player->m_pMovement, player, 0);
    player->m_pAnimController->m_StandUpPlaying = 1;
    // Started at 4 for 0.5 s, it ended at 4.5 and the clock is at 5. Without the priority of the
    // get-up, the first update would declare him dead.
    player->m_BleedOutTimer = GameTimer{4.0f, 0.5f, 0.0f, 1};  // over, but the get-up has priority
    player->OnUpdate();
    EXPECT_EQ(player->GetLifeState(), 4) << "the get-up animation still plays";
    EXPECT_TRUE(Sent(MID_DEAD_MODE).empty());
    const auto trackers = core().Trackers(player->m_hObject);
    ASSERT_FALSE(trackers.empty());
    // Animations do not play by themselves here; the test marks the tracker as done, and the next
    // update acts on it.
    core().SetAnimDone(trackers[0], true);
    player->OnUpdate();
    EXPECT_EQ(player->GetLifeState(), 3);
    EXPECT_EQ(player->m_pAnimController->m_StandUpPlaying, 0);
    const auto revived = Sent(MID_DEAD_MODE);
    ASSERT_EQ(revived.size(), 1u);
    EXPECT_EQ(revived[0].client, client);
    EXPECT_EQ(revived[0].flags, 0x81u);
    // The same message id serves both ways: an empty body is the return to life, a body with the
    // byte 1 is the death checked in the bleed-out test.
    EXPECT_TRUE(standin::MessageDecoder(core(), revived[0]).AtEnd());
}

TEST_F(PlayerTest, AGibbedDeathEndsDeadWhenItsAnimationHasPlayed) {
    Player* player = Make(5);
    // The gibbed death also waits for its animation; the state goes from 5 to 6 only once the
    // tracker is done.
    player->m_GibFlag = 1;
    player->m_pAnimController->Init(player->m_hObject, player->m_pMovement, player, 0);
    player->OnUpdate();
    EXPECT_EQ(player->GetLifeState(), 5) << "the animation still plays";
    const auto trackers = core().Trackers(player->m_hObject);
    ASSERT_FALSE(trackers.empty());
    core().SetAnimDone(trackers[0], true);
    core().ClearSentMessages();
    player->OnUpdate();
    EXPECT_EQ(player->GetLifeState(), 6);
    const auto dead = Sent(MID_DEAD_MODE);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].flags, 0x82u);
}

TEST_F(PlayerTest, SpawningResetsTheClientsHealthAndCountdown) {
    Player* player = Make(10);
    player->SetSpawnPosition(10.0f, 0.0f, 20.0f);
    player->Spawn();
    ExpectVec(player->m_LastReportedPosition, 10.0f, 0.0f, 20.0f);
    ASSERT_EQ(Sent(MID_HEALTH_RESET).size(), 1u);
    EXPECT_EQ(Sent(MID_HEALTH_RESET)[0].flags, 1u);
    EXPECT_EQ(Sent(MID_COUNTDOWN_TIME).size(), 1u);

    // The officer's health is restored on the server as for anyone else, from 5 to 100, but his
    // client gets no health reset.
    Player* officer = Make(1);
    officer->SetSpecialty(Actor::kSpecialtyIntelOfficer);
    officer->m_Health = 5.0f;
    core().ClearSentMessages();
    officer->Spawn();
    EXPECT_EQ(officer->GetHealth(), 100.0f);
    EXPECT_TRUE(Sent(MID_HEALTH_RESET).empty());
}

// Released from his spawn point, the officer goes to the cameras: his body
// stays out of play (not solid, not hit by shots) when the life state he
// enters is taken up; a fighter's body comes into play.
TEST_F(PlayerTest, AnOfficerReleasedToTheCamerasLeavesNoBodyInPlay) {
    // The cast gives both values of the list one type, which the loop needs to deduce it.
    for (int32_t specialty : {0, static_cast<int32_t>(Actor::kSpecialtyIntelOfficer)}) {
        SCOPED_TRACE(specialty);
        Player* player = Make(10);
        player->SetSpecialty(specialty);
        player->SetSpawnPosition(10.0f, 0.0f, 20.0f);
        player->Spawn();
        // Spawning alone is not the end of it: the flags of the body are set when the update takes
        // up the new state, so they are read after OnUpdate.
        player->SetLifeState(3);
        player->OnUpdate();
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(player->m_hObject, 0, &flags);
        const bool inPlay = specialty != Actor::kSpecialtyIntelOfficer;
        EXPECT_EQ((flags & OF_SOLID) != 0, inPlay);
        EXPECT_EQ((flags & OF_RAY_HIT) != 0, inPlay);
    }
}

// A spectator follows its index only while a team-mate holds it: a player of
// another team handed the index of a team-mate who left is not watched.
TEST_F(PlayerTest, ASpectatorWatchesOnlyATeamMateUnderItsFollowedIndex) {
    struct Case {
        const char* name;
        int32_t followedTeam;
        bool watched;
    };
    const Case cases[] = {{"a team-mate", 0, true}, {"an enemy who took the index", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectLists::Reserve();
        // Made in state 8, with the previous state also 8, he is in the middle of spectating. The
        // followed index and a step time of 0 are written by hand, so no wait gets in the way.
        Player* spectator = Make(8);
        spectator->SetTeam(0);
        spectator->m_SpectatedIndex = 6;
        spectator->m_NextSpectatorStep = 0.0f;
        ObjectCreateRecord record;
        // Created without Make, so this player has no client and the messages found below can only
        // be meant for the spectator.
        auto* followed = dynamic_cast<Player*>(engine.CreateObject(engine.GetClass("KnTestPlayer"), &record));
        ASSERT_NE(followed, nullptr);
        followed->SetTeam(c.followedTeam);
        followed->SetPlayerIndex(6);
        followed->m_LifeState = followed->m_PreviousLifeState = 3;
        followed->m_PlayerEyePosition = Vector3(0.0f, 0.0f, 500.0f);
        ASSERT_TRUE(ObjectLists::AddPlayer(spectator));
        ASSERT_TRUE(ObjectLists::AddPlayer(followed));
        core().ClearSentMessages();

        spectator->OnUpdate();
        EXPECT_EQ(spectator->m_Position.z == 500.0f, c.watched) << "placed at the followed eye";
        const auto sent = Sent(MID_SPECTATOR_STATE);
        if (c.watched) {
            // He already follows this index, so there is nothing new to tell; a message here would
            // be a repeat.
            EXPECT_TRUE(sent.empty());
        } else {
            // The client is told to leave the index it looked through.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(standin::MessageDecoder(core(), sent[0]).Byte(), 255) << "no team-mate: the cameras";
        }
        engine.RemoveAllObjects();
        ObjectLists::Free();
    }
}

}  // namespace

