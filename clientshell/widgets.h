// The widget tree and the widget manager: every 2-D interface element is a
// Widget owned by its parent, under the one WidgetManager, which subclasses
// the game window and routes keys, characters, commands and the mouse.
//
// Handlers may delete their own widget or any other (dialogs and pop-ups
// close themselves): every walk, hit test and route keeps going past a
// deleted widget and never touches it again.
#pragma once

#include <cstdint>

#include "clientshell/clock_mark.h"
#include "clientshell/seam_trace.h"
#include "platform/engine/engine_interfaces.h"
#include "platform/os/os_windows.h"

// A rectangle in screen pixels: x, y, width, height, absolute (not relative
// to the parent).
struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// Widget flag bits; other bits belong to derived classes and are kept.
constexpr uint32_t WIDGET_VISIBLE = 0x1;
constexpr uint32_t WIDGET_ENABLED = 0x2;            // keys, characters, commands and Update
constexpr uint32_t WIDGET_MOUSEMOVE_AFTER = 0x4;    // moves when over it and none of its children
constexpr uint32_t WIDGET_MOUSE_TRANSPARENT = 0x20; // never hit, nor its children
constexpr uint32_t WIDGET_MOUSEMOVE_BEFORE = 0x40;  // moves whenever over it, before its children
constexpr uint32_t WIDGET_WHEEL_OWNER = 0x80;       // takes the wheel for its whole rect
constexpr uint32_t WIDGET_LBUTTON_BEFORE = 0x100;   // left press before its children are tested
constexpr uint32_t WIDGET_NO_CLICK_FOCUS = 0x200;   // a press does not move the focus to it

// A widget owns its children and deletes them with itself.
class Widget {
public:
    // Stores the flags, links itself as the parent's last child, then copies
    // the rect (null: all zero). Calls no virtual operation.
    Widget(Widget* parent, uint32_t flags, const Rect* rect);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual void OnReserved1() {}
    virtual void OnReserved2() {}
    virtual void OnResourcesReloaded(int32_t /*reason*/) {}
    // Handled results: non-zero consumes the input.
    virtual int32_t OnCommandOn(int32_t /*command*/) { return 0; }
    virtual int32_t OnCommandOff(int32_t /*command*/) { return 0; }
    virtual int32_t OnChar(int32_t /*character*/, int32_t /*repeatCount*/) { return 0; }
    virtual int32_t OnKeyDown(int32_t /*virtualKey*/) { return 0; }
    virtual int32_t OnKeyUp(int32_t /*virtualKey*/) { return 0; }
    virtual void OnLButtonDown(int32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnLButtonUp(int32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnRButtonDown(int32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnRButtonUp(int32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnMouseWheel(int32_t /*keys*/, int32_t /*notches*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnMouseMove(int32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnFocus() {}
    virtual void OnBlur() {}
    virtual void Update(const Rect& /*rect*/) {}
    virtual void Draw(ScreenSurface /*context*/, const Rect& /*rect*/) {}
    virtual void Layout(const Rect& /*rect*/) {}
    virtual void OnFlagsChanged(uint32_t /*setBits*/, uint32_t /*clearedBits*/) {}
    // The argument may carry a pointer (lists and scroll bars pass a record).
    virtual int32_t OnNotify(int32_t /*code*/, intptr_t /*argument*/) { return 0; }
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnHover(int32_t /*x*/, int32_t /*y*/) {}
    virtual void OnHoverEnd() {}

    // Geometry: SetRect and SetWidth lay out this widget and then re-apply
    // every child's own rect; SetPosition leaves the children where they are.
    void SetRect(const Rect& rect);
    void SetPosition(int32_t x, int32_t y);
    void SetWidth(int32_t width);
    const Rect& GetRect() const { return m_Rect; }
    uint32_t GetFlags() const { return m_Flags; }
    Widget* GetParent() const { return m_Parent; }
    Widget* GetFirstChild() const { return m_FirstChild; }
    Widget* GetLastChild() const { return m_LastChild; }
    Widget* GetNextSibling() const { return m_NextSibling; }
    Widget* GetPrevSibling() const { return m_PrevSibling; }

    // Visibility: this widget and every ancestor visible.
    bool IsVisible() const;
    void SetFlags(uint32_t setBits, uint32_t clearBits);
    void Show();
    void Hide();
    // To the tail of the parent's children: drawn last, hit first.
    void BringToFront();
    // The parent's OnNotify; code -1 or no parent: the code, nothing called.
    int32_t NotifyParent(int32_t code, intptr_t argument);
    // OnNotify on every other child of the parent, last to first, until one takes it.
    void NotifySiblings(int32_t code, intptr_t argument);
    // OnResourcesReloaded on every descendant in post-order, then on this widget.
    void BroadcastResourcesReloaded(int32_t reason);

    // The top-most widget at the point (this one when no child is hit), or
    // null outside; delivers nothing.
    Widget* HitTest(int32_t x, int32_t y);
    // Hit tests that deliver the mouse call; each returns the deepest widget
    // hit, or null (also when the widget hit was deleted by its handler).
    Widget* HitTestMouseMove(int32_t keys, int32_t x, int32_t y);
    Widget* HitTestWheel(int32_t keys, int32_t notches, int32_t x, int32_t y);
    Widget* HitTestClick(int32_t keys, int32_t x, int32_t y);

    // The per-frame walks: enabled widgets are updated, visible ones drawn,
    // each before its children, first child to last.
    void UpdateTree();
    void DrawTree(ScreenSurface context);
    void ShowTree();
    void HideTree();

private:
    friend class WidgetManager;
    bool HitCondition(int32_t x, int32_t y) const;
    // `gone`: the widget hit was deleted during its own call.
    Widget* HitMove(int32_t keys, int32_t x, int32_t y, bool* gone);
    Widget* HitWheel(int32_t keys, int32_t notches, int32_t x, int32_t y, bool* gone);
    Widget* HitClick(int32_t keys, int32_t x, int32_t y, bool* gone);
    void ShowHandling();
    void HideHandling();
    // Layout, then every child's own rect applied again.
    void LayoutAndRelay();
    void Unlink();

    friend class WidgetWatch;
    Widget* m_Parent = nullptr;
    uint32_t m_Watches = 0;  // the watches on it: a widget no watch holds skips their list when it goes
    Widget* m_FirstChild = nullptr;
    Widget* m_LastChild = nullptr;
    Widget* m_NextSibling = nullptr;
    Widget* m_PrevSibling = nullptr;
    uint32_t m_Flags = 0;
    Rect m_Rect;
};

// A saved widget pointer that becomes null when its widget is destroyed: for
// whoever keeps a widget it does not own (a dialog's saved focus).
class WidgetWatch {
public:
    explicit WidgetWatch(Widget* widget = nullptr);
    ~WidgetWatch();
    WidgetWatch(const WidgetWatch&) = delete;
    WidgetWatch& operator=(const WidgetWatch&) = delete;
    void Set(Widget* widget) {
        if (m_Widget) --m_Widget->m_Watches;
        m_Widget = widget;
        if (m_Widget) ++m_Widget->m_Watches;
    }
    Widget* Get() const { return m_Widget; }

private:
    friend class Widget;
    static WidgetWatch* s_Head;
    Widget* m_Widget;
    WidgetWatch* m_Prev = nullptr;
    WidgetWatch* m_Next = nullptr;
};

// The root of the tree and the only way input reaches it.
class WidgetManager : public Widget {
public:
    WidgetManager();
    ~WidgetManager() override;

    // Non-zero swallows a left press before any widget sees it.
    virtual int32_t PreClick(int32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) { return 0; }

    static WidgetManager* Get();  // the one manager, or null

    using Widget::Draw;
    using Widget::Update;
    // Per frame: the hover, then the update walk; BeginDraw2D, then the draw walk.
    void Update();
    void Draw();

    // Null: the default focus.
    void SetFocus(Widget* widget);
    // Null: the manager itself. Only stores.
    void SetDefaultFocus(Widget* widget);
    Widget* GetDefaultFocus() const { return m_DefaultFocus; }
    Widget* GetFocus() const { return m_Focus; }
    Widget* GetHovered() const { return m_Hovered; }
    Widget* GetCapture() const { return m_Capture; }
    Widget* GetPressed() const { return m_Pressed; }
    void SetCapture(Widget* widget);
    // Restarts the hover delay; the hovered widget stays.
    void ResetHover();
    void ClearHover();
    // A bound game command through focus, then the whole tree: 1 when taken.
    int32_t CommandOn(int32_t command);
    int32_t CommandOff(int32_t command);

    static intptr_t WindowProc(os::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // While a key-down is routed: whether it is the keyboard's repeat of a key
    // held down (the key was already down). False outside a key-down.
    static bool IsKeyRepeat();
    // A bound command moved the focus away from `from` (null: a widget gone
    // meanwhile). The engine may report the command before the key's own
    // window messages: a press still to come in this frame or the next is
    // that key's, and types where the focus was, not into what it opened.
    void OnCommandMovedFocus(Widget* from);

    // Back to no manager, the window's procedure restored (client module reset).
    static void ResetModuleState();

    static constexpr float kHoverDelay = 1.0f;
    static constexpr int32_t kWheelNotch = 120;

private:
    friend class Widget;
    enum class RouteKind { KeyDown, KeyUp, Char, CommandOn, CommandOff };
    // 1 when a widget took it.
    int32_t RouteInput(RouteKind kind, int32_t a, int32_t b);
    // 0 not handled, 1 handled (the message is not passed on).
    int32_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnLeftDown(int32_t keys, int32_t x, int32_t y);
    void OnRightDown(int32_t keys, int32_t x, int32_t y);
    void OnMouseMoveMessage(int32_t keys, int32_t x, int32_t y);
    // The window holds the system mouse capture while a capture widget exists
    // or a button is down.
    void SyncSystemCapture();
    // Clears this manager's references to a widget being destroyed.
    void ForgetWidget(Widget* widget);

    Widget* m_DefaultFocus;
    Widget* m_Focus;
    Widget* m_Hovered = nullptr;
    Widget* m_Capture = nullptr;
    Widget* m_Pressed = nullptr;
    uint32_t m_ButtonBits = 0;
    bool m_HoverFired = false;
    // The hover delay runs from this reading; a clock started anew (another
    // world's) counts it as over.
    ClockMark m_HoverStart;
    bool m_Registered = false;
};
