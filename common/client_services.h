// What the shared core's client build calls in the client module: the sound
// layer, weapon and effect services, the HUD. Declared here, defined by the
// client module (clientshell/); the tests link recording doubles instead.
// Add further services below, each under its own heading.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

// Sound layer.

// Loads the gun sound sets for that many guns; the result is not used.
bool KnSound_LoadGunSounds(int32_t gunCount);
// Makes room for that many surface sound records.
void KnSound_SetSurfaceCount(int32_t count);
// Stores one surface's sound record: the footstep, impact, grenade and shell
// set names, then their four volumes (0-1) and four variant counts.
void KnSound_SetSurfaceSounds(int32_t surfaceId, const char* footstepSet, const char* impactSet,
                              const char* grenadeSet, const char* shellSet, const float volumes[4],
                              const int32_t variants[4]);

#endif
