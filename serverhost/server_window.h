// The host core without a user interface: the engine binding and its start-up
// steps, the frame thread, the host texts, the player list, the console and
// the commands. The main thread calls Refresh every 100 ms and hands it the
// command lines; the frame thread only runs frames.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/server_options.h"
#include "serverhost/host_console.h"
#include "serverhost/host_engine.h"
#include "serverhost/host_lock.h"
#include "serverhost/host_records.h"
#include "serverhost/host_view.h"

constexpr int kMaxResourceEntries = 32;
constexpr const char* kResourceListFile = "resource.txt";
constexpr const char* kStringLibraryFile = "kestrane/cres.dll";
constexpr const char* kNetServiceName = "Internet TCP/IP";

// Runs `frame` every 33 ms while `running` holds, by the sleep rule.
void RunFramePeriod(const std::atomic<bool>& running, const std::function<void()>& frame);
// Milliseconds of a steady clock, and seconds since the program started.
uint64_t HostTickMs();
double HostSeconds();

class ServerWindow {
public:
    enum class StartResult {
        kRunning,   // the frame thread runs
        kStopped,   // a step failed: the binding is shut down, the program may stay
        kQuit,      // the start-up settings were cancelled: saved, the program ends
        kNoEngine,  // the engine's server library could not be obtained
    };

    ServerWindow(EngineLibrary& library, HostView& view);
    ~ServerWindow();
    ServerWindow(const ServerWindow&) = delete;
    ServerWindow& operator=(const ServerWindow&) = delete;

    StartResult Start(bool showSettings);
    // The 100 ms refresh: shuts the binding down once the frames ended, then
    // the player rows, the console lines and the rate.
    void Refresh();
    // A line of the command field: "/..." commands, anything else is sent.
    void Command(const std::string& line);
    void Shutdown();

    // Set by the game module's type 7 and by "/quit": the main loop ends.
    bool QuitRequested() const { return m_quitRequested.load(); }
    void RequestQuit();
    // The read end of the self-pipe that wakes the main loop (-1 when none).
    int WakeFd() const { return m_wake[0]; }
    void DrainWake();
    bool EngineLoaded() const { return m_engine.Loaded(); }
    bool FramesEnded() const { return m_stop.load(); }
    bool StartFailed() const { return m_startFailed; }
    float UpdateRate() const { return m_rate.Rate(); }
    ServerOptions& Options() { return m_options; }
    const Scrollback& Console() const { return m_console; }

    // The host callbacks' work (they run inside an engine call, lock held).
    void OnHostText(const char* text);
    void QueueConsoleLine(const char* text);
    void PrintConsole(const std::string& text);

private:
    bool LoadEngine();
    bool RegisterResources();
    bool LoadStringLibrary();
    bool SelectNetworkService();
    bool StartGame();
    // The console lines the engine queued, taken under the lock.
    std::deque<std::string> TakeConsoleLines();
    bool StartFrameThread();
    void Send(const std::string& text);
    void Kick(const std::string& argument);
    void ChangeMap(const std::string& argument);
    void Settings();
    void EditRotation();
    bool RunStoreStep(const std::function<bool()>& step);
    void SaveSettings();
    void About();
    bool ConfirmQuit();
    void ShowPlayers();
    std::string StringText(int32_t id) const;
    void Wake();

    EngineLibrary& m_library;
    HostView& m_view;
    HostLock m_lock;
    HostEngine m_engine{m_lock};
    HostConsolePort m_port;
    ServerOptions m_options;
    HostRecords m_records;  // guarded by the lock
    std::map<int32_t, std::string> m_strings;
    std::string m_motd;
    Scrollback m_console;
    FrameRateRing m_rate;
    std::vector<PlayerRow> m_rows;
    std::thread m_frameThread;
    std::atomic<bool> m_frameRunning{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_quitRequested{false};
    bool m_confirmOnClose = true;
    bool m_startFailed = false;
    bool m_saveFailed = false;  // the last save of the settings file failed
    bool m_walkingServerSettings = false;  // /settings is walking the running server's pages
    int m_wake[2] = {-1, -1};
};
