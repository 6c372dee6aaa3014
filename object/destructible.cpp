/*
 * Lets level objects break from damage, a hard touch, a trigger, use or a message. These routes
 * end in DestructiblePart::Break, which hides the object and then, once until it is made whole
 * again, sends the matching effect and, if a breaker is known, tells the trigger target and the
 * objective. BreakableBase passes the engine's calls on to the part; the two level classes differ
 * in whom they name as breaker. Precreation turns the properties into record flags, the initial
 * update attaches the object to its parent, and the first update looks up team and objective.
 */
#include "object/destructible.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/movers.h"
#include "object/objective.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint32_t kVanishFlags = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;
constexpr uint32_t kGeometryFlags = 0x202000;
constexpr uint32_t kGlassFlag2 = 0x1000;
constexpr uint32_t kModelBuiltFlag = 0x1000000;
constexpr uint32_t kBreakSendFlags = 1;
constexpr float kFirstUpdateDelay = 0.001f;
constexpr float kScriptAnimStep = 0.1f;  // a waiting scripted animation is looked at this often

// The order fixes the mask: entry t steers bit 1 << t, and TakeDamage tests the same bit for
// damage type t. DM_Grenade, at index 2, steers 0x4.
const char* const kDamageProps[DestructiblePart::kDamageTypes] = {"DM_Bullet", "DM_Crush", "DM_Grenade", "DM_C4Bomb",
                                                                  "DM_LAWBackwash"};
// ReadProps stores the index of the matching text and Break compares it with 1 and 2, so the order
// must stay as it is.
const char* const kBreakDirections[] = {"Straight Up", "Destructable Dir", "Force Dir"};

// Cuts the text to capacity - 1 characters and always terminates it. The capacity must be at least
// 1, as the subtraction would wrap for 0.
void CopyName(char* out, size_t capacity, const char* text) {
    const size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The object's own name as the world geometry's file name, first skin cleared.
void UseOwnNameAsModel(ObjectCreateRecord* record) {
    CopyName(record->m_Filename, sizeof(record->m_Filename), record->m_Name);
    record->m_SkinNames[0][0] = '\0';
}

// Offers the break directions as choices for SFX_BreakDir in the level editor and declines other
// properties, a null name included.
class BreakDirPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        if (propName == nullptr || std::strcmp(propName, "SFX_BreakDir") != 0) return PLUGIN_NOT_HANDLED;
        for (const char* name : kBreakDirections) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

#define KN_DAMAGE_PROPS                                                                                         \
    LongProperty("DamageMask", 0.0f, 0x60), BoolProperty("DM_Bullet", true, 0x40), BoolProperty("DM_Crush", true, 0x40), \
        BoolProperty("DM_Grenade", true, 0x40), BoolProperty("DM_C4Bomb", true, 0x40),                             \
        BoolProperty("DM_LAWBackwash", true, 0x40)

PropertyDefinition g_DestructibleProps[] = {
    NoProperty(),
    KN_DAMAGE_PROPS,
    TextProperty("Parent", 0x2000),
    TextProperty("Trigger", 0x2000),
    TextProperty("Objective", 0x2000),
    TextProperty("Team", 0x2000),
    LongProperty("SpriteFX", -1.0f),
    TextProperty("SFX_BreakDir", 0x20000, "Straight Up"),
    BoolProperty("DynamicBreak", false),
    BoolProperty("IsGlass", false),
    RealProperty("Health", 0.0f),
    RealProperty("BreakForce", 0.0f),
    RealProperty("RetrigDelay", 1.0f),
    RealProperty("Alpha", 1.0f),
    BoolProperty("BlockLight", false),
    BoolProperty("Visible", true),
    BoolProperty("Solid", true),
};

PropertyDefinition g_DestructibleModelProps[] = {
    NoProperty(),
    KN_DAMAGE_PROPS,
    TextProperty("Parent", 0x2000),
    LongProperty("SpriteFX", -1.0f),
    TextProperty("SFX_BreakDir", 0x20000, "Straight Up"),
    RealProperty("Health", 0.0f),
    RealProperty("BreakForce", 0.0f),
    RealProperty("RetrigDelay", 1.0f),
    TextProperty("Trigger", 0x2000),
    TextProperty("Objective", 0x2000),
    TextProperty("Team", 0x2000),
    BoolProperty("Visible", true),
    TextProperty("Filename", 0x4000),
    TextProperty("Skin0", 0x4000),
    TextProperty("Skin1", 0x4000),
    TextProperty("Skin2", 0x4000),
    TextProperty("Skin3", 0x4000),
    TextProperty("PlaceHolder", 0x4000),
    BoolProperty("Solid", true),
    BoolProperty("Gravity", false),
    BoolProperty("Shadow", false, 0x1),
    BoolProperty("MoveToFloor", false),
    BoolProperty("DetailTexture", false),
    BoolProperty("Chrome", false),
    BoolProperty("TranslucentTexture", false),
    RealProperty("Alpha", 1.0f),
    ColourProperty("ObjectColor", 255.0f, 255.0f, 255.0f, 0x1),
    BoolProperty("Chromakey", false),
    BoolProperty("Additive", false),
    BoolProperty("Multiply", false),
    BoolProperty("FaceSort", false),
    BoolProperty("BotMustDestroy", false),
    VectorProperty("Scale", 1.0f, 1.0f, 1.0f),
    BoolProperty("ScriptAnimate", false),
    BoolProperty("EnableScriptAnim", false),
};

#undef KN_DAMAGE_PROPS

}  // namespace

ClassDefinition g_ClassDef_Destructible = MakeClassDefinition<Destructible>(
    "Destructible", &g_ClassDef_BaseVirtual, 0x10, g_DestructibleProps, &MakeEditorPlugin<BreakDirPlugin>);
ClassDefinition g_ClassDef_DestructibleModel = MakeClassDefinition<DestructibleModel>(
    "DestructibleModel", &g_ClassDef_BaseVirtual, 0x10, g_DestructibleModelProps, &MakeEditorPlugin<BreakDirPlugin>);

DestructiblePart* FindDestructiblePart(ObjectHandle object) {
    return object ? dynamic_cast<DestructiblePart*>(g_pEngine->HandleToObject(object)) : nullptr;
}

DestructiblePart::DestructiblePart(int32_t kind) : m_Kind(kind) {}

// Sets the defaults, lets the properties override them and turns the results into flags on the
// record, so the record must not be null.
void DestructiblePart::ReadProps(ObjectCreateRecord* record) {
    m_Health = 0.0f;
    m_BreakForce = 0.0f;
    m_DamageMask = 0x1;
    m_Broken = 0;
    m_EffectId = -1;
    ReadLongProp("SpriteFX", &m_EffectId);
    // The effect goes out as 16 bits: an id past them would name another row,
    // one the clients never made ready for this level, so it counts as none.
    if (m_EffectId > 0xFFFF) m_EffectId = -1;
    char direction[64] = {};
    if (ReadTextProp("SFX_BreakDir", direction)) {
        m_BreakDirection = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (std::strcmp(direction, kBreakDirections[i]) == 0) m_BreakDirection = i;
    }
    ReadRealProp("Health", &m_Health);
    ReadRealProp("BreakForce", &m_BreakForce);
    ReadTextProp("Trigger", m_TriggerName);
    ReadTextProp("Objective", m_ObjectiveName);
    ReadTextProp("Team", m_TeamName);
    // A true value adds the flag, but a false or missing one leaves the record's flag as it was;
    // Solid below clears its flags when false.
    bool visible = false;
    if (ReadBoolProp("Visible", &visible) && visible) record->m_Flags |= OF_VISIBLE;
    for (int32_t t = 0; t < kDamageTypes; ++t) ReadFlagProp(kDamageProps[t], 1u << t, &m_DamageMask);
    m_CurrentHealth = m_Health;
    if (m_Kind == kWorldGeometry) {
        UseOwnNameAsModel(record);
        record->m_Flags |= kGeometryFlags;
        // IsGlass counts only together with DynamicBreak: alone it leaves the kind at
        // kWorldGeometry. Models skip this block and stay kModel.
        bool dynamic = false, glass = false;
        ReadBoolProp("DynamicBreak", &dynamic);
        ReadBoolProp("IsGlass", &glass);
        if (dynamic) {
            m_Kind = glass ? kGlass : kPieces;
            if (glass) record->m_Flags2 |= kGlassFlag2;
        }
    }
    if (m_BreakForce > 0.0f) record->m_Flags |= OF_TOUCH_NOTIFY;
    // DamageRadius passes over objects without UF_DAMAGEABLE, so a part with no health is neither
    // hurt nor pushed by one.
    if (m_Health > 0.0f && m_Enabled) record->m_UserData |= UF_DAMAGEABLE;
    record->m_UserData |= UF_DESTRUCTIBLE;
    bool solid = false;
    if (ReadBoolProp("Solid", &solid)) {
        if (solid) {
            record->m_Flags |= OF_SOLID | OF_RAY_HIT;
            if (m_Kind == kModel) record->m_UserData |= UF_SOLID_MODEL;
        } else {
            record->m_Flags &= ~(OF_SOLID | OF_RAY_HIT);
        }
    }
}

// A mask bit exists for types 0-4 only; testing first keeps the shift defined.
int32_t DestructiblePart::TakeDamage(ObjectHandle victim, ObjectHandle attacker, int32_t type, uint32_t amount) {
    // A full health of 0 means that damage and touches cannot break the part; triggers, use and
    // messages still can.
    if (m_Health <= 0.0f || !m_Enabled) return 0;
    if (type < 0 || type >= kDamageTypes || !(m_DamageMask & (1u << type))) return 0;
    // A part with a team takes damage from characters of that team only. A null attacker, or one
    // that is no character, skips this test.
    if (m_pTeam != nullptr && attacker != nullptr && UTIL_IsCharacter(attacker)) {
        auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(attacker));
        if (character == nullptr || character->GetTeam() != m_pTeam->GetTeamID()) return 0;
    }
    // With health 100 and two hits of 60, the first leaves 40 and the second -20, which breaks it.
    m_CurrentHealth -= static_cast<float>(amount);
    if (m_CurrentHealth <= 0.0f) {
        Break(victim, attacker);
        return 1;
    }
    // Glass that outlasts a bullet is hidden but stays solid, and further damage can still break
    // it.
    if (m_Kind == kGlass && type == 0) ChangeObjectFlags(victim, 0, 0, OF_VISIBLE);
    return 0;
}

int32_t DestructiblePart::TouchBreak(ObjectHandle victim, ObjectHandle, float force) {
    if (!(m_BreakForce > 0.0f) || !(m_Health > 0.0f) || !m_Enabled) return 0;
    // The break force is compared with the square root of the touch force: 900 gives 30, which
    // breaks a part with a break force of 30 but not 31. Negative and NaN forces are turned away
    // before the root is taken.
    if (!(force >= 0.0f) || m_BreakForce > std::sqrt(force)) return 0;
    Break(victim, nullptr);
    return 1;
}

void DestructiblePart::Break(ObjectHandle victim, ObjectHandle breaker) {
    // Comes before the m_Broken test, so a broken object that was shown again meanwhile is hidden
    // again.
    ChangeObjectFlags(victim, 0, 0, kVanishFlags);
    if (m_Broken) return;
    // Set before anything is triggered: if the trigger target breaks this part in turn, that call
    // ends at the test above instead of going round for ever.
    m_Broken = 1;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    uint8_t id = MID_DESTRUCTIBLE_BREAK;
    // The id fixes the layout: victim and breaker for MID_BREAK_GLASS, the victim alone for
    // MID_REMOVE_DECALS, otherwise the effect, the victim and, for MID_SPRITE_FX only, the
    // breaker. Whoever reads the message must take the fields in this order.
    if (m_Kind == kPieces || m_Kind == kGlass) {
        id = MID_BREAK_GLASS;
        message->WriteObject(victim);
        message->WriteObject(breaker);
    } else if (m_EffectId < 0) {
        id = MID_REMOVE_DECALS;
        message->WriteObject(victim);
    } else {
        if (breaker != nullptr && m_BreakDirection == 1) id = MID_DESTRUCTIBLE_STATE;
        if (breaker != nullptr && m_BreakDirection == 2) id = MID_SPRITE_FX;
        message->WriteWord(static_cast<uint16_t>(m_EffectId));
        message->WriteObject(victim);
        if (id == MID_SPRITE_FX) message->WriteObject(breaker);
    }
    SendServerMessage(message, id, nullptr, kBreakSendFlags);
    // Without a breaker, as after a touch, neither the trigger target nor the objective is told.
    if (breaker == nullptr) return;
    if (ObjectHandle target = FindFirstNamed(m_TriggerName)) UTIL_TriggerObject(breaker, target);
    // Only a character's break counts for the objective. The name is looked up afresh, so this
    // works even before ResolveNames has run.
    if (m_ObjectiveName[0] == '\0' || !UTIL_IsCharacter(breaker)) return;
    if (ObjectHandle objective = FindFirstNamed(m_ObjectiveName))
        Objective_SendWithObject(0, breaker, objective, breaker);
}

void DestructiblePart::OnMessage(ObjectHandle victim, ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    if (id != MID_SET_ACTIVE && id != MID_SET_BROKEN) return;
    const uint8_t value = reader->ReadByte();
    if (reader->IsOverrun()) return;
    if (id == MID_SET_ACTIVE) {
        if (value > 1) return;
        // The value reads the other way round: 0 enables the part and 1 disables it. The
        // damageable flag follows, so code that tests it sees the change.
        m_Enabled = value == 0;
        ChangeUserFlags(victim, m_Enabled ? UF_DAMAGEABLE : 0, m_Enabled ? 0 : UF_DAMAGEABLE);
    } else if (value != 0) {
        Break(victim, sender);
    } else {
        // Makes the part breakable again at full health; the object's visible and solid flags are
        // not touched here.
        m_Broken = 0;
        m_CurrentHealth = m_Health;
    }
}

// A "Team" that names no Team leaves the part without one.
void DestructiblePart::ResolveNames() {
    // Runs once for each initial update, which sets the flag again. Until the first run m_pTeam is
    // null and TakeDamage applies no team test.
    if (!m_FirstUpdatePending) return;
    m_FirstUpdatePending = 0;
    if (ObjectHandle team = FindFirstNamed(m_TeamName)) m_pTeam = dynamic_cast<Team*>(g_pEngine->HandleToObject(team));
    m_hObjective = FindFirstNamed(m_ObjectiveName);
}

void AlphaSetting::ReadProps() {
    m_Alpha = 1.0f;
    if (ReadRealProp("Alpha", &m_Alpha)) m_Alpha = std::clamp(m_Alpha, 0.0f, 1.0f);
}

void AlphaSetting::Apply(ObjectHandle object) const {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    g_pEngine->GetObjectColour(object, &r, &g, &b, &a);
    g_pEngine->SetObjectColour(object, r, g, b, m_Alpha);
}

void BreakableBase::OnPrecreate(ObjectCreateRecord* record) {
    DestructiblePart::ReadProps(record);
    m_Filter.ReadProps(record);
    m_AlphaSetting.ReadProps();
    ReadTextProp("Parent", m_ParentName);
}

// A round reset makes a breakable again where the level laid it out, but
// leaves the mover it rides wherever it has gone: the breakable first takes
// its place on the mover again, so it rides along as it was laid out.
void BreakableBase::RejoinMovedParent() {
    if (m_ParentName[0] == '\0') return;
    ObjectHandle parent[1] = {};
    if (g_pEngine->FindNamedObjects(m_ParentName, parent, 1) == 0) return;
    const auto* mover = dynamic_cast<const Mover*>(g_pEngine->HandleToObject(parent[0]));
    if (mover == nullptr) return;
    const Vector3 moved = mover->MovedBy();
    if (moved == Vector3()) return;
    // An object laid out at (100, 0, 0) on a mover that has since gone (0, 50, 0) is put at (100,
    // 50, 0).
    g_pEngine->MoveObject(m_hObject, UTIL_ObjectPos(m_hObject) + moved);
}

void BreakableBase::OnInitialUpdate(uint32_t) {
    RejoinMovedParent();
    UTIL_AttachToNamedParent(m_hObject, m_ParentName);
    m_AlphaSetting.Apply(m_hObject);
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
    m_FirstUpdatePending = 1;
}

// The first update resolves the names and stops the updates; later ones come
// only while a scripted animation waits for its end, which keeps them going.
void BreakableBase::OnUpdate() {
    if (!m_FirstUpdatePending) return;
    ResolveNames();
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void BreakableBase::OnTouch(ObjectHandle other, uint32_t forceBits) {
    // The force arrives as the raw bits of a float, so they are reinterpreted, not converted:
    // 0x44610000 is 900.
    TouchBreak(m_hObject, other, std::bit_cast<float>(forceBits));
}

void BreakableBase::OnEngineNotify4(ObjectHandle) { Break(m_hObject, nullptr); }

void BreakableBase::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    DestructiblePart::OnMessage(m_hObject, sender, id, reader);
}

void BreakableBase::OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t, uint32_t) {
    TakeDamage(m_hObject, sender, kind, amount);
}

// Names no breaker, so the trigger target and the objective are not told; use, below, passes its
// sender on.
void Destructible::OnTrigger(ObjectHandle) {
    if (m_Filter.CanTrigger()) Break(m_hObject, nullptr);
}

void Destructible::OnActivate(ObjectHandle sender) {
    if (m_Filter.CanUse()) Break(m_hObject, sender);
}

void DestructibleModel::OnPrecreate(ObjectCreateRecord* record) {
    // Must run first: the flag copies below start from what it wrote to the record.
    BreakableBase::OnPrecreate(record);
    record->m_ObjectType = OBJTYPE_MODEL;
    uint32_t flags = record->m_Flags;
    uint32_t flags2 = record->m_Flags2;
    ReadVectorProp("Scale", &m_Scale);
    bool value = false;
    if (ReadBoolProp("Gravity", &value)) {
        if (value) {
            // Gravity brings the move to the floor with it, even where MoveToFloor is false, as
            // that property can only set the member.
            m_MoveToFloor = 1;
            flags = (flags | OF_GRAVITY) & ~0x200000u;
        } else {
            flags &= ~OF_GRAVITY;
        }
    }
    // Each row adds its bits to the two flag words when its property is true; false or missing
    // changes nothing. Additive and Multiply share 0x80 and differ in the second word, 0x4 against
    // 0x8.
    const struct {
        const char* name;
        uint32_t flag;
        uint32_t flag2;
    } bits[] = {{"Shadow", OF_SHADOW, 0},     {"DetailTexture", 0x8, 0},       {"Chrome", 0x20, 0},
                {"Chromakey", 0, OF2_CHROMAKEY}, {"Additive", 0x80, 0x4},     {"Multiply", 0x80, 0x8},
                {"TranslucentTexture", 0, 0x400}, {"FaceSort", 0, 0x200}};
    for (const auto& bit : bits) {
        if (ReadBoolProp(bit.name, &value) && value) {
            flags |= bit.flag;
            flags2 |= bit.flag2;
        }
    }
    if (ReadBoolProp("MoveToFloor", &value) && value) m_MoveToFloor = 1;
    if (ReadBoolProp("BotMustDestroy", &value) && value) m_BotMustDestroy = 1;
    if (ReadBoolProp("ScriptAnimate", &value) && value) {
        m_ScriptAnimate = 1;
        m_pAnimTarget = std::make_unique<ScriptAnimTarget>();
        AddPart(m_pAnimTarget.get());
        m_pAnimTarget->OnEngineMessage(this, 0, record, 0.0f);  // it came after the parts heard of precreation
    }
    m_BuiltFlags = flags | kModelBuiltFlag;
    m_BuiltFlags2 = flags2;
    // The local copies replace the record's flags, so a flag put on the record after they were
    // taken is lost.
    record->m_Flags = m_BuiltFlags;
    record->m_Flags2 = m_BuiltFlags2;
}

void DestructibleModel::OnInitialUpdate(uint32_t precreateBits) {
    BreakableBase::OnInitialUpdate(precreateBits);
    Vector3 dims;
    // The box is scaled along with the model: dims of 10, 20, 10 with a scale of 2, 1, 1 become
    // 20, 20, 10. If the dims cannot be read, only the model is scaled.
    if (g_pEngineCommon->GetModelAnimUserDims(m_hObject, &dims, g_pEngine->GetModelAnimation(m_hObject)) == RESULT_OK) {
        g_pEngine->SetObjectScale(m_hObject, m_Scale);
        g_pEnginePhysics->SetObjectDims(m_hObject, Vector3(dims.x * m_Scale.x, dims.y * m_Scale.y, dims.z * m_Scale.z));
    } else {
        g_pEngine->SetObjectScale(m_hObject, m_Scale);
    }
    // Comes after the resize, since a box resized later might no longer rest on the floor.
    if (m_MoveToFloor) UTIL_MoveToFloor(m_hObject);
    m_AlphaSetting.Apply(m_hObject);
}

// An animation ordered before the first update keeps the updates going
// that see its end; the first update would stop them.
void DestructibleModel::OnUpdate() {
    BreakableBase::OnUpdate();
    if (m_pAnimTarget && m_pAnimTarget->IsWaiting()) g_pEngine->SetNextUpdate(m_hObject, kScriptAnimStep);
}

// The reverse of Destructible: here a trigger names its sender as breaker while use names nobody,
// so of the two only a trigger can set off the trigger target.
void DestructibleModel::OnTrigger(ObjectHandle sender) {
    if (m_Filter.CanTrigger()) Break(m_hObject, sender);
}

void DestructibleModel::OnActivate(ObjectHandle) {
    if (m_Filter.CanUse()) Break(m_hObject, nullptr);
}
