// A turning piece of world geometry: the server keeps the speed ramp in step
// with the clients, tells them when a ramp began, and plays the sounds.
#pragma once

#include <cstdint>

#include "common/rotator_base.h"
#include "object/base_virtual.h"

class Rotator : public BaseVirtual, public RotatorBase {
public:
    Rotator() : BaseVirtual(OBJTYPE_WORLD_MODEL) {}
    ~Rotator() override;
    Rotator(const Rotator&) = delete;
    Rotator& operator=(const Rotator&) = delete;

    void FullSpeed() override;
    void StartMoving() override;
    void StopMoving() override;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    // A client joining while the rotator turns starts its running sound,
    // which the others were sent when it started.
    void SendStateTo(ClientHandle client) const;

    // Live rotators; a new one takes the count as its index.
    static int32_t s_Count;

    StringHandle m_hStartSound = nullptr;
    StringHandle m_hOnSound = nullptr;
    StringHandle m_hStopSound = nullptr;
    StringHandle m_hName = nullptr;
    uint8_t m_Index = 255;
    uint8_t m_FirstUpdatePending = 1;
    uint8_t m_On = 0;
    uint8_t m_Counted = 0;  // holds a place in the count

private:
    // The first update's work: "On" at full speed (the initial form is
    // attached by the initial update).
    void SetUpInitialState();
    // Attaches the start or stop message and, when asked, sends it to all clients.
    void Announce(bool start, bool toAll, float time, float speed);
};

extern ClassDefinition g_ClassDef_Rotator;
