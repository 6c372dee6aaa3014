// Placeholder bodies until the GUI item models land.
#include "clientshell/draw_helper.h"

void DrawHelper::Init() {}
void DrawHelper::Free() {}
void DrawHelper::PoseOverlayModel(int32_t, ObjectHandle, Vector3* offset) { *offset = Vector3(); }
ObjectHandle DrawHelper::GetOverlayModel(int32_t, Vector3*) const { return nullptr; }
void DrawHelper::SetOverlayModelColour(int32_t, float, float, float, float) {}
void DrawHelper::DrawModelOnCanvas(int32_t, int32_t, int32_t, uint32_t) {}
void DrawHelper::DrawModelFullScreen(int32_t, int32_t, int32_t, uint32_t) {}
void DrawHelper::RenderModel(ObjectHandle, const Vector3&, int32_t, int32_t, uint32_t, ObjectHandle) {}
