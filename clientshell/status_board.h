// The status board (built later).
#pragma once

#include "clientshell/seam_trace.h"

inline void StatusBoard_ClearMarks() { ClientSeamTrace("StatusBoard_ClearMarks"); }
