// The team and specialty pages of the in-game menu over the client's player
// records: the automatic pick, arrows and keys, full and missing teams, the
// column layout, the officer's limits and the counts of team-mates.
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_class_select.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/gui_team_select.h"
#include "common/client_scenario.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/described_object.h"
#include "tests/support/test_paths.h"

namespace gui_team_class_select_test {

constexpr int32_t kLeft = 37, kRight = 39;

class MenuPagesTest : public kntest::LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::copy_file(kntest::SourceData() + std::string("/kestrane/attributes/subtextures.txt"),
                                   "kestrane/attributes/subtextures.txt");
        LoadTextures();
        menu = g_pInGameMenu;
        ASSERT_NE(menu, nullptr);
        GUI_ShowInGame();
        GUI_SetScreen(kScreenInGameMenu);
        menu->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        menu->SetRect(Rect{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight});
        teams = menu->GetTeamSelect();
        classes = menu->GetClassSelect();
        own->SetTeam(-1);  // the local player counts only where a test puts it
    }
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        LocalPlayerTest::TearDown();
    }
    void AddTeam(int32_t id, int32_t maxPlayers, const char* name = "Team") {
        const std::string ids = std::to_string(id), max = std::to_string(maxPlayers);
        standin::PropertyValues properties = {{"Name", name},
                                              {"TeamID", ids.c_str()},
                                              {"MaxPlayers", max.c_str()},
                                              {"Description", "Hold the line"}};
        kntest::ReadDescribedObject(core(), {"Team", properties}, [] { g_ClientTeamManager.AddTeam(); });
    }
    // Remote players from slot 1 on: so many on each team, with a specialty.
    void Members(const std::vector<int32_t>& perTeam, int32_t specialty = 0) {
        int32_t slot = 1;
        for (size_t team = 0; team < perTeam.size(); ++team)
            for (int32_t i = 0; i < perTeam[team]; ++i) Member(slot++, static_cast<int32_t>(team), specialty);
    }
    void Member(int32_t slot, int32_t team, int32_t specialty) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(static_cast<int8_t>(slot));
        other->SetTeam(team);
        other->SetSpecialty(specialty);
        other->SetName(("P" + std::to_string(slot)).c_str());
    }
    void Key(int32_t key) {
        os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
        os::DefaultWindows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(key), static_cast<intptr_t>(0xc0000001u));
    }
    void ClickAt(int32_t x, int32_t y) {
        const intptr_t at = (y << 16) | x;
        os::DefaultWindows().SendMessageA(os::WM_MOUSEMOVE, 0, at);
        os::DefaultWindows().SendMessageA(os::WM_LBUTTONDOWN, 1, at);
        os::DefaultWindows().SendMessageA(os::WM_LBUTTONUP, 0, at);
    }
    void ClickColumn(int32_t column) {
        const Rect r = teams->GetList(column)->GetRect();
        ClickAt(r.x + r.w / 2, r.y + 4);
    }
    InGameMenu* menu = nullptr;
    WTeamSelect* teams = nullptr;
    ClassSelectScreen* classes = nullptr;
};

// ---------------------------------------------------------------------------
// Team page

struct PickCase {
    const char* name;
    std::vector<int32_t> maxPlayers;  // per team id 0..
    std::vector<int32_t> members;
    int32_t picked;
    std::vector<int32_t> states;
};

class TeamPickTest : public MenuPagesTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(TeamPickTest, ShowingThePagePicksTheEmptiestOpenTeam) {
    const PickCase& c = GetParam();
    for (size_t i = 0; i < c.maxPlayers.size(); ++i) AddTeam(static_cast<int32_t>(i), c.maxPlayers[i]);
    Members(c.members);
    menu->GotoPage(PAGE_TEAM_SELECT);
    EXPECT_EQ(teams->GetSelectedTeam(), c.picked);
    EXPECT_EQ(menu->GetPendingTeam(), c.picked);
    std::vector<int32_t> states;
    for (int32_t i = 0; i < teams->GetTeamCount(); ++i) states.push_back(teams->GetList(i)->GetState());
    EXPECT_EQ(states, c.states);
    for (int32_t i = 0; i < WTeamSelect::kColumns; ++i)
        EXPECT_EQ((teams->GetList(i)->GetFlags() & WIDGET_VISIBLE) != 0, i < teams->GetTeamCount()) << i;
}

const PickCase kPicks[] = {
    {"ThreeAndTwoPicksTheSecond", {8, 8}, {3, 2}, 1, {0, 1}},
    {"EqualCountsPickTheFirst", {8, 8, 8}, {2, 1, 1}, 1, {0, 1, 0}},
    {"FullTeamsAreSkipped", {2, 8}, {2, 5}, 1, {2, 1}},
    {"AllFullPicksNothing", {1, 2}, {1, 2}, -1, {2, 2}},
    {"OneTeam", {8}, {4}, 0, {1}},
};
INSTANTIATE_TEST_SUITE_P(Teams, TeamPickTest, ::testing::ValuesIn(kPicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuPagesTest, ArrowsWrapPastFullTeamsAndDigitsPickColumns) {
    AddTeam(0, 8);
    AddTeam(1, 1);
    AddTeam(2, 8);
    Members({1, 1, 0});
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_EQ(teams->GetSelectedTeam(), 2);
    Key(kRight);
    EXPECT_EQ(teams->GetSelectedTeam(), 0) << "from the last column to the first open one";
    Key(kRight);
    EXPECT_EQ(teams->GetSelectedTeam(), 2) << "past the full one";
    Key(kLeft);
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
    Key(kLeft);
    EXPECT_EQ(teams->GetSelectedTeam(), 2) << "backwards round the end";
    Key('1');
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
    Key('2');
    EXPECT_EQ(teams->GetSelectedTeam(), 0) << "a full team";
    Key('4');
    EXPECT_EQ(teams->GetSelectedTeam(), 0) << "no fourth team";
    EXPECT_EQ(menu->GetPendingTeam(), 0);
    core().ClearErrors();
    EXPECT_EQ(teams->GetNextAvailableTeam(2), -1);
    teams->CanJoinTeam(3);
    ASSERT_EQ(core().Errors().size(), 2u);
    EXPECT_EQ(core().Errors()[0].text, "WTeamSelect::GetNextAvailableTeam: unknown direction 2\n");
    EXPECT_EQ(core().Errors()[1].text, "WTeamSelect::CanJoinTeam: team 3 out of range [0..3)\n");
    EXPECT_EQ(core().Errors()[1].file, "gui_teamselect");
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
}

// A click on a column's names or its title gives the focus to that member
// list; the arrows Left and Right still walk the teams.
TEST_F(MenuPagesTest, ArrowsWalkTheTeamsAfterAClickOnAColumnsNames) {
    AddTeam(0, 8);
    AddTeam(1, 8);
    AddTeam(2, 8);
    Members({2, 2, 3});
    menu->GotoPage(PAGE_TEAM_SELECT);
    struct Case {
        bool title;  // the column's titles, else its names
        int32_t key, picked;
    };
    const Case cases[] = {{false, kRight, 1}, {false, kLeft, 2}, {true, kRight, 1}};
    for (const Case& c : cases) {
        ListBox* names = teams->GetList(0)->GetMemberList();
        Rect body;
        names->GetBodyRect(&body);
        ClickAt(body.x + body.w / 2, c.title ? body.y - 2 : body.y + 2);
        ASSERT_EQ(teams->GetSelectedTeam(), 0);
        ASSERT_TRUE(WidgetManager::Get()->GetFocus() == names->GetBody() ||
                    WidgetManager::Get()->GetFocus() == names->GetHeader());
        Key(c.key);
        EXPECT_EQ(teams->GetSelectedTeam(), c.picked) << c.title << " " << c.key;
    }
}

TEST_F(MenuPagesTest, KeyThreeWithTwoTeamsDoesNothing) {
    AddTeam(0, 8);
    AddTeam(1, 8);
    Members({1, 0});
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_EQ(teams->GetSelectedTeam(), 1);
    EXPECT_EQ(teams->OnKeyDown('3'), 0);
    EXPECT_EQ(teams->GetSelectedTeam(), 1);
    EXPECT_EQ(teams->OnKeyDown('1'), 0) << "digits are not taken";
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
}

TEST_F(MenuPagesTest, ClickingAColumnPicksItUnlessItIsFull) {
    AddTeam(0, 2);
    AddTeam(1, 8);
    Members({2, 3});
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_EQ(teams->GetSelectedTeam(), 1);
    ClickColumn(0);
    EXPECT_EQ(teams->GetSelectedTeam(), 1) << "full";
    Members({0, 0});  // nobody moved; a refresh keeps the pick
    teams->RefreshLists();
    EXPECT_EQ(teams->GetList(1)->GetState(), kTeamColumnSelected);
    own->SetTeam(0);
    shell->m_OtherPlayers[1].SetTeam(1);  // a place frees up on team 0
    shell->m_OtherPlayers[2].SetTeam(1);
    teams->RefreshLists();
    EXPECT_EQ(teams->GetList(0)->GetMemberCount(), 1) << "the local player counts as a member";
    ClickColumn(0);
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
    EXPECT_EQ(menu->GetPendingTeam(), 0);
    EXPECT_EQ(teams->GetList(1)->GetState(), kTeamColumnOpen);
}

// The server's team messages while the page is open: each one shows at once
// in the columns (joining, moving, leaving), and a column filled by one can no
// longer be picked.
TEST_F(MenuPagesTest, TeamMessagesShowInTheColumnsAtOnce) {
    AddTeam(0, 2);
    AddTeam(1, 8);
    Members({1, 0});
    Member(2, -1, 0);  // in the game, on no team yet
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_EQ(teams->GetSelectedTeam(), 1);
    auto counts = [&] {
        return std::vector<int32_t>{teams->GetList(0)->GetMemberCount(), teams->GetList(1)->GetMemberCount()};
    };
    struct Step {
        const char* name;
        int slot, team;
        std::vector<int32_t> counts;
    };
    const Step steps[] = {
        {"joins team 0", 2, 0, {2, 0}},
        {"moves to team 1", 1, 1, {1, 1}},
        {"leaves", 1, -1, {1, 0}},
        {"comes back to team 0", 1, 0, {2, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Deliver(MID_PLAYER_TEAM, Bytes().B(s.slot).D(s.team));
        EXPECT_EQ(counts(), s.counts);
    }
    EXPECT_EQ(teams->GetList(0)->GetState(), kTeamColumnFull);
    Key('1');
    EXPECT_EQ(teams->GetSelectedTeam(), 1) << "team 0 is full now";
}

// The player's own team holds his place: filled up by him it is still open to
// him, so a refused move to another team (which cleared the pick) leaves him a
// team to go on with instead of a page whose columns are all full.
TEST_F(MenuPagesTest, TheOwnTeamStaysOpenToItsMember) {
    AddTeam(0, 2);
    AddTeam(1, 2);
    own->SetTeam(0);
    Member(1, 0, 0);
    Member(2, 1, 0);
    Member(3, 1, 0);
    menu->GotoPage(PAGE_TEAM_SELECT);
    EXPECT_EQ(teams->GetList(0)->GetState(), kTeamColumnSelected);
    EXPECT_EQ(teams->GetSelectedTeam(), 0) << "his own team, though it lists two of two";
    EXPECT_EQ(menu->GetPendingTeam(), 0);
    Key('2');
    EXPECT_EQ(teams->GetSelectedTeam(), 0) << "the other team is full";
    menu->OnTeamReply(0);  // a move refused: the pick is cleared
    ASSERT_EQ(teams->GetSelectedTeam(), -1);
    EXPECT_EQ(teams->GetList(0)->GetState(), kTeamColumnOpen);
    Key(kRight);
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
    engine.ClearClientMessages();
    Key(13);
    EXPECT_EQ(menu->m_Page, PAGE_TEAM_BRIEFING) << "staying on his team asks nothing";
    EXPECT_TRUE(Sent(MID_TEAM_CHANGE).empty());
}

// The server moves the player (a balance, a team flip): the team page's pick
// follows him, so going back to the page and on again keeps him where he is
// instead of asking to go back to the team he was moved from.
TEST_F(MenuPagesTest, AMoveByTheServerIsThePagesPick) {
    AddTeam(0, 8);
    AddTeam(1, 8);
    Member(1, 1, 0);
    Deliver(MID_PLAYER_TEAM, Bytes().B(0).D(0));  // he joined team 0
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_EQ(menu->GetPendingTeam(), 0);
    Key(13);
    ASSERT_EQ(menu->m_Page, PAGE_TEAM_BRIEFING);
    Deliver(MID_PLAYER_TEAM, Bytes().B(0).D(1));
    EXPECT_EQ(menu->GetPendingTeam(), 1);
    Key(8);
    ASSERT_EQ(menu->m_Page, PAGE_TEAM_SELECT);
    EXPECT_EQ(teams->GetSelectedTeam(), 1);
    EXPECT_EQ(teams->GetList(0)->GetState(), kTeamColumnOpen);
    engine.ClearClientMessages();
    Key(13);
    EXPECT_EQ(menu->m_Page, PAGE_TEAM_BRIEFING);
    EXPECT_TRUE(Sent(MID_TEAM_CHANGE).empty());

    // A pick of his own still on the page is left alone by another player's move.
    Key(8);
    Key('1');
    ASSERT_EQ(menu->GetPendingTeam(), 0);
    Deliver(MID_PLAYER_TEAM, Bytes().B(1).D(0));
    EXPECT_EQ(menu->GetPendingTeam(), 0);
}

// A column is titled with the team's display name: its AffiliationName, else its Name.
TEST_F(MenuPagesTest, ColumnTitlesFallBackToTheTeamName) {
    AddTeam(0, 8, "Red");
    const standin::PropertyValues blue = {{"Name", "Blue"}, {"AffiliationName", "Blue Wolves"}, {"TeamID", "1"},
                                          {"MaxPlayers", "8"}};
    kntest::ReadDescribedObject(core(), {"Team", blue}, [] { g_ClientTeamManager.AddTeam(); });
    menu->GotoPage(PAGE_TEAM_SELECT);
    EXPECT_STREQ(teams->GetList(0)->GetTitle()->GetText(), "Red");
    EXPECT_STREQ(teams->GetList(1)->GetTitle()->GetText(), "Blue Wolves");
}

// Column 1 shows team id 1, which the world lacks: no title, no flag, always full.
TEST_F(MenuPagesTest, AMissingTeamRecordIsAFullColumnWithoutTitle) {
    AddTeam(0, 8, "Red");
    AddTeam(2, 8, "Blue");
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_EQ(teams->GetTeamCount(), 2);
    EXPECT_EQ(teams->GetList(1)->GetState(), kTeamColumnFull);
    EXPECT_STREQ(teams->GetList(1)->GetTitle()->GetText(), "");
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
    ClickColumn(1);
    EXPECT_EQ(teams->GetSelectedTeam(), 0);
}

// Column centres: spread from a half step in, or in the middle for one team.
TEST_F(MenuPagesTest, ColumnsSpreadAcrossTheAreaAndOneTeamIsCentred) {
    for (int32_t n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        g_ClientTeamManager.DeleteTeams();
        for (int32_t i = 0; i < n; ++i) AddTeam(i, 8);
        menu->GotoPage(PAGE_MOTD);
        menu->GotoPage(PAGE_TEAM_SELECT);
        const Rect page = teams->GetRect();
        const int32_t mx = g_GuiCanvas.width * 16 / 1024;
        const int32_t areaX = page.x + mx, areaW = page.w - 2 * mx;
        for (int32_t i = 0; i < n; ++i) {
            const Rect r = teams->GetList(i)->GetRect();
            EXPECT_EQ(r.w, areaW / 4 - g_GuiCanvas.width * 12 / 1024);
            const int32_t u = areaW / n;
            const int32_t centre = n == 1 ? areaX + areaW / 2 : areaX + u / 2 + i * ((areaW - u) / (n - 1));
            EXPECT_NEAR(r.x + r.w / 2, centre, 1) << i;
            EXPECT_LT(r.y + r.h, teams->GetDescriptionRect().y);
        }
    }
}

// ---------------------------------------------------------------------------
// Specialty page

struct OfficerCase {
    const char* name;
    int32_t mode;
    int32_t officerTeam;  // a remote officer on that team, -1 none
    bool allowed;
};

class OfficerTest : public MenuPagesTest, public ::testing::WithParamInterface<OfficerCase> {};

TEST_P(OfficerTest, OneOfficerPerTeamAndNoneOutsideMultiplayer) {
    const OfficerCase& c = GetParam();
    shell->GetGameStartInfo().SetGameMode(c.mode);
    own->SetTeam(1);
    own->SetSpecialty(7);  // the local player's own specialty never blocks
    if (c.officerTeam >= 0) Member(3, c.officerTeam, 7);
    classes->SetTeamId(1);
    EXPECT_EQ(classes->CanSelectSpecialty(7), c.allowed);
    EXPECT_FALSE(classes->CanSelectSpecialty(6));
    for (int32_t s : {0, 1, 2, 3, 4, 5, 8}) EXPECT_TRUE(classes->CanSelectSpecialty(s)) << s;
}

const OfficerCase kOfficers[] = {
    {"MultiplayerFree", 0, -1, true},
    {"TakenOnTheTeam", 0, 1, false},
    {"TakenOnTheOtherTeam", 0, 0, true},
    {"NeverInAMission", 1, -1, false},
    {"NeverInTraining", 2, -1, false},
};
INSTANTIATE_TEST_SUITE_P(Officer, OfficerTest, ::testing::ValuesIn(kOfficers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuPagesTest, ArrowsWrapPastATakenOfficerAndKeysStoreThePick) {
    own->SetTeam(1);
    Member(3, 1, 7);
    menu->SetTeam(1);
    menu->GotoPage(PAGE_SPECIALTY_SELECT);
    EXPECT_EQ(classes->GetSelectedButton(), ClassSelectScreen::kNoButton);
    Key('6');
    EXPECT_EQ(classes->GetSelectedButton(), 5);
    EXPECT_EQ(menu->GetChosenSpecialty(), 3) << "sniper";
    Key(kRight);
    EXPECT_EQ(classes->GetSelectedButton(), 0) << "past the officer";
    EXPECT_EQ(menu->GetChosenSpecialty(), 5);
    Key(kLeft);
    EXPECT_EQ(classes->GetSelectedButton(), 5);
    Key('7');
    EXPECT_EQ(classes->GetSelectedButton(), 5) << "the officer is taken";
    EXPECT_EQ(menu->GetChosenSpecialty(), 3);
    shell->ReleaseOtherPlayer(3);
    Key(kRight);
    EXPECT_EQ(classes->GetSelectedButton(), 6);
    EXPECT_EQ(menu->GetChosenSpecialty(), 7);
    core().ClearErrors();
    EXPECT_EQ(classes->GetNextAvailableSpecialty(0, 5), ClassSelectScreen::kNoButton);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "ClassSelectScreen::GetNextAvailableSpecialty: unknown direction 5\n");
}

TEST_F(MenuPagesTest, ClickingACardShowsAndStoresItsSpecialty) {
    menu->SetTeam(1);
    menu->GotoPage(PAGE_SPECIALTY_SELECT);
    const Rect page = classes->GetRect();
    const Rect card = classes->GetButtonRect(4);  // the medic
    ClickAt(page.x + card.x + card.w / 2, page.y + card.y + card.h / 2);
    EXPECT_EQ(classes->GetSelectedButton(), 4);
    EXPECT_EQ(menu->GetChosenSpecialty(), 4);
    EXPECT_NE(classes->GetPicture(), nullptr);
    EXPECT_TRUE(classes->GetDescription()->GetFlags() & WIDGET_VISIBLE);
    // A refused answer shows no specialty.
    menu->OnClassReply(0);
    EXPECT_EQ(classes->GetSelectedButton(), ClassSelectScreen::kNoButton);
    EXPECT_EQ(menu->GetChosenSpecialty(), 8);
    EXPECT_FALSE(classes->GetDescription()->GetFlags() & WIDGET_VISIBLE);
}

TEST_F(MenuPagesTest, TheVipSpecialtyIsStoredWithoutAButton) {
    menu->GotoPage(PAGE_SPECIALTY_SELECT);
    Key('2');
    ASSERT_EQ(classes->GetSelectedButton(), 1);
    menu->SelectSpecialty(6);
    EXPECT_EQ(menu->GetChosenSpecialty(), 6);
    EXPECT_EQ(classes->GetSelectedButton(), 1);
    menu->SelectSpecialty(99);  // a value from the server outside the table
    EXPECT_EQ(classes->GetSelectedButton(), 1);
    menu->SelectSpecialty(1);
    EXPECT_EQ(classes->GetSelectedButton(), 3);
}

TEST_F(MenuPagesTest, CountsAreOfOtherTeamMates) {
    own->SetTeam(1);
    own->SetSpecialty(2);
    Member(4, 1, 2);
    Member(5, 0, 2);
    Member(6, 1, 4);
    classes->SetTeamId(1);
    EXPECT_EQ(classes->CountTeamMates(2), 1) << "the local player and the other team left out";
    EXPECT_EQ(classes->CountTeamMates(4), 1);
    EXPECT_EQ(classes->CountTeamMates(0), 0);
}

}  // namespace gui_team_class_select_test
