// What the shared core's client build calls in the client module: the sound
// layer, weapon and effect services, the HUD. Declared here, defined by the
// client module (clientshell/); the tests link recording doubles instead.
// Add further services below, each under its own heading.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

#include "common/linked_list.h"
#include "platform/engine/engine_types.h"

// Sound layer.

// Loads the gun sound sets for that many guns; the result is not used.
bool KnSound_LoadGunSounds(int32_t gunCount);
// Makes room for that many surface sound records.
void KnSound_SetSurfaceCount(int32_t count);
// Stores one surface's sound record: the footstep, impact, grenade and shell
// set names, then their four volumes (0-1) and four variant counts in that order.
void KnSound_SetSurfaceSounds(int32_t surfaceId, const char* footstepSet, const char* impactSet,
                              const char* grenadeSet, const char* shellSet, const float volumes[4],
                              const int32_t variants[4]);
// The listener enters the sound environment of that index (as the sound layer
// handed it out when the environment was added; 0 the default).
void KnSound_EnterSoundEnv(int32_t soundEnvIndex);

// Fog.

struct FogSettings;
// Applies the record through engine console lines when it differs byte for
// byte from the one applied last; null applies nothing.
void ApplyFogSettings(const FogSettings* fog);

// Equipment items.

// Loads the equipment sound sets for that many rows; the result is not used.
bool KnSound_LoadEquipSounds(int32_t equipCount);

class CharacterBase;
class GameClientShell;
class EngineMessage;

// One animated damage decal: a frame is a rectangle of the decal texture
// (left, top, right, bottom) and its hot spot (x, y).
struct PlayerDamageAnim {
    int32_t m_Type = 0;
    uint8_t m_ZoneFlags = 0;
    uint16_t m_FrameCount = 0;
    float m_Delay = 0.0f;
    const uint16_t (*m_pFrames)[6] = nullptr;
};

// The client shell's one player-damage object: the client skin tables of
// each affiliation, the damage animations and the wound decals painted on
// the remote characters' skins.
class PlayerDamage {
public:
    static constexpr int32_t kRecordCount = 300;
    static constexpr int32_t kMaxPerCharacter = 30;
    static constexpr int32_t kCharacterLists = 36;
    static constexpr int32_t kSpecialties = 7;
    static constexpr int32_t kEyeAnim = 8;
    static constexpr int32_t kBadgeAnim = 12;
    static constexpr int32_t kFileNameSize = 60;

    // The client half of an affiliation: per specialty 0-6.
    struct SkinRecord {
        uint8_t m_Layout[kSpecialties] = {};
        uint16_t m_FirstEye[kSpecialties][2] = {};
        uint16_t m_SecondEye[kSpecialties][2] = {};
        int32_t m_EyeColour[kSpecialties] = {};
        uint8_t m_EyeSize[kSpecialties] = {};
        uint16_t m_Badge[kSpecialties][2] = {};
        int32_t m_ArmLayout[kSpecialties] = {};
        uint8_t m_ArmTexture[kSpecialties] = {};
    };
    // One decal painted on a character.
    struct DecalRecord {
        float m_FrameStart = 0.0f;
        uint8_t m_Flags = 0;
        uint16_t m_Anim = 0;
        uint16_t m_Frame = 0;
        uint16_t m_X = 0, m_Y = 0;
        uint32_t m_DecalId = 0;
    };

    // Loads the client skin tables and builds the decal pool.
    PlayerDamage();
    ~PlayerDamage();
    PlayerDamage(const PlayerDamage&) = delete;
    PlayerDamage& operator=(const PlayerDamage&) = delete;

    // Reads the three attribute files (the constructor's load; tests and fuzzing call it again).
    void LoadAttributes();
    void FreeTables();

    // The first-person hand skin for the character's affiliation and specialty.
    static const char* GetViewArmTexture(CharacterBase* character);
    const char* ViewArmTextureOf(CharacterBase* character) const;
    // 0-3, the arm model of the character's specialty.
    int32_t GetViewArmType(CharacterBase* character);
    // Removes every decal of a character's model and frees its records.
    void ClearActor(CharacterBase* character);
    // One frame of the decals of the remote characters.
    void Update(CharacterBase* const* characters, int32_t count);
    // Reads a damage decal of the character from the message.
    void OnDamageMessage(CharacterBase* character, EngineMessage* reader);
    // Heals the character's wounds (a round reset).
    void ClearWounds(CharacterBase* character);
    // The character's skin layout; -1 when it has none, 255 for specialty 8.
    int32_t GetSkinLayout(CharacterBase* character);
    // The damage animation at a position of the table; null where there is none.
    const PlayerDamageAnim* GetDamageAnim(int32_t index) const {
        return index >= 0 && index < m_DamageAnimCount && m_pDamageAnims ? &m_pDamageAnims[index] : nullptr;
    }
    // Paints the two eye decals on the character's skin; their engine ids, or false.
    bool ApplyEyes(CharacterBase* character, int32_t decals[2]);
    void RemoveEyes(CharacterBase* character);
    // Paints the badge file on the character's skin; the decal goes to the character.
    bool ApplyCustomDecal(CharacterBase* character, const char* file);
    // Removes the badge decal a character was handed.
    void RemoveCustomDecal(void* decal);
    // A free record for the character (its oldest wound when it has 30); null when none.
    DecalRecord* GetFreeDecal(CharacterBase* character);
    bool ApplyDecalToActor(DecalRecord* record, CharacterBase* character, const char* texture);
    // What the tests and the fuzz target look at.
    int32_t GetDecalCount(CharacterBase* character) const;
    const DecalRecord* GetDecal(CharacterBase* character, int32_t position) const;
    int32_t GetFreeCount() const { return m_Free.m_nCount; }
    int32_t GetSkinCount() const { return m_SkinCount; }
    const SkinRecord* GetSkinRecord(int32_t index) const {
        return index >= 0 && index < m_SkinCount ? &m_pSkins[index] : nullptr;
    }
    int32_t GetViewArmTextureCount() const { return m_ArmTextureCount; }
    // Tests: the eye decals cannot be painted.
    static inline bool s_EyesFail = false;
    // Tests: the sleeve layout GetViewArmType answers until the skin tables exist.
    static inline int32_t s_ViewArmTypeForTests = 0;

    // The damage animations, empty until the decal file is read.
    int32_t m_DamageAnimCount = 0;
    const PlayerDamageAnim* m_pDamageAnims = nullptr;

private:
    struct CharacterDecals {
        CharacterBase* m_pOwner = nullptr;
        LinkedList m_List;
    };
    bool LoadSkins();
    bool LoadViewArmTextures();
    void LoadDamageAnims();
    const SkinRecord* SkinOf(CharacterBase* character) const;
    CharacterDecals* ListOf(CharacterBase* character, bool create);
    const CharacterDecals* ListOf(CharacterBase* character) const;
    void ReleaseNode(CharacterDecals& list, LinkedListNode* node);
    bool PlaceDecal(CharacterBase* character, uint8_t flags, uint16_t anim, uint16_t frame, uint16_t x, uint16_t y,
                    const char* texture, LinkedListNode** out);

    SkinRecord* m_pSkins = nullptr;
    int32_t m_SkinCount = 0;
    char (*m_pArmTextures)[kFileNameSize] = nullptr;
    int32_t m_ArmTextureCount = 0;
    PlayerDamageAnim* m_pAnimStore = nullptr;
    uint16_t (*m_pFrameStore)[6] = nullptr;
    DecalRecord* m_pRecords = nullptr;
    LinkedList m_Free;
    CharacterDecals m_Lists[kCharacterLists];
};

// The HUD's manager: crosshair target, use probe and the GUI's message readers.
class GuiManager {
public:
    GuiManager() = default;
    ~GuiManager();
    GuiManager(const GuiManager&) = delete;
    GuiManager& operator=(const GuiManager&) = delete;
    // The character under the local player's crosshair; null when none is aimed at.
    static CharacterBase* GetCrosshairCharacter();
    void Enable(GameClientShell* shell);
    void Disable();
    // The target and the highlighted and used objects forgotten, the next
    // trace due at once and the screen a round start returns to back to the
    // in-game menu (the world is left).
    void ClearTarget();
    void Update();
    // Sees every server message first; its command handlers take a command with non-zero.
    void OnMessage(uint8_t id, EngineMessage* reader);
    int32_t OnCommandOn(int32_t command);
    int32_t OnCommandOff(int32_t command);
    void ResetTargetIndex();
    void SetWorldName(const char* name);
    // The engine removed the object: no later call or message may name it.
    void OnObjectRemove(ObjectHandle object);
    // Steps of the update.
    void TraceCrosshair();
    void ProbeActivation(const Vector3& eye, const Vector3& forward);

    struct TeamScore {
        int32_t values[4] = {};
    };
    TeamScore m_TeamScores[4];
    char m_WorldName[256] = {};
    GameClientShell* m_pShell = nullptr;
    int32_t m_Enabled = 0;
    int32_t m_TargetIndex = -1;
    int32_t m_SavedScreen = 3;
    void* m_hTimedText = nullptr;
    float m_TimedTextStart = 0.0f;
    float m_TimedTextDuration = 5.0f;
    float m_NextTrace = 0.0f;
    ObjectHandle m_hHighlighted = nullptr;
    ObjectHandle m_hActivationTarget = nullptr;
    ObjectHandle m_hActivated = nullptr;
    int32_t m_RoundResult = 0;
    float m_CrosshairDistance = 9999.0f;
    // The character under the crosshair, shared with the medic pack's search.
    static inline CharacterBase* s_pCrosshairCharacter = nullptr;
    // The health last reported for the HUD.
    static inline float s_LastHealth = 100.0f;
};

// Shows a help text on the HUD; non-zero when shown.
int HUD_ShowHelpText(const char* text);

// Character node control.

// One kick of a gun's skeleton recoil: the role it moves, type 0 position
// (along the direction) or rotation, and its magnitude.
struct SkeletonRecoil {
    int32_t m_Role = 0;
    int32_t m_Type = 0;
    Vector3 m_Direction;
    float m_Magnitude = 0.0f;
};
struct SkeletonRecoilRecord {
    static constexpr int32_t kMaxRecoils = 4;
    int32_t m_Count = 0;
    SkeletonRecoil m_Recoils[kMaxRecoils];
};
// The skeleton.txt record of a gun row 0-126; null outside the table.
const SkeletonRecoilRecord* SkeletonRecoil_Get(int32_t gun);

// The voice samples lip sync follows (2-D samples of the sound manager).
class Sample2D;
// The file image the sample plays; null once it went back to the pool.
const void* LipSync_SampleFile(const Sample2D* sample);
// True when the sound library reports the sample done (status 2).
bool LipSync_SampleDone(const Sample2D* sample);
// Bytes played so far.
uint32_t LipSync_SamplePosition(const Sample2D* sample);
// The sound data of a file image and its length in bytes; null without.
const uint8_t* LipSync_SoundData(const void* file, uint32_t* bytes);
// Volume and pan from a point in the world, silent from `maxDistance` on.
void LipSync_FollowPoint(Sample2D* sample, const Vector3& point, float maxDistance);
// Stops the sample and returns it to the pool.
void LipSync_ReleaseSample(Sample2D* sample);

// Client shell settings.

// The WeaponKick setting: the low byte that the console program "WeaponKick"
// (`Console_WeaponKick`) stored; 0 means kicks move no camera.
uint8_t GameClientShell_GetWeaponKick();

#endif
