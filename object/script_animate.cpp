#include "object/script_animate.h"

#include <initializer_list>
#include <utility>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/server_utils.h"

int32_t ScriptAnimTarget::s_TrackerCount = 0;

namespace {

constexpr float kTick = 0.1f;
constexpr uint32_t kOrderFlags = 0x80;
constexpr char kSource[] = "ScriptAnimate";

PropertyDefinition g_ScriptAnimateProps[] = {
    NoProperty(),
    TextProperty("Target", 0x2000),
    TextProperty("Animation", 0x2000),
    TextProperty("AimAt", 0x2000),
    BoolProperty("Loop", false),
    BoolProperty("Active", true),
    TextProperty("TriggerWhenDone", 0x2000),
    BoolProperty("InMainTracker", true),
};

void FreeName(StringHandle* name) {
    if (*name) g_pEngine->FreeHString(*name);
    *name = nullptr;
}

}  // namespace

ClassDefinition g_ClassDef_ScriptAnimate =
    MakeClassDefinition<ScriptAnimate>("ScriptAnimate", &g_ClassDef_BaseVirtual, 0x10, g_ScriptAnimateProps);

// While an orderer waits the owner updates every 0.1 s, so that the end is seen.
uint32_t ScriptAnimTarget::OnEngineMessage(BaseClass* owner, uint32_t type, void*, float) {
    switch (type) {
        case 0: {
            bool enabled = false;
            if (ReadBoolProp("EnableScriptAnim", &enabled) && enabled) m_TrackerIndex = s_TrackerCount++;
            break;
        }
        case 1: m_hOwner = owner->m_hObject; break;
        case 2: {
            if (m_hOrderer == nullptr || m_pTracker == nullptr) break;
            if (!g_pEngineModel->GetAnimDone(m_pTracker)) {
                g_pEngine->SetNextUpdate(m_hOwner, kTick);
                break;
            }
            // Both forgotten before the message: an orderer whose done target
            // orders the next animation at once keeps that order.
            const ObjectHandle orderer = m_hOrderer;
            m_hOrderer = nullptr;
            m_pTracker = nullptr;
            if (g_pEngine->HandleToObject(orderer) != nullptr)
                SendObjectOrder(m_hOwner, orderer, MID_ANIMATION_DONE, kOrderFlags);
            break;
        }
        default: break;
    }
    return 1;
}

// The main tracker plays the order whatever its tracker byte says; an
// animation the model lacks falls back to "base", and with neither nothing plays.
uint32_t ScriptAnimTarget::OnObjectMessage(BaseClass* owner, ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    if (id != MID_SCRIPT_ANIMATE) return 1;
    char name[256] = {};
    reader->ReadString(name, sizeof(name));
    reader->ReadObject();  // the aim-at object is not used
    const uint8_t loop = reader->ReadByte();
    reader->ReadByte();
    if (reader->IsOverrun()) return 1;
    const ObjectHandle object = owner->m_hObject;
    AnimTracker* tracker = nullptr;
    if (g_pEngineModel->GetMainTracker(object, &tracker) != RESULT_OK || tracker == nullptr) return 1;
    ModelAnim anim = g_pEngine->GetAnimIndex(object, name);
    if (anim == NO_MODEL_ANIM) anim = g_pEngine->GetAnimIndex(object, "base");
    if (anim == NO_MODEL_ANIM) return 1;
    g_pEngineModel->SetCurAnim(tracker, anim);
    g_pEngineModel->ResetAnim(tracker);
    g_pEngineModel->SetLooping(tracker, loop != 0);
    m_hOrderer = loop ? nullptr : sender;
    g_pEngineModel->SetPlaying(tracker, true);
    m_pTracker = tracker;
    if (m_hOrderer) g_pEngine->SetNextUpdate(object, kTick);
    return 1;
}

ScriptAnimate::~ScriptAnimate() {
    for (StringHandle* name : {&m_hTargetName, &m_hAnimation, &m_hAimAtName, &m_hDoneName}) FreeName(name);
}

void ScriptAnimate::OnPrecreate(ObjectCreateRecord*) {
    m_hTargetName = ReadNameProp("Target");
    m_hAnimation = ReadNameProp("Animation");
    m_hAimAtName = ReadNameProp("AimAt");
    m_hDoneName = ReadNameProp("TriggerWhenDone");
    bool value = false;
    if (ReadBoolProp("Loop", &value)) m_Loop = value;
    if (ReadBoolProp("InMainTracker", &value)) m_InMainTracker = value;
}

void ScriptAnimate::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kTick); }

void ScriptAnimate::ResolveLinks() {
    if (!m_FirstUpdate) return;
    m_FirstUpdate = 0;
    // The target always, the other two only when named.
    m_hTarget = ResolveReportedName(kSource, __LINE__, m_hObject, &m_hTargetName);
    for (auto [name, out] : {std::pair{&m_hAimAtName, &m_hAimAt}, std::pair{&m_hDoneName, &m_hDoneTarget}})
        if (*name && g_pEngine->GetHStringText(*name)[0] != '\0') *out = ResolveReportedName(kSource, __LINE__, m_hObject, name);
    FreeName(&m_hTargetName);
    FreeName(&m_hAimAtName);
    FreeName(&m_hDoneName);
}

void ScriptAnimate::OnUpdate() {
    ResolveLinks();
    g_pEngine->SetNextUpdate(m_hObject, kTick);
}

void ScriptAnimate::OnMessage(ObjectHandle, uint8_t id, EngineMessage*) {
    if (id == MID_ANIMATION_DONE) SendObjectOrder(m_hObject, m_hDoneTarget, MID_TRIGGER, kOrderFlags);
}

// A trigger before the first update (an object updated earlier in the same
// frame) looks the links up first: the order is not lost.
void ScriptAnimate::OnTrigger(ObjectHandle) {
    ResolveLinks();
    SendObjectOrder(m_hObject, m_hTarget, MID_SCRIPT_ANIMATE, kOrderFlags, [&](EngineMessage* m) {
        m->WriteHString(m_hAnimation);
        m->WriteObject(m_hAimAt);
        m->WriteByte(m_Loop);
        m->WriteByte(m_InMainTracker);
    });
}
