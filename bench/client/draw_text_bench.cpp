// Drawing one line of text: a 255-character line against an 8-character one,
// timed in the same run, with the draw log off. Text is drawn one quad per
// glyph built on the stack: the allocation counter must read 0.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/counting_allocator.h"
#include "bench/nanos_per_call.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace {

// A stand-in engine that records nothing, and a 256 x 256 font page of
// 8-pixel cells.
class TextScene {
public:
    TextScene() {
        m_engine.GetCore().SetRecording(false);
        m_engine.SetDrawLogging(false);
        BindEngineInterfaces(&m_engine);
        g_pEngineTexture->CreateTextureFromFile(&font.m_Texture, "font.dtx");
        font.m_TextureWidth = 256.0f;
        font.m_TextureHeight = 256.0f;
        font.m_Height = 12;
        for (int c = 0; c < 256; ++c) font.m_Glyphs[c] = Glyph{(c % 32) * 8, (c / 32) * 16, 7};
    }
    ~TextScene() { BindEngineInterfaces(nullptr); }

    Font font;

private:
    standin::ClientEngine m_engine;
};

std::string Line(size_t length) {
    std::string line;
    for (size_t i = 0; i < length; ++i) line += static_cast<char>('A' + i % 26);
    return line;
}

// Nanoseconds per draw of each line; both fit their box whole.
void BM_DrawTextLongAgainstShort(benchmark::State& state) {
    TextScene scene;
    const std::string shortLine = Line(8), longLine = Line(255);
    constexpr int kDraws = 64;
    auto timeDraws = [&](const std::string& text) {
        return kn_bench::NanosPerCall(
            kDraws, [&] { DrawHelper::DrawText(&scene.font, text.c_str(), 0, 0, 2048, 16, 0xffffffffu, 0); });
    };
    timeDraws(shortLine);  // warm
    timeDraws(longLine);
    double shortNs = 0.0, longNs = 0.0;
    int rounds = 0;
    const uint64_t before = kn_bench::AllocationCount();
    for (auto _ : state) {
        shortNs += timeDraws(shortLine);
        longNs += timeDraws(longLine);
        ++rounds;
    }
    const uint64_t allocations = kn_bench::AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["short_ns"] = shortNs / rounds;
    state.counters["long_ns"] = longNs / rounds;
    state.counters["ratio"] = longNs / shortNs;
    if (allocations != 0) state.SkipWithError("drawing text allocated");
}
BENCHMARK(BM_DrawTextLongAgainstShort);

}  // namespace
