#include "common/character_node_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/node_control_doubles.h"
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

// Kinds a build does not drive end on the next update; on the client a lip-sync slot without a sample.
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

// The hook finds each node's record through the index made at bind: the same
// record a search of the recorded nodes in order finds, for every node of a
// 78-node model whose skeleton is not in role order (so records 0-50, filled
// by role, and the walked records 51-77 name the same nodes in other places),
// with a role missing and nodes beyond the table.
TEST_F(NodeControlTest, HookFindsTheRecordALinearSearchFinds) {
    std::vector<std::string> names = Without(Skeleton(), "jawbone");
    std::reverse(names.begin(), names.end());
    for (int i = 0; static_cast<int32_t>(names.size()) < NC::kMaxNodes; ++i) names.push_back("gear_" + std::to_string(i));
    ASSERT_EQ(names.size(), 78u);
    TestCharacter* character = MakeCharacter(names);
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    ASSERT_EQ(control.GetNodeCount(), NC::kMaxNodes);
    control.SetNodeBias(-50.0f);
    control.StartPositionRecoil(5, Vector3(0.0f, 1.0f, 0.0f), 3.0f);
    control.StartPositionRecoil(60, Vector3(1.0f, 0.0f, 0.0f), 4.0f);  // a walked record
    Run(control, 2);
    int32_t bent = 0;
    for (ModelNode node = 0; node < 300; ++node) {
        int32_t linear = -1;  // 255 and above are no node
        const int32_t records = std::max(control.GetNodeCount(), NC::kRoleCount);
        for (int32_t i = 0; node < NC::kNoNode && i < records && linear < 0; ++i)
            if (control.GetNodeRecord(i).node == node) linear = i;
        EXPECT_EQ(control.RecordOfNode(node), linear) << node;
        Matrix4 expected;
        if (linear >= 0 && control.GetNodeRecord(linear).activeCount > 0) expected = control.GetNodeRecord(linear).transform;
        const Matrix4 hooked = Hooked(character, node);
        EXPECT_EQ(std::memcmp(&hooked, &expected, sizeof(Matrix4)), 0) << node;
        bent += IsIdentity(hooked) ? 0 : 1;
    }
    EXPECT_GE(bent, 4);  // head, back_1, back_3 and a recoil at least
    // A reset forgets the index with the records.
    control.ResetState();
    EXPECT_EQ(control.RecordOfNode(NC::ROLE_HEAD), -1);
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

// A model lacking a named node, or made of a few nodes only, has fewer nodes
// than the role table: the roles it has still move (the head with the pitch,
// the breath_bone with the breathing).
TEST_F(NodeControlTest, ClientShortModelsMoveTheRolesTheyHave) {
    const std::vector<std::vector<std::string>> models = {
        Without(Skeleton(), "top_of_head"),
        Without(Without(Skeleton(), "r_thumb2"), "l_index3"),
        {"head", "neck_base", "breath_bone"},
    };
    for (const std::vector<std::string>& names : models) {
        SCOPED_TRACE(names.size());
        TestCharacter* character = MakeCharacter(names);
        NC control;
        ASSERT_EQ(control.BindModel(character), 1);
        const int32_t breath = control.StartBreathing();
        ASSERT_GE(breath, 0);
        control.SetPitch(20.0f);
        control.Update();
        const ModelNode head = static_cast<ModelNode>(control.GetRole(NC::ROLE_HEAD).modelNode);
        const ModelNode bone = static_cast<ModelNode>(control.GetRole(NC::ROLE_BREATH_BONE).modelNode);
        ASSERT_EQ(bone, names.size() - 1);
        EXPECT_EQ(control.RecordOfNode(head), NC::ROLE_HEAD);
        EXPECT_EQ(control.RecordOfNode(bone), NC::ROLE_BREATH_BONE);
        EXPECT_NEAR(XDegrees(Hooked(character, head)), 20.0f, 1e-3f);
        const Matrix4 lifted = Hooked(character, bone);
        EXPECT_FLOAT_EQ(lifted.m[2][3], control.GetSlot(breath).breathB);
        EXPECT_FLOAT_EQ(lifted.m[1][3], control.GetSlot(breath).breathA);
    }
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

// The neck sways away from its rest pose and back: lives cut short (no node
// update while the character is not alive) and phases of unequal updates do
// not move it off its rest pose for good.
TEST_F(NodeControlTest, ClientSwayComesBackToRestAfterEveryCycle) {
    TestCharacter* character = MakeCharacter(Skeleton());
    float now = 10.0f;
    float lowest = 0.0f;
    const auto run = [&](NC& control, int updates, float step) {
        for (int i = 0; i < updates; ++i) {
            core().SetTime(now);
            control.Update();
            lowest = std::min(lowest, control.GetSwayOffset().y);
            now += step;
        }
    };
    {
        // A phase of many short frames, then one of few long ones: the next
        // cycle still starts at rest and rises no further than its own updates.
        core().SetTime(now);
        NC control;
        ASSERT_EQ(control.BindModel(character), 1);
        run(control, 60, 0.025f);
        run(control, 5, 0.4f);
        run(control, 24, 0.0625f);
        EXPECT_LE(control.GetSwayOffset().y, 25 * NC::kSwayStep + 1e-4f);
    }
    {
        core().SetTime(now);
        NC control;
        ASSERT_EQ(control.BindModel(character), 1);
        for (int life = 0; life < 5; ++life) {
            run(control, 3, 0.0625f);   // a short life in phase A
            now += 20.0f;               // dead or watching: no node update
            run(control, 30, 0.0625f);  // phase B after the gap, then phase A again
        }
        EXPECT_GE(lowest, -1e-6f) << "phase B goes back to rest and no further";
        EXPECT_NEAR(control.GetSwayOffset().z, -control.GetSwayOffset().y, 1e-6f);
    }
}

// The active slots of one kind: their roles and magnitudes, in slot order.
std::vector<std::pair<int32_t, float>> SlotsOfKind(const NC& control, int32_t kind) {
    std::vector<std::pair<int32_t, float>> out;
    for (int32_t i = 0; i < NC::kMaxSlots; ++i)
        if (control.GetSlot(i).active && control.GetSlot(i).kind == kind)
            out.emplace_back(control.GetSlot(i).node, control.GetSlot(i).magnitude);
    return out;
}

SkeletonRecoilRecord TwoRecoils() {
    SkeletonRecoilRecord record;
    record.m_Count = 2;
    record.m_Recoils[0] = {22, 0, Vector3(0.0f, 0.5f, -1.0f), 1.5f};
    record.m_Recoils[1] = {16, 1, Vector3(0.0f, 0.0f, -1.0f), 0.35f};
    return record;
}

// Gun 3 kicks two nodes per shot: a second shot within 0.25 s finds both
// recoil places taken. Equipment (64 on) and no item (255) kick nothing.
TEST_F(NodeControlTest, ClientSkeletonRecoilFollowsTheGunsRecord) {
    kntest::ClearSkeletonRecoils();
    kntest::SetSkeletonRecoil(3, TwoRecoils());
    kntest::SetSkeletonRecoil(63, TwoRecoils());
    kntest::SetSkeletonRecoil(64 % 127, TwoRecoils());
    struct Case {
        int32_t item;
        size_t slots;
    };
    const Case cases[] = {{3, 2}, {63, 2}, {64, 0}, {255, 0}, {-1, 0}, {4, 0}};
    for (const Case& c : cases) {
        TestCharacter* character = MakeCharacter(Skeleton());
        NC control;
        control.ApplySkeletonRecoil(c.item);  // unbound: nothing
        ASSERT_EQ(control.BindModel(character), 1);
        const int32_t standing = control.GetActiveSlotCount();
        control.ApplySkeletonRecoil(c.item);
        EXPECT_EQ(static_cast<size_t>(control.GetActiveSlotCount() - standing), c.slots) << c.item;
        if (c.slots == 0) continue;
        EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_POSITION_RECOIL),
                  (std::vector<std::pair<int32_t, float>>{{22, 1.5f}}));
        EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_ROTATION_RECOIL),
                  (std::vector<std::pair<int32_t, float>>{{16, 0.35f}}));
        control.ApplySkeletonRecoil(c.item);  // the third and fourth recoil: refused
        EXPECT_EQ(control.GetActiveSlotCount(), standing + 2);
        Run(control, 4);  // 0.25 s
        EXPECT_EQ(control.GetActiveSlotCount(), standing);
        control.ApplySkeletonRecoil(c.item);
        EXPECT_EQ(control.GetActiveSlotCount(), standing + 2);
    }
    kntest::ClearSkeletonRecoils();
}

// A hit in zone 3 (pelvis) along (1, 0, 0) is an impulse along (0, 0, -1):
// with the nodes upright, every node up the chain turns about x, each with
// half the angle of the one below, and the neck base ends the chain.
TEST_F(NodeControlTest, ClientHitBendsTheChainAboveIt) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    ASSERT_EQ(control.BindModel(character), 1);
    control.ApplyHitReaction(-1, 1.0f, 0.0f, 0.0f);
    control.ApplyHitReaction(22, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(SlotsOfKind(control, NC::EFFECT_IMPULSE).empty());
    control.ApplyHitReaction(3, 1.0f, 0.0f, 0.0f);
    const float a = NC::kImpulseAngleScale;
    EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_IMPULSE),
              (std::vector<std::pair<int32_t, float>>{{1, a}, {14, a / 2}, {15, a / 4}, {16, a / 8}, {17, a / 16}}));
    for (int32_t i = 0; i < NC::kMaxSlots; ++i) {
        const NC::EffectSlot& slot = control.GetSlot(i);
        if (!slot.active || slot.kind != NC::EFFECT_IMPULSE) continue;
        EXPECT_NEAR(slot.axis.x, 1.0f, 1e-6f);
        EXPECT_NEAR(slot.axis.Length(), 1.0f, 1e-6f);
        EXPECT_EQ(slot.duration, NC::kImpulseTime);
    }
    core().SetFrameTime(0.125f);  // a quarter of 0.5 s: the full angle
    Run(control, 2);
    EXPECT_NEAR(XDegrees(Hooked(character, 1)), a * 57.29578f, 1e-3f);
    EXPECT_NEAR(XDegrees(Hooked(character, 15)), a / 4 * 57.29578f, 1e-3f);
    Run(control, 2);
    EXPECT_TRUE(SlotsOfKind(control, NC::EFFECT_IMPULSE).empty());
}

// Impulses: two within 0.5 s and no third; a model node beyond the 51 roles
// takes no role and uses no place; a direction that is not finite is
// dropped; a chain that leads back to itself ends after 51 steps.
TEST_F(NodeControlTest, ClientImpulseLimits) {
    TestCharacter* character = MakeCharacter(Skeleton());
    NC control;
    control.ApplyImpulse(1, Vector3(0.0f, 0.0f, 1.0f));  // unbound
    ASSERT_EQ(control.BindModel(character), 1);
    const float nan = std::nanf("");
    control.ApplyImpulse(51, Vector3(0.0f, 0.0f, 1.0f));
    control.ApplyImpulse(200, Vector3(0.0f, 0.0f, 1.0f));
    control.ApplyImpulse(1, Vector3(nan, 0.0f, 1.0f));
    control.ApplyImpulse(1, Vector3(0.0f, INFINITY, 0.0f));
    EXPECT_TRUE(SlotsOfKind(control, NC::EFFECT_IMPULSE).empty());
    control.ApplyImpulse(24, Vector3(0.0f, 0.0f, 20.0f));  // strength 400, capped at 100
    control.ApplyImpulse(40, Vector3(0.0f, 0.0f, 1.0f));
    control.ApplyImpulse(9, Vector3(0.0f, 0.0f, 1.0f));    // the third: refused
    const auto slots = SlotsOfKind(control, NC::EFFECT_IMPULSE);
    ASSERT_EQ(slots.size(), 5u);  // r_elbow, r_shoulder, r_collar, neck_base; l_wrist alone
    EXPECT_EQ(slots[0], std::make_pair(24, 100.0f * NC::kImpulseAngleScale));
    EXPECT_EQ(slots[4].first, 40);
    core().SetFrameTime(0.25f);
    Run(control, 2);  // 0.5 s: both places free again
    control.ApplyImpulse(9, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_IMPULSE).size(), 7u);  // l_lower_leg up to neck_base

    // pelvis and back_1 swapped in the model: pelvis's chain node is node 1 itself.
    std::vector<std::string> names = Skeleton();
    std::swap(names[1], names[14]);
    TestCharacter* looped = MakeCharacter(names);
    NC loop;
    ASSERT_EQ(loop.BindModel(looped), 1);
    ASSERT_EQ(loop.GetRole(1).chainNode, 1);
    loop.ApplyImpulse(1, Vector3(0.0f, 0.0f, 1.0f));
    const auto bent = SlotsOfKind(loop, NC::EFFECT_IMPULSE);
    ASSERT_EQ(bent.size(), 1u);
    EXPECT_EQ(bent[0].first, 1);
}

class LipSyncTest : public NodeControlTest {
protected:
    static void OnEnd(int32_t interrupted) { ends.push_back(interrupted); }
    static inline std::vector<int32_t> ends;
    void SetUp() override {
        NodeControlTest::SetUp();
        ends.clear();
        character = MakeCharacter(Skeleton());
        character->m_LifeState = 3;
        ASSERT_EQ(control.BindModel(character), 1);
    }
    int32_t LipSlots() const { return static_cast<int32_t>(SlotsOfKind(control, NC::EFFECT_LIP_SYNC).size()); }
    TestCharacter* character = nullptr;
    NC control;
};

// A line ends when its sample finishes, goes back to the pool or plays
// another file (callback 0), or when the speaker dies or resets (callback 1).
// Only a sample still playing the line goes back to the pool here.
TEST_F(LipSyncTest, LinesEndWithTheirSampleOrTheSpeaker) {
    struct Case {
        const char* what;
        std::function<void(kntest::FakeVoiceSample&, TestCharacter&)> change;
        int32_t interrupted;
        int32_t releases;
    };
    const int16_t other = 0;
    const Case cases[] = {
        {"finished", [](kntest::FakeVoiceSample& s, TestCharacter&) { s.done = true; }, 0, 1},
        {"back in the pool", [](kntest::FakeVoiceSample& s, TestCharacter&) { s.Return(); }, 0, 0},
        {"another sound's", [&](kntest::FakeVoiceSample& s, TestCharacter&) { s.GiveTo(&other); }, 0, 0},
        {"speaker dead", [](kntest::FakeVoiceSample&, TestCharacter& c) { c.m_LifeState = 5; }, 1, 1},
        {"speaker reset", [](kntest::FakeVoiceSample&, TestCharacter& c) { c.m_LifeState = 6; }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ends.clear();
        character->m_LifeState = 3;
        kntest::FakeVoiceSample sample({1, -1, 1});
        ASSERT_TRUE(control.StartLipSync(sample.Handle(), &OnEnd));
        EXPECT_EQ(sample.follows, 1);
        EXPECT_EQ(sample.lastMaxDistance, 800.0f);
        control.Update();
        EXPECT_EQ(LipSlots(), 1);
        EXPECT_TRUE(ends.empty());
        c.change(sample, *character);
        control.Update();
        EXPECT_EQ(ends, std::vector<int32_t>{c.interrupted});
        EXPECT_EQ(sample.releases, c.releases);
        EXPECT_EQ(LipSlots(), 0);
        control.Update();
        EXPECT_EQ(ends.size(), 1u);
    }
}

// A second line on the jaw cuts the first short (stopped, callback 1); the
// character leaving ends the second as cut short too. Without a model or a
// sample nothing is taken.
TEST_F(LipSyncTest, ANewLineOrUnbindingCutsTheLineShort) {
    kntest::FakeVoiceSample first({1}), second({1});
    ASSERT_TRUE(control.StartLipSync(first.Handle(), &OnEnd));
    ASSERT_TRUE(control.StartLipSync(second.Handle(), &OnEnd));
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(ends, std::vector<int32_t>{1});
    EXPECT_EQ(LipSlots(), 1);
    EXPECT_FALSE(control.StartLipSync(nullptr, &OnEnd));
    control.Unbind();
    EXPECT_EQ(ends, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(second.releases, 1);
    EXPECT_FALSE(control.StartLipSync(second.Handle(), &OnEnd));
    EXPECT_EQ(ends.size(), 2u);
}

// The jaw opens by ln(k) x 0.04 x LipSyncMaxRot degrees, k the sign changes
// in the 500 values from the play position (the value before counting as
// not above 0).
TEST_F(LipSyncTest, JawFollowsTheSignChangesAhead) {
    std::vector<int16_t> alternating(2000);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 == 0 ? 1000 : -1000;
    struct Case {
        std::vector<int16_t> data;
        uint32_t position;  // bytes
        float degrees;
    };
    const Case cases[] = {
        {alternating, 0, 0.0f},                                      // not started
        {alternating, 20, std::log(500.0f) * 2.0f},                  // a full window
        {alternating, 2 * 1997, std::log(2.0f) * 2.0f},              // the last three: -, +, -
        {alternating, 2 * 2000, 0.0f},                               // past the data
        {std::vector<int16_t>(600, 5), 2, 0.0f},                     // one change: ln 1
        {std::vector<int16_t>(600, -5), 2, 0.0f},                    // none
        {{0, 0, 7, 7, 0, 7}, 2, std::log(3.0f) * 2.0f},              // 0 is not above 0
    };
    for (const Case& c : cases) {
        kntest::FakeVoiceSample sample(c.data);
        sample.position = c.position;
        ASSERT_TRUE(control.StartLipSync(sample.Handle(), nullptr));
        control.Update();
        EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_JAWBONE)), c.degrees, 1e-3f) << c.position;
        EXPECT_EQ(sample.follows, 2);  // at the start and after the update
        sample.done = true;
        control.Update();
    }
    // LipSyncMaxRot scales the angle.
    g_pEngine->RunConsoleString("\"LipSyncMaxRot\" \"100\"");
    kntest::FakeVoiceSample sample(alternating);
    sample.position = 20;
    control.StartLipSync(sample.Handle(), nullptr);
    control.Update();
    EXPECT_NEAR(XDegrees(Hooked(character, NC::ROLE_JAWBONE)), std::log(500.0f) * 4.0f, 1e-3f);
    // A scale typed as no number, or beyond a float's range, leaves the jaw shut instead of posing it with no number.
    for (const char* value : {"nan", "inf", "-inf", "1e39"}) {
        SCOPED_TRACE(value);
        g_pEngine->RunConsoleString(("\"LipSyncMaxRot\" \"" + std::string(value) + "\"").c_str());
        control.Update();
        const Matrix4 jaw = Hooked(character, NC::ROLE_JAWBONE);
        bool finite = true;
        for (const auto& row : jaw.m)
            for (float entry : row) finite = finite && std::isfinite(entry);
        EXPECT_TRUE(finite);
        EXPECT_EQ(XDegrees(jaw), 0.0f);
    }
}
#endif

}  // namespace
