// The fog last pushed to the engine (ApplyFogSettings is declared with the
// shared core's client services).
#pragma once

struct FogSettings;

// The record last applied: colour 0 and every distance -1 until the first.
const FogSettings& AppliedFogSettings();
// Back to the starting record (a module loaded again).
void ResetAppliedFog();
