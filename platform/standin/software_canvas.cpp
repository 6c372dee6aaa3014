/*
 * Redraws a recorded list of draw calls in memory as an RGBA picture. ReplayLastFrame sizes the
 * canvas, lends it texture and camera lookups from the engine and hands the last presented frame
 * to Replay, which keeps the current blend, colour operation and texture in m_state. Primitives
 * pass through Triangle or Line, then Shade or Put, into m_rgba; boxes that stand for 3-D views
 * are filled directly. A render target works by swapping its buffer with m_rgba, so the drawing
 * code never needs to know where it draws, and Overlay later adds a finished target to the screen.
 */
#include "platform/standin/software_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace standin {

namespace {

// Sub-pixel steps of the rasteriser's fixed-point positions; positions are
// kept within +-kMaxPosition pixels so that edge products fit 64 bits.
constexpr int64_t kSubPixels = 256;
// 32768 * 256 is 2^23, so a coordinate difference stays within 2^24 and a product of two
// differences within 2^48.
constexpr float kMaxPosition = 32768.0f;

// Rounds to the nearest 1/256 pixel, so 1.5 becomes 384. The clamp comes before lround, which has
// no usable result for NaN or for values out of range.
int64_t Snap(float value) {
    if (!(value > -kMaxPosition)) value = -kMaxPosition;  // also NaN
    if (value > kMaxPosition) value = kMaxPosition;
    return static_cast<int64_t>(std::lround(value * static_cast<float>(kSubPixels)));
}

// The pixel a line's point falls in, kept within the same range.
int PixelOf(float value) {
    if (!(value > -kMaxPosition)) value = -kMaxPosition;
    if (value > kMaxPosition) value = kMaxPosition;
    return static_cast<int>(std::floor(value));
}

// Divisions rounding down and up, for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Integer division alone rounds towards zero, which would move span ends on the negative side:
// FloorDiv(-7, 2) is -4, not -3, and CeilDiv(7, 2) is 4.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Rounds to the nearest byte and clamps; the negated test also sends NaN to 0, so the cast never
// sees it.
uint32_t ToByte(float value) {
    return !(value > 0.0f) ? 0u : value >= 255.0f ? 255u : static_cast<uint32_t>(value + 0.5f);
}

// Splits an ARGB colour into floats from 0 to 255 in the order red, green, blue, alpha, the order
// in which Shade reads them. The colour is a separate argument so that a flat primitive can give
// one vertex's colour to the others.
SoftwareCanvas::Vertex ToVertex(const DrawVertex& in, uint32_t colour) {
    SoftwareCanvas::Vertex out;
    out.x = in.x;
    out.y = in.y;
    out.c[0] = static_cast<float>((colour >> 16) & 0xffu);
    out.c[1] = static_cast<float>((colour >> 8) & 0xffu);
    out.c[2] = static_cast<float>(colour & 0xffu);
    out.c[3] = static_cast<float>(colour >> 24);
    out.u = in.u;
    out.v = in.v;
    return out;
}

// The operations the replay acts on; every other call (the remaining render
// states, frame calls, SetCamera) changes nothing on the picture.
enum class Op { Ignored, Clear, Blend, ColourOp, Bind, Quads, Rects, Triangles, Fan, QuadStrip, Lines, LinesGradient,
                CameraView, Objects, RenderToTexture, Overlay, VisionTrack, VisionParams };
struct OpName {
    std::string_view name;
    Op op;
};
// Maps recorded call names to operations. A call missing from this table is skipped by Replay
// without any notice, so a new drawing call needs a row here as well as a case there.
constexpr OpName kOps[] = {
    {"ClearBuffers", Op::Clear},
    {"SetBlendMode", Op::Blend},
    {"SetColourOp", Op::ColourOp},
    {"BeginPrimitives", Op::Bind},
    {"DrawPrimQuad", Op::Quads},
    {"DrawPrimQuads", Op::Quads},
    {"DrawPrimRects", Op::Rects},
    {"DrawPrimTriangles", Op::Triangles},
    {"DrawPrimFan", Op::Fan},
    {"DrawPrimQuadsFan", Op::QuadStrip},
    {"DrawPrimLines", Op::Lines},
    {"DrawPrimLinesGradient", Op::LinesGradient},
    {"DrawCameraView", Op::CameraView},
    {"RenderObjects", Op::Objects},
    {"SetRenderToTexture", Op::RenderToTexture},
    {"DrawOverlay", Op::Overlay},
    {"SetVisionEffectTrack", Op::VisionTrack},
    {"SetVisionParams", Op::VisionParams},
};

// Compares the whole name, so DrawPrimQuad and DrawPrimQuads need rows of their own although both
// mean Op::Quads.
Op OpOf(const std::string& name) {
    for (const OpName& entry : kOps)
        if (entry.name == name) return entry.op;
    return Op::Ignored;
}

// The boxes that stand for 3-D pictures.
constexpr uint32_t kCameraFill = 0xff283848u, kCameraOutline = 0xff90b0d0u;
// ViewBox picks its outline by comparing the fill with kCameraFill, so the two fill colours must
// stay different.
constexpr uint32_t kObjectsFill = 0xff483828u, kObjectsOutline = 0xffd0b090u;

// The built-in pixel font: 3 x 5 glyphs, rows top first, '1' a lit pixel.
struct Glyph {
    char ch;
    // Must hold 15 characters, as DrawLabel reads that many: index i is column i % 3 of row i / 3.
    const char* rows;
};
constexpr Glyph kGlyphs[] = {
    {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"}, {'D', "110101101101110"},
    {'E', "111100110100111"}, {'F', "111100110100100"}, {'G', "011100101101011"}, {'H', "101101111101101"},
    {'I', "111010010010111"}, {'J', "001001001101010"}, {'K', "101101110101101"}, {'L', "100100100100111"},
    {'M', "101111111101101"}, {'N', "110101101101101"}, {'O', "010101101101010"}, {'P', "110101110100100"},
    {'Q', "010101101110011"}, {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
    {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"}, {'X', "101101010101101"},
    {'Y', "101101010010010"}, {'Z', "111001010100111"}, {'0', "111101101101111"}, {'1', "010110010010111"},
    {'2', "110001010100111"}, {'3', "110001010001110"}, {'4', "101101111001001"}, {'5', "111100110001110"},
    {'6', "011100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"},
    {'-', "000000111000000"}, {'.', "000000000000010"}, {':', "000010000010000"}, {'/', "001001010100100"},
};

// Lower-case letters share the capitals' glyphs. Characters without a glyph, such as the space,
// give null.
const char* GlyphRows(char ch) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    for (const Glyph& glyph : kGlyphs)
        if (glyph.ch == ch) return glyph.rows;
    return nullptr;  // drawn as a blank
}

}  // namespace

// Turns raw texture bytes into one 0xAARRGGBB word per texel. An unknown format, an empty size or
// too few bytes returns false before anything in *out is changed; bytes beyond width * height
// texels are ignored.
bool ConvertTexels(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                   CanvasTexture* out) {
    const size_t bytes = format == TEXTURE_FORMAT_8888 ? 4 : 2;
    if (format != TEXTURE_FORMAT_8888 && format != TEXTURE_FORMAT_4444 && format != TEXTURE_FORMAT_1555) return false;
    const size_t count = size_t{width} * height;
    // Dividing the byte count, rather than multiplying the texel count, keeps this test from
    // overflowing on huge sizes.
    if (count == 0 || pixels.size() / bytes < count) return false;
    out->width = width;
    out->height = height;
    out->texels.resize(count);
    const uint8_t* p = pixels.data();
    for (size_t i = 0; i < count; ++i, p += bytes) {
        if (bytes == 4) {
            // The bytes lie blue, green, red, alpha in memory, so joining them low byte first
            // already gives the ARGB word.
            out->texels[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
            continue;
        }
        const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8;
        uint32_t a, r, g, b;
        if (format == TEXTURE_FORMAT_4444) {
            // Multiplying by 17 repeats the four bits in both halves of the byte: 15 becomes 255
            // and 8 becomes 136.
            a = ((v >> 12) & 15) * 17;
            r = ((v >> 8) & 15) * 17;
            g = ((v >> 4) & 15) * 17;
            b = (v & 15) * 17;
        } else {
            // Refills the low bits from the high ones so that full intensity stays full: 31
            // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            auto five = [](uint32_t x) { return (x << 3) | (x >> 2); };
            a = (v >> 15) ? 255 : 0;
            r = five((v >> 10) & 31);
            g = five((v >> 5) & 31);
            b = five(v & 31);
        }
        out->texels[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return true;
}

// Returns the calls after the last but one PresentFrame up to and including the last one. For A,
// PresentFrame, B, PresentFrame, C that is B, PresentFrame; C belongs to a frame not yet
// presented. With no PresentFrame the whole log is returned. The span points into the log, which
// must outlive it unchanged.
std::span<const DrawCall> LastFrame(const std::vector<DrawCall>& log) {
    size_t end = log.size();
    while (end > 0 && log[end - 1].op != "PresentFrame") --end;
    if (end == 0) return {log.data(), log.size()};
    size_t begin = end - 1;
    while (begin > 0 && log[begin - 1].op != "PresentFrame") --begin;
    return {log.data() + begin, end - begin};
}

SoftwareCanvas::SoftwareCanvas(uint32_t width, uint32_t height) { Resize(width, height); }

// Sets four bytes per pixel, red first, and leaves the canvas opaque black. Stored render targets
// keep their old size, which is why Overlay compares sizes before it reads one.
void SoftwareCanvas::Resize(uint32_t width, uint32_t height) {
    m_width = width;
    m_height = height;
    m_rgba.assign(size_t{width} * height * 4, 0);
    Clear(0xff000000u);
}

// Fills whatever m_rgba holds at the moment, which is the render target's picture while
// RenderToTarget has one switched in. Alpha is stored as given, without blending.
void SoftwareCanvas::Clear(uint32_t argb) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    for (size_t i = 0; i < m_rgba.size(); i += 4) std::memcpy(&m_rgba[i], rgba, 4);
}

// Gives the pixel as ARGB. A position off the canvas gives 0, which differs from opaque black,
// 0xff000000.
uint32_t SoftwareCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= m_width || static_cast<uint32_t>(y) >= m_height) return 0;
    const uint8_t* p = &m_rgba[(size_t(y) * m_width + size_t(x)) * 4];
    return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Makes a texture current, reading it from the source the first time a replay binds it. The first
// m_textureCount entries of m_textures are valid; slots beyond that are leftovers whose storage is
// reused.
void SoftwareCanvas::Bind(TextureHandle texture) {
    // Cleared first, so any failure below leaves primitives drawn with their vertex colours alone.
    m_state.texture = nullptr;
    if (!texture) return;
    for (size_t i = 0; i < m_textureCount; ++i) {
        if (m_textures[i].first == texture) {
            m_state.texture = &m_textures[i].second;
            return;
        }
    }
    if (!m_textureSource) return;
    // Growing the list may move the textures: the bound one is set again below.
    if (m_textureCount == m_textures.size()) m_textures.emplace_back();
    auto& slot = m_textures[m_textureCount];
    slot.first = texture;
    const CanvasTexture& read = slot.second;
    // The texel count must cover width * height, because Shade indexes the texels without a check
    // of its own. A failed read does not advance m_textureCount, so the slot is free for the next
    // bind and the same texture is tried again.
    if (!m_textureSource(texture, &slot.second) || read.width == 0 || read.height == 0 ||
        read.texels.size() / read.width < read.height)
        return;
    m_state.texture = &slot.second;
    ++m_textureCount;
}

// Writes one pixel. Blend mode 2 mixes by alpha; any other mode overwrites the colour, even when
// alpha is 0.
void SoftwareCanvas::Put(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
    if (m_state.blend == 2 && a < 255) {
        if (a == 0) return;
        const uint32_t keep = 255 - a;
        // Adding 127 makes the division round to the nearest value: 200 over 100 at alpha 128 is
        // (25600 + 12700 + 127) / 255 = 150.
        dst[0] = static_cast<uint8_t>((r * a + dst[0] * keep + 127) / 255);
        dst[1] = static_cast<uint8_t>((g * a + dst[1] * keep + 127) / 255);
        dst[2] = static_cast<uint8_t>((b * a + dst[2] * keep + 127) / 255);
    } else {
        dst[0] = static_cast<uint8_t>(r);
        dst[1] = static_cast<uint8_t>(g);
        dst[2] = static_cast<uint8_t>(b);
    }
    dst[3] = 255;  // the screen has no alpha of its own
}

// Works out one pixel's colour from the interpolated vertex colour and, if a texture is bound, its
// nearest texel, then passes it to Put. Texture coordinates repeat outside 0 to 1.
void SoftwareCanvas::Shade(uint8_t* dst, const float colour[4], float u, float v, bool textured) const {
    uint32_t r = ToByte(colour[0]), g = ToByte(colour[1]), b = ToByte(colour[2]), a = ToByte(colour[3]);
    const CanvasTexture* texture = m_state.texture;
    if (textured && texture) {
        float fu = std::floor(u * static_cast<float>(texture->width));
        float fv = std::floor(v * static_cast<float>(texture->height));
        // NaN, infinite and huge coordinates become texel 0, since converting them to an integer
        // would be undefined.
        if (!(std::fabs(fu) < 1e9f)) fu = 0.0f;
        if (!(std::fabs(fv) < 1e9f)) fv = 0.0f;
        int64_t tx = static_cast<int64_t>(fu), ty = static_cast<int64_t>(fv);
        // The remainder keeps the sign of tx, so negative values are lifted afterwards: with width
        // 4, column -1 stays -1 here and then becomes 3.
        if (tx < 0 || tx >= texture->width) tx %= texture->width;
        if (ty < 0 || ty >= texture->height) ty %= texture->height;
        if (tx < 0) tx += texture->width;
        if (ty < 0) ty += texture->height;
        const uint32_t t = texture->texels[static_cast<size_t>(ty) * texture->width + static_cast<size_t>(tx)];
        const uint32_t ta = t >> 24, tr = (t >> 16) & 0xffu, tg = (t >> 8) & 0xffu, tb = t & 0xffu;
        // Operation 0 takes the texel alone, 1 adds the colours and multiplies the alphas, and any
        // other value multiplies all four channels. The sum is cut at 255; the products cannot
        // pass it.
        switch (m_state.colourOp) {
        case 0:
            r = tr, g = tg, b = tb, a = ta;
            break;
        case 1:
            r = std::min(255u, tr + r), g = std::min(255u, tg + g), b = std::min(255u, tb + b);
            a = (ta * a + 127) / 255;
            break;
        default:
            r = (tr * r + 127) / 255, g = (tg * g + 127) / 255, b = (tb * b + 127) / 255;
            a = (ta * a + 127) / 255;
            break;
        }
    }
    Put(dst, r, g, b, a);
}

// Fills a triangle by finding, for each row, the run of columns inside its three edges, then
// colouring that run. Positions are fixed-point integers, so triangles that share an edge agree
// exactly on which pixels lie on it. Either winding is accepted.
void SoftwareCanvas::Triangle(const Vertex& a0, const Vertex& b0, const Vertex& c0, bool textured) {
    if (m_width == 0 || m_height == 0) return;
    const Vertex* a = &a0;
    const Vertex* b = &b0;
    const Vertex* c = &c0;
    int64_t ax = Snap(a->x), ay = Snap(a->y), bx = Snap(b->x), by = Snap(b->y), cx = Snap(c->x), cy = Snap(c->y);
    // Twice the signed area, in squared sub-pixels. Zero means the corners lie on one line;
    // returning then also keeps the division for inv valid.
    int64_t area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0) return;
    // The vertex pointers are swapped along with the coordinates, so the weights below still meet
    // the right colours and texture coordinates.
    if (area < 0) {  // one winding for the edge tests
        std::swap(b, c);
        std::swap(bx, cx);
        std::swap(by, cy);
        area = -area;
    }
    // Pixel points inside the bounds, on the canvas.
    auto first = [](int64_t v) { return v <= 0 ? int64_t{0} : (v + kSubPixels - 1) / kSubPixels; };
    // Pixel points lie at whole coordinates, so the first rounds up and the last rounds down: 257
    // sub-pixels gives 2 as a first and 1 as a last column. A shape wholly left of or above the
    // canvas gets -1, which makes the range empty.
    auto last = [](int64_t v, uint32_t size) {
        return std::min<int64_t>(int64_t{size} - 1, v < 0 ? -1 : v / kSubPixels);
    };
    const int64_t x0 = first(std::min({ax, bx, cx})), x1 = last(std::max({ax, bx, cx}), m_width);
    const int64_t y0 = first(std::min({ay, by, cy})), y1 = last(std::max({ay, by, cy}), m_height);
    if (x0 > x1 || y0 > y1) return;

    // Edge p -> q: positive inside; a pixel point on an edge belongs to the
    // triangle when that edge is a top or a left one.
    struct Edge {
        // origin is the edge's value at pixel (x0, y0); stepX and stepY are the changes for one
        // pixel to the right and one down.
        int64_t stepX, stepY, origin;
        int64_t bias;  // 0 for a top or left edge, else 1: inside means value - bias >= 0
    };
    auto edge = [&](int64_t px, int64_t py, int64_t qx, int64_t qy) {
        const int64_t dx = qx - px, dy = qy - py;
        Edge e;
        e.stepX = -dy * kSubPixels;
        e.stepY = dx * kSubPixels;
        e.origin = dx * (y0 * kSubPixels - py) - dy * (x0 * kSubPixels - px);
        // Two triangles on either side of a shared edge walk it in opposite directions, and just
        // one of those directions has bias 0. A pixel on the edge is therefore drawn once, neither
        // left as a gap nor blended twice.
        e.bias = ((dy == 0 && dx > 0) || dy < 0) ? 0 : 1;
        return e;
    };
    // Each edge lies opposite one vertex, so its value divided by the area is that vertex's
    // weight: e0 for a, e1 for b and e2 for c.
    const Edge e0 = edge(bx, by, cx, cy), e1 = edge(cx, cy, ax, ay), e2 = edge(ax, ay, bx, by);
    const float inv = 1.0f / static_cast<float>(area);
    float colour[4];
    // Equal corner colours need no interpolation per pixel, and without a texture the whole
    // triangle has one colour.
    const bool flat = std::equal(a->c, a->c + 4, b->c) && std::equal(a->c, a->c + 4, c->c);
    if (flat) std::copy(a->c, a->c + 4, colour);
    uint32_t solid[4] = {};  // a flat untextured triangle's colour, worked out once
    if (flat && !textured)
        for (int k = 0; k < 4; ++k) solid[k] = ToByte(colour[k]);
    const Edge* edges[3] = {&e0, &e1, &e2};
    for (int64_t j = y0; j <= y1; ++j) {
        const int64_t row[3] = {e0.origin + (j - y0) * e0.stepY, e1.origin + (j - y0) * e1.stepY,
                                e2.origin + (j - y0) * e2.stepY};
        // The columns inside all three edges, found per edge: value - bias >= 0.
        int64_t lo = x0, hi = x1;
        // Narrows lo and hi edge by edge and stops once nothing is left.
        for (int k = 0; k < 3 && lo <= hi; ++k) {
            const Edge& e = *edges[k];
            const int64_t start = row[k] - e.bias;
            // A horizontal edge has the same value along the row, so the row is wholly inside or
            // wholly outside it.
            if (e.stepX == 0) {
                if (start < 0) hi = lo - 1;
            } else if (e.stepX > 0) {
                // The value grows to the right, so this edge sets the left end: with start -300
                // and step 256 the first inside column is x0 + 2, where the value is 212.
                lo = std::max(lo, x0 + CeilDiv(-start, e.stepX));
            } else {
                // The value falls to the right, so this edge sets the right end. A negative start
                // must round down to a column before x0; rounding towards zero would let x0 itself
                // in.
                hi = std::min(hi, x0 + FloorDiv(start, -e.stepX));
            }
        }
        if (lo > hi) continue;
        uint8_t* dst = &m_rgba[(static_cast<size_t>(j) * m_width + static_cast<size_t>(lo)) * 4];
        if (flat && !textured) {
            for (int64_t i = lo; i <= hi; ++i, dst += 4) Put(dst, solid[0], solid[1], solid[2], solid[3]);
            continue;
        }
        for (int64_t i = lo; i <= hi; ++i, dst += 4) {
            // The weights use the edge values without the bias, which serves the inside test
            // alone.
            const float l0 = static_cast<float>(row[0] + (i - x0) * e0.stepX) * inv;
            const float l1 = static_cast<float>(row[1] + (i - x0) * e1.stepX) * inv;
            // Taken as the remainder so that the three weights add up to 1, which spares
            // evaluating e2 here.
            const float l2 = 1.0f - l0 - l1;
            if (!flat)
                for (int k = 0; k < 4; ++k) colour[k] = l0 * a->c[k] + l1 * b->c[k] + l2 * c->c[k];
            float u = 0.0f, v = 0.0f;
            if (textured) {
                u = l0 * a->u + l1 * b->u + l2 * c->u;
                v = l0 * a->v + l1 * b->v + l2 * c->v;
            }
            Shade(dst, colour, u, v, textured);
        }
    }
}

// Steps one pixel at a time along the longer axis and rounds the other one. From (0,0) to (4,2) it
// draws (0,0), (1,1), (2,1) and (3,2). A line whose ends fall in the same pixel draws nothing.
void SoftwareCanvas::Line(const Vertex& a, const Vertex& b) {
    const int xa = PixelOf(a.x), ya = PixelOf(a.y), xb = PixelOf(b.x), yb = PixelOf(b.y);
    const int dx = xb - xa, dy = yb - ya;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    float colour[4];
    for (int k = 0; k < steps; ++k) {  // the last pixel is the next line's first
        const double t = static_cast<double>(k) / steps;
        const int x = xa + static_cast<int>(std::floor(t * dx + 0.5));
        const int y = ya + static_cast<int>(std::floor(t * dy + 0.5));
        // Pixels off the canvas are skipped one by one instead of moving the ends, so the visible
        // part keeps its slope and colour gradient.
        if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= m_width || static_cast<uint32_t>(y) >= m_height) continue;
        for (int i = 0; i < 4; ++i) colour[i] = a.c[i] + static_cast<float>(t) * (b.c[i] - a.c[i]);
        Shade(&m_rgba[(static_cast<size_t>(y) * m_width + static_cast<size_t>(x)) * 4], colour, 0.0f, 0.0f, false);
    }
}

// Fills a rectangle without blending and always opaque; the alpha in argb is ignored. Right and
// bottom are exclusive, so an empty or reversed rectangle draws nothing.
void SoftwareCanvas::FillSolid(int left, int top, int right, int bottom, uint32_t argb) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Compared as 64-bit signed values: in unsigned arithmetic a negative edge would turn into a
    // huge one and fill up to the canvas border.
    right = std::min<int64_t>(right, m_width);
    bottom = std::min<int64_t>(bottom, m_height);
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), 255};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) std::memcpy(&m_rgba[(size_t(y) * m_width + size_t(x)) * 4], rgba, 4);
}

// Draws text with its top left corner at (x, y), each lit glyph pixel as a scale by scale square.
// Text is cut at the canvas, not at any box around it.
void SoftwareCanvas::DrawLabel(int x, int y, const char* text, uint32_t argb, int scale) {
    if (!text || scale < 1) return;
    // Three glyph columns and one blank make a step of 4 * scale. It is part of the loop header,
    // so characters without a glyph still take up their width.
    for (; *text; ++text, x += 4 * scale) {
        const char* rows = GlyphRows(*text);
        if (!rows) continue;
        for (int i = 0; i < 15; ++i)
            if (rows[i] == '1')
                FillSolid(x + (i % 3) * scale, y + (i / 3) * scale, x + (i % 3 + 1) * scale, y + (i / 3 + 1) * scale,
                          argb);
    }
}

void SoftwareCanvas::DrawLabelledBox(int left, int top, int right, int bottom, uint32_t fill, uint32_t outline,
                                     const char* label) {
    // Callers pass rectangles already cut to a view, so an empty one here means there is nothing
    // to show.
    if (right <= left || bottom <= top) return;
    // The order matters: the one-pixel borders go over the fill, and the label over both.
    FillSolid(left, top, right, bottom, fill);
    FillSolid(left, top, right, top + 1, outline);
    FillSolid(left, bottom - 1, right, bottom, outline);
    FillSolid(left, top, left + 1, bottom, outline);
    FillSolid(right - 1, top, right, bottom, outline);
    DrawLabel(left + 4, top + 4, label, outline, 2);
}

// Draws one box over the camera's rectangle, or over the whole canvas when the camera source is
// missing, refuses the camera or gives an empty rectangle.
void SoftwareCanvas::ViewBox(ObjectHandle camera, uint32_t fill, const char* label) {
    int rect[4] = {0, 0, static_cast<int>(m_width), static_cast<int>(m_height)};
    if (!m_cameraSource || !m_cameraSource(camera, rect) || rect[2] <= rect[0] || rect[3] <= rect[1]) {
        // Set again in full, because a refused or empty answer may have overwritten part of the
        // defaults.
        rect[0] = rect[1] = 0;
        rect[2] = static_cast<int>(m_width);
        rect[3] = static_cast<int>(m_height);
    }
    DrawLabelledBox(rect[0], rect[1], rect[2], rect[3], fill, fill == kCameraFill ? kCameraOutline : kObjectsOutline,
                    label);
}

// Objects drawn through a camera cover only where they stand, not the
// camera's whole view: a labelled box at each one's screen point that the log
// gives (count, then x, y and a shown flag per object), cut at the view.
void SoftwareCanvas::ObjectBoxes(const DrawCall& call) {
    // The box is 96 by 24 pixels. "OBJECTS" at scale 2 takes 7 * 8 = 56 by 10 pixels and starts 4
    // pixels in, so it fits an uncut box.
    constexpr int kHalfWidth = 48, kHalfHeight = 12;
    int rect[4] = {0, 0, static_cast<int>(m_width), static_cast<int>(m_height)};
    if (!m_cameraSource || !m_cameraSource(call.object, rect) || rect[2] <= rect[0] || rect[3] <= rect[1]) {
        rect[0] = rect[1] = 0;
        rect[2] = static_cast<int>(m_width);
        rect[3] = static_cast<int>(m_height);
    }
    const size_t count = call.values.empty() ? 0 : static_cast<size_t>(std::max<int64_t>(call.values[0], 0));
    // The recorded count is not relied on alone: 3 * i + 3 is the index of object i's shown flag,
    // so a list that ends early stops the loop before an incomplete entry.
    for (size_t i = 0; i < count && 3 * i + 3 < call.values.size(); ++i) {
        const int64_t* at = &call.values[1 + 3 * i];
        if (!at[2]) continue;
        const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);
        // For an object wholly outside the view the cut edges cross, and DrawLabelledBox then
        // draws nothing.
        DrawLabelledBox(std::max(x - kHalfWidth, rect[0]), std::max(y - kHalfHeight, rect[1]),
                        std::min(x + kHalfWidth, rect[2]), std::min(y + kHalfHeight, rect[3]), kObjectsFill,
                        kObjectsOutline, "OBJECTS");
    }
}

// Switches drawing to a stored target or back to the screen. While a target is active m_rgba holds
// its picture and the target's own buffer holds the screen; m_drawingInto tells which target that
// is, with -1 for the screen.
void SoftwareCanvas::RenderToTarget(int64_t target, bool on) {
    // The screen must be swapped back before another target is switched in, or its pixels would
    // end up stored under the wrong target.
    if (m_drawingInto != -1) {  // back to the screen
        for (Target& t : m_targets)
            if (t.id == m_drawingInto) std::swap(t.rgba, m_rgba);
        m_drawingInto = -1;
    }
    // Negative ids are refused because -1 in m_drawingInto means the screen.
    if (!on || target < 0) return;
    auto it = std::find_if(m_targets.begin(), m_targets.end(), [target](const Target& t) { return t.id == target; });
    if (it == m_targets.end()) it = m_targets.insert(m_targets.end(), Target{target, {}});
    // The target starts each scene cleared to opaque black.
    it->rgba.assign(m_rgba.size(), 0);
    for (size_t i = 3; i < it->rgba.size(); i += 4) it->rgba[i] = 255;
    // Swapping exchanges the two buffers without copying pixels. The screen's picture waits in
    // it->rgba until the swap back.
    std::swap(it->rgba, m_rgba);
    m_drawingInto = target;
}

// Adds a finished target's picture to the screen, scaled about the centre, shifted and tinted. The
// values are the target's id, the scale and the x and y shift in thousandths, and the tint colour.
// It is skipped while a target is active, since the buffers are then exchanged.
void SoftwareCanvas::Overlay(const DrawCall& call) {
    if (call.values.size() < 5 || m_drawingInto != -1) return;
    const auto it = std::find_if(m_targets.begin(), m_targets.end(),
                                 [&](const Target& t) { return t.id == call.values[0]; });
    // A target drawn before a Resize has another size, and the indexing below assumes the canvas's
    // own.
    if (it == m_targets.end() || it->rgba.size() != m_rgba.size()) return;
    const double scale = static_cast<double>(call.values[1]) / 1000.0;
    // The scale is a divisor below, so zero, negative and tiny values are dropped.
    if (!(scale > 0.01)) return;
    const double dx = static_cast<double>(call.values[2]) / 1000.0, dy = static_cast<double>(call.values[3]) / 1000.0;
    const uint32_t colour = static_cast<uint32_t>(call.values[4]);
    float mul[3];
    for (int n = 0; n < 3; ++n) mul[n] = static_cast<float>((colour >> (16 - 8 * n)) & 0xffu) / 255.0f;
    const double cx = m_width / 2.0, cy = m_height / 2.0;
    const size_t rampSize = m_visionRamp.size() / 3;
    for (uint32_t j = 0; j < m_height; ++j) {
        // Works backwards from each screen pixel to its source, which leaves no holes when
        // enlarging. On a 640 wide canvas at scale 2 without shift, column 480 reads column 320 +
        // 160 / 2 = 400.
        const int64_t sy = static_cast<int64_t>(std::floor(cy + (j - cy - dy) / scale));
        if (sy < 0 || sy >= static_cast<int64_t>(m_height)) continue;
        for (uint32_t i = 0; i < m_width; ++i) {
            const int64_t sx = static_cast<int64_t>(std::floor(cx + (i - cx - dx) / scale));
            if (sx < 0 || sx >= static_cast<int64_t>(m_width)) continue;
            const uint8_t* src = &it->rgba[(static_cast<size_t>(sy) * m_width + static_cast<size_t>(sx)) * 4];
            float c[3] = {static_cast<float>(src[0]), static_cast<float>(src[1]), static_cast<float>(src[2])};
            // Brightness from 0 to 255, with green weighted most, as the eye sees it.
            const float light = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            // Mode 0 shows brightness as green, mode 1 looks it up in the colour ramp; any other
            // mode, or an empty ramp, keeps the target's colours.
            if (m_visionMode == 0) {
                c[0] = c[2] = 0.0f;
                c[1] = light;
            } else if (m_visionMode == 1 && rampSize) {
                // Picks the nearest ramp entry: with 3 entries, brightness 128 gives 128 / 255 * 2
                // + 0.5 = 1.5, so entry 1.
                const size_t k = std::min(rampSize - 1, static_cast<size_t>(light / 255.0f * (rampSize - 1) + 0.5f));
                for (int n = 0; n < 3; ++n) c[n] = m_visionRamp[k * 3 + n];
            }
            uint8_t* dst = &m_rgba[(static_cast<size_t>(j) * m_width + i) * 4];
            // The picture is added to what is already there and cut at 255, so black parts of the
            // target leave the screen unchanged.
            for (int n = 0; n < 3; ++n)
                dst[n] = static_cast<uint8_t>(std::min<uint32_t>(255u, dst[n] + ToByte(c[n] * mul[n])));
            dst[3] = 255;
        }
    }
}

// Runs the calls in order, starting from default drawing state and no vision effect. The canvas is
// not cleared here, and m_targets is kept, so an overlay can show a target drawn in an earlier
// replay.
void SoftwareCanvas::Replay(std::span<const DrawCall> calls) {
    m_state = State();
    // Forgets which textures were read, so changed contents are picked up, but keeps their storage
    // for reuse.
    m_textureCount = 0;
    m_drawingInto = -1;
    m_visionMode = -1;
    m_visionRamp.clear();
    for (const DrawCall& call : calls) {
        const Op op = OpOf(call.op);
        // The first recorded value is the mode for state calls and the count for most primitives.
        // A count of 3 quads with 8 vertices draws 2.
        const uint32_t value = call.values.empty() ? 0 : static_cast<uint32_t>(call.values[0]);
        const std::vector<DrawVertex>& in = call.vertices;
        // Primitives are read as recorded; a count beyond the vertices is cut.
        auto primitives = [&](size_t perPrimitive) { return std::min<size_t>(value, in.size() / perPrimitive); };
        // Refills the shared m_vertices, so its contents last until the next use of this helper.
        auto vertices = [&](size_t begin, size_t count, bool flatColour) {
            m_vertices.clear();
            for (size_t i = 0; i < count; ++i)
                m_vertices.push_back(ToVertex(in[begin + i], flatColour ? in[begin].colour : in[begin + i].colour));
        };
        const bool textured = m_state.texture != nullptr;
        switch (op) {
        case Op::Ignored: break;
        case Op::Clear: Clear(0xff000000u); break;
        case Op::Blend: m_state.blend = value; break;
        case Op::ColourOp: m_state.colourOp = value; break;
        case Op::Bind: Bind(call.texture); break;
        case Op::Quads:
        case Op::Rects:  // a flat polygon: the first vertex's colour, no texture
            for (size_t q = 0, n = primitives(4); q < n; ++q) {
                // A quad becomes two triangles along the diagonal from vertex 0 to vertex 2;
                // Triangle's edge rule keeps blended pixels on that diagonal from being drawn
                // twice.
                vertices(q * 4, 4, op == Op::Rects);
                const bool tex = textured && op == Op::Quads;
                Triangle(m_vertices[0], m_vertices[1], m_vertices[2], tex);
                Triangle(m_vertices[0], m_vertices[2], m_vertices[3], tex);
            }
            break;
        case Op::Triangles:
            for (size_t t = 0, n = primitives(3); t < n; ++t) {
                vertices(t * 3, 3, false);
                Triangle(m_vertices[0], m_vertices[1], m_vertices[2], textured);
            }
            break;
        case Op::Fan:
            // Here the count is of vertices, not triangles: 5 vertices make 3 triangles around the
            // first.
            vertices(0, std::min<size_t>(value, in.size()), false);
            for (size_t i = 2; i < m_vertices.size(); ++i)
                Triangle(m_vertices[0], m_vertices[i - 1], m_vertices[i], textured);
            break;
        case Op::QuadStrip:  // pairs of vertices; each pair and the next make a quad
            // Drops an odd last vertex. Six vertices make two quads, the first as triangles 0, 1,
            // 3 and 0, 3, 2.
            vertices(0, in.size() & ~size_t{1}, false);
            for (size_t i = 2; i + 1 < m_vertices.size(); i += 2) {
                Triangle(m_vertices[i - 2], m_vertices[i - 1], m_vertices[i + 1], textured);
                Triangle(m_vertices[i - 2], m_vertices[i + 1], m_vertices[i], textured);
            }
            break;
        case Op::Lines:
        case Op::LinesGradient:  // a plain line has one colour, its first vertex's
            for (size_t l = 0, n = primitives(2); l < n; ++l) {
                vertices(l * 2, 2, op == Op::Lines);
                Line(m_vertices[0], m_vertices[1]);
            }
            break;
        case Op::CameraView: ViewBox(call.object, kCameraFill, "CAMERA VIEW"); break;
        case Op::Objects: ObjectBoxes(call); break;
        case Op::RenderToTexture:
            if (call.values.size() >= 2) RenderToTarget(call.values[0], call.values[1] != 0);
            break;
        case Op::Overlay: Overlay(call); break;
        case Op::VisionTrack:
            // The second value switches the effect on; off is stored as -1, which Overlay treats
            // as no recolouring.
            if (call.values.size() >= 2) m_visionMode = call.values[1] ? call.values[0] : -1;
            break;
        case Op::VisionParams:
            m_visionRamp.clear();
            // Starts at 1 because the first value is not part of the ramp. The rest are
            // thousandths.
            for (size_t n = 1; n < call.values.size(); ++n)
                m_visionRamp.push_back(static_cast<float>(call.values[n]) / 1000.0f);
            // Overlay reads three numbers per entry, so an incomplete last entry is cut: 7 numbers
            // become 6.
            m_visionRamp.resize(m_visionRamp.size() / 3 * 3);
            break;
        }
    }
    // Brings the screen back if the calls ended inside a target; otherwise m_rgba would go on
    // holding the target's picture.
    RenderToTarget(-1, false);
}

// Draws the engine's last presented frame onto the canvas, which takes the screen surface's size.
// The canvas borrows the engine just for the length of this call.
void ReplayLastFrame(ClientEngine& engine, SoftwareCanvas* canvas) {
    RenderMode mode;
    engine.GetRenderMode(&mode);
    uint32_t width = mode.m_Width, height = mode.m_Height;
    engine.GetScreenSurfaceDims(engine.GetScreenSurface(), &width, &height);
    // Resize already leaves opaque black, so both branches start the frame from the same picture.
    if (canvas->Width() != width || canvas->Height() != height) canvas->Resize(width, height);
    else canvas->Clear(0xff000000u);
    canvas->SetTextureSource([&engine](TextureHandle texture, CanvasTexture* out) {
        // The conversion happens inside the callback, so its result is carried out in this flag.
        // The texture counts as read when ReadTexels succeeds and the format was understood.
        bool converted = false;
        const bool live = engine.ReadTexels(
            texture, [&](uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& pixels) {
                converted = ConvertTexels(format, w, h, pixels, out);
            });
        return live && converted;
    });
    canvas->SetCameraSource([&engine](ObjectHandle camera, int rect[4]) {
        CameraInfo info;
        // Refusing a full-screen camera makes ViewBox and ObjectBoxes fall back to the whole
        // canvas.
        if (!engine.Camera(camera, &info) || info.fullScreen) return false;
        std::copy(info.rect, info.rect + 4, rect);
        return true;
    });
    // Kept in a local variable because LastFrame returns a view into it that Replay reads.
    const std::vector<DrawCall> log = engine.DrawLog();
    canvas->Replay(LastFrame(log));
    // Both sources hold a reference to the engine; removing them keeps a later replay from calling
    // an engine that may no longer exist.
    canvas->SetTextureSource(nullptr);
    canvas->SetCameraSource(nullptr);
}

}  // namespace standin
