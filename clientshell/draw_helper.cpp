// Placeholder bodies until the drawing helper lands.
#include "clientshell/draw_helper.h"

#include "clientshell/seam_trace.h"

const uint32_t kTeamColours[4] = {0xffff0000u, 0xff0000ffu, 0xff00ff00u, 0xffffff00u};

namespace {
DrawHelper* g_pDrawHelper = nullptr;
}  // namespace

DrawHelper::~DrawHelper() { Free(); }

void DrawHelper::Create() {
    ClientSeamTrace("DrawHelper::Create");
    delete g_pDrawHelper;
    g_pDrawHelper = new DrawHelper();
    LayoutGuiCanvas();
    g_pDrawHelper->Init();
}

void DrawHelper::Destroy() {
    ClientSeamTrace("DrawHelper::Destroy");
    delete g_pDrawHelper;
    g_pDrawHelper = nullptr;
}

DrawHelper* DrawHelper::Get() { return g_pDrawHelper; }

void LayoutGuiCanvas() { ClientSeamTrace("LayoutGuiCanvas"); }

bool DrawHelper::IsHighRes() { return g_GuiCanvas.screenWidth >= 1024; }
Rect DrawHelper::GetCanvasRect() { return Rect{g_GuiCanvas.left, g_GuiCanvas.top, g_GuiCanvas.width, g_GuiCanvas.height}; }
void DrawHelper::BeginDraw2D() {}
void DrawHelper::MoveTo(int32_t, int32_t) {}
void DrawHelper::LineTo(int32_t, int32_t, uint32_t) {}
void DrawHelper::LineToGradient(int32_t, int32_t, uint32_t, uint32_t) {}
void DrawHelper::FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) {}
void DrawHelper::FillRectSolid(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void DrawHelper::FillRectGradient(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void DrawHelper::DrawBevel(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) {}
void DrawHelper::FillRectIndented(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) {}
void DrawHelper::DrawFramedBox(int32_t, int32_t, int32_t, int32_t, bool) {}
void DrawHelper::DrawText(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                          uint32_t colour, int32_t flags) {
    ClientSeamTracef("DrawHelper::DrawText %d %s %d %d %d %d %08x %d", font ? 1 : 0, text ? text : "", x, y, w, h,
                     colour, flags);
}
void DrawHelper::DrawTextLines(const WrappedText&, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {}
void DrawHelper::DrawTextLine(const WrappedText&, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) {}
void DrawHelper::DrawTexture(TextureHandle, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void DrawHelper::DrawTextureAt(TextureHandle, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void DrawHelper::DrawTextureTiled(TextureHandle, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t,
                                  uint32_t, int32_t) {}
void DrawHelper::DrawSubtextureRegion(const Subtexture&, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      int32_t) {}
void DrawHelper::DrawSubtextureStretched(const Subtexture&, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, int32_t, int32_t, int32_t) {}
void DrawHelper::DrawSubtexture(const Subtexture&, int32_t, uint32_t, int32_t, int32_t) {}
void DrawHelper::DrawSubtextureScaled(const Subtexture&, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) {}
void DrawHelper::DrawTwoStrings(const char*, TextureHandle, TextureHandle) {}

void Quad::Clear() { *this = Quad(); }
void Quad::SetRotated(const Subtexture* subtexture, const Rect&, float) { sub = subtexture; }
void Quad::GetBounds(Rect* out) const { *out = Rect(); }
void Quad::Draw(uint32_t) {}

void FrameStyle::Draw(const Rect&) const {}
Rect FrameStyle::GetClientRect(const Rect& rect) const { return rect; }
Rect FrameStyle::GetInnerRect(const Rect& rect) const { return rect; }
int32_t FrameStyle::GetInset(int32_t) const { return 0; }
