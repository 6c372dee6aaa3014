// The passive widgets: one-line labels, wrapped text blocks, the panel of
// chat and message lines, full-screen and gradient panels, and the point of
// an ellipse.
#pragma once

#include <cstdint>

#include "clientshell/gui_font.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class Label : public Widget {
public:
    Label(Widget* parent, uint32_t flags, const Rect* rect, const char* text);

    void Draw(ScreenSurface context, const Rect& rect) override;

    void SetText(const char* text);  // 127 characters at most; null empties it
    const char* GetText() const { return m_Text; }
    void SetFont(const Font* font);  // null: the body font
    void SetColour(uint32_t colour) { m_Colour = colour; }
    void SetAlignment(int32_t flags) { m_Alignment = flags; }
    int32_t GetFontHeight() const;

protected:
    const Font* m_Font;
    char m_Text[128] = {};
    uint32_t m_Colour = 0xffffffffu;
    int32_t m_Alignment = 0;
};

// Text wrapped in the body font to the block's width.
class TextBlock : public Widget {
public:
    TextBlock(Widget* parent, uint32_t flags, const Rect* rect);

    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    void SetText(const char* text, uint32_t colour);
    void SetColour(uint32_t colour) { m_Colour = colour; }
    void SetTextFlags(int32_t flags) { m_TextFlags = flags; }
    int32_t GetTextHeight() const;
    // The height the text would need at that width.
    int32_t GetHeightAtWidth(int32_t width) const;
    int32_t CountLines(int32_t width) const { return GetHeightAtWidth(width); }
    const WrappedText& GetWrapped() const { return m_Wrapped; }

protected:
    uint32_t m_Colour = 0xffffffffu;
    int32_t m_TextFlags = 0;
    WrappedText m_Wrapped;
};

// The on-screen chat and message lines, newest at the bottom.
class TextLinesPanel : public Widget {
public:
    TextLinesPanel(Widget* parent, uint32_t flags, const Rect* rect);
    void Draw(ScreenSurface context, const Rect& rect) override;
    // Ten lines of the body font.
    static int32_t GetPreferredHeight();
};

// A container over the whole screen when made without a rect.
class ScreenPanel : public Widget {
public:
    ScreenPanel(Widget* parent, uint32_t flags, const Rect* rect);
};

// A filled rectangle with an outline.
class GradientPanel : public Widget {
public:
    GradientPanel(Widget* parent, uint32_t flags, const Rect* rect);

    void Draw(ScreenSurface context, const Rect& rect) override;

    uint32_t m_OutlineColour = 0xffc8c8c8u;
    uint32_t m_FillColour = 0xff467878u;
    uint8_t m_FillAlpha = 128;

protected:
    DrawQuad m_Quad{};
    DrawVertex m_Lines[8]{};
};

struct IntPoint {
    int32_t x = 0, y = 0;
};
// The point of the ellipse with semi-axes (rx, ry) around the origin in the
// direction of the angle (degrees); (0, 0) when a radius is 0.
void EllipsePoint(IntPoint* out, float degrees, float rx, float ry);
