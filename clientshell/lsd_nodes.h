// The life-signs node list and the client's life-signs data (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

class LSDNodeList {
public:
    void ResolveTeams() { ClientSeamTrace("LSDNodeList::ResolveTeams"); }
    static void Add(StringHandle team, StringHandle label) {
        ClientSeamTracef("LSDNodeList::Add %d %d", team ? 1 : 0, label ? 1 : 0);
    }
    static void Clear() { ClientSeamTrace("LSDNodeList::Clear"); }
    static void BindObject(uint8_t node, ObjectHandle object) {
        ClientSeamTracef("LSDNodeList::BindObject %u %d", node, object ? 1 : 0);
    }
    static void BindObjectInactive(uint8_t node, ObjectHandle object) {
        ClientSeamTracef("LSDNodeList::BindObjectInactive %u %d", node, object ? 1 : 0);
    }
    static void OnObjectRemove(ObjectHandle) { ClientSeamTrace("LSDNodeList::OnObjectRemove"); }
};

// One detection of the detector's frame: a character or a node.
struct LSDDetection {
    int32_t active = 0;
    int32_t kind = 0;     // 0 own team, 1 enemy, 2 allied or no team
    float alpha = 0.0f;   // how strongly it shows, 0-1
    char label[64] = {};  // empty: no label
    Vector3 position;
};

// A client's detector: kind 2 held (value = scan mode), 1 put away, 0 none.
struct LSDPair {
    int32_t kind = 0, value = 0;
};

// The detector's kind and value of every client index, and what the HUD
// draws of its scan: 36 character and 36 node detections, the local pair,
// the detector's position and its charge. The scan itself comes later; until
// then the reads are recorded values (none active, charge 100) tests fill.
class LSDData {
public:
    static constexpr int32_t kDetectionCount = 72;

    // An inactive entry outside 0-71.
    static const LSDDetection& GetDetection(int32_t index) {
        static const LSDDetection none;
        return index >= 0 && index < kDetectionCount ? s_Detections[index] : none;
    }
    // Null outside 0-71.
    static LSDDetection* EditDetection(int32_t index) {
        return index >= 0 && index < kDetectionCount ? &s_Detections[index] : nullptr;
    }
    static const LSDPair& GetLocalPair() { return s_LocalPair; }
    static void SetLocalPair(const LSDPair& pair) { s_LocalPair = pair; }
    static const Vector3& GetPosition() { return s_Position; }
    static void SetPosition(const Vector3& position) { s_Position = position; }
    static float GetCharge() { return s_Charge; }
    static void SetCharge(float charge) { s_Charge = charge; }
    // Back to no detections, no detector and a full charge.
    static void ResetRecorded() {
        for (LSDDetection& entry : s_Detections) entry = LSDDetection();
        s_LocalPair = LSDPair();
        s_Position = Vector3();
        s_Charge = 100.0f;
    }

    static void Clear() { ClientSeamTrace("LSDDataBase::Clear"); }
    static void SetKind(int32_t index, int32_t kind) { ClientSeamTracef("LSDDataBase::SetKind %d %d", index, kind); }
    static void SetValue(int32_t index, int32_t value) {
        ClientSeamTracef("LSDDataBase::SetValue %d %d", index, value);
    }
    static void SetLocalClient(int32_t index) { ClientSeamTracef("LSDData::SetLocalClient %d", index); }
    static void Think() {}
    // The detector taken in hand (2) or put away (1); its fire (0) and throw (1) inputs step the scan mode.
    static void SetLocalSourceQueryType(int32_t type) { ClientSeamTracef("LSDData::SetLocalSourceQueryType %d", type); }
    static void CycleScanMode(int32_t down) { ClientSeamTracef("LSDData::CycleScanMode %d", down); }
    static void SetFullLevel() { ClientSeamTrace("LSDData::SetFullLevel"); }

private:
    static inline LSDDetection s_Detections[kDetectionCount];
    static inline LSDPair s_LocalPair;
    static inline Vector3 s_Position;
    static inline float s_Charge = 100.0f;
};
