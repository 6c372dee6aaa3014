// Dialogs: closing by Enter and Escape with their sounds and results, the
// focus and default focus given back through nested dialogs (also when the
// widgets saved were deleted meanwhile), the dim over the whole screen, and
// the text-input dialog's layout, validation and closing.
#include <cstring>
#include <string>
#include <vector>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_dialog.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_popup.h"
#include "clientshell/seam_trace.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_dialog_test {

using kntest::Notice;
using Strings = std::vector<std::string>;
using SoundList = std::vector<int32_t>;

Strings& Trace() {
    static Strings lines;
    return lines;
}
void Record(const char* call) {
    if (std::string(call).rfind("DrawHelper::DrawText", 0) == 0) Trace().emplace_back(call);
}

// Notes what it was called with and what had happened by then.
class NotingDialog : public Dialog {
public:
    NotingDialog(Widget* parent, int32_t commandId, const Rect& rect, kntest::NoticeRecorder* owner)
        : Dialog(parent, commandId, "Notes", &rect), m_Owner(owner) {}
    void OnPrepare() override { log.push_back((GetFlags() & WIDGET_VISIBLE) ? "prepare shown" : "prepare hidden"); }
    void OnOpen() override {
        const bool focused = WidgetManager::Get()->GetFocus() == this && WidgetManager::Get()->GetDefaultFocus() == this;
        log.push_back(focused ? "open focused" : "open unfocused");
    }
    void OnAccept() override {
        if (takeSounds) soundsAtAccept = takeSounds();
        log.push_back("accept notices " + std::to_string(m_Owner->notices.size()));
    }
    Strings log;
    SoundList soundsAtAccept;
    SoundList (*takeSounds)() = nullptr;

private:
    kntest::NoticeRecorder* m_Owner;
};

// Accepts three characters or more.
class NameDialog : public TextInputDialog {
public:
    using TextInputDialog::TextInputDialog;
    bool ValidateText(const char* text) override { return std::strlen(text) >= 3; }
};

class DialogTest : public kntest::WidgetLibTest {
protected:
    void TearDown() override {
        g_pfnClientSeamTrace = nullptr;
        WidgetLibTest::TearDown();
    }
    static void Press(int32_t character) {
        Key(character == 8 || character == 13 || character == 27 ? character : 0x41);
        Char(character);
    }
    static void Typing(const char* text) {
        for (const char* c = text; *c; ++c) Press(static_cast<unsigned char>(*c));
    }
    Widget* Plain(const Rect& rect) { return new Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect); }
    static bool IsOpen(const Widget* dialog) { return (dialog->GetFlags() & WIDGET_VISIBLE) != 0; }
    static bool IsEnabled(const Widget* widget) { return (widget->GetFlags() & WIDGET_ENABLED) != 0; }
};

// Escape closes cancelled after sound 25; Enter accepts: sound 24, OnAccept,
// then the focus goes back and the parent hears (id, 0) last.
TEST_F(DialogTest, EnterAndEscapeCloseWithTheirSoundsAndResults) {
    struct Case {
        int32_t key;
        intptr_t result;
        SoundList sounds;
        Strings log;
    };
    const Case cases[] = {
        {27, 1, {25}, {"prepare hidden", "open focused"}},
        {13, 0, {}, {"prepare hidden", "open focused", "accept notices 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Widget* before = Plain({0, 0, 50, 50});
        Click(10, 10);
        ASSERT_EQ(manager->GetFocus(), before);
        auto* dialog = new NotingDialog(parent, 7, {300, 300, 300, 200}, parent);
        dialog->takeSounds = &TakeSounds;
        EXPECT_FALSE(IsOpen(dialog));
        dialog->Open();
        EXPECT_EQ(dialog->GetFlags(), WIDGET_VISIBLE | WIDGET_ENABLED | WIDGET_MOUSEMOVE_AFTER);
        TakeSounds();
        Press(c.key);
        EXPECT_EQ(dialog->log, c.log);
        if (c.key == 13) {
            EXPECT_EQ(dialog->soundsAtAccept, (SoundList{24}));
        }
        EXPECT_EQ(TakeSounds(), c.sounds);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{7, c.result, 0, 0}}));
        EXPECT_EQ(dialog->GetFlags(), 0u);
        EXPECT_EQ(manager->GetFocus(), before);
        EXPECT_EQ(manager->GetDefaultFocus(), manager);
        delete dialog;
        delete before;
    }
}

// An outer dialog with a field that has the focus; an inner dialog opened
// over it. Closing each gives back what was current when it opened; a saved
// widget deleted meanwhile is replaced: the default focus by the manager, the
// focus by the default focus.
TEST_F(DialogTest, FocusComesBackThroughNestedDialogs) {
    enum Deleted { kNone, kFirstFocus, kOuterField, kOuter };
    struct Case {
        const char* name;
        Deleted deleted;
    };
    const Case cases[] = {{"nothing deleted", kNone},
                          {"the focus under both deleted", kFirstFocus},
                          {"the inner one's saved focus deleted", kOuterField},
                          {"the outer dialog deleted", kOuter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* first = Plain({0, 0, 50, 50});
        Click(10, 10);
        auto* outer = new NotingDialog(parent, 5, {200, 200, 400, 300}, parent);
        const Rect fieldRect{220, 300, 200, 20};
        auto* field = new TextField(outer, WIDGET_VISIBLE | WIDGET_ENABLED, &fieldRect, 2, -1);
        outer->Open();
        Click(230, 305);
        ASSERT_EQ(manager->GetFocus(), field);
        auto* inner = new NotingDialog(parent, 6, {300, 250, 200, 100}, parent);
        inner->Open();
        ASSERT_EQ(manager->GetFocus(), inner);
        ASSERT_EQ(manager->GetDefaultFocus(), inner);

        if (c.deleted == kFirstFocus) {
            delete first;
            first = nullptr;
        }
        if (c.deleted == kOuterField) {
            delete field;
            field = nullptr;
        }
        if (c.deleted == kOuter) {
            delete outer;
            outer = nullptr;
            field = nullptr;
        }

        Press(27);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{6, 1, 0, 0}}));
        Widget* defaultFocus = outer ? static_cast<Widget*>(outer) : manager;
        EXPECT_EQ(manager->GetDefaultFocus(), defaultFocus);
        EXPECT_EQ(manager->GetFocus(), field ? field : defaultFocus);
        if (outer) {
            // Escape in the field only hands the focus back to the dialog; the next one closes it.
            if (field) {
                Press(27);
                EXPECT_EQ(manager->GetFocus(), outer);
                EXPECT_TRUE(IsOpen(outer));
            }
            Press(27);
            EXPECT_EQ(parent->Take(), (std::vector<Notice>{{5, 1, 0, 0}}));
            EXPECT_EQ(manager->GetDefaultFocus(), manager);
            EXPECT_EQ(manager->GetFocus(), first ? first : manager);
        }
        delete inner;
        delete outer;
        delete first;
        manager->SetFocus(nullptr);
    }
}

// The dim covers the screen, not the menu area; the title sits centred in
// its bar over the area under it.
TEST_F(DialogTest, TheDimCoversTheWholeScreen) {
    SetScreen(1280, 1024);
    g_pfnClientSeamTrace = &Record;
    const Rect rect{300, 300, 400, 200};
    auto* dialog = new Dialog(parent, 3, "Title", &rect);
    dialog->Open();
    Trace().clear();
    Frame();
    std::vector<standin::DrawCall> fills;
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op == "DrawPrimRects") fills.push_back(call);
    ASSERT_GE(fills.size(), 3u);
    const float dim[4][2] = {{-0.5f, -0.5f}, {-0.5f, 1023.5f}, {1279.5f, 1023.5f}, {1279.5f, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(fills[0].vertices[i].x, dim[i][0]);
        EXPECT_FLOAT_EQ(fills[0].vertices[i].y, dim[i][1]);
        EXPECT_EQ(fills[0].vertices[i].colour, 0x70000000u);
    }
    const int32_t bar = g_pTitleFont->GetHeight() + 3;
    Rect client;
    dialog->GetClientRect(&client);
    EXPECT_EQ(client.y, 300 + bar);
    EXPECT_EQ(client.h, 200 - bar);
    EXPECT_FLOAT_EQ(fills[1].vertices[0].y, static_cast<float>(300 + bar) - 0.5f);
    EXPECT_EQ(fills[1].vertices[0].colour, 0xff184b73u);
    EXPECT_EQ(fills[2].vertices[0].colour, 0xff3a7ba8u);
    char title[128];
    std::snprintf(title, sizeof(title), "DrawHelper::DrawText 1 Title 300 300 400 %d ffffffff %d", bar - 1,
                  TEXT_CENTER | TEXT_VCENTER);
    ASSERT_FALSE(Trace().empty());
    EXPECT_EQ(Trace()[0], title);
}

// Centred on the menu area; buttons at the bottom right; OK follows the
// test as the field's text changes; Enter in the field hands the focus back
// and only the second Enter closes.
TEST_F(DialogTest, TextInputDialogValidatesAndTheSecondEnterCloses) {
    const int32_t f = g_pBodyFont->GetHeight(), bar = g_pTitleFont->GetHeight() + 3;
    struct Screen {
        int32_t width, height;
        std::vector<int32_t> rect;
        int32_t buttonWidth;
    };
    const Screen screens[] = {{1024, 768, {256, 288, 512, 192}, 128}, {800, 600, {240, 240, 320, 120}, 80}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.width);
        SetScreen(screen.width, screen.height);
        NameDialog placed(nullptr, 1);
        placed.SetMessage("Name:");
        placed.OnPrepare();
        const Rect& rect = placed.GetRect();
        EXPECT_EQ((std::vector<int32_t>{rect.x, rect.y, rect.w, rect.h}), screen.rect);
        const int32_t b = screen.buttonWidth, h = placed.GetCancelButton()->GetPreferredHeight();
        const Rect& cancel = placed.GetCancelButton()->GetRect();
        const int32_t cancelX = rect.x + rect.w - b - 4;
        EXPECT_EQ((std::vector<int32_t>{cancel.x, cancel.y, cancel.w, cancel.h}),
                  (std::vector<int32_t>{cancelX, rect.y + rect.h - h - 4, b, h}));
        EXPECT_EQ(placed.GetOkButton()->GetRect().x, cancelX - b - 4);
        const Rect& field = placed.GetField()->GetRect();
        EXPECT_EQ((std::vector<int32_t>{field.x, field.y, field.w, field.h}),
                  (std::vector<int32_t>{rect.x + 8, rect.y + bar + 4 + f + 10, rect.w - 16, f + 2}));
    }

    SetScreen(640, 480);
    auto* dialog = new NameDialog(parent, 8);
    dialog->Open();
    const Rect& field = dialog->GetField()->GetRect();
    EXPECT_FALSE(IsEnabled(dialog->GetOkButton()));
    Typing("abc");
    EXPECT_STREQ(dialog->GetField()->m_Text, "") << "typing reaches the field only once it has the focus";
    Click(field.x + 2, field.y + 2);
    ASSERT_EQ(manager->GetFocus(), dialog->GetField());
    struct Step {
        int32_t character;
        bool okEnabled;
    };
    const Step steps[] = {{'a', false}, {'b', false}, {'c', true}, {8, false}, {'d', true}};
    for (const Step& step : steps) {
        Press(step.character);
        EXPECT_EQ(IsEnabled(dialog->GetOkButton()), step.okEnabled) << step.character;
    }
    TakeSounds();
    Press(13);
    EXPECT_TRUE(IsOpen(dialog));
    EXPECT_EQ(manager->GetFocus(), dialog);
    EXPECT_TRUE(parent->Take().empty());
    Press(13);
    EXPECT_FALSE(IsOpen(dialog));
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{{8, 0, 0, 0}}));
    EXPECT_EQ(TakeSounds(), (SoundList{24}));
    EXPECT_STREQ(dialog->GetText(), "abd");
}

// The result and the accepted text for each way of closing; a dialog
// without a test can only be cancelled.
TEST_F(DialogTest, TextInputDialogClosingResults) {
    enum Action { kEnter, kEscape, kOkNotice, kCancelNotice };
    struct Case {
        const char* name;
        bool validates;
        const char* typed;
        Action action;
        intptr_t result;
        SoundList sounds;
        const char* text;
    };
    const Case cases[] = {
        {"Enter on a valid text", true, "edited", kEnter, 0, {24}, "edited"},
        {"Enter on an invalid text", true, "hi", kEnter, 1, {25}, "start"},
        {"Escape", true, "edited", kEscape, 1, {25}, "start"},
        {"no test: Enter cancels", false, "edited", kEnter, 1, {25}, "start"},
        {"OK clicked", true, "edited", kOkNotice, 0, {24, 24}, "edited"},
        {"Cancel clicked", true, "edited", kCancelNotice, 1, {25, 25}, "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextInputDialog* dialog = c.validates ? new NameDialog(parent, 4) : new TextInputDialog(parent, 4);
        std::strcpy(dialog->GetText(), "start");
        dialog->Open();
        EXPECT_STREQ(dialog->GetField()->m_Text, "start");
        EXPECT_EQ(IsEnabled(dialog->GetOkButton()), c.validates);
        dialog->GetField()->SetText(c.typed);
        TakeSounds();
        switch (c.action) {
            case kEnter: Press(13); break;
            case kEscape: Press(27); break;
            case kOkNotice: dialog->OnNotify(TextInputDialog::kOkId, 0); break;
            case kCancelNotice: dialog->OnNotify(TextInputDialog::kCancelId, 0); break;
        }
        EXPECT_FALSE(IsOpen(dialog));
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, c.result, 0, 0}}));
        EXPECT_EQ(TakeSounds(), c.sounds);
        EXPECT_STREQ(dialog->GetText(), c.text);
        EXPECT_EQ(manager->GetDefaultFocus(), manager);
        delete dialog;
    }
}

// With the real buttons: OK does nothing while the text fails the test, then
// accepts; Cancel cancels.
TEST_F(DialogTest, TextInputDialogButtonsByMouse) {
    auto* dialog = new NameDialog(parent, 4);
    std::strcpy(dialog->GetText(), "ab");
    const auto centre = [](const Widget* widget, int32_t* x, int32_t* y) {
        *x = widget->GetRect().x + widget->GetRect().w / 2;
        *y = widget->GetRect().y + widget->GetRect().h / 2;
    };
    int32_t x = 0, y = 0;
    dialog->Open();
    centre(dialog->GetOkButton(), &x, &y);
    Click(x, y);
    EXPECT_TRUE(IsOpen(dialog));
    EXPECT_TRUE(parent->Take().empty());

    centre(dialog->GetField(), &x, &y);
    Click(x, y);
    Typing("c");
    centre(dialog->GetOkButton(), &x, &y);
    TakeSounds();
    Click(x, y);
    EXPECT_FALSE(IsOpen(dialog));
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, 0, 0, 0}}));
    EXPECT_STREQ(dialog->GetText(), "abc");
    const SoundList sounds = TakeSounds();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), 24);

    dialog->Open();
    centre(dialog->GetCancelButton(), &x, &y);
    Click(x, y);
    EXPECT_FALSE(IsOpen(dialog));
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, 1, 0, 0}}));
    EXPECT_EQ(manager->GetFocus(), manager);
}

// A dialog that opens while a pop-up menu holds the mouse (a server's details
// arriving over the browser's row menu) takes the pointer: its buttons light
// up and click; closed, it hands the default focus back to the menu, which a
// click outside closes choosing nothing.
TEST_F(DialogTest, ADialogOpenedOverAPopUpMenuTakesTheMouse) {
    auto* menu = new PopupMenu(parent, 9, nullptr);
    menu->AddItem("Join", 1);
    menu->Open(20, 20);
    ASSERT_EQ(manager->GetCapture(), menu);
    auto* dialog = new NameDialog(parent, 4);
    dialog->Open();
    EXPECT_EQ(manager->GetCapture(), nullptr);
    PushButton* cancel = dialog->GetCancelButton();
    const int32_t x = cancel->GetRect().x + cancel->GetRect().w / 2, y = cancel->GetRect().y + cancel->GetRect().h / 2;
    Click(x, y);
    EXPECT_FALSE(IsOpen(dialog));
    EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, 1, 0, 0}}));
    EXPECT_EQ(manager->GetDefaultFocus(), menu);
    Click(600, 400);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_TRUE(parent->Take().empty());
    EXPECT_EQ(manager->GetDefaultFocus(), manager);
}

// A dialog closed under another (its screen hidden while a message box is
// open over it) leaves the input with the one on top, which gives back, when
// it closes, what the closed one had saved: the dialog under both, or the
// widget focused before any opened.
TEST_F(DialogTest, ADialogClosedUnderAnotherLeavesTheInputToTheTopOne) {
    for (const bool bottom : {true, false}) {
        SCOPED_TRACE(bottom ? "a dialog under both" : "nothing under both");
        Widget* first = Plain({0, 0, 50, 50});
        Click(10, 10);
        NotingDialog* under = nullptr;
        if (bottom) {
            under = new NotingDialog(parent, 4, {50, 50, 900, 600}, parent);
            under->Open();
        }
        auto* middle = new NotingDialog(parent, 5, {200, 200, 400, 300}, parent);
        middle->Open();
        auto* top = new NotingDialog(parent, 6, {300, 250, 200, 100}, parent);
        top->Open();
        middle->Close(1);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{5, 1, 0, 0}}));
        EXPECT_EQ(manager->GetDefaultFocus(), top);
        EXPECT_EQ(manager->GetFocus(), top);

        Press(27);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{6, 1, 0, 0}}));
        Widget* back = under ? static_cast<Widget*>(under) : manager;
        EXPECT_EQ(manager->GetDefaultFocus(), back);
        EXPECT_EQ(manager->GetFocus(), under ? back : first);
        if (under) {
            Press(27);
            EXPECT_EQ(parent->Take(), (std::vector<Notice>{{4, 1, 0, 0}}));
            EXPECT_EQ(manager->GetDefaultFocus(), manager);
            EXPECT_EQ(manager->GetFocus(), first);
        }
        delete top;
        delete middle;
        delete under;
        delete first;
        manager->SetFocus(nullptr);
    }
}

// A widget hidden while the dialog was open does not get the focus or the
// default focus back: the chat line, which hid its strip on losing the focus
// to the dialog, and a dialog under this one that was closed meanwhile.
TEST_F(DialogTest, ClosingGivesNothingBackToAHiddenWidget) {
    enum Hidden { kChatLine, kLowerDialog };
    for (const Hidden hidden : {kChatLine, kLowerDialog}) {
        SCOPED_TRACE(hidden == kChatLine ? "the chat line" : "the dialog under it");
        const Rect strip{0, 700, 1024, 20};
        auto* prompt = new ConsolePrompt(parent, 0, &strip);
        auto* lower = new NotingDialog(parent, 5, {100, 100, 600, 500}, parent);
        if (hidden == kChatLine) {
            prompt->Invoke(0);
        } else {
            lower->Open();
        }
        auto* dialog = new NotingDialog(parent, 6, {300, 250, 200, 100}, parent);
        dialog->Open();
        if (hidden == kChatLine) {
            ASSERT_FALSE(prompt->IsVisible());
        }
        if (hidden == kLowerDialog) lower->Close(1);
        parent->Take();

        Press(27);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{6, 1, 0, 0}}));
        EXPECT_EQ(manager->GetDefaultFocus(), manager);
        EXPECT_EQ(manager->GetFocus(), manager);
        // Typing reaches no hidden line, and a click no hidden dialog.
        Typing("ab");
        EXPECT_STREQ(prompt->GetLine()->m_Text, "");
        Click(600, 600);
        EXPECT_EQ(manager->GetPressed(), manager);
        delete dialog;
        delete lower;
        delete prompt;
    }
}

// A button held down when a dialog opens by itself (a server's answer, a
// dropped connection) is left under the dialog: releasing the mouse without
// moving it clicks nothing there. Once the dialog is closed the button clicks
// as before.
TEST_F(DialogTest, AButtonHeldWhenADialogOpensDoesNotClickUnderIt) {
    const Rect spot{40, 40, 100, 30};
    struct Case {
        const char* name;
        Widget* (*make)(Widget* parent, const Rect& rect);
    } cases[] = {
        {"push button",
         [](Widget* p, const Rect& r) -> Widget* {
             return new PushButton(p, 7, WIDGET_VISIBLE | WIDGET_ENABLED, "Go", nullptr, &r);
         }},
        {"text button",
         [](Widget* p, const Rect& r) -> Widget* {
             return new TextButton(p, WIDGET_VISIBLE | WIDGET_ENABLED, &r, 7, "Go", -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* button = c.make(parent, spot);
        auto* dialog = new NotingDialog(parent, 6, {300, 250, 200, 100}, parent);
        Move(50, 50);
        LeftDown(50, 50);
        dialog->Open();
        LeftUp(50, 50);
        EXPECT_TRUE(parent->Take().empty());
        EXPECT_TRUE(IsOpen(dialog));

        dialog->Close(1);
        parent->Take();
        Click(51, 50);
        EXPECT_EQ(parent->Take(), (std::vector<Notice>{{7, 0, 0, 0}}));
        delete dialog;
        delete button;
    }
}

}  // namespace gui_dialog_test
