// What a bullet or a knife does to a character node pair: the body zones hit,
// how much armour and flesh the weapon goes through, the damage of the pair,
// and the wound decals the clients draw on the model. The zone factors are
// compiled in; the decal animations come from "PlayerDamageDecals.txt".
#pragma once

#include <cstdint>

#include "common/animation_data.h"
#include "common/damage_decal_names.h"
#include "common/linked_list.h"
#include "platform/engine/engine_types.h"

class Actor;
class ItemBase;
struct ShotTrace;

// Decal block flags.
constexpr uint32_t kDecalVNarrow = 0x1;     // v on the 0-127 scale
constexpr uint32_t kDecalVUpperHalf = 0x4;  // v from the upper half of the 0-511 scale
constexpr uint32_t kDecalAlternate = 0x10;
constexpr uint32_t kDecalCartridge2 = 0x20;
constexpr uint32_t kDecalCartridge145 = 0x40;

// Attack kinds of ApplyDecal.
constexpr int32_t kDecalAttackSlash1 = 0;
constexpr int32_t kDecalAttackSlash2 = 1;
constexpr int32_t kDecalAttackStab = 2;
constexpr int32_t kDecalAttackBullet = 3;

// One entry and exit pair of node hits on a character, built by the weapon
// code. PickDecal writes the zones and the three flags.
struct HitPair {
    Actor* m_pVictim = nullptr;
    const ModelNodeHit* m_pEntry = nullptr;
    const ModelNodeHit* m_pExit = nullptr;  // none for the knife
    // Chest until PickDecal finds the zone: a node outside the zone table keeps it.
    int32_t m_EntryZone = DZ_CHEST;
    int32_t m_ExitZone = DZ_CHEST;
    ShotTrace* m_pShot = nullptr;  // none for the knife
    uint8_t m_GoOn = 0;            // the weapon got through the armour
    uint8_t m_ExitWound = 0;       // the bullet left the body
    uint8_t m_ShortPath = 0;       // entry and exit within 4 units (a graze)
    ItemBase* m_pItem = nullptr;   // the gun or the knife
};

// One wound decal: a 16-byte block of the object lists' decal pool.
struct DamageDecal {
    float m_Time = 0.0f;
    uint32_t m_Flags = 0;
    uint32_t m_Animation = 0;
    uint16_t m_U = 0;
    uint16_t m_V = 0;

    // Field by field at offsets 0, 4, 8, 12 and 14.
    void Write(void* block) const;
    static DamageDecal Read(const void* block);
};

// A character's wound decals, oldest first, at most 40. The blocks are the
// pool's: they always go back to it, never to the heap.
class DamageDecalList {
public:
    static constexpr int32_t kMaxDecals = 40;

    DamageDecalList() = default;
    ~DamageDecalList() { Release(); }
    DamageDecalList(const DamageDecalList&) = delete;
    DamageDecalList& operator=(const DamageDecalList&) = delete;

    // Gives every block back to the pool.
    void Release();
    // The block for a new decal at the end: with 40 held the oldest is moved
    // there and reused; else one from the pool. Null when the pool is empty.
    LinkedListNode* NextBlock();
    int32_t Count() const { return m_List.m_nCount; }
    // The decal at a position from the oldest; a zero decal outside the list.
    DamageDecal GetAt(int32_t position) const;

private:
    LinkedList m_List;
};

class PlayerDamageDecalTable {
public:
    static constexpr const char* kFileName = kDamageDecalFile;
    static constexpr int32_t kMaxAnims = kMaxDamageDecalAnims;

    struct ZoneRow {
        char m_Name[60];
        float m_DamageFactor;
        float m_Coverage[3];  // light, medium, heavy armour
    };

    struct AnimRecord {
        int32_t m_Type = PDT_UNKNOWN;
        uint16_t m_Regions = 0;
        uint16_t m_FrameCount = 0;
        float m_Delay = 0.0f;
    };

    // First call in the process or after Free: sets up the zone table and
    // reads the file; every later call returns at once.
    static void Load();
    // Deletes the animation table; the next Load is a first call again.
    static void Free();
    // Reads the animation file at `path` into a new table (the old one is freed).
    static void ReadAnimations(const char* path);

    // The zone of a node: `knownZone` (0-21) mirrors that zone for the exit of
    // a pair leaving through the node it entered; -1 looks the name up.
    // Returns the victim's armour type.
    static uint32_t FindNode(const char* nodeName, bool front, const Actor* victim, float* damageFactor,
                             float* coverage, int32_t* zone, int32_t knownZone);
    // Fills the pair's zones and flags and sets the damage of the pair.
    // `direction` is the knife's attack direction; bullets pass null.
    static void PickDecal(HitPair* pair, float* damage, const Vector3* direction);
    // Adds the pair's decals to the victim and sends them. Returns the region
    // flag of the last decal made (0 when none), or the entry zone's region
    // for a victim that takes no decals.
    static uint32_t ApplyDecal(HitPair* pair, int32_t attackKind);

    // The region flag of a zone (0 outside 0-21).
    static uint32_t RegionOfZone(int32_t zone);
    static const ZoneRow* GetZone(int32_t zone);
    static int32_t GetAnimCount() { return s_AnimCount; }
    static const AnimRecord* GetAnim(int32_t index);

private:
    static void SetUpZones();
    // The index of the animation for a decal kind in a region: 0 when none fits.
    static uint32_t PickAnimation(int32_t type, uint32_t region);

    static ZoneRow s_Zones[kDamageZoneCount];
    static bool s_ZonesReady;
    static AnimRecord* s_pAnims;
    static int32_t s_AnimCount;
};
