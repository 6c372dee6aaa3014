// Rotations as unit quaternions: y up, yaw 0 along +z, right +x, positive
// pitch looks down. Euler angles apply roll (about z), then pitch (about x),
// then yaw (about y).
#include <cmath>

#include "platform/standin/standin_internal.h"

namespace standin {

Rotation MultiplyRotations(const Rotation& a, const Rotation& b) {
    Rotation r;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return r;
}

namespace {
Rotation AxisAngle(float x, float y, float z, float angle) {
    const float s = std::sin(angle * 0.5f);
    Rotation r;
    r.x = x * s;
    r.y = y * s;
    r.z = z * s;
    r.w = std::cos(angle * 0.5f);
    return r;
}
}  // namespace

Rotation EulerToRotation(float pitch, float yaw, float roll) {
    const Rotation qYaw = AxisAngle(0.0f, 1.0f, 0.0f, yaw);
    const Rotation qPitch = AxisAngle(1.0f, 0.0f, 0.0f, pitch);
    const Rotation qRoll = AxisAngle(0.0f, 0.0f, 1.0f, roll);
    return MultiplyRotations(MultiplyRotations(qYaw, qPitch), qRoll);
}

// Rotates by the normalised quaternion; a zero quaternion acts as identity.
Vector3 RotateVector(const Rotation& rotation, const Vector3& v) {
    Rotation q = rotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length == 0.0f || !std::isfinite(length)) return v;
    q.x /= length;
    q.y /= length;
    q.z /= length;
    q.w /= length;
    // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const Vector3 u(q.x, q.y, q.z);
    const Vector3 t(2.0f * (u.y * v.z - u.z * v.y), 2.0f * (u.z * v.x - u.x * v.z), 2.0f * (u.x * v.y - u.y * v.x));
    const Vector3 c(u.y * t.z - u.z * t.y, u.z * t.x - u.x * t.z, u.x * t.y - u.y * t.x);
    return v + t * q.w + c;
}

void MathImpl::GetRotationVectors(const Rotation& rotation, Vector3* right, Vector3* up, Vector3* forward) {
    if (right) *right = RotateVector(rotation, Vector3(1.0f, 0.0f, 0.0f));
    if (up) *up = RotateVector(rotation, Vector3(0.0f, 1.0f, 0.0f));
    if (forward) *forward = RotateVector(rotation, Vector3(0.0f, 0.0f, 1.0f));
}

void MathImpl::SetupEuler(Rotation* rotation, float pitch, float yaw, float roll) {
    if (rotation) *rotation = EulerToRotation(pitch, yaw, roll);
}

}  // namespace standin

namespace standin {

// Columns: the right, up and forward vectors.
void MathImpl::AlignRotation(Matrix4* matrix, const Rotation& rotation) {
    if (!matrix) return;
    Vector3 axes[3];
    GetRotationVectors(rotation, &axes[0], &axes[1], &axes[2]);
    *matrix = Matrix4();
    for (int column = 0; column < 3; ++column) {
        matrix->m[0][column] = axes[column].x;
        matrix->m[1][column] = axes[column].y;
        matrix->m[2][column] = axes[column].z;
    }
}

namespace {
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace

// A zero forward gives the identity; an up along forward is replaced by the
// one a pure pitch of +-90 degrees gives, so right stays +x at yaw 0.
void MathImpl::RotationFromVectors(Rotation* rotation, const Vector3& forward, const Vector3& up) {
    if (!rotation) return;
    *rotation = Rotation();
    Vector3 f = forward;
    const float length = f.Length();
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    f = f * (1.0f / length);
    Vector3 r = Cross(up, f);
    if (!(r.Length() > 1e-6f)) r = Cross(Vector3(0.0f, 0.0f, f.y > 0.0f ? -1.0f : 1.0f), f);
    r.SetLength(1.0f);
    const Vector3 u = Cross(f, r);
    // Matrix [r u f] to a quaternion.
    const float m[3][3] = {{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}};
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Rotation q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m[2][1] - m[1][2]) / s;
        q.y = (m[0][2] - m[2][0]) / s;
        q.z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q.w = (m[2][1] - m[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q.w = (m[0][2] - m[2][0]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    } else {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q.w = (m[1][0] - m[0][1]) / s;
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    *rotation = q;
}

void MathImpl::InterpolateRotation(Rotation* out, const Rotation& from, const Rotation& to, float t) {
    BlendRotations(out, from, to, t);
}

// Spherical blend along the shorter arc; nearly equal rotations blend linearly.
void MathImpl::BlendRotations(Rotation* out, const Rotation& from, const Rotation& to, float t) {
    if (!out) return;
    Rotation b = to;
    float cosine = from.x * b.x + from.y * b.y + from.z * b.z + from.w * b.w;
    if (cosine < 0.0f) {
        cosine = -cosine;
        b = Rotation{-b.x, -b.y, -b.z, -b.w};
    }
    float wa = 1.0f - t, wb = t;
    if (cosine < 0.9995f) {
        const float angle = std::acos(cosine);
        const float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Rotation r{from.x * wa + b.x * wb, from.y * wa + b.y * wb, from.z * wa + b.z * wb, from.w * wa + b.w * wb};
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (length > 0.0f && std::isfinite(length)) r = Rotation{r.x / length, r.y / length, r.z / length, r.w / length};
    *out = r;
}

}  // namespace standin
