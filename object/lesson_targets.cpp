/*
 * Runs practice targets that turn between set rotations, take damage by hit zone and answer
 * orders, triggers or nearby characters. Each class is a state machine: OnPrecreate loads the
 * properties, OnInitialUpdate schedules the first update, and OnUpdate schedules itself again and
 * steps m_State. Damage and orders mostly just change the health and the active flag; the next
 * OnUpdate turns that into a new state, so reactions lag by up to a tick. The turns share
 * LessonTarget::RotationStep, which uses m_StateStart as its clock and restarts it when a turn
 * ends. The two later classes also pass their updates and messages on to Moveable.
 */
#include "object/lesson_targets.h"

#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

// Seconds between updates. Timeouts and turns are tested only on a tick, so each can overrun its
// set time by about this much.
constexpr float kTick = 0.1f;
constexpr float kFirstUpdateDelay = 0.001f;
constexpr float kShortestTime = 0.001f;
constexpr float kWarnSeconds = 3.0f;
constexpr uint32_t kOrderFlags = 0x80;
constexpr int32_t kAlive = 3;
constexpr uint8_t kObjectiveTask = 0;

// Factors in tenths, so that the product truncates as the decimal factor
// does (a float 1.3 is just below 1.3: 10 x 1.3 would lose one).
struct Zone {
    const char* node;
    uint32_t tenths;
};
// A name must match a model node exactly, including case. A node that isn't listed leaves the
// damage unchanged, the same as j_body with its 10 tenths.
constexpr Zone kZones[] = {
    {"j_face", 30},     {"j_chest", 15},    {"j_stomach", 12},  {"j_groin", 12},    {"j_neck", 20},
    {"j_shoulder", 13}, {"j_upperarm", 6},  {"j_lowerarm", 5},  {"j_hand", 2},      {"j_upperleg", 8},
    {"j_lowerleg", 6},  {"j_foot", 2},      {"j_body", 10},     {"j_headshot", 30}, {"j_bullseye", 100},
};

// A time of 0 would divide by zero in the turn, and a negative one would
// never end it: one update instead.
float AtLeastShortest(float seconds) { return seconds > 0.0f ? seconds : kShortestTime; }

// The flags are added to what the record already holds, so bits set earlier in its creation
// survive.
void ModelRecord(ObjectCreateRecord* record, uint32_t flags) {
    record->m_ObjectType = OBJTYPE_MODEL;
    record->m_Flags |= flags;
    record->m_Flags2 |= 0x12;
    // Shots reach the target only through object damage.
    record->m_UserData |= UF_DAMAGEABLE;
}

// Radii are kept squared so that the distance checks can compare a plain dot product and need no
// square root: a radius of 20 is stored as 400.
float Squared(float radius) { return radius * radius; }

// Scales a 32-bit random value to a fraction of the span: with 1 and 5, a fraction of one half
// gives 3. The cast to float can round a fraction just below 1 up to 1, so max itself can come
// out.
float RandomBetween(float min, float max) {
    return min + static_cast<float>(static_cast<double>(UTIL_Random()) * (1.0 / 4294967296.0)) * (max - min);
}

void TriggerNamed(ObjectHandle self, const char* name) {
    if (name[0] != '\0') UTIL_TriggerNamedObjects(self, name);
}

// The names are the keys that OnPrecreate reads by, so renaming one here means changing its Read
// call as well. Lesson2BTarget and Lesson3Target share this table.
PropertyDefinition g_PopupProps[] = {
    NoProperty(),
    RotationProperty("ActiveRotation"),
    RotationProperty("DeadRotation"),
    RealProperty("PopupTime", 0.25f),
    RealProperty("PopupDelayMax", 5.0f),
    RealProperty("PopupDelayMin", 1.0f),
    RealProperty("ActiveTimeMax", 5.0f),
    RealProperty("ActiveTimeMin", 1.0f),
    RealProperty("Health", 100.0f),
    TextProperty("Filename", 0x4000),
    TextProperty("Skin0", 0x4000),
    TextProperty("PlaceHolder", 0x4000),
    VectorProperty("Scale", 1.0f, 1.0f, 1.0f),
};

PropertyDefinition g_ST2Props[] = {
    NoProperty(),
    RotationProperty("DeadRotation"),
    RealProperty("DieTime", 0.25f),
    RealProperty("Health", 100.0f),
    RealProperty("3SecRadius", 20.0f, 0x1000002),
    RealProperty("FailRadius", 10.0f, 0x400002),
    TextProperty("Team", 0x2000),
    TextProperty("Objective", 0x2000),
    TextProperty("TriggerOnWarn", 0x2000),
    TextProperty("TriggerOnFail", 0x2000),
    TextProperty("TriggerOnKill", 0x2000),
    BoolProperty("Active", true),
    TextProperty("Filename", 0x4000),
    TextProperty("Skin0", 0x4000),
    TextProperty("PlaceHolder", 0x4000),
    VectorProperty("Scale", 1.0f, 1.0f, 1.0f),
};

PropertyDefinition g_ST3Props[] = {
    NoProperty(),
    RotationProperty("DeadRotation"),
    RealProperty("DieTime", 0.25f),
    RealProperty("Health", 100.0f),
    TextProperty("Filename", 0x4000),
    TextProperty("Skin0", 0x4000),
    TextProperty("PlaceHolder", 0x4000),
    VectorProperty("Scale", 1.0f, 1.0f, 1.0f),
    BoolProperty("Solid", false),
};

PropertyDefinition g_NewProps[] = {
    NoProperty(),
    RealProperty("Health", 100.0f),
    RotationProperty("ActiveRotation"),
    RotationProperty("DeadRotation"),
    RealProperty("ActivateTime", 0.25f),
    RealProperty("DeactivateTime", 0.25f),
    RealProperty("DieTime", 0.25f),
    RealProperty("ActiveTime", 5.0f),
    TextProperty("ActivatePath", 0x2000),
    TextProperty("DeactivatePath", 0x2000),
    TextProperty("DiePath", 0x2000),
    TextProperty("TriggerOnActivate", 0x2000),
    TextProperty("TriggerOnFail", 0x2000),
    TextProperty("TriggerOnKill", 0x2000),
    RealProperty("ActivateRadius", 20.0f, 0x1000002),
    RealProperty("FailRadius", 10.0f, 0x400002),
    TextProperty("Objective", 0x2000),
    TextProperty("Team", 0x2000),
    BoolProperty("Solid", true),
    TextProperty("Filename", 0x4000),
    TextProperty("Skin0", 0x4000),
    TextProperty("Skin1", 0x4000),
    TextProperty("PlaceHolder", 0x4000),
    VectorProperty("Scale", 1.0f, 1.0f, 1.0f),
};

// The order has to follow the Link values: entry i is read into m_LinkNames[i] and resolved into
// m_hLinks[i], which MoveAlong, Credit and Failure then index by Link.
const char* const kLinkProps[Lesson3TargetNew::kLinkCount] = {"ActivatePath",      "DeactivatePath", "DiePath",
                                                               "TriggerOnActivate", "TriggerOnFail",  "TriggerOnKill"};

// The fallback differs by class: LessonST3Target passes false and Lesson3TargetNew passes true,
// matching the defaults in their property tables.
bool SolidProp(bool fallback) {
    bool solid = fallback;
    ReadBoolProp("Solid", &solid);
    return solid;
}

}  // namespace

ClassDefinition g_ClassDef_LessonST3Target =
    MakeClassDefinition<LessonST3Target>("LessonST3Target", &g_ClassDef_BaseVirtual, 0x10, g_ST3Props);
ClassDefinition g_ClassDef_Lesson3TargetNew =
    MakeClassDefinition<Lesson3TargetNew>("Lesson3TargetNew", &g_ClassDef_BaseVirtual, 0x10, g_NewProps);

ClassDefinition g_ClassDef_Lesson2BTarget =
    MakeClassDefinition<Lesson2BTarget>("Lesson2BTarget", &g_ClassDef_BaseVirtual, 0x10, g_PopupProps);
// A second class name for the same C++ type and properties, so a change to Lesson2BTarget changes
// the behaviour of both.
ClassDefinition g_ClassDef_Lesson3Target =
    MakeClassDefinition<Lesson2BTarget>("Lesson3Target", &g_ClassDef_BaseVirtual, 0x10, g_PopupProps);
ClassDefinition g_ClassDef_LessonST2Target =
    MakeClassDefinition<LessonST2Target>("LessonST2Target", &g_ClassDef_BaseVirtual, 0x10, g_ST2Props);

// Multiplies in 64 bits before dividing, then caps the result at the 32-bit maximum instead of
// wrapping. For example, 35 on j_shoulder gives 35 x 13 / 10 = 45, while 1000000000 on j_bullseye
// would be ten times as much and is capped. A null or unlisted node keeps the factor at 10 tenths.
uint32_t LessonTarget::OnHitGroup(uint32_t amount, const char* node) {
    uint64_t tenths = 10;
    for (const Zone& zone : kZones)
        if (node != nullptr && std::strcmp(node, zone.node) == 0) {
            tenths = zone.tenths;
            break;
        }
    const uint64_t scaled = static_cast<uint64_t>(amount) * tenths / 10;
    return scaled >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(scaled);
}

// The node index comes from the last argument of OnDamage. If the engine can't name it, the empty
// name matches no zone and the amount passes through unscaled.
uint32_t LessonTarget::ZoneDamage(ObjectHandle object, uint32_t amount, uint32_t node) {
    char name[64] = {};
    if (g_pEngine->GetModelNodeName(object, node, name, sizeof(name)) != RESULT_OK) name[0] = '\0';
    return OnHitGroup(amount, name);
}

// Performs one tick of a timed turn and returns true once the time has run out. With a duration of
// 0.25 and updates 0.1 apart, t runs 0.4, 0.8, 1.2: two interpolated steps, then the exact end
// rotation. The duration must be above zero, which the OnPrecreate methods ensure through
// AtLeastShortest.
bool LessonTarget::RotationStep(ObjectHandle object, float* start, float duration, const Rotation& from,
                                const Rotation& to) {
    const float now = ServerTime();
    const float t = (now - *start) / duration;
    if (t <= 1.0f) {
        Rotation turned;
        g_pEngineMath->InterpolateRotation(&turned, from, to, t);
        g_pEngine->SetObjectRotation(object, turned);
        return false;
    }
    g_pEngine->SetObjectRotation(object, to);
    *start = now;
    return true;
}

// The values run opposite to what one might expect: 0 activates and 1 deactivates. Any other
// value, or a message too short to hold the byte, leaves the flag as it was.
void LessonTarget::ReadActiveOrder(EngineMessage* reader, uint8_t* active) {
    const uint8_t value = reader->ReadByte();
    if (reader->IsOverrun()) return;
    if (value == 0) *active = 1;
    if (value == 1) *active = 0;
}

// Any value but 0 breaks the target and 0 restores it to full health. No state changes here;
// OnUpdate sees the new health and moves on from there.
void LessonTarget::ReadBrokenOrder(EngineMessage* reader, float* health, float maxHealth) {
    const uint8_t value = reader->ReadByte();
    if (reader->IsOverrun()) return;
    *health = value != 0 ? 0.0f : maxHealth;
}

// ---- Lesson2BTarget / Lesson3Target ----

Lesson2BTarget::Lesson2BTarget() : BaseVirtual(0) {}

void Lesson2BTarget::OnPrecreate(ObjectCreateRecord* record) {
    if (record) ModelRecord(record, 0x3001);
    ReadRotationProp("ActiveRotation", &m_ActiveRotation);
    ReadRotationProp("DeadRotation", &m_DeadRotation);
    ReadRealProp("PopupTime", &m_PopupTime);
    ReadRealProp("PopupDelayMax", &m_PopupDelayMax);
    ReadRealProp("PopupDelayMin", &m_PopupDelayMin);
    ReadRealProp("ActiveTimeMax", &m_ActiveTimeMax);
    ReadRealProp("ActiveTimeMin", &m_ActiveTimeMin);
    // Current health starts at the configured maximum, which is kept apart because a restore order
    // returns to it.
    if (ReadRealProp("Health", &m_MaxHealth)) m_Health = m_MaxHealth;
    // Has to come after the reads, since RotationStep divides by this time.
    m_PopupTime = AtLeastShortest(m_PopupTime);
}

void Lesson2BTarget::OnInitialUpdate(uint32_t) {
    // The rotation the object has at this point becomes its resting pose, so it must be captured
    // before the first turn changes it.
    g_pEngine->GetObjectRotation(m_hObject, &m_RestRotation);
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
}

// Changes state and restarts the clock. States entered straight from a finished RotationStep set
// m_State directly, because the clock was restarted there.
void Lesson2BTarget::Enter(int32_t state) {
    m_State = state;
    m_StateStart = ServerTime();
}

// States: 0 waits for activation, 1 rises, 2 stands up, 3 turns back, 4 pauses before the next
// rise, 5 falls, 6 lies dead until its health is restored. While the target stays active it cycles
// through 1, 2, 3 and 4 with a new random standing time and pause each round.
void Lesson2BTarget::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kTick);
    const float now = ServerTime();
    switch (m_State) {
        case 0:
            if (m_Active) Enter(1);
            break;
        case 1:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_PopupTime, m_RestRotation, m_ActiveRotation)) {
                m_ActiveTime = RandomBetween(m_ActiveTimeMin, m_ActiveTimeMax);
                m_State = 2;
            }
            break;
        case 2:
            if (!m_Active || now - m_StateStart > m_ActiveTime) Enter(3);
            // Tested after the timeout so that death wins: if both apply in one tick, this second
            // Enter replaces state 3 with state 5. Health is looked at only here, so damage taken
            // in another phase of the cycle takes effect when the target next stands.
            if (m_Health <= 0.0f) Enter(5);
            break;
        case 3:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_PopupTime, m_ActiveRotation, m_RestRotation)) {
                // The active flag decides between another round after a random pause and going
                // back to wait in state 0.
                if (m_Active) {
                    m_PopupDelay = RandomBetween(m_PopupDelayMin, m_PopupDelayMax);
                    m_State = 4;
                } else {
                    m_State = 0;
                }
            }
            break;
        case 4:
            if (now - m_StateStart > m_PopupDelay) Enter(1);
            break;
        case 5:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_PopupTime, m_ActiveRotation, m_DeadRotation))
                m_State = 6;
            break;
        case 6:
            // If the target is still active, state 0 sends it on to rise at the next update.
            if (m_Health > 0.0f) Enter(0);
            break;
        default: break;
    }
}

void Lesson2BTarget::OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) {
    if (id == MID_SET_ACTIVE) LessonTarget::ReadActiveOrder(reader, &m_Active);
    if (id == MID_SET_BROKEN) LessonTarget::ReadBrokenOrder(reader, &m_Health, m_MaxHealth);
}

// Shots at an inactive target are ignored. Health may drop below zero, which does no harm because
// a restore order sets it outright instead of adding to it.
void Lesson2BTarget::OnDamage(ObjectHandle, uint8_t, uint32_t amount, uint32_t, uint32_t extra) {
    if (!m_Active) return;
    m_Health -= static_cast<float>(LessonTarget::ZoneDamage(m_hObject, amount, extra));
}

// ---- LessonST2Target ----

void LessonST2Target::OnPrecreate(ObjectCreateRecord* record) {
    if (record) ModelRecord(record, 0x3001);
    ReadRotationProp("DeadRotation", &m_DeadRotation);
    ReadRealProp("DieTime", &m_DieTime);
    if (ReadRealProp("Health", &m_MaxHealth)) m_Health = m_MaxHealth;
    float radius = 0.0f;
    // The squared radius is replaced only when the property was read; otherwise the member keeps
    // its own default.
    if (ReadRealProp("3SecRadius", &radius)) m_WarnRadiusSquared = Squared(radius);
    if (ReadRealProp("FailRadius", &radius)) m_FailRadiusSquared = Squared(radius);
    ReadTextProp("Team", m_TeamName);
    ReadTextProp("Objective", m_ObjectiveName);
    ReadTextProp("TriggerOnWarn", m_WarnName);
    ReadTextProp("TriggerOnFail", m_FailName);
    ReadTextProp("TriggerOnKill", m_KillName);
    bool active = true;
    ReadBoolProp("Active", &active);
    m_Active = active ? 1 : 0;
    // A target that starts active goes straight to state 1, the only state in which it takes
    // damage and watches for characters.
    m_State = active ? 1 : 0;
    m_DieTime = AtLeastShortest(m_DieTime);
}

void LessonST2Target::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay); }

// An empty name means the link is not used and gives null without a lookup.
ObjectHandle LessonST2Target::Lookup(const char* name) {
    return name[0] ? ResolveReportedText("LessonST2Target", __LINE__, m_hObject, name) : nullptr;
}

// The try ends before the fail target hears of it: a chain that activates
// the target again at once keeps it active.
void LessonST2Target::Fail() {
    m_WarningStart = 0.0f;
    m_State = 0;
    m_Active = 0;
    TriggerNamed(m_hObject, m_FailName);
}

// Without its team object every living character counts as hostile.
void LessonST2Target::ApproachCheck() {
    const Team* team = m_hTeam ? dynamic_cast<Team*>(g_pEngine->HandleToObject(m_hTeam)) : nullptr;
    Vector3 own;
    g_pEngine->GetObjectPos(m_hObject, &own);
    bool inside = false;
    for (CharacterBase* character = ObjectLists::NextPlayer(nullptr); character;
         character = ObjectLists::NextPlayer(character)) {
        if (character->GetLifeState() != kAlive) continue;
        // Members of the target's own team may come as close as they like; they neither start a
        // warning nor cause a failure.
        if (team && character->GetTeam() == team->GetTeamID()) continue;
        Vector3 pos;
        character->GetPosition(&pos);
        const Vector3 apart = pos - own;
        const float d2 = apart.Dot(apart);
        // A warning running then ends with the failure, so that the next
        // try gets its full 3 seconds.
        if (d2 < m_WarnRadiusSquared && d2 < m_FailRadiusSquared) {
            Fail();
            return;
        }
        // The loop goes on after this, because a later character may stand within the fail radius.
        if (d2 < m_WarnRadiusSquared) inside = true;
    }
    if (!inside) {
        // Once no hostile character is inside, the count starts over, so separate short visits
        // don't add up to 3 seconds.
        m_WarningStart = 0.0f;
        return;
    }
    const float now = ServerTime();
    // Zero stands for no warning running, so the start time is taken only on the first tick with
    // someone inside.
    if (m_WarningStart == 0.0f) m_WarningStart = now;
    // The warn target is triggered on every tick until the time is up, not just once. A warning
    // begun at 10.0 keeps triggering up to 13.0, and the first update after that fails the try
    // instead.
    if (now > m_WarningStart + kWarnSeconds)
        Fail();
    else
        TriggerNamed(m_hObject, m_WarnName);
}

void LessonST2Target::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kTick);
    // Names are resolved once, on the first update, and the handles are kept from then on.
    if (m_FirstUpdate) {
        m_FirstUpdate = 0;
        m_hTeam = Lookup(m_TeamName);
        m_hObjective = Lookup(m_ObjectiveName);
    }
    switch (m_State) {
        case 0:
            if (m_Active) m_State = 1;
            break;
        case 1:
            // Health comes before the approach check, so a target shot down in this tick can't
            // also fail because someone stood near it.
            if (m_Health <= 0.0f) {
                // Shot down: a warning running ends with this try.
                m_State = 2;
                m_Active = 0;
                m_WarningStart = 0.0f;
                m_StateStart = ServerTime();
                // The fall starts from the rotation the target has now, not from a configured one,
                // so it doesn't jump.
                g_pEngine->GetObjectRotation(m_hObject, &m_DeathRotation);
                break;
            }
            ApproachCheck();
            break;
        case 2:
            // The objective and the kill trigger are told when the fall has finished, not when the
            // last shot lands. Moving to state 3 keeps them from being told again.
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_DieTime, m_DeathRotation, m_DeadRotation)) {
                if (m_hObjective && g_pEngine->HandleToObject(m_hObjective))
                    SendObjectOrder(m_hObject, m_hObjective, kObjectiveTask, kOrderFlags);
                TriggerNamed(m_hObject, m_KillName);
                m_State = 3;
            }
            break;
        case 3:
            // Death cleared m_Active, so a restored target waits in state 0 unless an activation
            // order has arrived since.
            if (m_Health > 0.0f) m_State = 0;
            break;
        default: break;
    }
}

void LessonST2Target::OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) {
    if (id == MID_SET_ACTIVE) LessonTarget::ReadActiveOrder(reader, &m_Active);
    if (id == MID_SET_BROKEN) LessonTarget::ReadBrokenOrder(reader, &m_Health, m_MaxHealth);
}

void LessonST2Target::OnDamage(ObjectHandle, uint8_t, uint32_t amount, uint32_t, uint32_t extra) {
    // The gate is the state, not m_Active, so shots during the fall, or before state 0 has moved
    // on to 1, don't count.
    if (m_State != 1) return;
    m_Health -= static_cast<float>(LessonTarget::ZoneDamage(m_hObject, amount, extra));
}

// Answers for Lesson2BTarget, which covers objects created as Lesson3Target too, and for
// LessonST3Target. Any other object, including the two remaining target classes, gives false and
// leaves the output untouched. A null health pointer is allowed and simply asks whether the object
// has a value to report.
bool LessonTargetHealth(ObjectHandle object, float* health) {
    if (object == nullptr || g_pEngine == nullptr) return false;
    ObjectEntryPoints* entry = g_pEngine->HandleToObject(object);
    float value = 0.0f;
    if (auto* popup = dynamic_cast<Lesson2BTarget*>(entry)) {
        value = popup->m_Health;
    } else if (auto* moving = dynamic_cast<LessonST3Target*>(entry)) {
        value = moving->m_Health;
    } else {
        return false;
    }
    if (health) *health = value;
    return true;
}

// ---- LessonST3Target ----

void LessonST3Target::OnPrecreate(ObjectCreateRecord* record) {
    if (record) ModelRecord(record, 0x201001 | (SolidProp(false) ? 0x2000u : 0u));
    ReadRotationProp("DeadRotation", &m_DeadRotation);
    ReadRealProp("DieTime", &m_DieTime);
    if (ReadRealProp("Health", &m_MaxHealth)) m_Health = m_MaxHealth;
    m_DieTime = AtLeastShortest(m_DieTime);
}

void LessonST3Target::OnInitialUpdate(uint32_t precreateBits) {
    Moveable::OnInitialUpdate(precreateBits);
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
}

// States: 0 waits for activation, 1 can be shot, 2 falls, 3 lies dead until its health is
// restored. Moveable runs in each of them.
void LessonST3Target::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kTick);
    Moveable::OnUpdate();
    switch (m_State) {
        case 0:
            if (m_Active) m_State = 1;
            break;
        case 1:
            if (m_Health > 0.0f) break;
            m_State = 2;
            m_Active = 0;
            m_StateStart = ServerTime();
            g_pEngine->GetObjectRotation(m_hObject, &m_DeathRotation);
            // The target sends the stop order to itself, and OnMessage hands it to Moveable, so
            // the fall doesn't go on along a path.
            SendObjectOrder(m_hObject, m_hObject, MID_STOP_MOVE, kOrderFlags);
            break;
        case 2:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_DieTime, m_DeathRotation, m_DeadRotation))
                m_State = 3;
            break;
        case 3:
            if (m_Health > 0.0f) m_State = 0;
            break;
        default: break;
    }
}

void LessonST3Target::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    // Moveable sees the message first. The order byte is read afterwards from the same reader, so
    // the base must leave the reader's position alone for the two ids below.
    Moveable::OnMessage(sender, id, reader);
    if (id == MID_SET_ACTIVE) LessonTarget::ReadActiveOrder(reader, &m_Active);
    if (id == MID_SET_BROKEN) LessonTarget::ReadBrokenOrder(reader, &m_Health, m_MaxHealth);
}

void LessonST3Target::OnDamage(ObjectHandle, uint8_t, uint32_t amount, uint32_t, uint32_t extra) {
    // The gate here is m_Active: a deactivation order makes the target immune while it stays in
    // state 1, and death clears the flag so that further shots don't count.
    if (!m_Active) return;
    m_Health -= static_cast<float>(LessonTarget::ZoneDamage(m_hObject, amount, extra));
}

// ---- Lesson3TargetNew ----

void Lesson3TargetNew::OnPrecreate(ObjectCreateRecord* record) {
    if (record) {
        ModelRecord(record, 0x1001 | (SolidProp(true) ? 0x2000u : 0u));
        // Taken from the creation record and used both as the start of the rise and as the end of
        // the turn back.
        m_RestRotation = record->m_Rotation;
    }
    if (ReadRealProp("Health", &m_MaxHealth)) m_Health = m_MaxHealth;
    ReadRotationProp("ActiveRotation", &m_ActiveRotation);
    ReadRotationProp("DeadRotation", &m_DeadRotation);
    ReadRealProp("ActivateTime", &m_ActivateTime);
    ReadRealProp("DeactivateTime", &m_DeactivateTime);
    ReadRealProp("DieTime", &m_DieTime);
    ReadRealProp("ActiveTime", &m_ActiveTime);
    for (int32_t i = 0; i < kLinkCount; ++i) ReadTextProp(kLinkProps[i], m_LinkNames[i], kNameSize);
    float radius = 0.0f;
    if (ReadRealProp("ActivateRadius", &radius)) m_ActivateRadiusSquared = Squared(radius);
    if (ReadRealProp("FailRadius", &radius)) m_FailRadiusSquared = Squared(radius);
    ReadTextProp("Objective", m_ObjectiveName);
    ReadTextProp("Team", m_TeamName);
    // The first three are divisors in RotationStep. The last is only compared with elapsed time
    // but gets the same lower bound.
    for (float* time : {&m_ActivateTime, &m_DeactivateTime, &m_DieTime, &m_ActiveTime}) *time = AtLeastShortest(*time);
}

void Lesson3TargetNew::OnInitialUpdate(uint32_t precreateBits) {
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
    Moveable::OnInitialUpdate(precreateBits);
}

// The first of the name; several are reported, none only when asked.
ObjectHandle Lesson3TargetNew::Resolve(const char* name, const char* what, bool reportMissing) {
    if (name[0] == '\0' && !reportMissing) return nullptr;
    uint32_t count = 0;
    const ObjectHandle found = name[0] ? FindFirstNamed(name, &count) : nullptr;
    if (count == 1 || (count == 0 && !reportMissing)) return found;
    char own[128] = {};
    g_pEngine->GetObjectNameBuf(m_hObject, own, sizeof(own));
    g_pEngine->SetErrorLocation("Lesson3TargetNew", __LINE__);
    if (count == 0)
        g_pEngine->ReportError("Lesson3TargetNew", "Lesson3TargetNew::OnUpdate: The object %s couldn't find the %s named %s.\n",
                               own, what, name);
    else
        g_pEngine->ReportError("Lesson3TargetNew",
                               "Lesson3TargetNew::OnUpdate: The object %s found multiple %ss named %s.\nOnly one is "
                               "supported.\n",
                               own, what, name);
    return found;
}

// A sender that is null or not a character leaves the earlier activator in place, so a trigger
// passed on by some other object doesn't erase who is being judged.
void Lesson3TargetNew::TakeActivator(ObjectHandle sender) {
    if (sender && (g_pEngine->GetObjectUserFlags(sender) & UF_CHARACTER)) m_hActivator = sender;
}

// True only if both the team and the activator are known and their teams differ. With either one
// missing the answer is false, so the target is treated as a friend: leaving it standing earns
// credit and shooting it is a failure. This is the reverse of LessonST2Target, where a missing
// team makes everyone hostile.
bool Lesson3TargetNew::IsHostile() const {
    const Team* team = m_hTeam ? dynamic_cast<Team*>(g_pEngine->HandleToObject(m_hTeam)) : nullptr;
    const auto* activator =
        m_hActivator ? dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(m_hActivator)) : nullptr;
    return team && activator && activator->GetTeam() != team->GetTeamID();
}

// Moving is an order the target sends to itself, which reaches Moveable through OnMessage. An
// unset path, or one whose object is gone, means no move. The word must be written before the
// object, in the order the receiver reads them.
void Lesson3TargetNew::MoveAlong(Link path) {
    const ObjectHandle corner = m_hLinks[path];
    if (corner == nullptr || g_pEngine->HandleToObject(corner) == nullptr) return;
    SendObjectOrder(m_hObject, m_hObject, MID_SCRIPT_MOVE, kOrderFlags, [&](EngineMessage* message) {
        message->WriteWord(0xFFFF);
        message->WriteObject(corner);
    });
}

// Rewards the right decision, whether a hostile target was shot or a friendly one was spared. The
// path therefore depends on the outcome and not on whether the target fell: Credit uses DiePath
// and Failure uses DeactivatePath.
void Lesson3TargetNew::Credit() {
    if (m_hObjective && g_pEngine->HandleToObject(m_hObjective))
        SendObjectOrder(m_hObject, m_hObjective, kObjectiveTask, kOrderFlags);
    if (m_hLinks[kOnKill]) UTIL_TriggerObject(m_hObject, m_hLinks[kOnKill]);
    MoveAlong(kDiePath);
}

void Lesson3TargetNew::Failure() {
    if (m_hLinks[kOnFail]) UTIL_TriggerObject(m_hObject, m_hLinks[kOnFail]);
    MoveAlong(kDeactivatePath);
}

// States: 0 waits, 2 rises, 3 stands and is judged, 4 turns back, 5 falls, 6 lies dead until its
// health is restored. State 4 leads to the final state 1, so only a target that was shot down can
// be used again.
void Lesson3TargetNew::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kTick);
    if (m_FirstUpdate) {
        m_FirstUpdate = 0;
        const char* what[kLinkCount] = {"target", "target", "target", "target", "target", "target"};
        for (int32_t i = 0; i < kLinkCount; ++i) m_hLinks[i] = Resolve(m_LinkNames[i], what[i], false);
        m_hObjective = Resolve(m_ObjectiveName, "objective", true);
        m_hTeam = Resolve(m_TeamName, "team", true);
    }
    Moveable::OnUpdate();
    Vector3 own;
    // Read after Moveable's update, so the distances below use the position that update leaves.
    g_pEngine->GetObjectPos(m_hObject, &own);
    // The first living character within the radius, or null.
    const auto nearby = [&](float radiusSquared) -> CharacterBase* {
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
            if (c->GetLifeState() != kAlive) continue;
            Vector3 pos;
            c->GetPosition(&pos);
            const Vector3 apart = pos - own;
            if (apart.Dot(apart) < radiusSquared) return c;
        }
        return nullptr;
    };
    switch (m_State) {
        case 0:
            // A trigger or order may have set the flag already, together with its own activator;
            // the radius check is then skipped so that it doesn't replace that character.
            if (!m_Activated) {
                if (CharacterBase* c = nearby(m_ActivateRadiusSquared)) {
                    m_hActivator = c->GetEngineObject();
                    m_Activated = 1;
                }
            }
            if (!m_Activated) break;
            m_State = 2;
            m_StateStart = ServerTime();
            if (m_hLinks[kOnActivate]) UTIL_TriggerObject(m_hObject, m_hLinks[kOnActivate]);
            break;
        case 2:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_ActivateTime, m_RestRotation, m_ActiveRotation)) {
                m_State = 3;
                MoveAlong(kActivatePath);
            }
            break;
        case 3: {
            // Coming too close ends the try just as a timeout does, through the cleared flag
            // tested below.
            if (m_Activated && nearby(m_FailRadiusSquared)) m_Activated = 0;
            const float now = ServerTime();
            // The clock was restarted when the rise finished, so the active time counts only while
            // the target is fully up.
            if (!m_Activated || now - m_StateStart > m_ActiveTime) {
                m_State = 4;
                m_StateStart = now;
                // The target was left standing: wrong for a hostile one, right for any other.
                if (IsHostile())
                    Failure();
                else
                    Credit();
            }
            if (m_Health <= 0.0f) {
                // This try is over: restored, the target waits for a new
                // activation instead of rising again on the old one, and
                // judges whoever activates it then, not this try's shooter.
                m_State = 5;
                m_StateStart = now;
                m_Activated = 0;
                // Has to be evaluated before the activator is cleared, because IsHostile depends
                // on it.
                const bool hostile = IsHostile();
                m_hActivator = nullptr;
                if (hostile)
                    Credit();
                else
                    Failure();
            }
            break;
        }
        case 4:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_DeactivateTime, m_ActiveRotation, m_RestRotation))
                m_State = 1;
            break;
        case 5:
            if (LessonTarget::RotationStep(m_hObject, &m_StateStart, m_DieTime, m_ActiveRotation, m_DeadRotation))
                m_State = 6;
            break;
        case 6:
            if (m_Health > 0.0f) m_State = 0;
            break;
        default: break;  // 1: finished for good
    }
}

void Lesson3TargetNew::OnTrigger(ObjectHandle sender) {
    // A finished target stays finished. In any other state the flag is set, so a trigger that
    // arrives while the target lies dead makes it rise as soon as it is restored.
    if (m_State == 1) return;
    TakeActivator(sender);
    m_Activated = 1;
}

void Lesson3TargetNew::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    Moveable::OnMessage(sender, id, reader);
    if (id == MID_SET_ACTIVE) {
        const uint8_t value = reader->ReadByte();
        if (reader->IsOverrun()) return;
        // An activation order follows the same route as a trigger, with the same refusal in state
        // 1 and the same choice of activator.
        if (value == 0) OnTrigger(sender);
        // In state 3 this ends the try as a timeout would. During the rise, the turn is completed
        // first and the try ends on the update after it.
        if (value == 1) m_Activated = 0;
    } else if (id == MID_SET_BROKEN) {
        const uint8_t value = reader->ReadByte();
        if (reader->IsOverrun()) return;
        // Whoever orders the break is judged like a shooter. A restore order leaves the activator
        // alone.
        if (value != 0) TakeActivator(sender);
        m_Health = value != 0 ? 0.0f : m_MaxHealth;
    }
}

void Lesson3TargetNew::OnDamage(ObjectHandle sender, uint8_t, uint32_t amount, uint32_t, uint32_t extra) {
    if (!m_Activated) return;
    m_Health -= static_cast<float>(LessonTarget::ZoneDamage(m_hObject, amount, extra));
    // The latest character to hit the target becomes the activator, so the verdict on a kill goes
    // by the shooter's team and not by that of whoever woke the target.
    TakeActivator(sender);
}
