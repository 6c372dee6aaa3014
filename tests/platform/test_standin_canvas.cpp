// The software canvas: pixels at known places after replaying draw calls, and
// a picture written as PNG and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/standin/png_file.h"
#include "platform/standin/software_canvas.h"
#include "platform/standin/standin.h"
#include "tests/support/temp_dir.h"

namespace canvas_test {

using standin::DrawCall;
using standin::SoftwareCanvas;

constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kWhite = 0xffffffffu;

DrawVertex At(float x, float y, uint32_t colour = kWhite, float u = 0.0f, float v = 0.0f) {
    DrawVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

DrawCall State(const char* op, int64_t value) {
    DrawCall call;
    call.op = op;
    call.values = {value};
    return call;
}

DrawCall Prims(const char* op, std::vector<DrawVertex> vertices, int64_t count) {
    DrawCall call;
    call.op = op;
    call.values = {count};
    call.vertices = std::move(vertices);
    return call;
}

// A quad from (x0, y0) to (x1, y1), corners top-left, bottom-left,
// bottom-right, top-right, texture coordinates from (0, 0) to (u1, v1).
std::vector<DrawVertex> Quad(float x0, float y0, float x1, float y1, uint32_t colour, float u1 = 1.0f,
                             float v1 = 1.0f) {
    return {At(x0, y0, colour, 0.0f, 0.0f), At(x0, y1, colour, 0.0f, v1), At(x1, y1, colour, u1, v1),
            At(x1, y0, colour, u1, 0.0f)};
}

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xffu); }

struct Probe {
    int x, y;
    uint32_t argb;
};

void ExpectPixels(const SoftwareCanvas& canvas, const std::vector<Probe>& probes, const char* what) {
    for (const Probe& probe : probes)
        EXPECT_EQ(canvas.Pixel(probe.x, probe.y), probe.argb)
            << what << " at (" << probe.x << ", " << probe.y << ") on " << canvas.Width() << " x " << canvas.Height();
}

struct ScreenSize {
    uint32_t width, height;
};
constexpr ScreenSize kSizes[] = {{640, 480}, {800, 600}, {1024, 768}};

// The fill of a 4 x 3 box at (10, 20) goes from 9.5 to 13.5 and from 19.5 to
// 22.5: pixels 10-13 and 20-22, at every screen size; a fill over the
// bottom-right corner is cut at the canvas.
TEST(SoftwareCanvas, FillsCoverThePixelsWhosePointsTheyHold) {
    for (const ScreenSize& size : kSizes) {
        SoftwareCanvas canvas(size.width, size.height);
        const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
        canvas.Replay(std::vector<DrawCall>{
            Prims("DrawPrimRects", Quad(9.5f, 19.5f, 13.5f, 22.5f, 0xffff0000u), 1),
            Prims("DrawPrimRects", Quad(w - 2.5f, h - 2.5f, w + 50.0f, h + 50.0f, 0xff00ff00u), 1),
        });
        const int r = static_cast<int>(size.width) - 1, b = static_cast<int>(size.height) - 1;
        ExpectPixels(canvas,
                     {{10, 20, 0xffff0000u}, {13, 22, 0xffff0000u}, {13, 20, 0xffff0000u}, {10, 22, 0xffff0000u},
                      {9, 20, kBlack}, {14, 20, kBlack}, {10, 19, kBlack}, {10, 23, kBlack},
                      {r, b, 0xff00ff00u}, {r - 1, b - 1, 0xff00ff00u}, {r - 2, b, kBlack}, {r, b - 2, kBlack}},
                     "fill");
    }
}

// A flat polygon takes its first vertex's colour; a texture bound for quads
// does not reach it.
TEST(SoftwareCanvas, FlatPolygonsTakeTheFirstColourAndNoTexture) {
    SoftwareCanvas canvas(640, 480);
    canvas.SetTextureSource([](TextureHandle, standin::CanvasTexture* out) {
        out->width = out->height = 1;
        out->texels = {0xff0000ffu};
        return true;
    });
    std::vector<DrawVertex> rect = Quad(-0.5f, -0.5f, 9.5f, 9.5f, 0xff00ff00u);
    rect[0].colour = 0xffff0000u;
    DrawCall bind;
    bind.op = "BeginPrimitives";
    bind.texture = reinterpret_cast<TextureHandle>(uintptr_t{1});
    canvas.Replay(std::vector<DrawCall>{bind, Prims("DrawPrimRects", rect, 1)});
    ExpectPixels(canvas, {{0, 0, 0xffff0000u}, {9, 9, 0xffff0000u}}, "flat");
}

// Blend mode 2 mixes by the source's alpha; another mode writes the colour.
// Two half-transparent quads that share an edge, and the two triangles of
// each, cover every pixel once.
TEST(SoftwareCanvas, BlendingAndSharedEdges) {
    struct Case {
        int64_t blend;
        uint32_t expected;
    };
    for (const Case& c : {Case{2, 0xff808080u}, Case{0, 0xffffffffu}}) {
        SoftwareCanvas canvas(640, 480);
        canvas.Replay(std::vector<DrawCall>{
            State("SetBlendMode", c.blend),
            Prims("DrawPrimQuads", Quad(-0.5f, -0.5f, 9.5f, 9.5f, 0x80ffffffu), 1),
            Prims("DrawPrimQuads", Quad(9.5f, -0.5f, 19.5f, 9.5f, 0x80ffffffu), 1),
        });
        for (int x = 0; x < 20; ++x) {
            SCOPED_TRACE(x);
            EXPECT_EQ(canvas.Pixel(x, 0), c.expected) << "blend " << c.blend;
            EXPECT_EQ(canvas.Pixel(x, x % 10), c.expected) << "blend " << c.blend;  // on the diagonals
        }
        EXPECT_EQ(canvas.Pixel(20, 0), kBlack);
        EXPECT_EQ(canvas.Pixel(0, 10), kBlack);
    }
}

// Corner colours are interpolated: each corner pixel of a gradient box
// nearly has its corner's colour, the middle a mix of all four.
TEST(SoftwareCanvas, GradientCornersInterpolate) {
    SoftwareCanvas canvas(800, 600);
    std::vector<DrawVertex> quad = Quad(99.5f, 99.5f, 199.5f, 199.5f, kWhite);
    quad[0].colour = 0xffff0000u;  // top-left
    quad[1].colour = 0xff00ff00u;  // bottom-left
    quad[2].colour = 0xff0000ffu;  // bottom-right
    quad[3].colour = 0x00ffffffu;  // top-right: white, transparent
    canvas.Replay(std::vector<DrawCall>{Prims("DrawPrimQuads", quad, 1)});
    struct Corner {
        int x, y, red, green, blue;
    };
    for (const Corner& corner : {Corner{100, 100, 255, 0, 0}, Corner{100, 199, 0, 255, 0},
                                 Corner{199, 199, 0, 0, 255}, Corner{199, 100, 0, 0, 0}}) {
        const uint32_t pixel = canvas.Pixel(corner.x, corner.y);
        EXPECT_NEAR(Channel(pixel, 16), corner.red, 6) << corner.x << ", " << corner.y;
        EXPECT_NEAR(Channel(pixel, 8), corner.green, 6) << corner.x << ", " << corner.y;
        EXPECT_NEAR(Channel(pixel, 0), corner.blue, 6) << corner.x << ", " << corner.y;
    }
    EXPECT_EQ(canvas.Pixel(99, 100), kBlack);
    EXPECT_EQ(canvas.Pixel(200, 150), kBlack);
}

// A 4 x 2 texture over an 8 x 4 box with coordinates up to 2 repeats twice
// each way; the colour operations 0, 1 and 3 with a vertex colour.
TEST(SoftwareCanvas, TexturedQuadsWrapAndCombineByColourOperation) {
    const std::vector<uint32_t> texels = {0xff102030u, 0xff405060u, 0xff708090u, 0xffa0b0c0u,
                                          0xff00ff00u, 0xffff0000u, 0xff0000ffu, 0x80ffffffu};
    struct Case {
        int64_t op;
        uint32_t vertex;
        uint32_t at51;  // pixel (5, 1): texel (1, 1), red
        uint32_t at20;  // pixel (2, 0): texel (2, 0)
    };
    const Case cases[] = {
        {0, 0xff808080u, 0xffff0000u, 0xff708090u},
        {1, 0xff202020u, 0xffff2020u, 0xff90a0b0u},
        {3, 0xff808080u, 0xff800000u, 0xff384048u},
    };
    for (const Case& c : cases) {
        SoftwareCanvas canvas(1024, 768);
        canvas.SetTextureSource([&texels](TextureHandle, standin::CanvasTexture* out) {
            out->width = 4;
            out->height = 2;
            out->texels = texels;
            return true;
        });
        DrawCall bind;
        bind.op = "BeginPrimitives";
        bind.texture = reinterpret_cast<TextureHandle>(uintptr_t{7});
        canvas.Replay(std::vector<DrawCall>{State("SetColourOp", c.op), bind,
                                            Prims("DrawPrimQuad", Quad(-0.5f, -0.5f, 7.5f, 3.5f, c.vertex, 2, 2), 1)});
        SCOPED_TRACE(c.op);
        ExpectPixels(canvas, {{5, 1, c.at51}, {1, 3, c.at51}, {2, 0, c.at20}, {6, 2, c.at20}, {8, 0, kBlack}},
                     "textured");
    }
}

// The engine's three texel formats become ARGB; a short or unknown buffer is refused.
TEST(SoftwareCanvas, TexelFormatsConvert) {
    struct Case {
        uint32_t format;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    const Case cases[] = {
        {TEXTURE_FORMAT_8888, {0x00, 0xff, 0x00, 0x00}, 0x0000ff00u},  // a font marker
        {TEXTURE_FORMAT_8888, {0x30, 0x20, 0x10, 0x80}, 0x80102030u},
        {TEXTURE_FORMAT_4444, {0xf0, 0x00}, 0x0000ff00u},
        {TEXTURE_FORMAT_4444, {0x0f, 0xf0}, 0xff0000ffu},
        {TEXTURE_FORMAT_1555, {0xe0, 0x03}, 0x0000ff00u},
        {TEXTURE_FORMAT_1555, {0x00, 0xfc}, 0xffff0000u},
    };
    for (const Case& c : cases) {
        standin::CanvasTexture texture;
        ASSERT_TRUE(standin::ConvertTexels(c.format, 1, 1, c.bytes, &texture)) << c.format;
        EXPECT_EQ(texture.texels.at(0), c.expected) << c.format;
    }
    standin::CanvasTexture texture;
    EXPECT_FALSE(standin::ConvertTexels(TEXTURE_FORMAT_8888, 2, 1, {1, 2, 3, 4}, &texture));
    EXPECT_FALSE(standin::ConvertTexels(3, 1, 1, {1, 2, 3, 4}, &texture));
    EXPECT_FALSE(standin::ConvertTexels(TEXTURE_FORMAT_8888, 0, 1, {1, 2, 3, 4}, &texture));
}

// Lines cover the pixels their points fall in, without the last: a box's
// outline through the pixel points of its edge pixels closes at every
// corner. A gradient line starts in its first colour.
TEST(SoftwareCanvas, LinesRunThroughPixelPoints) {
    SoftwareCanvas canvas(640, 480);
    const uint32_t red = 0xffff0000u;
    canvas.Replay(std::vector<DrawCall>{
        Prims("DrawPrimLines",
              {At(10.5f, 20.5f, red), At(10.5f, 22.5f, red), At(10.5f, 22.5f, red), At(13.5f, 22.5f, red),
               At(13.5f, 22.5f, red), At(13.5f, 20.5f, red), At(13.5f, 20.5f, red), At(10.5f, 20.5f, red)},
              4),
        Prims("DrawPrimLines", {At(30.5f, 5.5f, kWhite), At(34.5f, 5.5f, red)}, 1),
        Prims("DrawPrimLinesGradient", {At(40.5f, 5.5f, 0xff0000ffu), At(50.5f, 5.5f, 0xff00ff00u)}, 1),
    });
    ExpectPixels(canvas,
                 {{10, 20, red}, {10, 22, red}, {13, 22, red}, {13, 20, red}, {11, 20, red}, {13, 21, red},
                  {11, 21, kBlack}, {14, 20, kBlack}, {9, 20, kBlack},
                  {30, 5, kWhite}, {33, 5, kWhite}, {34, 5, kBlack},
                  {40, 5, 0xff0000ffu}, {50, 5, kBlack}},
                 "line");
    const uint32_t middle = canvas.Pixel(45, 5);
    EXPECT_NEAR(Channel(middle, 0), 128, 2);
    EXPECT_NEAR(Channel(middle, 8), 128, 2);
}

// A frame is what lies between the last two PresentFrame calls.
TEST(SoftwareCanvas, LastFrameOfALog) {
    auto names = [](std::span<const DrawCall> calls) {
        std::string text;
        for (const DrawCall& call : calls) text += call.op + " ";
        return text;
    };
    DrawCall present;
    present.op = "PresentFrame";
    DrawCall a, b, c;
    a.op = "A";
    b.op = "B";
    c.op = "C";
    EXPECT_EQ(names(standin::LastFrame({a, present, b, c, present, a})), "B C PresentFrame ");
    EXPECT_EQ(names(standin::LastFrame({b, present})), "B PresentFrame ");
    EXPECT_EQ(names(standin::LastFrame({a, b})), "A B ");
    EXPECT_EQ(names(standin::LastFrame({})), "");
}

// Through the stand-in engine: its screen size, its textures, a camera view
// as a labelled box in the camera's rectangle; a texture released before the
// replay draws untextured.
TEST(SoftwareCanvas, ReplaysTheEngineLogAtItsScreenSize) {
    standin::ClientEngine engine;
    RenderMode modes[2];
    modes[0].m_Width = 640, modes[0].m_Height = 480, modes[0].m_BitDepth = 32;
    modes[1].m_Width = 800, modes[1].m_Height = 600, modes[1].m_BitDepth = 32;
    engine.SetRenderModes({modes[0], modes[1]});
    ASSERT_EQ(engine.SetRenderMode(&modes[1]), RESULT_OK);
    engine.SetTextureInfo("a.dtx", 2, 1, TEXTURE_FORMAT_4444, {0x0f, 0xf0, 0xf0, 0xf0});  // blue, then green
    engine.SetTextureInfo("gone.dtx", 1, 1, TEXTURE_FORMAT_8888, {0, 0, 0xff, 0xff});
    TextureHandle texture = nullptr, gone = nullptr;
    engine.Texture()->CreateTextureFromFile(&texture, "a.dtx");
    engine.Texture()->CreateTextureFromFile(&gone, "gone.dtx");
    ObjectCreateRecord record;
    record.m_ObjectType = 5;
    const ObjectHandle camera = engine.CreateObject(&record);
    ASSERT_EQ(engine.SetCameraRectFull(camera, false, 400, 300, 600, 400), RESULT_OK);

    EngineDraw& draw = *engine.Draw();
    engine.ClearBuffers(nullptr, 0, nullptr);
    engine.PresentFrame(0);  // an earlier frame
    engine.ClearBuffers(nullptr, 0, nullptr);
    engine.DrawCameraView(camera);
    draw.SetColourOp(0);
    draw.BeginPrimitives(texture);
    DrawQuad quad;
    EngineDraw::SetQuadRect(&quad, -0.5f, -0.5f, 4.0f, 1.0f);
    EngineDraw::SetQuadUV(&quad, 0.0f, 0.0f, 2.0f, 1.0f);
    draw.DrawPrimQuad(&quad, 1);
    draw.BeginPrimitives(gone);
    EngineDraw::SetQuadRect(&quad, 9.5f, 9.5f, 1.0f, 1.0f);
    EngineDraw::SetQuadColour(&quad, 0xff123456u);
    draw.SetColourOp(3);
    draw.DrawPrimQuad(&quad, 1);
    engine.PresentFrame(0);
    engine.Texture()->ReleaseTexture(gone);

    SoftwareCanvas canvas(0, 0);
    standin::ReplayLastFrame(engine, &canvas);
    EXPECT_EQ(canvas.Width(), 800u);
    EXPECT_EQ(canvas.Height(), 600u);
    const uint32_t fill = canvas.Pixel(500, 380);
    ExpectPixels(canvas,
                 {{0, 0, 0xff0000ffu}, {1, 0, 0xff00ff00u}, {2, 0, 0xff0000ffu}, {3, 0, 0xff00ff00u}, {4, 0, kBlack},
                  {10, 10, 0xff123456u}, {399, 350, kBlack}, {600, 350, kBlack}, {450, 400, kBlack}},
                 "engine");
    EXPECT_NE(fill, kBlack);
    EXPECT_NE(canvas.Pixel(400, 300), fill);  // the outline
    EXPECT_NE(canvas.Pixel(599, 399), fill);
    // The label's first letter, C, in the outline's colour at twice its size.
    EXPECT_EQ(canvas.Pixel(406, 304), canvas.Pixel(400, 300));
    EXPECT_EQ(canvas.Pixel(404, 304), fill);
    engine.Texture()->ReleaseTexture(texture);
}

// Objects rendered through a camera (a weapon's model beside a kill line)
// show as a box where the object stands, not over the camera's whole view.
TEST(SoftwareCanvas, RenderedObjectsCoverOnlyWhereTheyStand) {
    standin::ClientEngine engine;
    RenderMode mode;
    mode.m_Width = 800, mode.m_Height = 600, mode.m_BitDepth = 32;
    engine.SetRenderModes({mode});
    ASSERT_EQ(engine.SetRenderMode(&mode), RESULT_OK);
    ObjectCreateRecord record;
    record.m_ObjectType = 5;
    const ObjectHandle camera = engine.CreateObject(&record);
    ASSERT_EQ(engine.SetCameraRectFull(camera, false, 0, 0, 800, 600), RESULT_OK);
    record.m_ObjectType = 1;
    const ObjectHandle model = engine.CreateObject(&record);
    Vector3 point;
    ASSERT_EQ(engine.ScreenPointToWorld(camera, 600.0f, 450.0f, &point), RESULT_OK);
    engine.SetObjectPos(model, point);

    engine.ClearBuffers(nullptr, 0, nullptr);
    engine.DrawCameraView(camera);
    engine.RenderObjects(camera, &model, 1);
    engine.PresentFrame(0);
    SoftwareCanvas canvas(0, 0);
    standin::ReplayLastFrame(engine, &canvas);
    const uint32_t view = canvas.Pixel(200, 200);
    EXPECT_EQ(canvas.Pixel(400, 100), view);
    EXPECT_NE(canvas.Pixel(560, 458), view) << "the object's box";
    EXPECT_EQ(canvas.Pixel(600, 520), view);
}

// A picture written as PNG reads back with its size and pixels; a folder
// that does not exist and a file that is no PNG give an error.
TEST(SoftwareCanvas, PicturesRoundTripThroughPng) {
    kntest::TempDir dir;
    for (const ScreenSize& size : kSizes) {
        SoftwareCanvas canvas(size.width, size.height);
        std::vector<DrawVertex> gradient = Quad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffff0000u);
        gradient[2].colour = 0xff0000ffu;
        canvas.Replay(std::vector<DrawCall>{
            Prims("DrawPrimQuads", gradient, 1),
            Prims("DrawPrimRects", Quad(9.5f, 19.5f, 13.5f, 22.5f, 0xff20c040u), 1),
            Prims("DrawPrimQuads", Quad(99.5f, 99.5f, 109.5f, 109.5f, 0x80ffffffu), 1),
        });
        const std::string path = (dir.path() / ("picture_" + std::to_string(size.width) + ".png")).string();
        std::string error;
        ASSERT_TRUE(standin::WritePng(path, canvas.Width(), canvas.Height(), canvas.Rgba(), &error)) << error;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(standin::ReadPng(path, &width, &height, &rgba, &error)) << error;
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
        ASSERT_EQ(rgba.size(), size_t{width} * height * 4);
        for (const auto& [x, y] : {std::pair{10, 20}, std::pair{9, 19}, std::pair{0, 0}, std::pair{63, 63},
                                   std::pair{104, 104}, std::pair{static_cast<int>(width) - 1, 0}}) {
            const uint32_t expected = canvas.Pixel(x, y);
            const uint8_t* p = &rgba[(size_t(y) * width + size_t(x)) * 4];
            EXPECT_EQ(p[0], Channel(expected, 16)) << x << ", " << y;
            EXPECT_EQ(p[1], Channel(expected, 8)) << x << ", " << y;
            EXPECT_EQ(p[2], Channel(expected, 0)) << x << ", " << y;
            EXPECT_EQ(p[3], 255) << x << ", " << y;
        }
        EXPECT_EQ(canvas.Pixel(10, 20), 0xff20c040u);
        EXPECT_EQ(canvas.Pixel(104, 104), 0xff808080u);
    }
    std::string error;
    SoftwareCanvas canvas(640, 480);
    EXPECT_FALSE(standin::WritePng((dir.path() / "no/such/folder/a.png").string(), 640, 480, canvas.Rgba(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(standin::WritePng((dir.path() / "b.png").string(), 640, 480, {}, &error));
    dir.Write("not.png", "plain text, no picture");
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(standin::ReadPng((dir.path() / "not.png").string(), &width, &height, &rgba, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace canvas_test

namespace canvas_test {

// kn_client's pictures: 3 s in, the player is in play and the world's view
// fills the screen under the HUD; 0.6 s in, the in-game menu is up with its
// letterbox bands and the page's white caption in the bottom one.
TEST(ClientPicture, LastFrameOfTheSampleWorld) {
    const char* path = std::getenv("KN_CLIENT_PICTURE");
    const char* menuPath = std::getenv("KN_CLIENT_MENU_PICTURE");
    if (!path || !menuPath) GTEST_SKIP() << "run by CTest after kn_client --picture";
    auto read = [](const char* file, std::vector<uint8_t>* rgba) {
        uint32_t width = 0, height = 0;
        std::string error;
        EXPECT_TRUE(standin::ReadPng(file, &width, &height, rgba, &error)) << error;
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
        for (size_t i = 3; i < rgba->size(); i += 4) EXPECT_EQ((*rgba)[i], 255) << "pixel " << i / 4;
    };
    auto at = [](const std::vector<uint8_t>& rgba, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
        return 0xff000000u | (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
    };
    std::vector<uint8_t> world, menu;
    read(path, &world);
    read(menuPath, &menu);
    ASSERT_EQ(world.size(), 640u * 480u * 4u);
    ASSERT_EQ(menu.size(), 640u * 480u * 4u);
    EXPECT_EQ(at(world, 320, 240), 0xff283848u);  // the camera view's fill
    EXPECT_EQ(at(world, 0, 0), 0xff90b0d0u);      // and its outline
    // The bands (48 pixels on the 640 canvas) are dark; the title logo covers the
    // top one's middle, the page's white caption stands in the bottom one.
    bool white = false;
    for (int y = 440; y < 480 && !white; ++y)
        for (int x = 160; x < 480 && !white; ++x) white = at(menu, x, y) == 0xffffffffu;
    EXPECT_TRUE(white);
    EXPECT_LT(at(menu, 2, 2) & 0xffu, 0x80u);
    EXPECT_NE(at(menu, 320, 240), 0xff283848u);
}

// kn_client +nosplash: the front end opens on the main menu, whose game-modes
// page fills the middle of the framed panel under the page bar.
TEST(ClientPicture, MainMenuWithoutTheSplash) {
    const char* path = std::getenv("KN_CLIENT_MAIN_MENU_PICTURE");
    if (!path) GTEST_SKIP() << "run by CTest after kn_client +nosplash 1 --picture";
    uint32_t width = 0, height = 0;
    std::string error;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(standin::ReadPng(path, &width, &height, &rgba, &error)) << error;
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
        return 0xff000000u | (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
    };
    EXPECT_EQ(at(320, 180), 0xff397dacu);  // the page's fill beside its heading
    EXPECT_LT(at(2, 470) & 0xffu, 0x80u);   // the dark bottom band
}

}  // namespace canvas_test
