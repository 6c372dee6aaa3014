// The client equipment item (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "common/equip_item_base.h"

class EngineMessage;

class EquipmentItemClient : public EquipItemBase {
public:
    // Plays another player's LAW launch from the message.
    void OtherPlayerFireLAW(EngineMessage*) { ClientSeamTrace("EquipmentItemClient::OtherPlayerFireLAW"); }
    void AddC4Decal(uint8_t decal) { ClientSeamTracef("EquipmentItemClient::AddC4Decal %u", decal); }
    // The four use steps.
    void OnInput1() override { ClientSeamTracef("EquipmentItemClient::PrimaryHeld %u", GetItemId()); }
    void OnInput2() override { ClientSeamTracef("EquipmentItemClient::PrimaryReleased %u", GetItemId()); }
    void OnInput3() override { ClientSeamTracef("EquipmentItemClient::SecondaryHeld %u", GetItemId()); }
    void OnInput4() override { ClientSeamTracef("EquipmentItemClient::SecondaryReleased %u", GetItemId()); }
    void HideViewModel() override { ClientSeamTracef("EquipmentItemClient::HideViewModel %u", GetItemId()); }
    // A worn device (vision goggles, gas mask) switches itself on or off.
    void ToggleWornItem() { ClientSeamTracef("EquipmentItemClient::ToggleWornItem %u", GetItemId()); }
    void PlayFireEffects() { ClientSeamTracef("EquipmentItemClient::PlayFireEffects %u", GetItemId()); }
    void IncreaseTimer() { ClientSeamTrace("EquipmentItemClient::IncreaseTimer"); }
    // The view model's keys.
    void MeleeTrace() { ClientSeamTrace("EquipmentItemClient::MeleeTrace"); }
    void UseDiffuseKit() { ClientSeamTrace("EquipmentItemClient::UseDiffuseKit"); }
    void PlaceC4Trace() { ClientSeamTrace("EquipmentItemClient::PlaceC4Trace"); }
    void DecreaseTimer() { ClientSeamTrace("EquipmentItemClient::DecreaseTimer"); }
};
