// The GUI root on a started client shell: the two screen sets and their
// switching, the world-render flag, music and world sounds, the message box,
// the tool-tip, Escape and the bomb kit's click on the HUD.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_static.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/vote_menu.h"
#include "common/item_ids.h"
#include "platform/os/os_strings.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/test_paths.h"

namespace gui_root_test {

constexpr int32_t kEscape = 27, kEnter = 13;

class GuiRootTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        std::filesystem::create_directories("kestrane/music");
        std::filesystem::copy_file(std::filesystem::path(kntest::SourceData()) / "kestrane/music/frontend.mp3", "kestrane/music/frontend.mp3");
        // The string table the stand-in serves: the boxes' captions.
        kntest::LoadProjectStrings(core());
        Start();  // the splash of the front end
        KnSound_SetVolume(2, 40);
        KnSound_SetVolume(3, 50);
    }
    // The screens carrying the visible and enabled bits.
    static std::vector<int32_t> Shown() {
        std::vector<int32_t> shown;
        for (int32_t id = 0; id < kScreenCount; ++id) {
            const uint32_t flags = g_pDesktop->GetScreen(id)->GetFlags();
            if (flags & (WIDGET_VISIBLE | WIDGET_ENABLED)) shown.push_back(id);
        }
        return shown;
    }
    static void Key(int32_t character) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(character), 1);
        windows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
    }
    static GuiMessageBox& Box() { return *g_pDesktop->GetMessageBox(); }
    static EscapeMenu& Escape() { return *g_pDesktop->GetEscapeMenu(); }
    // The HUD over the game, with the cursor as it sets it, after a frame.
    void ShowGameHud() {
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        GUI_SyncCursor();
        NextFrame();
    }
    // The frame that follows: game commands switched on when asked.
    void NextFrame() {
        if (shell->m_CommandEnablePending) shell->m_CommandInputEnabled = 1;
        shell->m_CommandEnablePending = 0;
    }
};

// Answers the box gives: (answer, user data) in order.
std::vector<std::pair<int32_t, intptr_t>>& Answers() {
    static std::vector<std::pair<int32_t, intptr_t>> answers;
    return answers;
}
void Record(int32_t answer, void* user) { Answers().emplace_back(answer, reinterpret_cast<intptr_t>(user)); }

TEST_F(GuiRootTest, StartsOnTheSplashWithMusicAndEachScreenSetsTheWorldFlag) {
    EXPECT_EQ(Shown(), (std::vector<int32_t>{0}));
    EXPECT_EQ(GUI_IsFrontEndActive(), 1);
    EXPECT_EQ(GUI_GetInGameScreen(), kScreenHud);
    EXPECT_TRUE(KnSound_MusicPlaying());
    struct Case {
        int32_t screen, world, input, cursor;
    };
    for (const Case& c : {Case{1, 0, 0, 1}, Case{2, 0, 0, 1}, Case{3, 0, 0, 1}, Case{4, 1, 1, 0}, Case{5, 0, 1, 1},
                          Case{6, 1, 0, 1}, Case{0, 0, 0, 1}}) {
        SCOPED_TRACE(c.screen);
        GUI_SetScreen(c.screen);
        if (GUI_IsFrontEndScreen(c.screen))
            GUI_ShowFrontEnd();
        else
            GUI_ShowInGame();
        NextFrame();
        EXPECT_EQ(GUI_GetScreen(), c.screen);
        EXPECT_EQ(Shown(), (std::vector<int32_t>{c.screen}));
        EXPECT_EQ(g_WorldRenderFlag, c.world);
        EXPECT_EQ(shell->IsCommandInputEnabled(), c.input);
        GUI_SyncCursor();
        EXPECT_EQ(GuiCursor::IsActive(), c.cursor != 0);
        EXPECT_EQ(KnSound_MusicPlaying(), GUI_IsFrontEndScreen(c.screen));
    }
}

// Each case starts in game on the HUD with the front end remembering the main
// menu, sets a screen and reads what shows; the world flag is marked first so a
// screen change shows as a new value.
TEST_F(GuiRootTest, SetScreenOnlyChangesTheLiveSetsScreen) {
    struct Case {
        const char* name;
        int32_t id;
        int32_t current, frontEnd, inGame;
        bool changed;
        size_t errors;
    };
    const Case cases[] = {
        {"front-end id while in game", 2, 4, 2, 4, false, 0},
        {"front-end id remembered", 1, 4, 1, 4, false, 0},
        {"the current id", 4, 4, 2, 4, false, 0},
        {"in-game id", 5, 5, 2, 5, true, 0},
        {"seven", 7, 4, 2, 4, false, 1},
        {"minus one", -1, 4, 2, 4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        core().ClearErrors();
        g_WorldRenderFlag = -5;
        GUI_SetScreen(c.id);
        EXPECT_EQ(GUI_GetScreen(), c.current);
        EXPECT_EQ(g_pDesktop->m_FrontEndScreen, c.frontEnd);
        EXPECT_EQ(g_pDesktop->m_InGameScreen, c.inGame);
        EXPECT_EQ(Shown(), (std::vector<int32_t>{c.current}));
        EXPECT_EQ(g_WorldRenderFlag != -5, c.changed);
        EXPECT_EQ(core().Errors().size(), c.errors);
    }
    // The front end shows what was set while in game.
    GUI_SetScreen(kScreenTitle);
    GUI_ShowFrontEnd();
    EXPECT_EQ(Shown(), (std::vector<int32_t>{kScreenTitle}));
    // The same id as the current one does nothing, though the in-game set remembers another.
    g_WorldRenderFlag = -5;
    GUI_SetScreen(kScreenTitle);
    EXPECT_EQ(g_WorldRenderFlag, -5);
    EXPECT_EQ(GUI_GetInGameScreen(), kScreenHud);
}

TEST_F(GuiRootTest, MainMenuToInGameMenuMutesWorldSoundsAndTheHudRestoresThem) {
    GUI_SetScreen(kScreenMainMenu);
    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
    EXPECT_FALSE(KnSound_MusicPlaying());
    EXPECT_EQ(KnSound_GetLevel(2), 0);
    EXPECT_EQ(KnSound_GetLevel(3), 0);
    trace().clear();
    GUI_SetScreen(kScreenHud);
    EXPECT_EQ(KnSound_GetLevel(2), 50);
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    // The decal pool takes the setting's size: its first build here.
    EXPECT_EQ(Count("CreateObject"), shell->GetGameSettings().GetMaxNumWorldDecals());
    // The roster keeps them as they are; the intel screen applies them again.
    GUI_SetScreen(kScreenTeamRoster);
    GUI_SetScreen(kScreenIntel);
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    // From the splash to the in-game menu is no reason to mute.
    GUI_SetScreen(kScreenSplash);
    GUI_ShowFrontEnd();
    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
    EXPECT_EQ(KnSound_GetLevel(3), 63);
}

TEST_F(GuiRootTest, MenuMusicSwitchesOnlyOnAChange) {
    GUI_SetMenuMusic(false);
    EXPECT_FALSE(KnSound_MusicPlaying());
    GUI_SetMenuMusic(false);
    EXPECT_EQ(g_pDesktop->m_MenuMusicOn, 0);
    GUI_SetMenuMusic(true);
    GUI_SetMenuMusic(true);
    EXPECT_TRUE(KnSound_MusicPlaying());
    EXPECT_EQ(sndsys::Streams().size(), 1u);
    EXPECT_EQ(sndsys::Streams()[0].starts, 1);
}

// Keys and buttons against each button set: the answer, the callback's user
// data, and the HUD's input and cursor back afterwards.
TEST_F(GuiRootTest, BoxAnswersByButtonSet) {
    struct Case {
        int32_t buttons;
        int32_t key;     // 0: a button instead
        int32_t button;  // the button pressed when no key
        int32_t answer;
    };
    const Case cases[] = {
        {0, kEscape, 0, 0}, {0, kEnter, 0, 0}, {7, kEscape, 0, 0}, {1, kEscape, 0, 1},
        {2, kEscape, 0, 1}, {2, kEnter, 0, 0}, {2, 0, 1, 1},       {1, 0, 0, 0},
    };
    GUI_SetScreen(kScreenHud);
    GUI_ShowInGame();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + " " + std::to_string(c.key) + " " + std::to_string(c.button));
        NextFrame();
        Answers().clear();
        GUI_MessageBox("Text", "Caption", c.buttons, Record, reinterpret_cast<void*>(intptr_t{9}));
        EXPECT_TRUE(Box().IsOpen());
        EXPECT_EQ(Box().GetButtonCount(), c.buttons == 1 || c.buttons == 2 ? 2 : 1);
        EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
        EXPECT_TRUE(GuiCursor::IsActive());
        if (c.key)
            Key(c.key);
        else
            Box().OnNotify(c.button, 0);
        EXPECT_FALSE(Box().IsOpen());
        EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, intptr_t>>{{c.answer, 9}}));
        EXPECT_EQ(shell->m_CommandEnablePending, 1);
        EXPECT_FALSE(GuiCursor::IsActive());
        EXPECT_EQ(g_pDesktop->GetFocus(), g_pDesktop);
    }
}

TEST_F(GuiRootTest, ASecondRequestReplacesTheFirstAndACallbackMayAskAgain) {
    GUI_MessageBox("First", "One", kBoxOk, Record, reinterpret_cast<void*>(intptr_t{1}));
    GUI_YesNoBox(Record, reinterpret_cast<void*>(intptr_t{2}));
    EXPECT_STREQ(Box().GetTitle(), "Exit");
    EXPECT_STREQ(Box().GetButton(0)->GetCaption(), "Yes");
    EXPECT_STREQ(Box().GetButton(1)->GetCaption(), "No");
    Answers().clear();
    Key(kEscape);
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, intptr_t>>{{1, 2}}));
    EXPECT_EQ(g_pDesktop->GetFocus(), g_pDesktop->GetScreen(kScreenSplash));  // the splash keeps the keys

    // The question's answer opens the next one, which keys then reach.
    static bool asked = false;
    asked = false;
    GUI_YesNoBox(
        [](int32_t answer, void*) {
            Record(answer, nullptr);
            if (!asked) GUI_MessageBox("Next", "Two", kBoxOk, Record, reinterpret_cast<void*>(intptr_t{3}));
            asked = true;
        },
        nullptr);
    Answers().clear();
    Key(kEnter);
    EXPECT_TRUE(Box().IsOpen());
    EXPECT_STREQ(Box().GetTitle(), "Two");
    EXPECT_EQ(g_pDesktop->GetDefaultFocus(), &Box());
    Key(kEscape);
    EXPECT_FALSE(Box().IsOpen());
    EXPECT_EQ(Answers(), (std::vector<std::pair<int32_t, intptr_t>>{{0, 0}, {0, 3}}));
    EXPECT_EQ(g_pDesktop->GetFocus(), g_pDesktop->GetScreen(kScreenSplash));  // the splash keeps the keys
    EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
}

TEST_F(GuiRootTest, DisconnectBoxTextByPlayMode) {
    struct Case {
        int32_t mode, text;
    };
    for (const Case& c : {Case{kGameModeJoin, 1502}, Case{kGameModeMission, 2628}, Case{kGameModeTutorial, 2628},
                          Case{kGameModeBotGame, 1502}, Case{kGameModeLocal, 1502}}) {
        SCOPED_TRACE(c.mode);
        shell->GetGameStartInfo().SetGameMode(c.mode);
        core().ClearAskedStringIds();
        GUI_ConfirmDisconnectBox(Record, nullptr);
        EXPECT_EQ(core().AskedStringIds(), (std::vector<int32_t>{1503, c.text, 1648, 1548}));
        EXPECT_STREQ(Box().GetTitle(), "Disconnect");
        EXPECT_EQ(Box().GetButtonCount(), 2);
    }
}

TEST_F(GuiRootTest, ToolTipStaysOnTheScreen) {
    const int32_t width = g_GuiCanvas.width * 400 / 1024;
    const int32_t screenWidth = g_GuiCanvas.screenWidth;
    struct Case {
        const char* name;
        int32_t x, y;
        int32_t left;  // -1: the screen's right edge less the width
        bool atTop;
    };
    const Case cases[] = {
        {"inside", 20, 300, 20, false},
        {"right edge", screenWidth - 10, 300, -1, false},
        {"just reaching the edge", screenWidth - width, 300, -1, false},
        {"top", 20, 5, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_ShowToolTip(c.x, c.y, "A tip long enough to wrap onto more than one line of the panel");
        ToolTipPanel& tip = *g_pDesktop->GetToolTip();
        EXPECT_TRUE(tip.IsVisible());
        const Rect& rect = tip.GetRect();
        const int32_t lines = tip.GetText()->CountLines(width - 2 * ToolTipPanel::kPadX);
        EXPECT_EQ(rect.w, width);
        EXPECT_EQ(rect.h, lines + 2 * ToolTipPanel::kPadY);
        EXPECT_EQ(rect.x, c.left < 0 ? screenWidth - width : c.left);
        EXPECT_EQ(rect.y, c.atTop ? 0 : c.y - rect.h);
        EXPECT_LT(rect.x + rect.w, screenWidth + 1);
        const Rect& text = tip.GetText()->GetRect();
        EXPECT_EQ(text.x, rect.x + 7);
        EXPECT_EQ(text.y, rect.y + 7);
    }
    GUI_HideToolTip();
    EXPECT_FALSE(g_pDesktop->GetToolTip()->IsVisible());
}

// Escape on a screen, with game commands on or off: whether the escape menu opens.
TEST_F(GuiRootTest, EscapeOpensTheEscapeMenuOnlyWithoutGameCommandsAndOffTheSplash) {
    struct Case {
        int32_t screen;
        int32_t commands;
        bool opens;
    };
    for (const Case& c : {Case{0, 0, false}, Case{2, 0, true}, Case{3, 0, true}, Case{4, 1, false},
                          Case{5, 1, false}, Case{6, 0, true}}) {
        SCOPED_TRACE(c.screen);
        GUI_SetScreen(c.screen);
        if (GUI_IsFrontEndScreen(c.screen))
            GUI_ShowFrontEnd();
        else
            GUI_ShowInGame();
        NextFrame();
        ASSERT_EQ(shell->IsCommandInputEnabled(), c.commands);
        Key(kEscape);
        EXPECT_EQ(Escape().IsOpen(), c.opens);
        if (!c.opens) continue;
        // Escape again closes the open menu, which takes the keys.
        Key(kEscape);
        EXPECT_FALSE(Escape().IsOpen());
    }
    EXPECT_EQ(g_pDesktop->OnChar('a', 1), 0);
}

TEST_F(GuiRootTest, AFieldLeftFocusedOnAScreenSwitchedAwayTakesNoTyping) {
    struct Case {
        const char* name;
        int32_t screen;       // the screen holding the field
        bool inPage;          // the field sits on a page of it, which is hidden
        void (*leave)();
    };
    const Case cases[] = {
        {"main menu to title", kScreenMainMenu, false, [] { GUI_SetScreen(kScreenTitle); }},
        {"main menu to the game", kScreenMainMenu, false, [] {
             GUI_SetScreen(kScreenHud);
             GUI_ShowInGame();
         }},
        {"HUD to the intel view", kScreenHud, false, [] { GUI_SetScreen(kScreenIntel); }},
        {"team roster to the front end", kScreenTeamRoster, false, [] {
             GUI_SetScreen(kScreenMainMenu);
             GUI_ShowFrontEnd();
         }},
        {"in-game menu to the HUD", kScreenInGameMenu, false, [] { GUI_SetScreen(kScreenHud); }},
        {"in-game menu to the front end", kScreenInGameMenu, false, [] { GUI_ShowFrontEnd(); }},
        {"a page of the main menu hidden", kScreenMainMenu, true, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_SetScreen(kScreenSplash);
        GUI_ShowFrontEnd();
        GUI_SetScreen(kScreenInGameMenu);
        GUI_SetScreen(c.screen);
        if (GUI_IsFrontEndScreen(c.screen))
            GUI_ShowFrontEnd();
        else
            GUI_ShowInGame();
        const Rect r{10, 10, 200, 20};
        Widget* page = new Widget(g_pDesktop->GetScreen(c.screen), WIDGET_VISIBLE | WIDGET_ENABLED, &r);
        LineEdit* field = new LineEdit(page, WIDGET_VISIBLE | WIDGET_ENABLED, &r, 0);
        g_pDesktop->SetFocus(field);
        Key('a');
        ASSERT_STREQ(field->m_Text, "a");
        if (c.inPage) page->Hide();
        c.leave();
        Key('b');
        EXPECT_STREQ(field->m_Text, "a");
        delete page;
    }
}

TEST_F(GuiRootTest, ToggleRebuildsAnOpenEscapeMenuAndSetChangesRefreshIt) {
    GUI_SetScreen(kScreenMainMenu);
    GUI_ShowFrontEnd();
    trace().clear();
    GUI_ToggleEscapeMenu();
    EXPECT_TRUE(Escape().IsOpen());
    EXPECT_EQ(Count("EscapeMenu::Refresh"), 0);
    GUI_ToggleEscapeMenu();
    EXPECT_TRUE(Escape().IsOpen());
    GUI_ShowInGame();
    GUI_ShowFrontEnd();
    EXPECT_EQ(Count("EscapeMenu::Refresh"), 3);
}

TEST_F(GuiRootTest, PromptOpensOnTheRootsConsoleLine) {
    GUI_InvokeConsolePrompt(1);
    ConsolePrompt* prompt = g_pDesktop->GetConsolePrompt();
    EXPECT_TRUE(prompt->IsVisible());
    EXPECT_EQ(prompt->GetChannel(), 1);
    EXPECT_EQ(g_pDesktop->GetFocus(), prompt->GetLine());
    EXPECT_EQ(prompt->GetRect().y + prompt->GetRect().h, g_pDesktop->GetRect().h);
}

TEST_F(GuiRootTest, RestoredStateShowsTheSavedScreenAndClosesWhatARunOpened) {
    const GuiRootState saved = GUI_SaveRootState();
    GUI_SetScreen(kScreenHud);
    GUI_ShowInGame();
    GUI_MessageBox("Gone", "", kBoxYesNo, Record, nullptr);
    GUI_ShowToolTip(5, 5, "tip");
    GuiCursor::SetActive(!saved.cursorActive);
    Answers().clear();
    GUI_RestoreRootState(saved);
    EXPECT_TRUE(Answers().empty());
    EXPECT_FALSE(Box().IsOpen());
    EXPECT_FALSE(g_pDesktop->GetToolTip()->IsVisible());
    EXPECT_EQ(GUI_GetScreen(), kScreenSplash);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{kScreenSplash}));
    EXPECT_EQ(g_pDesktop->GetFocus(), g_pDesktop->GetScreen(kScreenSplash));  // the splash keeps the keys
    EXPECT_TRUE(KnSound_MusicPlaying());
    EXPECT_EQ(g_WorldRenderFlag, saved.worldRender);
    EXPECT_EQ(GuiCursor::IsActive(), saved.cursorActive);
}

// The harness's remake: the front-end screens stay, everything after them is
// made again in the order and kind a new root has; it refuses while a
// front-end screen holds the focus.
TEST_F(GuiRootTest, RemakeInGameKeepsTheFrontEndAndMakesTheRestAnew) {
    const auto kinds = [] {
        std::vector<std::string> names;
        for (Widget* child = g_pDesktop->GetFirstChild(); child; child = child->GetNextSibling())
            names.push_back(typeid(*child).name());
        return names;
    };
    // What the root makes, without the panels added to it after start-up.
    std::vector<std::string> fresh = kinds();
    fresh.erase(std::find(fresh.begin(), fresh.end(), typeid(ToolTipPanel).name()) + 1, fresh.end());
    Screen* frontEnd[3] = {g_pDesktop->GetScreen(kScreenSplash), g_pDesktop->GetScreen(kScreenTitle),
                           g_pDesktop->GetScreen(kScreenMainMenu)};
    static int between = 0;
    between = 0;
    const GuiRootState saved = GUI_SaveRootState();
    ASSERT_EQ(g_pDesktop->GetFocus(), frontEnd[0]);
    EXPECT_FALSE(GUI_RemakeInGame([] { ++between; }));
    EXPECT_EQ(between, 0);

    GUI_SetScreen(kScreenHud);
    GUI_ShowInGame();
    GUI_MessageBox("Open", "", kBoxOk, nullptr, nullptr);
    ASSERT_TRUE(Box().IsOpen());
    ASSERT_EQ(g_pDesktop->GetLastChild(), &Box());  // the box came to the front
    EXPECT_TRUE(GUI_RemakeInGame([] { ++between; }));
    EXPECT_EQ(between, 1);
    EXPECT_EQ(kinds(), fresh);
    for (int32_t id = 0; id < 3; ++id) EXPECT_EQ(g_pDesktop->GetScreen(id), frontEnd[id]);
    EXPECT_FALSE(Box().IsOpen());
    EXPECT_EQ(g_pDesktop->GetScreen(kScreenHud)->GetRect().w, g_pDesktop->GetRect().w);
    GUI_RestoreRootState(saved);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{kScreenSplash}));
}

// A dialog or the chat line left open while the screens change under it (the
// round's end shows the roster, the next round's start the HUD again) keeps
// the game's commands off, and a dialog the cursor on; closing gives both back.
TEST_F(GuiRootTest, ADialogOpenAcrossAScreenChangeKeepsTheInput) {
    struct Case {
        const char* name;
        void (*open)();
        void (*close)();
        bool cursor;
    };
    const Case cases[] = {
        {"map vote panel", [] { VoteMenu::GetMapPanel()->Open(); }, [] { VoteMenu::GetMapPanel()->Close(1); }, true},
        {"escape menu", [] { GUI_ToggleEscapeMenu(); }, [] { Escape().Close(1); }, true},
        {"message box", [] { GUI_MessageBox("text", "", kBoxOk, nullptr, nullptr); }, [] { Key(kEnter); }, true},
        {"chat line", [] { GUI_InvokeConsolePrompt(0); }, [] { Key(kEscape); }, false},
    };
    engine.SetConnected(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowGameHud();
        c.open();
        for (int32_t screen : {kScreenTeamRoster, kScreenHud}) {
            GUI_SetScreen(screen);
            NextFrame();
            EXPECT_FALSE(shell->IsCommandInputEnabled()) << screen;
        }
        EXPECT_EQ(GuiCursor::IsActive(), c.cursor);
        c.close();
        NextFrame();
        EXPECT_TRUE(shell->IsCommandInputEnabled());
        EXPECT_FALSE(GuiCursor::IsActive());
    }
}

// A message box coming over an open dialog (a server's refusal over the escape
// menu) leaves the dialog's hold on the input while it is up and after it closes.
TEST_F(GuiRootTest, ABoxOverADialogLeavesItTheInput) {
    struct Case {
        const char* name;
        void (*open)();
        Widget* (*dialog)();
    };
    const Case cases[] = {
        {"escape menu", [] { GUI_ToggleEscapeMenu(); }, []() -> Widget* { return &Escape(); }},
        {"map vote panel", [] { VoteMenu::GetMapPanel()->Open(); },
         []() -> Widget* { return VoteMenu::GetMapPanel(); }},
    };
    engine.SetConnected(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowGameHud();
        c.open();
        GUI_MessageBox("text", "", kBoxOk, nullptr, nullptr);
        NextFrame();
        EXPECT_FALSE(shell->IsCommandInputEnabled()) << "box open";
        EXPECT_TRUE(GuiCursor::IsActive()) << "box open";
        Key(kEnter);
        NextFrame();
        EXPECT_FALSE(shell->IsCommandInputEnabled()) << "box closed";
        EXPECT_TRUE(GuiCursor::IsActive()) << "box closed";
        EXPECT_TRUE(c.dialog()->IsVisible());
        EXPECT_EQ(g_pDesktop->GetFocus(), c.dialog());
        Key(kEscape);
        NextFrame();
        EXPECT_TRUE(shell->IsCommandInputEnabled());
        EXPECT_FALSE(GuiCursor::IsActive());
    }
}

// A message box coming up while the chat line is typed in takes the keys:
// the game's commands stay off until it closes, which gives them back.
TEST_F(GuiRootTest, ABoxOverTheChatLineKeepsTheCommandsOff) {
    engine.SetConnected(true);
    ShowGameHud();
    GUI_InvokeConsolePrompt(0);
    NextFrame();
    GUI_MessageBox("text", "", kBoxOk, nullptr, nullptr);
    NextFrame();
    EXPECT_FALSE(shell->IsCommandInputEnabled());
    EXPECT_TRUE(GuiCursor::IsActive());
    Key(kEnter);
    NextFrame();
    EXPECT_TRUE(shell->IsCommandInputEnabled());
    EXPECT_FALSE(GuiCursor::IsActive());
}

// Dialogs stacked over the HUD (a vote panel, the escape menu, a message box)
// closed one by one in any order: while one is still up the game's commands
// stay off and the cursor on; the last one closed gives both back.
TEST_F(GuiRootTest, StackedDialogsKeepTheInputUntilTheLastCloses) {
    struct Step {
        const char* name;
        void (*act)();
    };
    const Step openVote{"open vote panel", [] { VoteMenu::GetMapPanel()->Open(); }};
    const Step openEscape{"open escape menu", [] { GUI_ToggleEscapeMenu(); }};
    const Step openBox{"open box", [] { GUI_MessageBox("text", "", kBoxOk, nullptr, nullptr); }};
    const Step closeVote{"close vote panel", [] { VoteMenu::GetMapPanel()->Close(1); }};
    const Step closeEscape{"close escape menu", [] { Escape().Close(1); }};
    const Step closeBox{"close box", [] { Key(kEnter); }};
    const std::vector<std::vector<Step>> cases = {
        {openVote, openEscape, closeEscape, closeVote},
        {openVote, openEscape, openBox, closeBox, closeEscape, closeVote},
        {openEscape, openVote, closeVote, closeEscape},
    };
    engine.SetConnected(true);
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<Step>& steps = cases[n];
        ShowGameHud();
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].name);
            steps[i].act();
            NextFrame();
            const bool last = i + 1 == steps.size();
            EXPECT_EQ(shell->IsCommandInputEnabled() != 0, last);
            EXPECT_EQ(GuiCursor::IsActive(), !last);
        }
        EXPECT_FALSE(Escape().IsOpen());
        EXPECT_FALSE(VoteMenu::GetMapPanel()->IsVisible());
    }
}

// The bomb kit in hand on the HUD: a click uses it and reaches no widget.
class BombKitClickTest : public kntest::LocalPlayerTest {};

TEST_F(BombKitClickTest, AClickOnTheHudUsesTheKitInHand) {
    AddPlain(ITEM_C4_DIFFUSE_BOMB, 4);
    ASSERT_EQ(Inventory().GetCurrentItemId(), ITEM_C4_DIFFUSE_BOMB);
    struct Case {
        int32_t screen;
        bool used;
    };
    for (const Case& c : {Case{kScreenHud, true}, Case{kScreenIntel, false}, Case{kScreenInGameMenu, false}}) {
        SCOPED_TRACE(c.screen);
        GUI_SetScreen(c.screen);
        trace().clear();
        EXPECT_EQ(g_pDesktop->PreClick(1, 10, 10), c.used ? 1 : 0);
        EXPECT_EQ(Count("EquipmentItemClient::PrimaryHeld 79"), c.used ? 1 : 0);
    }
    // Through the window with the cursor on.
    GUI_SetScreen(kScreenHud);
    GuiCursor::SetActive(true);
    trace().clear();
    windows().SendMessageA(os::WM_LBUTTONDOWN, 1, (10 << 16) | 10);
    windows().SendMessageA(os::WM_LBUTTONUP, 0, (10 << 16) | 10);
    EXPECT_EQ(Count("EquipmentItemClient::PrimaryHeld 79"), 1);
}

// The escape menu or a message box over the HUD gets the click, not the kit.
TEST_F(BombKitClickTest, ADialogOverTheHudTakesTheClick) {
    AddPlain(ITEM_C4_DIFFUSE_BOMB, 4);
    ASSERT_EQ(Inventory().GetCurrentItemId(), ITEM_C4_DIFFUSE_BOMB);
    GUI_SetScreen(kScreenHud);
    GUI_ToggleEscapeMenu();
    ASSERT_TRUE(g_pDesktop->GetEscapeMenu()->IsOpen());
    trace().clear();
    EXPECT_EQ(g_pDesktop->PreClick(1, 10, 10), 0);
    EXPECT_EQ(Count("EquipmentItemClient::PrimaryHeld 79"), 0);
    g_pDesktop->GetEscapeMenu()->Close(1);
    EXPECT_EQ(g_pDesktop->PreClick(1, 10, 10), 1);
}

TEST_F(BombKitClickTest, AnotherItemInHandLetsTheClickThrough) {
    AddGun(1, 0, 30, 60);
    ASSERT_EQ(Inventory().GetCurrentSlot(), 0);
    EXPECT_EQ(g_pDesktop->PreClick(1, 10, 10), 0);
}

}  // namespace gui_root_test
