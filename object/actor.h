// The server character under every human player and AI character: only the
// operations that the shell calls so far, each with the least it does in a
// world without controllers, inventory or scoring.
#pragma once

#include <cstdint>

#include "common/character_base.h"

class Actor : public CharacterBase {
public:
    Actor() = default;
    ~Actor() override = default;

    HOBJECT GetEngineObject() const override { return m_hObject; }
    HCLIENT GetClient() const override { return m_hClient; }
    void SetSpecialty(int32_t specialty) override { m_Specialty = specialty; }

    // Stores the client and its engine id (0 for none).
    virtual void SetClient(HCLIENT client);
    virtual void CreateControllers() {}
    virtual void CreateLoadout() {}
    // Removal from the game.
    virtual void ResetLinks() {}
    virtual void ResetIdleTimer() {}

    void SetSpawnFlag(int32_t value) { m_SpawnFlag = value; }
    int32_t GetSpawnFlag() const { return m_SpawnFlag; }

    HCLIENT m_hClient = nullptr;
    int32_t m_SpawnFlag = 0;
    int32_t m_Frags = 0;
    int32_t m_Deaths = 0;
};
