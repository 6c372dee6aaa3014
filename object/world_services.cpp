#include "object/world_services.h"

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "object/seam_trace.h"
#include "object/server_utils.h"

void VehicleRegistry::BroadcastStates(ClientHandle) { SeamTrace("VehicleRegistry::BroadcastStates"); }

DestructiblePart* FindDestructiblePart(ObjectHandle object) {
    auto* model = object ? dynamic_cast<DestructibleModel*>(g_pEngine->HandleToObject(object)) : nullptr;
    return model ? &model->m_Part : nullptr;
}

namespace {

bool IsLiveCharacter(ObjectHandle object) {
    auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object));
    if (!character) return false;
    const int32_t state = character->GetLifeState();
    return state == 3 || state == 7;
}

}  // namespace

void TriggerFilter::ReadProps(ObjectCreateRecord* record) {
    m_Mask = 0;
    m_RetrigDelay = 0.0f;
    m_NextTime = 0.0f;
    float delay = 0.0f;
    if (g_pEngine->GetPropReal("RetrigDelay", &delay) == RESULT_OK) m_RetrigDelay = delay;
    const struct {
        const char* name;
        uint32_t bit;
    } flags[] = {{"TM_Use", TM_Use}, {"TM_ActorTouch", TM_ActorTouch}, {"TM_NActorTouch", TM_NActorTouch},
                 {"TM_PlayerTouch", TM_PlayerTouch}};
    for (const auto& flag : flags) {
        bool value = false;
        if (g_pEngine->GetPropBool(flag.name, &value) == RESULT_OK && value) m_Mask |= flag.bit;
    }
    if (!record) return;
    if (m_Mask & TM_Use) record->m_Flags |= OF_RAY_HIT;
    if (m_Mask & kTouchBits) record->m_Flags |= OF_TOUCH_NOTIFY;
}

void TriggerFilter::Apply(ObjectHandle object) const {
    if (!(m_Mask & TM_Use)) return;
    g_pEngine->SetObjectUserFlags(object, g_pEngine->GetObjectUserFlags(object) | UF_USABLE);
}

bool TriggerFilter::CanTrigger() {
    const float now = g_pEngine->GetTime();
    if (now < m_NextTime) return false;
    m_NextTime = now + m_RetrigDelay;
    return true;
}

bool TriggerFilter::CanUse() { return (m_Mask & TM_Use) && CanTrigger(); }

// One touch bit alone names who may touch; several together only gate on time.
bool TriggerFilter::CanTouch(ObjectHandle toucher) {
    switch (m_Mask & kTouchBits) {
        case 0: return false;
        case TM_ActorTouch:
            if (!UTIL_IsCharacter(toucher) || !IsLiveCharacter(toucher)) return false;
            break;
        case TM_NActorTouch:
            if (UTIL_IsCharacter(toucher)) return false;
            break;
        case TM_PlayerTouch:
            if (!UTIL_IsHumanPlayer(toucher) || !IsLiveCharacter(toucher)) return false;
            break;
        default: break;
    }
    return CanTrigger();
}
