// The GUI cursor (built later).
#pragma once

#include "clientshell/seam_trace.h"

class GuiCursor {
public:
    static void Init() { ClientSeamTrace("GuiCursor::Init"); }
    static void Draw() { ClientSeamTrace("GuiCursor::Draw"); }
    static void SetActive(bool on) {
        s_Active = on;
        ClientSeamTrace("GuiCursor::SetActive");
    }
    // Whether the mouse steers the pointer rather than the view.
    static bool IsActive() { return s_Active; }

private:
    static inline bool s_Active = false;
};
