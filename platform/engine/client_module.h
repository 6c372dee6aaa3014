// What the engine's client program and the client module exchange: the
// shell's callback table with its default bodies, and the exports.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine_interfaces.h"

// The record the engine passes with a model key (its contents are the engine's).
struct ModelKeyRecord;

// The engine's client callback table: 24 slots, each with a default body.
// The unnamed slots carry what the engine reports and the game does not use.
class ClientShellBase {
public:
    virtual ~ClientShellBase() = default;                                                  // 0
    virtual void OnCommandOn(int32_t /*command*/) {}                                       // 1
    virtual void OnCommandOff(int32_t /*command*/) {}                                      // 2
    virtual void OnEngineSlot3(uint32_t, uint32_t) {}                                      // 3
    virtual void OnEngineSlot4(uint32_t) {}                                                // 4
    virtual void OnMessage(uint8_t /*id*/, EngineMessage* /*reader*/) {}                   // 5
    virtual void OnModelKey(ObjectHandle /*object*/, ModelKeyRecord* /*key*/) {}           // 6
    virtual void PreLoadWorld(const char* /*worldName*/) {}                                // 7
    virtual void OnEnterWorld() {}                                                         // 8
    virtual void OnExitWorld() {}                                                          // 9
    virtual void OnSpecialEffectMessage(ObjectHandle /*object*/, EngineMessage* /*reader*/) {}  // 10
    virtual void OnObjectRemove(ObjectHandle /*object*/) {}                                // 11
    virtual void OnEngineSlot12() {}                                                       // 12
    virtual void Update() {}                                                               // 13
    virtual void OnEngineSlot14() {}                                                       // 14
    virtual uint32_t OnObjectNotifyA(ObjectHandle, uint32_t, uint32_t) { return 0; }       // 15
    virtual uint32_t OnObjectNotifyB(ObjectHandle, uint32_t, uint32_t) { return 0; }       // 16
    // The engine's error code stops the client; the default answers 1.
    virtual EngineResult OnEngineInitialized(RenderMode* /*request*/, GameIdentifier* /*identifier*/) { return 1; }  // 17
    virtual void OnEngineTerm() {}                                                         // 18
    virtual void OnEvent(uint32_t /*type*/, uint32_t /*value*/) {}                         // 19
    virtual uint32_t OnObjectEvent(uint32_t, void* /*record*/, uint32_t) { return 0; }     // 20
    virtual void ResetRandomSeed() { std::srand(123); }                                    // 21
    virtual void OnEngineSlot22(uint32_t, uint32_t) {}                                     // 22
    virtual void OnEngineSlot23(uint32_t) {}                                               // 23
};

// The exports of the client module.
using CreateClientShellFn = ClientShellBase* (*)(EngineClient* engine);
using DeleteClientShellFn = void (*)(ClientShellBase* shell);
using SetClientInstanceHandleFn = void* (*)(void* instance);
using GetClientShellVersionFn = int (*)();
using GetClientShellFunctionsFn = CreateClientShellFn* (*)(CreateClientShellFn* create, DeleteClientShellFn* destroy);
