// The character animations chosen by rule rather than by name: base movement
// (generic, hostage and per specialty), death, incapacitation and stand-up per
// body zone, deploy and stow per inventory slot, and one gun animation set per
// item id. Loaded once per module from the attribute files and shared by every
// AnimController through the module instance.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

enum BaseMovement : int32_t {
    BM_IDLE = 0,
    BM_WALK = 1,
    BM_WALK_STRAFE_L = 2,
    BM_WALK_STRAFE_R = 3,
    BM_RUN = 4,
    BM_RUN_STRAFE_L = 5,
    BM_RUN_STRAFE_R = 6,
    BM_WALK_B = 7,
    BM_WALK_B_STRAFE_L = 8,
    BM_WALK_B_STRAFE_R = 9,
    BM_RUN_B = 10,
    BM_RUN_B_STRAFE_L = 11,
    BM_RUN_B_STRAFE_R = 12,
    BM_STRAFE_L = 13,
    BM_STRAFE_R = 14,
    BM_STRAFE_L_RUN = 15,
    BM_STRAFE_R_RUN = 16,
    BM_CROUCH = 17,
    BM_CROUCH_WALK = 18,
    BM_CROUCH_WALK_STRAFE_L = 19,
    BM_CROUCH_WALK_STRAFE_R = 20,
    BM_CROUCH_RUN = 21,
    BM_CROUCH_RUN_STRAFE_L = 22,
    BM_CROUCH_RUN_STRAFE_R = 23,
    BM_CROUCH_WALK_B = 24,
    BM_CROUCH_WALK_B_STRAFE_L = 25,
    BM_CROUCH_WALK_B_STRAFE_R = 26,
    BM_CROUCH_RUN_B = 27,
    BM_CROUCH_RUN_B_STRAFE_L = 28,
    BM_CROUCH_RUN_B_STRAFE_R = 29,
    BM_CROUCH_STRAFE_L = 30,
    BM_CROUCH_STRAFE_R = 31,
    BM_CROUCH_STRAFE_L_RUN = 32,
    BM_CROUCH_STRAFE_R_RUN = 33,
    BM_LEAN_L = 34,
    BM_LEAN_R = 35,
    BM_CROUCH_LEAN_L = 36,
    BM_CROUCH_LEAN_R = 37,
    BM_JUMP = 38,
    BM_LAND = 39,
    BM_LAND_MOVE = 40,
    BM_JUMP_IN_AIR = 41,
    BM_CROUCH_JUMP = 42,
};
constexpr int32_t kBaseMovementCount = 43;

enum AnimPriority : int32_t {
    AP_NONE = 0,
    AP_VERYLOW = 1,
    AP_LOW = 2,
    AP_MED = 3,
    AP_HIGH = 4,
    AP_VERYHIGH = 5,
};

enum DamageZone : int32_t {
    DZ_FACE = 0,
    DZ_CHEST = 1,
    DZ_STOMACH = 2,
    DZ_GROIN = 3,
    DZ_ASS = 4,
    DZ_BACK = 5,
    DZ_BACK_HEAD = 6,
    DZ_NECK = 7,
    DZ_RIGHT_SHOULDER = 8,
    DZ_RIGHT_UPPER_ARM = 9,
    DZ_RIGHT_LOWER_ARM = 10,
    DZ_RIGHT_HAND = 11,
    DZ_RIGHT_UPPER_LEG = 12,
    DZ_RIGHT_LOWER_LEG = 13,
    DZ_RIGHT_FOOT = 14,
    DZ_LEFT_SHOULDER = 15,
    DZ_LEFT_UPPER_ARM = 16,
    DZ_LEFT_LOWER_ARM = 17,
    DZ_LEFT_HAND = 18,
    DZ_LEFT_UPPER_LEG = 19,
    DZ_LEFT_LOWER_LEG = 20,
    DZ_LEFT_FOOT = 21,
};
constexpr int32_t kDamageZoneCount = 22;

// The entries of one motion of a gun animation set.
enum GunAnimKind : int32_t {
    GA_CARRY = 0,
    GA_PRIMARY = 1,
    GA_SECONDARY = 2,
    GA_PRIMARY_RELEASE = 3,
    GA_SECONDARY_RELEASE = 4,
    GA_READY = 5,
    GA_RELOAD = 6,
    GA_TRIGGER_GROUP = 7,
    GA_DROP = 8,
    GA_IDLE1 = 9,
    GA_IDLE2 = 10,
    GA_AIM_UP = 11,
    GA_AIM_DOWN = 12,
};
constexpr int32_t kGunAnimKindCount = 15;  // 13 and 14 are never filled

// One animation choice. Indexes are the engine's, -1 until resolved or absent.
struct AnimEntry {
    static constexpr int kNameSize = 48;

    int32_t m_AnimIndex = -1;
    int32_t m_Priority = AP_NONE;
    int32_t m_Loop = 0;
    int32_t m_WeightSet = -1;
    char m_AnimName[kNameSize] = {};
    char m_WeightName[kNameSize] = {};
};

// The death, incapacitated and stand-up animations of one body zone.
struct DeathAnimEntry {
    int32_t m_DeathAnim = -1;
    int32_t m_IncapAnim = -1;
    int32_t m_StandAnim = -1;
    char m_DeathName[AnimEntry::kNameSize] = {};
    char m_IncapName[AnimEntry::kNameSize] = {};
    char m_StandName[AnimEntry::kNameSize] = {};
};

// The animations of one weapon animation family; its index is the ItemId of
// the item that uses it.
struct GunAnimSet {
    static constexpr int kNameSize = 60;
    static constexpr int kStances = 2;  // 0 upright, 1 crouched
    static constexpr int kMotions = 3;  // 0 stationary, 1 walk, 2 run

    int32_t m_Index = 0;
    char m_Name[kNameSize] = {};
    AnimEntry m_Motions[kStances][kMotions][kGunAnimKindCount];
};

class AnimationData {
public:
    static constexpr int32_t kSpecialtyTables = 7;  // specialties 0-6
    static constexpr int32_t kSlotCount = 11;
    static constexpr int32_t kMaxGunAnimSets = 256;
    static constexpr int32_t kFamilyFileCount = 7;
    static constexpr int32_t kEquipmentFileKind = 6;

    AnimationData() = default;
    ~AnimationData();
    AnimationData(const AnimationData&) = delete;
    AnimationData& operator=(const AnimationData&) = delete;

    // The module's instance, set by the shell that creates it; null before.
    static AnimationData* Instance();
    static void SetInstance(AnimationData* data);

    void Load();
    void Free();

    // Name tables. Unknown names print a console line; FindBaseMoveId then
    // gives 0 and FindPriority AP_MED, the other two -1.
    static int32_t FindBaseMoveId(const char* name);
    static int32_t FindPriority(const char* name);
    static int32_t FindSlotId(const char* name);
    static int32_t FindDamageZoneId(const char* name);

    // Turns names into the model's animation indexes, once per instance.
    void ResolveAnimIndexes(ObjectHandle model);
    void ResolveHostageAnimIndexes(ObjectHandle model);

    // Outside a set, kind 0-14, crouched 0-1 or motion 0-2 these give -1, -1, 0 and AP_MED.
    int32_t GetGunAnimIndex(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const;
    int32_t GetGunAnimWeightSet(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const;
    int32_t GetGunAnimLoop(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const;
    int32_t GetGunAnimPriority(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const;
    // -1 for a zone outside 0-21, a slot outside 0-10 (255 is no slot) or crouched outside 0-1.
    int32_t GetDeathAnimIndex(int32_t zone, int32_t crouched) const;
    int32_t GetDeployAnimIndex(int32_t slot, int32_t crouched) const;
    int32_t GetStowAnimIndex(int32_t slot, int32_t crouched) const;
#if defined(KN_SERVER_BUILD)
    int32_t GetIncapAnimIndex(int32_t zone, int32_t crouched) const;
    int32_t GetStandAnimIndex(int32_t zone, int32_t crouched) const;
#endif

    // The set of an item id, or null.
    const GunAnimSet* GetGunAnimSet(int32_t set) const;
    // The entries of a specialty 0-6, or null for any other.
    const AnimEntry* GetSpecialtyBaseAnims(int32_t specialty) const;

    GunAnimSet* m_pGunAnimSets = nullptr;
    int32_t m_GunAnimSetCount = 0;
    DeathAnimEntry m_DeathAnims[2][kDamageZoneCount];
    AnimEntry m_BaseAnims[kBaseMovementCount];
    int32_t m_BaseAnimCount = 0;
    AnimEntry m_HostageAnims[kBaseMovementCount];
    int32_t m_HostageAnimCount = 0;
    AnimEntry m_SpecialtyBaseAnims[kSpecialtyTables][kBaseMovementCount];
    // Only the name and the animation index are used.
    AnimEntry m_DeployAnims[kSlotCount];
    AnimEntry m_DeployCrouchAnims[kSlotCount];
    AnimEntry m_StowAnims[kSlotCount];
    AnimEntry m_StowCrouchAnims[kSlotCount];
    int32_t m_BaseResolved = 0;
    int32_t m_HostageResolved = 0;

private:
    void LoadAnimations();
    void LoadDeathDeployStow();
    void LoadGunAnims();
    void ReadGunAnimSet(GunAnimSet* set, int32_t fileKind);
    void ReadGunAnimEntry(AnimEntry* entry);
    void LoadSpecialtyAnims();
    void ReadSpecialtyBaseAnims(int32_t specialty, const char* key, int32_t count);

    const AnimEntry* FindGunAnimEntry(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const;
};
