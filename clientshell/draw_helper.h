// The drawing helper and the GUI canvas (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

// The logical menu area and the screen it lies on.
struct GuiCanvas {
    int32_t left = 0, top = 0, width = 640, height = 480;
    int32_t screenWidth = 0, screenHeight = 0;
};
extern GuiCanvas g_GuiCanvas;

class DrawHelper {
public:
    static void Create() { ClientSeamTrace("DrawHelper::Create"); }
    static void Destroy() { ClientSeamTrace("DrawHelper::Destroy"); }
};

inline void LayoutGuiCanvas() { ClientSeamTrace("LayoutGuiCanvas"); }
