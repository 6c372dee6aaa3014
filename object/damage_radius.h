// A level object that acts as an explosion at its own position each time it
// is triggered: it shakes the players' cameras, damages every damageable
// object in its damage radius that it can see, and throws every object with
// gravity in its concussion radius away from the centre. The members of a
// named team can take scaled damage.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class DamageRadius : public BaseVirtual {
public:
    static constexpr float kPushSpeed = 1900.0f;

    ~DamageRadius() override;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // The first update finds the named team, then the object sleeps.
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    float m_Damage = 1000.0f;
    StringHandle m_hTeamName = nullptr;
    int32_t m_TeamId = -1;
    float m_TeamDamageScale = 1.0f;
    float m_DamageRadius = 400.0f;
    float m_ConcussionRadius = 400.0f;
    uint8_t m_CameraShake = 50;
    bool m_FirstUpdate = true;
    char m_Name[ObjectCreateRecord::kNameSize] = {};  // for the reports

private:
    // Whether the centre sees the object: its position, and for a character
    // its eye and two points to its sides.
    bool CanSee(const Vector3& centre, ObjectHandle object, const Vector3& position, bool character) const;
    void Affect(const Vector3& centre, ObjectHandle object);
    // The first update's team look-up, once: at that update or at an earlier trigger.
    void ResolveTeam();
};

extern ClassDefinition g_ClassDef_DamageRadius;
