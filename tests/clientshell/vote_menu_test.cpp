// Votes on the client: the map list from the server, the map and kick
// panels, the vote and yes/no menus on the HUD's choice pop-up, the notices
// and the result, and the string holder they keep their texts in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/hud_choice.h"
#include "clientshell/hud_element.h"
#include "clientshell/other_player_client.h"
#include "clientshell/quick_messages.h"
#include "clientshell/vote_menu.h"
#include "clientshell/console_programs.h"
#include "common/message_ids.h"
#include "tests/clientshell/hud_fixture.h"

namespace {

class VoteTest : public kntest::HudTest {
protected:
    void SetUp() override {
        kntest::HudTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(VoteMenu::GetMapPanel(), nullptr);
        ASSERT_NE(VoteMenu::GetKickPanel(), nullptr);
        ASSERT_NE(g_pChoicePopup, nullptr);
        core().SetTime(100.0f);
        engine.ClearClientMessages();
        trace().clear();
    }

    // A MID_MAP_LIST of a count and the names written (fewer than the count: cut short).
    void MapList(int count, const std::vector<std::string>& names) {
        auto writer = core().NewMessage();
        writer->WriteByte(static_cast<uint8_t>(count));
        for (const std::string& name : names) writer->WriteString(name.c_str());
        auto reader = core().MakeReader(core().BytesOf(writer.get()));
        shell->OnMessage(MID_MAP_LIST, reader.get());
    }
    void Dispatch(uint8_t id, const std::vector<uint8_t>& bytes, const char* text = nullptr) {
        auto writer = core().NewMessage();
        for (uint8_t byte : bytes) writer->WriteByte(byte);
        if (text) writer->WriteString(text);
        auto reader = core().MakeReader(core().BytesOf(writer.get()));
        shell->OnMessage(id, reader.get());
    }
    // Remote character `index` named, with a model when asked.
    OtherPlayerClient* Player(int8_t index, const char* name, bool model = true) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(index);
        other->SetName(name);
        if (model) other->SetModelObject(core().CreatePlainObject(ObjectCreateRecord()));
        return other;
    }
    static int32_t List(VotePanel& panel, int32_t kind, int32_t row) {
        WidgetNotice notice{kind, row};
        return panel.OnNotify(VotePanel::kListId, reinterpret_cast<intptr_t>(&notice));
    }
    static bool OkEnabled(VotePanel& panel) { return (panel.GetOkButton()->GetFlags() & WIDGET_ENABLED) != 0; }
    static std::string RowText(VotePanel& panel, int32_t row) {
        const ListCell* cell = panel.GetList()->GetRow(row);
        return cell && cell->value ? static_cast<const char*>(cell->value) : "<none>";
    }
    // The vote messages the client sent: id, then the body's bytes.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : engine.ClientMessages()) {
            EXPECT_TRUE(m.object);
            EXPECT_EQ(m.flags, 2u);
            std::vector<uint8_t> entry{m.id};
            entry.insert(entry.end(), m.bytes.begin(), m.bytes.end());
            out.push_back(entry);
        }
        return out;
    }
    int32_t Strings() { return static_cast<int32_t>(core().LiveStringCount()); }
    // The texts the HUD's vote line draws now.
    static std::vector<std::string> VoteLine() {
        HudElement* line = g_pPlayerHud->GetElement(HUD_VOTETEXT);
        trace().clear();
        line->Show();
        line->DrawTree(nullptr);
        return CallsOf({"DrawHelper::DrawText"});
    }
    static MapVotePanel& MapPanel() { return *VoteMenu::GetMapPanel(); }
    static KickVotePanel& KickPanel() { return *VoteMenu::GetKickPanel(); }
};

TEST_F(VoteTest, MapListReplacedWholeAndCutAtTheMessageEnd) {
    struct Case {
        const char* name;
        int count;
        std::vector<std::string> names;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"three", 3, {"worlds/a", "worlds/b", "worlds/c"}, {"worlds/a", "worlds/b", "worlds/c"}},
        {"none", 0, {}, {}},
        {"count past the end", 5, {"worlds/a", "worlds/b"}, {"worlds/a", "worlds/b"}},
        {"seventeen grow the storage twice", 17, std::vector<std::string>(17, "m"), std::vector<std::string>(17, "m")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapList(4, {"old0", "old1", "old2", "old3"});
        const int32_t strings = Strings();
        MapList(c.count, c.names);
        ASSERT_EQ(VoteMapList::GetCount(), static_cast<int32_t>(c.kept.size()));
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(VoteMapList::GetName(static_cast<int32_t>(i)), c.kept[i]);
        EXPECT_STREQ(VoteMapList::GetName(-1), "");
        EXPECT_STREQ(VoteMapList::GetName(VoteMapList::GetCount()), "");
        EXPECT_EQ(Strings(), strings - 4 + static_cast<int32_t>(c.kept.size()));
    }
}

TEST_F(VoteTest, StringHolderOwnsCopiesAndReleases) {
    const int32_t strings = Strings();
    {
        StringHolder a(engine.CreateHString("alpha"));
        StringHolder b(a);
        EXPECT_NE(a.Get(), b.Get());
        EXPECT_STREQ(b.Text(), "alpha");
        StringHolder c(engine.CreateHString("gamma"));
        c.Assign(a);
        EXPECT_STREQ(c.Text(), "alpha");
        c = StringHolder();
        EXPECT_EQ(c.Get(), nullptr);
        EXPECT_STREQ(c.Text(), "");
        a.Release();
        EXPECT_EQ(a.Get(), nullptr);
        EXPECT_EQ(Strings(), strings + 1);
    }
    EXPECT_EQ(Strings(), strings);
}

TEST_F(VoteTest, MapPanelOpensWithoutSelectionAndVotesTheRowClicked) {
    MapList(0, {});
    MapPanel().Open();
    EXPECT_TRUE(MapPanel().IsVisible());
    EXPECT_EQ(MapPanel().GetList()->GetRowCount(), 0);
    EXPECT_FALSE(OkEnabled(MapPanel()));
    MapPanel().Close(0);  // Enter without a selection
    EXPECT_TRUE(Sent().empty());

    MapList(3, {"worlds/a", "worlds/b", "worlds/c"});
    MapPanel().Open();
    EXPECT_EQ(MapPanel().GetList()->GetRowCount(), 3);
    EXPECT_EQ(RowText(MapPanel(), 1), "worlds/b");
    List(MapPanel(), LIST_ROW_CLICKED, 1);
    EXPECT_EQ(MapPanel().GetSelection(), 1);
    EXPECT_TRUE(OkEnabled(MapPanel()));
    EXPECT_EQ(MapPanel().GetList()->GetRow(1)->flags & LIST_ROW_SELECTED, LIST_ROW_SELECTED);
    MapPanel().OnNotify(VotePanel::kCancelId, 0);
    EXPECT_FALSE(MapPanel().IsVisible());
    EXPECT_TRUE(Sent().empty());

    MapPanel().Open();
    EXPECT_EQ(MapPanel().GetSelection(), -1);
    EXPECT_FALSE(OkEnabled(MapPanel()));
    List(MapPanel(), LIST_ROW_CLICKED, 7);  // no such row
    EXPECT_EQ(MapPanel().GetSelection(), -1);
    List(MapPanel(), LIST_ROW_DOUBLE_CLICKED, 2);
    EXPECT_FALSE(MapPanel().IsVisible());
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{{MID_VOTE_MAP, 2}}));
}

TEST_F(VoteTest, MapListShrinkingWhileThePanelIsOpen) {
    MapList(5, {"m0", "m1", "m2", "m3", "m4"});
    MapPanel().Open();
    List(MapPanel(), LIST_ROW_CLICKED, 4);
    ASSERT_TRUE(OkEnabled(MapPanel()));
    MapList(2, {"n0", "n1"});
    // The rows come from the new list; those beyond it show empty, and the
    // selection beyond it is gone.
    EXPECT_EQ(RowText(MapPanel(), 0), "n0");
    EXPECT_EQ(RowText(MapPanel(), 1), "n1");
    EXPECT_EQ(RowText(MapPanel(), 3), "");
    EXPECT_EQ(MapPanel().GetSelection(), -1);
    EXPECT_FALSE(OkEnabled(MapPanel()));
    List(MapPanel(), LIST_ROW_CLICKED, 3);
    EXPECT_EQ(MapPanel().GetSelection(), -1);
    Frame();  // draws the rows
    List(MapPanel(), LIST_ROW_DOUBLE_CLICKED, 1);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{{MID_VOTE_MAP, 1}}));
}

// A longer list arriving while the panel is open gets rows for all its maps,
// so its last ones can be picked without opening the panel again.
TEST_F(VoteTest, MapListGrowingWhileThePanelIsOpen) {
    MapList(2, {"m0", "m1"});
    MapPanel().Open();
    List(MapPanel(), LIST_ROW_CLICKED, 1);
    MapList(5, {"m0", "m1", "n2", "n3", "n4"});
    EXPECT_EQ(MapPanel().GetList()->GetRowCount(), 5);
    EXPECT_EQ(RowText(MapPanel(), 4), "n4");
    EXPECT_EQ(MapPanel().GetSelection(), 1);
    Frame();
    List(MapPanel(), LIST_ROW_DOUBLE_CLICKED, 4);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{{MID_VOTE_MAP, 4}}));
}

// The next level's list may hold other maps in the rows: a selection stays
// only while its row still names the map selected.
TEST_F(VoteTest, MapPanelKeepsItsSelectionOnlyForTheSameMap) {
    const struct {
        const char* name;
        std::vector<std::string> next;
        int32_t selection;
    } cases[] = {
        {"same list", {"m0", "m1", "m2"}, 1},
        {"same map in its row, others changed", {"x0", "m1"}, 1},
        {"another map in the row", {"m0", "m2", "m1"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapList(3, {"m0", "m1", "m2"});
        MapPanel().Open();
        List(MapPanel(), LIST_ROW_CLICKED, 1);
        ASSERT_EQ(MapPanel().GetSelection(), 1);
        MapList(static_cast<int>(c.next.size()), c.next);
        EXPECT_EQ(MapPanel().GetSelection(), c.selection);
        EXPECT_EQ(OkEnabled(MapPanel()), c.selection >= 0);
        MapPanel().Close(0);
        const std::vector<std::vector<uint8_t>> sent =
            c.selection >= 0 ? std::vector<std::vector<uint8_t>>{{MID_VOTE_MAP, 1}} : std::vector<std::vector<uint8_t>>{};
        EXPECT_EQ(Sent(), sent);
        engine.ClearClientMessages();
    }
}

TEST_F(VoteTest, KickPanelSelectsOnlyPlayersPresent) {
    Player(3, "Three");
    Player(5, "Five", false);
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> clicks;  // kind, row
        int32_t selection;
        bool ok;
        bool open;
        std::vector<std::vector<uint8_t>> sent;
    };
    const Case cases[] = {
        {"a dash row selects nothing", {{LIST_ROW_CLICKED, 5}}, -1, false, true, {}},
        {"a player's row", {{LIST_ROW_CLICKED, 3}}, 3, true, true, {}},
        {"a dash row keeps the selection", {{LIST_ROW_CLICKED, 3}, {LIST_ROW_CLICKED, 5}}, 3, true, true, {}},
        {"double-click on a dash sends the earlier one",
         {{LIST_ROW_CLICKED, 3}, {LIST_ROW_DOUBLE_CLICKED, 5}},
         3,
         true,
         false,
         {{MID_VOTE_KICK, 3}}},
        {"double-click on a dash without one sends nothing", {{LIST_ROW_DOUBLE_CLICKED, 5}}, -1, false, false, {}},
        {"double-click on a player", {{LIST_ROW_DOUBLE_CLICKED, 3}}, 3, true, false, {{MID_VOTE_KICK, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        KickPanel().Open();
        EXPECT_EQ(KickPanel().GetList()->GetRowCount(), 24);
        EXPECT_EQ(RowText(KickPanel(), 3), "Three");
        EXPECT_EQ(RowText(KickPanel(), 5), "-");
        for (const auto& [kind, row] : c.clicks) List(KickPanel(), kind, row);
        EXPECT_EQ(KickPanel().GetSelection(), c.selection);
        EXPECT_EQ(OkEnabled(KickPanel()), c.ok);
        EXPECT_EQ(KickPanel().IsVisible(), c.open);
        EXPECT_EQ(Sent(), c.sent);
        if (KickPanel().IsVisible()) KickPanel().Close(1);
    }
}

TEST_F(VoteTest, KickPanelDropsAPlayerWhoLeftWithinAQuarterSecond) {
    OtherPlayerClient* three = Player(3, "Three");
    KickPanel().Open();
    Frame();
    List(KickPanel(), LIST_ROW_CLICKED, 3);
    ASSERT_TRUE(OkEnabled(KickPanel()));
    three->SetModelObject(nullptr);
    core().SetTime(100.1f);
    Frame();
    EXPECT_EQ(KickPanel().GetSelection(), 3) << "not yet refreshed";
    core().SetTime(100.25f);
    Frame();
    EXPECT_EQ(KickPanel().GetSelection(), -1);
    EXPECT_FALSE(OkEnabled(KickPanel()));
    EXPECT_EQ(RowText(KickPanel(), 3), "-");
    KickPanel().Close(0);
    EXPECT_TRUE(Sent().empty());

    // Opened again in a game on another server, whose clock starts again from 0.
    core().SetTime(2.0f);
    OtherPlayerClient* four = Player(4, "Four");
    KickPanel().Open();
    Frame();
    List(KickPanel(), LIST_ROW_CLICKED, 4);
    ASSERT_TRUE(OkEnabled(KickPanel()));
    four->SetModelObject(nullptr);
    core().SetTime(2.25f);
    Frame();
    EXPECT_EQ(KickPanel().GetSelection(), -1);
    EXPECT_EQ(RowText(KickPanel(), 4), "-");
    KickPanel().Close(0);
    EXPECT_TRUE(Sent().empty());
}

// A player who leaves frees his index for the next to join: the selection
// follows the player selected, not the index, both at the refresh and when OK
// is pressed before it.
TEST_F(VoteTest, KickPanelSelectionFollowsThePlayerNotTheIndex) {
    struct Case {
        const char* name;
        bool replaced;     // Three left and Other took index 3
        float okAt;        // when OK is pressed
        int32_t selection; // just before OK
        std::vector<std::vector<uint8_t>> sent;
    };
    const Case cases[] = {
        {"the same player, refreshed", false, 100.3f, 3, {{MID_VOTE_KICK, 3}}},
        {"another player at the index, refreshed", true, 100.3f, -1, {}},
        {"another player at the index, OK before the refresh", true, 100.1f, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetTime(100.0f);
        engine.ClearClientMessages();
        OtherPlayerClient* three = Player(3, "Three");
        KickPanel().Open();
        Frame();
        List(KickPanel(), LIST_ROW_CLICKED, 3);
        ASSERT_EQ(KickPanel().GetSelection(), 3);
        if (c.replaced) {
            three->SetModelObject(nullptr);
            Player(3, "Other");
        }
        core().SetTime(c.okAt);
        Frame();
        EXPECT_EQ(KickPanel().GetSelection(), c.selection);
        EXPECT_EQ(OkEnabled(KickPanel()), c.selection >= 0);
        KickPanel().Close(0);
        EXPECT_EQ(Sent(), c.sent);
    }
}

// The players of the next level are handed their indices anew: a kick panel
// left open over a level change must not vote against whoever holds the
// selected index there, whether the clock goes on or starts again.
TEST_F(VoteTest, KickPanelForgetsItsSelectionWhenTheWorldIsLeft) {
    for (const float nextClock : {100.1f, 1.0f}) {
        SCOPED_TRACE(nextClock);
        core().SetTime(100.0f);
        engine.ClearClientMessages();
        Player(3, "Three");
        KickPanel().Open();
        Frame();
        List(KickPanel(), LIST_ROW_CLICKED, 3);
        ASSERT_EQ(KickPanel().GetSelection(), 3);
        shell->OnExitWorld();
        core().SetTime(nextClock);
        Player(3, "Other");  // the next level's holder of index 3
        Frame();
        EXPECT_EQ(KickPanel().GetSelection(), -1);
        EXPECT_FALSE(OkEnabled(KickPanel()));
        EXPECT_EQ(RowText(KickPanel(), 3), "Other") << "the rows show the next level's players";
        KickPanel().Close(0);
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(VoteTest, PanelsCentredAtHalfTheScreenAndTakeTheInput) {
    struct Case {
        int32_t width, height;
        Rect rect;
    };
    for (const Case& c : {Case{1024, 768, Rect{256, 192, 512, 384}}, Case{640, 480, Rect{160, 120, 320, 240}},
                          Case{801, 601, Rect{200, 150, 400, 300}}}) {
        SCOPED_TRACE(c.width);
        SetScreen(c.width, c.height);
        for (VotePanel* panel : {static_cast<VotePanel*>(&MapPanel()), static_cast<VotePanel*>(&KickPanel())}) {
            shell->m_CommandInputEnabled = 1;
            panel->Open();
            const Rect& r = panel->GetRect();
            EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.w, r.h}), (std::vector<int32_t>{c.rect.x, c.rect.y, c.rect.w, c.rect.h}));
            EXPECT_EQ(shell->m_CommandInputEnabled, 0);
            EXPECT_TRUE(GuiCursor::IsActive());
            // Buttons at the bottom, OK on the right, the list above them.
            const Rect& ok = panel->GetOkButton()->GetRect();
            const Rect& cancel = panel->GetCancelButton()->GetRect();
            const Rect& list = panel->GetList()->GetRect();
            EXPECT_EQ(ok.y, cancel.y);
            EXPECT_GT(ok.x, cancel.x);
            EXPECT_LT(list.y + list.h, ok.y);
            panel->Close(1);
            EXPECT_FALSE(GuiCursor::IsActive()) << "the HUD's cursor mode again";
        }
    }
}

TEST_F(VoteTest, VoteCommandTogglesTheMenuOfTheMoment) {
    VoteMenu::OpenMenu();
    EXPECT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetVoteMenu());
    EXPECT_STREQ(VoteMenu::GetVoteMenu()->title, "Call a vote");
    EXPECT_EQ(VoteMenu::GetVoteMenu()->count, 2);
    VoteMenu::OpenMenu();
    EXPECT_EQ(g_pChoicePopup->GetMenu(), nullptr);

    Dispatch(MID_VOTE_MAP, {1, 0}, "worlds/b");
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: change the map to worlds/b?");
    EXPECT_FLOAT_EQ(VoteMenu::GetNoticeExpiry(), 130.0f);
    EXPECT_EQ(CallsOf({"HUD_ShowVoteIcon"}), std::vector<std::string>{"HUD_ShowVoteIcon 0 30"});
    core().SetTime(129.9f);
    VoteMenu::OpenMenu();
    ASSERT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetYesNoMenu());
    EXPECT_STREQ(VoteMenu::GetYesNoMenu()->title, "Vote: change the map to worlds/b?");
    EXPECT_STREQ(VoteMenu::GetYesNoMenu()->items[0], "Yes");
    EXPECT_STREQ(VoteMenu::GetYesNoMenu()->items[1], "No");
    VoteMenu::OpenMenu();
    EXPECT_EQ(g_pChoicePopup->GetMenu(), nullptr);
    core().SetTime(130.0f);
    VoteMenu::OpenMenu();
    EXPECT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetVoteMenu());
    g_pChoicePopup->Close(-1);

    // A tally update is no new vote.
    Dispatch(MID_VOTE_MAP, {2, 0}, "worlds/c");
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: change the map to worlds/b?");
}

TEST_F(VoteTest, ChoicesOpenPanelsAndSendVotes) {
    struct Case {
        const char* name;
        bool yesNo;
        int32_t choice;
        std::vector<std::vector<uint8_t>> sent;
        bool mapOpen, kickOpen;
    };
    const Case cases[] = {
        {"map", false, 0, {}, true, false},
        {"player", false, 1, {}, false, true},
        {"vote menu cancelled", false, -1, {}, false, false},
        {"yes", true, 0, {{MID_VOTE_YES}}, false, false},
        {"no", true, 1, {{MID_VOTE_NO}}, false, false},
        {"yes/no cancelled", true, -1, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearClientMessages();
        if (c.yesNo) VoteMenu::OnKickVoteStarted("Bob");
        VoteMenu::OpenMenu();
        ASSERT_EQ(g_pChoicePopup->GetMenu(), c.yesNo ? VoteMenu::GetYesNoMenu() : VoteMenu::GetVoteMenu());
        g_pChoicePopup->Close(c.choice);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(MapPanel().IsVisible(), c.mapOpen);
        EXPECT_EQ(KickPanel().IsVisible(), c.kickOpen);
        MapPanel().Hide();
        KickPanel().Hide();
        GuiCursor::SetActive(false);
        core().SetTime(core().Time() + 31.0f);
    }
}

TEST_F(VoteTest, MessageObjectsNotMadeSendNothing) {
    MapList(3, {"a", "b", "c"});
    core().SetCreateMessageFails(true);
    MapPanel().Open();
    List(MapPanel(), LIST_ROW_DOUBLE_CLICKED, 2);
    EXPECT_FALSE(MapPanel().IsVisible()) << "the panel closes as usual";
    VoteMenu::OnYesNoChoice(nullptr, nullptr, 0);
    VoteMenu::OnYesNoChoice(nullptr, nullptr, 1);
    core().SetCreateMessageFails(false);
    EXPECT_TRUE(engine.ClientMessages().empty());
}

TEST_F(VoteTest, NoticeNamesAreTextNeverFormats) {
    struct Case {
        const char* name;
        bool kick;
        const char* who;
        std::string notice;
        const char* icon;
    };
    const std::string longName(400, 'x');
    const Case cases[] = {
        {"map", false, "worlds/a", "Vote: change the map to worlds/a?", "HUD_ShowVoteIcon 0 30"},
        {"map name holding directives", false, "%s%n%d", "Vote: change the map to %s%n%d?", "HUD_ShowVoteIcon 0 30"},
        // Drawn, a backslash would start a colour code and hide the letter after it.
        {"map with backslashes", false, "worlds\\base", "Vote: change the map to worlds/base?", "HUD_ShowVoteIcon 0 30"},
        {"kick", true, "Bob", "Vote: kick Bob?", "HUD_ShowVoteIcon 1 30"},
        {"no name", true, nullptr, "Vote: kick ????", "HUD_ShowVoteIcon 1 30"},
        {"empty name", true, "", "Vote: kick ????", "HUD_ShowVoteIcon 1 30"},
        {"empty map name", false, "", "Vote: change the map to ????", "HUD_ShowVoteIcon 0 30"},
        {"cut to 255", true, longName.c_str(), ("Vote: kick " + longName).substr(0, 255), "HUD_ShowVoteIcon 1 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace().clear();
        if (c.kick)
            VoteMenu::OnKickVoteStarted(c.who);
        else
            VoteMenu::OnMapVoteStarted(c.who);
        EXPECT_EQ(VoteMenu::GetNotice(), c.notice);
        EXPECT_EQ(CallsOf({"HUD_ShowVoteIcon"}), std::vector<std::string>{c.icon});
    }
    // Through the dispatch: the HUD's line and the notice.
    trace().clear();
    Dispatch(MID_VOTE_MAP, {1, 0}, "%s%n");
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: change the map to %s%n?");
    // A kick vote on a client index with no character at all, or on the free
    // index of a player who left (whose record reads as the default "Player").
    Dispatch(MID_VOTE_KICK, {200, 1, 0});
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: kick ????");
    Player(5, "Eve");
    Dispatch(MID_PLAYER_LEFT, {5});
    trace().clear();
    Dispatch(MID_VOTE_KICK, {5, 1, 0});
    EXPECT_STREQ(VoteMenu::GetNotice(), "Vote: kick ????");
    EXPECT_EQ(CallsOf({"HUD_ShowVoteText"}), std::vector<std::string>{"HUD_ShowVoteText Vote: kick ? Yes %d, no %d 30"});
}

TEST_F(VoteTest, ResultShowsTheTalliesForTenSeconds) {
    struct Case {
        uint8_t failed;
        int8_t yes, no;
        const char* line;
    };
    for (const Case& c : {Case{1, 2, 3, "HUD_ShowVoteText The vote failed (2 yes, 3 no) 10"},
                          Case{0, 4, 1, "HUD_ShowVoteText The vote passed (4 yes, 1 no) 10"},
                          Case{7, -1, 0, "HUD_ShowVoteText The vote failed (-1 yes, 0 no) 10"}}) {
        trace().clear();
        shell->m_VoteYes = c.yes;
        shell->m_VoteNo = c.no;
        const int32_t strings = Strings();
        Dispatch(MID_VOTE_RESULT, {c.failed});
        EXPECT_EQ(CallsOf({"HUD_ShowVoteText"}), std::vector<std::string>{c.line});
        EXPECT_EQ(Strings(), strings);
    }
    // The running vote's notice is kept.
    VoteMenu::OnMapVoteStarted("worlds/a");
    Dispatch(MID_VOTE_RESULT, {0});
    EXPECT_FLOAT_EQ(VoteMenu::GetNoticeExpiry(), 130.0f);
}

// Thrown out of the server with a panel open: the front end comes back
// without it, and with the cursor and input it has on its own.
TEST_F(VoteTest, ADisconnectionClosesTheInGamePanels) {
    engine.SetConnected(true);
    shell->OnEvent(1, 93);
    const bool frontEndCursor = GuiCursor::IsActive();
    const int32_t frontEndInput = shell->m_CommandInputEnabled;
    struct Case {
        const char* name;
        InGamePanel* panel;
    };
    const Case cases[] = {{"map panel", &MapPanel()}, {"kick panel", &KickPanel()}, {"players window", g_pPlayerInfoWindow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.panel, nullptr);
        c.panel->Open();
        ASSERT_TRUE(c.panel->IsVisible());
        engine.ClearClientMessages();
        shell->OnEvent(1, 93);
        EXPECT_FALSE(c.panel->IsVisible());
        EXPECT_EQ(GuiCursor::IsActive(), frontEndCursor);
        EXPECT_EQ(shell->m_CommandInputEnabled, frontEndInput);
        EXPECT_TRUE(Sent().empty()) << "closed as cancelled";
    }
}


// The maps are the server's: after a disconnection the map panel of the next
// game offers none of them, so a row clicked there cannot vote for a map by
// the old server's numbering, until the new server sends its own list.
TEST_F(VoteTest, ADisconnectionForgetsTheMapListOfTheServerLeft) {
    MapList(3, {"worlds/a", "worlds/b", "worlds/c"});
    engine.SetConnected(true);
    shell->OnEvent(1, 93);
    EXPECT_EQ(VoteMapList::GetCount(), 0);
    MapPanel().Open();
    EXPECT_EQ(MapPanel().GetList()->GetRowCount(), 0);
    List(MapPanel(), LIST_ROW_DOUBLE_CLICKED, 1);
    EXPECT_TRUE(Sent().empty());
}

// A vote of the server left behind is over for this client: back in a game
// (this server or another) within its 30 s, the Vote command calls a vote
// again instead of offering yes and no on the old question, where a yes
// would count for whatever vote the new server runs.
TEST_F(VoteTest, ADisconnectionEndsTheVoteOfTheServerLeft) {
    engine.SetConnected(true);
    for (uint8_t id : {MID_VOTE_MAP, MID_VOTE_KICK}) {
        SCOPED_TRACE(id);
        core().SetTime(100.0f);
        if (id == MID_VOTE_MAP) Dispatch(id, {1, 0}, "worlds/b");
        else Dispatch(id, {3, 1, 0});
        ASSERT_FLOAT_EQ(VoteMenu::GetNoticeExpiry(), 130.0f);
        ASSERT_EQ(VoteLine().size(), 1u);
        Dispatch(MID_VOTE_NO, {3});
        trace().clear();
        shell->OnEvent(1, 93);
        EXPECT_EQ(CallsOf({"HUD_ShowVoteIcon"}), std::vector<std::string>{"HUD_ShowVoteIcon -1 0"});
        // Nor is its question, with the tallies, left on the HUD.
        for (float now : {110.0f, 5.0f}) {
            core().SetTime(now);
            EXPECT_TRUE(VoteLine().empty()) << now;
        }
        GUI_ShowInGame();
        GuiCursor::SetActive(false);
        core().SetTime(110.0f);
        VoteMenu::OpenMenu();
        EXPECT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetVoteMenu());
        g_pChoicePopup->Close(-1);
        // Joined while the next server's vote runs, only its own counts are shown.
        engine.SetConnected(true);
        trace().clear();
        Dispatch(MID_VOTE_YES, {2});
        Dispatch(MID_VOTE_RESULT, {0});
        EXPECT_EQ(CallsOf({"HUD_ShowVoteText"}),
                  std::vector<std::string>{"HUD_ShowVoteText The vote passed (2 yes, 0 no) 10"});
    }
}

// A menu of the choice pop-up open at the disconnection: closed as cancelled,
// so the digit keys select weapons again in the next game.
TEST_F(VoteTest, ADisconnectionClosesTheChoiceMenuAndFreesTheDigitKeys) {
    engine.SetConnected(true);
    engine.SetDeviceBindings(1, {{"3", {42}}, {"W", {1}}});
    struct Case {
        const char* name;
        void (*open)();
    };
    const Case cases[] = {
        {"vote menu", [] { VoteMenu::OpenMenu(); }},
        {"yes/no menu",
         [] {
             VoteMenu::OnMapVoteStarted("worlds/a");
             VoteMenu::OpenMenu();
         }},
        {"radio menu", [] { QuickMessageMenu::Open(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_ShowInGame();  // back from the front end the last case left
        GuiCursor::SetActive(false);
        c.open();
        ASSERT_NE(g_pChoicePopup->GetMenu(), nullptr);
        ASSERT_TRUE(g_MaskedCommands.Test(42));
        engine.ClearClientMessages();
        shell->OnEvent(1, 93);
        EXPECT_EQ(g_pChoicePopup->GetMenu(), nullptr);
        shell->Update();  // the frame that leaves the server
        shell->Update();
        EXPECT_FALSE(g_MaskedCommands.Test(42));
        EXPECT_TRUE(Sent().empty()) << "no vote or radio line sent";
    }
}

// The specialty or team menu open at the disconnection: the next game does not
// start with it up over the HUD.
TEST_F(VoteTest, ADisconnectionClosesTheSelectionMenus) {
    engine.SetConnected(true);
    shell->OnEvent(1, 93);
    const bool frontEndCursor = GuiCursor::IsActive();
    struct Case {
        const char* name;
        Widget* menu;
    };
    const Case cases[] = {{"specialty menu", g_pSpecialtyMenu}, {"team menu", g_pTeamMenu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.menu, nullptr);
        GUI_ShowInGame();
        c.menu->Show();
        ASSERT_TRUE(c.menu->IsVisible());
        engine.ClearClientMessages();
        shell->OnEvent(1, 93);
        EXPECT_EQ(GuiCursor::IsActive(), frontEndCursor);
        GUI_ShowInGame();  // the next game
        EXPECT_FALSE(c.menu->IsVisible());
        EXPECT_TRUE(Sent().empty()) << "closed without a choice";
    }
}

// A level change cuts the running vote short (the server says it failed): the
// next level neither keeps its yes/no menu up, masking the digit keys and
// sending a yes or no for a vote that is over, nor offers that menu again
// for the rest of the 30 s in place of calling a vote; the result stays shown.
TEST_F(VoteTest, ALevelChangeEndsTheVoteItCutShort) {
    engine.SetConnected(true);
    engine.SetDeviceBindings(1, {{"3", {42}}, {"W", {1}}});
    struct Case {
        const char* name;
        bool menuOpen;
    };
    for (const Case& c : {Case{"yes/no menu open", true}, Case{"yes/no menu closed", false}}) {
        SCOPED_TRACE(c.name);
        GUI_ShowInGame();
        GuiCursor::SetActive(false);
        core().SetTime(100.0f);
        Dispatch(MID_VOTE_MAP, {1, 0}, "worlds/b");
        if (c.menuOpen) {
            VoteMenu::OpenMenu();
            ASSERT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetYesNoMenu());
            ASSERT_TRUE(g_MaskedCommands.Test(42));
        }
        engine.ClearClientMessages();
        Dispatch(MID_VOTE_RESULT, {1});
        trace().clear();
        Dispatch(MID_WORLD_RESET, {});
        shell->OnExitWorld();
        EXPECT_EQ(g_pChoicePopup->GetMenu(), nullptr);
        EXPECT_EQ(CallsOf({"HUD_ShowVoteIcon"}), std::vector<std::string>{"HUD_ShowVoteIcon -1 0"});
        shell->SetWorldActive(1);  // the next level entered
        shell->Update();
        shell->Update();
        EXPECT_FALSE(g_MaskedCommands.Test(42)) << "the digit keys select weapons again";
        EXPECT_TRUE(Sent().empty()) << "no yes or no sent";
        core().SetTime(105.0f);
        EXPECT_EQ(VoteLine().size(), 1u) << "the result is still shown";
        GUI_ShowInGame();
        GuiCursor::SetActive(false);
        VoteMenu::OpenMenu();
        EXPECT_EQ(g_pChoicePopup->GetMenu(), VoteMenu::GetVoteMenu());
        g_pChoicePopup->Close(-1);
    }
}

}  // namespace
