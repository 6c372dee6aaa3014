// Start-up, the command-line start, profile changes, shutdown, the game-event
// log and the badge upload.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/client_rotators.h"
#include "clientshell/console_programs.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_resources.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/precipitation.h"
#include "clientshell/quick_messages.h"
#include "clientshell/script_anim_trackers.h"
#include "clientshell/skeleton_recoil.h"
#include "clientshell/vision_mode.h"
#include "clientshell/vote_menu.h"
#include "clientshell/world_entry.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/text_clean.h"
#include "platform/os/os_windows.h"

// Brings the client up when the engine starts and takes it down when the engine ends. Start-up
// reads the settings first, because the render mode, the password and the screen all come from
// them. It then builds the camera and the interface and hands over to the command-line start,
// which either shows a front-end screen or sends the engine a start request built around
// m_GameStartInfo. A profile change reads the settings again through the same Init call and then
// switches the render mode, reloading the textures around the switch. The game log and the badge
// upload stand apart and work from the settings alone.
ObjectHandle g_hCanvasCamera = nullptr;
ObjectHandle g_hScreenCamera = nullptr;
ObjectHandle g_hOverlayLight = nullptr;

ServerOptions& ClientServerOptions();

namespace {

constexpr const char* kOwner = "client";
// Copied out whole with this array's own size, so the length must fit GameIdentifier::m_Bytes.
constexpr uint8_t kGameIdentifier[16] = {0x8B, 0x87, 0xBD, 0xF6, 0x76, 0x31, 0x96, 0x41,
                                         0xB0, 0x8F, 0x40, 0xF3, 0xDC, 0x5A, 0xB3, 0x53};
constexpr uint32_t kCameraType = 5;
constexpr uint32_t kLightType = 4;
constexpr uint32_t kBadgeFileSize = 1524;
// Half of 1524: the badge goes out as bytes 0-761 and 762-1523, so the two sizes must change
// together.
constexpr uint32_t kBadgeHalfSize = 762;
constexpr const char* kTcpIpService = "Internet TCP/IP";

// Degrees in radians, computed in single precision.
float Radians(float degrees) { return degrees * 3.14159265358979f * (1.0f / 180.0f); }


// The handle may be null when the engine creates nothing, so each caller tests it before setting a
// rectangle or a field of view.
ObjectHandle CreateCamera() {
    ObjectCreateRecord record;
    record.m_ObjectType = kCameraType;
    record.m_Flags = 1;
    return g_pEngine->CreateObject(&record);
}

// A variable that does not exist counts as zero. Only "nosplash" is read this way; "host",
// "botgame" and "runworld" count as given as soon as they exist, whatever their value.
bool VarNonZero(ConsoleVarHandle var) { return var && g_pEngine->GetVarFloat(var) != 0.0f; }

}  // namespace

// The whole part of the setting; a negative one or one above 65535 is 65535.
uint32_t PortFromSetting(float value) {
    // The range test is written as a negation so that NaN, which fails both comparisons, also
    // lands on 65535. It keeps the cast below within range, where converting a float is defined.
    // 27015.9 gives 27015, and -0.5 passes the test and truncates to 0.
    if (!(value > -1.0f && value < 65536.0f)) return 65535;
    return static_cast<uint32_t>(value);
}

// The engine's "Internet TCP/IP" service; 1 when the list cannot be had.
uint32_t SelectTcpIpService() {
    NetService* list = nullptr;
    // On failure there is no list to release, so this path returns before FreeNetServices.
    if (g_pEngine->GetNetServices(&list) != RESULT_OK) return 1;
    for (NetService* service = list; service; service = service->m_pNext) {
        // The comparison is bounded by the size of the name field, so a name that fills it without
        // a terminator is not read past its end.
        if (std::strncmp(service->m_Name, kTcpIpService, sizeof(service->m_Name)) == 0) {
            g_pEngine->SelectNetService(service->m_Id);
            break;
        }
    }
    // The list is released only after the chosen entry's id has been used. A list without the
    // service selects nothing, and the result is still that of the release.
    return g_pEngine->FreeNetServices(list);
}

// Makes one camera for the canvas rectangle and one for the full screen, with the same field of
// view: 0.698 by 0.593 radians, which is 40 by 34 degrees. The overlay light is placed where the
// canvas camera stands. Each object is set up only if it was created, so one failure does not stop
// the others.
void GameClientShell::CreateInterfaceCameras() {
    const GuiCanvas& canvas = g_GuiCanvas;
    g_hCanvasCamera = CreateCamera();
    if (g_hCanvasCamera) {
        // The rectangle takes right and bottom edges, not sizes: a canvas at left 100 with width
        // 800 ends at 900.
        g_pEngine->SetCameraRectFull(g_hCanvasCamera, false, canvas.left, canvas.top, canvas.left + canvas.width,
                                     canvas.top + canvas.height);
        g_pEngine->SetCameraFOV(g_hCanvasCamera, 0.6981317f, 0.5934120f);
    }
    g_hScreenCamera = CreateCamera();
    if (g_hScreenCamera) {
        g_pEngine->SetCameraRectFull(g_hScreenCamera, false, 0, 0, canvas.screenWidth, canvas.screenHeight);
        g_pEngine->SetCameraFOV(g_hScreenCamera, 0.6981317f, 0.5934120f);
    }
    ObjectCreateRecord light;
    light.m_ObjectType = kLightType;
    light.m_Flags = 0x81;
    g_hOverlayLight = g_pEngine->CreateObject(&light);
    if (g_hOverlayLight) {
        g_pEngine->SetLightRadius(g_hOverlayLight, 140.0f);
        g_pEngine->SetLightColour(g_hOverlayLight, 0.7f, 0.7f, 0.7f);
        // Without a canvas camera the light goes to the vector's default position.
        Vector3 pos;
        if (g_hCanvasCamera) g_pEngine->GetObjectPos(g_hCanvasCamera, &pos);
        g_pEngine->SetObjectPos(g_hOverlayLight, pos);
    }
}

// Returns the engine's own error when neither render mode can be set or networking does not start;
// later steps that fail leave a null pointer or handle instead and start-up goes on. Because the
// two early returns come before the server settings are loaded, m_ServerOptionsLoaded is still
// false then and OnEngineTerm writes nothing back.
EngineResult GameClientShell::OnEngineInitialized(RenderMode* request, GameIdentifier* identifier) {
    // 1-3.
    char language[260] = "English";
    std::string registry;
    // When the registry has no value the buffer keeps "English". A longer value is cut to 259
    // characters.
    if (os::CurrentWindows().ReadRegistryText("Software\\Pellmora\\Kestrane", "Language", &registry))
        UTIL_CopyText(language, sizeof(language), registry.c_str(), sizeof(language) - 1);
    SetLanguage(language);
    if (identifier) std::memcpy(identifier->m_Bytes, kGameIdentifier, sizeof(kGameIdentifier));
    // The command line's password is copied out before m_GameSettings.Init and set again after it,
    // so it is the last one applied whatever the profile holds.
    char password[256] = {};
    ConsoleVarHandle passwordVar = g_pEngine->GetConsoleVar("password");
    if (passwordVar) UTIL_CopyText(password, sizeof(password), g_pEngine->GetVarString(passwordVar), 255);

    // 4-6.
    g_pEngine->RegisterConsoleProgram("rcommand", Console_RCommand);
    g_pEngine->RegisterConsoleProgram("r_password", Console_RPassword);
    g_pEngine->RegisterConsoleProgram("playerinfo", Console_PlayerInfo);
    g_pEngine->RegisterConsoleProgram("precip", Console_Precip);
    g_pEngine->RegisterConsoleProgram("WeaponKick", Console_WeaponKick);
    g_pEngine->RegisterConsoleProgram("AlwaysRun", Console_AlwaysRun);
    // The value is compared as text: only exactly "0" turns caching off, so "0.0" turns it on.
    // Without the variable the sound code keeps its own default.
    if (ConsoleVarHandle cache = g_pEngine->GetConsoleVar("cachesounds"))
        KnSound_SetCacheSounds(std::strcmp(g_pEngine->GetVarString(cache), "0") != 0);
    m_GameSettings.Init(this, g_pEngine);
    // Without the variable SetPassword is not called at all and passwordGiven is false, so the
    // start below ties no password to the address.
    const bool passwordGiven = passwordVar && m_GameSettings.SetPassword(password);

    // 7: the profile's mode, else 800 x 600 at the profile's depth.
    RenderMode local;
    // The engine may pass no record; the local one then takes its place. Otherwise the profile's
    // size and depth are written into the caller's record.
    RenderMode* mode = request ? request : &local;
    mode->m_Width = m_GameSettings.m_ScreenWidth;
    mode->m_Height = m_GameSettings.m_ScreenHeight;
    mode->m_BitDepth = m_GameSettings.m_BitDepth;
    if (g_pEngine->SetRenderMode(mode) != RESULT_OK) {
        // The fallback keeps the renderer, the description and the depth and changes only the
        // size, so a size the display refuses does not also change the renderer. If this mode is
        // refused too, start-up ends with that result, before sound or networking begin.
        RenderMode fallback;
        fallback.m_Word0 = mode->m_Word0;
        std::memcpy(fallback.m_Renderer, mode->m_Renderer, sizeof(fallback.m_Renderer));
        std::memcpy(fallback.m_Description, mode->m_Description, sizeof(fallback.m_Description));
        fallback.m_Width = 800;
        fallback.m_Height = 600;
        fallback.m_BitDepth = m_GameSettings.m_BitDepth;
        const EngineResult result = g_pEngine->SetRenderMode(&fallback);
        if (result != RESULT_OK) return result;
    }

    // 8-9.
    if (g_pEngine->GetConsoleVar("nosound")) KnSound_SetNoSound(true);
    KnSound_Init();
    const EngineResult network = g_pEngine->InitNetworking(nullptr, 0);
    if (network != RESULT_OK) return network;

    // 10: the screen and the camera.
    uint32_t width = 640, height = 480;
    g_pEngine->GetScreenSurfaceDims(g_pEngine->GetScreenSurface(), &width, &height);
    m_hCamera = CreateCamera();
    if (m_hCamera) {
        g_pEngine->SetCameraRectFull(m_hCamera, false, 0, 0, static_cast<int>(width), static_cast<int>(height));
        // 80 degrees across is about 1.396 radians, 68 degrees down about 1.187.
        g_pEngine->SetCameraFOV(m_hCamera, Radians(80.0f), Radians(68.0f));
        g_pEngine->SetObjectPos(m_hCamera, Vector3(100.0f, 100.0f, 100.0f), 0);
    }

    // 11-15.
    ClientServerOptions().Load();
    // From this line on, shutdown writes the server settings back.
    m_ServerOptionsLoaded = true;
    CreateInterfaceCameras();
    DrawHelper::Create();
    LoadTextures();
    GUI_Create();
    // The allocations here do not throw; they give null. Update and OnEngineTerm therefore test
    // these pointers before calling through them.
    m_pGuiManager = new (std::nothrow) GuiManager();
    if (m_pGuiManager) m_pGuiManager->Enable(this);
    QuickMessageMenu::LoadStrings();
    VoteMenu::Init();
    m_pRotators = new (std::nothrow) ClientRotatorList();
    m_pLSDNodes = new (std::nothrow) LSDNodeList();
    m_pScriptAnimTrackers = new (std::nothrow) ScriptAnimTrackers();

    // 16-19.
    StartFromCommandLine(passwordGiven);
    GuiCursor::Init();
    m_FXManager.Init();
    SkeletonRecoilTable::Load();
    m_pPhantomGunners = new (std::nothrow) PhantomGunnerClients();
    // The window is made on the desktop, so without a desktop there is none.
    if (g_pDesktop) g_pPlayerInfoWindow = new (std::nothrow) PlayerInfoWindow(g_pDesktop, -1);
    return RESULT_OK;
}

// Picks one of three ways to begin. "connect" comes first and joins an address, "runworld" starts
// a world on this machine, and with neither a front-end screen is shown and no request is sent.
// The first two share the tail, which fills the start block and calls StartGame.
int32_t GameClientShell::StartFromCommandLine(bool passwordGiven) {
    StartGameRequest request;
    ConsoleVarHandle connect = g_pEngine->GetConsoleVar("connect");
    ConsoleVarHandle host = g_pEngine->GetConsoleVar("host");
    ConsoleVarHandle port = g_pEngine->GetConsoleVar("port");
    ConsoleVarHandle runworld = g_pEngine->GetConsoleVar("runworld");
    ConsoleVarHandle botgame = g_pEngine->GetConsoleVar("botgame");
    ConsoleVarHandle nosplash = g_pEngine->GetConsoleVar("nosplash");

    int32_t screen = kScreenSplash;
    if (VarNonZero(nosplash)) {
        GUI_SkipSplash();
        screen = kScreenMainMenu;
    }
    if (port) request.m_Port = PortFromSetting(g_pEngine->GetVarFloat(port));
    // The default mode; the join and bot-game cases below replace it.
    m_GameStartInfo.SetGameMode(kGameModeLocal);
    const char* worldText = runworld ? g_pEngine->GetVarString(runworld) : "";

    if (connect) {
        GUI_SkipSplash();
        const char* address = g_pEngine->GetVarString(connect);
        // An empty address or "0" names no server, so neither the join type nor the loading flag
        // is set for it.
        if (address[0] != '\0' && std::strcmp(address, "0") != 0) {
            // While this is 1 and no world is active, Update returns before the camera, the
            // interface and all drawing.
            g_bWorldLoading = 1;
            request.m_Type = START_GAME_JOIN;
            UTIL_CopyText(request.m_Address, sizeof(request.m_Address), address, 99);
            m_GameStartInfo.SetGameMode(kGameModeJoin);
            // A password given with the address is that server's; the profile's is none known.
            if (passwordGiven) m_GameSettings.KeepPasswordFor(request.m_Address, request.m_Port);
            m_GameSettings.OnJoinServer(request.m_Address, request.m_Port);
        }
        if (g_pInGameMenu) g_pInGameMenu->GotoPage(0);
        m_LoadingScreen.Start(1);
    } else if (runworld) {
        // A world this client starts: hosted, a bot game, or a plain world.
        GUI_SkipSplash();
        // With "host" the type is HOST and the mode Local, even if "botgame" is given as well.
        // With "botgame" alone the type is WORLD and the mode BotGame; with neither it is WORLD
        // and Local.
        request.m_Type = host ? START_GAME_HOST : START_GAME_WORLD;
        request.m_StartFlags = START_FLAGS_LOCAL_WORLD;
        UTIL_CopyText(request.m_WorldName, sizeof(request.m_WorldName), worldText, 99);
        m_GameStartInfo.SetGameMode(!host && botgame ? kGameModeBotGame : kGameModeLocal);
        if (g_pInGameMenu) g_pInGameMenu->GotoPage(0);
        // Only a bot game that is not hosted goes without choosing the network service.
        if (host || !botgame) SelectTcpIpService();
    } else {
        // Without "connect" or "runworld" the screen is the splash, or the main menu when
        // "nosplash" is non-zero. The request is dropped unsent.
        GUI_SetScreen(screen);
        if (GUI_IsFrontEndScreen(screen)) GUI_ShowFrontEnd();
        else GUI_ShowInGame();
        return 0;
    }

    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
    if (runworld) {
        // The start block holds at most 63 characters of the name, while the request's own text
        // takes up to 99.
        m_GameStartInfo.SetWorldName(worldText);
        m_GameStartInfo.SetWorldFileName(worldText);
        UTIL_CopyText(request.m_WorldText, sizeof(request.m_WorldText), worldText, 99);
        m_LoadingScreen.Start(1);
    }
    m_GameStartInfo.SetWord(GameStartInfo::kWord128Offset, 0);
    // The request points into m_GameStartInfo rather than holding a copy, so every field of the
    // block must be written before StartGame.
    request.m_pGameData = m_GameStartInfo.Bytes();
    request.m_GameDataSize = GameStartInfo::kSize;

    const EngineResult result = g_pEngine->StartGame(&request);
    if (result != RESULT_OK) {
        // Takes back what was set up for loading: were g_bWorldLoading left at 1 with no world
        // active, Update would go on returning early each frame.
        const int32_t state = m_LoadingScreen.GetState();
        if (state == 2 || state == 3) {
            g_bWorldLoading = 0;
            m_LoadingScreen.Stop();
        }
        // The engine's result is passed on as a disconnect code, which selects the text shown.
        ShowDisconnectMessage(result);
        GUI_ShowFrontEnd();
    }
    return 0;
}

// Moves the display to the profile's size and depth, then lays out and reloads what depends on it.
// Textures are dropped before the switch and loaded after it, also when the switch fails and the
// old mode is restored. If the current mode cannot be read there is nothing to return to, so it
// stops before changing anything.
void GameClientShell::OnNewProfileSettings(const RenderMode* renderer) {
    RenderMode current;
    if (g_pEngine->GetRenderMode(&current) != RESULT_OK) return;
    UnloadTextures();
    for (OtherPlayerClient& other : m_OtherPlayers)
        if (other.GetEngineObject()) m_PlayerDamage.ClearActor(&other);

    // The profile's size and depth, of the wanted renderer when it offers them:
    // another renderer listed first must not take the player's choice over.
    const RenderMode& wanted = renderer ? *renderer : current;
    RenderMode* list = g_pEngine->GetRenderModes();
    RenderMode* match = nullptr;
    RenderMode* sameSize = nullptr;
    // The search ends at an entry with the right size, depth and renderer; sameSize remembers the
    // first with the right size and depth only. With 1024 x 768 x 32 offered by renderer A and
    // then by B, and B wanted, sameSize is A's entry but match becomes B's. If B does not offer
    // that mode, A's is used.
    for (RenderMode* mode = list; mode && !match; mode = mode->m_pNext) {
        if (mode->m_Width != m_GameSettings.m_ScreenWidth || mode->m_Height != m_GameSettings.m_ScreenHeight ||
            mode->m_BitDepth != m_GameSettings.m_BitDepth)
            continue;
        if (!sameSize) sameSize = mode;
        if (std::strncmp(mode->m_Renderer, wanted.m_Renderer, sizeof(mode->m_Renderer)) == 0 &&
            std::strncmp(mode->m_Description, wanted.m_Description, sizeof(mode->m_Description)) == 0)
            match = mode;
    }
    if (!match) match = sameSize;
    // Stays raised through the attempt and the restore; no return lies between here and the line
    // that lowers it.
    m_RenderModeChanging = 1;
    if (!match || g_pEngine->SetRenderMode(match) != RESULT_OK) {
        // Puts the earlier mode back. The failure of the wanted mode is reported in either case,
        // and the method goes on so the textures come back.
        if (g_pEngine->SetRenderMode(&current) != RESULT_OK) {
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportError(kOwner, "Cannot restore original rendermode!");
        }
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "Invalid rendermode or SetRenderMode failed in OnNewProfileSettings()\n");
    }
    m_RenderModeChanging = 0;
    // match and sameSize point into this list, so it is released only after the last SetRenderMode
    // that uses them.
    if (list) g_pEngine->FreeRenderModes(list);

    // Laid out before the camera and the desktop get their rectangles, as both are taken from
    // g_GuiCanvas.
    LayoutGuiCanvas();
    LoadTextures();
    if (m_hCamera)
        g_pEngine->SetCameraRectFull(m_hCamera, false, 0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight);
    if (g_pDesktop) g_pDesktop->SetRect(Rect{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight});
}

// The cursor's mask follows the mouse layout: the old profile's commands are
// let go and the new one's masked, or the old ones would stay masked for good.
void GameClientShell::ChangeProfile() {
    // Asked once, so the unmasking here and the masking at the end go by the same answer.
    const bool masked = GuiCursor::IsActive();
    if (masked) UnmaskMouseBindings();
    // The old bindings are emptied before the new profile is read, so none of them carries over
    // into it.
    for (int32_t i = 0; i < KeyBindRegistry::Count(); ++i)
        if (KeyBindWidget* widget = KeyBindRegistry::Get(i)) widget->ClearBinding();
    // This call and OnProfileRead enclose the reading of the settings and must stay on either side
    // of Init.
    if (m_pVisionMode) m_pVisionMode->BeforeProfileRead();
    m_GameSettings.Init(this, g_pEngine);
    // Chosen from the title screen during a game, the new profile's name is
    // the player's there too, as a name set on the player page is.
    if (m_pPlayerClient && m_pPlayerClient->SetName(m_GameSettings.GetPlayerName())) m_pPlayerClient->SendName();
    if (m_pVisionMode) m_pVisionMode->OnProfileRead();
    if (masked) MaskMouseBindings();
    // Comes last, as it takes the size and depth from the settings just read. With no renderer
    // passed, the running one is preferred.
    OnNewProfileSettings();
}

void GameClientShell::OnEngineTerm() {
    // Closing while a world loads: the loading picture's worker draws no more once the engine winds down.
    m_LoadingScreen.StopThread();
    for (OtherPlayerClient& other : m_OtherPlayers) other.Term();
    m_FXManager.Term();

    // A start-up stopped before reading them would write an empty file over them.
    if (m_ServerOptionsLoaded) ClientServerOptions().SaveOrSay();
    ClientObjectiveList::Clear();
    g_ClientScenario.Clear();
    g_ClientTeamManager.DeleteTeams();

    // The manager was enabled with this shell, so it is cleared and disabled before it is deleted.
    if (m_pGuiManager) {
        m_pGuiManager->ClearTarget();
        m_pGuiManager->Disable();
        delete m_pGuiManager;
        m_pGuiManager = nullptr;
    }

    if (m_hCamera) g_pEngine->RemoveObject(m_hCamera);
    m_hCamera = nullptr;
    delete m_pPlayerClient;
    // Deleted members are set to null at once: OnExitWorld may still run at the end of this method
    // and must not find a dangling pointer.
    m_pPlayerClient = nullptr;
    delete m_pPhantomGunners;
    m_pPhantomGunners = nullptr;

    // The badge textures received this run.
    if (FileEntry* list = g_pEngine->GetFileList("temp\\")) {
        for (FileEntry* entry = list; entry; entry = entry->m_pNext) {
            if (entry->m_Kind != FILE_ENTRY_FILE) continue;
            char path[512];
            std::snprintf(path, sizeof(path), "%s%s", "kestrane\\", entry->m_pFullPath ? entry->m_pFullPath : "");
            // Windows refuses to delete a read-only file, so the attributes are reset first.
            os::CurrentWindows().SetFileAttributesA(path, os::FILE_ATTRIBUTE_NORMAL);
            os::CurrentWindows().DeleteFileA(path);
        }
        // The entries belong to the engine's list and are released together, after the last path
        // has been read.
        g_pEngine->FreeFileList(list);
    }

    if (g_pDesktop) g_pDesktop->Hide();
    GUI_Destroy();
    // Ended in a world the engine never left: its objects and records go now,
    // not with a later shell of this module.
    if (IsWorldInPlace()) OnExitWorld();
    // So do the gun flags its server sent: the table is the module's.
    GunTable::ResetFlags();
}

// The player name is one path component: a log is never written outside its folder.
void GameClientShell::OpenGameLog() {
    // The previous log goes before a new one is made, so there is at most one at a time. Join and
    // local games log under one folder, missions and bot games under another, each with its own
    // console setting; in either, the player's name makes a subfolder.
    delete m_pLog;
    m_pLog = nullptr;
    const int32_t mode = GetGameMode();
    const char* folder = nullptr;
    const char* setting = nullptr;
    if (mode == kGameModeJoin || mode == kGameModeLocal) {
        folder = "kestrane\\clientlogs";
        setting = "clientlog";
    } else if (mode == kGameModeMission || mode == kGameModeBotGame) {
        folder = "kestrane\\singlelogs";
        setting = "splog";
    }
    if (!folder) {
        // Other modes, such as the tutorial, still get a Log object, but it is not opened here.
        m_pLog = new (std::nothrow) Log("whatever");
        return;
    }
    char name[GameSettings::kNameLength * 2 + 1];
    UTIL_MakePathComponent(m_GameSettings.GetPlayerName(), name, sizeof(name));
    char root[Log::kPathLength];
    std::snprintf(root, sizeof(root), "%s\\%s", folder, name);
    // The game data does not ship the log folders: the first log makes its own.
    os::CurrentWindows().CreateDirectoryA(folder);
    os::CurrentWindows().CreateDirectoryA(root);
    m_pLog = new (std::nothrow) Log(root);
    // The Log exists either way but is opened only when the setting converts to exactly 1; a
    // missing variable, 0 or 2 leaves it closed.
    ConsoleVarHandle var = g_pEngine->GetConsoleVar(setting);
    if (m_pLog && var && UTIL_ClampToInt(g_pEngine->GetVarFloat(var)) == 1) m_pLog->Open();
}

// A badge index outside the list names no file and sends nothing.
void GameClientShell::SendBadgeTexture() {
    // Nothing is sent unless the badge is switched on, its file opens and it has exactly the
    // expected size.
    if (!m_GameSettings.m_Badge) return;
    const char* badge = BadgeList::Get(m_GameSettings.m_PlayerBadge);
    if (!badge) return;
    char path[512];
    std::snprintf(path, sizeof(path), "kestrane\\%s", badge);
    os::Windows& windows = os::CurrentWindows();
    os::FileHandle file = windows.CreateFileA(path, os::GENERIC_READ, os::OPEN_EXISTING);
    if (!file) return;
    uint8_t data[kBadgeFileSize];
    uint32_t read = 0;
    // The size is tested before reading, and the count read must match too, or part of the
    // uninitialised buffer would be sent.
    const bool whole = windows.GetFileSize(file) == kBadgeFileSize && windows.ReadFile(file, data, sizeof(data), &read) &&
                       read == kBadgeFileSize;
    // Closed before the result is looked at, so the early return leaves no handle open.
    windows.CloseHandle(file);
    if (!whole) return;
    for (uint8_t half = 0; half < 2; ++half) {
        EngineMessage* message = nullptr;
        // A half whose message cannot be created is skipped; the other is still tried.
        if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) continue;
        message->WriteByte(half);
        message->WriteByte(static_cast<uint8_t>(m_GameSettings.m_AllowDownloads));
        // After the half number and the download setting come 762 badge bytes, 764 in all. Half 1
        // starts at byte 762.
        for (uint32_t i = 0; i < kBadgeHalfSize; ++i) message->WriteByte(data[half * kBadgeHalfSize + i]);
        g_pEngine->SendMessageObject(message, MID_PLAYER_TEXTURE, 0x80);
        // A message from CreateMessage is released here after sending.
        message->Release();
    }
}
