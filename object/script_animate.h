// Scripted animation: ScriptAnimate orders a named animation of another
// object's model; the ScriptAnimTarget part of a model plays it on the main
// tracker and tells the orderer when a non-looping one has ended.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class ScriptAnimTarget : public ObjectPart {
public:
    uint32_t OnEngineMessage(BaseClass* owner, uint32_t type, void* data, float value) override;
    uint32_t OnObjectMessage(BaseClass* owner, ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    // Whether an orderer waits for the end (the owner keeps updating meanwhile).
    bool IsWaiting() const { return m_hOrderer != nullptr; }

    ObjectHandle m_hOwner = nullptr;
    AnimTracker* m_pTracker = nullptr;
    int32_t m_TrackerIndex = -1;
    ObjectHandle m_hOrderer = nullptr;  // a handle: a removed orderer is told nothing

    static int32_t s_TrackerCount;  // tracker indices handed out
};

class ScriptAnimate : public BaseVirtual {
public:
    ScriptAnimate() = default;
    ~ScriptAnimate() override;
    ScriptAnimate(const ScriptAnimate&) = delete;
    ScriptAnimate& operator=(const ScriptAnimate&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;

    StringHandle m_hTargetName = nullptr;
    StringHandle m_hAnimation = nullptr;
    StringHandle m_hAimAtName = nullptr;
    StringHandle m_hDoneName = nullptr;
    ObjectHandle m_hTarget = nullptr;
    ObjectHandle m_hAimAt = nullptr;
    ObjectHandle m_hDoneTarget = nullptr;
    uint8_t m_Loop = 0;
    uint8_t m_InMainTracker = 1;
    uint8_t m_FirstUpdate = 1;

private:
    // The first update's look-ups, once: at that update or at an earlier trigger.
    void ResolveLinks();
};

extern ClassDefinition g_ClassDef_ScriptAnimate;
