// The stand-in's support for characters: animations, trackers, nodes and the
// node hook, attachments, the standing-on query, fixtures and server controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/standin/standin.h"

namespace {

using standin::Core;

constexpr const char* kBody = "models/body.abc";

class CharacterSupportTest : public ::testing::Test {
protected:
    HOBJECT Object(const Vector3& pos, const Vector3& dims, const char* model = kBody) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        std::strncpy(record.m_Filename, model, sizeof(record.m_Filename) - 1);
        HOBJECT h = core.CreatePlainObject(record);
        engine.Physics()->SetObjectDims(h, dims);
        return h;
    }
    void Remove(HOBJECT object) {
        engine.RemoveObject(object);
        core.FlushRemovals();
    }

    standin::ServerEngine engine;
    Core& core = engine.GetCore();
    EngineModel* model = engine.Model();
};

TEST_F(CharacterSupportTest, AnimationsAndWeightSetsAreIndexedByPosition) {
    core.SetModelAnims("Models\\Body.abc", {"idle", "walk", "st_death_chest_3"});
    core.SetModelWeightSets(kBody, {"movelook", "stow"});
    core.SetModelAnimDims(kBody, 1, {20, 40, 20});
    HOBJECT body = Object({}, {16, 53, 16});
    HOBJECT bare = Object({}, {}, "models/other.abc");

    EXPECT_EQ(engine.GetAnimIndex(body, "ST_DEATH_CHEST_3"), 2);
    EXPECT_EQ(engine.GetAnimIndex(body, "run"), INVALID_MODEL_ANIM);
    EXPECT_EQ(engine.GetAnimIndex(body, nullptr), INVALID_MODEL_ANIM);
    EXPECT_EQ(engine.GetAnimIndex(bare, "idle"), INVALID_MODEL_ANIM);

    HMODELWEIGHTSET set = 99;
    EXPECT_EQ(model->FindWeightSet(body, "stow", &set), LT_OK);
    EXPECT_EQ(set, 1);
    EXPECT_EQ(model->FindWeightSet(bare, "movelook", &set), LT_NOTFOUND);
    EXPECT_EQ(set, INVALID_MODEL_WEIGHTSET);

    Vector3 dims;
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 1), LT_OK);
    EXPECT_EQ(dims, Vector3(20, 40, 20));
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 0), LT_NOTFOUND);  // declares none
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 3), LT_INVALIDPARAMS);
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, -1), LT_INVALIDPARAMS);
}

TEST_F(CharacterSupportTest, TrackersPlayLoopFinishAndKeepLengths) {
    core.SetModelAnims(kBody, {"idle", "walk", "fire"});
    core.SetModelWeightSets(kBody, {"movelook"});
    HOBJECT body = Object({}, {16, 53, 16});

    AnimTracker* main = nullptr;
    ASSERT_EQ(model->GetMainTracker(body, &main), LT_OK);
    AnimTracker* again = nullptr;
    ASSERT_EQ(model->GetMainTracker(body, &again), LT_OK);
    EXPECT_EQ(main, again);

    AnimTracker upper;  // the game's own record
    upper.m_Rate = 1.0f;
    ASSERT_EQ(model->AddTracker(body, &upper), LT_OK);
    EXPECT_EQ(core.Trackers(body), (std::vector<AnimTracker*>{main, &upper}));
    EXPECT_EQ(model->AddTracker(body, main), LT_INVALIDPARAMS);

    HMODELANIM anim = 7;
    EXPECT_EQ(model->GetCurAnim(&upper, &anim), LT_OK);
    EXPECT_EQ(anim, INVALID_MODEL_ANIM);
    EXPECT_EQ(model->SetCurAnim(&upper, 2), LT_OK);
    EXPECT_EQ(model->SetLooping(&upper, true), LT_OK);
    EXPECT_EQ(model->SetWeightSet(&upper, 0), LT_OK);
    EXPECT_EQ(model->SetWeightSet(&upper, 1), LT_INVALIDPARAMS);
    EXPECT_EQ(model->SetCurAnim(&upper, 3), LT_INVALIDPARAMS);
    EXPECT_EQ(model->SetAnimLength(main, 846, 1), LT_OK);
    EXPECT_EQ(model->SetAnimLength(main, 846, 5), LT_INVALIDPARAMS);
    standin::TrackerInfo info;
    ASSERT_TRUE(core.InspectTracker(&upper, &info));
    EXPECT_EQ(info.anim, 2);
    EXPECT_TRUE(info.looping);
    EXPECT_EQ(info.weightSet, 0);
    EXPECT_FALSE(info.main);
    EXPECT_EQ(core.AnimLength(main, 1), 846u);
    EXPECT_EQ(core.AnimLength(main, 0), 0u);

    // Only the test finishes an animation; a new one (even the same) starts over.
    EXPECT_FALSE(model->GetAnimDone(&upper));
    core.SetAnimDone(&upper, true);
    EXPECT_TRUE(model->GetAnimDone(&upper));
    EXPECT_EQ(model->SetCurAnim(&upper, 2), LT_OK);
    EXPECT_FALSE(model->GetAnimDone(&upper));

    EXPECT_EQ(model->RemoveTracker(body, &upper), LT_OK);
    EXPECT_EQ(model->RemoveTracker(body, &upper), LT_NOTFOUND);
    EXPECT_EQ(model->SetCurAnim(&upper, 1), LT_ERROR);
    EXPECT_EQ(model->RemoveTracker(body, main), LT_NOTFOUND);

    // Once the model is gone its trackers are unknown, not dangling.
    upper.m_Anim = 1;
    ASSERT_EQ(model->AddTracker(body, &upper), LT_OK);
    EXPECT_EQ(model->GetCurAnim(&upper, &anim), LT_OK);
    EXPECT_EQ(anim, 1);
    Remove(body);
    EXPECT_EQ(model->SetLooping(&upper, false), LT_ERROR);
    EXPECT_FALSE(model->GetAnimDone(&upper));
    EXPECT_FALSE(core.InspectTracker(&upper, &info));
    EXPECT_EQ(model->GetMainTracker(body, &main), LT_ERROR);
    EXPECT_EQ(main, nullptr);
}

TEST_F(CharacterSupportTest, NodesAreEnumeratedNamedAndFound) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("node_" + std::to_string(i));
    names[18] = "head";
    core.SetModelNodes(kBody, names);
    HOBJECT body = Object({}, {});
    HOBJECT bare = Object({}, {}, "models/other.abc");

    int count = 0;
    HMODELNODE node = INVALID_MODEL_NODE;
    while (engine.GetNextModelNode(body, node, &node) == LT_OK) {
        EXPECT_EQ(node, static_cast<HMODELNODE>(count));
        ++count;
    }
    EXPECT_EQ(count, 100);
    EXPECT_EQ(node, INVALID_MODEL_NODE);
    EXPECT_EQ(engine.GetNextModelNode(bare, INVALID_MODEL_NODE, &node), LT_FINISHED);
    EXPECT_EQ(engine.GetNextModelNode(body, 500, &node), LT_INVALIDPARAMS);

    char text[64];
    EXPECT_EQ(engine.GetModelNodeName(body, 18, text, sizeof(text)), LT_OK);
    EXPECT_STREQ(text, "head");
    char small[4];
    EXPECT_EQ(engine.GetModelNodeName(body, 99, small, sizeof(small)), LT_OK);
    EXPECT_STREQ(small, "nod");
    EXPECT_EQ(engine.GetModelNodeName(body, 100, text, sizeof(text)), LT_NOTFOUND);
    EXPECT_STREQ(text, "");

    EXPECT_EQ(model->FindNode(body, "HEAD", &node), LT_OK);
    EXPECT_EQ(node, 18u);
    EXPECT_EQ(model->FindNode(body, "jawbone", &node), LT_NOTFOUND);
    EXPECT_EQ(node, INVALID_MODEL_NODE);
}

struct HookCalls {
    std::vector<HMODELNODE> nodes;
};

void ScaleHook(HOBJECT, HMODELNODE node, Matrix4* transform, void* userData) {
    static_cast<HookCalls*>(userData)->nodes.push_back(node);
    transform->m[0][0] = 2.0f;
}

TEST_F(CharacterSupportTest, NodeHookIsCountedAndRunLikeTheEngine) {
    HOBJECT body = Object({}, {});
    HookCalls calls;
    Matrix4 transform;
    EXPECT_FALSE(core.RunModelHook(body, 3, &transform));

    EXPECT_EQ(engine.SetModelHook(body, ScaleHook, &calls), LT_OK);
    EXPECT_EQ(engine.SetModelHook(body, ScaleHook, &calls), LT_OK);
    void* data = nullptr;
    EXPECT_EQ(core.InstalledModelHook(body, &data), ScaleHook);
    EXPECT_EQ(data, &calls);
    EXPECT_TRUE(core.RunModelHook(body, 3, &transform));
    EXPECT_EQ(calls.nodes, std::vector<HMODELNODE>{3});
    EXPECT_EQ(transform.m[0][0], 2.0f);

    EXPECT_EQ(engine.SetModelHook(body, nullptr, nullptr), LT_OK);
    EXPECT_EQ(core.ModelHookInstalls(body), 2);
    EXPECT_EQ(core.ModelHookRemovals(body), 1);
    EXPECT_EQ(core.InstalledModelHook(body), nullptr);
    EXPECT_FALSE(core.RunModelHook(body, 3, &transform));

    Remove(body);
    EXPECT_EQ(engine.SetModelHook(body, ScaleHook, &calls), LT_ERROR);
}

TEST_F(CharacterSupportTest, AttachmentsGoToSocketsNodesOrTheOrigin) {
    core.SetModelSocket(kBody, "primary_gun", Transform());
    core.SetModelNodes(kBody, {"pelvis", "r_wrist"});
    HOBJECT body = Object({}, {16, 53, 16});
    HOBJECT gun = Object({}, {}, "models/gun.abc");
    HOBJECT knife = Object({}, {}, "models/knife.abc");
    HOBJECT radio = Object({}, {}, "models/radio.abc");

    Rotation turn;
    engine.Math()->SetupEuler(&turn, 0.0f, 1.0f, 0.0f);
    HATTACHMENT onSocket = nullptr, onNode = nullptr, refused = nullptr;
    EXPECT_EQ(engine.CreateAttachment(body, gun, "primary_gun", {1, 2, 3}, turn, &onSocket), LT_OK);
    EXPECT_EQ(engine.CreateAttachment(body, knife, "R_WRIST", {}, {}, &onNode), LT_OK);
    EXPECT_EQ(engine.CreateAttachment(body, radio, "belt", {}, {}, &refused), LT_NOTFOUND);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(engine.CreateAttachment(body, radio, "", {}, {}, nullptr), LT_OK);
    const auto& records = engine.Attachments();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].toNode);
    EXPECT_EQ(records[0].offset, Vector3(1, 2, 3));
    EXPECT_EQ(records[0].rotation, turn);
    EXPECT_TRUE(records[1].toNode);

    HATTACHMENT found = nullptr;
    EXPECT_EQ(engine.FindAttachment(body, knife, &found), LT_OK);
    EXPECT_EQ(found, onNode);
    EXPECT_EQ(engine.RemoveAttachment(found), LT_OK);
    EXPECT_EQ(engine.FindAttachment(body, knife, &found), LT_NOTFOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(engine.FindAttachment(gun, body, &found), LT_NOTFOUND);  // direction matters
    Remove(gun);
    EXPECT_EQ(engine.FindAttachment(body, gun, &found), LT_ERROR);
}

TEST_F(CharacterSupportTest, ObjectQueryListsAttachedObjectsUpToItsCapacity) {
    HOBJECT body = Object({}, {});
    std::vector<HOBJECT> items;
    for (int i = 0; i < 31; ++i) {
        items.push_back(Object({}, {}, "models/item.abc"));
        ASSERT_EQ(engine.CreateAttachment(body, items.back(), nullptr, {}, {}, nullptr), LT_OK);
    }
    HOBJECT listed[30] = {};
    uint32_t count = 0, total = 0;
    EXPECT_EQ(engine.Common()->ObjectQuery(body, listed, 30, &count, &total), LT_OK);
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(total, 31u);
    EXPECT_EQ(listed[29], items[29]);

    // Removed attachments and removed children no longer count.
    HATTACHMENT first = nullptr;
    ASSERT_EQ(engine.FindAttachment(body, items[0], &first), LT_OK);
    engine.RemoveAttachment(first);
    Remove(items[1]);
    EXPECT_EQ(engine.Common()->ObjectQuery(body, listed, 30, &count, &total), LT_OK);
    EXPECT_EQ(count, 29u);
    EXPECT_EQ(total, 29u);
    EXPECT_EQ(listed[0], items[2]);
    EXPECT_EQ(engine.Common()->ObjectQuery(items[2], listed, 30, &count, &total), LT_OK);
    EXPECT_EQ(total, 0u);
    Remove(body);
    EXPECT_EQ(engine.Common()->ObjectQuery(body, listed, 30, &count, &total), LT_ERROR);
}

// A character 53 units high, feet on the surface under its centre.
TEST_F(CharacterSupportTest, StandingOnFixturesGivesTheSurfaceNormal) {
    struct Case {
        const char* name;
        float slope;  // degrees; negative: a floor
        float feetAbove;
        bool onSurface;
        float up;
    };
    const Case cases[] = {
        {"floor", -1.0f, 0.0f, true, 1.0f},
        {"45 degrees", 45.0f, 0.0f, true, 0.70710677f},
        {"46 degrees", 46.0f, 0.0f, true, std::cos(46.0f * 3.14159265f / 180.0f)},
        {"within the probe", -1.0f, Core::kStandDistance * 0.5f, true, 1.0f},
        {"in the air", -1.0f, Core::kStandDistance * 2.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ServerEngine fresh;
        Core& world = fresh.GetCore();
        const HPOLY poly = c.slope < 0.0f ? world.AddFloor() : world.AddSlope(c.slope);
        ObjectCreateRecord record;
        record.m_Pos = {0, 53 + c.feetAbove, 0};
        HOBJECT body = world.CreatePlainObject(record);
        fresh.Physics()->SetObjectDims(body, {16, 53, 16});

        StandingInfo info;
        ASSERT_EQ(fresh.Physics()->GetStandingOn(body, &info), LT_OK);
        EXPECT_EQ(info.m_bOnSurface, c.onSurface);
        EXPECT_NEAR(info.m_Normal.y, c.up, 1e-6f);
        EXPECT_EQ(info.m_hPoly, c.onSurface ? poly : INVALID_HPOLY);
    }
    // The 45-degree normal reaches 0.7071; the 46-degree one does not.
    standin::ServerEngine slopes;
    StandingInfo info;
    ObjectCreateRecord record;
    record.m_Pos = {0, 53, 0};
    slopes.GetCore().AddSlope(45.0f);
    HOBJECT body = slopes.GetCore().CreatePlainObject(record);
    slopes.Physics()->SetObjectDims(body, {16, 53, 16});
    slopes.Physics()->GetStandingOn(body, &info);
    EXPECT_GE(info.m_Normal.y, 0.7071f);
}

TEST_F(CharacterSupportTest, StandingOnAnObjectsPolygonNamesTheObject) {
    HOBJECT lift = Object({0, -8, 0}, {64, 8, 64}, "");
    HOBJECT body = Object({0, 53, 0}, {16, 53, 16});
    const HPOLY top = core.AddBox({-64, -16, -64}, {64, 0, 64});
    core.SetPolyObject(top, lift);

    StandingInfo info;
    ASSERT_EQ(engine.Physics()->GetStandingOn(body, &info), LT_OK);
    ASSERT_TRUE(info.m_bOnSurface);
    EXPECT_EQ(info.m_hPoly, top);
    EXPECT_EQ(info.m_Normal, Vector3(0, 1, 0));
    HOBJECT owner = nullptr;
    EXPECT_EQ(engine.Common()->GetPolyObject(top, &owner), LT_OK);
    EXPECT_EQ(owner, lift);
    EXPECT_EQ(engine.Common()->GetPolyObject(INVALID_HPOLY, &owner), LT_NOTFOUND);
    const HPOLY floor = core.AddFloor(-100.0f);
    EXPECT_EQ(engine.Common()->GetPolyObject(floor, &owner), LT_OK);
    EXPECT_EQ(owner, nullptr);
    Remove(lift);
    EXPECT_EQ(engine.Common()->GetPolyObject(top, &owner), LT_OK);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(engine.Physics()->GetStandingOn(lift, &info), LT_ERROR);
}

TEST_F(CharacterSupportTest, WallAheadAndLadderFixtures) {
    core.AddWallAhead();
    IntersectQuery query;
    query.m_From = {0, 50, 0};
    query.m_To = {0, 50, 500};
    IntersectInfo hit;
    ASSERT_TRUE(engine.IntersectSegment(query, &hit));
    EXPECT_NEAR(hit.m_Point.z, 100.0f, 1e-4f);
    EXPECT_EQ(hit.m_PlaneNormal, Vector3(0, 0, -1));

    HOBJECT ladder = core.AddLadder();
    uint16_t code = 0;
    EXPECT_EQ(engine.GetObjectTypeCode(ladder, &code), LT_OK);
    EXPECT_EQ(code, Core::kClimbableCode);
    HOBJECT found[4];
    ASSERT_EQ(engine.FindObjectsAtPoint({0, 100, 56}, found, 4), 1u);
    EXPECT_EQ(found[0], ladder);
}

struct NestedQuery {
    EngineBase* engine;
    int calls = 0;
};

// Runs a second segment test from inside the first.
bool NestingFilter(HPOLY, void* userData) {
    auto* nested = static_cast<NestedQuery*>(userData);
    if (nested->calls++ == 0) {
        IntersectQuery inner;
        inner.m_From = {0, 500, 0};
        inner.m_To = {0, -500, 0};
        IntersectInfo ignored;
        nested->engine->IntersectSegment(inner, &ignored);
        return false;  // pass through the first face
    }
    return true;
}

TEST_F(CharacterSupportTest, SegmentTestsRunFromAFilterKeepTheOuterResult) {
    core.AddWallAhead(100.0f);
    core.AddWallAhead(200.0f);
    core.AddFloor();
    NestedQuery nested{&engine};
    IntersectQuery query;
    query.m_From = {0, 50, 0};
    query.m_To = {0, 50, 500};
    query.m_PolyFilterFn = NestingFilter;
    query.m_pUserData = &nested;
    IntersectInfo hit;
    ASSERT_TRUE(engine.IntersectSegment(query, &hit));
    EXPECT_NEAR(hit.m_Point.z, 200.0f, 1e-4f);
}

TEST_F(CharacterSupportTest, MotionAndRenderSettingsAreRecorded) {
    HOBJECT body = Object({}, {16, 53, 16});
    EXPECT_EQ(engine.Physics()->SetAcceleration(body, {0, 0, 3000}), LT_OK);
    EXPECT_EQ(engine.Physics()->SetMaxSpeed(body, 285.0f), LT_OK);
    EXPECT_EQ(engine.SetObjectVelocity(body, {1, 2, 3}), LT_OK);
    EXPECT_EQ(engine.SetObjectFriction(body, 5.0f), LT_OK);
    EXPECT_EQ(engine.SetObjectRenderFlags(body, 7), LT_OK);
    EXPECT_EQ(engine.SetBlockingPriority(body, 3), LT_OK);
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(body, &info));
    EXPECT_EQ(info.acceleration, Vector3(0, 0, 3000));
    EXPECT_EQ(info.maxSpeed, 285.0f);
    EXPECT_EQ(info.velocity, Vector3(1, 2, 3));
    EXPECT_EQ(info.friction, 5.0f);
    EXPECT_EQ(info.renderFlags, 7u);
    EXPECT_EQ(info.blockingPriority, 3u);
    Remove(body);
    EXPECT_EQ(engine.Physics()->SetAcceleration(body, {}), LT_ERROR);
    EXPECT_EQ(engine.Physics()->SetMaxSpeed(body, 1.0f), LT_ERROR);
    EXPECT_EQ(engine.SetObjectRenderFlags(body, 7), LT_ERROR);
    EXPECT_EQ(engine.SetBlockingPriority(body, 0), LT_ERROR);
}

TEST_F(CharacterSupportTest, ClientViewPositionsAreKeptPerClient) {
    HCLIENT client = engine.AddClient(4, "Ann");
    EXPECT_EQ(engine.SetClientViewPos(client, {1, 2, 3}), LT_OK);
    EXPECT_EQ(engine.SetClientViewPos(client, {4, 5, 6}), LT_OK);
    Vector3 pos;
    int count = 0;
    ASSERT_TRUE(engine.ClientViewPos(client, &pos, &count));
    EXPECT_EQ(pos, Vector3(4, 5, 6));
    EXPECT_EQ(count, 2);
    engine.RemoveClient(client);
    EXPECT_EQ(engine.SetClientViewPos(client, {}), LT_ERROR);
    EXPECT_FALSE(engine.ClientViewPos(client, &pos));
}

TEST_F(CharacterSupportTest, GetNextNameDrawsSeededNumbersInItsRange) {
    core.Seed(7);
    std::vector<int32_t> first;
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t value = engine.GetNextName(0, 5);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 5);
        first.push_back(value);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 6u);
    core.Seed(7);
    for (int32_t expected : first) EXPECT_EQ(engine.GetNextName(0, 5), expected);
    EXPECT_EQ(engine.GetNextName(3, 3), 3);
    EXPECT_EQ(engine.GetNextName(5, 0), 5);
    const int32_t wide = engine.GetNextName(INT32_MIN, INT32_MAX);  // no overflow in the span
    (void)wide;
}

TEST_F(CharacterSupportTest, SpecialEffectMessagesTravelWithTheirObject) {
    HOBJECT body = Object({}, {});
    EngineMessage* message = engine.StartSpecialEffectMessage(body);
    ASSERT_NE(message, nullptr);
    engine.WriteByte(message, 175);
    engine.WriteByte(message, 4);
    EXPECT_EQ(engine.EndMessage(message), LT_OK);
    ASSERT_EQ(engine.SpecialEffects().size(), 1u);
    EXPECT_EQ(engine.SpecialEffects()[0].object, body);
    EXPECT_EQ(engine.SpecialEffects()[0].bytes, (std::vector<uint8_t>{175, 4}));
    EXPECT_TRUE(core.SentMessages().empty());
    Remove(body);
    EXPECT_EQ(engine.StartSpecialEffectMessage(body), nullptr);
}

TEST(ClientCharacterSupport, ClientObjectIsNullUntilSetAndOnceGone) {
    standin::ClientEngine engine;
    EXPECT_EQ(engine.GetClientObject(), nullptr);
    ObjectCreateRecord record;
    HOBJECT self = engine.CreateObject(&record);
    engine.SetClientObject(self);
    EXPECT_EQ(engine.GetClientObject(), self);
    engine.RemoveObject(self);
    engine.GetCore().FlushRemovals();
    EXPECT_EQ(engine.GetClientObject(), nullptr);
}

}  // namespace
