// How a bot walks its routes: starting a route, the goto, re-plan, nudge,
// door, climb and make-way states, noticing obstacles ahead, getting
// unstuck, and retreat mode.
#include <algorithm>
#include <cmath>

#include "common/engine_binding.h"
#include "common/player_movement.h"
#include "common/util.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/server_utils.h"
#include "object/waypoints.h"
#include "object/doors.h"

namespace {

constexpr float kProgressTime = 5.0f;
constexpr float kDoorReach = 150.0f;
constexpr float kDoorWait = 0.28f;
constexpr float kNudgeRadius = 25.0f;
constexpr float kPusherLine = 64.0f;
constexpr uint32_t kRowNudge = 3;
constexpr uint32_t kRowMakeWay = 7;
constexpr int32_t kDoorClosed = 0;
constexpr int32_t kDoorOpen = 1;

Vector3 NodePosition(const PathNode& node) { return Vector3(node.m_X, node.m_Y, node.m_Z); }

template <class T>
T* Resolve(ObjectHandle object) {
    return object && g_pEngine ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}


}  // namespace

// ---------------------------------------------------------------------------
// Routes

void aiPlayer::StartRoute(aiPathCache* graph, int32_t target) {
    const int32_t nearest =
        graph ? graph->FindNearestNode(m_Position.x, m_Position.y, m_Position.z, kNearestNodeRadius) : -1;
    const PathNode* node = graph ? graph->GetNode(nearest) : nullptr;
    if (node == nullptr || (NodePosition(*node) - m_Position).Length() >= node->m_Radius) {
        m_NextNode = nearest;
        m_CurrentNode = kRouteFromOwnPosition;
    } else {
        m_CurrentNode = nearest;
        m_NextNode = graph->NextHop(target, nearest);
    }
}

int32_t aiPlayer::Goto(int32_t goal, float holdTime, const Rotation& facing) {
    if (!IsBot()) return 0;
    m_hTouchedBy = nullptr;
    if (goal < 0) return 0;
    aiPathCache* graph = aiPathCache::Get();
    // Sent again to the goal it is walking to, the walk keeps its progress
    // deadline: renewed at every repeat, a stuck bot would never be noticed.
    const bool sameWalk = goal == m_GoalNode && m_State == AISTATE_GOTO;
    m_GoalNode = goal;
    m_FacingRotation = facing;
    StartRoute(graph, goal);
    if (graph == nullptr || graph->NextHop(goal, m_NextNode) == -1) {
        m_GoalNode = -1;
        RaiseEvent(AIEVENT_DONE);
        return 0;
    }
    m_Hurry = 1;
    m_GoalWait = holdTime;
    m_HoldOpen = 0;
    SetRouteLeg();
    RaiseEvent(AIEVENT_GOTO);
    if (!sameWalk) m_ProgressDeadline = ServerTime() + kProgressTime;
    return 1;
}

// A bot whose target can no longer be reached from where it stands asks to die.
void aiPlayer::FollowTarget() {
    const int32_t target = m_RouteGoal >= 0 ? m_RouteGoal : m_ChaseNode >= 0 ? m_ChaseNode : m_GoalNode;
    if (m_hLeader || target == -1 || target == m_NextNode) {
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    aiPathCache* graph = aiPathCache::Get();
    if (graph == nullptr) {
        StopAll();
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    StartRoute(graph, target);
    if (m_NextNode == -1 || graph->NextHop(target, m_NextNode) == -1) {
        SetAction(ACTION_BIT_20000);
        ApplyControls(nullptr, 1.0f);
        return;
    }
    SetRouteLeg();
}

void aiPlayer::StopAll() {
    bool nonBot = false;
    for (int32_t i = 0; i < m_Followers.Count(); ++i) {
        const auto* follower = Resolve<CharacterBase>(static_cast<ObjectHandle>(m_Followers.GetAt(i)));
        if (follower && !follower->IsBot()) nonBot = true;
    }
    if (nonBot) {
        for (int32_t i = m_Followers.Count() - 1; i >= 0; --i) {
            auto* follower = Resolve<aiPlayer>(static_cast<ObjectHandle>(m_Followers.GetAt(i)));
            if (follower && !follower->IsBot()) follower->SetLeader(nullptr, 0);
        }
        if (m_hUseTarget) DropUseTarget();
    }
    m_GoalWait = 0.0f;
    m_HoldOpen = 0;
    m_RouteGoal = m_ChaseNode = m_GoalNode = -1;
    m_HoldStart = ServerTime();
}

// ---------------------------------------------------------------------------
// Walking

// Past the progress deadline the bot's spot is watched for 2 s; still there,
// it is put on its next node, and the next time it jumps and re-plans.
bool aiPlayer::RecoverWhenStuck() {
    const float now = ServerTime();
    const Vector3& p = m_Position;
    // The box is drawn once the deadline has passed; before that it is an
    // earlier walk's, and a bot passing that spot again is not stuck.
    const bool inside = now > m_ProgressDeadline && p.x >= m_StuckMin.x && p.x <= m_StuckMax.x &&
                        p.z >= m_StuckMin.z && p.z <= m_StuckMax.z;
    if (m_StuckArmed && now > m_ProgressDeadline) {
        m_StuckArmed = 0;
        m_StuckTimer = now + kStuckTime;
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hObject, &dims);
        m_StuckMin = p - dims;
        m_StuckMax = p + dims;
        return false;
    }
    if (!inside && !(now > m_ProgressDeadline)) {
        m_StuckArmed = 1;
        return false;
    }
    if (!(now > m_StuckTimer)) return false;
    m_StuckArmed = 1;
    if (m_StuckCount == 0) {
        m_StuckCount = 1;
        aiPathCache* graph = aiPathCache::Get();
        const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
        if (next == nullptr) return false;
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hObject, &dims);
        Vector3 place = NodePosition(*next);
        place.y = UTIL_GetFloorHeight(place.x, place.y, place.z) + dims.y;
        g_pEnginePhysics->TeleportObject(m_hObject, place, 1);
        m_Position = place;
        return false;
    }
    SetAction(ACTION_JUMP);
    SetAction(ACTION_FORWARD);
    ApplyControls(nullptr, 1.0f);
    RaiseEvent(AIEVENT_STUCK);
    return true;
}

void aiPlayer::OnStateGoto() {
    if (GetSpecialty() == 4 && MedicFindPatient()) return;
    if (GetSpecialty() == 1) SelectDetector();
    JoinHuman();
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* current = graph ? graph->GetNode(m_CurrentNode) : nullptr;
    if (current && (current->m_Flags & PATHNODE_CROUCH)) SetAction(ACTION_CROUCH);
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    const float now = ServerTime();
    if (next && FlatDistance(m_Position, NodePosition(*next)) <= m_LegRadius) {
        m_CurrentNode = m_NextNode;
        m_NextNode = graph->NextHop(m_GoalNode, m_CurrentNode);
        if (m_CurrentNode == -1 || m_NextNode == -1 || m_CurrentNode == m_GoalNode) {
            m_LastGoal = m_GoalNode;
            m_GoalNode = -1;
            if (GetSpecialty() == 4) MedicOnArrival();
            ArriveAtGoal();
            return;
        }
        m_StuckCount = 0;
        m_ProgressDeadline = now + kProgressTime;
        SetRouteLeg();
        const PathNode* reached = graph->GetNode(m_CurrentNode);
        const PathNode* ahead = graph->GetNode(m_NextNode);
        if (reached->m_Flags & PATHNODE_LADDER) {
            if (m_State != AISTATE_CLIMB && !m_Climbing) {
                m_ClimbUp = ahead && ahead->m_Y > reached->m_Y;
                RaiseEvent(HandleClimbable() ? AIEVENT_CLIMB : AIEVENT_STUCK);
            }
            return;
        }
        if (reached->m_Flags & PATHNODE_JUMP) SetAction(ACTION_JUMP);
        if (reached->m_Flags & PATHNODE_DOOR) {
            CheckDoor();
            return;
        }
        if ((reached->m_Flags & PATHNODE_BREAKABLE) && m_hLeader == nullptr) aiWorldManager::CheckDestructibleInPath(this);
    }
    if (now < m_NextReaction) {
        m_StuckTimer = now + kStuckTime;
    } else {
        m_NextReaction = m_ReactionMark = now;
        SetAction(ACTION_FORWARD);
        if (RecoverWhenStuck()) return;
    }
    Vector3 heading;
    const bool off = SteerOnLeg(&heading);
    ApplyControls(&heading, off ? 1.0f : 0.5f);
}

void aiPlayer::OnStateRepath() {
    SetLeader(nullptr, 0);
    FollowTarget();
    RaiseEvent(AIEVENT_DONE);
}

void aiPlayer::OnStateNudge() {
    if (ServerTime() < m_NudgeUntil) {
        SetAction(ACTION_BACK);
        ApplyControls(nullptr, 1.0f);
        return;
    }
    RaiseEvent(AIEVENT_DONE);
}

// Only on a perception tick: a world model 25 units ahead is a door to open,
// a corner to back off from, a ladder to climb or a stuck route.
void aiPlayer::CheckObstacles() {
    if (!m_PerceptionTick) return;
    if (m_State == AISTATE_EVADE_GRENADE && ProbeAhead()) {
        m_Blocked = 1;
        return;
    }
    if (m_State != AISTATE_GOTO && m_State != AISTATE_FOLLOW_LEADER && m_State != AISTATE_EVADE_GRENADE) return;
    const ObjectHandle hit =
        WorldModelAlong(m_EyePosition, m_EyePosition + m_Forward * (m_LookAheadDistance * 0.5f), m_hObject);
    if (hit == nullptr) return;
    if (Resolve<BasicDoor>(hit)) {
        CheckDoor();
        return;
    }
    if (m_State == AISTATE_FOLLOW_LEADER) return;
    if (m_LegRadius > kNudgeRadius) {
        m_LegRadius = kNudgeRadius;
        RaiseEvent(AIEVENT_BLOCKED);
        m_NudgeUntil = ServerTime() + g_AiStateTable[kRowNudge].m_RowTime;
        return;
    }
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    const PathNode* current = graph ? graph->GetNode(m_CurrentNode) : nullptr;
    if (next && (next->m_Flags & PATHNODE_LADDER) && m_State != AISTATE_CLIMB && !m_Climbing) {
        m_ClimbUp = current == nullptr || next->m_Y > current->m_Y;
        RaiseEvent(HandleClimbable() ? AIEVENT_CLIMB : AIEVENT_STUCK);
        return;
    }
    RaiseEvent(AIEVENT_STUCK);
}

// ---------------------------------------------------------------------------
// Doors

namespace {

// A door lets a bot through when it rests open, or when it is open and held
// where it stands by something in its way: a closing door that meets a body
// pauses and pushes again for as long as the body stays, so it never comes
// to rest, and a bot waiting for that would wait for good.
bool LetsThrough(const BasicDoor& door) {
    return door.m_PositionState == kDoorOpen && (!door.IsMoving() || (door.m_State & BasicDoor::kScheduled) != 0);
}

}  // namespace

void aiPlayer::CheckDoor() {
    if (m_State == AISTATE_OPEN_DOOR) return;
    ObjectHandle nearest = nullptr;
    float nearestDistance = 0.0f;
    for (ObjectHandle door : aiWorldManager::GetClassList(aiWorldManager::LIST_DOOR)) {
        if (Resolve<BasicDoor>(door) == nullptr) continue;
        Vector3 at;
        g_pEngine->GetObjectPos(door, &at);
        const float distance = (at - m_Position).Length();
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = door;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr || nearestDistance >= kDoorReach) return;
    const auto* door = Resolve<BasicDoor>(nearest);
    // A door that takes no use would hold the bot waiting for good: it walks
    // on into it (a touch may open it) and the stuck recovery takes over.
    if ((door->m_Filter.m_Mask & TriggerFilter::TM_Use) == 0) return;
    m_hDoor = nearest;
    if (LetsThrough(*door)) return;
    m_DoorTouched = 0;
    RaiseEvent(AIEVENT_DOOR);
    m_DoorTimer = ServerTime() + kDoorWait;
}

// A door gone from the world ends the wait: nothing else would, and the bot
// would stand there for good.
void aiPlayer::OnStateOpenDoor() {
    const auto* door = Resolve<BasicDoor>(m_hDoor);
    if (door == nullptr) {
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    const bool still = !door->IsMoving();
    if (door->m_PositionState == kDoorClosed && still) {
        ApplyControls(nullptr, 1.0f);
        UTIL_ActivateObject(m_hObject, m_hDoor);
    }
    door = Resolve<BasicDoor>(m_hDoor);
    if (door == nullptr || LetsThrough(*door)) {
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    const float now = ServerTime();
    if (m_DoorTouched) {
        m_DoorTouched = 0;
        m_DoorTimer = now + kDoorWait;
    }
    if (now < m_DoorTimer) SetAction(ACTION_BACK);
    ApplyControls(nullptr, 1.0f);
}

// ---------------------------------------------------------------------------
// Ladders

void aiPlayer::OnStateClimb() {
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    const float now = ServerTime();
    const int32_t hurry = m_Hurry;
    m_Hurry = 0;
    if (next && std::fabs(next->m_Y - m_Position.y) <= m_LegRadius * 0.5f) {
        m_CurrentNode = m_NextNode;
        m_NextNode = graph->NextHop(m_GoalNode, m_CurrentNode);
        if (m_CurrentNode == -1 || m_NextNode == -1 || m_CurrentNode == m_GoalNode) {
            m_LastGoal = m_GoalNode;
            m_GoalNode = -1;
            m_Climbing = 0;
            ApplyControls(&m_LegHeading, 1.0f);
            m_Hurry = hurry;
            RaiseEvent(AIEVENT_DONE);
            ArriveAtGoal();
            return;
        }
        m_StuckCount = 0;
        SetRouteLeg();
        const PathNode* ahead = graph->GetNode(m_NextNode);
        if (ahead == nullptr || !(ahead->m_Flags & PATHNODE_LADDER)) {
            m_Climbing = 0;
            ApplyControls(&m_LegHeading, 1.0f);
            m_Hurry = hurry;
            RaiseEvent(AIEVENT_DONE);
            return;
        }
    }
    Vector3 dims;
    g_pEngine->GetObjectDims(m_hObject, &dims);
    const Vector3 moved = m_Position - m_PreviousPosition;
    if (m_StuckArmed && std::sqrt(moved.x * moved.x + moved.z * moved.z) < kStuckMove &&
        std::fabs(moved.y) < kStuckMove) {
        m_StuckArmed = 0;
        m_StuckTimer = now + kStuckTime;
        m_StuckMin.y = m_Position.y - dims.y;
        m_StuckMax.y = m_Position.y + dims.y;
    } else if (m_Position.y < m_StuckMin.y || m_Position.y > m_StuckMax.y) {
        m_StuckArmed = 1;
    } else if (!m_StuckArmed && now > m_StuckTimer) {
        // Only a watch started on this ladder counts: an armed watch's band
        // and timer are an earlier walk's, and the bot is moving on.
        m_StuckArmed = 1;
        if (m_StuckCount == 0) {
            m_StuckCount = 1;
            if (next) {
                // A node stands just above a floor under it: centred on it a body would sink in and fall through.
                Vector3 place = NodePosition(*next);
                const float floor = UTIL_GetFloorHeight(place.x, place.y, place.z);
                if (floor < place.y) place.y = std::max(place.y, floor + dims.y);
                g_pEnginePhysics->TeleportObject(m_hObject, place, 1);
                m_Position = place;
            }
            FollowTarget();
        } else {
            // Handed over now: the next update starts with no actions.
            SetAction(ACTION_JUMP);
            SetAction(ACTION_FORWARD);
            ApplyControls(nullptr, 1.0f);
            m_Hurry = hurry;
            RaiseEvent(AIEVENT_STUCK);
            return;
        }
    }
    KeepOnLadder(12.5f);
    SetAction(ACTION_FORWARD);
    m_LookDirection = m_ClimbDirection;
    ApplyControls(nullptr, 1.0f);
    m_Hurry = hurry;
}

// ---------------------------------------------------------------------------
// Making way

bool BodyStepClear(const Vector3& from, const Vector3& to, const Vector3& dims) {
    Vector3 way = to - from;
    way.y = 0.0f;
    if (way.Length() > 0.0f) way.SetLength(std::max(dims.x, dims.z));
    if (!aiPathCache::SegmentClear(from, to + way)) return false;
    // The landing footprint's four edges: a wall the path misses may still cut the body's sides.
    const Vector3 corners[] = {to + Vector3(-dims.x, 0.0f, -dims.z), to + Vector3(dims.x, 0.0f, -dims.z),
                               to + Vector3(dims.x, 0.0f, dims.z), to + Vector3(-dims.x, 0.0f, dims.z)};
    for (int i = 0; i < 4; ++i)
        if (!aiPathCache::SegmentClear(corners[i], corners[(i + 1) % 4])) return false;
    return true;
}

// The step is a jump: never through a wall nor into one.
bool aiPlayer::StepAside(Vector3* side) {
    Vector3 dims;
    g_pEngine->GetObjectDims(m_hObject, &dims);
    for (int way = 0; way < 2; ++way) {
        const Vector3 place = m_Position + *side * (m_LookAheadDistance * 0.5f);
        if (BodyStepClear(m_Position, place, dims)) {
            g_pEnginePhysics->TeleportObject(m_hObject, place);
            m_Position = place;
            return true;
        }
        *side = Negated(*side);
    }
    return false;
}

void aiPlayer::MakeWay(ObjectHandle pusher) {
    if (pusher == nullptr || g_pEngine->HandleToObject(pusher) == nullptr) return;
    Rotation rotation;
    Vector3 origin, forward, right;
    g_pEngine->GetObjectRotation(pusher, &rotation);
    g_pEngine->GetObjectPos(pusher, &origin);
    g_pEngineMath->GetRotationVectors(rotation, &right, nullptr, &forward);
    Vector3 side = Cross(right, Vector3(0.0f, 1.0f, 0.0f));
    side = Cross(Vector3(0.0f, 1.0f, 0.0f), side);  // the right vector laid flat
    if (!(side.Length() > 0.0f)) return;
    side.SetLength(1.0f);
    if (FlatSide(m_Position, origin, origin + forward * kPusherLine) < 0.0f) side = Negated(side);
    // Walled in both ways the bot declines: held in make-way by a pusher that
    // stands against it, it would never get on.
    if (!StepAside(&side)) return;
    m_MakeWayDirection = Negated(side);
    RaiseEvent(AIEVENT_PUSHED);
    m_MakeWayUntil = ServerTime() + g_AiStateTable[kRowMakeWay].m_RowTime;
}

void aiPlayer::OnStateMakeWay() {
    if (ServerTime() < m_MakeWayUntil) {
        Rotation facing;
        g_pEngineMath->RotationFromVectors(&facing, m_MakeWayDirection, Vector3(0.0f, 1.0f, 0.0f));
        g_pEngine->SetObjectRotation(m_hObject, facing);
        SetAction(ACTION_BACK);
        ApplyControls(&m_MakeWayDirection, 1.0f);
        return;
    }
    FollowTarget();
    RaiseEvent(AIEVENT_DONE);
}

// ---------------------------------------------------------------------------
// Retreat

void aiPlayer::SetRetreat(int32_t on, const Vector3* point) {
    if (on || m_Retreating) {
        SetLeader(nullptr, 0);
        StopAll();
        m_GrenadeRelease = 0.0f;
        m_hLostTarget = nullptr;
        m_AttackUntil = ServerTime();
        m_hAttackTarget = nullptr;
        if (point) {
            m_RetreatPoint = *point;
            aiPathCache* graph = aiPathCache::Get();
            const int32_t node = graph ? graph->FindNearestNode(point->x, point->y, point->z, kNearestNodeRadius) : -1;
            // A point no route reaches is given up, as a failed walk is: the
            // bot would stay in retreat mode, fighting nobody, with nowhere to go.
            if (!Goto(node, 0.0f, Rotation())) {
                m_RetreatPoint = Vector3();
                on = 0;
            }
        } else {
            m_RetreatPoint = Vector3();
        }
        RaiseEvent(AIEVENT_DONE);
    }
    m_Retreating = on;
}

// A retreat to a point walks there; one without a point (the radio's) runs
// back to the human player, and ends when there is none to run to (an
// officer at his cameras is nobody to run to).
void aiPlayer::UpdateRetreat() {
    if (m_RetreatPoint.x != 0.0f || m_RetreatPoint.y != 0.0f || m_RetreatPoint.z != 0.0f) return;
    const auto* human = Resolve<CharacterBase>(aiWorldManager::GetHumanPlayer());
    aiPathCache* graph = aiPathCache::Get();
    if (human && graph && (aiWorldManager::IsInPlay(human) || human->GetLifeState() == 4)) {
        Vector3 at;
        human->GetPosition(&at);
        const int32_t node = graph->FindNearestNode(at.x, at.y, at.z, kNearestNodeRadius);
        if (node == m_GoalNode) return;
        m_Hurry = 1;
        const int32_t goal = m_GoalNode;
        if (Goto(node, 0.0f, Rotation()) || Goto(goal, 0.0f, Rotation())) return;
    }
    SetRetreat(0, nullptr);
}
