// Option pages: a scrolling list of labelled rows, one per option item, with
// the label on the left half and the item's control on the right. A page
// keeps each value in its item, loads the values when shown and saves them
// when hidden. The options folder holds the client's settings pages.
#pragma once

#include <cstdint>

#include "clientshell/gui_tabs.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_types.h"

class PushButton;
class TextField;

// What an item's control is.
enum OptionItemKind : int32_t {
    OPTION_CHECKBOX = 0,
    OPTION_SLIDER = 1,
    OPTION_TEXT_CHOICE = 2,
    OPTION_IMAGE_CHOICE = 3,
    OPTION_HEADING = 4,
    OPTION_KEY_BIND = 5,
    OPTION_TEXT = 6,
    OPTION_BUTTON = 7,
};

// Slider number formats (param).
constexpr int32_t OPTION_FORMAT_INTEGER = 0;
constexpr int32_t OPTION_FORMAT_TENTHS = 2;

// One row. The label and tool-tip come from string ids or texts.
struct OptionItem {
    static constexpr int32_t kTextSize = 256;

    OptionItem(int32_t labelId, int32_t toolTipId, int32_t kind, int32_t param, int32_t value);
    OptionItem(int32_t labelId, const char* toolTip, int32_t kind, int32_t param, int32_t value);
    OptionItem(const char* label, int32_t toolTipId, int32_t kind, int32_t param, int32_t value);
    OptionItem(const char* label, const char* toolTip, int32_t kind, int32_t param, int32_t value);
    ~OptionItem();
    OptionItem(const OptionItem&) = delete;
    OptionItem& operator=(const OptionItem&) = delete;

    const char* GetLabel() const;  // "" without a label

    int32_t kind;
    int32_t param;
    // Check state, slider position, choice index, bound action or button
    // code; a text item keeps its text in `text`.
    int32_t value;
    char text[kTextSize] = {};
    StringHandle label = nullptr;
    char toolTip[kTextSize] = {};
    // A text item's field once the page made it (a pointer has no room in `value`).
    TextField* field = nullptr;

private:
    void SetLabelId(int32_t id);
    void SetLabelText(const char* text);
    void SetToolTipId(int32_t id);
    void SetToolTipText(const char* text);
};

class BaseOptionsScreen : public Widget {
public:
    static constexpr int32_t kMaxItems = 100;
    static constexpr int32_t kScrollUpId = 8192;
    static constexpr int32_t kScrollDownId = 8193;
    static constexpr int32_t kFirstControlId = 1024;
    static constexpr uint32_t kHoverFill = 0xff255e89u;
    static constexpr uint32_t kHeadingColour = 0xff00ff00u;

    // The items stay the caller's.
    BaseOptionsScreen(Widget* parent, uint32_t flags, const Rect* rect);

    int32_t OnKeyDown(int32_t virtualKey) override;
    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnShow() override;
    void OnHide() override;
    void OnHover(int32_t x, int32_t y) override;
    void OnHoverEnd() override;

    // Writes the values to the settings: the base saves the profile.
    virtual void SaveSettings();
    // Puts every item's value into its control.
    virtual void LoadSettings();

    // False (reported) once the page holds kMaxItems.
    bool AddOption(OptionItem* item);
    Widget* GetControl(int32_t index) const;
    OptionItem* GetItem(int32_t index) const;
    void EnableItem(int32_t index, bool enabled);
    // Positions from min to max; `page` is the thumb's share.
    void SetSliderRange(int32_t index, int32_t min, int32_t max, int32_t page);
    void SetChoiceText(int32_t index, int32_t choice, const char* text);
    void SetChoiceImage(int32_t index, int32_t choice, TextureHandle texture);
    void ClearChoices(int32_t index);
    void SetChoiceWrap(int32_t index, bool wrap);
    void SelectChoice(int32_t index, int32_t choice);

    int32_t GetItemCount() const { return m_ItemCount; }
    int32_t GetFirstVisible() const { return m_FirstVisible; }
    int32_t GetVisibleCount() const { return m_VisibleCount; }
    int32_t GetHoverItem() const { return m_HoverItem; }
    const Rect& GetHoverRow() const { return m_HoverRow; }
    const Rect& GetListRect() const { return m_List; }
    int32_t GetSplitX() const { return m_SplitX; }
    PushButton* GetScrollUp() const;
    PushButton* GetScrollDown() const;
    // The control height of an item's row by its kind.
    int32_t ControlHeight(int32_t index) const;

protected:
    // One row up (-1) or down (+1) when there is room; laid out again.
    void Scroll(int32_t step);
    // WIDGET_ENABLED set or cleared, only when it changes.
    static void EnableFlag(Widget* widget, bool enabled);

    WidgetWatch m_ScrollUp, m_ScrollDown;
    Widget* m_Controls[kMaxItems] = {};
    OptionItem* m_Items[kMaxItems] = {};
    int32_t m_ArrowSize = 0;
    Rect m_List;
    Rect m_HoverRow;
    int32_t m_SplitX = 0;
    int32_t m_HoverItem = -1;
    int32_t m_Pad = 5;
    int32_t m_ItemCount = 0;
    int32_t m_FirstVisible = 0;
    int32_t m_VisibleCount = 0;
    // Loaded and not saved since: the root shows and hides its screens again
    // when they already are, and the page loads and saves once per showing.
    bool m_Shown = false;
};

// The options folder: a tab per settings page (clientshell/options_pages.h).
class OptionsScreen : public TabFolder {
public:
    static constexpr int32_t kTabCount = 4;
    static constexpr int32_t kTabCaptions[kTabCount] = {1558, 1555, 1556, 1565};

    OptionsScreen(Widget* parent, const Rect* rect);
};
