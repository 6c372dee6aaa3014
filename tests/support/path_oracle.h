// The waypoint graph's steps exactly as the level's rules state them, kept as
// oracles for the fast forms: the relaxation over every intermediate k, then
// every i and j, on a 16-bit work table; the route rule that tries every node
// k for every pair (both cubic in N); and the nearest-node search whose
// second pass tests the sight of every candidate. For tests and benchmarks only.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "object/path_cache.h"
#include "object/path_tables.h"

namespace kntest {

// The work table: the link costs relaxed through every node in turn.
inline std::vector<uint16_t> LiteralWorkTable(const PathTable& links) {
    const int32_t n = links.Rows();
    const size_t size = static_cast<size_t>(n);
    std::vector<uint16_t> work(links.Entries(), links.Entries() + size * size);
    for (size_t k = 0; k < size; ++k)
        for (size_t i = 0; i < size; ++i) {
            const uint32_t ik = work[i * size + k];
            if (ik == kNoPath) continue;
            for (size_t j = 0; j < size; ++j) {
                const uint32_t kj = work[k * size + j];
                if (kj != kNoPath && ik + kj < work[i * size + j]) work[i * size + j] = static_cast<uint16_t>(ik + kj);
            }
        }
    return work;
}

// The route table from the work table: for each pair the last k whose link
// into b completes a cheapest path.
inline void LiteralRoutes(const PathTable& links, const std::vector<uint16_t>& work, PathTable* routes) {
    const int32_t n = links.Rows();
    const size_t size = static_cast<size_t>(n);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b) {
            const uint32_t cost = work[a * size + b];
            uint16_t& entry = routes->At(a, b);
            entry = kNoPath;
            if (cost == kNoPath) continue;
            if (cost == 0 && a == b) {
                entry = static_cast<uint16_t>(a);
                continue;
            }
            for (int32_t k = 0; k < n; ++k)
                if (k != b && uint32_t{links.At(k, b)} + work[a * size + k] == cost) entry = static_cast<uint16_t>(k);
        }
}

// The nearest candidate (no ladder, at most 132 above or below, nearer than
// the radius, the first of equals); when it is out of sight, every candidate
// in sight is tested and the nearest of those kept. `tests` counts the sight tests.
inline int32_t LiteralNearestNode(const aiPathCache& graph, const Vector3& at, float radius, int* tests) {
    auto pos = [&](int32_t i) { return Vector3(graph.GetNode(i)->m_X, graph.GetNode(i)->m_Y, graph.GetNode(i)->m_Z); };
    auto candidate = [&](int32_t i, float* d) {
        const PathNode& n = *graph.GetNode(i);
        if ((n.m_Flags & PATHNODE_LADDER) || std::fabs(n.m_Y - at.y) > aiPathCache::kNearestHeightLimit) return false;
        *d = (pos(i) - at).Length();
        return *d < radius;
    };
    int32_t best = -1;
    float bestD = 0.0f, d = 0.0f;
    for (int32_t i = 0; i < graph.NodeCount(); ++i)
        if (candidate(i, &d) && (best < 0 || d < bestD)) best = i, bestD = d;
    if (best < 0) return -1;
    ++*tests;
    if (aiPathCache::SegmentClear(at, pos(best))) return best;
    best = -1;
    for (int32_t i = 0; i < graph.NodeCount(); ++i) {
        if (!candidate(i, &d)) continue;
        ++*tests;
        if (aiPathCache::SegmentClear(at, pos(i)) && (best < 0 || d < bestD)) best = i, bestD = d;
    }
    return best;
}

}  // namespace kntest
