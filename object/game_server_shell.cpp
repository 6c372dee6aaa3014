#include "object/game_server_shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <strings.h>

#include "common/animation_data.h"
#include "common/attachment_table.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/server_options.h"
#include "common/surface_table.h"
#include "common/util.h"
#include "common/world_volumes.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/gun_server.h"
#include "object/client_messages.h"
#include "object/object_dll.h"
#include "object/object_lists.h"
#include "object/player.h"
#include "object/script_talk.h"
#include "object/security_camera.h"
#include "object/server_utils.h"
#include "object/world_anim_table.h"
#include "object/world_services.h"

GameServerShell* g_pGameServerShell = nullptr;
AnimationData* g_pAnimationData = nullptr;
ServerOptions g_ServerOptions;

int32_t GameServerShell_GetGameType() {
    return g_pGameServerShell ? g_pGameServerShell->GetGameType() : kGameTypeMultiplayer;
}

namespace {

constexpr const char* kLogRoot = "kestrane/logs";
constexpr const char* kMotdFile = "kestrane/motd.txt";
constexpr uint32_t kSinglePlayerClientFlag = 0x40;
constexpr uint32_t kLeftWorldFlags0 = OF_SOLID | OF_RAY_HIT | OF_VISIBLE;
constexpr int32_t kTeamSlots = 4;
constexpr int32_t kSpecialtyCount = 9;  // 0-7 classes, 8 none
constexpr uint32_t kVoteTallyFlags = 1;

constexpr const char* kPrecacheModels[] = {"/models/Grenades/w_LAWShell.abc", "/models/Grenades/w_69A1Shell.abc"};
constexpr const char* kPrecacheSkins[] = {"/skins/Equipment/w_LAW.dtx", "/skins/Weapons/grenadelauncher/w_69A1.dtx"};
constexpr uint32_t kCacheModel = 0;
constexpr uint32_t kCacheSkin = 2;

EngineMessage* CreateMessage() {
    EngineMessage* message = nullptr;
    if (!g_pEngineCommon || g_pEngineCommon->CreateMessage(&message) != RESULT_OK) return nullptr;
    return message;
}

// The client's name; empty when the engine has none.
void GetClientName(ClientHandle client, char (&name)[256]) {
    name[0] = '\0';
    if (g_pEngine->GetClientName(client, name, sizeof(name)) != RESULT_OK) name[0] = '\0';
    name[sizeof(name) - 1] = '\0';
}

// Milliseconds as the ping list carries them.
uint16_t PingToWord(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > 0.0f)) return 0;  // also NaN
    if (ms >= 65535.0f) return 65535;
    return static_cast<uint16_t>(ms);
}

}  // namespace

GameServerShell::GameServerShell() {
    m_RoundRestartTimer.Clear();
    m_MapTimer.Clear();
    m_Vote.m_Timer.Clear();

    g_pServerLog = new (std::nothrow) Log(kLogRoot);

    // The create function has bound g_pEngine when no setup call came first.
    BindEngineInterfaces(g_pObjectDLLEngine ? g_pObjectDLLEngine : g_pEngine);
    TeamMgr::LoadAffiliations();
    aiPlayer::LoadBotNames();

    m_HostRequest = 0;
    m_LevelStartPending = 1;
    m_MapSwitchAnnounced = 0;
    g_pGameServerShell = this;
    ScenarioMgr::Clear();
    m_PhantomGunnerCount = 0;
    m_PendingMapName.clear();
    g_ServerOptions.Load();
    m_CurrentMapIndex = 0;

    m_pSurfaceTable = new (std::nothrow) SurfaceTable();
    g_pSurfaceTable = m_pSurfaceTable;
    g_pAnimationData = new (std::nothrow) AnimationData();
    AnimationData::SetInstance(g_pAnimationData);
    if (g_pAnimationData) g_pAnimationData->Load();
    m_pAttachmentTable = new (std::nothrow) AttachmentTable();
    if (m_pAttachmentTable) AttachmentInfo::Init(m_pAttachmentTable);

    ClientIndexTable::Clear();
    m_PlayerCount = 0;
    WorldAnimTable::Reset();
    WorldAnimTable::Load();

    m_pQueryHooks = nullptr;
    m_Vote = VoteRecord();
    m_Vote.m_Length = kVoteLength;
    m_PingAccumulator = 0.0f;
    m_NextMapChosen = 0;
    for (PasswordSlot& slot : m_PasswordSlots) slot = PasswordSlot();
    for (ClientHandle& turnedAway : m_TurnedAway) turnedAway = nullptr;
    m_HostPlayerListDirty = 0;
    m_RoundsPlayed = 0;
    m_WorldInfoVector = Vector3();
    m_VoiceRelayStartPending = 1;
}

GameServerShell::~GameServerShell() {
    aiPathCache::Free();
    aiPathCache::ForgetWriteFailure();
    VoiceRelay::Shutdown();
    m_LevelStartPending = 0;
    TeamMgr::Clear();
    WorldVolumes::Reset();
    ObjectLists::Free();
    PlayerDamageDecalTable::Free();
    ScriptTalkResourceMgr::Free();
    if (GetGameType() != kGameTypeSinglePlayer) g_ServerOptions.SaveOrSay();

    if (m_pSurfaceTable) m_pSurfaceTable->Reset();
    delete m_pSurfaceTable;
    m_pSurfaceTable = nullptr;
    g_pSurfaceTable = nullptr;
    if (g_pAnimationData) {
        g_pAnimationData->Free();
        AnimationData::SetInstance(nullptr);
        delete g_pAnimationData;
        g_pAnimationData = nullptr;
    }
    if (m_pAttachmentTable) m_pAttachmentTable->Reset();
    delete m_pAttachmentTable;
    m_pAttachmentTable = nullptr;

    if (g_pServerLog) {
        g_pServerLog->Close();
        delete g_pServerLog;
        g_pServerLog = nullptr;
    }
    m_VoiceRelayStartPending = 1;
    if (m_pQueryHooks) {
        m_pQueryHooks->Shutdown();
        delete m_pQueryHooks;
        m_pQueryHooks = nullptr;
    }
    if (g_pGameServerShell == this) g_pGameServerShell = nullptr;
}

// ---------------------------------------------------------------------------
// Clients

void GameServerShell::OnClientAdded(ClientHandle client) {
    SendMotd(client);

    ++m_PlayerCount;
    NotifyHostClientAdded(client);

    char name[256];
    GetClientName(client, name);
    if (g_pServerLog) g_pServerLog->LogTextEvent(2, name);

    if (!IsAdvertisedGameType()) {
        g_pEngine->SetClientFlags(client, g_pEngine->GetClientFlags(client) | kSinglePlayerClientFlag);
    } else {
        // The host's settings or a console line may have set or cleared it since the last frame.
        g_ServerOptions.ReadPasswordSet();
        if (!g_ServerOptions.m_PasswordSet || AskForPassword(client)) SendMapList(client);
    }
    m_HostPlayerListDirty = 1;
}

// A client that finds no free password slot could never be checked and is
// kicked. False when kicked.
bool GameServerShell::AskForPassword(ClientHandle client) {
    PasswordSlot* slot = TakePasswordSlot(client);
    if (!slot) {
        for (ClientHandle& turnedAway : m_TurnedAway)
            if (!turnedAway || turnedAway == client) {
                turnedAway = client;
                break;
            }
        g_pEngine->ConsolePrint("Client id %u has no password slot; kicked", g_pEngine->GetClientId(client));
        g_pEngine->KickClient(client, kPasswordKickReason);
        return false;
    }
    SendEmpty(client, MID_SERVER_PASSWORD, 0x80);
    *slot = PasswordSlot{client, PASSWORD_ASKED, g_pEngine->GetTime()};
    return true;
}

void GameServerShell::OnClientRemoved(ClientHandle client) {
    char name[256];
    GetClientName(client, name);
    if (g_pServerLog) g_pServerLog->LogTextEvent(3, name);
    NotifyHostClientRemoved(client);
    --m_PlayerCount;
    // The slot is free for whoever connects next.
    if (PasswordSlot* slot = FindPasswordSlot(client)) *slot = PasswordSlot();
    for (ClientHandle& turnedAway : m_TurnedAway)
        if (turnedAway == client) turnedAway = nullptr;
    m_HostPlayerListDirty = 1;
}

ObjectHandle GameServerShell::OnClientEnteredWorld(ClientHandle client) {
    Player* player = CreatePlayer(client);
    if (ObjectHandle light = g_pEngine->GetGlobalLight()) g_pEngine->SetGlobalLight(light);
    VehicleRegistry::BroadcastStates(client);
    if (g_pEnginePhysics) g_pEnginePhysics->SetGravity(kGravity);
    if (!player) return nullptr;
    if (g_pServerLog) g_pServerLog->LogPlayerEvent(4, player);
    return player->m_hObject;
}

Player* GameServerShell::CreatePlayer(ClientHandle client) {
    ObjectCreateRecord record;
    record.Reset();
    ClassHandle cls = g_pEngine->GetClass("Player");
    if (!cls) return nullptr;
    ObjectEntryPoints* object = g_pEngine->CreateObject(cls, &record);
    if (!object) return nullptr;
    Player* player = dynamic_cast<Player*>(object);
    if (!player) {
        g_pEngine->RemoveObject(object->m_hObject);
        return nullptr;
    }

    player->SetClient(client);
    g_pEngine->SetClientUserData(client, player);
    ObjectLists::AddPlayer(player);
    player->CreateControllers();
    player->SetLifeState(1);
    const uint8_t index = ClientIndexTable::Assign(player, false);
    if (index == kNoClientIndex) {
        // Every message names a character by its index: one without an index
        // cannot play. The client is told the server is full rather than left
        // on its loading screen, counted as a player he is not.
        ObjectLists::RemovePlayer(player);
        g_pEngine->SetClientUserData(client, nullptr);
        player->SetClient(nullptr);
        g_pEngine->RemoveObject(player->m_hObject);
        g_pEngine->ConsolePrint("Client id %u found no free player index: server full, kicked",
                                g_pEngine->GetClientId(client));
        g_pEngine->KickClient(client, kServerFullKickReason);
        return nullptr;
    }
    player->SetPlayerIndex(index);
    if (IsAfkKickAllowed()) RestoreKillCounts(client, player);

    const int32_t gameType = GetGameType();
    if (EngineMessage* message = CreateMessage()) {
        const bool singlePlayer = gameType == kGameTypeSinglePlayer;
        message->WriteByte(index);
        // On or off as this server takes them (any value but 0 is on): the client acts on a 1 alone.
        message->WriteByte(singlePlayer || g_ServerOptions.m_AllowUploads == 0 ? 0 : 1);
        // Voice as this world relays it: an r_voip during the map takes effect with the next one,
        // and a relay without its codec relays nothing, so its clients are not asked to talk.
        const bool relayed = VoiceRelay::IsInitialised() && VoiceRelay::IsEnabled();
        message->WriteByte(singlePlayer || !relayed ? 0 : 1);
        g_pEngine->SendToClient(message, MID_CLIENT_JOINED, client, 0x81);
        message->Release();
    }
    if (EngineMessage* message = CreateMessage()) {
        // In the pause after a round cut short, the rest of that round is not shown running.
        message->WriteFloat(ScenarioMgr::GetSecondsLeftToShow());
        g_pEngine->SendToClient(message, MID_COUNTDOWN_TIME, client, 0x80);
        message->Release();
    }

    if (gameType == kGameTypeSinglePlayer || gameType == kGameTypeScripted) {
        // The record comes from whoever started the server: range-check it.
        const int32_t team = GetStartTeam();
        const int32_t specialty = GetStartSpecialty();
        const bool teamValid = team >= 0 && team < kTeamSlots;
        if (!teamValid) g_pEngine->ConsolePrint("Start record team %d is outside 0-%d; not joined", team, kTeamSlots - 1);
        // A team the world lacks or that has no room leaves the player teamless:
        // nobody is told he is on it.
        const bool joined = teamValid && TeamMgr::JoinTeam(team, player);
        if (teamValid && !joined)
            g_pEngine->ConsolePrint("Start record team %d has no room or is missing; not joined", team);
        if (gameType == kGameTypeSinglePlayer) {
            player->SetSpawnFlag(1);
            if (joined) {
                if (EngineMessage* message = g_pEngine->StartMessage(nullptr, MID_PLAYER_TEAM)) {
                    message->WriteByte(index);
                    message->WriteDWord(static_cast<uint32_t>(team));
                    g_pEngine->EndMessage(message);
                }
            }
        } else {
            if (specialty >= 0 && specialty < kSpecialtyCount) {
                player->RequestSpecialty(specialty);
            } else {
                g_pEngine->ConsolePrint("Start record specialty %d is outside 0-%d; not requested", specialty,
                                        kSpecialtyCount - 1);
            }
            if (Team* teamObject = joined ? TeamMgr::GetTeam(team) : nullptr) teamObject->SpawnPlayer(player);
            // A round already decided ends first: a fresh timer would cancel its result.
            if (!ScenarioMgr::IsRoundDecided()) ScenarioMgr::StartRoundTimer();
        }
    }

    player->ResetIdleTimer();
    return player;
}

void GameServerShell::OnMessage(ClientHandle client, uint8_t id, EngineMessage* reader) {
    ClientMessages::Dispatch(client, id, reader);
}

// Does nothing for a client that never got a player.
void GameServerShell::OnClientLeftWorld(ClientHandle client) {
    Player* player = static_cast<Player*>(g_pEngine->GetClientUserData(client));
    if (!player) return;
    const int32_t team = player->GetTeam();
    const int32_t index = player->GetPlayerIndex();

    if (Team* teamObject = TeamMgr::GetTeam(team)) {
        if (teamObject->GetIntelOfficer() == player) teamObject->SetIntelOfficer(nullptr);
    }
    if (EngineMessage* message = CreateMessage()) {
        message->WriteByte(static_cast<uint8_t>(index));
        g_pEngine->SendToClient(message, MID_PLAYER_LEFT, client, 0x20);
        message->Release();
    }
    if (team >= 0 && team < kTeamSlots) m_TeamLSD[team].SetSource(index, 0);
    // Whoever takes the index next starts with no scan mode on any team.
    for (TeamLSDData& data : m_TeamLSD) data.SetValue(index, 0);

    // One who leaves as the level changes would lose his counts anyway.
    if (IsAfkKickAllowed() && !m_LevelStartPending) KeepKillCounts(client, player);
    // A kick vote against this player kicks nobody now, not whoever takes the index next.
    if (m_Vote.m_Running && m_Vote.m_KickTarget == index) m_Vote.m_KickTarget = kNoKickTarget;
    WithdrawVote(index);
    ObjectLists::RemovePlayer(player);
    ClientIndexTable::Release(index, player);
    const ObjectHandle object = player->m_hObject;
    ChangeObjectFlags(object, 0, 0, kLeftWorldFlags0);
    player->SetClient(nullptr);
    g_pEngine->SetDeactivationMode(object, 1);
    // The relay drops the player before its links go; the log names the team
    // he leaves, which the links take with them.
    VoiceRelay::RemovePlayer(player);
    if (g_pServerLog) g_pServerLog->LogPlayerEvent(5, player);
    player->ResetLinks();

    g_pEngine->SetClientUserData(client, nullptr);
}

bool GameServerShell::AddBot(int32_t team, int32_t specialty) {
    ObjectCreateRecord record;
    record.Reset();
    record.m_UserData = kBotCreateMarker;
    ClassHandle cls = g_pEngine->GetClass("aiPlayer");
    if (!cls) return false;
    ObjectEntryPoints* object = g_pEngine->CreateObject(cls, &record);
    if (!object) return false;
    aiPlayer* bot = dynamic_cast<aiPlayer*>(object);
    if (!bot) {
        g_pEngine->RemoveObject(object->m_hObject);
        return false;
    }

    bot->CreateControllers();
    const uint8_t index = ClientIndexTable::Assign(bot, false);
    if (index == kNoClientIndex) {
        g_pEngine->RemoveObject(bot->m_hObject);
        return false;
    }
    bot->SetPlayerIndex(index);

    if (!TeamMgr::JoinTeam(team, bot)) {
        // A bot on no team would hold its index and never play.
        ClientIndexTable::Release(index, bot);
        g_pEngine->RemoveObject(bot->m_hObject);
        return false;
    }
    ObjectLists::AddPlayer(bot);
    if (m_BotDifficulty >= 0) bot->SetDifficulty(static_cast<uint8_t>(m_BotDifficulty));
    bot->SetSpecialty(specialty);
    bot->CreateLoadout();
    bot->SetLifeState(2);
    return true;
}

void GameServerShell::WritePlayerEntry(EngineMessage* message, Actor* player, bool withLifeState) {
    StringHandle name = g_pEngine->CreateHString(player->GetName());
    message->WriteByte(static_cast<uint8_t>(player->GetPlayerIndex()));
    message->WriteDWord(player->GetClientId());
    message->WriteHString(name);
    message->WriteDWord(static_cast<uint32_t>(player->m_Frags));
    message->WriteDWord(static_cast<uint32_t>(player->m_Deaths));
    message->WriteDWord(static_cast<uint32_t>(player->GetTeam()));
    message->WriteDWord(static_cast<uint32_t>(player->GetSpecialty()));
    message->WriteFloat(player->GetHealth());
    message->WriteFloat(player->GetHealthCap());
    if (withLifeState) message->WriteByte(static_cast<uint8_t>(player->GetLifeState()));
    g_pEngine->FreeHString(name);
}

// A player's info told to everybody has changed: the host's list is sent again too.
void GameServerShell::SendPlayerInfo(ClientHandle client, Actor* player, uint8_t messageId) {
    if (!player) return;
    if (!client) m_HostPlayerListDirty = 1;
    EngineMessage* message = g_pEngine->StartMessage(client, messageId);
    if (!message) return;
    WritePlayerEntry(message, player, true);
    g_pEngine->EndMessage(message);
}

void GameServerShell::SendPlayerListEntry(Actor* player) {
    if (!player) return;
    EngineMessage* message = g_pEngine->StartMessage(nullptr, MID_PLAYER_LIST_ENTRY);
    if (!message) return;
    WritePlayerEntry(message, player, false);
    g_pEngine->EndMessage(message);
}

// Every player with a client under its index; a character without a valid
// index is left out, so 255 stays the list's end mark.
void GameServerShell::SendPingList() {
    m_PingAccumulator += g_pEngine->GetFrameTime();
    if (!(m_PingAccumulator > kPingInterval)) return;
    EngineMessage* message = g_pEngine->StartMessage(nullptr, MID_PING_LIST);
    if (!message) return;
    for (CharacterBase* player = ObjectLists::NextPlayer(nullptr); player; player = ObjectLists::NextPlayer(player)) {
        const ClientHandle client = player->GetClient();
        if (!client) continue;
        const int32_t index = player->GetPlayerIndex();
        if (index < 0 || index >= kClientIndexCount) continue;
        float seconds = 0.0f;
        if (g_pEngine->GetClientPing(client, &seconds) != RESULT_OK) seconds = 0.0f;
        message->WriteByte(static_cast<uint8_t>(index));
        message->WriteWord(PingToWord(seconds));
    }
    message->WriteByte(kNoClientIndex);
    g_pEngine->EndMessageFlags(message, 1);
    m_PingAccumulator = 0.0f;
}

// ---------------------------------------------------------------------------
// Worlds

void GameServerShell::OnWorldLoading(void* /*unused*/) {
    m_PhantomGunnerCount = 0;
    for (IntelWaypoints& waypoints : g_TeamIntelWaypoints) waypoints.Clear();
    m_WorldInfoVector = Vector3();
    SecurityCamera::ResetCount();
    aiPathCache::Free();
    ObjectLists::Reserve();
    PlayerClassTable::Bind();
    EquipmentTable::Bind();
    GunTable::Bind();
    PlayerDamageDecalTable::Load();
    GrenadeBase_SetPrecacheList();
    // A Bomb rewrites the defusing kit's row: every level starts from the compiled-in one.
    EquipmentTable::RestoreCompiledFlags(ITEM_C4_DIFFUSE_BOMB);

    std::memset(m_StartRecord, 0, sizeof(m_StartRecord));
    uint8_t record[kStartRecordSize] = {};
    if (g_pEngine->GetWorldName(reinterpret_cast<char*>(record), kStartRecordSize) == RESULT_OK)
        std::memcpy(m_StartRecord, record, sizeof(m_StartRecord));
    char* mapName = reinterpret_cast<char*>(m_StartRecord + kMapNameOffset);
    const size_t pathLength = strnlen(reinterpret_cast<const char*>(m_StartRecord), kMapNameSize - 1);
    std::memcpy(mapName, m_StartRecord, pathLength);
    std::memset(mapName + pathLength, 0, kMapNameSize - pathLength);
    m_WholeMapName = mapName;
    m_WholeMapNameCut = pathLength == kMapNameSize - 1;
    // A world the host started by a longer name than the record holds (the
    // rotation's first map) is known by that whole name; one of just 63
    // characters is known to be whole.
    if (m_WholeMapNameCut && m_CurrentMapIndex >= 0 && m_CurrentMapIndex < g_ServerOptions.m_NumMaps) {
        const char* row = g_ServerOptions.GetMap(m_CurrentMapIndex);
        if (row && std::strlen(row) >= pathLength && strncasecmp(row, mapName, pathLength) == 0) {
            if (std::strlen(row) > pathLength) m_WholeMapName = row;
            m_WholeMapNameCut = false;
        }
    }
    if (!m_PendingMapName.empty()) {
        std::memset(mapName, 0, kMapNameSize);
        std::snprintf(mapName, kMapNameSize, "%s", m_PendingMapName.c_str());
        m_WholeMapName = m_PendingMapName;
        m_WholeMapNameCut = false;
        m_PendingMapName.clear();
    }

    StartQueryReporting();
    if (IsAdvertisedGameType() && m_pQueryHooks) m_pQueryHooks->NotifyStateChanged();

    if (m_VoiceRelayStartPending) {
        VoiceRelay::Init();
        m_VoiceRelayStartPending = 0;
    }
    VoiceRelay::SetEnabled(g_ServerOptions.m_Voip != 0);

    CutVote();
    ClearVote();
    // A round restart asked for on the level left does not restart this one's.
    m_RoundRestartTimer.Clear();
    ForgetKillCounts();
    // Whoever loads the world, the host or the rotation, nothing of the last
    // one carries over: its objectives, the AI plan, the registered volumes,
    // its round and rounds played. The new world gets its own level start.
    ScenarioMgr::ResetObjectives();
    aiWorldManager::Reset();
    WorldVolumes::Reset();
    ScenarioMgr::StopRound();
    m_RoundsPlayed = 0;
    m_LevelStartPending = 1;

    // The whole path: the start record's cut one can end inside a folder's name.
    if (g_pServerLog) g_pServerLog->LogTextEvent(0, GetWholeMapName());
    for (TeamLSDData& data : m_TeamLSD) data.Clear();
}

void GameServerShell::OnWorldStarted() {
    if (GetGameType() == kGameTypeSinglePlayer) {
        ApplySinglePlayerOptions();
    } else {
        g_ServerOptions.Load();
    }
    // The load may have switched voice since the world began loading: the
    // relay follows what the joins of this map tell the clients.
    VoiceRelay::SetEnabled(g_ServerOptions.m_Voip != 0);
    // A password set since clients connected: those never asked are asked now,
    // or their messages would be held back for good.
    if (g_ServerOptions.m_PasswordSet && IsAdvertisedGameType()) {
        for (ClientHandle client = g_pEngine->GetNextClient(nullptr); client; client = g_pEngine->GetNextClient(client)) {
            const PasswordSlot* slot = FindPasswordSlot(client);
            if (!slot || (slot->m_State == PASSWORD_ASKED && slot->m_AskedAt < 0.0f)) AskForPassword(client);
        }
    }

    TeamMgr::OnLevelStart();
    ObjectLists::OnWorldStarted();
    // The level's round length and cash before any client enters: a lesson's
    // round starts as its player enters, which may come before the level start.
    ScenarioMgr::Init();
    ScenarioMgr::RespawnItems();

    for (CharacterBase* character = ObjectLists::NextPlayer(nullptr); character;
         character = ObjectLists::NextPlayer(character)) {
        if (Actor* actor = dynamic_cast<Actor*>(character)) actor->CreateControllers();
    }

    // Each world gets its own log file.
    ConsoleVarHandle logEvents = g_pEngine->GetConsoleVar("logevents");
    if (logEvents && std::fabs(g_pEngine->GetVarFloat(logEvents)) >= 1.0f) {
        g_pEngine->ConsolePrint("Server event logging is ENABLED");
        // A game folder without the log folder: the first log makes it.
        std::error_code ignored;
        std::filesystem::create_directory(kLogRoot, ignored);
        if (g_pServerLog) g_pServerLog->Open();
    } else if (g_pServerLog && g_pServerLog->IsOpen()) {
        // Logging switched off since the last world: its file ends here.
        g_pServerLog->Close();
    }
    if (g_pServerLog) g_pServerLog->LogTextEvent(1, GetWholeMapName());
}

void GameServerShell::PrecacheFiles() {
    EquipmentTable::Precache();
    GunServer::PrecacheModels();
    for (const char* model : kPrecacheModels) g_pEngine->CacheFile(kCacheModel, model);
    for (const char* skin : kPrecacheSkins) g_pEngine->CacheFile(kCacheSkin, skin);
}

void GameServerShell::StartQueryReporting() {
    if (!IsAdvertisedGameType() || m_pQueryHooks) return;
    m_pQueryHooks = new (std::nothrow) ServerQueryHooks();
    if (m_pQueryHooks) m_pQueryHooks->SetCallbacks(ReportBasic, ReportInfo, ReportRules, ReportPlayers);
}

void GameServerShell::ApplySinglePlayerOptions() {
    ServerOptions& options = g_ServerOptions;
    options.SetVoip(0);
    options.SetFFTeam(0.5f);
    options.SetFFAllies(0.5f);
    options.SetMirrorDamage(0);
    options.SetTKPunish(0);
    options.SetNumTKsToKick(0);
    options.SetNumCivsToKick(0);
    options.SetMaxPlayers(16);
    options.SetTimeLimit(3600);
    options.SetScoreLimit(0);
    options.SetNumRounds(0);
    options.SetTeamFlip(0);
    options.SetFlipRound(0);
    options.SetMirrorDamagePercent(0.0f);
    options.SetPlayerKickVote(0.0f);
    options.SetMapVote(0.0f);
    options.SetVoting(0);
    options.SetAllowUploads(1);
    options.SetLogEvents(1);
    options.SetDedicated(0);
    options.SetKickAfkTime(0);
    options.SetAutoTeamBalance(0);
    options.SetIncapacitatedTime(60);
}

int32_t GameServerShell::GetArmourPrice(int32_t kind) {
    switch (kind) {
        case 0: return 750;
        case 1: return 1500;
        case 2: return 3000;
        default: return 0;
    }
}

bool GameServerShell::IsAfkKickAllowed() const {
    const int32_t gameType = GetGameType();
    return gameType != kGameTypeSinglePlayer && gameType != kGameTypeMultiplayerAlt;
}

void GameServerShell::SetPendingMapName(const char* name) {
    m_PendingMapName = name ? name : "";
}

GameServerShell::PasswordSlot* GameServerShell::FindPasswordSlot(ClientHandle client) {
    if (!client) return nullptr;
    for (PasswordSlot& slot : m_PasswordSlots)
        if (slot.m_hClient == client) return &slot;
    return nullptr;
}

GameServerShell::PasswordSlot* GameServerShell::TakePasswordSlot(ClientHandle client) {
    if (PasswordSlot* slot = FindPasswordSlot(client)) return slot;
    if (!client) return nullptr;
    for (PasswordSlot& slot : m_PasswordSlots)
        if (!slot.m_hClient) {
            slot = PasswordSlot{client};
            return &slot;
        }
    return nullptr;
}

// A row whose map variable is empty names no map, as the map's end sees it.
bool GameServerShell::IsRotationMap(int32_t index) {
    if (index < 0 || index > kMaxMapIndex || index >= g_ServerOptions.m_NumMaps) return false;
    const char* map = g_ServerOptions.GetMap(index);
    return map != nullptr && *map != '\0';
}

// The record of the client's address; a new one (when asked) takes a free or
// run-out slot, else the one whose last wrong password is the oldest.
GameServerShell::AdminRefusals* GameServerShell::FindAdminRefusals(ClientHandle client, bool make) {
    char address[sizeof(AdminRefusals::m_Address)];
    GetAddressKey(client, address, sizeof(address));
    const float now = g_pEngine->GetTime();
    AdminRefusals* spare = nullptr;  // a free slot, else the oldest
    for (AdminRefusals& entry : m_AdminRefusals) {
        if (entry.m_Address[0]) {
            if (now < entry.m_Last) entry.m_Last = now;  // the clock went back: the time starts again
            if (now - entry.m_Last >= kAdminLockoutSeconds) entry = AdminRefusals();
        }
        if (!entry.m_Address[0]) {
            if (!spare || spare->m_Address[0]) spare = &entry;
            continue;
        }
        if (std::strcmp(entry.m_Address, address) == 0) return &entry;
        if (!spare || (spare->m_Address[0] && entry.m_Last < spare->m_Last)) spare = &entry;
    }
    if (!make) return nullptr;
    *spare = AdminRefusals();
    std::snprintf(spare->m_Address, sizeof(spare->m_Address), "%s", address);
    return spare;
}

void GameServerShell::GetAddressKey(ClientHandle client, char* out, uint32_t size) {
    if (g_pEngine->GetClientAddress(client, out, size) != RESULT_OK || !out[0])
        std::snprintf(out, size, "client %u", g_pEngine->GetClientId(client));
}

// Counts a kick for them has already punished are not kept; when the table is
// full the oldest record makes room.
void GameServerShell::KeepKillCounts(ClientHandle client, const Actor* player) {
    if (player->m_KickSent || (player->m_TeamKills == 0 && player->m_CivilianKills == 0)) return;
    KillRecord* slot = &m_KillRecords[0];
    for (KillRecord& record : m_KillRecords) {
        if (!record.m_Address[0]) {
            slot = &record;
            break;
        }
        if (record.m_Kept < slot->m_Kept) slot = &record;
    }
    *slot = KillRecord();
    GetAddressKey(client, slot->m_Address, sizeof(slot->m_Address));
    slot->m_TeamKills = player->m_TeamKills;
    slot->m_CivilianKills = player->m_CivilianKills;
    slot->m_Kept = ++m_KillRecordsKept;
}

void GameServerShell::RestoreKillCounts(ClientHandle client, Actor* player) {
    char address[sizeof(KillRecord::m_Address)];
    GetAddressKey(client, address, sizeof(address));
    KillRecord* best = nullptr;
    for (KillRecord& record : m_KillRecords) {
        if (!record.m_Address[0] || std::strcmp(record.m_Address, address) != 0) continue;
        if (!best || record.m_TeamKills > best->m_TeamKills ||
            (record.m_TeamKills == best->m_TeamKills && record.m_CivilianKills > best->m_CivilianKills))
            best = &record;
    }
    if (!best) return;
    player->m_TeamKills = best->m_TeamKills;
    player->m_CivilianKills = best->m_CivilianKills;
    *best = KillRecord();
}

void GameServerShell::ForgetKillCounts() {
    for (KillRecord& record : m_KillRecords) record = KillRecord();
}

bool GameServerShell::IsAdminLocked(ClientHandle client) {
    const AdminRefusals* entry = FindAdminRefusals(client, false);
    return entry && entry->m_Count >= kAdminRefusalLimit;
}

void GameServerShell::CountAdminRefusal(ClientHandle client) {
    AdminRefusals* entry = FindAdminRefusals(client, true);
    entry->m_Last = g_pEngine->GetTime();
    if (entry->m_Count < kAdminRefusalLimit && ++entry->m_Count == kAdminRefusalLimit)
        g_pEngine->ConsolePrint("Remote administration: %s sent %d wrong passwords; it is ignored for %d minutes",
                                entry->m_Address, kAdminRefusalLimit, static_cast<int>(kAdminLockoutSeconds / 60.0f));
}

// ---------------------------------------------------------------------------
// Helpers

int32_t GameServerShell::ReadRecordLong(uint32_t offset) const {
    const uint32_t value = static_cast<uint32_t>(m_StartRecord[offset]) |
                           static_cast<uint32_t>(m_StartRecord[offset + 1]) << 8 |
                           static_cast<uint32_t>(m_StartRecord[offset + 2]) << 16 |
                           static_cast<uint32_t>(m_StartRecord[offset + 3]) << 24;
    return static_cast<int32_t>(value);
}

bool GameServerShell::IsAdvertisedGameType() const {
    const int32_t gameType = GetGameType();
    return gameType == kGameTypeMultiplayer || gameType == kGameTypeMultiplayerAlt;
}

// The motd goes out only when the file opens under the data root; at most its
// first kMotdSize bytes, up to a zero byte.
void GameServerShell::SendMotd(ClientHandle client) {
    EngineMessage* message = CreateMessage();
    if (!message) return;
    EngineStream* stream = nullptr;
    if (g_pEngine->OpenFile(kMotdFile, &stream) == RESULT_OK && stream != nullptr) {
        uint32_t length = 0;
        if (stream->GetLen(&length) != RESULT_OK) length = 0;
        length = std::min(length, kMotdSize);
        char buffer[kMotdSize + 1];
        if (stream->Read(buffer, length) != RESULT_OK) length = 0;
        buffer[length] = '\0';
        StringHandle text = g_pEngine->CreateHString(buffer);
        message->WriteHString(text);
        g_pEngine->SendToClient(message, MID_MOTD, client, 0x80);
        if (text) g_pEngine->FreeHString(text);
        stream->Release();
    }
    message->Release();
}

// A rotation longer than a byte can count is cut at 255 maps.
void GameServerShell::SendMapList(ClientHandle client) {
    EngineMessage* message = CreateMessage();
    if (!message) return;
    int32_t count = g_ServerOptions.m_NumMaps;
    if (count < 0) count = 0;
    if (count > 255) count = 255;
    message->WriteByte(static_cast<uint8_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const char* map = g_ServerOptions.GetMap(i);
        StringHandle name = g_pEngine->CreateHString(map ? map : "");
        message->WriteHString(name);
        g_pEngine->FreeHString(name);
    }
    g_pEngine->SendToClient(message, MID_MAP_LIST, client, 0x80);
    message->Release();
}

void GameServerShell::SendEmpty(ClientHandle client, uint8_t id, uint32_t flags) {
    EngineMessage* message = CreateMessage();
    if (!message) return;
    g_pEngine->SendToClient(message, id, client, flags);
    message->Release();
}

void GameServerShell::WithdrawVote(int32_t index) {
    if (!m_Vote.m_Running || index < 0 || index >= static_cast<int32_t>(std::size(m_Vote.m_Voted))) return;
    if (index == m_Vote.m_Starter) m_Vote.m_Starter = kNoClientIndex;
    const int32_t voted = m_Vote.m_Voted[index];
    if (!voted) return;
    m_Vote.m_Voted[index] = 0;
    const bool yes = voted == kVotedYes;
    int8_t& count = yes ? m_Vote.m_Yes : m_Vote.m_No;
    if (count > 0) --count;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(count));
        SendServerMessage(message, yes ? MID_VOTE_YES : MID_VOTE_NO, nullptr, kVoteTallyFlags);
    }
}

void GameServerShell::ClearVote() {
    for (int32_t& voted : m_Vote.m_Voted) voted = 0;
    m_Vote.m_Kind = 0;
    m_Vote.m_Running = 0;
    m_Vote.m_Yes = 0;
    m_Vote.m_No = 0;
}
