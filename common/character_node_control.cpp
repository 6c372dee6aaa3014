/*
 * Bends a character model's skeleton on top of its animation. BindModel resolves named roles to
 * model nodes and opens the standing effects; recoils, hits and speech claim further effect slots
 * later. Update resets the matrices of the nodes in use, lets the active slots write into them and
 * ages the recoils. NodeMatrixCallback, which the engine calls through the model hook, multiplies
 * the result onto a node's own matrix. Role numbers double as indexes of the first node records,
 * which ties slots, roles and hook together. ResetState takes the hook back and must run before
 * another model can be bound.
 */
#include "common/character_node_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "common/character_base.h"
#include "common/engine_binding.h"
#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#include "common/util.h"
#endif

namespace {

struct RoleDef {
    const char* name;
    int32_t chain;  // role of the next node up the body; -1 none
};

// The position in this table is the role number, so rows cannot be reordered without renumbering
// the chains. Example: r_lower_leg (3) leads to r_upper_leg (2), pelvis (1), back_1 (14), back_2
// (15), back_3 (16) and neck_base (17), where -1 ends the chain.
const RoleDef kRoles[CharacterNodeControl::kRoleCount] = {
    {"center_of_mass", -1}, {"pelvis", 14},       {"r_upper_leg", 1},   {"r_lower_leg", 2},
    {"r_ankle", 3},         {"r_foot_rigid", 4},  {"r_ball", 4},        {"r_toe", 4},
    {"l_upper_leg", 1},     {"l_lower_leg", 8},   {"l_ankle", 9},       {"l_foot_rigid", 10},
    {"l_ball", 10},         {"l_toe", 10},        {"back_1", 15},       {"back_2", 16},
    {"back_3", 17},         {"neck_base", -1},    {"head", 17},         {"top_of_head", -1},
    {"eyelids", -1},        {"jawbone", -1},      {"r_collar", 17},     {"r_shoulder", 22},
    {"r_elbow", 23},        {"r_forearm", 26},    {"r_wrist", -1},      {"r_middle_palm", -1},
    {"r_middle1", -1},      {"r_middle2", -1},    {"r_index1", -1},     {"r_index2", -1},
    {"r_index3", -1},       {"r_thumb_palm", -1}, {"r_thumb1", -1},     {"r_thumb2", -1},
    {"l_collar", 17},       {"l_shoulder", 36},   {"l_elbow", 37},      {"l_forearm", 40},
    {"l_wrist", -1},        {"l_thumb_palm", -1}, {"l_thumb1", -1},     {"l_thumb2", -1},
    {"l_middle_palm", -1},  {"l_middle1", -1},    {"l_middle2", -1},    {"l_index1", -1},
    {"l_index2", -1},       {"l_index3", -1},     {"breath_bone", -1},
};

// The node each damage zone's hit bends.
const char* const kHitRows[CharacterNodeControl::kHitRowCount] = {
    "head",        "back_3",      "back_2",       "pelvis",     "pelvis",   "back_3",
    "head",        "head",        "r_shoulder",   "r_elbow",    "r_forearm", "r_wrist",
    "r_upper_leg", "r_lower_leg", "r_foot_rigid", "l_shoulder", "l_elbow",  "l_forearm",
    "l_wrist",     "l_upper_leg", "l_lower_leg",  "l_foot_rigid",
};

// The nodes the model walk marks with their role; every other node is role 0.
struct MarkedNode {
    std::string_view name;  // its length is compared before its text
    uint8_t role;
};
const MarkedNode kMarkedNodes[] = {
    {"jawbone", 21}, {"breath_bone", 50}, {"head", 18},     {"back_1", 14},
    {"back_3", 16},  {"l_collar", 36},    {"r_collar", 22}, {"neck_base", 17},
};

// Standing slots every bound model gets: kind and role.
struct StandingSlot {
    int32_t kind;
    int32_t role;
};
#if defined(KN_CLIENT_BUILD)
// On freshly reset slots these take the first places in this order, and Update runs slots by
// index. The two back effects therefore run before the head effect and use the spill it worked out
// in the previous Update; moving the head row up would change that timing.
const StandingSlot kStandingSlots[] = {
    {CharacterNodeControl::EFFECT_LOOK_NECK, CharacterNodeControl::ROLE_NECK_BASE},
    {CharacterNodeControl::EFFECT_LOOK_BACK_1, CharacterNodeControl::ROLE_BACK_1},
    {CharacterNodeControl::EFFECT_LOOK_BACK_3, CharacterNodeControl::ROLE_BACK_3},
    {CharacterNodeControl::EFFECT_LOOK_HEAD, CharacterNodeControl::ROLE_HEAD},
    {CharacterNodeControl::EFFECT_BLINK, CharacterNodeControl::ROLE_EYELIDS},
    {CharacterNodeControl::EFFECT_SWAY, CharacterNodeControl::ROLE_NECK_BASE},
    {CharacterNodeControl::EFFECT_R_COLLAR, CharacterNodeControl::ROLE_R_COLLAR},
    {CharacterNodeControl::EFFECT_L_COLLAR, CharacterNodeControl::ROLE_L_COLLAR},
};

struct ConsoleDefault {
    const char* name;
    float value;
};
const ConsoleDefault kConsoleDefaults[] = {
    {"LipSyncMaxRot", 50.0f}, {"LipSyncFreq", 20.0f}, {"BreathMaxPos", 25.0f}, {"BreathFreq", 25.0f}};
#else
const StandingSlot kStandingSlots[] = {
    {CharacterNodeControl::EFFECT_LOOK_NECK, CharacterNodeControl::ROLE_NECK_BASE},
    {CharacterNodeControl::EFFECT_LOOK_BACK_1, CharacterNodeControl::ROLE_BACK_1},
    {CharacterNodeControl::EFFECT_LOOK_BACK_3, CharacterNodeControl::ROLE_BACK_3},
    {CharacterNodeControl::EFFECT_LOOK_HEAD, CharacterNodeControl::ROLE_HEAD},
    {CharacterNodeControl::EFFECT_R_COLLAR, CharacterNodeControl::ROLE_R_COLLAR},
    {CharacterNodeControl::EFFECT_L_COLLAR, CharacterNodeControl::ROLE_L_COLLAR},
};
#endif

constexpr float kDegreesToRadians = 0.017453292f;
// Fixed axis of the rotation recoil; deliberately not normalised.
const Vector3 kRecoilAxis(-1.0f, -0.2f, 0.0f);

// Model nodes live in byte fields; 255 and above cannot be held and count as missing.
uint8_t ToByteNode(ModelNode node) {
    return node < CharacterNodeControl::kNoNode ? static_cast<uint8_t>(node) : CharacterNodeControl::kNoNode;
}

// A missing model interface, a failed lookup and a node number too large for a byte all come back
// as kNoNode, so callers test for one value.
uint8_t FindModelNode(ObjectHandle model, const char* name) {
    ModelNode node = NO_MODEL_NODE;
    if (!g_pEngineModel || g_pEngineModel->FindNode(model, name, &node) != RESULT_OK) return CharacterNodeControl::kNoNode;
    return ToByteNode(node);
}

// Row-major product: out[i][j] = sum over k of a[i][k] * b[k][j].
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    return out;
}

Matrix4 RotationX(float radians) {
    // Only the four terms that differ from the identity are set below, so this relies on a default
    // Matrix4 being the identity.
    Matrix4 r;
    const float c = std::cos(radians), s = std::sin(radians);
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    return r;
}

// cos t * I + (1 - cos t) * a a^T + sin t * [a]x, for the axis as given.
Matrix4 AxisRotation(const Vector3& a, float radians) {
    // The axis length matters. With kRecoilAxis the squared length is 1.04, so a point on the axis
    // is stretched by 1 + 0.04 * (1 - cos t) instead of staying fixed, and the sine part is scaled
    // by the length as well.
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    Matrix4 r;
    const float v[3] = {a.x, a.y, a.z};
    const float cross[3][3] = {{0.0f, -a.z, a.y}, {a.z, 0.0f, -a.x}, {-a.y, a.x, 0.0f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = (i == j ? c : 0.0f) + t * v[i] * v[j] + s * cross[i][j];
    return r;
}

}  // namespace

// ResetState tests m_HookInstalled before it clears it, so that field must already hold false when
// this body runs.
CharacterNodeControl::CharacterNodeControl() { ResetState(); }

// The engine keeps the hook's data pointer: take the hook back before this goes.
CharacterNodeControl::~CharacterNodeControl() {
    if (m_HookInstalled && m_Model && g_pEngine) g_pEngine->SetModelHook(m_Model, nullptr, nullptr);
}

const char* CharacterNodeControl::RoleName(int32_t role) {
    return role >= 0 && role < kRoleCount ? kRoles[role].name : "";
}

int32_t CharacterNodeControl::ChainRole(int32_t role) {
    return role >= 0 && role < kRoleCount ? kRoles[role].chain : -1;
}

const char* CharacterNodeControl::HitRowName(int32_t zone) {
    return zone >= 0 && zone < kHitRowCount ? kHitRows[zone] : "";
}

void CharacterNodeControl::ResetState() {
    // Comes first because it needs the old m_Model. Once that is cleared below, the hook could no
    // longer be taken off the model, and the engine would keep a pointer to this object.
    if (m_HookInstalled && m_Model && g_pEngine) g_pEngine->SetModelHook(m_Model, nullptr, nullptr);
    m_HookInstalled = false;
    // Copied whole from fresh tables: a character is reset several times while it is made.
    struct Fresh {
        RoleEntry roles[kRoleCount];
        NodeRecord nodes[kMaxNodes];
        EffectSlot slots[kMaxSlots];
        Fresh() {
            for (int32_t i = 0; i < kRoleCount; ++i) roles[i] = RoleEntry{kRoles[i].name, -1, kNoNode, i};
        }
    };
    // Built on the first reset and shared by all instances; the resets only read it.
    static const Fresh fresh;
    std::copy(std::begin(fresh.roles), std::end(fresh.roles), m_Roles);
    std::copy(std::begin(fresh.nodes), std::end(fresh.nodes), m_Nodes);
    std::copy(std::begin(fresh.slots), std::end(fresh.slots), m_Slots);
    for (uint8_t& hit : m_HitNodes) hit = kNoNode;
    // memset fills single bytes, which suits this table of byte entries. kNoNode here means that
    // no record names the model node.
    std::memset(m_RecordOf, kNoNode, sizeof(m_RecordOf));
    m_NodeCount = 0;
    m_pCharacter = nullptr;
    m_Model = nullptr;
    m_Bound = false;
    m_PitchToNeck = false;
    m_Pitch = 0.0f;
    m_Back1Spill = 0.0f;
    m_Back3Spill = 0.0f;
    m_ActiveSlots = 0;
    m_LastAngle = 0.0f;
    m_NodeBias = 0.0f;
    m_TimingStart = 1;
    m_RecoilCount = 0;
    m_ImpulseCount = 0;
    for (float& t : m_RecoilTimes) t = 0.0f;
    for (float& t : m_ImpulseTimes) t = 0.0f;
    m_BlinkInterval = 0.0f;
    m_BlinkStart = 0.0f;
    m_EyesClosed = false;
    m_SwayStart[0] = m_SwayStart[1] = 0.0f;
    m_SwayOn[0] = m_SwayOn[1] = false;
    m_SwayOffset = Vector3();
}

// Returns 1 only when this call did the binding. A second call returns 0 and keeps the first
// model, even for another character; the character and model pointers are stored without taking
// ownership.
int32_t CharacterNodeControl::BindModel(CharacterBase* character) {
    if (!character || m_Bound || !g_pEngine) return 0;
    const ObjectHandle model = character->GetEngineObject();
    if (!model) return 0;
#if defined(KN_CLIENT_BUILD)
    // The engine keeps the variables for the run, so only the first bind makes them.
    for (const ConsoleDefault& var : kConsoleDefaults) {
        // A variable that exists already keeps its value, so a setting made earlier is not
        // overwritten by the default.
        if (g_pEngine->GetConsoleVar(var.name)) continue;
        char line[96];
        // The first entry, for example, becomes the console line "LipSyncMaxRot" "50.000000",
        // quotes included.
        std::snprintf(line, sizeof(line), "\"%s\" \"%5f\"", var.name, static_cast<double>(var.value));
        g_pEngine->RunConsoleString(line);
    }
#endif
    m_Bound = true;
    m_pCharacter = character;
    m_Model = model;
    // The order matters. RecordNodes fills the table from the model, ResolveRoles then overwrites
    // the first records with the roles, IndexRecords needs the final contents of both, and the
    // standing slots count themselves in on the finished records.
    RecordNodes(model);
    ResolveRoles(model);
    IndexRecords();
    OpenStandingSlots();
    return 1;
}

// Records the model's nodes in model order; only the first kMaxNodes fit the table.
void CharacterNodeControl::RecordNodes(ObjectHandle model) {
    m_NodeCount = 0;
    // Starting from NO_MODEL_NODE asks the engine for the first node; after that the node just
    // returned is passed back in to get its successor.
    ModelNode node = NO_MODEL_NODE;
    while (m_NodeCount < kMaxNodes && g_pEngine->GetNextModelNode(model, node, &node) == RESULT_OK) {
        // Zeroed beforehand because the result of the name call is not checked: a name that was
        // not written stays empty and matches no marked node.
        char name[kNodeNameLength] = {};
        g_pEngine->GetModelNodeName(model, node, name, sizeof(name));
        NodeRecord& record = m_Nodes[m_NodeCount];
        record.node = ToByteNode(node);
        record.role = 0;
        const std::string_view nodeName(name);
        for (const MarkedNode& marked : kMarkedNodes)
            if (nodeName == marked.name) record.role = marked.role;
        ++m_NodeCount;
    }
}

// Node records 0-50 follow the role list; the hit rows get their nodes by name.
void CharacterNodeControl::ResolveRoles(ObjectHandle model) {
    for (int32_t role = 0; role < kRoleCount; ++role) {
        const uint8_t node = FindModelNode(model, kRoles[role].name);
        const int32_t chain = kRoles[role].chain;
        // Looked up by name like the node itself. A chain role that this model lacks gives
        // kNoNode, which ends the walk in ApplyImpulse at this entry.
        const uint8_t chainNode = chain >= 0 ? FindModelNode(model, kRoles[chain].name) : kNoNode;
        RoleEntry& entry = m_Roles[role];
        // The two fields mark a missing node differently: modelNode holds -1, while chainNode and
        // the record hold kNoNode.
        entry.modelNode = node == kNoNode ? -1 : node;
        entry.chainNode = chainNode;
        // Replaces what RecordNodes wrote at this index; records after the last role keep the
        // walk's result.
        NodeRecord& record = m_Nodes[role];
        record.node = node;
        record.parent = chainNode;
        record.role = static_cast<uint8_t>(role);
    }
    for (int32_t zone = 0; zone < kHitRowCount; ++zone) m_HitNodes[zone] = FindModelNode(model, kHitRows[zone]);
}

// The hook's lookup: the first record naming each model node. The role
// records 0-50 count even on a model of fewer nodes: one that lacks a named
// node still has its later roles (breath_bone) in them. Records keep their
// nodes from bind to reset.
void CharacterNodeControl::IndexRecords() {
    std::memset(m_RecordOf, kNoNode, sizeof(m_RecordOf));
    // Runs downwards so that the lowest index is written last and wins. If the head node stands in
    // role record 18 and again in record 60 from the model walk, the table must say 18, because
    // slots write their matrices to the record with the role's number.
    for (int32_t i = std::min(std::max(m_NodeCount, kRoleCount), kMaxNodes) - 1; i >= 0; --i) {
        const uint8_t node = m_Nodes[i].node;
        if (node != kNoNode) m_RecordOf[node] = static_cast<uint8_t>(i);
    }
}

void CharacterNodeControl::OpenStandingSlots() {
    for (const StandingSlot& standing : kStandingSlots) AllocateSlot(standing.role, standing.kind);
#if defined(KN_CLIENT_BUILD)
    const float now = g_pEngine->GetTime();
    m_BlinkStart = now;
    // Gives 4 up to just under 6 seconds; a random 0.5 makes it 5.
    m_BlinkInterval = 4.0f + 2.0f * NextUnitRandom();
    m_SwayOn[0] = true;
    m_SwayOn[1] = false;
    m_SwayStart[0] = now;
    m_SwayOffset = Vector3();
#endif
}

// One slot exists per role and kind. Asking for a pair that is already active returns the same
// slot with its old fields and leaves the counters alone, so callers must set what they need;
// StartLipSync uses those old fields to find the line it replaces. Returns -1 for a role out of
// range or a full table.
int32_t CharacterNodeControl::AllocateSlot(int32_t role, int32_t kind) {
    if (role < 0 || role >= kMaxNodes) return -1;
    int32_t free = -1;
    for (int32_t i = 0; i < kMaxSlots; ++i) {
        const EffectSlot& slot = m_Slots[i];
        if (slot.active && slot.node == role && slot.kind == kind) return i;
        // The free place is only remembered here, as a matching active slot may still follow
        // further on.
        if (!slot.active && free < 0) free = i;
    }
    if (free < 0) return -1;
    EffectSlot& slot = m_Slots[free];
    slot = EffectSlot{};
    slot.active = true;
    slot.node = role;
    slot.kind = kind;
    // The hook and ResetNodes skip a record whose count is 0, so without this the effect would not
    // show.
    ++m_Nodes[role].activeCount;
    ++m_ActiveSlots;
    return free;
}

// Ending a slot twice changes the counters once. The matrix is left as it is: at count 0 the hook
// ignores it, and ResetNodes clears it in the first Update after the node is in use again.
void CharacterNodeControl::EndSlot(EffectSlot& slot) {
    if (!slot.active) return;
    slot.active = false;
    if (slot.node >= 0 && slot.node < kMaxNodes && m_Nodes[slot.node].activeCount > 0) --m_Nodes[slot.node].activeCount;
    if (m_ActiveSlots > 0) --m_ActiveSlots;
}

// Effects multiply onto the matrix, so without this reset the rotation of one Update would pile up
// on that of the one before.
void CharacterNodeControl::ResetNodes() {
    for (NodeRecord& record : m_Nodes)
        if (record.activeCount > 0) record.transform = Matrix4{};
}

// Clears the slots together with the times and counts that limit new ones, so the full number of
// recoils and impulses is available afterwards. The standing effects, breathing and speech carry
// on.
void CharacterNodeControl::EndTimedEffects() {
    for (EffectSlot& slot : m_Slots)
        if (slot.active && (slot.kind == EFFECT_IMPULSE || slot.kind == EFFECT_ROTATION_RECOIL ||
                            slot.kind == EFFECT_POSITION_RECOIL))
            EndSlot(slot);
    m_RecoilCount = 0;
    for (float& t : m_RecoilTimes) t = 0.0f;
    m_ImpulseCount = 0;
    for (float& t : m_ImpulseTimes) t = 0.0f;
}

// Rises as a square root to the full magnitude at a quarter of the duration, then falls in a
// straight line to 0. For magnitude 1 it gives 0.5 at 1/16, 1 at 1/4, 0.5 at 5/8 and 0 at the end.
// Both formulas give 1 at the quarter, so there is no jump.
float CharacterNodeControl::SkeletonRecoilCurve(float magnitude, float elapsed, float duration) {
    if (duration <= 0.0f) return 0.0f;
    const float f = elapsed / duration;
    if (f <= 0.25f) return magnitude * std::sqrt(std::max(0.0f, 4.0f * f));
    return magnitude * (4.0f / 3.0f - 4.0f / 3.0f * f);
}

int32_t CharacterNodeControl::StartRotationRecoil(int32_t role, const Vector3& direction, float magnitude) {
    return StartRecoil(EFFECT_ROTATION_RECOIL, role, direction, magnitude);
}

int32_t CharacterNodeControl::StartPositionRecoil(int32_t role, const Vector3& direction, float magnitude) {
    return StartRecoil(EFFECT_POSITION_RECOIL, role, direction, magnitude);
}

int32_t CharacterNodeControl::StartRecoil(int32_t kind, int32_t role, const Vector3& direction, float magnitude) {
    // Both ways to fail come before a recoil place is taken, so a refused recoil does not use one
    // up.
    if (!m_Bound || m_RecoilCount >= kMaxRecoils) return -1;
    const int32_t index = AllocateSlot(role, kind);
    if (index < 0) return -1;
    // The count equals the number of times above 0, so the check above guarantees a free place
    // here. Restarting a recoil on the same role reuses its slot but still takes another place.
    for (float& time : m_RecoilTimes) {
        if (time <= 0.0f) {
            time = kRecoilTime;
            break;
        }
    }
    ++m_RecoilCount;
    EffectSlot& slot = m_Slots[index];
    // A rotation recoil ignores the direction it was given and turns about the fixed axis.
    slot.axis = kind == EFFECT_ROTATION_RECOIL ? kRecoilAxis : direction;
    // Only the upper end is limited; a negative magnitude passes through.
    slot.magnitude = std::min(magnitude, kMaxRecoilMagnitude);
    slot.duration = kRecoilTime;
    slot.elapsed = 0.0f;
    slot.curve = SkeletonRecoilCurve;
    return index;
}

void CharacterNodeControl::Update() {
    if (!m_Bound) return;
    // Decided before the slots run. When the last slot ends during this call, the hook stays
    // installed until the next Update passes null for it.
    m_HookInstalled = m_ActiveSlots > 0;
    g_pEngine->SetModelHook(m_Model, m_HookInstalled ? NodeMatrixCallback : nullptr, this);
    // Must stand between the hook setup and the slots: the effects below build on a cleared
    // matrix.
    ResetNodes();
    const float frameTime = g_pEngine->GetFrameTime();
    for (EffectSlot& slot : m_Slots)
        if (slot.active) RunSlot(slot, frameTime);
    // Each recoil place frees itself when its own time runs out.
    for (float& time : m_RecoilTimes) {
        if (time <= 0.0f) continue;
        time -= frameTime;
        if (time <= 0.0f && m_RecoilCount > 0) --m_RecoilCount;
    }
#if defined(KN_CLIENT_BUILD)
    CountDownTimers(frameTime);
#endif
}

void CharacterNodeControl::RunSlot(EffectSlot& slot, float frameTime) {
    // A slot on a role outside the table moves nothing.
    NodeRecord* record = slot.node >= 0 && slot.node < kMaxNodes ? &m_Nodes[slot.node] : nullptr;
    switch (slot.kind) {
    case EFFECT_IMPULSE:
    case EFFECT_ROTATION_RECOIL:
    case EFFECT_POSITION_RECOIL: {
        // A slot without a curve holds its full magnitude until its time is up.
        const float value = slot.curve ? slot.curve(slot.magnitude, slot.elapsed, slot.duration) : slot.magnitude;
        if (record) {
            if (slot.kind == EFFECT_POSITION_RECOIL) {
                // The offset is assigned, not added, so on a node that has two offset effects the
                // slot with the higher index decides. The rotation part stays untouched.
                record->transform.m[0][3] = value * slot.axis.x;
                record->transform.m[1][3] = value * slot.axis.y;
                record->transform.m[2][3] = value * slot.axis.z;
            } else {
                record->transform = Multiply(record->transform, AxisRotation(slot.axis, value));
                m_LastAngle = value;
            }
        }
        // Time advances after use, so the first Update evaluates the curve at 0, where it gives no
        // movement yet.
        slot.elapsed += frameTime;
        if (slot.elapsed >= slot.duration) EndSlot(slot);
        return;
    }
    case EFFECT_LOOK_NECK:
    case EFFECT_LOOK_BACK_1:
    case EFFECT_LOOK_BACK_3:
    case EFFECT_LOOK_HEAD:
        RunLookControl(slot, record);
        return;
    case EFFECT_R_COLLAR:
    case EFFECT_L_COLLAR:
        // Collar slots write nothing themselves, but they stay active and so keep their nodes
        // counted as in use and the hook installed.
        return;
#if defined(KN_CLIENT_BUILD)
    case EFFECT_BLINK:
        // A dead character (6) skips the blink, so its eyelids keep the cleared matrix and
        // m_EyesClosed keeps its last value.
        if (!m_pCharacter || m_pCharacter->GetLifeState() != 6) RunBlink(record);
        return;
    case EFFECT_SWAY:
        RunSway(record);
        return;
    case EFFECT_BREATHING:
        RunBreathing(slot, record);
        return;
    case EFFECT_LIP_SYNC:
        RunLipSync(slot, record);
        return;
#endif
    default:
        // Unknown kinds (and on the server lip sync, breathing, blink and sway) end at once.
        EndSlot(slot);
        return;
    }
}

// The head and back follow the view pitch (degrees) plus the node bias.
void CharacterNodeControl::RunLookControl(EffectSlot& slot, NodeRecord* record) {
    const float pitch = m_Pitch + m_NodeBias;
    const float clamped = std::clamp(pitch, -30.0f, 35.0f);
    float degrees = 0.0f;
    bool rotate = false;
    switch (slot.kind) {
    case EFFECT_LOOK_NECK:
        // Neck and head share the job: the flag picks which of the two turns by the clamped pitch,
        // and the other stays still.
        rotate = m_PitchToNeck;
        degrees = clamped;
        break;
    case EFFECT_LOOK_HEAD:
        // The spills are worked out even when the neck does the turning, because the back effects
        // read them in both modes.
        m_Back1Spill = pitch < -30.0f ? pitch + 30.0f : 0.0f;
        if (pitch < -20.0f) m_Back3Spill = pitch + 20.0f;
        if (pitch > 15.0f) {
            m_Back1Spill = pitch - clamped;
            m_Back3Spill = 0.0f;
        }
        rotate = !m_PitchToNeck;
        degrees = clamped;
        break;
    case EFFECT_LOOK_BACK_1:
        rotate = true;
        // A positive spill bends back_1 at twice the rate of a negative one: 10 gives 2 degrees,
        // while -10 gives -1.
        degrees = std::clamp(m_Back1Spill * (m_Back1Spill > 0.0f ? 0.2f : 0.1f), -10.0f, 20.0f);
        break;
    default:  // EFFECT_LOOK_BACK_3
        rotate = true;
        degrees = std::clamp(m_Back3Spill * 0.2f, -20.0f, 20.0f);
        break;
    }
    if (!rotate || !record) return;
    // The angles above are in degrees; RotationX takes radians.
    m_LastAngle = degrees * kDegreesToRadians;
    record->transform = Multiply(record->transform, RotationX(m_LastAngle));
}

// Static because the engine takes a plain function pointer; Update passes the object along as
// userData. It only reads the records, so what it applies is the state left by the last Update,
// and the table spares it a search for the node.
void CharacterNodeControl::NodeMatrixCallback(ObjectHandle /*object*/, ModelNode node, Matrix4* transform,
                                              void* userData) {
    const auto* self = static_cast<const CharacterNodeControl*>(userData);
    // This check also keeps the index below inside the byte-sized table.
    if (!self || !transform || node >= kNoNode) return;
    const uint8_t index = self->m_RecordOf[node];
    if (index == kNoNode) return;
    const NodeRecord& record = self->m_Nodes[index];
    // The effect stands on the right, so it acts in the node's own space before the engine's
    // matrix places the node. Swapping the factors would turn it about the outer axes.
    if (record.activeCount > 0) *transform = Multiply(*transform, record.transform);
}

#if defined(KN_CLIENT_BUILD)
float CharacterNodeControl::NextUnitRandom() {
    // A float holds 24 bits exactly, so even the largest quotient, 16777215 / 16777216, is not
    // rounded up to 1.
    return static_cast<float>(UTIL_Random() >> 8) / 16777216.0f;  // [0, 1)
}

int32_t CharacterNodeControl::StartBreathing() {
    const int32_t index = AllocateSlot(ROLE_BREATH_BONE, EFFECT_BREATHING);
    if (index < 0) return -1;
    EffectSlot& slot = m_Slots[index];
    // Random start values keep characters from breathing in step. Starting again while breathing
    // runs draws new values for the same slot.
    slot.breathA = NextUnitRandom();
    slot.breathB = NextUnitRandom();
    slot.breathRising = 0;
    return index;
}

// Rises to 2 and falls below 0 in steps of 0.03; nothing on a model without the node.
void CharacterNodeControl::RunBreathing(EffectSlot& slot, NodeRecord* record) {
    if (!record || record->node == kNoNode) return;
    if (slot.breathRising) {
        // Only breathB decides when to turn. The steps are per update, so the pace follows the
        // frame rate: from 0 to 2 takes 67 of them.
        if (slot.breathB >= 2.0f) {
            slot.breathA = slot.breathB = 2.0f;
            slot.breathRising = 0;
        } else {
            slot.breathA += 0.03f;
            slot.breathB += 0.03f;
        }
    } else if (slot.breathB >= 0.0f) {
        slot.breathA -= 0.03f;
        slot.breathB -= 0.03f;
    } else {
        // The two values start out unrelated; setting both to 0 at the first turn makes them move
        // together from then on.
        slot.breathA = slot.breathB = 0.0f;
        slot.breathRising = 1;
    }
    Matrix4 lift;
    lift.m[1][3] = slot.breathA;
    lift.m[2][3] = slot.breathB;
    record->transform = Multiply(record->transform, lift);
}

void CharacterNodeControl::ApplyHitReaction(int32_t zone, float x, float y, float z) {
    if (zone < 0 || zone >= kHitRowCount) return;
    const uint8_t node = m_HitNodes[zone];
    if (node == kNoNode) return;
    // The components are swapped and negated: a hit of (0, 0, 5) becomes the direction (-5, 0, 0).
    ApplyImpulse(node, Vector3(-z, -y, -x));
}

void CharacterNodeControl::ApplySkeletonRecoil(int32_t item) {
    if (item < 0 || item > 63) return;  // equipment (64 on) and no item have no recoil
    const SkeletonRecoilRecord* record = SkeletonRecoil_Get(item);
    if (!record) return;
    // Keeps the loop inside the record's array whatever count the record holds.
    const int32_t count = std::clamp(record->m_Count, 0, SkeletonRecoilRecord::kMaxRecoils);
    for (int32_t i = 0; i < count; ++i) {
        const SkeletonRecoil& recoil = record->m_Recoils[i];
        // The results are ignored, so a recoil that finds no place or slot is simply dropped.
        if (recoil.m_Type == 0) StartPositionRecoil(recoil.m_Role, recoil.m_Direction, recoil.m_Magnitude);
        else StartRotationRecoil(recoil.m_Role, recoil.m_Direction, recoil.m_Magnitude);
    }
}

// The walk reads role entries by model node number (character models list
// their skeleton in role order): a node outside the roles bends nothing, and
// the walk ends after one step per role, whatever the chain.
void CharacterNodeControl::ApplyImpulse(uint8_t node, const Vector3& direction) {
    if (!m_Bound || m_ImpulseCount >= kMaxImpulses || node >= kRoleCount) return;
    // A NaN or infinity would otherwise pass through the axis and angle into the node matrices.
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z)) return;
    // One place is taken per hit, however many nodes the walk bends, and even if it bends none.
    for (float& time : m_ImpulseTimes) {
        if (time <= 0.0f) {
            time = kImpulseTime;
            break;
        }
    }
    ++m_ImpulseCount;
    const float squared = direction.Dot(direction);
    // The squared length is the strength, so half the length gives a quarter of the bend: a length
    // of 0.5 starts at 0.25 if the cap allows it.
    float strength = std::min(squared, kMaxRecoilMagnitude);
    const float length = std::sqrt(squared);
    // A zero direction stays zero here rather than dividing by 0; its axis then has no length and
    // no slot is opened.
    const Vector3 u = length > 0.0f ? direction * (1.0f / length) : Vector3();
    uint8_t current = node;
    for (int32_t step = 0; step < kRoleCount && current < kRoleCount; ++step) {
        Transform pose;
        if (g_pEngineModel && g_pEngineModel->GetNodeTransform(m_Model, current, &pose, true) == RESULT_OK) {
            Vector3 right, up, forward;
            g_pEngine->ComputeLookVectors(pose.m_Rot, &right, &up, &forward);
            // The cross product of the push direction and the node's up vector, so the axis stands
            // at right angles to both.
            Vector3 axis(u.y * up.z - u.z * up.y, u.z * up.x - u.x * up.z, u.x * up.y - u.y * up.x);
            const float axisLength = axis.Length();
            // Along the node's own up there is no axis to bend about.
            const int32_t index = axisLength > 0.0f ? AllocateSlot(current, EFFECT_IMPULSE) : -1;
            // The slot may be one still running from an earlier hit; setting all its fields
            // restarts it with the new bend.
            if (index >= 0) {
                EffectSlot& slot = m_Slots[index];
                slot.axis = axis * (1.0f / axisLength);
                slot.magnitude = strength * kImpulseAngleScale;
                slot.duration = kImpulseTime;
                slot.elapsed = 0.0f;
                slot.curve = SkeletonRecoilCurve;
            }
        }
        // Halved even when a node was skipped: a start of 0.25 goes on as 0.125 and 0.0625 along
        // the chain.
        strength *= 0.5f;
        current = m_Roles[current].chainNode;
    }
}

void CharacterNodeControl::FollowVoice(Sample2D* sample) const {
    Vector3 position;
    // Without a position the sample keeps the point it had.
    if (m_Model && g_pEngine->GetObjectPos(m_Model, &position) == RESULT_OK)
        LipSync_FollowPoint(sample, position, kVoiceRange);
}

// On success the slot takes over the sample and releases it when the line ends. On false, no slot
// holds the sample and it is not released here.
bool CharacterNodeControl::StartLipSync(Sample2D* sample, LipSyncEndFn callback) {
    if (!sample || !m_Bound) return false;
    FollowVoice(sample);
    const int32_t index = AllocateSlot(ROLE_JAWBONE, EFFECT_LIP_SYNC);
    if (index < 0) return false;
    EffectSlot& slot = m_Slots[index];
    // If the jaw was already speaking, AllocateSlot returned that very slot, so the old line must
    // be read before it is overwritten. A new slot has no previous sample.
    Sample2D* const previous = slot.sample;
    const void* const previousFile = slot.sampleFile;
    const LipSyncEndFn previousCallback = slot.endCallback;
    slot.sample = sample;
    slot.sampleFile = LipSync_SampleFile(sample);
    slot.endCallback = callback;
    if (previous && previous != sample) {
        // Only a sample still playing the old line is ours to stop.
        if (LipSync_SampleFile(previous) == previousFile) LipSync_ReleaseSample(previous);
    }
    // Told last, with 1 for interrupted, when the slot already holds the new line; a callback that
    // starts another line then finds a complete slot.
    if (previous && previousCallback) previousCallback(1);
    return true;
}

void CharacterNodeControl::EndLipSync(int32_t interrupted) {
    for (EffectSlot& slot : m_Slots)
        if (slot.active && slot.kind == EFFECT_LIP_SYNC) FinishLipSync(slot, interrupted);
}

void CharacterNodeControl::UpdateVoice() {
    if (!m_Bound) return;
    // The null record leaves the jaw alone: this only notices the end of a line and moves the
    // sound along with the model.
    for (EffectSlot& slot : m_Slots)
        if (slot.active && slot.kind == EFFECT_LIP_SYNC) RunLipSync(slot, nullptr);
}

// The slot ends before the callback runs: the callback may start the next
// line on this very jaw.
void CharacterNodeControl::FinishLipSync(EffectSlot& slot, int32_t interrupted) {
    // Copied out because the slot is cleared before the callback, which may fill it again.
    Sample2D* const sample = slot.sample;
    const LipSyncEndFn callback = slot.endCallback;
    // The sample is released only while it still carries the file stored at the start; otherwise
    // it is playing something else by now.
    if (sample && LipSync_SampleFile(sample) == slot.sampleFile && slot.sampleFile) LipSync_ReleaseSample(sample);
    slot.sample = nullptr;
    slot.sampleFile = nullptr;
    slot.endCallback = nullptr;
    EndSlot(slot);
    if (callback) callback(interrupted);
}

// The jaw opens with the number of zero crossings in the next 500 values of
// the line's 16-bit data.
void CharacterNodeControl::RunLipSync(EffectSlot& slot, NodeRecord* record) {
    const int32_t life = m_pCharacter ? m_pCharacter->GetLifeState() : 0;
    Sample2D* const sample = slot.sample;
    const void* const file = sample ? LipSync_SampleFile(sample) : nullptr;
    // A line ends when its sample is gone, done or playing another file, or when the character is
    // dying (5) or dead (6). Only the last two report an interruption.
    if (!sample || !file || file != slot.sampleFile || LipSync_SampleDone(sample) || life == 5 || life == 6) {
        FinishLipSync(slot, life == 5 || life == 6 ? 1 : 0);
        return;
    }
    const uint32_t position = LipSync_SamplePosition(sample);
    float degrees = 0.0f;
    if (record && position != 0) {
        uint32_t bytes = 0;
        const uint8_t* data = LipSync_SoundData(file, &bytes);
        const uint32_t first = position / 2;
        // Positions count bytes, values take two. At byte 4000 of 4600 the window starts at value
        // 2000 and stops at 2300 rather than 2500, so it does not read past the data.
        const uint32_t end = data ? std::min(first + kLipSyncWindow, bytes / 2) : 0;
        int32_t crossings = 0;
        bool above = false;  // the value before the window counts as not above 0
        for (uint32_t i = first; i < end; ++i) {
            int16_t value;
            // memcpy because the byte pointer need not be aligned for 16-bit reads.
            std::memcpy(&value, data + 2 * static_cast<size_t>(i), sizeof(value));
            // The values 5, 3, -2, 4 give three crossings: at the 5, the -2 and the 4.
            if ((value > 0) != above) ++crossings;
            above = value > 0;
        }
        // The logarithm of 0 is not finite. A single crossing gets through but gives log 1 = 0, so
        // the jaw stays shut.
        if (crossings > 0) {
            const ConsoleVarHandle scale = g_pEngine->GetConsoleVar("LipSyncMaxRot");
            const float maxRotation = scale ? g_pEngine->GetVarFloat(scale) : 0.0f;
            // With a scale of 50, 100 crossings open the jaw by 4.605 * 0.04 * 50, about 9.2
            // degrees. The logarithm keeps noisy sound from opening it much further than speech.
            degrees = std::log(static_cast<float>(crossings)) * 0.04f * maxRotation;
            // A scale typed as no number (or past a float's range) shuts the jaw.
            if (!std::isfinite(degrees)) degrees = 0.0f;
        }
    }
    if (record) {
        m_LastAngle = degrees * kDegreesToRadians;
        record->transform = Multiply(record->transform, RotationX(m_LastAngle));
    }
    FollowVoice(sample);
}

// Closed for the one update in which the interval runs out, open otherwise.
void CharacterNodeControl::RunBlink(NodeRecord* record) {
    const float now = g_pEngine->GetTime();
    float angle = 0.0f;
    if (now - m_BlinkStart >= m_BlinkInterval) {
        // Counted from now, not from when the blink was due, so a long pause leads to one blink
        // rather than a series.
        m_BlinkStart = now;
        m_BlinkInterval = 4.0f + 2.0f * NextUnitRandom();
        angle = kBlinkAngle;
    }
    m_EyesClosed = angle != 0.0f;
    if (record) record->transform = Multiply(record->transform, RotationX(angle));
}

// Two 1.5 s phases alternate: A raises y and lowers z, B the reverse. The
// steps are per update, so the phases' update counts differ (the frame rate
// moves, no update runs while the character is not alive): B goes back to
// rest and no further, and each A starts from rest, else the neck drifts off.
void CharacterNodeControl::RunSway(NodeRecord* record) {
    const float now = g_pEngine->GetTime();
    const int phase = m_SwayOn[0] ? 0 : 1;
    if (now - m_SwayStart[phase] >= kSwayPhaseTime) {
        m_SwayOn[phase] = false;
        m_SwayOn[1 - phase] = true;
        m_SwayStart[1 - phase] = now;
        // Phase B has just ended, so A starts at rest even if B had fewer updates than A and did
        // not get all the way back.
        if (phase == 1) m_SwayOffset = Vector3();
    }
    if (m_SwayOn[0]) {
        m_SwayOffset.y += kSwayStep;
        m_SwayOffset.z -= kSwayStep;
    } else {
        // If A made 90 steps and B gets 100, the limit at 0 holds the neck at rest for the last
        // ten.
        m_SwayOffset.y = std::max(0.0f, m_SwayOffset.y - kSwayStep);
        m_SwayOffset.z = std::min(0.0f, m_SwayOffset.z + kSwayStep);
    }
    if (record) {
        // Only the offset column is written, so the rotation the neck look effect may have put in
        // this matrix survives.
        record->transform.m[0][3] = m_SwayOffset.x;
        record->transform.m[1][3] = m_SwayOffset.y;
        record->transform.m[2][3] = m_SwayOffset.z;
    }
}

// Frees impulse places as Update does for recoils: the count drops once, when a time passes 0. The
// slots end by their own elapsed time in RunSlot.
void CharacterNodeControl::CountDownTimers(float frameTime) {
    for (float& time : m_ImpulseTimes) {
        if (time <= 0.0f) continue;
        time -= frameTime;
        if (time <= 0.0f && m_ImpulseCount > 0) --m_ImpulseCount;
    }
}
#endif
