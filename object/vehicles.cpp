#include "object/vehicles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_player.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/player.h"
#include "object/server_utils.h"
#include "object/world_services.h"

namespace {

// Must stay the inverse of kStepsPerSecond (1 / 0.04 = 25): one paces the steps, the other turns
// seconds into step counts.
constexpr float kStepSeconds = 0.04f;
// Shorter than a step, so a step that has fallen due is taken soon; an update that comes before
// that returns without moving anything.
constexpr float kUpdateSeconds = 0.01f;
constexpr float kStepsPerSecond = 25.0f;
// One world unit counts as half an inch, 0.0127 m.
constexpr float kMetresPerUnit = 0.5f * 0.0254f;
// About 10 degrees in radians, the tilt HelicopterAngles gives in level flight.
constexpr float kHelicopterTilt = 0.17453f;
constexpr uint32_t kModelFlags = 0x1A00182;
constexpr uint32_t kWorldModelFlags = 0xA12100;
constexpr uint32_t kFakeFlags = 0xA00100;
constexpr uint8_t kSoundVehicle = 18;
constexpr uint8_t kKillNone = 255;
constexpr const char* kDefaultMesh = "/models/vehicles/default.abc";
constexpr const char* kDefaultSkin = "/skins/vehicles/default.dtx";
constexpr uint32_t kDimsFlags = 0x4005;
// Step counts above this are no usable number (a speed near 0).
constexpr float kMaxLegSteps = 1.0e7f;

PropertyDefinition g_VehicleNodeProps[] = {
    NoProperty(),
    RealProperty("Time", 1.0f),
    TextProperty("NextNode", 0x2000),
    VectorProperty("Dims", 25.0f, 25.0f, 25.0f, kDimsFlags),
};

PropertyDefinition g_SpawnVehicleFakeProps[] = {
    NoProperty(),
    TextProperty("AttachToSpawnVehicle", 0x2000),
    VectorProperty("Dims", 25.0f, 25.0f, 25.0f, kDimsFlags),
};

PropertyDefinition g_VehicleProps[] = {
    NoProperty(),
    BoolProperty("IsAModel", false),
    TextProperty("MeshName", 0x4000),
    TextProperty("SkinName0", 0x4000),
    TextProperty("SkinName1", 0x4000),
    TextProperty("SkinName2", 0x4000),
    TextProperty("SkinName3", 0x4000),
    RealProperty("InitialDelay", 0.0f),
    RealProperty("IntervalDelay", 0.0f),
    RealProperty("Speed", 0.0f),
    BoolProperty("UsePathTimes", false),
    TextProperty("Sound", 0x4000),
    RealProperty("SoundRadius", 0.0f, 0x400002),
    BoolProperty("UseTwoSounds", false),
    TextDefaultProperty("VehicleType", "GROUND", 0x20000),
    TextProperty("VPath", 0x2000),
    BoolProperty("WaitForTrigger", false),
    BoolProperty("HideUntilTriggered", false),
    BoolProperty("PauseAfterMove", false),
    VectorProperty("Dims", 25.0f, 25.0f, 25.0f, kDimsFlags),
};

// Rounding can push a cosine slightly past 1, where acos would return NaN.
float Clamped(float value) { return std::clamp(value, -1.0f, 1.0f); }

Rotation RotationOf(ObjectHandle object) {
    Rotation rot;
    if (object) g_pEngine->GetObjectRotation(object, &rot);
    return rot;
}

}  // namespace

namespace vehicle_util {

StringHandle NewName(const char* text) {
    // Empty text gives a null handle, so a null handle stands for "no name" throughout.
    return text && text[0] ? g_pEngine->CreateHString(text) : nullptr;
}

void FreeName(StringHandle* handle) {
    // The handle is set to null afterwards, so a second call on the same one frees nothing.
    if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

void ReadFileProp(const char* name, char (&out)[ObjectCreateRecord::kNameSize]) {
    // Read into a buffer of its own so that a missing or empty property leaves the default already
    // in out.
    char text[ObjectCreateRecord::kNameSize] = {};
    if (ReadTextProp(name, text) && text[0]) std::snprintf(out, sizeof(out), "%s", text);
}

const char* TextOf(StringHandle handle) {
    // A missing name comes back as empty text and not as null, so callers can hand the result
    // straight to strcmp.
    const char* text = handle && g_pEngine ? g_pEngine->GetHStringText(handle) : nullptr;
    return text ? text : "";
}

Vector3 Normalised(const Vector3& v) {
    const float length = v.Length();
    // A vector of no length stays zero. AimLeg and HorizontalTurn test for that to recognise a leg
    // without direction.
    return length > 0.0f ? v * (1.0f / length) : Vector3();
}

}  // namespace vehicle_util

using namespace vehicle_util;

ClassDefinition g_ClassDef_VehicleNode =
    MakeClassDefinition<VehicleNode>("VehicleNode", &g_ClassDef_BaseVirtual, 0, g_VehicleNodeProps);
ClassDefinition g_ClassDef_SpawnVehicleFake =
    MakeClassDefinition<SpawnVehicleFake>("SpawnVehicleFake", &g_ClassDef_BaseVirtual, 0, g_SpawnVehicleFakeProps);
ClassDefinition g_ClassDef_Vehicle = MakeClassDefinition<Vehicle>("Vehicle", &g_ClassDef_BaseVirtual, 0,
                                                                  g_VehicleProps, &MakeEditorPlugin<VehicleTypePlugin>);

uint32_t VehicleTypePlugin::ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                                              uint32_t maxStrings, uint32_t maxLength) {
    if (!propName || std::strcmp(propName, "VehicleType") != 0) return PLUGIN_NOT_HANDLED;
    // These are the spellings VehicleKindOf compares with, letter for letter; a choice changed
    // here has to change there too.
    for (const char* choice : {"GROUND", "HELICOPTER", "PLANE"})
        AppendEditorChoice(choice, strings, count, maxStrings, maxLength);
    return 0;
}

// ---------------------------------------------------------------------------
// Path geometry

Vector3 VehiclePath::Evaluate(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t) {
    // The weights of a uniform cubic B-spline, which add up to 1. At t = 0 they are 1/6, 4/6, 1/6
    // and 0, so the curve passes near its control points and not through them. At t = 1 they are
    // 0, 1/6, 4/6 and 1/6, which is the start of the window shifted by one point, so neighbouring
    // windows join without a gap.
    const double td = t;
    const double u = 1.0 - td;
    const auto w0 = static_cast<float>(u * u * u / 6.0);
    const auto w1 = static_cast<float>((3.0 * td * td * td - 6.0 * td * td + 4.0) / 6.0);
    const auto w2 = static_cast<float>((-3.0 * td * td * td + 3.0 * td * td + 3.0 * td + 1.0) / 6.0);
    const auto w3 = static_cast<float>(td * td * td / 6.0);
    return p0 * w0 + p1 * w1 + p2 * w2 + p3 * w3;
}

// Null, empty or unknown text counts as a ground vehicle.
uint8_t VehicleKindOf(const char* text) {
    if (text && std::strcmp(text, "HELICOPTER") == 0) return VEHICLE_HELICOPTER;
    if (text && std::strcmp(text, "PLANE") == 0) return VEHICLE_PLANE;
    return VEHICLE_GROUND;
}

// The share of the remaining turn toward the target attitude that Step takes each time, so a turn
// eases out. At 0.1, about 35% of the turn is left after ten steps.
float VehicleBlendFactor(uint8_t kind) {
    if (kind == VEHICLE_PLANE) return 0.1f;
    if (kind == VEHICLE_HELICOPTER) return 0.0625f;
    return 0.08f;
}

Rotation VehicleLookRotation(const Vector3& direction) {
    Rotation rot;
    g_pEngineMath->RotationFromVectors(&rot, direction, Vector3(0.0f, 1.0f, 0.0f));
    return rot;
}

void HelicopterAngles(const Vector3& direction, float* pitch, float* heading) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(VehicleLookRotation(direction), &right, &up, &forward);
    *heading = std::acos(Clamped(forward.z));
    // The arc cosine gives 0 to pi and cannot tell left from right, so the side comes from x: a
    // forward of (1, 0, 0) gives +90 degrees, (-1, 0, 0) gives -90.
    if (forward.x < 0.0f) *heading = -*heading;
    // The angle below the horizon: 0 when level, positive in a descent, negative in a climb.
    const float p = std::acos(Clamped(forward.y)) - std::numbers::pi_v<float> / 2.0f;
    // Makes x the steepness without its sign, scaled next so that straight up or down is 1. Level
    // flight gets the full tilt and vertical flight none. At 45 degrees x is 0.5, so the pitch is
    // half the tilt: positive in a climb, negative in a descent. The sign turns only past 0.05
    // radians of descent, so nearly level flight does not flip.
    float x = p >= 0.05f ? p : -p;
    x = std::min(x * 2.0f / std::numbers::pi_v<float>, 1.0f);
    *pitch = kHelicopterTilt * (1.0f - x);
    if (p > 0.05f) *pitch = -*pitch;
}

Rotation HelicopterAttitude(const Vector3& direction, float roll, bool level) {
    float pitch = 0.0f, heading = 0.0f;
    HelicopterAngles(direction, &pitch, &heading);
    Rotation rot;
    // Levelling drops pitch and roll but keeps the heading, so the craft still faces along its
    // leg.
    g_pEngineMath->SetupEuler(&rot, level ? 0.0f : pitch, heading, level ? 0.0f : roll);
    return rot;
}

float HorizontalTurn(const Vector3& from, const Vector3& to) {
    const Vector3 a = Normalised(Vector3(from.x, 0.0f, from.z));
    const Vector3 b = Normalised(Vector3(to.x, 0.0f, to.z));
    // A vertical or empty direction has no heading to turn from, so it counts as no turn.
    if (a.Length() == 0.0f || b.Length() == 0.0f) return 0.0f;
    const float angle = std::acos(Clamped(a.x * b.x + a.z * b.z));
    // The sign matches the headings of HelicopterAngles: from +Z to +X the cross term is 1 and the
    // turn +90 degrees. An exact reversal has a cross term of 0 and comes out as +180.
    const float crossY = a.z * b.x - a.x * b.z;
    return crossY < 0.0f ? -angle : angle;
}

// ---------------------------------------------------------------------------
// VehicleNode

VehicleNode::~VehicleNode() {
    FreeName(&m_hNextName);
    FreeName(&m_hName);
}

void VehicleNode::OnPrecreate(ObjectCreateRecord* record) {
    // Names left by an earlier precreation are freed before new ones take their place.
    FreeName(&m_hNextName);
    FreeName(&m_hName);
    char name[ObjectCreateRecord::kNameSize] = {};
    char next[ObjectCreateRecord::kNameSize] = {};
    std::snprintf(name, sizeof(name), "%s", record->m_Name);
    ReadTextProp("NextNode", next);
    m_hName = NewName(name);
    // A node linked to itself would become its own successor, so the link is dropped and the path
    // ends here.
    if (next[0] && std::strcmp(name, next) == 0) {
        g_pEngine->ConsolePrint("VehicleNode next Link points to current VehicleNode %s\n", name);
        next[0] = '\0';
    }
    m_hNextName = NewName(next);
    ReadRealProp("Time", &m_Time);
    // Summed into a transport's wave and countdown times, where below 0 would end a wave at once.
    if (m_Time < 0.0f) {
        g_pEngine->ConsolePrint("VehicleNode %s: Time %g is below 0; 0 is used\n", name, static_cast<double>(m_Time));
        m_Time = 0.0f;
    }
}

void VehicleNode::OnInitialUpdate(uint32_t /*precreateBits*/) {
    // Path building reads these stored values, not the object, so they have to be filled before a
    // vehicle builds its path.
    m_Pos = UTIL_ObjectPos(m_hObject);
    m_Rot = RotationOf(m_hObject);
    // A node has nothing to do over time, so it asks for no updates. ForEachNode walks the
    // engine's inactive objects, which makes the deactivation mode set here part of how nodes are
    // found.
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

const char* VehicleNode::NameText() const { return TextOf(m_hName); }

namespace {

// The node's whole name, or its name cut to 32 characters, is the name.
bool SameNodeName(const VehicleNode& node, const char* name) {
    if (!node.m_hName) return false;
    if (std::strcmp(node.NameText(), name) == 0) return true;
    // Matters for a link of exactly kNameCompare characters, which also fits a longer node name
    // beginning with them. A shorter link has to equal the whole name, since the comparison takes
    // in its end, and so does a longer one because of the length test.
    return std::strncmp(node.NameText(), name, VehicleNode::kNameCompare) == 0 &&
           std::strlen(name) <= VehicleNode::kNameCompare;
}

template <class Visit>
void ForEachNode(Visit visit) {
    const ClassHandle nodeClass = g_pEngine->GetClass("VehicleNode");
    for (ObjectHandle object = g_pEngine->GetNextInactiveObject(nullptr); object;
         object = g_pEngine->GetNextInactiveObject(object)) {
        // Compares the exact class, so an object of a derived class is passed over.
        if (g_pEngine->GetObjectClass(object) != nodeClass) continue;
        if (auto* node = dynamic_cast<VehicleNode*>(g_pEngine->HandleToObject(object))) visit(node);
    }
}

}  // namespace

// The whole name, unlike a node's link to the next one.
VehicleNode* VehicleNode::FindByName(const char* name) {
    if (!name || !name[0]) return nullptr;
    VehicleNode* found = nullptr;
    ForEachNode([&](VehicleNode* node) {
        // The walk goes on after a hit, so among nodes of the same name the last one visited is
        // returned.
        if (node->m_hName && std::strcmp(node->NameText(), name) == 0) found = node;
    });
    return found;
}

// Work list instead of recursion: every node reached is linked from once.
void VehicleNode::LinkNext() {
    std::vector<VehicleNode*> linked{this};
    // Goes by index because the list grows inside the loop, and push_back may move its storage and
    // invalidate iterators.
    for (size_t i = 0; i < linked.size(); ++i) {
        VehicleNode* from = linked[i];
        if (!from->m_hNextName) continue;
        // A copy of the text, which stays valid for the whole walk whatever the engine does with
        // its own string.
        const std::string wanted = TextOf(from->m_hNextName);
        ForEachNode([&](VehicleNode* node) {
            if (!SameNodeName(*node, wanted.c_str())) return;
            // If several nodes carry the wanted name, the last one visited becomes the successor,
            // though all of them get their back link and are followed further.
            from->m_pNext = node;
            node->m_pPrev = from;
            // A node already on the list is not added again, which is what ends the work when a
            // path loops back on itself.
            if (std::find(linked.begin(), linked.end(), node) == linked.end()) linked.push_back(node);
        });
    }
}

// ---------------------------------------------------------------------------
// SpawnVehicleFake

SpawnVehicleFake::~SpawnVehicleFake() { FreeName(&m_hAttachName); }

void SpawnVehicleFake::OnPrecreate(ObjectCreateRecord* record) {
    record->m_ObjectType = OBJTYPE_WORLD_MODEL;
    // Like other brush objects it takes as its model the brush of its own name, without a skin.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
    record->m_CreateKind = 128;
    record->m_Flags |= kFakeFlags;
    FreeName(&m_hAttachName);
    char attach[PropertyValue::kTextSize] = {};
    ReadTextProp("AttachToSpawnVehicle", attach);
    m_hAttachName = NewName(attach);
}

void SpawnVehicleFake::OnInitialUpdate(uint32_t /*precreateBits*/) {
    m_Pos = UTIL_ObjectPos(m_hObject);
    m_Rot = RotationOf(m_hObject);
    g_pEngine->SetNextUpdate(m_hObject, kUpdateSeconds);
}

const char* SpawnVehicleFake::GetAttachName() const { return TextOf(m_hAttachName); }

// The third argument holds the flags to set and the fourth those to clear, so OF_SOLID goes into
// one of them and 0 into the other.
void SpawnVehicleFake::SetSolid(bool on) { ChangeObjectFlags(m_hObject, 0, on ? OF_SOLID : 0, on ? 0 : OF_SOLID); }

void SpawnVehicleFake::SetPosition(const Vector3& pos) {
    m_Pos = pos;
    g_pEngine->SetObjectPos(m_hObject, pos);
}

void SpawnVehicleFake::SetRotation(const Rotation& rot) {
    m_Rot = rot;
    g_pEngine->SetObjectRotation(m_hObject, rot);
}

SpawnVehicleFake* SpawnVehicleFake::FindFor(const char* vehicleName) {
    if (!vehicleName || !vehicleName[0]) return nullptr;
    const ClassHandle fakeClass = g_pEngine->GetClass("SpawnVehicleFake");
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        if (g_pEngine->GetObjectClass(object) != fakeClass) continue;
        auto* fake = dynamic_cast<SpawnVehicleFake*>(g_pEngine->HandleToObject(object));
        // Matches the vehicle's own name against the name the proxy was told to attach to. The
        // first match wins, unlike in VehicleNode::FindByName.
        if (fake && std::strcmp(fake->GetAttachName(), vehicleName) == 0) return fake;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Shared rules

void VehicleRunOver(ObjectHandle other) {
    auto* object = other ? g_pEngine->HandleToObject(other) : nullptr;
    auto* actor = dynamic_cast<Actor*>(object);
    // Other actors are left alone. The kill names no killer, so nobody is passed on as the one who
    // did it.
    if (actor && (dynamic_cast<Player*>(object) || dynamic_cast<aiPlayer*>(object))) actor->Kill(nullptr, kKillNone, 0);
}

void VehicleSendSound(int32_t key, bool on, ClientHandle client) {
    // A negative key means the vehicle has no sound to switch.
    if (key < 0) return;
    // Only a message to everybody is noted as the sound's state; one sent to a single client
    // changes nothing for the others.
    if (!client) VehicleRegistry::NoteSound(key, on);
    EngineMessage* message = NewServerMessage();
    if (!message) return;
    message->WriteByte(kSoundVehicle);
    // The key travels as one byte, so clients can tell apart keys from 0 to 255.
    message->WriteByte(static_cast<uint8_t>(key));
    message->WriteByte(on ? 1 : 0);
    SendServerMessage(message, MID_SOUND, client, 1);
}

// ---------------------------------------------------------------------------
// Vehicle

Vehicle::Vehicle() : BaseVirtual(2) { AddPart(&m_AnimTarget); }

Vehicle::~Vehicle() {
    FreeNames();
    VehicleRegistry::Clear();
}

void Vehicle::FreeNames() {
    FreeName(&m_hPathName);
    FreeName(&m_hSoundName);
}

void Vehicle::OnPrecreate(ObjectCreateRecord* record) {
    bool isModel = false;
    ReadBoolProp("IsAModel", &isModel);
    m_IsAModel = isModel ? 1 : 0;
    if (isModel) {
        record->m_ObjectType = OBJTYPE_MODEL;
        record->m_Flags |= kModelFlags;
        record->m_Flags2 = 0;
        // The defaults go in first and ReadFileProp replaces them only with text that is not
        // empty, so a model without a mesh or first skin still has one.
        std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", kDefaultMesh);
        std::snprintf(record->m_SkinNames[0], sizeof(record->m_SkinNames[0]), "%s", kDefaultSkin);
        ReadFileProp("MeshName", record->m_Filename);
        char key[] = "SkinName0";
        for (int i = 0; i < 4; ++i) {
            // "SkinName" has eight letters, so index 8 is the digit, which runs from '0' to '3'.
            key[8] = static_cast<char>('0' + i);
            ReadFileProp(key, record->m_SkinNames[i]);
        }
    } else {
        record->m_ObjectType = OBJTYPE_WORLD_MODEL;
        std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
        record->m_SkinNames[0][0] = '\0';
        record->m_Flags |= kWorldModelFlags;
    }

    m_SoundRadius = 20000.0f;
    m_InitialDelay = 1.0f;
    m_IntervalDelay = 1.0f;
    ReadRealProp("InitialDelay", &m_InitialDelay);
    // The first run waits at least one second after the path is built, whatever the level asks
    // for.
    m_InitialDelay = std::max(m_InitialDelay, 1.0f);
    ReadRealProp("IntervalDelay", &m_IntervalDelay);
    ReadRealProp("Speed", &m_Speed);
    // A speed below 0 becomes 0, which StartMove refuses unless node times drive the run.
    m_Speed = std::max(m_Speed, 0.0f);
    bool flag = false;
    if (ReadBoolProp("UsePathTimes", &flag)) m_UsePathTimes = flag ? 1 : 0;
    ReadRealProp("SoundRadius", &m_SoundRadius);
    if (ReadBoolProp("UseTwoSounds", &flag)) m_UseTwoSounds = flag ? 1 : 0;
    char text[PropertyValue::kTextSize] = {};
    if (ReadTextProp("VehicleType", text)) m_Type = VehicleKindOf(text);
    FreeNames();
    // The buffer is shared, so it is emptied before each read. Otherwise a failed read would pass
    // the previous property's text on as the name.
    text[0] = '\0';
    ReadTextProp("Sound", text);
    m_hSoundName = NewName(text);
    text[0] = '\0';
    ReadTextProp("VPath", text);
    m_hPathName = NewName(text);
    if (ReadBoolProp("WaitForTrigger", &flag)) m_WaitForTrigger = flag ? 1 : 0;
    if (ReadBoolProp("HideUntilTriggered", &flag)) m_HideUntilTriggered = flag ? 1 : 0;
    if (ReadBoolProp("PauseAfterMove", &flag)) m_PauseAfterMove = flag ? 1 : 0;

    // The same split as in SetHidden: a hidden world model is passable too, while a model gives up
    // its visibility alone.
    if (m_HideUntilTriggered) {
        record->m_Flags &= ~OF_VISIBLE;
        if (!m_IsAModel) record->m_Flags &= ~OF_SOLID;
    } else {
        record->m_Flags |= OF_VISIBLE;
    }
}

void Vehicle::OnInitialUpdate(uint32_t /*precreateBits*/) {
    // The key returned here names this vehicle in the sound messages, so it has to exist before
    // the first VehicleSendSound.
    m_Key = VehicleRegistry::Add(m_hObject, TextOf(m_hSoundName), m_UseTwoSounds, m_SoundRadius);
    g_pEngine->SetObjectFriction(m_hObject, 10000.0f);
    g_pEngine->SetObjectFlagsExtra(m_hObject, 0);
    g_pEngine->SetObjectState(m_hObject, 0);
    g_pEngine->SetBlockingPriority(m_hObject, 255);
    // A world model's creation flags ask for touches: it waits harmless for its first run.
    ChangeObjectFlags(m_hObject, 0, 0, OF_TOUCH_NOTIFY);
    // Where ResetToStart returns to. BuildPath later moves the position to the path's first node
    // but leaves the rotation as placed.
    m_StartPos = m_CurPos = UTIL_ObjectPos(m_hObject);
    m_StartRot = m_CurRot = RotationOf(m_hObject);
    if (m_IsAModel) {
        AnimTracker* tracker = nullptr;
        if (g_pEngineModel->GetMainTracker(m_hObject, &tracker) == RESULT_OK && tracker) {
            g_pEngineModel->SetCurAnim(tracker, g_pEngine->GetAnimIndex(m_hObject, "InMotion"));
            g_pEngineModel->SetLooping(tracker, true);
        }
        float r = 1.0f, g = 1.0f, b = 1.0f;
        // The present colour is read first so that setting the last value leaves red, green and
        // blue as they were.
        g_pEngine->GetObjectColour(m_hObject, &r, &g, &b, nullptr);
        g_pEngine->SetObjectColour(m_hObject, r, g, b, 0.99f);
    }
    // The path is built in this first update and not here, because it needs the positions nodes
    // store in their own OnInitialUpdate.
    g_pEngine->SetNextUpdate(m_hObject, 1.0f);
}

void Vehicle::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kUpdateSeconds);
    m_CurPos = UTIL_ObjectPos(m_hObject);
    m_CurRot = RotationOf(m_hObject);
    if (!m_PathBuilt) BuildPath();
    const float now = g_pEngine->GetTime();
    if (m_Moving) {
        // The carry is the time earlier steps left over, so the pace does not depend on how often
        // updates come.
        const float elapsed = now - m_LastStepTime + m_StepCarry;
        if (elapsed < kStepSeconds) return;
        // An elapsed time of 0.09 s gives two steps of 0.04 and carries 0.01 over to the next
        // update.
        const int32_t steps = std::max(1, static_cast<int32_t>(elapsed / kStepSeconds));
        // A step may end the path and clear m_Moving; the steps left over are then dropped.
        for (int32_t i = 0; i < steps && m_Moving; ++i) Step();
        m_StepCarry = elapsed - static_cast<float>(steps) * kStepSeconds;
        m_LastStepTime = now;
        return;
    }
    // A trigger that comes before the start time is not lost: m_Triggered stays set until the
    // delay is over.
    if ((!m_WaitForTrigger || m_Triggered) && now >= m_NextStartTime) {
        StartMove(m_Speed);
        // StartMove can return without a reset when there is no run to make, so the trigger is
        // used up here as well.
        m_Triggered = 0;
    }
}

void Vehicle::SetHidden(bool hidden) {
    // A model's solidity is left as it is; a world model can be walked through while hidden.
    const uint32_t bits = m_IsAModel ? OF_VISIBLE : (OF_VISIBLE | OF_SOLID);
    ChangeObjectFlags(m_hObject, 0, hidden ? 0 : bits, hidden ? bits : 0);
}

void Vehicle::BuildPath() {
    // Set before the work, so a vehicle whose path turns out unusable does not try again at every
    // update.
    m_PathBuilt = 1;
    if (m_HideUntilTriggered) VehicleSendSound(m_Key, false);
    if (m_IsAModel) {
        char name[ObjectCreateRecord::kNameSize] = {};
        g_pEngine->GetObjectNameBuf(m_hObject, name, sizeof(name));
        m_pFake = SpawnVehicleFake::FindFor(name);
        // The proxy must not block anything until the vehicle has parked at the end of its path.
        if (m_pFake) m_pFake->ClearSolid();
    }
    VehicleNode* first = m_hPathName ? VehicleNode::FindByName(TextOf(m_hPathName)) : nullptr;
    if (first) first->LinkNext();
    if (first) {
        m_StartPos = m_CurPos = first->m_Pos;
        g_pEngine->SetObjectPos(m_hObject, m_StartPos);
    }
    // The initial delay counts from the building of the path, not from the creation of the
    // vehicle.
    m_NextStartTime = g_pEngine->GetTime() + m_InitialDelay;

    // The control nodes in order; a chain that comes back ends where it repeats.
    std::vector<VehicleNode*> control;
    for (VehicleNode* node = first; node; node = node->m_pNext) {
        if (std::find(control.begin(), control.end(), node) != control.end()) break;
        control.push_back(node);
    }
    // With fewer than three nodes m_pFirstNode stays null, and StartMove then marks the vehicle as
    // having no run.
    if (control.size() < 3) return;

    const ClassHandle nodeClass = g_pEngine->GetClass("VehicleNode");
    VehicleNode* last = nullptr;
    auto append = [&](const Vector3& pos, const Rotation& rot, float time) {
        // Samples are new VehicleNode objects in a chain of their own, so the placed nodes and
        // their links stay as they are. Position, rotation and time are written after creation,
        // over whatever it left there. A sample that cannot be created is left out and the chain
        // closes over the gap.
        ObjectCreateRecord record;
        record.m_Pos = pos;
        record.m_Rotation = rot;
        auto* node = dynamic_cast<VehicleNode*>(g_pEngine->CreateObject(nodeClass, &record));
        if (!node) return;
        node->m_Pos = pos;
        node->m_Rot = rot;
        node->m_Time = time;
        node->m_pPrev = last;
        if (last) last->m_pNext = node;
        else m_pFirstNode = node;
        last = node;
    };
    // The first node is used twice so that the curve begins near it. With the first two nodes at x
    // = 0 and x = 60, the first sample lies at (0 + 4 * 0 + 60) / 6 = 10.
    Vector3 s = control[0]->m_Pos, a = s, b = control[1]->m_Pos, c = control[2]->m_Pos;
    // The first window covers three nodes and so takes their times together; later windows take
    // the time of the node they add.
    float span = control[0]->m_Time + control[1]->m_Time + control[2]->m_Time;
    Rotation rot = control[2]->m_Rot;
    auto sample = [&](int count) {
        // Samples lie at t = 0, 0.25, 0.5 and 0.75. The point at t = 1 is left out, as the next
        // window begins there.
        for (int i = 0; i < count; ++i) append(VehiclePath::Evaluate(s, a, b, c, 0.25f * i), rot, span * 0.25f);
    };
    // Without a fourth node the first window gives its first point only.
    sample(control.size() > 3 ? 4 : 1);
    for (size_t e = 3; e < control.size(); ++e) {
        // Shifts the window on by one node. The last node is shifted in but not sampled, so the
        // closing append can use its position and time.
        s = a;
        a = b;
        b = c;
        c = control[e]->m_Pos;
        span = control[e]->m_Time;
        rot = control[e]->m_Rot;
        if (e + 1 >= control.size()) break;
        sample(4);
    }
    // Ends the path exactly on the last node, which the curve alone would not reach. Five control
    // nodes give 4 + 4 + 1 = 9 samples.
    append(c, control.back()->m_Rot, span);
    m_pHead = m_pFirstNode;
}

std::vector<VehicleNode*> Vehicle::SampledNodes() const {
    std::vector<VehicleNode*> nodes;
    for (VehicleNode* node = m_pFirstNode; node; node = node->m_pNext) nodes.push_back(node);
    return nodes;
}

float Vehicle::LegFraction(const VehicleNode* timed, float legLength) const {
    float steps = 1.0f;
    if (m_UsePathTimes)
        steps = std::max(1.0f, (timed ? timed->m_Time : 0.0f) * kStepsPerSecond);
    else
        steps = std::trunc(std::max(1.0f, legLength / m_PathLength * m_TotalSteps));
    // Keeps the fraction finite and above 0, so progress can still grow.
    if (!std::isfinite(steps) || steps > kMaxLegSteps) steps = kMaxLegSteps;
    return 1.0f / steps;
}

// Target attitude for the leg just set up toward `end`; a plane takes the
// rotation stored in `stored`.
void Vehicle::AimLeg(const VehicleNode* end, const VehicleNode* stored, bool firstLeg) {
    // A leg of no length is a pause: the attitude stays.
    if (m_Type != VEHICLE_PLANE && m_LegDir.Length() == 0.0f) return;
    switch (m_Type) {
        case VEHICLE_PLANE:
            // A plane without a stored rotation keeps the target it had.
            if (stored) m_TargetRot = stored->m_Rot;
            break;
        case VEHICLE_HELICOPTER: {
            // The last leg is flown level, so the craft arrives without tilt or roll.
            const bool lastLeg = !end || !end->m_pNext;
            // The roll is the turn from the previous leg, which does not exist yet on the first
            // one.
            const float roll = firstLeg ? 0.0f : HorizontalTurn(m_PrevLegDir, m_LegDir);
            m_TargetRot = HelicopterAttitude(m_LegDir, roll, lastLeg);
            break;
        }
        default: m_TargetRot = VehicleLookRotation(m_LegDir); break;
    }
}

void Vehicle::StartMove(float speed) {
    if (m_Moving || m_NoRun) return;
    // A path of no length, or no speed without node times, gives no run; one
    // without a path never moves. Either stays so: the path is built once.
    float length = 0.0f;
    // Measured from the start position, so the stretch to the first sample counts as part of the
    // path.
    Vector3 from = m_StartPos;
    for (VehicleNode* node = m_pFirstNode; node; node = node->m_pNext) {
        length += (node->m_Pos - from).Length();
        from = node->m_Pos;
    }
    // Speed is in km/h. A path of 10000 units is 127 m; at 36 km/h, which is 10 m/s, it takes 12.7
    // s or 317.5 steps. A speed of 0 gives no finite total, which the next test catches.
    const float total = (length * kMetresPerUnit) / (speed * 1000.0f * (1.0f / 3600.0f)) * kStepsPerSecond;
    if (!m_pFirstNode || !(length > 0.0f) || !std::isfinite(length) ||
        (!m_UsePathTimes && !(std::isfinite(total) && total > 0.0f))) {
        if (m_pFirstNode) {
            char name[ObjectCreateRecord::kNameSize] = {};
            g_pEngine->GetObjectNameBuf(m_hObject, name, sizeof(name));
            g_pEngine->ConsolePrint("Vehicle %s: its path has no length or it has no speed; it stays", name);
        }
        // Stops later updates from measuring the path and printing the message again.
        m_NoRun = 1;
        return;
    }
    // Has to come before the lines below: it hides the vehicle, stops its sound and clears the
    // touch flag, all of which the run then turns round. It also rewinds m_pHead.
    ResetToStart();

    // Passable only while it waits: a world model is solid again for the run.
    if (m_HideUntilTriggered) {
        SetHidden(false);
        VehicleSendSound(m_Key, true);
    }
    // Touches are asked for during the run, so that what the vehicle hits reaches OnTouch.
    ChangeObjectFlags(m_hObject, 0, OF_TOUCH_NOTIFY, 0);
    m_PathLength = length;
    m_TotalSteps = total;
    m_LastStepTime = g_pEngine->GetTime();
    m_StepCarry = 0.0f;

    m_InterpPos = m_LegStart = m_CurPos;
    m_LegEnd = m_pHead->m_Pos;
    m_LegDir = Normalised(m_LegEnd - m_LegStart);
    // Begins at the present attitude, so if AimLeg leaves the target alone the vehicle holds still
    // instead of turning to an old one.
    m_TargetRot = m_CurRot;
    const VehicleNode* end = m_pHead;
    // Moved on before aiming: on the first leg the stored rotation and the time come from the node
    // after the leg's end, while the end itself is passed for the last-leg test.
    m_pHead = m_pHead->m_pNext;
    AimLeg(end, m_pHead, true);
    m_StepFraction = LegFraction(m_pHead, (m_LegEnd - m_LegStart).Length());
    m_Progress = 0.0f;
    m_Moving = 1;
}

void Vehicle::Step() {
    // Held at the leg's end: summed fractions may pass 1.
    m_InterpPos = m_LegStart + (m_LegEnd - m_LegStart) * std::min(m_Progress, 1.0f);
    g_pEnginePhysics->TeleportObject(m_hObject, m_InterpPos, 0);
    g_pEngine->BlendRotations(&m_CurRot, m_CurRot, m_TargetRot, VehicleBlendFactor(m_Type));
    g_pEngine->SetObjectRotation(m_hObject, m_CurRot);
    // The position drawn above belongs to the progress before this addition, so the leg's end is
    // reached in the step that finds progress at 1.
    if (m_Progress < 1.0f) {
        m_Progress += std::min(m_StepFraction, 1.0f);
        return;
    }
    // Kept before the next leg overwrites it, because AimLeg derives the helicopter's roll from
    // the change between the two.
    m_PrevLegDir = m_LegDir;
    m_InterpPos = m_LegEnd;
    if (!m_pHead) {
        // The real place and attitude are read back, as EndOfPath puts the proxy there.
        m_CurPos = UTIL_ObjectPos(m_hObject);
        m_CurRot = RotationOf(m_hObject);
        EndOfPath();
        return;
    }
    m_LegStart = m_LegEnd;
    m_LegEnd = m_pHead->m_Pos;
    m_LegDir = Normalised(m_LegEnd - m_LegStart);
    AimLeg(m_pHead, m_pHead, false);
    m_StepFraction = LegFraction(m_pHead, (m_LegEnd - m_LegStart).Length());
    m_pHead = m_pHead->m_pNext;
    // Starts one fraction in, because the joint between the legs has just been drawn. With a
    // fraction of 0.5 the leg takes two steps, at 0.5 and 1, and the vehicle does not stand still
    // at the joint.
    m_Progress = std::min(m_StepFraction, 1.0f);
}

void Vehicle::EndOfPath() {
    m_Moving = 0;
    ChangeObjectFlags(m_hObject, 0, 0, OF_TOUCH_NOTIFY);
    // A parked vehicle keeps a trigger received during the run and may start again after the
    // interval; going back to the start clears it.
    if (m_PauseAfterMove) {
        if (m_pFake) {
            // Each run ends at the same node, so the proxy is moved there once and later parkings
            // just make it solid again.
            if (m_FakeNotPlaced) {
                m_pFake->SetPosition(m_CurPos);
                m_pFake->SetRotation(m_CurRot);
                m_FakeNotPlaced = 0;
            }
            m_pFake->SetSolid(true);
        }
    } else {
        ResetToStart();
    }
    // The pause between runs counts from the end of the run, not from its start.
    m_NextStartTime = g_pEngine->GetTime() + m_IntervalDelay;
}

// Its proxy stands only where it parked: back at the start it is passable.
void Vehicle::ResetToStart() {
    if (m_pFake) m_pFake->ClearSolid();
    ChangeObjectFlags(m_hObject, 0, 0, OF_TOUCH_NOTIFY);  // harmless until it runs again
    g_pEngine->SetObjectPos(m_hObject, m_StartPos);
    g_pEngine->SetObjectRotation(m_hObject, m_StartRot);
    // Rewinds to the first sample, so the next StartMove follows the whole path again.
    m_pHead = m_pFirstNode;
    if (m_HideUntilTriggered) {
        SetHidden(true);
        VehicleSendSound(m_Key, false);
    }
    m_CurPos = m_StartPos;
    m_CurRot = m_StartRot;
    // m_NextStartTime is left alone here. A vehicle reset in mid-run that waits for no trigger
    // therefore starts again at its next update, since that time has already passed.
    m_Moving = 0;
    m_Triggered = 0;
}

void Vehicle::OnTouch(ObjectHandle other, uint32_t /*forceBits*/) { VehicleRunOver(other); }

void Vehicle::OnCrush(ObjectHandle other) { VehicleRunOver(other); }

// Only notes the request; OnUpdate starts the run once the vehicle stands still and its delay is
// over.
void Vehicle::OnTrigger(ObjectHandle /*sender*/) { m_Triggered = 1; }

void Vehicle::OnMessage(ObjectHandle /*sender*/, uint8_t id, EngineMessage* reader) {
    if (!reader) return;
    if (id == MID_VISIBILITY) reader->ResetRead();  // the base read the same bytes
    if (id != MID_SET_ACTIVE && id != MID_VISIBILITY) return;
    const uint8_t value = reader->ReadByte();
    // A message too short to hold its byte is ignored and not taken as a 0.
    if (reader->IsOverrun()) return;
    // The value 2 sends the vehicle back to its start, even in mid-run; other values of this
    // message have no effect here.
    if (id == MID_SET_ACTIVE && value == 2) ResetToStart();
    // The sound follows visibility: 0 switches it off for everybody, any other value switches it
    // on.
    if (id == MID_VISIBILITY) VehicleSendSound(m_Key, value != 0);
}
