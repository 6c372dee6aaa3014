#include "object/ai_services.h"

#include <algorithm>
#include <cmath>

#include "common/engine_binding.h"
#include "object/seam_trace.h"
#include "object/server_utils.h"
#include "object/world_info.h"

namespace {

float ClampSight(float value) {
    if (!(value > aiWorldManager::kMinSight)) return aiWorldManager::kMinSight;
    return std::min(value, aiWorldManager::kMaxSight);
}

}  // namespace

void aiWorldManager::Update() { SeamTrace("aiWorldManager::Update"); }
void aiWorldManager::Reset() { SeamTrace("aiWorldManager::Reset"); }

// The last WorldInfo met sets both sight distances.
void aiWorldManager::LevelStart() {
    SeamTrace("aiWorldManager::LevelStart");
    if (g_pEngine) {
        WorldObjectWalk walk;
        for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
            const auto* info = dynamic_cast<const WorldInfo*>(g_pEngine->HandleToObject(object));
            if (info == nullptr) continue;
            s_BotSight = ClampSight(info->m_BotSight);
            s_TransportSight = ClampSight(info->m_TransportSight);
        }
        g_pEngine->GetWorldBox(&s_WorldMin, &s_WorldMax);
    }
    if (aiPathCache* graph = aiPathCache::Get()) graph->BuildGraph();
    s_NextUpdateDelay = 1.0f;
}

float aiWorldManager::NextUpdateDelay() {
    s_NextUpdateDelay += 0.01f;
    return s_NextUpdateDelay;
}

// Written so that a NaN coordinate fails every "inside" test.
bool aiWorldManager::IsOutsideWorld(const Vector3& p) {
    const bool inside = p.x >= s_WorldMin.x && p.x <= s_WorldMax.x && p.y >= s_WorldMin.y && p.y <= s_WorldMax.y &&
                        p.z >= s_WorldMin.z && p.z <= s_WorldMax.z;
    return !inside;
}

void aiWorldManager::OnRadioCommand(Player*, int32_t) {}
void aiWorldManager::OnGunshot(CharacterBase*) {}
void aiWorldManager::OnGrenade(ObjectHandle) {}
void aiWorldManager::ReleaseEscort() {}
void aiWorldManager::OnActorSpawned(CharacterBase*) {}
void aiWorldManager::OnActorRemoved(CharacterBase*) {}
void aiWorldManager::OnActorKilled(CharacterBase*) {}
void aiWorldManager::FindMedic(CharacterBase*) {}
bool aiWorldManager::IsWounded(CharacterBase*) { return false; }
void aiWorldManager::OnBotAttacked(aiPlayer*, Actor*) {}
void aiWorldManager::OnAttackTargetGone(aiPlayer*, ObjectHandle) {}
void aiWorldManager::OnButtonDone(ObjectHandle) { SeamTrace("aiWorldManager::OnButtonDone"); }
