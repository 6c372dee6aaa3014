#include "clientshell/screen_projection.h"

#include <cmath>

#include "common/engine_binding.h"

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

bool UTIL_PrepareProjection(ObjectHandle camera, ScreenProjection* projection) {
    if (!projection) return false;
    ScreenProjection p;
    float fovX = 0.0f, fovY = 0.0f;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (g_pEngine->GetObjectPos(camera, &p.cameraPos) != RESULT_OK ||
        g_pEngine->GetObjectRotation(camera, &p.cameraRotation) != RESULT_OK ||
        g_pEngine->GetCameraFOV(camera, &fovX, &fovY) != RESULT_OK ||
        g_pEngine->GetCameraRect(camera, &left, &top, &right, &bottom) != RESULT_OK)
        return false;
    p.left = static_cast<float>(left);
    p.top = static_cast<float>(top);
    p.width = static_cast<float>(right - left);
    p.height = static_cast<float>(bottom - top);
    p.xScale = std::tan((kPi - fovX) / 2.0f);
    p.yScale = std::tan((kPi - fovY) / 2.0f);
    // No field of view (or one too narrow to measure) turns the scale over and
    // mirrors the picture; a half turn or more flattens or mirrors it.
    if (!(p.xScale > 0.0f && p.yScale > 0.0f && std::isfinite(p.xScale) && std::isfinite(p.yScale))) return false;
    g_pEngine->ComputeLookVectors(p.cameraRotation, &p.right, &p.up, &p.forward);
    *projection = p;
    return true;
}

bool UTIL_ProjectToScreen(const Vector3& point, const ScreenProjection& projection, Vector3* out) {
    const Vector3 d = point - projection.cameraPos;
    const float depth = d.Dot(projection.forward);
    // Dividing by a depth of 0 or less would put the point on the screen, mirrored.
    if (!(depth > 0.0f)) {
        if (out) *out = Vector3(0.0f, 0.0f, depth);
        return false;
    }
    if (out) {
        out->x = (d.Dot(projection.right) * projection.xScale / depth + 1.0f) * projection.width / 2.0f + projection.left;
        out->y = (1.0f - d.Dot(projection.up) * projection.yScale / depth) * projection.height / 2.0f + projection.top;
        out->z = depth;
    }
    return true;
}
