/*
 * Fills and empties a fixed array of waypoint records. SetWaypoint marks a record used, stores the
 * position and finds the sector by asking for the objects at that point. FindFree only reads the
 * flags and reserves nothing, so it gives the same id until SetWaypoint has run.
 */
#include "common/intel_waypoints.h"

#include <cstdio>

#include "common/engine_binding.h"
#include "common/util.h"
#include "common/world_volumes.h"

namespace {

constexpr uint16_t kSectorCode = 2;

// The line number comes from the caller because __LINE__ in here would name this helper; the
// format must take the id and the count.
void ReportWaypointRange(int line, const char* format, int32_t id) {
    g_pEngine->SetErrorLocation(__FILE__, line);
    g_pEngine->ReportError("core", format, id, IntelWaypoints::kCount);
}

}  // namespace

void IntelWaypoints::Clear() {
    for (Record& record : m_Records) record = Record();
}

int32_t IntelWaypoints::FindFree() const {
    for (int32_t i = 0; i < kCount; ++i)
        if (!(m_Records[i].m_Flags & kInUse)) return i;
    return -1;
}

// The sector is the last of the objects at the point that is a sector volume with a record.
void IntelWaypoints::SetWaypoint(int32_t id, const Vector3& position) {
    if (id < 0 || id >= kCount) {
        ReportWaypointRange(__LINE__, "SetWaypoint: Waypoint id %i out of range [0..%i)\n", id);
        return;
    }
    Record& record = m_Records[id];
    record.m_Flags |= kInUse;
    // Emptied first, so a reused record does not keep its old sector when the search finds none.
    record.m_SectorName[0] = '\0';
    record.m_Pos = position;
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(position, 0.0f, &count);
    // With three objects this visits 2, 1, 0; testing before the decrement lets the unsigned index
    // end at 0.
    for (uint32_t i = count; i-- > 0;) {
        uint16_t code = 0;
        if (g_pEngine->GetObjectTypeCode(found[i], &code) != RESULT_OK || code != kSectorCode) continue;
        const auto* sector = static_cast<const SectorRecord*>(UTIL_GetClientObject(found[i]));
        if (!sector) continue;
        std::snprintf(record.m_SectorName, sizeof(record.m_SectorName), "%s", g_pEngine->GetHStringText(sector->m_Name));
        return;
    }
}

void IntelWaypoints::ClearWaypoint(int32_t id) {
    if (id < 0 || id >= kCount) {
        ReportWaypointRange(__LINE__, "ClearWaypoint: Waypoint id %i out of range [0..%i)\n", id);
        return;
    }
    m_Records[id] = Record();
}
