// The level's waypoint graph: nodes, direct link costs, all-pairs routes,
// checkpoint records and hostage hiding places, made from the level's
// waypoint objects or read from the level's path cache file, and kept in one
// module-wide object until the next world loads. Engine thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "object/path_tables.h"
#include "object/waypoints.h"
#include "platform/engine/engine_types.h"

// One node: the waypoint's position (y up), radius and PATHNODE_* flags.
struct PathNode {
    float m_X = 0.0f, m_Y = 0.0f, m_Z = 0.0f;
    float m_Radius = 0.0f;
    uint32_t m_Flags = 0;
};

// A checkpoint or sniper nest. The two handles are run-time values: the file
// carries 32-bit words in their place, written as they stand and never used
// as handles; level start resolves the handles again.
struct CheckpointRecord {
    Vector3 m_Pos;
    Rotation m_Rotation;    // the facing to take there
    float m_Radius = 0.0f;
    float m_Weight = 0.0f;  // the selection weight
    float m_WaitTime = 0.0f;
    int32_t m_Node = 0;
    int32_t m_Team = -2;    // -2: the level has no team
    uint32_t m_ObjectiveWord = 0;  // the file's objective field
    uint32_t m_NameWord = 0;       // the file's name field (not in sniper nests)
    ObjectHandle m_hObjective = nullptr;
    StringHandle m_hName = nullptr;  // the waypoint's name; sniper nests have none
    // The waypoint's objective link: the objective is found again by it at a
    // level start that meets the waypoint no more (a round restart makes the
    // objectives anew). Not in the file.
    std::string m_ObjectiveLink;
};

// A route record, carried as the file holds it: nothing makes or reads them.
struct RouteRecord {
    static constexpr size_t kSize = 532;
    uint8_t m_Bytes[kSize] = {};
};

struct HideSpot {
    Vector3 m_Pos;
    Rotation m_Rotation;
};

class aiPathCache {
public:
    // The file's version field: the float 8.77, exactly.
    static constexpr float kVersion = 8.77f;
    // FindNearestNode leaves out nodes more than this above or below the position.
    static constexpr float kNearestHeightLimit = 132.0f;
    // Record sizes in the file.
    static constexpr uint32_t kNodeBytes = 20;
    static constexpr uint32_t kCheckpointBytes = 56;
    static constexpr uint32_t kSniperNestBytes = 52;
    static constexpr uint32_t kHeaderBytes = 28;

    aiPathCache() = default;
    ~aiPathCache();
    aiPathCache(const aiPathCache&) = delete;
    aiPathCache& operator=(const aiPathCache&) = delete;

    // The module's graph: made and loaded or computed once per world.
    static void Create(const char* worldName);
    static void Free();
    // A new session reports a cache file it cannot write again.
    static void ForgetWriteFailure();
    static aiPathCache* Get() { return s_pGraph; }
    // Removes every waypoint (and route) object still in the world.
    static void RegisterNodes();
    // The graph's sight test between two points: world geometry and world
    // models (doors, windows) stop it; characters, items and volumes do not.
    // Links and the nearest-node search use it.
    static bool SegmentClear(const Vector3& from, const Vector3& to);

    // Reads "kestrane\<world>.AI" when it is valid for the checksum of
    // "kestrane\<world>.DAT" (the world file in the game's resource tree),
    // else computes the graph and writes the file. The first file of a
    // session that cannot be written is reported on the console.
    void Load(const char* worldName);
    // True when the whole file was read, matches the checksum and is sound;
    // else the graph is left empty.
    bool LoadFile(std::FILE* file, uint32_t checksum);
    bool SaveFile(std::FILE* file, uint32_t checksum) const;
    // Builds nodes, records and tables from the world's waypoints; false (and
    // no graph) above kMaxPathNodes waypoints or when memory runs out.
    bool ComputePaths();
    // Level start: records resolved against the world again, waypoints
    // removed, hiding places collected, shuffled and removed.
    void BuildGraph();
    void Clear();

    // The nearest node to the position within the radius, not a ladder, at
    // most kNearestHeightLimit above or below, preferring one the position
    // sees; -1 for none.
    int32_t FindNearestNode(float x, float y, float z, float searchRadius);
    uint64_t NearestQueryCount() const { return m_NearestQueries; }  // FindNearestNode calls, for the benchmarks
    // Routes entry [row][column]: with (goal, current), the next node to walk
    // to; -1 for an index out of range or no route.
    int32_t NextHop(int32_t row, int32_t column) const;
    const PathNode* GetNode(int32_t index) const;  // null out of range
    // A record of the team whose objective is the given one or none (sniper
    // nests the same), or of the team without an objective (NPC checkpoints),
    // drawn uniformly; its node, with its wait time and facing. -1 and a wait
    // time of 0 when none is eligible.
    int32_t PickBotCheckpoint(int32_t team, ObjectHandle objective, float* waitTime, Rotation* rotation);
    int32_t PickSniperNest(int32_t team, ObjectHandle objective, float* waitTime, Rotation* rotation);
    int32_t PickNpcCheckpoint(int32_t team, float* waitTime, Rotation* rotation);
    int32_t FindNpcCheckpointOfObject(ObjectHandle object, float* waitTime, Rotation* rotation) const;
    // The node of the first NPC checkpoint of that waypoint name; -1 for none.
    int32_t FindNodeOfObject(StringHandle name) const;
    // The next hiding place, or null once all are handed out.
    const HideSpot* NextHideSpot();

    int32_t NodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    const std::vector<CheckpointRecord>& Records(int32_t kind) const { return m_Records[kind]; }
    const std::vector<RouteRecord>& RouteRecords() const { return m_RouteRecords; }
    int32_t HideSpotCount() const { return static_cast<int32_t>(m_HideSpots.size()); }
    const PathTable& Links() const { return m_Links; }
    const PathTable& Routes() const { return m_Routes; }

private:
    int32_t Pick(int32_t kind, int32_t team, bool anyObjective, ObjectHandle objective, float* waitTime,
                 Rotation* rotation);
    bool ReadBody(std::FILE* file, int32_t counts[5]);
    bool IsSound() const;
    void ComputeLinks();
    void ComputeWeights();
    void CollectHideSpots();

    static inline aiPathCache* s_pGraph = nullptr;
    static inline bool s_bWriteFailureReported = false;

    std::vector<PathNode> m_Nodes;
    PathTable m_Links;
    PathTable m_Routes;
    std::vector<CheckpointRecord> m_Records[kCheckpointKindCount];  // bot checkpoints, NPC checkpoints, sniper nests
    std::vector<RouteRecord> m_RouteRecords;
    std::vector<HideSpot> m_HideSpots;
    int32_t m_HideSpotCursor = 0;
    std::vector<StringHandle> m_NameHandles;  // made by BuildGraph, freed by Clear
    std::vector<std::pair<float, int32_t>> m_Candidates;  // FindNearestNode's second search
    uint64_t m_NearestQueries = 0;
};
