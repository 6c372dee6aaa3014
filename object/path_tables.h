// The waypoint graph's tables without the engine: the route table built from
// the link costs, and the checksum the path cache file keeps of the level.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry of "no link", "unreachable" and "no route" in the 16-bit tables.
constexpr uint16_t kNoPath = 0xFFFF;
// The most nodes a graph may have: above it the tables (2 x N x N entries of
// 16 bits) would outgrow what a level can use.
constexpr int32_t kMaxPathNodes = 8192;

// An N x N table of 16-bit entries, row-major (entry [r][c] at r x columns + c).
class PathTable {
public:
    PathTable() = default;
    ~PathTable() { Free(); }
    PathTable(const PathTable&) = delete;
    PathTable& operator=(const PathTable&) = delete;

    // A square table of `n` rows, every entry `fill`; false (and empty) when memory runs out.
    bool Allocate(int32_t n, uint16_t fill);
    void Free();

    uint16_t* Entries() { return m_pEntries; }
    const uint16_t* Entries() const { return m_pEntries; }
    int32_t Rows() const { return m_Rows; }
    int32_t Columns() const { return m_Columns; }
    uint16_t At(int32_t row, int32_t column) const { return m_pEntries[Index(row, column)]; }
    uint16_t& At(int32_t row, int32_t column) { return m_pEntries[Index(row, column)]; }

private:
    size_t Index(int32_t row, int32_t column) const {
        return static_cast<size_t>(row) * static_cast<size_t>(m_Columns) + static_cast<size_t>(column);
    }

    uint16_t* m_pEntries = nullptr;
    int32_t m_Rows = 0;
    int32_t m_Columns = 0;
};

// Fills `routes` (N x N) from the link costs `links` (N x N, 0 on the
// diagonal, kNoPath without a link): entry [a][b] is the node before b on a
// cheapest path from a to b, the largest such node where several are;
// [a][a] = a; kNoPath where b cannot be reached or only at a cost of 65535
// or more. The same bytes as the all-pairs relaxation over a 16-bit work
// table followed by the route rule over every node, without either's cubic
// time: one shortest-path search per source over the link lists. Calls no
// engine. False when memory runs out (routes untouched).
bool BuildRouteTable(const PathTable& links, PathTable* routes);

// The checksum of the level's world file: the reflected CRC-32 table applied
// most-significant byte first, starting at 0xFFFFFFFF and complemented at the
// end (not the standard CRC-32: "abc" gives 0x01DB4402, no bytes give 0).
class PathCacheCrc {
public:
    void Update(const uint8_t* data, size_t size);
    uint32_t Value() const { return ~m_State; }

private:
    uint32_t m_State = 0xFFFFFFFFu;
};

uint32_t PathCacheChecksum(const uint8_t* data, size_t size);
