/*
 * Attaches a table object to the compiled-in surface rows and finds rows by id, on a given table
 * or through the published one.
 */
#include "common/surface_table.h"

#include <cstdint>

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

SurfaceTable* g_pSurfaceTable = nullptr;

SurfaceTable::SurfaceTable() { Bind(); }

void SurfaceTable::Bind() {
    if (m_pRows != nullptr) return;
    m_pRows = g_SurfaceInfoRows;
    m_Count = kRowCount;
#if defined(KN_CLIENT_BUILD)
    KnSound_SetSurfaceCount(static_cast<int32_t>(m_Count));
    for (uint32_t i = 0; i < m_Count; ++i) {
        const SurfaceInfo& row = m_pRows[i];
        KnSound_SetSurfaceSounds(row.m_Id, row.m_FootstepSet, row.m_ImpactSet, row.m_GrenadeSet, row.m_ShellSet,
                                 row.m_Volumes, row.m_Variants);
    }
#endif
}

// Get returns null after this; the next Bind attaches the rows again and, on the client, resends
// their sounds.
void SurfaceTable::Reset() {
    m_pRows = nullptr;
    m_Count = 0;
}

const SurfaceInfo* FindSurface(uint32_t surfaceId) {
    if (g_pSurfaceTable == nullptr || surfaceId > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    return g_pSurfaceTable->Get(static_cast<int32_t>(surfaceId));
}

const SurfaceInfo* SurfaceTable::Get(int32_t id) const {
    if (m_pRows == nullptr || id < 0 || static_cast<uint32_t>(id) >= m_Count) return nullptr;
    // The id is the array index and m_Id is not compared, so rows must stand in id order.
    return &m_pRows[id];
}
