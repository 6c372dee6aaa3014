// A scroll bar (vertical) or slider (horizontal, fixed square thumb): two
// arrow buttons, a track and a thumb. Every change of the position goes to
// the parent as (commandId, pointer to {1, min + position}).
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class PushButton;

// The record lists and scroll bars pass with their notifications.
struct WidgetNotice {
    int32_t kind;
    int32_t value;
};

// Mode bits.
constexpr uint32_t SCROLL_HORIZONTAL = 0x80000000u;
constexpr uint32_t SCROLL_FIXED_THUMB = 0x40000000u;
constexpr uint32_t SCROLL_SQUARE_THUMB = 0x20000000u;  // the proportional thumb would be too thin
constexpr uint32_t SCROLL_DRAGGING = 0x2u;

class ScrollBar : public Widget {
public:
    // Only the horizontal and fixed-thumb bits of `mode` are kept.
    ScrollBar(Widget* parent, uint32_t flags, uint32_t mode, const Rect* rect, int32_t commandId);

    void OnResourcesReloaded(int32_t reason) override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    void SetRange(int32_t min, int32_t max);
    void SetPageSize(int32_t page);
    void SetPosition(int32_t value);
    int32_t GetPageSize() const { return m_Page; }
    int32_t GetPosition() const { return m_Position; }  // 0-based
    int32_t GetValue() const { return m_Min + m_Position; }
    int32_t GetCount() const { return m_Count; }
    const Rect& GetThumb() const { return m_Thumb; }
    const Rect& GetTrack() const { return m_Track; }
    const Rect& GetBackdrop() const { return m_Backdrop; }
    uint32_t GetMode() const { return m_Mode; }
    // The arrow button's preferred height, three times for a vertical bar.
    static int32_t GetPreferredHeight(bool vertical = true);
    // The arrow button's preferred height: the thickness a bar is laid out with.
    static int32_t GetArrowSize();

protected:
    bool IsHorizontal() const { return (m_Mode & SCROLL_HORIZONTAL) != 0; }
    void ApplyArrowIcons();
    // Clamps, and on a change recomputes the thumb and notifies.
    void MoveTo(int64_t position);
    // Clamps after a range or page change and always notifies.
    void ClampAndReport();
    void ComputeThumb();
    void PlaceThumb();
    void Report();

    WidgetWatch m_Back;     // PushButton, commandId 0
    WidgetWatch m_Forward;  // PushButton, commandId 1
    uint32_t m_Mode;
    Rect m_Thumb, m_Track, m_Backdrop;
    int32_t m_CommandId;
    int32_t m_Min = 0, m_Count = 1, m_Page = 1, m_Position = 0;
    int32_t m_DragOffset = 0;
};
