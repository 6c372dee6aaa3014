#include "serverhost/server_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cctype>
#include <deque>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/os_strings.h"
#include "serverhost/map_rotation.h"
#include "serverhost/settings_pages.h"

namespace {

const auto kProgramStart = std::chrono::steady_clock::now();

// The game-data area's two free-item ids, which pass the purchase cash check.
constexpr uint32_t kFreeItemOffset = 176;
constexpr uint8_t kNoFreeItem = 255;

// The window the callbacks reach; one at a time.
std::atomic<ServerWindow*> g_window{nullptr};

int32_t GameMessageCallback(const char* text) {
    if (ServerWindow* window = g_window.load()) window->OnHostText(text);
    return 0;
}
int32_t ConsoleTextCallback(const char* text) {
    if (ServerWindow* window = g_window.load()) window->QueueConsoleLine(text);
    return 0;
}
int32_t ReturnZero2() { return 0; }
int32_t ReturnZero4Args(void*, void*, void*, void*) { return 0; }

const HostCallbacks kHostCallbacks{GameMessageCallback, ConsoleTextCallback, ReturnZero2, ReturnZero4Args};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void CopyText(char* out, size_t capacity, const std::string& text) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

bool ParseInt(const std::string& text, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

}  // namespace

uint64_t HostTickMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProgramStart).count());
}

double HostSeconds() { return static_cast<double>(HostTickMs()) * 0.001; }

void RunFramePeriod(const std::atomic<bool>& running, const std::function<void()>& frame) {
    uint64_t start = HostTickMs();
    while (running.load()) {
        frame();
        const uint64_t end = HostTickMs();
        const uint32_t sleep = FrameSleepMs(start, end);
        if (sleep) std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
        start = NextFrameStart(end, sleep, HostTickMs());
    }
}

ServerWindow::ServerWindow(EngineLibrary& library, HostView& view)
    : m_library(library),
      m_view(view),
      m_port(m_engine, [this](const char* text) { PrintConsole(text); }),
      m_options(m_port) {
    if (pipe(m_wake) == 0) {
        for (int fd : m_wake) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        m_wake[0] = m_wake[1] = -1;
    }
    UTIL_BindHostEngine(&m_engine);
    g_window.store(this);
    // The settings walk, the rotation editor and the quit question wait for
    // input on the main thread: the window refreshes meanwhile, and a quit
    // of the game ends the wait.
    m_view.SetWaitWork([this] {
        Refresh();
        // A walk of the running server's settings ends with the server.
        return !m_quitRequested.load() && !(m_walkingServerSettings && !m_engine.Loaded());
    });
}

ServerWindow::~ServerWindow() {
    m_view.SetWaitWork(nullptr);
    Shutdown();
    g_window.store(nullptr);
    UTIL_BindHostEngine(nullptr);
    for (int fd : m_wake)
        if (fd >= 0) close(fd);
}

void ServerWindow::Wake() {
    if (m_wake[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
}

void ServerWindow::DrainWake() {
    char buffer[64];
    while (m_wake[0] >= 0 && read(m_wake[0], buffer, sizeof(buffer)) > 0) {
    }
}

void ServerWindow::RequestQuit() {
    m_quitRequested.store(true);
    Wake();
}

// ---------------------------------------------------------------------------
// Start-up

ServerWindow::StartResult ServerWindow::Start(bool showSettings) {
    m_startFailed = false;
    m_view.SetTitle("Kestrane Server");
    if (!LoadEngine()) return StartResult::kNoEngine;
    // A step that fails says so (after the lines the engine printed, which
    // the shutdown would drop): without a word the host would sit there
    // looking as if it served.
    const auto stop = [this](const std::string& why) {
        m_startFailed = true;
        for (const std::string& line : TakeConsoleLines()) PrintConsole(line);
        if (!why.empty()) m_view.Note(why + ": the server stops");
        Shutdown();
        return StartResult::kStopped;
    };
    if (m_engine.Call(-1, [](ServerManager& m) { return m.SetHostCallbacks(&kHostCallbacks); }) != 0)
        return stop("The engine refused the host's callbacks");
    if (!RegisterResources()) return stop("The engine refused the resource list");
    if (!LoadStringLibrary())
        return stop(std::string("The string library \"") + kStringLibraryFile + "\" could not be loaded");
    m_options.InitHostOptions();
    m_options.Load();
    if (showSettings) {
        if (WalkSettings(m_view, m_options, [this] { EditRotation(); }) != WalkResult::kOk) {
            SaveSettings();
            m_confirmOnClose = false;
            Shutdown();
            return StartResult::kQuit;
        }
    }
    SaveSettings();
    if (!SelectNetworkService()) return stop("The engine's network services could not be read");
    m_motd.clear();  // string 104 is not in the table
    if (!StartGame()) return stop("");  // said by StartGame
    // The game is asked for news before the first frame: a client the engine
    // adds in that frame (one that waited while the world loaded) would be
    // told to nobody, and the player lists would name an id the host lacks.
    bool threadStarted = false;
    {
        HostEngine::Hold hold(m_engine);
        threadStarted = StartFrameThread();
        if (threadStarted) m_engine.Do([](ServerManager& m) { m.SendToGameServer("\x01\n"); });
    }
    if (!threadStarted) return stop("The frame thread could not be started");
    return StartResult::kRunning;
}

bool ServerWindow::LoadEngine() {
    std::string error;
    ServerManager* manager = m_library.Obtain(&error);
    if (!manager) {
        m_view.Note("The engine's server library could not be loaded: " + error);
        return false;
    }
    m_stop.store(false);
    m_engine.Attach(manager);
    int32_t major = 0, minor = 0, build = 0;
    m_engine.Do([&](ServerManager& m) { m.GetVersion(&major, &minor, &build); });
    char title[96];
    std::snprintf(title, sizeof(title), "%s %d.%d.%d", "Kestrane Server", major, minor, build);
    m_view.SetTitle(title);
    return true;
}

bool ServerWindow::RegisterResources() {
    std::vector<std::string> entries = {"kestrane", "kestrane.rez"};
    std::ifstream file(kResourceListFile, std::ios::binary);
    std::string line;
    while (file && std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        entries.push_back(line);
    }
    if (entries.size() > static_cast<size_t>(kMaxResourceEntries)) entries.resize(kMaxResourceEntries);
    std::vector<const char*> texts;
    for (const std::string& entry : entries) texts.push_back(entry.c_str());
    return m_engine.Call(0, [&](ServerManager& m) {
        return m.SetResourceList(texts.data(), static_cast<int32_t>(texts.size()));
    }) != 0;
}

bool ServerWindow::LoadStringLibrary() {
    m_strings.clear();
    std::vector<std::string> problems;
    if (!os::LoadStringTable(kStringLibraryFile, &m_strings, &problems)) return false;  // said by the start
    for (const std::string& problem : problems) m_view.Note(problem);
    return true;
}

bool ServerWindow::SelectNetworkService() {
    return m_engine.Call(false, [](ServerManager& m) {
        m.InitNetworking(nullptr, 0);
        NetService* list = nullptr;
        if (!m.GetNetServices(&list)) return false;
        for (NetService* service = list; service; service = service->m_pNext) {
            if (std::strcmp(service->m_Name, kNetServiceName) == 0) {
                m.SelectNetService(service->m_Id);
                break;
            }
        }
        return m.FreeNetServices(list) == 1;
    });
}

bool ServerWindow::StartGame() {
    HostInfo info;
    info.m_MaxPlayers = m_options.m_MaxPlayers;
    CopyText(info.m_Motd, sizeof(info.m_Motd), m_motd);

    const char* first = m_options.GetMap(0);
    const std::string world = Lower(first ? first : "");
    StartGameRequest request;
    request.m_Type = START_GAME_HOST;
    CopyText(request.m_WorldName, sizeof(request.m_WorldName), world);
    // The game-data area: the world name twice, then zeros, but for the two
    // free items at its end, which name none (a zero would be gun 0).
    uint8_t area[kHostGameDataSize] = {};
    for (uint32_t offset : {0u, kHostGameDataNameSize})
        CopyText(reinterpret_cast<char*>(area + offset), kHostGameDataNameSize, world);
    area[kFreeItemOffset] = area[kFreeItemOffset + 1] = kNoFreeItem;
    request.m_pGameData = area;
    request.m_GameDataSize = kHostGameDataSize;

    bool hosted = false;
    const bool started = m_engine.Call(false, [&](ServerManager& m) {
        if (m.HostGame(&info) == 0) return false;
        hosted = true;
        return m.StartWorld(&request) == 0;
    });
    if (started) return true;
    // A server with no game or no world serves nothing: the engine's reason is shown, and the start stops.
    for (const std::string& line : TakeConsoleLines()) PrintConsole(line);
    if (!hosted)
        m_view.Note("The engine could not host the game: the server stops");
    else
        m_view.Note(world.empty() ? std::string("The map rotation names no first map: the server stops")
                                  : "The rotation's first map \"" + world + "\" could not be started: the server stops");
    return false;
}

std::deque<std::string> ServerWindow::TakeConsoleLines() {
    std::deque<std::string> lines;
    std::lock_guard<HostLock> hold(m_lock);
    lines.swap(m_records.console);
    return lines;
}

bool ServerWindow::StartFrameThread() {
    m_frameRunning.store(true);
    try {
        m_frameThread = std::thread([this] {
            RunFramePeriod(m_frameRunning, [this] {
                m_engine.Do([this](ServerManager& m) {
                    if (m_stop.load()) return;
                    m_rate.Record(HostSeconds());
                    if (m.RunFrame(0) == 0) {
                        m_stop.store(true);
                        Wake();
                    }
                });
            });
        });
    } catch (const std::system_error&) {
        m_frameRunning.store(false);
        return false;
    }
    return true;
}

// The frame thread is joined before the interface goes, so no frame can be
// inside the engine when it is released.
void ServerWindow::Shutdown() {
    m_frameRunning.store(false);
    if (m_frameThread.joinable()) m_frameThread.join();
    m_strings.clear();
    if (ServerManager* manager = m_engine.Detach()) m_library.Release(manager);
    std::lock_guard<HostLock> hold(m_lock);
    m_records.Clear();
}

// ---------------------------------------------------------------------------
// Host callbacks: inside an engine call, which holds the lock.

void ServerWindow::OnHostText(const char* text) {
    assert(m_lock.HeldHere());
    if (ReadHostText(text, HostSeconds(), &m_records) == HostTextResult::kQuit) RequestQuit();
}

void ServerWindow::QueueConsoleLine(const char* text) {
    assert(m_lock.HeldHere());
    if (text) m_records.QueueConsoleLine(text);
}

// ---------------------------------------------------------------------------
// Refresh

std::string ServerWindow::StringText(int32_t id) const {
    auto it = m_strings.find(id);
    return it == m_strings.end() ? std::string() : it->second;
}

void ServerWindow::Refresh() {
    bool changed = false;
    std::deque<std::string> lines;
    std::vector<PlayerRecord> records;
    uint64_t dropped = 0;
    // The last frame's console lines are taken before the shutdown empties the queue.
    bool ended = false;
    if (m_stop.load() && m_engine.Loaded()) {
        lines = TakeConsoleLines();
        Shutdown();
        ended = true;
    }
    {
        std::lock_guard<HostLock> hold(m_lock);
        changed = m_records.playersChanged;
        m_records.playersChanged = false;
        for (std::string& line : m_records.console) lines.push_back(std::move(line));
        m_records.console.clear();
        dropped = m_records.droppedConsoleLines;
        m_records.droppedConsoleLines = 0;
        for (const auto& entry : m_records.players) records.push_back(entry.second);
    }

    std::vector<PlayerRow> rows(records.size());
    std::vector<std::string> changes;
    const double now = HostSeconds();
    for (size_t i = 0; i < records.size(); ++i) {
        const PlayerRecord& record = records[i];
        PlayerRow& row = rows[i];
        const PlayerRow* old = i < m_rows.size() ? &m_rows[i] : nullptr;
        if (changed || !old) {
            row.clientId = record.clientId;
            row.name = record.name;
            row.team = StringText(record.team);
            row.specialty = StringText(record.specialty);
        } else {
            row.clientId = old->clientId;
            row.name = old->name;
            row.team = old->team;
            row.specialty = old->specialty;
        }
        float ping = 0.0f;
        const uint32_t id = static_cast<uint32_t>(record.clientId);
        m_engine.Do([&](ServerManager& m) { m.GetClientPing(id, &ping); });
        row.ping = std::to_string(static_cast<int>(ping * 1000.0f));
        row.time = FormatTimeSpan(static_cast<int64_t>(now - record.joinTime));
    }
    if (changed) {
        auto find = [](const std::vector<PlayerRow>& list, int32_t id) -> const PlayerRow* {
            for (const PlayerRow& row : list)
                if (row.clientId == id) return &row;
            return nullptr;
        };
        for (const PlayerRow& row : rows) {
            const PlayerRow* before = find(m_rows, row.clientId);
            if (!before)
                changes.push_back("Player " + std::to_string(row.clientId) + " joined: " + row.name);
            else if (before->name != row.name || before->team != row.team || before->specialty != row.specialty)
                changes.push_back("Player " + std::to_string(row.clientId) + ": " + row.name + ", " +
                                  (row.team.empty() ? "-" : row.team) + ", " +
                                  (row.specialty.empty() ? "-" : row.specialty));
        }
        for (const PlayerRow& row : m_rows)
            if (!find(rows, row.clientId))
                changes.push_back("Player " + std::to_string(row.clientId) + " left: " + row.name);
    }
    if (changed || rows.size() != m_rows.size()) m_view.PlayerRows(rows, changes);
    m_rows = std::move(rows);

    float sent = 0.0f, received = 0.0f;
    m_engine.Do([&](ServerManager& m) { m.GetTrafficFigures(&sent, &received); });
    m_view.Rate(static_cast<int>(m_rate.Rate()));

    if (dropped) PrintConsole("(" + std::to_string(dropped) + " console lines dropped)");
    for (const std::string& line : lines) PrintConsole(line);
    // Without a word the host would sit there looking as if it served.
    if (ended) m_view.Note("The engine ended the server's frames: the server stops");
}

void ServerWindow::PrintConsole(const std::string& text) {
    std::string shown;
    if (m_console.Print(text, &shown)) m_view.ConsoleLine(shown);
}

// ---------------------------------------------------------------------------
// Commands

void ServerWindow::Command(const std::string& line) {
    if (line.empty() || line[0] != '/') {
        Send(line);
        return;
    }
    std::istringstream words(line.substr(1));
    std::string command, argument;
    words >> command;
    std::getline(words >> std::ws, argument);
    // Blanks after the argument are no part of an id or a row.
    while (!argument.empty() && std::isspace(static_cast<unsigned char>(argument.back()))) argument.pop_back();
    command = Lower(command);
    if (command == "players") ShowPlayers();
    else if (command == "rate") m_view.Note("Update Rate: " + std::to_string(static_cast<int>(m_rate.Rate())));
    else if (command == "kick") Kick(argument);
    else if (command == "changemap") ChangeMap(argument);
    else if (command == "settings") Settings();
    else if (command == "about") About();
    else if (command == "quit") {
        if (ConfirmQuit()) RequestQuit();
    } else {
        m_view.Note("Commands: /players, /rate, /kick <id>, /changemap [row], /settings, /about, /quit; "
                    "any other line goes to the server console");
    }
}

void ServerWindow::Send(const std::string& text) {
    if (!m_engine.Loaded() || text.empty()) return;
    // Cut, the line's head could be another command than the one typed.
    if (text.size() > kCommandChars) {
        m_view.Note("Command longer than " + std::to_string(kCommandChars) + " characters: not sent");
        return;
    }
    const std::string& command = text;
    PrintConsole(command);
    m_engine.Do([&](ServerManager& m) { m.RunConsoleString(command.c_str()); });
}

void ServerWindow::ShowPlayers() {
    m_view.Note("ID  Name                            Team                  Specialty             Ping  Time");
    for (const PlayerRow& row : m_rows) {
        char text[256];
        std::snprintf(text, sizeof(text), "%-3d %-31s %-21s %-21s %-5s %s", row.clientId, row.name.c_str(),
                      row.team.c_str(), row.specialty.c_str(), row.ping.c_str(), row.time.c_str());
        m_view.Note(text);
    }
}

void ServerWindow::Kick(const std::string& argument) {
    long id = 0;
    if (!m_engine.Loaded()) return;
    bool listed = false;
    if (ParseInt(argument, &id))
        for (const PlayerRow& row : m_rows) listed = listed || row.clientId == id;
    if (!listed) {
        m_view.Note("No player with the id \"" + argument + "\" is listed (see /players)");
        return;
    }
    // The player may have left since the list was shown.
    int32_t result = 0;
    m_engine.Do([&](ServerManager& m) { result = m.KickClient(static_cast<uint32_t>(id)); });
    if (result != 0)
        m_view.Note("Player " + std::to_string(id) + " was not kicked: the server has no client of that id");
}

void ServerWindow::ChangeMap(const std::string& argument) {
    if (!m_engine.Loaded()) return;
    // The console may have set another count since the load.
    m_options.ReadMapCount();
    const std::vector<std::string> entries = RotationEntries(m_options);
    if (argument.empty()) {
        m_view.Note("Map rotation (/changemap <row>; -1 for none):");
        for (size_t i = 0; i < entries.size(); ++i) m_view.Note("  " + std::to_string(i) + ". " + entries[i]);
        return;
    }
    long row = 0;
    if (!ParseInt(argument, &row) || row < -1 || row >= static_cast<long>(entries.size())) {
        m_view.Note("No row \"" + argument + "\" in the rotation (see /changemap)");
        return;
    }
    // The game takes rows only: "none" keeps the map the rotation plays next.
    if (row == -1) {
        m_view.Note("No map chosen: the next map is the rotation's");
        return;
    }
    // The game takes no row that names no map: said here, not left unanswered.
    if (entries[static_cast<size_t>(row)].empty()) {
        m_view.Note("Row " + std::to_string(row) + " of the rotation names no map (see /changemap)");
        return;
    }
    const std::string line = ChangeMapLine(static_cast<int>(row));
    m_engine.Do([&](ServerManager& m) { m.RunConsoleString(line.c_str()); });
}

void ServerWindow::Settings() {
    if (!m_view.Interactive()) {
        m_view.Note("The settings need a terminal");
        return;
    }
    // The settings live in the engine's console variables, gone with it.
    if (!m_engine.Loaded()) {
        m_view.Note("No server is running: there are no settings to change");
        return;
    }
    // The pages hand their values to the running server at once, and the game
    // reloads the settings file at every world start: the file keeps up.
    m_walkingServerSettings = true;
    WalkSettings(m_view, m_options, [this] { EditRotation(); },
                 [this](const std::function<bool()>& step) { return RunStoreStep(step); });
    m_walkingServerSettings = false;
    // The refresh meanwhile shut down the binding of a server whose frames ended.
    if (!m_engine.Loaded()) {
        m_view.Note("The server stopped: the settings walk ends");
        return;
    }
    SaveSettings();
}

// No frame, and so no world start reloading the file, comes between a step's
// values and their save.
bool ServerWindow::RunStoreStep(const std::function<bool()>& step) {
    if (!m_frameRunning.load()) return step();
    HostEngine::Hold hold(m_engine);
    const bool stored = step();
    if (stored) SaveSettings();
    return stored;
}

// The game reloads the file at every world start, so a save that fails loses
// what the pages stored: said once, until a save works again.
void ServerWindow::SaveSettings() {
    const bool saved = m_options.Save();
    if (!saved && !m_saveFailed)
        PrintConsole(std::string("The settings could not be written to \"") + kServerConfigFile +
                     "\": the next world start reads its older values");
    m_saveFailed = !saved;
}

void ServerWindow::EditRotation() {
    std::vector<std::string> worlds;
    m_engine.Do([&](ServerManager& m) {
        FileEntry* list = m.GetFileList("worlds");
        worlds = FindWorlds(list);
        if (list) m.FreeFileList(list);
    });
    MapRotationModel model;
    model.Open(std::move(worlds), m_options);
    ::EditRotation(m_view, model, m_options,
                   [this](const std::function<bool()>& step) { return RunStoreStep(step); });
}

void ServerWindow::About() {
    int32_t major = 0, minor = 0, build = 0;
    m_engine.Do([&](ServerManager& m) { m.GetVersion(&major, &minor, &build); });
    char text[64];
    std::snprintf(text, sizeof(text), "Version %d.%d.%d", major, minor, build);
    m_view.Note("About Kestrane Server");
    m_view.Note(text);
}

bool ServerWindow::ConfirmQuit() {
    if (!m_confirmOnClose || !m_engine.Loaded() || !m_view.Interactive()) return true;
    return m_view.AskYesNo("Are you sure you want to quit?");
}
