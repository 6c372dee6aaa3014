// The bot state table and its dispatcher: eighteen rows of state id,
// interrupt mask, row time and handler; one step per bot update decides from
// the pending event bits whether to leave the current row, then runs exactly
// one handler.
#include <cmath>

#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/server_utils.h"

// Row order, ids, masks and times as the table is written; rows 4 and 11 have no handler.
constinit const AiStateRow g_AiStateTable[kAiStateRowCount] = {
    {AISTATE_IDLE, 0xFFFFFFFF, 0.0f, &aiPlayer::OnStateIdle},
    {AISTATE_GOTO, 0x1FE6EF, 0.0f, &aiPlayer::OnStateGoto},
    {AISTATE_FOLLOW_LEADER, 0x11E7EF, 0.0f, &aiPlayer::OnStateFollowLeader},
    {AISTATE_NUDGE, 0xA60B, 0.28f, &aiPlayer::OnStateNudge},
    {AISTATE_RESERVED15, 0x0, 1.0f, nullptr},
    {AISTATE_ATTACK, 0x101D02, 0.0f, &aiPlayer::OnStateAttack},
    {AISTATE_HOLD, 0x1F271F, 0.0f, &aiPlayer::OnStateHold},
    {AISTATE_MAKE_WAY, 0x1C260D, 0.08f, &aiPlayer::OnStateMakeWay},
    {AISTATE_ATTEND, 0x12078E, 0.0f, &aiPlayer::OnStateAttend},
    {AISTATE_REPATH, 0x12260F, 0.0f, &aiPlayer::OnStateRepath},
    {AISTATE_CHASE, 0x10E7EF, 0.0f, &aiPlayer::OnStateChase},
    {AISTATE_RESERVED1, 0x400, 0.0f, nullptr},
    {AISTATE_OPEN_DOOR, 0x10260F, 0.28f, &aiPlayer::OnStateOpenDoor},
    {AISTATE_CLIMB, 0x26CF, 0.0f, &aiPlayer::OnStateClimb},
    {AISTATE_USE_OBJECT, 0x82403, 0.0f, &aiPlayer::OnStateUseObject},
    {AISTATE_USE_ITEM, 0x400, 0.0f, &aiPlayer::OnStateUseItem},
    {AISTATE_THROW_GRENADE, 0x400, 0.0f, &aiPlayer::OnStateThrowGrenade},
    {AISTATE_EVADE_GRENADE, 0x2401, 0.0f, &aiPlayer::OnStateEvadeGrenade},
};

namespace {

// The priority order of the events that leave a state: bits, row entered,
// and whether the release-button check is set on entry.
struct EventRule {
    uint32_t m_Bits;
    int32_t m_Row;
    bool m_ReleaseCheck;
};
constexpr EventRule kEventRules[] = {
    {AIEVENT_GRENADE_NEAR, 17, false},
    {0x8 | AIEVENT_ENGAGE, 5, false},
    {AIEVENT_FOLLOW, 2, false},
    {AIEVENT_CHASE, 10, false},
    {AIEVENT_USE_OBJECT, 14, false},
    {AIEVENT_USE_ITEM, 15, false},
    {AIEVENT_THROW_GRENADE, 16, false},
    {AIEVENT_HOLD, 6, false},
    {AIEVENT_PUSHED, 7, true},
    {AIEVENT_TOUCHED | AIEVENT_ATTEND, 8, true},
    {AIEVENT_CLIMB, 13, false},
    {AIEVENT_BLOCKED, 3, false},
    {AIEVENT_DOOR, 12, false},
    {AIEVENT_GOTO, 1, false},
    {AIEVENT_STUCK, 9, false},
    {AIEVENT_TARGET_GONE | AIEVENT_DONE, 0, false},
};

constexpr float kRandomScale = 2.3283064365386963e-10f;  // 2^-32
constexpr float kBlindSeconds = 20.0f;
constexpr float kGasSeconds = 7.5f;
constexpr float kReactionPause = 0.8f;
constexpr float kReactionWindow = 2.4f;
constexpr uint32_t kCmdUse = 0x400;

}  // namespace

void aiPlayer::EnterStateRow(int32_t row) {
    // A walk's progress watch counts walking time: broken off for a fight, a
    // wait or a climb and taken up again as it was, it moves on by the time
    // away, or the bot would be put on its next node just after walking on.
    const auto walks = [](int32_t state) { return state == AISTATE_GOTO || state == AISTATE_CHASE; };
    const int32_t next = g_AiStateTable[row].m_StateId;
    if (walks(m_State) && !walks(next)) {
        m_WalkLeftAt = ServerTime();
        m_WalkLeftDeadline = m_ProgressDeadline;
        m_WalkLeftStuckTimer = m_StuckTimer;
    } else if (!walks(m_State) && walks(next) && m_WalkLeftAt >= 0.0f) {
        if (m_ProgressDeadline == m_WalkLeftDeadline) {
            const float away = ServerTime() - m_WalkLeftAt;
            m_ProgressDeadline += away;
            // A climb's own watch is not the walk's: moved on, it would hold
            // off a bot stuck after the climb for as long as the climb took.
            if (m_StuckTimer == m_WalkLeftStuckTimer) m_StuckTimer += away;
        }
        m_WalkLeftAt = -1.0f;
    }
    // A climb lasts while its row does: one cut short by an event, kept, would
    // let the bot pass its next ladder and walk looking along the old climb.
    if (next != AISTATE_CLIMB) m_Climbing = 0;
    // A climb starts its own stuck watch, not one a walk left running.
    else if (m_State != AISTATE_CLIMB) m_StuckArmed = 1;
    m_pStateRow = &g_AiStateTable[row];
    m_State = m_pStateRow->m_StateId;
    m_PendingEvents = 0;
}

void aiPlayer::RunStateMachine() {
    const float now = ServerTime();
    if (now < m_GasUntil || now < m_BlindUntil) {
        const auto first = static_cast<int32_t>(std::trunc(UTIL_Random() * kRandomScale * 25.0f));
        const auto second = static_cast<int32_t>(std::trunc(UTIL_Random() * kRandomScale * 25.0f));
        if (first == second) FireWhenReady();
        const Vector3 probe = m_Position + m_Forward * m_LookAheadDistance;
        aiPathCache* graph = aiPathCache::Get();
        if (graph && graph->FindNearestNode(probe.x, probe.y, probe.z, kNearestNodeRadius) != -1)
            SetAction(ACTION_FORWARD);
        ApplyControls(nullptr, 1.0f);
        return;
    }

    if (m_Retreating) UpdateRetreat();
    if (m_Following) UpdateTrail(&m_TrailTarget);
    LookForEnemies();
    CheckObstacles();
    if (m_ReleaseButtonCheck) {
        if (m_hUseTarget && g_pEngine->HandleToObject(m_hUseTarget)) {
            const ClassHandle cls = g_pEngine->GetObjectClass(m_hUseTarget);
            const ClassHandle button = g_pEngine->GetClass("Button");
            const ClassHandle progress = g_pEngine->GetClass("ProgressButton");
            if (cls && ((button && g_pEngine->IsKindOf(cls, button)) || (progress && g_pEngine->IsKindOf(cls, progress))))
                UTIL_DeactivateObject(m_hObject, m_hUseTarget);
        }
        m_ReleaseButtonCheck = 0;
    }

    const uint32_t masked = m_PendingEvents & m_pStateRow->m_InterruptMask;
    if (masked != 0) {
        m_PendingEvents = masked;
        for (const EventRule& rule : kEventRules) {
            if (!(masked & rule.m_Bits)) continue;
            EnterStateRow(rule.m_Row);
            if (rule.m_ReleaseCheck) m_ReleaseButtonCheck = 1;
            break;
        }
    }
    if (m_pStateRow->m_Handler) (this->*m_pStateRow->m_Handler)();
}

// A spawn: the Actor's own, usable again, the view taken over, idle.
void aiPlayer::ResetAI() {
    Actor::Spawn();
    if (m_hObject) {
        ChangeUserFlags(m_hObject, UF_USABLE, 0);
        g_pEngine->GetObjectRotation(m_hObject, &m_AimRotation);
    }
    m_HoldOpen = 0;
    // A new life starts at a spawn, away from the goal reached last: kept, a
    // team's only post would never be given to the bot again.
    m_LastGoal = -1;
    EnterStateRow(0);
}

void aiPlayer::Blind(float intensity) {
    m_BlindUntil = ServerTime() + intensity * kBlindSeconds;
    SetLeader(nullptr, 0);
}

void aiPlayer::Gas() {
    m_GasUntil = ServerTime() + kGasSeconds;
    SetLeader(nullptr, 0);
}

// Each test runs on what the one before left.
void aiPlayer::OnObjectRemoved(ObjectHandle object) {
    if (object == nullptr) return;
    if (object == m_hLeader) {
        SetLeader(nullptr, 0);
        m_hTouchedBy = nullptr;
    }
    if (object == m_hTouchedBy) {
        m_hTouchedBy = nullptr;
        RaiseEvent(AIEVENT_TARGET_GONE);
    }
    if (object == m_hAttackTarget) {
        aiWorldManager::OnAttackTargetGone(this, object);
        m_hAttackTarget = nullptr;
    }
    if (object == m_hChaseTarget) {
        m_ChaseNode = -1;
        m_hChaseTarget = nullptr;
        FollowTarget();
        RaiseEvent(AIEVENT_TARGET_GONE);
    }
    if (object == m_hLostTarget) m_hLostTarget = nullptr;
}

void aiPlayer::ClearGoal() { DropUseTarget(); }

// A bot that is hit by an enemy while it has no target tells the world
// manager; an invincible bot shows the hit and takes nothing.
void aiPlayer::TakeHit(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item) {
    if (attacker && m_hAttackTarget == nullptr && attacker->m_hObject != m_hChaseTarget &&
        (attacker->IsBot() || !attacker->IsAiCharacter()) && attacker->GetTeam() != GetTeam() &&
        attacker->GetAlliedTeam() != GetTeam())
        aiWorldManager::OnBotAttacked(this, attacker);
    if (m_IsInvincible)
        SendHitZoneEffect(direction, zone);
    else
        Actor::TakeDamage(amount, attacker, direction, zone, item);
}

void aiPlayer::ProcessCommands() {
    Actor::ProcessCommands();
    if (m_CommandFlags & kCmdUse) UseTrace(m_EyePosition, m_Forward);
}

// Spends the reaction slot: the next comes 0.8 s later, sooner when the
// walking mark is older than 2.4 s.
bool aiPlayer::CanReact() {
    const float now = ServerTime();
    if (now < m_NextReaction && now - m_ReactionMark > kReactionWindow) return false;
    m_NextReaction = now + kReactionPause;
    return true;
}
