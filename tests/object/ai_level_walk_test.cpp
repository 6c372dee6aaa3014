// Walkers on the synthetic level with character movement on: an armed
// officer walks its planned route over the floor, through a crouch node and
// up the ladder onto the catwalk; a hostage led by it follows its trail up the
// ladder; a walker shut in a cell is moved on once, then gives up. The same
// seed gives the same positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/player_movement.h"
#include "common/util.h"
#include "object/team.h"
#include "object/waypoints.h"
#include "tests/support/ai_level.h"
#include "tests/support/ai_world.h"

namespace {

class AiLevelWalkTest : public kntest::AiWorldTest {
protected:
    void TearDown() override {
        aiPathCache::Free();
        TeamMgr::Clear();
        AiWorldTest::TearDown();
    }

    struct Run {
        std::vector<Vector3> officer, hostage, shut;
        bool crouched = false;      // the officer's crouch bit on the way
        bool climbed = false;       // the officer in ladder mode on the way
        bool arrived = false;       // the officer holds at its checkpoint
        bool hostageClimbed = false;
        int shutTeleports = -1;  // when it first gave its route up
        Vector3 shutGaveUpAt;
    };

    static bool OnLadder(const aiPlayer* ai) { return ai->m_pMovement && ai->m_pMovement->IsOnLadder(); }

    Run WalkLevel(uint32_t seed) {
        engine.RemoveAllObjects();
        aiPathCache::Free();
        TeamMgr::Clear();
        std::filesystem::remove(m_dir.path() / "kestrane" / "ailevel.AI");
        core().SetTime(10.0f);
        // The module's draws start from the same state in every run.
        g_RandomState = RandomState{seed << 16, ~seed << 16, 0x6AC6u, 0x90C5u};
        const kntest::AiLevel level = kntest::BuildAiLevel({seed});
        level.Build(engine);
        core().SetWorldPhysics(true);
        engine.Physics()->SetGravity(20.0f);
        TeamMgr::OnLevelStart();
        aiPathCache::Create("ailevel");
        aiWorldManager::LevelStart();

        const Vector3 dims(16.0f, 36.0f, 16.0f);
        aiPlayer* officer = PlaceAlive("Police", kntest::AiLevel::kOfficerStart, {{"AlliedTeam", "Red"}});
        aiPlayer* hostage = PlaceAlive("Hostage", kntest::AiLevel::kOfficerStart + Vector3(0.0f, 0.0f, -60.0f));
        aiPlayer* shut = PlaceAlive("Police", kntest::AiLevel::kCellStart, {{"NoGun", "1"}, {"AlliedTeam", "Blue"}});
        Run run;
        if (officer == nullptr || hostage == nullptr || shut == nullptr) return run;
        for (aiPlayer* ai : {officer, hostage, shut}) engine.Physics()->SetObjectDims(ai->m_hObject, dims);
        hostage->SetLeader(officer->m_hObject, 0);

        bool walking = false;
        for (int frame = 0; frame < 1500; ++frame) {
            engine.RunFrame(0.02f);
            for (auto [ai, track] : {std::pair{officer, &run.officer}, {hostage, &run.hostage}, {shut, &run.shut}}) {
                Vector3 at;
                engine.GetObjectPos(ai->m_hObject, &at);
                track->push_back(at);
            }
            run.crouched = run.crouched || (officer->m_CommandFlags & 0x80u) != 0;
            run.climbed = run.climbed || OnLadder(officer);
            run.arrived = run.arrived || officer->m_State == AISTATE_HOLD;
            run.hostageClimbed = run.hostageClimbed || OnLadder(hostage);
            walking = walking || shut->m_GoalNode != -1;
            standin::ObjectInfo info;
            if (walking && run.shutTeleports < 0 && shut->m_GoalNode == -1 && shut->m_State == AISTATE_IDLE &&
                core().Inspect(shut->m_hObject, &info)) {
                run.shutTeleports = info.teleportCount;
                run.shutGaveUpAt = run.shut.back();
            }
        }
        return run;
    }
};

TEST_F(AiLevelWalkTest, AnOfficerClimbsToTheCatwalkWithItsHostageAndAShutWalkerGivesUp) {
    const Run first = WalkLevel(7);
    ASSERT_FALSE(first.officer.empty());
    EXPECT_TRUE(first.crouched) << "through the crouch node";
    EXPECT_TRUE(first.climbed) << "up the ladder";
    EXPECT_TRUE(first.arrived);
    const Vector3 officerEnd = first.officer.back();
    EXPECT_GT(officerEnd.y, kntest::AiLevel::kCatwalkTop) << "on the catwalk";
    EXPECT_GT(officerEnd.z, kntest::AiLevel::kCatwalkEnd - 100.0f);

    EXPECT_TRUE(first.hostageClimbed) << "up the ladder after it";
    // It reaches the catwalk; bumping into the officer there later makes it
    // step aside, which may take it over the edge.
    const auto highest = std::max_element(first.hostage.begin(), first.hostage.end(),
                                           [](const Vector3& a, const Vector3& b) { return a.y < b.y; });
    EXPECT_GT(highest->y, kntest::AiLevel::kCatwalkTop);
    EXPECT_GT(highest->z, kntest::AiLevel::kCatwalkFront);

    EXPECT_EQ(first.shutTeleports, 1) << "moved on once before it gave up";
    EXPECT_GT(first.shutGaveUpAt.x, 600.0f) << "stuck again in the next cell";
    EXPECT_LT(first.shutGaveUpAt.x, 700.0f);

    const Run second = WalkLevel(7);
    ASSERT_EQ(second.officer.size(), first.officer.size());
    for (size_t i = 0; i < first.officer.size(); ++i) {
        ASSERT_EQ(second.officer[i], first.officer[i]) << i;
        ASSERT_EQ(second.hostage[i], first.hostage[i]) << i;
        ASSERT_EQ(second.shut[i], first.shut[i]) << i;
    }
}

}  // namespace
