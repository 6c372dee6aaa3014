// The choice selector through the game window: arrows, presses on the list
// and the wheel with and without wrap, the table's limits, the layout and
// what it draws.
#include "clientshell/gui_choice.h"

#include <algorithm>
#include <string>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_font.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_choice_test {

using gui_draw_lines::Lines;
using kntest::Notice;
using Notices = std::vector<Notice>;
using SoundList = std::vector<int32_t>;

constexpr int32_t kCommand = 12;
constexpr uint32_t kWhite = 0xffffffffu;

class ChoiceTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        // The trace needs the engine that the base set-up prepares, so it starts after it;
        // TearDown goes in reverse and stops the trace before the base is torn down.
        gui_draw_lines::TextTrace::Start(&engine);
        for (int32_t i = 0; i < 5; ++i) {
            const std::string name = "choice" + std::to_string(i) + ".dtx";
            // The name and size are registered before the load below, which asks for the texture
            // by that name.
            engine.SetTextureInfo(name, 32, 32, 1);
            g_pEngineTexture->CreateTextureFromFile(&textures[i], name.c_str());
        }
    }
    void TearDown() override {
        gui_draw_lines::TextTrace::Stop();
        WidgetLibTest::TearDown();
    }
    // Builds a selector with the five entries A to E or the five pictures, at indices 0 to 4. The
    // last constructor argument fixes the kind, and the setter has to match it, since a selector
    // refuses the other kind of entry.
    ChoiceSelector* Make(bool text) {
        auto* selector = new ChoiceSelector(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &kRect, kCommand, text ? 1 : 0);
        const char* names[5] = {"A", "B", "C", "D", "E"};
        for (int32_t i = 0; i < 5; ++i) {
            if (text)
                EXPECT_TRUE(selector->SetChoiceText(i, names[i]));
            else
                EXPECT_TRUE(selector->SetChoiceImage(i, textures[i]));
        }
        return selector;
    }
    // Spans x 100 to 300 and y 100 to 130; the layout test derives its expected numbers from these
    // edges and from the middle line at y 115.
    const Rect kRect{100, 100, 200, 30};
    TextureHandle textures[5] = {};
};

TEST_F(ChoiceTest, ArrowsListPressesAndTheWheelStepWithAndWithoutWrap) {
    enum Action { LeftArrow, RightArrow, ListLeft, ListRight, WheelBack, WheelForwardTwice, WheelForwardThrice };
    // The indices list one expected notice per step, in order, and its last entry is also the
    // selection expected at the end.
    struct Case {
        const char* name;
        bool wrap;
        int32_t start;
        Action action;
        std::vector<int32_t> indices;
    };
    const Case cases[] = {
        {"right arrow", false, 1, RightArrow, {2}},
        {"right arrow on the last keeps it and still notifies", false, 4, RightArrow, {4}},
        {"right arrow on the last wraps", true, 4, RightArrow, {0}},
        {"left arrow on the first", false, 0, LeftArrow, {0}},
        {"left arrow on the first wraps", true, 0, LeftArrow, {4}},
        {"left press on the list steps forward", false, 2, ListLeft, {3}},
        {"left press on the last wraps", true, 4, ListLeft, {0}},
        {"right press on the list steps back", false, 2, ListRight, {1}},
        {"wheel away steps back", false, 2, WheelBack, {1}},
        {"wheel toward steps forward per notch", false, 2, WheelForwardTwice, {3, 4}},
        {"past the end without wrap", false, 3, WheelForwardThrice, {4, 4, 4}},
        {"past the end with wrap", true, 3, WheelForwardThrice, {4, 0, 1}},
    };
    for (bool text : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (text ? " (texts)" : " (pictures)"));
            auto* selector = Make(text);
            selector->SetWrap(c.wrap);
            selector->SetSelection(c.start);
            // Selecting notifies the parent too. Taking that notice here leaves the later check
            // with those of the action alone.
            EXPECT_EQ(parent->Take(), (Notices{{kCommand, c.start}}));
            // The places to click are read from the parts, because the list is a wide strip for
            // texts but a 36-pixel square for pictures.
            const Rect list = selector->GetList()->GetRect();
            const int32_t lx = list.x + list.w / 2, ly = list.y + list.h / 2;
            const Rect left = selector->GetLeftArrow()->GetRect(), right = selector->GetRightArrow()->GetRect();
            SoundList sounds;
            // The sounds set here are those of a text selector; a wheel turn leaves the list
            // empty, as texts scroll silently.
            switch (c.action) {
                case LeftArrow: Click(left.x + 2, left.y + 2), sounds = {60, 28}; break;
                case RightArrow: Click(right.x + 2, right.y + 2), sounds = {60, 28}; break;
                case ListLeft: Click(lx, ly), sounds = {60, 28}; break;
                case ListRight: Move(lx, ly), RightDown(lx, ly), RightUp(lx, ly), sounds = {60, 28}; break;
                case WheelBack: Wheel(1, lx, ly); break;
                case WheelForwardTwice: Wheel(-2, lx, ly); break;
                case WheelForwardThrice: Wheel(-3, lx, ly); break;
            }
            const bool arrow = c.action == LeftArrow || c.action == RightArrow;
            const bool wheel = !arrow && c.action != ListLeft && c.action != ListRight;
            // Pictures add a further 28 to an arrow click, giving 60, 28, 28, and play one 28 per
            // wheel notch, so two notches give 28, 28. Presses on the list sound the same for both
            // kinds.
            if (!text && arrow) sounds.push_back(28);
            if (!text && wheel) sounds.assign(c.indices.size(), 28);
            Notices expected;
            // A step that cannot move still notifies: three notches from 3 without wrap give 4, 4,
            // 4, and with wrap 4, 0, 1.
            for (int32_t index : c.indices) expected.push_back({kCommand, index});
            EXPECT_EQ(parent->Take(), expected);
            EXPECT_EQ(TakeSounds(), sounds);
            EXPECT_EQ(selector->GetSelection(), c.indices.back());
            // Takes the pointer off the selector, so the next case does not start with it over the
            // spot where the new one appears.
            Move(700, 700);
            delete selector;
        }
    }
}

TEST_F(ChoiceTest, TheTableGrowsToAnIndexAndRefusesOnesOutsideIt) {
    auto* selector = new ChoiceSelector(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, kCommand, 1);
    // The cast holds because the final constructor argument, 1, asks for a text list.
    auto* texts = static_cast<TextChoiceList*>(selector->GetList());
    // Setting index 5 in an empty table makes six entries; the skipped 0 to 4 read as empty
    // strings.
    EXPECT_TRUE(selector->SetChoiceText(5, "Sixth"));
    EXPECT_EQ(selector->GetCount(), 6);
    for (int32_t i = 0; i < 5; ++i) EXPECT_STREQ(texts->GetText(i), "");
    // Valid indices run from 0 to 127, so 128 is the first one refused.
    EXPECT_FALSE(selector->SetChoiceText(128, "out"));
    EXPECT_FALSE(selector->SetChoiceText(-1, "out"));
    EXPECT_FALSE(selector->SetChoiceImage(0, textures[0]));  // a text selector
    // A text keeps at most 63 characters; the other 17 of these 80 are cut and the call still
    // succeeds.
    EXPECT_TRUE(selector->SetChoiceText(127, std::string(80, 'y').c_str()));
    EXPECT_EQ(std::string(texts->GetText(127)), std::string(63, 'y'));
    EXPECT_EQ(selector->GetCount(), 128);

    // A selection outside the table is ignored without a notice, unlike a step that stays in
    // place.
    selector->SetSelection(128);
    selector->SetSelection(-1);
    EXPECT_TRUE(parent->Take().empty());
    selector->SetSelection(127);
    EXPECT_EQ(parent->Take(), (Notices{{kCommand, 127}}));

    // Clearing also brings the selection back from 127 to 0, and old indices read as empty
    // strings.
    selector->ClearChoices();
    EXPECT_EQ(selector->GetCount(), 0);
    EXPECT_EQ(selector->GetSelection(), 0);
    EXPECT_STREQ(texts->GetText(5), "");
    selector->SetSelection(0);  // equal to the count
    EXPECT_TRUE(parent->Take().empty());
    // Stepping an empty table stays on 0, with wrap too.
    selector->SetWrap(true);
    selector->OnNotify(0, 0);
    selector->OnNotify(1, 0);
    selector->OnNotify(77, 0);  // not a code of its parts
    // Codes 0 and 1 each give a notice even though nothing can move; 77 gives none.
    EXPECT_EQ(parent->Take(), (Notices{{kCommand, 0}, {kCommand, 0}}));

    // A picture selector answers 0 while the current entry has no picture.
    auto* pictures = new ChoiceSelector(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, kCommand, 0);
    EXPECT_FALSE(pictures->SetChoiceText(0, "text"));
    EXPECT_FALSE(pictures->SetChoiceImage(128, textures[0]));
    // Entries 0 to 2 come into being without pictures, which is why selecting 2 below answers 0
    // while 3 answers itself.
    EXPECT_TRUE(pictures->SetChoiceImage(3, textures[3]));
    pictures->SetSelection(2);
    EXPECT_EQ(pictures->GetSelection(), 0);
    pictures->SetSelection(3);
    EXPECT_EQ(pictures->GetSelection(), 3);
}

TEST_F(ChoiceTest, LayoutAndDrawing) {
    const int32_t a = GetSubtexture(SUB_BN_CAP_NEUTRAL).h;
    EXPECT_EQ(ChoiceSelector::GetPreferredHeight(true), std::max(a, g_pBodyFont->GetHeight()));
    // The 36 is a 32-pixel picture with a 2-pixel margin on both sides.
    EXPECT_EQ(ChoiceSelector::GetPreferredHeight(false), std::max(a, 36));

    auto* text = Make(true);
    text->SetSelection(2);
    auto rectOf = [](const Widget* w) {
        const Rect& r = w->GetRect();
        return std::vector<int32_t>{r.x, r.y, r.w, r.h};
    };
    // The arrows are squares of side a, centred on y 115. Were a 20, top would be 105.
    const int32_t top = 100 + 15 - a / 2;
    EXPECT_EQ(rectOf(text->GetLeftArrow()), (std::vector<int32_t>{100, top, a, a}));
    EXPECT_EQ(rectOf(text->GetRightArrow()), (std::vector<int32_t>{300 - a, top, a, a}));
    // The list fills what the arrows leave, with a 2-pixel gap beside each: were a 20, it would
    // start at 122 and be 156 wide.
    EXPECT_EQ(rectOf(text->GetList()), (std::vector<int32_t>{100 + a + 2, 100, 200 - 2 * a - 4, 30}));

    const Subtexture& arrow = GetSubtexture(SUB_ARROW_LEFT);
    const std::string leftIcon =
        gui_draw_lines::Pic(engine, arrow, 0, kWhite, 100 + (a - arrow.w) / 2, top + (a - arrow.h) / 2);
    // The right arrow is drawn from the left arrow's subtexture, with 2 instead of 0 as the third
    // argument.
    const std::string rightIcon =
        gui_draw_lines::Pic(engine, arrow, 2, kWhite, 300 - a + (a - arrow.w) / 2, top + (a - arrow.h) / 2);
    auto draw = [&] {
        // The text trace accumulates, so it is emptied to describe this frame alone.
        gui_draw_lines::TextTrace::Texts().clear();
        Frame();
        return gui_draw_lines::Describe(engine);
    };
    auto has = [](const Lines& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    Lines lines = draw();
    EXPECT_TRUE(has(lines, leftIcon));
    EXPECT_TRUE(has(lines, rightIcon));
    EXPECT_TRUE(has(lines, gui_draw_lines::Text("C", 100 + a + 2, 100, 200 - 2 * a - 4, 30, kWhite, 5)));
    // Both selectors share a rectangle; left alive, this one could satisfy the arrow check made
    // for the pictures below.
    delete text;

    auto* pictures = Make(false);
    pictures->SetSelection(4);
    // The square is centred in the rectangle: 100 + (200 - 36) / 2 is 182, and 100 + (30 - 36) / 2
    // is 97, so it sticks out 3 pixels above and below.
    EXPECT_EQ(rectOf(pictures->GetList()), (std::vector<int32_t>{182, 97, 36, 36}));
    lines = draw();
    const auto at = std::find(lines.begin(), lines.end(), gui_draw_lines::Fill(182, 97, 36, 36, 0xff000000));
    ASSERT_NE(at, lines.end());
    // Guards the reads of the two lines after the fill. The outline and then the picture must
    // follow it directly, or they would be painted over.
    ASSERT_LT(at + 2, lines.end());
    EXPECT_EQ(at[1], gui_draw_lines::Outline(182, 97, 36, 36, 0xff2e2e2e));
    EXPECT_EQ(at[2], gui_draw_lines::Texture(engine, textures[4], kWhite, 184, 99, 32, 32));
    EXPECT_TRUE(has(lines, leftIcon));
}

// Parts deleted from outside (the tree may do it) are passed over, never touched.
TEST_F(ChoiceTest, PartsDeletedFromOutsideArePassedOver) {
    for (bool text : {true, false}) {
        SCOPED_TRACE(text);
        ChoiceSelector* selector = Make(text);
        delete selector->GetList();
        delete selector->GetLeftArrow();
        // The selector must notice the deletion and drop its pointers, since the calls that follow
        // go through them.
        EXPECT_EQ(selector->GetList(), nullptr);
        EXPECT_EQ(selector->GetLeftArrow(), nullptr);
        EXPECT_FALSE(text ? selector->SetChoiceText(0, "A") : selector->SetChoiceImage(0, textures[0]));
        selector->SetSelection(1);
        selector->SetWrap(true);
        selector->ClearChoices();
        EXPECT_EQ(selector->GetSelection(), 0);
        EXPECT_EQ(selector->GetCount(), 0);
        // The notice is still answered with 1 although there is no list left to step.
        EXPECT_EQ(selector->OnNotify(1, 0), 1);
        selector->SetRect(Rect{10, 10, 200, 30});
        selector->OnResourcesReloaded(0);
        Frame();
        // The destructor runs with two parts already gone and must not delete them a second time.
        delete selector;
    }
}

}  // namespace gui_choice_test
