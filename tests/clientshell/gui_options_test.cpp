// Option pages on a started client: items of every kind through loading and
// the controls' news, the item limit, scrolling, hover and tool-tips, the
// slider's number, and a tab switch saving one page and loading the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_options.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/gui_static.h"
#include "clientshell/key_bind_widget.h"
#include "common/input_action_table.h"
#include "platform/os/os_strings.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_paths.h"

namespace gui_options_test {

// Windows virtual-key codes, used both for direct OnKeyDown calls and as the parameter of
// WM_KEYDOWN messages.
constexpr int32_t kKeyUp = 38, kKeyDown = 40;

// Counts its loads and saves and records the codes it is told.
class RecordingPage : public BaseOptionsScreen {
public:
    RecordingPage(Widget* parent, const Rect& rect) : BaseOptionsScreen(parent, WIDGET_VISIBLE | WIDGET_ENABLED, &rect) {}
    // Counts without calling the base class, so a page of this type stores no settings when it is
    // hidden.
    void SaveSettings() override { ++saves; }
    void LoadSettings() override {
        ++loads;
        BaseOptionsScreen::LoadSettings();
    }
    // The code is recorded before the base class handles it. A button click first arrives under
    // the control's id and then leads to a second call with the button's value; recording first
    // keeps that order, so the value is the last entry.
    int32_t OnNotify(int32_t code, intptr_t argument) override {
        codes.push_back(code);
        return BaseOptionsScreen::OnNotify(code, argument);
    }
    int saves = 0, loads = 0;
    std::vector<int32_t> codes;
};

// Gives tests a started client with the front end up, a host widget, and a store for option items.
// A test creates items with Item, adds them to a page from MakePage, and then drives the page
// either by direct calls or through window messages. The pages keep plain pointers to the items,
// so the fixture owns the items and has to outlive the pages with them.
class OptionPagesTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        kntest::LoadProjectStrings(core());
        // The interface pictures, so that controls have their sizes.
        const std::filesystem::path data = kntest::SourceData();
        std::filesystem::create_directories("kestrane/attributes");
        std::filesystem::copy_file(data / "kestrane/attributes/subtextures.txt", "kestrane/attributes/subtextures.txt");
        // The data root is set before Start, so the pictures are found while the client comes up;
        // controls without them would have no size to click on.
        core().SetDataRoot(data.string());
        Start();
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        host = new Widget(g_pDesktop, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
    }
    // The host goes first and the items after it, because the option pages still point to their
    // items while they are being destroyed.
    void TearDown() override {
        delete host;
        items.clear();
        ClientShellTest::TearDown();
    }
    RecordingPage* MakePage(const Rect& rect) { return new RecordingPage(host, rect); }
    OptionItem* Item(const char* label, const char* tip, int32_t kind, int32_t param, int32_t value) {
        // Each item is allocated on its own, so its address stays the same when the vector grows,
        // and pages can go on holding the returned pointer.
        items.push_back(std::make_unique<OptionItem>(label, tip, kind, param, value));
        return items.back().get();
    }
    // Counts the reported errors that contain the text anywhere, so a test can ask for exactly one
    // report and not just for at least one.
    size_t ErrorsWith(const std::string& text) {
        size_t n = 0;
        for (const auto& e : core().Errors()) n += e.text.find(text) != std::string::npos;
        return n;
    }

    Widget* host = nullptr;
    std::vector<std::unique_ptr<OptionItem>> items;
};

TEST_F(OptionPagesTest, EveryKindLoadsIntoItsControlAndTakesItsNews) {
    // One page takes one item of each kind, in an order that the index arguments below rely on:
    // slider 1, text choice 2, image choice 3, heading 4, key cell 5, text 6, button 7.
    RecordingPage* page = MakePage({0, 0, 640, 480});
    OptionItem* check = Item("Check", "", OPTION_CHECKBOX, 0, 1);
    OptionItem* slider = Item("Slider", "", OPTION_SLIDER, 0, 7);
    OptionItem* texts = Item("Texts", "", OPTION_TEXT_CHOICE, 0, 2);
    OptionItem* images = Item("Images", "", OPTION_IMAGE_CHOICE, 0, 1);
    OptionItem* heading = Item("Heading", "", OPTION_HEADING, 1, 0);
    const InputActionRow* firstAction = InputActionTable::GetRow(0);
    const InputActionRow* secondAction = InputActionTable::GetRow(1);
    // The registry may already hold cells of other pages, so the new cell is looked for relative
    // to the count taken here.
    const int32_t cellsBefore = KeyBindRegistry::Count();
    OptionItem* bind = Item("Bind", "", OPTION_KEY_BIND, 0, firstAction->m_CommandId);
    OptionItem* text = Item("Text", "", OPTION_TEXT, 0, 0);
    OptionItem* button = Item("", "", OPTION_BUTTON, 0, 77);
    for (OptionItem* item : {check, slider, texts, images, heading, bind, text, button}) ASSERT_TRUE(page->AddOption(item));
    page->SetSliderRange(1, 0, 20, 2);
    slider->value = 7;  // a range reports position 0
    for (int32_t i = 0; i < 3; ++i) page->SetChoiceText(2, i, "choice");
    page->SetChoiceImage(3, 0, GetGuiTexture(1));
    page->SetChoiceImage(3, 1, GetGuiTexture(2));
    // The cell joined the registry with its action set; loading sets the item's action again.
    auto* cell = static_cast<KeyBindWidget*>(page->GetControl(5));
    ASSERT_EQ(KeyBindRegistry::Count(), cellsBefore + 1);
    EXPECT_EQ(KeyBindRegistry::Get(cellsBefore), cell);
    EXPECT_STREQ(cell->GetActionName(), firstAction->m_ActionName);
    // The item is moved to another action after its cell was made. The cell shows the second
    // action's name after loading, which proves that LoadSettings passes the value on again and
    // does not rely on what AddOption did.
    bind->value = secondAction->m_CommandId;
    std::snprintf(text->text, sizeof(text->text), "%s", "hello");
    std::snprintf(button->text, sizeof(button->text), "%s", "Go");
    page->LoadSettings();

    auto* box = static_cast<CheckBox*>(page->GetControl(0));
    auto* bar = static_cast<ScrollBar*>(page->GetControl(1));
    auto* choice = static_cast<ChoiceSelector*>(page->GetControl(2));
    auto* pictures = static_cast<ChoiceSelector*>(page->GetControl(3));
    auto* field = static_cast<TextField*>(page->GetControl(6));
    auto* push = static_cast<PushButton*>(page->GetControl(7));
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(bar->GetValue(), 7);
    EXPECT_EQ(choice->GetSelection(), 2);
    EXPECT_EQ(pictures->GetSelection(), 1);
    EXPECT_STREQ(cell->GetActionName(), secondAction->m_ActionName);
    EXPECT_STREQ(field->m_Text, "hello");
    EXPECT_STREQ(push->GetCaption(), "Go");
    EXPECT_EQ(text->field, field);  // the field in a member of its own, not in the value
    // A heading's control is not enabled, so it cannot take a click or the focus like the other
    // rows.
    EXPECT_EQ(page->GetControl(4)->GetFlags() & WIDGET_ENABLED, 0u);

    // The controls' news reach the items.
    const Rect& r = box->GetRect();
    // The pointer enters the box and the button is pressed and released one pixel inside its
    // corner, a whole click, which turns the loaded 1 into 0.
    box->OnMouseEnter();
    box->OnLButtonDown(0, r.x + 1, r.y + 1);
    box->OnLButtonUp(0, r.x + 1, r.y + 1);
    bar->SetPosition(12);
    choice->SetSelection(0);
    // The character goes to a field that has the focus, as in real typing; it is added at the end
    // of the loaded text, and the item's copy follows at once.
    WidgetManager::Get()->SetFocus(field);
    field->OnChar('!', 1);
    push->OnMouseEnter();
    push->OnLButtonDown(0, push->GetRect().x + 1, push->GetRect().y + 1);
    push->OnLButtonUp(0, push->GetRect().x + 1, push->GetRect().y + 1);
    EXPECT_EQ(check->value, 0);
    EXPECT_EQ(slider->value, 12);
    EXPECT_EQ(texts->value, 0);
    EXPECT_STREQ(text->text, "hello!");
    // A button's click comes back to the page as a command with its value.
    EXPECT_EQ(page->codes.back(), 77);
    EXPECT_EQ(heading->value, 0);
    // A slider's other reports (not a position) leave the value.
    WidgetNotice other{2, 99};
    // The id is that of the control at index 1, the slider. The 99 in the notice would end up in
    // the item if the page took any report for a position; the value must stay at the 12 set
    // above.
    page->OnNotify(BaseOptionsScreen::kFirstControlId + 1, reinterpret_cast<intptr_t>(&other));
    EXPECT_EQ(slider->value, 12);
}

// A profile value outside a slider's range loads as the position the slider
// stops at, whether or not the slider had to move to get there.
TEST_F(OptionPagesTest, ASliderValueOutOfRangeLoadsAsTheSlidersPosition) {
    struct Case {
        int32_t before;  // where the slider stands when the page loads
        int32_t loaded;
        int32_t expected;
    };
    // The first and fourth cases start with the slider at 0 and at 0, the second and third at 10
    // and at 20. When -5 is loaded at position 0, or 25 at position 20, the slider does not move
    // and so reports nothing, yet the item must still be corrected. The last case is in range and
    // passes through unchanged.
    const Case cases[] = {{0, -5, 0}, {10, -5, 0}, {20, 25, 20}, {0, 25, 20}, {0, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << ", loaded " << c.loaded);
        RecordingPage* page = MakePage({0, 0, 640, 480});
        OptionItem* slider = Item("Slider", "", OPTION_SLIDER, 0, 0);
        ASSERT_TRUE(page->AddOption(slider));
        page->SetSliderRange(0, 0, 20, 2);
        auto* bar = static_cast<ScrollBar*>(page->GetControl(0));
        // The slider is placed before the item gets its value, because a move is reported to the
        // item and would overwrite what is to be loaded.
        bar->SetPosition(c.before);
        slider->value = c.loaded;
        page->LoadSettings();
        EXPECT_EQ(bar->GetValue(), c.expected);
        EXPECT_EQ(slider->value, c.expected);
        delete page;
    }
}

// A choice index past the list (a badge picture since removed, a hand-edited
// profile) loads as the choice the selector shows; with no choices at all
// the value stays as it was.
TEST_F(OptionPagesTest, AChoiceIndexOutsideTheListLoadsAsTheChoiceShown) {
    struct Case {
        int32_t kind;
        int32_t choices;
        int32_t before;  // the selector's choice when the page loads
        int32_t loaded;
        int32_t expected;
    };
    // With three choices the valid indices are 0 to 2. The values 7, -2 and 3 fall outside, so the
    // selector keeps its choice and the item takes that over: 7 with choice 1 showing becomes 1. A
    // valid 2 is simply selected. Without choices there is nothing to take over, so 5 stays 5.
    const Case cases[] = {{OPTION_TEXT_CHOICE, 3, 1, 7, 1},  {OPTION_TEXT_CHOICE, 3, 2, -2, 2},
                          {OPTION_IMAGE_CHOICE, 3, 0, 3, 0}, {OPTION_TEXT_CHOICE, 3, 0, 2, 2},
                          {OPTION_IMAGE_CHOICE, 0, 0, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.choices << " choices, loaded " << c.loaded);
        RecordingPage* page = MakePage({0, 0, 640, 480});
        OptionItem* item = Item("Choice", "", c.kind, 0, 0);
        ASSERT_TRUE(page->AddOption(item));
        for (int32_t i = 0; i < c.choices; ++i) {
            if (c.kind == OPTION_TEXT_CHOICE)
                page->SetChoiceText(0, i, "choice");
            else
                page->SetChoiceImage(0, i, GetGuiTexture(1));
        }
        auto* choice = static_cast<ChoiceSelector*>(page->GetControl(0));
        // The selection is made first and the item's value set after it, so that LoadSettings is
        // sure to meet the value of the case.
        page->SelectChoice(0, c.before);
        item->value = c.loaded;
        page->LoadSettings();
        EXPECT_EQ(item->value, c.expected);
        // An empty selector has no choice to compare, so here just the item's value is checked.
        if (c.choices > 0) {
            EXPECT_EQ(choice->GetSelection(), c.expected);
        }
        delete page;
    }
}

// The two failures end differently. The item past the limit is refused: AddOption returns false
// and the count stays at 100. The item of an unknown kind is accepted as a row, so the count
// becomes 1, and the problem is only reported.
TEST_F(OptionPagesTest, TheHundredAndFirstItemAndAnUnknownKindAreReported) {
    struct Case {
        const char* name;
        int32_t kind;
        int32_t before;  // items added first
        const char* error;
        bool added;
    };
    for (const Case& c : {Case{"101st item", OPTION_CHECKBOX, 100, "MAX_OPTION_ITEMS exceeded (100)", false},
                          Case{"kind 9", 9, 0, "Unhandled item type (9)", true}}) {
        SCOPED_TRACE(c.name);
        RecordingPage* p = MakePage({0, 0, 640, 480});
        for (int32_t i = 0; i < c.before; ++i) ASSERT_TRUE(p->AddOption(Item("Row", "", OPTION_HEADING, 1, 0)));
        // Cleared after the filling rows, so the single report expected below belongs to the last
        // item. The page is loaded before counting, because loading meets the odd item again and
        // must not report it a second time.
        core().ClearErrors();
        EXPECT_EQ(p->AddOption(Item("Last", "", c.kind, 0, 0)), c.added);
        p->LoadSettings();
        EXPECT_EQ(ErrorsWith(c.error), 1u);
        EXPECT_EQ(p->GetItemCount(), c.before + (c.added ? 1 : 0));
    }
}

// The keys, the wheel and the arrow buttons' notices all move the same first visible row, one row
// at a time, and it stays between the top and the last full view.
TEST_F(OptionPagesTest, ArrowsKeysAndWheelScrollARowAtATime) {
    RecordingPage* page = MakePage({20, 20, 400, 200});
    for (int32_t i = 0; i < 20; ++i) page->AddOption(Item("Row", "", OPTION_CHECKBOX, 0, 0));
    page->Layout(page->GetRect());
    const int32_t shown = page->GetVisibleCount();
    // The test needs a page that shows more than one row but not all 20; otherwise there would be
    // nothing to scroll.
    ASSERT_GT(shown, 1);
    ASSERT_LT(shown, 20);
    auto enabled = [](Widget* w) { return (w->GetFlags() & WIDGET_ENABLED) != 0; };
    EXPECT_TRUE(enabled(page->GetScrollDown()));
    EXPECT_FALSE(enabled(page->GetScrollUp()));
    EXPECT_EQ(page->OnKeyDown(kKeyUp), 1);  // handled at the top too
    EXPECT_EQ(page->GetFirstVisible(), 0);
    // Forty presses are more than 20 rows could need. The page stops when its last row is showing,
    // so first row plus visible rows makes 20, and a press at the end still counts as handled.
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(page->OnKeyDown(kKeyDown), 1);
    EXPECT_EQ(page->GetFirstVisible() + page->GetVisibleCount(), 20);
    EXPECT_FALSE(enabled(page->GetScrollDown()));
    EXPECT_TRUE(enabled(page->GetScrollUp()));
    // Rows before the first and after the last shown are hidden.
    EXPECT_EQ(page->GetControl(0)->GetFlags() & WIDGET_VISIBLE, 0u);
    EXPECT_NE(page->GetControl(19)->GetFlags() & WIDGET_VISIBLE, 0u);
    const int32_t last = page->GetFirstVisible();
    // A positive wheel value goes up a row and a negative one goes down.
    page->OnMouseWheel(0, 1, 0, 0);
    EXPECT_EQ(page->GetFirstVisible(), last - 1);
    page->OnMouseWheel(0, -1, 0, 0);
    EXPECT_EQ(page->GetFirstVisible(), last);
    page->OnNotify(BaseOptionsScreen::kScrollUpId, 0);
    EXPECT_EQ(page->GetFirstVisible(), last - 1);
    // A key the page has no use for returns 0, which leaves it to others.
    EXPECT_EQ(page->OnKeyDown('A'), 0);
}

// A text field being typed into and then scrolled out of view by the wheel
// gives up the keyboard: the keys that follow neither type into it unseen
// nor get eaten by it, so Down scrolls the page again.
TEST_F(OptionPagesTest, AFocusedTextFieldScrolledOutOfViewLetsGoOfTheKeys) {
    host->SetRect({0, 0, 640, 480});  // reached by the pointer
    RecordingPage* page = MakePage({20, 20, 400, 200});
    OptionItem* name = Item("Name", "", OPTION_TEXT, 0, 0);
    page->AddOption(name);
    for (int32_t i = 0; i < 20; ++i) page->AddOption(Item("Row", "", OPTION_CHECKBOX, 0, 0));
    page->Layout(page->GetRect());
    auto* field = static_cast<TextField*>(page->GetControl(0));
    os::HeadlessWindows& w = windows();
    // Mouse messages carry the position in one number, with y in the upper 16 bits and x in the
    // lower 16.
    const auto at = [](int32_t x, int32_t y) { return static_cast<intptr_t>((y << 16) | x); };
    // Sends what one key press produces: the key message and then, for keys that make text, the
    // character message. A character of 0 leaves the second one out, as for the Down arrow.
    const auto type = [&w](int32_t key, int32_t character) {
        w.SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
        if (character) w.SendMessageA(os::WM_CHAR, static_cast<uintptr_t>(character), 1);
    };
    const Rect r = field->GetRect();
    // The focus is gained by a real click through the window, so the desktop's own routing of
    // messages is tested along with the field.
    w.SendMessageA(os::WM_LBUTTONDOWN, 1, at(r.x + 2, r.y + 2));
    w.SendMessageA(os::WM_LBUTTONUP, 0, at(r.x + 2, r.y + 2));
    ASSERT_EQ(g_pDesktop->GetFocus(), field);
    type('A', 'a');
    EXPECT_STREQ(name->text, "a");

    // One wheel notch is 120, and the negative sign means towards the user. It travels in the
    // upper half of the parameter, with the pointer at a spot inside the page. One notch scrolls
    // one row, which is enough to push the field, row 0, out of view.
    w.SendMessageA(os::WM_MOUSEWHEEL, static_cast<uintptr_t>(-120) << 16, at(200, 100));
    ASSERT_EQ(page->GetFirstVisible(), 1);
    EXPECT_NE(g_pDesktop->GetFocus(), field);
    type('B', 'b');
    EXPECT_STREQ(name->text, "a");
    // The key now reaches the page, which goes from row 1 to row 2; a field still holding the
    // focus would have kept it.
    type(kKeyDown, 0);
    EXPECT_EQ(page->GetFirstVisible(), 2);
}

// A page left with its text field still taking the keys (the menu it sits in
// hidden by a new world, not by a click elsewhere) gives the keys up: they
// neither type into the unseen field nor does it take the game's commands.
TEST_F(OptionPagesTest, APageHiddenWhileItsTextFieldHasTheKeysLetsGoOfThem) {
    host->SetRect({0, 0, 640, 480});
    RecordingPage* page = MakePage({20, 20, 400, 200});
    OptionItem* name = Item("Name", "", OPTION_TEXT, 0, 0);
    page->AddOption(name);
    page->Layout(page->GetRect());
    auto* field = static_cast<TextField*>(page->GetControl(0));
    os::HeadlessWindows& w = windows();
    const auto at = [](int32_t x, int32_t y) { return static_cast<intptr_t>((y << 16) | x); };
    const Rect r = field->GetRect();
    w.SendMessageA(os::WM_LBUTTONDOWN, 1, at(r.x + 2, r.y + 2));
    w.SendMessageA(os::WM_LBUTTONUP, 0, at(r.x + 2, r.y + 2));
    ASSERT_EQ(g_pDesktop->GetFocus(), field);

    // The host is hidden, not the page or the field, so the focus has to be given up when a widget
    // further up disappears.
    host->Hide();
    EXPECT_NE(g_pDesktop->GetFocus(), field);
    w.SendMessageA(os::WM_KEYDOWN, 'B', 1);
    w.SendMessageA(os::WM_CHAR, 'b', 1);
    EXPECT_STREQ(field->m_Text, "");
    EXPECT_STREQ(name->text, "");
    // The desktop must not claim the command either, since a field that takes typing would
    // otherwise keep it from the game.
    EXPECT_EQ(g_pDesktop->CommandOn(1), 0);
}

TEST_F(OptionPagesTest, HoverMarksRowsButHeadingsAndShowsTheirToolTips) {
    RecordingPage* page = MakePage({0, 40, 600, 300});
    page->AddOption(Item("Section", "never shown", OPTION_HEADING, 1, 0));
    page->AddOption(Item("Volume", "How loud", OPTION_SLIDER, OPTION_FORMAT_TENTHS, 15));
    page->AddOption(Item("Count", "", OPTION_SLIDER, OPTION_FORMAT_INTEGER, 4));
    page->AddOption(Item("Plain", "", OPTION_SLIDER, 1, 9));
    // Setting a range reports position 0 to the item and so wipes the value given at creation;
    // that is why the values are put back below.
    page->SetSliderRange(1, 0, 100, 10);
    page->SetSliderRange(2, 0, 100, 10);
    page->SetSliderRange(3, 0, 100, 10);
    page->GetItem(1)->value = 15;
    page->GetItem(2)->value = 4;
    page->Layout(page->GetRect());
    ToolTipPanel* tip = g_pDesktop->GetToolTip();
    struct Case {
        int32_t row;
        int32_t hover;
        bool tip;
    };
    // The heading has a tool-tip text of its own, yet it is neither marked nor does its tip
    // appear. The two slider rows are marked under their own index.
    for (const Case& c : {Case{0, -1, false}, Case{1, 1, true}, Case{2, 2, true}}) {
        SCOPED_TRACE(c.row);
        // One pixel below the top edge of the row's control is enough to fall inside that row.
        const int32_t y = page->GetControl(c.row)->GetRect().y + 1;
        page->OnMouseMove(0, 10, y);
        EXPECT_EQ(page->GetHoverItem(), c.hover);
        page->OnHover(10, y);
        EXPECT_EQ((tip->GetFlags() & WIDGET_VISIBLE) != 0, c.tip);
        page->OnHoverEnd();
        EXPECT_EQ(tip->GetFlags() & WIDGET_VISIBLE, 0u);
    }
    // Outside the list (over the arrows) nothing is hovered.
    page->OnMouseMove(0, 599, page->GetControl(1)->GetRect().y + 1);
    EXPECT_EQ(page->GetHoverItem(), -1);
    page->OnMouseMove(0, 10, page->GetControl(1)->GetRect().y + 1);
    page->OnMouseLeave();
    EXPECT_EQ(page->GetHoverItem(), -1);

    // The numbers beside the sliders: tenths, integers, none.
    page->OnMouseMove(0, 10, page->GetControl(1)->GetRect().y + 1);
    trace().clear();
    page->Draw(nullptr, page->GetRect());
    std::vector<std::string> texts;
    // The rfind with position 0 tests whether the line starts with the call's name, which is 21
    // characters long with its space. The text is taken from position 23 up to the next space, so
    // the row labels in this test have to be single words.
    for (const std::string& line : trace())
        if (line.rfind("DrawHelper::DrawText ", 0) == 0) texts.push_back(line.substr(23, line.find(' ', 23) - 23));
    // Each label is followed by its number. The value 15 in tenths is drawn as 1.5 and 4 as an
    // integer; the heading and the slider with another format have none, although Plain has a
    // value range as well.
    EXPECT_EQ(texts, (std::vector<std::string>{"Section", "Volume", "1.5", "Count", "4", "Plain"}));
}

TEST_F(OptionPagesTest, SwitchingTabsSavesThePageLeftAndLoadsThePageShown) {
    auto* folder = new TabFolder(host, -1, WIDGET_VISIBLE | WIDGET_ENABLED, 0, 0, nullptr);
    folder->SetRect(Rect{0, 0, 640, 480});
    RecordingPage* first = new RecordingPage(folder, {0, 0, 10, 10});
    RecordingPage* second = new RecordingPage(folder, {0, 0, 10, 10});
    // Both pages are created visible, so they are hidden before the folder takes them, and the
    // folder alone decides which one is shown.
    first->Hide();
    second->Hide();
    folder->AddPage(first, "First", 0);
    folder->AddPage(second, "Second", 1);
    folder->SelectPage(0);
    struct Counts {
        int firstSaves, firstLoads, secondSaves, secondLoads;
        bool operator==(const Counts&) const = default;
    };
    auto counts = [&] { return Counts{first->saves, first->loads, second->saves, second->loads}; };
    // Creating, hiding and the first selection may already have moved the counters, so the checks
    // work with differences from here.
    const Counts start = counts();
    folder->SelectPage(1);
    // One switch means one save of the page left and one load of the page shown. A second save, or
    // a load of the page left, would change one of the other two counters.
    EXPECT_TRUE(counts() == (Counts{start.firstSaves + 1, start.firstLoads, start.secondSaves, start.secondLoads + 1}));
    EXPECT_EQ(first->GetFlags() & WIDGET_ENABLED, 0u);
    folder->SelectPage(0);
    // The counts add up from the same start, so after going there and back each of the four has
    // grown by exactly one.
    EXPECT_TRUE(counts() == (Counts{start.firstSaves + 1, start.firstLoads + 1, start.secondSaves + 1, start.secondLoads + 1}));
}

TEST_F(OptionPagesTest, TheOptionsFolderHasItsFourTabs) {
    auto* folder = new OptionsScreen(host, nullptr);
    ASSERT_NE(folder->GetHeader(), nullptr);
    EXPECT_EQ(folder->GetHeader()->GetTabCount(), OptionsScreen::kTabCount);
    std::vector<std::string> labels;
    // The order of the tabs matters beyond their looks, since pages are fetched by number and the
    // game pages are expected at 0.
    for (int32_t i = 0; i < OptionsScreen::kTabCount; ++i) labels.push_back(folder->GetHeader()->GetTabLabel(i));
    EXPECT_EQ(labels, (std::vector<std::string>{"Game", "Controls", "Display", "Sound"}));
}

}  // namespace gui_options_test
