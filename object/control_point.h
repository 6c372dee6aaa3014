// Two level classes that feed an objective's tasks. A `ControlPoint` is a
// place a team takes by standing in it, by touching a trigger, or that other
// logic flips; each change of owner is reported to its objective. A
// `CaptureObject` puts an objective item into the level that counts as
// captured once carried into its team's control point.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/game_timer.h"

class EquipItemServer;
class Team;

class ControlPoint : public BaseVirtual {
public:
    enum Type : int32_t { TYPE_VOLUME = 0, TYPE_TRIGGER = 1, TYPE_OBJECT = 2 };
    static constexpr uint16_t kContainerCode = 5;

    struct TeamRecord {
        uint8_t m_Holder = 0;
        Team* m_pTeam = nullptr;
        GameTimer m_HoldTimer;
    };

    ControlPoint() = default;
    ~ControlPoint() override;
    ControlPoint(const ControlPoint&) = delete;
    ControlPoint& operator=(const ControlPoint&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;
    // The volume's pass: who stands inside, who holds, who captures.
    void CountPlayersInside();

    static uint32_t ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength);

    bool IsActive() const { return m_Active != 0; }
    int32_t GetType() const { return m_Type; }
    int32_t GetLockedTeamId() const { return m_LockedTeamId; }
    int32_t GetOwnerTeamId() const { return m_OwnerTeamId; }
    bool IsOwned() const { return m_Owned != 0; }
    int32_t GetTaskIndex() const { return m_TaskIndex; }

    uint8_t m_Active = 1;
    int32_t m_Type = TYPE_VOLUME;
    StringHandle m_hName = nullptr;
    StringHandle m_hTrigger = nullptr;
    StringHandle m_hAssignTeam = nullptr;
    StringHandle m_hLockedTeam = nullptr;
    StringHandle m_hObjective = nullptr;
    uint8_t m_FirstUpdate = 1;
    uint8_t m_TriggerOnFirstUpdate = 1;
    uint8_t m_Recapturable = 0;
    int32_t m_CaptureCash = 500;
    int32_t m_HeldCash = 0;
    int32_t m_HeldTime = 0;
    float m_RatioToCapture = 0.0f;
    float m_RatioToHold = 0.0f;
    int32_t m_TeamCount = 0;
    ObjectHandle m_hObjectiveObject = nullptr;
    ObjectHandle m_hTriggerObject = nullptr;
    int32_t m_TaskIndex = -1;
    uint8_t m_Owned = 0;
    int32_t m_OwnerTeamId = -1;
    int32_t m_InitialOwnerTeamId = -1;
    int32_t m_LockedTeamId = -1;
    TeamRecord m_Teams[4];

private:
    void FirstUpdate();
    void ReportOwner(uint8_t id, ObjectHandle team);
    void Capture(int32_t teamId);
};

class CaptureObject : public BaseVirtual {
public:
    static constexpr int32_t kMaxLocations = 5;
    static constexpr uint16_t kNoObjectiveItemCode = 6;

    // The six links, in property order.
    enum Link : int32_t {
        LINK_CAPTURE_OBJECTIVE,
        LINK_CAPTURE_TRIGGER,
        LINK_CANT_CAPTURE_TRIGGER,
        LINK_DEFEND_OBJECTIVE,
        LINK_DEFEND_TRIGGER,
        LINK_CANT_DEFEND_TRIGGER,
        LINK_COUNT,
    };

    CaptureObject() = default;
    ~CaptureObject() override;
    CaptureObject(const CaptureObject&) = delete;
    CaptureObject& operator=(const CaptureObject&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;

    // Where the item is; the zero vector without one.
    Vector3 GetItemPosition() const;
    // The item while it exists; null once it is gone.
    EquipItemServer* GetItem() const;

    static uint32_t ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength);

    StringHandle m_hLinkNames[LINK_COUNT] = {};
    ObjectHandle m_hLinks[LINK_COUNT] = {};
    ObjectHandle m_hItem = nullptr;
    uint8_t m_Active = 1;
    uint8_t m_FirstUpdate = 1;
    StringHandle m_hName = nullptr;
    StringHandle m_hTeamName = nullptr;
    int32_t m_TeamId = -1;
    uint8_t m_ResetOnEnemy = 1;
    uint32_t m_ContainerMask = 0;
    uint8_t m_ResetOnCapture = 1;
    uint8_t m_Random = 1;
    int32_t m_NumLocations = 1;
    Vector3 m_Positions[kMaxLocations];
    Rotation m_Rotations[kMaxLocations];
    Vector3 m_HomePosition;
    Rotation m_HomeRotation;
    uint8_t m_MoveObjectToFloor = 1;
    int32_t m_ItemId = -1;  // from "EquipmentId": -1 no match; the Cross when the property is missing

private:
    void SendHome();
    void Trigger(Link link);
};

extern ClassDefinition g_ClassDef_ControlPoint;
extern ClassDefinition g_ClassDef_CaptureObject;
