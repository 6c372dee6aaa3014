// The client's world records of the shared core the shell fills: the
// security cameras, the intel waypoints, the scenario and the teams.
#pragma once

#include <cstdint>

#include "common/client_scenario.h"
#include "common/intel_waypoints.h"
#include "common/security_camera_base.h"
#include "platform/engine/engine_types.h"

// The client's one set of intel waypoints (the server keeps one per team).
extern IntelWaypoints g_ClientIntelWaypoints;
