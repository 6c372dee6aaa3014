// The shell's side of the server-list query reporter: starting and driving
// it, and the four answers. Every text the game supplies goes through
// QueryReporter::AppendValue, so a backslash in a name cannot forge a key.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/server_options.h"
#include "object/actor.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/scenario_mgr.h"
#include "object/server_seams.h"
#include "serverlist/query_reporter.h"

namespace {

constexpr uint16_t kDefaultQueryPort = 28672;
constexpr char kGameName[] = "kestrane";

ServerQueryHooks* Hooks(void* user) { return static_cast<ServerQueryHooks*>(user); }

// Makes one plain function per answer slot: the slot is fixed at compile time and the hooks object
// arrives through user. A null slot adds nothing to the answer.
template <int32_t Which>
void Bridge(char* out, int32_t size, void* user) {
    ServerQueryHooks* hooks = Hooks(user);
    if (hooks && hooks->m_Answers[Which]) hooks->m_Answers[Which](out, size, user);
}

void ConsoleLine(const char* line, void*) {
    // Passed through "%s" so that a percent sign in the line is not read as a format.
    if (g_pEngine) g_pEngine->ConsolePrint("%s", line);
}

// Gives an empty text, not null, when the engine, the variable or its string is absent.
const char* VarText(const char* name) {
    ConsoleVarHandle var = g_pEngine ? g_pEngine->GetConsoleVar(name) : nullptr;
    const char* text = var ? g_pEngine->GetVarString(var) : nullptr;
    return text ? text : "";
}

uint16_t QueryPort() {
    ConsoleVarHandle var = g_pEngine ? g_pEngine->GetConsoleVar("queryport") : nullptr;
    if (!var) return kDefaultQueryPort;
    const float value = g_pEngine->GetVarFloat(var);
    // The range is tested before the cast, which is undefined for a float that does not fit. NaN
    // fails the comparison and takes the default too; a fraction is dropped, so 27000.9 gives
    // 27000.
    return value >= 0.0f && value <= 65535.0f ? static_cast<uint16_t>(value) : kDefaultQueryPort;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }

}  // namespace

// The base port, the master ("host[:port]") and the key are the settings
// "queryport", "masterserver" and "querykey"; the key is only read here.
ServerQueryHooks::ServerQueryHooks() {
    QueryReporter::Setup setup;
    setup.basePort = QueryPort();
    setup.gameName = kGameName;
    setup.secretKey = VarText("querykey");
    setup.master = VarText("masterserver");
    setup.answers[0] = &Bridge<0>;
    setup.answers[1] = &Bridge<1>;
    setup.answers[2] = &Bridge<2>;
    setup.answers[3] = &Bridge<3>;
    // The bridges get this pointer back as user, so the object has to live as long as the reporter
    // may ask for answers.
    setup.user = this;
    setup.report = &ConsoleLine;
    // Any other result leaves m_Started false, which turns Process, NotifyStateChanged and
    // Shutdown into calls that do nothing.
    m_Started = g_QueryReporter.Init(setup) == QueryReporter::kStarted;
    if (!m_Started) {
        std::printf("Error starting query sockets\n");
        ConsoleLine("Error starting query sockets\n", nullptr);
    }
}

void ServerQueryHooks::SetCallbacks(AnswerFn basic, AnswerFn info, AnswerFn rules, AnswerFn players) {
    m_Answers[0] = basic;
    m_Answers[1] = info;
    m_Answers[2] = rules;
    m_Answers[3] = players;
}

void ServerQueryHooks::Process(int32_t noHeartbeat) {
    if (!m_Started) return;
    if (noHeartbeat) g_QueryReporter.ProcessQueries();
    else g_QueryReporter.Process();
}

// A LAN server ("lan") sends the master no heartbeat of any kind.
void ServerQueryHooks::NotifyStateChanged() {
    if (m_Started && !g_ServerOptions.GetNoHeartbeatFlag()) g_QueryReporter.SendStateChanged();
}

void ServerQueryHooks::Shutdown() {
    if (!m_Started) return;
    // The last state change is sent while the sockets are still open. Clearing m_Started
    // afterwards makes a second Shutdown harmless.
    if (!g_ServerOptions.GetNoHeartbeatFlag()) g_QueryReporter.SendStateChanged();
    g_QueryReporter.CloseSockets();
    m_Started = false;
}

void GameServerShell::ReportBasic(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\gamename\\%s\\gamever\\%s\\location\\%d", kGameName, "2.0", 0);
}

void GameServerShell::ReportInfo(char* out, int32_t size, void*) {
    // The key is written with its closing backslash, and AppendValue then adds the value, so the
    // two calls belong together.
    QueryReporter::AppendFormat(out, size, "\\hostname\\");
    QueryReporter::AppendValue(out, size, g_ServerOptions.GetServerName());
    QueryReporter::AppendFormat(out, size, "\\hostport\\%d\\mapname\\", g_pEngine ? g_pEngine->GetHostPort() : 0);
    // The whole path: the start record's cut one can end inside a folder's name.
    const char* map = g_pGameServerShell ? g_pGameServerShell->GetWholeMapName() : "";
    // Moves past each separator of either kind, so "worlds\multi/dock" gives "dock"; a path
    // without one is kept whole.
    const char* file = map;
    for (const char* c = map; *c; ++c)
        if (*c == '\\' || *c == '/') file = c + 1;
    QueryReporter::AppendValue(out, size, file);
    const float left = ScenarioMgr::Get().GetSecondsLeft();
    // Held at 99:59, which is 5999 seconds, so that the minutes keep two digits. An infinite or
    // NaN time cannot be converted and is shown as 0. For example, 754.8 becomes 754 and prints as
    // 12:34.
    const int32_t seconds = std::isfinite(left) ? static_cast<int32_t>(std::min(left, 99.0f * 60.0f + 59.0f)) : 0;
    QueryReporter::AppendFormat(out, size,
                                "\\gametype\\%s\\numplayers\\%d\\maxplayers\\%d\\gamemode\\%s\\password\\%d"
                                "\\timeleft\\%2i:%02i\\os\\0",
                                kGameName, g_pGameServerShell ? g_pGameServerShell->GetPlayerCount() : 0,
                                g_ServerOptions.m_MaxPlayers, "openplaying", g_ServerOptions.m_PasswordSet ? 1 : 0,
                                seconds / 60, seconds % 60);
}

void GameServerShell::ReportRules(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\timelimit\\%d\\fraglimit\\%d\\teamplay\\%d\\admin\\",
                                g_ServerOptions.m_TimeLimit, 1, 1);
    QueryReporter::AppendValue(out, size, g_ServerOptions.GetAdminName());
    QueryReporter::AppendFormat(out, size, "\\email\\");
    QueryReporter::AppendValue(out, size, g_ServerOptions.GetAdminEmail());
    QueryReporter::AppendFormat(out, size, "\\web\\");
    QueryReporter::AppendValue(out, size, g_ServerOptions.GetServerWebsite());
}

void GameServerShell::ReportPlayers(char* out, int32_t size, void*) {
    for (CharacterBase* character = ObjectLists::NextPlayer(nullptr); character;
         character = ObjectLists::NextPlayer(character)) {
        auto* actor = dynamic_cast<Actor*>(character);
        // Characters without a client are passed over, so the indexes in the keys may have gaps.
        if (!actor || !actor->GetClient()) continue;
        const int32_t index = actor->GetPlayerIndex();
        char name[20];
        // Takes at most 19 bytes, which leaves room for the terminator; a longer name is cut.
        const size_t length = strnlen(actor->GetName(), sizeof(name) - 1);
        std::memcpy(name, actor->GetName(), length);
        name[length] = '\0';
        QueryReporter::AppendFormat(out, size, "\\player_%d\\", index);
        QueryReporter::AppendValue(out, size, name);
        const float ping = actor->GetPing() * 1000.0f;
        // Clamped while still a float, since converting one beyond int32_t is undefined. A ping of
        // 0.0456 gives 45.
        const int32_t ms = std::isfinite(ping) ? static_cast<int32_t>(std::clamp(ping, -99.0f, 999.0f)) : 0;
        // The value under "frags" is frags less deaths, so 3 frags and 10 deaths give -7. The
        // limits keep it within three characters.
        QueryReporter::AppendFormat(out, size, "\\frags_%d\\%d\\ping_%d\\%d", index,
                                    Clamp(actor->GetFrags() - actor->GetDeaths(), -99, 999), index, ms);
    }
}
