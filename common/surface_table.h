// The compiled-in surface types of the world's polygons: their sounds, how
// bullets pass them and which impact effects they show. The client build
// hands the sound columns to the sound layer when the table is bound.
#pragma once

#include <cstdint>

// Surface flag bits.
constexpr uint32_t kSurfaceSkipSolidFilter = 0x1;   // see-through for the solid-polygon filter
constexpr uint32_t kSurfaceSkipOpaqueFilter = 0x4;  // see-through for the opaque-polygon filter

// One surface row, fields in table order; the blocking value is the
// client's column (above 0: stops sound rays and sky tests).
struct SurfaceInfo {
    static constexpr int kNameSize = 32;

    int32_t m_Id;
    char m_Name[kNameSize];
    uint32_t m_Flags;
    float m_BlockingValue;
    const char* m_FootstepSet;
    const char* m_ImpactSet;
    const char* m_GrenadeSet;
    const char* m_ShellSet;
    float m_Volumes[4];   // of the four sets, in that order
    int32_t m_Variants[4];  // sound files per set
    float m_PenetrationFactor;  // 0: bullets ignore the surface; 1: bullets never pass it
    float m_ClientFactors[2];
    uint16_t m_EffectIds[4];  // impact effects, 0 none
};

// A binding of the surface rows: pointer and count.
class SurfaceTable {
public:
    static constexpr uint32_t kRowCount = 62;

    // Binds at once.
    SurfaceTable();

    // Binds unless bound already; the client build then tells the sound layer
    // the count and every row's sounds in id order.
    void Bind();
    void Reset();
    // The row; null for a negative id, one at or past the count, or an empty table.
    const SurfaceInfo* Get(int32_t id) const;

    const SurfaceInfo* m_pRows = nullptr;
    uint32_t m_Count = 0;
};

// The module's surface table, published by its owner (the shell); null until then.
extern SurfaceTable* g_pSurfaceTable;

// The published row of a polygon's surface id (what EngineCommon::GetSurfaceFlags
// gives); null without a published table or without that row.
const SurfaceInfo* FindSurface(uint32_t surfaceId);

extern const SurfaceInfo g_SurfaceInfoRows[SurfaceTable::kRowCount];
