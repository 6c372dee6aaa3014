// A server frame with twelve bots fighting: the staged single-player match on
// the synthetic AI level (six bots a side and the scripted human), run until
// the sides have met and engage each other, then timed frame by frame. One
// iteration is one 33 ms server frame of the whole shell (the AI world
// manager, every bot's think, perception and fire, characters' movement and
// the stand-in engine's work); "share_of_33ms" is its cost over 33 ms,
// "attacking" the bots in the attack state per frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/support/ai_match.h"

namespace {

constexpr float kFrame = 0.033f;

void BM_AiTwelveBotsFighting(benchmark::State& state) {
    kntest::AiMatchOptions options;
    options.botsPerTeam = 6;
    options.frame = kFrame;
    options.dataFolder = KN_SOURCE_DATA;
    kntest::AiMatch match(options);
    const auto attacking = [&] {
        int count = 0;
        for (const aiPlayer* bot : match.Bots()) count += bot->m_State == AISTATE_ATTACK;
        return count;
    };
    for (int frame = 0; frame < 1800 && attacking() < 4; ++frame) match.Frame();  // until the sides meet
    double seconds = 0.0;
    int64_t engaged = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        match.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        engaged += attacking();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["share_of_33ms"] = seconds / frames / kFrame;
    state.counters["attacking"] = static_cast<double>(engaged) / frames;
    state.counters["bots"] = static_cast<double>(match.Bots().size());
}
BENCHMARK(BM_AiTwelveBotsFighting)->Unit(benchmark::kMicrosecond);

}  // namespace
