// Objectives: the completion rule, who is credited, the completion step
// repeated on later reports, activation, refused task indices, the task
// count's range, Defend at the end of the round, a round started after its
// winning objective ended, and the editor's lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/string_id_table.h"
#include "tests/object/objective_world.h"

namespace objective_tests {

using kntest::Described;
using kntest::ObjectiveObject;
using kntest::RecordingTarget;

class ObjectiveTest : public kntest::ObjectiveWorld {
protected:
    // A scripted game whose human is in play on the side of the winning objective "Goal".
    Player* StartScriptedWithAHuman() {
        kntest::WorldDesc world = kntest::TwoTeamWorld(20);
        world.push_back(ObjectiveObject("Goal", 1, 1, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
        Start(world, kGameTypeScripted);
        Player* human = Join(1, "P1");
        if (human == nullptr) return nullptr;
        human->m_LifeState = 3;
        Run(1.0f);
        Forget();
        return human;
    }
    Objective* StartWith(const kntest::WorldDesc& extra, const std::string& name = "Goal") {
        kntest::WorldDesc world = kntest::TwoTeamWorld(600);
        world.insert(world.end(), extra.begin(), extra.end());
        Start(world);
        return Named<Objective>(name);
    }

    // A 20-second round: Red's winning "Hold", kept by the defend objective
    // "Holding", against Blue's winning "Take".
    void StartHoldAgainstTake() {
        kntest::WorldDesc world = kntest::TwoTeamWorld(20);
        world.push_back(ObjectiveObject("Hold", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
        world.push_back(ObjectiveObject("Take", 1, 1, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
        world.push_back(Described("Defend", "Holding", {{"Objective", "Hold"}}));
        Start(world);
        hold = Named<Objective>("Hold");
        take = Named<Objective>("Take");
        defend = Named<Defend>("Holding");
        ASSERT_NE(hold, nullptr);
        ASSERT_NE(take, nullptr);
        ASSERT_NE(defend, nullptr);
    }
    Objective* hold = nullptr;
    Objective* take = nullptr;
    Defend* defend = nullptr;
};

// Reports in order: 'd' a task done by nobody, 'l' a task lost; then the state.
TEST_F(ObjectiveTest, CompletesWhenEveryTaskNotLostIsDone) {
    struct Case {
        int tasks, toComplete;
        const char* reports;
        int32_t state;  // 1 open, 2 completed, 3 failed
    };
    const Case cases[] = {
        {1, 1, "d", 2}, {0, 0, "d", 3},   {3, 2, "dd", 1},  {3, 2, "ddd", 2},
        {3, 2, "ddl", 2}, {3, 2, "dll", 3}, {3, 2, "lll", 3}, {2, 0, "dd", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tasks << "/" << c.toComplete << " " << c.reports);
        Objective* goal = StartWith({ObjectiveObject("Goal", c.tasks, c.toComplete)});
        ASSERT_NE(goal, nullptr);
        for (const char* r = c.reports; *r; ++r) Report("Goal", *r == 'd' ? 0 : 5, *r == 'd' ? Object(nullptr) : Writer());
        EXPECT_EQ(goal->m_State, c.state);
    }
}

// Tasks 1 of 1 done by a blue player: event 42, the award, and the state to every client.
TEST_F(ObjectiveTest, APlayerCompletingItIsCreditedAndTheClientsAreTold) {
    Objective* goal = StartWith({ObjectiveObject("Goal", 1, 1, {{"CashAward", "500"}})});
    Player* player = JoinTeam(1, 0);
    const int32_t cash = player->GetCash();
    Report("Goal", 0, Object(player->m_hObject));
    EXPECT_TRUE(goal->IsCompleted());
    EXPECT_EQ(player->GetCash() - cash, 500);
    EXPECT_TRUE(Printed("completed objective \"IDS_OBJECTIVE_TEST\""));
    ASSERT_EQ(StateBroadcasts().size(), 1u);
    EXPECT_EQ(StateBroadcasts()[0], (std::vector<uint8_t>{1, goal->GetId(), 0, 1}));
}

// Blue's rescue of two hostages, one brought out: the other's death (by a red
// player or by a fall) leaves nothing to wait for, and the objective completes
// for Blue, its own team, crediting nobody: not the killer's team, which an
// own team refuses, and not the killer, who earns no award for it.
TEST_F(ObjectiveTest, ALossThatLeavesEveryTaskDoneCompletesForTheOwnTeam) {
    for (bool byRed : {true, false}) {
        SCOPED_TRACE(byRed ? "killed by red" : "world damage");
        Objective* goal = StartWith({ObjectiveObject(
            "Goal", 2, 2, {{"Team", "Blue"}, {"WinningObjective", "1"}, {"CashAward", "500"}})});
        Player* blue = JoinTeam(1, 0);
        Player* red = JoinTeam(2, 1);
        Report("Goal", 0, Object(blue->m_hObject));
        ASSERT_FALSE(goal->IsCompleted());
        const int32_t cash = red->GetCash();
        Report("Goal", 2, [&](EngineMessage* m) {
            m->WriteByte(255);
            m->WriteObject(byRed ? red->m_hObject : nullptr);
        });
        EXPECT_TRUE(goal->IsCompleted());
        EXPECT_EQ(goal->GetCompletingTeamId(), 0);
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_Won, 1);
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_Won, 0);
        EXPECT_EQ(red->GetCash(), cash);
    }
}

// Every later report to a completed objective repeats the reply, the triggers,
// the next objective's activation and the broadcast.
TEST_F(ObjectiveTest, LaterReportsRepeatTheCompletionStep) {
    Objective* goal = StartWith({ObjectiveObject("Goal", 1, 1,
                                                 {{"SequencerCompleted", "Done"}, {"NextObjective", "Then"}}),
                                 Described("KnRecordingTarget", "Done", {}), Described("KnRecordingTarget", "Then", {}),
                                 Described("KnRecordingTarget", "Reporter", {})});
    auto* done = Named<RecordingTarget>("Done");
    auto* then = Named<RecordingTarget>("Then");
    auto* reporter = Named<RecordingTarget>("Reporter");
    Report("Goal", 0, Object(nullptr), HandleOf("Reporter"));
    Report("Goal", 0, Object(nullptr), HandleOf("Reporter"));
    Report("Goal", 8, [](EngineMessage* m) { m->WriteFloat(1.0f); }, HandleOf("Reporter"));
    EXPECT_TRUE(goal->IsCompleted());
    EXPECT_EQ(done->m_Triggers, 3);
    EXPECT_EQ(then->m_Messages, (std::vector<uint8_t>{4, 4, 4}));
    EXPECT_EQ(reporter->m_Messages, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(StateBroadcasts().size(), 3u);
    EXPECT_TRUE(Printed("UNKNOWN PERSON<>\" completed objective \"IDS_OBJECTIVE_TEST\""));
}

// A level's description with double quotes stays inside its quotes on the
// log line, credited to a player or to nobody alike.
TEST_F(ObjectiveTest, ADescriptionCannotCloseItsLogLineQuotes) {
    for (bool byPlayer : {true, false}) {
        SCOPED_TRACE(byPlayer ? "a player" : "nobody");
        StartWith({ObjectiveObject("Goal", 1, 1, {{"Description", "A\" by \"B"}})});
        Player* player = byPlayer ? JoinTeam(1, 0) : nullptr;
        Report("Goal", 0, Object(player ? player->m_hObject : nullptr));
        EXPECT_TRUE(Printed("completed objective \"A' by 'B\""));
        EXPECT_FALSE(Printed("\"A\" by"));
    }
}

TEST_F(ObjectiveTest, SetActiveSwitchesWhetherReportsCount) {
    Objective* goal = StartWith({ObjectiveObject("Goal", 1, 1)});
    Report("Goal", MID_SET_ACTIVE, Byte(1));
    Report("Goal", 0, Object(nullptr));
    EXPECT_FALSE(goal->IsCompleted());
    Report("Goal", MID_SET_ACTIVE, Byte(7));  // neither: unchanged
    EXPECT_FALSE(goal->IsActive());
    Report("Goal", MID_SET_ACTIVE, Byte(0));
    Report("Goal", 0, Object(nullptr));
    EXPECT_TRUE(goal->IsCompleted());
}

// A report naming a task the table lacks changes nothing; 255 in message 2 names none.
TEST_F(ObjectiveTest, TaskIndicesBeyondTheTableAreRefused) {
    Objective* goal = StartWith({ObjectiveObject("Goal", 3, 2)});
    Team* blue = TeamMgr::GetTeam(0);
    ASSERT_NE(blue, nullptr);
    Report("Goal", 2, [](EngineMessage* m) {
        m->WriteByte(200);
        m->WriteObject(nullptr);
    });
    Report("Goal", 3, OwnerChange(blue->m_hObject, 200));
    Report("Goal", 10, OwnerChange(blue->m_hObject, 200));
    Report("Goal", 9, Bytes({200, 4}));
    EXPECT_EQ(goal->GetLost(), 0u);
    for (int32_t i = 0; i < goal->GetTaskCount(); ++i) {
        EXPECT_EQ(goal->GetTask(i)->m_OwnerTeamId, -1);
        EXPECT_EQ(goal->GetTask(i)->m_State, 0u);
    }
    Report("Goal", 2, [](EngineMessage* m) {
        m->WriteByte(255);
        m->WriteObject(nullptr);
    });
    EXPECT_EQ(goal->GetLost(), 1u);
    Report("Goal", 9, Bytes({1, 4}));
    EXPECT_EQ(goal->GetTask(1)->m_State, 4u);
}

TEST_F(ObjectiveTest, TaskCountsOutsideTheTableAreCut) {
    const struct {
        int tasks;
        int32_t used;
    } cases[] = {{-5, 0}, {100, Objective::kMaxTasks}, {64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tasks);
        Load(kntest::WorldDesc{ObjectiveObject("Goal", c.tasks, 1)});
        Objective* goal = Named<Objective>("Goal");
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->GetTaskCount(), c.used);
        EXPECT_EQ(Printed("Tasks " + std::to_string(c.tasks) + " is outside"), c.tasks != c.used);
        Forget();
    }
}

// A need below 0 or above the tasks can never be met: the objective can only
// fail. The level start says so; the need stays as read.
TEST_F(ObjectiveTest, ANeedNoTasksCanMeetIsSaid) {
    const struct {
        int tasks, toComplete;
        bool said;
    } cases[] = {{3, 4, true}, {3, -1, true}, {100, 65, true}, {3, 3, false}, {3, 0, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tasks << "/" << c.toComplete);
        Load(kntest::WorldDesc{ObjectiveObject("Goal", c.tasks, c.toComplete)});
        Objective* goal = Named<Objective>("Goal");
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->m_TasksToComplete, c.toComplete);
        EXPECT_EQ(Printed("TasksToComplete " + std::to_string(c.toComplete) + " is outside"), c.said);
        Forget();
    }
}

// A link that names nothing is said once its owner looks it up, naming the
// owner, the property and the name; links left empty and links found are not.
// So is a control point whose objective has no task left for it to claim.
TEST_F(ObjectiveTest, LinksThatNameNothingAreSaid) {
    const struct {
        const char* name;
        kntest::WorldDesc extra;
        std::vector<std::string> said;
    } cases[] = {
        {"objective",
         {ObjectiveObject("Goal", 1, 1,
                          {{"Team", "Bleu"}, {"SequencerCompleted", "NoSeq"}, {"NextObjective", "NoNext"},
                           {"SequencerActive", "Blue"}})},
         {"Objective \"Goal\": Team \"Bleu\" names no team",
          "Objective \"Goal\": SequencerCompleted \"NoSeq\" names no object",
          "Objective \"Goal\": NextObjective \"NoNext\" names no object"}},
        {"objective naming another kind as its team",
         {ObjectiveObject("Goal", 1, 1, {{"Team", "Other"}}), ObjectiveObject("Other", 1, 1)},
         {"Objective \"Goal\": Team \"Other\" names no team"}},
        {"vip",
         {Described("VeryImportantPerson", "Vip",
                    {{"Team", "Blue"}, {"AlliedTeam", "Rouge"}, {"EscapeObjective", "Out"}, {"KillObjective", ""}})},
         {"VeryImportantPerson \"Vip\": AlliedTeam \"Rouge\" names no team",
          "VeryImportantPerson \"Vip\": EscapeObjective \"Out\" names no object"}},
        {"bomb",
         {Described("Bomb", "Bomb", {{"Team", "Bleu"}, {"PlantObjective", "Plant"}, {"Pos", "0 0 0"}})},
         {"Bomb \"Bomb\": PlantObjective \"Plant\" names no object", "Bomb \"Bomb\": Team \"Bleu\" names no team"}},
        {"control point",
         {Described("ControlPoint", "Point",
                    {{"Objective", "Gone"}, {"AssignTeam", "Bleu"}, {"LockedTeam", "Red"}, {"Pos", "1000 0 0"}})},
         {"ControlPoint \"Point\": Objective \"Gone\" names no object",
          "ControlPoint \"Point\": AssignTeam \"Bleu\" names no team"}},
        {"defend", {Described("Defend", "Holding", {{"Objective", "Gone"}})},
         {"Defend \"Holding\": Objective \"Gone\" names no object"}},
        {"control point whose objective has no task left",
         {ObjectiveObject("Goal", 1, 1), Described("ControlPoint", "Point", {{"Objective", "Goal"}, {"Pos", "1000 0 0"}}),
          Described("ControlPoint", "Second", {{"Objective", "Goal"}, {"Pos", "2000 0 0"}})},
         {"ControlPoint \"Second\": Objective \"Goal\" has no task left for it"}},
        {"capture object",
         {Described("CaptureObject", "Flag", {{"Team", "Bleu"}, {"CaptureObjective", "Gone"}, {"Pos", "0 0 0"}})},
         {"CaptureObject \"Flag\": Team \"Bleu\" names no team",
          "CaptureObject \"Flag\": CaptureObjective \"Gone\" names no object"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc world = kntest::TwoTeamWorld(600);
        world.insert(world.end(), c.extra.begin(), c.extra.end());
        Load(world);
        Run(1.0f);
        std::vector<std::string> said;
        for (const std::string& line : core().ConsoleLines())
            if (line.find("names no") != std::string::npos || line.find("has no task") != std::string::npos)
                said.push_back(line);
        EXPECT_EQ(said, c.said);
        Forget();
    }
}

// With a second of the round left, Defend reports its objective done: no
// player is credited, and the objective's own team wins the round.
TEST_F(ObjectiveTest, DefendCompletesItsObjectiveAtTheEndOfTheRound) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(20);
    world.push_back(ObjectiveObject("Hold", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
    world.push_back(Described("Defend", "Holding", {{"Objective", "Hold"}}));
    Start(world);
    auto* hold = Named<Objective>("Hold");
    ASSERT_NE(hold, nullptr);
    Run(18.8f);
    EXPECT_FALSE(hold->IsCompleted());
    Run(0.3f);
    EXPECT_TRUE(hold->IsCompleted());
    EXPECT_TRUE(Printed("UNKNOWN PERSON<>\" completed objective"));
    Run(1.5f);
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 1);
}

// A round won in its last second is not won again by the defender during the
// end delay: one winner, no error report.
TEST_F(ObjectiveTest, DefendDoesNotCompleteARoundAlreadyWon) {
    ASSERT_NO_FATAL_FAILURE(StartHoldAgainstTake());
    Run(18.5f);
    Report("Take", 0, Object(nullptr));
    EXPECT_TRUE(take->IsCompleted());
    Run(3.0f);
    EXPECT_FALSE(hold->IsCompleted());
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 0);
    EXPECT_FALSE(Printed("all ready won"));
}

// The other side's win in the round's last second, earlier in the frame in
// which the defend objective updates, before the round's own update has
// started the end delay.
TEST_F(ObjectiveTest, DefendDoesNotCompleteAfterAWinEarlierInTheSameFrame) {
    ASSERT_NO_FATAL_FAILURE(StartHoldAgainstTake());
    Run(18.8f);
    ASSERT_FALSE(hold->IsCompleted());
    core().SetTime(core().Time() + 0.4f);  // into the last second, no update yet
    Report("Take", 0, Object(nullptr));
    ASSERT_TRUE(take->IsCompleted());
    ASSERT_FALSE(ScenarioMgr::IsEndDelay());
    defend->OnUpdate();
    EXPECT_FALSE(hold->IsCompleted());
    Run(3.0f);
    EXPECT_FALSE(hold->IsCompleted());
    EXPECT_FALSE(Printed("all ready won"));
}

// Once one side has won the round, the other side's winning objective no
// longer completes, in the same frame or in the end delay: the first winner
// keeps the round, with no second winner and no error report.
TEST_F(ObjectiveTest, AWinningObjectiveDoesNotCompleteForASecondWinner) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
        int32_t winner;
    } cases[] = {
        {"the defender first, then the attackers", "Hold", "Take", 1},
        {"the attackers first, then the defenders", "Take", "Hold", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartHoldAgainstTake());
        Run(18.8f);
        ASSERT_FALSE(hold->IsCompleted());
        Report(c.first, 0, Object(nullptr));
        ASSERT_TRUE(Named<Objective>(c.first)->IsCompleted());
        Report(c.second, 0, Object(nullptr));
        EXPECT_FALSE(Named<Objective>(c.second)->IsCompleted()) << "same frame";
        Run(0.5f);
        Report(c.second, 0, Object(nullptr));
        EXPECT_FALSE(Named<Objective>(c.second)->IsCompleted()) << "end delay";
        Run(3.0f);
        EXPECT_EQ(ScenarioMgr::GetWinningTeam(), c.winner);
        EXPECT_FALSE(Printed("all ready won"));
    }
}

// A round that ran out is not won afterwards: a winning objective reported
// once play has ended (a bomb planted before the time going off in the end
// delay, or in the pause after the result) neither completes nor gives a
// win; the round is paid and listed as lost by both sides. The held
// hostages' report made with the result still counts (a test of its own).
TEST_F(ObjectiveTest, AWinningObjectiveReportedAfterTheTimeRanOutWinsNothing) {
    const struct {
        const char* name;
        float after;  // seconds after the time ran out
    } cases[] = {{"end delay", 0.5f}, {"result pause", 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc world = kntest::TwoTeamWorld(20);
        world.push_back(ObjectiveObject("Blast", 1, 1, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
        Start(world);
        auto* blast = Named<Objective>("Blast");
        ASSERT_NE(blast, nullptr);
        Run(20.0f);
        ASSERT_TRUE(ScenarioMgr::IsEndDelay());
        Run(c.after - 0.1f);
        Forget();
        Report("Blast", 0, Object(nullptr));
        EXPECT_FALSE(blast->IsCompleted());
        EXPECT_TRUE(StateBroadcasts().empty());
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_Won, 0);
        Run(2.0f);
        EXPECT_EQ(ScenarioMgr::GetWinningTeam(), -1);
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_RoundsWon, 0);
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_RoundsLost, 1);
    }
}

// After a level change the next map's defend objective waits for that map's
// round: the last map's timer, run out, is not the new round's last second.
TEST_F(ObjectiveTest, DefendOnTheNextMapWaitsForItsRound) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(60);
    world.push_back(ObjectiveObject("Hold", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
    world.push_back(Described("Defend", "Holding", {{"Objective", "Hold"}}));
    std::string text;
    for (const auto& object : world) {
        text += "object " + object.className + "\n";
        for (const auto& [name, value] : object.properties) text += "  " + name + " \"" + value + "\"\n";
        text += "end\n";
    }
    m_dir.Write("worlds/second.world", text);
    Settings("logevents 1\nnummaps 2\nmap0 worlds/match\nmap1 worlds/second\nnumrounds 1\n");
    Start(world);
    Run(60.0f + 1.0f + 15.0f);
    ASSERT_STREQ(m_shell->GetMapName(), "worlds/second");
    Run(1.0f);
    EXPECT_FALSE(Named<Objective>("Hold")->IsCompleted());
    EXPECT_FALSE(ScenarioMgr::IsRoundDecided());
    Run(57.5f);
    EXPECT_TRUE(Named<Objective>("Hold")->IsCompleted()) << "in the new round's last second";
}

// In the games whose round starts with a player (a pick in a local game, a
// client entering a scripted one), a winning objective that ended before that
// start still lets the round start, and so end at once with its result;
// before, the start was refused and the round never ran nor ended.
TEST_F(ObjectiveTest, AWinningObjectiveEndedBeforeTheFirstStartStillEndsTheRound) {
    constexpr int32_t kLocalGame = 3;
    for (int32_t gameType : {kLocalGame, kGameTypeScripted}) {
        SCOPED_TRACE(gameType);
        kntest::WorldDesc world = kntest::TwoTeamWorld(20, 2, 1);
        world.push_back(ObjectiveObject("Goal", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
        Start(world, gameType);
        Run(0.3f);
        Report("Goal", 0, Object(nullptr));
        ASSERT_TRUE(Named<Objective>("Goal")->IsCompleted());
        ASSERT_FALSE(ScenarioMgr::IsRoundRunning());
        if (gameType == kGameTypeScripted) {
            Join(1, "P1");
        } else {
            SendAs(JoinTeam(1, 0), MID_SELECT_SPECIALTY);
        }
        EXPECT_TRUE(ScenarioMgr::IsRoundRunning());
        Run(1.2f);
        EXPECT_EQ(SentToAll(MID_ROUND_END).size(), 3u);
        EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 1);
    }
}

// Blue's winning objective of points, completed and made incomplete again in
// one frame (a second point flips before the round's update): play goes on
// and Blue's win goes with the completion, so the round can still run out with
// no winner or be won by Red. A completion the round has ended on keeps it.
TEST_F(ObjectiveTest, AWinUndoneInTheSameFrameIsTakenBack) {
    const struct {
        const char* name;
        bool redTakes;  // else the time runs out
        int32_t winner;
    } cases[] = {
        {"the time runs out", false, -1},
        {"Red completes its own", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc world = kntest::TwoTeamWorld(20);
        world.push_back(ObjectiveObject("Points", 2, 2, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
        world.push_back(ObjectiveObject("Take", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
        Start(world);
        auto* points = Named<Objective>("Points");
        ASSERT_NE(points, nullptr);
        ObjectHandle blue = TeamMgr::GetTeam(0)->m_hObject;
        Run(5.0f);
        Report("Points", 3, OwnerChange(blue, 0));
        Report("Points", 3, OwnerChange(blue, 1));
        ASSERT_TRUE(points->IsCompleted());
        Report("Points", 3, OwnerChange(nullptr, 1));
        ASSERT_FALSE(points->IsCompleted());
        EXPECT_EQ(TeamMgr::GetTeam(0)->m_Won, 0);
        Run(1.0f);
        EXPECT_FALSE(ScenarioMgr::IsRoundDecided());
        if (c.redTakes) {
            Report("Take", 0, Object(nullptr));
            EXPECT_TRUE(Named<Objective>("Take")->IsCompleted());
        }
        Run(16.0f);
        EXPECT_EQ(ScenarioMgr::GetWinningTeam(), c.winner);
        EXPECT_TRUE(core().Errors().empty());
    }

    // Made incomplete in the end delay: the round ended on the completion and Blue wins it.
    kntest::WorldDesc world = kntest::TwoTeamWorld(20);
    world.push_back(ObjectiveObject("Points", 2, 2, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
    Start(world);
    ObjectHandle blue = TeamMgr::GetTeam(0)->m_hObject;
    Report("Points", 3, OwnerChange(blue, 0));
    Report("Points", 3, OwnerChange(blue, 1));
    Run(0.5f);
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    Report("Points", 3, OwnerChange(nullptr, 1));
    Run(1.0f);
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 0);
}

// In a scripted game a human's death gives team 1 the round, but not one his
// side has already won earlier in the same call chain (the blast of the bomb
// that completed the objective kills him): the win stands, paid once at the
// round's end, with no second winner and no error report.
TEST_F(ObjectiveTest, AScriptedHumansDeathDoesNotTakeARoundAlreadyWon) {
    Player* human = StartScriptedWithAHuman();
    ASSERT_NE(human, nullptr);
    Report("Goal", 0, Object(nullptr));
    ASSERT_TRUE(Named<Objective>("Goal")->IsCompleted());
    human->Kill(nullptr, 255, 0);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_Won, 0);
    EXPECT_TRUE(SentToAll(MID_ROUND_END).empty()) << "the result comes after the end delay";
    Run(1.5f);
    EXPECT_EQ(SentToAll(MID_ROUND_END).size(), 3u);
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 0);
    EXPECT_EQ(TeamMgr::GetTeam(0)->m_RoundsWon, 1);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_RoundsWon, 0);
    EXPECT_FALSE(Printed("all ready won"));
    EXPECT_TRUE(core().Errors().empty());
}

// A round decided with no winner yet (the side's winning objective failed
// earlier in the same frame) still goes to team 1 at the human's death.
TEST_F(ObjectiveTest, AScriptedHumansDeathAfterAFailedObjectiveStillGivesTeam1TheRound) {
    Player* human = StartScriptedWithAHuman();
    ASSERT_NE(human, nullptr);
    Report("Goal", 5, Writer());
    ASSERT_TRUE(Named<Objective>("Goal")->IsFailed());
    ASSERT_TRUE(ScenarioMgr::IsRoundDecided());
    human->Kill(nullptr, 255, 0);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_Won, 1);
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), 1);
    EXPECT_EQ(TeamMgr::GetTeam(1)->m_RoundsWon, 1);
    EXPECT_TRUE(core().Errors().empty());
}

TEST_F(ObjectiveTest, EditorListsObjectiveNamesForTheDescription) {
    std::vector<std::string> storage(4000, std::string(64, '\0'));
    std::vector<char*> strings;
    for (std::string& s : storage) strings.push_back(s.data());
    uint32_t count = 77;
    ASSERT_EQ(Objective::ListStringChoices("description", strings.data(), &count, 4000, 64), 0u);
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(std::strncmp(strings[i], "IDS_OBJECTIVE", 13), 0) << strings[i];
    count = 0;
    Objective::ListStringChoices("CompletedMessage", strings.data(), &count, 4000, 64);
    EXPECT_EQ(count, static_cast<uint32_t>(std::min(StringIdTable::Count(), 4000)));
    EXPECT_EQ(Objective::ListStringChoices("Team", strings.data(), &count, 4000, 64), PLUGIN_NOT_HANDLED);
}

}  // namespace objective_tests

