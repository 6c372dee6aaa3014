// The services the shared core's client build calls, as the client module
// answers them until their own units are built: the weapon kick is the
// profile's, the rest answer none. The sound layer's are its own units'.
#include "common/client_services.h"

#include <cstdio>
#include <string>

#include "clientshell/console_programs.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_resources.h"
#include "clientshell/seam_trace.h"

ClientSeamTraceFn g_pfnClientSeamTrace = nullptr;
PlayerInfoWindow* g_pPlayerInfoWindow = nullptr;
GuiCanvas g_GuiCanvas;

void ApplyFogSettings(const FogSettings*) {}
int HUD_ShowHelpText(const char* text) {
    ClientSeamTracef("HUD_ShowHelpText %s", text ? text : "");
    return 0;
}

uint8_t GameClientShell_GetWeaponKick() {
    return g_pClientShell ? static_cast<uint8_t>(g_pClientShell->GetGameSettings().m_WeaponKick & 0xff) : 0;
}



// ---------------------------------------------------------------------------
// GUI resources: the language and the badge list.

namespace {
std::string g_Language = "English";
std::string g_Badges[BadgeList::kCapacity];
int32_t g_BadgeCount = 0;
}  // namespace

void SetLanguage(const char* language) { g_Language = language ? language : ""; }
const char* GetLanguage() { return g_Language.c_str(); }

int32_t BadgeList::Count() { return g_BadgeCount; }

const char* BadgeList::Get(int32_t index) {
    return index >= 0 && index < g_BadgeCount ? g_Badges[index].c_str() : nullptr;
}

void BadgeList::Set(int32_t index, const char* path) {
    if (index < 0 || index >= kCapacity) return;
    g_Badges[index] = path ? path : "";
    if (index >= g_BadgeCount) g_BadgeCount = index + 1;
}

void BadgeList::Clear() {
    for (std::string& badge : g_Badges) badge.clear();
    g_BadgeCount = 0;
}
