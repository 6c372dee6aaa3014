// The AI character's frame: the engine update that keeps its body, life
// state and animation in step, the think step (perception, the behaviour of
// its kind, courage, speech), the sight tests and ApplyControls, the one
// place where desired actions become the command word and the view.
#include <algorithm>
#include <cmath>

#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "object/ai_services.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint32_t kCmdJump = 0x10;
constexpr uint32_t kCmdRun = 0x200;
constexpr uint32_t kCmdMoving = 0x800;
constexpr uint32_t kCmdMovementBits = 0x1 | 0x2 | 0x10 | 0x20 | 0x40;
constexpr uint32_t kCharacterMark = 0x4;  // user flag the sight filter passes
constexpr uint32_t kLiveFlags0 = 0x8B3C81 | 0x33082;
constexpr uint32_t kPlacedClearedFlags0 = OF_GRAVITY | OF_SOLID | OF_RAY_HIT;
constexpr uint32_t kDeadClearedFlags0 = OF_SOLID | OF_TOUCH_NOTIFY;
constexpr float kSurvivalPeriod = 30.0f;
constexpr double kRandomScale = 2.3283064365386963e-10;  // 2^-32
constexpr uint32_t kReplyFlags = 128;  // the character's answers to its orderers

// Each desired action's command bit.
constexpr uint32_t kActionBits[kAiActionCount] = {
    0x1,    0x2,    0x4,    0x8,    0x10,    0x20,    0x40,     0x80, 0x200, 0x400,
    0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0,        0x400000, 0,
};

// A uniform whole number in low..high.
int32_t RandomBetween(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(UTIL_Random() * kRandomScale * static_cast<double>(high - low + 1));
}

// The sight filter: everything but the looker and characters other than the target.
struct SightQuery {
    ObjectHandle self;
    ObjectHandle target;
};
bool SightObjectFilter(ObjectHandle object, void* user) {
    const auto* query = static_cast<const SightQuery*>(user);
    if (object == query->self) return false;
    if (object == query->target) return true;
    return (g_pEngine->GetObjectUserFlags(object) & kCharacterMark) == 0;
}

CharacterBase* CharacterOf(ObjectHandle object) {
    return object ? dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object)) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine update

void aiPlayer::OnUpdate() {
    if (m_hObject == nullptr || g_pEngine == nullptr) return;
    g_pEngine->SetNextUpdate(m_hObject, kUpdateInterval);
    // The head-pitch bias and the animation controller read the AI's own view.
    GetViewAngles(&m_Pitch, &m_Yaw);
    UpdateHealth();
    if (m_LifeState == 2 || m_LifeState == 8) return;
    UpdateAI();
    if (m_LifeState == 7) return;

    m_PreviousPosition = m_Position;
    g_pEngine->GetObjectPos(m_hObject, &m_Position);
    if (m_pNodeControl) m_pNodeControl->Update();
    if (m_pVolumeQuery) {
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hObject, &dims);
        m_pVolumeQuery->Recheck(m_Position, m_Position - dims, m_Position + dims);
    }
    if (m_LifeState == 3 && !m_Removed) Think();
    // A line goes on playing on the clients while the speaker lies down (a
    // lying pose) or after it has left play (brought out): it still ends
    // after its length and is answered. A death has ended it already.
    else UpdateSpeech();
    if (m_LifeState == 3) {
        if (m_State != AISTATE_FOLLOW_LEADER) RunMovementStep();
        if (m_Overlap) {
            m_Overlap = 0;
            ChangeObjectFlags(m_hObject, 0, OF_SOLID, 0);
        }
    }
    SendStateMessage();
    if (!(m_AiKind == AITYPE_SCRIPTED && m_ScriptedAnimation)) UpdateAnimation();
    UpdateFade();
}

// Walking and following look along their way; everything else along the view.
Rotation aiPlayer::MovementView() const {
    if (m_State != AISTATE_FOLLOW_LEADER && m_State != AISTATE_GOTO) return m_ViewRotation;
    Rotation view;
    g_pEngineMath->RotationFromVectors(&view, m_Climbing ? m_ClimbDirection : m_LookDirection, Vector3(0.0f, 1.0f, 0.0f));
    return view;
}

void aiPlayer::RunMovementStep() {
    if (m_pMovement == nullptr) return;
    const Rotation view = MovementView();
    const uint32_t kinds = m_pVolumeQuery ? m_pVolumeQuery->m_Mask : 0;
    m_pMovement->Update(m_CommandFlags, kinds, g_pEngine->GetFrameTime(), &view, this);
}

// The 0.5 s clock runs in every state; only walking and following report.
void aiPlayer::SendStateMessage() {
    const float now = ServerTime();
    if (now < m_StateMessageClock) return;
    m_StateMessageClock = now + kStateMessageInterval;
    if (m_State != AISTATE_FOLLOW_LEADER && m_State != AISTATE_GOTO) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteVector(m_Position);
        SendServerMessage(message, MID_AI_STATE, nullptr, 1);
    }
}

// ---------------------------------------------------------------------------
// Life states

void aiPlayer::UpdateAI() {
    if (m_LifeState != m_LastSeenLifeState) {
        const int32_t before = m_LastSeenLifeState;
        m_LastSeenLifeState = m_LifeState;
        if (m_LifeState == 3 && (before == 5 || before == 6) && IsBot()) RestockLoadout();
        // Revived: the AI starts afresh, the kit stays as the body carried it.
        if (m_LifeState == 3 && before == 4 && IsBot()) ResetAiState();
        EnterLifeState(m_LifeState);
    }
    switch (m_LifeState) {
        case 3:
            ExpireAttackers();
            break;
        case 4:
            if (m_pAnimController && m_pAnimController->m_StandUpPlaying) {
                if (!m_pAnimController->ConsumeAnimDone()) break;
                SetLifeState(3);
                SetPosition(m_Position);
                if (m_AiKind == AITYPE_POLICE && m_NoGun && m_pAnimController) m_pAnimController->SetIdleAnim(-1);
                break;
            }
            if (m_BleedOutTimer.m_Active && m_BleedOutTimer.HasRunOut()) {
                m_BleedOutTimer.m_Active = 0;
                ReleaseItemsWhenDown();
            }
            break;
        case 5:
            if (!m_pAnimController || !m_pAnimController->IsAnimDone()) break;
            if (IsBot() && !m_GibFlag)
                Incapacitate();
            else
                SetLifeState(6);
            break;
        default:
            break;
    }
}

void aiPlayer::EnterLifeState(int32_t state) {
    switch (state) {
        case 3:
            if (IsBot()) ChooseHeldItem();
            ChangeObjectFlags(m_hObject, 0, kLiveFlags0, 0);
            // A bot never passes a player's spawn: it becomes a target here.
            if (IsBot()) ChangeUserFlags(m_hObject, UF_DAMAGEABLE | UF_CHARACTER_MARKS, UF_SHOTS_PASS);
            m_Removed = 0;
            SetLifeState(3);
            aiWorldManager::OnActorRemoved(this);
            aiWorldManager::OnActorSpawned(this);
            SendDeathNotice();
            break;
        case 4:
            if (IsBot() && !aiWorldManager::IsWounded(this)) ReleaseItemsWhenDown();
            SetLifeState(4);
            // The clients show a body that is down (named, on the detector, its blood pool).
            SendDeathNotice();
            break;
        case 5:
            // The kill told the clients already: a second notice played the death sound twice.
            SetLifeState(5);
            ChangeObjectFlags(m_hObject, 0, 0, OF_SOLID);
            break;
        case 6: {
            // The body stops being solid before a respawn could make it solid again.
            ChangeObjectFlags(m_hObject, 0, 0, kDeadClearedFlags0);
            if (!IsBot() || m_pTeamObject == nullptr) break;
            CreateLoadout();
            // The life's pay comes before the next spawn: a bot brought
            // straight into play there buys at once, with it.
            const float lifeStart = m_SpawnTime;
            const auto periods = static_cast<int32_t>(std::trunc((ServerTime() - lifeStart) / kSurvivalPeriod));
            if (lifeStart != 0.0f && m_pClassRow) {
                if (periods != 0) AddCash(m_pClassRow->m_StoredValue * periods);
                AddCashSilently(m_pClassRow->m_RoundCash);
            }
            m_pTeamObject->SpawnPlayer(this);
            break;
        }
        case 7:
        case 8:
            if (m_pAnimController && m_hObject) {
                const bool unarmed = m_AiKind == AITYPE_HOSTAGE || m_AiKind == AITYPE_VIP || m_AiKind == AITYPE_CIVILIAN;
                m_pAnimController->Init(m_hObject, m_pMovement, this, unarmed ? AnimController::kHostageClass : 0);
            }
            SendDeathNotice();
            break;
        case 10:
        case 11:
            m_PreviousLifeState = 10;
            // Placed, every client holds the head level until it is sent a
            // pitch again: so does the hit-test pose, and the next pitch of the
            // new life counts as changed.
            if (m_pNodeControl) m_pNodeControl->LevelLook();
            m_LastSentPitch = 0.0f;
            SendDeathNotice();
            if (IsBot()) BuyLoadout();
            m_Velocity = Vector3();
            g_pEngine->SetObjectVelocity(m_hObject, m_Velocity);
            ChangeObjectFlags(m_hObject, 0, 0, kPlacedClearedFlags0);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Think

void aiPlayer::Think() {
    ClearActions();
    Perceive();
    if (m_PerceptionTick && m_LifeState == 3 && aiWorldManager::IsOutsideWorld(m_Position)) {
        Kill(nullptr, kDamageSourceNone, 0);
        return;
    }
    switch (m_AiKind) {
        case AITYPE_BOT: RunStateMachine(); break;
        case AITYPE_HOSTAGE:
            ThinkHostage();
            UpdateCourage();
            CheckHostageRescued();
            break;
        case AITYPE_VIP:
            ThinkVIP();
            UpdateCourage();
            CheckVIPEscaped();
            break;
        case AITYPE_SYMPATHIZER:
        case AITYPE_POLICE: ThinkArmedNPC(); break;
        case AITYPE_SCRIPTED: ThinkScripted(); break;
        default: break;
    }
    // The trail's clock runs only while the trail is walked: time spent
    // attending, stepping aside or fighting would else be walked off at once,
    // a point a frame, when the follow goes on. The walk goes on from where
    // the body stands, not from the spot on the trail it was moved off.
    if (m_State != AISTATE_FOLLOW_LEADER) {
        m_LastTick = ServerTime();
        m_Leftover = 0.0f;
        m_SegmentStart = m_Position;
        m_Progress = 0.0f;
        if (m_TrailRead >= 0 && m_TrailRead < m_TrailCount)
            m_ProgressPerTick = TickProgress(m_SegmentStart, Trail()[m_TrailRead]);
    }
    // The stuck watch counts walking frames only: a walker that stood to
    // fight or attend and sets off from there again was not stuck.
    if (m_State != AISTATE_GOTO && m_State != AISTATE_GOTO_SECTOR) m_StuckActive = 0;
    UpdateSpeech();
}

// Rebuilt every 0.12 s: live and incapacitated characters within sight
// distance of the eye, in the player list's order, at most 32.
void aiPlayer::Perceive() {
    const float now = ServerTime();
    if (!(now > m_NextPerception)) {
        m_PerceptionTick = 0;
        return;
    }
    m_NearbyCount = 0;
    const float sight = aiWorldManager::GetBotSight();
    const float sightSquared = sight * sight;
    for (CharacterBase* other = ObjectLists::NextPlayer(nullptr); other && m_NearbyCount < kMaxNearby;
         other = ObjectLists::NextPlayer(other)) {
        if (other == this) continue;
        const int32_t life = other->GetLifeState();
        if ((life != 3 || !aiWorldManager::IsInPlay(other)) && life != 4) continue;
        Vector3 position;
        other->GetPosition(&position);
        const Vector3 offset = position - m_EyePosition;
        if (!(offset.Dot(offset) < sightSquared)) continue;
        m_Nearby[m_NearbyCount++] = other->GetEngineObject();
    }
    m_PerceptionTick = 1;
    m_NextPerception = now + kPerceptionInterval;
}

int32_t aiPlayer::GetNearbyCharacters(ObjectHandle* out, int32_t capacity) const {
    const int32_t count = std::min(capacity, m_NearbyCount);
    for (int32_t i = 0; i < count; ++i) out[i] = m_Nearby[i];
    return count < 0 ? 0 : count;
}

// Scared hostages and VIPs drop their leader; courage grows back by one every 0.1 s.
void aiPlayer::UpdateCourage() {
    // Courage waits while the character backs out of a no-hostage zone: a
    // scare there would cut the walk short and leave it inside, not solid.
    if (m_State == AISTATE_LEAVE_ZONE) return;
    const float now = ServerTime();
    if (m_Courage <= 0.0f) {
        m_Courage = m_MaxCourage;
        SetLeader(nullptr, 0);
        if (m_CanBeScared) {
            m_State = AISTATE_PAUSE;
            m_PauseUntil = now + 5.0f + static_cast<float>(RandomBetween(-21, 20)) * 0.05f;
        }
    }
    if (now >= m_NextCourageTick) {
        m_NextCourageTick = now + 0.1f;
        m_Courage = std::min(m_Courage + 1.0f, m_MaxCourage);
    }
}

void aiPlayer::OnGunshotHeard(float distance) {
    if (m_AiKind == AITYPE_BOT || m_IsInvincible || m_Rescued || !m_CanBeScared) return;
    const float n = static_cast<float>(RandomBetween(-21, 20));
    m_Courage -= 7.0f * (1.0f - distance / kHearingRange) + 0.3f + 0.003f * n;
}

void aiPlayer::UpdateSpeech() {
    if (!m_Speaking) return;
    const float now = ServerTime();
    m_SpeechRemaining = m_SpeechLength - (now - m_SpeechStart);
    if (now - m_SpeechStart < m_SpeechLength) return;
    m_Speaking = 0;
    // Forgotten before the reply: an orderer that answers with the next line keeps it.
    const ObjectHandle orderer = m_hSpeechOrderer;
    m_hSpeechOrderer = nullptr;
    if (orderer && g_pEngine->HandleToObject(orderer)) {
        if (EngineMessage* message = NewServerMessage()) {
            g_pEngine->SendToObject(message, MID_SPEECH_DONE, m_hObject, orderer, kReplyFlags);
            message->Release();
        }
    }
}

// ---------------------------------------------------------------------------
// Controls and view

void aiPlayer::ApplyControls(const Vector3* direction, float turnRate) {
    uint32_t command = 0;
    for (uint32_t action = 0; action < kAiActionCount; ++action)
        if (m_Desired & (1u << action)) command |= kActionBits[action];
    if (command & kCmdJump) {
        const bool footing = m_pMovement && (m_pMovement->GetGroundState() || m_pMovement->IsOnLadder());
        if (footing)
            m_JumpState = 3;
        else
            command &= ~kCmdJump;
    }
    if (m_Hurry) command |= kCmdRun;
    if (command & kCmdMovementBits) command |= kCmdMoving;
    m_CommandFlags = command;
    if (HasAction(ACTION_FACE_STORED) && m_hObject) {
        g_pEngine->SetObjectRotationTo(m_hObject, m_FacingRotation);
        m_ViewRotation = m_FacingRotation;
    }
    // A zero or non-finite heading (a target straight above, an aim point at
    // the eye) would turn the view to NaN: the view stays as it is.
    const bool usable = direction && std::isfinite(direction->x) && std::isfinite(direction->y) &&
                        std::isfinite(direction->z) && direction->Length() > 1e-6f;
    if (usable && m_hObject) {
        Rotation target;
        g_pEngineMath->RotationFromVectors(&target, *direction, Vector3(0.0f, 1.0f, 0.0f));
        if (HasAction(ACTION_FULL_TURN)) turnRate = 1.0f;
        if (turnRate < 1.0f) g_pEngine->BlendRotations(&target, m_ViewRotation, target, turnRate);
        g_pEngine->SetObjectRotationTo(m_hObject, target);
        m_ViewRotation = target;
    }
    ProcessCommands();
}

// Characters other than bots report a level head; bots look where their
// state has them look.
void aiPlayer::GetViewAngles(float* pitch, float* yaw) const {
    float p = 0.0f, y = 0.0f;
    if (m_AiKind == AITYPE_BOT && g_pEngineMath) {
        Rotation view = m_ViewRotation;
        const bool chasing = m_State == AISTATE_CHASE && m_hChaseTarget;
        const bool attacking = (m_State == AISTATE_ATTACK || m_State == AISTATE_SHOOT_AT) && m_hAttackTarget;
        if (chasing || attacking || m_State == AISTATE_USE_OBJECT) {
            view = m_AimRotation;
        } else if (m_State == AISTATE_CLIMB) {
            g_pEngineMath->RotationFromVectors(&view, m_ClimbDirection, Vector3(0.0f, 1.0f, 0.0f));
        } else if (m_State == AISTATE_USE_ITEM || m_State == AISTATE_THROW_GRENADE) {
            g_pEngineMath->RotationFromVectors(&view, m_Forward + Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
        }
        UTIL_RotationToPitchYaw(view, &p, &y);
    }
    if (pitch) *pitch = p;
    if (yaw) *yaw = y;
}

// A bot's or armed character's gun fires along its view: its aim, pitch
// included, while it shoots at a target, attacking or (a bot) chasing; the
// body's flat forward would pass over a target below the eye, and a chaser's
// runs along its route, not at the target.
void aiPlayer::GetForward(Vector3* out) const {
    const bool aiming = ((m_State == AISTATE_ATTACK || m_State == AISTATE_SHOOT_AT) && m_hAttackTarget) ||
                        (m_State == AISTATE_CHASE && m_hChaseTarget);
    const bool shooter = m_AiKind == AITYPE_BOT || m_AiKind == AITYPE_SYMPATHIZER || m_AiKind == AITYPE_POLICE;
    if (shooter && aiming && g_pEngineMath) {
        g_pEngineMath->GetRotationVectors(m_AimRotation, nullptr, nullptr, out);
        return;
    }
    Actor::GetForward(out);
}

bool aiPlayer::CanSeeTarget(ObjectHandle object, float minCos) {
    if (object == nullptr || g_pEngine->HandleToObject(object) == nullptr) return false;
    Vector3 point;
    g_pEngine->GetObjectPos(object, &point);
    return SightTo(object, point, minCos);
}

bool aiPlayer::IsCharacter(ObjectHandle object, float minCos) {
    if (!UTIL_IsExactClass(object, "Player") && !UTIL_IsExactClass(object, "aiPlayer")) return false;
    CharacterBase* character = CharacterOf(object);
    if (character == nullptr) return false;
    Vector3 eye;
    character->GetEyePosition(&eye);
    return SightTo(object, eye, minCos);
}

// The cone test first, then one segment that must stop on the target.
bool aiPlayer::SightTo(ObjectHandle object, const Vector3& point, float minCos) {
    Vector3 direction = point - m_EyePosition;
    const float length = direction.Length();
    if (!(length > 0.0f)) return false;
    direction = direction * (1.0f / length);
    const float dot = direction.Dot(m_Forward);
    if (!(dot >= minCos && dot <= 1.0f + 1e-5f)) return false;
    SightQuery sight{m_hObject, object};
    SegmentQuery query;
    query.m_From = m_EyePosition;
    query.m_To = point;
    query.m_FilterFn = &SightObjectFilter;
    query.m_PolyFilterFn = &UTIL_PolyFilterOpaque;
    query.m_pUserData = &sight;
    m_SightFilterTarget = 1;
    SegmentHit hit;
    const bool seen = g_pEngine->IntersectSegment(query, &hit) && hit.m_hObject == object;
    m_SightFilterTarget = 0;
    return seen;
}

bool aiPlayer::AimAtTarget(ObjectHandle object, float minCos) {
    if (object == nullptr || HasAction(ACTION_RELOAD)) return false;
    // A gun reloading or still coming up is busy.
    if (const GunBase* gun = dynamic_cast<const GunBase*>(m_Inventory.GetItem(m_Inventory.GetCurrentSlot())))
        if (gun->m_Reloading || ServerTime() < gun->m_ReadyTime) return false;
    if (g_pEngine->HandleToObject(object) == nullptr) return false;
    Vector3 point;
    g_pEngine->GetObjectPos(object, &point);
    Vector3 direction = point - m_EyePosition;
    direction.SetLength(1.0f);
    Vector3 forward;
    g_pEngineMath->GetRotationVectors(m_AimRotation, nullptr, nullptr, &forward);
    const float dot = direction.Dot(forward);
    return dot >= minCos && dot <= 1.01f;
}

void aiPlayer::CheckOverlap(CharacterBase* other) {
    if (other == nullptr || other == this) return;
    const int32_t life = other->GetLifeState();
    if (life != 3 && life != 5) return;
    const ObjectHandle object = other->GetEngineObject();
    if (object == nullptr || m_hObject == nullptr) return;
    Vector3 ownDims, otherDims, otherPosition;
    g_pEngine->GetObjectDims(m_hObject, &ownDims);
    g_pEngine->GetObjectDims(object, &otherDims);
    other->GetPosition(&otherPosition);
    const Vector3 a0 = m_Position - ownDims, a1 = m_Position + ownDims;
    const Vector3 b0 = otherPosition - otherDims, b1 = otherPosition + otherDims;
    if (a0.x < b1.x && a1.x > b0.x && a0.y < b1.y && a1.y > b0.y && a0.z < b1.z && a1.z > b0.z) {
        m_Overlap = 1;
        ChangeObjectFlags(m_hObject, 0, 0, OF_SOLID);
    }
}

void aiPlayer::FireWhenReady() {
    if (ServerTime() > m_ReactionEnd) SetAction(ACTION_FIRE);
}
