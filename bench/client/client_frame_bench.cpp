// The client's frame: one with the world active and a local player (every
// step, the clock check included) against one while a world loads (the first
// three steps), timed in the same run. Neither allocates: the allocation
// counter of counting_allocator.cpp is reported and must read 0.
#include <benchmark/benchmark.h>


#include "bench/temporary_folder.h"
#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/player_client.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

class ClientWorld {
public:
    ClientWorld() {
        m_engine.SetDrawLogging(false);
        m_engine.GetCore().SetRecording(false);
        sndsys::SetCallLogging(false);
        GetClientShellFunctions(&m_create, &m_destroy);
        m_shell = static_cast<GameClientShell*>(m_create(&m_engine));
        RenderMode mode;
        GameIdentifier identifier;
        m_shell->OnEngineInitialized(&mode, &identifier);
        m_shell->PreLoadWorld("worlds/bench.dat");
        m_shell->GetGameStartInfo().SetGameMode(kGameModeLocal);
        m_shell->GetPlayerClient()->SetLifeState(3);
        for (int8_t index = 0; index < 8; ++index) m_shell->AssignOtherPlayer(index);
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
    }
    ~ClientWorld() {
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }
    void SetActive(bool active) {
        m_shell->SetWorldActive(active ? 1 : 0);
        g_bWorldLoading = active ? 0 : 1;
    }
    void Frame() { m_shell->Update(); }

private:
    kn_bench::TemporaryFolder m_folder;  // the shell writes its profile, settings and log there
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
};

void BM_ClientFrameActiveAgainstLoading(benchmark::State& state) {
    ClientWorld world;
    constexpr int kFrames = 64;
    double active = 0.0, loading = 0.0;
    int rounds = 0;
    world.SetActive(true);
    world.Frame();  // warm
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        world.SetActive(false);
        loading += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        world.SetActive(true);
        active += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        ++rounds;
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["active_ns"] = active / rounds;
    state.counters["loading_ns"] = loading / rounds;
    state.counters["ratio"] = active / loading;
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_ClientFrameActiveAgainstLoading);

}  // namespace

BENCHMARK_MAIN();
