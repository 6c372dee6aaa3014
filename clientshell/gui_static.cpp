// Placeholder bodies: the static-text owner replaces them.
#include "clientshell/gui_static.h"

#include "clientshell/gui_resources.h"

Label::Label(Widget* parent, uint32_t flags, const Rect* rect, const char*)
    : Widget(parent, flags, rect), m_Font(g_pBodyFont) {}
void Label::Draw(ScreenSurface, const Rect&) {}
void Label::SetText(const char*) {}
void Label::SetFont(const Font* font) { m_Font = font ? font : g_pBodyFont; }
int32_t Label::GetFontHeight() const { return m_Font ? m_Font->GetHeight() : 0; }

TextBlock::TextBlock(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
void TextBlock::Layout(const Rect&) {}
void TextBlock::Draw(ScreenSurface, const Rect&) {}
void TextBlock::SetText(const char*, uint32_t colour) { m_Colour = colour; }
int32_t TextBlock::GetTextHeight() const { return 0; }
int32_t TextBlock::GetHeightAtWidth(int32_t) const { return 0; }

TextLinesPanel::TextLinesPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
void TextLinesPanel::Draw(ScreenSurface, const Rect&) {}
int32_t TextLinesPanel::GetPreferredHeight() { return 0; }

ScreenPanel::ScreenPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

GradientPanel::GradientPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
void GradientPanel::Draw(ScreenSurface, const Rect&) {}

void EllipsePoint(IntPoint* out, float, float, float) { *out = IntPoint(); }
