/*
 * Keeps the level's volume records in one module-wide store and answers which volumes lie at a
 * point. Loading code adds records and attaches the returned pointers to engine objects. A query's
 * Update then asks the engine for the objects at a place and follows those pointers back to the
 * records. Fog falls back from a volume to the world's fog and, on the client, may be recoloured
 * in a shared copy. Reset releases what the records own, and pointers obtained before it then show
 * blank or reused entries, so queries need a new Update.
 */
#include "common/world_volumes.h"

#include <initializer_list>

#include "common/engine_binding.h"
#include "common/util.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_scenario.h"
#include "common/client_services.h"
#include "common/client_team_seam.h"

// ResolveSectorTeams looks teams up only through this pointer; while it is null, each sector
// resolves to -1.
ClientTeamNames* g_pClientTeamNames = &g_ClientTeamManager;
#endif

namespace {

// One kind's fixed-capacity entries; `count` of them are in use.
template <class T, int32_t N>
struct Entries {
    // The array never grows or moves, so a pointer from Add keeps its address while later records
    // are added.
    T items[N] = {};
    int32_t count = 0;

    // The next free entry holding a copy of the record, or null with the limit line.
    T* Add(const T& record, const char* limitFormat) {
        // A full list changes nothing: with N = 64, the 65th Add prints 64 into the limit line and
        // returns null.
        if (count >= N) {
            if (g_pEngine) g_pEngine->ConsolePrint(limitFormat, N);
            return nullptr;
        }
        items[count] = record;
        return &items[count++];
    }
    void Clear() {
        // Every entry is blanked, not only the used ones. Handles in them are dropped without
        // being freed, so the owner must release them first.
        for (T& item : items) item = T{};
        count = 0;
    }
};

struct Registry {
#if defined(KN_CLIENT_BUILD)
    Entries<int32_t, WorldVolumes::kMaxLadders> ladders;
    Entries<int32_t, WorldVolumes::kMaxSoundEnvs> soundEnvs;
    Entries<ControlPointRecord, WorldVolumes::kMaxControlPoints> controlPoints;
    FogSettings overrideColour;  // only its colour bytes are used
    bool overrideOn = false;
    FogSettings overrideFog;     // the one copy every query hands out while the override is on
#else
    Entries<uint32_t, WorldVolumes::kMaxNoObjectiveItems> noObjectiveItems;
#endif
    Entries<SectorRecord, WorldVolumes::kMaxSectors> sectors;
    Entries<FogSettings, WorldVolumes::kMaxFogs> fogs;
    FogSettings worldFog;
    bool worldFogSet = false;
};

Registry g_registry;

// Nulls the caller's handle through the reference, so a second Reset cannot free the same string
// again.
void FreeString(StringHandle& handle) {
    if (handle && g_pEngine) g_pEngine->FreeHString(handle);
    handle = nullptr;
}

}  // namespace

uint16_t VolumeKindOf(ObjectHandle object) {
    uint16_t code = 0;
    if (!object || !g_pEngine || g_pEngine->GetObjectTypeCode(object, &code) != RESULT_OK) return 0;
    // Codes outside 1 to 6 become 0, so a caller can test the result as a yes or no: 6 stays 6,
    // while 7 gives 0.
    return code >= kVolumeClimbable && code <= kVolumeNoObjectiveItem ? code : 0;
}

// ---------------------------------------------------------------------------
// Registry

#if defined(KN_CLIENT_BUILD)
int32_t* WorldVolumes::AddLadder(int32_t surfaceType) {
    return g_registry.ladders.Add(surfaceType, "Maximum number of ladders reached (%i)");
}

int32_t* WorldVolumes::AddSoundEnv(int32_t soundEnvIndex) {
    return g_registry.soundEnvs.Add(soundEnvIndex, "Maximum number of sound envs instances reached (%i)");
}

ControlPointRecord* WorldVolumes::AddControlPoint(const ControlPointRecord& record) {
    return g_registry.controlPoints.Add(record, "Maximum number of control points reached (%i)");
}
#else
uint32_t* WorldVolumes::AddNoObjectiveItem(uint32_t value) {
    return g_registry.noObjectiveItems.Add(value, "Maximum number of no objective item instances reached (%i)");
}
#endif

SectorRecord* WorldVolumes::AddSector(const SectorRecord& record) {
    SectorRecord* entry = g_registry.sectors.Add(record, "Maximum number of sectors reached (%i)");
#if defined(KN_CLIENT_BUILD)
    if (entry) {
        // A handle copied in from the caller's record is dropped, so the texture Reset releases is
        // one that was loaded here.
        entry->m_IconTexture = nullptr;
        if (entry->m_IconName && g_pEngine && g_pEngineTexture) {
            TextureHandle texture = nullptr;
            if (g_pEngineTexture->CreateTextureFromFile(&texture, g_pEngine->GetHStringText(entry->m_IconName)) ==
                RESULT_OK)
                entry->m_IconTexture = texture;
        }
    }
#endif
    return entry;
}

// The pad byte is zeroed in every copy the registry keeps.
FogSettings* WorldVolumes::AddFog(const FogSettings& record) {
    FogSettings* entry = g_registry.fogs.Add(record, "Maximum number of fog instances reached (%i)");
    if (entry) entry->m_Pad = 0;
    return entry;
}

void WorldVolumes::SetWorldFog(const FogSettings& record) {
    g_registry.worldFog = record;
    g_registry.worldFog.m_Pad = 0;
    // A separate flag is needed because a fog of all zeros is a valid setting and must differ from
    // none set.
    g_registry.worldFogSet = true;
}

const FogSettings* WorldVolumes::GetWorldFog() { return g_registry.worldFogSet ? &g_registry.worldFog : nullptr; }

#if defined(KN_CLIENT_BUILD)
// Covers only the sectors registered so far; one added later keeps the id from its record until
// the next call.
void WorldVolumes::ResolveSectorTeams() {
    for (int32_t i = 0; i < g_registry.sectors.count; ++i) {
        SectorRecord& sector = g_registry.sectors.items[i];
        // A sector that names no team (none, or an empty name) belongs to none.
        sector.m_TeamId =
            sector.m_TeamName && g_pClientTeamNames ? g_pClientTeamNames->FindTeamByName(sector.m_TeamName) : -1;
    }
}

// Only stores the setting. A query shows the change at its next Update, when Collect builds the
// recoloured copy.
void WorldVolumes::SetFogColourOverride(uint8_t red, uint8_t green, uint8_t blue, bool on) {
    g_registry.overrideColour.m_Red = red;
    g_registry.overrideColour.m_Green = green;
    g_registry.overrideColour.m_Blue = blue;
    g_registry.overrideOn = on;
}
#endif

void WorldVolumes::Reset() {
    // Strings and textures must go before the Clear calls below, which wipe the only handles the
    // registry has to them.
    for (int32_t i = 0; i < g_registry.sectors.count; ++i) {
        SectorRecord& sector = g_registry.sectors.items[i];
        FreeString(sector.m_Name);
        FreeString(sector.m_TeamName);
#if defined(KN_CLIENT_BUILD)
        FreeString(sector.m_IconName);
        if (sector.m_IconTexture && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(sector.m_IconTexture);
        sector.m_IconTexture = nullptr;
#endif
    }
    g_registry.sectors.Clear();
    g_registry.fogs.Clear();
#if defined(KN_CLIENT_BUILD)
    for (int32_t i = 0; i < g_registry.controlPoints.count; ++i)
        FreeString(g_registry.controlPoints.items[i].m_Name);
    g_registry.controlPoints.Clear();
    g_registry.ladders.Clear();
    g_registry.soundEnvs.Clear();
#else
    g_registry.noObjectiveItems.Clear();
#endif
}

int32_t WorldVolumes::GetSectorCount() { return g_registry.sectors.count; }

SectorRecord* WorldVolumes::GetSector(int32_t index) {
    if (index < 0 || index >= g_registry.sectors.count) return nullptr;
    return &g_registry.sectors.items[index];
}

int32_t WorldVolumes::GetFogCount() { return g_registry.fogs.count; }

#if defined(KN_CLIENT_BUILD)
int32_t WorldVolumes::GetLadderCount() { return g_registry.ladders.count; }
int32_t WorldVolumes::GetSoundEnvCount() { return g_registry.soundEnvs.count; }
int32_t WorldVolumes::GetControlPointCount() { return g_registry.controlPoints.count; }
#else
int32_t WorldVolumes::GetNoObjectiveItemCount() { return g_registry.noObjectiveItems.count; }
#endif

// ---------------------------------------------------------------------------
// Query

void VolumeQuery::Clear() {
#if defined(KN_CLIENT_BUILD)
    // Assigning a fresh query resets every field, so this setting of the query's owner has to be
    // carried across by hand.
    const bool reports = m_ReportsSoundEnv;
    *this = VolumeQuery();
    m_ReportsSoundEnv = reports;
#else
    *this = VolumeQuery();
#endif
}

uint32_t VolumeQuery::Update(const Vector3& p1, float radius, const Vector3& p2) {
    // Collect only adds bits to the mask and leaves slots of kinds it does not meet, so old
    // results must go first. On the server this also drops m_hClimbable.
    Clear();
    return Collect(UTIL_FindObjectsAtPoint(p1, radius), p2);
}

uint32_t VolumeQuery::Update(const Vector3& min, const Vector3* max, const Vector3& point) {
    Clear();
    return Collect(UTIL_FindObjectsAtPoint(min, max), point);
}

// Reads the records of the objects found at the first point, then looks at
// the second point itself. `found` is the module-wide list, so it is used up
// before the second search overwrites it.
uint32_t VolumeQuery::Collect(const ObjectHandle* found, const Vector3& point) {
    for (; *found; ++found) {
        uint16_t code = 0;
        g_pEngine->GetObjectTypeCode(*found, &code);
        // The bit records that the object was found, even if its sector box then turns out not to
        // hold the point. A sector and a fog volume give 4 | 8 = 12.
        m_Mask |= VolumeKindBit(code);
        switch (code) {
        case kVolumeSector: {
            auto* sector = static_cast<SectorRecord*>(UTIL_GetClientObject(*found));
            if (sector == nullptr) {
                m_pSector = nullptr;
            } else {
                // The reference picks which of the two slots this sector decides. The last sector
                // of each sort settles its slot, and one that does not contain the point sets it
                // to null.
                SectorRecord*& slot = sector->IsSpecialArea() ? m_pSpecialArea : m_pSector;
                slot = sector->Contains(point) ? sector : nullptr;
            }
            break;
        }
        case kVolumeFog:
            // A fog volume that was refused (no record) leaves the fog found so far.
            if (const auto* fog = static_cast<const FogSettings*>(UTIL_GetClientObject(*found))) m_pFog = fog;
            break;
#if defined(KN_CLIENT_BUILD)
        case kVolumeControlPoint:
            m_pControlPoint = static_cast<ControlPointRecord*>(UTIL_GetClientObject(*found));
            break;
#endif
        case kVolumeNoObjectiveItem:
            m_pNoObjectiveItem = static_cast<uint32_t*>(UTIL_GetClientObject(*found));
            break;
        default: break;
        }
    }

    // Comes before the override so that the world's fog is recoloured too. With neither fog
    // present, the override has nothing to act on.
    if (m_pFog == nullptr) m_pFog = WorldVolumes::GetWorldFog();
#if defined(KN_CLIENT_BUILD)
    if (g_registry.overrideOn && m_pFog) {
        // Copying keeps the registered fog intact: colour 10, 20, 30 with far plane 5000 under an
        // override of 255, 0, 0 is handed out as 255, 0, 0 with 5000, and returns unchanged once
        // the override is off.
        g_registry.overrideFog = *m_pFog;
        g_registry.overrideFog.m_Red = g_registry.overrideColour.m_Red;
        g_registry.overrideFog.m_Green = g_registry.overrideColour.m_Green;
        g_registry.overrideFog.m_Blue = g_registry.overrideColour.m_Blue;
        g_registry.overrideFog.m_Pad = 0;
        m_pFog = &g_registry.overrideFog;
    }
    bool enteredSoundEnv = false;
#endif

    // Objects at the second point add their mask bits and, on the client, choose the sound
    // environment; they do not touch the sector or fog slots.
    for (const ObjectHandle* at = UTIL_FindObjectsAtPoint(point, nullptr); *at; ++at) {
        uint16_t code = 0;
        g_pEngine->GetObjectTypeCode(*at, &code);
        m_Mask |= VolumeKindBit(code);
#if defined(KN_CLIENT_BUILD)
        if (code == kVolumeSoundEnv && m_ReportsSoundEnv) {
            if (const auto* soundEnv = static_cast<const int32_t*>(UTIL_GetClientObject(*at))) {
                KnSound_EnterSoundEnv(*soundEnv);
                enteredSoundEnv = true;
            }
        }
#endif
    }
#if defined(KN_CLIENT_BUILD)
    // Reporting 0 when no record was found ends the environment entered by an earlier update.
    if (!enteredSoundEnv && m_ReportsSoundEnv) KnSound_EnterSoundEnv(0);
#endif
    return m_Mask;
}

#if defined(KN_SERVER_BUILD)
namespace {

// Adds the bit of the object's container code when the engine knows it.
void AddKindOf(ObjectHandle object, uint32_t* mask) {
    // A failed lookup adds no bit, but the sector's slot stays set.
    uint16_t code = 0;
    if (g_pEngine->GetObjectTypeCode(object, &code) == RESULT_OK) *mask |= VolumeKindBit(code);
}

}  // namespace

// Makes no search, so it can only drop volumes, not find new ones. The mask restarts at zero and
// loses the fog and no-objective bits, while those slots keep what the last Update found.
void VolumeQuery::Recheck(const Vector3& point, const Vector3& boxMin, const Vector3& boxMax) {
    m_Mask = 0;
    // Looping over the addresses of the slots lets the body null the member itself.
    for (SectorRecord** slot : {&m_pSector, &m_pSpecialArea}) {
        if (*slot == nullptr) continue;
        if ((*slot)->Contains(point))
            AddKindOf((*slot)->m_Object, &m_Mask);
        else
            *slot = nullptr;
    }
    if (m_hClimbable) {
        uint16_t code = 0;
        Vector3 min, max;
        // A volume the engine no longer knows is left.
        const bool known = g_pEngine->GetObjectTypeCode(m_hClimbable, &code) == RESULT_OK;
        if (known) UTIL_GetObjectExtents(m_hClimbable, &min, &max);
        // The comparisons are strict, so boxes that only touch do not overlap: boxMax.x = 10
        // against min.x = 10 drops the volume. Testing `known` first keeps unfilled extents from
        // being read.
        if (known && boxMin.x < max.x && boxMax.x > min.x && boxMin.y < max.y && boxMax.y > min.y &&
            boxMin.z < max.z && boxMax.z > min.z)
            m_Mask |= VolumeKindBit(code);
        else
            m_hClimbable = nullptr;
    }
}
#endif
