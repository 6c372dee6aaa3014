// The gas effect's darkenings, coughs and run-out on a stepped clock, and the
// damage indicators' fading and wedges in the draw log.
#include <cmath>
#include <string>
#include <vector>

#include "clientshell/draw_helper.h"
#include "tests/clientshell/fx_player_fixture.h"

namespace {

using kntest::g_Kicks;

class GasTest : public kntest::FXPlayerTest {
protected:
    // The fade layer's calls since the trace was cleared: 1 darkening, 0 clearing.
    std::vector<std::string> Fades() { return CallsOf({"HUD_Fade"}); }
    int Darkenings() { return Count("HUD_Fade 1 0.3"); }
};

// A cough: one of game sounds 38-40, unplaced, with a kick of 8, 16 or 24
// degrees of pitch held 0.75 s; the next after the sound's length plus 1-1.5 s.
TEST_F(GasTest, StartingCoughsAtOnceAndAgainAfterTheInterval) {
    fx().StartGasEffect();
    EXPECT_TRUE(fx().IsGasEffectActive());
    const auto sounds = CallsOf({"KnSound_PlayGameSound"});
    ASSERT_EQ(sounds.size(), 1u);
    const int c = std::stoi(sounds[0].substr(sounds[0].rfind(' ') + 1)) - 38;
    ASSERT_GE(c, 0);
    ASSERT_LE(c, 2);
    ASSERT_EQ(g_Kicks.size(), 1u);
    EXPECT_FLOAT_EQ(g_Kicks[0].duration, 0.75f);
    EXPECT_NEAR(g_Kicks[0].pitch, (c + 1) * 8.0f * 3.1415927f / 180.0f, 1e-5f);
    EXPECT_EQ(g_Kicks[0].yaw, 0.0f);
    EXPECT_EQ(g_Kicks[0].roll, 0.0f);
    const float interval = fx().m_GasCoughInterval;
    EXPECT_GE(interval, 1.5f);  // the recorded sounds last 0.5 s
    EXPECT_LE(interval, 2.0f);
    const int frames = static_cast<int>(interval / 0.05f);
    Frames(frames - 1);
    EXPECT_EQ(g_Kicks.size(), 1u);
    Frames(2);
    EXPECT_EQ(g_Kicks.size(), 2u);
}

// Breathing gas darkens the screen every 1.1 s for 0.75 s; ended with 7.5 s
// the darkenings thin out (the period grows 0.0125 a frame) and stop after
// 7.5 s with the screen cleared; a start during the run-out begins again at
// 1.1 s without an end.
TEST_F(GasTest, RunOutThinsTheDarkeningsAndARestartBeginsAgain) {
    fx().StartGasEffect();
    trace().clear();
    Frames(21);  // 1.05 s: the period is not yet passed
    EXPECT_EQ(Darkenings(), 0);
    Frames(2);
    EXPECT_EQ(Fades(), std::vector<std::string>{"HUD_Fade 1 0.3"});
    Frames(16);  // 0.75 s on
    EXPECT_EQ(Fades(), (std::vector<std::string>{"HUD_Fade 1 0.3", "HUD_Fade 0 0.3"}));

    fx().EndGasEffectAfter(7.5f);
    trace().clear();
    std::vector<int> starts;
    int frame = 0;
    while (fx().IsGasEffectActive() && frame < 400) {
        const int before = Darkenings();
        Frame();
        if (Darkenings() > before) starts.push_back(frame);
        ++frame;
    }
    EXPECT_NEAR(frame, 151, 1) << "150 frames of 0.05 s, then the end";
    EXPECT_EQ(Fades().back(), "HUD_Fade 0 0.3");
    EXPECT_FALSE(fx().m_GasOverlayOn);
    ASSERT_GE(starts.size(), 3u);
    for (size_t i = 2; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], starts[i - 1] - starts[i - 2]);
    EXPECT_GT(starts.back() - starts[starts.size() - 2], starts[1] - starts[0]);
    EXPECT_NEAR(fx().m_GasFlashPeriod, 1.1f + 150 * 0.0125f, 0.02f);
    Frames(40);
    EXPECT_EQ(Darkenings(), static_cast<int>(starts.size())) << "nothing after the end";

    fx().StartGasEffect();
    fx().EndGasEffectAfter(7.5f);
    Frames(20);
    fx().StartGasEffect();
    EXPECT_FALSE(fx().m_GasEnding);
    EXPECT_FLOAT_EQ(fx().m_GasFlashPeriod, 1.1f);
    Frames(400);
    EXPECT_TRUE(fx().IsGasEffectActive()) << "no end without a new end message";
}

// Stop, the round's clearing and leaving the world end the effect at once
// and clear the screen: no darkening or cough follows, and the clearings free
// an indicator still showing.
TEST_F(GasTest, StopClearingAndLeavingEndItAtOnce) {
    struct Case {
        const char* name;
        void (FXManager::*end)();
        bool freesIndicators;
    };
    const Case cases[] = {
        {"stop", &FXManager::StopGasEffect, false},
        {"round reset", &FXManager::ClearDamageIndicators, true},
        {"world left", &FXManager::ClearAll, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx().StartGasEffect();
        Frames(24);
        LinkedListNode* node = fx().m_FreeIndicators.m_pHead;
        ASSERT_NE(node, nullptr);
        static_cast<DamageIndicator*>(node->m_pData)->Init(100.0f, 0.0f);
        fx().m_FreeIndicators.Unlink(node);
        fx().m_Indicators.LinkAfter(nullptr, node);
        trace().clear();
        g_Kicks.clear();
        (fx().*c.end)();
        EXPECT_FALSE(fx().IsGasEffectActive());
        EXPECT_FALSE(fx().m_GasOverlayOn);
        EXPECT_EQ(Fades(), std::vector<std::string>{"HUD_Fade 0 0.3"});
        EXPECT_EQ(fx().m_Indicators.m_nCount, c.freesIndicators ? 0 : 1);
        Frames(80);
        EXPECT_EQ(Fades().size(), 1u);
        EXPECT_TRUE(g_Kicks.empty()) << "no cough";
        fx().ClearDamageIndicators();
    }
}

// Strength 100 starts at alpha 128 and fades out in 15 steps of a thirtieth
// of a second (one step per draw at most), then its slot is free again;
// strength 10 starts at 41.6.
TEST_F(GasTest, IndicatorsFadeInFifteenStepsAndFreeTheirSlot) {
    struct Case {
        float strength, alpha;
    };
    for (const Case& c : {Case{100.0f, 128.0f}, Case{10.0f, 41.6f}, Case{0.0f, 32.0f}}) {
        SCOPED_TRACE(c.strength);
        DamageIndicator indicator;
        indicator.Init(c.strength, 0.0f);
        EXPECT_NEAR(indicator.m_Alpha, c.alpha, 1e-3f);
        indicator.Update(0.02f);
        EXPECT_NEAR(indicator.m_Alpha, c.alpha, 1e-3f);
        indicator.Update(1.0f);  // one step however long
        EXPECT_NEAR(indicator.m_Alpha, c.alpha * (1.0f - 0.066666f), 1e-3f);
    }

    DamageIndicator& first = fx().m_IndicatorRecords[0];
    LinkedListNode* node = fx().m_FreeIndicators.m_pHead;
    ASSERT_EQ(node->m_pData, &first);
    first.Init(100.0f, 0.0f);
    fx().m_FreeIndicators.Unlink(node);
    fx().m_Indicators.LinkAfter(nullptr, node);
    int draws = 0;
    while (first.m_Alpha >= 1.0f && draws < 100) {
        fx().DrawDamageIndicators(0.034f);
        ++draws;
    }
    EXPECT_EQ(draws, 15);
    EXPECT_EQ(fx().m_Indicators.m_nCount, 1);
    fx().DrawDamageIndicators(0.034f);
    fx().DrawDamageIndicators(0.034f);
    EXPECT_EQ(fx().m_Indicators.m_nCount, 0);
    EXPECT_EQ(fx().m_FreeIndicators.m_nCount, kDamageIndicators);
}

// An indicator at angle 0 draws six untextured triangles in one call: its
// tip 31 % of the screen height above the centre, its red inner corners
// 30 % above, 5 % of the width either side; the rest clear. At -90 (a hit
// from the right) it points right; one faded out draws nothing.
TEST_F(GasTest, TheWedgePointsFromTheCentreTowardTheHit) {
    const float w = static_cast<float>(g_GuiCanvas.screenWidth), h = static_cast<float>(g_GuiCanvas.screenHeight);
    ASSERT_GT(w, 0.0f);
    struct Case {
        float angle;
        float tipX, tipY;  // F, in fractions of the screen
        float ax, ay;      // A
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.19f, 0.55f, 0.2f},
        {-90.0f, 0.81f, 0.5f, 0.8f, 0.55f},
        {90.0f, 0.19f, 0.5f, 0.2f, 0.45f},
        {180.0f, 0.5f, 0.81f, 0.45f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        DamageIndicator indicator;
        indicator.Init(100.0f, c.angle);
        engine.ClearDrawLog();
        indicator.Draw();
        std::vector<standin::DrawCall> triangles;
        bool colourOp1 = false, transform1 = false;
        for (const standin::DrawCall& call : engine.DrawLog()) {
            if (call.op == "DrawPrimTriangles") triangles.push_back(call);
            if (call.op == "SetColourOp" && call.values == std::vector<int64_t>{1}) colourOp1 = true;
            if (call.op == "SetTransformMode" && call.values == std::vector<int64_t>{1}) transform1 = true;
        }
        EXPECT_TRUE(colourOp1 && transform1);
        ASSERT_EQ(triangles.size(), 1u);
        const auto& v = triangles[0].vertices;
        ASSERT_EQ(v.size(), 18u);
        // (A, B, C), (A, D, C), (B, E, C), (A, F, B), (A, F, D), (B, F, E)
        const DrawVertex &a = v[0], &b = v[1], &centre = v[2], &tip = v[10];
        EXPECT_NEAR(centre.x, w / 2, 1e-2f);
        EXPECT_NEAR(centre.y, h / 2, 1e-2f);
        EXPECT_NEAR(tip.x, w * c.tipX, 1e-2f);
        EXPECT_NEAR(tip.y, h * c.tipY, 1e-2f);
        EXPECT_NEAR(a.x, w * c.ax, 1e-2f);
        EXPECT_NEAR(a.y, h * c.ay, 1e-2f);
        EXPECT_EQ(a.colour, 0x80ff0000u);
        EXPECT_EQ(b.colour, 0x80ff0000u);
        for (int i : {2, 4, 7, 8, 10, 14}) EXPECT_EQ(v[i].colour, 0u) << i;
    }
    DamageIndicator faded;
    faded.Init(100.0f, 0.0f);
    faded.m_Alpha = 0.0f;
    engine.ClearDrawLog();
    faded.Draw();
    EXPECT_TRUE(engine.DrawLog().empty());
}

}  // namespace
