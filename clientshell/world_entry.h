// World loading, entering and leaving (built later): the sky pan the world
// sets up and the shell moves each frame.
#pragma once

struct SkyPan {
    float xOffset = 0.0f, zOffset = 0.0f;
    float xSpeed = 0.0f, zSpeed = 0.0f;
    float xScale = 1.0f, zScale = 1.0f;
};
extern SkyPan* g_pSkyPan;
