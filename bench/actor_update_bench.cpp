// The frame update of 36 living characters: health and eye position, the
// volume recheck, movement, the command step and the animation controller.
// The update path allocates nothing: the allocation counter is reported per
// run and must read 0. A 33 ms frame leaves the characters about 1 ms (3 %).
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "common/character_node_control.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/player_class_table.h"
#include "common/world_volumes.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "platform/standin/standin.h"

namespace {

constexpr int kCharacters = 36;

class BenchActor : public Actor {};

PropertyDefinition g_NoProps[] = {NoProperty()};
constinit ClassDefinition g_BenchActorClass =
    MakeClassDefinition<BenchActor>("KnBenchActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);

// 36 characters on a 6 x 6 grid, alive, each with its controllers.
class ActorWorld {
public:
    ActorWorld() {
        BindEngineInterfaces(&m_engine);
        ClassDefinition* classes[] = {&g_BenchActorClass};
        m_engine.RegisterClasses(classes, 1);
        PlayerClassTable::Bind();
        EquipmentTable::Bind();
        GunTable::Bind();
        ObjectLists::Reserve();
        WorldVolumes::Reset();
        for (int i = 0; i < kCharacters; ++i) {
            ObjectCreateRecord record;
            record.m_Pos = Vector3(static_cast<float>(i % 6) * 200.0f, 0.0f, static_cast<float>(i / 6) * 200.0f);
            auto* actor = dynamic_cast<BenchActor*>(
                m_engine.CreateObject(m_engine.GetClass("KnBenchActor"), &record));
            if (actor == nullptr) continue;
            g_pEnginePhysics->SetObjectDims(actor->m_hObject, Vector3(16.0f, 40.0f, 16.0f));
            actor->CreateControllers();
            actor->SetSpecialty(i % 6);  // class model; binds the node controller
            actor->m_AiFlag = i % 3 == 0;  // a third are AI: their head bias goes out too
            actor->SetPosition(record.m_Pos);
            actor->SetLifeState(3);
            actor->m_CommandFlags = i % 2 ? 0x1u : 0u;  // half of them pressing forward
            m_actors[m_count++] = actor;
        }
    }
    ~ActorWorld() {
        for (int i = 0; i < m_count; ++i) m_actors[i]->Release();
        m_engine.RemoveAllObjects();
        ObjectLists::Free();
        WorldVolumes::Reset();
        BindEngineInterfaces(nullptr);
    }

    standin::ServerEngine m_engine;
    BenchActor* m_actors[kCharacters] = {};
    int m_count = 0;
};

void BM_ActorUpdate36(benchmark::State& state) {
    ActorWorld world;
    if (world.m_count != kCharacters) {
        state.SkipWithError("the characters were not created");
        return;
    }
    for (int i = 0; i < kCharacters; ++i) world.m_actors[i]->OnUpdate();  // first frame settles the controllers
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) world.m_actors[i]->OnUpdate();
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("the update path allocated");
    if (!world.m_actors[0]->m_pNodeControl || !world.m_actors[0]->m_pNodeControl->IsBound())
        state.SkipWithError("the node controller was not bound");
}
BENCHMARK(BM_ActorUpdate36);

}  // namespace
