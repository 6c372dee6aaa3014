// Small geometry helpers of the AI walkers: flat (x-z) distances, sides and
// projections, and the vector operations the engine's Vector3 lacks.
#pragma once

#include <cmath>

#include "platform/engine/engine_types.h"

inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vector3 Negated(const Vector3& v) { return {-v.x, -v.y, -v.z}; }
inline Vector3 Divided(const Vector3& v, float s) { return {v.x / s, v.y / s, v.z / s}; }

// Brings a vector to unit length; false (the vector unchanged) for a zero or
// non-finite one, which gives no heading.
inline bool UnitVector(Vector3* v) {
    const float length = v->Length();
    if (!(length > 1e-6f) || !std::isfinite(length)) return false;
    *v = Divided(*v, length);
    return true;
}

inline float FlatDistance(const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The unit horizontal direction from one point to another; zero when they stand on one vertical.
inline Vector3 FlatDirection(const Vector3& from, const Vector3& to) {
    Vector3 d(to.x - from.x, 0.0f, to.z - from.z);
    d.SetLength(1.0f);
    return d;
}

// Which side of the directed line from a to b the point lies on, seen from
// above with +z ahead and +x to the right: positive right, negative left.
inline float FlatSide(const Vector3& point, const Vector3& a, const Vector3& b) {
    return (b.z - a.z) * (point.x - a.x) - (b.x - a.x) * (point.z - a.z);
}

// Where the point projects onto the segment from a to b in the x-z plane
// (0 at a, 1 at b, not held to the segment); -1 for a segment of no length.
inline float FlatProjection(const Vector3& point, const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float length = dx * dx + dz * dz;
    if (!(length > 0.0f)) return -1.0f;
    return ((point.x - a.x) * dx + (point.z - a.z) * dz) / length;
}

// Whether a segment meets anything (the object `self`
// left out); the first object met goes to `hit` (null for plain geometry).
bool FirstHitAlong(const Vector3& from, const Vector3& to, ObjectHandle self, ObjectHandle* hit);

// The engine world model a segment meets first (the object itself left out), or null.
ObjectHandle WorldModelAlong(const Vector3& from, const Vector3& to, ObjectHandle self);

// Whether a body of these half-extents may jump from one place to the other:
// the path clear, and no wall across the body's footprint where it lands.
bool BodyStepClear(const Vector3& from, const Vector3& to, const Vector3& dims);

// Whether the segment meets nothing but the objects at its ends (either may be null).
bool SegmentClearBetween(const Vector3& from, const Vector3& to, ObjectHandle a, ObjectHandle b);
