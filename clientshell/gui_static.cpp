// The passive widgets: labels, wrapped text blocks, the chat-line panel,
// screen and gradient panels, and the point of an ellipse.
#include "clientshell/gui_static.h"

#include <cmath>
#include <cstring>

#include "clientshell/chat_lines.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_resources.h"
#include "common/engine_binding.h"

namespace {


void CopyText(char* out, size_t size, const char* text) {
    if (!text) text = "";
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Label

Label::Label(Widget* parent, uint32_t flags, const Rect* rect, const char* text)
    : Widget(parent, flags, rect), m_Font(g_pBodyFont) {
    SetText(text);
}

void Label::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::DrawText(m_Font, m_Text, rect.x, rect.y, rect.w, rect.h, m_Colour, m_Alignment);
}

void Label::SetText(const char* text) { CopyText(m_Text, sizeof(m_Text), text); }

void Label::SetFont(const Font* font) { m_Font = font ? font : g_pBodyFont; }

int32_t Label::GetFontHeight() const { return m_Font ? m_Font->GetHeight() : 0; }

// ---------------------------------------------------------------------------
// TextBlock

TextBlock::TextBlock(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

void TextBlock::Layout(const Rect& rect) { m_Wrapped.SetWidth(rect.w); }

void TextBlock::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::DrawTextLines(m_Wrapped, rect.x, rect.y, rect.w, rect.h, m_Colour, m_TextFlags);
}

void TextBlock::SetText(const char* text, uint32_t colour) {
    m_Colour = colour;
    m_Wrapped.SetText(g_pBodyFont, GetRect().w, text);
}

int32_t TextBlock::GetTextHeight() const { return m_Wrapped.GetHeight(); }

int32_t TextBlock::GetHeightAtWidth(int32_t width) const { return m_Wrapped.GetHeightAtWidth(width); }

// ---------------------------------------------------------------------------
// TextLinesPanel

TextLinesPanel::TextLinesPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

// Newest at the bottom, older ones above while they fit. The lines hold
// players' text and names and are drawn byte for byte: read as escapes, a
// backslash would start a colour code or hide the character after it.
void TextLinesPanel::Draw(ScreenSurface, const Rect& rect) {
    const int32_t lineHeight = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    if (lineHeight <= 0) return;
    int32_t y = rect.y + rect.h - lineHeight;
    TexturedRun run;
    for (const ChatLine* line = ChatLines::GetNewest(); line && y >= rect.y; line = line->previous) {
        run.DrawText(g_pBodyFont, line->text, rect.x + 16, y, rect.w, lineHeight, line->colour, TEXT_RAW);
        y -= lineHeight;
    }
}

int32_t TextLinesPanel::GetPreferredHeight() { return g_pBodyFont ? 10 * g_pBodyFont->GetHeight() : 0; }

// ---------------------------------------------------------------------------
// ScreenPanel

namespace {

Rect ScreenRect(const Rect* rect) {
    if (rect) return *rect;
    uint32_t width = 0, height = 0;
    if (g_pEngine) g_pEngine->GetScreenSurfaceDims(g_pEngine->GetScreenSurface(), &width, &height);
    return Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// The temporary lives until the base is made.
const Rect* AddressOf(const Rect& rect) { return &rect; }

}  // namespace

ScreenPanel::ScreenPanel(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags | WIDGET_MOUSEMOVE_AFTER, AddressOf(ScreenRect(rect))) {}

// ---------------------------------------------------------------------------
// GradientPanel

GradientPanel::GradientPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

void GradientPanel::Draw(ScreenSurface, const Rect& rect) {
    EngineDraw* draw = g_pEngineDraw;
    draw->EndPrimitives(1);
    draw->SetTransformMode(0);
    draw->SetBlendMode(2);
    draw->EndPrimitives(1);
    draw->SetTestMode(0);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->BeginPrimitives(nullptr);
    draw->SetColourOp(3);
    draw->SetZBufferMode(0);

    const float x = static_cast<float>(rect.x), y = static_cast<float>(rect.y);
    const float right = x + static_cast<float>(rect.w), bottom = y + static_cast<float>(rect.h);
    EngineDraw::SetQuadRect(&m_Quad, x, y, static_cast<float>(rect.w), static_cast<float>(rect.h));
    EngineDraw::SetQuadColour(&m_Quad, m_FillColour);
    EngineDraw::SetQuadGradient(&m_Quad, m_FillAlpha, m_FillAlpha, m_FillAlpha, m_FillAlpha);
    draw->DrawPrimQuad(&m_Quad, 1);

    // Top, right, bottom and left edge.
    const float points[8][2] = {{x, y},          {right, y}, {right, y}, {right, bottom},
                                {right, bottom}, {x, bottom}, {x, bottom}, {x, y}};
    for (int i = 0; i < 8; ++i) {
        m_Lines[i] = DrawVertex();
        m_Lines[i].x = points[i][0];
        m_Lines[i].y = points[i][1];
        m_Lines[i].colour = m_OutlineColour;
    }
    draw->DrawPrimQuadsFan(m_Lines, 4);
}

// ---------------------------------------------------------------------------
// EllipsePoint

namespace {

// Truncated toward zero; a value that is no number or lies outside the int
// range gives 0.
int32_t Truncate(double value) {
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return static_cast<int32_t>(value);
}

}  // namespace

void EllipsePoint(IntPoint* out, float degrees, float rx, float ry) {
    *out = IntPoint();
    // The squared radii divide below: a flat ellipse has only its centre.
    if (rx == 0.0f || ry == 0.0f) return;
    const float angle = degrees * 0.017453292f;
    const float c = std::cos(angle), s = std::sin(angle);
    const float r = 1.0f / std::sqrt(s * s / (ry * ry) + c * c / (rx * rx));
    out->x = Truncate(c * r);
    out->y = Truncate(s * r);
}
