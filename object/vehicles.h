// Vehicles: scenery that drives or flies along a path of nodes, the nodes
// themselves, and the solid stand-in a parked vehicle leaves behind.
#pragma once

#include <cstdint>
#include <vector>

#include "object/base_virtual.h"
#include "object/script_animate.h"

// Property and name helpers both vehicle kinds share.
namespace vehicle_util {
StringHandle NewName(const char* text);     // null for an empty text
void FreeName(StringHandle* handle);        // frees and clears
// A file name property replaces the default only when it names something.
void ReadFileProp(const char* name, char (&out)[ObjectCreateRecord::kNameSize]);
const char* TextOf(StringHandle handle);    // "" for none
Vector3 Normalised(const Vector3& v);       // zero stays zero
}  // namespace vehicle_util

namespace VehiclePath {
// The uniform cubic B-spline point of the four control points at t in 0..1.
Vector3 Evaluate(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t);
}  // namespace VehiclePath

// Kinds of the "VehicleType" property; anything unknown stays ground.
enum VehicleKind : uint8_t { VEHICLE_GROUND = 0, VEHICLE_HELICOPTER = 1, VEHICLE_PLANE = 2 };
uint8_t VehicleKindOf(const char* text);
// Blending factor per step toward the target attitude.
float VehicleBlendFactor(uint8_t kind);
// The rotation looking along the direction with y up.
Rotation VehicleLookRotation(const Vector3& direction);
// A helicopter's nose tilt by the leg's slope and its heading along the leg.
void HelicopterAngles(const Vector3& direction, float* pitch, float* heading);
// A helicopter's attitude for a leg along the direction: nose tilt by slope,
// heading along the leg, and the roll given (the last leg passes level = true).
Rotation HelicopterAttitude(const Vector3& direction, float roll, bool level);
// The signed turn between two directions seen from above; 0 when either is vertical.
float HorizontalTurn(const Vector3& from, const Vector3& to);

// The editor's choices of "VehicleType", shared by Vehicle and SpawnVehicle.
class VehicleTypePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char* dllName, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override;
};

class VehicleNode : public BaseVirtual {
public:
    static constexpr uint32_t kNameCompare = 32;  // a link also takes a node whose name cut to this is the next name

    ~VehicleNode() override;
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    // Links this node to every node named by its next-node name, and onward.
    // A node already linked by this call is not followed again, so chains
    // that loop or share names end.
    void LinkNext();
    // The node of exactly that whole name among the inactive nodes; the last match wins.
    static VehicleNode* FindByName(const char* name);
    const char* NameText() const;

    Vector3 m_Pos;
    Rotation m_Rot;
    float m_Time = 1.0f;
    StringHandle m_hNextName = nullptr;
    StringHandle m_hName = nullptr;
    VehicleNode* m_pPrev = nullptr;
    VehicleNode* m_pNext = nullptr;
};

// The invisible solid stand-in of a parked vehicle of the attach name.
class SpawnVehicleFake : public BaseVirtual {
public:
    SpawnVehicleFake() : BaseVirtual(2) {}
    ~SpawnVehicleFake() override;
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    const char* GetAttachName() const;
    void SetSolid(bool on);
    void ClearSolid() { SetSolid(false); }
    void SetPosition(const Vector3& pos);
    void SetRotation(const Rotation& rot);
    // The proxy whose attach name is exactly the name, or null.
    static SpawnVehicleFake* FindFor(const char* vehicleName);

    StringHandle m_hAttachName = nullptr;
    Vector3 m_Pos;
    Rotation m_Rot;
};

// Shared by Vehicle and SpawnVehicle: a character that touches or is crushed
// by a vehicle dies.
void VehicleRunOver(ObjectHandle other);
// The vehicle's looped sound switched on or off on every client, or on the
// one client given (nothing without a key).
void VehicleSendSound(int32_t key, bool on, ClientHandle client = nullptr);

class Vehicle : public BaseVirtual {
public:
    Vehicle();
    ~Vehicle() override;
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnCrush(ObjectHandle other) override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;
    virtual void FreeNames();

    void BuildPath();
    void StartMove(float speed);
    void Step();
    void EndOfPath();
    void ResetToStart();
    // The sampled path, from the first path node.
    std::vector<VehicleNode*> SampledNodes() const;

    ScriptAnimTarget m_AnimTarget;
    Vector3 m_StartPos;
    Rotation m_StartRot;
    float m_PathLength = 0.0f;
    float m_InitialDelay = 1.0f;
    float m_IntervalDelay = 1.0f;
    float m_NextStartTime = 0.0f;
    VehicleNode* m_pFirstNode = nullptr;
    VehicleNode* m_pHead = nullptr;
    SpawnVehicleFake* m_pFake = nullptr;
    StringHandle m_hPathName = nullptr;
    StringHandle m_hSoundName = nullptr;
    Vector3 m_CurPos;
    Vector3 m_InterpPos;
    Vector3 m_LegStart;
    Vector3 m_LegEnd;
    Vector3 m_LegDir;
    Vector3 m_PrevLegDir;
    Rotation m_CurRot;
    Rotation m_TargetRot;
    int32_t m_Moving = 0;
    int32_t m_FloorHugging = 0;
    int32_t m_PathBuilt = 0;
    int32_t m_IsAModel = 0;
    int32_t m_UsePathTimes = 0;
    int32_t m_FakeNotPlaced = 1;
    float m_StepFraction = 0.0f;
    float m_Progress = 0.0f;
    float m_TotalSteps = 0.0f;
    float m_Speed = 0.0f;
    float m_LastStepTime = 0.0f;
    float m_StepCarry = 0.0f;
    float m_SoundRadius = 20000.0f;
    uint8_t m_Type = VEHICLE_GROUND;
    int32_t m_Key = -1;
    int32_t m_UseTwoSounds = 0;
    uint8_t m_WaitForTrigger = 0;
    uint8_t m_HideUntilTriggered = 0;
    uint8_t m_Triggered = 0;
    uint8_t m_PauseAfterMove = 0;
    uint8_t m_NoRun = 0;  // its path or speed gives no run (said once)

private:
    float LegFraction(const VehicleNode* timed, float legLength) const;
    void AimLeg(const VehicleNode* end, const VehicleNode* stored, bool firstLeg);
    void SetHidden(bool hidden);
};

extern ClassDefinition g_ClassDef_VehicleNode;
extern ClassDefinition g_ClassDef_SpawnVehicleFake;
extern ClassDefinition g_ClassDef_Vehicle;
