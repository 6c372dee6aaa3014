// The hosted bot match on the sample world (game type 3), recording off.
//
// BM_BotMatchFrame: one ServerEngine::RunFrame with 24 players, the most the
// client index table holds for the teams: 12 on fake clients (each sending a
// state report every frame) and 12 bots, in steady state: five minutes in,
// after the spawns and purchases, in a round long enough not to end while
// measured (the sample world's spawn points get twins so that every player
// is in play from the first wave). One iteration is one 33 ms frame. "allocations" counts the
// allocations of frames in which no character's life state changed (it must
// read 0); "allocations_all_frames" counts every frame (a spawn's loadout
// items are new engine objects). "attacking", "bot_units_per_s" and
// "segment_tests" show what the bots were doing.
//
// BM_BotMatchRound: one round of the human and 12 bots over 9000 frames
// (about five minutes of play): frames per second, how many times faster than
// real time, the engine's segment tests per second and the bots'
// nearest-node queries per frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/counting_allocator.h"
#include "object/path_cache.h"
#include "object/scenario_mgr.h"
#include "tests/support/sample_match.h"

namespace {

constexpr float kMatchFrame = 0.033f;
constexpr int kRoundFrames = 9000;
constexpr float kWarmSeconds = 300.0f;
constexpr int kMeasuredFrames = 3000;  // a fixed count: the one seed gives the same frames every run

// What one frame changed that the allocation count depends on: characters
// whose life state changed (one coming into play buys or restocks a loadout,
// each item a new engine object; one dying drops and removes items). A bot
// answers its new life state in its next update: the frame after counts too.
struct MatchLoad {
    int alive = 0;      // bots in play
    int attacking = 0;  // bots in the attack state
    Vector3 botAt[ObjectLists::kMaxPlayers];  // the bots' places, in list order
    int32_t bots = 0;
    int32_t lifeStates[ObjectLists::kMaxPlayers] = {};  // every character's, in list order
    int32_t characters = 0;

    bool ChangedSince(const MatchLoad& before) const {
        if (characters != before.characters) return true;
        for (int32_t i = 0; i < characters; ++i)
            if (lifeStates[i] != before.lifeStates[i]) return true;
        return false;
    }
};

bool RoundEnding() { return ScenarioMgr::IsRoundOver() || ScenarioMgr::IsEndDelay(); }

// Read from the character list itself: the measured loop allocates nothing of its own.
MatchLoad Load() {
    MatchLoad load;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c && load.characters < ObjectLists::kMaxPlayers;
         c = ObjectLists::NextPlayer(c)) {
        load.lifeStates[load.characters++] = c->GetLifeState();
        const auto* bot = dynamic_cast<const aiPlayer*>(c);
        if (!bot || !bot->IsBot()) continue;
        load.botAt[load.bots++] = bot->m_Position;
        load.alive += bot->GetLifeState() == 3;
        load.attacking += bot->m_State == AISTATE_ATTACK;
    }
    return load;
}

void BM_BotMatchFrame(benchmark::State& state) {
    kntest::SampleMatch match({.dataFolder = KN_SOURCE_DATA, .frame = kMatchFrame, .extraPlayers = 11,
                               .roundSeconds = 3600, .twinSpawnPoints = true});
    if (match.Clients() != 12 || match.Bots().size() != 12) {
        state.SkipWithError("the 12 players and 12 bots did not all join");
        return;
    }
    // Spawns, purchases, the sides meet, and the stand-in's models learn the
    // animation and piece names asked of them (the first ask of a name adds it).
    match.Run(kWarmSeconds);
    bool ended = false;
    int64_t alive = 0, attacking = 0, changeFrames = 0;
    uint64_t allocations = 0, steadyAllocations = 0;
    double moved = 0.0;
    const int segmentsBefore = match.core().SegmentTests();
    MatchLoad last = Load();
    bool changedBefore = true;
    for (auto _ : state) {
        const uint64_t before = kn_bench::AllocationCount();
        match.Frame();
        state.PauseTiming();
        const uint64_t made = kn_bench::AllocationCount() - before;
        const MatchLoad load = Load();
        const bool changedNow = load.ChangedSince(last);
        for (int32_t i = 0; i < load.bots && i < last.bots; ++i) moved += (load.botAt[i] - last.botAt[i]).Length();
        const bool changed = changedNow || changedBefore;
        changedBefore = changedNow;
        last = load;
        allocations += made;
        if (changed) ++changeFrames;
        else steadyAllocations += made;
        alive += load.alive;
        attacking += load.attacking;
        ended = ended || RoundEnding();
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocations"] = static_cast<double>(steadyAllocations) / frames;
    state.counters["allocations_all_frames"] = static_cast<double>(allocations) / frames;
    state.counters["life_change_frames"] = static_cast<double>(changeFrames) / frames;
    state.counters["bots_alive"] = static_cast<double>(alive) / frames;
    state.counters["attacking"] = static_cast<double>(attacking) / frames;
    state.counters["bot_units_per_s"] = moved / frames / kMatchFrame / 12.0;
    state.counters["segment_tests"] = static_cast<double>(match.core().SegmentTests() - segmentsBefore) / frames;
    if (ended) state.SkipWithError("a round ended while measured");
    if (steadyAllocations != 0) state.SkipWithError("a frame without a life-state change allocated");
}
BENCHMARK(BM_BotMatchFrame)->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);

void BM_BotMatchRound(benchmark::State& state) {
    double seconds = 0.0;
    uint64_t segments = 0, nearest = 0, roundEnds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            kntest::SampleMatch match({.dataFolder = KN_SOURCE_DATA, .frame = kMatchFrame, .roundSeconds = 600});
            const int segmentsBefore = match.core().SegmentTests();
            const uint64_t nearestBefore = aiPathCache::Get() ? aiPathCache::Get()->NearestQueryCount() : 0;
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            bool ending = false;
            for (int frame = 0; frame < kRoundFrames; ++frame) {
                match.Frame();
                roundEnds += !ending && RoundEnding();
                ending = RoundEnding();
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            segments += static_cast<uint64_t>(match.core().SegmentTests() - segmentsBefore);
            if (aiPathCache::Get()) nearest += aiPathCache::Get()->NearestQueryCount() - nearestBefore;
        }
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations()) * kRoundFrames;
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["x_real_time"] = frames * kMatchFrame / seconds;
    state.counters["segment_tests_per_s"] = static_cast<double>(segments) / seconds;
    state.counters["nearest_node_per_frame"] = static_cast<double>(nearest) / frames;
    state.counters["round_ends"] = static_cast<double>(roundEnds) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BotMatchRound)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
