// The services the shared core's client build calls that the client module
// answers here: the help text goes to the HUD, the weapon kick is the
// profile's. The sound layer's are its own units'.
#include "common/client_services.h"

#include <cstdio>

#include "clientshell/console_programs.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud_elements.h"
#include "clientshell/seam_trace.h"

ClientSeamTraceFn g_pfnClientSeamTrace = nullptr;
PlayerInfoWindow* g_pPlayerInfoWindow = nullptr;
GuiCanvas g_GuiCanvas;

int HUD_ShowHelpText(const char* text) {
    ClientSeamTracef("HUD_ShowHelpText %s", text ? text : "");
    auto* help = g_pPlayerHud ? static_cast<HudHelp*>(g_pPlayerHud->GetElement(HUD_HELP)) : nullptr;
    if (!help || !g_pClientShell || !g_pClientShell->GetGameSettings().GetHelpText()) return 0;
    help->SetText(text, 0xffffff);
    help->Show(10.0f, 0.2f);
    return 1;
}

uint8_t GameClientShell_GetWeaponKick() {
    return g_pClientShell ? static_cast<uint8_t>(g_pClientShell->GetGameSettings().m_WeaponKick & 0xff) : 0;
}
