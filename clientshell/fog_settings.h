// The fog last pushed to the engine (ApplyFogSettings is declared with the
// shared core's client services).
#pragma once

// Back to the starting record, colour 0 and every distance -1 (a module loaded again).
void ResetAppliedFog();
