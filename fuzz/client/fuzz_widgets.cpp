// The widget library under random input: a tree holding one of each widget
// (every button class, the pop-up menu, both choice selectors, tab folders,
// a scroll bar and a slider, a list and a text view, the static widgets, the
// edit lines and the console prompt, a frame panel, a plain, a nested and a
// text-input dialog, the letterbox) gets window messages (keys, characters,
// buttons, moves, wheel) through the game window, with dialogs opened and
// closed, the pop-up opened, the prompt invoked, widgets deleted and frames
// drawn between them. Nothing may crash or trip a sanitizer, and after every
// step the manager's focus, default focus, capture, pressed and hovered
// widgets are live: in the manager's tree.
//
// Input: steps (the first 384). Each step's first byte chooses the kind
// (low four bits) and carries a small argument (high four bits); the bytes a
// kind reads follow it. A place is a widget of the tree (its byte modulo the
// count, a point inside it from the next two bytes) or, for bytes 0xf0 and
// up, a point on the screen from the next two. Bytes past the end read 0.
//
// Speed: the client shell, its widget manager (the GUI root) and the art are
// made once per process, the root emptied of its own screens; every input
// builds a fresh tree under the root and deletes it again, with the clock,
// the random source, the held keys and buttons and the manager's focus put
// back as every input finds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_dialog.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_letterbox.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/gui_static.h"
#include "clientshell/gui_tabs.h"
#include "clientshell/kn_sound.h"
#include "clientshell/widgets.h"
#include "common/engine_binding.h"
#include "common/util.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "platform/os/os_windows.h"

namespace {

constexpr int kMaxSteps = 384;
constexpr int kMaxFrames = 12;
constexpr int32_t kScreenW = 1024, kScreenH = 768;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "widgets fuzz: %s\n", what);
    std::abort();
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// What a run observed, for the determinism check (nothing when it is off).
knfuzz::Digest* g_Digest = nullptr;
void Note(int32_t value) {
    if (g_Digest) g_Digest->Add(value);
}

// Records what its children notify; `decode` reads the argument as the
// {kind, value} record lists and scroll bars pass.
class Recorder : public Widget {
public:
    Recorder(Widget* parent, const Rect& rect, bool decode)
        : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect), m_Decode(decode) {}
    int32_t OnNotify(int32_t code, intptr_t argument) override {
        Note(code);
        if (m_Decode) {
            if (argument) {
                const auto* record = reinterpret_cast<const WidgetNotice*>(argument);
                Note(record->kind);
                Note(record->value);
            }
        } else {
            Note(static_cast<int32_t>(argument));
        }
        return 1;
    }

private:
    bool m_Decode;
};

// A list of three columns that fills the rows in view as it is asked.
class FilledList : public ListBox {
public:
    FilledList(Widget* parent, const Rect& rect) : ListBox(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect, 40) {
        static const char* const kTitles[3] = {"Name", "Score", "Ping"};
        ListColumn columns[3];
        for (int32_t i = 0; i < 3; ++i) {
            columns[i].kind = i == 2 ? LIST_COLUMN_CHECK : LIST_COLUMN_TEXT;
            columns[i].width = 160 - 40 * i;
            columns[i].title = kTitles[i];
        }
        SetColumns(columns, 3);
        ShowHeader();
        SetRowCount(100);
    }
    void FillRows() override {
        static const char* const kTexts[4] = {"alpha", "bravo", "charlie", "a name too long for its column at all"};
        const int32_t first = GetFirstVisibleRow();
        const int32_t shown = GetVisibleRowCount();
        for (int32_t row = first; row < first + shown && row < GetRowCount(); ++row) {
            ListCell cells[3];
            cells[0].value = kTexts[row % 4];
            cells[0].flags = row % 7 == 0 ? LIST_ROW_SELECTED : 0;
            cells[0].colour = 0xffffffffu;
            cells[1].value = kTexts[(row + 1) % 4];
            cells[1].colour = 0xffc0c0c0u;
            cells[2].value = row % 2 ? this : nullptr;
            SetRow(row, cells);
        }
    }
};

// A text-input dialog that accepts a text of letters only, at least one.
class NameDialog : public TextInputDialog {
public:
    NameDialog(Widget* parent, int32_t commandId) : TextInputDialog(parent, commandId) {}
    bool ValidateText(const char* text) override {
        if (!text || !*text) return false;
        for (const char* c = text; *c; ++c)
            if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) return false;
        return true;
    }
};

void OnImageClick(intptr_t userData) { Note(static_cast<int32_t>(userData)); }
void OnSound(int32_t id) { Note(1000 + id); }

// The n-th widget below `top` in tree order (children before siblings), or null.
Widget* Descendant(Widget* top, int32_t n) {
    Widget* at = top->GetFirstChild();
    while (at) {
        if (n-- == 0) return at;
        if (at->GetFirstChild()) {
            at = at->GetFirstChild();
            continue;
        }
        while (at && at != top && !at->GetNextSibling()) at = at->GetParent();
        at = (at && at != top) ? at->GetNextSibling() : nullptr;
    }
    return nullptr;
}

// The tree of one input: the widgets kept by name are watched, so a deleted
// one is never used again.
struct Tree {
    Widget* root = nullptr;
    WidgetWatch dialog, nested, input, popup, prompt, list, view;
    // Every widget the tree's owner made (not the parts widgets make of
    // themselves); a step deletes one of these or a part below it.
    std::vector<std::unique_ptr<WidgetWatch>> made;
    template <class W>
    W* Made(W* widget) {
        made.push_back(std::make_unique<WidgetWatch>(widget));
        return widget;
    }
};

void Build(Widget* desktop, Tree* tree) {
    const uint32_t on = WIDGET_VISIBLE | WIDGET_ENABLED;
    auto r = [](int32_t x, int32_t y, int32_t w, int32_t h) { return Rect{x, y, w, h}; };
    Rect whole = r(0, 0, kScreenW, kScreenH);
    auto* root = new ScreenPanel(desktop, on, &whole);
    tree->root = root;
    tree->Made(new LetterboxOverlay(root, on));
    auto* left = tree->Made(new Recorder(root, r(0, 0, 512, kScreenH), false));
    auto* right = tree->Made(new Recorder(root, r(512, 0, 512, kScreenH), true));

    // Buttons of every class, one made disabled.
    Rect rect = r(10, 10, 120, 30);
    tree->Made(new PushButton(left, 1, on, "Push", nullptr, &rect));
    rect = r(140, 10, 30, 30);
    tree->Made(new CheckBox(left, 2, on, nullptr, &rect));
    rect = r(180, 10, 100, 30);
    auto* text = tree->Made(new TextButton(left, on, &rect, 3, "Text", 4));
    text->SetLatched(false);
    rect = r(290, 10, 100, 30);
    auto* menu = tree->Made(new MenuButton(left, on, &rect, 5, "Menu", 6));
    menu->SetStyle(4);
    rect = r(400, 10, 100, 30);
    tree->Made(new PushButton(left, 7, WIDGET_VISIBLE, "Off", nullptr, &rect));
    rect = r(10, 50, 100, 24);
    tree->Made(new RadioButton(left, on, &rect, 1, 8, "One"));
    rect = r(120, 50, 100, 24);
    tree->Made(new RadioButton(left, on, &rect, 2, 8, "Two"));
    rect = r(230, 50, 150, 30);
    auto* imageRadio = tree->Made(new ImageRadioButton(left, on, &rect, 3, 8, "Three"));
    imageRadio->SetImageSet(1);
    rect = r(390, 50, 60, 30);
    auto* image = tree->Made(new ImageButton(left, on, &rect));
    image->SetCallback(OnImageClick, 77);

    // Choice selectors of texts (wrapping) and pictures.
    rect = r(10, 90, 240, 24);
    auto* texts = tree->Made(new ChoiceSelector(left, on, &rect, 9, 1));
    for (int32_t i = 0; i < 5; ++i) texts->SetChoiceText(i, i % 2 ? "odd" : "even");
    texts->SetWrap(true);
    rect = r(260, 90, 240, 40);
    auto* pictures = tree->Made(new ChoiceSelector(left, on, &rect, 10, 0));
    for (int32_t i = 0; i < 3; ++i) pictures->SetChoiceImage(i, GetGuiTexture(GUITEX_CLASS_FIRST + i));

    // A framed tab folder of three pages, and one of push-button tabs.
    rect = r(10, 140, 490, 160);
    auto* folder = tree->Made(new TabFolder(left, 11, on, TABS_FRAMED, 0, &rect));
    static const char* const kPages[3] = {"First", "Second", "Third"};
    for (int32_t i = 0; i < 3; ++i) {
        Rect inner = r(20, 180 + 10 * i, 200, 30);
        auto* page = tree->Made(new Widget(folder, on, &inner));
        tree->Made(new PushButton(page, 20 + i, on, kPages[i], nullptr, &inner));
        folder->AddPage(page, kPages[i], i);
    }
    rect = r(10, 510, 490, 100);
    auto* frame = tree->Made(new FramePanel(left, 1, 0, on, &rect));
    rect = r(20, 520, 470, 80);
    auto* buttonTabs = tree->Made(new TabFolder(frame, 12, on, TABS_PUSH_BUTTONS | TABS_HIDE_SINGLE, 4, &rect));
    for (int32_t i = 0; i < 2; ++i) {
        Rect inner = r(30, 560, 200, 30);
        buttonTabs->AddPage(tree->Made(new Label(buttonTabs, on, &inner, kPages[i])), kPages[i], i);
    }

    // Static text and panels.
    rect = r(10, 310, 200, 20);
    tree->Made(new Label(left, on, &rect, "A label"));
    rect = r(220, 310, 280, 40);
    auto* block = tree->Made(new TextBlock(left, on, &rect));
    block->SetText("A block of text long enough to wrap onto a second line or more.", 0xffffffffu);
    rect = r(10, 360, 200, 40);
    tree->Made(new GradientPanel(left, on, &rect));
    rect = r(220, 360, 280, 60);
    tree->Made(new TextLinesPanel(left, on, &rect));

    // The edit lines and the prompt.
    rect = r(10, 430, 240, 20);
    tree->Made(new LineEdit(left, on, &rect, 13));
    rect = r(260, 430, 240, 20);
    auto* field = tree->Made(new TextField(left, on, &rect, 14, 15));
    field->m_Limit = 12;
    rect = r(10, 470, 490, 24);
    tree->prompt.Set(tree->Made(new ConsolePrompt(left, WIDGET_VISIBLE, &rect)));

    // The modal ones, hidden until opened.
    auto* popup = tree->Made(new PopupMenu(left, 16, "Pop-up"));
    for (int32_t i = 0; i < 5; ++i) popup->AddItem(kPages[i % 3], static_cast<uint32_t>(100 + i));
    tree->popup.Set(popup);
    rect = r(300, 250, 400, 200);
    auto* dialog = tree->Made(new Dialog(left, 17, "A dialog", &rect));
    Rect button = r(320, 400, 100, 30);
    tree->Made(new PushButton(dialog, 18, on, "Inside", nullptr, &button));
    tree->dialog.Set(dialog);
    rect = r(350, 300, 300, 120);
    tree->nested.Set(tree->Made(new Dialog(dialog, 19, "Nested", &rect)));
    auto* input = tree->Made(new NameDialog(left, 20));
    input->SetMessage("Type a name of letters.");
    tree->input.Set(input);

    // The lists and the scroll bars report records.
    tree->list.Set(tree->Made(new FilledList(right, r(520, 10, 490, 300))));
    rect = r(520, 320, 490, 200);
    auto* view = tree->Made(new TextView(right, on, &rect));
    view->SetText("A text view wraps its text into rows of the list, one line a row, and scrolls them. "
                  "This is long enough to need a scroll bar in a box of this size, with more lines after it, "
                  "and more, and more, and more, and more, and more.");
    tree->view.Set(view);
    rect = r(520, 530, 20, 200);
    auto* bar = tree->Made(new ScrollBar(right, on, 0, &rect, 41));
    bar->SetRange(0, 99);
    bar->SetPageSize(10);
    rect = r(560, 530, 300, 20);
    auto* slider = tree->Made(new ScrollBar(right, on, SCROLL_HORIZONTAL | SCROLL_FIXED_THUMB, &rect, 42));
    slider->SetRange(-50, 50);
    rect = r(560, 600, 200, 100);
    tree->Made(new ScreenPanel(right, on, &rect));
}

// The harness's own walks and checks carry no coverage counters: they say
// nothing about the widgets and cost a third of the time.
#define KN_HARNESS __attribute__((no_sanitize("coverage")))

// Every widget under `top`, parents before children.
KN_HARNESS void Collect(Widget* top, std::vector<Widget*>* out) {
    out->push_back(top);
    for (Widget* child = top->GetFirstChild(); child; child = child->GetNextSibling()) Collect(child, out);
}

class Fixture {
public:
    Fixture() {
        BindEngineInterfaces(&engine);
        std::error_code ec;
        std::filesystem::copy(KN_SOURCE_DATA, folder.folder, std::filesystem::copy_options::recursive, ec);
        Check(!ec, "sample data");
        standin::Core& core = engine.GetCore();
        core.SetDataRoot(folder.folder.string());
        core.SetWriteRoot(folder.folder.string());
        core.SetRecording(false);
        engine.SetDrawLogging(false);
        folder.InFolder([this] {
            CreateClientShellFn create = nullptr;
            GetClientShellFunctions(&create, &destroy);
            shell = static_cast<GameClientShell*>(create(&engine));
            RenderMode mode;
            GameIdentifier identifier;
            shell->OnEngineInitialized(&mode, &identifier);
            // The large screen and its art.
            RenderMode large;
            large.m_Width = kScreenW;
            large.m_Height = kScreenH;
            large.m_BitDepth = 32;
            engine.SetRenderModes({large});
            engine.SetRenderMode(&large);
            LayoutGuiCanvas();
            UnloadTextures();
            LoadTextures();
        });
        manager = WidgetManager::Get();
        Check(shell != nullptr && manager != nullptr && g_pDesktop == manager, "no client shell or GUI root");
        manager->SetRect(Rect{0, 0, kScreenW, kScreenH});
        // The root holds the inputs' trees alone: its own screens, menus and
        // boxes would carry one input's doings into the next (the splash plays
        // on with the clock and clicks, a key opens the escape menu).
        while (Widget* child = manager->GetFirstChild()) delete child;
        KnSound_WatchUISounds(OnSound);
        Restart();
    }

    void Run(const uint8_t* data, size_t size);
    void Reset();

private:
    static os::HeadlessWindows& Windows() { return os::DefaultWindows(); }
    static intptr_t Point(int32_t x, int32_t y) {
        return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xffff) << 16) | static_cast<uint32_t>(x & 0xffff));
    }

    // A point inside a widget of the tree, or anywhere on the screen.
    KN_HARNESS void Place(Reader& in, int32_t* x, int32_t* y) {
        const uint8_t pick = in.Byte();
        const uint8_t a = in.Byte(), b = in.Byte();
        std::vector<Widget*>& mine = Mine();
        if (pick < 0xf0 && !mine.empty()) {
            const Rect& rect = mine[pick % mine.size()]->GetRect();
            *x = rect.x + (rect.w > 0 ? a % rect.w : 0);
            *y = rect.y + (rect.h > 0 ? b % rect.h : 0);
        } else {
            *x = a * 4 + (pick & 3) - 8;  // a little beyond the edges too
            *y = b * 3 + (pick >> 2 & 3) - 8;
        }
    }
    // The tree's widgets now (the root's subtree).
    KN_HARNESS std::vector<Widget*>& Mine() {
        m_Mine.clear();
        if (m_Tree.root) Collect(m_Tree.root, &m_Mine);
        return m_Mine;
    }
    void Step(Reader& in, int* frames);
    void CheckManager();
    void Frame(float seconds);

    knfuzz::TempFolder folder;
    standin::ClientEngine engine;
    DeleteClientShellFn destroy = nullptr;
    GameClientShell* shell = nullptr;
    WidgetManager* manager = nullptr;
    RandomState m_Random;  // where the random source starts every input
    Tree m_Tree;
    std::vector<Widget*> m_Mine, m_Live;
    float m_Time = 50.0f;

    void Restart();
};

// Each of the manager's references is none or a widget of its tree.
KN_HARNESS void Fixture::CheckManager() {
    const struct {
        Widget* widget;
        bool maybeNull;
        const char* what;
    } refs[] = {
        {manager->GetFocus(), false, "the focus is not a live widget"},
        {manager->GetDefaultFocus(), false, "the default focus is not a live widget"},
        {manager->GetCapture(), true, "the capture is not a live widget"},
        {manager->GetPressed(), true, "the pressed widget is not live"},
        {manager->GetHovered(), true, "the hovered widget is not live"},
    };
    m_Live.clear();
    Collect(manager, &m_Live);
    for (const auto& ref : refs) {
        if (!ref.widget) {
            Check(ref.maybeNull, ref.what);
            Note(-2);
            continue;
        }
        bool live = false;
        for (const Widget* widget : m_Live) live = live || widget == ref.widget;
        Check(live, ref.what);
        // Its place in the tree, for the digest (-1: outside the input's tree).
        if (g_Digest) {
            const std::vector<Widget*>& mine = Mine();
            int32_t place = -1;
            for (size_t i = 0; i < mine.size() && place < 0; ++i)
                if (mine[i] == ref.widget) place = static_cast<int32_t>(i);
            Note(place);
        }
    }
}

void Fixture::Frame(float seconds) {
    m_Time += seconds;
    engine.GetCore().SetTime(m_Time);
    engine.GetCore().SetFrameTime(seconds);
    manager->Update();
    manager->Draw();
}

void Fixture::Step(Reader& in, int* frames) {
    const uint8_t tag = in.Byte();
    const uint8_t arg = tag >> 4;
    int32_t x = 0, y = 0;
    switch (tag & 15) {
        case 0:
            Place(in, &x, &y);
            Windows().SendMessageA(os::WM_MOUSEMOVE, arg & 3, Point(x, y));
            break;
        case 1:
            Place(in, &x, &y);
            Windows().SendMessageA((arg & 8) ? os::WM_LBUTTONDBLCLK : os::WM_LBUTTONDOWN, 1 | (arg & 6), Point(x, y));
            break;
        case 2:
            Place(in, &x, &y);
            Windows().SendMessageA(os::WM_LBUTTONUP, arg & 6, Point(x, y));
            break;
        case 3:
            Place(in, &x, &y);
            Windows().SendMessageA((arg & 8) ? os::WM_RBUTTONDBLCLK : os::WM_RBUTTONDOWN, 2 | (arg & 5), Point(x, y));
            break;
        case 4:
            Place(in, &x, &y);
            Windows().SendMessageA(os::WM_RBUTTONUP, arg & 5, Point(x, y));
            break;
        case 5: {
            Place(in, &x, &y);
            // -8..7 notches, or a part of one.
            const int32_t delta = (arg & 8) ? (static_cast<int32_t>(arg & 7) - 4) * 40 : (static_cast<int32_t>(arg) - 4) * 120;
            Windows().SendMessageA(os::WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint32_t>(delta) << 16),
                                   Point(x, y));
            break;
        }
        case 6:
        case 7: {
            // The keys widgets know, or any.
            static const uint8_t kKeys[16] = {13, 27, 8, 46, 37, 38, 39, 40, 33, 34, 36, 35, 9, 16, 17, 32};
            const uint8_t key = arg == 15 ? in.Byte() : kKeys[in.Byte() % 16];
            Windows().SendMessageA((tag & 15) == 6 ? os::WM_KEYDOWN : os::WM_KEYUP, key,
                                   (tag & 15) == 6 ? 1 : static_cast<intptr_t>(0xc0000001u));
            break;
        }
        case 8: {
            const uint8_t c = in.Byte();
            Windows().SendMessageA(os::WM_CHAR, c, 1 + arg);
            break;
        }
        case 9:
            // Shift and control held or let go.
            Windows().SetKeyDown((arg & 1) ? os::VK_LCONTROL : os::VK_LSHIFT, (arg & 2) != 0);
            break;
        case 10: {
            WidgetWatch* dialogs[3] = {&m_Tree.dialog, &m_Tree.nested, &m_Tree.input};
            if (auto* dialog = static_cast<Dialog*>(dialogs[arg % 3]->Get())) {
                if (arg & 8)
                    dialog->Close(arg & 4 ? 0 : 1);
                else
                    dialog->Open();
            }
            break;
        }
        case 11: {
            // One the owner made, if still there, or one of the parts it made of itself.
            const uint8_t pick = in.Byte();
            const uint8_t part = in.Byte();
            std::vector<std::unique_ptr<WidgetWatch>>& made = m_Tree.made;
            if (Widget* widget = made.empty() ? nullptr : made[pick % made.size()]->Get()) {
                if (Widget* inner = (part & 1) ? Descendant(widget, part >> 1) : nullptr)
                    delete inner;
                else
                    delete widget;
            }
            break;
        }
        case 12:
            if (auto* popup = static_cast<PopupMenu*>(m_Tree.popup.Get())) {
                Place(in, &x, &y);
                popup->Open(x, y);
            }
            break;
        case 13:
            if (auto* prompt = static_cast<ConsolePrompt*>(m_Tree.prompt.Get())) prompt->Invoke(arg % 3);
            break;
        case 14:
            if (*frames < kMaxFrames) {
                ++*frames;
                Frame(0.05f * static_cast<float>(arg * arg + 1));
            }
            break;
        case 15: {
            // The list's row count, the text view's text, or the focus moved.
            const uint8_t value = in.Byte();
            if (arg == 0) {
                if (auto* list = static_cast<ListBox*>(m_Tree.list.Get())) list->SetRowCount(value * 3);
            } else if (arg == 1) {
                if (auto* view = static_cast<TextView*>(m_Tree.view.Get())) view->SetText(value & 1 ? nullptr : "short");
            } else {
                std::vector<Widget*>& mine = Mine();
                manager->SetFocus(mine.empty() || value == 0xff ? nullptr : mine[value % mine.size()]);
            }
            break;
        }
    }
    Note(tag);
}

void Fixture::Run(const uint8_t* data, size_t size) {
    Build(manager, &m_Tree);
    CheckManager();
    Reader in(data, size);
    int frames = 0;
    for (int steps = 0; in.More() && steps < kMaxSteps; ++steps) {
        Step(in, &frames);
        CheckManager();
    }
    if (frames == 0) Frame(0.05f);  // every widget drawn at least once
    CheckManager();
}

// The tree deleted, then the buttons and keys let go and the manager's
// references, the clock and the random source as they were.
void Fixture::Reset() {
    delete m_Tree.root;
    m_Tree.root = nullptr;
    m_Tree.made.clear();
    CheckManager();
    Windows().SendMessageA(os::WM_LBUTTONUP, 0, Point(kScreenW - 1, kScreenH - 1));
    Windows().SendMessageA(os::WM_RBUTTONUP, 0, Point(kScreenW - 1, kScreenH - 1));
    Restart();
    CheckManager();
}

void Fixture::Restart() {
    // The clock first: letting go of the hover below starts its delay from it.
    m_Time = 50.0f;
    engine.GetCore().SetTime(m_Time);
    engine.GetCore().SetFrameTime(0.0f);
    Windows().SetKeyDown(os::VK_LSHIFT, false);
    Windows().SetKeyDown(os::VK_LCONTROL, false);
    Windows().SetCapture(nullptr);
    manager->SetCapture(nullptr);
    manager->SetDefaultFocus(nullptr);
    manager->SetFocus(nullptr);
    // The pointer in the corner, and the last press there (the manager keeps
    // the widget pressed last).
    GuiCursor::SetActive(true);
    Windows().SendMessageA(os::WM_MOUSEMOVE, 0, Point(kScreenW - 1, kScreenH - 1));
    Windows().SendMessageA(os::WM_LBUTTONDOWN, 1, Point(kScreenW - 1, kScreenH - 1));
    Windows().SendMessageA(os::WM_LBUTTONUP, 0, Point(kScreenW - 1, kScreenH - 1));
    manager->SetFocus(nullptr);
    manager->ClearHover();
    // The manager types characters only into the focus a key went down on:
    // a key nobody takes, with the focus on the root.
    Windows().SendMessageA(os::WM_KEYDOWN, 0xff, 1);
    Windows().SendMessageA(os::WM_KEYUP, 0xff, static_cast<intptr_t>(0xc0000001u));
    engine.GetCore().DropRecords();  // lines, errors, strings asked for
    g_RandomState = m_Random;
    shell->SetCommandInputEnabled(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();  // kept for the process's life
    knfuzz::Digest digest;
    g_Digest = knfuzz::Digest::Enabled() ? &digest : nullptr;
    fixture->Run(data, size);
    fixture->Reset();
    g_Digest = nullptr;
    digest.Report(data, size);
    return 0;
}
