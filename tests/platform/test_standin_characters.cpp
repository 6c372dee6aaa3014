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

// Default model for the tests. Lookups treat "Models\\Body.abc" as this same model, so neither
// letter case nor slash direction matters in a path.
constexpr const char* kBody = "models/body.abc";

// GoogleTest builds a new fixture for each test, so models, objects and surfaces set up in one
// test don't reach the next.
class CharacterSupportTest : public ::testing::Test {
protected:
    // Creates the object first and sizes it afterwards, as the dimensions are set through the
    // physics interface by handle. They count from the centre: a body with y 53 placed at height
    // 53 has its feet at 0.
    ObjectHandle Object(const Vector3& pos, const Vector3& dims, const char* model = kBody) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        // strncpy pads a short name with zeros. A name that fills the buffer would be cut and
        // leave the last byte as the record had it.
        std::strncpy(record.m_Filename, model, sizeof(record.m_Filename) - 1);
        ObjectHandle h = core.CreatePlainObject(record);
        engine.Physics()->SetObjectDims(h, dims);
        return h;
    }
    // RemoveObject only queues the removal and FlushRemovals carries it out. The checks that a
    // stale handle gives RESULT_ERROR need both steps.
    void Remove(ObjectHandle object) {
        engine.RemoveObject(object);
        core.FlushRemovals();
    }

    standin::ServerEngine engine;
    // Bound to the engine above, so it must stay declared after it: members are initialised in
    // declaration order.
    Core& core = engine.GetCore();
    EngineModel* model = engine.Model();
};

TEST_F(CharacterSupportTest, AnimationsAndWeightSetsAreIndexedByPosition) {
    // Registered under a different spelling of kBody on purpose. The lookups on body below succeed
    // only if both spellings reach one definition.
    core.SetModelAnims("Models\\Body.abc", {"idle", "walk", "st_death_chest_3"});
    core.SetModelWeightSets(kBody, {"movelook", "stow"});
    // Only index 1, "walk", gets dimensions, so index 0 can show what a listed animation without
    // them returns.
    core.SetModelAnimDims(kBody, 1, {20, 40, 20});
    ObjectHandle body = Object({}, {16, 53, 16});
    ObjectHandle bare = Object({}, {}, "models/other.abc");

    // The name differs in case from the registered one, and the result is its place in the list:
    // the third name gives 2.
    EXPECT_EQ(engine.GetAnimIndex(body, "ST_DEATH_CHEST_3"), 2);
    EXPECT_EQ(engine.GetAnimIndex(body, "run"), NO_MODEL_ANIM);
    EXPECT_EQ(engine.GetAnimIndex(body, nullptr), NO_MODEL_ANIM);
    EXPECT_EQ(engine.GetAnimIndex(bare, "idle"), NO_MODEL_ANIM);

    // Starts at a value no call here returns, so both the found index and the NO_WEIGHT_SET
    // written on failure are seen to be stored.
    WeightSet set = 99;
    EXPECT_EQ(model->FindWeightSet(body, "stow", &set), RESULT_OK);
    EXPECT_EQ(set, 1);
    EXPECT_EQ(model->FindWeightSet(bare, "movelook", &set), RESULT_NOT_FOUND);
    EXPECT_EQ(set, NO_WEIGHT_SET);

    Vector3 dims;
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 1), RESULT_OK);
    EXPECT_EQ(dims, Vector3(20, 40, 20));
    // The result tells two failures apart: index 0 is in the list but has no dimensions, while 3
    // is one past the three names and -1 is below them, so both are bad parameters.
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 0), RESULT_NOT_FOUND);  // declares none
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 3), RESULT_BAD_PARAMS);
    EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, -1), RESULT_BAD_PARAMS);
}

// A character model carries every animation asked for by name, in the order
// asked, each with a length; a test's own list replaces that.
TEST_F(CharacterSupportTest, CharacterModelsCarryTheAnimationsAskedFor) {
    // Here asking creates the entry: the first name takes 0, the next takes 1, and asking again in
    // capitals finds 0 instead of adding a third.
    ObjectHandle fighter = Object({}, {}, "Models\\Characters\\SAS/recon.ABC");
    EXPECT_EQ(engine.GetAnimIndex(fighter, "st_idle"), 0);
    EXPECT_EQ(engine.GetAnimIndex(fighter, "stow_rifle"), 1);
    EXPECT_EQ(engine.GetAnimIndex(fighter, "ST_IDLE"), 0);
    EXPECT_EQ(engine.GetAnimIndex(fighter, ""), NO_MODEL_ANIM);
    EXPECT_EQ(engine.GetAnimIndex(fighter, nullptr), NO_MODEL_ANIM);
    AnimTracker* main = nullptr;
    ASSERT_EQ(model->GetMainTracker(fighter, &main), RESULT_OK);
    // Number 1 is "stow_rifle", which got its length just by being asked for. It isn't done when
    // set, and one half-second frame is enough to finish it.
    ASSERT_EQ(model->SetCurAnim(main, 1), RESULT_OK);
    EXPECT_FALSE(model->GetAnimDone(main));
    engine.RunFrame(0.5f);
    EXPECT_TRUE(model->GetAnimDone(main));

    // The list is given before the model's first lookup. From then on its names are fixed, so
    // "stow_rifle" isn't added although the other character model has it.
    core.SetModelAnims("models/characters/sas/medic.abc", {"st_idle"});
    ObjectHandle listed = Object({}, {}, "models/characters/sas/medic.abc");
    EXPECT_EQ(engine.GetAnimIndex(listed, "stow_rifle"), NO_MODEL_ANIM);
}

// Character models share one animation list, as the game's animation data
// looks the numbers up on the first model only: a name has the same number on
// every model file, whichever model asked for it first.
TEST_F(CharacterSupportTest, CharacterModelsNumberAnimationsAlike) {
    // Traced: recon's three names take 0, 1 and 2. The grunt's "STOW_RIFLE" finds 2, its new
    // "deploy_rifle" takes 3, and recon then reports 3 for that name too.
    ObjectHandle recon = Object({}, {}, "Models\\Characters\\SAS/recon.ABC");
    ObjectHandle grunt = Object({}, {}, "models/characters/bots/grunt.abc");
    EXPECT_EQ(engine.GetAnimIndex(recon, "st_idle"), 0);
    EXPECT_EQ(engine.GetAnimIndex(recon, "walk"), 1);
    EXPECT_EQ(engine.GetAnimIndex(recon, "stow_rifle"), 2);
    EXPECT_EQ(engine.GetAnimIndex(grunt, "STOW_RIFLE"), 2);
    EXPECT_EQ(engine.GetAnimIndex(grunt, "deploy_rifle"), 3);
    EXPECT_EQ(engine.GetAnimIndex(grunt, "st_idle"), 0);
    EXPECT_EQ(engine.GetAnimIndex(recon, "deploy_rifle"), 3);
    EXPECT_EQ(engine.GetAnimIndex(Object({}, {}, "models/characters/bots/scout.abc"), "walk"), 1);

    // The second model plays the stow by the shared number, with its length.
    AnimTracker* main = nullptr;
    ASSERT_EQ(model->GetMainTracker(grunt, &main), RESULT_OK);
    ASSERT_EQ(model->SetCurAnim(main, 2), RESULT_OK);
    // Playing time adds up over frames: 0.3 s is too short and 0.3 + 0.2 = 0.5 s is enough, so the
    // length lies between the two.
    engine.RunFrame(0.3f);
    EXPECT_FALSE(model->GetAnimDone(main));
    engine.RunFrame(0.2f);
    EXPECT_TRUE(model->GetAnimDone(main));
}

// The game looks names up on the first model it binds (a hostage's may come
// first) and plays the numbers on every character: a model that was asked for
// none of them, or only for names numbered before them, plays them all the
// same and finishes them. Numbers nobody asked for, and
// those past a test's own list, stay refused.
TEST_F(CharacterSupportTest, CharacterModelsPlaySharedNumbersTheyWereNeverAskedFor) {
    // The lookups below fill the shared list with five names: the hostage's take 0 and 1, the
    // first soldier's 2, 3 and 4. That makes 4 the highest number in use and 5 the first one free.
    ObjectHandle hostage = Object({}, {}, "models/characters/civilian.abc");
    ObjectHandle first = Object({}, {}, "Models\\Characters\\SAS/commando.ABC");
    ObjectHandle sitter = Object({}, {}, "Models\\Characters\\SPETSNAZ/heavyweapons.ABC");
    ObjectHandle unasked = Object({}, {}, "Models\\Characters\\SPETSNAZ/commando.ABC");
    ObjectHandle prop = Object({}, {}, "models/crate.abc");
    EXPECT_EQ(engine.GetAnimIndex(hostage, "hostage_idle"), 0);
    EXPECT_EQ(engine.GetAnimIndex(hostage, "sitting"), 1);
    EXPECT_EQ(engine.GetAnimIndex(first, "st_idle"), 2);
    EXPECT_EQ(engine.GetAnimIndex(first, "stow_rifle"), 3);
    EXPECT_EQ(engine.GetAnimIndex(first, "st_death_chest_3"), 4);
    EXPECT_EQ(engine.GetAnimIndex(first, "sitting"), 1);
    // The sitter is asked only for number 1, so the loop can check that it still plays 4, a number
    // given out on another model.
    EXPECT_EQ(engine.GetAnimIndex(sitter, "sitting"), 1);
    // A one-name list of its own, so 0 is the only number this model accepts, however long the
    // shared list is.
    core.SetModelAnims("models/characters/listed.abc", {"st_idle"});
    ObjectHandle listed = Object({}, {}, "models/characters/listed.abc");

    for (ObjectHandle body : {sitter, unasked}) {
        SCOPED_TRACE(body == sitter ? "asked for an earlier name" : "asked for none");
        AnimTracker* main = nullptr;
        ASSERT_EQ(model->GetMainTracker(body, &main), RESULT_OK);
        EXPECT_EQ(model->SetCurAnim(main, 4), RESULT_OK);
        // The length goes to number 2 while number 4 is playing, so it has no part in whether the
        // frame below finishes the animation.
        EXPECT_EQ(model->SetAnimLength(main, 600, 2), RESULT_OK);
        Vector3 dims;
        EXPECT_EQ(engine.Common()->GetModelAnimUserDims(body, &dims, 4), RESULT_NOT_FOUND);  // declares none
        engine.RunFrame(0.5f);
        EXPECT_TRUE(model->GetAnimDone(main));

        // AddTracker takes the starting animation from the caller's record, so m_Anim must be set
        // before the call. InspectTracker then reports that same 2.
        AnimTracker upper;
        upper.m_Rate = 1.0f;
        upper.m_Anim = 2;
        ASSERT_EQ(model->AddTracker(body, &upper), RESULT_OK);
        standin::TrackerInfo info;
        ASSERT_TRUE(core.InspectTracker(&upper, &info));
        EXPECT_EQ(info.anim, 2);
        EXPECT_EQ(model->SetCurAnim(&upper, 3), RESULT_OK);

        // One past the last number given out. Playing an animation never adds one, unlike asking
        // for a name.
        EXPECT_EQ(model->SetCurAnim(main, 5), RESULT_BAD_PARAMS);  // nobody asked for it
        EXPECT_EQ(engine.GetAnimIndex(body, "st_idle"), 2);
        // The record is local to this pass of the loop and the engine keeps a pointer to it, so it
        // has to come off before it goes out of scope.
        model->RemoveTracker(body, &upper);
    }
    AnimTracker* main = nullptr;
    ASSERT_EQ(model->GetMainTracker(listed, &main), RESULT_OK);
    EXPECT_EQ(model->SetCurAnim(main, 0), RESULT_OK);
    // Number 2 is in use on the shared list but past this model's own single name. The crate below
    // is refused the same number because it isn't a character model and so has no share in the
    // list.
    EXPECT_EQ(model->SetCurAnim(main, 2), RESULT_BAD_PARAMS);
    ASSERT_EQ(model->GetMainTracker(prop, &main), RESULT_OK);
    EXPECT_EQ(model->SetCurAnim(main, 2), RESULT_BAD_PARAMS);
}

TEST_F(CharacterSupportTest, TrackersPlayLoopFinishAndKeepLengths) {
    core.SetModelAnims(kBody, {"idle", "walk", "fire"});
    core.SetModelWeightSets(kBody, {"movelook"});
    ObjectHandle body = Object({}, {16, 53, 16});

    AnimTracker* main = nullptr;
    // The main tracker belongs to the engine, which hands out the same pointer at each request.
    // Trackers added with AddTracker are the caller's records instead.
    ASSERT_EQ(model->GetMainTracker(body, &main), RESULT_OK);
    AnimTracker* again = nullptr;
    ASSERT_EQ(model->GetMainTracker(body, &again), RESULT_OK);
    EXPECT_EQ(main, again);

    AnimTracker upper;  // the game's own record
    upper.m_Rate = 1.0f;
    ASSERT_EQ(model->AddTracker(body, &upper), RESULT_OK);
    // The main tracker comes first and added ones follow. The list holds the very pointers that
    // were passed in, not copies.
    EXPECT_EQ(core.Trackers(body), (std::vector<AnimTracker*>{main, &upper}));
    // The main tracker is already on the model, so it can't be added as a further one.
    EXPECT_EQ(model->AddTracker(body, main), RESULT_BAD_PARAMS);

    // A non-default start value shows that the call writes its result. The record's m_Anim was
    // left alone, so the tracker plays nothing yet.
    ModelAnim anim = 7;
    EXPECT_EQ(model->GetCurAnim(&upper, &anim), RESULT_OK);
    EXPECT_EQ(anim, NO_MODEL_ANIM);
    EXPECT_EQ(model->SetCurAnim(&upper, 2), RESULT_OK);
    EXPECT_EQ(model->SetLooping(&upper, true), RESULT_OK);
    EXPECT_EQ(model->SetWeightSet(&upper, 0), RESULT_OK);
    // Indices are checked against the model's lists: with one weight set only 0 is valid, and with
    // three animations 3 is the first one refused.
    EXPECT_EQ(model->SetWeightSet(&upper, 1), RESULT_BAD_PARAMS);
    EXPECT_EQ(model->SetCurAnim(&upper, 3), RESULT_BAD_PARAMS);
    // A length is stored for an animation index, not for what the tracker is playing. Index 1
    // reads back 846 below, while index 0, never given one, reads 0.
    EXPECT_EQ(model->SetAnimLength(main, 846, 1), RESULT_OK);
    EXPECT_EQ(model->SetAnimLength(main, 846, 5), RESULT_BAD_PARAMS);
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
    // Setting the animation already playing still clears the done state, so a caller can replay it
    // without switching to another first.
    EXPECT_EQ(model->SetCurAnim(&upper, 2), RESULT_OK);
    EXPECT_FALSE(model->GetAnimDone(&upper));

    EXPECT_EQ(model->RemoveTracker(body, &upper), RESULT_OK);
    // Two kinds of failure: taking off a tracker that isn't on gives RESULT_NOT_FOUND, while using
    // it to play gives RESULT_ERROR. The main tracker can't be taken off and reports
    // RESULT_NOT_FOUND as well.
    EXPECT_EQ(model->RemoveTracker(body, &upper), RESULT_NOT_FOUND);
    EXPECT_EQ(model->SetCurAnim(&upper, 1), RESULT_ERROR);
    EXPECT_EQ(model->RemoveTracker(body, main), RESULT_NOT_FOUND);

    // Once the model is gone its trackers are unknown, not dangling.
    upper.m_Anim = 1;
    // A record that was taken off can be added again, and its m_Anim is read afresh, so it starts
    // on 1 and not on the 2 it played before.
    ASSERT_EQ(model->AddTracker(body, &upper), RESULT_OK);
    EXPECT_EQ(model->GetCurAnim(&upper, &anim), RESULT_OK);
    EXPECT_EQ(anim, 1);
    // The record itself is still alive in this test. What goes with the object is the engine's
    // knowledge of it, so later calls must fail by lookup.
    Remove(body);
    EXPECT_EQ(model->SetLooping(&upper, false), RESULT_ERROR);
    EXPECT_FALSE(model->GetAnimDone(&upper));
    EXPECT_FALSE(core.InspectTracker(&upper, &info));
    EXPECT_EQ(model->GetMainTracker(body, &main), RESULT_ERROR);
    // The failed call clears the pointer, so the caller isn't left with the address of a tracker
    // whose model is gone.
    EXPECT_EQ(main, nullptr);
}

TEST_F(CharacterSupportTest, NodesAreEnumeratedNamedAndFound) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("node_" + std::to_string(i));
    names[18] = "head";
    // The position in the list is the node number: "head" is 18 and the last name, "node_99", is
    // 99.
    core.SetModelNodes(kBody, names);
    ObjectHandle body = Object({}, {});
    ObjectHandle bare = Object({}, {}, "models/other.abc");

    int count = 0;
    ModelNode node = NO_MODEL_NODE;
    // NO_MODEL_NODE starts the walk, and each result is passed back in to get the next. The same
    // variable is input and output, so at the end it holds NO_MODEL_NODE again.
    while (engine.GetNextModelNode(body, node, &node) == RESULT_OK) {
        EXPECT_EQ(node, static_cast<ModelNode>(count));
        ++count;
    }
    EXPECT_EQ(count, 100);
    EXPECT_EQ(node, NO_MODEL_NODE);
    // A model without nodes finishes at once. A start node outside the list is a bad parameter
    // instead, so a wrong number isn't mistaken for the end of the walk.
    EXPECT_EQ(engine.GetNextModelNode(bare, NO_MODEL_NODE, &node), RESULT_FINISHED);
    EXPECT_EQ(engine.GetNextModelNode(body, 500, &node), RESULT_BAD_PARAMS);

    char text[64];
    EXPECT_EQ(engine.GetModelNodeName(body, 18, text, sizeof(text)), RESULT_OK);
    EXPECT_STREQ(text, "head");
    char small[4];
    // A short buffer isn't an error: four bytes take "nod" and the terminator out of "node_99".
    EXPECT_EQ(engine.GetModelNodeName(body, 99, small, sizeof(small)), RESULT_OK);
    EXPECT_STREQ(small, "nod");
    // 100 is one past the last node. The text is emptied too, so "head" from the earlier call
    // doesn't linger in the buffer.
    EXPECT_EQ(engine.GetModelNodeName(body, 100, text, sizeof(text)), RESULT_NOT_FOUND);
    EXPECT_STREQ(text, "");

    EXPECT_EQ(model->FindNode(body, "HEAD", &node), RESULT_OK);
    EXPECT_EQ(node, 18u);
    EXPECT_EQ(model->FindNode(body, "jawbone", &node), RESULT_NOT_FOUND);
    EXPECT_EQ(node, NO_MODEL_NODE);

    // A list of the same length replacing it, with a name twice (the first
    // counts), and a node added to it later are found too.
    std::swap(names[18], names[40]);
    // After the swap "head" is at 40, and this puts a second match at 60. The lookup ignores case,
    // so the lower number has to decide.
    names[60] = "Head";
    core.SetModelNodes(kBody, names);
    // An answer remembered from the old list would be 18. Both lists have 100 names, so the length
    // alone can't reveal the change.
    EXPECT_EQ(model->FindNode(body, "head", &node), RESULT_OK);
    EXPECT_EQ(node, 40u);
    // Setting the transform of a name the model lacks appends a node: after 0 to 99 it takes 100.
    // It is then found whatever the case of the name.
    core.SetModelNodeTransform(kBody, "JawBone", Transform());
    EXPECT_EQ(model->FindNode(body, "jawbone", &node), RESULT_OK);
    EXPECT_EQ(node, 100u);
}

// Passed to the hook as its user data. The nodes are kept in call order, so a test can see which
// ones the hook ran for and how often.
struct HookCalls {
    std::vector<ModelNode> nodes;
};

void ScaleHook(ObjectHandle, ModelNode node, Matrix4* transform, void* userData) {
    static_cast<HookCalls*>(userData)->nodes.push_back(node);
    // Written through the pointer so the caller can check that the hook works on its own matrix.
    transform->m[0][0] = 2.0f;
}

TEST_F(CharacterSupportTest, NodeHookIsCountedAndRunLikeTheEngine) {
    ObjectHandle body = Object({}, {});
    HookCalls calls;
    Matrix4 transform;
    // With no hook installed nothing runs and the result is false, which is also the answer once
    // the hook has been cleared.
    EXPECT_FALSE(core.RunModelHook(body, 3, &transform));

    EXPECT_EQ(engine.SetModelHook(body, ScaleHook, &calls), RESULT_OK);
    // Installing the same hook again counts as another installation, giving 2 in total, yet the
    // hook still runs once for one node.
    EXPECT_EQ(engine.SetModelHook(body, ScaleHook, &calls), RESULT_OK);
    void* data = nullptr;
    EXPECT_EQ(core.InstalledModelHook(body, &data), ScaleHook);
    EXPECT_EQ(data, &calls);
    EXPECT_TRUE(core.RunModelHook(body, 3, &transform));
    EXPECT_EQ(calls.nodes, std::vector<ModelNode>{3});
    EXPECT_EQ(transform.m[0][0], 2.0f);

    // A null function clears the hook. It counts as a removal and not as a third installation, and
    // one call is enough although the hook was set twice.
    EXPECT_EQ(engine.SetModelHook(body, nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(core.ModelHookInstalls(body), 2);
    EXPECT_EQ(core.ModelHookRemovals(body), 1);
    EXPECT_EQ(core.InstalledModelHook(body), nullptr);
    EXPECT_FALSE(core.RunModelHook(body, 3, &transform));

    Remove(body);
    EXPECT_EQ(engine.SetModelHook(body, ScaleHook, &calls), RESULT_ERROR);
}

TEST_F(CharacterSupportTest, AttachmentsGoToSocketsNodesOrTheOrigin) {
    // The model gets one socket and two nodes, so the attachments can show which of the two a name
    // is resolved to.
    core.SetModelSocket(kBody, "primary_gun", Transform());
    core.SetModelNodes(kBody, {"pelvis", "r_wrist"});
    ObjectHandle body = Object({}, {16, 53, 16});
    ObjectHandle gun = Object({}, {}, "models/gun.abc");
    ObjectHandle knife = Object({}, {}, "models/knife.abc");
    ObjectHandle radio = Object({}, {}, "models/radio.abc");

    // A rotation other than the default, so the comparison with the record below would notice if
    // it were dropped.
    Rotation turn;
    engine.Math()->SetupEuler(&turn, 0.0f, 1.0f, 0.0f);
    AttachmentHandle onSocket = nullptr, onNode = nullptr, refused = nullptr;
    EXPECT_EQ(engine.CreateAttachment(body, gun, "primary_gun", {1, 2, 3}, turn, &onSocket), RESULT_OK);
    EXPECT_EQ(engine.CreateAttachment(body, knife, "R_WRIST", {}, {}, &onNode), RESULT_OK);
    // "belt" is neither a socket nor a node, so the call is refused and the handle stays null.
    EXPECT_EQ(engine.CreateAttachment(body, radio, "belt", {}, {}, &refused), RESULT_NOT_FOUND);
    EXPECT_EQ(refused, nullptr);
    // The handle is optional: a caller that doesn't need it passes null.
    EXPECT_EQ(engine.CreateAttachment(body, radio, "", {}, {}, nullptr), RESULT_OK);
    const auto& records = engine.Attachments();
    // The refused call left no record. The three are the gun, the knife and the radio's second
    // attempt, in that order.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].toNode);
    EXPECT_EQ(records[0].offset, Vector3(1, 2, 3));
    EXPECT_EQ(records[0].rotation, turn);
    EXPECT_TRUE(records[1].toNode);

    AttachmentHandle found = nullptr;
    // An attachment is looked up by its parent and child together, and the handle matches the one
    // returned at creation.
    EXPECT_EQ(engine.FindAttachment(body, knife, &found), RESULT_OK);
    EXPECT_EQ(found, onNode);
    EXPECT_EQ(engine.RemoveAttachment(found), RESULT_OK);
    EXPECT_EQ(engine.FindAttachment(body, knife, &found), RESULT_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(engine.FindAttachment(gun, body, &found), RESULT_NOT_FOUND);  // direction matters
    Remove(gun);
    // A removed object gives RESULT_ERROR, unlike the RESULT_NOT_FOUND above, where both objects
    // are live but not attached.
    EXPECT_EQ(engine.FindAttachment(body, gun, &found), RESULT_ERROR);
}

TEST_F(CharacterSupportTest, ObjectQueryListsAttachedObjectsUpToItsCapacity) {
    ObjectHandle body = Object({}, {});
    std::vector<ObjectHandle> items;
    // One more than the 30 places offered below, so the number listed and the total must differ.
    for (int i = 0; i < 31; ++i) {
        items.push_back(Object({}, {}, "models/item.abc"));
        // The socket name may be null: the attachment is still made.
        ASSERT_EQ(engine.CreateAttachment(body, items.back(), nullptr, {}, {}, nullptr), RESULT_OK);
    }
    ObjectHandle listed[30] = {};
    uint32_t count = 0, total = 0;
    // A full array isn't an error. The first count says how many handles were written and the
    // second how many there are, which lets a caller notice the cut.
    EXPECT_EQ(engine.Common()->ObjectQuery(body, listed, 30, &count, &total), RESULT_OK);
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(total, 31u);
    // Handles come in the order of attachment, so the last place holds the thirtieth item and the
    // thirty-first is the one left out.
    EXPECT_EQ(listed[29], items[29]);

    // Removed attachments and removed children no longer count.
    AttachmentHandle first = nullptr;
    ASSERT_EQ(engine.FindAttachment(body, items[0], &first), RESULT_OK);
    engine.RemoveAttachment(first);
    // 31 less one detached and one removed leaves 29, now within the capacity. The list closes up,
    // so items[2] moves to the front.
    Remove(items[1]);
    EXPECT_EQ(engine.Common()->ObjectQuery(body, listed, 30, &count, &total), RESULT_OK);
    EXPECT_EQ(count, 29u);
    EXPECT_EQ(total, 29u);
    EXPECT_EQ(listed[0], items[2]);
    // An object without children succeeds with a total of 0, and the parent it hangs on isn't
    // listed. Only a removed object is an error.
    EXPECT_EQ(engine.Common()->ObjectQuery(items[2], listed, 30, &count, &total), RESULT_OK);
    EXPECT_EQ(total, 0u);
    Remove(body);
    EXPECT_EQ(engine.Common()->ObjectQuery(body, listed, 30, &count, &total), RESULT_ERROR);
}

// A character 53 units high, feet on the surface under its centre.
TEST_F(CharacterSupportTest, StandingOnFixturesGivesTheSurfaceNormal) {
    struct Case {
        const char* name;
        float slope;  // degrees; negative: a floor
        float feetAbove;
        bool onSurface;
        // Expected y of the normal: 1 on level ground, the cosine of the angle on a slope, and 0
        // when nothing is stood on.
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
        // A new engine for each case, since surfaces added for an earlier case would otherwise
        // still lie under the body.
        standin::ServerEngine fresh;
        Core& world = fresh.GetCore();
        const PolyHandle poly = c.slope < 0.0f ? world.AddFloor() : world.AddSlope(c.slope);
        ObjectCreateRecord record;
        // The centre is half the height above the feet, so 53 + 0 touches the surface. The probe
        // reaches kStandDistance down: half of it still finds the floor and twice it doesn't.
        record.m_Pos = {0, 53 + c.feetAbove, 0};
        ObjectHandle body = world.CreatePlainObject(record);
        fresh.Physics()->SetObjectDims(body, {16, 53, 16});

        StandingInfo info;
        ASSERT_EQ(fresh.Physics()->GetStandingOn(body, &info), RESULT_OK);
        EXPECT_EQ(info.m_bOnSurface, c.onSurface);
        EXPECT_NEAR(info.m_Normal.y, c.up, 1e-6f);
        EXPECT_EQ(info.m_hPoly, c.onSurface ? poly : NO_POLY);
    }
    // The 45-degree normal reaches 0.7071; the 46-degree one does not.
    standin::ServerEngine slopes;
    StandingInfo info;
    ObjectCreateRecord record;
    record.m_Pos = {0, 53, 0};
    slopes.GetCore().AddSlope(45.0f);
    ObjectHandle body = slopes.GetCore().CreatePlainObject(record);
    slopes.Physics()->SetObjectDims(body, {16, 53, 16});
    slopes.Physics()->GetStandingOn(body, &info);
    // The cosine of 45 degrees is 0.70710677, just above this limit, while that of 46 degrees is
    // about 0.6947. Rounding the normal down slightly would move the 45-degree slope to the other
    // side.
    EXPECT_GE(info.m_Normal.y, 0.7071f);
}

// A falling body put partly into a floor (after a teleport) with its centre
// above it is stood on that floor; one whose centre is inside a block is held
// there (the block's top is its nearest way out, falling would go deeper).
TEST(StandinMovement, ABodySunkIntoAFloorStandsOnIt) {
    struct Case {
        const char* name;
        float centre;  // of a body 36 high each way, at x 0, z 0
        bool block;    // a block x/z -100..100, top 120
        // Expected height of the centre: 0 + 36 = 36 on the ground and 120 + 36 = 156 on the
        // block. A centre at 100 is inside the block, so it stays at 100.
        float stands;
    } cases[] = {
        {"half into the ground", 10.0f, false, 36.0f},
        {"half into the block's top", 130.0f, true, 156.0f},
        {"centre inside the block", 100.0f, true, 100.0f},
        {"standing on the ground", 36.0f, false, 36.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ServerEngine world;
        world.GetCore().AddFloor(0.0f);
        if (c.block) world.GetCore().AddBox({-100, 0, -100}, {100, 120, 100});
        world.GetCore().SetWorldPhysics(true);
        world.Physics()->SetGravity(20.0f);
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        // This body falls by gravity. The wall test below leaves the flag out, so there only the
        // given velocity moves the body.
        record.m_Flags = OF_GRAVITY;
        record.m_Pos = {0, c.centre, 0};
        const ObjectHandle body = world.GetCore().CreatePlainObject(record);
        world.Physics()->SetObjectDims(body, {16, 36, 16});
        // 30 frames of 0.033 s make about one second, enough for the body to settle. It must also
        // stay settled over the remaining frames.
        for (int frame = 0; frame < 30; ++frame) world.RunFrame(0.033f);
        Vector3 at;
        world.GetObjectPos(body, &at);
        EXPECT_NEAR(at.y, c.stands, 0.5f);
    }
}

// A body moving against a wall 10 thick (x 0..10, z -100..100): one that
// overlaps it leaves only through the nearer face or slides along it; going
// deeper or through is refused. Bodies clear of it move as before.
TEST(StandinMovement, ABodyInAWallLeavesOnlyByTheNearerFace) {
    struct Case {
        const char* name;
        Vector3 from;  // the centre of a body 16 wide each way, standing on the ground
        Vector3 velocity;
        // At x -10 the body spans -26 to 6, so the west face is nearer; at 22 it spans 6 to 38, so
        // the east face is. A refused move leaves it where it was. The clear body at -40 stops at
        // -16, where its side touches x 0.
        Vector3 to;  // where it is after one second
    } cases[] = {
        {"in by the west face, out west", {-10, 36, 0}, {-50, 0, 0}, {-60, 36, 0}},
        {"in by the west face, deeper east", {-10, 36, 0}, {50, 0, 0}, {-10, 36, 0}},
        {"in by the east face, out east", {22, 36, 0}, {50, 0, 0}, {72, 36, 0}},
        {"in by the east face, through west", {22, 36, 0}, {-100, 0, 0}, {22, 36, 0}},
        {"in by the west face, sliding north", {-10, 36, 0}, {0, 0, 50}, {-10, 36, 50}},
        {"in by the west face, out west while sliding", {-10, 36, 0}, {-30, 0, 30}, {-40, 36, 30}},
        {"clear, stopped at the west face", {-40, 36, 0}, {50, 0, 0}, {-16, 36, 0}},
        {"clear, walking away", {-40, 36, 0}, {-50, 0, 0}, {-90, 36, 0}},
        {"clear, walking past the end", {-40, 36, 150}, {100, 0, 0}, {60, 36, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ServerEngine world;
        world.GetCore().AddFloor(0.0f);
        world.GetCore().AddBox({0, 0, -100}, {10, 200, 100});
        world.GetCore().SetWorldPhysics(true);
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_MODEL;
        record.m_Pos = c.from;
        const ObjectHandle body = world.GetCore().CreatePlainObject(record);
        world.Physics()->SetObjectDims(body, {16, 36, 16});
        world.Physics()->SetVelocity(body, c.velocity);
        // Ten steps of 0.1 s, so a speed of 50 covers 5 units a step and 50 in all. From -40 the
        // step that would reach -15 has to be shortened to end at -16, not dropped.
        for (int frame = 0; frame < 10; ++frame) world.RunFrame(0.1f);
        Vector3 at;
        world.GetObjectPos(body, &at);
        EXPECT_NEAR(at.x, c.to.x, 0.01f);
        EXPECT_NEAR(at.y, c.to.y, 0.01f);
        EXPECT_NEAR(at.z, c.to.z, 0.01f);
    }
}

TEST_F(CharacterSupportTest, StandingOnAnObjectsPolygonNamesTheObject) {
    ObjectHandle lift = Object({0, -8, 0}, {64, 8, 64}, "");
    ObjectHandle body = Object({0, 53, 0}, {16, 53, 16});
    // The box covers the space the lift object takes up: y -8 with 8 each way is -16 to 0. Its top
    // at 0 is where the body's feet are.
    const PolyHandle top = core.AddBox({-64, -16, -64}, {64, 0, 64});
    // The link between polygon and object is made only here. Placing an object and a box in the
    // same space doesn't create it.
    core.SetPolyObject(top, lift);

    StandingInfo info;
    ASSERT_EQ(engine.Physics()->GetStandingOn(body, &info), RESULT_OK);
    ASSERT_TRUE(info.m_bOnSurface);
    EXPECT_EQ(info.m_hPoly, top);
    EXPECT_EQ(info.m_Normal, Vector3(0, 1, 0));
    ObjectHandle owner = nullptr;
    EXPECT_EQ(engine.Common()->GetPolyObject(top, &owner), RESULT_OK);
    EXPECT_EQ(owner, lift);
    // An invalid polygon is RESULT_NOT_FOUND, while a valid one that belongs to no object is
    // RESULT_OK with a null owner. Callers must check both.
    EXPECT_EQ(engine.Common()->GetPolyObject(NO_POLY, &owner), RESULT_NOT_FOUND);
    const PolyHandle floor = core.AddFloor(-100.0f);
    EXPECT_EQ(engine.Common()->GetPolyObject(floor, &owner), RESULT_OK);
    EXPECT_EQ(owner, nullptr);
    Remove(lift);
    // The polygon outlives its object and stays valid. Its owner turns to null, so the removed
    // lift's handle is never handed out.
    EXPECT_EQ(engine.Common()->GetPolyObject(top, &owner), RESULT_OK);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(engine.Physics()->GetStandingOn(lift, &info), RESULT_ERROR);
}

TEST_F(CharacterSupportTest, WallAheadAndLadderFixtures) {
    core.AddWallAhead();
    SegmentQuery query;
    query.m_From = {0, 50, 0};
    query.m_To = {0, 50, 500};
    SegmentHit hit;
    ASSERT_TRUE(engine.IntersectSegment(query, &hit));
    EXPECT_NEAR(hit.m_Point.z, 100.0f, 1e-4f);
    // The normal points back along the segment, towards its start at z 0.
    EXPECT_EQ(hit.m_PlaneNormal, Vector3(0, 0, -1));

    ObjectHandle ladder = core.AddLadder();
    uint16_t code = 0;
    EXPECT_EQ(engine.GetObjectTypeCode(ladder, &code), RESULT_OK);
    EXPECT_EQ(code, Core::kClimbableCode);
    ObjectHandle found[4];
    // The point lies inside the ladder, and the return value is the number found. The wall doesn't
    // count, as it isn't an object.
    ASSERT_EQ(engine.FindObjectsAtPoint({0, 100, 56}, found, 4), 1u);
    EXPECT_EQ(found[0], ladder);
}

// User data for the filter: the engine to query again and the number of filter calls so far.
struct NestedQuery {
    EngineBase* engine;
    int calls = 0;
};

// Runs a second segment test from inside the first.
bool NestingFilter(PolyHandle, void* userData) {
    auto* nested = static_cast<NestedQuery*>(userData);
    // Only the first call nests. The inner query carries no filter, so it can't come back in here.
    if (nested->calls++ == 0) {
        SegmentQuery inner;
        // Straight down onto the floor, so the inner hit differs from the outer one in both point
        // and normal and would show if it replaced it.
        inner.m_From = {0, 500, 0};
        inner.m_To = {0, -500, 0};
        SegmentHit ignored;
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
    SegmentQuery query;
    query.m_From = {0, 50, 0};
    query.m_To = {0, 50, 500};
    query.m_PolyFilterFn = NestingFilter;
    query.m_pUserData = &nested;
    SegmentHit hit;
    ASSERT_TRUE(engine.IntersectSegment(query, &hit));
    // The filter rejects the wall at 100 during its first call and accepts the one at 200. Getting
    // 200 shows that the outer search went on correctly after the inner one.
    EXPECT_NEAR(hit.m_Point.z, 200.0f, 1e-4f);
}

TEST_F(CharacterSupportTest, MotionAndRenderSettingsAreRecorded) {
    ObjectHandle body = Object({}, {16, 53, 16});
    EXPECT_EQ(engine.Physics()->SetAcceleration(body, {0, 0, 3000}), RESULT_OK);
    EXPECT_EQ(engine.Physics()->SetMaxSpeed(body, 285.0f), RESULT_OK);
    EXPECT_EQ(engine.SetObjectVelocity(body, {1, 2, 3}), RESULT_OK);
    EXPECT_EQ(engine.SetObjectFriction(body, 5.0f), RESULT_OK);
    EXPECT_EQ(engine.SetObjectRenderFlags(body, 7), RESULT_OK);
    EXPECT_EQ(engine.SetBlockingPriority(body, 3), RESULT_OK);
    // The setters go through two interfaces, the physics one and the engine itself, and Inspect
    // reads all the values back from the one object.
    standin::ObjectInfo info;
    ASSERT_TRUE(core.Inspect(body, &info));
    EXPECT_EQ(info.acceleration, Vector3(0, 0, 3000));
    EXPECT_EQ(info.maxSpeed, 285.0f);
    EXPECT_EQ(info.velocity, Vector3(1, 2, 3));
    EXPECT_EQ(info.friction, 5.0f);
    EXPECT_EQ(info.renderFlags, 7u);
    EXPECT_EQ(info.blockingPriority, 3u);
    Remove(body);
    // After the removal the setters report an error, so a stale handle can't pass unnoticed.
    EXPECT_EQ(engine.Physics()->SetAcceleration(body, {}), RESULT_ERROR);
    EXPECT_EQ(engine.Physics()->SetMaxSpeed(body, 1.0f), RESULT_ERROR);
    EXPECT_EQ(engine.SetObjectRenderFlags(body, 7), RESULT_ERROR);
    EXPECT_EQ(engine.SetBlockingPriority(body, 0), RESULT_ERROR);
}

TEST_F(CharacterSupportTest, ClientViewPositionsAreKeptPerClient) {
    ClientHandle client = engine.AddClient(4, "Ann");
    EXPECT_EQ(engine.SetClientViewPos(client, {1, 2, 3}), RESULT_OK);
    EXPECT_EQ(engine.SetClientViewPos(client, {4, 5, 6}), RESULT_OK);
    Vector3 pos;
    int count = 0;
    // The latest position replaces the earlier one, while the count covers both calls.
    ASSERT_TRUE(engine.ClientViewPos(client, &pos, &count));
    EXPECT_EQ(pos, Vector3(4, 5, 6));
    EXPECT_EQ(count, 2);
    // Removing the client drops its stored position too: setting it is an error and reading it
    // reports false.
    engine.RemoveClient(client);
    EXPECT_EQ(engine.SetClientViewPos(client, {}), RESULT_ERROR);
    EXPECT_FALSE(engine.ClientViewPos(client, &pos));
}

TEST_F(CharacterSupportTest, GetNextNameDrawsSeededNumbersInItsRange) {
    core.Seed(7);
    std::vector<int32_t> first;
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t value = engine.GetNextName(0, 5);
        // Both ends belong to the range, so 0 to 5 has six possible values. The 200 draws must
        // meet each at least once, and the fixed seed makes the outcome repeatable.
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 5);
        first.push_back(value);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 6u);
    core.Seed(7);
    // The same seed gives the same sequence, compared here draw by draw over all 200.
    for (int32_t expected : first) EXPECT_EQ(engine.GetNextName(0, 5), expected);
    EXPECT_EQ(engine.GetNextName(3, 3), 3);
    // With the limits reversed the first argument is returned.
    EXPECT_EQ(engine.GetNextName(5, 0), 5);
    // The span is 2^32 - 1, more than int32_t can hold. Any value is valid here, so the result
    // isn't compared.
    const int32_t wide = engine.GetNextName(INT32_MIN, INT32_MAX);  // no overflow in the span
    (void)wide;
}

TEST_F(CharacterSupportTest, SpecialEffectMessagesTravelWithTheirObject) {
    ObjectHandle body = Object({}, {});
    EngineMessage* message = engine.StartSpecialEffectMessage(body);
    ASSERT_NE(message, nullptr);
    engine.WriteByte(message, 175);
    engine.WriteByte(message, 4);
    // Ending the message files it with its object under SpecialEffects. SentMessages stays empty,
    // so the two kinds don't mix.
    EXPECT_EQ(engine.EndMessage(message), RESULT_OK);
    ASSERT_EQ(engine.SpecialEffects().size(), 1u);
    EXPECT_EQ(engine.SpecialEffects()[0].object, body);
    EXPECT_EQ(engine.SpecialEffects()[0].bytes, (std::vector<uint8_t>{175, 4}));
    EXPECT_TRUE(core.SentMessages().empty());
    Remove(body);
    // No message is started for a removed object, so a caller has to check for null before it
    // writes.
    EXPECT_EQ(engine.StartSpecialEffectMessage(body), nullptr);
}

TEST(ClientCharacterSupport, ClientObjectIsNullUntilSetAndOnceGone) {
    standin::ClientEngine engine;
    EXPECT_EQ(engine.GetClientObject(), nullptr);
    ObjectCreateRecord record;
    ObjectHandle self = engine.CreateObject(&record);
    engine.SetClientObject(self);
    EXPECT_EQ(engine.GetClientObject(), self);
    engine.RemoveObject(self);
    // The client object is cleared by the engine when the removal is carried out. Nobody calls
    // SetClientObject with null here.
    engine.GetCore().FlushRemovals();
    EXPECT_EQ(engine.GetClientObject(), nullptr);
}

}  // namespace
