// What the engine tells the client shell about single objects: special-effect
// messages, animation keys, removals, touches and object events.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class GunClient;

// The fire selector's node hook: the gun's selector node is turned by its matrix.
void FireSelectorNodeControl(ObjectHandle model, ModelNode node, Matrix4* transform, void* gun);
// out = a x b, row-major; out may be a or b.
void MatrixMultiply(Matrix4* out, const Matrix4& a, const Matrix4& b);
// Where a model's foot is (1 left, 0 right): its foot socket, else the middle of its box's bottom.
Vector3 FootPosition(ObjectHandle model, int32_t foot);
// The surface id under a point: a climbable volume's, else the polygon below; -1 when none.
int32_t GetFootstepSurface(const Vector3& position);
// The last footstep's foot (0 right, 1 left), shared by every model.
int32_t& LastFootstepFoot();
