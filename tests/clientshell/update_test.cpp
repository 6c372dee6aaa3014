#include <cstring>

#include "clientshell/gui.h"
#include "clientshell/player_client.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/vision_mode.h"
#include "clientshell/world_entry.h"
#include "common/message_ids.h"
#include "common/surface_table.h"
#include "tests/clientshell/client_fixture.h"

namespace {

class UpdateTest : public kntest::ClientShellTest {
protected:
    // A started shell in a world: a local player, the world active, the HUD up.
    void EnterWorld(int32_t gameMode = 4, int32_t lifeState = 3) {
        Start();
        shell->GetGameStartInfo().SetGameMode(gameMode);
        shell->PreLoadWorld("worlds/alpha.dat");
        shell->SetWorldActive(1);
        shell->GetPlayerClient()->SetLifeState(lifeState);
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        trace().clear();
    }
    size_t ClockReports() const {
        size_t count = 0;
        for (const auto& message : engine.ClientMessages()) count += message.id == MID_CLOCK_MISMATCH ? 1 : 0;
        return count;
    }
    // One frame after the second clock moved by `real` and game time by `game`.
    void Window(float real, float game) {
        engine.SetRealTime(engine.GetRealTime() + real);
        core().SetTime(core().Time() + game);
        shell->Update();
    }
};

TEST_F(UpdateTest, StepsRunInOrderInAWorld) {
    EnterWorld();
    shell->AssignOtherPlayer(5);
    shell->Update();
    const std::vector<std::string> expected = {
        "PhantomGunnerClients::Update", "LSDNodeList::ResolveTeams", "GetFrameTime", "PlayerClient::Update", "GetFrameTime", "HUD_SetCompassHeading 0", "HUD_SetSectorIcon -1",
        "OtherPlayerClient::Update", "UpdatePrecipSystems", "FXManager::Update",
        "PlayerDamage::Update", "WidgetManager::Update", "StatusBoard_ClearMarks", "ClearBuffers",
        "VisionMode::SetOverlayColour 0", "BeginFrame3D", "DrawCameraView", "EndFrame3D", "VisionMode::Update",
        "BeginFrame3D", "WidgetManager::Draw", "EndFrame3D", "GuiManager::Update", "GuiCursor::Draw", "PresentFrame",
        "KnSound_Update", "GUI_ThinkServerList"};
    // The effects' decal pool was built when the HUD came up.
    EXPECT_EQ(std::erase(trace(), std::string("CreateObject")), 0u);
    // The HUD's texts are the HUD's.
    std::erase_if(trace(), [](const std::string& call) { return call.rfind("DrawHelper::DrawText", 0) == 0; });
    EXPECT_EQ(trace(), expected);
    EXPECT_EQ(Count("OtherPlayerClient::Update"), 1);  // only the one with an index
}

// A day into a world the sky still pans at its own speed: ten units a second
// stay ten, however far the offsets have run.
TEST_F(UpdateTest, SkyPanKeepsItsSpeedLateInALongWorld) {
    EnterWorld();
    g_pSkyPan = new SkyPan();
    g_pSkyPan->xSpeed = 10.0f;
    g_pSkyPan->zSpeed = -10.0f;
    g_pSkyPan->xOffset = 864000.0f;
    g_pSkyPan->zOffset = -864000.0f;
    core().SetFrameTime(1.0f / 60.0f);
    for (int frame = 0; frame < 60; ++frame) shell->Update();
    ASSERT_EQ(engine.SkyPan().size(), 5u);
    EXPECT_NEAR(engine.SkyPan()[1], 864010.0f, 0.07f);
    EXPECT_NEAR(engine.SkyPan()[2], -864010.0f, 0.07f);
    delete g_pSkyPan;
    g_pSkyPan = nullptr;
}

TEST_F(UpdateTest, WhileAWorldLoadsOnlyTheFirstThreeStepsRun) {
    Start();
    g_bWorldLoading = 1;
    shell->Update();
    EXPECT_EQ(trace(), (std::vector<std::string>{"PhantomGunnerClients::Update", "LSDNodeList::ResolveTeams"}));
    shell->SetWorldActive(1);
    trace().clear();
    shell->Update();
    EXPECT_EQ(Count("PresentFrame"), 1);
}

TEST_F(UpdateTest, TheFrontEndDrawsWithoutTheWorldView) {
    Start();
    shell->Update();
    EXPECT_EQ(Count("DrawCameraView"), 0);
    EXPECT_EQ(Count("PresentFrame"), 1);
    EXPECT_EQ(Count("PlayerClient::Update"), 0);
}

TEST_F(UpdateTest, RenderingDisabledDrawsNothingButEffectsWidgetsAndSoundRun) {
    EnterWorld();
    shell->AssignOtherPlayer(0);
    shell->m_RenderingEnabled = 0;
    shell->Update();
    for (const char* absent : {"OtherPlayerClient::Update", "ClearBuffers", "PresentFrame"}) EXPECT_EQ(Count(absent), 0) << absent;
    for (const char* present : {"FXManager::Update", "WidgetManager::Update", "KnSound_Update"})
        EXPECT_EQ(Count(present), 1) << present;
}

TEST_F(UpdateTest, ExitConfirmationOpensOnTheSecondFrameOnce) {
    Start();
    EscapeMenu::OnQuit();
    std::vector<int> boxes;
    for (int frame = 0; frame < 4; ++frame) {
        trace().clear();
        shell->Update();
        boxes.push_back(Count("GUI_YesNoBox"));
    }
    EXPECT_EQ(boxes, (std::vector<int>{0, 1, 0, 0}));
    // The box's second button keeps the game, its first quits.
    GuiMessageBox* box = g_pDesktop->GetMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsOpen());
    box->OnNotify(1, 0);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(engine.ShutdownCount(), 0);
    GUI_YesNoBox(ConfirmExitCallback, nullptr);
    box->OnNotify(0, 0);
    EXPECT_EQ(engine.ShutdownCount(), 1);
}

TEST_F(UpdateTest, PendingTransitionCarriesOutTheFirstRequestOnly) {
    Start();
    engine.SetConnected(true);
    shell->m_PendingTransition = 1;
    shell->m_JoinRequested = 1;
    shell->m_MissionRequested = 1;
    shell->Update();
    EXPECT_EQ(engine.Disconnects().size(), 1u);
    EXPECT_EQ(Count("GUI_JoinSelectedServer"), 1);
    EXPECT_EQ(Count("SinglePlayerMenu::StartMission"), 0);
    EXPECT_EQ(Count("PresentFrame"), 0);  // the update ends there
    EXPECT_EQ(shell->m_MissionRequested, 1);

    trace().clear();
    shell->Update();
    EXPECT_EQ(Count("SinglePlayerMenu::StartMission"), 0);  // waits for the transition flag
    shell->m_PendingTransition = 1;
    shell->Update();
    EXPECT_EQ(Count("SinglePlayerMenu::StartMission"), 1);
    EXPECT_EQ(engine.Disconnects().size(), 1u);  // no longer connected
}

TEST_F(UpdateTest, ClockReportsOnlyInMultiplayerWhileAlive) {
    struct Case {
        int32_t mode;
        int32_t life;
        bool checked;
    };
    for (const Case& c : {Case{0, 3, true}, Case{4, 3, true}, Case{1, 3, false}, Case{2, 3, false}, Case{3, 3, false},
                          Case{4, 4, false}, Case{0, 7, false}}) {
        SCOPED_TRACE(c.mode * 10 + c.life);
        EnterWorld(c.mode, c.life);
        engine.ClearClientMessages();
        for (int i = 0; i < 8; ++i) Window(1.5f, 1.5f / 0.97f);
        EXPECT_EQ(ClockReports(), c.checked ? 2u : 0u);
        DeleteShell();
        ResetClientModuleState();
    }
}

TEST_F(UpdateTest, SlowGameTimeStrikesSevenTimesThenEveryWindow) {
    EnterWorld();
    engine.ClearClientMessages();
    std::vector<size_t> reports;
    for (int i = 0; i < 9; ++i) {
        Window(1.5f, 1.5f / 0.97f);
        reports.push_back(ClockReports());
    }
    EXPECT_EQ(reports, (std::vector<size_t>{0, 0, 0, 0, 0, 0, 1, 2, 3}));
    Window(1.5f, 1.5f / 0.981f);
    EXPECT_EQ(shell->m_ClockStrikes, 0);
    Window(1.5f, 1.5f / 0.97f);
    EXPECT_EQ(ClockReports(), 3u);
    // Half a second of the second clock is no window: nothing changes.
    const float before = shell->m_LastRealTime;
    Window(0.5f, 0.1f);
    EXPECT_EQ(shell->m_LastRealTime, before);
    EXPECT_EQ(shell->m_ClockStrikes, 1);
}

// A clock kept slow for minutes is reported in every window: the count stays up.
TEST_F(UpdateTest, ASlowClockIsReportedInEveryWindowPastTheCountsRange) {
    EnterWorld();
    engine.ClearClientMessages();
    for (int i = 0; i < 300; ++i) Window(1.5f, 1.5f / 0.97f);
    EXPECT_EQ(ClockReports(), 294u);
}

// Game time that stood still gives an infinite ratio: that window is not slow.
TEST_F(UpdateTest, GameTimeStandingStillIsNotSlow) {
    EnterWorld();
    for (int i = 0; i < 3; ++i) Window(1.5f, 1.5f / 0.9f);
    ASSERT_EQ(shell->m_ClockStrikes, 3);
    Window(2.0f, 0.0f);
    EXPECT_EQ(shell->m_ClockStrikes, 0);
    EXPECT_EQ(ClockReports(), 0u);
}

TEST_F(UpdateTest, TickCountAgainstTheWallClock) {
    EnterWorld();
    engine.ClearClientMessages();
    struct Case {
        int64_t seconds;
        uint16_t millis;
        uint32_t ticks;
        size_t reports;
    };
    // 600 ms of wall clock with 750 ms of ticks (1.25 times); then a window of
    // 400 ms is too short; then 600 ms with 700 ms of ticks (1.17 times).
    for (const Case& c : {Case{0, 600, 750, 1}, Case{0, 600, 750, 1}, Case{1, 0, 1150, 1}, Case{1, 200, 1450, 1},
                          Case{1, 800, 2150, 1}}) {
        windows().SetWallClock(c.seconds, c.millis);
        windows().SetTickCount(c.ticks);
        shell->Update();
        EXPECT_EQ(ClockReports(), c.reports) << c.seconds * 1000 + c.millis;
    }
}

TEST_F(UpdateTest, DigitUnmaskClearsOnlyBitsOfDigitBindingsBelow256) {
    Start();
    for (uint32_t id : {5u, 6u, 7u}) g_MaskedCommands.Set(id);
    engine.SetDeviceBindings(1, {{"5", {5}}, {"6", {300, 6}}, {"F7", {7}}, {"0", {}}, {"9", {-3}}});
    shell->m_DigitUnmaskPending = 1;
    shell->m_CommandEnablePending = 1;
    shell->m_CommandInputEnabled = 0;
    shell->Update();
    EXPECT_FALSE(g_MaskedCommands.Test(5));
    EXPECT_FALSE(g_MaskedCommands.Test(6));  // its second action: every action of a digit key counts
    EXPECT_TRUE(g_MaskedCommands.Test(7));  // not a digit key
    EXPECT_EQ(engine.LiveBindingLists(), 0);
    EXPECT_EQ(shell->IsCommandInputEnabled(), 1);
}

TEST_F(UpdateTest, WithoutABindingListTheEnableWaitsForALaterFrame) {
    Start();
    shell->SetCommandInputEnabled(0);
    shell->SetCommandInputEnabled(1);
    EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
    shell->m_DigitUnmaskPending = 1;
    shell->Update();
    EXPECT_EQ(shell->m_DigitUnmaskPending, 0);
    EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
    shell->Update();
    EXPECT_EQ(shell->IsCommandInputEnabled(), 1);
}

TEST_F(UpdateTest, AttachmentsFollowTheObjectsVisibility) {
    Start();
    ObjectHandle body = core().CreatePlainObject(ObjectCreateRecord());
    ObjectHandle hidden = core().CreatePlainObject(ObjectCreateRecord());
    EngineCommon* common = engine.Common();
    auto flagsOf = [common](ObjectHandle object) {
        uint32_t flags = 0;
        common->GetObjectFlags(object, 0, &flags);
        return flags;
    };
    common->SetObjectFlags(body, 0, OF_VISIBLE | 0x40);
    common->SetObjectFlags(hidden, 0, 0x2000);
    core().AttachObject(body, hidden);
    shell->SyncAttachmentVisibility(body);
    EXPECT_EQ(flagsOf(hidden), OF_VISIBLE | 0x2000);
    common->SetObjectFlags(body, 0, 0);
    shell->SyncAttachmentVisibility(body);
    EXPECT_EQ(flagsOf(hidden), 0x2000u);
}

TEST_F(UpdateTest, ViewModelShowsOnlyForAPlayingPlayerOutsideTheIntelScreen) {
    EnterWorld();
    struct Case {
        int32_t life;
        const char* viewmodel;
        int32_t screen;
        const char* traced;
    };
    for (const Case& c : {Case{3, "1", kScreenHud, "ViewModel::SetDrawViewModel 1"},
                          Case{11, "1", kScreenHud, "ViewModel::SetDrawViewModel 1"},
                          Case{4, "1", kScreenHud, "ViewModel::SetDrawViewModel 0"},
                          Case{3, "0", kScreenHud, "ViewModel::SetDrawViewModel 0"},
                          Case{3, "1", kScreenIntel, "ViewModel::SetDrawViewModel 0"}}) {
        shell->GetPlayerClient()->SetLifeState(c.life);
        core().SetVar("viewmodel", c.viewmodel);
        GUI_SetScreen(c.screen);
        trace().clear();
        shell->UpdateViewModelVisibility();
        EXPECT_EQ(trace(), std::vector<std::string>{c.traced}) << c.life << c.viewmodel << c.screen;
    }
}

// Looking through a team-mate's eyes (a spectator, or the officer who went to
// a team-mate from his cameras) the frame shows the watched eye: the player
// view of the own body does not take the camera back, and the sound listener
// goes with the eye.
TEST_F(UpdateTest, ThroughAnotherPlayersEyesTheCameraStaysAtHisEye) {
    struct Case {
        const char* name;
        int32_t life;
        int32_t specialty;
    };
    EnterWorld(0);
    PlayerClient* player = shell->GetPlayerClient();
    player->Init(shell, nullptr, shell->GetCamera());
    player->SetOwnEntry(shell->AssignOtherPlayer(2));
    for (const Case& c : {Case{"spectator", 8, 0}, Case{"officer", 3, 7}}) {
        SCOPED_TRACE(c.name);
        player->SetLifeState(c.life);
        player->SetSpecialty(c.specialty);
        player->SetViewThrough(true);
        OtherPlayerClient* mate = shell->AssignOtherPlayer(5);
        ObjectCreateRecord record;
        record.m_Pos = Vector3(100, 0, 200);
        std::strncpy(record.m_Filename, "models/blind.abc", sizeof(record.m_Filename) - 1);
        ObjectHandle model = core().CreatePlainObject(record);
        mate->SetModelObject(model);
        player->SetViewedCharacter(mate);
        shell->Update();
        shell->Update();
        Vector3 at;
        engine.GetObjectPos(shell->GetCamera(), &at);
        EXPECT_NEAR(at.x, 100.0f, 1e-3f);
        EXPECT_NEAR(at.y, 63.0f, 1e-3f);  // no eye socket: the model raised as an eye
        EXPECT_NEAR(at.z, 200.0f, 1e-3f);
        Vector3 eye;
        player->GetEyePosition(&eye);
        EXPECT_NEAR(eye.x, 100.0f, 1e-3f);
        // What is seen there is heard there, not at the body left behind.
        EXPECT_NEAR(g_SoundListenerPos.x, 100.0f, 1e-3f);
        EXPECT_NEAR(g_SoundListenerPos.y, 63.0f, 1e-3f);
        EXPECT_NEAR(g_SoundListenerPos.z, 200.0f, 1e-3f);
        // The watched one gone (the server names no one), the camera comes
        // back to the own place and the listener with it.
        player->SetViewedCharacter(nullptr);
        shell->Update();
        engine.GetObjectPos(shell->GetCamera(), &at);
        EXPECT_GT(std::abs(at.x - 100.0f), 1.0f);
        EXPECT_NEAR(g_SoundListenerPos.x, at.x, 1e-3f);
        EXPECT_NEAR(g_SoundListenerPos.y, at.y, 1e-3f);
        EXPECT_NEAR(g_SoundListenerPos.z, at.z, 1e-3f);
        mate->SetModelObject(nullptr);
        shell->ReleaseOtherPlayer(5);
    }
}

}  // namespace
