// Breakable level objects: the damage-taking part that destructibles and
// doors embed, and the two classes a level places (world geometry and model).
#pragma once

#include <cstdint>
#include <memory>

#include "object/base_virtual.h"
#include "object/script_animate.h"
#include "object/world_services.h"

class Team;

class DestructiblePart {
public:
    // Kinds of the embedding object.
    static constexpr int32_t kWorldGeometry = 0;
    static constexpr int32_t kModel = 1;
    static constexpr int32_t kPieces = 2;
    static constexpr int32_t kGlass = 3;
    static constexpr int32_t kDamageTypes = 5;  // damage types 0-4 have a mask bit
    static constexpr int kNameSize = 256;

    explicit DestructiblePart(int32_t kind);
    virtual ~DestructiblePart() = default;
    virtual const char* GetTriggerName() const { return m_TriggerName; }
    virtual const char* GetObjectiveName() const { return m_ObjectiveName; }
    virtual ObjectHandle GetObjectiveObject() const { return m_hObjective; }

    // Reads the part's properties and adjusts the creation record.
    void ReadProps(ObjectCreateRecord* record);
    // 1 when this damage broke the part.
    int32_t TakeDamage(ObjectHandle victim, ObjectHandle attacker, int32_t type, uint32_t amount);
    // Breaks the part, with no breaker, when the touch force reaches the break force.
    int32_t TouchBreak(ObjectHandle victim, ObjectHandle toucher, float force);
    void Break(ObjectHandle victim, ObjectHandle breaker);
    // MID_SET_ACTIVE and MID_SET_BROKEN.
    void OnMessage(ObjectHandle victim, ObjectHandle sender, uint8_t id, EngineMessage* reader);
    // The first update: the owning team and the objective by name.
    void ResolveNames();
    bool IsBroken() const { return m_Broken != 0; }
    // Whether a flying projectile breaks it (and flies on through).
    bool BreaksUnderProjectile() const {
        return m_Kind == kGlass && m_Enabled != 0 && (m_DamageMask & 0x1) != 0 && m_CurrentHealth <= 100.0f;
    }
    int32_t GetEffectId() const { return m_EffectId; }
    int32_t GetBreakDirection() const { return m_BreakDirection; }

    int32_t m_FirstUpdatePending = 1;
    float m_Health = 0.0f;
    float m_CurrentHealth = 0.0f;
    int32_t m_Broken = 0;
    float m_BreakForce = 0.0f;
    uint32_t m_DamageMask = 0x1;
    int32_t m_EffectId = -1;
    int32_t m_Kind = 0;
    int32_t m_BreakDirection = 0;  // 0 straight up, 1 the object's forward, 2 away from the breaker
    char m_TriggerName[kNameSize] = {};
    char m_ObjectiveName[kNameSize] = {};
    char m_TeamName[kNameSize] = {};
    Team* m_pTeam = nullptr;
    ObjectHandle m_hObjective = nullptr;
    uint8_t m_Enabled = 1;
};

// The breakable part of an object's game object, or null when it has none.
DestructiblePart* FindDestructiblePart(ObjectHandle object);

// The "Alpha" property, held to 0..1, applied to the object's colour.
class AlphaSetting {
public:
    void ReadProps();
    void Apply(ObjectHandle object) const;
    float m_Alpha = 1.0f;
};

// Shared by both breakable classes: the part's answers to the engine and
// object notifications; the model differs only in who breaks it on a trigger.
class BreakableBase : public BaseVirtual, public DestructiblePart {
public:
    BreakableBase(uint8_t objectType, int32_t kind) : BaseVirtual(objectType), DestructiblePart(kind) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnEngineNotify4(ObjectHandle object) override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnDamage(ObjectHandle sender, uint8_t kind, uint32_t amount, uint32_t source, uint32_t extra) override;
    void RejoinMovedParent();

    TriggerFilter m_Filter;
    AlphaSetting m_AlphaSetting;
    char m_ParentName[kNameSize] = {};
};

class Destructible : public BreakableBase {
public:
    Destructible() : BreakableBase(OBJTYPE_WORLD_MODEL, kWorldGeometry) {}
    void OnTrigger(ObjectHandle sender) override;
    void OnActivate(ObjectHandle sender) override;
};

class DestructibleModel : public BreakableBase {
public:
    DestructibleModel() : BreakableBase(OBJTYPE_MODEL, kModel) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;
    void OnActivate(ObjectHandle sender) override;

    uint32_t m_BuiltFlags = 0;
    uint32_t m_BuiltFlags2 = 0;
    Vector3 m_Scale{1.0f, 1.0f, 1.0f};
    uint8_t m_MoveToFloor = 0;
    uint8_t m_BotMustDestroy = 0;
    uint8_t m_ScriptAnimate = 0;
    std::unique_ptr<ScriptAnimTarget> m_pAnimTarget;  // attached when "ScriptAnimate" is true
};

extern ClassDefinition g_ClassDef_Destructible;
extern ClassDefinition g_ClassDef_DestructibleModel;
