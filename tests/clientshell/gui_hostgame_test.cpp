// The host-game page on a started client: the 29 server settings and their
// conversions, the worlds found for the map dialog, the dialog's edits, and
// the launch of the dedicated host (recorded, failing, and for real).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clientshell/front_end_pages.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_hostgame.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/gui_static.h"
#include "common/server_options.h"
#include "platform/os/os_process.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

// Returned by reference, so what a test sets here is what the page loads when shown, and what the
// page saves can be read back through the same object.
ServerOptions& ClientServerOptions();

namespace gui_hostgame_test {

// A file that cannot be opened reads as an empty string, so callers can search it before it
// exists; WaitFor depends on that while the host has yet to write its output.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Tests work in the current folder: worlds and settings files are written under relative kestrane/
// paths, and the data root points there once the client has started. Launches go to a recording
// starter, so no process starts unless a derived fixture changes that.
class HostGamePageTest : public kntest::ClientShellTest {
protected:
    // The order matters. Start() runs while the data root is the source data, and the switch to
    // "." follows it, so world scans and settings saves during the test stay in the test's folder.
    // copy_file throws if its target already exists, so the folder must not hold subtextures.txt
    // beforehand.
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        const std::filesystem::path data = kntest::SourceData();
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::copy_file(data / "kestrane/attributes/subtextures.txt", "kestrane/attributes/subtextures.txt");
        core().SetDataRoot(data.string());
        Start();
        // The game folder is this test's own from here on.
        core().SetDataRoot(".");
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        // Put in after the client is up. The starter it replaces is kept, because TearDown has to
        // hand it back.
        previousStarter = os::SetProcessStarter(&starter);
    }
    // The recording starter is a member of this fixture and dies with it, so the global pointer is
    // moved off it first. The page goes next, before the base class takes down the client it was
    // made on.
    void TearDown() override {
        os::SetProcessStarter(previousStarter);
        delete page;
        page = nullptr;
        ClientShellTest::TearDown();
    }
    static ServerOptions& Options() { return ClientServerOptions(); }
    // The page made and shown, as the multiplayer folder shows it.
    HostGamePage& ShowPage() {
        page = static_cast<HostGamePage*>(CreateHostGamePage(g_pDesktop));
        page->SetRect(Rect{0, 0, 640, 480});
        // Show() loads the settings into the rows, so a test that wants a value on the page sets
        // it before calling ShowPage.
        page->Show();
        return *page;
    }
    // Needs a page: ShowPage must have run first, as page is null until then. The same holds for
    // Item, OpenMaps and ClickLaunch.
    HostOptionsScreen& Screen() { return *page->GetOptions(); }
    OptionItem& Item(int32_t row) { return *Screen().GetItem(row); }
    // Sets the count before the slots, the order in which the dialog's OK writes them. The strings
    // need to outlive this call's loop, so callers that build names keep them in a vector of their
    // own.
    void SetRotation(const std::vector<const char*>& worlds) {
        Options().SetNumMaps(static_cast<int>(worlds.size()));
        for (size_t i = 0; i < worlds.size(); ++i) Options().SetMap(static_cast<int>(i), worlds[i]);
    }
    // Reads the saved options, not the dialog's list, so edits show here after OK and not before.
    // A slot without a map comes out as an empty string.
    std::vector<std::string> Rotation() {
        std::vector<std::string> out;
        for (int i = 0; i < Options().m_NumMaps; ++i) out.emplace_back(Options().GetMap(i) ? Options().GetMap(i) : "");
        return out;
    }
    // Short names drop the folder and the extension and are in lower case: "Worlds/Bravo.dat"
    // lists as "bravo". Use Rotation or Paths where the stored spelling matters.
    static std::vector<std::string> Names(MapListBox* list) {
        std::vector<std::string> out;
        for (const MapEntry& e : list->Entries()) out.emplace_back(e.GetShortName());
        return out;
    }
    static std::vector<std::string> Paths(MapListBox* list) {
        std::vector<std::string> out;
        for (const MapEntry& e : list->Entries()) out.emplace_back(e.GetPath());
        return out;
    }
    // The content is a dummy; the world scan tests turn on the file's name and on its being a
    // file.
    static void WriteFile(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    // The maps button clicked: the dialog made and opened.
    HostMapsDialog& OpenMaps() {
        // Goes through the button's mouse events rather than calling the screen, so the wiring
        // from click to dialog is tested too. The point one pixel in from the corner lies inside
        // the button, and the dialog is fetched after the click because the click makes it.
        auto* button = static_cast<PushButton*>(Screen().GetControl(HostOptionsScreen::kMapsButton));
        const Rect r = button->GetRect();
        button->OnMouseEnter();
        button->OnLButtonDown(0, r.x + 1, r.y + 1);
        button->OnLButtonUp(0, r.x + 1, r.y + 1);
        HostMapsDialog* dialog = Screen().GetMapsDialog();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // The launch runs inside the button-up event. By the time this returns, the save, the start
    // and the shutdown or message box have happened, and tests check them straight away.
    void ClickLaunch() {
        PushButton* launch = page->GetLaunchButton();
        const Rect r = launch->GetRect();
        launch->OnMouseEnter();
        launch->OnLButtonDown(0, r.x + 1, r.y + 1);
        launch->OnLButtonUp(0, r.x + 1, r.y + 1);
    }

    HostGamePage* page = nullptr;
    // Notes the program and arguments of a start in calls and answers with result, which a test
    // fills in beforehand to play a success or a failure.
    os::RecordingProcessStarter starter;
    os::ProcessStarter* previousStarter = nullptr;
};

// The text and number rows get values that differ from one another, so a row wired to its
// neighbour's setting shows up as a mismatch.
TEST_F(HostGamePageTest, ShowingLoadsTheSettingsIntoTheRows) {
    ServerOptions& o = Options();
    o.SetServerName("Alpha Base");
    o.SetAdminName("Ann");
    o.SetAdminEmail("ann@example.org");
    o.SetServerWebsite("example.org");
    o.SetServerPassword("secret7");
    o.SetRemoteAdminPassword("remote9");
    o.SetAllowUploads(1);
    o.SetLogEvents(0);
    o.SetMaxPlayers(12);
    o.SetNumRounds(5);
    o.SetIncapacitatedTime(30);
    o.SetFFTeam(0.25f);
    o.SetFFAllies(0.5f);
    o.SetTeamFlip(1);
    o.SetFlipRound(3);
    o.SetAutoTeamBalance(1);
    o.SetMirrorDamage(1);
    // Stored as a share, shown as a percentage: 1.5 becomes 150 on row 21, whose slider runs past
    // 100.
    o.SetMirrorDamagePercent(1.5f);
    o.SetTKPunish(1);
    o.SetNumTKsToKick(4);
    o.SetNumCivsToKick(6);
    o.SetVoting(1);
    o.SetPlayerKickVote(0.75f);
    // 0.125 is 12.5 percent, half way between two slider steps; row 28 is expected to show 12, not
    // 13.
    o.SetMapVote(0.125f);
    ShowPage();
    // Fatal on purpose: the loops below index rows up to 28, which must exist.
    ASSERT_EQ(Screen().GetItemCount(), HostOptionsScreen::kItemCount);
    struct Case {
        int32_t row;
        int32_t kind;
        int32_t value;
        const char* text;  // text rows
    };
    // Row numbers are positions on the page, so inserting a row shifts all the rows after it here
    // and in the other tests that use Item(n). Row 17, the button, holds the value -1, while
    // headings hold 0.
    const Case cases[] = {
        {0, OPTION_HEADING, 0, nullptr},      {1, OPTION_TEXT, 0, "Alpha Base"},
        {2, OPTION_TEXT, 0, "Ann"},           {3, OPTION_TEXT, 0, "ann@example.org"},
        {4, OPTION_TEXT, 0, "example.org"},   {5, OPTION_TEXT, 0, "secret7"},
        {6, OPTION_TEXT, 0, "remote9"},       {7, OPTION_CHECKBOX, 1, nullptr},
        {8, OPTION_CHECKBOX, 0, nullptr},     {9, OPTION_HEADING, 0, nullptr},
        {10, OPTION_SLIDER, 12, nullptr},     {11, OPTION_TEXT, 0, "5"},
        {12, OPTION_TEXT, 0, "30"},           {13, OPTION_SLIDER, 25, nullptr},
        {14, OPTION_SLIDER, 50, nullptr},     {15, OPTION_CHECKBOX, 1, nullptr},
        {16, OPTION_TEXT, 0, "3"},            {17, OPTION_BUTTON, -1, nullptr},
        {18, OPTION_HEADING, 0, nullptr},     {19, OPTION_CHECKBOX, 1, nullptr},
        {20, OPTION_CHECKBOX, 1, nullptr},    {21, OPTION_SLIDER, 150, nullptr},
        {22, OPTION_CHECKBOX, 1, nullptr},    {23, OPTION_TEXT, 0, "4"},
        {24, OPTION_TEXT, 0, "6"},            {25, OPTION_HEADING, 0, nullptr},
        {26, OPTION_CHECKBOX, 1, nullptr},    {27, OPTION_SLIDER, 75, nullptr},
        {28, OPTION_SLIDER, 12, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Item(c.row).kind, c.kind);
        // Text rows are judged by what their field holds, so the 0 in their value column is a
        // filler that is not compared.
        if (c.text)
            EXPECT_STREQ(static_cast<TextField*>(Screen().GetControl(c.row))->m_Text, c.text);
        else
            EXPECT_EQ(Item(c.row).value, c.value);
    }
    // The two passwords are drawn as stars.
    for (int32_t row = 1; row <= 6; ++row)
        EXPECT_EQ(static_cast<TextField*>(Screen().GetControl(row))->m_Masked, row >= 5) << row;
    EXPECT_STREQ(Item(17).text, "Map rotation...");
    EXPECT_STREQ(Item(1).GetLabel(), "Server name");
    EXPECT_STREQ(Item(25).GetLabel(), "");
}

// The rows are edited in their items directly, with no typing or dragging, which leaves the
// conversions on saving as the thing under test.
TEST_F(HostGamePageTest, HidingSavesEachRowThroughItsConversion) {
    ShowPage();
    struct TextCase {
        int32_t row;
        const char* text;
    };
    // Numbers are read from the front up to the first character that does not fit: "abc" gives 0
    // and "2x" gives 2. A minus sign is kept, so "-3" is saved as -3 and not raised to 0.
    for (const TextCase& c : {TextCase{1, "Bravo Point"}, TextCase{11, "abc"}, TextCase{12, "45"},
                              TextCase{16, "2x"}, TextCase{23, "-3"}, TextCase{24, "7"}})
        std::snprintf(Item(c.row).text, sizeof(Item(c.row).text), "%s", c.text);
    struct ValueCase {
        int32_t row, value;
    };
    // Share sliders are divided by 100 on saving, so 40 becomes 0.4 and 200 becomes 2.0. Row 10,
    // the player count, is saved as it stands.
    for (const ValueCase& c : {ValueCase{7, 1}, ValueCase{10, 20}, ValueCase{13, 40}, ValueCase{21, 200},
                               ValueCase{27, 55}, ValueCase{28, 0}})
        Item(c.row).value = c.value;
    // Hiding is what saves; the checks below would see the old settings without it.
    page->Hide();
    ServerOptions& o = Options();
    EXPECT_STREQ(o.GetServerName(), "Bravo Point");
    struct IntCase {
        const char* name;
        int32_t actual, expected;
    };
    for (const IntCase& c : {IntCase{"rounds of letters save 0", o.m_NumRounds, 0},
                             IntCase{"incapacitated", o.m_IncapacitatedTime, 45},
                             IntCase{"flip round stops at letters", o.m_FlipRound, 2},
                             IntCase{"team kills", o.m_NumTKsToKick, -3}, IntCase{"civilians", o.m_NumCivsToKick, 7},
                             IntCase{"uploads", o.m_AllowUploads, 1}, IntCase{"players", o.m_MaxPlayers, 20}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    struct FloatCase {
        const char* name;
        float actual, expected;
    };
    // Compared with a tolerance because 0.4 and 0.55 have no exact binary form.
    for (const FloatCase& c : {FloatCase{"ffteam", o.m_FFTeam, 0.4f}, FloatCase{"mirror", o.m_MirrorDamagePercent, 2.0f},
                               FloatCase{"kick vote", o.m_PlayerKickVote, 0.55f}, FloatCase{"map vote", o.m_MapVote, 0.0f}}) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.actual, c.expected, 1e-4);
    }
    // Saving has to reach the console variables as well as the options object.
    EXPECT_EQ(Var("numrounds"), "0");
    EXPECT_EQ(Var("servername"), "Bravo Point");
}

// A typed number past the 32-bit range keeps to its end of the range rather
// than wrapping round to some small or negative count.
TEST_F(HostGamePageTest, TypedNumbersPastTheRangeStopAtItsEnds) {
    // 4294967301 is 2^32 + 5, which cut to 32 bits would come out as a believable 5, and its
    // negative as -5. The last case shows that blanks around a number do no harm.
    const struct {
        const char* typed;
        int32_t saved;
    } cases[] = {{"4294967301", INT32_MAX}, {"99999999999", INT32_MAX}, {"-4294967301", INT32_MIN}, {" 12 ", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ShowPage();
        std::snprintf(Item(11).text, sizeof(Item(11).text), "%s", c.typed);
        page->Hide();
        EXPECT_EQ(Options().m_NumRounds, c.saved);
        EXPECT_EQ(Var("numrounds"), std::to_string(c.saved));
    }
}

// The getters keep 31 to 63 characters; showing and hiding the page keeps
// longer texts whole.
TEST_F(HostGamePageTest, ShowingAndHidingKeepsLongTextsWhole) {
    const std::string password = "a passphrase well beyond thirty-one characters";
    // The name is the console variable to read back, and the member pointer is the setter that
    // fills it, so one loop can drive six settings.
    const struct {
        const char* name;
        void (ServerOptions::*set)(const char*);
        std::string text;
    } cases[] = {
        {"serverpassword", &ServerOptions::SetServerPassword, password},
        {"remoteadminpassword", &ServerOptions::SetRemoteAdminPassword, password},
        {"servername", &ServerOptions::SetServerName,
         "A server name that runs on well past the sixty-three characters kept"},
        {"adminname", &ServerOptions::SetAdminName, "An admin name past thirty-one characters"},
        {"adminemail", &ServerOptions::SetAdminEmail, "an.address.of.more.than.forty-seven@characters.example.org"},
        {"serverwebsite", &ServerOptions::SetServerWebsite,
         "http://www.example.org/a/page/with/a/path/of/more/than/forty-seven/characters"},
    };
    for (const auto& c : cases) (Options().*c.set)(c.text.c_str());
    ShowPage();
    page->Hide();
    // Read from the variables, because the getters would hand back a shortened copy: the password,
    // for one, has 46 characters and would be cut at 31. A page that saved what the getters gave
    // it would fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Var(c.name), c.text);
    }
}

// A percentage reads back as it was set after the page saves and loads it.
TEST_F(HostGamePageTest, PercentSlidersKeepTheirValueOverHideAndShow) {
    ShowPage();
    // Covers the whole slider because the trouble is in single values. As a float 0.29 is slightly
    // less than 0.29, so multiplying by 100 and cutting off the fraction can give 28. Such a
    // setting would creep down each time the page was opened and closed.
    for (int32_t v = 0; v <= 100; ++v) {
        SCOPED_TRACE(v);
        Item(13).value = v;
        page->Hide();
        page->Show();
        // Fatal, so that a broken conversion reports its first bad value and stops.
        ASSERT_EQ(Item(13).value, v);
    }
}

// A share far past the slider's end (a hand-edited settings file) shows at
// that end, as a share just past it does, and is saved back as the end.
TEST_F(HostGamePageTest, AHugeStoredShareShowsAtTheSliderEnd) {
    // As percentages these are 1e12 and 3e11, far beyond a 32-bit integer, and converting such a
    // float to int is undefined in C++. The limit therefore has to be applied before the
    // conversion. The 1.5 below is the mild case, 150 on a slider that ends at 100.
    Options().SetFFTeam(1e10f);
    Options().SetMirrorDamagePercent(3e9f);
    Options().SetMapVote(1.5f);
    ShowPage();
    EXPECT_EQ(Item(13).value, 100);
    // This slider ends at 200, not 100, so its stored share goes back as 2.0.
    EXPECT_EQ(Item(21).value, 200);
    EXPECT_EQ(Item(28).value, 100);
    page->Hide();
    EXPECT_NEAR(Options().m_FFTeam, 1.0f, 1e-4);
    EXPECT_NEAR(Options().m_MirrorDamagePercent, 2.0f, 1e-4);
}

TEST_F(HostGamePageTest, TheMaxPlayersSliderStopsAt24) {
    ShowPage();
    // Moving the control changes the item's value at once, without a save. Both ends are tried: 30
    // is held to 24 and -2 to 0.
    auto* slider = static_cast<ScrollBar*>(Screen().GetControl(10));
    slider->SetPosition(30);
    EXPECT_EQ(Item(10).value, 24);
    slider->SetPosition(-2);
    EXPECT_EQ(Item(10).value, 0);
}

TEST_F(HostGamePageTest, ScanWorldsTakesDatFilesInAnyCase) {
    // The first three should be found. In the others ".dat" is missing or is not the final
    // extension, as in "old.dat.bak".
    for (const char* file : {"kestrane/worlds/Zulu.Dat", "kestrane/worlds/bravo.dat", "kestrane/worlds/Alpha.DAT",
                             "kestrane/worlds/notes.txt", "kestrane/worlds/old.dat.bak", "kestrane/worlds/datless"})
        WriteFile(file);
    // A folder with the right ending must be passed over as well.
    std::filesystem::create_directories("kestrane/worlds/folder.dat");
    ShowPage();
    // A list separate from the dialog's, so that the order the scan itself gives can be seen
    // before the dialog sorts.
    auto* list = new MapListBox(page, 9, "");
    ScanWorlds("worlds", list);
    // The scan orders by the names on disk, byte by byte, where capitals come before small
    // letters: Alpha.DAT, Zulu.Dat, bravo.dat. The entries are in lower case by the time they are
    // listed, which makes the order look odd.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"alpha", "zulu", "bravo"}));
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"worlds/alpha", "worlds/zulu", "worlds/bravo"}));
    // A folder that does not exist adds nothing.
    ScanWorlds("nowhere", list);
    EXPECT_EQ(list->GetCount(), 3);
    // The dialog sorts them without regard to case.
    HostMapsDialog& dialog = OpenMaps();
    EXPECT_EQ(Names(dialog.GetWorlds()), (std::vector<std::string>{"alpha", "bravo", "zulu"}));
}

TEST_F(HostGamePageTest, TheMapDialogEditsTheRotation) {
    for (const char* file : {"kestrane/worlds/alpha.dat", "kestrane/worlds/bravo.dat", "kestrane/worlds/zulu.dat"})
        WriteFile(file);
    ShowPage();
    // kSelect and kDoubleRotation act on the rotation list, kDoubleWorld on the list of worlds
    // found; arg is the row. For kButton, arg is the button's id.
    enum Op { kSelect, kDoubleWorld, kDoubleRotation, kButton };
    struct Step {
        Op op;
        int32_t arg;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> rotation;
        int32_t selection;
    };
    // The worlds list holds alpha, bravo and zulu in rows 0 to 2, and the rotation starts as
    // alpha, bravo. A map may be in the rotation twice. A moved row stays selected at its new
    // place: moving row 0 down leaves the selection at 1. Removing a row clears the selection to
    // -1, and a row past the end changes nothing.
    const Case cases[] = {
        {"a world twice", {{kDoubleWorld, 2}, {kDoubleWorld, 2}}, {"alpha", "bravo", "zulu", "zulu"}, -1},
        {"move up on the first", {{kSelect, 0}, {kButton, HostMapsDialog::kMoveUp}}, {"alpha", "bravo"}, 0},
        {"move down on the last", {{kSelect, 1}, {kButton, HostMapsDialog::kMoveDown}}, {"alpha", "bravo"}, 1},
        {"move down", {{kSelect, 0}, {kButton, HostMapsDialog::kMoveDown}}, {"bravo", "alpha"}, 1},
        {"move up", {{kSelect, 1}, {kButton, HostMapsDialog::kMoveUp}}, {"bravo", "alpha"}, 0},
        {"move with nothing selected", {{kButton, HostMapsDialog::kMoveDown}}, {"alpha", "bravo"}, -1},
        {"remove", {{kSelect, 0}, {kButton, HostMapsDialog::kRemove}}, {"bravo"}, -1},
        {"remove with nothing selected", {{kButton, HostMapsDialog::kRemove}}, {"alpha", "bravo"}, -1},
        {"double-click in the rotation", {{kDoubleRotation, 1}}, {"alpha"}, -1},
        {"add all", {{kButton, HostMapsDialog::kAddAll}}, {"alpha", "bravo", "zulu"}, -1},
        {"clear", {{kButton, HostMapsDialog::kClear}}, {}, -1},
        {"a row past the end", {{kDoubleWorld, 7}, {kDoubleRotation, 5}}, {"alpha", "bravo"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from this rotation. The second entry has capitals and an
        // extension, so that a Cancel which rewrote the names in their listed form would be
        // noticed.
        SetRotation({"worlds/alpha", "Worlds/Bravo.dat"});
        HostMapsDialog& dialog = OpenMaps();
        MapListBox* worlds = dialog.GetWorlds();
        MapListBox* rotation = dialog.GetRotation();
        ASSERT_EQ(Names(rotation), (std::vector<std::string>{"alpha", "bravo"}));
        for (const Step& s : c.steps) {
            switch (s.op) {
                case kSelect: rotation->OnRowClicked(s.arg, 0, 0, 0); break;
                case kDoubleWorld: worlds->OnRowDoubleClicked(s.arg, 0, 0, 0); break;
                case kDoubleRotation: rotation->OnRowDoubleClicked(s.arg, 0, 0, 0); break;
                // A button is pressed by sending the dialog its id, with no mouse events.
                case kButton: dialog.OnNotify(s.arg, 0); break;
            }
        }
        EXPECT_EQ(Names(rotation), c.rotation);
        EXPECT_EQ(rotation->GetSelection(), c.selection);
        // The entries and the rows drawn for them are counted separately, and an edit must keep
        // the two in step.
        EXPECT_EQ(rotation->GetRowCount(), static_cast<int32_t>(c.rotation.size()));
        // Cancel keeps the rotation as it was; the closed dialog is gone.
        dialog.OnNotify(HostMapsDialog::kCancel, 0);
        EXPECT_EQ(Screen().GetMapsDialog(), nullptr);
        EXPECT_EQ(Rotation(), (std::vector<std::string>{"worlds/alpha", "Worlds/Bravo.dat"}));
    }
}

// A slot that names no map cannot be written as one ("map%d " with nothing
// after it leaves the variable as it was): OK leaves such rows out, so no
// name the player moved or removed comes back in their place.
TEST_F(HostGamePageTest, OkLeavesOutRowsThatNameNoMap) {
    ShowPage();
    // The rotation opens as alpha, an empty row, charlie. Moving charlie up gives alpha, charlie,
    // empty, and two maps are saved. Removing alpha leaves empty, charlie, and charlie is saved
    // alone, moved up to slot 0. Opening and pressing OK also drops the empty row.
    const struct {
        const char* name;
        int32_t select;  // the row selected, -1 none
        int32_t button;  // then pressed
        std::vector<std::string> rotation;
    } cases[] = {
        {"as opened", -1, -1, {"worlds/alpha", "worlds/charlie"}},
        {"the last moved up", 2, HostMapsDialog::kMoveUp, {"worlds/alpha", "worlds/charlie"}},
        {"the first removed", 0, HostMapsDialog::kRemove, {"worlds/charlie"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRotation({"worlds/alpha", "worlds/bravo", "worlds/charlie"});
        // Has to come after SetRotation, which fills slot 1 with bravo, and before the dialog
        // opens and reads the slots. The quotes pass the console an empty word, which does
        // overwrite the variable.
        engine.RunConsoleString("map1 \"\"");  // a slot the file keeps empty
        HostMapsDialog& dialog = OpenMaps();
        ASSERT_EQ(Names(dialog.GetRotation()), (std::vector<std::string>{"alpha", "", "charlie"}));
        if (c.select >= 0) dialog.GetRotation()->OnRowClicked(c.select, 0, 0, 0);
        if (c.button >= 0) dialog.OnNotify(c.button, 0);
        dialog.OnNotify(HostMapsDialog::kOk, 0);
        EXPECT_EQ(Rotation(), c.rotation);
    }
}

TEST_F(HostGamePageTest, OkWritesTheCountFirstThenEveryMap) {
    for (const char* file : {"kestrane/worlds/alpha.dat", "kestrane/worlds/bravo.dat"}) WriteFile(file);
    ShowPage();
    // This map has no file among the worlds, so its absence at the end shows that "add all"
    // replaces the rotation instead of adding to it.
    SetRotation({"worlds/zulu"});
    HostMapsDialog& dialog = OpenMaps();
    dialog.OnNotify(HostMapsDialog::kAddAll, 0);
    // Forgets the lines run so far, including any from setting up the rotation, so that what is
    // left comes from OK.
    engine.runLines.clear();
    dialog.OnNotify(HostMapsDialog::kOk, 0);
    std::vector<std::string> lines;
    // rfind with position 0 is a starts-with test. Lines about other settings are passed over, so
    // this test does not tie them down.
    for (const std::string& line : engine.runLines)
        if (line.rfind("nummaps", 0) == 0 || line.rfind("map", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"nummaps 2", "map0 worlds/alpha", "map1 worlds/bravo"}));
    EXPECT_EQ(Rotation(), (std::vector<std::string>{"worlds/alpha", "worlds/bravo"}));
    EXPECT_EQ(Screen().GetMapsDialog(), nullptr);
}

// The settings file keeps kMaxMaps maps: a longer rotation would lose its tail
// when the host (or this dialog, opened again) reads it back.
TEST_F(HostGamePageTest, TheRotationStopsAtTheMapsTheFileKeeps) {
    // Two worlds more than fit. Counting from 1000 keeps the names the same length, so sorted
    // order is number order and row kMaxMaps + 1 is the last world, w1257.
    for (int i = 0; i < kMaxMaps + 2; ++i) WriteFile("kestrane/worlds/w" + std::to_string(1000 + i) + ".dat");
    ShowPage();
    // The expected names put kMaxMaps at 256, so a full rotation made in order ends at w1255.
    // Starting with 255 maps, the first double click adds w1257 as the 256th and the second is
    // refused. Starting full, both are refused and w1255 stays last.
    const struct {
        const char* name;
        int32_t before;  // maps in the rotation when the dialog opens
        bool addAll;     // else one world double-clicked twice
        const char* last;
    } cases[] = {
        {"add all", 0, true, "worlds/w1255"},
        {"a double click on a full rotation", kMaxMaps, false, "worlds/w1255"},
        {"double clicks up to the end", kMaxMaps - 1, false, "worlds/w1257"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (int i = 0; i < c.before; ++i) names.push_back("worlds/w" + std::to_string(1000 + i));
        // Filled in a second loop, once names has stopped growing: a vector that reallocates moves
        // its strings, and pointers taken earlier could be left dangling.
        std::vector<const char*> stored;
        for (const std::string& n : names) stored.push_back(n.c_str());
        SetRotation(stored);
        HostMapsDialog& dialog = OpenMaps();
        // Marks the end of the console output so far; the check below then sees whether reaching
        // the limit told the player something.
        const size_t mark = engine.GetCore().ConsoleLines().size();
        if (c.addAll) {
            dialog.OnNotify(HostMapsDialog::kAddAll, 0);
        } else {
            dialog.GetWorlds()->OnRowDoubleClicked(kMaxMaps + 1, 0, 0, 0);
            dialog.GetWorlds()->OnRowDoubleClicked(kMaxMaps + 1, 0, 0, 0);
        }
        EXPECT_EQ(dialog.GetRotation()->GetCount(), kMaxMaps);
        EXPECT_EQ(dialog.GetRotation()->GetRowCount(), kMaxMaps);
        EXPECT_FALSE(LinesSince(mark).empty());
        dialog.OnNotify(HostMapsDialog::kOk, 0);
        EXPECT_EQ(Options().m_NumMaps, kMaxMaps);
        const std::vector<std::string> rotation = Rotation();
        EXPECT_EQ(rotation.front(), "worlds/w1000");
        EXPECT_EQ(rotation.back(), c.last);
    }
}

TEST_F(HostGamePageTest, LaunchSavesStartsTheHostAndQuitsOrShowsWhyNot) {
    struct Case {
        const char* name;
        bool started;
        bool settingsWritable;  // false: a folder stands where the settings file goes
        size_t starts;
        int shutdowns;
        bool boxOpen, pageShown;
        const char* shownReason;
    };
    // In order: the starter is called and succeeds, is called and fails, and is not called at all
    // because the save failed first. The client shuts down in the first case alone; in the other
    // two it stays, with the page up and the reason in a box.
    for (const Case& c : {Case{"started", true, true, 1, 1, false, false, ""},
                          Case{"missing program", false, true, 1, 0, true, true, "No such file or directory"},
                          // The host would read old settings (an old password or none): it is not started.
                          Case{"settings unwritable", true, false, 0, 0, true, true, "kestrane/server.cfg"}}) {
        SCOPED_TRACE(c.name);
        starter.calls.clear();
        starter.result = os::ProcessStartResult{c.started, c.started ? 77 : -1, c.started ? 0 : 2,
                                                c.started ? "" : "\"/x/knserver\": No such file or directory"};
        // The path may hold a settings file or nothing, depending on the case before; remove_all
        // copes with both.
        std::filesystem::remove_all("kestrane/server.cfg");
        if (!c.settingsWritable) std::filesystem::create_directories("kestrane/server.cfg");
        // Drops the page of the previous case, or the null pointer in the first, so that ShowPage
        // builds a fresh one.
        delete page;
        ShowPage();
        // Typed into the row and not saved by the test, so finding it in the file below proves
        // that the launch did the saving.
        std::snprintf(Item(1).text, sizeof(Item(1).text), "%s", c.name);
        // The count runs on across the cases, so the difference is compared.
        const int before = engine.ShutdownCount();
        ClickLaunch();
        ASSERT_EQ(starter.calls.size(), c.starts);
        if (c.starts) {
            EXPECT_EQ(starter.calls[0].program, "knserver");
            // The argument list begins with the program's own name, as argv does, so the one real
            // option is "-s".
            EXPECT_EQ(starter.calls[0].arguments, (std::vector<std::string>{"knserver", "-s"}));
            // The page's settings are in the file before the host starts.
            EXPECT_NE(ReadFile("kestrane/server.cfg").find(std::string("servername \"") + c.name + "\""),
                      std::string::npos);
        }
        EXPECT_EQ(engine.ShutdownCount() - before, c.shutdowns);
        GuiMessageBox* box = g_pDesktop->GetMessageBox();
        EXPECT_EQ(box->IsOpen(), c.boxOpen);
        if (c.boxOpen) {
            const char* shown = box->GetText()->GetWrapped().m_pText;
            EXPECT_NE(std::string(shown ? shown : "").find(c.shownReason), std::string::npos) << shown;
            // Answers the box before the page is looked at: dismissing the message must leave the
            // page showing.
            box->OnNotify(0, 0);
        }
        EXPECT_EQ(page->IsVisible(), c.pageShown);
    }
    // The last case leaves a folder under the settings file's name; it is cleared away before
    // TearDown deletes the page.
    std::filesystem::remove_all("kestrane/server.cfg");
}

// The real start: the built knserver, from beside this program, in a copy
// of the install folder that is the client's game folder.
class HostLaunchTest : public HostGamePageTest {
protected:
    // The install folder is checked first, so that a missing one fails with its path instead of an
    // exception from the copy. Overwriting is allowed in the copy because the base SetUp has
    // already put a file under kestrane.
    void SetUp() override {
        const std::filesystem::path install = os::ProgramFolder() + "/install";
        ASSERT_TRUE(std::filesystem::is_directory(install / "kestrane")) << install;
        HostGamePageTest::SetUp();
        std::filesystem::copy(install, ".", std::filesystem::copy_options::recursive |
                                                std::filesystem::copy_options::overwrite_existing);
        // Takes out the recording starter. The tests here put in their own for the length of a
        // launch.
        os::SetProcessStarter(nullptr);
    }
    // Ends a host that a failed assertion left running. The guard matters, since kill with -1
    // would signal every process this user may signal. waitpid then reaps the child so that no
    // zombie is left.
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        HostGamePageTest::TearDown();
    }
    // The page's launch, with the child's input from /dev/null and its output to a file.
    void LaunchWithOutput(const char* outputFile) {
        // A child inherits its parent's standard input and output, so this process's own are
        // swapped for the length of the launch. The duplicates saved here are what lets them be
        // put back.
        const int saved[2] = {dup(STDIN_FILENO), dup(STDOUT_FILENO)};
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        os::SetProcessStarter(&forward);
        ClickLaunch();
        os::SetProcessStarter(nullptr);
        // Restored before any check runs, or gtest's own messages would end up in the host's
        // output file. Closing the files afterwards does not disturb the child, which has its own
        // descriptors.
        dup2(saved[0], STDIN_FILENO);
        dup2(saved[1], STDOUT_FILENO);
        for (int fd : {saved[0], saved[1], in, out}) close(fd);
        // Kept for TearDown, which ends the host if the test stops early.
        child = forward.result.processId;
    }
    // Looks ten times a second, so 60 seconds means up to 600 looks. The whole file is read again
    // each time, which finds the text even if the host wrote it in pieces. False means that the
    // time ran out.
    bool WaitFor(const char* file, const std::string& text, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (ReadFile(file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The real starter, keeping what it answered so the test can wait for the child.
    class Forwarding : public os::ProcessStarter {
    public:
        os::ProcessStartResult Start(const std::string& program, const std::vector<std::string>& arguments) override {
            ++calls;
            result = os::DefaultProcessStarter().Start(program, arguments);
            return result;
        }
        int calls = 0;
        os::ProcessStartResult result;
    };
    Forwarding forward;
    pid_t child = -1;
};

// A query port nobody on this machine has bound.
int FreeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the zeroed address, which asks the system to pick a free one;
    // getsockname then tells which. Closing the socket releases the port for the host to bind.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t size = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// UDP gives no sign that a query was lost or came too early, so it is sent again up to 20 times
// with half a second's wait, about ten seconds in all. The first answer is returned, or an empty
// string if none came.
std::string StatusQuery(int port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    for (int attempt = 0; attempt < 20 && answer.empty(); ++attempt) {
        // The 8 is the length of the text, six letters and two backslashes; the terminating zero
        // is not sent.
        sendto(s, "\\status\\", 8, 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 500) > 0) {
            char buffer[4096];
            const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
            if (n > 0) answer.assign(buffer, static_cast<size_t>(n));
        }
    }
    close(s);
    return answer;
}

TEST_F(HostLaunchTest, TheHostStartsWithThePagesSettingsAndStopsOnTerm) {
    ShowPage();
    const int port = FreeUdpPort();
    // Set in the client before the launch. The host is queried on this port further down, so the
    // launch has to carry the setting across.
    engine.RunConsoleString(("queryport " + std::to_string(port)).c_str());
    HostMapsDialog& dialog = OpenMaps();
    // Fatal because row 2 is double-clicked below and needs at least three worlds.
    ASSERT_GT(dialog.GetWorlds()->GetCount(), 2);
    dialog.OnNotify(HostMapsDialog::kClear, 0);
    // Row 2 goes in ahead of row 0, so a host that took the worlds in sorted order instead of the
    // rotation's would start on the wrong one.
    dialog.GetWorlds()->OnRowDoubleClicked(2, 0, 0, 0);
    dialog.GetWorlds()->OnRowDoubleClicked(0, 0, 0, 0);
    // Copied out before OK, which closes and destroys the dialog and its lists.
    const std::string first = dialog.GetRotation()->Entries()[0].GetPath();
    dialog.OnNotify(HostMapsDialog::kOk, 0);
    std::snprintf(Item(1).text, sizeof(Item(1).text), "%s", "Launched From Page");

    const std::string output = (std::filesystem::current_path() / "host.out").string();
    LaunchWithOutput(output.c_str());
    ASSERT_EQ(forward.calls, 1);
    ASSERT_TRUE(forward.result.started) << forward.result.reason;
    EXPECT_EQ(engine.ShutdownCount(), 1);
    EXPECT_NE(ReadFile("kestrane/server.cfg").find("servername \"Launched From Page\""), std::string::npos);

    // The host is asked for its status after it reports its first world. Up to a minute is allowed
    // for that, and its output is shown if the wait fails.
    ASSERT_TRUE(WaitFor(output.c_str(), "Hosted world \"" + first + "\"", 60)) << ReadFile(output);
    const std::string status = StatusQuery(port);
    EXPECT_NE(status.find("\\hostname\\Launched From Page"), std::string::npos) << status;
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status_code = 0;
    ASSERT_EQ(waitpid(child, &status_code, 0), child);
    // Already reaped, so TearDown must not touch this id, which the system may give to another
    // process.
    child = -1;
    // A process that leaves SIGTERM at its default is killed by it, and WIFEXITED is then false.
    // True with status 0 means that the host caught the signal and ended by itself.
    EXPECT_TRUE(WIFEXITED(status_code));
    EXPECT_EQ(WEXITSTATUS(status_code), 0);
}

TEST_F(HostLaunchTest, AMissingHostShowsTheBoxAndTheClientRuns) {
    ShowPage();
    // Asks the real starter directly first: a failed start comes back as a result whose reason
    // names the program, and the page can show that.
    const os::ProcessStartResult r = os::DefaultProcessStarter().Start("no_such_host_program", {"x", "-s"});
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.reason.find("no_such_host_program"), std::string::npos);
    // The page's own start, through a starter that looks for a program that is not there.
    class Missing : public os::ProcessStarter {
    public:
        // Ignores the program the page asks for and passes its arguments on, so the failure comes
        // from the system and is not made up.
        os::ProcessStartResult Start(const std::string&, const std::vector<std::string>& arguments) override {
            return os::DefaultProcessStarter().Start("no_such_host_program", arguments);
        }
    } missing;
    os::SetProcessStarter(&missing);
    ClickLaunch();
    os::SetProcessStarter(nullptr);
    EXPECT_EQ(engine.ShutdownCount(), 0);
    EXPECT_TRUE(g_pDesktop->GetMessageBox()->IsOpen());
    EXPECT_TRUE(page->IsVisible());
}

}  // namespace gui_hostgame_test
