// The stand-in engine's server library for the dedicated host: the
// server-manager interface over the stand-in server engine. Single-threaded:
// every callback runs inside the call that caused it. Its scripted clients are
// console commands, so a file of console lines plays a timed match.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/message_ids.h"
#include "platform/engine/module_export.h"
#include "platform/engine/server_manager.h"
#include "platform/os/os_files.h"
#include "platform/os/os_strings.h"
#include "platform/standin/standin.h"

namespace {

// Reported to the host by GetVersion.
constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 2;
constexpr int32_t kVersionBuild = 0;
constexpr const char* kObjectModuleVariable = "KN_OBJECT_MODULE";
constexpr const char* kObjectModuleFile = "object.so";
constexpr const char* kStringLibrary = "kestrane/cres.dll";
// Overrides the start record's game type (0-4) before the world starts.
constexpr const char* kGameTypeVariable = "KN_GAME_TYPE";
// Highest type ApplyGameTypeSetting accepts; the "(0-4)" in its message repeats this number as
// text.
constexpr long kLastGameType = 4;
// Byte offset of the 32-bit game type in the start record. ApplyGameTypeSetting writes bytes 164
// to 167 without a size check, so the record must be at least 168 bytes long.
constexpr size_t kGameTypeOffset = 164;
// Bounds of what a long run may pile up.
constexpr uint32_t kMaxClientsEver = 1024;
// Counts the lines still waiting in m_timed; a line that has run frees its place.
constexpr size_t kMaxTimedLines = 1024;
// Longest step in seconds that RunFrame passes on. After a pause of 3 s the game advances 0.5 s,
// so game time can fall behind the wall clock.
constexpr float kMaxFrameStep = 0.5f;

// Message ids of the scripted clients and of the match report.
constexpr uint8_t kClientJoined = 150, kTeamChange = 52, kClientState = 53, kSelectSpecialty = 146;
// Report decodes the ids on this line and the next out of the messages the server sent; ids it
// does not list print nothing.
constexpr uint8_t kRoundStart = 61, kRoundEnd = 63, kWorldReset = 65, kCashAdd = 98;
constexpr uint8_t kPlayerStatus = 147, kPlayerConnected = 152, kPlayerTeam = 155, kDeathNotice = 163;
// Compared with the DWord that follows the player index in a kDeathNotice message; another value
// there prints nothing.
constexpr uint32_t kAlive = 3;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char holds for bytes above 127.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class HostedServer;

// The engine with its host texts going to the host's callback.
class LibraryEngine final : public standin::ServerEngine {
public:
    explicit LibraryEngine(HostedServer& server) : m_server(server) {}
    // Passes the text straight to the host's gameMessage callback, inside the call. Null text is
    // refused with RESULT_BAD_PARAMS.
    EngineResult SendToServerApp(const char* text) override;

private:
    // The server owns this engine as a member, so the reference stays valid for the engine's whole
    // life.
    HostedServer& m_server;
};

// One client made by "client_join". It stays in m_clients after the engine has dropped it until
// RunFrame sweeps it out, so check IsClientLive before using the handle.
struct ScriptedClient {
    std::string name;
    ClientHandle handle = nullptr;
    uint32_t id = 0;
    // Stays -1 when the console line names no team; JoinMatch then sends it as 0xFFFFFFFF.
    int32_t team = -1;
    int32_t specialty = 0;
    // The player seen on the last frame. It is only compared, never followed, so it may point to
    // freed memory.
    void* player = nullptr;
    uint32_t level = 0;  // the level change its player was made for
};

// Storage behind one FileEntry given to the host. The entry's two name pointers point into the
// strings beside it, so the node must neither move nor die while the host holds the list.
struct FileListNode {
    FileEntry entry;
    std::string name, full;
};

// Success codes differ by method: SetResourceList, GetNetServices and HostGame return 1 on
// success, while StartWorld, RunConsoleString, KickClient and GetConsoleVar return 0. RunFrame
// returns 1 to go on and 0 once a quit has taken effect. Keep each as it is when changing a
// method.
class HostedServer final : public ServerManager {
public:
    HostedServer();
    ~HostedServer() override;

    int32_t SetHostCallbacks(const HostCallbacks* callbacks) override;
    int32_t SetResourceList(const char* const* roots, int32_t count) override;
    void InitNetworking(void*, uint32_t) override {}
    int32_t GetNetServices(NetService** list) override;
    void SelectNetService(uint32_t id) override { m_service = id; }
    int32_t FreeNetServices(NetService* list) override;
    int32_t HostGame(const HostInfo* info) override;
    int32_t StartWorld(const StartGameRequest* request) override;
    int32_t RunFrame(int32_t flags) override;
    void SendToGameServer(const char* text) override { m_engine.HostMessage(text); }
    int32_t RunConsoleString(const char* line) override;
    int32_t KickClient(uint32_t clientId) override;
    void GetVersion(int32_t* major, int32_t* minor, int32_t* build) override;
    void GetClientPing(uint32_t clientId, float* seconds) override;
    void GetTrafficFigures(float* sendRate, float* receiveRate) override;
    int32_t GetConsoleVar(const char* name, ConsoleVarHandle* out, int32_t create) override;
    void GetVarString(ConsoleVarHandle var, char* buffer, uint32_t size) override;
    float GetVarFloat(ConsoleVarHandle var) override { return m_engine.GetVarFloat(var); }
    void SetConsoleVarFlags(const char* name, uint32_t flags) override { m_engine.SetConsoleVarFlags(name, flags); }
    int32_t RunConfigFile(const char* fileName) override { return m_engine.RunConfigFile(fileName) == RESULT_OK ? 0 : 1; }
    int32_t WriteConfigFile(const char* fileName, uint32_t flags) override {
        return m_engine.WriteConfigFile(fileName, flags) == RESULT_OK ? 0 : 1;
    }
    FileEntry* GetFileList(const char* folder) override;
    void FreeFileList(FileEntry* list) override;

    // Does nothing while the host has set no callback, so text sent before SetHostCallbacks is
    // lost.
    void HostText(const char* text) {
        if (m_callbacks.gameMessage && text) m_callbacks.gameMessage(text);
    }
    // The pointer given to the callback is valid only during the call; a host that keeps the text
    // must copy it.
    void Print(const std::string& text) {
        if (m_callbacks.consoleText) m_callbacks.consoleText(text.c_str());
    }

private:
    bool LoadModule();
    void UnloadModule();
    bool LoadWorldFile(const std::string& world, const std::vector<uint8_t>& record);
    void ApplyGameTypeSetting(std::vector<uint8_t>* record);
    void RunLine(const std::string& line);
    void Join(const std::string& name, int32_t team, int32_t specialty);
    ScriptedClient* Find(const std::string& name);
    void Send(ScriptedClient& client, uint8_t id, const std::function<void(EngineMessage&)>& write);
    void JoinMatch(ScriptedClient& client);
    void Report();
    std::string NameOfIndex(uint8_t index) const;
    std::string NameOfClient(ClientHandle client) const;

    // Declared first, so it is destroyed after the other members, m_module included.
    LibraryEngine m_engine{*this};
    HostCallbacks m_callbacks;
    standin::ModuleLoader m_module;
    ServerShellBase* m_shell = nullptr;
    // Points into the loaded module, so it may be called only before m_module is closed.
    DestroyServerShellFn m_destroy = nullptr;
    // Set before the load is attempted, so a failed load is not tried again by a later StartWorld.
    bool m_moduleTried = false;
    uint32_t m_service = 0;
    int32_t m_maxPlayers = 0;
    bool m_quit = false;
    bool m_summaryPrinted = false;
    // False until the first live frame, which has no earlier time to measure from and so gets a
    // step of 0.
    bool m_clockStarted = false;
    std::chrono::steady_clock::time_point m_lastFrame;
    std::vector<ScriptedClient> m_clients;
    // Counts joins, not present clients, and also supplies their ids. It never goes down, so
    // dropping a client makes no room under kMaxClientsEver.
    uint32_t m_clientsEver = 0;
    // Waiting console lines keyed by absolute game time in seconds. Lines due at the same time run
    // in the order they were added, as a multimap keeps equal keys in insertion order.
    std::multimap<double, std::string> m_timed;
    // Player names by server index, learned from kPlayerConnected and kept between frames, since
    // later messages carry only the index.
    std::map<uint8_t, std::string> m_names;
    float m_sendRate = 0.0f;
    int m_roundEnds = 0;
    int m_errors = 0;
    // Keyed by the address of the entry inside the node, which is what the host hands back. The
    // unique_ptr keeps that address fixed while the map changes.
    std::map<const FileEntry*, std::unique_ptr<FileListNode>> m_fileNodes;
    std::vector<std::string> m_resourceRoots;
};

EngineResult LibraryEngine::SendToServerApp(const char* text) {
    if (!text) return RESULT_BAD_PARAMS;
    m_server.HostText(text);
    return RESULT_OK;
}

HostedServer::HostedServer() {
    standin::Core& core = m_engine.GetCore();
    // Both sinks go through Print, which looks up the callback at each call, so callbacks set
    // after construction still take effect.
    core.SetSinks([this](const std::string& line) { Print(line); },
                  [this](const standin::ReportedError& error) {
                      // Counted even when no console callback is set; the total appears in the
                      // closing summary.
                      ++m_errors;
                      Print("Error (" + error.owner + ") at " + error.file + ":" + std::to_string(error.line) + ": " +
                            error.text);
                  });
    core.SetReuseAttachments(true);
    core.SetDataRoot(".");
    core.SetWriteRoot(".");
}

HostedServer::~HostedServer() { UnloadModule(); }

int32_t HostedServer::SetHostCallbacks(const HostCallbacks* callbacks) {
    // The struct is copied, so the host need not keep its own. Null clears the callbacks.
    m_callbacks = callbacks ? *callbacks : HostCallbacks{};
    return 0;
}

// The roots are folders under the install folder (the working folder),
// searched in order before it; a missing one is skipped.
int32_t HostedServer::SetResourceList(const char* const* roots, int32_t count) {
    if (!roots || count < 0) return 0;
    std::vector<std::string> found;
    for (int32_t i = 0; i < count; ++i) {
        // With an error code, is_directory reports an unreadable path as false instead of
        // throwing, so such a root is skipped like a missing one.
        std::error_code error;
        if (roots[i] && *roots[i] && std::filesystem::is_directory(roots[i], error)) found.push_back(roots[i]);
    }
    // Must come before the move on the next line, which empties the list. The copy kept in
    // m_resourceRoots is for GetFileList.
    m_engine.GetCore().SetSearchRoots(found);
    m_resourceRoots = std::move(found);
    return 1;
}

int32_t HostedServer::GetNetServices(NetService** list) {
    if (!list) return 0;
    // The nodes belong to the caller until it passes the head to FreeNetServices, which deletes
    // them one by one.
    auto* first = new NetService;
    first->m_Id = 1;
    std::snprintf(first->m_Name, sizeof(first->m_Name), "%s", "Internet TCP/IP");
    auto* second = new NetService;
    second->m_Id = 2;
    std::snprintf(second->m_Name, sizeof(second->m_Name), "%s", "LAN");
    first->m_pNext = second;
    *list = first;
    return 1;
}

int32_t HostedServer::FreeNetServices(NetService* list) {
    while (list) {
        NetService* next = list->m_pNext;
        delete list;
        list = next;
    }
    return 1;
}

int32_t HostedServer::HostGame(const HostInfo* info) {
    if (!info) return 0;
    m_maxPlayers = info->m_MaxPlayers;
    return 1;
}

// `object` beside this library, unless the environment names another.
bool HostedServer::LoadModule() {
    m_moduleTried = true;
    std::string path;
    if (const char* env = std::getenv(kObjectModuleVariable); env && *env) {
        path = env;
    } else {
        Dl_info info{};
        // dladdr on a function of this library yields the library's own path, so the module is
        // looked for beside it whatever the working folder is. The bare file name is the fallback.
        if (dladdr(reinterpret_cast<void*>(&Lower), &info) && info.dli_fname)
            path = (std::filesystem::path(info.dli_fname).parent_path() / kObjectModuleFile).string();
        else
            path = kObjectModuleFile;
    }
    std::map<int32_t, std::string> strings;
    std::vector<std::string> problems;
    // A string table that fails to load does not stop the module from loading; its problems are
    // only printed.
    if (os::LoadStringTable(kStringLibrary, &strings, &problems))
        for (const auto& entry : strings) m_engine.GetCore().SetStringResource(entry.first, entry.second);
    for (const std::string& problem : problems) Print(problem);

    std::string error;
    if (!m_module.Open(std::filesystem::absolute(path).string(), &error)) {
        Print("The server module could not be loaded: " + error);
        return false;
    }
    m_module.setInstanceHandle(m_module.Handle());
    int classCount = 0, version = 0;
    ClassDefinition** classes = m_module.objectDLLSetup(&classCount, &m_engine, &version);
    // A null array is accepted only with a count of 0, since a module may define no classes.
    if (classCount < 0 || (classCount > 0 && !classes)) {
        Print("ObjectDLLSetup returned no class array");
        return false;
    }
    m_engine.RegisterClasses(classes, classCount);
    CreateServerShellFn create = nullptr;
    m_module.getServerShellFunctions(&create, &m_destroy);
    // Both functions are required before a shell is made; without m_destroy, UnloadModule could
    // not destroy it.
    m_shell = create && m_destroy ? create(&m_engine) : nullptr;
    if (!m_shell) {
        Print("The server shell could not be created");
        return false;
    }
    m_engine.SetShell(m_shell);
    return true;
}

// The order matters. The engine lets go of the shell before it is destroyed, and the shell and
// objects go while the module that holds their code is still open; closing it first would leave
// calls into unmapped code. With no shell, only the last two steps run.
void HostedServer::UnloadModule() {
    if (m_shell) {
        m_engine.SetShell(nullptr);
        m_destroy(m_shell);
        m_shell = nullptr;
    }
    m_engine.RemoveAllObjects();
    m_module.Close();
}

// "worlds/<name>.dat" (a name without a folder is looked for in "worlds"),
// found in the resource trees before the install folder.
bool HostedServer::LoadWorldFile(const std::string& world, const std::vector<uint8_t>& record) {
    // "alpha" becomes "worlds/alpha.dat", while "maps/alpha" keeps its folder and becomes
    // "maps/alpha.dat".
    const std::string base = world.find('/') == std::string::npos ? "worlds/" + world : world;
    std::vector<standin::WorldObjectDesc> objects;
    if (!m_engine.LoadWorldDescription(base + ".dat", &objects)) {
        Print("The world \"" + base + ".dat\" could not be loaded");
        return false;
    }
    m_engine.UseBrushGround(objects);  // later level changes keep it
    // Fewer objects created than described is not a failure; the line below reports both counts
    // and the world still counts as loaded.
    const int created = m_engine.LoadWorld(record, objects);
    Print("Hosted world \"" + base + "\": " + std::to_string(created) + " of " + std::to_string(objects.size()) +
          " objects created");
    return true;
}

// The host starts game type 0; a bot match needs another, which in the game a
// client's start record carries. A bad value leaves the record as it is.
void HostedServer::ApplyGameTypeSetting(std::vector<uint8_t>* record) {
    const char* value = std::getenv(kGameTypeVariable);
    if (!value || !*value) return;
    char* end = nullptr;
    const long type = std::strtol(value, &end, 10);
    // strtol stops at the first character it cannot use, so "2x" leaves end at the x and is
    // refused, as are "-1" and "5". The whole value must be a number.
    if (*end != '\0' || type < 0 || type > kLastGameType) {
        Print(std::string(kGameTypeVariable) + " \"" + value + "\" is not a game type (0-4): the start record's is kept");
        return;
    }
    // Written lowest byte first whatever the machine's byte order: type 3 gives 03 00 00 00 at
    // offsets 164 to 167.
    for (size_t i = 0; i < 4; ++i) (*record)[kGameTypeOffset + i] = static_cast<uint8_t>(type >> (8 * i));
    Print("Game type " + std::to_string(type) + " from " + kGameTypeVariable);
}

int32_t HostedServer::StartWorld(const StartGameRequest* request) {
    if (!request) return 1;
    // The module is loaded by the first call only; later worlds reuse its shell. After a failed
    // load the next line turns every later call away.
    if (!m_moduleTried && !LoadModule()) return 1;
    if (!m_shell) return 1;
    // Zero-filled, so a short or absent host record leaves the remaining fields at 0; a longer one
    // is cut to kSize.
    std::vector<uint8_t> record(standin::StartRecordFields::kSize, 0);
    if (request->m_pGameData)
        std::memcpy(record.data(), request->m_pGameData,
                    std::min<size_t>(request->m_GameDataSize, standin::StartRecordFields::kSize));
    ApplyGameTypeSetting(&record);
    m_engine.SetHostPort(request->m_Port);
    // strnlen allows for a name that fills the whole array and so has no terminator.
    const std::string world(request->m_WorldName, strnlen(request->m_WorldName, sizeof(request->m_WorldName)));
    return LoadWorldFile(world, record) ? 0 : 1;
}

// One frame: due console lines, then joins for clients with a new player, then the engine step,
// then the report. A quit that arrives during a frame lets that frame finish; the next call prints
// the summary once and returns 0.
int32_t HostedServer::RunFrame(int32_t) {
    if (m_quit) {
        if (!m_summaryPrinted) {
            m_summaryPrinted = true;
            char text[160];
            std::snprintf(text, sizeof(text), "World finished: game time %.2f s, %d errors reported, rounds ended: %d",
                          static_cast<double>(m_engine.GetCore().Time()), m_errors, m_roundEnds);
            Print(text);
        }
        return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    float step = 0.0f;
    if (m_clockStarted) step = std::chrono::duration<float>(now - m_lastFrame).count();
    m_clockStarted = true;
    m_lastFrame = now;
    step = std::clamp(step, 0.0f, kMaxFrameStep);

    // The time this frame will reach. Lines due by then run before the engine step: at 10.0 s with
    // a step of 0.05, a line due at 10.04 runs now.
    const double time = m_engine.GetCore().Time() + step;
    while (!m_timed.empty() && m_timed.begin()->first <= time) {
        // Copied and erased before it runs, because the line may itself be an "after" that adds to
        // m_timed. One that adds a line already due has it run in this same loop.
        const std::string line = m_timed.begin()->second;
        m_timed.erase(m_timed.begin());
        RunLine(line);
    }
    for (ScriptedClient& client : m_clients) {
        if (!m_engine.IsClientLive(client.handle)) continue;
        // A new level's player may take the freed memory of the last one's.
        void* player = m_engine.GetClientUserData(client.handle);
        const uint32_t level = m_engine.LevelChangeCount();
        // A client without a player is left alone until the engine gives it one, so the choices
        // are sent once for each new player.
        if (player && (player != client.player || level != client.level)) JoinMatch(client);
        client.player = player;
        client.level = level;
    }
    if (m_shell) m_engine.RunFrame(step);
    // Must run before the sweep below, so that a client dropped this frame is still found by name,
    // and before DropRecords, as it reads the frame's sent messages.
    Report();
    // Kicked and dropped clients are forgotten; nothing kept piles up.
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                   [this](const ScriptedClient& c) { return !m_engine.IsClientLive(c.handle); }),
                    m_clients.end());
    m_engine.DropRecords();
    return 1;
}

int32_t HostedServer::RunConsoleString(const char* line) {
    if (!line) return 1;
    RunLine(line);
    return 0;
}

// Runs one console line, typed or timed. Only the command word is case-insensitive; client names
// must match exactly. Unknown commands go to the engine.
void HostedServer::RunLine(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    command = Lower(command);
    std::string name;
    if (command == "quit") {
        m_quit = true;
    } else if (command == "after") {
        double seconds = 0.0;
        std::string rest;
        // The line to run must not be empty. The test is written as !(seconds >= 0.0) so that a
        // NaN, which fails every comparison, would be refused along with negative values.
        if (!(words >> seconds) || !std::getline(words >> std::ws, rest) || !(seconds >= 0.0)) {
            Print("after: expected \"after <seconds> <console line>\"");
        } else if (m_timed.size() >= kMaxTimedLines) {
            Print("after: too many lines waiting");
        } else {
            // Stored as absolute time: "after 2.5 client_drop bob" entered at 10 s waits under
            // 12.5 with the text "client_drop bob".
            m_timed.emplace(m_engine.GetCore().Time() + seconds, rest);
        }
    } else if (command == "client_join") {
        int32_t team = -1, specialty = 0;
        if (!(words >> name)) {
            Print("client_join: expected \"client_join <name> [team] [specialty]\"");
            return;
        }
        // Both are optional. Missing numbers leave the defaults, while a team that is not a number
        // is stored as 0 and leaves the specialty unread.
        words >> team >> specialty;
        Join(name, team, specialty);
    } else if (command == "client_drop" || command == "client_buy" || command == "client_say") {
        // A missing name leaves it empty, which no client has, so the check below covers that case
        // too.
        words >> name;
        ScriptedClient* client = Find(name);
        if (!client) {
            Print(command + ": no scripted client \"" + name + "\"");
            return;
        }
        if (command == "client_drop") {
            Print("Scripted client " + client->name + " leaves");
            // The entry stays in m_clients until RunFrame's sweep; Find already ignores it,
            // because it checks that the handle is live.
            m_engine.RemoveClient(client->handle);
        } else if (command == "client_buy") {
            int item = -1;
            if (!(words >> item) || item < 0 || item > 254) {
                Print("client_buy: expected \"client_buy <name> <item id>\"");
                return;
            }
            Print("Scripted client " + client->name + " buys item " + std::to_string(item));
            Send(*client, MID_BUY_ITEM, [item](EngineMessage& m) {
                m.WriteByte(1);
                m.WriteByte(255);  // any slot
                m.WriteByte(static_cast<uint8_t>(item));
                m.WriteByte(0);
            });
        } else {
            std::string text;
            std::getline(words >> std::ws, text);
            Print("Scripted client " + client->name + " says \"" + text + "\"");
            // Capturing text by reference is fine because Send calls the writer before it returns.
            Send(*client, MID_SAY, [this, &text](EngineMessage& m) {
                StringHandle handle = m_engine.CreateHString(text.c_str());
                m.WriteHString(handle);
                m_engine.FreeHString(handle);
            });
        }
    } else {
        // The qualified name calls the base engine's version directly, without virtual dispatch.
        m_engine.BaseEngine<EngineServer>::RunConsoleString(line.c_str());
    }
}

// The pointer goes into m_clients, so it is good only until a join or the sweep in RunFrame
// changes the vector.
ScriptedClient* HostedServer::Find(const std::string& name) {
    for (ScriptedClient& client : m_clients)
        if (client.name == name && m_engine.IsClientLive(client.handle)) return &client;
    return nullptr;
}

void HostedServer::Join(const std::string& name, int32_t team, int32_t specialty) {
    if (Find(name)) {
        Print("client_join: \"" + name + "\" is connected already");
        return;
    }
    if (m_clientsEver >= kMaxClientsEver) {
        Print("client_join: the stand-in takes no more clients");
        return;
    }
    ScriptedClient client;
    client.name = name.substr(0, 30);
    // Ids start at 1 and are never reused; a join the server refuses still uses one up.
    client.id = ++m_clientsEver;
    client.team = team;
    client.specialty = specialty;
    client.handle = m_engine.AddClient(client.id, client.name);
    // The server can turn a client away while it is being added, so a handle alone is not enough:
    // it must also still be live.
    if (!client.handle || !m_engine.IsClientLive(client.handle)) {
        Print("client_join: the server refused \"" + name + "\"");
        return;
    }
    // Gives clients differing but repeatable pings: id 1 gets 0.030 s, id 7 gets 0.060 s and id 8
    // is back at 0.025 s.
    m_engine.SetClientPing(client.handle, 0.025f + 0.005f * static_cast<float>(client.id % 8));
    m_engine.EnterWorld(client.handle);
    Print("Scripted client " + client.name + " connects (id " + std::to_string(client.id) + ")");
    // Stored with a null player, so the first frame that finds a player for it calls JoinMatch.
    m_clients.push_back(client);
}

// Hands a message to the shell as if the client had sent it, with no network between. The message
// is destroyed on return, so the shell must not keep the pointer. Without a shell nothing is sent.
void HostedServer::Send(ScriptedClient& client, uint8_t id, const std::function<void(EngineMessage&)>& write) {
    if (!m_shell) return;
    std::unique_ptr<EngineMessage> message = m_engine.GetCore().NewMessage();
    write(*message);
    // Returns the read position to the start, so that the shell reads what was just written from
    // its first field.
    message->ResetRead();
    m_shell->OnMessage(client.handle, id, message.get());
}

// What a player's client sends when it has a new player: its info, the team
// and specialty choice and the spawn request.
void HostedServer::JoinMatch(ScriptedClient& client) {
    Send(client, kClientJoined, [this, &client](EngineMessage& m) {
        StringHandle name = m_engine.CreateHString(client.name.c_str());
        m.WriteHString(name);
        m_engine.FreeHString(name);
        m.WriteByte(0);  // no badge
        m.WriteByte(0);  // no voice
    });
    Send(client, kTeamChange, [&client](EngineMessage& m) { m.WriteDWord(static_cast<uint32_t>(client.team)); });
    Send(client, kClientState, [&client](EngineMessage& m) { m.WriteDWord(static_cast<uint32_t>(client.specialty)); });
    Send(client, kSelectSpecialty, [](EngineMessage&) {});
}

std::string HostedServer::NameOfIndex(uint8_t index) const {
    auto it = m_names.find(index);
    return it == m_names.end() ? "player " + std::to_string(index) : it->second;
}

std::string HostedServer::NameOfClient(ClientHandle handle) const {
    for (const ScriptedClient& client : m_clients)
        if (client.handle == handle) return client.name;
    return "a client";
}

// What the server told the clients this frame, as lines of a match report.
void HostedServer::Report() {
    standin::Core& core = m_engine.GetCore();
    size_t bytes = 0;
    char text[192];
    for (const standin::SentMessage& sent : core.SentMessages()) {
        bytes += sent.bytes.size();
        standin::MessageDecoder read(core, sent);
        // An empty text means there is nothing to print; it is cleared for each message so that an
        // ignored one does not repeat the previous line.
        text[0] = '\0';
        switch (sent.id) {
            case kPlayerConnected: {
                const uint8_t index = read.Byte();
                // Skips a field the report does not use, to reach the name behind it.
                read.DWord();
                m_names[index] = read.String();
                std::snprintf(text, sizeof(text), "Join: %s (player %u)", m_names[index].c_str(), index);
                break;
            }
            case kPlayerTeam: {
                const uint8_t index = read.Byte();
                const int32_t team = read.Long();
                std::snprintf(text, sizeof(text), "Team: %s is on team %d", NameOfIndex(index).c_str(), team);
                break;
            }
            case kPlayerStatus:
                if (read.Byte() == 1)
                    std::snprintf(text, sizeof(text), "Wave: %s deploys", NameOfClient(sent.client).c_str());
                break;
            case kDeathNotice: {
                const uint8_t index = read.Byte();
                if (read.DWord() == kAlive)
                    std::snprintf(text, sizeof(text), "Wave: %s is in play", NameOfIndex(index).c_str());
                break;
            }
            case kRoundEnd: {
                // Other values of the first byte are neither printed nor counted in the summary's
                // rounds.
                if (read.Byte() != 1) break;
                ++m_roundEnds;
                // A negative number means that no team won.
                const int32_t winner = read.Long();
                if (winner >= 0)
                    std::snprintf(text, sizeof(text), "Round end: team %d wins", winner);
                else
                    std::snprintf(text, sizeof(text), "Round end: no winner, every team loses");
                break;
            }
            case kCashAdd:
                std::snprintf(text, sizeof(text), "Pay: %s receives %d", NameOfClient(sent.client).c_str(), read.Long());
                break;
            case kRoundStart:
                std::snprintf(text, sizeof(text), "Next round starts");
                break;
            case kWorldReset:
                std::snprintf(text, sizeof(text), "Level change");
                break;
            default:
                break;
        }
        if (text[0]) {
            char stamped[224];
            // At 12.5 s a line reads "[ 12.50] Round end: team 1 wins".
            std::snprintf(stamped, sizeof(stamped), "[%6.2f] %s", static_cast<double>(core.Time()), text);
            Print(stamped);
        }
    }
    const float step = core.FrameTime();
    // Bytes per second over this frame: 600 bytes in 0.05 s give 12000. A frame of zero length
    // keeps the last rate rather than dividing by 0.
    if (step > 0.0f) m_sendRate = static_cast<float>(bytes) / step;
}

int32_t HostedServer::KickClient(uint32_t clientId) {
    for (ClientHandle client = m_engine.GetNextClient(nullptr); client; client = m_engine.GetNextClient(client)) {
        if (m_engine.GetClientId(client) != clientId) continue;
        return m_engine.KickClient(client, 0) == RESULT_OK ? 0 : 1;
    }
    // No connected client has this id.
    return 1;
}

void HostedServer::GetVersion(int32_t* major, int32_t* minor, int32_t* build) {
    if (major) *major = kVersionMajor;
    if (minor) *minor = kVersionMinor;
    if (build) *build = kVersionBuild;
}

void HostedServer::GetClientPing(uint32_t clientId, float* seconds) {
    if (!seconds) return;
    *seconds = 0.0f;
    // The value was set to 0 first, so an unknown id reads as a ping of 0.
    for (ClientHandle client = m_engine.GetNextClient(nullptr); client; client = m_engine.GetNextClient(client))
        if (m_engine.GetClientId(client) == clientId) m_engine.GetClientPing(client, seconds);
}

void HostedServer::GetTrafficFigures(float* sendRate, float* receiveRate) {
    if (sendRate) *sendRate = m_sendRate;
    if (receiveRate) *receiveRate = 0.0f;
}

int32_t HostedServer::GetConsoleVar(const char* name, ConsoleVarHandle* out, int32_t) {
    // The create flag is ignored: an unknown name yields a null handle and a return of 1.
    ConsoleVarHandle var = name ? m_engine.GetConsoleVar(name) : nullptr;
    if (out) *out = var;
    return var ? 0 : 1;
}

void HostedServer::GetVarString(ConsoleVarHandle var, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return;
    const char* text = var ? m_engine.GetVarString(var) : "";
    // Text too long for the buffer is cut, and the result is always terminated.
    std::snprintf(buffer, size, "%s", text ? text : "");
}

// The folder's files in every resource tree, then in the install folder, as
// the engine names them ("<folder>/<file>"); a name an earlier tree holds
// (without regard to case) hides the later ones. Null when none has files.
FileEntry* HostedServer::GetFileList(const char* folder) {
    if (!folder) return nullptr;
    std::vector<std::string> roots = m_resourceRoots;
    // The install folder comes last, so files in the resource trees win over it.
    roots.push_back(".");
    std::vector<std::string> names;
    for (const std::string& root : roots) {
        std::vector<std::string> found;
        if (!os::ListFiles((root + "/" + folder + "/*").c_str(), &found)) continue;
        for (const std::string& name : found)
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == Lower(name); }))
                names.push_back(name);
    }
    FileEntry* first = nullptr;
    // Points at the slot for the next entry, first the head and then each entry's m_pNext, so the
    // list keeps the order of names without a special case for the first.
    FileEntry** link = &first;
    for (const std::string& name : names) {
        auto owned = std::make_unique<FileListNode>();
        FileListNode* node = owned.get();
        // Moving the unique_ptr does not move the node, so the pointer taken above stays valid
        // while the node is filled in.
        m_fileNodes[&node->entry] = std::move(owned);
        node->name = name;
        node->full = std::string(folder) + "/" + name;
        node->entry.m_Kind = FILE_ENTRY_FILE;
        node->entry.m_pName = node->name.c_str();
        node->entry.m_pFullPath = node->full.c_str();
        *link = &node->entry;
        link = &node->entry.m_pNext;
    }
    return first;
}

void HostedServer::FreeFileList(FileEntry* list) {
    while (list) {
        // Read before the erase, which destroys the node together with its entry and both strings.
        FileEntry* next = list->m_pNext;
        m_fileNodes.erase(list);
        list = next;
    }
}

}  // namespace

// Returns 0 and a new manager, which the caller owns and gives back through KnServerRelease. A
// wrong version or identifier returns 1 and leaves *out null.
KN_EXPORT int32_t KnServerObtain(int32_t version, const GameIdentifier* identifier, ServerManager** out) {
    if (!out) return 1;
    *out = nullptr;
    if (version != kServerManagerVersion || !identifier ||
        std::memcmp(identifier->m_Bytes, kServerManagerIdentifier, sizeof(kServerManagerIdentifier)) != 0)
        return 1;
    *out = new HostedServer;
    return 0;
}

// Destroys the shell and unloads `object` with the interface.
KN_EXPORT void KnServerRelease(ServerManager* manager) { delete manager; }
