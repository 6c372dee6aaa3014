// The adapter under almost every game class: turns engine notifications and
// object messages into separate virtual operations with empty defaults.
#pragma once

#include <cstdint>

#include "common/message_ids.h"
#include "object/base_class.h"

class BaseVirtual : public BaseClass {
public:
    explicit BaseVirtual(uint8_t objectType = 0) : BaseClass(objectType) {}
    ~BaseVirtual() override = default;

    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;
    uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    // However a level wires its objects, a message handled here sets off at
    // most this many nested handlings, and this many in all; the rest of such
    // a chain is dropped with one console line.
    static constexpr int kMaxNestedMessages = 64;
    static constexpr int kMaxChainMessages = 4096;

    // The object's world-volume record, for volume classes.
    virtual void* GetVolumeRecord() { return nullptr; }
    virtual void OnPrecreate(ObjectCreateRecord* /*record*/) {}
    virtual void OnInitialUpdate(uint32_t /*precreateBits*/) {}
    virtual void OnUpdate() {}
    virtual void OnTouch(ObjectHandle /*other*/, uint32_t /*forceBits*/) {}
    virtual void OnEngineNotify4(ObjectHandle /*object*/) {}
    virtual void OnModelKey(void* /*keyArgs*/) {}
    virtual void OnCrush(ObjectHandle /*other*/) {}
    virtual void OnEngineNotify7(void* /*data*/, int32_t /*value*/) {}
    virtual void OnEngineNotify8(void* /*data*/, int32_t /*value*/) {}
    virtual void OnEngineNotify9(void* /*data*/) {}
    virtual void OnEngineNotify10() {}
    virtual void OnEngineNotify11(void* /*data*/) {}
    virtual void OnEngineNotify13() {}
    virtual void OnEngineNotify12() {}
    virtual void OnMessage(ObjectHandle /*sender*/, uint8_t /*id*/, EngineMessage* /*reader*/) {}
    virtual void OnTrigger(ObjectHandle /*sender*/) {}
    virtual void OnActivate(ObjectHandle /*sender*/) {}
    virtual void OnDeactivate(ObjectHandle /*sender*/) {}
    virtual void OnDamage(ObjectHandle /*sender*/, uint8_t /*kind*/, uint32_t /*amount*/, uint32_t /*source*/,
                          uint32_t /*extra*/) {}

    uint32_t m_PrecreateWord = 0;  // cleared each time OnPrecreate returns
    // When damage volumes may hurt this object again (engine seconds); every
    // volume reads and advances this one time. Zeroed after OnPrecreate.
    float m_NextDamageTime = 0.0f;

private:
    uint32_t Dispatch(ObjectHandle sender, uint8_t id, EngineMessage* reader);
    bool HandleVisibility(EngineMessage* reader);
};

extern ClassDefinition g_ClassDef_BaseVirtual;
