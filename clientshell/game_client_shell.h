// The client shell: the one object the engine drives through its callback
// slots. It owns, for its whole life, the effects manager, the damage-decal
// manager, the 36 remote characters, the loading screen, the profile settings,
// the player view and the managers made at engine initialisation.
#pragma once

#include <cstdint>

#include "clientshell/equipment_item_client.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_settings.h"
#include "clientshell/loading_screen.h"
#include "clientshell/other_player_client.h"
#include "common/client_services.h"
#include "common/client_shell_seam.h"
#include "common/player_view.h"
#include "platform/engine/client_module.h"

class PlayerClient;
class PhantomGunnerClients;
class ClientRotatorList;
class LSDNodeList;
class ScriptAnimTrackers;
class SurfaceTable;
class VisionMode;
class Log;
class VolumeQuery;

// The 180-byte start block every start request carries; fields are written at
// fixed offsets, little-endian.
class GameStartInfo {
public:
    static constexpr uint32_t kSize = 180;
    static constexpr uint32_t kNameOffset = 0;
    static constexpr uint32_t kFileNameOffset = 64;
    static constexpr uint32_t kNameSize = 64;
    static constexpr uint32_t kWord128Offset = 128;
    static constexpr uint32_t kGameModeOffset = 164;
    static constexpr uint32_t kTeamOffset = 168;
    static constexpr uint32_t kValueOffset = 172;  // the specialty
    static constexpr uint32_t kItemOffset = 176;   // the primary and secondary item, a byte each

    void SetWorldName(const char* text);      // at most 63 characters and a terminator
    void SetWorldFileName(const char* text);  // the same field rules at byte 64
    const char* GetWorldName() const;
    const char* GetWorldFileName() const;
    void SetWord(uint32_t offset, uint32_t value);
    void SetByte(uint32_t offset, uint8_t value) {
        if (offset < kSize) m_Bytes[offset] = value;
    }
    uint32_t GetWord(uint32_t offset) const;
    void SetGameMode(int32_t mode) { SetWord(kGameModeOffset, static_cast<uint32_t>(mode)); }
    int32_t GetGameMode() const { return static_cast<int32_t>(GetWord(kGameModeOffset)); }
    const uint8_t* Bytes() const { return m_Bytes; }

private:
    uint8_t m_Bytes[kSize] = {};
};

// Game modes.
constexpr int32_t kGameModeJoin = 0;
constexpr int32_t kGameModeMission = 1;
constexpr int32_t kGameModeTutorial = 2;
constexpr int32_t kGameModeBotGame = 3;
constexpr int32_t kGameModeLocal = 4;

constexpr int kOtherPlayerCount = 36;

// A 256-bit set of input command ids.
struct CommandBits {
    uint32_t words[8] = {};
    void Set(uint32_t id) { if (id < 256) words[id >> 5] |= 1u << (id & 31); }
    void Clear(uint32_t id) { if (id < 256) words[id >> 5] &= ~(1u << (id & 31)); }
    bool Test(uint32_t id) const { return id < 256 && (words[id >> 5] >> (id & 31)) & 1u; }
    void ClearAll() { for (uint32_t& word : words) word = 0; }
};

class GameClientShell : public ClientShellBase {
public:
    GameClientShell();
    ~GameClientShell() override;

    // Engine slots.
    void OnCommandOn(int32_t command) override;
    void OnCommandOff(int32_t command) override;
    void OnMessage(uint8_t id, EngineMessage* reader) override;
    void OnModelKey(ObjectHandle object, ModelKeyRecord* key) override;
    void PreLoadWorld(const char* worldName) override;
    void OnEnterWorld() override;
    void OnExitWorld() override;
    void OnSpecialEffectMessage(ObjectHandle object, EngineMessage* reader) override;
    void OnObjectRemove(ObjectHandle object) override;
    void Update() override;
    uint32_t OnObjectNotifyA(ObjectHandle object, uint32_t a, uint32_t b) override;
    uint32_t OnObjectNotifyB(ObjectHandle object, uint32_t a, uint32_t b) override;
    EngineResult OnEngineInitialized(RenderMode* request, GameIdentifier* identifier) override;
    void OnEngineTerm() override;
    void OnEvent(uint32_t type, uint32_t value) override;
    uint32_t OnObjectEvent(uint32_t a, void* record, uint32_t b) override;

    // The shell's own slots.
    virtual ObjectHandle GetCamera() { return m_hCamera; }
    virtual int32_t IsWorldActive() { return m_WorldActive; }
    // The remote character of a client index 0-35; none for any other index.
    virtual OtherPlayerClient* GetOtherPlayer(int32_t index);
    virtual OtherPlayerClient* AssignOtherPlayer(int8_t index);
    virtual void ReleaseOtherPlayer(int8_t index);
    virtual void ShowDisconnectMessage(uint32_t code);
    virtual void SetWorldActive(int32_t value);

    // Start-up, profile and shutdown.
    // passwordGiven: the command line set the join password, for its connect address.
    int32_t StartFromCommandLine(bool passwordGiven = false);
    // renderer: the renderer (name and description) whose mode is wanted; none
    // keeps the running one.
    void OnNewProfileSettings(const RenderMode* renderer = nullptr);
    void ChangeProfile();
    void OpenGameLog();
    void SendBadgeTexture();

    // The frame.
    void UpdateViewModelVisibility();
    void SyncAttachmentVisibility(ObjectHandle object);

    // Input commands: the switch of all game commands and the masks.
    void SetCommandInputEnabled(int32_t on);
    int32_t IsCommandInputEnabled() const { return m_CommandInputEnabled; }
    void MaskMouseBindings();
    void UnmaskMouseBindings();
    void MaskDigitKeyCommands();
    void UnmaskDigitKeyCommandsLater();

    // Chat typed in the console prompt; `team` non-zero sends to the team.
    void SendChat(const char* text, int32_t team);
    // A line typed in the console prompt that begins with a backslash, as typed.
    void SendConsoleLine(const char* line);

    // Accessors other units use.
    float GetFrameTime() const { return m_FrameTime; }
    int32_t GetGameMode() const { return m_GameStartInfo.GetGameMode(); }
    PlayerClient* GetPlayerClient() const { return m_pPlayerClient; }
    GuiManager* GetGuiManager() const { return m_pGuiManager; }
    GameSettings& GetGameSettings() { return m_GameSettings; }
    Log* GetLog() const { return m_pLog; }
    PlayerView& GetPlayerView() { return m_PlayerView; }
    GameStartInfo& GetGameStartInfo() { return m_GameStartInfo; }
    LoadingScreen& GetLoadingScreen() { return m_LoadingScreen; }
    VisionMode* GetVisionMode() const { return m_pVisionMode; }
    FXManager& GetFXManager() { return m_FXManager; }

    // Fields in order.
    PlayerDamage m_PlayerDamage;
    FXManager m_FXManager;
    OtherPlayerClient m_OtherPlayers[kOtherPlayerCount];
    GameStartInfo m_GameStartInfo;
    LoadingScreen m_LoadingScreen;
    PlayerClient* m_pPlayerClient = nullptr;
    GuiManager* m_pGuiManager = nullptr;
    GameSettings m_GameSettings;
    ObjectHandle m_hCamera = nullptr;
    PlayerView m_PlayerView;
    PhantomGunnerClients* m_pPhantomGunners = nullptr;
    ClientRotatorList* m_pRotators = nullptr;
    LSDNodeList* m_pLSDNodes = nullptr;
    ScriptAnimTrackers* m_pScriptAnimTrackers = nullptr;
    SurfaceTable* m_pSurfaceTable = nullptr;
    VisionMode* m_pVisionMode = nullptr;
    EquipmentItemClient m_LawItem;
    Log* m_pLog = nullptr;
    float m_FrameTime = 0.0f;
    int32_t m_WorldActive = 0;
    int32_t m_CommandEnablePending = 0;
    int32_t m_CommandInputEnabled = 1;
    int32_t m_DigitUnmaskPending = 0;
    int32_t m_RenderingEnabled = 1;
    int32_t m_RenderModeChanging = 0;
    int32_t m_ExitCountdown = 0;
    int32_t m_PendingTransition = 0;
    int32_t m_JoinRequested = 0;
    int32_t m_MissionRequested = 0;
    int32_t m_TutorialRequested = 0;
    int32_t m_ServerBadges = 0;
    int32_t m_ServerVoice = 0;
    int8_t m_VoteYes = 0;
    int8_t m_VoteNo = 0;
    float m_LastRealTime = 0.0f;
    float m_LastGameTime = 0.0f;
    uint8_t m_ClockStrikes = 0;
    // The server settings were read: only then are they written back at shutdown.
    bool m_ServerOptionsLoaded = false;

private:
    void ClockCheck();
    void SetClockBaselines();
    void CreateInterfaceCameras();

    // The shared core's view of the remote characters.
    class Characters : public ClientShellCharacters {
    public:
        explicit Characters(GameClientShell& shell) : m_shell(shell) {}
        CharacterBase* GetOtherPlayer(int index) override;

    private:
        GameClientShell& m_shell;
    };
    Characters m_Characters{*this};
};

// Module-wide values of the client module.
extern GameClientShell* g_pClientShell;
extern int32_t g_bWorldLoading;
extern CommandBits g_ActiveCommands;
extern CommandBits g_MaskedCommands;
// The engine forgets which commands are held, and the active-command bitmap
// with it: a key held now sends no release any more, so its bit would stay on.
void ClearHeldCommands();
extern VolumeQuery g_CameraVolumeQuery;
extern ObjectHandle g_hCanvasCamera;
extern ObjectHandle g_hScreenCamera;
extern ObjectHandle g_hOverlayLight;
extern void* g_hClientInstance;
extern EngineClient* g_pClientEngine;
// The clock check's baselines: tick count and wall clock (seconds, milliseconds).
extern uint32_t g_ClockBaseTicks;
extern int64_t g_ClockBaseSeconds;
extern uint16_t g_ClockBaseMillis;

// The server's security-camera binding (138): the camera object, then the
// rest of the message.
void Handle_MID_BIND_SECURITYCAM(ObjectHandle object, EngineMessage* reader);

// The string number a disconnect code shows: codes 1-101 by their table,
// IDS_LT_DISCONNECTED for the codes without a string and any other code.
int32_t DisconnectStringId(uint32_t code);

// Whether a key binding's key is one of the digit keys "0"-"9".
bool IsDigitKeyBinding(const DeviceBinding& binding);

// The exit confirmation's answer: 0 quits.
void ConfirmExitCallback(int32_t answer, void* userData);

// The start request's port: the "port" value truncated to an integer; NaN
// and anything outside 0-65535 give 65535.
uint32_t PortFromSetting(float value);

// Selects the engine's "Internet TCP/IP" service: 0 on success, 1 when the
// list cannot be had, else the engine's result of releasing the list.
uint32_t SelectTcpIpService();

// Clears what the module keeps between shells (tests load one module many times).
void ResetClientModuleState();
