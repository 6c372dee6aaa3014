// What the shared core's client build calls in the client module: the sound
// layer, weapon and effect services, the HUD. Declared here, defined by the
// client module (clientshell/); the tests link recording doubles instead.
// Add further services below, each under its own heading.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

#include "platform/engine/engine_types.h"

// Sound layer.

// Loads the gun sound sets for that many guns; the result is not used.
bool KnSound_LoadGunSounds(int32_t gunCount);
// Makes room for that many surface sound records.
void KnSound_SetSurfaceCount(int32_t count);
// Stores one surface's sound record: the footstep, impact, shell and grenade
// set names, then their four volumes (0-1) and four variant counts.
void KnSound_SetSurfaceSounds(int32_t surfaceId, const char* footstepSet, const char* impactSet,
                              const char* shellSet, const char* grenadeSet, const float volumes[4],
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

// The client shell's one player-damage object.
class PlayerDamage {
public:
    // Loads the client skin tables and builds the decal pool.
    PlayerDamage();
    ~PlayerDamage();
    PlayerDamage(const PlayerDamage&) = delete;
    PlayerDamage& operator=(const PlayerDamage&) = delete;

    // The first-person hand skin for the character's affiliation and specialty.
    static const char* GetViewArmTexture(CharacterBase* character);
    // Forgets the damage decals of a character's model.
    void ClearActor(CharacterBase* character);
    // One frame of the decals of the remote characters.
    void Update(CharacterBase* const* characters, int32_t count);
    // Reads a damage decal of the character from the message.
    void OnDamageMessage(CharacterBase* character, EngineMessage* reader);
    // Heals the character's wounds (a round reset).
    void ClearWounds(CharacterBase* character);
    // The character's skin layout; -1 when it has none.
    int32_t GetSkinLayout(CharacterBase* character);
    // The damage animation at a position of the table; null where there is none.
    const PlayerDamageAnim* GetDamageAnim(int32_t index) const {
        return index >= 0 && index < m_DamageAnimCount && m_pDamageAnims ? &m_pDamageAnims[index] : nullptr;
    }
    // Paints the two eye decals on the character's skin; false when they cannot be.
    bool ApplyEyes(CharacterBase* character, int32_t decals[2]);
    void RemoveEyes(CharacterBase* character);
    // Paints the badge file on the character's skin; the decal comes back through the character.
    void ApplyCustomDecal(CharacterBase* character, const char* file);
    void RemoveCustomDecal(void* decal);
    // Tests: the eye decals cannot be painted.
    static inline bool s_EyesFail = false;

    // The damage animations, empty until the decal file is read.
    int32_t m_DamageAnimCount = 0;
    const PlayerDamageAnim* m_pDamageAnims = nullptr;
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
    void ClearTarget();
    void Update();
    // Sees every server message first; its command handlers take a command with non-zero.
    void OnMessage(uint8_t id, EngineMessage* reader);
    int32_t OnCommandOn(int32_t command);
    int32_t OnCommandOff(int32_t command);
    void ResetTargetIndex();
    void SetWorldName(const char* name);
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

// Client shell settings.

// The WeaponKick setting: the low byte that the console program "WeaponKick"
// (`Console_WeaponKick`) stored; 0 means kicks move no camera.
uint8_t GameClientShell_GetWeaponKick();

#endif
