// ScriptMove, ScriptPose and ScriptShow writing their orders to an AI
// character, a Moveable and a prop, and the replies coming back.
#include "object/script_orders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/user_flags.h"
#include "object/level_props.h"
#include "object/movers.h"
#include "object/path_cache.h"
#include "object/team.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_npc_world.h"

namespace {

// Keeps the pose orders it receives as written.
class PoseRecorder : public BaseVirtual {
public:
    // Reads in the order the fields were written: the pose string, then the zone byte. The text is
    // copied into a std::string before the handle is freed, since the receiver has to free the
    // string it read.
    void OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) override {
        if (id != MID_SCRIPT_POSE) return;
        const StringHandle pose = reader->ReadHString();
        const uint8_t zone = reader->ReadByte();
        poses.push_back(std::string(g_pEngine->GetHStringText(pose)) + " " + std::to_string(zone));
        g_pEngine->FreeHString(pose);
    }
    std::vector<std::string> poses;
};
// Not among the fixture's classes; a test that creates a recorder has to register this first.
ClassDefinition g_PoseRecorderClass =
    MakeClassDefinition<PoseRecorder>("KnPoseRecorder", &g_ClassDef_BaseVirtual, 0, kntest::g_NoProps);

class ScriptOrdersTest : public kntest::AiNpcWorldTest {
protected:
    void SetUp() override {
        AiNpcWorldTest::SetUp();
        core().ClearErrors();  // the module's start-up lines
    }
    void TearDown() override {
        // The path cache and the teams are static, so they are dropped here to keep one test's
        // level out of the next.
        aiPathCache::Free();
        TeamMgr::Clear();
        AiNpcWorldTest::TearDown();
    }
    // Always builds the level and starts the teams; only the path graph is optional. With
    // withGraph false no cache is created, which is how a test gets a level whose nodes cannot be
    // found by name.
    void BuildLevel(bool withGraph) {
        const kntest::AiLevel level = kntest::BuildAiLevel({});
        level.Build(engine);
        TeamMgr::OnLevelStart();
        if (!withGraph) return;
        aiPathCache::Create("ailevel");
        if (aiPathCache::Get()) aiPathCache::Get()->BuildGraph();  // the names come with the level start
    }
    // Gives null when the created object is not a T, so the type asked for must fit the class
    // name.
    template <class T>
    T* Make(const char* cls, standin::PropertyValues props) {
        return dynamic_cast<T*>(engine.HandleToObject(engine.CreateWorldObject({cls, std::move(props)})));
    }
    void Run(float seconds) {
        // The small margin keeps float error from adding a frame: Run(0.2f) steps at 0 and about
        // 0.1, and stops when t is about 0.2. The tests count on exact frames, as with the
        // time-out that is due after one.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) {
            // The clock moves before the frame runs, so objects updating in it already read the
            // new time.
            core().SetTime(core().Time() + 0.1f);
            engine.RunFrame(0.1f);
        }
    }
    // Takes the errors and clears them, so a second call returns only what was reported in
    // between.
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        for (const auto& error : core().Errors()) texts.push_back(error.text);
        core().ClearErrors();
        return texts;
    }
};

// A node of the name wins over an object of it; without a graph, or with no
// node of the name, the object goes out as 65535 and the character answers
// at once: the done target fires and the time-out never does.
TEST_F(ScriptOrdersTest, ScriptMoveSendsACharacterToANodeOrAnObject) {
    // Each case sets whether a graph exists and which name to move to; toNode says whether a node,
    // rather than the object, should be chosen.
    struct Case {
        const char* name;
        bool graph;
        const char* moveTo;
        bool toNode;
    } cases[] = {
        {"node and corner of one name", true, "catwalk_end", true},
        {"corner only", true, "Spot", false},
        {"no graph", false, "catwalk_end", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLevel(c.graph);
        // Present in every case under the name being moved to. In the first it competes with a
        // node of that name, and in the others it is the only match.
        engine.CreateWorldObject({"PathCorner", {{"Name", c.moveTo}, {"Pos", "0 37 100"}}});
        aiPlayer* actor = PlaceNpc("Scripted", kntest::AiLevel::kOfficerStart, 0, {{"Name", "Instructor"}});
        ASSERT_NE(actor, nullptr);
        kntest::OrderListener* done = Listener("Done");
        kntest::OrderListener* late = Listener("Late");
        auto* move = Make<ScriptMove>("ScriptMove", {{"Name", "Walk"},
                                                     {"Target", "Instructor"},
                                                     {"MoveTo", c.moveTo},
                                                     {"TriggerWhenDone", "Done"},
                                                     {"Timeout", "0.5"},
                                                     {"TriggerOnTimeout", "Late"}});
        // Lets the scripts update, so the links are resolved before m_Node is read; it stays
        // negative when no node was found.
        Run(0.2f);
        EXPECT_EQ(move->m_Node >= 0, c.toNode);
        UTIL_TriggerObject(nullptr, move->m_hObject);
        // A real walk to a node would take time, so the test checks the order the character took
        // and then sends the arrival reply itself. An order to the object needs no such help: its
        // reply has already come.
        if (c.toNode) {
            EXPECT_EQ(actor->m_State, AISTATE_GOTO);
            EXPECT_EQ(actor->m_GoalNode, move->m_Node);
            EXPECT_EQ(actor->m_hMoveOrderer, move->m_hObject);
            SendObjectOrder(actor->m_hObject, move->m_hObject, MID_MOVE_DONE, 128);  // as on arrival
        }
        EXPECT_EQ(done->Ids(), std::vector<uint8_t>{MID_TRIGGER});
        // Runs well past the 0.5 s timeout; a move that has been answered must have stopped its
        // timing.
        Run(1.0f);
        EXPECT_TRUE(late->heard.empty());
        // The next case builds a whole new level. Removed objects are flushed out before the cache
        // and teams they may refer to are freed.
        engine.RemoveAllObjects();
        core().FlushRemovals();
        aiPathCache::Free();
        TeamMgr::Clear();
    }
}

// A Moveable never answers: only the time-out follows, one update after each
// trigger with "Timeout" 0.
TEST_F(ScriptOrdersTest, ScriptMoveAtAMoveableEndsByItsTimeout) {
    engine.CreateWorldObject({"PathCorner", {{"Name", "P1"}, {"Target", ""}, {"Pos", "500 0 0"}}});
    Make<Moveable>("Moveable", {{"Name", "Sled"}});
    kntest::OrderListener* done = Listener("Done");
    kntest::OrderListener* late = Listener("Late");
    auto* move = Make<ScriptMove>("ScriptMove", {{"Target", "Sled"}, {"MoveTo", "P1"}, {"TriggerWhenDone", "Done"},
                                                 {"TriggerOnTimeout", "Late"}});
    Run(0.2f);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    for (int round = 1; round <= 2; ++round) {
        UTIL_TriggerObject(nullptr, move->m_hObject);
        // Right after the trigger the count is still the old one, so the time-out is sent by an
        // update and not from within the trigger. One 0.1 s frame then brings it, and 0.5 s more
        // must not bring another.
        EXPECT_EQ(late->heard.size(), static_cast<size_t>(round - 1));
        Run(0.1f);
        EXPECT_EQ(late->heard.size(), static_cast<size_t>(round));
        Run(0.5f);
        EXPECT_EQ(late->heard.size(), static_cast<size_t>(round));
    }
    auto* sled = dynamic_cast<Moveable*>(engine.HandleToObject(move->m_hTarget));
    ASSERT_NE(sled, nullptr);
    // The time-out ends only the script's waiting; the sled itself is still on its way.
    EXPECT_EQ(sled->m_MoveState, Moveable::kTravelling);
    EXPECT_TRUE(done->heard.empty());
}

// Sent on its way again by its own done target, the move keeps its timeout.
TEST_F(ScriptOrdersTest, AMoveRestartedByItsDoneTargetKeepsItsTimeout) {
    engine.CreateWorldObject({"PathCorner", {{"Name", "P1"}, {"Target", ""}, {"Pos", "500 0 0"}}});
    Make<Moveable>("Moveable", {{"Name", "Sled"}});
    kntest::OrderListener* late = Listener("Late");
    // "TriggerWhenDone" names the move itself, so its own done trigger starts it again.
    auto* move = Make<ScriptMove>("ScriptMove", {{"Name", "Loop"},
                                                 {"Target", "Sled"},
                                                 {"MoveTo", "P1"},
                                                 {"TriggerWhenDone", "Loop"},
                                                 {"Timeout", "0.5"},
                                                 {"TriggerOnTimeout", "Late"}});
    Run(0.2f);
    UTIL_TriggerObject(nullptr, move->m_hObject);
    SendObjectOrder(nullptr, move->m_hObject, MID_MOVE_DONE, 128);  // as on arrival
    // The restart happens inside the handling of the reply. If that handling cleared the timing
    // after triggering the done target, it would wipe out the new start and this would read 0.
    EXPECT_EQ(move->m_Timing, 1);
    Run(1.0f);
    // One time-out, from the restarted move. The first start was answered before any frame ran.
    EXPECT_EQ(late->heard.size(), 1u);
}

// The pose travels with its zone byte (-1 as 255) and lays the character down;
// ScriptShow hides a prop and leaves it solid.
TEST_F(ScriptOrdersTest, ScriptPoseAndScriptShowGiveTheirOrders) {
    aiPlayer* actor = PlaceNpc("Scripted", Vector3(), 0, {{"Name", "Instructor"}});
    ASSERT_NE(actor, nullptr);
    auto* pose = Make<ScriptPose>("ScriptPose", {{"Target", "Instructor"}, {"AnimPose", "LYING"}});
    const ObjectHandle crate = engine.CreateWorldObject({"BaseVirtual", {{"Name", "Crate"}}});
    // Made visible so that the loss of OF_VISIBLE at the end is a real change made by the order.
    engine.Common()->SetObjectFlags(crate, 0, OF_VISIBLE);
    auto* show = Make<ScriptShow>("ScriptShow", {{"Target", "Crate"}, {"Visible", "0"}, {"Solid", "1"}});
    Run(0.2f);
    // No "DamageZone" was given, so this is the default.
    EXPECT_EQ(pose->m_DamageZone, -1);
    core().ClearSentMessages();
    // Set by hand so that reading AISTATE_IDLE afterwards shows that the pose order broke off a
    // move.
    actor->m_State = AISTATE_GOTO;
    UTIL_TriggerObject(nullptr, pose->m_hObject);
    EXPECT_EQ(actor->m_State, AISTATE_IDLE);
    EXPECT_EQ(actor->GetLifeState(), 4);

    UTIL_TriggerObject(nullptr, show->m_hObject);
    uint32_t flags = 0;
    engine.Common()->GetObjectFlags(crate, 0, &flags);
    EXPECT_FALSE(flags & OF_VISIBLE);
    EXPECT_TRUE(flags & OF_SOLID);
}

// The zone goes out as its low 8 bits: -1 as 255.
TEST_F(ScriptOrdersTest, ThePoseOrderCarriesItsZoneByte) {
    ClassDefinition* extra[] = {&g_PoseRecorderClass};
    engine.RegisterClasses(extra, 1);
    auto* recorder = Make<PoseRecorder>("KnPoseRecorder", {{"Name", "Dummy"}});
    // The first leaves both properties at their defaults, "STAND" and -1. The last has a zone too
    // large for a byte: 258 is 256 + 2, so 2 arrives.
    const ObjectHandle poses[] = {
        engine.CreateWorldObject({"ScriptPose", {{"Target", "Dummy"}}}),
        engine.CreateWorldObject({"ScriptPose", {{"Target", "Dummy"}, {"AnimPose", "SIT"}, {"DamageZone", "7"}}}),
        engine.CreateWorldObject({"ScriptPose", {{"Target", "Dummy"}, {"DamageZone", "258"}}}),
    };
    Run(0.2f);
    for (ObjectHandle pose : poses) UTIL_TriggerObject(nullptr, pose);
    // The entries stand in the order of the triggers, one for each.
    EXPECT_EQ(recorder->poses, (std::vector<std::string>{"STAND 255", "SIT 7", "STAND 2"}));
}

// A trigger that comes before the scripts' first update (an object updated
// earlier in the same frame, or a volume touched as the round restarts) still
// gives the order; the links are looked up once, and the time-out still runs.
TEST_F(ScriptOrdersTest, AnOrderTriggeredBeforeTheFirstUpdateGoesOut) {
    ClassDefinition* extra[] = {&g_PoseRecorderClass};
    engine.RegisterClasses(extra, 1);
    engine.CreateWorldObject({"PathCorner", {{"Name", "P1"}, {"Target", ""}, {"Pos", "500 0 0"}}});
    auto* sled = Make<Moveable>("Moveable", {{"Name", "Sled"}});
    auto* recorder = Make<PoseRecorder>("KnPoseRecorder", {{"Name", "Dummy"}});
    const ObjectHandle crate = engine.CreateWorldObject({"BaseVirtual", {{"Name", "Crate"}}});
    engine.Common()->SetObjectFlags(crate, 0, OF_VISIBLE);
    kntest::OrderListener* late = Listener("Late");
    auto* move = Make<ScriptMove>("ScriptMove", {{"Name", "M"},
                                                 {"Target", "Sled"},
                                                 {"MoveTo", "P1"},
                                                 {"Timeout", "0.3"},
                                                 {"TriggerOnTimeout", "Late"}});
    auto* pose = Make<ScriptPose>("ScriptPose", {{"Target", "Dummy"}, {"AnimPose", "SIT"}});
    auto* show = Make<ScriptShow>("ScriptShow", {{"Target", "Crate"}, {"Visible", "0"}});
    // Drops whatever creating the objects reported, so the check near the end covers only the
    // triggers and updates.
    core().ClearErrors();
    // No frame has run yet, so each script has to look up its links inside the trigger. The casts
    // give the three types a common pointer for the loop.
    for (BaseVirtual* script : {static_cast<BaseVirtual*>(move), static_cast<BaseVirtual*>(pose),
                                static_cast<BaseVirtual*>(show)})
        UTIL_TriggerObject(nullptr, script->m_hObject);
    // "P1" has an empty "Target", so the path ends with that one corner.
    EXPECT_EQ(sled->m_Path.size(), 1u);
    EXPECT_EQ(sled->m_MoveState, Moveable::kTravelling);
    EXPECT_EQ(recorder->poses, std::vector<std::string>{"SIT 255"});
    uint32_t flags = 0;
    engine.Common()->GetObjectFlags(crate, 0, &flags);
    EXPECT_FALSE(flags & OF_VISIBLE);
    // Two frames make 0.2 s, short of the 0.3 s timeout; the next two bring it to 0.4 s and past
    // it. So the first update, which comes after the trigger, must not reset or drop the running
    // time.
    Run(0.2f);
    EXPECT_TRUE(late->heard.empty());
    Run(0.2f);
    EXPECT_EQ(late->heard.size(), 1u);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    UTIL_TriggerObject(nullptr, pose->m_hObject);
    EXPECT_EQ(recorder->poses.size(), 2u) << "the first update kept the target";
}

TEST_F(ScriptOrdersTest, UnresolvedLinksAreReported) {
    // Exists under its name but is no place to move to. It fails as the first move's "MoveTo" and
    // resolves as the second's "Target", so the second reports only its destination.
    engine.CreateWorldObject({"KnOrderListener", {{"Name", "Box"}}});
    // Gives three lines: the teleport one at creation, ahead of all the update reports, then one
    // for each link. A target that isn't found doesn't keep the destination from being looked up.
    Make<ScriptMove>("ScriptMove", {{"Name", "M"}, {"Target", "Nobody"}, {"MoveTo", "Box"}, {"TeleportOnTimeout", "1"}});
    Make<ScriptMove>("ScriptMove", {{"Name", "N"}, {"Target", "Box"}, {"MoveTo", "Nowhere"}});
    // With no "Target" the lookup runs on an empty name and is reported like any other, which
    // leaves a gap before the full stop in the text.
    Make<ScriptShow>("ScriptShow", {{"Name", "S"}});
    // Two frames run, yet each line is expected once: a failed lookup is not tried again on the
    // next update.
    Run(0.2f);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "ScriptMove::OnPrecreate: Object M does not support teleport on timeout yet.\n",
                            "ScriptMove::OnUpdate: The object M couldn't find the target named Nobody.\n",
                            "ScriptMove::OnUpdate: In object M: Box is not a checkpoint or pathcorner.\n",
                            "ScriptMove::OnUpdate: The object N couldn't find the checkpoint or pathcorner named Nowhere.\n",
                            "ScriptShow::OnUpdate: The object S couldn't find the target named .\n",
                        }));
}

}  // namespace
