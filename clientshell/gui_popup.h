// A small modal menu of up to 16 text items that opens at a point and reports
// the value of the item chosen by press, drag and release.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class PopupMenu : public Widget {
public:
    static constexpr int32_t kMaxItems = 16;
    static constexpr int32_t kTextLength = 128;  // with the terminator

    // Hidden and disabled, 280 wide, no items.
    PopupMenu(Widget* parent, int32_t commandId, const char* title);

    int32_t OnKeyDown(int32_t virtualKey) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    void SetTitle(const char* text);  // null clears it
    // Null text: an empty item. A seventeenth item is reported and refused.
    bool AddItem(const char* text, uint32_t value);
    void RemoveAllItems() { m_Count = 0; }
    void SetCommandId(int32_t code) { m_CommandId = code; }
    // Shows the menu sized to its items, kept on the screen, and makes it the
    // manager's default focus, focus and capture until it closes.
    void Open(int32_t x, int32_t y);
    // Hides the menu, choosing nothing, and gives the default focus back to what
    // had it before Open.
    void Close();

    int32_t GetCount() const { return m_Count; }
    int32_t GetHighlighted() const { return m_Highlighted; }
    const char* GetItem(int32_t index) const { return index >= 0 && index < m_Count ? m_Items[index] : nullptr; }
    bool IsOpen() const { return (GetFlags() & WIDGET_VISIBLE) != 0; }

private:
    static constexpr uint32_t kTracking = 0x1;
    static constexpr uint32_t kHeld = 0x2;

    int32_t TitleHeight() const;
    int32_t RowHeight() const;
    // The item under a point, or -1.
    int32_t ItemAt(int32_t x, int32_t y) const;
    int32_t m_CommandId;
    uint32_t m_State = 0;
    char m_Title[kTextLength] = {};
    char m_Items[kMaxItems][kTextLength] = {};
    uint32_t m_Values[kMaxItems] = {};
    int32_t m_Count = 0;
    int32_t m_Highlighted = -1;
    // The default focus before Open; null once that widget is deleted.
    WidgetWatch m_SavedDefault;
};
