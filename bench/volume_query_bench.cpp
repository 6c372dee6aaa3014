// One volume query per character for 36 characters standing in a level of
// sectors (some of them special areas), fog volumes, no-objective-item zones
// and ladders. The query path allocates nothing: the allocation counter of
// counting_allocator.cpp is reported per run and must read 0.
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "common/engine_binding.h"
#include "common/world_volumes.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "platform/standin/standin.h"

namespace {

constexpr int kCharacters = 36;

class VolumeObject : public BaseVirtual {
public:
    VolumeObject() : BaseVirtual(OBJTYPE_CONTAINER) {}
    void* GetVolumeRecord() override { return m_pRecord; }
    void* m_pRecord = nullptr;
};

PropertyDefinition g_NoProps[] = {NoProperty()};
constinit ClassDefinition g_VolumeClass =
    MakeClassDefinition<VolumeObject>("KnBenchVolume", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// A 1200 x 1200 level: a 4 x 4 grid of sectors (every fourth a special area),
// two fog volumes, four no-objective-item zones, eight ladders, and the 36
// characters on a 6 x 6 grid, each with its own query.
class VolumeWorld {
public:
    VolumeWorld() {
        // The engine must be bound first, because the calls below work through it, and the class
        // must be registered before the first MakeVolume, which looks it up by name.
        BindEngineInterfaces(&m_engine);
        ClassDefinition* classes[] = {&g_VolumeClass};
        m_engine.RegisterClasses(classes, 1);
        WorldVolumes::Reset();
        WorldVolumes::SetWorldFog(FogSettings());

        // i % 4 is the column along x and i / 4 the row along z: sector 6 is column 2, row 1, and
        // spans (600, -100, 300) to (900, 300, 600).
        for (int i = 0; i < 16; ++i) {
            const Vector3 min(static_cast<float>(i % 4) * 300.0f, -100.0f, static_cast<float>(i / 4) * 300.0f);
            const Vector3 max = min + Vector3(300.0f, 400.0f, 300.0f);
            SectorRecord record;
            // Sectors 0, 4, 8 and 12 get the flag, which is the whole column from x 0 to 300.
            record.m_Flags = i % 4 == 0 ? kSectorBombTarget : 0;
            record.m_Active = 1;
            record.m_BoxMin = min;
            record.m_BoxMax = max;
            // The object handle goes into the record AddSector returned, not into the local one:
            // MakeVolume needs that address first, and the handle exists only afterwards.
            SectorRecord* sector = WorldVolumes::AddSector(record);
            sector->m_Object = MakeVolume(kVolumeSector, min, max, sector);
        }
        for (int i = 0; i < 2; ++i) {
            FogSettings fog;
            fog.m_FogFarZ = 1000.0f;
            const Vector3 min(static_cast<float>(i) * 600.0f, -100.0f, 0.0f);
            MakeVolume(kVolumeFog, min, min + Vector3(300.0f, 400.0f, 1200.0f), WorldVolumes::AddFog(fog));
        }
        for (int i = 0; i < 4; ++i) {
            const Vector3 min(static_cast<float>(i) * 300.0f + 100.0f, -100.0f, 500.0f);
            MakeVolume(kVolumeNoObjectiveItem, min, min + Vector3(100.0f, 400.0f, 100.0f),
                       WorldVolumes::AddNoObjectiveItem(0));
        }
        for (int i = 0; i < 8; ++i) {
            const Vector3 min(static_cast<float>(i) * 150.0f + 20.0f, -100.0f, 150.0f);
            MakeVolume(kVolumeClimbable, min, min + Vector3(20.0f, 300.0f, 10.0f), nullptr);
        }
        // Character 7 stands at (300, 0, 300). Height 0 lies inside the span of every volume, as
        // they start at -100 and end at 200 or 300.
        for (int i = 0; i < kCharacters; ++i) {
            m_positions[i] = Vector3(static_cast<float>(i % 6) * 200.0f + 100.0f, 0.0f,
                                     static_cast<float>(i / 6) * 200.0f + 100.0f);
            ObjectCreateRecord record;
            record.m_ObjectType = OBJTYPE_MODEL;
            record.m_Pos = m_positions[i];
            const ObjectHandle character = m_engine.GetCore().CreatePlainObject(record);
            g_pEnginePhysics->SetObjectDims(character, Vector3(16.0f, 40.0f, 16.0f));
        }
    }
    ~VolumeWorld() {
        // The volumes are reset while the engine is still bound; the members, m_engine last, are
        // destroyed after this body.
        WorldVolumes::Reset();
        BindEngineInterfaces(nullptr);
    }

    // Turns a box given by its corners into a centre and half extents: (600, -100, 300) to (900,
    // 300, 600) becomes position (750, 100, 450) with dims (150, 200, 150). The record is attached
    // after CreateObject, so it is still null during creation.
    ObjectHandle MakeVolume(uint16_t code, const Vector3& min, const Vector3& max, void* record) {
        ObjectCreateRecord create;
        create.m_ObjectType = OBJTYPE_CONTAINER;
        create.m_ContainerCode = code;
        create.m_Pos = (min + max) * 0.5f;
        auto* volume = static_cast<VolumeObject*>(m_engine.CreateObject(m_engine.GetClass("KnBenchVolume"), &create));
        volume->m_pRecord = record;
        g_pEnginePhysics->SetObjectDims(volume->m_hObject, (max - min) * 0.5f);
        return volume->m_hObject;
    }

    standin::ServerEngine m_engine;
    Vector3 m_positions[kCharacters];
    VolumeQuery m_queries[kCharacters];
};

void BM_VolumeQueryUpdate36(benchmark::State& state) {
    VolumeWorld world;
    // Read once the world is built, so that its allocations are left out, while the first round of
    // queries is counted too.
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        uint32_t masks = 0;
        for (int i = 0; i < kCharacters; ++i)
            masks |= world.m_queries[i].Update(world.m_positions[i], 24.0f, world.m_positions[i]);
        benchmark::DoNotOptimize(masks);
    }
    // The difference is taken before state.counters is written, since inserting into that map may
    // allocate.
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("the query path allocated");
    // Character 0 at (100, 0, 100) stands in flagged sector 0, so a null zone shows that the timed
    // queries did not see the level.
    if (world.m_queries[0].GetObjectiveZone() == nullptr) state.SkipWithError("the bomb target was not found");
}
BENCHMARK(BM_VolumeQueryUpdate36);

}  // namespace
