// The effects manager's frame with its pools full (550 active instances:
// particle systems, models, sprites, lights and thrown glass shards) against
// one with 50, timed in the same run, and a burst of 300 impacts on one
// polygon. After the effects are set up neither creates an engine object or
// allocates: the object count and the allocation counter of
// counting_allocator.cpp are reported and must not move.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <cstring>
#include <filesystem>

#include "bench/counting_allocator.h"
#include "clientshell/client_exports.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "common/gun_base.h"
#include "common/sprite_fx_table.h"
#include "platform/standin/standin.h"

namespace {

// The shell writes its profile and logs in the working folder: a temporary
// one, removed at the end.
class EffectsFolder {
public:
    EffectsFolder() : m_started(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fxbench_XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
        if (!m_path.empty() && chdir(m_path.c_str()) != 0) m_path.clear();
    }
    ~EffectsFolder() {
        std::error_code ec;
        std::filesystem::current_path(m_started, ec);
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }

private:
    std::filesystem::path m_started;
    std::string m_path;
};

// Rows of the table the benchmark writes (converted units): effects that
// never end by time, one per kind.
constexpr int32_t kParticleRow = 440, kModelRow = 441, kSpriteRow = 442, kLightRow = 443;

SpriteFXInfo& BenchRow(int32_t id, uint32_t flags, uint32_t state) {
    SpriteFXInfo& row = SpriteFXTable[id];
    std::memset(&row, 0, sizeof(row));
    row.id = id;
    row.flags = flags;
    row.state = state;
    std::strcpy(row.file, "sprites/bench.spr");
    std::strcpy(row.file2, "sprites/bench_decal.spr");
    row.scale = 4.0f;
    row.size2 = 6.0f;
    std::memset(row.colour, 255, sizeof(row.colour));
    row.colour[3] = 200;
    row.count = 1;
    for (int16_t& child : row.children) child = -1;
    return row;
}

void WriteRows() {
    // Particles: a burst of 4 every 0.05 s, each fading and growing.
    SpriteFXInfo& particles = BenchRow(kParticleRow, 0, kSFXStateRepeating | 0x20 | kSFXStateTinted);
    particles.count = 4;
    particles.emitInterval = 0.05f;
    particles.particleLife = 0.5f;
    particles.param1 = 0.2f;
    particles.param2 = 0.5f;
    particles.speed = 30.0f;
    particles.spreadA = particles.spreadB = 20.0f;
    // Models: flying, spinning, bouncing pieces.
    SpriteFXInfo& model = BenchRow(kModelRow, 0x20 | 0x1, kSFXStateTinted);
    model.gravity = 0.4f;
    model.speed = 60.0f;
    model.spinMin = model.spinMax = 3.0f;
    // Sprites: billboards that fade with the view and grow.
    SpriteFXInfo& sprite = BenchRow(kSpriteRow, kSFXAxisAligned | kSFXNotPushedOut | 0x400000,
                                    kSFXStateMoving | kSFXStateTinted);
    sprite.emissionTime = 1000.0f;
    sprite.totalLife = 1000.0f;
    sprite.param2 = 0.1f;
    // Lights: growing.
    SpriteFXInfo& light = BenchRow(kLightRow, kSFXLight, kSFXStateTinted);
    light.emissionTime = 1000.0f;
    light.totalLife = 1000.0f;
    light.param2 = 0.2f;
}

class Effects {
public:
    Effects() {
        m_engine.SetDrawLogging(false);
        m_engine.GetCore().SetRecording(false);
        m_floor = m_engine.GetCore().AddSlab(Vector3(0, 0, 0), Vector3(0, 1, 0), 4.0f, 1);
        GetClientShellFunctions(&m_create, &m_destroy);
        m_shell = static_cast<GameClientShell*>(m_create(&m_engine));
        RenderMode mode;
        GameIdentifier identifier;
        m_shell->OnEngineInitialized(&mode, &identifier);
        WriteRows();
        m_shell->m_FrameTime = 0.016f;
        Frame();  // builds the decal pool
    }
    ~Effects() {
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
        ResetSpriteFXTableForTests();
    }

    FXManager& fx() { return m_shell->GetFXManager(); }
    standin::ClientEngine& engine() { return m_engine; }

    void Frame() {
        m_engine.GetCore().SetTime(m_engine.GetCore().Time() + 0.016f);
        m_engine.StepParticles(0.016f);
        fx().Update();
    }

    // `count` instances spread over the kinds as a full set of pools spreads
    // them (550: 70 particle systems, 60 models, 200 sprites, 20 lights and
    // 200 thrown shards).
    void Fill(int32_t count) {
        fx().ClearAll();
        const int32_t wanted[] = {70, 60, 200, 20};
        const int32_t rows[] = {kParticleRow, kModelRow, kSpriteRow, kLightRow};
        for (int kind = 0; kind < 4; ++kind) {
            for (int32_t i = 0; i < wanted[kind] * count / 550; ++i) {
                SpriteFXRequest request;
                request.m_Sfx = rows[kind];
                request.m_Pos = Vector3(static_cast<float>(i % 20) * 10.0f, 40.0f, static_cast<float>(i / 20) * 10.0f);
                request.m_Normal = Vector3(0.3f, 0.9f, 0.1f);
                fx().CreateSpriteFX(request);
            }
        }
        // Shards: panes broken until the wanted number fly.
        const int32_t shards = 200 * count / 550;
        while (FXManager::kObjectWrappers - fx().m_ObjectPool.m_nCount < shards) {
            ObjectCreateRecord record;
            record.m_ObjectType = OBJTYPE_MODEL;
            record.m_Flags = OF_VISIBLE | OF_SOLID;
            record.m_Flags2 = 0x1000;
            record.m_Pos = Vector3(0, 80, 0);
            ObjectHandle pane = m_engine.CreateObject(&record);
            const int32_t before = fx().m_ObjectPool.m_nCount;
            fx().BreakGlass(pane, nullptr);
            if (fx().m_ObjectPool.m_nCount == before) break;
        }
        // Sprites make up what the rounding of the shares left out.
        for (int32_t i = 0; fx().m_Active.m_nCount < count && i < count; ++i) {
            SpriteFXRequest request;
            request.m_Sfx = kSpriteRow;
            request.m_Pos = Vector3(static_cast<float>(i) * 10.0f, 60.0f, 0.0f);
            request.m_Normal = Vector3(0.3f, 0.9f, 0.1f);
            fx().CreateSpriteFX(request);
        }
        // The shards' rows last through every timed frame, so the pools stay full.
        for (int32_t row = kSpriteFXDefinedRows; row < kSpriteFXTableRows; ++row) {
            if (!fx().m_DynamicRowUsed[row - kSpriteFXDefinedRows]) continue;
            SpriteFXTable[row].emissionTime = SpriteFXTable[row].totalLife = 1000.0f;
            SpriteFXTable[row].param1 = 900.0f;
        }
    }

private:
    EffectsFolder m_folder;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
    PolyHandle m_floor = NO_POLY;

public:
    PolyHandle Floor() const { return m_floor; }
};

// This thread's processor time in nanoseconds: steadier than the wall clock
// on a shared machine.
double ThreadNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Processor nanoseconds per frame over `frames` frames.
double TimeFrames(Effects& effects, int frames) {
    const double start = ThreadNs();
    for (int i = 0; i < frames; ++i) effects.Frame();
    return (ThreadNs() - start) / frames;
}

void Report(benchmark::State& state, uint64_t allocations, size_t objectsBefore, size_t objectsAfter) {
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["objects_created"] = static_cast<double>(objectsAfter) - static_cast<double>(objectsBefore);
    if (allocations != 0) state.SkipWithError("the effects allocated");
    else if (objectsAfter != objectsBefore) state.SkipWithError("the effects changed the engine objects");
}

// The frame with 550 instances, then with 50, on one shell (the module's
// engine binding is one per process). Each fill is warmed (particle stores at
// their steady size) before its timed frames; only those are counted.
void BM_FXUpdate550Against50(benchmark::State& state) {
    Effects effects;
    constexpr int kWarm = 64, kFrames = 64;
    effects.Fill(550);
    for (int i = 0; i < kWarm; ++i) effects.Frame();
    const int32_t manyActive = effects.fx().m_Active.m_nCount;
    size_t objects = effects.engine().GetCore().LiveObjectCount();
    uint64_t before = kn_bench::AllocationCount();
    double manyNs = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        manyNs += TimeFrames(effects, kFrames);
        ++rounds;
    }
    uint64_t allocations = kn_bench::AllocationCount() - before;
    bool objectsKept = effects.engine().GetCore().LiveObjectCount() == objects;

    effects.Fill(50);
    for (int i = 0; i < kWarm; ++i) effects.Frame();
    const int32_t fewActive = effects.fx().m_Active.m_nCount;
    objects = effects.engine().GetCore().LiveObjectCount();
    before = kn_bench::AllocationCount();
    double fewNs = 0.0;
    for (int i = 0; i < rounds; ++i) fewNs += TimeFrames(effects, kFrames);
    allocations += kn_bench::AllocationCount() - before;
    objectsKept = objectsKept && effects.engine().GetCore().LiveObjectCount() == objects;

    state.counters["active_many"] = manyActive;
    state.counters["active_few"] = fewActive;
    state.counters["many_ns"] = manyNs / rounds;
    state.counters["few_ns"] = fewNs / rounds;
    state.counters["ratio"] = manyNs / fewNs;
    Report(state, allocations, 0, objectsKept ? 0 : 1);
}
BENCHMARK(BM_FXUpdate550Against50);

// 300 bullet impacts on one polygon of flesh (the one surface whose bullet
// effect leaves a decal): effects and decals, the pools reused once full,
// every new decal tested against the ones in use.
void BM_FXImpactBurst300(benchmark::State& state) {
    Effects effects;
    // The effects alone: the sound layer's impact sound (which allocates as it
    // starts samples) is left out.
    g_FXSound.playImpactSound = [](const Vector3&, int32_t, int32_t) {};
    GunBase gun;
    gun.SetItem(0, 0);
    ShotTrace shot;
    shot.m_State = 1;
    shot.m_SurfaceType = 41;
    shot.m_hPoly = effects.Floor();
    shot.m_Normal = Vector3(0, 1, 0);
    shot.m_Dir = Vector3(0, -1, 0);
    shot.m_Damage = 30.0f;
    auto burst = [&] {
        for (int i = 0; i < 300; ++i) {
            shot.m_Pos = Vector3(static_cast<float>(i % 17) * 45.0f, 0.0f, static_cast<float>(i / 17) * 45.0f);
            effects.fx().CreateImpactFX(shot, &gun);
        }
    };
    burst();  // warm: every pool and store at its steady size
    effects.Frame();
    const size_t objects = effects.engine().GetCore().LiveObjectCount();
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        burst();
        benchmark::DoNotOptimize(effects.fx().m_Active.m_nCount);
    }
    Report(state, kn_bench::AllocationCount() - before, objects, effects.engine().GetCore().LiveObjectCount());
    state.counters["decals_in_use"] = effects.fx().m_WorldDecals.m_nCount;
    g_FXSound = kFXSoundLayer;
}
BENCHMARK(BM_FXImpactBurst300);

}  // namespace
