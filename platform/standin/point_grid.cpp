/*
 * Sorts object ids into 16-unit cells so that a query looks only at ids near it. KeyOf turns a box
 * into a range of cells, Add lists the id in each cell of that range or in the list shared by all
 * queries, and Candidates gathers the lists back into one. Ids have to be added in ascending
 * order, since each list relies on it to stay sorted. Clear starts a new build.
 */
#include "platform/standin/point_grid.h"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {
// Cell coordinates stay within 21 bits a side.
constexpr float kMaxCellIndex = 1 << 20;
// A key from KeyOf spans at most 4 cells a side, and 4 * 4 * 4 = 64.
constexpr int64_t kMaxQueryCells = 64;
constexpr size_t kKeptCells = 4096;

// Floor, not a plain cast, keeps cells the same size across zero: -0.5 falls in cell -1, 0.5 in
// cell 0.
bool CellOf(float v, int32_t* cell) {
    const float f = std::floor(v / PointGrid::kCell);
    if (!(f >= -kMaxCellIndex && f < kMaxCellIndex)) return false;  // NaN too
    *cell = static_cast<int32_t>(f);
    return true;
}
}  // namespace

PointGrid::Key PointGrid::KeyOf(const Vector3& min, const Vector3& max) {
    Key key;
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (!CellOf(lo[axis], &key.lo[axis]) || !CellOf(hi[axis], &key.hi[axis])) return Key();
        // With kMaxSpan 4, x from 0 to 63 gives cells 0 to 3 and is kept; 0 to 64 reaches cell 4
        // and the default key, `always`, is returned.
        if (key.hi[axis] < key.lo[axis] || key.hi[axis] - key.lo[axis] >= kMaxSpan) return Key();
    }
    key.always = false;
    return key;
}

uint64_t PointGrid::Pack(int32_t x, int32_t y, int32_t z) {
    // Masking keeps the low 21 bits of the two's complement value, so cell -1 becomes 0x1fffff and
    // the three fields cannot run into each other.
    auto bits = [](int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) & 0x1fffffu); };
    return bits(x) | bits(y) << 21 | bits(z) << 42;
}

void PointGrid::Clear() {
    m_always.clear();
    // Empty cells keep their storage for the next build, unless there are many.
    if (m_cells.size() > kKeptCells) m_cells.clear();
    // It may point into a cell just freed, and a null pointer also makes Add ignore the stale
    // m_lastKey.
    m_last = nullptr;
    for (auto& cell : m_cells) cell.second.clear();
}

void PointGrid::Add(uint32_t id, const Key& key) {
    if (key.always) {
        m_always.push_back(id);
        return;
    }
    for (int32_t x = key.lo[0]; x <= key.hi[0]; ++x)
        for (int32_t y = key.lo[1]; y <= key.hi[1]; ++y)
            for (int32_t z = key.lo[2]; z <= key.hi[2]; ++z) {
                const uint64_t packed = Pack(x, y, z);
                if (!m_last || packed != m_lastKey) {
                    m_last = &m_cells[packed];  // map nodes stay put
                    m_lastKey = packed;
                }
                m_last->push_back(id);
            }
}

const std::vector<uint32_t>& PointGrid::Cell(int32_t x, int32_t y, int32_t z) const {
    auto found = m_cells.find(Pack(x, y, z));
    // A cell nobody was added to gives the shared empty list, so queries never grow the map.
    return found == m_cells.end() ? m_none : found->second;
}

bool PointGrid::Candidates(const Key& key, std::vector<uint32_t>* out) const {
    out->clear();
    int64_t cells = 1;
    for (int axis = 0; axis < 3; ++axis) cells *= int64_t{key.hi[axis]} - key.lo[axis] + 1;
    if (cells > kMaxQueryCells) return false;
    for (int32_t x = key.lo[0]; x <= key.hi[0]; ++x)
        for (int32_t y = key.lo[1]; y <= key.hi[1]; ++y)
            for (int32_t z = key.lo[2]; z <= key.hi[2]; ++z) {
                const std::vector<uint32_t>& cell = Cell(x, y, z);
                out->insert(out->end(), cell.begin(), cell.end());
            }
    out->insert(out->end(), m_always.begin(), m_always.end());
    // An object spanning several of the cells was gathered once from each; sorting puts the
    // repeats side by side for unique.
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    return true;
}

}  // namespace standin
