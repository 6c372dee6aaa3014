// The software canvas replaying a 1024 x 768 frame of a menu's size: a
// screen-wide gradient, 300 filled boxes with outlines, 400 glyph quads from
// a 256 x 256 texture and a half-transparent panel. After the first replay it
// allocates nothing: the allocation counter is reported and must read 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/counting_allocator.h"
#include "platform/standin/software_canvas.h"

namespace {

using standin::DrawCall;

// The values are taken by value and moved into the record. Vertices and texture keep their
// defaults until the caller sets them.
DrawCall Call(const char* op, std::vector<int64_t> values = {}) {
    DrawCall call;
    call.op = op;
    call.values = std::move(values);
    return call;
}

// Logs one quad as its own call: the value 1 goes with exactly four vertices, so a caller adding
// more quads per call must change both. The default UVs span the whole texture.
void AddQuad(std::vector<DrawCall>* log, const char* op, float x, float y, float w, float h, uint32_t colour,
             float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
    DrawQuad quad;
    EngineDraw::SetQuadRect(&quad, x, y, w, h);
    EngineDraw::SetQuadUV(&quad, u0, v0, u1, v1);
    EngineDraw::SetQuadColour(&quad, colour);
    DrawCall call = Call(op, {1});
    call.vertices.assign(quad.v, quad.v + 4);
    log->push_back(std::move(call));
}

std::vector<standin::DrawCall> MenuFrame() {
    std::vector<DrawCall> log;
    log.push_back(Call("ClearBuffers", {0, 2}));
    log.push_back(Call("SetBlendMode", {2}));
    log.push_back(Call("SetColourOp", {3}));
    log.push_back(Call("BeginPrimitives"));
    AddQuad(&log, "DrawPrimQuads", -0.5f, -0.5f, 1024.0f, 768.0f, 0xff203040u);
    for (int i = 0; i < 300; ++i) {
        // Six columns 160 apart and fifty rows 15 apart: box 299 lands at x 820, y 735 and ends
        // near 940 by 747, inside the 1024 x 768 frame.
        const float x = static_cast<float>((i % 6) * 160 + 20), y = static_cast<float>((i / 6) * 15);
        AddQuad(&log, "DrawPrimRects", x - 0.5f, y - 0.5f, 120.0f, 12.0f, 0xff405060u);
        DrawCall lines = Call("DrawPrimLines", {4});
        // The first corner is repeated as the fifth, so segment 3 can read loop[4] and close the
        // outline without wrapping the index.
        const float loop[5][2] = {{x + 0.5f, y + 0.5f}, {x + 0.5f, y + 11.5f}, {x + 119.5f, y + 11.5f},
                                  {x + 119.5f, y + 0.5f}, {x + 0.5f, y + 0.5f}};
        for (int l = 0; l < 4; ++l)
            for (int end = 0; end < 2; ++end) {
                DrawVertex vertex;
                vertex.x = loop[l + end][0];
                vertex.y = loop[l + end][1];
                lines.vertices.push_back(vertex);
            }
        log.push_back(std::move(lines));
    }
    DrawCall bind = Call("BeginPrimitives");
    // A made-up non-null handle; the texture source set in the benchmark ignores its value and
    // fills the same texels for whatever it is asked.
    bind.texture = reinterpret_cast<TextureHandle>(uintptr_t{1});
    log.push_back(bind);
    for (int i = 0; i < 400; ++i) {
        const float x = static_cast<float>((i % 50) * 9 + 100), y = static_cast<float>((i / 50) * 14 + 600);
        // Cells repeat every 28 glyphs, 9 texels apart: the last starts at 243 and ends at 251,
        // within the 256-texel width.
        const float u = static_cast<float>(i % 28) * 9.0f / 256.0f;
        AddQuad(&log, "DrawPrimQuad", x - 0.5f, y - 0.5f, 8.0f, 12.0f, 0xffffffffu, u, 0.0f, u + 8.0f / 256.0f,
                12.0f / 256.0f);
    }
    log.push_back(Call("BeginPrimitives"));
    // Comes after the boxes it overlaps, since its alpha of 0x80 needs them already drawn beneath.
    AddQuad(&log, "DrawPrimQuads", 199.5f, 199.5f, 600.0f, 300.0f, 0x80000000u);
    log.push_back(Call("PresentFrame", {0}));
    return log;
}

void BM_CanvasReplayMenuFrame(benchmark::State& state) {
    const std::vector<DrawCall> log = MenuFrame();
    standin::SoftwareCanvas canvas(1024, 768);
    canvas.SetTextureSource([](TextureHandle, standin::CanvasTexture* out) {
        out->width = out->height = 256;
        out->texels.resize(256 * 256);
        // Every third texel is fully transparent, so glyph quads mix opaque and clear texels.
        for (size_t i = 0; i < out->texels.size(); ++i) out->texels[i] = (i % 3) ? 0xffffffffu : 0x00000000u;
        return true;
    });
    canvas.Replay(log);  // the first replay makes the working storage
    // Read after the warming replay, so the difference reported below is the total over all timed
    // iterations, not a per-frame figure.
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        canvas.Replay(log);
        benchmark::DoNotOptimize(canvas.Rgba().data());
    }
    state.counters["allocations"] = static_cast<double>(kn_bench::AllocationCount() - before);
}
BENCHMARK(BM_CanvasReplayMenuFrame)->Unit(benchmark::kMillisecond);

}  // namespace
