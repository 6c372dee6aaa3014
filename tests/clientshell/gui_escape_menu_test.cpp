// The escape menu on a started client: its rows by connection and screen set,
// the keys and the mouse that run them, and the list following the state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/player_client.h"
#include "tests/clientshell/client_fixture.h"

namespace {

// Drives the escape menu of a started client through window messages, desktop and shell updates
// and direct mouse calls, then reads the outcome from the menu, the engine, the error log or the
// trace. Strings are loaded before the client starts, because the rows are compared by their text.
// OpenIn sets the connection and the screen before it toggles the menu, since the menu builds its
// rows from both as it opens. Menu() goes through g_pDesktop on each call, so it needs a live
// desktop.
class EscapeMenuTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        Start();
    }
    static EscapeMenu& Menu() { return *g_pDesktop->GetEscapeMenu(); }
    // The menu opened over the chosen screen set, connected or not.
    void OpenIn(bool connected, bool inGame) {
        engine.SetConnected(connected);
        GUI_SetScreen(inGame ? kScreenHud : kScreenMainMenu);
        if (inGame)
            GUI_ShowInGame();
        else
            GUI_ShowFrontEnd();
        // A case such as a key on a blank row leaves the menu open, so it is closed here and the
        // toggle below builds the rows for the new state.
        if (Menu().IsOpen()) Menu().Close(1);
        GUI_ToggleEscapeMenu();
        // Opening in game without a connection reports an error by itself; clearing it lets a
        // caller count only what its own steps cause.
        core().ClearErrors();
    }
    // Row texts, "" for a blank row.
    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // Blank rows count too, so a label keeps its index: without a connection "Quit" is still
        // row 3, key 4.
        for (int32_t row = 0; row < Menu().GetOptionCount(); ++row) {
            const char* text = Menu().GetOptionText(row);
            rows.push_back(text ? text : "");
        }
        return rows;
    }
    // For the digits and Escape (27) the key code equals the character, so one value serves both
    // messages; a lower-case letter would need two. The last argument is a repeat count of 1 with
    // bit 30 clear, which marks a fresh press.
    static void Char(int32_t character) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(character), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
    }
};

using RowList = std::vector<std::string>;

TEST_F(EscapeMenuTest, RowsFollowTheConnectionAndTheScreenSet) {
    struct Case {
        bool connected, inGame;
        RowList rows;
        bool reported;
    };
    // The list has four rows in each state, and an action that does not apply leaves a blank in
    // its place. "Resume" leads in the game, "Main Menu" on the front end.
    const Case cases[] = {
        {true, true, {"Resume", "Main Menu", "Disconnect", "Quit"}, false},
        {true, false, {"Main Menu", "Resume", "Disconnect", "Quit"}, false},
        {false, true, {"Resume", "Main Menu", "", "Quit"}, true},
        {false, false, {"Main Menu", "", "", "Quit"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.inGame);
        engine.SetConnected(c.connected);
        GUI_SetScreen(c.inGame ? kScreenHud : kScreenMainMenu);
        if (c.inGame)
            GUI_ShowInGame();
        else
            GUI_ShowFrontEnd();
        core().ClearErrors();
        if (!Menu().IsOpen()) GUI_ToggleEscapeMenu();
        else GUI_ToggleEscapeMenu();  // open already: rebuilt
        EXPECT_TRUE(Menu().IsOpen());
        EXPECT_EQ(Rows(), c.rows);
        // The state packs two bits, 2 for connected and 1 for in game: connected over the HUD
        // gives 3, and in game without a connection gives 1, the state that is reported.
        EXPECT_EQ(Menu().GetState(), (c.connected ? 2 : 0) | (c.inGame ? 1 : 0));
        EXPECT_STREQ(Menu().GetTitle(), "Game Menu");
        ASSERT_EQ(core().Errors().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(core().Errors()[0].text, "EscapeMenu::OnLoadData: Bad state: in game, but not connected\n");
            EXPECT_EQ(core().Errors()[0].file, "gui_escapemenu");
        }
    }
}

// A key names a row; a row without an action (or past the list) does nothing.
TEST_F(EscapeMenuTest, NumberKeysRunTheirRowsAction) {
    // disconnects is what this key adds, and exitCountdown is the value left right after the key,
    // before a frame runs.
    struct Case {
        const char* name;
        bool connected, inGame;
        int32_t key;
        bool staysOpen;
        int32_t frontEndAfter;
        size_t disconnects;
        int32_t exitCountdown;
    };
    // Keys count from 1 and rows from 0: '2' on a connected front end runs row 1, "Resume", and
    // frontEndAfter is 0. "Resume" in game without a connection ends on the front end instead.
    const Case cases[] = {
        {"blank row", false, false, '2', true, 1, 0, 0},
        {"past the list", true, true, '5', true, 0, 0, 0},
        {"main menu", false, false, '1', false, 1, 0, 0},
        {"resume in game", true, true, '1', false, 0, 0, 0},
        {"resume from the front end", true, false, '2', false, 0, 0, 0},
        {"resume without a connection", false, true, '1', false, 1, 0, 0},
        {"main menu from the game", true, true, '2', false, 1, 0, 0},
        {"disconnect", true, true, '3', false, 1, 1, 0},
        {"quit", false, false, '4', false, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quit leaves the countdown at 2, so it is zeroed to keep the cases independent of their
        // order.
        shell->m_ExitCountdown = 0;
        OpenIn(c.connected, c.inGame);
        // The engine's list of disconnects grows over the whole loop, so only the difference
        // belongs to this case.
        const size_t before = engine.Disconnects().size();
        Char(c.key);
        EXPECT_EQ(Menu().IsOpen(), c.staysOpen);
        EXPECT_EQ(GUI_IsFrontEndActive(), c.frontEndAfter);
        EXPECT_EQ(engine.Disconnects().size() - before, c.disconnects);
        EXPECT_EQ(shell->m_ExitCountdown, c.exitCountdown);
    }
}

// Escape held past the keyboard's repeat delay: its press opens the menu (or
// closes it) and the repeats leave it so; they flipped it open and shut.
TEST_F(EscapeMenuTest, AHeldEscapeOpensOrClosesTheMenuOnce) {
    engine.SetConnected(false);
    GUI_SetScreen(kScreenMainMenu);
    GUI_ShowFrontEnd();
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "opened" : "closed");
        Char(27);
        for (int i = 0; i < 3; ++i) {
            // Bit 30 says the key was already down, which is how Windows marks an auto-repeat;
            // with it clear these would be three fresh presses.
            windows().SendMessageA(os::WM_KEYDOWN, 27, (intptr_t{1} << 30) | 1);
            windows().SendMessageA(os::WM_CHAR, 27, (intptr_t{1} << 30) | 1);
            EXPECT_EQ(Menu().IsOpen(), open);
        }
    }
}

// The key only starts a countdown at 2. The first Update shows no box, the second shows it and the
// third does not show it again, hence 0, 1, 0.
TEST_F(EscapeMenuTest, QuitOpensTheExitConfirmationTwoFramesLater) {
    OpenIn(false, false);
    Char('4');
    std::vector<int> boxes;
    for (int frame = 0; frame < 3; ++frame) {
        trace().clear();
        shell->Update();
        boxes.push_back(Count("GUI_YesNoBox"));
    }
    EXPECT_EQ(boxes, (std::vector<int>{0, 1, 0}));
}

TEST_F(EscapeMenuTest, ConnectingWhileOpenRebuildsTheListAtTheNextUpdate) {
    OpenIn(false, false);
    engine.SetConnected(true);
    // A changed connection alone leaves the rows as they were built on opening; the desktop's
    // update then fills rows 1 and 2.
    EXPECT_EQ(Rows(), (RowList{"Main Menu", "", "", "Quit"}));
    g_pDesktop->Update();
    EXPECT_EQ(Rows(), (RowList{"Main Menu", "Resume", "Disconnect", "Quit"}));
}

TEST_F(EscapeMenuTest, AFifthOptionIsReportedAndIgnored) {
    OpenIn(true, true);
    // The menu's own four rows already fill the list, so the count stays at 4. OpenIn emptied the
    // log, so the one error is this call's.
    Menu().AddOption("Fifth", &EscapeMenu::OnQuit);
    EXPECT_EQ(Menu().GetOptionCount(), 4);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "EscapeMenu::AddOption: MAX_OPTIONS exceeded (4)\n");
}

// Rows stand centred in the client area; the pointer names a row only over its text band.
TEST_F(EscapeMenuTest, ThePointerPicksRowsAndAReleaseRunsTheRow) {
    OpenIn(false, false);
    EscapeMenu& menu = Menu();
    // The gap between rows is 10 pixels, or 6 on a screen narrower than 1024: rows 20 high would
    // stand 30 or 26 apart.
    const int32_t pitch = menu.GetRowHeight() + 10 - (g_GuiCanvas.screenWidth < 1024 ? 4 : 0);
    EXPECT_EQ(menu.GetRowTop(1) - menu.GetRowTop(0), pitch);
    const int32_t x = menu.GetTextX();
    struct Case {
        const char* name;
        int32_t y;
        int32_t hover;
    };
    // A band runs from its top up to, but not including, top plus height. Row 1 is blank in this
    // state, so it gives -1 even inside its band, and GetRowTop(4) is the place one row past the
    // list.
    const Case cases[] = {
        {"first row", menu.GetRowTop(0), 0},
        {"first row's last line", menu.GetRowTop(0) + menu.GetRowHeight() - 1, 0},
        {"the gap", menu.GetRowTop(0) + menu.GetRowHeight(), -1},
        {"a blank row", menu.GetRowTop(1) + 1, -1},
        {"last row", menu.GetRowTop(3) + 1, 3},
        {"below the list", menu.GetRowTop(4) + 1, -1},
        {"above the list", menu.GetRowTop(0) - 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A press only picks the row and raises the flag; it runs nothing, so the menu stays open
        // through the loop.
        menu.OnLButtonDown(0, x, c.y);
        EXPECT_EQ(menu.GetHoverRow(), c.hover);
        EXPECT_NE(menu.GetFlags() & WIDGET_MOUSEMOVE_AFTER, 0u);
    }
    // The hovered row draws green, the others white.
    menu.OnLButtonDown(0, x, menu.GetRowTop(0) + 1);
    trace().clear();
    menu.Draw(nullptr, menu.GetRect());
    // The prefixes pick the number and the label of rows 0 and 3, so texts[0] and texts[1] belong
    // to the hovered row and texts[3] is "Quit".
    const std::vector<std::string> texts = CallsOf({"DrawHelper::DrawText 1 1 ", "DrawHelper::DrawText 1 Main",
                                                    "DrawHelper::DrawText 1 4 ", "DrawHelper::DrawText 1 Quit"});
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(texts[0].find("ff00ff00 6"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("ff00ff00 4"), std::string::npos) << texts[1];
    EXPECT_NE(texts[3].find("ffffffff 4"), std::string::npos) << texts[3];
    // A release over a blank row does nothing; over a row it runs it.
    menu.OnLButtonUp(0, x, menu.GetRowTop(1) + 1);
    EXPECT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.GetFlags() & WIDGET_MOUSEMOVE_AFTER, 0u);
    // The row under the release counts, not the one pressed: the last press was on row 0, yet this
    // runs "Quit".
    menu.OnLButtonUp(0, x, menu.GetRowTop(3) + 1);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(shell->m_ExitCountdown, 2);
}

// Opened over the game, the menu keeps the game's commands from the player
// (a number key or the fire button would act behind it); closed, they come
// back after a frame, as from any dialog.
TEST_F(EscapeMenuTest, TheGameTakesNoCommandsWhileTheMenuIsOpen) {
    engine.SetConnected(true);
    ShowHud();
    GUI_ToggleEscapeMenu();
    ASSERT_TRUE(Menu().IsOpen());
    shell->OnCommandOn(commands::kPrimary);
    shell->OnCommandOn(commands::kSelect1);
    EXPECT_FALSE(g_ActiveCommands.Test(commands::kPrimary));
    EXPECT_FALSE(g_ActiveCommands.Test(commands::kSelect1));
    Char(27);
    ASSERT_FALSE(Menu().IsOpen());
    // The block outlasts the closing by a frame, so one Update has to run before the command can
    // get through.
    shell->Update();
    shell->OnCommandOn(commands::kPrimary);
    EXPECT_TRUE(g_ActiveCommands.Test(commands::kPrimary));
    // The command set is global, so a command left on would carry over into later tests.
    g_ActiveCommands.ClearAll();
}

TEST_F(EscapeMenuTest, OpenedOverTheGameItShowsTheCursorUntilItCloses) {
    engine.SetConnected(true);
    ShowHud();
    // Checked first, so that the cursor seen below can only come from opening the menu.
    ASSERT_FALSE(GuiCursor::IsActive());
    GUI_ToggleEscapeMenu();
    ASSERT_TRUE(Menu().IsOpen());
    EXPECT_TRUE(GuiCursor::IsActive());
    Char(27);
    ASSERT_FALSE(Menu().IsOpen());
    EXPECT_FALSE(GuiCursor::IsActive());
}

}  // namespace
