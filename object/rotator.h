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

    // The index goes out as a byte and keys the running loop within the
    // rotators' 256 keys; one numbered past them tells the clients nothing.
    bool IndexFitsAByte() const { return m_Index >= 0 && m_Index <= 255; }

    StringHandle m_hStartSound = nullptr;
    StringHandle m_hOnSound = nullptr;
    StringHandle m_hStopSound = nullptr;
    StringHandle m_hName = nullptr;
    int32_t m_Index = 255;
    uint8_t m_FirstUpdatePending = 1;
    uint8_t m_On = 0;
    uint8_t m_Counted = 0;  // holds a place in the count

private:
    // The first update's work: "On" at full speed (the initial form is
    // attached by the initial update).
    void SetUpInitialState();
    // Attaches the start or stop message and, when asked, sends it to all clients.
    void Announce(bool start, bool toAll, float time, float speed);
    // The one-shot and the running loop (action 0 none, 1 start, 2 stop).
    void SendSounds(StringHandle oneShot, uint8_t loopAction, StringHandle loop, ClientHandle client = nullptr) const;
};

extern ClassDefinition g_ClassDef_Rotator;
