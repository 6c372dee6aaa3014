/*
 * Sorts boxes into square cells over the x-z plane and finds, for a segment, the ids of boxes that
 * may lie on its way. Added entries are only collected; Build must run after the last one and
 * before a query, and it packs the ids of all cells into one flat array. Candidates then walks the
 * cells under the segment column by column. Height is ignored and cells are coarse, so the caller
 * still needs an exact test. Queries write shared marks, so two must not run on one grid at once.
 */
#include "platform/standin/box_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace standin {

namespace {
constexpr int kMaxCellsPerAxis = 128;
// Cells are widened by this share of a cell on every side, so that rounding
// on a cell border never drops a box.
constexpr float kBorderShare = 0.01f;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Room for n, with a margin when it grows: a grid rebuilt every frame over
// moving objects then stops allocating once near its largest size.
template <class T>
void Room(std::vector<T>& v, size_t n) {
    // Growing to 100 reserves 166.
    if (v.capacity() < n) v.reserve(n + n / 2 + 16);
}
}  // namespace

// The marks and the query number are left alone: each query takes a new number, so old marks do
// not match it.
void BoxGrid::Clear() {
    m_entries.clear();
    m_always.clear();
    m_items.clear();
    m_cellStart.clear();
    m_nx = m_nz = 0;
}

// Corners may come in either order; the cells cover the box either way.
void BoxGrid::Add(uint32_t id, const Vector3& a, const Vector3& b) {
    // Stored as given, because min and max give no useful order with NaN; Build puts such an entry
    // in m_always.
    if (!Finite(a) || !Finite(b)) {
        m_entries.push_back({id, a, b});
        return;
    }
    m_entries.push_back({id, Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                         Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z))});
}

// Clamps to the grid, so places outside fall in the border cells. The negated test sends NaN to 0
// too, and the upper limit is compared as float because converting an oversized float to int is
// undefined.
int BoxGrid::CellX(float x) const {
    const float f = std::floor((x - m_x0) / m_cell);
    if (!(f > 0.0f)) return 0;
    return f >= static_cast<float>(m_nx - 1) ? m_nx - 1 : static_cast<int>(f);
}

int BoxGrid::CellZ(float z) const {
    const float f = std::floor((z - m_z0) / m_cell);
    if (!(f > 0.0f)) return 0;
    return f >= static_cast<float>(m_nz - 1) ? m_nz - 1 : static_cast<int>(f);
}

// NaN corners fail Finite, which makes Build list the id for every query.
void BoxGrid::AddAlways(uint32_t id) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_entries.push_back({id, Vector3(nan, nan, nan), Vector3(nan, nan, nan)});
}

void BoxGrid::Build() {
    m_always.clear();
    m_items.clear();
    m_cellStart.clear();
    m_nx = m_nz = 0;
    uint32_t maxId = 0;
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    size_t finite = 0;
    for (const Entry& e : m_entries) {
        maxId = std::max(maxId, e.id);
        if (!Finite(e.min) || !Finite(e.max)) {
            m_always.push_back(e.id);
            continue;
        }
        if (finite++ == 0) {
            minX = e.min.x, maxX = e.max.x, minZ = e.min.z, maxZ = e.max.z;
        } else {
            minX = std::min(minX, e.min.x), maxX = std::max(maxX, e.max.x);
            minZ = std::min(minZ, e.min.z), maxZ = std::max(maxZ, e.max.z);
        }
    }
    // Marks are indexed by id, so their size follows the largest id and not the number of boxes.
    if (m_mark.size() < size_t{maxId} + 1) {
        Room(m_mark, size_t{maxId} + 1);
        m_mark.assign(size_t{maxId} + 1, 0);
    }
    // m_nx stays 0, which tells Candidates that there are no cells.
    if (finite == 0) return;

    m_x0 = minX;
    m_z0 = minZ;
    const float extentX = maxX - minX, extentZ = maxZ - minZ;
    // Finite corners can still overflow here: -3e38 to 3e38 has an infinite extent.
    if (!std::isfinite(extentX) || !std::isfinite(extentZ)) {
        // Coordinates too far apart for cells: one cell holds everything.
        m_nx = m_nz = 1;
        m_cell = std::numeric_limits<float>::max();
    } else {
        // Aims at about one cell per box: 10 boxes give 4 per axis.
        const int perAxis = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(finite)))), 1,
                                       kMaxCellsPerAxis);
        // The minimum of 1 avoids dividing by zero when all boxes share one point.
        m_cell = std::max(std::max(extentX, extentZ) / static_cast<float>(perAxis), 1.0f);
        // The extra cell takes the far edge: an extent of 10 with cells of 2.5 gives 5, and x = 10
        // falls in cell 4.
        m_nx = std::clamp(static_cast<int>(extentX / m_cell) + 1, 1, kMaxCellsPerAxis + 1);
        m_nz = std::clamp(static_cast<int>(extentZ / m_cell) + 1, 1, kMaxCellsPerAxis + 1);
    }

    const float border = m_cell * kBorderShare;
    const size_t cells = static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz);
    Room(m_cellStart, cells + 1);
    Room(m_scratch, cells);
    m_cellStart.assign(cells + 1, 0);
    auto forCells = [&](const Entry& e, auto fn) {
        const int x0 = CellX(e.min.x - border), x1 = CellX(e.max.x + border);
        const int z0 = CellZ(e.min.z - border), z1 = CellZ(e.max.z + border);
        for (int ix = x0; ix <= x1; ++ix)
            for (int iz = z0; iz <= z1; ++iz) fn(static_cast<size_t>(ix) * static_cast<size_t>(m_nz) + iz);
    };
    // Counts go one place up, so that the running sum turns them into starts: counts 2, 0, 3 are
    // stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
    for (const Entry& e : m_entries)
        if (Finite(e.min) && Finite(e.max)) forCells(e, [&](size_t cell) { ++m_cellStart[cell + 1]; });
    for (size_t i = 0; i < cells; ++i) m_cellStart[i + 1] += m_cellStart[i];
    Room(m_items, m_cellStart[cells]);
    m_items.resize(m_cellStart[cells]);
    std::vector<uint32_t>& fill = m_scratch;
    // The next free place of each cell. The second pass must visit the same cells as the counting
    // pass, or ids would spill into a neighbour's range.
    fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
    for (const Entry& e : m_entries)
        if (Finite(e.min) && Finite(e.max)) forCells(e, [&](size_t cell) { m_items[fill[cell]++] = e.id; });
}

void BoxGrid::Visit(int ix, int iz, std::vector<uint32_t>* out) {
    const size_t cell = static_cast<size_t>(ix) * static_cast<size_t>(m_nz) + iz;
    for (uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i) {
        const uint32_t id = m_items[i];
        // A box lies in each cell it covers but is reported once per query.
        if (m_mark[id] == m_query) continue;
        m_mark[id] = m_query;
        out->push_back(id);
    }
}

void BoxGrid::Candidates(const Vector3& from, const Vector3& to, std::vector<uint32_t>* out) {
    out->clear();
    Room(*out, m_entries.size());  // each id at most once
    out->insert(out->end(), m_always.begin(), m_always.end());
    if (m_nx == 0) {
        std::sort(out->begin(), out->end());
        return;
    }
    // On wrapping to 0 the marks are cleared, as old ones could match the reused numbers.
    if (++m_query == 0) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_query = 1;
    }

    // The part of the segment over the grid, as parameters t0..t1.
    const float border = m_cell * kBorderShare;
    const float dx = to.x - from.x, dz = to.z - from.z;
    float t0 = 0.0f, t1 = 1.0f;
    auto clip = [&](float start, float delta, float lo, float hi) {
        if (delta == 0.0f) {
            // t0 is never below 0, so -1 leaves an empty range.
            if (start < lo || start > hi) t1 = -1.0f;
            return;
        }
        float a = (lo - start) / delta, b = (hi - start) / delta;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    };
    clip(from.x, dx, m_x0 - border, m_x0 + m_cell * static_cast<float>(m_nx) + border);
    clip(from.z, dz, m_z0 - border, m_z0 + m_cell * static_cast<float>(m_nz) + border);
    if (t0 <= t1) {
        const float xa = from.x + dx * t0, xb = from.x + dx * t1;
        const int ix0 = CellX(std::min(xa, xb) - border), ix1 = CellX(std::max(xa, xb) + border);
        for (int ix = ix0; ix <= ix1; ++ix) {
            // The stretch of the segment over this column of cells.
            float ta = t0, tb = t1;
            // With constant x the whole stretch lies in each column reached.
            if (dx != 0.0f) {
                const float cx0 = m_x0 + m_cell * static_cast<float>(ix) - border;
                const float cx1 = m_x0 + m_cell * static_cast<float>(ix + 1) + border;
                float a = (cx0 - from.x) / dx, b = (cx1 - from.x) / dx;
                if (a > b) std::swap(a, b);
                ta = std::max(ta, a);
                tb = std::min(tb, b);
                if (ta > tb) continue;
            }
            // Only the z range of this stretch is visited, so a long diagonal does not touch the
            // full rectangle around it.
            const float za = from.z + dz * ta, zb = from.z + dz * tb;
            const int iz0 = CellZ(std::min(za, zb) - border), iz1 = CellZ(std::max(za, zb) + border);
            for (int iz = iz0; iz <= iz1; ++iz) Visit(ix, iz, out);
        }
    }
    // Ascending ids make the order independent of the cell layout.
    std::sort(out->begin(), out->end());
}

}  // namespace standin
