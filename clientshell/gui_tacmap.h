// The tactical map: the level's blueprint with the detected players and the
// team's four waypoints, drawn in a View and clicked to set or clear
// waypoints.
#pragma once

#include <cstdint>

#include "clientshell/gui_view.h"

// The View callbacks of kind 3.
const ViewModeCallbacks& TacticalMapCallbacks();

// The level's blueprint picture, loaded on every show of the intelligence
// screen and released on every hide.
void TacticalMap_LoadBlueprint();
void TacticalMap_ReleaseBlueprint();
// Forgets the picture without releasing it, and what the map picked (the
// module's state reset, when the engine it came from is gone).
void TacticalMap_ResetModuleState();

// The choices of the two pop-ups the map opens on the intelligence screen
// (result codes 4 and 5).
void TacticalMap_OnSectorChosen(int32_t item);
void TacticalMap_OnWaypointChosen(int32_t item);

// What the map reads of the intelligence screen.
class PopupMenu;
bool IntelHud_IsObserverMode();
PopupMenu* IntelHud_GetPopup();  // null without the screen
