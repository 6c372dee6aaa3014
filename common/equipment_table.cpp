/*
 * Serves the compiled-in equipment rows by index or item id. Row and price lookups go through the
 * pointer and count that Bind sets. The compiled-flags functions work without Bind: they check
 * against kRowCount and use the row array and a copy of its flags taken during static
 * initialisation.
 */
#include "common/equipment_table.h"

#include <cstring>

#include "common/engine_binding.h"
#include "common/util.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

namespace {

const EquipmentInfo* s_pRows = nullptr;
uint32_t s_Count = 0;
// Set until the shown names have been localised; once per module.
bool s_bNamesPending = true;

void LocaliseShownName(EquipmentInfo& row) {
    if (row.m_ShownName[0] == '\0') return;
    StringHandle text = UTIL_LoadString(row.m_ShownName);
    // A failed load keeps the string-id name for good, since Bind clears the pending flag
    // regardless.
    if (text == nullptr) return;
    std::strncpy(row.m_ShownName, g_pEngine->GetHStringText(text), EquipmentInfo::kMaxShownNameLength);
    // strncpy adds no terminator when the text has 59 or more characters, so index 59, the last of
    // the 60, is set by hand.
    row.m_ShownName[EquipmentInfo::kMaxShownNameLength] = '\0';
    g_pEngine->FreeHString(text);
}

}  // namespace

void EquipmentTable::Bind() {
    if (s_pRows != nullptr) return;
    // Localising overwrites the string id in place; a second pass would look up translated text as
    // an id.
    if (s_bNamesPending) {
        for (EquipmentInfo& row : g_EquipmentInfoRows) LocaliseShownName(row);
        s_bNamesPending = false;
    }
    s_pRows = g_EquipmentInfoRows;
    s_Count = kRowCount;
#if defined(KN_CLIENT_BUILD)
    KnSound_LoadEquipSounds(static_cast<int32_t>(kRowCount));
#endif
}

bool EquipmentTable::IsBound() { return s_pRows != nullptr; }

uint32_t EquipmentTable::Count() { return s_Count; }

const EquipmentInfo* EquipmentTable::Get(uint32_t row) {
    if (s_pRows == nullptr || row >= s_Count) return nullptr;
    return &s_pRows[row];
}

const EquipmentInfo* EquipmentTable::GetById(uint32_t id) {
    if (ItemKindOfId(id) != ITEM_KIND_EQUIPMENT) return nullptr;
    return Get(ItemRowOfId(id));
}

uint16_t EquipmentTable::GetPrice(uint32_t id) {
    const EquipmentInfo* row = GetById(id);
    return row != nullptr ? row->m_Price : 0;
}

#if defined(KN_SERVER_BUILD)
namespace {
// Taken before main: the rows are constant-initialised data, untouched until then.
struct CompiledEquipmentFlags {
    uint32_t flags[EquipmentTable::kRowCount] = {};
    CompiledEquipmentFlags() {
        for (uint32_t i = 0; i < EquipmentTable::kRowCount; ++i) flags[i] = g_EquipmentInfoRows[i].m_Flags;
    }
};
const CompiledEquipmentFlags g_CompiledEquipmentFlags;
}  // namespace

uint32_t EquipmentTable::GetCompiledFlags(uint32_t id) {
    // Checks kRowCount rather than s_Count, which is still 0 before Bind.
    if (ItemKindOfId(id) != ITEM_KIND_EQUIPMENT || ItemRowOfId(id) >= kRowCount) return 0;
    return g_CompiledEquipmentFlags.flags[ItemRowOfId(id)];
}

void EquipmentTable::RestoreCompiledFlags(uint32_t id) {
    if (ItemKindOfId(id) != ITEM_KIND_EQUIPMENT || ItemRowOfId(id) >= kRowCount) return;
    g_EquipmentInfoRows[ItemRowOfId(id)].m_Flags = g_CompiledEquipmentFlags.flags[ItemRowOfId(id)];
}

void EquipmentTable::Precache() {
    // Bind must run first: with s_Count at 0 the loop caches nothing.
    for (uint32_t i = 0; i < s_Count; ++i) {
        g_pEngine->CacheFile(0, s_pRows[i].m_Model);
        g_pEngine->CacheFile(2, s_pRows[i].m_Skin);
    }
}
#endif
