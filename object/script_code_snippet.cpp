/*
 * Runs one named snippet per level object: a trigger starts it, and when it reports done another
 * object is triggered. OnPrecreate picks the snippet by name and keeps the target names as
 * strings; ResolveLinks later turns those into handles, once, at the first update or an earlier
 * trigger. From then on OnUpdate polls the snippet's IsDone and runs the optional timeout, which
 * OnTrigger starts afresh. The CodeSnippet methods here are the base behaviour, where a trigger
 * alone counts as done.
 */
#include "object/script_code_snippet.h"

#include <cstring>
#include <strings.h>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/script_relays.h"
#include "object/server_utils.h"

// The position of a name is the number passed to MakeCodeSnippet, so the order must match it:
// "WAIT_ACTOR_HEALED" gives 2.
const char* const kCodeSnippetNames[kCodeSnippetCount] = {
    "WAIT_PLAYER_HAS_GUN",  "WAIT_PLAYER_HAS_ITEM", "WAIT_ACTOR_HEALED",
    "WAIT_GUN_ROUNDS",      "WAIT_GUN_RELOADING",   "ITEM_ENABLE",
    "GUN_FIRE_ENABLE",      "GUN_RELOAD_ENABLE",    "GUN_TRIGGER_GROUP_ENABLE",
    "WAIT_TARGET_DEAD",     "WAIT_GUN_FIRE_WITH_TRIGGER_GROUPS_2_AND_3",
    "ACTOR_DRAW_WEAPON",    "ACTOR_FIRE",           "ACTOR_RELOAD",
    "ACTOR_HOLSTER",        "LESSON2B",             "TARGET_KILL",
    "WAIT_FOR_TRIGGER",     "WAIT_ITEM_ENGAGED",    "WAIT_ITEM_DEPLOYED",
    "BOMB_PLANT_SELF",      "CONNECT_OBJECT_TO_SOCKET",
};

namespace {

// Both the update interval and the amount taken off the timeout per update, so the two stay in
// step.
constexpr float kTick = 0.1f;
constexpr float kFirstUpdateDelay = 0.001f;
constexpr uint32_t kTriggerFlags = 0x80;
constexpr char kSource[] = "ScriptCodeSnippet";

class SnippetPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        if (propName == nullptr || strcasecmp(propName, "CodeSnippet") != 0) return RESULT_OK;
        for (const char* name : kCodeSnippetNames) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

// OnPrecreate reads these properties by the same strings, and the plugin matches "CodeSnippet", so
// a rename has to be made in each place.
PropertyDefinition g_SnippetProps[] = {
    NoProperty(),
    TextProperty("CodeSnippet", 0x24000),
    TextProperty("ObjectArg1", 0x2000),
    TextProperty("ObjectArg2", 0x2000),
    LongProperty("NumberArg", 1.0f),
    TextProperty("TriggerWhenDone", 0x2000),
    RealProperty("Timeout", 0.0f),
    TextProperty("TriggerOnTimeout", 0x2000),
};

}  // namespace

ClassDefinition g_ClassDef_ScriptCodeSnippet = MakeClassDefinition<ScriptCodeSnippet>(
    "ScriptCodeSnippet", &g_ClassDef_BaseClass, 0x10, g_SnippetProps, &MakeEditorPlugin<SnippetPlugin>);

// Reports each arming once: the flag is consumed, so the next poll returns false until another
// trigger.
bool CodeSnippet::IsDone() {
    if (!m_Armed) return false;
    m_Armed = 0;
    return true;
}

void CodeSnippet::OnTrigger(ObjectHandle) { m_Armed = 1; }

void CodeSnippet::OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) {
    if (id != MID_SET_ACTIVE) return;
    const uint8_t value = reader->ReadByte();
    if (reader->IsOverrun() || value > 1) return;
    // The byte is inverted: 0 sets m_Active and 1 clears it.
    m_Active = value == 0;
}

// Drops the pending trigger; the return value decides whether the timeout target is triggered.
bool CodeSnippet::OnTimeout() {
    m_Armed = 0;
    return m_Active != 0;
}

ScriptCodeSnippet::~ScriptCodeSnippet() { FreeNames(); }

// Names already nulled by Resolve are skipped, and nulling the rest lets this run twice without a
// double free.
void ScriptCodeSnippet::FreeNames() {
    for (StringHandle* name : {&m_hArg1Name, &m_hArg2Name, &m_hDoneName, &m_hTimeoutName}) {
        if (*name) g_pEngine->FreeHString(*name);
        *name = nullptr;
    }
}

void ScriptCodeSnippet::OnPrecreate(ObjectCreateRecord*) {
    char name[256] = {};
    int32_t number = -1;
    const bool present = ReadTextProp("CodeSnippet", name);
    // The match is case-sensitive; a missing property or unknown name leaves -1, and no snippet is
    // made.
    for (int32_t i = 0; present && i < kCodeSnippetCount; ++i)
        if (std::strcmp(name, kCodeSnippetNames[i]) == 0) number = i;
    if (number < 0) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportFatal(kSource, "ScriptCodeSnippet::OnPrecreate: couldn't find snippet %d\n", number);
        return;
    }
    m_pSnippet = MakeCodeSnippet(number);
    m_hArg1Name = ReadNameProp("ObjectArg1");
    m_hArg2Name = ReadNameProp("ObjectArg2");
    m_hDoneName = ReadNameProp("TriggerWhenDone");
    m_hTimeoutName = ReadNameProp("TriggerOnTimeout");
    ReadLongProp("NumberArg", &m_NumberArg);
    ReadRealProp("Timeout", &m_Timeout);
    m_TimeLeft = m_Timeout;
}

void ScriptCodeSnippet::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay); }

// An empty name gives none without a report.
ObjectHandle ScriptCodeSnippet::Resolve(StringHandle* name) {
    if (*name && g_pEngine->GetHStringText(*name)[0] != '\0') return ResolveReportedName(kSource, __LINE__, m_hObject, name);
    if (*name) g_pEngine->FreeHString(*name);
    *name = nullptr;
    return nullptr;
}

void ScriptCodeSnippet::ResolveLinks() {
    if (!m_FirstUpdatePending) return;
    m_FirstUpdatePending = 0;
    // Taken before Resolve, which can null the name. A target that is named but not found is
    // therefore not reported as missing below.
    const bool noTimeoutTarget = m_hTimeoutName == nullptr || g_pEngine->GetHStringText(m_hTimeoutName)[0] == '\0';
    const ObjectHandle arg1 = Resolve(&m_hArg1Name);
    const ObjectHandle arg2 = Resolve(&m_hArg2Name);
    m_hDoneTarget = Resolve(&m_hDoneName);
    m_hTimeoutTarget = Resolve(&m_hTimeoutName);
    if (noTimeoutTarget && m_Timeout > 0.0f) {
        char own[128] = {};
        g_pEngine->GetObjectNameBuf(m_hObject, own, sizeof(own));
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kSource, "ScriptCodeSnippet::OnUpdate: The object %s has a timeout, but no timeout target\n",
                               own);
    }
    // Comes last because the snippet needs the resolved arguments; both callers get here before
    // they use IsDone or OnTrigger.
    if (m_pSnippet) m_pSnippet->OnRealFirstUpdate(m_hObject, arg1, arg2, m_NumberArg);
}

// Every 0.1 s; the timeout counts these updates, not the clock, and a
// snippet done on the update its time runs out triggers only the done target.
// The timing stops before a target is triggered: a chain that triggers this
// object again at once starts it anew, and its count starts at the next update.
void ScriptCodeSnippet::OnUpdate() {
    g_pEngine->SetNextUpdate(m_hObject, kTick);
    ResolveLinks();
    bool counting = true;
    if (m_pSnippet && m_pSnippet->IsDone()) {
        m_Timing = 0;
        counting = false;
        SendObjectOrder(TraineeObject(), m_hDoneTarget, MID_TRIGGER, kTriggerFlags);
    }
    if (m_Timing && counting) {
        // With a timeout of 0.25 the count goes 0.15, 0.05, -0.05, so it expires on the third
        // counted update.
        m_TimeLeft -= kTick;
        if (m_TimeLeft < 0.0f) {
            m_Timing = 0;
            if (m_pSnippet && m_pSnippet->OnTimeout())
                SendObjectOrder(TraineeObject(), m_hTimeoutTarget, MID_TRIGGER, kTriggerFlags);
        }
    }
}

// Without a snippet object messages change nothing.
void ScriptCodeSnippet::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    // Links are not resolved here, so a message can reach the snippet before OnRealFirstUpdate.
    if (m_pSnippet) m_pSnippet->OnMessage(sender, id, reader);
}

// A trigger before the first update (an object updated earlier in the same
// frame) looks the links up first: the action and the timeout are not lost.
void ScriptCodeSnippet::OnTrigger(ObjectHandle sender) {
    ResolveLinks();
    if (m_pSnippet) m_pSnippet->OnTrigger(sender);
    m_Timing = 0;
    // Without a resolved timeout target nothing is counted, and OnTimeout is never called.
    if (m_Timeout > 0.0f && m_hTimeoutTarget) {
        m_Timing = 1;
        m_TimeLeft = m_Timeout;
    }
}
