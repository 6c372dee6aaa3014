// The waypoint graph at 1000 and 2000 waypoints (generated grid levels,
// spacing 150 and radius 100: four neighbours, some links cut by walls):
//  - the route table by one search per source, and in the same run by the
//    literal steps (the k-i-j relaxation, then the route rule over every k)
//    as the oracle: the tables must be the same bytes; the speed-up over the
//    literal steps and over the relaxation alone are reported as counters;
//  - LoadFile of the level's cache file with every check;
//  - NextHop over random pairs;
//  - FindNearestNode from points whose nearest node is behind a wall, beside
//    the literal search, with the sight tests each makes per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/engine_binding.h"
#include "object/object_dll.h"
#include "object/path_cache.h"
#include "platform/standin/standin.h"
#include "tests/support/path_oracle.h"
#include "tests/support/waypoint_level.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// One computed level per size, kept for the whole run with its engine.
struct BenchLevel {
    standin::ServerEngine engine;
    aiPathCache graph;
    std::vector<uint8_t> file;          // the graph's cache file
    std::vector<Vector3> blockedPoints;  // points whose nearest node is out of sight
};

// Each level goes at exit with the binding on its own engine: its graph is
// taken down through the bound engine, before that engine goes.
struct BenchLevels {
    std::map<int, std::unique_ptr<BenchLevel>> levels;
    ~BenchLevels() {
        for (auto& [waypoints, level] : levels) {
            BindEngineInterfaces(&level->engine);
            level.reset();
        }
        BindEngineInterfaces(nullptr);
    }
};

BenchLevel& Level(int waypoints) {
    static BenchLevels all;
    std::unique_ptr<BenchLevel>& level = all.levels[waypoints];
    if (level) {
        BindEngineInterfaces(&level->engine);
        return *level;
    }
    level = std::make_unique<BenchLevel>();
    BindEngineInterfaces(&level->engine);
    ClassDefinition* classes[] = {&g_ClassDef_BaseClass, &g_ClassDef_BaseVirtual, &g_ClassDef_aiWayPoint,
                                  &g_ClassDef_aiHostageHide, &kntest::g_LevelObjectiveClass,
                                  &kntest::g_LevelSectorClass};
    level->engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
    kntest::WaypointLevelOptions options;
    options.seed = 2024;
    options.waypoints = waypoints;
    options.walls = waypoints / 4;
    options.teams = false;
    const kntest::WaypointLevel generated = kntest::GenerateWaypointLevel(options);
    g_pObjectDLLEngine = &level->engine;
    generated.Create(level->engine);
    g_pObjectDLLEngine = nullptr;
    generated.AddWalls(level->engine.GetCore());
    level->graph.ComputePaths();

    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    level->graph.SaveFile(out, 0x5EED);
    std::fclose(out);
    level->file.assign(bytes, bytes + size);
    std::free(bytes);

    // Beside each wall, the points whose nearest node the wall hides.
    kntest::LevelRandom random(7);
    for (const auto& wall : generated.walls) {
        const Vector3 centre = (wall.min + wall.max) * 0.5f;
        for (int attempt = 0; attempt < 40 && level->blockedPoints.size() < 64; ++attempt) {
            const Vector3 at = centre + Vector3(random.Between(-60, 60), -50.0f, random.Between(-60, 60));
            int tests = 0;
            kntest::LiteralNearestNode(level->graph, at, 1024.0f, &tests);
            if (tests > 1) {
                level->blockedPoints.push_back(at);
                break;
            }
        }
    }
    return *level;
}

void BM_RouteTables(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BenchLevel& level = Level(n);
    const PathTable& links = level.graph.Links();
    PathTable routes;
    routes.Allocate(n, 0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        BuildRouteTable(links, &routes);
        benchmark::DoNotOptimize(routes.Entries());
    }
    const double fast = Seconds(start, Clock::now()) / static_cast<double>(state.iterations());

    const Clock::time_point literalStart = Clock::now();
    const std::vector<uint16_t> work = kntest::LiteralWorkTable(links);
    const Clock::time_point relaxed = Clock::now();
    PathTable literal;
    literal.Allocate(n, 0);
    kntest::LiteralRoutes(links, work, &literal);
    const Clock::time_point literalEnd = Clock::now();
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(n) * sizeof(uint16_t);
    if (std::memcmp(routes.Entries(), literal.Entries(), bytes) != 0 ||
        std::memcmp(routes.Entries(), level.graph.Routes().Entries(), bytes) != 0)
        state.SkipWithError("the route tables differ from the literal steps");
    state.counters["literal_s"] = Seconds(literalStart, literalEnd);
    state.counters["step5_s"] = Seconds(literalStart, relaxed);
    state.counters["speedup"] = Seconds(literalStart, literalEnd) / fast;
    state.counters["speedup_step5"] = Seconds(literalStart, relaxed) / fast;
}
BENCHMARK(BM_RouteTables)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadFile(benchmark::State& state) {
    BenchLevel& level = Level(static_cast<int>(state.range(0)));
    aiPathCache loaded;
    for (auto _ : state) {
        std::FILE* file = fmemopen(level.file.data(), level.file.size(), "rb");
        if (!loaded.LoadFile(file, 0x5EED)) state.SkipWithError("the cache file was refused");
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(level.file.size()));
}
BENCHMARK(BM_LoadFile)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_NextHop(benchmark::State& state) {
    BenchLevel& level = Level(2000);
    kntest::LevelRandom random(3);
    std::vector<std::pair<int32_t, int32_t>> pairs(1024);
    for (auto& pair : pairs) pair = {random.Below(2000), random.Below(2000)};
    for (auto _ : state)
        for (const auto& [goal, at] : pairs) benchmark::DoNotOptimize(level.graph.NextHop(goal, at));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_NextHop);

// Both searches from the same points; the literal one tests every candidate.
template <bool kLiteral>
void NearestBlocked(benchmark::State& state) {
    BenchLevel& level = Level(2000);
    if (level.blockedPoints.empty()) {
        state.SkipWithError("no point with its nearest node out of sight");
        return;
    }
    standin::Core& core = level.engine.GetCore();
    const int before = core.SegmentTests();
    size_t i = 0;
    for (auto _ : state) {
        const Vector3& at = level.blockedPoints[i++ % level.blockedPoints.size()];
        int tests = 0;
        benchmark::DoNotOptimize(kLiteral ? kntest::LiteralNearestNode(level.graph, at, 1024.0f, &tests)
                                          : level.graph.FindNearestNode(at.x, at.y, at.z, 1024.0f));
    }
    state.counters["segments_per_call"] =
        static_cast<double>(core.SegmentTests() - before) / static_cast<double>(state.iterations());
}
void BM_FindNearestNodeBlocked(benchmark::State& state) { NearestBlocked<false>(state); }
void BM_FindNearestNodeBlockedLiteral(benchmark::State& state) { NearestBlocked<true>(state); }
BENCHMARK(BM_FindNearestNodeBlocked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNearestNodeBlockedLiteral)->Unit(benchmark::kMicrosecond);

}  // namespace
