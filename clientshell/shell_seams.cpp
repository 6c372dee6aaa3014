// Stand-in bodies of later units that need the engine: each reports its call
// (seam_trace.h) and keeps to what its caller hands over.
#include "clientshell/fx_manager.h"
#include "common/character_base.h"
#include "common/client_services.h"
#include "common/engine_binding.h"

// The hit's reader gets the message where its payload starts: the stand-in
// reads the first field, the effect id, to show it.
void FXManager::CreateHitFX(EngineMessage* reader, int32_t own) {
    const uint16_t effect = reader ? reader->ReadWord() : 0;
    ClientSeamTracef("FXManager::CreateHitFX %d %u", own, effect);
}

