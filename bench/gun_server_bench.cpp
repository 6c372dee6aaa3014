// One server shot from the trigger to the damage: a rifle bullet into a
// character (Fire, the bullet's walk with its node pairs, the damage decals'
// pair computation, the impact effects and TakeDamage), and an 8-pellet
// shotgun blast into the same character, which should cost about 8 bullets.
// Neither path allocates: the allocation counter is reported per run and
// must read 0 (the stand-in records no messages here).
#include <benchmark/benchmark.h>

#include "bench/counting_allocator.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/player_damage_decals.h"
#include "platform/standin/standin.h"

namespace {

class BenchCharacter : public Actor {};

PropertyDefinition g_NoProps[] = {NoProperty()};
constinit ClassDefinition g_BenchCharacterClass =
    MakeClassDefinition<BenchCharacter>("KnBenchGunCharacter", &g_ClassDef_BaseVirtual, 1, g_NoProps);

constexpr uint32_t kHitBoxes = 0x4000;

// An AI shooter at the origin looking down +z at a character 200 units away
// whose chest, belly and pelvis boxes lie in the line of fire.
class ShotWorld {
public:
    explicit ShotWorld(const char* gunName) {
        BindEngineInterfaces(&m_engine);
        ClassDefinition* classes[] = {&g_BenchCharacterClass, &g_ClassDef_GunServer};
        m_engine.RegisterClasses(classes, 2);
        m_previousSurfaces = g_pSurfaceTable;
        g_pSurfaceTable = &m_surfaces;
        GunTable::Bind();
        ObjectLists::Reserve();
        PlayerDamageDecalTable::Load();
        standin::Core& core = m_engine.GetCore();
        core.SetTime(10.0f);
        core.SetModelNodeBoxes("/models/default.abc",
                               {{"back_3", Vector3(-14, 30, -8), Vector3(14, 60, 8)},
                                {"back_1", Vector3(-14, 10, -8), Vector3(14, 30, 8)},
                                {"pelvis", Vector3(-14, -10, -8), Vector3(14, 10, 8)}});
        ClientHandle victimClient = m_engine.AddClient(5, "Bea");

        m_shooter = Make(Vector3());
        m_shooter->m_LifeState = 3;
        m_shooter->m_Team = 0;
        m_shooter->m_EyePosition = Vector3(0.0f, 50.0f, 0.0f);
        m_shooter->m_Forward = Vector3(0.0f, 0.0f, 1.0f);

        m_victim = Make(Vector3(0.0f, 0.0f, 200.0f));
        ObjectHandle object = m_victim->m_hObject;
        g_pEnginePhysics->SetObjectDims(object, Vector3(16.0f, 60.0f, 16.0f));
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(object, 0, &flags);
        g_pEngineCommon->SetObjectFlags(object, 0, flags | OF_RAY_HIT);
        g_pEngineCommon->GetObjectFlags(object, 1, &flags);
        g_pEngineCommon->SetObjectFlags(object, 1, flags | kHitBoxes);
        m_engine.SetObjectUserFlags(object, UF_CHARACTER_MARKS | UF_USABLE);
        m_victim->m_LifeState = 3;
        m_victim->m_Team = 1;
        m_victim->m_Specialty = 0;
        m_victim->m_ViewVector = Vector3(0.0f, 0.0f, -1.0f);
        m_victim->SetPlayerIndex(7);
        m_victim->SetClient(victimClient);

        ObjectCreateRecord record;
        m_gun = dynamic_cast<GunServer*>(m_engine.CreateObject(m_engine.GetClass("GunServer"), &record));
        m_gun->SetItem(static_cast<uint32_t>(GunServer_FindRow(gunName)), 0);
        m_gun->SetOwner(m_shooter);
        m_gun->Activate();
        core.SetTime(20.0f);
        core.SetRecording(false);
    }
    ~ShotWorld() {
        m_engine.RemoveAllObjects();
        ObjectLists::Free();
        g_pSurfaceTable = m_previousSurfaces;
        BindEngineInterfaces(nullptr);
    }

    // One trigger pull at full health, recoil settled and a round ready.
    void Shoot() {
        m_victim->m_Health = 100.0f;
        m_victim->m_LifeState = 3;
        m_gun->m_ReadyTime = 0.0f;
        m_gun->m_Recovery = 1.0f;
        m_gun->m_Magazine = 4;
        m_gun->m_Chambered = 1;
        m_gun->OnFirePressed();
    }

    BenchCharacter* m_victim = nullptr;

private:
    BenchCharacter* Make(const Vector3& pos) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        return dynamic_cast<BenchCharacter*>(m_engine.CreateObject(m_engine.GetClass("KnBenchGunCharacter"), &record));
    }

    standin::ServerEngine m_engine;
    SurfaceTable m_surfaces;
    SurfaceTable* m_previousSurfaces = nullptr;
    BenchCharacter* m_shooter = nullptr;
    GunServer* m_gun = nullptr;
};

void RunShot(benchmark::State& state, const char* gunName) {
    ShotWorld world(gunName);
    world.Shoot();  // warm-up: pooled messages and the stand-in's scratch lists
    if (!(world.m_victim->m_Health < 100.0f)) {
        state.SkipWithError("the shot did not reach the character");
        return;
    }
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        world.Shoot();
        benchmark::DoNotOptimize(world.m_victim->m_Health);
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("the shot allocated");
}

void BM_RifleBulletIntoCharacter(benchmark::State& state) { RunShot(state, "AK 47"); }
BENCHMARK(BM_RifleBulletIntoCharacter);

void BM_ShotgunBlast8IntoCharacter(benchmark::State& state) { RunShot(state, "M1"); }
BENCHMARK(BM_ShotgunBlast8IntoCharacter);

}  // namespace
