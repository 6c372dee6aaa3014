// The status board's table and panels, the scoreboard and the heartbeat icons
// on the draw log, the slot lists under the mouse, and the team roster screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_roster.h"
#include "clientshell/other_player_client.h"
#include "clientshell/status_board.h"
#include "common/client_services.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/hud_fixture.h"
#include "tests/clientshell/widget_lib_fixture.h"
#include "tests/support/described_object.h"

namespace {

using gui_draw_lines::Format;

// Every notification a panel hears, as text.
class RecordingPanel : public StatusBoardPanel {
public:
    // The log is borrowed and must outlive the panel. No test registers a panel by hand: building
    // one is enough to hear the board, and deleting it ends that.
    explicit RecordingPanel(std::vector<std::string>* log) : StatusBoardPanel(nullptr, 0, nullptr), m_Log(log) {}
    void OnTeamCount(int32_t count) override { Add(Format("count %d", count)); }
    // Reads the team back from the table during the notice, so the recorded text shows whether the
    // row was updated before or after the panels were told. The row must lie inside the table,
    // since GetRow gives null otherwise.
    void OnClientChanged(int32_t row) override { Add(Format("changed %d team %d", row, StatusBoard_GetRow(row)->team)); }
    void OnClientRemoved(int32_t row) override { Add(Format("removed %d", row)); }
    void OnClientTeamChanged(int32_t row, int32_t old, int32_t now) override {
        Add(Format("team %d %d>%d", row, old, now));
    }
    void OnClientSpecialtyChanged(int32_t row, int32_t old, int32_t now) override {
        // The row still holds the old value while the panels hear of the change.
        Add(Format("specialty %d %d>%d stored %d", row, old, now, StatusBoard_GetRow(row)->specialty));
    }
    void OnSecurityCamBound(int32_t id) override { Add(Format("camera %d", id)); }
    void Refresh() override { Add("refresh"); }

private:
    void Add(const std::string& line) { m_Log->push_back(line); }
    // Not owned. It points at the test's own vector, so several panels can write to separate logs.
    std::vector<std::string>* m_Log;
};

// Copies a team's member rows in list order, so a test can compare them as one value. The team
// must be in the table: GetTeam answers null for others and this does not check.
std::vector<int32_t> Members(int32_t team) {
    const StatusBoardTeam* record = StatusBoard_GetTeam(team);
    return std::vector<int32_t>(record->members, record->members + record->memberCount);
}

// Runs the table functions with one listening panel. The table is module state shared by the whole
// process, so it is reset both before and after each test, or rows of one test would show up in
// the next.
class StatusBoardTableTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        StatusBoard_ResetModuleState();
        // Made after the reset, so the panel starts with an empty table and its log holds only
        // what the test itself causes.
        panel = new RecordingPanel(&log);
    }
    void TearDown() override {
        // The panel goes before the module state is reset and the engine fixture is taken down, so
        // neither step can reach a deleted listener.
        delete panel;
        StatusBoard_ResetModuleState();
        BoundEngineTest::TearDown();
    }
    // Hands over the notices since the last call and leaves the log empty. The vector object
    // itself stays in place, so the pointer held by the panel remains good.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    // Reads the reported errors as "owner: text" and clears them, so a second call gives only
    // newer ones. Anything else wanted from an error, such as its file, has to be read before
    // this.
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& e : core().Errors()) out.push_back(e.owner + ": " + e.text);
        core().ClearErrors();
        return out;
    }

    std::vector<std::string> log;
    RecordingPanel* panel = nullptr;
};

TEST_F(StatusBoardTableTest, HealthStates) {
    // The pairs sit on both sides of each limit: above 75 is state 0, 41 to 75 is 1, 1 to 40 is 2,
    // and zero or less is 3.
    const struct {
        int32_t health, state;
    } cases[] = {{76, 0}, {75, 1}, {41, 1}, {40, 2}, {1, 2}, {0, 3}, {-5, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusBoard_SetClientHealth(3, c.health), c.state) << c.health;
        EXPECT_EQ(StatusBoard_GetRow(3)->healthState, c.state);
    }
    // A row outside the table still answers the state and stores nothing.
    EXPECT_EQ(StatusBoard_SetClientHealth(-1, 50), 1);
    // Row 36 is the first index past the end of the table; 35 is the last valid one.
    EXPECT_EQ(StatusBoard_SetClientHealth(36, 50), 1);
}

TEST_F(StatusBoardTableTest, RowsJoinLeaveAndSwitchTeamsTellingThePanelsInOrder) {
    StatusBoard_SetTeamCount(2);
    // The arguments are row, team, specialty and name. Row 7 therefore starts with specialty 3,
    // which the specialty notice further down reports as the old value.
    StatusBoard_AddClient(4, 0, 2, "Four");
    StatusBoard_AddClient(7, 0, 3, "Seven");
    StatusBoard_AddClient(9, 0, 1, "Nine");
    EXPECT_EQ(Members(0), (std::vector<int32_t>{4, 7, 9}));
    EXPECT_STREQ(StatusBoard_GetRow(7)->name, "Seven");
    // Drops the notices of the joins, so the next comparison sees those of the team switch alone.
    Take();

    // The row leaves its list (the later ones move up), then joins the new one.
    StatusBoard_SetClientTeam(4, 1);
    // The order matters to a panel: it first forgets the row, then hears of it again with team 1
    // already stored, and last gets the old and new team side by side.
    EXPECT_EQ(Take(), (std::vector<std::string>{"removed 4", "changed 4 team 1", "team 4 0>1"}));
    EXPECT_EQ(Members(0), (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(Members(1), (std::vector<int32_t>{4}));

    // A row arriving again with another team is listed once, under that team.
    StatusBoard_AddClient(9, 1, 5, "Nine");
    // Before this second arrival row 9 was in team 0, as {7, 9}. It has to be taken out there
    // before it is appended behind row 4 in team 1.
    EXPECT_EQ(Members(0), (std::vector<int32_t>{7}));
    EXPECT_EQ(Members(1), (std::vector<int32_t>{4, 9}));
    EXPECT_EQ(StatusBoard_GetRow(9)->team, 1);
    // The same row with the same team once more must not be appended twice.
    StatusBoard_AddClient(9, 1, 5, "Nine");
    EXPECT_EQ(Members(1), (std::vector<int32_t>{4, 9}));
    Take();

    StatusBoard_SetClientSpecialty(7, 6);
    EXPECT_EQ(Take(), (std::vector<std::string>{"specialty 7 3>6 stored 3"}));
    EXPECT_EQ(StatusBoard_GetRow(7)->specialty, 6);

    StatusBoard_RemoveClient(7);
    EXPECT_EQ(Take(), (std::vector<std::string>{"removed 7"}));
    // Row 7 was the last one in team 0, because 4 and 9 had moved to team 1 before.
    EXPECT_TRUE(Members(0).empty());
    // Removing a row in no team changes only its team and still tells the panels.
    StatusBoard_RemoveClient(7);
    EXPECT_EQ(Take(), (std::vector<std::string>{"removed 7"}));
    EXPECT_EQ(StatusBoard_GetRow(7)->team, -1);
    EXPECT_EQ(Members(1), (std::vector<int32_t>{4, 9}));
}

TEST_F(StatusBoardTableTest, RowsAndTeamsOutsideTheTableAreIgnored) {
    // With the full four teams in use, team 4 is the first index that is out of range whatever the
    // team count.
    StatusBoard_SetTeamCount(4);
    Take();
    StatusBoard_AddClient(36, 0, 0, "Over");
    StatusBoard_AddClient(-1, 0, 0, "Under");
    StatusBoard_AddClient(3, 4, 0, "Team4");
    StatusBoard_AddClient(3, -1, 0, "NoTeam");
    StatusBoard_SetClientTeam(36, 1);
    StatusBoard_SetClientTeam(3, 4);
    StatusBoard_SetClientSpecialty(-1, 2);
    StatusBoard_RemoveClient(36);
    StatusBoard_SetTeamName(4, "Four");
    StatusBoard_SetClientName(-1, "x");
    StatusBoard_SetClientStatus(36, 1, 2, 3);
    // An ignored call must also be silent. A notice for row 36 would send a panel to a row that
    // GetRow answers with null.
    EXPECT_TRUE(Take().empty());
    for (int32_t t = 0; t < 4; ++t) EXPECT_TRUE(Members(t).empty());
    // Row 3 itself is valid and was refused only because of the teams 4 and -1, so it must still
    // be in no team.
    EXPECT_EQ(StatusBoard_GetRow(3)->team, -1);
    EXPECT_EQ(StatusBoard_GetRow(36), nullptr);
    EXPECT_EQ(StatusBoard_GetTeam(4), nullptr);
}

TEST_F(StatusBoardTableTest, TeamCountAboveFourIsReportedAndEveryRowLosesItsTeam) {
    StatusBoard_SetTeamCount(2);
    StatusBoard_SetTeamName(1, "A name longer than thirty-one characters");
    // A team name keeps 31 characters and the rest is cut off: the stored text ends with the first
    // letter of "characters".
    EXPECT_STREQ(StatusBoard_GetTeam(1)->name, "A name longer than thirty-one c");
    StatusBoard_AddClient(2, 1, 0, "Two");
    Take();
    core().ClearErrors();
    // If the board reported its error without setting a location of its own, this stale file name
    // would turn up in the check on status_board.cpp below.
    engine.SetErrorLocation("elsewhere.cpp", 1);  // an earlier report's place
    StatusBoard_SetTeamCount(6);
    // Six is cut down to the four the table can hold. The call still goes through instead of being
    // refused.
    EXPECT_EQ(StatusBoard_GetTeamCount(), 4);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_NE(core().Errors()[0].file.find("status_board.cpp"), std::string::npos) << core().Errors()[0].file;
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"gui_statusboard: Statusboard max teams exceeded (4)"}));
    // The rows lose their teams without a "removed" notice each. The count alone tells a panel to
    // drop everything it lists.
    EXPECT_EQ(Take(), (std::vector<std::string>{"count 4"}));
    EXPECT_EQ(StatusBoard_GetRow(2)->team, -1);
    // Setting the count starts the teams afresh: the name given to team 1 before is gone along
    // with its members.
    EXPECT_STREQ(StatusBoard_GetTeam(1)->name, "");
    EXPECT_TRUE(Members(1).empty());
}

TEST_F(StatusBoardTableTest, APanelDestroyedHearsNothingMore) {
    std::vector<std::string> other;
    // The second panel has a log of its own, so the test can tell which of the two heard a notice.
    auto* second = new RecordingPanel(&other);
    StatusBoard_OnSecurityCamBound(3);
    StatusBoard_Refresh();
    EXPECT_EQ(other, (std::vector<std::string>{"camera 3", "refresh"}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"camera 3", "refresh"}));
    delete second;
    StatusBoard_Refresh();
    EXPECT_EQ(Take(), (std::vector<std::string>{"refresh"}));
    StatusBoard_SetLocalClient(-3);
    // A negative local client is stored as -1, so "no local row" has a single value to compare
    // with.
    EXPECT_EQ(StatusBoard_GetLocalClient(), -1);
}

// ---------------------------------------------------------------------------
// The viewpoint lists

class ViewpointListTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        // The reset comes before the list is built, since the list listens to the board from its
        // construction on and a later reset could undo that.
        StatusBoard_ResetModuleState();
        list = new ViewpointList(parent);
        list->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);  // as its screen shows it
        // Room for two lists of twelve rows, one under the other, plus one pixel at the top and
        // one at the bottom. The first list therefore starts at y 21, and the click test relies on
        // it.
        list->SetRect(Rect{10, 20, 200, 2 * 12 * SlotList::RowHeight() + 2});
        StatusBoard_SetTeamCount(2);
    }
    void TearDown() override {
        StatusBoard_ResetModuleState();
        WidgetLibTest::TearDown();
    }
    // Collects the ids in slot order from the first (team-mates, 0) or second (cameras, 1) list.
    // The slots exist even when free, so the used flag decides which ones count.
    std::vector<int32_t> Ids(int32_t which) {
        std::vector<int32_t> out;
        SlotList* slots = list->GetList(which);
        for (int32_t i = 0; i < slots->GetCount(); ++i)
            if (slots->GetSlot(i)->flags & kViewModeUsed) out.push_back(slots->GetSlot(i)->id);
        return out;
    }
    ViewpointList* list = nullptr;
};

TEST_F(ViewpointListTest, TeamMatesFollowTheTableAndTheIntelligenceOfficerSwitch) {
    StatusBoard_AddClient(5, 1, 0, "Local");
    StatusBoard_AddClient(2, 1, 0, "Mate");
    StatusBoard_AddClient(8, 0, 0, "Enemy");
    // The local row is told without a notice: the list waits for the next change.
    StatusBoard_SetLocalClient(5);
    EXPECT_TRUE(Ids(0).empty());
    // Specialty 3 does not open the team-mates list. This call is a change that the list hears of,
    // so an empty result here is a decision and not merely a missing notice.
    StatusBoard_SetClientSpecialty(5, 3);
    EXPECT_TRUE(Ids(0).empty());
    // Specialty 7 switches the list on. The row still stores 3 while this notice is out, so a list
    // that read the row back instead of taking the new value would stay empty.
    StatusBoard_SetClientSpecialty(5, 7);
    // Neither the local row 5 nor row 8 of the other team is listed.
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{2}));
    const ViewMode& slot = *list->GetList(0)->GetSlot(0);
    EXPECT_EQ(slot.kind, kViewKindClient);
    EXPECT_EQ(slot.text, "Mate");

    StatusBoard_AddClient(9, 1, 0, "Joins");
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{2, 9}));
    // A team-mate removed leaves the list at once.
    StatusBoard_RemoveClient(2);
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{9}));
    // A team-mate who changes sides has to go as well, not only one who is removed.
    StatusBoard_SetClientTeam(9, 0);
    EXPECT_TRUE(Ids(0).empty());
}

// The local row leaving every team (gone to watch) takes its team-mates off
// the list at once, as if it had never been on a team; joining a team again
// lists that team's members.
TEST_F(ViewpointListTest, TheLocalRowLeavingItsTeamEmptiesTheTeamMates) {
    // Here the local row is set before it arrives, so its own arrival with specialty 7 already
    // counts and no later specialty change is needed.
    StatusBoard_SetLocalClient(5);
    StatusBoard_AddClient(5, 1, 7, "Local");
    StatusBoard_AddClient(2, 1, 0, "Mate");
    StatusBoard_AddClient(8, 0, 0, "Enemy");
    // The rest of the test means nothing if the list was never filled, hence the assert.
    ASSERT_EQ(Ids(0), (std::vector<int32_t>{2}));
    StatusBoard_RemoveClient(5);
    EXPECT_TRUE(Ids(0).empty());
    // Back on team 0, where row 8 is now a team-mate and row 2 is not.
    StatusBoard_AddClient(5, 0, 7, "Local");
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{8}));
    // A move to another team lists the new team's members only.
    StatusBoard_SetClientTeam(5, 1);
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{2}));
}

TEST_F(ViewpointListTest, TheThirteenthEntryOfAListIsReportedAndLeftOut) {
    StatusBoard_SetLocalClient(0);
    StatusBoard_AddClient(0, 1, 7, "Local");
    core().ClearErrors();
    // Rows 1 to 12 take the twelve slots. Row 13 finds none free, so it is reported and the first
    // twelve stay as they were.
    for (int32_t row = 1; row <= 13; ++row) StatusBoard_AddClient(row, 1, 0, "Mate");
    EXPECT_EQ(Ids(0).size(), 12u);
    EXPECT_EQ(Ids(0).back(), 12);
    ASSERT_FALSE(core().Errors().empty());
    EXPECT_EQ(core().Errors().back().text, "ViewpointList::AllocItem: numslots (12) exceeded");

    // The cameras have twelve slots of their own. The full team-mates list takes nothing from
    // them.
    for (int32_t id = 0; id < 12; ++id) StatusBoard_OnSecurityCamBound(id);
    StatusBoard_OnSecurityCamBound(5);  // bound again: the same slot
    EXPECT_EQ(Ids(1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(list->GetList(1)->GetSlot(5)->kind, kViewKindCamera);
    core().ClearErrors();
    StatusBoard_OnSecurityCamBound(12);
    // The errors were cleared just before, so the count shows that one camera too many gives one
    // report.
    EXPECT_EQ(core().Errors().size(), 1u);
    // A refresh drops the bound cameras, and nothing in the table would bring them back: they have
    // to be bound again.
    StatusBoard_Refresh();
    EXPECT_TRUE(Ids(1).empty());
}

TEST_F(ViewpointListTest, AClickInEitherListReachesTheParentAsCodeZeroWithItsSlot) {
    StatusBoard_SetLocalClient(0);
    StatusBoard_AddClient(0, 1, 7, "Local");
    StatusBoard_AddClient(3, 1, 0, "Mate");
    StatusBoard_OnSecurityCamBound(4);
    StatusBoard_OnSecurityCamBound(6);
    const int32_t row = SlotList::RowHeight();
    SlotList* cameras = list->GetList(1);
    EXPECT_EQ(list->GetList(0)->GetRect().y, 21);
    EXPECT_EQ(cameras->GetRect().y, 21 + 12 * row);
    // Aims at the middle of the first camera row, so a pixel of border or rounding cannot move the
    // click to a neighbouring slot.
    const int32_t x = 50, camera0 = cameras->GetRect().y + row / 2;

    // One press and release with the notice it should cause. The slot is compared as the address
    // that the parent receives, so the cases are built after the lists have been filled.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> path;  // press, moves..., release
        intptr_t slot;                                  // 0: nothing sent
    };
    // The third case presses on the first camera and lets go on the second: the slot under the
    // release counts, not the one under the press. In the last case the point 400, 400 lies right
    // of the list, which ends at x 210.
    const Case cases[] = {
        {"camera", {{x, camera0}, {x, camera0}}, reinterpret_cast<intptr_t>(cameras->GetSlot(0))},
        {"team-mate", {{x, 21 + row / 2}, {x, 21 + row / 2}}, reinterpret_cast<intptr_t>(list->GetList(0)->GetSlot(0))},
        {"moved to the next slot", {{x, camera0}, {x, camera0 + row}}, reinterpret_cast<intptr_t>(cameras->GetSlot(1))},
        {"released outside", {{x, camera0}, {400, 400}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Throws away what earlier cases sent, so the notices read below belong to this one.
        parent->Take();
        Move(c.path.front().first, c.path.front().second);
        LeftDown(c.path.front().first, c.path.front().second);
        Move(c.path.back().first, c.path.back().second);
        LeftUp(c.path.back().first, c.path.back().second);
        const std::vector<kntest::Notice> notices = parent->Take();
        if (c.slot == 0) {
            EXPECT_TRUE(notices.empty());
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].code, 0);
            EXPECT_EQ(notices[0].argument, c.slot);
        }
        // Whether or not something was sent, the release must end both tracking and holding, or
        // the next case would start in the middle of a press.
        EXPECT_EQ(cameras->GetTrackState(), 0u);
    }
}

TEST_F(ViewpointListTest, LeavingWhileHeldSuspendsTheHighlightAndEnteringResumesIt) {
    SlotList* mates = list->GetList(0);
    const int32_t y = mates->GetRect().y + SlotList::RowHeight() / 2;
    Move(50, y);
    LeftDown(50, y);
    // The lists are empty here. Tracking goes by the position of a slot and not by whether it is
    // used.
    EXPECT_EQ(mates->GetTrackState(), SlotList::kTracking | SlotList::kButtonHeld);
    EXPECT_EQ(mates->GetSlotUnderMouse(), 0);
    Move(500, 450);
    // Outside the list the held flag stays while the tracking flag goes. The held flag is what
    // lets the list resume without a new press.
    EXPECT_EQ(mates->GetTrackState(), SlotList::kButtonHeld);
    Move(50, y + SlotList::RowHeight());
    EXPECT_EQ(mates->GetTrackState(), SlotList::kTracking | SlotList::kButtonHeld);
    // The slot is worked out anew on entering: the mouse comes back one row lower, so it is slot 1
    // and not the 0 it left from.
    EXPECT_EQ(mates->GetSlotUnderMouse(), 1);
    LeftUp(50, y + SlotList::RowHeight());
}

// ---------------------------------------------------------------------------
// The scoreboard and the heartbeat icons

class ScoreboardTest : public kntest::HudPlayerTest {
protected:
    // Builds three teams on top of the player fixture, both in the client's team list and on the
    // board, with the local player as row 0.
    void SetUp() override {
        // The captions are loaded when the GUI root is made: the strings go in first.
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable((std::filesystem::path(kntest::SourceData()) / "strings.txt").string(), &strings, &problems);
        for (const auto& [id, text] : strings) core().SetStringResource(id, text);
        kntest::HudPlayerTest::SetUp();
        // A fatal failure inside the base SetUp returns only from that function, so it has to be
        // asked for here before the engine and the player are used.
        if (HasFatalFailure()) return;
        for (int32_t id = 0; id < 3; ++id) {
            auto* team = new ClientTeam();
            team->m_TeamID = id;
            // The figures differ for every team, so a mix-up shows: team 1 has won 2 rounds and
            // lost 5, which the scoreboard test looks for.
            team->m_RoundsWon = static_cast<uint8_t>(id + 1);
            team->m_RoundsLost = static_cast<uint8_t>(id + 4);
            // The team is put into the list directly, so the separate counter has to be raised by
            // hand to match.
            g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
            ++g_ClientTeamManager.m_TeamCount;
        }
        StatusBoard_SetTeamCount(3);
        const char* names[] = {"Red", "Blue", "Green"};
        for (int32_t t = 0; t < 3; ++t) StatusBoard_SetTeamName(t, names[t]);
        StatusBoard_SetLocalClient(0);
        own->SetName("Me");
        // Fixes the length of a frame at a twentieth of a second. The heartbeat test works out its
        // expected steps from it.
        core().SetFrameTime(0.05f);
    }
    void TearDown() override {
        // Objectives and teams are global lists filled by the tests. They are emptied while the
        // engine is still up, before the base fixture takes it down.
        ClientObjectiveList::Clear();
        g_ClientTeamManager.DeleteTeams();
        kntest::HudPlayerTest::TearDown();
    }
    // Adds another player, alive and in full health, whose deaths equal the index. Team sums
    // follow from that: players 2 and 3 together give 5 deaths. The player is returned so that a
    // test can change single values.
    OtherPlayerClient* Add(int32_t index, int32_t team, int32_t kills, const char* name) {
        OtherPlayerClient* other = shell->AssignOtherPlayer(static_cast<int8_t>(index));
        other->SetTeam(team);
        other->SetName(name);
        other->SetHealth(100.0f);
        other->SetLifeState(3);
        other->m_Kills = kills;
        other->m_Deaths = index;
        return other;
    }
    std::string Caption(int32_t id) {
        StringHandle handle = g_pEngine->LoadStringId(id);
        // The text is copied before the handle is freed, because the engine's characters belong to
        // the handle.
        std::string text = g_pEngine->GetHStringText(handle);
        g_pEngine->FreeHString(handle);
        return text;
    }
    // The texts drawn since the trace was cleared: "text colour".
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        // Cuts off "DrawHelper::DrawText" and the blank after it, 20 characters and one.
        for (const std::string& line : CallsOf({"DrawHelper::DrawText"})) out.push_back(line.substr(21));
        return out;
    }
    // True if one traced text line holds both the words and the colour. The blanks around the text
    // keep "Red" from matching "Red9", but it can still match as whole words within a longer text.
    bool Drew(const std::string& text, uint32_t colour) {
        for (const std::string& line : CallsOf({"DrawHelper::DrawText"}))
            if (line.find(" " + text + " ") != std::string::npos && line.find(Format("%08x", colour)) != std::string::npos)
                return true;
        return false;
    }
    // How many quads of the frame show one of these subtextures.
    int32_t CountPictures(int32_t first, int32_t count, uint32_t colour) {
        // A picture is recognised by its place in the texture: the corners of the subtexture,
        // divided by the texture size, are printed to four decimals with the colour and searched
        // for in the description of the draw log.
        int32_t found = 0;
        for (const std::string& line : gui_draw_lines::Describe(engine)) {
            for (int32_t id = first; id < first + count; ++id) {
                const Subtexture& s = GetSubtexture(id);
                const std::string uv = Format("uv %.4f %.4f %.4f %.4f %08x", float(s.x) / s.textureWidth,
                                              float(s.y) / s.textureHeight, float(s.x + s.w) / s.textureWidth,
                                              float(s.y + s.h) / s.textureHeight, colour);
                if (line.find(uv) != std::string::npos) ++found;
            }
        }
        return found;
    }
    // The filled rectangles of the frame: "solid x y w h colour".
    std::vector<std::string> Solids() {
        std::vector<std::string> out;
        for (const standin::DrawCall& call : engine.DrawLog()) {
            if (call.op != "DrawPrimQuads") continue;
            // Four vertices make a quad, and the first and third are opposite corners, which gives
            // position and size. Adding a half rounds the corner to the nearest pixel: corners at
            // 9.5 and 19.5 read as position 10, size 10.
            for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {
                const DrawVertex& a = call.vertices[q];
                const DrawVertex& c = call.vertices[q + 2];
                out.push_back(Format("solid %d %d %d %d %08x", static_cast<int32_t>(a.x + 0.5f),
                                     static_cast<int32_t>(a.y + 0.5f), static_cast<int32_t>(c.x - a.x),
                                     static_cast<int32_t>(c.y - a.y), a.colour));
            }
        }
        return out;
    }
    StatusBoard& Board() { return *StatusBoard::Get(); }
    // One scoreboard frame.
    void DrawBoard() {
        // Clearing the marks begins a new frame for the heartbeats. Without it they would count as
        // already drawn and would stand still.
        StatusBoard_ClearMarks();
        Frame();
    }
};

TEST_F(ScoreboardTest, TeamsAreGroupedSortedAndDrawnLocalTeamFirst) {
    Add(1, 1, 2, "Ally");
    Add(2, 0, 5, "Red5");
    Add(3, 0, 9, "Red9");
    Add(4, 2, 1, "Green1");
    OtherPlayerClient* carrier = Add(5, 1, 7, "Carrier");
    // This player has both the objective mark and life state 7. His row is expected faded, with
    // alpha 60 in place of ff, and with the item picture.
    carrier->m_ObjectiveMark = 1;
    carrier->SetLifeState(7);
    own->m_Kills = 0;
    StatusBoard_Show(true);
    ASSERT_TRUE(Board().IsVisible());
    EXPECT_EQ(g_pDesktop->GetLastChild(), &Board());
    trace().clear();
    DrawBoard();

    // Groups are indexed by team and not by their place on the screen. Within one the kills
    // decide: 9 before 5 here, and 7, 2, 0 for the local team.
    EXPECT_EQ(std::vector<int32_t>(Board().GetGroup(0).members, Board().GetGroup(0).members + 2),
              (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(std::vector<int32_t>(Board().GetGroup(1).members, Board().GetGroup(1).members + 3),
              (std::vector<int32_t>{5, 1, 0}));
    EXPECT_EQ(Board().GetGroup(0).kills, 14);
    EXPECT_EQ(Board().GetGroup(0).deaths, 5);

    // The banners' names, in the order of the tables.
    std::vector<std::string> banners;
    // The blank after each name matters: without it the rows "Red5", "Red9" and "Green1" would be
    // taken for banners.
    for (const std::string& line : Texts())
        for (const char* name : {"Red ", "Blue ", "Green "})
            if (line.rfind(std::string("1 ") + name, 0) == 0) banners.push_back(name);
    EXPECT_EQ(banners, (std::vector<std::string>{"Blue ", "Red ", "Green "}));

    // Three players are the local team: Ally, Carrier and the local player, who counts too.
    EXPECT_TRUE(Drew(Format("3 %s", Caption(1582).c_str()), 0xffffff00u));
    EXPECT_TRUE(Drew(Format("%s 2   %s 5", Caption(1585).c_str(), Caption(1584).c_str()), 0xffffff00u));
    EXPECT_TRUE(Drew("14/5", 0xffffff00u));
    // The local team's rows: the faded carrier, the others whole; heartbeats only there.
    EXPECT_TRUE(Drew("Carrier", 0x60ffffffu));
    EXPECT_TRUE(Drew("Red9", 0xffffffffu));
    // Two full hearts for Ally and the local player and one faded for Carrier. The three players
    // of the other teams would raise the count if their hearts were drawn.
    EXPECT_EQ(CountPictures(SUB_HEARTBEAT1, 10, 0xff00ff00u), 2);
    EXPECT_EQ(CountPictures(SUB_HEARTBEAT1, 10, 0x6000ff00u), 1);
    EXPECT_EQ(CountPictures(SUB_OBJECTIVE_ITEM, 1, 0x60ffffffu), 1);
    // The local player's own row is marked.
    bool marked = false;
    for (const std::string& line : Solids()) marked |= line.find("2800ff00") != std::string::npos;
    EXPECT_TRUE(marked);
}

TEST_F(ScoreboardTest, TheLocalTeamListsItsObjectivesWithTheirState) {
    // Objectives get their ids in the order they are added, so Gate is 0, Radio 1 and Vault 2. The
    // lookups below depend on that order.
    kntest::ReadDescribedObject(core(), {"Objective", {{"Name", "Gate"}, {"Description", "Hold the gate"}}},
                                [] { ClientObjectiveList::AddFromWorldObject(); });
    kntest::ReadDescribedObject(core(), {"Objective", {{"Name", "Radio"}}}, [] { ClientObjectiveList::AddFromWorldObject(); });
    kntest::ReadDescribedObject(core(), {"Objective", {{"Name", "Vault"}}}, [] { ClientObjectiveList::AddFromWorldObject(); });
    // Team index -1 means the objective is for every team, so it appears on the local team's list
    // although that team is number 1.
    ClientObjectiveList::FindById(0)->m_TeamIndex = -1;
    ClientObjectiveList::FindById(0)->m_Completed = 1;
    ClientObjectiveList::FindById(1)->m_TeamIndex = 1;
    ClientObjectiveList::FindById(2)->m_TeamIndex = 0;  // another team's: not on the board
    StatusBoard_Show(true);
    trace().clear();
    DrawBoard();
    EXPECT_TRUE(Drew("Hold the gate", 0xffffff00u));
    // Radio was given no description, so its name stands in for it.
    EXPECT_TRUE(Drew("Radio", 0xffffff00u));
    EXPECT_FALSE(Drew("Vault", 0xffffff00u));
    // The completed Gate gives caption 1442 in green, and the open Radio gives 1471 in red.
    EXPECT_TRUE(Drew(Caption(1442), 0xff00ff00u));
    EXPECT_TRUE(Drew(Caption(1471), 0xffff0000u));
}

TEST_F(ScoreboardTest, TablesAre437Or700WideAndShowAtMost24Members) {
    // Thirty players in team 0 with 1 to 30 kills, each the same as the player's index, so the
    // expected order can be read from the index.
    for (int32_t i = 1; i < 31; ++i) Add(i, 0, i, "Many");
    StatusBoard_Show(true);
    const struct {
        int32_t width, height, tableWidth;
    } sizes[] = {{640, 480, 437}, {1024, 768, 700}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.width);
        SetScreen(s.width, s.height);
        trace().clear();
        DrawBoard();
        // The table is centred with whole-number halves: 320 - 218 = 102 on the small screen, 512
        // - 350 = 162 on the large one.
        const int32_t left = s.width / 2 - s.tableWidth / 2;
        int32_t tables = 0;
        for (const std::string& line : Solids())
            tables += line.rfind(Format("solid %d ", left), 0) == 0 &&
                      line.find(Format(" %d ", s.tableWidth)) != std::string::npos;
        EXPECT_GT(tables, 0);
    }
    EXPECT_EQ(Board().GetGroup(0).count, 24);
    // The number of players is kept apart from the number of rows shown, as the banner needs the
    // first and the drawing the second.
    EXPECT_EQ(Board().GetGroup(0).players, 30);
    // The best 24 of the whole team, most kills first.
    EXPECT_EQ(Board().GetGroup(0).members[0], 30);
    // Counting down from 30, the 24th row holds player 7. Players 1 to 6 are left out.
    EXPECT_EQ(Board().GetGroup(0).members[23], 7);
    // The sum is 465, which takes in the six players who get no row.
    EXPECT_EQ(Board().GetGroup(0).kills, 30 * 31 / 2);
}

TEST_F(ScoreboardTest, ACrowdedTeamCountsEveryoneAndKeepsTheLocalPlayersRow) {
    // 30 team-mates with two of each score, the local player last of all.
    for (int32_t i = 1; i <= 30; ++i) Add(i, 1, (i + 1) / 2, "Mate");
    own->m_Kills = 0;
    StatusBoard_Show(true);
    // Equal scores keep the lower index first, so 29 stands before 30. By score the last place
    // would go to player 8; the local player, row 0, takes it instead.
    const std::vector<int32_t> expected{29, 30, 27, 28, 25, 26, 23, 24, 21, 22, 19, 20,
                                        17, 18, 15, 16, 13, 14, 11, 12, 9,  10, 7,  0};
    // Drawn twice, since the groups are built again in the next frame and must come out the same,
    // with the local row kept and nobody counted double.
    for (int32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        trace().clear();
        DrawBoard();
        const StatusBoard::Group& group = Board().GetGroup(1);
        ASSERT_EQ(group.count, 24);
        EXPECT_EQ(std::vector<int32_t>(group.members, group.members + group.count), expected);
        EXPECT_TRUE(Drew(Format("31 %s", Caption(1582).c_str()), 0xffffff00u));
        EXPECT_TRUE(Drew("Me", 0xffffffffu));
    }
}

TEST_F(ScoreboardTest, TeamSumsOfHugeFiguresHoldAtTheIntLimits) {
    const int32_t big = std::numeric_limits<int32_t>::max(), low = std::numeric_limits<int32_t>::min();
    // The returned player's deaths are overwritten with the lowest integer. Two such values added
    // plainly would overflow, so the sum has to stop at the limit in both directions.
    Add(1, 0, big, "A")->m_Deaths = low;
    Add(2, 0, big, "B")->m_Deaths = low;
    StatusBoard_Show(true);
    DrawBoard();
    EXPECT_EQ(Board().GetGroup(0).kills, big);
    EXPECT_EQ(Board().GetGroup(0).deaths, low);
}

TEST_F(ScoreboardTest, HeartbeatColoursAndPictures) {
    OtherPlayerClient* other = Add(6, 1, 0, "Pulse");
    // In life state 3 the health decides: 65 and more is green, 30 to 64 yellow, below 30 red, and
    // 0 a flat line. States 4 and 5 show a flat line even at health 80, and state 10 is green even
    // at 5. Health above 100 counts as full.
    const struct {
        int32_t life;
        float health;
        uint32_t colour;
        int32_t first;
    } cases[] = {
        {3, 100, 0xff00ff00u, SUB_HEARTBEAT1}, {3, 65, 0xff00ff00u, SUB_HEARTBEAT1}, {3, 64, 0xffffff00u, SUB_HEARTBEAT1},
        {3, 30, 0xffffff00u, SUB_HEARTBEAT1},  {3, 29, 0xffff0000u, SUB_HEARTBEAT1}, {3, 0, 0xffff0000u, SUB_FLATLINE1},
        {4, 80, 0xff969696u, SUB_FLATLINE1},   {5, 80, 0xffff0000u, SUB_FLATLINE1},  {10, 5, 0xff00ff00u, SUB_HEARTBEAT1},
        {3, 250, 0xff00ff00u, SUB_HEARTBEAT1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.life << " " << c.health);
        other->SetLifeState(c.life);
        other->SetHealth(c.health);
        engine.ClearDrawLog();
        StatusBoard::DrawHeartbeat(6, 10, 10, 255);
        // The heart may be at any of its ten pictures, so the whole run of ten is accepted as long
        // as exactly one is drawn.
        EXPECT_EQ(CountPictures(c.first, 10, c.colour), 1);
    }
}

TEST_F(ScoreboardTest, AHeartAt20BeatsAt204TimesTheRateOnceAFrame) {
    Add(6, 1, 0, "Full");
    Add(7, 1, 0, "Hurt")->SetHealth(20.0f);
    StatusBoard_ResetModuleState();  // frames and phases from zero
    // Draws one heart alone and finds which of the ten pictures it shows, or -1 for none. The full
    // heart is looked for in green and the one at health 20 in red.
    auto frameOf = [&](int32_t client) {
        engine.ClearDrawLog();
        StatusBoard::DrawHeartbeat(client, 0, 0, 255);
        for (int32_t f = 0; f < 10; ++f)
            if (CountPictures(SUB_HEARTBEAT1 + f, 1, client == 6 ? 0xff00ff00u : 0xffff0000u)) return f;
        return -1;
    };
    int32_t steps[2] = {}, last[2] = {0, 0};
    for (int32_t frame = 0; frame < 100; ++frame) {
        StatusBoard_ClearMarks();
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t now = frameOf(6 + i);
            // The same heart can be drawn in several places in one frame. Only the first drawing
            // after the marks are cleared may move it on.
            EXPECT_EQ(frameOf(6 + i), now);  // drawn again in the frame: no step
            // The pictures run in a circle, so going from 9 to 0 must count as one step: (0 - 9 +
            // 10) % 10 = 1. This holds while a frame moves less than ten pictures, and here it is
            // about one at most.
            steps[i] += (now - last[i] + 10) % 10;
            last[i] = now;
        }
    }
    // A hundred frames make five seconds at ten pictures a second. One step of slack covers the
    // fraction of a picture left over at the end.
    EXPECT_NEAR(steps[0], 50, 1);   // 100 x 0.05 s x 1.0 x 10
    EXPECT_NEAR(steps[1], 102, 1);  // speed 2.04
}

// ---------------------------------------------------------------------------
// The team roster

class RosterTest : public ScoreboardTest {
protected:
    TeamRosterWidget& Roster() { return *g_pTeamRoster; }
    void ShowRoster() {
        // The screen is switched before the trace is cleared, so the trace holds the one frame
        // drawn afterwards and nothing from the switch.
        GUI_SetScreen(kScreenTeamRoster);
        trace().clear();
        Frame();
    }
    // A panel counts as drawn when a filled rectangle starts exactly at its top left corner. This
    // reads the engine's draw log and not the text trace.
    bool DrewIn(const Rect& panel) {
        for (const std::string& line : Solids())
            if (line.rfind(Format("solid %d %d ", panel.x, panel.y), 0) == 0) return true;
        return false;
    }
};

TEST_F(RosterTest, LayoutPlacesTwoPanelsAndTheirButtons) {
    // 640 x 480: panels 272 x 398 at y 41, buttons 88 x 14 in the 31-pixel footer.
    EXPECT_EQ(Roster().GetPanelRect(0).x, 24);
    EXPECT_EQ(Roster().GetPanelRect(1).x, 344);
    EXPECT_EQ(Roster().GetPanelRect(0).w, 272);
    EXPECT_EQ(Roster().GetPanelRect(0).h, 398);
    // The buttons are centred at a quarter and three quarters of the panel's width, 68 and 204,
    // less half a button: 48, 184, 368 and 504.
    const int32_t xs[] = {24 + 68 - 44, 24 + 204 - 44, 344 + 68 - 44, 344 + 204 - 44};
    for (int32_t value = 0; value < 4; ++value) {
        const Rect& r = Roster().GetModeButton(value)->GetRect();
        EXPECT_EQ(r.x, xs[value]) << value;
        // The panel ends at 439, its footer starts at 408, and 8 pixels centre a 14-pixel button
        // in 31.
        EXPECT_EQ(r.y, 41 + 398 - 31 + 8) << value;
        EXPECT_EQ(r.w, 88);
        EXPECT_EQ(r.h, 14);
    }
    // Buttons 0 and 1 belong to the left panel, 2 and 3 to the right one. Each panel starts with
    // its first button checked.
    EXPECT_TRUE(Roster().GetModeButton(0)->IsChecked());
    EXPECT_TRUE(Roster().GetModeButton(2)->IsChecked());
    EXPECT_EQ(Roster().GetFlipButton()->GetRect().x, xs[3]);
}

TEST_F(RosterTest, ThreeTeamsFlipToTheThirdWithTheRightPanelEmpty) {
    ShowRoster();
    EXPECT_TRUE(GuiCursor::IsActive());
    PushButton* flip = Roster().GetFlipButton();
    ASSERT_TRUE(flip->IsVisible());
    EXPECT_TRUE(DrewIn(Roster().GetPanelRect(1)));

    // A command the roster knows is answered with 1. The unknown 9 further down gets 0.
    EXPECT_EQ(Roster().OnNotify(TeamRosterWidget::kFlipCommand, 0), 1);
    EXPECT_EQ(Roster().GetPage(), 1);
    // The third team fills the left panel of the second page. The right panel has no team, so its
    // two buttons must go as well, or they could still be pressed over an empty space.
    EXPECT_FALSE(Roster().GetModeButton(2)->IsVisible());
    EXPECT_FALSE(Roster().GetModeButton(3)->IsVisible());
    trace().clear();
    Frame();
    EXPECT_TRUE(DrewIn(Roster().GetPanelRect(0)));
    EXPECT_FALSE(DrewIn(Roster().GetPanelRect(1)));
    EXPECT_EQ(Roster().OnNotify(TeamRosterWidget::kFlipCommand, 0), 1);
    EXPECT_TRUE(Roster().GetModeButton(3)->IsVisible());
    EXPECT_EQ(Roster().OnNotify(9, 0), 0);

    // Leaving the screen has to hide the flip button and give the cursor back, or both would
    // remain during play.
    GUI_SetScreen(kScreenHud);
    EXPECT_FALSE(flip->IsVisible());
    EXPECT_FALSE(GuiCursor::IsActive());
}

TEST_F(RosterTest, TwoTeamsKeepTheFlipButtonHidden) {
    // Only the counter is lowered and the third team stays in the list, so this shows that the
    // button goes by the count.
    g_ClientTeamManager.m_TeamCount = 2;
    ShowRoster();
    EXPECT_FALSE(Roster().GetFlipButton()->IsVisible());
}

// The second page of a three-team world keeps the right panel's buttons
// hidden only while the next world has three teams too.
TEST_F(RosterTest, TheRightPanelsButtonsFollowTheNextWorldsTeams) {
    const struct {
        int32_t teams;
        bool shown;
    } cases[] = {{2, true}, {3, false}, {4, true}};
    for (const auto& c : cases) {
        g_ClientTeamManager.m_TeamCount = 3;
        ShowRoster();
        // The page can survive from the case before, and a blind flip would then lead back to the
        // first page instead of the second.
        if (Roster().GetPage() == 0) Roster().OnNotify(TeamRosterWidget::kFlipCommand, 0);
        ASSERT_FALSE(Roster().GetModeButton(2)->IsVisible());
        GUI_SetScreen(kScreenHud);
        // The next world is imitated by changing the count while the roster is closed, so showing
        // it again is what has to bring the buttons back.
        g_ClientTeamManager.m_TeamCount = c.teams;
        ShowRoster();
        EXPECT_EQ(Roster().GetModeButton(2)->IsVisible(), c.shown) << c.teams;
        EXPECT_EQ(Roster().GetModeButton(3)->IsVisible(), c.shown) << c.teams;
        GUI_SetScreen(kScreenHud);
    }
}

TEST_F(RosterTest, PanelsNameTheWinnerAndShowObjectivesOrStatistics) {
    kntest::ReadDescribedObject(core(), {"Objective", {{"Name", "Gate"}}}, [] { ClientObjectiveList::AddFromWorldObject(); });
    kntest::ReadDescribedObject(core(), {"Objective", {{"Name", "Flag"}}}, [] { ClientObjectiveList::AddFromWorldObject(); });
    ClientObjective* gate = ClientObjectiveList::FindById(0);
    gate->m_TeamIndex = -1;
    gate->m_Completed = 1;
    // An objective for every team can be completed by one of them. The same objective then reads
    // as done in one panel and as open in the other.
    gate->m_CompletedFor = 1;  // completed by team 1, not by team 0
    ClientObjective* flag = ClientObjectiveList::FindById(1);
    flag->m_TeamIndex = 0;
    StringHandle none = flag->m_hDescription;
    // Takes the description away to reach the caption used in its place. The handle is kept and
    // put back at the end, so the objective has it again when the list is cleared.
    flag->m_hDescription = nullptr;
    GuiManager* manager = shell->GetGuiManager();
    ASSERT_NE(manager, nullptr);
    // The round result is the number of the winning team, so Blues won and Reds lost.
    manager->m_RoundResult = 1;
    g_ClientTeamManager.FindTeam(1)->m_hName = g_pEngine->CreateHString("Blues");
    g_ClientTeamManager.FindTeam(0)->m_hName = g_pEngine->CreateHString("Reds");
    ShowRoster();
    const std::string won = Caption(1607), lost = Caption(1606);
    EXPECT_TRUE(Drew(lost + " Reds", 0xffffffffu));
    EXPECT_TRUE(Drew(won + " Blues", 0xffffffffu));
    // Team 0 was set up with 1 round won and 4 lost.
    EXPECT_TRUE(Drew(Caption(1873) + ": 1", 0xffffffffu));
    EXPECT_TRUE(Drew(Caption(1872) + ": 4", 0xffffffffu));
    // Team 0: the gate in red (another team completed it), the flag without a description.
    std::vector<std::string> left;
    // Keeps the texts with the left panel's x among their numbers. Both panels draw the same
    // captions, so without this team 1's completion would pass for team 0's.
    for (const std::string& line : Texts())
        if (line.find(Format(" %d ", Roster().GetPanelRect(0).x)) != std::string::npos) left.push_back(line);
    const auto has = [&](const std::string& text, uint32_t colour) {
        return std::any_of(left.begin(), left.end(), [&](const std::string& l) {
            return l.find(" " + text + " ") != std::string::npos && l.find(Format("%08x", colour)) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Gate", 0xffffffffu));
    EXPECT_TRUE(has(Caption(1550), 0xffffffffu));
    EXPECT_TRUE(has(Caption(1471), 0xffff0000u));
    EXPECT_FALSE(has(Caption(1442), 0xffffff00u));
    EXPECT_TRUE(Drew(Caption(1442), 0xffffff00u));  // team 1's own completion

    // A partner of the winning team wins with it.
    g_ClientTeamManager.FindTeam(1)->m_AlliedTeam = 0;
    trace().clear();
    Frame();
    EXPECT_TRUE(Drew(won + " Reds", 0xffffffffu));

    // Statistics: first, second, fourth, third.
    manager->m_TeamScores[0] = {{11, 22, 33, 44}};
    // Command 1 is the left panel's second button and turns that panel from objectives to
    // statistics.
    EXPECT_EQ(Roster().OnNotify(1, 0), 1);
    trace().clear();
    Frame();
    std::vector<std::string> order;
    for (const std::string& line : Texts()) {
        const Rect& panel = Roster().GetPanelRect(0);  // the panel's lines, not its buttons'
        if (line.find(Format(" %d ", panel.x)) == std::string::npos || line.find(Format(" %d ", panel.w)) == std::string::npos)
            continue;
        // Each line is compared from its start up to the panel's x, so "11" cannot match inside
        // another text or number.
        for (const std::string& want : {Caption(1485), Caption(1445), Caption(1484), Caption(1609),
                                        std::string("11"), std::string("22"), std::string("33"), std::string("44")})
            if (line.rfind(Format("1 %s %d ", want.c_str(), panel.x), 0) == 0) order.push_back(want);
    }
    EXPECT_EQ(order, (std::vector<std::string>{Caption(1485), "11", Caption(1445), "22", Caption(1484), "44",
                                               Caption(1609), "33"}));
    flag->m_hDescription = none;
}

// The shipped texts beside each figure name what the server puts there: a
// team's rounds won and lost, and its kills, deaths, team kills and assists.
TEST_F(RosterTest, ShippedCaptionsNameTheFiguresBesideThem) {
    // Pairs each string id with a word its text must contain. It reads the real string table that
    // SetUp loaded, so a renumbered or reworded string fails here even if the drawing code is
    // untouched.
    const struct {
        int32_t id;
        const char* figure;
        const char* word;
    } cases[] = {
        {1585, "scoreboard: first round value", "won"}, {1584, "scoreboard: second round value", "lost"},
        {1873, "roster: first round value", "won"},     {1872, "roster: second round value", "lost"},
        {1485, "statistics: kills", "kill"},            {1445, "statistics: deaths", "death"},
        {1484, "statistics: assists", "assist"},        {1609, "statistics: team kills", "team kill"},
    };
    for (const auto& c : cases) {
        std::string text = Caption(c.id);
        // Letter case is evened out first. The character goes through unsigned char because
        // tolower is not defined for negative values, which letters outside ASCII can have.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_NE(text.find(c.word), std::string::npos) << c.id << " (" << c.figure << ") says \"" << Caption(c.id) << "\"";
    }
}

TEST_F(RosterTest, ASinglePlayerMissionShowsOnlyItsMessage) {
    // The mode has to be set before the roster is shown, since ShowRoster draws the frame that the
    // checks read.
    shell->GetGameStartInfo().SetGameMode(kGameModeTutorial);
    ShowRoster();
    std::vector<std::string> texts;
    for (const std::string& line : Texts())
        if (line.find(Caption(2409)) != std::string::npos) texts.push_back(line);
    ASSERT_EQ(texts.size(), 1u);
    // Centred on the screen: a box of 0.9 of it around the centre.
    EXPECT_NE(texts[0].find(Format(" 32 24 576 432 ffffffff %d", TEXT_CENTER | TEXT_VCENTER)), std::string::npos);
    // The teams of the fixture still exist, so it is the game mode and not a lack of teams that
    // keeps the panels away.
    EXPECT_FALSE(DrewIn(Roster().GetPanelRect(0)));
    EXPECT_FALSE(DrewIn(Roster().GetPanelRect(1)));
}

}  // namespace
