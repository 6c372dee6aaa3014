#include "common/player_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"
#include "tests/support/test_values.h"

#if defined(KN_CLIENT_BUILD)
#include "tests/support/client_services_double.h"
#endif

namespace {

#if defined(KN_CLIENT_BUILD)
constexpr uint32_t kStrafeLeft = 0x20;  // the strafe roll is the client's
constexpr uint32_t kStrafeRight = 0x40;
#endif
constexpr uint32_t kCommandCrouch = 0x80;
using kntest::kPi;
constexpr float kFrame = 0.05f;

using kntest::ExpectVector;

// A living character at the origin whose camera the view places. The body's
// position is kept both on the engine object (client) and in the character
// (what the server build reads).
class ViewTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        character = characters.Make(0, 0);
        character->m_LifeState = 3;
        object = character->object;
        view.Init(object, character);
        core().SetFrameTime(kFrame);
        SetTime(10.0f);
    }

    void SetTime(float t) { core().SetTime(t); }
    void PlaceBody(const Vector3& pos, float yaw = 0.0f) {
        engine.SetObjectPos(object, pos);
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, 0.0f, yaw, 0.0f);
        engine.SetObjectRotation(object, rotation);
        character->m_Position = pos;
        g_pEngineMath->GetRotationVectors(rotation, nullptr, nullptr, &character->m_Forward);
    }
    void Settle() {
        for (int i = 0; i < 40; ++i) view.Update();
    }
    Vector3 Forward(const Rotation& rotation) {
        Vector3 forward;
        g_pEngineMath->GetRotationVectors(rotation, nullptr, nullptr, &forward);
        return forward;
    }
    static Rotation Yawed(float yaw) {
        Rotation r;
        g_pEngineMath->SetupEuler(&r, 0.0f, yaw, 0.0f);
        return r;
    }

    kntest::CharacterFactory characters{engine};
    kntest::TestCharacter* character = nullptr;
    ObjectHandle object = nullptr;
    PlayerView view;
};

TEST_F(ViewTest, UpdateNeedsABoundObject) {
    PlayerView unbound;
    EXPECT_FALSE(unbound.Update());
    EXPECT_TRUE(view.Update());
    EXPECT_EQ(view.GetMode(), PlayerView::MODE_FIRST_PERSON);
}

// Crouching lowers the eye at once; rising trails by at most 30 units and
// climbs at (lag / 0.1) per second, but never slower than 140.
TEST_F(ViewTest, EyeDropsAtOnceAndRisesSmoothly) {
    PlaceBody(Vector3());
    Settle();
    ASSERT_FLOAT_EQ(view.GetCameraPos().y, 55.0f);

    struct Step {
        float body;
        uint32_t flags;
        float eye;
    };
    const Step steps[] = {
        {0.0f, kCommandCrouch, 30.0f},   // crouch: the same frame
        {0.0f, 0, 42.5f},         // standing up: lag 25 gives 250 units/s
        {0.0f, 0, 49.5f},         // lag 12.5: the 140 units/s floor
        {0.0f, 0, 55.0f},         // within a step of the target: the target
        {50.0f, 0, 90.0f},        // step up 50: jumps to 30 below, then 300 units/s
        {50.0f, 0, 97.5f},
        {50.0f, 0, 105.0f},       // 104.5 would be within a unit: the target
        {0.0f, 0, 55.0f},         // stepping down: at once
        {0.8f, 0, 55.8f},         // a rise of a unit or less: at once
    };
    for (const Step& s : steps) {
        character->m_CommandFlags = s.flags;
        PlaceBody(Vector3(3.0f, s.body, -4.0f));
        view.Update();
        ExpectVector(view.GetCameraPos(), Vector3(3.0f, s.eye, -4.0f));
    }
}

TEST_F(ViewTest, DownedCharacterKeepsItsEyeHeight) {
    PlaceBody(Vector3());
    character->m_CommandFlags = kCommandCrouch;
    view.Update();
    ASSERT_FLOAT_EQ(view.GetViewOffset().y, 30.0f);
    for (int32_t state : {4, 7, 10, 11}) {
        character->m_LifeState = state;
        character->m_CommandFlags = 0;
        view.Update();
        EXPECT_FLOAT_EQ(view.GetViewOffset().y, 30.0f) << state;
    }
    character->m_LifeState = 3;
    view.Update();
    EXPECT_FLOAT_EQ(view.GetViewOffset().y, 55.0f);
}

// Chase camera: 150 units behind the target unless a wall is nearer, then
// kept 30 units off every surface along the view's axes.
TEST_F(ViewTest, ChaseCameraStopsThirtyUnitsFromAWall) {
    const Vector3 target(0.0f, 40.0f, 0.0f);
    const Vector3 open = view.GetChasePosition(target, Yawed(kPi));
    ExpectVector(open, Vector3(0.0f, 40.0f, 150.0f));

    core().AddWallAhead(100.0f);  // facing -z, 100 units behind a target that looks along -z
    const Vector3 clipped = view.GetChasePosition(target, Yawed(kPi + 0.0001f));
    ExpectVector(clipped, Vector3(0.0f, 40.0f, 70.0f), 0.05f);
}

TEST_F(ViewTest, ClippingPushesAPointOffSurfacesOnEveryAxis) {
    core().AddWallAhead(100.0f);
    core().AddFloor(0.0f);
    struct Case {
        Vector3 point;
        float yaw;
        Vector3 expected;
    };
    const Case cases[] = {
        {{0.0f, 40.0f, 90.0f}, 0.0f, {0.0f, 40.0f, 70.0f}},  // wall 10 ahead
        {{0.0f, 40.0f, 80.0f}, 0.0f, {0.0f, 40.0f, 70.0f}},  // wall 20 ahead
        {{0.0f, 40.0f, 90.0f}, kPi, {0.0f, 40.0f, 70.0f}},   // wall 10 behind
        {{0.0f, 10.0f, 0.0f}, 0.0f, {0.0f, 30.0f, 0.0f}},    // floor 10 below
        {{0.0f, 40.0f, 50.0f}, 0.0f, {0.0f, 40.0f, 50.0f}},  // nothing within 30
    };
    for (const Case& c : cases) {
        Vector3 point = c.point;
        view.ClipCameraToWorld(&point, Yawed(c.yaw));
        ExpectVector(point, c.expected, 0.05f);
    }
}

TEST_F(ViewTest, CameraRaysPassObjectsMarkedBothWays) {
    struct Case {
        uint32_t userFlags;
        bool stops;
    };
    const Case cases[] = {{0x14, false}, {0x10, true}, {0x4, true}, {0x0, true}};
    float z = 0.0f;
    for (const Case& c : cases) {
        z += 1000.0f;  // each case far from the others
        ObjectCreateRecord record;
        record.m_Flags = OF_RAY_HIT;
        record.m_Pos = Vector3(0.0f, 40.0f, z - 60.0f);
        ObjectHandle blocker = core().CreatePlainObject(record);
        g_pEnginePhysics->SetObjectDims(blocker, Vector3(20.0f, 20.0f, 5.0f));
        engine.SetObjectUserFlags(blocker, c.userFlags);
        EXPECT_EQ(PlayerView::CameraRayFilter(blocker, nullptr), !(c.userFlags == 0x14));

        const Vector3 camera = view.GetChasePosition(Vector3(0.0f, 40.0f, z), Rotation());
        EXPECT_EQ(camera.z > z - 100.0f, c.stops) << std::hex << c.userFlags;
    }
}

TEST_F(ViewTest, ChasePositionIsCachedForTheSameInputs) {
    const Vector3 target(0.0f, 40.0f, 0.0f);
    const Rotation away = Yawed(kPi);
    const Vector3 first = view.GetChasePosition(target, away);
    core().AddWallAhead(100.0f);
    ExpectVector(view.GetChasePosition(target, away), first);
    const Vector3 moved = view.GetChasePosition(Vector3(0.0f, 41.0f, 0.0f), away);
    EXPECT_LT(moved.z, 100.0f);
}

// Chase and look: the camera eases a quarter of the way each frame and turns to the body.
TEST_F(ViewTest, ChaseAndLookEasesInAndFacesTheBody) {
    PlaceBody(Vector3(0.0f, 40.0f, 0.0f), kPi);
    view.SetMode(PlayerView::MODE_CHASE_LOOK);
    ASSERT_TRUE(view.Update());
    ExpectVector(view.GetCameraPos(), Vector3(0.0f, 10.0f, 37.5f));
    Vector3 toBody = Vector3(0.0f, 40.0f, 0.0f) - view.GetCameraPos();
    toBody.SetLength(1.0f);
    ExpectVector(Forward(view.GetCameraRotation()), toBody);

    ASSERT_TRUE(view.Update());
    ExpectVector(view.GetCameraPos(), Vector3(0.0f, 17.5f, 65.625f));
    EXPECT_EQ(view.GetMode(), PlayerView::MODE_CHASE_LOOK);
}

#if defined(KN_SERVER_BUILD)

// The server keeps first person and chase-and-look; other modes place nothing.
TEST_F(ViewTest, ServerHasModesZeroAndThreeOnly) {
    PlaceBody(Vector3(5.0f, 0.0f, 5.0f));
    character->m_Pitch = 0.3f;
    character->m_Yaw = 1.0f;
    Settle();
    const Vector3 eye = view.GetCameraPos();
    ExpectVector(eye, Vector3(5.0f, 55.0f, 5.0f));
    Rotation expected;
    g_pEngineMath->SetupEuler(&expected, 0.3f, 1.0f, 0.0f);
    EXPECT_EQ(view.GetCameraRotation(), expected);

    for (int32_t mode : {1, 2, 5}) {
        view.SetMode(mode);
        EXPECT_FALSE(view.Update()) << mode;
        ExpectVector(view.GetCameraPos(), eye);
    }
    view.SetMode(PlayerView::MODE_CHASE_LOOK);
    EXPECT_TRUE(view.Update());
    EXPECT_NE(view.GetCameraPos().z, eye.z);
}

#else

TEST_F(ViewTest, ChaseBehindUsesTheCharactersAnglesAndPlaceAtEyeReturnsToFirstPerson) {
    PlaceBody(Vector3(0.0f, 40.0f, 0.0f));
    character->m_Yaw = kPi;
    view.SetMode(PlayerView::MODE_CHASE_BEHIND);
    ASSERT_TRUE(view.Update());
    EXPECT_EQ(view.GetCameraRotation(), Yawed(kPi));
    ExpectVector(view.GetCameraPos(), Vector3(0.0f, 10.0f, 37.5f));

    // Mode 2: the update leaves the camera; placing it puts it at the eye at once.
    view.SetMode(PlayerView::MODE_PLACE_AT_EYE);
    const Vector3 before = view.GetCameraPos();
    ASSERT_TRUE(view.Update());
    ExpectVector(view.GetCameraPos(), before);
    view.PlaceCamera(Vector3(999.0f, 999.0f, 999.0f));
    ExpectVector(view.GetCameraPos(), Vector3(0.0f, 95.0f, 0.0f));
    EXPECT_EQ(view.GetMode(), PlayerView::MODE_FIRST_PERSON);
}

// Kicks: a fade kick blends in over 15 % of its length (at most 0.4 s) and
// fades out, leaving the aim alone; a recoil kick moves the aim for good.
class KickTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        kntest::SetWeaponKickSetting(1);
        PlaceBody(Vector3());
        Settle();
        character->m_Pitch = 0.1f;
    }
    void TearDown() override {
        kntest::SetWeaponKickSetting(1);
        ViewTest::TearDown();
    }
    // The view after a frame at that time.
    void At(float t) {
        SetTime(t);
        view.Update();
    }
};

TEST_F(KickTest, FourSecondKickBlendsInOverPointFourSeconds) {
    view.AddKick(1.0f, 0.2f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
    EXPECT_FLOAT_EQ(view.GetKickBlendIn(), 0.15f);
    view.AddKick(4.0f, 0.2f, 0.1f, 0.04f, 0.0f, false, PlayerView::KICK_FADE);
    EXPECT_FLOAT_EQ(view.GetKickBlendIn(), 0.4f);

    struct Frame {
        float t, pitch, yaw, roll;
    };
    const Frame frames[] = {
        {10.2f, 0.2f, 0.05f, 0.02f},  // half-way through the blend-in
        {10.4f, 0.3f, 0.1f, 0.04f},   // fully in at 0.4 s, not 0.6 s
        {12.2f, 0.2f, 0.05f, 0.02f},  // half faded
        {14.0f, 0.1f, 0.0f, 0.0f},    // over
    };
    for (const Frame& f : frames) {
        At(f.t);
        EXPECT_NEAR(view.GetPitch(), f.pitch, 1e-4f) << f.t;
        EXPECT_NEAR(view.GetYaw(), f.yaw, 1e-4f) << f.t;
        EXPECT_NEAR(view.GetRoll(), f.roll, 1e-4f) << f.t;
        EXPECT_FLOAT_EQ(character->m_Pitch, 0.1f) << "a fade kick leaves the aim";
    }
    EXPECT_FALSE(view.IsKickRunning());
    EXPECT_EQ(view.GetKickKind(), PlayerView::KICK_FADE);
}

TEST_F(KickTest, RecoilMovesTheAimForGood) {
    character->m_Pitch = 0.0f;
    view.AddKick(1.0f, -0.1f, 0.04f, 0.0f, 0.0f, false, PlayerView::KICK_RECOIL);
    At(10.5f);
    EXPECT_NEAR(character->m_Pitch, -0.05f, 1e-4f);
    EXPECT_NEAR(character->m_Yaw, 0.02f, 1e-4f);
    At(10.75f);
    EXPECT_NEAR(character->m_Pitch, -0.075f, 1e-4f);
    At(11.0f);
    EXPECT_FALSE(view.IsKickRunning());
    EXPECT_NEAR(character->m_Pitch, -0.075f, 1e-4f);
    EXPECT_NEAR(view.GetPitch(), -0.075f, 1e-4f);
}

TEST_F(KickTest, RecoilDuringAFadeIsIgnored) {
    view.AddKick(2.0f, 0.2f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
    At(10.1f);
    view.AddKick(1.0f, -0.5f, 0.3f, 0.0f, 0.0f, true, PlayerView::KICK_RECOIL);
    EXPECT_EQ(view.GetKickKind(), PlayerView::KICK_FADE);
    At(10.3f);  // end of the blend-in: the fade's full target
    EXPECT_NEAR(view.GetPitch(), 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(character->m_Pitch, 0.1f);
    EXPECT_FLOAT_EQ(character->m_Yaw, 0.0f);
}

TEST_F(KickTest, BlendedFadeStartsFromTheRunningKick) {
    for (bool blend : {false, true}) {
        SCOPED_TRACE(blend);
        SetTime(20.0f);
        view.AddKick(4.0f, 0.2f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
        At(20.4f);
        ASSERT_NEAR(view.GetPitch(), 0.3f, 1e-4f);
        view.AddKick(1.0f, 0.1f, 0.0f, 0.0f, 0.0f, blend, PlayerView::KICK_FADE);
        At(20.6f);  // past the new kick's blend-in (0.15 s), fading from its target
        const float f = 1.0f - (0.2f - 0.15f) / 0.85f;
        EXPECT_NEAR(view.GetPitch(), 0.1f + f * (blend ? 0.3f : 0.1f), 1e-4f);
        At(30.0f);
    }
    // A fade kick may replace a running recoil kick.
    view.AddKick(1.0f, -0.1f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_RECOIL);
    view.AddKick(1.0f, 0.1f, 0.0f, 0.0f, 0.0f, true, PlayerView::KICK_FADE);
    EXPECT_EQ(view.GetKickKind(), PlayerView::KICK_FADE);
}

// The aim's yaw is kept within a turn, so it may jump a whole turn between
// frames as the player turns across it: a blended kick then starts from the
// short way round and does not spin the view.
TEST_F(KickTest, ABlendedKickAcrossTheYawsSeamDoesNotSpinTheView) {
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        SetTime(20.0f);
        character->m_Yaw = side * 3.13f;
        view.AddKick(4.0f, 0.2f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
        At(20.4f);
        character->m_Yaw = -side * 3.13f;  // a small turn across the seam
        view.AddKick(1.0f, 0.1f, 0.0f, 0.0f, 0.0f, true, PlayerView::KICK_FADE);
        for (float t : {20.5f, 20.6f, 20.8f}) {
            At(t);
            EXPECT_LT(std::fabs(std::remainder(view.GetYaw() - character->m_Yaw, 2.0f * 3.14159265f)), 0.05f) << t;
        }
        At(30.0f);
    }
}

// Both kick formulas divide by the duration: no time, no kick.
TEST_F(KickTest, KickWithoutDurationIsIgnored) {
    const float durations[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
    for (float duration : durations) {
        for (int32_t kind : {PlayerView::KICK_FADE, PlayerView::KICK_RECOIL}) {
            view.AddKick(duration, 0.5f, 0.5f, 0.5f, 5.0f, false, kind);
            EXPECT_FALSE(view.IsKickRunning());
            At(10.0f);
            EXPECT_FLOAT_EQ(view.GetPitch(), 0.1f);
            EXPECT_FLOAT_EQ(character->m_Pitch, 0.1f);
            EXPECT_TRUE(std::isfinite(view.GetCameraPos().z));
        }
    }
    // Nor does one cut a running kick short.
    view.AddKick(2.0f, 0.2f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
    view.AddKick(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, PlayerView::KICK_FADE);
    EXPECT_TRUE(view.IsKickRunning());
}

TEST_F(KickTest, PitchIsClampedOnlyWhileAKickRuns) {
    character->m_Pitch = 1.6f;
    At(10.0f);
    EXPECT_FLOAT_EQ(view.GetPitch(), 1.6f);
    view.AddKick(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
    At(10.5f);
    EXPECT_FLOAT_EQ(view.GetPitch(), 1.55334f);
    At(11.0f);  // the frame it ends
    EXPECT_FLOAT_EQ(view.GetPitch(), 1.55334f);
    At(11.1f);
    EXPECT_FLOAT_EQ(view.GetPitch(), 1.6f);
}

TEST_F(KickTest, WeaponKickOffMovesTheAnglesButNotTheCamera) {
    for (uint8_t setting : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(setting));
        kntest::SetWeaponKickSetting(setting);
        SetTime(20.0f);
        view.AddKick(4.0f, 0.2f, 0.0f, 0.0f, 10.0f, false, PlayerView::KICK_FADE);
        At(20.4f);
        EXPECT_NEAR(view.GetPitch(), 0.3f, 1e-4f);
        EXPECT_NEAR(view.GetCameraPos().z, setting ? 10.0f : 0.0f, 1e-3f);
        At(30.0f);
    }
}

// The kick's offset moves the camera along a pitched view for the frame only:
// the eye under it stays at its height, whatever the frame rate.
TEST_F(KickTest, KickOffsetAlongAPitchedViewDoesNotSinkTheEye) {
    Rotation looking;
    g_pEngineMath->SetupEuler(&looking, -0.6f, 0.0f, 0.0f);
    engine.SetObjectRotation(object, looking);
    const Vector3 forward = Forward(looking);
    ASSERT_GT(std::fabs(forward.y), 0.5f);
    for (float frame : {0.05f, 0.01f}) {
        SCOPED_TRACE(frame);
        core().SetFrameTime(frame);
        SetTime(20.0f);
        Settle();
        view.AddKick(4.0f, 0.0f, 0.0f, 0.0f, -10.0f, false, PlayerView::KICK_FADE);
        for (float t = 20.0f; t < 22.0f; t += frame) At(t);
        At(22.0f);
        const Vector3 expected = Vector3(0.0f, 55.0f, 0.0f) + forward * view.GetKickOffset();
        EXPECT_NEAR(view.GetKickOffset(), -5.5556f, 1e-3f);  // 1.6 s into its 3.6 s fade
        ExpectVector(view.GetCameraPos(), expected);
        At(30.0f);
        Settle();
        ExpectVector(view.GetCameraPos(), Vector3(0.0f, 55.0f, 0.0f));
    }
}

// The next world's clock may start below a kick left running in the last
// one (a new server counts from 0): its end time means nothing there. Kicks
// of either kind, running when the world was left or started in the front
// end (a shake with no character), do not reach the next world's view.
TEST_F(KickTest, AKickDoesNotOutliveItsWorld) {
    struct Case {
        int32_t kind;
        bool startedAfterLeaving;
    };
    for (const Case& c : {Case{PlayerView::KICK_FADE, false}, Case{PlayerView::KICK_RECOIL, false},
                          Case{PlayerView::KICK_FADE, true}}) {
        SCOPED_TRACE(c.kind * 2 + c.startedAfterLeaving);
        SetTime(500.0f);
        view.Init(object, character);
        character->m_Pitch = 0.1f;
        character->m_Yaw = 0.0f;
        if (!c.startedAfterLeaving) view.AddKick(4.0f, 0.3f, 0.2f, 0.05f, 5.0f, false, c.kind);
        At(500.1f);
        view.Init(nullptr, nullptr);  // leaving the world
        if (c.startedAfterLeaving) view.AddKick(4.0f, 0.3f, 0.2f, 0.05f, 5.0f, false, c.kind);
        character->m_Pitch = 0.1f;
        character->m_Yaw = 0.0f;
        SetTime(2.0f);  // the next world's clock
        view.Init(object, character);
        At(2.0f);
        EXPECT_FALSE(view.IsKickRunning());
        EXPECT_FLOAT_EQ(view.GetPitch(), 0.1f);
        EXPECT_FLOAT_EQ(view.GetYaw(), 0.0f);
        EXPECT_FLOAT_EQ(character->m_Pitch, 0.1f);
        EXPECT_FLOAT_EQ(view.GetKickOffset(), 0.0f);
        // A recoil kick is not refused as if the old fade still ran.
        view.AddKick(1.0f, -0.1f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_RECOIL);
        EXPECT_EQ(view.GetKickKind(), PlayerView::KICK_RECOIL);
        At(10.0f);
    }
}

TEST_F(KickTest, StrafeRollHoldsHalfADegreeAndReturnsToLevel) {
    struct Phase {
        uint32_t flags;
        float roll;
    };
    const Phase phases[] = {
        {kStrafeLeft, 0.008726646f},
        {kStrafeLeft | kStrafeRight, -0.008726646f},
        {0, 0.0f},
    };
    for (const Phase& p : phases) {
        character->m_CommandFlags = p.flags;
        for (int i = 0; i < 100; ++i) view.Update();
        EXPECT_EQ(view.GetRoll(), p.roll) << p.flags;
    }
    // One step from level: 0.1 rad/s.
    character->m_CommandFlags = kStrafeRight;
    view.Update();
    EXPECT_FLOAT_EQ(view.GetRoll(), -0.005f);
    // Not while a kick runs.
    view.AddKick(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, PlayerView::KICK_FADE);
    view.Update();
    EXPECT_FLOAT_EQ(view.GetRoll(), 0.0f);
}

#endif

}  // namespace
