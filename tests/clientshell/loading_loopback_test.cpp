// A level change in the loopback game: the world's load shows the loading
// screen, drawn by its worker thread while the engine loads, and the worker
// has ended once the world is entered.
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "clientshell/loading_screen.h"
#include "clientshell/seam_trace.h"
#include "common/client_scenario.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

// The threads the client's texts were drawn on.
struct TextThreads {
    std::mutex lock;
    std::set<std::thread::id> threads;
};
TextThreads& DrawingThreads() {
    static TextThreads texts;
    return texts;
}
void RecordTextThread(const char* call) {
    if (std::string(call).rfind("DrawHelper::DrawText", 0) != 0) return;
    std::lock_guard<std::mutex> lock(DrawingThreads().lock);
    DrawingThreads().threads.insert(std::this_thread::get_id());
}

// Stands where the engine loads the world between the two calls: it waits
// there until the worker has drawn a few frames.
class LoadingTap : public kntest::MessageTap {
public:
    LoadingTap(ClientShellBase* inner, GameClientShell& shell, standin::Core& core)
        : MessageTap(inner, core), m_shell(shell) {}
    void PreLoadWorld(const char* name) override {
        MessageTap::PreLoadWorld(name);
        LoadingScreen& screen = m_shell.GetLoadingScreen();
        statesAfterPreLoad.push_back(screen.GetState());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (screen.GetFramesDrawn() < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        framesWhileLoading.push_back(screen.GetFramesDrawn());
    }
    void OnEnterWorld() override {
        MessageTap::OnEnterWorld();
        statesAfterEntry.push_back(m_shell.GetLoadingScreen().GetState());
        framesAtEntry = m_shell.GetLoadingScreen().GetFramesDrawn();
    }
    std::vector<int32_t> statesAfterPreLoad, framesWhileLoading, statesAfterEntry;
    int32_t framesAtEntry = 0;

private:
    GameClientShell& m_shell;
};

class LoadingLoopbackTest : public kntest::PlayerLoopbackTest {};

TEST_F(LoadingLoopbackTest, ALevelChangeShowsTheLoadingScreenFromItsWorker) {
    core().SetVar("DynamicLoadScreen", "1");
    game.Link().Detach(engine);
    auto* loading = new LoadingTap(shell, *shell, core());
    tap.reset(loading);
    game.Link().Attach(engine, tap.get());
    Host();
    ASSERT_EQ(loading->statesAfterEntry.size(), 1u);
    EXPECT_EQ(loading->statesAfterPreLoad[0], LoadingScreen::THREAD_RUNNING) << "the first world's load";
    EXPECT_EQ(loading->statesAfterEntry[0], LoadingScreen::IDLE);

    // The host switches to the rotation's first map at the end of a short round.
    folder.Write("worlds/antarctica.world", kntest::WireWorldText());
    {
        std::lock_guard<std::mutex> lock(DrawingThreads().lock);
        DrawingThreads().threads.clear();
    }
    g_pfnClientSeamTrace = &RecordTextThread;
    const ObjectHandle before = engine.GetClientObject();
    game.Server().RunConsoleString("r_changemap 0");
    const bool changed = FramesUntil([&] { return loading->statesAfterEntry.size() == 2; }, 900);
    g_pfnClientSeamTrace = &kntest::RecordClientTrace;
    ASSERT_TRUE(changed) << "the level change reached the client";
    EXPECT_EQ(loading->statesAfterPreLoad[1], LoadingScreen::THREAD_RUNNING);
    EXPECT_GE(loading->framesWhileLoading[1], 3);
    EXPECT_EQ(loading->statesAfterEntry[1], LoadingScreen::IDLE) << "stopped before the entry goes on";
    {
        std::lock_guard<std::mutex> lock(DrawingThreads().lock);
        bool worker = false;
        for (const std::thread::id& id : DrawingThreads().threads) worker = worker || id != std::this_thread::get_id();
        EXPECT_TRUE(worker) << "the loading picture drawn by the worker";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(shell->GetLoadingScreen().GetFramesDrawn(), loading->framesAtEntry) << "no frame after the entry";
    EXPECT_NE(engine.GetClientObject(), nullptr);
    EXPECT_NE(engine.GetClientObject(), before) << "the new world's player";
    Frames(2);
    EXPECT_NE(shell->GetPlayerClient(), nullptr);
}

// A rotation map named longer than the start records' 63 characters is
// loaded by the server and read whole by the client: its teams are there.
TEST_F(LoadingLoopbackTest, ALevelChangeToALongWorldNameReadsThatWorld) {
    Host();
    const std::string longMap = "worlds/" + std::string(70, 'l');
    folder.Write(longMap + ".world", kntest::WireWorldText());
    game.Server().RunConsoleString(("map0 " + longMap).c_str());
    g_ClientTeamManager.DeleteTeams();
    const ObjectHandle before = engine.GetClientObject();
    game.Server().RunConsoleString("r_changemap 0");
    ASSERT_TRUE(FramesUntil([&] { return engine.GetClientObject() && engine.GetClientObject() != before; }, 900))
        << "the level change reached the client";
    Frames(2);
    EXPECT_EQ(g_ClientTeamManager.m_TeamCount, 2) << "the world's objects read";
}

// A world that is found but does not load: the client is told as it would
// be of a lost connection with the invalid-world reason (string 1840), so its
// loading screen stops and the front end comes back with the box.
TEST_F(LoadingLoopbackTest, AWorldThatDoesNotLoadStopsTheLoadingScreenAndSaysWhy) {
    folder.Write("worlds/broken.world", "object Door\n  Pos 1 2\n");
    core().SetVar("runworld", "broken");
    ASSERT_EQ(Start(), RESULT_OK);
    ASSERT_NE(shell->GetLoadingScreen().GetState(), LoadingScreen::IDLE);
    core().ClearAskedStringIds();
    trace().clear();
    Frames(1);
    EXPECT_EQ(shell->GetLoadingScreen().GetState(), LoadingScreen::IDLE);
    EXPECT_FALSE(engine.IsConnected());
    EXPECT_EQ(game.Link().ClientOf(engine), nullptr);
    const std::vector<int32_t> asked = core().AskedStringIds();
    EXPECT_NE(std::find(asked.begin(), asked.end(), 1840), asked.end());
    EXPECT_EQ(CallsOf({"GUI_MessageBox"}).size(), 1u);
    EXPECT_FALSE(CallsOf({"GUI_ShowFrontEnd"}).empty());
}

// A second client module whose join the server refuses (its address is
// banned) is told so as rejected (string 1869): its loading screen stops.
TEST_F(LoadingLoopbackTest, AJoinTheServerRefusesStopsTheLoadingScreen) {
    Host();
    folder.Write("banlist.txt", "10.0.0.1 0\n");  // the next joiner's address
    game.Server().ReadBanList(0, nullptr);
    std::string error;
    standin::ClientEngine* refused = game.AddClient(kntest::ClientModulePath(), &error);
    ASSERT_NE(refused, nullptr) << error;
    refused->GetCore().SetWriteRoot(".");
    refused->GetCore().SetVar("connect", standin::Loopback::kAddress);
    RenderMode mode;
    GameIdentifier id;
    ASSERT_EQ(game.ShellOf(*refused)->OnEngineInitialized(&mode, &id), RESULT_OK);
    GameClientShell& refusedShell = *static_cast<GameClientShell*>(game.ShellOf(*refused));
    ASSERT_NE(refusedShell.GetLoadingScreen().GetState(), LoadingScreen::IDLE);
    refused->GetCore().ClearAskedStringIds();
    Frames(2);
    EXPECT_EQ(game.Link().ClientOf(*refused), nullptr);
    EXPECT_FALSE(refused->IsConnected());
    EXPECT_EQ(refusedShell.GetLoadingScreen().GetState(), LoadingScreen::IDLE);
    const std::vector<int32_t> asked = refused->GetCore().AskedStringIds();
    EXPECT_NE(std::find(asked.begin(), asked.end(), 1869), asked.end());
}

// A world with a dot in its name: the world file the engine hands the client
// is the one the client reads, so the world's own teams are known.
TEST_F(LoadingLoopbackTest, ADottedWorldNameReadsThatWorldsObjects) {
    folder.Write("worlds/wire.v2.world", kntest::WireWorldText());
    Host("wire.v2");
    EXPECT_STREQ(shell->GetGameStartInfo().GetWorldFileName(), "worlds/wire.v2");
    EXPECT_EQ(g_ClientTeamManager.m_TeamCount, 2);
}

}  // namespace
