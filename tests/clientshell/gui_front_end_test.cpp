// The front end's screens on a started client shell: the logo splash, the
// title screen with its profiles, the main menu with its pages and folders,
// and the about box with its slideshow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_about.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_static.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/server_browser.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace gui_front_end_test {

constexpr int32_t kBackspace = 8, kEnter = 13;

class FrontEndTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        std::filesystem::create_directories("kestrane/profile");
        core().SetTime(10.0f);
        Start();  // the splash
    }
    void TearDown() override {
        engine.SetConnected(false);
        ClientShellTest::TearDown();
    }
    static SplashScreen& Splash() { return *static_cast<SplashScreen*>(g_pDesktop->GetScreen(kScreenSplash)); }
    static TitleScreen& Title() { return *static_cast<TitleScreen*>(g_pDesktop->GetScreen(kScreenTitle)); }
    static MainMenuScreen& Menu() { return *static_cast<MainMenuScreen*>(g_pDesktop->GetScreen(kScreenMainMenu)); }
    static ProfileDialog& Profiles() { return *Title().GetProfileDialog(); }
    static GuiMessageBox& Box() { return *g_pDesktop->GetMessageBox(); }
    void At(float seconds) { core().SetTime(seconds); }
    static void Frame() {
        g_pDesktop->Update();
        g_pDesktop->Draw();
    }
    static void Touch(const std::string& name) { std::ofstream("kestrane/profile/" + name) << "x\n"; }
    static std::set<std::string> ProfileFiles() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("kestrane/profile"))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::vector<std::string> ProfileLines(size_t mark) const {
        std::vector<std::string> out;
        for (size_t i = mark; i < engine.runLines.size(); ++i)
            if (engine.runLines[i].rfind("ProfileName", 0) == 0) out.push_back(engine.runLines[i]);
        return out;
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        for (const auto& error : core().Errors()) out.push_back(error.text);
        return out;
    }
    // The textured primitives drawn since the log was cleared: texture name and first vertex colour.
    std::vector<std::pair<std::string, uint32_t>> Textured() const {
        std::vector<std::pair<std::string, uint32_t>> out;
        std::string texture;
        for (const standin::DrawCall& call : engine.DrawLog()) {
            if (call.op == "BeginPrimitives") texture = call.texture ? engine.TextureName(call.texture) : "";
            if (call.op.rfind("DrawPrim", 0) == 0 && !texture.empty() && !call.vertices.empty())
                out.emplace_back(texture, call.vertices[0].colour);
        }
        return out;
    }
};

// ---------------------------------------------------------------------------
// Splash

// The first logo holds input for 1.5 s; after that a key or click shows the
// next at once, and each logo gives way after 3.5 s by itself.
TEST_F(FrontEndTest, SplashLogosByTimeAndInput) {
    const struct {
        const char* name;
        float inputAt;  // seconds after the first frame; negative: none
        int32_t input;  // 0 key, 1 left click, 2 right click
        float frameAt;
        int32_t phase;
    } cases[] = {
        {"key at 1 s ignored", 1.0f, 0, 1.2f, 1},
        {"key at 2 s", 2.0f, 0, 2.1f, 2},
        {"left click at 1.4 s ignored", 1.4f, 1, 1.45f, 1},
        {"right click at 1.6 s", 1.6f, 2, 1.7f, 2},
        {"nothing: first logo at 3.4 s", -1.0f, 0, 3.4f, 1},
        {"nothing: second logo at 3.5 s", -1.0f, 0, 3.5f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_SetScreen(kScreenTitle);
        At(100.0f);
        GUI_SetScreen(kScreenSplash);
        EXPECT_EQ(Splash().GetPhase(), 0);
        EXPECT_EQ(g_pDesktop->GetFocus(), &Splash());
        Frame();
        EXPECT_EQ(Splash().GetPhase(), 1);
        if (c.inputAt >= 0.0f) {
            At(100.0f + c.inputAt);
            if (c.input == 0) {
                EXPECT_EQ(Splash().OnKeyDown('A'), 1);
            } else if (c.input == 1) {
                Splash().OnLButtonDown(0, 5, 5);
            } else {
                Splash().OnRButtonDown(0, 5, 5);
            }
        }
        At(100.0f + c.frameAt);
        Frame();
        EXPECT_EQ(Splash().GetPhase(), c.phase);
    }
}

// A key held down repeats its key-down with the was-down bit: only the press
// counts. Held from the splash, Enter ran through every logo and past the
// title screen's profile to the main menu; Backspace opened the quit box.
TEST_F(FrontEndTest, AHeldKeyMovesOnOnceThroughSplashAndTitle) {
    constexpr intptr_t kWasDown = intptr_t{1} << 30;
    const auto keyDown = [](int32_t key, bool repeat) {
        windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), repeat ? kWasDown | 1 : 1);
    };
    for (const int32_t key : {kEnter, kBackspace, int32_t{'A'}}) {
        SCOPED_TRACE(key);
        GUI_SetScreen(kScreenTitle);
        At(100.0f);
        GUI_SetScreen(kScreenSplash);
        Frame();
        ASSERT_EQ(Splash().GetPhase(), 1);
        At(102.0f);
        keyDown(key, false);
        EXPECT_EQ(Splash().GetPhase(), 2);
        for (int i = 0; i < 10; ++i) keyDown(key, true);
        EXPECT_EQ(Splash().GetPhase(), 2);
        EXPECT_EQ(GUI_GetScreen(), kScreenSplash);
        keyDown(key, false);
        keyDown(key, false);
        EXPECT_EQ(GUI_GetScreen(), kScreenTitle);
        for (int i = 0; i < 10; ++i) keyDown(key, true);
        EXPECT_EQ(GUI_GetScreen(), kScreenTitle);
        EXPECT_FALSE(Box().IsOpen());
    }
    // A fresh press on the title screen still acts.
    keyDown(kEnter, false);
    EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
}

// A logo that does not load leaves its phase empty for its time; after the
// third the title screen shows and the logos are given back.
TEST_F(FrontEndTest, SplashMissingLogoTakesItsTimeThenTitle) {
    engine.SetTextureFails(SplashScreen::kLogoFiles[1], true);
    GUI_SetScreen(kScreenTitle);
    GUI_SetScreen(kScreenSplash);
    EXPECT_NE(Splash().GetLogo(0), nullptr);
    EXPECT_EQ(Splash().GetLogo(1), nullptr);
    const float starts[] = {10.0f, 13.5f, 17.0f};
    for (int32_t phase = 1; phase <= 3; ++phase) {
        SCOPED_TRACE(phase);
        At(starts[phase - 1]);
        engine.ClearDrawLog();
        Frame();
        EXPECT_EQ(Splash().GetPhase(), phase);
        size_t logos = 0;
        for (const auto& [texture, colour] : Textured())
            if (texture.find("_splash") != std::string::npos) ++logos;
        EXPECT_EQ(logos, phase == 2 ? 0u : 1u);
        EXPECT_EQ(GUI_GetScreen(), kScreenSplash);
    }
    At(20.5f);
    Frame();
    EXPECT_EQ(GUI_GetScreen(), kScreenTitle);
    EXPECT_EQ(Splash().GetLogo(0), nullptr);
    EXPECT_EQ(Splash().GetLogo(2), nullptr);
}

// "nosplash": the front end opens on the main menu; the splash never draws,
// and asked for later it hands over to the main menu again.
TEST_F(FrontEndTest, NoSplashOpensOnTheMainMenu) {
    DeleteShell();
    ResetClientModuleState();
    core().SetVar("nosplash", "1");
    ASSERT_EQ(Start(), RESULT_OK);
    EXPECT_TRUE(Splash().IsSkipped());
    EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
    EXPECT_TRUE(Menu().IsVisible());
    Frame();
    EXPECT_EQ(Splash().GetPhase(), 0);
    GUI_SetScreen(kScreenSplash);
    EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
    EXPECT_FALSE(Splash().IsVisible());
}

// ---------------------------------------------------------------------------
// Profiles

TEST_F(FrontEndTest, ProfileNamesAcceptedAndRefused) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"", false},           {"   ", false},         {"B/ob", false},     {" Bob", true},
        {"Bob Smith", true},   {"\xe9t\xe9", true},    {"Bob;quit", false}, {"Bob\"x", false},
        {"Bob\x01", false},    {"Bob\tx", false},      {"a*", false},       {"a:", false},
        {"a<", false},         {"a>", false},          {"a?", false},       {"a\\", false},
        {"a|", false},         {"Bob\nquit", false},
        // The file would be named otherwise: "Mr_X.cfg", another profile's.
        {"Mr..X", false},      {"..", false},          {"Bob\x7f", false}, {"Mr.X", true},
        {".Bob.", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidProfileName(c.name), c.valid) << c.name;
    EXPECT_FALSE(IsValidProfileName(nullptr));

    // The new-profile dialog: 14 characters at most, OK only for a valid name.
    Title().OnNotify(TitleScreen::kNewProfile, 0);
    NewProfileDialog* dialog = Title().GetNewProfileDialog();
    ASSERT_NE(dialog, nullptr);
    TextField* field = dialog->GetField();
    for (const char* p = "ABCDEFGHIJKLMNO"; *p; ++p) field->InsertChar(*p);
    EXPECT_STREQ(field->m_Text, "ABCDEFGHIJKLMN");
    dialog->OnNotify(TextInputDialog::kFieldId, LineEdit::kNotifyChanged);
    EXPECT_TRUE(dialog->GetOkButton()->GetFlags() & WIDGET_ENABLED);
    field->SetText("a/b");
    dialog->OnNotify(TextInputDialog::kFieldId, LineEdit::kNotifyChanged);
    EXPECT_FALSE(dialog->GetOkButton()->GetFlags() & WIDGET_ENABLED);
}

// The list holds the folder's ".cfg" files (any case of the extension and of
// the folder), sorted without regard to case; a name that could not be
// chosen is left out; the current profile is selected.
TEST_F(FrontEndTest, ProfileListFromTheFolder) {
    const struct {
        const char* name;
        const char* folder;
        std::vector<std::string> files;
        const char* current;
        std::vector<std::string> listed;
        int32_t selection;
    } cases[] = {
        {"no profiles", "profile", {"notes.txt"}, "Bob", {}, -1},
        {"sorted, current selected", "profile", {"carl.CFG", "alice.cfg", "Bob.cfg", "bad;name.cfg", "a..b.cfg", "x.hud"}, "bob",
         {"alice", "Bob", "carl"}, 1},
        {"folder in capitals", "PROFILE", {"Zed.cfg", "amy.cfg"}, "none", {"amy", "Zed"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("kestrane/profile");
        std::filesystem::remove_all("kestrane/PROFILE");
        std::filesystem::create_directories(std::string("kestrane/") + c.folder);
        for (const std::string& file : c.files) std::ofstream(std::string("kestrane/") + c.folder + "/" + file) << "x\n";
        core().SetVar("ProfileName", c.current);
        Profiles().OnOpen();
        EXPECT_EQ(Profiles().GetNames(), c.listed);
        EXPECT_EQ(Profiles().GetSelection(), c.selection);
        EXPECT_EQ(Profiles().GetList()->GetRowCount(), static_cast<int32_t>(c.listed.size()));
        EXPECT_STREQ(Profiles().GetNameLabel()->GetText(), c.current);
        EXPECT_EQ((Profiles().GetDeleteButton()->GetFlags() & WIDGET_ENABLED) != 0, c.selection != -1);
    }
    EXPECT_EQ(engine.LiveFileLists(), 0);
}

// Deleting Bob removes every case of Bob.cfg and Bob's HUD layouts, never
// Bobby's files or Bob's other files; a No deletes nothing.
TEST_F(FrontEndTest, ProfileDeletionByNameWithoutRegardToCase) {
    const std::set<std::string> all = {"Bob.cfg",          "BOB.cfg",        "bob_800x600.hud", "Bob_1024x768.hud",
                                       "Bobby.cfg",        "Bobby_800x600.hud", "Bob_notes.hud", "Bob.txt",
                                       "Bob_800x600.cfg"};
    for (const std::string& file : all) Touch(file);
    core().SetVar("ProfileName", "Carl");
    GUI_SetScreen(kScreenTitle);
    // The current profile is written first: Carl.cfg below.
    Title().OnNotify(TitleScreen::kChooseProfile, 0);
    ASSERT_TRUE(Profiles().IsVisible());
    ASSERT_EQ(Profiles().GetNames(), (std::vector<std::string>{"BOB", "Bob", "Bob_800x600", "Bobby", "Carl"}));
    const std::set<std::string> before = ProfileFiles();
    core().ClearErrors();
    WidgetNotice click{LIST_ROW_CLICKED, 1};
    Profiles().OnNotify(ProfileDialog::kListId, reinterpret_cast<intptr_t>(&click));
    EXPECT_STREQ(Profiles().GetNameLabel()->GetText(), "Bob");
    for (int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer);
        Profiles().OnNotify(ProfileDialog::kDeleteId, 0);
        ASSERT_TRUE(Box().IsOpen());
        EXPECT_EQ(Box().GetCallback(), &ProfileDialog::ConfirmDeleteProfile);
        Box().OnNotify(answer, 0);
        EXPECT_FALSE(Box().IsOpen());
    }
    std::set<std::string> kept = before;
    for (const char* gone : {"Bob.cfg", "BOB.cfg", "bob_800x600.hud", "Bob_1024x768.hud"}) kept.erase(gone);
    EXPECT_EQ(kept.size(), before.size() - 4);
    EXPECT_TRUE(kept.count("Bobby.cfg") && kept.count("Bobby_800x600.hud") && kept.count("Carl.cfg"));
    EXPECT_EQ(ProfileFiles(), kept);
    EXPECT_EQ(Profiles().GetNames(), (std::vector<std::string>{"Bob_800x600", "Bobby", "Carl"}));
    EXPECT_EQ(Profiles().GetSelection(), 2);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    EXPECT_EQ(engine.LiveFileLists(), 0);

    // A row out of range selects nothing.
    WidgetNotice wild{LIST_ROW_DOUBLE_CLICKED, 7};
    Profiles().OnNotify(ProfileDialog::kListId, reinterpret_cast<intptr_t>(&wild));
    EXPECT_EQ(Profiles().GetSelection(), 2);
    EXPECT_TRUE(Profiles().IsVisible());
}

// OK switches only to a name that differs without regard to case; the title
// shows the profile after the dialog closes.
TEST_F(FrontEndTest, ChoosingAProfileSwitchesOnlyToAnotherName) {
    GUI_SetScreen(kScreenTitle);
    const struct {
        const char* current;
        const char* file;
        bool switched;
    } cases[] = {{"Bob", "BOB.cfg", false}, {"Bob", "Carl.cfg", true}, {"", "Carl.cfg", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all("kestrane/profile");
        std::filesystem::create_directories("kestrane/profile");
        Touch(c.file);
        core().SetVar("ProfileName", c.current);
        Title().OnNotify(TitleScreen::kChooseProfile, 0);
        const std::string name = std::filesystem::path(c.file).stem().string();
        const auto& names = Profiles().GetNames();
        const auto row = std::find(names.begin(), names.end(), name) - names.begin();
        WidgetNotice twice{LIST_ROW_DOUBLE_CLICKED, static_cast<int32_t>(row)};
        const size_t mark = engine.runLines.size();
        Profiles().OnNotify(ProfileDialog::kListId, reinterpret_cast<intptr_t>(&twice));
        EXPECT_FALSE(Profiles().IsVisible());
        EXPECT_EQ(ProfileLines(mark), c.switched ? std::vector<std::string>{"ProfileName \"" + name + "\""}
                                                 : std::vector<std::string>{});
        EXPECT_STREQ(Title().GetProfileLabel()->GetText(), c.switched ? name.c_str() : c.current);
    }
}

// A current profile given on the command line stays current, and quietly so,
// when OK is pressed without choosing another: one whose name is longer than
// the label shows, or holds what a new profile's name may not.
TEST_F(FrontEndTest, OkKeepsTheCurrentProfileGivenOnTheCommandLine) {
    GUI_SetScreen(kScreenTitle);
    for (const std::string& name : {"Pilot" + std::string(150, 'x'), std::string("Mr..X"), std::string("Bob\x7f")}) {
        SCOPED_TRACE(name);
        core().SetVar("ProfileName", name.c_str());
        Title().OnNotify(TitleScreen::kChooseProfile, 0);
        ASSERT_TRUE(Profiles().IsVisible());
        const size_t mark = engine.runLines.size();
        const size_t printed = core().ConsoleLines().size();
        Profiles().OnNotify(ProfileDialog::kOkId, 0);
        EXPECT_FALSE(Profiles().IsVisible());
        EXPECT_TRUE(ProfileLines(mark).empty());
        EXPECT_EQ(Var("ProfileName"), name);
        for (const std::string& line : LinesSince(printed)) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }
}

// A new profile becomes the current one and gets its file; the dialog goes.
TEST_F(FrontEndTest, NewProfileSwitchesAndWritesItsFile) {
    core().SetVar("ProfileName", "Bob");
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        Title().OnNotify(TitleScreen::kNewProfile, 0);
        NewProfileDialog* dialog = Title().GetNewProfileDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->GetField()->SetText("Dana");
        dialog->OnNotify(TextInputDialog::kFieldId, LineEdit::kNotifyChanged);
        const size_t mark = engine.runLines.size();
        dialog->OnNotify(accept ? TextInputDialog::kOkId : TextInputDialog::kCancelId, 0);
        EXPECT_EQ(Title().GetNewProfileDialog(), nullptr);
        EXPECT_EQ(ProfileLines(mark).size(), accept ? 1u : 0u);
        EXPECT_EQ(Var("ProfileName"), accept ? "Dana" : "Bob");
        EXPECT_EQ(std::filesystem::exists("kestrane/profile/Dana.cfg"), accept);
    }
}

// Outside input: a profile name the folder gave that the console line could
// not carry is never run.
TEST_F(FrontEndTest, SwitchRefusesANameTheConsoleLineCouldNotCarry) {
    core().SetVar("ProfileName", "Bob");
    const size_t mark = engine.runLines.size();
    SwitchToProfile("x\"; quit; \"");
    SwitchToProfile("x\ny");
    EXPECT_TRUE(ProfileLines(mark).empty());
    EXPECT_EQ(Var("ProfileName"), "Bob");
}

// The title screen: keys, the buttons that wait for no connection, the
// darkened column at the bottom right.
TEST_F(FrontEndTest, TitleScreenKeysButtonsAndColumn) {
    GUI_SetScreen(kScreenTitle);
    EXPECT_EQ(Title().OnKeyDown('A'), 0);
    EXPECT_EQ(Title().OnKeyDown(kEnter), 1);
    EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
    GUI_SetScreen(kScreenTitle);
    EXPECT_EQ(Title().OnKeyDown(kBackspace), 1);
    EXPECT_TRUE(Box().IsOpen());
    Box().OnNotify(1, 0);
    EXPECT_EQ(engine.ShutdownCount(), 0);
    for (const bool connected : {true, false}) {
        engine.SetConnected(connected);
        Frame();
        for (int32_t id = 0; id < 4; ++id)
            EXPECT_EQ((Title().GetButton(id)->GetFlags() & WIDGET_ENABLED) != 0, !connected || id >= 2) << id;
    }
    const Rect& column = Title().GetColumn();
    const Rect& screen = Title().GetRect();
    const int32_t u = g_GuiCanvas.height / 48;
    EXPECT_EQ(column.x + column.w, screen.x + screen.w - 2 * u);
    EXPECT_EQ(column.y + column.h, screen.y + screen.h - 2 * u);
    const Rect& last = Title().GetButton(3)->GetRect();
    EXPECT_EQ(last.y + last.h, column.y + column.h - u);
}

// A world that takes the client in game while one of the title screen's
// dialogs is open closes it as cancelled: the hidden dialog would keep the
// focus and the default focus, so the game's screens took no keys or clicks,
// and it would come back open with the front end.
TEST_F(FrontEndTest, TitleDialogsLetGoWhenAWorldTakesTheClientInGame) {
    const struct {
        const char* name;
        void (*open)();
        Widget* (*modal)();
    } cases[] = {
        {"profile dialog", [] { Title().OnNotify(TitleScreen::kChooseProfile, 0); },
         []() -> Widget* { return Title().GetProfileDialog(); }},
        {"new profile", [] { Title().OnNotify(TitleScreen::kNewProfile, 0); },
         []() -> Widget* { return Title().GetNewProfileDialog(); }},
    };
    core().SetVar("ProfileName", "Bob");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_SetScreen(kScreenTitle);
        GUI_ShowFrontEnd();
        c.open();
        ASSERT_NE(c.modal(), nullptr);
        ASSERT_EQ(g_pDesktop->GetDefaultFocus(), c.modal());
        const size_t mark = engine.runLines.size();
        GUI_SetScreen(kScreenInGameMenu);
        GUI_ShowInGame();
        EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
        EXPECT_EQ(g_pDesktop->GetFocus(), g_pDesktop);
        EXPECT_TRUE(ProfileLines(mark).empty());
        EXPECT_EQ(Title().GetNewProfileDialog(), nullptr);
        EXPECT_FALSE(Profiles().GetFlags() & WIDGET_VISIBLE);
        GUI_ShowFrontEnd();
        EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
        EXPECT_EQ(Var("ProfileName"), "Bob");
    }

    // The delete question open over the chooser stays the one that takes the
    // input until it is answered.
    Touch("Carl.cfg");
    GUI_SetScreen(kScreenTitle);
    GUI_ShowFrontEnd();
    Title().OnNotify(TitleScreen::kChooseProfile, 0);
    WidgetNotice click{LIST_ROW_CLICKED, 1};
    Profiles().OnNotify(ProfileDialog::kListId, reinterpret_cast<intptr_t>(&click));
    Profiles().OnNotify(ProfileDialog::kDeleteId, 0);
    ASSERT_TRUE(Box().IsOpen());
    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
    EXPECT_FALSE(Profiles().GetFlags() & WIDGET_VISIBLE);
    EXPECT_EQ(g_pDesktop->GetDefaultFocus(), &Box());
    Box().OnNotify(1, 0);
    EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
    EXPECT_TRUE(std::filesystem::exists("kestrane/profile/Carl.cfg"));
}

// ---------------------------------------------------------------------------
// Main menu

// A page comes up only after 0.2 s; a second click within them replaces the
// first, whose page never shows.
TEST_F(FrontEndTest, MainMenuPageSwitchWaitsAndTheLastClickWins) {
    GUI_SetScreen(kScreenMainMenu);
    At(20.0f);
    Frame();
    EXPECT_EQ(Menu().GetCurrentPage(), 1);
    const struct {
        float at;
        int32_t click;  // 0 none
        int32_t current;
        bool modesShown, optionsShown;
    } steps[] = {
        {30.0f, 2, 1, true, false},  {30.1f, 0, 1, true, false},  {30.25f, 0, 2, false, true},
        {40.0f, 1, 2, false, true},  {40.1f, 2, 2, false, true},  {40.25f, 0, 2, false, true},
        {40.31f, 0, 2, false, true}, {50.0f, 1, 2, false, true},  {50.21f, 0, 1, true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        At(s.at);
        if (s.click) {
            EXPECT_EQ(Menu().GetMenuBar()->OnNotify(s.click, 0), 1);
        }
        Frame();
        EXPECT_EQ(Menu().GetCurrentPage(), s.current);
        EXPECT_EQ((Menu().GetPage(1)->GetFlags() & WIDGET_VISIBLE) != 0, s.modesShown);
        EXPECT_EQ((Menu().GetPage(2)->GetFlags() & WIDGET_VISIBLE) != 0, s.optionsShown);
    }
    // The bar's radio group notice is not a command.
    EXPECT_EQ(Menu().GetMenuBar()->OnNotify(MainMenuBar::kRadioGroup, 1), 0);
}

TEST_F(FrontEndTest, MainMenuKeysBackAndQuit) {
    const struct {
        const char* name;
        int32_t key;
        bool connected;
        int32_t handled, screen, frontEnd;
    } keys[] = {
        {"Enter, not connected", kEnter, false, 0, kScreenMainMenu, 1},
        {"Enter, connected", kEnter, true, 1, kScreenHud, 0},
        {"Backspace", kBackspace, false, 1, kScreenTitle, 1},
        {"other", 'A', true, 0, kScreenMainMenu, 1},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        engine.SetConnected(k.connected);
        EXPECT_EQ(Menu().OnKeyDown(k.key), k.handled);
        EXPECT_EQ(GUI_GetScreen(), k.screen);
        EXPECT_EQ(GUI_IsFrontEndActive(), k.frontEnd);
    }
    engine.SetConnected(false);
    GUI_ShowFrontEnd();
    GUI_SetScreen(kScreenMainMenu);
    EXPECT_EQ(Menu().OnCommand(MAINMENU_TITLE, 0), 1);
    EXPECT_EQ(GUI_GetScreen(), kScreenTitle);
    EXPECT_TRUE(Title().IsVisible());

    // The quit box: the second button (or Escape) leaves the program running.
    GUI_SetScreen(kScreenMainMenu);
    for (const auto& [button, shutdowns] : {std::pair{1, 0}, std::pair{0, 1}}) {
        SCOPED_TRACE(button);
        Menu().OnCommand(MAINMENU_QUIT, 0);
        ASSERT_TRUE(Box().IsOpen());
        Box().OnNotify(button, 0);
        EXPECT_EQ(engine.ShutdownCount(), shutdowns);
    }
}

// The repeats of a key held on from the screen before (the in-game menu's
// way back, the title screen) leave the main menu where it is: Backspace
// held went on to the title screen, Enter held back into the game.
TEST_F(FrontEndTest, AHeldKeyDoesNotLeaveTheMainMenu) {
    const auto repeat = [](int32_t key) {
        return windows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), (intptr_t{1} << 30) | 1);
    };
    engine.SetConnected(true);
    GUI_ShowFrontEnd();
    GUI_SetScreen(kScreenMainMenu);
    for (const int32_t key : {kBackspace, kEnter}) {
        SCOPED_TRACE(key);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(repeat(key), 1) << "taken";
        EXPECT_EQ(GUI_GetScreen(), kScreenMainMenu);
        EXPECT_EQ(GUI_IsFrontEndActive(), 1);
    }
    engine.SetConnected(false);
    EXPECT_EQ(repeat(kEnter), 0) << "not connected: not taken, as a press";
    windows().SendMessageA(os::WM_KEYDOWN, kBackspace, 1);
    EXPECT_EQ(GUI_GetScreen(), kScreenTitle);
}

// The game modes hold single player and multiplayer; the browser's mode
// buttons show while the browser does and switch its mode.
TEST_F(FrontEndTest, MainMenuFoldersAndTheBrowserButtons) {
    GUI_SetScreen(kScreenMainMenu);
    At(20.0f);
    Frame();
    GameModeFolder* modes = Menu().GetGameModes();
    ASSERT_NE(modes, nullptr);
    EXPECT_STREQ(modes->GetHeader()->GetTabLabel(GameModeFolder::kSinglePlayer), "Single player");
    EXPECT_STREQ(modes->GetHeader()->GetTabLabel(GameModeFolder::kMultiplayer), "Multiplayer");
    MultiplayerFolder* multiplayer = Menu().GetMultiplayer();
    ASSERT_NE(multiplayer, nullptr);
    ASSERT_NE(g_pServerBrowser, nullptr);
    EXPECT_EQ(multiplayer->GetPage(MultiplayerFolder::kBrowser), g_pServerBrowser);
    BrowserButtonBar* bar = Menu().GetBrowserBar();
    for (const int32_t page : {GameModeFolder::kMultiplayer, GameModeFolder::kSinglePlayer,
                               GameModeFolder::kMultiplayer}) {
        SCOPED_TRACE(page);
        modes->SelectPage(page);
        Frame();
        EXPECT_EQ(bar->IsVisible(), page == GameModeFolder::kMultiplayer);
    }
    bar->OnNotify(BrowserButtonBar::kLan, 0);
    Frame();
    EXPECT_EQ(g_pServerBrowser->GetMode(), ServerBrowser::kModeLan);
    EXPECT_TRUE(bar->GetButton(BrowserButtonBar::kLan)->IsChecked());
    EXPECT_FALSE(bar->GetButton(BrowserButtonBar::kInternet)->IsChecked());
    const Rect& panel = Menu().GetPanelRect();
    EXPECT_EQ(bar->GetRect().x + bar->GetRect().w, panel.x + (g_GuiCanvas.screenWidth < 1024 ? 2 : 11));
}

// Connected, with a dialog or pop-up menu open in the main menu (also one
// dialog over another) or a key cell waiting for its key, a new world takes the client to the in-game menu: the
// dialog closes as cancelled, the pop-up chooses nothing and the cell stops
// waiting, so the in-game screens get the keys and the clicks, and none of
// them comes back with the front end.
TEST_F(FrontEndTest, MainMenuDialogsAndKeyCellsLetGoWhenAWorldTakesTheClientInGame) {
    const struct {
        const char* name;
        std::function<void()> open;
        Widget* (*modal)();
    } cases[] = {
        {"about box", [] { Menu().OnCommand(MAINMENU_ABOUT, 0); },
         []() -> Widget* { return Menu().GetAboutDialog(); }},
        {"browser filter",
         [] {
             Menu().GetGameModes()->SelectPage(GameModeFolder::kMultiplayer);
             g_pServerBrowser->OpenFilterDialog();
         },
         []() -> Widget* { return g_pServerBrowser->GetFilterDialog(); }},
        // A details answer arriving while the filter dialog is open stacks its dialog on top.
        {"details over the filter",
         [] {
             Menu().GetGameModes()->SelectPage(GameModeFolder::kMultiplayer);
             g_pServerBrowser->OpenFilterDialog();
             g_pServerBrowser->OpenDetailsDialog(nullptr, "127.0.0.1", 27888);
         },
         []() -> Widget* { return g_pServerBrowser->GetDetailsDialog(); }},
        {"browser row menu", [] { g_pServerBrowser->GetRowMenu()->Open(100, 100); },
         []() -> Widget* { return g_pServerBrowser->GetRowMenu(); }},
        {"key cell",
         [this] {
             Menu().OnCommand(MAINMENU_OPTIONS, 0);
             At(30.0f);
             Frame();
             static_cast<TabFolder*>(Menu().GetPage(2))->SelectPage(1);  // the controls
             KeyBindWidget* cell = KeyBindRegistry::Get(0);
             ASSERT_TRUE(cell->IsVisible());
             cell->OnLButtonDown(0, 5, 5);
         },
         []() -> Widget* { return KeyBindRegistry::Get(0); }},
    };
    GUI_SetScreen(kScreenMainMenu);
    At(20.0f);
    Frame();
    engine.SetConnected(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_ShowFrontEnd();
        c.open();
        ASSERT_NE(c.modal(), nullptr);
        ASSERT_EQ(g_pDesktop->GetDefaultFocus(), c.modal());
        GUI_SetScreen(kScreenInGameMenu);
        GUI_ShowInGame();
        EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
        EXPECT_EQ(g_pDesktop->GetFocus(), g_pDesktop);
        EXPECT_EQ(g_pDesktop->GetCapture(), nullptr);
        GUI_ShowFrontEnd();
        EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
    }
    EXPECT_FALSE(KeyBindRegistry::Get(0)->IsWaiting());
    EXPECT_FALSE(engine.InputTracking());
}

// Connected, on the controls page with a key cell waiting, the server drops
// the client: the box saying so opens over the cell. The wait ends there, so
// the click on its OK button binds nothing (it would have put the left button
// on the cell's action); the box stays modal until closed, and the idle cell
// does not become the default focus when it closes, which would have sent
// every later click into it.
TEST_F(FrontEndTest, AKeyCellLeavesTheModalRoleToABoxOpenedOverIt) {
    GUI_SetScreen(kScreenMainMenu);
    At(20.0f);
    Frame();
    engine.SetConnected(true);
    Menu().OnCommand(MAINMENU_OPTIONS, 0);
    At(30.0f);
    Frame();
    static_cast<TabFolder*>(Menu().GetPage(2))->SelectPage(1);  // the controls
    KeyBindWidget* cell = KeyBindRegistry::Get(0);
    ASSERT_TRUE(cell->IsVisible());
    cell->OnLButtonDown(0, 5, 5);
    ASSERT_TRUE(cell->IsWaiting());

    shell->OnEvent(1, 93);
    ASSERT_TRUE(Box().IsOpen());
    ASSERT_TRUE(cell->IsWaiting());
    ASSERT_EQ(g_pDesktop->GetDefaultFocus(), &Box());

    engine.QueueTrackedInput({EngineClient::kTrackMouse, "", 9, "Left", 0, 0x80});
    engine.runLines.clear();
    Frame();
    EXPECT_FALSE(cell->IsWaiting());
    EXPECT_FALSE(engine.InputTracking());
    EXPECT_FALSE(cell->IsBound());
    for (const std::string& line : engine.runLines) EXPECT_EQ(line.find("rangebind"), std::string::npos) << line;
    EXPECT_EQ(g_pDesktop->GetDefaultFocus(), &Box());

    Box().OnChar(kEnter, 1);
    EXPECT_FALSE(Box().IsOpen());
    Frame();
    EXPECT_EQ(g_pDesktop->GetDefaultFocus(), g_pDesktop);
}

// A key cell on the controls page, clicked and waiting, is ended by Escape.
// The engine may hand the cell the key before the window messages of the same
// press arrive: the wait is over by then, and the character Escape types must
// not open the escape menu over the page. Once the lockout has run out,
// Escape opens it as anywhere in the menus.
TEST_F(FrontEndTest, TheEscapeThatEndsAKeyCellsWaitOpensNoMenu) {
    GUI_SetScreen(kScreenMainMenu);
    At(20.0f);
    Frame();
    Menu().OnCommand(MAINMENU_OPTIONS, 0);
    At(30.0f);
    Frame();
    static_cast<TabFolder*>(Menu().GetPage(2))->SelectPage(1);  // the controls
    Frame();
    KeyBindWidget* cell = KeyBindRegistry::Get(0);
    ASSERT_TRUE(cell->IsVisible());
    const Rect r = cell->GetRect();
    const intptr_t at = (intptr_t{r.y + 2} << 16) | (r.x + 2);
    windows().SendMessageA(os::WM_LBUTTONDOWN, 1, at);
    windows().SendMessageA(os::WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(cell->IsWaiting());

    const auto escape = [] {
        windows().SendMessageA(os::WM_KEYDOWN, 27, 1);
        windows().SendMessageA(os::WM_CHAR, 27, 1);
    };
    engine.QueueTrackedInput({EngineClient::kTrackKeyboard, "", 8, "Esc", 1, 1});
    Frame();
    ASSERT_FALSE(cell->IsWaiting());
    escape();
    EXPECT_FALSE(g_pDesktop->GetEscapeMenu()->IsOpen());
    EXPECT_FALSE(cell->IsBound());

    core().SetFrameTime(0.25f);
    Frame();
    escape();
    EXPECT_TRUE(g_pDesktop->GetEscapeMenu()->IsOpen());
}

// ---------------------------------------------------------------------------
// About box

// Opened from the main menu: centred, 3/4 wide and 7/12 high; the version
// texts; OK closes and deletes it. Missing pictures are reported once each.
TEST_F(FrontEndTest, AboutBoxOpensClosesAndReportsMissingPictures) {
    core().SetVar("version", "1.0");
    core().SetVar("objectversion", "2.0");
    core().SetVar("ondrelversion", "3.0");
    engine.SetTextureFails("interface/credits/03.dtx", true);
    engine.SetTextureFails(AboutDialog::kLogoFiles[1], true);
    GUI_SetScreen(kScreenMainMenu);
    core().ClearErrors();
    Menu().OnCommand(MAINMENU_ABOUT, 0);
    AboutDialog* about = Menu().GetAboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->IsVisible());
    const GuiCanvas& c = g_GuiCanvas;
    const Rect& r = about->GetRect();
    EXPECT_EQ(r.w, c.width * 3 / 4);
    EXPECT_EQ(r.h, c.height * 7 / 12);
    EXPECT_EQ(r.x, c.left + c.width / 2 - 3 * c.width / 8);
    EXPECT_EQ(r.y, c.top + c.height / 2 - 7 * c.height / 24);
    ASSERT_NE(about->GetVersionText()->GetWrapped().m_pText, nullptr);
    EXPECT_STREQ(about->GetVersionText()->GetWrapped().m_pText, "Engine  1.0\nServer  2.0\nClient  3.0\n");
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "WSlideshow::LoadSlides: Couldn't load texture \"interface/credits/03.dtx\"\n",
                            "AboutDialog::LoadLogos: Couldn't load texture \"interface/credits/logo_engine.dtx\"\n"}));
    EXPECT_EQ(about->GetSlideshow()->GetSlide(3), nullptr);
    EXPECT_NE(about->GetSlideshow()->GetSlide(4), nullptr);
    EXPECT_EQ(about->GetLogo(1), nullptr);
    EXPECT_GT(about->GetCreditsView()->GetRowCount(), 0);
    about->OnNotify(AboutDialog::kOkId, 0);
    EXPECT_EQ(Menu().GetAboutDialog(), nullptr);
}

// The root shows the main menu again while the about box is up (a dropped
// connection shows the front end that is already live): the box goes on with
// its slide and its credits, and a missing picture is not reported again.
TEST_F(FrontEndTest, AboutBoxShownAgainGoesOnWithItsSlideAndReportsNothingTwice) {
    engine.SetTextureFails("interface/credits/03.dtx", true);
    GUI_SetScreen(kScreenMainMenu);
    GUI_ShowFrontEnd();
    At(20.0f);
    Menu().OnCommand(MAINMENU_ABOUT, 0);
    AboutDialog* about = Menu().GetAboutDialog();
    ASSERT_NE(about, nullptr);
    WSlideshow* slides = about->GetSlideshow();
    const int32_t current = slides->GetCurrent();
    const float nextSwitch = slides->GetNextSwitch();
    const TextureHandle logo = about->GetLogo(0);
    // A fresh load would start elsewhere.
    for (uint32_t seed = 1; WSlideshow::PeekFirstSlide() == current; ++seed) WSlideshow::SeedRandom(seed);
    At(25.0f);
    core().ClearErrors();
    GUI_ShowFrontEnd();
    ASSERT_EQ(Menu().GetAboutDialog(), about);
    EXPECT_TRUE(about->IsVisible());
    EXPECT_EQ(slides->GetCurrent(), current);
    EXPECT_EQ(slides->GetNextSwitch(), nextSwitch);
    EXPECT_EQ(about->GetLogo(0), logo);
    EXPECT_TRUE(Errors().empty());
    // Closed and opened again, it loads afresh.
    about->OnNotify(AboutDialog::kOkId, 0);
    ASSERT_EQ(Menu().GetAboutDialog(), nullptr);
    Menu().OnCommand(MAINMENU_ABOUT, 0);
    ASSERT_NE(Menu().GetAboutDialog(), nullptr);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "WSlideshow::LoadSlides: Couldn't load texture \"interface/credits/03.dtx\"\n"}));
}

// The first slide is random; the next starts to fade in after 8 s and is
// fully shown at 11 s. Reopened, the box starts again at a random slide.
TEST_F(FrontEndTest, SlideshowHoldsFadesAndStartsAtRandomAgain) {
    GUI_SetScreen(kScreenMainMenu);
    for (const uint32_t seed : {7u, 12345u}) {
        SCOPED_TRACE(seed);
        WSlideshow::SeedRandom(seed);
        const int32_t first = WSlideshow::PeekFirstSlide();
        At(100.0f);
        Menu().OnCommand(MAINMENU_ABOUT, 0);
        AboutDialog* about = Menu().GetAboutDialog();
        ASSERT_NE(about, nullptr);
        WSlideshow* slides = about->GetSlideshow();
        EXPECT_EQ(slides->GetCount(), WSlideshow::kSlideCount);
        EXPECT_EQ(slides->GetCurrent(), first);
        const int32_t next = (first + 1) % WSlideshow::kSlideCount;
        char firstName[64], nextName[64];
        std::snprintf(firstName, sizeof(firstName), "interface/credits/%02d.dtx", first);
        std::snprintf(nextName, sizeof(nextName), "interface/credits/%02d.dtx", next);
        const struct {
            float at;
            std::vector<std::pair<std::string, uint32_t>> drawn;
        } steps[] = {
            {107.9f, {{firstName, 0xffffffffu}}},
            {109.5f, {{firstName, 0x7fffffffu}, {nextName, 0x80ffffffu}}},
            {111.0f, {{nextName, 0xffffffffu}}},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.at);
            At(s.at);
            engine.ClearDrawLog();
            Frame();
            std::vector<std::pair<std::string, uint32_t>> drawn;
            for (const auto& t : Textured())
                if (t.first.rfind("interface/credits/", 0) == 0 && t.first.find("logo") == std::string::npos)
                    drawn.push_back(t);
            EXPECT_EQ(drawn, s.drawn);
        }
        about->OnNotify(AboutDialog::kOkId, 0);
        ASSERT_EQ(Menu().GetAboutDialog(), nullptr);
    }
}

}  // namespace gui_front_end_test


