// The one engine-facing object of the server module: clients connecting,
// entering and leaving, worlds loading and starting, bots, and the ping list.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/server_options.h"
#include "common/server_services.h"
#include "object/game_timer.h"
#include "object/scenario_mgr.h"
#include "object/server_seams.h"
#include "object/team.h"
#include "platform/engine/server_module.h"

class Actor;
class AttachmentTable;
class CharacterBase;
class Player;
class ServerOptions;
class SurfaceTable;

// The module's server settings.
extern ServerOptions g_ServerOptions;

class GameServerShell : public ServerShellBase {
public:
    static constexpr uint32_t kStartRecordSize = 180;
    static constexpr uint32_t kMapNameOffset = 64;
    static constexpr uint32_t kMapNameSize = 64;  // 63 characters and the terminator
    static constexpr uint32_t kGameTypeOffset = 164;
    static constexpr uint32_t kTeamOffset = 168;
    static constexpr uint32_t kSpecialtyOffset = 172;
    static constexpr uint32_t kFreeItemOffset = 176;
    static constexpr int32_t kPasswordSlotCount = 32;
    static constexpr uint32_t kMotdSize = 1024;
    static constexpr float kGravity = 36.0f;
    static constexpr float kPingInterval = 3.0f;
    static constexpr float kVoteLength = 30.0f;
    static constexpr uint32_t kPasswordKickReason = 94;
    static constexpr uint32_t kServerFullKickReason = 95;
    // A client that has not answered the password request within this is dropped.
    static constexpr float kPasswordAnswerTime = 30.0f;
    static constexpr uint32_t kKickVoteReason = 93;
    // Wrong remote-administration passwords an address may send before the
    // logins and commands from it are ignored for the lockout's time (also
    // across reconnects); the table keeps that many addresses.
    static constexpr int32_t kAdminRefusalLimit = 5;
    static constexpr float kAdminLockoutSeconds = 600.0f;
    static constexpr int32_t kAdminRefusalSlots = 256;
    struct AdminRefusals {
        char m_Address[64] = {};  // empty: a free slot
        int32_t m_Count = 0;
        float m_Last = 0.0f;  // engine time of the last wrong password
    };
    // Team and civilian kills of players who left, by address, for whoever
    // joins from it next: a reconnect does not wipe them. They go when the
    // map changes or the round restarts, as a staying player's do.
    static constexpr int32_t kKillRecordSlots = 64;
    struct KillRecord {
        char m_Address[64] = {};  // empty: a free slot
        int32_t m_TeamKills = 0;
        int32_t m_CivilianKills = 0;
        uint32_t m_Kept = 0;  // order of keeping; the oldest is given up when the table is full
    };
    // The last row of a full rotation.
    static constexpr int32_t kMaxMapIndex = kMaxMaps - 1;

    // Password check states of the connected clients: a slot is held by one
    // client (engines number each new connection anew, so not by client id)
    // from its request until it leaves.
    enum PasswordState : int32_t { PASSWORD_ASKED = 0, PASSWORD_ACCEPTED = 1, PASSWORD_REFUSED = 2 };
    struct PasswordSlot {
        ClientHandle m_hClient = nullptr;  // null: a free slot
        int32_t m_State = PASSWORD_ASKED;
        float m_AskedAt = -1.0f;  // engine time of the request; below 0 when none is open
    };

    static constexpr int8_t kNoKickTarget = -1;
    // A voted flag says which way the vote went, so that it can be taken back.
    static constexpr int32_t kVotedYes = 1;
    static constexpr int32_t kVotedNo = 2;
    struct VoteRecord {
        int32_t m_Kind = 0;  // 0 none, 1 map, 2 kick
        GameTimer m_Timer;
        float m_Length = 0.0f;
        int32_t m_Running = 0;
        int8_t m_KickTarget = 0;  // kNoKickTarget when it names no client's player or the target has left
        uint8_t m_Starter = 255;
        int8_t m_Yes = 0;
        int8_t m_No = 0;
        int32_t m_Voted[24] = {};
        // The map a map vote proposes; the next map index stays the rotation's
        // and the admins' until the vote passes.
        int32_t m_Map = 0;
        // Its name as the players were told it: the rotation may be changed
        // while the vote runs.
        char m_MapName[256] = {};
    };

    GameServerShell();
    ~GameServerShell() override;

    void OnClientAdded(ClientHandle client) override;
    void OnClientRemoved(ClientHandle client) override;
    ObjectHandle OnClientEnteredWorld(ClientHandle client) override;
    void OnClientLeftWorld(ClientHandle client) override;
    void OnWorldLoading(void* unused) override;
    void OnWorldStarted() override;
    void Update(float frameTime) override;
    // The client-message callback: every game message a client sends.
    void OnMessage(ClientHandle client, uint8_t id, EngineMessage* reader) override;
    void PrecacheFiles() override;

    virtual int32_t GetPlayerCount() { return m_PlayerCount; }
    // Whether a bot was added (false when it could not be made, given an index or joined).
    virtual bool AddBot(int32_t team, int32_t specialty);

    Player* CreatePlayer(ClientHandle client);
    void SendPlayerInfo(ClientHandle client, Actor* player, uint8_t messageId);
    // The player's record without its life-state byte, to every client (154).
    void SendPlayerListEntry(Actor* player);
    // Level changes, round restarts and votes (the frame update's work).
    void StartNextLevel();
    void RestartRound();
    void UpdateVote();
    // The rotation row that now holds the map a map vote proposes, -1 none.
    int32_t FindVotedMap();
    // The level start of the first frame of each level: the console
    // commands, the AI, the bots of local games, the map timer and the scenario.
    void RegisterConsoleCommands();
    // The host's copy of the player list.
    void SendHostPlayerList();
    // Whether a client is still to pass the password check (its messages
    // other than the answer are dropped, and it hears no player's talk).
    bool IsPasswordPending(ClientHandle client);
    // Sends the password request and opens the client's slot.
    bool AskForPassword(ClientHandle client);
    void SendPingList();
    void StartQueryReporting();
    void ApplySinglePlayerOptions();
    const char* GetMapName() const { return reinterpret_cast<const char*>(m_StartRecord + kMapNameOffset); }
    // The current map's name as the world was asked for, uncut: the map name
    // keeps its first 63 characters, too few to name a longer map's files.
    const char* GetWholeMapName() const { return m_WholeMapName.c_str(); }
    // Whether that name may be a longer map's first 63 characters: the world
    // came by the start record alone, which held no shorter name.
    bool IsWholeMapNameCut() const { return m_WholeMapNameCut; }
    static int32_t GetArmourPrice(int32_t kind);
    bool IsAfkKickAllowed() const;

    // Fields of the game-start record.
    int32_t GetGameType() const { return ReadRecordLong(kGameTypeOffset); }
    int32_t GetStartTeam() const { return ReadRecordLong(kTeamOffset); }
    int32_t GetStartSpecialty() const { return ReadRecordLong(kSpecialtyOffset); }
    uint8_t GetFreeItem(int32_t which) const { return m_StartRecord[kFreeItemOffset + (which ? 1 : 0)]; }

    // Phantom gunners number themselves from this counter.
    int32_t TakePhantomGunnerNumber() { return m_PhantomGunnerCount++; }
    void SetWorldInfoVector(const Vector3& value) { m_WorldInfoVector = value; }
    // The map the next level change starts; copied into the map name at the next world load.
    void SetPendingMapName(const char* name);
    // The client's password check; null when it has none (never asked).
    PasswordSlot* FindPasswordSlot(ClientHandle client);
    // The client's password check, else a free slot for it; null when all are held.
    PasswordSlot* TakePasswordSlot(ClientHandle client);
    // Whether the index names a map of the rotation.
    bool IsRotationMap(int32_t index);
    // Remote administration: whether the client's address may still try
    // passwords, and one more wrong one (the last allowed prints one console
    // line). The count goes once the address has sent no wrong password for
    // the lockout's time.
    bool IsAdminLocked(ClientHandle client);
    void CountAdminRefusal(ClientHandle client);

    // Host text protocol: the host's request for news, joins, leaves and the quit notice.
    uint32_t OnHostMessage(const char* text) override;
    void NotifyHostClientAdded(ClientHandle client);
    void NotifyHostClientRemoved(ClientHandle client);
    void SendHostQuitNotice();

    // Server-list query answers.
    static void ReportBasic(char* out, int32_t size, void* user);
    static void ReportInfo(char* out, int32_t size, void* user);
    static void ReportRules(char* out, int32_t size, void* user);
    static void ReportPlayers(char* out, int32_t size, void* user);

    TeamLSDData m_TeamLSD[4];
    uint8_t m_StartRecord[kStartRecordSize] = {};
    int32_t m_PhantomGunnerCount = 0;
    int32_t m_NextMapIndex = 0;  // a row of the rotation, 0 to kMaxMapIndex
    int32_t m_NextMapChosen = 0;
    GameTimer m_RoundRestartTimer;
    GameTimer m_MapTimer;
    int32_t m_MapSwitchAnnounced = 0;
    int32_t m_CurrentMapIndex = 0;
    int32_t m_RoundsPlayed = 0;
    // The bots' difficulty a client last sent, -1 none: bots added later play at it.
    int32_t m_BotDifficulty = -1;
    Vector3 m_WorldInfoVector;
    int32_t m_LevelStartPending = 0;
    int32_t m_HostRequest = 0;
    int32_t m_PlayerCount = 0;
    SurfaceTable* m_pSurfaceTable = nullptr;
    ServerQueryHooks* m_pQueryHooks = nullptr;
    AttachmentTable* m_pAttachmentTable = nullptr;
    std::string m_PendingMapName;  // whole; empty: none
    std::string m_WholeMapName;
    bool m_WholeMapNameCut = false;
    VoteRecord m_Vote;
    float m_PingAccumulator = 0.0f;
    PasswordSlot m_PasswordSlots[kPasswordSlotCount];
    // Clients kicked for want of a free slot, held back until the engine removes them.
    ClientHandle m_TurnedAway[kPasswordSlotCount] = {};
    AdminRefusals m_AdminRefusals[kAdminRefusalSlots];  // wrong admin passwords by address
    KillRecord m_KillRecords[kKillRecordSlots];
    uint32_t m_KillRecordsKept = 0;
    int32_t m_HostPlayerListDirty = 0;
    int32_t m_VoiceRelayStartPending = 0;

    bool IsAdvertisedGameType() const;

private:
    int32_t ReadRecordLong(uint32_t offset) const;
    void SendMotd(ClientHandle client);
    void SendMapList(ClientHandle client);
    AdminRefusals* FindAdminRefusals(ClientHandle client, bool make);
    // The client's address, or "client <id>" when the engine has none.
    void GetAddressKey(ClientHandle client, char* out, uint32_t size);
    // A leaving player's kill counts are kept for his address; a joining one
    // takes on the highest kept for his.
    void KeepKillCounts(ClientHandle client, const Actor* player);
    void RestoreKillCounts(ClientHandle client, Actor* player);
    void ForgetKillCounts();
    void SendEmpty(ClientHandle client, uint8_t id, uint32_t flags);
    void ClearVote();
    // Ends a running vote as failed, for a level change that cuts it short.
    void CutVote();
    // Takes back the vote of a player who leaves and frees his index for the next holder.
    void WithdrawVote(int32_t index);
    void WritePlayerEntry(EngineMessage* message, Actor* player, bool withLifeState);
    void CheckEndOfMap();
    void KickPasswordFailures();
    // Asks the engine for a map; false when it refuses.
    bool RunMap(const char* name);
};

extern GameServerShell* g_pGameServerShell;
// The module's animation data, made by the shell.
extern AnimationData* g_pAnimationData;
