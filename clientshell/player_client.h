// The local player's character (built later): made by each world pre-load.
#pragma once

#include <cstdint>

#include "clientshell/inventory_client.h"
#include "clientshell/seam_trace.h"
#include "common/character_base.h"

class GameClientShell;
class EngineClient;
class EngineMessage;
class OtherPlayerClient;

class PlayerClient : public CharacterBase {
public:
    PlayerClient() { m_Kind = 2; }
    void Update() { ClientSeamTrace("PlayerClient::Update"); }
    // Tells the server the new name (message 151).
    void SendName() { ClientSeamTrace("PlayerClient::SendName"); }
    void GetEyePosition(Vector3* out) const override { *out = m_EyePosition; }
    void SetEyePosition(const Vector3& pos) { m_EyePosition = pos; }

    void Init(GameClientShell*, EngineClient*, ObjectHandle) { ClientSeamTrace("PlayerClient::Init"); }
    void Term() { ClientSeamTrace("PlayerClient::Term"); }
    void OnEnterWorld() { ClientSeamTrace("PlayerClient::OnEnterWorld"); }
    void OnExitWorld() { ClientSeamTrace("PlayerClient::OnExitWorld"); }
    void OnMessage(uint8_t id, EngineMessage*) { ClientSeamTracef("PlayerClient::OnMessage %u", id); }
    void OnCommandOn(int32_t command) { ClientSeamTracef("PlayerClient::OnCommandOn %d", command); }
    void OnCommandOff(int32_t command) { ClientSeamTracef("PlayerClient::OnCommandOff %d", command); }
    void StartTimedAction(float seconds, float action) {
        ClientSeamTracef("PlayerClient::StartTimedAction %g %g", seconds, action);
    }
    void ChangeLifeState(int32_t state) { ClientSeamTracef("PlayerClient::ChangeLifeState %d", state); }
    void ResetInput() { ClientSeamTrace("PlayerClient::ResetInput"); }
    ObjectHandle GetViewObject() const { return m_hViewObject; }
    InventoryClient& GetInventoryClient() { return m_Inventory; }
    // The remote-character entry that is the local player's own.
    OtherPlayerClient* GetOwnEntry() const { return m_pOwnEntry; }
    void SetOwnEntry(OtherPlayerClient* entry) { m_pOwnEntry = entry; }
    // The character the intelligence officer looks through; null for none.
    void SetViewedCharacter(OtherPlayerClient* character) {
        m_pViewed = character;
        ClientSeamTrace("PlayerClient::SetViewedCharacter");
    }
    OtherPlayerClient* GetViewedCharacter() const { return m_pViewed; }
    void SetViewThrough(bool on) { m_ViewThrough = on; }
    bool GetViewThrough() const { return m_ViewThrough; }

    ObjectHandle m_hViewObject = nullptr;

private:
    Vector3 m_EyePosition;
    InventoryClient m_Inventory;
    OtherPlayerClient* m_pOwnEntry = nullptr;
    OtherPlayerClient* m_pViewed = nullptr;
    bool m_ViewThrough = false;
};
