// Script objects that give one order to another object each time they are
// triggered: walk or travel somewhere (ScriptMove), take a pose (ScriptPose),
// show or hide (ScriptShow). Links are resolved once, at the first update.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class ScriptMove : public BaseVirtual {
public:
    ScriptMove() = default;
    ~ScriptMove() override;
    ScriptMove(const ScriptMove&) = delete;
    ScriptMove& operator=(const ScriptMove&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;

    StringHandle m_hTargetName = nullptr;
    StringHandle m_hMoveToName = nullptr;
    StringHandle m_hDoneName = nullptr;
    StringHandle m_hTimeoutName = nullptr;
    ObjectHandle m_hTarget = nullptr;
    int32_t m_Node = -1;  // a waypoint-graph node, or -1 for the destination object
    ObjectHandle m_hDestination = nullptr;
    ObjectHandle m_hDoneTarget = nullptr;
    float m_Timeout = 0.0f;
    uint8_t m_TeleportOnTimeout = 0;
    ObjectHandle m_hTimeoutTarget = nullptr;
    uint8_t m_Timing = 0;
    float m_TimeLeft = 0.0f;
    uint8_t m_FirstUpdate = 1;

private:
    void ResolveDestination();
    // The first update's look-ups, once: at that update or at an earlier trigger.
    void ResolveLinks();
};

class ScriptPose : public BaseVirtual {
public:
    ScriptPose() = default;
    ~ScriptPose() override;
    ScriptPose(const ScriptPose&) = delete;
    ScriptPose& operator=(const ScriptPose&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    StringHandle m_hTargetName = nullptr;
    StringHandle m_hPose = nullptr;
    int32_t m_DamageZone = -1;
    ObjectHandle m_hTarget = nullptr;
    uint8_t m_FirstUpdate = 1;

private:
    void ResolveLinks();
};

class ScriptShow : public BaseVirtual {
public:
    ScriptShow() = default;
    ~ScriptShow() override;
    ScriptShow(const ScriptShow&) = delete;
    ScriptShow& operator=(const ScriptShow&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    StringHandle m_hTargetName = nullptr;
    uint8_t m_Visible = 1;
    uint8_t m_Solid = 1;
    ObjectHandle m_hTarget = nullptr;
    uint8_t m_FirstUpdate = 1;

private:
    void ResolveLinks();
};

extern ClassDefinition g_ClassDef_ScriptMove;
extern ClassDefinition g_ClassDef_ScriptPose;
extern ClassDefinition g_ClassDef_ScriptShow;
