// The widget tree and the widget manager.
//
// Deletion during a call: every walk keeps, on the stack, a cursor with the
// widget it is inside and the next widget it will visit; a widget being
// destroyed marks cursors inside it as gone and moves cursors that point at
// it on to its neighbour. A walk checks its cursor after each call and stops
// touching a widget that went away. WidgetWatch does the same for single
// saved pointers.
#include "clientshell/widgets.h"

#include "clientshell/draw_helper.h"
#include "clientshell/gui_cursor.h"
#include "common/engine_binding.h"

namespace {

constexpr const char* kSource = "clientshell\\gui_widgetbase";
constexpr const char* kOwner = "client";

// A walk over one widget's children; also the guard that tells whether a
// widget survived a call (self).
struct WalkCursor {
    explicit WalkCursor(Widget* widget, bool forwardWalk = true) : self(widget), forward(forwardWalk), outer(s_top) {
        s_top = this;
    }
    ~WalkCursor() { s_top = outer; }
    WalkCursor(const WalkCursor&) = delete;
    WalkCursor& operator=(const WalkCursor&) = delete;

    Widget* self;           // the widget walked; null once destroyed
    Widget* next = nullptr; // the next widget to visit
    bool forward;           // first to last (next sibling) or last to first
    WalkCursor* outer;

    static inline WalkCursor* s_top = nullptr;
};

// Module state.
WidgetManager* g_pManager = nullptr;
os::WindowHandle g_Window = nullptr;
intptr_t g_PrevProc = 0;
Widget* g_KeyDownFocus = nullptr;
uintptr_t g_KeyDownKey = 0;  // the key of the last press (not a repeat)
bool g_KeyDownRepeat = false;
// Frames (manager updates) since the last press: 0 this frame, 1 the one before.
int32_t g_FramesSincePress = 2;
// A command moved the focus before its key's press came: the next press in
// this frame or the next is taken as made at the focus it moved from.
bool g_CommandPressPending = false;
Widget* g_CommandPressFocus = nullptr;
int32_t g_CommandPressFrames = 0;
constexpr intptr_t kKeyWasDownBit = intptr_t{1} << 30;

int32_t LowX(intptr_t lParam) { return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xffff); }
int32_t HighY(intptr_t lParam) { return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xffff); }

}  // namespace

// ---------------------------------------------------------------------------
// Widget

Widget::Widget(Widget* parent, uint32_t flags, const Rect* rect) : m_Flags(flags) {
    if (parent) {
        m_Parent = parent;
        m_PrevSibling = parent->m_LastChild;
        if (parent->m_LastChild)
            parent->m_LastChild->m_NextSibling = this;
        else
            parent->m_FirstChild = this;
        parent->m_LastChild = this;
    }
    if (rect) m_Rect = *rect;
}

Widget::~Widget() {
    // Walks and saved pointers first, while the neighbours are still known.
    for (WalkCursor* cursor = WalkCursor::s_top; cursor; cursor = cursor->outer) {
        if (cursor->self == this) cursor->self = nullptr;
        if (cursor->next == this) cursor->next = cursor->forward ? m_NextSibling : m_PrevSibling;
    }
    for (WidgetWatch* watch = WidgetWatch::s_Head; watch && m_Watches; watch = watch->m_Next)
        if (watch->m_Widget == this) {
            watch->m_Widget = nullptr;
            --m_Watches;
        }
    if (g_KeyDownFocus == this) g_KeyDownFocus = nullptr;
    if (g_CommandPressFocus == this) g_CommandPressFocus = nullptr;

    Unlink();
    // Each child leaves the list before it is deleted, so the list only ever
    // holds live widgets whatever the handlers run below do.
    while (Widget* child = m_FirstChild) {
        m_FirstChild = child->m_NextSibling;
        if (m_FirstChild)
            m_FirstChild->m_PrevSibling = nullptr;
        else
            m_LastChild = nullptr;
        child->m_Parent = nullptr;
        child->m_NextSibling = nullptr;
        delete child;
    }
    if (g_pManager && g_pManager != this) g_pManager->ForgetWidget(this);
}

void Widget::Unlink() {
    if (!m_Parent) return;
    if (m_Parent->m_FirstChild == this) m_Parent->m_FirstChild = m_NextSibling;
    if (m_Parent->m_LastChild == this) m_Parent->m_LastChild = m_PrevSibling;
    if (m_PrevSibling) m_PrevSibling->m_NextSibling = m_NextSibling;
    if (m_NextSibling) m_NextSibling->m_PrevSibling = m_PrevSibling;
    m_Parent = m_PrevSibling = m_NextSibling = nullptr;
}

void Widget::LayoutAndRelay() {
    WalkCursor walk(this, true);
    Layout(m_Rect);
    if (!walk.self) return;
    for (Widget* child = m_FirstChild; child; child = walk.next) {
        walk.next = child->m_NextSibling;
        const Rect own = child->m_Rect;
        child->SetRect(own);
        if (!walk.self) return;
    }
}

void Widget::SetRect(const Rect& rect) {
    m_Rect = rect;
    LayoutAndRelay();
}

void Widget::SetWidth(int32_t width) {
    m_Rect.w = width;
    LayoutAndRelay();
}

void Widget::SetPosition(int32_t x, int32_t y) {
    m_Rect.x = x;
    m_Rect.y = y;
    Layout(m_Rect);
}

bool Widget::IsVisible() const {
    for (const Widget* widget = this; widget; widget = widget->m_Parent)
        if (!(widget->m_Flags & WIDGET_VISIBLE)) return false;
    return true;
}

void Widget::SetFlags(uint32_t setBits, uint32_t clearBits) {
    m_Flags = (m_Flags | setBits) & ~clearBits;
    WalkCursor alive(this);
    OnFlagsChanged(setBits, clearBits);
    if (!alive.self) return;
    const bool shows = (setBits & WIDGET_VISIBLE) != 0;
    const bool hides = (clearBits & WIDGET_VISIBLE) != 0;
    if (shows && !hides)
        ShowHandling();
    else if (hides && !shows)
        HideHandling();
}

void Widget::Show() {
    m_Flags |= WIDGET_VISIBLE;
    WalkCursor alive(this);
    OnFlagsChanged(WIDGET_VISIBLE, 0);
    if (alive.self) ShowHandling();
}

void Widget::Hide() {
    ClientSeamTrace("Widget::Hide");
    m_Flags &= ~WIDGET_VISIBLE;
    WalkCursor alive(this);
    OnFlagsChanged(0, WIDGET_VISIBLE);
    if (alive.self) HideHandling();
}

// OnFlagsChanged may have changed the bit again.
void Widget::ShowHandling() {
    if ((m_Flags & WIDGET_VISIBLE) && (!m_Parent || m_Parent->IsVisible())) ShowTree();
}

void Widget::HideHandling() {
    if ((m_Flags & WIDGET_VISIBLE) && (!m_Parent || m_Parent->IsVisible())) return;
    HideTree();
}

void Widget::BringToFront() {
    if (!m_Parent || m_Parent->m_LastChild == this) return;
    // A walk about to visit this widget goes on with its neighbour instead.
    for (WalkCursor* cursor = WalkCursor::s_top; cursor; cursor = cursor->outer)
        if (cursor->next == this) cursor->next = cursor->forward ? m_NextSibling : m_PrevSibling;
    Widget* parent = m_Parent;
    Unlink();
    m_Parent = parent;
    m_PrevSibling = parent->m_LastChild;
    parent->m_LastChild->m_NextSibling = this;
    parent->m_LastChild = this;
}

int32_t Widget::NotifyParent(int32_t code, intptr_t argument) {
    if (code == -1 || !m_Parent) return code;
    return m_Parent->OnNotify(code, argument);
}

void Widget::NotifySiblings(int32_t code, intptr_t argument) {
    if (code == -1 || !m_Parent) return;
    WalkCursor self(this);
    WalkCursor walk(m_Parent, false);
    for (Widget* sibling = walk.self->m_LastChild; sibling; sibling = walk.next) {
        walk.next = sibling->m_PrevSibling;
        if (sibling != self.self && sibling->OnNotify(code, argument)) return;
        if (!walk.self) return;
    }
}

void Widget::BroadcastResourcesReloaded(int32_t reason) {
    WalkCursor walk(this, true);
    for (Widget* child = m_FirstChild; child; child = walk.next) {
        walk.next = child->m_NextSibling;
        child->BroadcastResourcesReloaded(reason);
        if (!walk.self) return;
    }
    OnResourcesReloaded(reason);
}

void Widget::UpdateTree() {
    if (!(m_Flags & WIDGET_ENABLED)) return;
    WalkCursor walk(this, true);
    Update(m_Rect);
    if (!walk.self) return;
    for (Widget* child = m_FirstChild; child; child = walk.next) {
        walk.next = child->m_NextSibling;
        child->UpdateTree();
        if (!walk.self) return;
    }
}

void Widget::DrawTree(ScreenSurface context) {
    if (!(m_Flags & WIDGET_VISIBLE)) return;
    WalkCursor walk(this, true);
    Draw(context, m_Rect);
    if (!walk.self) return;
    for (Widget* child = m_FirstChild; child; child = walk.next) {
        walk.next = child->m_NextSibling;
        child->DrawTree(context);
        if (!walk.self) return;
    }
}

void Widget::ShowTree() {
    WalkCursor walk(this, false);
    OnShow();
    if (!walk.self) return;
    for (Widget* child = m_LastChild; child; child = walk.next) {
        walk.next = child->m_PrevSibling;
        if (child->m_Flags & WIDGET_VISIBLE) child->ShowTree();
        if (!walk.self) return;
    }
}

void Widget::HideTree() {
    WalkCursor walk(this, false);
    if (g_pManager && g_pManager->m_Hovered == this) {
        g_pManager->ClearHover();
        if (!walk.self) return;
    }
    OnHide();
    if (!walk.self) return;
    for (Widget* child = m_LastChild; child; child = walk.next) {
        walk.next = child->m_PrevSibling;
        if (child->m_Flags & WIDGET_VISIBLE) child->HideTree();
        if (!walk.self) return;
    }
}

bool Widget::HitCondition(int32_t x, int32_t y) const {
    if ((m_Flags & (WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT)) != WIDGET_VISIBLE) return false;
    return x >= m_Rect.x && int64_t{x} < int64_t{m_Rect.x} + m_Rect.w && y >= m_Rect.y &&
           int64_t{y} < int64_t{m_Rect.y} + m_Rect.h;
}

Widget* Widget::HitTest(int32_t x, int32_t y) {
    if (!HitCondition(x, y)) return nullptr;
    for (Widget* child = m_LastChild; child; child = child->m_PrevSibling)
        if (Widget* hit = child->HitTest(x, y)) return hit;
    return this;
}

// In the delivering hit tests a widget that the condition admits is always
// hit (itself or deeper), so a null from a child means no call was made.
Widget* Widget::HitMove(int32_t keys, int32_t x, int32_t y, bool* gone) {
    if (!HitCondition(x, y)) return nullptr;
    WalkCursor walk(this, false);
    if (m_Flags & WIDGET_MOUSEMOVE_BEFORE) {
        OnMouseMove(keys, x, y);
        if (!walk.self) return *gone = true, nullptr;
    }
    for (Widget* child = m_LastChild; child; child = walk.next) {
        walk.next = child->m_PrevSibling;
        Widget* hit = child->HitMove(keys, x, y, gone);
        if (hit || *gone) return hit;
    }
    if (m_Flags & WIDGET_MOUSEMOVE_AFTER) {
        OnMouseMove(keys, x, y);
        if (!walk.self) return *gone = true, nullptr;
    }
    return this;
}

Widget* Widget::HitWheel(int32_t keys, int32_t notches, int32_t x, int32_t y, bool* gone) {
    if (!HitCondition(x, y)) return nullptr;
    if (!(m_Flags & WIDGET_WHEEL_OWNER)) {
        for (Widget* child = m_LastChild; child; child = child->m_PrevSibling) {
            Widget* hit = child->HitWheel(keys, notches, x, y, gone);
            if (hit || *gone) return hit;
        }
    }
    WalkCursor alive(this);
    OnMouseWheel(keys, notches, x, y);
    if (!alive.self) return *gone = true, nullptr;
    return this;
}

Widget* Widget::HitClick(int32_t keys, int32_t x, int32_t y, bool* gone) {
    if (!HitCondition(x, y)) return nullptr;
    WalkCursor walk(this, false);
    const bool before = (m_Flags & WIDGET_LBUTTON_BEFORE) != 0;
    if (before) {
        OnLButtonDown(keys, x, y);
        if (!walk.self) return *gone = true, nullptr;
    }
    for (Widget* child = m_LastChild; child; child = walk.next) {
        walk.next = child->m_PrevSibling;
        Widget* hit = child->HitClick(keys, x, y, gone);
        if (hit || *gone) return hit;
    }
    if (!before) {
        OnLButtonDown(keys, x, y);
        if (!walk.self) return *gone = true, nullptr;
    }
    return this;
}

Widget* Widget::HitTestMouseMove(int32_t keys, int32_t x, int32_t y) {
    bool gone = false;
    return HitMove(keys, x, y, &gone);
}

Widget* Widget::HitTestWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) {
    bool gone = false;
    return HitWheel(keys, notches, x, y, &gone);
}

Widget* Widget::HitTestClick(int32_t keys, int32_t x, int32_t y) {
    bool gone = false;
    return HitClick(keys, x, y, &gone);
}

// ---------------------------------------------------------------------------
// WidgetManager

WidgetManager::WidgetManager()
    : Widget(nullptr, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr), m_DefaultFocus(this), m_Focus(this) {
    if (g_pManager) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "WidgetManager::WidgetManager: Multiple instances.");
        return;
    }
    g_pManager = this;
    m_Registered = true;
    SetRect(Rect{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight});
    void* window = nullptr;
    if (g_pEngine->GetWindowHandle("HWND", &window) != RESULT_OK || !window) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportFatal(kOwner, "WidgetManager::WidgetManager: Couldn't get main window handle.");
        return;
    }
    os::Windows& windows = os::CurrentWindows();
    g_Window = static_cast<os::WindowHandle>(window);
    g_PrevProc = windows.GetWindowLongA(g_Window, os::GWL_WNDPROC);
    windows.SetWindowLongA(g_Window, os::GWL_WNDPROC, reinterpret_cast<intptr_t>(&WidgetManager::WindowProc));
}

// A second manager never took the window or the module's pointer, so it
// gives back neither.
WidgetManager::~WidgetManager() {
    if (!m_Registered) return;
    if (g_Window) os::CurrentWindows().SetWindowLongA(g_Window, os::GWL_WNDPROC, g_PrevProc);
    if (g_pManager == this) g_pManager = nullptr;
}

WidgetManager* WidgetManager::Get() { return g_pManager; }

void WidgetManager::ResetModuleState() {
    if (g_Window) {
        os::Windows& windows = os::CurrentWindows();
        if (windows.GetWindowLongA(g_Window, os::GWL_WNDPROC) == reinterpret_cast<intptr_t>(&WidgetManager::WindowProc))
            windows.SetWindowLongA(g_Window, os::GWL_WNDPROC, g_PrevProc);
    }
    if (g_pManager) g_pManager->m_Registered = false;
    g_pManager = nullptr;
    g_Window = nullptr;
    g_KeyDownRepeat = false;
    g_PrevProc = 0;
    g_KeyDownFocus = nullptr;
    g_KeyDownKey = 0;
    g_FramesSincePress = 2;
    g_CommandPressPending = false;
    g_CommandPressFocus = nullptr;
    g_CommandPressFrames = 0;
}

void WidgetManager::Update() {
    ClientSeamTrace("WidgetManager::Update");
    if (g_FramesSincePress < 2) ++g_FramesSincePress;
    if (g_CommandPressPending && ++g_CommandPressFrames >= 2) g_CommandPressPending = false;
    if (m_Hovered && !m_HoverFired && m_HoverStart.Since(g_pEngine->GetTime()) >= kHoverDelay) {
        m_HoverFired = true;
        WalkCursor alive(this);
        m_Hovered->OnHover(GuiCursor::GetX(), GuiCursor::GetY());
        if (!alive.self) return;
    }
    UpdateTree();
}

void WidgetManager::Draw() {
    ClientSeamTrace("WidgetManager::Draw");
    DrawHelper::BeginDraw2D();
    DrawTree(g_pEngine->GetScreenSurface());
}

void WidgetManager::SetFocus(Widget* widget) {
    Widget* target = widget ? widget : m_DefaultFocus;
    if (target == m_Focus) return;
    Widget* old = m_Focus;
    WalkCursor alive(this), targetAlive(target), oldAlive(old);
    target->OnFocus();
    // A target deleted by a handler leaves the focus where it is.
    if (!alive.self || !targetAlive.self) return;
    if (oldAlive.self) {
        old->OnBlur();
        if (!alive.self || !targetAlive.self) return;
    }
    m_Focus = target;
}

void WidgetManager::SetDefaultFocus(Widget* widget) { m_DefaultFocus = widget ? widget : this; }

void WidgetManager::SyncSystemCapture() {
    if (!m_Registered || !g_Window) return;
    os::CurrentWindows().SetCapture(m_Capture || m_ButtonBits ? g_Window : nullptr);
}

void WidgetManager::SetCapture(Widget* widget) {
    m_Capture = widget;
    SyncSystemCapture();
}

void WidgetManager::ResetHover() {
    const bool fired = m_HoverFired;
    m_HoverFired = false;
    m_HoverStart.Set(g_pEngine->GetTime());
    if (fired && m_Hovered) m_Hovered->OnHoverEnd();
}

// The state is settled before the calls, so a handler that deletes the
// widget (or asks again) finds nothing left to clear.
void WidgetManager::ClearHover() {
    Widget* hovered = m_Hovered;
    const bool fired = m_HoverFired;
    m_Hovered = nullptr;
    m_HoverFired = false;
    m_HoverStart.Set(g_pEngine->GetTime());
    if (!hovered) return;
    WalkCursor hoveredAlive(hovered);
    if (fired) hovered->OnHoverEnd();
    if (hoveredAlive.self) hovered->OnMouseLeave();
}

void WidgetManager::ForgetWidget(Widget* widget) {
    WalkCursor alive(this);
    if (m_DefaultFocus == widget) m_DefaultFocus = this;
    if (m_Focus == widget) {
        // The widget is a plain Widget by now: its OnBlur would do nothing.
        Widget* target = m_DefaultFocus;
        m_Focus = target;
        target->OnFocus();
        if (!alive.self) return;
    }
    if (m_Hovered == widget) {
        ClearHover();
        if (!alive.self) return;
    }
    if (m_Capture == widget) {
        m_Capture = nullptr;
        SyncSystemCapture();
    }
    if (m_Pressed == widget) {
        m_Pressed = nullptr;
        m_ButtonBits = 0;
        SyncSystemCapture();
    }
}

namespace {

int32_t Deliver(Widget* widget, int kind, int32_t a, int32_t b) {
    switch (kind) {
        case 0: return widget->OnKeyDown(a);
        case 1: return widget->OnKeyUp(a);
        case 2: return widget->OnChar(a, b);
        case 3: return widget->OnCommandOn(a);
        default: return widget->OnCommandOff(a);
    }
}

// The widget, then each child last to first, depth first; disabled widgets
// and `skip` are passed over with their subtrees. 1 at the first taker.
int32_t Route(Widget* widget, int kind, int32_t a, int32_t b, const Widget* skip) {
    if (widget == skip || !(widget->GetFlags() & WIDGET_ENABLED)) return 0;
    WalkCursor walk(widget, false);
    if (Deliver(widget, kind, a, b)) return 1;
    if (!walk.self) return 0;
    for (Widget* child = widget->GetLastChild(); child; child = walk.next) {
        walk.next = child->GetPrevSibling();
        if (Route(child, kind, a, b, skip)) return 1;
        if (!walk.self) return 0;
    }
    return 0;
}

// The focus takes input only while it is enabled and shown: a screen or page
// switched away keeps its focused field, which would go on taking the keys of
// whatever is shown instead. Its parents' enabled bits are not asked: a shown
// page made without one (the training page) still types into its fields.
bool Reachable(const Widget* focus) { return (focus->GetFlags() & WIDGET_ENABLED) && focus->IsVisible(); }

}  // namespace

int32_t WidgetManager::RouteInput(RouteKind kind, int32_t a, int32_t b) {
    const int k = static_cast<int>(kind);
    WalkCursor alive(this), focus(m_Focus);
    if (m_Focus && Reachable(m_Focus)) {
        if (Route(m_Focus, k, a, b, nullptr)) return 1;
        if (!alive.self) return 0;
    }
    // Keys stay inside the modal subtree; commands may be taken anywhere.
    const bool command = kind == RouteKind::CommandOn || kind == RouteKind::CommandOff;
    Widget* start = command ? this : m_DefaultFocus;
    if (start == focus.self || !(start->GetFlags() & WIDGET_ENABLED)) return 0;
    return Route(start, k, a, b, focus.self);
}

int32_t WidgetManager::CommandOn(int32_t command) {
    ClientSeamTracef("WidgetManager::CommandOn %d", command);
    return RouteInput(RouteKind::CommandOn, command, 0);
}

int32_t WidgetManager::CommandOff(int32_t command) {
    ClientSeamTracef("WidgetManager::CommandOff %d", command);
    return RouteInput(RouteKind::CommandOff, command, 0);
}

intptr_t WidgetManager::WindowProc(os::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (g_pManager && g_pManager->HandleMessage(message, wParam, lParam)) return 1;
    return os::CurrentWindows().CallWindowProcA(reinterpret_cast<os::WindowProc>(g_PrevProc), window, message,
                                                wParam, lParam);
}

bool WidgetManager::IsKeyRepeat() { return g_KeyDownRepeat; }

// A press in this frame or the one before was the command's key: its messages
// came first and the key-down focus is already where it was pressed.
void WidgetManager::OnCommandMovedFocus(Widget* from) {
    if (g_FramesSincePress < 2) return;
    g_CommandPressPending = true;
    g_CommandPressFocus = from;
    g_CommandPressFrames = 0;
}

int32_t WidgetManager::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    os::Windows& windows = os::CurrentWindows();
    const int32_t keys = static_cast<int32_t>(wParam);
    const int32_t x = LowX(lParam), y = HighY(lParam);
    switch (message) {
        case os::WM_KEYDOWN: {
            int32_t code = static_cast<int32_t>(wParam);
            if (code == 16)
                code = (static_cast<uint16_t>(windows.GetAsyncKeyState(os::VK_LSHIFT)) & 0x8000) ? 0xA0 : 0xA1;
            else if (code == 17)
                code = (static_cast<uint16_t>(windows.GetAsyncKeyState(os::VK_LCONTROL)) & 0x8000) ? 0xA2 : 0xA3;
            g_KeyDownRepeat = (lParam & kKeyWasDownBit) != 0;
            // A held key types where its press went: when the press moved the
            // focus (opened the chat line, closed a box), its repeats type
            // into neither the new focus nor what lies under it.
            if (!g_KeyDownRepeat || wParam != g_KeyDownKey) {
                g_KeyDownFocus = m_Focus;
                g_KeyDownKey = wParam;
            }
            if (!g_KeyDownRepeat) {
                g_FramesSincePress = 0;
                // The press whose command came first and moved the focus.
                if (g_CommandPressPending) g_KeyDownFocus = g_CommandPressFocus;
                g_CommandPressPending = false;
            }
            const int32_t taken = RouteInput(RouteKind::KeyDown, code, 0);
            g_KeyDownRepeat = false;
            return taken;
        }
        case os::WM_KEYUP:
            return RouteInput(RouteKind::KeyUp, static_cast<int32_t>(wParam), 0);
        case os::WM_CHAR:
            // A key whose key-down moved the focus does not type into the new focus.
            if (m_Focus != g_KeyDownFocus) return 0;
            return RouteInput(RouteKind::Char, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam & 0xF));
        case os::WM_MOUSEMOVE:
            if (GuiCursor::IsActive()) OnMouseMoveMessage(keys, x, y);
            return 0;
        case os::WM_LBUTTONDOWN:
        case os::WM_LBUTTONDBLCLK:
            if (GuiCursor::IsActive()) OnLeftDown(keys, x, y);
            return 0;
        case os::WM_RBUTTONDOWN:
        case os::WM_RBUTTONDBLCLK:
            if (GuiCursor::IsActive()) OnRightDown(keys, x, y);
            return 0;
        case os::WM_LBUTTONUP:
        case os::WM_RBUTTONUP: {
            const uint32_t bit = message == os::WM_LBUTTONUP ? 1u : 2u;
            if (!(m_ButtonBits & bit)) return 0;
            m_ButtonBits &= ~bit;
            if (Widget* pressed = m_Pressed) {
                WalkCursor alive(this);
                if (bit == 1)
                    pressed->OnLButtonUp(keys, x, y);
                else
                    pressed->OnRButtonUp(keys, x, y);
                if (!alive.self) return 0;
            }
            if (!m_ButtonBits) SyncSystemCapture();
            return 0;
        }
        case os::WM_MOUSEWHEEL: {
            if (!GuiCursor::IsActive()) return 0;
            os::WinPoint point{x, y};
            windows.ScreenToClient(g_Window, &point);
            const int32_t notches = static_cast<int16_t>((wParam >> 16) & 0xffff) / kWheelNotch;
            const int32_t wheelKeys = static_cast<int32_t>(wParam & 0xffff);
            if (m_Capture) {
                m_Capture->OnMouseWheel(wheelKeys, notches, point.x, point.y);
            } else {
                bool gone = false;
                m_DefaultFocus->HitWheel(wheelKeys, notches, point.x, point.y, &gone);
            }
            return 0;
        }
        default:
            return 0;
    }
}

void WidgetManager::OnMouseMoveMessage(int32_t keys, int32_t x, int32_t y) {
    if (m_Capture) {
        m_Capture->OnMouseMove(keys, x, y);
    } else {
        WalkCursor alive(this);
        bool gone = false;
        WalkCursor hit(m_DefaultFocus->HitMove(keys, x, y, &gone));
        if (!alive.self) return GuiCursor::OnMouseMove(x, y);
        if (hit.self != m_Hovered) {
            ClearHover();
            if (!alive.self) return GuiCursor::OnMouseMove(x, y);
            if (Widget* entered = hit.self) {
                entered->OnMouseEnter();
                if (!alive.self) return GuiCursor::OnMouseMove(x, y);
            }
            m_Hovered = hit.self;
            gone = false;
            m_DefaultFocus->HitMove(keys, x, y, &gone);
        }
    }
    GuiCursor::OnMouseMove(x, y);
}

void WidgetManager::OnLeftDown(int32_t keys, int32_t x, int32_t y) {
    WalkCursor alive(this);
    if (PreClick(keys, x, y) || !alive.self) return;
    WalkCursor target(m_Pressed);
    if (!m_ButtonBits) {
        bool gone = false;
        target.self = m_DefaultFocus->HitClick(keys, x, y, &gone);
        if (!alive.self) return;
        if (m_Registered && g_Window) os::CurrentWindows().SetCapture(g_Window);
        if (gone) return SyncSystemCapture();
        if (!target.self) {
            target.self = m_DefaultFocus;
            target.self->OnLButtonDown(keys, x, y);
            if (!alive.self) return;
        }
    }
    Widget* widget = target.self;
    if (!widget) return SyncSystemCapture();
    if (!(widget->GetFlags() & WIDGET_NO_CLICK_FOCUS)) {
        SetFocus(widget);
        if (!alive.self) return;
        if (!target.self) return SyncSystemCapture();
    }
    m_Pressed = widget;
    m_ButtonBits |= 1;
}

void WidgetManager::OnRightDown(int32_t keys, int32_t x, int32_t y) {
    WalkCursor alive(this);
    Widget* widget = m_ButtonBits ? m_Pressed : nullptr;
    if (!m_ButtonBits) {
        widget = m_DefaultFocus->HitTest(x, y);
        if (m_Registered && g_Window) os::CurrentWindows().SetCapture(g_Window);
    }
    if (!widget) widget = m_DefaultFocus;
    m_Pressed = widget;
    m_ButtonBits |= 2;
    WalkCursor target(widget);
    widget->OnRButtonDown(keys, x, y);
    if (!alive.self || !target.self) return;
    if (!(widget->GetFlags() & WIDGET_NO_CLICK_FOCUS)) SetFocus(widget);
}
// ---------------------------------------------------------------------------
// WidgetWatch

WidgetWatch* WidgetWatch::s_Head = nullptr;

WidgetWatch::WidgetWatch(Widget* widget) : m_Widget(widget), m_Next(WidgetWatch::s_Head) {
    if (m_Widget) ++m_Widget->m_Watches;
    if (WidgetWatch::s_Head) WidgetWatch::s_Head->m_Prev = this;
    WidgetWatch::s_Head = this;
}

WidgetWatch::~WidgetWatch() {
    if (m_Widget) --m_Widget->m_Watches;
    if (m_Prev)
        m_Prev->m_Next = m_Next;
    else
        WidgetWatch::s_Head = m_Next;
    if (m_Next) m_Next->m_Prev = m_Prev;
}

