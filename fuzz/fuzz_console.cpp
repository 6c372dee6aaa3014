// Fuzzes the console and remote-administration commands: the 39 handlers
// called with fuzzed arguments, fuzzed console lines, and remote commands
// (250) with the right and a wrong password. The server, its two players and
// the commands are made once per process; each input starts from the loaded
// settings. Nothing may crash; the options stay within their rules; a handler
// called directly changes at most its own option's variable, says at most one
// line and reaches the host, the bans and the kicks only when it is the
// command for them.
//
// Input: records. A tag byte; tag % 3 == 0: a handler (byte index), an
// argument count (byte % 4) and that many words (byte length, bytes);
// tag % 3 == 1: a console line (byte length, bytes); tag % 3 == 2: message
// 250 (byte: odd gives the right password), then its command line (byte
// length, bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/client_messages.h"
#include "object/console_commands.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"
#include "object/player.h"
#include "platform/standin/standin.h"

namespace {

constexpr const char* kAdminPassword = "secret7";
constexpr size_t kSayIndex = 4;
constexpr size_t kQuitIndex = 6;
constexpr size_t kFirstOption = 11;
constexpr size_t kFirstBanList = 37;

// The engine's own ban-list files stay out of it: the calls are only counted.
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

struct ConsoleHarness {
    ConsoleHarness() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::filesystem::create_directories(folder / "kestrane/logs");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        ClassDefinition* classes[] = {&g_ClassDef_BaseVirtual, &g_ClassDef_Actor, &g_ClassDef_Player};
        engine.RegisterClasses(classes, static_cast<int>(std::size(classes)));
        engine.GetCore().SetDataRoot(folder.string());
        engine.GetCore().SetWriteRoot(folder.string());
        shell = new GameServerShell();
        engine.SetShell(shell);
        standin::StartRecordFields fields;
        fields.worldPath = "worlds/fuzz";
        engine.LoadWorld(standin::BuildStartRecord(fields), {});
        for (uint32_t id : {1u, 2u}) {
            ClientHandle client = engine.AddClient(id, id == 1 ? "Alpha" : "Bravo");
            engine.EnterWorld(client);
            clients.push_back(client);
            players.push_back(ClientMessages::GetPlayer(client));
            if (!players.back()) std::abort();
        }
        ConsoleCommands::Register();
        engine.RegisterConsoleProgram("say", &CountingSay);
        // The options' variables exist once the shell has loaded them; their handles stay valid.
        for (int i = 0; i < ServerOptionTable::kRowCount; ++i) {
            const char* name = ServerOptionTable::Row(i).name;
            if (!name) continue;
            varNames.push_back(name);
            vars.push_back(engine.GetConsoleVar(name));
        }
        std::filesystem::current_path(previous);
    }
    ~ConsoleHarness() {
        engine.SetShell(nullptr);
        delete shell;
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Each input starts from the loaded settings with both players alive.
    void Reset() {
        g_ServerOptions.Load();
        core().SetVar("remoteadminpassword", kAdminPassword);
        for (Player* player : players) {
            player->m_LifeState = 3;
            player->m_Health = 100.0f;
        }
        for (int32_t& refusals : shell->m_AdminRefusals) refusals = 0;
        while (!engine.Bans().empty()) engine.UnbanAddress(engine.Bans().front().address.c_str());
        engine.ClearKicks();
        engine.ClearServerAppTexts();
        core().ClearSentMessages();
        core().ClearConsoleLines();
        core().ClearErrors();
    }

    std::vector<std::string> Vars() {
        std::vector<std::string> values;
        values.reserve(vars.size());
        for (ConsoleVarHandle var : vars) values.emplace_back(var ? engine.GetVarString(var) : "");
        return values;
    }

    standin::Core& core() { return engine.GetCore(); }

    std::filesystem::path folder;
    std::filesystem::path previous;
    ConsoleFuzzEngine engine;
    GameServerShell* shell = nullptr;
    std::vector<ClientHandle> clients;
    std::vector<Player*> players;
    std::vector<std::string> varNames;
    std::vector<ConsoleVarHandle> vars;
};

bool InUnit(float value, float top) { return value >= 0.0f && value <= top; }

// The options the commands can change keep to their rules.
void CheckOptions() {
    const ServerOptions& o = g_ServerOptions;
    if (!InUnit(o.m_FFTeam, 1.0f) || !InUnit(o.m_FFAllies, 1.0f) || !InUnit(o.m_PlayerKickVote, 1.0f) ||
        !InUnit(o.m_MapVote, 1.0f) || !InUnit(o.m_MirrorDamagePercent, 2.0f))
        std::abort();
    for (int32_t value : {o.m_MirrorCash, o.m_Voip, o.m_MirrorDamage, o.m_TKPunish, o.m_NumTKsToKick, o.m_NumCivsToKick,
                          o.m_TimeLimit, o.m_NumRounds, o.m_TeamFlip, o.m_FlipRound, o.m_Voting, o.m_AllowUploads,
                          o.m_KickAfkTime, o.m_AutoTeamBalance, o.m_IncapacitatedTime, o.m_ForceTeamBalance})
        if (value < 0) std::abort();
}

bool SameNoCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// One handler with fuzzed words: only its own effects.
void CallHandler(ConsoleHarness& h, size_t index, std::vector<std::string>& words) {
    const std::vector<std::string> before = h.Vars();
    const size_t bans = h.engine.Bans().size();
    const int banLists = h.engine.m_BanListCalls;
    g_SaysRun = 0;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ConsoleCommands::Rows()[index].m_Fn(static_cast<int>(words.size()), argv.data());

    const std::vector<std::string> after = h.Vars();
    const char* ownVar = index >= kFirstOption && index < kFirstBanList ? ConsoleCommands::Rows()[index].m_Name + 2 : "";
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && !SameNoCase(h.varNames[i], ownVar)) std::abort();
    const std::string name = ConsoleCommands::Rows()[index].m_Name;
    const bool says = name == "r_Kick" || name == "ChangeMap" || name == "r_changemap" || name == "r_Restart";
    if (g_SaysRun > (says ? 1 : 0)) std::abort();
    if (h.engine.ServerAppTexts().size() > (index == kQuitIndex ? 1u : 0u)) std::abort();
    if (h.engine.Bans().size() > bans + (name == "r_Ban" ? 1u : 0u)) std::abort();
    if (h.engine.Kicks().size() > (name == "r_Kick" ? 1u : 0u)) std::abort();
    if (h.engine.m_BanListCalls - banLists > (index >= kFirstBanList ? 1 : 0)) std::abort();
    h.engine.ClearKicks();
    h.engine.ClearServerAppTexts();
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

void SendAdminCommand(ConsoleHarness& h, bool right, const std::string& line) {
    std::unique_ptr<EngineMessage> message = h.core().NewMessage();
    const StringHandle password = h.engine.CreateHString(right ? kAdminPassword : "wrongpassword");
    const StringHandle command = h.engine.CreateHString(line.c_str());
    message->WriteHString(password);
    message->WriteHString(command);
    h.engine.FreeHString(password);
    h.engine.FreeHString(command);
    message->ResetRead();
    static_cast<ServerShellBase*>(h.shell)->OnMessage(h.clients[0], MID_ADMIN_COMMAND, message.get());
}

}  // namespace

// Fuzzed console lines may name new variables, which the engine keeps: the
// harness is made again now and then so that a long run does not grow.
constexpr int kInputsPerHarness = 20000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<ConsoleHarness> made;
    static int inputs = 0;
    if (!made || ++inputs % kInputsPerHarness == 0) {
        made.reset();
        made = std::make_unique<ConsoleHarness>();
    }
    ConsoleHarness& harness = *made;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(harness.folder);
    harness.Reset();
    size_t at = 0;
    while (at < size) {
        const uint8_t tag = data[at++];
        if (tag % 3 == 0) {
            if (at + 2 > size) break;
            const size_t index = data[at++] % ConsoleCommands::kCount;
            const int argc = data[at++] % 4;
            std::vector<std::string> words;
            for (int i = 0; i < argc; ++i) words.push_back(TakeText(data, size, &at));
            CallHandler(harness, index, words);
        } else if (tag % 3 == 1) {
            harness.engine.RunConsoleString(TakeText(data, size, &at).c_str());
        } else {
            if (at >= size) break;
            const bool right = data[at++] & 1;
            SendAdminCommand(harness, right, TakeText(data, size, &at));
        }
        CheckOptions();
        harness.engine.ClearKicks();
        harness.engine.ClearServerAppTexts();
        harness.core().ClearSentMessages();
        harness.core().ClearConsoleLines();
        harness.core().ClearErrors();
    }
    std::filesystem::current_path(previous);
    return 0;
}
