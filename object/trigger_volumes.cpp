/*
 * Turns touches and trigger calls on brush volumes into fired targets or dealt damage. Both
 * classes read their properties at precreation, take the brush of their own name as model and pass
 * triggers through a TriggerFilter. A Trigger fires at once or, with a TrigDelay, from its next
 * update, and m_Pending turns new requests away meanwhile. A Damage volume hurts on touch; with a
 * Delay it also remembers its victims and hurts them again from timed updates until they leave.
 * The touch-notify flag is the Damage volume's on/off switch, toggled by OnTrigger and set again
 * by the world reset.
 */
#include "object/trigger_volumes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/server_utils.h"
#include "object/volumes.h"

namespace {

constexpr float kDamageTick = 0.1f;
// Stands in for a Delay of 0 or below and is no lower limit: a Delay of 0.2 is used as 0.2.
constexpr float kShortestDamageDelay = 0.5f;

PropertyDefinition g_TriggerProps[] = {
    NoProperty(),
    LongProperty("TriggerMask", 0.0f, 0x60),
    BoolProperty("TM_ActorTouch", true, 0x40),
    BoolProperty("TM_NActorTouch", false, 0x40),
    BoolProperty("TM_PlayerTouch", false, 0x40),
    RealProperty("TrigDelay", 0.0f),
    RealProperty("RetrigDelay", 1.0f),
    RealProperty("SpeedThresh", 0.0f),
    TextProperty("Target", 0x2000),
};

PropertyDefinition g_DamageProps[] = {
    NoProperty(),
    TextDefaultProperty("Type", "Bullet", 0x20000),
    TextProperty("Team", 0x2000),
    RealProperty("Damage", 10.0f),
    RealProperty("Delay", 0.5f),
};

class DamageTypePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        if (propName == nullptr || std::strcmp(propName, "Type") != 0) return PLUGIN_NOT_HANDLED;
        for (const char* name : Damage::kTypeNames) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

// The record's model is the brush of the object's own name, with no skin.
void UseOwnBrush(ObjectCreateRecord* record) {
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
}

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Amounts go out truncated toward zero; what does not fit stays at the edge.
uint32_t AmountWord(float amount) {
    // Written as a negated test so that NaN gives 0 as well.
    if (!(amount > 0.0f)) return 0;
    // As a float this constant rounds up to 2^32, and converting a value that large to 32 bits is
    // undefined, so it is caught first. An amount of 10.9 passes both tests and goes out as 10.
    if (amount >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(amount);
}

}  // namespace

// The index in this table is the damage type that Hurt sends, so the order is part of the
// behaviour: new names belong at the end, with kTypeCount raised to match.
const char* const Damage::kTypeNames[kTypeCount] = {"Bullet", "Crush", "Grenade", "C4Bomb", "LAWBackwash"};

ClassDefinition g_ClassDef_Trigger = MakeClassDefinition<Trigger>("Trigger", &g_ClassDef_BaseVirtual, 0, g_TriggerProps);
ClassDefinition g_ClassDef_Damage =
    MakeClassDefinition<Damage>("Damage", &g_ClassDef_BaseVirtual, 0, g_DamageProps, &MakeEditorPlugin<DamageTypePlugin>);

void Trigger::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    // Everything goes back to its default before the properties are read, so a repeated
    // precreation carries nothing over.
    m_TrigDelay = 0.0f;
    m_SpeedThresh = 0.0f;
    m_Target[0] = '\0';
    m_Pending = 0;
    ReadRealProp("TrigDelay", &m_TrigDelay);
    ReadRealProp("SpeedThresh", &m_SpeedThresh);
    ReadTextProp("Target", m_Target);
    if (record) {
        UseOwnBrush(record);
        record->m_Flags |= kVolumeRecordFlag | OF_TOUCH_NOTIFY;
        record->m_ContainerCode = 0;
    }
    m_Enabled = 1;
}

void TriggerVolumes_ResetAll() {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        ObjectEntryPoints* volume = g_pEngine->HandleToObject(object);
        if (auto* trigger = dynamic_cast<Trigger*>(volume)) {
            trigger->m_Enabled = 1;
            trigger->m_Filter.m_NextTime = 0.0f;
            // An update time of 0 calls off the delayed firing. Without it OnUpdate would still
            // fire the targets after the reset.
            if (trigger->m_Pending) g_pEngine->SetNextUpdate(object, 0.0f);
            trigger->m_Pending = 0;
        } else if (auto* damage = dynamic_cast<Damage*>(volume)) {
            damage->m_Filter.m_NextTime = 0.0f;
            uint32_t flags = 0;
            g_pEngineCommon->GetObjectFlags(object, 0, &flags);
            // OnTrigger toggles this flag, so the reset sets it outright instead of toggling: a
            // volume that is already on stays on.
            g_pEngineCommon->SetObjectFlags(object, 0, flags | OF_TOUCH_NOTIFY);
        }
    }
}

void Trigger::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetObjectState(m_hObject, 0);
}

void Trigger::OnUpdate() {
    // Cleared before the targets are triggered, so one that triggers this volume in turn is not
    // refused. m_Enabled is not asked here: a firing already waiting goes out even if the trigger
    // was disabled meanwhile.
    m_Pending = 0;
    UTIL_TriggerNamedObjects(m_hObject, m_Target);
}

// A toucher exactly at the threshold passes; a slower one leaves the filter's
// gate alone. A threshold of 0 or below asks for no speed.
void Trigger::OnTouch(ObjectHandle other, uint32_t) {
    if (m_Pending || !m_Enabled) return;
    Vector3 velocity;
    if (g_pEnginePhysics) g_pEnginePhysics->GetVelocity(other, &velocity);
    const float speed2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // Compares squares and so needs no root: with a threshold of 100, a velocity of (60, 0, 80)
    // gives 10000 against 10000 and passes.
    if (m_SpeedThresh > 0.0f && m_SpeedThresh * m_SpeedThresh > speed2) return;
    if (!m_Filter.CanTouch(other)) return;
    Fire(other);
}

void Trigger::OnTrigger(ObjectHandle sender) {
    // Unlike a touch, a trigger call has no speed to meet; it goes through the filter's CanTrigger
    // instead of CanTouch.
    if (m_Pending || !m_Enabled) return;
    if (!m_Filter.CanTrigger()) return;
    Fire(sender);
}

void Trigger::Fire(ObjectHandle sender) {
    // With a delay the sender is not kept: OnUpdate later fires in the volume's own name. Without
    // one the targets are told who touched or triggered it.
    if (m_TrigDelay > 0.0f) {
        m_Pending = 1;
        g_pEngine->SetNextUpdate(m_hObject, m_TrigDelay);
        return;
    }
    UTIL_TriggerNamedObjects(sender, m_Target);
}

void Trigger::OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) {
    if (id != MID_SET_ACTIVE) return;
    const uint8_t value = reader->ReadByte();
    if (reader->IsOverrun()) return;
    // The byte reads inverted: 0 enables and 1 disables. Other values change nothing.
    if (value == 0) m_Enabled = 1;
    if (value == 1) m_Enabled = 0;
}

Damage::~Damage() {
    // The engine pointer may already be null when the object is destroyed, and then there is
    // nothing to free the name with.
    if (m_hTeamName && g_pEngine) g_pEngine->FreeHString(m_hTeamName);
}

void Damage::OnPrecreate(ObjectCreateRecord* record) {
    if (m_hTeamName) g_pEngine->FreeHString(m_hTeamName);
    m_hTeamName = nullptr;
    m_Filter.ReadProps(record);
    m_Type = 0;
    m_Amount = 10.0f;
    m_Delay = 0.5f;
    m_TeamIndex = -1;
    m_TeamNameReported = false;
    char type[64] = {};
    if (ReadTextProp("Type", type)) {
        for (int i = 0; i < kTypeCount; ++i) {
            // The match is exact, so "C4Bomb" gives 3, while "c4bomb" or an unknown name leaves
            // type 0, "Bullet".
            if (std::strcmp(type, kTypeNames[i]) != 0) continue;
            m_Type = i;
            break;
        }
    }
    m_hTeamName = ReadNameProp("Team");
    ReadRealProp("Damage", &m_Amount);
    ReadRealProp("Delay", &m_Delay);
    if (record) {
        UseOwnBrush(record);
        record->m_Flags |= OF_TOUCH_NOTIFY;
    }
}

void Damage::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetObjectState(m_hObject, 0);
    // This early update fills in m_TeamIndex. Until it runs the index is -1 and no team is spared.
    g_pEngine->SetNextUpdate(m_hObject, 0.001f);
    Vector3 dims;
    if (g_pEnginePhysics) g_pEnginePhysics->GetObjectDims(m_hObject, &dims);
    // The length of the dimensions vector serves as the radius of a sphere: dimensions of (30, 40,
    // 0) give 50. OnUpdate measures with it whether a victim is still inside.
    m_Radius = Length(dims);
}

bool Damage::IsInside(ObjectHandle victim) const {
    for (int i = 0; i < m_InsideCount; ++i)
        if (m_Inside[i] == victim) return true;
    return false;
}

void Damage::Hurt(BaseVirtual* victim, ObjectHandle handle, float now) {
    // The next time lies in the victim, not in the volume, so a victim standing in two volumes is
    // not hurt by the second before the delay set by the first is over. It is written before the
    // damage goes out, and the victim is not used afterwards.
    victim->m_NextDamageTime = now + (m_Delay > 0.0f ? m_Delay : kShortestDamageDelay);
    UTIL_DamageObject(m_hObject, handle, static_cast<uint8_t>(m_Type), AmountWord(m_Amount), kDamageSourceNone, 0);
}

void Damage::OnTouch(ObjectHandle other, uint32_t) {
    if (m_Amount == 0.0f) return;
    auto* victim = dynamic_cast<BaseVirtual*>(g_pEngine->HandleToObject(other));
    if (victim == nullptr) return;
    if (m_TeamIndex >= 0 && UTIL_IsCharacter(other)) {
        const auto* character = dynamic_cast<CharacterBase*>(victim);
        // A character of the volume's own team is turned away before it can be remembered, so
        // OnUpdate needs no team test of its own.
        if (character && character->GetTeam() >= 0 && character->GetTeam() == m_TeamIndex) return;
    }
    if (m_Delay > 0.0f) {
        // One already remembered is left to OnUpdate, which hurts it when its time comes. When the
        // list is full, a newcomer is neither remembered nor hurt.
        if (IsInside(other)) return;
        if (m_InsideCount >= kMaxInside) return;
        m_Inside[m_InsideCount++] = other;
        // The update checks the remembered victim, hurt now or not yet due.
        g_pEngine->SetNextUpdate(m_hObject, kDamageTick);
    }
    const float now = g_pEngine->GetTime();
    if (now < victim->m_NextDamageTime) return;
    Hurt(victim, other, now);
    g_pEngine->SetNextUpdate(m_hObject, kDamageTick);
}

// The lookup's own line for a name of another kind of object comes once per
// volume; later looks at such a name give no team without asking again.
int32_t Damage::LookUpTeam() {
    const char* name = m_hTeamName ? g_pEngine->GetHStringText(m_hTeamName) : "";
    if (name[0] == '\0') return -1;
    if (m_TeamNameReported) return -1;
    const ObjectHandle first = FindFirstNamed(name);
    if (first == nullptr) return -1;
    const int32_t team = FindTeam(name);
    // Remembered only when the name belongs to something that is no Team. A name not found yet, or
    // a Team without a usable index, is looked up again at the next update.
    if (team < 0 && !UTIL_IsKindOf(first, g_pEngine->GetClass("Team"))) m_TeamNameReported = true;
    return team;
}

void Damage::OnUpdate() {
    m_TeamIndex = LookUpTeam();
    const float now = g_pEngine->GetTime();
    Vector3 own;
    g_pEngine->GetObjectPos(m_hObject, &own);
    // The list is compacted in place: kept never runs ahead of i, so no entry is overwritten
    // before it has been read.
    int kept = 0;
    for (int i = 0; i < m_InsideCount; ++i) {
        const ObjectHandle handle = m_Inside[i];
        auto* victim = dynamic_cast<BaseVirtual*>(g_pEngine->HandleToObject(handle));
        if (victim == nullptr) continue;  // removed since: forgotten
        if (now < victim->m_NextDamageTime) {
            // Kept without a look at where it is. That a victim has left is noticed when its next
            // damage falls due.
            m_Inside[kept++] = handle;
            continue;
        }
        Vector3 dims, pos;
        if (g_pEnginePhysics) g_pEnginePhysics->GetObjectDims(handle, &dims);
        g_pEngine->GetObjectPos(handle, &pos);
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(handle, 0, &flags);
        // Two spheres stand for the shapes: at distance 100 with radii 60 and 50 the sum is -10,
        // which counts as inside. A victim that is no longer solid is dropped.
        const bool inside = (flags & OF_SOLID) && Length(pos - own) - m_Radius - Length(dims) <= 0.0f;
        if (!inside) continue;
        m_Inside[kept++] = handle;
        // A count shows a switch-off even if the same blow switched the volume on again, which the
        // flag would hide. The early return also keeps the old count from being written back over
        // the emptied list.
        const uint32_t switchOffs = m_SwitchOffs;
        Hurt(victim, handle, now);
        // What was hurt switched the volume off (a crate whose "Trigger"
        // names it): the list is already forgotten and the updates stopped.
        if (m_SwitchOffs != switchOffs) return;
    }
    m_InsideCount = kept;
    // Ticks go on while somebody is remembered; otherwise updates stop until the next touch asks
    // for one.
    g_pEngine->SetNextUpdate(m_hObject, m_InsideCount > 0 ? kDamageTick : 0.0f);
}

// Switched off, it forgets those it remembered inside: it hurts nobody until
// switched on and touched again.
void Damage::OnTrigger(ObjectHandle) {
    if (!m_Filter.CanTrigger()) return;
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(m_hObject, 0, &flags);
    g_pEngineCommon->SetObjectFlags(m_hObject, 0, flags ^ OF_TOUCH_NOTIFY);
    // flags holds the state before the toggle: if the bit was clear, the volume has just been
    // switched on and there is nothing to forget.
    if (!(flags & OF_TOUCH_NOTIFY)) return;
    ++m_SwitchOffs;
    m_InsideCount = 0;
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}
