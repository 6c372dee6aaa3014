// The body-less gunner that mans a transport vehicle's mounted gun: it looks
// for enemies within transport sight, aims straight at one it sees and fires
// bursts at it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/character_base.h"

class GunServer;
class Team;

class PhantomGunner : public CharacterBase {
public:
    static constexpr int32_t kFirstPlayerIndex = 36;
    static constexpr uint32_t kCandidates = 32;
    static constexpr uint32_t kSkyContent = 65;
    static constexpr int32_t kTicksBetweenBursts = 16;

    PhantomGunner();
    ~PhantomGunner() override;
    PhantomGunner(const PhantomGunner&) = delete;
    PhantomGunner& operator=(const PhantomGunner&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;

    ObjectHandle GetEngineObject() const override { return m_hVehicle; }
    // Where its shots are heard from: the gun's place on the vehicle.
    void GetPosition(Vector3* out) const override { *out = m_Pos; }
    void GetEyePosition(Vector3* out) const override { *out = m_Pos; }
    void GetForward(Vector3* out) const override;
    void GetViewRotation(Rotation* out) const override { *out = m_AimRot; }

    void Mount(ObjectHandle vehicle, uint32_t socket, bool groundKind, bool enabled);
    void Activate(uint8_t shown);
    // The gun loaded again as when it was mounted: it has one belt and no
    // spare, so a belt shot empty would leave it dry for the rest of the level.
    void Rearm();
    // Forgets the aim state and, when it is the target, the target.
    void DropTarget(ObjectHandle object);
    // Messages 240 and 241 to one joining client, so that it shows the gun
    // as the others see it; nothing without a vehicle or a gun.
    virtual void SendGunState(ClientHandle client);
    void SetTeamObject(Team* team) { m_pTeam = team; }
    // Every live gunner, in the order made (the world manager tells them all).
    static const std::vector<PhantomGunner*>& All();

    void Think();
    GunServer* Gun() const;
    // Ticks of a new burst for a draw of the random generator: 3 to 20.
    static int32_t BurstTicks(uint32_t draw);

    uint8_t m_Number = 0;  // low byte of the shell's counter when it was set up
    ObjectHandle m_hVehicle = nullptr;
    uint32_t m_Socket = 0;
    ObjectHandle m_hGun = nullptr;
    ObjectHandle m_hTarget = nullptr;
    Rotation m_AimRot;
    Vector3 m_Pos;
    Rotation m_Rot;
    Vector3 m_Forward;
    Vector3 m_Right;
    Vector3 m_Up;
    Vector3 m_WorldMin;
    Vector3 m_WorldMax;
    uint8_t m_Shown = 0;
    uint8_t m_Disabled = 0;
    float m_LastThink = 0.0f;
    float m_NextScan = 0.0f;
    uint8_t m_Scanned = 0;
    std::vector<ObjectHandle> m_Candidates;
    int32_t m_BurstLeft = 0;
    int32_t m_Counted = 0;
    Team* m_pTeam = nullptr;

private:
    void Scan();
    void AimAndFire(GunServer* gun);
    void PickTarget();
    bool InSight(ObjectHandle target) const;
    void FireRound(GunServer* gun);
    void SendShow(ClientHandle client = nullptr);
    void ClearTarget();
};

extern ClassDefinition g_ClassDef_PhantomGunner;
