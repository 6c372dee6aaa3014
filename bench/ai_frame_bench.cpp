// The AI's share of a server frame: 8 bots (idle: no human has spawned, so
// nothing is planned for them) and 4 police officers walking routes between checkpoints on a 5 x 5
// waypoint grid with a floor, character movement on. One iteration is one
// 33 ms server frame; the counter "share_of_33ms" is the frame's cost over
// 33 ms (the AI's think, perception, controls and movement, and the stand-in
// engine's work for them). Beside it: one perception tick of a bot with 12
// characters in range, and one segment test of the same stand-in engine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr float kFrame = 0.033f;

class AiBenchWorld {
public:
    AiBenchWorld() {
        int count = 0, version = 0;
        ClassDefinition** classes = ObjectDLLSetup(&count, &m_engine, &version);
        m_engine.RegisterClasses(classes, count);
        BindEngineInterfaces(&m_engine);
        g_pObjectDLLEngine = &m_engine;
        m_engine.GetCore().SetWriteRoot(m_dir.path().string());
        m_engine.GetCore().SetDataRoot(m_dir.path().string());
        m_engine.GetCore().SetRecording(false);
        ObjectLists::Reserve();
        ClientIndexTable::Clear();
        standin::Core& core = m_engine.GetCore();
        core.AddFloor(0.0f);
        core.SetWorldPhysics(true);
        m_engine.Physics()->SetGravity(20.0f);

        m_engine.CreateWorldObject({"Team", {{"Name", "Red"}, {"TeamID", "0"}}});
        TeamMgr::OnLevelStart();
        for (int k = 0; k < 25; ++k) {
            standin::PropertyValues props = {{"Name", "wp" + std::to_string(k)},
                                             {"Pos", Describe(Vector3(static_cast<float>(k % 5) * 150.0f, 0.0f,
                                                                      static_cast<float>(k / 5) * 150.0f))},
                                             {"Radius", "100"}};
            if (k == 0 || k == 12 || k == 24) {
                props.push_back({"CheckPointType", "NPCCheckPoint"});
                props.push_back({"TeamLink", "Red"});
            }
            m_engine.CreateWorldObject({"aiWayPoint", props});
        }
        aiPathCache::Create("aibench");
        aiWorldManager::LevelStart();

        for (int i = 0; i < 8; ++i) {
            ObjectCreateRecord record;
            record.m_UserData = kBotCreateMarker;
            auto* bot = dynamic_cast<aiPlayer*>(m_engine.CreateObject(m_engine.GetClass("aiPlayer"), &record));
            bot->CreateControllers();
            bot->SetPlayerIndex(ClientIndexTable::Assign(bot, false));
            ObjectLists::AddPlayer(bot);
            m_engine.SetObjectPos(bot->m_hObject, Vector3(static_cast<float>(i) * 60.0f, 37.0f, 300.0f));
            bot->SetLifeState(3);
            bots.push_back(bot);
        }
        for (int i = 0; i < 4; ++i) {
            const Vector3 at(static_cast<float>(i) * 150.0f + 20.0f, 37.0f, 20.0f);
            const ObjectHandle handle = m_engine.CreateWorldObject(
                {"aiPlayer", {{"AIType", "Police"}, {"NoGun", "1"}, {"AlliedTeam", "Red"}, {"Pos", Describe(at)}}});
            auto* police = dynamic_cast<aiPlayer*>(m_engine.HandleToObject(handle));
            police->CreateControllers();
            npcs.push_back(police);
        }
        for (int frame = 0; frame < 60; ++frame) m_engine.RunFrame(kFrame);  // every update under way
    }
    ~AiBenchWorld() {
        m_engine.RemoveAllObjects();
        aiPathCache::Free();
        TeamMgr::Clear();
        ObjectLists::Free();
        ClientIndexTable::Clear();
        FreeClassArray();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }

    standin::ServerEngine& engine() { return m_engine; }
    static std::string Describe(const Vector3& v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    }

    std::vector<aiPlayer*> bots;
    std::vector<aiPlayer*> npcs;

private:
    kntest::TempDir m_dir;
    standin::ServerEngine m_engine;
};

void BM_AiServerFrame(benchmark::State& state) {
    AiBenchWorld world;
    double seconds = 0.0;
    int64_t walking = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.engine().RunFrame(kFrame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const aiPlayer* npc : world.npcs) walking += npc->m_State == AISTATE_GOTO;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["share_of_33ms"] = seconds / frames / kFrame;
    state.counters["npcs_walking"] = static_cast<double>(walking) / frames;
}
BENCHMARK(BM_AiServerFrame)->Unit(benchmark::kMicrosecond);

// A bot and 12 characters within its sight: one rebuild of its nearby list.
void BM_AiPerceptionTick(benchmark::State& state) {
    AiBenchWorld world;
    aiPlayer* bot = world.bots[0];
    // The 7 other bots, the 4 officers and one more character.
    ObjectCreateRecord record;
    auto* extra = dynamic_cast<Actor*>(world.engine().CreateObject(world.engine().GetClass("Actor"), &record));
    extra->m_LifeState = 3;
    extra->m_Position = Vector3(100.0f, 37.0f, 100.0f);
    ObjectLists::AddPlayer(extra);
    int32_t seen = 0;
    for (auto _ : state) {
        bot->m_NextPerception = 0.0f;
        bot->m_LifeState = 3;
        bot->Think();
        ObjectHandle nearby[aiPlayer::kMaxNearby];
        seen = bot->GetNearbyCharacters(nearby, aiPlayer::kMaxNearby);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["in_range"] = seen;
}
BENCHMARK(BM_AiPerceptionTick)->Unit(benchmark::kNanosecond);

// One segment test of the same engine, for scale.
void BM_AiSegmentTest(benchmark::State& state) {
    AiBenchWorld world;
    SegmentQuery query;
    query.m_From = Vector3(0.0f, 60.0f, 0.0f);
    query.m_To = Vector3(600.0f, 60.0f, 600.0f);
    for (auto _ : state) {
        SegmentHit hit;
        benchmark::DoNotOptimize(world.engine().IntersectSegment(query, &hit));
    }
}
BENCHMARK(BM_AiSegmentTest)->Unit(benchmark::kNanosecond);

}  // namespace
