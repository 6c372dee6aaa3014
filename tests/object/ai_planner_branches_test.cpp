// The planning branches on the synthetic level's scenario variants, built
// from the level's own objects: what the human's first spawn collects, which
// bot of which team each task planner sends where (behind the human gate),
// the capture branch's checkpoints, the planted bomb's split, and bots
// passing the door pair, the ladder and the crate in their path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/anim_controller.h"
#include "common/user_flags.h"
#include "object/bomb_objective.h"
#include "object/control_point.h"
#include "object/destructible.h"
#include "object/doors.h"
#include "object/grenade_base.h"
#include "object/team.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_world.h"

namespace ai_planner_branches_test {

using WM = aiWorldManager;
using kntest::AiScenario;

class AiBranchTest : public kntest::AiWorldTest {
protected:
    void TearDown() override {
        aiPathCache::Free();
        TeamMgr::Clear();
        AiWorldTest::TearDown();
    }
    // The level with its objects' first updates run (they find their objectives and teams by name).
    void StartLevel(kntest::AiLevelOptions options) {
        options.cover = 0;
        StartShell(1);
        kntest::BuildAiLevel(options).Build(engine);
        TeamMgr::OnLevelStart();
        // The placed characters start as the world start starts them.
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            if (auto* actor = dynamic_cast<Actor*>(c)) actor->CreateControllers();
        for (int i = 0; i < 20; ++i) engine.RunFrame(0.05f);
        aiPathCache::Create("branchlevel");
        WM::LevelStart();
    }
    // The planted bomb: a live grenade of the bomb kind on the catwalk, its fuse running; gives its site.
    Vector3 PlantBomb() {
        const Vector3 site(0, kntest::AiLevel::kCatwalkTop + 10.0f, kntest::AiLevel::kCatwalkEnd);
        ObjectCreateRecord record;
        auto* planted = dynamic_cast<GrenadeBase*>(engine.CreateObject(engine.GetClass("GrenadeBase"), &record));
        EXPECT_NE(planted, nullptr);
        if (!planted) return site;
        engine.SetObjectPos(planted->m_hObject, site);
        planted->m_Live = 1;
        planted->m_Kind = 4;
        planted->m_FuseEnd = core().Time() + 60.0f;
        dynamic_cast<Bomb*>(engine.HandleToObject(Named("C4")))->SetPlantedBomb(planted->m_hObject);
        return site;
    }
    // Everything the level made goes, for the next case's level.
    void EndLevel() {
        StopShell();
        engine.RemoveAllObjects();
        aiPathCache::Free();
        TeamMgr::Clear();
        ObjectLists::Reserve();
        WM::Shutdown();
        core().SetWorldPhysics(false);
    }
    // The human on the team: his first spawn collects the objectives; he leads somebody, so nobody joins him.
    Actor* SpawnHuman(int32_t team, bool died = false) {
        Actor* human = MakeCharacter(Vector3(0, 37, 1100));
        human->SetTeam(team);
        human->m_Followers.Insert(reinterpret_cast<void*>(0x1));
        WM::OnActorSpawned(human);
        human->m_Followers.Clear();
        if (died) WM::OnActorKilled(human);
        return human;
    }
    // A commando of the team with its bought loadout (a frag grenade among it) and a gun in hand, as at a spawn.
    aiPlayer* SpawnBot(int32_t team, const Vector3& at, int32_t specialty = 0) {
        aiPlayer* bot = MakeLiveBot(team, specialty, at);
        if (bot == nullptr) return nullptr;
        bot->SetCash(5000);
        bot->m_LifeState = 11;
        bot->BuyLoadout();
        bot->SelectFirstUsableWeapon();
        bot->m_LifeState = 3;
        WM::OnActorSpawned(bot);
        return bot;
    }
    ObjectHandle Named(const char* name) {
        ObjectHandle found = nullptr;
        return engine.FindNamedObjects(name, &found, 1) ? found : nullptr;
    }
    Vector3 PositionOf(ObjectHandle object) {
        Vector3 at(-1.0f, -1.0f, -1.0f);
        if (object) engine.GetObjectPos(object, &at);
        return at;
    }
    static int32_t NodeNear(const Vector3& at) {
        return aiPathCache::Get()->FindNearestNode(at.x, at.y, at.z, aiPlayer::kNearestNodeRadius);
    }
    static aiPlayer* Bot(ObjectHandle object) {
        return object ? dynamic_cast<aiPlayer*>(g_pEngine->HandleToObject(object)) : nullptr;
    }
};

// Each variant's objects fill their own fields and no other.
TEST_F(AiBranchTest, TheHumansFirstSpawnCollectsEachVariantsObjects) {
    struct Case {
        AiScenario scenario;
        std::vector<std::pair<WM::Objective, const char*>> filled;
    };
    const Case cases[] = {
        {AiScenario::kNone, {}},
        {AiScenario::kControlPoint, {{WM::OBJ_CONTROL_POINT, "HallPoint"}}},
        {AiScenario::kDestructible, {{WM::OBJ_DESTRUCTIBLE, "Crate"}}},
        {AiScenario::kCapture,
         {{WM::OBJ_CAPTURE_A, "RedCross"},
          {WM::OBJ_CAPTURE_A_POINT, "RedBase"},
          {WM::OBJ_CAPTURE_B, "BlueCross"},
          {WM::OBJ_CAPTURE_B_POINT, "BlueBase"}}},
        // The human is on Blue: pair A is his side's.
        {AiScenario::kButtons,
         {{WM::OBJ_BUTTON_A, "BlueButton"},
          {WM::OBJ_BUTTON_A_POINT, "BlueSwitch"},
          {WM::OBJ_BUTTON_B, "RedButton"},
          {WM::OBJ_BUTTON_B_POINT, "RedSwitch"}}},
        {AiScenario::kVip, {{WM::OBJ_VIP, "Vip"}}},
        {AiScenario::kHostage, {{WM::OBJ_HOSTAGE, "Captive"}}},
        {AiScenario::kBomb, {{WM::OBJ_BOMB, "C4"}, {WM::OBJ_BOMB_SECTOR, "BombSite"}}},
        {AiScenario::kAssassination, {{WM::OBJ_ASSASSINATION, "Target"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scenario));
        StartLevel({.breakable = true, .scenario = c.scenario});
        SpawnHuman(1);
        for (int32_t which = 0; which < WM::kObjectiveCount; ++which) {
            const auto field = static_cast<WM::Objective>(which);
            ObjectHandle expected = nullptr;
            for (const auto& [filled, name] : c.filled)
                if (filled == field) expected = Named(name);
            if (expected == nullptr) EXPECT_EQ(WM::GetObjective(field), nullptr) << which;
            else EXPECT_EQ(WM::GetObjective(field), expected) << which;
        }
        EndLevel();
    }
}

// A world the host loads, not only the shell's own level change, leaves the
// last world's plan behind: its objectives, its human's deaths, the task
// bots.
TEST_F(AiBranchTest, AWorldTheHostLoadsIsPlannedAfresh) {
    StartLevel({.scenario = AiScenario::kBomb});
    SpawnHuman(1, true);
    aiPlayer* bot = SpawnBot(0, Vector3(0, 37, 900));
    ASSERT_NE(bot, nullptr);
    WM::SetRole(WM::ROLE_TASK_A, bot->m_hObject);
    ASSERT_NE(WM::GetObjective(WM::OBJ_BOMB), nullptr);
    ASSERT_EQ(WM::GetHumanDeaths(), 1);
    m_shell->OnWorldLoading(nullptr);
    for (int32_t which = 0; which < WM::kObjectiveCount; ++which)
        EXPECT_EQ(WM::GetObjective(static_cast<WM::Objective>(which)), nullptr) << which;
    EXPECT_EQ(WM::GetHumanDeaths(), 0);
    EXPECT_EQ(WM::GetRole(WM::ROLE_TASK_A), nullptr);
    EXPECT_FALSE(WM::IsTaskGiven());
    EndLevel();
}

// Planner frames with the bots' own steps between them, until both task slots are decided or three frames passed.
void PlanFrames(const std::vector<aiPlayer*>& bots, int frames = 3) {
    for (int i = 0; i < frames; ++i) {
        WM::Update();
        for (aiPlayer* bot : bots) bot->RunStateMachine();
    }
}

// Which team's bot each task planner sends to which place, behind the human gate.
TEST_F(AiBranchTest, EachTaskPlannerSendsTheNearestSuitableBotOfItsTeam) {
    using Place = std::function<Vector3()>;
    const Place none;
    const auto at = [this](const char* name) { return Place([this, name] { return PositionOf(Named(name)); }); };
    const Place redCross = [this] {
        return dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("RedCross")))->GetItemPosition();
    };
    const Place blueCross = [this] {
        return dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("BlueCross")))->GetItemPosition();
    };
    const Place bombItem = [this] {
        return dynamic_cast<Bomb*>(engine.HandleToObject(Named("C4")))->GetPosition();
    };
    struct Case {
        const char* what;
        AiScenario scenario;
        int32_t humanTeam;
        bool humanDied;
        int32_t teamA;  // -1: no task bot
        Place placeA;
        int32_t teamB;
        Place placeB;
    };
    const Case cases[] = {
        {"control point: the objective's team", AiScenario::kControlPoint, 1, false, 0, at("HallPoint"), -1, none},
        {"control point: the human's team waits", AiScenario::kControlPoint, 0, false, -1, none, -1, none},
        {"control point: until he died", AiScenario::kControlPoint, 0, true, 0, at("HallPoint"), -1, none},
        {"destructible: a grenadier of its team", AiScenario::kDestructible, 1, false, 0, at("Crate"), -1, none},
        {"capture: Blue waits for the human", AiScenario::kCapture, 1, false, 0, redCross, -1, none},
        {"capture: both", AiScenario::kCapture, 1, true, 0, redCross, 1, blueCross},
        {"buttons: each side its own", AiScenario::kButtons, 1, false, 1, at("BlueButton"), 0, at("RedButton")},
        {"VIP: Blue waits for the human", AiScenario::kVip, 1, false, 0, at("Vip"), -1, none},
        {"VIP: both", AiScenario::kVip, 1, true, 0, at("Vip"), 1, at("Vip")},
        {"bomb: its team fetches it", AiScenario::kBomb, 1, false, 0, bombItem, -1, none},
        {"bomb: not while the human may", AiScenario::kBomb, 0, false, -1, none, -1, none},
        {"bomb: after his death", AiScenario::kBomb, 0, true, 0, bombItem, -1, none},
        {"hostage: its allied team", AiScenario::kHostage, 0, false, 1, at("Captive"), -1, none},
        {"assassination: not its allies", AiScenario::kAssassination, 1, false, 0, at("Target"), -1, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLevel({.breakable = true, .scenario = c.scenario});
        SpawnHuman(c.humanTeam, c.humanDied);
        aiPlayer* red = SpawnBot(0, Vector3(-50, 37, -100));
        aiPlayer* blue = SpawnBot(1, Vector3(50, 37, -100));
        ASSERT_TRUE(red && blue);
        PlanFrames({red, blue});
        const aiPlayer* bots[] = {red, blue};
        for (int32_t slot = 0; slot < 2; ++slot) {
            const int32_t team = slot == 0 ? c.teamA : c.teamB;
            const Place& place = slot == 0 ? c.placeA : c.placeB;
            const ObjectHandle task = WM::GetTaskBot(slot);
            if (team < 0) {
                EXPECT_EQ(task, nullptr) << slot;
                continue;
            }
            EXPECT_EQ(task, bots[team]->m_hObject) << slot;
            EXPECT_EQ(bots[team]->m_GoalNode, NodeNear(place())) << slot;
        }
        EndLevel();
    }
}

// A human who plays the intelligence officer watches from his cameras and
// can do no objective: his own team's bots take their tasks without waiting
// for his death, which never comes.
TEST_F(AiBranchTest, AnOfficersTeamTakesItsTasksAtOnce) {
    struct Case {
        const char* what;
        AiScenario scenario;
        const char* place;  // the objective object the task bot is sent to
    };
    const Case cases[] = {
        {"control point", AiScenario::kControlPoint, "HallPoint"},
        {"bomb", AiScenario::kBomb, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLevel({.breakable = true, .scenario = c.scenario});
        Actor* human = MakeCharacter(Vector3(0, 37, 1100));
        human->SetTeam(0);
        human->m_Specialty = Actor::kSpecialtyIntelOfficer;
        WM::OnActorSpawned(human);
        aiPlayer* red = SpawnBot(0, Vector3(-50, 37, -100));
        ASSERT_NE(red, nullptr);
        PlanFrames({red});
        EXPECT_EQ(WM::GetTaskBot(0), red->m_hObject);
        const Vector3 at = c.place ? PositionOf(Named(c.place))
                                   : dynamic_cast<Bomb*>(engine.HandleToObject(Named("C4")))->GetPosition();
        EXPECT_EQ(red->m_GoalNode, NodeNear(at));
        EndLevel();
    }
}

// A human who leaves the game before he ever died is waited for no longer:
// his team's bots take up the task he left, as after his death.
TEST_F(AiBranchTest, AHumanWhoLeftIsNotWaitedForByHisTeam) {
    StartLevel({.breakable = true, .scenario = AiScenario::kControlPoint});
    Actor* human = SpawnHuman(0);
    aiPlayer* red = SpawnBot(0, Vector3(-50, 37, -100));
    ASSERT_NE(red, nullptr);
    PlanFrames({red});
    ASSERT_EQ(WM::GetTaskBot(0), nullptr) << "his team waits while he plays";
    engine.RemoveObject(human->m_hObject);  // his client left: his body goes
    core().FlushRemovals();
    PlanFrames({red});
    EXPECT_EQ(WM::GetTaskBot(0), red->m_hObject);
    EXPECT_EQ(red->m_GoalNode, NodeNear(PositionOf(Named("HallPoint"))));
    EndLevel();
}

// With two capture objects each side's free bots take the checkpoints of
// their own capture objective; a bot of neither side gets none.
TEST_F(AiBranchTest, TwoCaptureObjectsSendEachSideToItsOwnCheckpoints) {
    StartLevel({.scenario = AiScenario::kCapture});
    SpawnHuman(1);
    std::vector<aiPlayer*> red, blue;
    for (int i = 0; i < 4; ++i) {
        red.push_back(SpawnBot(0, Vector3(-50.0f - 30.0f * static_cast<float>(i), 37, -100)));
        blue.push_back(SpawnBot(1, Vector3(50.0f + 30.0f * static_cast<float>(i), 37, -100)));
    }
    aiPlayer* stranger = SpawnBot(2, Vector3(0, 37, -150));
    WM::Update();
    // Each side's checkpoints: the one of its capture objective, or the one linked to none.
    const int32_t posts[2][2] = {{NodeNear(Vector3(-150, 10, 300)), NodeNear(Vector3(-100, 10, -120))},
                                 {NodeNear(Vector3(150, 10, 300)), NodeNear(Vector3(100, 10, -120))}};
    int takes = 0;
    for (int32_t team = 0; team < 2; ++team)
        for (const aiPlayer* bot : team == 0 ? red : blue) {
            if (bot->m_hLeader) continue;  // a squad member follows its leader
            EXPECT_TRUE(bot->m_GoalNode == posts[team][0] || bot->m_GoalNode == posts[team][1]) << bot->m_GoalNode;
            takes += bot->m_GoalNode == posts[team][0];
        }
    EXPECT_GT(takes, 0);
    EXPECT_EQ(stranger->m_GoalNode, -1);
}

// Once the bomb is planted the task goes to the other side, and about half
// the free fighters head for it while the others retreat from it.
TEST_F(AiBranchTest, APlantedBombIsDefusedByTheOtherSideAndSplitsTheFreeBots) {
    StartLevel({.scenario = AiScenario::kBomb});
    SpawnHuman(0);
    std::vector<aiPlayer*> bots;
    for (int i = 0; i < 20; ++i)
        bots.push_back(SpawnBot(i % 2, Vector3(-200.0f + 20.0f * static_cast<float>(i), 37, -100)));
    aiPlayer* sniper = SpawnBot(0, Vector3(0, 37, 300), 3);
    const Vector3 site = PlantBomb();

    WM::Update();
    const int32_t node = NodeNear(site);
    int heading = 0, retreating = 0;
    for (const aiPlayer* bot : bots) {
        if (bot->m_hLeader) continue;  // a squad member follows its leader
        EXPECT_EQ(bot->m_GoalNode, node) << "retreating or not, at the bomb";
        (bot->m_Retreating ? retreating : heading) += 1;
    }
    EXPECT_GE(heading + retreating, 8) << "the squad leaders and the lone bots";
    EXPECT_GE(heading, 3);
    EXPECT_GE(retreating, 3);
    EXPECT_EQ(sniper->m_Retreating, 0);
    EXPECT_EQ(sniper->m_GoalNode, NodeNear(Vector3(0, 10, -140))) << "its nest";
    // The next frames, with the bots under way, give the defuse task.
    bots.push_back(sniper);
    PlanFrames(bots, 2);
    const aiPlayer* task = Bot(WM::GetTaskBot(0));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetTeam(), 1) << "the side that defuses";
    EXPECT_EQ(task->m_GoalNode, node);
}

// With the bomb planted the pass over the free bots still stops at task bot
// A: a sniper listed before it takes its nest, one listed after it waits.
TEST_F(AiBranchTest, APlantedBombsPassStopsAtTaskBotAForSnipersToo) {
    StartLevel({.scenario = AiScenario::kBomb});
    SpawnHuman(0);
    aiPlayer* first = MakeLiveBot(0, 3, Vector3(-50, 37, -100));
    aiPlayer* fighter = MakeLiveBot(0, 0, Vector3(-20, 37, -100));
    aiPlayer* task = MakeLiveBot(1, 0, Vector3(20, 37, -100));
    aiPlayer* last = MakeLiveBot(0, 3, Vector3(50, 37, -100));
    for (aiPlayer* bot : {first, fighter, task, last}) ObjectLists::AddBot(bot);
    WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);
    const Vector3 site = PlantBomb();
    WM::Update();
    EXPECT_EQ(first->m_GoalNode, NodeNear(Vector3(0, 10, -140))) << "its nest";
    EXPECT_EQ(fighter->m_GoalNode, NodeNear(site));
    EXPECT_EQ(last->m_GoalNode, -1);
}

// The bot leading the hostage out sends the nearest free bot of another
// side to the extraction too, a sniper or a medic as well as anyone else.
TEST_F(AiBranchTest, TheNearestFreeBotOfAnotherSideMeetsTheHostageAtTheExtraction) {
    for (const int32_t specialty : {0, 3, 4}) {
        SCOPED_TRACE(specialty);
        StartLevel({.scenario = AiScenario::kHostage});
        SpawnHuman(0);
        aiPlayer* hostage = Bot(WM::GetObjective(WM::OBJ_HOSTAGE));
        ASSERT_NE(hostage, nullptr);
        aiPlayer* task = MakeLiveBot(1, 0, Vector3(0, 37, 240));
        ObjectLists::AddBot(task);
        WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);
        hostage->SetLeader(task->m_hObject, 0);
        ASSERT_EQ(hostage->m_hLeader, task->m_hObject);
        // Listed only now: none of them is sent after the hostage's leader.
        aiPlayer* near = MakeLiveBot(0, specialty, Vector3(-100, 37, 300));
        aiPlayer* far = MakeLiveBot(0, 0, Vector3(-50, 37, -100));
        for (aiPlayer* bot : {near, far}) ObjectLists::AddBot(bot);
        WM::AssignNextTask(task);
        const int32_t exit = NodeNear(PositionOf(Named("Catwalk")));
        ASSERT_NE(exit, -1);
        EXPECT_EQ(task->m_GoalNode, exit);
        EXPECT_EQ(near->m_GoalNode, exit);
        EXPECT_EQ(far->m_GoalNode, -1);
        EndLevel();
    }
}

// A squad bot that joined the task bot after the hostage or VIP it leads
// comes behind it in the follower list: it still takes the squad to the
// extraction, not left standing without a leader or a goal.
TEST_F(AiBranchTest, ASquadBotBehindTheLedCharacterGoesToTheExtraction) {
    for (const AiScenario scenario : {AiScenario::kHostage, AiScenario::kVip}) {
        const bool vip = scenario == AiScenario::kVip;
        SCOPED_TRACE(vip ? "VIP" : "hostage");
        StartLevel({.scenario = scenario});
        SpawnHuman(0, vip);
        aiPlayer* led = Bot(WM::GetObjective(vip ? WM::OBJ_VIP : WM::OBJ_HOSTAGE));
        ASSERT_NE(led, nullptr);
        aiPlayer* task = MakeLiveBot(1, 0, led->m_Position + Vector3(0, 0, -60));
        ObjectLists::AddBot(task);
        WM::SetRole(vip ? WM::ROLE_TASK_B : WM::ROLE_TASK_A, task->m_hObject);
        led->SetLeader(task->m_hObject, 0);
        ASSERT_EQ(led->m_hLeader, task->m_hObject);
        aiPlayer* squad = MakeLiveBot(1, 0, led->m_Position + Vector3(60, 0, -60));
        ObjectLists::AddBot(squad);
        squad->SetLeader(task->m_hObject, 0);
        ASSERT_EQ(task->m_Followers.IndexOf(squad->m_hObject), 1);
        WM::AssignNextTask(task);
        ASSERT_NE(task->m_GoalNode, -1);
        EXPECT_EQ(squad->m_hLeader, nullptr);
        EXPECT_EQ(squad->m_GoalNode, task->m_GoalNode);
        EXPECT_EQ(led->m_hLeader, task->m_hObject);
        EndLevel();
    }
}

// A side whose VIP extraction is gone, or out of the path graph's reach, is
// not sent for the VIP: its bot would take it only to let it go at its next
// step, be sent again, and take it from the side leading it out each time.
// The other side still is.
TEST_F(AiBranchTest, ASideWithNoWayOutForTheVipIsNotSentForIt) {
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "Red's exit removed" : "Red's exit beyond the path graph");
        StartLevel({.scenario = AiScenario::kVip});
        const ObjectHandle exit = Named("RedExit");
        ASSERT_NE(exit, nullptr);
        if (removed)
            engine.RemoveObject(exit);
        else
            engine.SetObjectPos(exit, Vector3(0, 37, 100000));
        core().FlushRemovals();
        SpawnHuman(1, true);
        aiPlayer* vip = Bot(WM::GetObjective(WM::OBJ_VIP));
        ASSERT_NE(vip, nullptr);
        aiPlayer* red = SpawnBot(0, Vector3(-50, 37, -100));
        aiPlayer* blue = SpawnBot(1, Vector3(50, 37, -100));
        ASSERT_TRUE(red && blue);
        PlanFrames({red, blue}, 30);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        EXPECT_NE(red->m_GoalNode, NodeNear(vip->m_Position));
        EXPECT_EQ(WM::GetTaskBot(1), blue->m_hObject);
        EndLevel();
    }
}

// A chosen hostage killed before anybody came for it is no task: nobody is
// sent to the body, and the hostage selection is emptied for the next one.
TEST_F(AiBranchTest, AKilledHostageIsNoTask) {
    StartLevel({.scenario = AiScenario::kHostage});
    SpawnHuman(0);
    aiPlayer* hostage = Bot(WM::GetObjective(WM::OBJ_HOSTAGE));
    ASSERT_NE(hostage, nullptr);
    hostage->Kill(nullptr, 0, 0);
    aiPlayer* blue = SpawnBot(1, Vector3(50, 37, -100));
    ASSERT_NE(blue, nullptr);
    PlanFrames({blue});
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    EXPECT_NE(blue->m_GoalNode, NodeNear(hostage->m_Position));
    EXPECT_EQ(WM::GetObjective(WM::OBJ_HOSTAGE), nullptr);
    EndLevel();
}

// An assassination target out of play (killed) is no task either: nobody is
// sent to the body, and a task bot already on its way gives its slot up
// rather than keep it for the rest of the round.
TEST_F(AiBranchTest, AKilledAssassinationTargetIsNoTask) {
    for (const bool sentFirst : {false, true}) {
        SCOPED_TRACE(sentFirst ? "a task bot on its way" : "none sent yet");
        StartLevel({.scenario = AiScenario::kAssassination});
        SpawnHuman(1);
        aiPlayer* target = Bot(WM::GetObjective(WM::OBJ_ASSASSINATION));
        ASSERT_NE(target, nullptr);
        aiPlayer* red = SpawnBot(0, Vector3(-50, 37, -100));
        ASSERT_NE(red, nullptr);
        if (sentFirst) {
            PlanFrames({red});
            ASSERT_EQ(WM::GetTaskBot(0), red->m_hObject);
        }
        target->Kill(nullptr, 0, 0);
        PlanFrames({red});
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        EXPECT_EQ(WM::GetObjective(WM::OBJ_ASSASSINATION), nullptr);
        EndLevel();
    }
}

// A VIP out of play (killed, or brought out) ends its branch as the
// assassination target's does: the task bot on its way gives its slot up and
// the VIP selection is emptied, so the level's next objective can be planned.
TEST_F(AiBranchTest, AVipOutOfPlayEndsItsBranch) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "brought out");
        StartLevel({.scenario = AiScenario::kVip});
        SpawnHuman(1);
        aiPlayer* vip = Bot(WM::GetObjective(WM::OBJ_VIP));
        ASSERT_NE(vip, nullptr);
        aiPlayer* red = SpawnBot(0, Vector3(-50, 37, -100));
        ASSERT_NE(red, nullptr);
        PlanFrames({red});
        ASSERT_EQ(WM::GetTaskBot(0), red->m_hObject);
        if (killed) {
            vip->Kill(nullptr, 0, 0);
        } else {
            vip->m_Rescued = 1;
            vip->LeavePlay();
        }
        PlanFrames({red});
        EXPECT_EQ(WM::GetObjective(WM::OBJ_VIP), nullptr);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        EXPECT_FALSE(WM::IsTaskGiven());
        EndLevel();
    }
}

// Capture objects all captured (no longer active) end their branch too: the
// capture selection is emptied for the level's next objective, while one
// still to capture keeps the branch.
TEST_F(AiBranchTest, CaptureObjectsAllCapturedEndTheirBranch) {
    StartLevel({.scenario = AiScenario::kCapture});
    SpawnHuman(1, true);
    auto* red = dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("RedCross")));
    auto* blue = dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("BlueCross")));
    ASSERT_TRUE(red && blue);
    aiPlayer* bot = SpawnBot(0, Vector3(-50, 37, -100));
    ASSERT_NE(bot, nullptr);
    red->m_Active = 0;
    PlanFrames({bot});
    EXPECT_EQ(WM::GetObjective(WM::OBJ_CAPTURE_B), blue->m_hObject) << "one left to capture";
    blue->m_Active = 0;
    PlanFrames({bot});
    for (const WM::Objective which :
         {WM::OBJ_CAPTURE_A, WM::OBJ_CAPTURE_A_POINT, WM::OBJ_CAPTURE_B, WM::OBJ_CAPTURE_B_POINT})
        EXPECT_EQ(WM::GetObjective(which), nullptr) << which;
    EXPECT_FALSE(WM::IsTaskGiven());
}

// The hostage's task bot takes the hostages standing by along: one that
// already follows it from the bot's first step keeps following at the next.
TEST_F(AiBranchTest, AHostageGatheredByTheTaskBotKeepsFollowingItAtItsNextStep) {
    StartLevel({.scenario = AiScenario::kHostage});
    SpawnHuman(0);
    aiPlayer* hostage = Bot(WM::GetObjective(WM::OBJ_HOSTAGE));
    ASSERT_NE(hostage, nullptr);
    aiPlayer* task = MakeLiveBot(1, 0, Vector3(0, 37, 240));
    ObjectLists::AddBot(task);
    WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);
    const Vector3 by(40, 37, 260);
    aiPlayer* second = PlaceAlive("Hostage", by);
    ASSERT_NE(second, nullptr);
    second->m_Position = by;
    second->m_LifeState = 3;
    task->m_Nearby[0] = second->m_hObject;
    task->m_NearbyCount = 1;

    WM::AssignNextTask(task);  // at the hostage: it goes to use it
    EXPECT_EQ(task->m_hUseTarget, hostage->m_hObject);
    EXPECT_EQ(second->m_hLeader, task->m_hObject);
    hostage->SetLeader(task->m_hObject, 0);  // the use is done
    WM::AssignNextTask(task);
    EXPECT_EQ(hostage->m_hLeader, task->m_hObject);
    EXPECT_EQ(second->m_hLeader, task->m_hObject);
    EXPECT_GE(task->m_Followers.IndexOf(second->m_hObject), 0);
}

// A VIP out of play (killed, or brought out and gone) ends its task bot's
// task: the bot neither holds at the extraction with a dead VIP counted as
// its follower nor goes on using the one that left.
TEST_F(AiBranchTest, AVipOutOfPlayReleasesItsTaskBot) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "brought out");
        StartLevel({.scenario = AiScenario::kVip});
        SpawnHuman(0, true);
        aiPlayer* vip = Bot(WM::GetObjective(WM::OBJ_VIP));
        ASSERT_NE(vip, nullptr);
        aiPlayer* task = MakeLiveBot(1, 0, vip->m_Position + Vector3(0, 0, -60));
        ObjectLists::AddBot(task);
        WM::SetRole(WM::ROLE_TASK_B, task->m_hObject);
        vip->SetLeader(task->m_hObject, 0);
        ASSERT_EQ(vip->m_hLeader, task->m_hObject);
        if (killed) {
            vip->Kill(nullptr, 0, 0);
        } else {
            vip->m_Rescued = 1;
            vip->SetLeader(nullptr, 1);
            vip->LeavePlay();
        }
        WM::AssignNextTask(task);  // its hold at the extraction, or its use, ends
        EXPECT_EQ(WM::GetTaskBot(1), nullptr);
        EXPECT_EQ(task->m_hUseTarget, nullptr);
        EndLevel();
    }
}

// A VIP brought out walks off to leave play: while it walks it is not chosen
// again, so the branch it ended does not come back every other frame.
TEST_F(AiBranchTest, AVipBroughtOutIsNotChosenAgainWhileItWalksOff) {
    StartLevel({.scenario = AiScenario::kVip});
    SpawnHuman(1);
    aiPlayer* vip = Bot(WM::GetObjective(WM::OBJ_VIP));
    ASSERT_NE(vip, nullptr);
    vip->m_Rescued = 1;
    ASSERT_EQ(vip->GetLifeState(), 3);
    for (int frame = 0; frame < 4; ++frame) {
        WM::Update();
        EXPECT_EQ(WM::GetObjective(WM::OBJ_VIP), nullptr) << frame;
    }
    EndLevel();
}

// The branch can end before its task bot's next step: a frame of planning
// between the VIP leaving play (or the last capture) and the end of the bot's
// hold there. The bot is released all the same, not left holding the VIP or
// the item it used, which would keep it off hostage tasks and send it on as a
// carrier in a later task.
TEST_F(AiBranchTest, ABranchEndedBeforeItsTaskBotsNextStepReleasesIt) {
    enum class End { kVipKilled, kVipBroughtOut, kAllCaptured };
    for (const End end : {End::kVipKilled, End::kVipBroughtOut, End::kAllCaptured}) {
        const bool vip = end != End::kAllCaptured;
        SCOPED_TRACE(static_cast<int>(end));
        StartLevel({.scenario = vip ? AiScenario::kVip : AiScenario::kCapture});
        SpawnHuman(vip ? 0 : 1, true);
        aiPlayer* led = vip ? Bot(WM::GetObjective(WM::OBJ_VIP)) : nullptr;
        auto* red = dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("RedCross")));
        auto* blue = dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("BlueCross")));
        ASSERT_TRUE(vip ? led != nullptr : red && blue);
        const Vector3 near = vip ? led->m_Position : red->GetItemPosition();
        aiPlayer* task = MakeLiveBot(vip ? 1 : 0, 0, near + Vector3(0, 0, -60));
        ObjectLists::AddBot(task);
        const WM::Role role = vip ? WM::ROLE_TASK_B : WM::ROLE_TASK_A;
        WM::SetRole(role, task->m_hObject);
        // It used the VIP (who follows it) or took up the item.
        task->UseObject(vip ? led->m_hObject : red->m_hItem);
        task->m_HoldsUseTarget = 1;
        if (vip) led->SetLeader(task->m_hObject, 0);
        switch (end) {
            case End::kVipKilled: led->Kill(nullptr, 0, 0); break;
            case End::kVipBroughtOut:
                led->m_Rescued = 1;
                led->SetLeader(nullptr, 1);
                led->LeavePlay();
                break;
            case End::kAllCaptured: red->m_Active = blue->m_Active = 0; break;
        }
        WM::Update();
        WM::AssignNextTask(task);  // its hold ends
        EXPECT_EQ(WM::GetRole(role), nullptr);
        EXPECT_EQ(task->m_hUseTarget, nullptr);
        EXPECT_EQ(task->m_HoldsUseTarget, 0);
        EndLevel();
    }
}

// A capture task bot that reaches the item as somebody else has taken it up
// does not carry it: it is released, not sent on to its control point as if
// it did (where it would take the same step again at every arrival).
TEST_F(AiBranchTest, ACaptureTaskBotWhoseItemWasTakenIsReleased) {
    StartLevel({.scenario = AiScenario::kCapture});
    SpawnHuman(1, true);
    auto* cross = dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("RedCross")));
    ASSERT_NE(cross, nullptr);
    const Vector3 item = cross->GetItemPosition();
    aiPlayer* task = MakeLiveBot(0, 0, item + Vector3(0, 0, -300));
    ObjectLists::AddBot(task);
    WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);
    ASSERT_EQ(task->UseObject(cross->m_hItem), 1);
    // Taken up by another on the way; the bot arrives there.
    Actor* taker = MakeCharacter(item + Vector3(300, 0, 0));
    taker->SetTeam(1);
    ASSERT_NE(taker->GetInventory()->AddItem(cross->GetItem()), INV_NOTHING);
    ASSERT_EQ(cross->GetItem()->GetOwner(), taker);
    task->m_Position = item + Vector3(0, 0, -60);
    task->m_EyePosition = task->m_Position + Vector3(0, 30, 0);
    task->OnStateUseObject();
    EXPECT_EQ(cross->GetItem()->GetOwner(), taker);
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    EXPECT_NE(task->m_GoalNode, NodeNear(PositionOf(WM::GetObjective(WM::OBJ_CAPTURE_A_POINT))));
    EndLevel();
}

// A capture brought home leaves its capture object inactive: the task bot
// that brought it is released, not sent to its control point again at the
// end of every hold there, and nobody is sent for the captured item.
TEST_F(AiBranchTest, ACapturedObjectEndsItsTask) {
    StartLevel({.scenario = AiScenario::kCapture});
    SpawnHuman(1, true);
    auto* cross = dynamic_cast<CaptureObject*>(engine.HandleToObject(Named("RedCross")));
    ASSERT_NE(cross, nullptr);
    const int32_t base = NodeNear(PositionOf(WM::GetObjective(WM::OBJ_CAPTURE_A_POINT)));
    const PathNode* node = aiPathCache::Get()->GetNode(base);
    ASSERT_NE(node, nullptr);
    aiPlayer* task = MakeLiveBot(0, 0, Vector3(node->m_X, 37, node->m_Z));
    ObjectLists::AddBot(task);
    WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);
    // It brought the item to its control point, whose capture took the item
    // from it and ended the capture object.
    task->UseObject(cross->m_hItem);
    task->m_HoldsUseTarget = 1;
    cross->m_Active = 0;
    WM::AssignNextTask(task);  // its hold there ends
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    EXPECT_NE(task->m_GoalNode, base);
    aiPlayer* other = MakeLiveBot(0, 0, Vector3(-50, 37, -100));
    ObjectLists::AddBot(other);
    task->m_PendingEvents = other->m_PendingEvents = 0;
    WM::Update();
    EXPECT_EQ(WM::GetTaskBot(0), nullptr) << "nobody is sent for a captured item";
    EndLevel();
}

// Bots walking the level with character movement on: through the door pair
// (they open it by using it), up the ladder onto the catwalk, and along the
// breakable nodes, where the crate in the path is shot until it breaks.
TEST_F(AiBranchTest, BotsPassTheDoorPairTheLadderAndShootTheCrateInTheirPath) {
    struct Case {
        const char* what;
        Vector3 from;
        Vector3 to;  // the goal node
    };
    const Case cases[] = {
        {"door pair", Vector3(0, 37, 300), Vector3(-450, 10, 300)},
        {"ladder", Vector3(0, 37, 0), Vector3(0, kntest::AiLevel::kCatwalkTop + 10.0f, kntest::AiLevel::kCatwalkEnd)},
        {"crate", Vector3(0, 37, 0), Vector3(300, 10, -60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLevel({.doorPair = true, .breakable = true});
        core().SetWorldPhysics(true);
        engine.Physics()->SetGravity(20.0f);
        aiPlayer* bot = SpawnBot(1, c.from);
        ASSERT_NE(bot, nullptr);
        const int32_t goal = NodeNear(c.to);
        ASSERT_TRUE(bot->Goto(goal, 30.0f, Rotation()));
        const auto door = [&](const char* name) { return dynamic_cast<BasicDoor*>(engine.HandleToObject(Named(name))); };
        auto* crate = dynamic_cast<DestructibleModel*>(engine.HandleToObject(Named("Crate")));
        bool opening = false, bothOpen = false, climbed = false, attacked = false;
        // Without class speeds these bots are moved on by their stuck
        // recovery, a node every 7 s: up to 100 s for the longest route.
        for (int frame = 0; frame < 5000 && bot->m_State != AISTATE_HOLD; ++frame) {
            engine.RunFrame(0.02f);
            opening = opening || bot->m_State == AISTATE_OPEN_DOOR;
            bothOpen = bothOpen || (door("WestDoorS")->m_PositionState == 1 && door("WestDoorN")->m_PositionState == 1);
            climbed = climbed || bot->m_State == AISTATE_CLIMB;
            attacked = attacked || bot->m_State == AISTATE_ATTACK;
        }
        EXPECT_EQ(bot->m_State, AISTATE_HOLD) << "arrived";
        EXPECT_EQ(bot->m_LastGoal, goal);
        Vector3 at;
        engine.GetObjectPos(bot->m_hObject, &at);
        EXPECT_LE(std::hypot(at.x - c.to.x, at.z - c.to.z), 100.0f) << "within the node's radius";
        EXPECT_EQ(opening && bothOpen, std::string(c.what) == "door pair");
        EXPECT_EQ(climbed, std::string(c.what) == "ladder");
        EXPECT_GT(at.y, std::string(c.what) == "ladder" ? kntest::AiLevel::kCatwalkTop : 0.0f);
        EXPECT_EQ(attacked && crate->IsBroken(), std::string(c.what) == "crate");
        EndLevel();
    }
}

// The gun fires along the owner's forward: an attacking or chasing bot's is
// its aim, pitched down at a target below its eye; otherwise the body's flat
// forward. A chasing bot fires once its aim is on the target, whichever way
// its route runs.
TEST_F(AiBranchTest, AnAttackingBotsForwardIsItsAim) {
    aiPlayer* bot = MakeLiveBot(0, 0, Vector3(0, 37, 0));
    Actor* enemy = MakeCharacter(Vector3(0, -200, 300));
    enemy->SetTeam(1);
    bot->UpdateEyePosition();
    Vector3 flat, aim, forward;
    bot->GetForward(&flat);
    EXPECT_FLOAT_EQ(flat.y, 0.0f);
    struct Case {
        const char* name;
        int32_t row;
        ObjectHandle aiPlayer::*target;
    };
    const Case cases[] = {{"attacking", 5, &aiPlayer::m_hAttackTarget}, {"chasing", 10, &aiPlayer::m_hChaseTarget}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bot->EnterStateRow(c.row);
        bot->*c.target = enemy->m_hObject;
        for (int i = 0; i < 20; ++i) bot->AimDirection(enemy->m_hObject, &aim);
        bot->GetForward(&forward);
        EXPECT_LT(forward.y, -0.5f);
        EXPECT_NEAR(forward.Dot(aim), 1.0f, 1e-3f);
        bot->*c.target = nullptr;
        bot->GetForward(&forward);
        EXPECT_EQ(forward, flat);
        bot->m_AimRotation = Rotation();
    }
}

// A live bot's weapon change is queued with the stow of the held slot and the
// deploy of the new one; the stow key then makes the new slot current.
TEST_F(AiBranchTest, AQueuedWeaponChangeSetsItsStowAndDeployAnimations) {
    aiPlayer* bot = SpawnBot(0, Vector3(0, 37, 0));
    ASSERT_NE(bot->GetAnimController(), nullptr);
    const int32_t held = bot->m_Inventory.GetCurrentSlot();
    bot->m_Inventory.SelectSlot(2);  // the pistol in hand, the first gun to change to
    ASSERT_EQ(bot->m_Inventory.GetCurrentSlot(), 2);
    bot->SelectFirstUsableWeapon();
    const int32_t next = bot->m_Inventory.GetNextSlot();
    ASSERT_NE(next, InventoryServer::kNoSlot);
    EXPECT_EQ(next, held);
    EXPECT_EQ(bot->GetAnimController()->m_DeploySlot, next);
    EXPECT_EQ(bot->GetAnimController()->m_StowSlot, 2);
    char key[] = "KEY_STOW_GUN";
    bot->OnModelKey(key);
    EXPECT_EQ(bot->m_Inventory.GetCurrentSlot(), next);
}

// The shell's creation marker (666) is no set of user flags: a bot made with
// it does not let shots pass, and it is a damageable character once alive.
TEST_F(AiBranchTest, ABotMadeByTheShellCanBeShot) {
    aiPlayer* bot = MakeBot();
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(engine.GetObjectUserFlags(bot->m_hObject) & UF_SHOTS_PASS, 0u);
    bot->CreateControllers();
    bot->SetLifeState(3);
    bot->OnUpdate();
    const uint32_t flags = engine.GetObjectUserFlags(bot->m_hObject);
    EXPECT_EQ(flags & (UF_DAMAGEABLE | UF_CHARACTER_MARKS), UF_DAMAGEABLE | UF_CHARACTER_MARKS);
    EXPECT_EQ(flags & UF_SHOTS_PASS, 0u);
}


// A bot that already has one button task is not sent to the other button as
// well: it would be turned from one to the other and never press either.
TEST_F(AiBranchTest, ABotWithAButtonTaskIsNotGivenTheOtherButton) {
    for (const int bots : {1, 2}) {
        SCOPED_TRACE(bots);
        StartLevel({.scenario = AiScenario::kButtons});
        SpawnHuman(1);
        // Blue holds its switch: a red bot may take pair A (held by another side) and pair B (locked to Red).
        dynamic_cast<ControlPoint*>(engine.HandleToObject(Named("BlueSwitch")))->m_OwnerTeamId = 1;
        std::vector<aiPlayer*> red;
        for (int i = 0; i < bots; ++i) {
            red.push_back(MakeLiveBot(0, 0, Vector3(-50.0f + 100.0f * static_cast<float>(i), 37, -100.0f)));
            ObjectLists::AddBot(red.back());
        }
        // The nearer bot, free between its steps, already has button A.
        WM::SetRole(WM::ROLE_TASK_A, red[0]->m_hObject);
        WM::Update();
        EXPECT_EQ(WM::GetTaskBot(0), red[0]->m_hObject);
        EXPECT_EQ(WM::GetTaskBot(1), bots == 2 ? red[1]->m_hObject : nullptr);
        EndLevel();
    }
}

// The task bot at the destructible sets its squad on it: a follower that
// cannot see it leaves the squad, and the one after it still opens fire.
TEST_F(AiBranchTest, EveryFollowerOfTheDestructiblesTaskBotIsSetOnIt) {
    StartLevel({.breakable = true, .scenario = AiScenario::kDestructible});
    SpawnHuman(1);
    const ObjectHandle crate = WM::GetObjective(WM::OBJ_DESTRUCTIBLE);
    ASSERT_EQ(crate, Named("Crate"));
    aiPlayer* task = MakeLiveBot(0, 0, Vector3(100, 37, -120));
    aiPlayer* walled = MakeLiveBot(0, 0, kntest::AiLevel::kCellStart);  // shut in a cell
    aiPlayer* near = MakeLiveBot(0, 0, Vector3(120, 37, -150));
    for (aiPlayer* bot : {task, walled, near}) ObjectLists::AddBot(bot);
    walled->SetLeader(task->m_hObject, 0);
    near->SetLeader(task->m_hObject, 0);
    ASSERT_EQ(task->m_Followers.Count(), 2);
    WM::SetRole(WM::ROLE_TASK_A, task->m_hObject);

    WM::AssignNextTask(task);
    EXPECT_EQ(task->m_hAttackTarget, crate);
    EXPECT_EQ(walled->m_hLeader, nullptr) << "it could not see the crate";
    EXPECT_EQ(near->m_hAttackTarget, crate);
}

// A defused bomb stays in the world with its fuse stopped, and the item it
// was planted from is gone: there is nothing left to defuse or to fetch. No
// bot is sent to it as a defuser, none retreats from it, and none goes for
// the spent item (with the human on either side).
TEST_F(AiBranchTest, ADefusedBombIsNoTaskAndNoThreat) {
    for (const int32_t humanTeam : {0, 1}) {
        SCOPED_TRACE(humanTeam);
        StartLevel({.scenario = AiScenario::kBomb});
        SpawnHuman(humanTeam);
        std::vector<aiPlayer*> bots;
        for (int i = 0; i < 8; ++i)
            bots.push_back(SpawnBot(i % 2, Vector3(-200.0f + 20.0f * static_cast<float>(i), 37, -100)));
        const Vector3 site = PlantBomb();
        auto* bomb = dynamic_cast<Bomb*>(engine.HandleToObject(Named("C4")));
        auto* planted = dynamic_cast<GrenadeBase*>(engine.HandleToObject(bomb->GetPlantedBomb()));
        ASSERT_NE(planted, nullptr);
        engine.RemoveObject(bomb->m_hItem);  // used up by the planting
        core().FlushRemovals();
        planted->DetonateBomb();
        ASSERT_TRUE(planted->IsLive()) << "a defused bomb stays live, its fuse stopped";

        PlanFrames(bots, 4);
        EXPECT_EQ(WM::GetTaskBot(0), nullptr);
        const int32_t node = NodeNear(site);
        for (const aiPlayer* bot : bots) {
            EXPECT_EQ(bot->m_Retreating, 0);
            EXPECT_NE(bot->m_GoalNode, node);
        }
        EndLevel();
    }
}

// A defuser on its way when the bomb is defused under it (a human got there
// first) is let go at its next step: it does not take its objective slot in
// hand as if it had a bomb to plant.
TEST_F(AiBranchTest, ADefuserOnItsWayIsLetGoWhenTheBombIsDefusedFirst) {
    StartLevel({.scenario = AiScenario::kBomb});
    SpawnHuman(0);
    aiPlayer* blue = SpawnBot(1, Vector3(50, 37, -100));
    ASSERT_NE(blue, nullptr);
    const Vector3 site = PlantBomb();
    WM::ReleaseEscort();  // as the planting reports it
    PlanFrames({blue});
    ASSERT_EQ(WM::GetTaskBot(0), blue->m_hObject);
    blue->m_Position = site + Vector3(0, 0, -300);
    WM::AssignNextTask(blue);  // near the bomb: on to use it
    ASSERT_NE(blue->m_hUseTarget, nullptr);
    const uint8_t slot = blue->m_Inventory.GetCurrentSlot();

    auto* planted = dynamic_cast<GrenadeBase*>(engine.HandleToObject(blue->m_hUseTarget));
    ASSERT_NE(planted, nullptr);
    planted->DetonateBomb();
    WM::AssignNextTask(blue);
    EXPECT_EQ(WM::GetTaskBot(0), nullptr);
    EXPECT_EQ(blue->m_hUseTarget, nullptr);
    EXPECT_FALSE(blue->m_PendingEvents & AIEVENT_USE_ITEM);
    EXPECT_EQ(blue->m_Inventory.GetCurrentSlot(), slot);
}

}  // namespace ai_planner_branches_test
