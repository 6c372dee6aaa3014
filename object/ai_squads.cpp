// The bot's idle hub, its squad (a leader and at most two bot followers),
// holding at a goal with the squad watching the sides, attending whoever it
// reached, the joiner that takes the human as its leader, and the medic's
// search for patients and its healing.
#include <algorithm>
#include <cmath>

#include "common/engine_binding.h"
#include "common/item_base.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/object_lists.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

constexpr int32_t kRadioInPosition = 14;
constexpr int32_t kRadioYes = 18;
constexpr int32_t kRadioNo = 19;
constexpr int32_t kRecon = 1;
constexpr int32_t kSniper = 3;
constexpr int32_t kMedic = 4;
constexpr ItemId kMedicPack = 68;
constexpr uint32_t kCmdCrouch = 0x80;
constexpr uint32_t kCmdMoving = 0x800;
constexpr float kHoldProbe = 150.0f;
constexpr float kHealReach = 150.0f;
constexpr float kPatientRange = 600.0f;
constexpr float kJoinRange = 600.0f;
constexpr float kAnyDirection = -1.0f;
constexpr float kSlowTurn = 0.05f;
constexpr int32_t kMaxFollowers = ObjectLists::kMaxPlayers;  // every character could follow one

template <class T>
T* Resolve(ObjectHandle object) {
    return object && g_pEngine ? dynamic_cast<T*>(g_pEngine->HandleToObject(object)) : nullptr;
}

Vector3 PositionOf(const CharacterBase& c) {
    Vector3 at;
    c.GetPosition(&at);
    return at;
}

void Radio(aiPlayer* speaker, int32_t index) { ServerSoundUtil::SendRadioMessage(true, index, speaker); }

bool HoldsMedicPack(aiPlayer& bot) {
    ItemBase* item = nullptr;
    bot.m_Inventory.GetCurrentItem(&item);
    return item && item->GetItemId() == kMedicPack;
}

bool LeaderCrouches(const aiPlayer& bot) {
    const auto* leader = Resolve<CharacterBase>(bot.m_hLeader);
    return leader && (leader->GetCommandFlags() & kCmdCrouch);
}

bool Healable(const CharacterBase* c) {
    const auto* actor = dynamic_cast<const Actor*>(c);
    return actor && actor->CanBeHealed();
}

bool IsSniperBot(const CharacterBase& c) { return c.IsBot() && c.GetSpecialty() == kSniper; }

// A medic healed back to full takes its weapon again: with the pack in hand it
// takes up no fight.
void PutPackAwayWhenHealed(aiPlayer& medic) {
    if (HoldsMedicPack(medic)) medic.SelectBestWeapon();
}

}  // namespace

// ---------------------------------------------------------------------------
// The hub

void aiPlayer::OnStateIdle() {
    const float now = ServerTime();
    if (m_ChaseNode >= 0) {
        m_PendingEvents = AIEVENT_CHASE;
    } else if (m_hAttackTarget && g_pEngine->HandleToObject(m_hAttackTarget)) {
        m_PendingEvents = 0;
        Engage(m_hAttackTarget, m_AimAtEye);
        // A fight the bot cannot take up (a knife against an enemy on another
        // floor, the medic pack in hand) is let go: kept, it would be tried
        // again at every step and the bot would stand here for good.
        if (m_PendingEvents == 0) m_hAttackTarget = nullptr;
    } else if ((!(now - m_HoldStart > m_GoalWait) || m_HoldOpen) && m_GoalNode < 0) {
        // A hold that a fight cut short and that ran out meanwhile still ends
        // (at once): its end gives a task bot its next step.
        m_PendingEvents = 0;
        HoldAtGoal(m_FacingRotation, std::max(0.0f, m_GoalWait - (now - m_HoldStart)));
    } else if (m_Following) {
        m_PendingEvents = AIEVENT_FOLLOW;
    } else if (m_GoalNode >= 0) {
        m_PendingEvents = AIEVENT_GOTO;
    } else if (Resolve<CharacterBase>(m_hTouchedBy)) {
        m_PendingEvents = AIEVENT_ATTEND;
    } else {
        if (m_hUseTarget && !m_HoldsUseTarget) {
            DropUseTarget();
            aiWorldManager::ReleaseBot(this);
        }
        if (GetSpecialty() == kMedic) {
            if (MedicFindPatient()) return;
            if (CanBeHealed()) {
                SelectMedicPack();
                if (LeaderCrouches(*this)) SetAction(ACTION_CROUCH);
                SetAction(ACTION_BIT_10000);
            } else {
                PutPackAwayWhenHealed(*this);
            }
        }
        ApplyControls(nullptr, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Squads

// Refusals come first and leave the bot as it was: following on, in its
// leader's list, saying only NO.
void aiPlayer::SetLeaderBot(ObjectHandle leader, int32_t speak) {
    auto* next = Resolve<Actor>(leader);
    if (next == this) next = nullptr;
    const bool same = next && m_Following && leader == m_hLeader;
    const bool stop = next == nullptr || same;
    if (!stop) {
        if (next->GetTeam() != GetTeam() || (next->m_Followers.Count() > 1 && GetSpecialty() != kMedic) ||
            GetSpecialty() == kSniper) {
            Radio(this, kRadioNo);
            return;
        }
    }
    if (auto* current = Resolve<Actor>(m_hLeader)) {
        current->m_Followers.Remove(m_hObject);
        ObjectHandle others[kMaxFollowers] = {};
        const int32_t count = std::min(current->m_Followers.Count(), kMaxFollowers);
        for (int32_t i = 0; i < count; ++i) others[i] = static_cast<ObjectHandle>(current->m_Followers.GetAt(i));
        for (int32_t i = 0; i < count; ++i)
            if (auto* follower = Resolve<aiPlayer>(others[i])) {
                follower->m_hTouchedBy = nullptr;
                if (follower->IsBot()) follower->RaiseEvent(AIEVENT_DONE);
            }
    }
    if (stop) {
        if (same) Radio(this, kRadioInPosition);
        m_Following = 0;
        m_hLeader = nullptr;
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    m_hLeader = nullptr;
    m_Following = 0;
    if (next->m_Followers.Count() > 1) {
        if (auto* second = Resolve<aiPlayer>(static_cast<ObjectHandle>(next->m_Followers.GetAt(1))))
            second->SetLeader(nullptr, 1);
        else
            next->m_Followers.Remove(next->m_Followers.GetAt(1));
    }
    const bool ownFollower = m_Followers.IndexOf(leader) >= 0;
    if (m_Followers.Count() > 0) aiWorldManager::HandOverFollowers(this);
    if (ownFollower) return;
    next->m_Followers.Insert(m_hObject);
    if (speak) Radio(this, kRadioYes);
    // The leader is named before the release: a hunter or cover slot given up
    // goes to another bot, never back to this one, a follower now.
    m_hLeader = leader;
    StopAll();
    aiWorldManager::ReleaseBot(this);
    m_SeenAhead = 0;
    m_FirstPointPending = 1;
    m_Following = 1;
    RaiseEvent(AIEVENT_FOLLOW);
    m_hWatched = nullptr;
}

void aiPlayer::ClearTouch() {
    m_hTouchedBy = nullptr;
    RaiseEvent(AIEVENT_DONE);
}

void aiPlayer::OnStateFollowLeader() {
    // A leader now on the other side (a team change split the squad) is let go too.
    const auto* leader = Resolve<CharacterBase>(m_hLeader);
    if (!m_Following || leader == nullptr || leader->GetTeam() != GetTeam()) {
        SetLeader(nullptr, 0);
        return;
    }
    if (GetSpecialty() == kMedic && HoldsMedicPack(*this)) SelectBestWeapon();
    if (GetSpecialty() == kRecon) SelectDetector();
    FollowTrail(m_TrailTarget);
}

// ---------------------------------------------------------------------------
// Holding

void aiPlayer::HoldAtGoal(const Rotation& facing, float time) {
    m_GoalNode = -1;
    m_FacingRotation = facing;
    m_GoalWait = time;
    m_HoldStart = ServerTime();
    m_HoldOpen = 1;
    RaiseEvent(AIEVENT_HOLD);
}

void aiPlayer::ArriveAtGoal() {
    ObjectHandle followers[kMaxFollowers] = {};
    const int32_t count = std::min(m_Followers.Count(), kMaxFollowers);
    for (int32_t i = 0; i < count; ++i) followers[i] = static_cast<ObjectHandle>(m_Followers.GetAt(i));
    for (int32_t i = 0; i < count; ++i)
        if (auto* follower = Resolve<aiPlayer>(followers[i]); follower && follower->IsBot() && follower->GetSpecialty() != kMedic)
            follower->HoldAtGoal(m_FacingRotation, m_GoalWait);
    m_GoalNode = -1;
    m_HoldStart = ServerTime();
    m_HoldOpen = 1;
    RaiseEvent(AIEVENT_HOLD);
}

// Followers watch the sides of the hold facing: each looks against the side
// axis, the last of the list along it, so the first two look apart.
void aiPlayer::OnStateHold() {
    if (GetSpecialty() == kRecon) SelectDetector();
    if (GetSpecialty() == kMedic && CanBeHealed()) {
        SelectMedicPack();
        if (LeaderCrouches(*this)) SetAction(ACTION_CROUCH);
        SetAction(ACTION_BIT_10000);
        ApplyControls(nullptr, 1.0f);
    } else if (GetSpecialty() == kMedic) {
        PutPackAwayWhenHealed(*this);
    }
    if (ServerTime() - m_HoldStart >= m_GoalWait) {
        if (m_Retreating) {
            aiWorldManager::FormSquads(this);
            m_Retreating = 0;
        }
        m_HoldOpen = 0;
        aiWorldManager::AssignNextTask(this);
        RaiseEvent(AIEVENT_DONE);
        return;
    }
    if (m_GoalNode >= 0) {
        ApplyControls(nullptr, 1.0f);
        return;
    }
    if (SegmentClearBetween(m_EyePosition, m_EyePosition + m_Forward * kHoldProbe, m_hObject, nullptr))
        SetAction(ACTION_CROUCH);
    const auto* leader = Resolve<Actor>(m_hLeader);
    const int32_t place = leader ? leader->m_Followers.IndexOf(m_hObject) : -1;
    if (place < 0) {
        ApplyControls(nullptr, 1.0f);
        return;
    }
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(m_FacingRotation, &right, &up, &forward);
    // The first two watch opposite sides whoever follows after them (a hostage
    // or VIP joins the list's end); a later last one turns too.
    Vector3 heading = Negated(right);
    if (place == 1 || (place > 1 && place == leader->m_Followers.Count() - 1)) heading = right;
    heading.y = 0.0f;
    ApplyControls(UnitVector(&heading) ? &heading : nullptr, kSlowTurn);
}

void aiPlayer::OnStateAttend() {
    if (GetSpecialty() == kRecon) SelectDetector();
    if (Resolve<CharacterBase>(m_hLeader)) m_FirstPointPending = 1;
    if (GetSpecialty() == kMedic) MedicAttend();
    const auto* toucher = Resolve<CharacterBase>(m_hTouchedBy);
    // A bot that leads no longer waits on the one it followed: two bots that
    // swapped places would wait on each other for good.
    const bool waits = GetSpecialty() == kMedic || !IsBot() || Resolve<CharacterBase>(m_hLeader) != nullptr;
    if (toucher && waits && ((UTIL_IsCharacter(m_hTouchedBy) && toucher->IsAlive()) || GetSpecialty() == kMedic)) {
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hTouchedBy, &dims);
        if (FlatDistance(PositionOf(*toucher), m_AttendPoint) <= std::max(dims.x, dims.z)) {
            ApplyControls(nullptr, 1.0f);
            return;
        }
    }
    if (toucher && !waits) {
        m_hLetGo = m_hTouchedBy;
        m_LetGoTouch = ServerTime();
    }
    m_hTouchedBy = nullptr;
    m_AttendPoint = Vector3();
    RaiseEvent(AIEVENT_DONE);
}

// ---------------------------------------------------------------------------
// The joiner

void aiPlayer::JoinHuman() {
    if (m_hObject == nullptr || m_hObject != aiWorldManager::GetRole(aiWorldManager::ROLE_JOINER)) return;
    const ObjectHandle humanHandle = aiWorldManager::GetHumanPlayer();
    const auto* human = Resolve<CharacterBase>(humanHandle);
    if (!aiWorldManager::IsInPlay(human)) return;
    const Vector3 at = PositionOf(*human);
    aiPathCache* graph = aiPathCache::Get();
    const int32_t node = graph ? graph->FindNearestNode(at.x, at.y, at.z, kNearestNodeRadius) : -1;
    if (node != m_GoalNode) {
        const int32_t goal = m_GoalNode;
        if (!Goto(node, 0.0f, m_FacingRotation)) Goto(goal, 0.0f, m_FacingRotation);
    }
    if ((at - m_Position).Length() <= kJoinRange && CanSeeTarget(humanHandle, kAnyDirection)) {
        StopAll();
        SetLeader(humanHandle, 0);
        aiWorldManager::ReleaseBot(this);
    }
}

// ---------------------------------------------------------------------------
// Medics

namespace {

bool ReachablePatient(const aiPlayer& medic, const CharacterBase& patient) {
    const Vector3 at = PositionOf(patient);
    return (at - medic.m_Position).Length() <= kPatientRange &&
           SegmentClearBetween(medic.m_EyePosition, at, medic.m_hObject, patient.GetEngineObject());
}

// The human in play or down: an officer at his cameras has no body to heal.
bool HumanPatient(const CharacterBase* human) {
    return aiWorldManager::IsInPlay(human) || (human && human->GetLifeState() == 4);
}

// The first nearby team-mate that can be healed (not a sniper bot) that passes the test.
template <class Test>
CharacterBase* NearbyPatient(const aiPlayer& medic, Test test) {
    for (int32_t i = 0; i < medic.m_NearbyCount && i < aiPlayer::kMaxNearby; ++i) {
        auto* c = Resolve<CharacterBase>(medic.m_Nearby[i]);
        if (c && c != &medic && c->GetTeam() == medic.GetTeam() && Healable(c) && !IsSniperBot(*c) && test(*c))
            return c;
    }
    return nullptr;
}

}  // namespace

int32_t aiPlayer::MedicFindPatient() {
    if (!m_PerceptionTick) return 0;
    CharacterBase* candidate = nullptr;
    auto* request = Resolve<CharacterBase>(aiWorldManager::GetMedicRequest());
    auto* human = Resolve<CharacterBase>(aiWorldManager::GetHumanPlayer());
    if (request && request->GetTeam() == GetTeam()) {
        candidate = request;
        const Vector3 at = PositionOf(*request);
        aiPathCache* graph = aiPathCache::Get();
        const int32_t node = graph ? graph->FindNearestNode(at.x, at.y, at.z, kNearestNodeRadius) : -1;
        if (node != m_GoalNode) {
            const int32_t goal = m_GoalNode;
            if (!Goto(node, 0.0f, m_FacingRotation)) Goto(goal, 0.0f, m_FacingRotation);
        }
    } else if (HumanPatient(human) && human->GetTeam() == GetTeam() && Healable(human)) {
        candidate = human;
    } else {
        candidate = NearbyPatient(*this, [](const CharacterBase&) { return true; });
    }
    if (candidate == nullptr || !ReachablePatient(*this, *candidate)) return 0;
    const ObjectHandle patient = candidate->GetEngineObject();
    if (patient == m_hLeader) return 1;
    SetLeader(nullptr, 0);
    StopAll();
    SetLeader(patient, 0);
    return 1;
}

void aiPlayer::MedicOnArrival() {
    const auto notLeader = [&](const CharacterBase& c) { return c.GetEngineObject() != m_hLeader; };
    auto* request = Resolve<CharacterBase>(aiWorldManager::GetMedicRequest());
    auto* human = Resolve<CharacterBase>(aiWorldManager::GetHumanPlayer());
    CharacterBase* patient = nullptr;
    if (request && request->GetTeam() == GetTeam() && notLeader(*request))
        patient = request;
    else if (HumanPatient(human) && human->GetTeam() == GetTeam() && Healable(human) && notLeader(*human))
        patient = human;
    else
        patient = NearbyPatient(*this, [&](const CharacterBase& c) { return notLeader(c) && ReachablePatient(*this, c); });
    if (patient == nullptr) return;
    SetLeader(nullptr, 0);
    StopAll();
    SetLeader(patient->GetEngineObject(), 0);
}

void aiPlayer::MedicAttend() {
    auto* patient = Resolve<Actor>(m_hLeader);
    if (patient == nullptr) patient = Resolve<Actor>(m_hTouchedBy);
    if (patient == nullptr || patient->GetTeam() != GetTeam() || (patient->GetCommandFlags() & kCmdMoving)) return;
    if (patient->CanBeHealed()) {
        SelectMedicPack();
        Vector3 toward = PositionOf(*patient) - m_EyePosition;
        Vector3 flat(toward.x, 0.0f, toward.z);
        const bool hasFlat = UnitVector(&flat);
        const float distance = toward.Length();
        if (distance > kHealReach) {
            if (patient->GetCommandFlags() & kCmdCrouch) SetAction(ACTION_CROUCH);
            SetAction(ACTION_FORWARD);
        } else {
            if (UnitVector(&toward)) g_pEngineMath->RotationFromVectors(&m_ViewRotation, toward, Vector3(0.0f, 1.0f, 0.0f));
            SetAction(ACTION_FIRE);
        }
        ApplyControls(hasFlat ? &flat : nullptr, 1.0f);
        return;
    }
    if (aiWorldManager::MedicNextPatient(this, patient) != 1) return;
    if (CanBeHealed()) {
        SelectMedicPack();
        if (LeaderCrouches(*this)) SetAction(ACTION_CROUCH);
        SetAction(ACTION_BIT_10000);
        ApplyControls(nullptr, 1.0f);
    } else {
        SelectBestWeapon();
    }
    if (patient->IsBot()) MedicFindPatient();
}
