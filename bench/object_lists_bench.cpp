// Walking the object lists by cursor, next to a plain array walk over the same
// objects: a full NextPlayer walk of 36 characters, and UpdateGrenades over 50
// idle grenades in flight. Neither walk allocates.
#include <benchmark/benchmark.h>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "object/class_registry.h"
#include "object/grenade_base.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "platform/standin/standin.h"

namespace {

// Each walk through ObjectLists is paired with a loop over a plain pointer array doing the same
// work per object, so the difference in time is the price of the cursor step. The player pairs use
// characters local to the benchmark, and the grenade pair runs in a GrenadeWorld that fills the
// lists and binds the engine first. ObjectLists is static state shared by these benchmarks, so
// those that fill it call Reserve again before they end.
constexpr int kPlayers = ObjectLists::kMaxPlayers;
constexpr int kGrenades = ObjectLists::kGrenadeCount;

PropertyDefinition g_NoProps[] = {NoProperty()};
// constinit makes the build fail if this needed run-time initialisation, so the definition is
// complete before any dynamic initialiser runs.
constinit ClassDefinition g_GrenadeClass =
    MakeClassDefinition<GrenadeBase>("GrenadeBase", &g_ClassDef_BaseVirtual, 1, g_NoProps);

// Every walk asks each character its life state, as the game's player loops do;
// the Bare pair only touches the pointers.
void BM_PlainArrayWalk36(benchmark::State& state) {
    CharacterBase characters[kPlayers];
    CharacterBase* array[kPlayers];
    for (int i = 0; i < kPlayers; ++i) array[i] = &characters[i];
    for (auto _ : state) {
        int alive = 0;
        for (CharacterBase* character : array) {
            // Hides the pointer's value from the compiler, so it must really be loaded and cannot
            // be folded into a known address within characters.
            benchmark::DoNotOptimize(character);
            alive += character->GetLifeState() == 3;
        }
        benchmark::DoNotOptimize(alive);
    }
}
BENCHMARK(BM_PlainArrayWalk36);

void BM_NextPlayerWalk36(benchmark::State& state) {
    CharacterBase characters[kPlayers];
    ObjectLists::Reserve();
    for (CharacterBase& character : characters) ObjectLists::AddPlayer(&character);
    for (auto _ : state) {
        int alive = 0;
        // A null cursor starts the walk, each returned character is the cursor for the next call,
        // and null ends it.
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
            benchmark::DoNotOptimize(c);
            alive += c->GetLifeState() == 3;
        }
        benchmark::DoNotOptimize(alive);
    }
    // The list was given pointers to locals, so it is reserved anew while the characters still
    // exist.
    ObjectLists::Reserve();
}
BENCHMARK(BM_NextPlayerWalk36);

void BM_PlainArrayWalk36Bare(benchmark::State& state) {
    CharacterBase characters[kPlayers];
    CharacterBase* array[kPlayers];
    for (int i = 0; i < kPlayers; ++i) array[i] = &characters[i];
    for (auto _ : state) {
        for (CharacterBase* character : array) benchmark::DoNotOptimize(character);
    }
}
BENCHMARK(BM_PlainArrayWalk36Bare);

void BM_NextPlayerWalk36Bare(benchmark::State& state) {
    CharacterBase characters[kPlayers];
    ObjectLists::Reserve();
    for (CharacterBase& character : characters) ObjectLists::AddPlayer(&character);
    for (auto _ : state) {
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c))
            benchmark::DoNotOptimize(c);
    }
    ObjectLists::Reserve();
}
BENCHMARK(BM_NextPlayerWalk36Bare);

// A world whose 50 grenades are all in flight and idle (launched, not moving).
class GrenadeWorld {
public:
    GrenadeWorld() {
        // The engine is bound before the classes are registered and before any grenade is taken
        // from the lists.
        BindEngineInterfaces(&m_engine);
        g_pObjectDLLEngine = &m_engine;
        ClassDefinition* classes[] = {&g_GrenadeClass};
        m_engine.RegisterClasses(classes, 1);
        ObjectLists::Reserve();
        ObjectLists::OnWorldStarted();
        for (int i = 0; i < kGrenades; ++i) {
            m_grenades[i] = ObjectLists::AllocGrenade();
            m_grenades[i]->m_Live = 1;
        }
    }
    ~GrenadeWorld() {
        // The grenades are freed while the engine is still bound. m_engine itself goes after this
        // body, when both global pointers are already null.
        ObjectLists::Free();
        ObjectLists::Reserve();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }

    standin::ServerEngine m_engine;
    GrenadeBase* m_grenades[kGrenades] = {};
};

void BM_PlainArrayUpdate50(benchmark::State& state) {
    GrenadeWorld world;
    GrenadeBase* const* grenades = world.m_grenades;
    for (auto _ : state) {
        for (int i = 0; i < kGrenades; ++i) {
            GrenadeBase* grenade = grenades[i];
            benchmark::DoNotOptimize(grenade);
            grenade->Update();
            // A grenade still live after Update skips this branch, so an idle one costs the update
            // and one test.
            if (grenade->m_Live == 0) grenade->Reset();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainArrayUpdate50);

void BM_UpdateGrenades50(benchmark::State& state) {
    GrenadeWorld world;
    for (auto _ : state) {
        ObjectLists::UpdateGrenades();
        benchmark::ClobberMemory();
    }
    // The first grenade allocated must still head the list, otherwise the timed walk no longer
    // covered the same grenades as the array loop.
    if (ObjectLists::NextGrenade(nullptr) != world.m_grenades[0]) state.SkipWithError("grenades left the list");
}
BENCHMARK(BM_UpdateGrenades50);

}  // namespace
