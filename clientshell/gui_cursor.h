// The GUI cursor (built later).
#pragma once

#include "clientshell/seam_trace.h"

class GuiCursor {
public:
    static void Init() { ClientSeamTrace("GuiCursor::Init"); }
    static void Draw() { ClientSeamTrace("GuiCursor::Draw"); }
    static void SetActive(bool) { ClientSeamTrace("GuiCursor::SetActive"); }
};
