// The host core against a recording engine: start-up order and its failing
// steps, commands, the player list, and the threads at shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "serverhost/server_window.h"
#include "tests/serverhost/host_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

// A game folder in a temporary directory, entered for the test's length.
class ServerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        folder.Write("kestrane/cres.dll", "1073 Unassigned\n1074 Blue\n2359 Commando\n");
        std::filesystem::current_path(folder.path());
    }
    void TearDown() override { std::filesystem::current_path(m_previous); }

    // Waits (at most 2 s) until `done` holds.
    template <class F>
    static bool WaitFor(F done) {
        for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    kntest::TempDir folder;
    hosttest::FakeManager manager;
    hosttest::FakeLibrary library{&manager};
    hosttest::RecordingView view;

private:
    std::filesystem::path m_previous;
};

const std::vector<std::string> kStartSteps = {"SetHostCallbacks", "SetResourceList", "RunConfigFile",
                                              "WriteConfigFile kestrane/server.cfg", "InitNetworking",
                                              "GetNetServices", "SelectNetService 9", "FreeNetServices", "HostGame",
                                              "StartWorld", "SendToGameServer \x01\n"};

TEST_F(ServerWindowTest, StartsInOrderAndHostsTheFirstMapOfTheRotation) {
    ServerWindow window(library, view);
    ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
    EXPECT_EQ(view.title, "Kestrane Server 3.4.5");
    EXPECT_EQ(manager.Steps(), kStartSteps);
    EXPECT_EQ(manager.resources, (std::vector<std::string>{"kestrane", "kestrane.rez"}));
    EXPECT_EQ(manager.hostInfo.m_MaxPlayers, 16);
    EXPECT_EQ(manager.start.m_Type, START_GAME_HOST);
    EXPECT_STREQ(manager.start.m_WorldName, "worlds/antarctica");
    ASSERT_EQ(manager.gameData.size(), 180u);
    EXPECT_STREQ(reinterpret_cast<const char*>(manager.gameData.data()), "worlds/antarctica");
    EXPECT_STREQ(reinterpret_cast<const char*>(manager.gameData.data() + 64), "worlds/antarctica");
    EXPECT_EQ(std::count(manager.gameData.begin() + 128, manager.gameData.begin() + 176, 0), 48);
    // No free item: a zero would let every player take gun 0 without the cash for it.
    EXPECT_EQ(manager.gameData[176], 255);
    EXPECT_EQ(manager.gameData[177], 255);
    EXPECT_EQ(std::count(manager.gameData.begin() + 178, manager.gameData.end(), 0), 2);
    EXPECT_TRUE(WaitFor([&] { return manager.frames.load() >= 2; }));
    window.Shutdown();
    const std::vector<std::string> calls = manager.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"SetHostCallbacks(null)", "Release"}));
}

// A client the engine adds in the first frames (one that waited while the
// world loaded) must be told to the host: the game is asked for news before
// any frame runs, never after one.
TEST_F(ServerWindowTest, TheGameIsAskedForNewsBeforeTheFirstFrame) {
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        hosttest::FakeManager starting;
        hosttest::FakeLibrary startingLibrary(&starting);
        std::atomic<int> framesBeforeAsking{0};
        starting.SetOnFrame([&]() -> int32_t {
            const std::vector<std::string> calls = starting.Calls();
            if (std::find(calls.begin(), calls.end(), "SendToGameServer \x01\n") == calls.end()) ++framesBeforeAsking;
            return 1;
        });
        ServerWindow window(startingLibrary, view);
        ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
        ASSERT_TRUE(WaitFor([&] { return starting.frames.load() >= 1; }));
        window.Shutdown();
        ASSERT_EQ(framesBeforeAsking.load(), 0);
    }
}

// Started with -s, the settings file's maximum reaches the engine as read: one
// beyond the 24 client indices is held to them.
TEST_F(ServerWindowTest, AMaxPlayersBeyondTheClientIndicesIsHostedAsTwentyFour) {
    for (const auto& [written, hosted] : {std::pair{"40", 24}, std::pair{"0", 2}, std::pair{"20", 20}}) {
        SCOPED_TRACE(written);
        hosttest::FakeManager fileManager;
        hosttest::FakeLibrary fileLibrary{&fileManager};
        // The file's line stands after the defaults' own.
        fileManager.onConsole = [&fileManager, value = std::string(written)](const char* line) {
            if (std::string(line).rfind("maxplayers ", 0) == 0) fileManager.store.vars["maxplayers"] = value;
        };
        ServerWindow window(fileLibrary, view);
        ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
        EXPECT_EQ(fileManager.hostInfo.m_MaxPlayers, hosted);
        window.Shutdown();
    }
}

TEST_F(ServerWindowTest, EveryFailingStepShutsTheBindingDown) {
    struct Case {
        const char* label;
        void (*fail)(hosttest::FakeManager&, kntest::TempDir&);
        const char* lastStep;
        const char* note;  // the host's last word on it
    };
    const Case cases[] = {
        {"callbacks", [](hosttest::FakeManager& m, kntest::TempDir&) { m.callbacksResult = 1; }, "SetHostCallbacks",
         "The engine refused the host's callbacks: the server stops"},
        {"resources", [](hosttest::FakeManager& m, kntest::TempDir&) { m.resourceResult = 0; }, "SetResourceList",
         "The engine refused the resource list: the server stops"},
        {"string library",
         [](hosttest::FakeManager&, kntest::TempDir& f) { std::filesystem::remove(f.path() / "kestrane/cres.dll"); },
         "SetResourceList", "The string library \"kestrane/cres.dll\" could not be loaded: the server stops"},
        {"net services", [](hosttest::FakeManager& m, kntest::TempDir&) { m.servicesResult = 0; }, "GetNetServices",
         "The engine's network services could not be read: the server stops"},
        {"free services", [](hosttest::FakeManager& m, kntest::TempDir&) { m.freeResult = 0; }, "FreeNetServices",
         "The engine's network services could not be read: the server stops"},
        {"host game", [](hosttest::FakeManager& m, kntest::TempDir&) { m.hostResult = 0; }, "HostGame",
         "The engine could not host the game: the server stops"},
        {"world", [](hosttest::FakeManager& m, kntest::TempDir&) { m.startResult = 1; }, "StartWorld",
         "The rotation's first map \"worlds/antarctica\" could not be started: the server stops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kntest::TempDir own;
        own.Write("kestrane/cres.dll", "1073 Unassigned\n");
        std::filesystem::current_path(own.path());
        hosttest::FakeManager failing;
        hosttest::FakeLibrary failingLibrary(&failing);
        c.fail(failing, own);
        // What the engine printed on its way is shown, not dropped with the binding.
        failing.stepLine = std::string("engine says: ") + c.label;
        hosttest::RecordingView stopped;
        ServerWindow window(failingLibrary, stopped);
        EXPECT_EQ(window.Start(false), ServerWindow::StartResult::kStopped);
        EXPECT_FALSE(window.EngineLoaded());
        ASSERT_FALSE(stopped.notes.empty());
        EXPECT_EQ(stopped.notes.back(), c.note);
        if (std::string(c.label) != "callbacks") {
            EXPECT_NE(std::find(stopped.console.begin(), stopped.console.end(), failing.stepLine),
                      stopped.console.end());
        }
        const std::vector<std::string> steps = failing.Steps();
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[steps.size() - 3], c.lastStep);
        EXPECT_EQ(steps[steps.size() - 2], "SetHostCallbacks(null)");
        EXPECT_EQ(steps.back(), "Release");
        EXPECT_EQ(failing.frames.load(), 0);
    }
    std::filesystem::current_path(folder.path());
    hosttest::FakeLibrary missing(nullptr);
    ServerWindow window(missing, view);
    EXPECT_EQ(window.Start(false), ServerWindow::StartResult::kNoEngine);
    EXPECT_FALSE(view.notes.empty());
}

TEST_F(ServerWindowTest, TheResourceListTakesThirtyLinesOfAFortyLineFile) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "root" + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    folder.Write("resource.txt", lines);
    ServerWindow window(library, view);
    window.Start(false);
    ASSERT_EQ(manager.resources.size(), 32u);
    EXPECT_EQ(manager.resources[2], "root1");
    EXPECT_EQ(manager.resources[31], "root30");
}

TEST_F(ServerWindowTest, ACancelledStartUpWalkSavesAndQuitsUnasked) {
    view.input = {"cancel"};
    ServerWindow window(library, view);
    EXPECT_EQ(window.Start(true), ServerWindow::StartResult::kQuit);
    const std::vector<std::string> steps = manager.Steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "WriteConfigFile kestrane/server.cfg"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "HostGame"), steps.end());
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(steps.back(), "Release");
}

TEST_F(ServerWindowTest, CommandsSendKickChangeMapAndQuit) {
    ServerWindow window(library, view);
    window.Command("/quit");  // no engine: nothing is asked
    EXPECT_TRUE(window.QuitRequested());
    EXPECT_TRUE(view.questions.empty());

    ServerWindow running(library, view);
    running.Start(false);
    const size_t before = manager.Calls().size();
    running.Command("");
    EXPECT_EQ(manager.Calls().size(), before);  // an empty line sends nothing
    running.Command(std::string(119, 'x'));
    EXPECT_EQ(manager.Calls().back(), "Run " + std::string(119, 'x'));
    EXPECT_EQ(running.Console().Lines().back(), std::string(119, 'x'));
    // A longer line is not cut to a command of its own: its head could be
    // another command (here a kick of client 1 instead of 12).
    const size_t whole = manager.Calls().size();
    const std::string longLine = "say " + std::string(106, 'x') + ";r_kick 12";
    running.Command(longLine);
    EXPECT_EQ(manager.Calls().size(), whole);
    EXPECT_EQ(running.Console().Lines().back(), std::string(119, 'x'));
    EXPECT_EQ(view.notes.back(), "Command longer than 119 characters: not sent");

    const size_t unchosen = manager.Calls().size();
    running.Command("/changemap -1");
    EXPECT_EQ(manager.Calls().size(), unchosen) << "the game takes no -1";
    EXPECT_EQ(view.notes.back(), "No map chosen: the next map is the rotation's");
    running.Command("/changemap 12");
    EXPECT_EQ(manager.Calls().back(), "Run changemap 12");
    manager.Log("mark");
    running.Command("/changemap 11 ");
    EXPECT_EQ(manager.Calls().back(), "Run changemap 11") << "a blank after the row";
    const size_t listed = manager.Calls().size();
    running.Command("/changemap 13");  // no such row
    running.Command("/kick 4");        // no such player
    EXPECT_EQ(manager.Calls().size(), listed);

    manager.Log("frame guard");
    view.yes = false;
    running.Command("/quit");
    EXPECT_EQ(view.questions, (std::vector<std::string>{"Are you sure you want to quit?"}));
    EXPECT_FALSE(running.QuitRequested());
    view.yes = true;
    running.Command("/quit");
    EXPECT_TRUE(running.QuitRequested());
}

// The game reloads the settings file at every world start: what the running
// server was given from the settings pages must be in the file by then.
TEST_F(ServerWindowTest, SettingsChangedWhileRunningAreWrittenToTheFile) {
    struct Case {
        const char* label;
        std::vector<std::string> input;
    };
    const Case cases[] = {
        {"ok", {"next", "20", "ok"}},
        {"apply, then cancel", {"next", "20", "apply", "cancel"}},
        {"input ends", {"next", "20", "apply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        hosttest::FakeManager running;
        hosttest::FakeLibrary runningLibrary(&running);
        ServerWindow window(runningLibrary, view);
        ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
        running.ClearCalls();
        view.input.assign(c.input.begin(), c.input.end());
        window.Command("/settings");
        const std::vector<std::string> calls = running.Calls();
        const auto changed = std::find(calls.begin(), calls.end(), "Run timelimit 20");
        ASSERT_NE(changed, calls.end());
        EXPECT_TRUE(std::find(changed, calls.end(), "WriteConfigFile kestrane/server.cfg") != calls.end())
            << "the next world start would reload the old value";
        window.Shutdown();
    }
}

// A start that stopped (here the hosting failed) leaves the window without an
// engine: the settings walk has no values to show and nowhere to store them.
TEST_F(ServerWindowTest, WithoutAnEngineTheSettingsAreNotWalked) {
    manager.hostResult = 0;
    ServerWindow window(library, view);
    ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kStopped);
    const size_t calls = manager.Calls().size();
    view.input = {"ok"};
    window.Command("/settings");
    EXPECT_TRUE(view.prompts.empty());
    EXPECT_EQ(view.input.size(), 1u) << "no line was read";
    EXPECT_EQ(view.notes.back(), "No server is running: there are no settings to change");
    EXPECT_EQ(std::count_if(view.console.begin(), view.console.end(),
                            [](const std::string& line) { return line.find("could not be written") != std::string::npos; }),
              0);
    EXPECT_EQ(manager.Calls().size(), calls);
}

// A settings file that cannot be written is said on the console, once while
// the saves go on failing: the next world start reloads its older values.
TEST_F(ServerWindowTest, ASettingsFileThatCannotBeWrittenIsSaidOnce) {
    const std::string said = "The settings could not be written to \"kestrane/server.cfg\": "
                             "the next world start reads its older values";
    const auto count = [&] { return std::count(view.console.begin(), view.console.end(), said); };
    manager.writeResult = 1;
    view.input = {"ok"};
    ServerWindow window(library, view);
    ASSERT_EQ(window.Start(true), ServerWindow::StartResult::kRunning);
    EXPECT_EQ(count(), 1);
    view.input = {"next", "20", "next", "ok"};  // several steps, each saved
    window.Command("/settings");
    EXPECT_EQ(count(), 1);
    manager.writeResult = 0;
    view.input = {"ok"};
    window.Command("/settings");
    manager.writeResult = 1;
    view.input = {"ok"};
    window.Command("/settings");
    EXPECT_EQ(count(), 2);
    window.Shutdown();
}

// A world that starts while the pages are still being walked reloads the file:
// each page's values must be in it once the page has stored them.
TEST_F(ServerWindowTest, EachPageStepIsInTheFileBeforeTheNextWorldStart) {
    ServerWindow window(library, view);
    ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
    // The Rules page's first line stands for a world start after the Server page.
    manager.onConsole = [this](const char* line) {
        if (std::string(line).rfind("maxplayers ", 0) == 0) manager.store.vars = manager.written;
    };
    view.input = {"Renamed Server", "next", "20", "ok"};
    window.Command("/settings");
    manager.onConsole = nullptr;
    EXPECT_EQ(manager.written["servername"], "Renamed Server");
    EXPECT_EQ(manager.written["timelimit"], "20");
    window.Shutdown();
}

// A rotation count the console set while the server runs (a raw "nummaps"
// line, a remote administrator) is the one /changemap lists and the
// rotation editor opens with; before, both kept the start-up count, and the
// editor's OK wrote it back over the console's.
TEST_F(ServerWindowTest, TheRotationCountSetOnTheConsoleIsTheOneListedAndKept) {
    for (const bool walkFirst : {true, false}) {
        SCOPED_TRACE(walkFirst ? "the walk first" : "/changemap first");
        hosttest::FakeManager running;
        hosttest::FakeLibrary runningLibrary(&running);
        hosttest::RecordingView shown;
        ServerWindow window(runningLibrary, shown);
        ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
        window.Command("nummaps 2");
        // Rules page: six fields kept, then the rotation editor, applied unchanged
        // (but for a row that names no map, which it leaves out).
        const auto walk = [&](const std::string& count) {
            shown.input = {"next", "", "", "", "", "", "", "e", "ok", "ok"};
            running.ClearCalls();
            window.Command("/settings");
            const std::vector<std::string> calls = running.Calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), "Run nummaps " + count), calls.end());
            EXPECT_EQ(std::find(calls.begin(), calls.end(), "Run nummaps 13"), calls.end());
            EXPECT_EQ(running.written["nummaps"], count);
        };
        if (walkFirst) walk("2");
        shown.notes.clear();
        window.Command("/changemap");
        EXPECT_EQ(shown.notes, (std::vector<std::string>{"Map rotation (/changemap <row>; -1 for none):",
                                                         "  0. worlds/antarctica", "  1. worlds/argentina"}));
        const size_t before = running.Calls().size();
        window.Command("/changemap 5");
        EXPECT_EQ(running.Calls().size(), before) << "row 5 is no longer in the rotation";
        // A row whose map variable is empty names no map: the game would not take it.
        window.Command("map1 \"\"");
        const size_t unnamed = running.Calls().size();
        window.Command("/changemap 1");
        EXPECT_EQ(running.Calls().size(), unnamed);
        EXPECT_EQ(shown.notes.back(), "Row 1 of the rotation names no map (see /changemap)");
        if (!walkFirst) walk("1");
        window.Shutdown();
    }
}

TEST_F(ServerWindowTest, HostTextsBecomePlayerRowsAndKicksGoByClientId) {
    ServerWindow window(library, view);
    window.Start(false);
    std::atomic<bool> sent{false};
    manager.SetOnFrame([&]() -> int32_t {
        if (!sent.exchange(true)) {
            manager.callbacks.gameMessage("\x01\n4\n");
            manager.callbacks.gameMessage("\x03\n4\nAlpha\n1074\n2359\n-1\n");
            manager.callbacks.consoleText("from the engine");
        }
        return 1;
    });
    ASSERT_TRUE(WaitFor([&] {
        window.Refresh();
        return !view.rows.empty();
    }));
    EXPECT_EQ(view.rows[0], (PlayerRow{4, "Alpha", "Blue", "Commando", "50", "00m:00s"}));
    EXPECT_EQ(view.changes.front(), "Player 4 joined: Alpha");
    EXPECT_NE(std::find(view.console.begin(), view.console.end(), "from the engine"), view.console.end());
    window.Command("/kick 4");
    EXPECT_EQ(manager.Calls().back(), "KickClient 4");
    // Blanks after the id (a pasted line, a tab) name the same player.
    for (const char* line : {"/kick 4 ", "/kick\t4\t", "/KICK 4  "}) {
        SCOPED_TRACE(line);
        manager.Log("mark");
        window.Command(line);
        EXPECT_EQ(manager.Calls().back(), "KickClient 4");
    }
    // Gone since the list was shown: the kick is said to have failed.
    const size_t notes = view.notes.size();
    manager.kickResult = 1;
    window.Command("/kick 4");
    EXPECT_EQ(manager.Calls().back(), "KickClient 4");
    ASSERT_EQ(view.notes.size(), notes + 1);
    EXPECT_EQ(view.notes.back(), "Player 4 was not kicked: the server has no client of that id");
    window.Shutdown();
}

// The settings walk waits for the operator on the main thread: the console
// and the player list keep coming meanwhile, and a quit of the game ends the
// walk instead of waiting for it.
TEST_F(ServerWindowTest, TheWindowRefreshesWhileAPromptWaits) {
    struct Case {
        const char* label;
        const char* text;  // a host text the next frame delivers
        size_t promptsLeft;  // walk lines not taken
    };
    const Case cases[] = {
        {"a join and a console line", "\x01\n4\n", 0},
        {"the game quits", "\x07\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        hosttest::FakeManager running;
        hosttest::FakeLibrary runningLibrary(&running);
        hosttest::RecordingView waiting;
        ServerWindow window(runningLibrary, waiting);
        ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
        std::atomic<bool> sent{false};
        running.SetOnFrame([&]() -> int32_t {
            if (!sent.exchange(true)) {
                running.callbacks.gameMessage(c.text);
                running.callbacks.consoleText("while the walk waits");
            }
            return 1;
        });
        ASSERT_TRUE(WaitFor([&] { return sent.load(); }));
        waiting.waitBeforeEachLine = true;
        waiting.input = {"next", "next", "next", "ok"};
        window.Command("/settings");
        EXPECT_EQ(waiting.input.size(), c.promptsLeft);
        EXPECT_NE(std::find(waiting.console.begin(), waiting.console.end(), "while the walk waits"),
                  waiting.console.end());
        if (c.promptsLeft == 0) {
            EXPECT_EQ(waiting.changes, std::vector<std::string>{"Player 4 joined: NEWPLAYER"});
        }
        window.Shutdown();
    }
}

// The engine's frames end while the settings walk waits: the refresh shuts the
// binding down, and with it goes every setting; the walk ends and says so
// instead of taking values that reach nothing.
TEST_F(ServerWindowTest, TheSettingsWalkEndsWhenTheServerStopsUnderIt) {
    ServerWindow window(library, view);
    ASSERT_EQ(window.Start(false), ServerWindow::StartResult::kRunning);
    manager.SetOnFrame([] { return 0; });
    ASSERT_TRUE(WaitFor([&] { return window.FramesEnded(); }));
    view.waitBeforeEachLine = true;
    view.input = {"next", "20", "next", "ok"};
    window.Command("/settings");
    EXPECT_FALSE(window.EngineLoaded());
    EXPECT_EQ(view.input.size(), 4u) << "no line was taken for a stopped server";
    EXPECT_EQ(std::count_if(view.console.begin(), view.console.end(),
                            [](const std::string& line) { return line.find("could not be written") != std::string::npos; }),
              0);
    EXPECT_EQ(view.notes.back(), "The server stopped: the settings walk ends");
}

TEST_F(ServerWindowTest, QuitDuringASlowFrameJoinsBeforeTheRelease) {
    ServerWindow window(library, view);
    std::atomic<bool> inFrame{false};
    manager.SetOnFrame([&]() -> int32_t {
        inFrame.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        manager.Log("frame end");
        return 1;
    });
    window.Start(false);
    inFrame.store(false);  // a frame that begins once start-up made its last call
    ASSERT_TRUE(WaitFor([&] { return inFrame.load(); }));
    window.Shutdown();
    const std::vector<std::string> calls = manager.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], "frame end");
    EXPECT_EQ(calls.back(), "Release");
}

TEST_F(ServerWindowTest, CallbacksInsideEngineCallsTakeNoLock) {
    ServerWindow window(library, view);
    window.Start(false);
    // Type 7 inside a frame: a quit request that wakes the main loop.
    manager.SetOnFrame([&]() -> int32_t {
        manager.callbacks.gameMessage("\x07\n");
        return 1;
    });
    ASSERT_TRUE(WaitFor([&] { return window.QuitRequested(); }));
    char byte = 0;
    EXPECT_EQ(read(window.WakeFd(), &byte, 1), 1);
    manager.SetOnFrame(nullptr);
    // A console line printed inside RunConsoleString.
    manager.onConsole = [&](const char* line) { manager.callbacks.consoleText((std::string("echo ") + line).c_str()); };
    window.Command("status");
    window.Refresh();
    EXPECT_EQ(view.console.back(), "echo status");
    // The end of the engine's frames: the next refresh shuts the binding down,
    // shows the last frame's lines and says the server stopped, once.
    manager.SetOnFrame([&] {
        manager.callbacks.consoleText("last words");
        return 0;
    });
    ASSERT_TRUE(WaitFor([&] { return window.FramesEnded(); }));
    view.notes.clear();
    window.Refresh();
    window.Refresh();
    EXPECT_FALSE(window.EngineLoaded());
    EXPECT_EQ(view.console.back(), "last words");
    EXPECT_EQ(view.notes, std::vector<std::string>{"The engine ended the server's frames: the server stops"});
}

}  // namespace
