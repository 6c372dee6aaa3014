#include "object/world_services.h"

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/level_props.h"
#include "object/seam_trace.h"
#include "object/server_utils.h"

void VehicleRegistry::BroadcastStates(ClientHandle) { SeamTrace("VehicleRegistry::BroadcastStates"); }

void TriggerFilter::ReadProps(ObjectCreateRecord* record) {
    m_Mask = 0;
    m_RetrigDelay = 0.0f;
    m_NextTime = 0.0f;
    ReadRealProp("RetrigDelay", &m_RetrigDelay);
    const struct {
        const char* name;
        uint32_t bit;
    } flags[] = {{"TM_Use", TM_Use}, {"TM_ActorTouch", TM_ActorTouch}, {"TM_NActorTouch", TM_NActorTouch},
                 {"TM_PlayerTouch", TM_PlayerTouch}};
    for (const auto& flag : flags) {
        bool value = false;
        if (g_pEngine->GetPropBool(flag.name, &value) != RESULT_OK) continue;
        m_Mask = value ? (m_Mask | flag.bit) : (m_Mask & ~flag.bit);
    }
    if (!record) return;
    if (m_Mask & TM_Use) record->m_Flags |= OF_RAY_HIT;
    if (m_Mask & kTouchBits) record->m_Flags |= OF_TOUCH_NOTIFY;
}

void TriggerFilter::SetMask(uint32_t mask) { m_Mask = mask; }

void TriggerFilter::Apply(ObjectHandle object) const {
    if (m_Mask & TM_Use) ChangeUserFlags(object, UF_USABLE, 0);
}

bool TriggerFilter::CanTrigger() {
    const float now = g_pEngine->GetTime();
    if (now < m_NextTime) return false;
    m_NextTime = now + m_RetrigDelay;
    return true;
}

bool TriggerFilter::CanUse() { return (m_Mask & TM_Use) && CanTrigger(); }

// One touch bit alone names the kind that may touch (alive or not); several
// together only gate on time.
bool TriggerFilter::CanTouch(ObjectHandle toucher) {
    switch (m_Mask & kTouchBits) {
        case 0: return false;
        case TM_ActorTouch:
            if (!UTIL_IsCharacter(toucher)) return false;
            break;
        case TM_NActorTouch:
            if (UTIL_IsCharacter(toucher)) return false;
            break;
        case TM_PlayerTouch:
            if (!UTIL_IsHumanPlayer(toucher)) return false;
            break;
        default: break;
    }
    return CanTrigger();
}
