/*
 * Turns each trigger an object receives into one message to a named target: a move, a pose or a
 * visibility order. OnPrecreate reads the level properties into string handles, ResolveLinks turns
 * the names into object handles once, and OnTrigger sends the order. OnTrigger calls ResolveLinks
 * itself, so a trigger may arrive before or after the first update. ScriptMove does more than the
 * other two: it keeps updating at a fixed tick to run its timeout, and a done message stops that
 * timeout and triggers the done target.
 */
#include "object/script_orders.h"

#include <strings.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/path_cache.h"
#include "object/server_utils.h"

namespace {

// Both the delay between ScriptMove's updates and the amount its countdown loses per update, so
// the two uses must stay equal for Timeout to keep pace with the updates.
constexpr float kTick = 0.1f;
// Far shorter than kTick, so a ScriptShow looks up its target sooner than the other two objects
// do.
constexpr float kShowFirstUpdate = 0.001f;
constexpr uint32_t kOrderFlags = 0x80;
// Sent in place of a node number to say that an object handle follows, so the nodes that can go
// out run from 0 to 65534.
constexpr uint16_t kNoNode = 65535;

PropertyDefinition g_ScriptMoveProps[] = {
    NoProperty(),
    TextProperty("Target", 0x2000),
    TextProperty("MoveTo", 0x2000),
    BoolProperty("Active", true),
    TextProperty("TriggerWhenDone", 0x2000),
    RealProperty("Timeout", 0.0f),
    BoolProperty("TeleportOnTimeout", false),
    TextProperty("TriggerOnTimeout", 0x2000),
};

PropertyDefinition g_ScriptPoseProps[] = {
    NoProperty(),
    TextProperty("Target", 0x2000),
    TextDefaultProperty("AnimPose", "STAND", 0x20000),
    LongProperty("DamageZone", -1.0f),
};

PropertyDefinition g_ScriptShowProps[] = {
    NoProperty(),
    TextProperty("Target", 0x2000),
    BoolProperty("Visible", true),
    BoolProperty("Solid", true),
};

const char* const kPoseNames[] = {"STAND", "CROUCH", "SIT", "LYING", "1_noWeapon_sitting_animation"};

class PosePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        // Other properties also get RESULT_OK, with no choices added.
        if (propName != nullptr && strcasecmp(propName, "AnimPose") == 0)
            for (const char* name : kPoseNames) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

void FreeName(StringHandle* name) {
    // The handle becomes null in either case, so a second call on the same name does nothing.
    // ScriptMove's destructor relies on this once ResolveLinks has freed the names.
    if (*name && g_pEngine) g_pEngine->FreeHString(*name);
    *name = nullptr;
}

bool Named(StringHandle name) { return name && g_pEngine->GetHStringText(name)[0] != '\0'; }

std::string OwnName(ObjectHandle self) {
    char own[128] = {};
    g_pEngine->GetObjectNameBuf(self, own, sizeof(own));
    return own;
}

}  // namespace

ClassDefinition g_ClassDef_ScriptMove =
    MakeClassDefinition<ScriptMove>("ScriptMove", &g_ClassDef_BaseVirtual, 0x10, g_ScriptMoveProps);
ClassDefinition g_ClassDef_ScriptPose = MakeClassDefinition<ScriptPose>("ScriptPose", &g_ClassDef_BaseVirtual, 0x10,
                                                                        g_ScriptPoseProps, &MakeEditorPlugin<PosePlugin>);
ClassDefinition g_ClassDef_ScriptShow =
    MakeClassDefinition<ScriptShow>("ScriptShow", &g_ClassDef_BaseVirtual, 0x10, g_ScriptShowProps);

ScriptMove::~ScriptMove() {
    for (StringHandle* name : {&m_hTargetName, &m_hMoveToName, &m_hDoneName, &m_hTimeoutName}) FreeName(name);
}

void ScriptMove::OnPrecreate(ObjectCreateRecord* record) {
    m_hTargetName = ReadNameProp("Target");
    m_hMoveToName = ReadNameProp("MoveTo");
    m_hDoneName = ReadNameProp("TriggerWhenDone");
    m_hTimeoutName = ReadNameProp("TriggerOnTimeout");
    ReadRealProp("Timeout", &m_Timeout);
    bool teleport = false;
    if (ReadBoolProp("TeleportOnTimeout", &teleport)) m_TeleportOnTimeout = teleport;
    if (m_TeleportOnTimeout) {
        g_pEngine->SetErrorLocation("ScriptMove", __LINE__);
        g_pEngine->ReportError("ScriptMove", "ScriptMove::OnPrecreate: Object %s does not support teleport on timeout yet.\n",
                               record ? record->m_Name : "");
    }
}

void ScriptMove::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kTick); }

// A waypoint node of the name wins; without one (or without a path cache)
// the name is looked up as an object.
void ScriptMove::ResolveDestination() {
    const char* text = m_hMoveToName ? g_pEngine->GetHStringText(m_hMoveToName) : "";
    const aiPathCache* graph = aiPathCache::Get();
    // Without a path cache or a name the node is -1, which sends the search on to the objects.
    // When a node is found, m_hDestination stays null.
    m_Node = graph && m_hMoveToName ? graph->FindNodeOfObject(m_hMoveToName) : -1;
    if (m_Node >= 0) return;
    uint32_t count = 0;
    m_hDestination = FindFirstNamed(text, &count);
    const std::string own = OwnName(m_hObject);
    const auto report = [&](int line, const char* format) {
        g_pEngine->SetErrorLocation("ScriptMove", line);
        g_pEngine->ReportError("ScriptMove", format, own.c_str(), text);
    };
    // The reports here change nothing: with several matches the first one is kept, and an object
    // that is no PathCorner remains the destination.
    if (count == 0)
        report(__LINE__, "ScriptMove::OnUpdate: The object %s couldn't find the checkpoint or pathcorner named %s.\n");
    else if (count > 1)
        report(__LINE__,
               "ScriptMove::OnUpdate: The object %s found multiple checkpoints and/or pathcorners named %s.\nOnly one is "
               "supported.\n");
    if (m_hDestination && !UTIL_IsKindOf(m_hDestination, g_pEngine->GetClass("PathCorner")))
        report(__LINE__, "ScriptMove::OnUpdate: In object %s: %s is not a checkpoint or pathcorner.\n");
}

void ScriptMove::ResolveLinks() {
    if (!m_FirstUpdate) return;
    // Cleared before the look-ups, so OnUpdate and OnTrigger can both call this at will and the
    // work is done once.
    m_FirstUpdate = 0;
    m_hTarget = ResolveReportedName("ScriptMove", __LINE__, m_hObject, &m_hTargetName);
    // Has to run before the names are freed below, since it reads the text behind m_hMoveToName.
    ResolveDestination();
    if (Named(m_hDoneName)) m_hDoneTarget = ResolveReportedName("ScriptMove", __LINE__, m_hObject, &m_hDoneName);
    if (Named(m_hTimeoutName))
        m_hTimeoutTarget = ResolveReportedName("ScriptMove", __LINE__, m_hObject, &m_hTimeoutName);
    for (StringHandle* name : {&m_hTargetName, &m_hMoveToName, &m_hDoneName, &m_hTimeoutName}) FreeName(name);
}

void ScriptMove::OnUpdate() {
    ResolveLinks();
    if (m_Timing) {
        // With a Timeout of 0.25 the time left goes 0.15, 0.05, -0.05, so the third update after
        // the trigger sends the timeout order. A Timeout of 0 runs out at the next update unless a
        // done message comes first.
        m_TimeLeft -= kTick;
        if (m_TimeLeft <= 0.0f) {
            // Stopped before the order goes out, so a timeout target that triggers this object
            // again at once keeps its new countdown.
            m_Timing = 0;
            SendObjectOrder(m_hObject, m_hTimeoutTarget, MID_TRIGGER, kOrderFlags);
        }
    }
    g_pEngine->SetNextUpdate(m_hObject, kTick);
}

// The timing stops first: a done target that sends the mover off again at
// once starts a new timing.
void ScriptMove::OnMessage(ObjectHandle, uint8_t id, EngineMessage*) {
    if (id != MID_MOVE_DONE) return;
    m_Timing = 0;
    // Sent whether or not the timing was running: a done message that comes after the timeout
    // still triggers the done target.
    SendObjectOrder(m_hObject, m_hDoneTarget, MID_TRIGGER, kOrderFlags);
}

// The timing starts before the order goes out: a character that answers at
// once stops it again. A trigger before the first update (an object updated
// earlier in the same frame) looks the links up first: the order is not lost.
void ScriptMove::OnTrigger(ObjectHandle) {
    ResolveLinks();
    m_Timing = 1;
    m_TimeLeft = m_Timeout;
    SendObjectOrder(m_hObject, m_hTarget, MID_SCRIPT_MOVE, kOrderFlags, [&](EngineMessage* m) {
        // Node 12 goes out as the single word 12. Without a usable node, the word 65535 goes first
        // and the destination handle second, so a reader must check the word before it reads on.
        if (m_Node >= 0 && m_Node < kNoNode) {
            m->WriteWord(static_cast<uint16_t>(m_Node));
            return;
        }
        m->WriteWord(kNoNode);
        m->WriteObject(m_hDestination);
    });
}

ScriptPose::~ScriptPose() {
    FreeName(&m_hTargetName);
    FreeName(&m_hPose);
}

void ScriptPose::OnPrecreate(ObjectCreateRecord*) {
    m_hTargetName = ReadNameProp("Target");
    // Held until the destructor, because each trigger writes this handle into its message again.
    m_hPose = ReadNameProp("AnimPose");
    ReadLongProp("DamageZone", &m_DamageZone);
}

void ScriptPose::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kTick); }

void ScriptPose::ResolveLinks() {
    if (!m_FirstUpdate) return;
    m_FirstUpdate = 0;
    m_hTarget = ResolveReportedName("ScriptPose", __LINE__, m_hObject, &m_hTargetName);
}

void ScriptPose::OnUpdate() {
    ResolveLinks();
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void ScriptPose::OnTrigger(ObjectHandle) {
    ResolveLinks();
    SendObjectOrder(m_hObject, m_hTarget, MID_SCRIPT_POSE, kOrderFlags, [&](EngineMessage* m) {
        m->WriteHString(m_hPose);
        // Only the low byte is sent: the default of -1 goes out as 255, and zone 3 as 3.
        m->WriteByte(static_cast<uint8_t>(m_DamageZone & 0xFF));
    });
}

ScriptShow::~ScriptShow() { FreeName(&m_hTargetName); }

void ScriptShow::OnPrecreate(ObjectCreateRecord*) {
    m_hTargetName = ReadNameProp("Target");
    bool value = false;
    // The members keep their default of 1 when a property can't be read.
    if (ReadBoolProp("Visible", &value)) m_Visible = value;
    if (ReadBoolProp("Solid", &value)) m_Solid = value;
}

void ScriptShow::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kShowFirstUpdate); }

void ScriptShow::ResolveLinks() {
    if (!m_FirstUpdate) return;
    m_FirstUpdate = 0;
    m_hTarget = ResolveReportedName("ScriptShow", __LINE__, m_hObject, &m_hTargetName);
}

void ScriptShow::OnUpdate() {
    ResolveLinks();
    g_pEngine->SetDeactivationMode(m_hObject, 1);
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void ScriptShow::OnTrigger(ObjectHandle) {
    ResolveLinks();
    SendObjectOrder(m_hObject, m_hTarget, MID_VISIBILITY, kOrderFlags, [&](EngineMessage* m) {
        // The same pair goes out at each trigger, visible first and solid second: nothing is
        // toggled here.
        m->WriteByte(m_Visible);
        m->WriteByte(m_Solid);
    });
}
