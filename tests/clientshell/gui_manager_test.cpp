// The GUI manager: the use key on an object under the crosshair, which
// character the HUD names, the crosshair distance, and its message readers.
#include <cstring>
#include <functional>

#include "clientshell/gui.h"
#include "clientshell/other_player_client.h"
#include "common/client_scenario.h"
#include "common/client_services.h"
#include "common/user_flags.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/described_object.h"
#include "tests/support/test_values.h"

namespace {

using kntest::LocalPlayerTest;

// The camera at the origin looking along +z; the world active.
class GuiManagerTest : public LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        shell->SetWorldActive(1);
        g_pEngine->SetObjectPos(shell->GetCamera(), Vector3());
        g_pEngine->SetObjectRotation(shell->GetCamera(), Rotation());
        gui = shell->GetGuiManager();
        ASSERT_NE(gui, nullptr);
    }
    ObjectHandle Box(const Vector3& pos, uint32_t userFlags) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        record.m_UserData = userFlags;
        ObjectHandle object = core().CreatePlainObject(record);
        g_pEngineCommon->SetObjectFlags(object, 0, 0x1 | OF_RAY_HIT);
        g_pEnginePhysics->SetObjectDims(object, Vector3(20, 20, 20));
        return object;
    }
    void Trace() {
        Advance(0.2f);
        gui->Update();
    }
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        LocalPlayerTest::TearDown();
    }
    // A team of the world, read as the level's Team object.
    void AddTeam(const char* id, const char* vip, const char* help) {
        standin::PropertyValues properties = {{"Name", "Team"}, {"TeamID", id}, {"VIPTeam", vip}};
        if (help) properties.push_back({"HelpText", help});
        kntest::ReadDescribedObject(core(), {"Team", properties}, [] { g_ClientTeamManager.AddTeam(); });
    }
    void Turn(float yaw) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, 0.0f, yaw, 0.0f);
        g_pEngine->SetObjectRotation(shell->GetCamera(), rotation);
    }
    GuiManager* gui = nullptr;
};

TEST_F(GuiManagerTest, UsingADoorAndTurningAwaySendsActivateThenDeactivateOnce) {
    ObjectHandle door = Box(Vector3(0, 0, 100), UF_USABLE | 0x8);
    Trace();
    shell->OnCommandOn(commands::kUse);
    ASSERT_EQ(Sent(MID_ACTIVATE).size(), 1u);
    auto reader = core().MakeReader(Sent(MID_ACTIVATE)[0].bytes);
    EXPECT_EQ(reader->ReadObject(), door);
    Turn(1.5f);
    Trace();
    EXPECT_EQ(Sent(MID_DEACTIVATE).size(), 1u);
    shell->OnCommandOff(commands::kUse);
    EXPECT_EQ(Sent(MID_DEACTIVATE).size(), 1u);
    // Beyond the use reach nothing is activated.
    Turn(0.0f);
    g_pEngine->SetObjectPos(door, Vector3(0, 0, 200));
    Trace();
    shell->OnCommandOn(commands::kUse);
    EXPECT_EQ(Sent(MID_ACTIVATE).size(), 1u);
}

// A used object that the engine removes is forgotten: no later message or
// highlight change names it, whether the crosshair moves on or the key is released.
TEST_F(GuiManagerTest, AUsedObjectThatGoesAwayIsForgotten) {
    engine.SetShell(shell);
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "key released" : "crosshair moves on");
        ObjectHandle door = Box(Vector3(0, 0, 100), UF_USABLE | 0x8);
        Trace();
        ASSERT_EQ(gui->m_hHighlighted, door);
        shell->OnCommandOn(commands::kUse);
        const size_t deactivated = Sent(MID_DEACTIVATE).size();
        g_pEngine->RemoveObject(door);
        core().FlushRemovals();
        EXPECT_EQ(gui->m_hHighlighted, nullptr);
        EXPECT_EQ(gui->m_hActivationTarget, nullptr);
        EXPECT_EQ(gui->m_hActivated, nullptr);
        if (release)
            shell->OnCommandOff(commands::kUse);
        else
            Trace();
        EXPECT_EQ(Sent(MID_DEACTIVATE).size(), deactivated);
        shell->OnCommandOff(commands::kUse);
    }
    engine.SetShell(nullptr);
}

// The use key held on a panel and let go while the console or chat line has
// the keys (or while the cursor masks a use bound to the mouse) still lets
// go of the panel; before, the server went on with its hold as long as the
// crosshair stayed on it.
TEST_F(GuiManagerTest, ReleasingUseWhileTypingOrUnderTheCursorLetsGoOfTheObject) {
    engine.SetDeviceBindings(2, {{"Mouse3", {commands::kUse}}});
    const struct {
        const char* name;
        std::function<void()> between, after;
    } cases[] = {
        {"command input off", [this] { shell->SetCommandInputEnabled(0); },
         [this] {
             shell->SetCommandInputEnabled(1);
             shell->Update();
         }},
        {"masked under the cursor", [this] { shell->MaskMouseBindings(); }, [this] { shell->UnmaskMouseBindings(); }},
    };
    ObjectHandle panel = Box(Vector3(0, 0, 100), UF_USABLE | 0x8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_pEngine->SetObjectPos(shell->GetCamera(), Vector3());
        Turn(0.0f);
        Trace();
        engine.ClearClientMessages();
        shell->OnCommandOn(commands::kUse);
        ASSERT_EQ(gui->m_hActivated, panel);
        c.between();
        shell->OnCommandOff(commands::kUse);
        Trace();
        EXPECT_EQ(gui->m_hActivated, nullptr);
        const auto sent = Sent(MID_DEACTIVATE);
        EXPECT_EQ(sent.size(), 1u);
        if (!sent.empty()) {
            EXPECT_EQ(core().MakeReader(sent[0].bytes)->ReadObject(), panel);
        }
        c.after();
    }
}

// The world left takes its objects with it: the door highlighted and used
// there is no longer the manager's, and no later key or trace names it.
TEST_F(GuiManagerTest, LeavingTheWorldLetsGoOfItsHighlightedAndUsedObjects) {
    ObjectHandle door = Box(Vector3(0, 0, 100), UF_USABLE | 0x8);
    Trace();
    shell->OnCommandOn(commands::kUse);
    ASSERT_EQ(gui->m_hHighlighted, door);
    ASSERT_EQ(gui->m_hActivated, door);
    const size_t deactivated = Sent(MID_DEACTIVATE).size();
    shell->OnExitWorld();
    EXPECT_EQ(gui->m_hHighlighted, nullptr);
    EXPECT_EQ(gui->m_hActivationTarget, nullptr);
    EXPECT_EQ(gui->m_hActivated, nullptr);
    gui->OnCommandOn(commands::kUse);
    gui->OnCommandOff(commands::kUse);
    EXPECT_EQ(Sent(MID_DEACTIVATE).size(), deactivated);
    EXPECT_EQ(Sent(MID_ACTIVATE).size(), 1u);
}

// The next world may run on another server, whose clock starts from 0: the
// crosshair is traced there from its first frames, and a door can be used.
TEST_F(GuiManagerTest, TheCrosshairIsTracedFromTheStartOfTheNextWorld) {
    SetTime(5000.0f);
    Trace();
    shell->OnExitWorld();
    shell->PreLoadWorld("worlds/alpha.dat");
    ASSERT_NE(shell->GetPlayerClient(), nullptr);
    shell->GetPlayerClient()->SetLifeState(3);
    shell->SetWorldActive(1);
    SetTime(10.0f);
    ObjectHandle door = Box(Vector3(0, 0, 100), UF_USABLE | 0x8);
    Trace();
    EXPECT_EQ(gui->m_hHighlighted, door);
    shell->OnCommandOn(commands::kUse);
    EXPECT_EQ(Sent(MID_ACTIVATE).size(), 1u);
}

TEST_F(GuiManagerTest, TheHudNamesEnemiesWithin630AndFriendsAtAnyDistance) {
    struct Case {
        const char* name;
        float distance;
        int32_t team;
        int32_t specialty;
        bool named;
    };
    const Case cases[] = {
        {"enemy at 600", 600.0f, 2, 0, true},   {"enemy at 700", 700.0f, 2, 0, false},
        {"team-mate at 700", 700.0f, 1, 0, true}, {"VIP at 700", 700.0f, 2, 6, true},
        {"no specialty at 700", 700.0f, 2, 8, true},
    };
    ObjectHandle model = Box(Vector3(), UF_CHARACTER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherPlayerClient& other = *shell->AssignOtherPlayer(5);
        other.SetTeam(c.team);
        other.SetSpecialty(c.specialty);
        other.SetLifeState(3);
        // The hit point is the model's near face: 20 before its centre.
        g_pEngine->SetObjectPos(model, Vector3(0, 0, c.distance + 20.0f + 20.0f));
        other.m_hModel = model;
        GuiManager::s_pCrosshairCharacter = nullptr;
        Trace();
        EXPECT_EQ(GuiManager::GetCrosshairCharacter() == &other, c.named);
    }
}

TEST_F(GuiManagerTest, NothingHitReportsTheSkyDistance) {
    Trace();
    EXPECT_EQ(gui->m_CrosshairDistance, 9999.0f);
    Box(Vector3(0, 0, 300), UF_USABLE);
    Trace();
    EXPECT_NEAR(gui->m_CrosshairDistance, 280.0f, 0.01f);
}

TEST_F(GuiManagerTest, RoundEndsByKind) {
    // Kind 2: a team index 0-3 keeps its four values; any other reads and drops them.
    Deliver(MID_ROUND_END, Bytes().B(2).B(1).D(5).D(6).D(7).D(8));
    EXPECT_EQ(gui->m_TeamScores[1].values[3], 8);
    Deliver(MID_ROUND_END, Bytes().B(2).B(7).D(9).D(9).D(9).D(9));
    for (const auto& score : gui->m_TeamScores) EXPECT_NE(score.values[0], 9);
    // Kind 1: the roster shows and the result is kept.
    trace().clear();
    Deliver(MID_ROUND_END, Bytes().B(1).D(3));
    EXPECT_EQ(gui->m_RoundResult, 3);
    EXPECT_EQ(Count("GUI_SetScreen 6"), 1);
    // Cut before its result: the roster stays as it was and the result is kept.
    trace().clear();
    Deliver(MID_ROUND_END, Bytes().B(1).B(9));
    EXPECT_EQ(gui->m_RoundResult, 3);
    EXPECT_TRUE(CallsOf({"GUI_SetScreen"}).empty());
    // In a single-player mission the front end returns and nothing more is read.
    shell->GetGameStartInfo().SetGameMode(kGameModeTutorial);
    trace().clear();
    Deliver(MID_ROUND_END, Bytes().B(1).D(4));
    EXPECT_EQ(Count("GUI_ShowFrontEnd"), 1);
    EXPECT_EQ(gui->m_RoundResult, 3);
    EXPECT_EQ(shell->m_PendingTransition, 1);
}

TEST_F(GuiManagerTest, RoundEndStoresEachTeamsRoundsAndDropsAnUnknownTeam) {
    AddTeam("0", "0", nullptr);
    AddTeam("1", "0", nullptr);
    AddTeam("2", "0", nullptr);
    ASSERT_EQ(g_ClientTeamManager.m_TeamCount, 3);
    // Team 7 has no record: its two values go nowhere.
    Deliver(MID_ROUND_END, Bytes().B(1).D(1).B(1).B(4).B(2).B(7).B(9).B(9).B(0).B(3).B(5));
    EXPECT_EQ(gui->m_RoundResult, 1);
    struct Rounds {
        int won, lost;
    };
    const Rounds expected[] = {{3, 5}, {4, 2}, {0, 0}};
    for (int id = 0; id < 3; ++id) {
        const ClientTeam* team = g_ClientTeamManager.FindTeam(id);
        ASSERT_NE(team, nullptr);
        EXPECT_EQ(team->m_RoundsWon, expected[id].won) << id;
        EXPECT_EQ(team->m_RoundsLost, expected[id].lost) << id;
    }
    // A message that ends inside the team bytes keeps what it read whole.
    Deliver(MID_ROUND_END, Bytes().B(1).D(2).B(2).B(6).B(1).B(0).B(8));
    EXPECT_EQ(g_ClientTeamManager.FindTeam(2)->m_RoundsWon, 6);
    EXPECT_EQ(g_ClientTeamManager.FindTeam(0)->m_RoundsWon, 3);
}

TEST_F(GuiManagerTest, MenuKeyOpensOnlyWhileSpectatingAtThePageOfTheTeam) {
    constexpr int32_t kMenuKey = 42;
    EXPECT_EQ(gui->OnCommandOn(kMenuKey), 0) << "a world without teams ignores the key";
    EXPECT_EQ(Count("GUI_SetScreen 3"), 0);
    AddTeam("1", "1", nullptr);
    AddTeam("2", "0", nullptr);
    EXPECT_EQ(gui->OnCommandOn(kMenuKey), 1) << "refused while alive";
    EXPECT_EQ(Count("GUI_SetScreen 3"), 0);
    struct Case {
        int32_t team;
        int32_t page;
    };
    for (const Case& c : {Case{1, 3}, Case{2, 5}, Case{5, 5}}) {
        SCOPED_TRACE(c.team);
        player->SetTeam(c.team);
        player->SetLifeState(10);
        trace().clear();
        EXPECT_EQ(gui->OnCommandOn(kMenuKey), 0);
        EXPECT_EQ(g_pInGameMenu->m_Page, c.page);
        EXPECT_EQ(CallsOf({"GUI_SetScreen", "GUI_ShowInGame"}),
                  (std::vector<std::string>{"GUI_SetScreen 3", "GUI_ShowInGame"}));
    }
}

TEST_F(GuiManagerTest, JoiningAVipTeamAsksForItsStateAndTheNextSpawnShowsItsHelp) {
    AddTeam("1", "1", "Guard the convoy");
    trace().clear();
    Deliver(MID_TEAM_CHANGE, Bytes().D(1).D(1));
    ASSERT_EQ(Sent(MID_CLIENT_STATE).size(), 1u);
    EXPECT_EQ(core().MakeReader(Sent(MID_CLIENT_STATE)[0].bytes)->ReadDWord(), 6u);
    player->SetTeam(1);
    Deliver(MID_HEALTH_RESET, Bytes());
    Deliver(MID_HEALTH_RESET, Bytes());
    EXPECT_EQ(CallsOf({"HUD_ShowHelpText"}), (std::vector<std::string>{"HUD_ShowHelpText Guard the convoy"}))
        << "once, at the first spawn";
    // A refused change asks for nothing.
    Deliver(MID_TEAM_CHANGE, Bytes().D(0).D(1));
    EXPECT_EQ(Sent(MID_CLIENT_STATE).size(), 1u);
}

TEST_F(GuiManagerTest, HudMessagesReachTheHud) {
    struct Case {
        uint8_t id;
        std::vector<uint8_t> bytes;
        std::vector<std::string> calls;
    };
    auto f = [&](float value) {
        kntest::WireBytes b = Bytes();
        b.F(value);
        return b.Get();
    };
    const Case cases[] = {
        {MID_HEALTH, f(55.0f), {"HUD_SetHealth 55"}},
        {MID_HEALTH, f(kntest::kNaN), {}},
        {MID_SPAWN_WAIT_TIME, f(3.0f), {"HUD_SetTtdTimer 3"}},
        {MID_COUNTDOWN_TIME, f(90.0f), {"HUD_SetRoundTimer 90", "IntelHud_SetTimer 90"}},
        {MID_PLAYER_STATUS, {2}, {"HUD_SetPlayerStatus 2"}},
        {MID_PLAYER_STATUS, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        trace().clear();
        Deliver(c.id, c.bytes);
        EXPECT_EQ(CallsOf({"HUD_Set", "IntelHud_SetTimer"}), c.calls);
    }
    EXPECT_EQ(GuiManager::s_LastHealth, 55.0f);
}

}  // namespace
