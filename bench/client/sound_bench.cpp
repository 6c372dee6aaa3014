// The sound layer: a remote gunshot (occlusion ray and the delayed queue),
// the layer's update with 100 queued sounds, 96 environments and 10 object
// loops, and a local shot that finds a free slot against one that must steal
// one, timed in the same run. After KnSound_Init nothing allocates: the
// allocation counter of counting_allocator.cpp must read 0.
#include <benchmark/benchmark.h>


#include "bench/temporary_folder.h"
#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "clientshell/kn_sound.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_manager.h"
#include "clientshell/sound_sets.h"
#include "clientshell/world_sounds.h"
#include "common/engine_binding.h"
#include "common/surface_table.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

// The sound layer started in a copy of the sample game folder, with a wall
// between the listener and the shooters.
class SoundWorld {
public:
    SoundWorld() {
        sndsys::Reset();
        sndsys::SetCallLogging(false);
        sndsys::SetClock(1000);
        m_engine.GetCore().SetRecording(false);
        m_engine.GetCore().SetDataRoot(".");
        m_engine.GetCore().AddSlab(Vector3(500, 0, 0), Vector3(-1, 0, 0), 8.0f, 0);
        BindEngineInterfaces(&m_engine);
        m_surfaces.Reset();
        m_surfaces.Bind();
        g_pSurfaceTable = &m_surfaces;
        KnSound_LoadGunSounds(35);
        KnSound_LoadEquipSounds(18);
        KnSound_Init();
        KnSound_SetListener(0, Vector3(), 0.0f, 0.0f);
        KnSound_Update();
    }
    ~SoundWorld() {
        KnSound_Term();
        g_pSurfaceTable = nullptr;
        BindEngineInterfaces(nullptr);
    }

private:
    kn_bench::TemporaryFolder m_folder{KN_SOURCE_DATA};
    standin::ClientEngine m_engine;
    SurfaceTable m_surfaces;
};

// Reports the allocations counted since `before`; call before any other counter is set.
void ReportAllocations(benchmark::State& state, uint64_t before) {
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("the sound layer allocated");
}

void BM_RemoteGunshot(benchmark::State& state) {
    SoundWorld world;
    const Vector3 shooter(1000.0f, 0, 0);
    KnSound_PlayGunSound(3, -1, &shooter, false);  // warm: the engine's ray keeps its hit list
    DelayedSoundQueue::Clear();
    const uint64_t before = kn_bench::AllocationCount();
    int queued = 0;
    for (auto _ : state) {
        KnSound_PlayGunSound(3, -1, &shooter, false);
        if (++queued == DelayedSoundQueue::kEntries) {
            DelayedSoundQueue::Clear();
            queued = 0;
        }
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_RemoteGunshot);

void BM_SoundUpdate(benchmark::State& state) {
    SoundWorld world;
    while (SoundEnvCount() < kSoundEnvCount) KnSound_AddSoundEnv(SoundEnvCount() % 8, 0.5f, nullptr, nullptr, 1.0f, 2.0f, 0.1f);
    for (int32_t key = 0; key < 10; ++key)
        KnSound_SetObjectLoopSound(key, true, Vector3(100.0f * static_cast<float>(key), 0, 0), "sounds\\game\\loop500.wav");
    const Vector3 far(3000.0f, 0, 0);
    const void* file = g_GameSounds[1].m_pFile;
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        for (int i = DelayedSoundQueue::ActiveCount(); i < DelayedSoundQueue::kEntries; ++i)
            DelayedSoundQueue::Add(1000000000, file, &far, false, 50, 1.0f, 100, 4000.0f, 10.0f, 0.0f);
        for (int32_t env = 0; env < kSoundEnvCount; ++env) KnSound_EnterSoundEnv(env);
        sndsys::AdvanceClock(66);
        KnSound_Update();
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_SoundUpdate);

// Nanoseconds per local shot: each round takes all 24 slots, either into free
// slots or from slots held at a lower priority.
void BM_ShotFreeAgainstSteal(benchmark::State& state) {
    SoundWorld world;
    SoundManager& manager = *g_pSoundManager;
    const void* file = g_GameSounds[1].m_pFile;
    auto releaseAll = [&] {
        for (Sample3D& slot : manager.m_Samples3D) slot.Release();
    };
    auto holdAllLow = [&] {
        for (int i = 0; i < manager.SlotCount(); ++i) manager.AllocSample3D(1000)->m_Priority = 0;
    };
    auto timeShots = [&] {
        return kn_bench::NanosPerCall(manager.SlotCount(), [&] {
            manager.Play3D(file, nullptr, false, 255, 1.0f, 100, 1000.0f, 10.0f, 0.0f);
        });
    };
    double free = 0.0, steal = 0.0;
    int rounds = 0;
    releaseAll();
    timeShots();  // warm
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        releaseAll();
        free += timeShots();
        releaseAll();
        holdAllLow();
        steal += timeShots();
        ++rounds;
    }
    releaseAll();
    ReportAllocations(state, before);
    state.counters["free_ns"] = free / rounds;
    state.counters["steal_ns"] = steal / rounds;
    state.counters["ratio"] = steal / free;
}
BENCHMARK(BM_ShotFreeAgainstSteal);

}  // namespace
