// The tactical map's frame (the draw callback of its view, with the life-signs
// detector's frame it runs): an officer's map with every other player (35)
// found and marked, four named waypoints and the pointer over four players
// standing together (four tooltips), against the bare blueprint with nobody
// found, timed in the same run. Neither allocates: the allocation counter of
// counting_allocator.cpp is reported and must read 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "bench/client/bench_client_shell.h"
#include "bench/temporary_folder.h"
#include "clientshell/client_exports.h"
#include "clientshell/client_records.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "clientshell/world_entry.h"
#include "common/engine_binding.h"
#include "common/world_volumes.h"
#include "platform/os/os_strings.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

// Times one view's draw callback over the same map in two states. MapWorld starts the client
// shell, loads a blueprint, adds sectors and places a model for every other player, then enters
// the view with the state that later draws reuse. SetFull switches between the states by changing
// life states, waypoints and the pointer, leaving models and sectors in place. The benchmark warms
// both states, then alternates them and ends each round on the full one, whose detections it
// counts afterwards.
constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr Rect kMapRect{0, 0, 800, 600};
constexpr int32_t kTeam = 1, kOtherTeam = 0;
constexpr float kTwoPi = 6.2831853f;
// Where four players stand together, under the pointer in the full frame.
constexpr float kClusterX = -120.0f, kClusterZ = 80.0f;

class MapWorld {
public:
    // The folder is the first member, so it exists before the engine and is removed after it.
    MapWorld() : m_folder(KN_SOURCE_DATA) {
        standin::Core& core = m_engine.GetCore();
        m_shell = kn_bench::StartClientShell(m_engine, &m_create, &m_destroy, kWidth, kHeight);

        m_shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        m_shell->PreLoadWorld("worlds/bench.dat");
        m_player = m_shell->GetPlayerClient();
        OtherPlayerClient* own = m_shell->AssignOtherPlayer(0);
        m_player->SetOwnEntry(own);
        m_player->SetPlayerIndex(0);
        // Makes kTeam the own side, against which the other players below count as friends or
        // enemies.
        own->SetTeam(kTeam);
        m_player->SetLifeState(3);
        m_player->SetIntelViewActive(true);
        LSDData::SetLocalClient(0);
        g_pEngine->SetObjectPos(m_player->GetEngineObject(), Vector3());
        m_shell->m_FrameTime = 0.0f;
        // Open sky: the officer finds enemies too.
        core.SetPolySky(core.AddBox(Vector3(-20000, 3000, -20000), Vector3(20000, 3100, 20000)), true);

        // A 512 x 512 plan, 2 pixels a unit, and two named sectors.
        std::snprintf(g_BlueprintSource.texture, sizeof(g_BlueprintSource.texture), "maps/bench_plan.dtx");
        m_engine.SetTextureInfo("maps/bench_plan.dtx", 512, 512, TEXTURE_FORMAT_8888);
        // The origin is the middle of the 512 x 512 texture. The source is complete before the
        // blueprint is loaded from it.
        g_BlueprintSource.originX = g_BlueprintSource.originY = 256.0f;
        g_BlueprintSource.scaleX = g_BlueprintSource.scaleY = 2.0f;
        TacticalMap_LoadBlueprint();
        // This sector contains the cluster, which stands at x -119 to -116 and z 80.
        AddSector("Pump house", Vector3(-200, -100, 0), Vector3(0, 100, 200));
        AddSector("Quay", Vector3(0, -100, -200), Vector3(200, 100, 0));

        // Four players together, the others on a ring, every third an enemy.
        for (int8_t index = 1; index < kOtherPlayerCount; ++index) {
            OtherPlayerClient* other = m_shell->AssignOtherPlayer(index);
            // Angles are spread over all 36 indices: index 9 is a quarter turn and stands at x
            // 150, z 0.
            const float angle = static_cast<float>(index) * kTwoPi / kOtherPlayerCount;
            const bool cluster = index <= 4;
            // Cluster players stand one unit apart, which is two pixels on the map at this scale.
            const float x = cluster ? kClusterX + static_cast<float>(index) : 150.0f * std::sin(angle);
            const float z = cluster ? kClusterZ : 150.0f * std::cos(angle);
            ObjectCreateRecord record;
            other->m_hModel = core.CreatePlainObject(record);
            g_pEngine->SetObjectPos(other->m_hModel, Vector3(x, 0.0f, z));
            g_pEnginePhysics->SetObjectDims(other->m_hModel, Vector3(16.0f, 50.0f, 16.0f));
            other->m_ForwardVec = Vector3(std::sin(angle), 0.0f, std::cos(angle));
            // Indices 3, 6 and so on to 33 are enemies, eleven in all; player 3 puts one of them
            // in the cluster.
            other->SetTeam(index % 3 ? kTeam : kOtherTeam);
            char name[16];
            std::snprintf(name, sizeof(name), "Player %d", index);
            other->SetName(name);
            // Every fifth player gets kind 2, seven in all. The value below cycles through 0, 1
            // and 2, so each enemy has 0.
            LSDData::SetKind(index, index % 5 == 0 ? 2 : 0);
            LSDData::SetValue(index, index % 3);
        }
        // The zoom stays at 1 because SetFull works out the pointer's position at two pixels a
        // unit.
        m_state.zoom = 1.0f;
        TacticalMapCallbacks().enter(m_state);
    }
    // The blueprint, waypoints and detector data are globals that outlive this object, so they are
    // put back before the shell is terminated and destroyed. The blueprint is released before its
    // source is cleared.
    ~MapWorld() {
        TacticalMap_ReleaseBlueprint();
        g_BlueprintSource = BlueprintSource();
        g_ClientIntelWaypoints.Clear();
        LSDData::ResetRecorded();
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }

    // Everyone in play with four waypoints and the pointer on the cluster, or
    // nobody and nothing under the pointer.
    void SetFull(bool full) {
        // Starts at 1 because entry 0 is the local player, who stays in play in both states.
        for (int32_t index = 1; index < kOtherPlayerCount; ++index)
            m_shell->GetOtherPlayer(index)->SetLifeState(full ? 3 : 0);
        // Cleared in either case: the bare map must have no waypoints, and the full one starts
        // from an empty set each time.
        g_ClientIntelWaypoints.Clear();
        if (full) {
            const Vector3 at[IntelWaypoints::kCount] = {Vector3(-100, 0, 100), Vector3(100, 0, -100),
                                                        Vector3(-60, 0, -150), Vector3(30, 0, 40)};
            for (int32_t i = 0; i < IntelWaypoints::kCount; ++i) g_ClientIntelWaypoints.SetWaypoint(i, at[i]);
        }
        const int32_t cx = kMapRect.x + kMapRect.w / 2, cy = kMapRect.y + kMapRect.h / 2;
        // World z grows up the screen, hence the minus. With the centre at 400, 300 the pointer
        // lands on 162, 140, exactly on player 1 at x -119; the other three lie up to 6 pixels to
        // the right. The bare map puts it at 799, 599, the last pixel inside the map.
        if (full) GuiCursor::OnMouseMove(cx + static_cast<int32_t>(2.0f * kClusterX) + 2,
                                         cy - static_cast<int32_t>(2.0f * kClusterZ));
        else GuiCursor::OnMouseMove(kMapRect.x + kMapRect.w - 1, kMapRect.y + kMapRect.h - 1);
    }

    void Frame() { TacticalMapCallbacks().draw(m_state, kMapRect); }

private:
    void AddSector(const char* name, const Vector3& min, const Vector3& max) {
        SectorRecord sector;
        sector.m_Name = m_engine.CreateHString(name);
        sector.m_BoxMin = min;
        sector.m_BoxMax = max;
        // The volume takes the same corners as the record, so the engine object and the sector's
        // box agree.
        sector.m_Object = m_engine.GetCore().CreateVolume(kVolumeSector, min, max);
        // Ties the volume to the stored record, so the object leads back to its sector. The handle
        // must be in the record before it is added.
        m_engine.SetObjectRecord(sector.m_Object, WorldVolumes::AddSector(sector));
    }

    kn_bench::TemporaryFolder m_folder;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
    PlayerClient* m_player = nullptr;
    ViewState m_state;
};

void BM_TacticalMapFullAgainstBare(benchmark::State& state) {
    MapWorld world;
    constexpr int kFrames = 32;
    double full = 0.0, bare = 0.0;
    int rounds = 0;
    // The full state goes first, then the bare one, so that storage either needs is made before
    // counting starts.
    for (bool on : {true, false}) {  // warm both
        world.SetFull(on);
        world.Frame();
    }
    int32_t shown = 0;
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        // Switching lies outside the timed batches but inside the allocation count, so SetFull
        // must not allocate either.
        world.SetFull(false);
        bare += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        // Full comes second so that the detections counted after the loop belong to it.
        world.SetFull(true);
        full += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        ++rounds;
    }
    // Read before the counters are set, as their map allocates for each new name.
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    for (int32_t i = 0; i < LSDData::kCharacterCount; ++i) shown += LSDData::GetDetection(i).active;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["full_ns"] = full / rounds;
    state.counters["bare_ns"] = bare / rounds;
    state.counters["ratio"] = full / bare;
    state.counters["markers"] = shown;  // of the full map's last frame
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_TacticalMapFullAgainstBare);

}  // namespace
