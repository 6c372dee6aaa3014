// The life-signs detector's frame (LSDData::Think) with 36 characters and 36
// bound nodes around the local player: every team-mate scanning against the
// local player alone, timed in the same run. Neither allocates: the
// allocation counter of counting_allocator.cpp is reported and must read 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "bench/temporary_folder.h"
#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

// These are the TeamID values written to the world file and also the numbers given to SetTeam; the
// two uses must agree.
constexpr int32_t kRed = 0, kBlue = 1;
constexpr float kTwoPi = 6.2831853f;

// Builds a small world file in memory, loads it through the shell and places characters and nodes
// around the local player at the origin. The detector's state is global, so SetScanners and Frame
// act on LSDData and not on members of this class.
class DetectorWorld {
public:
    DetectorWorld() {
        standin::Core& core = m_engine.GetCore();
        m_engine.SetDrawLogging(false);
        core.SetRecording(false);
        sndsys::SetCallLogging(false);
        // Two teams and 36 nodes, half of each.
        std::vector<standin::WorldFileObject> objects = {
            {"Team", {standin::WorldText("Name", "Red"), standin::WorldReal("TeamID", kRed, standin::WORLD_PROP_LONG)}},
            {"Team", {standin::WorldText("Name", "Blue"), standin::WorldReal("TeamID", kBlue, standin::WORLD_PROP_LONG)}},
        };
        // Even nodes are Red, odd ones Blue. Filling the list to its capacity gives the detector
        // its largest number of nodes.
        for (int32_t i = 0; i < LSDNodeList::kCapacity; ++i)
            objects.push_back({"lsdNode", {standin::WorldText("Team", i % 2 ? "Blue" : "Red"),
                                           standin::WorldText("Label", "node " + std::to_string(i))}});
        // The file has to be registered before PreLoadWorld asks for the same path.
        core.SetVirtualFile("worlds/detector.dat", standin::BuildWorldFile(objects));

        GetClientShellFunctions(&m_create, &m_destroy);
        m_shell = static_cast<GameClientShell*>(m_create(&m_engine));
        RenderMode mode;
        GameIdentifier identifier;
        m_shell->OnEngineInitialized(&mode, &identifier);
        m_shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        m_shell->PreLoadWorld("worlds/detector.dat");
        m_shell->OnEnterWorld();
        // The nodes name their team by text while the Team objects carry the number, so this comes
        // after the world with both has been loaded.
        LSDNodeList::ResolveTeams();
        m_player = m_shell->GetPlayerClient();
        // Entry 0, player index 0 and local client 0 all stand for the local player and have to
        // match.
        OtherPlayerClient* own = m_shell->AssignOtherPlayer(0);
        m_player->SetOwnEntry(own);
        m_player->SetPlayerIndex(0);
        own->SetTeam(kBlue);
        m_player->SetLifeState(3);
        LSDData::SetLocalClient(0);
        g_pEngine->SetObjectPos(m_player->GetEngineObject(), Vector3());
        m_shell->m_FrameTime = 0.0f;  // the charge stays where it is

        // The team-mates on a ring of 400 units, facing out; the nodes (half of them
        // the other team's) on one of 1500.
        for (int8_t index = 1; index < kOtherPlayerCount; ++index) {
            OtherPlayerClient* other = m_shell->AssignOtherPlayer(index);
            const float angle = static_cast<float>(index) * kTwoPi / kOtherPlayerCount;
            other->m_hModel = Place(400.0f, angle);
            other->SetTeam(kBlue);
            other->SetLifeState(3);
        }
        // The nodes get engine objects only here, since the world file gives them just a team and
        // a label.
        for (int32_t i = 0; i < LSDNodeList::kCapacity; ++i)
            LSDNodeList::BindObject(i, Place(1500.0f, static_cast<float>(i) * kTwoPi / LSDNodeList::kCapacity));
    }
    // The shell must be shut down before it is deleted, and both need the engine, which as a
    // member outlives this body.
    ~DetectorWorld() {
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }

    // Every team-mate holding the detector (modes 0-2 in turn), or only the local player (mode 1).
    void SetScanners(bool all) {
        // Writes each entry in both cases, so nothing is left over from the previous setting. With
        // all set, the 36 entries split into 12 of each mode and the local player gets mode 0;
        // alone it scans in mode 1.
        for (int32_t index = 0; index < kOtherPlayerCount; ++index) {
            const bool scans = all || index == 0;
            LSDData::SetKind(index, scans ? 2 : 0);
            LSDData::SetValue(index, all ? index % 3 : 1);
        }
    }

    // Static and without arguments, so it can be handed to NanosPerCall as it is. It moves neither
    // the clock nor the characters, so each frame repeats the same work.
    static void Frame() { LSDData::Think(); }

private:
    // Creates a plain object on a circle around the origin, at height 0. The angle serves as both
    // bearing and yaw, which turns the object away from the centre: angle 0 gives (0, 0, radius),
    // a quarter turn (radius, 0, 0).
    ObjectHandle Place(float radius, float angle) {
        ObjectCreateRecord record;
        const ObjectHandle object = m_engine.GetCore().CreatePlainObject(record);
        g_pEngine->SetObjectPos(object, Vector3(radius * std::sin(angle), 0.0f, radius * std::cos(angle)));
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, 0.0f, angle, 0.0f);
        g_pEngine->SetObjectRotation(object, rotation);
        g_pEnginePhysics->SetObjectDims(object, Vector3(16.0f, 50.0f, 16.0f));
        return object;
    }

    // First member, so the folder outlasts the engine and the shell that run in it.
    kn_bench::TemporaryFolder m_folder;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
    PlayerClient* m_player = nullptr;
};

void BM_DetectorThinkTeamAgainstOneScanner(benchmark::State& state) {
    DetectorWorld world;
    constexpr int kFrames = 64;
    double team = 0.0, one = 0.0;
    int rounds = 0;
    int32_t shown = 0;
    // One untimed frame of each case before the counter is read, to keep first-use work out of the
    // rounds.
    for (bool all : {true, false}) {  // warm both
        world.SetScanners(all);
        DetectorWorld::Frame();
    }
    // Read once around the loop, so the SetScanners calls count too and may not allocate.
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        // The single scanner goes first so that each round ends on the team's frames. Swapping the
        // two would make the shown count below describe the single scanner instead.
        world.SetScanners(false);
        one += kn_bench::NanosPerCall(kFrames, DetectorWorld::Frame);
        world.SetScanners(true);
        team += kn_bench::NanosPerCall(kFrames, DetectorWorld::Frame);
        ++rounds;
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    // Adds up the active flags left by the last frame, a check that the detector really found
    // something. It runs after the allocation count has been taken.
    for (int32_t i = 0; i < LSDData::kDetectionCount; ++i) shown += LSDData::GetDetection(i).active;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["team_ns"] = team / rounds;
    state.counters["one_ns"] = one / rounds;
    // The round count cancels out: 9000 ns for the team against 3000 ns for one scanner gives 3.
    state.counters["ratio"] = team / one;
    state.counters["shown"] = shown;  // of the team's last frame
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_DetectorThinkTeamAgainstOneScanner);

}  // namespace
