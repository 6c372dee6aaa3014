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

    // Calls fn(id) for the ids whose box may meet the box from min to max
    // (a point when they are equal), ascending, each once, until fn returns
    // false. Returns false, calling nothing, when the box covers too many
    // cells to be worth it. `scratch` holds the ids of a box over several cells.
    template <class Fn>
    bool Visit(const Vector3& min, const Vector3& max, std::vector<uint32_t>* scratch, Fn fn) const {
        const Key key = KeyOf(min, max);
        if (key.always) return false;
        if (key.lo[0] == key.hi[0] && key.lo[1] == key.hi[1] && key.lo[2] == key.hi[2]) {
            // One cell: its list and the others', merged.
            const std::vector<uint32_t>& cell = Cell(key.lo[0], key.lo[1], key.lo[2]);
            size_t i = 0, j = 0;
            while (i < cell.size() || j < m_always.size()) {
                const bool fromCell = j == m_always.size() || (i < cell.size() && cell[i] < m_always[j]);
                if (!fn(fromCell ? cell[i++] : m_always[j++])) break;
            }
            return true;
        }
        if (!Candidates(key, scratch)) return false;
        for (uint32_t id : *scratch)
            if (!fn(id)) break;
        return true;
    }

private:
    const std::vector<uint32_t>& Cell(int32_t x, int32_t y, int32_t z) const;
    bool Candidates(const Key& key, std::vector<uint32_t>* out) const;
    static uint64_t Pack(int32_t x, int32_t y, int32_t z);
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_always;
    std::vector<uint32_t> m_none;
    // The cell last added to: objects made together tend to share one.
    uint64_t m_lastKey = 0;
    std::vector<uint32_t>* m_last = nullptr;
};

}  // namespace standin
