// AI movement: trail points and their progress, rebasing, following a
// leader, stepping aside for a pusher, and stuck recovery on a route.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/client_messages.h"
#include "object/player.h"
#include "object/team.h"
#include "object/waypoints.h"
#include "tests/support/ai_world.h"

namespace {

class AiMovementTest : public kntest::AiWorldTest {
protected:
    void TearDown() override {
        aiPathCache::Free();
        TeamMgr::Clear();
        AiWorldTest::TearDown();
    }
    // A hostage at the origin following a plain character placed at `leaderAt`.
    aiPlayer* Follower(Actor** leader, const Vector3& leaderAt) {
        aiPlayer* hostage = PlaceAlive("Hostage", Vector3());
        *leader = MakeCharacter(leaderAt);
        hostage->SetLeader((*leader)->m_hObject, 0);
        return hostage;
    }
    // Waypoints in the order given ("Name", "Pos" and any flags), then the graph and the level start.
    void BuildGraph(const std::vector<standin::PropertyValues>& waypoints) {
        engine.CreateWorldObject({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
        TeamMgr::OnLevelStart();
        for (const standin::PropertyValues& props : waypoints) engine.CreateWorldObject({"aiWayPoint", props});
        aiPathCache::Create("movement");
        aiWorldManager::LevelStart();
    }
};

TEST_F(AiMovementTest, ATrailStartsWithProgressByTheSpeedOfItsFlags) {
    aiPlayer* ai = PlaceAlive("Hostage", Vector3(), {{"Walk", "125"}, {"Run", "300"}, {"Crouch", "100"}, {"CrouchRun", "150"}});
    struct Case {
        const char* name;
        Vector3 point;
        uint32_t flags;
        float perTick;
    };
    const Case cases[] = {
        {"walking 100", {0.0f, 0.0f, 100.0f}, 0, 125.0f * 1.1f / 2500.0f},
        {"running 100", {100.0f, 0.0f, 0.0f}, TRAIL_RUN, 300.0f * 1.1f / 2500.0f},
        {"crouching 50", {0.0f, 0.0f, 50.0f}, TRAIL_CROUCH, 100.0f * 1.1f / 1250.0f},
        {"crouch-running 200", {0.0f, 0.0f, 200.0f}, TRAIL_CROUCH | TRAIL_RUN, 150.0f * 1.1f / 5000.0f},
        {"a point on the follower itself", {0.0f, 0.0f, 0.0f}, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ai->RecordTrailPoint(c.point, c.flags);
        EXPECT_EQ(ai->m_TrailCount, 1);
        EXPECT_EQ(ai->m_TrailRead, 0);
        EXPECT_FLOAT_EQ(ai->m_Progress, 0.0f);
        EXPECT_FLOAT_EQ(ai->Trail()[0].radius, 25.0f);
        EXPECT_EQ(ai->Trail()[0].flags, c.flags);
        EXPECT_NEAR(ai->m_ProgressPerTick, c.perTick, 1e-6f);
        EXPECT_TRUE(std::isfinite(ai->m_ProgressPerTick));
    }
}

TEST_F(AiMovementTest, ARebaseKeepsTheLastEightPointsOrAllFromTheReadIndex) {
    struct Case {
        const char* name;
        int32_t points;
        int32_t read;
        float leaderHeight;
        int32_t count;  // after the rebase
        float firstZ;   // the first point kept
    };
    const Case cases[] = {
        {"three points: all kept", 3, 0, 0.0f, 4, 1.0f},
        {"twelve points: the last eight", 12, 0, 0.0f, 9, 5.0f},
        {"another height: from the read index", 12, 5, 1.0f, 8, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* leader = nullptr;
        aiPlayer* ai = Follower(&leader, Vector3(0.0f, c.leaderHeight, 400.0f));
        ai->m_TrailCount = c.points;
        for (int32_t i = 0; i < c.points; ++i) ai->Trail()[i] = TrailPoint{0.0f, 0.0f, static_cast<float>(i + 1), 25.0f, 0};
        ai->m_TrailRead = c.read;
        ai->RebaseTrail(Vector3(0.0f, 0.0f, 99.0f), TRAIL_RUN);
        EXPECT_EQ(ai->m_TrailCount, c.count);
        EXPECT_EQ(ai->m_TrailRead, 0);
        EXPECT_FLOAT_EQ(ai->Trail()[0].z, c.firstZ);
        EXPECT_FLOAT_EQ(ai->Trail()[c.count - 1].z, 99.0f);
        EXPECT_EQ(ai->Trail()[c.count - 1].flags, static_cast<uint32_t>(TRAIL_RUN));
    }
}

TEST_F(AiMovementTest, AFullTrailDropsTheLeaderInsteadOfAPoint) {
    Actor* leader = nullptr;
    aiPlayer* ai = Follower(&leader, Vector3(0.0f, 0.0f, 400.0f));
    Vector3 target;
    ASSERT_TRUE(ai->UpdateTrail(&target));
    ASSERT_EQ(ai->m_TrailCount, 1);
    ai->m_TrailCount = aiPlayer::kMaxTrailPoints;
    for (TrailPoint& point : std::span(ai->Trail(), aiPlayer::kMaxTrailPoints)) point = TrailPoint{0.0f, 0.0f, 400.0f, 25.0f, 0};
    leader->m_Position = Vector3(0.0f, 0.0f, 426.0f);  // farther than the last point's radius
    EXPECT_FALSE(ai->UpdateTrail(&target));
    EXPECT_EQ(ai->m_TrailCount, aiPlayer::kMaxTrailPoints);
    EXPECT_EQ(ai->m_hLeader, nullptr);
    EXPECT_EQ(leader->m_Followers.Count(), 0);
}

TEST_F(AiMovementTest, FollowersAttendWalkOrDropTheLeaderByDistance) {
    struct Case {
        const char* name;
        float distance;
        int32_t state;
        bool keeps;
        bool walks;
    };
    const Case cases[] = {
        {"249: attends", 249.0f, AISTATE_ATTEND, true, false},
        {"251: walks the trail", 251.0f, AISTATE_FOLLOW_LEADER, true, true},
        {"exactly 3600: kept", 3600.0f, AISTATE_FOLLOW_LEADER, true, true},
        {"past 3600: dropped", 3600.5f, AISTATE_IDLE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* leader = nullptr;
        aiPlayer* ai = Follower(&leader, Vector3(0.0f, 0.0f, c.distance));
        ASSERT_EQ(ai->m_State, AISTATE_FOLLOW_LEADER);
        core().SetTime(core().Time() + 0.2f);
        ai->Think();
        EXPECT_EQ(ai->m_State, c.state);
        EXPECT_EQ(ai->m_hLeader != nullptr, c.keeps);
        EXPECT_EQ(ai->m_CommandFlags == 0x801u, c.walks);
        EXPECT_EQ(ai->m_hTouchedBy == leader->m_hObject, c.state == AISTATE_ATTEND);
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(leader->m_hObject);
        core().FlushRemovals();
    }
}

TEST_F(AiMovementTest, AFollowerWalksTheWholeTrailThenAttends) {
    Actor* leader = nullptr;
    aiPlayer* ai = Follower(&leader, Vector3(0.0f, 0.0f, 300.0f));
    Vector3 before;
    engine.GetObjectPos(ai->m_hObject, &before);
    for (int frame = 0; frame < 400 && ai->m_State == AISTATE_FOLLOW_LEADER; ++frame) {
        core().SetTime(core().Time() + 0.01f);
        ai->Think();
        engine.GetObjectPos(ai->m_hObject, &ai->m_Position);
    }
    EXPECT_EQ(ai->m_State, AISTATE_ATTEND);
    EXPECT_GT(ai->m_Position.z, 50.0f) << "it walked up to within 250 of the leader";
    EXPECT_LE(ai->m_Position.z, 300.0f);
}

// A follower that waited by its leader, or was kept from the trail by a
// push, walks on at its own pace when the leader moves off: the time it
// stood still is not walked off at once.
TEST_F(AiMovementTest, AFollowerWalksOnAtItsPaceAfterStandingStill) {
    for (const int32_t standing : {AISTATE_ATTEND, AISTATE_MAKE_WAY}) {
        SCOPED_TRACE(standing);
        Actor* leader = nullptr;
        aiPlayer* ai = Follower(&leader, Vector3(0.0f, 0.0f, 300.0f));
        auto frame = [&] {
            core().SetTime(core().Time() + 0.01f);
            ai->Think();
            engine.GetObjectPos(ai->m_hObject, &ai->m_Position);
        };
        for (int i = 0; i < 400 && ai->m_State == AISTATE_FOLLOW_LEADER; ++i) frame();
        ASSERT_EQ(ai->m_State, AISTATE_ATTEND);
        ai->m_State = standing;
        ai->m_MakeWayUntil = core().Time() + 9.0f;
        for (int i = 0; i < 1000; ++i) frame();
        // The leader walks off; at 1.1 times its walking speed a 0.04 s tick takes the follower 5.5 units.
        bool walked = false;
        for (int i = 0; i < 300; ++i) {
            leader->m_Position.z += 1.0f;
            const Vector3 before = ai->m_Position;
            frame();
            walked = walked || ai->m_State == AISTATE_FOLLOW_LEADER;
            EXPECT_LE((ai->m_Position - before).Length(), 5.6f) << "frame " << i;
        }
        EXPECT_TRUE(walked);
        engine.RemoveObject(ai->m_hObject);
        engine.RemoveObject(leader->m_hObject);
        core().FlushRemovals();
    }
}

// A follower pushed aside half-way along its trail walks on from where it
// stepped to: it is not put back on the line it was pushed off.
TEST_F(AiMovementTest, AFollowerPushedAsideWalksOnFromWhereItStands) {
    Actor* leader = nullptr;
    aiPlayer* ai = Follower(&leader, Vector3(0.0f, 0.0f, 600.0f));
    Actor* pusher = MakeCharacter(Vector3(-10.0f, 0.0f, 0.0f));
    auto frame = [&] {
        core().SetTime(core().Time() + 0.01f);
        ai->Think();
        engine.GetObjectPos(ai->m_hObject, &ai->m_Position);
    };
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_EQ(ai->m_State, AISTATE_FOLLOW_LEADER);
    ASSERT_GT(ai->m_Position.z, 5.0f);
    engine.SetObjectPos(pusher->m_hObject, ai->m_Position - Vector3(10.0f, 0.0f, 30.0f));
    engine.SetObjectRotation(pusher->m_hObject, Rotation());  // facing +z, the follower to its right
    ai->MakeWayNonBot(pusher->m_hObject);
    ASSERT_EQ(ai->m_State, AISTATE_MAKE_WAY);
    engine.GetObjectPos(ai->m_hObject, &ai->m_Position);
    bool walked = false;
    for (int i = 0; i < 60; ++i) {
        const Vector3 before = ai->m_Position;
        frame();
        walked = walked || ai->m_State == AISTATE_FOLLOW_LEADER;
        EXPECT_LE((ai->m_Position - before).Length(), 5.6f) << "frame " << i;
    }
    EXPECT_TRUE(walked);
}

// A hostage on either side of a pusher's line of sight steps 25 units further
// to that side, whether the push is a touch or the client's request (242).
TEST_F(AiMovementTest, HostagesStepAsideAwayFromThePushersLine) {
    ObjectCreateRecord record;
    auto* player = dynamic_cast<Player*>(engine.CreateObject(engine.GetClass("Player"), &record));
    ASSERT_NE(player, nullptr);
    const ClientHandle client = engine.AddClient(7, "Pusher");
    player->SetClient(client);
    engine.SetClientUserData(client, player);
    player->SetLifeState(3);  // only a player in play pushes
    engine.SetObjectPos(player->m_hObject, Vector3());
    engine.SetObjectRotation(player->m_hObject, Rotation());  // facing +z
    struct Case {
        const char* name;
        Vector3 at;
        bool byMessage;
        float x;
    };
    const Case cases[] = {
        {"right, touched", {10.0f, 0.0f, 30.0f}, false, 35.0f},
        {"left, touched", {-10.0f, 0.0f, 30.0f}, false, -35.0f},
        {"right, asked", {10.0f, 0.0f, 30.0f}, true, 35.0f},
        {"left, asked", {-10.0f, 0.0f, 30.0f}, true, -35.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* hostage = PlaceAlive("Hostage", c.at);
        ASSERT_NE(hostage, nullptr);
        hostage->m_Position = c.at;
        if (c.byMessage) {
            auto message = core().NewMessage();
            message->WriteByte(static_cast<uint8_t>(hostage->GetPlayerIndex()));
            message->ResetRead();
            ClientMessages::Dispatch(client, MID_AI_ORDER, message.get());
        } else {
            player->OnTouch(hostage->m_hObject, std::bit_cast<uint32_t>(1.0f));
        }
        Vector3 now;
        engine.GetObjectPos(hostage->m_hObject, &now);
        EXPECT_NEAR(now.x, c.x, 1e-3f);
        EXPECT_NEAR(now.z, c.at.z, 1e-3f);
        EXPECT_EQ(hostage->m_State, AISTATE_MAKE_WAY);
        EXPECT_NEAR(hostage->m_MakeWayDirection.x, c.x > 0.0f ? -1.0f : 1.0f, 1e-4f) << "faces back at the line";
        // It backs off until the make-way time ends, then idles.
        core().SetTime(core().Time() + 0.05f);
        hostage->Think();
        EXPECT_EQ(hostage->m_CommandFlags & 0x2u, 0x2u);
        core().SetTime(core().Time() + 0.05f);
        hostage->Think();
        EXPECT_EQ(hostage->m_State, AISTATE_IDLE);
        engine.RemoveObject(hostage->m_hObject);
        core().FlushRemovals();
    }
}

// A hostage with a wall on its side of the pusher's line steps to the other
// side instead; walled in both ways it stays as it was, not held in make-way.
TEST_F(AiMovementTest, AWalledHostageStepsToTheOtherSideOrStays) {
    Actor* pusher = MakeCharacter(Vector3());
    struct Case {
        const char* name;
        bool leftWall;  // besides the wall on its own (right) side
        float x;
    };
    const Case cases[] = {{"walled on its side", false, -15.0f}, {"walled both ways", true, 10.0f}};
    float apart = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 origin(apart, 0.0f, 0.0f);
        apart += 1000.0f;
        engine.SetObjectPos(pusher->m_hObject, origin);
        engine.SetObjectRotation(pusher->m_hObject, Rotation());  // facing +z
        core().AddBox(origin + Vector3(20.0f, -50.0f, 0.0f), origin + Vector3(30.0f, 200.0f, 60.0f));
        if (c.leftWall) core().AddBox(origin + Vector3(-20.0f, -50.0f, 0.0f), origin + Vector3(-10.0f, 200.0f, 60.0f));
        aiPlayer* hostage = PlaceAlive("Hostage", origin + Vector3(10.0f, 0.0f, 30.0f));
        ASSERT_NE(hostage, nullptr);
        hostage->m_Position = origin + Vector3(10.0f, 0.0f, 30.0f);
        const int32_t before = hostage->m_State;
        hostage->MakeWayNonBot(pusher->m_hObject);
        Vector3 now;
        engine.GetObjectPos(hostage->m_hObject, &now);
        EXPECT_NEAR(now.x, origin.x + c.x, 1e-3f);
        EXPECT_EQ(hostage->m_State, c.leftWall ? before : AISTATE_MAKE_WAY);
    }
}

TEST_F(AiMovementTest, AWalledInWalkerIsTeleportedOnceThenGivesUp) {
    BuildGraph({{{"Name", "a"}, {"Pos", "0 10 0"}, {"Radius", "100"}},
                {{"Name", "b"}, {"Pos", "0 10 150"}, {"Radius", "100"}},
                {{"Name", "c"}, {"Pos", "0 10 300"}, {"Radius", "100"}, {"CheckPointType", "NPCCheckPoint"}}});
    aiPathCache* graph = aiPathCache::Get();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->NodeCount(), 3);
    aiPlayer* ai = PlaceAlive("Police", Vector3(0.0f, 36.0f, -30.0f), {{"NoGun", "1"}, {"AlliedTeam", "Red"}});
    engine.Physics()->SetObjectDims(ai->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
    ai->m_Position = ai->m_PreviousPosition = Vector3(0.0f, 36.0f, -30.0f);
    ASSERT_TRUE(ai->PickNpcRoute());
    ai->m_State = AISTATE_GOTO;
    const int32_t goal = ai->m_GoalNode;
    // Frames of 0.1 s; true when the walker gave its route up in one of them.
    auto run = [&](float seconds) {
        bool gaveUp = false;
        for (float t = 0.0f; t < seconds; t += 0.1f) {
            core().SetTime(core().Time() + 0.1f);
            ai->m_PreviousPosition = ai->m_Position;  // walled in: it never moves
            ai->Think();
            gaveUp = gaveUp || (ai->m_GoalNode == -1 && ai->m_State == AISTATE_IDLE);
        }
        return gaveUp;
    };
    EXPECT_FALSE(run(1.9f));
    standin::ObjectInfo info;
    ASSERT_TRUE(core().Inspect(ai->m_hObject, &info));
    EXPECT_EQ(info.teleportCount, 0);
    EXPECT_FALSE(run(0.3f));
    ASSERT_TRUE(core().Inspect(ai->m_hObject, &info));
    EXPECT_EQ(info.teleportCount, 1) << "moved on to the next node";
    EXPECT_NEAR(ai->m_Position.x, 0.0f, 1e-3f);
    EXPECT_EQ(ai->m_GoalNode, goal) << "still walking";
    EXPECT_TRUE(run(2.2f)) << "given up";
    ASSERT_TRUE(core().Inspect(ai->m_hObject, &info));
    EXPECT_EQ(info.teleportCount, 1) << "never teleported twice";
}

// A walker that stops on its way (a guard fighting, a rescued hostage
// attending a player) and walks on from where it stood was not stuck: it is
// not moved on to its next node when it sets off again.
TEST_F(AiMovementTest, AWalkerThatStoodStillMeanwhileIsNotTakenForStuck) {
    engine.CreateWorldObject({"Sector", {{"Name", "Exit"}, {"Pos", "0 10 400"}}});
    BuildGraph({{{"Name", "a"}, {"Pos", "0 10 0"}, {"Radius", "100"}},
                {{"Name", "b"}, {"Pos", "0 10 150"}, {"Radius", "100"}},
                {{"Name", "c"}, {"Pos", "0 10 300"}, {"Radius", "100"}, {"CheckPointType", "NPCCheckPoint"},
                 {"ObjectiveLink", "Exit"}}});
    ObjectHandle exit = nullptr;
    ASSERT_EQ(engine.FindNamedObjects("Exit", &exit, 1), 1u);
    struct Case {
        const char* kind;
        int32_t walking;
        int32_t standing;
    };
    const Case cases[] = {{"Police", AISTATE_GOTO, AISTATE_ATTACK}, {"Hostage", AISTATE_GOTO_SECTOR, AISTATE_ATTEND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        aiPlayer* ai = PlaceAlive(c.kind, Vector3(0.0f, 36.0f, -30.0f), {{"NoGun", "1"}, {"AlliedTeam", "Red"}});
        engine.Physics()->SetObjectDims(ai->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
        ai->m_Position = ai->m_PreviousPosition = Vector3(0.0f, 36.0f, -30.0f);
        ai->m_Rescued = c.walking == AISTATE_GOTO_SECTOR;
        ASSERT_TRUE(ai->RouteToObjectCheckpoint(exit));
        ai->m_State = c.walking;
        // Frames of 0.01 s; it walks a unit in each, or stands.
        auto frame = [&](float step) {
            core().SetTime(core().Time() + 0.01f);
            ai->m_PreviousPosition = ai->m_Position;
            ai->m_Position.z += step;
            engine.SetObjectPos(ai->m_hObject, ai->m_Position);
            ai->Think();
        };
        for (int i = 0; i < 5; ++i) frame(1.0f);
        ASSERT_EQ(ai->m_State, c.walking);
        ai->m_State = c.standing;
        for (int i = 0; i < 500; ++i) {
            ai->m_State = c.standing;
            frame(0.0f);
        }
        ai->m_State = c.walking;
        for (int i = 0; i < 10; ++i) frame(1.0f);
        standin::ObjectInfo info;
        ASSERT_TRUE(core().Inspect(ai->m_hObject, &info));
        EXPECT_EQ(info.teleportCount, 0);
        EXPECT_EQ(ai->m_State, c.walking);
    }
}

// A guard with one post walks there, holds and stays; the next round puts
// it back where the level placed it, and it walks to its post again.
TEST_F(AiMovementTest, AGuardWalksToItsOnlyPostAgainEachRound) {
    BuildGraph({{{"Name", "a"}, {"Pos", "0 10 0"}, {"Radius", "100"}},
                {{"Name", "b"}, {"Pos", "0 10 150"}, {"Radius", "100"}},
                {{"Name", "c"}, {"Pos", "0 10 300"}, {"Radius", "100"}, {"CheckPointType", "NPCCheckPoint"}}});
    aiPlayer* ai = PlaceAlive("Police", Vector3(0.0f, 36.0f, -30.0f), {{"NoGun", "1"}, {"AlliedTeam", "Red"}});
    ASSERT_NE(ai, nullptr);
    ai->m_Position = Vector3(0.0f, 36.0f, -30.0f);
    ASSERT_TRUE(ai->PickNpcRoute());
    const int32_t post = ai->m_GoalNode;
    ai->m_LastGoal = post;  // arrived and held
    ai->m_GoalNode = -1;
    ai->m_Position = Vector3(0.0f, 36.0f, 300.0f);
    EXPECT_FALSE(ai->PickNpcRoute()) << "at its post already";
    ai->Spawn();  // the next round
    ai->m_Position = Vector3(0.0f, 36.0f, -30.0f);
    EXPECT_TRUE(ai->PickNpcRoute());
    EXPECT_EQ(ai->m_GoalNode, post);
}

// A rescued hostage or VIP walled in on its way out gives the walk up and
// leaves play where it stands: idle, rescued and led by nobody, it would
// stay in the world for good and its rescue would never be reported.
TEST_F(AiMovementTest, ARescuedCharacterWalledInOnItsWayOutLeavesPlay) {
    engine.CreateWorldObject({"Sector", {{"Name", "Exit"}, {"Pos", "0 10 400"}}});
    BuildGraph({{{"Name", "a"}, {"Pos", "0 10 0"}, {"Radius", "100"}},
                {{"Name", "b"}, {"Pos", "0 10 150"}, {"Radius", "100"}},
                {{"Name", "c"}, {"Pos", "0 10 300"}, {"Radius", "100"}, {"CheckPointType", "NPCCheckPoint"},
                 {"ObjectiveLink", "Exit"}}});
    for (const char* kind : {"Hostage", "VIP"}) {
        SCOPED_TRACE(kind);
        aiPlayer* ai = PlaceAlive(kind, Vector3(0.0f, 36.0f, -30.0f), {{"AlliedTeam", "Red"}});
        engine.Physics()->SetObjectDims(ai->m_hObject, Vector3(16.0f, 36.0f, 16.0f));
        ai->m_Position = ai->m_PreviousPosition = Vector3(0.0f, 36.0f, -30.0f);
        ai->m_Rescued = 1;
        ai->GotoNearestSector();
        ASSERT_EQ(ai->m_State, AISTATE_GOTO_SECTOR);
        for (int frame = 0; frame < 60 && ai->GetLifeState() == 3; ++frame) {
            core().SetTime(core().Time() + 0.1f);
            ai->m_PreviousPosition = ai->m_Position;  // walled in: it never moves
            ai->Think();
        }
        EXPECT_EQ(ai->GetLifeState(), 0) << "out of play once the walk is given up";
        EXPECT_NE(ai->m_Removed, 0);
    }
}

}  // namespace
