// Precaching: each effect the world or a gun needs has its engine objects
// made once and removed at once, so that its files stay loaded and the first
// explosion or impact does not stall the game. An effect's row keeps a
// precached bit that is never cleared.
#pragma once

#include <cstdint>

class FXManager;
class SurfaceTable;

class PreCacheMgr {
public:
    static constexpr uint32_t kPrecachedFlag = 0x80;
    static constexpr uint32_t kMaxSurfaceTypes = 200;
    static constexpr uint32_t kMaxGunRows = 64;

    // Every defined row marked precached (forced), then the surface and weapon effects.
    static bool PreCacheWorld(FXManager* fx, SurfaceTable* surfaces);
    // The impact effects of the surface types the loaded world uses.
    static void PreCacheSurfaceFX(FXManager* fx, SurfaceTable* surfaces);
    // The guns' effects, the detonation table's and a fixed list.
    static void PreCacheWeaponFX(FXManager* fx);
    // -1, or an id outside the table, does nothing.
    static void PreCacheSpriteFXById(FXManager* fx, int32_t id);
    // The same on the shell's effects manager.
    static void PreCacheSpriteFXById(int32_t id);
    // Without force an effect already precached is skipped; its children
    // follow without force, so a chain back to itself ends there.
    static void PreCacheSpriteFX(FXManager* fx, int32_t id, bool force);
};
