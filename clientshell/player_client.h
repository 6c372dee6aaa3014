// The local player's character (built later): made by each world pre-load.
#pragma once

#include "clientshell/seam_trace.h"
#include "common/character_base.h"

class PlayerClient : public CharacterBase {
public:
    PlayerClient() { m_Kind = 2; }
    void Update() { ClientSeamTrace("PlayerClient::Update"); }
    // Tells the server the new name (message 151).
    void SendName() { ClientSeamTrace("PlayerClient::SendName"); }
    void GetEyePosition(Vector3* out) const override { *out = m_EyePosition; }
    void SetEyePosition(const Vector3& pos) { m_EyePosition = pos; }

private:
    Vector3 m_EyePosition;
};
