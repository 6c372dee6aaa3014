// The crosshair table and the first-person view model.
#pragma once

#include "clientshell/view_model.h"
