// The passive widgets: the chat-line panel's newest-first placement, wrapped
// text blocks, the screen panel, the gradient panel's quad and outline, and
// the ellipse point with its zero radii.
#include <cstring>
#include <string>
#include <vector>

#include "clientshell/chat_lines.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_static.h"
#include "clientshell/seam_trace.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_static_test {

using Strings = std::vector<std::string>;

Strings& Trace() {
    static Strings lines;
    return lines;
}
void Record(const char* call) {
    if (std::string(call).rfind("DrawHelper::DrawText", 0) == 0) Trace().emplace_back(call);
}

class StaticTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        Trace().clear();
        g_pfnClientSeamTrace = &Record;
        ChatLines::Clear();
    }
    void TearDown() override {
        g_pfnClientSeamTrace = nullptr;
        ChatLines::Clear();
        WidgetLibTest::TearDown();
    }
    static std::string Text(const std::string& text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
                            int32_t flags) {
        char line[512];
        std::snprintf(line, sizeof(line), "DrawHelper::DrawText 1 %s %d %d %d %d %08x %d", text.c_str(), x, y, w, h,
                      colour, flags);
        return line;
    }
};

TEST(EllipsePointTest, PointsOnTheAxesAndZeroRadii) {
    struct Case {
        float degrees, rx, ry;
        int32_t x, y;
    };
    const Case cases[] = {{0, 100, 50, 100, 0},  {90, 100, 50, 0, 50}, {180, 100, 50, -100, 0},
                          {270, 100, 50, 0, -50}, {45, 100, 100, 70, 70}, {0, 0, 50, 0, 0},
                          {90, 0, 50, 0, 0},      {0, 100, 0, 0, 0},      {90, 100, 0, 0, 0},
                          {30, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " " << c.rx << " " << c.ry);
        IntPoint point{7, 7};
        EllipsePoint(&point, c.degrees, c.rx, c.ry);
        EXPECT_EQ(point.x, c.x);
        EXPECT_EQ(point.y, c.y);
    }
}

// Newest line at the bottom, each older one a line higher, while it starts
// inside the panel; x + 16, the panel's width, the line's own colour.
TEST_F(StaticTest, TextLinesPanelDrawsTheNewestThatFit) {
    const int32_t f = g_pBodyFont->GetHeight();
    ASSERT_GT(f, 0);
    EXPECT_EQ(TextLinesPanel::GetPreferredHeight(), 10 * f);
    SetTime(5.0f);
    ChatLines::Add("one", 0xff112233u);
    ChatLines::Add("two", 0xff445566u);
    ChatLines::Add("three", 0xff778899u);
    struct Case {
        int32_t height;
        Strings texts;
    };
    const Case cases[] = {{f - 1, {}}, {f, {"three"}}, {2 * f + 3, {"three", "two"}}, {5 * f, {"three", "two", "one"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const Rect rect{40, 300, 500, c.height};
        auto* panel = new TextLinesPanel(parent, WIDGET_VISIBLE, &rect);
        Trace().clear();
        Frame();
        Strings expected;
        const uint32_t colours[] = {0xff778899u, 0xff445566u, 0xff112233u};
        for (size_t i = 0; i < c.texts.size(); ++i)
            expected.push_back(Text(c.texts[i], rect.x + 16, rect.y + rect.h - static_cast<int32_t>(i + 1) * f,
                                    rect.w, f, colours[i], TEXT_RAW));
        EXPECT_EQ(Trace(), expected);
        delete panel;
    }
}

// A player's backslashes show as typed: one glyph for each character, all in
// the line's colour. Taken as codes, a path lost the letter after each
// backslash and "\2" turned the rest of the line blue.
TEST_F(StaticTest, TextLinesPanelDrawsBackslashesAsTheyStand) {
    const Rect rect{40, 300, 500, g_pBodyFont->GetHeight()};
    auto* panel = new TextLinesPanel(parent, WIDGET_VISIBLE, &rect);
    for (const char* text : {"Ann : C:\\temp\\new", "Ann : \\2blue \\0", "Ann : \\\\o/", "Ann : bye\\"}) {
        SCOPED_TRACE(text);
        ChatLines::Clear();
        ChatLines::Add(text, 0xff112233u);
        engine.ClearDrawLog();
        Frame();
        const gui_draw_lines::DrawnGlyphs glyphs = gui_draw_lines::Glyphs(engine);
        EXPECT_EQ(glyphs.text, text);
        EXPECT_EQ(glyphs.colours, std::vector<uint32_t>(std::strlen(text), 0xff112233u));
    }
    delete panel;
}

// The text wraps in the body font to the block's width and again when the
// width changes; lines are drawn one line height apart.
TEST_F(StaticTest, TextBlockWrapsToItsWidth) {
    const int32_t f = g_pBodyFont->GetHeight();
    const std::string words = "alpha beta alpha beta";
    const int32_t narrow = g_pBodyFont->GetTextWidth("alpha beta") + 2;
    const Rect rect{10, 20, narrow, 200};
    auto* block = new TextBlock(parent, WIDGET_VISIBLE, &rect);
    block->SetText(words.c_str(), 0xff00ff00u);
    EXPECT_EQ(block->GetTextHeight(), 2 * f);
    EXPECT_EQ(block->CountLines(4000), f);
    Frame();
    EXPECT_EQ(Trace(), (Strings{Text("alpha beta", 10, 20, narrow, 200, 0xff00ff00u, 0),
                                Text("alpha beta", 10, 20 + f, narrow, 200 - f, 0xff00ff00u, 0)}));
    block->SetWidth(4000);
    EXPECT_EQ(block->GetTextHeight(), f);

    // A label keeps 127 characters.
    Label label(nullptr, 0, nullptr, std::string(200, 'k').c_str());
    EXPECT_EQ(std::string(label.GetText()), std::string(127, 'k'));
}

TEST_F(StaticTest, ScreenPanelTakesTheScreenWithoutARect) {
    RenderMode mode;
    mode.m_Width = 1280;
    mode.m_Height = 1024;
    mode.m_BitDepth = 32;
    engine.SetRenderModes({mode});
    SetScreen(1280, 1024);
    ScreenPanel whole(nullptr, WIDGET_VISIBLE, nullptr);
    EXPECT_EQ(whole.GetRect().w, 1280);
    EXPECT_EQ(whole.GetRect().h, 1024);
    EXPECT_EQ(whole.GetFlags(), WIDGET_VISIBLE | WIDGET_MOUSEMOVE_AFTER);
    const Rect rect{5, 6, 7, 8};
    ScreenPanel given(nullptr, 0, &rect);
    EXPECT_EQ(given.GetRect().x, 5);
    EXPECT_EQ(given.GetRect().h, 8);
    EXPECT_EQ(given.GetFlags(), WIDGET_MOUSEMOVE_AFTER);
}

// The fill quad over the rect in the fill colour with the fill alpha, then
// the four edges in the outline colour.
TEST_F(StaticTest, GradientPanelDrawsItsQuadAndOutline) {
    const Rect rect{100, 50, 200, 80};
    auto* panel = new GradientPanel(parent, WIDGET_VISIBLE, &rect);
    Frame();
    std::vector<standin::DrawCall> prims;
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op.rfind("DrawPrim", 0) == 0) prims.push_back(call);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].op, "DrawPrimQuad");
    const float box[4][2] = {{100, 50}, {100, 130}, {300, 130}, {300, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(prims[0].vertices[i].x, box[i][0]);
        EXPECT_FLOAT_EQ(prims[0].vertices[i].y, box[i][1]);
        EXPECT_EQ(prims[0].vertices[i].colour, 0x80467878u);
    }
    EXPECT_EQ(prims[1].op, "DrawPrimQuadsFan");
    const float edges[8][2] = {{100, 50}, {300, 50}, {300, 50}, {300, 130}, {300, 130}, {100, 130}, {100, 130}, {100, 50}};
    ASSERT_EQ(prims[1].vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(prims[1].vertices[i].x, edges[i][0]);
        EXPECT_FLOAT_EQ(prims[1].vertices[i].y, edges[i][1]);
        EXPECT_EQ(prims[1].vertices[i].colour, 0xffc8c8c8u);
    }
    panel->m_FillColour = 0xff0a0b0cu;
    panel->m_FillAlpha = 0x40;
    Frame();
    for (const standin::DrawCall& call : engine.DrawLog())
        if (call.op == "DrawPrimQuad") {
            EXPECT_EQ(call.vertices[0].colour, 0x400a0b0cu);
        }
}

}  // namespace gui_static_test
