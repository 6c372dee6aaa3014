// The level objects the AI's waypoint graph is made from: waypoints, which
// become the graph's nodes and checkpoints, and hostage hiding places. Both
// leave the world once the graph has read them.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

// Node flag bits (PathNode::m_Flags), one per waypoint property.
constexpr uint32_t PATHNODE_DOOR = 0x1;
constexpr uint32_t PATHNODE_BREAKABLE = 0x2;
constexpr uint32_t PATHNODE_COVER = 0x4;
constexpr uint32_t PATHNODE_JUMP = 0x8;
constexpr uint32_t PATHNODE_CROUCH = 0x10;
constexpr uint32_t PATHNODE_LADDER = 0x20;

// The checkpoint kinds a waypoint can carry, in the order of the graph's record arrays.
enum CheckpointKind : int32_t {
    CHECKPOINT_BOT = 0,
    CHECKPOINT_NPC = 1,
    CHECKPOINT_SNIPER_NEST = 2,
    kCheckpointKindCount = 3,
};

class aiWayPoint : public BaseVirtual {
public:
    ~aiWayPoint() override;
    void OnPrecreate(ObjectCreateRecord* record) override;

    uint32_t NodeFlags() const;
    bool IsCheckpoint(int32_t kind) const;
    bool IsAnyCheckpoint() const { return m_IsBotCheckpoint || m_IsNpcCheckpoint || m_IsSniperNest; }
    // The texts of the link names ("" when unset).
    const char* TeamLink() const;
    const char* ObjectiveLink() const;

    float m_Radius = 100.0f;
    int32_t m_IsDoor = 0;
    int32_t m_IsBreakable = 0;
    int32_t m_IsCover = 0;
    int32_t m_IsJump = 0;
    int32_t m_IsCrouch = 0;
    int32_t m_IsLadder = 0;
    int32_t m_IsBotCheckpoint = 0;
    int32_t m_IsNpcCheckpoint = 0;
    int32_t m_IsSniperNest = 0;
    StringHandle m_hNextWaypoint = nullptr;
    StringHandle m_hTeamLink = nullptr;
    StringHandle m_hObjectiveLink = nullptr;
    StringHandle m_hName = nullptr;
    float m_WaitTime = 0.0f;
    int32_t m_NodeIndex = -1;  // set when the graph numbers the waypoints
};

// A hostage's hiding place: only its position and rotation are used.
class aiHostageHide : public BaseVirtual {};

extern ClassDefinition g_ClassDef_aiWayPoint;
extern ClassDefinition g_ClassDef_aiHostageHide;
