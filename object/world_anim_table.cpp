#include "object/world_anim_table.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/engine_binding.h"
#include "common/parse.h"

WorldAnimEntry WorldAnimTable::s_Entries[WorldAnimTable::kEntryCount];

namespace {

// A record's keys are looked for only inside its own section: a key it lacks
// (or a value missing at its end) leaves the default instead of taking the
// next record's value, which also passed that record's ID and lost it.
void ReadKeyedFloat(const char* key, float* out) {
    if (PARSE_FindKeyInBlock(key)) PARSE_ReadFloatInBlock(out);
}

}  // namespace

void WorldAnimTable::Reset() {
    for (WorldAnimEntry& entry : s_Entries) entry = WorldAnimEntry();
}

const WorldAnimEntry* WorldAnimTable::Get(int32_t id) {
    return id >= 0 && id < kEntryCount ? &s_Entries[id] : nullptr;
}

// A record whose ID lies outside the table, or with a number too large for a
// float, is read and dropped. The loop
// stops at the end of the file: a missing record would otherwise read as
// zeros into entry 0.
void WorldAnimTable::Load() {
    if (!PARSE_OpenFile(kFileName)) {
        g_pEngine->ConsolePrint("ERROR: worldanims.txt was not found!");
        return;
    }
    PARSE_FindKey("VERSION");
    if (PARSE_ReadFloat() != 1.0f) {
        g_pEngine->ConsolePrint("ERROR: worldanims.txt is the wrong version for this code build");
        PARSE_CloseFile();
        return;
    }
    PARSE_FindKey("NUM_WORLD_ANIMS");
    const int32_t count = PARSE_ReadInt();
    for (int32_t i = 0; i < count; ++i) {
        if (!PARSE_FindKey("WorldOffset")) {
            g_pEngine->ConsolePrint("ERROR: worldanims.txt ends after %d of %d world anims", i, count);
            break;
        }
        int32_t id = -1;
        if (PARSE_FindKeyInBlock("ID")) PARSE_ReadIntInBlock(&id);
        WorldAnimEntry read;
        ReadKeyedFloat("position.x", &read.m_Pos.x);
        ReadKeyedFloat("position.y", &read.m_Pos.y);
        ReadKeyedFloat("position.z", &read.m_Pos.z);
        ReadKeyedFloat("rotation.m_Quat[0]", &read.m_Rot.x);
        ReadKeyedFloat("rotation.m_Quat[1]", &read.m_Rot.y);
        ReadKeyedFloat("rotation.m_Quat[2]", &read.m_Rot.z);
        ReadKeyedFloat("rotation.m_Quat[3]", &read.m_Rot.w);
        if (id < 0 || id >= kEntryCount) {
            g_pEngine->ConsolePrint("ERROR: worldanims.txt ID %d is outside 0-%d; entry skipped", id, kEntryCount - 1);
            continue;
        }
        const float numbers[] = {read.m_Pos.x, read.m_Pos.y, read.m_Pos.z, read.m_Rot.x,
                                 read.m_Rot.y, read.m_Rot.z, read.m_Rot.w};
        if (!std::all_of(std::begin(numbers), std::end(numbers), [](float v) { return std::isfinite(v); })) {
            g_pEngine->ConsolePrint("ERROR: worldanims.txt ID %d has a number out of range; entry skipped", id);
            continue;
        }
        s_Entries[id].m_Pos = read.m_Pos;
        s_Entries[id].m_Rot = read.m_Rot;
    }
    PARSE_CloseFile();
}
