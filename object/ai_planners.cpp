// The world manager's planning: the collectors of the level's objective
// objects, the general planners that spread free bots over checkpoints, the
// task planners that send one bot to the objective, and the next task a bot
// takes when it has finished one.
#include <cmath>

#include "common/engine_binding.h"
#include "common/server_services.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/object_lists.h"
#include "object/seam_trace.h"

namespace {

bool PlanningGameType() {
    const int32_t type = GameServerShell_GetGameType();
    return type != kGameTypeMultiplayer && type != kGameTypeMultiplayerAlt;
}

}  // namespace

void aiWorldManager::Update() {
    SeamTrace("aiWorldManager::Update");
    aiWorldManager& m = Self();
    if (!PlanningGameType() || !m.m_ObjectsCollected) return;
    m.RunBranch();
}

void aiWorldManager::CollectAll() {}
void aiWorldManager::RunBranch() {}
void aiWorldManager::AssignNextTask(aiPlayer*) {}
void aiWorldManager::ClearScenario() {}
