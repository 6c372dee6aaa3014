/*
 * Traces the precache call before binding the grenade explosion table, and holds two module-wide
 * globals.
 */
#include "object/server_seams.h"

#include "object/game_server_shell.h"
#include "object/grenade_base.h"
#include "object/seam_trace.h"

SeamTraceFn g_pfnSeamTrace = nullptr;

void GrenadeBase_SetPrecacheList() {
    SeamTrace("GrenadeBase::SetPrecacheList");
    GrenadeBase::BindExplosionTable();
}

IntelWaypoints g_TeamIntelWaypoints[4];
