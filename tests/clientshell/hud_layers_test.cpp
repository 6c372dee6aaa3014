// The HUD's full-screen layers, its banners and the centre message, drawn
// into the stand-in's draw log on a stepped clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientshell/gui_font.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/hud.h"
#include "clientshell/hud_layers.h"
#include "tests/clientshell/gui_draw_lines.h"
#include "tests/clientshell/widget_lib_fixture.h"

namespace hud_layers_test {

using gui_draw_lines::Lines;

class HudLayersTest : public kntest::WidgetLibTest {
protected:
    void SetUp() override {
        WidgetLibTest::SetUp();
        gui_draw_lines::TextTrace::Start(&engine);
        SetTime(10.0f);
        core().SetFrameTime(0.25f);
    }
    void TearDown() override {
        gui_draw_lines::TextTrace::Stop();
        g_HudDeployTime = 0.0f;
        WidgetLibTest::TearDown();
    }
    Lines DrawFrame() {
        gui_draw_lines::TextTrace::Texts().clear();
        Frame();
        return gui_draw_lines::Describe(engine);
    }
    // Only the lines of one kind ("text", "fill", "quad").
    Lines DrawFrameOf(const std::string& kind) {
        Lines out;
        for (const std::string& line : DrawFrame())
            if (line.rfind(kind + " ", 0) == 0) out.push_back(line);
        return out;
    }
    static int32_t F() { return g_pBodyFont->GetHeight(); }
    static constexpr Rect kScreen{0, 0, 640, 480};
};

std::string ScreenQuad(uint32_t colour) {
    return gui_draw_lines::QuadLine("-", 0, 0, 640, 480, 0, 0, 0, 0, colour);
}

TEST_F(HudLayersTest, AFlashRampsItsAlphaAndKeepsTheEndValue) {
    struct Case {
        const char* name;
        uint32_t colour;
        uint8_t from, to;
        float delay, duration;
        std::vector<std::pair<float, Lines>> frames;  // time -> what is drawn
    };
    const Case cases[] = {
        {"red fading out in half a second", 0xff0000, 255, 0, 0.0f, 0.5f,
         {{10.0f, {ScreenQuad(0xffff0000)}}, {10.25f, {ScreenQuad(0x7fff0000)}}, {10.5f, {}}, {11.0f, {}}}},
        {"no length jumps to the end", 0xff0000, 255, 0, 0.0f, -1.0f, {{10.0f, {}}}},
        {"delayed black holds", 0x000000, 0, 255, 1.0f, 1.0f,
         {{10.5f, {}}, {11.5f, {ScreenQuad(0x7f000000)}}, {12.0f, {ScreenQuad(0xff000000)}},
          {100.0f, {ScreenQuad(0xff000000)}}}},
        {"the gun's night-vision flash", 0x08ff08, 190, 0, 0.05f, 0.0f,
         {{10.0f, {ScreenQuad(0xbe08ff08)}}, {10.1f, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* flash = new HudScreenFlash(parent);
        flash->SetRect(kScreen);
        SetTime(10.0f);
        flash->Start(c.colour, c.from, c.to, c.delay, c.duration);
        for (const auto& [time, drawn] : c.frames) {
            SetTime(time);
            EXPECT_EQ(DrawFrameOf("quad"), drawn) << time;
        }
        delete flash;
    }
}

// Fading out from half way takes half the time and stays black; fading in
// then takes the whole time.
TEST_F(HudLayersTest, AFadeContinuesFromItsLevel) {
    auto* fade = new HudScreenFade(parent);
    fade->Start(1, 2.0f);
    for (int i = 0; i < 4; ++i) DrawFrame();
    ASSERT_FLOAT_EQ(fade->GetLevel(), 0.5f);
    auto fill = [](uint32_t alpha) { return gui_draw_lines::Fill(0, 0, 640, 480, alpha << 24); };
    fade->Start(1, 2.0f);  // ends at 11
    const struct {
        float time;
        Lines drawn;
    } frames[] = {
        {10.25f, {fill(159)}}, {10.5f, {fill(191)}}, {10.75f, {fill(223)}}, {11.0f, {fill(255)}}, {20.0f, {fill(255)}},
    };
    for (const auto& f : frames) {
        SetTime(f.time);
        EXPECT_EQ(DrawFrameOf("fill"), f.drawn) << f.time;
    }
    SetTime(30.0f);
    fade->Start(0, 2.0f);  // ends at 32
    for (int i = 0; i < 7; ++i) DrawFrame();
    EXPECT_EQ(DrawFrameOf("fill"), Lines{});  // level 0: nothing left to see
    EXPECT_FLOAT_EQ(fade->GetLevel(), 0.0f);
    SetTime(32.5f);
    EXPECT_EQ(DrawFrameOf("fill"), Lines{});
}

// A fade that ran its time with no frame drawn (another screen up) still
// ends where it was going: the next fade starts from there, not from the
// level the last drawn frame left.
TEST_F(HudLayersTest, AFadeOverUnseenStandsAtItsEnd) {
    auto fill = [](uint32_t alpha) { return gui_draw_lines::Fill(0, 0, 640, 480, alpha << 24); };
    struct Case {
        const char* name;
        int32_t first, then;
        Lines drawn;  // the first frame of the second fade, a quarter second in
    };
    const Case cases[] = {
        {"black, then cleared over two seconds", 1, 0, {fill(223)}},
        {"cleared, then darkened over two seconds", 0, 1, {fill(31)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fade = new HudScreenFade(parent);
        SetTime(10.0f);
        fade->Start(1, 2.0f);
        for (int i = 0; i < 4; ++i) DrawFrame();  // half way
        if (c.first == 0) fade->Start(0, 2.0f);
        SetTime(20.0f);  // the first fade's end passed unseen
        fade->Start(c.then, 2.0f);
        SetTime(20.25f);
        EXPECT_EQ(DrawFrameOf("fill"), c.drawn);
        delete fade;
    }
    // The clearing asked for on leaving a dark screen, unseen, and the next
    // server's clock starting from 0: its game does not open on the black.
    auto* fade = new HudScreenFade(parent);
    SetTime(5000.0f);
    fade->Start(1, 0.5f);
    DrawFrame();
    DrawFrame();
    ASSERT_FLOAT_EQ(fade->GetLevel(), 1.0f);
    fade->Start(0, 0.5f);
    SetTime(10.0f);
    EXPECT_EQ(DrawFrameOf("fill"), Lines{});
    fade->Start(1, 2.0f);
    SetTime(10.25f);
    EXPECT_EQ(DrawFrameOf("fill"), Lines{fill(31)});
    delete fade;
}

TEST_F(HudLayersTest, TheScopeLiesOverGogglesAndTheyReturnWhenItGoes) {
    struct Step {
        int32_t on, type;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int32_t current;
        bool shown;
    };
    const Case cases[] = {
        {"goggles return after the scope", {{1, 0}, {1, 2}, {0, 2}}, 0, true},
        {"goggles off under the scope are forgotten", {{1, 1}, {1, 2}, {0, 1}}, 2, true},
        {"then the scope goes too", {{1, 1}, {1, 2}, {0, 1}, {0, 2}}, -1, false},
        {"scope on over goggles put on under it", {{1, 2}, {1, 0}, {0, 2}}, 0, true},
        {"scope off without a scope keeps the goggles", {{1, 0}, {0, 2}}, 0, true},
        {"goggles off", {{1, 0}, {0, 0}}, -1, false},
        {"other goggles replace them", {{1, 0}, {1, 1}, {0, 1}}, -1, false},
        // Every worn device goes off as (0, 0): night vision, zoom, gas mask
        // on and off, night vision off while still zoomed.
        {"two goggles off under the scope keep it", {{1, 0}, {1, 2}, {1, 1}, {0, 0}, {0, 0}}, 2, true},
        {"goggles off under a lone scope keep it", {{1, 2}, {0, 0}}, 2, true},
        {"then the zoom ends", {{1, 0}, {1, 2}, {1, 1}, {0, 0}, {0, 0}, {0, 2}}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scope = new HudScopeOverlay(parent);
        scope->Hide();
        for (const Step& s : c.steps) scope->Set(s.on, s.type);
        EXPECT_EQ(scope->GetCurrentType(), c.current);
        EXPECT_EQ((scope->GetFlags() & WIDGET_VISIBLE) != 0, c.shown);
        delete scope;
    }
}

// Goggles: one quarter picture mirrored about the centre; the scope: one quad.
TEST_F(HudLayersTest, GogglesAndScopeDrawTheirFrames) {
    auto* scope = new HudScopeOverlay(parent);
    scope->SetRect(kScreen);
    const std::string goggle = engine.TextureName(GetGuiTexture(GUITEX_NV_GOGGLE));
    const std::string scoped = engine.TextureName(GetGuiTexture(GUITEX_SCOPE));
    ASSERT_FALSE(goggle.empty());
    auto quad = [](const std::string& texture, float x, float y, float w, float h, float u0, float v0, float u1,
                   float v1) {
        return gui_draw_lines::QuadLine(texture, x - 0.5f, y - 0.5f, x - 0.5f + w, y - 0.5f + h, u0, v0, u1, v1,
                                        0xffffffff);
    };
    scope->Set(1, 0);
    EXPECT_EQ(DrawFrameOf("quad"), (Lines{quad(goggle, 0, 0, 320, 240, 0.01f, 0.01f, 0.99f, 0.99f),
                                          quad(goggle, 320, 0, 320, 240, 0.99f, 0.01f, 0.01f, 0.99f),
                                          quad(goggle, 0, 240, 320, 240, 0.01f, 0.99f, 0.99f, 0.01f),
                                          quad(goggle, 320, 240, 320, 240, 0.99f, 0.99f, 0.01f, 0.01f)}));
    scope->Set(1, 2);
    EXPECT_EQ(DrawFrameOf("quad"), (Lines{quad(scoped, 0, 0, 640, 480, 0.01f, 0.01f, 0.99f, 0.99f)}));
}

// The noise's mirror bits step once a frame; its picture runs from the time's fraction.
TEST_F(HudLayersTest, NightVisionNoiseFlickersWhileOn) {
    auto* vision = new HudVisionOverlay(parent);
    vision->SetRect(kScreen);
    const std::string noise = engine.TextureName(GetGuiTexture(GUITEX_STATIC));
    auto quad = [&](float u0, float v0, float u1, float v1) {
        return gui_draw_lines::QuadLine(noise, -0.5f, -0.5f, 639.5f, 479.5f, u0, v0, u1, v1, 0x80ffffff);
    };
    EXPECT_EQ(DrawFrameOf("quad"), Lines{});
    vision->Set(1, 128);
    SetTime(10.25f);
    EXPECT_EQ(DrawFrameOf("quad"), Lines{quad(1.25f, 0.25f, 0.25f, 1.25f)});  // (1,0)
    EXPECT_EQ(DrawFrameOf("quad"), Lines{quad(1.25f, 1.25f, 0.25f, 0.25f)});  // (1,1)
    EXPECT_EQ(DrawFrameOf("quad"), Lines{quad(0.25f, 1.25f, 1.25f, 0.25f)});  // (0,1)
    EXPECT_EQ(DrawFrameOf("quad"), Lines{quad(0.25f, 0.25f, 1.25f, 1.25f)});  // (0,0)
    vision->Set(1, 0);
    EXPECT_EQ(DrawFrameOf("quad"), Lines{});
}

TEST_F(HudLayersTest, TheDeployCountdownShowsMinutesAndTwoDigitSeconds) {
    auto* banner = new HudCountdownBanner(parent);
    const int32_t row = F() + 4;
    const Rect r{0, 480 - 5 * row, 640, 5 * row};
    banner->SetRect(r);
    banner->Show();
    auto text = [&](const char* t, int32_t n, uint32_t colour) {
        return gui_draw_lines::Text(t, 0, r.y + n * row, 640, row, colour, TEXT_CENTER | TEXT_VCENTER);
    };
    const std::string info = text("Press the secondary fire button to choose your equipment.", 2, 0xffffffff);
    const struct {
        float remaining;
        Lines drawn;
    } cases[] = {
        {61.5f, {text("Next deployment in 1:01", 1, 0xffffffff), info}},
        {120.4f, {text("Next deployment in 2:00", 1, 0xffffffff), info}},
        {9.9f, {text("Next deployment in 0:09", 1, 0xffffffff), info}},
        {0.0f, {info}},
        {-5.0f, {info}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        g_HudDeployTime = 10.0f + c.remaining;
        const Lines drawn = DrawFrame();
        EXPECT_EQ(drawn.front(), gui_draw_lines::Fill(r.x, r.y, r.w, r.h, 0x80000000));
        EXPECT_EQ(Lines(drawn.begin() + 1, drawn.end()), c.drawn);
    }
    // Once the server allows it: no countdown, the ready line blinking red and white.
    g_HudDeployTime = 70.0f;
    banner->SetDeployReady(1);
    const std::string ready = "Ready: press fire to deploy";
    EXPECT_EQ(DrawFrameOf("text"), (Lines{info, text(ready.c_str(), 3, 0xffff0000)}));
    SetTime(10.1f);
    EXPECT_EQ(DrawFrameOf("text"), (Lines{info, text(ready.c_str(), 3, 0xffff0000)}));
    SetTime(10.25f);
    EXPECT_EQ(DrawFrameOf("text"), (Lines{info, text(ready.c_str(), 3, 0xffffffff)}));
}

// The ready line's blink steps on the clock it is drawn on: on another
// server, whose clock starts anew, it goes on blinking at once instead of
// holding its colour until the new clock reaches the left one's next step;
// and at one reading it flips at most once, however far the clock has run.
TEST_F(HudLayersTest, TheReadyLineBlinksOnTheNextServersClock) {
    auto* banner = new HudCountdownBanner(parent);
    const int32_t row = F() + 4;
    const Rect r{0, 480 - 5 * row, 640, 5 * row};
    banner->SetRect(r);
    banner->Show();
    banner->SetDeployReady(1);
    const std::string red = gui_draw_lines::Text("Ready: press fire to deploy", 0, r.y + 3 * row, 640, row, 0xffff0000,
                                                 TEXT_CENTER | TEXT_VCENTER);
    auto drawnRed = [&] { return DrawFrameOf("text").back() == red; };
    SetTime(5000.0f);
    ASSERT_TRUE(drawnRed());
    std::vector<bool> next;
    for (const float at : {10.0f, 10.25f, 10.5f}) {
        SetTime(at);
        next.push_back(drawnRed());
    }
    EXPECT_EQ(next, (std::vector<bool>{false, true, false}));
    // Past 2^23 s a float clock's step is a whole second.
    SetTime(8388608.0f);
    const bool once = drawnRed();
    EXPECT_EQ(drawnRed(), once);
    SetTime(8388609.0f);
    EXPECT_NE(drawnRed(), once);
}

TEST_F(HudLayersTest, TheDeadBannerShowsItsTwoLines) {
    auto* banner = new HudTwoLineBanner(parent);
    const int32_t row = F() + 4;
    const Rect r{0, 480 - 5 * row, 640, 5 * row};
    banner->SetRect(r);
    banner->Show();
    auto text = [&](const char* t, int32_t n) {
        return gui_draw_lines::Text(t, 0, r.y + n * row, 640, row, 0xffffffff, TEXT_CENTER | TEXT_VCENTER);
    };
    EXPECT_EQ(DrawFrame(), (Lines{gui_draw_lines::Fill(r.x, r.y, r.w, r.h, 0x80000000), text("You are dead.", 1),
                                  text("Press the secondary fire button to watch as a spectator.", 2)}));
}

// Shown for its time, then text and background fade over two seconds.
TEST_F(HudLayersTest, ACentreMessageFadesOutAfterItsTime) {
    auto* box = new HudCenterMessage(parent);  // laid out against the 1024 x 768 parent
    box->ShowMessage("Hold the line", 3.0f, 0xc8ffff00);
    const Rect r = box->GetRect();
    EXPECT_EQ(r.x, 256);
    EXPECT_EQ(r.y, 192);
    EXPECT_EQ(r.w, 512);
    EXPECT_EQ(r.h, F() + 2 * 10);  // one line and the margins of a 480-high canvas
    const Rect t = box->GetText()->GetRect();
    EXPECT_EQ(t.x, 256 + 10);
    EXPECT_EQ(t.w, 512 - 20);
    auto frame = [&](uint32_t textAlpha, uint32_t backAlpha) {
        return Lines{gui_draw_lines::Fill(r.x, r.y, r.w, r.h, backAlpha << 24),
                     gui_draw_lines::Outline(r.x, r.y, r.w, r.h, backAlpha << 24),
                     gui_draw_lines::Text("Hold the line", t.x, t.y, t.w, t.h, (textAlpha << 24) | 0xffff00, 0)};
    };
    const struct {
        float time;
        Lines drawn;
    } frames[] = {
        {10.0f, frame(200, 127)}, {12.9f, frame(200, 127)}, {13.0f, frame(200, 127)},
        {14.0f, frame(100, 50)},  {14.5f, frame(50, 25)},
    };
    for (const auto& f : frames) {
        SetTime(f.time);
        EXPECT_EQ(DrawFrame(), f.drawn) << f.time;
    }
    SetTime(15.0f);
    DrawFrame();
    EXPECT_FALSE(box->GetFlags() & WIDGET_VISIBLE);
    EXPECT_EQ(DrawFrame(), Lines{});
}

std::vector<std::string>& Traced() {
    static std::vector<std::string> calls;
    return calls;
}

// Without a HUD each call leaves its trace line and does nothing else.
TEST_F(HudLayersTest, CallsWithoutAHudOnlyLeaveTheirTrace) {
    ASSERT_EQ(g_pPlayerHud, nullptr);
    Traced().clear();
    g_pfnClientSeamTrace = [](const char* call) { Traced().emplace_back(call); };
    HUD_Flash(0xff0000, 255, 0, 0.0f, 1.0f);
    HUD_SetVisionOverlay(1, 128);
    HUD_SetScopeOverlay(1, 2);
    HUD_Fade(1, 2.0f);
    HUD_ShowCenterMessage("x", 1.0f, 0xffffffff);
    gui_draw_lines::TextTrace::Start(&engine);
    EXPECT_EQ(Traced(), (std::vector<std::string>{"HUD_Flash 16711680 255 0 0 1", "HUD_SetVisionOverlay 1 128",
                                                  "HUD_SetScopeOverlay 1 2", "HUD_Fade 1 2",
                                                  "HUD_ShowCenterMessage x 1 ffffffff"}));
}

}  // namespace hud_layers_test
