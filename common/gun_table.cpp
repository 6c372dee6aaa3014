/*
 * Lends out the compiled-in gun rows and proficiency factors through pointers that stay null until
 * Bind. Row lookups go through Get, which does the range check, so before Bind they give null or
 * 0, and proficiency gives 1.0. The client can overlay the rows' constant flag words with a
 * writable copy.
 */
#include "common/gun_table.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

namespace {

const GunInfo* s_pGunRows = nullptr;
uint32_t s_GunCount = 0;
const float (*s_pProficiency)[GunTable::kProficiencyColumns] = nullptr;
#if defined(KN_CLIENT_BUILD)
uint32_t s_ClientFlags[GunTable::kRowCount];
bool s_ClientFlagsSet = false;
#endif

}  // namespace

void GunTable::Bind() {
    // The early return also keeps the client's sounds from being loaded twice.
    if (s_pGunRows != nullptr) return;
    s_pGunRows = g_GunInfoRows;
    s_GunCount = kRowCount;
    s_pProficiency = g_GunProficiencyTable;
#if defined(KN_CLIENT_BUILD)
    KnSound_LoadGunSounds(static_cast<int32_t>(kRowCount));
#endif
}

bool GunTable::IsBound() { return s_pGunRows != nullptr; }

uint32_t GunTable::Count() { return s_GunCount; }

uint32_t GunTable::GetFlags(uint32_t row) {
    const GunInfo* info = Get(row);
    if (info == nullptr) return 0;
#if defined(KN_CLIENT_BUILD)
    // Get has already bounded row, so it can index the copy.
    if (s_ClientFlagsSet) return s_ClientFlags[row];
#endif
    return info->m_Flags;
}

#if defined(KN_CLIENT_BUILD)
void GunTable::SetFlags(uint32_t row, uint32_t flags) {
    if (Get(row) == nullptr) return;
    if (!s_ClientFlagsSet) {
        // Every row is copied, since GetFlags then reads the copy for all rows, not just the
        // changed one.
        for (uint32_t i = 0; i < kRowCount; ++i) s_ClientFlags[i] = g_GunInfoRows[i].m_Flags;
        s_ClientFlagsSet = true;
    }
    s_ClientFlags[row] = flags;
}

// The old words stay in the array; the next SetFlags refills it from the rows.
void GunTable::ResetFlags() { s_ClientFlagsSet = false; }
#endif

const GunInfo* GunTable::Get(uint32_t row) {
    if (s_pGunRows == nullptr || row >= s_GunCount) return nullptr;
    return &s_pGunRows[row];
}

uint16_t GunTable::GetPrice(uint32_t id) {
    const GunInfo* row = Get(id);
    return row != nullptr ? row->m_Price : 0;
}

float GunTable::GetProficiency(int32_t specialty, int32_t gunClass) {
    if (s_pProficiency == nullptr) return 1.0f;
    if (specialty < 0 || specialty >= kProficiencyRows) return 1.0f;
    if (gunClass < 0 || gunClass >= kProficiencyColumns) return 1.0f;
    return s_pProficiency[specialty][gunClass];
}
