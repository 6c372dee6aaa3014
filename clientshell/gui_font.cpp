// Bitmap fonts: glyph decoding from the marker pixels, measuring, line breaks
// and wrapped text.
#include "clientshell/gui_font.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/engine_binding.h"
#include "platform/engine/engine_interfaces.h"

namespace {

constexpr const char* kSource = "gui_font";
constexpr const char* kOwner = "client";

// Pure green with alpha 0 closes a glyph.
constexpr uint32_t kMarker8888 = 0x0000ff00u;
// In both 16-bit formats the marker is a full green field with the alpha bits clear.
constexpr uint16_t kMarker4444 = 0x00f0;
constexpr uint16_t kMarker1555 = 0x03e0;

constexpr uint8_t kBackslash = static_cast<uint8_t>('\\');

void Report(int line, const char* text) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, "%s", text);
}

// The whole pixel has to match, so opaque green is ordinary glyph colour. A format other than 8888
// and 4444 is taken as 1555, so DecodeGlyphs turns the rest away before calling this.
bool IsMarker(const uint8_t* row, uint32_t x, uint32_t format) {
    if (format == TEXTURE_FORMAT_8888) {
        uint32_t pixel;
        std::memcpy(&pixel, row + size_t{x} * 4, sizeof(pixel));
        return pixel == kMarker8888;
    }
    uint16_t pixel;
    std::memcpy(&pixel, row + size_t{x} * 2, sizeof(pixel));
    return pixel == (format == TEXTURE_FORMAT_4444 ? kMarker4444 : kMarker1555);
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Past the blanks that followed a break, and one newline.
const char* SkipBreak(const char* p) {
    while (*p && *p != '\n' && IsBlank(*p)) ++p;
    // One newline is taken and no more, so a second one makes an empty line: "a\n\nb" wraps to
    // "a", "" and "b".
    if (*p == '\n') ++p;
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding

namespace {
uint32_t g_FontGlyphVersion = 0;
}  // namespace

uint32_t FontGlyphVersion() { return g_FontGlyphVersion; }

void DecodeGlyphs(Font* font, TextureHandle texture) {
    if (!font) return;
    // Counted before anything can fail, because a failed decode also replaces the texture and sets
    // the height to 0. A null font is not counted.
    ++g_FontGlyphVersion;
    font->m_Texture = texture;
    font->m_Height = 0;
    EngineTexture* engine = g_pEngineTexture;
    uint32_t width = 256, height = 256;
    if (engine) engine->GetTextureDims(texture, &width, &height);
    font->m_TextureWidth = static_cast<float>(width);
    font->m_TextureHeight = static_cast<float>(height);

    void* data = nullptr;
    uint32_t pitch = 0, format = 0;
    const bool locked = engine && engine->LockTexture(texture, TEXTURE_LOCK_READ, &data, &pitch) == RESULT_OK;
    if (!locked || !data) {
        if (locked) engine->UnlockTexture(texture, TEXTURE_UNLOCK);  // a lock without pixels
        Report(__LINE__, "DecodeGlyphs: no pixel data\n");
        return;
    }
    engine->GetTextureFormat(texture, &format);
    engine->GetTextureDims(texture, &width, &height);
    if (format != TEXTURE_FORMAT_8888 && format != TEXTURE_FORMAT_4444 && format != TEXTURE_FORMAT_1555) {
        engine->UnlockTexture(texture, TEXTURE_UNLOCK);
        Report(__LINE__, "DecodeGlyphs: Unsupported texture format - valid formats are 8888, 4444, 1555\n");
        return;
    }

    // A row never reads past its pitch.
    const uint32_t bytesPerPixel = format == TEXTURE_FORMAT_8888 ? 4 : 2;
    uint32_t columns = width & 0xffffu;
    if (columns > pitch / bytesPerPixel) columns = pitch / bytesPerPixel;
    const uint32_t rows = height & 0xffffu;

    // Glyphs of an earlier decode that this texture does not hold measure and draw as nothing.
    for (Glyph& glyph : font->m_Glyphs) glyph = Glyph();
    int32_t next = 32;
    uint32_t bandStart = 0;
    for (uint32_t row = 0; row < rows && next <= 255; ++row) {
        const uint8_t* line = static_cast<const uint8_t*>(data) + size_t{row} * pitch;
        uint32_t cellStart = 0;
        bool closed = false;
        for (uint32_t x = 0; x < columns && next <= 255; ++x) {
            if (!IsMarker(line, x, format)) continue;
            Glyph& glyph = font->m_Glyphs[next++];
            glyph.x = static_cast<int32_t>(cellStart);
            glyph.y = static_cast<int32_t>(bandStart);
            // The marker's own column counts towards the width. Markers at x 7 and 12 in the first
            // band give character 32 x 0 and width 8, and character 33 x 8 and width 5.
            glyph.width = static_cast<int32_t>(x - cellStart + 1);
            cellStart = x + 1;
            closed = true;
        }
        // A row with a marker ends its band: if the first markers stand in row 15, the height is
        // 16 and the next band starts at row 16. The last band closed sets the height of the whole
        // font.
        if (closed) {
            font->m_Height = static_cast<int32_t>(row - bandStart + 1);
            bandStart = row + 1;
        }
    }
    // Control characters, tabs and newlines among them, measure as a space does.
    for (int32_t c = 0; c < 32; ++c) font->m_Glyphs[c] = font->m_Glyphs[32];
    // Drawing reads the texture through the engine: give the lock back.
    engine->UnlockTexture(texture, TEXTURE_UNLOCK);
}

// ---------------------------------------------------------------------------
// Measuring

// Sums run in 64 bits: a long text of wide glyphs passes the 32-bit range.
int32_t Font::GetTextWidth(const char* text) const {
    if (!text) return 0;
    int64_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '\\') {
            ++p;
            if (!*p) break;
            if (*p == '\\') sum += m_Glyphs[kBackslash].width;
            continue;
        }
        sum += m_Glyphs[*p].width;
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// Adds up glyph widths until the next one would pass the limit. With glyphs of 8 pixels and a
// limit of 20, "abc" returns 2 and a remainder of 4. The -1 stands for text that fits, for null
// text and for a negative limit, and leaves the remainder unwritten.
int32_t Font::CountFittingChars(const char* text, int32_t limit, int32_t* remainder) const {
    if (limit < 0 || !text) return -1;
    int64_t sum = 0;
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(text);
    for (const unsigned char* p = begin; *p;) {
        const unsigned char* start = p;
        int32_t width = 0;
        if (*p == '\\') {
            if (!p[1]) break;
            const bool backslash = p[1] == '\\';
            p += 2;
            if (!backslash) continue;
            width = m_Glyphs[kBackslash].width;
        } else {
            width = m_Glyphs[*p++].width;
        }
        if (sum + width > limit) {
            if (remainder) *remainder = static_cast<int32_t>(limit - sum);
            return static_cast<int32_t>(start - begin);
        }
        sum += width;
    }
    return -1;
}

// Remembers in `committed` where the last fitting word ended and returns that once a later word
// passes the width. With glyphs of 8 pixels and a width of 50, "one two" breaks after 3 bytes; the
// blank is left for SkipBreak.
int32_t Font::GetLineBreak(const char* text, int32_t width) const {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int32_t count = 0, committed = 0;
    int64_t sum = 0;
    bool firstWord = true;
    while (*p) {
        if (p[0] == '\\' && p[1]) {
            if (p[1] == '\\') sum += m_Glyphs[kBackslash].width;
            count += 2;
            p += 2;
        }
        for (; *p && IsBlank(static_cast<char>(*p)); ++p) {
            // This is 0 for a newline at the very start; SkipBreak then takes the newline, so the
            // wrapper still moves on.
            if (*p == '\n') return count;
            sum += m_Glyphs[*p].width;
            ++count;
        }
        for (; *p && !IsBlank(static_cast<char>(*p)); ++p) {
            sum += m_Glyphs[*p].width;
            ++count;
            // A first word wider than the line has no earlier break to go back to, so it is cut
            // inside. The count includes the glyph that passed the width, which keeps the result
            // at 1 or more.
            if (firstWord && sum > width) return count;
        }
        firstWord = false;
        // A first word made only of an escape and blanks still fills the line:
        // a line of 0 bytes would never move the wrapper on.
        if (sum > width) return committed ? committed : count;
        committed = count;
    }
    return committed ? committed : static_cast<int32_t>(std::strlen(text));
}

// ---------------------------------------------------------------------------
// Wrapped text

WrappedText::~WrappedText() {
    delete[] m_pText;
    delete[] m_pLines;
}

// Walks the text in the same steps as Wrap, which sizes its array from this count, so the two
// loops have to change together. Empty text counts as one line.
int32_t WrappedText::CountLines(int32_t width) const {
    if (!m_pText || !m_pFont) return 0;
    int32_t lines = 0;
    const char* p = m_pText;
    do {
        p = SkipBreak(p + m_pFont->GetLineBreak(p, width));
        ++lines;
    } while (*p);
    return lines;
}

void WrappedText::SetText(const Font* font, int32_t width, const char* text) {
    // `text` must not point into this object's own copy, which is freed before the new one is
    // made. The lines go too, because they point into that copy.
    delete[] m_pText;
    delete[] m_pLines;
    m_pText = nullptr;
    m_pLines = nullptr;
    m_pFont = font;
    m_Width = 0;
    m_LineCount = 0;
    if (text) {
        const size_t length = std::strlen(text);
        m_pText = new (std::nothrow) char[length + 1];
        if (m_pText) std::memcpy(m_pText, text, length + 1);
    }
    if (width <= 0 || !m_pText || !m_pFont) return;
    Wrap(width);
}

void WrappedText::SetWidth(int32_t width) {
    if (width == m_Width || width <= 0 || !m_pText || !m_pFont) return;
    Wrap(width);
}

int32_t WrappedText::GetHeightAtWidth(int32_t width) const {
    return m_pFont ? CountLines(width) * m_pFont->GetHeight() : 0;
}

int32_t WrappedText::GetHeight() const { return m_pFont ? m_LineCount * m_pFont->GetHeight() : 0; }

void WrappedText::Wrap(int32_t width) {
    delete[] m_pLines;
    m_pLines = nullptr;
    m_LineCount = 0;
    m_Width = width;
    const int32_t lines = CountLines(width);
    if (lines <= 0) return;
    m_pLines = new (std::nothrow) Line[lines];
    if (!m_pLines) return;
    char* p = m_pText;
    for (int32_t i = 0; i < lines; ++i) {
        m_pLines[i].start = p;
        p += m_pFont->GetLineBreak(p, width);
        m_pLines[i].end = p;
        p = const_cast<char*>(SkipBreak(p));
    }
    // Set last, so a failed allocation leaves a count of 0 that agrees with the null m_pLines.
    m_LineCount = lines;
}
