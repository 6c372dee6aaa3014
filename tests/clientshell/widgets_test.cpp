// The widget tree and the widget manager over a small tree, with input sent
// to the game window: walk and hit orders, visibility notices, geometry,
// routing of keys, characters and commands, the mouse, and handlers that
// delete widgets while a walk or a route runs; the GUI root as the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "clientshell/console_programs.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/widgets.h"
#include "platform/os/os_windows.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/engine_fixture.h"

namespace widgets_test {

using Log = std::vector<std::string>;

// Records every call as "name Call args"; key, character and command
// handlers answer `takes`; `hook` runs after a call is recorded and may
// delete anything, this widget included.
class Probe : public Widget {
public:
    // The probe links itself into the parent's child list through Widget's constructor, and the
    // parent frees it with the rest of its subtree. The log is held by pointer, so it must outlive
    // the probe.
    Probe(const char* name, Widget* parent, uint32_t flags, Rect rect, Log* log)
        : Widget(parent, flags, &rect), m_Name(name), m_Log(log) {}

    // Zero passes a call on and nonzero ends the route, so a case sets it to 1 on the one probe
    // meant to take a key, command or notice.
    int32_t takes = 0;
    // Receives the call without the probe's name, such as "KeyDown 65", so hooks compare the start
    // of the string to pick the call they act on.
    std::function<void(const std::string& call)> hook;

    void OnResourcesReloaded(int32_t reason) override { Note("Reloaded " + std::to_string(reason)); }
    int32_t OnCommandOn(int32_t command) override { return Answer("CommandOn " + std::to_string(command)); }
    int32_t OnCommandOff(int32_t command) override { return Answer("CommandOff " + std::to_string(command)); }
    int32_t OnChar(int32_t ch, int32_t repeat) override {
        return Answer("Char " + std::to_string(ch) + " " + std::to_string(repeat));
    }
    int32_t OnKeyDown(int32_t key) override { return Answer("KeyDown " + std::to_string(key)); }
    int32_t OnKeyUp(int32_t key) override { return Answer("KeyUp " + std::to_string(key)); }
    void OnLButtonDown(int32_t, int32_t x, int32_t y) override { Note("LDown " + At(x, y)); }
    void OnLButtonUp(int32_t, int32_t x, int32_t y) override { Note("LUp " + At(x, y)); }
    void OnRButtonDown(int32_t, int32_t x, int32_t y) override { Note("RDown " + At(x, y)); }
    void OnRButtonUp(int32_t, int32_t x, int32_t y) override { Note("RUp " + At(x, y)); }
    // Unlike the button handlers, which drop their first argument, the wheel records its keys as
    // well, because the tests check that the low half of the message's wParam arrives here.
    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override {
        Note("Wheel " + std::to_string(keys) + " " + std::to_string(notches) + " " + At(x, y));
    }
    void OnMouseMove(int32_t, int32_t x, int32_t y) override { Note("Move " + At(x, y)); }
    void OnMouseEnter() override { Note("Enter"); }
    void OnMouseLeave() override { Note("Leave"); }
    void OnFocus() override { Note("Focus"); }
    void OnBlur() override { Note("Blur"); }
    void Update(const Rect&) override { Note("Update"); }
    void Draw(ScreenSurface, const Rect&) override { Note("Draw"); }
    // Records x, y and width only. SetRect({5, 6, 70, 80}) shows up as "Layout 5 6 70", and a
    // wrong height would pass unnoticed.
    void Layout(const Rect& r) override {
        Note("Layout " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w));
    }
    int32_t OnNotify(int32_t code, intptr_t argument) override {
        return Answer("Notify " + std::to_string(code) + " " + std::to_string(argument));
    }
    void OnShow() override { Note("Show"); }
    void OnHide() override { Note("Hide"); }
    void OnHover(int32_t x, int32_t y) override { Note("Hover " + At(x, y)); }
    void OnHoverEnd() override { Note("HoverEnd"); }

private:
    static std::string At(int32_t x, int32_t y) { return std::to_string(x) + " " + std::to_string(y); }
    // The hook may delete this widget: nothing of it is read afterwards.
    void Note(const std::string& call) {
        // The entry is stored before the hook runs, so a probe that deletes itself still leaves
        // its own call in the log.
        m_Log->push_back(m_Name + " " + call);
        if (hook) {
            // The hook is copied to the stack because deleting this probe destroys the member
            // while its target is still running. The copy keeps the callable and everything it
            // captured alive until it returns.
            auto run = hook;
            run(call);
        }
    }
    int32_t Answer(const std::string& call) {
        // The answer is read before Note, since the hook run there may free this probe. As a side
        // effect, a hook that changes `takes` affects the next call and not the current one.
        const int32_t result = takes;
        Note(call);
        return result;
    }
    std::string m_Name;
    Log* m_Log;
};

// Update and key routing test the enabled bit, while drawing and hit tests go by the visible one,
// so a probe needs both to take part in everything.
constexpr uint32_t kOn = WIDGET_VISIBLE | WIDGET_ENABLED;
constexpr uint32_t kCommand = 0;  // a case row that goes through CommandOn, not the window

// Packs a point the way mouse messages carry it in lParam, with y in the high 16 bits and x in the
// low 16. (35, 35) gives 35 * 65536 + 35 = 2293795. Narrowing x to 16 bits first keeps a negative
// x from spilling into y's half.
uintptr_t Point(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

// The manager over 640 x 480 with
//   a (0,0 200x200): a1 (10,10 50x50), a2 (30,30 50x50, over a1)
//   b (300,0 100x100): b1 (350,50 100x100, sticking out of b)
class WidgetTest : public kntest::BoundEngineTest {
public:
    // Runs before each test and again inside the table-driven ones, so it has to put back whatever
    // a case may have changed: screen size, clock, cursor, held keys and mouse capture.
    void SetUp() override {
        BoundEngineTest::SetUp();
        // The screen size has to be set before the manager is built, because the manager takes its
        // rectangle from it. A default canvas is what the previous TearDown left behind.
        g_GuiCanvas.screenWidth = 640;
        g_GuiCanvas.screenHeight = 480;
        // The hover steps measure their one-second delay from this zero.
        core().SetTime(0.0f);
        GuiCursor::Reset();
        // With the cursor inactive, moves, wheel turns and presses are dropped and only button
        // releases get through.
        GuiCursor::SetActive(true);
        // Key states live in the window system object shared by the cases. A left shift still held
        // would turn key code 16 into 160 where a test expects 161.
        windows().SetKeyDown(os::VK_LSHIFT, false);
        windows().SetKeyDown(os::VK_LCONTROL, false);
        windows().SetCapture(nullptr);
        manager = new WidgetManager();
        // Creation order is sibling order, since a new widget is linked at its parent's tail. That
        // puts a2 over a1 and b after a. The children's rectangles are in screen coordinates, not
        // relative to their parent.
        a = new Probe("a", manager, kOn, {0, 0, 200, 200}, &log);
        a1 = new Probe("a1", a, kOn, {10, 10, 50, 50}, &log);
        a2 = new Probe("a2", a, kOn, {30, 30, 50, 50}, &log);
        b = new Probe("b", manager, kOn, {300, 0, 100, 100}, &log);
        b1 = new Probe("b1", b, kOn, {350, 50, 100, 100}, &log);
        log.clear();
    }
    // Also called in the middle of a test to throw a case's tree away. Deleting the manager frees
    // all the probes under it, and a test that has already deleted it leaves null here, which
    // delete ignores.
    void TearDown() override {
        delete manager;
        WidgetManager::ResetModuleState();
        GuiCursor::Reset();
        g_GuiCanvas = GuiCanvas();
        BoundEngineTest::TearDown();
    }
    static os::HeadlessWindows& windows() { return os::DefaultWindows(); }
    void SetTime(float seconds) { core().SetTime(seconds); }
    // The result is what the game window's procedure returns. The key tests read it as 1 when a
    // widget took the message and 0 when none did.
    static intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return windows().SendMessageA(message, wParam, lParam);
    }
    static intptr_t Mouse(uint32_t message, int32_t x, int32_t y) {
        return Send(message, 0, static_cast<intptr_t>(Point(x, y)));
    }
    // Hands over the entries and leaves the log empty, so two checks in a row each see only what
    // happened since the one before.
    Log Take() {
        Log out;
        out.swap(log);
        return out;
    }
    // Lets a case row name a widget as text. The tree is rebuilt for each row, so a pointer stored
    // in the table would already be stale.
    Probe* Named(const std::string& name) {
        if (name == "a") return a;
        if (name == "a1") return a1;
        if (name == "a2") return a2;
        if (name == "b") return b;
        return name == "b1" ? b1 : nullptr;
    }
    // Compares addresses without reading the widget, and answers "?" for one that is not part of
    // the fixture's tree.
    static const char* NameOf(const Widget* w, const WidgetTest& t) {
        if (!w) return "none";
        if (w == t.manager) return "manager";
        if (w == t.a) return "a";
        if (w == t.a1) return "a1";
        if (w == t.a2) return "a2";
        if (w == t.b) return "b";
        if (w == t.b1) return "b1";
        return "?";
    }

    Log log;
    WidgetManager* manager = nullptr;
    // The tree owns these widgets. Deleting one leaves its pointer stale unless the test clears
    // it, and the pointers to its children go stale with it.
    Probe *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr;
};

// Each case changes one flag or the order, then runs both walks. Update skips on a missing enabled
// bit and Draw on a missing visible bit, and a skipped widget takes its children along even though
// their own bits are still set.
TEST_F(WidgetTest, UpdateAndDrawWalkFirstToLastAndSkipDisabledOrHiddenSubtrees) {
    struct Case {
        const char* name;
        std::function<void(WidgetTest&)> change;
        Log update, draw;
    };
    // SetFlags takes the bits to set first and the bits to clear second, so SetFlags(0,
    // WIDGET_ENABLED) disables.
    const Case cases[] = {
        {"whole tree", [](WidgetTest&) {},
         {"a Update", "a1 Update", "a2 Update", "b Update", "b1 Update"},
         {"a Draw", "a1 Draw", "a2 Draw", "b Draw", "b1 Draw"}},
        {"a disabled: drawn, not updated", [](WidgetTest& t) { t.a->SetFlags(0, WIDGET_ENABLED); },
         {"b Update", "b1 Update"},
         {"a Draw", "a1 Draw", "a2 Draw", "b Draw", "b1 Draw"}},
        {"b hidden: updated, not drawn", [](WidgetTest& t) { t.b->SetFlags(0, WIDGET_VISIBLE); },
         {"a Update", "a1 Update", "a2 Update", "b Update", "b1 Update"},
         {"a Draw", "a1 Draw", "a2 Draw"}},
        {"brought to front", [](WidgetTest& t) { t.a1->BringToFront(); },
         {"a Update", "a2 Update", "a1 Update", "b Update", "b1 Update"},
         {"a Draw", "a2 Draw", "a1 Draw", "b Draw", "b1 Draw"}},
        {"manager disabled and hidden", [](WidgetTest& t) { t.manager->SetFlags(0, kOn); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the tree here keeps one case's flags and sibling order out of the next. The
        // pair that gtest runs around the whole test still matches up.
        TearDown();
        SetUp();
        c.change(*this);
        // The change may have logged notices of its own, such as "b Hide" and "b1 Hide", which are
        // not part of the walk.
        log.clear();
        manager->Update();
        EXPECT_EQ(Take(), c.update);
        manager->Draw();
        EXPECT_EQ(Take(), c.draw);
    }
}

TEST_F(WidgetTest, HitTestsTakeTheTopMostAndStopAtHiddenTransparentOrMissedParents) {
    struct Case {
        const char* name;
        std::function<void(WidgetTest&)> change;
        int32_t x, y;
        const char* hit;
    };
    // Rectangles are half open: a covers x from 0 to 199, so (200, 199) falls through to the
    // manager. The point (420, 60) lies in b1, which spans 350 to 449, but outside b, which ends
    // at 399, so b1 is not reached.
    const Case cases[] = {
        {"overlap: the later sibling", [](WidgetTest&) {}, 35, 35, "a2"},
        {"only a1", [](WidgetTest&) {}, 15, 15, "a1"},
        {"a alone", [](WidgetTest&) {}, 100, 100, "a"},
        {"b1 inside b", [](WidgetTest&) {}, 360, 60, "b1"},
        {"b1 outside b", [](WidgetTest&) {}, 420, 60, "manager"},
        {"right and bottom edges are outside", [](WidgetTest&) {}, 200, 199, "manager"},
        {"off the screen", [](WidgetTest&) {}, 700, 10, "none"},
        {"b hidden", [](WidgetTest& t) { t.b->SetFlags(0, WIDGET_VISIBLE); }, 360, 60, "manager"},
        {"b transparent", [](WidgetTest& t) { t.b->SetFlags(WIDGET_MOUSE_TRANSPARENT, 0); }, 360, 60, "manager"},
        {"a2 transparent", [](WidgetTest& t) { t.a2->SetFlags(WIDGET_MOUSE_TRANSPARENT, 0); }, 35, 35, "a1"},
        {"disabled still hit", [](WidgetTest& t) { t.a2->SetFlags(0, WIDGET_ENABLED); }, 35, 35, "a2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.change(*this);
        EXPECT_STREQ(NameOf(manager->HitTest(c.x, c.y), *this), c.hit);
        // The click goes to the same widget (the manager itself records nothing).
        log.clear();
        // HitTest above only finds the widget, while this also delivers the button press to it.
        // Both have to agree, and both give null off the screen.
        Widget* clicked = manager->HitTestClick(0, c.x, c.y);
        EXPECT_STREQ(NameOf(clicked, *this), c.hit);
        const std::string hit = c.hit;
        const Log expected = hit == "manager" || hit == "none" ? Log{} : Log{hit + " LDown " + std::to_string(c.x) + " " +
                                                                            std::to_string(c.y)};
        EXPECT_EQ(Take(), expected);
    }
}

TEST_F(WidgetTest, ShowAndHideNoticesFollowTheAncestors) {
    struct Case {
        const char* name;
        std::function<void(WidgetTest&)> act;
        Log expected;
        bool aVisible;
    };
    // When a bit is in both masks the clear wins, so the first case ends up hidden. It is also
    // silent there, where hiding through the second mask alone would send notices.
    const Case cases[] = {
        {"visible in both masks: cleared, no notice",
         [](WidgetTest& t) { t.a->SetFlags(WIDGET_VISIBLE, WIDGET_VISIBLE); }, {}, false},
        {"hide then show: children last to first",
         [](WidgetTest& t) {
             t.a->Hide();
             t.a->Show();
         },
         {"a Hide", "a2 Hide", "a1 Hide", "a Show", "a2 Show", "a1 Show"}, true},
        {"hidden children get neither",
         [](WidgetTest& t) {
             // Hiding a1 logs its own "a1 Hide", so the log is cleared before the part under test.
             // After that a1 stays out of both of its parent's passes, as its own visible bit is
             // off.
             t.a1->SetFlags(0, WIDGET_VISIBLE);
             t.log.clear();
             t.a->Hide();
             t.a->Show();
         },
         {"a Hide", "a2 Hide", "a Show", "a2 Show"}, true},
        {"under a hidden parent: hide notices, show does not; showing the parent shows all",
         [](WidgetTest& t) {
             // Traced: hiding b notifies b and b1. Hiding b1 notifies it a second time although it
             // is already out of sight. Showing b1 is silent because b is still hidden, and
             // showing b then notifies both.
             t.b->Hide();
             t.b1->Hide();
             t.b1->Show();
             t.b->Show();
         },
         {"b Hide", "b1 Hide", "b1 Hide", "b Show", "b1 Show"}, true},
        {"SetFlags shows and hides like Show and Hide",
         [](WidgetTest& t) {
             t.a->SetFlags(0, kOn);
             t.a->SetFlags(kOn, 0);
         },
         {"a Hide", "a2 Hide", "a1 Hide", "a Show", "a2 Show", "a1 Show"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.act(*this);
        EXPECT_EQ(Take(), c.expected);
        EXPECT_EQ(a->IsVisible(), c.aVisible);
    }
    // Visibility counts the ancestors.
    b->Hide();
    // This runs on the tree left by the last case. Hiding b leaves b1's own flag set, so code that
    // wants to know whether a widget is on screen must ask IsVisible and not read the bit.
    EXPECT_TRUE(b1->GetFlags() & WIDGET_VISIBLE);
    EXPECT_FALSE(b1->IsVisible());
}

TEST_F(WidgetTest, GeometryAndNotices) {
    struct Case {
        const char* name;
        std::function<void(WidgetTest&)> act;
        Log expected;
    };
    // Resizing lays out the whole subtree but hands each child the rectangle it already has, so
    // children neither move nor scale unless their Layout does it. SetPosition lays out the one
    // widget alone.
    const Case cases[] = {
        {"SetRect lays out the subtree with the children's own rects",
         [](WidgetTest& t) { t.a->SetRect({5, 6, 70, 80}); }, {"a Layout 5 6 70", "a1 Layout 10 10 50", "a2 Layout 30 30 50"}},
        {"SetWidth too", [](WidgetTest& t) { t.a->SetWidth(90); }, {"a Layout 0 0 90", "a1 Layout 10 10 50", "a2 Layout 30 30 50"}},
        {"SetPosition leaves the children", [](WidgetTest& t) { t.a->SetPosition(7, 8); }, {"a Layout 7 8 200"}},
        {"NotifyParent", [](WidgetTest& t) { EXPECT_EQ(t.a1->NotifyParent(5, 7), 0); }, {"a Notify 5 7"}},
        {"NotifyParent -1 calls nothing", [](WidgetTest& t) { EXPECT_EQ(t.a1->NotifyParent(-1, 7), -1); }, {}},
        {"NotifySiblings: the others, last to first, until taken",
         [](WidgetTest& t) {
             // a3 is appended after a2, so the walk from a1 starts with it. It takes the notice
             // and a2 is never asked. The new probe belongs to a and goes away with it.
             Probe* extra = new Probe("a3", t.a, kOn, {}, &t.log);
             extra->takes = 1;
             t.a1->NotifySiblings(4, 2);
         },
         {"a3 Notify 4 2"}},
        {"NotifySiblings not taken", [](WidgetTest& t) { t.a2->NotifySiblings(4, 2); }, {"a1 Notify 4 2"}},
        {"resources reloaded in post-order",
         [](WidgetTest& t) { t.manager->BroadcastResourcesReloaded(3); },
         {"a1 Reloaded 3", "a2 Reloaded 3", "a Reloaded 3", "b1 Reloaded 3", "b Reloaded 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.act(*this);
        EXPECT_EQ(Take(), c.expected);
    }
    // SetPosition moved a alone; a detached widget answers with the code.
    a->SetPosition(7, 8);
    // Child rectangles are absolute, so moving the parent to (7, 8) leaves a1 at x = 10. A caller
    // that wants the children to follow has to move them too.
    EXPECT_EQ(a1->GetRect().x, 10);
    // A widget may have neither parent nor rectangle. With nobody to answer, NotifyParent returns
    // the code it was given, which a caller can't tell apart from a parent answering 9.
    Widget detached(nullptr, 0, nullptr);
    EXPECT_EQ(detached.NotifyParent(9, 0), 9);
}

TEST_F(WidgetTest, ConstructionLinksAtTheTailAndCallsNothing) {
    Rect rect{1, 2, 3, 4};
    Probe* c = new Probe("c", a, kOn, rect, &log);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->GetLastChild(), c);
    EXPECT_EQ(c->GetPrevSibling(), a2);
    EXPECT_EQ(c->GetRect().w, 3);
    // Removing a middle child must join its neighbours in both directions, so both links are
    // checked. Removing a1 below tests the head, where the parent's first-child pointer has to
    // move as well.
    delete a2;
    EXPECT_EQ(a1->GetNextSibling(), c);
    EXPECT_EQ(c->GetPrevSibling(), a1);
    delete a1;
    EXPECT_EQ(a->GetFirstChild(), c);
    EXPECT_EQ(c->GetPrevSibling(), nullptr);
    // The manager covers the screen.
    EXPECT_EQ(manager->GetRect().w, 640);
    EXPECT_EQ(manager->GetRect().h, 480);
    EXPECT_EQ(WidgetManager::Get(), manager);
}

TEST_F(WidgetTest, DeletingAWidgetClearsEveryReferenceToIt) {
    // Focus moves to the default focus; deleting the default focus makes the manager it.
    manager->SetDefaultFocus(b);
    // No Blur is logged, since none of the probes had the focus before. The same holds after the
    // delete below: the dying a1 records nothing and only b's gain is seen.
    manager->SetFocus(a1);
    EXPECT_EQ(Take(), (Log{"a1 Focus"}));
    delete a1;
    EXPECT_EQ(manager->GetFocus(), b);
    EXPECT_EQ(Take(), (Log{"b Focus"}));
    // b was both the focus and the default focus. The manager steps in for each, so neither is
    // left pointing at freed memory or at null.
    delete b;
    EXPECT_EQ(manager->GetDefaultFocus(), manager);
    EXPECT_EQ(manager->GetFocus(), manager);

    // Hovered, capture and pressed go; the window lets the mouse go when no button is held.
    Mouse(os::WM_MOUSEMOVE, 35, 35);
    // Sets up three references into the subtree about to go: the capture is a itself, while the
    // hovered and pressed widgets are its child a2. The press is still hit-tested under the
    // capture, which is why it lands on a2.
    manager->SetCapture(a);
    Mouse(os::WM_RBUTTONDOWN, 35, 35);
    EXPECT_EQ(manager->GetHovered(), a2);
    EXPECT_EQ(manager->GetPressed(), a2);
    EXPECT_EQ(windows().GetCapture(), windows().GameWindow());
    WidgetWatch saved(a2);
    // Only a is deleted directly. The hovered and pressed references and the watch point at a2, so
    // they are cleared only if each child's destruction is handled as well as the parent's.
    delete a;
    EXPECT_EQ(saved.Get(), nullptr);
    EXPECT_EQ(manager->GetHovered(), nullptr);
    EXPECT_EQ(manager->GetCapture(), nullptr);
    EXPECT_EQ(manager->GetPressed(), nullptr);
    EXPECT_EQ(windows().GetCapture(), nullptr);
    // The release of the deleted press reaches nobody.
    log.clear();
    Mouse(os::WM_RBUTTONUP, 35, 35);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager->GetFirstChild(), nullptr);
}

// Keys, characters and commands: the focus's subtree first, then the default
// focus's (keys) or the whole tree's (commands), each widget before its
// children, children last to first.
TEST_F(WidgetTest, KeysCharactersAndCommandsRouteThroughFocusThenDefaultFocus) {
    // A row gives the tree's state and the full order of visits. In the logs the focus is visited
    // first and then left out of the second pass, even when it was refused in the first.
    struct Case {
        const char* name;
        uint32_t message;
        const char* focus;
        const char* defaultFocus;  // null: the manager
        const char* taker;         // null: nobody
        const char* disabled;
        Log expected;
        const char* hidden = nullptr;
    };
    // With the focus on a1 and the manager as default, a key visits a1, then b, b1, a and a2.
    // Hiding a only bars a1 as the focus: the second pass tests the enabled bit alone, so hidden a
    // and a2 still get the character.
    const Case cases[] = {
        {"key, nobody takes it", os::WM_KEYDOWN, "a1", nullptr, nullptr, nullptr,
         {"a1 KeyDown 65", "b KeyDown 65", "b1 KeyDown 65", "a KeyDown 65", "a2 KeyDown 65"}},
        {"key taken inside the focus", os::WM_KEYDOWN, "a", nullptr, "a2", nullptr, {"a KeyDown 65", "a2 KeyDown 65"}},
        {"key stays in the default focus's subtree", os::WM_KEYDOWN, "b1", "a", nullptr, nullptr,
         {"b1 KeyDown 65", "a KeyDown 65", "a2 KeyDown 65", "a1 KeyDown 65"}},
        {"command may be taken anywhere", kCommand, "b1", "a", nullptr, nullptr,
         {"b1 CommandOn 65", "b CommandOn 65", "a CommandOn 65", "a2 CommandOn 65", "a1 CommandOn 65"}},
        {"command taken outside the default focus", kCommand, "a1", "a", "b", nullptr,
         {"a1 CommandOn 65", "b CommandOn 65"}},
        {"disabled subtree skipped", os::WM_KEYUP, "b", nullptr, nullptr, "a", {"b KeyUp 65", "b1 KeyUp 65"}},
        // A shown parent without the enabled bit (a page made so) still lets its focus type.
        {"focus under a shown but disabled parent", os::WM_KEYDOWN, "a1", nullptr, nullptr, "a",
         {"a1 KeyDown 65", "b KeyDown 65", "b1 KeyDown 65"}},
        // A focus left inside a screen switched away takes nothing.
        {"focus under a hidden parent", os::WM_CHAR, "a1", nullptr, nullptr, nullptr,
         {"b Char 65 1", "b1 Char 65 1", "a Char 65 1", "a2 Char 65 1"}, "a"},
        {"hidden focus", os::WM_KEYDOWN, "b1", nullptr, nullptr, nullptr,
         {"b KeyDown 65", "a KeyDown 65", "a2 KeyDown 65", "a1 KeyDown 65"}, "b1"},
        {"command to a focus under a hidden parent", kCommand, "b1", nullptr, nullptr, nullptr,
         {"b CommandOn 65", "a CommandOn 65", "a2 CommandOn 65", "a1 CommandOn 65"}, "b"},
        {"disabled focus skipped", os::WM_CHAR, "a1", nullptr, nullptr, "a1",
         {"b Char 65 1", "b1 Char 65 1", "a Char 65 1", "a2 Char 65 1"}},
        {"focus is the default focus: one pass", os::WM_KEYDOWN, "a", "a", nullptr, nullptr,
         {"a KeyDown 65", "a2 KeyDown 65", "a1 KeyDown 65"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.defaultFocus) manager->SetDefaultFocus(Named(c.defaultFocus));
        manager->SetFocus(Named(c.focus));
        if (c.taker) Named(c.taker)->takes = 1;
        // The flags change after the focus is set, so these cases cover a focus whose own state,
        // or whose parent's state, changed while it held the focus.
        if (c.disabled) Named(c.disabled)->SetFlags(0, WIDGET_ENABLED);
        if (c.hidden) Named(c.hidden)->SetFlags(0, WIDGET_VISIBLE);
        intptr_t result;
        if (c.message == kCommand) {
            // Commands don't come through the window, so the manager is called directly. The clear
            // drops the Focus and Hide entries logged while setting up.
            log.clear();
            result = manager->CommandOn(65);
        } else {
            // A character types only if the focus is still where the last key-down went, so the
            // press has to come first. Its own log entries are then cleared.
            if (c.message == os::WM_CHAR) Send(os::WM_KEYDOWN, 'B', 0);
            log.clear();
            // The lParam of 1 is the repeat count, which shows up as the last number in "Char 65
            // 1".
            result = Send(c.message, 65, 1);
        }
        EXPECT_EQ(Take(), c.expected);
        EXPECT_EQ(result, c.taker ? 1 : 0);
    }
}

TEST_F(WidgetTest, KeyCodesRepeatCountsAndTheKeyDownFocus) {
    manager->SetFocus(a1);
    log.clear();
    struct Case {
        const char* name;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        int heldKey;  // 0: none
        const char* logged;
    };
    // The window reports shift as 16 and control as 17 for either side. On key-down the manager
    // asks whether the left key is held and passes on 160 or 161, 162 or 163. A key-up is not
    // translated, so a widget that pairs presses with releases sees different codes.
    const Case cases[] = {
        {"left shift", os::WM_KEYDOWN, 16, 0, os::VK_LSHIFT, "a1 KeyDown 160"},
        {"right shift", os::WM_KEYDOWN, 16, 0, 0, "a1 KeyDown 161"},
        {"left control", os::WM_KEYDOWN, 17, 0, os::VK_LCONTROL, "a1 KeyDown 162"},
        {"right control", os::WM_KEYDOWN, 17, 0, 0, "a1 KeyDown 163"},
        {"shift released stays 16", os::WM_KEYUP, 16, 0, os::VK_LSHIFT, "a1 KeyUp 16"},
        {"repeat 3", os::WM_CHAR, 'x', 3, 0, "a1 Char 120 3"},
        {"repeat field 16 is 0", os::WM_CHAR, 'x', 16, 0, "a1 Char 120 0"},
    };
    // With a1 taking everything the route ends there, so each row yields exactly one entry and a
    // result of 1.
    a1->takes = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.heldKey) windows().SetKeyDown(c.heldKey, true);
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam), 1);
        windows().SetKeyDown(os::VK_LSHIFT, false);
        windows().SetKeyDown(os::VK_LCONTROL, false);
        EXPECT_EQ(Take(), (Log{c.logged}));
    }

    // A key-down that moves the focus: its character reaches nobody; the next key types.
    a1->hook = [this](const std::string& call) {
        // The focus moves while the key-down is still being delivered. The character that follows
        // belongs to a press made at a1, so b must not receive it.
        if (call.rfind("KeyDown", 0) == 0) manager->SetFocus(b);
    };
    Send(os::WM_KEYDOWN, 'X', 0);
    log.clear();
    EXPECT_EQ(Send(os::WM_CHAR, 'x', 1), 0);
    EXPECT_TRUE(Take().empty());
    // From here the press and its character both happen with the focus on b, so the character gets
    // through again. 121 is the code of 'y'.
    b->takes = 1;
    Send(os::WM_KEYDOWN, 'Y', 0);
    log.clear();
    EXPECT_EQ(Send(os::WM_CHAR, 'y', 1), 1);
    EXPECT_EQ(Take(), (Log{"b Char 121 1"}));
}

// A key held down repeats its key-down and its character with the was-down
// bit. The repeats type where the press went: when the press moved the focus
// (by its key-down, as opening the chat line does, or by its character, as
// closing a box does), they type nowhere; pressed at the focus, a held key
// types every repeat.
TEST_F(WidgetTest, AHeldKeyTypesWhereItsPressWent) {
    // Bit 30 of a key message's lParam says the key was already down, which is how the manager
    // tells a held key's repeats from a new press.
    constexpr intptr_t kWasDown = intptr_t{1} << 30;
    // Empties the log but returns only the Char entries. Key-downs and focus changes are also
    // recorded here and are not what this test is about.
    const auto chars = [this] {
        Log out;
        for (const std::string& call : Take())
            if (call.find(" Char ") != std::string::npos) out.push_back(call);
        return out;
    };
    // Both widgets take input, so a result of 0 for a repeat shows that the character was held
    // back and not merely declined.
    a1->takes = b->takes = 1;
    for (const bool byChar : {false, true}) {
        SCOPED_TRACE(byChar ? "moved by the character" : "moved by the key-down");
        manager->SetFocus(a1);
        // The hook moves the focus at one of two moments. On the key-down, the first character is
        // already lost. On the character, a1 gets that one and only the repeats are lost.
        a1->hook = [this, byChar](const std::string& call) {
            if (call.rfind(byChar ? "Char" : "KeyDown", 0) == 0) manager->SetFocus(b);
        };
        Send(os::WM_KEYDOWN, 'X', 1);
        Send(os::WM_CHAR, 'x', 1);
        EXPECT_EQ(chars(), byChar ? Log{"a1 Char 120 1"} : Log{});
        for (int i = 0; i < 3; ++i) {
            // Each repeat sends its own key-down while b has the focus. If that counted as a new
            // press, the following character would type into b, so the was-down bit must keep the
            // original press in force.
            Send(os::WM_KEYDOWN, 'X', kWasDown | 1);
            EXPECT_EQ(Send(os::WM_CHAR, 'x', kWasDown | 1), 0);
        }
        EXPECT_EQ(chars(), Log{});
        a1->hook = nullptr;
    }
    // Pressed at the new focus, held: every repeat types.
    Send(os::WM_KEYDOWN, 'Y', 1);
    // One press and two repeats with the focus on b throughout give three characters.
    Send(os::WM_CHAR, 'y', 1);
    for (int i = 0; i < 2; ++i) {
        Send(os::WM_KEYDOWN, 'Y', kWasDown | 1);
        Send(os::WM_CHAR, 'y', kWasDown | 1);
    }
    EXPECT_EQ(chars(), (Log{"b Char 121 1", "b Char 121 1", "b Char 121 1"}));
}

// Steps of mouse input: each clears the log, acts and checks what arrived.
TEST_F(WidgetTest, MouseEnterLeaveHoverCaptureButtonsAndWheel) {
    // An uncaptured move reaches widgets through these flags. Over a2, both a and a2 see it,
    // whereas a1, which has neither flag, gets Enter and Leave but no Move. When the hovered
    // widget changes, the moves are sent once before and once after the change.
    a->SetFlags(WIDGET_MOUSEMOVE_BEFORE, 0);
    a2->SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
    // A press on b is still delivered, but it leaves the focus where it was.
    b->SetFlags(WIDGET_NO_CLICK_FOCUS, 0);
    // Unlike the other tables, these steps share one tree. Hover, focus, clock and flags carry
    // over, so steps can't be reordered or removed without changing the logs that follow.
    struct Step {
        const char* name;
        std::function<void(WidgetTest&)> act;
        Log expected;
    };
    const auto move = [](int32_t x, int32_t y) { return [=](WidgetTest&) { Mouse(os::WM_MOUSEMOVE, x, y); }; };
    // Takes tenths of a second, so at(9) is 0.9 s. The hover is found during the manager's Update,
    // which also logs an Update for the probes, and those entries are removed to leave just the
    // hover.
    const auto at = [](int32_t seconds10) {
        return [=](WidgetTest& t) {
            t.SetTime(static_cast<float>(seconds10) / 10.0f);
            t.manager->Update();
            t.log.erase(std::remove_if(t.log.begin(), t.log.end(),
                                       [](const std::string& s) { return s.find(" Update") != std::string::npos; }),
                        t.log.end());
        };
    };
    // The notch delta sits in the high 16 bits of wParam and the keys, here 4, in the low 16.
    // Narrowing to uint16_t first stops a negative delta from filling the upper bits. One notch is
    // 120, so 119 gives 0, -240 gives -2 and 360 gives 3.
    const auto wheel = [](int16_t delta, int32_t x, int32_t y) {
        return [=](WidgetTest&) {
            Send(os::WM_MOUSEWHEEL, (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | 4,
                 static_cast<intptr_t>(Point(x, y)));
        };
    };
    // The pointer enters a1 at 0 s, so nothing happens at 0.9 s and the hover comes at 1.0 s,
    // once. It reaches a at 2.0 s, the delay is restarted there, and the next hover comes at 3.0
    // s.
    const Step steps[] = {
        {"enter: moves before and after the enter", move(35, 35),
         {"a Move 35 35", "a2 Move 35 35", "a2 Enter", "a Move 35 35", "a2 Move 35 35"}},
        {"move within", move(36, 36), {"a Move 36 36", "a2 Move 36 36"}},
        {"onto a1: leave, enter", move(15, 15), {"a Move 15 15", "a2 Leave", "a1 Enter", "a Move 15 15"}},
        {"0.9 s: no hover", at(9), {}},
        {"1.0 s: hover at the cursor", at(10), {"a1 Hover 15 15"}},
        {"once", at(20), {}},
        {"leaving a hovered widget ends the hover", move(100, 100),
         {"a Move 100 100", "a1 HoverEnd", "a1 Leave", "a Enter", "a Move 100 100"}},
        {"ResetHover before the hover: no end", [](WidgetTest& t) { t.manager->ResetHover(); }, {}},
        {"the delay restarts", at(30), {"a Hover 100 100"}},
        {"wheel under 120: 0 notches, the screen point made client", wheel(119, 35, 35), {"a2 Wheel 4 0 35 35"}},
        {"wheel down two", wheel(-240, 35, 35), {"a2 Wheel 4 -2 35 35"}},
        {"wheel owner keeps its children out",
         [wheel](WidgetTest& t) {
             // a2 lies under the point and would get the wheel, but the flag on its parent stops
             // the search at a. It is removed again because later steps expect a2 to receive the
             // wheel.
             t.a->SetFlags(WIDGET_WHEEL_OWNER, 0);
             wheel(360, 35, 35)(t);
             t.a->SetFlags(0, WIDGET_WHEEL_OWNER);
         },
         {"a Wheel 4 3 35 35"}},
        {"capture takes moves and the wheel, hover stays",
         [move, wheel](WidgetTest& t) {
             t.manager->SetCapture(t.b);
             move(15, 15)(t);
             wheel(120, 15, 15)(t);
             // The pointer moved over a1 under the capture, yet the hovered widget is still a. The
             // last step confirms it: only there does a get its HoverEnd and Leave.
             EXPECT_EQ(t.manager->GetHovered(), t.a);
         },
         {"b Move 15 15", "b Wheel 4 1 15 15"}},
        {"presses are still hit-tested under a capture",
         [](WidgetTest& t) {
             // The press goes to a1 even though b has the capture, and the release goes to a1
             // although the pointer is over b by then. A release follows the press and not the
             // position.
             Mouse(os::WM_LBUTTONDOWN, 15, 15);
             Mouse(os::WM_LBUTTONUP, 320, 10);
             t.manager->SetCapture(nullptr);
         },
         {"a1 LDown 15 15", "a1 Focus", "a1 LUp 320 10"}},
        {"a left press during a right press goes to the right press's widget",
         [](WidgetTest&) {
             // The left press is recorded by nobody, while its release goes to a2, which the right
             // button is still holding. The focus change also shows its order: the new widget's
             // Focus comes before the old one's Blur.
             Mouse(os::WM_RBUTTONDOWN, 35, 35);
             Mouse(os::WM_LBUTTONDOWN, 320, 10);
             Mouse(os::WM_LBUTTONUP, 320, 10);
             Mouse(os::WM_RBUTTONUP, 320, 10);
         },
         {"a2 RDown 35 35", "a2 Focus", "a1 Blur", "a2 LUp 320 10", "a2 RUp 320 10"}},
        {"no click focus", [](WidgetTest&) { Mouse(os::WM_LBUTTONDBLCLK, 320, 10); }, {"b LDown 320 10"}},
        {"a press that hits nothing goes to the default focus",
         [](WidgetTest& t) {
             // Ends the press begun by the double-click in the previous step, which is why b gets
             // a release at (0, 0).
             Mouse(os::WM_LBUTTONUP, 0, 0);
             t.manager->SetDefaultFocus(t.b);
             // Only the manager lies at (600, 400), so the press is handed to b as the default
             // focus. No Focus is logged, because b doesn't take it on a click.
             Mouse(os::WM_LBUTTONDOWN, 600, 400);
             Mouse(os::WM_LBUTTONUP, 600, 400);
         },
         {"b LUp 0 0", "b LDown 600 400", "b LUp 600 400"}},
        {"the cursor inactive: only button-ups",
         [move, wheel](WidgetTest& t) {
             t.manager->SetDefaultFocus(nullptr);
             // This press is made while the cursor is active. Its release still arrives after the
             // cursor is switched off, so a widget is not left pressed. The move, wheel turn and
             // right press in between are dropped.
             Mouse(os::WM_LBUTTONDOWN, 15, 15);
             GuiCursor::SetActive(false);
             move(35, 35)(t);
             wheel(120, 35, 35)(t);
             Mouse(os::WM_RBUTTONDOWN, 35, 35);
             Mouse(os::WM_LBUTTONUP, 35, 35);
             GuiCursor::SetActive(true);
         },
         {"a1 LDown 15 15", "a1 Focus", "a2 Blur", "a1 LUp 35 35"}},
        {"a disabled widget still gets the mouse",
         [move, wheel](WidgetTest& t) {
             // The enabled bit gates updates and keys but not the mouse. A widget that should
             // ignore clicks while disabled has to check for that itself.
             t.a2->SetFlags(0, WIDGET_ENABLED);
             move(36, 36)(t);
             wheel(120, 36, 36)(t);
             Mouse(os::WM_LBUTTONDOWN, 36, 36);
             Mouse(os::WM_LBUTTONUP, 36, 36);
         },
         {"a Move 36 36", "a2 Move 36 36", "a HoverEnd", "a Leave", "a2 Enter", "a Move 36 36", "a2 Move 36 36", "a2 Wheel 4 1 36 36",
          "a2 LDown 36 36", "a2 Focus", "a1 Blur", "a2 LUp 36 36"}},
    };
    // The window's client area sits at (0, 0) of the screen here.
    windows().SetWindowRects({0, 0, 640, 480}, {0, 0, 640, 480});
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        log.clear();
        s.act(*this);
        EXPECT_EQ(Take(), s.expected);
    }
    // The cursor took the positions; the window lets the mouse go with no button down.
    EXPECT_EQ(GuiCursor::GetX(), 36);
    EXPECT_EQ(windows().GetCapture(), nullptr);
    // Mouse messages go on to the window's previous procedure; taken keys do not.
    EXPECT_EQ(Mouse(os::WM_MOUSEMOVE, 1, 1), 0);
}

// The pointer came to rest, or a dialog restarted the delay, late on one
// world's clock; the next world's clock starts from 0. The hover is not held
// back until that clock reaches the old reading.
TEST_F(WidgetTest, AHoverDelayStartedOnTheLastClockIsOverOnANewOne) {
    windows().SetWindowRects({0, 0, 640, 480}, {0, 0, 640, 480});
    // Two ways for the delay to start late on the old clock: the pointer comes to rest at 5000 s,
    // or the hover has already fired by 5002 s and ResetHover starts the wait again.
    const std::function<void(WidgetTest&)> starts[] = {
        [](WidgetTest&) { Mouse(os::WM_MOUSEMOVE, 15, 15); },
        [](WidgetTest& t) {
            Mouse(os::WM_MOUSEMOVE, 15, 15);
            t.SetTime(5002.0f);
            t.manager->Update();
            t.manager->ResetHover();
        },
    };
    for (const auto& start : starts) {
        SetTime(5000.0f);
        // Moves the pointer off a1 first, so that the start below is a fresh entry on the second
        // pass as well.
        Mouse(os::WM_MOUSEMOVE, 600, 400);
        start(*this);
        const float mark = core().Time();
        // Half a second is short of the one-second delay, so the hover is still pending when the
        // clock changes. Had it fired here, it would not come again and the check below would
        // fail.
        SetTime(mark + 0.5f);
        manager->Update();
        log.clear();
        // The reading drops from about 5000 s to 0.2 s. Plain subtraction gives a negative wait
        // that would last until the new clock passed 5001 s, so a mark later than the current time
        // has to count as expired.
        SetTime(0.2f);
        manager->Update();
        const Log seen = Take();
        // The Update also logs its own walk, so the hover is searched for among the entries and
        // the whole log is not compared.
        EXPECT_NE(std::find(seen.begin(), seen.end(), "a1 Hover 15 15"), seen.end()) << "from " << mark;
    }
}

TEST_F(WidgetTest, HandlersDeletingWidgetsDuringWalksAndRoutes) {
    struct Case {
        const char* name;
        const char* deleter;
        const char* on;                // the call that deletes
        std::vector<const char*> gone; // deleted, in order
        std::function<void(WidgetTest&)> run;
        Log expected;
    };
    // The three walks most rows share. The remaining rows bring their own action, because they
    // also check the manager's state right after the deletion.
    const auto update = [](WidgetTest& t) { t.manager->Update(); };
    const auto draw = [](WidgetTest& t) { t.manager->Draw(); };
    const auto key = [](WidgetTest&) { Send(os::WM_KEYDOWN, 65, 0); };
    // A walk has to go on with whatever survives. When a1 deletes itself and a2, or even its
    // parent a, the update continues at b. When a2 deletes b, the walk simply ends. When the
    // manager itself goes, the route must stop without touching it again.
    const Case cases[] = {
        {"update: itself and its next sibling", "a1", "Update", {"a1", "a2"}, update,
         {"a Update", "a1 Update", "b Update", "b1 Update"}},
        {"update: its parent", "a1", "Update", {"a"}, update, {"a Update", "a1 Update", "b Update", "b1 Update"}},
        {"update: the parent's next sibling", "a2", "Update", {"b"}, update, {"a Update", "a1 Update", "a2 Update"}},
        {"draw: itself and its next sibling", "a", "Draw", {"a", "b"}, draw, {"a Draw"}},
        {"route: itself and the next visited", "a2", "KeyDown", {"a2", "a1"}, key,
         {"b1 KeyDown 65", "b KeyDown 65", "a KeyDown 65", "a2 KeyDown 65"}},
        {"route: the focus deletes itself", "b1", "KeyDown", {"b1"}, key,
         {"b1 KeyDown 65", "b KeyDown 65", "a KeyDown 65", "a2 KeyDown 65", "a1 KeyDown 65"}},
        {"route: the manager", "b", "KeyDown", {"manager"}, key, {"b1 KeyDown 65", "b KeyDown 65"}},
        {"show: its next visited sibling", "a2", "Show", {"a1"},
         [](WidgetTest& t) {
             t.a->SetFlags(0, WIDGET_VISIBLE);
             t.log.clear();
             t.a->Show();
         },
         {"a Show", "a2 Show"}},
        {"click: its parent", "a2", "LDown", {"a"},
         [](WidgetTest& t) {
             // The press handler deletes a, and a2 with it, before the manager has finished with
             // the click. No pressed widget may be recorded, the focus stays on b1, the window's
             // capture is released, and the later button-up finds nobody.
             Mouse(os::WM_LBUTTONDOWN, 35, 35);
             EXPECT_EQ(t.manager->GetPressed(), nullptr);
             EXPECT_EQ(t.manager->GetFocus(), t.b1);
             EXPECT_EQ(windows().GetCapture(), nullptr);
             Mouse(os::WM_LBUTTONUP, 35, 35);
         },
         {"a2 LDown 35 35"}},
        {"enter: itself", "a2", "Enter", {"a2"},
         [](WidgetTest& t) {
             Mouse(os::WM_MOUSEMOVE, 35, 35);
             EXPECT_EQ(t.manager->GetHovered(), nullptr);
         },
         {"a2 Enter"}},
        {"focus: itself", "a1", "Focus", {"a1"},
         [](WidgetTest& t) {
             // a1 deletes itself as it gains the focus, so the focus goes back to b1. b1 logs
             // neither Blur nor a second Focus, as the change never completed from its side.
             t.manager->SetFocus(t.a1);
             EXPECT_EQ(t.manager->GetFocus(), t.b1);
         },
         {"a1 Focus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The focus is b1 so a route visits b1, then the manager's other children.
        manager->SetFocus(b1);
        log.clear();
        std::vector<std::string> gone(c.gone.begin(), c.gone.end());
        const std::string on = c.on;
        Probe* deleter = Named(c.deleter);
        // The list and the call name are captured by value. The loop below may delete the probe
        // that owns this hook, and it can go on reading `gone` only because Note runs a copy of
        // the hook.
        deleter->hook = [this, gone, on](const std::string& call) {
            if (call.rfind(on, 0) != 0) return;
            for (const std::string& name : gone) {
                // All the pointers are cleared here, so TearDown's delete of the manager does
                // nothing. Returning is right because deleting the manager frees the whole tree.
                if (name == "manager") {
                    delete manager;
                    manager = nullptr;
                    a = a1 = a2 = b = b1 = nullptr;
                    return;
                }
                // A reference to the fixture's own pointer, so that clearing it after the delete
                // is seen by the test body and by later hook calls.
                Probe*& slot = name == "a" ? a : name == "a1" ? a1 : name == "a2" ? a2 : name == "b" ? b : b1;
                // A parent takes its children with it.
                if (slot == a) a1 = a2 = nullptr;
                if (slot == b) b1 = nullptr;
                delete slot;
                slot = nullptr;
            }
        };
        c.run(*this);
        EXPECT_EQ(Take(), c.expected);
        if (!manager) {
            EXPECT_EQ(WidgetManager::Get(), nullptr);
            // The window is back to its own procedure.
            EXPECT_EQ(Send(os::WM_KEYDOWN, 65, 0), 0);
        }
    }
}

TEST_F(WidgetTest, ASecondManagerIsRefusedAndTheFirstKeepsWorking) {
    // Errors from building the fixture must not be counted, since the test expects exactly one.
    core().ClearErrors();
    WidgetManager* second = new WidgetManager();
    // An assertion that stops the test, because the lines below index the first error.
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "WidgetManager::WidgetManager: Multiple instances.");
    EXPECT_EQ(core().Errors()[0].severity, 1);
    EXPECT_EQ(core().Errors()[0].file, "clientshell\\gui_widgetbase");
    EXPECT_EQ(WidgetManager::Get(), manager);
    // The refused manager doesn't take the screen's size, and deleting it must not unregister the
    // first one or take the window's input away from it.
    EXPECT_EQ(second->GetRect().w, 0);
    delete second;
    EXPECT_EQ(WidgetManager::Get(), manager);
    // Sends a real key through the window to show that input still runs to the first manager after
    // the second was destroyed.
    manager->SetFocus(a1);
    a1->takes = 1;
    log.clear();
    EXPECT_EQ(Send(os::WM_KEYDOWN, 65, 0), 1);
    EXPECT_EQ(Take(), (Log{"a1 KeyDown 65"}));
}

TEST_F(WidgetTest, WithoutAWindowHandleTheManagerGetsNoInput) {
    delete manager;
    manager = nullptr;
    EXPECT_EQ(WidgetManager::Get(), nullptr);
    // Set only once the fixture's own manager is gone, so that the failure applies to the manager
    // built below. That one still registers itself and covers the screen; it just has no window to
    // take input from.
    engine.SetWindowHandleFails(true);
    core().ClearErrors();
    // Stored in the fixture's member so that TearDown frees it along with the probe added below.
    manager = new WidgetManager();
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "WidgetManager::WidgetManager: Couldn't get main window handle.");
    EXPECT_EQ(core().Errors()[0].severity, 2);
    EXPECT_EQ(WidgetManager::Get(), manager);
    EXPECT_EQ(manager->GetRect().w, 640);
    Probe* c = new Probe("c", manager, kOn, {0, 0, 10, 10}, &log);
    c->takes = 1;
    EXPECT_EQ(manager->CommandOn(3), 1);  // commands come from the shell, not the window
    log.clear();
    EXPECT_EQ(Send(os::WM_KEYDOWN, 65, 0), 0);
    Mouse(os::WM_LBUTTONDOWN, 5, 5);
    EXPECT_TRUE(log.empty());
    engine.SetWindowHandleFails(false);
}

}  // namespace widgets_test

namespace widgets_shell_test {

// Adds nothing to the shell fixture and only gives these tests a suite name of their own.
class DesktopWidgetTest : public kntest::ClientShellTest {};

// The GUI root is the one manager: it covers the screen, holds the player-info
// window hidden, takes the game window's keys while it lives and gives the
// window back when the shell goes.
TEST_F(DesktopWidgetTest, TheGuiRootIsTheManagerOfTheGameWindow) {
    ASSERT_EQ(Start(), RESULT_OK);
    // A fatal check, because the root is dereferenced right after it.
    ASSERT_NE(g_pDesktop, nullptr);
    EXPECT_EQ(WidgetManager::Get(), g_pDesktop);
    EXPECT_EQ(g_pDesktop->GetRect().w, g_GuiCanvas.screenWidth);
    EXPECT_EQ(g_pDesktop->GetRect().h, g_GuiCanvas.screenHeight);
    ASSERT_NE(g_pPlayerInfoWindow, nullptr);
    EXPECT_EQ(g_pDesktop->GetLastChild(), g_pPlayerInfoWindow);
    EXPECT_FALSE(g_pPlayerInfoWindow->IsVisible());

    // Declared in the test body, and the shell is deleted before it goes out of scope, so the
    // probe never holds a dangling log.
    widgets_test::Log log;
    // Added last, so it comes after the player-info window and is the first child a last-to-first
    // route asks. The root owns it, and DeleteShell frees it with the rest.
    auto* taker = new widgets_test::Probe("t", g_pDesktop, widgets_test::kOn, {0, 0, 10, 10}, &log);
    taker->takes = 1;
    // Off the splash, which keeps every key while it shows.
    GUI_SetScreen(kScreenTitle);
    EXPECT_EQ(windows().SendMessageA(os::WM_KEYDOWN, 'A', 0), 1);
    EXPECT_EQ(log, (widgets_test::Log{"t KeyDown 65"}));
    // Ends the root's life. Afterwards no manager is registered and the same key gets 0, so the
    // window no longer calls into the freed tree.
    DeleteShell();
    EXPECT_EQ(WidgetManager::Get(), nullptr);
    EXPECT_EQ(windows().SendMessageA(os::WM_KEYDOWN, 'A', 0), 0);
}

}  // namespace widgets_shell_test
