// The client gun (its view model, effects and remote fire are built later):
// the shared gun rules with the calls the local and remote characters make.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "common/gun_base.h"

class GunClient : public GunBase {
public:
    // The four inputs: trigger pulled and released, laser, light or scope toggle.
    void OnInput1() override { ClientSeamTracef("GunClient::PrimaryHeld %u", GetItemId()); }
    void OnInput2() override { ClientSeamTracef("GunClient::PrimaryReleased %u", GetItemId()); }
    void OnInput3() override { ClientSeamTracef("GunClient::SecondaryHeld %u", GetItemId()); }
    void OnInput4() override { ClientSeamTracef("GunClient::SecondaryReleased %u", GetItemId()); }
    void HideViewModel() override { ClientSeamTracef("GunClient::HideViewModel %u", GetItemId()); }
    void ToggleLaserLight() override { ClientSeamTrace("GunClient::ToggleLaserLight"); }
    void UpdateFireSelector() { ClientSeamTrace("GunClient::UpdateFireSelector"); }
    void ZoomIn() { ClientSeamTrace("GunClient::ZoomIn"); }
    void ZoomOut() { ClientSeamTrace("GunClient::ZoomOut"); }
    // A remote character's third-person shots; counted until the effects exist.
    void OtherPlayerFireOnce() { ++m_RemoteShots[0]; }
    void OtherPlayerStartAuto() { ++m_RemoteShots[1]; }
    void OtherPlayerStopFire() { ++m_RemoteShots[2]; }
    void UpdateRemoteFire() {}
    int32_t m_RemoteShots[3] = {};  // once, automatic or burst starts, stops
    // The view model's keys: the top bullet (-1 toggles) and a shell thrown out.
    void ShowTopBullet(int32_t show) { ClientSeamTracef("GunClient::ShowTopBullet %d", show); }
    void EjectShell(int32_t count) { ClientSeamTracef("GunClient::EjectShell %d", count); }
    // The fire selector's node on the gun's model and the turn its hook applies.
    ModelNode m_FireSelectorNode = NO_MODEL_NODE;
    Matrix4 m_FireSelectorMatrix;
};
