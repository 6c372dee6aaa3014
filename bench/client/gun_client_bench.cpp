// One local rifle round (the trigger, a trace through a slab into a character
// with node boxes, impact, flash and shell effects, the sound and the fire
// message) against one 8-pellet shotgun shot, timed in the same run. Neither
// allocates: the allocation counter of counting_allocator.cpp must read 0.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "bench/temporary_folder.h"
#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/gun_client.h"
#include "clientshell/inventory_client.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

// Both numbers index g_GunInfoRows and are also the item rows that Arm gives to the gun, so the
// model registered for a row is that of the gun fired.
constexpr uint32_t kRifle = 18;
constexpr uint32_t kShotgun = 8;

// Turns the first "w_" into "v_" by changing one letter, so "guns/w_a.abc" gives "guns/v_a.abc".
// The search covers the whole path, folders included, and a path without "w_" comes back
// unchanged.
std::string ViewPath(const char* model) {
    std::string path = model;
    const size_t at = path.find("w_");
    if (at != std::string::npos) path[at] = 'v';
    return path;
}

// Owns the engine, the shell and the scene down the z axis: eye at z 0, slab at 200, character at
// 600, wall from 4000 to 4100. Both guns fire into this one scene, so their times differ only by
// the gun.
class GunRange {
public:
    GunRange() {
        // The three logs go off before anything else runs, so that the timed shots do not pay for
        // recording their own calls.
        m_engine.SetDrawLogging(false);
        standin::Core& core = m_engine.GetCore();
        core.SetRecording(false);
        sndsys::SetCallLogging(false);
        core.AddHeadBobRig();
        for (uint32_t row : {kRifle, kShotgun}) core.AddPlaceholderGun(ViewPath(g_GunInfoRows[row].m_Model));
        GetClientShellFunctions(&m_create, &m_destroy);
        m_shell = static_cast<GameClientShell*>(m_create(&m_engine));
        RenderMode mode;
        GameIdentifier identifier;
        m_shell->OnEngineInitialized(&mode, &identifier);
        m_shell->PreLoadWorld("worlds/bench.dat");
        m_player = m_shell->GetPlayerClient();
        m_player->SetLifeState(3);
        m_player->SetEyePosition(Vector3(0.0f, 50.0f, 0.0f));
        // Shell ejection is a game setting, so it is set here to make the shell effects part of
        // each timed shot.
        m_shell->GetGameSettings().m_EjectShells = 1;
        // A paper slab, then a character whose chest the round enters and leaves.
        core.AddSlab(Vector3(0.0f, 50.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f), 2.0f, 26);
        // A wide wall behind the character, for rounds that pass through or beside it.
        core.AddBox(Vector3(-2000.0f, -2000.0f, 4000.0f), Vector3(2000.0f, 2000.0f, 4100.0f));
        // The boxes are registered under the model's path. The record below must carry the same
        // file name, or the target would have no chest box for the round to enter.
        core.SetModelNodeBoxes("/models/bench/target.abc", {{"chest", {-5, -10, -5}, {5, 10, 5}, 0, 41}});
        ObjectCreateRecord record;
        record.m_ObjectType = 1;
        record.m_Flags = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;
        record.m_Pos = Vector3(0.0f, 50.0f, 600.0f);
        record.m_UserData = UF_SOLID_MODEL;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/bench/target.abc");
        ObjectHandle target = m_engine.CreateObject(&record);
        g_pEnginePhysics->SetObjectDims(target, Vector3(20.0f, 40.0f, 20.0f));
        g_pEngineCommon->SetObjectFlags(target, 1, 0x4000);
    }
    // The shell is shut down, then deleted, then the module state is reset. All three run while
    // m_engine still exists, because members are destroyed only after this body.
    ~GunRange() {
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }
    // Puts the given row into gun slot 0 and returns that slot's gun. Rifle and shotgun therefore
    // share one object: arming one replaces the other, and an earlier reference then means the
    // newly armed gun. The 5 seconds let the activation pass before the first pull.
    GunClient& Arm(uint32_t row) {
        GunClient& gun = *m_player->GetInventoryClient().GetGun(0);
        gun.SetOwner(m_player);
        gun.SetItemWithAmmo(row, 0, 5, 50);
        gun.Activate();
        Step(5.0f);
        return gun;
    }
    // Moves the engine's clock by hand. The bench does not wait in real time, so game delays cost
    // nothing in the measurement.
    void Step(float seconds) { m_engine.GetCore().SetTime(m_engine.GetCore().Time() + seconds); }
    // One pull and release, the magazine topped up so every pull fires.
    void Shot(GunClient& gun) {
        // Two game seconds between pulls keep the previous shot's delay from blocking this one; 32
        // shots cover 64 game seconds.
        Step(2.0f);
        gun.m_Magazine = 5;
        gun.m_Chambered = 1;
        gun.OnFirePressed();
        // Released within the same shot, so that the next OnFirePressed is a new pull and not a
        // held trigger.
        gun.OnFireReleased();
    }

private:
    // Declared before the engine, so the folder is created first and removed last, after the
    // engine is gone.
    kn_bench::TemporaryFolder m_folder;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
    PlayerClient* m_player = nullptr;
};

// Returns the time per shot and adds to *allocations without clearing it, so the caller starts it
// at 0 and lets it gather over the rounds.
double TimeShots(GunRange& range, GunClient& gun, int shots, uint64_t* allocations) {
    const uint64_t before = kn_bench::AllocationCount();
    const double ns = kn_bench::NanosPerCall(shots, [&] { range.Shot(gun); });
    *allocations += kn_bench::AllocationCount() - before;
    return ns;
}

void BM_RifleRoundAgainstShotgunShot(benchmark::State& state) {
    GunRange range;
    constexpr int kShots = 32;
    double rifle = 0.0, shotgun = 0.0;
    uint64_t rifleAllocations = 0, shotgunAllocations = 0, warm = 0;
    int rounds = 0;
    // 64 shots with each gun, whose times are dropped and whose allocations go to a counter that
    // is not reported. First-use allocations thus stay out of the results.
    for (uint32_t row : {kRifle, kShotgun}) TimeShots(range, range.Arm(row), 64, &warm);  // the pools filled
    for (auto _ : state) {
        // Arm runs while the arguments are evaluated, before TimeShots reads the counter or the
        // clock, so changing guns is neither timed nor counted. Timing both guns in each round
        // spreads slow changes in machine speed over both.
        rifle += TimeShots(range, range.Arm(kRifle), kShots, &rifleAllocations);
        shotgun += TimeShots(range, range.Arm(kShotgun), kShots, &shotgunAllocations);
        ++rounds;
    }
    state.counters["rifle_ns"] = rifle / rounds;
    state.counters["shotgun_ns"] = shotgun / rounds;
    // Both sums cover the same number of rounds, so the count cancels out: 6000 ns against 2000 ns
    // gives 3, the shotgun shot costing three rifle rounds.
    state.counters["ratio"] = shotgun / rifle;
    state.counters["rifle_allocations_per_shot"] = static_cast<double>(rifleAllocations) / (rounds * kShots);
    state.counters["shotgun_allocations_per_shot"] = static_cast<double>(shotgunAllocations) / (rounds * kShots);
    // Tests the raw counts, not the rates above: one allocation in 100 rounds of 32 shots would
    // show as about 0.0003 per shot but still fails the run.
    if (rifleAllocations + shotgunAllocations != 0) state.SkipWithError("a shot allocated");
}
BENCHMARK(BM_RifleRoundAgainstShotgunShot);

}  // namespace
