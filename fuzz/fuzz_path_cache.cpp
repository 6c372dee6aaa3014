// Fuzzes the AI path cache file through aiPathCache::LoadFile. The target
// hands the loader the file's own stored checksum (when it is not 0), so
// mutations get past the checksum to the counts, records and tables. A file
// the loader accepts must write back to the same bytes, and every query on it
// (next hops, nodes, picks, lookups, the nearest node) must stay in range.
// Seeds (fuzz/corpus/fuzz_path_cache) are cache files of generated levels
// (tests/support/waypoint_level.h) of 4 to 25 waypoints, one with a route record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/util.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/path_cache.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

uint32_t StoredChecksum(const uint8_t* data, size_t size) {
    if (size < 8) return 1;
    const uint32_t stored = uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 | uint32_t{data[7]} << 24;
    return stored ? stored : 1;
}

// Every answer of an accepted graph names a node or none.
void Query(aiPathCache& graph, knfuzz::Digest& digest) {
    const int32_t n = graph.NodeCount();
    for (int32_t goal = -1; goal <= n; ++goal)
        for (int32_t at = -1; at <= n; ++at) {
            const int32_t hop = graph.NextHop(goal, at);
            digest.Add(hop);
            Require(hop == -1 || graph.GetNode(hop) != nullptr);
        }
    Require(graph.GetNode(n) == nullptr && graph.GetNode(-1) == nullptr);
    for (int32_t kind = 0; kind < kCheckpointKindCount; ++kind)
        for (const CheckpointRecord& record : graph.Records(kind)) {
            float wait = 0.0f;
            Rotation rotation;
            for (const int32_t node : {graph.PickBotCheckpoint(record.m_Team, nullptr, &wait, &rotation),
                                       graph.PickSniperNest(record.m_Team, nullptr, &wait, &rotation),
                                       graph.PickNpcCheckpoint(record.m_Team, &wait, &rotation)})
                Require(node == -1 || (node >= 0 && node < n));
            // Records read from a file hold no objective: every team with a record has a pick.
            if (kind == CHECKPOINT_BOT) Require(graph.PickBotCheckpoint(record.m_Team, nullptr, &wait, &rotation) >= 0);
        }
    Require(graph.FindNpcCheckpointOfObject(nullptr, nullptr, nullptr) < n);
    Require(graph.FindNodeOfObject(nullptr) < n);
    for (int32_t i = 0; i < n && i < 4; ++i) {
        const PathNode* node = graph.GetNode(i);
        const int32_t nearest = graph.FindNearestNode(node->m_X, node->m_Y, node->m_Z, 1024.0f);
        Require(nearest >= -1 && nearest < n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    static aiPathCache graph;
    static std::vector<uint8_t> copy;
    g_RandomState = RandomState();

    // The file from memory; fmemopen wants at least one byte of buffer.
    copy.assign(data, data + size);
    copy.push_back(0);
    std::FILE* file = fmemopen(copy.data(), size ? size : 1, "rb");
    Require(file != nullptr);
    if (size == 0) std::fgetc(file);  // an empty file: at its end at once
    const bool loaded = graph.LoadFile(file, StoredChecksum(data, size));
    std::fclose(file);
    knfuzz::Digest digest;
    digest.Add(loaded);
    if (!loaded) {
        Require(graph.NodeCount() == 0 && graph.Records(CHECKPOINT_BOT).empty() && graph.RouteRecords().empty());
        digest.Report(data, size);
        return 0;
    }

    char* saved = nullptr;
    size_t savedSize = 0;
    std::FILE* out = open_memstream(&saved, &savedSize);
    Require(out != nullptr && graph.SaveFile(out, StoredChecksum(data, size)));
    std::fclose(out);
    Require(savedSize == size && std::memcmp(saved, data, size) == 0);
    std::free(saved);

    Query(graph, digest);
    digest.Add(g_RandomState.x);
    graph.Clear();
    digest.Report(data, size);
    return 0;
}
