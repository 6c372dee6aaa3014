// What the sound layer's units share: the game sound table, the five volume
// levels and the saved listener. The layer owns them (kn_sound.cpp).
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

// The 70 game sounds of gamesounds.txt.
struct GameSoundRow {
    const void* m_pFile = nullptr;
    int32_t m_Volume = 0;          // 0-127
    float m_MinDistance = 0.0f;    // world units
    float m_MaxDistance = 0.0f;
    uint32_t m_ReverbFlags = 0;    // 1 UseEAXReverb, 2 UseSoftReverb
};
constexpr int32_t kGameSoundCount = 70;
extern GameSoundRow g_GameSounds[kGameSoundCount];
// The row of a game sound id; null outside 0-69.
inline GameSoundRow* GameSound(int32_t id) { return id >= 0 && id < kGameSoundCount ? &g_GameSounds[id] : nullptr; }

// Reads gamesounds.txt into the table (files through the cache); frees it again.
void LoadGameSoundTable();
void FreeGameSoundTable();

// Volume levels 0-127: 0 music, 1 sound (master), 2 2-D, 3 3-D, 4 voice.
enum VolumeChannel : int32_t { VOL_MUSIC = 0, VOL_SOUND = 1, VOL_2D = 2, VOL_3D = 3, VOL_VOICE = 4, VOL_COUNT = 5 };
extern int16_t g_SoundLevels[VOL_COUNT];
// A volume × a level ÷ 127, in integers.
inline int32_t ScaleByLevel(int32_t volume, int32_t channel) { return volume * g_SoundLevels[channel] / 127; }

// Where the layer last put the listener, and whether a world's sounds are off.
extern Vector3 g_SoundListenerPos;
extern float g_SoundListenerYaw;
extern bool g_bWorldSoundsOff;
extern bool g_bSoundCaching;

// Float to whole number toward zero; 0 for values outside the int range.
int32_t SoundTrunc(float value);
