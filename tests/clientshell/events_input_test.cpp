// The engine's events and disconnect messages, input commands with their
// masks, and the chat lines with sending chat.
#include <functional>

#include "clientshell/chat_lines.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/player_client.h"
#include "common/message_ids.h"
#include "common/log.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

// Base fixture for the other shell tests below. It adds only InWorld, so a test that needs just
// the front end calls Start itself.
class ShellEventsTest : public kntest::ClientShellTest {
protected:
    // A started shell in a multiplayer world with a local player.
    void InWorld(int32_t gameMode = kGameModeJoin) {
        // The order matters: the game mode is set before the world loads, and the HUD is shown
        // once the engine counts as connected. The trace and the asked string ids are cleared
        // last, so a test sees only the calls its own steps cause.
        Start();
        shell->GetGameStartInfo().SetGameMode(gameMode);
        shell->PreLoadWorld("worlds/alpha.dat");
        engine.SetConnected(true);
        ShowHud();
        trace().clear();
        core().ClearAskedStringIds();
    }
};

// Codes 1-101 and some outside: the string number each box reads.
TEST_F(ShellEventsTest, EveryDisconnectCodeReadsItsString) {
    Start();
    // Position gives the code: entry i belongs to code 35 + i, so 1877 is code 35 and 1826, the
    // last of 57, is code 91. Dropping or inserting an entry shifts every code after it.
    const std::vector<int32_t> numbers35to91 = {
        1877, 1849, 1829, 1876, 1808, 1881, 1853, 1840, 1815, 1835, 1852, 1838, 1848, 1878, 1870, 1806, 1819, 1845, 1807,
        1831, 1832, 1818, 1859, 1812, 1858, 1833, 1861, 1802, 1860, 1824, 1868, 1825, 1867, 1850, 1839, 1857, 1823, 1841,
        1863, 1803, 1862, 1816, 1827, 1830, 1874, 1804, 1869, 1865, 1880, 1822, 1856, 1882, 1855, 1846, 1820, 1817, 1826};
    const std::vector<int32_t> numbers20to32 = {1875, 1864, 1847, 1854, 1828, 1866, 1811,
                                                1810, 1809, 1851, 1836, 1837, 1805};
    // Same layout from code 93: 94 reads 1834, 98 reads 2682 and 99 reads 2683. The last two are
    // also the texts of a ban event without and with a value.
    const std::vector<int32_t> numbers93to101 = {1842, 1834, 1871, 1844, 1843, 2682, 2683, 2681, 2684};
    // 1813 is the fallback for codes without a string of their own. The gaps beside the tables
    // (33, 34, 92, 102) and the largest unsigned value check that an index just outside a table is
    // not read.
    std::vector<std::pair<uint32_t, int32_t>> expected = {{0, 1813}, {1, 1814}, {2, 1821}, {33, 1813}, {34, 1813},
                                                          {92, 1813}, {102, 1813}, {250, 1813}, {0xffffffffu, 1813}};
    for (uint32_t code = 3; code <= 19; ++code) expected.emplace_back(code, 1813);
    for (size_t i = 0; i < numbers20to32.size(); ++i) expected.emplace_back(20 + i, numbers20to32[i]);
    for (size_t i = 0; i < numbers35to91.size(); ++i) expected.emplace_back(35 + i, numbers35to91[i]);
    for (size_t i = 0; i < numbers93to101.size(); ++i) expected.emplace_back(93 + i, numbers93to101[i]);
    // One term per group: the single codes, then 3-19, 20-32, 35-91 and 93-101, 105 in all. A
    // missing table entry stops the test here instead of failing as a row of shifted numbers.
    ASSERT_EQ(expected.size(), 9u + 17u + 13u + 57u + 9u);
    for (const auto& [code, number] : expected) {
        SCOPED_TRACE("code " + std::to_string(code));
        core().ClearAskedStringIds();
        shell->ShowDisconnectMessage(code);
        // Then the box's OK button.
        EXPECT_EQ(core().AskedStringIds(), (std::vector<int32_t>{number, 1415, 1551}));
    }
    // The strings loaded for the boxes must have been released again, which brings the count back
    // to the fixture's baseline.
    EXPECT_EQ(core().LiveStringCount(), guiStrings);
}

// With the project's string table every code's box says something: a start
// the engine refuses (an unknown world) shows its reason, not a blank box.
TEST_F(ShellEventsTest, EveryDisconnectCodeHasATextInTheStringTable) {
    Start();
    kntest::LoadProjectStrings(core());
    for (uint32_t code = 0; code <= 102; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        trace().clear();
        shell->ShowDisconnectMessage(code);
        const std::vector<std::string> boxes = CallsOf({"GUI_MessageBox"});
        ASSERT_EQ(boxes.size(), 1u);
        // The trace joins text and caption with a bar, so an empty text gives a line starting
        // "GUI_MessageBox |". Searching backwards from position 0 makes rfind a prefix test.
        EXPECT_NE(boxes[0].rfind("GUI_MessageBox |", 0), 0u) << boxes[0];
    }
}

// A ban's text is a format for the engine's code only when its one directive
// is numeric; any other text is shown as it stands.
TEST_F(ShellEventsTest, BanTextsFormattedOnlyWithANumericDirective) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Only the first two texts have exactly one numeric directive; %5i pads 42 to five places,
    // hence the four spaces. In "100%% banned" both percent signs stay, because a text that is not
    // used as a format is not run through formatting at all.
    const Case cases[] = {{"Banned for %d minutes", "Banned for 42 minutes"},
                          {"Banned %5i", "Banned    42"},
                          {"Banned for %s", "Banned for %s"},
                          {"%d and %d", "%d and %d"},
                          {"100%% banned", "100%% banned"},
                          {"Banned %n", "Banned %n"}};
    InWorld();
    // The number shown comes from the engine's disconnect code, not from the 99 passed below,
    // which only selects string 2683.
    engine.SetDisconnectCode(42);
    core().SetStringResource(1415, "Error");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core().SetStringResource(2683, c.text);
        trace().clear();
        shell->ShowDisconnectMessage(99);
        EXPECT_EQ(CallsOf({"GUI_MessageBox"}),
                  (std::vector<std::string>{std::string("GUI_MessageBox ") + c.shown + "|Error"}));
    }
    // A ban with a value shows the timed text whatever the value.
    core().SetStringResource(2683, "Banned for %d minutes");
    trace().clear();
    // The event carries 7 but the box must say 42: the value only tells a ban with a time from one
    // without, and the minutes still come from the engine.
    shell->OnEvent(9, 7);
    EXPECT_EQ(CallsOf({"GUI_MessageBox"}), (std::vector<std::string>{"GUI_MessageBox Banned for 42 minutes|Error"}));
}

// One way of being disconnected and the box it should give. The name becomes part of the test's
// name, so it must be unique and made of letters and digits.
struct DisconnectCase {
    const char* name;
    uint32_t type, value;
    bool connected;
    int32_t gameMode;
    // The box text comes first, then the caption 1415. The OK button's 1551 is left out here and
    // added by the test.
    std::vector<int32_t> strings;  // asked for the box, none when no box
};

// For event 1 the value is the disconnect code, so 94 reads 1834. Code 0 gives a box only in the
// multiplayer modes, and 0xffffffff means no reason here, although ShowDisconnectMessage called
// directly with it shows the fallback 1813. Without a connection no box appears even for a code
// that has a text.
const std::vector<DisconnectCase> kDisconnectCases = {
    {"CodeShowsItsString", 1, 94, true, kGameModeJoin, {1834, 1415}},
    {"ReasonZeroInMultiplayer", 1, 0, true, kGameModeLocal, {1813, 1415}},
    {"BanWithoutValue", 9, 0, true, kGameModeJoin, {2682, 1415}},
    {"BanWithValue", 9, 3, true, kGameModeJoin, {2683, 1415}},
    {"ReasonZeroOutsideMultiplayer", 1, 0, true, kGameModeMission, {}},
    {"NoReason", 1, 0xffffffffu, true, kGameModeJoin, {}},
    {"AlreadyGone", 1, 94, false, kGameModeJoin, {}},
};

// Inherits InWorld from the shell fixture and takes its case from the table, so each row runs in a
// fresh fixture as a test of its own.
class ShellDisconnectTest : public ShellEventsTest, public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(ShellDisconnectTest, EndsInTheFrontEndWithItsBox) {
    const DisconnectCase& c = GetParam();
    InWorld(c.gameMode);
    engine.SetConnected(c.connected);
    shell->OnEvent(c.type, c.value);
    // The next checks hold for every row, with or without a box: the player client is gone, a
    // transition is pending and no world counts as loading.
    EXPECT_EQ(shell->GetPlayerClient(), nullptr);
    EXPECT_EQ(shell->m_PendingTransition, 1);
    EXPECT_EQ(g_bWorldLoading, 0);
    const auto calls = CallsOf({"StatusBoard_SetTeamCount", "GUI_ShowFrontEnd", "GUI_MessageBox", "LoadingScreen::SetText",
                                "LoadingScreen::Stop"});
    // An assert, because front() on an empty vector is undefined. Only the team count reset has a
    // fixed place, ahead of the other listed calls; the front end just has to appear somewhere
    // among them.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "StatusBoard_SetTeamCount 0");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GUI_ShowFrontEnd"), calls.end());
    std::vector<int32_t> strings = c.strings;
    if (!strings.empty()) strings.push_back(1551);  // the box's OK button
    EXPECT_EQ(core().AskedStringIds(), strings);
    EXPECT_EQ(CallsOf({"GUI_MessageBox"}).size(), c.strings.empty() ? 0u : 1u);
    EXPECT_EQ(core().LiveStringCount(), guiStrings);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellDisconnectTest, ::testing::ValuesIn(kDisconnectCases),
                         [](const ::testing::TestParamInfo<DisconnectCase>& info) { return std::string(info.param.name); });

// Thrown out while typing a chat line: the front end comes back without the
// prompt and its half-typed line, which kept the keyboard there.
TEST_F(ShellEventsTest, ADisconnectionClosesTheChatPrompt) {
    InWorld();
    for (uint32_t type : {1u, 9u}) {
        SCOPED_TRACE(type);
        // The previous round's disconnection took the world and the player client away, so each
        // round has to enter the world again before it can open the prompt.
        shell->PreLoadWorld("worlds/alpha.dat");
        engine.SetConnected(true);
        ShowHud();
        GUI_InvokeConsolePrompt(1);
        ConsolePrompt* prompt = g_pDesktop->GetConsolePrompt();
        ASSERT_TRUE(prompt && prompt->IsVisible());
        prompt->GetLine()->SetText("half a line");
        shell->OnEvent(type, 93);
        EXPECT_FALSE(prompt->IsVisible());
        // Hiding the prompt is not enough: while its line holds the focus it would go on taking
        // the keys in the front end.
        EXPECT_NE(WidgetManager::Get()->GetFocus(), prompt->GetLine());
        EXPECT_STREQ(prompt->GetLine()->m_Text, "");
    }
}

// Thrown out while arranging the HUD, with or without the save question up:
// the next game's HUD is not left in its editing mode.
TEST_F(ShellEventsTest, ADisconnectionEndsTheHudLayoutEditing) {
    InWorld();
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "question open" : "editing");
        shell->PreLoadWorld("worlds/alpha.dat");
        engine.SetConnected(true);
        ShowHud();
        g_pPlayerHud->OnCommandOn(62);  // the layout command
        ASSERT_TRUE(g_pPlayerHud->IsEditing());
        // With the question open the disconnection arrives in the second stage of leaving the
        // editing mode, which has to be undone just like the first.
        if (asked) g_pPlayerHud->OnKeyDown(27);  // Escape
        shell->OnEvent(1, 93);
        EXPECT_FALSE(g_pPlayerHud->IsEditing());
        ShowHud();  // the next game
        // Checked again on a newly shown HUD, since a mode kept across the disconnection would do
        // its harm there.
        EXPECT_NE(g_pPlayerHud->GetMode(), HUD_MODE_EDITING);
    }
}

// The client log of a game the server ends: the kick and the leaving name the
// player and his team, not the blank record the disconnection leaves.
struct DisconnectLogCase {
    const char* name;
    uint32_t type, value;
    // Whether the log should also hold a kicked line. The leaving line is expected in every case,
    // so a wrong password or a ban gives that one alone.
    bool kicked;
};

// Built on the local player fixture instead of the shell one, because the test needs its player
// and own records to carry a name and a team.
class DisconnectLogTest : public kntest::LocalPlayerTest, public ::testing::WithParamInterface<DisconnectLogCase> {};

TEST_P(DisconnectLogTest, TheLogNamesThePlayerWhoWasThrownOut) {
    const DisconnectLogCase& c = GetParam();
    std::filesystem::create_directories(folder.path() / "clientlog");
    // Both records get the same name, so the expected line does not depend on which of them the
    // log reads.
    player->SetName("Alice");
    own->SetName("Alice");
    // The shell holds its log by raw pointer, so the old one is deleted before the pointer is
    // replaced; otherwise it would leak.
    delete shell->m_pLog;
    shell->m_pLog = new Log("clientlog");
    shell->m_pLog->Open();
    engine.SetConnected(true);
    // Remembers how far the console has got, so lines printed during the setup cannot satisfy the
    // searches below.
    const size_t mark = engine.GetCore().ConsoleLines().size();
    shell->OnEvent(c.type, c.value);
    std::string lines;
    for (const std::string& line : LinesSince(mark)) lines += line;
    EXPECT_EQ(lines.find("\"Alice<TERRORIST>\" kicked") != std::string::npos, c.kicked) << lines;
    EXPECT_NE(lines.find("\"Alice<TERRORIST>\" left the game"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisconnectLogTest,
                         ::testing::Values(DisconnectLogCase{"Kicked", 1, 93, true},
                                           DisconnectLogCase{"KickedForTeamKills", 1, 97, true},
                                           DisconnectLogCase{"WrongPassword", 1, 94, false},
                                           DisconnectLogCase{"Banned", 9, 0, false}),
                         [](const ::testing::TestParamInfo<DisconnectLogCase>& info) {
                             return std::string(info.param.name);
                         });

// A starting state, an event and what must follow from it. The rendering switch is always on
// before the event, so a 0 in the rendering column means the event turned it off.
struct EventCase {
    const char* name;
    uint32_t type;
    bool connected, pending, renderModeChanging;
    // Compared in order and in full, so an extra call fails as well. An entry ending in * matches
    // by its beginning only, which leaves the arguments of a text draw open.
    std::vector<std::string> calls;  // of the traced kinds below
    int32_t rendering, transition;
};

// Events 3 and 7 expect the same nine calls. A renderer event counts only during a mode change,
// where the buffers are cleared and presented four times before the loading screen is drawn. Event
// 6 holsters the weapons and asks for a transition only while connected. Event 8 leaves a
// transition already pending as it is, and 0 and 10 fall outside the handled types.
const std::vector<EventCase> kEventCases = {
    {"RenderingStopped", 2, true, false, false, {}, 0, 0},
    // The loading screen the pre-load showed is drawn afresh.
    {"RenderingResumed", 3, true, false, false, {"KnSound_SetActive 1", "EndScene", "ClearBuffers", "BeginFrame3D",
     "BeginScene", "DrawHelper::DrawText*", "EndScene", "EndFrame3D", "PresentFrame"}, 1, 0},
    {"Suspended", 4, true, false, false, {"KnSound_SetActive 0"}, 0, 0},
    {"RendererOutsideAModeChange", 5, true, false, false, {}, 1, 0},
    {"RendererInAModeChange", 5, true, false, true, {"ClearBuffers", "PresentFrame", "ClearBuffers", "PresentFrame",
     "ClearBuffers", "PresentFrame", "ClearBuffers", "PresentFrame", "BeginFrame3D", "BeginScene",
     "DrawHelper::DrawText*", "EndScene", "EndFrame3D", "PresentFrame"}, 1, 0},
    {"DeactivatedWhileConnected", 6, true, false, false, {"InventoryClient::HolsterAll", "KnSound_SetActive 0"}, 0, 1},
    {"DeactivatedOffline", 6, false, false, false, {"KnSound_SetActive 0"}, 0, 0},
    {"Activated", 7, true, false, false, {"KnSound_SetActive 1", "EndScene", "ClearBuffers", "BeginFrame3D",
     "BeginScene", "DrawHelper::DrawText*", "EndScene", "EndFrame3D", "PresentFrame"}, 1, 0},
    {"ObjectsReady", 8, true, false, false, {}, 1, 0},
    {"ObjectsReadyInATransition", 8, true, true, false, {}, 1, 1},
    {"OutOfRange", 10, true, false, false, {}, 1, 0},
    {"Zero", 0, true, false, false, {}, 1, 0},
};

class ShellEventTableTest : public ShellEventsTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ShellEventTableTest, EachEventDoesItsPart) {
    const EventCase& c = GetParam();
    InWorld();
    engine.SetConnected(c.connected);
    // Set after InWorld, since loading a world may itself touch these flags and the row describes
    // the state at the moment of the event.
    shell->m_PendingTransition = c.pending ? 1 : 0;
    shell->m_RenderModeChanging = c.renderModeChanging ? 1 : 0;
    shell->m_RenderingEnabled = 1;
    shell->OnEvent(c.type, 0);
    std::vector<std::string> calls = CallsOf({"KnSound_SetActive", "InventoryClient::HolsterAll",
                                              "ClearBuffers", "PresentFrame",
                                              "BeginFrame3D", "BeginScene", "DrawHelper::DrawText",
                                              "EndScene", "EndFrame3D"});
    // The loop below indexes both lists together, so unequal lengths have to stop the test here.
    ASSERT_EQ(calls.size(), c.calls.size()) << testing::PrintToString(calls);
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& want = c.calls[i];
        if (want.back() == '*') {
            EXPECT_EQ(calls[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << calls[i];
        } else {
            EXPECT_EQ(calls[i], want);
        }
    }
    EXPECT_EQ(shell->m_RenderingEnabled, c.rendering);
    EXPECT_EQ(shell->m_PendingTransition, c.transition);
    // None of these events ends the game by itself: even the deactivation only marks a transition
    // and leaves the player client in place.
    EXPECT_NE(shell->GetPlayerClient(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellEventTableTest, ::testing::ValuesIn(kEventCases),
                         [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Fixture for the command tests. It starts in a world with known key bindings, and Reached tells
// which receivers heard a command.
class ShellInputTest : public ShellEventsTest {
protected:
    void SetUp() override {
        ShellEventsTest::SetUp();
        InWorld();
        shell->SetWorldActive(1);  // the frame's last steps run
        // Device 2 is the mouse and 1 the keyboard. The bindings mix usable commands with ids no
        // bit stands for (300, -1), and the digit key "3" with names that merely contain digits
        // ("F3", "33").
        engine.SetDeviceBindings(2, {{"Mouse1", {5}}, {"Mouse2", {300}}, {"Wheel", {-1}}});
        engine.SetDeviceBindings(1, {{"3", {42}}, {"F3", {43}}, {"33", {44}}, {"W", {1}}});
    }
    std::vector<std::string> Reached() {
        // The names are matched as beginnings, so "PlayerClient::OnCommand" catches both the On
        // and the Off calls. The order of the calls is kept.
        return CallsOf({"GuiManager::OnCommand", "WidgetManager::Command", "PlayerClient::OnCommand", "StatusBoard_Show"});
    }
};

TEST_F(ShellInputTest, MouseBindingsMaskedWhileTheCursorShows) {
    shell->MaskMouseBindings();
    EXPECT_TRUE(g_MaskedCommands.Test(5));
    // Masking asks the engine for the device's binding list, which must be given back; a count
    // above 0 would be a leak.
    EXPECT_EQ(engine.LiveBindingLists(), 0);
    trace().clear();
    shell->OnCommandOn(5);
    EXPECT_FALSE(g_ActiveCommands.Test(5));
    EXPECT_TRUE(Reached().empty());
    // Sets the bit by hand to play a button that was pressed before the mask came. Its release
    // must still clear the bit and reach the player, but not the GUI, or the command would stay
    // active.
    g_ActiveCommands.Set(5);
    shell->OnCommandOff(5);
    EXPECT_FALSE(g_ActiveCommands.Test(5));
    EXPECT_EQ(Reached(), (std::vector<std::string>{"PlayerClient::OnCommandOff 5"}));
    shell->UnmaskMouseBindings();
    EXPECT_FALSE(g_MaskedCommands.Test(5));
    trace().clear();
    shell->OnCommandOn(5);
    EXPECT_TRUE(g_ActiveCommands.Test(5));
    EXPECT_EQ(Reached(), (std::vector<std::string>{"GuiManager::OnCommandOn 5", "WidgetManager::CommandOn 5",
                                                   "PlayerClient::OnCommandOn 5"}));
    trace().clear();
    shell->OnCommandOff(5);
    // Released: the player hears it before the switches and again after the GUI.
    EXPECT_EQ(Reached(), (std::vector<std::string>{"PlayerClient::OnCommandOff 5", "GuiManager::OnCommandOff 5",
                                                   "WidgetManager::CommandOff 5", "PlayerClient::OnCommandOff 5"}));
}

TEST_F(ShellInputTest, CommandIdsOutsideTheBitmapAreIgnored) {
    shell->MaskMouseBindings();  // 300 and -1 are bound: neither names a bit
    // The bitmap has 8 words of 32 bits, so ids run from 0 to 255 and 256 is the first one past
    // the end.
    for (int32_t command : {300, 256, -1}) {
        trace().clear();
        shell->OnCommandOn(command);
        shell->OnCommandOff(command);
        EXPECT_TRUE(Reached().empty()) << command;
    }
    // Every word is looked at, because an unchecked id could land anywhere: 300 wrapped round to
    // 44 would set bit 12 of word 1.
    for (int word = 0; word < 8; ++word) EXPECT_EQ(g_ActiveCommands.words[word], 0u);
    EXPECT_EQ(g_MaskedCommands.words[0], 1u << 5);
}

TEST_F(ShellInputTest, DigitKeysMaskedUntilTheEndOfTheNextFrame) {
    // Only a key whose whole name is one digit counts, so command 42 on "3" is masked while those
    // on "F3", "33" and "W" stay free.
    shell->MaskDigitKeyCommands();
    EXPECT_TRUE(g_MaskedCommands.Test(42));
    EXPECT_FALSE(g_MaskedCommands.Test(43));
    EXPECT_FALSE(g_MaskedCommands.Test(44));
    EXPECT_FALSE(g_MaskedCommands.Test(1));
    // Only requests the unmasking; the mask holds until Update has run, so a digit pressed in the
    // rest of this frame is still swallowed.
    shell->UnmaskDigitKeyCommandsLater();
    EXPECT_TRUE(g_MaskedCommands.Test(42));
    shell->Update();
    EXPECT_FALSE(g_MaskedCommands.Test(42));
    // A new choice drops an unmask still pending.
    shell->UnmaskDigitKeyCommandsLater();
    // Masking again must cancel the waiting request, or the next Update would free the digits
    // while the new choice is still open.
    shell->MaskDigitKeyCommands();
    shell->Update();
    EXPECT_TRUE(g_MaskedCommands.Test(42));
}

// The wheel's one binding carries both directions as two actions: under the
// cursor neither turns the inventory, and both come back with it off. A digit
// key with a second action behaves the same.
TEST_F(ShellInputTest, EveryActionOfAMaskedBindingIsMasked) {
    engine.SetDeviceBindings(2, {{"##Z-axis", {48, 49}}});
    engine.SetDeviceBindings(1, {{"4", {28, 45}}});
    shell->MaskMouseBindings();
    shell->MaskDigitKeyCommands();
    for (int32_t command : {48, 49, 28, 45}) EXPECT_TRUE(g_MaskedCommands.Test(command)) << command;
    trace().clear();
    shell->OnCommandOn(49);
    EXPECT_FALSE(g_ActiveCommands.Test(49));
    EXPECT_TRUE(Reached().empty());
    // The two masks are lifted differently: the mouse commands are free at once, the digit keys
    // only after the Update.
    shell->UnmaskMouseBindings();
    shell->UnmaskDigitKeyCommandsLater();
    shell->Update();
    for (int32_t command : {48, 49, 28, 45}) EXPECT_FALSE(g_MaskedCommands.Test(command)) << command;
    EXPECT_EQ(engine.LiveBindingLists(), 0);
}

TEST_F(ShellInputTest, InputSwitchedOffAtOnceAndOnAfterAFrame) {
    shell->SetCommandInputEnabled(0);
    EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
    trace().clear();
    shell->OnCommandOn(1);
    EXPECT_TRUE(Reached().empty());
    g_ActiveCommands.Set(1);
    shell->OnCommandOff(1);  // a key released while typing does not stay stuck
    EXPECT_FALSE(g_ActiveCommands.Test(1));
    EXPECT_EQ(Reached(), (std::vector<std::string>{"PlayerClient::OnCommandOff 1"}));
    shell->SetCommandInputEnabled(1);
    // Switching on is put off to the end of the frame, so the query still answers 0 until Update
    // has run.
    EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
    shell->Update();
    EXPECT_EQ(shell->IsCommandInputEnabled(), 1);
    // Off and on within one frame: on after it.
    shell->SetCommandInputEnabled(0);
    shell->SetCommandInputEnabled(1);
    shell->Update();
    EXPECT_EQ(shell->IsCommandInputEnabled(), 1);
    // On and then off: stays off.
    shell->SetCommandInputEnabled(0);
    shell->SetCommandInputEnabled(1);
    // The later call wins: switching off also drops the pending switch-on, which Update would
    // otherwise carry out.
    shell->SetCommandInputEnabled(0);
    shell->Update();
    EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
}

TEST_F(ShellInputTest, ScoreBoardAndShutdown) {
    // Command 37 shows the scoreboard on the press and hides it on the release. In the tutorial
    // the same press must not show it.
    shell->OnCommandOn(37);
    shell->OnCommandOff(37);
    EXPECT_EQ(CallsOf({"StatusBoard_Show"}), (std::vector<std::string>{"StatusBoard_Show 1", "StatusBoard_Show 0"}));
    trace().clear();
    shell->GetGameStartInfo().SetGameMode(kGameModeTutorial);
    shell->OnCommandOn(37);
    EXPECT_TRUE(CallsOf({"StatusBoard_Show 1"}).empty());
    // Command 11 stops rendering before the engine is gone and asks for the shutdown exactly once.
    shell->OnCommandOn(11);
    EXPECT_EQ(shell->m_RenderingEnabled, 0);
    EXPECT_EQ(engine.ShutdownCount(), 1);
}

// The scoreboard shows while its key is held: a release while typing in the
// console or chat line, or while the cursor masks its mouse button, still
// takes it down instead of leaving it over the HUD until the next press.
TEST_F(ShellInputTest, TheScoreBoardGoesWhenItsKeyIsReleasedWhateverTheSwitches) {
    // Each case changes one switch between the press and the release, so the press gets through
    // and only the release meets the closed switch.
    const struct {
        const char* name;
        std::function<void(GameClientShell&)> between;
    } cases[] = {
        {"command input off", [](GameClientShell& s) { s.SetCommandInputEnabled(0); }},
        {"masked under the cursor", [](GameClientShell& s) { s.MaskMouseBindings(); }},
    };
    // Binds the scoreboard's command to a mouse button; without this MaskMouseBindings would not
    // touch 37 and the second case would test nothing.
    engine.SetDeviceBindings(2, {{"Mouse3", {37}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell->OnCommandOn(37);
        c.between(*shell);
        trace().clear();
        shell->OnCommandOff(37);
        EXPECT_EQ(CallsOf({"StatusBoard_Show"}), (std::vector<std::string>{"StatusBoard_Show 0"}));
        // Undoes both switches whichever case ran. The command input needs the Update to come back
        // on, or the next round's press would be ignored.
        shell->UnmaskMouseBindings();
        shell->SetCommandInputEnabled(1);
        shell->Update();
    }
}

// The profile's configuration binds the mouse anew (the stand-in keeps
// bindings only as the test sets them).
standin::ClientEngine* g_pBindingEngine = nullptr;
// A console program gets only its arguments, so it reaches the engine through the global pointer,
// which the test must set before the configuration runs.
void RebindMouseButton(int, char**) { g_pBindingEngine->SetDeviceBindings(2, {{"Mouse1", {10}}}); }

// A profile switched while the cursor shows (the menus) masks the new
// profile's mouse commands in place of the old one's, so none of the old
// layout stays masked once the cursor goes.
TEST_F(ShellEventsTest, ProfileChangeUnderTheCursorMasksTheNewMouseLayout) {
    // Bound before Start, because the cursor is already showing when the shell has started and its
    // mask is taken from the bindings of that moment.
    engine.SetDeviceBindings(2, {{"Mouse1", {19}}});
    Start();
    ASSERT_TRUE(GuiCursor::IsActive());
    ASSERT_TRUE(g_MaskedCommands.Test(19));
    g_pBindingEngine = &engine;
    engine.RegisterConsoleProgram("rebindmouse", RebindMouseButton);
    // The profile's configuration runs the program registered above, so the mouse moves from
    // command 19 to 10 in the middle of ChangeProfile.
    folder.Write("kestrane/profile/Player.cfg", "rebindmouse\n");
    shell->ChangeProfile();
    EXPECT_FALSE(g_MaskedCommands.Test(19));
    EXPECT_TRUE(g_MaskedCommands.Test(10));
    GuiCursor::SetActive(false);
    EXPECT_FALSE(g_MaskedCommands.Test(19));
    EXPECT_FALSE(g_MaskedCommands.Test(10));
    EXPECT_EQ(engine.LiveBindingLists(), 0);
}

class ChatLinesTest : public ShellEventsTest {
protected:
    void SetUp() override {
        ShellEventsTest::SetUp();
        Start();
        // A fixed clock makes the ages easy to read: a line added now is 9 seconds old at 109 and
        // expires at 110.
        core().SetTime(100.0f);
    }
    static std::vector<std::string> NewestFirst() {
        std::vector<std::string> out;
        // Walks the list through the previous links, so it checks their order as well as the
        // texts.
        for (ChatLine* line = ChatLines::GetNewest(); line; line = line->previous) out.push_back(line->text);
        return out;
    }
};

TEST_F(ChatLinesTest, TenLinesTheOldestReplaced) {
    EXPECT_EQ(ChatLines::GetNewest(), nullptr);
    // Empty and null texts are dropped without taking up a line.
    ChatLines::Add("", 0);
    ChatLines::Add(nullptr, 0);
    EXPECT_EQ(ChatLines::Count(), 0);
    // Eleven lines into room for ten: "0", the oldest, makes way for "10".
    for (int i = 0; i < 11; ++i) ChatLines::Add(std::to_string(i).c_str(), 0x00ff00);
    EXPECT_EQ(ChatLines::Count(), 10);
    EXPECT_EQ(NewestFirst(), (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    // Colours are given without alpha and stored fully opaque, so 0x00ff00 becomes 0xff00ff00.
    EXPECT_EQ(ChatLines::GetNewest()->colour, 0xff00ff00u);
    EXPECT_EQ(ChatLines::GetNewest()->next, nullptr);
    ChatLines::Add(std::string(300, 'x').c_str(), 0);
    // A text keeps at most 255 characters; the rest of the 300 is cut off.
    EXPECT_EQ(std::string(ChatLines::GetNewest()->text), std::string(255, 'x'));
}

TEST_F(ChatLinesTest, FadesOverTheLastSecondAndGoesAtTen) {
    ChatLines::Add("a", 0x123456);
    struct Step {
        float at;
        int count;
        uint32_t colour;
    };
    // Opaque up to an age of 9 seconds, then the alpha is the time left times 255, rounded down:
    // 0.5 s left gives 127 (0x7f) and 0.01 s gives 2. At 10 seconds the line is removed.
    const Step steps[] = {{108.9f, 1, 0xff123456u}, {109.0f, 1, 0xff123456u}, {109.5f, 1, 0x7f123456u},
                          {109.99f, 1, 0x02123456u}, {110.0f, 0, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        core().SetTime(step.at);
        ChatLines::Update();
        ASSERT_EQ(ChatLines::Count(), step.count);
        if (step.count) {
            EXPECT_EQ(ChatLines::GetNewest()->colour, step.colour);
        }
    }
    // The frame ages the lines.
    core().SetTime(200.0f);
    ChatLines::Add("b", 0);
    core().SetTime(211.0f);
    // The line is 11 seconds old by now; the shell's own Update has to remove it without a direct
    // call to ChatLines::Update.
    shell->Update();
    EXPECT_EQ(ChatLines::Count(), 0);
}

TEST_F(ChatLinesTest, SendChatSendsTheTextAsTyped) {
    struct Case {
        const char* text;
        int32_t team;
        int id;  // -1 nothing sent
    };
    // Text made only of blanks, tabs or line ends counts as empty and is not sent, but " hi" keeps
    // its leading space. The team flag selects the message id.
    const Case cases[] = {{"   ", 0, -1}, {"", 0, -1}, {nullptr, 0, -1}, {"\t\n", 1, -1},
                          {" hi", 0, MID_SAY},  {"go", 1, MID_TEAM_SAY}};
    for (const Case& c : cases) {
        // Cleared for each case, so the size checks below count only what this call sent.
        engine.ClearClientMessages();
        shell->SendChat(c.text, c.team);
        if (c.id < 0) {
            EXPECT_TRUE(engine.ClientMessages().empty());
            continue;
        }
        ASSERT_EQ(engine.ClientMessages().size(), 1u);
        const standin::ClientSentMessage& sent = engine.ClientMessages()[0];
        EXPECT_EQ(sent.id, c.id);
        EXPECT_EQ(sent.flags, 1u);
        // Decodes the sent bytes to compare the text that travels, not just the id and flags.
        standin::MessageDecoder decoder(core(), sent.bytes);
        EXPECT_EQ(decoder.String(), c.text);
    }
    EXPECT_EQ(core().LiveStringCount(), guiStrings);
}

}  // namespace
