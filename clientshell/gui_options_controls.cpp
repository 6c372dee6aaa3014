/*
 * Builds the controls folder: a page of bindable actions for each category and one page of mouse
 * settings. A page makes its rows once, in its constructor, and owns them, while the base page is
 * only handed pointers to them. Loading brings the engine's bindings into the cells, or the
 * shell's settings into the items, and then runs the base load. Both load methods end by setting
 * m_Loaded, and both save methods test it first, so a page that was never loaded writes nothing.
 */
#include "clientshell/gui_options_controls.h"

#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/options_pages.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/input_action_table.h"
#include "common/text_clean.h"

namespace {

constexpr uint32_t kKeyboard = 1, kMouse = 2;

// Null while there is no client shell, so callers test the result before using it.
GameSettings* Settings() { return g_pClientShell ? &g_pClientShell->GetGameSettings() : nullptr; }

// The first binding of the list whose actions include the command.
bool FindBinding(const DeviceBinding* list, int32_t commandId, const DeviceBinding** binding,
                 const BindingAction** action) {
    // A null list ends the outer loop at once and gives false. The two outputs are written only on
    // a match, so a caller can try a second list with the same variables.
    for (const DeviceBinding* b = list; b; b = b->m_pNext)
        for (const BindingAction* a = b->m_pActions; a; a = a->m_pNext)
            if (a->m_CommandId == commandId) {
                *binding = b;
                *action = a;
                return true;
            }
    return false;
}

// The engine's name fields, read no further than their size.
void CopyName(char (&out)[DeviceBinding::kNameSize], const char (&name)[DeviceBinding::kNameSize]) {
    // The search stops one short of the array size, so a name that fills its array without a
    // terminator loses its last character and leaves room for the zero.
    const size_t length = strnlen(name, sizeof(name) - 1);
    std::memcpy(out, name, length);
    out[length] = '\0';
}

// ---------------------------------------------------------------------------
// The mouse page's rows

struct MouseRow {
    int32_t label;
    int32_t toolTip;
    int32_t kind;
    // Null in the heading rows, which have no setting behind them; the load and save loops skip
    // those.
    int32_t (*load)(const GameSettings&) = nullptr;
    void (*save)(GameSettings&, int32_t) = nullptr;
};

using GS = GameSettings;
// Sliders run 0-100 and show tenths: the sensitivity doubled, the rates halved.
const MouseRow kMouseRows[MouseOptionsScreen::kItemCount] = {
    {1308, 1355, OPTION_HEADING},
    {1311, 1299, OPTION_SLIDER, [](const GS& s) { return UTIL_ClampToInt(s.GetMouseSensitivity() * 2.0f); },
     [](GS& s, int32_t v) { s.SetMouseSensitivity(static_cast<float>(v) * 0.5f); }},
    {1312, 1300, OPTION_CHECKBOX, [](const GS& s) { return s.GetMouseSmoothing(); },
     [](GS& s, int32_t v) { s.SetMouseSmoothing(v); }},
    {1309, 1297, OPTION_CHECKBOX, [](const GS& s) { return s.GetInvertMouse(); },
     [](GS& s, int32_t v) { s.SetInvertMouse(v); }},
    {1310, 1298, OPTION_CHECKBOX, [](const GS& s) { return s.GetMouseLook(); }, [](GS& s, int32_t v) { s.SetMouseLook(v); }},
    {1488, 1605, OPTION_CHECKBOX, [](const GS& s) { return s.GetLookStrafe(); },
     [](GS& s, int32_t v) { s.SetLookStrafe(v); }},
    {1305, 1355, OPTION_HEADING},
    {1307, 1296, OPTION_SLIDER, [](const GS& s) { return UTIL_ClampToInt(s.GetLookUpRate() * 0.5f); },
     [](GS& s, int32_t v) { s.SetLookUpRate(static_cast<float>(v) * 2.0f); }},
    {1306, 1295, OPTION_SLIDER, [](const GS& s) { return UTIL_ClampToInt(s.GetTurnRate() * 0.5f); },
     [](GS& s, int32_t v) { s.SetTurnRate(static_cast<float>(v) * 2.0f); }},
    {1304, 1294, OPTION_CHECKBOX, [](const GS& s) { return s.GetLookSpring(); },
     [](GS& s, int32_t v) { s.SetLookSpring(v); }},
};
constexpr int32_t kMouseSliderMax = 100, kMouseSliderPage = 10;

}  // namespace

// ---------------------------------------------------------------------------
// Key bindings

KeyBindingsScreen::KeyBindingsScreen(Widget* parent, int32_t category)
    : ProfilePage(parent, WIDGET_ENABLED, nullptr), m_Category(category) {
    // Only the first kShownRows rows of the table are looked at. Rows of other categories are
    // skipped, so m_Owned fills without gaps and its index is not the table's row number.
    for (int32_t i = 0; i < kShownRows && m_OwnedCount < kMaxItems; ++i) {
        const InputActionRow* row = InputActionTable::GetRow(i);
        if (!row || row->m_Category != category) continue;
        OptionItem* item = new OptionItem(row->m_DisplayStringId, row->m_HelpStringId, OPTION_KEY_BIND, 0, row->m_CommandId);
        m_Owned[m_OwnedCount++] = item;
        AddOption(item);
    }
}

KeyBindingsScreen::~KeyBindingsScreen() {
    for (int32_t i = 0; i < m_OwnedCount; ++i) {
        delete m_Owned[i];
        m_Owned[i] = nullptr;
    }
}

void KeyBindingsScreen::LoadSettings() {
    // Both lists are held only for this call and go back through FreeDeviceBindings at the end, so
    // the found binding and action must not be used after that.
    DeviceBinding* keys = g_pEngine->GetDeviceBindings(kKeyboard);
    DeviceBinding* mouse = g_pEngine->GetDeviceBindings(kMouse);
    for (int32_t i = 0; i < m_ItemCount; ++i) {
        const OptionItem* item = m_Items[i];
        if (item->kind != OPTION_KEY_BIND) continue;
        const DeviceBinding* binding = nullptr;
        const BindingAction* action = nullptr;
        // The keyboard's binding first.
        if (!FindBinding(keys, item->value, &binding, &action) && !FindBinding(mouse, item->value, &binding, &action))
            continue;
        char key[DeviceBinding::kNameSize], device[DeviceBinding::kNameSize];
        CopyName(key, binding->m_KeyName);
        CopyName(device, binding->m_DeviceName);
        // The cast rests on the kind test above: the control at a key-bind item's index is taken
        // to be its KeyBindWidget.
        static_cast<KeyBindWidget*>(m_Controls[i])->ShowBinding(key, device, action->m_RangeLow, action->m_RangeHigh);
    }
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
    if (keys) g_pEngine->FreeDeviceBindings(keys);
    if (mouse) g_pEngine->FreeDeviceBindings(mouse);
}

// The cells wrote the bindings as they were made.
void KeyBindingsScreen::SaveSettings() {
    if (m_Loaded) BaseOptionsScreen::SaveSettings();
}

// ---------------------------------------------------------------------------
// The mouse page

MouseOptionsScreen::MouseOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    for (int32_t i = 0; i < kItemCount; ++i) {
        const MouseRow& row = kMouseRows[i];
        const int32_t param = row.kind == OPTION_SLIDER ? OPTION_FORMAT_TENTHS : 1;
        m_Owned[i] = new OptionItem(row.label, row.toolTip, row.kind, param, 0);
        AddOption(m_Owned[i]);
    }
    // A row's number in kMouseRows is also its index on the page, because the items were added in
    // table order to an empty page.
    for (int32_t i = 0; i < kItemCount; ++i)
        if (kMouseRows[i].kind == OPTION_SLIDER) SetSliderRange(i, 0, kMouseSliderMax, kMouseSliderPage);
}

MouseOptionsScreen::~MouseOptionsScreen() {
    for (OptionItem*& item : m_Owned) {
        delete item;
        item = nullptr;
    }
}

void MouseOptionsScreen::LoadSettings() {
    if (const GameSettings* settings = Settings())
        for (int32_t i = 0; i < kItemCount; ++i)
            if (kMouseRows[i].load) m_Owned[i]->value = kMouseRows[i].load(*settings);
    // Has to follow the loop, since the base puts the items' values into the controls.
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

void MouseOptionsScreen::SaveSettings() {
    // The items are made with the value 0, so saving before a load would replace the player's
    // settings with zeros.
    if (!m_Loaded) return;
    GameSettings* settings = Settings();
    if (!settings) return;
    for (int32_t i = 0; i < kItemCount; ++i)
        if (kMouseRows[i].save) kMouseRows[i].save(*settings, m_Owned[i]->value);
    // Comes last because the base saves the profile, which should already have the new values.
    BaseOptionsScreen::SaveSettings();
}

// ---------------------------------------------------------------------------
// The folder

ControlsFolder::ControlsFolder(Widget* parent) : TabFolder(parent, -1, WIDGET_ENABLED, TABS_PUSH_BUTTONS, 16, nullptr) {
    SetBackgroundColour(0);
    for (int32_t tab = 0; tab < kTabCount; ++tab) {
        // Tabs 0 to 3 pass their own number as the action category, and tab 4 is the mouse page.
        // The cast gives both arms of the conditional one pointer type; without it the expression
        // would not compile.
        Widget* page = tab == kMousePage ? static_cast<Widget*>(new MouseOptionsScreen(this))
                                         : new KeyBindingsScreen(this, tab);
        const StringText caption(kTabCaptions[tab]);
        AddPage(page, caption.Get(), tab);
    }
}

Widget* CreateControlsFolder(Widget* parent) { return new ControlsFolder(parent); }
