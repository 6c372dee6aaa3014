/*
 * Passes triggers on to other objects in the training levels. Script reads its target, order and
 * objective names at creation, looks the objects up at its first update, and on each trigger while
 * active sends the order and credits the objective. WaitForThreeLAWTriggersHack counts triggers
 * and forwards the third in the trainee's name. The latest instance of it is kept in a file-level
 * pointer, which Find reads and the destructor clears.
 */
#include "object/script_relays.h"

#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/level_props.h"
#include "object/objective.h"
#include "object/server_utils.h"

namespace {

constexpr float kUpdateDelay = 0.1f;
constexpr uint32_t kInactiveMode = 1;
// The index of the first three is the byte sent with MID_SET_ACTIVE, so their order must not
// change. "Trigger" has to stay last, outside the loop over three in OnPrecreate.
const char* const kOrders[] = {"Activate", "Deactivate", "Reset", "Trigger"};

// Not owned. When the registered instance goes, this becomes null even if an older instance still
// exists.
WaitForThreeLAWTriggersHack* g_pLatestHack = nullptr;

class ScriptPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        if (propName == nullptr || strcasecmp(propName, "Message") != 0) return PLUGIN_NOT_HANDLED;
        for (const char* name : kOrders) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

PropertyDefinition g_ScriptProps[] = {
    NoProperty(),
    TextProperty("Target", 0x2000),
    TextProperty("Message", 0x20000, "Activate"),
    BoolProperty("Active", true),
    BoolProperty("FireImmediately", false),
    TextProperty("Objective", 0x2000),
};

PropertyDefinition g_HackProps[] = {NoProperty(), TextProperty("Target", 0x2000)};

}  // namespace

ClassDefinition g_ClassDef_Script =
    MakeClassDefinition<Script>("Script", &g_ClassDef_BaseVirtual, 0x10, g_ScriptProps, &MakeEditorPlugin<ScriptPlugin>);
ClassDefinition g_ClassDef_WaitForThreeLAWTriggersHack = MakeClassDefinition<WaitForThreeLAWTriggersHack>(
    "WaitForThreeLAWTriggersHack", &g_ClassDef_BaseVirtual, 0x10, g_HackProps);

ObjectHandle TraineeObject() {
    CharacterBase* trainee = ClientIndexTable::GetPlayer(0);
    return trainee ? trainee->GetEngineObject() : nullptr;
}

void Script::OnPrecreate(ObjectCreateRecord*) {
    ReadTextProp("Target", m_TargetName);
    char order[64] = {};
    if (ReadTextProp("Message", order)) {
        m_Order = 0;
        m_IsTrigger = 0;
        bool known = false;
        // "Reset" matches at index 2 and gives m_Order 2. The comparison is case-sensitive, and a
        // text that matches none of the four names leaves order 0, activate.
        for (uint8_t i = 0; i < 3 && !known; ++i) {
            if (std::strcmp(order, kOrders[i]) == 0) {
                m_Order = i;
                known = true;
            }
        }
        if (!known && std::strcmp(order, "Trigger") == 0) m_IsTrigger = 1;
    }
    bool value = false;
    if (ReadBoolProp("Active", &value)) m_Active = value;
    if (ReadBoolProp("FireImmediately", &value)) m_FireImmediately = value;
    ReadTextProp("Objective", m_ObjectiveName);
}

void Script::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kUpdateDelay); }

void Script::ResolveNames() {
    m_hTarget = FindFirstNamed(m_TargetName);
    m_hObjective = FindFirstNamed(m_ObjectiveName);
}

void Script::OnUpdate() {
    if (m_FirstUpdatePending) {
        ResolveNames();
        m_FirstUpdatePending = 0;
        // The first update only looks names up. FireImmediately waits for the second, one more
        // kUpdateDelay later.
        g_pEngine->SetNextUpdate(m_hObject, kUpdateDelay);
        return;
    }
    if (m_FireImmediately) {
        // Cleared before the call and spent even if the script is inactive, since OnTrigger then
        // returns without sending.
        m_FireImmediately = 0;
        OnTrigger(nullptr);
    }
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void Script::OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) {
    if (id != MID_SET_ACTIVE) return;
    const uint8_t value = reader->ReadByte();
    // The same numbers as m_Order: 0 switches this script on and 1 switches it off. A 2 (reset) or
    // a message too short to hold the byte leaves m_Active as it was.
    if (reader->IsOverrun() || value > 1) return;
    m_Active = value == 0;
}

// Without a trainee the credit carries no character. A trigger that comes
// before the first update (a control point's first update in the same frame,
// the script made after it) finds the names looked up now: it is not lost.
void Script::OnTrigger(ObjectHandle) {
    if (!m_Active) return;
    // The pending flag stays set, so the first update still runs its own look-up and keeps its
    // place in the sequence.
    if (m_FirstUpdatePending) ResolveNames();
    if (m_hTarget) {
        if (m_IsTrigger)
            SendObjectOrder(m_hObject, m_hTarget, MID_TRIGGER, 0);
        else
            SendObjectOrder(m_hObject, m_hTarget, MID_SET_ACTIVE, 0, [&](EngineMessage* m) { m->WriteByte(m_Order); });
    }
    // Independent of the target: a script with only an objective still credits it. The trainee is
    // fetched at each trigger, not stored.
    if (m_hObjective) {
        const ObjectHandle trainee = TraineeObject();
        Objective_SendWithObject(0, trainee, m_hObjective, trainee);
    }
}

// Only the registered instance clears the registration: a newer one (the
// round reset's) may already hold it.
WaitForThreeLAWTriggersHack::~WaitForThreeLAWTriggersHack() {
    if (g_pLatestHack == this) g_pLatestHack = nullptr;
}

ObjectHandle WaitForThreeLAWTriggersHack::Find() { return g_pLatestHack ? g_pLatestHack->m_hObject : nullptr; }

void WaitForThreeLAWTriggersHack::OnPrecreate(ObjectCreateRecord*) {
    ReadTextProp("Target", m_TargetName);
    g_pLatestHack = this;
}

void WaitForThreeLAWTriggersHack::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kUpdateDelay); }

void WaitForThreeLAWTriggersHack::OnUpdate() {
    m_hTarget = FindFirstNamed(m_TargetName);
    m_FirstUpdatePending = 0;
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
}

void WaitForThreeLAWTriggersHack::OnTrigger(ObjectHandle) {
    if (m_Count >= 3) return;
    // Triggers one and two only raise the count, the third sends, and from the fourth on the check
    // above returns. The count never goes back, so an instance forwards at most once.
    if (++m_Count != 3 || m_hTarget == nullptr) return;
    // The trainee's object is passed as the sender, where Script passes its own.
    SendObjectOrder(TraineeObject(), m_hTarget, MID_TRIGGER, 0);
}
