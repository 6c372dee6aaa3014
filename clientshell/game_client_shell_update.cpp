// The per-frame update and the clock-consistency check.
#include <algorithm>

#include "clientshell/binding_masks.h"
#include "clientshell/chat_lines.h"
#include "clientshell/client_rotators.h"
#include "clientshell/crosshairs.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/precipitation.h"
#include "clientshell/status_board.h"
#include "clientshell/vision_mode.h"
#include "clientshell/world_entry.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "platform/os/os_windows.h"

// Runs one frame of the client and compares the machine's clocks as it goes. Update works in a
// fixed order: pending requests first, then the player and camera, then everything that depends on
// the camera's position, then drawing, and last the input changes put off to the end of the frame.
// It can return early while leaving a game, while a world loads, or when a binding change fails,
// and the later steps then wait for another frame. The clock check keeps its baselines partly in
// these globals and partly in the shell.
uint32_t g_ClockBaseTicks = 0;
int64_t g_ClockBaseSeconds = 0;
uint16_t g_ClockBaseMillis = 0;

namespace {

constexpr uint32_t kMaxAttachments = 20;
constexpr uint32_t kDigitDevice = 1;

void SendClockMismatch() {
    if (EngineMessage* message = g_pEngine->StartMessage(MID_CLOCK_MISMATCH)) g_pEngine->SendMessage(message);
}

// Milliseconds of the wall clock, in unsigned 32-bit arithmetic.
uint32_t WallMillis(int64_t seconds, uint16_t millis) {
    // The product is cut to 32 bits, but the difference of two such values is still right across
    // the wrap, for spans below about 49.7 days: from 0xFFFFFF00 to 0x00000100 is 512 ms.
    return static_cast<uint32_t>(static_cast<uint64_t>(seconds) * 1000u) + millis;
}

}  // namespace

void ConfirmExitCallback(int32_t answer, void*) {
    if (answer == 0) g_pEngine->Shutdown();
}

// Both clocks are read together, so the next window measures the same stretch of time on each.
void GameClientShell::SetClockBaselines() {
    os::TimeB now;
    os::CurrentWindows().Ftime(&now);
    g_ClockBaseSeconds = now.time;
    g_ClockBaseMillis = now.millitm;
    g_ClockBaseTicks = os::CurrentWindows().GetTickCount();
}

// Game time that stood still makes the window's ratio infinite: not slow.
void GameClientShell::ClockCheck() {
    os::Windows& windows = os::CurrentWindows();
    const uint32_t ticks = windows.GetTickCount();
    os::TimeB now;
    windows.Ftime(&now);
    const uint32_t elapsed = WallMillis(now.time, now.millitm) - WallMillis(g_ClockBaseSeconds, g_ClockBaseMillis);
    // The window closes only after more than 500 ms, so short frames add up first. The test in
    // whole numbers reports ticks that ran more than 1.2 times as fast as the wall clock: for 1000
    // ms elapsed, 1200 ticks pass (6000 against 6000) and 1201 do not.
    if (elapsed > 500u) {
        if (5u * (ticks - g_ClockBaseTicks) > 6u * elapsed) SendClockMismatch();
        SetClockBaselines();
    }

    const float real = g_pEngine->GetRealTime();
    const float game = g_pEngine->GetTime();
    const float realElapsed = real - m_LastRealTime;
    if (realElapsed > 1.0f) {
        const float gameElapsed = game - m_LastGameTime;
        // With 1.05 s real and 1.10 s game time the ratio is 0.955, which counts as slow; equal
        // times give 1.0 and do not.
        const bool slow = gameElapsed != 0.0f && realElapsed / gameElapsed < 0.98f;
        if (slow) {
            // The count stops at its top: a clock kept slow is reported in every window.
            if (m_ClockStrikes < UINT8_MAX) ++m_ClockStrikes;
            // The first report comes with the seventh slow window in a row, since a single good
            // window sets the count back to 0.
            if (m_ClockStrikes > 6) SendClockMismatch();
        } else {
            m_ClockStrikes = 0;
        }
        m_LastRealTime = real;
        m_LastGameTime = game;
    }
}

// Gives what is attached to an object the object's own visible flag. If the object is null or the
// engine cannot answer, the attachments are left as they are.
void GameClientShell::SyncAttachmentVisibility(ObjectHandle object) {
    if (!object) return;
    uint32_t flags = 0;
    if (g_pEngineCommon->GetObjectFlags(object, 0, &flags) != RESULT_OK) return;
    const bool visible = (flags & OF_VISIBLE) != 0;
    ObjectHandle attached[kMaxAttachments];
    uint32_t count = 0, total = 0;
    if (g_pEngine->GetAttachments(object, attached, kMaxAttachments, &count, &total) != RESULT_OK) return;
    // The total may exceed what the array holds, so the loop is bounded by the smallest of the
    // three and reads only filled entries.
    const uint32_t used = std::min({count, total, kMaxAttachments});
    for (uint32_t i = 0; i < used; ++i)
        ChangeObjectFlags(attached[i], 0, visible ? OF_VISIBLE : 0, visible ? 0 : OF_VISIBLE);
}

void GameClientShell::UpdateViewModelVisibility() {
    // Hidden unless everything agrees: a player exists, the intel screen is not up, the life state
    // is one of the four below, and "viewmodel" exists and is non-zero.
    bool draw = false;
    if (m_pPlayerClient && GUI_GetScreen() != kScreenIntel) {
        const int32_t state = m_pPlayerClient->GetLifeState();
        const bool playing = state == 3 || state == 7 || state == 10 || state == 11;
        ConsoleVarHandle var = g_pEngine->GetConsoleVar("viewmodel");
        draw = playing && var && g_pEngine->GetVarFloat(var) != 0.0f;
    }
    ViewModel::SetDrawViewModel(draw);
}

void GameClientShell::Update() {
    // 1: the exit confirmation, two frames after the escape menu's quit.
    if (m_ExitCountdown > 1) {
        --m_ExitCountdown;
    } else if (m_ExitCountdown == 1) {
        // Cleared before the box opens, so one quit asks once. From 2, the first frame counts down
        // to 1 and the second asks.
        m_ExitCountdown = 0;
        GUI_YesNoBox(ConfirmExitCallback, nullptr);
    }

    // 2-3.
    ChatLines::Update();
    if (m_pPhantomGunners) m_pPhantomGunners->Update();
    if (m_pRotators) m_pRotators->Update();
    if (m_pLSDNodes) m_pLSDNodes->ResolveTeams();
    // The old connection is closed before the next game starts. One request is served per
    // transition, join before mission before tutorial, and the rest of the frame is skipped.
    if (m_PendingTransition) {
        if (g_pEngine->IsConnected()) g_pEngine->Disconnect(0);
        m_PendingTransition = 0;
        if (m_JoinRequested) {
            m_JoinRequested = 0;
            GUI_JoinSelectedServer();
        } else if (m_MissionRequested) {
            m_MissionRequested = 0;
            SinglePlayerMenu::StartMission();
        } else if (m_TutorialRequested) {
            m_TutorialRequested = 0;
            Tutorials::StartTutorial();
        }
        return;
    }

    // 4-6.
    if (g_bWorldLoading == 1 && !m_WorldActive) return;
    // Read after the loading check, so m_FrameTime keeps its last value while a world loads.
    m_FrameTime = g_pEngine->GetFrameTime();
    if (m_WorldActive && m_pPlayerClient) {
        // The player is updated before the view, and the view before the camera takes its position
        // and rotation.
        m_pPlayerClient->Update();
        const int32_t mode = GetGameMode();
        if ((mode == kGameModeJoin || mode == kGameModeLocal) && m_pPlayerClient->GetLifeState() == 3) ClockCheck();
        m_PlayerView.Update();
        if (m_pPlayerClient->WatchesAnEye()) {
            // The camera was put at the watched eye; the view of the own body keeps off it.
            Vector3 eye;
            if (m_hCamera && g_pEngine->GetObjectPos(m_hCamera, &eye) == RESULT_OK) m_pPlayerClient->SetEyePosition(eye);
        } else {
            m_pPlayerClient->SetEyePosition(m_PlayerView.GetCameraPos());
            if (m_hCamera) {
                g_pEngine->SetObjectPos(m_hCamera, m_PlayerView.GetCameraPos(), 0);
                g_pEngine->SetObjectRotation(m_hCamera, m_PlayerView.GetCameraRotation());
            }
        }
        SyncAttachmentVisibility(g_pEngine->GetClientObject());
    }

    // 7-13.
    if (m_RenderingEnabled) {
        // An index of -1 marks a slot without a player.
        for (OtherPlayerClient& other : m_OtherPlayers)
            if (other.GetPlayerIndex() != -1) other.Update();
    }
    if (g_pSkyPan) {
        // The offsets grow by speed times frame time and are kept in double; only the values
        // handed to the engine are narrowed to float. A speed of 0.5 over a 0.02 s frame adds
        // 0.01.
        const double frameTime = g_pEngine->GetFrameTime();
        g_pSkyPan->xOffset += frameTime * g_pSkyPan->xSpeed;
        g_pSkyPan->zOffset += frameTime * g_pSkyPan->zSpeed;
        g_pEngine->SetSkyPanParams(0, static_cast<float>(g_pSkyPan->xOffset), static_cast<float>(g_pSkyPan->zOffset),
                                   g_pSkyPan->xScale, g_pSkyPan->zScale);
    }
    Vector3 cameraPos;
    if (m_hCamera) g_pEngine->GetObjectPos(m_hCamera, &cameraPos);
    if (!m_pVisionMode || !m_pVisionMode->IsActive()) WorldVolumes::SetFogColourOverride(0, 0, 0, false);
    else if (m_pVisionMode->GetMode() == 0) WorldVolumes::SetFogColourOverride(0, 255, 0, true);
    else if (m_pVisionMode->GetMode() == 1) WorldVolumes::SetFogColourOverride(0, 0, 5, true);
    UpdatePrecipSystems(cameraPos);
    g_CameraVolumeQuery.Update(cameraPos, nullptr, cameraPos);
    // The fog colour override is set above, before the fog is applied. Where the camera's volume
    // has no fog the pointer is null, and the laser range keeps its last values.
    const FogSettings* fog = g_CameraVolumeQuery.GetFog();
    ApplyFogSettings(fog);
    if (fog) m_FXManager.SetLaserFogRange(fog->m_FogNearZ, fog->m_FogFarZ);
    m_FXManager.Update();
    // An array of OtherPlayerClient cannot be passed as an array of its base class, so pointers
    // are collected. All 36 go in, used or not.
    CharacterBase* others[kOtherPlayerCount];
    for (int i = 0; i < kOtherPlayerCount; ++i) others[i] = &m_OtherPlayers[i];
    m_PlayerDamage.Update(others, kOtherPlayerCount);
    if (g_pDesktop) g_pDesktop->Update();
    StatusBoard_ClearMarks();

    // 14: drawing.
    if (m_RenderingEnabled) {
        g_pEngine->ClearBuffers(nullptr, 2, nullptr);
        if (m_pVisionMode) {
            // Gas puts its own mode on screen only while the player's vision mode is off;
            // otherwise the overlay follows whether that mode is active.
            if (m_FXManager.IsGasEffectActive() && !m_pVisionMode->IsActive()) {
                m_pVisionMode->SetMode(2);
                m_pVisionMode->SetOverlayColour(1);
            } else {
                m_pVisionMode->SetOverlayColour(m_pVisionMode->IsActive() ? 1 : 0);
            }
        }
        // The world is drawn in a first 3D pass and the desktop in a second, with the vision mode
        // updated between them. The cursor is drawn last before the frame is presented, so it lies
        // on top.
        g_pEngine->BeginFrame3D();
        if (g_WorldRenderFlag == 1) g_pEngine->DrawCameraView(m_hCamera);
        g_pEngine->EndFrame3D(0);
        if (m_pVisionMode) m_pVisionMode->Update(m_FrameTime);
        g_pEngine->BeginFrame3D();
        if (g_pDesktop) g_pDesktop->Draw();
        g_pEngine->EndFrame3D(1);
        if (m_pGuiManager) m_pGuiManager->Update();
        GuiCursor::Draw();
        g_pEngine->PresentFrame(0);
    }

    // 15-17.
    KnSound_Update();
    GUI_ThinkServerList();
    // If the unmasking fails the frame ends here, and a pending command switch waits for a later
    // Update.
    if (m_DigitUnmaskPending) {
        m_DigitUnmaskPending = 0;
        if (!ChangeBindingMasks(kDigitDevice, false, IsDigitKeyBinding)) return;
    }
    // Applied at the very end, so game commands stay off for the rest of the frame that asked for
    // them.
    if (m_CommandEnablePending) {
        m_CommandEnablePending = 0;
        m_CommandInputEnabled = 1;
    }
}
