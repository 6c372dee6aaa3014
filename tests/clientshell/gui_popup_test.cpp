// The pop-up menu through the game window: size and placement on the screen,
// the press-drag-release choice, the highlight, the item limit and the
// default focus it gives back.
#include "clientshell/gui_popup.h"

#include <string>

#include "clientshell/gui_font.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_popup_test {

using gui_draw_lines::Fill;
using gui_draw_lines::Lines;
using gui_draw_lines::Outline;
using gui_draw_lines::Text;
using kntest::Notice;
using Notices = std::vector<Notice>;
using SoundList = std::vector<int32_t>;

// Each expected notice pairs this number with the value of the chosen item, so {40, 20} reports
// the item that was added with 20.
constexpr int32_t kCommand = 40;
constexpr uint32_t kWhite = 0xffffffffu;

// A widget that counts the keys it is given.
class KeyTaker : public Widget {
public:
    explicit KeyTaker(Widget* parent) : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr) {}
    int32_t OnKeyDown(int32_t) override {
        ++keys;
        return 1;
    }
    // Starts at zero for each new widget, so a test can read it as the exact number of keys that
    // got past or came after the menu.
    int32_t keys = 0;
};

// The three metrics are taken from the body font in SetUp, so expected sizes follow whatever font
// is loaded. With a 12-pixel font, title is 16 and row is 14.
class PopupTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        gui_draw_lines::TextTrace::Start(&engine);
        font = g_pBodyFont->GetHeight();
        title = font + 4;
        row = font + 2;
    }
    void TearDown() override {
        // The trace is stopped before the base class tears down, the reverse of SetUp, because it
        // was started on the engine the fixture provides.
        gui_draw_lines::TextTrace::Stop();
        WidgetLibTest::TearDown();
    }
    // Builds a closed menu with three items. Their values 10, 20 and 30 differ from the indexes 0,
    // 1 and 2, so a notice carrying an index instead of a value would fail the comparison.
    PopupMenu* Make(const char* titleText = "Orders") {
        auto* menu = new PopupMenu(parent, kCommand, titleText);
        menu->AddItem("Alpha", 10);
        menu->AddItem("Bravo", 20);
        menu->AddItem("Charlie", 30);
        return menu;
    }
    // The middle of an item row of an open menu (with or without its title band).
    int32_t RowY(const PopupMenu* menu, int32_t item) const {
        // Call this only once the menu has been opened, as the height is 0 before that. The band
        // is what remains of the height after the 2 extra pixels and the rows: 60 - 2 - 3 x 14 =
        // 16 with a title, 0 without. Item 1 then gives r.y + 16 + 14 + 7 = r.y + 37, inside its
        // row, which spans r.y + 31 to r.y + 44.
        const Rect& r = menu->GetRect();
        const int32_t band = r.h - 2 - menu->GetCount() * row;
        return r.y + band + item * row + row / 2;
    }
    int32_t font = 0, title = 0, row = 0;
};

TEST_F(PopupTest, SizeAndPlacementKeepTheMenuOnTheScreen) {
    auto* menu = Make();
    // A menu that was never opened has a provisional width, no height and no flags; the real size
    // is expected only after Open.
    EXPECT_EQ(menu->GetRect().w, 280);
    EXPECT_EQ(menu->GetRect().h, 0);
    EXPECT_EQ(menu->GetFlags(), 0u);
    // The widest item sets the width, with a floor of 32 pixels of text and 8 more around it, so
    // the result is never below 40.
    const int32_t width = g_pBodyFont->GetTextWidth("Charlie") > 32 ? g_pBodyFont->GetTextWidth("Charlie") + 8 : 40;
    const int32_t height = title + 3 * row + 2;  // 16 + 3 x 14 + 2 = 60 in a 12-pixel font
    if (font == 12) {
        EXPECT_EQ(height, 60);
    }

    struct Case {
        int32_t screenW, screenH, x, y, left, top;
    };
    // Each case gives the screen size, the requested point and the expected corner. The pair at
    // 1024 - width and 1025 - width tests the edge: for a width of 40, 984 still fits exactly,
    // while 985 is pulled back to 984. Negative requests end at 0.
    const Case cases[] = {
        {1024, 768, 100, 100, 100, 100},
        {1024, 768, 0, 0, 0, 0},
        {1024, 768, 1023, 0, 1024 - width, 0},
        {1024, 768, 0, 767, 0, 768 - height},
        {1024, 768, 1023, 767, 1024 - width, 768 - height},
        {1024, 768, 1024 - width, 768 - height, 1024 - width, 768 - height},
        {1024, 768, 1025 - width, 769 - height, 1024 - width, 768 - height},
        {1024, 768, -50, -20, 0, 0},
        {1024, 768, -50, 900, 0, 768 - height},
        {1024, 768, -100000, -100000, 0, 0},
        {640, 480, 639, 479, 640 - width, 480 - height},
        {640, 480, -1, 479, 0, 480 - height},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenW << " x " << c.screenH << " at " << c.x << ", " << c.y);
        SetScreen(c.screenW, c.screenH);
        menu->Open(c.x, c.y);
        const Rect& r = menu->GetRect();
        EXPECT_EQ(r.x, c.left);
        EXPECT_EQ(r.y, c.top);
        EXPECT_EQ(r.w, width);
        EXPECT_EQ(r.h, height);
        // Escape closes the menu, so the next case opens the same object afresh on a different
        // screen size.
        Key(27);
    }

    // Without a title there is no band; an empty menu is as wide as 32 pixels of text.
    menu->SetTitle(nullptr);
    menu->RemoveAllItems();
    menu->Open(10, 10);
    // With no items the text floor applies, 32 + 8 = 40, and the height is just the 2 pixels left
    // without a band or rows.
    EXPECT_EQ(menu->GetRect().w, 40);
    EXPECT_EQ(menu->GetRect().h, 2);
}

TEST_F(PopupTest, OpeningMakesItModalAndFrontMost) {
    auto* menu = Make();
    // Created after the menu, so it comes later among the children until Open moves the menu to
    // the end. Without it the last-child check would prove nothing.
    auto* later = new KeyTaker(parent);
    menu->Open(100, 100);
    EXPECT_EQ(menu->GetFlags(), WIDGET_VISIBLE | WIDGET_ENABLED | WIDGET_MOUSEMOVE_AFTER);
    EXPECT_EQ(parent->GetLastChild(), menu);
    EXPECT_EQ(manager->GetDefaultFocus(), menu);
    EXPECT_EQ(manager->GetFocus(), menu);
    EXPECT_EQ(manager->GetCapture(), menu);
    Key('A');  // no key passes the open menu
    EXPECT_EQ(later->keys, 0);
    EXPECT_TRUE(menu->IsOpen());
}

TEST_F(PopupTest, PressDragAndReleaseChoosesTheItemUnderTheRelease) {
    enum Where { Item0, Item1, Item2, TitleBand, Outside, LeftOfIt };
    enum Action { Press, MoveTo, Release, Escape };
    struct Step {
        Action action;
        Where where;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Notices notices;
        SoundList sounds;
    };
    // Each case lists the steps, then the notices and sounds they must leave. Sound 28 is expected
    // only together with a choice; every way of closing without one stays silent.
    const Case cases[] = {
        {"click", {{Press, Item1}, {Release, Item1}}, {{kCommand, 20}}, {28}},
        {"dragged to another", {{Press, Item0}, {MoveTo, Item2}, {Release, Item2}}, {{kCommand, 30}}, {28}},
        {"pressed outside, released on one", {{Press, Outside}, {MoveTo, Item1}, {Release, Item1}}, {{kCommand, 20}}, {28}},
        {"released on the title", {{Press, Item0}, {MoveTo, TitleBand}, {Release, TitleBand}}, {}, {}},
        {"released outside", {{Press, Item0}, {MoveTo, Outside}, {Release, Outside}}, {}, {}},
        {"released left of it", {{Press, Item0}, {MoveTo, LeftOfIt}, {Release, LeftOfIt}}, {}, {}},
        {"escape", {{Escape, Item0}}, {}, {}},
        {"escape while held chooses nothing", {{Press, Item0}, {Escape, Item0}, {Release, Item1}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* menu = Make();
        menu->Open(200, 200);
        // Must run after Open, since the rows are found from the open rectangle. The menu is at
        // least 40 wide from x = 200, so 210 is inside and 199 is one pixel outside its left edge;
        // 202 falls in the title band.
        auto at = [&](Where where) -> std::pair<int32_t, int32_t> {
            switch (where) {
                case Item0: return {210, RowY(menu, 0)};
                case Item1: return {210, RowY(menu, 1)};
                case Item2: return {210, RowY(menu, 2)};
                case TitleBand: return {210, 202};
                case Outside: return {210, 400};
                case LeftOfIt: return {199, RowY(menu, 1)};
            }
            return {0, 0};
        };
        for (const Step& step : c.steps) {
            const auto [x, y] = at(step.where);
            switch (step.action) {
                // The pointer is moved to the spot before the button goes down. The comma keeps
                // both calls in this one case.
                case Press: Move(x, y), LeftDown(x, y); break;
                case MoveTo: Move(x, y); break;
                case Release: LeftUp(x, y); break;
                case Escape: Key(27); break;
            }
        }
        EXPECT_EQ(parent->Take(), c.notices);
        EXPECT_EQ(TakeSounds(), c.sounds);
        EXPECT_FALSE(menu->IsOpen());
        EXPECT_EQ(manager->GetCapture(), nullptr);
        EXPECT_EQ(menu->GetCount(), 3);  // the items stay
        delete menu;
    }
}

TEST_F(PopupTest, TheRowUnderThePointerIsHighlightedOnlyWhileHeld) {
    auto* menu = Make();
    menu->Open(200, 200);
    const int32_t x = 200, y = 200, w = menu->GetRect().w, h = menu->GetRect().h;
    // Builds the expected drawing in paint order, background first. The highlight precedes its
    // row's text, because a fill drawn later would cover the words. Passing -1 matches no row and
    // so expects no highlight.
    auto frame = [&](int32_t highlighted) {
        Lines lines{Fill(x, y, w, h, 0xff3a7ba8), Outline(x, y, w, h, 0xff2e2e2e), Fill(x, y + 1, w, title, 0xff2e2e2e),
                    Text("Orders", x + 2, y + 2, w - 4, title - 2, kWhite, 0)};
        const char* items[3] = {"Alpha", "Bravo", "Charlie"};
        for (int32_t i = 0; i < 3; ++i) {
            // The extra 1 steps over the top outline. With y = 200 and a 12-pixel font the rows
            // start at 217, 231 and 245.
            const int32_t top = y + title + 1 + i * row;
            if (i == highlighted) lines.push_back(Fill(x + 1, top, w - 2, row, 0xff458fb4));
            lines.push_back(Text(items[i], x + 2, top + 1, w - 4, font, kWhite, 0));
        }
        return lines;
    };
    auto draw = [&] {
        // Texts recorded by an earlier frame are dropped first, so the result describes a single
        // frame.
        gui_draw_lines::TextTrace::Texts().clear();
        Frame();
        return gui_draw_lines::Describe(engine);
    };
    Move(210, RowY(menu, 1));
    // The pointer is over a row but no button is down, so nothing is highlighted yet.
    EXPECT_EQ(draw(), frame(-1));
    LeftDown(210, RowY(menu, 1));
    EXPECT_EQ(menu->GetHighlighted(), 1);
    EXPECT_EQ(draw(), frame(1));
    Move(210, RowY(menu, 2));
    EXPECT_EQ(draw(), frame(2));
    // The button stays down from here on: leaving the menu removes the highlight without closing
    // it, and coming back to a row restores it.
    Move(100, 100);
    EXPECT_EQ(draw(), frame(-1));
    Move(210, RowY(menu, 0));
    EXPECT_EQ(draw(), frame(0));
}

TEST_F(PopupTest, TheSeventeenthItemIsRefusedWithAReport) {
    auto* menu = new PopupMenu(parent, kCommand, nullptr);
    // Values equal indexes here, 0 to 15. Item 3 is added with a null text, which is accepted and
    // reads back as an empty string.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_TRUE(menu->AddItem(i == 3 ? nullptr : "Item", i));
    EXPECT_TRUE(core().Errors().empty());
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so the report matches only if
    // the value is printed as unsigned.
    EXPECT_FALSE(menu->AddItem("Seventeen", 4000000000u));
    EXPECT_EQ(menu->GetCount(), 16);
    EXPECT_STREQ(menu->GetItem(3), "");
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text,
              "PopupMenu::AddItem: MAX_ITEMS exceeded (16): Tried to add { \"Seventeen\", 4000000000 }\n");
    EXPECT_EQ(core().Errors()[0].file, "clientshell\\gui_widgetlib");
    core().ClearErrors();

    // The sixteen stay and report their own values; texts keep 127 characters.
    menu->Open(0, 0);
    // There is no title, so the band is 0; with 14-pixel rows the last item is hit at 15 x 14 + 7
    // = 217.
    Move(5, RowY(menu, 15));
    LeftDown(5, RowY(menu, 15));
    LeftUp(5, RowY(menu, 15));
    EXPECT_EQ(parent->Take(), (Notices{{kCommand, 15}}));
    menu->RemoveAllItems();
    const std::string longText(200, 'x');
    // Removing the items makes room again after the limit was reached, so this add succeeds.
    EXPECT_TRUE(menu->AddItem(longText.c_str(), 1));
    EXPECT_EQ(std::string(menu->GetItem(0)), std::string(127, 'x'));
}

TEST_F(PopupTest, ClosingGivesBackTheDefaultFocusFromBeforeItOpened) {
    enum Close { Choice, Nothing, Escape };
    struct Case {
        const char* name;
        Close close;
        bool deleteSaved, openTwice;
        // Defaults to false so that only the case that hides the widget has to name it.
        bool hideSaved = false;
    };
    const Case cases[] = {
        {"a choice", Choice, false, false},
        {"released on nothing", Nothing, false, false},
        {"escape", Escape, false, false},
        {"opened twice", Choice, false, true},
        {"the saved one deleted meanwhile", Choice, true, false},
        {"deleted, then escape", Escape, true, false},
        {"the saved one hidden meanwhile", Choice, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* screen = new KeyTaker(parent);
        manager->SetDefaultFocus(screen);
        manager->SetFocus(screen);
        auto* menu = Make();
        menu->Open(200, 200);
        // The second Open happens while the menu itself is the default focus. Closing must still
        // return to the widget from before the first Open, not to the menu.
        if (c.openTwice) menu->Open(300, 300);
        if (c.deleteSaved) {
            delete screen;
            // Cleared so that the key check below is skipped and the final delete does nothing.
            screen = nullptr;
        }
        if (c.hideSaved) screen->Hide();
        // 100 lies above the menu, which opens at 200 or 300, so a release there chooses nothing.
        const int32_t y = c.close == Choice ? RowY(menu, 0) : 100;
        if (c.close == Escape) {
            Key(27);
        } else {
            // The x is read from the menu because the case that opens twice moves it from 200 to
            // 300.
            Move(menu->GetRect().x + 5, y);
            LeftDown(menu->GetRect().x + 5, y);
            LeftUp(menu->GetRect().x + 5, y);
        }
        // A saved widget that is gone or hidden cannot take the focus back, so the manager itself
        // becomes the default. The cast gives both branches a common pointer type.
        Widget* expected = c.deleteSaved || c.hideSaved ? static_cast<Widget*>(manager) : screen;
        EXPECT_EQ(manager->GetDefaultFocus(), expected);
        EXPECT_EQ(manager->GetFocus(), expected);
        EXPECT_EQ(manager->GetCapture(), nullptr);
        if (screen && !c.hideSaved) {
            Key('A');
            // Exactly one key: the widget hears keys again after closing, and the Escape that
            // closed the menu was not passed on to it.
            EXPECT_EQ(screen->keys, 1);
        }
        delete menu;
        delete screen;
        // The results are discarded here, as this test checks only focus and capture, and a choice
        // would otherwise leave its notice and sound behind for the next case.
        parent->Take();
        TakeSounds();
    }
}

}  // namespace gui_popup_test
