#include "object/console_commands.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/text_clean.h"
#include "object/actor.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/scenario_mgr.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kAdminKickReason = 93;
constexpr uint32_t kServerMessageFlags = 1;
constexpr int32_t kEventKicked = 6;
constexpr int32_t kEventServerSay = 7;
constexpr int32_t kEventPunished = 20;
constexpr int32_t kEventShutdown = 46;
constexpr int32_t kEventBanned = 47;
constexpr float kSwitchDelay = 5.0f;
constexpr uint32_t kCountdownFlags = 0x80;  // as the round start sends the time
constexpr size_t kMaxOptionText = 254;
// Joins are checked against the whole password, however long.
constexpr size_t kMinPassword = 6;
constexpr size_t kAddressSize = 256;
constexpr size_t kCommandLineSize = 512;
constexpr const char* kPunishText = "You have been punished by the ADMIN";

GameServerShell* CommandShell() { return g_pGameServerShell; }

bool IsDigitText(const char* text) {
    int32_t ignored = 0;
    return ConsoleCommands::ParseDigits(text, &ignored);
}

// A numeric argument names an engine client id, anything else a player's exact name.
// A player with a client comes before a bot that matches too (a bot may carry
// a human's name, and has no client): the commands act on clients.
Actor* SelectPlayer(const char* argument) {
    int32_t id = 0;
    const bool byId = ConsoleCommands::ParseDigits(argument, &id);
    Actor* clientless = nullptr;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor) continue;
        if (byId ? static_cast<int64_t>(actor->GetClientId()) != id : std::strcmp(actor->GetName(), argument) != 0)
            continue;
        if (actor->GetClient()) return actor;
        if (!clientless) clientless = actor;
    }
    return clientless;
}

void RunLine(const char* line) { g_pEngine->RunConsoleString(line); }

// "say" with the text as one quoted argument that cannot end its command.
void RunSay(const char* text) {
    char clean[kCommandLineSize];
    CleanValue(text, clean, sizeof(clean));
    char line[kCommandLineSize + 8];
    std::snprintf(line, sizeof(line), "say \"%s\"", clean);
    RunLine(line);
}

void SendServerText(ClientHandle client, const char* text) {
    const StringHandle handle = g_pEngine->CreateHString(text);
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteHString(handle);
        SendServerMessage(message, MID_SERVER_MESSAGE, client, kServerMessageFlags);
    }
    if (handle) g_pEngine->FreeHString(handle);
}

// ---------------------------------------------------------------------------
// Players

void KickCommand(int argc, char** argv) {
    if (!CommandShell()) return;
    if (argc == 1) {
        Actor* player = SelectPlayer(argv[0]);
        if (!player || !player->GetClient()) return;
        g_pEngine->KickClient(player->GetClient(), kAdminKickReason);
        if (g_pServerLog) g_pServerLog->LogPlayerEvent(kEventKicked, player);
    } else if (argc == 2) {
        if (!IsDigitText(argv[0])) return;
        Actor* player = SelectPlayer(argv[0]);
        if (!player) return;
        if (player->GetClient()) g_pEngine->KickClient(player->GetClient(), kAdminKickReason);
        RunSay(argv[1]);
        if (g_pServerLog) g_pServerLog->LogPlayerTextEvent(kEventKicked, player, argv[1]);
    }
}

void BanCommand(int argc, char** argv) {
    if (!CommandShell() || (argc != 1 && argc != 2)) return;
    int32_t minutes = 0;
    if (argc == 2 && !ConsoleCommands::ParseDigits(argv[1], &minutes)) return;
    Actor* player = SelectPlayer(argv[0]);
    if (!player || !player->GetClient()) return;
    g_pEngine->BanClient(player->GetClient(), static_cast<uint32_t>(minutes));
    char address[kAddressSize] = {};
    if (g_pEngine->BanAddress(address, sizeof(address)) != RESULT_OK) address[0] = '\0';
    if (g_pServerLog) g_pServerLog->LogBanEvent(kEventBanned, player, address, minutes);
}

void UnbanCommand(int argc, char** argv) {
    if (CommandShell() && argc == 1) g_pEngine->UnbanAddress(argv[0]);
}

void KillCommand(int argc, char** argv) {
    if (!CommandShell() || (argc != 1 && argc != 2) || !IsDigitText(argv[0])) return;
    Actor* player = SelectPlayer(argv[0]);
    if (!player || !player->GetClient() || player->GetLifeState() != 3) return;
    player->Kill(player, kDamageSourceNone, 1);
    // An officer at the cameras cannot be killed: nobody was punished.
    if (player->GetLifeState() == 3) return;
    SendServerText(player->GetClient(), argc == 2 ? argv[1] : kPunishText);
    if (!g_pServerLog) return;
    if (argc == 2)
        g_pServerLog->LogPlayerTextEvent(kEventPunished, player, argv[1]);
    else
        g_pServerLog->LogPlayerEvent(kEventPunished, player);
}

void SayCommand(int argc, char** argv) {
    if (!CommandShell() || argc != 1) return;
    SendServerText(nullptr, argv[0]);
    if (g_pServerLog) g_pServerLog->LogTextEvent(kEventServerSay, argv[0]);
}

// The host ends the server; the command itself stops nothing.
void QuitCommand(int argc, char** /*argv*/) {
    if (!CommandShell() || argc != 0) return;
    if (g_pServerLog) g_pServerLog->LogShutdownEvent(kEventShutdown);
    CommandShell()->SendHostQuitNotice();
}

// ---------------------------------------------------------------------------
// Maps and rounds

// A decimal index of a map of the rotation as it stands: the host edits the
// rotation of a running world with console lines. The count read is kept only
// with a row chosen from it, so a refused row leaves the next map as it was.
bool ReadMapIndex(int argc, char** argv, int32_t* index) {
    if (argc != 1 || !ConsoleCommands::ParseDigits(argv[0], index)) return false;
    const int32_t count = g_ServerOptions.m_NumMaps;
    g_ServerOptions.ReadMapCount();
    if (CommandShell()->IsRotationMap(*index)) return true;
    g_ServerOptions.m_NumMaps = count;
    return false;
}

void ChangeMapCommand(int argc, char** argv) {
    int32_t index = 0;
    if (!CommandShell() || !ReadMapIndex(argc, argv, &index)) return;
    CommandShell()->m_NextMapChosen = 1;
    CommandShell()->m_NextMapIndex = index;
    RunLine("say \"Map will switch at the next end of round\"");
}

void SwitchMapCommand(int argc, char** argv) {
    int32_t index = 0;
    if (!CommandShell() || !ReadMapIndex(argc, argv, &index)) return;
    GameTimer& round = ScenarioMgr::Get();
    round.m_StartTime = round.Now();
    round.m_Duration = kSwitchDelay;
    round.m_Active = 1;
    // The players' round timers show the five seconds too; in the pause after
    // a round the timer no longer counts and they keep the 0 they were shown.
    if (ScenarioMgr::IsRoundRunning() && !ScenarioMgr::IsRoundDecided()) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteFloat(ScenarioMgr::GetSecondsLeftToShow());
            SendServerMessage(message, MID_COUNTDOWN_TIME, nullptr, kCountdownFlags);
        }
    }
    CommandShell()->m_MapSwitchAnnounced = 1;
    CommandShell()->m_NextMapChosen = 1;
    CommandShell()->m_NextMapIndex = index;
    RunLine("say \"Map will switch in 5 seconds\"");
}

void ListMapsCommand(int argc, char** /*argv*/) {
    if (!CommandShell() || argc != 0) return;
    for (int32_t i = 0; i < g_ServerOptions.m_NumMaps; ++i)
        if (const char* map = g_ServerOptions.GetMap(i)) g_pEngine->ConsolePrint("%d: %s", i, map);
}

void RestartCommand(int argc, char** /*argv*/) {
    if (!CommandShell() || argc != 0) return;
    GameTimer& timer = CommandShell()->m_RoundRestartTimer;
    timer.m_StartTime = timer.Now();
    timer.m_Duration = kSwitchDelay;
    timer.m_Active = 1;
    RunLine("say \"Round will restart in 5 seconds.\"");
}

void WriteBanListCommand(int argc, char** argv) {
    if (CommandShell()) g_pEngine->WriteBanList(argc, argv);
}

void ReadBanListCommand(int argc, char** argv) {
    if (CommandShell()) g_pEngine->ReadBanList(argc, argv);
}

// ---------------------------------------------------------------------------
// Single options

enum class OptionRule {
    kDigits,      // the value as an integer
    kPercent100,  // a percentage capped at 100, stored as a fraction
    kPercent200,  // the same, capped at 200
    kText,        // 1-254 characters
    kTextOrBlank, // 1-254 characters; no argument stores a blank
    kPassword,    // 6-254 characters; no argument stores a blank (no password)
};

struct OptionRow {
    const char* m_Command;
    OptionRule m_Rule;
    void (ServerOptions::*m_SetInt)(int32_t);
    void (ServerOptions::*m_SetFloat)(float);
    void (ServerOptions::*m_SetText)(const char*);
};

constexpr OptionRow Digits(const char* command, void (ServerOptions::*set)(int32_t)) {
    return {command, OptionRule::kDigits, set, nullptr, nullptr};
}
constexpr OptionRow Percent(const char* command, OptionRule rule, void (ServerOptions::*set)(float)) {
    return {command, rule, nullptr, set, nullptr};
}
constexpr OptionRow Text(const char* command, OptionRule rule, void (ServerOptions::*set)(const char*)) {
    return {command, rule, nullptr, nullptr, set};
}

constexpr OptionRow kOptionRows[] = {
    Digits("r_mirrorcash", &ServerOptions::SetMirrorCash),
    Digits("r_voip", &ServerOptions::SetVoip),
    Percent("r_ffteam", OptionRule::kPercent100, &ServerOptions::SetFFTeam),
    Percent("r_ffallies", OptionRule::kPercent100, &ServerOptions::SetFFAllies),
    Digits("r_mirrordamage", &ServerOptions::SetMirrorDamage),
    Digits("r_tkpunish", &ServerOptions::SetTKPunish),
    Digits("r_numtkstokick", &ServerOptions::SetNumTKsToKick),
    Digits("r_numcivstokick", &ServerOptions::SetNumCivsToKick),
    Text("r_servername", OptionRule::kText, &ServerOptions::SetServerName),
    Text("r_adminname", OptionRule::kTextOrBlank, &ServerOptions::SetAdminName),
    Text("r_adminemail", OptionRule::kTextOrBlank, &ServerOptions::SetAdminEmail),
    Text("r_serverwebsite", OptionRule::kTextOrBlank, &ServerOptions::SetServerWebsite),
    Text("r_serverpassword", OptionRule::kPassword, &ServerOptions::SetServerPassword),
    Digits("r_timelimit", &ServerOptions::SetTimeLimit),
    Digits("r_numrounds", &ServerOptions::SetNumRounds),
    Digits("r_teamflip", &ServerOptions::SetTeamFlip),
    Digits("r_flipround", &ServerOptions::SetFlipRound),
    Percent("r_mirrordamagepercent", OptionRule::kPercent200, &ServerOptions::SetMirrorDamagePercent),
    Percent("r_playerkickvote", OptionRule::kPercent100, &ServerOptions::SetPlayerKickVote),
    Percent("r_mapvote", OptionRule::kPercent100, &ServerOptions::SetMapVote),
    Digits("r_voting", &ServerOptions::SetVoting),
    Digits("r_allowuploads", &ServerOptions::SetAllowUploads),
    Digits("r_kickafktime", &ServerOptions::SetKickAfkTime),
    Digits("r_autoteambalance", &ServerOptions::SetAutoTeamBalance),
    Digits("r_incapacitatedTime", &ServerOptions::SetIncapacitatedTime),
    Digits("r_forceteambalance", &ServerOptions::SetForceTeamBalance),
};
constexpr size_t kOptionCount = std::size(kOptionRows);
static_assert(kOptionCount == 26, "eleven commands, the options and the two ban-list commands make 39");

// True when the option took the value.
bool StoreOption(const OptionRow& row, int argc, char** argv) {
    ServerOptions& options = g_ServerOptions;
    const bool blankAllowed = row.m_Rule == OptionRule::kTextOrBlank || row.m_Rule == OptionRule::kPassword;
    if (argc == 0 && blankAllowed) {
        (options.*row.m_SetText)("");
        return true;
    }
    if (argc != 1) return false;
    int32_t value = 0;
    const size_t length = std::strlen(argv[0]);
    switch (row.m_Rule) {
        case OptionRule::kDigits:
            if (!ConsoleCommands::ParseDigits(argv[0], &value)) return false;
            (options.*row.m_SetInt)(value);
            return true;
        case OptionRule::kPercent100:
        case OptionRule::kPercent200: {
            if (!ConsoleCommands::ParseDigits(argv[0], &value)) return false;
            const int32_t cap = row.m_Rule == OptionRule::kPercent100 ? 100 : 200;
            (options.*row.m_SetFloat)(static_cast<float>(value < cap ? value : cap) * 0.01f);
            return true;
        }
        case OptionRule::kText:
        case OptionRule::kTextOrBlank:
            if (length < 1 || length > kMaxOptionText) return false;
            (options.*row.m_SetText)(argv[0]);
            return true;
        case OptionRule::kPassword:
            if (length < kMinPassword || length > kMaxOptionText) return false;
            (options.*row.m_SetText)(argv[0]);
            return true;
    }
    return false;
}

// Every world start reads the settings file again: a value the file did not
// get would be gone with the map (a password set to close the server among
// them). A single-player game keeps its own values out of the file.
void RunOption(const OptionRow& row, int argc, char** argv) {
    if (!CommandShell() || !StoreOption(row, argc, argv)) return;
    if (CommandShell()->GetGameType() != kGameTypeSinglePlayer) g_ServerOptions.SaveOrSay();
}

template <size_t N>
void OptionCommand(int argc, char** argv) {
    RunOption(kOptionRows[N], argc, argv);
}

template <size_t... N>
constexpr std::array<ConsoleCommandRow, ConsoleCommands::kCount> BuildCommandTable(std::index_sequence<N...>) {
    return {{{"r_Kick", &KickCommand},
             {"r_Ban", &BanCommand},
             {"r_Unban", &UnbanCommand},
             {"r_kill", &KillCommand},
             {"say", &SayCommand},
             {"r_Say", &SayCommand},
             {"r_Quit", &QuitCommand},
             {"ChangeMap", &ChangeMapCommand},
             {"r_changemap", &SwitchMapCommand},
             {"ListMaps", &ListMapsCommand},
             {"r_Restart", &RestartCommand},
             {kOptionRows[N].m_Command, &OptionCommand<N>}...,
             {"r_writebanlist", &WriteBanListCommand},
             {"r_readbanlist", &ReadBanListCommand}}};
}

constexpr std::array<ConsoleCommandRow, ConsoleCommands::kCount> kCommandTable =
    BuildCommandTable(std::make_index_sequence<kOptionCount>());

}  // namespace

const ConsoleCommandRow* ConsoleCommands::Rows() { return kCommandTable.data(); }

void ConsoleCommands::Register() {
    for (const ConsoleCommandRow& row : kCommandTable) g_pEngine->RegisterRemoteCommand(row.m_Name, row.m_Fn);
}

bool ConsoleCommands::ParseDigits(const char* text, int32_t* value) {
    // An empty argument would read as 0: client 0, a permanent ban, map 0.
    if (text == nullptr || *text == '\0') return false;
    int64_t result = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        result = result * 10 + (*c - '0');
        if (result > INT32_MAX) result = INT32_MAX;
    }
    if (value) *value = static_cast<int32_t>(result);
    return true;
}
