// The main job's bot match in process: the sample world as a local game
// (type 3), one human on a fake client and the mission file's bots on both
// teams, 33 ms frames. The squads' invariant is checked every second; bots
// kill each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/util.h"
#include "object/ai_services.h"
#include "tests/object/match_world.h"

namespace {

using kntest::MatchWorld;

constexpr float kBotMatchFrame = 0.033f;
constexpr uint32_t kBotMatchSeed = 0x2A2Au;

class BotMatchTest : public MatchWorld {
protected:
    void SetUp() override {
        // The attributes go first: the server shell reads the animation tables as it starts.
        const std::filesystem::path source(kntest::SourceData());
        std::filesystem::create_directories(m_dir.path() / "kestrane/attributes");
        std::filesystem::copy(source / "kestrane/attributes", m_dir.path() / "kestrane/attributes",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        MatchWorld::SetUp();
        UTIL_SetSeedClock([] { return kBotMatchSeed; });  // one seed: the same match every run
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &engine, &version);
        engine.RegisterClasses(classes, count);
        std::filesystem::create_directories(m_dir.path() / "worlds");
        std::filesystem::copy_file(source / "worlds/sample.world", m_dir.path() / "worlds/sample.world");
        aiWorldManager::Shutdown();
    }
    void TearDown() override {
        MatchWorld::TearDown();
        aiWorldManager::Shutdown();
        FreeClassArray();
        UTIL_SetSeedClock(nullptr);
    }

    // The human joins as the host's scripted clients do: name, team, specialty, ready.
    Player* JoinHuman() {
        ClientHandle client = nullptr;
        Player* human = Join(1, "Alpha", &client);
        if (human == nullptr) return nullptr;
        Send(client, MID_CLIENT_JOINED, [](EngineMessage* m) {
            StringHandle name = g_pEngine->CreateHString("Alpha");
            m->WriteHString(name);
            g_pEngine->FreeHString(name);
            m->WriteByte(0);
            m->WriteByte(0);
        });
        Send(client, MID_TEAM_CHANGE, Long(0));
        Send(client, MID_CLIENT_STATE, Long(0));
        Send(client, MID_SELECT_SPECIALTY);
        return human;
    }
};

TEST_F(BotMatchTest, BotsOfBothTeamsPlayRoundsToAWinnerWithTheSquadsKeptWhole) {
    std::vector<standin::WorldObjectDesc> world;
    ASSERT_TRUE(engine.LoadWorldDescription("worlds/sample.world", &world));
    Start(world, 3, "worlds/sample");
    Run(1.0f);  // the level start adds the bots first
    ASSERT_NE(JoinHuman(), nullptr);

    int bots[2] = {0, 0};
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (actor && actor->IsBot() && actor->GetTeam() >= 0 && actor->GetTeam() < 2) ++bots[actor->GetTeam()];
    }
    EXPECT_GT(bots[0], 0);
    EXPECT_GT(bots[1], 0);

    int winners = 0, frags = 0;
    float moved = 0.0f;
    for (int second = 0; second < 58; ++second) {
        SCOPED_TRACE(second);
        const float end = core().Time() + 1.0f;
        while (core().Time() < end - 1e-4f) {
            Frame(kBotMatchFrame);
            for (const auto& sent : Sent(MID_ROUND_END)) {
                standin::MessageDecoder read(core(), sent);
                if (read.Byte() == 1 && read.Long() >= 0) ++winners;
            }
            core().ClearSentMessages();
        }
        ASSERT_EQ(aiWorldManager::CheckSquads(), "");
        int fragsNow = 0;
        for (aiPlayer* bot = dynamic_cast<aiPlayer*>(ObjectLists::NextBot(nullptr)); bot;
             bot = dynamic_cast<aiPlayer*>(ObjectLists::NextBot(bot))) {
            ASSERT_TRUE(std::isfinite(bot->m_Position.x) && std::isfinite(bot->m_Position.z));
            moved = std::max(moved, std::fabs(bot->m_Position.x) + std::fabs(bot->m_Position.z));
            fragsNow += bot->GetFrags();
        }
        frags = std::max(frags, fragsNow);
    }
    EXPECT_GE(winners, 2) << "two rounds, each to a winner";
    EXPECT_GT(moved, 0.0f);
    EXPECT_GT(frags, 0) << "bots kill each other";
}

}  // namespace
