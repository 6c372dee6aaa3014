// Rotations as unit quaternions: y up, yaw 0 along +z, right +x, positive
// pitch looks down. Euler angles apply roll (about z), then pitch (about x),
// then yaw (about y).
#include <cmath>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {
Rotation Multiply(const Rotation& a, const Rotation& b) {
    Rotation r;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return r;
}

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
    return Multiply(Multiply(qYaw, qPitch), qRoll);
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
