// The waypoint graph's all-pairs steps exactly as the level's rules state
// them, kept as the oracle for the fast construction: the relaxation over
// every intermediate k, then every i and j, on a 16-bit work table, and the
// route rule that tries every node k for every pair. Cubic in N: for tests
// and benchmarks only.
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace kntest
