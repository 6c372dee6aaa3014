/*
 * Drives GunBase through its public calls against a controlled clock, owner, surface table and
 * random state. A gun is built by the fixture's Gun, usually drawn with Draw, then fired, reloaded
 * or toggled; the calls set m_ReadyTime, and moving the clock there and calling Update completes
 * what they began. Bullet tests pass one ShotTrace through repeated ProcessShotResult calls, each
 * going on from the state the last one left. Client and server share the cases, with ByBuild
 * choosing the figure where the two differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/gun_base.h"
#include "common/surface_table.h"
#include "common/util.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"
#include "tests/support/test_values.h"

#if defined(KN_SERVER_BUILD)
#include "object/class_registry.h"
#endif

namespace {

using kntest::kServer;

// The client figure, or the server's where the server build relaxes it.
float ByBuild(float client, float server) { return kServer ? server : client; }

// Gun rows used below.
constexpr uint32_t kGlock = 0, kP14 = 3, kSP2340 = 4, kAnaconda = 5, kM1 = 8, kR870 = 9, kMP5PDW = 12,
                   kMicroUzi = 13, kUMP45 = 15, kMP510 = 17, kG36 = 18, kM4 = 19, kSG550 = 20, kAK47 = 21, kG11 = 23,
                   kPSG1 = 25, kSVD = 26, kAW50 = 27, kM249 = 28, kLauncher = 32, kTurret = 33;

// Surfaces: factor 0.55, 1 (stops) and 0 (invisible to bullets).
constexpr uint32_t kDryWall = 10, kGeneric = 0, kTransparent = 36;

// Through atan2, which stays exact for small angles.
float AngleDegrees(const Vector3& a, const Vector3& b) {
    const Vector3 cross(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    // Both the cross length and the dot product grow with the lengths of a and b, so the ratio is
    // right for vectors that are not unit length, such as the aim (-3, 1, 0.5).
    return std::atan2(cross.Length(), a.Dot(b)) * 180.0f / 3.14159265f;
}

// Records what the gun asks of its hooks. Slot 9 acts as the client's does:
// the scope, laser and light toggle; slot 25 switches the laser or light.
class GunUnderTest : public GunBase {
public:
#if defined(KN_CLIENT_BUILD)
    explicit GunUnderTest(bool model = false) : GunBase(model) {}
#endif
    using GunBase::ToggleLaserLight;

    // Counted so that a test can tell whether a shot went through this hook: the late automatic
    // pull reaches it once on the server and not on the client.
    void OnInput1() override { ++input1Calls; }
    // Notes m_InCallback before toggling, so the tests can check both that the gun marked the call
    // as its own and how often it came.
    void OnInput3() override {
        input3InCallback.push_back(m_InCallback);
        ToggleTacLas(&lastCode);
    }
    void ToggleLaserLight() override {
        laserHookInCallback.push_back(m_InCallback);
        // The argument selects the base overload that reports a code. Calling the one without
        // arguments here would come straight back to this override.
        GunBase::ToggleLaserLight(&lastCode);
    }

    int input1Calls = 0;
    std::vector<int> input3InCallback;
    std::vector<int> laserHookInCallback;
    // Written only by the two hooks. A direct toggle with its own code pointer leaves it alone, so
    // a value here proves that the gun went through a hook.
    int32_t lastCode = -1;
};

#if defined(KN_SERVER_BUILD)
using kntest::g_NoProps;
// Lets the server's engine create the test gun as a world object; Gun looks the class up by this
// same name.
ClassDefinition g_TestGunClass = MakeClassDefinition<GunUnderTest>("KnTestGun", &g_ClassDef_BaseVirtual, 0, g_NoProps);
#endif

// Holds the clock, the owner and the surfaces that the gun tests share. GoogleTest builds a new
// fixture for each test, so changes to the owner last no longer than one test.
class GunBaseTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        // The surface table is a global pointer. It is kept here so that TearDown can put it back
        // before this fixture's own table is destroyed.
        m_previousSurfaces = g_pSurfaceTable;
        g_pSurfaceTable = &surfaces;
        // Starts the random sequence afresh, so that results do not depend on which tests ran
        // earlier.
        g_RandomState = RandomState();
        At(100.0f);
        core().SetFrameTime(0.05f);
        // Life state 3 lets Update work out the accuracy; with 4 the accuracy is left as it is.
        owner.m_LifeState = 3;
        owner.m_HasMovementRecord = true;
        // 1 stands for feet on the ground; the accuracy cases use 0 for a jump or a ladder.
        owner.m_GroundState = 1;
    }
    void TearDown() override {
        // Must come before the base TearDown, while the engine that the guns use to leave their
        // owner is still bound.
        m_guns.clear();  // items leave their owners through the engine
        g_pSurfaceTable = m_previousSurfaces;
        BoundEngineTest::TearDown();
    }

    void At(float seconds) { core().SetTime(seconds); }
    // Puts back what the movement cases change. View, specialty, kind and items are not touched,
    // so a test that alters those has to restore them itself.
    void ResetOwner() {
        owner.m_Velocity = Vector3();
        owner.m_CommandFlags = 0;
        owner.m_GroundState = 1;
        owner.m_OnLadder = false;
        owner.m_HasMovementRecord = true;
        owner.m_Pushed = false;
        owner.m_Gassed = false;
        owner.m_LifeState = 3;
    }
    float Now() { return core().Time(); }

    // A gun of the row, owned by `owner` unless told otherwise. With `object`
    // the gun has its engine object: the model (client) or its world object (server).
    GunUnderTest* Gun(uint32_t id, uint16_t word = 0, bool owned = true, bool object = false) {
        GunUnderTest* gun = nullptr;
#if defined(KN_SERVER_BUILD)
        if (object) {
            // A class is registered once per fixture, however many guns with world objects a test
            // creates.
            if (!m_classRegistered) {
                ClassDefinition* classes[] = {&g_TestGunClass};
                engine.RegisterClasses(classes, 1);
                m_classRegistered = true;
            }
            ObjectCreateRecord record;
            // This gun is created by the engine and is not put in m_guns, so clearing that list
            // does not delete it.
            gun = dynamic_cast<GunUnderTest*>(engine.CreateObject(engine.GetClass("KnTestGun"), &record));
        } else {
            m_guns.push_back(std::make_unique<GunUnderTest>());
            gun = m_guns.back().get();
        }
#else
        m_guns.push_back(std::make_unique<GunUnderTest>(object));
        gun = m_guns.back().get();
#endif
        // Creation by class name can fail, and the cast then gives null; callers that ask for an
        // object check for it.
        if (gun == nullptr) return nullptr;
        // The owner comes first because his specialty scales the weight and reload times the gun
        // works out when its item is set.
        if (owned) gun->SetOwner(&owner);
        gun->SetItem(id, word);
        return gun;
    }

    // Draws the gun and waits for the deploy to end.
    void Draw(GunUnderTest* gun) {
        gun->Activate(nullptr);
        // The exact ready time is late enough: a trigger pull or toggle at this moment is
        // accepted.
        At(gun->m_ReadyTime);
    }

    // Single shots, one a second, until the trigger clicks; the rounds fired.
    int FireUntilDry(GunUnderTest* gun) {
        // A second between shots is longer than the firing intervals of the guns used here, so a
        // pull is not refused for coming early. The limit of 500 ends the loop even if a gun does
        // not run dry.
        int fired = 0;
        for (int i = 0; i < 500; ++i) {
            int32_t code = -1;
            gun->PullTrigger(&code);
            if (code != GUN_FIRED) break;
            ++fired;
            At(Now() + 1.0f);
        }
        return fired;
    }

    void FaceAlong(const Vector3& forward) {
        Rotation view;
        // Yaw is measured from +z towards +x: (0, 0, 1) gives 0 and (1, 0, 0) gives 90 degrees.
        // The y part is not used.
        const float yaw = std::atan2(forward.x, forward.z);
        engine.Math()->SetupEuler(&view, 0.0f, yaw, 0.0f);
        owner.view = view;
    }

    SurfaceTable surfaces;
    kntest::TestCharacter owner;

private:
    // Must be restored in TearDown, since g_pSurfaceTable points into this object while a test
    // runs.
    SurfaceTable* m_previousSurfaces = nullptr;
    std::vector<std::unique_ptr<GunUnderTest>> m_guns;
#if defined(KN_SERVER_BUILD)
    bool m_classRegistered = false;  // guns with world objects are the server's
#endif
};

// ---------------------------------------------------------------------------

TEST_F(GunBaseTest, EdgeCases) {
    // The cases run in order on one fixture. The clock goes back to 100 before each, but the owner
    // does not, so a case that sets his command flags clears them at its end.
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a new gun holds no chambered round; drawing chambers one and takes 0.5 s longer",
         [&] {
             GunUnderTest* glock = Gun(kGlock);
             EXPECT_FALSE(glock->m_Chambered);
             EXPECT_EQ(glock->m_Magazine, 19);
             uint8_t chambered = 0;
             const float start = Now();
             // The Glock's own 0.6 s plus 0.5 s for chambering makes 1.1 s. The server returns 70
             // percent of that, 0.77 s.
             EXPECT_FLOAT_EQ(glock->Activate(&chambered), ByBuild(1.1f, 1.1f * 0.7f));
             EXPECT_EQ(chambered, 1);
             EXPECT_EQ(glock->m_Magazine, 18);
             // Only the returned duration is shortened on the server; the ready time stays the
             // full 1.1 s after the start in both builds.
             EXPECT_FLOAT_EQ(glock->m_ReadyTime, start + 1.1f);
             // Launchers take no extra time; a second draw chambers nothing.
             GunUnderTest* launcher = Gun(kLauncher);
             EXPECT_FLOAT_EQ(launcher->Activate(&chambered), ByBuild(1.2f, 1.2f * 0.7f));
             // With a round already in the chamber the extra half second goes, and the output flag
             // is written back to 0.
             EXPECT_FLOAT_EQ(glock->Activate(&chambered), ByBuild(0.6f, 0.6f * 0.7f));
             EXPECT_EQ(chambered, 0);
         }},
        {"an Anaconda firing from its magazine fires 6 shots",
         [&] {
             GunUnderTest* gun = Gun(kAnaconda);
             Draw(gun);
             // Drawing does not move a round out of this magazine, so it still shows 6 where the
             // Glock's drops from 19 to 18.
             EXPECT_EQ(gun->m_Magazine, 6);
             EXPECT_EQ(FireUntilDry(gun), 6);
         }},
        {"a Glock 18C fires 19 from a full clip: 18 in the magazine and 1 chambered",
         [&] {
             GunUnderTest* gun = Gun(kGlock);
             Draw(gun);
             // A chamber fed from the magazine must not add a shot: 18 and 1 give the clip's 19,
             // not 20.
             EXPECT_EQ(FireUntilDry(gun), 19);
         }},
        {"a G11 bursts 3 rounds 0.027 s apart, continued by Update",
         [&] {
             GunUnderTest* gun = Gun(kG11);
             Draw(gun);
             // Set by hand rather than by cycling, so the case does not depend on the row's first
             // mode or on a mode change delay.
             gun->m_FireMode = GUN_MODE_BURST;
             const float t0 = Now();
             int32_t code = -1;
             gun->PullTrigger(&code);
             EXPECT_EQ(code, GUN_FIRED);
             EXPECT_NEAR(gun->m_ReadyTime - t0, 0.027f, 1e-5f);
             const int32_t afterFirst = gun->m_Magazine;
             gun->PullTrigger(&code);  // the player cannot pull into a running burst
             EXPECT_EQ(code, GUN_NOTHING);
             // 0.02 s is short of the 0.027 s interval, so this Update must not fire yet.
             At(t0 + 0.02f);
             gun->Update();
             EXPECT_EQ(gun->m_Magazine, afterFirst);
             for (int round = 2; round <= 3; ++round) {
                 // Each round sets the time of the next, so the due time is read again on every
                 // pass. Round 2 leaves the magazine 1 below the count after the first shot, round
                 // 3 leaves it 2 below.
                 const float due = gun->m_ReadyTime;
                 At(due);
                 gun->Update();
                 EXPECT_EQ(gun->m_Magazine, afterFirst - (round - 1));
                 EXPECT_NEAR(gun->m_ReadyTime - due, 0.027f, 1e-5f);
             }
             // At 0 the burst is over. The Update 0.2 s later shows that time alone does not start
             // another one.
             EXPECT_EQ(gun->m_BurstCounter, 0);
             At(Now() + 0.2f);
             gun->Update();
             EXPECT_EQ(gun->m_Magazine, afterFirst - 2);
         }},
        {"a magazine B gun reloads alternately in 1.5 s / 2.5 s and in the normal time",
         [&] {
             GunUnderTest* gun = Gun(kSG550, kAttachMagazineB);
             Draw(gun);
             // The first and third reloads get the quick times, 1.5 s and 2.5 s, the second and
             // fourth the normal 2.2 s and 3.0 s. Both pairs are needed, since the empty gun has
             // its own times. The server takes 85 percent, 1.275 s for the first.
             const float expected[] = {1.5f, 2.2f, 2.5f, 3.0f};  // chambered, chambered, empty, empty
             for (int i = 0; i < 4; ++i) {
                 SCOPED_TRACE(i);
                 if (i < 2) {
                     // The shot takes a round out, because a full clip would refuse the reload.
                     gun->PullTrigger(nullptr);
                     At(gun->m_ReadyTime);
                 } else {
                     gun->SetAmmo(0, 60);
                 }
                 const float start = Now();
                 uint8_t started = 0;
                 gun->Reload(&started);
                 EXPECT_EQ(started, 1);
                 EXPECT_NEAR(gun->m_ReadyTime - start, ByBuild(expected[i], expected[i] * 0.85f), 1e-4f);
                 At(gun->m_ReadyTime);
                 // The reload ends in Update, not when the clock passes the ready time; without
                 // this call the next Reload would be refused as already running.
                 gun->Update();
                 EXPECT_FALSE(gun->m_Reloading);
                 At(Now() + 1.0f);
             }
         }},
        {"a frame of several automatic intervals: the client fires the missed rounds, the server does not",
         [&] {
             GunUnderTest* gun = Gun(kMP5PDW);  // automatic, 0.0667 s
             Draw(gun);
             gun->m_TriggerHeld = 1;
             gun->PullTrigger(nullptr);
             const int32_t before = gun->m_Magazine;
             // After the first 0.0667 s interval 0.4333 s remain, which holds 6 whole intervals.
             // The client's magazine drops by 6 in the one pull below, the server's by 1.
             At(Now() + 0.5f);
             int32_t code = -1;
             gun->PullTrigger(&code);
             EXPECT_EQ(code, GUN_FIRED);
             if (kServer) {
                 EXPECT_EQ(gun->m_Magazine, before - 1);
                 EXPECT_EQ(gun->input1Calls, 1);
             } else {
                 EXPECT_EQ(gun->m_Magazine, before - 6);
                 EXPECT_EQ(gun->input1Calls, 0);
             }
         }},
        {"an unsupported attachment bit still adds 0.03 to movement penalty and stability",
         [&] {
             // 0.2 from the row plus 0.03 gives 0.23 for both values, although the bit itself is
             // dropped from the stored word. There is no owner, so no specialty alters the
             // figures.
             GunUnderTest* gun = Gun(kGlock, kAttachSilencer, false);  // the Glock takes no silencer
             EXPECT_NEAR(gun->m_MovementPenalty, 0.23f, 1e-6f);
             EXPECT_NEAR(gun->m_Stability, 0.23f, 1e-6f);
             EXPECT_EQ(gun->m_AttachmentWord, 0);
         }},
        {"turning fast while zoomed costs accuracy but keeps the zoom; jumping leaves it",
         [&] {
             GunUnderTest* gun = Gun(kPSG1);
             Draw(gun);
             gun->ToggleTacLas(nullptr);
             ASSERT_EQ(gun->m_Zoom, 3);
             FaceAlong({0.0f, 0.0f, 1.0f});
             // The first Update takes the current view as the last forward vector; the second then
             // measures accuracy with no turn in it.
             gun->Update();
             At(Now() + 0.05f);
             gun->Update();
             const float steady = gun->m_Accuracy;
             // A turn of 90 degrees within a frame of 0.05 s.
             FaceAlong({1.0f, 0.0f, 0.0f});
             At(Now() + 0.05f);
             gun->Update();
             EXPECT_GT(gun->m_TurnPenalty, 0.0f);
             EXPECT_LT(gun->m_Accuracy, steady);
             EXPECT_EQ(gun->m_Zoom, 3);
             // 0x10 is the jump command. Update answers by leaving the zoom through OnInput3, once
             // and with m_InCallback set to 1.
             owner.m_CommandFlags = 0x10;
             At(Now() + 0.05f);
             gun->Update();
             EXPECT_EQ(gun->m_Zoom, 0);
             EXPECT_EQ(gun->input3InCallback, std::vector<int>{1});
             owner.m_CommandFlags = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(100.0f);
        c.run();
    }
}

TEST_F(GunBaseTest, FireModeTransitions) {
    // Each row gives the mode after one press and the value handed back with it. -1 means there is
    // no value to report; a change into burst reports half of the mode value, 45 of 90.
    struct Case {
        int32_t set, mode;
        int32_t nextMode;
        int32_t pistolValue, rifleValue;  // with mode value 90
        bool delay;
    };
    // The delay is set in exactly the rows whose value is not -1. Set 4 goes from single to
    // automatic without value or delay and then stays automatic. Pistols and rifles differ between
    // single or burst and automatic: a pistol reports 90 on entering automatic, a rifle on leaving
    // it.
    const Case cases[] = {
        {0, GUN_MODE_SINGLE, GUN_MODE_SINGLE, -1, -1, false},
        {0, GUN_MODE_BURST, GUN_MODE_SINGLE, -1, -1, false},
        {0, GUN_MODE_AUTOMATIC, GUN_MODE_SINGLE, -1, -1, false},
        {1, GUN_MODE_SINGLE, GUN_MODE_BURST, 45, 45, true},
        {1, GUN_MODE_BURST, GUN_MODE_SINGLE, 0, 0, true},
        {1, GUN_MODE_AUTOMATIC, GUN_MODE_SINGLE, -1, -1, false},
        {2, GUN_MODE_SINGLE, GUN_MODE_BURST, 45, 45, true},
        {2, GUN_MODE_BURST, GUN_MODE_AUTOMATIC, 90, 0, true},
        {2, GUN_MODE_AUTOMATIC, GUN_MODE_SINGLE, 0, 90, true},
        {3, GUN_MODE_SINGLE, GUN_MODE_AUTOMATIC, 90, 0, true},
        {3, GUN_MODE_BURST, GUN_MODE_SINGLE, -1, -1, false},
        {3, GUN_MODE_AUTOMATIC, GUN_MODE_SINGLE, 0, 90, true},
        {4, GUN_MODE_SINGLE, GUN_MODE_AUTOMATIC, -1, -1, false},
        {4, GUN_MODE_BURST, GUN_MODE_SINGLE, -1, -1, false},
        {4, GUN_MODE_AUTOMATIC, GUN_MODE_AUTOMATIC, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " mode " << c.mode);
        // NextFireMode needs no gun, so each row is tried directly both as a pistol and as a
        // rifle.
        for (bool pistol : {true, false}) {
            const GunBase::FireModeChange change = GunBase::NextFireMode(c.set, c.mode, pistol, 90);
            EXPECT_EQ(change.mode, c.nextMode);
            EXPECT_EQ(change.value, pistol ? c.pistolValue : c.rifleValue);
            EXPECT_EQ(change.delay, c.delay);
        }
    }
    // A mode or set outside the table changes nothing.
    EXPECT_EQ(GunBase::NextFireMode(7, GUN_MODE_SINGLE, false, 90).value, -1);
    // An unknown mode comes back as it was, instead of falling to single.
    EXPECT_EQ(GunBase::NextFireMode(2, 5, false, 90).mode, 5);
}

TEST_F(GunBaseTest, CycleFireModeOnRows) {
    // G36: set 2, value -45, starts automatic.
    GunUnderTest* g36 = Gun(kG36);
    Draw(g36);
    ASSERT_EQ(g36->m_FireMode, GUN_MODE_AUTOMATIC);
    float start = Now();
    // Leaving automatic, a rifle reports the whole row value, here negative.
    EXPECT_EQ(g36->CycleFireMode(), -45);
    EXPECT_EQ(g36->m_FireMode, GUN_MODE_SINGLE);
    EXPECT_NEAR(g36->m_ReadyTime, start + ByBuild(0.2f, 0.18f), 1e-4f);
    // The refused press changes neither the mode nor the ready time, so the sequence goes on from
    // single below.
    EXPECT_EQ(g36->CycleFireMode(), -1);  // before the ready time
    At(g36->m_ReadyTime);
    // Half of -45 is cut towards zero, giving -22 and not -23.
    EXPECT_EQ(g36->CycleFireMode(), -22);
    At(g36->m_ReadyTime);
    EXPECT_EQ(g36->CycleFireMode(), 0);
    EXPECT_EQ(g36->m_FireMode, GUN_MODE_AUTOMATIC);
    At(g36->m_ReadyTime);
    g36->EnableFireModeChange(false);
    // The clock has reached the ready time here, so the switch alone causes the refusal. The -45
    // after it shows that the gun was still in automatic.
    EXPECT_EQ(g36->CycleFireMode(), -1);
    g36->EnableFireModeChange(true);
    EXPECT_EQ(g36->CycleFireMode(), -45);

    // Glock: a pistol of set 3; without a chambered round the change is refused.
    GunUnderTest* glock = Gun(kGlock);
    EXPECT_EQ(glock->CycleFireMode(), -1);
    Draw(glock);
    // A pistol reports the full value on entering automatic, where the G36 above reported 0.
    EXPECT_EQ(glock->CycleFireMode(), 65);
    EXPECT_EQ(glock->m_FireMode, GUN_MODE_AUTOMATIC);
    // The Micro Uzi (flag 0x200000) changes mode empty.
    GunUnderTest* uzi = Gun(kMicroUzi);
    // This gun has not been drawn, so its chamber is empty; the Glock was refused in the same
    // state.
    EXPECT_EQ(uzi->CycleFireMode(), 90);
}

TEST_F(GunBaseTest, ZoomAndLightSequence) {
    // PSG1: its built-in scope 3/8.
    GunUnderTest* psg1 = Gun(kPSG1);
    Draw(psg1);
    ASSERT_EQ(psg1->m_ZoomLevel1, 3);
    ASSERT_EQ(psg1->m_ZoomLevel2, 8);
    // The steps go 3, 8, 0, then a refused press, then 3 again.
    struct Step {
        float wait;  // after the previous step's ready time
        int32_t code, zoom;
    };
    int32_t code = -1;
    for (const Step& step : {Step{0.0f, GUN_ZOOM_IN, 3}, Step{0.0f, GUN_ZOOM_IN, 8}, Step{0.0f, GUN_ZOOM_OUT, 0},
                             Step{-0.1f, GUN_TOGGLE_NOTHING, 0}, Step{0.0f, GUN_ZOOM_IN, 3}}) {
        const float before = psg1->m_ReadyTime;
        // A wait of -0.1 puts the clock 0.1 s before the ready time, and the toggle must then do
        // nothing.
        At(before + step.wait);
        EXPECT_EQ(psg1->ToggleTacLas(&code), step.zoom);
        EXPECT_EQ(code, step.code);
        if (step.code == GUN_ZOOM_IN) {
            // The first level takes 0.3 s and the second 0.4 s before the gun is ready again.
            EXPECT_NEAR(psg1->m_ReadyTime - Now(), step.zoom == 3 ? 0.3f : 0.4f, 1e-4f);
        }
    }
    // Stopping use leaves the zoom through slot 9, whatever the ready time.
    psg1->StopUse();
    EXPECT_EQ(psg1->m_Zoom, 0);
    // The steps above passed their own code pointer, so this value can only have come through
    // OnInput3.
    EXPECT_EQ(psg1->lastCode, GUN_ZOOM_OUT);
    // A reload blocks the toggle.
    At(psg1->m_ReadyTime);
    psg1->m_Reloading = 1;
    // The ready time has passed, so the refusal comes from m_Reloading alone.
    EXPECT_EQ(psg1->ToggleTacLas(&code), 0);
    EXPECT_EQ(code, GUN_TOGGLE_NOTHING);

    // SP2340: a light, refused while night vision is worn.
    GunUnderTest* sp = Gun(kSP2340, kAttachTacLight);
    Draw(sp);
    kntest::TestItem nightVision(ITEM_NIGHT_VISION - kItemFirstEquipmentId, ITEM_KIND_EQUIPMENT, 7, true);
    // The slot holds the address of a local item, which has to be taken out again before the test
    // returns.
    owner.items[INV_EQUIPMENT2] = &nightVision;
    EXPECT_TRUE(sp->IsVisionDeviceActive());
    EXPECT_EQ(sp->ToggleTacLas(&code), 0);
    EXPECT_EQ(code, GUN_TOGGLE_NOTHING);
    // State 8 does not count as an active vision device and 7 does, so changing the state is
    // enough to lift the refusal.
    nightVision.m_State = 8;
    EXPECT_FALSE(sp->IsVisionDeviceActive());
    sp->ToggleTacLas(&code);
    EXPECT_EQ(code, GUN_LIGHT_ON);
    EXPECT_NEAR(sp->m_ReadyTime - Now(), 0.4f, 1e-4f);
    At(sp->m_ReadyTime);
    nightVision.m_State = 7;  // switching off is never refused
    sp->ToggleLaserLight(&code);
    EXPECT_EQ(code, GUN_LIGHT_OFF);
    // Clears the slot while nightVision still exists; the owner belongs to the fixture and lives
    // longer.
    owner.items[INV_EQUIPMENT2] = nullptr;

    // P14: the laser; stowing switches it off through slot 25.
    GunUnderTest* p14 = Gun(kP14, kAttachLaser);
    Draw(p14);
    p14->ToggleTacLas(&code);
    EXPECT_EQ(code, GUN_LASER_ON);
    EXPECT_FLOAT_EQ(p14->Deactivate(), 0.5f);
    EXPECT_FALSE(p14->m_LightOn);
    // The laser was switched on with a local code pointer, so this code shows that stowing used
    // the hook.
    EXPECT_EQ(p14->lastCode, GUN_LASER_OFF);
    // One entry of 1: the hook ran once, with the gun inside its own callback.
    EXPECT_EQ(p14->laserHookInCallback, std::vector<int>{1});
}

TEST_F(GunBaseTest, SpreadAndKick) {
    struct Case {
        uint32_t id;
        float accuracy;
        uint32_t cmd;
        int32_t burstCounter;
        float spread;  // GetSpread (6.5)
    };
    // The products are base, accuracy factor, 1 minus a movement factor times stability, and the
    // argument. For the first Glock row that is 0.25 x 1 x 0.93 x 6.5 = 1.511. Jumping lowers the
    // M249's movement factor from 0.35 to 0.03, so stability helps less. The G11 has base 0.1
    // while a burst runs and 0.7 at its start.
    const Case cases[] = {
        {kGlock, 1.0f, 0, 0, 0.25f * 1.0f * (1.0f - 0.35f * 0.2f) * 6.5f},
        {kGlock, 0.5f, 0, 0, 0.25f * 1.55f * (1.0f - 0.35f * 0.2f) * 6.5f},
        {kM249, 1.0f, 0x10, 0, 0.34f * (1.0f - 0.03f * 0.88f) * 6.5f},        // jumping machine gun
        {kM249, 1.0f, 0x200, 0, 0.34f * (1.0f - 0.35f * 0.88f) * 6.5f},       // running without a key
        {kG11, 1.0f, 0, 1, 0.1f * (1.0f - 0.35f * 0.75f) * 6.5f},              // during a burst
        {kG11, 1.0f, 0, 0, 0.7f * (1.0f - 0.35f * 0.75f) * 6.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        GunUnderTest* gun = Gun(c.id);
        if (c.id == kG11) gun->m_FireMode = GUN_MODE_BURST;
        owner.m_CommandFlags = c.cmd;
        // Written after the gun is set, and GetSpread is called with no Update between, since
        // Update works the accuracy out anew.
        gun->m_Accuracy = c.accuracy;
        gun->m_BurstCounter = c.burstCounter;
        EXPECT_NEAR(gun->GetSpread(6.5f), c.spread, 1e-5f);
    }
    owner.m_CommandFlags = 0x80;  // crouched: k 0.38
    GunUnderTest* glock = Gun(kGlock);
    glock->UpdateSpread();
    // The kick is 0.25 x 0.78 = 0.195, which leaves 0.805 of the full recovery.
    EXPECT_NEAR(glock->m_Recovery, 1.0f - 0.25f * (0.38f + 0.4f), 1e-6f);
    // The moment of the kick is kept because Update measures the regained share from it.
    EXPECT_FLOAT_EQ(glock->m_RecoveryTime, Now());
    GunUnderTest* loose = Gun(kGlock, 0, false);
    loose->m_Recovery = 0.1f;
    loose->UpdateSpread();
    // The kick uses up the 0.1 that was left, and recovery stops at 0 instead of turning negative.
    EXPECT_FLOAT_EQ(loose->m_Recovery, 0.0f);
    // Recovery comes back at its rate in Update (2.592 a second here), up to 1.
    At(Now() + 0.05f);
    glock->Update();
    // The rate is (2 - 0.2) x (2 - 0.2) x 0.8 = 2.592, from the Glock's stability and movement
    // penalty. In 0.05 s it returns 0.1296, taking 0.805 to 0.9346.
    EXPECT_NEAR(glock->m_Recovery, 1.0f - 0.195f + 0.05f * 2.592f, 1e-4f);
    At(Now() + 1.0f);
    glock->Update();
    EXPECT_FLOAT_EQ(glock->m_Recovery, 1.0f);
    owner.m_CommandFlags = 0;
}

TEST_F(GunBaseTest, ComputeShotDirectionWithFixedSeed) {
    struct Case {
        uint32_t id;
        uint32_t cmd;
        bool rowAccuracy;
        float spread;
        float cone;  // L (1 - e)
    };
    // The cone is the greatest deviation in degrees: 1.2 for the AK 47, 4 for the M249, 1.08 for
    // the M1 and 0 for the PSG1. The last two take the row's accuracy and ignore the 0.8 set on
    // the gun below.
    const Case cases[] = {
        {kAK47, 0, false, 1.0f, 6.0f * (1.0f - 0.8f)},             // own accuracy 0.8, recovery 1
        {kM249, 0x10, false, 1.0f, 20.0f * (1.0f - 0.8f)},         // a jumping machine gunner: 20 degrees
        {kM1, 0, true, 0.0f, 6.0f * (1.0f - 0.82f)},              // a shotgun pellet: the row's accuracy
        {kPSG1, 0, true, 0.0f, 0.0f},                             // row accuracy 1.0: no deviation
    };
    // Covers an axis, a slanted unit vector, a vector of another length, and straight down and up,
    // where a side vector taken from the world's vertical would vanish.
    const Vector3 aims[] = {{0.0f, 0.0f, 1.0f}, {0.6f, -0.48f, -0.64f}, {-3.0f, 1.0f, 0.5f}, {0.0f, -1.0f, 0.0f},
                            {0.0f, 1.0f, 0.0f}};
    constexpr int kAims = sizeof(aims) / sizeof(aims[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        GunUnderTest* gun = Gun(c.id);
        gun->m_Accuracy = 0.8f;
        owner.m_CommandFlags = c.cmd;
        g_RandomState = RandomState();
        // A fixed seed makes the 200 shots the same on every run, so the bounds on the largest
        // deviation cannot fail by chance.
        g_RandomState.x = 1234567u;
        float largest = 0.0f;
        for (int i = 0; i < 200; ++i) {
            const Vector3 aim = aims[i % kAims];
            // The state is saved, one number is drawn to learn the radius, and the state is put
            // back, so the gun draws that same number. This holds while the radius is the first
            // number ComputeShotDirection takes.
            const RandomState seed = g_RandomState;
            const float radius = (static_cast<float>(UTIL_Random() / 4294967296.0) * 2.0f - 1.0f) * c.cone;
            g_RandomState = seed;
            Vector3 d = aim;
            ASSERT_TRUE(gun->ComputeShotDirection(&d, c.spread, c.rowAccuracy, true));
            // The result is a unit vector even for the aim (-3, 1, 0.5).
            EXPECT_NEAR(d.Length(), 1.0f, 1e-4f);
            // The radius runs from minus to plus the cone. A negative one lies on the opposite
            // side of the aim, so only its size is compared.
            EXPECT_NEAR(AngleDegrees(aim, d), std::fabs(radius), 0.02f) << i;
            largest = std::fmax(largest, AngleDegrees(aim, d));
        }
        EXPECT_LE(largest, c.cone + 0.02f);
        // Without this lower bound a spread that is much too narrow would pass. For the PSG1 both
        // bounds are met by no deviation at all.
        EXPECT_GE(largest, c.cone * 0.9f);
    }
    owner.m_CommandFlags = 0;

    // The same seed gives the same shot.
    GunUnderTest* gun = Gun(kAK47);
    Vector3 shots[2];
    for (Vector3& shot : shots) {
        g_RandomState = RandomState();
        g_RandomState.x = 42u;
        shot = {0.0f, 0.0f, 1.0f};
        gun->ComputeShotDirection(&shot, 0.5f, false, false);
    }
    EXPECT_EQ(shots[0], shots[1]);
    // Two untouched directions would also be equal, so the shot must have moved off the aim.
    EXPECT_GT(AngleDegrees({0.0f, 0.0f, 1.0f}, shots[0]), 0.0f);

    // No aim to perturb: the direction is refused and left as it is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& bad : {Vector3(0.0f, 0.0f, 0.0f), Vector3(nan, 0.0f, 1.0f),
                               Vector3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f)}) {
        Vector3 d = bad;
        EXPECT_FALSE(gun->ComputeShotDirection(&d, 1.0f, false, false));
        // NaN is not equal to itself, so whether x is still NaN is compared, not its value.
        EXPECT_EQ(std::isnan(d.x), std::isnan(bad.x));
    }
}

// ---------------------------------------------------------------------------
// Bullets through surfaces

class ShotTraceTest : public GunBaseTest {
protected:
    // Sets the direction and leaves the other fields at their defaults; the expected positions
    // below count from the origin.
    ShotTrace Shot(const Vector3& dir = {0.0f, 0.0f, 1.0f}) {
        ShotTrace trace;
        trace.m_Dir = dir;
        return trace;
    }
    // A slab across the +z axis: its front face at z, `thickness` deep.
    void Slab(float z, float thickness, uint32_t surface) {
        // The normal points back along -z, at a shooter who stands at the origin. The bullet
        // enters at z and leaves at z + thickness.
        core().AddSlab({0.0f, 0.0f, z}, {0.0f, 0.0f, -1.0f}, thickness, surface);
    }
    ObjectHandle Box(float z, uint32_t flags0, uint32_t userFlags) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        // OF_RAY_HIT is added whatever the caller passes, so that a box is there for the bullet's
        // ray to meet.
        record.m_Flags = flags0 | OF_RAY_HIT;
        record.m_Pos = {0.0f, 0.0f, z};
        const ObjectHandle object = core().CreatePlainObject(record);
        // The size is 16 to each side of the centre, so a box at 300 is hit at 284.
        g_pEnginePhysics->SetObjectDims(object, {16.0f, 16.0f, 16.0f});
        g_pEngine->SetObjectUserFlags(object, userFlags);
        return object;
    }
};

TEST_F(ShotTraceTest, ThroughSlabs) {
    Slab(200.0f, 8.0f, kTransparent);  // factor 0: never hit
    Slab(500.0f, 8.0f, kDryWall);
    Slab(1000.0f, 8.0f, kDryWall);
    Slab(2000.0f, 10.0f, kGeneric);    // factor 1: stops the bullet
    Slab(2600.0f, 10.0f, kGeneric);
    GunUnderTest* ak = Gun(kAK47);
    ShotTrace trace = Shot();
    struct Step {
        int32_t state;
        float z, distance, energy, damage;
    };
    // Capacity is 2.52 times the damage on entry: 37.96676 gives 95.676 and 34.70095 gives 87.446.
    // The second slab therefore costs 8 / 87.446 = 0.0915 of the energy and leaves 0.8249. A
    // damage of -1 is not compared.
    const Step steps[] = {
        {SHOT_IN_SURFACE, 500.0f, 500.0f, 1.0f, 37.96676f},
        {SHOT_LEFT_SURFACE, 508.0f, 508.0f, 0.9163847f, 34.79216f},  // energy 1 - 8 / 95.676
        {SHOT_IN_SURFACE, 1000.0f, 1000.0f, 0.9163847f, 34.70095f},
        {SHOT_LEFT_SURFACE, 1008.0f, 1008.0f, 0.8249001f, -1.0f},
        {SHOT_IN_SURFACE, 2000.0f, 2000.0f, 0.8249001f, 30.91041f},
        {SHOT_FINISHED, 2000.0f, 0.0f, 0.0f, -1.0f},  // spent in the wall: the depth is 0
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.z);
        // One call makes one step, so entering a slab and leaving it are separate calls on the
        // same trace.
        ak->ProcessShotResult(&trace);
        EXPECT_EQ(trace.m_State, step.state);
        EXPECT_NEAR(trace.m_Pos.z, step.z, 1e-2f);
        EXPECT_NEAR(trace.m_Distance, step.distance, 1e-2f);
        EXPECT_NEAR(trace.m_Energy, step.energy, 1e-4f);
        if (step.damage >= 0.0f) {
            EXPECT_NEAR(trace.m_Damage, step.damage, 1e-3f);
        }
    }
    // The details of the last surface stay in the trace after the bullet has stopped; the slab at
    // 2600 is not reached.
    EXPECT_EQ(trace.m_SurfaceType, kGeneric);
    EXPECT_NEAR(trace.m_Normal.z, -1.0f, 1e-6f);
}

TEST_F(ShotTraceTest, EnergyByGetSurfaceFactor) {
    struct Case {
        uint32_t entry, exit;
        float thickness;
        float energy, damage, distance;
    };
    // AK 47 (penetration 0.75), damage 20 on entry: capacity (1.2 - (p - 0.75)) (1 - p) 4 x 20.
    const Case cases[] = {
        {kDryWall, kDryWall, 8.0f, 0.8412698f, 31.968254f, 0.0f},  // capacity 50.4
        {kDryWall, kGeneric, 8.0f, 0.6825397f, 25.936508f, 0.0f},  // averaged with 0 for the exit
        {kDryWall, kDryWall, 100.0f, 0.0f, 20.0f, 50.4f},          // spent: the depth reached
        {kDryWall, kDryWall, 1.0f, 0.95f, 36.1f, 0.0f},            // at least 0.05 is used
        {kTransparent, kTransparent, 8.0f, 0.9487180f, 36.051282f, 0.0f},
        {kGeneric, kGeneric, 1.0f, 0.0f, 20.0f, 0.0f},             // factor 1 stops at once
        {999u, 999u, 1.0f, 0.0f, 20.0f, 0.0f},                     // no such surface: as Generic
    };
    GunUnderTest* ak = Gun(kAK47);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << "/" << c.exit << " " << c.thickness);
        ShotTrace trace = Shot();
        trace.m_Damage = 20.0f;
        ak->GetSurfaceFactor(&trace, c.thickness, c.entry, c.exit);
        EXPECT_NEAR(trace.m_Energy, c.energy, 1e-5f);
        // A bullet that gets through carries 38 times the energy left, as in 38 x 0.95 = 36.1; one
        // that is spent keeps the 20 it came in with.
        EXPECT_NEAR(trace.m_Damage, c.damage, 1e-3f);
        EXPECT_NEAR(trace.m_Distance, c.distance, 1e-3f);
    }
}

TEST_F(ShotTraceTest, WhatTheFirstSegmentHits) {
    struct Case {
        const char* name;
        uint32_t flags0, userFlags;
        bool shooter;
        int32_t state;
        float z;
    };
    // User flag 0x10 marks a character, and 0x80 beside it lets the bullet pass. The wall at 500
    // stands behind the box, so a box that is ignored shows as a hit at 500.
    const Case cases[] = {
        {"a character", 0, 0x10, false, SHOT_HIT_CHARACTER, 284.0f},
        {"a character marked to be skipped", 0, 0x90, false, SHOT_IN_SURFACE, 500.0f},
        {"the shooter", 0, 0x10, true, SHOT_IN_SURFACE, 500.0f},
        {"a solid object", OF_SOLID, 0, false, SHOT_FINISHED, 0.0f},
        {"a non-solid object", 0, 0, false, SHOT_IN_SURFACE, 500.0f},
    };
    Slab(500.0f, 8.0f, kDryWall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle box = Box(300.0f, c.flags0, c.userFlags);
        // The gun leaves out its owner's own object, so the same character box is passed through
        // when it is the shooter.
        owner.object = c.shooter ? box : nullptr;
        GunUnderTest* ak = Gun(kAK47);
        ShotTrace trace = Shot();
        ak->ProcessShotResult(&trace);
        EXPECT_EQ(trace.m_State, c.state);
        EXPECT_NEAR(trace.m_Pos.z, c.z, 1e-2f);
        // Of the boxes here only a character is named in the trace; a solid object ends the shot
        // without its handle being reported.
        EXPECT_EQ(trace.m_hObject, c.state == SHOT_HIT_CHARACTER ? box : nullptr);
        g_pEngine->RemoveObject(box);
        // Removal is carried out at the flush. Without it this box would still stand in the way of
        // the next case.
        core().FlushRemovals();
    }
    owner.object = nullptr;
}

TEST_F(ShotTraceTest, AFaceOfAWorldModelNamesItsObject) {
    const PolyHandle face = core().AddSlab({0.0f, 0.0f, 500.0f}, {0.0f, 0.0f, -1.0f}, 8.0f, kDryWall);
    const ObjectHandle door = Box(2000.0f, 0, 0);
    // The box at 2000 lies far behind the face at 500. Its handle can only reach the trace through
    // this link between the face and its object.
    core().SetPolyObject(face, door);
    GunUnderTest* ak = Gun(kAK47);
    ShotTrace trace = Shot();
    ak->ProcessShotResult(&trace);
    EXPECT_EQ(trace.m_State, SHOT_IN_SURFACE);
    EXPECT_EQ(trace.m_hObject, door);
}

TEST_F(ShotTraceTest, CharacterBehindAWallAndFullSegments) {
    Slab(500.0f, 8.0f, kDryWall);
    Slab(3000.0f, 8.0f, kDryWall);
    const ObjectHandle target = Box(1500.0f, 0, 0x10);
    GunUnderTest* ak = Gun(kAK47);
    ShotTrace trace = Shot();
    std::vector<int32_t> states;
    // The limit of 4 ends the loop if the character is not met, and the comparison of states then
    // shows how far the bullet came.
    for (int i = 0; i < 4 && trace.m_State != SHOT_HIT_CHARACTER; ++i) {
        ak->ProcessShotResult(&trace);
        states.push_back(trace.m_State);
    }
    // Inside the wall characters do not count; out of it the bullet meets the one behind.
    EXPECT_EQ(states, (std::vector<int32_t>{SHOT_IN_SURFACE, SHOT_LEFT_SURFACE, SHOT_HIT_CHARACTER}));
    EXPECT_EQ(trace.m_hObject, target);
    EXPECT_NEAR(trace.m_Pos.z, 1484.0f, 1e-2f);
    // The next step names only what it hits: the far wall, which no object owns.
    ak->ProcessShotResult(&trace);
    EXPECT_EQ(trace.m_State, SHOT_IN_SURFACE);
    // The handle from the previous step has to be cleared, or the wall would seem to belong to the
    // character just hit.
    EXPECT_EQ(trace.m_hObject, nullptr);

    // Open sky: full segments until less than 10 m of range is left (AK 47: 14498.8).
    g_pEngine->RemoveObject(target);
    core().FlushRemovals();
    ShotTrace open = Shot({0.0f, 1.0f, 0.0f});
    std::vector<int32_t> flight;
    // The bound on the list keeps the loop finite if the shot does not finish.
    while (open.m_State != SHOT_FINISHED && flight.size() < 10) {
        ak->ProcessShotResult(&open);
        flight.push_back(open.m_State);
    }
    // Two calls fly 5118.1 units each. The third finishes the shot without adding distance, so the
    // trace stays at 10236.2.
    EXPECT_EQ(flight, (std::vector<int32_t>{SHOT_FLEW_SEGMENT, SHOT_FLEW_SEGMENT, SHOT_FINISHED}));
    EXPECT_NEAR(ak->m_MaxRange, 14498.82f, 0.05f);
    EXPECT_NEAR(open.m_Distance, 2 * 5118.1f, 0.05f);
    EXPECT_NEAR(open.m_Pos.y, 2 * 5118.1f, 0.05f);
}

TEST_F(ShotTraceTest, ZeroAndNaNDirectionsEndAtOnce) {
    // The wall makes the difference visible: a shot that flew on could report a surface instead of
    // ending with distance 0.
    Slab(500.0f, 8.0f, kDryWall);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GunUnderTest* ak = Gun(kAK47);
    GunUnderTest* m1 = Gun(kM1);
    for (GunUnderTest* gun : {ak, m1}) {
        for (const Vector3& dir : {Vector3(0.0f, 0.0f, 0.0f), Vector3(nan, 0.0f, 1.0f), Vector3(0.0f, inf, 0.0f)}) {
            // Tried with and without perturbing, since only a perturbed shot has its direction
            // changed before it flies.
            for (uint8_t flags : {uint8_t{0}, kShotPerturb}) {
                ShotTrace trace = Shot(dir);
                trace.m_Flags = flags;
                trace.m_Spread = 1.0f;
                const float recovery = gun->m_Recovery;
                gun->ProcessShotResult(&trace);
                EXPECT_EQ(trace.m_State, SHOT_FINISHED);
                EXPECT_EQ(trace.m_Distance, 0.0f);
                EXPECT_EQ(gun->m_Recovery, recovery);  // no recoil for a shot never fired
            }
        }
    }
    ShotTrace badStart = Shot();
    // The direction is good here, so the start point alone has to end the shot.
    badStart.m_Pos = {nan, 0.0f, 0.0f};
    ak->ProcessShotResult(&badStart);
    EXPECT_EQ(badStart.m_State, SHOT_FINISHED);
    // A sound perturbed shot still reaches the wall, and a rifle's takes a kick.
    ShotTrace good = Shot({0.0f, 0.0f, 5.0f});
    good.m_Flags = kShotPerturb;
    good.m_Spread = 1.0f;
    ak->ProcessShotResult(&good);
    EXPECT_EQ(good.m_State, SHOT_IN_SURFACE);
    EXPECT_LT(ak->m_Recovery, 1.0f);
}

// ---------------------------------------------------------------------------
// Setting guns, ammunition and reloads

TEST_F(GunBaseTest, DerivedValues) {
    struct Case {
        uint32_t id;
        uint16_t word;
        int32_t specialty;  // -1: no owner
        float movementPenalty, chamberedReload, emptyReload, stability, maxRange;
        int32_t fireMode;
    };
    // A sniper with this rifle gets weight and reload times multiplied by 1.765, as in 0.5 to
    // 0.8825 and 2.5 to 4.4125, while stability and range stay. A range of -1 is not compared.
    const Case cases[] = {
        {kAK47, 0, -1, 0.5f, 2.5f, 3.5f, 0.74f, 14498.82f, GUN_MODE_AUTOMATIC},
        {kAK47, 0, 3, 0.8825f, 4.4125f, 6.1775f, 0.74f, 14498.82f, GUN_MODE_AUTOMATIC},  // sniper: 1.765
        {kAK47, 0, 7, 0.5f, 2.5f, 3.5f, 0.74f, 14498.82f, GUN_MODE_AUTOMATIC},          // intelofficer
        {kTurret, 0, 0, 0.3f, 3.5f, 3.5f, 0.95f, -1.0f, GUN_MODE_AUTOMATIC},             // no column
        {kAW50, 0, -1, 1.0f, 2.5f, 4.25f, 0.99f, 35433.0f, GUN_MODE_SINGLE},             // falloff 0.001
        {kMP510, kAttachSilencer, -1, 0.51f, 2.5f, 3.5f, 0.54f, 9552.34f, GUN_MODE_AUTOMATIC},
        {kGlock, 0, -1, 0.2f, 1.5f, 2.7f, 0.2f, -1.0f, GUN_MODE_SINGLE},                 // a pistol
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " specialty " << c.specialty);
        owner.m_Specialty = c.specialty;
        GunUnderTest* gun = Gun(c.id, c.word, c.specialty >= 0);
        EXPECT_NEAR(gun->m_MovementPenalty, c.movementPenalty, 1e-5f);
        EXPECT_NEAR(gun->m_ChamberedReloadTime, c.chamberedReload, 1e-5f);
        EXPECT_NEAR(gun->m_EmptyReloadTime, c.emptyReload, 1e-5f);
        EXPECT_NEAR(gun->m_Stability, c.stability, 1e-5f);
        if (c.maxRange > 0.0f) {
            EXPECT_NEAR(gun->m_MaxRange, c.maxRange, 0.05f);
        }
        // The rate is worked out from the final values, after attachments and specialty. For the
        // plain AK 47 it is 1.26 x 1.5 x 0.8 = 1.512.
        EXPECT_NEAR(gun->m_RecoveryRate, (2.0f - c.stability) * (2.0f - c.movementPenalty) * 0.8f, 1e-5f);
        EXPECT_EQ(gun->m_FireMode, c.fireMode);
    }
    owner.m_Specialty = 8;
}

// A new round re-applies every gun: its fitted attachments still weigh on
// handling and steady it as they did when it was bought.
TEST_F(GunBaseTest, ReapplyKeepsTheAttachmentsHandlingValues) {
    struct Case {
        uint32_t id;
        uint16_t word;
        float movementPenalty, stability;
    };
    const Case cases[] = {
        {kMP510, kAttachSilencer, 0.51f, 0.54f},
        {kGlock, kAttachMagazineA, 0.23f, 0.23f},
        {kUMP45, static_cast<uint16_t>(kAttachTacLight | kAttachScope3x3), -1.0f, -1.0f},
        {kAK47, 0, 0.5f, 0.74f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " word " << c.word);
        GunUnderTest* gun = Gun(c.id, c.word, false);
        // The values before Reapply are the measure, so the UMP45 row can leave its absolute
        // figures out with -1.
        const float penalty = gun->m_MovementPenalty, stability = gun->m_Stability;
        const float recovery = gun->m_RecoveryRate;
        if (c.movementPenalty >= 0.0f) {
            EXPECT_NEAR(penalty, c.movementPenalty, 1e-5f);
            EXPECT_NEAR(stability, c.stability, 1e-5f);
        }
        gun->Reapply();
        // The 0.03 of an attachment must count exactly once: the MP5/10's 0.51 may become neither
        // 0.54 nor 0.48.
        EXPECT_NEAR(gun->m_MovementPenalty, penalty, 1e-6f);
        EXPECT_NEAR(gun->m_Stability, stability, 1e-6f);
        EXPECT_NEAR(gun->m_RecoveryRate, recovery, 1e-6f);
        EXPECT_EQ(gun->m_AttachmentWord, c.word);
    }
}

TEST_F(GunBaseTest, SettingAmmunition) {
    struct Case {
        const char* name;
        uint32_t id;
        uint16_t word;
        bool withAmmo;
        int32_t magazine, spare;  // asked for with SetItemWithAmmo
        int32_t wantMagazine, wantSpare;
        bool wantChambered;
    };
    // Asking for 10 rounds gives 9 in the magazine and 1 in the chamber. A full clip of 19 is left
    // whole with the chamber empty, to be filled on drawing. The Anaconda keeps its 4 and still
    // counts as chambered. The Glock's spare ends at 57, three clips of 19.
    const Case cases[] = {
        {"standard clips", kGlock, 0, false, 0, 0, 19, 57, false},
        {"magazine A", kGlock, kAttachMagazineA, false, 0, 0, 31, 93, false},
        {"a launcher's single round", kLauncher, 0, false, 0, 0, 1, 5, false},
        {"empty", kGlock, 0, true, 0, 40, 0, 40, false},
        {"a full clip stays in the magazine", kGlock, 0, true, 19, 40, 19, 40, false},
        {"part of a clip: one chambered", kGlock, 0, true, 10, 40, 9, 40, true},
        {"spare beyond the other clips is cut", kGlock, 0, true, 10, 500, 9, 57, true},
        {"magazine B takes the extended counts", kSG550, kAttachMagazineB, true, 10, 500, 9, 120, true},
        {"firing from the magazine", kAnaconda, 0, true, 4, 10, 4, 10, true},
        {"a negative count chambers nothing below 0", kGlock, 0, true, -3, 5, 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gun already holds its standard ammunition here, so SetItemWithAmmo has to replace
        // those counts, not add to them.
        GunUnderTest* gun = Gun(c.id, c.word);
        if (c.withAmmo) {
            ASSERT_TRUE(gun->SetItemWithAmmo(c.id, c.word, c.magazine, c.spare));
        }
        EXPECT_EQ(gun->m_Magazine, c.wantMagazine);
        EXPECT_EQ(gun->m_Spare, c.wantSpare);
        EXPECT_EQ(gun->m_Chambered != 0, c.wantChambered);
        EXPECT_TRUE(gun->IsPresent());
    }
    // Ids without a gun row leave the gun unset.
    for (uint32_t id : {35u, 63u, 64u, 81u, 128u, 255u}) {
        SCOPED_TRACE(id);
        // Starts from a valid Glock, so the checks show that a refused id clears the earlier gun
        // instead of leaving it in place.
        GunUnderTest* gun = Gun(kGlock);
        EXPECT_FALSE(gun->SetItem(id, 0));
        EXPECT_FALSE(gun->IsPresent());
        EXPECT_EQ(gun->GetTableIndex(), kItemNoRow);
        EXPECT_EQ(gun->m_Magazine, 0);
        EXPECT_EQ(gun->GetPrice(id), 0);
        int32_t code = -1;
        gun->PullTrigger(&code);
        // A gun without an item must still take calls: the pull does nothing, Update returns, and
        // the mode change is refused.
        EXPECT_EQ(code, GUN_NOTHING);
        gun->Update();
        EXPECT_EQ(gun->CycleFireMode(), -1);
    }
    // Reapply refreshes the ammunition and keeps the word without the refresh bit.
    GunUnderTest* glock = Gun(kGlock, kAttachMagazineA);
    Draw(glock);
    glock->PullTrigger(nullptr);
    glock->Reapply();
    // Drawing and firing had used rounds; the full clip of 31 and the empty chamber are the state
    // of a gun newly set.
    EXPECT_EQ(glock->m_Magazine, 31);
    EXPECT_EQ(glock->m_AttachmentWord, kAttachMagazineA);
    EXPECT_FALSE(glock->m_Chambered);
    EXPECT_EQ(glock->GetPrice(kGlock), 350);
    EXPECT_EQ(glock->GetTableFlags(), 0x3000Au);

    // Reapply puts out a light that is on, on a scoped gun too.
    const struct {
        uint32_t id;
        uint32_t word;
    } lit[] = {{kGlock, kAttachTacLight}, {kUMP45, kAttachTacLight | kAttachScope3x3}};
    for (const auto& c : lit) {
        SCOPED_TRACE(c.id);
        GunUnderTest* gun = Gun(c.id, static_cast<uint16_t>(c.word));
        Draw(gun);
        int32_t code = -1;
        // Passes a local code pointer, so lastCode is not written here and the off code below must
        // come from Reapply using the hook.
        gun->ToggleLaserLight(&code);
        ASSERT_EQ(code, GUN_LIGHT_ON);
        gun->Reapply();
        EXPECT_FALSE(gun->m_LightOn);
        EXPECT_EQ(gun->lastCode, GUN_LIGHT_OFF);
        EXPECT_EQ(gun->m_AttachmentWord, c.word);
    }
}

TEST_F(GunBaseTest, PullTriggerCodes) {
    struct Case {
        const char* name;
        uint32_t id;
        std::function<void(GunUnderTest*)> setup;
        int32_t code;
        float readyAfter;  // ready time - now, client and server; NaN: not checked
        float readyAfterServer;
    };
    // Marks the cases where the pull must leave the ready time exactly as it was.
    const float same = std::numeric_limits<float>::quiet_NaN();
    // Server intervals are mostly 90 percent of the client's, as in 0.65 to 0.585. Two differ: the
    // Anaconda's 0.14 is the same in both, and the last round of a hand-cycled gun, with nothing
    // left to cycle in, goes from 0.2 to 0.17.
    const Case cases[] = {
        {"single shot", kGlock, [&](GunUnderTest* g) { Draw(g); }, GUN_FIRED, 0.1f, 0.09f},
        {"trigger blocked", kGlock, [&](GunUnderTest* g) { Draw(g); g->EnableTrigger(false); }, GUN_NOTHING, same, same},
        {"not ready", kGlock, [&](GunUnderTest* g) { g->Activate(nullptr); }, GUN_NOTHING, same, same},
        {"dry fire", kGlock, [&](GunUnderTest* g) { g->SetAmmo(0, 10); }, GUN_DRY_FIRE, 0.1f, 0.09f},
        {"dry fire, single-only row: the automatic interval", kAnaconda, [](GunUnderTest*) {}, GUN_DRY_FIRE, 0.14f, 0.14f},
        {"fires from the magazine, set empty", kAnaconda, [&](GunUnderTest* g) { Draw(g); g->SetAmmo(0, 10); },
         GUN_DRY_FIRE, 0.14f, 0.14f},
        {"machine gun, set empty", kM249, [&](GunUnderTest* g) { Draw(g); g->SetAmmo(0, 100); }, GUN_DRY_FIRE, 0.15f,
         0.135f},
        {"hand-cycled", kR870, [&](GunUnderTest* g) { Draw(g); }, GUN_FIRED, 0.65f, 0.585f},
        {"hand-cycled, last round", kR870, [&](GunUnderTest* g) { g->SetAmmo(1, 10); }, GUN_FIRED, 0.2f, 0.17f},
        {"a burst running", kG11, [&](GunUnderTest* g) { Draw(g); g->m_BurstCounter = 1; }, GUN_NOTHING, same, same},
        {"single-round reload interrupted",
         kM1, [&](GunUnderTest* g) { Draw(g); g->PullTrigger(nullptr); At(g->m_ReadyTime); g->Reload(nullptr); },
         GUN_INTERRUPT_RELOAD, same, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(100.0f);
        GunUnderTest* gun = Gun(c.id);
        c.setup(gun);
        // Read after the setup, because drawing or reloading there moves the ready time.
        const float ready = gun->m_ReadyTime;
        int32_t code = -1;
        gun->PullTrigger(&code);
        EXPECT_EQ(code, c.code);
        if (std::isnan(c.readyAfter)) {
            EXPECT_EQ(gun->m_ReadyTime, ready);
        } else {
            EXPECT_NEAR(gun->m_ReadyTime - Now(), ByBuild(c.readyAfter, c.readyAfterServer), 1e-4f);
        }
        if (c.code == GUN_INTERRUPT_RELOAD) {
            gun->PullTrigger(&code);  // only the first pull interrupts
            EXPECT_EQ(code, GUN_NOTHING);
        }
    }
}

TEST_F(GunBaseTest, ReloadRefusalsAndTimes) {
    GunUnderTest* glock = Gun(kGlock);
    // Starts at 9 so that a refusal has to write the 0; an untouched flag would fail.
    uint8_t started = 9;
    glock->Reload(&started);  // full clip
    EXPECT_EQ(started, 0);
    Draw(glock);
    glock->PullTrigger(nullptr);
    glock->Reload(&started);
    // The shot just fired has moved the ready time ahead of the clock.
    EXPECT_EQ(started, 0);  // still cycling the shot
    At(glock->m_ReadyTime);
    glock->EnableReload(false);
    glock->Reload(&started);
    EXPECT_EQ(started, 0);
    glock->EnableReload(true);
    glock->m_TriggerHeld = 1;
    // Trigger and zoom are set by hand to show that a reload which starts clears both.
    glock->m_Zoom = 2;
    glock->Reload(&started);
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(glock->m_TriggerHeld);
    EXPECT_EQ(glock->m_Zoom, 0);
    EXPECT_NEAR(glock->m_ReadyTime - Now(), ByBuild(1.5f, 1.5f * 0.85f), 1e-4f);
    At(glock->m_ReadyTime);
    // The time is up but Update has not run, so the first reload still counts as going on.
    glock->Reload(&started);  // already reloading
    EXPECT_EQ(started, 0);
    glock->Update();
    EXPECT_EQ(glock->m_Magazine, 19);
    // Drawing left 18 and a chambered round, and the shot brought the magazine to 17. Filling it
    // to 19 takes 2 of the 57 spare, leaving 55.
    EXPECT_EQ(glock->m_Spare, 55);
    glock->SetAmmo(5, 0);
    glock->Reload(&started);  // no spare
    EXPECT_EQ(started, 0);

    // An empty gun takes the empty time and chambers when the reload completes.
    GunUnderTest* ak = Gun(kAK47);
    ak->SetAmmo(0, 90);
    ak->Reload(&started);
    EXPECT_NEAR(ak->m_ReadyTime - Now(), ByBuild(3.5f, 3.5f * 0.85f), 1e-4f);
    At(ak->m_ReadyTime);
    ak->Update();
    EXPECT_TRUE(ak->m_Chambered);
    // 30 rounds leave the spare, 90 to 60, and one of them goes on into the chamber, so the
    // magazine shows 29.
    EXPECT_EQ(ak->m_Magazine, 29);
    EXPECT_EQ(ak->m_Spare, 60);
}

TEST_F(GunBaseTest, SingleRoundLoading) {
    struct Case {
        const char* name;
        int32_t spare;
        bool interrupt;
        int32_t wantMagazine, wantSpare;
    };
    const Case cases[] = {
        {"loads to a full tube", 20, false, 5, 17},
        {"an interrupt ends after the shell in hand", 20, true, 3, 19},
        {"the last spare shell ends it", 1, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(100.0f);
        GunUnderTest* m1 = Gun(kM1);
        Draw(m1);
        m1->PullTrigger(nullptr);
        At(m1->m_ReadyTime);
        m1->PullTrigger(nullptr);
        At(m1->m_ReadyTime);
        // Set after the shots, so each case starts from the same count. Three shells fill the tube
        // from 2 to 5 and take the spare from 20 to 17.
        m1->SetAmmo(3, c.spare);  // one chambered, 2 in the tube
        uint8_t started = 0;
        m1->Reload(&started);
        ASSERT_EQ(started, 1);
        // The pull only marks the reload as interrupted. The next Update still loads its shell, 2
        // to 3, and then stops.
        if (c.interrupt) m1->PullTrigger(nullptr);
        for (int i = 0; i < 10 && m1->m_Reloading; ++i) {
            // Each Update at the ready time loads one shell and, while the reload goes on, sets
            // the time of the next.
            At(m1->m_ReadyTime);
            m1->Update();
        }
        EXPECT_FALSE(m1->m_Reloading);
        // The mark must be gone at the end, or it would cut short the next reload.
        EXPECT_FALSE(m1->m_ReloadInterrupted);
        EXPECT_EQ(m1->m_Magazine, c.wantMagazine);
        EXPECT_EQ(m1->m_Spare, c.wantSpare);
    }
}

TEST_F(GunBaseTest, MagazineAboveTheClip) {
    struct Case {
        const char* name;
        int32_t magazine, spare;
        int32_t wantMagazine, wantSpare;
    };
    const Case cases[] = {
        {"magazine above the clip is cut to it; spare does not grow", 50, 10, 19, 10},
        {"a negative spare moves nothing", 5, -7, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(100.0f);
        GunUnderTest* glock = Gun(kGlock);
        Draw(glock);
        glock->PullTrigger(nullptr);
        At(glock->m_ReadyTime);
        uint8_t started = 0;
        glock->Reload(&started);
        ASSERT_EQ(started, 1);
        // The counts change while the reload is running, so Update has to finish it with numbers
        // that Reload did not see.
        glock->SetAmmo(c.magazine, c.spare);
        At(glock->m_ReadyTime);
        glock->Update();
        EXPECT_FALSE(glock->m_Reloading);
        // 50 becomes 49 and a chambered round, then is cut to 19 with the spare still 10. In the
        // other case 5 becomes 4 and a chambered round, and the negative spare ends at 0.
        EXPECT_EQ(glock->m_Magazine, c.wantMagazine);
        EXPECT_EQ(glock->m_Spare, c.wantSpare);
    }
    // A magazine above the clip counts as full: no reload starts.
    GunUnderTest* glock = Gun(kGlock);
    ASSERT_TRUE(glock->SetItemWithAmmo(kGlock, 0, 50, 10));
    uint8_t started = 0;
    glock->Reload(&started);
    EXPECT_EQ(started, 0);
}

// ---------------------------------------------------------------------------
// Accuracy

TEST_F(GunBaseTest, AccuracyFromMovement) {
    struct Case {
        const char* name;
        float speed;
        uint32_t cmd;
        int32_t ground;
        bool ladder, movementRecord, pushed, gassed;
        float startMovementAccuracy;
        float client, server;
    };
    // AK 47: movement penalty 0.5. One frame of 0.05 s.
    const Case cases[] = {
        {"standing still", 0.0f, 0, 1, false, true, false, false, 1.0f, 0.985f, 0.985f},
        {"walking forward", 350.0f, 0x1, 1, false, true, false, false, 1.0f, 0.735f, 0.735f},
        {"moved without a key", 350.0f, 0, 1, false, true, false, false, 1.0f, 0.735f, 0.985f},
        {"pushed", 350.0f, 0, 1, false, true, true, false, 1.0f, 0.735f, 0.735f},
        {"crouched", 0.0f, 0x80, 1, false, true, false, false, 1.0f, 1.0f, 1.0f},
        {"in the air", 0.0f, 0x1, 0, false, true, false, false, 1.0f, 0.635f, 0.635f},
        {"on a ladder", 0.0f, 0x1, 0, true, true, false, false, 1.0f, 0.985f, 0.985f},
        {"no movement record", 350.0f, 0x1, 0, false, false, false, false, 1.0f, 0.75f, 0.75f},
        {"faster than the cap", 1400.0f, 0x1, 1, false, true, false, false, 1.0f, 0.485f, 0.485f},
        {"gassed", 0.0f, 0, 1, false, true, false, true, 1.0f, 0.985f * 0.65f, 0.985f * 0.65f},
        {"recovering from 0", 0.0f, 0, 1, false, true, false, false, 0.0f, 0.05f * 0.7f * 3.0f,
         0.05f * 0.7f * 4.5f},
    };
    FaceAlong({0.0f, 0.0f, 1.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GunUnderTest* ak = Gun(kAK47);
        Draw(ak);
        // Equal to the view set by FaceAlong, so that no turn penalty mixes with the cost of
        // movement.
        ak->m_LastForward = {0.0f, 0.0f, 1.0f};
        // Accuracy climbs back over time from this value: starting at 0, one frame gives 0.105 on
        // the client and 0.1575 on the server.
        ak->m_MovementAccuracy = c.startMovementAccuracy;
        owner.m_Velocity = {0.0f, 0.0f, c.speed};
        owner.m_CommandFlags = c.cmd;
        owner.m_GroundState = c.ground;
        owner.m_OnLadder = c.ladder;
        owner.m_HasMovementRecord = c.movementRecord;
        owner.m_Pushed = c.pushed;
        owner.m_Gassed = c.gassed;
        ak->Update();
        EXPECT_NEAR(ak->m_Accuracy, ByBuild(c.client, c.server), 1e-5f);
    }
    ResetOwner();
    owner.m_LifeState = 4;  // down: the accuracy is left alone
    GunUnderTest* ak = Gun(kAK47);
    ak->m_Accuracy = 0.3f;
    ak->Update();
    EXPECT_FLOAT_EQ(ak->m_Accuracy, 0.3f);
    GunUnderTest* loose = Gun(kAK47, 0, false);
    loose->m_Accuracy = 0.3f;
    loose->Update();
    // Without an owner there is no movement to charge for, so the accuracy is set to 1 at once.
    EXPECT_FLOAT_EQ(loose->m_Accuracy, 1.0f);

    // A fitted laser that is on helps, up to 1 (P14 with it: movement penalty 0.26).
    ResetOwner();
    GunUnderTest* p14 = Gun(kP14, kAttachLaser);
    Draw(p14);
    p14->m_LightOn = 1;
    p14->m_LastForward = {0.0f, 0.0f, 1.0f};
    p14->m_MovementAccuracy = 1.0f;
    owner.m_Velocity = {0.0f, 0.0f, 350.0f};
    owner.m_CommandFlags = 0x1;
    p14->Update();
    // 1 - 0.13 - 0.0078 = 0.8622, and the laser's factor of 1.15 brings it to 0.9915, just under
    // the limit.
    EXPECT_NEAR(p14->m_Accuracy, (1.0f - 0.5f * 0.26f - 0.03f * 0.26f) * 1.15f, 1e-5f);
    p14->m_MovementAccuracy = 1.0f;
    owner.m_Velocity = Vector3();
    owner.m_CommandFlags = 0x80;
    p14->Update();
    // Crouching still already gives 1, so the laser's factor has nothing to add and the result
    // stays at 1.
    EXPECT_FLOAT_EQ(p14->m_Accuracy, 1.0f);
}

TEST_F(GunBaseTest, ZeroFrameTimeSkipsTheTurnPenalty) {
    GunUnderTest* ak = Gun(kAK47);
    Draw(ak);
    FaceAlong({1.0f, 0.0f, 0.0f});
    ak->m_LastForward = {0.0f, 0.0f, 1.0f};
    ak->m_TurnPenalty = 0.3f;
    // Zero, negative and NaN frame times give no usable turning speed, and the view differs from
    // the last forward vector throughout.
    for (float frame : {0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(frame);
        core().SetFrameTime(frame);
        ak->Update();
        EXPECT_FLOAT_EQ(ak->m_TurnPenalty, 0.3f);
        EXPECT_TRUE(std::isfinite(ak->m_Accuracy));
        // The last forward vector is kept as well, so the turn is not lost: the next frame with a
        // positive time still sees all 90 degrees.
        EXPECT_EQ(ak->m_LastForward.z, 1.0f);
    }
    core().SetFrameTime(0.05f);
    ak->Update();
    EXPECT_GT(ak->m_TurnPenalty, 0.3f);
    EXPECT_NEAR(ak->m_LastForward.x, 1.0f, 1e-5f);
    // Other owners carry no turn penalty.
    owner.m_HasMovementRecord = false;
    ak->Update();
    // The penalty is set to 0, not left at the value it had built up.
    EXPECT_EQ(ak->m_TurnPenalty, 0.0f);
}

// ---------------------------------------------------------------------------
// Model pieces

TEST_F(GunBaseTest, ModelAndPieces) {
    struct Case {
        uint32_t id;
        uint16_t word;
        std::vector<std::string> hidden, shown;
        int32_t zoom1, zoom2;
    };
    // The hidden and shown pieces follow the fitted attachments: magazine A swaps clip0 for clip1,
    // and a scope shows scope0 with its two zoom levels. The SVD gets 3 and 5 with an attachment
    // word of 0.
    const Case cases[] = {
        {kGlock, kAttachMagazineA, {"clip0", "taclight"}, {"clip1"}, 0, 0},
        {kGlock, 0, {"clip1", "taclight"}, {"clip0"}, 0, 0},
        {kSG550, kAttachMagazineB, {"clip2", "scope0"}, {"clip1"}, 0, 0},
        {kSG550, 0, {"clip1", "clip2", "scope0"}, {}, 0, 0},
        {kM4, kAttachScope3x5, {"handle", "silencer", "clip1"}, {"scope0", "clip0"}, 3, 5},
        {kMP510, kAttachSilencer, {"taclight", "scope0"}, {"silencer"}, 0, 0},
        {kSVD, 0, {"scope1"}, {"scope0"}, 3, 5},  // its first accepted scope comes with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " word " << c.word);
        // The last argument asks for an engine object, since pieces can only be hidden on a real
        // model.
        GunUnderTest* gun = Gun(c.id, c.word, true, true);
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->m_ZoomLevel1, c.zoom1);
        EXPECT_EQ(gun->m_ZoomLevel2, c.zoom2);
#if defined(KN_SERVER_BUILD)
        const ObjectHandle object = gun->m_hObject;
#else
        const ObjectHandle object = gun->GetModelObject();
#endif
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(object, &info));
        EXPECT_EQ(info.model, GunTable::Get(c.id)->m_Model);
        for (const std::string& piece : c.hidden) EXPECT_TRUE(core().PieceHidden(object, piece)) << piece;
        for (const std::string& piece : c.shown) EXPECT_FALSE(core().PieceHidden(object, piece)) << piece;
        // Magazine B: the visible clip swaps.
        if (c.word == kAttachMagazineB) {
            // -1 swaps to the other clip, so a second call brings the first one back.
            gun->ShowClipSockets(-1);
            EXPECT_TRUE(core().PieceHidden(object, "clip1"));
            EXPECT_FALSE(core().PieceHidden(object, "clip2"));
            gun->ShowClipSockets(-1);
            EXPECT_FALSE(core().PieceHidden(object, "clip1"));
        }
        // Clearing the gun marks flag set 1 (32 on the client, 0 on the server).
        gun->Clear();
        // The object is looked at again because info holds a copy from before the gun was cleared.
        ASSERT_TRUE(core().Inspect(object, &info));
        EXPECT_EQ(info.flags1, kServer ? 0u : 32u);
        EXPECT_FALSE(gun->IsPresent());
    }
#if defined(KN_CLIENT_BUILD)
    // The local player's gun gets the first-person model and the hand skin.
    owner.m_Kind = 2;
    // Created after the owner's kind is changed, because the model is chosen when the item is set.
    GunUnderTest* glock = Gun(kGlock, 0, true, true);
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(glock->GetModelObject(), &info));
    EXPECT_EQ(info.model, "/models/weapons/pistols/v_Glock18C.abc");
    // Stops the test here if there are too few skins, before the list is indexed.
    ASSERT_GE(info.skins.size(), 2u);
    EXPECT_EQ(info.skins[0], "/skins/weapons/pistols/v_Glock18C.dtx");
    owner.m_Kind = 4;
#endif
}

}  // namespace
