// Stand-in bodies of later units that need the engine: each reports its call
// (seam_trace.h) and keeps to what its caller hands over.
#include "clientshell/fx_manager.h"
#include "common/character_base.h"
#include "common/client_services.h"
#include "common/engine_binding.h"

