// The engine-facing base of every server object and the sub-objects that
// share its engine traffic.
#pragma once

#include <cstdint>

#include "platform/engine/server_module.h"

class BaseClass;

// A sub-object attached to a BaseClass; it sees the owner's traffic first.
class ObjectPart {
public:
    virtual ~ObjectPart() = default;
    virtual uint32_t OnEngineMessage(BaseClass* owner, uint32_t type, void* data, float value);
    virtual uint32_t OnObjectMessage(BaseClass* owner, ObjectHandle sender, uint8_t id, EngineMessage* reader);

    ObjectPart* m_pNextPart = nullptr;
};

class BaseClass : public ObjectEntryPoints {
public:
    explicit BaseClass(uint8_t objectType = 0) : m_ObjectType(objectType) {}
    ~BaseClass() override = default;

    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;
    uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    // Links the part in front of the list; the owner does not free it.
    void AddPart(ObjectPart* part);

    ObjectPart* m_pFirstPart = nullptr;
    uint8_t m_ObjectType = 0;  // engine object kind this class creates

private:
    void PrepareCreateRecord(ObjectCreateRecord* record, float kind);
    void ForwardToParts(uint32_t type, void* data, float value);
};

// Inline because every notification of every object passes through it.
inline uint32_t BaseClass::OnEngineMessage(uint32_t type, void* data, float value) {
    if (type == NOTIFY_PRECREATE) PrepareCreateRecord(static_cast<ObjectCreateRecord*>(data), value);
    if (m_pFirstPart) ForwardToParts(type, data, value);
    return 1;
}

extern ClassDefinition g_ClassDef_BaseClass;
