// The gun's per-frame work and its bullet traces: GunBase::Update for 36 armed
// characters, and a shotgun blast of 8 pellets through two walls next to a
// single pellet on the same path (the blast should cost about 8 pellets). None
// of these paths allocates: the allocation counter of counting_allocator.cpp
// is reported per run and must read 0.
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/surface_table.h"
#include "platform/standin/standin.h"

namespace {

constexpr int kCharacters = 36;
constexpr uint32_t kShotgunM1 = 8;
constexpr int kPellets = 8;
constexpr uint32_t kDryWall = 10;
constexpr uint32_t kGeneric = 0;

class BoundWorld {
public:
    BoundWorld() {
        BindEngineInterfaces(&m_engine);
        m_previousSurfaces = g_pSurfaceTable;
        g_pSurfaceTable = &m_surfaces;
        m_engine.GetCore().SetTime(10.0f);
        m_engine.GetCore().SetFrameTime(1.0f / 60.0f);
    }
    ~BoundWorld() {
        g_pSurfaceTable = m_previousSurfaces;
        BindEngineInterfaces(nullptr);
    }
    standin::Core& Core() { return m_engine.GetCore(); }

private:
    standin::ServerEngine m_engine;
    SurfaceTable m_surfaces;
    SurfaceTable* m_previousSurfaces = nullptr;
};

// 36 alive characters, each with a different gun drawn, moving, some
// crouched, zoomed or firing bursts, turning a little every frame.
void BM_GunBaseUpdate36(benchmark::State& state) {
    BoundWorld world;
    CharacterBase owners[kCharacters];
    GunBase guns[kCharacters];
    for (int i = 0; i < kCharacters; ++i) {
        CharacterBase& owner = owners[i];
        owner.m_LifeState = 3;
        owner.m_HasMovementRecord = true;
        owner.m_GroundState = 1;
        owner.m_Specialty = i % 9;
        owner.m_Velocity = Vector3(static_cast<float>(i * 10), 0.0f, 100.0f);
        owner.m_CommandFlags = (i % 3 == 0 ? 0x80u : 0x1u) | (i % 5 == 0 ? 0x200u : 0u);
        GunBase& gun = guns[i];
        gun.SetOwner(&owner);
        gun.SetItem(static_cast<uint32_t>(i % 35), 0);
        gun.Activate(nullptr);
        if (i % 4 == 1) gun.m_Zoom = 3;
        if (i % 7 == 2) {
            gun.m_FireMode = GUN_MODE_BURST;
            gun.m_BurstCounter = 2;
        }
    }
    float now = 20.0f;
    uint64_t before = 0;
    bool counting = false;
    for (auto _ : state) {
        now += 1.0f / 60.0f;
        world.Core().SetTime(now);
        for (GunBase& gun : guns) gun.Update();
        benchmark::DoNotOptimize(guns[0].m_Accuracy);
        if (!counting) {  // the first frame is the warm-up
            before = kn_bench::AllocationCount();
            counting = true;
        }
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("GunBase::Update allocated");
}
BENCHMARK(BM_GunBaseUpdate36);

// Two dry walls 8 units thick and a wall behind that stops the pellets.
void BuildWalls(standin::Core& core) {
    core.AddSlab(Vector3(0.0f, 0.0f, 500.0f), Vector3(0.0f, 0.0f, -1.0f), 8.0f, kDryWall);
    core.AddSlab(Vector3(0.0f, 0.0f, 1000.0f), Vector3(0.0f, 0.0f, -1.0f), 8.0f, kDryWall);
    core.AddSlab(Vector3(0.0f, 0.0f, 1500.0f), Vector3(0.0f, 0.0f, -1.0f), 8.0f, kGeneric);
    core.AddSlab(Vector3(0.0f, 0.0f, 2000.0f), Vector3(0.0f, 0.0f, -1.0f), 8.0f, kGeneric);
}

// Traces `pellets` perturbed pellets to their end; the segments traced.
int TracePellets(GunBase& gun, ShotTrace* traces, int pellets) {
    int segments = 0;
    for (int p = 0; p < pellets; ++p) {
        ShotTrace& trace = traces[p];
        trace = ShotTrace();
        trace.m_Dir = Vector3(0.0f, 0.0f, 1.0f);
        trace.m_Flags = kShotPerturb;
        while (trace.m_State != SHOT_FINISHED && trace.m_State != SHOT_HIT_CHARACTER) {
            gun.ProcessShotResult(&trace);
            ++segments;
        }
    }
    return segments;
}

void RunShotgun(benchmark::State& state, int pellets) {
    BoundWorld world;
    BuildWalls(world.Core());
    GunBase gun;
    gun.SetItem(kShotgunM1, 0);
    ShotTrace traces[kPellets];
    const int segments = TracePellets(gun, traces, pellets);  // warm-up
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TracePellets(gun, traces, pellets));
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["segments"] = static_cast<double>(segments);
    if (allocations != 0) state.SkipWithError("ProcessShotResult allocated");
    if (segments != 6 * pellets) state.SkipWithError("the pellets did not pass both walls");
}

void BM_ShotgunBlast8ThroughTwoSlabs(benchmark::State& state) { RunShotgun(state, kPellets); }
BENCHMARK(BM_ShotgunBlast8ThroughTwoSlabs);

void BM_ShotgunPellet1ThroughTwoSlabs(benchmark::State& state) { RunShotgun(state, 1); }
BENCHMARK(BM_ShotgunPellet1ThroughTwoSlabs);

}  // namespace
