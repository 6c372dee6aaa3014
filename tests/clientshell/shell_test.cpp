#include <algorithm>

#include "clientshell/gui.h"
#include "clientshell/gui_equip_widgets.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/player_client.h"
#include "clientshell/preview_models.h"
#include "clientshell/view_model.h"
#include "clientshell/vision_mode.h"
#include "common/client_services.h"
#include "common/client_shell_seam.h"
#include "common/surface_table.h"
#include "common/world_volumes.h"
#include "tests/clientshell/client_fixture.h"

namespace {

class ShellTest : public kntest::ClientShellTest {};

// Covers the module's three exported functions. Two of them are checked by what they hand back:
// SetInstanceHandle returns its own argument, and GetClientShellFunctions returns the address of
// its first out parameter. The shell is made and destroyed here through the exported pair, not the
// fixture's helpers.
TEST_F(ShellTest, ExportsAnswerAsTheEngineExpects) {
    EXPECT_EQ(GetClientShellVersion(), 2);
    int handle = 0;
    EXPECT_EQ(SetInstanceHandle(&handle), &handle);
    CreateClientShellFn create = nullptr;
    DeleteClientShellFn destroy = nullptr;
    EXPECT_EQ(GetClientShellFunctions(&create, &destroy), &create);
    // Stops the test here if no function was filled in, since create is called below.
    ASSERT_NE(create, nullptr);
    destroy(nullptr);  // nothing happens
    ClientShellBase* made = create(&engine);
    EXPECT_NE(engine.InstalledErrorHandler(), nullptr);
    EXPECT_NE(engine.InstalledAssertHandler(), nullptr);
    EXPECT_EQ(g_pEngine, &engine);
    destroy(made);
}

// A client index comes from server bytes: only 0-35 name a remote character.
TEST_F(ShellTest, RemoteCharactersByClientIndex) {
    CreateShell();
    // The cases sit on both sides of each limit: -1 and 36 are just outside, 0 and 35 just inside.
    // 127 is the largest value that survives the cast to int8_t below.
    const std::pair<int32_t, bool> cases[] = {{-1, false}, {0, true}, {35, true}, {36, false}, {127, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(shell->GetOtherPlayer(c.first) != nullptr, c.second);
        EXPECT_EQ(g_pClientShellCharacters->GetOtherPlayer(c.first) != nullptr, c.second);
        OtherPlayerClient* assigned = shell->AssignOtherPlayer(static_cast<int8_t>(c.first));
        EXPECT_EQ(assigned != nullptr, c.second);
        if (assigned) {
            EXPECT_EQ(assigned->GetPlayerIndex(), c.first);
        }
    }
    // The index is the slot itself, so no search or remapping lies between the two.
    EXPECT_EQ(shell->GetOtherPlayer(0), &shell->m_OtherPlayers[0]);
    shell->ReleaseOtherPlayer(35);
    EXPECT_EQ(shell->m_OtherPlayers[35].GetPlayerIndex(), -1);
    shell->ReleaseOtherPlayer(36);  // changes nothing
    // The loop above assigned slots 0 and 35. With 35 released, slot 0 alone may still hold an
    // index, and the refused release of 36 must not have disturbed another slot.
    for (const OtherPlayerClient& other : shell->m_OtherPlayers)
        EXPECT_TRUE(other.GetPlayerIndex() == -1 || other.GetPlayerIndex() == 0);
    // Deleted explicitly, so that the clearing of the global can be checked while the test still
    // runs.
    DeleteShell();
    EXPECT_EQ(g_pClientShellCharacters, nullptr);
}

// Zero adds nothing to the engine's count, while 1 and 2 add one each, even though the shell is
// already active at the second call. The value is kept as given and not reduced to a boolean, so 2
// reads back as 2.
TEST_F(ShellTest, WorldActiveTellsTheEngineForEveryNonZeroValue) {
    CreateShell();
    shell->SetWorldActive(0);
    EXPECT_EQ(engine.ShellActiveCount(), 0);
    shell->SetWorldActive(1);
    shell->SetWorldActive(2);
    EXPECT_EQ(engine.ShellActiveCount(), 2);
    EXPECT_EQ(shell->IsWorldActive(), 2);
}

// Tracks follow the table's row order, one per row. With flag 0x2 clear the weight is the first
// client factor clamped to 0-1; with it set, 0.5 is taken off first. A factor of 0.7 gives 0.7 in
// the first case and 0.2 in the second.
TEST_F(ShellTest, SurfaceRowsGetBlendTracks) {
    CreateShell();
    const auto tracks = shell->GetVisionMode()->BlendTracks();
    ASSERT_EQ(tracks.size(), SurfaceTable::kRowCount);
    for (uint32_t i = 0; i < SurfaceTable::kRowCount; ++i) {
        const SurfaceInfo& row = g_SurfaceInfoRows[i];
        EXPECT_EQ(tracks[i].m_SurfaceId, row.m_Id);
        const float bias = (row.m_Flags & 0x2) ? 0.0f : 0.5f;
        EXPECT_FLOAT_EQ(tracks[i].m_Weight, std::clamp(row.m_ClientFactors[0] + bias - 0.5f, 0.0f, 1.0f)) << row.m_Name;
    }
    // The terminator lies one past size(), so it is reached through data() and not by indexing the
    // range.
    EXPECT_EQ(tracks.data()[SurfaceTable::kRowCount].m_SurfaceId, -1);  // the terminator
}

TEST_F(ShellTest, WorldSlotsBeforeWorldLoadingIsBuilt) {
    Start();
    shell->PreLoadWorld("worlds/Training.v2.dat");
    EXPECT_EQ(g_bWorldLoading, 1);
    // Only the last extension is cut: the dot in "Training.v2" stays.
    EXPECT_STREQ(shell->GetGameStartInfo().GetWorldFileName(), "worlds/Training.v2");
    PlayerClient* first = shell->GetPlayerClient();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetKind(), 2);
    ASSERT_NE(shell->GetLog(), nullptr);
    // A second load with no OnExitWorld between them must still leave a player client.
    shell->PreLoadWorld("worlds/b.dat");
    EXPECT_NE(shell->GetPlayerClient(), nullptr);
    // Set by hand to non-zero values, so that the reset in OnExitWorld can be seen.
    shell->m_ServerBadges = 1;
    shell->m_ServerVoice = 1;
    shell->OnExitWorld();
    EXPECT_EQ(shell->GetPlayerClient(), nullptr);
    EXPECT_EQ(shell->m_ServerBadges, 0);
    EXPECT_EQ(shell->m_ServerVoice, 0);
}

// The head-bob rig and the scope reticle that the first view model made go
// with the shell: a shell made later in the same process makes its own.
TEST_F(ShellTest, DestructionRemovesTheViewModelsSharedObjects) {
    core().AddHeadBobRig();
    core().AddPlaceholderGun("/models/r0.abc");
    folder.Write("kestrane/attributes/crosshairs.txt", "VERSION 1\nNUM_KN_CROSSHAIRS 1\nKNCrossHair { Model \"/models/r0.abc\" }\n");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Start();
        // Counted after Start, so the difference of two below belongs to the view model alone.
        const size_t before = core().LiveObjectCount();
        const float zero[3] = {};
        ViewModel viewModel;
        viewModel.Init(nullptr, nullptr, zero, zero, 0, 0, 0);
        ASSERT_TRUE(CrossHairTable::Exists());
        EXPECT_EQ(core().LiveObjectCount(), before + 2);
        shell->OnEngineTerm();
        DeleteShell();
        core().FlushRemovals();
        EXPECT_EQ(core().LiveObjectCount(), 0u);
    }
}

TEST_F(ShellTest, DestructionFreesWhatTheShellMadeAndSavesTheSettings) {
    Start();
    // A value the test can look for in the saved profile further down.
    shell->GetGameSettings().SetMaxNumWorldDecals(12);
    const size_t objects = core().LiveObjectCount();
    // The camera, the three interface objects, the item models, the effects, the gunners' gun models, the intelligence
    // screen's view cameras, the equipment dial's models.
    ASSERT_EQ(objects, 4u + kItemModelCount + FXManager::kPoolObjectCount + FXManager::kLaserLightObjects +
                           PhantomGunnerClients::kCount + IntelViewPanel::kViewCount + EquipSelector::kModelCount);
    shell->OnEngineTerm();
    // Cleared between the two shutdown steps, so the trace checks below see the calls of
    // DeleteShell alone.
    trace().clear();
    DeleteShell();
    core().FlushRemovals();
    EXPECT_EQ(core().LiveObjectCount(), 0u);
    EXPECT_EQ(g_pClientShell, nullptr);
    EXPECT_EQ(g_pSurfaceTable, nullptr);
    EXPECT_EQ(Count("GUI_Destroy"), 0);  // OnEngineTerm destroyed the root already
    // Compares order as well as presence: the listed calls must come once each and in this
    // sequence.
    EXPECT_EQ(TraceOf({"UnloadTextures", "DrawHelper::Destroy", "CrossHairTable::Free", "KnSound_Term"}),
              (std::vector<std::string>{"UnloadTextures", "DrawHelper::Destroy", "CrossHairTable::Free", "KnSound_Term"}));
    EXPECT_NE(folder.Read("kestrane/profile/Player.cfg").find("MaxNumWorldDecals \"12\""), std::string::npos);
    EXPECT_FALSE(folder.Read("kestrane/server.cfg").empty());
}

// The engine may end a shell in a world it never left: the world's objects and
// records go with that shell, and a shell made later by the same module draws
// its front end and reads its own worlds afresh.
TEST_F(ShellTest, AShellEndedInAWorldLeavesNothingToTheNext) {
    const Vector3 min(490, 490, 490), max(510, 510, 510);
    // The box names match the Name values in the world file below, which ties each volume to its
    // model.
    core().SetWorldModelBox("ladderA", min, max);
    core().SetWorldModelBox("pointA", min, max);
    core().SetVirtualFile("worlds/w.dat",
                          standin::BuildWorldFile({{"Climbable", {standin::WorldText("Name", "ladderA")}},
                                                   {"ControlPoint", {standin::WorldText("Name", "pointA"),
                                                                     standin::WorldText("Type", "VOLUME")}}}));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Start();
        shell->Update();
        EXPECT_EQ(Count("PresentFrame"), 1) << "the front end drawn";
        shell->PreLoadWorld("worlds/w.dat");
        shell->OnEnterWorld();
        // Without this check, the zero expected after shutdown would also pass if the world had
        // never been read.
        ASSERT_GT(WorldVolumes::GetControlPointCount(), 0);
        // OnExitWorld is deliberately not called first, so the shutdown has to clear the world by
        // itself.
        shell->OnEngineTerm();
        DeleteShell();
        core().FlushRemovals();
        EXPECT_EQ(core().LiveObjectCount(), 0u);
        EXPECT_EQ(WorldVolumes::GetControlPointCount(), 0);
    }
}

// Server settings that cannot be written at shutdown are said on the console
// once, naming the file.
TEST_F(ShellTest, ServerSettingsThatCannotBeWrittenAtShutdownAreSaid) {
    Start();
    // A plain file left at this path would make create_directories fail, so it is removed first.
    std::filesystem::remove_all("kestrane/server.cfg");
    std::filesystem::create_directories("kestrane/server.cfg");  // a folder where the file goes
    core().ClearConsoleLines();
    shell->OnEngineTerm();
    DeleteShell();
    // Gathered after both shutdown steps, so a second message from either one would raise the
    // count.
    std::vector<std::string> said;
    for (const std::string& line : core().ConsoleLines())
        if (line.find("kestrane/server.cfg") != std::string::npos) said.push_back(line);
    EXPECT_EQ(said.size(), 1u);
    std::filesystem::remove_all("kestrane/server.cfg");
}

// Texts the chat prompt and the key cells load once go back with the shell
// that loaded them: a shell made later in the same process shows its own
// engine's texts, not the strings the last one handed out.
TEST_F(ShellTest, EachShellLoadsItsOwnPromptLabelsAndWheelTexts) {
    struct Pass {
        const char* say;
        const char* wheelDown;
    };
    for (const Pass& pass : {Pass{"Say:", "Wheel down"}, Pass{"Dire :", "Molette bas"}}) {
        SCOPED_TRACE(pass.say);
        // Both strings are set before Start, so each shell finds its own pass's texts whenever it
        // loads them.
        core().SetStringResource(1762, pass.say);
        core().SetStringResource(2434, pass.wheelDown);
        // Taken before the shell exists; the same count after DeleteShell shows that each loaded
        // string was given back.
        const size_t strings = core().LiveStringCount();
        Start();
        ShowHud();
        GUI_InvokeConsolePrompt(0);
        ConsolePrompt* prompt = g_pDesktop->GetConsolePrompt();
        ASSERT_NE(prompt, nullptr);
        const Rect cellRect{0, 0, 100, 20};
        auto* cell = new KeyBindWidget(g_pDesktop, WIDGET_VISIBLE, &cellRect, 0, 0);
        // The negative side of the z-axis stands for the wheel turned down, so the cell should
        // show that text.
        cell->ShowBinding("##z-axis", "mouse", -9999.0f, -0.001f);
        trace().clear();
        prompt->Draw(nullptr, prompt->GetRect());
        cell->Draw(nullptr, cellRect);
        const std::vector<std::string> drawn = CallsOf({"DrawHelper::DrawText 1 "});
        ASSERT_EQ(drawn.size(), 2u);
        // rfind with position 0 tests for a prefix. The space after the text makes the whole label
        // match, so "Say:" would not accept a longer word that begins with it. The prompt is drawn
        // first, hence entry 0.
        EXPECT_EQ(drawn[0].rfind("DrawHelper::DrawText 1 " + std::string(pass.say) + " ", 0), 0u) << drawn[0];
        EXPECT_EQ(drawn[1].rfind("DrawHelper::DrawText 1 " + std::string(pass.wheelDown) + " ", 0), 0u) << drawn[1];
        shell->OnEngineTerm();
        DeleteShell();
        EXPECT_EQ(core().LiveStringCount(), strings);
    }
}

// With no shell the service answers 0. The variable is set before Start, and the running shell
// then reports its value, 3.
TEST_F(ShellTest, WeaponKickServiceGivesTheProfileMirror) {
    EXPECT_EQ(GameClientShell_GetWeaponKick(), 0);
    core().SetVar("weaponkick", "3");
    Start();
    EXPECT_EQ(GameClientShell_GetWeaponKick(), 3);
}

}  // namespace
