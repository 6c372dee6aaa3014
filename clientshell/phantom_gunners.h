// Mounted gunners on the client: guns on a socket of a carrier object that the
// server fires without a character. Each follows its socket every frame,
// turns towards its aim object and replays its shots through its own gun.
#pragma once

#include <cstdint>

#include "clientshell/gun_client.h"
#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

class EngineMessage;

class PhantomGunnerClient {
public:
    PhantomGunnerClient() : m_Gun(true) { m_Gun.SetOwner(nullptr); }
    ~PhantomGunnerClient() { Clear(); }
    PhantomGunnerClient(const PhantomGunnerClient&) = delete;
    PhantomGunnerClient& operator=(const PhantomGunnerClient&) = delete;

    void Attach(ObjectHandle model, ObjectHandle carrier, uint32_t socket);
    void Show(ObjectHandle aim, uint8_t show);
    void SetVisible(bool on);
    void Update();
    void Clear();
    // Shot messages (the shooter byte read): fire once, a burst, automatic fire, stop.
    void OtherPlayerShoot(EngineMessage* message);
    void OnStartBurstFire(EngineMessage* message);
    void OnStartAutoFire(EngineMessage* message);
    void OnStopFire();

    // Fields in order.
    ObjectHandle m_hObject = nullptr;
    ObjectHandle m_hAim = nullptr;
    ObjectHandle m_hModel = nullptr;
    ObjectHandle m_hCarrier = nullptr;
    uint32_t m_Socket = 0;
    int32_t m_Bound = 0;
    float m_PitchOffset = 0.0f;
    float m_YawOffset = 0.0f;
    GunClient m_Gun;

private:
    // The item byte of a shot message; false (after the console line for 255) when there is none.
    bool ReadItem(EngineMessage* message, uint8_t* item);
    // The aim offsets from a forward vector against the carrier's.
    void StoreOffsets(const Vector3& forward);
};

class PhantomGunnerClients {
public:
    static constexpr int32_t kCount = 16;

    void Update();
    void Clear();
    void OtherPlayerShoot(int32_t gunner, EngineMessage* message);
    void OnStartBurstFire(int32_t gunner, EngineMessage* message);
    void OnStartAutoFire(int32_t gunner, EngineMessage* message);
    void OnStopFire(int32_t gunner);
    void OnAttachWeapon(uint8_t gunner, ObjectHandle model, ObjectHandle carrier, uint32_t socket);
    void OnShowWeapon(uint8_t gunner, uint8_t show, ObjectHandle aim);
    // An object the engine removed: no gunner keeps it.
    void OnObjectRemove(ObjectHandle object);
    PhantomGunnerClient* Get(int32_t gunner) { return gunner >= 0 && gunner < kCount ? &m_Gunners[gunner] : nullptr; }

    PhantomGunnerClient m_Gunners[kCount];
};
