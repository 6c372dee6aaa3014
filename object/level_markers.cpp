/*
 * Runs two trigger-driven level objects, which read their world properties at precreate and later
 * report to the clients through engine messages. An lsdNode announces its index and alive state at
 * its initial update, then sends both again with its object handle whenever a trigger flips the
 * state. A Message settles at precreate whether it holds a string id or an engine string, and a
 * trigger packs that with colour and time into one text message. The editor plugin supplies the
 * list of string names that a designer may pick for the text.
 */
#include "object/level_markers.h"

#include <cstring>
#include <strings.h>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/string_id_table.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_utils.h"

int32_t lsdNode::s_Count = 0;

namespace {

constexpr float kSoonest = 0.001f;
constexpr uint32_t kInactiveMode = 1;
constexpr uint32_t kBindFlags = 0x80;
constexpr uint32_t kTextFlags = 1;
// The length of "IDS_MESSAGE". The other two families have 12 characters and are compared on their
// first 11, so "IDS_HELPTEX" is already enough to match.
constexpr size_t kChoicePrefix = 11;
const char* const kChoiceFamilies[] = {"IDS_MESSAGE", "IDS_HELPTEXT", "IDS_TRAINING"};

class MessagePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        return Message::ListStringChoices(propName, strings, count, maxStrings, maxLength);
    }
};

PropertyDefinition g_lsdNodeProps[] = {NoProperty(), TextProperty("Team", 0x2000), TextProperty("Label"),
                                       BoolProperty("Alive", true)};
PropertyDefinition g_MessageProps[] = {NoProperty(), TextProperty("Text", 0x40000),
                                       ColourProperty("Colour", 255.0f, 255.0f, 255.0f), RealProperty("Time", 10.0f),
                                       BoolProperty("OneTime", false)};

}  // namespace

ClassDefinition g_ClassDef_lsdNode = MakeClassDefinition<lsdNode>("lsdNode", &g_ClassDef_BaseVirtual, 0x10, g_lsdNodeProps);
ClassDefinition g_ClassDef_Message =
    MakeClassDefinition<Message>("Message", &g_ClassDef_BaseVirtual, 0x10, g_MessageProps, &MakeEditorPlugin<MessagePlugin>);

lsdNode::lsdNode() : m_Index(s_Count++) {}

lsdNode::~lsdNode() { --s_Count; }

void lsdNode::OnPrecreate(ObjectCreateRecord* record) {
    bool alive = true;
    if (ReadBoolProp("Alive", &alive)) m_Alive = alive ? 1 : 0;
    if (record) record->m_Flags |= OF_VISIBLE;
}

// The index goes out as a byte: a node numbered past it binds nothing rather
// than another node's entry on the clients.
void lsdNode::OnInitialUpdate(uint32_t) {
    EngineMessage* effect = IndexFitsAByte() ? g_pEngine->StartSpecialEffectMessage(m_hObject) : nullptr;
    if (effect) {
        // The receiver reads by position, so the order id, index, alive must stay the same here
        // and in OnTrigger, which adds the object at the end.
        effect->WriteByte(MID_LSD_NODE_BIND);
        effect->WriteByte(static_cast<uint8_t>(m_Index));
        effect->WriteByte(static_cast<uint8_t>(m_Alive));
        g_pEngine->EndMessage(effect);
    }
    g_pEngine->SetNextUpdate(m_hObject, kSoonest);
}

void lsdNode::OnUpdate() {
    m_FirstUpdatePending = 0;
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void lsdNode::OnTrigger(ObjectHandle) {
    // The state flips before the index check: a node numbered 300 still switches on the server,
    // but sends nothing.
    m_Alive = m_Alive ? 0 : 1;
    if (!IndexFitsAByte()) return;
    auto fill = [&](EngineMessage* m) {
        m->WriteByte(MID_LSD_NODE_BIND);
        m->WriteByte(static_cast<uint8_t>(m_Index));
        m->WriteByte(static_cast<uint8_t>(m_Alive));
        m->WriteObject(m_hObject);
    };
    // The same payload goes out by two routes: as the object's special effect message, and below
    // as a separate message sent at the object's position.
    if (EngineMessage* effect = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
        fill(effect);
        g_pEngine->EndMessage(effect);
    }
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || message == nullptr) return;
    fill(message);
    Vector3 position;
    g_pEngine->GetObjectPos(m_hObject, &position);
    g_pEngine->SendSpecialEffectAt(message, position, kBindFlags);
    // Gives back the reference taken from CreateMessage; it is needed until the send is done.
    message->Release();
}

Message::~Message() {
    if (m_hText) g_pEngine->FreeHString(m_hText);
    m_hText = nullptr;
}

void Message::OnPrecreate(ObjectCreateRecord*) {
    char text[256] = {};
    if (ReadTextProp("Text", text)) {
        // A resource name is kept as its number and leaves m_hText alone; other text becomes an
        // engine string that this object owns and frees in its destructor.
        if (UTIL_IsResourceString(text)) {
            m_IsStringId = 1;
            m_StringId = UTIL_GetStringResourceID(text);
        } else {
            if (m_hText) g_pEngine->FreeHString(m_hText);
            m_hText = UTIL_LoadString(text);
        }
    }
    Vector3 colour;
    if (ReadColourProp("Colour", &colour)) m_Colour = colour;
    ReadRealProp("Time", &m_Time);
    bool oneTime = false;
    if (ReadBoolProp("OneTime", &oneTime)) m_OneTime = oneTime ? 1 : 0;
}

void Message::OnInitialUpdate(uint32_t) { g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode); }

void Message::OnTrigger(ObjectHandle) {
    // m_Shown is set only for a OneTime message, so others can be triggered again and again.
    if (m_Shown) return;
    if (EngineMessage* message = NewServerMessage()) {
        // This byte tells the receiver which form follows, a 32-bit string id or a string, so it
        // has to come first.
        message->WriteByte(static_cast<uint8_t>(m_IsStringId));
        if (m_IsStringId)
            message->WriteDWord(static_cast<uint32_t>(m_StringId));
        else
            message->WriteHString(m_hText);
        message->WriteVector(m_Colour);
        message->WriteFloat(m_Time);
        SendServerMessage(message, MID_TEXT_MESSAGE, nullptr, kTextFlags);
    }
    if (m_OneTime) m_Shown = 1;
}

uint32_t Message::ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                    uint32_t maxLength) {
    if (propName == nullptr || strcasecmp(propName, "Text") != 0) return PLUGIN_NOT_HANDLED;
    const StringIdTable::Row* rows = StringIdTable::Rows();
    // Stops once the editor's list is full. A null count adds no names and still returns
    // RESULT_OK.
    for (int i = 0; i < StringIdTable::Count() && count && *count < maxStrings; ++i) {
        for (const char* family : kChoiceFamilies) {
            if (std::strncmp(rows[i].name, family, kChoicePrefix) != 0) continue;
            AppendEditorChoice(rows[i].name, strings, count, maxStrings, maxLength);
            break;
        }
    }
    return RESULT_OK;
}
