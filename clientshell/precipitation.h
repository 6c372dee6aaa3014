// Precipitation (built later): its console program, the per-frame step and the world's systems.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

inline void Console_Precip(int, char**) { ClientSeamTrace("Console_Precip"); }
inline void UpdatePrecipSystems(const Vector3& /*cameraPos*/) { ClientSeamTrace("UpdatePrecipSystems"); }
inline void CreatePrecipSystem(ObjectHandle object, int32_t type, const Vector3& colour, float scale, float density,
                               int32_t takeLight) {
    ClientSeamTracef("CreatePrecipSystem %d %d %g %g %g %g %g %d", object ? 1 : 0, type, colour.x, colour.y, colour.z,
                     scale, density, takeLight);
}
inline void ClearPrecipSystems() { ClientSeamTrace("ClearPrecipSystems"); }
