// The life-signs detector on the client: the level's life-sign nodes, and the
// detector's data (every client's detector, the local charge and the frame's
// table of what the scans found, which the HUD draws).
#pragma once

#include <cstdint>

#include "common/lsd_data_base.h"
#include "platform/engine/engine_types.h"

class CharacterBase;
class PlayerClient;

// One "lsdNode" of the level.
struct LSDNode {
    int32_t m_Index = -1;  // -1 unset
    ObjectHandle m_hObject = nullptr;
    int32_t m_Active = 0;
    StringHandle m_hTeamName = nullptr;  // owned copy
    int32_t m_Team = -1;                 // -1 unknown or none
    StringHandle m_hLabel = nullptr;     // owned copy
    int32_t m_ResolvePending = 1;
};

// One module-wide list, filled from the world's objects before a world loads
// and emptied when it is left; the server binds its nodes by their index.
class LSDNodeList {
public:
    static constexpr int32_t kCapacity = 36;

    // Takes copies of both strings; beyond the capacity the node is refused
    // with a console line.
    static void Add(StringHandle team, StringHandle label);
    // Each pending node looks its team name up once.
    static void ResolveTeams();
    // A node at or beyond the count binds nothing.
    static void BindObject(int32_t node, ObjectHandle object);
    static void BindObjectInactive(int32_t node, ObjectHandle object);
    static void OnObjectRemove(ObjectHandle object);
    // Strings freed, every entry unset, count 0.
    static void Clear();
    // Null at or beyond the count.
    static const LSDNode* GetNode(int32_t node);
    static int32_t Count() { return s_Count; }

private:
    static void Bind(int32_t node, ObjectHandle object, int32_t active);
    static inline LSDNode s_Nodes[kCapacity];
    static inline int32_t s_Count = 0;
};

// One detection of the detector's frame: a character or a node.
struct LSDDetection {
    int32_t active = 0;   // found this frame
    int32_t kind = 0;     // 0 own team, 1 enemy, 2 allied or no team
    float alpha = 0.0f;   // how strongly it shows, 0-1 (nodes: 0)
    char label[64] = {};  // empty: no label
    Vector3 position;
};

// A client's detector: kind 2 held (value = scan mode), 1 put away, 0 none.
struct LSDPair {
    int32_t kind = 0, value = 0;
};

// The one detector record of the module. Entries 0-35 of the frame's table
// are the characters by client index, 36-71 the nodes by list position.
class LSDData : public LSDDataBase {
public:
    static constexpr int32_t kCharacterCount = 36;
    static constexpr int32_t kNodeCount = LSDNodeList::kCapacity;
    static constexpr int32_t kDetectionCount = kCharacterCount + kNodeCount;
    static constexpr int32_t kModeCount = 3;
    static constexpr float kFullCharge = 100.0f;

    // Filter bits: 1 own and allied team, 2 other teams, 4 no team; 8 the
    // HUD's waypoints. Charge per second; range in world units, on the ground
    // plane; the cosine of the cone's half angle.
    struct Mode {
        int32_t filter;
        float chargeRate;
        float range;
        float coneCosine;
    };
    // A stored mode comes from a message as sent: outside 0-2 it is held to 0-2 here.
    static const Mode& ModeRow(int32_t mode);

    // What the HUD reads. An inactive entry outside 0-71; null outside 0-71.
    static const LSDDetection& GetDetection(int32_t index);
    static LSDDetection* EditDetection(int32_t index);
    // The local client's pair (a spare one while the local client is unknown).
    static LSDPair GetLocalPair();
    static void SetLocalPair(const LSDPair& pair);
    static const Vector3& GetPosition() { return s_The.m_Position; }
    static void SetPosition(const Vector3& position) { s_The.m_Position = position; }
    static float GetCharge() { return s_The.m_Charge; }
    static void SetCharge(float charge) { s_The.m_Charge = charge; }
    static int32_t GetLocalClient() { return s_The.m_LocalClient; }
    // Back to the start-up state: no local client, no detectors, nothing
    // found, a full charge.
    static void ResetRecorded();

    // Every client's detector, as the messages give it.
    static void Clear();
    static void SetKind(int32_t index, int32_t kind);
    static void SetValue(int32_t index, int32_t value);
    static void SetLocalClient(int32_t index);
    // A detector in hand is put away in the records (no message); others stay.
    static void PutAway(int32_t index);

    // The local detector: taken in hand (2) or put away (1), told to the server.
    static void SetLocalSourceQueryType(int32_t type);
    // The next scan mode (down: the one before), stored and sent.
    static void CycleScanMode(int32_t down);
    static void SendScanMode(int32_t mode);
    static void SetFullLevel();

    // The frame: the charge, then every scanner's scan into the table.
    static void Think();
    // One scanner's scan with the filter and cone of `row` and the range of its own mode.
    static void ScanFrom(int32_t row, PlayerClient* local, CharacterBase* scanner);

    static LSDData& The() { return s_The; }

private:
    LSDData() = default;
    static LSDData s_The;

    // Null while the local client is unknown.
    Entry* LocalEntry();

    LSDDetection m_Detections[kDetectionCount];
    LSDPair m_NoClientPair;
    Vector3 m_Position;
    int32_t m_LocalClient = -1;
    bool m_NoClientReported = false;  // the missing client is reported once, not every frame
    float m_Charge = kFullCharge;
};

// Straight up from the point the first surface that stops a sky test is open sky.
bool IsPointUnderSky(const Vector3& point);
