// The virtual list and the text view.
#include "clientshell/gui_list.h"

#include <algorithm>
#include <cstring>

#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"

namespace gui_list {

// Implements a scrolling list that stores cells just for the rows in view, and a text view built
// on it. The scroll bar's notices reach ListBox through OnNotify, which moves the first row, asks
// FillRows for new cells and then reports to the parent; new columns or row counts end in the same
// refill and report. Columns have to be set before SetRow can store anything, since they size the
// cell window. FillRows and notices run outside code that may delete the list, so a WidgetWatch is
// tested before members are used again. TextView stores line numbers as cells and paints the
// wrapped lines itself.
constexpr uint32_t kHeaderBack = 0xff184b73u;
constexpr uint32_t kHeaderPressed = 0xff00ff00u;
constexpr uint32_t kBodyBack = 0xff33729eu;
constexpr uint32_t kSelectedBar = 0xff458fb4u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr int32_t kClickSound = 28;
// Must equal ListHeader's m_CommandId, as OnNotify tells the header from the scroll bar by this
// code.
constexpr int32_t kHeaderCommand = 0;
constexpr int32_t kScrollCommand = 2;

// The inset of texts in cells.
int32_t CellMargin() { return (g_GuiCanvas.width * 4) >> 10; }

bool Contains(const Rect& r, int32_t x, int32_t y) {
    // The right and bottom edges lie outside, so neighbouring rectangles never share a point. The
    // sums are 64-bit because x + w could overflow 32 bits.
    return x >= r.x && int64_t{x} < int64_t{r.x} + r.w && y >= r.y && int64_t{y} < int64_t{r.y} + r.h;
}

}  // namespace gui_list

using namespace gui_list;

// ---------------------------------------------------------------------------
// ListHeader

// The header and the rows take the keys when a click gave them the focus, so
// that the navigation keys scroll this list rather than the first other bar
// the keys would reach.
ListHeader::ListHeader(Widget* parent)
    : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED | WIDGET_MOUSEMOVE_AFTER, nullptr), m_Font(g_pBodyFont) {}

int32_t ListHeader::OnKeyDown(int32_t virtualKey) {
    auto* list = dynamic_cast<ListBox*>(GetParent());
    // Returns 0, for a key not handled, when the parent is not a ListBox.
    return list ? list->OnPartKeyDown(virtualKey) : 0;
}

void ListHeader::SetColumns(const ListColumn* columns, int32_t count) {
    m_Columns.clear();
    // A press still under way refers to an index in the old columns, so it is dropped with them.
    m_Pressed = -1;
    m_Tracking = false;
    if (!columns || count <= 0) return;
    // Sized once, before the loop, because the title pointers set below lead into the elements
    // themselves and would dangle if the vector grew later.
    m_Columns.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        OwnedColumn& own = m_Columns[static_cast<size_t>(i)];
        own.column = columns[i];
        own.column.width = std::max(0, own.column.width);
        const char* title = columns[i].title ? columns[i].title : "";
        // Cuts the title at 127 bytes to leave room for the terminator.
        const size_t length = std::min(std::strlen(title), sizeof(own.title) - 1);
        std::memcpy(own.title, title, length);
        own.title[length] = '\0';
        own.column.title = own.title;
    }
}

void ListHeader::SetColumnWidth(int32_t index, int32_t width) {
    if (index < 0 || index >= GetColumnCount()) return;
    m_Columns[static_cast<size_t>(index)].column.width = std::max(0, width);
}

int32_t ListHeader::ColumnAt(int32_t x) const {
    // The running edge is 64-bit so that a sum of wide columns cannot overflow. A column of width
    // 0 never matches: with left edge 10 and widths 100, 0 and 50, x = 110 gives column 2.
    int64_t left = GetRect().x;
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        const int64_t right = left + m_Columns[static_cast<size_t>(i)].column.width;
        if (x >= left && x < right) return i;
        left = right;
    }
    return -1;
}

void ListHeader::OnLButtonDown(int32_t, int32_t x, int32_t) {
    m_Pressed = ColumnAt(x);
    m_Tracking = m_Pressed >= 0;
}

void ListHeader::OnMouseMove(int32_t, int32_t x, int32_t) {
    WidgetManager* manager = WidgetManager::Get();
    if (m_Pressed < 0 || !manager || manager->GetHovered() != this) return;
    // Once lost, tracking does not return before the next press, so sliding off the title and back
    // does not count as a click.
    m_Tracking = m_Tracking && ColumnAt(x) == m_Pressed;
}

void ListHeader::OnMouseLeave() { m_Tracking = false; }

void ListHeader::OnLButtonUp(int32_t, int32_t, int32_t) {
    const int32_t column = m_Pressed;
    const bool report = m_Tracking && column >= 0;
    // The press is cleared before the parent hears of the click, since its handler may change the
    // columns or remove the list. Nothing here touches the header after NotifyParent.
    m_Pressed = -1;
    m_Tracking = false;
    if (!report) return;
    KnSound_PlayUISound(kClickSound);
    NotifyParent(m_CommandId, column);
}

void ListHeader::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRectSolid(rect.x, rect.y, rect.w, rect.h, kHeaderBack);
    const int64_t right = int64_t{rect.x} + rect.w;
    int64_t x = rect.x;
    for (int32_t i = 0; i < GetColumnCount() && x < right; ++i) {
        const ListColumn& column = m_Columns[static_cast<size_t>(i)].column;
        // Clips the last column at the header's right edge; the loop then ends, as x has reached
        // or passed it.
        const int32_t width = static_cast<int32_t>(std::min<int64_t>(column.width, right - x));
        const uint32_t colour = m_Tracking && i == m_Pressed ? kHeaderPressed : kWhite;
        DrawHelper::DrawText(m_Font, column.title, static_cast<int32_t>(x), rect.y + 2, width, rect.h - 4, colour,
                             TEXT_VCENTER);
        x += column.width;
    }
}

// ---------------------------------------------------------------------------
// ListBody

ListBody::ListBody(ListBox* list)
    : Widget(list, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr), m_List(list), m_Font(g_pBodyFont),
      m_RowHeight(g_pBodyFont ? g_pBodyFont->GetHeight() : 0) {}

// The bar pages by the rows the window can hold: a taller body would page
// past rows it never shows, and the last rows would be out of reach.
void ListBody::Layout(const Rect& rect) {
    // More than kWindowRows would index past the end of the cell window.
    m_Visible = std::clamp(RowsOfHeight(rect.h, m_RowHeight), 0, kWindowRows);
}

int32_t ListBody::GetRowsShown() const {
    // With 20 visible, 50 in total and the first at 45, 5 rows are shown. A first row past the end
    // gives a negative count, which becomes 0.
    const int64_t shown = std::min<int64_t>({m_Visible, int64_t{m_Total} - m_First, kWindowRows});
    return static_cast<int32_t>(std::max<int64_t>(0, shown));
}

int32_t ListBody::RowAt(int32_t x, int32_t y) const {
    const Rect& r = GetRect();
    // The height test also guards the division below.
    if (m_RowHeight <= 0 || !Contains(r, x, y)) return -1;
    const int32_t index = (y - r.y) / m_RowHeight;
    return index < GetRowsShown() ? index : -1;
}

void ListBody::OnLButtonDown(int32_t keys, int32_t x, int32_t y) {
    const int32_t index = RowAt(x, y);
    // The body counts from the top of the view, so m_First turns that into the list's own row
    // number. A press below the last row does nothing.
    if (index >= 0) m_List->OnRowPress(m_First + index, keys, x, y);
}

void ListBody::OnRButtonUp(int32_t keys, int32_t x, int32_t y) {
    const int32_t index = RowAt(x, y);
    m_List->OnRowRightClicked(index >= 0 ? m_First + index : -1, keys, x, y);
}

void ListBody::OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) {
    // Naming ListBox calls its own version directly, so a derived list's override is not run from
    // here.
    m_List->ListBox::OnMouseWheel(keys, notches, x, y);
}

int32_t ListBody::OnKeyDown(int32_t virtualKey) { return m_List->OnPartKeyDown(virtualKey); }

void ListBody::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRectSolid(rect.x, rect.y, rect.w, rect.h, kBodyBack);
    const ListHeader* header = m_List->GetHeader();
    const int32_t columns = header ? header->GetColumnCount() : 0;
    if (!m_Rows || columns <= 0) return;
    const Subtexture& check = GetSubtexture(SUB_BN_CHECKMARK);
    const int32_t margin = CellMargin();
    const int64_t right = int64_t{rect.x} + rect.w;
    const int32_t shown = GetRowsShown();
    for (int32_t i = 0; i < shown; ++i) {
        // Cells lie row after row, so the column count is the stride and slot 0 holds row m_First.
        const ListCell* row = &m_Rows[static_cast<size_t>(i) * static_cast<size_t>(columns)];
        const int32_t y = rect.y + i * m_RowHeight, h = m_RowHeight;
        // Filled before the cells so that they draw on top of the bar.
        if (row[0].flags & LIST_ROW_SELECTED) DrawHelper::FillRectSolid(rect.x, y, rect.w, h, kSelectedBar);
        int64_t x = rect.x;
        for (int32_t c = 0; c < columns && x < right; ++c) {
            const ListColumn& column = header->GetColumn(c);
            const ListCell& cell = row[c];
            const int32_t cx = static_cast<int32_t>(x);
            const int32_t w = static_cast<int32_t>(std::min<int64_t>(column.width, right - x));
            // Advances by the full width, not the clipped one, so the loop stops once a column
            // reaches the right edge.
            x += column.width;
            switch (column.kind) {
                case LIST_COLUMN_PICTURE:
                    if (const auto* picture = static_cast<const Subtexture*>(cell.value))
                        DrawHelper::DrawSubtexture(*picture, 0, cell.colour, cx + (w - picture->w) / 2,
                                                   y + (h - picture->h) / 2);
                    break;
                case LIST_COLUMN_TEXT:
                    if (cell.value)
                        DrawHelper::DrawText(m_Font, static_cast<const char*>(cell.value), cx + margin, y,
                                             w - 2 * margin, h, cell.colour, TEXT_VCENTER | TEXT_RAW);
                    break;
                case LIST_COLUMN_CHECK:
                    if (cell.value)
                        DrawHelper::DrawSubtexture(check, 0, cell.colour, cx + (w - check.w) / 2, y + (h - check.h) / 2);
                    break;
                case LIST_COLUMN_PAINTED:
                    if (column.painter) column.painter(Rect{cx, y, w, h}, cell, m_PainterContext);
                    break;
                default:
                    break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// ListBox

ListBox::ListBox(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId)
    : Widget(parent, flags | WIDGET_MOUSEMOVE_AFTER, rect), m_CommandId(commandId) {
    ListHeader* header = new ListHeader(this);
    // The children are held through watches, and the getters can return null, so callers test them
    // before use.
    m_Header.Set(header);
    m_Body.Set(new ListBody(this));
    m_Scroll.Set(new ScrollBar(this, WIDGET_VISIBLE | WIDGET_ENABLED, 0, nullptr, kScrollCommand));
    if (rect) SetRect(*rect);
}

void ListBox::Report(int32_t kind, int32_t value) {
    // The notice lives on the stack, so a receiver must copy what it needs before it returns.
    WidgetNotice notice{kind, value};
    NotifyParent(m_CommandId, reinterpret_cast<intptr_t>(&notice));
}

void ListBox::OnColumnClicked(int32_t column) { Report(LIST_COLUMN_CLICKED, column); }
void ListBox::OnRowClicked(int32_t row, int32_t, int32_t, int32_t) { Report(LIST_ROW_CLICKED, row); }
void ListBox::OnRowDoubleClicked(int32_t row, int32_t, int32_t, int32_t) { Report(LIST_ROW_DOUBLE_CLICKED, row); }
void ListBox::OnRowRightClicked(int32_t row, int32_t, int32_t, int32_t) { Report(LIST_ROW_RIGHT_CLICKED, row); }

void ListBox::Layout(const Rect& rect) {
    ListHeader* header = GetHeader();
    ListBody* body = GetBody();
    ScrollBar* scroll = GetScrollBar();
    const Rect client = m_Frame.GetClientRect(rect);
    // A hidden bar takes no width, so the header and the rows then reach across the whole client
    // area.
    const int32_t s = scroll && (scroll->GetFlags() & WIDGET_VISIBLE) ? ScrollBar::GetArrowSize() : 0;
    int32_t h = 0;
    // The header gets its font's height plus 4, but no more than the client area has. Hidden, or
    // without columns or a font, it gets 0 and the rows start at the top.
    if (header && (header->GetFlags() & WIDGET_VISIBLE) && header->GetColumnCount() > 0 && header->GetFont())
        h = std::max(0, std::min(header->GetFont()->GetHeight() + 4, client.h));
    if (header) header->SetRect(Rect{client.x, client.y, client.w - s, h});
    if (body) body->SetRect(Rect{client.x, client.y + h, client.w - s, client.h - h});
    if (scroll) {
        scroll->SetRect(Rect{client.x + client.w - s, client.y, s, client.h});
        WidgetWatch alive(this);
        // Has to follow the body's SetRect, which brings m_Visible up to date. The bar may send a
        // notice from here, hence the watch.
        scroll->SetPageSize(body ? body->m_Visible : 0);
        if (!alive.Get()) return;
    }
    ApplyAutoHide();
}

void ListBox::ApplyAutoHide() {
    ScrollBar* scroll = GetScrollBar();
    if (!scroll) return;
    const bool fits = (m_Options & 1) && scroll->GetPageSize() >= GetRowCount();
    const bool shown = (scroll->GetFlags() & WIDGET_VISIBLE) != 0;
    // Equal means the bar is in the wrong state: shown though all rows fit, or hidden though they
    // do not. With the option off, fits is false and a hidden bar comes back.
    if (fits == shown) {
        if (fits)
            scroll->Hide();
        else
            scroll->Show();
        // The bar's width has changed, so the parts are placed again. ListBox's own layout alters
        // just their widths, so the page size stays and the nested call finds nothing more to
        // switch.
        Layout(GetRect());
    }
}

int32_t ListBox::OnNotify(int32_t code, intptr_t argument) {
    if (code == kHeaderCommand) {
        OnColumnClicked(static_cast<int32_t>(argument));
    } else if (code == kScrollCommand && argument) {
        // From the bar the argument is a pointer to a notice, while from the header it is the
        // column number itself.
        const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
        if (notice->kind == 1) ScrollTo(notice->value);
    }
    return 1;
}

void ListBox::ScrollTo(int32_t value) {
    if (ListBody* body = GetBody()) {
        // The last first row that still fills the view: 50 rows with 20 visible give 30, so a
        // request for 45 ends at 30. When all rows fit it is 0.
        const int32_t last = static_cast<int32_t>(std::max<int64_t>(0, int64_t{body->m_Total} - body->m_Visible));
        body->m_First = std::clamp(value, 0, last);
    }
    WidgetWatch alive(this);
    FillRows();
    if (alive.Get()) Report(LIST_ROWS_CHANGED, 0);
}

void ListBox::OnMouseWheel(int32_t, int32_t notches, int32_t, int32_t) {
    // Moves the bar rather than the rows; its notice then leads to ScrollTo, which keeps the two
    // in step. Positive notches go up, and the 64-bit sum is clamped so it cannot overflow.
    if (ScrollBar* scroll = GetScrollBar())
        scroll->SetPosition(static_cast<int32_t>(std::clamp<int64_t>(int64_t{scroll->GetValue()} - notches,
                                                                     INT32_MIN, INT32_MAX)));
}

// Up, Down, Page Up and Page Down only: Left and Right go on along the key
// route, where the page holding the list may use them (the team page walks
// its teams with them).
int32_t ListBox::OnPartKeyDown(int32_t virtualKey) {
    // These are the virtual key codes of Page Up, Page Down, Up and Down. Returning 0 lets other
    // keys travel on.
    if (virtualKey != 33 && virtualKey != 34 && virtualKey != 38 && virtualKey != 40) return 0;
    ScrollBar* scroll = GetScrollBar();
    return scroll && (scroll->GetFlags() & WIDGET_ENABLED) ? scroll->OnKeyDown(virtualKey) : 0;
}

void ListBox::Draw(ScreenSurface, const Rect& rect) { m_Frame.Draw(rect); }

void ListBox::SetColumns(const ListColumn* columns, int32_t count) {
    ListHeader* header = GetHeader();
    ListBody* body = GetBody();
    if (header) header->SetColumns(columns, count);
    const int32_t n = header ? header->GetColumnCount() : 0;
    if (body) {
        // The column count is the stride of the cells, so old ones cannot be kept. Three columns
        // give 3 x 64 = 192 empty cells, which FillRows then has to fill.
        body->m_Rows.reset();
        if (n > 0) body->m_Rows.reset(new ListCell[static_cast<size_t>(n) * ListBody::kWindowRows]());
    }
    WidgetWatch alive(this);
    FillRows();
    if (alive.Get()) Report(LIST_ROWS_CHANGED, 0);
}

void ListBox::SetColumnWidth(int32_t column, int32_t width) {
    if (ListHeader* header = GetHeader()) header->SetColumnWidth(column, width);
}

int32_t ListBox::GetColumnWidth(int32_t column) const {
    const ListHeader* header = GetHeader();
    if (!header || column < 0 || column >= header->GetColumnCount()) return 0;
    return header->GetColumn(column).width;
}

int32_t ListBox::GetColumnCount() const {
    const ListHeader* header = GetHeader();
    return header ? header->GetColumnCount() : 0;
}

int32_t ListBox::GetHeaderWidth() const {
    const ListHeader* header = GetHeader();
    return header ? header->GetRect().w : 0;
}

void ListBox::SetRowCount(int32_t rows) {
    ListBody* body = GetBody();
    ScrollBar* scroll = GetScrollBar();
    WidgetWatch alive(this);
    if (body) {
        // Set before the bar is touched, because a notice from the bar leads to ScrollTo, which
        // clamps against this total.
        body->m_Total = rows;
        // Holds for an empty list too. A first row that still exists is kept, so a changed count
        // need not lose the reader's place.
        if (body->m_First >= rows) {
            body->m_First = 0;
            // The bar goes back to the top too, or its clamped report below
            // would move the view down again.
            if (scroll) scroll->SetPosition(0);
            if (!alive.Get()) return;
        }
    }
    if (scroll) {
        scroll->SetRange(0, std::max(0, rows));
        if (!alive.Get()) return;
        scroll->SetPageSize(body ? body->m_Visible : 0);
        if (!alive.Get()) return;
    }
    ApplyAutoHide();
    if (!alive.Get()) return;
    // Called even if the bar sent no notice, since rows may have come or gone without the view
    // moving.
    FillRows();
    if (alive.Get()) Report(LIST_ROWS_CHANGED, 0);
}

int32_t ListBox::GetRowCount() const {
    const ListBody* body = GetBody();
    return body ? body->m_Total : 0;
}

int32_t ListBox::GetFirstVisibleRow() const {
    const ListBody* body = GetBody();
    return body ? body->m_First : 0;
}

int32_t ListBox::GetVisibleRowCount() const {
    const ListBody* body = GetBody();
    return body ? body->GetRowsShown() : 0;
}

void ListBox::SetRow(int32_t row, const ListCell* cells) {
    ListBody* body = GetBody();
    const int32_t columns = GetColumnCount();
    if (!body || !cells || !body->m_Rows || columns <= 0) return;
    const int64_t slot = int64_t{row} - body->m_First;
    if (slot < 0 || slot >= body->GetRowsShown()) return;  // not in view
    // Copies as many cells as there are columns, so the caller must supply that many. With the
    // first row at 40 and 3 columns, row 43 is slot 3 and starts at cell 9.
    std::copy(cells, cells + columns, &body->m_Rows[static_cast<size_t>(slot) * static_cast<size_t>(columns)]);
}

const ListCell* ListBox::GetRow(int32_t row) const {
    const ListBody* body = GetBody();
    const int32_t columns = GetColumnCount();
    if (!body || !body->m_Rows || columns <= 0) return nullptr;
    const int64_t slot = int64_t{row} - body->m_First;
    if (slot < 0 || slot >= body->GetRowsShown()) return nullptr;
    // The pointer leads into the window: SetColumns frees it, and after a scroll the same cells
    // stand for another row.
    return &body->m_Rows[static_cast<size_t>(slot) * static_cast<size_t>(columns)];
}

void ListBox::ShowHeader() {
    if (ListHeader* header = GetHeader()) header->Show();
    // A hidden header has no height, so the rows must move down to make room for it.
    Layout(GetRect());
}

// A new height changes the rows in view: the list is laid out again, so the
// bar pages by them (or hides by them) and the last row stays in reach.
void ListBox::SetRowHeight(int32_t pixels) {
    ListBody* body = GetBody();
    if (!body) return;
    const bool changed = body->m_RowHeight != pixels;
    body->m_RowHeight = pixels;
    // The qualified call runs the list's own layout even in a derived class. With the height
    // unchanged, placing the body again is enough.
    if (changed)
        ListBox::Layout(GetRect());
    else
        body->SetRect(body->GetRect());
}

void ListBox::SetPainterContext(void* context) {
    if (ListBody* body = GetBody()) body->m_PainterContext = context;
}

void ListBox::GetBodyRect(Rect* out) const {
    if (!out) return;
    const ListBody* body = GetBody();
    *out = body ? body->GetRect() : Rect{};
}

void ListBox::SetAutoHideScrollBar(bool on) {
    m_Options = on ? (m_Options | 1u) : (m_Options & ~1u);
    ApplyAutoHide();
}

void ListBox::SetFont(const Font* font) {
    // Changes the titles alone; null falls back to the font of the rows. The layout follows
    // because the header's height depends on its font.
    if (ListHeader* header = GetHeader()) header->SetFont(font ? font : GetFont());
    Layout(GetRect());
}

const Font* ListBox::GetFont() const {
    const ListBody* body = GetBody();
    return body ? body->m_Font : g_pBodyFont;
}

void ListBox::OnRowPress(int32_t row, int32_t keys, int32_t x, int32_t y) {
    const float now = g_pEngine->GetTime();
    // The first press, or one later than 0.8 s after the mark, starts a new count. A quick press
    // on another row leaves the mark alone and is reported as a single click.
    if (m_ClickCount == 0 || m_LastClick.Since(now) > kDoubleClickTime) {
        m_ClickCount = 1;
        m_ClickRow = row;
        m_LastClick.Set(now);
    } else if (row == m_ClickRow) {
        ++m_ClickCount;
        m_LastClick.Set(now);
    }
    if (m_ClickCount >= 2) {
        // Starting over keeps a third quick press from being another double: four fast presses
        // give click, double, click, double. It is done before the callback, which may delete the
        // list.
        m_ClickCount = 0;
        OnRowDoubleClicked(row, keys, x, y);
    } else {
        OnRowClicked(row, keys, x, y);
    }
}

// ---------------------------------------------------------------------------
// TextView

TextView::TextView(Widget* parent, uint32_t flags, const Rect* rect) : ListBox(parent, flags, nullptr, -1) {
    ListColumn column;
    column.kind = LIST_COLUMN_PAINTED;
    // A starting width; Layout replaces it with the real one.
    column.width = 9999;
    column.painter = &TextView::PaintLine;
    SetColumns(&column, 1);
    SetPainterContext(this);
    if (ListHeader* header = GetHeader()) header->Hide();
    // The base got a null rectangle so that the first layout happens here, once the column and
    // painter are set. Inside the base constructor a virtual call could not reach TextView's
    // Layout.
    if (rect) SetRect(*rect);
}

void TextView::Layout(const Rect& rect) {
    ListBox::Layout(rect);
    // The header is hidden but still placed, so its width is that of the rows without the bar.
    // ListBox::Layout must run first to bring it up to date.
    const int32_t width = GetHeaderWidth();
    SetColumnWidth(0, width);
    m_Text.SetWidth(width);
    // A narrower view may wrap 10 lines into 12. The test matters because SetRowCount can lead
    // back here through ApplyAutoHide.
    if (m_Text.GetLineCount() != GetRowCount()) SetRowCount(m_Text.GetLineCount());
}

void TextView::SetText(const char* text) {
    m_Text.SetText(GetFont(), GetHeaderWidth(), text);
    // Called even for an equal line count, as it also refills the rows and reports the change.
    SetRowCount(m_Text.GetLineCount());
}

void TextView::FillRows() {
    const int32_t first = GetFirstVisibleRow(), count = GetVisibleRowCount();
    for (int32_t i = 0; i < count; ++i) {
        ListCell cell;
        cell.colour = kWhite;
        // Stores the line number in the pointer itself, so nothing is allocated and it must not be
        // dereferenced.
        cell.value = reinterpret_cast<const void*>(static_cast<intptr_t>(first + i));
        SetRow(first + i, &cell);
    }
}

void TextView::PaintLine(const Rect& cell, const ListCell& value, void* context) {
    const auto* view = static_cast<const TextView*>(context);
    if (!view) return;
    const int32_t margin = CellMargin();
    // Turns the cell's pointer back into the line number that FillRows stored, and insets the text
    // by the margin on both sides.
    DrawHelper::DrawTextLine(view->m_Text, static_cast<int32_t>(reinterpret_cast<intptr_t>(value.value)),
                             cell.x + margin, cell.y, cell.w - 2 * margin, cell.h, kWhite, 0);
}
