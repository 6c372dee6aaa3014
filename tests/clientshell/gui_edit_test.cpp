// Edit lines, text fields and the chat and console prompt, driven through the
// game window: typing and its notifications, the character limit, the caret
// and overflow drawing, key-downs taken without the focus, and the prompt's
// channels, sending and closing.
#include <cmath>
#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_edit.h"
#include "clientshell/seam_trace.h"
#include "common/message_ids.h"
#include "platform/standin/software_canvas.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_edit_test {

using kntest::Notice;
using Strings = std::vector<std::string>;

Strings& Trace() {
    static Strings lines;
    return lines;
}
void Record(const char* call) { Trace().emplace_back(call); }

// The traced calls that start with one of the prefixes.
Strings CallsOf(const Strings& prefixes) {
    Strings out;
    for (const std::string& line : Trace())
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// A widget that notes the keys routed to it and takes them or not.
class KeyNoter : public Widget {
public:
    KeyNoter(Widget* parent, const Rect& rect, int32_t takes)
        : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect), m_Takes(takes) {}
    int32_t OnKeyDown(int32_t key) override {
        keys.push_back(key);
        return m_Takes;
    }
    std::vector<int32_t> keys;

private:
    int32_t m_Takes;
};

class EditTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        Trace().clear();
        g_pfnClientSeamTrace = &Record;
    }
    void TearDown() override {
        g_pfnClientSeamTrace = nullptr;
        ConsolePrompt::ResetModuleState();
        WidgetLibTest::TearDown();
    }

    // Each character after its key-down, as the window delivers them.
    static void Press(int32_t character, int32_t repeat = 1) {
        Key(character == 8 || character == 13 || character == 27 ? character : 0x41);
        Char(character, repeat);
    }
    static void Typing(const std::string& text) {
        for (char c : text) Press(static_cast<unsigned char>(c));
    }
    static int32_t Width(const std::string& text) { return g_pBodyFont->GetTextWidth(text.c_str()); }

    // The ways a text reaches a field.
    struct TextEntry {
        const char* name;
        void (*enter)(TextField*, const std::string&);
    };
    static std::vector<TextEntry> TextEntries() {
        return {
            {"typed", [](TextField*, const std::string& t) { Typing(t); }},
            {"set", [](TextField* f, const std::string& t) { f->SetText(t.c_str()); }},
            {"fonts reloaded",
             [](TextField* f, const std::string& t) {
                 Typing(t);
                 f->BroadcastResourcesReloaded(0);
             }},
        };
    }

    TextField* Field(const Rect& rect, int32_t limit = 256) {
        auto* field = new TextField(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 9, 4);
        field->m_Limit = limit;
        return field;
    }
};

// Every printable character and every Backspace notifies a change, refused
// or not; the limit counts the terminator; a repeat count types that often.
TEST_F(EditTest, TypingNotifiesEachChangeWithinTheLimit) {
    struct Step {
        int32_t character, repeat;
    };
    struct Case {
        const char* name;
        int32_t limit;
        std::vector<Step> steps;
        std::string text;
        size_t changes;
    };
    const Case cases[] = {
        {"three, Backspace, one", 256, {{'a', 1}, {'b', 1}, {'c', 1}, {8, 1}, {'d', 1}}, "abd", 5},
        {"limit 5", 5, {{'a', 1}, {'b', 1}, {'c', 1}, {'d', 1}, {'e', 1}, {'f', 1}}, "abcd", 6},
        {"repeats", 256, {{'x', 3}, {'y', 0}, {8, 2}, {8, 5}}, "", 4},
        {"limit 1 takes nothing", 1, {{'a', 1}}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField* field = Field({100, 100, 300, 20}, c.limit);
        Click(110, 105);
        ASSERT_EQ(manager->GetFocus(), field);
        parent->Take();
        TakeSounds();
        for (const Step& step : c.steps) Press(step.character, step.repeat);
        EXPECT_EQ(std::string(field->m_Text), c.text);
        EXPECT_EQ(field->m_Length, static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(field->m_TextWidth, Width(c.text));
        EXPECT_EQ(parent->Take(), std::vector<Notice>(c.changes, Notice{9, 2, 0, 0}));
        EXPECT_TRUE(TakeSounds().empty()) << "characters past the limit are dropped silently";
        delete field;
    }
    // The full line: 255 characters, then nothing more.
    TextField* field = Field({100, 100, 300, 20});
    Click(110, 105);
    for (int i = 0; i < 20; ++i) Press('q', 15);
    EXPECT_EQ(field->m_Length, 255);
    EXPECT_EQ(std::string(field->m_Text), std::string(255, 'q'));
}

// Enter and Escape give the focus back to the default focus before notifying;
// an unfocused field types nothing; entering it notifies its hover id with sound 60.
TEST_F(EditTest, EnterEscapeAndHover) {
    TextField* field = Field({100, 100, 300, 20});
    Typing("ab");
    EXPECT_STREQ(field->m_Text, "");
    EXPECT_TRUE(parent->Take().empty());

    Move(110, 105);
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, 0, 0, 0}}));
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{60}));

    for (int32_t key : {13, 27}) {
        Click(110, 105);
        ASSERT_TRUE(field->m_Focused);
        parent->Take();
        Press(key);
        EXPECT_EQ(manager->GetFocus(), manager);
        EXPECT_FALSE(field->m_Focused);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{9, key == 13 ? 0 : 1, 0, 0}}));
    }
}

// A key-down routed through a window holding an enabled field stops at the
// field, focused or not; a widget met earlier in the route may take it first.
TEST_F(EditTest, AnEnabledFieldTakesKeyDownsWithoutTheFocus) {
    struct Case {
        bool fieldEnabled;
        int32_t frontTakes;
        size_t behindSees;
        intptr_t handled;
    };
    const Case cases[] = {{true, 0, 0, 1}, {false, 0, 1, 0}, {true, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fieldEnabled << " " << c.frontTakes);
        const Rect area{100, 100, 400, 200};
        auto* window = new Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &area);
        auto* behind = new KeyNoter(window, {100, 250, 50, 20}, 0);
        const Rect fieldRect{200, 250, 100, 20};
        auto* field = new TextField(window, WIDGET_VISIBLE | (c.fieldEnabled ? WIDGET_ENABLED : 0), &fieldRect, 9, -1);
        auto* front = new KeyNoter(window, {400, 250, 50, 20}, c.frontTakes);
        Click(120, 110);
        ASSERT_EQ(manager->GetFocus(), window);
        EXPECT_EQ(Send(os::WM_KEYDOWN, 0x41, 1), c.handled);
        EXPECT_EQ(front->keys.size(), 1u);
        EXPECT_EQ(behind->keys.size(), c.behindSees);
        Char('a');
        EXPECT_STREQ(field->m_Text, "");
        delete window;
    }
}

// Focused: the caret block after the text, or at the right edge with the
// text right-aligned in the room left for it; its alpha follows the time.
TEST_F(EditTest, CaretAndOverflowDrawing) {
    const int32_t space = g_pBodyFont->GetCharWidth(' ');
    const Rect rect{100, 100, 120, 20};
    const int32_t room = rect.w - (space + 2);
    const std::string shortText = "abc";
    std::string longText;
    while (Width(longText) <= room + 40) longText += 'W';
    struct Case {
        std::string text;
        float time;
        int32_t caretX;
        int32_t textWidth;
        int32_t flags;
        uint32_t caretAlpha;
    };
    const float peak = static_cast<float>(M_PI / 20.0);
    const Case cases[] = {
        {shortText, 0.0f, rect.x + Width(shortText) + 1, rect.w, TEXT_VCENTER | TEXT_RAW, 127},
        {longText, peak, rect.x + room + 1, room, TEXT_RIGHT | TEXT_VCENTER | TEXT_RAW, 255},
    };
    TextField* field = Field(rect);
    Click(rect.x + 1, rect.y + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        field->SetText(c.text.c_str());
        SetTime(c.time);
        Trace().clear();
        Frame();
        std::vector<standin::DrawCall> rects;
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "DrawPrimRects") rects.push_back(call);
        ASSERT_EQ(rects.size(), 2u) << "the focused fill and the caret";
        EXPECT_EQ(rects[0].vertices[0].colour, 0xc03ca9b0u);
        const DrawVertex& caret = rects[1].vertices[0];
        EXPECT_FLOAT_EQ(caret.x, static_cast<float>(c.caretX) - 0.5f);
        EXPECT_FLOAT_EQ(caret.y, static_cast<float>(rect.y + 1) - 0.5f);
        EXPECT_FLOAT_EQ(rects[1].vertices[2].x, static_cast<float>(c.caretX + space) - 0.5f);
        EXPECT_EQ(caret.colour, (c.caretAlpha << 24) | 0x00ffffffu);
        char expected[400];
        std::snprintf(expected, sizeof(expected), "DrawHelper::DrawText 1 %s %d %d %d %d ffffffff %d", c.text.c_str(),
                      rect.x, rect.y, c.textWidth, rect.h, c.flags);
        EXPECT_EQ(CallsOf({"DrawHelper::DrawText"}), Strings{expected});
    }
    // Unfocused and disabled: grey text over the plain fill, no caret.
    manager->SetFocus(nullptr);
    field->SetFlags(0, WIDGET_ENABLED);
    Trace().clear();
    Frame();
    char expected[400];
    std::snprintf(expected, sizeof(expected), "DrawHelper::DrawText 1 %s %d %d %d %d ff808080 %d", longText.c_str(),
                  rect.x, rect.y, rect.w, rect.h, TEXT_VCENTER | TEXT_RAW);
    EXPECT_EQ(CallsOf({"DrawHelper::DrawText"}), Strings{expected});
}

// Backslashes are drawn as they stand, so they count in the text's width
// however the text came in, and deleting every character brings the width
// back to 0 (the caret to the field's left edge).
TEST_F(EditTest, BackslashesCountInTheWidth) {
    const std::string text = "C:\\games\\kestrane\\\\a\\1b";
    int32_t drawn = 0;
    for (char c : text) drawn += g_pBodyFont->GetCharWidth(static_cast<uint8_t>(c));
    for (const TextEntry& c : TextEntries()) {
        SCOPED_TRACE(c.name);
        TextField* field = Field({100, 100, 300, 20});
        Click(110, 105);
        c.enter(field, text);
        EXPECT_STREQ(field->m_Text, text.c_str());
        EXPECT_EQ(field->m_TextWidth, drawn);
        Press(8, 15);
        Press(8, 15);
        EXPECT_EQ(field->m_Length, 0);
        EXPECT_EQ(field->m_TextWidth, 0);
        delete field;
    }
}

// A masked line (a password) keeps the text as typed but draws and measures a
// star for each character, however the text came in.
TEST_F(EditTest, AMaskedLineDrawsAStarForEachCharacter) {
    const std::string text = "s3cret\\W";
    const int32_t star = g_pBodyFont->GetCharWidth('*');
    std::vector<TextEntry> cases = TextEntries();
    cases.push_back({"masked after typing", [](TextField* f, const std::string& t) {
                         f->SetMasked(false);
                         Typing(t);
                         f->SetMasked(true);
                     }});
    const Rect rect{100, 100, 300, 20};
    for (const TextEntry& c : cases) {
        SCOPED_TRACE(c.name);
        TextField* field = Field(rect);
        field->SetMasked(true);
        Click(110, 105);
        c.enter(field, text);
        EXPECT_EQ(std::string(field->m_Text), text);
        EXPECT_EQ(field->m_TextWidth, star * static_cast<int32_t>(text.size()));
        Trace().clear();
        Frame();
        char expected[400];
        std::snprintf(expected, sizeof(expected), "DrawHelper::DrawText 1 %s %d %d %d %d ffffffff %d",
                      std::string(text.size(), '*').c_str(), rect.x, rect.y, rect.w, rect.h, TEXT_VCENTER | TEXT_RAW);
        EXPECT_EQ(CallsOf({"DrawHelper::DrawText"}), Strings{expected});
        Press(8, 3);
        EXPECT_EQ(field->m_TextWidth, star * static_cast<int32_t>(text.size() - 3));
        delete field;
    }
}

// A focused line whose text is wider than it shows the text's end right-aligned
// in the room before the caret: the same pixels as the end of the text drawn
// whole, backslashes and colour codes drawn as they stand.
TEST_F(EditTest, ALongTextShowsItsEnd) {
    const int32_t space = g_pBodyFont->GetCharWidth(' ');
    const Rect narrow{100, 100, 120, 20}, wide{100, 200, 600, 20};
    const int32_t room = narrow.w - (space + 2);
    auto* holder = new Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &wide);
    auto* focused = new LineEdit(holder, WIDGET_VISIBLE | WIDGET_ENABLED, &narrow, 9);
    auto* whole = new LineEdit(holder, WIDGET_VISIBLE | WIDGET_ENABLED, &wide, 9);
    manager->SetFocus(focused);
    for (const char* text : {"say the quick brown fox jumps", "\\kick the player\\name \\\\ now",
                             "\\1red\\0 and \\2blue\\3 and \\x more"}) {
        SCOPED_TRACE(text);
        focused->SetText(text);
        whole->SetText(text);
        int32_t width = 0;
        for (const char* c = text; *c; ++c) width += g_pBodyFont->GetCharWidth(static_cast<uint8_t>(*c));
        ASSERT_GT(width, room);
        Frame();
        engine.PresentFrame(0);
        standin::SoftwareCanvas canvas(0, 0);
        standin::ReplayLastFrame(engine, &canvas);
        int32_t differing = 0;
        for (int32_t y = 0; y < narrow.h; ++y)
            for (int32_t x = 0; x < room; ++x)
                differing += canvas.Pixel(narrow.x + x, narrow.y + y) !=
                             canvas.Pixel(wide.x + width - room + x, wide.y + y);
        EXPECT_EQ(differing, 0);
    }
}

// ---------------------------------------------------------------------------
// The console prompt, with a client shell to send through.

class PromptTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // The shell saves its options: into the test's own folder.
        core().SetWriteRoot(std::filesystem::current_path().string());
        shell = new GameClientShell();
        const Rect strip{0, 700, 1024, 20};
        prompt = new ConsolePrompt(parent, 0, &strip);
        const Rect other{0, 0, 100, 100};
        elsewhere = new Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &other);
    }
    void TearDown() override {
        delete shell;
        EditTest::TearDown();
    }
    bool Open() const { return (prompt->GetFlags() & (WIDGET_VISIBLE | WIDGET_ENABLED)) != 0; }

    GameClientShell* shell = nullptr;
    ConsolePrompt* prompt = nullptr;
    Widget* elsewhere = nullptr;
};

// The channel picks the label; any other is reported and taken as 0. The
// line takes the focus, which opens the strip and stops game commands.
TEST_F(PromptTest, InvokeOpensTheChannelAndStopsCommands) {
    struct Case {
        int32_t channel, stored;
        const char* label;
        bool reported;
    };
    const Case cases[] = {{0, 0, "Say:", false}, {1, 1, "Team say:", false}, {2, 0, "Say:", true},
                          {-1, 0, "Say:", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        core().ClearErrors();
        shell->m_CommandInputEnabled = 1;
        prompt->GetLine()->SetText("stale");
        prompt->Invoke(c.channel);
        EXPECT_EQ(prompt->GetChannel(), c.stored);
        EXPECT_TRUE(Open());
        EXPECT_EQ(manager->GetFocus(), prompt->GetLine());
        EXPECT_EQ(prompt->GetLine()->GetFlags() & (WIDGET_VISIBLE | WIDGET_ENABLED), WIDGET_VISIBLE | WIDGET_ENABLED);
        EXPECT_STREQ(prompt->GetLine()->m_Text, "");
        EXPECT_EQ(shell->IsCommandInputEnabled(), 0);
        const int32_t left = Width(c.label) + g_pBodyFont->GetCharWidth(' ');
        EXPECT_EQ(prompt->GetLine()->GetRect().x, left);
        EXPECT_EQ(prompt->GetLine()->GetRect().w, 1024 - left);
        if (c.reported) {
            ASSERT_EQ(core().Errors().size(), 1u);
            EXPECT_EQ(core().Errors()[0].text,
                      "ConsolePrompt::Invoke: Bad input channel (" + std::to_string(c.channel) + "), defaulting to 0\n");
        } else {
            EXPECT_TRUE(core().Errors().empty());
        }
        Trace().clear();
        Frame();
        EXPECT_EQ(CallsOf({"DrawHelper::DrawText 1 " + std::string(c.label)}).size(), 1u);
        manager->SetFocus(nullptr);
    }
    // The two labels stay loaded until the module resets.
    const size_t live = core().LiveStringCount();
    ConsolePrompt::ResetModuleState();
    EXPECT_EQ(core().LiveStringCount(), live - 2);
}

// Enter sends chat, team chat or a console line and closes; Escape and an
// empty line close without sending; every close empties the line and hands
// the input mode back.
TEST_F(PromptTest, EnterSendsAndClosing) {
    struct Case {
        int32_t channel;
        std::string text;
        int32_t key;
        int messageId;  // -1 none
        const char* consoleLine;
    };
    const Case cases[] = {
        {0, "hello all", 13, MID_SAY, nullptr},
        {1, "go team", 13, MID_TEAM_SAY, nullptr},
        {1, "\\playerinfo", 13, -1, "GameClientShell::SendConsoleLine \\playerinfo"},
        {0, "", 13, -1, nullptr},
        {1, "not sent", 27, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompt->Invoke(c.channel);
        Typing(c.text);
        EXPECT_EQ(std::string(prompt->GetLine()->m_Text), c.text);
        engine.ClearClientMessages();
        Trace().clear();
        Press(c.key);
        EXPECT_FALSE(Open());
        EXPECT_EQ(prompt->GetLine()->GetFlags() & (WIDGET_VISIBLE | WIDGET_ENABLED), 0u);
        EXPECT_EQ(manager->GetFocus(), manager);
        EXPECT_STREQ(prompt->GetLine()->m_Text, "");
        EXPECT_FALSE(CallsOf({"GUI_SyncInputMode"}).empty());
        EXPECT_EQ(CallsOf({"GameClientShell::SendConsoleLine"}), c.consoleLine ? Strings{c.consoleLine} : Strings{});
        if (c.messageId < 0) {
            EXPECT_TRUE(engine.ClientMessages().empty());
            continue;
        }
        ASSERT_EQ(engine.ClientMessages().size(), 1u);
        EXPECT_EQ(engine.ClientMessages()[0].id, c.messageId);
        standin::MessageDecoder decoder(core(), engine.ClientMessages()[0].bytes);
        EXPECT_EQ(decoder.String(), c.text);
    }
}

// The chat key held past the keyboard's repeat delay: the prompt its press
// opened takes none of its repeats (the line once filled with the key's
// letter); a key pressed in the line types each repeat, and so does a held
// Backspace.
TEST_F(PromptTest, TheHeldKeyThatOpenedThePromptTypesNothing) {
    constexpr intptr_t kWasDown = intptr_t{1} << 30;
    const auto send = [](uint32_t message, int32_t code, bool repeat) {
        os::DefaultWindows().SendMessageA(message, static_cast<uintptr_t>(code), repeat ? kWasDown | 1 : 1);
    };
    const auto repeats = [&send](int32_t key, int32_t character, int count) {
        for (int i = 0; i < count; ++i) {
            send(os::WM_KEYDOWN, key, true);
            send(os::WM_CHAR, character, true);
        }
    };
    // The chat key: its press goes to the game, whose command opens the prompt.
    send(os::WM_KEYDOWN, 'Y', false);
    prompt->Invoke(0);
    send(os::WM_CHAR, 'y', false);
    repeats('Y', 'y', 4);
    EXPECT_STREQ(prompt->GetLine()->m_Text, "");
    send(os::WM_KEYDOWN, 'A', false);
    send(os::WM_CHAR, 'a', false);
    repeats('A', 'a', 2);
    EXPECT_STREQ(prompt->GetLine()->m_Text, "aaa");
    send(os::WM_KEYDOWN, 8, false);
    send(os::WM_CHAR, 8, false);
    repeats(8, 8, 1);
    EXPECT_STREQ(prompt->GetLine()->m_Text, "a");
    EXPECT_TRUE(Open());
}

// A click elsewhere takes the focus from the line: the prompt closes, keeps
// its text unsent, and the input mode is synchronised.
TEST_F(PromptTest, LosingTheFocusClosesThePrompt) {
    prompt->Invoke(0);
    Typing("half");
    engine.ClearClientMessages();
    Trace().clear();
    Click(50, 50);
    EXPECT_EQ(manager->GetFocus(), elsewhere);
    EXPECT_FALSE(Open());
    EXPECT_EQ(CallsOf({"GUI_SyncInputMode"}), Strings{"GUI_SyncInputMode"});
    EXPECT_TRUE(engine.ClientMessages().empty());
    // Closed, it routes nothing: typing goes nowhere.
    Typing("x");
    EXPECT_STREQ(prompt->GetLine()->m_Text, "half");
}

}  // namespace gui_edit_test
