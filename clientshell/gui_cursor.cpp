#include "clientshell/gui_cursor.h"

#include "clientshell/game_client_shell.h"
#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"
#include "platform/os/os_windows.h"

int GuiCursor::Init() {
    ClientSeamTrace("GuiCursor::Init");
    return 1;
}

// The software pointer is never used: the engine's cursor stays in use, and
// should the flag ever be found clear it is set again.
void GuiCursor::Draw() {
    ClientSeamTrace("GuiCursor::Draw");
    g_pEngine->GetConsoleVar("HardwareCursor");
    if (!s_HardwareCursor) {
        s_HardwareCursor = true;
        if (s_Active) g_pEngineCursor->SetCursorMode(1);
    }
}

void GuiCursor::SetActive(bool on) {
    s_Active = on;
    if (on) {
        if (g_pClientShell) g_pClientShell->MaskMouseBindings();
        g_pEngine->RunConsoleString("CursorCenter 0");  // the engine stops re-centring the pointer
        if (s_HardwareCursor) g_pEngineCursor->SetCursorMode(1);
    } else {
        if (g_pClientShell) g_pClientShell->UnmaskMouseBindings();
        g_pEngine->RunConsoleString("CursorCenter 1");
        g_pEngineCursor->SetCursorMode(0);
    }
}

void GuiCursor::OnMouseMove(int32_t x, int32_t y) {
    s_PrevX = s_X;
    s_PrevY = s_Y;
    s_X = x;
    s_Y = y;
    if (s_LockY) s_Y = s_PrevY;
    else if (s_LockX) s_X = s_PrevX;
}

// The client point goes to the screen through the window, so a framed
// window's border and title bar are counted.
void GuiCursor::SetPosition(int32_t x, int32_t y) {
    if (!s_HardwareCursor) {
        OnMouseMove(x, y);
        return;
    }
    void* handle = nullptr;
    if (g_pEngine->GetWindowHandle("HWND", &handle) != RESULT_OK || !handle) return;
    os::WinPoint point{x, y};
    os::Windows& windows = os::CurrentWindows();
    if (windows.ClientToScreen(static_cast<os::WindowHandle>(handle), &point)) windows.SetCursorPos(point.x, point.y);
}

void GuiCursor::Reset() {
    s_X = s_Y = s_PrevX = s_PrevY = 0;
    s_LockX = s_LockY = s_Active = false;
    s_HardwareCursor = true;
}
