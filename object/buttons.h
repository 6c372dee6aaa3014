// Buttons: world geometry that travels in when pressed, triggers its target
// and travels back out; a progress button must be held first.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/world_services.h"

class BasicButton : public BaseVirtual {
public:
    static constexpr uint32_t kMoving = 0x1;
    static constexpr uint32_t kHeld = 0x2;
    static constexpr int kNameSize = 256;

    BasicButton() : BaseVirtual(OBJTYPE_WORLD_MODEL) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnTrigger(ObjectHandle sender) override;
    void OnActivate(ObjectHandle sender) override;

    // A press on the activator's behalf (null: the button's own).
    void Press(ObjectHandle activator);
    void StartMoving();
    void Arrive();

    struct Stop {
        Vector3 pos;
        Vector3 velocity;  // the velocity that leaves this stop
    };

    TriggerFilter m_Filter;
    uint32_t m_State = 0;
    int32_t m_PositionIndex = 0;  // 0 out, 1 in
    Stop m_Stops[2];
    float m_Distance = 0.0f;
    float m_Speed = 100.0f;
    float m_Delay = 1.0f;
    char m_TargetName[kNameSize] = {};
    char m_DepressSound[kNameSize] = {};
    char m_ReleaseSound[kNameSize] = {};
    ObjectHandle m_hActivator = nullptr;
};

class Button : public BasicButton {};

class ProgressButton : public BasicButton {
public:
    static constexpr int32_t kNoExpert = 8;

    ProgressButton() = default;
    ~ProgressButton() override;
    ProgressButton(const ProgressButton&) = delete;
    ProgressButton& operator=(const ProgressButton&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;
    void OnActivate(ObjectHandle sender) override;
    void OnDeactivate(ObjectHandle sender) override;

    void OnUse(ObjectHandle user);
    void OnUseEnd(ObjectHandle user);

    uint32_t m_SpecMask = 0xffffffffu;
    int32_t m_ExpertSpec = kNoExpert;
    float m_Period = 4.0f;
    float m_ExpertPeriod = 1.0f;
    ObjectHandle m_hUser = nullptr;  // a handle: a user removed during the hold is seen as gone
    float m_HoldStart = 0.0f;
    float m_HoldTime = 0.0f;
    float m_PauseTime = 0.0f;
    int32_t m_Counting = 0;

private:
    // The hold is done: the button moves in on the activator's behalf.
    void FinishHold(ObjectHandle activator);
    // Ends the hold: (-1, -1) to the user's client, nothing triggered.
    void Abandon();
};

// MID_PROGRESS to one client: (0, hold time) at the start, (now, 0) at the
// end, (-1, -1) when abandoned.
void SendProgress(ClientHandle client, float first, float second);

extern ClassDefinition g_ClassDef_BasicButton;
extern ClassDefinition g_ClassDef_Button;
extern ClassDefinition g_ClassDef_ProgressButton;
