// How a bot fights: the enemy scan, engaging, aiming and firing, throwing a
// held grenade, chasing an enemy out of sight, running from a live grenade,
// and the world manager's fight decisions for a bot and its squad.
#include <algorithm>
#include <cmath>

#include "common/engine_binding.h"
#include "common/equip_item_base.h"
#include "common/gun_base.h"
#include "common/util.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/grenade_base.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/waypoints.h"
#include "object/destructible.h"

namespace {

// The cones are cosines, so the smaller the value the wider the cone; -1, the cosine of 180
// degrees, leaves no direction out.
constexpr float kViewCone = 0.173648f;  // cos 80 degrees
constexpr float kAimCone = 0.939693f;   // cos 20 degrees
constexpr float kAnyDirection = -1.0f;
constexpr float kAttackTime = 3.0f;
constexpr float kMeleeReach = 115.0f;
constexpr float kChaseNear = 300.0f;
constexpr float kChaseNearOnTick = 600.0f;
constexpr float kKnifeGiveUp = 600.0f;
constexpr float kGrenadeRange = 5200.0f;
constexpr float kGrenadeHold = 2.15f;
constexpr float kFriendLine = 1024.0f;
constexpr float kProgressTime = 5.0f;
constexpr float kDestructibleReach = 5200.0f;
constexpr uint32_t kDamageBullet = 0x1;   // "DM_Bullet"
constexpr uint32_t kDamageGrenade = 0x4;  // "DM_Grenade"
constexpr int32_t kKnifeSlot = 9;
constexpr int32_t kObjectiveSlot = 10;
constexpr int32_t kUseGun = 0;
constexpr int32_t kUseThrown = 2;
constexpr int32_t kUseMelee = 3;
constexpr ItemId kMedicPack = 68;
constexpr ItemId kDetector = 74;
constexpr double kRandomScale = 2.3283064365386963e-10;  // 2^-32

// Scaling an unsigned 32-bit draw by 2^-32 keeps the result below 1, so a truncated 18.0 * r runs
// from 0 to 17 and never reaches 18.
double RandomUnit() { return UTIL_Random() * kRandomScale; }

template <class T>
T* Resolve(ObjectHandle object) {
    // An empty handle, an object gone from the engine and an object of another class all come back
    // as null, so one test by the caller covers the three.
    return object && g_pEngine ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

Vector3 NodePosition(const PathNode& node) { return Vector3(node.m_X, node.m_Y, node.m_Z); }

// A unit vector, or none for a zero or non-finite one.
bool Normalised(Vector3* v) {
    const float length = v->Length();
    // Written as a negated comparison so that a NaN length fails too; infinity needs the second
    // test. On failure the vector is left as it was, and the callers supply their own fallback.
    if (!(length > 1e-6f) || !std::isfinite(length)) return false;
    *v = Divided(*v, length);
    return true;
}

// The bots that follow a leader, in its list's order.
template <class Fn>
void ForEachFollowerBot(ObjectHandle leader, Fn fn) {
    auto* actor = Resolve<Actor>(leader);
    if (actor == nullptr) return;
    // A copy first (fn may change the list), on the stack: this runs for every fight decision.
    ObjectHandle handles[ObjectLists::kMaxPlayers] = {};
    const int32_t count = std::min(actor->m_Followers.Count(), ObjectLists::kMaxPlayers);
    for (int32_t i = 0; i < count; ++i) handles[i] = static_cast<ObjectHandle>(actor->m_Followers.GetAt(i));
    // Each handle is resolved just before its call, so a follower removed by an earlier fn is
    // skipped instead of being reached through a stale pointer. Human followers are in the list as
    // well and are passed over.
    for (int32_t i = 0; i < count; ++i)
        if (auto* follower = Resolve<aiPlayer>(handles[i]); follower && follower->IsBot()) fn(follower);
}

bool Busy(const aiPlayer* bot) { return bot->m_State == AISTATE_ATTACK || bot->m_State == AISTATE_CHASE; }

// Still worth fighting: there, not yet broken when it is a breakable, and
// alive when it is a character. A body that is down takes no hits and is no
// threat; the living are fought instead. A broken part has vanished: there is
// nothing left to shoot at or to run after.
bool Fightable(ObjectHandle target) {
    if (target == nullptr || g_pEngine->HandleToObject(target) == nullptr) return false;
    // A breakable is settled here by its broken flag alone. Below, an object that is no character
    // counts as fightable as long as it exists, while a character has to be in life state 3.
    if (const auto* part = Resolve<DestructiblePart>(target)) return !part->IsBroken();
    const auto* character = Resolve<CharacterBase>(target);
    return character == nullptr || character->GetLifeState() == 3;
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager's fight decisions

namespace {

// A bot (or its leader) calls for company, engages, its squad engages, and a
// human enemy may get a flanker sent round.
void FightFor(aiPlayer* bot, CharacterBase* enemy, int32_t mode, int32_t aimAtEye, bool flank) {
    // The bot's own part depends on its place in the squad: a bot without a leader engages
    // directly, one with a leader is reached through the leader's follower list further down.
    // Nothing happens when either side has the VIP specialty.
    if (bot == nullptr || enemy == nullptr) return;
    if (bot->GetSpecialty() == Actor::kSpecialtyVip || enemy->GetSpecialty() == Actor::kSpecialtyVip) return;
    ItemBase* item = nullptr;
    const uint8_t slot = bot->m_Inventory.GetCurrentItem(&item);  // removes an unusable item
    // With the item of this slot in hand the bot only asks for company; neither it, its leader nor
    // its followers are sent into the fight by this call.
    if (item && slot == kObjectiveSlot) {
        aiWorldManager::RequestCompany(bot, 1);
        return;
    }
    const ObjectHandle target = enemy->GetEngineObject();
    // Kept in a local because Engage can take a follower out of its squad, which would leave
    // m_hLeader empty while the squad's list is still to be walked.
    ObjectHandle squadLeader = bot->m_hObject;
    if (bot->m_hLeader) {
        squadLeader = bot->m_hLeader;
        if (auto* leader = Resolve<aiPlayer>(bot->m_hLeader)) {
            // A leader already attacking or chasing has had its call, so repeated sightings by the
            // squad do not ask again. A human leader may come through here too; Engage turns him
            // away with its IsBot test.
            if (!Busy(leader)) aiWorldManager::RequestCompany(leader, mode);
            leader->Engage(target, aimAtEye);
            if (flank && !enemy->IsAiCharacter()) aiWorldManager::SendFlanker(enemy, leader);
        }
    } else {
        if (!Busy(bot)) aiWorldManager::RequestCompany(bot, mode);
        bot->Engage(target, aimAtEye);
    }
    ForEachFollowerBot(squadLeader, [&](aiPlayer* follower) { follower->Engage(target, aimAtEye); });
    if (!bot->m_hLeader && flank && !enemy->IsAiCharacter()) aiWorldManager::SendFlanker(enemy, nullptr);
}

}  // namespace

void aiWorldManager::OnEnemySeen(aiPlayer* bot, CharacterBase* enemy, int32_t aimAtEye) {
    FightFor(bot, enemy, 0, aimAtEye, true);
}

// Being hit differs from seeing an enemy: company is asked for with mode 1 instead of 0, the aim
// goes to the body, and no flanker is sent.
void aiWorldManager::OnBotAttacked(aiPlayer* bot, Actor* attacker) { FightFor(bot, attacker, 1, 0, false); }

// The nearest unbroken breakable: bullets or a grenade for it, else a trigger.
void aiWorldManager::CheckDestructibleInPath(aiPlayer* bot) {
    if (bot == nullptr) return;
    DestructiblePart* nearest = nullptr;
    ObjectHandle nearestHandle = nullptr;
    float nearestDistance = 0.0f;
    // Nearest means straight-line distance from the bot, in whatever direction. OnStateGoto asks
    // for this when a leaderless bot reaches a node flagged as breakable.
    for (ObjectHandle object : GetClassList(LIST_DESTRUCTIBLE)) {
        auto* model = Resolve<DestructiblePart>(object);
        if (model == nullptr || model->IsBroken()) continue;
        const float distance = (UTIL_ObjectPos(object) - bot->m_Position).Length();
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = model;
            nearestHandle = object;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr || !(nearestDistance < kDestructibleReach)) return;
    // Bullets come first when a part takes both: a mask of 0x5 is shot at, 0x4 needs a grenade,
    // and 0x2 matches neither branch, so nothing is done. Without a grenade the part is triggered,
    // since shooting would not open the way.
    if (nearest->m_DamageMask & kDamageBullet) {
        bot->Engage(nearestHandle, 0);
    } else if (nearest->m_DamageMask & kDamageGrenade) {
        if (bot->HasFragGrenade()) {
            if (bot->SelectGrenade()) bot->Engage(nearestHandle, 0);
        } else {
            UTIL_TriggerObject(bot->m_hObject, nearestHandle);
        }
    }
}

// ---------------------------------------------------------------------------
// Seeing and engaging

void aiPlayer::LookForEnemies() {
    // Works only on perception ticks, and the first match in m_Nearby order wins, not the nearest
    // enemy. One report is enough, because it already brings in the whole squad.
    if (m_Retreating || !m_PerceptionTick) return;
    for (int32_t i = 0; i < m_NearbyCount; ++i) {
        auto* character = Resolve<Actor>(m_Nearby[i]);
        if (character == nullptr || character == this || character->GetLifeState() != 3) continue;
        if (!character->IsTargetable()) continue;
        if (character->GetTeam() == GetTeam() || character->GetAlliedTeam() == GetTeam()) continue;
        // The order of the two tests picks the aim point: the first one passing means aiming at
        // the body, and only when it fails can the second one select aiming at the eye.
        if (CanSeeTarget(m_Nearby[i], kViewCone)) {
            aiWorldManager::OnEnemySeen(this, character, 0);
            return;
        }
        if (IsCharacter(m_Nearby[i], kViewCone)) {
            aiWorldManager::OnEnemySeen(this, character, 1);
            return;
        }
    }
}

// May be called over and over for the same fight. Each accepted call extends the attack by
// kAttackTime, but a target already held is kept, and the counters and reaction delay are set only
// on entering the attack. A bot that is chasing or retreating ignores the call.
void aiPlayer::Engage(ObjectHandle target, int32_t aimAtEye) {
    if (!Fightable(target) || !IsBot() || m_Retreating || m_State == AISTATE_CHASE)
        return;
    ItemBase* item = nullptr;
    const uint8_t slot = m_Inventory.GetCurrentItem(&item);
    const Vector3 targetAt = UTIL_ObjectPos(target);
    // A knife is no use against a target much higher or lower, so a height difference above
    // m_LookAheadDistance declines the fight.
    if (item && item->GetKind() == kUseMelee && slot == kKnifeSlot &&
        std::fabs(targetAt.y - m_Position.y) > m_LookAheadDistance)
        return;
    if (item && GetSpecialty() == 4 && item->GetItemId() == kMedicPack) return;
    if (item && GetSpecialty() == 1 && item->GetItemId() == kDetector) SelectBestWeapon();
    // A follower with no line to the target in any direction leaves its leader instead of
    // fighting. It does not engage in this call; a later one finds it without a leader and goes
    // past this test.
    if (m_hLeader && !CanSeeTarget(target, kAnyDirection)) {
        SetLeader(nullptr, 0);
        return;
    }
    if (HasFragGrenade() && m_hLeader) {
        const auto* leader = Resolve<Actor>(m_hLeader);
        const int32_t count = leader ? leader->m_Followers.Count() : 0;
        // Only the last follower in the list takes out a grenade, so a squad does not throw all at
        // once, and only at a target beyond kHearingRange.
        if (count > 0 && leader->m_Followers.GetAt(count - 1) == m_hObject &&
            (targetAt - m_Position).Length() > kHearingRange)
            SelectGrenade();
    }
    const float now = ServerTime();
    m_AttackUntil = now + kAttackTime;
    if (m_hAttackTarget == nullptr) {
        m_hAttackTarget = target;
        // The aim starts from where the body faces now; AimDirection then blends from there, so a
        // leftover rotation from an earlier fight cannot swing the view.
        g_pEngine->GetObjectRotation(m_hObject, &m_AimRotation);
        m_AimAtEye = aimAtEye;
    }
    // A bot making way has its target and deadline stored but stays in that state, so the step
    // aside is not cut short.
    if (m_State == AISTATE_ATTACK || m_State == AISTATE_MAKE_WAY) return;
    m_ShotCounter = m_BurstCount = m_StrafeLeft = m_StrafeRight = 0;
    m_hLostTarget = nullptr;
    m_InSight = 0;
    RaiseEvent(AIEVENT_ENGAGE);
    // n runs from -20 to 19, which varies the delay from 0.80 to 1.19 times m_ReactionFactor. A
    // draw of 0.75 gives 30 - 20 = 10, so 1.1 times the factor.
    const int32_t n = static_cast<int32_t>(std::trunc(40.0 * RandomUnit())) - 20;
    m_ReactionEnd = now + m_ReactionFactor + static_cast<float>(n) * 0.01f * m_ReactionFactor;
}

// A held throw goes up at 45 degrees; the view turns half-way each time.
void aiPlayer::AimDirection(ObjectHandle target, Vector3* out) {
    // Gives the full direction in out but moves m_AimRotation only half the way, so the two differ
    // until the view has caught up. A view 40 degrees off is 20 off after one call and 10 after
    // two; calling it twice in an update would double the turning speed.
    const Vector3 targetAt = UTIL_ObjectPos(target);
    Vector3 aim = targetAt;
    const auto* character = Resolve<CharacterBase>(target);
    if (m_AimAtEye && character) {
        character->GetEyePosition(&aim);
    } else {
        Vector3 dims;
        g_pEngine->GetObjectDims(target, &dims);
        aim.y += dims.y * 0.5f;
    }
    Vector3 direction = aim - m_EyePosition;
    if (m_GrenadeRelease != 0.0f) direction = FlatDirection(m_EyePosition, targetAt) + Vector3(0.0f, 1.0f, 0.0f);
    if (!Normalised(&direction)) direction = m_Forward;  // an aim point at the eye: the view stays
    *out = direction;
    Rotation look;
    g_pEngineMath->RotationFromVectors(&look, direction, Vector3(0.0f, 1.0f, 0.0f));
    g_pEngine->BlendRotations(&m_AimRotation, m_AimRotation, look, 0.5f);
}

int32_t aiPlayer::IsFriendInLine(const Rotation& view) {
    Vector3 forward;
    g_pEngineMath->GetRotationVectors(view, nullptr, nullptr, &forward);
    ObjectHandle hit = nullptr;
    // Only the first thing hit counts: a friend behind a wall or behind an enemy does not hold the
    // fire, nor does one beyond kFriendLine.
    if (!FirstHitAlong(m_EyePosition, m_EyePosition + forward * kFriendLine, m_hObject, &hit) ||
        !UTIL_IsCharacter(hit))
        return 0;
    const auto* other = Resolve<Actor>(hit);
    return other && (other->GetTeam() == GetTeam() || other->GetAlliedTeam() == GetTeam()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Attacking

namespace {

// The flat heading to the target from AimDirection; the previous one when it is straight above or below.
Vector3 FlatAim(aiPlayer& bot, ObjectHandle target, const Vector3& previous) {
    Vector3 aim;
    // This also turns m_AimRotation, so each update of the attack calls it at most once.
    bot.AimDirection(target, &aim);
    Vector3 flat(aim.x, 0.0f, aim.z);
    return Normalised(&flat) ? flat : previous;
}

}  // namespace

void aiPlayer::OnStateAttack() {
    if (m_Retreating) return;
    const float now = ServerTime();
    // A throw in progress keeps the attack going past its deadline; ending it here would leave the
    // grenade held. Engage moves the deadline on with every new sighting.
    if (!(now < m_AttackUntil) && m_GrenadeRelease == 0.0f) {
        m_AttackUntil = now;
        if (!Fightable(m_hLostTarget)) m_hLostTarget = nullptr;  // down meanwhile: nobody to chase
        // Only a bot without a leader runs after a target it lost; a follower drops it and ends
        // the attack.
        if (m_hLostTarget && m_hLeader == nullptr) {
            Chase(m_hLostTarget);
            m_hLostTarget = nullptr;
        } else {
            m_hAttackTarget = nullptr;
            RaiseEvent(AIEVENT_DONE);
        }
        return;
    }
    SelectBestWeapon();
    ItemBase* item = nullptr;
    const uint8_t slot = m_Inventory.GetCurrentItem(&item);
    if (!Fightable(m_hAttackTarget)) m_hAttackTarget = nullptr;
    Vector3 heading = FlatDirection(Vector3(), m_Forward);
    float turn = 0.5f;
    if (item && item->GetKind() == kUseMelee && slot == kKnifeSlot) {
        if (m_hAttackTarget) {
            const Vector3 aimPoint = UTIL_ObjectPos(m_hAttackTarget) + Vector3(0.0f, 55.0f, 0.0f);
            heading = FlatAim(*this, m_hAttackTarget, heading);
            // The distance is taken to a point 55 units above the target's position. With both
            // positions level, the reach of 115 comes to about 101 units along the floor, since
            // 115² - 55² = 10200.
            if ((aimPoint - m_Position).Length() > kMeleeReach)
                SetAction(ACTION_FORWARD);
            else
                SetAction(RandomUnit() < 0.5 ? ACTION_FIRE : ACTION_BIT_10000);
        }
        m_Hurry = 1;
        // A throw cut short left its time behind: past, it would keep the attack from ever ending.
        if (m_GrenadeRelease != 0.0f && !(now < m_GrenadeRelease)) m_GrenadeRelease = 0.0f;
        // With a knife, losing sight alone does not end the pursuit; the target is given up only
        // when it is unseen and more than kKnifeGiveUp away.
        if (m_PerceptionTick && m_hAttackTarget) {
            if (CanSeeTarget(m_hAttackTarget, kAnyDirection))
                m_AimAtEye = 0;
            else if ((UTIL_ObjectPos(m_hAttackTarget) - m_Position).Length() > kKnifeGiveUp)
                m_hAttackTarget = nullptr;
        }
        turn = 1.0f;
    } else if (m_hAttackTarget) {
        heading = FlatAim(*this, m_hAttackTarget, heading);
        auto* equip = dynamic_cast<EquipItemBase*>(item);
        if (m_GrenadeRelease != 0.0f) {
            // The throw is made by letting go: the action is set on each update until the release
            // time, and the first update without it ends the hold.
            if (now < m_GrenadeRelease)
                SetAction(ACTION_FIRE);
            else
                m_GrenadeRelease = 0.0f;
            // With no grenade left the target is dropped as well, so that the attack can run out
            // or pick a new target through Engage.
            if (!HasFragGrenade()) {
                m_GrenadeRelease = 0.0f;
                m_hAttackTarget = nullptr;
            }
        } else if (item && item->GetKind() == kUseThrown && equip && equip->m_Uses > 0 && equip->m_PrimeTime == 0.0f) {
            // The hold grows with the square root of the distance, as the range of a 45-degree
            // throw grows with the square of its speed. At 1300 units it is 2.15 * sqrt(0.25) =
            // 1.075 s; from 5200 on it stays at 2.15 s.
            const float d = std::min((UTIL_ObjectPos(m_hAttackTarget) - m_Position).Length(), kGrenadeRange);
            m_GrenadeRelease = now + kGrenadeHold * std::sqrt(d / kGrenadeRange);
        } else {
            // A copy, because the sight test below may clear m_hAttackTarget while this update
            // still uses the target.
            const ObjectHandle target = m_hAttackTarget;
            if (m_PerceptionTick) {
                if (CanSeeTarget(target, kViewCone)) {
                    m_AimAtEye = 0;
                    m_InSight = 1;
                } else if (IsCharacter(target, kViewCone)) {
                    m_AimAtEye = 1;
                    m_InSight = 1;
                } else {
                    // The lost target is remembered, not chased at once: if no new sighting comes
                    // before m_AttackUntil, the branch at the top starts the chase.
                    m_InSight = 0;
                    m_hLostTarget = m_hAttackTarget;
                    m_hAttackTarget = nullptr;
                }
            }
            if (m_BurstCount-- > 0) {
                FireWhenReady();
            } else if (m_InSight) {
                if (m_StrafeLeft-- > 0) {
                    SetAction(ACTION_STRAFE_LEFT);
                } else if (m_StrafeRight-- > 0) {
                    SetAction(ACTION_STRAFE_RIGHT);
                } else if (m_ShotCounter++ % std::max(1, m_FireEveryN) == 0 && AimAtTarget(target, kAimCone)) {
                    if (IsFriendInLine(m_AimRotation) == 0) {
                        item = nullptr;
                        m_Inventory.GetCurrentItem(&item);  // a broken item goes
                        const auto* gun = dynamic_cast<GunBase*>(item);
                        // Only an automatic gun gets a burst, of 3 to 20 further updates: a draw
                        // of 0.5 gives 3 + 9 = 12. The other guns fire on this pass alone.
                        if (gun && item->GetKind() == kUseGun && gun->m_FireMode == GUN_MODE_AUTOMATIC)
                            m_BurstCount = 3 + static_cast<int32_t>(std::trunc(18.0 * RandomUnit()));
                        FireWhenReady();
                    } else {
                        // A friend in the way turns the shot into 21 to 36 updates of
                        // side-stepping, during which the line is not tested again.
                        m_StrafeLeft = 21 + static_cast<int32_t>(std::trunc(16.0 * RandomUnit()));
                    }
                }
            }
            // The tests above decrement even at zero, so without these clamps the counters would
            // sink further below zero with every pass.
            m_BurstCount = std::max(m_BurstCount, 0);
            m_StrafeLeft = std::max(m_StrafeLeft, 0);
            m_StrafeRight = std::max(m_StrafeRight, 0);
        }
    } else if (m_GrenadeRelease != 0.0f) {
        // The target is gone but the throw has begun, so it is held to its planned time and then
        // let go.
        if (now < m_GrenadeRelease)
            SetAction(ACTION_FIRE);
        else
            m_GrenadeRelease = 0.0f;
    }
    if (const auto* leader = Resolve<aiPlayer>(m_hLeader);
        leader && leader->m_Followers.Count() > 0 && leader->m_Followers.GetAt(0) == m_hObject)
        SetAction(ACTION_CROUCH);
    ApplyControls(&heading, turn);
}

// ---------------------------------------------------------------------------
// Chasing

void aiPlayer::Chase(ObjectHandle object) {
    m_hAttackTarget = nullptr;
    aiPathCache* graph = aiPathCache::Get();
    if (object && graph && g_pEngine->HandleToObject(object)) {
        const Vector3 at = UTIL_ObjectPos(object);
        // The chase heads for the node nearest to where the target is now. The node is not updated
        // as the target moves; OnStateChase ends the chase on reaching it.
        m_ChaseNode = graph->FindNearestNode(at.x, at.y, at.z, kNearestNodeRadius);
        StartRoute(graph, m_ChaseNode);
        // The state changes only once a route is known to exist. Otherwise the chase node is
        // cleared and the event raised is DONE, so no bot enters the chase without a leg to walk.
        if (m_NextNode != -1 && graph->NextHop(m_ChaseNode, m_NextNode) != -1) {
            m_ShotCounter = m_BurstCount = m_InSight = 0;
            m_hChaseTarget = object;
            SetRouteLeg();
            RaiseEvent(AIEVENT_CHASE);
            m_ProgressDeadline = ServerTime() + kProgressTime;
            return;
        }
    }
    m_ChaseNode = -1;
    RaiseEvent(AIEVENT_DONE);
}

void aiPlayer::SetChaseTarget(ObjectHandle object) {
    // Clearing the target raises no event, so the bot's state is left as it is; only a real target
    // goes through Chase.
    if (object == nullptr) {
        m_hChaseTarget = nullptr;
        m_ChaseNode = -1;
        return;
    }
    Chase(object);
}

void aiPlayer::OnStateChase() {
    if (m_Retreating) return;
    aiPathCache* graph = aiPathCache::Get();
    // FollowTarget picks its destination from m_RouteGoal, then m_ChaseNode, then m_GoalNode, so
    // it runs first, while these still hold the walk being ended.
    const auto endChase = [this] {
        FollowTarget();
        aiWorldManager::StopChase(this);
        RaiseEvent(AIEVENT_DONE);
    };
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    if (next && FlatDistance(m_Position, NodePosition(*next)) <= m_LegRadius) {
        m_CurrentNode = m_NextNode;
        m_NextNode = graph->NextHop(m_ChaseNode, m_CurrentNode);
        if (m_CurrentNode == -1 || m_NextNode == -1 || m_CurrentNode == m_ChaseNode) {
            endChase();
            return;
        }
        m_StuckCount = 0;
        m_ProgressDeadline = ServerTime() + kProgressTime;
        SetRouteLeg();
        const PathNode* reached = graph->GetNode(m_CurrentNode);
        if (reached->m_Flags & PATHNODE_LADDER) {
            // The node ahead and the chase node are read before the next two calls: StopAll resets
            // m_ChaseNode to -1, and Goto plans the route afresh, which may change m_NextNode.
            const PathNode* ahead = graph->GetNode(m_NextNode);
            const int32_t chaseNode = m_ChaseNode;
            StopAll();
            // The chase is over: a target kept would have its shots ignored.
            m_hChaseTarget = nullptr;
            // The climb state takes its hops from m_GoalNode, not m_ChaseNode, so the chase has to
            // become an ordinary walk to the same node before the ladder is entered.
            Goto(chaseNode, 0.0f, m_FacingRotation);
            if (m_State != AISTATE_CLIMB && !m_Climbing) {
                m_ClimbUp = ahead && ahead->m_Y > reached->m_Y;
                RaiseEvent(HandleClimbable() ? AIEVENT_CLIMB : AIEVENT_STUCK);
            }
            return;
        }
    }
    if (!Fightable(m_hChaseTarget)) {
        endChase();
        return;
    }
    const ObjectHandle target = m_hChaseTarget;
    Vector3 aim;
    AimDirection(target, &aim);
    SelectBestWeapon();
    if (m_BurstCount-- > 0)
        FireWhenReady();
    else if (m_InSight && m_ShotCounter++ % std::max(1, m_FireEveryN) == 0 && IsFriendInLine(m_AimRotation) == 0)
        FireWhenReady();
    m_BurstCount = std::max(m_BurstCount, 0);
    const float distance = (UTIL_ObjectPos(target) - m_Position).Length();
    // Below 300 units the chase ends on any update, below 600 only on a perception tick: at 450
    // the bot runs on until the next tick.
    if (distance < kChaseNear || (m_PerceptionTick && distance < kChaseNearOnTick)) {
        endChase();
        return;
    }
    // Out of sight again (round a corner, behind a door) the bot holds its fire.
    if (m_PerceptionTick) m_InSight = CanSeeTarget(target, kViewCone) && AimAtTarget(target, kAimCone) ? 1 : 0;
    SetAction(ACTION_FORWARD);
    SetAction(ACTION_RUN);
    // When this returns true it has already applied the controls and raised the stuck event, so
    // steering on would act for a state the bot may have left.
    if (RecoverWhenStuck()) return;
    Vector3 heading;
    const bool off = SteerOnLeg(&heading);
    ApplyControls(&heading, off ? 1.0f : 0.5f);
}

// ---------------------------------------------------------------------------
// Grenades

void aiPlayer::EvadeGrenade(ObjectHandle grenade) {
    if (grenade == nullptr) return;
    m_Grenade.Set(dynamic_cast<GrenadeBase*>(g_pEngine->HandleToObject(grenade)));
    // Cleared for the new escape; CheckObstacles sets it when something is ahead during the
    // evasion, and the bot then stops running.
    m_Blocked = 0;
    RaiseEvent(AIEVENT_GRENADE_NEAR);
}

void aiPlayer::OnStateEvadeGrenade() {
    const GrenadeBase* projectile = m_Grenade.Get();
    // The escape lasts while the grenade exists, is live and lies within kHearingRange; when one
    // of these fails, the bot returns to what it was doing through the DONE event.
    if (projectile && projectile->IsLive() && (UTIL_ObjectPos(m_Grenade.m_hObject) - m_Position).Length() <= kHearingRange) {
        Vector3 flee = FlatDirection(UTIL_ObjectPos(m_Grenade.m_hObject), m_Position);
        if (!(flee.Length() > 0.0f)) flee = FlatDirection(Vector3(), m_Forward);  // straight above or below
        const Vector3 probe = m_Position + m_Forward * m_LookAheadDistance;
        if (!m_Blocked) {
            aiPathCache* graph = aiPathCache::Get();
            // The bot runs only if a path node lies near the point ahead of its present facing,
            // which keeps it from leaving the area the graph covers. Without one it still turns
            // away from the grenade.
            if (graph && graph->FindNearestNode(probe.x, probe.y, probe.z, kNearestNodeRadius) != -1)
                SetAction(ACTION_FORWARD);
            m_Hurry = 1;
            ApplyControls(&flee, 0.5f);
        }
        ApplyControls(nullptr, 1.0f);
        return;
    }
    if (m_hLeader) m_FirstPointPending = 1;  // rejoin the leader's trail where it stands
    m_Blocked = 0;
    RaiseEvent(AIEVENT_DONE);
}
