// An AI character being used, touched, hurt and killed, and forgetting a
// character that leaves the game: what it tells its objectives, the log and
// the world manager.
#include <cstdint>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/level_props.h"
#include "object/object_lists.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

constexpr double kDamageRandomScale = 2.3283064365386963e-10;  // 2^-32
constexpr uint32_t kObjectiveFlags = 128;
constexpr uint8_t kObjectiveDone = 0;
constexpr uint8_t kObjectiveLost = 2;
constexpr uint8_t kNoTask = 255;
constexpr float kAttackSeconds = 15.0f;
constexpr uint32_t kModelObjectType = 1;
constexpr uint32_t kWorldModelType = 2;

// Objective slots: rescue, capture, hostage, assassination.
constexpr int kObjectiveAssassinate = 3;

// Death events and team sounds by kind: [killer of the allied team, other killer].
struct DeathRow {
    int32_t kind;
    int32_t eventAllied;
    int32_t eventEnemy;
    uint8_t teamSound;
};
constexpr DeathRow kDeathRows[] = {
    {AITYPE_HOSTAGE, 23, 22, 4},
    {AITYPE_VIP, 27, 26, 2},
};

int32_t DamageRandom(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(UTIL_Random() * kDamageRandomScale * static_cast<double>(high - low + 1));
}

template <class T>
T* Live(ObjectHandle object) {
    return object ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

// MID_SET_ACTIVE {0}, then message 0 with no character.
void SendAssassinationPair(ObjectHandle self, ObjectHandle objective) {
    if (Live<BaseClass>(objective) == nullptr) return;
    SendObjectOrder(self, objective, MID_SET_ACTIVE, kObjectiveFlags, [](EngineMessage* m) { m->WriteByte(0); });
    SendObjectOrder(self, objective, kObjectiveDone, kObjectiveFlags,
                    [](EngineMessage* m) { m->WriteObject(nullptr); });
}

bool IsArmedNpc(int32_t kind) { return kind == AITYPE_SYMPATHIZER || kind == AITYPE_POLICE; }

}  // namespace

void aiPlayer::OnActivate(ObjectHandle user) {
    if (m_LifeState == 3 && UTIL_IsCharacter(user)) SetLeader(user, 0);
}

void aiPlayer::OnTouch(ObjectHandle other, uint32_t forceBits) {
    Actor::OnTouch(other, forceBits);
    if (other == nullptr || g_pEngine->HandleToObject(other) == nullptr) return;
    uint32_t type = 0;
    if (g_pEngineCommon->GetObjectType(other, &type) != RESULT_OK) return;
    if (forceBits > 0 && UTIL_IsCharacter(other))
        CheckOverlap(dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(other)));
    if (forceBits > 0 && type == kModelObjectType) {
        // Only a body in play makes contact (not an officer's at his cameras, which never moves on).
        auto* character = Live<CharacterBase>(other);
        if (!aiWorldManager::IsInPlay(character)) return;
        auto* ai = dynamic_cast<aiPlayer*>(character);
        if (ai == nullptr && UTIL_IsExactClass(other, "Player")) {
            if (StillLetGo(other)) return;
            m_hTouchedBy = other;
            character->GetPosition(&m_AttendPoint);
            // A scripted actor's ordered animation or fire order runs on:
            // cut by a touch, its orderer would never hear that it ended.
            const bool ordered = m_AiKind == AITYPE_SCRIPTED &&
                                 (m_State == AISTATE_SCRIPT_ANIMATION || m_State == AISTATE_SCRIPT_FIRE);
            // Backing out of a no-hostage zone runs to its end: cut short, the
            // character would stay inside, not solid.
            if (IsBot())
                RaiseEvent(AIEVENT_TOUCHED);
            else if (!ordered && m_State != AISTATE_LEAVE_ZONE)
                m_State = AISTATE_ATTEND;
        } else if (ai && !ai->IsBot()) {
            ai->MakeWayNonBot(m_hObject);
        } else if (ai && !IsBot()) {
            ai->MakeWay(m_hObject);
        } else if (ai) {
            ai->MakeWay(m_hObject);
            if (!(ai->m_PendingEvents & AIEVENT_PUSHED) && !StillLetGo(other)) {
                m_hTouchedBy = other;
                character->GetPosition(&m_AttendPoint);
                RaiseEvent(AIEVENT_ATTEND);
            }
        }
        return;
    }
    // The placed doors are sliding and rotating ones: kinds of BasicDoor.
    if (IsBot() && m_State == AISTATE_OPEN_DOOR && type == kWorldModelType &&
        UTIL_IsKindOf(other, g_pEngine->GetClass("BasicDoor")))
        m_DoorTouched = 1;
}

// A bot that would not wait on a toucher (it attends only its leader) and
// took it up again with each touch would, held against one that stands,
// switch between attending and idling every frame and never walk on.
bool aiPlayer::StillLetGo(ObjectHandle toucher) {
    if (toucher != m_hLetGo) return false;
    const float now = ServerTime();
    if (now - m_LetGoTouch > kContactGap) {
        m_hLetGo = nullptr;
        return false;
    }
    m_LetGoTouch = now;
    return true;
}

// Bots take hits through their own handler; the other kinds by the flags
// their level gave them. Armed characters turn on who shot them.
void aiPlayer::TakeDamage(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item) {
    if (m_LifeState != 3) {
        SendHitZoneEffect(direction, zone);
        return;
    }
    if (m_NoGun) return;
    if (IsBot()) {
        TakeHit(amount, attacker, direction, zone, item);
        return;
    }
    if (attacker) {
        const bool attacking = m_State == AISTATE_ATTACK || m_State == AISTATE_SHOOT_AT;
        const bool shooter = attacker->IsBot() || !attacker->IsAiCharacter();
        const bool enemy = attacker->GetTeam() != GetTeam() && attacker->GetTeam() != m_AlliedTeam;
        if (IsArmedNpc(m_AiKind) && !attacking && shooter && (enemy || m_AttackOwnTeamIfShot) &&
            attacker->GetLifeState() == 3) {
            m_State = AISTATE_ATTACK;
            m_ShotCounter = 0;
            m_BurstCount = 0;
            const float now = ServerTime();
            m_ReactionEnd = now + m_ReactionFactor * (1.0f + static_cast<float>(DamageRandom(-20, 19)) / 100.0f);
            m_AimRotation = m_ViewRotation;
            m_hAttackTarget = attacker->m_hObject;
            m_AttackUntil = now + kAttackSeconds * (1.0f + static_cast<float>(DamageRandom(-20, 19)) / 100.0f);
        }
    }
    // Without an attacker there is no team to spare: the hit counts in full.
    const bool friendly = attacker && (attacker->GetTeam() == GetTeam() || attacker->GetTeam() == m_AlliedTeam);
    if ((m_DamageOnlyFromEnemy && friendly) || m_IsInvincible || m_Rescued) {
        SendHitZoneEffect(direction, zone);
        return;
    }
    if (m_AiKind == AITYPE_HOSTAGE || m_AiKind == AITYPE_VIP)
        m_Courage -= 45.0f + 0.45f * static_cast<float>(DamageRandom(-21, 20));
    Actor::TakeDamage(amount, attacker, direction, zone, item);
}

// World damage (a fall, crushing, a blast zone) spares the characters no
// shot can hurt either: an invincible one, and one already brought out,
// whose rescue is counted once it leaves play.
void aiPlayer::OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) {
    if (!IsBot() && m_LifeState == 3 && (m_IsInvincible || m_Rescued)) return;
    Actor::OnDamage(sender, kind, amount, source, extra);
}

void aiPlayer::Kill(Actor* killer, int32_t item, int32_t gib) {
    // Only the living die: a body, or a hostage out of play, run over again
    // would report its loss, sound and charge its killer once more.
    if (m_LifeState != 3) return;
    m_Removed = 1;
    ClearActions();
    if (IsArmedNpc(m_AiKind)) SendAssassinationPair(m_hObject, m_hObjectives[kObjectiveAssassinate]);
    // World damage (a fall, a blast zone) names the character itself: nobody
    // executed it, so nobody is logged, charged or reported for it.
    Actor* const culprit = killer == this ? nullptr : killer;
    for (const DeathRow& row : kDeathRows) {
        if (row.kind != m_AiKind) continue;
        const ObjectHandle killerObject = culprit ? culprit->m_hObject : nullptr;
        for (int slot = 0; slot < kObjectiveAssassinate; ++slot) {
            if (Live<BaseClass>(m_hObjectives[slot]) == nullptr) continue;
            SendObjectOrder(m_hObject, m_hObjectives[slot], kObjectiveLost, kObjectiveFlags, [&](EngineMessage* m) {
                m->WriteByte(kNoTask);
                m->WriteObject(killerObject);
            });
        }
        SendAssassinationPair(m_hObject, m_hObjectives[kObjectiveAssassinate]);
        if (culprit) {
            const bool allied = culprit->GetTeam() == m_AlliedTeam;
            if (g_pServerLog) g_pServerLog->LogPlayerEvent(allied ? row.eventAllied : row.eventEnemy, culprit);
            // A negative penalty (a mistyped level value) charges nothing rather than paying the killer.
            const int32_t penalty = allied ? m_CashPenaltyAllied : m_CashPenaltyEnemy;
            if (penalty >= 0) culprit->SubtractCash(penalty);
        }
        ServerSoundUtil::PlayTeamSound(row.teamSound, -1);
    }
    m_Retreating = 0;
    // A climb ends with the life: kept, a respawned bot would pass its next
    // ladder as if on it already and walk its legs along the old climb.
    m_Climbing = 0;
    Actor::Kill(killer, item, gib);
    // Told once dying, an orderer that gives its next order at once is not obeyed.
    if (!IsBot()) EndOrdersAtDeath();
    if (IsBot()) {
        ClearGoal();
        // The fight ends with the life: kept, the next life would turn on the
        // old target, or chase the lost one, from its spawn.
        m_hAttackTarget = m_hLostTarget = m_hChaseTarget = nullptr;
        m_ChaseNode = -1;
        m_GrenadeRelease = 0.0f;
        // So does a weapon change waiting for its stow: the death cuts the
        // stow short and the next body's animations start afresh, so its key
        // never comes and the bot would wait on it all its next life.
        m_WeaponSwitchPending = 0;
        m_Inventory.ForgetQueuedSlot();
    } else {
        aiWorldManager::OnEscortedLost(this);
    }
}

// A bot out of the fight no longer follows: its leader has already dropped it
// from the list, so a link kept on its side would outlive the squad.
void aiPlayer::LeaveLeader() {
    if (m_AiKind != AITYPE_BOT) return;
    m_hLeader = nullptr;
    m_Following = 0;
}

// A character leaves the game (or dies): it is no longer perceived, watched,
// followed, attended or attacked.
void aiPlayer::ForgetCharacter(CharacterBase* character) {
    m_NearbyCount = 0;
    m_NextPerception = 0.0f;
    const ObjectHandle object = character ? character->GetEngineObject() : nullptr;
    if (object == nullptr) return;
    if (IsBot()) OnObjectRemoved(object);
    if (m_hWatched == object) m_hWatched = nullptr;
    if ((m_AiKind == AITYPE_HOSTAGE || m_AiKind == AITYPE_VIP) && m_hLeader == object) SetLeader(nullptr, 0);
    if (m_State == AISTATE_ATTEND && m_hTouchedBy == object) {
        m_hTouchedBy = nullptr;
        m_State = AISTATE_IDLE;
    }
    if ((m_State == AISTATE_ATTACK || m_State == AISTATE_SHOOT_AT) && m_hAttackTarget == object) {
        m_hAttackTarget = nullptr;
        m_State = AISTATE_IDLE;
    }
}
