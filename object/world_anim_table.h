// Per-item model offsets used when an item is attached to a character, read
// from "kestrane\attributes\worldanims.txt" and indexed by item id 0-126.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

struct WorldAnimEntry {
    Vector3 m_Pos;
    Rotation m_Rot;  // x, y, z, w; identity by default
    uint32_t m_Unused = 0;
};

class WorldAnimTable {
public:
    static constexpr int32_t kEntryCount = 127;
    static constexpr const char* kFileName = "kestrane\\attributes\\worldanims.txt";

    // Every position zero and every rotation the identity.
    static void Reset();
    // Reads the file over the current entries; a missing file or another
    // version leaves them as they are, with a console line.
    static void Load();
    // The entry of an item id; null outside 0-126.
    static const WorldAnimEntry* Get(int32_t id);

private:
    static WorldAnimEntry s_Entries[kEntryCount];
};
