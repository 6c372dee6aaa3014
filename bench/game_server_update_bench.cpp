// The shell's frame update with 24 players in four teams, all in play: the
// round and spawn-wave checks, the per-frame subsystems, the end-of-map and
// vote checks and the ping list every 3 s (argument 1: the ping list in every
// frame, the heaviest frame). It allocates nothing (the counter must read 0);
// a 33 ms frame gives it 5 % (1.65 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_server.h"
#include "bench/counting_allocator.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/scenario_mgr.h"
#include "object/spawning.h"
#include "object/team.h"
#include "platform/standin/standin.h"

namespace {

// 24 players over four teams make six per team, one for each insertion point.
constexpr int kUpdatePlayers = 24;
constexpr int kUpdateTeams = 4;
constexpr float kUpdateFrame = 1.0f / 30.0f;

// Four teams with an insertion manager of six points and a spawn group each.
std::vector<standin::WorldObjectDesc> UpdateBenchWorld() {
    std::vector<standin::WorldObjectDesc> world;
    for (int t = 0; t < kUpdateTeams; ++t) {
        const std::string id = std::to_string(t), in = "In" + id, wave = "Wave" + id;
        // Objects refer to each other by name: team 1 points at managers In1 and Wave1, so these
        // strings must match the Name values pushed below.
        world.push_back({"Team", {{"Name", "Team" + id}, {"TeamID", id}, {"InitialSpawn", in}, {"TTD1", wave}}});
        world.push_back({"SpawnManager", {{"Name", in}, {"Time", "1"}, {"DeployTime", "1"}}});
        world.push_back({"SpawnManager", {{"Name", wave}, {"Active", "1"}}});
        // Team 1 gets points In10 to In15 at x = 500, with z running from 0 to 300 in steps of 60.
        for (int p = 0; p < 6; ++p)
            world.push_back({"SpawnPoint", {{"Name", in + std::to_string(p)}, {"AttachToSpawnManager", in},
                                            {"Pos", std::to_string(t * 500) + " 0 " + std::to_string(p * 60)}}});
        world.push_back({"SpawnPoint", {{"Name", wave + "P"}, {"AttachToSpawnManager", wave}}});
    }
    // The long scenario time keeps the round from running out under the benchmark, which checks
    // for that at its end.
    world.push_back({"Scenario", {{"Name", "Long"}, {"ScenarioTime", "1000000"}}});
    return world;
}

class UpdateBenchServer : public kn_bench::BenchServer {
public:
    UpdateBenchServer()
        : BenchServer("timelimit 100000\nkickafktime 0\n",
                      {&g_ClassDef_BaseClass, &g_ClassDef_BaseVirtual, &g_ClassDef_Actor, &g_ClassDef_Player,
                       &g_ClassDef_Team, &g_ClassDef_StartPoint, &g_ClassDef_SpawnObject, &g_ClassDef_SpawnPoint,
                       &g_ClassDef_SpawnManager, &g_ClassDef_Scenario},
                      UpdateBenchWorld()) {
        m_engine.RunFrame(kUpdateFrame);
        for (int i = 0; i < kUpdatePlayers; ++i) {
            const ClientHandle client = m_engine.AddClient(static_cast<uint32_t>(i + 1), "Bench");
            m_engine.EnterWorld(client);
            // Players are dealt round the teams in turn. As 4 and 6 share a factor, team 0 sends
            // only the state values 0, 4 and 2, each twice, and team 1 only 1, 5 and 3.
            Send(client, MID_TEAM_CHANGE, i % kUpdateTeams);
            Send(client, MID_CLIENT_STATE, i % 6);
            Send(client, MID_SELECT_SPECIALTY, -1);
            m_engine.SetClientPing(client, 0.05f);
        }
        // 150 frames are 5 simulated seconds, in which the players should spawn. Nothing is
        // checked here; the benchmark calls Playing() for that.
        for (int frame = 0; frame < 150; ++frame) m_engine.RunFrame(kUpdateFrame);
    }

    // Hands a message straight to the shell's handler. A negative value sends an empty body, as
    // for MID_SELECT_SPECIALTY above. ResetRead puts the read position back to the start before
    // the handler reads.
    void Send(ClientHandle client, uint8_t id, int32_t value) {
        auto message = m_engine.GetCore().NewMessage();
        if (value >= 0) message->WriteDWord(static_cast<uint32_t>(value));
        message->ResetRead();
        static_cast<ServerShellBase*>(m_shell)->OnMessage(client, id, message.get());
    }
    // Walks the player list from its head (null asks for the first) and counts those in life state
    // 3.
    int Playing() {
        int alive = 0;
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            alive += c->GetLifeState() == 3 ? 1 : 0;
        return alive;
    }
};

void BM_GameServerShellUpdate24(benchmark::State& state) {
    UpdateBenchServer server;
    // Without this check a failed spawn would go unnoticed and the timing would describe a lighter
    // frame.
    if (server.Playing() != kUpdatePlayers || TeamMgr::GetTeamCount() != kUpdateTeams) {
        state.SkipWithError("the players did not all spawn in four teams");
        return;
    }
    standin::Core& core = server.m_engine.GetCore();
    core.SetRecording(false);
    core.SetFrameTime(kUpdateFrame);
    // Continues from the time the setup reached, so the clock never jumps back. From here Update
    // is called directly instead of through RunFrame, so each step must set the time itself.
    float now = core.Time();
    // 200 frames cover about 6.7 simulated seconds, enough for two 3 s ping intervals.
    for (int i = 0; i < 200; ++i) {  // a ping list or two to warm the message pool
        core.SetTime(now += kUpdateFrame);
        server.m_shell->Update(kUpdateFrame);
    }
    const uint64_t before = kn_bench::AllocationCount();
    const bool pingEveryFrame = state.range(0) != 0;
    for (auto _ : state) {
        core.SetTime(now += kUpdateFrame);
        // Filling the accumulator before each update makes the ping list due in that frame. With
        // argument 0 it falls due about once in 90 frames.
        if (pingEveryFrame) server.m_shell->m_PingAccumulator = GameServerShell::kPingInterval;
        server.m_shell->Update(kUpdateFrame);
        benchmark::ClobberMemory();
    }
    // Taken before the counters are written, since adding to them allocates.
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("the frame update allocated");
    // Simulated time advances 1/30 s per iteration however fast the loop runs, so 300000
    // iterations span 10000 s. A round that ended on the way would have changed the work being
    // timed, and the result is rejected.
    if (ScenarioMgr::IsEndDelay() || ScenarioMgr::IsRoundOver()) state.SkipWithError("the round ended while measured");
}
// Argument 0 keeps the normal ping interval; argument 1 forces the list in each frame.
BENCHMARK(BM_GameServerShellUpdate24)->Arg(0)->Arg(1);

}  // namespace
