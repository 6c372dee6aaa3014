// Logic objects that chain triggers: a sequencer fires up to ten targets at set
// times after it is triggered; a counter fires its target every n-th trigger.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/world_services.h"

class Sequencer : public BaseVirtual {
public:
    static constexpr int kEntries = 10;
    static constexpr int kNameSize = 257;

    struct Entry {
        char name[kNameSize] = {};
        float time = 0.0f;
    };

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    bool IsRunning() const { return m_Next != -1; }

    TriggerFilter m_Filter;
    Entry m_Entries[kEntries];
    Entry* m_Order[kEntries + 1] = {};  // used entries by time, null-ended
    float m_StartTime = 0.0f;
    int32_t m_Next = -1;  // -1 idle
    ObjectHandle m_hSender = nullptr;
};

class Counter : public BaseVirtual {
public:
    static constexpr int kNameSize = 257;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTrigger(ObjectHandle sender) override;

    // A limit value as a count: truncated, 0 when not above 0, held within 32 bits.
    static int32_t LimitFrom(float value);
    // Every counter of the world starts counting again. A round reset does
    // not make counters again, so it calls this once the level is back.
    static void ResetAll();

    TriggerFilter m_Filter;
    int32_t m_Limit = 0;
    int32_t m_Count = 0;
    char m_Target[kNameSize] = {};
};

extern ClassDefinition g_ClassDef_Sequencer;
extern ClassDefinition g_ClassDef_Counter;
