// A uniform grid over axis-aligned boxes in the ground plane (x, z), so that a
// segment test looks only at the boxes near its path. Internal to the stand-in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/engine_types.h"

namespace standin {

class BoxGrid {
public:
    // Boxes are numbered by the caller; ids need not be dense but stay small
    // (they index a mark table).
    void Clear();
    void Add(uint32_t id, const Vector3& min, const Vector3& max);
    // An item without a box, offered to every query (a one-sided face).
    void AddAlways(uint32_t id);
    // Places the boxes added since Clear into cells.
    void Build();

    // The ids of every box whose cells the segment's ground path touches
    // (a superset of the boxes it can hit), each once, ascending.
    void Candidates(const Vector3& from, const Vector3& to, std::vector<uint32_t>* out);

private:
    struct Entry {
        uint32_t id;
        Vector3 min, max;
    };
    void Visit(int ix, int iz, std::vector<uint32_t>* out);
    int CellX(float x) const;
    int CellZ(float z) const;

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_always;      // boxes with a non-finite corner: tested by every query
    std::vector<uint32_t> m_cellStart;   // per cell, its first item; one more entry closes the last
    std::vector<uint32_t> m_items;       // entry ids per cell
    std::vector<uint32_t> m_scratch;     // fill positions while building
    std::vector<uint32_t> m_mark;        // by id: the query that last took it
    uint32_t m_query = 0;
    float m_x0 = 0.0f, m_z0 = 0.0f, m_cell = 1.0f;
    int m_nx = 0, m_nz = 0;
};

}  // namespace standin
