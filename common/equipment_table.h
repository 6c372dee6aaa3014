// The compiled-in equipment rows: grenades, medic pack, LAW, vision devices,
// C4 charges, detector, knife, gas mask and the objective items. Client and
// server hold identical copies.
#pragma once

#include <cstdint>

#include "common/item_ids.h"

// Equipment flag bits read by the item base; the inventories read others.
constexpr uint32_t kEquipFlagClientModel20 = 0x10000;  // client model gets object flag 0x20
constexpr uint32_t kEquipFlagModelSet1Bit400 = 0x20000;  // model's flag set 1 gets 0x400
constexpr uint32_t kEquipFlagWorn = 0x40000;  // worn device, switched by ToggleWorn
constexpr uint32_t kEquipFlagNoDrop = 0x400000;  // cannot be dropped; use consumes nothing

// One equipment row, fields in table order.
struct EquipmentInfo {
    static constexpr int kTextSize = 60;
    static constexpr int kMaxShownNameLength = 59;

    uint32_t m_Flags;
    int32_t m_Kind;  // ItemKind: 2 grenade, 3 equipment, 4 objective item
    char m_Name[kTextSize];
    char m_ShownName[kTextSize];  // string-id name until localised; empty for objective items
    char m_Model[kTextSize];
    char m_Skin[kTextSize];
    uint16_t m_Uses;
    uint16_t m_Price;
    float m_Timer;  // fuse or bomb timer, seconds
    float m_DeployTime;
    float m_StowTime;
    int32_t m_PresentationValue;
    float m_ViewModelPlacement[6];
    uint16_t m_PresentationPair[2];
    float m_LastPresentationValue;
};

class EquipmentTable {
public:
    static constexpr uint32_t kRowCount = 18;

    // Binds on first use; later calls do nothing. Localises the shown names
    // once per module; the client build also has the sound layer load the
    // equipment sounds.
    static void Bind();
    static bool IsBound();
    // Rows bound: 0 before the first Bind.
    static uint32_t Count();
    // The row of an index; null before binding and past the rows.
    static const EquipmentInfo* Get(uint32_t row);
    // The row of an equipment id 64-127; null for other ids and ids past the rows.
    static const EquipmentInfo* GetById(uint32_t id);
    // The row price of an equipment id; 0 for an id without a row.
    static uint16_t GetPrice(uint32_t id);
#if defined(KN_SERVER_BUILD)
    // Asks the engine to cache every row's model and skin.
    static void Precache();
    // A row's flags as compiled in (0 for an id without a row); a level may
    // rewrite the row itself while it runs.
    static uint32_t GetCompiledFlags(uint32_t id);
    // Gives the row of an id its compiled-in flags back.
    static void RestoreCompiledFlags(uint32_t id);
#endif
};

extern EquipmentInfo g_EquipmentInfoRows[EquipmentTable::kRowCount];
