// Fog reaches the engine as console lines, and only when the record changes.
#include "clientshell/fog_settings.h"

#include <cstdio>
#include <cstring>

#include "common/client_services.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"
#include "common/world_volumes.h"

namespace {

// Sends fog settings to the engine as console text. ApplyFogSettings compares the new record with
// g_Applied, the last one sent, and on a difference issues the on or off lines, then one line with
// the distances and colour. ResetAppliedFog puts the starting record back, so the next differing
// record is sent in full.
FogSettings StartingFog() {
    FogSettings fog;
    fog.m_ClipFarZ = fog.m_FogNearZ = fog.m_FogFarZ = fog.m_SkyFogNearZ = fog.m_SkyFogFarZ = -1.0f;
    return fog;
}

FogSettings g_Applied = StartingFog();

// The switch line when the far distance turns to 0 or away from it.
void Switch(float last, float next, const char* off, const char* on) {
    // The starting distance of -1 counts as on: going from -1 to 500 sends neither line, from -1
    // to 0 sends the off line.
    if (last != 0.0f && next == 0.0f) g_pEngine->RunConsoleString(off);
    else if (next != 0.0f && last == 0.0f) g_pEngine->RunConsoleString(on);
}

}  // namespace

void ApplyFogSettings(const FogSettings* fog) {
    if (!fog || !g_pEngine) return;
    if (std::memcmp(fog, &g_Applied, sizeof(FogSettings)) == 0) return;
    Switch(g_Applied.m_FogFarZ, fog->m_FogFarZ, "fogenable 0;allskyportals 0", "fogenable 1;allskyportals 1");
    Switch(g_Applied.m_SkyFogFarZ, fog->m_SkyFogFarZ, "skyfogenable 0;allskyportals 0",
           "skyfogenable 1;allskyportals 1");
    // Must follow both Switch calls, which need the previous far distances.
    g_Applied = *fog;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "fognearz %i;skyfognearz %i;fogfarz %i;skyfogfarz %i;farz %i;fogr %i;fogg %i;fogb %i",
                  static_cast<int>(UTIL_ClampToInt(fog->m_FogNearZ)),
                  static_cast<int>(UTIL_ClampToInt(fog->m_SkyFogNearZ)),
                  static_cast<int>(UTIL_ClampToInt(fog->m_FogFarZ)),
                  static_cast<int>(UTIL_ClampToInt(fog->m_SkyFogFarZ)),
                  static_cast<int>(UTIL_ClampToInt(fog->m_ClipFarZ)), fog->m_Red, fog->m_Green, fog->m_Blue);
    g_pEngine->RunConsoleString(line);
}

void ResetAppliedFog() { g_Applied = StartingFog(); }
