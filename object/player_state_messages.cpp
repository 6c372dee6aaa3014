// The player's own reports: badge halves, state reports, clock mismatches and
// falls. Each forwards to the player's reader, which reads and checks the fields.
#include <iterator>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "object/player.h"

namespace {

constexpr uint32_t kClockMismatchKickReason = 101;
constexpr int32_t kClockMismatchEvent = 48;

void OnPlayerTexture(ClientHandle client, EngineMessage* reader) {
    Player* player = ClientMessages::GetPlayer(client);
    if (player && g_ServerOptions.m_AllowUploads) player->ReceiveCustomTexture(reader);
}

void OnPlayerUpdate(ClientHandle client, EngineMessage* reader) {
    if (Player* player = ClientMessages::GetPlayer(client)) player->OnClientUpdate(reader);
}

// Only the advertised multiplayer modes keep clients in step with the server clock.
void OnClockMismatch(ClientHandle client, EngineMessage* /*reader*/) {
    Player* player = ClientMessages::GetPlayer(client);
    if (!player || !g_pGameServerShell) return;
    const int32_t gameType = g_pGameServerShell->GetGameType();
    if (gameType != kGameTypeMultiplayer && gameType != kGameTypeMultiplayerAlt) return;
    player->SetClockMismatch();
    g_pEngine->KickClient(client, kClockMismatchKickReason);
    if (g_pServerLog) g_pServerLog->LogPlayerEvent(kClockMismatchEvent, player);
}

void OnFallStart(ClientHandle client, EngineMessage* reader) {
    if (Player* player = ClientMessages::GetPlayer(client)) player->ReadFallStart(reader);
}

void OnFallLand(ClientHandle client, EngineMessage* reader) {
    if (Player* player = ClientMessages::GetPlayer(client)) player->ReadFallLand(reader);
}

constexpr ClientMessageRow kRows[] = {
    {MID_PLAYER_TEXTURE, &OnPlayerTexture}, {MID_PLAYER_UPDATE, &OnPlayerUpdate},
    {MID_CLOCK_MISMATCH, &OnClockMismatch}, {MID_FALL_START, &OnFallStart},
    {MID_FALL_LAND, &OnFallLand},
};

}  // namespace

ClientMessageFamily PlayerStateMessages() { return {kRows, std::size(kRows)}; }
