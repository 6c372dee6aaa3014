/*
 * Implements effects that a level places and triggers: lights, sprites, decals, shakes and pulls
 * towards a point. Settings pass from the property tables into members or the create record in
 * OnPrecreate, and OnInitialUpdate then applies what needs a live object. Triggers flip the
 * visible flag of lights and sprites, send nearby characters a shake, or start and stop a vortex,
 * which alone goes on working through repeated updates. EffectObjects_ResetAll puts sprites,
 * shakers and vortices back to their starting state, using start values saved in OnPrecreate.
 */
#include "object/effect_objects.h"

#include <algorithm>
#include <cstdio>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_utils.h"

namespace {

// One part in 255: colour properties run from 0 to 255 and are scaled to 0 to 1, so 255 becomes
// 1.0 and 51 becomes 0.2.
constexpr float kColourScale = 0.003921569f;
constexpr uint32_t kInactiveMode = 1;
// Seconds between two pulls of a running vortex. The pull is not scaled by this step, so halving
// it would double the pull per second.
constexpr float kStep = 0.1f;
constexpr uint32_t kDecalFlags = 0x10D;
constexpr uint32_t kDecalRayFlags = 6;
// The sphere search fills these slots with objects of all kinds before characters are picked out,
// so props in a crowded radius use up room too.
constexpr uint32_t kNearbyCapacity = 512;
// Ceiling applied before a shake's strength is cast to an unsigned integer, since casting a float
// beyond the integer's range is undefined.
constexpr float kMostStrength = 65535.0f;

// DynamicLight::OnPrecreate looks these properties up by the same strings, so a rename has to be
// made in both places.
PropertyDefinition g_LightProps[] = {NoProperty(), ColourProperty("LightColor", 255.0f, 255.0f, 255.0f),
                                     RealProperty("Intensity", 128.0f), BoolProperty("StartOn", true)};
PropertyDefinition g_SpriteProps[] = {
    NoProperty(),           ColourProperty("Color", 255.0f, 255.0f, 255.0f), TextProperty("Sprite", 0x4000),
    RealProperty("Alpha", 1.0f), RealProperty("Scale", 1.0f),            BoolProperty("Additive", false),
    BoolProperty("Multiply", false), BoolProperty("DistanceScale", false),  BoolProperty("TakeLight", false),
    BoolProperty("Orient", false),   BoolProperty("Bias", false),           BoolProperty("Visible", true),
};
PropertyDefinition g_DecalProps[] = {NoProperty(), ColourProperty("Color", 255.0f, 255.0f, 255.0f),
                                     RealProperty("Alpha", 1.0f), TextProperty("Sprite", 0x4000),
                                     RealProperty("Scale", 1.0f)};
// Shared by the shaker and the vortex. ReadPull repeats these names and defaults and must be kept
// in step with them.
#define KN_PULL_PROPS                                                                                         \
    RealProperty("Duration", 1.0f), RealProperty("Radius", 1024.0f, 0x2), RealProperty("Magnitude", 16.0f), \
        RealProperty("RetrigDelay", 0.0f)
PropertyDefinition g_ShakerProps[] = {NoProperty(), KN_PULL_PROPS};
PropertyDefinition g_VortexProps[] = {NoProperty(), KN_PULL_PROPS, BoolProperty("Continuous", false),
                                      BoolProperty("StartOff", false)};
#undef KN_PULL_PROPS
PropertyDefinition g_WaveProps[] = {
    NoProperty(),          TextProperty("Skin0", 0x4000),   RealProperty("Width", 10.0f),
    RealProperty("Depth", 10.0f), LongProperty("Subdivisions", 20.0f), ColourProperty("Color", 255.0f, 255.0f, 255.0f),
    RealProperty("Alpha", 0.8f),  RealProperty("FrameRate", 18.0f), RealProperty("Turbulence", 0.1f),
};

void ToggleVisible(ObjectHandle object) {
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, 0, &flags);
    // The exclusive or flips the visible bit alone; the other flags go back as they were read.
    g_pEngineCommon->SetObjectFlags(object, 0, flags ^ OF_VISIBLE);
}

// Duration, radius (at least 1) and magnitude of a shaker or a vortex.
void ReadPull(float* duration, float* radius, float* magnitude) {
    *duration = 1.0f;
    *radius = 1024.0f;
    *magnitude = 16.0f;
    ReadRealProp("Duration", duration);
    ReadRealProp("Radius", radius);
    // Both users divide a distance by the radius, so zero or a negative value must not get
    // through: 0 and -50 both become 1.
    if (*radius <= 1.0f) *radius = 1.0f;
    ReadRealProp("Magnitude", magnitude);
}

// The characters within the radius of the object, with their distance vectors.
template <class Each>
void ForCharactersNear(ObjectHandle self, float radius, Each each) {
    Vector3 centre;
    g_pEngine->GetObjectPos(self, &centre);
    ObjectHandle found[kNearbyCapacity];
    // The clamp keeps the loop inside the array whatever total the search reports.
    const uint32_t count = std::min(g_pEngine->FindObjectsInSphere(centre, radius, found, kNearbyCapacity), kNearbyCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        if (!UTIL_IsCharacter(found[i])) continue;
        auto* actor = dynamic_cast<Actor*>(g_pEngine->HandleToObject(found[i]));
        if (actor == nullptr) continue;
        Vector3 position;
        g_pEngine->GetObjectPos(found[i], &position);
        // The offset points from the centre out to the character, so subtracting it from a
        // velocity pulls inwards.
        each(actor, position, position - centre);
    }
}

}  // namespace

void EffectObjects_ResetAll() {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        ObjectEntryPoints* effect = g_pEngine->HandleToObject(object);
        if (auto* sprite = dynamic_cast<Sprite*>(effect)) {
            sprite->m_Filter.m_NextTime = 0.0f;
            uint32_t flags = 0;
            g_pEngineCommon->GetObjectFlags(object, 0, &flags);
            // Set outright rather than toggled, because triggers may have left the sprite either
            // shown or hidden.
            flags = sprite->m_StartsVisible ? (flags | OF_VISIBLE) : (flags & ~OF_VISIBLE);
            g_pEngineCommon->SetObjectFlags(object, 0, flags);
        } else if (auto* shaker = dynamic_cast<Shaker*>(effect)) {
            shaker->m_Filter.m_NextTime = 0.0f;
        } else if (auto* vortex = dynamic_cast<Vortex*>(effect)) {
            vortex->m_Filter.m_NextTime = 0.0f;
            vortex->m_EndTime = vortex->m_StartEndTime;
            // A vortex that began running gets its endless time and a fresh update. For the others
            // the end time is 0, so even an update that still arrives pulls nobody.
            g_pEngine->SetNextUpdate(object, vortex->m_EndTime != 0.0f ? kStep : 0.0f);
        }
    }
}

ClassDefinition g_ClassDef_DynamicLight =
    MakeClassDefinition<DynamicLight>("DynamicLight", &g_ClassDef_BaseVirtual, 0x10, g_LightProps);
ClassDefinition g_ClassDef_Sprite = MakeClassDefinition<Sprite>("Sprite", &g_ClassDef_BaseVirtual, 0, g_SpriteProps);
ClassDefinition g_ClassDef_Decal = MakeClassDefinition<Decal>("Decal", &g_ClassDef_BaseVirtual, 0, g_DecalProps);
ClassDefinition g_ClassDef_Shaker = MakeClassDefinition<Shaker>("Shaker", &g_ClassDef_BaseVirtual, 0, g_ShakerProps);
ClassDefinition g_ClassDef_Vortex = MakeClassDefinition<Vortex>("Vortex", &g_ClassDef_BaseVirtual, 0, g_VortexProps);
ClassDefinition g_ClassDef_PolyGridWave =
    MakeClassDefinition<PolyGridWave>("PolyGridWave", &g_ClassDef_BaseVirtual, 0, g_WaveProps);

void DynamicLight::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    Vector3 colour;
    if (ReadColourProp("LightColor", &colour)) m_Colour = colour * kColourScale;
    // The "Intensity" property is used as the light's radius.
    ReadRealProp("Intensity", &m_Radius);
    bool on = true;
    if (ReadBoolProp("StartOn", &on) && record)
        record->m_Flags = on ? (record->m_Flags | OF_VISIBLE) : (record->m_Flags & ~OF_VISIBLE);
}

void DynamicLight::OnInitialUpdate(uint32_t) { g_pEngine->SetLightRadiusColour(m_hObject, m_Radius, m_Colour); }

// No retrigger gate: two triggers in one frame leave the light as it was.
void DynamicLight::OnTrigger(ObjectHandle) { ToggleVisible(m_hObject); }

void Sprite::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    Vector3 colour;
    if (ReadColourProp("Color", &colour)) m_Colour = colour * kColourScale;
    ReadRealProp("Alpha", &m_Alpha);
    // Everything below writes to the create record; the filter, colour and alpha above are kept in
    // members and need none.
    if (record == nullptr) return;
    char file[ObjectCreateRecord::kNameSize] = {};
    if (ReadTextProp("Sprite", file)) std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", file);
    float scale = 1.0f;
    if (ReadRealProp("Scale", &scale)) record->m_Scale = Vector3(scale, scale, scale);
    // A property that cannot be read counts as false, so a sprite without "TakeLight" still gets
    // the 0x200 flag below.
    auto flag = [](const char* name) {
        bool value = false;
        return ReadBoolProp(name, &value) && value;
    };
    if (!flag("TakeLight")) record->m_Flags |= 0x200;
    bool visible = true;
    ReadBoolProp("Visible", &visible);
    // Kept for EffectObjects_ResetAll, as triggers change the live flag.
    m_StartsVisible = visible ? 1 : 0;
    if (visible) record->m_Flags |= OF_VISIBLE;
    // 0xC already contains the 0x4 that "Bias" sets by itself, so an oriented sprite has that bit
    // with or without "Bias".
    if (flag("Orient")) record->m_Flags |= 0xC;
    if (flag("DistanceScale")) record->m_Flags |= 0x20;
    if (flag("Bias")) record->m_Flags |= 0x4;
    if (flag("Multiply")) record->m_Flags2 |= 0x8;
    if (flag("Additive")) record->m_Flags2 |= 0x4;
}

void Sprite::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetObjectColour(m_hObject, m_Colour.x, m_Colour.y, m_Colour.z, m_Alpha);
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
}

void Sprite::OnTrigger(ObjectHandle) {
    if (m_Filter.CanTrigger()) ToggleVisible(m_hObject);
}

void Decal::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    char file[ObjectCreateRecord::kNameSize] = {};
    if (ReadTextProp("Sprite", file)) std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", file);
    float scale = 1.0f;
    if (ReadRealProp("Scale", &scale)) record->m_Scale = Vector3(scale, scale, scale);
    record->m_Flags |= kDecalFlags;
}

// Stuck onto the first surface ahead; one that hits nothing stays where it is.
void Decal::OnInitialUpdate(uint32_t) {
    Vector3 position;
    Rotation rotation;
    g_pEngine->GetObjectPos(m_hObject, &position);
    g_pEngine->GetObjectRotation(m_hObject, &rotation);
    Vector3 right, up, forward;
    g_pEngine->ComputeLookVectors(rotation, &right, &up, &forward);
    SegmentHit hit;
    if (UTIL_CastRay(position, forward, kReach, kDecalRayFlags, nullptr, &hit)) {
        g_pEnginePhysics->TeleportObject(m_hObject, hit.m_Point);
        Rotation placed;
        // Built from the surface normal and the decal's earlier right vector, so it faces along
        // the normal while its roll still follows how it was turned in the level.
        g_pEngineMath->RotationFromVectors(&placed, hit.m_PlaneNormal, right);
        g_pEngine->SetObjectRotation(m_hObject, placed);
        if (hit.m_hPoly != NO_POLY) g_pEngine->SetLightFlags(m_hObject, hit.m_hPoly);
        uint32_t surface = 0;
        g_pEngine->GetPolyInfo(hit.m_hPoly, &surface);
        g_pEngine->SetObjectColour(m_hObject, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
}

void Shaker::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    ReadPull(&m_Duration, &m_Radius, &m_Magnitude);
}

void Shaker::OnInitialUpdate(uint32_t) { m_Filter.Apply(m_hObject); }

void Shaker::OnTrigger(ObjectHandle) {
    if (!m_Filter.CanTrigger()) return;
    ForCharactersNear(m_hObject, m_Radius, [&](Actor* actor, const Vector3&, const Vector3& offset) {
        // Strength falls off evenly from the full magnitude at the centre to zero at the radius.
        // With radius 1024 and magnitude 16, a character 512 away gets 8 and one 960 away gets
        // exactly 1; farther out the cast would give 0, so nothing is sent.
        const float strength = (1.0f - offset.Length() / m_Radius) * m_Magnitude;
        if (strength >= 1.0f) actor->SendTimedAction(m_Duration, static_cast<uint32_t>(std::min(strength, kMostStrength)));
    });
}

void Vortex::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    ReadPull(&m_Duration, &m_Radius, &m_Magnitude);
    bool value = false;
    if (ReadBoolProp("Continuous", &value)) m_Continuous = value ? 1 : 0;
    bool startOff = false;
    ReadBoolProp("StartOff", &startOff);
    // Zero means idle. Only a continuous vortex without "StartOff" begins running; a timed one
    // waits for its trigger.
    m_EndTime = (m_Continuous && !startOff) ? kEndless : 0.0f;
    m_StartEndTime = m_EndTime;
}

void Vortex::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    if (m_EndTime == kEndless) g_pEngine->SetNextUpdate(m_hObject, kStep);
}

void Vortex::OnTrigger(ObjectHandle) {
    if (!m_Filter.CanTrigger()) return;
    // A timed vortex runs for its duration from the latest trigger: with a duration of 1, a
    // trigger at 50.0 and another at 50.5 end it at 51.5, not 52. A continuous one switches
    // between endless and idle at each accepted trigger.
    if (!m_Continuous)
        m_EndTime = g_pEngine->GetTime() + m_Duration;
    else
        m_EndTime = m_EndTime == 0.0f ? kEndless : 0.0f;
    if (m_EndTime != 0.0f) g_pEngine->SetNextUpdate(m_hObject, kStep);
}

// The pull grows with the offset (it is not normalised), as level designers tuned it.
// Only characters in play are pulled: a body, a watcher, one frozen at the
// round's end or an intelligence officer (his body is out of play while he
// looks through cameras or a team-mate's eyes) stays put, and its client's
// view is not moved.
void Vortex::OnUpdate() {
    // Returning without asking for another update is what ends the chain once the time is up or a
    // trigger has switched the vortex off.
    if (!(g_pEngine->GetTime() < m_EndTime)) return;
    ForCharactersNear(m_hObject, m_Radius, [&](Actor* actor, const Vector3& position, const Vector3& offset) {
        if (!aiWorldManager::IsInPlay(actor)) return;
        const float strength = (1.0f - offset.Length() / m_Radius) * m_Magnitude;
        // Beyond the radius the strength would be negative and push the character away.
        if (!(strength > 0.0f)) return;
        Vector3 velocity;
        g_pEnginePhysics->GetVelocity(actor->m_hObject, &velocity);
        // Added to the present velocity, so the pull builds up from step to step. Offset times
        // falloff is largest at half the radius: with radius 1024 and magnitude 16, one step
        // changes the speed by 4096 at distance 512, but by 3072 at both 256 and 768.
        velocity = velocity - offset * strength;
        g_pEnginePhysics->SetVelocity(actor->m_hObject, velocity);
        const ClientHandle client = actor->GetClient();
        // A character without a client has already been given its new velocity; only the message
        // is left out.
        if (client == nullptr) return;
        if (EngineMessage* message = g_pEngine->StartMessage(client, MID_PLAYER_MOTION)) {
            message->WriteVector(position);
            message->WriteVector(velocity);
            g_pEngine->EndMessage(message);
        }
    });
    // Asked for even when nobody was in range, so that characters who come near later are still
    // pulled.
    g_pEngine->SetNextUpdate(m_hObject, kStep);
}
