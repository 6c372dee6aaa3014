// The drawing helper on the stand-in's draw log: render states in order, the
// exact vertices, texture coordinates and colours of each primitive, text
// with its escapes, cuts and limits, frames, rotated quads, the loading
// picture and the canvas layout.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/seam_trace.h"
#include "tests/support/engine_fixture.h"

namespace {

using Strings = std::vector<std::string>;
using standin::CameraInfo;
using standin::DrawCall;

// x, y, u, v and colour of one vertex.
struct V {
    float x, y, u, v;
    uint32_t colour;
};

struct XY {
    float x, y;
};

// The trace hook is a plain function pointer and cannot carry a test object, so its lines go to
// this shared list, which SetUp empties for each test.
Strings& TraceLines() {
    static Strings lines;
    return lines;
}
void Trace(const char* call) { TraceLines().emplace_back(call); }

// The render states every textured quad takes, with the texture named.
Strings SetA(const std::string& texture, int colourOp = 3) {
    // Tests compare this list entry by entry, so the order counts as much as the values. Only the
    // colour operation varies: 3 for ordinary drawing, 1 for additive.
    return {"SetBlendMode 2",     "EndPrimitives 1",  "SetFillMode 1",
            "SetCullMode 0",      "SetTransformMode 1", "SetColourOp " + std::to_string(colourOp),
            "SetZBufferMode 0",   "BeginPrimitives " + texture};
}
// The states of the solid and gradient fills: transform mode 0 and no texture.
const Strings kSetB = {"EndPrimitives 1", "SetTransformMode 0", "SetColourOp 3",  "SetBlendMode 2",
                       "SetZBufferMode 0", "SetFillMode 1",     "SetCullMode 0", "BeginPrimitives 0"};
// The states BeginDraw2D sets, and DrawTextureAt before it binds its texture. Of the three lists
// this one alone sets the test mode, and it uses transform mode 3.
const Strings kSetC = {"SetBlendMode 2",     "EndPrimitives 1", "SetTestMode 0",    "SetFillMode 1", "SetCullMode 0",
                       "SetTransformMode 3", "SetColourOp 3",   "SetZBufferMode 0", "BeginPrimitives 0"};

Strings Join(std::initializer_list<Strings> parts) {
    Strings out;
    for (const Strings& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class DrawHelperTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        DrawHelper::Create();
        // Cleared after the helper is made, so that nothing logged by its creation is taken for a
        // test's drawing.
        engine.ClearDrawLog();
        TraceLines().clear();
        MakeFont();
    }
    void TearDown() override {
        // Derived fixtures may have set the hook; left in place it would go on tracing in the
        // tests that follow.
        g_pfnClientSeamTrace = nullptr;
        DrawHelper::Destroy();
        // The loading caption and the bar's position would carry over into the next test. They are
        // reset while the engine is still bound, since the caption is a string of the engine's.
        DrawHelper::ResetLoadingState();
        g_hCanvasCamera = g_hScreenCamera = nullptr;
        g_GuiCanvas = GuiCanvas();
        BoundEngineTest::TearDown();
    }

    TextureHandle Texture(const char* name, uint32_t width, uint32_t height) {
        engine.SetTextureInfo(name, width, height, 1);
        TextureHandle texture = nullptr;
        g_pEngineTexture->CreateTextureFromFile(&texture, name);
        return texture;
    }

    // A 128 x 256 font page: character c at column c % 16 and row c / 16 of
    // 8 x 16 cells, glyphs 6 wide and 12 high ('i' 3, 'W' 8).
    void MakeFont() {
        font.m_Texture = Texture("font.dtx", 128, 256);
        font.m_TextureWidth = 128.0f;
        font.m_TextureHeight = 256.0f;
        font.m_Height = 12;
        for (int c = 0; c < 256; ++c) {
            // For example 'A', 65, is column 1 and row 4, so its cell starts at texel (8, 64); the
            // texture coordinates expected in the text tests follow from this.
            font.m_Glyphs[c].x = (c % 16) * 8;
            font.m_Glyphs[c].y = (c / 16) * 16;
            // The narrow 'i' and the wide 'W' show whether the pen moves on by each glyph's own
            // width and not by a fixed step.
            font.m_Glyphs[c].width = c == 'i' ? 3 : c == 'W' ? 8 : 6;
        }
    }
    // The character a text quad shows, from its top-left texture coordinates.
    char GlyphOf(const DrawCall& call) const {
        // Rounding removes the float error, and the whole division then finds the cell even when
        // the glyph's first columns are cut: B starts at texel 16, and cut by 4 columns it reads
        // 20, which is still 20 / 8 = column 2. Cut top rows work out the same way, 66 / 16 = row
        // 4.
        const int column = static_cast<int>(std::lround(call.vertices[0].u * 128.0f)) / 8;
        const int row = static_cast<int>(std::lround(call.vertices[0].v * 256.0f)) / 16;
        return static_cast<char>(row * 16 + column);
    }

    std::string Describe(const DrawCall& call) const {
        // The texture is shown by name, as a handle could not be written into an expected list.
        if (call.op == "BeginPrimitives") return call.texture ? "BeginPrimitives " + engine.TextureName(call.texture)
                                                              : std::string("BeginPrimitives 0");
        std::string text = call.op;
        for (int64_t value : call.values) text += " " + std::to_string(value);
        return text;
    }
    Strings Ops() const {
        Strings ops;
        for (const DrawCall& call : engine.DrawLog()) ops.push_back(Describe(call));
        return ops;
    }
    // The primitive calls whose name starts with `prefix`, in order; a call of
    // several quads (a text's glyphs) as one call a quad.
    std::vector<DrawCall> Prims(const std::string& prefix = "DrawPrim") const {
        std::vector<DrawCall> out;
        for (const DrawCall& call : engine.DrawLog()) {
            // A prefix match: the default takes every primitive, and "DrawPrimLines" would take
            // "DrawPrimLinesGradient" too.
            if (call.op.rfind(prefix, 0) != 0) continue;
            // Only DrawPrimQuad is split. The other calls, DrawPrimQuads among them, stay whole,
            // so a test can still check their vertex count.
            if (call.op != "DrawPrimQuad" || call.vertices.size() <= 4) {
                out.push_back(call);
                continue;
            }
            for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {
                DrawCall one = call;
                // The logged value is the number of quads, so each split piece has to say 1.
                one.values = {1};
                one.vertices.assign(call.vertices.begin() + static_cast<std::ptrdiff_t>(q),
                                    call.vertices.begin() + static_cast<std::ptrdiff_t>(q + 4));
                out.push_back(one);
            }
        }
        return out;
    }
    static void ExpectVertices(const DrawCall& call, const std::vector<XY>& points, const char* what = "") {
        // A failed ASSERT leaves only this helper and the test goes on; here it keeps the loop
        // from reading past the end of either list.
        ASSERT_EQ(call.vertices.size(), points.size()) << what;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_FLOAT_EQ(call.vertices[i].x, points[i].x) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(call.vertices[i].y, points[i].y) << what << " vertex " << i;
            EXPECT_EQ(call.vertices[i].z, 0.0f) << what << " vertex " << i;
        }
    }
    // The screen box of a quad: its top-left and bottom-right corners.
    static void ExpectBox(const DrawCall& call, float x0, float y0, float x1, float y1, const char* what = "") {
        ASSERT_EQ(call.vertices.size(), 4u) << what;
        // Corners go top left, bottom left, bottom right, top right. ExpectUV and the colour lists
        // of the tests use the same order.
        ExpectVertices(call, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, what);
    }
    // u, v at the top-left corner and at the bottom-right one (the other two follow).
    static void ExpectUV(const DrawCall& call, float u0, float v0, float u1, float v1, const char* what = "") {
        ASSERT_EQ(call.vertices.size(), 4u) << what;
        // A flipped picture is expressed by passing the far coordinate first, so u0 may be larger
        // than u1.
        const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(call.vertices[i].u, uv[i][0]) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(call.vertices[i].v, uv[i][1]) << what << " vertex " << i;
        }
    }
    static void ExpectColours(const DrawCall& call, std::vector<uint32_t> colours, const char* what = "") {
        // A single colour stands for all vertices of the call, however many there are.
        if (colours.size() == 1) colours.assign(call.vertices.size(), colours[0]);
        ASSERT_EQ(call.vertices.size(), colours.size()) << what;
        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(call.vertices[i].colour, colours[i]) << what << " vertex " << i;
    }

    Font font;
};

// ---------------------------------------------------------------------------
// Render states

struct StateCase {
    // Both members are plain function pointers, so the lambdas in the table cannot capture
    // anything; the texture comes in as an argument, and the expected list is built when the test
    // runs.
    const char* name;
    void (*draw)(TextureHandle texture);
    Strings (*expected)();
};

// FillRect, the bevel and the lines set only the colour operation and take the other states as
// they stand. The textured draws end with "BeginPrimitives 0", so no texture stays bound for
// whoever draws next.
const StateCase kStateCases[] = {
    {"BeginDraw2D", [](TextureHandle) { DrawHelper::BeginDraw2D(); }, [] { return kSetC; }},
    {"FillRectGradient", [](TextureHandle) { DrawHelper::FillRectGradient(0, 0, 4, 4, 1, 2, 3, 4); },
     [] { return Join({kSetB, {"DrawPrimQuads 1"}}); }},
    {"FillRectSolid", [](TextureHandle) { DrawHelper::FillRectSolid(0, 0, 4, 4, 0xff000000u); },
     [] { return Join({kSetB, {"DrawPrimQuads 1"}}); }},
    {"FillRectOnlySetsTheColourOp", [](TextureHandle) { DrawHelper::FillRect(0, 0, 4, 4, 0xff000000u, 0xff000000u); },
     [] { return Strings{"SetColourOp 3", "DrawPrimRects 1", "DrawPrimLines 4"}; }},
    {"Bevel", [](TextureHandle) { DrawHelper::DrawBevel(0, 0, 10, 10, 2, 0xff000000u, 0xff000000u); },
     [] { return Strings{"SetColourOp 3", "DrawPrimRects 3", "DrawPrimLines 6"}; }},
    {"LineTo", [](TextureHandle) { DrawHelper::LineTo(3, 4, 0xff000000u); },
     [] { return Strings{"SetColourOp 3", "DrawPrimLines 1"}; }},
    {"LineToGradientOfOneColour", [](TextureHandle) { DrawHelper::LineToGradient(3, 4, 5, 5); },
     [] { return Strings{"SetColourOp 3", "DrawPrimLinesGradient 1"}; }},
    {"DrawTexture", [](TextureHandle t) { DrawHelper::DrawTexture(t, 0, 0, -1, -1, 0, 0xffffffffu); },
     [] { return Join({SetA("pic.dtx"), {"DrawPrimQuad 1", "BeginPrimitives 0"}}); }},
    {"DrawTextureAtBindsAfterSetC", [](TextureHandle t) { DrawHelper::DrawTextureAt(t, 0, 0, -1, -1, 0); },
     [] { return Join({kSetC, {"BeginPrimitives pic.dtx", "DrawPrimQuad 1", "BeginPrimitives 0"}}); }},
    {"DrawTextureTiled",
     [](TextureHandle t) { DrawHelper::DrawTextureTiled(t, 0, 0, 8, 8, 1, 2, 3, 4, 0); },
     [] {
         // The same order as kSetB, but with transform mode 1 and the texture bound.
         return Strings{"EndPrimitives 1", "SetTransformMode 1", "SetColourOp 3", "SetBlendMode 2",
                        "SetZBufferMode 0", "SetFillMode 1", "SetCullMode 0", "BeginPrimitives pic.dtx",
                        "DrawPrimQuads 1", "BeginPrimitives 0"};
     }},
    {"Subtexture",
     [](TextureHandle t) {
         Subtexture sub{t, 32, 16, 0, 0, 8, 8};
         DrawHelper::DrawSubtexture(sub, 0, 0xffffffffu, 0, 0);
     },
     [] { return Join({SetA("pic.dtx"), {"DrawPrimQuad 1", "BeginPrimitives 0"}}); }},
    {"StretchedAdditive",
     [](TextureHandle t) {
         Subtexture sub{t, 32, 16, 0, 0, 8, 8};
         // The additive flag changes one state only: colour operation 1 in place of 3.
         DrawHelper::DrawSubtextureScaled(sub, SUBTEXTURE_ADDITIVE, 0xffffffffu, 0, 0, 16, 16);
     },
     [] { return Join({SetA("pic.dtx", 1), {"DrawPrimQuad 1", "BeginPrimitives 0"}}); }},
    {"RotatedQuad",
     [](TextureHandle t) {
         Subtexture sub{t, 32, 16, 0, 0, 8, 8};
         Quad quad;
         quad.SetRotated(&sub, Rect{0, 0, 8, 8}, 0.5f);
         quad.Draw(0xffffffffu);
     },
     [] { return Join({SetA("pic.dtx"), {"DrawPrimQuad 1", "BeginPrimitives 0"}}); }},
    {"RotatedQuadWithoutSubtexture",
     [](TextureHandle) {
         // A quad that SetRotated was never called on has no subtexture, and Draw returns before
         // it sets any state.
         Quad quad;
         quad.Draw(0xffffffffu);
     },
     [] { return Strings{}; }},
};

class DrawStateTest : public DrawHelperTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(DrawStateTest, SetsItsStatesInOrder) {
    TextureHandle texture = Texture("pic.dtx", 32, 16);
    // Loading the texture may have been logged, and the whole log is compared below.
    engine.ClearDrawLog();
    GetParam().draw(texture);
    EXPECT_EQ(Ops(), GetParam().expected());
}

// The case's name becomes part of the test's name, for which googletest takes only letters, digits
// and the like; that is why these names have no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, DrawStateTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Lines and filled shapes

TEST_F(DrawHelperTest, FillRectCoversPixelEdgesAndOutlinesThroughPixelCentres) {
    struct Case {
        uint32_t outline, fill;
        bool rect, lines;
    };
    // Alpha alone decides whether a part is drawn: 0x00ffffff is white with alpha 0 and is left
    // out, while 0x01000000, nearly invisible black, still draws its lines.
    const Case cases[] = {{0xff00ff00u, 0x80ff0000u, true, true},
                          {0x00ffffffu, 0x80ff0000u, true, false},
                          {0x01000000u, 0x00ffffffu, false, true},
                          {0x00ffffffu, 0x00ffffffu, false, false}};
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::FillRect(10, 20, 4, 3, c.outline, c.fill);
        std::vector<DrawCall> rects = Prims("DrawPrimRects"), lines = Prims("DrawPrimLines");
        ASSERT_EQ(rects.size(), c.rect ? 1u : 0u) << std::hex << c.outline << " " << c.fill;
        ASSERT_EQ(lines.size(), c.lines ? 1u : 0u) << std::hex << c.outline << " " << c.fill;
        if (c.rect) {
            // The fill reaches from half a pixel before the first pixel to half a pixel before the
            // one after the last: x 10 with width 4 gives 9.5 to 13.5.
            ExpectVertices(rects[0], {{9.5f, 19.5f}, {9.5f, 22.5f}, {13.5f, 22.5f}, {13.5f, 19.5f}}, "fill");
            ExpectColours(rects[0], {c.fill}, "fill");
        }
        if (c.lines) {
            EXPECT_EQ(lines[0].values, std::vector<int64_t>{4});
            // The outline passes through the centres of the first and last pixels, x 10.5 to 10 +
            // 4 - 1 + 0.5 = 13.5 and y 20.5 to 22.5. The four lines run down, right, up and left,
            // each from where the one before ended.
            ExpectVertices(lines[0],
                           {{10.5f, 20.5f}, {10.5f, 22.5f}, {10.5f, 22.5f}, {13.5f, 22.5f}, {13.5f, 22.5f},
                            {13.5f, 20.5f}, {13.5f, 20.5f}, {10.5f, 20.5f}},
                           "outline");
            ExpectColours(lines[0], {c.outline}, "outline");
        }
    }
}

TEST_F(DrawHelperTest, LinesRunFromThePenWhichFollows) {
    DrawHelper::MoveTo(5, 6);
    DrawHelper::LineTo(15, 16, 0xff112233u);
    DrawHelper::LineToGradient(20, 6, 0xff000001u, 0x80000002u);
    DrawHelper::LineTo(0, 0, 0xff445566u);
    std::vector<DrawCall> lines = Prims();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].op, "DrawPrimLines");
    ExpectVertices(lines[0], {{5.5f, 6.5f}, {15.5f, 16.5f}});
    ExpectColours(lines[0], {0xff112233u});
    EXPECT_EQ(lines[1].op, "DrawPrimLinesGradient");
    ExpectVertices(lines[1], {{15.5f, 16.5f}, {20.5f, 6.5f}});
    ExpectColours(lines[1], {0xff000001u, 0x80000002u});
    // The start (20.5, 6.5) is the end of the gradient line, so both kinds of line move the pen.
    ExpectVertices(lines[2], {{20.5f, 6.5f}, {0.5f, 0.5f}});
}

TEST_F(DrawHelperTest, GradientGivesEachCornerItsColourAndAlpha) {
    DrawHelper::FillRectGradient(10, 20, 4, 3, 0x11223344u, 0x55667788u, 0x99aabbccu, 0xddeeff00u);
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].op, "DrawPrimQuads");
    ExpectBox(quads[0], 9.5f, 19.5f, 13.5f, 22.5f);
    // The four colours go to the corners in vertex order: top left, bottom left, bottom right, top
    // right. The alphas pass through unchanged.
    ExpectColours(quads[0], {0x11223344u, 0x55667788u, 0x99aabbccu, 0xddeeff00u});
}

// Area of a quadrilateral or polygon from its vertices in order.
float Area(const DrawVertex* v, size_t n) {
    // The shoelace formula: the cross products of neighbouring vertices add up to twice the signed
    // area. The absolute value makes the direction round the shape irrelevant, and a quad with two
    // equal corners counts correctly as a triangle.
    float twice = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const DrawVertex& a = v[i];
        const DrawVertex& b = v[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.0f;
}

TEST_F(DrawHelperTest, BevelFillsAndOutlinesTheHexagonWithTwoCornersCut) {
    DrawHelper::DrawBevel(0, 0, 10, 8, 3, 0xff0000ffu, 0x80ff0000u);
    std::vector<DrawCall> rects = Prims("DrawPrimRects"), lines = Prims("DrawPrimLines");
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // Hexagon (3.5, 0.5) (9.5, 0.5) (9.5, 4.5) (6.5, 7.5) (0.5, 7.5) (0.5, 3.5): 9 x 7 less two 3 x 3 halves.
    ASSERT_EQ(rects[0].vertices.size(), 12u);
    // How the three quads divide the hexagon is left open. Their areas must add up to 63 - 9 = 54
    // and no vertex may lie outside, which together catch gaps, overlaps and spills.
    float area = 0.0f;
    for (size_t i = 0; i < 12; i += 4) {
        area += Area(&rects[0].vertices[i], 4);
        for (size_t k = i; k < i + 4; ++k) {
            const DrawVertex& p = rects[0].vertices[k];
            // The cut corners are the lines x + y = 4, through (3.5, 0.5) and (0.5, 3.5), and x +
            // y = 14, through (9.5, 4.5) and (6.5, 7.5).
            EXPECT_TRUE(p.x >= 0.5f && p.x <= 9.5f && p.y >= 0.5f && p.y <= 7.5f && p.x + p.y >= 4.0f &&
                        p.x + p.y <= 14.0f)
                << p.x << ", " << p.y << " lies outside";
        }
    }
    EXPECT_FLOAT_EQ(area, 54.0f);
    ExpectColours(rects[0], {0x80ff0000u});
    ExpectVertices(lines[0], {{3.5f, 0.5f}, {9.5f, 0.5f}, {9.5f, 0.5f}, {9.5f, 4.5f}, {9.5f, 4.5f}, {6.5f, 7.5f},
                              {6.5f, 7.5f}, {0.5f, 7.5f}, {0.5f, 7.5f}, {0.5f, 3.5f}, {0.5f, 3.5f}, {3.5f, 0.5f}});
    ExpectColours(lines[0], {0xff0000ffu});
}

TEST_F(DrawHelperTest, IndentedRectSlantsItsLeftEdgeWithoutWidening) {
    DrawHelper::FillRectIndented(0, 0, 10, 8, 3, 0xff0000ffu, 0x80ff0000u);
    std::vector<DrawCall> rects = Prims("DrawPrimRects"), lines = Prims("DrawPrimLines");
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    // Only the top left corner moves, by the indent of 3, from 0.5 to 3.5; the right edge stays at
    // 9.5. Here the fill uses the same pixel centres as its outline, unlike FillRect.
    ExpectVertices(rects[0], {{3.5f, 0.5f}, {0.5f, 7.5f}, {9.5f, 7.5f}, {9.5f, 0.5f}});
    EXPECT_EQ(lines[0].values, std::vector<int64_t>{4});
    ExpectVertices(lines[0], {{3.5f, 0.5f}, {0.5f, 7.5f}, {0.5f, 7.5f}, {9.5f, 7.5f}, {9.5f, 7.5f}, {9.5f, 0.5f},
                              {9.5f, 0.5f}, {3.5f, 0.5f}});
}

// ---------------------------------------------------------------------------
// Textures and subtextures

TEST_F(DrawHelperTest, TextureStretchesOverTheBoxFlippedByTheFlags) {
    TextureHandle texture = Texture("pic.dtx", 32, 16);
    struct Case {
        int32_t flip;
        float u0, v0, u1, v1;
    };
    // Flag 1 swaps v, top to bottom, flag 2 swaps u, left to right, and 3 does both.
    const Case cases[] = {{0, 0, 0, 1, 1}, {1, 0, 1, 1, 0}, {2, 1, 0, 0, 1}, {3, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawTexture(texture, 10, 20, -1, -1, c.flip, 0x80402010u);  // its own size
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u);
        // A size of -1 takes the texture's own, 32 x 16, and the far corner is the last pixel: 10
        // + 32 - 1 = 41 and 20 + 16 - 1 = 35.
        ExpectVertices(quads[0], {{10, 20}, {10, 35}, {41, 35}, {41, 20}}, "own size");
        ExpectUV(quads[0], c.u0, c.v0, c.u1, c.v1, std::to_string(c.flip).c_str());
        ExpectColours(quads[0], {0x80402010u});
    }
    engine.ClearDrawLog();
    // Each side is decided by itself: the width of 100 is used, the -1 beside it still means the
    // texture's height.
    DrawHelper::DrawTexture(texture, 10, 20, 100, -1, 0, 0xffffffffu);
    ExpectVertices(Prims()[0], {{10, 20}, {10, 35}, {109, 35}, {109, 20}}, "given width");
}

TEST_F(DrawHelperTest, TextureAtRepeatsAtItsOwnSize) {
    TextureHandle texture = Texture("pic.dtx", 32, 16);
    struct Case {
        int32_t w, h, flip;
        float x1, y1, u0, v0, u1, v1;
    };
    // The coordinates count repeats, the drawn size over the texture's: 64 / 32 = 2 across and 8 /
    // 16 = 0.5 down. The box runs from 10.5 to 10 + 64 - 0.5 = 73.5, and the flags swap the ends
    // as for a stretched texture.
    const Case cases[] = {
        {64, 8, 0, 73.5f, 27.5f, 0, 0, 2, 0.5f},   // twice across, the top half down
        {64, 8, 1, 73.5f, 27.5f, 0, 0.5f, 2, 0},
        {64, 8, 2, 73.5f, 27.5f, 2, 0, 0, 0.5f},
        {-1, -1, 3, 41.5f, 35.5f, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawTextureAt(texture, 10, 20, c.w, c.h, c.flip);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u);
        ExpectBox(quads[0], 10.5f, 20.5f, c.x1, c.y1);
        ExpectUV(quads[0], c.u0, c.v0, c.u1, c.v1, std::to_string(c.flip).c_str());
    }
    engine.ClearDrawLog();
    // The same geometry as the third case above, but with a colour for each corner.
    DrawHelper::DrawTextureTiled(texture, 10, 20, 64, 8, 0x11223344u, 0x55667788u, 0x99aabbccu, 0xddeeff00u, 2);
    std::vector<DrawCall> tiled = Prims();
    ASSERT_EQ(tiled.size(), 1u);
    EXPECT_EQ(tiled[0].op, "DrawPrimQuads");
    ExpectBox(tiled[0], 10.5f, 20.5f, 73.5f, 27.5f);
    ExpectUV(tiled[0], 2, 0, 0, 0.5f);
    ExpectColours(tiled[0], {0x11223344u, 0x55667788u, 0x99aabbccu, 0xddeeff00u});
}

TEST_F(DrawHelperTest, SubtextureRegionMirrorsFromTheFarEdge) {
    TextureHandle texture = Texture("page.dtx", 64, 32);
    // The fields are the texture, the page's size, then the piece's corner and size: 16 x 8 texels
    // at (8, 4) of a 64 x 32 page.
    const Subtexture sub{texture, 64, 32, 8, 4, 16, 8};
    struct Case {
        const char* name;
        int32_t flip, sx, sy, w, h;
        float u0, v0, u1, v1;
    };
    // Unmirrored, the offset counts from the near edge: 8 + 2 = 10, up to 20. Mirrored, it counts
    // back from the far edge: 8 + 16 - 2 = 22, down to 12. Vertically it is 4 + 8 - 1 = 11, down
    // to 6.
    const Case cases[] = {
        {"plain", 0, 2, 1, 10, 5, 10 / 64.f, 5 / 32.f, 20 / 64.f, 10 / 32.f},
        {"left to right", 2, 2, 1, 10, 5, 22 / 64.f, 5 / 32.f, 12 / 64.f, 10 / 32.f},
        {"top to bottom", 1, 2, 1, 10, 5, 10 / 64.f, 11 / 32.f, 20 / 64.f, 6 / 32.f},
        {"both: turned half round", 3, 0, 0, 16, 8, 24 / 64.f, 12 / 32.f, 8 / 64.f, 4 / 32.f},
    };
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawSubtextureRegion(sub, c.flip, 0x80ffffffu, c.sx, c.sy, 50, 60, c.w, c.h);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u) << c.name;
        ExpectBox(quads[0], 49.5f, 59.5f, 49.5f + static_cast<float>(c.w), 59.5f + static_cast<float>(c.h), c.name);
        ExpectUV(quads[0], c.u0, c.v0, c.u1, c.v1, c.name);
        ExpectColours(quads[0], {0x80ffffffu}, c.name);
    }
    engine.ClearDrawLog();
    // The whole piece with both flags gives the same coordinates as the last case, so the short
    // call and the region call agree.
    DrawHelper::DrawSubtexture(sub, 3, 0xffffffffu, 50, 60);
    ExpectUV(Prims()[0], 24 / 64.f, 12 / 32.f, 8 / 64.f, 4 / 32.f, "whole, turned");
}

TEST_F(DrawHelperTest, StretchedSubtextureKeepsHalfATexelInsideUnlessTheSizeIsKept) {
    TextureHandle texture = Texture("page.dtx", 64, 32);
    const Subtexture sub{texture, 64, 32, 8, 4, 16, 8};
    struct Case {
        const char* name;
        int32_t flags, sx, sy, sw, sh, w, h;
        float u0, v0, u1, v1;
    };
    // Each axis is decided by itself. Only when the source length equals both the piece's and the
    // drawn length are the full edges used; otherwise the coordinates stay half a texel inside, so
    // that filtering does not pull in neighbouring texels. Doubled, 8 to 24 becomes 8.5 to 23.5;
    // in the mirrored cases just the stretched axis is drawn in.
    const Case cases[] = {
        {"own size", 0, 0, 0, 16, 8, 16, 8, 8 / 64.f, 4 / 32.f, 24 / 64.f, 12 / 32.f},
        {"doubled", 0, 0, 0, 16, 8, 32, 16, 8.5f / 64, 4.5f / 32, 23.5f / 64, 11.5f / 32},
        {"a part, doubled", 0, 2, 1, 4, 2, 8, 4, 10.5f / 64, 5.5f / 32, 13.5f / 64, 6.5f / 32},
        {"a part at its size is still not the sub's size", 0, 2, 1, 4, 2, 4, 2, 10.5f / 64, 5.5f / 32, 13.5f / 64,
         6.5f / 32},
        {"one texel spans nothing", 0, 0, 0, 1, 1, 32, 16, 8.5f / 64, 4.5f / 32, 8.5f / 64, 4.5f / 32},
        {"mirrored left to right", 2, 0, 0, 16, 8, 32, 8, 23.5f / 64, 4 / 32.f, 8.5f / 64, 12 / 32.f},
        {"mirrored top to bottom", 1, 0, 0, 16, 8, 16, 16, 8 / 64.f, 11.5f / 32, 24 / 64.f, 4.5f / 32},
    };
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawSubtextureStretched(sub, c.flags, 0xffffffffu, c.sx, c.sy, c.sw, c.sh, 50, 60, c.w, c.h);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u) << c.name;
        ExpectBox(quads[0], 49.5f, 59.5f, 49.5f + static_cast<float>(c.w), 59.5f + static_cast<float>(c.h), c.name);
        ExpectUV(quads[0], c.u0, c.v0, c.u1, c.v1, c.name);
    }
}

// subtextures.txt keeps a number too large for 32 bits as the largest that
// fits: a piece there, with an offset or its size added, still lies at the
// far positive end of the page's texels (2^31 / 64 at this page's size).
TEST_F(DrawHelperTest, SubtextureAtTheEndOfTheTexelRangeStaysThere) {
    TextureHandle texture = Texture("page.dtx", 64, 64);
    // Adding the offset 6 or the size 8 to this corner exceeds 32 bits; a sum that wrapped round
    // would put the piece at the far negative end.
    const Subtexture sub{texture, 64, 64, INT32_MAX - 4, INT32_MAX - 4, 8, 8};
    // Just below 2^31 floats lie 128 apart, so a few texels more or less vanish in rounding and
    // all four coordinates come out as 2^31 / 64.
    constexpr float kFar = 33554432.0f;
    const std::vector<std::pair<const char*, std::function<void()>>> draws = {
        {"region past its start", [&] { DrawHelper::DrawSubtextureRegion(sub, 0, 0xffffffffu, 6, 6, 0, 0, 2, 2); }},
        {"region turned half round", [&] { DrawHelper::DrawSubtexture(sub, 3, 0xffffffffu, 0, 0); }},
        {"stretched part", [&] { DrawHelper::DrawSubtextureStretched(sub, 0, 0xffffffffu, 6, 6, 2, 2, 0, 0, 8, 8); }},
        {"rotated", [&] {
             Quad quad;
             quad.SetRotated(&sub, Rect{0, 0, 8, 8}, 0.5f);
             quad.Draw(0xffffffffu);
         }},
    };
    for (const auto& [name, draw] : draws) {
        engine.ClearDrawLog();
        draw();
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u) << name;
        ExpectUV(quads[0], kFar, kFar, kFar, kFar, name);
    }
}

TEST_F(DrawHelperTest, MissingTextureIsPassedOnAsNone) {
    const Subtexture none;
    DrawHelper::DrawSubtextureScaled(none, 0, 0xffffffffu, 0, 0, 10, 10);
    DrawHelper::DrawTextureAt(nullptr, 0, 0, 10, 10, 0);
    // Without a texture there is no size to divide by; the coordinates must come out as 0 and not
    // as infinity or NaN.
    for (const DrawCall& call : engine.DrawLog()) {
        EXPECT_EQ(call.texture, nullptr);
        for (const DrawVertex& vertex : call.vertices) {
            EXPECT_EQ(vertex.u, 0.0f);
            EXPECT_EQ(vertex.v, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Text

TEST_F(DrawHelperTest, TextDrawsOneQuadPerGlyphAtPixelEdges) {
    DrawHelper::DrawText(&font, "AiB", 100, 50, 200, 20, 0x80ffffffu, 0);
    EXPECT_EQ(Ops(), Join({SetA("font.dtx"), {"DrawPrimQuad 3", "BeginPrimitives 0"}})) << "the glyphs in one call";
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 3u);
    // A starts at 100 less the half pixel and is 6 wide. The next glyph begins exactly where this
    // one ends, at 105.5, and the 3 columns of i bring B to 108.5.
    ExpectBox(quads[0], 99.5f, 49.5f, 105.5f, 61.5f, "A");
    ExpectUV(quads[0], 8 / 128.f, 64 / 256.f, 14 / 128.f, 76 / 256.f, "A");
    ExpectBox(quads[1], 105.5f, 49.5f, 108.5f, 61.5f, "i");
    ExpectBox(quads[2], 108.5f, 49.5f, 114.5f, 61.5f, "B");
    ExpectColours(quads[2], {0x80ffffffu});
}

TEST_F(DrawHelperTest, EscapesSwitchColoursKeepingTheAlphaUnlessRaw) {
    // The alpha 0x80 differs from that of an opaque colour, so an escape that replaced it would
    // show.
    constexpr uint32_t kCaller = 0x80112233u;
    struct Case {
        const char* text;
        int32_t flags;
        std::string glyphs;
        std::vector<uint32_t> colours;
    };
    // \1 to \3 choose a colour and \0 goes back to the caller's; a doubled backslash draws one. An
    // unknown escape vanishes with its letter, and a lone backslash at the end is dropped. With
    // TEXT_RAW every character is drawn as it stands.
    const Case cases[] = {
        {"a\\1b\\0c", 0, "abc", {kCaller, 0x80ff0000u, kCaller}},
        {"\\2x\\3y", 0, "xy", {0x800000ffu, 0x8000ff00u}},
        {"a\\\\b", 0, "a\\b", {kCaller, kCaller, kCaller}},
        {"a\\qb", 0, "ab", {kCaller, kCaller}},
        {"ab\\", 0, "ab", {kCaller, kCaller}},
        {"a\\1b", TEXT_RAW, "a\\1b", {kCaller, kCaller, kCaller, kCaller}},
        {"\\\\\\q", TEXT_RAW, "\\\\\\q", {kCaller, kCaller, kCaller, kCaller}},
    };
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawText(&font, c.text, 0, 0, 200, 20, kCaller, c.flags);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), c.glyphs.size()) << c.text;
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_EQ(GlyphOf(quads[i]), c.glyphs[i]) << c.text << " glyph " << i;
            // The glyphs used here are all 6 wide, so the positions follow from the index alone,
            // which also shows that an escape takes up no room.
            EXPECT_FLOAT_EQ(quads[i].vertices[0].x, 6.0f * static_cast<float>(i) - 0.5f) << c.text << " glyph " << i;
            ExpectColours(quads[i], {c.colours[i]}, c.text);
        }
    }
}

TEST_F(DrawHelperTest, TextStopsAtTheRightLimitCuttingTheGlyphThatCrossesIt) {
    // Limit 8: A takes columns 0-5; B from 6 is cut to 2 columns; C is not drawn.
    DrawHelper::DrawText(&font, "ABC", 0, 0, 9, 20, 0xffffffffu, 0);
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 2u);
    ExpectBox(quads[1], 5.5f, -0.5f, 7.5f, 11.5f);
    // B is cut and not squeezed: 2 columns on screen take 2 texels, 16 to 18.
    ExpectUV(quads[1], 16 / 128.f, 64 / 256.f, 18 / 128.f, 76 / 256.f);

    engine.ClearDrawLog();
    // With no width, a negative width or no font, the call returns before it sets any state, so
    // the log stays empty.
    DrawHelper::DrawText(&font, "ABC", 0, 0, 0, 20, 0xffffffffu, 0);
    DrawHelper::DrawText(&font, "ABC", 0, 0, -5, 20, 0xffffffffu, 0);
    DrawHelper::DrawText(nullptr, "ABC", 0, 0, 50, 20, 0xffffffffu, 0);
    EXPECT_TRUE(engine.DrawLog().empty());

    // Null characters with a valid font and box count as an empty text: the states are set and the
    // texture unbound again, with no quad between.
    DrawHelper::DrawText(&font, nullptr, 0, 0, 50, 20, 0xffffffffu, 0);
    EXPECT_EQ(Ops(), Join({SetA("font.dtx"), {"BeginPrimitives 0"}}));
}

TEST_F(DrawHelperTest, VerticalCentringCutsTheTopRowsOfATallFontOrMovesASmallOneDown) {
    struct Case {
        int32_t h, flags;
        float top, height, v0;
    };
    const Case cases[] = {
        {8, TEXT_VCENTER, -0.5f, 8, 66},    // 4 lower: rows 2 and below, at most the box
        {9, TEXT_VCENTER, -0.5f, 9, 65},    // (12 - 9) / 2 = 1 row cut
        {16, TEXT_VCENTER, 1.5f, 12, 64},   // 4 higher: 2 down
        {13, TEXT_VCENTER, -0.5f, 12, 64},  // (12 - 13) / 2 = 0
        {8, 0, -0.5f, 8, 64},               // not centred: the top rows at most the box
    };
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawText(&font, "A", 0, 0, 50, c.h, 0xffffffffu, c.flags);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u);
        ExpectBox(quads[0], -0.5f, c.top, 5.5f, c.top + c.height, std::to_string(c.h).c_str());
        // Rows cut from the box are cut from the texture as well: at height 9 the glyph shows
        // texel rows 65 to 74, at its natural scale.
        ExpectUV(quads[0], 8 / 128.f, c.v0 / 256.f, 14 / 128.f, (c.v0 + c.height) / 256.f,
                 std::to_string(c.h).c_str());
    }
}

TEST_F(DrawHelperTest, ShadowDrawsFirstInBlackOnePixelDownAndRight) {
    // The box of 12 gives a limit of 11: A takes 6 columns and B is cut to 5. The shadow starts
    // one pixel further right in a box one narrower, so its B keeps 4 columns and both copies end
    // at 20.5.
    DrawHelper::DrawText(&font, "AB", 10, 10, 12, 20, 0x80ffffffu, TEXT_SHADOW);
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 4u);
    ExpectBox(quads[0], 10.5f, 10.5f, 16.5f, 22.5f, "shadow A");
    // Black with the text's own alpha, so a half transparent text throws a half transparent
    // shadow.
    ExpectColours(quads[0], {0x80000000u});
    ExpectBox(quads[1], 16.5f, 10.5f, 20.5f, 22.5f, "shadow B, cut at its narrower box");
    ExpectBox(quads[2], 9.5f, 9.5f, 15.5f, 21.5f, "A");
    ExpectBox(quads[3], 15.5f, 9.5f, 20.5f, 21.5f, "B");
    ExpectColours(quads[3], {0x80ffffffu});
}

// Right and centred text are placed by the font's measuring.
TEST_F(DrawHelperTest, AlignedTextMovesOrCutsItsStart) {
    if (font.GetTextWidth("AB") != 12) GTEST_SKIP() << "font measuring is not in this build";
    struct Case {
        const char* name;
        const char* text;
        int32_t w, flags;
        std::string glyphs;
        float firstX, firstWidth, firstU;  // screen x, width and texel column of the first quad
    };
    // With room to spare the text moves: right gives 20 - 12 = 8 and centred (20 - 12) / 2 = 4, or
    // 3 for the odd 7, each less the half pixel. Too wide, it loses its start instead: ABCD is 24
    // wide, 14 more than its box of 10, so half of that, 7 columns, goes, which is A and one
    // column of B, leaving texels 17 to 22.
    const Case cases[] = {
        {"right, room to spare", "AB", 20, TEXT_RIGHT, "AB", 7.5f, 6, 8},
        {"centred, room to spare", "AB", 20, TEXT_CENTER, "AB", 3.5f, 6, 8},
        {"centred, odd spare", "AB", 19, TEXT_CENTER, "AB", 2.5f, 6, 8},
        {"right wins over centre", "AB", 20, TEXT_RIGHT | TEXT_CENTER, "AB", 7.5f, 6, 8},
        // 10 columns too wide: A and 4 columns of B are cut.
        {"right, cut inside a glyph", "ABC", 8, TEXT_RIGHT, "BC", -0.5f, 2, 20},
        {"right, cut at a glyph edge", "ABC", 12, TEXT_RIGHT, "BC", -0.5f, 6, 16},
        {"right, escapes before the cut", "\\1A\\\\C", 8, TEXT_RIGHT, "\\C", -0.5f, 2, 100},
        {"centred, cut", "ABCD", 10, TEXT_CENTER, "BC", -0.5f, 5, 17},
    };
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawText(&font, c.text, 0, 0, c.w, 20, 0xffffffffu, c.flags);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), c.glyphs.size()) << c.name;
        for (size_t i = 0; i < quads.size(); ++i) EXPECT_EQ(GlyphOf(quads[i]), c.glyphs[i]) << c.name;
        EXPECT_FLOAT_EQ(quads[0].vertices[0].x, c.firstX) << c.name;
        EXPECT_FLOAT_EQ(quads[0].vertices[2].x - quads[0].vertices[0].x, c.firstWidth) << c.name;
        EXPECT_FLOAT_EQ(quads[0].vertices[0].u * 128.0f, c.firstU) << c.name;
        if (quads.size() > 1) {
            // The glyph after a cut one must follow the columns that are left, not the full width.
            EXPECT_FLOAT_EQ(quads[1].vertices[0].x, c.firstX + c.firstWidth) << c.name << ": the next glyph follows";
        }
    }
}

// A wrapped text whose copy and lines are set by hand (and handed back before it goes).
class HandWrapped {
public:
    // Each pair holds the start and the end of a line as offsets into content, the end not
    // included. The lines and the wrapped text keep pointers into this object's buffers, so it
    // must not be copied or moved while in use.
    HandWrapped(WrappedText& text, const Font* font, const char* content, std::vector<std::pair<int, int>> lines)
        : m_text(text), m_buffer(content) {
        for (const auto& [start, end] : lines) m_lines.push_back({m_buffer.data() + start, m_buffer.data() + end});
        m_text.m_pFont = font;
        m_text.m_pText = m_buffer.data();
        m_text.m_pLines = m_lines.data();
        m_text.m_LineCount = static_cast<int32_t>(m_lines.size());
    }
    // The pointers are taken back so that the wrapped text does not go with memory it does not
    // own. For this the object has to be declared after the text, as locals are destroyed in
    // reverse order.
    ~HandWrapped() {
        m_text.m_pText = nullptr;
        m_text.m_pLines = nullptr;
        m_text.m_LineCount = 0;
    }
    // Built with the explicit size, so that a zero left behind in the buffer shows in a comparison
    // instead of ending the string.
    std::string Content() const { return std::string(m_buffer.data(), m_buffer.size()); }

private:
    WrappedText& m_text;
    std::string m_buffer;
    std::vector<WrappedText::Line> m_lines;
};

// A run draws what the single calls draw: each quad with the same vertices,
// texture, colour operation and blending, in the same order, with the states
// set once and only the texture or colour operation switched after that.
TEST_F(DrawHelperTest, ARunDrawsWhatTheSingleCallsDrawSettingTheStatesOnce) {
    TextureHandle texture = Texture("page.dtx", 64, 32);
    const Subtexture sub{texture, 64, 32, 8, 4, 16, 8};
    const std::string longText(150, 'i');  // too long to keep, and more glyphs than one engine call takes
    struct Step {
        int kind;  // 0 stretched, 1 additive, 2 text, 3 shadowed text, 4 nothing shows
        int32_t x;
    };
    // The order makes the run switch back and forth between page and font, go into additive
    // drawing and out again, and pass a step that shows nothing without losing its states.
    const std::vector<Step> steps = {{0, 5}, {0, 30}, {2, 40}, {3, 50}, {1, 60}, {0, 70}, {4, 0}, {2, 80}, {0, 90}};
    // Without a run the same steps go through the helper's single calls, so both recordings come
    // from equal arguments.
    auto drawAll = [&](TexturedRun* run) {
        for (const Step& step : steps) {
            const int32_t flags = step.kind == 1 ? SUBTEXTURE_ADDITIVE : FLIP_HORIZONTAL;
            const char* text = step.x == 80 ? longText.c_str() : "AiB";
            const int32_t w = step.kind == 4 ? 0 : 900;
            const int32_t textFlags = step.kind == 3 ? TEXT_SHADOW : 0;
            if (step.kind < 2 && run)
                run->DrawSubtextureStretched(sub, flags, 0x80ffffffu, 1, 1, 8, 4, step.x, 7, 20, 9);
            else if (step.kind < 2)
                DrawHelper::DrawSubtextureStretched(sub, flags, 0x80ffffffu, 1, 1, 8, 4, step.x, 7, 20, 9);
            else if (run)
                run->DrawText(&font, text, step.x, 20, w, 16, 0xff102030u, textFlags);
            else
                DrawHelper::DrawText(&font, text, step.x, 20, w, 16, 0xff102030u, textFlags);
        }
    };
    // Each quad with the texture, colour operation and blending it is drawn with.
    auto drawn = [&] {
        std::vector<std::string> out;
        // The unknown states start as "?", so a quad drawn before its colour operation or blending
        // was set would show up in its line.
        std::string bound = "0", colourOp = "?", blend = "?";
        for (const DrawCall& call : engine.DrawLog()) {
            if (call.op == "BeginPrimitives") bound = call.texture ? engine.TextureName(call.texture) : "0";
            if (call.op == "SetColourOp") colourOp = std::to_string(call.values[0]);
            if (call.op == "SetBlendMode") blend = std::to_string(call.values[0]);
            if (call.op != "DrawPrimQuad") continue;
            // The count in the call has to match the vertices handed over, however the run groups
            // its quads.
            EXPECT_EQ(call.vertices.size(), 4 * static_cast<size_t>(call.values[0]));
            for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {
                std::string line = bound + " op " + colourOp + " blend " + blend;
                for (size_t i = q; i < q + 4; ++i) {
                    const DrawVertex& v = call.vertices[i];
                    char text[128];
                    // %a writes a float exactly, in hexadecimal, so two lines are equal only when
                    // the coordinates agree to the last bit.
                    std::snprintf(text, sizeof(text), " (%a %a %a %08x %a %a)", v.x, v.y, v.z, v.colour, v.u, v.v);
                    line += text;
                }
                out.push_back(line);
            }
        }
        return out;
    };

    drawAll(nullptr);
    const std::vector<std::string> single = drawn();
    const size_t singleCalls = engine.DrawLog().size();
    engine.ClearDrawLog();
    {
        // The block ends the run: its destructor draws what is still held back and unbinds the
        // texture before the log is read.
        TexturedRun run;
        drawAll(&run);
    }
    EXPECT_EQ(drawn(), single);
    // Five stretched pieces, the additive one included, 3 glyphs of the plain text, 6 of the
    // shadowed one and 150 of the long one. The step of width 0 adds none.
    EXPECT_EQ(single.size(), 5u + 3u + 6u + 150u);

    const Strings ops = Ops();
    EXPECT_LT(ops.size(), singleCalls);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetBlendMode 2"), 1) << "the states are set once";
    // Eight states, then the first two pieces in one call, as they share texture and colour
    // operation.
    EXPECT_EQ(Strings(ops.begin(), ops.begin() + 9), Join({SetA("page.dtx"), {"DrawPrimQuad 2"}}));
    // The last piece follows a text, so only the texture changes: the open primitives are ended,
    // the page is bound, and the quad is drawn. The single unbinding comes after that.
    EXPECT_EQ(Strings(ops.end() - 4, ops.end()),
              (Strings{"EndPrimitives 1", "BeginPrimitives page.dtx", "DrawPrimQuad 1", "BeginPrimitives 0"}));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetColourOp 1"), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "BeginPrimitives 0"), 1) << "unbound once, at the end";

    // Nothing drawn, nothing set; a run ended starts again with every state.
    engine.ClearDrawLog();
    TexturedRun run;
    // With a width of 0 no glyph shows, so the run has not set its states and End has nothing to
    // undo.
    run.DrawText(&font, "AB", 0, 0, 0, 16, 0xffffffffu, 0);
    run.End();
    EXPECT_TRUE(engine.DrawLog().empty());
    run.DrawText(&font, "A", 0, 0, 50, 16, 0xffffffffu, 0);
    run.End();
    run.DrawText(&font, "B", 0, 0, 50, 16, 0xffffffffu, 0);
    run.End();
    // The font is the same both times, yet the second text sets every state again: after End,
    // others may have drawn and changed them.
    EXPECT_EQ(Ops(), Join({SetA("font.dtx"), {"DrawPrimQuad 1", "BeginPrimitives 0"}, SetA("font.dtx"),
                           {"DrawPrimQuad 1", "BeginPrimitives 0"}}));
}

// Quads kept from an earlier drawing are used only while nothing that places
// them changed: each case draws a text, changes one thing and draws again,
// which must give what a helper that never drew it gives.
TEST_F(DrawHelperTest, ATextDrawnAgainIsLaidOutAgainWhenAnythingThatPlacesItChanged) {
    Font other;  // decoding it counts as any font's glyphs changing
    TextureHandle otherPage = Texture("other.dtx", 4, 4);
    struct Draw {
        std::string text = "AiB";
        int32_t x = 10, y = 20, w = 200, h = 16;
        uint32_t colour = 0xff102030u;
        int32_t flags = TEXT_SHADOW;
    };
    struct Case {
        const char* name;
        std::function<void(Draw*, Font*)> change;
    };
    // Each change acts on the arguments of the second drawing or on the font itself. The first
    // case changes nothing and checks that a repeated drawing gives the same log.
    const Case cases[] = {
        {"nothing", [](Draw*, Font*) {}},
        {"the characters", [](Draw* d, Font*) { d->text = "AiC"; }},
        {"a character after the eighth", [](Draw* d, Font*) { d->text = "AiB"; d->text += "xxxxxxxxxy"; }},
        {"x", [](Draw* d, Font*) { d->x = 11; }},
        {"y", [](Draw* d, Font*) { d->y = 21; }},
        {"the width, cutting", [](Draw* d, Font*) { d->w = 9; }},
        {"the height", [](Draw* d, Font*) { d->h = 8; }},
        {"the colour", [](Draw* d, Font*) { d->colour = 0x80ffffffu; }},
        {"the flags", [](Draw* d, Font*) { d->flags = TEXT_CENTER | TEXT_VCENTER; }},
        {"the font's height", [](Draw*, Font* f) { f->m_Height = 10; }},
        {"the font's page size", [](Draw*, Font* f) { f->m_TextureWidth = 256.0f; }},
        {"the font's texture", [this](Draw*, Font* f) { f->m_Texture = Texture("font2.dtx", 128, 256); }},
        {"a font decoded again", [&](Draw*, Font* f) {
             // The width is written straight into the table; it is the decoding of another font
             // after it that tells the helper glyphs have changed.
             f->m_Glyphs[uint8_t{'i'}].width = 5;
             DecodeGlyphs(&other, otherPage);
         }},
    };
    auto draw = [&](const Draw& d) {
        engine.ClearDrawLog();
        DrawHelper::DrawText(&font, d.text.c_str(), d.x, d.y, d.w, d.h, d.colour, d.flags);
        return Ops();
    };
    // Reads the log the last draw left, so it has to be called before the next one clears it.
    auto quads = [&] {
        std::vector<std::vector<float>> out;
        for (const DrawCall& call : Prims()) {
            std::vector<float> values;
            for (const DrawVertex& v : call.vertices)
                values.insert(values.end(), {v.x, v.y, v.u, v.v, static_cast<float>(v.colour)});
            out.push_back(values);
        }
        return out;
    };
    for (const Case& c : cases) {
        // Puts back the glyph widths, height, page size and texture that an earlier case may have
        // changed.
        MakeFont();
        // A new helper has kept no quads, so the first drawing below lays its text out from
        // nothing.
        DrawHelper::Destroy();
        DrawHelper::Create();
        Draw d;
        const Strings first = draw(d);
        c.change(&d, &font);
        const Strings again = draw(d);
        const auto againQuads = quads();
        // The reference: a helper made anew draws the changed text without anything kept from the
        // first drawing, and the reused helper must have given the same.
        DrawHelper::Destroy();
        DrawHelper::Create();
        EXPECT_EQ(draw(d), again) << c.name;
        EXPECT_EQ(quads(), againQuads) << c.name;
        if (std::string(c.name) == "nothing") {
            EXPECT_EQ(again, first);
        }
    }
}

// More texts than are kept: the kept ones start over, and a text drawn again,
// kept or not, draws as it did the first time; a text too long to keep is
// laid out each time.
TEST_F(DrawHelperTest, TextsBeyondWhatIsKeptDrawAsTheFirstTime) {
    std::vector<std::string> texts;
    for (int i = 0; i < 700; ++i) texts.push_back("line " + std::to_string(i) + (i % 7 == 0 ? " and more" : ""));
    // 300 glyphs of 6 columns make 1800, which fits the width of 2000, so none is cut and the
    // count below holds.
    texts.push_back(std::string(300, 'A'));
    std::vector<std::vector<std::string>> firstTime(texts.size());
    size_t drawn = 0;
    auto draw = [&](size_t i) {
        engine.ClearDrawLog();
        // Height and shadow depend only on the index, so a text drawn again has the same arguments
        // as before.
        DrawHelper::DrawText(&font, texts[i].c_str(), 0, static_cast<int32_t>(i % 40), 2000, 16, 0xffffffffu,
                             i % 3 == 0 ? TEXT_SHADOW : 0);
        std::vector<std::string> quads;
        for (const DrawCall& call : Prims()) {
            std::string line;
            for (const DrawVertex& v : call.vertices) line += Describe(call) + " " + std::to_string(v.x) + " " +
                                                              std::to_string(v.y) + " " + std::to_string(v.u);
            quads.push_back(line);
        }
        // Each text draws at least one glyph, so an empty record means it has not been drawn yet.
        if (firstTime[i].empty()) {
            firstTime[i] = quads;
            EXPECT_EQ(quads.size(), texts[i].size() * (i % 3 == 0 ? 2 : 1)) << i << ": a shadow doubles the glyphs";
        } else {
            EXPECT_EQ(quads, firstTime[i]) << i;
        }
        ++drawn;
    };
    // Each new text, then one drawn a while ago, and the long one now and then.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        draw(i);
        // The distance back grows with i: 2 at index 10, 100 at 500, 139 at the end. So repeats
        // come both shortly after a text's first drawing and long after it, when the kept ones may
        // have started over.
        draw(i - i / 5);
        if (i % 50 == 0) draw(texts.size() - 1);
    }
    // Two drawings for each of the 700 texts and 14 of the long one make 1414, so the loop did run
    // in full.
    EXPECT_GT(drawn, 1400u);
}

TEST_F(DrawHelperTest, WrappedLinesGoDownOneFontHeightEachWhileHeightRemains) {
    WrappedText text;
    // The pairs leave out the blanks at 2 and 5, as wrapping does with the blank it breaks at.
    HandWrapped lines(text, &font, "AB CD EF", {{0, 2}, {3, 5}, {6, 8}});
    struct Case {
        int32_t h;
        std::vector<float> tops;  // of each drawn glyph
        std::vector<float> heights;
    };
    // Lines start 12 apart, the font's height. With 30 rows the third has 30 - 24 = 6 left and is
    // cut to them; with 24 nothing remains and it is not drawn. TEXT_VCENTER is passed but moves
    // nothing: centred in 30 rows, the first line would start 9 lower.
    const Case cases[] = {{30, {-0.5f, -0.5f, 11.5f, 11.5f, 23.5f, 23.5f}, {12, 12, 12, 12, 6, 6}},
                          {24, {-0.5f, -0.5f, 11.5f, 11.5f}, {12, 12, 12, 12}},
                          {0, {}, {}}};
    for (const Case& c : cases) {
        engine.ClearDrawLog();
        DrawHelper::DrawTextLines(text, 0, 0, 100, c.h, 0xffffffffu, TEXT_VCENTER);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), c.tops.size()) << c.h;
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_FLOAT_EQ(quads[i].vertices[0].y, c.tops[i]) << c.h << " glyph " << i;
            EXPECT_FLOAT_EQ(quads[i].vertices[1].y - quads[i].vertices[0].y, c.heights[i]) << c.h << " glyph " << i;
        }
        EXPECT_EQ(lines.Content(), std::string("AB CD EF", 8)) << "each line's end is put back";
    }

    engine.ClearDrawLog();
    DrawHelper::DrawTextLine(text, 1, 0, 40, 100, 20, 0xffffffffu, 0);
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(GlyphOf(quads[0]), 'C');
    EXPECT_EQ(GlyphOf(quads[1]), 'D');
    EXPECT_FLOAT_EQ(quads[0].vertices[0].y, 39.5f);

    engine.ClearDrawLog();
    for (int32_t line : {-1, 3}) DrawHelper::DrawTextLine(text, line, 0, 0, 100, 20, 0xffffffffu, 0);
    DrawHelper::DrawTextLine(text, 0, 0, 0, 100, 0, 0xffffffffu, 0);
    WrappedText fontless;
    HandWrapped noFont(fontless, nullptr, "AB", {{0, 2}});
    DrawHelper::DrawTextLines(fontless, 0, 0, 100, 20, 0xffffffffu, 0);
    DrawHelper::DrawTextLine(fontless, 0, 0, 0, 100, 20, 0xffffffffu, 0);
    EXPECT_TRUE(engine.DrawLog().empty());
}

// ---------------------------------------------------------------------------
// Frames

// Subtextures on one 64 x 64 page.
struct FramePage {
    // Width and height differ in every piece and no two pieces share a size, so a swapped side or
    // a mistaken piece shows in the boxes.
    explicit FramePage(TextureHandle page)
        : corner{page, 64, 64, 0, 0, 8, 6}, vbar{page, 64, 64, 8, 0, 4, 10}, hbar{page, 64, 64, 16, 0, 10, 3} {}
    Subtexture corner, vbar, hbar;
};

TEST_F(DrawHelperTest, BarFrameMirrorsOneCornerAndTwoBarsIntoEightPieces) {
    FramePage art(Texture("frame.dtx", 64, 64));
    FrameStyle::DrawBars(art.corner, art.vbar, art.hbar, Rect{100, 200, 50, 40});
    struct Piece {
        const char* name;
        float x, y, w, h;  // pixels
        float u0, v0, u1, v1;  // texels
    };
    // The corners keep their 8 x 6 size, which leaves 50 - 16 = 34 for the horizontal bars and 40
    // - 12 = 28 for the vertical ones. The far bars sit flush with the box: 150 - 4 = 146 and 240
    // - 3 = 237. A bar is stretched only along its length, so just that axis keeps half a texel
    // inside, 16.5 to 25.5.
    const Piece pieces[] = {
        {"top-left corner, upside down", 100, 200, 8, 6, 0, 6, 8, 0},
        {"top bar, upside down", 108, 200, 34, 3, 16.5f, 3, 25.5f, 0},
        {"top-right corner, turned", 142, 200, 8, 6, 8, 6, 0, 0},
        {"left bar", 100, 206, 4, 28, 8, 0.5f, 12, 9.5f},
        {"right bar, mirrored", 146, 206, 4, 28, 12, 0.5f, 8, 9.5f},
        {"bottom-left corner", 100, 234, 8, 6, 0, 0, 8, 6},
        {"bottom bar", 108, 237, 34, 3, 16.5f, 0, 25.5f, 3},
        {"bottom-right corner, mirrored", 142, 234, 8, 6, 8, 0, 0, 6},
    };
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const Piece& p = pieces[i];
        ExpectBox(quads[i], p.x - 0.5f, p.y - 0.5f, p.x - 0.5f + p.w, p.y - 0.5f + p.h, p.name);
        ExpectUV(quads[i], p.u0 / 64, p.v0 / 64, p.u1 / 64, p.v1 / 64, p.name);
        ExpectColours(quads[i], {0xffffffffu}, p.name);
    }
}

TEST_F(DrawHelperTest, FramedBoxReachesBeyondTheBoxByTheArtsAmounts) {
    TextureHandle page = Texture("dialog.dtx", 512, 512);
    const Subtexture top{page, 512, 512, 0, 0, 10, 6}, bottom{page, 512, 512, 0, 10, 10, 9},
        left{page, 512, 512, 20, 0, 6, 10}, right{page, 512, 512, 30, 0, 9, 10},
        topLeft{page, 512, 512, 0, 100, 126, 51}, topRight{page, 512, 512, 130, 100, 120, 51},
        btmLeft{page, 512, 512, 0, 200, 126, 54}, btmRight{page, 512, 512, 130, 200, 120, 54};
    const FramedBoxArt art{&top, &bottom, &left, &right, &topLeft, &topRight, &btmLeft, &btmRight,
                           Texture("scanline.dtx", 4, 4)};
    struct Piece {
        const char* name;
        float x, y, w, h;
    };
    // The box is (200, 150) to (500, 350). The corners reach 33 beyond it on the left and right,
    // 27 above and 30 below. The bars fill the space between them: across from 167 + 126 = 293 to
    // 413, down from 123 + 51 = 174 to 326.
    const Piece pieces[] = {
        {"top-left", 167, 123, 126, 51},   {"top-right", 413, 123, 120, 51}, {"bottom-left", 167, 326, 126, 54},
        {"bottom-right", 413, 326, 120, 54}, {"top", 293, 129, 120, 6},      {"bottom", 293, 344, 120, 9},
        {"left", 179, 174, 6, 152},        {"right", 493, 174, 9, 152},
    };
    for (bool background : {false, true}) {
        engine.ClearDrawLog();
        DrawHelper::DrawFramedBox(art, 200, 150, 300, 200, background);
        std::vector<DrawCall> quads = Prims();
        // The background comes first, as the scan lines and the tint, so that the frame is drawn
        // over it.
        const size_t first = background ? 2 : 0;
        ASSERT_EQ(quads.size(), first + 8);
        if (background) {
            // Entries 0 to 8 are the states DrawTextureAt sets, which end with no texture; entry 9
            // binds the scan lines.
            EXPECT_EQ(Ops()[9], "BeginPrimitives scanline.dtx");
            ExpectBox(quads[0], 200.5f, 150.5f, 499.5f, 349.5f, "scan lines");
            // The 4 x 4 texture repeats at its own size: 300 / 4 = 75 and 200 / 4 = 50.
            ExpectUV(quads[0], 0, 0, 75, 50, "scan lines");
            // The tint starts one pixel earlier than the scan lines because fills run along pixel
            // edges and repeated textures from pixel centres.
            ExpectBox(quads[1], 199.5f, 149.5f, 499.5f, 349.5f, "tint");
            ExpectColours(quads[1], {0x40c8d5dfu, 0x406e9cc3u, 0x406e9cc3u, 0x40c8d5dfu}, "tint");
        }
        for (size_t i = 0; i < 8; ++i) {
            const Piece& p = pieces[i];
            ExpectBox(quads[first + i], p.x - 0.5f, p.y - 0.5f, p.x - 0.5f + p.w, p.y - 0.5f + p.h, p.name);
        }
    }
}

TEST_F(DrawHelperTest, FrameStylesGiveTheirRectsAndInsets) {
    const Rect rect{10, 20, 30, 40};
    struct Case {
        int32_t style;
        Rect client, inner;
        int32_t inset;  // -1: from the art
    };
    // Style 0 takes 1 from each side, so 30 x 40 becomes 28 x 38. Style 1 takes 5 for the client
    // and 4 for the inner rect. Style 2 takes nothing and gives the rect back.
    const Case cases[] = {{0, {11, 21, 28, 38}, {11, 21, 28, 38}, 1},
                          {1, {15, 25, 20, 30}, {14, 24, 22, 32}, -1},
                          {2, rect, rect, 0}};
    for (const Case& c : cases) {
        // The variant must not change the measures, so both are held to the same numbers.
        for (int32_t variant : {0, 1}) {
            const FrameStyle style(c.style, variant);
            const Rect client = style.GetClientRect(rect), inner = style.GetInnerRect(rect);
            EXPECT_EQ((std::vector<int32_t>{client.x, client.y, client.w, client.h}),
                      (std::vector<int32_t>{c.client.x, c.client.y, c.client.w, c.client.h}))
                << c.style;
            EXPECT_EQ((std::vector<int32_t>{inner.x, inner.y, inner.w, inner.h}),
                      (std::vector<int32_t>{c.inner.x, c.inner.y, c.inner.w, c.inner.h}))
                << c.style;
            if (c.inset >= 0) {
                for (int32_t side = 0; side < 4; ++side) EXPECT_EQ(style.GetInset(side), c.inset) << c.style;
            }
        }
    }
    // Style 0 is a single solid fill over the whole rect; its inset of 1 does not shrink what is
    // drawn.
    FrameStyle(0).Draw(rect);
    std::vector<DrawCall> quads = Prims();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].op, "DrawPrimQuads");
    ExpectBox(quads[0], 9.5f, 19.5f, 39.5f, 59.5f);
    ExpectColours(quads[0], {0xff2e2e2eu});
}

// ---------------------------------------------------------------------------
// Rotated quads

TEST_F(DrawHelperTest, RotatedQuadTurnsAboutItsCentreAndBoundsItsCorners) {
    TextureHandle texture = Texture("pic.dtx", 32, 16);
    const Subtexture sub{texture, 32, 16, 8, 4, 16, 8};
    constexpr float kPi = 3.14159265358979f;
    // Half the diagonal of the 11 x 11 rect, measured between the centres of its outer pixels:
    // these lie 10 apart, so each corner is 5 away from the centre along both axes.
    const float r = 5.0f * std::sqrt(2.0f);
    struct Case {
        const char* name;
        Rect rect;
        float angle;
        std::vector<XY> corners;
        Rect bounds;
    };
    // A positive angle turns the quad anticlockwise on the screen. In the quarter turn the centre
    // is (11.5, 20.5), and the top left corner, 1.5 left and 0.5 up from it, lands 0.5 left and
    // 1.5 down, at (11, 22). Bounds are rounded outwards and count both end pixels: the eighth
    // turn spans -2.07 to 12.07, so -3 to 13, which is 17.
    const Case cases[] = {
        {"unturned", {10, 20, 4, 3}, 0.0f, {{10, 20}, {10, 22}, {13, 22}, {13, 20}}, {10, 20, 4, 3}},
        {"quarter turn", {10, 20, 4, 2}, kPi / 2, {{11, 22}, {12, 22}, {12, 19}, {11, 19}}, {11, 19, 2, 4}},
        {"eighth turn", {0, 0, 11, 11}, kPi / 4, {{5 - r, 5}, {5, 5 + r}, {5 + r, 5}, {5, 5 - r}}, {-3, -3, 17, 17}},
        {"half turn", {10, 20, 4, 3}, kPi, {{13, 22}, {13, 20}, {10, 20}, {10, 22}}, {10, 20, 4, 3}},
    };
    for (const Case& c : cases) {
        Quad quad;
        quad.SetRotated(&sub, c.rect, c.angle);
        for (int i = 0; i < 4; ++i) {
            // Sine and cosine of a float angle are not exact, hence the tolerance.
            EXPECT_NEAR(quad.quad.v[i].x, c.corners[i].x, 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(quad.quad.v[i].y, c.corners[i].y, 1e-4) << c.name << " corner " << i;
        }
        Rect bounds;
        quad.GetBounds(&bounds);
        EXPECT_EQ((std::vector<int32_t>{bounds.x, bounds.y, bounds.w, bounds.h}),
                  (std::vector<int32_t>{c.bounds.x, c.bounds.y, c.bounds.w, c.bounds.h}))
            << c.name;

        engine.ClearDrawLog();
        quad.Draw(0x80ff00ffu);
        std::vector<DrawCall> quads = Prims();
        ASSERT_EQ(quads.size(), 1u);
        // The texture coordinates stay with their corners whatever the angle, so the picture turns
        // along with the quad. They use the piece's full edges, without the half texel.
        ExpectUV(quads[0], 8 / 32.f, 4 / 16.f, 24 / 32.f, 12 / 16.f, c.name);
        ExpectColours(quads[0], {0x80ff00ffu}, c.name);
    }

    Quad quad;
    quad.SetRotated(&sub, Rect{10, 20, 4, 3}, 1.0f);
    // Clear drops the subtexture as well as the vertices, and a quad without one draws nothing, as
    // the last lines check.
    quad.Clear();
    EXPECT_EQ(quad.sub, nullptr);
    for (const DrawVertex& vertex : quad.quad.v) {
        EXPECT_EQ(vertex.x, 0.0f);
        EXPECT_EQ(vertex.u, 0.0f);
        EXPECT_EQ(vertex.colour, 0u);
    }
    engine.ClearDrawLog();
    quad.Draw(0xffffffffu);
    EXPECT_TRUE(engine.DrawLog().empty());
}

// ---------------------------------------------------------------------------
// The loading picture

class LoadingPictureTest : public DrawHelperTest {
protected:
    void SetUp() override {
        DrawHelperTest::SetUp();
        // The screen's size is written straight into the canvas, so these tests depend on no
        // render mode.
        g_GuiCanvas.screenWidth = 800;
        g_GuiCanvas.screenHeight = 600;
        core().SetStringResource(2672, "Loading");
        // The caption is checked by the traced call and not by its glyphs; the base TearDown takes
        // the hook out again.
        g_pfnClientSeamTrace = &Trace;
    }
    // The bar's left edge in the last frame, or -1 when the frame has none.
    int32_t Frame(const char* text = nullptr, TextureHandle centre = nullptr, TextureHandle band = nullptr) {
        engine.ClearDrawLog();
        DrawHelper::DrawTwoStrings(text, centre, band);
        std::vector<DrawCall> quads = Prims("DrawPrimQuads");
        // The clearing of the screen is one such call and the bar another, drawn last; with fewer
        // than two the frame had no bar.
        if (quads.size() < 2) return -1;
        const DrawCall& bar = quads.back();
        // Checks the bar's size, 45 x 15, and its height on the screen in every frame; only the
        // left edge is left to the caller.
        ExpectBox(bar, bar.vertices[0].x, 519.5f, bar.vertices[0].x + 45, 534.5f, "bar");
        lastBarColours.clear();
        for (const DrawVertex& vertex : bar.vertices) lastBarColours.push_back(vertex.colour);
        // Adds back the half pixel by which fills start early, which gives the whole pixel.
        return static_cast<int32_t>(bar.vertices[0].x + 0.5f);
    }
    std::vector<uint32_t> lastBarColours;
};

TEST_F(LoadingPictureTest, FrameClearsDrawsBandPictureAndCaption) {
    TextureHandle band = Texture("band.dtx", 16, 32), logo = Texture("logo.dtx", 64, 48);
    EXPECT_EQ(Frame("Dust", logo, band), -1);
    std::vector<DrawCall> quads = Prims();
    ASSERT_GE(quads.size(), 3u);
    // The first quad covers all 800 x 600 pixels with colour 0, before anything else is drawn.
    ExpectBox(quads[0], -0.5f, -0.5f, 799.5f, 599.5f, "clear");
    ExpectColours(quads[0], {0u}, "clear");
    ExpectBox(quads[1], 0.5f, 283.5f, 799.5f, 314.5f, "band");
    // The band repeats across the screen, 800 / 16 = 50 times, at its own height.
    ExpectUV(quads[1], 0, 0, 50, 1, "band");
    // The 64 x 48 picture is centred: 400 - 32 = 368 and 300 - 24 = 276, up to the last pixel at
    // 431 and 323.
    ExpectVertices(quads[2], {{368, 276}, {368, 323}, {431, 323}, {431, 276}}, "picture");
    ExpectUV(quads[2], 0, 0, 1, 1, "picture");
    EXPECT_EQ(TraceLines(), Strings{"DrawHelper::DrawText 1 Loading Dust 0 498 800 22 ffffffff 1"});

    TraceLines().clear();
    EXPECT_NE(Frame(), -1);
    EXPECT_EQ(Prims("DrawPrimQuads").size(), 2u) << "the clear and the bar";
    // With no picture and no band given, the font's page is the only texture that may be bound.
    for (const std::string& op : Ops()) EXPECT_TRUE(op == "BeginPrimitives 0" || op.rfind("BeginPrimitives", 0) != 0 ||
                                                    op == "BeginPrimitives font.dtx") << op;
    Frame(std::string(300, 'x').c_str());
    ASSERT_EQ(TraceLines().size(), 2u);
    EXPECT_EQ(TraceLines()[0], "DrawHelper::DrawText 1 Loading 0 498 800 22 ffffffff 1");
    // The joined caption stops at 127 characters: "Loading " takes 8 of them, which leaves 119 of
    // the 300.
    EXPECT_EQ(TraceLines()[1], "DrawHelper::DrawText 1 Loading " + std::string(127 - 8, 'x') +
                                   " 0 498 800 22 ffffffff 1");
}

TEST_F(LoadingPictureTest, BarSweepsToAndFroAndContinuesAcrossLoadingScreens) {
    const size_t strings = core().LiveStringCount();
    EXPECT_EQ(Frame(), -1) << "the first frame only places the bar";
    // The same colour opaque and fully transparent: the bar fades out behind its leading edge. In
    // vertex order the first two colours are the left side, so moving right puts the trail there.
    constexpr uint32_t kLead = 0xff387793u, kTrail = 0x00387793u;
    const std::vector<uint32_t> rightward = {kTrail, kTrail, kLead, kLead}, leftward = {kLead, kLead, kTrail, kTrail};
    // Stops 248 and 506 on an 800-pixel screen; 8 pixels a frame.
    int32_t expected = 248, step = 8;
    // A sweep of 258 pixels takes 33 frames, the last step being shortened at the stop. 100 frames
    // therefore cover three sweeps and the first step of a fourth.
    for (int frame = 0; frame < 100; ++frame) {
        expected += step;
        // Taken before the stops are checked: the frame that reaches a stop still shows the old
        // direction's colours, and the next one the new.
        const bool rightwards = step > 0;
        if (expected >= 506) {
            expected = 506;
            step = -8;
        } else if (expected <= 248) {
            expected = 248;
            step = 8;
        }
        // Fatal, because one wrong position would make all the frames after it fail as well.
        ASSERT_EQ(Frame(), expected) << "frame " << frame;
        EXPECT_EQ(lastBarColours, rightwards ? rightward : leftward) << "frame " << frame;
    }
    EXPECT_EQ(std::count(core().AskedStringIds().begin(), core().AskedStringIds().end(), 2672), 1)
        << "the caption is loaded once";
    EXPECT_EQ(core().LiveStringCount(), strings + 1);

    // A later loading screen carries on from where the bar stopped.
    const int32_t stopped = expected;
    // The bar is well away from both stops here, 498 going to 490, so no limit has to be applied.
    expected += step;
    EXPECT_EQ(Frame(), expected);
    EXPECT_NE(expected, stopped);

    DrawHelper::ResetLoadingState();
    EXPECT_EQ(core().LiveStringCount(), strings) << "the caption is freed with the module";
    // The reset also forgets the bar's position: the first frame only places it at 248, and the
    // second has moved it to 256.
    EXPECT_EQ(Frame(), -1);
    EXPECT_EQ(Frame(), 256);
}

// ---------------------------------------------------------------------------
// The canvas

struct CanvasCase {
    const char* name;
    uint32_t screenW, screenH;
    int32_t canvasW, canvasH, left, top;
    bool highRes;
};

// The screen's width alone chooses the canvas: from 1024 on it is 1024 x 768, even on a 720 high
// screen. Offsets are half of what is left over, rounded down, (1023 - 640) / 2 = 191, and 0 where
// the screen is smaller than the canvas.
const CanvasCase kCanvasCases[] = {
    {"W600", 600, 450, 640, 480, 0, 0, false},  // smaller than the canvas: at 0
    {"W640", 640, 480, 640, 480, 0, 0, false},
    {"W800", 800, 600, 640, 480, 80, 60, false},
    {"W1023", 1023, 767, 640, 480, 191, 143, false},
    {"W1024", 1024, 768, 1024, 768, 0, 0, true},
    {"W1280", 1280, 1024, 1024, 768, 128, 128, true},
    {"W1280H720", 1280, 720, 1024, 768, 128, 0, true},  // lower than the canvas: top at 0
};

class CanvasLayoutTest : public DrawHelperTest, public ::testing::WithParamInterface<CanvasCase> {
protected:
    ObjectHandle Camera() {
        ObjectCreateRecord record;
        record.m_ObjectType = 5;
        return g_pEngine->CreateObject(&record);
    }
};

TEST_P(CanvasLayoutTest, CentresTheCanvasAndSetsTheCameras) {
    const CanvasCase& c = GetParam();
    RenderMode mode;
    mode.m_Width = c.screenW;
    mode.m_Height = c.screenH;
    mode.m_BitDepth = 32;
    engine.SetRenderModes({mode});
    ASSERT_EQ(engine.SetRenderMode(&mode), RESULT_OK);
    // Both cameras have to exist before Create runs below, because that is the call that gives
    // them their rects.
    g_hCanvasCamera = Camera();
    g_hScreenCamera = Camera();

    DrawHelper::Create();
    const Rect canvas = DrawHelper::GetCanvasRect();
    EXPECT_EQ((std::vector<int32_t>{canvas.x, canvas.y, canvas.w, canvas.h}),
              (std::vector<int32_t>{c.left, c.top, c.canvasW, c.canvasH}));
    EXPECT_EQ(g_GuiCanvas.screenWidth, static_cast<int32_t>(c.screenW));
    EXPECT_EQ(g_GuiCanvas.screenHeight, static_cast<int32_t>(c.screenH));
    EXPECT_EQ(DrawHelper::IsHighRes(), c.highRes);
    CameraInfo info;
    ASSERT_TRUE(engine.Camera(g_hCanvasCamera, &info));
    // The camera's rect holds left, top, right and bottom, not a width and height: at 800 x 600
    // the canvas is 80, 60, 720, 540.
    EXPECT_EQ((std::vector<int>(info.rect, info.rect + 4)),
              (std::vector<int>{c.left, c.top, c.left + c.canvasW, c.top + c.canvasH}));
    EXPECT_FALSE(info.fullScreen);
    ASSERT_TRUE(engine.Camera(g_hScreenCamera, &info));
    EXPECT_EQ((std::vector<int>(info.rect, info.rect + 4)),
              (std::vector<int>{0, 0, static_cast<int>(c.screenW), static_cast<int>(c.screenH)}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasLayoutTest, ::testing::ValuesIn(kCanvasCases),
                         [](const ::testing::TestParamInfo<CanvasCase>& info) { return std::string(info.param.name); });

TEST_F(DrawHelperTest, CanvasOfAnUnknownScreenIs640By480) {
    // When the engine cannot tell the screen's size, the layout falls back on the small canvas,
    // which then fills the assumed screen and starts at 0.
    engine.SetScreenDimsFail(true);
    LayoutGuiCanvas();
    EXPECT_EQ(g_GuiCanvas.screenWidth, 640);
    EXPECT_EQ(g_GuiCanvas.screenHeight, 480);
    EXPECT_EQ(DrawHelper::GetCanvasRect().w, 640);
    EXPECT_EQ(DrawHelper::GetCanvasRect().x, 0);
}

TEST_F(DrawHelperTest, CreateReplacesTheHelperWithThePenAtTheOrigin) {
    DrawHelper::MoveTo(40, 50);
    DrawHelper::Create();
    ASSERT_NE(DrawHelper::Get(), nullptr);
    // Started at -1 so that a GetPen that wrote nothing would not pass for the origin.
    int32_t x = -1, y = -1;
    DrawHelper::Get()->GetPen(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    DrawHelper::Destroy();
    EXPECT_EQ(DrawHelper::Get(), nullptr);
}

}  // namespace
