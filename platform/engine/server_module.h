// What the engine's server library and the server module exchange: the object
// entry points, the class records, the shell's callback table and the exports.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine_interfaces.h"

// Engine notification types sent to an object's engine-message entry.
enum EngineNotification : uint32_t {
    NOTIFY_PRECREATE = 0,      // data: ObjectCreateRecord*, float: how it was made
    NOTIFY_INITIAL_UPDATE = 1,  // float: the precreate kind again
    NOTIFY_UPDATE = 2,
    NOTIFY_TOUCH = 3,
    NOTIFY_MODEL_KEY = 5,
    NOTIFY_CRUSH = 6,
};

// The float of NOTIFY_PRECREATE and NOTIFY_INITIAL_UPDATE.
constexpr float CREATED_BY_CODE = 0.0f;
constexpr float CREATED_FROM_WORLD = 1.0f;
constexpr float CREATED_FROM_TEXT = 2.0f;

// The two entry points through which the engine drives every game object.
class ObjectEntryPoints {
public:
    virtual ~ObjectEntryPoints() = default;
    virtual uint32_t OnEngineMessage(uint32_t type, void* data, float value) = 0;
    virtual uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) = 0;

    ObjectHandle m_hObject = nullptr;  // supplied by the engine once the engine object exists
};

struct PropertyDefinition {
    const char* m_PropName = nullptr;
    uint32_t m_PropType = 0;  // PropertyType in the low 16 bits
    float m_DefaultVector[3] = {};
    float m_DefaultNumber = 0.0f;
    const char* m_DefaultString = nullptr;
    uint32_t m_PropFlags = 0;
    uint32_t m_Reserved[2] = {};

    PropertyDefinition& Init(const char* name, uint16_t type, float x, float y, float z, float number,
                             const char* defaultString, uint32_t flags) {
        m_PropName = name;
        m_PropType = type;
        m_DefaultVector[0] = x;
        m_DefaultVector[1] = y;
        m_DefaultVector[2] = z;
        m_DefaultNumber = number;
        m_DefaultString = defaultString;
        m_PropFlags = flags;
        m_Reserved[0] = m_Reserved[1] = 0;
        return *this;
    }
};

constexpr uint32_t PLUGIN_NOT_HANDLED = 83;

// Editor support object made by a class's factory; the engine deletes it.
class EditorPlugin {
public:
    virtual ~EditorPlugin() = default;
    virtual uint32_t PreHook(uint32_t, uint32_t) { return PLUGIN_NOT_HANDLED; }
    // Appends the choices for `propName` to `strings`; PLUGIN_NOT_HANDLED when not served.
    virtual uint32_t ListStringChoices(const char* /*first*/, const char* /*propName*/, char** /*strings*/,
                                       uint32_t* /*count*/, uint32_t /*maxStrings*/,
                                       uint32_t /*maxLength*/) {
        return PLUGIN_NOT_HANDLED;
    }
    virtual uint32_t PostHook(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return PLUGIN_NOT_HANDLED; }
};

struct ClassDefinition {
    const char* m_ClassName;
    ClassDefinition* m_ParentClass;
    uint32_t m_ClassFlags;
    void (*m_ConstructFn)(void* memory);
    void (*m_DestructFn)(ObjectEntryPoints* object);
    EditorPlugin* (*m_PluginFactoryFn)();
    int32_t m_nProps;
    PropertyDefinition* m_Props;
    uint32_t m_ClassObjectSize;
    uint32_t m_Reserved[2];
};

// The engine's callback table of the server shell, with default bodies.
class ServerShellBase {
public:
    virtual ~ServerShellBase() = default;
    virtual uint32_t OnHostMessage(const char* /*text*/) { return 0; }
    virtual void OnClientAdded(ClientHandle /*client*/) {}
    virtual void OnClientRemoved(ClientHandle /*client*/) {}
    virtual ObjectHandle OnClientEnteredWorld(ClientHandle client) = 0;
    virtual void OnClientLeftWorld(ClientHandle /*client*/) {}
    virtual void OnWorldLoading(void* /*unused*/) {}
    virtual void OnWorldStarted() {}
    virtual void OnMessage(ClientHandle /*client*/, uint8_t /*id*/, EngineMessage* /*reader*/) {}
    virtual void OnObjectMessage(ObjectHandle /*sender*/, uint32_t /*id*/, EngineMessage* /*reader*/) {}
    virtual void OnCommand(uint32_t, uint32_t) {}
    virtual void OnCommand2(uint32_t, uint32_t) {}
    virtual void Update(float /*frameTime*/) {}
    virtual void OnSlot13() {}
    virtual void PrecacheFiles() {}
    virtual void SeedRandom(uint32_t seed);
    virtual uint32_t OnSlot16(uint32_t, uint32_t) { return 0; }
    virtual uint32_t OnSlot17(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
};

inline void ServerShellBase::SeedRandom(uint32_t seed) { std::srand(seed); }

// The exports of the server module.
using CreateServerShellFn = ServerShellBase* (*)(EngineServer* engine);
using DestroyServerShellFn = void (*)(ServerShellBase* shell);
using SetInstanceHandleFn = void (*)(void* instance);
using GetServerShellVersionFn = int (*)();
using GetServerShellFunctionsFn = void (*)(CreateServerShellFn* create, DestroyServerShellFn* destroy);
using ObjectDLLSetupFn = ClassDefinition** (*)(int* count, EngineServer* engine, int* version);
