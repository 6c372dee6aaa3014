// The module-wide registry of the level's volumes (ladders, sectors, fog,
// sound environments, control points, no-objective-item zones) and the query
// that tells which of them lie at a point. Each volume's engine object carries
// its registry entry as its game record (UTIL_GetClientObject).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/engine_types.h"

// Container codes of the volume objects; a query reports each kind it finds as
// the bit (1 << code).
constexpr uint16_t kVolumeClimbable = 1;
constexpr uint16_t kVolumeSector = 2;
constexpr uint16_t kVolumeFog = 3;
constexpr uint16_t kVolumeSoundEnv = 4;
constexpr uint16_t kVolumeControlPoint = 5;
constexpr uint16_t kVolumeNoObjectiveItem = 6;

constexpr uint32_t VolumeKindBit(uint16_t code) { return code < 32 ? 1u << code : 0u; }

// The volume kind (container code 1-6) of an object; 0 for any other object.
// Each volume's record is read as its kind's, so only that kind's record goes on it.
uint16_t VolumeKindOf(ObjectHandle object);

// Sector flags. A sector with any of them is a special area.
constexpr uint32_t kSectorExtraction = 0x1;     // "SA_Extraction"
constexpr uint32_t kSectorBombTarget = 0x2;     // "SA_BombTarget"
constexpr uint32_t kSectorVIPExtraction = 0x4;  // "SA_VIPExtraction"
constexpr uint32_t kSectorSpecialAreaFlags = kSectorExtraction | kSectorBombTarget | kSectorVIPExtraction;

// The fog of the world or of one fog volume. The client compares records byte
// for byte, so the pad byte is always zero.
struct FogSettings {
    uint8_t m_Red = 0;
    uint8_t m_Green = 0;
    uint8_t m_Blue = 0;
    uint8_t m_Pad = 0;
    float m_ClipFarZ = 0.0f;
    float m_FogNearZ = 0.0f;
    float m_FogFarZ = 0.0f;
    float m_SkyFogNearZ = 0.0f;
    float m_SkyFogFarZ = 0.0f;
};
static_assert(sizeof(FogSettings) == 24);
static_assert(offsetof(FogSettings, m_Pad) == 3 && offsetof(FogSettings, m_ClipFarZ) == 4 &&
              offsetof(FogSettings, m_SkyFogFarZ) == 20);

// A named area. The registry owns the engine strings of a registered record
// and frees them at Reset; a refused record's strings stay the caller's.
struct SectorRecord {
    uint32_t m_Flags = 0;
    StringHandle m_Name = nullptr;      // display text
    StringHandle m_TeamName = nullptr;
    uint8_t m_Active = 0;
    Vector3 m_BoxMin;
    Vector3 m_BoxMax;
    ObjectHandle m_Object = nullptr;    // the volume's engine object
#if defined(KN_CLIENT_BUILD)
    StringHandle m_IconName = nullptr;
    TextureHandle m_IconTexture = nullptr;  // loaded by AddSector; null when loading failed
    int32_t m_TeamId = -1;             // set by ResolveSectorTeams
#endif

    bool IsSpecialArea() const { return (m_Flags & kSectorSpecialAreaFlags) != 0; }
    // Strictly inside: a point on a face is outside.
    bool Contains(const Vector3& p) const {
        return p.x > m_BoxMin.x && p.x < m_BoxMax.x && p.y > m_BoxMin.y && p.y < m_BoxMax.y && p.z > m_BoxMin.z &&
               p.z < m_BoxMax.z;
    }
};

#if defined(KN_CLIENT_BUILD)
// A control point: its name, owned by the registry like a sector's, and three
// words that the client code filling the record gives their meaning.
struct ControlPointRecord {
    StringHandle m_Name = nullptr;
    float m_RatioToCapture = 0.0f;
    int32_t m_Values[2] = {};
};
#endif

class WorldVolumes {
public:
#if defined(KN_CLIENT_BUILD)
    static constexpr int32_t kMaxLadders = 64;
    static constexpr int32_t kMaxSoundEnvs = 64;
    static constexpr int32_t kMaxControlPoints = 32;
#else
    static constexpr int32_t kMaxNoObjectiveItems = 16;
#endif
    static constexpr int32_t kMaxSectors = 128;
    static constexpr int32_t kMaxFogs = 64;

    // Each Add copies the record into the next free entry and returns it (the
    // caller attaches it to the volume's engine object); a full registry prints
    // its limit line and returns null.
#if defined(KN_CLIENT_BUILD)
    // The ladder's surface type, -1 when it has none.
    static int32_t* AddLadder(int32_t surfaceType);
    // The sound layer's environment index.
    static int32_t* AddSoundEnv(int32_t soundEnvIndex);
    static ControlPointRecord* AddControlPoint(const ControlPointRecord& record);
#else
    static uint32_t* AddNoObjectiveItem(uint32_t value);
#endif
    // On the client also loads the icon texture named by m_IconName.
    static SectorRecord* AddSector(const SectorRecord& record);
    static FogSettings* AddFog(const FogSettings& record);

#if defined(KN_CLIENT_BUILD)
    // Each sector's team id becomes that of the client team named like its team name, or -1.
    static void ResolveSectorTeams();
    static void SetFogColourOverride(uint8_t red, uint8_t green, uint8_t blue, bool on);
#endif
    // Used where no fog volume contains the point.
    static void SetWorldFog(const FogSettings& record);
    // Null until a world fog has been set.
    static const FogSettings* GetWorldFog();

    // Frees the registered records' strings (and icon textures) and empties
    // every kind; the world fog stays.
    static void Reset();

    // The registered sectors, in registration order (the tactical map walks them).
    static int32_t GetSectorCount();
    static SectorRecord* GetSector(int32_t index);  // null outside 0 .. count-1
    static int32_t GetFogCount();
#if defined(KN_CLIENT_BUILD)
    static int32_t GetLadderCount();
    static int32_t GetSoundEnvCount();
    static int32_t GetControlPointCount();
#else
    static int32_t GetNoObjectiveItemCount();
#endif
};

// The volumes found at a point by the last update, each slot holding the
// record of the last object of its kind (a fog volume without a record keeps
// the fog found before it).
class VolumeQuery {
public:
    VolumeQuery() = default;

    // The objects at p1 (within `radius` of it when that is not 0), then those
    // at the point p2. Returns the mask of kinds found.
    uint32_t Update(const Vector3& p1, float radius, const Vector3& p2);
    // The same over the objects overlapping the box from `min` to `max`, or at
    // `min` alone when `max` is null.
    uint32_t Update(const Vector3& min, const Vector3* max, const Vector3& point);
#if defined(KN_SERVER_BUILD)
    // Keeps the sector, special area and climbable volume that still hold the
    // point or overlap the box, and rebuilds the mask from them.
    void Recheck(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax);
#endif

    // The fog in effect at the last point: a fog volume's record, else the
    // world's. With the client's colour override on, a copy shared by every
    // query, valid until the next update of any of them.
    const FogSettings* GetFog() const { return m_pFog; }
    // The special-area sector at the last point.
    SectorRecord* GetObjectiveZone() const { return m_pSpecialArea; }

    void Clear();

#if defined(KN_CLIENT_BUILD)
    ControlPointRecord* m_pControlPoint = nullptr;
    // The sound environment at the point is where the listener is; a query
    // for another place (a view's camera) says nothing to the sound layer.
    // Kept across updates.
    bool m_ReportsSoundEnv = true;
#endif
    SectorRecord* m_pSector = nullptr;       // a plain sector
    SectorRecord* m_pSpecialArea = nullptr;  // a sector with a special-area flag
    const FogSettings* m_pFog = nullptr;
    uint32_t* m_pNoObjectiveItem = nullptr;
    uint32_t m_Mask = 0;
#if defined(KN_SERVER_BUILD)
    ObjectHandle m_hClimbable = nullptr;  // set by the character's touch handling
#endif

private:
    uint32_t Collect(const ObjectHandle* found, const Vector3& point);
};
