// Precipitation (built later): its console program and the per-frame step.
#pragma once

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

inline void Console_Precip(int, char**) { ClientSeamTrace("Console_Precip"); }
inline void UpdatePrecipSystems(const Vector3& /*cameraPos*/) { ClientSeamTrace("UpdatePrecipSystems"); }
