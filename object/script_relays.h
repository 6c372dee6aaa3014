// Training-level relays: Script turns a trigger into one order for another
// object and credits an objective; WaitForThreeLAWTriggersHack passes the
// third trigger on.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

// The engine object of the trainee (the character at client index 0), or null.
ObjectHandle TraineeObject();

class Script : public BaseVirtual {
public:
    static constexpr int kNameSize = 256;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;
    // Looks the target and objective names up (the same result each time).
    void ResolveNames();

    ObjectHandle m_hTarget = nullptr;
    uint8_t m_IsTrigger = 0;
    uint8_t m_Order = 0;  // 0 activate, 1 deactivate, 2 reset
    char m_TargetName[kNameSize] = {};
    char m_ObjectiveName[kNameSize] = {};
    ObjectHandle m_hObjective = nullptr;
    int32_t m_FirstUpdatePending = 1;
    int32_t m_Active = 1;
    int32_t m_FireImmediately = 0;
};

class WaitForThreeLAWTriggersHack : public BaseVirtual {
public:
    WaitForThreeLAWTriggersHack() = default;
    ~WaitForThreeLAWTriggersHack() override;
    WaitForThreeLAWTriggersHack(const WaitForThreeLAWTriggersHack&) = delete;
    WaitForThreeLAWTriggersHack& operator=(const WaitForThreeLAWTriggersHack&) = delete;

    // The most recently created instance, or null.
    static ObjectHandle Find();

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    ObjectHandle m_hTarget = nullptr;
    char m_TargetName[Script::kNameSize] = {};
    int32_t m_Count = 0;
    int32_t m_FirstUpdatePending = 1;
};

extern ClassDefinition g_ClassDef_Script;
extern ClassDefinition g_ClassDef_WaitForThreeLAWTriggersHack;
