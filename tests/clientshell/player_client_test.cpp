// The local player's frame: the state report's four layouts and its rate,
// falls, jump and landing footsteps, headroom, the class change, the
// life-state steps and the view shake; its view and movement input.
#include <cmath>
#include <utility>
#include <vector>

#include "clientshell/equipment_item_client.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/other_player_client.h"
#include "common/anim_controller.h"
#include "common/equipment_table.h"
#include "common/player_movement.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/test_values.h"

namespace {

namespace cf = command_flags;
using kntest::LocalPlayerTest;
using kntest::WireBytes;

constexpr float kHalfHeight = 48.0f;

// A player with a class (so its movement runs), a box and a floor at height 0.
class LocalFrameTest : public LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        core().AddFloor(0.0f);
        core().SetFrameTime(1.0f / 30.0f);
        g_pEnginePhysics->SetObjectDims(Object(), Vector3(16.0f, kHalfHeight, 16.0f));
        Deliver(MID_SPECIALTY_CHANGED, Bytes().B(0).D(0).F(1.0f));
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        engine.ClearClientMessages();
    }
    ObjectHandle Object() const { return player->GetEngineObject(); }
    void PlaceAt(const Vector3& pos) { g_pEnginePhysics->TeleportObject(Object(), pos); }
    // One frame of the player `seconds` after the last.
    void Frame(float seconds = 1.0f / 30.0f) {
        Advance(seconds);
        player->Update();
    }
    std::vector<float> Floats(const standin::ClientSentMessage& message) {
        auto reader = core().MakeReader(message.bytes);
        std::vector<float> out;
        for (size_t i = 0; i < message.bytes.size() / 4; ++i) out.push_back(reader->ReadFloat());
        return out;
    }
};

// ---------------------------------------------------------------------------
// The state report

struct ReportCase {
    const char* name;
    int32_t state;
    int32_t specialty;
    Vector3 reference;  // the last reported position; the player is at (10, 20, 30)
    float pitch;
    std::function<void(WireBytes&)> expected;
};

TEST_F(LocalPlayerTest, StateReportLayoutsByLifeState) {
    const Vector3 pos(10, 20, 30), vel(1, 2, 3);
    const uint32_t word = 0x8000 | 0x1;  // latched primary, current forward
    Rotation heading;
    g_pEngineMath->SetupEuler(&heading, 2.0f, 1.0f, 0.0f);
    const int headingByte = UTIL_GetHeadingByte(heading);
    const ReportCase cases[] = {
        {"alive and moved", 3, 0, {10, 20, 29.4f}, 2.0f,
         [&](WireBytes& b) { b.B(3).B(9).V(pos).D(word).B(headingByte).V(vel).B(100); }},
        {"alive, moved no more than 0.5", 3, 0, {10.5f, 19.5f, 30}, 2.0f,
         [&](WireBytes& b) { b.B(3).B(8).D(word).B(headingByte).V(vel).B(100); }},
        {"pitch looking up", 3, 0, {10, 20, 30}, -2.0f, [&](WireBytes& b) {
             Rotation up;
             g_pEngineMath->SetupEuler(&up, -2.0f, 1.0f, 0.0f);
             b.B(3).B(8).D(word).B(UTIL_GetHeadingByte(up)).V(vel).B(-100);
         }},
        {"pitch truncated toward zero", 3, 0, {10, 20, 30}, 0.7f, [&](WireBytes& b) {
             Rotation r;
             g_pEngineMath->SetupEuler(&r, 0.7f, 1.0f, 0.0f);
             b.B(3).B(8).D(word).B(UTIL_GetHeadingByte(r)).V(vel).B(49);
         }},
        {"intelligence officer", 3, 7, {}, 2.0f, [&](WireBytes& b) { b.B(3).F(2.0f).F(1.0f).D(word); }},
        {"frozen", 7, 0, {}, 2.0f, [&](WireBytes& b) { b.B(7).F(2.0f).F(1.0f).D(word); }},
        {"spectating", 10, 0, {}, 2.0f, [&](WireBytes& b) { b.B(10).F(2.0f).F(1.0f).D(word); }},
        {"spectating 11", 11, 0, {}, 2.0f, [&](WireBytes& b) { b.B(11).F(2.0f).F(1.0f).D(word); }},
        {"through another's eyes", 8, 0, {}, 2.0f, [&](WireBytes& b) { b.B(8).D(word); }},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        player->m_LifeState = c.state;
        player->SetSpecialty(c.specialty);
        player->m_Pos = pos;
        player->m_Vel = vel;
        player->m_RefPosition = c.reference;
        player->m_RefCommands = 0;
        player->m_Pitch = c.pitch;
        player->m_Yaw = 1.0f;
        player->m_Commands = 0x1;
        player->m_Latched = 0x8000;
        player->m_LastStateTime = 0.0f;
        player->SendStateUpdate();
        const auto sent = Sent(MID_PLAYER_UPDATE);
        ASSERT_EQ(sent.size(), 1u);
        WireBytes expected = Bytes();
        c.expected(expected);
        EXPECT_EQ(sent[0].bytes, expected.Get());
        EXPECT_EQ(player->m_Latched, 0u);
    }
}

TEST_F(LocalPlayerTest, AStopSetsThePositionBitAndStatesWithoutAReportSendNothing) {
    player->m_RefCommands = cf::kMoving;
    player->m_Commands = 0;
    player->SendStateUpdate();
    ASSERT_EQ(Sent(MID_PLAYER_UPDATE).size(), 1u);
    EXPECT_EQ(Sent(MID_PLAYER_UPDATE)[0].bytes[1], 9);
    for (int32_t state : {0, 1, 2, 4, 5, 6, 9}) {
        SCOPED_TRACE(state);
        engine.ClearClientMessages();
        player->m_LifeState = state;
        player->m_LastStateTime = 0.0f;
        player->m_Latched = 0x4000;
        player->SendStateUpdate();
        EXPECT_TRUE(Sent(MID_PLAYER_UPDATE).empty());
        EXPECT_EQ(player->m_Latched, state == 0 ? 0x4000u : 0u);  // state 0 stops before the latch is cleared
    }
}

TEST_F(LocalPlayerTest, ReportsComeEveryEighthOfASecondOrWhenTheClockStallsOrGoesBack) {
    struct Step {
        float time;
        int calls;
        bool sends;
    };
    const Step steps[] = {
        {10.0f, 1, true},    // first: long overdue
        {10.05f, 1, false},  // too soon
        {10.1f, 1, false},
        {10.2f, 1, true},    // past 0.125
        {10.1f, 1, true},    // the clock went back
        {10.15f, 1, false},
        {10.16f, 2, true},   // a second call within the same tick
    };
    size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        SetTime(step.time);
        for (int i = 0; i < step.calls; ++i) player->SendStateUpdate();
        const size_t now = Sent(MID_PLAYER_UPDATE).size();
        EXPECT_EQ(now - sent, step.sends ? 1u : 0u);
        sent = now;
    }
}

// ---------------------------------------------------------------------------
// The frame

TEST_F(LocalFrameTest, AOneFrameUseReachesTheNextReportThroughTheLatch) {
    Frame(1.0f);  // a report goes out; the latch is empty again
    engine.ClearClientMessages();
    g_ActiveCommands.Set(commands::kUse);
    Frame(0.01f);
    g_ActiveCommands.Clear(commands::kUse);
    Frame(0.01f);
    EXPECT_TRUE(Sent(MID_PLAYER_UPDATE).empty());
    Frame(0.2f);
    const auto sent = Sent(MID_PLAYER_UPDATE);
    ASSERT_EQ(sent.size(), 1u);
    auto reader = core().MakeReader(sent[0].bytes);
    reader->ReadByte();
    const uint8_t flags = reader->ReadByte();
    if (flags & 1) reader->ReadVector();
    EXPECT_EQ(reader->ReadDWord() & cf::kUse, cf::kUse);
}

// The position goes out when the character has moved more than 0.5 on some
// axis since the last report, however small each frame's step, and with the
// first report after a stop.
TEST_F(LocalFrameTest, ReportsCarryThePositionMovedSinceTheLastReport) {
    const struct {
        const char* name;
        bool held;        // Forward is held for the first half second
        float creep;      // x added to the position in each frame
        size_t report;    // the report that must carry the position
    } cases[] = {
        {"creeping 0.4 a frame", false, 0.4f, 1},
        {"stopping between two reports", true, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        Frame(2.0f);
        if (c.held) g_ActiveCommands.Set(commands::kForward);
        for (int i = 0; i < 30; ++i) Frame(1.0f / 60.0f);
        g_ActiveCommands.Clear(commands::kForward);
        Frame(0.01f);  // the stop, too soon for a report
        engine.ClearClientMessages();
        for (int i = 0; i < 30; ++i) {
            Vector3 pos;
            g_pEngine->GetObjectPos(Object(), &pos);
            PlaceAt(pos + Vector3(c.creep, 0.0f, 0.0f));
            Frame(1.0f / 60.0f);
        }
        const auto sent = Sent(MID_PLAYER_UPDATE);
        ASSERT_GT(sent.size(), c.report);
        EXPECT_EQ(sent[c.report].bytes[1] & 1, 1);
    }
}

struct FallCase {
    const char* name;
    float drop;
    bool jumped;
    bool lands;        // a landing message goes out
    float minDamage;   // the predicted damage range (0 0: none)
    float maxDamage;
};

TEST_F(LocalFrameTest, FallsReportStartAndLandingAndPredictDamageAbove250) {
    const FallCase cases[] = {
        {"drop 30 without a jump", 30.0f, false, false, 0, 0},
        {"drop 250 plays a footstep only", 250.0f, false, false, 0, 0},
        {"drop 251", 251.0f, false, true, 0.5f, 0.502f},
        {"drop 300", 300.0f, false, true, 2.5f * 0.9f + 0.5f, 2.5f * 1.1f + 0.5f},
        {"a jump lands even from no height", 0.0f, true, true, 0, 0},
    };
    for (const FallCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        Frame(2.0f);
        player->m_LastFallDamage = 0.0f;
        engine.ClearClientMessages();
        if (c.jumped) {
            g_ActiveCommands.Set(commands::kJump);
            Frame();
            g_ActiveCommands.Clear(commands::kJump);
            EXPECT_EQ(Sent(MID_PLAYER_SET_STATE).size(), 1u);
        }
        PlaceAt(Vector3(0.0f, kHalfHeight + c.drop, 0.0f));
        Frame();
        const auto starts = Sent(MID_FALL_START);
        ASSERT_EQ(starts.size(), 1u);  // a jump's goes out in the jump's own frame
        if (!c.jumped) {
            EXPECT_EQ(Floats(starts[0]), (std::vector<float>{kHalfHeight + c.drop}));
        }
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        Frame(0.5f);
        const auto lands = Sent(MID_FALL_LAND);
        ASSERT_EQ(lands.size(), c.lands ? 1u : 0u);
        if (c.lands) {
            EXPECT_TRUE(lands[0].object);
            EXPECT_EQ(Floats(lands[0])[0], kHalfHeight);
            EXPECT_GT(Floats(lands[0])[1], 0.0f);
        }
        EXPECT_GE(player->m_LastFallDamage, c.minDamage);
        EXPECT_LE(player->m_LastFallDamage, c.maxDamage);
        EXPECT_EQ(player->m_JumpMarker, 0);
    }
}

// Going down or dying in the air ends the fall: back on his feet after a
// revive, the player does not land the old fall (no landing, no damage).
TEST_F(LocalFrameTest, AFallEndsWhenThePlayerGoesDownInTheAir) {
    for (int32_t down : {4, 5}) {
        SCOPED_TRACE(down);
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        Frame(2.0f);
        PlaceAt(Vector3(0.0f, kHalfHeight + 400.0f, 0.0f));
        Frame();
        ASSERT_EQ(Sent(MID_FALL_START).size(), 1u);
        player->ChangeLifeState(down);
        Frame();
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        Frame(0.5f);
        player->m_LastFallDamage = 0.0f;
        engine.ClearClientMessages();
        player->ChangeLifeState(3);
        Frame();
        Frame();
        EXPECT_TRUE(Sent(MID_FALL_LAND).empty());
        EXPECT_EQ(player->m_LastFallDamage, 0.0f);
        EXPECT_EQ(player->m_Falling, 0);
        engine.ClearClientMessages();
    }
}

// The footstep files asked for since the errors were last cleared, by base
// name: the test folder has no sound files, so each one is reported missing.
std::vector<std::string> FootstepsAsked(standin::Core& core) {
    std::vector<std::string> out;
    const std::string folder = "surface\\footstep\\";
    for (const standin::ReportedError& error : core.Errors()) {
        const size_t at = error.text.find(folder), end = error.text.find(".wav");  // base, 2-digit number, .wav
        if (at != std::string::npos && end != std::string::npos && end >= at + folder.size() + 2)
            out.push_back(error.text.substr(at + folder.size(), end - 2 - at - folder.size()));
    }
    return out;
}

// A jump's footstep and a landing's take the surface at the foot: a ladder's
// before the floor's; nothing from an object other than the world, where the
// jump falls back to the ground the movement stands on and the landing ends.
TEST_F(LocalFrameTest, JumpAndLandingFootstepsTakeTheSurfaceAtTheFoot) {
    constexpr float kTop = 10.0f;  // a platform above the fixture's floor
    enum class Scene { LadderBelow, LiftTop, SolidObject };
    const struct {
        const char* name;
        Scene scene;
        std::vector<std::string> jump, landing;
    } cases[] = {
        {"the top of a ladder just below the feet", Scene::LadderBelow, {"woodthick"}, {"woodthick"}},
        {"a lift's floor", Scene::LiftTop, {"carpet"}, {}},
        {"a flat solid object on the floor", Scene::SolidObject, {"sanddry"}, {}},
    };
    float x = 2000.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        x += 1000.0f;  // each scene on its own
        const Vector3 at(x, kTop, 0.0f);
        core().AddBox(at - Vector3(100, 20, 100), at, 14);  // sand
        if (c.scene == Scene::LadderBelow) {
            const ObjectHandle volume = core().CreateVolume(1, at - Vector3(16, 40, 16), at + Vector3(16, -2, 16));
            g_pEngine->SetObjectRecord(volume, WorldVolumes::AddLadder(22));  // wood
        } else if (c.scene == Scene::LiftTop) {
            core().SetPolyObject(core().AddBox(at - Vector3(50, 10, 50), at + Vector3(50, 2, 50), 13),  // carpet
                                 core().CreatePlainObject(ObjectCreateRecord()));
        } else {
            ObjectCreateRecord record;
            record.m_Pos = at + Vector3(0, 1, 0);
            record.m_Flags = OF_RAY_HIT;
            const ObjectHandle solid = core().CreatePlainObject(record);
            g_pEnginePhysics->SetObjectDims(solid, Vector3(30, 1, 30));
        }
        const Vector3 stand = at + Vector3(0, (c.scene == Scene::LiftTop ? 2.0f : 0.0f) + kHalfHeight, 0);
        PlaceAt(stand);
        Frame(2.0f);  // the movement learns the ground
        core().ClearErrors();
        engine.ClearClientMessages();
        g_ActiveCommands.Set(commands::kJump);
        Frame(0.01f);
        g_ActiveCommands.Clear(commands::kJump);
        EXPECT_EQ(Sent(MID_PLAYER_SET_STATE).size(), 1u);
        EXPECT_EQ(FootstepsAsked(core()), c.jump) << "the jump";

        // A fall of 100 onto the same spot, with a jump's marker.
        PlaceAt(stand);
        Frame(2.0f);  // the jump is over
        PlaceAt(stand + Vector3(0, 100, 0));
        Frame();
        player->m_JumpMarker = 3;
        engine.ClearClientMessages();
        core().ClearErrors();
        PlaceAt(stand);
        Frame();
        EXPECT_EQ(FootstepsAsked(core()), c.landing) << "the landing";
        const bool lands = !c.landing.empty();
        EXPECT_EQ(Sent(MID_FALL_LAND).size(), lands ? 1u : 0u);
        EXPECT_EQ(player->m_JumpMarker, lands ? 0 : 3) << "an unfinished landing keeps the jump's marker";
        player->m_JumpMarker = 0;
    }
}

TEST_F(LocalFrameTest, StandingUpNeedsHeadroomOf92) {
    for (float ceiling : {91.0f, 93.0f}) {
        SCOPED_TRACE(ceiling);
        core().AddBox(Vector3(-100, kHalfHeight + ceiling, -100), Vector3(100, kHalfHeight + ceiling + 10, 100));
        player->OnCommandOn(commands::kCrouch);
        Frame();
        EXPECT_TRUE(player->GetCommandFlags() & cf::kCrouch);
        player->OnCommandOff(commands::kCrouch);
        Frame();
        Frame();
        // The lower ceiling keeps the request for a later frame.
        EXPECT_EQ(player->m_Crouched, ceiling < 92.0f ? 1 : 0);
        EXPECT_EQ(player->m_StandUpRequested, ceiling < 92.0f ? 1 : 0);
        EXPECT_EQ((player->GetCommandFlags() & cf::kCrouch) != 0, ceiling < 92.0f);
        player->m_Crouched = player->m_StandUpRequested = 0;
        PlaceAt(Vector3(1000.0f, kHalfHeight, 0.0f));  // away from this ceiling for the next case
    }
}

// Crouch pressed again while a stand-up waits under a low ceiling: the player
// wants to stay down, so leaving the ceiling while holding it keeps him down.
TEST_F(LocalFrameTest, CrouchHeldAgainCancelsAStandUpThatWaitedForRoom) {
    core().AddBox(Vector3(-100, kHalfHeight + 60.0f, -100), Vector3(100, kHalfHeight + 70.0f, 100));
    player->OnCommandOn(commands::kCrouch);
    Frame();
    player->OnCommandOff(commands::kCrouch);
    Frame();
    ASSERT_EQ(player->m_StandUpRequested, 1);
    player->OnCommandOn(commands::kCrouch);
    PlaceAt(Vector3(1000.0f, kHalfHeight, 0.0f));
    Frame();
    Frame();
    EXPECT_EQ(player->m_Crouched, 1);
    EXPECT_TRUE(player->GetCommandFlags() & cf::kCrouch);
    // Let go, the player stands where there is room.
    player->OnCommandOff(commands::kCrouch);
    Frame();
    EXPECT_EQ(player->m_Crouched, 0);
    EXPECT_FALSE(player->GetCommandFlags() & cf::kCrouch);
}

// A crouch key held while the player goes down, dies and respawns, is reset
// at a spawn, climbs a ladder or presses the crouch toggle counts no more: released later, standing in a
// passage with room to stand but not the full 92, he is not made to crouch.
TEST_F(LocalFrameTest, ACrouchKeyHeldWhileMadeToStandIsLetGo) {
    const struct {
        const char* name;
        std::vector<int32_t> states;  // life states passed through, back to 3
        bool spawnReset;
        bool ladder;
        bool toggle;
    } cases[] = {
        {"down and revived", {4, 3}, false, false, false},
        {"died and respawned", {5, 6, 3}, false, false, false},
        {"spawn reset", {}, true, false, false},
        {"a ladder climbed", {}, false, true, false},
        {"the crouch toggle pressed", {}, false, false, true},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        x += 1000.0f;
        PlaceAt(Vector3(x, kHalfHeight, 0.0f));
        player->OnCommandOn(commands::kCrouch);
        Frame();
        for (int32_t state : c.states) {
            player->ChangeLifeState(state);
            Frame();
        }
        if (c.spawnReset) Deliver(MID_HEALTH_RESET, Bytes());
        if (c.ladder) {
            // A ladder beside the passage: a frame to find it, one to stand on it.
            const Vector3 foot(x + 500.0f, kHalfHeight, 0.0f);
            const ObjectHandle volume = core().CreateVolume(1, foot - Vector3(40, 60, 40), foot + Vector3(40, 60, 40));
            g_pEngine->SetObjectRecord(volume, WorldVolumes::AddLadder(22));
            PlaceAt(foot);
            Frame();
            Frame();
            PlaceAt(Vector3(x, kHalfHeight, 0.0f));
        }
        if (c.toggle) player->OnCommandOn(commands::kCrouchToggle);
        Frame();
        ASSERT_EQ(player->m_Crouched, 0);
        core().AddBox(Vector3(x - 100, kHalfHeight + 80.0f, -100), Vector3(x + 100, kHalfHeight + 90.0f, 100));
        player->OnCommandOff(commands::kCrouch);
        Frame();
        Frame();
        EXPECT_EQ(player->m_Crouched, 0);
        EXPECT_EQ(player->m_StandUpRequested, 0);
        EXPECT_FALSE(player->GetCommandFlags() & cf::kCrouch);
    }
}

// A stand-up still waiting under a low ceiling ends on a ladder with the
// crouch: the player climbs standing, at the climbing speed, even where the
// shaft leaves him less than the full 92 units overhead.
TEST_F(LocalFrameTest, ALadderEndsAStandUpThatWaitedForRoom) {
    core().AddBox(Vector3(-100, kHalfHeight + 60.0f, -100), Vector3(700, kHalfHeight + 70.0f, 100));
    player->OnCommandOn(commands::kCrouch);
    Frame();
    player->OnCommandOff(commands::kCrouch);
    Frame();
    ASSERT_EQ(player->m_StandUpRequested, 1);
    const Vector3 foot(500.0f, kHalfHeight, 0.0f);
    const ObjectHandle volume = core().CreateVolume(1, foot - Vector3(40, 60, 40), foot + Vector3(40, 60, 40));
    g_pEngine->SetObjectRecord(volume, WorldVolumes::AddLadder(22));
    PlaceAt(foot);
    Frame();  // the ladder is found
    g_ActiveCommands.Set(commands::kForward);
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_FALSE(player->GetCommandFlags() & cf::kCrouch) << "frame " << i;
    }
    const int run = (player->GetCommandFlags() & cf::kRun) ? 1 : 0;
    g_ActiveCommands.Clear(commands::kForward);
    EXPECT_EQ(player->m_Crouched, 0);
    EXPECT_EQ(player->m_StandUpRequested, 0);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(Object(), &info));
    EXPECT_FLOAT_EQ(info.maxSpeed, player->m_SpeedMatrix[1 * 5 + run]);  // forward, standing
}

// A crouched walk (40 units a second) covers its distance at any frame rate:
// at 500 frames a second each step is under a tenth of a unit.
TEST_F(LocalFrameTest, ASlowWalkMovesAtHighFrameRates) {
    shell->GetGameSettings().m_AlwaysRun = 0;
    float x = 0.0f;
    for (float rate : {60.0f, 500.0f, 1000.0f}) {
        SCOPED_TRACE(rate);
        x += 1000.0f;
        PlaceAt(Vector3(x, kHalfHeight, 0.0f));
        core().SetFrameTime(1.0f / rate);
        Frame(2.0f);
        player->OnCommandOn(commands::kCrouch);
        g_ActiveCommands.Set(commands::kForward);
        for (int i = 0; i < static_cast<int>(rate); ++i) Frame(1.0f / rate);
        g_ActiveCommands.Clear(commands::kForward);
        player->OnCommandOff(commands::kCrouch);
        ASSERT_EQ(player->m_SpeedMatrix[1 * 5 + 2], 40.0f);
        Vector3 pos;
        g_pEngine->GetObjectPos(Object(), &pos);
        EXPECT_NEAR(pos.z, 40.0f, 1.0f);
        Frame(0.5f);
    }
}

// What was kept of the steps before the server placed the player is not
// carried to the new place.
TEST_F(LocalFrameTest, APlacementDropsTheStepsKeptBeforeIt) {
    shell->GetGameSettings().m_AlwaysRun = 0;
    core().SetFrameTime(1.0f / 500.0f);
    Frame(2.0f);
    player->OnCommandOn(commands::kCrouch);
    g_ActiveCommands.Set(commands::kForward);
    for (int i = 0; i < 50; ++i) Frame(1.0f / 500.0f);  // up to speed, 0.08 a step
    if (player->m_MoveCarry.z == 0.0f) Frame(1.0f / 500.0f);
    ASSERT_GT(player->m_MoveCarry.z, 0.05f);  // a step kept
    const Vector3 placed(300.0f, kHalfHeight, 300.0f);
    Deliver(MID_SET_POSITION, Bytes().V(placed));
    for (int i = 0; i < 2; ++i) Frame(1.0f / 500.0f);  // 0.012, then 0.024: kept
    Vector3 pos;
    g_pEngine->GetObjectPos(Object(), &pos);
    EXPECT_EQ(pos, placed);
    g_ActiveCommands.Clear(commands::kForward);
}

TEST_F(LocalFrameTest, TheViewShakeNeverExceeds16) {
    player->StartViewShake(1.0f, 1000.0f);
    for (int i = 0; i < 50; ++i) {
        Frame(0.001f);
        const Vector3 shaken = player->m_ShakenEye;
        const Vector3 still = player->m_Pos + Vector3(0.0f, 63.0f, 0.0f);  // the model has no eyeball socket
        EXPECT_LE(std::fabs(shaken.x - still.x), 16.0f);
        EXPECT_LE(std::fabs(shaken.y - still.y), 16.0f);
        EXPECT_LE(std::fabs(shaken.z - still.z), 16.0f);
    }
}

TEST_F(LocalFrameTest, HoldingTheDiffuseBombStopsMovementAndReports) {
    player->GetInventoryClient();
    Deliver(MID_INVENTORY_ADD, Bytes().B(ITEM_C4_DIFFUSE_BOMB).O(nullptr));
    ASSERT_EQ(player->GetInventoryClient().GetCurrentItemId(), ITEM_C4_DIFFUSE_BOMB);
    engine.ClearClientMessages();
    g_ActiveCommands.Set(commands::kForward);
    for (int i = 0; i < 10; ++i) Frame(0.2f);
    g_ActiveCommands.Clear(commands::kForward);
    EXPECT_TRUE(Sent(MID_PLAYER_UPDATE).empty());
    EXPECT_EQ(player->GetCommandFlags(), 0u);
}

TEST_F(LocalFrameTest, StateSixEndsTheFrameAfterItsTransition) {
    player->ChangeLifeState(6);
    Frame(1.0f);
    EXPECT_TRUE(Sent(MID_PLAYER_UPDATE).empty());
    EXPECT_EQ(player->m_PreviousLifeState, 6);
}

struct TransitionCase {
    const char* name;
    int32_t from;
    int32_t to;
    std::vector<std::string> calls;  // HUD calls of the transition, in order
    std::function<void(PlayerClient&)> check;
};

TEST_F(LocalFrameTest, TransitionsRunOnTheFrameAfterTheChange) {
    const TransitionCase cases[] = {
        {"alive after a reset", 6, 3, {"HUD_Flash 0 255 0 0 1"},
         [](PlayerClient& p) { EXPECT_EQ(p.m_ThirdPerson, 0); }},
        // Up again with no end-of-down message first: not left in the dead HUD.
        {"up from down", 4, 3, {"HUD_Flash 0 255 0 0 1", "HUD_SetDeadMode 0"},
         [](PlayerClient& p) { EXPECT_EQ(p.m_ThirdPerson, 0); }},
        {"up from dying", 5, 3, {"HUD_SetDeadMode 0"}, [](PlayerClient& p) { EXPECT_EQ(p.m_ThirdPerson, 0); }},
        {"incapacitated", 3, 4, {"HUD_SetDeadMode 1", "HUD_SetObjectiveIcon -1"},
         [](PlayerClient& p) { EXPECT_EQ(p.m_Crouched, 0); }},
        {"dead", 3, 5, {"HUD_SetObjectiveIcon -1"},
         [](PlayerClient& p) {
             EXPECT_EQ(p.m_ThirdPerson, 1);
             EXPECT_NEAR(p.m_Pitch, 0.785398f, 1e-5f);
             EXPECT_EQ(p.m_UseArmed, 1);
         }},
        {"frozen", 3, 7, {"HUD_SetSpectatorMode 0", "HUD_SetDeadMode 0"},
         [](PlayerClient& p) { EXPECT_EQ(p.m_PrimaryActive, 0); }},
        {"spectating", 5, 10, {"HUD_Flash 0 255 0 0 1", "HUD_SetSpectatorMode 1"},
         [](PlayerClient& p) {
             EXPECT_EQ(p.m_Pitch, 0.0f);
             EXPECT_EQ(p.m_ThirdPerson, 0);
         }},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_LifeState = c.from;
        player->m_PreviousLifeState = c.from;
        player->m_Crouched = 1;
        player->m_PrimaryActive = 1;
        player->ChangeLifeState(c.to);
        trace().clear();
        Frame();
        EXPECT_EQ(CallsOf({"HUD_Flash", "HUD_SetDeadMode", "HUD_SetObjectiveIcon", "HUD_SetSpectatorMode"}), c.calls);
        c.check(*player);
    }
}

// Revived without a respawn (dying, down, alive): the body's animations run again.
TEST_F(LocalFrameTest, ARevivedPlayersAnimationsRunAgain) {
    for (int32_t state : {5, 4, 3}) {
        player->ChangeLifeState(state);
        Frame();
    }
    AnimController* anim = player->GetAnimController();
    ASSERT_NE(anim, nullptr);
    EXPECT_NE(anim->m_Stance, AnimController::STANCE_DEAD);
    anim->Update(Object(), cf::kMoving | cf::kForward, 0.0f, 0.0f, 1.0f / 30.0f);
    EXPECT_EQ(anim->m_BaseMovement, BM_WALK);
}

// Spectating from the round end's freeze hides the own gun, which would stand
// in front of the team-mate's eyes; going back to the freeze shows it again.
TEST_F(LocalFrameTest, TheViewModelGoesWhileSpectatingAndComesBackAfter) {
    core().SetVar("viewmodel", "1");
    GUI_SetScreen(kScreenHud);
    player->ChangeLifeState(7);
    Frame();
    for (const auto& [state, shown] : {std::pair{8, "ViewModel::SetDrawViewModel 0"}, std::pair{7, "ViewModel::SetDrawViewModel 1"}}) {
        SCOPED_TRACE(state);
        player->ChangeLifeState(state);
        trace().clear();
        Frame();
        EXPECT_EQ(CallsOf({"ViewModel::SetDrawViewModel"}), std::vector<std::string>{shown});
    }
}

// Going down puts the own gun away from the view at once, as dying does, and
// being got up brings it back; before, it stayed drawn in front of the downed
// player until some other change refreshed it.
TEST_F(LocalFrameTest, TheViewModelGoesWhileDownAndComesBackWhenGotUp) {
    core().SetVar("viewmodel", "1");
    GUI_SetScreen(kScreenHud);
    Frame();
    for (const auto& [state, shown] : {std::pair{4, "ViewModel::SetDrawViewModel 0"}, std::pair{3, "ViewModel::SetDrawViewModel 1"}}) {
        SCOPED_TRACE(state);
        player->ChangeLifeState(state);
        trace().clear();
        Frame();
        EXPECT_EQ(CallsOf({"ViewModel::SetDrawViewModel"}), std::vector<std::string>{shown});
    }
}

// A player who died before the round ended (or went from there to spectating)
// and is put back in play at the next round, straight away or placed first,
// leaves the death view: the view is his own eye again and his body moves.
// So too when the reset and the placing reach the client in one frame.
TEST_F(LocalFrameTest, BackInPlayFromTheRoundEndAfterADeathLeavesTheDeathView) {
    using Frames = std::vector<std::vector<int32_t>>;  // the states that arrive before each frame
    const std::pair<const char*, Frames> cases[] = {
        {"down, frozen, alive", {{5}, {4}, {7}, {3}}},
        {"frozen, spectating, alive", {{5}, {7}, {8}, {3}}},
        {"down, frozen, placed, alive", {{5}, {4}, {7}, {10}, {3}}},
        {"frozen, placed, alive", {{5}, {7}, {11}, {3}}},
        {"reset and placed together", {{5}, {6, 10}, {3}}},
    };
    for (const auto& [name, frames] : cases) {
        SCOPED_TRACE(name);
        for (const std::vector<int32_t>& states : frames) {
            for (int32_t state : states) player->ChangeLifeState(state);
            Frame();
        }
        const PlayerView& view = shell->GetPlayerView();
        EXPECT_EQ(view.GetMode(), PlayerView::MODE_FIRST_PERSON);
        Vector3 body;
        g_pEngine->GetObjectPos(Object(), &body);
        EXPECT_NEAR(view.GetCameraPos().x, body.x, 1e-3f);
        EXPECT_NEAR(view.GetCameraPos().z, body.z, 1e-3f);
        AnimController* anim = player->GetAnimController();
        ASSERT_NE(anim, nullptr);
        EXPECT_NE(anim->m_Stance, AnimController::STANCE_DEAD);
    }
}

// Dying takes off every vision device that is on, whatever the player was
// doing before: each goes off and the server hears of it as a selection.
TEST_F(LocalPlayerTest, DyingTakesOffAWornVisionDevice) {
    struct Worn {
        int device, slot;
    };
    struct Case {
        const char* name;
        std::vector<Worn> worn;
        int from;        // the life state before death
        bool switching;  // a weapon switch is running
    };
    const Case cases[] = {
        {"night vision, alive", {{ITEM_NIGHT_VISION, 6}}, 3, false},
        {"night vision, incapacitated", {{ITEM_NIGHT_VISION, 6}}, 4, false},
        {"thermal vision during a switch", {{ITEM_THERMAL_VISION, 8}}, 3, true},
        {"gas mask, incapacitated", {{ITEM_GAS_MASK, 7}}, 4, false},
        {"night vision and gas mask", {{ITEM_NIGHT_VISION, 6}, {ITEM_GAS_MASK, 7}}, 3, false},
        {"gas mask and thermal vision", {{ITEM_GAS_MASK, 6}, {ITEM_THERMAL_VISION, 8}}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->SetLifeState(3);
        InventoryClient& inventory = Inventory();
        AddGun(0, 0, 30, 60);
        AddGun(2, 2, 7, 14);
        std::vector<int> slots;
        for (const Worn& w : c.worn) {
            if (EquipmentTable::GetById(w.device)->m_Flags & kEquipFlagNoDrop) AddPlain(w.device, w.slot);
            else AddCounted(w.device, w.slot, 1);
            inventory.SwitchToSlot(w.slot);
            ASSERT_EQ(inventory.GetEquipment(w.slot)->GetState(), EQUIP_STATE_WORN_ON);
            slots.push_back(w.slot);
        }
        if (c.switching) inventory.SwitchToSlot(2);
        player->SetLifeState(c.from);
        engine.ClearClientMessages();
        player->ChangeLifeState(5);
        for (const Worn& w : c.worn) {
            EXPECT_NE(inventory.GetEquipment(w.slot)->GetState(), EQUIP_STATE_WORN_ON) << w.slot;
            EXPECT_EQ(inventory.GetEquipment(w.slot)->m_pBreathing, nullptr) << w.slot;
        }
        std::vector<int> selected;
        for (const auto& m : Sent(MID_SELECT_SLOT)) selected.insert(selected.end(), m.bytes.begin(), m.bytes.end());
        EXPECT_EQ(selected, slots);
        for (int slot = 0; slot < InventoryClient::kSlotCount; ++slot) inventory.RemoveSlot(slot);
        player->m_LifeState = player->m_PreviousLifeState = 3;
    }
}

TEST_F(LocalFrameTest, AClassOutsideTheTableChangesNothing) {
    const float* matrix = player->m_SpeedMatrix;
    const float before = matrix[0];
    Deliver(MID_SPECIALTY_CHANGED, Bytes().B(0).D(9).F(2.0f));
    Deliver(MID_SPECIALTY_CHANGED, Bytes().B(0).D(0xFFFFFFFFu).F(2.0f));
    EXPECT_EQ(matrix[0], before);
    EXPECT_EQ(player->m_SpeedFactor, 1.0f);
    Deliver(MID_SPECIALTY_CHANGED, Bytes().B(0).D(3).F(2.0f));
    EXPECT_EQ(player->m_SpeedFactor, 2.0f);
    EXPECT_EQ(matrix[0], PlayerClassTable::Get(3)->m_SpeedMatrix[0] * 2.0f);
}

// ---------------------------------------------------------------------------
// View and movement input

struct InputCase {
    const char* name;
    std::vector<int32_t> held;  // commands on
    float mouseX, mouseY;
    std::function<void(GameSettings&)> settings;
    uint32_t flags;      // the command flags after the move input and the view angles
    float yawDegrees;    // after the frame
    float pitchDegrees;
};

TEST_F(LocalPlayerTest, MoveKeysAndMouseGiveFlagsAndAngles) {
    auto none = [](GameSettings&) {};
    const InputCase cases[] = {
        {"strafe turns the mouse into movement", {commands::kStrafe}, 5.0f, -3.0f, none,
         cf::kStrafeModifier | cf::kMoving | cf::kTurnRight | cf::kForward, 0.0f, -0.066f},
        {"strafe with look strafe", {commands::kStrafe}, -5.0f, 3.0f,
         [](GameSettings& s) { s.SetLookStrafe(1); },
         cf::kStrafeModifier | cf::kMoving | cf::kStrafeLeft | cf::kBackward, 0.0f, 0.066f},
        {"both strafe keys cancel", {commands::kStrafeLeft, commands::kStrafeRight}, 0, 0, none, 0u, 0.0f, 0.0f},
        {"left and right turn both ways", {commands::kLeft, commands::kRight}, 0, 0,
         [](GameSettings& s) { s.m_TurnRate = 90.0f; }, cf::kTurnLeft | cf::kTurnRight, 0.0f, 0.0f},
        {"left with strafe strafes", {commands::kLeft, commands::kStrafe}, 0, 0, none,
         cf::kStrafeLeft | cf::kStrafeModifier | cf::kMoving, 0.0f, 0.0f},
        {"mouse turns", {}, 10.0f, 0.0f, none, 0u, 0.22f, 0.0f},
        {"pitch stops at 80", {}, 0.0f, 3700.0f, none, 0u, 0.0f, 80.0f},
        {"pitch stops at -70", {}, 0.0f, -3700.0f, none, 0u, 0.0f, -70.0f},
        {"inverted mouse", {}, 0.0f, 100.0f, [](GameSettings& s) { s.m_InvertMouse = 1; }, 0u, 0.0f, -2.2f},
        {"always run and run held walk", {commands::kRun}, 0, 0, [](GameSettings& s) { s.SetAlwaysRun(1); }, 0u,
         0.0f, 0.0f},
        {"run held runs", {commands::kRun}, 0, 0, none, cf::kRun, 0.0f, 0.0f},
        {"look down", {commands::kLookDown}, 0, 0, [](GameSettings& s) { s.m_LookUpRate = 30.0f; }, cf::kLookDown,
         0.0f, 1.0f},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings& settings = shell->GetGameSettings();
        settings.SetAlwaysRun(0);
        settings.SetLookStrafe(0);
        settings.SetMouseLook(1);
        settings.m_InvertMouse = 0;
        settings.m_TurnRate = 0.0f;
        settings.m_LookUpRate = 0.0f;
        c.settings(settings);
        g_ActiveCommands.ClearAll();
        for (int32_t command : c.held) g_ActiveCommands.Set(static_cast<uint32_t>(command));
        player->m_YawDegrees = player->m_PitchDegrees = 0.0f;
        player->m_Pitch = 0.0f;
        player->m_FrameTimeValue = 1.0f / 30.0f;
        player->m_Commands = 0;
        engine.AddMouseMovement(c.mouseX, c.mouseY);
        player->UpdateMoveInput();
        player->UpdateViewAngles();
        EXPECT_EQ(player->m_Commands, c.flags);
        EXPECT_NEAR(player->m_YawDegrees, c.yawDegrees, 1e-4f);
        EXPECT_NEAR(player->m_PitchDegrees, c.pitchDegrees, 1e-4f);
        EXPECT_NEAR(player->GetPitch(), c.pitchDegrees * kntest::kPi / 180.0f, 1e-5f);
    }
    g_ActiveCommands.ClearAll();
}

// Turning on and on, by mouse or keys, keeps the yaw within one turn,
// facing where the turns lead; a small step still turns it.
TEST_F(LocalPlayerTest, TheYawStaysWithinATurnHoweverFarThePlayerTurns) {
    GameSettings& settings = shell->GetGameSettings();
    settings.SetMouseLook(1);
    settings.m_TurnRate = 0.0f;
    player->m_FrameTimeValue = 1.0f / 30.0f;
    for (float step : {5000.0f, -5000.0f}) {
        SCOPED_TRACE(step);
        player->m_YawDegrees = 0.0f;
        double turned = 0.0;
        for (int frame = 0; frame < 100; ++frame) {
            engine.AddMouseMovement(step, 0.0f);
            player->UpdateViewAngles();
            turned += step * 0.022;
            EXPECT_LE(std::fabs(player->m_YawDegrees), 180.0f) << frame;
        }
        EXPECT_NEAR(player->m_YawDegrees, std::remainder(turned, 360.0), 0.01);
        EXPECT_NEAR(player->GetYaw(), player->m_YawDegrees * kntest::kPi / 180.0f, 1e-5f);
        const float before = player->m_YawDegrees;
        engine.AddMouseMovement(1.0f, 0.0f);
        player->UpdateViewAngles();
        EXPECT_NEAR(player->m_YawDegrees - before, 0.022f, 1e-4f);
    }
}

// Another profile chosen on the title screen during a game: the player and
// the server get its name, as they get one set on the player page.
TEST_F(LocalPlayerTest, AProfileChosenDuringAGameRenamesThePlayer) {
    folder.Write("kestrane/profile/Second.cfg", "name \"Bryony\"\n");
    shell->GetGameSettings().SetPlayerName("Aster");
    ASSERT_STREQ(player->GetName(), "Aster");
    engine.ClearClientMessages();
    engine.RunConsoleString("ProfileName \"Second\"");
    shell->ChangeProfile();
    EXPECT_STREQ(shell->GetGameSettings().GetPlayerName(), "Bryony");
    EXPECT_STREQ(player->GetName(), "Bryony");
    const auto sent = Sent(MID_PLAYER_INFO);
    ASSERT_EQ(sent.size(), 1u);
    standin::MessageDecoder d(core(), sent[0].bytes);
    EXPECT_EQ(d.String(), "Bryony");

    // The profile read again keeps the name: no one is told.
    engine.ClearClientMessages();
    shell->ChangeProfile();
    EXPECT_TRUE(Sent(MID_PLAYER_INFO).empty());
}

// A new name goes out with the player's badge setting, as the join sent it:
// the server keeps that byte, and a 0 would stop the badges of later joiners.
TEST_F(LocalPlayerTest, ANewNameCarriesTheBadgeSetting) {
    for (const int32_t allow : {1, 0}) {
        SCOPED_TRACE(allow);
        shell->GetGameSettings().SetAllowDownloads(allow);
        engine.ClearClientMessages();
        shell->GetGameSettings().SetPlayerName(allow ? "Aster" : "Bryony");
        const auto sent = Sent(MID_PLAYER_INFO);
        ASSERT_EQ(sent.size(), 1u);
        standin::MessageDecoder d(core(), sent[0].bytes);
        EXPECT_EQ(d.String(), allow ? "Aster" : "Bryony");
        EXPECT_EQ(d.Byte(), allow);
    }
}

TEST_F(LocalPlayerTest, LookSpringBringsThePitchBackToZeroAndStops) {
    GameSettings& settings = shell->GetGameSettings();
    settings.SetMouseLook(0);
    settings.SetLookSpring(1);
    settings.m_LookUpRate = 90.0f;
    player->m_PitchDegrees = 10.0f;
    player->m_Pitch = 10.0f * kntest::kPi / 180.0f;
    player->m_FrameTimeValue = 0.01f;
    int frames = 0;
    while (player->m_PitchDegrees != 0.0f && frames < 100) {
        player->UpdateViewAngles();
        ++frames;
    }
    EXPECT_EQ(frames, 12);  // about 0.11 s at 90 degrees a second
    EXPECT_EQ(player->m_PitchDegrees, 0.0f);

    // Incapacitated, the pitch stays where it is.
    player->m_PitchDegrees = 10.0f;
    player->m_Pitch = 10.0f * kntest::kPi / 180.0f;
    for (int i = 0; i < 20; ++i) player->UpdateViewAnglesB();
    EXPECT_EQ(player->m_PitchDegrees, 10.0f);
    EXPECT_NEAR(player->GetPitch(), 10.0f * kntest::kPi / 180.0f, 1e-6f);
}

// Mouse moved while the view does not take it (a menu's cursor, the defusal
// kit, a frozen, dying or downed player under a menu) turns nothing then
// and nothing later: the first frame back turns by that frame's movement.
struct MouseAwayCase {
    const char* name;
    std::function<void(LocalFrameTest&)> away;
    std::function<void(LocalFrameTest&)> back;
};

TEST_F(LocalFrameTest, MouseMovedWhileTheViewIsAwayIsNotTakenLater) {
    auto state = [](int32_t s) {
        return [s](LocalFrameTest& t) { t.player->m_LifeState = t.player->m_PreviousLifeState = s; };
    };
    auto cursor = [](bool on) { return [on](LocalFrameTest&) { GuiCursor::SetActive(on); }; };
    const MouseAwayCase cases[] = {
        {"menu cursor", cursor(true), cursor(false)},
        {"frozen at the round's end", state(7), state(3)},
        {"dying", state(5), state(3)},
        {"downed under a menu's cursor",
         [&](LocalFrameTest& t) {
             state(4)(t);
             GuiCursor::SetActive(true);
         },
         [&](LocalFrameTest& t) {
             GuiCursor::SetActive(false);
             state(3)(t);
         }},
        {"defusal kit in hand",
         [](LocalFrameTest& t) { t.Deliver(MID_INVENTORY_ADD, t.Bytes().B(ITEM_C4_DIFFUSE_BOMB).O(nullptr)); },
         [](LocalFrameTest& t) {
             t.Deliver(MID_INVENTORY_REMOVE, t.Bytes().B(InventoryClient::kObjectiveSlot));
             GuiCursor::SetActive(false);
         }},
    };
    GameSettings& settings = shell->GetGameSettings();
    settings.SetMouseLook(1);
    settings.m_InvertMouse = 0;
    settings.m_TurnRate = settings.m_LookUpRate = 0.0f;
    for (const MouseAwayCase& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_YawDegrees = player->m_PitchDegrees = 0.0f;
        c.away(*this);
        for (int frame = 0; frame < 5; ++frame) {
            engine.AddMouseMovement(1000.0f, 300.0f);
            Frame();
        }
        EXPECT_EQ(player->m_YawDegrees, 0.0f);
        EXPECT_EQ(player->m_PitchDegrees, 0.0f);
        c.back(*this);
        engine.AddMouseMovement(10.0f, 10.0f);
        Frame();
        EXPECT_NEAR(player->m_YawDegrees, 0.22f, 1e-4f);
        EXPECT_NEAR(player->m_PitchDegrees, 0.22f, 1e-4f);
    }
}

// With mouse look off, the free-look key held in play and let go once the
// player watches or lies down leaves the mouse's pitch off; pressed there,
// it turns it on.
TEST_F(LocalFrameTest, FreeLookFollowsTheKeyWhileWatchingOrDown) {
    GameSettings& settings = shell->GetGameSettings();
    settings.SetMouseLook(0);
    settings.SetLookSpring(0);
    settings.m_InvertMouse = 0;
    settings.m_TurnRate = settings.m_LookUpRate = 0.0f;
    GuiCursor::SetActive(false);
    const uint32_t key = static_cast<uint32_t>(commands::kMouseLook);
    for (int32_t state : {10, 11, 4}) {
        SCOPED_TRACE(state);
        player->m_LifeState = player->m_PreviousLifeState = 3;
        player->m_PitchDegrees = player->m_Pitch = 0.0f;
        g_ActiveCommands.Set(key);
        Frame();
        player->m_LifeState = player->m_PreviousLifeState = state;
        g_ActiveCommands.Clear(key);
        engine.AddMouseMovement(0.0f, 100.0f);
        Frame();
        EXPECT_EQ(player->m_PitchDegrees, 0.0f) << "let go";
        g_ActiveCommands.Set(key);
        engine.AddMouseMovement(0.0f, 100.0f);
        Frame();
        EXPECT_NEAR(player->m_PitchDegrees, 2.2f, 1e-4f) << "pressed";
        g_ActiveCommands.Clear(key);
    }
}

TEST_F(LocalFrameTest, JumpsNeedGroundASecondAndAFreshPress) {
    struct Step {
        const char* name;
        float wait;
        bool held;
        bool air;
        bool jumps;
    };
    const Step steps[] = {
        {"first press", 2.0f, true, false, true},
        {"held: no repeat", 2.0f, true, false, false},
        {"released", 0.1f, false, false, false},
        {"a fresh press", 0.1f, true, false, true},
        {"released again", 0.1f, false, false, false},
        {"within a second of the last", 0.1f, true, false, false},
        {"released once more", 0.1f, false, false, false},
        {"in the air", 2.0f, true, true, false},
        {"released in the air", 0.1f, false, true, false},
        {"on the ground again", 2.0f, true, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        PlaceAt(Vector3(0.0f, kHalfHeight + (step.air ? 200.0f : 0.0f), 0.0f));
        Frame(step.wait);  // the movement learns the ground
        engine.ClearClientMessages();
        if (step.held) g_ActiveCommands.Set(commands::kJump);
        else g_ActiveCommands.Clear(commands::kJump);
        Frame(0.01f);
        EXPECT_EQ(Sent(MID_PLAYER_SET_STATE).size(), step.jumps ? 1u : 0u);
    }
    g_ActiveCommands.ClearAll();
}

}  // namespace

namespace {

// Out of play, dead or looking through a team-mate's eyes, the movement no
// longer runs and its ground is what it last was: a jump key there neither
// starts a jump at the body left behind nor tells the server of one.
TEST_F(LocalFrameTest, OnlyAPlayerInPlayJumps) {
    for (int32_t state : {8, 0, 1, 2, 9}) {
        SCOPED_TRACE(state);
        player->ChangeLifeState(3);
        PlaceAt(Vector3(0.0f, kHalfHeight, 0.0f));
        Frame(2.0f);  // on the ground
        player->ChangeLifeState(state);
        Frame(2.0f);
        engine.ClearClientMessages();
        core().ClearErrors();
        g_ActiveCommands.Set(commands::kJump);
        Frame(0.01f);
        g_ActiveCommands.Clear(commands::kJump);
        EXPECT_TRUE(Sent(MID_PLAYER_SET_STATE).empty());
        EXPECT_EQ(player->m_JumpMarker, 0);
        EXPECT_EQ(player->m_Commands & cf::kJump, 0u);
        EXPECT_TRUE(FootstepsAsked(core()).empty());
    }
}

}  // namespace
