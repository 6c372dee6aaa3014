// Bitmap fonts: glyph decoding from marker pixels on textures built here,
// measuring with escapes, fitting, line breaks and wrapped text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/gui_font.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

// Checks bitmap fonts in two halves. The decoding tests paint marker pixels into small pictures,
// load them through the engine as textures and compare the glyph boxes that DecodeGlyphs finds.
// The measuring and wrapping tests skip textures and write glyph widths straight into a Font, so
// the expected sums can be worked out by hand. WrappedText builds on the same Font for line breaks
// and height. The last test sends an event to a started shell and follows one font from texture to
// drawn quads.
constexpr const char* kFontFile = "interface/fonts/test.dtx";

// A texture of one format whose pixels are all "ink" except the markers.
struct FontPicture {
    // format may be changed after construction; Bytes(), Set and Mark then follow the new format
    // while the buffer keeps its size.
    uint32_t width, height, format;
    std::vector<uint8_t> pixels;

    FontPicture(uint32_t w, uint32_t h, uint32_t f) : width(w), height(h), format(f) {
        // Bytes of 0xff set the alpha bits in each of the three formats, so no untouched pixel can
        // equal a marker, whose alpha is 0.
        pixels.assign(size_t{w} * h * Bytes(), 0xff);
    }
    uint32_t Bytes() const { return format == TEXTURE_FORMAT_8888 ? 4 : 2; }
    // Pixels lie row by row without padding, and x and y must be inside the picture. In a picture
    // 16 wide, (5, 11) is pixel 181, at byte 724 with 4 bytes a pixel or 362 with 2. A 16-bit
    // format keeps the low half of value.
    void Set(uint32_t x, uint32_t y, uint32_t value) {
        uint8_t* at = pixels.data() + (size_t{y} * width + x) * Bytes();
        if (Bytes() == 4) {
            std::memcpy(at, &value, 4);
        } else {
            const uint16_t half = static_cast<uint16_t>(value);
            std::memcpy(at, &half, 2);
        }
    }
    // Full green with red, blue and alpha at 0, in the bit layout of the format. A format that is
    // neither 8888 nor 4444 gets the 1555 value.
    static uint32_t Marker(uint32_t format) {
        return format == TEXTURE_FORMAT_8888 ? 0x0000ff00u : format == TEXTURE_FORMAT_4444 ? 0x00f0u : 0x03e0u;
    }
    void Mark(uint32_t x, uint32_t y) { Set(x, y, Marker(format)); }
};

class FontDecodeTest : public kntest::BoundEngineTest {
protected:
    // The pixels are registered under the file name before the texture is created from it; a
    // second Load puts a new picture under the same name.
    TextureHandle Load(const FontPicture& picture) {
        engine.SetTextureInfo(kFontFile, picture.width, picture.height, picture.format, picture.pixels);
        TextureHandle texture = nullptr;
        engine.Texture()->CreateTextureFromFile(&texture, kFontFile);
        return texture;
    }
};

TEST_F(FontDecodeTest, MarkersCloseGlyphsAndRowsEndBandsInEachFormat) {
    for (uint32_t format : {TEXTURE_FORMAT_8888, TEXTURE_FORMAT_4444, TEXTURE_FORMAT_1555}) {
        SCOPED_TRACE(format);
        FontPicture picture(16, 32, format);
        picture.Mark(5, 11);
        picture.Mark(9, 11);
        picture.Mark(3, 23);
        // Near-markers: opaque green, and green with a stray bit.
        picture.Set(12, 11, format == TEXTURE_FORMAT_8888 ? 0xff00ff00u : 0xf0f0u);
        // If either near-marker counted, character 34 would start at x 10 of the first band and
        // not at the left of the second.
        picture.Set(13, 11, FontPicture::Marker(format) | 1u);
        TextureHandle texture = Load(picture);
        Font font;
        DecodeGlyphs(&font, texture);
        EXPECT_EQ(font.GetHeight(), 12);
        EXPECT_EQ(font.m_Texture, texture);
        EXPECT_FLOAT_EQ(font.m_TextureWidth, 16.0f);
        EXPECT_FLOAT_EQ(font.m_TextureHeight, 32.0f);
        // Each entry is x, y, width. A glyph includes its marker's column: 0 to 5 is 6 wide for
        // the space, 6 to 9 is 4 wide for '!'. The markers on row 11 end a band of 12 rows, so
        // character 34 starts at y 12. Codes below 32 share the box of the space, and 35 has no
        // marker and stays zero.
        const std::vector<std::pair<int, std::vector<int32_t>>> glyphs = {
            {32, {0, 0, 6}}, {33, {6, 0, 4}}, {34, {0, 12, 4}}, {0, {0, 0, 6}}, {31, {0, 0, 6}}, {35, {0, 0, 0}}};
        for (const auto& [c, want] : glyphs) {
            const Glyph& g = font.m_Glyphs[c];
            EXPECT_EQ((std::vector<int32_t>{g.x, g.y, g.width}), want) << c;
        }
        EXPECT_FALSE(engine.TextureLocked(texture)) << "the lock is given back";
        EXPECT_TRUE(core().Errors().empty());
    }
}

// 224 glyphs fill the table: later markers are ignored and the row that
// closed character 255 still ends its band.
TEST_F(FontDecodeTest, MarkersAfterTheLastCharacterAreIgnored) {
    FontPicture picture(30, 12, TEXTURE_FORMAT_8888);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 30; ++x) picture.Mark(x, y);  // 7 x 30 + 14 = 224 glyphs by row 7
    }
    picture.Mark(0, 11);  // would end a band of height 4
    Font font;
    DecodeGlyphs(&font, Load(picture));
    EXPECT_EQ(font.GetHeight(), 1);
    // Each marked row is a band of its own, one pixel high. Rows 0 to 6 close 210 glyphs, so the
    // 224th, character 255, is the 14th on row 7: x 13, y 7.
    EXPECT_EQ(font.m_Glyphs[255].x, 13);
    EXPECT_EQ(font.m_Glyphs[255].y, 7);
    EXPECT_EQ(font.m_Glyphs[255].width, 1);
}

// Decoding again (a new screen size brings the other font file) keeps nothing
// of the glyphs the new texture does not hold.
TEST_F(FontDecodeTest, DecodingAgainDropsGlyphsTheNewTextureLacks) {
    FontPicture full(30, 12, TEXTURE_FORMAT_8888);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 30; ++x) full.Mark(x, y);  // all 224 glyphs
    }
    FontPicture shortFont(16, 16, TEXTURE_FORMAT_8888);
    shortFont.Mark(5, 11);
    shortFont.Mark(9, 11);  // space and '!' only
    Font font;
    DecodeGlyphs(&font, Load(full));
    // Shows that the first texture did fill character 200; otherwise the zeros expected below
    // would prove nothing.
    ASSERT_EQ(font.m_Glyphs[200].width, 1);
    DecodeGlyphs(&font, Load(shortFont));
    EXPECT_EQ(font.GetHeight(), 12);
    EXPECT_EQ(font.m_Glyphs[33].width, 4);
    for (int c : {34, 97, 200, 255}) {
        const Glyph& g = font.m_Glyphs[c];
        EXPECT_EQ((std::vector<int32_t>{g.x, g.y, g.width}), (std::vector<int32_t>{0, 0, 0})) << c;
    }
    // The literal is split because \x takes every hex digit that follows and would swallow the
    // 'a'. The sum is 4 for '!' plus 0 for each of the two missing glyphs.
    EXPECT_EQ(font.GetTextWidth("!\xe9" "a"), 4) << "only the glyphs of this texture measure";
}

TEST_F(FontDecodeTest, FailuresLeaveHeightZeroAndReport) {
    struct Case {
        const char* name;
        uint32_t format;
        bool loaded;     // a texture at all
        bool preLocked;  // someone holds its lock
        const char* error;
        // Only the "no pixels" case overrides this; a width of 0 gives a picture with an empty
        // buffer.
        uint32_t width = 8;
    };
    const char* kBadFormat = "DecodeGlyphs: Unsupported texture format - valid formats are 8888, 4444, 1555\n";
    const char* kNoPixels = "DecodeGlyphs: no pixel data\n";
    for (const Case& c : {Case{"format 2", 2, true, false, kBadFormat}, Case{"format 0", 0, true, false, kBadFormat},
                          Case{"no texture", TEXTURE_FORMAT_8888, false, false, kNoPixels},
                          Case{"locked", TEXTURE_FORMAT_8888, true, true, kNoPixels},
                          Case{"no pixels", TEXTURE_FORMAT_8888, true, false, kNoPixels, 0}}) {
        SCOPED_TRACE(c.name);
        core().ClearErrors();
        // Built as 8888 and relabelled afterwards, so the buffer holds 4 bytes a pixel even for
        // the unsupported formats.
        FontPicture picture(c.width, 8, TEXTURE_FORMAT_8888);
        picture.format = c.format;
        if (c.width) picture.Mark(3, 3);
        TextureHandle texture = c.loaded ? Load(picture) : nullptr;
        void* pixels = nullptr;
        // Holding the lock here makes the decoder's own attempt fail, which it reports as missing
        // pixel data.
        if (c.preLocked) engine.Texture()->LockTexture(texture, TEXTURE_LOCK_READ, &pixels, nullptr);
        Font font;
        // A leftover height, to show that a failed decode resets it to 0 and does not just leave
        // it alone.
        font.m_Height = 9;
        DecodeGlyphs(&font, texture);
        EXPECT_EQ(font.GetHeight(), 0);
        EXPECT_EQ(RowsOfHeight(480, font.GetHeight()), 0) << "no division by the height";
        ASSERT_EQ(core().Errors().size(), 1u);
        EXPECT_EQ(core().Errors()[0].text, c.error);
        EXPECT_EQ(core().Errors()[0].file, "gui_font");
        // The decoder must leave the lock as it found it: still held where the test took it, free
        // in the other cases.
        EXPECT_EQ(engine.TextureLocked(texture), c.preLocked);
    }
}

// Widths: space 1, a 3, b 5, backslash 2, every other character 1.
class FontMeasureTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Glyph& g : font.m_Glyphs) g.width = 1;
        font.m_Glyphs[uint8_t{'a'}].width = 3;
        font.m_Glyphs[uint8_t{'b'}].width = 5;
        font.m_Glyphs[uint8_t{'\\'}].width = 2;
        font.m_Height = 12;
    }
    Font font;
};

TEST_F(FontMeasureTest, TextWidthFollowsTheEscapes) {
    // A backslash and the character after it measure nothing, so "a\1b" is 3 + 5 = 8. A doubled
    // backslash counts as one drawn backslash, 3 + 2 + 5 = 10, and a lone one at the end counts 0.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"ab", 8}, {"a\\1b", 8}, {"a\\\\b", 10}, {"a\\xb", 8}, {"ab\\", 8}, {"\\", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& [text, width] : cases) EXPECT_EQ(font.GetTextWidth(text), width) << (text ? text : "null");
}

// Glyphs as wide as a texture can be: a long text's width passes the 32-bit
// range, and measuring saturates instead of wrapping negative.
TEST_F(FontMeasureTest, WideGlyphsOverALongTextSaturate) {
    // 40000 glyphs of 65535 come to 2621400000, above INT32_MAX (2147483647).
    font.m_Glyphs[uint8_t{'w'}].width = 65535;
    const std::string text(40000, 'w');
    EXPECT_EQ(font.GetTextWidth(text.c_str()), INT32_MAX);
    int32_t remainder = -1;
    // 32768 glyphs take 2147450880, which fits; one more passes the limit. The limit is one below
    // INT32_MAX so that a saturated width still exceeds it.
    EXPECT_EQ(font.CountFittingChars(text.c_str(), INT32_MAX - 1, &remainder), 32768);
    EXPECT_EQ(font.GetLineBreak(text.c_str(), INT32_MAX), 32769) << "one word, broken after the overflowing character";
    WrappedText wrapped;
    wrapped.SetText(&font, INT32_MAX, text.c_str());
    // The first line takes 32769 characters, and the 7231 left over fit on the second.
    EXPECT_EQ(wrapped.GetLineCount(), 2);
}

TEST_F(FontMeasureTest, FittingCountsBytesToTheFirstCharacterCut) {
    struct Case {
        const char* text;
        int32_t limit;
        int32_t offset, remainder;  // remainder -1: untouched
    };
    // An offset of -1 means nothing was cut. "abab" in 10 takes a and b (8), the next a would
    // reach 11, so the offset is 2 and 10 - 8 = 2 is left. Offsets count bytes, escapes included:
    // "a\1b" in 7 is cut at b, byte 3, with 4 left. A width equal to the limit still fits, and a
    // negative limit cuts nothing.
    for (const Case& c : {Case{"abab", 16, -1, -1}, Case{"abab", 10, 2, 2}, Case{"abab", 8, 2, 0},
                          Case{"a\\\\b", 4, 1, 1}, Case{"a\\1b", 7, 3, 4}, Case{"abab", -1, -1, -1},
                          Case{"", 0, -1, -1}, Case{"b", 0, 0, 0}, Case{"a\\", 3, -1, -1}}) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.limit));
        int32_t remainder = -1;
        EXPECT_EQ(font.CountFittingChars(c.text, c.limit, &remainder), c.offset);
        EXPECT_EQ(remainder, c.remainder);
        // The remainder is optional, and leaving it out must not change the offset.
        EXPECT_EQ(font.CountFittingChars(c.text, c.limit, nullptr), c.offset);
    }
}

// Every glyph one pixel wide: widths are byte counts.
class LineBreakTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Glyph& g : font.m_Glyphs) g.width = 1;
        font.m_Height = 10;
    }
    // Each line is a pair of pointers with end exclusive, so an empty line has start equal to end.
    std::vector<std::string> Lines(const WrappedText& wrapped) const {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < wrapped.GetLineCount(); ++i)
            lines.emplace_back(wrapped.m_pLines[i].start, wrapped.m_pLines[i].end);
        return lines;
    }
    Font font;
};

TEST_F(LineBreakTest, NextLineLength) {
    struct Case {
        const char* text;
        int32_t width, length;
    };
    // Lengths are in bytes and stop before the blank or newline that ends the line, so "\ntwo"
    // gives 0 and the caller has to step over the newline. "one two three" in 8 or 12 breaks after
    // "one two" (7), and 13 takes it whole. A single word that is too long breaks after the first
    // character past the width, so "abcdefgh" in 3 gives 4. The escape in "\1one two" adds 2 bytes
    // but no width.
    for (const Case& c : {Case{"one two three", 8, 7}, Case{"one two three", 12, 7}, Case{"one two three", 13, 13},
                          Case{"abcdefgh", 3, 4}, Case{"one\ntwo", 100, 3}, Case{"\ntwo", 100, 0},
                          Case{"\\1one two", 5, 5}, Case{"\\\\one two", 5, 5}, Case{"", 5, 0}, Case{nullptr, 5, 0},
                          Case{"one   ", 3, 3}, Case{"one   ", 100, 6},
                          // A first word of an escape and blanks past the width fills the line.
                          Case{"\\\\    ", 2, 6}, Case{"\\1    ", 2, 6}}) {
        SCOPED_TRACE(std::string(c.text ? c.text : "null") + " " + std::to_string(c.width));
        EXPECT_EQ(font.GetLineBreak(c.text, c.width), c.length);
    }
}

TEST_F(LineBreakTest, WrappingSkipsBlanksAfterABreakAndKeepsNewlines) {
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    };
    // A newline ends one line and is used up: two in a row give an empty line between, one at the
    // end adds none. "one\ntwo" in 3 reaches the width and the newline together and still gives
    // two lines. Empty text is one empty line, not zero lines.
    const std::vector<Case> cases = {
        {"one two three", 8, {"one two", "three"}},
        {"one two three", 100, {"one two three"}},
        {"one\ntwo", 3, {"one", "two"}},
        {"one\ntwo", 100, {"one", "two"}},
        {"abcdefgh", 3, {"abcd", "efgh"}},
        {"a\n\nb", 10, {"a", "", "b"}},
        {"one    two", 3, {"one", "two"}},
        {"", 10, {""}},
        {"one\n", 10, {"one"}},
        {"\\1    ", 2, {"\\1    "}},  // no line of 0 bytes, no endless wrapping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.width));
        WrappedText wrapped;
        wrapped.SetText(&font, c.width, c.text);
        EXPECT_EQ(Lines(wrapped), c.lines);
        EXPECT_EQ(wrapped.GetHeight(), static_cast<int32_t>(c.lines.size()) * 10);
        // Asking for the height at the current width has to agree with the lines already laid out.
        EXPECT_EQ(wrapped.GetHeightAtWidth(c.width), wrapped.GetHeight());
    }
}

TEST_F(LineBreakTest, WidthsAndMissingPieces) {
    const char* text = "one two three";
    WrappedText wrapped;
    // With a width of 0 the text is stored but not broken into lines; the first usable SetWidth
    // does that.
    wrapped.SetText(&font, 0, text);
    EXPECT_STREQ(wrapped.m_pText, text) << "the text is kept";
    EXPECT_NE(wrapped.m_pText, text) << "as a copy";
    EXPECT_EQ(wrapped.GetLineCount(), 0);
    EXPECT_EQ(wrapped.GetHeight(), 0);

    wrapped.SetWidth(8);
    EXPECT_EQ(Lines(wrapped), (std::vector<std::string>{"one two", "three"}));
    // In 5 pixels each word gets its own line, 3 x 10 = 30, while the object keeps its two lines
    // for width 8.
    EXPECT_EQ(wrapped.GetHeightAtWidth(5), 30) << "asks without changing";
    EXPECT_EQ(wrapped.GetLineCount(), 2);
    // Widths of 0 or less are ignored, and the last good width, 8, stays.
    wrapped.SetWidth(0);
    wrapped.SetWidth(-4);
    EXPECT_EQ(wrapped.m_Width, 8);
    wrapped.SetWidth(5);
    EXPECT_EQ(Lines(wrapped), (std::vector<std::string>{"one", "two", "three"}));

    // Without a font there is nothing to measure with, so the line count and height stay 0, also
    // after a new width.
    WrappedText fontless;
    fontless.SetText(nullptr, 10, text);
    EXPECT_EQ(fontless.GetLineCount(), 0);
    EXPECT_EQ(fontless.GetHeight(), 0);
    EXPECT_EQ(fontless.GetHeightAtWidth(10), 0);
    fontless.SetWidth(20);
    EXPECT_EQ(fontless.GetLineCount(), 0);

    WrappedText empty;
    EXPECT_EQ(empty.GetLineCount(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    // Null text gives no lines, unlike an empty string, which gives one.
    empty.SetText(&font, 10, nullptr);
    EXPECT_EQ(empty.GetLineCount(), 0);
}

// The renderer notice decodes a font of its own from the title texture.
class RendererNoticeTest : public kntest::ClientShellTest {};

TEST_F(RendererNoticeTest, DecodesItsOwnFont) {
    core().SetStringResource(2671, "   ");  // three blanks: glyphs of the one decoded character
    Start();
    shell->m_RenderModeChanging = 1;
    // The same notice is drawn first with a font that decodes and then with one whose format is
    // refused.
    for (uint32_t format : {uint32_t{TEXTURE_FORMAT_8888}, 2u}) {
        SCOPED_TRACE(format);
        FontPicture picture(8, 8, format == 2u ? TEXTURE_FORMAT_8888 : format);
        // Set on the picture as well, so Mark writes pixels of the size this format has.
        picture.format = format;
        picture.Mark(3, 5);
        engine.SetTextureInfo("interface/fonts/640title.dtx", 8, 8, format, picture.pixels);
        core().ClearErrors();
        engine.ClearDrawLog();
        // Taken before the event, so a font texture that is not released shows up as a higher
        // count, after a failed decode as well.
        const size_t live = engine.LiveTextureCount();
        shell->OnEvent(5, 0);
        EXPECT_EQ(engine.LiveTextureCount(), live) << "released again";
        // The text's glyph quads, bound to the font texture, one line (6 rows) high.
        size_t glyphs = 0;
        TextureHandle bound = nullptr;
        for (const standin::DrawCall& call : engine.DrawLog()) {
            // Quads carry no texture in this check; they belong to the one given by the latest
            // BeginPrimitives.
            if (call.op == "BeginPrimitives") bound = call.texture;
            if (call.op != "DrawPrimQuad") continue;
            for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {  // one quad a glyph
                // The first two vertices of a quad span its height. The marker on row 5 closes a
                // band of rows 0 to 5, hence the 6 expected below.
                const float height = call.vertices[q + 1].y - call.vertices[q].y;
                // A font that failed to decode has height 0, so its quads may still be logged but
                // are flat and are not counted.
                if (height == 0.0f) continue;  // nothing visible
                ++glyphs;
                EXPECT_NE(bound, nullptr);
                EXPECT_FLOAT_EQ(height, 6.0f);
            }
        }
        if (format == 2u) {
            ASSERT_EQ(core().Errors().size(), 1u);
            EXPECT_EQ(core().Errors()[0].file, "gui_font");
            EXPECT_EQ(glyphs, 0u) << "a font that failed to decode draws nothing visible";
        } else {
            EXPECT_TRUE(core().Errors().empty());
            EXPECT_GT(glyphs, 0u);
        }
    }
}

}  // namespace
