// The draw log of a widget frame as readable lines, and the same lines built
// from what a widget is expected to draw: textured quads (font glyphs left
// out), filled rectangles, outlines, and texts in their place among them.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/seam_trace.h"
#include "platform/standin/standin.h"

namespace gui_draw_lines {

using Lines = std::vector<std::string>;

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

inline std::string QuadLine(const std::string& texture, float x0, float y0, float x1, float y1, float u0, float v0,
                            float u1, float v1, uint32_t colour) {
    return Format("quad %s %g %g %g %g uv %.4f %.4f %.4f %.4f %08x", texture.c_str(), x0, y0, x1, y1, u0, v0, u1, v1,
                  colour);
}

// Records the texts drawn (through the drawing helper's trace) with the
// draw-log position they were drawn at.
struct TextTrace {
    static std::vector<std::pair<size_t, std::string>>& Texts() {
        static std::vector<std::pair<size_t, std::string>> texts;
        return texts;
    }
    static standin::ClientEngine*& Engine() {
        static standin::ClientEngine* engine = nullptr;
        return engine;
    }
    static void Hook(const char* call) {
        static const std::string kPrefix = "DrawHelper::DrawText ";
        const std::string line = call;
        if (line.rfind(kPrefix, 0) != 0 || !Engine()) return;
        Texts().emplace_back(Engine()->DrawLog().size(), "text " + line.substr(kPrefix.size() + 2));
    }
    static void Start(standin::ClientEngine* engine) {
        Engine() = engine;
        Texts().clear();
        g_pfnClientSeamTrace = &TextTrace::Hook;
    }
    static void Stop() {
        g_pfnClientSeamTrace = nullptr;
        Engine() = nullptr;
        Texts().clear();
    }
};

// The lines of the log drawn since the trace started (or was last cleared).
inline Lines Describe(const standin::ClientEngine& engine) {
    Lines out;
    const std::vector<standin::DrawCall> log = engine.DrawLog();
    const auto& texts = TextTrace::Texts();
    size_t nextText = 0;
    TextureHandle bound = nullptr;
    const TextureHandle fonts[2] = {GetFontTexture(0), GetFontTexture(1)};
    for (size_t i = 0; i <= log.size(); ++i) {
        while (nextText < texts.size() && texts[nextText].first == i) out.push_back(texts[nextText++].second);
        if (i == log.size()) break;
        const standin::DrawCall& call = log[i];
        if (call.op == "BeginPrimitives") bound = call.texture;
        if (call.op == "DrawPrimQuad" && call.vertices.size() >= 4) {
            if (bound && (bound == fonts[0] || bound == fonts[1])) continue;
            for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {  // quads of one texture may share a call
                const auto& a = call.vertices[q];
                const auto& b = call.vertices[q + 2];
                out.push_back(QuadLine(bound ? engine.TextureName(bound) : "-", a.x, a.y, b.x, b.y, a.u, a.v, b.u,
                                       b.v, a.colour));
            }
        } else if (call.op == "DrawPrimRects" && call.vertices.size() == 4) {
            const auto& a = call.vertices[0];
            const auto& b = call.vertices[2];
            out.push_back(Format("fill %g %g %g %g %08x", a.x + 0.5f, a.y + 0.5f, b.x - a.x, b.y - a.y, a.colour));
        } else if (call.op == "DrawPrimLines" && call.vertices.size() == 8) {
            const auto& a = call.vertices[0];
            const auto& b = call.vertices[3];
            out.push_back(Format("outline %g %g %g %g %08x", a.x - 0.5f, a.y - 0.5f, b.x - a.x + 1.0f,
                                 b.y - a.y + 1.0f, a.colour));
        }
    }
    return out;
}

// The characters the font glyphs of the log show, in the order drawn, with
// their colours. A glyph is known by the font cell its quad starts in ('?'
// when none): "\1Bob" drawn with its codes read shows "Bob", drawn as it
// stands "\1Bob".
struct DrawnGlyphs {
    std::string text;
    std::vector<uint32_t> colours;
};
inline DrawnGlyphs Glyphs(const standin::ClientEngine& engine) {
    DrawnGlyphs out;
    const Font* fonts[2] = {g_pBodyFont, g_pTitleFont};
    TextureHandle bound = nullptr;
    for (const standin::DrawCall& call : engine.DrawLog()) {
        if (call.op == "BeginPrimitives") bound = call.texture;
        if (call.op != "DrawPrimQuad" || !bound) continue;
        const Font* font = nullptr;
        for (const Font* f : fonts)
            if (f && f->m_Texture == bound && f->m_TextureWidth > 0.0f) font = f;
        if (!font) continue;
        for (size_t q = 0; q + 4 <= call.vertices.size(); q += 4) {
            const DrawVertex& a = call.vertices[q];
            const int32_t x = static_cast<int32_t>(a.u * font->m_TextureWidth + 0.5f);
            const int32_t y = static_cast<int32_t>(a.v * font->m_TextureHeight + 0.5f);
            char shown = '?';
            for (int32_t c = 32; c < 256; ++c) {
                const Glyph& g = font->m_Glyphs[c];
                if (g.width > 0 && g.x == x && y >= g.y && y < g.y + font->m_Height) {
                    shown = static_cast<char>(c);
                    break;
                }
            }
            out.text += shown;
            out.colours.push_back(a.colour);
        }
    }
    return out;
}

// A subtexture at its own size.
inline std::string Pic(const standin::ClientEngine& engine, const Subtexture& s, int32_t flip, uint32_t colour, int32_t x,
                       int32_t y) {
    const float tw = static_cast<float>(s.textureWidth), th = static_cast<float>(s.textureHeight);
    float u0 = static_cast<float>(s.x) / tw, u1 = static_cast<float>(s.x + s.w) / tw;
    float v0 = static_cast<float>(s.y) / th, v1 = static_cast<float>(s.y + s.h) / th;
    if (flip & 2) std::swap(u0, u1);
    if (flip & 1) std::swap(v0, v1);
    const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
    return QuadLine(engine.TextureName(s.texture), fx, fy, fx + static_cast<float>(s.w), fy + static_cast<float>(s.h),
                    u0, v0, u1, v1, colour);
}

// A subtexture stretched to w x h (half a texel in from each end on an axis whose size changes).
inline std::string Stretched(const standin::ClientEngine& engine, const Subtexture& s, uint32_t colour, int32_t x,
                             int32_t y, int32_t w, int32_t h) {
    auto span = [](int32_t start, int32_t size, int32_t target, int32_t page, float* a, float* b) {
        float first = static_cast<float>(start), texels = static_cast<float>(size);
        if (target != size) {
            first += 0.5f;
            texels = size < 2 ? 0.0f : static_cast<float>(size - 1);
        }
        *a = first / static_cast<float>(page);
        *b = (first + texels) / static_cast<float>(page);
    };
    float u0, u1, v0, v1;
    span(s.x, s.w, w, s.textureWidth, &u0, &u1);
    span(s.y, s.h, h, s.textureHeight, &v0, &v1);
    const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
    return QuadLine(engine.TextureName(s.texture), fx, fy, fx + static_cast<float>(w), fy + static_cast<float>(h), u0,
                    v0, u1, v1, colour);
}

// A whole texture over (x, y, w, h).
inline std::string Texture(const standin::ClientEngine& engine, TextureHandle texture, uint32_t colour, int32_t x,
                           int32_t y, int32_t w, int32_t h) {
    return QuadLine(engine.TextureName(texture), static_cast<float>(x), static_cast<float>(y),
                    static_cast<float>(x + w - 1), static_cast<float>(y + h - 1), 0, 0, 1, 1, colour);
}

inline std::string Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    return Format("fill %d %d %d %d %08x", x, y, w, h, colour);
}
inline std::string Outline(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    return Format("outline %d %d %d %d %08x", x, y, w, h, colour);
}
inline std::string Text(const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                        int32_t flags) {
    return Format("text %s %d %d %d %d %08x %d", text, x, y, w, h, colour, flags);
}

}  // namespace gui_draw_lines
