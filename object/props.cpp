/*
 * Sets up placed models and see-through world geometry from their level properties. For both
 * classes OnPrecreate runs before the object exists: it reads the properties into members and
 * fills the create record. OnInitialUpdate then works on the created object through its handle and
 * applies what the record did not carry, such as alpha and scale. After that only a
 * script-animated prop keeps asking for updates.
 */
#include "object/props.h"

#include <algorithm>
#include <cstdio>

#include "common/engine_binding.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kPropBuiltFlag = 0x1000000;
constexpr uint32_t kSolidPropUserFlags = 0x10;
constexpr uint32_t kTranslucentFlags = 0xA02101;
constexpr uint32_t kInactiveMode = 1;
constexpr uint32_t kTranslucentMode = 2;
constexpr float kStep = 0.1f;

// The names here have to match the strings read in Prop::OnPrecreate, because a name that is not
// found there counts as absent.
PropertyDefinition g_PropProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4000),
    TextProperty("Skin0", 0x4000),
    TextProperty("Skin1", 0x4000),
    TextProperty("Skin2", 0x4000),
    TextProperty("Skin3", 0x4000),
    TextProperty("PlaceHolder", 0x4000),
    BoolProperty("Visible", true),
    BoolProperty("Solid", true),
    BoolProperty("Gravity", false),
    BoolProperty("Shadow", false, 0x1),
    BoolProperty("MoveToFloor", false),
    BoolProperty("DetailTexture", false),
    BoolProperty("Chrome", false),
    BoolProperty("TranslucentTexture", false),
    RealProperty("Alpha", 1.0f),
    PropertyDefinition().Init("ObjectColor", PROP_COLOUR, 255.0f, 255.0f, 255.0f, 0, "", 0x1),
    BoolProperty("Chromakey", false),
    BoolProperty("Additive", false),
    BoolProperty("Multiply", false),
    BoolProperty("FaceSort", false),
    VectorProperty("Scale", 1.0f, 1.0f, 1.0f),
    BoolProperty("Animate", true),
    BoolProperty("Light", true),
    BoolProperty("ScriptAnimate", false),
};

PropertyDefinition g_TranslucentProps[] = {NoProperty(), RealProperty("Alpha", 1.0f), BoolProperty("BlockLight", false)};

// Absent counts as false.
bool Flag(const char* name) {
    bool value = false;
    return ReadBoolProp(name, &value) && value;
}

void KeepColourSetAlpha(ObjectHandle object, float alpha) {
    // The engine sets colour and alpha in one call, so the current colour is read first and
    // written back. White stands in if the read fails and leaves the values alone.
    float r = 1.0f, g = 1.0f, b = 1.0f;
    g_pEngine->GetObjectColour(object, &r, &g, &b, nullptr);
    g_pEngine->SetObjectColour(object, r, g, b, alpha);
}

}  // namespace

ClassDefinition g_ClassDef_Prop = MakeClassDefinition<Prop>("Prop", &g_ClassDef_BaseClass, 0, g_PropProps);
ClassDefinition g_ClassDef_Translucent =
    MakeClassDefinition<Translucent>("Translucent", &g_ClassDef_BaseVirtual, 0, g_TranslucentProps);

void Prop::OnPrecreate(ObjectCreateRecord* record) {
    if (record) record->m_ObjectType = OBJTYPE_MODEL;
    ReadVectorProp("Scale", &m_Scale);
    ReadRealProp("Alpha", &m_Alpha);
    // m_Animate changes only when the property is present, so an absent one keeps the default of
    // 1.
    bool animate = true;
    if (ReadBoolProp("Animate", &animate)) m_Animate = animate ? 1 : 0;

    const bool solid = Flag("Solid");
    // Each row adds bits to one or both flag words. "Additive" and "Multiply" share 0x80 in the
    // first word and differ in the second, 0x4 against 0x8.
    const struct {
        const char* name;
        uint32_t flag;
        uint32_t flag2;
    } bits[] = {{"Visible", OF_VISIBLE, 0}, {"Solid", OF_SOLID, 0},    {"Gravity", OF_GRAVITY, 0},
                {"Shadow", OF_SHADOW, 0},   {"Chrome", 0x20, 0},       {"DetailTexture", 0x8, 0},
                {"Additive", 0x80, 0x4},    {"Multiply", 0x80, 0x8},   {"Chromakey", 0, 0x2},
                {"FaceSort", 0, 0x200},     {"TranslucentTexture", 0, 0x400}};
    for (const auto& bit : bits) {
        if (!Flag(bit.name)) continue;
        m_BuiltFlags |= bit.flag;
        m_BuiltFlags2 |= bit.flag2;
    }
    bool light = false;
    // This bit works the other way round: it is set when "Light" is false or absent.
    if (!(ReadBoolProp("Light", &light) && light)) m_BuiltFlags |= 0x200;
    if (Flag("Gravity") || Flag("MoveToFloor")) m_MoveToFloor = 1;
    if (Flag("ScriptAnimate")) {
        m_ScriptAnimate = 1;
        // The unique_ptr owns the target and AddPart gets only the raw pointer, so the target must
        // not be reset while it is still attached.
        m_pAnimTarget = std::make_unique<ScriptAnimTarget>();
        AddPart(m_pAnimTarget.get());
        m_pAnimTarget->OnEngineMessage(this, 0, record, 0.0f);  // it came after the parts heard of precreation
    }
    if (record == nullptr) return;
    // The ray hit bit has to join m_BuiltFlags before the merge below, or the record would miss
    // it.
    if (solid) {
        record->m_UserData = kSolidPropUserFlags;
        m_BuiltFlags |= OF_RAY_HIT;
    }
    record->m_Flags |= m_BuiltFlags | kPropBuiltFlag;
    record->m_Flags2 |= m_BuiltFlags2;
}

void Prop::OnInitialUpdate(uint32_t) {
    // Asks for one update on every prop. OnUpdate renews it for script-animated ones only, so the
    // others stop after the first.
    g_pEngine->SetNextUpdate(m_hObject, kStep);
    KeepColourSetAlpha(m_hObject, m_Alpha);
    if (!m_Animate) {
        AnimTracker* tracker = nullptr;
        if (g_pEngineModel->GetMainTracker(m_hObject, &tracker) == RESULT_OK && tracker)
            g_pEngineModel->SetLooping(tracker, false);
    }
    Vector3 dims;
    // The model's dimensions do not include the scale, so it is applied here per axis: 10, 20, 10
    // with a scale of 2, 1, 1 becomes 20, 20, 10. Dimensions and scale are set before the move to
    // the floor.
    if (g_pEngineCommon->GetModelAnimUserDims(m_hObject, &dims, g_pEngine->GetModelAnimation(m_hObject)) == RESULT_OK)
        g_pEnginePhysics->SetObjectDims(m_hObject, Vector3(dims.x * m_Scale.x, dims.y * m_Scale.y, dims.z * m_Scale.z));
    g_pEngine->SetObjectScale(m_hObject, m_Scale);
    if (m_MoveToFloor) UTIL_MoveToFloor(m_hObject);
    if (!m_ScriptAnimate) g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
}

void Prop::OnUpdate() {
    if (m_ScriptAnimate) g_pEngine->SetNextUpdate(m_hObject, kStep);
}

// Empty on purpose of the override: messages to a prop end here and are not passed on to
// BaseVirtual.
void Prop::OnMessage(ObjectHandle, uint8_t, EngineMessage*) {}

void Translucent::OnPrecreate(ObjectCreateRecord* record) {
    m_Alpha = 1.0f;
    // A value from the level is held to 0-1, so 1.5 becomes 1.
    if (ReadRealProp("Alpha", &m_Alpha)) m_Alpha = std::clamp(m_Alpha, 0.0f, 1.0f);
    if (record == nullptr) return;
    // The object's name doubles as its model file name. At most 127 characters are copied, and
    // snprintf ends the text with a zero within the buffer.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
    record->m_Flags |= kTranslucentFlags;
}

void Translucent::OnInitialUpdate(uint32_t) {
    KeepColourSetAlpha(m_hObject, m_Alpha);
    g_pEngine->SetDeactivationMode(m_hObject, kTranslucentMode);
}
