// The player, game, HUD, sound, key-binding and mouse pages on a started
// client: what each loads from the profile and the lines its save runs, the
// connection presets, the page without blood, the crosshair colour, live
// volume changes, the actions of each key page and the bindings they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clientshell/game_settings.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_options.h"
#include "clientshell/gui_options_controls.h"
#include "clientshell/gui_options_game.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_mainmenu.h"
#include "clientshell/gui_resources.h"
#include "clientshell/options_pages.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/key_bind_widget.h"
#include "common/input_action_table.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace gui_options_pages_test {

using Lines = std::vector<std::string>;

// Runs each test on a started client with the front end on its main menu screen. A test puts its
// starting values into console variables or the shell's GameSettings, builds a page under host
// with Show, changes rows or controls, and then hides the page with Leave, which hands back the
// console lines the save ran. Values must be in place before Show, because showing is what loads
// the rows. The helpers work on files relative to the working directory, so the profile a test
// looks at is its own.
class SettingsPagesTest : public kntest::ClientShellTest {
protected:
    // The data root points at the source tree while the client starts and at the working directory
    // afterwards, the same folder where the badge test writes its pictures and Leave looks for the
    // profile. The main menu screen and the front end come up before host is made, so that pages
    // are shown on a desktop that is already up.
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        const std::filesystem::path data = kntest::SourceData();
        std::filesystem::create_directories("kestrane/attributes");
        // Without an overwrite option copy_file throws when the target exists, so each test needs
        // a working directory that does not hold this file yet.
        std::filesystem::copy_file(data / "kestrane/attributes/subtextures.txt", "kestrane/attributes/subtextures.txt");
        core().SetDataRoot(data.string());
        Start();
        core().SetDataRoot(".");
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        host = new Widget(g_pDesktop, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
    }
    // The host hangs under the desktop, so it goes before the base class takes the client down.
    // The restart test has set it to null by then, and deleting null does nothing.
    void TearDown() override {
        delete host;
        ClientShellTest::TearDown();
    }
    GameSettings& Settings() { return shell->GetGameSettings(); }
    // The page made hidden, then shown (loaded) over a tall rect.
    template <class Page, class... Args>
    Page* Show(Args... args) {
        // The extra arguments follow the parent, so Show<KeyBindingsScreen>(0) builds
        // KeyBindingsScreen(host, 0).
        auto* page = new Page(host, args...);
        page->SetRect(Rect{0, 0, 640, 2000});
        page->Show();
        return page;
    }
    // The lines the page's save ran; the profile file is written last.
    Lines Leave(Widget* page) {
        // The old profile is removed first, so finding the file after Hide proves that this save
        // wrote it and not an earlier one. The recorded lines and the trace are emptied for the
        // same reason: what they hold afterwards comes from the hide or from later steps. The file
        // check is an EXPECT, so the lines are returned even when it fails.
        const std::filesystem::path profile = "kestrane/profile/Player.cfg";
        std::filesystem::remove(profile);
        engine.runLines.clear();
        trace().clear();
        page->Hide();
        EXPECT_TRUE(std::filesystem::exists(profile));
        return engine.runLines;
    }
    // Lists the item values in row order, headings and buttons included, so that the position in
    // the result equals the row constant of the page. Leaving a row out would shift the indices
    // that the HUD and mouse tests use.
    static std::vector<int32_t> Values(const BaseOptionsScreen* page) {
        std::vector<int32_t> values;
        for (int32_t i = 0; i < page->GetItemCount(); ++i) values.push_back(page->GetItem(i)->value);
        return values;
    }
    void SetVars(const std::vector<std::pair<const char*, const char*>>& vars) {
        for (const auto& [name, value] : vars) core().SetVar(name, value);
    }

    // Parent of the pages under test; it is visible and enabled, because a page inside a hidden
    // parent does not load when shown.
    Widget* host = nullptr;
};

// Checks the lookup from rate to preset on its own first, then through a page. The boundaries show
// the rounding: 4 still belongs to preset 0 while 5 already moves to preset 1, and 15 belongs to
// preset 2 while 20 moves to preset 3. Rates above the last preset stay on preset 3.
TEST_F(SettingsPagesTest, ConnectionSpeedShowsTheFirstPresetAtLeastAsFastAndSavesItsRate) {
    struct Case {
        int32_t rate;
        int32_t shown;
    };
    // A rate past the fastest preset is that preset's "T1+", not the slowest.
    for (const Case& c : {Case{1, 0}, Case{4, 0}, Case{5, 1}, Case{10, 2}, Case{15, 2}, Case{20, 3}, Case{21, 3},
                          Case{30, 3}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(GameOptionsScreen::PresetFor(c.rate), c.shown);
    }
    // A rate of 10 is no preset's own rate; it shows as DSL, whose rate is 15, so leaving the page
    // writes 15 in its place.
    core().SetVar("updaterate", "10");
    auto* page = Show<GameOptionsScreen>();
    auto* choice = static_cast<ChoiceSelector*>(page->GetControl(GameOptionsScreen::kConnection));
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_STREQ(GameOptionsScreen::kPresets[choice->GetSelection()].text, "DSL");
    const Lines lines = Leave(page);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "updaterate 15"), lines.end());

    // The profile's default rate: leaving the page untouched keeps a fast line fast.
    core().SetVar("updaterate", "30");
    page = Show<GameOptionsScreen>();
    choice = static_cast<ChoiceSelector*>(page->GetControl(GameOptionsScreen::kConnection));
    EXPECT_STREQ(GameOptionsScreen::kPresets[choice->GetSelection()].text, "T1+");
    Leave(page);
    // 30 is shown as the last preset and therefore comes back as that preset's 20. The variable
    // itself is read here, which also shows that the saved line took effect.
    EXPECT_EQ(Var("updaterate"), "20");
}

// Fourteen rows are loaded, nine from console variables and five from GameSettings members, and
// saved as fourteen lines in the same order. Neighbouring rows mostly get different values, so
// that two rows swapped in loading or saving would tend to show up.
TEST_F(SettingsPagesTest, GamePageLoadsEveryRowAndSavesThemInOrderThenTheHud) {
    SetVars({{"helptext", "0"}, {"playershadows", "1"}, {"UseModelDecals", "0"}, {"MaxNumWorldDecals", "640"},
             {"viewmodel", "1"}, {"hud", "0"}, {"clientlog", "1"}, {"splog", "0"}, {"updaterate", "20"}});
    GameSettings& s = Settings();
    s.m_AllowDownloads = 1;
    s.m_ClientVoice = 0;
    s.m_BloodSpray = 1;
    s.m_EjectShells = 0;
    s.m_WeaponKick = 1;
    auto* page = Show<GameOptionsScreen>();
    // Row 3 holds the preset index, not the rate: 20 loads as 3 and is saved as 20 again. Row 7
    // holds the slider's plain number, 640.
    EXPECT_EQ(Values(page), (std::vector<int32_t>{0, 1, 0, 3, 1, 1, 0, 640, 0, 1, 1, 0, 1, 0}));
    EXPECT_EQ(static_cast<ScrollBar*>(page->GetControl(GameOptionsScreen::kWorldDecals))->GetValue(), 640);
    EXPECT_STREQ(page->GetItem(GameOptionsScreen::kBlood)->GetLabel(), "Blood");

    // The rows are changed directly, without going through their controls, since the save takes
    // the item values. Both differ from what was loaded, so the lines for weapon kick and hud
    // prove that the rows were written and not the old settings.
    page->GetItem(GameOptionsScreen::kWeaponKick)->value = 0;
    page->GetItem(GameOptionsScreen::kHud)->value = 1;
    EXPECT_EQ(Leave(page), (Lines{"helptext 0", "allowdownloads 1", "clientvoip 0", "updaterate 20", "bloodspray 1",
                                  "playershadows 1", "UseModelDecals 0", "MaxNumWorldDecals 640", "ejectshells 0",
                                  "+WeaponKick 0", "viewmodel 1", "hud 1", "clientlog 1", "splog 0"}));
    // The save must reach the shell's own member as well as the console line, and must refresh the
    // player HUD exactly once, however many rows changed.
    EXPECT_EQ(s.m_WeaponKick, 0);
    EXPECT_EQ(Count("GUI_RefreshPlayerHud"), 1);
}

TEST_F(SettingsPagesTest, WithoutBloodAHeadingStandsInTheBloodRow) {
    // A nonzero m_BloodRezPresent is what turns the blood row into a heading. Blood spray is set
    // to 1 as well, so that the 0 expected below can come from nowhere but the page.
    Settings().m_BloodRezPresent = 1;
    Settings().m_BloodSpray = 1;
    auto* page = Show<GameOptionsScreen>();
    const OptionItem* row = page->GetItem(GameOptionsScreen::kBlood);
    EXPECT_EQ(row->kind, OPTION_HEADING);
    EXPECT_STREQ(row->GetLabel(), "Blood is not available");
    EXPECT_STREQ(row->toolTip, "");
    // The heading keeps its place in the row order, so the row constants after it still fit, and
    // its value is forced to 0. The save treats it like the switch it replaces, which is why
    // leaving the page turns blood spray off even though it was on.
    EXPECT_EQ(row->value, 0);
    const Lines lines = Leave(page);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "bloodspray 0"), lines.end());
    EXPECT_EQ(Settings().m_BloodSpray, 0);
}

// Loads the four colour variables into four rows and expects the save to join them into one
// console line, its parts separated by semicolons. The packed colour in GameSettings is checked
// too, since it has to follow the same rows.
TEST_F(SettingsPagesTest, HudPageSplitsAndPacksTheCrosshairColour) {
    struct Case {
        const char* name;
        const char *red, *green, *blue, *alpha;
        std::vector<int32_t> loaded;  // red, green, blue, alpha rows
        const char* saved;
    };
    // The second case has an alpha of 0, which must be loaded and saved as a real value and not be
    // replaced by a default.
    for (const Case& c : {Case{"opaque", "10", "20", "30", "255", {10, 20, 30, 255},
                               "xhairred 10;xhairgreen 20;xhairblue 30;xhairalpha 255"},
                          Case{"transparent", "255", "128", "0", "0", {255, 128, 0, 0},
                               "xhairred 255;xhairgreen 128;xhairblue 0;xhairalpha 0"}}) {
        SCOPED_TRACE(c.name);
        SetVars({{"XHairRed", c.red}, {"XHairGreen", c.green}, {"XHairBlue", c.blue}, {"XHairAlpha", c.alpha},
                 {"HudAlpha", "128"}, {"XHairDistScale", "1"}, {"XHairAccuScale", "0"}});
        Settings().m_HitPlayerIndicator = 1;
        auto* page = Show<HudOptionsScreen>();
        const std::vector<int32_t> values = Values(page);
        // The four colour rows must stay next to each other in the order red, green, blue, alpha,
        // because they are cut out as one range; the added 1 is there because the end of an
        // iterator range is exclusive.
        EXPECT_EQ(std::vector<int32_t>(values.begin() + HudOptionsScreen::kRed, values.begin() + HudOptionsScreen::kAlpha + 1),
                  c.loaded);
        EXPECT_EQ(values[HudOptionsScreen::kHudAlpha], 128);
        EXPECT_EQ(Leave(page), (Lines{"hudalpha 128", "hitplayerindicator 1", c.saved, "xhairdistscale 1",
                                      "xhairaccuscale 0"}));
        // Alpha sits in the top byte of the packed colour, so shifting right by 24 leaves it
        // alone: 255 in the first case, 0 in the second.
        EXPECT_EQ(Settings().GetXHairColour() >> 24, static_cast<uint32_t>(c.loaded[3]));
        // Each case builds a new page, so the previous one is removed before the next is laid over
        // the same host.
        delete page;
    }
}

// The page as the options folder has it: inside its panel, which gives it its rect.
TEST_F(SettingsPagesTest, SoundSlidersActWhileDraggedAndTheTestButtonsCarryTheCaption) {
    // Five different volumes make a mix-up between sliders visible in the loaded values and in the
    // saved lines.
    SetVars({{"musicvolume", "80"}, {"soundvolume", "70"}, {"2dvolume", "60"}, {"3dvolume", "50"}, {"voicevolume", "40"}});
    Settings().m_UseEAX = 1;
    auto* panel = static_cast<SoundOptionsPanel*>(CreateSoundOptionsPanel(host));
    SoundOptionsScreen* page = panel->GetScreen();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->IsLoaded());
    // Before its first load a slider's move changes nothing.
    engine.runLines.clear();
    // The position 30 must neither run a line nor last: when the panel is shown further down, the
    // row loads 80 from the variable. Otherwise setting up the sliders could overwrite the
    // profile's volumes.
    static_cast<ScrollBar*>(page->GetControl(SoundOptionsScreen::kMusic))->SetPosition(30);
    EXPECT_EQ(engine.runLines, Lines{});
    // The page has no rect of its own here. The panel passes its rect on, which the left edge of
    // 10 and the height of 2000 confirm.
    panel->SetRect(Rect{10, 20, 640, 2000});
    EXPECT_EQ(page->GetRect().x, 10);
    EXPECT_EQ(page->GetRect().h, 2000);
    panel->Show();
    // The values 3, 5 and 7 belong to the three test buttons that stand after their sliders. A
    // button's value is the command it sends when clicked, not a setting, so these rows have no
    // line in the save.
    EXPECT_EQ(Values(page), (std::vector<int32_t>{80, 70, 60, 3, 50, 5, 40, 7, 1}));
    for (int32_t row : {SoundOptionsScreen::kTest2D, SoundOptionsScreen::kTest3D, SoundOptionsScreen::kTestVoice})
        EXPECT_STREQ(static_cast<PushButton*>(page->GetControl(row))->GetCaption(), "Test");

    engine.runLines.clear();
    // Once the page is loaded, each move runs its volume line at once, so the change can be heard
    // before the page is left.
    static_cast<ScrollBar*>(page->GetControl(SoundOptionsScreen::kMusic))->SetPosition(25);
    static_cast<ScrollBar*>(page->GetControl(SoundOptionsScreen::kVoice))->SetPosition(90);
    EXPECT_EQ(engine.runLines, (Lines{"musicvolume 25", "voicevolume 90"}));
    // Hiding the panel saves the page inside it. The save writes the full set again, the two
    // dragged sliders with their new 25 and 90 and the others as loaded.
    EXPECT_EQ(Leave(panel), (Lines{"musicvolume 25", "soundvolume 70", "2dvolume 60", "3dvolume 50", "voicevolume 90",
                                   "useeax 1"}));
}

TEST_F(SettingsPagesTest, PlayerPageShowsTheNameAndBadgesAndSavesTheFieldsText) {
    Settings().SetPlayerName("Aster");
    Settings().m_Badge = 1;
    Settings().m_PlayerBadge = 2;
    // The badge list is shared by the whole process and not part of the page, so it is emptied
    // before use and again at the end to keep these entries out of other tests. The three entries
    // may share one path, because here just the indices matter.
    BadgeList::Clear();
    for (int32_t i = 0; i < 3; ++i) BadgeList::Set(i, "badges/one.dtx");
    auto* page = Show<PlayerOptionsScreen>();
    EXPECT_STREQ(page->GetItem(PlayerOptionsScreen::kName)->field->m_Text, "Aster");
    EXPECT_EQ(page->GetItem(PlayerOptionsScreen::kBadge)->value, 1);
    EXPECT_EQ(page->GetItem(PlayerOptionsScreen::kPlayerBadge)->value, 2);
    EXPECT_EQ(page->GetItem(PlayerOptionsScreen::kSpacer)->kind, OPTION_HEADING);
    // Typed text counts even when the field told the page nothing.
    TextField* field = page->GetItem(PlayerOptionsScreen::kName)->field;
    // SetText changes the field without writing the item's own text, so a save that read the item
    // would still store Aster. Finding Birch in the saved line shows that the text is taken from
    // the field.
    field->SetText("Birch");
    // The setting is changed to 1 behind the loaded page while the row says 0. The row wins when
    // the page is left.
    Settings().m_AlwaysRun = 1;
    page->GetItem(PlayerOptionsScreen::kAlwaysRun)->value = 0;
    EXPECT_EQ(Leave(page), (Lines{"name \"Birch\"", "+alwaysrun 0", "Badge 1", "playerBadge 2"}));
    EXPECT_EQ(Settings().GetAlwaysRun(), 0);
    BadgeList::Clear();
}

// A new screen mode reloads every texture while the page may be up (the
// display question answered after going to this tab): the badge row shows
// the pictures loaded again, not the ones released, and keeps its choice
// while the list still holds it.
TEST_F(SettingsPagesTest, PlayerPageBadgesFollowATextureReload) {
    // Replaces the badge folder with the given number of pictures, then releases and loads all
    // textures, as a change of screen mode does. The folder is removed first, so that a smaller
    // count really makes pictures disappear.
    auto badges = [](int32_t count) {
        std::filesystem::remove_all("kestrane/Badges");
        std::filesystem::create_directories("kestrane/Badges");
        for (int32_t i = 0; i < count; ++i)
            std::ofstream("kestrane/Badges/b" + std::to_string(i) + ".dtx") << "x";
        UnloadTextures();
        LoadTextures();
    };
    badges(3);
    Settings().m_PlayerBadge = 1;
    auto* page = Show<PlayerOptionsScreen>();
    auto* images = static_cast<ImageChoiceList*>(
        static_cast<ChoiceSelector*>(page->GetControl(PlayerOptionsScreen::kPlayerBadge))->GetList());
    OptionItem* row = page->GetItem(PlayerOptionsScreen::kPlayerBadge);
    // The choice is made in the list control, not in the row, so the cases below also depend on
    // the control reporting its choice to the item.
    images->Select(2);
    struct Case {
        int32_t count, index;
    };
    // Still offered: kept; gone: the row takes the picture it shows.
    for (const Case& c : {Case{3, 2}, Case{4, 2}, Case{2, 0}}) {
        SCOPED_TRACE(c.count);
        badges(c.count);
        // This has to stop the test on a mismatch, because the loop below indexes the list by the
        // expected count.
        ASSERT_EQ(images->GetCount(), c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            // The control must hold the very textures the badge list now has, and the engine must
            // still know them by name, which an image kept from before the reload would fail.
            EXPECT_EQ(images->GetImage(i), BadgeList::GetTexture(i));
            EXPECT_NE(engine.TextureName(images->GetImage(i)), "");
        }
        EXPECT_EQ(images->GetIndex(), c.index);
        EXPECT_EQ(row->value, c.index);
    }
    // The fallback is a real change of the row: leaving the page saves 0 and not the 2 chosen
    // earlier.
    EXPECT_EQ(Leave(page).back(), "playerBadge 0");
    BadgeList::Clear();
}

// The sliders hold whole steps, so a setting between two steps is rounded down and saved as the
// step shown. Sensitivity moves in halves: 3.0 is step 6, while 2.7 gives 5.4, is shown as 5 and
// saved as 2.5. The two rates move in twos: 100 is step 50, while 33 gives 16.5, is shown as 16
// and saved as 32.
TEST_F(SettingsPagesTest, MouseSlidersShowTenthsOfTheirSettings) {
    struct Case {
        const char* sensitivity;
        float lookUp, turn;
        std::vector<int32_t> sliders;  // sensitivity, look up, turn
        Lines saved;
    };
    for (const Case& c : {Case{"3.0", 100.0f, 150.0f, {6, 50, 75},
                               {"MouseSensitivity 3.000000", "lookuprate 100.000000", "turnrate 150.000000"}},
                          Case{"2.7", 33.0f, 0.0f, {5, 16, 0},
                               {"MouseSensitivity 2.500000", "lookuprate 32.000000", "turnrate 0.000000"}}}) {
        SCOPED_TRACE(c.sensitivity);
        core().SetVar("MouseSensitivity", c.sensitivity);
        Settings().m_LookUpRate = c.lookUp;
        Settings().m_TurnRate = c.turn;
        auto* page = Show<MouseOptionsScreen>();
        const std::vector<int32_t> v = Values(page);
        EXPECT_EQ((std::vector<int32_t>{v[MouseOptionsScreen::kSensitivity], v[MouseOptionsScreen::kLookUpRate],
                                        v[MouseOptionsScreen::kTurnRate]}),
                  c.sliders);
        EXPECT_EQ(page->GetItem(MouseOptionsScreen::kSensitivity)->param, OPTION_FORMAT_TENTHS);
        const Lines lines = Leave(page);
        // The page also saves its check boxes. Their lines hold whole numbers, so keeping the
        // lines with a decimal point leaves just the three slider settings.
        Lines floats;
        for (const std::string& line : lines)
            if (line.find('.') != std::string::npos) floats.push_back(line);
        EXPECT_EQ(floats, c.saved);
        delete page;
    }
}

// The rows are there as soon as the page is constructed, so the pages are never shown here. The
// count and the two end rows together pin down which part of the action table each category takes.
TEST_F(SettingsPagesTest, EachKeyPageListsItsCategoryAndNeverTheClosingRow) {
    struct Case {
        int32_t category;
        int32_t count;
        const char* first;
        const char* last;
    };
    for (const Case& c : {Case{0, 16, "Forward", "MouseLook"}, Case{1, 15, "PrimaryFunc", "SelectTeam"},
                          Case{2, 11, "Select1", "Select11"}, Case{3, 8, "Radio1", "HudLayout"}}) {
        SCOPED_TRACE(c.category);
        auto* page = new KeyBindingsScreen(host, c.category);
        ASSERT_EQ(page->GetItemCount(), c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(page->GetItem(i)->kind, OPTION_KEY_BIND);
            // The table's closing row marks its end and is no action; listing it would offer the
            // player a binding for nothing.
            EXPECT_NE(page->GetItem(i)->value, InputActionTable::kClosingCommandId);
        }
        EXPECT_STREQ(static_cast<KeyBindWidget*>(page->GetControl(0))->GetActionName(), c.first);
        EXPECT_STREQ(static_cast<KeyBindWidget*>(page->GetControl(c.count - 1))->GetActionName(), c.last);
        delete page;
    }
}

TEST_F(SettingsPagesTest, KeyPageShowsTheKeyboardBindingBeforeTheMouseOnes) {
    constexpr int32_t kForward = 0, kBackward = 1, kLeft = 2, kJump = 8;
    // The bindings are given to the engine before the page is shown, since loading reads them.
    // Device 1 is the keyboard and device 2 the mouse. Forward is bound on both, Backward on the
    // mouse alone, and Space carries two commands, so that a command must also be found when it is
    // not the first one on its key.
    engine.SetDeviceBindings(1, {{"W", {kForward}, "Keyboard"}, {"Space", {kLeft, kJump}, "Keyboard"}});
    engine.SetDeviceBindings(2, {{"Button 1", {kForward}, "Mouse"}, {"Z-axis", {kBackward}, "Mouse", {{0.001f, 9999.0f}}}});
    auto* page = Show<KeyBindingsScreen>(0);
    // Finds the cell by the command its row holds, not by position, because row order need not
    // follow command numbers. It gives null when no row has the command, which the ASSERT below
    // catches.
    auto cell = [&](int32_t command) -> KeyBindWidget* {
        for (int32_t i = 0; i < page->GetItemCount(); ++i)
            if (page->GetItem(i)->value == command) return static_cast<KeyBindWidget*>(page->GetControl(i));
        return nullptr;
    };
    struct Case {
        int32_t command;
        const char* key;
        const char* device;
        float low, high;
    };
    // Forward shows W and not Button 1, as the keyboard goes first. Backward has no key, so the
    // mouse axis appears together with its range. Command 3 is bound nowhere and leaves an empty
    // cell with a range of zero.
    for (const Case& c : {Case{kForward, "W", "Keyboard", 0.0f, 0.0f}, Case{kJump, "Space", "Keyboard", 0.0f, 0.0f},
                          Case{kBackward, "Z-axis", "Mouse", 0.001f, 9999.0f}, Case{3, "", "", 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.command);
        KeyBindWidget* widget = cell(c.command);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->GetKeyName(), c.key);
        EXPECT_STREQ(widget->GetDeviceName(), c.device);
        EXPECT_FLOAT_EQ(widget->GetRangeLow(), c.low);
        EXPECT_FLOAT_EQ(widget->GetRangeHigh(), c.high);
    }
    // Each binding list taken from the engine while loading must have been given back by now; a
    // list still counted here would be a leak.
    EXPECT_EQ(engine.LiveBindingLists(), 0);
    // Leaving writes only the profile: the cells wrote their lines already.
    EXPECT_EQ(Leave(page), Lines{});
}

// Pages hidden before they were ever shown write nothing.
TEST_F(SettingsPagesTest, GoingThroughTheOptionsTabsKeepsTheProfile) {
    Settings().SetPlayerName("Aster");
    core().SetVar("musicvolume", "35");
    auto* options = new OptionsScreen(host, nullptr);
    options->SetRect(Rect{0, 0, 640, 480});
    // Starts at tab 1 and ends at tab 0, so pages are left both after having been loaded and
    // without ever having been. Either way the name and the volume must come out as they went in.
    for (int32_t tab : {1, 2, 3, 0}) options->SelectPage(tab);
    options->Hide();
    EXPECT_STREQ(Settings().GetPlayerName(), "Aster");
    EXPECT_EQ(Var("musicvolume"), "35");
}

// A page marked shown inside a hidden folder and hidden again was never
// loaded: its blank rows must not reach the profile.
TEST_F(SettingsPagesTest, APageHiddenBeforeItWasEverShownWritesNothing) {
    using Maker = Widget* (*)(Widget*);
    // The lambdas capture nothing, so they convert to plain function pointers, and one loop can
    // build six page types with different constructors.
    struct Case {
        const char* name;
        Maker make;
    };
    for (const Case& c : {Case{"player", [](Widget* p) -> Widget* { return new PlayerOptionsScreen(p); }},
                          Case{"game", [](Widget* p) -> Widget* { return new GameOptionsScreen(p); }},
                          Case{"hud", [](Widget* p) -> Widget* { return new HudOptionsScreen(p); }},
                          Case{"sound", [](Widget* p) -> Widget* { return new SoundOptionsScreen(p); }},
                          Case{"mouse", [](Widget* p) -> Widget* { return new MouseOptionsScreen(p); }},
                          Case{"keys", [](Widget* p) -> Widget* { return new KeyBindingsScreen(p, 0); }}}) {
        SCOPED_TRACE(c.name);
        Settings().SetPlayerName("Aster");
        // The folder lacks WIDGET_VISIBLE. The page inside it gets its own visible flag from Show
        // but is not really on screen, which is the state under test.
        auto* folder = new Widget(host, WIDGET_ENABLED, nullptr);
        Widget* page = c.make(folder);
        page->Show();
        std::filesystem::remove("kestrane/profile/Player.cfg");
        engine.runLines.clear();
        page->Hide();
        // The folder is deleted before the checks, so a save made while the widgets are destroyed
        // would be noticed as well.
        delete folder;
        EXPECT_EQ(engine.runLines, Lines{});
        EXPECT_FALSE(std::filesystem::exists("kestrane/profile/Player.cfg"));
        EXPECT_STREQ(Settings().GetPlayerName(), "Aster");
    }
}

// The player page as the main menu's options page shows it.
PlayerOptionsScreen* OpenPlayerPage(standin::Core& core) {
    // The menu command is followed by a second of clock time and one desktop update before the
    // page is fetched. The casts then follow the nesting: the options page of the main menu, its
    // first tab with the game folder, and the player page inside that.
    core.SetTime(10.0f);
    g_pMainMenu->OnCommand(MAINMENU_OPTIONS, 0);
    core.SetTime(11.0f);
    g_pDesktop->Update();
    auto* options = static_cast<OptionsScreen*>(g_pMainMenu->GetPage(MAINMENU_OPTIONS));
    return static_cast<PlayerOptionsScreen*>(
        static_cast<GameOptionsFolder*>(options->GetPage(0))->GetPage(GameOptionsFolder::kPlayer));
}

// Every return to the game hides the front end again, though it is hidden
// already; a page left open there must not write its old rows over settings
// changed in the meantime.
TEST_F(SettingsPagesTest, HidingTheMainMenuAgainKeepsSettingsChangedSince) {
    Settings().SetPlayerName("Aster");
    Settings().SetAlwaysRun(0);
    // A page that had not been loaded would write nothing when hidden, and the test would pass
    // without testing anything.
    ASSERT_TRUE(OpenPlayerPage(core())->IsLoaded());
    // The first call hides the menu and saves the page with Aster and 0. After that the page must
    // count as left, so the second call may not save those rows again over Bryony and 1.
    GUI_ShowInGame();
    Settings().SetPlayerName("Bryony");
    Settings().SetAlwaysRun(1);
    GUI_ShowInGame();
    EXPECT_STREQ(Settings().GetPlayerName(), "Bryony");
    EXPECT_EQ(Settings().GetAlwaysRun(), 1);
}

// A dropped connection shows the front end again while the page is up: the
// rows the player changed there are kept until the page is left.
TEST_F(SettingsPagesTest, ShowingTheMainMenuAgainKeepsTheRowsChangedOnIt) {
    Settings().SetAlwaysRun(0);
    PlayerOptionsScreen* player = OpenPlayerPage(core());
    ASSERT_TRUE(player->IsLoaded());
    // The row now says 1 while the setting is still 0. If showing the front end again loaded the
    // page once more, the row would fall back to 0 and the final check would fail; changing the
    // screen is what leaves the page and saves it.
    player->GetItem(PlayerOptionsScreen::kAlwaysRun)->value = 1;
    GUI_ShowFrontEnd();
    GUI_SetScreen(kScreenTitle);
    EXPECT_EQ(Settings().GetAlwaysRun(), 1);
}

// Switches the pages keep only in the shell (always run, the mouse page's
// check boxes, weapon kick) reach the profile file and come back when the
// client starts again on it.
TEST_F(SettingsPagesTest, SwitchesChangedOnThePagesSurviveARestart) {
    struct Case {
        const char* name;
        int32_t (*get)(const GameSettings&);
    };
    // This list and the items array below run in parallel: entry i here must read the setting that
    // row i changes. A new switch has to be added to both, and to the counts of 6.
    const Case cases[] = {
        {"always run", [](const GameSettings& s) { return s.GetAlwaysRun(); }},
        {"mouse smoothing", [](const GameSettings& s) { return s.GetMouseSmoothing(); }},
        {"mouse look", [](const GameSettings& s) { return s.GetMouseLook(); }},
        {"look strafe", [](const GameSettings& s) { return s.GetLookStrafe(); }},
        {"look spring", [](const GameSettings& s) { return s.GetLookSpring(); }},
        {"weapon kick", [](const GameSettings& s) { return s.m_WeaponKick; }},
    };
    auto* player = Show<PlayerOptionsScreen>();
    auto* mouse = Show<MouseOptionsScreen>();
    auto* game = Show<GameOptionsScreen>();
    OptionItem* const items[] = {player->GetItem(PlayerOptionsScreen::kAlwaysRun), mouse->GetItem(2),
                                 mouse->GetItem(4), mouse->GetItem(5), mouse->GetItem(9),
                                 game->GetItem(GameOptionsScreen::kWeaponKick)};
    int32_t wanted[6];
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(items[i]->kind, OPTION_CHECKBOX);
        // Each switch is set to the opposite of its present state, so a default that returns after
        // the restart cannot pass for a saved value.
        wanted[i] = items[i]->value = !cases[i].get(Settings());
    }
    for (Widget* page : {static_cast<Widget*>(player), static_cast<Widget*>(mouse), static_cast<Widget*>(game)})
        page->Hide();
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(cases[i].get(Settings()), wanted[i]) << cases[i].name;

    // The client quits and starts again in the same folder.
    host = nullptr;
    DeleteShell();
    ResetClientModuleState();
    // The second client gets an engine of its own, so the switches cannot come back through
    // variables left in the first one. The profile file in the working directory is the link
    // between the two runs.
    standin::ClientEngine fresh;
    CreateClientShellFn create = nullptr;
    DeleteClientShellFn destroy = nullptr;
    GetClientShellFunctions(&create, &destroy);
    auto* again = static_cast<GameClientShell*>(create(&fresh));
    RenderMode mode;
    GameIdentifier id;
    again->OnEngineInitialized(&mode, &id);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(cases[i].get(again->GetGameSettings()), wanted[i]) << cases[i].name;
    // The second shell must be gone before the local engine it was created with leaves scope. The
    // module is then bound to the fixture's engine again, because TearDown still runs after this
    // function.
    destroy(again);
    ResetClientModuleState();
    BindEngineInterfaces(&engine);
}

TEST_F(SettingsPagesTest, TheFoldersHoldTheirPagesUnderTheirCaptions) {
    auto labels = [](TabFolder* folder) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < folder->GetHeader()->GetTabCount(); ++i) out.push_back(folder->GetHeader()->GetTabLabel(i));
        return out;
    };
    auto* game = new GameOptionsFolder(host);
    EXPECT_EQ(labels(game), (std::vector<std::string>{"Player", "HUD", "General"}));
    EXPECT_NE(dynamic_cast<PlayerOptionsScreen*>(game->GetPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<HudOptionsScreen*>(game->GetPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<GameOptionsScreen*>(game->GetPage(2)), nullptr);
    auto* controls = new ControlsFolder(host);
    EXPECT_EQ(labels(controls), (std::vector<std::string>{"Movement", "Actions", "Items", "General", "Mouse"}));
    // The key pages come first and their tab number is also their category, so inserting a tab
    // before them would break that match.
    for (int32_t tab = 0; tab < ControlsFolder::kKeyPages; ++tab)
        EXPECT_EQ(dynamic_cast<KeyBindingsScreen*>(controls->GetPage(tab))->GetCategory(), tab);
    EXPECT_NE(dynamic_cast<MouseOptionsScreen*>(controls->GetPage(ControlsFolder::kMousePage)), nullptr);
}

}  // namespace gui_options_pages_test
