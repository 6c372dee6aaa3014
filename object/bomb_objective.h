// The bomb scenario's level object: it makes the carriable bomb at its home,
// marks which team may plant it and which may defuse it, brings the item home
// from where it may not lie, and turns the planted bomb's reports (planted,
// exploded, defused) into "done" reports for its three objectives.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class EquipItemServer;

class Bomb : public BaseVirtual {
public:
    Bomb() = default;
    ~Bomb() override;
    Bomb(const Bomb&) = delete;
    Bomb& operator=(const Bomb&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    // Where the bomb item is; (0, 0, 0) without one.
    Vector3 GetPosition() const;
    // The bomb item while it exists, null once it is gone.
    EquipItemServer* GetItem() const;
    float GetDefuseTime() const { return m_DefuseTime; }
    float GetDemomanDefuseTime() const { return m_DemomanDefuseTime; }
    ObjectHandle GetPlantedBomb() const { return m_hPlantedBomb; }
    void SetPlantedBomb(ObjectHandle bomb) { m_hPlantedBomb = bomb; }

    // The defusing kit's row flags a Bomb of that team sets: the kit is for every other team.
    static uint32_t DefuseKitFlagsFor(int32_t teamId);

    uint8_t m_FirstUpdate = 1;
    ObjectHandle m_hPlantedBomb = nullptr;
    ObjectHandle m_hItem = nullptr;  // the bomb item's engine object
    StringHandle m_hName = nullptr;
    StringHandle m_hTeamName = nullptr;
    StringHandle m_hPlantObjectiveName = nullptr;
    StringHandle m_hExplodeObjectiveName = nullptr;
    StringHandle m_hDefuseObjectiveName = nullptr;
    ObjectHandle m_hPlantObjective = nullptr;
    ObjectHandle m_hExplodeObjective = nullptr;
    ObjectHandle m_hDefuseObjective = nullptr;
    int32_t m_TeamId = -1;
    Vector3 m_HomePosition;
    Rotation m_HomeRotation;
    float m_PlantTime = 3.0f;
    float m_DefuseTime = 10.0f;
    float m_DemomanDefuseTime = 6.0f;
    uint8_t m_Dud = 0;
    Vector3 m_LastSeenPosition;

private:
    void SetUp();
    void CheckItem();
    void SendHome();
    // Message 0 carrying `character` to an objective, from `sender`.
    void Report(ObjectHandle objective, ObjectHandle sender, ObjectHandle character);
};

extern ClassDefinition g_ClassDef_Bomb;
