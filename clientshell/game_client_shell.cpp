// The client shell's construction, destruction, world slots and the remote
// characters' table; the module's exports.
#include "clientshell/game_client_shell.h"

#include <cstring>
#include <new>

#include "clientshell/chat_lines.h"
#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/client_rotators.h"
#include "clientshell/console_programs.h"
#include "clientshell/crosshairs.h"
#include "clientshell/draw_helper.h"
#include "clientshell/fog_settings.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/key_bind_widget.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/precipitation.h"
#include "clientshell/script_anim_trackers.h"
#include "clientshell/seam_trace.h"
#include "clientshell/status_board.h"
#include "clientshell/vision_mode.h"
#include "clientshell/world_entry.h"
#include "common/animation_data.h"
#include "common/engine_binding.h"
#include "common/player_class_table.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/server_options.h"
#include "common/surface_table.h"
#include "common/text_clean.h"
#include "common/world_volumes.h"
#include "clientshell/client_exports.h"

// Set early in the shell's constructor. The destructor clears it only if it still points at the
// shell being destroyed, and ResetClientModuleState clears it without deleting anything.
GameClientShell* g_pClientShell = nullptr;
int32_t g_bWorldLoading = 0;
CommandBits g_ActiveCommands;
CommandBits g_MaskedCommands;
VolumeQuery g_CameraVolumeQuery;
void* g_hClientInstance = nullptr;
EngineClient* g_pClientEngine = nullptr;

namespace {
// The client's server settings: saved at shutdown, loaded at start-up.
ServerOptions g_ClientServerOptions;

// A row with this bit gets a blend bias of 0 instead of 0.5 when the constructor fills the vision
// mode's tracks.
constexpr uint32_t kSurfaceNoVisionBlend = 0x2;
}  // namespace

ServerOptions& ClientServerOptions() { return g_ClientServerOptions; }

// ---------------------------------------------------------------------------
// The start block

void GameStartInfo::SetWorldName(const char* text) {
    // The whole field is zeroed first, so a short name leaves no tail of a longer earlier one in
    // the block's bytes.
    std::memset(m_Bytes + kNameOffset, 0, kNameSize);
    UTIL_CopyText(reinterpret_cast<char*>(m_Bytes + kNameOffset), kNameSize, text);
}

void GameStartInfo::SetWorldFileName(const char* text) {
    std::memset(m_Bytes + kFileNameOffset, 0, kNameSize);
    UTIL_CopyText(reinterpret_cast<char*>(m_Bytes + kFileNameOffset), kNameSize, text);
}

const char* GameStartInfo::GetWorldName() const { return reinterpret_cast<const char*>(m_Bytes + kNameOffset); }
const char* GameStartInfo::GetWorldFileName() const {
    return reinterpret_cast<const char*>(m_Bytes + kFileNameOffset);
}

// Stores the value low byte first whatever the host's byte order, and needs no alignment:
// 0x11223344 becomes 44 33 22 11. An offset without room for four bytes is ignored.
void GameStartInfo::SetWord(uint32_t offset, uint32_t value) {
    // The 4 is taken from the size, not added to the offset: offset 0xFFFFFFFE plus 4 would wrap
    // to 2 and pass the check.
    if (offset > kSize - 4) return;
    for (uint32_t i = 0; i < 4; ++i) m_Bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads back what SetWord stores. An offset out of range gives 0, which a caller cannot tell from
// a stored zero.
uint32_t GameStartInfo::GetWord(uint32_t offset) const {
    if (offset > kSize - 4) return 0;
    uint32_t value = 0;
    // The byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    for (uint32_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(m_Bytes[offset + i]) << (8 * i);
    return value;
}

// ---------------------------------------------------------------------------
// Construction and destruction

GameClientShell::GameClientShell() {
    // A failed allocation leaves null here, so the blend track setup below tests both this table
    // and the vision mode before using them.
    m_pSurfaceTable = new (std::nothrow) SurfaceTable();
    g_pSurfaceTable = m_pSurfaceTable;
    m_pVisionMode = new (std::nothrow) VisionMode();

    // Both globals are set before the tables load and the characters are initialised, so code
    // reached from those steps can already find the shell, though its later steps are still to
    // come.
    g_pClientShell = this;
    g_pClientShellCharacters = &m_Characters;

    GunTable::Bind();
    EquipmentTable::Bind();
    CrossHairTable::Load();

    g_MaskedCommands.ClearAll();
    g_ActiveCommands.ClearAll();

    // The shell owns this instance although it is reached through a static: the destructor frees
    // and deletes it. If the allocation fails, no instance is set here.
    if (auto* animations = new (std::nothrow) AnimationData()) {
        animations->Load();
        AnimationData::SetInstance(animations);
    }

    for (OtherPlayerClient& other : m_OtherPlayers) other.Init(this, g_pEngine);

    // Each surface row gets the track with its own position as index, and the row's id goes along
    // as a separate value, so ids need not match positions.
    if (m_pSurfaceTable && m_pVisionMode) {
        const uint32_t rows = m_pSurfaceTable->m_Count;
        m_pVisionMode->AllocBlendTracks(static_cast<int32_t>(rows));
        for (uint32_t i = 0; i < rows; ++i) {
            const SurfaceInfo& row = m_pSurfaceTable->m_pRows[i];
            // Flags 0x3 contain bit 0x2 and give 0; flags 0x1 do not and give 0.5.
            const float bias = (row.m_Flags & kSurfaceNoVisionBlend) ? 0.0f : 0.5f;
            m_pVisionMode->SetBlendTrack(static_cast<int32_t>(i), row.m_Id, row.m_ClientFactors[0], bias);
        }
    }

    m_FXManager.BuildPools();
    SecurityCameraBase::Clear();
    m_LastRealTime = 0.0f;
    m_LastGameTime = 0.0f;
    m_ClockStrikes = 0;
}

GameClientShell::~GameClientShell() {
    // No loading picture is drawn from the worker while the drawing state goes.
    m_LoadingScreen.StopThread();
    // The flag is the module's: a shell made later by this module, ended here
    // in a game, would otherwise skip drawing its front end.
    g_bWorldLoading = 0;
    if (g_pDesktop) GUI_Destroy();
    // The vote strings, the map list and the loading caption go back to the
    // engine while it lives; a later shell of this module loads its own.
    VoteMenu::ResetModuleState();
    // So do the chat prompt's labels and the key cells' wheel texts.
    ConsolePrompt::ResetModuleState();
    KeyBindWidget::ResetModuleState();
    UnloadTextures();
    DrawHelper::Destroy();
    DrawHelper::ResetLoadingState();

    // These handles belong to the module and outlive the shell, so each is nulled after removal; a
    // later shell would otherwise start with handles to removed objects.
    for (ObjectHandle* object : {&g_hCanvasCamera, &g_hScreenCamera, &g_hOverlayLight}) {
        if (*object) g_pEngine->RemoveObject(*object);
        *object = nullptr;
    }

    CrossHairTable::Free();
    if (m_pSurfaceTable) m_pSurfaceTable->Reset();
    // The global is cleared only if it still names this table, and before the delete, so it never
    // points at freed memory nor loses a table set by another shell.
    if (g_pSurfaceTable == m_pSurfaceTable) g_pSurfaceTable = nullptr;
    delete m_pSurfaceTable;
    m_pSurfaceTable = nullptr;

    // The player's items give their sound loops back (the gas mask's breathing)
    // while the sound layer still holds them.
    delete m_pPlayerClient;
    m_pPlayerClient = nullptr;
    KnSound_Term();

    m_GameSettings.SaveProfile();
    // Options that were never loaded are not saved, since that would replace the stored settings
    // with whatever the object was constructed with.
    if (m_ServerOptionsLoaded) g_ClientServerOptions.SaveOrSay();

    if (AnimationData* animations = AnimationData::Instance()) {
        animations->Free();
        // The static is cleared before the delete, so Instance() cannot hand out a freed object.
        AnimationData::SetInstance(nullptr);
        delete animations;
    }
    delete m_pVisionMode;
    m_pVisionMode = nullptr;

    delete m_pRotators;
    m_pRotators = nullptr;
    delete m_pLSDNodes;
    m_pLSDNodes = nullptr;
    delete m_pScriptAnimTrackers;
    m_pScriptAnimTrackers = nullptr;
    delete m_pLog;
    m_pLog = nullptr;

    // What the engine's termination frees, when the shell is deleted without it.
    delete m_pGuiManager;
    m_pGuiManager = nullptr;
    delete m_pPhantomGunners;
    m_pPhantomGunners = nullptr;
    if (m_hCamera) g_pEngine->RemoveObject(m_hCamera);
    m_hCamera = nullptr;

    // The globals go last, so the teardown above can still reach the shell through them. The
    // comparisons keep a newer shell's pointers intact if it has already replaced them.
    if (g_pClientShellCharacters == &m_Characters) g_pClientShellCharacters = nullptr;
    if (g_pClientShell == this) g_pClientShell = nullptr;
}

// ---------------------------------------------------------------------------
// The remote characters

// A client index comes from server bytes: only 0-35 name a character.
OtherPlayerClient* GameClientShell::GetOtherPlayer(int32_t index) {
    return index >= 0 && index < kOtherPlayerCount ? &m_OtherPlayers[index] : nullptr;
}

// The index is a signed byte: 200 sent as a byte arrives as -56, fails the range check and gives
// null, so callers must test the result.
OtherPlayerClient* GameClientShell::AssignOtherPlayer(int8_t index) {
    OtherPlayerClient* other = GetOtherPlayer(index);
    if (other) other->SetPlayerIndex(index);
    return other;
}

// Index -1 marks the slot as unassigned. The object stays in the shell's array, so pointers to it
// remain valid, and an index out of range does nothing.
void GameClientShell::ReleaseOtherPlayer(int8_t index) {
    if (OtherPlayerClient* other = GetOtherPlayer(index)) other->SetPlayerIndex(-1);
}

// Forwards to the shell's own lookup, so users of g_pClientShellCharacters get the same range
// check and the same null.
CharacterBase* GameClientShell::Characters::GetOtherPlayer(int index) { return m_shell.GetOtherPlayer(index); }

// Only a nonzero value reaches the engine; zero is recorded here and does not switch the shell
// inactive.
void GameClientShell::SetWorldActive(int32_t value) {
    m_WorldActive = value;
    if (value != 0) g_pEngine->SetShellActive(true);
}

// ---------------------------------------------------------------------------
// Module state and exports

void ResetClientModuleState() {
    // Returns the module's globals to their starting values. The shell pointer and object handles
    // are simply forgotten, not deleted or removed, so a live shell has to be destroyed before
    // this runs.
    VoteMenu::ResetModuleState();
    g_pClientShell = nullptr;
    g_pClientShellCharacters = nullptr;
    g_bWorldLoading = 0;
    g_ActiveCommands.ClearAll();
    g_MaskedCommands.ClearAll();
    g_CameraVolumeQuery.Clear();
    g_hCanvasCamera = g_hScreenCamera = g_hOverlayLight = nullptr;
    g_ClockBaseTicks = 0;
    g_ClockBaseSeconds = 0;
    g_ClockBaseMillis = 0;
    // Unlike the flags around it, this one rests at 1.
    g_WorldRenderFlag = 1;
    g_pSkyPan = nullptr;
    ResetWorldModuleState();
    ResetPrecipState();
    ResetAppliedFog();
    ChatLines::Clear();
    g_pPlayerInfoWindow = nullptr;
    WidgetManager::ResetModuleState();
    ConsolePrompt::ResetModuleState();
    KeyBindWidget::ResetModuleState();
    g_GuiCanvas = GuiCanvas();
    DrawHelper::ResetLoadingState();
    ResetGuiResources();
    g_pClientEngine = nullptr;
    g_hClientInstance = nullptr;
    GunTable::ResetFlags();
    PlayerClient::s_KeptElapsed = 0.0f;
    PlayerClient::s_RunToggle = false;
    GuiManager::s_pCrosshairCharacter = nullptr;
    GuiManager::s_LastHealth = 100.0f;
    GuiCursor::Reset();
    LSDNodeList::Clear();
    LSDData::ResetRecorded();
    StatusBoard_ResetModuleState();
    TacticalMap_ResetModuleState();
}

namespace {
// The module's start-up: the class speed tables take their row-major layout once.
ClientShellBase* CreateClientShell(EngineClient* engine) {
    PlayerClassTable::TransposeSpeeds();
    g_pClientEngine = engine;
    // The binding has to precede the shell, whose constructor passes g_pEngine to each remote
    // character.
    BindEngineInterfaces(engine);
    InstallErrorHandlers();
    // A failed allocation hands null back to the caller instead of throwing across the module
    // boundary.
    return new (std::nothrow) GameClientShell();
}

// The shell is deleted by the module that allocated it, so new and delete use the same heap.
void DeleteClientShell(ClientShellBase* shell) { delete shell; }
}  // namespace

KN_EXPORT void* SetInstanceHandle(void* instance) {
    g_hClientInstance = instance;
    return instance;
}

KN_EXPORT int GetClientShellVersion() { return 2; }

// Hands out the two functions without calling them; no shell exists until the caller uses the
// first. Either pointer may be null and is then skipped, and a null create is also what comes
// back.
KN_EXPORT CreateClientShellFn* GetClientShellFunctions(CreateClientShellFn* create, DeleteClientShellFn* destroy) {
    if (create) *create = CreateClientShell;
    if (destroy) *destroy = DeleteClientShell;
    return create;
}
