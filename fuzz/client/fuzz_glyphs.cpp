// Glyph decoding over arbitrary pixels: bytes 0-4 give the format (byte 0:
// 0-2 the three readable ones, else the byte itself), the width and height
// (bytes 1 and 3; 2 and 4 unused: larger sizes only take longer), the rest
// are the pixels (zeros beyond). The decoded font then measures, breaks and
// wraps the input as text. Checks: no crash, no endless wrap, the lock given
// back, every glyph inside the texture, characters 0-31 copies of the space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "clientshell/gui_font.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Fixture {
    knfuzz::FuzzFolder folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        knfuzz::Digest().Report(data, size);  // a run that reads nothing still counts as a run
        return 0;
    }
    static Fixture fixture;
    standin::ClientEngine& engine = fixture.folder.engine;
    static const uint32_t kFormats[] = {TEXTURE_FORMAT_8888, TEXTURE_FORMAT_4444, TEXTURE_FORMAT_1555};
    const uint32_t format = data[0] < 3 ? kFormats[data[0]] : data[0];
    const uint32_t width = data[1];
    const uint32_t height = data[3];
    engine.SetTextureInfo("font.dtx", width, height, format, std::vector<uint8_t>(data + 5, data + size));
    TextureHandle texture = nullptr;
    engine.Texture()->CreateTextureFromFile(&texture, "font.dtx");
    Check(texture != nullptr);

    Font font;
    DecodeGlyphs(&font, texture);
    Check(!engine.TextureLocked(texture));
    Check(font.GetHeight() >= 0 && static_cast<uint32_t>(font.GetHeight()) <= height);
    knfuzz::Digest digest;
    digest.Add(font.GetHeight());
    for (int c = 0; c < 256; ++c) {
        const Glyph& g = font.m_Glyphs[c];
        if (c < 32) Check(g.x == font.m_Glyphs[32].x && g.y == font.m_Glyphs[32].y && g.width == font.m_Glyphs[32].width);
        Check(g.x >= 0 && g.width >= 0 && static_cast<uint32_t>(g.x + g.width) <= width);
        Check(g.y >= 0 && (g.width == 0 || static_cast<uint32_t>(g.y + font.GetHeight()) <= height));
        digest.Add(g.x);
        digest.Add(g.y);
        digest.Add(g.width);
    }

    // The pixels as text, at a width from the header.
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
    const int32_t wrap = static_cast<int32_t>(width % 97);
    digest.Add(font.GetTextWidth(text.c_str()));
    int32_t remainder = 0;
    const int32_t fit = font.CountFittingChars(text.c_str(), wrap, &remainder);
    Check(fit >= -1 && fit <= static_cast<int32_t>(text.size()));
    const int32_t lineBreak = font.GetLineBreak(text.c_str(), wrap);
    Check(lineBreak >= 0 && static_cast<size_t>(lineBreak) <= text.size());
    WrappedText wrapped;
    wrapped.SetText(&font, wrap, text.c_str());
    const char* end = wrapped.m_pText ? wrapped.m_pText + std::char_traits<char>::length(wrapped.m_pText) : nullptr;
    for (int32_t i = 0; i < wrapped.GetLineCount(); ++i) {
        const WrappedText::Line& line = wrapped.m_pLines[i];
        Check(line.start >= wrapped.m_pText && line.start <= line.end && line.end <= end);
        digest.Add(static_cast<int32_t>(line.end - line.start));
    }
    Check(wrapped.GetHeight() == wrapped.GetLineCount() * font.GetHeight());
    engine.Texture()->ReleaseTexture(texture);
    engine.GetCore().ClearErrors();
    digest.Report(data, size);
    return 0;
}
