// Minimal item seam: the few item fields the shared helpers read. The full
// item class tree replaces it.
#pragma once

#include <cstdint>

class ItemBase {
public:
    virtual ~ItemBase() = default;

    virtual bool IsPresent() const { return m_Present != 0; }
    uint32_t GetTableIndex() const { return m_TableIndex; }
    // The kind field as set from the id (0 gun, 1 equipment, 5 none), not a row's kind.
    int32_t GetItemKind() const { return m_Kind; }
    // The equipment state machine's state; 7 is in use.
    int32_t GetState() const { return m_State; }

    uint32_t m_TableIndex = 255;
    uint8_t m_Present = 0;
    int32_t m_Kind = 5;
    int32_t m_State = 4;
};
