// Placeholder bodies until the font code lands.
#include "clientshell/gui_font.h"

int32_t Font::GetTextWidth(const char*) const { return 0; }
int32_t Font::CountFittingChars(const char*, int32_t, int32_t*) const { return -1; }
int32_t Font::GetLineBreak(const char*, int32_t) const { return 0; }
void DecodeGlyphs(Font* font, TextureHandle texture) { font->m_Texture = texture; }
WrappedText::~WrappedText() {}
void WrappedText::SetText(const Font* font, int32_t, const char*) { m_pFont = font; }
void WrappedText::SetWidth(int32_t) {}
int32_t WrappedText::GetHeightAtWidth(int32_t) const { return 0; }
int32_t WrappedText::GetHeight() const { return 0; }
void WrappedText::Wrap(int32_t) {}
