/*
 * Makes and removes engine objects for sprite effects before they are needed. PreCacheWorld takes
 * the already flagged rows first, then the ids named by surfaces, guns, the grenade table and the
 * fixed list. These paths meet in PreCacheSpriteFX, which checks the id, sets the row's bit, makes
 * the row's objects and recurses into its children. That bit lives in the effects table itself: it
 * picks the rows for the first pass and stops the later passes from repeating work.
 */
#include "clientshell/precache.h"

#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/sprite_fx_table.h"
#include "common/surface_table.h"
#include "common/text_clean.h"

namespace {

constexpr const char* kOwner = "client";
constexpr uint16_t kObjectTypeSprite = 3;
// Two bits, and the test is for a nonzero result, so a row with just 0x08 or just 0x10 set takes
// its decal from file2.
constexpr uint32_t kDecalTexture = 0x18;
constexpr uint32_t kHasChildren = kSFXChildrenAtPlace | kSFXChildrenAttached;
constexpr uint32_t kNoMainObject = kSFXLight;

// The effects every world may show whether or not its objects name them:
// muzzle flashes and lights, shells, blood and the explosions.
constexpr int32_t kWeaponEffects[] = {139, 360, 168, 169, 29,  30,  350, 170, 25,  26,  196, 1,  329, 330,
                                      331, 332, 333, 334, 335, 336, 337, 394, 393, 388, 352, 353, 383, 62,
                                      63,  64,  65,  66,  183, 67};

// Made and removed at once; false when the engine could not make it.
bool Touch(ObjectCreateRecord* record) {
    ObjectHandle object = g_pEngine->CreateObject(record);
    if (!object) return false;
    g_pEngine->RemoveObject(object);
    return true;
}

}  // namespace

bool PreCacheMgr::PreCacheWorld(FXManager* fx, SurfaceTable* surfaces) {
    if (fx && fx->m_pTable) {
        // The last kDynamicRows rows are left out. In a table shorter than that the result is
        // negative and the loop does not run.
        const int32_t defined = fx->m_RowCount - FXManager::kDynamicRows;
        // Force is needed because the flag that selects a row here would otherwise make
        // PreCacheSpriteFX return at once.
        for (int32_t id = 0; id < defined; ++id)
            if (fx->m_pTable[id].flags & kPrecachedFlag) PreCacheSpriteFX(fx, id, true);
    }
    PreCacheSurfaceFX(fx, surfaces);
    PreCacheWeaponFX(fx);
    return true;
}

void PreCacheMgr::PreCacheSurfaceFX(FXManager* fx, SurfaceTable* surfaces) {
    if (!surfaces) return;
    uint32_t ids[kMaxSurfaceTypes];
    uint32_t count = g_pEngine->GetWorldSurfaceTypes(ids, kMaxSurfaceTypes);
    // The count indexes ids below, so it must not exceed the array even if the engine reports more
    // types than fit.
    if (count > kMaxSurfaceTypes) count = kMaxSurfaceTypes;
    for (uint32_t i = 0; i < count; ++i) {
        // An id above INT32_MAX would turn negative in the cast, so it counts as having no row.
        const SurfaceInfo* row = ids[i] <= static_cast<uint32_t>(INT32_MAX) ? surfaces->Get(static_cast<int32_t>(ids[i]))
                                                                          : nullptr;
        if (!row) continue;
        // The stored ids are unsigned; the cast turns 0xFFFF into -1, which PreCacheSpriteFXById
        // skips as no effect.
        for (uint16_t effect : row->m_EffectIds) PreCacheSpriteFXById(fx, static_cast<int16_t>(effect));
    }
}

void PreCacheMgr::PreCacheWeaponFX(FXManager* fx) {
    const uint32_t guns = GunTable::Count() < kMaxGunRows ? GunTable::Count() : kMaxGunRows;
    for (uint32_t i = 0; i < guns; ++i)
        if (const GunInfo* gun = GunTable::Get(i)) PreCacheSpriteFXById(fx, gun->m_Presentation[1]);
    if (fx && fx->m_pGrenadeTable)
        for (int32_t i = 0; i < fx->m_GrenadeRowCount; ++i) PreCacheSpriteFXById(fx, fx->m_pGrenadeTable[i].m_EffectId);
    for (int32_t id : kWeaponEffects) PreCacheSpriteFXById(fx, id);
}

void PreCacheMgr::PreCacheSpriteFXById(FXManager* fx, int32_t id) {
    if (id == -1) return;
    PreCacheSpriteFX(fx, id, false);
}

void PreCacheMgr::PreCacheSpriteFXById(int32_t id) {
    // Does nothing while there is no client shell, since the effects manager is a member of it.
    if (g_pClientShell) PreCacheSpriteFXById(&g_pClientShell->m_FXManager, id);
}

void PreCacheMgr::PreCacheSpriteFX(FXManager* fx, int32_t id, bool force) {
    if (!fx || !fx->m_pTable || id < 0 || id >= fx->m_RowCount || !IsSpriteFXIdInTable(id)) return;
    SpriteFXInfo& row = fx->m_pTable[id];
    if (!force && (row.flags & kPrecachedFlag)) return;
    // Set before the children are visited: if 5 names 7 and 7 names 5, the second visit to 5 finds
    // the bit and returns. Set later, the recursion would not end.
    row.flags |= kPrecachedFlag;
    const bool hasFile = !(row.state & kSFXStateWrapsObject);

    if (hasFile && !(row.flags & kNoMainObject)) {
        ObjectCreateRecord record;
        UTIL_CopyText(record.m_Filename, sizeof(record.m_Filename), row.file, sizeof(row.file));
        if (row.flags & kSFXModel) {
            record.m_ObjectType = OBJTYPE_MODEL;
            UTIL_CopyText(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), row.file2, sizeof(row.file2));
        } else {
            record.m_ObjectType = kObjectTypeSprite;
        }
        if (!Touch(&record)) {
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportFatal(kOwner, "PreCacheMgr::PreCacheSpriteFX: SpriteFX ABC or SPR File missing on SFX %d",
                                   id);
        }
    }

    ObjectCreateRecord decal;
    if (hasFile) UTIL_CopyText(decal.m_Filename, sizeof(decal.m_Filename), row.file, sizeof(row.file));
    if (row.flags & kDecalTexture) {
        decal.m_ObjectType = kObjectTypeSprite;
        UTIL_CopyText(decal.m_Filename, sizeof(decal.m_Filename), row.file2, sizeof(row.file2));
    }
    if (!Touch(&decal)) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportFatal(kOwner, "PreCacheMgr::PreCacheSpriteFX: decal missing on SFX %d", id);
    }

    if (!(row.flags & kHasChildren)) return;
    // Unused child slots hold -1.
    for (int16_t child : row.children)
        if (child != -1 && IsSpriteFXIdInTable(child)) PreCacheSpriteFX(fx, child, false);
}
