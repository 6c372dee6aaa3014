// The menu backdrop on the draw log: the digit columns' ticks, strings and
// places, the scan line's random start and its wrap, the picture and
// gradients of the middle area, the bands with their edges and captions, and
// the in-game menu's specialty page.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "clientshell/gui.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_letterbox.h"
#include "common/util.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace gui_letterbox_test {

using standin::DrawCall;

// One DrawText call as the drawing helper traces it.
struct TextCall {
    std::string text;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;
    int32_t flags = 0;
};

std::vector<std::string>& TraceLines() {
    static std::vector<std::string> lines;
    return lines;
}
void Trace(const char* line) { TraceLines().emplace_back(line); }

// "DrawHelper::DrawText <font> <text> x y w h colour flags": the text may hold spaces.
std::vector<TextCall> Texts() {
    std::vector<TextCall> out;
    const std::string prefix = "DrawHelper::DrawText ";
    for (const std::string& line : TraceLines()) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::vector<std::string> words;
        std::istringstream in(line.substr(prefix.size()));
        for (std::string word; in >> word;) words.push_back(word);
        if (words.size() < 7) continue;
        const size_t n = words.size();
        TextCall call;
        for (size_t i = 1; i + 6 < n; ++i) call.text += (i > 1 ? " " : "") + words[i];
        call.x = std::stoi(words[n - 6]);
        call.y = std::stoi(words[n - 5]);
        call.w = std::stoi(words[n - 4]);
        call.h = std::stoi(words[n - 3]);
        call.colour = static_cast<uint32_t>(std::stoul(words[n - 2], nullptr, 16));
        call.flags = std::stoi(words[n - 1]);
        out.push_back(call);
    }
    return out;
}

// A primitive with the texture bound and the colour operation set when it was drawn.
struct Prim {
    std::string op, texture;
    int64_t colourOp = 3;
    std::vector<DrawVertex> vertices;
};

class LetterboxTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        TraceLines().clear();
        g_pfnClientSeamTrace = Trace;
        core().SetFrameTime(0.0f);
    }
    void TearDown() override {
        g_pfnClientSeamTrace = nullptr;
        if (g_pDesktop) {
            manager = nullptr;
            GUI_Destroy();
        }
        WidgetLibTest::TearDown();
    }

    LetterboxOverlay* Make() { return new LetterboxOverlay(manager, WIDGET_VISIBLE | WIDGET_ENABLED); }

    // The GUI root as the manager, showing an in-game screen and a menu page.
    void ShowScreen(int32_t screen, int32_t page) {
        if (!g_pDesktop) {
            delete manager;
            parent = nullptr;
            GUI_Create();
            manager = g_pDesktop;
        }
        if (GUI_IsFrontEndScreen(screen)) {
            GUI_ShowFrontEnd();
        } else {
            GUI_ShowInGame();
        }
        GUI_SetScreen(screen);
        g_pInGameMenu->GotoPage(page);
        // Only the page number counts here: the menu's own bands, bar and pages are hidden.
        for (Widget* child = g_pInGameMenu->GetFirstChild(); child; child = child->GetNextSibling())
            child->SetFlags(0, WIDGET_VISIBLE);
        // And the main menu's own.
        for (Widget* child = g_pMainMenu->GetFirstChild(); child; child = child->GetNextSibling())
            child->SetFlags(0, WIDGET_VISIBLE);
    }

    void DrawFrame() {
        TraceLines().clear();
        Frame();
    }

    std::vector<Prim> Prims() const {
        std::vector<Prim> out;
        std::string texture;
        int64_t colourOp = 3;
        for (const DrawCall& call : engine.DrawLog()) {
            if (call.op == "BeginPrimitives") texture = call.texture ? engine.TextureName(call.texture) : "";
            if (call.op == "SetColourOp" && !call.values.empty()) colourOp = call.values[0];
            if (call.op.rfind("DrawPrim", 0) == 0) out.push_back(Prim{call.op, texture, colourOp, call.vertices});
        }
        return out;
    }
    // The primitives drawn with a texture whose name holds `part`.
    std::vector<Prim> WithTexture(const std::string& part) const {
        std::vector<Prim> out;
        for (const Prim& p : Prims())
            if (!p.texture.empty() && p.texture.find(part) != std::string::npos) out.push_back(p);
        return out;
    }
    static std::vector<TextCall> Digits(int32_t x) {
        std::vector<TextCall> out;
        for (const TextCall& t : Texts())
            if (t.colour == LetterboxOverlay::kDigitColour && t.x == x) out.push_back(t);
        return out;
    }
    static void ExpectBox(const Prim& p, float x0, float y0, float x1, float y1, const char* what) {
        ASSERT_EQ(p.vertices.size(), 4u) << what;
        const float xy[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(p.vertices[i].x, xy[i][0]) << what << " vertex " << i;
            EXPECT_FLOAT_EQ(p.vertices[i].y, xy[i][1]) << what << " vertex " << i;
        }
    }
    static bool Has(const Prim& p, uint32_t colour) {
        for (const DrawVertex& v : p.vertices)
            if (v.colour == colour) return true;
        return false;
    }
    static std::vector<uint32_t> Colours(const Prim& p) {
        std::vector<uint32_t> out;
        for (const DrawVertex& v : p.vertices) out.push_back(v.colour);
        return out;
    }
};

// Each whole 0.05 s is a tick; the offset runs 0..11 and its overflow steps
// the right column's phase down once, however many ticks came at once; a gap
// over 10 s (or a clock gone back) is dropped.
TEST_F(LetterboxTest, TicksMoveTheDigitOffsetAndPhase) {
    SetTime(100.0f);
    LetterboxOverlay* overlay = Make();
    const struct {
        float time;
        int32_t offset, phase;
    } steps[] = {
        {100.03f, 0, 0},   // under one tick
        {100.06f, 1, 0},   // the remainder carried over
        {100.585f, 11, 0}, // ten at once
        {100.64f, 0, 15},  // past 11: back to 0, the phase wraps below 0
        {111.0f, 0, 15},   // a gap of over 10 s counts nothing
        {111.21f, 4, 15},
        {116.2f, 0, 14},   // about a hundred ticks at once: one phase step
        {115.0f, 0, 14},   // time going back counts nothing
        {115.12f, 2, 14},
    };
    for (const auto& step : steps) {
        SetTime(step.time);
        manager->Update();
        EXPECT_EQ(overlay->GetDigitOffset(), step.offset) << step.time;
        EXPECT_EQ(overlay->GetRightPhase(), step.phase) << step.time;
    }
}

// Left column: string i at (cx, cy + offset + B - 22 + 12 i) while above
// CH - B - 24; right column at cx + 2 CW / 3, strings counting down from
// 15 - phase, at cy + CH - offset - B - 18 - 12 j while below B - 18.
TEST_F(LetterboxTest, DigitColumnsStringsAndPlaces) {
    const struct {
        int32_t width, height;
        float time;  // from 0: the offset and phase it gives
        int32_t offset, phase;
        int32_t leftCount, leftFirstY, rightX, rightCount, rightFirstY, rightFirst;
    } cases[] = {
        // 1024 x 768 on its own: B = 77.
        {1024, 768, 0.0f, 0, 0, 51, 55, 682, 52, 673, 15},
        {1024, 768, 0.275f, 5, 0, 51, 60, 682, 51, 668, 15},
        {1024, 768, 0.625f, 0, 15, 51, 55, 682, 52, 673, 0},
        // 640 x 480 centred on 800 x 600: B = 48, offsets 80 and 60.
        {800, 600, 0.0f, 0, 0, 32, 60 + 26, 80 + 426, 32, 60 + 414, 15},
        {800, 600, 0.575f, 11, 0, 31, 60 + 37, 80 + 426, 32, 60 + 403, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.time);
        SetScreen(c.width, c.height);
        SetTime(0.0f);
        LetterboxOverlay* overlay = Make();
        SetTime(c.time);
        DrawFrame();
        ASSERT_EQ(overlay->GetDigitOffset(), c.offset);
        ASSERT_EQ(overlay->GetRightPhase(), c.phase);
        const int32_t cx = g_GuiCanvas.left;
        const std::vector<TextCall> left = Digits(cx), right = Digits(c.rightX);
        ASSERT_EQ(static_cast<int32_t>(left.size()), c.leftCount);
        ASSERT_EQ(static_cast<int32_t>(right.size()), c.rightCount);
        for (size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i].text, LetterboxOverlay::GetDigitString(static_cast<int32_t>(i % 16))) << i;
            EXPECT_EQ(left[i].y, c.leftFirstY + 12 * static_cast<int32_t>(i)) << i;
            EXPECT_EQ(left[i].w, 200);
            EXPECT_EQ(left[i].h, 40);
            EXPECT_EQ(left[i].flags, TEXT_VCENTER);
        }
        for (size_t j = 0; j < right.size(); ++j) {
            const int32_t index = ((c.rightFirst - static_cast<int32_t>(j)) % 16 + 16) % 16;
            EXPECT_EQ(right[j].text, LetterboxOverlay::GetDigitString(index)) << j;
            EXPECT_EQ(right[j].y, c.rightFirstY - 12 * static_cast<int32_t>(j)) << j;
        }
        delete overlay;
    }
    EXPECT_STREQ(LetterboxOverlay::GetDigitString(0), "8165402871");
    EXPECT_STREQ(LetterboxOverlay::GetDigitString(15), "1337981662");
}

// The scan line starts at cy + B + r (CH - 2B + 2) for r the next random
// value over 2^32, moves 30 pixels per second of frame time, is cut at the
// middle area's bottom and starts again at its top once it is further below
// it than the raster is high.
TEST_F(LetterboxTest, ScanLineStartsAtRandomMovesAndWraps) {
    SetScreen(1024, 768);
    for (uint32_t seed : {1u, 977u, 123456789u}) {
        g_RandomState.x = seed;
        const RandomState kept = g_RandomState;
        const double r = static_cast<double>(UTIL_Random()) / 4294967296.0;
        g_RandomState = kept;
        LetterboxOverlay overlay(nullptr, 0);
        EXPECT_FLOAT_EQ(overlay.GetScanY(), static_cast<float>(77 + r * (768 - 154 + 2))) << seed;
    }

    LetterboxOverlay* overlay = Make();
    const int32_t h = GetSubtexture(SUB_RASTER).h;  // 5 or 8 by the art loaded
    ASSERT_GT(h, 0);
    ASSERT_LE(h, 8);
    const struct {
        float frameTime, scanY;
        int32_t rows;  // drawn from the line's top: 0 none, -1 all of the raster's
    } steps[] = {
        {100.0f, 77.0f, -1},   // far past the bottom: back to the top
        {20.0f, 677.0f, -1},
        {0.375f, 688.25f, 3},  // cut at the bottom (691)
        {0.125f, 692.0f, 0},   // below the bottom, not yet by the raster's height
        {0.25f, 77.0f, -1},    // 699.5: more than the height below: the top again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.scanY);
        core().SetFrameTime(step.frameTime);
        DrawFrame();
        EXPECT_FLOAT_EQ(overlay->GetScanY(), step.scanY);
        std::vector<Prim> scan;
        for (const Prim& p : Prims())
            if (p.colourOp == 1) scan.push_back(p);
        if (step.rows == 0) {
            EXPECT_TRUE(scan.empty());
            continue;
        }
        const int32_t rows = step.rows < 0 ? h : step.rows;
        const float y = step.scanY;
        ASSERT_EQ(scan.size(), 1u);
        const float top = std::floor(y) - 0.5f;
        ExpectBox(scan[0], -0.5f, top, 1023.5f, top + static_cast<float>(rows), "scan line");
        EXPECT_EQ(Colours(scan[0]), std::vector<uint32_t>(4, 0xff404040u));
    }
}

// The picture over the middle area scrolls by 0.05 of its width per second,
// one width per 1076 screen pixels (672 on the small canvas); two shaded
// halves meet in the middle.
TEST_F(LetterboxTest, MiddlePictureScrollsUnderTwoGradients) {
    const struct {
        int32_t width, height;
        float perPixel;
        float top, middle, bottom;  // screen rows
    } cases[] = {
        {1024, 768, 0.000929368f, 77, 384, 691},
        {800, 600, 0.0014880953f, 108, 300, 492},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SetScreen(c.width, c.height);
        LetterboxOverlay* overlay = Make();
        core().SetFrameTime(2.0f);
        DrawFrame();
        DrawFrame();
        EXPECT_FLOAT_EQ(overlay->GetBackgroundU(), 0.2f);
        const std::vector<Prim> picture = WithTexture("background.dtx");
        ASSERT_EQ(picture.size(), 1u);
        const float w = static_cast<float>(c.width);
        ExpectBox(picture[0], -0.5f, c.top - 0.5f, w - 0.5f, c.bottom - 0.5f, "picture");
        EXPECT_FLOAT_EQ(picture[0].vertices[0].u, 0.2f);
        EXPECT_FLOAT_EQ(picture[0].vertices[0].v, 0.0f);
        EXPECT_FLOAT_EQ(picture[0].vertices[2].u, 0.2f + w * c.perPixel);
        EXPECT_FLOAT_EQ(picture[0].vertices[2].v, 1.0f);

        std::vector<Prim> halves;
        for (const Prim& p : Prims())
            if (p.op == "DrawPrimQuads" && p.texture.empty() && Has(p, 0x602b7ab0u)) halves.push_back(p);
        ASSERT_EQ(halves.size(), 2u);
        ExpectBox(halves[0], -0.5f, c.top - 0.5f, w - 0.5f, c.middle - 0.5f, "upper half");
        ExpectBox(halves[1], -0.5f, c.middle - 0.5f, w - 0.5f, c.bottom - 0.5f, "lower half");
        EXPECT_EQ(Colours(halves[0]), (std::vector<uint32_t>{0x602b7ab0u, 0x803498c3u, 0x803498c3u, 0x602b7ab0u}));
        EXPECT_EQ(Colours(halves[1]), (std::vector<uint32_t>{0x803498c3u, 0x602b7ab0u, 0x602b7ab0u, 0x803498c3u}));
        delete overlay;
    }
}

// Each band covers the margin and B, tiled with the grid and shaded from the
// screen edge; glow strips and laser bars at the inner edges.
TEST_F(LetterboxTest, BandsWithGlowAndLaserEdges) {
    SetScreen(800, 600);  // the 640 canvas at (80, 60), B = 48: inner edges at 108 and 492
    Make();
    DrawFrame();
    const std::vector<Prim> grid = WithTexture("grid_8pixels");
    ASSERT_EQ(grid.size(), 2u);
    ExpectBox(grid[0], 0.5f, 0.5f, 799.5f, 107.5f, "top band");
    ExpectBox(grid[1], 0.5f, 492.5f, 799.5f, 599.5f, "bottom band");
    EXPECT_EQ(Colours(grid[0]), (std::vector<uint32_t>{0xc4303030u, 0x00303030u, 0x00303030u, 0xc4303030u}));
    EXPECT_EQ(Colours(grid[1]), (std::vector<uint32_t>{0x00303030u, 0xc4303030u, 0xc4303030u, 0x00303030u}));
    EXPECT_FLOAT_EQ(grid[0].vertices[2].u, 100.0f);  // 800 / 8: repeated at its own size
    EXPECT_FLOAT_EQ(grid[0].vertices[2].v, 108.0f / 8.0f);

    std::vector<Prim> glows;
    for (const Prim& p : Prims())
        if (p.op == "DrawPrimQuads" && p.texture.empty() && Has(p, 0x003498c3u)) glows.push_back(p);
    ASSERT_EQ(glows.size(), 2u);
    ExpectBox(glows[0], -0.5f, 84.5f, 799.5f, 100.5f, "top glow");
    ExpectBox(glows[1], -0.5f, 498.5f, 799.5f, 514.5f, "bottom glow");
    EXPECT_EQ(Colours(glows[0]), (std::vector<uint32_t>{0x803498c3u, 0x003498c3u, 0x003498c3u, 0x803498c3u}));
    EXPECT_EQ(Colours(glows[1]), (std::vector<uint32_t>{0x003498c3u, 0x803498c3u, 0x803498c3u, 0x003498c3u}));

    const std::vector<Prim> lasers = WithTexture("laserbar01");
    ASSERT_EQ(lasers.size(), 2u);
    ExpectBox(lasers[0], 0.5f, 100.5f, 799.5f, 107.5f, "top laser");
    ExpectBox(lasers[1], 0.5f, 492.5f, 799.5f, 499.5f, "bottom laser");
}

// The screen decides: the in-game menu's specialty page swaps the middle
// area for the side tile (none on 1024 and 640 wide screens); the caption
// shows in the top band in the in-game menu only; the custom text always in
// the bottom band.
TEST_F(LetterboxTest, ScreensPagesAndCaptions) {
    const struct {
        int32_t screen, page, width, height;
        bool middle, sideTile, caption;
    } cases[] = {
        {kScreenMainMenu, PAGE_SPECIALTY_SELECT, 800, 600, true, false, false},
        {kScreenInGameMenu, PAGE_TEAM_SELECT, 800, 600, true, false, true},
        {kScreenInGameMenu, PAGE_SPECIALTY_SELECT, 800, 600, false, true, true},
        {kScreenInGameMenu, PAGE_SPECIALTY_SELECT, 1024, 768, false, false, true},
        {kScreenInGameMenu, PAGE_SPECIALTY_SELECT, 640, 480, false, false, true},
        {kScreenInGameMenu, PAGE_SPECIALTY_SELECT, 1280, 1024, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.screen * 10 + c.page);
        SetScreen(c.width, c.height);
        ShowScreen(c.screen, c.page);
        auto* overlay = new LetterboxOverlay(manager, WIDGET_VISIBLE | WIDGET_ENABLED);
        overlay->SetText("Bottom line");
        DrawFrame();
        const int32_t band = LetterboxOverlay::GetBandHeight();
        const GuiCanvas& canvas = g_GuiCanvas;
        EXPECT_EQ(WithTexture("background.dtx").size(), c.middle ? 1u : 0u);
        EXPECT_EQ(Digits(canvas.left).empty(), !c.middle);
        const std::vector<Prim> tile = WithTexture("sidetile");
        ASSERT_EQ(tile.size(), c.sideTile ? 1u : 0u);
        if (c.sideTile) {
            // 64 rows high, centred on the middle area's middle.
            const float middle = static_cast<float>(canvas.top + canvas.height / 2);
            const float w = static_cast<float>(c.width);
            ExpectBox(tile[0], 0.0f, middle - 32.0f, w - 1.0f, middle + 31.0f, "side tile");
        }
        std::vector<TextCall> captions;
        for (const TextCall& t : Texts())
            if (t.colour == 0xffffffffu) captions.push_back(t);
        std::vector<std::string> texts;
        for (const TextCall& t : captions) texts.push_back(t.text);
        if (c.caption) {
            ASSERT_EQ(texts, (std::vector<std::string>{"KESTRANE TACTICAL NETWORK", "Bottom line"}));
            EXPECT_EQ(captions[0].y, canvas.top);
        } else {
            ASSERT_EQ(texts, (std::vector<std::string>{"Bottom line"}));
        }
        const TextCall& bottom = captions.back();
        EXPECT_EQ(bottom.x, canvas.left);
        EXPECT_EQ(bottom.y, canvas.top + canvas.height - band);
        EXPECT_EQ(bottom.w, canvas.width);
        EXPECT_EQ(bottom.h, band);
        EXPECT_EQ(bottom.flags, TEXT_CENTER | TEXT_VCENTER);
        overlay->SetText(nullptr);
        DrawFrame();
        for (const TextCall& t : Texts()) EXPECT_NE(t.text, "Bottom line");
        delete overlay;
    }
}

}  // namespace gui_letterbox_test
