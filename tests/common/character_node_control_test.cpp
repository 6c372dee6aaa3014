#include "common/character_node_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_character.h"

namespace {

using kntest::TestCharacter;
using NC = CharacterNodeControl;

// The skeleton in role order, as character models list it.
std::vector<std::string> Skeleton() {
    std::vector<std::string> names;
    for (int32_t role = 0; role < NC::kRoleCount; ++role) names.push_back(NC::RoleName(role));
    return names;
}

std::vector<std::string> Without(std::vector<std::string> names, const std::string& name) {
    std::erase(names, name);
    return names;
}

// Rotation about x (degrees) of a 4 x 4 transform.
float XDegrees(const Matrix4& m) { return std::atan2(m.m[2][1], m.m[1][1]) * 57.29578f; }

bool IsIdentity(const Matrix4& m) {
    const Matrix4 identity;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(m.m[i][j] - identity.m[i][j]) > 1e-6f) return false;
    return true;
}

class NodeControlTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        factory = std::make_unique<kntest::CharacterFactory>(engine);
        core().SetFrameTime(0.0625f);
    }

    // A character whose object carries a model with these nodes.
    TestCharacter* MakeCharacter(const std::vector<std::string>& nodes) {
        char file[32];
        std::snprintf(file, sizeof(file), "models/body%d.ltb", ++m_models);
        core().SetModelNodes(file, nodes);
        TestCharacter* character = factory->Make(0, 0);
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", file);
        g_pEngineCommon->SetObjectFilenames(character->object, &record);
        return character;
    }

    // What the hook makes of an identity transform for that model node.
    Matrix4 Hooked(TestCharacter* character, ModelNode node) {
        Matrix4 m;
        core().RunModelHook(character->object, node, &m);
        return m;
    }

    void Run(NC& control, int frames) {
        for (int i = 0; i < frames; ++i) control.Update();
    }

    std::unique_ptr<kntest::CharacterFactory> factory;

private:
    int m_models = 0;
};

TEST_F(NodeControlTest, BindsOnceAndOpensTheStandingSlots) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    EXPECT_EQ(control.BindModel(nullptr), 0);
    EXPECT_EQ(control.BindModel(character), 1);
#if defined(KN_SERVER_BUILD)
    const std::vector<std::pair<int32_t, int32_t>> standing = {{5, 17}, {6, 14}, {7, 16}, {8, 18}, {11, 22}, {12, 36}};
#else
    const std::vector<std::pair<int32_t, int32_t>> standing = {{5, 17}, {6, 14}, {7, 16}, {8, 18},
                                                               {9, 20}, {10, 17}, {11, 22}, {12, 36}};
#endif
    ASSERT_EQ(control.GetActiveSlotCount(), static_cast<int32_t>(standing.size()));
    for (size_t i = 0; i < standing.size(); ++i) {
        EXPECT_EQ(control.GetSlot(static_cast<int32_t>(i)).kind, standing[i].first) << i;
        EXPECT_EQ(control.GetSlot(static_cast<int32_t>(i)).node, standing[i].second) << i;
    }
    EXPECT_EQ(control.GetNodeRecord(NC::ROLE_HEAD).node, NC::ROLE_HEAD);
    EXPECT_EQ(control.GetNodeRecord(NC::ROLE_HEAD).parent, NC::ROLE_NECK_BASE);
    EXPECT_EQ(control.GetHitNode(0), NC::ROLE_HEAD);
    EXPECT_EQ(control.GetHitNode(21), 11);  // l_foot_rigid

    // A second bind changes nothing.
    EXPECT_EQ(control.BindModel(character), 0);
    EXPECT_EQ(control.GetActiveSlotCount(), static_cast<int32_t>(standing.size()));

    control.Update();
    void* data = nullptr;
    EXPECT_EQ(core().InstalledModelHook(character->object, &data), &NC::NodeMatrixCallback);
    EXPECT_EQ(data, &control);
}

TEST_F(NodeControlTest, UnboundControllerDoesNothing) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    control.Update();
    EXPECT_EQ(core().ModelHookInstalls(character->object), 0);
    EXPECT_EQ(core().ModelHookRemovals(character->object), 0);
}

// The look controls: pitch (view pitch plus node bias) to head, back_1 and
// back_3. The back nodes use the spill-over of the frame before.
TEST_F(NodeControlTest, LookControlsFollowThePitch) {
    struct Case {
        float pitch, bias;
        float head, back1, back3;
    };
    const Case cases[] = {
        {0.0f, 50.0f, 35.0f, 3.0f, 0.0f},     // above 15: back_1 takes 15 x 0.2
        {0.0f, -45.0f, -30.0f, -1.5f, -5.0f}, // below -30: -15 x 0.1 and -25 x 0.2
        {10.0f, 0.0f, 10.0f, 0.0f, 0.0f},
        {-25.0f, 0.0f, -25.0f, 0.0f, -1.0f},  // back_3 alone below -20
        {20.0f, 20.0f, 35.0f, 1.0f, 0.0f},    // bias adds to the pitch
        {0.0f, 200.0f, 35.0f, 20.0f, 0.0f},   // back_1 clamps at 20
    };
    for (const Case& c : cases) {
        TestCharacter* character = MakeCharacter(Skeleton());
        NC control;
        ASSERT_EQ(control.BindModel(character), 1);
        control.SetPitch(c.pitch);
        control.SetNodeBias(c.bias);
        EXPECT_EQ(control.GetNodeBias(), c.bias);
        Run(control, 2);
        const std::string label = std::to_string(c.pitch) + " + " + std::to_string(c.bias);
        EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_HEAD)), c.head, 1e-3f) << label;
        EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_BACK_1)), c.back1, 1e-3f) << label;
        EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_BACK_3)), c.back3, 1e-3f) << label;
        EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_NECK_BASE)), 0.0f, 1e-3f) << label;
    }
}

TEST_F(NodeControlTest, PitchToNeckMovesTheNeckInsteadOfTheHead) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    control.SetPitchToNeck(true);
    control.SetPitch(-40.0f);
    Run(control, 2);
    EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_NECK_BASE)), -30.0f, 1e-3f);
    EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_HEAD)), 0.0f, 1e-3f);
    EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_BACK_1)), -1.0f, 1e-3f);
}

// Kinds a build does not drive end on the next update (lip sync needs the client's voice samples).
TEST_F(NodeControlTest, SlotsThatDoNotRunEndOnTheNextUpdate) {
#if defined(KN_SERVER_BUILD)
    const int32_t kinds[] = {3, 4, 9, 10, 13};
#else
    const int32_t kinds[] = {3, 13};
#endif
    for (int32_t kind : kinds) {
        TestCharacter* character = MakeCharacter(Skeleton());
        NC control;
        ASSERT_EQ(control.BindModel(character), 1);
        const int32_t before = control.GetActiveSlotCount();
        const int32_t index = control.AllocateSlot(NC::ROLE_BREATH_BONE, kind);
        ASSERT_GE(index, 0);
        EXPECT_EQ(control.GetActiveSlotCount(), before + 1);
        EXPECT_EQ(control.GetNodeRecord(NC::ROLE_BREATH_BONE).activeCount, 1);
        control.Update();
        EXPECT_FALSE(control.GetSlot(index).active) << kind;
        EXPECT_EQ(control.GetActiveSlotCount(), before) << kind;
        EXPECT_EQ(control.GetNodeRecord(NC::ROLE_BREATH_BONE).activeCount, 0) << kind;
        EXPECT_TRUE(IsIdentity(Hooked(character, NC::ROLE_BREATH_BONE))) << kind;
    }
}

TEST_F(NodeControlTest, SlotAllocationReusesAndRefuses) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    const int32_t standing = control.GetActiveSlotCount();
    // The head's look slot exists: asked again, it is the same slot.
    EXPECT_EQ(control.AllocateSlot(NC::ROLE_HEAD, NC::EFFECT_LOOK_HEAD), 3);
    EXPECT_EQ(control.GetActiveSlotCount(), standing);
    // Roles outside the node table never index it.
    EXPECT_EQ(control.AllocateSlot(NC::kNoNode, NC::EFFECT_IMPULSE), -1);
    EXPECT_EQ(control.AllocateSlot(-1, NC::EFFECT_IMPULSE), -1);
    EXPECT_EQ(control.AllocateSlot(NC::kMaxNodes, NC::EFFECT_IMPULSE), -1);
    // All 32 taken, then none.
    for (int32_t i = standing; i < NC::kMaxSlots; ++i) EXPECT_EQ(control.AllocateSlot(i, 40), i);
    EXPECT_EQ(control.AllocateSlot(70, 41), -1);
    EXPECT_EQ(control.GetActiveSlotCount(), NC::kMaxSlots);
}

TEST_F(NodeControlTest, ModelWithoutHeadKeepsTheSlotButMovesNothing) {
    TestCharacter* character = MakeCharacter(Without(Skeleton(), "head"));
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    EXPECT_EQ(control.GetSlot(3).kind, NC::EFFECT_LOOK_HEAD);
    EXPECT_EQ(control.GetSlot(3).node, NC::ROLE_HEAD);
    EXPECT_EQ(control.GetNodeRecord(NC::ROLE_HEAD).node, NC::kNoNode);
    EXPECT_EQ(control.GetRole(NC::ROLE_HEAD).modelNode, -1);
    EXPECT_EQ(control.GetNodeRecord(NC::ROLE_HEAD).parent, 17);  // the chain still resolves
    EXPECT_EQ(control.GetHitNode(0), NC::kNoNode);
    control.SetNodeBias(30.0f);
    Run(control, 2);
    // Every node the model has, and the missing node's number, come back untouched
    // apart from the back nodes' own bends (and the client's neck sway).
    for (ModelNode node = 0; node < 50; ++node) {
        if (node == NC::ROLE_BACK_1 || node == NC::ROLE_BACK_3) continue;
#if defined(KN_CLIENT_BUILD)
        if (node == NC::ROLE_NECK_BASE) continue;
#endif
        EXPECT_TRUE(IsIdentity(Hooked(character, node))) << node;
    }
    EXPECT_TRUE(IsIdentity(Hooked(character, NC::kNoNode)));
}

// A model with 100 nodes: the first 78 are recorded and the table is never overrun.
TEST_F(NodeControlTest, HundredNodeModelRecordsTheFirst78) {
    std::vector<std::string> names = Skeleton();
    for (int i = NC::kRoleCount; i < 100; ++i) names.push_back("extra_" + std::to_string(i));
    TestCharacter* character = MakeCharacter(names);
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    EXPECT_EQ(control.GetNodeCount(), NC::kMaxNodes);
    for (int32_t i = 0; i < NC::kMaxNodes; ++i) EXPECT_EQ(control.GetNodeRecord(i).node, i);
    control.SetNodeBias(20.0f);
    Run(control, 2);
    EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_HEAD)), 20.0f, 1e-3f);
    for (ModelNode node : {78u, 90u, 99u, 255u, 1000u}) EXPECT_TRUE(IsIdentity(Hooked(character, node))) << node;
}

// Skeleton nodes listed after 90 others still get their roles; only the walk stops at 78.
TEST_F(NodeControlTest, RolesResolveBeyondTheRecordedNodes) {
    std::vector<std::string> names;
    for (int i = 0; i < 90; ++i) names.push_back("prop_" + std::to_string(i));
    for (const std::string& name : Skeleton()) names.push_back(name);
    TestCharacter* character = MakeCharacter(names);
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    EXPECT_EQ(control.GetNodeCount(), NC::kMaxNodes);
    EXPECT_EQ(control.GetNodeRecord(NC::ROLE_HEAD).node, 90 + NC::ROLE_HEAD);
    control.SetNodeBias(-10.0f);
    Run(control, 2);
    EXPECT_NEAR(XDegrees(Hooked(character, 90 + NC::ROLE_HEAD)), -10.0f, 1e-3f);
    EXPECT_TRUE(IsIdentity(Hooked(character, NC::ROLE_HEAD)));  // "prop_18"
}

TEST_F(NodeControlTest, RecoilCurveRisesFastAndReturnsLinearly) {
    struct Case {
        float elapsed, duration, value;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.0625f, 1.0f, 1.0f}, {0.25f, 1.0f, 2.0f},
                          {0.625f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(NC::SkeletonRecoilCurve(2.0f, c.elapsed, c.duration), c.value, 1e-5f) << c.elapsed;
}

TEST_F(NodeControlTest, TimedSlotsRunForTheirDurationAndAtMostTwoRecoils) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    EXPECT_EQ(control.StartPositionRecoil(24, Vector3(0.0f, 1.0f, 0.0f), 2.0f), -1);  // unbound
    ASSERT_EQ(control.BindModel(character), 1);
    const int32_t standing = control.GetActiveSlotCount();
    const int32_t position = control.StartPositionRecoil(24, Vector3(0.0f, 1.0f, 0.0f), 2.0f);
    const int32_t rotation = control.StartRotationRecoil(23, Vector3(), 500.0f);
    ASSERT_GE(position, 0);
    ASSERT_GE(rotation, 0);
    EXPECT_EQ(control.GetSlot(rotation).magnitude, NC::kMaxRecoilMagnitude);
    EXPECT_EQ(control.StartRotationRecoil(25, Vector3(), 1.0f), -1);  // a third within 0.25 s
    EXPECT_EQ(control.GetRecoilsRunning(), 2);

    Run(control, 2);  // frame 0.0625: a quarter of the time has passed
    EXPECT_NEAR(Hooked(character, 24).m[1][3], 2.0f, 1e-5f);
    const Matrix4 turned = Hooked(character, 23);
    EXPECT_FALSE(IsIdentity(turned));
    EXPECT_FLOAT_EQ(turned.m[2][2], std::cos(100.0f));  // the fixed axis has no z
    Run(control, 2);  // 0.25 s: both end and both recoil places free
    EXPECT_FALSE(control.GetSlot(position).active);
    EXPECT_FALSE(control.GetSlot(rotation).active);
    EXPECT_EQ(control.GetActiveSlotCount(), standing);
    EXPECT_EQ(control.GetRecoilsRunning(), 0);
    EXPECT_GE(control.StartRotationRecoil(25, Vector3(), 1.0f), 0);
}

TEST_F(NodeControlTest, ResetForgetsTheModelAndAllowsANewBind) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    control.SetNodeBias(12.0f);
    control.Update();
    control.ResetState();
    EXPECT_FALSE(control.IsBound());
    EXPECT_EQ(control.GetModel(), nullptr);
    EXPECT_EQ(control.GetActiveSlotCount(), 0);
    EXPECT_EQ(control.GetNodeCount(), 0);
    EXPECT_EQ(control.GetNodeBias(), 0.0f);
    EXPECT_EQ(control.GetNodeRecord(NC::ROLE_HEAD).activeCount, 0);
    // The model no longer calls into a controller that forgot it.
    EXPECT_EQ(core().InstalledModelHook(character->object), nullptr);
    EXPECT_EQ(control.BindModel(character), 1);
}

TEST_F(NodeControlTest, DestroyedControllerTakesItsHookBack) {
    TestCharacter* character = MakeCharacter(Skeleton());
    {
        NC control;
        ASSERT_EQ(control.BindModel(character), 1);
        control.Update();
        EXPECT_EQ(core().ModelHookInstalls(character->object), 1);
    }
    EXPECT_EQ(core().InstalledModelHook(character->object), nullptr);
    Matrix4 m;
    EXPECT_FALSE(core().RunModelHook(character->object, NC::ROLE_HEAD, &m));
}

#if defined(KN_CLIENT_BUILD)
TEST_F(NodeControlTest, ClientBreathingFallsThenRises) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    const int32_t index = control.StartBreathing();
    ASSERT_GE(index, 0);
    EXPECT_EQ(control.StartBreathing(), index);  // restarts the same slot
    const float b = control.GetSlot(index).breathB;
    EXPECT_GE(b, 0.0f);
    EXPECT_LT(b, 1.0f);
    control.Update();
    EXPECT_NEAR(control.GetSlot(index).breathB, b - 0.03f, 1e-6f);
    EXPECT_NEAR(Hooked(character, NC::ROLE_BREATH_BONE).m[2][3], b - 0.03f, 1e-6f);
    Run(control, 40);  // below 0: both snap to 0 and it rises again
    EXPECT_EQ(control.GetSlot(index).breathRising, 1);
    EXPECT_GE(control.GetSlot(index).breathB, 0.0f);
    EXPECT_FLOAT_EQ(control.GetSlot(index).breathA, control.GetSlot(index).breathB);
}

TEST_F(NodeControlTest, ClientBreathingWithoutTheNodeMovesNothing) {
    TestCharacter* character = MakeCharacter(Without(Skeleton(), "breath_bone"));
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    const int32_t index = control.StartBreathing();
    const float b = control.GetSlot(index).breathB;
    Run(control, 3);
    EXPECT_TRUE(control.GetSlot(index).active);
    EXPECT_EQ(control.GetSlot(index).breathB, b);
}

TEST_F(NodeControlTest, ClientMakesTheTuningVariablesOnce) {
    core().SetVar("LipSyncFreq", "7");
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    const struct {
        const char* name;
        float value;
    } vars[] = {{"LipSyncMaxRot", 50.0f}, {"LipSyncFreq", 7.0f}, {"BreathMaxPos", 25.0f}, {"BreathFreq", 25.0f}};
    for (const auto& var : vars) {
        ConsoleVarHandle handle = g_pEngine->GetConsoleVar(var.name);
        ASSERT_NE(handle, nullptr) << var.name;
        EXPECT_FLOAT_EQ(g_pEngine->GetVarFloat(handle), var.value) << var.name;
    }
}

TEST_F(NodeControlTest, ClientBlinksAndSways) {
    TestCharacter* character = MakeCharacter(Skeleton());
    core().SetTime(10.0f);
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    control.Update();
    EXPECT_TRUE(IsIdentity(Hooked(character, NC::ROLE_EYELIDS)));
    EXPECT_NEAR(control.GetSwayOffset().y, 0.005f, 1e-6f);
    EXPECT_NEAR(control.GetSwayOffset().z, -0.005f, 1e-6f);
    core().SetTime(16.0f);  // past any blink interval (4-6 s) and the sway phase
    control.Update();
    EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_EYELIDS)), 40.0f, 1e-3f);
    EXPECT_NEAR(control.GetSwayOffset().y, 0.0f, 1e-6f);  // phase B runs back
    EXPECT_NEAR(Hooked(character, NC::ROLE_NECK_BASE).m[2][3], 0.0f, 1e-6f);
    control.Update();
    EXPECT_TRUE(IsIdentity(Hooked(character, NC::ROLE_EYELIDS)));
    // A dead character's eyes stay as they are.
    character->m_LifeState = 6;
    core().SetTime(30.0f);
    control.Update();
    EXPECT_TRUE(IsIdentity(Hooked(character, NC::ROLE_EYELIDS)));
}
#endif

}  // namespace
