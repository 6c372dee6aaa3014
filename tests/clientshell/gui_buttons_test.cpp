// The button family through the game window: clicks, drags, hover and
// latching with the notices and interface sounds they give, radio groups,
// captions, and each style and state on the draw log.
#include "clientshell/gui_buttons.h"

#include <functional>

#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_buttons_test {

using gui_draw_lines::Fill;
using gui_draw_lines::Lines;
using gui_draw_lines::Outline;
using gui_draw_lines::Text;
using kntest::Notice;
using Notices = std::vector<Notice>;
using SoundList = std::vector<int32_t>;

// Opaque white, the colour the cases expect for pictures and for captions left at their default
// colours on enabled buttons.
constexpr uint32_t kWhite = 0xffffffffu;
// Push buttons use this for a disabled button's skin and caption alike; text buttons differ and
// draw a disabled caption with colour 0.
constexpr uint32_t kDisabledText = 0xffa6c7dbu;

// Pointer steps: over the button, away from it, the left button, and enabling.
enum Step { Enter, Leave, Down, Up, Enable, Disable, RDown, RUp };

// The base fixture is set up before the text trace starts and torn down after it stops, so the
// trace runs only while the fixture is up. The helpers build expected draw lines from the real
// subtexture sizes, so the tests do not depend on the measurements of the art.
class ButtonsTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        gui_draw_lines::TextTrace::Start(&engine);
    }
    void TearDown() override {
        gui_draw_lines::TextTrace::Stop();
        WidgetLibTest::TearDown();
    }
    // The text trace is emptied first, so the lines returned hold the captions of this frame and
    // not those of an earlier one. Results are compared as ordered lists, so drawing order is part
    // of each expectation.
    Lines DrawFrame() {
        gui_draw_lines::TextTrace::Texts().clear();
        Frame();
        return gui_draw_lines::Describe(engine);
    }
    // The flip values used here are bits: 1 comes with PB_ICON_FLIP, 2 with PB_ICON_MIRROR and the
    // right-hand cap, and 3 is both together.
    std::string Pic(int32_t id, int32_t flip, uint32_t colour, int32_t x, int32_t y) {
        return gui_draw_lines::Pic(engine, GetSubtexture(id), flip, colour, x, y);
    }
    std::string Stretched(int32_t id, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
        return gui_draw_lines::Stretched(engine, GetSubtexture(id), colour, x, y, w, h);
    }
    // Both caps and the bar of a push-button skin over a rect.
    Lines Skin(int32_t skin, const Rect& r) {
        // A skin number is an offset from the neutral subtexture: 0 neutral, 1 depressed, 2
        // disabled, 3 checked, 4 rollover. This relies on the cap and bar subtextures each being
        // numbered in that same order.
        const uint32_t colour = skin == 2 ? kDisabledText : kWhite;
        const int32_t cap = GetSubtexture(SUB_BN_CAP_NEUTRAL + skin).w;
        // The right cap is the left cap's picture with flip 2, and the bar stretches across what
        // lies between them. With a cap 10 wide and a rect at x 100 of width 120, the bar starts
        // at 110 and is 100 wide, and the right cap starts at 210.
        return {Pic(SUB_BN_CAP_NEUTRAL + skin, 0, colour, r.x, r.y),
                Stretched(SUB_BN_BAR_NEUTRAL + skin, colour, r.x + cap, r.y, r.w - 2 * cap,
                          GetSubtexture(SUB_BN_BAR_NEUTRAL + skin).h),
                Pic(SUB_BN_CAP_NEUTRAL + skin, 2, colour, r.x + r.w - cap, r.y)};
    }
    // The steps through the window; the pointer is over (110, 110) or away at (700, 700).
    void Run(Widget* button, const std::vector<Step>& steps) {
        // The last pointer position is kept here, so Down and Up happen wherever the latest Enter
        // or Leave put the pointer. It starts away from the button, and callers must therefore
        // leave the real pointer away between cases.
        int32_t x = 700, y = 700;
        for (Step step : steps) {
            switch (step) {
                // The assignments inside the call both move the pointer and record the new
                // position for later button steps.
                case Enter: Move(x = 110, y = 110); break;
                case Leave: Move(x = 700, y = 700); break;
                case Down: LeftDown(x, y); break;
                case Up: LeftUp(x, y); break;
                case Enable: button->SetFlags(WIDGET_ENABLED, 0); break;
                case Disable: button->SetFlags(0, WIDGET_ENABLED); break;
                case RDown: RightDown(x, y); break;
                case RUp: RightUp(x, y); break;
            }
        }
    }
    // Covers x 100 to 220 and y 100 to 124, so the Enter point (110, 110) is inside and the Leave
    // point (700, 700) is well outside.
    const Rect kRect{100, 100, 120, 24};
};

// Each case runs on both a push button and a check box, which must agree on notices and sounds and
// differ only in whether a click leaves them checked.
TEST_F(ButtonsTest, PushButtonsAndCheckBoxesClickOnlyWhenReleasedOnAnEnabledButton) {
    struct Case {
        const char* name;
        bool enabled;
        std::vector<Step> steps;
        bool clicks;
        SoundList sounds;
    };
    // Sound 60 comes when the pointer enters an enabled button and 28 when a click completes. In
    // "dragged off and back" the second Enter gives another 60 even though the button is still
    // held, and the release over it then counts as a click.
    const Case cases[] = {
        {"click", true, {Enter, Down, Up}, true, {60, 28}},
        {"dragged off and released", true, {Enter, Down, Leave, Up}, false, {60}},
        {"dragged off and back", true, {Enter, Down, Leave, Enter, Up}, true, {60, 60, 28}},
        {"made disabled", false, {Enter, Down, Up, Leave, Enter, Down, Up}, false, {}},
        {"enabled later", false, {Enable, Enter, Down, Up}, true, {60, 28}},
        {"disabled while pressed", true, {Enter, Down, Disable, Up}, false, {60}},
    };
    for (const Case& c : cases) {
        for (bool box : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (box ? " (check box)" : " (push button)"));
            const uint32_t flags = WIDGET_VISIBLE | (c.enabled ? WIDGET_ENABLED : 0);
            PushButton* button = box ? new CheckBox(parent, 5, flags, nullptr, &kRect)
                                     : new PushButton(parent, 5, flags, "Go", nullptr, &kRect);
            // Read before any step runs, this checks that the skin already follows the enabled
            // flag at construction.
            EXPECT_EQ(button->GetSkin(), c.enabled ? 0 : 2);
            Run(button, c.steps);
            // The notice carries the id 5 given to the constructor. Comparing the whole list also
            // catches a click reported twice.
            EXPECT_EQ(parent->Take(), (c.clicks ? Notices{{5, 0, 0, 0}} : Notices{}));
            EXPECT_EQ(TakeSounds(), c.sounds);
            // The button starts unchecked, so one click leaves a check box checked; a push button
            // stays unchecked after a click.
            EXPECT_EQ(button->IsChecked(), box && c.clicks);
            // The next button is created at the same place, so the pointer must be away or its
            // Enter step would not be a fresh entry.
            Move(700, 700);
            delete button;
        }
    }
}

// A click toggles the check box before the parent hears of it.
TEST_F(ButtonsTest, ACheckBoxIsToggledWhenItsParentIsTold) {
    // Stores the state of the box at the moment the notice arrives, then passes the notice on to
    // the recorder. Reading the box after the click could not show which came first.
    struct Watcher : kntest::NoticeRecorder {
        using NoticeRecorder::NoticeRecorder;
        int32_t OnNotify(int32_t code, intptr_t argument) override {
            seen.push_back(box->IsChecked());
            return NoticeRecorder::OnNotify(code, argument);
        }
        CheckBox* box = nullptr;
        std::vector<bool> seen;
    };
    // The watcher covers the whole 1024 by 768 area because it is the parent of the box, and the
    // clicks must fall inside it to reach the box.
    auto* watcher = new Watcher(parent, WIDGET_VISIBLE | WIDGET_ENABLED, {0, 0, 1024, 768});
    watcher->box = new CheckBox(watcher, 3, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, &kRect);
    Click(110, 110);
    Click(110, 110);
    // Starting unchecked, the two clicks give true and then false. If the parent were told before
    // the toggle, the list would be false, true.
    EXPECT_EQ(watcher->seen, (std::vector<bool>{true, false}));
}

TEST_F(ButtonsTest, PushButtonSkinsOnTheDrawLog) {
    struct Case {
        const char* name;
        bool enabled, checked, left;
        std::vector<Step> steps;
        int32_t skin;
    };
    // Together the cases fix which state wins: a disabled button stays on skin 2 when pressed,
    // pressed wins over checked, and checked wins over hover, so skin 4 appears only on an
    // unchecked button.
    const Case cases[] = {
        {"neutral", true, false, false, {}, 0},
        {"rollover", true, false, false, {Enter}, 4},
        {"depressed", true, false, false, {Enter, Down}, 1},
        {"depressed while checked", true, true, false, {Enter, Down}, 1},
        {"disabled", false, false, false, {Enter, Down}, 2},
        {"checked", true, true, false, {}, 3},
        {"checked and hovered", true, true, false, {Enter}, 3},
        {"left style", true, false, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t flags = WIDGET_VISIBLE | (c.enabled ? WIDGET_ENABLED : 0);
        auto* button =
            new PushButton(parent, 5, flags, "Go", c.left ? &GetLeftButtonStyle() : nullptr, &kRect);
        // Checked from code before the steps, so the pointer states are tried on a button that is
        // already checked.
        button->SetChecked(c.checked);
        Run(button, c.steps);
        EXPECT_EQ(button->GetSkin(), c.skin);
        Lines expected = Skin(c.skin, kRect);
        const uint32_t colour = c.skin == 2 ? kDisabledText : kWhite;
        // The caption comes last, on top of the skin. Its box is as high as the bar picture, not
        // the 24 of the rect, and the last value is the alignment: 4 for the left style, 5 for the
        // default.
        expected.push_back(Text("Go", 100, 100, 120, GetSubtexture(SUB_BN_BAR_NEUTRAL).h, colour, c.left ? 4 : 5));
        EXPECT_EQ(DrawFrame(), expected);
        // Some cases end with the button held. Releasing away from it ends the press without a
        // click before the button is deleted, and the sounds and notices left over are then
        // dropped so the next case starts empty.
        LeftUp(700, 700);
        Move(700, 700);
        delete button;
        TakeSounds();
        parent->Take();
    }
}

// A check box shows its state by the mark: its skin never turns to "checked".
TEST_F(ButtonsTest, CheckBoxSkinsAndTheMark) {
    const Subtexture& mark = GetSubtexture(SUB_BN_CHECKMARK);
    struct Case {
        bool checked;
        std::vector<Step> steps;
        int32_t skin;
    };
    // A checked box at rest keeps skin 0, where a checked push button would have skin 3; hover and
    // press still change the skin to 4 and 1.
    const Case cases[] = {{false, {}, 0}, {true, {}, 0}, {true, {Enter}, 4}, {true, {Enter, Down}, 1}};
    for (const Case& c : cases) {
        auto* box = new CheckBox(parent, 5, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, &kRect);
        box->SetChecked(c.checked);
        Run(box, c.steps);
        EXPECT_EQ(box->GetSkin(), c.skin);
        Lines expected = Skin(c.skin, kRect);
        // The mark is centred in the full 120 by 24 rect and follows the skin lines, as it is
        // drawn over them. An odd remainder is cut by the integer division, so the mark then sits
        // half a pixel to the left or up.
        if (c.checked) expected.push_back(Pic(SUB_BN_CHECKMARK, 0, kWhite, 100 + (120 - mark.w) / 2, 100 + (24 - mark.h) / 2));
        EXPECT_EQ(DrawFrame(), expected);
        LeftUp(700, 700);
        Move(700, 700);
        delete box;
    }
    TakeSounds();
}

TEST_F(ButtonsTest, IconModeIsForGoodAndTheIconIsCentredAndFlipped) {
    // The odd size brings out the rounding when the icon is centred: an icon 16 wide in 121 leaves
    // 105, and 105 / 2 puts it 52 pixels from the left edge.
    const Rect odd{100, 100, 121, 25};
    const Subtexture& arrow = GetSubtexture(SUB_ARROW_LEFT);
    auto* button = new PushButton(parent, 5, WIDGET_VISIBLE | WIDGET_ENABLED, "Go", nullptr, &odd);
    const int32_t cap = GetSubtexture(SUB_BN_CAP_NEUTRAL).w;
    const int32_t canvas = g_GuiCanvas.width;
    // Two caps, the text and a margin on each side. The margin is 12 on a canvas 1024 wide and
    // scales with the canvas, rounding down: at 800 it is 9600 >> 10, which is 9.
    EXPECT_EQ(button->GetPreferredWidth(), 2 * cap + g_pTitleFont->GetTextWidth("Go") + 2 * ((12 * canvas) >> 10));
    EXPECT_EQ(button->GetPreferredHeight(), GetSubtexture(SUB_BN_CAP_NEUTRAL).h);

    button->SetIcon(&arrow, PB_ICON | PB_ICON_FLIP);
    // Passing no flags does not bring the caption back: the icon bits set by the first call stay
    // set, as the next check shows.
    button->SetIcon(&arrow, 0);
    EXPECT_EQ(button->GetState() & (PB_ICON | PB_ICON_FLIP | PB_ICON_MIRROR), PB_ICON | PB_ICON_FLIP);
    // In icon mode the picture's width replaces the text's, and the scaled margin is based on 2
    // instead of 12.
    EXPECT_EQ(button->GetPreferredWidth(), 2 * cap + arrow.w + 2 * ((2 * canvas) >> 10));
    Lines expected = Skin(0, odd);
    // The caption "Go" is still set but no longer drawn, so the icon is the one line after the
    // skin.
    expected.push_back(Pic(SUB_ARROW_LEFT, 1, kWhite, 100 + (121 - arrow.w) / 2, 100 + (25 - arrow.h) / 2));
    EXPECT_EQ(DrawFrame(), expected);

    // The mirror bit is added to the flip bit kept from before, so the picture is drawn with 1 | 2
    // = 3.
    button->SetIcon(&arrow, PB_ICON_MIRROR);
    expected.back() = Pic(SUB_ARROW_LEFT, 3, kWhite, 100 + (121 - arrow.w) / 2, 100 + (25 - arrow.h) / 2);
    EXPECT_EQ(DrawFrame(), expected);
}

TEST_F(ButtonsTest, CaptionsAreFreedWhenReplacedAndWithTheirButtons) {
    // The count is taken before any button exists, so later checks measure just the strings the
    // captions hold.
    const size_t before = core().LiveStringCount();
    auto* button = new PushButton(parent, 5, WIDGET_VISIBLE | WIDGET_ENABLED, "Go", nullptr, &kRect);
    EXPECT_EQ(core().LiveStringCount(), before + 1);
    EXPECT_TRUE(button->SetCaptionText("Again"));
    EXPECT_STREQ(button->GetCaption(), "Again");
    // Id 1430 gives the string "OK". The count stays at one above the start because the replaced
    // caption is freed.
    EXPECT_TRUE(button->SetCaptionId(1430));
    EXPECT_STREQ(button->GetCaption(), "OK");
    EXPECT_EQ(core().LiveStringCount(), before + 1);
    // An id with no string reports failure and still drops the old caption, so the button is left
    // with an empty one instead of "OK".
    EXPECT_FALSE(button->SetCaptionId(987654));
    EXPECT_STREQ(button->GetCaption(), "");
    EXPECT_TRUE(button->SetCaptionText("Back"));
    // A null text is accepted and means no caption, so the count falls back to where it began.
    EXPECT_TRUE(button->SetCaptionText(nullptr));
    EXPECT_EQ(core().LiveStringCount(), before);
    button->SetCaptionText("Last");
    new MenuButton(parent, WIDGET_VISIBLE, &kRect, 1, "Menu", -1);
    new ImageRadioButton(parent, WIDGET_VISIBLE, &kRect, 1, 2, "Radio");
    // One string each for "Last", "Menu" and "Radio".
    EXPECT_EQ(core().LiveStringCount(), before + 3);
    // Deleting the parent deletes the three buttons with it, and their captions go too. The
    // pointer is cleared because the fixture's parent no longer exists.
    delete parent;
    parent = nullptr;
    EXPECT_EQ(core().LiveStringCount(), before);
}

TEST_F(ButtonsTest, TextButtonsHoverLatchAndClick) {
    struct Case {
        const char* name;
        bool enabled, latched;
        int32_t hoverId;
        std::vector<Step> steps;
        Notices notices;
        SoundList sounds;
        // For text buttons 0 is at rest, 1 pressed or latched, 2 disabled and 3 hovered. Picture
        // buttons number their states differently.
        int32_t state;
    };
    // Id 7 reports clicks, and the hover id reports 1 on entering and 0 on leaving, with -1
    // turning hover notices off. Unlike a push button, a text button re-entered while held gives
    // its hover notice again but not sound 60. A latched button also skips sound 60, and shows
    // state 3 while hovered and 1 once the pointer has left.
    const Case cases[] = {
        {"click", true, false, 8, {Enter, Down, Up}, {{8, 1}, {7, 0}}, {60, 28}, 3},
        {"enter and leave", true, false, 8, {Enter, Leave}, {{8, 1}, {8, 0}}, {60}, 0},
        {"dragged off", true, false, 8, {Enter, Down, Leave, Up}, {{8, 1}, {8, 0}}, {60}, 0},
        {"dragged off and back", true, false, 8, {Enter, Down, Leave, Enter, Up},
         {{8, 1}, {8, 0}, {8, 1}, {7, 0}}, {60, 28}, 3},
        {"latched: no hover sound, pressed after leaving", true, true, 8, {Enter, Leave}, {{8, 1}, {8, 0}}, {}, 1},
        {"latched click", true, true, 8, {Enter, Down, Up}, {{8, 1}, {7, 0}}, {28}, 3},
        {"no hover notices", true, false, -1, {Enter, Down, Up, Leave}, {{7, 0}}, {60, 28}, 0},
        {"made disabled", false, false, 8, {Enter, Down, Up, Leave}, {}, {}, 2},
        {"disabled while pressed", true, false, 8, {Enter, Down, Disable, Up}, {{8, 1}}, {60}, 2},
        {"enabled later", false, false, 8, {Enable, Enter, Down, Up}, {{8, 1}, {7, 0}}, {60, 28}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t flags = WIDGET_VISIBLE | (c.enabled ? WIDGET_ENABLED : 0);
        auto* button = new TextButton(parent, flags, &kRect, 7, "Go", c.hoverId);
        if (c.latched) button->SetLatched(true);
        Run(button, c.steps);
        EXPECT_EQ(parent->Take(), c.notices);
        EXPECT_EQ(TakeSounds(), c.sounds);
        EXPECT_EQ(button->GetState(), c.state);
        // Where a case ends with the pointer over the button, this move can send one more hover
        // notice, which is why the notices are taken again after the button is deleted.
        Move(700, 700);
        delete button;
        parent->Take();
        TakeSounds();
    }
}

TEST_F(ButtonsTest, TextAndRadioButtonColoursAndTheHoverFade) {
    struct Case {
        const char* name;
        bool radio, enabled;
        std::vector<Step> steps;
        float now;  // frame time; the pointer moves at 0
        Lines expected;
    };
    const Rect r{100, 100, 80, 20};
    const char* go = "Go";
    // Drawing goes fill, outline, fade, caption. The fade is the hover colour laid over the
    // resting fill, one pixel in from each edge so the outline stays visible: 80 by 20 at 100
    // becomes 78 by 18 at 101. A quarter second after leaving, its alpha is 0x80, about half;
    // after a full second it is gone.
    const Case cases[] = {
        {"normal", false, true, {}, 1.0f,
         {Fill(100, 100, 80, 20, 0xff3a7ba8), Outline(100, 100, 80, 20, 0xff2e2e2e), Text(go, 100, 100, 80, 20, kWhite, 5)}},
        {"hover", false, true, {Enter}, 1.0f,
         {Fill(100, 100, 80, 20, 0xff53a2d9), Outline(100, 100, 80, 20, 0xff2e2e2e), Text(go, 100, 100, 80, 20, kWhite, 5)}},
        {"pressed", false, true, {Enter, Down}, 1.0f,
         {Fill(100, 100, 80, 20, 0xff458fb4), Outline(100, 100, 80, 20, 0xff2e2e2e), Text(go, 100, 100, 80, 20, kWhite, 5)}},
        {"disabled: no box, text colour 0", false, false, {}, 1.0f, {Text(go, 100, 100, 80, 20, 0, 5)}},
        {"fading a quarter second after leaving", false, true, {Enter, Leave}, 0.25f,
         {Fill(100, 100, 80, 20, 0xff3a7ba8), Outline(100, 100, 80, 20, 0xff2e2e2e), Fill(101, 101, 78, 18, 0x8053a2d9),
          Text(go, 100, 100, 80, 20, kWhite, 5)}},
        {"radio fading", true, true, {Enter, Leave}, 0.25f,
         {Fill(100, 100, 80, 20, 0xff3a7ba8), Outline(100, 100, 80, 20, 0xff2e2e2e), Fill(101, 101, 78, 18, 0x8053a2d9),
          Text(go, 100, 100, 80, 20, kWhite, 5)}},
        {"radio checked", true, true, {Enter, Down, Up, Leave}, 1.0f,
         {Fill(100, 100, 80, 20, 0xff458fb4), Outline(100, 100, 80, 20, 0xff2e2e2e), Text(go, 100, 100, 80, 20, kWhite, 5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set back before the pointer moves, so the moment of leaving is 0 and the
        // case's frame time equals the time since then.
        SetTime(0.0f);
        const uint32_t flags = WIDGET_VISIBLE | (c.enabled ? WIDGET_ENABLED : 0);
        Widget* button = c.radio ? static_cast<Widget*>(new RadioButton(parent, flags, &r, 1, 2, go))
                                 : new TextButton(parent, flags, &r, 7, go, 8);
        Run(button, c.steps);
        SetTime(c.now);
        EXPECT_EQ(DrawFrame(), c.expected);
        LeftUp(700, 700);
        Move(700, 700);
        delete button;
    }

    // The radio fade runs with a hover fill of 0, the text button's does not.
    SetTime(0.0f);
    auto* text = new TextButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &r, 7, go, 8);
    const Rect right{300, 100, 80, 20};
    auto* radio = new RadioButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &right, 1, 2, go);
    // The first colour is the resting fill and the third the hover fill, which the fade also uses.
    text->SetFillColours(0xff010101, 0xff020202, 0);
    radio->SetFillColours(0xff010101, 0xff020202, 0);
    text->SetBorderColours(0xff111111, 0, 0);
    radio->SetTextColours(0xff0000ff, 0, 0);
    // The pointer crosses the text button, then the radio button, and leaves both at time 0, so
    // both would be halfway through a fade in the frame drawn at 0.25.
    Move(110, 110);
    Move(310, 110);
    Move(700, 700);
    SetTime(0.25f);
    // The radio button lays half-transparent black (0x80000000) over its fill, while the text
    // button draws no fade line at all.
    EXPECT_EQ(DrawFrame(), (Lines{Fill(100, 100, 80, 20, 0xff010101), Outline(100, 100, 80, 20, 0xff111111),
                                  Text(go, 100, 100, 80, 20, kWhite, 5), Fill(300, 100, 80, 20, 0xff010101),
                                  Outline(300, 100, 80, 20, 0xff2e2e2e), Fill(301, 101, 78, 18, 0x80000000),
                                  Text(go, 300, 100, 80, 20, 0xff0000ff, 5)}));
    // With drawing off, the text button adds no lines even when latched. The radio button's new
    // hover colour shows in the fade already running, so the colour is read when drawing and not
    // when the pointer leaves.
    text->SetDrawEnabled(false);
    text->SetLatched(true);
    radio->SetFillColours(0xff010101, 0xff020202, 0xff030303);
    EXPECT_EQ(DrawFrame(), (Lines{Fill(300, 100, 80, 20, 0xff010101), Outline(300, 100, 80, 20, 0xff2e2e2e),
                                  Fill(301, 101, 78, 18, 0x80030303), Text(go, 300, 100, 80, 20, 0xff0000ff, 5)}));
}

// A button the pointer left on one server's clock shows no fade on the next
// server's, which starts anew: it is drawn as any button not hovered, not lit
// with the hover colour until that clock reaches the old time.
TEST_F(ButtonsTest, AHoverFadeOnTheLeftClockIsOverOnTheNext) {
    const Rect r{100, 100, 80, 20};
    for (const bool radio : {false, true}) {
        SCOPED_TRACE(radio ? "radio" : "text");
        SetTime(5000.0f);
        Widget* button = radio ? static_cast<Widget*>(new RadioButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &r, 1, 2, "Go"))
                               : new TextButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &r, 7, "Go", 8);
        Run(button, {Enter, Leave});
        // The time since leaving is now 10 - 5000 = -4990. A check that only asked whether less
        // than the fade's length had passed would take this for a fade still running, so a
        // negative time must count as over.
        SetTime(10.0f);
        EXPECT_EQ(DrawFrame(), (Lines{Fill(100, 100, 80, 20, 0xff3a7ba8), Outline(100, 100, 80, 20, 0xff2e2e2e),
                                      Text("Go", 100, 100, 80, 20, kWhite, 5)}));
        delete button;
        parent->Take();
        TakeSounds();
    }
}

TEST_F(ButtonsTest, RadioClicksUncheckTheGroupUnderTheSameParentOnly) {
    RadioButton* radios[3];
    for (int32_t i = 0; i < 3; ++i) {
        // The rows start at y 100, 130 and 160 and are 20 high, so the click at y 165 lands on the
        // third radio button and the pointer at y 105 on the first.
        const Rect r{100, 100 + 30 * i, 80, 20};
        radios[i] = new RadioButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &r, i + 1, 9, "R");
    }
    auto* other = new kntest::NoticeRecorder(manager, WIDGET_VISIBLE | WIDGET_ENABLED, {600, 600, 100, 100});
    const Rect there{600, 600, 80, 20};
    // It shares group number 9 but has another parent, which shows that the group is the number
    // and the parent together.
    auto* elsewhere = new RadioButton(other, WIDGET_VISIBLE | WIDGET_ENABLED, &there, 4, 9, "R");

    // Checking from code reports (group, value) and leaves the others alone.
    radios[0]->SetChecked(true);
    radios[1]->SetChecked(true);
    elsewhere->SetChecked(true);
    // Both stay checked at once: setting the state from code does not keep the group to a single
    // choice, so a caller must uncheck the others itself.
    EXPECT_EQ(parent->Take(), (Notices{{9, 1}, {9, 2}}));
    EXPECT_EQ(other->Take(), (Notices{{9, 4}}));
    EXPECT_TRUE(radios[0]->IsChecked());
    EXPECT_TRUE(radios[1]->IsChecked());

    Click(110, 165);
    // A click reports the button's own value as the code, not the (group, value) pair sent when it
    // is checked from code, and unchecking the others sends nothing.
    EXPECT_EQ(parent->Take(), (Notices{{3, 0}}));
    EXPECT_EQ(TakeSounds(), (SoundList{60, 28}));
    EXPECT_FALSE(radios[0]->IsChecked());
    EXPECT_FALSE(radios[1]->IsChecked());
    EXPECT_TRUE(radios[2]->IsChecked());
    EXPECT_EQ(radios[0]->GetState(), 0);
    // The clicked button is checked but still under the pointer, so it reads 3 (hovered) and not 1
    // (pressed) until the pointer leaves.
    EXPECT_EQ(radios[2]->GetState(), 3);
    EXPECT_TRUE(elsewhere->IsChecked());
    EXPECT_TRUE(other->Take().empty());

    // Leaving a checked radio shows it checked; dragging off and releasing checks nothing.
    Move(700, 700);
    EXPECT_EQ(radios[2]->GetState(), 1);
    Move(110, 105);
    LeftDown(110, 105);
    Move(700, 700);
    LeftUp(700, 700);
    EXPECT_FALSE(radios[0]->IsChecked());
    EXPECT_TRUE(parent->Take().empty());
    EXPECT_EQ(TakeSounds(), (SoundList{60}));
}

TEST_F(ButtonsTest, MenuButtonStylesSizeToTheirPicturesAndDrawByState) {
    struct Case {
        int32_t style, normal, hover, pressed;
        bool mirror;
    };
    // A normal picture of -1 means nothing but the caption is drawn at rest. Styles 2 and 3 share
    // their pictures, with style 2 mirrored, and the unknown style 9 falls back to the pictures of
    // style 0.
    const Case cases[] = {
        {0, SUB_SMBN_NORMAL, SUB_SMBN_MSOVER, SUB_SMBN_ACTIVE, false},
        {1, SUB_LGBN_NORMAL, SUB_LGBN_MSOVER, SUB_LGBN_ACTIVE, false},
        {2, SUB_ARROWBN_NORMAL, SUB_ARROWBN_MSOVER, SUB_ARROWBN_ACTIVE, true},
        {3, SUB_ARROWBN_NORMAL, SUB_ARROWBN_MSOVER, SUB_ARROWBN_ACTIVE, false},
        {4, -1, SUB_QUITBN_MSOVER, SUB_QUITBN_ACTIVE, false},
        {5, -1, SUB_GOBN_MSOVER, SUB_GOBN_ACTIVE, false},
        {9, SUB_SMBN_NORMAL, SUB_SMBN_MSOVER, SUB_SMBN_ACTIVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto* button = new MenuButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &kRect, 7, "Quit", -1);
        button->SetStyle(c.style);
        // The pressed picture gives the expected size because styles 4 and 5 have no normal
        // picture to measure.
        const Subtexture& pressed = GetSubtexture(c.pressed);
        const Rect sized{100, 100, pressed.w, pressed.h};
        EXPECT_EQ(button->GetRect().w, sized.w);
        EXPECT_EQ(button->GetRect().h, sized.h);
        button->SetRect(kRect);  // the picture decides the size
        EXPECT_EQ(button->GetRect().w, sized.w);
        const std::string caption = Text("Quit", 100, 100, sized.w, sized.h, kWhite, 5);
        const int32_t flip = c.mirror ? 2 : 0;
        const Lines atRest = c.normal < 0 ? Lines{caption} : Lines{Pic(c.normal, flip, kWhite, 100, 100), caption};
        EXPECT_EQ(DrawFrame(), atRest);
        // A point 5 pixels in from the corner is used because the button is now as small as its
        // picture, not as large as kRect.
        Move(105, 105);
        EXPECT_EQ(DrawFrame(), (Lines{Pic(c.hover, flip, kWhite, 100, 100), caption}));
        LeftDown(105, 105);
        EXPECT_EQ(DrawFrame(), (Lines{Pic(c.pressed, flip, kWhite, 100, 100), caption}));
        LeftUp(105, 105);
        button->SetFlags(0, WIDGET_ENABLED);
        // Disabled, every style draws the same raster picture, still mirrored for style 2, and the
        // caption stays white.
        EXPECT_EQ(DrawFrame(), (Lines{Pic(SUB_RASTER, flip, kWhite, 100, 100), caption}));
        Move(700, 700);
        delete button;
    }
    // One click for each of the seven styles; with a hover id of -1 the pointer moves add no
    // notices.
    EXPECT_EQ(parent->Take().size(), 7u);
}

TEST_F(ButtonsTest, ImageRadioButtonsDrawTheirPictureSet) {
    auto* button = new ImageRadioButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &kRect, 3, 9, "Team");
    const Subtexture& small = GetSubtexture(SUB_SMBN_NORMAL);
    EXPECT_EQ(button->GetRect().w, small.w);
    EXPECT_EQ(button->GetRect().h, small.h);
    // The button starts with the small picture set; changing the set also resizes it at once to
    // the large pictures.
    button->SetImageSet(0);
    const Subtexture& large = GetSubtexture(SUB_LGBN_NORMAL);
    ASSERT_EQ(button->GetRect().w, large.w);
    ASSERT_EQ(button->GetRect().h, large.h);
    const std::string caption = Text("Team", 100, 100, large.w, large.h, kWhite, 5);
    EXPECT_EQ(DrawFrame(), (Lines{Pic(SUB_LGBN_NORMAL, 0, kWhite, 100, 100), caption}));
    Move(105, 105);
    EXPECT_EQ(DrawFrame(), (Lines{Pic(SUB_LGBN_MSOVER, 0, kWhite, 100, 100), caption}));
    LeftDown(105, 105);
    LeftUp(105, 105);
    Move(700, 700);
    // The click checked the button, so with the pointer away it rests on the active picture
    // instead of the normal one.
    EXPECT_EQ(DrawFrame(), (Lines{Pic(SUB_LGBN_ACTIVE, 0, kWhite, 100, 100), caption}));
    EXPECT_EQ(parent->Take(), (Notices{{3, 0}}));
}

// A picture button whose four state textures are its own.
class Picture : public ImageButton {
public:
    Picture(Widget* parent, const Rect& rect, const TextureHandle (&textures)[4])
        : ImageButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect) {
        // The index is the state number: 0 normal, 1 hover, 2 pressed, 3 disabled. The test relies
        // on this order to look up the expected texture name by state.
        for (int32_t i = 0; i < 4; ++i) m_Textures[i] = textures[i];
    }
};

// The callback is a plain function and cannot capture the test's variables, so calls are gathered
// in this shared list, which the test must clear between cases.
std::vector<intptr_t>& Calls() {
    static std::vector<intptr_t> calls;
    return calls;
}
void Record(intptr_t userData) { Calls().push_back(userData); }
Picture* g_Doomed = nullptr;
// Clearing the pointer after the delete lets the test see that the callback ran and keeps it from
// reaching a deleted button.
void DeleteIt(intptr_t) {
    delete g_Doomed;
    g_Doomed = nullptr;
}

TEST_F(ButtonsTest, PictureButtonsFireOnEveryReleaseAfterAPressAndNeverOnTheRightButton) {
    TextureHandle textures[4] = {};
    const char* names[4] = {"normal.dtx", "hover.dtx", "pressed.dtx", "disabled.dtx"};
    for (int32_t i = 0; i < 4; ++i) {
        engine.SetTextureInfo(names[i], 32, 32, 1);
        g_pEngineTexture->CreateTextureFromFile(&textures[i], names[i]);
    }
    struct Case {
        const char* name;
        bool callback;
        std::vector<Step> steps;
        int32_t calls;
        SoundList sounds;
        int32_t state;
    };
    // Unlike the other buttons, a release away from the button still makes the call. Sound 28 goes
    // with the call: without a callback, or with the right button, just the hover sound 60 is
    // heard.
    const Case cases[] = {
        {"click", true, {Enter, Down, Up}, 1, {60, 28}, 1},
        {"released away", true, {Enter, Down, Leave, Up}, 1, {60, 28}, 1},
        {"no callback", false, {Enter, Down, Up}, 0, {60}, 1},
        {"right button", true, {Enter, RDown, RUp}, 0, {60}, 2},
        {"hover", true, {Enter}, 0, {60}, 1},
        {"left", true, {Enter, Leave}, 0, {60}, 0},
    };
    Calls().clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = new Picture(parent, kRect, textures);
        if (c.callback) button->SetCallback(&Record, 77);
        Run(button, c.steps);
        // The expected list is 77 repeated once per call, so this checks the number of calls and
        // the value handed to them together.
        EXPECT_EQ(Calls(), std::vector<intptr_t>(static_cast<size_t>(c.calls), 77));
        EXPECT_EQ(TakeSounds(), c.sounds);
        EXPECT_EQ(button->GetState(), c.state);
        // The log is cleared and the widgets drawn directly, because this test reads the raw
        // engine calls with their render states and not the summarised lines.
        engine.ClearDrawLog();
        manager->Draw();
        std::vector<std::string> ops;
        for (const auto& call : engine.DrawLog()) {
            std::string op = call.op == "BeginPrimitives" ? "BeginPrimitives " + engine.TextureName(call.texture) : call.op;
            for (int64_t value : call.values) op += " " + std::to_string(value);
            ops.push_back(op);
        }
        // Stepping back ten from the end needs at least ten entries, so the test stops here if
        // there are fewer.
        ASSERT_GE(ops.size(), 10u);
        const std::vector<std::string> tail(ops.end() - 10, ops.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"SetBlendMode 2", "EndPrimitives 1", "SetTestMode 0", "SetFillMode 1",
                                                  "SetCullMode 0", "SetTransformMode 3", "SetColourOp 0",
                                                  "SetZBufferMode 3", "BeginPrimitives " + std::string(names[c.state]),
                                                  "DrawPrimQuad 1"}));
        const std::vector<DrawVertex> quad = engine.DrawLog().back().vertices;
        ASSERT_EQ(quad.size(), 4u);
        // Vertices 0 and 2 are opposite corners: the quad runs from (100, 100) to (220, 124), the
        // whole of kRect, and shows the full texture from 0 to 1 at that size.
        EXPECT_EQ(gui_draw_lines::QuadLine("", quad[0].x, quad[0].y, quad[2].x, quad[2].y, quad[0].u, quad[0].v,
                                           quad[2].u, quad[2].v, quad[0].colour),
                  gui_draw_lines::QuadLine("", 100, 100, 220, 124, 0, 0, 1, 1, kWhite));
        LeftUp(700, 700);
        Move(700, 700);
        delete button;
        Calls().clear();
        TakeSounds();
    }

    // Space presses it; a callback may delete its own button.
    g_Doomed = new Picture(parent, kRect, textures);
    g_Doomed->SetCallback(&DeleteIt, 0);
    Key(' ');  // characters go where the key went down
    Char('a');
    // The letter leaves the button at rest, while the space below puts it in the pressed state
    // without yet making the call: the button still exists when its state is read.
    EXPECT_EQ(g_Doomed->GetState(), 0);
    Char(' ');
    EXPECT_EQ(g_Doomed->GetState(), 2);
    Click(110, 110);
    EXPECT_EQ(g_Doomed, nullptr);
    // The sounds are those of an ordinary click, even though the button was deleted by its own
    // callback; the space pressed earlier added none.
    EXPECT_EQ(TakeSounds(), (SoundList{60, 28}));
}

}  // namespace gui_buttons_test
