// The scroll bar and slider: clamping and reports, layout and thumb, paging,
// dragging, keys and the wheel, driven through the game window.
#include "clientshell/gui_scrollbar.h"

#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_scrollbar_test {

using kntest::Notice;

class ScrollBarTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        // The canvas the margins below assume (the stand-in's screen stays
        // 640 x 480, and the drawing helper lays the canvas out from it).
        SetScreen(1024, 768);
        parent->decode = true;
    }
    // A vertical bar at (100, 100), 24 x 300, command 7.
    ScrollBar* Vertical(int32_t count, int32_t page, uint32_t mode = 0) {
        const Rect rect{100, 100, 24, 300};
        auto* bar = new ScrollBar(parent, WIDGET_VISIBLE | WIDGET_ENABLED, mode, &rect, 7);
        bar->SetRange(0, count - 1);
        bar->SetPageSize(page);
        parent->Take();
        return bar;
    }
    static Notice Report(int32_t value) { return Notice{7, 0, 1, value}; }
};

TEST_F(ScrollBarTest, PositionsAreClampedAndEveryChangeReported) {
    struct Case {
        int32_t min, max, page, set;
        int32_t position;
        bool reported;
    };
    const Case cases[] = {
        {0, 9, 4, 9, 5, true},         // 10 positions, page 4: 0..5
        {0, 9, 4, -3, 0, false},       // already 0: nothing
        {10, 19, 4, 12, 2, true},      // the value is min + position
        {10, 19, 4, 100, 5, true},
        {0, 100, 0, 100, 100, true},   // the slider's 101 positions
        {0, 100, 0, 101, 100, true},
        {0, 4, 10, 3, 0, false},       // the page covers the range
        {0, -5, 1, 3, 0, false},       // max below min - 1: no positions
    };
    for (const Case& c : cases) {
        auto* bar = new ScrollBar(parent, WIDGET_VISIBLE | WIDGET_ENABLED, 0, nullptr, 7);
        bar->SetRange(c.min, c.max);
        bar->SetPageSize(c.page);
        parent->Take();
        bar->SetPosition(c.set);
        EXPECT_EQ(bar->GetPosition(), c.position) << c.min << ".." << c.max << " set " << c.set;
        const auto expected =
            c.reported ? std::vector<Notice>{Report(c.min + c.position)} : std::vector<Notice>{};
        EXPECT_EQ(parent->Take(), expected) << c.min << ".." << c.max << " set " << c.set;
        delete bar;
    }
}

TEST_F(ScrollBarTest, RangeAndPageChangesAlwaysReport) {
    auto* bar = new ScrollBar(parent, WIDGET_VISIBLE | WIDGET_ENABLED, 0, nullptr, 7);
    bar->SetRange(0, 9);
    bar->SetPageSize(4);
    bar->SetPosition(5);
    parent->Take();
    bar->SetRange(0, 9);  // unchanged
    bar->SetPageSize(4);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(5), Report(5)}));
    bar->SetRange(0, 5);  // 6 positions, page 4: the last position is 1
    EXPECT_EQ(bar->GetPosition(), 1);
    bar->SetPageSize(-3);  // taken as 0
    EXPECT_EQ(bar->GetPageSize(), 0);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(1), Report(1)}));
    // A slider at its top end keeps reporting values inside its new range.
    bar->SetRange(0, 100);
    bar->SetPosition(100);
    parent->Take();
    bar->SetRange(0, 50);
    bar->SetPageSize(0);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(50), Report(50)}));
}

TEST_F(ScrollBarTest, LayoutPlacesArrowsTrackAndBackdrop) {
    struct Case {
        uint32_t mode;
        Rect rect, back, forward, track, backdrop;
    };
    // Margins: 768 / 96 = 8 vertically, (1024 x 8) >> 10 = 8 horizontally.
    const Case cases[] = {
        {0, {100, 100, 24, 300}, {100, 100, 24, 24}, {100, 376, 24, 24}, {100, 124, 24, 252}, {100, 116, 24, 268}},
        {SCROLL_HORIZONTAL, {10, 50, 200, 20}, {10, 50, 20, 20}, {190, 50, 20, 20}, {30, 50, 160, 20},
         {22, 50, 176, 20}},
    };
    for (const Case& c : cases) {
        auto* bar = new ScrollBar(parent, WIDGET_VISIBLE | WIDGET_ENABLED, c.mode, &c.rect, 7);
        const Widget* back = bar->GetFirstChild();
        const Widget* forward = back->GetNextSibling();
        auto same = [](const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; };
        EXPECT_TRUE(same(back->GetRect(), c.back)) << c.mode;
        EXPECT_TRUE(same(forward->GetRect(), c.forward)) << c.mode;
        EXPECT_TRUE(same(bar->GetTrack(), c.track)) << c.mode;
        EXPECT_TRUE(same(bar->GetBackdrop(), c.backdrop)) << c.mode;
        delete bar;
    }
}

TEST_F(ScrollBarTest, ThumbFollowsThePosition) {
    // Track: y 124, length 252, thickness 24.
    struct Case {
        int32_t count, page, position;
        uint32_t mode;
        int32_t start, length;
        bool square;
    };
    const Case cases[] = {
        {100, 10, 0, 0, 124, 25, false},                     // 10 x 252 / 99 = 25
        {100, 10, 45, 0, 124 + 252 * 45 / 99, 25, false},
        {100, 10, 89, 0, 124 + 252 - 25, 25, false},          // at the end: flush with it
        {1000, 10, 0, 0, 124, 24, true},                      // 2 pixels would be thinner than the bar
        {1000, 10, 500, 0, 124 + 228 * 500 / 989, 24, true},
        {100, 10, 45, SCROLL_FIXED_THUMB, 124 + 228 * 45 / 89, 24, false},
        {5, 4, 0, 0, 124, 252, false},                        // the page covers the range
        {5, 10, 0, 0, 124, 252, false},
    };
    for (const Case& c : cases) {
        ScrollBar* bar = Vertical(c.count, c.page, c.mode);
        bar->SetPosition(c.position);
        EXPECT_EQ(bar->GetThumb().y, c.start) << c.count << "/" << c.page << " at " << c.position;
        EXPECT_EQ(bar->GetThumb().h, c.length) << c.count << "/" << c.page << " at " << c.position;
        EXPECT_EQ(bar->GetThumb().w, 24);
        EXPECT_EQ((bar->GetMode() & SCROLL_SQUARE_THUMB) != 0, c.square) << c.count << "/" << c.page;
        delete bar;
    }
}

TEST_F(ScrollBarTest, TrackClicksPageAndAFullThumbIgnoresThem) {
    ScrollBar* bar = Vertical(100, 10);
    bar->SetPosition(40);
    parent->Take();
    TakeSounds();
    Click(110, bar->GetThumb().y + bar->GetThumb().h + 5);  // after the thumb
    EXPECT_EQ(bar->GetPosition(), 50);
    Click(110, bar->GetThumb().y - 5);  // before it
    Click(110, bar->GetThumb().y - 5);
    EXPECT_EQ(bar->GetPosition(), 30);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(50), Report(40), Report(30)}));
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{28, 28, 28}));
    delete bar;

    bar = Vertical(5, 4);
    const Rect thumb = bar->GetThumb();
    for (int32_t y : {130, 250, 370}) Click(110, y);
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_EQ(bar->GetThumb().y, thumb.y);
    EXPECT_EQ(bar->GetThumb().h, thumb.h);
    EXPECT_TRUE(parent->Take().empty());
}

TEST_F(ScrollBarTest, DraggingPastTheEndStopsThereAndReleaseSnaps) {
    ScrollBar* bar = Vertical(100, 10);
    TakeSounds();
    Move(110, 130);
    LeftDown(110, 130);  // 6 pixels into the thumb
    EXPECT_EQ(manager->GetCapture(), bar);
    EXPECT_TRUE(bar->GetMode() & SCROLL_DRAGGING);
    Move(110, 124 + 6 + 114);  // start 238: round(114 x 99 / 252) = 45
    EXPECT_EQ(bar->GetThumb().y, 238);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(45)}));
    Move(110, 700);  // far past the end
    EXPECT_EQ(bar->GetThumb().y, 124 + 252 - 25);
    EXPECT_EQ(bar->GetPosition(), 89);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(89)}));
    Move(110, 124 + 6 + 220);  // back: round(220 x 99 / 252) = 86
    EXPECT_EQ(bar->GetThumb().y, 344);
    LeftUp(110, 350);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Report(86)}));
    EXPECT_EQ(manager->GetCapture(), nullptr);
    EXPECT_FALSE(bar->GetMode() & SCROLL_DRAGGING);
    EXPECT_EQ(bar->GetThumb().y, 124 + 252 * 86 / 99);  // snapped to the position
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{28, 28}));
}

// A list that grows or shrinks under a dragged thumb resizes the thumb: the
// pointer stays on it at the same share of its length.
TEST_F(ScrollBarTest, AThumbResizedWhileDraggedStaysUnderThePointer) {
    struct Case {
        int32_t count, grab, newCount;
    };
    const Case cases[] = {
        {20, 100, 1000},  // 132 pixels long, grabbed at 100, then square
        {1000, 20, 20},   // square, grabbed at 20, then 132 long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ScrollBar* bar = Vertical(c.count, 10);
        const int32_t y = bar->GetThumb().y + c.grab;
        Move(110, y);
        LeftDown(110, y);
        ASSERT_TRUE(bar->GetMode() & SCROLL_DRAGGING);
        bar->SetRange(0, c.newCount - 1);
        for (int32_t to : {y + 1, y + 60, y + 30}) {
            Move(110, to);
            EXPECT_GE(to, bar->GetThumb().y) << to;
            EXPECT_LT(to, bar->GetThumb().y + bar->GetThumb().h) << to;
        }
        // The position is the thumb's place on the track.
        const double share = double(bar->GetThumb().y - 124) / (252 - bar->GetThumb().h);
        EXPECT_NEAR(bar->GetPosition(), share * (c.newCount - 11), 1.0);
        LeftUp(110, y + 30);
        delete bar;
    }
}

TEST_F(ScrollBarTest, ArrowsKeysAndWheelStep) {
    const Rect rect{100, 100, 300, 20};
    auto* slider = new ScrollBar(parent, WIDGET_VISIBLE | WIDGET_ENABLED, SCROLL_HORIZONTAL | SCROLL_FIXED_THUMB,
                                 &rect, 7);
    slider->SetRange(0, 100);
    slider->SetPageSize(0);
    EXPECT_EQ(slider->OnNotify(1, 0), 1);  // the forward arrow
    slider->OnNotify(1, 0);
    slider->OnNotify(0, 0);  // back
    EXPECT_EQ(slider->GetPosition(), 1);
    Wheel(-2, 250, 110);  // towards the user: forward
    EXPECT_EQ(slider->GetPosition(), 3);
    Wheel(5, 250, 110);
    EXPECT_EQ(slider->GetPosition(), 0);
    slider->SetPosition(50);
    manager->SetFocus(slider);
    for (int32_t key : {39, 40, 37}) Key(key);  // right, down, left
    EXPECT_EQ(slider->GetPosition(), 51);
    Key(38);
    EXPECT_EQ(slider->GetPosition(), 50);
    EXPECT_EQ(slider->OnKeyDown(33), 1);  // page 0: no move, still taken
    EXPECT_EQ(slider->OnKeyDown(65), 0);
    EXPECT_EQ(slider->GetPosition(), 50);
    EXPECT_EQ(slider->GetThumb().w, 20);  // a square thumb
    slider->SetPosition(100);
    EXPECT_EQ(slider->GetThumb().x, 120 + 260 - 20);

    ScrollBar* bar = Vertical(100, 10);
    manager->SetFocus(bar);
    Key(34);
    Key(34);
    Key(33);
    EXPECT_EQ(bar->GetPosition(), 10);
    Click(112, 390);  // the forward arrow
    Click(112, 390);
    Click(112, 110);  // the back arrow
    EXPECT_EQ(bar->GetPosition(), 11);
}

TEST_F(ScrollBarTest, DeletedArrowsAreLeftAlone) {
    ScrollBar* bar = Vertical(100, 10);
    delete bar->GetFirstChild();
    delete bar->GetFirstChild();
    bar->BroadcastResourcesReloaded(0);
    bar->SetRect(Rect{100, 100, 24, 200});
    bar->OnNotify(1, 0);
    EXPECT_EQ(bar->GetPosition(), 1);
    Frame();
}

}  // namespace gui_scrollbar_test
