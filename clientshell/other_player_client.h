// A remote character (built later): 36 of them live in the shell.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "common/character_base.h"

class GameClientShell;
class EngineClient;
class EngineMessage;

class OtherPlayerClient : public CharacterBase {
public:
    void Init(GameClientShell*, EngineClient*) {}
    void Term() { ClientSeamTrace("OtherPlayerClient::Term"); }
    void Update() { ClientSeamTrace("OtherPlayerClient::Update"); }
    ObjectHandle GetEngineObject() const override { return m_hModel; }
    void SetModelObject(ObjectHandle model) {
        m_hModel = model;
        ClientSeamTracef("OtherPlayerClient::SetModelObject %d", model ? 1 : 0);
    }
    void Reset() { ClientSeamTrace("OtherPlayerClient::Reset"); }
    void OnShootOnce(EngineMessage*) { ClientSeamTracef("OtherPlayerClient::OnShootOnce %d", m_PlayerIndex); }
    void OnStartBurstFire(EngineMessage*) { ClientSeamTracef("OtherPlayerClient::OnStartBurstFire %d", m_PlayerIndex); }
    void OnStartAutoFire(EngineMessage*) { ClientSeamTracef("OtherPlayerClient::OnStartAutoFire %d", m_PlayerIndex); }
    void OnStopFire() { ClientSeamTracef("OtherPlayerClient::OnStopFire %d", m_PlayerIndex); }
    void ReceiveBadgeTexture(EngineMessage*) {
        ClientSeamTracef("OtherPlayerClient::ReceiveBadgeTexture %d", m_PlayerIndex);
    }
    void SetNodeBias(int8_t bias) { ClientSeamTracef("OtherPlayerClient::SetNodeBias %d %d", m_PlayerIndex, bias); }
    void StartAttachedFX(uint8_t duration, const Vector3& offset, ModelNode node) {
        ClientSeamTracef("OtherPlayerClient::StartAttachedFX %d %u %g %g %g %u", m_PlayerIndex, duration, offset.x,
                         offset.y, offset.z, node);
    }
    void CheckBadgeFile(const char* name) { ClientSeamTracef("OtherPlayerClient::CheckBadgeFile %s", name ? name : ""); }
    // The character's node control (skeleton recoil, hit reactions, lip sync).
    void ApplySkeletonRecoil(uint8_t item) {
        ClientSeamTracef("CharacterNodeControl::ApplySkeletonRecoil %d %u", m_PlayerIndex, item);
    }
    void ApplyHitReaction(uint8_t node, const Vector3& direction) {
        ClientSeamTracef("CharacterNodeControl::ApplyHitReaction %d %u %g %g %g", m_PlayerIndex, node, direction.x,
                         direction.y, direction.z);
    }
    void StartLipSync(void* sample) {
        ClientSeamTracef("CharacterNodeControl::StartLipSync %d %d", m_PlayerIndex, sample ? 1 : 0);
    }
    void SetHealth(float health) { m_Health = health; }
    void SetHealLimit(float limit) { m_HealLimit = limit; }

    ObjectHandle m_hModel = nullptr;
    float m_NextCoughTime = 0.0f;
    uint16_t m_Ping = 0;
    uint8_t m_ObjectiveMark = 0;
    int32_t m_Status1 = 0;
    int32_t m_Status2 = 0;
};
