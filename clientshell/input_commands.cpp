// Input commands from the engine: the GUI may take them, otherwise they set
// a bit of the active-command bitmap and reach the local player. Command
// input as a whole can be switched off and single commands masked.
#include "clientshell/binding_masks.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/player_client.h"
#include "clientshell/status_board.h"
#include "common/engine_binding.h"

namespace {

constexpr int32_t kShutdownCommand = 11;
constexpr int32_t kUseCommand = 14;
constexpr int32_t kScoreBoardCommand = 37;
constexpr int32_t kInventoryCommand = 47;
constexpr uint32_t kKeyboard = 1;
constexpr uint32_t kMouse = 2;

// Command ids come from the engine: only 0-255 name a bit.
bool IsCommand(int32_t command) { return command >= 0 && command < 256; }

bool AnyBinding(const DeviceBinding&) { return true; }

// Whether the command's press may still bring its key's window messages: it
// is on a keyboard key, or the keyboard's bindings cannot be read. One only on
// the mouse brings none, and the next key pressed is the player's own.
bool MayBeOnAKey(int32_t command) {
    DeviceBinding* list = g_pEngine->GetDeviceBindings(kKeyboard);
    if (!list) return true;
    bool found = false;
    for (const DeviceBinding* binding = list; binding && !found; binding = binding->m_pNext)
        for (const BindingAction* action = binding->m_pActions; action && !found; action = action->m_pNext)
            found = action->m_CommandId == command;
    g_pEngine->FreeDeviceBindings(list);
    return found;
}

}  // namespace

// Every action of a binding counts: the wheel's one binding carries both
// directions, and a direction left out would stay live under the cursor.
bool ChangeBindingMasks(uint32_t device, bool mask, bool (*test)(const DeviceBinding&)) {
    DeviceBinding* list = g_pEngine->GetDeviceBindings(device);
    if (!list) return false;
    for (DeviceBinding* binding = list; binding; binding = binding->m_pNext) {
        if (!binding->m_pActions || !test(*binding)) continue;
        for (const BindingAction* action = binding->m_pActions; action; action = action->m_pNext) {
            const int32_t command = action->m_CommandId;
            if (!IsCommand(command)) continue;
            if (mask) g_MaskedCommands.Set(static_cast<uint32_t>(command));
            else g_MaskedCommands.Clear(static_cast<uint32_t>(command));
        }
    }
    g_pEngine->FreeDeviceBindings(list);
    return true;
}

bool IsDigitKeyBinding(const DeviceBinding& binding) {
    const char* name = binding.m_KeyName;
    return name[0] >= '0' && name[0] <= '9' && name[1] == '\0';
}

void ClearHeldCommands() {
    g_pEngine->ClearInput();
    g_ActiveCommands.ClearAll();
}

void GameClientShell::OnCommandOn(int32_t command) {
    if (!IsCommand(command)) return;
    const uint32_t bit = static_cast<uint32_t>(command);
    if (g_MaskedCommands.Test(bit) || !m_CommandInputEnabled) return;
    const auto deliver = [this, command, bit] {
        if (m_pGuiManager && m_pGuiManager->OnCommandOn(command)) return;
        if (g_pDesktop && g_pDesktop->CommandOn(command)) return;
        g_ActiveCommands.Set(bit);
        if (m_pPlayerClient) m_pPlayerClient->OnCommandOn(command);
        if (command == kShutdownCommand) {
            m_RenderingEnabled = 0;
            g_pEngine->Shutdown();
        }
        if (command == kScoreBoardCommand && GetGameMode() != kGameModeTutorial) StatusBoard_Show(true);
    };
    // A command that moved the focus (the chat key opening the chat line,
    // Escape opening the game menu) may come ahead of its key's own messages:
    // the manager takes them as pressed where the focus was.
    WidgetManager* manager = WidgetManager::Get();
    WidgetWatch alive(manager);
    WidgetWatch focus(manager ? manager->GetFocus() : nullptr);
    const Widget* before = focus.Get();
    deliver();
    if (alive.Get() && manager->GetFocus() != before && MayBeOnAKey(command))
        manager->OnCommandMovedFocus(focus.Get());
}

// A released key always reaches the player; the rest follows the switches.
void GameClientShell::OnCommandOff(int32_t command) {
    if (!IsCommand(command)) return;
    const uint32_t bit = static_cast<uint32_t>(command);
    g_ActiveCommands.Clear(bit);
    if (m_pPlayerClient) m_pPlayerClient->OnCommandOff(command);
    if (g_MaskedCommands.Test(bit) || !m_CommandInputEnabled) {
        // The scoreboard shows only while its key is held, a used object is
        // let go with the use key, and the pie (whose own cursor masks a key
        // on the mouse) closes with its key: released while typing or under
        // the cursor, each ends all the same.
        if (command == kScoreBoardCommand) StatusBoard_Show(false);
        if (command == kUseCommand && m_pGuiManager) m_pGuiManager->OnCommandOff(command);
        if (command == kInventoryCommand && g_pInventoryPie && g_pInventoryPie->IsVisible()) g_pInventoryPie->Hide();
        return;
    }
    if (m_pGuiManager && m_pGuiManager->OnCommandOff(command) == 1) return;
    if (g_pDesktop && g_pDesktop->CommandOff(command)) return;
    if (m_pPlayerClient) m_pPlayerClient->OnCommandOff(command);
    if (command == kScoreBoardCommand) StatusBoard_Show(false);
    if (command == kInventoryCommand && g_pInventoryPie && g_pInventoryPie->IsVisible()) g_pInventoryPie->Hide();
}

// Enabling waits for the end of the next frame; disabling is at once.
void GameClientShell::SetCommandInputEnabled(int32_t on) {
    if (on) {
        if (!m_CommandInputEnabled) m_CommandEnablePending = 1;
    } else {
        m_CommandEnablePending = 0;
        m_CommandInputEnabled = 0;
        // The inventory key's release no longer reaches the pie: it closes
        // now without a switch rather than staying up until the next press.
        if (g_pInventoryPie && g_pInventoryPie->IsVisible()) g_pInventoryPie->Dismiss();
    }
}

void GameClientShell::MaskMouseBindings() { ChangeBindingMasks(kMouse, true, AnyBinding); }
void GameClientShell::UnmaskMouseBindings() { ChangeBindingMasks(kMouse, false, AnyBinding); }

void GameClientShell::MaskDigitKeyCommands() {
    m_DigitUnmaskPending = 0;
    ChangeBindingMasks(kKeyboard, true, IsDigitKeyBinding);
}

void GameClientShell::UnmaskDigitKeyCommandsLater() { m_DigitUnmaskPending = 1; }
