// The player's bindable actions: what the options screens show, the command
// id the engine reports for the bound key, the name the key bindings store
// and the key-binding page (category) each appears on. Client build only.
#pragma once

#include <cstdint>

struct InputActionRow {
    int32_t m_DisplayStringId;
    int32_t m_CommandId;
    const char* m_ActionName;
    int32_t m_HelpStringId;
    int32_t m_Category;  // 0 movement and view, 1 item use and choices, 2 slot selection, 3 communication
};

class InputActionTable {
public:
    static constexpr int32_t kRowCount = 51;  // 50 actions and the closing row
    static constexpr int32_t kClosingCommandId = 999;

    // The row with that command id (its index in `index` when given); null when none has it.
    static const InputActionRow* Find(int32_t commandId, int32_t* index = nullptr);
    static const InputActionRow* GetRow(int32_t index);  // null outside 0..kRowCount-1
};
