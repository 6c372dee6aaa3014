/*
 * Runs a scrolling page of option rows, and the tab folder that holds four such folders and
 * panels. AddOption pairs an item, which holds the row's value, with a control at the same index
 * and derives the control's id from that index. LoadSettings pushes values from items to controls,
 * and OnNotify brings the player's changes back. Layout alone decides which rows are on screen;
 * drawing and mouse tracking rely on the first row and count it leaves. OnShow loads the rows and
 * OnHide saves, once for each time the page comes up.
 */
#include "clientshell/gui_options.h"

#include <cstdio>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/options_pages.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"

namespace {

constexpr const char* kOwner = "menu";
constexpr int32_t kKeyUp = 38, kKeyDown = 40;
constexpr uint32_t kSliderMode = SCROLL_HORIZONTAL | SCROLL_FIXED_THUMB;

void Report(int32_t line, const char* text) {
    g_pEngine->SetErrorLocation("BaseOptionsScreen", line);
    g_pEngine->ReportErrorText(kOwner, text);
}

int32_t FontHeight(const Font* font) { return font ? font->GetHeight() : 0; }

// A row scrolled out of view gives up the keyboard: its text field would go
// on taking the typing unseen, and every key with it.
void ReleaseHiddenFocus(Widget* page) {
    // Climbs from the focused widget to the page's direct child above it, since the row's control
    // is what Layout hides; the focus may sit deeper inside it. Focus on the page itself or
    // outside it is left as it is.
    WidgetManager* manager = WidgetManager::Get();
    if (!manager) return;
    for (Widget* w = manager->GetFocus(); w && w != page; w = w->GetParent()) {
        if (w->GetParent() != page) continue;
        if (!(w->GetFlags() & WIDGET_VISIBLE)) manager->SetFocus(nullptr);
        return;
    }
}

// A page going out of sight takes the keyboard from its rows with it: a
// field left typing would eat the keys of the screen shown instead.
void ReleaseFocusWithin(Widget* page) {
    WidgetManager* manager = WidgetManager::Get();
    if (!manager) return;
    // Unlike the function above, this one also drops the focus when the page itself holds it.
    for (Widget* w = manager->GetFocus(); w; w = w->GetParent())
        if (w == page) return manager->SetFocus(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

OptionItem::OptionItem(int32_t labelId, int32_t toolTipId, int32_t kind_, int32_t param_, int32_t value_)
    : kind(kind_), param(param_), value(value_) {
    SetLabelId(labelId);
    SetToolTipId(toolTipId);
}

OptionItem::OptionItem(int32_t labelId, const char* toolTip_, int32_t kind_, int32_t param_, int32_t value_)
    : kind(kind_), param(param_), value(value_) {
    SetLabelId(labelId);
    SetToolTipText(toolTip_);
}

OptionItem::OptionItem(const char* label_, int32_t toolTipId, int32_t kind_, int32_t param_, int32_t value_)
    : kind(kind_), param(param_), value(value_) {
    SetLabelText(label_);
    SetToolTipId(toolTipId);
}

OptionItem::OptionItem(const char* label_, const char* toolTip_, int32_t kind_, int32_t param_, int32_t value_)
    : kind(kind_), param(param_), value(value_) {
    SetLabelText(label_);
    SetToolTipText(toolTip_);
}

OptionItem::~OptionItem() {
    // The label is the one engine string an item keeps; the tooltip lives in the item's own array
    // and needs no freeing.
    if (label && g_pEngine) g_pEngine->FreeHString(label);
}

const char* OptionItem::GetLabel() const { return label ? g_pEngine->GetHStringText(label) : ""; }

void OptionItem::SetLabelId(int32_t id) { label = g_pEngine->LoadStringId(id); }

void OptionItem::SetLabelText(const char* text_) { label = g_pEngine->CreateHString(text_ ? text_ : ""); }

void OptionItem::SetToolTipId(int32_t id) {
    StringHandle handle = g_pEngine->LoadStringId(id);
    // An id without a string leaves the present tooltip unchanged.
    if (!handle) return;
    UTIL_CopyText(toolTip, sizeof(toolTip), g_pEngine->GetHStringText(handle));
    // The handle is only a carrier: the text has been copied into the item, so it can be released
    // at once.
    g_pEngine->FreeHString(handle);
}

void OptionItem::SetToolTipText(const char* text_) { UTIL_CopyText(toolTip, sizeof(toolTip), text_ ? text_ : ""); }

// ---------------------------------------------------------------------------
// The page

BaseOptionsScreen::BaseOptionsScreen(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags | WIDGET_MOUSEMOVE_BEFORE | WIDGET_WHEEL_OWNER, nullptr) {
    // One arrow picture serves both buttons; the lower one draws it flipped.
    const Subtexture* arrow = &GetSubtexture(SUB_ARROW_UP);
    auto* up = new PushButton(this, kScrollUpId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr);
    up->SetIcon(arrow, PB_ICON);
    auto* down = new PushButton(this, kScrollDownId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr);
    down->SetIcon(arrow, PB_ICON | PB_ICON_FLIP);
    m_ScrollUp.Set(up);
    m_ScrollDown.Set(down);
    m_Pad = g_GuiCanvas.screenWidth < 1024 ? 3 : 5;
    // Set after the arrows and the padding, because Layout reads both.
    if (rect) SetRect(*rect);
}

PushButton* BaseOptionsScreen::GetScrollUp() const { return static_cast<PushButton*>(m_ScrollUp.Get()); }
PushButton* BaseOptionsScreen::GetScrollDown() const { return static_cast<PushButton*>(m_ScrollDown.Get()); }

// Null for an index outside the rows, so callers may pass an unchecked index.
Widget* BaseOptionsScreen::GetControl(int32_t index) const {
    return index >= 0 && index < m_ItemCount ? m_Controls[index] : nullptr;
}

// The -1 that m_HoverItem holds when no row is under the mouse gives null here, which Draw and
// OnHover use as their test.
OptionItem* BaseOptionsScreen::GetItem(int32_t index) const {
    return index >= 0 && index < m_ItemCount ? m_Items[index] : nullptr;
}

// Returns false, with the item not taken into the page, when it is null or the page is full. The
// index is fixed before the control is made because the id depends on it: the third row gets
// kFirstControlId + 2, and OnNotify subtracts the base again to find the row.
bool BaseOptionsScreen::AddOption(OptionItem* item) {
    if (!item) return false;
    if (m_ItemCount >= kMaxItems) {
        char text[128];
        std::snprintf(text, sizeof(text), "BaseOptionScreen::AddOption: MAX_OPTION_ITEMS exceeded (%i)\n", kMaxItems);
        Report(__LINE__, text);
        return false;
    }
    const int32_t index = m_ItemCount;
    const int32_t id = kFirstControlId + index;
    constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
    Widget* control = nullptr;
    switch (item->kind) {
        case OPTION_CHECKBOX:
            control = new CheckBox(this, id, kShown, nullptr, nullptr);
            break;
        case OPTION_SLIDER:
            control = new ScrollBar(this, WIDGET_VISIBLE, kSliderMode, nullptr, id);
            break;
        case OPTION_TEXT_CHOICE:
        case OPTION_IMAGE_CHOICE:
            control = new ChoiceSelector(this, WIDGET_VISIBLE, nullptr, id, item->kind == OPTION_TEXT_CHOICE ? 1 : 0);
            break;
        case OPTION_KEY_BIND: {
            // It writes its own bindings and tells the page nothing.
            auto* cell = new KeyBindWidget(this, WIDGET_VISIBLE, nullptr, -1, 0);
            // For a key row the item's value is the action to bind, not a setting that the player
            // changes through the page.
            cell->SetAction(item->value);
            KeyBindRegistry::Add(cell);
            control = cell;
            break;
        }
        case OPTION_TEXT: {
            auto* field = new TextField(this, kShown, nullptr, id, -1);
            item->field = field;
            control = field;
            break;
        }
        case OPTION_BUTTON:
            // The caption comes from the item's text; its value is the code OnNotify sends on when
            // the button is pressed.
            control = new PushButton(this, id, kShown, item->text, nullptr, nullptr);
            break;
        default:  // headings and anything else: a plain widget
            // It draws no text of its own for the page, but its rect tells Draw where the row's
            // label goes, so even a heading needs a control.
            control = new Widget(this, 0, nullptr);
            break;
    }
    m_Items[index] = item;
    m_Controls[index] = control;
    // Counted only once both arrays are filled, as the accessors and loops take each index below
    // the count as usable.
    ++m_ItemCount;
    return true;
}

void BaseOptionsScreen::EnableItem(int32_t index, bool enabled) {
    if (Widget* control = GetControl(index)) EnableFlag(control, enabled);
}

void BaseOptionsScreen::SetSliderRange(int32_t index, int32_t min, int32_t max, int32_t page) {
    // The kind decides whether the downcast below is valid, so a wrong index or another kind of
    // row is ignored.
    const OptionItem* item = GetItem(index);
    if (!item || item->kind != OPTION_SLIDER) return;
    auto* slider = static_cast<ScrollBar*>(m_Controls[index]);
    slider->SetPageSize(page);
    // The upper end passed on is max plus one page: 0 to 10 with a page of 2 is set as 0 to 12.
    slider->SetRange(min, max + page);
}

namespace {
// Gives the selector only for the two choice kinds, whose controls AddOption made as such; for
// others it is null, and the choice methods below then do nothing.
ChoiceSelector* Choice(BaseOptionsScreen* page, int32_t index) {
    const OptionItem* item = page->GetItem(index);
    if (!item || (item->kind != OPTION_TEXT_CHOICE && item->kind != OPTION_IMAGE_CHOICE)) return nullptr;
    return static_cast<ChoiceSelector*>(page->GetControl(index));
}
}  // namespace

void BaseOptionsScreen::SetChoiceText(int32_t index, int32_t choice, const char* text) {
    if (ChoiceSelector* c = Choice(this, index)) c->SetChoiceText(choice, text);
}
void BaseOptionsScreen::SetChoiceImage(int32_t index, int32_t choice, TextureHandle texture) {
    if (ChoiceSelector* c = Choice(this, index)) c->SetChoiceImage(choice, texture);
}
void BaseOptionsScreen::ClearChoices(int32_t index) {
    if (ChoiceSelector* c = Choice(this, index)) c->ClearChoices();
}
void BaseOptionsScreen::SetChoiceWrap(int32_t index, bool wrap) {
    if (ChoiceSelector* c = Choice(this, index)) c->SetWrap(wrap);
}
void BaseOptionsScreen::SelectChoice(int32_t index, int32_t choice) {
    if (ChoiceSelector* c = Choice(this, index)) c->SetSelection(choice);
}

// Saves the profile as the game settings hold it; the rows' values are not copied into them here.
void BaseOptionsScreen::SaveSettings() {
    if (g_pClientShell) g_pClientShell->GetGameSettings().SaveProfile();
}

// The items' values must be current before this runs, for it overwrites what the controls show.
// For sliders and choices it also writes back what the control settled on.
void BaseOptionsScreen::LoadSettings() {
    for (int32_t i = 0; i < m_ItemCount; ++i) {
        OptionItem* item = m_Items[i];
        Widget* control = m_Controls[i];
        switch (item->kind) {
            case OPTION_CHECKBOX:
                static_cast<PushButton*>(control)->SetChecked(item->value != 0);
                break;
            case OPTION_SLIDER: {
                // A value outside the range takes the position the slider stops
                // at, also when the slider already stood there and says nothing.
                auto* slider = static_cast<ScrollBar*>(control);
                slider->SetPosition(item->value);
                item->value = slider->GetValue();
                break;
            }
            case OPTION_TEXT_CHOICE:
            case OPTION_IMAGE_CHOICE: {
                // An index past the list takes the choice shown, so that what
                // the page saves is what it shows; an empty list shows none.
                auto* choice = static_cast<ChoiceSelector*>(control);
                choice->SetSelection(item->value);
                if (const ChoiceList* list = choice->GetList(); list && list->GetCount() > 0)
                    item->value = list->GetIndex();
                break;
            }
            case OPTION_HEADING:
                break;
            case OPTION_KEY_BIND:
                static_cast<KeyBindWidget*>(control)->SetAction(item->value);
                break;
            case OPTION_TEXT:
                static_cast<TextField*>(control)->SetText(item->text);
                break;
            case OPTION_BUTTON:
                static_cast<PushButton*>(control)->SetCaptionText(item->text);
                break;
            // AddOption accepts an unknown kind and gives it a plain widget, so such a row is
            // first reported here.
            default: {
                char text[128];
                std::snprintf(text, sizeof(text), "BaseOptionsScreen::LoadSettings: Unhandled item type (%i)\n",
                              item->kind);
                Report(__LINE__, text);
                break;
            }
        }
    }
}

// Layout and OnMouseMove both build their rows from this height plus twice the padding. A height
// changed in only one of them would put the hover on the wrong row.
int32_t BaseOptionsScreen::ControlHeight(int32_t index) const {
    const OptionItem* item = GetItem(index);
    if (!item) return 0;
    Widget* control = m_Controls[index];
    switch (item->kind) {
        case OPTION_CHECKBOX:
        case OPTION_BUTTON:
            return static_cast<PushButton*>(control)->GetPreferredHeight();
        case OPTION_SLIDER:
            return ScrollBar::GetPreferredHeight(false);
        case OPTION_TEXT_CHOICE:
            return ChoiceSelector::GetPreferredHeight(true);
        case OPTION_IMAGE_CHOICE:
            return ChoiceSelector::GetPreferredHeight(false);
        case OPTION_HEADING:
            return FontHeight(g_pTitleFont) + 4;
        default:
            // Key bindings, text fields and unknown kinds take one line of the body font.
            return FontHeight(g_pBodyFont) + 4;
    }
}

int32_t BaseOptionsScreen::OnNotify(int32_t code, intptr_t argument) {
    if (code == kScrollUpId) {
        Scroll(-1);
        return 1;
    }
    if (code == kScrollDownId) {
        Scroll(1);
        return 1;
    }
    const int32_t index = code - kFirstControlId;
    // A code that belongs to no row is still answered with 1, the same as a handled one.
    if (index < 0 || index >= m_ItemCount) return 1;
    OptionItem* item = m_Items[index];
    switch (item->kind) {
        case OPTION_CHECKBOX:
            item->value = static_cast<PushButton*>(m_Controls[index])->IsChecked() ? 1 : 0;
            break;
        case OPTION_SLIDER: {
            // For a slider the argument is a pointer to a notice, not a number; notices of other
            // kinds than 1 leave the value alone.
            const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
            if (notice && notice->kind == 1) item->value = notice->value;
            break;
        }
        case OPTION_TEXT:
            UTIL_CopyText(item->text, sizeof(item->text), static_cast<TextField*>(m_Controls[index])->m_Text);
            break;
        case OPTION_BUTTON:
            // The button's value goes round again as a code of its own, with argument 0. It must
            // not be the button's own id, which would lead back here without end.
            OnNotify(item->value, 0);
            break;
        default:
            // For choices the argument itself is the new value.
            item->value = static_cast<int32_t>(argument);
            break;
    }
    return 1;
}

// Only the sign of step counts; each call moves one row. With 12 rows, the first at 4 and 8
// visible, 4 + 8 reaches the count and scrolling down stops.
void BaseOptionsScreen::Scroll(int32_t step) {
    if (step < 0 && m_FirstVisible > 0) {
        --m_FirstVisible;
        Layout(GetRect());
    } else if (step > 0 && m_FirstVisible + m_VisibleCount < m_ItemCount) {
        ++m_FirstVisible;
        Layout(GetRect());
    }
}

void BaseOptionsScreen::Layout(const Rect& rect) {
    // Rows are about to move under a resting mouse, so the old hover no longer matches; the next
    // mouse move finds it anew.
    m_HoverItem = -1;
    if (WidgetManager* manager = WidgetManager::Get()) manager->ResetHover();
    PushButton* up = GetScrollUp();
    PushButton* down = GetScrollDown();
    const int32_t s = up ? up->GetPreferredHeight() : 0;
    m_ArrowSize = s;
    if (up) up->SetRect(Rect{rect.x + rect.w - s, rect.y, s, s});
    if (down) down->SetRect(Rect{rect.x + rect.w - s, rect.y + rect.h - s, s, s});
    // The list gives up the arrows' column and one padding on the right. Its middle is the split:
    // labels start at the left edge, controls at the split.
    m_List = Rect{rect.x, rect.y, rect.w - m_Pad - s, rect.h};
    m_SplitX = m_List.x + m_List.w / 2;

    const int32_t width = g_GuiCanvas.screenWidth >= 1024 ? 196 : 128;
    const int32_t bottom = m_List.y + m_List.h;
    int32_t y = m_List.y;
    int32_t placed = 0;
    bool full = false;
    for (int32_t i = 0; i < m_ItemCount; ++i) {
        Widget* control = m_Controls[i];
        // Once one row fails to fit, all after it are hidden too, even a lower one that would fit.
        // The visible rows thus stay one unbroken run, which the first index and the count can
        // describe.
        if (i < m_FirstVisible || full) {
            control->Hide();
            continue;
        }
        const int32_t h = ControlHeight(i);
        const int32_t row = h + 2 * m_Pad;
        // In a list 100 high, controls of 20 with a padding of 5 make rows of 30: three end at 90,
        // the fourth would end at 120 and is hidden. A row ending exactly at the bottom still
        // fits.
        if (y + row > bottom) {
            full = true;
            control->Hide();
            continue;
        }
        int32_t w = width;
        // A checkbox is made square; other controls take the fixed width.
        if (m_Items[i]->kind == OPTION_CHECKBOX) w = h;
        control->SetRect(Rect{m_SplitX, y + m_Pad, w, h});
        control->Show();
        y += row;
        ++placed;
    }
    // Has to be stored before the arrows are set, since the down arrow is enabled only while rows
    // remain below the last one shown.
    m_VisibleCount = placed;
    if (down) EnableFlag(down, m_FirstVisible + m_VisibleCount < m_ItemCount);
    if (up) EnableFlag(up, m_FirstVisible > 0);
    // Comes last, as it judges the focused row by the visibility just given to it.
    ReleaseHiddenFocus(this);
}

void BaseOptionsScreen::EnableFlag(Widget* widget, bool enabled) {
    // SetFlags is called only for a real change; Layout comes through here on each pass, mostly
    // with the state already right.
    if (((widget->GetFlags() & WIDGET_ENABLED) != 0) == enabled) return;
    if (enabled)
        widget->SetFlags(WIDGET_ENABLED, 0);
    else
        widget->SetFlags(0, WIDGET_ENABLED);
}

// Both arrow keys count as handled even at the end of the list, where Scroll does nothing; other
// keys return 0.
int32_t BaseOptionsScreen::OnKeyDown(int32_t virtualKey) {
    if (virtualKey == kKeyUp) {
        Scroll(-1);
        return 1;
    }
    if (virtualKey == kKeyDown) {
        Scroll(1);
        return 1;
    }
    return 0;
}

// A turn of several notches still moves one row.
void BaseOptionsScreen::OnMouseWheel(int32_t, int32_t notches, int32_t, int32_t) {
    if (notches < 0)
        Scroll(1);
    else if (notches > 0)
        Scroll(-1);
}

void BaseOptionsScreen::OnMouseMove(int32_t, int32_t x, int32_t y) {
    const int32_t before = m_HoverItem;
    m_HoverItem = -1;
    if (x >= m_List.x && x < m_List.x + m_List.w) {
        int32_t top = m_List.y;
        // Walks the visible rows from the top as Layout stacked them. Headings cannot be hovered
        // but still add their height: with the list at 100, a heading row of 40 and then a row of
        // 30, y = 150 falls in 140 to 170, the second row.
        for (int32_t i = m_FirstVisible; i < m_FirstVisible + m_VisibleCount && i < m_ItemCount; ++i) {
            const int32_t row = ControlHeight(i) + 2 * m_Pad;
            if (m_Items[i]->kind != OPTION_HEADING && y >= top && y < top + row) {
                m_HoverItem = i;
                m_HoverRow = Rect{m_List.x, top, m_List.w, row};
                break;
            }
            top += row;
        }
    }
    // Moving within the same row leaves the hover running; only a change of row starts it over.
    if (m_HoverItem != before)
        if (WidgetManager* manager = WidgetManager::Get()) manager->ResetHover();
}

void BaseOptionsScreen::OnMouseLeave() { m_HoverItem = -1; }

void BaseOptionsScreen::OnHover(int32_t x, int32_t y) {
    if (const OptionItem* item = GetItem(m_HoverItem)) GUI_ShowToolTip(x, y, item->toolTip);
}

void BaseOptionsScreen::OnHoverEnd() { GUI_HideToolTip(); }

void BaseOptionsScreen::OnShow() {
    // Placed again on each show, even a repeated one, so the rows fit the present rect; the values
    // are loaded only the first time.
    Layout(GetRect());
    SetFlags(WIDGET_ENABLED, 0);
    // Shown again while up (the root re-shows its screen): the rows keep what
    // the player set on them.
    if (m_Shown) return;
    m_Shown = true;
    LoadSettings();
}

void BaseOptionsScreen::OnHide() {
    SetFlags(0, WIDGET_ENABLED);
    ReleaseFocusWithin(this);
    // Hiding a page that was not up, or is already hidden, saves nothing, but has still disabled
    // it and released its focus.
    if (!m_Shown) return;
    m_Shown = false;
    SaveSettings();
}

void BaseOptionsScreen::Draw(ScreenSurface, const Rect&) {
    // Painted before the labels so that the text stays on top of the highlight.
    if (GetItem(m_HoverItem))
        DrawHelper::FillRect(m_List.x + 4, m_HoverRow.y, m_List.w - 8, m_HoverRow.h, kHoverFill, kHoverFill);
    // Scales with the canvas: 64 at a width of 1024, 128 at 2048.
    const int32_t valueWidth = g_GuiCanvas.width * 64 / 1024;
    for (int32_t i = m_FirstVisible; i < m_FirstVisible + m_VisibleCount && i < m_ItemCount; ++i) {
        const OptionItem* item = m_Items[i];
        // The label takes its height and vertical place from the row's control, so the two share a
        // centre line.
        const Rect& c = m_Controls[i]->GetRect();
        const bool heading = item->kind == OPTION_HEADING;
        DrawHelper::DrawText(heading ? g_pTitleFont : g_pBodyFont, item->GetLabel(), m_List.x + 4 + m_Pad, c.y,
                             m_List.w - 8 - 2 * m_Pad, c.h, heading ? kHeadingColour : 0xffffffffu, TEXT_VCENTER);
        // Sliders also get their value in figures, ending four paddings left of the split. In
        // tenths a value of 15 reads 1.5; with any other format no number is drawn.
        if (item->kind != OPTION_SLIDER) continue;
        char number[32];
        if (item->param == OPTION_FORMAT_INTEGER)
            std::snprintf(number, sizeof(number), "%d", item->value);
        else if (item->param == OPTION_FORMAT_TENTHS)
            std::snprintf(number, sizeof(number), "%.1f", item->value * 0.1);
        else
            continue;
        DrawHelper::DrawText(g_pBodyFont, number, m_SplitX - 4 * m_Pad - valueWidth, c.y, valueWidth, c.h,
                             0xffffffffu, TEXT_RIGHT | TEXT_VCENTER);
    }
}

// ---------------------------------------------------------------------------
// The options folder

OptionsScreen::OptionsScreen(Widget* parent, const Rect* rect)
    : TabFolder(parent, -1, WIDGET_VISIBLE | WIDGET_ENABLED, 0, 0, rect) {
    using PageMaker = Widget* (*)(Widget*);
    // The order is the tab order and must match kTabCaptions, as the same index picks the caption,
    // the maker and the page's number.
    static constexpr PageMaker kMakers[kTabCount] = {CreateGameOptionsFolder, CreateControlsFolder,
                                                     CreateDisplayFolder, CreateSoundOptionsPanel};
    for (int32_t tab = 0; tab < kTabCount; ++tab) {
        StringHandle caption = g_pEngine->LoadStringId(kTabCaptions[tab]);
        AddPage(kMakers[tab](this), caption ? g_pEngine->GetHStringText(caption) : "", tab);
        // Released only after AddPage, which is handed the text that this handle holds. A caption
        // that fails to load gives a tab with an empty name, not a missing page.
        if (caption) g_pEngine->FreeHString(caption);
    }
}
