// A staged headless match on the synthetic level, game type 1: a scripted
// human and eight bots in two teams buy, head for their checkpoints through
// the door pair, see and fight each other and kill; no position is ever
// non-finite, and a second run with the same seed gives the same state hash
// every second and the same deaths and kills.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/ai_match.h"
#include "tests/support/test_paths.h"

namespace ai_staged_run_test {

struct Outcome {
    std::vector<uint64_t> hashes;  // one a second
    int deaths = 0;
    int kills = 0;
    bool finite = true;
    bool sawDoor = false, sawAttack = false;
    bool bought = false;
    int bots = 0;
};

Outcome RunMatch(uint32_t seed, float seconds) {
    kntest::AiMatchOptions options;
    options.seed = seed;
    options.dataFolder = kntest::SourceData();
    kntest::AiMatch match(options);
    Outcome out;
    const int perSecond = static_cast<int>(std::lround(1.0f / options.frame));
    const int frames = static_cast<int>(seconds) * perSecond;
    std::vector<int32_t> previousLife;
    for (int frame = 1; frame <= frames; ++frame) {
        match.Frame();
        const std::vector<Actor*> all = match.Characters();
        previousLife.resize(all.size(), 0);
        for (size_t i = 0; i < all.size(); ++i) {
            const Vector3 at = match.PositionOf(all[i]);
            out.finite = out.finite && std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z);
            const int32_t life = all[i]->GetLifeState();
            if (previousLife[i] == 3 && life != 3) ++out.deaths;  // down or dying
            previousLife[i] = life;
        }
        for (aiPlayer* bot : match.Bots()) {
            out.sawDoor = out.sawDoor || bot->m_State == AISTATE_OPEN_DOOR;
            out.sawAttack = out.sawAttack || bot->m_State == AISTATE_ATTACK;
            for (int32_t s = 0; s < InventoryServer::kSlotCount; ++s) out.bought = out.bought || bot->m_Inventory.GetItem(s);
        }
        if (frame % perSecond == 0) out.hashes.push_back(match.StateHash());
    }
    for (Actor* actor : match.Characters()) {
        out.kills += actor->m_Frags > 0 ? actor->m_Frags : 0;
        out.bots += actor->IsBot();
    }
    return out;
}

TEST(AiStagedRun, BotsOfTwoTeamsFightTheSameWayFromTheSameSeed) {
    const Outcome first = RunMatch(3, 60.0f);
    EXPECT_EQ(first.bots, 8);
    EXPECT_TRUE(first.finite);
    EXPECT_TRUE(first.bought);
    EXPECT_TRUE(first.sawDoor) << "through the door pair";
    EXPECT_TRUE(first.sawAttack) << "the teams see and engage each other";
    EXPECT_GT(first.deaths, 0);
    EXPECT_GT(first.kills, 0);
    EXPECT_EQ(first.hashes.size(), 60u);
    const Outcome second = RunMatch(3, 60.0f);
    EXPECT_EQ(second.hashes, first.hashes);
    EXPECT_EQ(second.deaths, first.deaths);
    EXPECT_EQ(second.kills, first.kills);
}

}  // namespace ai_staged_run_test
