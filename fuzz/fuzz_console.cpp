// Fuzzes the console and remote-administration commands: the 39 handlers
// called with fuzzed arguments, fuzzed console lines, and remote commands
// (250) with the right and a wrong password. Nothing may crash; the options
// stay within their rules; a handler called directly changes at most its own
// option's variable, says at most one line and reaches the host, the bans and
// the kicks only when it is the command for them.
//
// Input: records. A tag byte; tag % 3 == 0: a handler (byte index), an
// argument count (byte % 4) and that many words (byte length, bytes);
// tag % 3 == 1: a console line (byte length, bytes); tag % 3 == 2: message
// 250 (byte: odd gives the right password), then its command line (byte
// length, bytes).
//
// Speed: the server and its two clients are made once per process. Each run
// brings the clients' players into the world and takes them out again after;
// the engine is rewound to its checkpoint (console variables and programs,
// bans, kicks, clients) and the shell's fields, the round timer, the
// settings and their file are put back, so that a run sees what the first
// run saw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <strings.h>

#include "common/message_ids.h"
#include "common/server_options.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/console_commands.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/scenario_mgr.h"

namespace {

constexpr const char* kAdminPassword = "secret7";
constexpr size_t kSayIndex = 4;
constexpr size_t kQuitIndex = 6;
constexpr size_t kFirstOption = 11;
constexpr size_t kFirstBanList = 37;

// The ban-list calls are only counted: their files are the engine's.
class ConsoleFuzzEngine : public standin::ServerEngine {
public:
    void WriteBanList(int, char**) override { ++m_BanListCalls; }
    void ReadBanList(int, char**) override { ++m_BanListCalls; }
    int m_BanListCalls = 0;
};

int g_SaysRun = 0;
void CountingSay(int argc, char** argv) {
    ++g_SaysRun;
    ConsoleCommands::Rows()[kSayIndex].m_Fn(argc, argv);
}

// The started server every run begins from. The shell's fields are kept as
// a copy whose destructor never runs (it would release the module's tables).
class ConsoleWorld {
public:
    explicit ConsoleWorld(const knfuzz::TempFolder& folder) {
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        ClassDefinition* classes[] = {&g_ClassDef_BaseVirtual, &g_ClassDef_Actor, &g_ClassDef_Player};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        std::filesystem::create_directories(folder.folder / "kestrane/logs");
        engine.GetCore().SetDataRoot(folder.folder.string());
        engine.GetCore().SetWriteRoot(folder.folder.string());
        folder.InFolder([this] {
            shell = new GameServerShell();
            engine.SetShell(shell);
            standin::StartRecordFields fields;
            fields.worldPath = "worlds/fuzz";
            engine.LoadWorld(standin::BuildStartRecord(fields), {});
            clients[0] = engine.AddClient(1, "Alpha");
            clients[1] = engine.AddClient(2, "Bravo");
        });
        if (clients[0] == nullptr || clients[1] == nullptr) std::abort();
        ConsoleCommands::Register();
        engine.RegisterConsoleProgram("say", &CountingSay);
        // The options' variables exist once the shell has loaded them; they
        // were made before the checkpoint, so their handles stay valid.
        for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
            const char* name = ServerOptionTable::Row(i).name;
            if (!name) continue;
            varNames.push_back(name);
            vars.push_back(engine.GetConsoleVar(name));
        }
        settingsFile = folder.folder / kServerConfigFile;
        if (std::ifstream in{settingsFile, std::ios::binary}) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            settings = bytes.str();
        }
        shellCopy = new (shellBytes) GameServerShell(*shell);
        roundTimer = ScenarioMgr::Get();
        engine.GetCore().ClearSentMessages();
        engine.GetCore().ClearConsoleLines();
        engine.GetCore().ClearErrors();
        engine.GetCore().SetRecording(knfuzz::Digest::Enabled());
        engine.Checkpoint();
    }
    ~ConsoleWorld() {
        for (ClientHandle client : clients)
            if (engine.IsClientLive(client)) engine.RemoveClient(client);
        engine.SetShell(nullptr);
        delete shell;
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
    }
    ConsoleWorld(const ConsoleWorld&) = delete;
    ConsoleWorld& operator=(const ConsoleWorld&) = delete;

    // Both players in the world and alive, the settings as loaded with the
    // administrator's password.
    void Start(const knfuzz::TempFolder& folder) {
        PutSettingsFileBack();
        folder.InFolder([] { g_ServerOptions.Load(); });
        engine.GetCore().SetVar("remoteadminpassword", kAdminPassword);
        for (int i = 0; i < 2; ++i) {
            engine.EnterWorld(clients[i]);
            players[i] = ClientMessages::GetPlayer(clients[i]);
            if (players[i] == nullptr) std::abort();
            players[i]->SetLifeState(3);
        }
        engine.GetCore().ClearSentMessages();
        engine.GetCore().ClearConsoleLines();
        engine.GetCore().ClearErrors();
    }

    // Takes the players out and puts the server back; false when it cannot be.
    bool Restore() {
        for (ClientHandle client : clients)
            if (engine.IsClientLive(client)) engine.LeaveWorld(client);
        ObjectLists::ClearDroppedObjects();
        engine.GetCore().FlushRemovals();
        if (ObjectLists::NextPlayer(nullptr) != nullptr || !engine.Rewind()) return false;
        *shell = *shellCopy;
        ScenarioMgr::Get() = roundTimer;
        return true;
    }

    std::vector<std::string> Vars() {
        std::vector<std::string> values;
        values.reserve(vars.size());
        for (ConsoleVarHandle var : vars) values.emplace_back(var ? engine.GetVarString(var) : "");
        return values;
    }

    ConsoleFuzzEngine engine;
    GameServerShell* shell = nullptr;
    ClientHandle clients[2] = {};
    Player* players[2] = {};
    std::vector<std::string> varNames;
    std::vector<ConsoleVarHandle> vars;

private:
    // The option commands save the settings file, which the next run's
    // start would read: it goes back to what it was at the checkpoint.
    void PutSettingsFileBack() {
        std::error_code error;
        if (!settings) {
            std::filesystem::remove(settingsFile, error);
            return;
        }
        std::ofstream out{settingsFile, std::ios::binary | std::ios::trunc};
        out << *settings;
        if (!out) std::abort();
    }

    std::filesystem::path settingsFile;
    std::optional<std::string> settings;
    alignas(GameServerShell) unsigned char shellBytes[sizeof(GameServerShell)];
    const GameServerShell* shellCopy = nullptr;
    GameTimer roundTimer;
};

bool InUnit(float value, float top) { return value >= 0.0f && value <= top; }

// The options the commands can change keep to their rules.
void CheckOptions(knfuzz::Digest& digest) {
    const ServerOptions& o = g_ServerOptions;
    if (!InUnit(o.m_FFTeam, 1.0f) || !InUnit(o.m_FFAllies, 1.0f) || !InUnit(o.m_PlayerKickVote, 1.0f) ||
        !InUnit(o.m_MapVote, 1.0f) || !InUnit(o.m_MirrorDamagePercent, 2.0f))
        std::abort();
    for (int32_t value : {o.m_MirrorCash, o.m_Voip, o.m_MirrorDamage, o.m_TKPunish, o.m_NumTKsToKick, o.m_NumCivsToKick,
                          o.m_TimeLimit, o.m_NumRounds, o.m_TeamFlip, o.m_FlipRound, o.m_Voting, o.m_AllowUploads,
                          o.m_KickAfkTime, o.m_AutoTeamBalance, o.m_IncapacitatedTime, o.m_ForceTeamBalance}) {
        if (value < 0) std::abort();
        digest.Add(value);
    }
}

bool SameNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// One handler with fuzzed words: only its own effects.
void CallHandler(ConsoleWorld& w, size_t index, std::vector<std::string>& words) {
    const std::vector<std::string> before = w.Vars();
    const size_t bans = w.engine.Bans().size();
    const size_t kicks = w.engine.Kicks().size();
    const size_t hostTexts = w.engine.ServerAppTexts().size();
    const int banLists = w.engine.m_BanListCalls;
    g_SaysRun = 0;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ConsoleCommands::Rows()[index].m_Fn(static_cast<int>(words.size()), argv.data());

    const std::vector<std::string> after = w.Vars();
    const char* ownVar = index >= kFirstOption && index < kFirstBanList ? ConsoleCommands::Rows()[index].m_Name + 2 : "";
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && !SameNoCase(w.varNames[i], ownVar)) std::abort();
    const std::string name = ConsoleCommands::Rows()[index].m_Name;
    const bool says = name == "r_Kick" || name == "ChangeMap" || name == "r_changemap" || name == "r_Restart";
    if (g_SaysRun > (says ? 1 : 0)) std::abort();
    if (w.engine.ServerAppTexts().size() > hostTexts + (index == kQuitIndex ? 1u : 0u)) std::abort();
    if (w.engine.Bans().size() > bans + (name == "r_Ban" ? 1u : 0u)) std::abort();
    if (w.engine.Kicks().size() > kicks + (name == "r_Kick" ? 1u : 0u)) std::abort();
    if (w.engine.m_BanListCalls - banLists > (index >= kFirstBanList ? 1 : 0)) std::abort();
}

std::string TakeText(const uint8_t* data, size_t size, size_t* at) {
    if (*at >= size) return {};
    const size_t length = std::min<size_t>(data[(*at)++], size - *at);
    std::string text(reinterpret_cast<const char*>(data + *at), length);
    *at += length;
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

void SendAdminCommand(ConsoleWorld& w, bool right, const std::string& line) {
    std::unique_ptr<EngineMessage> message = w.engine.GetCore().NewMessage();
    const StringHandle password = w.engine.CreateHString(right ? kAdminPassword : "wrongpassword");
    const StringHandle command = w.engine.CreateHString(line.c_str());
    message->WriteHString(password);
    message->WriteHString(command);
    w.engine.FreeHString(password);
    w.engine.FreeHString(command);
    message->ResetRead();
    static_cast<ServerShellBase*>(w.shell)->OnMessage(w.clients[0], MID_ADMIN_COMMAND, message.get());
}

// What a record left behind, for the determinism check.
void AddOutput(knfuzz::Digest& digest, ConsoleWorld& w) {
    if (!knfuzz::Digest::Enabled()) return;
    standin::Core& core = w.engine.GetCore();
    for (const standin::SentMessage& sent : core.SentMessages()) {
        digest.Add(sent.id);
        digest.Add(sent.bytes.data(), sent.bytes.size());
    }
    for (const std::string& line : core.ConsoleLines()) digest.Add(line);
    for (const std::string& value : w.Vars()) digest.Add(value);
    digest.Add(w.engine.Bans().size());
    digest.Add(w.engine.Kicks().size());
    digest.Add(w.engine.ServerAppTexts().size());
}

void Run(ConsoleWorld& w, const knfuzz::TempFolder& folder, const uint8_t* data, size_t size,
         knfuzz::Digest& digest) {
    size_t at = 0;
    while (at < size) {
        const uint8_t tag = data[at++];
        if (tag % 3 == 0) {
            if (at + 2 > size) break;
            const size_t index = data[at++] % ConsoleCommands::kCount;
            const int argc = data[at++] % 4;
            std::vector<std::string> words;
            for (int i = 0; i < argc; ++i) words.push_back(TakeText(data, size, &at));
            folder.InFolder([&] { CallHandler(w, index, words); });
        } else if (tag % 3 == 1) {
            const std::string line = TakeText(data, size, &at);
            folder.InFolder([&] { w.engine.RunConsoleString(line.c_str()); });
        } else {
            if (at >= size) break;
            const bool right = data[at++] & 1;
            const std::string line = TakeText(data, size, &at);
            folder.InFolder([&] { SendAdminCommand(w, right, line); });
        }
        CheckOptions(digest);
        AddOutput(digest, w);
        w.engine.GetCore().ClearSentMessages();
        w.engine.GetCore().ClearConsoleLines();
        w.engine.GetCore().ClearErrors();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::TempFolder folder;
    static std::unique_ptr<ConsoleWorld> world;
    if (!world) world = std::make_unique<ConsoleWorld>(folder);
    knfuzz::Digest digest;
    world->Start(folder);
    Run(*world, folder, data, size, digest);
    if (!world->Restore()) {
        world.reset();
        world = std::make_unique<ConsoleWorld>(folder);
    }
    digest.Report(data, size);
    return 0;
}
