// The numbered pop-up and its quick-message menus (keys, replacing, the digit
// masks, the radio line, sound and message), and the specialty and team menus.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clientshell/chat_lines.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui.h"
#include "clientshell/gui_font.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/hud_element.h"
#include "clientshell/kn_sound.h"
#include "clientshell/quick_messages.h"
#include "clientshell/sound_sets.h"
#include "clientshell/vote_menu.h"
#include "common/client_scenario.h"
#include "common/message_ids.h"
#include "platform/engine/sndsys.h"
#include "platform/os/os_strings.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/local_player_fixture.h"
#include "tests/support/described_object.h"
#include "tests/support/test_paths.h"

namespace hud_choice_test {

struct Answer {
    ChoiceMenu* menu;
    int32_t choice;
    bool operator==(const Answer& o) const { return menu == o.menu && choice == o.choice; }
};
std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << a.menu << ":" << a.choice; }

std::vector<Answer>& Answers() {
    static std::vector<Answer> answers;
    return answers;
}
int32_t Record(void*, ChoiceMenu* menu, int32_t choice) {
    Answers().push_back({menu, choice});
    return 7;
}

constexpr int32_t kRadio1 = 50;

std::vector<uint8_t> Dword(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

class HudChoiceTest : public kntest::LocalPlayerTest {
protected:
    // The game folder's fonts, radio sets and sounds, and its string table, before the shell starts.
    void SetUp() override {
        std::filesystem::copy(kntest::SourceData(), folder.path(), std::filesystem::copy_options::recursive);
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable(kntest::SourceData() + std::string("/strings.txt"), &strings, &problems);
        for (const auto& [id, text] : strings) core().SetStringResource(id, text);
        LocalPlayerTest::SetUp();
        Answers().clear();
        ASSERT_NE(g_pChoicePopup, nullptr);
        ASSERT_NE(g_pSpecialtyMenu, nullptr);
        ASSERT_NE(g_pTeamMenu, nullptr);
    }
    void TearDown() override {
        g_ClientTeamManager.DeleteTeams();
        LocalPlayerTest::TearDown();
    }
    ChoicePopup& Popup() { return *g_pChoicePopup; }
    static intptr_t KeyDown(int32_t key) {
        return os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
    }
    static size_t PlayingSounds() {
        size_t count = 0;
        for (const sndsys::SampleView& view : sndsys::Samples())
            if (view.status == SND_STATUS_PLAYING) ++count;
        return count;
    }
    void AddTeam(int32_t id, const char* name) {
        const std::string ids = std::to_string(id);
        standin::PropertyValues properties = {{"Name", name}, {"TeamID", ids.c_str()}, {"MaxPlayers", "8"}};
        kntest::ReadDescribedObject(core(), {"Team", properties}, [] { g_ClientTeamManager.AddTeam(); });
    }
    // Teams 0, 1 and 3: Alpha, Bravo and Delta.
    void AddThreeTeams() {
        AddTeam(0, "Alpha");
        AddTeam(1, "Bravo");
        AddTeam(3, "Delta");
    }
    std::vector<std::string> Chat() {
        std::vector<std::string> lines;
        for (ChatLine* line = ChatLines::GetNewest(); line; line = line->previous) lines.insert(lines.begin(), line->text);
        return lines;
    }
};

// ---------------------------------------------------------------------------
// The quick messages

struct QuickCase {
    const char* keys;
    int32_t message;
    bool createFails;
};

TEST_F(HudChoiceTest, RadioThenTwoDigitsSendTheQuickMessageShownAndPlayedHere) {
    const QuickCase cases[] = {{"23", 8, false}, {"46", 23, false}, {"11", 0, false}, {"32", 13, true}};
    uint32_t clock = 100000;
    for (const QuickCase& c : cases) {
        SCOPED_TRACE(c.keys);
        sndsys::SetClock(clock += 10000);
        KnSound_Update();
        engine.ClearClientMessages();
        ChatLines::Clear();
        trace().clear();
        core().SetCreateMessageFails(c.createFails);
        shell->OnCommandOn(kRadio1);
        EXPECT_TRUE(QuickMessageMenu::IsQuickMenu(Popup().GetMenu()));
        const size_t before = PlayingSounds();
        for (const char* key = c.keys; *key; ++key) EXPECT_EQ(KeyDown(*key), 1);
        core().SetCreateMessageFails(false);
        EXPECT_EQ(Popup().GetMenu(), nullptr);
        const std::string text = QuickMessageMenu::GetMessageText(c.message);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(CallsOf({"QuickMessage_Send", "HUD_AddRadioLine"}),
                  (std::vector<std::string>{"QuickMessage_Send " + std::to_string(c.message) + " 1 0",
                                            "HUD_AddRadioLine 0 " + text + " 1"}));
        const std::vector<std::string> chat = Chat();
        ASSERT_EQ(chat.size(), 1u);
        EXPECT_TRUE(chat[0].ends_with(": " + text)) << chat[0];
        EXPECT_EQ(PlayingSounds(), before + 1);
        const auto sent = Sent(MID_SOUND);
        if (c.createFails) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{7, static_cast<uint8_t>(c.message)}));
        EXPECT_EQ(sent[0].flags, 2u);
        EXPECT_TRUE(sent[0].object);
    }
}

// 24 is an empty line without a sound; above it nothing; a sender without a record plays only.
// The shipped texts say what each message does: a bot answering with 18
// agrees, the player calling 4 gets a medic, and each category is titled
// after the messages under it.
TEST_F(HudChoiceTest, ShippedRadioTextsMatchWhatEachMessageDoes) {
    struct TextCase {
        int32_t message;
        const char* text;
    };
    const TextCase cases[] = {{0, "Regroup!"},       {1, "Fall back!"},    {2, "Go, go, go!"},
                              {4, "Medic!"},         {5, "Report in."},    {6, "Cover me!"},
                              {7, "Follow me."},     {10, "Hold this position."},
                              {12, "Reporting in."}, {15, "Enemy spotted!"}, {16, "Enemy down!"},
                              {18, "Affirmative."},  {19, "Negative."},    {23, "Sorry!"}};
    for (const TextCase& c : cases) EXPECT_STREQ(QuickMessageMenu::GetMessageText(c.message), c.text) << c.message;

    shell->OnCommandOn(kRadio1);
    const ChoiceMenu* root = Popup().GetMenu();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->count, 4);
    const char* const titles[] = {"General", "Commands", "Reports", "Replies"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(root->items[i], titles[i]) << i;
}

TEST_F(HudChoiceTest, QuickMessageTwentyFourIsSilentAndLaterOnesDoNothing) {
    struct Case {
        uint8_t message;
        int32_t sender;
        std::vector<std::string> lines;
        size_t sounds;
    } cases[] = {
        {8, 0, {"HUD_AddRadioLine 0 " + std::string(QuickMessageMenu::GetMessageText(8)) + " 1"}, 1},
        {24, 0, {"HUD_AddRadioLine 0  1"}, 0},
        {25, 0, {}, 0},
        {255, 0, {}, 0},
        {8, 36, {}, 1},
    };
    uint32_t clock = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " from " + std::to_string(c.sender));
        sndsys::SetClock(clock += 10000);
        KnSound_Update();
        trace().clear();
        const size_t before = PlayingSounds();
        EXPECT_EQ(QuickMessage_Send(c.message, 0, c.sender), nullptr);
        EXPECT_EQ(CallsOf({"HUD_AddRadioLine"}), c.lines);
        EXPECT_EQ(PlayingSounds(), before + c.sounds);
    }
}

// A digit held down past the keyboard's repeat delay sends its repeats with the
// was-down bit: they choose nothing in the category its first press opened, nor
// in a menu opened while it is held; the next press chooses.
TEST_F(HudChoiceTest, AHeldDigitsRepeatsChooseNoMessage) {
    const auto repeat = [](int32_t key) {
        return os::DefaultWindows().SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), (intptr_t{1} << 30) | 1);
    };
    engine.ClearClientMessages();
    shell->OnCommandOn(kRadio1);
    EXPECT_EQ(KeyDown('2'), 1);
    ChoiceMenu* category = Popup().GetMenu();
    ASSERT_TRUE(QuickMessageMenu::IsQuickMenu(category));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(repeat('2'), 1) << "taken, not passed on";
    EXPECT_EQ(Popup().GetMenu(), category);
    EXPECT_TRUE(Sent(MID_SOUND).empty());
    EXPECT_EQ(KeyDown('3'), 1);
    EXPECT_EQ(Popup().GetMenu(), nullptr);
    const auto sent = Sent(MID_SOUND);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{7, 8}));
    // Any numbered menu: the repeat is taken and chooses nothing.
    ChoiceMenu menu;
    menu.count = 2;
    ASSERT_EQ(Popup().Open(&menu, &Record, nullptr), 0);
    Answers().clear();
    EXPECT_EQ(repeat('1'), 1);
    EXPECT_EQ(Popup().GetMenu(), &menu);
    EXPECT_EQ(Popup().OnKeyDown('1'), 1) << "a call outside a key-down is a press";
    EXPECT_EQ(Answers(), (std::vector<Answer>{{&menu, 0}}));
}

// ---------------------------------------------------------------------------
// The pop-up

TEST_F(HudChoiceTest, DigitKeysTakenOnlyForItemsOfTheOpenMenu) {
    ChoiceMenu menu;
    menu.title = "Vote";
    struct Case {
        int32_t count;
        int32_t key;
        int32_t taken;  // the choice reported, or -2: the key is not taken
    } cases[] = {{6, '7', -2}, {6, '6', 5}, {6, '1', 0}, {9, '9', 8}, {6, '0', -2}, {6, 'A', -2}, {0, '1', -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items, key " + std::to_string(c.key));
        Answers().clear();
        menu.count = c.count;
        ASSERT_EQ(Popup().Open(&menu, &Record, nullptr), 0);
        EXPECT_EQ(Popup().OnKeyDown(c.key), c.taken == -2 ? 0 : 1);
        if (c.taken == -2) {
            EXPECT_EQ(Popup().GetMenu(), &menu);
            EXPECT_TRUE(Popup().IsVisible());
            EXPECT_TRUE(Answers().empty());
            Popup().Close(-1);
            continue;
        }
        EXPECT_EQ(Answers(), (std::vector<Answer>{{&menu, c.taken}}));
        EXPECT_FALSE(Popup().IsVisible());
    }
    EXPECT_EQ(Popup().OnKeyDown('1'), 0) << "closed";
    EXPECT_EQ(Popup().OnCommandOn(53), 0) << "closed";
    EXPECT_EQ(Popup().Close(3), 0) << "closed";
}

TEST_F(HudChoiceTest, ASecondMenuOrTheCancelCommandClosesWithMinusOne) {
    ChoiceMenu first, second;
    first.count = second.count = 3;
    ASSERT_EQ(Popup().Open(&first, &Record, nullptr), 0);
    ASSERT_EQ(Popup().Open(&second, &Record, nullptr), 0);
    EXPECT_EQ(Answers(), (std::vector<Answer>{{&first, -1}}));
    EXPECT_EQ(Popup().OnCommandOn(52), 0);
    EXPECT_EQ(Popup().OnCommandOn(53), 1);
    EXPECT_EQ(Answers(), (std::vector<Answer>{{&first, -1}, {&second, -1}}));

    // The quick menu replaced (as the vote menu opens): its answer -1 ends it, nothing is sent.
    QuickMessageMenu::Open();
    Popup().OnKeyDown('2');
    ASSERT_TRUE(QuickMessageMenu::IsQuickMenu(Popup().GetMenu()));
    trace().clear();
    ASSERT_EQ(Popup().Open(&first, &Record, nullptr), 0);
    EXPECT_EQ(Popup().GetMenu(), &first);
    EXPECT_TRUE(CallsOf({"QuickMessage_Send"}).empty());
    EXPECT_TRUE(Sent(MID_SOUND).empty());
    // Radio1 opens the quick menu over the vote menu; Radio1 again closes it, at either level.
    shell->OnCommandOn(kRadio1);
    EXPECT_EQ(Answers().back(), (Answer{&first, -1}));
    EXPECT_TRUE(QuickMessageMenu::IsQuickMenu(Popup().GetMenu()));
    shell->OnCommandOn(kRadio1);
    EXPECT_EQ(Popup().GetMenu(), nullptr);
    shell->OnCommandOn(kRadio1);
    KeyDown('4');
    EXPECT_TRUE(QuickMessageMenu::IsQuickMenu(Popup().GetMenu()));
    shell->OnCommandOn(kRadio1);
    EXPECT_EQ(Popup().GetMenu(), nullptr);
    EXPECT_TRUE(CallsOf({"QuickMessage_Send"}).empty());
    EXPECT_TRUE(Sent(MID_SOUND).empty());
}

TEST_F(HudChoiceTest, RefusedMenusLeaveTheOpenOneAlone) {
    ChoiceMenu open, tooLong;
    open.count = 2;
    tooLong.count = 10;
    ASSERT_EQ(Popup().Open(&open, &Record, nullptr), 0);
    EXPECT_EQ(Popup().Open(&tooLong, &Record, nullptr), 0);
    EXPECT_EQ(Popup().Open(nullptr, &Record, nullptr), 0);
    GuiCursor::SetActive(true);
    EXPECT_NE(Popup().Open(&tooLong, &Record, nullptr), 0);
    GuiCursor::SetActive(false);
    EXPECT_EQ(Popup().GetMenu(), &open);
    EXPECT_TRUE(Answers().empty());
}

// The commands bound to digit keys stay masked while a menu is up, including
// across the quick menu's step from category to message.
TEST_F(HudChoiceTest, DigitCommandsMaskedWhileAMenuIsOpenAndFreedTheFrameAfter) {
    shell->SetWorldActive(1);  // the frame runs to its end
    engine.SetDeviceBindings(1, {{"2", {26}}, {"F2", {40}}});
    ChoiceMenu menu;
    menu.count = 3;
    Popup().Open(&menu, &Record, nullptr);
    EXPECT_TRUE(g_MaskedCommands.Test(26));
    EXPECT_FALSE(g_MaskedCommands.Test(40));
    Popup().OnKeyDown('1');
    EXPECT_TRUE(g_MaskedCommands.Test(26));
    shell->Update();
    EXPECT_FALSE(g_MaskedCommands.Test(26));

    QuickMessageMenu::Open();
    Popup().OnKeyDown('2');
    shell->Update();
    EXPECT_TRUE(g_MaskedCommands.Test(26)) << "the category's messages are up";
    Popup().OnKeyDown('3');
    shell->Update();
    EXPECT_FALSE(g_MaskedCommands.Test(26));
}

// The GUI made again (a profile change, a harness) while menus are up.
TEST_F(HudChoiceTest, MenusDestroyedWhileOpenLeaveNoStateBehind) {
    shell->SetWorldActive(1);
    engine.SetDeviceBindings(1, {{"2", {26}}});
    QuickMessageMenu::Open();
    g_pSpecialtyMenu->Show();
    ASSERT_TRUE(GuiCursor::IsActive());
    ASSERT_EQ(CrosshairVisible, 0);
    GUI_Destroy();
    EXPECT_EQ(g_pChoicePopup, nullptr);
    EXPECT_EQ(g_pSpecialtyMenu, nullptr);
    EXPECT_EQ(g_pTeamMenu, nullptr);
    EXPECT_FALSE(GuiCursor::IsActive());
    EXPECT_EQ(CrosshairVisible, 1);
    shell->Update();
    EXPECT_FALSE(g_MaskedCommands.Test(26));
    GUI_Create();
}

// The server changing the level: a numbered menu of the world left (a radio
// menu, the vote call) closes without a choice and frees the digit keys, as a
// disconnection does; it does not come back with the next world's HUD, where
// a digit pressed for a weapon would send its radio message.
TEST_F(HudChoiceTest, LeavingTheWorldClosesTheOpenNumberedMenu) {
    engine.SetDeviceBindings(1, {{"2", {26}}});
    const struct {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"radio", [] { QuickMessageMenu::Open(); }},
        {"vote call", [] { VoteMenu::OpenMenu(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterWorld("worlds/alpha.dat");
        shell->SetWorldActive(1);
        c.open();
        ASSERT_NE(Popup().GetMenu(), nullptr);
        ASSERT_TRUE(g_MaskedCommands.Test(26));
        shell->PreLoadWorld("worlds/beta.dat");  // the next level: the world left first
        EXPECT_EQ(Popup().GetMenu(), nullptr);
        shell->SetWorldActive(1);
        shell->Update();
        EXPECT_FALSE(g_MaskedCommands.Test(26));
        ShowHud();
        trace().clear();
        KeyDown('2');
        KeyDown('2');
        EXPECT_TRUE(CallsOf({"QuickMessage_Send"}).empty());
    }
}

TEST_F(HudChoiceTest, PanelStandsAtTheBottomLeftAndFitsItsTexts) {
    ChoiceMenu menu;
    menu.title = "T";
    menu.items[0] = "a";
    menu.items[1] = "bb";
    menu.count = 2;
    Popup().SetRect(Rect{0, 0, 640, 480});
    Popup().Open(&menu, &Record, nullptr);
    const Rect& rect = Popup().GetRect();
    const Rect& panel = Popup().GetPanel();
    const int32_t cw = g_GuiCanvas.width, ch = g_GuiCanvas.height, my = ch * 6 / 768;
    const int32_t f = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    EXPECT_EQ(panel.x, rect.x + cw * 120 / 1024);
    EXPECT_EQ(panel.y + panel.h, rect.y + rect.h - my);
    EXPECT_EQ(panel.w, cw * 220 / 1024 + 2 * (cw * 6 / 1024)) << "short texts: the least width";
    EXPECT_EQ(panel.h, f * 3 + f / 2 + 2 * my);
    std::string wide(200, 'W');
    menu.items[1] = wide.c_str();
    Popup().SetRect(Popup().GetRect());
    const int32_t digits = cw * 26 / 1024, width = g_pBodyFont->GetTextWidth(wide.c_str()) + digits;
    EXPECT_EQ(Popup().MeasureWidth(), width);

    // Drawn: the panel, the title, then each row's number and text.
    using namespace gui_draw_lines;
    const int32_t x = panel.x + cw * 6 / 1024, y = panel.y + my;
    engine.ClearDrawLog();
    TextTrace::Start(&engine);
    Popup().Draw(ScreenSurface{}, Popup().GetRect());
    Lines drawn = Describe(engine);
    TextTrace::Stop();
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op == "DrawPrimQuads" && call.vertices.size() == 4 && call.vertices[0].colour == 0xb4054f85u)
            drawn.insert(drawn.begin(), Format("panel %g %g %g %g", call.vertices[0].x + 0.5f, call.vertices[0].y + 0.5f,
                                               call.vertices[2].x - call.vertices[0].x,
                                               call.vertices[2].y - call.vertices[0].y));
    EXPECT_EQ(drawn, (Lines{Format("panel %d %d %d %d", panel.x, panel.y, panel.w, panel.h), Text("T", x, y, width, f, ~0u, 0),
                            Text("1.", x, y + f + f / 2, digits, f, ~0u, 0),
                            Text("a", x + digits, y + f + f / 2, width - digits, f, ~0u, 0),
                            Text("2.", x, y + 2 * f + f / 2, digits, f, ~0u, 0),
                            Text(wide.c_str(), x + digits, y + 2 * f + f / 2, width - digits, f, ~0u, 0)}));
}

// A new vote started while the last one's question is still up rewrites the
// question in place: the panel grows to hold it when next drawn.
TEST_F(HudChoiceTest, PanelFollowsAQuestionRewrittenWhileItIsUp) {
    Popup().SetRect(Rect{0, 0, 640, 480});
    VoteMenu::OnMapVoteStarted("a");
    VoteMenu::OpenMenu();
    ASSERT_EQ(Popup().GetMenu(), VoteMenu::GetYesNoMenu());
    const std::string map(60, 'W');
    VoteMenu::OnMapVoteStarted(map.c_str());
    Popup().Draw(ScreenSurface{}, Popup().GetRect());
    const int32_t mx = g_GuiCanvas.width * 6 / 1024;
    const int32_t title = g_pBodyFont->GetTextWidth(VoteMenu::GetYesNoMenu()->title);
    ASSERT_GT(title, g_GuiCanvas.width * 220 / 1024);
    EXPECT_EQ(Popup().GetPanel().w, title + 2 * mx);
    Popup().Close(-1);
}

// ---------------------------------------------------------------------------
// The specialty and team menus

TEST_F(HudChoiceTest, SpecialtyMenuChoosesByCommandOrButtonAndGivesTheCursorBack) {
    struct Case {
        const char* name;
        int32_t command;  // or -1
        int32_t notify;   // or -1
        int32_t sent;     // the specialty sent, or -1
    } cases[] = {{"Select3", 27, -1, 2}, {"button 6", -1, 5, 5}, {"cancel", 53, -1, -1}, {"close", -1, 6, -1}};
    HUD_SetSpectatorMode(0);  // in play, where the HUD draws the crosshair
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        ChatLines::Clear();
        Widget* focus = WidgetManager::Get()->GetFocus();
        g_pSpecialtyMenu->Show();
        EXPECT_TRUE(GuiCursor::IsActive());
        EXPECT_EQ(WidgetManager::Get()->GetFocus(), g_pSpecialtyMenu);
        EXPECT_EQ(CrosshairVisible, 0);
        EXPECT_EQ(g_pSpecialtyMenu->OnCommandOn(24), 0);
        const int32_t taken = c.command >= 0 ? g_pSpecialtyMenu->OnCommandOn(c.command)
                                             : g_pSpecialtyMenu->OnNotify(c.notify, 0);
        EXPECT_EQ(taken, 1);
        EXPECT_FALSE(g_pSpecialtyMenu->IsVisible());
        EXPECT_FALSE(GuiCursor::IsActive());
        EXPECT_EQ(WidgetManager::Get()->GetFocus(), focus);
        EXPECT_EQ(CrosshairVisible, 1);
        const auto sent = Sent(MID_CLIENT_STATE);
        if (c.sent < 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(Chat().empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, Dword(c.sent));
        const std::string line = c.sent == 2 ? "You will play as Heavy Weapons." : "You will play as Demolitions.";
        EXPECT_EQ(Chat(), (std::vector<std::string>{line}));
        EXPECT_EQ(ChatLines::GetNewest()->colour, 0xff00ff00u);
        EXPECT_EQ(LinesSince(0).back(), line);
    }
    EXPECT_EQ(g_pSpecialtyMenu->OnCommandOn(27), 0) << "hidden";
    EXPECT_STREQ(g_pSpecialtyMenu->GetItem(3)->GetText(), "4. Sniper");
}

// Closing the specialty menu brings the crosshair back only where the HUD draws one.
TEST_F(HudChoiceTest, ClosedSpecialtyMenuLeavesTheCrosshairToTheHudsMode) {
    struct Case {
        const char* name;
        const char* hud;
        int32_t diesWhileOpen;
        int32_t crosshair;
    } cases[] = {{"playing", "1", 0, 1}, {"HUD off", "0", 0, 0}, {"died while choosing", "1", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetVar("hud", c.hud);
        HUD_SetSpectatorMode(0);
        HUD_SetDeadMode(0);
        GUI_RefreshPlayerHud();
        g_pSpecialtyMenu->Show();
        EXPECT_EQ(CrosshairVisible, 0);
        if (c.diesWhileOpen) HUD_SetDeadMode(1);
        EXPECT_EQ(g_pSpecialtyMenu->OnCommandOn(53), 1);
        EXPECT_FALSE(g_pSpecialtyMenu->IsVisible());
        EXPECT_EQ(CrosshairVisible, c.crosshair);
    }
    core().SetVar("hud", "1");
    HUD_SetDeadMode(0);
    GUI_RefreshPlayerHud();
}

// The HUD taken away while a selection menu is up (the round's end shows the
// roster) closes the menu without a choice: it does not come back with the
// next round's HUD, where the cursor is off and it could not be clicked.
TEST_F(HudChoiceTest, TheHudTakenAwayClosesTheSelectionMenus) {
    AddTeam(0, "Red");
    for (Widget* menu : {static_cast<Widget*>(g_pSpecialtyMenu), static_cast<Widget*>(g_pTeamMenu)}) {
        SCOPED_TRACE(menu == g_pTeamMenu ? "team" : "specialty");
        ShowHud();
        menu->Show();
        ASSERT_TRUE(GuiCursor::IsActive());
        engine.ClearClientMessages();
        GUI_SetScreen(kScreenTeamRoster);
        GUI_SetScreen(kScreenHud);
        EXPECT_FALSE(menu->IsVisible());
        EXPECT_FALSE(GuiCursor::IsActive());
        EXPECT_NE(WidgetManager::Get()->GetFocus(), menu);
        EXPECT_TRUE(Sent(MID_CLIENT_STATE).empty());
        EXPECT_TRUE(Sent(MID_TEAM_CHANGE).empty());
    }
}

TEST_F(HudChoiceTest, TeamMenuOffersTheWorldsTeamsAndOwnTeamSendsNothing) {
    AddThreeTeams();
    ASSERT_EQ(player->GetTeam(), 1);
    struct Case {
        const char* name;
        int32_t command;  // or -1
        int32_t notify;   // or -1
        bool staysOpen;
        int32_t sent;  // the team sent, or -1
    } cases[] = {{"Select4: Delta", 28, -1, false, 3},
                 {"button 1: Alpha", -1, 1, false, 0},
                 {"own team", 26, -1, false, -1},
                 {"no team 2", 27, -1, true, -1},
                 {"button 3: no team", -1, 3, true, -1},
                 {"close", -1, 0, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        ChatLines::Clear();
        const int32_t crosshair = CrosshairVisible;
        g_pTeamMenu->Show();
        const char* captions[] = {"1. Alpha", "2. Bravo", nullptr, "4. Delta"};
        for (int32_t i = 0; i < 4; ++i) {
            const TextButton* item = g_pTeamMenu->GetItem(i);
            EXPECT_EQ(item->IsVisible(), captions[i] != nullptr) << i;
            EXPECT_EQ((item->GetFlags() & WIDGET_ENABLED) != 0, captions[i] != nullptr) << i;
            if (captions[i]) {
                EXPECT_STREQ(item->GetText(), captions[i]);
            }
        }
        const int32_t taken =
            c.command >= 0 ? g_pTeamMenu->OnCommandOn(c.command) : g_pTeamMenu->OnNotify(c.notify, 0);
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(g_pTeamMenu->IsVisible(), c.staysOpen);
        EXPECT_EQ(GuiCursor::IsActive(), c.staysOpen);
        const auto sent = Sent(MID_TEAM_CHANGE);
        if (c.sent >= 0) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes, Dword(c.sent));
            EXPECT_TRUE(Chat().empty()) << "told when the server grants it";
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(Chat().empty());
        }
        g_pTeamMenu->Hide();
        for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(g_pTeamMenu->GetItem(i)->GetFlags() & WIDGET_VISIBLE) << i;
        EXPECT_EQ(CrosshairVisible, crosshair) << "the team menu leaves the crosshair alone";
    }
}

// The server may refuse a move (a full team, the forced balance): the team
// menu's line that the player joins comes with the grant of the team it
// asked for, never with a refusal nor an answer to a request made elsewhere.
TEST_F(HudChoiceTest, TheTeamMenuTellsOfTheMoveOnlyWhenTheServerGrantsIt) {
    AddThreeTeams();
    ASSERT_EQ(player->GetTeam(), 1);
    struct Case {
        const char* name;
        int32_t chosen;  // the team chosen on the menu, or -1
        int32_t answer, team;
        std::vector<std::string> chat;
    } cases[] = {{"granted", 3, 1, 3, {"You will join Delta."}},
                 {"refused", 3, 0, 1, {}},
                 {"a request made elsewhere", -1, 1, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLines::Clear();
        if (c.chosen >= 0) {
            g_pTeamMenu->Show();
            g_pTeamMenu->Choose(c.chosen);
            ASSERT_TRUE(Chat().empty());
        }
        Deliver(MID_TEAM_CHANGE, Bytes().D(c.answer).D(c.team));
        EXPECT_EQ(Chat(), c.chat);
        Deliver(MID_TEAM_CHANGE, Bytes().D(1).D(c.chosen));
        EXPECT_EQ(Chat(), c.chat) << "one answer per request";
    }
}

// A team named from a file holds the file whole, its line break too: the
// join line keeps to one line on the console and in the chat ring.
TEST_F(HudChoiceTest, TheJoinLineOfATeamNamedFromAFileKeepsToOneLine) {
    AddThreeTeams();
    const std::string file = "Echo Squad\r\n";
    core().SetVirtualFile("teams/echo.txt", std::vector<uint8_t>(file.begin(), file.end()));
    standin::PropertyValues properties = {
        {"Name", "Echo"}, {"AffiliationName", "#teams/echo.txt"}, {"TeamID", "2"}, {"MaxPlayers", "8"}};
    kntest::ReadDescribedObject(core(), {"Team", properties}, [] { g_ClientTeamManager.AddTeam(); });
    ChatLines::Clear();
    g_pTeamMenu->Show();
    g_pTeamMenu->Choose(2);
    core().ClearConsoleLines();
    Deliver(MID_TEAM_CHANGE, Bytes().D(1).D(2));
    EXPECT_EQ(Chat(), std::vector<std::string>{"You will join Echo Squad  ."});
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"You will join Echo Squad  ."});
}

// A request from the team menu that no answer met before the level changed
// is not taken for one made in the next world: that world's grant of the same
// team number (asked for on the in-game menu) brings no join line from here.
TEST_F(HudChoiceTest, TheTeamMenuForgetsItsRequestWithTheWorld) {
    AddThreeTeams();
    g_pTeamMenu->Show();
    g_pTeamMenu->Choose(3);
    ASSERT_EQ(Sent(MID_TEAM_CHANGE).size(), 1u);
    shell->OnExitWorld();
    EnterWorld("worlds/alpha.dat");
    ASSERT_FALSE(HasFatalFailure());
    AddTeam(0, "Alpha");
    AddTeam(3, "Delta");
    ChatLines::Clear();
    Deliver(MID_TEAM_CHANGE, Bytes().D(1).D(3));
    EXPECT_TRUE(Chat().empty());
}

// A specialty or team menu opened over a numbered menu (Radio1, then the
// menu's key) ends the numbered one without a choice: the digit keys then
// choose in the menu on screen instead of sending a radio message.
TEST_F(HudChoiceTest, ASelectionMenuOpenedOverTheRadioMenuClosesIt) {
    AddTeam(0, "Alpha");
    AddTeam(1, "Bravo");
    shell->SetWorldActive(1);  // the frame runs to its end
    engine.SetDeviceBindings(1, {{"1", {25}}});
    struct Case {
        int32_t open;
        Widget* menu;
        uint8_t id;
    } cases[] = {{39, g_pSpecialtyMenu, MID_CLIENT_STATE}, {38, g_pTeamMenu, MID_TEAM_CHANGE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        engine.ClearClientMessages();
        trace().clear();
        shell->OnCommandOn(kRadio1);
        ASSERT_TRUE(QuickMessageMenu::IsQuickMenu(Popup().GetMenu()));
        shell->OnCommandOn(c.open);
        ASSERT_TRUE(c.menu->IsVisible());
        EXPECT_EQ(Popup().GetMenu(), nullptr);
        shell->Update();
        EXPECT_FALSE(g_MaskedCommands.Test(25));
        KeyDown('1');
        shell->OnCommandOn(25);
        shell->OnCommandOff(25);
        EXPECT_FALSE(c.menu->IsVisible());
        EXPECT_TRUE(CallsOf({"QuickMessage_Send"}).empty());
        EXPECT_TRUE(Sent(MID_SOUND).empty());
        const auto sent = Sent(c.id);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, Dword(0));
    }
}

// The HUD's commands open the menus; the numbered commands then reach the menu that has the focus.
TEST_F(HudChoiceTest, HudCommandsOpenTheMenusAndNumberCommandsChoose) {
    AddTeam(0, "Alpha");
    AddTeam(1, "Bravo");
    struct Case {
        int32_t open;
        Widget* menu;
        int32_t number;
        uint8_t id;
        int32_t sent;
    } cases[] = {{39, g_pSpecialtyMenu, 29, MID_CLIENT_STATE, 4}, {38, g_pTeamMenu, 25, MID_TEAM_CHANGE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        engine.ClearClientMessages();
        shell->OnCommandOn(c.open);
        ASSERT_TRUE(c.menu->IsVisible());
        shell->OnCommandOff(c.open);
        shell->OnCommandOn(c.number);
        shell->OnCommandOff(c.number);
        EXPECT_FALSE(c.menu->IsVisible());
        EXPECT_FALSE(GuiCursor::IsActive());
        const auto sent = Sent(c.id);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, Dword(c.sent));
    }
}

}  // namespace hud_choice_test
