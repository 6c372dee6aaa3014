#include "object/base_class.h"

#include "object/class_registry.h"
#include "object/object_dll.h"

namespace {

PropertyDefinition g_BaseClassProps[] = {NoProperty()};

EngineResult GetPropFromEngine(void* engine, const char* name, PropertyValue* out) {
    return static_cast<EngineServer*>(engine)->GetPropGeneric(name, out);
}

}  // namespace

constinit ClassDefinition g_ClassDef_BaseClass =
    MakeClassDefinition<BaseClass>("BaseClass", nullptr, 0x1, g_BaseClassProps);

uint32_t ObjectPart::OnEngineMessage(BaseClass*, uint32_t, void*, float) { return 1; }

uint32_t ObjectPart::OnObjectMessage(BaseClass*, ObjectHandle, uint8_t, EngineMessage*) { return 1; }

void BaseClass::AddPart(ObjectPart* part) {
    part->m_pNextPart = m_pFirstPart;
    m_pFirstPart = part;
}

// A record without an object kind takes ours; only objects made from a world
// file or a property string read their properties here.
void BaseClass::PrepareCreateRecord(ObjectCreateRecord* record, float kind) {
    if (record->m_ObjectType == 0) record->m_ObjectType = m_ObjectType;
    if (kind == CREATED_FROM_WORLD || kind == CREATED_FROM_TEXT)
        ObjectCreateRecord::FillFromProperties(record, GetPropFromEngine, g_pObjectDLLEngine);
}

// From the list head: the part added last hears it first.
void BaseClass::ForwardToParts(uint32_t type, void* data, float value) {
    for (ObjectPart* part = m_pFirstPart; part; part = part->m_pNextPart) part->OnEngineMessage(this, type, data, value);
}

uint32_t BaseClass::OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    for (ObjectPart* part = m_pFirstPart; part; part = part->m_pNextPart)
        part->OnObjectMessage(this, sender, id, reader);
    return 1;
}
