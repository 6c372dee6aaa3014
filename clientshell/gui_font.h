// Bitmap fonts: a texture whose glyphs for characters 32-255 stand in rows,
// each closed by a marker pixel; and text broken into lines for a width.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

struct Glyph {
    int32_t x = 0, y = 0, width = 0;  // texels of the font texture
};

class Font {
public:
    Font() = default;
    virtual ~Font() = default;  // the texture belongs to the GUI resources
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int32_t GetCharWidth(uint8_t character) const { return m_Glyphs[character].width; }
    int32_t GetTextWidth(const char* text) const;
    int32_t GetHeight() const { return m_Height; }
    // The byte offset of the first character that does not fit whole within
    // `limit` pixels (its fitting columns in `remainder`), or -1.
    int32_t CountFittingChars(const char* text, int32_t limit, int32_t* remainder) const;
    // The length in bytes of the next line of `text` at `width` pixels.
    int32_t GetLineBreak(const char* text, int32_t width) const;

    TextureHandle m_Texture = nullptr;
    float m_TextureWidth = 0.0f, m_TextureHeight = 0.0f;
    int32_t m_Height = 0;  // 0 when decoding failed
    Glyph m_Glyphs[256];
};

// Finds the glyph cells of a font texture.
void DecodeGlyphs(Font* font, TextureHandle texture);
// Counts the decodings: what was measured or laid out with a font's glyphs before holds while it stays.
uint32_t FontGlyphVersion();

// Rows of a font of height 0 are taken as none.
inline int32_t RowsOfHeight(int32_t pixels, int32_t fontHeight) { return fontHeight > 0 ? pixels / fontHeight : 0; }

class WrappedText {
public:
    struct Line {
        char* start = nullptr;
        char* end = nullptr;  // exclusive
    };
    WrappedText() = default;
    virtual ~WrappedText();
    WrappedText(const WrappedText&) = delete;
    WrappedText& operator=(const WrappedText&) = delete;

    void SetText(const Font* font, int32_t width, const char* text);
    void SetWidth(int32_t width);
    int32_t GetHeightAtWidth(int32_t width) const;
    int32_t GetLineCount() const { return m_LineCount; }
    int32_t GetHeight() const;
    void Wrap(int32_t width);

    const Font* m_pFont = nullptr;
    int32_t m_Width = 0;
    char* m_pText = nullptr;
    Line* m_pLines = nullptr;
    int32_t m_LineCount = 0;

private:
    int32_t CountLines(int32_t width) const;
};
