// The voice relay: 8 speakers (two in each of four teams) heard by 24
// listeners, one packet each per period: decode, mix per listener, one
// encode per distinct listener set and the sends. One stand-in packet holds
// 900 samples (112.5 ms at 8 kHz); the counter "seconds_per_20ms_audio" scales the time
// to 20 ms of audio. Beside it, a plain copy of the same decoded audio to
// every listener. Both allocate nothing. And the server-list reporter's
// answer to "\status\" with 24 players of long names (no allocation either).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_server.h"
#include "bench/counting_allocator.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "object/voice_relay.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"
#include "serverlist/query_reporter.h"

namespace {

constexpr int kVoiceListeners = 24;
constexpr int kVoiceSpeakers = 8;
constexpr double kPacketMs = 900.0 / 8.0;

// The sound layer starts afresh before the server's relay opens it.
struct VoiceBenchSoundReset {
    VoiceBenchSoundReset() { sndsys::Reset(); }
};

class VoiceBenchServer : private VoiceBenchSoundReset, public kn_bench::BenchServer {
public:
    VoiceBenchServer()
        : BenchServer("voip 1\nkickafktime 0\nqueryport 0\n",
                      {&g_ClassDef_BaseClass, &g_ClassDef_BaseVirtual, &g_ClassDef_Actor, &g_ClassDef_Player}, {}) {
        for (int i = 0; i < kVoiceListeners; ++i) {
            const ClientHandle client = m_engine.AddClient(static_cast<uint32_t>(i + 1), "Bench");
            m_engine.EnterWorld(client);
            Player* player = ClientMessages::GetPlayer(client);
            if (!player) continue;
            player->m_Team = i % 4;
            player->m_LifeState = 3;
            m_players.push_back(player);
        }
    }

    std::vector<Player*> m_players;
};

void BM_VoiceRelayFlush(benchmark::State& state) {
    VoiceBenchServer server;
    if (static_cast<int>(server.m_players.size()) != kVoiceListeners || !VoiceRelay::IsInitialised()) {
        state.SkipWithError("the server did not start with 24 players and a relay");
        return;
    }
    server.m_engine.GetCore().SetRecording(false);
    uint8_t packets[kVoiceSpeakers][VoiceRelay::kPacketBytes] = {};
    for (int s = 0; s < kVoiceSpeakers; ++s) {
        packets[s][0] = 0x24;
        packets[s][1] = 900 & 0xff;
        packets[s][2] = 900 >> 8;
        packets[s][3 + s] = 40;
    }
    // Speakers: the first two players of each team (players 0-7).
    auto round = [&] {
        for (int s = 0; s < kVoiceSpeakers; ++s)
            VoiceRelay::ReceiveVoice(server.m_players[s], 1, packets[s], VoiceRelay::kPacketBytes);
    };
    float now = 0.0f;
    for (int i = 0; i < 20; ++i) {  // warm the message pool and the codec's buffers
        server.m_engine.GetCore().SetTime(now += 0.125f);
        round();
    }
    const int32_t encodes = VoiceRelay::EncodeCount();
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        server.m_engine.GetCore().SetTime(now += 0.125f);
        round();
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["encodes_per_round"] =
        static_cast<double>(VoiceRelay::EncodeCount() - encodes) / static_cast<double>(state.iterations());
    state.counters["seconds_per_20ms_audio"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPacketMs / 20.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (allocations != 0) state.SkipWithError("the relay allocated");
}
BENCHMARK(BM_VoiceRelayFlush)->Unit(benchmark::kMicrosecond);

// The same decoded audio (8 speakers x 900 samples) copied to each of 24 listeners.
void BM_VoiceAudioMemcpy(benchmark::State& state) {
    static int16_t decoded[kVoiceSpeakers][900];
    static int16_t out[kVoiceListeners][kVoiceSpeakers][900];
    for (int s = 0; s < kVoiceSpeakers; ++s) std::memset(decoded[s], s + 1, sizeof(decoded[s]));
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        for (int l = 0; l < kVoiceListeners; ++l)
            for (int s = 0; s < kVoiceSpeakers; ++s) std::memcpy(out[l][s], decoded[s], sizeof(decoded[s]));
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(kn_bench::AllocationCount() - before);
    state.counters["seconds_per_20ms_audio"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPacketMs / 20.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceAudioMemcpy)->Unit(benchmark::kMicrosecond);

int64_t g_StatusBytes = 0;
void CountStatusBytes(const char*, int32_t length, const os::SocketAddress&, void*) { g_StatusBytes += length; }

void BM_QueryStatus24(benchmark::State& state) {
    VoiceBenchServer server;
    if (static_cast<int>(server.m_players.size()) != kVoiceListeners || g_QueryReporter.GetPort() == 0) {
        state.SkipWithError("the server did not start with 24 players and a query socket");
        return;
    }
    for (Player* player : server.m_players) player->SetName("A rather long name of thirty!");
    g_QueryReporter.SetSendHook(CountStatusBytes, nullptr);
    const os::SocketAddress browser{os::kLoopbackAddress, 40000};
    g_QueryReporter.ParseQuery("\\status\\", browser);
    g_StatusBytes = 0;
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        g_QueryReporter.ParseQuery("\\status\\", browser);
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["reply_bytes"] = static_cast<double>(g_StatusBytes) / static_cast<double>(state.iterations());
    g_QueryReporter.SetSendHook(nullptr, nullptr);
    if (allocations != 0) state.SkipWithError("the answer allocated");
}
BENCHMARK(BM_QueryStatus24)->Unit(benchmark::kMicrosecond);

}  // namespace
