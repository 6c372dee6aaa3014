// kn_snapshot: draws fixed scenes through the client's drawing on the stand-in
// engine, once at each screen size, and writes each frame as a PNG file
// named <scene>_<width>x<height>.png into the output folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "platform/standin/png_file.h"
#include "platform/standin/software_canvas.h"
#include "platform/standin/standin.h"

#ifndef KN_DEFAULT_DATA
#define KN_DEFAULT_DATA "data"
#endif

namespace {

// What a scene draws with: the engine, bound as the module's engine, at one
// screen size. The frame around it (clear, begin, end, present) is the
// program's. The picture is made from the draw log after the frame, so a
// scene's textures are released only then.
struct SceneContext {
    standin::ClientEngine& engine;
    uint32_t width, height;
    std::vector<TextureHandle> textures;  // released after the picture
};

// A texture made for a scene: the pixels given in the 8888 layout.
TextureHandle MakeTexture(SceneContext& scene, const char* name, uint32_t width, uint32_t height,
                          const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> bytes(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(argb[i] >> (8 * b));
    scene.engine.SetTextureInfo(name, width, height, TEXTURE_FORMAT_8888, bytes);
    TextureHandle texture = nullptr;
    g_pEngineTexture->CreateTextureFromFile(&texture, name);
    if (texture) scene.textures.push_back(texture);
    return texture;
}

DrawQuad Rect(float x, float y, float w, float h, uint32_t colour) {
    DrawQuad quad;
    EngineDraw::SetQuadRect(&quad, x, y, w, h);
    EngineDraw::SetQuadColour(&quad, colour);
    return quad;
}

// Every primitive of the draw interface straight through the stand-in: a
// gradient backdrop, flat and blended fills, a wrapping textured quad under
// each colour operation, triangles, lines and a camera view's box.
void DrawPrimitives(SceneContext& scene) {
    EngineDraw& draw = *g_pEngineDraw;
    const float w = static_cast<float>(scene.width), h = static_cast<float>(scene.height);
    draw.SetBlendMode(2);
    draw.SetColourOp(3);
    draw.SetTransformMode(3);
    draw.BeginPrimitives(nullptr);

    DrawQuad backdrop = Rect(-0.5f, -0.5f, w, h, 0);
    EngineDraw::SetQuadCornerColours(&backdrop, 0x203040, 0x102030, 0x304050, 0x405060);
    EngineDraw::SetQuadGradient(&backdrop, 255, 255, 255, 255);
    draw.DrawPrimQuads(&backdrop, 1);

    // A camera view in the top right quarter.
    ObjectCreateRecord record;
    record.m_ObjectType = 5;
    if (ObjectHandle camera = scene.engine.CreateObject(&record)) {
        scene.engine.SetCameraRectFull(camera, false, static_cast<int>(w / 2), 16, static_cast<int>(w) - 16,
                                       static_cast<int>(h / 3));
        scene.engine.DrawCameraView(camera);
        scene.engine.RemoveObject(camera);
    }

    // Flat fills with outlines, one half-transparent over the others.
    const DrawVertex none;
    const uint32_t fills[] = {0xffc03030u, 0xff30c030u, 0xff3030c0u};
    for (int i = 0; i < 3; ++i) {
        const float x = 16.5f + 70.0f * static_cast<float>(i), y = 16.5f;
        DrawVertex rect[4] = {none, none, none, none};
        const float corners[4][2] = {{x - 1, y - 1}, {x - 1, y + 59}, {x + 59, y + 59}, {x + 59, y - 1}};
        for (int c = 0; c < 4; ++c) rect[c].x = corners[c][0], rect[c].y = corners[c][1], rect[c].colour = fills[i];
        draw.DrawPrimRects(rect, 1);
        DrawVertex lines[8];
        const float loop[5][2] = {{x, y}, {x, y + 59}, {x + 59, y + 59}, {x + 59, y}, {x, y}};
        for (int l = 0; l < 4; ++l) {
            lines[l * 2].x = loop[l][0], lines[l * 2].y = loop[l][1];
            lines[l * 2 + 1].x = loop[l + 1][0], lines[l * 2 + 1].y = loop[l + 1][1];
            lines[l * 2].colour = lines[l * 2 + 1].colour = 0xffffffffu;
        }
        draw.DrawPrimLines(lines, 4);
    }
    DrawQuad glass = Rect(49.5f, 49.5f, 120.0f, 40.0f, 0x80f0f0f0u);
    draw.DrawPrimQuads(&glass, 1);

    // A checker texture of 8 x 8 texels repeated over boxes of 3 x 2 of its
    // size, under colour operations 0, 1 and 3.
    std::vector<uint32_t> checker(64);
    for (uint32_t i = 0; i < 64; ++i) checker[i] = ((i / 16 + i % 8 / 2) % 2) ? 0xffe0e0e0u : 0xff604020u;
    if (TextureHandle texture = MakeTexture(scene, "snapshot/checker.dtx", 8, 8, checker)) {
        const uint32_t ops[] = {0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            draw.SetColourOp(ops[i]);
            draw.BeginPrimitives(texture);
            DrawQuad quad = Rect(15.5f + 80.0f * static_cast<float>(i), 119.5f, 48.0f, 32.0f, 0xff4060a0u);
            EngineDraw::SetQuadUV(&quad, 0.0f, 0.0f, 6.0f, 4.0f);
            draw.DrawPrimQuad(&quad, 1);
            draw.BeginPrimitives(nullptr);
        }
        draw.SetColourOp(3);
    }

    // Triangles with a colour at each corner, and a gradient line under them.
    DrawVertex tri[3];
    const float points[3][2] = {{40, h - 40}, {140, h - 40}, {90, h - 140}};
    const uint32_t colours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    for (int i = 0; i < 3; ++i) tri[i].x = points[i][0], tri[i].y = points[i][1], tri[i].colour = colours[i];
    draw.DrawPrimTriangles(tri, 1);
    DrawVertex line[2];
    line[0].x = 20.5f, line[0].y = h - 20.5f, line[0].colour = 0xffffff00u;
    line[1].x = w - 20.5f, line[1].y = h - 20.5f, line[1].colour = 0xff00ffffu;
    draw.DrawPrimLinesGradient(line, 1);
}

struct SceneEntry {
    const char* name;
    void (*draw)(SceneContext&);
};

// The scenes, each drawn at every screen size.
constexpr SceneEntry kScenes[] = {
    {"primitives", DrawPrimitives},
};

struct ScreenSize {
    uint32_t width, height;
};
constexpr ScreenSize kSizes[] = {{640, 480}, {800, 600}, {1024, 768}};

void Usage() {
    std::fprintf(stderr,
                 "usage: kn_snapshot [--out DIR] [--data DIR]\n"
                 "  --out   the folder the pictures are written to (default: the current folder)\n"
                 "  --data  the game folder textures are read from (default %s)\n",
                 KN_DEFAULT_DATA);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = ".";
    std::string data = KN_DEFAULT_DATA;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--out") == 0 && hasValue) out = argv[++i];
        else if (std::strcmp(argv[i], "--data") == 0 && hasValue) data = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "kn_snapshot: cannot make the folder \"%s\": %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    std::vector<RenderMode> modes;
    for (const ScreenSize& size : kSizes) {
        RenderMode mode;
        mode.m_Width = size.width;
        mode.m_Height = size.height;
        mode.m_BitDepth = 32;
        modes.push_back(mode);
    }
    standin::SoftwareCanvas canvas(0, 0);
    int written = 0;
    for (const SceneEntry& entry : kScenes) {
        for (const RenderMode& mode : modes) {
            standin::ClientEngine engine;
            engine.GetCore().SetDataRoot(data);
            engine.SetRenderModes(modes);
            engine.SetRenderMode(&mode);
            BindEngineInterfaces(&engine);
            SceneContext scene{engine, mode.m_Width, mode.m_Height, {}};
            engine.ClearBuffers(nullptr, 0, nullptr);
            engine.BeginFrame3D();
            entry.draw(scene);
            engine.EndFrame3D(1);
            engine.PresentFrame(0);
            standin::ReplayLastFrame(engine, &canvas);
            for (TextureHandle texture : scene.textures) g_pEngineTexture->ReleaseTexture(texture);
            BindEngineInterfaces(nullptr);

            const std::string name = std::string(entry.name) + "_" + std::to_string(mode.m_Width) + "x" +
                                     std::to_string(mode.m_Height) + ".png";
            const std::string path = (std::filesystem::path(out) / name).string();
            std::string error;
            if (!standin::WritePng(path, canvas.Width(), canvas.Height(), canvas.Rgba(), &error)) {
                std::fprintf(stderr, "kn_snapshot: %s\n", error.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
            ++written;
        }
    }
    std::printf("Wrote %d pictures to %s\n", written, out.c_str());
    return 0;
}
