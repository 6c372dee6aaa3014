#include "clientshell/gui_screens.h"

#include "clientshell/seam_trace.h"

