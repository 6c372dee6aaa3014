// Training targets: pop-up targets, the target that must be shot before the
// trainee comes too close, and what they share (hit zones, turning between
// placed rotations).
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/movers.h"

class Team;

namespace LessonTarget {
// The damage scaled by the factor of the model node hit (1 for any other name or none).
uint32_t OnHitGroup(uint32_t amount, const char* node);
// The damage a MID_DAMAGE does to the object: the hit node named, then scaled.
uint32_t ZoneDamage(ObjectHandle object, uint32_t amount, uint32_t node);
// One step of a turn from `from` to `to` over `duration` seconds since *start:
// false while it runs; at the end the exact rotation, *start reset, true.
bool RotationStep(ObjectHandle object, float* start, float duration, const Rotation& from, const Rotation& to);
// Byte 0 sets, 1 clears; other values and short messages change nothing.
void ReadActiveOrder(EngineMessage* reader, uint8_t* active);
// Byte non-zero kills (health 0), 0 restores the maximum.
void ReadBrokenOrder(EngineMessage* reader, float* health, float maxHealth);
}  // namespace LessonTarget

// The health of a target that "WAIT_TARGET_DEAD" watches (the pop-up and the
// moving targets); false for any other object. `health` may be null.
bool LessonTargetHealth(ObjectHandle object, float* health);

// Pop-up target: rises for a random time, falls, waits a random delay.
class Lesson2BTarget : public BaseVirtual {
public:
    Lesson2BTarget();

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;

    float m_MaxHealth = 1.0f;
    float m_Health = 1.0f;
    Rotation m_RestRotation;
    Rotation m_ActiveRotation;
    Rotation m_DeadRotation;
    float m_PopupTime = 1.0f;
    float m_PopupDelayMax = 1.0f;
    float m_PopupDelayMin = 1.0f;
    float m_PopupDelay = 0.0f;
    float m_ActiveTimeMax = 5.0f;
    float m_ActiveTimeMin = 1.0f;
    float m_ActiveTime = 0.0f;
    float m_StateStart = 0.0f;
    uint8_t m_Active = 0;
    int32_t m_State = 0;

private:
    void Enter(int32_t state);
};

// Stands still and fails the trainee who comes near before shooting it.
class LessonST2Target : public BaseVirtual {
public:
    static constexpr int kNameSize = 128;

    LessonST2Target() : BaseVirtual(0) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;

    float m_MaxHealth = 100.0f;
    float m_Health = 100.0f;
    Rotation m_DeathRotation;
    Rotation m_DeadRotation;
    float m_DieTime = 0.25f;
    float m_StateStart = 0.0f;
    float m_WarningStart = 0.0f;  // 0: no warning running
    float m_WarnRadiusSquared = 400.0f;
    float m_FailRadiusSquared = 100.0f;
    char m_TeamName[kNameSize] = {};
    ObjectHandle m_hTeam = nullptr;
    char m_ObjectiveName[kNameSize] = {};
    ObjectHandle m_hObjective = nullptr;
    char m_WarnName[kNameSize] = {};
    char m_FailName[kNameSize] = {};
    char m_KillName[kNameSize] = {};
    uint8_t m_Active = 1;
    int32_t m_State = 1;
    uint8_t m_FirstUpdate = 1;

private:
    void Fail();
    void ApproachCheck();
    ObjectHandle Lookup(const char* name);
};

// Rides the path a move order gives it; stops when it dies.
class LessonST3Target : public Moveable {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;

    float m_MaxHealth = 100.0f;
    float m_Health = 100.0f;
    Rotation m_DeathRotation;
    Rotation m_DeadRotation;
    float m_DieTime = 0.25f;
    float m_StateStart = 0.0f;
    uint8_t m_Active = 0;
    int32_t m_State = 0;
};

// Shoot-or-spare: rises when someone comes near or on a trigger, and judges
// the character that activated or hit it by its team.
class Lesson3TargetNew : public Moveable {
public:
    enum Link : int32_t { kActivatePath, kDeactivatePath, kDiePath, kOnActivate, kOnFail, kOnKill, kLinkCount };
    static constexpr int kNameSize = 128;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;

    // Whether the activator is on another team than the target's.
    bool IsHostile() const;

    float m_MaxHealth = 100.0f;
    float m_Health = 100.0f;
    Rotation m_RestRotation;
    Rotation m_ActiveRotation;
    Rotation m_DeadRotation;
    float m_ActivateTime = 0.25f;
    float m_DeactivateTime = 0.25f;
    float m_DieTime = 0.25f;
    float m_ActiveTime = 5.0f;
    ObjectHandle m_hLinks[kLinkCount] = {};
    float m_ActivateRadiusSquared = 400.0f;
    float m_FailRadiusSquared = 100.0f;
    ObjectHandle m_hObjective = nullptr;
    ObjectHandle m_hTeam = nullptr;
    ObjectHandle m_hActivator = nullptr;
    char m_LinkNames[kLinkCount][kNameSize] = {};
    char m_ObjectiveName[kNameSize] = {};
    char m_TeamName[kNameSize] = {};
    float m_StateStart = 0.0f;
    uint8_t m_Activated = 0;
    int32_t m_State = 0;
    uint8_t m_FirstUpdate = 1;

private:
    void TakeActivator(ObjectHandle sender);
    void MoveAlong(Link path);
    void Credit();
    void Failure();
    ObjectHandle Resolve(const char* name, const char* what, bool reportMissing);
};

extern ClassDefinition g_ClassDef_Lesson2BTarget;
extern ClassDefinition g_ClassDef_Lesson3Target;
extern ClassDefinition g_ClassDef_LessonST2Target;
extern ClassDefinition g_ClassDef_LessonST3Target;
extern ClassDefinition g_ClassDef_Lesson3TargetNew;
