// The in-game menu's information pages and the countdown: the blink steps,
// the time shown, the scenario paragraphs joined, the team briefing and its
// diagrams, the briefing layout by screen size and the message of the day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace {

// Drives the in-game menu's briefing pages and a countdown timer through a started client shell,
// then checks what they hold and what they draw. Tests put texts and teams into the global
// scenario and team manager, tell the menu to refresh or to change team, and read the result back
// from the page's text blocks, its layout or the engine's draw log. Timer tests set the core's
// clock by hand and call Update, so no real time passes. The draw log and the call trace
// accumulate, so each is cleared just before the draw that is to be counted.
class BriefingPagesTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        Start();
    }
    // The scenario and the team manager are globals that outlive the fixture. They are emptied
    // here, before the base class tears down, or the next test would start with this one's texts
    // and teams.
    void TearDown() override {
        g_ClientScenario.Clear();
        g_ClientTeamManager.DeleteTeams();
        ClientShellTest::TearDown();
    }
    // An empty text becomes a null handle, so the cases below can leave a paragraph out by writing
    // "".
    StringHandle Text(const char* text) { return *text ? engine.CreateHString(text) : nullptr; }
    // A block without text may hold a null pointer, from which a std::string must not be built; it
    // reads as "" here, so null and empty compare alike.
    static std::string Shown(const TextBlock* block) {
        const char* text = block->GetWrapped().m_pText;
        return text ? text : "";
    }
    // The drawn rectangles filled with this colour.
    size_t FilledRects(uint32_t colour) const {
        size_t count = 0;
        // Counts draw calls, not rectangles, and looks only at the colour of the first vertex: a
        // call that drew several rectangles would add one.
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimRects" && !call.vertices.empty() && call.vertices[0].colour == colour) ++count;
        return count;
    }
    // The one countdown text drawn.
    std::string DrawnTime(CountdownTimer& timer) {
        trace().clear();
        timer.Draw(Rect{0, 0, 40, 14}, 255);
        const std::vector<std::string> texts = CallsOf({"DrawHelper::DrawText"});
        // What is left after the prefix is the time followed by the other arguments, among them
        // the rectangle 0 0 40 14 passed above. No text drawn, or more than one, gives "", which
        // matches no expected time and so fails the test.
        return texts.size() == 1 ? texts[0].substr(std::string("DrawHelper::DrawText 1 ").size()) : "";
    }
};

// Each band of whole seconds flips at its own pace; none flips before its step is up.
TEST_F(BriefingPagesTest, CountdownBlinksFasterAsItRunsOut) {
    struct Case {
        float left;
        float step;  // 0: steady
        // -1 marks a case that blinks; 0 or 1 is the state that all four updates must show.
        int32_t steady;
    };
    const Case cases[] = {{1.5f, 0.05f, -1}, {4.5f, 0.1f, -1}, {9.5f, 0.2f, -1}, {19.5f, 0.4f, -1},
                          {25.5f, 0.8f, -1}, {29.5f, 0.8f, -1}, {40.0f, 0.0f, 1},  {0.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        CountdownTimer timer;
        core().SetTime(100.0f);
        timer.Start(c.left);
        std::vector<int32_t> states;
        // The readings are multiples of the step. With a step of 0.4 the clock reads 100, 100.36,
        // 100.44 and 100.88: the second is too early to flip, the third flips to 0, and the
        // fourth, 1.1 steps after that flip, goes back to 1.
        for (const float at : {0.0f, 0.9f, 1.1f, 2.2f}) {
            // Steady cases have no step, so 0.1 s stands in to keep the clock moving; otherwise
            // the four updates would all see one reading and prove nothing.
            core().SetTime(100.0f + at * (c.step > 0.0f ? c.step : 0.1f));
            timer.Update();
            states.push_back(timer.m_BlinkOn);
        }
        if (c.steady >= 0)
            EXPECT_EQ(states, std::vector<int32_t>(4, c.steady));
        else
            EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 0, 1}));
    }
}

// At one clock reading the blink flips at most once, however far the clock has
// run, and the next reading a step on flips it again.
TEST_F(BriefingPagesTest, CountdownFlipsOnceAtOneClockReading) {
    // The larger readings are where a float gets coarse: neighbouring values are 0.125 apart at
    // 1048576 and 1 apart at 8388608. A blink step of 0.05 added to them rounds away, so a flip
    // time worked out as clock plus step would be due again at the same reading.
    for (const float at : {100.0f, 1048576.0f, 8388608.0f}) {
        SCOPED_TRACE(at);
        CountdownTimer timer;
        core().SetTime(at);
        timer.Start(1.5f);
        timer.Update();
        const int32_t once = timer.m_BlinkOn;
        timer.Update();
        EXPECT_EQ(timer.m_BlinkOn, once);
        // Four seconds can be added exactly even at 8388608 and are well over a step. They also
        // outlast the 1.5 s countdown, so it is started again to stay in the blinking band; the
        // check relies on the blink state carrying over that second Start.
        core().SetTime(at + 4.0f);
        timer.Start(1.5f);
        timer.Update();
        EXPECT_NE(timer.m_BlinkOn, once);
        timer.Update();
        EXPECT_NE(timer.m_BlinkOn, once);
    }
}

TEST_F(BriefingPagesTest, CountdownShowsMinutesCappedAtNinetyNineEvenPastAnyClock) {
    struct Case {
        float seconds;
        const char* shown;
    };
    // Only the minutes are capped, and the seconds keep their remainder. 6000 s is 100 minutes and
    // 0 seconds, shown as 99:00; 2000000000 s is 33333333 minutes and 20 seconds, shown as 99:20.
    // The half second of 75.5 is dropped, minutes below ten are padded with a space, and a
    // countdown at zero changes colour.
    const Case cases[] = {{6000.0f, "99:00 0 0 40 14 ffffffff 5"},
                          {3.0e38f, "99:20 0 0 40 14 ffffffff 5"},  // held at 2000000000 s
                          {75.5f, " 1:15 0 0 40 14 ffffffff 5"},
                          {0.0f, " 0:00 0 0 40 14 ffff0000 5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CountdownTimer timer;
        core().SetTime(50.0f);
        timer.Start(c.seconds);
        timer.Update();
        EXPECT_EQ(DrawnTime(timer), c.shown);
    }
}

TEST_F(BriefingPagesTest, ScenarioParagraphsAreJoinedByBlankLinesAfterNonEmptyOnes) {
    struct Case {
        const char* paragraphs[3];
        const char* joined;
    };
    // An empty paragraph adds neither text nor a separator: "One", "", "Three" has one blank line
    // between its two texts, not two, and a lone third paragraph has none before it.
    const Case cases[] = {
        {{"One", "", "Three"}, "One\n\nThree"},
        {{"One", "Two", "Three"}, "One\n\nTwo\n\nThree"},
        {{"", "", "Three"}, "Three"},
        {{"", "", ""}, ""},
    };
    auto* page = static_cast<ScenarioBriefPage*>(g_pInGameMenu->GetPage(PAGE_SCENARIO_BRIEFING));
    // Gives the refresh something to remove. Without it the caption might be empty from the start,
    // and the check in the loop would pass even if RefreshBriefing left captions alone.
    page->GetCaption(0)->SetText("old", 0xffffffffu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        g_ClientScenario.Clear();
        g_ClientScenario.m_hDescriptionPara1 = Text(c.paragraphs[0]);
        g_ClientScenario.m_hDescriptionPara2 = Text(c.paragraphs[1]);
        g_ClientScenario.m_hDescriptionPara3 = Text(c.paragraphs[2]);
        g_pInGameMenu->RefreshBriefing();
        EXPECT_EQ(Shown(page->GetText()), c.joined);
        EXPECT_EQ(Shown(page->GetCaption(0)), "");
    }
    // Without a satellite picture a faint box stands in its place.
    engine.ClearDrawLog();
    page->Draw(nullptr, page->GetRect());
    EXPECT_EQ(FilledRects(0x10000000u), 1u);
}

TEST_F(BriefingPagesTest, TeamBriefingShowsTheTeamsTextsAndDiagramsOrFaintBoxes) {
    auto* page = static_cast<TeamBriefWidget*>(g_pInGameMenu->GetPage(PAGE_TEAM_BRIEFING));
    auto add = [&](int32_t id, bool diagrams) {
        auto* team = new ClientTeam();
        team->m_TeamID = id;
        team->m_hBriefing = engine.CreateHString("Hold the bridge.");
        team->m_hCaption1 = engine.CreateHString("North");
        if (diagrams) {
            g_pEngineTexture->CreateTextureFromFile(&team->m_hDiagram1, "one.dtx");
            g_pEngineTexture->CreateTextureFromFile(&team->m_hDiagram2, "two.dtx");
        }
        // The record goes straight into the manager's list, so the count has to be raised by hand
        // to stay in step with it. The test does not delete the team itself; DeleteTeams empties
        // the manager.
        g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
        ++g_ClientTeamManager.m_TeamCount;
    };
    add(0, false);
    add(1, true);
    struct Case {
        int32_t team;
        const char* text;
        const char* caption;
        // One box for each missing diagram: two for team 0, none for team 1, which has both.
        size_t faintBoxes;
        size_t errors;
    };
    // A team without a record (after team 1's) keeps nothing of team 1's.
    for (const Case& c : {Case{0, "Hold the bridge.", "North", 2, 0}, Case{1, "Hold the bridge.", "North", 0, 0},
                          Case{7, "", "", 2, 1}}) {
        SCOPED_TRACE(c.team);
        core().ClearErrors();
        g_pInGameMenu->SetTeam(c.team);
        EXPECT_EQ(Shown(page->GetText()), c.text);
        EXPECT_EQ(Shown(page->GetCaption(0)), c.caption);
        engine.ClearDrawLog();
        page->Draw(nullptr, page->GetRect());
        EXPECT_EQ(FilledRects(0x10000000u), c.faintBoxes);
        ASSERT_EQ(core().Errors().size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(core().Errors()[0].text, "TeamBriefWidget::UpdateBriefing: null team\n");
        }
    }
    // The diagrams go with the world; the page then draws the faint boxes.
    g_ClientTeamManager.DeleteTeams();
    engine.ClearDrawLog();
    page->Draw(nullptr, page->GetRect());
    EXPECT_EQ(FilledRects(0x10000000u), 2u);
}

// The server moves the player to another team while the team briefing is on
// screen: the captions take the new texts' heights, the second diagram and
// its caption move below them.
TEST_F(BriefingPagesTest, TeamBriefingOnScreenFollowsATeamChange) {
    auto* page = static_cast<TeamBriefWidget*>(g_pInGameMenu->GetPage(PAGE_TEAM_BRIEFING));
    auto add = [&](int32_t id, const char* caption) {
        auto* team = new ClientTeam();
        team->m_TeamID = id;
        team->m_hCaption1 = engine.CreateHString(caption);
        team->m_hCaption2 = engine.CreateHString(caption);
        g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = team;
        ++g_ClientTeamManager.m_TeamCount;
    };
    core().SetDataRoot(kntest::SourceData());  // the game's fonts, for the captions' heights
    LoadTextures();
    add(0, "North");
    add(1, "The ridge to the east of the pass, held by the enemy since the night before, with the convoy road "
           "below it and the river crossing at its foot");
    g_pInGameMenu->SetTeam(0);
    // The page has to be on screen before the team changes, since the test is about a layout
    // redone while it shows; the assertion below confirms that it is.
    GUI_ShowInGame();
    GUI_SetScreen(kScreenInGameMenu);
    g_pInGameMenu->GotoPage(PAGE_TEAM_BRIEFING);
    ASSERT_TRUE(page->IsVisible());
    // Copied as a number, because the layout is returned by reference and is to change with the
    // next SetTeam.
    const int32_t shortHeight = page->GetLayout().caption1.h;
    g_pInGameMenu->SetTeam(1);
    const BriefingLayout& layout = page->GetLayout();
    const int32_t width = layout.caption1.w;
    // Guards the checks that follow: if the long caption were no taller than "North", they could
    // pass without the page being laid out again.
    ASSERT_GT(page->GetCaption(0)->GetHeightAtWidth(width), shortHeight) << "the new caption wraps";
    EXPECT_EQ(page->GetCaption(0)->GetRect().h, page->GetCaption(0)->GetHeightAtWidth(width));
    EXPECT_EQ(page->GetCaption(1)->GetRect().h, page->GetCaption(1)->GetHeightAtWidth(width));
    EXPECT_GE(layout.picture2.y, layout.caption1.y + page->GetCaption(0)->GetHeightAtWidth(width))
        << "the second diagram below the caption";
}

TEST_F(BriefingPagesTest, BriefingLayoutUsesTheSmallVariantBelow1024Pixels) {
    struct Case {
        int32_t screenWidth;
        Rect text, picture1;
        int32_t caption1Y, picture2Y, caption2Y;
    };
    // At 1024 the margin is 26 and pictures are 256 square: the text starts at 10 + 26 = 36, the
    // picture at 36 + 566 + 26 = 628, its caption at 46 + 256 + 6 = 308. At 800 the margin is 16,
    // pictures are 128 square and the caption gap is 4. The null captions passed below take no
    // height, so the second picture follows the first caption's top by just the margin: 308 + 26 =
    // 334, and 168 + 16 = 184.
    const Case cases[] = {
        {1024, {36, 46, 566, 474}, {628, 46, 256, 256}, 308, 334, 596},
        {800, {26, 36, 724, 484}, {766, 36, 128, 128}, 168, 184, 316},
    };
    // The canvas is a global shared with other tests, so its real size is put back at the end. The
    // checks in the loop are EXPECTs, which do not return early and skip that.
    const GuiCanvas saved = g_GuiCanvas;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        g_GuiCanvas.screenWidth = c.screenWidth;
        const BriefingLayout layout = LayoutBriefing(Rect{10, 20, 900, 500}, nullptr, nullptr);
        const Rect& t = layout.text;
        const Rect& p = layout.picture1;
        EXPECT_EQ((std::vector<int32_t>{t.x, t.y, t.w, t.h, p.x, p.y, p.w, p.h}),
                  (std::vector<int32_t>{c.text.x, c.text.y, c.text.w, c.text.h, c.picture1.x, c.picture1.y,
                                        c.picture1.w, c.picture1.h}));
        EXPECT_EQ(layout.caption1.y, c.caption1Y);
        EXPECT_EQ(layout.caption1.x, p.x);
        EXPECT_EQ(layout.picture2.y, c.picture2Y);
        EXPECT_EQ(layout.caption2.y, c.caption2Y);
    }
    g_GuiCanvas = saved;
}

// The message of the day is the server's: a game on a server that sends none
// shows an empty page, not the last server's message.
TEST_F(BriefingPagesTest, LeavingAServerEmptiesItsMessageOfTheDay) {
    auto* page = static_cast<MotdPage*>(g_pInGameMenu->GetPage(PAGE_MOTD));
    // SetText is static, so the message belongs to no one page object and would stay until
    // something empties it.
    MotdPage::SetText("Welcome to the old server.");
    engine.SetConnected(true);
    shell->OnEvent(1, 0);
    const WrappedText& shown = page->GetTextView()->GetWrappedText();
    EXPECT_STREQ(shown.m_pText ? shown.m_pText : "", "");
}

TEST_F(BriefingPagesTest, MessageOfTheDayFillsThePageBelowItsTitle) {
    auto* page = static_cast<MotdPage*>(g_pInGameMenu->GetPage(PAGE_MOTD));
    MotdPage::SetText("Welcome to the server.");
    const WrappedText& shown = page->GetTextView()->GetWrappedText();
    ASSERT_NE(shown.m_pText, nullptr);
    EXPECT_STREQ(shown.m_pText, "Welcome to the server.");
    const Rect& r = page->GetRect();
    const Rect& title = page->GetTitleRect();
    // Both margins scale with the canvas in whole pixels: 1024 by 768 gives 16 and 16, while 800
    // by 600 gives 12 (12.5 cut down) and 12. Multiplying before dividing matters, as 16 / 1024
    // alone would be 0.
    const int32_t inset = g_GuiCanvas.width * 16 / 1024, gap = g_GuiCanvas.height / 48;
    EXPECT_EQ((std::vector<int32_t>{title.x, title.y, title.w, title.h}),
              (std::vector<int32_t>{r.x + inset, r.y + gap, r.w - 2 * inset, g_pTitleFont->GetHeight()}));
    const Rect& text = page->GetTextView()->GetRect();
    EXPECT_EQ(text.y, title.y + title.h + gap);
    // The text view ends one gap and 4 more pixels above the page's bottom edge, so it takes all
    // the height that the title leaves.
    EXPECT_EQ(text.y + text.h, r.y + r.h - 4 - gap);
    trace().clear();
    page->Draw(nullptr, r);
    EXPECT_EQ(CallsOf({"DrawHelper::DrawText 1 Message of the Day"}).size(), 1u);
}

}  // namespace
