// The drawing helper: render-state sets, pixel-centre geometry, text, frames,
// rotated quads, the loading picture and the GUI canvas layout.
#include "clientshell/draw_helper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/seam_trace.h"
#include "clientshell/text_quad_cache.h"
#include "common/engine_binding.h"

// AddTextQuads maps the escape codes \1, \2 and \3 to entries 0, 1 and 2 and takes only their low
// 24 bits, so that a coloured stretch keeps the alpha of the text it stands in.
const uint32_t kTeamColours[4] = {0xffff0000u, 0xff0000ffu, 0xff00ff00u, 0xffffff00u};

namespace {

// The one helper, owned here: Create replaces it and Destroy deletes it. It is null before Create,
// after Destroy and when its allocation fails, so its users here test it first.
DrawHelper* g_pDrawHelper = nullptr;

// The loading picture's caption and its moving bar, kept for the module's life.
constexpr int32_t kIdsLoadingCaption = 2672;
// The handle is owned from its first load in DrawTwoStrings until ResetLoadingState frees it.
StringHandle g_hLoadingCaption = nullptr;
// Kept apart from the handle, so that a load that gave a null handle is not tried again with every
// picture.
bool g_LoadingCaptionLoaded = false;
bool g_LoadingBarPlaced = false;
int32_t g_LoadingBarX = 0;
int32_t g_LoadingBarStep = 8;

constexpr uint32_t kWhite = 0xffffffffu;

// Tells the shape functions which parts to draw: a fill or an outline whose alpha byte is 0 is
// left out, so FillRect with a fill of 0 gives the outline alone.
bool HasAlpha(uint32_t colour) { return (colour & 0xff000000u) != 0; }

// Texels over a page size; a page of unknown size gives 0.
float Ratio(float texels, float size) { return size != 0.0f ? texels / size : 0.0f; }

// A texel position summed from a subtexture's numbers, which subtextures.txt
// may set anywhere in the 32-bit range: the sum is made in 64 bits.
float Texels(int64_t texels) { return static_cast<float>(texels); }

// Set A: textured quads.
void StatesTextured(TextureHandle texture, uint32_t colourOp) {
    // The three sets differ mainly in the transform mode: 1 here, 0 for set B and 3 for set C.
    // Here the colour op is the caller's, while the other two fix it at 3, and set C alone also
    // sets the test mode.
    EngineDraw* draw = g_pEngineDraw;
    draw->SetBlendMode(2);
    draw->EndPrimitives(1);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->SetTransformMode(1);
    draw->SetColourOp(colourOp);
    draw->SetZBufferMode(0);
    draw->BeginPrimitives(texture);
}

// Set B: shaded quads.
void StatesShaded() {
    EngineDraw* draw = g_pEngineDraw;
    draw->EndPrimitives(1);
    draw->SetTransformMode(0);
    draw->SetColourOp(3);
    draw->SetBlendMode(2);
    draw->SetZBufferMode(0);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->BeginPrimitives(nullptr);
}

// Set C: plain 2-D drawing.
void States2D() {
    EngineDraw* draw = g_pEngineDraw;
    draw->SetBlendMode(2);
    draw->EndPrimitives(1);
    draw->SetTestMode(0);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->SetTransformMode(3);
    draw->SetColourOp(3);
    draw->SetZBufferMode(0);
    draw->BeginPrimitives(nullptr);
}

// Puts no texture in place of the one a textured draw has bound, so that untextured shapes drawn
// next do not pick it up.
void Unbind() { g_pEngineDraw->BeginPrimitives(nullptr); }

DrawVertex Vertex(float x, float y, uint32_t colour) {
    DrawVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.colour = colour;
    return vertex;
}

// Lines through the given points in turn, each point once a start and once an end.
template <size_t N>
void DrawClosedOutline(const float (&points)[N][2], uint32_t colour) {
    // Each line takes two vertices of its own: 4 points fill 8 vertices for 4 lines, and the last
    // line joins point 3 to point 0 through the modulo.
    DrawVertex lines[N * 2];
    for (size_t i = 0; i < N; ++i) {
        const size_t next = (i + 1) % N;
        lines[i * 2] = Vertex(points[i][0], points[i][1], colour);
        lines[i * 2 + 1] = Vertex(points[next][0], points[next][1], colour);
    }
    // The count is in lines, not vertices, hence N and not N * 2.
    g_pEngineDraw->DrawPrimLines(lines, static_cast<uint32_t>(N));
}

void TextureSize(TextureHandle texture, uint32_t* width, uint32_t* height) {
    *width = 0;
    *height = 0;
    // Both sizes were set to 0 first, so where the lookup writes nothing the page counts as one of
    // unknown size and Ratio gives 0.
    g_pEngineTexture->GetTextureDims(texture, width, height);
}

// Texels over a page size as Ratio gives them; a page whose size is a power
// of two multiplies by its exact inverse, which gives the same floats.
class TexelScale {
public:
    explicit TexelScale(float size) : m_Size(size) {
        const uint32_t bits = std::bit_cast<uint32_t>(size);
        // With the sign bit left in, a negative size has an exponent field of 0x100 or more and
        // fails the test below 0xff, as infinities and NaN do. Zero and denormals have a field of
        // 0 and fail the other test.
        const uint32_t exponent = bits >> 23;  // sign bit included: negative sizes divide
        // A normal float with an empty mantissa is a power of two. 256 passes and gets the inverse
        // 0.00390625, so 100 texels give 0.390625 just as the division would; 640 has mantissa
        // bits set and is divided.
        m_Exact = (bits & 0x7fffffu) == 0 && exponent > 0 && exponent < 0xffu;
        // The division runs only for an exact size, which cannot be zero. Other sizes keep 0 here,
        // and operator() does not read it for them.
        m_Inverse = m_Exact ? 1.0f / size : 0.0f;
    }
    float operator()(float texels) const { return m_Exact ? texels * m_Inverse : Ratio(texels, m_Size); }

private:
    float m_Size, m_Inverse;
    bool m_Exact;
};

// A quad over (x, y) .. (x + w, y + h) showing u0, v0 .. u1, v1 in one colour.
void SetRectQuad(DrawQuad* quad, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                 uint32_t colour) {
    // The corners run top left, bottom left, bottom right, top right, the order in which the
    // corner colours are passed elsewhere too. The texture coordinates must follow the same order
    // or the picture is twisted.
    DrawVertex* v = quad->v;
    const float right = x + w, bottom = y + h;
    v[0] = DrawVertex{x, y, 0.0f, colour, u0, v0};
    v[1] = DrawVertex{x, bottom, 0.0f, colour, u0, v1};
    v[2] = DrawVertex{right, bottom, 0.0f, colour, u1, v1};
    v[3] = DrawVertex{right, y, 0.0f, colour, u1, v0};
}

// Where one pass of a line of text starts and what of its glyphs shows.
struct TextPlacement {
    // The first character to draw, which lies past the start of the text when right or centre
    // alignment cuts an overlong one.
    const char* start = nullptr;
    // cut is the number of pixels taken off the left of the first glyph; right is the box's last
    // pixel column, where glyphs are clipped.
    int32_t penX = 0, cut = 0, right = 0;
    // topCut is the number of rows skipped at the top of each glyph cell, and glyphHeight the rows
    // then drawn from there.
    int32_t top = 0, topCut = 0, glyphHeight = 0;
};

// A text drawn with TEXT_RAW shows every byte, backslashes too: its width and
// the cut of its start count them all, as the escapes of other texts count.
int32_t RawFittingChars(const Font& font, const char* text, int32_t limit, int32_t* remainder) {
    // Summed in 64 bits, so that a very long text cannot overflow before it is compared with the
    // limit.
    int64_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int32_t width = font.GetCharWidth(*p);
        // This character straddles the limit or starts at it. With characters 10 wide and a limit
        // of 25, the sum is 20 at index 2, so 2 is returned with a remainder of 5, the part of
        // that glyph to cut.
        if (sum + width > limit) {
            *remainder = static_cast<int32_t>(limit - sum);
            return static_cast<int32_t>(p - reinterpret_cast<const unsigned char*>(text));
        }
        sum += width;
    }
    // The whole text lies within the limit, so nothing of it would be left to draw; an empty text
    // ends here too.
    return -1;
}

// False when nothing of the text can show in the box.
bool PlaceText(const Font& font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags,
               TextPlacement* out) {
    if (w <= 0 || h <= 0) return false;
    out->penX = x;
    out->cut = 0;
    out->start = text;
    // Left-aligned text skips this block, needs no measuring and starts at x uncut.
    if (flags & (TEXT_RIGHT | TEXT_CENTER)) {
        const bool raw = (flags & TEXT_RAW) != 0;
        // The width must be counted as the glyphs will be drawn: raw text shows its backslashes
        // and codes, other text does not. With the wrong measure the alignment would be off by the
        // width of the escapes.
        const int32_t width = raw ? RawTextWidth(font, text) : font.GetTextWidth(text);
        // The pixels by which the text sticks out at the left: all of the excess for right
        // alignment, half of it for centring. It is negative when the text fits.
        const int32_t over = (flags & TEXT_RIGHT) ? width - w : (width - w) / 2;
        if (over < 1) {
            // A text that fits moves right. One 30 wide in a box of 100 has over = -70 when
            // right-aligned and starts at x + 70; centred, it has -35 and starts at x + 35.
            out->penX = x - over;
        } else {
            int32_t remainder = 0;
            const int32_t first =
                raw ? RawFittingChars(font, text, over, &remainder) : font.CountFittingChars(text, over, &remainder);
            if (first < 0) return false;  // nothing is left of the text
            // An overlong text starts at x, but inside the string. One 130 wide in a box of 100,
            // right-aligned, loses its first 30 pixels: whole characters through start and the
            // rest through cut.
            out->start = text + first;
            out->cut = remainder;
        }
    }
    out->right = x + w - 1;

    int32_t glyphHeight = font.GetHeight();
    out->topCut = 0;
    out->top = y;
    if (flags & TEXT_VCENTER) {
        // Half the excess of the font's height over the box. A font 20 high in a box of 30 gives
        // -5, so the top moves down 5; a font 30 high in a box of 20 gives 5, so 5 rows are
        // skipped in each glyph.
        const int32_t g = (glyphHeight - h) / 2;
        if (g < 1) {
            out->top = y - g;
        } else {
            out->topCut = g;
            glyphHeight -= g;
        }
    }
    // What still exceeds the box is cut at the bottom. With a font 30 high, a box of 20 and 5 rows
    // skipped, 25 rows remain and 20 are drawn.
    out->glyphHeight = glyphHeight > h ? h : glyphHeight;
    return true;
}

// Where glyph quads go: the run's own gathering, or kept quads.
struct RunQuads {
    TexturedRun* run;
    TextureHandle texture;
    DrawQuad* Next() { return run->Add(texture, 3); }
};
struct KeptQuads {
    // Room for the quads must be there beforehand: Next does not check the count.
    // TexturedRun::DrawText reserves one quad for each byte of the text and pass.
    DrawQuad* quads;
    uint32_t count = 0;
    DrawQuad* Next() { return &quads[count++]; }
};

// The glyph quads of one placed pass, in the order they are drawn: at most one a character.
template <typename Quads>
void AddTextQuads(const Font& font, const TextPlacement& at, uint32_t colour, int32_t flags, Quads* out) {
    // The scales are made once for the pass, since each glyph needs several conversions on the
    // same font page.
    const TexelScale toU(font.m_TextureWidth), toV(font.m_TextureHeight);
    const float top = static_cast<float>(at.top) - 0.5f;
    const float height = static_cast<float>(at.glyphHeight);
    const float vHeight = toV(height);
    // The alpha is kept aside because a colour code replaces the other three bytes only.
    const uint32_t alpha = colour & 0xff000000u;
    uint32_t current = colour;
    int32_t penX = at.penX, cut = at.cut;
    const int32_t right = at.right;
    for (const char* c = at.start; *c; ++c) {
        uint8_t glyph = static_cast<uint8_t>(*c);
        if (glyph == '\\' && !(flags & TEXT_RAW)) {
            const char code = c[1];
            // A lone backslash at the end of the text has no code; stopping here also keeps the
            // loop from stepping over the terminator.
            if (code == '\0') break;
            ++c;
            // Code 0 goes back to the colour the text began with, and 1 to 3 pick a team colour.
            // Other codes change nothing, but they are swallowed with their backslash all the
            // same.
            if (code == '0') {
                current = colour;
            } else if (code >= '1' && code <= '3') {
                current = alpha | (kTeamColours[code - '1'] & 0x00ffffffu);
            }
            // Only a doubled backslash goes on to be drawn, as one backslash glyph, since glyph
            // still holds that character. The codes skip the rest of the loop, so the cut waits
            // for the first glyph that shows.
            if (code != '\\') continue;
        }
        // Characters past the right edge add no quads, so a long text in a narrow box costs only
        // what is seen.
        if (penX > right) break;
        const Glyph& cell = font.m_Glyphs[glyph];
        // Only the first glyph has a cut: one 10 wide with a cut of 4 moves the pen by 6 and is
        // read from 4 texels into its cell.
        const int32_t advance = cell.width - cut;
        // The last glyph is clipped, not squeezed: with the pen at 95, an advance of 10 and the
        // right edge at 99, 4 pixels are shown and the texture span below shrinks to 4 texels with
        // them.
        const int32_t visible = penX + advance > right ? right - penX : advance;
        const float u = toU(static_cast<float>(cell.x + cut));
        const float v = toV(static_cast<float>(cell.y + at.topCut));
        SetRectQuad(out->Next(), static_cast<float>(penX) - 0.5f, top, static_cast<float>(visible), height, u, v,
                    u + toU(static_cast<float>(visible)), v + vHeight, current);
        penX += advance;
        // The glyphs after the first are shown from their left edge.
        cut = 0;
    }
}

// One wrapped line, ended at its own end for the call.
void DrawWrappedLine(const WrappedText& text, int32_t line, int32_t x, int32_t y, int32_t w, int32_t h,
                     uint32_t colour, int32_t flags) {
    const WrappedText::Line& span = text.m_pLines[line];
    // A line without a start has nothing to draw and no end that could be written to.
    if (!span.start) return;
    char* end = span.end;
    // The terminator is written into the wrapped text's own buffer and the old character put back
    // after the call. The buffer must therefore be writable, and nothing else may read it
    // meanwhile.
    const char kept = *end;
    *end = '\0';
    DrawHelper::DrawText(text.m_pFont, span.start, x, y, w, h, colour, flags);
    *end = kept;
}

}  // namespace

// Counts every byte, backslashes included, to match what AddTextQuads shows with TEXT_RAW. The sum
// is kept in 64 bits and held at INT32_MAX, so an enormous text still counts as too wide instead
// of turning negative.
int32_t RawTextWidth(const Font& font, const char* text) {
    int64_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) sum += font.GetCharWidth(*p);
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// Doubles each backslash so that drawing without TEXT_RAW shows it as a character and not as a
// colour code. A null text gives an empty string; a null buffer or one of no capacity is left
// alone.
void EscapeBackslashes(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t length = 0;
    for (const char* c = text ? text : ""; *c; ++c) {
        const size_t need = *c == '\\' ? 2 : 1;
        // One byte stays free for the terminator, and a pair goes in whole or not at all. The text
        // a\b fills a buffer of 4 with a and the doubled backslash, while a buffer of 3 gets the a
        // alone, as half a pair would read as an escape.
        if (length + need >= capacity) break;
        out[length++] = *c;
        if (need == 2) out[length++] = '\\';
    }
    out[length] = '\0';
}

// ---------------------------------------------------------------------------
// Life and the canvas

DrawHelper::~DrawHelper() { Free(); }

void DrawHelper::Create() {
    ClientSeamTrace("DrawHelper::Create");
    // An earlier helper goes first, so that a second Create neither leaks it nor keeps its
    // resources beside the new ones.
    delete g_pDrawHelper;
    g_pDrawHelper = new (std::nothrow) DrawHelper();
    // The canvas is laid out even when the helper could not be allocated, because the GUI reads
    // g_GuiCanvas without going through the helper.
    LayoutGuiCanvas();
    if (!g_pDrawHelper) return;
    g_pDrawHelper->Init();
    // The cache may be null after a failed allocation; TexturedRun::DrawText then gathers the
    // glyphs in the run each time.
    g_pDrawHelper->m_pTextCache.reset(new (std::nothrow) TextQuadCache());
}

void DrawHelper::Destroy() {
    ClientSeamTrace("DrawHelper::Destroy");
    delete g_pDrawHelper;
    g_pDrawHelper = nullptr;
}

DrawHelper* DrawHelper::Get() { return g_pDrawHelper; }

void LayoutGuiCanvas() {
    // These sizes hold where the engine call leaves them unwritten.
    uint32_t width = 640, height = 480;
    g_pEngine->GetScreenSurfaceDims(g_pEngine->GetScreenSurface(), &width, &height);
    GuiCanvas& canvas = g_GuiCanvas;
    canvas.screenWidth = static_cast<int32_t>(width);
    canvas.screenHeight = static_cast<int32_t>(height);
    // The width alone chooses the canvas. A screen of 1280 by 720 gets the canvas of 1024 by 768,
    // placed at left 128 and top 0.
    const bool large = width >= 1024;
    canvas.width = large ? 1024 : 640;
    canvas.height = large ? 768 : 480;
    // A screen smaller than the canvas in either direction puts the canvas at 0 there.
    const uint32_t canvasWidth = static_cast<uint32_t>(canvas.width);
    const uint32_t canvasHeight = static_cast<uint32_t>(canvas.height);
    // The sizes are unsigned, so the comparison must come before the subtraction, which would
    // otherwise wrap to a huge offset on a smaller screen.
    canvas.left = width > canvasWidth ? static_cast<int32_t>((width - canvasWidth) >> 1) : 0;
    canvas.top = height > canvasHeight ? static_cast<int32_t>((height - canvasHeight) >> 1) : 0;
    // Either camera may be absent at this point, and its rectangle is then skipped. A camera made
    // later does not get its rectangle until the layout runs again.
    if (g_hCanvasCamera)
        g_pEngine->SetCameraRectFull(g_hCanvasCamera, false, canvas.left, canvas.top, canvas.left + canvas.width,
                                     canvas.top + canvas.height);
    if (g_hScreenCamera)
        g_pEngine->SetCameraRectFull(g_hScreenCamera, false, 0, 0, canvas.screenWidth, canvas.screenHeight);
}

// Uses the width stored by LayoutGuiCanvas and the same limit of 1024, so it agrees with the
// canvas chosen there and is meaningful only after that call.
bool DrawHelper::IsHighRes() { return g_GuiCanvas.screenWidth >= 1024; }

Rect DrawHelper::GetCanvasRect() {
    return Rect{g_GuiCanvas.left, g_GuiCanvas.top, g_GuiCanvas.width, g_GuiCanvas.height};
}

void DrawHelper::BeginDraw2D() { States2D(); }
void DrawHelper::BeginTexturedQuads(TextureHandle texture, uint32_t colourOp) { StatesTextured(texture, colourOp); }
void DrawHelper::BeginShadedQuads() { StatesShaded(); }

// ---------------------------------------------------------------------------
// Lines and filled shapes

void DrawHelper::MoveTo(int32_t x, int32_t y) {
    // The pen lives in the helper, so without one the move is dropped and PenLine starts its lines
    // at 0, 0.
    if (!g_pDrawHelper) return;
    g_pDrawHelper->m_PenX = x;
    g_pDrawHelper->m_PenY = y;
}

namespace {

// A line from the pen through pixel centres; the pen moves to its end.
void PenLine(int32_t x, int32_t y, uint32_t from, uint32_t to, bool gradient) {
    DrawHelper* helper = DrawHelper::Get();
    int32_t penX = 0, penY = 0;
    if (helper) helper->GetPen(&penX, &penY);
    // Only the colour op is set here; the other states stay as the caller left them. BeginDraw2D
    // sets up those for plain drawing.
    g_pEngineDraw->SetColourOp(3);
    const DrawVertex line[2] = {Vertex(static_cast<float>(penX) + 0.5f, static_cast<float>(penY) + 0.5f, from),
                                Vertex(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, to)};
    if (gradient)
        g_pEngineDraw->DrawPrimLinesGradient(line, 1);
    else
        g_pEngineDraw->DrawPrimLines(line, 1);
    // Moving the pen to the end lets successive LineTo calls draw a connected path after one
    // MoveTo.
    DrawHelper::MoveTo(x, y);
}

}  // namespace

void DrawHelper::LineTo(int32_t x, int32_t y, uint32_t colour) { PenLine(x, y, colour, colour, false); }

void DrawHelper::LineToGradient(int32_t x, int32_t y, uint32_t from, uint32_t to) { PenLine(x, y, from, to, true); }

void DrawHelper::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t outline, uint32_t fill) {
    // Lines run through pixel centres. For x = 0 and w = 10, left is 0.5 and right is 9.5, the
    // centres of the first and the last column.
    const float left = static_cast<float>(x) + 0.5f, top = static_cast<float>(y) + 0.5f;
    const float right = static_cast<float>(x + w) - 0.5f, bottom = static_cast<float>(y + h) - 0.5f;
    g_pEngineDraw->SetColourOp(3);
    if (HasAlpha(fill)) {
        // The fill starts a whole pixel before the outline's left and top, so that it spans the
        // full size: from -0.5 to 9.5 for x = 0 and w = 10. It is drawn first, so the outline lies
        // on top.
        const DrawVertex rect[4] = {Vertex(left - 1.0f, top - 1.0f, fill), Vertex(left - 1.0f, bottom, fill),
                                    Vertex(right, bottom, fill), Vertex(right, top - 1.0f, fill)};
        g_pEngineDraw->DrawPrimRects(rect, 1);
    }
    if (HasAlpha(outline)) {
        const float points[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
        DrawClosedOutline(points, outline);
    }
}

void DrawHelper::FillRectSolid(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    FillRectGradient(x, y, w, h, colour, colour, colour, colour);
}

void DrawHelper::FillRectGradient(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topLeft, uint32_t bottomLeft,
                                  uint32_t bottomRight, uint32_t topRight) {
    // Sets every state of set B itself, so it can be called in the midst of other drawing, but it
    // leaves those states set and no texture bound for whatever follows.
    StatesShaded();
    DrawQuad quad;
    EngineDraw::SetQuadRect(&quad, static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, static_cast<float>(w),
                            static_cast<float>(h));
    EngineDraw::SetQuadCornerColours(&quad, topLeft, bottomLeft, bottomRight, topRight);
    // The alpha of each corner is handed over separately, as the top byte of its colour, in the
    // same corner order as the colours.
    EngineDraw::SetQuadGradient(&quad, static_cast<uint8_t>(topLeft >> 24), static_cast<uint8_t>(bottomLeft >> 24),
                                static_cast<uint8_t>(bottomRight >> 24), static_cast<uint8_t>(topRight >> 24));
    g_pEngineDraw->DrawPrimQuads(&quad, 1);
}

void DrawHelper::DrawBevel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cut, uint32_t outline,
                           uint32_t fill) {
    const float left = static_cast<float>(x) + 0.5f, top = static_cast<float>(y) + 0.5f;
    const float right = static_cast<float>(x + w) - 0.5f, bottom = static_cast<float>(y + h) - 0.5f;
    // The cut takes off the top left and bottom right corners. The fill and the outline both use
    // it, so the two must be changed together.
    const float e = static_cast<float>(cut);
    g_pEngineDraw->SetColourOp(3);
    if (HasAlpha(fill)) {
        // A band under the top cut, the middle, a band over the bottom cut.
        const DrawVertex rects[12] = {
            Vertex(left + e, top, fill),        Vertex(left, top + e, fill),     Vertex(right, top + e, fill),
            Vertex(right, top, fill),           Vertex(left, top + e, fill),     Vertex(left, bottom - e, fill),
            Vertex(right, bottom - e, fill),    Vertex(right, top + e, fill),    Vertex(left, bottom - e, fill),
            Vertex(left, bottom, fill),         Vertex(right - e, bottom, fill), Vertex(right, bottom - e, fill)};
        g_pEngineDraw->DrawPrimRects(rects, 3);
    }
    if (HasAlpha(outline)) {
        // Six points in turn, two for each cut corner and one for each of the other two.
        const float points[6][2] = {{left + e, top},         {right, top},   {right, bottom - e},
                                    {right - e, bottom},     {left, bottom}, {left, top + e}};
        DrawClosedOutline(points, outline);
    }
}

void DrawHelper::FillRectIndented(int32_t x, int32_t y, int32_t w, int32_t h, int32_t indent, uint32_t outline,
                                  uint32_t fill) {
    const float left = static_cast<float>(x) + 0.5f, top = static_cast<float>(y) + 0.5f;
    const float right = static_cast<float>(x + w) - 0.5f, bottom = static_cast<float>(y + h) - 0.5f;
    // The top left corner alone moves right by the indent, which makes the left side slant down to
    // the full width at the bottom.
    const float e = static_cast<float>(indent);
    g_pEngineDraw->SetColourOp(3);
    if (HasAlpha(fill)) {
        const DrawVertex rect[4] = {Vertex(left + e, top, fill), Vertex(left, bottom, fill),
                                    Vertex(right, bottom, fill), Vertex(right, top, fill)};
        g_pEngineDraw->DrawPrimRects(rect, 1);
    }
    if (HasAlpha(outline)) {
        const float points[4][2] = {{left + e, top}, {left, bottom}, {right, bottom}, {right, top}};
        DrawClosedOutline(points, outline);
    }
}

// ---------------------------------------------------------------------------
// The dialog frame

void DrawHelper::DrawFramedBox(int32_t x, int32_t y, int32_t w, int32_t h, bool background) {
    const FramedBoxArt art = {&GetSubtexture(SUB_FRAME_TOP),      &GetSubtexture(SUB_FRAME_BOTTOM),
                              &GetSubtexture(SUB_FRAME_LEFT),     &GetSubtexture(SUB_FRAME_RIGHT),
                              &GetSubtexture(SUB_FRAME_TOPLEFT),  &GetSubtexture(SUB_FRAME_TOPRIGHT),
                              &GetSubtexture(SUB_FRAME_BTMLEFT),  &GetSubtexture(SUB_FRAME_BTMRIGHT),
                              GetGuiTexture(GUITEX_SCANLINE)};
    DrawFramedBox(art, x, y, w, h, background);
}

// The offsets match the frame art: the pieces reach beyond the box.
void DrawHelper::DrawFramedBox(const FramedBoxArt& art, int32_t x, int32_t y, int32_t w, int32_t h,
                               bool background) {
    if (background) {
        DrawTextureAt(art.background, x, y, w, h, 0);
        // The tint lies over the background picture at alpha 0x40, about a quarter, with one
        // colour along the top and another along the bottom.
        FillRectGradient(x, y, w, h, 0x40c8d5dfu, 0x406e9cc3u, 0x406e9cc3u, 0x40c8d5dfu);
    }
    const Subtexture& topLeft = *art.topLeft;
    const Subtexture& topRight = *art.topRight;
    const Subtexture& btmLeft = *art.btmLeft;
    const Subtexture& btmRight = *art.btmRight;
    // The size of the bottom right piece places both right-hand corners across and both bottom
    // corners down, so the right pair must share one width and the bottom pair one height.
    const int32_t cornerW = btmRight.w, cornerH = btmRight.h;
    DrawSubtexture(topLeft, 0, kWhite, x - 33, y - 27);
    DrawSubtexture(topRight, 0, kWhite, x + w - cornerW + 33, y - 27);
    DrawSubtexture(btmLeft, 0, kWhite, x - 33, y + h - cornerH + 30);
    DrawSubtexture(btmRight, 0, kWhite, x + w - cornerW + 33, y + h - cornerH + 30);

    // The corners reach 33 pixels out on either side, hence 66; downwards it is 27 at the top and
    // 30 at the bottom, hence 57.
    const int32_t edgeW = w - topRight.w - topLeft.w + 66;
    const int32_t edgeH = h - btmLeft.h - topLeft.h + 57;
    // The fixed starts presume a top left corner of 126 by 51 texels: it begins at x - 33 and y -
    // 27, so it ends at x + 93 and y + 24, where the edges begin. Art of another size needs other
    // numbers here.
    DrawSubtextureScaled(*art.top, 0, kWhite, x + 93, y - 21, edgeW, art.top->h);
    DrawSubtextureScaled(*art.bottom, 0, kWhite, x + 93, y + h - 6, edgeW, art.bottom->h);
    DrawSubtextureScaled(*art.left, 0, kWhite, x - 21, y + 24, art.left->w, edgeH);
    DrawSubtextureScaled(*art.right, 0, kWhite, x + w - 7, y + 24, art.right->w, edgeH);
}

// ---------------------------------------------------------------------------
// Text

void DrawHelper::DrawText(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                          uint32_t colour, int32_t flags) {
    // This run serves one text alone and sets all its states anew. Code that draws many texts or
    // pictures in a row saves those changes by sharing one TexturedRun.
    TexturedRun run;
    run.DrawText(font, text, x, y, w, h, colour, flags);
}

void DrawHelper::DrawTextLines(const WrappedText& text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                               int32_t flags) {
    if (!text.m_pFont || !text.m_pLines) return;
    const int32_t lineHeight = text.m_pFont->GetHeight();
    for (int32_t line = 0; line < text.m_LineCount && h > 0; ++line) {
        // Vertical centring is taken out, since it would centre each line in the height that is
        // left and not in a row of its own.
        DrawWrappedLine(text, line, x, y, w, h, colour, flags & ~TEXT_VCENTER);
        y += lineHeight;
        h -= lineHeight;
    }
}

void DrawHelper::DrawTextLine(const WrappedText& text, int32_t line, int32_t x, int32_t y, int32_t w, int32_t h,
                              uint32_t colour, int32_t flags) {
    // A line number out of range, or one for a text that has not been wrapped, draws nothing.
    if (!text.m_pFont || !text.m_pLines || line < 0 || line >= text.m_LineCount || h <= 0) return;
    DrawWrappedLine(text, line, x, y, w, h, colour, flags & ~TEXT_VCENTER);
}

// ---------------------------------------------------------------------------
// Textures and subtextures

void DrawHelper::DrawTexture(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flip,
                             uint32_t colour) {
    // A negative width or height stands for the texture's own, each on its own axis; the lookup is
    // made only when one is needed.
    if (w < 0 || h < 0) {
        uint32_t texW = 0, texH = 0;
        TextureSize(texture, &texW, &texH);
        if (w < 0) w = static_cast<int32_t>(texW);
        if (h < 0) h = static_cast<int32_t>(texH);
    }
    StatesTextured(texture, 3);
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = static_cast<float>(x + w - 1), bottom = static_cast<float>(y + h - 1);
    // The far side is 1 minus the near one, so a flip swaps 0 and 1 and the whole texture is shown
    // once whatever the box size.
    const float u0 = (flip & FLIP_HORIZONTAL) ? 1.0f : 0.0f, v0 = (flip & FLIP_VERTICAL) ? 1.0f : 0.0f;
    DrawQuad quad;
    EngineDraw::SetQuadCorners(&quad, left, top, left, bottom, right, bottom, right, top);
    EngineDraw::SetQuadUV(&quad, u0, v0, 1.0f - u0, 1.0f - v0);
    EngineDraw::SetQuadColour(&quad, colour);
    g_pEngineDraw->DrawPrimQuad(&quad, 1);
    Unbind();
}

namespace {

// The box of a repeated texture and its texture coordinates.
DrawQuad RepeatedQuad(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flip) {
    uint32_t texW = 0, texH = 0;
    TextureSize(texture, &texW, &texH);
    if (w < 0) w = static_cast<int32_t>(texW);
    if (h < 0) h = static_cast<int32_t>(texH);
    TextureSize(texture, &texW, &texH);
    const float left = static_cast<float>(x) + 0.5f, top = static_cast<float>(y) + 0.5f;
    const float right = left + static_cast<float>(w - 1), bottom = top + static_cast<float>(h - 1);
    // Coordinates above 1 repeat the texture: a box 1024 wide with a page 256 wide gives 4, that
    // is, four copies at their natural size. A flip swaps the two ends of the span.
    const float uMax = Ratio(static_cast<float>(w), static_cast<float>(texW));
    const float vMax = Ratio(static_cast<float>(h), static_cast<float>(texH));
    const float u0 = (flip & FLIP_HORIZONTAL) ? uMax : 0.0f, u1 = (flip & FLIP_HORIZONTAL) ? 0.0f : uMax;
    const float v0 = (flip & FLIP_VERTICAL) ? vMax : 0.0f, v1 = (flip & FLIP_VERTICAL) ? 0.0f : vMax;
    DrawQuad quad;
    EngineDraw::SetQuadCorners(&quad, left, top, left, bottom, right, bottom, right, top);
    EngineDraw::SetQuadUV(&quad, u0, v0, u1, v1);
    return quad;
}

}  // namespace

void DrawHelper::DrawTextureAt(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flip) {
    States2D();
    // Set C ends with no texture bound, so the texture has to be bound after it.
    g_pEngineDraw->BeginPrimitives(texture);
    DrawQuad quad = RepeatedQuad(texture, x, y, w, h, flip);
    EngineDraw::SetQuadColourDefault(&quad);
    g_pEngineDraw->DrawPrimQuad(&quad, 1);
    Unbind();
}

void DrawHelper::DrawTextureTiled(TextureHandle texture, int32_t x, int32_t y, int32_t w, int32_t h,
                                  uint32_t topLeft, uint32_t bottomLeft, uint32_t bottomRight, uint32_t topRight,
                                  int32_t flip) {
    EngineDraw* draw = g_pEngineDraw;
    draw->EndPrimitives(1);
    draw->SetTransformMode(1);
    draw->SetColourOp(3);
    draw->SetBlendMode(2);
    draw->SetZBufferMode(0);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->BeginPrimitives(texture);
    DrawQuad quad = RepeatedQuad(texture, x, y, w, h, flip);
    EngineDraw::SetQuadCornerColours(&quad, topLeft, bottomLeft, bottomRight, topRight);
    EngineDraw::SetQuadGradient(&quad, static_cast<uint8_t>(topLeft >> 24), static_cast<uint8_t>(bottomLeft >> 24),
                                static_cast<uint8_t>(bottomRight >> 24), static_cast<uint8_t>(topRight >> 24));
    draw->DrawPrimQuads(&quad, 1);
    Unbind();
}

namespace {

// A subtexture quad over (x - 0.5, y - 0.5) .. (x - 0.5 + w, y - 0.5 + h).
void AddSubtextureQuad(TexturedRun* run, const Subtexture& sub, uint32_t colourOp, uint32_t colour, int32_t x,
                       int32_t y, int32_t w, int32_t h, float u0, float v0, float u1, float v1) {
    // The place comes from the run, which first draws what it has gathered if the texture or the
    // colour op changes. Coordinates are shifted by half a pixel while the size stays whole.
    SetRectQuad(run->Add(sub.texture, colourOp), static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f,
                static_cast<float>(w), static_cast<float>(h), u0, v0, u1, v1, colour);
}

// Where an unscaled region starts and ends on one axis of the page.
void RegionSpan(int32_t start, int32_t size, int32_t offset, int32_t count, bool mirrored, int32_t page, float* from,
                float* to) {
    const TexelScale ratio(static_cast<float>(page));
    // A mirrored region is read from its far end backwards, and the offset counts from that end.
    // With start 64, size 32, offset 8, count 16 and a page of 256 it runs from 88 / 256 down to
    // 72 / 256.
    const float span = ratio(static_cast<float>(count));
    if (mirrored) {
        *from = ratio(Texels(int64_t{start} + size - offset));
        *to = *from - span;
    } else {
        *from = ratio(Texels(int64_t{start} + offset));
        *to = *from + span;
    }
}

// Where a stretched region starts and ends on one axis: half a texel in from
// each end unless the size is kept, so that filtering stays inside it.
void StretchedSpan(int32_t start, int32_t size, int32_t offset, int32_t count, int32_t target, bool mirrored,
                   int32_t page, float* from, float* to) {
    float first = Texels(int64_t{start} + offset);
    float texels = static_cast<float>(count);
    // The target is compared with the subtexture's full size, not with the count. With start 64,
    // size and count 32, target 64 and a page of 256, the span runs from 64.5 / 256 to 95.5 / 256.
    if (target != size) {
        first += 0.5f;
        // A single texel is read at its centre all over the quad; a count of 0 must not give a
        // negative span.
        texels = count < 2 ? 0.0f : static_cast<float>(count - 1);
    }
    const TexelScale ratio(static_cast<float>(page));
    // Mirroring only swaps the ends, so here the offset counts from the unmirrored start, unlike
    // in RegionSpan.
    const float a = ratio(first), b = ratio(first + texels);
    *from = mirrored ? b : a;
    *to = mirrored ? a : b;
}

// An unscaled region of a subtexture.
void AddSubtextureRegion(TexturedRun* run, const Subtexture& sub, int32_t flip, uint32_t colour, int32_t sx,
                         int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h) {
    float u0, u1, v0, v1;
    RegionSpan(sub.x, sub.w, sx, w, (flip & FLIP_HORIZONTAL) != 0, sub.textureWidth, &u0, &u1);
    RegionSpan(sub.y, sub.h, sy, h, (flip & FLIP_VERTICAL) != 0, sub.textureHeight, &v0, &v1);
    AddSubtextureQuad(run, sub, 3, colour, x, y, w, h, u0, v0, u1, v1);
}

}  // namespace

void DrawHelper::DrawSubtextureRegion(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t sx, int32_t sy,
                                      int32_t x, int32_t y, int32_t w, int32_t h) {
    TexturedRun run;
    AddSubtextureRegion(&run, sub, flip, colour, sx, sy, x, y, w, h);
}

void DrawHelper::DrawSubtextureStretched(const Subtexture& sub, int32_t flags, uint32_t colour, int32_t sx,
                                         int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w,
                                         int32_t h) {
    TexturedRun run;
    run.DrawSubtextureStretched(sub, flags, colour, sx, sy, sw, sh, x, y, w, h);
}

void DrawHelper::DrawSubtexture(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y) {
    DrawSubtextureRegion(sub, flip, colour, 0, 0, x, y, sub.w, sub.h);
}

void DrawHelper::DrawSubtextureScaled(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y,
                                      int32_t w, int32_t h) {
    DrawSubtextureStretched(sub, flip, colour, 0, 0, sub.w, sub.h, x, y, w, h);
}

// ---------------------------------------------------------------------------
// Runs of textured quads

void TexturedRun::DrawText(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                           uint32_t colour, int32_t flags) {
    // Quads of another texture go first, so that the trace falls after them in the draw log.
    if (m_Count && (!font || font->m_Texture != m_Texture)) Flush();
    if (g_pfnClientSeamTrace)  // the trace's arguments are not even passed on without a hook
        ClientSeamTracef("DrawHelper::DrawText %d %s %d %d %d %d %08x %d", font ? 1 : 0, text ? text : "", x, y, w,
                         h, colour, flags);
    if (!font) return;
    if (!text) text = "";
    // A text drawn as it was lately reuses its quads; only texts that show are kept.
    DrawHelper* helper = DrawHelper::Get();
    // The cache is used on its own thread only; a text drawn from another thread takes the path
    // through the run's gathering.
    TextQuadCache* cache = helper && helper->m_pTextCache && helper->m_pTextCache->IsOwnThread()
                               ? helper->m_pTextCache.get()
                               : nullptr;
    // The key must hold everything that decides the quads. A new argument that changes how a text
    // looks has to be added here, or stale quads would be drawn.
    const TextQuadCache::Key key{font, text, std::strlen(text), x, y, w, h, colour, flags};
    uint32_t count = 0;
    const DrawQuad* kept = cache ? cache->Find(key, &count) : nullptr;
    if (!kept) {
        // The shadow, in the text's alpha one pixel down and right, goes first.
        TextPlacement shadow, line;
        // The shadow's box starts one pixel further in and is one smaller each way, so its right
        // and bottom edges are the same as the text's and the shadow does not spill out of the
        // box.
        const bool shadowShows = (flags & TEXT_SHADOW) &&
                                 PlaceText(*font, text, x + 1, y + 1, w - 1, h - 1, flags & ~TEXT_SHADOW, &shadow);
        const bool lineShows = PlaceText(*font, text, x, y, w, h, flags, &line);
        // Leaves before any state is touched and before room is taken in the cache.
        if (!shadowShows && !lineShows) return;
        // An upper bound: each byte gives at most one quad in each pass, and escapes and clipped
        // characters give none. Keep is later told the true number.
        const uint32_t most = static_cast<uint32_t>(key.length) * (shadowShows ? 2u : 1u);
        DrawQuad* room = cache ? cache->Reserve(key, most) : nullptr;
        // Without a cache, or without room in it, the glyphs join the run's gathered quads and are
        // drawn with them at a later flush.
        if (!room) {
            Use(font->m_Texture, 3);
            RunQuads quads{this, font->m_Texture};
            if (shadowShows) AddTextQuads(*font, shadow, colour & 0xff000000u, flags & ~TEXT_SHADOW, &quads);
            if (lineShows) AddTextQuads(*font, line, colour, flags, &quads);
            return;
        }
        KeptQuads quads{room};
        if (shadowShows) AddTextQuads(*font, shadow, colour & 0xff000000u, flags & ~TEXT_SHADOW, &quads);
        if (lineShows) AddTextQuads(*font, line, colour, flags, &quads);
        kept = cache->Keep(key, quads.count);
        count = quads.count;
    }
    // Kept quads are drawn from where they are kept, after what the run has gathered.
    Use(font->m_Texture, 3);
    // Use flushes only when the texture or the colour op changes. With both unchanged, earlier
    // quads would still be waiting and would come out on top of this text.
    Flush();
    // The count may be 0, as for an empty text or one made of colour codes alone.
    if (count) g_pEngineDraw->DrawPrimQuad(kept, count);
}

void TexturedRun::DrawSubtextureStretched(const Subtexture& sub, int32_t flags, uint32_t colour, int32_t sx,
                                          int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w,
                                          int32_t h) {
    float u0, u1, v0, v1;
    StretchedSpan(sub.x, sub.w, sx, sw, w, (flags & FLIP_HORIZONTAL) != 0, sub.textureWidth, &u0, &u1);
    StretchedSpan(sub.y, sub.h, sy, sh, h, (flags & FLIP_VERTICAL) != 0, sub.textureHeight, &v0, &v1);
    // Additive pictures use colour op 1 instead of 3, so mixing them with others in one run breaks
    // the gathering at each change.
    AddSubtextureQuad(this, sub, (flags & SUBTEXTURE_ADDITIVE) ? 1 : 3, colour, x, y, w, h, u0, v0, u1, v1);
}

void TexturedRun::DrawSubtextureScaled(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y,
                                       int32_t w, int32_t h) {
    DrawSubtextureStretched(sub, flip, colour, 0, 0, sub.w, sub.h, x, y, w, h);
}

void TexturedRun::DrawSubtexture(const Subtexture& sub, int32_t flip, uint32_t colour, int32_t x, int32_t y) {
    AddSubtextureRegion(this, sub, flip, colour, 0, 0, x, y, sub.w, sub.h);
}

// The first use sets every state; a later one only what changes, after the gathered quads.
void TexturedRun::Use(TextureHandle texture, uint32_t colourOp) {
    // After the first use, the run takes its states as still set. Other drawing that changes them
    // must wait until End, since a later use with the same texture would not set them again.
    if (!m_Started) {
        StatesTextured(texture, colourOp);
        m_Started = true;
    } else if (texture != m_Texture || colourOp != m_ColourOp) {
        // The gathered quads belong to the old texture and colour op, so they must be drawn before
        // either is changed.
        Flush();
        EngineDraw* draw = g_pEngineDraw;
        draw->EndPrimitives(1);
        if (colourOp != m_ColourOp) draw->SetColourOp(colourOp);
        draw->BeginPrimitives(texture);
    }
    // Remembered for the comparison at the next use, which decides whether gathering can go on.
    m_Texture = texture;
    m_ColourOp = colourOp;
}

void TexturedRun::Flush() {
    if (m_Count) g_pEngineDraw->DrawPrimQuad(Quads(), m_Count);
    m_Count = 0;
}

// Draws what is left before the texture is released. Clearing the started mark makes the next use
// set all states again, so the run can be used once more after other drawing.
void TexturedRun::End() {
    Flush();
    if (m_Started) Unbind();
    m_Started = false;
}

// ---------------------------------------------------------------------------
// The loading picture

void DrawHelper::DrawTwoStrings(const char* text, TextureHandle centre, TextureHandle band) {
    const int32_t width = g_GuiCanvas.screenWidth, height = g_GuiCanvas.screenHeight;
    FillRectGradient(0, 0, width, height, 0, 0, 0, 0);
    if (band) {
        uint32_t bandW = 0, bandH = 0;
        TextureSize(band, &bandW, &bandH);
        const int32_t bandHeight = static_cast<int32_t>(bandH);
        // The band keeps its own height, about the middle of the screen, and repeats across the
        // full width.
        DrawTextureAt(band, 0, (height - bandHeight) / 2 - 1, width, bandHeight, 0);
    }
    if (centre) {
        uint32_t centreW = 0, centreH = 0;
        TextureSize(centre, &centreW, &centreH);
        DrawTexture(centre, (width - static_cast<int32_t>(centreW)) / 2, (height - static_cast<int32_t>(centreH)) / 2,
                    -1, -1, 0, kWhite);
    }

    // Loaded at the first picture and kept, as the picture is drawn again and again while loading
    // goes on.
    if (!g_LoadingCaptionLoaded) {
        g_hLoadingCaption = g_pEngine->LoadStringId(kIdsLoadingCaption);
        g_LoadingCaptionLoaded = true;
    }
    const char* caption = g_pEngine->GetHStringText(g_hLoadingCaption);
    // A longer caption is cut at 127 characters. It is drawn without TEXT_RAW, so backslashes in
    // it act as colour codes.
    char line[128];
    if (text)
        std::snprintf(line, sizeof(line), "%s %s", caption, text);
    else
        std::snprintf(line, sizeof(line), "%s", caption);
    DrawText(g_pBodyFont, line, 0, height / 2 + 198, width, 22, kWhite, TEXT_CENTER);

    // The bar sweeps to and fro between two stops, its leading side opaque.
    const int32_t leftStop = width / 2 - 152, rightStop = width / 2 + 106;
    // The first picture only places the bar at its left stop; it is drawn from the second picture
    // on, one step of 8 pixels for each call.
    if (!g_LoadingBarPlaced) {
        g_LoadingBarPlaced = true;
        g_LoadingBarX = leftStop;
        g_LoadingBarStep = 8;
        return;
    }
    // The step is copied before it may be reversed below, because the shading must show the
    // direction the bar has just moved in.
    const int32_t step = g_LoadingBarStep;
    int32_t barX = g_LoadingBarX + step;
    // The distance of 258 is not a multiple of 8, so the last step would pass the stop. The bar is
    // held at the stop exactly and turns round.
    if (barX >= rightStop) {
        barX = rightStop;
        g_LoadingBarStep = -8;
    } else if (barX <= leftStop) {
        barX = leftStop;
        g_LoadingBarStep = 8;
    }
    g_LoadingBarX = barX;
    constexpr uint32_t kLead = 0xff387793u, kTrail = 0x00387793u;
    // Moving right, the right side is opaque and the left fades out; moving left, the two are
    // exchanged.
    const uint32_t leftSide = step > 0 ? kTrail : kLead, rightSide = step > 0 ? kLead : kTrail;
    FillRectGradient(barX, height / 2 + 220, 45, 15, leftSide, leftSide, rightSide, rightSide);
}

void DrawHelper::ResetLoadingState() {
    // The handle is freed only while the engine is there, but it is forgotten in either case. The
    // next loading picture then loads the caption anew and starts the bar from its left stop.
    if (g_hLoadingCaption && g_pEngine) g_pEngine->FreeHString(g_hLoadingCaption);
    g_hLoadingCaption = nullptr;
    g_LoadingCaptionLoaded = false;
    g_LoadingBarPlaced = false;
    g_LoadingBarX = 0;
    g_LoadingBarStep = 8;
}

// ---------------------------------------------------------------------------
// Rotated quads

void Quad::Clear() {
    for (DrawVertex& vertex : quad.v) vertex = DrawVertex{0.0f, 0.0f, 0.0f, 0u, 0.0f, 0.0f};
    sub = nullptr;
}

void Quad::SetRotated(const Subtexture* subtexture, const Rect& rect, float angle) {
    // Only the pointer is kept, and Draw reads the texture through it, so the subtexture must
    // outlive the quad's use. With null the corners keep their old values and Draw does nothing.
    sub = subtexture;
    if (!subtexture) return;
    const float texW = static_cast<float>(subtexture->textureWidth);
    const float texH = static_cast<float>(subtexture->textureHeight);
    const float u0 = Ratio(static_cast<float>(subtexture->x), texW);
    const float v0 = Ratio(static_cast<float>(subtexture->y), texH);
    const float u1 = Ratio(Texels(int64_t{subtexture->x} + subtexture->w), texW);
    const float v1 = Ratio(Texels(int64_t{subtexture->y} + subtexture->h), texH);
    EngineDraw::SetQuadUV(&quad, u0, v0, u1, v1);

    const float left = static_cast<float>(rect.x), top = static_cast<float>(rect.y);
    // The corners are the first and last pixels, hence the minus 1, and the centre is moved by
    // half a pixel to match: for x = 10 and w = 10 they are 10 and 19 about 14.5.
    const float right = static_cast<float>(rect.x + rect.w - 1), bottom = static_cast<float>(rect.y + rect.h - 1);
    const float cx = static_cast<float>(rect.x) + static_cast<float>(rect.w) / 2.0f - 0.5f;
    const float cy = static_cast<float>(rect.y) + static_cast<float>(rect.h) / 2.0f - 0.5f;
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    const float corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0] - cx, dy = corners[i][1] - cy;
        // As y grows downwards, a positive angle turns the picture anticlockwise on the screen: at
        // a quarter turn the top left corner of a square comes to its bottom left. An angle of 0
        // gives the rectangle itself.
        quad.v[i].x = cx + dx * cosA + dy * sinA;
        quad.v[i].y = cy + dy * cosA - dx * sinA;
        quad.v[i].z = 0.0f;
    }
}

void Quad::GetBounds(Rect* out) const {
    // The starting values lie outside any coordinate expected on a screen, so the first corner
    // replaces them.
    float minX = 999999.0f, minY = 999999.0f, maxX = -999999.0f, maxY = -999999.0f;
    for (const DrawVertex& vertex : quad.v) {
        minX = std::fmin(minX, vertex.x);
        minY = std::fmin(minY, vertex.y);
        maxX = std::fmax(maxX, vertex.x);
        maxY = std::fmax(maxY, vertex.y);
    }
    out->x = static_cast<int32_t>(std::floor(minX));
    out->y = static_cast<int32_t>(std::floor(minY));
    // The 1 counts the last pixel in, which undoes the minus 1 of SetRotated: corners at 10 and 19
    // give a width of 10. Rounding outwards keeps a turned quad wholly inside the bounds.
    out->w = static_cast<int32_t>(std::ceil(maxX)) - out->x + 1;
    out->h = static_cast<int32_t>(std::ceil(maxY)) - out->y + 1;
}

void Quad::Draw(uint32_t colour) {
    // A cleared quad, or one set with a null subtexture, has no texture to draw.
    if (!sub) return;
    EngineDraw::SetQuadColour(&quad, colour);
    StatesTextured(sub->texture, 3);
    g_pEngineDraw->DrawPrimQuad(&quad, 1);
    Unbind();
}

// ---------------------------------------------------------------------------
// Frame styles

void FrameStyle::DrawBars(const Subtexture& corner, const Subtexture& vbar, const Subtexture& hbar,
                          const Rect& rect) {
    const int32_t x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    // The bars fill what the corners leave: with w = 100 and corners 8 wide, a bar of 84 starts at
    // x + 8.
    const int32_t barW = w - 2 * corner.w, barH = h - 2 * corner.h;
    const int32_t both = FLIP_VERTICAL | FLIP_HORIZONTAL;
    // The corner art is drawn as it is at the bottom left and flipped for the other three. The
    // bars likewise are unflipped at the left and at the bottom, so one piece of each kind serves
    // the whole frame.
    DrawHelper::DrawSubtexture(corner, FLIP_VERTICAL, kWhite, x, y);
    DrawHelper::DrawSubtextureScaled(hbar, FLIP_VERTICAL, kWhite, x + corner.w, y, barW, hbar.h);
    DrawHelper::DrawSubtexture(corner, both, kWhite, x + w - corner.w, y);
    DrawHelper::DrawSubtextureScaled(vbar, 0, kWhite, x, y + corner.h, vbar.w, barH);
    DrawHelper::DrawSubtextureScaled(vbar, FLIP_HORIZONTAL, kWhite, x + w - vbar.w, y + corner.h, vbar.w, barH);
    DrawHelper::DrawSubtexture(corner, 0, kWhite, x, y + h - corner.h);
    DrawHelper::DrawSubtextureScaled(hbar, 0, kWhite, x + corner.w, y + h - hbar.h, barW, hbar.h);
    DrawHelper::DrawSubtexture(corner, FLIP_HORIZONTAL, kWhite, x + w - corner.w, y + h - corner.h);
}

namespace {

Rect Inset(const Rect& rect, int32_t by) { return Rect{rect.x + by, rect.y + by, rect.w - 2 * by, rect.h - 2 * by}; }

// Variant 1 alone takes the focus art; all other values take the neutral one.
int32_t BarId(int32_t variant, int32_t neutral, int32_t focus) { return variant == 1 ? focus : neutral; }

}  // namespace

void FrameStyle::Draw(const Rect& rect) const {
    switch (style) {
        case 0:
            DrawHelper::FillRectSolid(rect.x, rect.y, rect.w, rect.h, 0xff2e2e2eu);
            break;
        case 1:
            DrawBars(GetSubtexture(BarId(variant, SUB_FCORNER_NEUTRAL, SUB_FCORNER_FOCUS)),
                     GetSubtexture(BarId(variant, SUB_FVBAR_NEUTRAL, SUB_FVBAR_FOCUS)),
                     GetSubtexture(BarId(variant, SUB_FHBAR_NEUTRAL, SUB_FHBAR_FOCUS)), rect);
            break;
        case 2:
            // The box is drawn without its background, so whatever lies under the frame stays
            // visible.
            DrawHelper::DrawFramedBox(rect.x, rect.y, rect.w, rect.h, false);
            break;
        default:
            break;
    }
}

Rect FrameStyle::GetClientRect(const Rect& rect) const {
    // The room for contents: a border of 1 for style 0 and of 5 for style 1, so 100 by 50 becomes
    // 90 by 40 there. Other styles return the rectangle unchanged.
    return style == 0 ? Inset(rect, 1) : style == 1 ? Inset(rect, 5) : rect;
}

Rect FrameStyle::GetInnerRect(const Rect& rect) const {
    // Differs from GetClientRect only for style 1, where it goes in by 4 instead of 5 and so
    // leaves one more pixel on each side.
    return style == 0 ? Inset(rect, 1) : style == 1 ? Inset(rect, 4) : rect;
}

int32_t FrameStyle::GetInset(int32_t side) const {
    if (style == 0) return 1;
    // Style 0 has answered above for every side, even one out of range. Here other styles and
    // unknown sides give 0.
    if (style != 1 || side < 0 || side > 3) return 0;
    // Sides 0 and 1 take the thickness of the horizontal bar, sides 2 and 3 that of the vertical
    // one. The art is chosen by variant as in Draw, so the inset follows the bars really drawn.
    return side < 2 ? GetSubtexture(BarId(variant, SUB_FHBAR_NEUTRAL, SUB_FHBAR_FOCUS)).h
                    : GetSubtexture(BarId(variant, SUB_FVBAR_NEUTRAL, SUB_FVBAR_FOCUS)).w;
}
