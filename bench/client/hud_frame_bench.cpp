// The HUD's frame (the GUI root's update and draw with the HUD current): one
// with all 16 elements showing values, the crosshair and 72 life-sign blips
// (a third of them labelled) against one with only the crosshair, timed in
// the same run. Neither allocates: the allocation counter of
// counting_allocator.cpp is reported and must read 0.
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
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud.h"
#include "clientshell/hud_element.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "platform/os/os_strings.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/standin.h"

namespace {

// Used both to start the shell and for the camera's rectangle, so the HUD's layout and the
// projection of the blips agree on the screen size.
constexpr int32_t kWidth = 1024, kHeight = 768;
constexpr float kPi = 3.14159265f;

// A joined game with the HUD current, on which SetFull switches between the two cases and Frame
// runs one frame. The HUD and the detections are global state, so only one such world can exist at
// a time.
class HudWorld {
public:
    HudWorld() : m_folder(KN_SOURCE_DATA) {
        standin::Core& core = m_engine.GetCore();
        m_shell = kn_bench::StartClientShell(m_engine, &m_create, &m_destroy, kWidth, kHeight);

        m_shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        m_shell->PreLoadWorld("worlds/bench.dat");
        PlayerClient* player = m_shell->GetPlayerClient();
        player->Init(m_shell, &m_engine, m_shell->GetCamera());
        player->OnEnterWorld();
        // Entry 0 is the local player's own; the player index set below must name the same entry.
        OtherPlayerClient* own = m_shell->AssignOtherPlayer(0);
        player->SetOwnEntry(own);
        player->SetPlayerIndex(0);
        own->SetTeam(1);
        own->SetHealth(100.0f);
        player->SetLifeState(3);
        // Starts at 1 to leave the own entry alone. The odd entries 1, 3, 5 and 7 join the local
        // player's team 1, the even ones team 0.
        for (int8_t index = 1; index < 8; ++index) m_shell->AssignOtherPlayer(index)->SetTeam(index & 1);
        // A detector in hand: the blips are drawn while an item is held.
        auto message = core.NewMessage();
        // The item is given through the shell's own message handler, not set directly. The fields
        // have to be written in the order in which the handler reads them.
        message->WriteByte(ITEM_LIFE_SIGNS_DETECTOR);
        message->WriteByte(4);
        message->WriteObject(nullptr);
        auto reader = core.MakeReader(core.BytesOf(message.get()));
        m_shell->OnMessage(MID_INVENTORY_ADD, reader.get());

        const ObjectHandle camera = m_shell->GetCamera();
        m_engine.SetObjectPos(camera, Vector3(), 0);
        m_engine.SetObjectRotation(camera, Rotation());
        // With 90 degrees both ways, a point is in view when neither |x| nor |y| exceeds its
        // distance z. SetFull relies on this to keep its blips on screen.
        m_engine.SetCameraFOV(camera, kPi / 2.0f, kPi / 2.0f);
        m_engine.SetCameraRectFull(camera, false, 0, 0, kWidth, kHeight);

        // The clock is set once and Frame does not advance it, so successive frames show the same
        // moment.
        core.SetTime(100.0f);
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        HUD_SetSpectatorMode(0);
        HUD_SetDeadMode(0);
        FillValues();
    }
    // The detections live in LSDData, outside the shell, so they are cleared separately, before
    // the shell is shut down and deleted.
    ~HudWorld() {
        LSDData::ResetRecorded();
        m_shell->OnEngineTerm();
        m_destroy(m_shell);
        ResetClientModuleState();
    }

    // Every element with something to show; chat and kill lines in their queues.
    static void FillValues() {
        // Called once, from the constructor. SetFull later only shows or hides the elements and
        // does not set these values again.
        HUD_SetHealth(73.0f);
        HUD_SetHeartRate(0.8f);
        HUD_SetMoney(4250);
        HUD_AddMoney(300);
        HUD_SetAmmoDisplay(0, "5.56 mm", 30);
        HUD_SetRoundsLoaded(24);
        HUD_SetSpareAmmo(90);
        HUD_SetFireMode(1);
        HUD_SetTtdTimer(30.0f);
        HUD_SetRoundTimer(300.0f);
        HUD_SetCompassHeading(135.0f);
        HUD_SetSectorIcon(2);
        HUD_SetObjectiveIcon(5);
        HUD_SetAutoIdDistance(500.0f);
        HUD_SetAutoIdTarget(1);
        HUD_ShowHelpText("Press the use key to open the door.");
        HUD_ShowVoteIcon(0, 60.0f);
        HUD_ShowVoteText("Vote: change the map to dam? Yes %d, no %d", 60.0f);
        for (int32_t i = 0; i < 8; ++i) HUD_AddChatLine(i & 3, "holding the bridge, need one more", i & 1);
        // The index pairs are (1, 4), (2, 5) and (3, 6), each twice. They stay within the entries
        // 1 to 7 that the constructor assigned.
        for (int32_t i = 0; i < 6; ++i) HUD_AddDeathMessage(1 + (i % 3), 4 + (i % 3), 78);
    }

    // Full: every element shown and 72 blips, a third labelled; else neither.
    void SetFull(bool full) {
        // GetElement may return null for an id, and such ids are skipped.
        for (int32_t id = 0; id < HUD_ELEMENT_COUNT; ++id)
            if (HudElement* element = g_pPlayerHud->GetElement(id)) full ? element->Show() : element->Hide();
        // The entries are written directly, without running the detector, so the number of blips
        // is exact and the detector's own cost stays out of the frame.
        for (int32_t i = 0; i < LSDData::kDetectionCount; ++i) {
            LSDDetection* entry = LSDData::EditDetection(i);
            entry->active = full ? 1 : 0;
            // Kind and label follow the same remainder, so the 24 labelled blips of 72 are those
            // of kind 0.
            entry->kind = i % 3;
            entry->alpha = 0.8f;
            // A grid of 12 columns, each blip 20 units deeper than the last. Blip 13 has column 1
            // and row 1, which gives x = 40 - 220 = -180, y = 30 - 90 = -60 and z = 400 + 260 =
            // 660. The widest angle is at blip 0, 220 across at a depth of 400, well inside the
            // view.
            entry->position = Vector3(static_cast<float>(i % 12) * 40.0f - 220.0f,
                                      static_cast<float>(i / 12) * 30.0f - 90.0f, 400.0f + static_cast<float>(i) * 20.0f);
            std::snprintf(entry->label, sizeof(entry->label), "%s", i % 3 == 0 ? "node" : "");
        }
        // On in both cases, so the crosshair frame is the common base of the comparison.
        CrosshairVisible = 1;
    }

    void Frame() {
        g_pDesktop->Update();
        g_pDesktop->Draw();
    }

private:
    kn_bench::TemporaryFolder m_folder;  // the data's copy: fonts, art, and the shell's profile and log
    standin::ClientEngine m_engine;
    CreateClientShellFn m_create = nullptr;
    DeleteClientShellFn m_destroy = nullptr;
    GameClientShell* m_shell = nullptr;
};

void BM_HudFrameFullAgainstCrosshair(benchmark::State& state) {
    HudWorld world;
    constexpr int kFrames = 32;
    double full = 0.0, crosshair = 0.0;
    int rounds = 0;
    // One untimed frame of each case, before the counter is read, so that what is set up on first
    // use is not charged to the rounds.
    for (bool on : {true, false}) {  // warm both
        world.SetFull(on);
        world.Frame();
    }
    // The count spans the whole loop, the SetFull calls included, so showing and hiding elements
    // must not allocate either.
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        // SetFull stays outside the timed calls; only Frame is measured. Each round times both
        // cases, 32 frames each.
        world.SetFull(false);
        crosshair += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        world.SetFull(true);
        full += kn_bench::NanosPerCall(kFrames, [&] { world.Frame(); });
        ++rounds;
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["full_ns"] = full / rounds;
    state.counters["crosshair_ns"] = crosshair / rounds;
    // Both are sums over the same rounds, so no division by the round count is needed.
    state.counters["ratio"] = full / crosshair;
    if (allocations != 0) state.SkipWithError("a frame allocated");
}
BENCHMARK(BM_HudFrameFullAgainstCrosshair);

}  // namespace
