// The scroll bar: positions 0 .. count - page - 1 of a range, shown by a
// thumb on the track between two arrow buttons.
#include "clientshell/gui_scrollbar.h"

#include <algorithm>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"

namespace gui_scrollbar {

// Turns a value range into a thumb on a track, and pointer, wheel, key and arrow input back into a
// position. Layout sets the track; PlaceThumb derives the thumb from it, the count, the page and
// the position. Steps from the arrows, keys, wheel and track presses go through MoveTo, which
// clamps, places the thumb and reports a change. A drag runs through OnLButtonDown, OnMouseMove
// and OnLButtonUp, and works out the position from the thumb instead, so the thumb stays under the
// pointer until release.
constexpr uint32_t kLight = 0xffb2d3eau;
constexpr uint32_t kDark = 0xff2e87c6u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr int32_t kClickSound = 28;

// Start and length of a rect along the bar's axis, and its thickness across.
int32_t& Start(Rect& r, bool horizontal) { return horizontal ? r.x : r.y; }
// The reference forms let PlaceThumb and OnMouseMove write x or y, w or h, so the thumb arithmetic
// is written once for both directions.
int32_t& Length(Rect& r, bool horizontal) { return horizontal ? r.w : r.h; }
int32_t Start(const Rect& r, bool horizontal) { return horizontal ? r.x : r.y; }
int32_t Length(const Rect& r, bool horizontal) { return horizontal ? r.w : r.h; }
int32_t Across(const Rect& r, bool horizontal) { return horizontal ? r.h : r.w; }

int32_t ToInt(int64_t v) {
    // Values beyond int32 stop at its limits instead of wrapping: a range from INT32_MIN to
    // INT32_MAX gives a count of INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// a * b / c rounded to the nearest integer, for a, b >= 0 and c > 0.
int64_t RoundedRatio(int64_t a, int64_t b, int64_t c) { return (2 * a * b + c) / (2 * c); }

}  // namespace gui_scrollbar

using namespace gui_scrollbar;

ScrollBar::ScrollBar(Widget* parent, uint32_t flags, uint32_t mode, const Rect* rect, int32_t commandId)
    : Widget(parent, flags, rect), m_Mode(mode & (SCROLL_HORIZONTAL | SCROLL_FIXED_THUMB)), m_CommandId(commandId) {
    const ButtonStyle* style = &GetCentredButtonStyle();
    // The ids 0 and 1 come back as the code in OnNotify: 0 steps back, 1 steps forward.
    m_Back.Set(new PushButton(this, 0, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, style, nullptr));
    m_Forward.Set(new PushButton(this, 1, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, style, nullptr));
    ApplyArrowIcons();
    // The rect is applied again here because the arrow buttons and this class's overrides could
    // take no part while the base constructor ran.
    if (rect) SetRect(*rect);
}

void ScrollBar::ApplyArrowIcons() {
    const Subtexture& arrow = GetSubtexture(IsHorizontal() ? SUB_ARROW_LEFT : SUB_ARROW_UP);
    if (auto* back = static_cast<PushButton*>(m_Back.Get())) back->SetIcon(&arrow, PB_ICON);
    if (auto* forward = static_cast<PushButton*>(m_Forward.Get()))
        forward->SetIcon(&arrow, PB_ICON | (IsHorizontal() ? PB_ICON_MIRROR : PB_ICON_FLIP));
}

int32_t ScrollBar::GetArrowSize() { return GetSubtexture(GetCentredButtonStyle().capId[0]).h; }

int32_t ScrollBar::GetPreferredHeight(bool vertical) { return GetArrowSize() * (vertical ? 3 : 1); }

void ScrollBar::OnResourcesReloaded(int32_t) { ApplyArrowIcons(); }

void ScrollBar::Report() {
    // The notice lives on this stack frame, so the parent must read it during the call and not
    // keep the pointer.
    WidgetNotice notice{1, GetValue()};
    NotifyParent(m_CommandId, reinterpret_cast<intptr_t>(&notice));
}

void ScrollBar::MoveTo(int64_t position) {
    // With a count of 10 and a page of 3 the last position is 6. The 64-bit argument lets callers
    // add or subtract a page without overflow. A page that covers the range makes the limit
    // negative, which the next line turns into 0.
    position = std::min<int64_t>(position, int64_t{m_Count} - m_Page - 1);
    if (position <= 0) position = 0;
    // No change, no notice: a step against either end stays silent.
    if (position == m_Position) return;
    m_Position = static_cast<int32_t>(position);
    ComputeThumb();
    Report();
}

// The position stays on the last one the new range and page allow, so the
// value reported never passes the range's end.
void ScrollBar::ClampAndReport() {
    // An empty range with a page of 1 gives -2 here, so the position falls to 0. The report goes
    // out even when the position stands, because a new minimum changes the value the parent sees.
    const int64_t last = int64_t{m_Count} - m_Page - 1;
    if (m_Position > last) m_Position = static_cast<int32_t>(std::max<int64_t>(0, last));
    ComputeThumb();
    Report();
}

void ScrollBar::SetRange(int32_t min, int32_t max) {
    m_Min = min;
    // Both ends are included: 5 to 14 gives 10 positions. The position itself is kept, so position
    // 3 now reads as value 8. A maximum below the minimum gives an empty range.
    const int64_t count = int64_t{max} - min + 1;
    m_Count = count < 0 ? 0 : ToInt(count);
    ClampAndReport();
}

void ScrollBar::SetPageSize(int32_t page) {
    m_Page = std::max(0, page);
    ClampAndReport();
}

// Takes a value in the range's own units, unlike GetPosition, which returns the 0-based position.
void ScrollBar::SetPosition(int32_t value) { MoveTo(int64_t{value} - m_Min); }

void ScrollBar::Layout(const Rect& rect) {
    const int32_t x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    PushButton* back = static_cast<PushButton*>(m_Back.Get());
    PushButton* forward = static_cast<PushButton*>(m_Forward.Get());
    if (IsHorizontal()) {
        // The arrows are squares with the bar's thickness as their side. A bar 200 long and 20
        // thick has its far arrow at offset 180 and a track of 160 between them.
        if (back) back->SetRect(Rect{x, y, h, h});
        if (forward) forward->SetRect(Rect{x + w - h, y, h, h});
        m_Track = Rect{x + h, y, w - 2 * h, h};
        // The backdrop reaches this far past both ends of the track, under the arrows: 8 pixels on
        // a canvas 1024 wide.
        const int32_t m = (g_GuiCanvas.width * 8) >> 10;
        m_Backdrop = Rect{m_Track.x - m, y, m_Track.w + 2 * m, h};
    } else {
        if (back) back->SetRect(Rect{x, y, w, w});
        if (forward) forward->SetRect(Rect{x, y + h - w, w, w});
        m_Track = Rect{x, y + w, w, h - 2 * w};
        const int32_t m = g_GuiCanvas.height / 96;
        m_Backdrop = Rect{x, m_Track.y - m, w, m_Track.h + 2 * m};
    }
    ComputeThumb();
}

void ScrollBar::ComputeThumb() {
    const bool horizontal = IsHorizontal();
    const int64_t oldLength = Length(m_Thumb, horizontal);
    PlaceThumb();
    // A thumb resized under the pointer (the range, page or track changed
    // while dragging) keeps the pointer at the same share of its length, so
    // the thumb goes on following the pointer instead of trailing it.
    const int64_t newLength = Length(m_Thumb, horizontal);
    // Gripped 10 pixels into a thumb of 40 that shrinks to 20, the pointer is now held at 5.
    if ((m_Mode & SCROLL_DRAGGING) && oldLength > 0 && newLength > 0 && newLength != oldLength)
        m_DragOffset = ToInt(std::clamp<int64_t>(int64_t{m_DragOffset} * newLength / oldLength, 0, newLength - 1));
}

void ScrollBar::PlaceThumb() {
    const bool horizontal = IsHorizontal();
    m_Thumb = m_Track;
    const int64_t T = Start(m_Track, horizontal), L = Length(m_Track, horizontal);
    const int64_t B = Across(m_Track, horizontal);
    const int64_t count = m_Count, page = m_Page, position = m_Position;
    // Past this test count - 1 and count - page - 1 are both above zero, so the divisions below
    // need no check of their own.
    if (page >= count - 1) return;  // the whole track
    m_Mode &= ~SCROLL_SQUARE_THUMB;
    // With 101 positions, a page of 20 and a track of 200, the length is 40. A page of 1 would
    // give 2, less than a thickness of 16, so the square thumb is used.
    if (!(m_Mode & SCROLL_FIXED_THUMB) && page * L / (count - 1) < B) m_Mode |= SCROLL_SQUARE_THUMB;
    // The last position is set flush with the track's end, because truncation could leave a gap:
    // for a count of 4, a page of 1 and a track of 100, 66 + 33 stops at 99.
    const bool atEnd = position + page + 1 >= count;
    int64_t start, length;
    if (m_Mode & (SCROLL_SQUARE_THUMB | SCROLL_FIXED_THUMB)) {
        length = B;
        start = atEnd ? T + L - B : T + (L - B) * position / (count - page - 1);
    } else {
        length = page * L / (count - 1);
        start = atEnd ? T + L - length : T + L * position / (count - 1);
    }
    Start(m_Thumb, horizontal) = ToInt(start);
    Length(m_Thumb, horizontal) = ToInt(length);
}

void ScrollBar::OnLButtonDown(int32_t, int32_t x, int32_t y) {
    KnSound_PlayUISound(kClickSound);
    const bool horizontal = IsHorizontal();
    const int32_t along = horizontal ? x : y;
    const bool inThumb = x >= m_Thumb.x && x < m_Thumb.x + m_Thumb.w && y >= m_Thumb.y && y < m_Thumb.y + m_Thumb.h;
    if (inThumb) {
        m_Mode |= SCROLL_DRAGGING;
        // Where the thumb was gripped; OnMouseMove subtracts it so the thumb does not jump to put
        // its start under the pointer.
        m_DragOffset = along - Start(m_Thumb, horizontal);
        SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
        if (WidgetManager* manager = WidgetManager::Get()) manager->SetCapture(this);
    } else if (along < Start(m_Thumb, horizontal)) {
        MoveTo(int64_t{m_Position} - m_Page);
    } else {
        MoveTo(int64_t{m_Position} + m_Page);
    }
}

void ScrollBar::OnMouseMove(int32_t, int32_t x, int32_t y) {
    if (!(m_Mode & SCROLL_DRAGGING)) return;
    const bool horizontal = IsHorizontal();
    const int64_t T = Start(m_Track, horizontal), L = Length(m_Track, horizontal);
    const int64_t length = Length(m_Thumb, horizontal);
    int64_t start = int64_t{horizontal ? x : y} - m_DragOffset;
    // The thumb stops at the track's ends however far the pointer goes.
    start = std::max(T, std::min(start, T + L - length));
    Start(m_Thumb, horizontal) = ToInt(start);
    int64_t position = 0;
    if (L > 0 && length < L) {
        // The inverse of PlaceThumb, rounded because the pixel was truncated there. A count of
        // 101, a page of 1 and a square thumb of 16 on a track of 200 put position 50 at pixel 92;
        // 99 * 92 / 184 is 49.5, which rounds back to 50.
        if (m_Mode & (SCROLL_SQUARE_THUMB | SCROLL_FIXED_THUMB))
            position = RoundedRatio(int64_t{m_Count} - m_Page - 1, start - T, L - length);
        else
            position = RoundedRatio(start - T, int64_t{m_Count} - 1, L);
    }
    position = std::min<int64_t>(position, int64_t{m_Count} - m_Page - 1);
    if (position <= 0) position = 0;
    if (position == m_Position) return;
    m_Position = static_cast<int32_t>(position);  // the thumb keeps following the pointer
    Report();
}

void ScrollBar::OnLButtonUp(int32_t, int32_t, int32_t) {
    if (!(m_Mode & SCROLL_DRAGGING)) return;
    m_Mode &= ~SCROLL_DRAGGING;
    SetFlags(0, WIDGET_MOUSEMOVE_AFTER);
    WidgetManager* manager = WidgetManager::Get();
    // Capture is given up only if this bar still holds it, so another widget's capture is left
    // alone.
    if (manager && manager->GetCapture() == this) manager->SetCapture(nullptr);
    // Snaps the thumb from where the pointer left it to the exact place of its position.
    ComputeThumb();
    KnSound_PlayUISound(kClickSound);
}

int32_t ScrollBar::OnNotify(int32_t code, intptr_t) {
    if (code == 0)
        MoveTo(int64_t{m_Position} - 1);
    else if (code == 1)
        MoveTo(int64_t{m_Position} + 1);
    return 1;
}

// Positive notches move towards the start of the range.
void ScrollBar::OnMouseWheel(int32_t, int32_t notches, int32_t, int32_t) { MoveTo(int64_t{m_Position} - notches); }

int32_t ScrollBar::OnKeyDown(int32_t virtualKey) {
    // A known key counts as handled even when the position is already at its limit and nothing
    // moves.
    switch (virtualKey) {
        case 33: MoveTo(int64_t{m_Position} - m_Page); return 1;  // Page Up
        case 34: MoveTo(int64_t{m_Position} + m_Page); return 1;  // Page Down
        case 37:                                                    // Left
        case 38: MoveTo(int64_t{m_Position} - 1); return 1;       // Up
        case 39:                                                    // Right
        case 40: MoveTo(int64_t{m_Position} + 1); return 1;       // Down
        default: return 0;
    }
}

void ScrollBar::Draw(ScreenSurface, const Rect&) {
    const bool horizontal = IsHorizontal();
    const Rect& b = m_Backdrop;
    if (horizontal)
        DrawHelper::FillRectGradient(b.x, b.y, b.w, b.h, kLight, kLight, kDark, kDark);
    else
        DrawHelper::FillRectGradient(b.x, b.y, b.w, b.h, kLight, kDark, kDark, kLight);
    WidgetManager* manager = WidgetManager::Get();
    // An offset into the skin order below: 1 is depressed, 4 is rollover. Dragging wins over
    // hovering.
    const int32_t state = (m_Mode & SCROLL_DRAGGING) ? 1 : (manager && manager->GetHovered() == this) ? 4 : 0;
    // Skins in id order: neutral, depressed, disabled, checked, rollover.
    const int32_t capBase = horizontal ? SUB_SBH_CAP_NEUTRAL : SUB_SBV_CAP_NEUTRAL;
    const int32_t barBase = horizontal ? SUB_SBH_BAR_NEUTRAL : SUB_SBV_BAR_NEUTRAL;
    const Subtexture& cap = GetSubtexture(capBase + state);
    const Subtexture& bar = GetSubtexture(barBase + state);
    const Rect& t = m_Thumb;
    // The caps keep their own length along the axis and span the bar's thickness.
    if (horizontal) {
        DrawHelper::DrawSubtextureScaled(cap, 0, kWhite, t.x, t.y, cap.w, t.h);
        // The middle piece fills what the two caps leave: a thumb of 40 with caps of 6 stretches
        // it to 28.
        DrawHelper::DrawSubtextureScaled(bar, 0, kWhite, t.x + cap.w, t.y, t.w - 2 * cap.w, t.h);
        DrawHelper::DrawSubtextureScaled(cap, FLIP_HORIZONTAL, kWhite, t.x + t.w - cap.w, t.y, cap.w, t.h);
    } else {
        DrawHelper::DrawSubtextureScaled(cap, 0, kWhite, t.x, t.y, t.w, cap.h);
        DrawHelper::DrawSubtextureScaled(bar, 0, kWhite, t.x, t.y + cap.h, t.w, t.h - 2 * cap.h);
        DrawHelper::DrawSubtextureScaled(cap, FLIP_VERTICAL, kWhite, t.x, t.y + t.h - cap.h, t.w, cap.h);
    }
}
