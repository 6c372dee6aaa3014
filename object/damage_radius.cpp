/*
 * Turns each trigger into one explosion at the object's position. Precreation reads the strengths,
 * radii and team name; the name becomes a team id at the first update, or at a trigger that comes
 * earlier. A trigger sends one camera shake message, then walks the world's objects and hands each
 * to Affect, which works out damage and push from the distance to the same centre. Damage needs a
 * clear line from the centre, the push does not. Nothing is used up, so the object can go off
 * again.
 */
#include "object/damage_radius.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint32_t kShakeFlags = 1;
constexpr uint32_t kSightFlags = 2;
constexpr uint8_t kDamageKindArea = 2;
constexpr uint32_t kGravityFlag = 0x20000;
constexpr float kFirstUpdateDelay = 0.001f;
constexpr float kShakeScale = 2.55f;

PropertyDefinition g_DamageRadiusProps[] = {
    NoProperty(),
    RealProperty("Damage", 1000.0f),
    RealProperty("DamageRadius", 400.0f, 0x80002),
    RealProperty("ConcussionRadius", 400.0f, 0x800002),
    LongProperty("CameraShake", 50),
    TextProperty("Team", 0x2000),
    RealProperty("TeamDamageScale", 1.0f),
};

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The segment test from the centre; a hit on the target itself, or on a
// collision box that stands for it, does not block it.
bool Sees(const Vector3& from, const Vector3& to, ObjectHandle target) {
    SegmentQuery query;
    query.m_From = from;
    query.m_To = to;
    query.m_Flags = kSightFlags;
    SegmentHit hit;
    return !g_pEngine->IntersectSegment(query, &hit) || hit.m_hObject == target ||
           UTIL_IsOwnCollisionBox(hit.m_hObject, target);
}

// An amount as the damage message carries it: truncated, never below 0 (NaN gives 0).
uint32_t DamageAmount(float amount) {
    // 4294967040 is the largest float below 2^32. Converting a larger one to uint32_t would be
    // undefined, so such amounts, infinity included, are capped there; 249.9 gives 249.
    if (!(amount > 0.0f)) return 0;
    return amount >= 4294967040.0f ? 4294967040u : static_cast<uint32_t>(amount);
}

void ReportTeam(const char* format, const char* name, const char* team) {
    g_pEngine->SetErrorLocation("object\\DamageRadius", __LINE__);
    g_pEngine->ReportError("object", format, name, team);
}

}  // namespace

ClassDefinition g_ClassDef_DamageRadius =
    MakeClassDefinition<DamageRadius>("DamageRadius", &g_ClassDef_BaseVirtual, 0, g_DamageRadiusProps);

DamageRadius::~DamageRadius() {
    if (m_hTeamName && g_pEngine) g_pEngine->FreeHString(m_hTeamName);
    m_hTeamName = nullptr;
}

void DamageRadius::OnPrecreate(ObjectCreateRecord* record) {
    // A real that is no finite number keeps the default.
    ReadRealProp("Damage", &m_Damage);
    ReadRealProp("DamageRadius", &m_DamageRadius);
    ReadRealProp("ConcussionRadius", &m_ConcussionRadius);
    // Clamped before it is narrowed to a byte: 300 becomes 255, where a bare cast would give 44.
    // Without the property the default of 50 stays.
    int32_t shake = 0;
    if (g_pEngine->GetPropLong("CameraShake", &shake) == RESULT_OK)
        m_CameraShake = static_cast<uint8_t>(std::clamp(shake, 0, 255));
    char team[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString("Team", team, sizeof(team)) == RESULT_OK) {
        if (m_hTeamName) g_pEngine->FreeHString(m_hTeamName);
        m_hTeamName = g_pEngine->CreateHString(team);
    }
    ReadRealProp("TeamDamageScale", &m_TeamDamageScale);
    if (record) std::snprintf(m_Name, sizeof(m_Name), "%s", record->m_Name);
}

void DamageRadius::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
}

void DamageRadius::OnUpdate() {
    ResolveTeam();
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

// Runs its body once. The id stays -1 when the name is empty, matches nothing or names an object
// that is no Team, and Affect then scales nothing. With several matches the first one found is
// used.
void DamageRadius::ResolveTeam() {
    if (m_FirstUpdate) {
        m_TeamId = -1;
        const char* name = m_hTeamName ? g_pEngine->GetHStringText(m_hTeamName) : "";
        if (name[0] != '\0') {
            ObjectHandle found[2] = {};
            const uint32_t count = g_pEngine->FindNamedObjects(name, found, 2);
            if (count == 0) {
                ReportTeam("DamageRadius::OnUpdate: The object %s couldn't find the team named %s.\n", m_Name, name);
            } else {
                if (count > 1)
                    ReportTeam("DamageRadius::OnUpdate: The object %s found multiple teams named %s.\nOnly one is "
                               "supported.\n",
                               m_Name, name);
                if (const auto* team = dynamic_cast<Team*>(g_pEngine->HandleToObject(found[0])))
                    m_TeamId = team->GetTeamID();
                else
                    ReportTeam("DamageRadius::OnUpdate: The object %s has non-Team argument %s.\n", m_Name, name);
            }
        }
        // The reports above still read the text through name, so the string is freed only after
        // them.
        if (m_hTeamName) g_pEngine->FreeHString(m_hTeamName);
        m_hTeamName = nullptr;
        m_FirstUpdate = false;
    }
}

// A trigger before the first update (an object updated earlier in the same
// frame) looks the team up first: its scale is not skipped.
void DamageRadius::OnTrigger(ObjectHandle /*sender*/) {
    ResolveTeam();
    Vector3 centre;
    g_pEngine->GetObjectPos(m_hObject, &centre);
    if (EngineMessage* message = NewServerMessage()) {
        const float radius = std::clamp(m_ConcussionRadius, 0.0f, 65535.0f);  // NaN stays NaN: 0 below
        // The single-precision factor times the strength, truncated: 100 gives 254, 50 gives 127.
        const double shake = std::min(static_cast<double>(m_CameraShake) * static_cast<double>(kShakeScale), 255.0);
        message->WriteVectorC(centre);
        // The radius travels as 16 bits. Only NaN differs from itself, and it is sent as 0 because
        // converting it would be undefined.
        message->WriteWord(radius == radius ? static_cast<uint16_t>(radius) : 0);
        message->WriteByte(static_cast<uint8_t>(shake));
        SendServerMessage(message, MID_CAMERA_SHAKE, nullptr, kShakeFlags);
    }
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) Affect(centre, object);
}

// Stops at the first point with a clear line, so a character partly behind cover is still hit. Any
// other object gets only the test of its position.
bool DamageRadius::CanSee(const Vector3& centre, ObjectHandle object, const Vector3& position, bool character) const {
    if (Sees(centre, position, object)) return true;
    if (!character) return false;
    const auto* body = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object));
    Vector3 eye = position;
    if (body) body->GetEyePosition(&eye);
    if (Sees(centre, eye, object)) return true;
    // Sideways, across the horizontal line from the centre, by the smaller half-width.
    Vector3 across(-(position.z - centre.z), 0.0f, position.x - centre.x);
    const float length = Length(across);
    // Straight above or below the centre there is no sideways direction, and the division below
    // would be by zero.
    if (!(length > 0.0f)) return false;
    Vector3 dims;
    g_pEngine->GetObjectDims(object, &dims);
    // With the target 30 along x and 40 along z from the centre, across is (-40, 0, 30), 50 long.
    // Dims of 20 and 16 give side 16 / 50 = 0.32 and across (-12.8, 0, 9.6), which is 16 long.
    const float side = std::min(dims.x, dims.z) / length;
    across = Vector3(across.x * side, 0.0f, across.z * side);
    return Sees(centre, position + across, object) || Sees(centre, position - across, object);
}

// Radii of 0 or less damage or push nothing (each would divide by it).
void DamageRadius::Affect(const Vector3& centre, ObjectHandle object) {
    if (!(g_pEngine->GetObjectUserFlags(object) & UF_DAMAGEABLE)) return;
    const bool isCharacter = UTIL_IsCharacter(object);
    auto* character = isCharacter ? dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object)) : nullptr;
    if (isCharacter) {
        if (!character || character->GetLifeState() != 3) return;
        // Returning here spares an invincible AI player the push as well as the damage.
        if (const auto* ai = dynamic_cast<aiPlayer*>(character); ai && ai->m_IsInvincible) return;
    }
    Vector3 position;
    g_pEngine->GetObjectPos(object, &position);
    const Vector3 offset = position - centre;
    const float distance = Length(offset);
    // The concussion radius bounds both effects: with 400 here and a damage radius of 600, an
    // object at 500 is left alone. A NaN distance fails the test too.
    if (!(distance <= m_ConcussionRadius)) return;

    if (m_DamageRadius > 0.0f && distance <= m_DamageRadius && CanSee(centre, object, position, isCharacter)) {
        // Falls off in a straight line: 1000 damage over a radius of 400 leaves 750 at distance
        // 100 and 0 at the edge.
        float amount = (1.0f - distance / m_DamageRadius) * m_Damage;
        if (character && m_TeamId >= 0 && character->GetTeam() == m_TeamId) amount *= m_TeamDamageScale;
        UTIL_DamageObject(m_hObject, object, kDamageKindArea, DamageAmount(amount), kDamageSourceArea, 0);
    }

    uint32_t flags = 0;
    if (!(m_ConcussionRadius > 0.0f) || !g_pEngineCommon ||
        g_pEngineCommon->GetObjectFlags(object, 0, &flags) != RESULT_OK || !(flags & kGravityFlag))
        return;
    // Same fall-off as the damage: at distance 100 of 400 the speed is 0.75 * 1900 = 1425. It is
    // set in place of the old velocity, not added to it.
    const float speed = (1.0f - distance / m_ConcussionRadius) * kPushSpeed;
    Vector3 velocity;
    if (distance > 0.0f) velocity = Vector3(offset.x / distance * speed, offset.y / distance * speed,
                                            offset.z / distance * speed);
    g_pEnginePhysics->SetVelocity(object, velocity);
    if (character) character->m_Pushed = true;
}
