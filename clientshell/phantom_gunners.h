// Mounted gunners on the client (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

class EngineMessage;

class PhantomGunnerClients {
public:
    static constexpr int32_t kCount = 16;

    void Update() { ClientSeamTrace("PhantomGunnerClients::Update"); }
    void Clear() { ClientSeamTrace("PhantomGunnerClients::Clear"); }
    // The gunner's gun shoots (GunClient::OtherPlayerShoot) and its bursts.
    void OtherPlayerShoot(int32_t gunner, EngineMessage*) { ClientSeamTracef("GunClient::OtherPlayerShoot %d", gunner); }
    void OnStartBurstFire(int32_t gunner, EngineMessage*) {
        ClientSeamTracef("PhantomGunnerClient::OnStartBurstFire %d", gunner);
    }
    void OnStartAutoFire(int32_t gunner, EngineMessage*) {
        ClientSeamTracef("PhantomGunnerClient::OnStartAutoFire %d", gunner);
    }
    void OnStopFire(int32_t gunner) { ClientSeamTracef("PhantomGunnerClient::OnStopFire %d", gunner); }
    void OnAttachWeapon(uint8_t gunner, ObjectHandle model, ObjectHandle carrier, uint32_t socket) {
        ClientSeamTracef("PhantomGunnerClients::OnAttachWeapon %u %d %d %u", gunner, model ? 1 : 0, carrier ? 1 : 0,
                         socket);
    }
    void OnShowWeapon(uint8_t gunner, uint8_t show, ObjectHandle aim) {
        ClientSeamTracef("PhantomGunnerClients::OnShowWeapon %u %u %d", gunner, show, aim ? 1 : 0);
    }
};
