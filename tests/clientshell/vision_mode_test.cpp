// Night, thermal and gas vision on the stand-in engine: the switching steps,
// "PlayerShadows" and the layers, the levels and the noisy double overlay,
// the render texture, and the infra-red skins with their cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "clientshell/seam_trace.h"
#include "clientshell/vision_mode.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr char kBody[] = "skins/chars/normal_body.dtx";
constexpr char kHead[] = "skins/chars/normal_head.dtx";

class VisionModeTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        g_pfnClientSeamTrace = nullptr;
        vision = std::make_unique<VisionMode>();
        vision->AllocBlendTracks(2);
        vision->SetBlendTrack(0, 11, 0.9f, 0.5f);
        vision->SetBlendTrack(1, 12, 0.9f, 0.0f);
    }
    void TearDown() override {
        vision.reset();
        BoundEngineTest::TearDown();
    }

    // The vision calls since the last look, without the overlays'.
    std::vector<std::string> Calls(bool overlays = false) {
        std::vector<std::string> calls;
        for (const std::string& call : engine.VisionCalls())
            if (overlays || (call.rfind("DrawOverlay", 0) != 0 && call.rfind("SetRenderToTexture", 0) != 0))
                calls.push_back(call);
        engine.ClearVisionCalls();
        return calls;
    }
    std::vector<std::string> ConsoleSince(size_t mark) {
        const auto runs = engine.ConsoleRuns();
        return std::vector<std::string>(runs.begin() + static_cast<std::ptrdiff_t>(mark), runs.end());
    }
    // The second copy of the last frame's overlay: its scale and offset.
    struct Overlay {
        float scale = 0.0f, x = 0.0f, y = 0.0f;
    };
    std::vector<Overlay> SecondCopies() {
        std::vector<Overlay> copies;
        int drawn = 0;
        for (const std::string& call : engine.VisionCalls()) {
            Overlay o;
            float z = 0.0f;
            int target = 0;
            unsigned colour = 0;
            constexpr const char* kFormat = "DrawOverlay %d %f %f %f %f %x";
            if (std::sscanf(call.c_str(), kFormat, &target, &o.scale, &o.x, &o.y, &z, &colour) != 6) continue;
            EXPECT_EQ(colour, 0xFF808080u);
            if (++drawn % 2 == 0) copies.push_back(o);
        }
        engine.ClearVisionCalls();
        return copies;
    }

    ObjectHandle Model(const char* file, const char* skin0 = kHead, const char* skin1 = kBody) {
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", file);
        std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", skin0);
        std::snprintf(record.m_SkinNames[1], sizeof(record.m_SkinNames[1]), "%s", skin1);
        return engine.CreateObject(&record);
    }
    std::pair<std::string, std::string> Skins(ObjectHandle model) {
        ObjectCreateRecord record;
        EXPECT_EQ(g_pEngineCommon->GetObjectFilenames(model, &record), RESULT_OK);
        return {record.m_SkinNames[0], record.m_SkinNames[1]};
    }
    static uint32_t Flags1(ObjectHandle model) {
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(model, 1, &flags);
        return flags;
    }
    void Thermal(bool on) {
        vision->Set(1, on);
        vision->Update(0.02f);
    }

    std::unique_ptr<VisionMode> vision;
};

// Each mode on and off: the engine's effect, its layers and the shadows.
// A switch-off in the gas view turns layer 1 on although its switch-on left it.
TEST_F(VisionModeTest, EachModeSwitchesOnAndOffInItsSteps) {
    struct Case {
        int32_t mode;
        std::vector<std::string> on, off;
    };
    const Case cases[] = {
        {0,
         {"SetVisionEffect", "GetVisionLayer 0", "SetVisionLayer 0 0", "SetVisionEffectTrack 0 1"},
         {"SetVisionEffect", "SetVisionLayer 0 1", "SetVisionEffectTrack 0 0"}},
        {1,
         {"SetVisionEffect", "GetVisionLayer 0", "SetVisionLayer 0 0", "SetVisionLayer 1 0",
          "SetVisionEffectTrack 1 1"},
         {"SetVisionEffect", "SetVisionLayer 0 1", "SetVisionLayer 1 1", "SetVisionEffectTrack 1 0"}},
        {2,
         {"SetVisionEffect", "GetVisionLayer 0", "SetVisionLayer 0 0", "SetVisionEffectTrack 2 1"},
         {"SetVisionEffect", "SetVisionLayer 0 1", "SetVisionLayer 1 1", "SetVisionEffectTrack 2 0"}},
    };
    ObjectHandle wearer = Model("models/wearer.ltb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Calls();
        const size_t mark = engine.ConsoleRuns().size();
        if (c.mode == 2) {
            vision->SetMode(2);
            EXPECT_FALSE(vision->SetActive(true));
        } else {
            EXPECT_EQ(vision->Set(c.mode, true, wearer), 0);
        }
        EXPECT_TRUE(vision->IsActive());
        EXPECT_EQ(vision->GetState(), VisionMode::STATE_SWITCHING_ON);
        vision->Update(0.02f);
        EXPECT_EQ(vision->GetState(), VisionMode::STATE_ON);
        EXPECT_EQ(Calls(), c.on);
        EXPECT_EQ(engine.VisionLayer(0), 0);
        EXPECT_EQ(ConsoleSince(mark), std::vector<std::string>{"PlayerShadows 0"});
        vision->Update(0.02f);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.on.back()}) << "on: the settings every frame";

        if (c.mode == 2) EXPECT_TRUE(vision->SetActive(false));
        else vision->Set(c.mode, false, wearer);
        EXPECT_FALSE(vision->IsActive());
        vision->Update(0.02f);
        EXPECT_EQ(vision->GetState(), VisionMode::STATE_OFF);
        EXPECT_EQ(Calls(), c.off);
        EXPECT_EQ(ConsoleSince(mark), (std::vector<std::string>{"PlayerShadows 0", "PlayerShadows 1"}));
        EXPECT_EQ(engine.VisionLayer(0), 1);
        EXPECT_EQ(engine.VisionLayer(1), 1);
        vision->Update(0.02f);
        EXPECT_TRUE(Calls().empty()) << "off: nothing more";
    }
    // The settings the engine was given: wearer, colours, buffer and tracks.
    const auto tracks = engine.VisionTrackCalls();
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks.back().settings.m_ColourA, 0x5500);
    EXPECT_EQ(tracks.back().settings.m_ColourB, 0xFF00);
    EXPECT_NE(tracks.back().settings.m_pEngineBuffer, nullptr);
    ASSERT_EQ(tracks.back().tracks.size(), 2u);
    EXPECT_EQ(tracks.back().tracks[0].first, 11);
    EXPECT_NEAR(tracks.back().tracks[0].second, 0.9f, 1e-6f);
    EXPECT_EQ(tracks.back().tracks[1].first, 12);
    EXPECT_NEAR(tracks.back().tracks[1].second, 0.4f, 1e-6f);
    EXPECT_EQ(tracks.back().settings.m_Wearer, wearer);
    EXPECT_EQ(engine.VisionRamp().size(), 30u);
    EXPECT_EQ(engine.VisionRamp()[27], 104.0f);
}

// The switch-off restores only what was on: "PlayerShadows" saved truncated,
// layer 0 as the engine had it. A switch-off with nothing on runs the same steps.
TEST_F(VisionModeTest, SwitchOffRestoresOnlyWhatWasOn) {
    struct Case {
        const char* shadows;
        int32_t layer0;
        std::vector<std::string> offLines;
        int32_t layer0After;
    };
    const Case cases[] = {
        {"1", 1, {"PlayerShadows 1"}, 1},
        {"0", 1, {}, 1},
        {"0.6", 0, {}, 0},
        {"2.7", 0, {"PlayerShadows 1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadows);
        core().SetVar("PlayerShadows", c.shadows);
        g_pEngine->SetVisionLayer(0, c.layer0, 0);
        vision->Set(0, true);
        vision->Update(0.02f);
        EXPECT_EQ(g_pEngine->GetVarFloat(g_pEngine->GetConsoleVar("PlayerShadows")), 0.0f);
        const size_t mark = engine.ConsoleRuns().size();
        vision->Set(0, false);
        vision->Update(0.02f);
        EXPECT_EQ(ConsoleSince(mark), c.offLines);
        EXPECT_EQ(engine.VisionLayer(0), c.layer0After);
    }
    Calls();
    EXPECT_FALSE(vision->SetActive(false));
    vision->Update(0.02f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVisionEffect", "SetVisionEffectTrack 0 0"}));
}

// A switch-off puts back the shadows its switch-on took away, once: a later
// switch-off with nothing on (a world reset) leaves the player's own choice,
// made since, alone.
TEST_F(VisionModeTest, AStraySwitchOffLeavesTheShadowsChosenSince) {
    core().SetVar("PlayerShadows", "1");
    vision->Set(0, true);
    vision->Update(0.02f);
    vision->Set(0, false);
    vision->Update(0.02f);
    ASSERT_EQ(g_pEngine->GetVarFloat(g_pEngine->GetConsoleVar("PlayerShadows")), 1.0f);
    core().SetVar("PlayerShadows", "0");
    const size_t mark = engine.ConsoleRuns().size();
    EXPECT_FALSE(vision->SetActive(false));
    vision->Update(0.02f);
    EXPECT_TRUE(ConsoleSince(mark).empty());
    EXPECT_EQ(g_pEngine->GetVarFloat(g_pEngine->GetConsoleVar("PlayerShadows")), 0.0f);
}

// A switch-on while the effect is already on (thermal goggles put on over
// night goggles, or goggles off and on again within one frame) finds the
// shadows and layer 0 switched off by the first one: the switch-off still
// puts back what the player had before.
TEST_F(VisionModeTest, ASwitchOnOverARunningEffectKeepsWhatTheFirstSaved) {
    struct Case {
        const char* name;
        int32_t secondMode;
        bool offFirstInTheSameFrame;
    };
    const Case cases[] = {{"second device", 1, false}, {"off and on in one frame", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetVar("PlayerShadows", "1");
        g_pEngine->SetVisionLayer(0, 1, 0);
        g_pEngine->SetVisionLayer(1, 1, 0);
        vision->Set(0, true);
        vision->Update(0.02f);
        if (c.offFirstInTheSameFrame) vision->Set(0, false);
        vision->Set(c.secondMode, true);
        vision->Update(0.02f);
        ASSERT_EQ(vision->GetState(), VisionMode::STATE_ON);
        EXPECT_EQ(engine.VisionLayer(0), 0);
        const size_t mark = engine.ConsoleRuns().size();
        vision->Set(c.secondMode, false);
        vision->Update(0.02f);
        EXPECT_EQ(ConsoleSince(mark), std::vector<std::string>{"PlayerShadows 1"});
        EXPECT_EQ(g_pEngine->GetVarFloat(g_pEngine->GetConsoleVar("PlayerShadows")), 1.0f);
        EXPECT_EQ(engine.VisionLayer(0), 1);
        EXPECT_EQ(engine.VisionLayer(1), 1);
    }
}

// Levels start at 0 on the switch-on frame and close 8 % (level 1) and 2 %
// (level 2) of the gap per step; frames of 0.1 s and more move three steps'
// worth but use up one step of the time, whose rest moves the next frame.
TEST_F(VisionModeTest, LevelsRiseByStepsOfAThirtiethOfASecond) {
    struct Case {
        std::vector<float> frames;
        float level1, level2;
    };
    const float s1 = 0.08f, s2 = 0.02f;
    const Case cases[] = {
        {{0.02f}, 0.0f, 0.0f},
        {{0.04f}, 1.2f * s1, 1.2f * s2},
        {{0.1f}, 3 * s1, 3 * s2},
        {{0.5f}, 3 * s1, 3 * s2},
        {{0.5f, 0.0f}, 3 * s1 + 3 * (1 - 3 * s1) * s1, 3 * s2 + 3 * (1 - 3 * s2) * s2},
        {{0.02f, 0.02f}, 1.2f * s1, 1.2f * s2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames.size() * 10 + static_cast<size_t>(c.frames[0] * 100));
        vision.reset();
        vision = std::make_unique<VisionMode>();
        vision->Set(0, true);
        for (float t : c.frames) vision->Update(t);
        EXPECT_NEAR(vision->GetLevel1(), c.level1, 1e-4f);
        EXPECT_NEAR(vision->GetLevel2(), c.level2, 1e-4f);
    }
}

// The overlay: the plain copy, then one enlarged and moved; the move turns
// on frames that complete a step. Gas view: radius 17 and scale 1.045, 15.47
// on step frames; the other modes 2.3 and 1.015, turning 2 degrees a step.
TEST_F(VisionModeTest, OverlayIsDrawnTwiceWithATurningOffset) {
    vision->CreateRenderTexture();
    struct Case {
        int32_t mode;
        float frame;
        float scale, radius;
        bool turned;
    };
    const Case cases[] = {
        {2, 0.02f, 1.045f, 17.0f, false},
        {2, 0.02f, 1.045f, 15.47f, true},  // 0.04 s gathered
        {0, 0.02f, 1.015f, 2.3f, false},
        {0, 0.02f, 1.015f, 2.3f, true},
    };
    float angle = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + (c.turned ? 1 : 0));
        if (c.mode == 2) vision->SetMode(2);
        else if (!vision->IsActive()) vision->Set(c.mode, true);
        vision->SetOverlayColour(1);
        vision->Update(c.frame);
        const auto copies = SecondCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NEAR(copies[0].scale, c.scale, 1e-5f);
        EXPECT_NEAR(std::hypot(copies[0].x, copies[0].y), c.radius, 1e-3f);
        const float now = std::atan2(copies[0].x, copies[0].y) * 57.29578f;
        if (!c.turned) EXPECT_NEAR(now, angle, 1e-3f);
        else if (c.mode == 2) EXPECT_TRUE(now - angle >= 1.7453f && now - angle <= 2.618f) << now - angle;
        else EXPECT_NEAR(std::remainder(now - angle, 360.0f), 2.0f, 1e-3f);
        angle = now;
    }
    // Overlay off: the scene is not drawn into the texture, nothing drawn back.
    vision->SetOverlayColour(0);
    vision->Update(0.02f);
    EXPECT_TRUE(SecondCopies().empty());
}

// The render texture: 512 x 512, else 256 x 256, else none and no overlay.
TEST_F(VisionModeTest, RenderTextureFallsBackTo256AndToNone) {
    struct Case {
        uint32_t limit;
        std::vector<std::string> calls;
        bool held;
    };
    const Case cases[] = {
        {4096, {"CreateRenderTarget 512 512 -> 1"}, true},
        {256, {"CreateRenderTarget 512 512 -> -1", "CreateRenderTarget 256 256 -> 1"}, true},
        {0, {"CreateRenderTarget 512 512 -> -1", "CreateRenderTarget 256 256 -> -1"}, false},
    };
    vision->CreateRenderTexture();
    vision->ReleaseRenderTexture();
    EXPECT_EQ(vision->GetRenderTexture(), NO_RENDER_TARGET);
    EXPECT_EQ(engine.LiveRenderTargets(), 0u);
    vision.reset();  // one controller at a time
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        standin::ClientEngine fresh;
        BindEngineInterfaces(&fresh);
        fresh.SetRenderTargetLimit(c.limit);
        {
            VisionMode mode;
            mode.CreateRenderTexture();
            std::vector<std::string> calls;
            for (const std::string& call : fresh.VisionCalls())
                if (call.rfind("CreateRenderTarget", 0) == 0) calls.push_back(call);
            EXPECT_EQ(calls, c.calls);
            fresh.ClearVisionCalls();
            mode.CreateRenderTexture();  // tried again only when none is held
            EXPECT_EQ(fresh.VisionCalls().size(), c.held ? 0u : 2u);
            EXPECT_EQ(fresh.LiveRenderTargets(), c.held ? 1u : 0u);
            mode.Set(0, true);
            mode.SetOverlayColour(1);
            mode.Update(0.05f);
            int overlays = 0;
            for (const std::string& call : fresh.VisionCalls()) overlays += call.rfind("DrawOverlay", 0) == 0;
            EXPECT_EQ(overlays, c.held ? 2 : 0);
        }
        EXPECT_EQ(fresh.LiveRenderTargets(), 0u) << "released with the controller";
        BindEngineInterfaces(&engine);
    }
}

// Thermal vision gives soldiers, civilians and view arms their infra-red
// skins and marks them; switched off, the remembered skins come back. Flags
// and hidden pieces stay as they were.
TEST_F(VisionModeTest, InfraRedSkinsGoOnAndComeOff) {
    struct Case {
        int32_t viewArm, soldier, layout;
        std::pair<std::string, std::string> infraRed;
    };
    const Case cases[] = {
        {0, 1, 0, {"skins/chars/misc/IR_HEAD0.dtx", "skins/chars/misc/IR_BODY0.dtx"}},
        {0, 1, 3, {"skins/chars/misc/IR_HEAD0.dtx", "skins/chars/misc/IR_BODY1.dtx"}},
        {0, 0, 1, {"skins/chars/misc/IR_CivilianHead.dtx", "skins/chars/misc/IR_CivilianBody.dtx"}},
        {1, 1, 1, {kHead, "skins/chars/misc/IR_ViewArm.dtx"}},
    };
    core().SetModelPieces("models/a.ltb", {"head", "helmet"});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        IRSkins::ClearCache();
        ObjectHandle model = Model("models/a.ltb");
        ASSERT_NE(model, nullptr);
        g_pEngineCommon->SetObjectFlags(model, 0, 0x41);
        g_pEngineModel->SetPieceHidden(model, 1, true);
        IRSkins::Apply(model, c.viewArm, c.soldier, c.layout);
        EXPECT_EQ(Skins(model), std::make_pair(std::string(kHead), std::string(kBody))) << "vision off: untouched";
        Thermal(true);
        IRSkins::Apply(model, c.viewArm, c.soldier, c.layout);
        EXPECT_EQ(Skins(model), c.infraRed);
        EXPECT_EQ(Flags1(model) & VisionMode::kInfraRedMark, VisionMode::kInfraRedMark);
        IRSkins::Apply(model, c.viewArm, c.soldier, c.layout);  // again: the normal skins stay remembered
        Thermal(false);
        IRSkins::Apply(model, c.viewArm, c.soldier, c.layout);
        EXPECT_EQ(Skins(model), std::make_pair(std::string(kHead), std::string(kBody)));
        EXPECT_EQ(Flags1(model) & VisionMode::kInfraRedMark, 0u);
        uint32_t flags0 = 0;
        g_pEngineCommon->GetObjectFlags(model, 0, &flags0);
        EXPECT_EQ(flags0, 0x41u);
        EXPECT_TRUE(core().PieceHidden(model, "helmet"));
        EXPECT_FALSE(core().PieceHidden(model, "head"));
        ++n;
    }
    // Night vision on: models are left alone.
    ObjectHandle model = Model("models/b.ltb");
    vision->Set(0, true);
    vision->Update(0.02f);
    IRSkins::Apply(model, 0, 1, 0);
    EXPECT_EQ(Skins(model).second, kBody);
}

// The cache: the first skins remembered under a model file win; the 65th
// model file is not remembered and keeps its infra-red skins; skins that do
// not take are put back and the model stays unmarked.
TEST_F(VisionModeTest, SkinCacheRemembersSixtyFourModelFiles) {
    Thermal(true);
    ObjectHandle first = Model("models/same.ltb", kHead, kBody);
    ObjectHandle second = Model("models/same.ltb", "skins/other_head.dtx", "skins/other_body.dtx");
    std::vector<ObjectHandle> others;
    for (int i = 0; i < 63; ++i) others.push_back(Model(("models/m" + std::to_string(i) + ".ltb").c_str()));
    ObjectHandle last = Model("models/last.ltb", "skins/last_head.dtx", "skins/last_body.dtx");
    for (ObjectHandle m : {first, second}) IRSkins::Apply(m, 0, 1, 0);
    for (ObjectHandle m : others) IRSkins::Apply(m, 0, 1, 0);
    IRSkins::Apply(last, 0, 1, 0);
    EXPECT_EQ(Skins(last).second, "skins/chars/misc/IR_BODY0.dtx");

    engine.SetFileFails("skins/chars/misc/IR_CivilianBody.dtx", true);
    ObjectHandle refused = Model("models/refused.ltb");
    IRSkins::Apply(refused, 0, 0, 0);
    EXPECT_EQ(Skins(refused), std::make_pair(std::string(kHead), std::string(kBody)));
    EXPECT_EQ(Flags1(refused) & VisionMode::kInfraRedMark, 0u);

    Thermal(false);
    for (ObjectHandle m : {first, second, others.back(), last}) IRSkins::Apply(m, 0, 1, 0);
    EXPECT_EQ(Skins(first), std::make_pair(std::string(kHead), std::string(kBody)));
    EXPECT_EQ(Skins(second), std::make_pair(std::string(kHead), std::string(kBody))) << "the first remembered";
    EXPECT_EQ(Skins(others.back()), std::make_pair(std::string(kHead), std::string(kBody)));
    EXPECT_EQ(Skins(last).second, "skins/chars/misc/IR_BODY0.dtx") << "the 65th was not remembered";
    EXPECT_EQ(Flags1(last) & VisionMode::kInfraRedMark, 0u);

    IRSkins::ClearCache();
    Thermal(true);
    IRSkins::Apply(last, 0, 1, 0);
    Thermal(false);
    IRSkins::Apply(last, 0, 1, 0);
    EXPECT_EQ(Skins(last).second, "skins/chars/misc/IR_BODY0.dtx") << "remembered in its infra-red skins now";
}

// View arms: the thermal mode or the mark lets them change; the vision state does not matter.
TEST_F(VisionModeTest, ViewArmSkinFollowsTheModeOrTheMark) {
    ObjectHandle arm = Model("models/arm.ltb");
    vision->ApplyToModel(arm, 1);
    EXPECT_EQ(Skins(arm).second, kBody) << "mode 0 and unmarked";
    vision->SetMode(1);
    vision->ApplyToModel(arm, 1);
    EXPECT_EQ(Skins(arm).second, "skins/chars/misc/IR_ViewArm.dtx");
    vision->SetMode(0);
    vision->ApplyToModel(arm, 0);
    EXPECT_EQ(Skins(arm).second, kBody) << "marked: put back in any mode";
    EXPECT_EQ(Flags1(arm) & VisionMode::kInfraRedMark, 0u);
}

// Names are kept within 255 characters and handed back within the buffer;
// paths compare ignoring case and slash direction.
TEST_F(VisionModeTest, NamesAndPathsCompare) {
    const std::string longModel(300, 'm'), longSkin(300, 's');
    IRSkins::Remember(longModel.c_str(), longSkin.c_str(), "b");
    char skin0[128] = "x", skin1[128] = "y";
    ASSERT_TRUE(IRSkins::Lookup(longModel.c_str(), skin0, skin1, sizeof(skin0)));
    EXPECT_EQ(std::string(skin0), std::string(127, 's'));
    EXPECT_STREQ(skin1, "b");
    char keep0[8] = "x", keep1[8] = "y";
    EXPECT_FALSE(IRSkins::Lookup("models/unknown.ltb", keep0, keep1, sizeof(keep0)));
    EXPECT_STREQ(keep0, "x");

    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Skins/Chars/A.dtx", "skins\\chars\\a.DTX", true},
        {"skins/a.dtx", "skins/a.dtx ", false},
        {"skins/a.dtx", "skins/b.dtx", false},
        {"", "", true},
        {"/", "\\", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IRSkins::SamePath(c.a, c.b), c.same) << c.a << " | " << c.b;
}

}  // namespace
