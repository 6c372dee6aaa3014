// Spawning: start points, the spawn objects a manager places players on, and
// the spawn manager that releases its waiting players in waves (wave timer,
// deploy phase, release).
#pragma once

#include <cstdint>

#include "common/linked_list.h"
#include "object/base_virtual.h"
#include "object/game_timer.h"

class CharacterBase;
class SpawnManager;
class Team;

// The fallback place of a team without spawn managers.
class StartPoint : public BaseVirtual {
public:
    StartPoint() : BaseVirtual(0) {}
    ~StartPoint() override;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    virtual void GetRotation(Rotation* out) const;
    virtual void GetPosition(Vector3* out) const;
    virtual StringHandle GetName() const { return m_hName; }
    // Pitch, yaw and roll of the "Rotation" property, in radians.
    virtual void GetAngles(Vector3* out) const { *out = m_Angles; }

    Vector3 m_Angles;
    StringHandle m_hName = nullptr;
};

// What a spawn manager places characters on. Kind 0 is a spawn point; spawn
// vehicles (kind 1) override the same operations.
class SpawnObject : public StartPoint {
public:
    static constexpr int32_t kKindPoint = 0;
    static constexpr int32_t kKindVehicle = 1;
    static constexpr int32_t kPoseCount = 5;

    ~SpawnObject() override;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    virtual void SetManager(SpawnManager* manager);
    virtual void FreeManagerName();
    virtual void Start() {}
    virtual void Place(CharacterBase* /*character*/, Vector3* /*position*/, Rotation* /*rotation*/, int32_t* /*pose*/) {}
    // True when a character was released.
    virtual bool Release(SpawnManager* /*manager*/, int32_t /*force*/) { return false; }
    virtual void ClearHold();
    virtual void ForgetCharacter(CharacterBase* character);
    virtual float GetFirstTime() const { return m_FirstTime; }
    virtual float GetSecondTime() const { return m_SecondTime; }
    virtual int32_t GetFlagA() const { return m_FlagA; }
    virtual int32_t GetFlagB() const { return m_FlagB; }
    virtual bool IsReady() const { return m_Ready != 0; }
    virtual int32_t GetFlagC() const { return m_FlagC; }
    virtual bool IsOccupied() const { return m_Occupied != 0; }
    virtual void SetOccupied(int32_t value) { m_Occupied = value; }
    virtual float GetVehicleValue() const { return m_VehicleValue; }

    // Reads "AttachToSpawnManager" and "AnimPose" (an unknown pose leaves 0).
    void ReadSpawnProperties();
    // The pose index of a pose text; 0 for an unknown one.
    static int32_t PoseIndex(const char* text);
    static const char* PoseName(int32_t index);

    int32_t m_FlagA = 1;
    int32_t m_FlagB = 0;
    int32_t m_Ready = 1;
    int32_t m_FlagC = 0;
    int32_t m_InUse = 0;
    int32_t m_Occupied = 0;
    CharacterBase* m_pHeld = nullptr;
    int32_t m_Kind = kKindPoint;
    int32_t m_Pose = 0;
    SpawnManager* m_pManager = nullptr;
    float m_VehicleValue = 0.0f;
    StringHandle m_hManagerName = nullptr;
    float m_FirstTime = 0.0f;
    float m_SecondTime = 0.0f;
};

class SpawnPoint : public SpawnObject {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void SetManager(SpawnManager* manager) override { m_pManager = manager; }
    void Place(CharacterBase* character, Vector3* position, Rotation* rotation, int32_t* pose) override;
    bool Release(SpawnManager* manager, int32_t force) override;
};

class SpawnManager : public BaseVirtual {
public:
    // UpdateWave results.
    static constexpr int32_t kWaveIdle = 1;
    static constexpr int32_t kWaveDeployStarted = 2;
    static constexpr int32_t kWaveDeploying = 4;
    static constexpr int32_t kWaveReleased = 5;
    static constexpr int32_t kWaitingSlots = 24;

    SpawnManager() : BaseVirtual(0) {}
    ~SpawnManager() override;
    SpawnManager(const SpawnManager&) = delete;
    SpawnManager& operator=(const SpawnManager&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // 220 with byte 0 makes this manager's group its team's current one.
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    void Bind(Team* team, int32_t groupIndex) {
        m_pTeam = team;
        m_GroupIndex = groupIndex;
    }
    void CollectSpawnObjects();
    void Reset();
    void ResetTimers();
    void SpawnPlayer(CharacterBase* character);
    int32_t UpdateWave();
    void RemovePlayer(CharacterBase* character);
    void NotifySpawnObjects(int32_t force);

    StringHandle GetName() const { return m_hName; }
    bool IsActive() const { return m_Active != 0; }
    bool IsArmed() const { return m_Armed != 0; }
    void SetArmed(bool armed) { m_Armed = armed ? 1 : 0; }
    void SetActive(bool active) { m_Active = active ? 1 : 0; }
    Team* GetTeam() const { return m_pTeam; }
    int32_t GetGroupIndex() const { return m_GroupIndex; }
    // The character waiting in a slot 0-23, or null.
    CharacterBase* GetWaiting(int32_t index) const;
    int32_t GetSpawnObjectCount() const { return m_SpawnObjects.m_nCount; }
    SpawnObject* GetSpawnObject(int32_t index) const;
    // MID_PLAYER_STATUS to the character's client, when it has one.
    void SendStatus(CharacterBase* character, uint8_t status);

    int32_t m_Active = 0;
    int32_t m_InitialActive = 0;
    StringHandle m_hName = nullptr;
    StringHandle m_hStartTrigger = nullptr;
    StringHandle m_hEndTrigger = nullptr;
    Team* m_pTeam = nullptr;
    int32_t m_GroupIndex = -1;
    int32_t m_Armed = 1;
    int32_t m_Waiting = 0;
    LinkedList m_SpawnObjects;
    GameTimer m_WaveTimer;
    GameTimer m_DeployTimer;
    GameTimer m_CountdownTimer;
    int32_t m_Time = 30;
    int32_t m_DeployTime = 15;
    CharacterBase* m_WaitingPlayers[kWaitingSlots] = {};

    // Held by one of the manager's points or seated in one of its vehicles.
    bool IsPlaced(const CharacterBase* character) const;

private:
    // The deploy phase's release of every ready character (force 0).
    void ReleaseReady();
    void TellWait(CharacterBase* character, SpawnObject* object);
    SpawnObject* PlaceOnFreeObject(CharacterBase* character);
};

extern ClassDefinition g_ClassDef_StartPoint;
extern ClassDefinition g_ClassDef_SpawnObject;
extern ClassDefinition g_ClassDef_SpawnPoint;
extern ClassDefinition g_ClassDef_SpawnManager;
