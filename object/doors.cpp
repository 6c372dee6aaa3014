#include "object/doors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_utils.h"

int32_t BasicDoor::s_DoorCount = 0;
std::vector<ObjectHandle> BasicDoor::s_PendingLinks;

namespace {

constexpr uint32_t kDoorFlags = 0xA12101;
constexpr uint32_t kTravelUserFlag = 0x200;
constexpr uint32_t kPortalOpen = 0x1;
constexpr uint8_t kLoopSoundSubtype = 15;
constexpr uint32_t kSoundSendFlags = 2;
constexpr uint8_t kCrushDamage = 1;
constexpr float kSoonest = 0.001f;
constexpr float kCrushPause = 0.2f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr uint32_t kLinkMode = 3;

const char* const kSoundProps[BasicDoor::kSoundCount] = {"OpenStartSound",  "OpenTravelSound",  "OpenStopSound",
                                                         "CloseStartSound", "CloseTravelSound", "CloseStopSound"};

#define KN_DOOR_PROPS(distanceName, distanceDefault)                                                               \
    NoProperty(), LongProperty("TriggerMask", 0.0f, 0x60), BoolProperty("TM_Use", false, 0x40),                     \
        BoolProperty("TM_ActorTouch", false, 0x40), BoolProperty("TM_NActorTouch", false, 0x40),                    \
        BoolProperty("TM_PlayerTouch", false, 0x40), LongProperty("DamageMask", 0.0f, 0xA0),                        \
        BoolProperty("DM_Bullet", false, 0x80), BoolProperty("DM_Crush", false, 0x80), TextProperty("PortalName"),  \
        TextProperty("OpenStartSound", 0x4000), TextProperty("OpenTravelSound", 0x4000),                           \
        TextProperty("OpenStopSound", 0x4000), TextProperty("CloseStartSound", 0x4000),                            \
        TextProperty("CloseTravelSound", 0x4000), TextProperty("CloseStopSound", 0x4000),                          \
        TextProperty("BreakSound", 0x4000), TextProperty("FireOnOpen", 0x2000), TextProperty("DoorLink", 0x2000),   \
        RealProperty("Speed", 600.0f), RealProperty("Delay", 0.0f), RealProperty("RetrigDelay", 0.0f),              \
        RealProperty(distanceName, distanceDefault), RealProperty("Health", 0.0f), RealProperty("Damage", 0.0f),    \
        BoolProperty("Rebound", false), BoolProperty("BlockLight", true), BoolProperty("Solid", true),              \
        BoolProperty("Visible", true)

PropertyDefinition g_SlidingDoorProps[] = {KN_DOOR_PROPS("Distance", 128.0f)};
PropertyDefinition g_RotatingDoorProps[] = {KN_DOOR_PROPS("DistIn", 90.0f)};
PropertyDefinition g_NoDoorProps[] = {NoProperty()};

#undef KN_DOOR_PROPS

}  // namespace

ClassDefinition g_ClassDef_DoorLink = MakeClassDefinition<DoorLink>("DoorLink", &g_ClassDef_BaseVirtual, 0x10, g_NoDoorProps);
ClassDefinition g_ClassDef_BasicDoor = MakeClassDefinition<BasicDoor>("BasicDoor", &g_ClassDef_BaseVirtual, 0x1, g_NoDoorProps);
ClassDefinition g_ClassDef_SlidingDoor =
    MakeClassDefinition<SlidingDoor>("SlidingDoor", &g_ClassDef_BasicDoor, 0x10, g_SlidingDoorProps);
ClassDefinition g_ClassDef_RotatingDoor =
    MakeClassDefinition<RotatingDoor>("RotatingDoor", &g_ClassDef_BasicDoor, 0x10, g_RotatingDoorProps);

void DoorLink::OnInitialUpdate(uint32_t) {
    m_Doors.clear();
    g_pEngine->SetDeactivationMode(m_hObject, kLinkMode);
}

// A door removed while it moves (a round reset makes it again, closed and
// under a new key) ends its travel loop, which nothing else would stop.
BasicDoor::~BasicDoor() {
    if (m_State & kLinkPending) std::erase(s_PendingLinks, m_hObject);
    if (g_pEngine && (m_State & kMoving) && m_hSounds[m_Closing ? kCloseTravel : kOpenTravel])
        SendObjectLoopSound(m_hObject, nullptr, 2, static_cast<uint32_t>(m_DoorIndex), nullptr);
    for (StringHandle& sound : m_hSounds)
        if (sound) g_pEngine->FreeHString(sound);
}

int32_t BasicDoor::TakeDamage(ObjectHandle attacker, int32_t type, uint32_t amount) {
    return DestructiblePart::TakeDamage(m_hObject, attacker, type, amount);
}

void BasicDoor::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    DestructiblePart::ReadProps(record);
    m_PositionState = 0;
    m_Speed = 600.0f;
    m_Delay = 0.0f;
    m_Damage = 0.0f;
    m_State = 0;
    if (ReadRealProp("Speed", &m_Speed)) m_Speed = std::fabs(m_Speed);
    ReadRealProp("Delay", &m_Delay);
    if (ReadRealProp("Damage", &m_Damage)) m_Damage = std::max(m_Damage, 0.0f);
    for (int i = 0; i < kSoundCount; ++i) {
        char name[kNameSize] = {};
        if (ReadTextProp(kSoundProps[i], name) && name[0] != '\0') m_hSounds[i] = g_pEngine->CreateHString(name);
    }
    ReadTextProp("FireOnOpen", m_FireOnOpen);
    ReadTextProp("DoorLink", m_LinkName);
    ReadTextProp("PortalName", m_PortalName);
    bool rebound = false;
    if (ReadBoolProp("Rebound", &rebound) && rebound) m_State |= kRebound;
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
    record->m_Flags |= kDoorFlags;
    record->m_UserData |= kTravelUserFlag;
    // A door sharing a rotator's key would take over or stop its running sound.
    if (s_DoorCount >= kRotatorLoopKeyBase && s_DoorCount < kRotatorLoopKeyBase + kRotatorLoopKeyCount)
        s_DoorCount = kRotatorLoopKeyBase + kRotatorLoopKeyCount;
    m_DoorIndex = s_DoorCount++;
}

void BasicDoor::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetObjectState(m_hObject, 0);
    g_pEngine->SetBlockingPriority(m_hObject, 255);
    g_pEngine->SetNextUpdate(m_hObject, kSoonest);
    m_AwaitingFirstUpdate = 1;
    if (!(m_State & kLinkPending)) s_PendingLinks.push_back(m_hObject);
    m_State |= kLinkPending;
    SetPortalOpen(false);
}

void BasicDoor::SetPortalOpen(bool open) {
    if (m_PortalName[0] == '\0') return;
    uint32_t flags = 0;
    if (g_pEngine->GetPortalFlags(m_PortalName, &flags) != RESULT_OK) return;
    g_pEngine->SetPortalFlags(m_PortalName, open ? (flags | kPortalOpen) : (flags & ~kPortalOpen));
}

namespace {

DoorLink* FindLink(const char* name, ObjectHandle* handle) {
    *handle = name[0] != '\0' ? UTIL_FindObjectByName(name) : nullptr;
    auto* link = *handle ? dynamic_cast<DoorLink*>(g_pEngine->HandleToObject(*handle)) : nullptr;
    if (link == nullptr) *handle = nullptr;
    return link;
}

}  // namespace

// A "DoorLink" that names no DoorLink links nothing.
void BasicDoor::ResolveLink() {
    if (!(m_State & kLinkPending)) return;
    m_State &= ~kLinkPending;
    std::erase(s_PendingLinks, m_hObject);
    ObjectHandle found = nullptr;
    DoorLink* link = FindLink(m_LinkName, &found);
    if (link == nullptr) return;
    m_hLink = found;
    link->m_Doors.insert(link->m_Doors.begin(), m_hObject);
}

// A door set off in the first frame, before its partners' first updates (or
// its own), would move without them and leave the pair out of step for good:
// those of its link join it first, in the order they were made.
void BasicDoor::JoinPendingPartners() {
    if (s_PendingLinks.empty() || m_LinkName[0] == '\0') return;
    ObjectHandle link = m_hLink;
    if (m_State & kLinkPending) FindLink(m_LinkName, &link);
    if (link == nullptr) return;
    const std::vector<ObjectHandle> pending = s_PendingLinks;  // joining edits the list
    for (ObjectHandle handle : pending) {
        auto* door = dynamic_cast<BasicDoor*>(g_pEngine->HandleToObject(handle));
        ObjectHandle theirs = nullptr;
        if (door && (door->m_State & kLinkPending) && FindLink(door->m_LinkName, &theirs) && theirs == link)
            door->ResolveLink();
    }
}

std::vector<BasicDoor*> BasicDoor::Group() {
    JoinPendingPartners();
    auto* link = m_hLink ? dynamic_cast<DoorLink*>(g_pEngine->HandleToObject(m_hLink)) : nullptr;
    if (link == nullptr) return {this};
    std::vector<BasicDoor*> doors;
    auto& list = link->m_Doors;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](ObjectHandle door) { return dynamic_cast<BasicDoor*>(g_pEngine->HandleToObject(door)) == nullptr; }),
               list.end());
    for (ObjectHandle door : list) doors.push_back(dynamic_cast<BasicDoor*>(g_pEngine->HandleToObject(door)));
    return doors;
}

void BasicDoor::Activate() {
    const std::vector<BasicDoor*> group = Group();
    if (std::any_of(group.begin(), group.end(), [](BasicDoor* door) { return door->IsMoving(); })) return;
    for (BasicDoor* door : group) door->StartMove();
}

void BasicDoor::OnTouch(ObjectHandle other, uint32_t forceBits) {
    TouchBreak(m_hObject, other, std::bit_cast<float>(forceBits));
    if (!IsBroken() && m_Filter.CanTouch(other)) Activate();
}

void BasicDoor::OnTrigger(ObjectHandle) {
    if (m_Filter.CanTrigger()) Activate();
}

void BasicDoor::OnActivate(ObjectHandle) {
    if (m_Filter.CanUse()) Activate();
}

void BasicDoor::OnCrush(ObjectHandle other) {
    // Held inside the 32-bit amount before the cut: a huge "Damage" stays defined.
    const float damage = std::min(m_Damage, 4294967040.0f);
    // No weapon did it: the source is none, so a crushed player's death line shows no item.
    if (damage != 0.0f)
        UTIL_DamageObject(m_hObject, other, kCrushDamage, static_cast<uint32_t>(damage), kDamageSourceNone, 0);
    float delay = kCrushPause;
    if (m_State & kRebound) {
        FinishMove(false);
        delay = kSoonest;
    }
    // Held up, this door goes on to the target a partner at rest has already
    // reached: that partner is left alone, as a restart would set it off early
    // against its own delay. Rebounding, this door counts as arrived there and
    // goes back, and a partner at rest goes back with it.
    const bool rebound = (m_State & kRebound) != 0;
    for (BasicDoor* door : Group())
        if (door == this || rebound || door->IsMoving()) door->ScheduleMove(delay);
}

// A move that starts takes the place of a restart still pending from a
// rebound: the pending one would start it again on arrival. The door counts
// as moving before its fire-on-open objects hear of it, so a trigger that
// comes straight back (two doors that open each other) finds it moving.
// They hear of an opening once, not again at each restart after a crush.
void BasicDoor::BeginMove() {
    m_State = (m_State & ~(kScheduled | kLeftOpen)) | kMoving;
    if (m_PositionState == 0) {
        m_Closing = 0;
        m_TargetState = 1;
        if (!m_OpeningFired) {
            m_OpeningFired = 1;
            UTIL_TriggerNamedObjects(m_hObject, m_FireOnOpen);
        }
        SendSound(true, true);
    } else {
        m_Closing = 1;
        m_TargetState = 0;
        SendSound(false, true);
    }
}

// The stop sound of the open sounds plays on coming to rest closed, the
// close stop sound on coming to rest open. A rebound counts the door closed
// where it stands, still open: its portal closes only when it truly shuts,
// and another door's shutting in its doorway leaves it open too.
void BasicDoor::Arrive(bool teleport) {
    m_PositionState = m_TargetState;
    m_OpeningFired = 0;
    SendSound(m_PositionState == 0, false);
    const bool open = m_PositionState == 1;
    if (m_Delay >= 0.0f && open) m_CloseTime = g_pEngine->GetTime() + m_Delay;
    g_pEngine->SetNextUpdate(m_hObject, (m_Delay > 0.0f && open) ? m_Delay : 0.0f);
    m_State &= ~(kMoving | kScheduled);
    if (open || !teleport) {
        if (!open) m_State |= kLeftOpen;
        return;
    }
    if (m_PortalName[0] == '\0') return;
    // Another door of the same doorway, linked to this one or not, that is
    // not yet shut (still on its way or held up on it, at rest open or left
    // standing open) keeps its way open; it closes the portal itself when it
    // shuts. A restart pending alone is no opening: a rebound leaves one on a
    // linked partner at rest, shut, that may never come.
    JoinPendingPartners();
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        const auto* door = object != m_hObject ? dynamic_cast<BasicDoor*>(g_pEngine->HandleToObject(object)) : nullptr;
        if (door == nullptr || std::strcmp(door->m_PortalName, m_PortalName) != 0) continue;
        if ((door->m_State & (kMoving | kLeftOpen)) || door->m_PositionState == 1) return;
    }
    SetPortalOpen(false);
}

void BasicDoor::SendSound(bool opening, bool starting) {
    const StringHandle oneShot = m_hSounds[opening ? (starting ? kOpenStart : kOpenStop) : (starting ? kCloseStart : kCloseStop)];
    const StringHandle loop = m_hSounds[opening ? kOpenTravel : kCloseTravel];
    const uint8_t loopAction = starting ? (loop ? 1 : 0) : 2;
    SendObjectLoopSound(m_hObject, oneShot, loopAction, static_cast<uint32_t>(m_DoorIndex), loop);
}

// Also while a crush holds the move up: the loop goes on through the pause.
void BasicDoor::SendStateTo(ClientHandle client) const {
    const StringHandle loop = m_hSounds[m_Closing ? kCloseTravel : kOpenTravel];
    if (client == nullptr || !(m_State & kMoving) || loop == nullptr) return;
    SendObjectLoopSound(m_hObject, nullptr, 1, static_cast<uint32_t>(m_DoorIndex), loop, client);
}

void SendObjectLoopSound(ObjectHandle object, StringHandle oneShot, uint8_t loopAction, uint32_t key, StringHandle loop,
                         ClientHandle client) {
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    Vector3 position;
    g_pEngine->GetObjectPos(object, &position);
    message->WriteByte(kLoopSoundSubtype);
    message->WriteFloat(position.x);
    message->WriteFloat(position.y);
    message->WriteFloat(position.z);
    message->WriteByte(oneShot ? 1 : 0);
    if (oneShot) message->WriteHString(oneShot);
    message->WriteByte(loopAction);
    if (loopAction != 0) message->WriteDWord(key);
    if (loopAction == 1) message->WriteHString(loop);
    SendServerMessage(message, MID_SOUND, client, kSoundSendFlags);
}

void SlidingDoor::OnPrecreate(ObjectCreateRecord* record) {
    BasicDoor::OnPrecreate(record);
    m_State &= ~(kMoving | kScheduled);
    m_ClosedPos = Vector3();
    ReadVectorProp("Pos", &m_ClosedPos);
    Rotation rotation;
    ReadRotationProp("Rotation", &rotation);
    float distance = 128.0f;
    ReadRealProp("Distance", &distance);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    m_OpenPos = m_ClosedPos + forward * distance;
}

void SlidingDoor::OnInitialUpdate(uint32_t precreateBits) {
    BasicDoor::OnInitialUpdate(precreateBits);
    g_pEngine->SetObjectRotation(m_hObject, Rotation());
}

// A door set off before its first update gets that update only when the move
// ends or steps: it joins its link then (unless a partner's move made it
// join already) and goes on with the move, or with the way back a rebound
// set up. A door still at rest does nothing more at its first update, joined
// early or not.
void SlidingDoor::OnUpdate() {
    if (m_AwaitingFirstUpdate) {
        m_AwaitingFirstUpdate = 0;
        ResolveLink();
        if (!(m_State & (kMoving | kScheduled))) return;
    }
    if (m_State & kMoving) {
        if (m_State & kScheduled) {
            m_State &= ~kScheduled;
            StartMove();
        } else {
            FinishMove(true);
        }
    } else if (m_Delay > 0.0f) {
        StartMove();
    }
}

void SlidingDoor::StartMove() {
    g_pEngine->GetObjectPos(m_hObject, &m_CurrentPos);
    m_TargetPos = m_PositionState == 0 ? m_OpenPos : m_ClosedPos;
    BeginMove();
    const Vector3 d = m_TargetPos - m_CurrentPos;
    const float length = d.Length();
    if (length != 0.0f) m_Velocity = d * (1.0f / length);
    float travel = m_Speed != 0.0f ? length / m_Speed : 0.0f;
    if (m_Speed == 0.0f || travel < 1e-11f) travel = kSoonest;
    g_pEnginePhysics->SetVelocity(m_hObject, m_Velocity * m_Speed);
    g_pEngine->SetNextUpdate(m_hObject, travel);
    m_State |= kMoving;
    if (m_Closing == 0) SetPortalOpen(true);
}

void SlidingDoor::ScheduleMove(float delay) {
    g_pEnginePhysics->SetVelocity(m_hObject, Vector3());
    m_State |= kScheduled;
    g_pEngine->SetNextUpdate(m_hObject, delay);
}

void SlidingDoor::FinishMove(bool teleport) {
    g_pEnginePhysics->SetVelocity(m_hObject, Vector3());
    if (teleport) g_pEnginePhysics->TeleportObject(m_hObject, m_TargetPos, 0);
    Arrive(teleport);
}

void RotatingDoor::OnPrecreate(ObjectCreateRecord* record) {
    BasicDoor::OnPrecreate(record);
    m_State &= ~(kMoving | kScheduled);
    m_OpenAngle = 90.0f;
    ReadRealProp("DistIn", &m_OpenAngle);
}

void RotatingDoor::OnInitialUpdate(uint32_t precreateBits) {
    BasicDoor::OnInitialUpdate(precreateBits);
    g_pEngine->GetObjectRotation(m_hObject, &m_ClosedRot);
    m_OpenRot = m_ClosedRot;
    g_pEngineMath->RotateAroundAxis(&m_OpenRot, Vector3(0.0f, 1.0f, 0.0f), m_OpenAngle * kRadiansPerDegree);
}

float RotatingDoor::SwingDegrees(const Rotation& from, const Rotation& to) {
    const float dot = std::fabs(from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w);
    return 2.0f * std::acos(std::min(dot, 1.0f)) * kDegreesPerRadian;
}

void RotatingDoor::OnUpdate() {
    if (m_AwaitingFirstUpdate) {
        m_AwaitingFirstUpdate = 0;
        ResolveLink();
        if (!(m_State & kMoving)) return;
    }
    const float now = g_pEngine->GetTime();
    if (m_State & kScheduled) {
        if (now >= m_ScheduledStart) {
            m_State &= ~kScheduled;
            StartMove();
        }
        g_pEngine->SetNextUpdate(m_hObject, kSoonest);
        return;
    }
    if (!(m_State & kMoving)) {
        if (m_Delay > 0.0f) StartMove();
        return;
    }
    if (now >= m_MoveEnd) {
        FinishMove(true);
        return;
    }
    const float t = 1.0f - (m_MoveEnd - now) / (m_MoveEnd - m_MoveStart);
    Rotation rotation;
    g_pEngineMath->InterpolateRotation(&rotation, m_FromRot, m_ToRot, t);
    g_pEngine->SetObjectRotationTo(m_hObject, rotation);
    g_pEngine->SetNextUpdate(m_hObject, kSoonest);
}

void RotatingDoor::StartMove() {
    g_pEngine->GetObjectRotation(m_hObject, &m_FromRot);
    m_MoveStart = g_pEngine->GetTime();
    m_ToRot = m_PositionState == 0 ? m_OpenRot : m_ClosedRot;
    BeginMove();
    const float duration = m_Speed != 0.0f ? SwingDegrees(m_FromRot, m_ToRot) / m_Speed : 0.0f;
    m_MoveEnd = m_MoveStart + duration;
    g_pEngine->SetNextUpdate(m_hObject, kSoonest);
    m_State |= kMoving;
    if (m_Closing == 0) SetPortalOpen(true);
}

void RotatingDoor::ScheduleMove(float delay) {
    m_State |= kScheduled;
    m_ScheduledStart = g_pEngine->GetTime() + delay;
}

void RotatingDoor::FinishMove(bool teleport) {
    if (teleport) g_pEngine->SetObjectRotation(m_hObject, m_ToRot);
    Arrive(teleport);
}
