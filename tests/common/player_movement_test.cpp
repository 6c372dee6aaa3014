#include "common/player_movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/player_class_table.h"
#include "common/world_volumes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"
#include "tests/support/test_values.h"

#if defined(KN_SERVER_BUILD)
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#endif

namespace {

constexpr uint32_t kForward = 0x1;
constexpr uint32_t kBack = 0x2;
constexpr uint32_t kJump = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kRight = 0x40;
constexpr uint32_t kCrouch = 0x80;
constexpr uint32_t kRun = 0x200;
constexpr uint32_t kLadder = VolumeKindBit(kVolumeClimbable);
constexpr float kBodyHeight = 40.0f;  // half-height: the feet are at the floor

enum class Ground { None, Floor, Slope45, Slope46 };

// A character standing (or hanging) at the origin with a distinct value in every
// cell of its speed matrix. On the server the character is an AI one unless a
// test says otherwise, so that the movement sets its velocity.
class MovementTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        for (int i = 0; i < PlayerClassTable::kSpeedValues; ++i) matrix[i] = 100.0f + 10.0f * static_cast<float>(i);
        character = characters.Make(0, 0);
        character->ai = true;
        object = character->object;
        engine.SetObjectPos(object, Vector3(0.0f, kBodyHeight, 0.0f));
        g_pEnginePhysics->SetObjectDims(object, Vector3(16.0f, kBodyHeight, 16.0f));
        movement.Init(object);
        movement.SetSpeedMatrix(matrix);
    }

    void Build(Ground ground, uint32_t surfaceType = 0) {
        switch (ground) {
            case Ground::None: break;
            case Ground::Floor: poly = core().AddFloor(0.0f, surfaceType); break;
            case Ground::Slope45: poly = core().AddSlope(45.0f, surfaceType); break;
            case Ground::Slope46: poly = core().AddSlope(46.0f, surfaceType); break;
        }
    }

    EngineResult Step(uint32_t flags, uint32_t mode = 0, const Rotation* rotation = nullptr) {
        return movement.Update(flags, mode, 0.05f, rotation, character);
    }

    standin::ObjectInfo Info() {
        standin::ObjectInfo info;
        core().Inspect(object, &info);
        return info;
    }
    void SetVelocity(const Vector3& v) { g_pEnginePhysics->SetVelocity(object, v); }
    float Cell(int row, int column) const { return matrix[row * PlayerClassTable::kSpeedColumns + column]; }

    static Rotation Pitched(float pitch) {
        Rotation r;
        g_pEngineMath->SetupEuler(&r, pitch, 0.0f, 0.0f);
        return r;
    }

    float matrix[PlayerClassTable::kSpeedValues] = {};
    kntest::CharacterFactory characters{engine};
    kntest::TestCharacter* character = nullptr;
    ObjectHandle object = nullptr;
    PolyHandle poly = NO_POLY;
    PlayerMovement movement;
};

using kntest::ExpectVector;

// Ground by the surface under the feet: 45 degrees still counts as ground, 46 is steep.
struct GroundCase {
    Ground ground;
    int32_t state;
};

class MovementGroundTest : public MovementTest, public ::testing::WithParamInterface<GroundCase> {};

std::string GroundName(const ::testing::TestParamInfo<GroundCase>& info) {
    static const char* const kNames[] = {"Air", "Floor", "Slope45", "Slope46"};
    return kNames[static_cast<int>(info.param.ground)];
}

TEST_P(MovementGroundTest, GroundStateBySlopeAndAccelerationOnAnySurface) {
    Build(GetParam().ground);
    ASSERT_EQ(Step(kForward), RESULT_OK);
    EXPECT_EQ(movement.GetGroundStateValue(), GetParam().state);
    EXPECT_EQ(movement.GetGroundState(), GetParam().state != 0);
    // Steep ground still accelerates as ground; only the air is slower.
    const float expected = GetParam().state != 0 ? 3000.0f : 300.0f;
    ExpectVector(Info().acceleration, Vector3(0.0f, 0.0f, expected));
}

INSTANTIATE_TEST_SUITE_P(Surfaces, MovementGroundTest,
                         ::testing::Values(GroundCase{Ground::None, 0}, GroundCase{Ground::Floor, 1},
                                           GroundCase{Ground::Slope45, 1}, GroundCase{Ground::Slope46, 2}),
                         GroundName);

TEST_F(MovementTest, GroundStateGivesTheObjectStoodOnAndTheSurfaceId) {
    Build(Ground::Floor, 17);
    ObjectHandle crate = core().CreatePlainObject(ObjectCreateRecord());
    core().SetPolyObject(poly, crate);
    Step(0);
    ObjectHandle standingOn = nullptr;
    int32_t surface = -1;
    EXPECT_TRUE(movement.GetGroundState(&standingOn, &surface));
    EXPECT_EQ(standingOn, crate);
    EXPECT_EQ(surface, 17);

    // Stepping off: nothing stood on, no surface.
    engine.SetObjectPos(object, Vector3(0.0f, 500.0f, 0.0f));
    Step(0);
    EXPECT_FALSE(movement.GetGroundState(&standingOn, &surface));
    EXPECT_EQ(standingOn, nullptr);
    EXPECT_EQ(surface, 0);
}

#if defined(KN_CLIENT_BUILD)
// (The server's jump follows the character's jump state, not the ground.)
TEST_F(MovementTest, JumpIsRefusedOnSteepGround) {
    Build(Ground::Slope46);
    Step(kJump);
    EXPECT_FALSE(movement.IsJumpUsed());
    EXPECT_FLOAT_EQ(Info().velocity.y, 0.0f);
}
#endif

// The speed limit is the matrix cell of the keys held (row) and the stance (column).
struct SpeedCase {
    uint32_t flags;
    int row;     // -1: no movement keys, speed 0
    int column;
};

TEST_F(MovementTest, SpeedFromRowAndColumn) {
    Build(Ground::Floor);
    const SpeedCase cases[] = {
        {0, -1, 0},
        {kRun | kCrouch, -1, 0},
        {kForward, 1, 0},
        {kForward | kBack, 1, 0},
        {kBack | kRun, 2, 1},
        {kLeft, 3, 0},
        {kLeft | kRight | kCrouch, 3, 2},
        {kForward | kRight, 4, 0},  // strafing forward-right is row 4, not row 1
        {kForward | kLeft | kCrouch | kRun, 4, 3},
        {kBack | kRight | kCrouch, 5, 2},
        {kBack | kLeft | kForward | kRun, 4, 1},
    };
    for (const SpeedCase& c : cases) {
        Step(c.flags);
        EXPECT_FLOAT_EQ(Info().maxSpeed, c.row < 0 ? 0.0f : Cell(c.row, c.column)) << "flags 0x" << std::hex << c.flags;
    }
}

TEST_F(MovementTest, ClassRowScaledForArmourDrivesTheSpeed) {
    Build(Ground::Floor);
    PlayerClassTable::Bind();
    PlayerClassTable::TransposeSpeeds();
    const PlayerClassInfo* row = PlayerClassTable::Get(1);
    ASSERT_NE(row, nullptr);
    float scaled[PlayerClassTable::kSpeedValues];
    PlayerClassTable::ScaleSpeeds(row->m_SpeedScales[1], row->m_SpeedMatrix, scaled);
    movement.SetSpeedMatrix(scaled);

    Step(kForward | kRun);
    EXPECT_FLOAT_EQ(Info().maxSpeed, scaled[1 * 5 + 1]);
    Step(kBack | kLeft | kCrouch);
    EXPECT_FLOAT_EQ(Info().maxSpeed, scaled[5 * 5 + 2]);
}

TEST_F(MovementTest, WishDirectionFollowsTheGivenRotationInTheHorizontalPlane) {
    Build(Ground::Floor);
    // Looking down 30 degrees: the wish stays horizontal and full length.
    const Rotation down = Pitched(0.5236f);
    Step(kForward, 0, &down);
    ExpectVector(Info().acceleration, Vector3(0.0f, 0.0f, 3000.0f));
    Step(kRight | kBack, 0, &down);
    const float d = 3000.0f / std::sqrt(2.0f);
    ExpectVector(Info().acceleration, Vector3(d, 0.0f, -d));
    // Without a rotation the object's own (turned to face +x) is used.
    Rotation east;
    g_pEngineMath->SetupEuler(&east, 0.0f, 1.5707964f, 0.0f);
    engine.SetObjectRotation(object, east);
    Step(kForward);
    ExpectVector(Info().acceleration, Vector3(3000.0f, 0.0f, 0.0f));
}

TEST_F(MovementTest, ReleasingAllKeysStopsOnGroundButNotInTheAir) {
    Build(Ground::Floor);
    SetVelocity(Vector3(120.0f, -30.0f, 80.0f));
    Step(0);
    ExpectVector(Info().velocity, Vector3());
    ExpectVector(Info().acceleration, Vector3());

    engine.SetObjectPos(object, Vector3(0.0f, 500.0f, 0.0f));
    SetVelocity(Vector3(120.0f, -30.0f, 80.0f));
    Step(0);
    ExpectVector(Info().velocity, Vector3(120.0f, -30.0f, 80.0f));
}

// On a ladder the forward key climbs: up unless looking at -0.02 or lower;
// climbing down off the ground is straight down.
struct LadderCase {
    float forwardUp;  // the view's forward vector, vertical part
    Ground ground;
    float climb;          // expected vertical part of the wish
    bool keepsHorizontal;
};

class MovementLadderTest : public MovementTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(MovementLadderTest, ClimbsUpOrDownByTheViewAndDropsGravity) {
    const LadderCase& c = GetParam();
    Build(c.ground);
    const Rotation view = Pitched(-std::asin(c.forwardUp));
    ASSERT_EQ(Step(kForward, kLadder, &view), RESULT_OK);
    EXPECT_TRUE(movement.IsOnLadder());
    EXPECT_EQ(Info().flags0 & PlayerMovement::kObjectFlagGravity, 0u);

    const float horizontal = c.keepsHorizontal ? std::sqrt(1.0f - c.forwardUp * c.forwardUp) : 0.0f;
    Vector3 wish(0.0f, c.climb, horizontal);
    wish.SetLength(3000.0f);  // ground acceleration on a ladder, even in the air
    ExpectVector(Info().acceleration, wish, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Views, MovementLadderTest,
                         ::testing::Values(LadderCase{-0.019f, Ground::None, 1.0f, true},
                                           LadderCase{0.5f, Ground::None, 1.0f, true},
                                           LadderCase{-0.021f, Ground::None, -1.0f, false},
                                           LadderCase{-0.021f, Ground::Floor, -1.0f, true},
                                           LadderCase{-0.9f, Ground::None, -1.0f, false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(MovementTest, LadderCapsTheVelocityAndStopsWithoutKeys) {
    SetVelocity(Vector3(0.0f, 900.0f, 0.0f));
    Step(kForward, kLadder);
    ExpectVector(Info().velocity, Vector3(0.0f, Cell(1, 0), 0.0f));

    SetVelocity(Vector3(0.0f, 30.0f, 0.0f));  // below the cap: kept
    Step(kForward, kLadder);
    ExpectVector(Info().velocity, Vector3(0.0f, 30.0f, 0.0f));

    Step(0, kLadder);  // in the air, but on a ladder: stops at once
    ExpectVector(Info().velocity, Vector3());

    Step(0, 0);
    EXPECT_FALSE(movement.IsOnLadder());
    EXPECT_NE(Info().flags0 & PlayerMovement::kObjectFlagGravity, 0u);
}

TEST_F(MovementTest, JumpLaunchesOncePerPressOrLanding) {
    Build(Ground::Floor);
    const float launch = Cell(1, PlayerClassTable::kJumpColumn);
#if defined(KN_CLIENT_BUILD)
    Step(kForward | kJump);
    EXPECT_FLOAT_EQ(Info().velocity.y, launch);
    EXPECT_FLOAT_EQ(Info().maxSpeed, launch);
    EXPECT_TRUE(movement.IsJumpUsed());

    SetVelocity(Vector3());
    Step(kForward | kJump);  // still held: no second jump
    EXPECT_FLOAT_EQ(Info().velocity.y, 0.0f);

    Step(kForward);  // released
    EXPECT_FALSE(movement.IsJumpUsed());
    SetVelocity(Vector3(0.0f, 5000.0f, 0.0f));
    Step(kForward | kJump);  // faster upward already: kept (then clamped)
    EXPECT_FLOAT_EQ(Info().velocity.y, 2048.0f);
    EXPECT_TRUE(movement.IsJumpUsed());
#else
    // The server follows the character's jump state and asks for no ground.
    engine.SetObjectPos(object, Vector3(0.0f, 500.0f, 0.0f));
    character->m_JumpState = 3;
    Step(kForward);
    EXPECT_FLOAT_EQ(Info().velocity.y, launch);
    EXPECT_TRUE(movement.IsJumpUsed());

    SetVelocity(Vector3());
    Step(kForward);  // still airborne: no second jump
    EXPECT_FLOAT_EQ(Info().velocity.y, 0.0f);

    character->m_JumpState = 2;  // landing clears the jump
    Step(kForward);
    EXPECT_FALSE(movement.IsJumpUsed());
    character->m_JumpState = 3;
    Step(kForward);
    EXPECT_FLOAT_EQ(Info().velocity.y, launch);

    // A jump whose landing the movement never saw (the character died in the
    // air and was spawned again, jump state 0) does not use up the next one.
    character->m_JumpState = 0;
    Step(kForward);
    EXPECT_FALSE(movement.IsJumpUsed());
    SetVelocity(Vector3());
    character->m_JumpState = 3;
    Step(kForward);
    EXPECT_FLOAT_EQ(Info().velocity.y, launch);
#endif
}

TEST_F(MovementTest, VerticalSpeedIsClampedTo2048) {
    engine.SetObjectPos(object, Vector3(0.0f, 500.0f, 0.0f));  // in the air: nothing stops it
    const float cases[][2] = {{-5000.0f, -2048.0f}, {5000.0f, 2048.0f}, {-2048.0f, -2048.0f}, {-300.0f, -300.0f}};
    for (const auto& c : cases) {
        SetVelocity(Vector3(1.0f, c[0], 2.0f));
        Step(0);
        ExpectVector(Info().velocity, Vector3(1.0f, c[1], 2.0f));
    }
}

TEST_F(MovementTest, NothingMovesUntilTheMatrixIsBound) {
    Build(Ground::Floor);
    PlayerMovement unbound;
    unbound.Init(object);
    SetVelocity(Vector3(5.0f, 6.0f, 7.0f));
    const standin::ObjectInfo before = Info();

    EXPECT_EQ(unbound.Update(kForward | kJump, kLadder, 0.05f, nullptr, character), RESULT_ERROR);
    const standin::ObjectInfo after = Info();
    ExpectVector(after.velocity, before.velocity);
    ExpectVector(after.acceleration, before.acceleration);
    EXPECT_EQ(after.maxSpeed, before.maxSpeed);
    EXPECT_EQ(after.flags0, before.flags0);
    EXPECT_FALSE(unbound.GetGroundState());
    EXPECT_FALSE(unbound.IsJumpUsed());

    PlayerMovement noObject;
    noObject.SetSpeedMatrix(matrix);
    EXPECT_EQ(noObject.Update(kForward, 0, 0.05f, nullptr, character), RESULT_ERROR);
}

#if defined(KN_CLIENT_BUILD)

TEST_F(MovementTest, ClientAlwaysSetsVelocityAndAcceleration) {
    Build(Ground::Floor);
    character->ai = false;
    Step(kForward | kJump);
    EXPECT_FLOAT_EQ(Info().velocity.y, Cell(1, 4));
    ExpectVector(Info().acceleration, Vector3(0.0f, 0.0f, 3000.0f));
}

#else

// The server moves a character itself only for AI characters and in game
// types 1 and 3; otherwise the engine simulates the client's own movement.
class MovementServerShellTest : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        core().SetDataRoot(dir.path().string());
        core().SetWriteRoot(dir.path().string());
        g_pObjectDLLEngine = &engine;
        shell = std::make_unique<GameServerShell>();
    }
    void TearDown() override {
        shell.reset();
        g_pObjectDLLEngine = nullptr;
        MovementTest::TearDown();
    }
    void SetGameType(int32_t type) {
        for (int i = 0; i < 4; ++i)
            shell->m_StartRecord[GameServerShell::kGameTypeOffset + i] = static_cast<uint8_t>(type >> (8 * i));
    }

    kntest::TempDir dir;
    std::unique_ptr<GameServerShell> shell;
};

TEST_F(MovementServerShellTest, VelocityIsSetForAiOrSinglePlayerTypesOnly) {
    Build(Ground::Floor);
    struct Case {
        int32_t gameType;
        bool ai;
        bool applies;
    };
    const Case cases[] = {{0, false, false}, {2, false, false}, {4, false, false}, {1, false, true},
                          {3, false, true},  {0, true, true},   {4, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        SetGameType(c.gameType);
        ASSERT_EQ(shell->GetGameType(), c.gameType);
        character->ai = c.ai;
        SetVelocity(Vector3(0.0f, -5000.0f, 0.0f));
        g_pEnginePhysics->SetAcceleration(object, Vector3());
        Step(kForward | kRun);
        EXPECT_FLOAT_EQ(Info().velocity.y, c.applies ? -2048.0f : -5000.0f) << "ai " << c.ai;
        EXPECT_EQ(Info().acceleration.z == 3000.0f, c.applies) << "ai " << c.ai;
        EXPECT_FLOAT_EQ(Info().maxSpeed, Cell(1, 1)) << "the speed limit is set for everyone";
    }
}

TEST_F(MovementTest, WithoutAShellOnlyAiCharactersAreMoved) {
    Build(Ground::Floor);
    character->ai = false;
    SetVelocity(Vector3(0.0f, 0.0f, 7.0f));
    Step(0);
    EXPECT_FLOAT_EQ(Info().velocity.z, 7.0f);
    EXPECT_FLOAT_EQ(Info().maxSpeed, 0.0f);
}

#endif

}  // namespace
