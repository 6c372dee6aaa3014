// How an AI character gets where its behaviour wants it: routes through the
// waypoint graph node by node, ladders, stuck recovery, a follower's walk
// along its leader's trail, stepping aside for a pusher and fleeing grenades.
#include <algorithm>
#include <cmath>
#include <memory>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/player_movement.h"
#include "common/util.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/grenade_base.h"
#include "object/server_utils.h"
#include "object/volumes.h"

namespace {

constexpr uint32_t kCmdForwardMoving = 0x801;
constexpr uint32_t kCmdCrouch = 0x80;
constexpr uint32_t kCmdRun = 0x200;
constexpr uint32_t kCmdStrafeLeft = 0x20;
constexpr uint32_t kCmdStrafeRight = 0x40;
constexpr float kIncapacitatedRaise = 66.0f;
constexpr float kTrailLadderHalfWidth = 12.5f;
constexpr float kMakeWayTime = 0.08f;
constexpr float kLeaveZoneDelay = 0.24f;
constexpr float kPusherLine = 64.0f;
constexpr float kMinLeg = 0.1f;
constexpr uint32_t kWorldModelType = 2;
constexpr uint32_t kReplyFlags = 128;  // the character's answers to its orderers

Vector3 NodePosition(const PathNode& node) { return Vector3(node.m_X, node.m_Y, node.m_Z); }

CharacterBase* CharacterOf(ObjectHandle object) {
    return object ? dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object)) : nullptr;
}

Actor* ActorOf(ObjectHandle object) { return object ? dynamic_cast<Actor*>(g_pEngine->HandleToObject(object)) : nullptr; }

Vector3 PositionOf(const CharacterBase& character) {
    Vector3 position;
    character.GetPosition(&position);
    return position;
}

bool OnLadder(const CharacterBase& character) {
    const PlayerMovement* movement = character.GetMotionRecord();
    return movement && movement->IsOnLadder();
}

// The trail flags a followed character gives: crouched, running (or down), on a ladder.
uint32_t TrailFlagsOf(const CharacterBase& character, bool downRuns) {
    const uint32_t command = character.GetCommandFlags();
    uint32_t flags = 0;
    if (command & kCmdCrouch) flags |= TRAIL_CROUCH;
    if ((command & kCmdRun) || (downRuns && character.GetLifeState() == 4)) flags |= TRAIL_RUN;
    if (OnLadder(character)) flags |= TRAIL_LADDER;
    return flags;
}


// The object nearest the point among the inactive objects that pass the test.
template <class Test>
ObjectHandle NearestInactive(const Vector3& point, Test test) {
    ObjectHandle best = nullptr;
    float bestDistance = 0.0f;
    for (ObjectHandle object = g_pEngine->GetNextInactiveObject(nullptr); object;
         object = g_pEngine->GetNextInactiveObject(object)) {
        if (!test(object)) continue;
        Vector3 position;
        g_pEngine->GetObjectPos(object, &position);
        const float distance = (position - point).Length();
        if (best == nullptr || distance < bestDistance) {
            best = object;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

// ---------------------------------------------------------------------------
// Route legs

void aiPlayer::SetRouteLeg() {
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    if (next == nullptr) return;
    const PathNode* current = graph->GetNode(m_CurrentNode);
    m_LegStart = current ? NodePosition(*current) : m_Position;
    m_LegEnd = NodePosition(*next);
    m_LegRadius = next->m_Radius;
    const Vector3 heading = FlatDirection(m_LegStart, m_LegEnd);
    if (heading.Length() > 0.0f) m_LegHeading = heading;
    m_LookDirection = m_LegHeading;
}

float aiPlayer::GetLegDistance() {
    const float t = FlatDistance(m_LegStart, m_LegEnd) < kMinLeg ? 0.0f
                                                                  : std::clamp(FlatProjection(m_Position, m_LegStart, m_LegEnd), 0.0f, 1.0f);
    m_LegClosest = m_LegStart + (m_LegEnd - m_LegStart) * t;
    return FlatDistance(m_Position, m_LegClosest);
}

bool aiPlayer::SteerOnLeg(Vector3* direction) {
    const bool off = GetLegDistance() > m_LegRadius;
    *direction = off ? FlatDirection(m_Position, m_LegClosest) : m_LegHeading;
    m_LookDirection = *direction;
    return off;
}

// A route from the own position to `goal` through the nearest node; none
// (and idle) when the goal is the last one reached, the nearest node itself,
// or unreachable from it.
bool aiPlayer::PlanRoute(int32_t goal, float waitTime, const Rotation& facing) {
    aiPathCache* graph = aiPathCache::Get();
    const int32_t nearest =
        graph ? graph->FindNearestNode(m_Position.x, m_Position.y, m_Position.z, kNearestNodeRadius) : -1;
    if (nearest < 0 || goal < 0 || goal == m_LastGoal || goal == nearest || graph->NextHop(goal, nearest) == -1) {
        m_GoalNode = -1;
        m_State = AISTATE_IDLE;
        return false;
    }
    m_GoalNode = goal;
    m_GoalWait = waitTime;
    m_FacingRotation = facing;
    m_CurrentNode = kRouteFromOwnPosition;
    m_NextNode = nearest;
    SetRouteLeg();
    return true;
}

bool aiPlayer::PickNpcRoute() {
    aiPathCache* graph = aiPathCache::Get();
    float wait = 0.0f;
    Rotation facing;
    const int32_t goal = graph ? graph->PickNpcCheckpoint(m_AlliedTeam, &wait, &facing) : -1;
    return PlanRoute(goal, wait, facing);
}

bool aiPlayer::RouteToObjectCheckpoint(ObjectHandle object) {
    aiPathCache* graph = aiPathCache::Get();
    float wait = 0.0f;
    Rotation facing;
    const int32_t goal = graph ? graph->FindNpcCheckpointOfObject(object, &wait, &facing) : -1;
    return PlanRoute(goal, wait, facing);
}

void aiPlayer::AdvanceNode() {
    aiPathCache* graph = aiPathCache::Get();
    m_CurrentNode = m_NextNode;
    m_NextNode = graph ? graph->NextHop(m_GoalNode, m_CurrentNode) : -1;
    SetRouteLeg();
}

// A walk ordered to a kind that answers none ends here too: its orderer,
// kept, would be told at a death long after.
void aiPlayer::Arrive() {
    m_hMoveOrderer = nullptr;
    m_LastGoal = m_GoalNode;
    m_GoalNode = -1;
    m_HoldStart = ServerTime();
    m_State = AISTATE_HOLD;
    m_StuckCount = 0;
    m_StuckActive = 0;
    m_Climbing = 0;
}

void aiPlayer::GiveUpRoute() {
    m_hMoveOrderer = nullptr;
    m_GoalNode = -1;
    m_State = AISTATE_IDLE;
    m_StuckCount = 0;
    m_StuckActive = 0;
    m_Climbing = 0;
}

// ---------------------------------------------------------------------------
// Walking a route

void aiPlayer::WalkRoute() {
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* current = graph ? graph->GetNode(m_CurrentNode) : nullptr;
    if (current && (current->m_Flags & PATHNODE_LADDER)) {
        if (!m_Climbing) {
            const PathNode* next = graph->GetNode(m_NextNode);
            m_ClimbUp = next && next->m_Y > current->m_Y;
            HandleClimbable();
        }
        if (m_Climbing) {
            ClimbStep();
            return;
        }
    } else {
        m_Climbing = 0;
    }

    if (current && (current->m_Flags & PATHNODE_CROUCH)) SetAction(ACTION_CROUCH);
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    if (next && FlatDistance(m_Position, NodePosition(*next)) <= next->m_Radius) {
        AdvanceNode();
        const PathNode* reached = graph->GetNode(m_CurrentNode);
        if (reached && (reached->m_Flags & PATHNODE_JUMP)) SetAction(ACTION_JUMP);
    }
    if (m_CurrentNode == -1 || m_NextNode == -1 || m_CurrentNode == m_GoalNode) {
        Arrive();
        ApplyControls(nullptr, 1.0f);
        return;
    }
    if (CheckStuck(false)) {
        ApplyControls(nullptr, 1.0f);
        return;
    }
    WalkLeg();
}

// Forward along the leg: back onto it at once when off it, else a smooth turn along it.
void aiPlayer::WalkLeg() {
    SetAction(ACTION_FORWARD);
    Vector3 direction;
    if (SteerOnLeg(&direction))
        ApplyControls(&direction, 1.0f);
    else
        ApplyControls(&m_LegHeading, 0.5f);
}

void aiPlayer::ClimbStep() {
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    if (next && (m_Position - NodePosition(*next)).Length() <= next->m_Radius * 0.5f) {
        AdvanceNode();
        if (m_CurrentNode == -1 || m_NextNode == -1 || m_CurrentNode == m_GoalNode) {
            Arrive();
            ApplyControls(nullptr, 1.0f);
            return;
        }
        const PathNode* reached = graph->GetNode(m_CurrentNode);
        if (reached == nullptr || !(reached->m_Flags & PATHNODE_LADDER)) m_Climbing = 0;
    }
    if (CheckStuck(true)) {
        ApplyControls(nullptr, 1.0f);
        return;
    }
    const auto* climbable = dynamic_cast<const Climbable*>(g_pEngine->HandleToObject(m_hClimbable));
    float limit = kTrailLadderHalfWidth;
    if (climbable) {
        const Vector3 across = FlatDirection(Vector3(), Vector3(m_ClimbDirection.z, 0.0f, -m_ClimbDirection.x));
        const Vector3 half = (climbable->m_BoxMax - climbable->m_BoxMin) * 0.5f;
        limit = std::fabs(across.x) * half.x + std::fabs(across.z) * half.z;
    }
    KeepOnLadder(limit);
    SetAction(ACTION_FORWARD);
    ApplyControls(&m_ClimbDirection, 1.0f);
}

bool aiPlayer::KeepOnLadder(float limit) {
    const Vector3 across = FlatDirection(Vector3(), Vector3(m_ClimbDirection.z, 0.0f, -m_ClimbDirection.x));
    const float offset = (m_Position - m_ClimbPoint).Dot(across);
    if (offset > limit) {
        SetAction(ACTION_STRAFE_LEFT);
        return true;
    }
    if (offset < -limit) {
        SetAction(ACTION_STRAFE_RIGHT);
        return true;
    }
    return false;
}

// Less than 1.5 units moved starts a 2 s watch of a box (walking) or a band
// of the character's height (climbing); still inside it at the end, the
// walker is moved on once, and gives up the second time.
bool aiPlayer::CheckStuck(bool climbing) {
    const float now = ServerTime();
    Vector3 dims;
    g_pEngine->GetObjectDims(m_hObject, &dims);
    if (!m_StuckActive) {
        const Vector3 moved = m_Position - m_PreviousPosition;
        const float distance = climbing ? moved.Length() : std::sqrt(moved.x * moved.x + moved.z * moved.z);
        if (distance < kStuckMove) {
            m_StuckActive = 1;
            m_StuckDeadline = now + kStuckTime;
            m_StuckMin = m_Position - dims;
            m_StuckMax = m_Position + dims;
        }
        return false;
    }
    const Vector3& p = m_Position;
    const bool inside = climbing ? (p.y >= m_StuckMin.y && p.y <= m_StuckMax.y)
                                 : (p.x >= m_StuckMin.x && p.x <= m_StuckMax.x && p.y >= m_StuckMin.y &&
                                    p.y <= m_StuckMax.y && p.z >= m_StuckMin.z && p.z <= m_StuckMax.z);
    if (!inside) {
        m_StuckActive = 0;
        return false;
    }
    if (now < m_StuckDeadline) return false;
    m_StuckActive = 0;
    if (m_StuckCount > 0) {
        if (!climbing) SetAction(ACTION_JUMP);
        GiveUpRoute();
        return true;
    }
    m_StuckCount = 1;
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    if (next == nullptr) return false;
    Vector3 place = NodePosition(*next);
    if (!climbing) place.y = UTIL_GetFloorHeight(place.x, place.y, place.z) + dims.y;
    g_pEnginePhysics->TeleportObject(m_hObject, place, 1);
    m_Position = place;
    if (climbing) {
        m_Climbing = 0;
        const int32_t retries = m_StuckCount;
        PickNpcRoute();
        m_StuckCount = retries;
    }
    return true;
}

// The nearest ladder volume gives the climb point; the character faces it at
// once, or faces away from it and down when it goes down.
bool aiPlayer::HandleClimbable() {
    const ObjectHandle found = NearestInactive(m_Position, [](ObjectHandle object) {
        return dynamic_cast<Climbable*>(g_pEngine->HandleToObject(object)) != nullptr;
    });
    const auto* climbable = found ? dynamic_cast<const Climbable*>(g_pEngine->HandleToObject(found)) : nullptr;
    if (climbable == nullptr) return false;
    g_pEngine->GetObjectPos(found, &m_ClimbPoint);
    Vector3 facing;
    g_pEngineMath->GetRotationVectors(climbable->m_Rotation, nullptr, nullptr, &facing);
    facing = FlatDirection(Vector3(), facing);
    if (facing.Length() == 0.0f) facing = Vector3(0.0f, 0.0f, 1.0f);
    m_ClimbDirection = facing;
    if (!m_ClimbUp) {
        m_ClimbDirection = Negated(facing) + Vector3(0.0f, -1.0f, 0.0f);
        m_ClimbDirection.SetLength(1.0f);
    }
    // The facing rotation stays the goal's, taken up on arrival.
    Rotation climb;
    g_pEngineMath->RotationFromVectors(&climb, m_ClimbDirection, Vector3(0.0f, 1.0f, 0.0f));
    g_pEngine->SetObjectRotationTo(m_hObject, climb);
    m_ViewRotation = climb;
    m_hClimbable = found;
    m_Climbing = 1;
    return true;
}

void aiPlayer::WalkScriptRoute(bool stuckCheck) {
    aiPathCache* graph = aiPathCache::Get();
    const PathNode* next = graph ? graph->GetNode(m_NextNode) : nullptr;
    if (next && FlatDistance(m_Position, NodePosition(*next)) <= next->m_Radius) AdvanceNode();
    if (m_CurrentNode == -1 || m_NextNode == -1 || m_CurrentNode == m_GoalNode) {
        m_LastGoal = m_GoalNode;
        m_GoalNode = -1;
        m_State = AISTATE_IDLE;
        m_StuckCount = 0;
        m_StuckActive = 0;
        ApplyControls(nullptr, 1.0f);
        EndOrderedWalk();
        return;
    }
    if (stuckCheck) {
        // Blocked, the walker is moved on once and gives the walk up the
        // second time: its orderer hears that it is over.
        const ObjectHandle orderer = m_hMoveOrderer;
        if (CheckStuck(false)) {
            if (m_GoalNode == -1) {
                m_hMoveOrderer = orderer;
                EndOrderedWalk();
            }
            ApplyControls(nullptr, 1.0f);
            return;
        }
    }
    WalkLeg();
}

// Forgotten before the reply: an orderer that answers with the next walk keeps it.
void aiPlayer::EndOrderedWalk() {
    const ObjectHandle orderer = m_hMoveOrderer;
    m_hMoveOrderer = nullptr;
    if (orderer && g_pEngine->HandleToObject(orderer)) {
        if (EngineMessage* message = NewServerMessage()) {
            g_pEngine->SendToObject(message, MID_MOVE_DONE, m_hObject, orderer, kReplyFlags);
            message->Release();
        }
    }
}

// A walk cut while the character was led (or pushed, or ran from a grenade)
// goes on from where it stands: the leg it was taken off may lie far behind,
// past walls. Standing by the goal itself, the goal is the next node.
bool aiPlayer::ResumeRoute() {
    aiPathCache* graph = aiPathCache::Get();
    const int32_t nearest =
        graph ? graph->FindNearestNode(m_Position.x, m_Position.y, m_Position.z, kNearestNodeRadius) : -1;
    if (nearest < 0 || m_GoalNode < 0 || (nearest != m_GoalNode && graph->NextHop(m_GoalNode, nearest) == -1))
        return false;
    m_CurrentNode = kRouteFromOwnPosition;
    m_NextNode = nearest;
    m_StuckActive = 0;
    m_Climbing = 0;
    SetRouteLeg();
    return true;
}

// A rescued character walks to the nearest sector's checkpoint, or leaves at
// once. A walk a script ordered before (cut while it was led) is over: the
// way out takes its place, and its orderer is told once that is settled.
void aiPlayer::GotoNearestSector() {
    const ObjectHandle orderer = m_hMoveOrderer;
    m_hMoveOrderer = nullptr;
    ChangeObjectFlags(m_hObject, 0, 0, OF_SOLID);
    m_Hurry = 1;
    const ObjectHandle sector = NearestInactive(m_Position, [](ObjectHandle object) {
        return dynamic_cast<Sector*>(g_pEngine->HandleToObject(object)) != nullptr;
    });
    if (sector && RouteToObjectCheckpoint(sector))
        m_State = AISTATE_GOTO_SECTOR;
    else
        LeavePlay();
    m_hMoveOrderer = orderer;
    EndOrderedWalk();
}

// ---------------------------------------------------------------------------
// Trails

float aiPlayer::TrailSpeed(uint32_t flags) const {
    const bool run = (flags & TRAIL_RUN) != 0, crouch = (flags & TRAIL_CROUCH) != 0;
    if (run && crouch) return m_NpcSpeeds[3];
    if (run) return m_NpcSpeeds[1];
    if (crouch) return m_NpcSpeeds[2];
    return m_NpcSpeeds[0];
}

// The share of the way to the point one 0.04 s tick covers at 1.1 times the
// speed; a point where the follower already stands is reached in one tick.
float aiPlayer::TickProgress(const Vector3& from, const TrailPoint& to) const {
    const float distance = (Vector3(to.x, to.y, to.z) - from).Length();
    if (!(distance > 0.0f)) return 1.0f;
    return 1.0f / (distance / (TrailSpeed(to.flags) * 1.1f) * 25.0f);
}

TrailPoint* aiPlayer::Trail() {
    if (!m_TrailStore) m_TrailStore = std::make_unique<TrailPoint[]>(kMaxTrailPoints);
    return m_TrailStore.get();
}

void aiPlayer::RecordTrailPoint(const Vector3& point, uint32_t flags) {
    m_TrailCount = 0;
    m_TrailRead = 0;
    m_Progress = 0.0f;
    m_SegmentStart = m_Position;
    m_LastTick = ServerTime();
    m_Leftover = 0.0f;
    Trail()[0] = TrailPoint{point.x, point.y, point.z, m_LookAheadDistance * 0.5f, flags};
    m_ProgressPerTick = TickProgress(m_SegmentStart, Trail()[0]);
    m_TrailCount = 1;
}

// Keeps the last 8 points (all from the read index on when the follower
// stands at another height than its leader), then the new point.
void aiPlayer::RebaseTrail(const Vector3& point, uint32_t flags) {
    const CharacterBase* leader = CharacterOf(m_hLeader);
    const bool otherHeight = leader && std::fabs(PositionOf(*leader).y - m_Position.y) >= 1.0f;
    const int32_t start = otherHeight ? m_TrailRead : std::max(0, m_TrailCount - 8);
    TrailPoint* trail = Trail();
    std::copy(trail + start, trail + m_TrailCount, trail);
    m_TrailCount -= start;
    if (m_TrailCount < kMaxTrailPoints)
        Trail()[m_TrailCount++] = TrailPoint{point.x, point.y, point.z, m_LookAheadDistance * 0.5f, flags};
    m_TrailRead = 0;
    m_Progress = 0.0f;
    m_SegmentStart = m_Position;
    m_LastTick = ServerTime();
    m_Leftover = 0.0f;
    m_ProgressPerTick = TickProgress(m_SegmentStart, Trail()[0]);
}

// The one just ahead in the leader's file once it has been seen, else the leader.
bool aiPlayer::SelectFollowed(ObjectHandle* followed) {
    Actor* leader = ActorOf(m_hLeader);
    if (leader == nullptr) return false;
    auto ahead = static_cast<ObjectHandle>(leader->m_Followers.GetPrevious(m_hObject));
    if (CharacterOf(ahead) == nullptr) ahead = nullptr;
    *followed = ahead && m_SeenAhead ? ahead : m_hLeader;
    return true;
}

bool aiPlayer::UpdateTrail(Vector3* targetPosition) {
    Actor* leader = ActorOf(m_hLeader);
    if (leader == nullptr) return false;
    auto ahead = static_cast<ObjectHandle>(leader->m_Followers.GetPrevious(m_hObject));
    bool gained = false;
    if (CharacterBase* front = CharacterOf(ahead); front && !m_SeenAhead) {
        const Vector3 where = PositionOf(*front);
        if (std::fabs(where.y - m_Position.y) <= m_LookAheadDistance) {
            ObjectHandle hit = nullptr;
            if (FirstHitAlong(m_EyePosition, where, m_hObject, &hit) && hit == ahead) m_SeenAhead = gained = true;
        }
    }
    ObjectHandle followedHandle = nullptr;
    SelectFollowed(&followedHandle);
    const CharacterBase* followed = CharacterOf(followedHandle);
    if (followed == nullptr) return false;
    m_hFollowed = followedHandle;
    Vector3 target = PositionOf(*followed);
    if (followed->GetLifeState() == 4) target.y += kIncapacitatedRaise;
    *targetPosition = target;

    if (m_FirstPointPending || gained || m_TrailCount == 0) {
        m_FirstPointPending = 0;
        RecordTrailPoint(target, TrailFlagsOf(*followed, true));
        return true;
    }
    const TrailPoint& last = Trail()[m_TrailCount - 1];
    if (!((target - Vector3(last.x, last.y, last.z)).Length() > last.radius)) return true;
    if (m_TrailCount >= kMaxTrailPoints) {
        SetLeader(nullptr, 0);
        return false;
    }
    Trail()[m_TrailCount++] = TrailPoint{target.x, target.y, target.z, m_LookAheadDistance * 0.5f,
                                         TrailFlagsOf(*followed, false)};
    return true;
}

void aiPlayer::Attend(ObjectHandle followedHandle) {
    if (m_State != AISTATE_ATTEND) {
        if (const CharacterBase* followed = CharacterOf(followedHandle)) {
            const bool ladder = OnLadder(*followed) || (m_pMovement && m_pMovement->IsOnLadder());
            if (!ladder) RebaseTrail(PositionOf(*followed), TrailFlagsOf(*followed, true));
            m_hTouchedBy = followedHandle;
            m_AttendPoint = PositionOf(*followed);
        }
        if (IsBot())
            RaiseEvent(AIEVENT_ATTEND);
        else
            m_State = AISTATE_ATTEND;
    }
    ApplyControls(nullptr, 1.0f);
}

void aiPlayer::FollowTrail(const Vector3& targetPosition) {
    Actor* leader = ActorOf(m_hLeader);
    if (leader == nullptr || CharacterOf(m_hFollowed) == nullptr) {
        ApplyControls(nullptr, 1.0f);
        return;
    }
    if ((targetPosition - m_Position).Length() < kAttendDistance) {
        Attend(m_hFollowed);
        return;
    }
    const float leaderDistance = (PositionOf(*leader) - m_Position).Length();
    if (leaderDistance > kLeaderLostDistance) {
        SetLeader(nullptr, 0);
        ApplyControls(nullptr, 1.0f);
        return;
    }
    const int32_t place = std::max(0, leader->m_Followers.IndexOf(m_hObject));
    if (leaderDistance > kAttendDistance * static_cast<float>(place + 3)) {
        if (auto* aiLeader = dynamic_cast<aiPlayer*>(leader)) aiLeader->CanReact();
    }
    if (m_TrailRead >= m_TrailCount) {
        Attend(m_hFollowed);
        return;
    }
    const TrailPoint point = Trail()[m_TrailRead];
    if (point.flags & TRAIL_LADDER) {
        StepTrailLadder(point);
    } else {
        m_Climbing = 0;
        StepTrailGround(point);
    }
}

// Moves the body along the segment in whole 0.04 s ticks; the point reached
// starts the next segment.
void aiPlayer::StepTrailGround(const TrailPoint& point) {
    const float now = ServerTime();
    const float elapsed = now - m_LastTick + m_Leftover;
    const float ticks = std::floor(elapsed / kTrailTick);
    m_Leftover = elapsed - ticks * kTrailTick;
    m_LastTick = now;
    m_Progress += ticks * m_ProgressPerTick;
    float carry = 0.0f;
    if (m_Progress >= 1.0f) {
        carry = m_Progress - 1.0f;
        m_Progress = 1.0f;
    }
    const Vector3 to(point.x, point.y, point.z);
    const Vector3 place = m_SegmentStart + (to - m_SegmentStart) * m_Progress;
    if (m_pMovement) m_pMovement->ClearLadderMode();
    g_pEnginePhysics->SetVelocity(m_hObject, Vector3());
    g_pEnginePhysics->TeleportObject(m_hObject, place);
    Vector3 standing;
    g_pEngine->GetObjectPos(m_hObject, &standing);
    if ((standing - place).Length() > 0.1f) g_pEnginePhysics->TeleportObject(m_hObject, place, 1);
    m_Position = place;
    m_CommandFlags = kCmdForwardMoving | ((point.flags & TRAIL_CROUCH) ? kCmdCrouch : 0) |
                     ((point.flags & TRAIL_RUN) ? kCmdRun : 0);
    const Vector3 look = FlatDirection(m_SegmentStart, to);
    if (look.Length() > 0.0f) {
        m_LookDirection = look;
        Rotation facing;
        g_pEngineMath->RotationFromVectors(&facing, look, Vector3(0.0f, 1.0f, 0.0f));
        g_pEngine->SetObjectRotationTo(m_hObject, facing);
    }
    if (m_Progress < 1.0f) return;
    m_SegmentStart = to;
    m_Progress = carry;
    ++m_TrailRead;
    if (m_TrailRead < m_TrailCount) m_ProgressPerTick = TickProgress(m_SegmentStart, Trail()[m_TrailRead]);
}

// On a ladder point the follower climbs with the movement step; a ladder
// point without a ladder volume near is walked like any other.
void aiPlayer::StepTrailLadder(const TrailPoint& point) {
    const Vector3 to(point.x, point.y, point.z);
    if (!m_Climbing) {
        const CharacterBase* followed = CharacterOf(m_hFollowed);
        m_ClimbUp = followed && PositionOf(*followed).y > m_Position.y;
        if (HandleClimbable()) {
            g_pEnginePhysics->TeleportObject(m_hObject, to, 1);
            m_Position = to;
        }
    }
    if (!m_Climbing) {
        StepTrailGround(point);
        return;
    }
    m_LookDirection = m_ClimbDirection;
    const bool beyond = m_ClimbUp ? m_Position.y > to.y : m_Position.y < to.y;
    if (std::fabs(to.y - m_Position.y) <= point.radius || beyond) {
        m_SegmentStart = to;
        m_Progress = 0.0f;
        ++m_TrailRead;
        if (m_TrailRead < m_TrailCount) m_ProgressPerTick = TickProgress(m_SegmentStart, Trail()[m_TrailRead]);
    }
    ClearActions();
    const bool strafing = KeepOnLadder(kTrailLadderHalfWidth);
    uint32_t command = kCmdForwardMoving;
    if (HasAction(ACTION_STRAFE_LEFT)) command |= kCmdStrafeLeft;
    if (HasAction(ACTION_STRAFE_RIGHT)) command |= kCmdStrafeRight;
    if ((point.flags & TRAIL_RUN) && !strafing) command |= kCmdRun;
    m_CommandFlags = command;
    m_LastTick = ServerTime();
    m_Leftover = 0.0f;
    if (m_pMovement) {
        Rotation view;
        g_pEngineMath->RotationFromVectors(&view, m_ClimbDirection, Vector3(0.0f, 1.0f, 0.0f));
        const uint32_t kinds = m_pVolumeQuery ? m_pVolumeQuery->m_Mask : 0;
        m_pMovement->Update(m_CommandFlags, kinds, g_pEngine->GetFrameTime(), &view, this);
    }
}

// ---------------------------------------------------------------------------
// Making way and grenades

// Hostages and VIPs step half the look-ahead distance off the pusher's line
// of sight, to the side they stand on (the other when a wall is in the way),
// and back off facing the pusher.
void aiPlayer::MakeWayNonBot(ObjectHandle pusher) {
    if (m_AiKind != AITYPE_HOSTAGE && m_AiKind != AITYPE_VIP) return;
    if (pusher == nullptr || g_pEngine->HandleToObject(pusher) == nullptr) return;
    const float now = ServerTime();
    if (m_State == AISTATE_LEAVE_ZONE || m_State == AISTATE_GOTO_SECTOR) {
        m_LeaveZoneStep = now + kLeaveZoneDelay;
        return;
    }
    Rotation rotation;
    Vector3 origin, forward, right;
    g_pEngine->GetObjectRotation(pusher, &rotation);
    g_pEngine->GetObjectPos(pusher, &origin);
    g_pEngineMath->GetRotationVectors(rotation, &right, nullptr, &forward);
    const Vector3 normal = FlatDirection(Vector3(), right);
    Vector3 step = FlatSide(m_Position, origin, origin + forward * kPusherLine) >= 0.0f ? normal : Negated(normal);
    if (!StepAside(&step)) return;  // walled in both ways: it stays as it was
    m_State = AISTATE_MAKE_WAY;
    m_MakeWayUntil = now + kMakeWayTime;
    m_MakeWayDirection = Negated(step);
}

void aiPlayer::StepMakeWay() {
    if (ServerTime() >= m_MakeWayUntil) {
        m_State = AISTATE_IDLE;
        ApplyControls(nullptr, 1.0f);
        return;
    }
    SetAction(ACTION_BACK);
    ApplyControls(&m_MakeWayDirection, 0.5f);
}

void aiPlayer::OnGrenadeNear(ObjectHandle grenade) {
    const auto* projectile = dynamic_cast<const GrenadeBase*>(g_pEngine->HandleToObject(grenade));
    if (projectile == nullptr || m_Rescued || m_Evading) return;
    if (m_State == AISTATE_GOTO_SECTOR || m_State == AISTATE_LEAVE_ZONE || m_State == AISTATE_EVADE_GRENADE) return;
    if (projectile->m_Kind != 0 && projectile->m_Kind != 3 && projectile->m_Kind != 7) return;
    const ObjectHandle thrower = projectile->m_hLauncher;
    if (thrower && thrower == m_hObject) return;
    if (thrower && thrower == m_hLeader) return;
    if (const Actor* leader = ActorOf(m_hLeader); thrower && leader && leader->m_Followers.IndexOf(thrower) >= 0) return;
    if (thrower && m_Followers.IndexOf(thrower) >= 0) return;
    if (IsBot()) {
        EvadeGrenade(grenade);
        return;
    }
    // Only hostages and VIPs run: the other kinds have no flight step, and
    // the state would hold them for good (an ordered walk, animation or fire
    // order cut and never answered, an officer off his rounds).
    if (m_AiKind != AITYPE_HOSTAGE && m_AiKind != AITYPE_VIP) return;
    // The flight is its state alone: a flight cut short by a leader, a touch
    // or a scare leaves nothing behind that would turn later grenades away.
    SetLeader(nullptr, 0);
    m_State = AISTATE_EVADE_GRENADE;
    m_Grenade.Set(projectile);
    m_Blocked = 0;
}

void aiPlayer::FleeGrenade() {
    const GrenadeBase* projectile = m_Grenade.Get();
    Vector3 at;
    if (projectile) g_pEngine->GetObjectPos(m_Grenade.m_hObject, &at);
    if (projectile == nullptr || !projectile->m_Live || (at - m_Position).Length() > kHearingRange) {
        m_State = AISTATE_IDLE;
        m_Grenade.Clear();
        ApplyControls(nullptr, 1.0f);
        return;
    }
    Vector3 away = FlatDirection(at, m_Position);
    if (away.Length() == 0.0f) away = FlatDirection(Vector3(), m_Forward);
    const Vector3 ahead = m_EyePosition + away * (m_LookAheadDistance * 0.5f);
    if (m_PerceptionTick && WorldModelAlong(m_EyePosition, ahead, m_hObject) != nullptr) m_Blocked = 1;
    if (m_Blocked) {
        ApplyControls(nullptr, 1.0f);
        return;
    }
    SetAction(ACTION_FORWARD);
    SetAction(ACTION_RUN);
    ApplyControls(&away, 0.5f);
}

bool aiPlayer::ProbeAhead() {
    return WorldModelAlong(m_EyePosition, m_EyePosition + m_Forward * (m_LookAheadDistance * 0.5f), m_hObject) != nullptr;
}

bool FirstHitAlong(const Vector3& from, const Vector3& to, ObjectHandle self, ObjectHandle* hit) {
    SegmentQuery query;
    query.m_From = from;
    query.m_To = to;
    query.m_FilterFn = &UTIL_RayFilterNotSelf;
    query.m_pUserData = self;
    SegmentHit result;
    const bool met = g_pEngine->IntersectSegment(query, &result);
    *hit = met ? result.m_hObject : nullptr;
    return met;
}

ObjectHandle WorldModelAlong(const Vector3& from, const Vector3& to, ObjectHandle self) {
    ObjectHandle hit = nullptr;
    if (!FirstHitAlong(from, to, self, &hit) || hit == nullptr) return nullptr;
    uint32_t type = 0;
    if (g_pEngineCommon->GetObjectType(hit, &type) != RESULT_OK || type != kWorldModelType) return nullptr;
    return hit;
}
