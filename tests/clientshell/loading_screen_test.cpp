// The loading screen: its states, the frames it draws on the calling thread
// and on its worker, the text the shell changes while the worker draws, and
// the shell's suspend and resume. Built into the ThreadSanitizer run too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/loading_screen.h"
#include "clientshell/seam_trace.h"
#include "platform/os/os_threads.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

// The texts the loading picture drew, from any thread.
struct LoadingTexts {
    std::mutex lock;
    std::vector<std::string> lines;
};
LoadingTexts& DrawnTexts() {
    static LoadingTexts texts;
    return texts;
}
void RecordDrawnText(const char* call) {
    const std::string line(call);
    if (line.rfind("DrawHelper::DrawText", 0) != 0) return;
    std::lock_guard<std::mutex> lock(DrawnTexts().lock);
    DrawnTexts().lines.push_back(line);
}

// Waits (at most two seconds) until the screen has drawn this many frames.
bool WaitForFrames(const LoadingScreen& screen, int32_t frames) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (screen.GetFramesDrawn() < frames) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LoadingScreenTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        DrawHelper::Create();
        g_GuiCanvas.screenWidth = 640;
        g_GuiCanvas.screenHeight = 480;
        core().SetStringResource(2672, "Loading");
        {
            std::lock_guard<std::mutex> lock(DrawnTexts().lock);
            DrawnTexts().lines.clear();
        }
        g_pfnClientSeamTrace = &RecordDrawnText;
        textures = engine.LiveTextureCount();
        engine.ClearDrawLog();
    }
    void TearDown() override {
        screen.reset();
        os::SetThreadStartFails(false);
        g_pfnClientSeamTrace = nullptr;
        DrawHelper::Destroy();
        DrawHelper::ResetLoadingState();
        g_GuiCanvas = GuiCanvas();
        BoundEngineTest::TearDown();
    }

    // The frame calls of the draw log, in order.
    std::vector<std::string> FrameOps() const {
        std::vector<std::string> ops;
        for (const standin::DrawCall& call : engine.DrawLog())
            if (call.op == "ClearBuffers" || call.op == "BeginFrame3D" || call.op == "BeginScene" ||
                call.op == "EndScene" || call.op == "EndFrame3D" || call.op == "PresentFrame")
                ops.push_back(call.op);
        return ops;
    }
    std::string Text() const {
        char text[LoadingScreen::kTextSize + 8];
        screen->GetText(text, sizeof(text));
        return text;
    }

    std::unique_ptr<LoadingScreen> screen = std::make_unique<LoadingScreen>();
    size_t textures = 0;
};

const std::vector<std::string> kOneFrame = {"ClearBuffers", "BeginFrame3D", "BeginScene", "EndScene", "EndFrame3D",
                                            "PresentFrame"};

TEST_F(LoadingScreenTest, StartDrawsOnceAndTheVariableDecidesTheWorker) {
    struct Case {
        const char* name;
        const char* variable;  // "DynamicLoadScreen"; null: not there
        int32_t threaded;
        bool worker;
    };
    const Case cases[] = {
        {"no variable", nullptr, 1, true},   {"1", "1", 1, true},
        {"0", "0", 1, false},                {"0.9 truncates to 0", "0.9", 1, false},
        {"-2", "-2", 1, true},               {"unthreaded asked", "1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable) core().SetVar("DynamicLoadScreen", c.variable);
        else core().RemoveVar("DynamicLoadScreen");
        engine.ClearDrawLog();
        ASSERT_EQ(screen->Start(c.threaded), 1);
        EXPECT_EQ(screen->GetState(), c.worker ? LoadingScreen::THREAD_RUNNING : LoadingScreen::SHOWN);
        EXPECT_EQ(engine.LiveTextureCount(), textures + 2);
        EXPECT_EQ(screen->StopThread(), c.worker ? 1 : 0);
        EXPECT_EQ(screen->GetState(), LoadingScreen::SHOWN);
        // The engine's scene ends first; then at least the one frame of the calling thread.
        std::vector<std::string> ops = FrameOps();
        ASSERT_GE(ops.size(), 1 + kOneFrame.size());
        EXPECT_EQ(ops.front(), "EndScene");
        EXPECT_EQ(std::vector<std::string>(ops.begin() + 1, ops.begin() + 1 + kOneFrame.size()), kOneFrame);
        if (!c.worker) {
            EXPECT_EQ(ops.size(), 1 + kOneFrame.size());
            EXPECT_EQ(screen->GetFramesDrawn(), 1);
        }
        EXPECT_EQ(screen->Stop(), 1);
        EXPECT_EQ(screen->GetState(), LoadingScreen::IDLE);
        EXPECT_EQ(engine.LiveTextureCount(), textures);
        EXPECT_EQ(screen->Stop(), 0) << "idle already";
        EXPECT_EQ(screen->Draw(), 0);
    }
}

TEST_F(LoadingScreenTest, ASecondStartDrawsNothing) {
    core().SetVar("DynamicLoadScreen", "0");
    ASSERT_EQ(screen->Start(1), 1);
    engine.ClearDrawLog();
    EXPECT_EQ(screen->Start(1), 0);
    EXPECT_TRUE(engine.DrawLog().empty());
    EXPECT_EQ(screen->GetFramesDrawn(), 1);
    EXPECT_EQ(engine.LiveTextureCount(), textures + 2) << "the textures are loaded once";
}

TEST_F(LoadingScreenTest, TheWorkerRedrawsUntilStoppedAndStopWaitsForIt) {
    ASSERT_EQ(screen->Start(1), 1);
    EXPECT_EQ(screen->GetState(), LoadingScreen::THREAD_RUNNING) << "Start returns once the worker runs";
    ASSERT_TRUE(WaitForFrames(*screen, 3));
    EXPECT_EQ(screen->Stop(), 1);
    EXPECT_EQ(screen->GetState(), LoadingScreen::IDLE);
    const int32_t frames = screen->GetFramesDrawn();
    const size_t drawn = engine.DrawLog().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(screen->GetFramesDrawn(), frames) << "no frame after the stop";
    EXPECT_EQ(engine.DrawLog().size(), drawn);
    EXPECT_EQ(engine.LiveTextureCount(), textures);

    // Shown again: counted afresh (without a worker, whose frames could already
    // add to the count), then with a worker of its own.
    ASSERT_EQ(screen->Start(0), 1);
    EXPECT_EQ(screen->GetFramesDrawn(), 1) << "counted afresh";
    EXPECT_EQ(screen->Stop(), 1);
    ASSERT_EQ(screen->Start(1), 1);
    ASSERT_TRUE(WaitForFrames(*screen, 2));
    EXPECT_EQ(screen->StopThread(), 1);
    EXPECT_EQ(screen->StopThread(), 0);
}

TEST_F(LoadingScreenTest, TextIsCopiedWithBackslashesDoubledWithin127Characters) {
    struct Case {
        const char* name;
        std::string text, stored;
    };
    const Case cases[] = {
        {"one backslash", "dust\\storm", "dust\\\\storm"},
        {"200 characters", std::string(200, 'a'), std::string(127, 'a')},
        {"backslash on the 127th place", std::string(126, 'b') + "\\x", std::string(126, 'b') + "\\"},
        {"backslash on the 126th place", std::string(125, 'c') + "\\x", std::string(125, 'c') + "\\\\"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        screen->SetText(c.text.c_str());
        EXPECT_EQ(Text(), c.stored) << c.name;
    }
    screen->SetText(nullptr);
    EXPECT_EQ(Text(), "");
}

// The test thread changes the text while the worker draws it: every frame
// shows one whole text.
TEST_F(LoadingScreenTest, TheWorkerDrawsWhileTheTextChanges) {
    screen->SetText("alpha");
    ASSERT_EQ(screen->Start(1), 1);
    const char* const texts[] = {"alpha", "beta\\gamma"};
    for (int i = 0; screen->GetFramesDrawn() < 6 && i < 2000; ++i) {
        screen->SetText(texts[i % 2]);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(screen->Stop(), 1);
    std::lock_guard<std::mutex> lock(DrawnTexts().lock);
    ASSERT_GE(DrawnTexts().lines.size(), 6u);
    for (const std::string& line : DrawnTexts().lines) {
        const bool whole = line.find(" Loading alpha ") != std::string::npos ||
                           line.find(" Loading beta\\\\gamma ") != std::string::npos;
        EXPECT_TRUE(whole) << line;
    }
}

TEST_F(LoadingScreenTest, DestroyedWhileTheWorkerRunsItWaitsForIt) {
    ASSERT_EQ(screen->Start(1), 1);
    ASSERT_TRUE(WaitForFrames(*screen, 2));
    screen.reset();
    const size_t drawn = engine.DrawLog().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(engine.DrawLog().size(), drawn);
}

TEST_F(LoadingScreenTest, WithoutAThreadItStaysShownUnthreaded) {
    os::SetThreadStartFails(true);
    EXPECT_EQ(screen->Start(1), 0);
    EXPECT_EQ(screen->GetState(), LoadingScreen::SHOWN);
    EXPECT_EQ(screen->GetFramesDrawn(), 1);
    EXPECT_EQ(screen->StopThread(), 0);
    // A frame drawn later keeps the time since the one before.
    core().SetTime(core().Time() + 0.25f);
    EXPECT_EQ(screen->Draw(), 1);
    EXPECT_EQ(screen->GetFramesDrawn(), 2);
    EXPECT_FLOAT_EQ(screen->GetFrameTime(), 0.25f);
    EXPECT_EQ(screen->Stop(), 1);
    EXPECT_EQ(engine.LiveTextureCount(), textures);
}

TEST_F(LoadingScreenTest, MissingTexturesLeaveThePictureWithoutThem) {
    engine.SetTextureFails(LoadingScreen::kLogoTexture, true);
    engine.SetTextureFails(LoadingScreen::kBackgroundTexture, true);
    core().SetVar("DynamicLoadScreen", "0");
    EXPECT_EQ(screen->Start(1), 1);
    EXPECT_EQ(engine.LiveTextureCount(), textures);
    EXPECT_EQ(FrameOps().size(), 1 + kOneFrame.size());
    EXPECT_EQ(screen->Stop(), 1);
}

// The shell's suspension stops the worker; the resume draws the screen afresh
// with a new one.
class LoadingShellTest : public kntest::ClientShellTest {};

TEST_F(LoadingShellTest, SuspendStopsTheWorkerAndResumeStartsItAgain) {
    core().SetVar("DynamicLoadScreen", "1");
    Start();
    g_pfnClientSeamTrace = nullptr;  // the worker's lines would interleave with the shell's
    LoadingScreen& screen = shell->GetLoadingScreen();
    shell->PreLoadWorld("worlds/alpha.dat");
    ASSERT_EQ(screen.GetState(), LoadingScreen::THREAD_RUNNING);
    ASSERT_TRUE(WaitForFrames(screen, 2));
    for (uint32_t suspend : {4u, 6u}) {
        SCOPED_TRACE(suspend);
        shell->OnEvent(suspend, 0);
        EXPECT_EQ(screen.GetState(), LoadingScreen::SHOWN);
        const int32_t frames = screen.GetFramesDrawn();
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        EXPECT_EQ(screen.GetFramesDrawn(), frames);
        shell->OnEvent(suspend == 4 ? 3u : 7u, 0);
        EXPECT_EQ(screen.GetState(), LoadingScreen::THREAD_RUNNING);
        ASSERT_TRUE(WaitForFrames(screen, 2));
    }
    shell->OnEnterWorld();
    EXPECT_EQ(screen.GetState(), LoadingScreen::IDLE);
    shell->OnExitWorld();
}


// The picture drawn when a load starts names the world being loaded, also
// without a worker, whose later frames would not come, and also when the
// screen is up already: the name of the world loaded before is never shown for it.
TEST_F(LoadingShellTest, TheFirstFrameOfALoadNamesTheWorldItLoads) {
    core().SetVar("DynamicLoadScreen", "0");
    Start();
    LoadingScreen& screen = shell->GetLoadingScreen();
    const auto drawnOnLoad = [&](const char* world) {
        {
            std::lock_guard<std::mutex> lock(DrawnTexts().lock);
            DrawnTexts().lines.clear();
        }
        g_pfnClientSeamTrace = &RecordDrawnText;
        shell->PreLoadWorld(world);
        g_pfnClientSeamTrace = nullptr;
        std::lock_guard<std::mutex> lock(DrawnTexts().lock);
        std::string all;
        for (const std::string& line : DrawnTexts().lines) all += line + "\n";
        return all;
    };
    const std::string first = drawnOnLoad("worlds/alpha.dat");
    EXPECT_EQ(screen.GetState(), LoadingScreen::SHOWN);
    EXPECT_NE(first.find("alpha"), std::string::npos) << first;
    shell->OnEnterWorld();
    shell->OnExitWorld();
    const std::string second = drawnOnLoad("worlds/beta.dat");
    EXPECT_NE(second.find("beta"), std::string::npos) << second;
    EXPECT_EQ(second.find("alpha"), std::string::npos) << second;
    shell->OnEnterWorld();
    shell->OnExitWorld();
    // A join shows the screen before the engine names the world; the load then
    // draws it again with the name.
    screen.SetText("");
    ASSERT_EQ(screen.Start(1), 1);
    const std::string joined = drawnOnLoad("worlds/gamma.dat");
    EXPECT_EQ(screen.GetState(), LoadingScreen::SHOWN);
    EXPECT_NE(joined.find("gamma"), std::string::npos) << joined;
    shell->OnEnterWorld();
    shell->OnExitWorld();
}

// A lost connection or the engine closing while the world loads: the worker
// has stopped before the shell takes the world or the front end down.
std::atomic<const LoadingScreen*> g_WatchedScreen{nullptr};
std::atomic<int32_t> g_StateWhenLeaving{-1};
void RecordStateWhenLeaving(const char* call) {
    const std::string line(call);
    if (line != "KnSound_ClearWorld" && line != "GUI_ShowFrontEnd" && line != "GUI_Destroy") return;
    if (const LoadingScreen* screen = g_WatchedScreen.load())
        if (g_StateWhenLeaving.load() != LoadingScreen::THREAD_RUNNING) g_StateWhenLeaving = screen->GetState();
}

TEST_F(LoadingShellTest, TheWorkerStopsBeforeALoadEndsAbruptly) {
    const struct {
        const char* what;
        void (*end)(GameClientShell&);
    } kEnds[] = {
        {"disconnected", [](GameClientShell& s) { s.OnEvent(1, 0); }},
        {"banned", [](GameClientShell& s) { s.OnEvent(9, 0); }},
        {"engine closing", [](GameClientShell& s) { s.OnEngineTerm(); }},
    };
    core().SetVar("DynamicLoadScreen", "1");
    for (const auto& c : kEnds) {
        SCOPED_TRACE(c.what);
        g_pfnClientSeamTrace = nullptr;
        Start();
        LoadingScreen& screen = shell->GetLoadingScreen();
        // The hook is in place before the worker starts: it reads it as it draws.
        g_StateWhenLeaving = -1;
        g_pfnClientSeamTrace = &RecordStateWhenLeaving;
        shell->PreLoadWorld("worlds/alpha.dat");
        ASSERT_EQ(screen.GetState(), LoadingScreen::THREAD_RUNNING);
        g_WatchedScreen = &screen;
        c.end(*shell);
        g_pfnClientSeamTrace = nullptr;
        g_WatchedScreen = nullptr;
        EXPECT_EQ(g_StateWhenLeaving.load(), LoadingScreen::SHOWN);
        EXPECT_NE(screen.GetState(), LoadingScreen::THREAD_RUNNING);
        DeleteShell();
    }
}

// Closing the game while a world loads gives the loading picture's textures
// back, as closing it between worlds leaves none of them.
TEST_F(LoadingShellTest, ClosingWhileAWorldLoadsReleasesThePicture) {
    size_t left[2] = {};
    for (bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "while loading" : "between worlds");
        Start();
        g_pfnClientSeamTrace = nullptr;
        if (loading) {
            shell->PreLoadWorld("worlds/alpha.dat");
            ASSERT_NE(shell->GetLoadingScreen().GetState(), LoadingScreen::IDLE);
        }
        shell->OnEngineTerm();
        DeleteShell();
        ResetClientModuleState();
        left[loading ? 1 : 0] = engine.LiveTextureCount();
    }
    EXPECT_EQ(left[1], left[0]);
}

// A load cut by a lost connection leaves nothing behind: the next load draws
// with a worker again, whether a join shows the screen first or the engine
// names the world straight away.
TEST_F(LoadingShellTest, AfterALoadCutByADisconnectTheNextLoadRedrawsAgain) {
    core().SetVar("DynamicLoadScreen", "1");
    Start();
    g_pfnClientSeamTrace = nullptr;  // the worker's lines would interleave with the shell's
    LoadingScreen& screen = shell->GetLoadingScreen();
    const struct {
        uint32_t type, reason;
        bool connected;  // a box with the reason is shown
    } kDrops[] = {{1, 0, false}, {9, 0, false}, {1, 93, true}, {9, 5, true}};
    for (const auto& drop : kDrops) {
        for (bool joinShowsFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "event " << drop.type << " reason " << drop.reason
                                            << (joinShowsFirst ? ", join" : ", load"));
            engine.SetConnected(drop.connected);
            shell->PreLoadWorld("worlds/alpha.dat");
            ASSERT_EQ(screen.GetState(), LoadingScreen::THREAD_RUNNING);
            shell->OnEvent(drop.type, drop.reason);
            engine.SetConnected(false);
            EXPECT_EQ(screen.GetState(), LoadingScreen::IDLE);
            if (joinShowsFirst) {
                g_bWorldLoading = 1;
                EXPECT_EQ(screen.Start(1), 1);
            }
            shell->PreLoadWorld("worlds/beta.dat");
            ASSERT_EQ(screen.GetState(), LoadingScreen::THREAD_RUNNING);
            const int32_t frames = screen.GetFramesDrawn();
            EXPECT_TRUE(WaitForFrames(screen, frames + 2));
            shell->OnEnterWorld();
            EXPECT_EQ(screen.GetState(), LoadingScreen::IDLE);
            shell->OnExitWorld();
        }
    }
}

}  // namespace
