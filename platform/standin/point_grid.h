// Cubic cells over object boxes, for the point and box queries: an object
// whose box spans at most kMaxSpan cells a side is listed in each of them,
// any other (huge, inverted or not finite) in a list every query takes.
// Internal to the stand-in.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine_types.h"

namespace standin {

class PointGrid {
public:
    static constexpr float kCell = 16.0f;  // a power of two: dividing by it is exact
    static constexpr int32_t kMaxSpan = 4;

    // The cells a box lies in; `always` for a box listed in no cell.
    struct Key {
        int32_t lo[3] = {0, 0, 0};
        int32_t hi[3] = {0, 0, 0};
        bool always = true;
        bool operator==(const Key&) const = default;
    };
    static Key KeyOf(const Vector3& min, const Vector3& max);

    void Clear();
    // Ids are added in ascending order.
    void Add(uint32_t id, const Key& key);

    // The ids whose box may hold the point: the point's cell and the list of
    // the others, each ascending.
    const std::vector<uint32_t>& CellAt(const Vector3& point) const;
    const std::vector<uint32_t>& Always() const { return m_always; }
    // The ids whose box may meet the box, ascending, each once; false (and
    // nothing) when the box covers too many cells to be worth it.
    bool Candidates(const Vector3& min, const Vector3& max, std::vector<uint32_t>* out) const;

private:
    static uint64_t Pack(int32_t x, int32_t y, int32_t z);
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_always;
    std::vector<uint32_t> m_none;
};

}  // namespace standin
