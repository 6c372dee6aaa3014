// Kinematic character movement and touches of the server stand-in: moving
// objects slide against the world's boxes and slab faces and the boxes of
// solid objects, climb small steps, and every touch-notified object hears of
// the objects its box meets.
#include <algorithm>
#include <cmath>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {

constexpr float kTouchSkin = 0.5f;  // solid boxes this close still touch
constexpr size_t kTouchRoom = 256;

struct Box {
    Vector3 min, max;
};

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
float& Axis(Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

bool Overlaps(const Box& a, const Box& b, float skin) {
    return a.min.x < b.max.x + skin && a.max.x > b.min.x - skin && a.min.y < b.max.y + skin &&
           a.max.y > b.min.y - skin && a.min.z < b.max.z + skin && a.max.z > b.min.z - skin;
}

// One plane the mover may not cross from its front: a slab face or the ground.
struct Face {
    Vector3 point, normal;
};

// What a mover collides with this frame.
struct Obstacles {
    std::vector<Box> boxes;
    std::vector<uint32_t> owners;  // per box: the object's slot, or kNoSlot for geometry
    std::vector<Face> faces;
};

// The distance of the box's nearest corner in front of the face (negative behind).
float FrontDistance(const Box& box, const Face& face) {
    const Vector3 centre = (box.min + box.max) * 0.5f;
    const Vector3 half = (box.max - box.min) * 0.5f;
    const float reach = half.x * std::fabs(face.normal.x) + half.y * std::fabs(face.normal.y) +
                        half.z * std::fabs(face.normal.z);
    return (centre - face.point).Dot(face.normal) - reach;
}

// Whether a box already overlapping `o` may move along the axis in the
// direction of `step`: only out through o's nearest face (the axis needing the
// shortest way out, towards its nearer side) or along that face, never deeper.
bool LeavesOverlap(const Box& box, const Box& o, int axis, float step) {
    float outDown[3], outUp[3];  // the move out through o's low and high face per axis
    float nearest = 0.0f;
    for (int a = 0; a < 3; ++a) {
        outDown[a] = Axis(box.max, a) - Axis(o.min, a);
        outUp[a] = Axis(o.max, a) - Axis(box.min, a);
        const float out = std::min(outDown[a], outUp[a]);
        nearest = a == 0 ? out : std::min(nearest, out);
    }
    if (std::min(outDown[axis], outUp[axis]) > nearest) return true;  // sliding along the nearest face
    return step > 0.0f ? outUp[axis] <= outDown[axis] : outDown[axis] <= outUp[axis];
}

// How far along the axis the box can go of `step`, stopping at the first
// obstacle it would enter; one it already overlaps lets it out only by LeavesOverlap.
float Sweep(const Box& box, int axis, float step, const Obstacles& obstacles, uint32_t self) {
    if (step == 0.0f) return 0.0f;
    for (size_t i = 0; i < obstacles.boxes.size(); ++i) {
        if (obstacles.owners[i] == self) continue;
        const Box& o = obstacles.boxes[i];
        bool across = true;
        for (int other = 0; other < 3 && across; ++other) {
            if (other == axis) continue;
            across = Axis(box.min, other) < Axis(o.max, other) && Axis(box.max, other) > Axis(o.min, other);
        }
        if (!across) continue;
        if (step > 0.0f && Axis(box.max, axis) <= Axis(o.min, axis))
            step = std::min(step, Axis(o.min, axis) - Axis(box.max, axis));
        else if (step < 0.0f && Axis(box.min, axis) >= Axis(o.max, axis))
            step = std::max(step, Axis(o.max, axis) - Axis(box.min, axis));
        else if (Axis(box.max, axis) > Axis(o.min, axis) && Axis(box.min, axis) < Axis(o.max, axis) &&
                 !LeavesOverlap(box, o, axis, step))
            return 0.0f;
    }
    for (const Face& face : obstacles.faces) {
        const float n = Axis(face.normal, axis);
        if (n * step >= 0.0f) continue;  // moving along or away from its facing
        const float before = FrontDistance(box, face);
        if (before < -Core::kFaceEpsilon) continue;  // already behind it
        const float after = before + n * step;
        if (after < 0.0f) step = -std::max(before, 0.0f) / n;
    }
    return step;
}

Box Moved(const Box& box, int axis, float step) {
    Box out = box;
    Axis(out.min, axis) += step;
    Axis(out.max, axis) += step;
    return out;
}

// The horizontal move, x then z; the result's blocked flags per axis.
Box MoveFlat(const Box& box, const Vector3& move, const Obstacles& obstacles, uint32_t self, bool blocked[3]) {
    Box out = box;
    for (int axis : {0, 2}) {
        const float wanted = Axis(move, axis);
        const float got = Sweep(out, axis, wanted, obstacles, self);
        blocked[axis] = got != wanted;
        out = Moved(out, axis, got);
    }
    return out;
}

// A falling mover put partly into a floor (the ground, an up-facing face or
// the top of a world box) with its centre above it stands on it instead: a
// face lets a body sunk behind it fall on, and a box would only hold it sunk.
Box Settled(const Box& box, const Obstacles& obstacles, uint32_t self) {
    constexpr float kFloorUp = 0.7f;  // a face this upright is a floor
    const float centre = (box.min.y + box.max.y) * 0.5f;
    float lift = 0.0f;
    for (const Face& face : obstacles.faces) {
        if (face.normal.y < kFloorUp) continue;
        const float sunk = -FrontDistance(box, face);
        const float centreAbove = FrontDistance(box, face) + (box.max.y - box.min.y) * 0.5f * face.normal.y;
        if (sunk > Core::kFaceEpsilon && centreAbove > 0.0f) lift = std::max(lift, sunk / face.normal.y);
    }
    for (size_t i = 0; i < obstacles.boxes.size(); ++i) {
        const Box& o = obstacles.boxes[i];
        if (obstacles.owners[i] != ObjectSlot::kNoSlot || obstacles.owners[i] == self) continue;
        if (!Overlaps(box, o, 0.0f) || centre < o.max.y) continue;
        lift = std::max(lift, o.max.y - box.min.y);
    }
    return lift > 0.0f ? Moved(box, 1, lift) : box;
}

float FlatDistance(const Box& a, const Box& b) {
    const float dx = b.min.x - a.min.x, dz = b.min.z - a.min.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void Core::Impl::StepMovement(float frameTime, std::vector<Touch>* touches) {
    touches->clear();
    if (!worldPhysics) return;
    // Room for a crowd's touches from the first frame on: a later frame with more would allocate.
    if (touches->capacity() < kTouchRoom) touches->reserve(kTouchRoom);
    const float dt = frameTime > 0.0f ? frameTime : 0.0f;

    // Kept between frames so that a frame allocates nothing once the world's
    // obstacle count has been reached.
    static thread_local Obstacles obstacles;
    obstacles.boxes.clear();
    obstacles.owners.clear();
    obstacles.faces.clear();
    for (const GeometryPoly& poly : polys) {
        if (poly.face) {
            obstacles.faces.push_back({poly.point, poly.normal});
        } else {
            obstacles.boxes.push_back({poly.min, poly.max});
            obstacles.owners.push_back(ObjectSlot::kNoSlot);
        }
    }
    if (groundEnabled) obstacles.faces.push_back({Vector3(0.0f, groundHeight, 0.0f), Vector3(0.0f, 1.0f, 0.0f)});
    auto attached = [this](ObjectHandle object) {
        for (const AttachmentRecord& record : attachments)
            if (!record.removed && record.child == object && Resolve(record.parent)) return true;
        return false;
    };
    auto hasBox = [](const ObjectSlot& slot) { return slot.dims.x > 0.0f || slot.dims.y > 0.0f || slot.dims.z > 0.0f; };
    ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        if (slot.removing || slot.type == OBJTYPE_CONTAINER || !(slot.flags0 & OF_SOLID) || !hasBox(slot)) return;
        if (attached(HandleOf(index))) return;
        obstacles.boxes.push_back({slot.pos - slot.dims, slot.pos + slot.dims});
        obstacles.owners.push_back(index);
    });
    auto boxOf = [](const ObjectSlot& slot) { return Box{slot.pos - slot.dims, slot.pos + slot.dims}; };

    const float fall = gravity * Core::kFallScale;
    for (uint32_t index = 0; index < slots.size(); ++index) {
        ObjectSlot& slot = slots[index];
        if (!slot.alive || slot.removing || slot.type != OBJTYPE_MODEL) continue;
        const bool gravityOn = (slot.flags0 & OF_GRAVITY) != 0;
        const Vector3 zero;
        if (!gravityOn && slot.velocity == zero && slot.acceleration == zero) continue;
        if (attached(HandleOf(index))) continue;

        Vector3 v = slot.velocity + slot.acceleration * dt;
        if (!(slot.acceleration == zero) && slot.maxSpeed >= 0.0f) {
            Vector3 limited = gravityOn ? Vector3(v.x, 0.0f, v.z) : v;
            if (limited.Length() > slot.maxSpeed) {
                limited.SetLength(slot.maxSpeed);
                v = gravityOn ? Vector3(limited.x, v.y, limited.z) : limited;
            }
        }
        if (gravityOn) v.y -= fall * dt;
        const Vector3 move = v * dt;

        Box box = boxOf(slot);
        if (gravityOn) box = Settled(box, obstacles, index);
        bool blocked[3] = {false, false, false};
        Box flat = MoveFlat(box, move, obstacles, index, blocked);
        if (blocked[0] || blocked[2]) {
            // A step: up, across, and back down onto what is there.
            const float up = Sweep(box, 1, Core::kStepHeight, obstacles, index);
            bool stepBlocked[3] = {false, false, false};
            Box stepped = MoveFlat(Moved(box, 1, up), move, obstacles, index, stepBlocked);
            stepped = Moved(stepped, 1, Sweep(stepped, 1, -up, obstacles, index));
            if (FlatDistance(box, stepped) > FlatDistance(box, flat) + 0.01f && stepped.min.y <= box.min.y + up) {
                flat = stepped;
                blocked[0] = stepBlocked[0];
                blocked[2] = stepBlocked[2];
            }
        }
        const float vertical = Sweep(flat, 1, move.y, obstacles, index);
        blocked[1] = vertical != move.y;
        flat = Moved(flat, 1, vertical);

        for (int axis = 0; axis < 3; ++axis)
            if (blocked[axis]) Axis(v, axis) = 0.0f;
        slot.velocity = v;
        slot.pos = (flat.min + flat.max) * 0.5f;
        // Later movers meet this one where it now stands.
        for (size_t i = 0; i < obstacles.owners.size(); ++i)
            if (obstacles.owners[i] == index) obstacles.boxes[i] = flat;
        ObjectsChanged();
    }

    ForEachLive([&](uint32_t index, ObjectSlot& slot) {
        if (!slot.game || slot.removing || !(slot.flags0 & OF_TOUCH_NOTIFY) || !hasBox(slot)) return;
        const Box own = boxOf(slot);
        const bool ownSolid = (slot.flags0 & OF_SOLID) && slot.type != OBJTYPE_CONTAINER;
        ForEachLive([&](uint32_t other, ObjectSlot& with) {
            if (other == index || with.removing || !hasBox(with)) return;
            const bool bothSolid = ownSolid && (with.flags0 & OF_SOLID) && with.type != OBJTYPE_CONTAINER;
            if (!Overlaps(own, boxOf(with), bothSolid ? kTouchSkin : 0.0f)) return;
            touches->push_back({HandleOf(index), HandleOf(other), bothSolid ? 1.0f : 0.0f});
        });
    });
}

namespace {

constexpr uint32_t kCharacterMark = 0x4;  // the game's user flag of characters

// The box of a slot's half-extents turned by a rotation, about its position.
Box TurnedBox(const Vector3& pos, const Vector3& dims, const Rotation& rot) {
    Vector3 extent;
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 c((corner & 1) ? dims.x : -dims.x, (corner & 2) ? dims.y : -dims.y, (corner & 4) ? dims.z : -dims.z);
        const Vector3 r = RotateVector(rot, c);
        extent = Vector3(std::max(extent.x, std::fabs(r.x)), std::max(extent.y, std::fabs(r.y)), std::max(extent.z, std::fabs(r.z)));
    }
    return Box{pos - extent, pos + extent};
}

}  // namespace

void Core::Impl::StepWorldModels(float frameTime, std::vector<Touch>* crushes) {
    crushes->clear();
    const float dt = frameTime > 0.0f ? frameTime : 0.0f;
    for (uint32_t index = 0; index < slots.size(); ++index) {
        ObjectSlot& slot = slots[index];
        if (!slot.alive || slot.removing || slot.type != OBJTYPE_WORLD_MODEL) continue;
        const Vector3 zero;
        if (slot.velocity == zero && !slot.turnPending) continue;
        const Vector3 pos = slot.pos + slot.velocity * dt;
        const Rotation rot = slot.turnPending ? slot.turnTo : slot.rot;
        slot.turnPending = false;
        const Box moved = TurnedBox(pos, slot.dims, rot);
        bool blocked = false;
        for (uint32_t other = 0; other < slots.size(); ++other) {
            const ObjectSlot& with = slots[other];
            if (other == index || !with.alive || with.removing || !with.game) continue;
            if (!(with.userFlags & kCharacterMark) || !(with.flags0 & OF_SOLID)) continue;
            if (!Overlaps(moved, Box{with.pos - with.dims, with.pos + with.dims}, 0.0f)) continue;
            blocked = true;
            crushes->push_back({HandleOf(other), HandleOf(index), 0.0f});
        }
        if (blocked) continue;
        slot.pos = pos;
        slot.rot = rot;
        ObjectsChanged();
    }
}

}  // namespace standin
