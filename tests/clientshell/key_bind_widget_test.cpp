// Key-binding cells through the stand-in's input tracking: the wait a click
// starts, the lines that bind and unbind keys, buttons and the wheel, the
// keys that bind nothing, the lockout, the registry's limit, names read from
// the engine's records, the display names of two keyboard layouts, drawing.
#include "clientshell/key_bind_widget.h"

#include <cstring>
#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_cursor.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace key_bind_widget_test {

using Event = standin::ClientEngine::TrackedEvent;
using Lines = std::vector<std::string>;

constexpr int32_t kForward = 0, kBackward = 1, kLeft = 2, kJump = 8, kCrouch = 13;
constexpr int32_t kSoundAccept = 24, kSoundEnter = 60;

Event KeyEvent(const char* name, uint8_t number) { return Event{1, "", 8, name, number, 1}; }
Event Button(const char* name, uint8_t number) { return Event{2, "", 9, name, number, 0x80}; }
Event WheelTurn(int32_t value) { return Event{2, "", 3, "Z-axis", 2, value}; }

class KeyBindTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        KeyBindWidget::ResetModuleState();
        windows().SetKeyboardLayout(os::HeadlessWindows::UsKeyboard());
    }
    void TearDown() override {
        KeyBindWidget::ResetModuleState();
        windows().SetKeyboardLayout(os::HeadlessWindows::UsKeyboard());
        WidgetLibTest::TearDown();
    }

    // A registered cell for the action, the n-th in a column of cells.
    KeyBindWidget* Make(int32_t commandId) {
        const Rect rect{100, 40 + 30 * KeyBindRegistry::Count(), 120, 24};
        auto* cell = new KeyBindWidget(parent, WIDGET_VISIBLE, &rect, commandId, 0);
        cell->SetAction(commandId);
        EXPECT_TRUE(KeyBindRegistry::Add(cell));
        return cell;
    }
    static void Press(const KeyBindWidget* cell) {
        const Rect& r = cell->GetRect();
        Click(r.x + 5, r.y + 5);
    }
    // One frame at the frame time, the events queued first; the lines run during it.
    Lines Step(const std::vector<Event>& events = {}, float frameTime = 0.05f) {
        for (const Event& event : events) engine.QueueTrackedInput(event);
        core().SetFrameTime(frameTime);
        engine.ClearConsoleRuns();
        Frame();
        return engine.ConsoleRuns();
    }
    // Binds the cell to the event (a fresh wait, one frame, the lockout run out).
    void Bind(KeyBindWidget* cell, const Event& event) {
        Press(cell);
        ASSERT_TRUE(cell->IsWaiting());
        Step({event});
        ASSERT_FALSE(cell->IsWaiting());
        Step({}, 1.0f);
        TakeSounds();
    }
};

TEST_F(KeyBindTest, ClickStartsAModalWaitUnlessTrackingFails) {
    KeyBindWidget* cell = Make(kForward);
    EXPECT_EQ(cell->GetFlags(), WIDGET_VISIBLE | WIDGET_ENABLED);
    EXPECT_FALSE(cell->IsBound());

    engine.SetInputTrackingFails(true);
    Press(cell);
    EXPECT_FALSE(cell->IsWaiting());
    EXPECT_EQ(engine.TrackingCalls(), (Lines{"StartInputTracking 3 8", "EndInputTracking"}));
    EXPECT_EQ(manager->GetDefaultFocus(), manager);

    engine.SetInputTrackingFails(false);
    engine.ClearTrackingCalls();
    const Rect& r = cell->GetRect();
    RightDown(r.x + 5, r.y + 5);
    RightUp(r.x + 5, r.y + 5);
    EXPECT_TRUE(cell->IsWaiting());
    EXPECT_TRUE(engine.InputTracking());
    EXPECT_EQ(manager->GetDefaultFocus(), cell);
    // A second click while waiting starts nothing more.
    Press(cell);
    EXPECT_EQ(engine.TrackingCalls(), (Lines{"StartInputTracking 3 8"}));

    // Nothing tracked yet: the wait goes on, frame after frame.
    EXPECT_EQ(Step(), Lines{});
    EXPECT_TRUE(cell->IsWaiting());
    Step({KeyEvent("A", 30)});
    EXPECT_FALSE(cell->IsWaiting());
    EXPECT_FALSE(engine.InputTracking());
    EXPECT_EQ(manager->GetDefaultFocus(), manager);
}

// The first registered holder gives the key up, then the cell its own key, then the new line.
TEST_F(KeyBindTest, AKeyServesOneActionOnly) {
    KeyBindWidget* a = Make(kForward);
    KeyBindWidget* b = Make(kBackward);
    Bind(a, KeyEvent("K", 37));
    Bind(b, KeyEvent("S", 31));
    EXPECT_STREQ(b->GetKeyName(), "S");

    Press(b);
    EXPECT_EQ(Step({KeyEvent("K", 37)}), (Lines{
                                         "rangebind \"Keyboard\" \"K\" 0.0 0.0 \"NoAction\"",
                                         "rangebind \"Keyboard\" \"S\" 0.0 0.0 \"NoAction\"",
                                         "rangebind \"Keyboard\" \"##37\" 0.0 0.0 \"Backward\"",
                                     }));
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{kSoundAccept}));
    EXPECT_FALSE(a->IsBound());
    EXPECT_STREQ(a->GetDeviceName(), "");
    EXPECT_STREQ(b->GetKeyName(), "K");
    EXPECT_STREQ(b->GetDeviceName(), "Keyboard");
    EXPECT_FLOAT_EQ(b->GetLockout(), 0.2f);

    // The same name on another device is another key; a mouse button binds by its number.
    Step({}, 1.0f);
    Press(a);
    EXPECT_EQ(Step({Button("K", 3)}), (Lines{"rangebind \"Mouse\" \"##3\" 0.0 0.0 \"Forward\""}));
    EXPECT_STREQ(b->GetKeyName(), "K");
    EXPECT_STREQ(a->GetDeviceName(), "Mouse");
}

// A profile may put one key, or one wheel direction, on several actions: the
// page then shows it on each of their cells. Binding it anew takes it from all
// of them, so that none goes on showing it and none later clears it from the
// action that now has it.
TEST_F(KeyBindTest, EveryCellShowingTheKeyGivesItUp) {
    KeyBindWidget* left = Make(kLeft);
    KeyBindWidget* jump = Make(kJump);
    KeyBindWidget* forward = Make(kForward);
    left->ShowBinding("Space", "Keyboard", 0.0f, 0.0f);
    jump->ShowBinding("Space", "Keyboard", 0.0f, 0.0f);
    Press(forward);
    const Lines lines = Step({KeyEvent("Space", 57)});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "rangebind \"Keyboard\" \"##57\" 0.0 0.0 \"Forward\"");
    EXPECT_FALSE(left->IsBound());
    EXPECT_FALSE(jump->IsBound());
    Step({}, 1.0f);
    // Jump takes another key: Space stays with Forward.
    Press(jump);
    EXPECT_EQ(Step({KeyEvent("J", 36)}), (Lines{"rangebind \"Keyboard\" \"##36\" 0.0 0.0 \"Jump\""}));
    EXPECT_STREQ(forward->GetKeyName(), "Space");

    // The same with two cells on the wheel's positive direction.
    KeyBindWidget* back = Make(kBackward);
    left->ShowBinding("Z-axis", "Mouse", 0.001f, 9999.0f);
    forward->ShowBinding("Z-axis", "Mouse", 0.001f, 9999.0f);
    Step({}, 1.0f);
    Press(back);
    const Lines wheel = Step({WheelTurn(120)});
    ASSERT_FALSE(wheel.empty());
    EXPECT_EQ(wheel.back(), "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Backward\" -9999.0 -0.001 \"NoAction\"");
    EXPECT_FALSE(left->IsBound());
    EXPECT_FALSE(forward->IsBound());
    EXPECT_FLOAT_EQ(back->GetRangeLow(), 0.001f);
}

TEST_F(KeyBindTest, EscapeAndFunctionKeysEndTheWaitAndBindNothing) {
    KeyBindWidget* cell = Make(kJump);
    Bind(cell, KeyEvent("J", 36));
    struct Case {
        Event event;
        bool ends;
    };
    const Case cases[] = {
        {KeyEvent("Esc", 1), true},      {KeyEvent("ESC", 1), true},     {KeyEvent("F1", 59), true},
        {KeyEvent("F12", 88), true},     {Button("Fx", 7), true},   {Event{1, "", 3, "X-axis", 0, 5}, false},
        {Event{1, "", 5, "POV", 0, 1}, false},                 {Event{1, "", 8, "Q", 16, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.objectName);
        Press(cell);
        TakeSounds();
        EXPECT_EQ(Step({c.event}), Lines{});
        EXPECT_EQ(cell->IsWaiting(), !c.ends);
        EXPECT_EQ(TakeSounds(), c.ends ? std::vector<int32_t>{kSoundAccept} : std::vector<int32_t>{});
        EXPECT_STREQ(cell->GetKeyName(), "J");
        if (!c.ends) Step({KeyEvent("Esc", 1)});
        Step({}, 1.0f);
    }
    // "F" alone is a key like any other.
    Press(cell);
    EXPECT_EQ(Step({KeyEvent("F", 33)}).back(), "rangebind \"Keyboard\" \"##33\" 0.0 0.0 \"Jump\"");
}

// Every accepted event of a batch binds; the last one wins.
TEST_F(KeyBindTest, TheLastAcceptedEventOfABatchWins) {
    KeyBindWidget* cell = Make(kLeft);
    Press(cell);
    TakeSounds();
    EXPECT_EQ(Step({KeyEvent("A", 30), KeyEvent("B", 48), KeyEvent("Esc", 1)}),
              (Lines{"rangebind \"Keyboard\" \"##30\" 0.0 0.0 \"Left\"",
                     "rangebind \"Keyboard\" \"A\" 0.0 0.0 \"NoAction\"",
                     "rangebind \"Keyboard\" \"##48\" 0.0 0.0 \"Left\""}));
    EXPECT_STREQ(cell->GetKeyName(), "B");
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{kSoundAccept, kSoundAccept, kSoundAccept}));
}

TEST_F(KeyBindTest, TheLockoutSwallowsKeysAndClicks) {
    KeyBindWidget* cell = Make(kForward);
    Press(cell);
    Step({KeyEvent("W", 17)});
    EXPECT_EQ(cell->OnKeyDown('W'), 1);
    Step({}, 0.15f);
    Press(cell);
    EXPECT_FALSE(cell->IsWaiting());
    Step({}, 0.06f);
    EXPECT_FLOAT_EQ(cell->GetLockout(), 0.0f);
    EXPECT_EQ(cell->OnKeyDown('W'), 0);
    Press(cell);
    EXPECT_TRUE(cell->IsWaiting());
}

TEST_F(KeyBindTest, TheSemicolonKeyIsClearedByItsNumber) {
    KeyBindWidget* cell = Make(kForward);
    Bind(cell, KeyEvent(";", 39));
    engine.ClearConsoleRuns();
    cell->ClearBinding();
    EXPECT_EQ(engine.ConsoleRuns(), (Lines{"rangebind \"Keyboard\" \"##39\" 0.0 0.0 \"NoAction\""}));
    // Each line is also shown on the console.
    const auto& shown = core().ConsoleLines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "rangebind \"Keyboard\" \"##39\" 0.0 0.0 \"NoAction\"");
    engine.ClearConsoleRuns();
    cell->ClearBinding();
    EXPECT_EQ(engine.ConsoleRuns(), Lines{});
}

TEST_F(KeyBindTest, TheWheelBindsBothDirectionsOnOneLine) {
    KeyBindWidget* up = Make(kForward);
    KeyBindWidget* down = Make(kBackward);
    KeyBindWidget* c = Make(kJump);
    const std::string mouseZ = "rangebind \"Mouse\" \"Z-axis\" 0.0 0.0 \"NoAction\"";

    Press(up);
    EXPECT_EQ(Step({WheelTurn(120)}),
              (Lines{"rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Forward\" -9999.0 -0.001 \"NoAction\""}));
    EXPECT_FLOAT_EQ(up->GetRangeLow(), 0.001f);
    EXPECT_FLOAT_EQ(up->GetRangeHigh(), 9999.0f);
    Step({}, 1.0f);
    Press(down);
    EXPECT_EQ(Step({WheelTurn(-120)}),
              (Lines{mouseZ, "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Forward\" -9999.0 -0.001 \"Backward\""}));
    Step({}, 1.0f);

    // Towards the user on C: C takes the negative direction, the positive stays.
    Press(c);
    EXPECT_EQ(Step({WheelTurn(-1)}),
              (Lines{mouseZ, mouseZ, "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Forward\" -9999.0 -0.001 \"Jump\""}));
    EXPECT_FALSE(down->IsBound());
    EXPECT_STREQ(up->GetKeyName(), "Z-axis");
    EXPECT_FLOAT_EQ(c->GetRangeLow(), -9999.0f);
    EXPECT_FLOAT_EQ(c->GetRangeHigh(), -0.001f);
    Step({}, 1.0f);

    // The positive cell turning the other way cannot hold both: the positive direction is left empty.
    Press(up);
    EXPECT_EQ(Step({WheelTurn(0x8000 - 0x10000)}),
              (Lines{mouseZ, mouseZ, "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"NoAction\" -9999.0 -0.001 \"Forward\""}));
    EXPECT_FALSE(c->IsBound());
    EXPECT_FLOAT_EQ(up->GetRangeHigh(), -0.001f);

    // Without the mouse's name nothing happens and the wait goes on.
    Step({}, 1.0f);
    Press(c);
    engine.SetDeviceNameFails(true);
    EXPECT_EQ(Step({WheelTurn(1)}), Lines{});
    EXPECT_TRUE(c->IsWaiting());
    // A key is still accepted, but binds nothing.
    EXPECT_EQ(Step({KeyEvent("A", 30)}), Lines{});
    EXPECT_FALSE(c->IsWaiting());
    EXPECT_FALSE(c->IsBound());
}

// A wheel cell that takes a key clears the wheel with its own line; the other
// direction, still shown on its cell, is bound again.
TEST_F(KeyBindTest, AWheelCellTakingAKeyLeavesTheOtherDirectionBound) {
    KeyBindWidget* up = Make(kForward);
    KeyBindWidget* down = Make(kBackward);
    const std::string mouseZ = "rangebind \"Mouse\" \"Z-axis\" 0.0 0.0 \"NoAction\"";
    Bind(up, WheelTurn(120));
    Bind(down, WheelTurn(-120));
    for (KeyBindWidget* cell : {up, down}) {
        SCOPED_TRACE(cell->GetActionName());
        Press(cell);
        const bool positive = cell == up;
        EXPECT_EQ(Step({KeyEvent("K", 37)}),
                  (Lines{mouseZ,
                         positive ? "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"NoAction\" -9999.0 -0.001 \"Backward\""
                                  : "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Forward\" -9999.0 -0.001 \"NoAction\"",
                         std::string("rangebind \"Keyboard\" \"##37\" 0.0 0.0 \"") + cell->GetActionName() + "\""}));
        KeyBindWidget* other = positive ? down : up;
        EXPECT_STREQ(other->GetKeyName(), "Z-axis");
        Step({}, 1.0f);
        Bind(cell, WheelTurn(positive ? 120 : -120));
    }
    // Alone on the wheel, its clear line is all.
    Bind(down, KeyEvent("D", 32));
    Press(up);
    EXPECT_EQ(Step({KeyEvent("U", 22)}), (Lines{mouseZ, "rangebind \"Keyboard\" \"##22\" 0.0 0.0 \"Forward\""}));
}

// A wheel direction whose action's cell shows nothing (its page not shown
// yet) keeps the engine's action when the wheel's line sets both directions:
// a cell taking the other direction, or giving its own up, must not take it.
TEST_F(KeyBindTest, TheWheelKeepsADirectionNoCellShows) {
    constexpr int32_t kNextInv = 48;
    KeyBindWidget* forward = Make(kForward);
    Make(kNextInv);  // on a page not loaded: unbound
    const std::string mouseZ = "rangebind \"Mouse\" \"Z-axis\" 0.0 0.0 \"NoAction\"";
    struct Case {
        const char* name;
        std::vector<int32_t> commands;  // the engine's actions on the wheel
        std::vector<std::pair<float, float>> ranges;
        bool forwardShowsUp;  // the Forward cell shows the positive direction
        Event event;
        Lines lines;
    };
    const Case cases[] = {
        {"taking the other direction", {kNextInv}, {{-9999.0f, -0.001f}}, false, WheelTurn(120),
         {"rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Forward\" -9999.0 -0.001 \"NextInv\""}},
        {"giving its own up", {kForward, kNextInv}, {{0.001f, 9999.0f}, {-9999.0f, -0.001f}}, true, KeyEvent("K", 37),
         {mouseZ, "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"NoAction\" -9999.0 -0.001 \"NextInv\"",
          "rangebind \"Keyboard\" \"##37\" 0.0 0.0 \"Forward\""}},
        // Its own action on the other direction is not kept: a cell holds one.
        {"its own action on the other side", {kForward}, {{-9999.0f, -0.001f}}, false, WheelTurn(120),
         {"rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Forward\" -9999.0 -0.001 \"NoAction\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.SetDeviceBindings(2, {{"Z-axis", c.commands, "Mouse", c.ranges}});
        if (c.forwardShowsUp)
            forward->ShowBinding("Z-axis", "Mouse", 0.001f, 9999.0f);
        else
            forward->ShowBinding("", "", 0.0f, 0.0f);
        Press(forward);
        EXPECT_EQ(Step({c.event}), c.lines);
        EXPECT_EQ(engine.LiveBindingLists(), 0);
        Step({}, 1.0f);
    }
}

// A key or wheel direction that a profile put on several actions: one of
// their cells taking something else clears it with a line that takes it from
// all of them, so the first other cell still showing it is bound to it again
// and any further one is cleared.
TEST_F(KeyBindTest, ACellLeavingASharedKeyLeavesItToTheNextCellShowingIt) {
    KeyBindWidget* left = Make(kLeft);
    KeyBindWidget* jump = Make(kJump);
    KeyBindWidget* crouch = Make(kCrouch);
    KeyBindWidget* back = Make(kBackward);
    const std::string clearSpace = "rangebind \"Keyboard\" \"Space\" 0.0 0.0 \"NoAction\"";
    left->ShowBinding("Space", "Keyboard", 0.0f, 0.0f);
    jump->ShowBinding("Space", "Keyboard", 0.0f, 0.0f);
    Press(jump);
    EXPECT_EQ(Step({KeyEvent("J", 36)}), (Lines{clearSpace, "rangebind \"Keyboard\" \"Space\" 0.0 0.0 \"Left\"",
                                                "rangebind \"Keyboard\" \"##36\" 0.0 0.0 \"Jump\""}));
    EXPECT_STREQ(left->GetKeyName(), "Space");
    Step({}, 1.0f);

    // Three on the key, the cell leaving it for the wheel: the third is cleared.
    jump->ShowBinding("Space", "Keyboard", 0.0f, 0.0f);
    crouch->ShowBinding("Space", "Keyboard", 0.0f, 0.0f);
    Press(jump);
    EXPECT_EQ(Step({WheelTurn(120)}),
              (Lines{clearSpace, clearSpace, "rangebind \"Keyboard\" \"Space\" 0.0 0.0 \"Left\"",
                     "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Jump\" -9999.0 -0.001 \"NoAction\""}));
    EXPECT_STREQ(left->GetKeyName(), "Space");
    EXPECT_FALSE(crouch->IsBound());
    Step({}, 1.0f);

    // Two cells on the wheel's positive direction, one on the negative.
    left->ShowBinding("Z-axis", "Mouse", 0.001f, 9999.0f);
    back->ShowBinding("Z-axis", "Mouse", -9999.0f, -0.001f);
    Press(left);
    EXPECT_EQ(Step({KeyEvent("L", 38)}),
              (Lines{"rangebind \"Mouse\" \"Z-axis\" 0.0 0.0 \"NoAction\"",
                     "rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"Jump\" -9999.0 -0.001 \"Backward\"",
                     "rangebind \"Keyboard\" \"##38\" 0.0 0.0 \"Left\""}));
    EXPECT_FLOAT_EQ(jump->GetRangeLow(), 0.001f);
    EXPECT_FLOAT_EQ(back->GetRangeLow(), -9999.0f);
}

// The engine fills name fields to the end without a terminator; the cell ends them itself.
TEST_F(KeyBindTest, NamesEndWithinTheirFields) {
    KeyBindWidget* cell = Make(kForward);
    const std::string longKey(80, 'k');
    const std::string longDevice(200, 'd');
    engine.SetDeviceName(1, longDevice);
    std::vector<uint8_t> record =
        standin::ClientEngine::BuildTrackedRecord(Event{1, longDevice, 8, longKey, 0xff, -1});
    EXPECT_EQ(record[EngineClient::kTrackObjectName + EngineClient::kTrackObjectNameSize - 1], 'k');
    EXPECT_EQ(record[EngineClient::kTrackDeviceName + EngineClient::kTrackDeviceNameSize - 1], 'd');
    Press(cell);
    engine.QueueTrackedRecord(record);
    const Lines lines = Step();
    EXPECT_EQ(std::string(cell->GetKeyName()), std::string(63, 'k'));
    EXPECT_EQ(std::string(cell->GetDeviceName()), std::string(63, 'd'));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "rangebind \"" + longDevice + "\" \"##255\" 0.0 0.0 \"Forward\"");

    // The same key comes again to another cell: found, although its names filled their fields.
    KeyBindWidget* other = Make(kBackward);
    Step({}, 1.0f);
    Press(other);
    engine.QueueTrackedRecord(record);
    EXPECT_EQ(Step().front(), "rangebind \"" + std::string(63, 'd') + "\" \"" + std::string(63, 'k') +
                                  "\" 0.0 0.0 \"NoAction\"");
    EXPECT_FALSE(cell->IsBound());
}

TEST_F(KeyBindTest, TheRegistryHoldsAHundredCells) {
    std::vector<KeyBindWidget*> cells;
    for (int32_t i = 0; i < KeyBindRegistry::kCapacity; ++i) {
        cells.push_back(new KeyBindWidget(parent, 0, nullptr, kForward, 0));
        ASSERT_TRUE(KeyBindRegistry::Add(cells.back()));
    }
    core().ClearConsoleLines();
    auto* extra = new KeyBindWidget(parent, 0, nullptr, kJump, 0);
    EXPECT_FALSE(KeyBindRegistry::Add(extra));
    EXPECT_EQ(KeyBindRegistry::Count(), 100);
    EXPECT_EQ(core().ConsoleLines(), (Lines{"Key-binding cell for command 8 not registered: all 100 cells in use"}));
    EXPECT_EQ(KeyBindRegistry::Get(99), cells[99]);
    EXPECT_EQ(KeyBindRegistry::Get(100), nullptr);
    EXPECT_EQ(KeyBindRegistry::Get(-1), nullptr);
    // A cell destroyed leaves the table, the others keep their order.
    delete cells[10];
    EXPECT_EQ(KeyBindRegistry::Count(), 99);
    EXPECT_EQ(KeyBindRegistry::Get(10), cells[11]);
    EXPECT_TRUE(KeyBindRegistry::Add(extra));
}

TEST_F(KeyBindTest, DisplayNamesFollowTheKeyboardLayout) {
    struct Case {
        const char* name;
        size_t size;
        const char* us;
        const char* german;
    };
    const Case cases[] = {
        {"a", 8, "A", "A"},           {"y", 8, "Y", "Z"},         {"Z", 8, "Z", "Y"},
        {";", 8, ";", "\xd6"},        {"[", 8, "[", "\xdc"},      {"`", 8, "`", "^"},
        {"\x19", 8, "Y", "Z"},        {"\t", 8, "\t", "\t"},      {"\x03", 8, "\x03", "\x03"},
        {"\x7f", 8, "\x08", "\x08"},  {"\xe4", 8, "\xe4", "\xe4"}, {"Left Shift", 5, "Left", "Left"},
        {"Enter", 64, "Enter", "Enter"}, {"a", 1, "", ""},       {"", 8, "", ""},
    };
    for (const bool german : {false, true}) {
        windows().SetKeyboardLayout(german ? os::HeadlessWindows::GermanKeyboard()
                                           : os::HeadlessWindows::UsKeyboard());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (german ? "German " : "US ") << static_cast<int>(c.name[0]));
            char out[64];
            std::memset(out, '#', sizeof(out));
            GetKeyDisplayName(out, c.name, c.size);
            EXPECT_STREQ(out, german ? c.german : c.us);
        }
    }

    // The engine's own names are what the cells store and compare; the console shows the display name.
    KeyBindWidget* a = Make(kForward);
    KeyBindWidget* b = Make(kBackward);
    Bind(a, KeyEvent("Y", 21));
    core().ClearConsoleLines();
    Press(b);
    Step({KeyEvent("Y", 21)});
    EXPECT_FALSE(a->IsBound());
    EXPECT_STREQ(b->GetKeyName(), "Y");
    ASSERT_FALSE(core().ConsoleLines().empty());
    EXPECT_EQ(core().ConsoleLines()[1], "Z");
}

TEST_F(KeyBindTest, DrawingShowsTheWaitTheKeyOrTheWheelDirection) {
    using gui_draw_lines::Fill;
    using gui_draw_lines::Outline;
    using gui_draw_lines::Text;
    gui_draw_lines::TextTrace::Start(&engine);
    KeyBindWidget* cell = Make(kForward);
    const Rect r = cell->GetRect();
    auto frame = [&]() {
        gui_draw_lines::TextTrace::Texts().clear();
        Step({}, 1.0f);
        return gui_draw_lines::Describe(engine);
    };
    auto expect = [&](uint32_t fill, const char* text, int32_t flags) {
        return Lines{Fill(r.x, r.y, r.w, r.h, fill), Outline(r.x, r.y, r.w, r.h, 0xff2e2e2eu),
                     Text(text, r.x, r.y, r.w, r.h, 0xffffffffu, flags)};
    };
    EXPECT_EQ(frame(), expect(0x803ca9b0u, "???", 5));
    Press(cell);
    EXPECT_EQ(frame(), expect(0xff3a7ba8u, "???", 5));
    Step({KeyEvent("Left Shift", 42)});
    EXPECT_EQ(frame(), expect(0x803ca9b0u, "Left Shift", 0x15));
    Bind(cell, WheelTurn(3));
    EXPECT_EQ(frame(), expect(0x803ca9b0u, "Wheel up", 5));
    Bind(cell, WheelTurn(-3));
    EXPECT_EQ(frame(), expect(0x803ca9b0u, "Wheel down", 5));
    gui_draw_lines::TextTrace::Stop();
}

TEST_F(KeyBindTest, HoverPlaysASoundAndTellsTheParent) {
    KeyBindWidget* cell = Make(kJump);
    parent->Take();
    const Rect& r = cell->GetRect();
    Move(r.x + 3, r.y + 3);
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{kSoundEnter}));
    EXPECT_EQ(parent->Take(), (std::vector<kntest::Notice>{{kJump, 0, 0, 0}}));
}

// In the client: a press lifts the mask of the mouse bindings at once and the
// digit keys' at the next frame; a profile change clears every cell.
class KeyBindShellTest : public kntest::ClientShellTest {};

TEST_F(KeyBindShellTest, PressUnmasksAndAProfileChangeClearsEveryCell) {
    ASSERT_EQ(Start(), RESULT_OK);
    engine.SetDeviceBindings(2, {{"Mouse1", {5}}});
    engine.SetDeviceBindings(1, {{"3", {42}}});
    shell->MaskMouseBindings();
    shell->MaskDigitKeyCommands();
    ASSERT_TRUE(g_MaskedCommands.Test(5) && g_MaskedCommands.Test(42));
    const Rect rect{10, 10, 100, 20};
    KeyBindWidget* cells[2] = {new KeyBindWidget(g_pDesktop, WIDGET_VISIBLE, &rect, kForward, 0),
                               new KeyBindWidget(g_pDesktop, WIDGET_VISIBLE, &rect, kJump, 0)};
    const Event keys[2] = {KeyEvent("W", 17), KeyEvent("Space", 57)};
    for (int i = 0; i < 2; ++i) {
        cells[i]->SetAction(i ? kJump : kForward);
        ASSERT_TRUE(KeyBindRegistry::Add(cells[i]));
        cells[i]->OnLButtonDown(1, 15, 15);
        ASSERT_TRUE(cells[i]->IsWaiting());
        if (i == 0) {
            EXPECT_FALSE(g_MaskedCommands.Test(5));
            EXPECT_TRUE(g_MaskedCommands.Test(42));
        }
        engine.QueueTrackedInput(keys[i]);
        cells[i]->Draw(nullptr, rect);
        ASSERT_STREQ(cells[i]->GetKeyName(), i ? "Space" : "W");
    }
    engine.runLines.clear();
    shell->ChangeProfile();
    const std::vector<std::string> cleared = {"rangebind \"Keyboard\" \"W\" 0.0 0.0 \"NoAction\"",
                                              "rangebind \"Keyboard\" \"Space\" 0.0 0.0 \"NoAction\""};
    ASSERT_GE(engine.runLines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(engine.runLines.begin(), engine.runLines.begin() + 2), cleared);
    EXPECT_FALSE(cells[0]->IsBound() || cells[1]->IsBound());
}

// Under the GUI cursor the mouse's commands are held back again once the wait
// ends, however it ends: a click on a menu after a binding fires nothing.
TEST_F(KeyBindShellTest, TheCursorHoldsTheMouseCommandsAgainAfterTheWait) {
    ASSERT_EQ(Start(), RESULT_OK);
    engine.SetDeviceBindings(2, {{"Mouse1", {5}}});
    const Rect rect{10, 10, 100, 20};
    auto* cell = new KeyBindWidget(g_pDesktop, WIDGET_VISIBLE, &rect, kJump, 0);
    cell->SetAction(kJump);
    ASSERT_TRUE(KeyBindRegistry::Add(cell));
    for (const bool cursor : {true, false}) {
        for (const Event& end : {KeyEvent("Space", 57), KeyEvent("Esc", 1)}) {
            SCOPED_TRACE(std::string(cursor ? "cursor, " : "no cursor, ") + end.objectName);
            GuiCursor::SetActive(cursor);
            ASSERT_EQ(g_MaskedCommands.Test(5), cursor);
            cell->OnLButtonDown(1, 15, 15);
            ASSERT_TRUE(cell->IsWaiting());
            EXPECT_FALSE(g_MaskedCommands.Test(5));
            engine.QueueTrackedInput(end);
            cell->Draw(nullptr, rect);
            ASSERT_FALSE(cell->IsWaiting());
            EXPECT_EQ(g_MaskedCommands.Test(5), cursor);
            core().SetFrameTime(1.0f);
            cell->Draw(nullptr, rect);  // the lockout runs out
        }
    }
    GuiCursor::SetActive(false);
}

}  // namespace key_bind_widget_test
