// The client's rotators: read from the world file before loading, started and
// stopped by the server's messages 36 and 37 (as the server's rotator writes
// them: index, object, ramp start time, speed at the ramp start, -1.0 for the
// initial state), turning their objects on a stepped clock.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "clientshell/client_rotators.h"
#include "clientshell/game_client_shell.h"
#include "common/message_ids.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using standin::WorldBool;
using standin::WorldReal;
using standin::WorldRotation;

standin::WorldFileObject RotatorObject(const Vector3& axisRotation, float top, float acceleration, float deceleration,
                                       bool on) {
    return {"Rotator",
            {WorldRotation("AxisOfRotationYPitch", axisRotation), WorldReal("TopSpeed", top),
             WorldReal("Acceleration", acceleration), WorldReal("Deceleration", deceleration), WorldBool("On", on)}};
}

class ClientRotatorTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        Start();
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        core().SetTime(10.0f);
    }
    // A world of three rotators about x (top speeds 90, 60, 30 degrees a
    // second; acceleration 30, deceleration 45), loaded and entered.
    void EnterThreeRotators(const char* world = "worlds/turning.dat") {
        core().SetVirtualFile(world, standin::BuildWorldFile({RotatorObject({0, 0, 0}, 90, 30, 45, true),
                                                             RotatorObject({0, 0, 0}, 60, 30, 45, false),
                                                             RotatorObject({0, 0, 0}, 30, 30, 45, false)}));
        shell->PreLoadWorld(world);
        shell->OnEnterWorld();
    }
    ClientRotatorList& List() { return *shell->m_pRotators; }
    ObjectHandle Thing() {
        ObjectCreateRecord record;
        return core().CreatePlainObject(record);
    }
    // Degrees the object has turned about x since its forward pointed along z.
    float Turned(ObjectHandle object) {
        Rotation rotation;
        g_pEngine->GetObjectRotation(object, &rotation);
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
        return std::atan2(std::fabs(forward.y), forward.z) * 57.29578f;
    }
    // One client frame `seconds` later.
    void Frame(float seconds) {
        core().SetTime(core().Time() + seconds);
        shell->Update();
    }
    void Effect(ObjectHandle object, uint8_t id, int index, float start, float speed) {
        const std::vector<uint8_t> bytes =
            kntest::WireBytes(core()).B(id).B(index).O(object).F(start).F(speed).Get();
        auto reader = core().MakeReader(bytes);
        shell->OnSpecialEffectMessage(object, reader.get());
    }
    void Message(uint8_t id, int index, ObjectHandle object, float start, float speed) {
        const std::vector<uint8_t> bytes =
            kntest::WireBytes(core()).B(0).B(index).O(object).F(start).F(speed).Get();
        auto reader = core().MakeReader(bytes);
        shell->OnMessage(id, reader.get());
    }
};

TEST_F(ClientRotatorTest, WorldRotatorsJoinTheListInFileOrderAndGoWithTheWorld) {
    core().SetVirtualFile("worlds/first.dat",
                          standin::BuildWorldFile({RotatorObject({0, 0, 0}, 90, 10, 20, true),
                                                   RotatorObject({0, 1.5707964f, 0}, 45, 5, 6, false)}));
    shell->PreLoadWorld("worlds/first.dat");
    ASSERT_EQ(List().Count(), 2);
    const ClientRotator* first = List().GetAt(0);
    const ClientRotator* turned = List().GetAt(1);
    EXPECT_NEAR(first->m_Axis.x, 1.0f, 1e-5f) << "the right vector of the axis rotation";
    EXPECT_NEAR(std::fabs(turned->m_Axis.z), 1.0f, 1e-5f);
    EXPECT_NEAR(turned->m_Axis.x, 0.0f, 1e-5f);
    EXPECT_EQ(first->m_TopSpeed, 90.0f);
    EXPECT_EQ(first->m_Acceleration, 10.0f);
    EXPECT_EQ(first->m_Deceleration, 20.0f);
    EXPECT_EQ(first->m_Value, 1.0f);
    EXPECT_EQ(turned->m_Value, 0.0f);
    for (const ClientRotator* rotator : {first, turned}) {
        EXPECT_EQ(rotator->m_State, RotatorBase::STOPPED);
        EXPECT_EQ(rotator->m_hObject, nullptr);
    }
    shell->OnEnterWorld();
    const ObjectHandle object = Thing();
    Effect(object, MID_ROTATOR_START, 0, -1.0f, -1.0f);
    shell->OnExitWorld();
    EXPECT_EQ(List().Count(), 0);
    Frame(0.5f);
    EXPECT_EQ(Turned(object), 0.0f) << "no rotator of a world left turns its object";
    // The server numbers the live rotators: the next world's count from 0 again.
    EnterThreeRotators();
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(List().GetAt(0)->m_TopSpeed, 90.0f);
    EXPECT_EQ(List().GetAt(2)->m_TopSpeed, 30.0f);
}

// The ramps on a stepped clock, each rotator bound by its start or stop.
TEST_F(ClientRotatorTest, RampsTurnTheBoundObject) {
    struct Step {
        float seconds;
        float turned;  // degrees since the message (below 180), 0.05 either way
        int32_t state;
    };
    struct Case {
        const char* name;
        uint8_t id;
        float start, speed;  // the message's floats
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // Rotator 0: 90 degrees a second from the next frame on.
        {"initial start at top speed", MID_ROTATOR_START, -1.0f, -1.0f,
         {{0.0f, 0.0f, RotatorBase::FULL_SPEED}, {0.1f, 9.0f, RotatorBase::FULL_SPEED},
          {0.5f, 54.0f, RotatorBase::FULL_SPEED}}},
        // From 45 up at 30 a second: top speed after 1.5 s. A frame turns by
        // its length at the speed the ramp has reached by its end.
        {"start from half the top speed", MID_ROTATOR_START, 12.0f, 45.0f,
         {{1.0f, 75.0f, RotatorBase::ACCELERATING}, {0.4f, 75.0f + 0.4f * 87.0f, RotatorBase::ACCELERATING},
          {0.1f, 109.8f + 9.0f, RotatorBase::FULL_SPEED}, {0.5f, 118.8f + 45.0f, RotatorBase::FULL_SPEED}}},
        // From 90 down at 45 a second: stopped after 2 s, having turned 90 degrees.
        {"stop from top speed", MID_ROTATOR_STOP, 12.0f, 90.0f,
         {{1.0f, 45.0f, RotatorBase::DECELERATING}, {1.0f, 45.0f, RotatorBase::STOPPED},
          {1.0f, 45.0f, RotatorBase::STOPPED}}},
        // The initial stop: nothing turns.
        {"initial stop", MID_ROTATOR_STOP, -1.0f, -1.0f,
         {{0.5f, 0.0f, RotatorBase::STOPPED}, {0.5f, 0.0f, RotatorBase::STOPPED}}},
    };
    EnterThreeRotators();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle object = Thing();
        Effect(object, c.id, 0, c.start, c.speed);
        EXPECT_EQ(List().GetAt(0)->m_hObject, object);
        for (const Step& step : c.steps) {
            Frame(step.seconds);
            EXPECT_NEAR(Turned(object), step.turned, 0.05f) << "after " << step.seconds;
            EXPECT_EQ(List().GetAt(0)->m_State, step.state);
        }
        shell->OnObjectRemove(object);
        EXPECT_EQ(List().GetAt(0)->m_hObject, nullptr);
    }
}

// Messages the list cannot act on change nothing; a rotator no message bound
// does not turn anything.
TEST_F(ClientRotatorTest, UnusableMessagesChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        uint8_t id;
        int index;
        float start, speed;
    };
    const Case cases[] = {
        {"start at position 40 of 3", MID_ROTATOR_START, 40, -1.0f, -1.0f},
        {"stop at position 40 of 3", MID_ROTATOR_STOP, 40, 1.0f, 30.0f},
        {"start at position 255", MID_ROTATOR_START, 255, 1.0f, 30.0f},
        {"start with a NaN start", MID_ROTATOR_START, 1, nan, 30.0f},
        {"start with an infinite speed", MID_ROTATOR_START, 1, 1.0f, inf},
        {"stop with a NaN speed", MID_ROTATOR_STOP, 1, 1.0f, nan},
    };
    EnterThreeRotators();
    const ObjectHandle object = Thing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Message(c.id, c.index, object, c.start, c.speed);
        Effect(object, c.id, c.index, c.start, c.speed);
        for (int32_t i = 0; i < List().Count(); ++i) {
            EXPECT_EQ(List().GetAt(i)->m_hObject, nullptr);
            EXPECT_EQ(List().GetAt(i)->m_State, RotatorBase::STOPPED);
        }
        Frame(0.5f);
        EXPECT_EQ(Turned(object), 0.0f);
    }
    // Started without an object: it runs, but has nothing to turn.
    Message(MID_ROTATOR_START, 1, nullptr, -1.0f, -1.0f);
    EXPECT_EQ(List().GetAt(1)->m_State, RotatorBase::FULL_SPEED);
    Frame(0.5f);
    EXPECT_EQ(Turned(object), 0.0f);
    // The game message binds as the special effect does.
    Message(MID_ROTATOR_STOP, 1, object, 12.0f, 60.0f);
    EXPECT_EQ(List().GetAt(1)->m_hObject, object);
    EXPECT_EQ(List().GetAt(1)->m_State, RotatorBase::DECELERATING);
}

// A server may bind two rotators to one object: neither keeps it once it is gone.
TEST_F(ClientRotatorTest, ARemovedObjectReleasesEveryRotatorBoundToIt) {
    EnterThreeRotators();
    const ObjectHandle object = Thing();
    const ObjectHandle other = Thing();
    Effect(object, MID_ROTATOR_START, 0, -1.0f, -1.0f);
    Effect(other, MID_ROTATOR_START, 1, -1.0f, -1.0f);
    Effect(object, MID_ROTATOR_START, 2, -1.0f, -1.0f);
    shell->OnObjectRemove(object);
    EXPECT_EQ(List().GetAt(0)->m_hObject, nullptr);
    EXPECT_EQ(List().GetAt(1)->m_hObject, other);
    EXPECT_EQ(List().GetAt(2)->m_hObject, nullptr);
}

// A fan left running turns its object a little each frame for hours on end:
// the object's rotation stays a rotation (of unit length), not a growing scale.
TEST_F(ClientRotatorTest, ALongRunKeepsTheObjectsRotationUnitLength) {
    EnterThreeRotators();
    const ObjectHandle object = Thing();
    Effect(object, MID_ROTATOR_START, 0, -1.0f, -1.0f);
    ClientRotator& rotator = *List().GetAt(0);
    const double begin = core().Time();
    for (int frame = 1; frame <= 60 * 3600 * 2; ++frame) {
        core().SetTime(static_cast<float>(begin + frame / 60.0));
        rotator.Update();
    }
    Rotation rotation;
    g_pEngine->GetObjectRotation(object, &rotation);
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    EXPECT_NEAR(length, 1.0f, 1e-4f);
}

}  // namespace
