// Placeholder bodies: the scroll-bar owner replaces them.
#include "clientshell/gui_scrollbar.h"

#include "clientshell/gui_buttons.h"

ScrollBar::ScrollBar(Widget* parent, uint32_t flags, uint32_t mode, const Rect* rect, int32_t commandId)
    : Widget(parent, flags, rect),
      m_Back(new PushButton(this, 0, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr)),
      m_Forward(new PushButton(this, 1, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr)),
      m_Mode(mode & (SCROLL_HORIZONTAL | SCROLL_FIXED_THUMB)), m_CommandId(commandId) {}
void ScrollBar::OnResourcesReloaded(int32_t) {}
int32_t ScrollBar::OnKeyDown(int32_t) { return 0; }
void ScrollBar::OnLButtonDown(int32_t, int32_t, int32_t) {}
void ScrollBar::OnLButtonUp(int32_t, int32_t, int32_t) {}
void ScrollBar::OnMouseWheel(int32_t, int32_t, int32_t, int32_t) {}
void ScrollBar::OnMouseMove(int32_t, int32_t, int32_t) {}
void ScrollBar::Draw(ScreenSurface, const Rect&) {}
void ScrollBar::Layout(const Rect&) {}
int32_t ScrollBar::OnNotify(int32_t, intptr_t) { return 1; }
void ScrollBar::SetRange(int32_t min, int32_t max) {
    m_Min = min;
    m_Count = max - min + 1;
}
void ScrollBar::SetPageSize(int32_t page) { m_Page = page; }
void ScrollBar::SetPosition(int32_t value) { m_Position = value - m_Min; }
int32_t ScrollBar::GetPreferredHeight(bool) { return 0; }
