// The four map waypoints an intelligence officer sets for a team, each with
// the name of the sector it lies in. The client keeps one set, the server one
// per team.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class IntelWaypoints {
public:
    static constexpr int32_t kCount = 4;
    static constexpr uint32_t kInUse = 0x1;
    static constexpr uint32_t kSectorNameSize = 64;

    struct Record {
        Vector3 m_Pos;
        uint32_t m_Flags = 0;
        // A copy of the sector's name (63 characters), so that it never
        // outlives the sector object it came from.
        char m_SectorName[kSectorNameSize] = {};
    };

    void Clear();
    // The first record not in use; -1 when all four are.
    int32_t FindFree() const;
    // Ids outside 0-3 are reported and change nothing.
    void SetWaypoint(int32_t id, const Vector3& position);
    void ClearWaypoint(int32_t id);
    bool IsInUse(int32_t id) const { return id >= 0 && id < kCount && (m_Records[id].m_Flags & kInUse) != 0; }

    Record m_Records[kCount];
};
