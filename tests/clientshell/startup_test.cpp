/*
 * Tests the client shell from engine start-up to shutdown: the order of its steps, the settings
 * and command-line variables it reads, what it does when the engine refuses something, and the
 * files it touches. A test puts variables, files and engine results in place first, then makes a
 * shell and starts it through Start(), or calls OnEngineInitialized itself when it needs the
 * return value or a clean trace. It then checks the call trace, the engine's requests, module
 * globals or files on disk. Module globals and core variables outlive a shell, so tests with
 * several start-ups delete each shell and clear what the next must not inherit.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "clientshell/gui.h"
#include "clientshell/gui_equip_widgets.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/player_client.h"
#include "clientshell/preview_models.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_manager.h"
#include "common/client_scenario.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "tests/clientshell/client_fixture.h"

namespace {

using kntest::ClientShellTest;

// Adds nothing to the base fixture and only gives these tests a suite name of their own.
class StartupTest : public ClientShellTest {};

// Takes from the trace the entries named in the expected list, cuts long runs of repeats down to a
// fixed length, and compares the result as a whole. A step that is missing, doubled or out of
// place therefore fails the last comparison.
TEST_F(StartupTest, StepsRunInOrder) {
    CreateShell();
    // Cleared after the shell is made, so that the trace holds the start-up's calls and none from
    // the construction.
    trace().clear();
    // Without this variable the start-up makes no KnSound_SetCacheSounds call, and the expected
    // list would not match.
    core().SetVar("cachesounds", "1");
    ASSERT_EQ(shell->OnEngineInitialized(nullptr, &identifier), RESULT_OK);

    // Serves twice: as the names to pick from the trace and as the order they must have. A kind of
    // step that is not named here goes unnoticed, so a new step must be added to be checked.
    const std::vector<std::string> expected = {
        "RegisterConsoleProgram rcommand", "RegisterConsoleProgram r_password", "RegisterConsoleProgram playerinfo",
        "RegisterConsoleProgram precip", "RegisterConsoleProgram WeaponKick", "RegisterConsoleProgram AlwaysRun",
        "KnSound_SetCacheSounds 1", "KnSound_SetVolume", "SetRenderMode", "KnSound_Init", "InitNetworking",
        "CreateObject", "CreateObject", "CreateObject", "CreateObject", "DrawHelper::Create", "LoadTextures",
        "GUI_Create", "GuiManager::Enable", "QuickMessageMenu::LoadStrings", "VoteMenu::Init", "GUI_ShowFrontEnd",
        "GuiCursor::Init", "FXManager::Init", "SkeletonRecoilTable::Load", "PlayerInfoWindow::PlayerInfoWindow"};
    std::vector<std::string> steps = TraceOf(expected);
    // Each search is made again after the erase before it, because erasing from a vector
    // invalidates the iterators from that point on.
    const auto gui = std::find(steps.begin(), steps.end(), "GUI_Create");
    // At least, not exactly, because later steps create objects too. The check also keeps the
    // erase below inside the vector; with no GUI_Create the count is 0 and the test stops here.
    ASSERT_GE(std::count(gui, steps.end(), "CreateObject"), IntelViewPanel::kViewCount + EquipSelector::kModelCount);
    // The intelligence screen's view cameras and the equipment dial's models.
    steps.erase(gui + 1, gui + 1 + IntelViewPanel::kViewCount + EquipSelector::kModelCount);
    const auto volumes = std::find(steps.begin(), steps.end(), "KnSound_SetVolume");
    ASSERT_EQ(std::count(steps.begin(), steps.end(), "KnSound_SetVolume"), 5);
    // Removes four entries and keeps the first. Had the five not been in a row, another step would
    // be erased and the final comparison would fail.
    steps.erase(volumes + 1, volumes + 5);  // the five volumes in a row
    const auto helper = std::find(steps.begin(), steps.end(), "DrawHelper::Create");
    ASSERT_GE(std::count(helper, steps.end(), "CreateObject"), kItemModelCount);
    steps.erase(helper + 1, helper + 1 + kItemModelCount);  // the item models
    const auto effects = std::find(steps.begin(), steps.end(), "FXManager::Init");
    ASSERT_GE(std::count(effects, steps.end(), "CreateObject"), FXManager::kPoolObjectCount);
    steps.erase(effects + 1, effects + 1 + FXManager::kPoolObjectCount);  // the effects' pooled objects
    const auto recoil = std::find(steps.begin(), steps.end(), "SkeletonRecoilTable::Load");
    ASSERT_GE(std::count(recoil, steps.end(), "CreateObject"), PhantomGunnerClients::kCount);
    steps.erase(recoil + 1, recoil + 1 + PhantomGunnerClients::kCount);  // the gunners' gun models
    // Compares what is left after the erasures. The four CreateObject entries ahead of
    // DrawHelper::Create were not cut, so their number is checked exactly.
    EXPECT_EQ(steps, expected);

    const uint8_t guid[16] = {0x8B, 0x87, 0xBD, 0xF6, 0x76, 0x31, 0x96, 0x41,
                              0xB0, 0x8F, 0x40, 0xF3, 0xDC, 0x5A, 0xB3, 0x53};
    // The start-up fills in the caller's identifier, and all 16 bytes are compared in memory
    // order.
    EXPECT_EQ(std::memcmp(identifier.m_Bytes, guid, 16), 0);
    standin::CameraInfo camera;
    ASSERT_TRUE(engine.Camera(shell->GetCamera(), &camera));
    EXPECT_EQ(camera.rect[2], 640);
    EXPECT_EQ(camera.rect[3], 480);
    // The angles are given in degrees and stored in radians: 80 degrees is about 1.396 and 68
    // degrees about 1.187.
    EXPECT_FLOAT_EQ(camera.fovX, 80.0f * 3.14159265358979f * (1.0f / 180.0f));
    EXPECT_FLOAT_EQ(camera.fovY, 68.0f * 3.14159265358979f * (1.0f / 180.0f));
    Vector3 pos;
    engine.GetObjectPos(shell->GetCamera(), &pos);
    EXPECT_EQ(pos, Vector3(100.0f, 100.0f, 100.0f));
    // The three handles are globals set by the start-up. The test stops here if one is null,
    // before the light is looked up.
    ASSERT_TRUE(g_hOverlayLight && g_hCanvasCamera && g_hScreenCamera);
    standin::ObjectInfo light;
    ASSERT_TRUE(core().Inspect(g_hOverlayLight, &light));
    EXPECT_EQ(light.type, 4u);
    EXPECT_EQ(light.flags0, 0x81u);
    EXPECT_FLOAT_EQ(light.lightRadius, 140.0f);
    EXPECT_EQ(light.lightColour, Vector3(0.7f, 0.7f, 0.7f));
}

// Checks the language with no registry text set by the test, then with a known and an unknown
// name. The result has the table's spelling and not the registry's: "german" comes back as
// "German".
TEST_F(StartupTest, LanguageComesFromTheRegistryOrIsEnglish) {
    Start();
    EXPECT_STREQ(GetLanguage(), "English");
    DeleteShell();
    // The name is looked up in the language table (case ignored); one it lacks is English.
    for (const auto& c : {std::make_pair("german", "German"), std::make_pair("Deutsch", "English")}) {
        windows().SetRegistryText("Software\\Pellmora\\Kestrane", "Language", c.first);
        Start();
        EXPECT_STREQ(GetLanguage(), c.second) << c.first;
        // The module state is not reset between the names, so each start-up has to replace the
        // language the one before it chose.
        DeleteShell();
    }
}

TEST_F(StartupTest, CacheSoundsSetting) {
    struct Case {
        const char* value;  // null: absent
        const char* traced;  // null: no call
    };
    for (const Case& c : {Case{"0", "KnSound_SetCacheSounds 0"}, Case{"", "KnSound_SetCacheSounds 1"},
                          Case{"1", "KnSound_SetCacheSounds 1"}, Case{nullptr, nullptr}}) {
        // An absent value is a null pointer, which must not reach the trace message as text.
        SCOPED_TRACE(c.value ? c.value : "absent");
        if (c.value) core().SetVar("cachesounds", c.value);
        else core().RemoveVar("cachesounds");
        CreateShell();
        // Inside the loop, so that neither the previous case nor the making of this shell adds to
        // the calls counted.
        trace().clear();
        shell->OnEngineInitialized(nullptr, &identifier);
        // Both forms of the call are picked out, so a call with the wrong value or a second call
        // shows up as well as a lost one.
        EXPECT_EQ(TraceOf({"KnSound_SetCacheSounds 0", "KnSound_SetCacheSounds 1"}),
                  c.traced ? std::vector<std::string>{c.traced} : std::vector<std::string>{});
        DeleteShell();
        ResetClientModuleState();
    }
}

// "nosound" and "cachesounds 0" are the start-up's of the shell that was given
// them: a shell the same module makes later without them plays and caches sounds.
TEST_F(StartupTest, NoSoundAndUncachedSoundsEndWithTheirShell) {
    core().SetVar("nosound", "1");
    core().SetVar("cachesounds", "0");
    Start();
    EXPECT_TRUE(g_pSoundManager->m_Muted.load());
    EXPECT_FALSE(g_bSoundCaching);
    // The module state is deliberately not reset here. The next start-up must itself bring the
    // mute and caching flags back, and a reset would hide a flag that stuck.
    DeleteShell();

    // The core keeps its variables when a shell is deleted, so they have to be taken away by hand.
    core().RemoveVar("nosound");
    core().RemoveVar("cachesounds");
    Start();
    EXPECT_FALSE(g_pSoundManager->m_Muted.load());
    EXPECT_TRUE(g_pSoundManager->CanStart());
    EXPECT_TRUE(g_bSoundCaching);
}

// Builds a mode from its size and depth; the other fields keep whatever the type's own
// construction gives them.
RenderMode RenderModeOf(uint32_t width, uint32_t height, uint32_t depth) {
    RenderMode mode;
    mode.m_Width = width;
    mode.m_Height = height;
    mode.m_BitDepth = depth;
    return mode;
}

// The start-up asks for the profile's 640 wide mode first and then for 800x600. In the last case
// neither is listed; 1024x768 is, but it is not taken, and the engine's own code 77 comes back to
// the caller.
TEST_F(StartupTest, ProfileModeThen800x600ThenFailure) {
    struct Case {
        std::vector<RenderMode> listed;
        EngineResult result;
        uint32_t width;  // the mode set
    };
    for (const Case& c : {Case{{RenderModeOf(640, 480, 16)}, RESULT_OK, 640}, Case{{RenderModeOf(800, 600, 16)}, RESULT_OK, 800},
                          Case{{RenderModeOf(1024, 768, 32)}, 77, 0}}) {
        SCOPED_TRACE(c.width);
        engine.SetRenderModes(c.listed);
        // The engine is not told to refuse everything here: 77 is what it answers for a mode
        // outside the list.
        engine.SetRenderModeFails(false, 77);
        CreateShell();
        // The size in the caller's request is nonsense on purpose. It must not be used, while the
        // renderer name and m_Word0 must be carried over into the modes asked for.
        RenderMode request = RenderModeOf(1, 2, 3);
        std::strcpy(request.m_Renderer, "renderer");
        request.m_Word0 = 9;
        trace().clear();
        EXPECT_EQ(shell->OnEngineInitialized(&request, &identifier), c.result);
        // A width of 0 marks the case where no mode could be set, so there is no current mode to
        // compare.
        if (c.width) {
            EXPECT_EQ(engine.CurrentRenderMode().m_Width, c.width);
        }
        const auto& requests = engine.RenderModeRequests();
        ASSERT_GE(requests.size(), 1u);
        // The last request is checked, so in the fallback cases this shows that the second attempt
        // carries the caller's fields too.
        EXPECT_EQ(requests.back().m_Word0, 9u);
        EXPECT_STREQ(requests.back().m_Renderer, "renderer");
        EXPECT_EQ(requests.front().m_Width, 640u);  // the profile's
        // A failed render mode ends the start-up before networking is touched.
        if (c.result != RESULT_OK) {
            EXPECT_EQ(Count("InitNetworking"), 0);
        }
        DeleteShell();
        ResetClientModuleState();
        engine.GetCore().FlushRemovals();
    }
}

// Networking comes before the first object is created, so its failure leaves no objects and no
// camera behind, and its code 42 is returned unchanged.
TEST_F(StartupTest, NetworkingFailureStopsStartUp) {
    engine.SetInitNetworkingResult(42);
    CreateShell();
    trace().clear();
    EXPECT_EQ(shell->OnEngineInitialized(nullptr, &identifier), 42u);
    EXPECT_EQ(Count("CreateObject"), 0);
    EXPECT_EQ(shell->GetCamera(), nullptr);
}

// A start-up stopped before the server settings were read leaves their file as it was.
TEST_F(StartupTest, StoppedStartUpKeepsTheServerSettingsFile) {
    struct Case {
        const char* name;
        bool renderModeFails;
        EngineResult networking;
    };
    for (const Case& c : {Case{"no render mode", true, RESULT_OK}, Case{"no networking", false, 42}}) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so that a change made in the first cannot affect the
        // second.
        folder.Write("kestrane/server.cfg", "sv_hostname \"Home\"\nNumMaps \"3\"\n");
        engine.SetRenderModeFails(c.renderModeFails);
        engine.SetInitNetworkingResult(c.networking);
        CreateShell();
        EXPECT_NE(shell->OnEngineInitialized(nullptr, &identifier), RESULT_OK);
        // The shutdown is run after the failed start-up as well, and the file is read only once
        // the shell is gone. Neither the start-up, the shutdown nor the destruction may therefore
        // write over it.
        shell->OnEngineTerm();
        DeleteShell();
        std::ifstream file(folder.path() / "kestrane/server.cfg");
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "sv_hostname \"Home\"\nNumMaps \"3\"\n");
        engine.SetRenderModeFails(false);
        engine.SetInitNetworkingResult(RESULT_OK);
    }
}

// The request as the engine got it.
struct CommandLineCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> vars;
    // Whether a start request is expected. The type, flags, names, address and world text are
    // compared only when it is true; the other fields are checked in every case.
    bool starts;
    uint32_t type;
    uint32_t flags;
    const char* worldName;
    const char* address;
    const char* worldText;
    int32_t gameMode;
    bool loadingScreen;
    int32_t worldLoading;
    // How many network services this one start-up selects; it is 1 for "host" and for "runworld"
    // alone.
    size_t tcpSelected;
    int32_t screen;  // the current GUI screen afterwards
};

TEST_F(StartupTest, CommandLineBranches) {
    // "host" and "botgame" start nothing without "runworld". "connect 0" joins no address, yet it
    // still changes what "runworld" does: the request has type 0 and an empty world name instead
    // of type 4 and "alpha". The game mode is 0 for a connection, 3 for a bot game and 4
    // otherwise.
    const CommandLineCase branches[] = {
        {"none", {}, false, 0, 0, "", "", "", 4, false, 0, 0, 0},
        {"nosplash", {{"nosplash", "1"}}, false, 0, 0, "", "", "", 4, false, 0, 0, 2},
        {"nosplash 0", {{"nosplash", "0"}}, false, 0, 0, "", "", "", 4, false, 0, 0, 0},
        {"connect", {{"connect", "10.0.0.5"}}, true, 3, 0, "", "10.0.0.5", "", 0, true, 1, 0, 3},
        {"connect 0", {{"connect", "0"}, {"runworld", "alpha"}}, true, 0, 0, "", "", "alpha", 4, true, 0, 0, 3},
        {"host", {{"host", "1"}, {"runworld", "alpha"}}, true, 0, 0x18, "alpha", "", "alpha", 4, true, 0, 1, 3},
        {"host alone", {{"host", "1"}}, false, 0, 0, "", "", "", 4, false, 0, 0, 0},
        {"botgame", {{"botgame", "1"}, {"runworld", "alpha"}}, true, 4, 0x18, "alpha", "", "alpha", 3, true, 0, 0, 3},
        {"botgame alone", {{"botgame", "1"}, {"nosplash", "1"}}, false, 0, 0, "", "", "", 4, false, 0, 0, 2},
        {"runworld", {{"runworld", "alpha"}}, true, 4, 0x18, "alpha", "", "alpha", 4, true, 0, 1, 3},
    };
    for (const CommandLineCase& b : branches) {
        SCOPED_TRACE(b.name);
        // Clears what the case before set, since a leftover "connect" or "nosplash" would choose
        // another branch.
        for (const char* name : {"connect", "host", "port", "runworld", "botgame", "nosplash"}) core().RemoveVar(name);
        for (const auto& var : b.vars) core().SetVar(var.first, var.second);
        // The engine's lists grow over the whole loop, so the counts are taken before the start
        // and compared as differences.
        const size_t startsBefore = engine.StartRequests().size();
        const size_t selectedBefore = engine.SelectedNetServices().size();
        Start();
        // Must stop the test on failure: without a new request, back() below would give the
        // previous case's or read an empty list.
        ASSERT_EQ(engine.StartRequests().size(), startsBefore + (b.starts ? 1 : 0));
        EXPECT_EQ(shell->GetGameMode(), b.gameMode);
        EXPECT_EQ(shell->GetLoadingScreen().GetState() == 2, b.loadingScreen);
        EXPECT_EQ(g_bWorldLoading, b.worldLoading);
        EXPECT_EQ(engine.SelectedNetServices().size() - selectedBefore, b.tcpSelected);
        EXPECT_EQ(GUI_GetScreen(), b.screen);
        if (b.starts) {
            const auto& start = engine.StartRequests().back();
            EXPECT_EQ(start.request.m_Type, b.type);
            EXPECT_EQ(start.request.m_StartFlags, b.flags);
            EXPECT_STREQ(start.request.m_WorldName, b.worldName);
            EXPECT_STREQ(start.request.m_Address, b.address);
            EXPECT_STREQ(start.request.m_WorldText, b.worldText);
            EXPECT_EQ(start.request.m_Port, 0u);
            // The block is 180 bytes. The world text stands at offset 0 and again at 64, each
            // ended by a zero byte, and the game mode is the single byte at 164.
            ASSERT_EQ(start.gameData.size(), 180u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(start.gameData.data())), b.worldText);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(start.gameData.data()) + 64), b.worldText);
            EXPECT_EQ(start.gameData[164], static_cast<uint8_t>(b.gameMode));
        }
        DeleteShell();
        ResetClientModuleState();
    }
}

// Converting a float outside the integer's range is undefined in C++, so the range has to be
// settled first. Fractions are dropped: "28000.9" gives 28000 and "-0.5" gives 0. "-1", "nan" and
// "inf" give the top value 65535, not 0.
TEST_F(StartupTest, PortIsClampedBeforeItBecomesAnInteger) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"28000", 28000}, {"28000.9", 28000}, {"70000", 65535}, {"-1", 65535}, {"nan", 65535}, {"inf", 65535}, {"0", 0},
        {"-0.5", 0},      {"65535.5", 65535}, {"65536", 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        core().SetVar("port", c.first);
        // The port is seen only in a start request, and "runworld" is what causes one.
        core().SetVar("runworld", "alpha");
        Start();
        ASSERT_FALSE(engine.StartRequests().empty());
        EXPECT_EQ(engine.StartRequests().back().request.m_Port, c.second);
        DeleteShell();
        ResetClientModuleState();
    }
}

// A start that the engine refuses must not leave the client waiting: the loading flag and the
// loading screen both go back to 0, where an accepted "connect" leaves them at 1 and 2.
TEST_F(StartupTest, RefusedStartWithTheLoadingScreenUp) {
    core().SetVar("connect", "10.0.0.5");
    engine.SetStartGameResult(31);
    Start();
    EXPECT_EQ(g_bWorldLoading, 0);
    EXPECT_EQ(shell->GetLoadingScreen().GetState(), 0);
    DeleteShell();
    ResetClientModuleState();

    // Without the loading screen the flag stays as the start left it.
    core().RemoveVar("connect");
    core().SetVar("host", "1");
    core().SetVar("runworld", "alpha");
    CreateShell();
    trace().clear();
    // The start-up itself still succeeds when the game start is refused; the player gets a message
    // box and then the front end.
    EXPECT_EQ(shell->OnEngineInitialized(nullptr, &identifier), RESULT_OK);
    // The refusal's box (no string table here: empty text and title).
    EXPECT_EQ(TraceOf({"GUI_MessageBox |", "GUI_ShowFrontEnd"}),
              (std::vector<std::string>{"GUI_MessageBox |", "GUI_ShowFrontEnd"}));
    EXPECT_EQ(shell->GetLoadingScreen().GetState(), 0);
    // The splash was skipped for the world: the front end shows the main menu.
    EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
}

// 244 characters is the longest password taken. The command adds 11 more, the word, a space and
// two quotes, which makes 255. At 245 the command is not run and GameSettings::SetPassword appears
// in the console instead.
TEST_F(StartupTest, PasswordFromTheCommandLine) {
    for (size_t length : {size_t{244}, size_t{245}, size_t{300}}) {
        SCOPED_TRACE(length);
        core().SetVar("password", std::string(length, 'p'));
        engine.runLines.clear();
        // Console lines pile up over the cases, so only those after this mark belong to this
        // start-up.
        const size_t mark = core().ConsoleLines().size();
        Start();
        // Compared with exactly 1, so a command run twice fails as well.
        const bool ran = std::count(engine.runLines.begin(), engine.runLines.end(),
                                    "password \"" + std::string(length, 'p') + "\"") == 1;
        EXPECT_EQ(ran, length <= 244);
        const auto lines = LinesSince(mark);
        const bool refused = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("GameSettings::SetPassword") != std::string::npos;
        });
        EXPECT_EQ(refused, length > 244);
        DeleteShell();
        ResetClientModuleState();
    }
}

// A password given on the command line is for its connect address; the
// profile's, kept from an earlier game, is no known server's and is not sent there.
TEST_F(StartupTest, OnlyACommandLinePasswordGoesToTheConnectAddress) {
    // Gives the profile a password of its own, so that the test can tell whether it or the command
    // line's is kept.
    folder.Write("kestrane/profile/Player.cfg", "password \"profile1\"\n");
    struct Case {
        const char* given;  // null: none on the command line
        const char* kept;
    } cases[] = {{nullptr, ""}, {"given12", "given12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "none");
        core().SetVar("connect", "10.0.0.5");
        if (c.given) core().SetVar("password", c.given);
        else core().RemoveVar("password");
        Start();
        ASSERT_NE(shell->GetGameSettings().GetPassword(), nullptr);
        EXPECT_STREQ(shell->GetGameSettings().GetPassword(), c.kept);
        DeleteShell();
        ResetClientModuleState();
    }
}

TEST_F(StartupTest, NewProfileSettingsSetOnlyAListedMode) {
    folder.Write("kestrane/attributes/subtextures.txt", "");  // the reload finds its file
    folder.Write("kestrane/profile/.keep", "");  // and the HUD the folder of its layout
    engine.SetRenderModes({RenderModeOf(640, 480, 16), RenderModeOf(1024, 768, 32)});
    Start();
    // The order matters: the first case makes 1024x768 the current mode, and the second, whose
    // 1280x1024 is not listed, must fall back to it.
    for (const auto& c : {std::make_pair(RenderModeOf(1024, 768, 32), true), std::make_pair(RenderModeOf(1280, 1024, 32), false)}) {
        SCOPED_TRACE(c.first.m_Width);
        shell->GetGameSettings().SetScreenMode(static_cast<int32_t>(c.first.m_Width),
                                               static_cast<int32_t>(c.first.m_Height),
                                               static_cast<int32_t>(c.first.m_BitDepth));
        // Leaves only the errors of the call below, so that exactly one can be expected.
        core().ClearErrors();
        const size_t before = engine.RenderModeRequests().size();
        shell->OnNewProfileSettings();
        const auto& requests = engine.RenderModeRequests();
        if (c.second) {
            EXPECT_EQ(requests.size(), before + 1);
            EXPECT_EQ(engine.CurrentRenderMode().m_Width, 1024u);
            EXPECT_TRUE(core().Errors().empty());
        } else {
            ASSERT_EQ(requests.size(), before + 1);  // only the mode read before: set again
            EXPECT_EQ(requests.back().m_Width, 1024u);
            ASSERT_EQ(core().Errors().size(), 1u);
            EXPECT_EQ(core().Errors()[0].text, "Invalid rendermode or SetRenderMode failed in OnNewProfileSettings()\n");
        }
        // Holds after success and failure alike: the changing mark is taken down again and no mode
        // list from the engine is still held.
        EXPECT_EQ(shell->m_RenderModeChanging, 0);
        EXPECT_EQ(engine.LiveRenderModeLists(), 0);
    }
}

// Loads a world first, so that the shutdown has a player, a scenario and teams to clear away, then
// checks the order of the removals and that the temporary files are gone.
TEST_F(StartupTest, TermRunsInOrderAndRemovesTemporaryFiles) {
    folder.Write("kestrane/temp/Ann.DTX", "x");
    folder.Write("kestrane/temp/Bob.DTX", "y");
    // A file in a subfolder must survive, because the clean-up takes only what lies directly in
    // the temp folder.
    folder.Write("kestrane/temp/keep/inner.txt", "z");
    Start();
    shell->PreLoadWorld("worlds/alpha.dat");
    ASSERT_NE(shell->GetPlayerClient(), nullptr);
    trace().clear();
    shell->OnEngineTerm();
    // The player's three guns, eight equipment items and the gunners' guns have models of their own.
    constexpr size_t kGunModels = 3 + 8 + PhantomGunnerClients::kCount;
    // The total counts 36 OtherPlayerClient::Term calls. The 10 are the fixed entries of the list
    // built below: 4 at the start, 2 removals, 3 for the file list and the interface, and the
    // closing Clear.
    EXPECT_EQ(TraceOf({"OtherPlayerClient::Term", "FXManager::Term", "ClientObjectiveList::Clear",
                       "GuiManager::ClearTarget", "GuiManager::Disable", "RemoveObject", "GetFileList", "Widget::Hide",
                       "GUI_Destroy"})
                  .size(),
              36u + 10u + FXManager::kPoolObjectCount + FXManager::kLaserLightObjects + kGunModels +
                  IntelViewPanel::kViewCount + EquipSelector::kModelCount);
    // Leaves out OtherPlayerClient::Term, whose calls are covered by the total above and by the
    // check of the first trace entry below.
    std::vector<std::string> order = TraceOf({"FXManager::Term", "ClientObjectiveList::Clear", "GuiManager::ClearTarget",
                                              "GuiManager::Disable", "RemoveObject", "GetFileList", "Widget::Hide",
                                              "GUI_Destroy"});
    // The effects' pooled objects, and the lasers' and lights' own.
    order.erase(order.begin() + 1, order.begin() + 1 + FXManager::kPoolObjectCount + FXManager::kLaserLightObjects);
    std::vector<std::string> expected = {"FXManager::Term", "ClientObjectiveList::Clear", "GuiManager::ClearTarget",
                                         "GuiManager::Disable"};
    expected.insert(expected.end(), 2 + kGunModels, "RemoveObject");
    expected.insert(expected.end(), {"GetFileList", "Widget::Hide", "GUI_Destroy"});
    // The view cameras and the equipment dial's models.
    expected.insert(expected.end(), IntelViewPanel::kViewCount + EquipSelector::kModelCount, "RemoveObject");
    // Last, the world loaded and never left is left.
    expected.push_back("ClientObjectiveList::Clear");
    EXPECT_EQ(order, expected);
    EXPECT_EQ(g_ClientScenario.m_Loaded, 0) << "the scenario cleared";
    EXPECT_EQ(g_ClientTeamManager.m_TeamCount, 0) << "the teams deleted";
    EXPECT_EQ(trace().front(), "OtherPlayerClient::Term");
    EXPECT_EQ(shell->GetPlayerClient(), nullptr);
    EXPECT_EQ(shell->GetCamera(), nullptr);
    EXPECT_EQ(g_pDesktop, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "kestrane/temp/Ann.DTX"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "kestrane/temp/Bob.DTX"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "kestrane/temp/keep/inner.txt"));
    // The list of temporary files was given back to the engine after use.
    EXPECT_EQ(engine.LiveFileLists(), 0);
}

TEST_F(StartupTest, BadgeUploadSendsBothHalvesOfAWholeFile) {
    // 1524 bytes is two halves of 762, the size of picture data one message carries.
    std::string picture(1524, '\0');
    // The bytes wrap at 256, and the second half begins with 762 * 7 mod 256 = 214 where the first
    // begins with 0. Halves sent twice or swapped are therefore noticed.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
    folder.Write("kestrane/Badges/ok.dtx", picture);
    // One byte less than a whole picture, which must send nothing instead of a single half.
    folder.Write("kestrane/Badges/short.dtx", picture.substr(0, 1523));
    Start();
    // The start-up lists the folder; a name gone since is a third entry.
    ASSERT_EQ(BadgeList::Count(), 2);
    EXPECT_STREQ(BadgeList::Get(0), "Badges\\ok.dtx");
    EXPECT_STREQ(BadgeList::Get(1), "Badges\\short.dtx");
    BadgeList::Set(2, "Badges\\missing.dtx");
    GameSettings& settings = shell->GetGameSettings();
    settings.SetBadge(1);
    settings.SetAllowDownloads(1);
    struct Case {
        int32_t badge;
        size_t sent;
    };
    // Only entry 0 is a whole file. Entry 1 is too short, entry 2 names a file that does not
    // exist, and 3, -1 and 127 name no entry set here.
    for (const Case& c : {Case{0, 2}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{-1, 0}, Case{127, 0}}) {
        SCOPED_TRACE(c.badge);
        settings.SetPlayerBadge(c.badge);
        engine.ClearClientMessages();
        shell->SendBadgeTexture();
        const auto& sent = engine.ClientMessages();
        ASSERT_EQ(sent.size(), c.sent);
        for (size_t half = 0; half < sent.size(); ++half) {
            EXPECT_EQ(sent[half].id, MID_PLAYER_TEXTURE);
            EXPECT_EQ(sent[half].flags, 0x80u);
            EXPECT_TRUE(sent[half].object);
            // Two leading bytes and then the data: the first is the number of the half, 0 or 1,
            // and the second is 1 in both messages.
            ASSERT_EQ(sent[half].bytes.size(), 2u + 762u);
            EXPECT_EQ(sent[half].bytes[0], half);
            EXPECT_EQ(sent[half].bytes[1], 1);
            EXPECT_EQ(std::string(sent[half].bytes.begin() + 2, sent[half].bytes.end()), picture.substr(half * 762, 762));
        }
    }
    // Goes back to the whole file, so that the badge setting of 0 is the one reason left for
    // sending nothing.
    settings.SetPlayerBadge(0);
    settings.SetBadge(0);
    engine.ClearClientMessages();
    shell->SendBadgeTexture();
    EXPECT_TRUE(engine.ClientMessages().empty());
}

// Modes 0 and 4 log under clientlogs and follow "clientlog"; modes 1 and 3 log under singlelogs
// and follow "splog". In these cases the other variable has the opposite effect, so reading the
// wrong one fails. Mode 2 stays closed with both set.
TEST_F(StartupTest, GameLogByModeAndSetting) {
    std::filesystem::create_directories(folder.path() / "kestrane/clientlogs");
    std::filesystem::create_directories(folder.path() / "kestrane/singlelogs");
    Start();
    struct Case {
        int32_t mode;
        const char* clientlog;
        const char* splog;
        const char* root;
        bool open;
    };
    for (const Case& c : {Case{0, "1", "0", "kestrane\\clientlogs\\Player", true},
                          Case{4, "2", "1", "kestrane\\clientlogs\\Player", false},
                          Case{1, "0", "1", "kestrane\\singlelogs\\Player", true},
                          Case{3, "1", "0", "kestrane\\singlelogs\\Player", false},
                          Case{2, "1", "1", "whatever", false}}) {
        SCOPED_TRACE(c.mode);
        shell->GetGameStartInfo().SetGameMode(c.mode);
        core().SetVar("clientlog", c.clientlog);
        core().SetVar("splog", c.splog);
        // One shell serves all the cases, so each call must replace the log of the case before;
        // open and closed cases alternate to show it.
        shell->OpenGameLog();
        // A log object exists even when the setting keeps its file closed.
        ASSERT_NE(shell->GetLog(), nullptr);
        EXPECT_STREQ(shell->GetLog()->GetRoot(), c.root);
        EXPECT_EQ(shell->GetLog()->IsOpen(), c.open);
    }
}

// The game data comes without the two log folders: the first log of each
// kind makes its folder and writes its lines there.
TEST_F(StartupTest, GameLogWritesItsFileWhereNoLogFolderExistsYet) {
    // Makes the game folder only; both log folders are left for the shell to create.
    std::filesystem::create_directories(folder.path() / "kestrane");
    Start();
    core().SetVar("clientlog", "1");
    core().SetVar("splog", "1");
    for (const auto& [mode, root] : {std::pair{0, "kestrane/clientlogs/Player"}, std::pair{1, "kestrane/singlelogs/Player"}}) {
        SCOPED_TRACE(mode);
        shell->GetGameStartInfo().SetGameMode(mode);
        shell->OpenGameLog();
        ASSERT_NE(shell->GetLog(), nullptr);
        ASSERT_TRUE(shell->GetLog()->IsOpen());
        std::string path = shell->GetLog()->GetFullPath();
        // The log gives its path with backslashes, which the test turns into slashes to open the
        // file.
        std::replace(path.begin(), path.end(), '\\', '/');
        std::ifstream file(path);
        std::string line;
        // The log is still open at this point, so its first line must already have reached the
        // file and not wait in a buffer.
        ASSERT_TRUE(std::getline(file, line)) << path;
        EXPECT_NE(line.find("Log file started"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_directory(folder.path() / root));
    }
}

// The player name is one folder name the game's file system takes: no
// separator, no "..", none of the characters a file name there cannot hold.
TEST_F(StartupTest, PlayerNameIsOnePathComponentOfTheLogFolder) {
    std::filesystem::create_directories(folder.path() / "kestrane/clientlogs");
    Start();
    // A ".." becomes one underscore and so does each separator, which turns "../../evil/x" into
    // "____evil_x". Spaces and parentheses are kept, so an ordinary name stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"../../evil/x", "____evil_x"},
        {"<<Sn*per>>", "__Sn_per__"},
        {"a|b?c\"d:e", "a_b_cd_e"},  // the name itself drops the quote
        {"tab\there", "tab_here"},
        {"Ann Lee (2)", "Ann Lee (2)"},
    };
    for (const auto& [name, component] : cases) {
        SCOPED_TRACE(name);
        shell->GetGameSettings().SetPlayerName(name);
        shell->GetGameStartInfo().SetGameMode(0);
        core().SetVar("clientlog", "1");
        shell->OpenGameLog();
        EXPECT_EQ(std::string(shell->GetLog()->GetRoot()), std::string("kestrane\\clientlogs\\") + component);
        // The root is only text; this shows that the folder was really made, as a single level
        // directly under clientlogs.
        EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "kestrane/clientlogs" / component));
    }
}

}  // namespace
