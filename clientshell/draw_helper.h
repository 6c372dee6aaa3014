// The drawing helper and the GUI canvas (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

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
    // Text in a rectangle with a font texture, a colour and alignment flags.
    static void DrawText(TextureHandle font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint32_t colour, uint32_t flags) {
        ClientSeamTracef("DrawHelper::DrawText %d %s %d %d %d %d %08x %u", font ? 1 : 0, text ? text : "", x, y, w, h,
                         colour, flags);
    }
};

inline void LayoutGuiCanvas() { ClientSeamTrace("LayoutGuiCanvas"); }
