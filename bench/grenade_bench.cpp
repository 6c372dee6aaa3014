// Projectiles: the pool's frame step with 50 live projectiles in flight, and
// one frag explosion among 36 characters and 50 other damageable objects,
// beside the same blast where nothing lies within its reach (each object then
// costs only the squared-distance check). None of them allocates.
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/grenade_base.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "platform/standin/standin.h"

namespace {

constexpr int kBlastCharacters = 36;
constexpr int kBlastProps = 50;

// A damageable prop that takes what it is dealt without reacting.
class BlastProp : public BaseVirtual {};

PropertyDefinition g_BlastBenchProps[] = {NoProperty()};
constinit ClassDefinition g_BlastPropClass =
    MakeClassDefinition<BlastProp>("KnBenchBlastProp", &g_ClassDef_BaseVirtual, 0, g_BlastBenchProps);

// A world with the pool filled, 36 living characters and 50 props on a grid
// around the origin, half of them within a frag's 924 units.
class BlastWorld {
public:
    BlastWorld() {
        BindEngineInterfaces(&m_engine);
        g_pObjectDLLEngine = &m_engine;
        ClassDefinition* classes[] = {&g_ClassDef_BaseVirtual, &g_ClassDef_Actor, &g_ClassDef_GrenadeBase,
                                      &g_BlastPropClass};
        m_engine.RegisterClasses(classes, 4);
        ObjectLists::Reserve();
        ObjectLists::OnWorldStarted();
        GrenadeBase::BindExplosionTable();
        standin::Core& core = m_engine.GetCore();
        core.SetTime(100.0f);
        core.SetRecording(false);
        for (int i = 0; i < kBlastCharacters; ++i) {
            ObjectCreateRecord record;
            record.m_Pos = GridPoint(i);
            auto* actor = dynamic_cast<Actor*>(m_engine.CreateObject(m_engine.GetClass("Actor"), &record));
            m_engine.Physics()->SetObjectDims(actor->m_hObject, Vector3(16.0f, 56.0f, 16.0f));
            m_engine.SetObjectUserFlags(actor->m_hObject, UF_CHARACTER_MARKS | UF_DAMAGEABLE | UF_USABLE);
            actor->m_LifeState = 3;
            actor->m_Position = record.m_Pos;
            actor->m_EyePosition = record.m_Pos + Vector3(0.0f, 55.0f, 0.0f);
            actor->m_ArmourType = Actor::kArmourNone;
            m_characters[i] = actor;
        }
        for (int i = 0; i < kBlastProps; ++i) {
            ObjectCreateRecord record;
            record.m_Pos = GridPoint(kBlastCharacters + i);
            ObjectEntryPoints* prop = m_engine.CreateObject(m_engine.GetClass("KnBenchBlastProp"), &record);
            m_engine.SetObjectUserFlags(prop->m_hObject, UF_DAMAGEABLE | UF_USABLE);
        }
    }
    ~BlastWorld() {
        ObjectLists::Free();
        m_engine.RemoveAllObjects();
        ObjectLists::Reserve();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }

    // Rows of ten, 200 units apart: the nearer half lies within 924 of the origin.
    static Vector3 GridPoint(int i) {
        return Vector3(static_cast<float>(i % 10) * 200.0f - 900.0f, 56.0f, static_cast<float>(i / 10) * 200.0f);
    }

    // A frag launched at `centre`, resting, its fuse far off.
    GrenadeBase* Frag(const Vector3& centre) {
        GrenadeBase* frag = ObjectLists::AllocGrenade();
        frag->Launch(GRENADE_FRAG, "/models/Grenades/w_frag.abc", "/skins/Grenades/w_frag.dtx", 64, 1.0e6f, 0, 0);
        frag->SetLauncher(nullptr);
        frag->SetupMotion(centre, Vector3(0.0f, 0.0f, 300.0f));
        return frag;
    }
    void Heal() {
        for (Actor* actor : m_characters) actor->m_Health = 100.0f;
    }

    standin::ServerEngine m_engine;
    Actor* m_characters[kBlastCharacters] = {};
};

void CountAllocations(benchmark::State& state, uint64_t before) {
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("the step allocated");
}

void BM_GrenadeUpdate50InFlight(benchmark::State& state) {
    BlastWorld world;
    for (int i = 0; i < ObjectLists::kGrenadeCount; ++i) world.Frag(Vector3(static_cast<float>(i), 10.0f, 5000.0f));
    ObjectLists::UpdateGrenades();  // warm-up
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        ObjectLists::UpdateGrenades();
        benchmark::ClobberMemory();
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_GrenadeUpdate50InFlight);

void RunBlast(benchmark::State& state, const Vector3& centre) {
    BlastWorld world;
    GrenadeBase* frag = world.Frag(centre);
    frag->ApplyExplosion(0, nullptr);  // warm-up: pooled messages and the stand-in's scratch lists
    world.Heal();
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        frag->ApplyExplosion(0, nullptr);
        world.Heal();
    }
    CountAllocations(state, before);
}

void BM_FragExplosionAmong36CharactersAnd50Props(benchmark::State& state) { RunBlast(state, Vector3(0, 56, 0)); }
BENCHMARK(BM_FragExplosionAmong36CharactersAnd50Props);

void BM_FragExplosionWithNothingInReach(benchmark::State& state) { RunBlast(state, Vector3(0, 56, 20000)); }
BENCHMARK(BM_FragExplosionWithNothingInReach);

}  // namespace
