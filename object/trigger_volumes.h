// Brush volumes that react to what enters them: a Trigger fires its targets
// when touched fast enough or triggered, a Damage volume hurts those inside.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/world_services.h"

class Trigger : public BaseVirtual {
public:
    Trigger() : BaseVirtual(9) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;

    TriggerFilter m_Filter;
    float m_TrigDelay = 0.0f;
    float m_SpeedThresh = 0.0f;
    char m_Target[257] = {};
    uint32_t m_Pending = 0;
    uint8_t m_Enabled = 1;

private:
    void Fire(ObjectHandle sender);
};

class Damage : public BaseVirtual {
public:
    static constexpr int kMaxInside = 10;
    static constexpr int kTypeCount = 5;
    static const char* const kTypeNames[kTypeCount];

    Damage() : BaseVirtual(2) {}
    ~Damage() override;
    Damage(const Damage&) = delete;
    Damage& operator=(const Damage&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnTrigger(ObjectHandle sender) override;

    TriggerFilter m_Filter;
    int32_t m_Type = 0;
    float m_Amount = 10.0f;
    float m_Delay = 0.5f;
    StringHandle m_hTeamName = nullptr;
    int32_t m_TeamIndex = -1;
    // Victims of a delayed volume by handle: one that has gone is forgotten.
    ObjectHandle m_Inside[kMaxInside] = {};
    int m_InsideCount = 0;
    uint32_t m_SwitchOffs = 0;  // counts switch-offs, so an update sees one made by whom it hurts
    float m_Radius = 0.0f;
    bool m_TeamNameReported = false;  // the name belongs to another kind of object

private:
    bool IsInside(ObjectHandle victim) const;
    void Hurt(BaseVirtual* victim, ObjectHandle handle, float now);
    int32_t LookUpTeam();
};

// Every trigger and damage volume of the world as the level made it: a
// trigger enabled, with no delayed firing waiting and its retrigger gate
// open; a damage volume switched on. A round reset does not make volumes
// again, so it calls this once the level is back.
void TriggerVolumes_ResetAll();

extern ClassDefinition g_ClassDef_Trigger;
extern ClassDefinition g_ClassDef_Damage;
