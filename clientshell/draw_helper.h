// The drawing helper: every 2-D picture of the client goes through it, with
// fixed render states and pixel-centre rules. Also the GUI canvas (the 640 x
// 480 or 1024 x 768 menu area centred on the screen) and the 128 item models
// the GUI shows as 3-D pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class Font;
class WrappedText;
struct Subtexture;
class PreviewModel;
class PreviewWeapon;
class TextQuadCache;

// Text flags.
constexpr int32_t TEXT_CENTER = 0x1;
constexpr int32_t TEXT_RIGHT = 0x2;
constexpr int32_t TEXT_VCENTER = 0x4;
constexpr int32_t TEXT_SHADOW = 0x8;
constexpr int32_t TEXT_RAW = 0x10;

// Flip flags of texture and subtexture drawing.
constexpr int32_t FLIP_VERTICAL = 0x1;    // top to bottom
constexpr int32_t FLIP_HORIZONTAL = 0x2;  // left to right
constexpr int32_t SUBTEXTURE_ADDITIVE = 0x100;  // DrawSubtextureStretched: colour operation 1

// A text's width as TEXT_RAW draws it: every byte a glyph, backslashes too.
int32_t RawTextWidth(const Font& font, const char* text);
// The text with each backslash written twice: put into a text drawn with its
// codes read (a player's name in a string-table line), it shows as it stands.
// Cut to fit `capacity` bytes, never between the two of a pair.
void EscapeBackslashes(const char* text, char* out, size_t capacity);

// Red, blue, green, yellow: teams 0-3.
extern const uint32_t kTeamColours[4];

// The logical menu area and the screen it lies on.
struct GuiCanvas {
    int32_t left = 0, top = 0, width = 640, height = 480;
    int32_t screenWidth = 0, screenHeight = 0;
};
extern GuiCanvas g_GuiCanvas;
void LayoutGuiCanvas();

// A textured quad and the subtexture it shows (null: nothing to draw).
struct Quad {
    DrawQuad quad;
    const Subtexture* sub = nullptr;
    void Clear();
    void SetRotated(const Subtexture* subtexture, const Rect& rect, float angle);
    void GetBounds(Rect* out) const;
    void Draw(uint32_t colour);
};

// The frame painters of panels, dialogs and lists.
struct FrameStyle {
    int32_t style = 0, variant = 0;
    FrameStyle(int32_t frameStyle = 0, int32_t frameVariant = 0) : style(frameStyle), variant(frameVariant) {}
    void Draw(const Rect& rect) const;
    // Style 1's eight pieces from a corner, a vertical and a horizontal bar.
    static void DrawBars(const Subtexture& corner, const Subtexture& vbar, const Subtexture& hbar, const Rect& rect);
    Rect GetClientRect(const Rect& rect) const;
    Rect GetInnerRect(const Rect& rect) const;
    int32_t GetInset(int32_t side) const;
};

// The dialog frame's eight pieces and the background it repeats under a box.
struct FramedBoxArt {
    const Subtexture* top;
    const Subtexture* bottom;
    const Subtexture* left;
    const Subtexture* right;
    const Subtexture* topLeft;
    const Subtexture* topRight;
    const Subtexture* btmLeft;
    const Subtexture* btmRight;
    TextureHandle background;
};

// Textured quads and text drawn as one run: the textured render states are
// set once, quads sharing a texture and colour operation reach the engine in
// one call, and the texture is unbound when the run ends. The pictures and
// their order are those of the single calls; nothing else may draw while a
// run is open.
class TexturedRun {
public:
    TexturedRun() = default;
    ~TexturedRun() { End(); }
    TexturedRun(const TexturedRun&) = delete;
    TexturedRun& operator=(const TexturedRun&) = delete;

    // As DrawHelper's calls of the same names.
    void DrawText(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                  int32_t flags);
    void DrawSubtextureStretched(const Subtexture& sub, int32_t flags, uint32_t colour, int32_t sx, int32_t sy,
                                 int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h);
    void DrawSubtextureScaled(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y, int32_t w,
                              int32_t h);
    void DrawSubtexture(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y);
    // Draws what is gathered and unbinds the texture; drawing again starts a new run.
    void End();

    // Room for one more quad of the texture and colour operation; the caller fills all of it.
    DrawQuad* Add(TextureHandle texture, uint32_t colourOp) {
        if (!m_Started || texture != m_Texture || colourOp != m_ColourOp) Use(texture, colourOp);
        if (m_Count == kCapacity) Flush();
        return &Quads()[m_Count++];
    }

private:
    static constexpr uint32_t kCapacity = 64;
    void Use(TextureHandle texture, uint32_t colourOp);
    void Flush();
    // Left unset until a quad is written whole: filling it first would cost more than the text.
    DrawQuad* Quads() { return reinterpret_cast<DrawQuad*>(m_Storage); }

    alignas(DrawQuad) unsigned char m_Storage[kCapacity * sizeof(DrawQuad)];
    uint32_t m_Count = 0;
    bool m_Started = false;
    TextureHandle m_Texture = nullptr;
    uint32_t m_ColourOp = 0;
};

constexpr int32_t kItemModelSlots = 128;

class DrawHelper {
public:
    virtual ~DrawHelper();  // frees the item models

    static void Create();
    static void Destroy();
    static DrawHelper* Get();  // null before Create and after Destroy

    static bool IsHighRes();
    static Rect GetCanvasRect();
    static void BeginDraw2D();
    // The render states of textured and of shaded (untextured) quads drawn directly.
    static void BeginTexturedQuads(TextureHandle texture, uint32_t colourOp = 3);
    static void BeginShadedQuads();

    static void MoveTo(int32_t x, int32_t y);
    // Where the next LineTo starts.
    void GetPen(int32_t* x, int32_t* y) const {
        *x = m_PenX;
        *y = m_PenY;
    }
    static void LineTo(int32_t x, int32_t y, uint32_t colour);
    static void LineToGradient(int32_t x, int32_t y, uint32_t from, uint32_t to);
    static void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t outline, uint32_t fill);
    static void FillRectSolid(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
    static void FillRectGradient(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topLeft, uint32_t bottomLeft,
                                 uint32_t bottomRight, uint32_t topRight);
    static void DrawBevel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cut, uint32_t outline, uint32_t fill);
    static void FillRectIndented(int32_t x, int32_t y, int32_t w, int32_t h, int32_t indent, uint32_t outline,
                                 uint32_t fill);
    static void DrawFramedBox(int32_t x, int32_t y, int32_t w, int32_t h, bool background);
    static void DrawFramedBox(const FramedBoxArt& art, int32_t x, int32_t y, int32_t w, int32_t h, bool background);

    static void DrawText(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint32_t colour, int32_t flags);
    static void DrawTextLines(const WrappedText& text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                              int32_t flags);
    static void DrawTextLine(const WrappedText& text, int32_t line, int32_t x, int32_t y, int32_t w, int32_t h,
                             uint32_t colour, int32_t flags);

    static void DrawTexture(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flip,
                            uint32_t colour);
    static void DrawTextureAt(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flip);
    static void DrawTextureTiled(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topLeft,
                                 uint32_t bottomLeft, uint32_t bottomRight, uint32_t topRight, int32_t flip);
    static void DrawSubtextureRegion(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t sx, int32_t sy,
                                     int32_t x, int32_t y, int32_t w, int32_t h);
    static void DrawSubtextureStretched(const Subtexture& sub, int32_t flags, uint32_t colour, int32_t sx, int32_t sy,
                                        int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h);
    static void DrawSubtexture(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y);
    static void DrawSubtextureScaled(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y,
                                     int32_t w, int32_t h);

    // One frame of the loading picture (also from the loading screen's thread).
    static void DrawTwoStrings(const char* text, TextureHandle centre, TextureHandle band);
    // Frees the loading caption and puts the loading bar back to its start (module unload).
    static void ResetLoadingState();

    // The item models (slot = item id: 0-63 guns, 64-127 equipment).
    void Init();
    void Free();
    static void PoseOverlayModel(int32_t itemId, ObjectHandle model, Vector3* offset);
    ObjectHandle GetOverlayModel(int32_t slot, Vector3* offset) const;
    void SetOverlayModelColour(int32_t slot, float r, float g, float b, float a);
    void DrawModelOnCanvas(int32_t slot, int32_t x, int32_t y, uint32_t colour);
    void DrawModelFullScreen(int32_t slot, int32_t x, int32_t y, uint32_t colour);
    static void RenderModel(ObjectHandle model, const Vector3& offset, int32_t x, int32_t y, uint32_t colour,
                            ObjectHandle camera);

private:
    DrawHelper() = default;

    int32_t m_PenX = 0, m_PenY = 0;
    PreviewWeapon* m_Guns[64] = {};
    PreviewModel* m_Equipment[64] = {};
    Vector3 m_Pose[kItemModelSlots] = {};
    // The quads of texts drawn lately (the drawing thread's only); null when it could not be made.
    std::unique_ptr<TextQuadCache> m_pTextCache;
    friend class TexturedRun;
};
