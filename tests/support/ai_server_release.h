// Puts back what an AI test's server set up: the engine's objects, the AI
// manager, the module's tables (a Bomb's rewrite of the kit's row and the
// damage decal table too) and the folder the test began in.
#pragma once

#include <filesystem>

#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player_damage_decals.h"
#include "platform/standin/standin.h"

namespace kntest {

inline void ReleaseAiServer(standin::ServerEngine& engine, const std::filesystem::path& previous) {
    engine.RemoveAllObjects();
    aiWorldManager::Shutdown();
    UTIL_SetSeedClock(nullptr);
    ObjectLists::Free();
    ClientIndexTable::Clear();
    EquipmentTable::RestoreCompiledFlags(ITEM_C4_DIFFUSE_BOMB);
    PlayerDamageDecalTable::Free();
    FreeClassArray();
    g_pObjectDLLEngine = nullptr;
    BindEngineInterfaces(nullptr);
    std::filesystem::current_path(previous);
}

}  // namespace kntest
