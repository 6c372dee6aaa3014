// One step of the server-list client while five queries are out and their
// servers' replies arrive: the step reads, parses and merges them and must
// allocate nothing (the keys and values were met before, so nothing new is
// interned).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "platform/os/os_ticks.h"
#include "serverlist/server_list.h"
#include "tests/support/test_master.h"

namespace {

void BM_ServerListThinkFiveBusySlots(benchmark::State& state) {
    os::FixedTicks clock;
    clock.now = 1000;
    os::TickSource* previous = os::SetTickSource(&clock);
    SdkServerList* list = SdkServerList_New("kestrane", "kestrane", "tK3m9Q", 5, nullptr, 0, nullptr);
    std::vector<std::unique_ptr<kntest::TestGameServer>> servers;
    for (uint32_t i = 1; i <= 5; ++i) {
        servers.push_back(std::make_unique<kntest::TestGameServer>(i));
        servers.back()->silent = true;
        const std::string address = "127.0.0." + std::to_string(i);
        SdkServerList_AddOrUpdateServer(list, address.c_str(), servers.back()->Address().port, 1, kSdkQueryStatus);
    }
    SdkServerList_Think(list);  // the five queries out
    const std::string reply = "\\hostname\\Bench Server\\mapname\\antarctica\\gamever\\2.0\\numplayers\\2"
                              "\\maxplayers\\16\\player_0\\Alpha\\player_1\\Bravo";
    auto answer = [&] {
        for (auto& server : servers) {
            server->Pump();
            server->SendToAddress(reply, server->lastAsker);
        }
    };
    answer();
    SdkServerList_Think(list);  // the texts interned once

    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        answer();
        state.ResumeTiming();
        const uint64_t before = kn_bench::AllocationCount();
        SdkServerList_Think(list);
        allocations += kn_bench::AllocationCount() - before;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["state"] = SdkServerList_GetState(list);
    if (allocations != 0) state.SkipWithError("a step allocated");
    if (SdkServerList_GetState(list) != kSdkQuerying) state.SkipWithError("the queries ended");
    SdkServerList_Free(list);
    os::SetTickSource(previous);
}
BENCHMARK(BM_ServerListThinkFiveBusySlots);

}  // namespace
