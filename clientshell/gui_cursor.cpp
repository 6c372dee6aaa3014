// Placeholder bodies until the GUI cursor lands.
#include "clientshell/gui_cursor.h"

#include "clientshell/seam_trace.h"

int GuiCursor::Init() {
    ClientSeamTrace("GuiCursor::Init");
    return 1;
}
void GuiCursor::Draw() { ClientSeamTrace("GuiCursor::Draw"); }
void GuiCursor::SetActive(bool on) {
    s_Active = on;
    ClientSeamTrace("GuiCursor::SetActive");
}
void GuiCursor::OnMouseMove(int32_t x, int32_t y) {
    s_PrevX = s_X;
    s_PrevY = s_Y;
    s_X = x;
    s_Y = y;
}
void GuiCursor::SetPosition(int32_t x, int32_t y) { OnMouseMove(x, y); }
void GuiCursor::Reset() {
    s_X = s_Y = s_PrevX = s_PrevY = 0;
    s_LockX = s_LockY = s_Active = false;
    s_HardwareCursor = true;
}
