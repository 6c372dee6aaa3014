// The scoreboard's frame with 36 players on four teams (the GUI root's update
// and draw with the board shown over the HUD): heartbeats, objective icons,
// specialty names and the numbers of every row. The frame allocates nothing:
// the allocation counter of counting_allocator.cpp is reported and must read 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "bench/client/bench_client_shell.h"
#include "bench/temporary_folder.h"
#include "clientshell/client_exports.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "clientshell/status_board.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "platform/os/os_strings.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

// Draws a crowded scoreboard through the real client shell and GUI root. ScoreboardWorld starts
// the shell, enters a world as player 0, then fills the teams, the board and the player entries
// the rows show. Its Frame clears the board's marks, then updates and draws the desktop. The
// benchmark runs one frame to warm up and then times batches while counting allocations.
constexpr int32_t kWidth = 1024, kHeight = 768;

class ScoreboardWorld {
public:
    ScoreboardWorld() : m_folder(KN_SOURCE_DATA) {
        standin::Core& core = m_engine.GetCore();
        // Also fills the create and destroy functions; the destructor needs the latter to give the
        // shell back.
        m_shell = kn_bench::StartClientShell(m_engine, &m_create, &m_destroy, kWidth, kHeight);

        m_shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        m_shell->PreLoadWorld("worlds/bench.dat");
        PlayerClient* player = m_shell->GetPlayerClient();
        player->Init(m_shell, &m_engine, m_shell->GetCamera());
        player->OnEnterWorld();
        // Entry 0, player index 0 and the board's local client below must all name the same
        // player.
        player->SetOwnEntry(m_shell->AssignOtherPlayer(0));
        player->SetPlayerIndex(0);
        player->SetLifeState(3);

        for (int32_t id = 0; id < 4; ++id) {
            auto* team = new ClientTeam();
            team->m_TeamID = id;
            g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
            // The list insertion above does not touch the manager's count, so it is raised by hand
            // for each team.
            ++g_ClientTeamManager.m_TeamCount;
        }
        // The board holds its own team count and names, set apart from the team manager's list.
        StatusBoard_SetTeamCount(4);
        const char* names[] = {"Northern Watch", "Harbour Guard", "Free Company", "Night Patrol"};
        for (int32_t t = 0; t < 4; ++t) StatusBoard_SetTeamName(t, names[t]);
        StatusBoard_SetLocalClient(0);
        char name[32];
        for (int8_t index = 0; index < 36; ++index) {
            OtherPlayerClient* other = m_shell->AssignOtherPlayer(index);
            std::snprintf(name, sizeof(name), "Player %d", index);
            other->SetName(name);
            // Nine players to each team.
            other->SetTeam(index % 4);
            other->SetSpecialty(index % 8);
            other->SetHealth(static_cast<float>(10 + index * 2));
            // Indices 0, 7, 14, 21, 28 and 35 get state 4, the other thirty state 3, so both kinds
            // of row are drawn.
            other->SetLifeState(index % 7 == 0 ? 4 : 3);
            // Scatters the kills over 0 to 12 instead of letting them rise with the index: players
            // 1, 2 and 3 get 7, 1 and 8.
            other->m_Kills = (index * 7) % 13;
            other->m_Deaths = index % 5;
            other->m_Ping = static_cast<uint16_t>(30 + index);
            other->m_ObjectiveMark = index == 4 ? 1 : 0;
        }
        // Set once; Frame does not move the time on.
        core.SetTime(100.0f);
        core.SetFrameTime(1.0f / 60.0f);
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        HUD_SetSpectatorMode(0);  // the HUD under the board in play
        HUD_SetDeadMode(0);
        StatusBoard_Show(true);
    }
    // The teams go while the shell is still up. The shell is terminated before it is destroyed,
    // and the module's globals are reset last; the engine and the folder are members and outlast
    // all of this.
    ~ScoreboardWorld() {
        g_ClientTeamManager.DeleteTeams();
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }

    void Frame() {
        // Comes before the update so that marks do not carry over from the frame before.
        StatusBoard_ClearMarks();
        g_pDesktop->Update();
        g_pDesktop->Draw();
    }

private:
    kn_bench::TemporaryFolder m_folder;
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
};

void BM_ScoreboardFrame36Rows(benchmark::State& state) {
    ScoreboardWorld world;
    constexpr int kFrames = 32;
    world.Frame();  // warm: the texts' quads are kept
    double total = 0.0;
    int rounds = 0;
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        total += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        ++rounds;
    }
    // Taken before any counter is set, because a new counter entry allocates.
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    // Mean over the rounds, each of which timed 32 frames.
    state.counters["frame_ns"] = total / rounds;
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_ScoreboardFrame36Rows);

}  // namespace
