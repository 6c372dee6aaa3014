// The display pages on a started client: the render-mode tree and its
// limits, loading the current mode, switching renderer and depth, applying
// by the button or after the question, the render-mode check, texture
// detail's group offsets and the quality switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_options.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/gui_static.h"
#include "clientshell/options_pages_display.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace options_display_test {

RenderMode Mode(const char* renderer, uint32_t width, uint32_t height, uint32_t bits, const char* about = "Card") {
    RenderMode mode;
    std::snprintf(mode.m_Renderer, sizeof(mode.m_Renderer), "%s", renderer);
    std::snprintf(mode.m_Description, sizeof(mode.m_Description), "%s", about);
    mode.m_Width = width;
    mode.m_Height = height;
    mode.m_BitDepth = bits;
    return mode;
}

// Two renderers: "Fast" with 16 bits (640 x 480, 800 x 600) and 32 bits
// (800 x 600, 1024 x 768); "Plain" with 16 bits only (640 x 480, 1024 x 768).
std::vector<RenderMode> TwoRenderers() {
    // The order matters, since the tests expect list indexes: Fast is renderer 0 and Plain 1, and
    // under Fast 16 bits is depth 0 and 32 bits depth 1. Resolutions count within their depth, so
    // 800 x 600 is index 1 at 16 bits but index 0 at 32.
    return {Mode("Fast", 640, 480, 16),  Mode("Fast", 800, 600, 16),  Mode("Fast", 800, 600, 32),
            Mode("Fast", 1024, 768, 32), Mode("Plain", 640, 480, 16), Mode("Plain", 1024, 768, 16)};
}

// Starts a client for a test and offers helpers that read a page by item number, so that the tests
// need no widget casts of their own for the choice rows.
class DisplayPagesTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        const std::filesystem::path data = kntest::SourceData();
        // The target paths are relative to the working folder. copy_file without an overwrite
        // option fails when the target exists, so a test needs a working folder that does not hold
        // this file yet.
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::copy_file(data / "kestrane/attributes/subtextures.txt", "kestrane/attributes/subtextures.txt");
        core().SetDataRoot(data.string());
        Start();
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        host = new Widget(g_pDesktop, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
        host->SetRect(Rect{0, 0, 640, 480});
    }
    void TearDown() override {
        // The reverse of SetUp: host hangs under the desktop, so it goes before the base class
        // takes the client down.
        delete host;
        ClientShellTest::TearDown();
    }
    // A page on the given modes, shown at the given current mode.
    DisplayOptionsScreen* ShowDisplay(const std::vector<RenderMode>& modes, const RenderMode& current) {
        // The running mode is added to the list for the moment of the switch, so that the engine
        // knows it even when the page's own list lacks it.
        std::vector<RenderMode> withCurrent = modes;
        withCurrent.push_back(current);
        engine.SetRenderModes(withCurrent);
        EXPECT_EQ(engine.SetRenderMode(&current), RESULT_OK);
        // The page then reads the list without the extra entry. This is how a test shows a running
        // mode that no row can match.
        engine.SetRenderModes(modes);
        auto* page = new DisplayOptionsScreen(host);
        page->SetRect(Rect{0, 0, 640, 480});
        page->OnShow();
        // Lines run while the page was built and shown are dropped, so a test sees what its own
        // actions run.
        engine.runLines.clear();
        return page;
    }
    // An item and its control share one number. The cast is unchecked, so the number must be that
    // of a choice row, not of a switch or the Apply button.
    static ChoiceSelector* Choice(BaseOptionsScreen* page, int32_t item) {
        return static_cast<ChoiceSelector*>(page->GetControl(item));
    }
    static std::vector<std::string> Texts(BaseOptionsScreen* page, int32_t item) {
        auto* list = static_cast<TextChoiceList*>(Choice(page, item)->GetList());
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->GetCount(); ++i) out.emplace_back(list->GetText(i));
        return out;
    }
    // What the user reads in the row, taken from the list's own index and not from the item value,
    // so a test can catch the two drifting apart.
    static std::string Shown(BaseOptionsScreen* page, int32_t item) {
        auto* list = static_cast<TextChoiceList*>(Choice(page, item)->GetList());
        return list->GetText(list->GetIndex());
    }
    // The values of items 0 to count - 1.
    static std::vector<int32_t> Values(BaseOptionsScreen* page, int32_t count) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < count; ++i) out.push_back(page->GetItem(i)->value);
        return out;
    }
    // There is one message box for the desktop. A box left open by one round would be taken for
    // the next round's question, so tests answer it through OnNotify with the button's index.
    static GuiMessageBox& Box() { return *g_pDesktop->GetMessageBox(); }
    static std::string BoxText() {
        const char* text = Box().GetText()->GetWrapped().m_pText;
        // Building a std::string from a null pointer is undefined, so a box without text reads as
        // empty.
        return text ? text : "";
    }
    // The lines run that start with one of the prefixes.
    std::vector<std::string> RanWith(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        // Lines keep the order in which they ran, so comparing the result with a list also checks
        // the order of the settings.
        for (const std::string& line : engine.runLines)
            for (const std::string& prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) {
                    out.push_back(line);
                    // One match is enough: a line that fits two prefixes must not be counted
                    // twice.
                    break;
                }
        return out;
    }
    // Counts matches over all errors kept so far, so a caller compares with a count taken before
    // its action.
    size_t ErrorsWith(const std::string& text) {
        size_t n = 0;
        for (const auto& e : core().Errors()) n += e.text.find(text) != std::string::npos;
        return n;
    }

    Widget* host = nullptr;
};

TEST_F(DisplayPagesTest, TreeKeepsWhatFitsAndDropsTheRest) {
    // Nine renderers, the first with nine depths, its first depth with
    // seventeen resolutions and one repeated mode.
    std::vector<RenderMode> modes;
    // Widths step by 16 and heights by 1, from 320 x 200 to 576 x 216. The tree holds sixteen
    // sizes for a depth, so the seventeenth drops out.
    for (uint32_t i = 0; i < 17; ++i) modes.push_back(Mode("R0", 320 + 16 * i, 200 + i, 16));
    modes.push_back(Mode("R0", 320, 200, 16));
    // Depths 17 to 24 follow the 16 above, nine in all. Eight are kept, so index 7 holds 23 bits
    // and 24 is dropped.
    for (uint32_t d = 1; d < 9; ++d) modes.push_back(Mode("R0", 640, 480, 16 + d));
    // R1 to R8 join R0 as nine names. With eight places R7 is the last one kept, and R8 and the
    // other card's R0 find no room.
    for (int r = 1; r < 9; ++r) modes.push_back(Mode(("R" + std::to_string(r)).c_str(), 640, 480, 16));
    modes.push_back(Mode("R0", 640, 480, 16, "Other card"));  // same name, another description: a renderer of its own
    DisplayOptionsScreen* page = ShowDisplay(modes, modes[0]);
    const RenderModeTree& tree = page->GetTree();
    EXPECT_EQ(tree.rendererCount, 8);
    EXPECT_EQ(tree.renderers[0].depthCount, 8);
    EXPECT_EQ(tree.renderers[0].depths[0].resolutionCount, 16);
    EXPECT_EQ(tree.renderers[0].depths[7].bits, 23u);
    EXPECT_STREQ(tree.renderers[7].name, "R7");
    // The page copies the modes into its tree, and no list asked of the engine may stay unreleased
    // after that.
    EXPECT_EQ(engine.LiveRenderModeLists(), 0);
    EXPECT_EQ(Texts(page, DisplayOptionsScreen::kRenderer).size(), 8u);
    EXPECT_EQ(Texts(page, DisplayOptionsScreen::kDepth).front(), "16 bits");
    EXPECT_EQ(Texts(page, DisplayOptionsScreen::kResolution).size(), 16u);
    EXPECT_EQ(Texts(page, DisplayOptionsScreen::kResolution)[1], "336 x 201");
    // The choices wrap: back from the first renderer is the last.
    Choice(page, DisplayOptionsScreen::kRenderer)->GetList()->Previous();
    EXPECT_EQ(page->GetItem(DisplayOptionsScreen::kRenderer)->value, 7);
}

TEST_F(DisplayPagesTest, LoadSelectsTheCurrentMode) {
    struct Case {
        const char* name;
        RenderMode current;
        // The order is that of the item numbers 0 to 2, which is how Values reads them.
        std::vector<int32_t> items;  // renderer, resolution, depth
        const char* depthShown;
        const char* sizeShown;
    } cases[] = {
        {"second renderer", Mode("Plain", 1024, 768, 16), {1, 1, 0}, "16 bits", "1024 x 768"},
        {"second depth", Mode("Fast", 1024, 768, 32), {0, 1, 1}, "32 bits", "1024 x 768"},
        {"unknown renderer", Mode("Plain", 640, 480, 16, "Elsewhere"), {0, 0, 0}, "16 bits", "640 x 480"},
    };
    // Plain at 1024 x 768 gives renderer 1, size 1, depth 0. Fast at 1024 x 768 and 32 bits gives
    // size 1, as that depth starts at 800 x 600. In the last case the name matches but the
    // description does not, so the rows fall back to the first entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetVar("32bittextures", "1");
        // Two back buffers and the front one make three, so the count 2 loads as triple buffering
        // switched on.
        core().SetVar("BackBufferCount", "2");
        DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), c.current);
        EXPECT_EQ(Values(page, 3), c.items);
        EXPECT_EQ(Shown(page, DisplayOptionsScreen::kDepth), c.depthShown);
        EXPECT_EQ(Shown(page, DisplayOptionsScreen::kResolution), c.sizeShown);
        EXPECT_EQ(page->GetItem(DisplayOptionsScreen::kTextures32)->value, 1);
        EXPECT_EQ(page->GetItem(DisplayOptionsScreen::kTripleBuffer)->value, 1);
        // A page just loaded counts as unchanged, also in the unknown-renderer case, where the
        // rows show Fast while another renderer runs.
        EXPECT_FALSE(page->HasChanges());
        delete page;
    }
}

TEST_F(DisplayPagesTest, SwitchingRendererKeepsDepthAndSizeWhenOffered) {
    struct Case {
        const char* name;
        RenderMode current;
        int32_t renderer;
        std::vector<int32_t> items;  // renderer, resolution, depth
        std::vector<std::string> depths;
        std::string sizeShown;
    } cases[] = {
        {"depth and size kept", Mode("Fast", 640, 480, 16), 1, {1, 0, 0}, {"16 bit"}, "640 x 480"},
        {"size not offered", Mode("Fast", 800, 600, 16), 1, {1, 0, 0}, {"16 bit"}, "640 x 480"},
        {"depth not offered", Mode("Fast", 1024, 768, 32), 1, {1, 1, 0}, {"16 bit"}, "1024 x 768"},
        {"to the renderer with two depths", Mode("Plain", 1024, 768, 16), 0, {0, 0, 0}, {"16 bit", "32 bit"},
         "640 x 480"},
    };
    // A value the new renderer lacks falls back to index 0. Plain has no 800 x 600, so that size
    // becomes 640 x 480; it has no 32 bits, so the depth becomes 16 while 1024 x 768 is found
    // again at index 1. Going to Fast keeps 16 bits, where 1024 x 768 is not offered, and the size
    // drops to 640 x 480.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), c.current);
        // The choice goes through the selector, which makes the page rebuild its depths and sizes.
        // Writing the item value alone would leave those lists as they were.
        Choice(page, DisplayOptionsScreen::kRenderer)->SetSelection(c.renderer);
        EXPECT_EQ(Values(page, 3), c.items);
        EXPECT_EQ(Texts(page, DisplayOptionsScreen::kDepth), c.depths);
        EXPECT_EQ(Shown(page, DisplayOptionsScreen::kResolution), c.sizeShown);
        EXPECT_TRUE(page->HasChanges());
        delete page;
    }
    // A depth change rebuilds the sizes and keeps the one selected when offered.
    DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), Mode("Fast", 800, 600, 16));
    // At 32 bits the sizes start with 800 x 600, so the same size moves from index 1 to index 0:
    // the page looks it up by its size, not by its old place.
    Choice(page, DisplayOptionsScreen::kDepth)->SetSelection(1);
    EXPECT_EQ(Values(page, 3), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(Texts(page, DisplayOptionsScreen::kResolution), (std::vector<std::string>{"800 x 600", "1024 x 768"}));
}

// Leaving the page with a new size: the question in the front end, nothing in game.
TEST_F(DisplayPagesTest, LeavingWithANewModeAsksInTheFrontEndOnly) {
    struct Case {
        const char* name;
        bool inGame;
        // The index of the button pressed: 0 accepts and 1 declines.
        int32_t answer;  // -1: no question
        bool applied;
    } cases[] = {
        {"front end, yes", false, 0, true},
        {"front end, no", false, 1, false},
        {"in game", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accepted case leaves these at 1 and 2, so they are set back before the page loads
        // them.
        core().SetVar("32bittextures", "0");
        core().SetVar("BackBufferCount", "1");
        if (c.inGame)
            GUI_ShowInGame();
        else
            GUI_ShowFrontEnd();
        DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), Mode("Fast", 640, 480, 16));
        // Counted after ShowDisplay, which itself asks the engine for a mode.
        const size_t requests = engine.RenderModeRequests().size();
        Choice(page, DisplayOptionsScreen::kResolution)->SetSelection(1);
        page->GetItem(DisplayOptionsScreen::kTextures32)->value = 1;
        page->GetItem(DisplayOptionsScreen::kTripleBuffer)->value = 1;
        page->OnHide();
        EXPECT_EQ(Box().IsOpen(), c.answer >= 0);
        if (c.answer >= 0) {
            EXPECT_EQ(BoxText(), "Switch to the new display mode?");
            EXPECT_EQ(Box().GetButtonCount(), 2);
            Box().OnNotify(c.answer, 0);
        }
        // Size index 1 at 16 bits is 800 x 600, and triple buffering switched on is written as two
        // back buffers. The whole list is compared, so the order counts, and without a yes not
        // even the two switches may be written.
        const std::vector<std::string> applied{"32bittextures 1", "BackBufferCount 2", "bitdepth 16",
                                               "screenwidth 800", "screenheight 600"};
        EXPECT_EQ(RanWith({"32bittextures", "BackBufferCount", "bitdepth", "screenwidth", "screenheight"}),
                  c.applied ? applied : std::vector<std::string>{});
        EXPECT_EQ(engine.CurrentRenderMode().m_Width, c.applied ? 800u : 640u);
        EXPECT_EQ(engine.RenderModeRequests().size() > requests, c.applied);
        EXPECT_EQ(Var("32bittextures"), c.applied ? "1" : "0");
        delete page;
    }
}

TEST_F(DisplayPagesTest, ApplyButtonAppliesAtOnceAndIsEnabledOnlyWithChanges) {
    DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), Mode("Fast", 640, 480, 16));
    Widget* apply = page->GetControl(DisplayOptionsScreen::kApply);
    // The Apply button's enabled flag is worked out in Update, so it is stale until Update runs
    // after a change.
    page->Update(page->GetRect());
    EXPECT_FALSE(apply->GetFlags() & WIDGET_ENABLED);
    Choice(page, DisplayOptionsScreen::kResolution)->SetSelection(1);
    page->Update(page->GetRect());
    EXPECT_TRUE(apply->GetFlags() & WIDGET_ENABLED);
    // A control notifies its page with its item number plus kFirstControlId, so this stands for a
    // press of Apply.
    page->OnNotify(BaseOptionsScreen::kFirstControlId + DisplayOptionsScreen::kApply, 0);
    EXPECT_FALSE(Box().IsOpen());
    EXPECT_EQ(engine.CurrentRenderMode().m_Width, 800u);
    // The button skips the question for its own press only; afterwards the page is set to ask
    // again when it is left.
    EXPECT_EQ(page->GetAskBeforeApply(), 1);
    // Loaded again at the new mode.
    EXPECT_FALSE(page->HasChanges());
    EXPECT_EQ(Shown(page, DisplayOptionsScreen::kResolution), "800 x 600");
    page->Update(page->GetRect());
    EXPECT_FALSE(apply->GetFlags() & WIDGET_ENABLED);
}

// Both renderers offer 640 x 480 at 16 bits: the one chosen runs, not the one
// listed first, and a later reapply of the profile (a profile switch) keeps it.
TEST_F(DisplayPagesTest, TheChosenRendererRunsAndStays) {
    DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), Mode("Fast", 640, 480, 16));
    Choice(page, DisplayOptionsScreen::kRenderer)->SetSelection(1);
    ASSERT_EQ(Values(page, 3), (std::vector<int32_t>{1, 0, 0}));
    page->OnNotify(BaseOptionsScreen::kFirstControlId + DisplayOptionsScreen::kApply, 0);
    EXPECT_STREQ(engine.CurrentRenderMode().m_Renderer, "Plain");
    EXPECT_EQ(page->GetItem(DisplayOptionsScreen::kRenderer)->value, 1);
    EXPECT_FALSE(page->HasChanges());
    // Width, height and depth alone also fit Fast, which comes first in the list. The profile has
    // to carry the renderer as well for Plain to survive this call.
    shell->OnNewProfileSettings();
    EXPECT_STREQ(engine.CurrentRenderMode().m_Renderer, "Plain");
    EXPECT_EQ(engine.CurrentRenderMode().m_Width, 640u);
    delete page;
}

// The engine cannot say its mode: the Apply button and leaving both keep the
// old mode and say so; loading leaves the items alone.
TEST_F(DisplayPagesTest, FailingRenderModeCheckKeepsTheOldMode) {
    DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), Mode("Fast", 640, 480, 16));
    Choice(page, DisplayOptionsScreen::kResolution)->SetSelection(1);
    // Set after the page has loaded and a size has been chosen, since loading needs to know the
    // running mode.
    engine.SetCurrentModeFails(true);
    // Step 0 presses Apply and step 1 leaves the page; the change is still pending in the second
    // step because the first one saved nothing.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        const size_t requests = engine.RenderModeRequests().size();
        // The count before uses the short text and the one after the full message, so the check
        // also demands that no bad-mode error of another wording turns up.
        const size_t errors = ErrorsWith("Bad render mode");
        if (step == 0)
            page->OnNotify(BaseOptionsScreen::kFirstControlId + DisplayOptionsScreen::kApply, 0);
        else
            page->OnHide();
        EXPECT_EQ(ErrorsWith("DisplayOptionsScreen::SaveSettings: Bad render mode (0x00000000: 800 x 600, 16 bpp)\n"),
                  errors + 1);
        ASSERT_TRUE(Box().IsOpen());
        // One button makes this a notice, not a question.
        EXPECT_EQ(Box().GetButtonCount(), 1);
        EXPECT_STREQ(Box().GetTitle(), "Display mode");
        // Closed here, so that an open box in the second step can only be that step's own.
        Box().OnNotify(0, 0);
        EXPECT_EQ(engine.RenderModeRequests().size(), requests);
        EXPECT_TRUE(RanWith({"screenwidth"}).empty());
    }
    // The row held 0 until now, so a 1 that survives LoadSettings shows that a failed load did not
    // touch it.
    page->GetItem(DisplayOptionsScreen::kRenderer)->value = 1;
    page->LoadSettings();
    EXPECT_EQ(page->GetItem(DisplayOptionsScreen::kRenderer)->value, 1);
}

// The engine refuses the chosen mode and goes back to the old one: the profile
// keeps the mode that runs, so the next start does not ask for the refused one.
TEST_F(DisplayPagesTest, ARefusedModeLeavesTheRunningModeInTheProfile) {
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "apply" : "left, yes");
        DisplayOptionsScreen* page = ShowDisplay(TwoRenderers(), Mode("Fast", 640, 480, 16));
        // At 32 bits Fast has no 640 x 480, so the page goes to 800 x 600. A profile that kept the
        // refused mode would differ in all three values.
        Choice(page, DisplayOptionsScreen::kDepth)->SetSelection(1);
        // Switched on after ShowDisplay, whose own mode change must succeed, and off again below
        // for the same reason in the next round.
        engine.SetRenderModeFails(true, RESULT_ERROR);
        if (byButton) {
            page->OnNotify(BaseOptionsScreen::kFirstControlId + DisplayOptionsScreen::kApply, 0);
        } else {
            page->OnHide();
            ASSERT_TRUE(Box().IsOpen());
            Box().OnNotify(0, 0);
        }
        engine.SetRenderModeFails(false, RESULT_ERROR);
        EXPECT_EQ(engine.CurrentRenderMode().m_BitDepth, 16u);
        EXPECT_EQ(Var("screenwidth") + " " + Var("screenheight") + " " + Var("bitdepth"), "640 480 16");
        EXPECT_EQ(shell->GetGameSettings().m_BitDepth, 16u);
        // The line breaks on both sides make this match a whole line of the profile, so a longer
        // key ending in the same word cannot pass for it.
        EXPECT_NE(folder.Read("kestrane/profile/Player.cfg").find("\nbitdepth \"16\"\n"), std::string::npos);
        delete page;
    }
}

TEST_F(DisplayPagesTest, TextureSlidersSaveGroupOffsetsAndLoadBack) {
    // In these cases sliders 1, 2, 3 and 5 run from 1 to 4 and give 4 - value to groups 3, 4, 5
    // and 8. Sliders 0 and 4 run to 7 and feed a pair, groups 1 and 2 or 6 and 7: from 4 up the
    // pair is 0 and 7 - value, below that 4 - value and 3. So 5 gives "0 2" and 3 gives "1 3".
    // Group 0 stays 0.
    struct Case {
        std::vector<int32_t> sliders;
        const char* offsets;  // groups 0 to 8
    } cases[] = {
        {{5, 1, 2, 3, 4, 1}, "0 0 2 3 2 1 0 3 3"},
        {{7, 4, 4, 4, 7, 4}, "0 0 0 0 0 0 0 0 0"},
        {{1, 1, 1, 1, 1, 1}, "0 3 3 3 3 3 3 3 3"},
        {{3, 2, 3, 4, 6, 2}, "0 1 3 2 1 0 0 1 2"},
    };
    auto* page = new TextureOptionsScreen(host);
    page->SetRect(Rect{0, 0, 640, 480});
    page->OnShow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsets);
        for (int32_t i = 0; i < TextureOptionsScreen::kSliderCount; ++i) page->GetItem(i)->value = c.sliders[i];
        engine.runLines.clear();
        page->SaveSettings();
        // Saving may ask whether to load the textures again; declining clears the box for the next
        // case.
        if (Box().IsOpen()) Box().OnNotify(1, 0);
        std::string offsets;
        // Takes what follows the first space, so "groupoffset2 3" adds "3". Joined in the order
        // run, the text also proves that the groups are written from 0 to 8.
        for (const std::string& line : RanWith({"groupoffset"})) offsets += (offsets.empty() ? "" : " ") + line.substr(line.find(' ') + 1);
        EXPECT_EQ(offsets, c.offsets);
        // Zero lies below the sliders' range, so the values compared next must come from the saved
        // offsets and not from what was left in the rows.
        for (int32_t i = 0; i < TextureOptionsScreen::kSliderCount; ++i) page->GetItem(i)->value = 0;
        page->LoadSettings();
        EXPECT_EQ(Values(page, TextureOptionsScreen::kSliderCount), c.sliders);
        EXPECT_EQ(static_cast<ScrollBar*>(page->GetControl(0))->GetValue(), c.sliders[0]);
    }
}

// A hand-edited offset past a slider's end shows at that end, and the row
// holds what the slider shows: leaving the page untouched asks nothing and
// writes the offset shown, on the first showing as on later ones.
TEST_F(DisplayPagesTest, HandEditedOffsetsFarOutsideTheSlidersShowAtTheirEnds) {
    struct Case {
        const char* group;
        const char* offset;
        int32_t slider;
        int32_t shown;
        const char* saved;  // the group's offset written back
    } cases[] = {
        {"groupoffset3", "-3e9", 1, 4, "0"}, {"groupoffset3", "3e9", 1, 1, "3"}, {"groupoffset3", "-1", 1, 4, "0"},
        {"groupoffset3", "2", 1, 2, "2"},    {"groupoffset2", "-2", 0, 7, "0"},  {"groupoffset2", "9", 0, 1, "3"},
    };
    // A group 3 offset of 2 shows as 4 - 2 = 2. An offset of -1 would be 5 and stops at 4, which
    // writes back 0; 9 in group 2 stops slider 0 at 1, which writes back 3. The values of 3e9 do
    // not even fit an int32_t.
    for (const Case& c : cases) {
        for (int32_t showing = 0; showing < 2; ++showing) {
            SCOPED_TRACE(std::string(c.group) + " " + c.offset + (showing ? " again" : ""));
            for (int32_t g = 0; g < TextureOptionsScreen::kGroupCount; ++g)
                core().SetVar(("groupoffset" + std::to_string(g)).c_str(), "0");
            core().SetVar(c.group, c.offset);
            auto* page = new TextureOptionsScreen(host);
            page->SetRect(Rect{0, 0, 640, 480});
            if (showing) {
                page->OnShow();
                page->OnHide();
                // Hiding the page wrote back the offset shown, so the hand-edited one has to be
                // set again for the second showing.
                core().SetVar(c.group, c.offset);
            }
            page->OnShow();
            EXPECT_EQ(static_cast<ScrollBar*>(page->GetControl(c.slider))->GetValue(), c.shown);
            EXPECT_EQ(page->GetItem(c.slider)->value, c.shown);
            page->Update(page->GetRect());
            EXPECT_FALSE(page->GetControl(TextureOptionsScreen::kApply)->GetFlags() & WIDGET_ENABLED);
            engine.runLines.clear();
            page->OnHide();
            EXPECT_FALSE(Box().IsOpen());
            // A failed EXPECT does not end the test, so an unexpected box is closed here and
            // cannot disturb the next round.
            if (Box().IsOpen()) Box().OnNotify(1, 0);
            EXPECT_EQ(Var(c.group), c.saved);
            delete page;
        }
    }
}

TEST_F(DisplayPagesTest, TextureChangesRebindAfterTheQuestionOrAtApply) {
    struct Case {
        const char* name;
        bool change;
        bool byButton;
        int32_t answer;  // -1: no question
        bool rebound;
    } cases[] = {
        {"no change", false, false, -1, false},
        {"left, yes", true, false, 0, true},
        {"left, no", true, false, 1, false},
        {"apply", true, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With every offset at 0 the sliders stand at their upper ends, which is why slider 0
        // reads 7 below and slider 1 starts at 4.
        for (int32_t g = 0; g < TextureOptionsScreen::kGroupCount; ++g) core().SetVar(("groupoffset" + std::to_string(g)).c_str(), "0");
        auto* page = new TextureOptionsScreen(host);
        page->SetRect(Rect{0, 0, 640, 480});
        page->OnShow();
        EXPECT_EQ(page->GetItem(0)->value, 7);
        engine.runLines.clear();
        // Moved through the scroll bar, so the page has to carry the new position into its item
        // itself. Position 2 means an offset of 4 - 2 = 2 for group 3.
        if (c.change) static_cast<ScrollBar*>(page->GetControl(1))->SetPosition(2);
        page->Update(page->GetRect());
        EXPECT_EQ((page->GetControl(TextureOptionsScreen::kApply)->GetFlags() & WIDGET_ENABLED) != 0, c.change);
        if (c.byButton)
            page->OnNotify(BaseOptionsScreen::kFirstControlId + TextureOptionsScreen::kApply, 0);
        else
            page->OnHide();
        EXPECT_EQ(Box().IsOpen(), c.answer >= 0);
        if (c.answer >= 0) {
            EXPECT_EQ(BoxText(), "Load the textures again at the new detail?");
            Box().OnNotify(c.answer, 0);
        }
        EXPECT_EQ(RanWith({"rebindtextures"}).size(), c.rebound ? 1u : 0u);
        // The offset is saved whatever the answer; declining holds back only the reloading of the
        // textures.
        EXPECT_EQ(Var("groupoffset3"), c.change ? "2" : "0");
        if (c.byButton) {
            EXPECT_FALSE(page->HasChanges());
        }
        delete page;
    }
}

TEST_F(DisplayPagesTest, QualitySwitchesLoadAndSave) {
    auto* page = new QualityOptionsScreen(host);
    page->SetRect(Rect{0, 0, 640, 480});
    const char* const names[] = {"trilinear", "detailtextures", "envmapenable"};
    // The same page serves both rounds, so the second OnShow must read the variables anew and not
    // keep the rows flipped in the first.
    for (int32_t on = 0; on < 2; ++on) {
        for (const char* name : names) core().SetVar(name, on ? "1" : "0");
        page->OnShow();
        EXPECT_EQ(Values(page, 3), std::vector<int32_t>(3, on));
        for (int32_t i = 0; i < 3; ++i) page->GetItem(i)->value = 1 - on;
        engine.runLines.clear();
        page->OnHide();
        const std::string flipped = on ? " 0" : " 1";
        // The lines are expected in the order of the rows, one for each switch.
        EXPECT_EQ(RanWith({"trilinear", "detailtextures", "envmapenable"}),
                  (std::vector<std::string>{std::string("trilinear") + flipped, std::string("detailtextures") + flipped,
                                            std::string("envmapenable") + flipped}));
    }
}

// A page marked shown inside a hidden folder and hidden again was never
// loaded: its blank rows must not reach the settings, the profile or a question.
TEST_F(DisplayPagesTest, APageHiddenBeforeItWasEverShownWritesNothing) {
    using Maker = Widget* (*)(Widget*);
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        Maker make;
    };
    for (const Case& c : {Case{"display", [](Widget* p) -> Widget* { return new DisplayOptionsScreen(p); }},
                          Case{"texture", [](Widget* p) -> Widget* { return new TextureOptionsScreen(p); }},
                          Case{"quality", [](Widget* p) -> Widget* { return new QualityOptionsScreen(p); }}}) {
        SCOPED_TRACE(c.name);
        engine.SetRenderModes(TwoRenderers());
        // Made without WIDGET_VISIBLE, so Show marks the page as shown while its parent keeps it
        // off the screen and its rows never load.
        auto* folder = new Widget(host, WIDGET_ENABLED, nullptr);
        Widget* page = c.make(folder);
        page->Show();
        // With the file removed first, finding it at the end can only mean that hiding or deleting
        // the page wrote the profile.
        std::filesystem::remove("kestrane/profile/Player.cfg");
        engine.runLines.clear();
        page->Hide();
        // Deleted before the checks, so that what the destructors do is covered too.
        delete folder;
        EXPECT_EQ(engine.runLines, std::vector<std::string>{});
        EXPECT_FALSE(Box().IsOpen());
        EXPECT_FALSE(std::filesystem::exists("kestrane/profile/Player.cfg"));
        if (Box().IsOpen()) Box().OnNotify(1, 0);
    }
}

TEST_F(DisplayPagesTest, OptionsFolderHoldsTheThreePages) {
    auto* folder = new DisplayFolder(host);
    const char* const captions[] = {"Display", "Texture detail", "Options"};
    for (int32_t i = 0; i < DisplayFolder::kPageCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(folder->GetHeader()->GetTabLabel(i), captions[i]);
    }
    // dynamic_cast gives null for a page of another type, so this checks the real class at each
    // index and not just that a page is there.
    EXPECT_NE(dynamic_cast<DisplayOptionsScreen*>(folder->GetPage(0)), nullptr);
    EXPECT_NE(dynamic_cast<TextureOptionsScreen*>(folder->GetPage(1)), nullptr);
    EXPECT_NE(dynamic_cast<QualityOptionsScreen*>(folder->GetPage(2)), nullptr);
    // Only the selected page shows, so that it alone takes the mouse.
    for (int32_t i = 0; i < DisplayFolder::kPageCount; ++i) EXPECT_EQ((folder->GetPage(i)->GetFlags() & WIDGET_VISIBLE) != 0, i == 0) << i;
    EXPECT_EQ(g_pDisplayOptions, folder->GetPage(0));
    delete folder;
    // The global points at the folder's own page, so it has to be cleared when that page goes, or
    // later users would follow a dangling pointer.
    EXPECT_EQ(g_pDisplayOptions, nullptr);
}

}  // namespace options_display_test
