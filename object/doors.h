// Doors: world geometry that slides or swings open and closed, alone or with
// the other doors of its DoorLink, with travel sounds, a portal it opens and
// crush damage to what blocks it.
#pragma once

#include <cstdint>
#include <vector>

#include "object/base_virtual.h"
#include "object/destructible.h"
#include "object/world_services.h"

class DoorLink;

// The object loop-sound message (sub-type 15) to all clients at the object's
// position: an optional one-shot, then loop action 0 none, 1 start (the loop
// sound under the key) or 2 stop (the key's loop).
void SendObjectLoopSound(ObjectHandle object, StringHandle oneShot, uint8_t loopAction, uint32_t key, StringHandle loop,
                         ClientHandle client = nullptr);

// The rotators' loops are keyed 1000 + rotator index (a byte); the doors'
// keys pass over that range.
constexpr int32_t kRotatorLoopKeyBase = 1000;
constexpr int32_t kRotatorLoopKeyCount = 256;

class BasicDoor : public BaseVirtual, public DestructiblePart {
public:
    static constexpr uint32_t kLinkPending = 0x1;
    static constexpr uint32_t kMoving = 0x2;
    static constexpr uint32_t kScheduled = 0x4;
    static constexpr uint32_t kRebound = 0x8;
    static constexpr uint32_t kLeftOpen = 0x10;  // counted closed by a rebound, standing open
    enum Sound { kOpenStart, kOpenTravel, kOpenStop, kCloseStart, kCloseTravel, kCloseStop, kSoundCount };

    BasicDoor() : BaseVirtual(OBJTYPE_WORLD_MODEL), DestructiblePart(kWorldGeometry) {}
    ~BasicDoor() override;
    BasicDoor(const BasicDoor&) = delete;
    BasicDoor& operator=(const BasicDoor&) = delete;

    virtual int32_t TakeDamage(ObjectHandle attacker, int32_t type, uint32_t amount);
    virtual void StartMove() {}
    virtual void ScheduleMove(float /*delay*/) {}
    virtual void FinishMove(bool /*teleport*/) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnCrush(ObjectHandle other) override;
    void OnTrigger(ObjectHandle sender) override;
    void OnActivate(ObjectHandle sender) override;

    void Activate();
    bool IsMoving() const { return (m_State & kMoving) != 0; }
    void SendSound(bool opening, bool starting);
    // A client that comes while the door moves is given its travel loop.
    void SendStateTo(ClientHandle client) const;

    // The module-wide count of doors made; it keys the travel-sound loops.
    static int32_t s_DoorCount;
    // Doors made that have not yet looked for their link, in the order made.
    static std::vector<ObjectHandle> s_PendingLinks;

    TriggerFilter m_Filter;
    float m_CloseTime = 0.0f;
    int32_t m_PositionState = 0;  // 0 closed, 1 open
    float m_Speed = 600.0f;
    float m_Delay = 0.0f;
    float m_Damage = 0.0f;
    int32_t m_Closing = 0;
    int32_t m_TargetState = 0;
    char m_FireOnOpen[kNameSize] = {};
    // The fire-on-open objects heard of the opening under way; cleared on arrival.
    uint8_t m_OpeningFired = 0;
    uint32_t m_State = 0;
    StringHandle m_hSounds[kSoundCount] = {};
    int32_t m_DoorIndex = 0;
    ObjectHandle m_hLink = nullptr;  // a DoorLink, once resolved
    char m_LinkName[kNameSize] = {};
    char m_PortalName[kNameSize] = {};
    uint8_t m_AwaitingFirstUpdate = 0;

protected:
    // The first update's work: joins the named DoorLink at the head of its list, once.
    void ResolveLink();
    // The doors of this door's link that are still to look for it join it now.
    void JoinPendingPartners();
    // This door alone, or every live door of its link in list order.
    std::vector<BasicDoor*> Group();
    // Opening: triggers the fire-on-open objects and plays the open start.
    void BeginMove();
    // Steps 2 to 5 of arriving; the subclass places the door itself.
    void Arrive(bool teleport);
    void SetPortalOpen(bool open);
};

class SlidingDoor : public BasicDoor {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void StartMove() override;
    void ScheduleMove(float delay) override;
    void FinishMove(bool teleport) override;

    Vector3 m_ClosedPos;
    Vector3 m_OpenPos;
    Vector3 m_Velocity;
    Vector3 m_CurrentPos;
    Vector3 m_TargetPos;
};

class RotatingDoor : public BasicDoor {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void StartMove() override;
    void ScheduleMove(float delay) override;
    void FinishMove(bool teleport) override;

    // The swing's angle in degrees: 2 acos |from . to|, the short way round.
    static float SwingDegrees(const Rotation& from, const Rotation& to);

    float m_OpenAngle = 90.0f;
    Rotation m_ClosedRot;
    Rotation m_OpenRot;
    float m_ScheduledStart = 0.0f;
    float m_MoveStart = 0.0f;
    float m_MoveEnd = 0.0f;
    Rotation m_FromRot;
    Rotation m_ToRot;
};

// The doors that move together, newest-resolved first; stale ones are dropped.
class DoorLink : public BaseVirtual {
public:
    void OnInitialUpdate(uint32_t precreateBits) override;

    std::vector<ObjectHandle> m_Doors;
};

extern ClassDefinition g_ClassDef_DoorLink;
extern ClassDefinition g_ClassDef_BasicDoor;
extern ClassDefinition g_ClassDef_SlidingDoor;
extern ClassDefinition g_ClassDef_RotatingDoor;
