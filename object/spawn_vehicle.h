// A transport that brings a wave of players in: its seats are spawn points
// named after it; it drives its advance path, lets the passengers out,
// drives its retreat path and waits hidden at its start for the next wave.
#pragma once

#include <cstdint>
#include <vector>

#include "object/spawning.h"

class Actor;
class PhantomGunner;
class SpawnPoint;
class SpawnVehicleFake;
class VehicleNode;

class SpawnVehicle : public SpawnObject {
public:
    static constexpr int32_t kSeats = 12;

    struct Seat {
        SpawnPoint* m_pPoint = nullptr;
        Vector3 m_Pos;
        Rotation m_Rot;
        Vector3 m_Offset;
        int32_t m_Taken = 0;
        ObjectHandle m_hOccupant = nullptr;  // a handle: a removed passenger frees its seat
        int32_t m_LetOut = 0;                // released while driving in: steps out at the drop point
    };

    SpawnVehicle();
    ~SpawnVehicle() override;
    SpawnVehicle(const SpawnVehicle&) = delete;
    SpawnVehicle& operator=(const SpawnVehicle&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnCrush(ObjectHandle other) override;

    // The spawn-object slots, in order.
    void SetManager(SpawnManager* manager) override;
    void FreeManagerName() override;
    void Start() override;
    void Place(CharacterBase* character, Vector3* position, Rotation* rotation, int32_t* pose) override;
    bool Release(SpawnManager* manager, int32_t force) override;
    void ClearHold() override;
    void ForgetCharacter(CharacterBase* character) override;
    float GetFirstTime() const override { return m_AdvanceTime; }
    float GetSecondTime() const override { return m_RetreatTime; }
    int32_t GetFlagA() const override { return m_FlagA; }  // 1 while the proxy is switched off
    int32_t GetFlagB() const override { return m_Moving; }
    bool IsReady() const override { return m_Ready != 0; }
    int32_t GetFlagC() const override { return m_Arrived; }
    bool IsOccupied() const override { return m_Loaded != 0; }

    int32_t TakenSeats() const;
    // True while the character holds one of its seats.
    bool Carries(const CharacterBase* character) const;
    int32_t SeatCount() const { return m_SeatCount; }
    PhantomGunner* Gunner() const;

    Seat m_Seats[kSeats];
    int32_t m_SeatCount = 0;
    Vector3 m_Centre;
    std::vector<VehicleNode*> m_Advance;
    std::vector<VehicleNode*> m_Retreat;
    const std::vector<VehicleNode*>* m_pRoute = nullptr;  // the path of the current or next run
    size_t m_NextNode = 0;                                 // index in it of the next node
    SpawnVehicleFake* m_pFake = nullptr;
    ModelAnim m_IdleAnim = NO_MODEL_ANIM;
    ModelAnim m_MotionAnim = NO_MODEL_ANIM;
    StringHandle m_hAdvanceName = nullptr;
    StringHandle m_hRetreatName = nullptr;
    StringHandle m_hSoundName = nullptr;
    Vector3 m_StoredPos;
    Rotation m_StoredRot;
    Vector3 m_LegStart;
    Vector3 m_LegEnd;
    Vector3 m_LegDir;
    Rotation m_CurRot;
    Rotation m_TargetRot;
    float m_StepFraction = 0.0f;
    float m_Progress = 0.0f;
    float m_LastStepTime = 0.0f;
    float m_StepCarry = 0.0f;
    float m_PathLength = 0.0f;
    float m_AdvanceTime = 0.0f;
    float m_RetreatTime = 0.0f;
    int32_t m_Direction = 1;  // 1: the next run is the advance
    uint8_t m_ReverseOnAdvance = 0;
    uint8_t m_ReverseOnRetreat = 0;
    int32_t m_FloorHugging = 0;
    int32_t m_HasGun = 1;
    uint8_t m_Type = 0;
    int32_t m_Key = -1;
    float m_SoundRadius = 20000.0f;
    float m_Alpha = 1.0f;
    int32_t m_TranslucentTexture = 0;
    ObjectHandle m_hGunner = nullptr;
    int32_t m_GiveTeam = 0;
    int32_t m_FakeNotPlaced = 1;
    int32_t m_Moving = 0;
    int32_t m_TurnBack = 0;  // told to start while on the advance: the retreat follows the arrival
    int32_t m_Arrived = 0;
    int32_t m_Loaded = 0;
    float m_LoadedTime = 0.0f;

private:
    void PlayAnim(ModelAnim anim);
    void AimLeg();
    void Step();
    void EndRun();
    void RemoveGunner();
    void FreeNames();
    void FillSeats(const std::vector<SpawnPoint*>& points);
    void FreeSeat(Seat& seat);
    void LetOut(Seat& seat, Actor* actor);
    void LetOutReleased();
    void SeatLeftOver();
};

extern ClassDefinition g_ClassDef_SpawnVehicle;
