// Control points and capture objects: taking a point by standing in it,
// holding ratios, two teams at once, triggers and locked teams, sequencers,
// the completion step a recapturable point repeats, the item's placement,
// its capture and its way home.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "object/server_utils.h"
#include "tests/object/objective_world.h"

namespace control_point_tests {

using kntest::Described;
using kntest::ObjectiveObject;
using kntest::RecordingTarget;

constexpr float kPointHalf = 100.0f;

class ControlPointTest : public kntest::ObjectiveWorld {
protected:
    // A quick-wave two-team world with the extra objects; the point named
    // "Point", when there is one, gets a box of 200 around its position.
    void StartWith(const kntest::WorldDesc& extra) {
        kntest::WorldDesc world = kntest::TwoTeamWorld(600, 1, 0);
        world.insert(world.end(), extra.begin(), extra.end());
        Start(world);
        if (ControlPoint* point = Named<ControlPoint>("Point"))
            engine.Physics()->SetObjectDims(point->m_hObject, Vector3(kPointHalf, kPointHalf, kPointHalf));
    }
    // A living player of the team standing at `pos`.
    Player* Standing(uint32_t id, int32_t team, const Vector3& pos) {
        Player* player = JoinTeam(id, team);
        player->SetLifeState(3);
        player->SetPreviousLifeState(3);
        player->SetPosition(pos);
        return player;
    }
    ControlPoint* Point() { return Named<ControlPoint>("Point"); }
};

// Ratios 0: one player inside takes a fresh point, which then locks.
TEST_F(ControlPointTest, OnePlayerInsideTakesAPointThatThenLocks) {
    StartWith({ObjectiveObject("Goal", 1, 1),
               Described("ControlPoint", "Point", {{"Objective", "Goal"}, {"Pos", "1000 0 0"}})});
    Player* blue = Standing(1, 0, Vector3(5000, 0, 0));
    Run(0.3f);
    EXPECT_FALSE(Point()->IsOwned());
    blue->SetPosition(Vector3(1000, 50, 0));
    Run(0.2f);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 0);
    EXPECT_FALSE(Point()->IsActive()) << "not recapturable";
    auto* goal = Named<Objective>("Goal");
    EXPECT_EQ(goal->GetTask(0)->m_OwnerTeamId, 0);
    EXPECT_TRUE(goal->IsCompleted());
    EXPECT_EQ(engine.GetNextUpdate(Point()->m_hObject), 0.0f) << "stops updating";
}

// Teams with TeamIDs 0 and 2 (two teams): the one past the gap takes the point.
TEST_F(ControlPointTest, ATeamPastAGapInTheTeamIdsTakesThePoint) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(600, 1, 0);
    for (auto& object : world)
        for (auto& property : object.properties)
            if (object.className == "Team" && property.first == "TeamID" && property.second == "1") property.second = "2";
    world.push_back(ObjectiveObject("Goal", 1, 1));
    world.push_back(Described("ControlPoint", "Point", {{"Objective", "Goal"}, {"Pos", "1000 0 0"}}));
    Start(world);
    engine.Physics()->SetObjectDims(Point()->m_hObject, Vector3(kPointHalf, kPointHalf, kPointHalf));
    ASSERT_EQ(TeamMgr::GetTeamCount(), 2);
    Standing(1, 2, Vector3(1000, 50, 0));
    Run(0.3f);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 2);
}

// RatioToHold 0.5 for a team of four: held while two stand inside; once the
// holders leave, the next single team inside takes it.
TEST_F(ControlPointTest, HoldingRatioLetsTheNextTeamIn) {
    StartWith({Described("ControlPoint", "Point",
                         {{"Pos", "1000 0 0"}, {"Recapturable", "1"}, {"RatioToHold", "0.5"}})});
    std::vector<Player*> blues;
    for (uint32_t id = 1; id <= 4; ++id) blues.push_back(Standing(id, 0, Vector3(5000, 0, 0)));
    Player* red = Standing(9, 1, Vector3(5000, 0, 0));
    blues[0]->SetPosition(Vector3(1000, 50, 0));
    blues[1]->SetPosition(Vector3(1010, 50, 0));
    Run(0.3f);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 0);
    blues[0]->SetPosition(Vector3(5000, 0, 0));
    blues[1]->SetPosition(Vector3(5000, 0, 0));
    red->SetPosition(Vector3(990, 50, 0));
    Run(0.3f);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 1);
}

// The level's shares and whole numbers are outside input: a share too large
// for any count keeps everyone out, one that is no number keeps its default,
// and whole numbers saturate.
TEST_F(ControlPointTest, LevelNumbersOutOfRangeSaturateOrKeepTheirDefaults) {
    const struct {
        const char* property;
        const char* value;
        bool taken;
    } cases[] = {
        {"RatioToCapture", "1e30", false},
        {"RatioToCapture", "-1e30", true},
        {"RatioToCapture", "nan", true},
        {"RatioToCapture", "inf", true},
        {"RatioToCapture", "2", false},
        {"RatioToHold", "nan", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " " << c.value);
        StartWith({Described("ControlPoint", "Point",
                             {{"Pos", "1000 0 0"}, {"Recapturable", "1"}, {c.property, c.value}})});
        Standing(1, 0, Vector3(1000, 50, 0));
        Run(0.3f);
        EXPECT_EQ(Point()->IsOwned() && Point()->GetOwnerTeamId() == 0, c.taken);
    }
    StartWith({Described("ControlPoint", "Point",
                         {{"HeldTime", "1e10"}, {"HeldCash", "-inf"}, {"CaptureCash", "nan"}})});
    EXPECT_EQ(Point()->m_HeldTime, INT32_MAX);
    EXPECT_EQ(Point()->m_HeldCash, INT32_MIN);
    EXPECT_EQ(Point()->m_CaptureCash, 0);
}

// The officer watching through a team-mate's eyes stands where that one
// stands, alive: he is not a second player inside. A share of a half of a
// team of three needs two players inside.
TEST_F(ControlPointTest, TheIntelOfficerDoesNotCountInside) {
    StartWith({Described("ControlPoint", "Point", {{"Pos", "1000 0 0"}, {"RatioToCapture", "0.5"}})});
    Player* scout = Standing(1, 0, Vector3(1000, 0, 0));
    Player* officer = Standing(2, 0, Vector3(5000, 0, 0));
    Player* third = Standing(3, 0, Vector3(5000, 0, 0));
    officer->SetSpecialty(Actor::kSpecialtyIntelOfficer);
    officer->m_OfficerFlag = 1;
    officer->m_SpectatedIndex = static_cast<uint8_t>(scout->GetPlayerIndex());
    Run(0.3f);
    Vector3 seen;
    officer->GetPosition(&seen);
    ASSERT_LT((seen - Vector3(1000, 0, 0)).Length(), kPointHalf) << "the officer is at his team-mate's eyes";
    EXPECT_FALSE(Point()->IsOwned());
    third->SetPosition(Vector3(990, 50, 0));
    Run(0.2f);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 0);
}

TEST_F(ControlPointTest, TwoTeamsEnteringTogetherLeaveItToTheLaterTeam) {
    StartWith({Described("ControlPoint", "Point", {{"Pos", "1000 0 0"}})});
    Player* blue = Standing(1, 0, Vector3(5000, 0, 0));
    Player* red = Standing(2, 1, Vector3(5000, 0, 0));
    Run(0.2f);
    blue->SetPosition(Vector3(1000, 50, 0));
    red->SetPosition(Vector3(1010, 50, 0));
    Run(0.2f);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 1);
}

// A TRIGGER point locked to red: blue's touch changes nothing, red's takes it;
// a sequencer then flips it: not owned (none), owned again (the locked team).
TEST_F(ControlPointTest, TriggersTakeOrFlipALockedPoint) {
    StartWith({Described("ControlPoint", "Point",
                         {{"Type", "TRIGGER"}, {"LockedTeam", "Red"}, {"Recapturable", "1"}, {"Objective", "Goal"}}),
               Described("KnRecordingTarget", "Goal", {}), Described("Sequencer", "Switch", {})});
    Player* blue = Standing(1, 0, Vector3());
    Player* red = Standing(2, 1, Vector3());
    auto* goal = Named<RecordingTarget>("Goal");
    UTIL_TriggerObject(blue->m_hObject, Point()->m_hObject);
    EXPECT_FALSE(Point()->IsOwned());
    EXPECT_TRUE(goal->m_Messages.empty());
    UTIL_TriggerObject(red->m_hObject, Point()->m_hObject);
    EXPECT_EQ(Point()->GetOwnerTeamId(), 1);
    UTIL_TriggerObject(HandleOf("Switch"), Point()->m_hObject);
    EXPECT_FALSE(Point()->IsOwned());
    UTIL_TriggerObject(HandleOf("Switch"), Point()->m_hObject);
    EXPECT_TRUE(Point()->IsOwned());
    EXPECT_EQ(goal->m_Messages, (std::vector<uint8_t>{3, 3, 3}));
}

// A point made during play and touched before its first update (an object
// updated earlier in the same frame) keeps its locked team and trigger target.
TEST_F(ControlPointTest, ATriggerBeforeTheFirstUpdateKeepsTheLockedTeam) {
    StartWith({Described("KnRecordingTarget", "Goal", {})});
    Player* blue = Standing(1, 0, Vector3());
    Player* red = Standing(2, 1, Vector3());
    const ObjectHandle point = engine.CreateWorldObject(Described(
        "ControlPoint", "Late", {{"Type", "TRIGGER"}, {"LockedTeam", "Red"}, {"Trigger", "Goal"}}));
    auto* late = Named<ControlPoint>("Late");
    UTIL_TriggerObject(blue->m_hObject, point);
    EXPECT_FALSE(late->IsOwned());
    UTIL_TriggerObject(red->m_hObject, point);
    EXPECT_EQ(late->GetOwnerTeamId(), 1);
    EXPECT_EQ(Named<RecordingTarget>("Goal")->m_Triggers, 1);
    Run(0.3f);
    EXPECT_EQ(late->GetOwnerTeamId(), 1) << "the first update keeps the capture";
}

// A completed objective's sequencer passes the objective on as the sender,
// which a locked point takes as a switch.
TEST_F(ControlPointTest, AnObjectiveFlipsAPointThroughItsSequencer) {
    StartWith({ObjectiveObject("Done", 1, 1, {{"SequencerCompleted", "Chain"}}),
               Described("Sequencer", "Chain", {{"Target1", "Point"}, {"Time1", "0.5"}}),
               Described("ControlPoint", "Point", {{"Type", "TRIGGER"}, {"LockedTeam", "Red"}, {"Recapturable", "1"}})});
    Report("Done", 0, Object(nullptr));
    Run(0.3f);
    EXPECT_FALSE(Point()->IsOwned());
    Run(0.3f);
    EXPECT_TRUE(Point()->IsOwned());
}

// Kept on purpose: once completed, an objective without a team of its
// own repeats its completion step on every report, and a point nobody holds
// reports ten times a second.
TEST_F(ControlPointTest, AnEmptyRecapturablePointRepeatsTheCompletionStep) {
    StartWith({ObjectiveObject("Goal", 1, 1),
               Described("ControlPoint", "Point",
                         {{"Objective", "Goal"}, {"Pos", "1000 0 0"}, {"Recapturable", "1"}, {"RatioToHold", "0.5"}})});
    Player* blue = Standing(1, 0, Vector3(1000, 50, 0));
    Run(0.2f);
    ASSERT_TRUE(Named<Objective>("Goal")->IsCompleted());
    blue->SetPosition(Vector3(5000, 0, 0));
    Run(0.1f);
    Forget();
    Run(1.0f);
    EXPECT_NEAR(static_cast<double>(StateBroadcasts().size()), 10.0, 1.0);
}

// A point handed to a team at the start reports before the objective's own
// first update when the level lists it first: the objective's own team must
// already refuse another team's completion, whatever the order.
TEST_F(ControlPointTest, APointAssignedToAnotherTeamDoesNotCompleteATeamsObjective) {
    const struct {
        const char* name;
        bool pointFirst;
        const char* assign;
        bool completed;
    } cases[] = {
        {"objective first, other team", false, "Red", false},
        {"point first, other team", true, "Red", false},
        {"objective first, own team", false, "Blue", true},
        {"point first, own team", true, "Blue", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc extra = {
            ObjectiveObject("Goal", 1, 1, {{"Team", "Blue"}, {"WinningObjective", "1"}}),
            Described("ControlPoint", "Point", {{"Objective", "Goal"}, {"Pos", "1000 0 0"}, {"AssignTeam", c.assign}})};
        if (c.pointFirst) std::swap(extra[0], extra[1]);
        StartWith(extra);
        Run(0.3f);
        auto* goal = Named<Objective>("Goal");
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->IsCompleted(), c.completed);
        EXPECT_EQ(goal->GetTask(0)->m_OwnerTeamId, std::string(c.assign) == "Red" ? 1 : 0);
        EXPECT_EQ(TeamMgr::GetTeam(1)->m_Won, 0) << "the other team never wins by it";
    }
}

TEST_F(ControlPointTest, CaptureObjectPlacesItsItemAtAListedLocation) {
    const struct {
        const char* locations;
        int32_t used;
        bool printed;
    } cases[] = {{"3", 3, false}, {"0", 1, true}, {"9", 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locations);
        core().ClearConsoleLines();
        Load({Described("CaptureObject", "Cross",
                        {{"NumLocations", c.locations}, {"MoveObjectToFloor", "0"}, {"Position1", "10 0 0"},
                         {"Position2", "20 0 0"}, {"Position3", "30 0 0"}, {"Position4", "40 0 0"},
                         {"Position5", "50 0 0"}})});
        auto* capture = Named<CaptureObject>("Cross");
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->m_NumLocations, c.used);
        EXPECT_EQ(Printed("NumLocations " + std::string(c.locations) + " is outside"), c.printed);
        const float x = capture->GetItemPosition().x;
        EXPECT_TRUE(x >= 10.0f && x <= 10.0f * static_cast<float>(c.used)) << x;
        ASSERT_NE(capture->GetItem(), nullptr);
        EXPECT_EQ(capture->GetItem()->GetItemId(), ITEM_CROSS);
    }
}

// Carried into red's locked OBJECT point: the capture objective is done, the
// defend objective loses a task, event 36 is written and the carrier lets go
// of the item; a second visit changes nothing.
TEST_F(ControlPointTest, CarryingTheItemHomeCapturesItOnce) {
    StartWith({ObjectiveObject("Take", 1, 1), ObjectiveObject("Keep", 1, 1), Described("KnRecordingTarget", "Captured", {}),
               Described("ControlPoint", "Point", {{"Type", "OBJECT"}, {"LockedTeam", "Red"}, {"Pos", "1000 0 0"}}),
               Described("CaptureObject", "Cross",
                         {{"Team", "Red"}, {"Random", "0"}, {"Pos", "-500 0 0"}, {"MoveObjectToFloor", "0"},
                          {"CaptureObjective", "Take"}, {"DefendObjective", "Keep"}, {"CaptureTrigger", "Captured"}})});
    Player* red = Standing(1, 1, Vector3(-500, 50, 0));
    auto* capture = Named<CaptureObject>("Cross");
    EquipItemServer* cross = capture->GetItem();
    ASSERT_NE(cross, nullptr);
    Run(0.5f);
    ASSERT_EQ(red->GetInventory()->AddItem(cross), INV_OBJECTIVE_ITEM);
    engine.SetObjectPos(cross->m_hObject, Vector3(1000, 10, 0));
    Run(0.6f);
    EXPECT_TRUE(Named<Objective>("Take")->IsCompleted());
    EXPECT_EQ(Named<Objective>("Keep")->GetLost(), 1u);
    EXPECT_TRUE(Printed("rescued the rescue item"));
    EXPECT_EQ(red->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), nullptr);
    EXPECT_EQ(Named<RecordingTarget>("Captured")->m_Triggers, 1);
    Run(1.0f);
    EXPECT_EQ(Named<Objective>("Keep")->GetLost(), 1u) << "counted once";
    EXPECT_EQ(Named<RecordingTarget>("Captured")->m_Triggers, 1);
}

// Dropped into a no-objective-item volume or above open sky, the item goes home.
TEST_F(ControlPointTest, TheItemComesHomeFromWhereItMayNotLie) {
    StartWith({Described("CaptureObject", "Cross", {{"Random", "0"}, {"Pos", "-500 0 0"}, {"MoveObjectToFloor", "0"}})});
    auto* capture = Named<CaptureObject>("Cross");
    core().CreateVolume(CaptureObject::kNoObjectiveItemCode, Vector3(1900, -10, -10), Vector3(2100, 10, 10));
    core().SetPointContent(Vector3(2900, -10, -10), Vector3(3100, 10, 10), 65);
    for (float x : {2000.0f, 3000.0f}) {
        SCOPED_TRACE(x);
        engine.SetObjectPos(capture->GetItem()->m_hObject, Vector3(x, 0, 0));
        Run(0.6f);
        EXPECT_EQ(capture->GetItemPosition(), Vector3(-500, 0, 0));
    }
}

// Fallen out of the world's box, or at a place that is no number: home, at rest.
TEST_F(ControlPointTest, TheItemComesHomeFromOutsideTheWorld) {
    StartWith({Described("CaptureObject", "Cross", {{"Random", "0"}, {"Pos", "-500 0 0"}, {"MoveObjectToFloor", "0"}})});
    core().SetWorldBox(Vector3(-4000, -1000, -4000), Vector3(4000, 1000, 4000));
    auto* capture = Named<CaptureObject>("Cross");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& lost : {Vector3(0, -5000, 0), Vector3(9000, 0, 0), Vector3(0, nan, 0)}) {
        SCOPED_TRACE(lost.x + lost.y);
        engine.SetObjectPos(capture->GetItem()->m_hObject, lost);
        engine.Physics()->SetVelocity(capture->GetItem()->m_hObject, Vector3(0, -3000, 0));
        Run(0.6f);
        EXPECT_EQ(capture->GetItemPosition(), Vector3(-500, 0, 0));
        Vector3 velocity(1, 1, 1);
        engine.Physics()->GetVelocity(capture->GetItem()->m_hObject, &velocity);
        EXPECT_EQ(velocity, Vector3()) << "it does not go on falling";
    }
}

// Once the round is decided (won on the point, or out of time) everyone is
// frozen out of play: the point keeps its holder, and the objective is not
// undone nor announced as lost while the result is shown.
TEST_F(ControlPointTest, ARoundDecidedLeavesThePointWithItsHolder) {
    const struct {
        const char* name;
        const char* winning;
        float run;
    } cases[] = {{"won on the point", "1", 2.0f}, {"out of time", "0", 22.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc world = kntest::TwoTeamWorld(20, 1, 0);
        world.push_back(ObjectiveObject("Goal", 1, 1,
                                        {{"Team", "Blue"}, {"WinningObjective", c.winning}, {"SequencerIncomplete", "Undone"}}));
        world.push_back(Described("KnRecordingTarget", "Undone", {}));
        world.push_back(Described(
            "ControlPoint", "Point", {{"Objective", "Goal"}, {"Pos", "1000 0 0"}, {"Recapturable", "1"}, {"RatioToHold", "0.5"}}));
        Start(world);
        engine.Physics()->SetObjectDims(Point()->m_hObject, Vector3(kPointHalf, kPointHalf, kPointHalf));
        Standing(1, 0, Vector3(1000, 50, 0));
        Run(0.15f);  // the first pass
        auto* goal = Named<Objective>("Goal");
        ASSERT_TRUE(goal->IsCompleted());
        Forget();
        Run(c.run);
        EXPECT_TRUE(ScenarioMgr::IsRoundOver());
        EXPECT_TRUE(goal->IsCompleted());
        EXPECT_EQ(goal->GetTask(0)->m_OwnerTeamId, 0);
        EXPECT_EQ(Named<RecordingTarget>("Undone")->m_Triggers, 0);
        for (const auto& state : StateBroadcasts()) EXPECT_EQ(state[0], 1) << "never announced as lost";
    }
}

// A touch that comes once the round has run out (a hold finished by a frozen
// player in the end delay) takes nothing: the timed-out round has no winner.
TEST_F(ControlPointTest, ATouchAfterTheRoundRanOutTakesNothing) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(20, 1, 0);
    world.push_back(ObjectiveObject("Goal", 1, 1, {{"Team", "Blue"}, {"WinningObjective", "1"}}));
    world.push_back(Described("ControlPoint", "Point", {{"Type", "TRIGGER"}, {"Objective", "Goal"}}));
    Start(world);
    Player* blue = Standing(1, 0, Vector3());
    Run(20.3f);
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    UTIL_TriggerObject(blue->m_hObject, Point()->m_hObject);
    EXPECT_FALSE(Point()->IsOwned());
    EXPECT_FALSE(Named<Objective>("Goal")->IsCompleted());
    Run(1.5f);
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), -1);
}

// The item carried home once play has ended (the end delay of a round that
// ran out, or the pause with the result) counts for nothing: no rescue is
// logged, the carrier keeps it, nothing is triggered and the defending side
// keeps its task; the timed-out round still has no winner.
TEST_F(ControlPointTest, TheItemBroughtHomeAfterPlayEndedCapturesNothing) {
    kntest::WorldDesc world = kntest::TwoTeamWorld(20, 1, 0);
    world.push_back(ObjectiveObject("Take", 1, 1, {{"Team", "Red"}, {"WinningObjective", "1"}}));
    world.push_back(ObjectiveObject("Keep", 1, 1));
    world.push_back(Described("KnRecordingTarget", "Captured", {}));
    world.push_back(Described("ControlPoint", "Point", {{"Type", "OBJECT"}, {"LockedTeam", "Red"}, {"Pos", "1000 0 0"}}));
    world.push_back(Described("CaptureObject", "Cross",
                              {{"Team", "Red"}, {"Random", "0"}, {"Pos", "-500 0 0"}, {"MoveObjectToFloor", "0"},
                               {"CaptureObjective", "Take"}, {"DefendObjective", "Keep"}, {"CaptureTrigger", "Captured"}}));
    Start(world);
    engine.Physics()->SetObjectDims(Point()->m_hObject, Vector3(kPointHalf, kPointHalf, kPointHalf));
    Player* red = Standing(1, 1, Vector3(-500, 50, 0));
    EquipItemServer* cross = Named<CaptureObject>("Cross")->GetItem();
    ASSERT_NE(cross, nullptr);
    ASSERT_EQ(red->GetInventory()->AddItem(cross), INV_OBJECTIVE_ITEM);
    Run(20.3f);
    ASSERT_TRUE(ScenarioMgr::IsEndDelay());
    engine.SetObjectPos(cross->m_hObject, Vector3(1000, 10, 0));
    Run(0.6f);
    EXPECT_FALSE(Named<Objective>("Take")->IsCompleted());
    EXPECT_EQ(Named<Objective>("Keep")->GetLost(), 0u);
    EXPECT_FALSE(Printed("rescued the rescue item"));
    EXPECT_EQ(red->GetInventory()->GetItem(INV_OBJECTIVE_ITEM), cross);
    EXPECT_EQ(Named<RecordingTarget>("Captured")->m_Triggers, 0);
    Run(1.0f);
    ASSERT_TRUE(ScenarioMgr::IsRoundOver());
    EXPECT_EQ(ScenarioMgr::GetWinningTeam(), -1);
    EXPECT_FALSE(Printed("rescued the rescue item")) << "nor in the pause with the result";
}

}  // namespace control_point_tests
