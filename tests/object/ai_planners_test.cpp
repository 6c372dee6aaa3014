// The world manager's planning on the synthetic level: the human's first
// spawn collects the objectives, the patrol branch sends free bots to their
// team's checkpoints (a sniper to its nest, with the nest's wait), nothing is
// planned in the multiplayer types, the human's team waits for his first
// death before it takes a task, a hostage already led ends its branch, and
// the next task of an assassination's task bot is the attack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/world_volumes.h"
#include "object/team.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_world.h"

namespace {

using WM = aiWorldManager;

const Vector3 kHall{0, 37, 300};

class AiPlannersTest : public kntest::AiWorldTest {
protected:
    // A human of `team` far from the hall, spawned as one who leads already
    // (no bot joins him), who counts for the planners.
    Actor* SpawnLedHuman(int32_t team) {
        Actor* human = MakeCharacter(Vector3(0, 37, 900));
        human->SetTeam(team);
        human->m_Followers.Insert(reinterpret_cast<void*>(0x1));
        WM::OnActorSpawned(human);
        human->m_Followers.Clear();
        return human;
    }
    void TearDown() override {
        aiPathCache::Free();
        TeamMgr::Clear();
        AiWorldTest::TearDown();
    }
    // Level-placed characters made by `place` are listed by the level start.
    void StartLevel(int32_t gameType, const std::function<void()>& place = {}) {
        StartShell(gameType);
        kntest::BuildAiLevel().Build(engine);
        if (place) place();
        TeamMgr::OnLevelStart();
        aiPathCache::Create("planlevel");
        WM::LevelStart();
    }
    aiPlayer* SpawnBot(int32_t team, int32_t specialty, const Vector3& at) {
        aiPlayer* bot = MakeLiveBot(team, specialty, at);
        if (bot) WM::OnActorSpawned(bot);
        return bot;
    }
    // A hostage of team 0 placed in the hall (with what `place` adds) and the
    // bot of its team that the planner makes its task bot; null when the
    // planner chose none. The hostage follows nobody yet.
    aiPlayer* HostageTaskBot(aiPlayer** hostage, const std::function<void()>& place = {}) {
        StartLevel(1, [&] {
            *hostage = PlaceAlive("Hostage", kHall);
            if (place) place();
        });
        (*hostage)->m_hObjectives[0] = (*hostage)->m_hObject;
        (*hostage)->SetTeam(0);
        (*hostage)->m_AlliedTeam = 0;
        SpawnLedHuman(1);
        aiPlayer* bot = MakeLiveBot(0, 0, kHall + Vector3(0, 0, -100));
        ObjectLists::AddBot(bot);
        float now = 10.0f;
        for (int i = 0; i < 8 && !WM::GetTaskBot(0); ++i) {
            core().SetTime(now += 0.033f);
            WM::Update();
            bot->RunStateMachine();
        }
        return WM::GetTaskBot(0) == bot->m_hObject ? bot : nullptr;
    }
    static Vector3 NodeOf(const aiPlayer* bot) {
        const PathNode* n = aiPathCache::Get()->GetNode(bot->m_GoalNode);
        return n ? Vector3(n->m_X, n->m_Y, n->m_Z) : Vector3(-1.0f, -1.0f, -1.0f);
    }
};

TEST_F(AiPlannersTest, ThePatrolBranchSendsFreeBotsToTheirTeamsPostsAndSnipersToTheirNests) {
    StartLevel(1);
    SpawnLedHuman(0);
    aiPlayer* red = SpawnBot(0, 0, kHall + Vector3(-600, 0, 0));  // beyond 500 of the human
    aiPlayer* blue = SpawnBot(1, 0, kHall);
    aiPlayer* redSniper = SpawnBot(0, 3, kHall + Vector3(-40, 0, 0));
    aiPlayer* blueSniper = SpawnBot(1, 3, kHall + Vector3(40, 0, 0));
    red->m_Position = kHall;
    WM::Update();
    EXPECT_EQ(NodeOf(red), Vector3(-100, 10, -120));
    EXPECT_EQ(NodeOf(blue), Vector3(100, 10, -120));
    EXPECT_EQ(NodeOf(redSniper), Vector3(0, 10, -140));
    EXPECT_FLOAT_EQ(redSniper->m_GoalWait, 9.0f) << "the nest's wait";
    EXPECT_EQ(NodeOf(blueSniper), Vector3(100, 10, -120)) << "no nest: a checkpoint";
    EXPECT_FLOAT_EQ(blueSniper->m_GoalWait, 0.0f);
    EXPECT_GE(red->m_GoalWait, 2.0f);
    EXPECT_LE(red->m_GoalWait, 8.0f);
    for (const aiPlayer* bot : {red, blue, redSniper, blueSniper}) EXPECT_EQ(bot->m_Hurry, 1);
}

// A bot that reached its team's only post holds there and is not sent to it
// again; in a new life (the next round, or a respawn in this one) it starts
// away from it and goes there again.
TEST_F(AiPlannersTest, ABotInANewLifeGoesBackToThePostItReachedBefore) {
    StartLevel(1);
    SpawnLedHuman(0);
    const Vector3 post(-100, 10, -120);  // team 0's one checkpoint
    struct Case {
        const char* name;
        bool nextRound;  // the round's reset before the spawn
    };
    const Case cases[] = {{"next round", true}, {"respawn in the round", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aiPlayer* bot = SpawnBot(0, 0, kHall + Vector3(-600, 0, 0));
        bot->m_Position = kHall;
        WM::Update();
        ASSERT_EQ(NodeOf(bot), post);
        // It arrives and its hold ends: the planner leaves it there.
        bot->m_LastGoal = bot->m_GoalNode;
        bot->StopAll();
        bot->EnterStateRow(0);
        bot->m_PendingEvents = 0;
        WM::Update();
        EXPECT_EQ(bot->m_GoalNode, -1) << "already at its post";
        // A new life at the spawn.
        if (c.nextRound) bot->ResetRoundState();
        bot->ResetAI();
        bot->m_Position = kHall;
        bot->m_PendingEvents = 0;
        WM::Update();
        EXPECT_EQ(NodeOf(bot), post);
        engine.RemoveObject(bot->m_hObject);
        core().FlushRemovals();
    }
}

TEST_F(AiPlannersTest, NothingIsPlannedInTheMultiplayerTypes) {
    for (int32_t type : {0, 4}) {
        SCOPED_TRACE(type);
        StartLevel(type);
        Actor* human = MakeCharacter(Vector3(0, 37, 900));
        WM::OnActorSpawned(human);
        aiPlayer* bot = MakeLiveBot(0, 0, kHall);
        WM::OnActorSpawned(bot);
        WM::Update();
        EXPECT_EQ(bot->m_GoalNode, -1);
        EXPECT_EQ(ObjectLists::NextBot(nullptr, true), nullptr);
        StopShell();
        engine.RemoveAllObjects();
        aiPathCache::Free();
        TeamMgr::Clear();
        ObjectLists::Reserve();
        WM::Shutdown();
    }
}

TEST_F(AiPlannersTest, TheHumansTeamTakesTheAssassinationOnlyAfterHeDied) {
    aiPlayer* target = nullptr;
    StartLevel(1, [&] { target = PlaceAlive("Civilian", kHall + Vector3(0, 0, 400)); });
    target->SetTeam(1);
    target->m_AlliedTeam = 1;
    target->m_hObjectives[3] = target->m_hObject;  // any object stands for the objective
    Actor* human = SpawnLedHuman(0);
    ASSERT_EQ(WM::GetObjective(WM::OBJ_ASSASSINATION), target->m_hObject);
    aiPlayer* bot = SpawnBot(0, 0, kHall + Vector3(-600, 0, 0));
    bot->m_Position = kHall;
    // Planner frames with the bot's own steps between them.
    const auto frames = [&] {
        for (int i = 0; i < 3 && WM::GetTaskBot(0) == nullptr; ++i) {
            WM::Update();
            bot->RunStateMachine();
        }
    };
    // The target's team is 1: its gate is open for the human's team 0 at once.
    frames();
    EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject);

    // With the target on the human's team the gate waits for his death.
    WM::ReleaseBot(bot);
    bot->StopAll();
    bot->EnterStateRow(0);
    target->SetTeam(0);
    frames();
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    WM::OnActorKilled(human);
    frames();
    EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject);

    // Its next task is the attack, and the scenario is done.
    WM::AssignNextTask(bot);
    EXPECT_EQ(bot->m_hAttackTarget, target->m_hObject);
    EXPECT_EQ(WM::GetObjective(WM::OBJ_ASSASSINATION), nullptr);
}

TEST_F(AiPlannersTest, AHostageAlreadyLedEndsItsBranch) {
    aiPlayer* hostage = nullptr;
    StartLevel(1, [&] { hostage = PlaceAlive("Hostage", kHall + Vector3(0, 0, 200)); });
    hostage->m_hObjectives[0] = hostage->m_hObject;
    Actor* human = SpawnLedHuman(1);
    ASSERT_EQ(WM::GetObjective(WM::OBJ_HOSTAGE), hostage->m_hObject);
    aiPlayer* bot = SpawnBot(0, 0, kHall + Vector3(-600, 0, 0));
    hostage->SetLeader(human->m_hObject, 0);
    ASSERT_EQ(hostage->m_hLeader, human->m_hObject);
    WM::Update();
    EXPECT_EQ(WM::GetObjective(WM::OBJ_HOSTAGE), nullptr);
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    (void)bot;
}

// A task stays with its bot while other bots are released (a bot that takes
// a leader is released from its roles): only a release that empties a task
// slot lets the planner hand the task to another bot.
TEST_F(AiPlannersTest, ReleasingABotWithoutATaskLeavesTheTaskWithItsBot) {
    aiPlayer* hostage = nullptr;
    StartLevel(1, [&] { hostage = PlaceAlive("Hostage", kHall + Vector3(0, 0, 200)); });
    hostage->m_hObjectives[0] = hostage->m_hObject;
    hostage->SetTeam(0);
    hostage->m_AlliedTeam = 0;
    SpawnLedHuman(1);
    ASSERT_EQ(WM::GetObjective(WM::OBJ_HOSTAGE), hostage->m_hObject);
    // Two bots of the hostage's side, listed without pairing them into a squad.
    aiPlayer* near = MakeLiveBot(0, 0, Vector3(0, 37, 0));
    aiPlayer* far = MakeLiveBot(0, 0, Vector3(100, 37, -150));
    for (aiPlayer* bot : {near, far}) ObjectLists::AddBot(bot);
    // Planner frames with the bots' own steps between them.
    const auto frames = [&] {
        for (int i = 0; i < 3; ++i) {
            WM::Update();
            for (aiPlayer* bot : {near, far})
                if (bot->m_State != AISTATE_ATTACK) bot->RunStateMachine();
        }
    };
    frames();
    ASSERT_TRUE(WM::IsTaskGiven());
    aiPlayer* task = WM::GetTaskBot(0) == near->m_hObject ? near : far;
    aiPlayer* other = task == near ? far : near;
    ASSERT_EQ(WM::GetTaskBot(0), task->m_hObject);
    task->EnterStateRow(5);  // it meets an enemy on its way: no longer free
    WM::ReleaseBot(other);
    EXPECT_TRUE(WM::IsTaskGiven());
    frames();
    EXPECT_EQ(WM::GetTaskBot(0), task->m_hObject) << "not handed to the released bot";

    WM::ReleaseBot(task);
    EXPECT_FALSE(WM::IsTaskGiven());
    frames();
    EXPECT_EQ(WM::GetTaskBot(0), other->m_hObject);
}

// The hostage's task bot ends its hold at the hostage's node and goes to use
// the hostage: until the hostage follows it the task stays given, so no second
// bot is sent for the same hostage; once it follows, the task opens again.
TEST_F(AiPlannersTest, TheHostageTaskOpensAgainOnlyOnceTheHostageFollows) {
    aiPlayer* hostage = nullptr;
    StartLevel(1, [&] { hostage = PlaceAlive("Hostage", kHall); });
    hostage->m_hObjectives[0] = hostage->m_hObject;
    hostage->SetTeam(0);
    hostage->m_AlliedTeam = 0;
    SpawnLedHuman(1);
    hostage->m_State = AISTATE_PAUSE;  // scared: it refuses to be led for now
    hostage->m_PauseUntil = 1000.0f;
    aiPlayer* bot = MakeLiveBot(0, 0, kHall + Vector3(0, 0, -100));
    aiPlayer* other = MakeLiveBot(0, 0, Vector3(100, 37, -150));
    for (aiPlayer* b : {bot, other}) ObjectLists::AddBot(b);
    float now = 10.0f;
    for (int i = 0; i < 8; ++i) {
        core().SetTime(now += 0.033f);
        WM::Update();
        for (aiPlayer* b : {bot, other}) b->RunStateMachine();
        if (WM::GetTaskBot(0)) {
            EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject) << "frame " << i;
        }
    }
    EXPECT_EQ(bot->m_hUseTarget, hostage->m_hObject) << "it went to use the hostage";
    EXPECT_EQ(hostage->m_hLeader, nullptr);
    EXPECT_TRUE(WM::IsTaskGiven());

    hostage->m_State = AISTATE_IDLE;
    hostage->SetLeader(bot->m_hObject, 0);  // the use
    WM::AssignNextTask(bot);
    EXPECT_FALSE(WM::IsTaskGiven());
}

// The hostage's task bot leads it out; once the hostage is rescued or
// killed the task is over, and the bot is free for the next one.
TEST_F(AiPlannersTest, TheHostageTaskBotIsReleasedWhenTheHostageIsRescuedOrDies) {
    for (const bool rescued : {true, false}) {
        SCOPED_TRACE(rescued ? "rescued" : "killed");
        aiPlayer* hostage = nullptr;
        aiPlayer* bot = HostageTaskBot(&hostage);
        ASSERT_NE(bot, nullptr);
        hostage->SetLeader(bot->m_hObject, 0);
        ASSERT_EQ(hostage->m_hLeader, bot->m_hObject);
        WM::AssignNextTask(bot);
        WM::Update();
        EXPECT_EQ(WM::GetTaskBot(0), bot->m_hObject) << "it leads the hostage out";
        if (rescued) {
            ASSERT_NE(hostage->m_pVolumeQuery, nullptr);
            SectorRecord sector;
            sector.m_Flags = kSectorExtraction;
            sector.m_Active = 1;
            hostage->m_pVolumeQuery->m_pSpecialArea = &sector;
            hostage->CheckHostageRescued();
            hostage->m_pVolumeQuery->m_pSpecialArea = nullptr;
            ASSERT_TRUE(hostage->m_Rescued);
        } else {
            hostage->Kill(nullptr, 255, 0);
        }
        WM::Update();
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        EXPECT_EQ(bot->m_Followers.Count(), 0);
        engine.RemoveAllObjects();
        core().FlushRemovals();
        aiPathCache::Free();
        TeamMgr::Clear();
    }
}

// A level left with no extraction sector for the bot's side (here the only
// one removed), or with none the path graph reaches (moved far off it),
// gives the hostage nowhere to be led: the task bot lets it go and gives the
// task up, and no bot of that side is sent for it again (it would only give
// it up once more, every few frames).
TEST_F(AiPlannersTest, AHostageTaskWithNoWayOutIsGivenUp) {
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "sector removed" : "sector beyond the path graph");
        aiPlayer* hostage = nullptr;
        aiPlayer* bot = HostageTaskBot(&hostage);
        ASSERT_NE(bot, nullptr);
        for (ObjectHandle sector : WM::GetClassList(WM::LIST_SECTOR)) {
            if (sector == nullptr) continue;
            if (removed)
                engine.RemoveObject(sector);
            else
                engine.SetObjectPos(sector, Vector3(0, 170, 100000));
        }
        core().FlushRemovals();
        WM::OnActorSpawned(hostage);  // listed as its first update lists it
        hostage->SetLeader(bot->m_hObject, 0);
        ASSERT_EQ(hostage->m_hLeader, bot->m_hObject);
        WM::AssignNextTask(bot);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        EXPECT_FALSE(WM::IsTaskGiven());
        EXPECT_EQ(hostage->m_hLeader, nullptr);
        EXPECT_EQ(bot->m_Followers.Count(), 0);
        float now = 20.0f;
        int32_t given = 0;
        for (int i = 0; i < 60; ++i) {
            core().SetTime(now += 0.033f);
            WM::Update();
            bot->RunStateMachine();
            if (WM::GetTaskBot(0)) ++given;
        }
        EXPECT_EQ(given, 0) << "sent for the hostage again";
        EXPECT_EQ(hostage->m_hLeader, nullptr);
        engine.RemoveAllObjects();
        core().FlushRemovals();
        aiPathCache::Free();
        TeamMgr::Clear();
    }
}

// An extraction sector whose team link names another kind of object (here
// the sector itself): the lookup says so once, not at every step of the bot
// that looks for a way out with its hostage.
TEST_F(AiPlannersTest, ASectorTeamThatNamesNoTeamIsSaidOnce) {
    aiPlayer* hostage = nullptr;
    aiPlayer* bot = HostageTaskBot(&hostage, [this] {
        engine.CreateWorldObject(
            {"Sector", {{"Name", "Exit"}, {"Pos", "0 10 400"}, {"SA_Extraction", "1"}, {"Team", "Exit"}}});
    });
    ASSERT_NE(bot, nullptr);
    hostage->SetLeader(bot->m_hObject, 0);
    for (int i = 0; i < 3; ++i) WM::AssignNextTask(bot);
    const std::vector<std::string> lines = core().ConsoleLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FindTeam: \"Exit\" is not a Team object"), 1);
}

}  // namespace
