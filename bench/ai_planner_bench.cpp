// The world manager's planning on a level of 2000 objects: one patrol-branch
// update (the free bots' checkpoints and the eight collectors over the class
// lists the level start made) beside the same collectors walking every object
// of the world. The counter "share_of_33ms" is the update's cost over a 33 ms
// frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/bomb_objective.h"
#include "object/client_index_table.h"
#include "object/control_point.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "object/volumes.h"
#include "object/destructible.h"
#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr float kFrame = 0.033f;
// The level is filled to this total before the characters are made, so the "objects" counter can
// read higher.
constexpr int kObjects = 2000;

class PlannerBenchWorld {
public:
    PlannerBenchWorld() {
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &m_engine, &version);
        m_engine.RegisterClasses(classes, count);
        BindEngineInterfaces(&m_engine);
        g_pObjectDLLEngine = &m_engine;
        m_dir.Write("kestrane/logs/.keep", "");
        m_engine.GetCore().SetWriteRoot(m_dir.path().string());
        m_engine.GetCore().SetDataRoot(m_dir.path().string());
        m_engine.GetCore().SetRecording(false);
        ObjectLists::Reserve();
        ClientIndexTable::Clear();
        m_shell = new GameServerShell();
        // Writes 1, 0, 0, 0 from the game type offset on, which is the value 1 as a little-endian
        // 32-bit number.
        for (int i = 0; i < 4; ++i) m_shell->m_StartRecord[GameServerShell::kGameTypeOffset + i] = i == 0 ? 1 : 0;
        m_engine.CreateWorldObject({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
        m_engine.CreateWorldObject({"Team", {{"Name", "Blue"}, {"TeamID", "1"}}});
        TeamMgr::OnLevelStart();
        // A 5 x 5 grid, 150 units apart: k = 7 stands at x = 300, z = 150.
        for (int k = 0; k < 25; ++k) {
            standin::PropertyValues props = {{"Name", "wp" + std::to_string(k)},
                                             {"Pos", Describe(Vector3(static_cast<float>(k % 5) * 150.0f, 0.0f,
                                                                      static_cast<float>(k / 5) * 150.0f))},
                                             {"Radius", "100"}};
            // Picks k = 0, 6, 12, 18 and 24, the grid's diagonal, so five of the 25 waypoints are
            // checkpoints.
            if (k % 6 == 0) props.push_back({"CheckPointType", "BotCheckPoint"});
            m_engine.CreateWorldObject({"aiWayPoint", props});
        }
        // Level objects the collectors pass over: blueprints make up the count.
        while (Count() < kObjects) m_engine.CreateWorldObject({"Blueprint", {{"Name", "bp"}}});
        aiPathCache::Create("plannerbench");
        // Runs once the level's objects and the path cache exist; the characters made below are
        // announced one at a time through OnActorSpawned.
        aiWorldManager::LevelStart();
        for (int i = 0; i < 12; ++i) {
            ObjectCreateRecord record;
            record.m_UserData = kBotCreateMarker;
            auto* bot = dynamic_cast<aiPlayer*>(m_engine.CreateObject(m_engine.GetClass("aiPlayer"), &record));
            bot->CreateControllers();
            // Alternates the two team IDs created above, six bots to each.
            bot->SetTeam(i % 2);
            bot->m_Position = Vector3(static_cast<float>(i) * 50.0f, 37.0f, 300.0f);
            bot->SetLifeState(3);
            ObjectLists::AddPlayer(bot);
            aiWorldManager::OnActorSpawned(bot);
            bots.push_back(bot);
        }
        ObjectCreateRecord record;
        auto* human = dynamic_cast<Actor*>(m_engine.CreateObject(m_engine.GetClass("Actor"), &record));
        human->m_LifeState = 3;
        // The human's own handle serves as the entry, which makes the follower list non-empty
        // without tying up a bot.
        human->m_Followers.Insert(human->m_hObject);  // led: no joiner is sent
        aiWorldManager::OnActorSpawned(human);
    }
    // The objects go while the engine is still bound and the path cache, teams and lists still
    // exist; the global pointers are cleared last. The engine member itself is destroyed only
    // after this body.
    ~PlannerBenchWorld() {
        delete m_shell;
        m_engine.RemoveAllObjects();
        aiWorldManager::Shutdown();
        aiPathCache::Free();
        TeamMgr::Clear();
        ObjectLists::Free();
        ClientIndexTable::Clear();
        FreeClassArray();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }
    // Walks the whole world on every call, which makes the constructor's fill loop quadratic;
    // neither caller runs it inside a timed section.
    int Count() {
        int n = 0;
        WorldObjectWalk walk;
        for (ObjectHandle o = walk.Next(); o; o = walk.Next()) ++n;
        return n;
    }
    static std::string Describe(const Vector3& v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }
    // Every bot free again, as the frame after a hold ends.
    void FreeBots() {
        // Goals and pending events left from the previous update would otherwise carry over into
        // the next iteration.
        for (aiPlayer* bot : bots) {
            bot->m_GoalNode = -1;
            bot->m_LastGoal = -1;
            bot->m_PendingEvents = 0;
            bot->EnterStateRow(0);
        }
    }

    // Borrowed pointers: the engine's objects are removed in the destructor, not through this
    // list.
    std::vector<aiPlayer*> bots;

private:
    // Declared before the engine so that it is destroyed after it, as the engine's data and write
    // roots point into this folder.
    kntest::TempDir m_dir;
    standin::ServerEngine m_engine;
    GameServerShell* m_shell = nullptr;
};

void BM_AiPlannerPatrolUpdate(benchmark::State& state) {
    PlannerBenchWorld world;
    double seconds = 0.0;
    for (auto _ : state) {
        world.FreeBots();
        // The clock starts after FreeBots, so "share_of_33ms" leaves the reset out, while the
        // benchmark's own reported time includes it.
        const auto start = std::chrono::steady_clock::now();
        aiWorldManager::Update();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Mean seconds per update over the frame length: 0.5 s over 1000 iterations is 0.0005 s, a
    // share of about 0.015.
    state.counters["share_of_33ms"] = seconds / static_cast<double>(state.iterations()) / kFrame;
    state.counters["objects"] = world.Count();
}
BENCHMARK(BM_AiPlannerPatrolUpdate)->Unit(benchmark::kMicrosecond);

// The eight collectors as whole-world walks, one per collector, for comparison.
void BM_AiCollectorsWalkingEveryObject(benchmark::State& state) {
    PlannerBenchWorld world;
    for (auto _ : state) {
        int found = 0;
        for (int collector = 0; collector < 8; ++collector) {
            // A fresh walk for each pass, since the previous one has run to its end.
            WorldObjectWalk walk;
            for (ObjectHandle o = walk.Next(); o; o = walk.Next()) {
                ObjectEntryPoints* game = g_pEngine->HandleToObject(o);
                // The casts short-circuit, so a match stops early, while a blueprint fails all
                // six; an object adds at most one per pass.
                found += dynamic_cast<ControlPoint*>(game) != nullptr || dynamic_cast<DestructibleModel*>(game) != nullptr ||
                         dynamic_cast<CaptureObject*>(game) != nullptr || dynamic_cast<Bomb*>(game) != nullptr ||
                         dynamic_cast<Sector*>(game) != nullptr || dynamic_cast<aiPlayer*>(game) != nullptr;
            }
        }
        // Keeps the compiler from dropping the walks, whose result nothing else uses.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AiCollectorsWalkingEveryObject)->Unit(benchmark::kMicrosecond);

}  // namespace
