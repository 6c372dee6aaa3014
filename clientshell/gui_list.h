// The virtual list: a column header, a row area that holds only a window of
// 64 rows which the owner fills for the rows in view, and a vertical scroll
// bar, inside a frame. TextView shows a word-wrapped text as its rows.
//
// A list reports to its parent with (commandId, pointer to {kind, value}):
// 0 the rows in view changed (the owner fills them), 1 a column title was
// clicked, 2 a row was clicked, 3 the same row again within 0.8 s, 4 the
// right button was released over the rows (-1 below the last row).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clientshell/clock_mark.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/widgets.h"

struct ListCell;
class ListBox;

// Column kinds.
constexpr int32_t LIST_COLUMN_PICTURE = 0;  // value: a Subtexture
constexpr int32_t LIST_COLUMN_TEXT = 1;     // value: the text
constexpr int32_t LIST_COLUMN_CHECK = 2;    // value: non-null is checked
constexpr int32_t LIST_COLUMN_PAINTED = 3;  // the column's painter draws it

// The list's notice kinds.
constexpr int32_t LIST_ROWS_CHANGED = 0;
constexpr int32_t LIST_COLUMN_CLICKED = 1;
constexpr int32_t LIST_ROW_CLICKED = 2;
constexpr int32_t LIST_ROW_DOUBLE_CLICKED = 3;
constexpr int32_t LIST_ROW_RIGHT_CLICKED = 4;

using ListPainter = void (*)(const Rect& cell, const ListCell& value, void* context);

// The owner's description of a column.
struct ListColumn {
    int32_t kind = LIST_COLUMN_TEXT;
    int32_t width = 0;             // negative is taken as 0
    const char* title = nullptr;  // copied, 127 characters at most
    ListPainter painter = nullptr;
};

// One cell; a row is columnCount consecutive cells. Texts and pictures it
// points at must outlive the rows.
struct ListCell {
    int32_t flags = 0;  // bit 0 of a row's first cell: the row is selected
    uint32_t colour = 0;
    const void* value = nullptr;
    int32_t extra = 0;
};
constexpr int32_t LIST_ROW_SELECTED = 0x1;

class ListHeader : public Widget {
public:
    explicit ListHeader(Widget* parent);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseLeave() override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    int32_t GetColumnCount() const { return static_cast<int32_t>(m_Columns.size()); }
    const ListColumn& GetColumn(int32_t index) const { return m_Columns[static_cast<size_t>(index)].column; }
    void SetColumnWidth(int32_t index, int32_t width);
    // The column whose span holds x, or -1.
    int32_t ColumnAt(int32_t x) const;
    void SetFont(const Font* font) { m_Font = font; }
    const Font* GetFont() const { return m_Font; }
    int32_t GetPressedColumn() const { return m_Pressed; }
    bool IsTracking() const { return m_Tracking; }

private:
    friend class ListBox;
    // Only through ListBox::SetColumns, which sizes the row window to match.
    void SetColumns(const ListColumn* columns, int32_t count);

    struct OwnedColumn {
        ListColumn column;
        char title[128];
    };
    int32_t m_CommandId = 0;
    bool m_Tracking = false;
    int32_t m_Pressed = -1;
    std::vector<OwnedColumn> m_Columns;
    const Font* m_Font;
};

class ListBody : public Widget {
public:
    static constexpr int32_t kWindowRows = 64;

    explicit ListBody(ListBox* list);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;

    // The in-view row under a point, or -1.
    int32_t RowAt(int32_t x, int32_t y) const;
    // Rows in view that hold data: min(visible, total - first, 64), never negative.
    int32_t GetRowsShown() const;

private:
    friend class ListBox;
    ListBox* m_List;  // the parent
    void* m_PainterContext = nullptr;
    const Font* m_Font;
    int32_t m_Total = 0;
    int32_t m_First = 0;
    int32_t m_Visible = 0;
    std::unique_ptr<ListCell[]> m_Rows;  // kWindowRows x column count
    int32_t m_RowHeight;
};

class ListBox : public Widget {
public:
    // WIDGET_MOUSEMOVE_AFTER is added to the flags.
    ListBox(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId);

    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    // Asked for the rows in view; an owner that supplies its own rows overrides it.
    virtual void FillRows() {}
    virtual void OnColumnClicked(int32_t column);
    virtual void OnRowClicked(int32_t row, int32_t keys, int32_t x, int32_t y);
    virtual void OnRowDoubleClicked(int32_t row, int32_t keys, int32_t x, int32_t y);
    virtual void OnRowRightClicked(int32_t row, int32_t keys, int32_t x, int32_t y);

    void SetColumns(const ListColumn* columns, int32_t count);
    void SetColumnWidth(int32_t column, int32_t width);
    int32_t GetColumnWidth(int32_t column) const;
    int32_t GetColumnCount() const;
    int32_t GetHeaderWidth() const;
    void SetRowCount(int32_t rows);
    int32_t GetRowCount() const;
    int32_t GetFirstVisibleRow() const;
    int32_t GetVisibleRowCount() const;
    // Copies a row's cells into the window; a row not in view is ignored.
    void SetRow(int32_t row, const ListCell* cells);
    // The window's cells of a row in view, or null.
    const ListCell* GetRow(int32_t row) const;
    void ShowHeader();
    void SetRowHeight(int32_t pixels);
    void SetPainterContext(void* context);
    void GetBodyRect(Rect* out) const;
    void SetAutoHideScrollBar(bool on);
    void SetFont(const Font* font);
    const Font* GetFont() const;

    ListHeader* GetHeader() const { return static_cast<ListHeader*>(m_Header.Get()); }
    ListBody* GetBody() const { return static_cast<ListBody*>(m_Body.Get()); }
    ScrollBar* GetScrollBar() const { return static_cast<ScrollBar*>(m_Scroll.Get()); }

    static constexpr float kDoubleClickTime = 0.8f;

protected:
    friend class ListHeader;
    friend class ListBody;
    // A key pressed while the header or the rows have the focus: the list's
    // own bar takes the up and down keys.
    int32_t OnPartKeyDown(int32_t virtualKey);
    void Report(int32_t kind, int32_t value);
    void OnRowPress(int32_t row, int32_t keys, int32_t x, int32_t y);
    void ApplyAutoHide();
    void ScrollTo(int32_t value);

    FrameStyle m_Frame{1, 1};
    ClockMark m_LastClick;  // a second click within the double-click time of it is a double
    int32_t m_ClickCount = 0;
    int32_t m_ClickRow = -1;
    int32_t m_CommandId;
    uint32_t m_Options = 0;  // bit 0: hide the scroll bar while every row fits
    WidgetWatch m_Header, m_Body, m_Scroll;
};

// A list of one painted column showing a word-wrapped text, a line a row.
class TextView : public ListBox {
public:
    TextView(Widget* parent, uint32_t flags, const Rect* rect);

    void Layout(const Rect& rect) override;
    void FillRows() override;

    void SetText(const char* text);
    const WrappedText& GetWrappedText() const { return m_Text; }

private:
    static void PaintLine(const Rect& cell, const ListCell& value, void* context);
    WrappedText m_Text;
};
