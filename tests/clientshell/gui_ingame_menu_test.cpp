// The in-game menu's walk through its pages: what each forward and back step
// shows, the team and specialty requests and the answers that end their wait
// (or the resets that do), the ready message and the screen it leaves for.
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_class_select.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_team_select.h"
#include "clientshell/hud_choice.h"
#include "common/client_scenario.h"
#include "common/message_ids.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/described_object.h"
#include "tests/support/test_paths.h"

namespace gui_ingame_menu_test {

struct SentRequest {
    uint8_t id;
    int32_t value;  // -1: no payload
    bool operator==(const SentRequest& o) const { return id == o.id && value == o.value; }
};
std::ostream& operator<<(std::ostream& out, const SentRequest& s) { return out << int(s.id) << ":" << s.value; }

// Steps: F Enter, B Backspace, r and b their repeats (the key held), > and < the bar's buttons clicked, 1-7 digit keys,
// g GotoPage(current + 1), e the message box answered, A and a the team answer accepted and refused (the
// server's team message first), U the team answer accepted alone, S and s the specialty answer accepted (its
// specialty report first) and refused, h the HUD's specialty menu asking for 3, Y the menu's answer alone, z and n the shell's reset with 0 and
// with "none", m the server's report that it moved the player to the other team.
struct MenuCase {
    const char* name;
    int32_t mode;
    bool vip;  // the player's team
    int32_t page;
    int32_t pending;  // -2: as the page picks it
    int32_t chosen;
    const char* steps;
    int32_t endPage;
    std::vector<SentRequest> sent;
    std::vector<std::string> screens;
    bool motdError = false;
};

constexpr int32_t kTeam = 1;  // the local player's team

class InGameMenuTest : public kntest::LocalPlayerTest, public ::testing::WithParamInterface<MenuCase> {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        menu = g_pInGameMenu;
        ASSERT_NE(menu, nullptr);
        // Not yet in play: the server answers such a player's requests.
        player->SetLifeState(1);
        // The art's sizes, for the bar's buttons.
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::copy_file(kntest::SourceData() + std::string("/kestrane/attributes/subtextures.txt"),
                                   "kestrane/attributes/subtextures.txt");
        LoadTextures();
    }
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        LocalPlayerTest::TearDown();
    }
    void AddTeam(int32_t id, bool vip, int32_t maxPlayers = 8) {
        const std::string ids = std::to_string(id), max = std::to_string(maxPlayers);
        standin::PropertyValues properties = {{"Name", "Team"},    {"TeamID", ids.c_str()},
                                              {"VIPTeam", vip ? "1" : "0"}, {"MaxPlayers", max.c_str()},
                                              {"Description", "Hold the line"}};
        kntest::ReadDescribedObject(core(), {"Team", properties}, [] { g_ClientTeamManager.AddTeam(); });
    }
    // The menu shown as screen 3.
    void Open() {
        GUI_ShowInGame();
        GUI_SetScreen(kScreenInGameMenu);
        if (!(menu->GetFlags() & WIDGET_VISIBLE)) menu->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        menu->SetRect(Rect{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight});
    }
    // The keyboard's repeat of a key held down: the was-down bit, no key-up.
    void Repeat(int32_t key) {
        os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), (intptr_t{1} << 30) | 1);
    }
    void Key(int32_t key) {
        os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
        os::DefaultWindows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(key), static_cast<intptr_t>(0xc0000001u));
    }
    // A key that types a character, as dialogs read it.
    void Char(int32_t character) {
        os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(character), 1);
        os::DefaultWindows().SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
        os::DefaultWindows().SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(character), static_cast<intptr_t>(0xc0000001u));
    }
    void Click(const Widget* widget) {
        const Rect r = widget->GetRect();
        const intptr_t at = ((r.y + r.h / 2) << 16) | (r.x + r.w / 2);
        os::DefaultWindows().SendMessageA(os::WM_MOUSEMOVE, 0, at);
        os::DefaultWindows().SendMessageA(os::WM_LBUTTONDOWN, 1, at);
        os::DefaultWindows().SendMessageA(os::WM_LBUTTONUP, 0, at);
    }
    void Step(char step) {
        switch (step) {
        case 'F': Key(13); break;
        case 'B': Key(8); break;
        case 'r': Repeat(13); break;
        case 'b': Repeat(8); break;
        case '>': Click(menu->GetMenuBar()->GetButton(InGameMenuBar::kForward)); break;
        case '<': Click(menu->GetMenuBar()->GetButton(InGameMenuBar::kBack)); break;
        case 'g': menu->GotoPage(menu->m_Page + 1); break;
        case 'A':
            player->SetTeam(menu->GetPendingTeam());
            Deliver(MID_TEAM_CHANGE, Bytes().D(1).D(menu->GetPendingTeam()));
            break;
        case 'a': Deliver(MID_TEAM_CHANGE, Bytes().D(0).D(player->GetTeam())); break;
        case 'U': Deliver(MID_TEAM_CHANGE, Bytes().D(1).D(menu->GetPendingTeam())); break;  // its report lost
        case 'S':
            Deliver(MID_SPECIALTY_CHANGED, Bytes().B(0).D(menu->GetChosenSpecialty()).F(1.0f));
            Deliver(MID_CLIENT_STATE, Bytes().B(1));
            break;
        case 'T': Deliver(MID_CLIENT_STATE, Bytes().B(1)); break;  // the answer alone
        case 'Y':
            player->SetSpecialty(menu->GetChosenSpecialty());
            menu->OnClassReply(1);
            break;
        case 's': Deliver(MID_CLIENT_STATE, Bytes().B(0).D(1784)); break;
        case 'o': Open(); break;  // the menu opened again from the game
        case 'm':
            player->SetTeam(player->GetTeam() == kTeam ? 0 : kTeam);
            menu->SetTeam(player->GetTeam());
            break;
        case 'h':  // the HUD's specialty menu
            ASSERT_NE(g_pSpecialtyMenu, nullptr);
            g_pSpecialtyMenu->Choose(3);
            break;
        case 'e': g_pDesktop->GetMessageBox()->OnNotify(0, 0); break;
        case 'z':
        case 'n':
            menu->OnTeamReply(step == 'z' ? 0 : kMenuReplyNone);
            menu->OnClassReply(step == 'z' ? 0 : kMenuReplyNone);
            break;
        default:
            if (step >= '1' && step <= '7') Key(step);
            break;
        }
    }
    std::vector<SentRequest> Requests() {
        std::vector<SentRequest> out;
        for (const auto& m : engine.ClientMessages()) {
            if (m.id != MID_TEAM_CHANGE && m.id != MID_CLIENT_STATE && m.id != MID_SELECT_SPECIALTY) continue;
            if (m.bytes.empty()) {
                out.push_back({m.id, -1});
                continue;
            }
            EXPECT_EQ(m.bytes.size(), 4u) << "a 32-bit value";
            out.push_back({m.id, static_cast<int32_t>(core().MakeReader(m.bytes)->ReadDWord())});
        }
        return out;
    }
    InGameMenu* menu = nullptr;
};

TEST_P(InGameMenuTest, StepsShowPagesSendRequestsAndLeave) {
    const MenuCase& c = GetParam();
    AddTeam(0, false);
    AddTeam(kTeam, c.vip);
    shell->GetGameStartInfo().SetGameMode(c.mode);
    player->SetTeam(c.vip ? kTeam : 0);
    Open();
    menu->GotoPage(c.page);
    if (c.pending != -2) menu->SetPendingTeam(c.pending);
    menu->SetChosenSpecialty(c.chosen);
    engine.ClearClientMessages();
    trace().clear();
    core().ClearErrors();
    for (const char* s = c.steps; *s; ++s) Step(*s);
    EXPECT_EQ(menu->m_Page, c.endPage);
    EXPECT_EQ(Requests(), c.sent);
    EXPECT_EQ(CallsOf({"GUI_SetScreen", "GUI_ShowFrontEnd"}), c.screens);
    bool motd = false;
    for (const auto& e : core().Errors())
        motd |= e.text == "InGameMenu::Navigate: Shouldn't be in the MOTD screen in single player!\n";
    EXPECT_EQ(motd, c.motdError);
    EXPECT_EQ(menu->IsAwaitingReply() & ~1, 0);
    EXPECT_EQ(menu->IsTeamAccepted() & ~1, 0) << "a flag";
    EXPECT_EQ(menu->IsSpecialtyAccepted() & ~1, 0) << "a flag";
}

using R = SentRequest;
constexpr uint8_t k52 = MID_TEAM_CHANGE, k53 = MID_CLIENT_STATE, k146 = MID_SELECT_SPECIALTY;
const std::string kHud = "GUI_SetScreen 4", kIntel = "GUI_SetScreen 5";
const std::vector<std::string> kFrontEnd = {"GUI_ShowFrontEnd", "GUI_SetScreen 2"};

const MenuCase kCases[] = {
    {"ForwardFromTheMessageOfTheDay", 0, false, 0, -2, 8, "FF", 2, {}, {}},
    {"BarButtonsStepForwardAndBack", 0, false, 0, -2, 8, ">><", 1, {}, {}},
    {"TeamRequestOnceThenTheAnswerMovesOn", 0, false, 2, kTeam, 8, "FFA", 3, {{k52, kTeam}}, {}},
    {"TrainingAsksForTheTeamToo", 2, false, 2, kTeam, 8, "FA", 3, {{k52, kTeam}}, {}},
    {"AlreadyOnThePendingTeamClosesWithoutAMessage", 0, false, 2, 0, 8, "F", 3, {}, {}},
    {"NoPendingTeamStays", 0, false, 2, -1, 8, "F", 2, {}, {}},
    // An answer accepted earlier in the world does not open the page for the next request.
    {"SecondForwardWaitsForTheNewAnswer", 0, false, 2, kTeam, 8, "FAB1FF", 2, {{k52, kTeam}, {k52, 0}}, {}},
    {"GotoTeamBriefingBeforeTheAnswerIsRefused", 0, false, 2, kTeam, 8, "FgA", 3, {{k52, kTeam}}, {}},
    {"GotoBeforeAnyAnswerDoesNothing", 0, false, 2, kTeam, 8, "g", 2, {}, {}},
    {"RefusedTeamClearsThePick", 0, false, 2, kTeam, 8, "FaF", 2, {{k52, kTeam}}, {}},
    // The team message travels unguaranteed: a move granted without it is
    // not asked for again (the server would answer again with no message).
    {"TeamAnswerWithoutItsReportAsksNothingAgain", 0, false, 2, kTeam, 8, "FU", 3, {{k52, kTeam}}, {}},
    {"TeamGrantedWithoutReportThenTheSameAgain", 0, false, 2, kTeam, 8, "FUB2F", 3, {{k52, kTeam}}, {}},
    {"TeamGrantedWithoutReportThenResetAsksAgain", 0, false, 2, kTeam, 8, "FUBz2F", 2, {{k52, kTeam}, {k52, kTeam}}, {}},
    {"ResetWithNoneEndsTheWaitAndAcceptsNothing", 0, false, 2, kTeam, 8, "Fng", 2, {{k52, kTeam}}, {}},
    {"ResetWithZeroLikewise", 0, false, 2, kTeam, 8, "Fzg", 2, {{k52, kTeam}}, {}},
    {"SpecialtyRequestThenItsAnswer", 0, false, 4, -2, 2, "FS", 5, {{k53, 2}}, {}},
    {"SecondForwardWhileWaitingSendsNothing", 0, false, 4, -2, 2, "FF", 4, {{k53, 2}}, {}},
    {"UnansweredRequestResetWithZeroAllowsANewOne", 0, false, 4, -2, 2, "Fz3F", 4, {{k53, 2}, {k53, 0}}, {}},
    {"UnansweredRequestResetWithNoneAllowsANewOne", 0, false, 4, -2, 2, "Fn3F", 4, {{k53, 2}, {k53, 0}}, {}},
    {"RefusedSpecialtyStays", 0, false, 4, -2, 2, "FsF", 4, {{k53, 2}}, {}},
    // The officer's post waits for its own answer, whatever was accepted before;
    // refused it, the player goes on with the specialty he holds, asking nothing
    // for it (the error box closed first).
    {"OfficerWaitsForItsAnswerAfterAnEarlierOne", 0, false, 4, -2, 2, "FSB7F", 4, {{k53, 2}, {k53, 7}}, {}},
    {"OfficerAfterAnEarlierOneThenItsAnswer", 0, false, 4, -2, 2, "FSB7FY", 5, {{k53, 2}, {k53, 7}}, {kIntel}},
    {"RefusedOfficerGoesOnWithTheHeldSpecialty", 0, false, 4, -2, 2, "FSB7Fse2F", 5, {{k53, 2}, {k53, 7}}, {}},
    // The menu hears no answer in training (the shell goes to the HUD) nor on
    // a VIP team: it does not wait, and later requests still go out.
    {"TrainingAnswerGoesToTheHudAndTheMenuAsksAgain", 2, false, 4, -2, 2, "FTo3F", 4, {{k53, 2}, {k53, 0}}, {kHud, "GUI_SetScreen 3"}},
    {"VipTeamSpecialtyRequestDoesNotHoldTheTeamPage", 0, true, 4, 0, 2, "FToBBF", 2,
     {{k146, -1}, {k53, 2}, {k52, 0}}, {kHud, "GUI_SetScreen 3"}},
    // The grant may come before the server's report of the specialty (or
    // without it): the step it completes asks nothing again, and only another
    // specialty is asked for later.
    {"AnswerBeforeItsReportAsksNothingAgain", 0, false, 4, -2, 2, "FT", 5, {{k53, 2}}, {}},
    {"OfficerAnswerBeforeItsReportGoesToTheIntelScreen", 0, false, 4, -2, 7, "FT", 5, {{k53, 7}}, {kIntel}},
    {"GrantedWithoutReportThenTheSameAgain", 0, false, 4, -2, 2, "FTB2F", 5, {{k53, 2}}, {}},
    {"GrantedWithoutReportThenAnother", 0, false, 4, -2, 2, "FTB3F", 5, {{k53, 2}, {k53, 0}}, {}},
    // The HUD's menu asked for another since: the officer's post is asked for again.
    {"OfficerGrantedThenTheHudAsksAnotherThenTheOfficerAgain", 0, false, 4, -2, 7, "FThoBF", 4,
     {{k53, 7}, {k53, 3}, {k53, 7}}, {kIntel, "GUI_SetScreen 3"}},
    // A post is its team's: granted on the team he leaves, it is asked for
    // again on the next, whether he moved or the server moved him.
    {"OfficerGrantedThenAMoveGrantedAsksForThePostAgain", 0, false, 4, -2, 7, "FToUFF", 4,
     {{k53, 7}, {k53, 7}}, {kIntel, "GUI_SetScreen 3"}},
    {"OfficerGrantedThenMovedByTheServerAsksForThePostAgain", 0, false, 4, -2, 7, "FTomBF", 4,
     {{k53, 7}, {k53, 7}}, {kIntel, "GUI_SetScreen 3"}},
    {"NoSpecialtyChosenSendsNothing", 0, false, 4, -2, 8, "F", 4, {}, {}},
    {"OfficerAnsweredGoesToTheIntelScreen", 0, false, 4, -2, 7, "FY", 5, {{k53, 7}}, {kIntel}},
    {"EquipmentForwardIsReadyOnce", 0, false, 5, -2, 2, "F", 5, {{k146, -1}}, {kHud}},
    {"EquipmentForwardAsOfficer", 0, false, 5, -2, 7, "F", 5, {{k146, -1}}, {kIntel}},
    {"VipOnTheBriefingStartsAndTheIndexMovesOn", 0, true, 3, -2, 8, "F", 4, {{k146, -1}}, {kHud}},
    {"VipOnTheSpecialtyPageStarts", 0, true, 4, -2, 8, "F", 4, {{k146, -1}}, {kHud}},
    {"VipOnTheEquipmentPageGoesToTheHud", 0, true, 5, -2, 7, "F", 5, {{k146, -1}}, {kHud}},
    {"BackFromTheMessageOfTheDayLeavesTheGame", 0, false, 0, -2, 8, "B", 0, {}, kFrontEnd},
    {"BackFromTheTitlePage", 0, false, 6, -2, 8, "B", 5, {}, {}},
    {"BackFromTheTeamBriefing", 0, false, 3, -2, 8, "B", 2, {}, {}},
    {"MissionSkipsTheTeamPage", 1, false, 1, -2, 8, "F", 3, {}, {}},
    {"MissionBackToTheBriefing", 1, false, 3, -2, 8, "B", 1, {}, {}},
    {"MissionTeamPageGoesNowhere", 1, false, 2, 0, 8, "FB", 2, {}, {}},
    {"MissionMessageOfTheDayIsReported", 1, false, 0, -2, 8, "F", 1, {}, {}, true},
    {"MissionMessageOfTheDayBackIsReported", 1, false, 0, -2, 8, "B", 0, {}, kFrontEnd, true},
    {"MissionBackFromTheBriefingLeaves", 1, false, 1, -2, 8, "B", 1, {}, kFrontEnd},
    {"MissionEquipmentForward", 1, false, 5, -2, 2, "F", 5, {{k146, -1}}, {kHud}},
    // A held key steps once: its repeats move no page, nor do they take the
    // step an answer opens (held on, Enter went on to buy and play).
    {"HeldEnterStepsOncePerPress", 0, false, 0, -2, 8, "FrrrF", 2, {}, {}},
    {"HeldEnterWaitsForAPressAfterTheAnswer", 0, false, 2, kTeam, 2, "FrArrr", 3, {{k52, kTeam}}, {}},
    {"HeldBackspaceStepsBackOnce", 0, false, 3, -2, 8, "BbbbbbB", 1, {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Walk, InGameMenuTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a harness saves after start-up comes back after a walk with a request outstanding.
TEST_F(InGameMenuTest, SavedStateComesBack) {
    AddTeam(0, false);
    AddTeam(kTeam, false);
    Open();
    const InGameMenuState saved = menu->SaveState();
    menu->GotoPage(PAGE_SPECIALTY_SELECT);
    Key('2');
    Key(13);
    ASSERT_EQ(menu->IsAwaitingReply(), 1);
    menu->RestoreState(saved);
    EXPECT_EQ(menu->m_Page, saved.page);
    EXPECT_EQ(menu->IsAwaitingReply(), 0);
    EXPECT_EQ(menu->GetChosenSpecialty(), 8);
    EXPECT_EQ(menu->GetClassSelect()->GetSelectedButton(), ClassSelectScreen::kNoButton);
    for (int32_t page = 0; page < kInGameMenuPages; ++page)
        EXPECT_EQ((menu->GetPage(page)->GetFlags() & WIDGET_VISIBLE) != 0, page == saved.page || page == PAGE_TITLE)
            << page;
}

// The escape-menu command is the menu's; other commands are not.
TEST_F(InGameMenuTest, EscapeCommandTogglesTheEscapeMenu) {
    EXPECT_EQ(menu->OnCommandOn(53), 1);
    EXPECT_EQ(Count("GUI_ToggleEscapeMenu"), 1);
    EXPECT_EQ(menu->OnCommandOn(42), 0);
}

// A refused team answer clears the page's pick and the menu's pending team.
TEST_F(InGameMenuTest, RefusedTeamAnswerClearsThePageSelection) {
    AddTeam(0, false);
    AddTeam(kTeam, false);
    Open();
    menu->GotoPage(PAGE_TEAM_SELECT);
    ASSERT_NE(menu->GetTeamSelect()->GetSelectedTeam(), -1);
    Deliver(MID_TEAM_CHANGE, Bytes().D(0).D(0));
    EXPECT_EQ(menu->GetTeamSelect()->GetSelectedTeam(), -1);
    EXPECT_EQ(menu->GetPendingTeam(), -1);
}

// A specialty picked with the mouse leaves the page with the focus; once the
// menu gives way to another screen, that screen's keys do not reach the page.
TEST_F(InGameMenuTest, KeysOfTheScreenShownInsteadLeaveThePageAlone) {
    struct Case {
        const char* name;
        const char* steps;  // typed characters; 'r' the round's end
        int32_t screen;
    };
    const Case cases[] = {
        {"escape menu to the main menu", "\x1b" "2", kScreenMainMenu},
        {"escape menu disconnecting", "\x1b" "3", kScreenMainMenu},
        {"the round's end", "r", kScreenTeamRoster},
    };
    AddTeam(0, false);
    AddTeam(kTeam, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.SetConnected(true);
        Open();
        GUI_SetScreen(kScreenMainMenu);  // the front end's screen, remembered
        menu->SetTeam(0);
        menu->GotoPage(PAGE_SPECIALTY_SELECT);
        Click(menu->GetClassSelect());
        const int32_t picked = menu->GetChosenSpecialty();
        ASSERT_NE(picked, 8);
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'r')
                Deliver(MID_ROUND_END, Bytes().B(1).D(0).B(0).B(0).B(0).B(1).B(0).B(0));
            else
                Char(*s);
        }
        ASSERT_EQ(GUI_GetScreen(), c.screen);
        for (int32_t key : {int32_t{'1'}, int32_t{'6'}, 0x25, 0x27}) Key(key);  // digits and the arrows
        EXPECT_EQ(menu->GetChosenSpecialty(), picked);
    }
}

// The escape menu's resume shows the menu again while it is up: the specialty
// page keeps the pick it shows (the one asked for on leaving it); shown afresh
// from the game, it starts from the specialty held.
TEST_F(InGameMenuTest, ResumingFromTheEscapeMenuKeepsTheSpecialtyShown) {
    AddTeam(0, false);
    AddTeam(kTeam, false);
    engine.SetConnected(true);
    player->SetSpecialty(0);
    Open();
    menu->SetTeam(0);
    menu->GotoPage(PAGE_SPECIALTY_SELECT);
    Key('4');
    const int32_t picked = menu->GetChosenSpecialty();
    const int32_t button = menu->GetClassSelect()->GetSelectedButton();
    ASSERT_NE(picked, 0);
    ASSERT_EQ(ClassSelectScreen::ButtonToSpecialty(button), picked);
    for (const char c : {'\x1b', '1'}) Char(c);  // opened, then resume
    ASSERT_FALSE(g_pDesktop->GetEscapeMenu()->IsOpen());
    EXPECT_EQ(menu->GetClassSelect()->GetSelectedButton(), button);
    EXPECT_EQ(menu->GetChosenSpecialty(), picked);
    GUI_SetScreen(kScreenHud);
    GUI_SetScreen(kScreenInGameMenu);
    EXPECT_EQ(menu->GetClassSelect()->GetSelectedButton(), ClassSelectScreen::SpecialtyToButton(0));
}

// The captions of the pages in the bottom band, and pages 1-4 between the bands.
TEST_F(InGameMenuTest, PagesCarryTheirCaptionsAndAreas) {
    Open();
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t band = canvas.height * 77 / 768;
    const Rect page = menu->GetPage(PAGE_TEAM_SELECT)->GetRect();
    EXPECT_EQ(page.y, canvas.top + band);
    EXPECT_EQ(page.h, canvas.height - 2 * band);
    EXPECT_EQ(menu->GetPage(PAGE_EQUIPMENT)->GetRect().w, canvas.screenWidth);
    const Rect forward = menu->GetMenuBar()->GetButton(InGameMenuBar::kForward)->GetRect();
    EXPECT_EQ(forward.x + forward.w / 2, canvas.left + canvas.width * 3 / 4);
    core().ClearAskedStringIds();
    menu->GotoPage(PAGE_SPECIALTY_SELECT);
    EXPECT_EQ(core().AskedStringIds().front(), 1777);
    menu->GotoPage(PAGE_TITLE);
    EXPECT_EQ(core().AskedStringIds().size(), 1u) << "the title page keeps the caption";
}

}  // namespace gui_ingame_menu_test
