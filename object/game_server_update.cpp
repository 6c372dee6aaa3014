// The shell's frame update: level start, rounds and spawn waves, the
// per-frame subsystems, the end of the map, the round restart, votes, the
// ping list and the password kicks; and the level change and round restart
// themselves.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/world_volumes.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/console_commands.h"
#include "object/game_server_shell.h"
#include "object/inventory_server.h"
#include "common/item_base.h"
#include "object/object_lists.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"
#include "object/world_services.h"

namespace {

constexpr const char* kNextLevelError = "ERROR CAN'T START NEXT MULTIPLAYER LEVEL!";
constexpr uint32_t kWorldListLevel = 3;
constexpr uint32_t kResetFlags = 0x80;
constexpr uint32_t kVoteResultFlags = 0x81;
constexpr uint8_t kVotePassed = 0;
constexpr uint8_t kVoteFailed = 1;
constexpr int32_t kVoteMap = 1;
constexpr int32_t kVoteKick = 2;

void StartShellTimer(GameTimer* timer, float duration) {
    timer->m_Duration = duration;
    timer->m_StartTime = timer->Now();
    timer->m_Active = 1;
}

void SendEmptyToAll(uint8_t id, uint32_t flags) {
    if (EngineMessage* message = NewServerMessage()) SendServerMessage(message, id, nullptr, flags);
}

void SendVoteResult(uint8_t result) {
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(result);
        SendServerMessage(message, MID_VOTE_RESULT, nullptr, kVoteResultFlags);
    }
}

}  // namespace

void GameServerShell::Update(float frameTime) {
    // The password as the engine holds it now: the host's settings pages and
    // console lines set it without the game's setter. Joins, the kicks and
    // the server-list answers go by it.
    g_ServerOptions.ReadPasswordSet();
    // So do the rules' numbers: friendly fire, rounds, votes and the rest
    // changed on the host's settings pages count from this frame on.
    g_ServerOptions.ReadChangedMirrors();
    if (m_LevelStartPending) {
        m_LevelStartPending = 0;
        m_NextMapChosen = 0;
        m_MapSwitchAnnounced = 0;
        RegisterConsoleCommands();
    }
    if (ScenarioMgr::Update() == 0) TeamMgr::Update();
    ObjectLists::UpdateGrenades();
    VoiceRelay::Update(frameTime);
    ServerSoundUtil::UpdateRadioQueue(frameTime);
    if (IsAdvertisedGameType() && m_pQueryHooks) m_pQueryHooks->Process(g_ServerOptions.GetNoHeartbeatFlag());
    if (m_HostRequest) SendHostPlayerList();
    aiWorldManager::Update();
    CheckEndOfMap();
    if (m_RoundRestartTimer.m_Active && m_RoundRestartTimer.HasRunOut()) {
        m_RoundRestartTimer.m_Duration = 0.0f;
        m_RoundRestartTimer.m_FixedTime = 0.0f;
        m_RoundRestartTimer.m_Active = 0;
        RestartRound();
    }
    UpdateVote();
    if (IsAdvertisedGameType()) {
        SendPingList();
        KickPasswordFailures();
    }
}

// The map ends by time, or once the rounds played reach "numrounds" (a
// lowered limit still ends it; 0 or below sets no limit).
void GameServerShell::CheckEndOfMap() {
    if (m_MapSwitchAnnounced || GetGameType() == kGameTypeSinglePlayer) return;
    const int32_t rounds = g_ServerOptions.m_NumRounds;
    const bool over = m_MapTimer.HasRunOut() || (rounds > 0 && m_RoundsPlayed >= rounds);
    if (!over) return;
    g_pEngine->RunConsoleString("say \"Map will switch at the next end of round\"");
    m_MapSwitchAnnounced = 1;
    if (m_NextMapChosen) return;
    // The rotation as it stands now: the host may have edited it since the world started.
    g_ServerOptions.ReadMapCount();
    // The rotation starts again after its last map. A row the count takes in
    // but no map variable names (a settings file cut by hand or of another
    // version, or a row emptied on the console) is passed over, not left to
    // stop the server at the change; at the start again too.
    const auto firstNamedFrom = [this](int32_t row) {
        while (row < g_ServerOptions.m_NumMaps && row <= kMaxMapIndex && !IsRotationMap(row)) ++row;
        return row < g_ServerOptions.m_NumMaps && row <= kMaxMapIndex ? row : -1;
    };
    int32_t next = firstNamedFrom(m_CurrentMapIndex + 1);
    if (next < 0) next = firstNamedFrom(0);
    m_NextMapIndex = next < 0 ? 0 : next;
}

// A refused client is dropped again every frame until the engine removes it;
// so is one that has not answered within the answer time.
void GameServerShell::KickPasswordFailures() {
    if (!g_ServerOptions.m_PasswordSet) return;
    const float now = g_pEngine->GetTime();
    for (PasswordSlot& slot : m_PasswordSlots) {
        if (!slot.m_hClient) continue;
        // Asked at a later reading than now: the next map's clock started
        // again since, and the wait for the answer starts again with it.
        if (slot.m_State == PASSWORD_ASKED && now < slot.m_AskedAt) slot.m_AskedAt = now;
        const bool refused = slot.m_State == PASSWORD_REFUSED;
        const bool silent =
            slot.m_State == PASSWORD_ASKED && slot.m_AskedAt >= 0.0f && now - slot.m_AskedAt >= kPasswordAnswerTime;
        if (refused || silent) g_pEngine->KickClient(slot.m_hClient, kPasswordKickReason);
    }
}

// A client never asked came in before the password was set: it plays on
// until the next map asks it.
bool GameServerShell::IsPasswordPending(ClientHandle client) {
    if (!g_ServerOptions.m_PasswordSet || !IsAdvertisedGameType()) return false;
    const PasswordSlot* slot = FindPasswordSlot(client);
    if (!slot) {
        // Turned away for want of a slot: held back until the engine removes it.
        return client && std::find(std::begin(m_TurnedAway), std::end(m_TurnedAway), client) != std::end(m_TurnedAway);
    }
    const bool neverAsked = slot->m_State == PASSWORD_ASKED && slot->m_AskedAt < 0.0f;
    return slot->m_State != PASSWORD_ACCEPTED && !neverAsked;
}

// Ratios compare strictly: 4 players at 0.6 need 3 yes votes.
void GameServerShell::UpdateVote() {
    if (!m_Vote.m_Running || !m_Vote.m_Timer.HasRunOut()) return;
    m_Vote.m_Running = 0;
    uint8_t result = kVoteFailed;
    const float players = static_cast<float>(GetPlayerCount());
    if (m_Vote.m_Kind == kVoteMap) {
        if (static_cast<float>(m_Vote.m_Yes) > players * g_ServerOptions.m_MapVote) {
            const int32_t map = FindVotedMap();
            if (map >= 0) {
                char line[32];
                std::snprintf(line, sizeof(line), "r_changemap %d\n", map);
                g_pEngine->RunConsoleString(line);
                result = kVotePassed;
            } else {
                g_pEngine->ConsolePrint("Map vote: \"%s\" is no longer in the rotation; the map is not changed",
                                        m_Vote.m_MapName);
            }
        }
    } else if (m_Vote.m_Kind == kVoteKick) {
        if (static_cast<float>(m_Vote.m_Yes) > players * g_ServerOptions.m_PlayerKickVote) {
            result = kVotePassed;
            for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
                if (c->GetPlayerIndex() != m_Vote.m_KickTarget) continue;
                if (ClientHandle client = c->GetClient()) g_pEngine->KickClient(client, kKickVoteReason);
                break;
            }
        }
    }
    SendVoteResult(result);
    ClearVote();
}

// The row the vote named when it still holds the map, else the first that does.
int32_t GameServerShell::FindVotedMap() {
    if (IsRotationMap(m_Vote.m_Map) && std::strcmp(g_ServerOptions.GetMap(m_Vote.m_Map), m_Vote.m_MapName) == 0)
        return m_Vote.m_Map;
    for (int32_t row = 0; row < g_ServerOptions.m_NumMaps && row <= kMaxMapIndex; ++row)
        if (IsRotationMap(row) && std::strcmp(g_ServerOptions.GetMap(row), m_Vote.m_MapName) == 0) return row;
    return -1;
}

// The clients are told, or they would show the vote as running into the next level.
void GameServerShell::CutVote() {
    if (!m_Vote.m_Running) return;
    SendVoteResult(kVoteFailed);
    ClearVote();
}

bool GameServerShell::RunMap(const char* name) {
    SetPendingMapName(name);
    char* mapName = reinterpret_cast<char*>(m_StartRecord + kMapNameOffset);
    std::snprintf(mapName, kMapNameSize, "%s", name);
    std::snprintf(reinterpret_cast<char*>(m_StartRecord), kMapNameSize, "%s", name);
    g_pEngine->ConsolePrint("%s", name);
    if (g_pEngine->RunWorldList(name, kWorldListLevel) == RESULT_OK) return true;
    // No world comes of it: a world loaded later keeps its own name.
    SetPendingMapName(nullptr);
    return false;
}

// A next map the engine refuses is reported once and the current map is
// started again; when that is refused too, the world is stopped. The rotation
// stands at the refused row, so the next end of map goes on past it.
void GameServerShell::StartNextLevel() {
    ScenarioMgr::ResetObjectives();
    aiWorldManager::Reset();
    WorldVolumes::Reset();
    ObjectLists::ReleaseAllGrenades();
    ObjectLists::ClearDroppedObjects();
    ObjectLists::Free();

    // Whole, as it was opened: cut, a long map's name would name no world.
    const std::string previousName = GetWholeMapName();

    const int32_t next = m_NextMapIndex;
    const char* name = next >= 0 && next < g_ServerOptions.m_NumMaps ? g_ServerOptions.GetMap(next) : nullptr;
    if (!name) {
        g_pEngine->StopWorld(kNextLevelError);
        return;
    }
    m_CurrentMapIndex = next;
    // Opened by its whole name: the start record keeps only its first 63 characters.
    const std::string nextName = name;
    if (!RunMap(nextName.c_str())) {
        g_pEngine->ConsolePrint("GameServerShell::StartNextLevel: the engine refused \"%s\"; \"%s\" starts again",
                                nextName.c_str(), previousName.c_str());
        if (!RunMap(previousName.c_str())) {
            g_pEngine->StopWorld(kNextLevelError);
            return;
        }
    }
    // The new map's first round starts as a first map's does (at the level
    // start, or when the player enters or picks), never on the old map's spent timer.
    ScenarioMgr::StopRound();
    CutVote();
    m_RoundRestartTimer.Clear();  // a restart asked for on the level left
    SendEmptyToAll(MID_WORLD_RESET, kResetFlags);
    m_LevelStartPending = 1;
    m_RoundsPlayed = 0;
}

void GameServerShell::RestartRound() {
    ScenarioMgr::RemakeRoundObjects(GetWholeMapName());

    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor) continue;
        for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
            ItemBase* item = actor->GetInventory()->RemoveItem(slot);
            if (item) item->RemoveFromWorld();
        }
        if (ClientHandle client = actor->GetClient()) VehicleRegistry::BroadcastStates(client);
        if (auto* ai = dynamic_cast<aiPlayer*>(actor)) {
            if (!ai->IsBot()) ai->Spawn();
            ai->ResetRoundState();
        }
        if (actor->GetClient() || actor->IsBot()) actor->ResetScore();
        // A bot's kit went with the rest: its class kit (knife, medic pack,
        // detector) comes back as after a death, and one already waiting at a
        // spawn, whose buy is behind it, buys again with its fresh cash.
        if (auto* bot = dynamic_cast<aiPlayer*>(actor); bot && bot->IsBot()) {
            bot->RestockLoadout();
            const int32_t life = bot->GetLifeState();
            if ((life == 10 || life == 11) && bot->m_LastSeenLifeState == life) bot->BuyLoadout();
        }
        SendPlayerListEntry(actor);
    }

    ForgetKillCounts();  // they are reset for every player who stayed

    ScenarioMgr::Init();
    ScenarioMgr::StartRoundTimer();
    SendEmptyToAll(MID_ROUND_RESTART, kResetFlags);
    for (IntelWaypoints& waypoints : g_TeamIntelWaypoints) waypoints.Clear();
    TeamMgr::ResetSpawns();

    ScenarioMgr::SpawnForNewRound();
    ScenarioMgr::RespawnItems();
    StartShellTimer(&m_MapTimer, static_cast<float>(g_ServerOptions.m_TimeLimit) * 60.0f);
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteFloat(ScenarioMgr::Get().GetSecondsLeft());
        SendServerMessage(message, MID_COUNTDOWN_TIME, nullptr, kResetFlags);
    }
    g_pEngine->RunConsoleString("say \"Round has been restarted.\"");
}

void GameServerShell::RegisterConsoleCommands() {
    ConsoleCommands::Register();
    aiPathCache::Create(GetWholeMapName());
    aiWorldManager::LevelStart();
    SinglePlayerMissions::AddLevelBots();
    if (IsAdvertisedGameType()) aiPathCache::RegisterNodes();
    StartShellTimer(&m_MapTimer, static_cast<float>(g_ServerOptions.m_TimeLimit) * 60.0f);
    ScenarioMgr::Init();
    if (IsAdvertisedGameType()) ScenarioMgr::StartRoundTimer();
}
