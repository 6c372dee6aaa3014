// Putting world positions on the screen through a camera, as the HUD does
// for markers over characters and objects.
#pragma once

#include "platform/engine/engine_types.h"

struct ScreenProjection {
    float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;  // the camera's screen rectangle
    float xScale = 0.0f, yScale = 0.0f;                          // 1 / tan(half the field of view)
    Vector3 cameraPos;
    Rotation cameraRotation;
    Vector3 right, up, forward;
};

// Fills the record from the camera; false (the record untouched) when the
// camera has no rectangle or no usable field of view (none, or a half turn
// or more, across or up).
bool UTIL_PrepareProjection(ObjectHandle camera, ScreenProjection* projection);

// Screen x and y of a world point and its depth along the camera's forward
// axis. A point at or behind the camera has no place on the screen: false,
// with only the depth given (x and y 0).
[[nodiscard]] bool UTIL_ProjectToScreen(const Vector3& point, const ScreenProjection& projection, Vector3* out);
