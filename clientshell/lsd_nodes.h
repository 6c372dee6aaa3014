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

// The detector's kind and value of every client index.
class LSDData {
public:
    static void Clear() { ClientSeamTrace("LSDDataBase::Clear"); }
    static void SetKind(int32_t index, int32_t kind) { ClientSeamTracef("LSDDataBase::SetKind %d %d", index, kind); }
    static void SetValue(int32_t index, int32_t value) {
        ClientSeamTracef("LSDDataBase::SetValue %d %d", index, value);
    }
    static void SetLocalClient(int32_t index) { ClientSeamTracef("LSDData::SetLocalClient %d", index); }
    static void Think() {}
    static void SetFullLevel() { ClientSeamTrace("LSDData::SetFullLevel"); }
};
