// Team communication the server relays: the intel waypoints of each team,
// the scan-device kinds and scan modes of the players, radio commands and
// voice packets. Each change goes to the members of the sender's team.
#include <cmath>
#include <iterator>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/player.h"
#include "object/server_seams.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "object/voice_relay.h"

namespace {

constexpr uint32_t kTeamRelayFlags = 0x83;
constexpr uint32_t kRadioFlags = 2;
constexpr uint8_t kSoundRadioCommand = 7;
constexpr uint8_t kSoundVoicePacket = 9;
constexpr uint8_t kSoundTalkEnd = 11;
constexpr uint8_t kLastRadioCommand = 23;  // four categories of six; the bots know 0-17
constexpr uint8_t kLastScanMode = 2;
constexpr uint8_t kSourceKindMessage[3] = {0, MID_DEPLOYLSD, MID_DEPLOYLSD_ALT};

void ReportTeamMessage(int line, const char* format, uint32_t value) {
    g_pEngine->SetErrorLocation("object\\GameServerShell", line);
    g_pEngine->ReportError("object", format, value);
}

bool IsTeamId(int32_t team) { return team >= 0 && team < TeamLSDData::kTeamCount; }

// Sends a filled-in message body to every client whose player is on the team,
// but the client left out; a client without a player is reported.
template <class Write>
void SendToTeam(int32_t team, ClientHandle leftOut, uint8_t id, const char* noPlayerFormat, int line, Write write) {
    for (ClientHandle client = g_pEngine->GetNextClient(nullptr); client; client = g_pEngine->GetNextClient(client)) {
        if (client == leftOut) continue;
        Player* player = ClientMessages::GetPlayer(client);
        if (!player) {
            if (noPlayerFormat) ReportTeamMessage(line, noPlayerFormat, g_pEngine->GetClientId(client));
            continue;
        }
        if (player->GetTeam() != team) continue;
        if (EngineMessage* message = NewServerMessage()) {
            write(message);
            SendServerMessage(message, id, client, kTeamRelayFlags);
        }
    }
}

// 140: the waypoint goes into the team's first free record; a full set refuses it silently.
void OnSetWaypoint(ClientHandle client, EngineMessage* reader) {
    const Vector3 position = reader->ReadVector();
    if (reader->IsOverrun()) return;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
    Player* sender = ClientMessages::GetPlayer(client);
    if (!sender) {
        ReportTeamMessage(__LINE__, "recv_MID_SET_WAYPOINT: Client 0x%08x (sender) without player\n",
                          g_pEngine->GetClientId(client));
        return;
    }
    const int32_t team = sender->GetTeam();
    if (!IsTeamId(team)) {
        ReportTeamMessage(__LINE__, "recv_MID_SET_WAYPOINT: Sender is not on a valid team (%i)\n",
                          static_cast<uint32_t>(team));
        return;
    }
    IntelWaypoints& waypoints = g_TeamIntelWaypoints[team];
    const int32_t free = waypoints.FindFree();
    if (free < 0) return;
    waypoints.SetWaypoint(free, position);
    SendToTeam(team, nullptr, MID_SET_WAYPOINT, "recv_MID_SET_WAYPOINT: Client 0x%08x without player\n", __LINE__,
               [&](EngineMessage* message) {
                   message->WriteByte(static_cast<uint8_t>(free));
                   message->WriteVector(position);
               });
}

// 141: clearing a waypoint not in use is relayed all the same.
void OnClearWaypoint(ClientHandle client, EngineMessage* reader) {
    const uint8_t index = reader->ReadByte();
    if (reader->IsOverrun()) return;
    if (index >= IntelWaypoints::kCount) {
        g_pEngine->SetErrorLocation("object\\GameServerShell", __LINE__);
        g_pEngine->ReportError("object", "recv_MID_CLEAR_WAYPOINT: Waypoint id %i out of range [0..%i)\n", index,
                               IntelWaypoints::kCount);
        return;
    }
    Player* sender = ClientMessages::GetPlayer(client);
    if (!sender) {
        ReportTeamMessage(__LINE__, "recv_MID_CLEAR_WAYPOINT: Client 0x%08x (sender) without player\n",
                          g_pEngine->GetClientId(client));
        return;
    }
    const int32_t team = sender->GetTeam();
    if (!IsTeamId(team)) {
        ReportTeamMessage(__LINE__, "recv_MID_CLEAR_WAYPOINT: Sender is not on a valid team (%i)\n",
                          static_cast<uint32_t>(team));
        return;
    }
    g_TeamIntelWaypoints[team].ClearWaypoint(index);
    SendToTeam(team, nullptr, MID_CLEAR_WAYPOINT, "recv_MID_CLEAR_WAYPOINT: Client 0x%08x without player\n",
               __LINE__, [&](EngineMessage* message) { message->WriteByte(index); });
}

// 178: the sender's scan mode, stored in its team's record and told to its team-mates.
void OnScanMode(ClientHandle client, EngineMessage* reader) {
    reader->ReadByte();  // written by the client, unused
    const uint8_t mode = reader->ReadByte();
    if (reader->IsOverrun()) return;
    Player* sender = ClientMessages::GetPlayer(client);
    if (!sender) {
        g_pEngine->SetErrorLocation("object\\GameServerShell", __LINE__);
        g_pEngine->ReportErrorText("object", "recv_MID_LSDSCANMODE: null player instance\n");
        return;
    }
    if (mode > kLastScanMode) return;
    const int32_t team = sender->GetTeam();
    const uint8_t index = static_cast<uint8_t>(sender->GetPlayerIndex());
    if (IsTeamId(team) && g_pGameServerShell) g_pGameServerShell->m_TeamLSD[team].SetValue(index, mode);
    SendToTeam(team, client, MID_LSDSCANMODE, "recv_MID_LSDSCANMODE: Client 0x%08x without player\n", __LINE__,
               [&](EngineMessage* message) {
                   message->WriteByte(index);
                   message->WriteByte(mode);
               });
}

// The bots hear a radio command first; then every other character with a
// client on the sender's team, or on its team's partner team (none while the
// partner word is -1), hears it. Not the server's own radio call
// (ServerSoundUtil::SendRadioMessage): the sender is left out and a call is
// neither queued nor dropped as a repeat.
void RelayRadioCommand(Player* sender, uint8_t command) {
    aiWorldManager::OnRadioCommand(sender, command);
    const Team* teamObject = sender->GetTeamObject();
    const int32_t partner = teamObject ? teamObject->GetAlliedTeam() : -1;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        const ClientHandle receiver = c->GetClient();
        if (!receiver || receiver == sender->GetClient()) continue;
        if (g_pGameServerShell && g_pGameServerShell->IsPasswordPending(receiver)) continue;
        if (c->GetTeam() != sender->GetTeam() && (partner < 0 || c->GetTeam() != partner)) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(ServerSoundUtil::kQuickMessage);
            message->WriteByte(command);
            message->WriteByte(static_cast<uint8_t>(sender->GetPlayerIndex()));
            SendServerMessage(message, MID_SOUND, receiver, kRadioFlags);
        }
    }
}

// 210: radio commands, voice chunks and the end of a talk; other sub-types are ignored.
void OnSound(ClientHandle client, EngineMessage* reader) {
    const uint8_t kind = reader->ReadByte();
    if (kind == kSoundRadioCommand) {
        const uint8_t command = reader->ReadByte();
        if (reader->IsOverrun()) return;
        Player* sender = ClientMessages::GetPlayer(client);
        if (sender && command <= kLastRadioCommand) RelayRadioCommand(sender, command);
    } else if (kind == kSoundVoicePacket) {
        reader->ReadByte();  // unused
        const uint8_t length = reader->ReadByte();
        uint8_t data[255];
        for (uint8_t i = 0; i < length; ++i) data[i] = reader->ReadByte();
        // The relay holds at most one packet's bytes: a longer chunk is dropped here.
        if (reader->IsOverrun() || length == 0 || length > VoiceRelay::kPacketBytes) return;
        if (Player* sender = ClientMessages::GetPlayer(client)) VoiceRelay::ReceiveVoice(sender, 1, data, length);
    } else if (kind == kSoundTalkEnd) {
        if (reader->IsOverrun()) return;
        if (Player* sender = ClientMessages::GetPlayer(client)) VoiceRelay::EndTalk(sender);
    }
}

constexpr ClientMessageRow kTeamRows[] = {
    {MID_SET_WAYPOINT, &OnSetWaypoint},
    {MID_CLEAR_WAYPOINT, &OnClearWaypoint},
    {MID_LSDSCANMODE, &OnScanMode},
    {MID_SOUND, &OnSound},
};

}  // namespace

ClientMessageFamily TeamMessages() { return {kTeamRows, std::size(kTeamRows)}; }

int32_t MoveScanMode(int32_t index, int32_t oldTeam, int32_t newTeam) {
    if (!g_pGameServerShell || !IsTeamId(oldTeam)) return 0;
    TeamLSDData& from = g_pGameServerShell->m_TeamLSD[oldTeam];
    const int32_t kind = from.GetKind(index);
    if (oldTeam == newTeam) return kind;
    if (IsTeamId(newTeam)) g_pGameServerShell->m_TeamLSD[newTeam].SetValue(index, from.GetValue(index));
    from.SetSource(index, 0);
    from.SetValue(index, 0);
    return kind;
}

void TellNewTeamOfDetectors(Actor* mover, int32_t kind) {
    if (!mover || !g_pGameServerShell) return;
    const int32_t team = mover->GetTeam();
    const int32_t index = mover->GetPlayerIndex();
    if (!IsTeamId(team) || index < 0 || index >= TeamLSDData::kEntryCount) return;
    TeamLSDData& record = g_pGameServerShell->m_TeamLSD[team];
    const uint8_t mode = static_cast<uint8_t>(record.GetScanMode(index));
    SendToTeam(team, mover->GetClient(), MID_LSDSCANMODE, nullptr, __LINE__, [&](EngineMessage* message) {
        message->WriteByte(static_cast<uint8_t>(index));
        message->WriteByte(mode);
    });
    record.SetSource(index, kind);
    if (auto* player = dynamic_cast<Player*>(mover)) SendTeamScanModes(player, team);
}

// Kinds 1 and 2 go to every client whose player is on the same team as the
// character of the index and has another index.
void TeamLSDData::SetSource(int32_t index, int32_t kind) {
    if (!IsEntry(index)) return;
    m_Entries[index].m_Kind = kind;
    if ((kind != 1 && kind != 2) || !ClientIndexTable::IsUsed(index)) return;
    CharacterBase* source = ClientIndexTable::GetPlayer(index);
    if (!source) return;
    for (ClientHandle client = g_pEngine->GetNextClient(nullptr); client; client = g_pEngine->GetNextClient(client)) {
        Player* player = ClientMessages::GetPlayer(client);
        if (!player || player->GetTeam() != source->GetTeam() || player->GetPlayerIndex() == index) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(index));
            SendServerMessage(message, kSourceKindMessage[kind], client, kTeamRelayFlags);
        }
    }
}

// A stored mode outside 0-2 counts as 0.
void UTIL_CycleState(TeamLSDData* data, int32_t index, int32_t backwards) {
    if (!data) return;
    const int32_t mode = data->GetScanMode(index);
    const int32_t current = mode >= 0 && mode <= 2 ? mode : 0;
    data->SetValue(index, backwards ? (current + 2) % 3 : (current + 1) % 3);
}
