// The client's server messages: a MID_PLAYER_INFO (151) through the three
// readers against an id the dispatch table has no row for, timed in the same
// run (the ratio is reported), and the read of a 2000-object world file.
// Neither allocates beyond the engine's own strings and file stream: the
// allocation counter of counting_allocator.cpp is reported per operation.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "bench/counting_allocator.h"
#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/player_client.h"
#include "common/message_ids.h"
#include "common/world_object_reader.h"
#include "platform/standin/standin.h"

namespace {

constexpr uint8_t kUnlistedId = 120;  // no row in the dispatch table

class MessageWorld {
public:
    MessageWorld() : m_started(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_bench_XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
        if (!m_path.empty() && chdir(m_path.c_str()) != 0) m_path.clear();
        m_engine.SetDrawLogging(false);
        m_engine.GetCore().SetRecording(false);
        GetClientShellFunctions(&m_create, &m_destroy);
        m_shell = static_cast<GameClientShell*>(m_create(&m_engine));
        RenderMode mode;
        GameIdentifier identifier;
        m_shell->OnEngineInitialized(&mode, &identifier);
        m_shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        m_shell->PreLoadWorld("worlds/bench.dat");
        m_shell->GetPlayerClient()->SetPlayerIndex(0);
        OtherPlayerClient* other = m_shell->AssignOtherPlayer(3);
        other->SetName("Three");
        other->SetTeam(1);
        other->SetSpecialty(2);
    }
    ~MessageWorld() {
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
        std::error_code ec;
        std::filesystem::current_path(m_started, ec);
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    standin::Core& Core() { return m_engine.GetCore(); }
    GameClientShell& Shell() { return *m_shell; }

    // A player entry for character 3 that changes nothing but its health.
    std::unique_ptr<EngineMessage> PlayerInfo() {
        auto message = Core().NewMessage();
        message->WriteByte(3);
        message->WriteDWord(20);
        message->WriteString("Three");
        message->WriteDWord(0);
        message->WriteDWord(0);
        message->WriteDWord(1);
        message->WriteDWord(2);
        message->WriteFloat(90.0f);
        message->WriteFloat(100.0f);
        message->WriteByte(3);
        return Core().MakeReader(Core().BytesOf(message.get()));
    }

private:
    std::filesystem::path m_started;
    std::string m_path;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
};

// Thread CPU time, so that a busy machine does not skew the ratio.
double CpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double TimeMessages(GameClientShell& shell, EngineMessage* reader, uint8_t id, int count) {
    const double start = CpuNanoseconds();
    for (int i = 0; i < count; ++i) {
        reader->ResetRead();
        shell.OnMessage(id, reader);
    }
    return (CpuNanoseconds() - start) / count;
}

void BM_PlayerInfoAgainstUnlistedId(benchmark::State& state) {
    MessageWorld world;
    auto info = world.PlayerInfo();
    auto unlisted = world.PlayerInfo();
    constexpr int kMessages = 256;
    TimeMessages(world.Shell(), info.get(), MID_PLAYER_INFO, 1);  // warm
    double player = 0.0, ignored = 0.0;
    int rounds = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        ignored += TimeMessages(world.Shell(), unlisted.get(), kUnlistedId, kMessages);
        const uint64_t before = kn_bench::AllocationCount();
        player += TimeMessages(world.Shell(), info.get(), MID_PLAYER_INFO, kMessages);
        allocations += kn_bench::AllocationCount() - before;
        ++rounds;
    }
    state.counters["player_info_ns"] = player / rounds;
    state.counters["unlisted_ns"] = ignored / rounds;
    state.counters["ratio"] = player / ignored;
    // The stand-in's string of the name is the only allocation a message makes.
    state.counters["allocations_per_message"] = static_cast<double>(allocations) / (rounds * kMessages);
}
BENCHMARK(BM_PlayerInfoAgainstUnlistedId);

int g_ObjectsSeen = 0;
void CountObject(ObjectCreateRecord*) {
    PropertyValue value;
    WorldObjectReader::GetProperty("Sound", &value);
    ++g_ObjectsSeen;
}

void BM_ReadWorldFile2000Objects(benchmark::State& state) {
    MessageWorld world;
    std::vector<standin::WorldFileObject> objects;
    for (int i = 0; i < 2000; ++i) {
        objects.push_back({"Speaker",
                           {standin::WorldVector("Pos", {float(i), 0, 0}), standin::WorldText("Name", "speaker"),
                            standin::WorldText("Sound", "sounds/a.wav"), standin::WorldReal("Volume", 80),
                            standin::WorldBool("OnByDefault", true)}});
    }
    world.Core().SetVirtualFile("worlds/big.dat", standin::BuildWorldFile(objects));
    WorldObjectReader::ReadWorld("worlds/big", CountObject);  // warm: the property buffer grows once
    uint64_t allocations = 0;
    int reads = 0;
    for (auto _ : state) {
        g_ObjectsSeen = 0;
        const uint64_t before = kn_bench::AllocationCount();
        WorldObjectReader::ReadWorld("worlds/big", CountObject);
        allocations += kn_bench::AllocationCount() - before;
        ++reads;
        if (g_ObjectsSeen != 2000) state.SkipWithError("objects missed");
    }
    state.counters["allocations_per_read"] = static_cast<double>(allocations) / reads;
}
BENCHMARK(BM_ReadWorldFile2000Objects);

}  // namespace
