// The virtual list and the text view: scrolling and the 64-row window,
// header clicks, row clicks and double clicks, auto-hide and re-wrapping.
#include "clientshell/gui_list.h"

#include <string>

#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_list_test {

using kntest::Notice;

struct Painted {
    Rect rect;
    int32_t extra;
    void* context;
};

// A list that fills its rows from a table of names and records what it was asked.
class NamesList : public ListBox {
public:
    NamesList(Widget* parent, const std::vector<std::string>* names)
        : ListBox(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, 5), m_Names(names) {}
    void FillRows() override {
        const int32_t first = GetFirstVisibleRow(), count = GetVisibleRowCount();
        fills.push_back({first, count});
        ListCell stray[3] = {{0, 0, "stray", 0}, {}, {}};
        for (int32_t row : {first - 1, first + count, first + 64, first + 100000, -5}) SetRow(row, stray);
        for (int32_t row = first; row < first + count; ++row) {
            const char* name = (*m_Names)[static_cast<size_t>(row) % m_Names->size()].c_str();
            ListCell cells[3] = {{row == selected ? LIST_ROW_SELECTED : 0, 0xffffffffu, name, 0},
                                 {0, 0xffffffffu, row % 2 ? name : nullptr, 0},
                                 {0, 0, nullptr, row}};
            SetRow(row, cells);
        }
    }
    std::vector<std::pair<int32_t, int32_t>> fills;
    int32_t selected = -1;

private:
    const std::vector<std::string>* m_Names;
};

class ListTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        parent->decode = true;
        for (int i = 0; i < 100; ++i) names.push_back("row " + std::to_string(i));
        headerHeight = g_pBodyFont->GetHeight() + 4;
        s = ScrollBar::GetArrowSize();
    }
    static void Paint(const Rect& rect, const ListCell& cell, void* context) {
        painted().push_back({rect, cell.extra, context});
    }
    static std::vector<Painted>& painted() {
        static std::vector<Painted> calls;
        return calls;
    }
    // Columns 50, 80 and a painted 100 wide; rows 20 high, 10 of them in view;
    // the frame's client area starts at (105, 105) and is 390 wide.
    NamesList* MakeList(int32_t rows) {
        auto* list = new NamesList(parent, &names);
        const ListColumn columns[3] = {{LIST_COLUMN_TEXT, 50, "Name", nullptr},
                                       {LIST_COLUMN_TEXT, 80, "Second", nullptr},
                                       {LIST_COLUMN_PAINTED, -5, nullptr, &ListTest::Paint}};
        list->SetColumns(columns, 3);
        list->SetColumnWidth(2, 100);
        list->SetRowHeight(20);
        list->SetRect(Rect{100, 100, 400, 10 + headerHeight + 200});
        list->SetRowCount(rows);
        list->SetPainterContext(list);
        list->fills.clear();
        parent->Take();
        return list;
    }
    int32_t RowY(int32_t index) const { return 105 + headerHeight + index * 20 + 5; }
    static Notice Kind(int32_t kind, int32_t value) { return Notice{5, 0, kind, value}; }

    std::vector<std::string> names;
    int32_t headerHeight = 0, s = 0;
};

TEST_F(ListTest, ScrollingMovesTheFirstRowAndFillsOnlyTheRowsInView) {
    NamesList* list = MakeList(100);
    ScrollBar* bar = list->GetScrollBar();
    EXPECT_EQ(bar->GetCount(), 101);
    EXPECT_EQ(bar->GetPageSize(), 10);
    bar->SetPosition(1000);
    EXPECT_EQ(bar->GetPosition(), 90);
    EXPECT_EQ(list->GetFirstVisibleRow(), 90);
    EXPECT_EQ(list->GetVisibleRowCount(), 10);
    EXPECT_EQ(list->fills, (std::vector<std::pair<int32_t, int32_t>>{{90, 10}}));
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Kind(0, 0)}));
    // The window holds the rows in view and nothing the stray writes aimed elsewhere.
    for (int32_t row = 90; row < 100; ++row)
        EXPECT_STREQ(static_cast<const char*>(list->GetRow(row)[0].value), names[static_cast<size_t>(row)].c_str());
    EXPECT_EQ(list->GetRow(89), nullptr);
    EXPECT_EQ(list->GetRow(100), nullptr);

    Wheel(2, 200, RowY(3));  // away from the user: back
    EXPECT_EQ(list->GetFirstVisibleRow(), 88);
    Wheel(-5, 200, RowY(3));
    EXPECT_EQ(list->GetFirstVisibleRow(), 90);

    list->SetRowCount(100000);
    bar->SetPosition(50000);
    EXPECT_EQ(list->fills.back(), (std::pair<int32_t, int32_t>{50000, 10}));

    // The painted column gets its cell and the list's context.
    painted().clear();
    Frame();
    ASSERT_EQ(painted().size(), 10u);
    const Painted& third = painted()[2];
    EXPECT_EQ(third.rect.x, 105 + 50 + 80);
    EXPECT_EQ(third.rect.y, 105 + headerHeight + 40);
    EXPECT_EQ(third.rect.w, 100);
    EXPECT_EQ(third.rect.h, 20);
    EXPECT_EQ(third.extra, 50002);
    EXPECT_EQ(third.context, list);
}

TEST_F(ListTest, ShrinkingTheRowCountKeepsTheViewInside) {
    struct Case {
        int32_t first, rows, expected;
    };
    const Case cases[] = {
        {90, 50, 0},  // below the first row in view: back to the top
        {90, 0, 0},
        {5, 5, 0},
        {90, 95, 85},  // still inside: the view ends at the last row
        {30, 95, 30},
    };
    for (const Case& c : cases) {
        NamesList* list = MakeList(100);
        list->GetScrollBar()->SetPosition(c.first);
        list->SetRowCount(c.rows);
        EXPECT_EQ(list->GetFirstVisibleRow(), c.expected) << c.first << " -> " << c.rows;
        // The bar stays where the view is, so the next notch back moves it.
        EXPECT_EQ(list->GetScrollBar()->GetPosition(), c.expected) << c.first << " -> " << c.rows;
        EXPECT_EQ(list->fills.back().first, c.expected);
        EXPECT_EQ(list->GetVisibleRowCount(), std::min(10, c.rows - c.expected));
        EXPECT_EQ(parent->Take().back(), Kind(0, 0));
        if (c.expected > 0) {
            Wheel(1, 200, RowY(3));
            EXPECT_EQ(list->GetFirstVisibleRow(), c.expected - 1) << c.first << " -> " << c.rows;
        }
        delete list;
    }
}

TEST_F(ListTest, AutoHideGivesTheColumnsTheScrollBarsWidth) {
    NamesList* list = MakeList(5);
    EXPECT_EQ(list->GetHeaderWidth(), 390 - s);
    list->SetAutoHideScrollBar(true);
    EXPECT_FALSE(list->GetScrollBar()->GetFlags() & WIDGET_VISIBLE);
    EXPECT_EQ(list->GetHeaderWidth(), 390);
    Rect body;
    list->GetBodyRect(&body);
    EXPECT_EQ(body.w, 390);
    list->SetRowCount(10);  // still fits
    EXPECT_FALSE(list->GetScrollBar()->GetFlags() & WIDGET_VISIBLE);
    list->SetRowCount(11);
    EXPECT_TRUE(list->GetScrollBar()->GetFlags() & WIDGET_VISIBLE);
    EXPECT_EQ(list->GetHeaderWidth(), 390 - s);
    list->SetRowCount(3);
    list->SetAutoHideScrollBar(false);
    EXPECT_TRUE(list->GetScrollBar()->GetFlags() & WIDGET_VISIBLE);
}

TEST_F(ListTest, ColumnWidthsAndHeaderClicks) {
    NamesList* list = MakeList(20);
    const std::string title(300, 'x');
    const ListColumn longTitle[1] = {{LIST_COLUMN_TEXT, -1, title.c_str(), nullptr}};
    auto* other = new ListBox(parent, WIDGET_VISIBLE, nullptr, 9);
    other->SetColumns(longTitle, 1);
    EXPECT_EQ(other->GetColumnWidth(0), 0);
    EXPECT_EQ(std::string(other->GetHeader()->GetColumn(0).title), std::string(127, 'x'));
    delete other;

    struct Width {
        int32_t column, set, expected;
    };
    for (const Width& w : {Width{1, 80, 80}, Width{1, -7, 0}, Width{5, 10, 0}, Width{-1, 10, 0}}) {
        list->SetColumnWidth(w.column, w.set);
        EXPECT_EQ(list->GetColumnWidth(w.column), w.expected) << w.column << " " << w.set;
    }
    list->SetColumnWidth(1, 80);
    parent->Take();
    TakeSounds();

    const int32_t y = 105 + headerHeight / 2;
    Click(105 + 60, y);  // the second column
    Click(105 + 10, y);
    Click(105 + 240, y);  // past the last column
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Kind(1, 1), Kind(1, 0)}));
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{28, 28}));

    // Released over another column, or after leaving the header (even back
    // over the pressed column): nothing.
    Move(110, y);
    LeftDown(110, y);
    Move(170, y);
    LeftUp(170, y);
    Move(110, y);
    LeftDown(110, y);
    Move(110, RowY(4));
    Move(110, y);
    LeftUp(110, y);
    EXPECT_TRUE(parent->Take().empty());
    EXPECT_EQ(list->GetHeader()->GetPressedColumn(), -1);
}

TEST_F(ListTest, ClicksDoubleClicksAndRightClicks) {
    NamesList* list = MakeList(5);
    struct Step {
        float time;
        int32_t index;  // in view
        Notice notice;
    };
    const Step steps[] = {
        {0.0f, 3, Kind(2, 3)},
        {0.5f, 3, Kind(3, 3)},  // within 0.8 s: double
        {1.0f, 3, Kind(2, 3)},  // a third click starts again
        {5.0f, 3, Kind(2, 3)},
        {5.3f, 1, Kind(2, 1)},  // another row within the time counts as a single click
        {5.5f, 3, Kind(3, 3)},  // and leaves the pending one
        {10.0f, 2, Kind(2, 2)},
        {10.9f, 2, Kind(2, 2)},  // too late
        {5000.0f, 4, Kind(2, 4)},
        {3.0f, 4, Kind(2, 4)},  // a clock started anew (another server's): a first click
        {3.5f, 4, Kind(3, 4)},
    };
    for (const Step& step : steps) {
        SetTime(step.time);
        Click(200, RowY(step.index));
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{step.notice})) << step.time;
    }
    list->GetScrollBar()->SetPosition(0);
    Click(200, RowY(7));  // below the last row
    EXPECT_TRUE(parent->Take().empty());
    for (int32_t index : {7, 2}) {
        Move(200, RowY(index));
        RightDown(200, RowY(index));
        RightUp(200, RowY(index));
    }
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Kind(4, -1), Kind(4, 2)}));
}

// The navigation keys after a click on a list's rows or titles scroll that
// list, not another list's bar that the keys would reach first.
TEST_F(ListTest, KeysScrollTheListClickedOn) {
    NamesList* first = MakeList(100);
    NamesList* second = MakeList(100);
    second->SetRect(Rect{100, 400, 400, 10 + headerHeight + 200});
    struct Case {
        int32_t clickY, key;
        int32_t firstRow, secondRow;
    };
    const Case cases[] = {
        {RowY(2), 40, 1, 0},                       // Down on the first list's rows
        {RowY(2), 34, 11, 0},                      // Page Down
        {400 + 5 + headerHeight / 2, 40, 11, 1},  // the second list's titles
        {400 + 5 + headerHeight + 45, 38, 11, 0},  // its rows, Up
    };
    for (const Case& c : cases) {
        Click(200, c.clickY);
        Key(c.key);
        EXPECT_EQ(first->GetFirstVisibleRow(), c.firstRow) << c.clickY << " " << c.key;
        EXPECT_EQ(second->GetFirstVisibleRow(), c.secondRow) << c.clickY << " " << c.key;
    }
}

// A new row height on a list already laid out changes how many rows the bar
// pages by, so the last row can still be scrolled to and the bar hides only
// while every row fits.
TEST_F(ListTest, ANewRowHeightKeepsTheLastRowInReach) {
    struct Case {
        int32_t rowHeight, rows;
        bool autoHide;
        int32_t page, lastFirst;
        bool barShown;
    };
    const Case cases[] = {
        {40, 100, false, 5, 95, true},  // taller rows: fewer in view
        {10, 100, false, 20, 80, true},
        {40, 8, true, 5, 3, true},      // 8 rows fitted at 20 pixels, not at 40
        {10, 15, true, 20, 0, false},
        {2, 100, false, 64, 36, true},  // room for 100: the window's 64 page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowHeight);
        NamesList* list = MakeList(c.rows);
        list->SetAutoHideScrollBar(c.autoHide);
        list->SetRowHeight(c.rowHeight);
        ScrollBar* bar = list->GetScrollBar();
        EXPECT_EQ(bar->GetPageSize(), c.page);
        EXPECT_EQ((bar->GetFlags() & WIDGET_VISIBLE) != 0, c.barShown);
        Wheel(-200, 200, RowY(0));  // toward the user: as far down as it goes
        EXPECT_EQ(list->GetFirstVisibleRow(), c.lastFirst);
        EXPECT_EQ(list->GetFirstVisibleRow() + list->GetVisibleRowCount(), c.rows);
        delete list;
    }
}

TEST_F(ListTest, ARowHeightOfZeroShowsNoRows) {
    NamesList* list = MakeList(50);
    list->SetRowHeight(0);
    list->SetRect(list->GetRect());
    EXPECT_EQ(list->GetVisibleRowCount(), 0);
    parent->Take();
    Click(200, RowY(1));
    RightDown(200, RowY(1));
    RightUp(200, RowY(1));
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{Kind(4, -1)}));
    Frame();
}

TEST_F(ListTest, TextViewRewrapsOnAWidthChange) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
    const Rect narrow{0, 0, 200, 300};
    auto* view = new TextView(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &narrow);
    view->SetText(text.c_str());
    const int32_t narrowLines = view->GetWrappedText().GetLineCount();
    EXPECT_GT(narrowLines, 5);
    EXPECT_EQ(view->GetRowCount(), narrowLines);
    EXPECT_EQ(view->GetColumnWidth(0), view->GetHeaderWidth());
    EXPECT_EQ(view->GetRow(0)[0].value, nullptr);  // line 0
    EXPECT_EQ(view->GetRow(1)[0].value, reinterpret_cast<const void*>(1));

    view->SetRect(Rect{0, 0, 600, 300});
    const int32_t wideLines = view->GetWrappedText().GetLineCount();
    EXPECT_LT(wideLines, narrowLines);
    EXPECT_EQ(view->GetRowCount(), wideLines);
    EXPECT_EQ(view->GetColumnWidth(0), view->GetHeaderWidth());
    EXPECT_EQ(view->GetWrappedText().m_Width, view->GetHeaderWidth());
    EXPECT_TRUE(parent->Take().empty());  // command -1: no reports
    Frame();
    view->SetText(nullptr);
    EXPECT_EQ(view->GetRowCount(), 0);
}

// The boxes (x, y, w, h) of the logged quads whose four corners have `colour`.
std::vector<Rect> QuadsOf(const std::vector<standin::DrawCall>& log, uint32_t colour) {
    std::vector<Rect> boxes;
    for (const standin::DrawCall& call : log) {
        const bool quads = call.op == "DrawPrimQuad" || call.op == "DrawPrimQuads";
        if (call.vertices.size() != 4 && !quads) continue;
        for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {  // a text's glyphs come in one call
            const DrawVertex* v = &call.vertices[q];
            if (v[0].colour != colour || v[1].colour != colour || v[2].colour != colour || v[3].colour != colour)
                continue;
            const int32_t x = static_cast<int32_t>(v[0].x + 0.5f);
            const int32_t y = static_cast<int32_t>(v[0].y + 0.5f);
            const int32_t right = static_cast<int32_t>(v[2].x + 0.5f), bottom = static_cast<int32_t>(v[2].y + 0.5f);
            boxes.push_back(Rect{x, y, right - x, bottom - y});
        }
    }
    return boxes;
}

TEST_F(ListTest, DrawingMarksTheSelectedRowAndThePressedTitle) {
    NamesList* list = MakeList(100);
    list->selected = 43;
    list->GetScrollBar()->SetPosition(40);
    Frame();
    Rect body;
    list->GetBodyRect(&body);
    const auto bars = QuadsOf(engine.DrawLog(), 0xff458fb4u);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].x, body.x);
    EXPECT_EQ(bars[0].y, body.y + 3 * 20);
    EXPECT_EQ(bars[0].w, body.w);
    EXPECT_EQ(bars[0].h, 20);
    EXPECT_EQ(QuadsOf(engine.DrawLog(), 0xff33729eu).size(), 1u);  // the body's background
    EXPECT_EQ(QuadsOf(engine.DrawLog(), 0xff184b73u).size(), 1u);  // the header's
    EXPECT_TRUE(QuadsOf(engine.DrawLog(), 0xff00ff00u).empty());

    const int32_t y = 105 + headerHeight / 2;
    Move(110, y);
    LeftDown(110, y);
    Frame();
    EXPECT_FALSE(QuadsOf(engine.DrawLog(), 0xff00ff00u).empty());  // "Name" in green while pressed
    LeftUp(110, y);
}

TEST_F(ListTest, APartDeletedByItsOwnerLeavesTheListWorking) {
    NamesList* list = MakeList(100);
    delete list->GetScrollBar();
    list->SetRowCount(200);
    list->SetAutoHideScrollBar(true);
    Wheel(-1, 200, RowY(2));
    EXPECT_EQ(list->GetScrollBar(), nullptr);
    delete list->GetHeader();
    list->SetRect(list->GetRect());
    Click(200, RowY(2));  // the rows now start at the top of the frame
    EXPECT_EQ(parent->Take().back(), Kind(2, (RowY(2) - 105) / 20));
    Frame();
    delete list->GetBody();
    list->SetRowCount(5);
    EXPECT_EQ(list->GetVisibleRowCount(), 0);
    Frame();
}

}  // namespace gui_list_test
