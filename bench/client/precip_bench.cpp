// The precipitation frame: 128 systems (half snow, half rain, taking the
// light) around the camera holding 32768 flakes and streaks, the most all
// systems may keep; and 8 systems each at its own limit of 4096. Once filled
// neither frame allocates: the allocation counter of counting_allocator.cpp
// is reported and must read 0.
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "clientshell/precipitation.h"
#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace {

class PrecipWorld {
public:
    // `systems` volumes of 2048 x 1024 x 2048 units side by side at `density`.
    PrecipWorld(int32_t systems, float density) {
        BindEngineInterfaces(&m_engine);
        m_engine.GetCore().SetRecording(false);
        m_engine.SetDrawLogging(false);
        m_engine.GetCore().SetFrameTime(0.016f);
        m_engine.SetLightLevel(Vector3(40, 40, 50));
        for (int32_t i = 0; i < systems; ++i) {
            const Vector3 min(static_cast<float>(i % 4) * 2048.0f - 4096.0f, -512.0f,
                              static_cast<float>(i / 4 % 4) * 2048.0f - 4096.0f);
            ObjectCreateRecord record;
            record.m_ObjectType = OBJTYPE_CONTAINER;
            record.m_Pos = min + Vector3(1024.0f, 512.0f, 1024.0f);
            ObjectHandle volume = m_engine.CreateObject(&record);
            m_engine.Physics()->SetObjectDims(volume, Vector3(1024.0f, 512.0f, 1024.0f));
            CreatePrecipSystem(volume, i % 2, Vector3(200, 200, 220), 1.0f, density, 1);
            m_engine.RemoveObject(volume);
        }
        m_engine.GetCore().FlushRemovals();
    }
    ~PrecipWorld() {
        ClearPrecipSystems();
        ResetPrecipState();
        BindEngineInterfaces(nullptr);
    }

    void Frame() { UpdatePrecipSystems(m_camera); }
    int32_t Alive() const {
        int32_t alive = 0;
        for (int32_t i = 0; i < PrecipSystemCount(); ++i) alive += GetPrecipSystem(i)->m_Live;
        return alive;
    }

private:
    standin::ClientEngine m_engine;
    Vector3 m_camera{0.0f, 100.0f, 0.0f};
};

void RunFrames(benchmark::State& state, int32_t systems, float density) {
    PrecipWorld world(systems, density);
    for (int i = 0; i < 400; ++i) world.Frame();  // filled, and every store grown
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) world.Frame();
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["alive"] = world.Alive();
    state.counters["systems"] = PrecipSystemCount();
    if (allocations != 0) state.SkipWithError("a frame allocated");
}

void BM_PrecipFrame128Systems(benchmark::State& state) { RunFrames(state, kMaxPrecipSystems, 1.0f); }
BENCHMARK(BM_PrecipFrame128Systems);

void BM_PrecipFrame8SystemsAtTheirLimit(benchmark::State& state) { RunFrames(state, 8, 40.0f); }
BENCHMARK(BM_PrecipFrame8SystemsAtTheirLimit);

}  // namespace
