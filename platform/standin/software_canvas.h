// A software canvas: replays the 2-D calls of one frame of the client's draw
// log into an RGBA picture of the screen's size. Pixel (i, j) is sampled at
// the point (i, j), and an edge through a pixel's point belongs to the shape
// on its right or below it (top-left rule), so a fill from 9.5 to 13.5 covers
// pixels 10 to 13 and quads that share an edge never overlap. Lines cover the
// pixels their points fall in, the last one left out. Textures are sampled at
// the nearest texel and wrap. Blend mode 2 blends by the source's alpha,
// every other mode writes the colour; colour operation 0 takes the texel,
// 1 adds the vertex colour to it, any other multiplies the two. Every
// transform mode counts as screen space. Camera views and object renders are
// boxes with a short label. While the scene is drawn into a render target
// ("SetRenderToTexture" on) the drawing goes to a picture of the screen's
// size kept for that target; "DrawOverlay" adds that picture to the screen,
// scaled about the middle and moved, times its colour and, while a vision
// effect is on, shaded by it: night vision green, thermal vision through the
// colour ramp ("SetVisionParams"), the gas view as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "platform/standin/standin.h"

namespace standin {

// A texture's texels as 32-bit ARGB values, rows top first.
struct CanvasTexture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;
};

// Converts stored pixels of the engine's formats (8888, 4444, 1555) to ARGB.
// False for another format, a size of 0 or fewer bytes than the size needs.
bool ConvertTexels(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                   CanvasTexture* out);

// The calls of the log's last whole frame: those after the next-to-last
// PresentFrame up to the last one; the whole log when it has no PresentFrame.
std::span<const DrawCall> LastFrame(const std::vector<DrawCall>& log);

class SoftwareCanvas {
public:
    // Fills `out` (reusing its storage) with a bound texture's texels; false
    // draws the primitives untextured.
    using TextureSource = std::function<bool(TextureHandle, CanvasTexture* out)>;
    // A camera's rectangle: left, top, right, bottom; false for the whole screen.
    using CameraSource = std::function<bool(ObjectHandle, int rect[4])>;

    SoftwareCanvas(uint32_t width, uint32_t height);

    void Resize(uint32_t width, uint32_t height);  // cleared to opaque black
    void Clear(uint32_t argb);
    void SetTextureSource(TextureSource source) { m_textureSource = std::move(source); }
    void SetCameraSource(CameraSource source) { m_cameraSource = std::move(source); }

    // Replays the calls from the default states: blend mode 2, colour
    // operation 3, no texture. ClearBuffers clears to opaque black.
    void Replay(std::span<const DrawCall> calls);

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Pixel(int x, int y) const;  // ARGB; 0 outside the canvas
    const std::vector<uint8_t>& Rgba() const { return m_rgba; }  // R, G, B, A per pixel, rows top first

    // A box with an outline and a label in the built-in pixel font, clipped to
    // the canvas; right and bottom are exclusive.
    void DrawLabelledBox(int left, int top, int right, int bottom, uint32_t fill, uint32_t outline,
                         const char* label);
    // Text in the built-in 3 x 5 font (letters, digits, a few signs), each
    // font pixel `scale` pixels square.
    void DrawLabel(int x, int y, const char* text, uint32_t argb, int scale);

    struct Vertex {
        float x, y;
        float c[4];  // red, green, blue, alpha, 0-255
        float u, v;
    };

private:
    struct State {
        uint32_t blend = 2;
        uint32_t colourOp = 3;
        const CanvasTexture* texture = nullptr;
    };

    void Bind(TextureHandle texture);
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c, bool textured);
    void Line(const Vertex& a, const Vertex& b);
    void Shade(uint8_t* dst, const float colour[4], float u, float v, bool textured) const;
    void Put(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) const;
    void FillSolid(int left, int top, int right, int bottom, uint32_t argb);
    void ViewBox(ObjectHandle camera, uint32_t fill, const char* label);
    void ObjectBoxes(const DrawCall& call);
    // Vision: drawing into a target, and a target's picture drawn back.
    void RenderToTarget(int64_t target, bool on);
    void Overlay(const DrawCall& call);

    uint32_t m_width = 0, m_height = 0;
    std::vector<uint8_t> m_rgba;
    State m_state;
    TextureSource m_textureSource;
    CameraSource m_cameraSource;
    // Textures read during one replay, kept with their storage for the next.
    std::vector<std::pair<TextureHandle, CanvasTexture>> m_textures;
    size_t m_textureCount = 0;
    std::vector<Vertex> m_vertices;
    struct Target {
        int64_t id;
        std::vector<uint8_t> rgba;
    };
    std::vector<Target> m_targets;
    int64_t m_drawingInto = -1;  // the target the drawing goes to; -1 the screen
    int64_t m_visionMode = -1;   // the vision effect's mode while it is on
    std::vector<float> m_visionRamp;
};

// Replays the last frame of the engine's draw log at its screen size, with
// the engine's textures and camera rectangles as they are now: a texture
// released since the frame draws untextured. The log keeps no clear
// rectangle or colour: every ClearBuffers clears the whole screen to black.
void ReplayLastFrame(ClientEngine& engine, SoftwareCanvas* canvas);

}  // namespace standin
