// The VIP objective: the VIP team and its ally, the clients told, and the
// team's notices turned into reports for the escape, kill and protect objectives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_ids.h"
#include "common/world_volumes.h"
#include "tests/object/objective_world.h"
#include "tests/support/test_values.h"

namespace vip_objective_tests {

using kntest::Described;
using kntest::ObjectiveObject;

class VipObjectiveTest : public kntest::ObjectiveWorld {
protected:
    void StartVip(bool withObjectives) {
        kntest::WorldDesc world = kntest::TwoTeamWorld(600);
        world.push_back(kntest::TeamObject(2, "Green"));
        kntest::Properties vip = {{"Team", "Blue"}, {"AlliedTeam", "Green"}, {"Pos", "10 0 20"}};
        if (withObjectives) {
            vip.insert(vip.end(), {{"EscapeObjective", "Escape"}, {"KillObjective", "Kill"}, {"ProtectObjective", "Protect"}});
            for (const char* name : {"Escape", "Kill", "Protect"})
                world.push_back(ObjectiveObject(name, 1, 1, {{"CashAward", "300"}}));
        }
        world.push_back(Described("VeryImportantPerson", "VIP", vip));
        Start(world);
    }
};

TEST_F(VipObjectiveTest, TheVipTeamAndItsAllyAreLinkedAndTheClientsTold) {
    Load([] {
        kntest::WorldDesc world = kntest::TwoTeamWorld(600);
        world.push_back(kntest::TeamObject(2, "Green"));
        world.push_back(Described("VeryImportantPerson", "VIP", {{"Team", "Blue"}, {"AlliedTeam", "Green"}}));
        return world;
    }());
    engine.ClearSpecialEffects();
    engine.RunFrame(kFrame);
    Team* blue = TeamMgr::GetTeam(0);
    Team* green = TeamMgr::GetTeam(2);
    ASSERT_NE(green, nullptr);
    EXPECT_TRUE(blue->IsVIPTeam());
    EXPECT_EQ(blue->GetAlliedTeam(), 2);
    EXPECT_EQ(green->GetAlliedTeam(), 0);
    EXPECT_EQ(blue->m_hVIPObjective, HandleOf("VIP"));
    ASSERT_EQ(SentToAll(MID_VIP_STATE).size(), 1u);
    EXPECT_EQ(SentToAll(MID_VIP_STATE)[0].bytes, (std::vector<uint8_t>{0, 2}));
    ASSERT_FALSE(engine.SpecialEffects().empty());
    EXPECT_EQ(engine.SpecialEffects().back().bytes, (std::vector<uint8_t>{MID_VIP_STATE, 0, 2}));
}

// The VIP escapes: the escape objective is done by him (a VIP earns nothing),
// the protect objective by nobody. Killed by an ally: the kill objective by nobody.
TEST_F(VipObjectiveTest, NoticesBecomeReportsForTheLinkedObjectives) {
    StartVip(true);
    Player* vip = JoinTeam(1, 0, kntest::kVip);
    const int32_t cash = vip->GetCash();
    Report("VIP", 6, Object(vip->m_hObject));
    EXPECT_TRUE(Named<Objective>("Escape")->IsCompleted());
    EXPECT_TRUE(Named<Objective>("Protect")->IsCompleted());
    EXPECT_FALSE(Named<Objective>("Kill")->IsCompleted());
    EXPECT_EQ(vip->GetCash(), cash);
    Forget();
    Report("VIP", 7, Object(nullptr));
    EXPECT_TRUE(Named<Objective>("Kill")->IsCompleted());
    EXPECT_TRUE(Printed("UNKNOWN PERSON<>\" completed objective"));
}

// A VIP's death counts for the side whose VIP he is: one who changes sides
// dies on his new side, which must not count its own VIP killed.
TEST_F(VipObjectiveTest, AVipsDeathCountsOnlyForTheSideHeIsVipOf) {
    const struct {
        const char* name;
        bool changesSides;
        bool blueVipKilled;
    } cases[] = {{"killed by red", false, true}, {"changes to red", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::WorldDesc world = kntest::TwoTeamWorld(600);
        world.push_back(Described("VeryImportantPerson", "BlueVIP", {{"Team", "Blue"}, {"KillObjective", "KillBlue"}}));
        world.push_back(Described("VeryImportantPerson", "RedVIP", {{"Team", "Red"}, {"KillObjective", "KillRed"}}));
        world.push_back(ObjectiveObject("KillBlue", 1, 1, {{"WinningObjective", "1"}}));
        world.push_back(ObjectiveObject("KillRed", 1, 1, {{"WinningObjective", "1"}}));
        Start(world);
        Run(0.2f);
        Player* vip = JoinTeam(1, 0, kntest::kVip);
        ASSERT_EQ(TeamMgr::GetTeam(0)->GetVIPPlayer(), vip);
        vip->SetLifeState(3);
        Player* red = JoinTeam(2, 1);
        red->SetLifeState(3);
        if (c.changesSides)
            SendAs(vip, MID_TEAM_CHANGE, Long(1));
        else
            vip->Kill(red, 5, 0);
        EXPECT_NE(vip->GetLifeState(), 3);
        EXPECT_EQ(Named<Objective>("KillBlue")->IsCompleted(), c.blueVipKilled);
        EXPECT_FALSE(Named<Objective>("KillRed")->IsCompleted()) << "red's VIP lives";
    }
}

// The VIP standing in his extraction zone escapes once: the notice and the
// log line came every frame he stayed, each counting as one more task done.
TEST_F(VipObjectiveTest, AVipInHisExtractionZoneEscapesOnce) {
    StartVip(true);
    Run(0.2f);
    Player* vip = JoinTeam(1, 0, kntest::kVip);
    vip->SetLifeState(3);
    ASSERT_NE(vip->m_pVolumeQuery, nullptr);
    Vector3 at;
    vip->GetPosition(&at);
    SectorRecord zone;
    zone.m_Flags = 0x4;
    zone.m_Active = 1;
    zone.m_BoxMin = at - Vector3(500.0f, 500.0f, 500.0f);
    zone.m_BoxMax = at + Vector3(500.0f, 500.0f, 500.0f);
    for (int frame = 0; frame < 5; ++frame) {
        vip->m_pVolumeQuery->m_pSpecialArea = &zone;
        engine.RunFrame(kFrame);
    }
    vip->m_pVolumeQuery->m_pSpecialArea = nullptr;
    int logged = 0;
    for (const std::string& line : core().ConsoleLines()) logged += line.find("escaped as VIP") != std::string::npos;
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(Named<Objective>("Escape")->GetDone(), 1u);
    EXPECT_EQ(Named<Objective>("Protect")->GetDone(), 1u);
}

TEST_F(VipObjectiveTest, NoticesWithoutObjectivesDoNothing) {
    StartVip(false);
    Report("VIP", 6, Object(nullptr));
    Report("VIP", 7, Object(nullptr));
    Report("VIP", 7);  // short: dropped
    EXPECT_TRUE(StateBroadcasts().empty());
}

}  // namespace vip_objective_tests
