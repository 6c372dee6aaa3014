#include "common/gun_table.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

namespace {

const GunInfo* s_pGunRows = nullptr;
uint32_t s_GunCount = 0;
const float (*s_pProficiency)[GunTable::kProficiencyColumns] = nullptr;

}  // namespace

void GunTable::Bind() {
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
