#include "object/path_tables.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

bool PathTable::Allocate(int32_t n, uint16_t fill) {
    Free();
    if (n <= 0) return n == 0;
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(n);
    m_pEntries = new (std::nothrow) uint16_t[count];
    if (!m_pEntries) return false;
    std::fill(m_pEntries, m_pEntries + count, fill);
    m_Rows = m_Columns = n;
    return true;
}

void PathTable::Free() {
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_Rows = m_Columns = 0;
}

namespace {

// Distances at or above this are "unreachable" in the 16-bit tables.
constexpr uint32_t kUnreachable = 0xFFFF;

// Links as lists: per node its neighbours with their costs, ascending.
struct LinkLists {
    std::vector<uint32_t> start;  // per node, its first entry; one more closes the last
    std::vector<uint32_t> node;
    std::vector<uint16_t> cost;
};

// Out-lists (row by row) or in-lists (column by column), without the diagonal.
void MakeLists(const PathTable& links, bool incoming, LinkLists* out) {
    const int32_t n = links.Rows();
    const uint16_t* entries = links.Entries();
    out->start.assign(static_cast<size_t>(n) + 1, 0);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c)
            if (r != c && entries[static_cast<size_t>(r) * n + c] != kNoPath) ++out->start[(incoming ? c : r) + 1];
    for (int32_t i = 0; i < n; ++i) out->start[i + 1] += out->start[i];
    out->node.resize(out->start[n]);
    out->cost.resize(out->start[n]);
    std::vector<uint32_t> fill(out->start.begin(), out->start.end() - 1);
    // Rows in increasing order, so every list comes out ascending.
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            const uint16_t cost = entries[static_cast<size_t>(r) * n + c];
            if (r == c || cost == kNoPath) continue;
            const uint32_t at = fill[incoming ? c : r]++;
            out->node[at] = static_cast<uint32_t>(incoming ? r : c);
            out->cost[at] = cost;
        }
}

// One source's shortest distances, cut at kUnreachable: the row W[a][*].
void Distances(const LinkLists& out, int32_t source, std::vector<uint32_t>* dist,
               std::vector<std::pair<uint32_t, uint32_t>>* heap) {
    std::fill(dist->begin(), dist->end(), kUnreachable);
    auto later = [](const std::pair<uint32_t, uint32_t>& a, const std::pair<uint32_t, uint32_t>& b) {
        return a.first > b.first;
    };
    heap->clear();
    (*dist)[source] = 0;
    heap->push_back({0, static_cast<uint32_t>(source)});
    while (!heap->empty()) {
        std::pop_heap(heap->begin(), heap->end(), later);
        const auto [d, node] = heap->back();
        heap->pop_back();
        if (d != (*dist)[node]) continue;  // a stale entry
        for (uint32_t i = out.start[node]; i < out.start[node + 1]; ++i) {
            const uint32_t next = out.node[i];
            const uint32_t via = d + out.cost[i];
            if (via >= (*dist)[next]) continue;  // also keeps every distance below kUnreachable
            (*dist)[next] = via;
            heap->push_back({via, next});
            std::push_heap(heap->begin(), heap->end(), later);
        }
    }
}

}  // namespace

bool BuildRouteTable(const PathTable& links, PathTable* routes) {
    const int32_t n = links.Rows();
    if (routes->Rows() != n || links.Columns() != n) return false;
    LinkLists out, in;
    std::vector<uint32_t> dist;
    std::vector<std::pair<uint32_t, uint32_t>> heap;
    // A dense graph of many nodes needs lists of up to N x N links: running
    // out of memory refuses the graph instead of ending the server.
    try {
        MakeLists(links, false, &out);
        MakeLists(links, true, &in);
        dist.resize(static_cast<size_t>(n));
        heap.reserve(out.node.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }

    for (int32_t a = 0; a < n; ++a) {
        Distances(out, a, &dist, &heap);
        uint16_t* row = routes->Entries() + static_cast<size_t>(a) * n;
        for (int32_t b = 0; b < n; ++b) {
            const uint32_t target = dist[b];
            if (target >= kUnreachable) {
                row[b] = kNoPath;
                continue;
            }
            if (b == a) {
                row[b] = static_cast<uint16_t>(a);
                continue;
            }
            // The largest neighbour k of b with W[a][k] + L[k][b] = W[a][b].
            uint16_t found = kNoPath;
            for (uint32_t i = in.start[b + 1]; i-- > in.start[b];) {
                const uint32_t k = in.node[i];
                if (dist[k] < kUnreachable && dist[k] + in.cost[i] == target) {
                    found = static_cast<uint16_t>(k);
                    break;
                }
            }
            row[b] = found;
        }
    }
    return true;
}

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);

}  // namespace

void PathCacheCrc::Update(const uint8_t* data, size_t size) {
    uint32_t crc = m_State;
    for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xFFu];
    m_State = crc;
}

uint32_t PathCacheChecksum(const uint8_t* data, size_t size) {
    PathCacheCrc crc;
    crc.Update(data, size);
    return crc.Value();
}
