// The VIP scenario's level object: it marks its team as the VIP team, gives
// the team the VIP's spawn place, links it with an allied team, tells the
// clients, and turns the team's notices (the VIP escaped, the VIP was
// killed) into "done" reports for up to three objectives.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class VeryImportantPerson : public BaseVirtual {
public:
    VeryImportantPerson() = default;
    ~VeryImportantPerson() override;
    VeryImportantPerson(const VeryImportantPerson&) = delete;
    VeryImportantPerson& operator=(const VeryImportantPerson&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    uint8_t m_FirstUpdate = 1;
    StringHandle m_hName = nullptr;
    StringHandle m_hTeamName = nullptr;
    StringHandle m_hAlliedTeamName = nullptr;
    StringHandle m_hEscapeObjectiveName = nullptr;
    StringHandle m_hKillObjectiveName = nullptr;
    StringHandle m_hProtectObjectiveName = nullptr;
    ObjectHandle m_hEscapeObjective = nullptr;
    ObjectHandle m_hKillObjective = nullptr;
    ObjectHandle m_hProtectObjective = nullptr;
    int32_t m_TeamId = -1;
    float m_PointsForEscaping = 10.0f;
    float m_PointsForKilling = 10.0f;
    Vector3 m_SpawnPosition;
    Vector3 m_SpawnAngles;
};

extern ClassDefinition g_ClassDef_VeryImportantPerson;
