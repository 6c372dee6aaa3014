// Key-binding cells: waiting for tracked input, the "rangebind" lines that
// bind and unbind keys, buttons and the wheel, and the registry of cells.
#include "clientshell/key_bind_widget.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include <strings.h>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"
#include "common/input_action_table.h"
#include "common/text_clean.h"
#include "platform/os/os_windows.h"

namespace {

constexpr int32_t kSoundAccept = 24;
constexpr int32_t kSoundEnter = 60;
constexpr uint32_t kTrackDevices = 3;  // keyboard and mouse
constexpr int32_t kObjectAxis = 3, kObjectKey = 8, kObjectButton = 9;
constexpr uint32_t kDeviceNameRoom = 2048;
constexpr uint32_t kMouseNameRoom = 256;

constexpr uint32_t kFillWaiting = 0xff3a7ba8u;
constexpr uint32_t kFillIdle = 0x803ca9b0u;
constexpr uint32_t kBorder = 0xff2e2e2eu;
constexpr uint32_t kTextColour = 0xffffffffu;

constexpr int32_t kIdsWheelDown = 2434;
constexpr int32_t kIdsWheelUp = 2435;

// The wheel texts: loaded on the first draw, kept until the module unloads.
StringHandle g_WheelTexts[2] = {};
bool g_WheelTextsLoaded = false;

KeyBindWidget* g_Cells[KeyBindRegistry::kCapacity] = {};
int32_t g_CellCount = 0;

int32_t ReadInt32(const uint8_t* record, uint32_t offset) {
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// A text field of the record, ended within the field even when the engine filled it.
template <size_t N>
void ReadText(const uint8_t* record, uint32_t offset, uint32_t fieldSize, char (&out)[N]) {
    const char* field = reinterpret_cast<const char*>(record + offset);
    const size_t length = std::min<size_t>(strnlen(field, fieldSize), N - 1);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

// Every line is shown on the console before the engine runs it.
void RunLine(const char* format, ...) KN_PRINTF(1, 2);
void RunLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    g_pEngine->ConsolePrint("%s", line.c_str());
    g_pEngine->RunConsoleString(line.c_str());
}

bool IsPositiveWheel(const KeyBindWidget& cell) { return cell.GetRangeLow() > 0.0f && cell.GetRangeHigh() > 0.0f; }
bool IsNegativeWheel(const KeyBindWidget& cell) { return cell.GetRangeLow() < 0.0f && cell.GetRangeHigh() < 0.0f; }

// The cell shows the key of the device as its binding.
bool Shows(const KeyBindWidget& cell, const char* keyName, const char* deviceName) {
    return cell.IsBound() && std::strcmp(cell.GetKeyName(), keyName) == 0 &&
           std::strcmp(cell.GetDeviceName(), deviceName) == 0;
}

KeyBindWidget* FindCell(const char* keyName, const char* deviceName, bool (*direction)(const KeyBindWidget&)) {
    for (int32_t i = 0; i < g_CellCount; ++i) {
        KeyBindWidget* cell = g_Cells[i];
        if (Shows(*cell, keyName, deviceName) && (!direction || direction(*cell))) return cell;
    }
    return nullptr;
}

// Every cell holding the key of the device gives it up: a profile may have put
// one key on several actions, and each of their cells shows it.
void ClearHolders(const char* keyName, const char* deviceName) {
    for (int32_t i = 0; i < g_CellCount; ++i)
        if (Shows(*g_Cells[i], keyName, deviceName)) g_Cells[i]->ClearBinding();
}

// The table's action that the engine has on one direction of the wheel,
// other than `except`; null when none. Its cell may be on a controls page not
// shown yet and show nothing, and the wheel's line sets both directions.
// Asked before a change runs any line.
const char* EngineWheelAction(const char* axis, const char* device, bool positive, const char* except) {
    DeviceBinding* list = g_pEngine->GetDeviceBindings(EngineClient::kTrackMouse);
    if (!list) return nullptr;
    const char* found = nullptr;
    for (const DeviceBinding* b = list; b && !found; b = b->m_pNext) {
        if (std::strncmp(b->m_KeyName, axis, DeviceBinding::kNameSize) != 0 ||
            std::strncmp(b->m_DeviceName, device, DeviceBinding::kNameSize) != 0)
            continue;
        for (const BindingAction* a = b->m_pActions; a && !found; a = a->m_pNext) {
            const bool onIt = positive ? a->m_RangeLow > 0.0f && a->m_RangeHigh > 0.0f
                                       : a->m_RangeLow < 0.0f && a->m_RangeHigh < 0.0f;
            const InputActionRow* row = onIt ? InputActionTable::Find(a->m_CommandId) : nullptr;
            if (row && row->m_ActionName[0] != '\0' && std::strcmp(row->m_ActionName, except) != 0)
                found = row->m_ActionName;
        }
    }
    g_pEngine->FreeDeviceBindings(list);
    return found;
}

// A cell gives up its binding. Its clear line takes the key, or the whole
// wheel, from every action on it: the first other cell still showing it (one
// for each wheel direction) is bound to it again, and any further one, which
// that line does not keep, is cleared too. The wheel's other direction, shown
// on no cell, keeps the engine's action.
void ClearOwnBinding(KeyBindWidget* cell) {
    if (!cell->IsBound()) return;
    const bool positive = IsPositiveWheel(*cell);
    const bool wheel = positive || IsNegativeWheel(*cell);
    char key[KeyBindWidget::kNameSize], device[KeyBindWidget::kNameSize];
    UTIL_CopyText(key, sizeof(key), cell->GetKeyName());
    UTIL_CopyText(device, sizeof(device), cell->GetDeviceName());
    const char* kept = wheel ? EngineWheelAction(key, device, !positive, cell->GetActionName()) : nullptr;
    cell->ClearBinding();
    const KeyBindWidget* up = wheel ? FindCell(key, device, IsPositiveWheel) : FindCell(key, device, nullptr);
    const KeyBindWidget* down = wheel ? FindCell(key, device, IsNegativeWheel) : nullptr;
    if (!up && !down && !kept) return;
    for (int32_t i = 0; i < g_CellCount; ++i) {
        KeyBindWidget* other = g_Cells[i];
        if (other != up && other != down && Shows(*other, key, device)) other->ClearBinding();
    }
    const char* upName = up ? up->GetActionName() : (!positive && kept ? kept : "NoAction");
    const char* downName = down ? down->GetActionName() : (positive && kept ? kept : "NoAction");
    if (wheel)
        RunLine("rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"%s\" -9999.0 -0.001 \"%s\"", upName, downName);
    else
        RunLine("rangebind \"%s\" \"%s\" 0.0 0.0 \"%s\"", device, std::strcmp(key, ";") == 0 ? "##39" : key,
                up->GetActionName());
}

// Key position of each character on a US keyboard (set-1 scan codes): the
// control characters by the letter typed with Control; 0xFFFF none.
constexpr uint16_t kCharScanCodes[128] = {
    0xFFFF, 0x1E, 0x30, 0x00, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x1C, 0x25, 0x26, 0x1C, 0x31, 0x18,  // 0-15
    0x19,   0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 16-31
    0x39,   0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ' '-'/'
    0x0B,   0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // '0'-'?'
    0x03,   0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // '@'-'O'
    0x19,   0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 'P'-'_'
    0x29,   0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // '`'-'o'
    0x19,   0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // 'p'-127
};

}  // namespace

// ---------------------------------------------------------------------------
// KeyBindWidget

KeyBindWidget::KeyBindWidget(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t)
    : Widget(parent, flags | WIDGET_ENABLED, rect), m_CommandId(commandId) {}

// A cell going away leaves the registry and ends a wait it started.
KeyBindWidget::~KeyBindWidget() {
    if (m_Waiting && g_pEngine) StopWaiting();
    for (int32_t i = 0; i < g_CellCount; ++i) {
        if (g_Cells[i] != this) continue;
        std::memmove(&g_Cells[i], &g_Cells[i + 1], sizeof(g_Cells[0]) * static_cast<size_t>(g_CellCount - i - 1));
        g_Cells[--g_CellCount] = nullptr;
        break;
    }
    if (m_ActionName && g_pEngine) g_pEngine->FreeHString(m_ActionName);
}

const char* KeyBindWidget::GetActionName() const {
    const char* name = m_ActionName ? g_pEngine->GetHStringText(m_ActionName) : "";
    return name ? name : "";
}

void KeyBindWidget::SetAction(int32_t commandId) {
    const InputActionRow* row = InputActionTable::Find(commandId);
    if (!row) return;
    if (m_ActionName) g_pEngine->FreeHString(m_ActionName);
    m_ActionName = g_pEngine->CreateHString(row->m_ActionName);
}

void KeyBindWidget::ClearBinding() {
    if (!IsBound()) return;
    // ';' would end the console command, so that key goes by its number.
    if (std::strcmp(m_KeyName, ";") == 0)
        RunLine("rangebind \"%s\" \"##39\" 0.0 0.0 \"NoAction\"", m_DeviceName);
    else
        RunLine("rangebind \"%s\" \"%s\" 0.0 0.0 \"NoAction\"", m_DeviceName, m_KeyName);
    m_KeyName[0] = '\0';
    m_DeviceName[0] = '\0';
    m_RangeLow = m_RangeHigh = 0.0f;
}

void KeyBindWidget::ShowBinding(const char* keyName, const char* deviceName, float rangeLow, float rangeHigh) {
    SetNames(keyName ? keyName : "", deviceName ? deviceName : "");
    m_RangeLow = rangeLow;
    m_RangeHigh = rangeHigh;
}

void KeyBindWidget::SetNames(const char* keyName, const char* deviceName) {
    UTIL_CopyText(m_KeyName, sizeof(m_KeyName), keyName);
    UTIL_CopyText(m_DeviceName, sizeof(m_DeviceName), deviceName);
}

int32_t KeyBindWidget::OnKeyDown(int32_t) { return m_Lockout > 0.0f ? 1 : 0; }

// The engine may report the key before its window messages come: the
// character it types is the key's too and goes nowhere else (an Escape that
// ended the wait would open the escape menu over the page).
int32_t KeyBindWidget::OnChar(int32_t, int32_t) { return m_Lockout > 0.0f ? 1 : 0; }

void KeyBindWidget::OnLButtonDown(int32_t, int32_t, int32_t) { Press(); }

void KeyBindWidget::OnRButtonDown(int32_t, int32_t, int32_t) { Press(); }

void KeyBindWidget::OnMouseEnter() {
    KnSound_PlayUISound(kSoundEnter);
    NotifyParent(m_CommandId, 0);
}

void KeyBindWidget::Press() {
    if (m_Waiting || m_Lockout > 0.0f) return;
    if (g_pClientShell) {
        g_pClientShell->UnmaskMouseBindings();
        g_pClientShell->UnmaskDigitKeyCommandsLater();
    }
    if (g_pEngine->StartInputTracking(kTrackDevices, kEventCapacity) != RESULT_OK) {
        g_pEngine->EndInputTracking();
        return;
    }
    // Modal: only this cell gets the input until the wait ends.
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetDefaultFocus(this);
    m_Waiting = true;
}

// Its page hidden while it waits (a new world taking the client in game), the
// cell would stay the default focus over the screens shown instead.
void KeyBindWidget::OnHide() {
    if (m_Waiting) StopWaiting();
}

// A dialog opened over the waiting cell holds the modal role now and keeps it.
void KeyBindWidget::StopWaiting() {
    m_Waiting = false;
    if (WidgetManager* manager = WidgetManager::Get(); manager && manager->GetDefaultFocus() == this)
        manager->SetDefaultFocus(nullptr);
    g_pEngine->EndInputTracking();
    // The press lifted the cursor's hold on the mouse's commands so that the
    // old bindings' bits went; under the cursor the new bindings' go back on,
    // or a click on the menu would also fire what its button is bound to.
    if (g_pClientShell && GuiCursor::IsActive()) g_pClientShell->MaskMouseBindings();
}

void KeyBindWidget::Draw(ScreenSurface, const Rect& r) {
    DrawHelper::FillRect(r.x, r.y, r.w, r.h, kBorder, m_Waiting ? kFillWaiting : kFillIdle);
    if (!g_WheelTextsLoaded) {
        g_WheelTexts[0] = g_pEngine->LoadStringId(kIdsWheelDown);
        g_WheelTexts[1] = g_pEngine->LoadStringId(kIdsWheelUp);
        g_WheelTextsLoaded = true;
    }
    const char* text = m_KeyName;
    int32_t flags = TEXT_CENTER | TEXT_VCENTER | TEXT_RAW;
    if (m_Waiting || !IsBound()) {
        text = "???";
        flags = TEXT_CENTER | TEXT_VCENTER;
    } else if (IsPositiveWheel(*this) || IsNegativeWheel(*this)) {
        text = g_pEngine->GetHStringText(g_WheelTexts[IsPositiveWheel(*this) ? 1 : 0]);
        flags = TEXT_CENTER | TEXT_VCENTER;
    }
    DrawHelper::DrawText(g_pBodyFont, text ? text : "", r.x, r.y, r.w, r.h, kTextColour, flags);

    m_Lockout = std::max(0.0f, m_Lockout - g_pEngine->GetFrameTime());
    if (!m_Waiting) {
        // Given back by a dialog that opened over the wait and closed after it
        // ended: an idle cell would take every click.
        if (WidgetManager* manager = WidgetManager::Get(); manager && manager->GetDefaultFocus() == this)
            manager->SetDefaultFocus(nullptr);
        return;
    }
    // A box opened over the wait (the server dropping the client) holds the
    // input now: the key or click that answers it is no binding.
    if (WidgetManager* manager = WidgetManager::Get(); manager && manager->GetDefaultFocus() != this) {
        StopWaiting();
        return;
    }
    uint32_t count = kEventCapacity;
    if (g_pEngine->ReadTrackedInput(&m_Events[0][0], &count) != RESULT_OK) count = 0;
    count = std::min<uint32_t>(count, kEventCapacity);
    WidgetWatch alive(this);
    for (uint32_t i = 0; i < count && alive.Get(); ++i) {
        const uint8_t* record = m_Events[i];
        if (ReadInt32(record, EngineClient::kTrackValue) == 0 || !OfferEvent(record)) continue;
        KnSound_PlayUISound(kSoundAccept);
        m_Lockout = kLockout;
        StopWaiting();
    }
}

// True when the event ends the wait.
bool KeyBindWidget::OfferEvent(const uint8_t* record) {
    const int32_t deviceType = ReadInt32(record, EngineClient::kTrackDeviceType);
    const int32_t objectType = ReadInt32(record, EngineClient::kTrackObjectType);
    if (objectType == kObjectAxis && deviceType == static_cast<int32_t>(EngineClient::kTrackMouse))
        return BindWheel(record);
    if (objectType != kObjectKey && objectType != kObjectButton) return false;
    char name[kNameSize];
    ReadText(record, EngineClient::kTrackObjectName, EngineClient::kTrackObjectNameSize, name);
    // Escape and the function keys end the wait and bind nothing.
    if (strcasecmp(name, "Esc") == 0 || (name[0] == 'F' && name[1] != '\0')) return true;
    char device[kNameSize];
    ReadText(record, EngineClient::kTrackDeviceName, EngineClient::kTrackDeviceNameSize, device);
    // One key, one action: whoever holds it gives it up, then this cell its own.
    ClearHolders(name, device);
    ClearOwnBinding(this);
    BindKey(record);
    return true;
}

void KeyBindWidget::BindKey(const uint8_t* record) {
    const int32_t deviceType = ReadInt32(record, EngineClient::kTrackDeviceType);
    char device[kDeviceNameRoom];
    if (g_pEngine->GetDeviceName(static_cast<uint32_t>(deviceType), device, sizeof(device)) != RESULT_OK)
        return;
    device[sizeof(device) - 1] = '\0';
    char name[kNameSize];
    ReadText(record, EngineClient::kTrackObjectName, EngineClient::kTrackObjectNameSize, name);
    if (deviceType == static_cast<int32_t>(EngineClient::kTrackKeyboard) ||
        deviceType == static_cast<int32_t>(EngineClient::kTrackMouse)) {
        char shown[kNameSize];
        GetKeyDisplayName(shown, name, sizeof(shown));
        g_pEngine->ConsolePrint("%s", shown);
    }
    SetNames(name, device);
    m_RangeLow = m_RangeHigh = 0.0f;
    RunLine("rangebind \"%s\" \"##%d\" 0.0 0.0 \"%s\"", device, record[EngineClient::kTrackObjectNumber],
            GetActionName());
}

// Both wheel directions are bound by one line; a cell holds at most one of them.
bool KeyBindWidget::BindWheel(const uint8_t* record) {
    char mouse[kMouseNameRoom];
    if (g_pEngine->GetDeviceName(EngineClient::kTrackMouse, mouse, sizeof(mouse)) != RESULT_OK) return false;
    mouse[sizeof(mouse) - 1] = '\0';
    char device[kNameSize];
    UTIL_CopyText(device, sizeof(device), mouse);
    char axis[kNameSize];
    ReadText(record, EngineClient::kTrackObjectName, EngineClient::kTrackObjectNameSize, axis);
    KeyBindWidget* negative = FindCell(axis, device, IsNegativeWheel);
    KeyBindWidget* positive = FindCell(axis, device, IsPositiveWheel);
    const bool up = ReadInt32(record, EngineClient::kTrackValue) >= 1;
    // The direction this cell does not take, shown on no cell, keeps the engine's action.
    const char* kept = EngineWheelAction(axis, device, !up, GetActionName());
    if (positive) positive->ClearBinding();
    if (negative) negative->ClearBinding();
    // A key of its own is given up as when it takes a key; the axis itself
    // the line below binds anew.
    if (this != positive && this != negative) {
        if (std::strcmp(m_KeyName, axis) == 0 && std::strcmp(m_DeviceName, device) == 0)
            ClearBinding();
        else
            ClearOwnBinding(this);
    }
    // Further cells shown on the axis by the profile hold nothing the line below keeps.
    ClearHolders(axis, device);
    if (!up) {
        negative = this;
        if (positive == this) positive = nullptr;
    } else {
        positive = this;
        if (negative == this) negative = nullptr;
    }
    if (positive) {
        positive->SetNames(axis, device);
        positive->m_RangeLow = 0.001f;
        positive->m_RangeHigh = 9999.0f;
    }
    if (negative) {
        negative->SetNames(axis, device);
        negative->m_RangeLow = -9999.0f;
        negative->m_RangeHigh = -0.001f;
    }
    const char* upName = positive ? positive->GetActionName() : (!up && kept ? kept : "NoAction");
    const char* downName = negative ? negative->GetActionName() : (up && kept ? kept : "NoAction");
    RunLine("rangebind \"##mouse\" \"##Z-axis\" 0.001 9999.0 \"%s\" -9999.0 -0.001 \"%s\"", upName, downName);
    return true;
}

void KeyBindWidget::ResetModuleState() {
    for (StringHandle& text : g_WheelTexts) {
        if (text && g_pEngine) g_pEngine->FreeHString(text);
        text = nullptr;
    }
    g_WheelTextsLoaded = false;
    std::fill(std::begin(g_Cells), std::end(g_Cells), nullptr);
    g_CellCount = 0;
}

// ---------------------------------------------------------------------------
// KeyBindRegistry

bool KeyBindRegistry::Add(KeyBindWidget* cell) {
    if (!cell) return false;
    if (g_CellCount >= kCapacity) {
        g_pEngine->ConsolePrint("Key-binding cell for command %d not registered: all %d cells in use",
                                cell->GetCommandId(), kCapacity);
        return false;
    }
    g_Cells[g_CellCount++] = cell;
    return true;
}

int32_t KeyBindRegistry::Count() { return g_CellCount; }

KeyBindWidget* KeyBindRegistry::Get(int32_t index) {
    return index >= 0 && index < g_CellCount ? g_Cells[index] : nullptr;
}

// ---------------------------------------------------------------------------

void GetKeyDisplayName(char* out, const char* keyName, size_t size) {
    if (!out || size == 0) return;
    if (!keyName) keyName = "";
    const unsigned char first = static_cast<unsigned char>(keyName[0]);
    if (first >= 1 && first <= 127 && keyName[1] == '\0' && size >= 2) {
        const uint16_t scan = kCharScanCodes[first];
        if (scan != 0xFFFF) {
            os::Windows& windows = os::CurrentWindows();
            const os::KeyboardLayout layout = windows.GetKeyboardLayout(0);
            const uint32_t virtualKey = windows.MapVirtualKeyExA(scan, 1, layout);
            // A dead key's character comes with the top bit set; the low byte is the character.
            const char character = static_cast<char>(windows.MapVirtualKeyExA(virtualKey, 2, layout) & 0xFF);
            if (character != '\0') {
                out[0] = character;
                out[1] = '\0';
                return;
            }
        }
    }
    UTIL_CopyText(out, size, keyName);
}
