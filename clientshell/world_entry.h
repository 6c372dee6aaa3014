// World loading, entering and leaving: the module values a world's objects
// fill, and the two world-object callbacks.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

struct SkyPan {
    // Summed every frame for the world's whole life: doubles, so that a late
    // frame's small step is not lost to a large offset.
    double xOffset = 0.0, zOffset = 0.0;
    float xSpeed = 0.0f, zSpeed = 0.0f;
    float xScale = 1.0f, zScale = 1.0f;
};
extern SkyPan* g_pSkyPan;

// Radians; 0 on entering a world, then set by each WorldInfo object.
extern float g_fWorldNorthAngle;

// The level's blueprint for the intel screen.
struct BlueprintSource {
    char texture[256] = {};  // empty: none
    float posX = 0.0f, posZ = 0.0f;
    float originX = 0.0f, originY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
};
extern BlueprintSource g_BlueprintSource;

// The reverb type of a sound environment's name: its index among the 26
// environment names (exact letters), 26 for any other text.
int32_t ReverbTypeOf(const char* name);

void SoundObjectCallback(ObjectCreateRecord* record);
void ParseObjectProps(ObjectCreateRecord* record);

// Frees the sky pan and resets the world's module values (a module loaded again, in tests).
void ResetWorldModuleState();

// Whether a world was loaded or entered and not left since.
bool IsWorldInPlace();
