// The host's frame loop over fake frames: the mean period over 300 frames as
// a ratio to 33 ms (frames of 5 ms fit the period), and frames alternating
// 5 ms and 40 ms, where no sleep may follow a 40 ms frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "serverhost/host_console.h"
#include "serverhost/server_window.h"

namespace {

constexpr int kFrames = 300;

// Runs the loop until 300 frames of the given lengths ran; the start of each frame.
std::vector<double> RunFrames(const std::vector<int>& lengthsMs) {
    std::atomic<bool> running{true};
    std::vector<double> starts;
    starts.reserve(kFrames);
    const auto origin = std::chrono::steady_clock::now();
    RunFramePeriod(running, [&] {
        const auto now = std::chrono::steady_clock::now();
        starts.push_back(std::chrono::duration<double, std::milli>(now - origin).count());
        const int length = lengthsMs[(starts.size() - 1) % lengthsMs.size()];
        while (std::chrono::steady_clock::now() - now < std::chrono::milliseconds(length)) std::this_thread::yield();
        if (starts.size() == kFrames) running.store(false);
    });
    return starts;
}

void BM_HostFramePeriod_5ms(benchmark::State& state) {
    double ratio = 0.0;
    for (auto _ : state) {
        const std::vector<double> starts = RunFrames({5});
        ratio = (starts.back() - starts.front()) / (kFrames - 1) / kFramePeriodMs;
    }
    state.counters["period_ratio"] = ratio;  // within 0.97-1.03
}
BENCHMARK(BM_HostFramePeriod_5ms)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HostFramePeriod_5ms_40ms(benchmark::State& state) {
    double ratio = 0.0, gap = 0.0;
    for (auto _ : state) {
        const std::vector<double> starts = RunFrames({5, 40});
        ratio = (starts.back() - starts.front()) / (kFrames - 1) / kFramePeriodMs;
        // A 40 ms frame (odd positions) is followed at once by the next.
        int count = 0;
        for (size_t i = 1; i + 1 < starts.size(); i += 2, ++count) gap += starts[i + 1] - starts[i] - 40.0;
        gap /= count;
    }
    state.counters["period_ratio"] = ratio;              // (33 + 40) / 2 / 33 = 1.106
    state.counters["mean_gap_after_40ms_frame_ms"] = gap;  // no sleep: about 0
}
BENCHMARK(BM_HostFramePeriod_5ms_40ms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
