// Chat with its visibility rules, the start and count of votes, remote
// administration logins and commands, and the single-player difficulty.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint32_t kChatFlags = 1;
constexpr uint32_t kVoteFlags = 1;
constexpr uint32_t kAdminReplyFlags = 1;
constexpr int32_t kEventSay = 40;
constexpr int32_t kEventTeamSay = 41;
constexpr int32_t kVoteMapKind = 1;
constexpr int32_t kVoteKickKind = 2;
constexpr int32_t kVoterSlots = 24;
constexpr int32_t kGameTypeLocalBots = 3;
constexpr size_t kLoginMinLength = 6;
constexpr size_t kCommandPasswordMinLength = 7;

// Life states 3, 4 and 5 count as living for chat.
bool IsLivingForChat(const CharacterBase* character) {
    const int32_t state = character->GetLifeState();
    return state == 3 || state == 4 || state == 5;
}

// Team chat stays in the sender's team: players with no team count as one
// team (-1) and hear one another. A receiver on another team hears it only
// when its Team object names the sender's team as its partner; nothing passes
// between a team and the players with none, nor to a receiver without a Team
// object.
bool HearsTeamChat(const Player* sender, const Player* receiver) {
    if (receiver->GetTeam() == sender->GetTeam()) return true;
    if (sender->GetTeam() < 0) return false;
    const Team* team = receiver->GetTeamObject();
    return team && team->GetAlliedTeam() == sender->GetTeam();
}

void ReflectSay(ClientHandle client, EngineMessage* reader, bool teamOnly) {
    const StringHandle text = reader->ReadHString();
    Player* sender = reader->IsOverrun() ? nullptr : ClientMessages::GetPlayer(client);
    if (!reader->IsOverrun() && !sender)
        g_pEngine->ConsolePrint("ReflectSay: Blocking client (0x%x) without player", g_pEngine->GetClientId(client));
    if (sender) {
        const bool senderLiving = IsLivingForChat(sender);
        const bool senderOfficer = sender->GetSpecialty() == Actor::kSpecialtyIntelOfficer;
        for (ClientHandle to = g_pEngine->GetNextClient(nullptr); to; to = g_pEngine->GetNextClient(to)) {
            const Player* receiver = ClientMessages::GetPlayer(to);
            if (!receiver) {
                g_pEngine->ConsolePrint("ReflectSay: Not sending to client (0x%x) without player",
                                        g_pEngine->GetClientId(to));
                continue;
            }
            if (teamOnly && !HearsTeamChat(sender, receiver)) continue;
            if (g_pGameServerShell && g_pGameServerShell->IsPasswordPending(to)) continue;
            const bool sees = senderOfficer || receiver->GetSpecialty() == Actor::kSpecialtyIntelOfficer ||
                              senderLiving == IsLivingForChat(receiver);
            if (!sees) continue;
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteHString(text);
                message->WriteByte(static_cast<uint8_t>(sender->GetPlayerIndex()));
                SendServerMessage(message, teamOnly ? MID_TEAM_SAY : MID_SAY, to, kChatFlags);
            }
        }
        if (g_pServerLog)
            g_pServerLog->LogPlayerTextEvent(teamOnly ? kEventTeamSay : kEventSay, sender,
                                             g_pEngine->GetHStringText(text));
    }
    if (text) g_pEngine->FreeHString(text);
}

void OnSay(ClientHandle client, EngineMessage* reader) { ReflectSay(client, reader, false); }
void OnTeamSay(ClientHandle client, EngineMessage* reader) { ReflectSay(client, reader, true); }

// ---------------------------------------------------------------------------
// Votes

// The sender's player when a vote may start: voting on, none running, not single player.
Player* VoteStarter(ClientHandle client) {
    GameServerShell* shell = g_pGameServerShell;
    if (!shell || !g_ServerOptions.m_Voting || shell->m_Vote.m_Running) return nullptr;
    if (shell->GetGameType() == kGameTypeSinglePlayer) return nullptr;
    return ClientMessages::GetPlayer(client);
}

void StartVote(GameServerShell* shell, int32_t kind, Player* starter) {
    GameServerShell::VoteRecord& vote = shell->m_Vote;
    vote.m_Kind = kind;
    vote.m_Timer.m_StartTime = vote.m_Timer.Now();
    vote.m_Timer.m_Duration = vote.m_Length;
    vote.m_Timer.m_Active = 1;
    vote.m_Running = 1;
    const int32_t index = starter->GetPlayerIndex();
    vote.m_Starter = static_cast<uint8_t>(index);
    vote.m_Yes = 1;
    vote.m_No = 0;
    if (index >= 0 && index < kVoterSlots) vote.m_Voted[index] = GameServerShell::kVotedYes;
}

// A vote's start as the clients open it: one yes (the starter's), no no.
void SendVoteMapStart(const char* map, ClientHandle client) {
    EngineMessage* message = NewServerMessage();
    if (!message) return;
    const StringHandle name = g_pEngine->CreateHString(map);
    message->WriteByte(1);
    message->WriteByte(0);
    message->WriteHString(name);
    SendServerMessage(message, MID_VOTE_MAP, client, kVoteFlags);
    g_pEngine->FreeHString(name);
}

void SendVoteKickStart(uint8_t target, ClientHandle client) {
    EngineMessage* message = NewServerMessage();
    if (!message) return;
    message->WriteByte(target);
    message->WriteByte(1);
    message->WriteByte(0);
    SendServerMessage(message, MID_VOTE_KICK, client, kVoteFlags);
}

void SendVoteCount(bool yes, int8_t count, ClientHandle client) {
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(count));
        SendServerMessage(message, yes ? MID_VOTE_YES : MID_VOTE_NO, client, kVoteFlags);
    }
}

// 245: the proposed map is kept in the vote, not in the next map index: a
// failed vote must leave whatever the end of the map or an admin chose while
// it ran, and a level change before the vote ends must not start it.
void OnVoteMap(ClientHandle client, EngineMessage* reader) {
    const uint8_t map = reader->ReadByte();
    if (reader->IsOverrun()) return;
    Player* starter = VoteStarter(client);
    GameServerShell* shell = g_pGameServerShell;
    if (!starter || !shell->IsRotationMap(map)) return;
    StartVote(shell, kVoteMapKind, starter);
    shell->m_Vote.m_Map = map;
    std::snprintf(shell->m_Vote.m_MapName, sizeof(shell->m_Vote.m_MapName), "%s", g_ServerOptions.GetMap(map));
    SendVoteMapStart(shell->m_Vote.m_MapName, nullptr);
}

void OnVoteKick(ClientHandle client, EngineMessage* reader) {
    const uint8_t target = reader->ReadByte();
    if (reader->IsOverrun()) return;
    Player* starter = VoteStarter(client);
    if (!starter) return;
    StartVote(g_pGameServerShell, kVoteKickKind, starter);
    // An index no client's player holds names nobody: the vote runs, but must
    // not kick whoever is handed that index while it does.
    const CharacterBase* held = ClientIndexTable::GetPlayer(target);
    g_pGameServerShell->m_Vote.m_KickTarget =
        held && held->GetClient() ? static_cast<int8_t>(target) : GameServerShell::kNoKickTarget;
    SendVoteKickStart(target, nullptr);
}

// One vote per human client index; the starter has cast its yes already.
void CastVote(ClientHandle client, bool yes) {
    GameServerShell* shell = g_pGameServerShell;
    Player* voter = ClientMessages::GetPlayer(client);
    if (!shell || !voter || !shell->m_Vote.m_Running) return;
    GameServerShell::VoteRecord& vote = shell->m_Vote;
    const int32_t index = voter->GetPlayerIndex();
    if (index < 0 || index >= kVoterSlots || index == vote.m_Starter || vote.m_Voted[index]) return;
    vote.m_Voted[index] = yes ? GameServerShell::kVotedYes : GameServerShell::kVotedNo;
    int8_t& count = yes ? vote.m_Yes : vote.m_No;
    ++count;
    SendVoteCount(yes, count, nullptr);
}

void OnVoteYes(ClientHandle client, EngineMessage* /*reader*/) { CastVote(client, true); }
void OnVoteNo(ClientHandle client, EngineMessage* /*reader*/) { CastVote(client, false); }

}  // namespace

// The start message as everybody had it (one yes, no no: a client opens the
// vote on that), then the tallies so far.
void SendRunningVoteTo(ClientHandle client) {
    GameServerShell* shell = g_pGameServerShell;
    if (!shell || !client || !shell->m_Vote.m_Running) return;
    const GameServerShell::VoteRecord& vote = shell->m_Vote;
    if (vote.m_Kind == kVoteMapKind)
        SendVoteMapStart(vote.m_MapName, client);
    else if (vote.m_Kind == kVoteKickKind)
        SendVoteKickStart(static_cast<uint8_t>(vote.m_KickTarget), client);
    else
        return;
    SendVoteCount(true, vote.m_Yes, client);
    SendVoteCount(false, vote.m_No, client);
}

namespace {

// ---------------------------------------------------------------------------
// Remote administration

void SendAdminRefusal(ClientHandle client) {
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(0);
        SendServerMessage(message, MID_ADMIN_COMMAND, client, kAdminReplyFlags);
    }
}

void RefuseAdmin(ClientHandle client) {
    SendAdminRefusal(client);
    g_pGameServerShell->CountAdminRefusal(client);
}

// An empty remote-administration password never matches.
bool IsAdminPassword(const char* text) { return g_ServerOptions.IsRemoteAdminPassword(text); }

// The client that may send a password: it has a player.
bool MaySendAdmin(ClientHandle client) { return g_pGameServerShell && ClientMessages::GetPlayer(client); }

// A locked-out address has every password refused, the right one too, and
// uncounted: no answer at all would read as a login that worked.
bool AdminLocked(ClientHandle client) {
    if (!g_pGameServerShell->IsAdminLocked(client)) return false;
    SendAdminRefusal(client);
    return true;
}

// 243: a wrong password of six or more characters is refused; a right one gets no answer.
void OnAdminLogin(ClientHandle client, EngineMessage* reader) {
    const StringHandle password = reader->ReadHString();
    if (!reader->IsOverrun() && MaySendAdmin(client)) {
        const char* text = g_pEngine->GetHStringText(password);
        if (std::strlen(text) >= kLoginMinLength && !AdminLocked(client) && !IsAdminPassword(text))
            RefuseAdmin(client);
    }
    if (password) g_pEngine->FreeHString(password);
}

// 250: commands need a password of seven or more characters.
void OnAdminCommand(ClientHandle client, EngineMessage* reader) {
    const StringHandle password = reader->ReadHString();
    const StringHandle command = reader->ReadHString();
    if (!reader->IsOverrun() && MaySendAdmin(client)) {
        const char* text = g_pEngine->GetHStringText(password);
        if (std::strlen(text) >= kCommandPasswordMinLength && !AdminLocked(client)) {
            if (IsAdminPassword(text))
                g_pEngine->RunConsoleString(g_pEngine->GetHStringText(command));
            else
                RefuseAdmin(client);
        }
    }
    if (password) g_pEngine->FreeHString(password);
    if (command) g_pEngine->FreeHString(command);
}

// 188: the bots' difficulty, in the game types with bots of their own.
void OnBotDifficulty(ClientHandle client, EngineMessage* reader) {
    const uint8_t level = reader->ReadByte();
    if (reader->IsOverrun() || !g_pGameServerShell || !ClientMessages::GetPlayer(client)) return;
    const int32_t gameType = g_pGameServerShell->GetGameType();
    if (gameType != kGameTypeSinglePlayer && gameType != kGameTypeLocalBots) return;
    // Kept for the bots still to come: the client sends it as it enters, before the level start adds them.
    g_pGameServerShell->m_BotDifficulty = level;  // SetDifficulty holds it to the three levels
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* bot = dynamic_cast<aiPlayer*>(c);
        if (bot && bot->IsBot()) bot->SetDifficulty(level);
    }
}

constexpr ClientMessageRow kChatRows[] = {
    {MID_SAY, &OnSay},
    {MID_TEAM_SAY, &OnTeamSay},
    {MID_SP_DIFFICULTY, &OnBotDifficulty},
    {MID_ADMIN_LOGIN, &OnAdminLogin},
    {MID_VOTE_MAP, &OnVoteMap},
    {MID_VOTE_KICK, &OnVoteKick},
    {MID_VOTE_YES, &OnVoteYes},
    {MID_VOTE_NO, &OnVoteNo},
    {MID_ADMIN_COMMAND, &OnAdminCommand},
};

}  // namespace

ClientMessageFamily ChatMessages() { return {kChatRows, std::size(kChatRows)}; }
