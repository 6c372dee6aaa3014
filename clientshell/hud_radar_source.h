// What the radar and its battery read of the life-signs detector each frame:
// the local client's detector pair, the detector's position and charge, and
// the 72 detections (36 characters, then 36 nodes).
#pragma once

#include <cstdint>

#include "clientshell/gui_resources.h"
#include "platform/engine/engine_types.h"

struct RadarEntry {
    bool active = false;
    Vector3 pos;
    int32_t kind = 0;  // 0 own team, 1 enemy, 2 allied or no team
};

struct RadarSource {
    int32_t localKind = 0;   // 2 while the detector is in hand
    int32_t localValue = 0;  // its scan mode
    Vector3 position;
    float charge = 100.0f;
    RadarEntry entries[72];
};

// The scan modes: picture, team filter bits (0x7 characters, 0x8 waypoints) and range.
struct RadarMode {
    int32_t sub;
    uint32_t flags;
    float range;
};
inline constexpr RadarMode kRadarModes[3] = {
    {SUB_RADAR360, 9, 2400.0f},
    {SUB_RADAR90, 7, 2400.0f},
    {SUB_RADAR180, 7, 6000.0f},
};

// The detector's state as of this frame.
const RadarSource& ReadRadarSource();
