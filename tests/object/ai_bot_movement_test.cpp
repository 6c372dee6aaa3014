// Bots walking on the synthetic level's graph: starting routes to reachable
// and unreachable goals, the suicide of a bot whose target is cut off, stuck
// recovery, doors in each state, making way for a pusher, retreat mode, a
// zero heading.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/class_registry.h"
#include "object/team.h"
#include "object/destructible.h"
#include "object/doors.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_world.h"

namespace {

// A door whose state the test sets; a use only counts (and starts it moving).
class MoveTestDoor : public BasicDoor {
public:
    void OnActivate(ObjectHandle) override {
        ++uses;
        m_State |= kMoving;
    }
    // held: paused on a body in its way (moving, its restart scheduled).
    void Set(int32_t position, int32_t moving, bool held = false) {
        m_PositionState = position;
        m_State = moving ? (m_State | kMoving) : (m_State & ~kMoving);
        m_State = held ? (m_State | kScheduled) : (m_State & ~kScheduled);
    }
    int uses = 0;
};
constexpr int32_t kDoorClosed = 0;
constexpr int32_t kDoorOpen = 1;
PropertyDefinition g_MoveDoorProps[] = {NoProperty()};
ClassDefinition g_MoveDoorClass =
    MakeClassDefinition<MoveTestDoor>("KnMoveTestDoor", &g_ClassDef_BaseVirtual, 0, g_MoveDoorProps);

const Vector3 kApproachNode{0, 10, 300};
const Vector3 kStartNode{0, 10, 0};

class AiBotMovementTest : public kntest::AiWorldTest {
protected:
    void SetUp() override {
        AiWorldTest::SetUp();
        ClassDefinition* extra[] = {&g_MoveDoorClass};
        engine.RegisterClasses(extra, 1);
    }
    void TearDown() override {
        aiPathCache::Free();
        TeamMgr::Clear();
        AiWorldTest::TearDown();
    }
    // The level and its graph; doors made first are listed by the level start.
    void BuildLevel() {
        kntest::BuildAiLevel().Build(engine);
        TeamMgr::OnLevelStart();
        aiPathCache::Create("botlevel");
        aiWorldManager::LevelStart();
    }
    MoveTestDoor* MakeDoor(const Vector3& at, int32_t state, int32_t moving) {
        ObjectCreateRecord record;
        auto* door = dynamic_cast<MoveTestDoor*>(engine.CreateObject(engine.GetClass("KnMoveTestDoor"), &record));
        if (door == nullptr) return nullptr;
        engine.SetObjectPos(door->m_hObject, at);
        engine.SetObjectUserFlags(door->m_hObject, UF_USABLE);
        door->m_Filter.SetMask(TriggerFilter::TM_Use);
        door->Set(state, moving);
        return door;
    }
    static int32_t NodeAt(const Vector3& at) {
        aiPathCache* graph = aiPathCache::Get();
        for (int32_t i = 0; graph && i < graph->NodeCount(); ++i) {
            const PathNode* n = graph->GetNode(i);
            if (std::fabs(n->m_X - at.x) < 1 && std::fabs(n->m_Y - at.y) < 1 && std::fabs(n->m_Z - at.z) < 1) return i;
        }
        return -1;
    }
    static void Step(aiPlayer* bot) {
        bot->ClearActions();
        bot->RunStateMachine();
    }
    // A bot halfway down the ladder, heading for its foot on a route to the start.
    aiPlayer* MakeClimberHalfwayDown(const Vector3& halfway) {
        aiPlayer* bot = MakeLiveBot(0, 0, halfway);
        bot->m_GoalNode = NodeAt(kStartNode);
        bot->m_CurrentNode = NodeAt({0.0f, kntest::AiLevel::kCatwalkTop + 10.0f, 490.0f});
        bot->m_NextNode = NodeAt({0.0f, 10.0f, 490.0f});
        bot->m_LegRadius = 130.0f;
        return bot;
    }
    // Walks the bot up to the ladder's foot on a route up the catwalk: true
    // when it starts the climb there.
    static bool StartsClimbAtLadderFoot(aiPlayer* bot) {
        bot->SetPosition(Vector3(0.0f, 37.0f, 480.0f));
        bot->m_Position = Vector3(0.0f, 37.0f, 480.0f);
        bot->m_GoalNode = NodeAt({0.0f, kntest::AiLevel::kCatwalkTop + 10.0f, kntest::AiLevel::kCatwalkEnd});
        bot->m_CurrentNode = NodeAt(kApproachNode);
        bot->m_NextNode = NodeAt({0.0f, 10.0f, 490.0f});
        if (bot->m_GoalNode < 0 || bot->m_NextNode < 0) return false;
        bot->SetRouteLeg();
        bot->EnterStateRow(1);
        bot->OnStateGoto();
        return (bot->m_PendingEvents & AIEVENT_CLIMB) != 0;
    }
};

const Vector3 kCellNode{550, 10, 50};
const Vector3 kOnStart{0, 37, 0};

TEST_F(AiBotMovementTest, GotoStartsRoutesToReachableGoalsOnly) {
    BuildLevel();
    struct Case {
        const char* name;
        bool bot;
        Vector3 goal;
        int32_t goalOverride;  // used when 0 or below -1
        int32_t result;
    };
    const Case cases[] = {
        {"reachable", true, kApproachNode, 0, 1},
        {"another island", true, kCellNode, 0, 0},
        {"negative goal", true, kApproachNode, -3, 0},
        {"not a bot", false, kApproachNode, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* ai = c.bot ? MakeLiveBot(0, 0, kOnStart) : PlaceAlive("Hostage", kOnStart);
        ASSERT_NE(ai, nullptr);
        const int32_t goal = c.goalOverride < -1 ? c.goalOverride : NodeAt(c.goal);
        ASSERT_GE(NodeAt(c.goal), 0);
        ai->m_PendingEvents = 0;
        EXPECT_EQ(ai->Goto(goal, 4.0f, Rotation()), c.result);
        if (c.result) {
            EXPECT_EQ(ai->m_GoalNode, goal);
            EXPECT_TRUE(ai->m_PendingEvents & AIEVENT_GOTO);
            EXPECT_FLOAT_EQ(ai->m_ProgressDeadline, 15.0f);
            EXPECT_FLOAT_EQ(ai->m_GoalWait, 4.0f);
            EXPECT_EQ(ai->m_Hurry, 1);
        } else if (c.bot && goal >= 0) {
            EXPECT_EQ(ai->m_GoalNode, -1);
            EXPECT_TRUE(ai->m_PendingEvents & AIEVENT_DONE);
        }
        engine.RemoveObject(ai->m_hObject);
        core().FlushRemovals();
    }
}

TEST_F(AiBotMovementTest, ABotWhoseTargetIsCutOffAsksToDie) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, kOnStart);
    bot->m_RouteGoal = NodeAt(kCellNode);
    bot->FollowTarget();
    EXPECT_NE(bot->GetLifeState(), 3) << "the suicide command killed it";

    aiPlayer* walker = MakeLiveBot(0, 0, kOnStart);
    walker->m_RouteGoal = NodeAt(kApproachNode);
    walker->FollowTarget();
    EXPECT_EQ(walker->GetLifeState(), 3);
    EXPECT_EQ(walker->m_CurrentNode, NodeAt(kStartNode));
}

TEST_F(AiBotMovementTest, AStuckBotIsPutOnItsNextNodeThenJumpsAndRePlans) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, kOnStart + Vector3(0.0f, 0.0f, 20.0f));
    ASSERT_EQ(bot->Goto(NodeAt(kApproachNode), 0.0f, Rotation()), 1);
    Step(bot);
    ASSERT_EQ(bot->m_State, AISTATE_GOTO);
    const Vector3 before = bot->m_Position;
    int teleportedAt = -1, stuckAt = -1;
    // The bot never moves (no world physics): 10 ms steps for 12 s; once put
    // on its node it slides back at once.
    for (int frame = 0; frame < 1200 && stuckAt < 0; ++frame) {
        core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
        Step(bot);
        if (teleportedAt < 0 && !(bot->m_Position == before)) teleportedAt = frame;
        bot->m_Position = before;
        if (bot->m_State == AISTATE_REPATH) stuckAt = frame;
    }
    ASSERT_GE(teleportedAt, 0);
    EXPECT_NEAR(teleportedAt * 0.01f, 7.0f, 0.05f) << "2 s after the 5 s deadline";
    EXPECT_NE(stuckAt, -1) << "stuck again: it jumps and re-plans";
    EXPECT_NEAR((stuckAt - teleportedAt) * 0.01f, 2.0f, 0.05f);
}

// A bot once stuck in a spot and later walking a new route through that
// spot is making progress: it is neither put on its next node nor given up
// before the new walk's deadline has passed.
TEST_F(AiBotMovementTest, AWalkThroughASpotOnceStuckInIsNotTakenForStuck) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, kOnStart + Vector3(0.0f, 0.0f, 20.0f));
    const int32_t goal = NodeAt(kApproachNode);
    ASSERT_EQ(bot->Goto(goal, 0.0f, Rotation()), 1);
    Step(bot);
    const Vector3 before = bot->m_Position;
    bool teleported = false;
    for (int frame = 0; frame < 900 && !teleported; ++frame) {
        core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
        Step(bot);
        teleported = !(bot->m_Position == before);
        bot->m_Position = before;
    }
    ASSERT_TRUE(teleported);

    // Given other work, then a new walk from the same spot, moving on steadily.
    bot->EnterStateRow(0);
    core().SetTime(40.0f);
    ASSERT_EQ(bot->Goto(goal, 0.0f, Rotation()), 1);
    Step(bot);
    ASSERT_EQ(bot->m_State, AISTATE_GOTO);
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        core().SetTime(40.0f + 0.01f * static_cast<float>(frame + 1));
        const Vector3 walked = before + Vector3(0.0f, 0.0f, 2.0f * static_cast<float>(frame));
        bot->m_Position = walked;
        Step(bot);
        ASSERT_TRUE(bot->m_Position == walked) << "put on its next node while walking";
        ASSERT_EQ(bot->m_State, AISTATE_GOTO);
    }
}

// Sent again to the goal it already heads for (a joiner or medic whose new
// target cannot be reached falls back on its goal every frame), a bot keeps
// its progress deadline: stuck, it is still put on its next node in time. A
// new goal gives a new deadline.
TEST_F(AiBotMovementTest, AGotoRepeatedForTheSameGoalKeepsTheProgressDeadline) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, kOnStart + Vector3(0.0f, 0.0f, 20.0f));
    const int32_t goal = NodeAt(kApproachNode);
    ASSERT_EQ(bot->Goto(goal, 0.0f, Rotation()), 1);
    Step(bot);
    ASSERT_EQ(bot->m_State, AISTATE_GOTO);
    const Vector3 before = bot->m_Position;
    int teleportedAt = -1;
    for (int frame = 0; frame < 900 && teleportedAt < 0; ++frame) {
        core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
        ASSERT_EQ(bot->Goto(goal, 0.0f, Rotation()), 1);
        ASSERT_FLOAT_EQ(bot->m_ProgressDeadline, 15.0f) << "frame " << frame;
        Step(bot);
        if (!(bot->m_Position == before)) teleportedAt = frame;
        bot->m_Position = before;
    }
    ASSERT_GE(teleportedAt, 0) << "the deadline ran out";
    EXPECT_NEAR(teleportedAt * 0.01f, 7.0f, 0.05f);

    // Out of the walk (a fight broke it off), the same goal is a new walk.
    bot->EnterStateRow(5);
    core().SetTime(30.0f);
    ASSERT_EQ(bot->Goto(goal, 0.0f, Rotation()), 1);
    EXPECT_FLOAT_EQ(bot->m_ProgressDeadline, 35.0f);
}

// A walk broken off by other work (a fight, a wait on a toucher) and taken
// up again by the idle hub keeps the progress time it had left: a bot that
// walks on steadily is not put on its next node for the time it spent away.
TEST_F(AiBotMovementTest, AWalkTakenUpAfterOtherWorkKeepsItsProgressTime) {
    BuildLevel();
    const uint32_t rows[] = {5, 8, 13};  // attack, attend, climb
    for (uint32_t row : rows) {
        SCOPED_TRACE(row);
        core().SetTime(10.0f);
        aiPlayer* bot = MakeLiveBot(0, 0, kOnStart + Vector3(0.0f, 0.0f, 20.0f));
        ASSERT_EQ(bot->Goto(NodeAt(kApproachNode), 0.0f, Rotation()), 1);
        Step(bot);
        ASSERT_EQ(bot->m_State, AISTATE_GOTO);
        const Vector3 start = bot->m_Position;
        float now = 10.0f;
        int frame = 0;
        // Walks on slowly, short of its next node's reach.
        const auto walk = [&](int frames) {
            for (int i = 0; i < frames; ++i, ++frame) {
                now += 0.01f;
                core().SetTime(now);
                bot->m_Position = start + Vector3(0.0f, 0.0f, 0.04f * static_cast<float>(frame));
                const Vector3 placed = bot->m_Position;
                Step(bot);
                ASSERT_TRUE(bot->m_Position == placed) << "put on its next node at frame " << frame;
            }
        };
        walk(300);
        bot->EnterStateRow(row);
        now += 20.0f;
        core().SetTime(now);
        bot->m_PendingEvents = AIEVENT_DONE;
        bot->m_Climbing = 0;
        Step(bot);  // back to idle, which takes the walk up again
        ASSERT_EQ(bot->m_State, AISTATE_IDLE);
        Step(bot);
        ASSERT_EQ(bot->m_State, AISTATE_GOTO);
        walk(250);
        engine.RemoveObject(bot->m_hObject);
        core().FlushRemovals();
    }
}

// A walk watched for being stuck, broken off by a climb whose own watch
// then started, and taken up again: the bot standing still is put on its
// next node within the climb's 2 s, not after the whole climb on top.
TEST_F(AiBotMovementTest, AWalkStuckAfterAClimbIsStillCaught) {
    BuildLevel();
    core().SetTime(10.0f);
    aiPlayer* bot = MakeLiveBot(0, 0, kOnStart + Vector3(0.0f, 0.0f, 20.0f));
    ASSERT_EQ(bot->Goto(NodeAt(kApproachNode), 0.0f, Rotation()), 1);
    const Vector3 still = bot->m_Position;
    float now = 10.0f;
    const auto stand = [&] {
        now += 0.01f;
        core().SetTime(now);
        bot->m_PreviousPosition = bot->m_Position;
        Step(bot);
    };
    do stand();
    while (bot->m_StuckArmed && now < 20.0f);  // past the deadline: the watch starts
    ASSERT_EQ(bot->m_State, AISTATE_GOTO);
    ASSERT_TRUE(bot->m_Position == still);
    bot->EnterStateRow(13);
    now += 10.0f;
    core().SetTime(now);
    bot->m_StuckArmed = 0;  // the climb's own watch, started on its last step
    bot->m_StuckTimer = now + 2.0f;
    bot->m_PendingEvents = AIEVENT_DONE;
    Step(bot);
    Step(bot);
    ASSERT_EQ(bot->m_State, AISTATE_GOTO);
    const float back = now;
    while (bot->m_Position == still && now < back + 15.0f) stand();
    EXPECT_LT(now - back, 2.1f) << "put on its next node only after " << now - back << " s";
}

// A bot that climbs steadily is not taken for stuck on the ladder because
// an earlier walk got stuck on the floor at the ladder's foot, whether that
// walk ended just after being put on its node or while watched again.
TEST_F(AiBotMovementTest, AClimberMovingOnIsNotTakenForStuckByAnEarlierWalk) {
    BuildLevel();
    for (const int stepsAfter : {0, 1}) {
        SCOPED_TRACE(stepsAfter);
        aiPlayer* bot = MakeLiveBot(0, 0, kOnStart + Vector3(0.0f, 0.0f, 20.0f));
        core().SetTime(10.0f);
        ASSERT_EQ(bot->Goto(NodeAt(kApproachNode), 0.0f, Rotation()), 1);
        Step(bot);
        const Vector3 before = bot->m_Position;
        bool teleported = false;
        int frame = 0;
        for (; frame < 900 && !teleported; ++frame) {
            core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
            Step(bot);
            teleported = !(bot->m_Position == before);
            bot->m_Position = before;
        }
        ASSERT_TRUE(teleported);
        for (int more = 0; more < stepsAfter; ++more, ++frame) {
            core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
            Step(bot);
        }

        core().SetTime(40.0f);
        ASSERT_TRUE(StartsClimbAtLadderFoot(bot));
        bot->EnterStateRow(13);
        // 3 units up a frame: past the first ladder node's reach only after 8 frames.
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            core().SetTime(40.0f + 0.01f * static_cast<float>(step + 1));
            const Vector3 climbed = bot->m_Position + Vector3(0.0f, 3.0f, 0.0f);
            bot->m_PreviousPosition = bot->m_Position;
            bot->m_Position = climbed;
            bot->OnStateClimb();
            ASSERT_TRUE(bot->m_Position == climbed) << "put on its next node while climbing";
            ASSERT_EQ(bot->m_State, AISTATE_CLIMB);
        }
        engine.RemoveObject(bot->m_hObject);
        core().FlushRemovals();
    }
}

// A bot stuck halfway down the ladder is put on the ladder's foot standing
// on the floor there, not with its centre on the node 10 above it (half
// sunk into the floor, it would fall through).
TEST_F(AiBotMovementTest, AStuckClimberIsPutOnTheLaddersFootStandingOnTheFloor) {
    BuildLevel();
    const Vector3 halfway(0.0f, 80.0f, 490.0f);
    aiPlayer* bot = MakeClimberHalfwayDown(halfway);
    ASSERT_GE(bot->m_NextNode, 0);
    // It never moves: 10 ms steps until it is placed (2 s once stuck).
    for (int frame = 0; frame < 400 && bot->m_Position == halfway; ++frame) {
        core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
        bot->m_PreviousPosition = bot->m_Position;
        bot->OnStateClimb();
    }
    Vector3 at;
    engine.GetObjectPos(bot->m_hObject, &at);
    EXPECT_NEAR(at.x, 0.0f, 0.01f);
    EXPECT_NEAR(at.z, 490.0f, 0.01f);
    EXPECT_NEAR(at.y, 36.0f, 0.01f) << "the floor plus the body's half-height";
    EXPECT_NEAR(bot->m_Position.y, 36.0f, 0.01f);
}

// Stuck on the ladder a second time, the climber jumps off it forward: the
// jump and the step are handed to the controls on that very step.
TEST_F(AiBotMovementTest, AClimberStuckAgainJumpsOffTheLadder) {
    BuildLevel();
    const Vector3 halfway(0.0f, 80.0f, 490.0f);
    aiPlayer* bot = MakeClimberHalfwayDown(halfway);
    ASSERT_GE(bot->m_NextNode, 0);
    bot->EnterStateRow(13);
    bot->m_StuckCount = 1;  // put on its node once already
    for (int frame = 0; frame < 400 && !(bot->m_PendingEvents & AIEVENT_STUCK); ++frame) {
        core().SetTime(10.0f + 0.01f * static_cast<float>(frame + 1));
        bot->m_PreviousPosition = bot->m_Position;
        bot->ClearActions();
        bot->m_CommandFlags = 0;
        bot->OnStateClimb();
    }
    ASSERT_TRUE(bot->m_PendingEvents & AIEVENT_STUCK);
    EXPECT_TRUE(bot->m_CommandFlags & 0x1) << "the step forward reached the controls";
}

// An open door held where it stands by a body in its way (a closing door
// paused on a crush pushes again for as long as the body stays) lets a bot
// through like an open one: waiting for it to come to rest would be for good.
TEST_F(AiBotMovementTest, DoorsAreOpenedByUseAndIgnoredWhenOpenOrFar) {
    struct Case {
        const char* name;
        float distance;
        int32_t state;
        int32_t moving;
        bool held;
        bool door;  // AIEVENT_DOOR raised
        bool used;  // the open-door state used it
        bool backs;
        bool endsHeld;  // the wait ends on the door held open rather than at rest open
        bool endsGone;  // the wait ends on the door taken out of the world
    };
    const Case cases[] = {
        {"closed", 100.0f, kDoorClosed, 0, false, true, true, true, false, false},
        {"opening", 100.0f, kDoorOpen, 1, false, true, false, true, false, false},
        {"closing, then held by a body", 100.0f, kDoorOpen, 1, false, true, false, true, true, false},
        {"closing, then removed", 100.0f, kDoorOpen, 1, false, true, false, true, false, true},
        {"open and still", 100.0f, kDoorOpen, 0, false, false, false, false, false, false},
        {"open and held by a body", 100.0f, kDoorOpen, 1, true, false, false, false, false, false},
        {"150 away", 150.0f, kDoorClosed, 0, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTestDoor* door = MakeDoor(Vector3(0.0f, 37.0f, c.distance), c.state, c.moving);
        if (door) door->Set(c.state, c.moving, c.held);
        ASSERT_NE(door, nullptr);
        BuildLevel();
        aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 37.0f, 0.0f));
        bot->CheckDoor();
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_DOOR) != 0, c.door);
        if (c.door) {
            Step(bot);
            EXPECT_EQ(bot->m_State, AISTATE_OPEN_DOOR);
            EXPECT_EQ(door->uses, c.used ? 1 : 0);
            EXPECT_EQ(bot->HasAction(ACTION_BACK), c.backs);
            Step(bot);
            EXPECT_FALSE(bot->m_PendingEvents & AIEVENT_DONE) << "still waiting";
            if (c.endsGone) {
                engine.RemoveObject(door->m_hObject);
                core().FlushRemovals();
            } else {
                door->Set(kDoorOpen, c.endsHeld ? 1 : 0, c.endsHeld);
            }
            Step(bot);
            EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE) << "open and still, held open or gone, ends it";
        }
        engine.RemoveAllObjects();
        aiPathCache::Free();
        TeamMgr::Clear();
        ObjectLists::Reserve();
    }
}

// A closed door that takes no use (it opens on a touch or a trigger only) is
// not waited at: the bot walks on into it, and a door that stays shut is left
// to the stuck recovery, which puts the bot on the far node.
TEST_F(AiBotMovementTest, ADoorThatTakesNoUseIsNotWaitedAt) {
    const struct {
        const char* name;
        uint32_t mask;
        bool door;  // AIEVENT_DOOR raised
    } cases[] = {
        {"use", TriggerFilter::TM_Use, true},
        {"use and touch", TriggerFilter::TM_Use | TriggerFilter::TM_ActorTouch, true},
        {"touch only", TriggerFilter::TM_ActorTouch, false},
        {"no flags", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTestDoor* door = MakeDoor(Vector3(0.0f, 37.0f, 100.0f), kDoorClosed, 0);
        ASSERT_NE(door, nullptr);
        door->m_Filter.SetMask(c.mask);
        BuildLevel();
        aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 37.0f, 0.0f));
        bot->CheckDoor();
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_DOOR) != 0, c.door);
        engine.RemoveAllObjects();
        aiPathCache::Free();
        TeamMgr::Clear();
        ObjectLists::Reserve();
    }
}

// A door that swings or slides into a bot waiting for it in the open-door
// state marks the touch, so the bot backs off again; the placed doors are
// kinds of BasicDoor, which is never placed itself.
TEST_F(AiBotMovementTest, ADoorOfEitherKindTouchingAWaitingBotIsNoticed) {
    struct Case {
        const char* name;
        const char* cls;
        int32_t state;
        bool noticed;
    };
    const Case cases[] = {
        {"sliding door", "SlidingDoor", AISTATE_OPEN_DOOR, true},
        {"rotating door", "RotatingDoor", AISTATE_OPEN_DOOR, true},
        {"a door while walking", "RotatingDoor", AISTATE_GOTO, false},
        {"another world model", "AmmoBox", AISTATE_OPEN_DOOR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectHandle toucher = engine.CreateWorldObject({c.cls, {{"Name", "touching"}, {"Pos", "0 37 40"}}});
        ASSERT_NE(toucher, nullptr);
        uint32_t type = 0;
        ASSERT_EQ(engine.Common()->GetObjectType(toucher, &type), RESULT_OK);
        ASSERT_EQ(type, 2u) << "a world model";
        aiPlayer* bot = MakeLiveBot(0, 0, kOnStart);
        bot->m_State = c.state;
        bot->m_DoorTouched = 0;
        bot->OnTouch(toucher, 0);
        EXPECT_EQ(bot->m_DoorTouched != 0, c.noticed);
        engine.RemoveAllObjects();
        ObjectLists::Reserve();
    }
}

TEST_F(AiBotMovementTest, APushedBotStepsAsideAndBacksAway) {
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(10.0f, 37.0f, 100.0f));
    Actor* pusher = MakeCharacter(Vector3(0.0f, 37.0f, 0.0f));
    engine.SetObjectRotation(pusher->m_hObject, Rotation());  // facing +z
    bot->MakeWay(pusher->m_hObject);
    EXPECT_NEAR(std::fabs(bot->m_Position.x - 10.0f), 25.0f, 0.01f);
    EXPECT_GT(std::fabs(bot->m_Position.x), 10.0f) << "away from the pusher's line";
    EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_PUSHED);
    EXPECT_FLOAT_EQ(bot->m_MakeWayUntil, 10.08f);
    Step(bot);
    EXPECT_EQ(bot->m_State, AISTATE_MAKE_WAY);
    EXPECT_TRUE(bot->HasAction(ACTION_BACK));
    core().SetTime(10.09f);
    Step(bot);
    EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_DONE);
}

// The step aside is a jump: a wall within it, within the body's width beyond
// it, or across the body's side where it lands (the centre line missing it)
// turns it to the other side of the pusher's line. Walled in both ways the
// bot declines: it stays, is not put into make-way (a pusher standing
// against it would hold it there for good), and a bot that touched it
// attends it instead.
TEST_F(AiBotMovementTest, APushedBotNeverStepsThroughOrIntoAWall) {
    struct Case {
        const char* name;
        std::vector<std::pair<Vector3, Vector3>> walls;  // about the pusher
        float x;                                         // where the bot stands after the push
    };
    // Facing +z, the pusher makes the bot 10 to its right and 100 ahead step 25 further right.
    const std::pair<Vector3, Vector3> right = {{40.0f, 0.0f, 50.0f}, {50.0f, 200.0f, 150.0f}};
    const std::pair<Vector3, Vector3> left = {{-30.0f, 0.0f, 50.0f}, {-20.0f, 200.0f, 150.0f}};
    const Case cases[] = {
        {"wall across the step", {right}, -15.0f},
        {"wall along the landing's side", {{{20.0f, 0.0f, 110.0f}, {100.0f, 200.0f, 120.0f}}}, -15.0f},
        {"walled both ways", {right, left}, 10.0f},
    };
    float apart = 0.0f;  // each case far from the last one's walls
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 origin(apart, 0.0f, 0.0f);
        apart += 1000.0f;
        for (const auto& [min, max] : c.walls) core().AddBox(origin + min, origin + max);
        aiPlayer* bot = MakeLiveBot(0, 0, origin + Vector3(10.0f, 37.0f, 100.0f));
        aiPlayer* pusher = MakeLiveBot(0, 0, origin + Vector3(0.0f, 37.0f, 0.0f));
        engine.SetObjectRotation(pusher->m_hObject, Rotation());
        pusher->OnTouch(bot->m_hObject, std::bit_cast<uint32_t>(1.0f));
        Vector3 at;
        engine.GetObjectPos(bot->m_hObject, &at);
        EXPECT_FLOAT_EQ(at.x, origin.x + c.x);
        EXPECT_FLOAT_EQ(bot->m_Position.x, origin.x + c.x);
        const bool moved = c.x != 10.0f;
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_PUSHED) != 0, moved);
        EXPECT_EQ(bot->m_MakeWayUntil > 0.0f, moved);
        if (moved) {
            EXPECT_NEAR(bot->m_MakeWayDirection.x, 1.0f, 1e-4f) << "backs away from the line it crossed";
        }
        EXPECT_EQ((pusher->m_PendingEvents & AIEVENT_ATTEND) != 0, !moved);
        EXPECT_EQ(pusher->m_hTouchedBy, moved ? nullptr : bot->m_hObject);
    }
}

// Ordered back with no point (the radio's retreat) a bot heads for the node
// nearest the human player, and gives the retreat up once he is down for
// good; sent to a point it keeps to it wherever he stands.
TEST_F(AiBotMovementTest, ARetreatWithoutAPointHeadsForTheHumanPlayer) {
    struct Case {
        const char* name;
        bool toPoint;  // retreat to the approach node's spot
        int32_t humanLife;
        Vector3 goal;  // the node the bot heads for
        int32_t retreating;
    };
    const Vector3 kDuckNode{0, 10, 150};
    const Case cases[] = {
        {"ordered back", false, 3, kDuckNode, 1},
        {"ordered back, the human incapacitated", false, 4, kDuckNode, 1},
        {"sent to a point", true, 3, kApproachNode, 1},
        {"ordered back, the human dead", false, 6, Vector3(), 0},
    };
    StartShell(1);
    BuildLevel();
    Actor* human = MakeCharacter(Vector3(0.0f, 37.0f, 150.0f));
    aiWorldManager::OnActorSpawned(human);
    ASSERT_EQ(aiWorldManager::GetHumanPlayer(), human->m_hObject);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        human->m_LifeState = c.humanLife;
        aiPlayer* bot = MakeLiveBot(0, 0, kOnStart);
        ASSERT_NE(bot, nullptr);
        bot->SetRetreat(1, c.toPoint ? &kApproachNode : nullptr);
        bot->UpdateRetreat();
        EXPECT_EQ(bot->m_Retreating, c.retreating);
        if (c.retreating) {
            EXPECT_EQ(bot->m_GoalNode, NodeAt(c.goal));
            EXPECT_EQ(bot->m_Hurry, 1);
        }
        engine.RemoveObject(bot->m_hObject);
        core().FlushRemovals();
    }
}

// A retreat to a point no route reaches is given up at once, as a failed
// walk is elsewhere: the bot is not left in retreat mode, blind to enemies,
// with nowhere to go.
TEST_F(AiBotMovementTest, ARetreatToAPointItCannotReachIsGivenUp) {
    StartShell(1);
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, kOnStart);
    ASSERT_NE(bot, nullptr);
    const Vector3 nowhere(20000.0f, 10.0f, 20000.0f);
    bot->SetRetreat(1, &nowhere);
    EXPECT_EQ(bot->m_Retreating, 0);
    EXPECT_EQ(bot->m_RetreatPoint, Vector3());
    EXPECT_EQ(bot->m_GoalNode, -1);
    bot->UpdateRetreat();
    EXPECT_EQ(bot->m_Retreating, 0);
    Actor* enemy = MakeCharacter(Vector3(0.0f, 37.0f, 200.0f));
    enemy->SetTeam(1);
    bot->m_PendingEvents = 0;
    bot->Engage(enemy->m_hObject, 0);
    EXPECT_EQ(bot->m_hAttackTarget, enemy->m_hObject) << "it fights again";
}

// Ends the bot's attack with `target` lost from sight: the bot chases it or
// lets it go.
void EndAttackWithTargetLost(aiPlayer* bot, ObjectHandle target) {
    bot->EnterStateRow(5);
    bot->m_hAttackTarget = nullptr;
    bot->m_hLostTarget = target;
    bot->m_AttackUntil = 9.0f;
    bot->m_PendingEvents = 0;
    bot->OnStateAttack();
}

// An enemy lost round a corner that went down meanwhile is not chased: the
// attack ends there, and the bot does not run off to the body.
TEST_F(AiBotMovementTest, ALostEnemyThatWentDownIsNotChased) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 37.0f, 470.0f));
    Actor* enemy = MakeCharacter(Vector3(0.0f, kntest::AiLevel::kCatwalkTop + 37.0f, 900.0f));
    enemy->SetTeam(1);
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "down" : "standing");
        if (down) enemy->Incapacitate();
        EndAttackWithTargetLost(bot, enemy->m_hObject);
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_CHASE) != 0, !down);
        EXPECT_EQ(bot->m_hChaseTarget, down ? nullptr : enemy->m_hObject);
        EXPECT_EQ(bot->m_hLostTarget, nullptr);
        bot->m_hChaseTarget = nullptr;
        bot->m_ChaseNode = -1;
    }
}

// A breakable lost from sight because it broke (it vanishes) is not chased:
// the bot does not run off to where it stood.
TEST_F(AiBotMovementTest, ALostBreakableThatBrokeIsNotChased) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 37.0f, 470.0f));
    ObjectCreateRecord record;
    auto* model = dynamic_cast<DestructibleModel*>(engine.CreateObject(engine.GetClass("DestructibleModel"), &record));
    ASSERT_NE(model, nullptr);
    engine.SetObjectPos(model->m_hObject, Vector3(0.0f, kntest::AiLevel::kCatwalkTop + 37.0f, 900.0f));
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "whole");
        model->m_Broken = broken ? 1 : 0;
        EndAttackWithTargetLost(bot, model->m_hObject);
        EXPECT_EQ((bot->m_PendingEvents & AIEVENT_CHASE) != 0, !broken);
        EXPECT_EQ(bot->m_hChaseTarget, broken ? nullptr : model->m_hObject);
        bot->m_hChaseTarget = nullptr;
        bot->m_ChaseNode = -1;
    }
}

// A chase that reaches a ladder becomes a walk to the chase node: the chase
// is over, and the enemy it was after is no chase target any more, so that
// enemy's shots are answered like anybody's.
TEST_F(AiBotMovementTest, AChaseHandedToAWalkAtALadderLetsItsTargetGo) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 37.0f, 470.0f));
    Actor* enemy = MakeCharacter(Vector3(0.0f, kntest::AiLevel::kCatwalkTop + 37.0f, 900.0f));
    enemy->SetTeam(1);
    bot->EnterStateRow(10);
    bot->m_hChaseTarget = enemy->m_hObject;
    const Vector3 walk2(0.0f, kntest::AiLevel::kCatwalkTop + 10.0f, 850.0f);
    bot->m_ChaseNode = NodeAt(walk2);
    bot->m_CurrentNode = NodeAt(kApproachNode);
    bot->m_NextNode = NodeAt({0.0f, 10.0f, 490.0f});
    ASSERT_GE(bot->m_ChaseNode, 0);
    ASSERT_GE(bot->m_NextNode, 0);
    bot->m_LegRadius = 130.0f;
    bot->OnStateChase();
    EXPECT_EQ(bot->m_ChaseNode, -1);
    EXPECT_EQ(bot->m_GoalNode, NodeAt(walk2));
    EXPECT_EQ(bot->m_hChaseTarget, nullptr);
    // Shot by it on the way, the bot turns on it.
    bot->EnterStateRow(1);
    bot->TakeHit(10.0f, enemy, nullptr, 0, 0);
    EXPECT_EQ(bot->m_hAttackTarget, enemy->m_hObject);
}

// A bot killed half-way up a ladder is not climbing in its next life: it
// climbs the next ladder it comes to, and walks its legs looking along them.
TEST_F(AiBotMovementTest, ABotKilledOnALadderClimbsAfreshInItsNextLife) {
    BuildLevel();
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 80.0f, 490.0f));
    bot->m_ClimbUp = 1;
    ASSERT_TRUE(bot->HandleClimbable());
    bot->EnterStateRow(13);
    bot->Kill(nullptr, kDamageSourceNone, 0);
    ASSERT_EQ(bot->GetLifeState(), 5);
    bot->Spawn();
    bot->SetLifeState(3);
    EXPECT_EQ(bot->m_Climbing, 0);
    EXPECT_TRUE(StartsClimbAtLadderFoot(bot));
}

// A climb cut short by an event of its row (an enemy seen, a touch, a push,
// an order to hold) ends with it: the bot climbs the next ladder its walk
// comes to, instead of passing it as if on it already and walking its legs
// looking along the old climb.
TEST_F(AiBotMovementTest, AClimbCutShortEndsWithItsState) {
    BuildLevel();
    const uint32_t events[] = {AIEVENT_ENGAGE, AIEVENT_TOUCHED, AIEVENT_PUSHED, AIEVENT_HOLD};
    for (uint32_t event : events) {
        SCOPED_TRACE(event);
        aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0.0f, 80.0f, 490.0f));
        bot->m_ClimbUp = 1;
        ASSERT_TRUE(bot->HandleClimbable());
        bot->EnterStateRow(13);
        bot->m_PendingEvents = event;
        bot->RunStateMachine();
        ASSERT_NE(bot->m_State, AISTATE_CLIMB);
        EXPECT_EQ(bot->m_Climbing, 0);
        EXPECT_TRUE(StartsClimbAtLadderFoot(bot));
        engine.RemoveObject(bot->m_hObject);
        core().FlushRemovals();
    }
}

// A walk up a ladder keeps the facing of the post it leads to: the walker
// faces the ladder while it climbs, and holds at the post as the post says.
TEST_F(AiBotMovementTest, AClimbKeepsTheFacingOfThePostAhead) {
    BuildLevel();
    Rotation post;
    g_pEngineMath->RotationFromVectors(&post, Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 foot(0.0f, 37.0f, 480.0f);
    const int32_t end = NodeAt({0.0f, kntest::AiLevel::kCatwalkTop + 10.0f, kntest::AiLevel::kCatwalkEnd});
    ASSERT_GE(end, 0);
    for (const bool isBot : {false, true}) {
        SCOPED_TRACE(isBot ? "bot" : "guard");
        aiPlayer* ai = isBot ? MakeLiveBot(0, 0, foot) : PlaceAlive("Police", foot, {{"NoGun", "1"}, {"AlliedTeam", "Red"}});
        ASSERT_NE(ai, nullptr);
        ai->m_Position = ai->m_PreviousPosition = foot;
        ai->m_GoalNode = end;
        ai->m_FacingRotation = post;
        if (isBot) {
            ai->m_CurrentNode = NodeAt(kApproachNode);
            ai->m_NextNode = NodeAt({0.0f, 10.0f, 490.0f});
            ai->SetRouteLeg();
            ai->EnterStateRow(1);
            ai->OnStateGoto();
            EXPECT_TRUE(ai->m_PendingEvents & AIEVENT_CLIMB);
        } else {
            ai->m_CurrentNode = NodeAt({0.0f, 10.0f, 490.0f});
            ai->m_NextNode = NodeAt({0.0f, kntest::AiLevel::kCatwalkTop + 10.0f, 490.0f});
            ai->SetRouteLeg();
            ai->m_State = AISTATE_GOTO;
            ai->Think();
            Vector3 forward;
            g_pEngineMath->GetRotationVectors(ai->m_ViewRotation, nullptr, nullptr, &forward);
            EXPECT_NEAR(forward.z, 1.0f, 1e-3f) << "facing the ladder";
        }
        EXPECT_EQ(ai->m_Climbing, 1);
        EXPECT_TRUE(ai->m_FacingRotation == post);
        engine.RemoveObject(ai->m_hObject);
        core().FlushRemovals();
    }
}

// A round that ends while a bot is in retreat mode (sent to the planted
// bomb, or ordered back) does not carry the retreat into the next round:
// the bot sees, engages and answers enemies from its spawn on.
TEST_F(AiBotMovementTest, ARoundResetEndsRetreatMode) {
    BuildLevel();
    const bool toPoint[] = {true, false};
    for (bool point : toPoint) {
        SCOPED_TRACE(point ? "sent to a point" : "ordered back");
        aiPlayer* bot = MakeLiveBot(0, 0, kOnStart);
        Actor* enemy = MakeCharacter(Vector3(0.0f, 37.0f, 200.0f));
        enemy->SetTeam(1);
        bot->SetRetreat(1, point ? &kApproachNode : nullptr);
        ASSERT_EQ(bot->m_Retreating, 1);
        bot->ResetRoundState();
        bot->ResetAI();
        EXPECT_EQ(bot->m_Retreating, 0);
        bot->m_PendingEvents = 0;
        bot->Engage(enemy->m_hObject, 0);
        EXPECT_TRUE(bot->m_PendingEvents & AIEVENT_ENGAGE);
        EXPECT_EQ(bot->m_hAttackTarget, enemy->m_hObject);
        engine.RemoveObject(bot->m_hObject);
        engine.RemoveObject(enemy->m_hObject);
        core().FlushRemovals();
    }
}

// A hold that a round's end cuts short is not taken up again in the next
// round: the bot does not stand at its spawn for the rest of the old wait.
TEST_F(AiBotMovementTest, ARoundResetEndsAHold) {
    BuildLevel();
    const struct {
        const char* name;
        void (*hold)(aiPlayer*);
    } cases[] = {
        {"ordered to hold", [](aiPlayer* bot) { bot->HoldAtGoal(Rotation(), 20.0f); }},
        {"waiting at its post", [](aiPlayer* bot) {
             bot->m_GoalWait = 30.0f;
             bot->ArriveAtGoal();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetTime(100.0f);
        aiPlayer* bot = MakeLiveBot(0, 0, kOnStart);
        c.hold(bot);
        bot->RunStateMachine();
        ASSERT_EQ(bot->m_State, AISTATE_HOLD);
        core().SetTime(105.0f);
        bot->ResetRoundState();
        bot->ResetAI();
        for (int step = 0; step < 2; ++step) bot->RunStateMachine();
        EXPECT_EQ(bot->m_State, AISTATE_IDLE);
        engine.RemoveObject(bot->m_hObject);
        core().FlushRemovals();
    }
}

TEST_F(AiBotMovementTest, AZeroOrNonFiniteHeadingKeepsTheView) {
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3());
    const Vector3 ahead(1.0f, 0.0f, 0.0f);
    bot->ApplyControls(&ahead, 1.0f);
    const Rotation kept = bot->m_ViewRotation;
    const Vector3 bad[] = {Vector3(), Vector3(NAN, 0.0f, 1.0f), Vector3(0.0f, INFINITY, 0.0f)};
    for (const Vector3& heading : bad) {
        bot->ApplyControls(&heading, 0.5f);
        EXPECT_TRUE(bot->m_ViewRotation == kept);
    }
}

}  // namespace
