// Hit boxes of model nodes and the segment test against them.
#include <cmath>
#include <utility>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void SetAxis(Vector3* v, int axis, float value) { (axis == 0 ? v->x : axis == 1 ? v->y : v->z) = value; }

Vector3 AxisVector(int axis, float sign) {
    return Vector3(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
}

Rotation Inverse(const Rotation& r) { return Rotation{-r.x, -r.y, -r.z, r.w}; }

// Where a point lies across a face, 0 to 1 (0 for a flat extent).
float Across(const Vector3& p, const Vector3& min, const Vector3& max, int axis) {
    const float extent = Axis(max, axis) - Axis(min, axis);
    if (!(extent > 0.0f)) return 0.0f;
    const float f = (Axis(p, axis) - Axis(min, axis)) / extent;
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// The face axes that give u and v: x faces z, y; y faces x, z; z faces x, y.
constexpr int kUAxis[3] = {2, 0, 0};
constexpr int kVAxis[3] = {1, 2, 1};

// Entry and exit parameters of a segment through a box (slab method), with
// the axes they cross; false when the line misses it.
bool SlabCross(const Vector3& from, const Vector3& d, const Vector3& min, const Vector3& max, float* tIn,
               int* axisIn, float* tOut, int* axisOut) {
    float enter = -INFINITY, leave = INFINITY;
    int enterAxis = -1, leaveAxis = -1;
    for (int a = 0; a < 3; ++a) {
        const float o = Axis(from, a), dir = Axis(d, a), lo = Axis(min, a), hi = Axis(max, a);
        if (!(lo <= hi)) return false;
        if (dir == 0.0f) {
            if (o < lo || o > hi) return false;
            continue;
        }
        float t0 = (lo - o) / dir, t1 = (hi - o) / dir;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) { enter = t0; enterAxis = a; }
        if (t1 < leave) { leave = t1; leaveAxis = a; }
    }
    if (enterAxis < 0 || leaveAxis < 0 || enter > leave) return false;
    *tIn = enter;
    *axisIn = enterAxis;
    *tOut = leave;
    *axisOut = leaveAxis;
    return true;
}
}  // namespace

// Hits go into `out` sorted along the segment, an exit before an entry at the
// same place (leaving one box where the next begins); past the capacity the
// farthest drop off. Nothing is allocated.
uint32_t Core::Impl::NodeHits(ObjectHandle object, const Vector3& from, const Vector3& to, ModelNodeHit* out,
                              uint32_t capacity) {
    ObjectSlot* slot = Resolve(object);
    if (!slot || !out || capacity == 0) return 0;
    if (capacity > Core::kMaxModelNodeHits) capacity = Core::kMaxModelNodeHits;
    const Vector3 d = to - from;
    if (!std::isfinite(from.Dot(from)) || !std::isfinite(to.Dot(to)) || !(d.Dot(d) > 0.0f)) return 0;
    const ModelDef& def = NodesOf(*slot);
    const Rotation inverse = Inverse(slot->rot);
    const Vector3 localFrom = RotateVector(inverse, from - slot->pos);
    const Vector3 localD = RotateVector(inverse, d);

    float along[Core::kMaxModelNodeHits];
    bool entry[Core::kMaxModelNodeHits];
    const ModelDef::NodeBox* owner[Core::kMaxModelNodeHits];
    uint32_t count = 0;
    auto add = [&](const ModelDef::NodeBox& box, float t, int axis, bool isEntry) {
        if (!(t >= 0.0f && t <= 1.0f)) return;
        uint32_t at = count;
        while (at > 0 && (along[at - 1] > t ||
                          (along[at - 1] == t && entry[at - 1] && !isEntry && owner[at - 1] != &box)))
            --at;
        if (at >= capacity) return;
        const uint32_t last = count < capacity ? count : capacity - 1;
        for (uint32_t i = last; i > at; --i) {
            out[i] = out[i - 1];
            along[i] = along[i - 1];
            entry[i] = entry[i - 1];
            owner[i] = owner[i - 1];
        }
        const float towardEnd = Axis(localD, axis) > 0.0f ? 1.0f : -1.0f;
        // The point lies on the face itself, free of the rounding of t.
        Vector3 local = localFrom + localD * t;
        const bool low = isEntry ? towardEnd > 0.0f : towardEnd < 0.0f;
        SetAxis(&local, axis, Axis(low ? box.min : box.max, axis));
        ModelNodeHit& hit = out[at];
        hit = ModelNodeHit();
        hit.m_Point = slot->pos + RotateVector(slot->rot, local);
        hit.m_Normal = RotateVector(slot->rot, AxisVector(axis, isEntry ? -towardEnd : towardEnd));
        hit.m_hNode = box.node;
        hit.m_U = Across(local, box.min, box.max, kUAxis[axis]);
        hit.m_V = Across(local, box.min, box.max, kVAxis[axis]);
        hit.m_Layout = box.layout;
        hit.m_Surface = box.surface;
        along[at] = t;
        entry[at] = isEntry;
        owner[at] = &box;
        if (count < capacity) ++count;
    };
    for (const ModelDef::NodeBox& box : def.nodeBoxes) {
        float tIn, tOut;
        int axisIn, axisOut;
        if (!SlabCross(localFrom, localD, box.min, box.max, &tIn, &axisIn, &tOut, &axisOut)) continue;
        add(box, tIn, axisIn, true);
        add(box, tOut, axisOut, false);
    }
    for (uint32_t i = 0; i < count; ++i) out[i].m_Order = i;
    return count;
}

void Core::SetModelNodeBoxes(const std::string& modelFile, const std::vector<ModelNodeBox>& boxes) {
    ModelDef& def = m_impl->Model(modelFile);
    def.nodeBoxes.clear();
    for (const ModelNodeBox& box : boxes) {
        size_t index = 0;
        while (index < def.nodes.size() && !EqualsNoCase(def.nodes[index], box.node)) ++index;
        if (index == def.nodes.size()) def.nodes.push_back(box.node);
        def.nodeBoxes.push_back({static_cast<ModelNode>(index), box.min, box.max, box.layout, box.surface});
    }
}

std::vector<ModelNodeBox> CharacterNodeBoxes() {
    std::vector<ModelNodeBox> boxes = {
        {"head", {-5, 44, -5}, {5, 58, 6}, 0},
        {"neck_base", {-3, 38, -3}, {3, 44, 3}, 0},
        {"back_3", {-10, 18, -6}, {10, 38, 6}, 1},
        {"back_1", {-9, 4, -6}, {9, 18, 6}, 1},
        {"pelvis", {-9, -6, -6}, {9, 4, 6}, 0},
    };
    // Limbs, right side at +x; the left side mirrors it.
    const ModelNodeBox right[] = {
        {"collar", {10, 30, -4}, {14, 38, 4}, 0},   {"shoulder", {10, 16, -3}, {14, 30, 3}, 0},
        {"elbow", {10, 2, -3}, {14, 16, 3}, 0},     {"middle_palm", {10, -4, -3}, {14, 2, 3}, 0},
        {"upper_leg", {1, -30, -4}, {8, -6, 4}, 0}, {"lower_leg", {1, -50, -4}, {8, -30, 4}, 0},
        {"ankle", {1, -56, -5}, {8, -50, 7}, 0},
    };
    for (const ModelNodeBox& limb : right) {
        boxes.push_back({"r_" + limb.node, limb.min, limb.max, limb.layout});
        boxes.push_back({"l_" + limb.node, {-limb.max.x, limb.min.y, limb.min.z}, {-limb.min.x, limb.max.y, limb.max.z},
                         limb.layout});
    }
    return boxes;
}

bool Core::Impl::IsCharacterModel(const std::string& key) {
    const std::string folder = "models/characters/";
    const size_t start = key.rfind('/', 0) == 0 ? 1 : 0;
    return key.compare(start, folder.size(), folder) == 0;
}

void Core::Impl::GiveCharacterBody(ModelDef& def) {
    def.hasDims = true;
    def.dims = kCharacterDims;
    def.animsAsAsked = true;
    for (const ModelNodeBox& box : CharacterNodeBoxes()) {
        def.nodeBoxes.push_back(
            {static_cast<ModelNode>(def.nodes.size()), box.min, box.max, box.layout, box.surface});
        def.nodes.push_back(box.node);
    }
    // Held items hang from the wrists, which take no hits of their own.
    def.nodes.push_back("r_wrist");
    def.nodes.push_back("l_wrist");
}

uint32_t Core::LastModelNodeFlags() const { return m_impl->lastNodeFlags; }
int Core::ModelNodeTests() const { return m_impl->nodeTests; }

}  // namespace standin
