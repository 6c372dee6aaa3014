// A frame of the local player and the 36 remote characters, all within 5 m
// of the camera (eyes run) against all beyond 40 m, timed in the same run.
// Neither allocates: the allocation counter of counting_allocator.cpp is
// reported and must read 0. No wounds bleed: their effects are the effects
// manager's, benchmarked on their own, and each new sprite piece is a new
// engine object, for which the stand-in engine allocates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "bench/temporary_folder.h"
#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

class PlayersWorld {
public:
    PlayersWorld() {
        m_engine.SetDrawLogging(false);
        m_engine.GetCore().SetRecording(false);
        sndsys::SetCallLogging(false);
        GetClientShellFunctions(&m_create, &m_destroy);
        m_shell = static_cast<GameClientShell*>(m_create(&m_engine));
        RenderMode mode;
        GameIdentifier identifier;
        m_shell->OnEngineInitialized(&mode, &identifier);
        m_shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        m_shell->PreLoadWorld("worlds/bench.dat");
        m_shell->OnEnterWorld();
        m_engine.GetCore().AddFloor(0.0f);
        m_player = m_shell->GetPlayerClient();
        m_player->SetLifeState(3);
        auto message = m_engine.GetCore().NewMessage();
        message->WriteByte(0);
        message->WriteDWord(0);
        message->WriteFloat(1.0f);
        auto bytes = m_engine.GetCore().BytesOf(message.get());
        auto reader = m_engine.GetCore().MakeReader(bytes);
        m_shell->OnMessage(MID_SPECIALTY_CHANGED, reader.get());
        g_pEngine->SetObjectPos(m_shell->GetCamera(), Vector3());
        Transform eye;
        eye.m_Pos = Vector3(0.0f, 60.0f, 5.0f);
        m_engine.GetCore().SetModelSocket("m/s.abc", "eyeball", eye);
        for (int8_t index = 0; index < kOtherPlayerCount; ++index) {
            OtherPlayerClient* other = m_shell->AssignOtherPlayer(index);
            ObjectCreateRecord record;
            std::strncpy(record.m_Filename, "m/s.abc", sizeof(record.m_Filename) - 1);  // a short name
            ObjectHandle model = m_engine.GetCore().CreatePlainObject(record);
            g_pEngineCommon->SetObjectFlags(model, 0, 0x1);
            other->SetLifeState(3);
            other->SetModelObject(model);
            m_models[index] = model;
        }
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
    }
    ~PlayersWorld() {
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }
    // The characters on a ring of that radius around the camera.
    void PlaceAt(float radius) {
        for (int i = 0; i < kOtherPlayerCount; ++i) {
            const float angle = static_cast<float>(i) * 6.2831853f / kOtherPlayerCount;
            g_pEngine->SetObjectPos(m_models[i], Vector3(radius * std::sin(angle), 0.0f, radius * std::cos(angle)));
        }
    }
    void Frame() {
        m_time += 1.0f / 60.0f;
        m_engine.GetCore().SetTime(m_time);
        m_player->Update();
        for (OtherPlayerClient& other : m_shell->m_OtherPlayers) other.Update();
    }

private:
    kn_bench::TemporaryFolder m_folder;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
    PlayerClient* m_player = nullptr;
    ObjectHandle m_models[kOtherPlayerCount] = {};
    float m_time = 10.0f;
};

void BM_LocalAndRemotePlayersNearAgainstFar(benchmark::State& state) {
    PlayersWorld world;
    constexpr int kFrames = 64;
    double nearNs = 0.0, farNs = 0.0;
    int rounds = 0;
    world.PlaceAt(300.0f);
    for (int i = 0; i < 60; ++i) world.Frame();  // eyes painted, searches running
    world.PlaceAt(3500.0f);
    for (int i = 0; i < 60; ++i) world.Frame();  // eyes removed
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        world.PlaceAt(300.0f);
        nearNs += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        world.PlaceAt(3500.0f);
        farNs += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        ++rounds;
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["near_ns"] = nearNs / rounds;
    state.counters["far_ns"] = farNs / rounds;
    state.counters["ratio"] = nearNs / farNs;
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_LocalAndRemotePlayersNearAgainstFar);

}  // namespace
