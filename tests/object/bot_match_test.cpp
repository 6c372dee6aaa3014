// The main job's bot match in process: the sample world as a local game
// (type 3), one human on a fake client and twelve bots (the default six
// specialties on each team; one more player than a team's insertion points),
// 33 ms frames, one seed. Rounds are played to a winner until the round limit
// changes the level to the same map, whose start loads the paths the first
// start saved. A watch checks the match as it runs; a second run gives the
// same state every second; at the end nothing the match made is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "common/util.h"
#include "object/ai_services.h"
#include "tests/object/match_world.h"
#include "tests/support/ai_match.h"

namespace {

using kntest::MatchWorld;

constexpr float kBotMatchFrame = 0.033f;
constexpr uint32_t kBotMatchSeed = 0x2A2Au;
constexpr int32_t kBotMatchRounds = 3;
constexpr float kBotMatchRoundLimit = 20.0f;  // the sample world's ScenarioTime
constexpr const char* kPathsLoaded = "Paths loaded from file, instead of calculated.\n";

struct BotMatchOutcome {
    kntest::MatchRecord record;
    int bots[2] = {0, 0};
    bool pathsLoaded = false;
    size_t objectsLeft = 0, stringsLeft = 0, stringsBefore = 0;
};

class BotMatchTest : public MatchWorld {
protected:
    void SetUp() override {
        // The attributes go first: the server shell reads the animation tables as it starts.
        const std::filesystem::path source(kntest::SourceData());
        const auto overwrite = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
        std::filesystem::create_directories(m_dir.path() / "kestrane/attributes");
        std::filesystem::copy(source / "kestrane/attributes", m_dir.path() / "kestrane/attributes", overwrite);
        // No mission of this map: the level start adds the default twelve bots.
        m_dir.Write("kestrane/attributes/singleplayer.txt", "VERSION 2\nNUM_SP_MISSIONS 0\n");
        MatchWorld::SetUp();
        UTIL_SetSeedClock([] { return kBotMatchSeed; });  // one seed: the same match every run
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &engine, &version);
        engine.RegisterClasses(classes, count);
        std::filesystem::create_directories(m_dir.path() / "worlds");
        std::filesystem::copy_file(source / "worlds/sample.world", m_dir.path() / "worlds/sample.world",
                                   std::filesystem::copy_options::overwrite_existing);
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

    // The whole match: rounds until the level changes and the same map starts again.
    BotMatchOutcome Play() {
        BotMatchOutcome out;
        out.stringsBefore = core().LiveStringCount();
        // Both runs start from the same clock: timers near a frame's edge would otherwise fall apart.
        core().SetTime(0.0f);
        // The round limit switches to the map list's only map; the level's file lets the cache save and load.
        Settings("numrounds " + std::to_string(kBotMatchRounds) + "\nnummaps 1\nmap0 worlds/sample\n");
        std::vector<standin::WorldObjectDesc> world;
        EXPECT_TRUE(engine.LoadWorldDescription("worlds/sample.world", &world));
        const std::vector<uint8_t> file = standin::BuildWorldFile(standin::WorldFileFromDescription(world));
        m_dir.Write("kestrane/worlds/sample.dat", std::string(file.begin(), file.end()));
        std::filesystem::remove(m_dir.path() / "kestrane/worlds/sample.AI");

        engine.UseBrushGround(world);  // the host's characters walk on the courtyard's floor
        Start(world, 3, "worlds/sample");
        Run(1.0f);  // the level start adds the bots first
        EXPECT_NE(JoinHuman(), nullptr);
        for (Actor* actor : kntest::ListedCharacters())
            if (actor->IsBot() && actor->GetTeam() >= 0 && actor->GetTeam() < 2) ++out.bots[actor->GetTeam()];

        // The courtyard's floor has no walls round it: bots that run from a grenade, or chase one
        // who did, walk on past its edge. A character standing beyond the sky box (4096 each way)
        // or off the floor's height has left the world.
        kntest::MatchWatch watch(core(), Vector3(-4096.0f, -100.0f, -4096.0f), Vector3(4096.0f, 400.0f, 4096.0f));
        core().ClearConsoleLines();
        for (int frame = 0; frame < 6000 && !out.pathsLoaded; ++frame) {
            Frame(kBotMatchFrame);
            watch.AfterFrame();
            const auto& lines = core().ConsoleLines();
            out.pathsLoaded = std::find(lines.begin(), lines.end(), kPathsLoaded) != lines.end();
            core().ClearConsoleLines();
        }
        out.record = watch.record;

        engine.SetShell(nullptr);
        delete m_shell;
        m_shell = nullptr;
        engine.RemoveAllObjects();
        core().FlushRemovals();
        out.objectsLeft = core().LiveObjectCount();
        out.stringsLeft = core().LiveStringCount();
        return out;
    }
};

TEST_F(BotMatchTest, TwelveBotsPlayRoundsToAWinnerThenTheSameMapLoadsItsPaths) {
    const BotMatchOutcome first = Play();
    const kntest::MatchRecord& r = first.record;
    EXPECT_EQ(first.bots[0], 6);
    EXPECT_EQ(first.bots[1], 6);
    ASSERT_EQ(r.winners.size(), static_cast<size_t>(kBotMatchRounds));
    for (size_t i = 0; i < r.winners.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(r.winners[i], 0) << "a round to a winner";
        EXPECT_LE(r.roundLengths[i], kBotMatchRoundLimit + 1.0f) << "within its limit";
    }
    EXPECT_TRUE(first.pathsLoaded) << "the level change loads the paths the first start saved";
    EXPECT_GT(r.kills, 0);
    EXPECT_LE(r.suicides * 4, r.kills) << "few suicides";
    // Red takes the middle within seconds of the insertion in these rounds: too
    // short for a medic or recon to cover ground in, so idle rounds are left out.
    EXPECT_EQ(r.Faults(false), std::vector<std::string>{});
    EXPECT_EQ(first.objectsLeft, 0u);
    EXPECT_EQ(first.stringsLeft, first.stringsBefore);

    TearDown();
    SetUp();
    const BotMatchOutcome second = Play();
    EXPECT_EQ(second.record.hashes, r.hashes) << "one seed, one match";
    EXPECT_EQ(second.record.kills, r.kills);
}

}  // namespace
