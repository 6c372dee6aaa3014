// The compiled-in gun attachments: name, attachment bit, price and icon. The
// buy menus and the bots' shopping read them; several rows may share a bit,
// since the bit is what a gun carries and the row only decides price and looks.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class AttachmentTable;

// One attachment row, fields in table order.
struct AttachmentInfo {
    static constexpr int kTextSize = 62;
    static constexpr int kMaxNameLength = 59;  // of a localised name

    uint16_t m_Id;
    char m_Name[kTextSize];  // string-id name until localised
    uint32_t m_Bit;          // one attachment bit (0 in row 7)
    uint16_t m_Price;
    char m_IconPath[kTextSize];
#if defined(KN_CLIENT_BUILD)
    TextureHandle m_hIcon = nullptr;  // the server loads no textures
#endif

    // Binds the compiled-in rows to `table` unless it is bound already. The
    // names are localised once per module, however often tables are bound;
    // the client build also loads each row's icon.
    static void Init(AttachmentTable* table);
    // True until the first Init has localised the names.
    static bool NamesPending();
};

// A binding of the attachment rows: pointer and count.
class AttachmentTable {
public:
    static constexpr uint32_t kRowCount = 38;

    // The row with that id; null when none has it (-1 never matches) or the table is empty.
    const AttachmentInfo* Find(int32_t id) const;
#if defined(KN_CLIENT_BUILD)
    // Releases every loaded icon and unbinds the rows.
    void ReleaseIcons();
#endif
    // Unbinds the rows; the server build keeps the count.
    void Reset();

    AttachmentInfo* m_pRows = nullptr;
    uint32_t m_Count = 0;
};

extern AttachmentInfo g_AttachmentInfoRows[AttachmentTable::kRowCount];
