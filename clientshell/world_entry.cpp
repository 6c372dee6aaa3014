// A world's life on the client: the world-object file read before loading
// (sounds, rotators, teams) and on entering (volumes, effects, the sky,
// objectives), and everything of the world released when it is left.
#include "clientshell/world_entry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/client_rotators.h"
#include "clientshell/console_programs.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/precipitation.h"
#include "clientshell/script_anim_trackers.h"
#include "clientshell/status_board.h"
#include "clientshell/vision_mode.h"
#include "clientshell/vote_menu.h"
#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/text_clean.h"
#include "common/util.h"
#include "common/world_object_reader.h"
#include "common/world_volumes.h"

SkyPan* g_pSkyPan = nullptr;
float g_fWorldNorthAngle = 0.0f;
BlueprintSource g_BlueprintSource;

namespace {

// Set from entering a world to leaving it or loading the next one.
bool s_WorldEntered = false;
// Set from loading a world to leaving it.
bool s_WorldLoaded = false;
// The loaded world's file name without its extension, whole: the start
// record keeps only its first 63 characters.
std::string s_WorldFile;

// The file the world's objects are read from: the whole name when the record
// holds the first characters of the world loaded, else the record's own.
const char* WorldFileToRead(const GameStartInfo& info) {
    const char* kept = info.GetWorldFileName();
    const size_t length = strnlen(kept, GameStartInfo::kNameSize);
    const bool cut = length == GameStartInfo::kNameSize - 1 && s_WorldFile.compare(0, length, kept) == 0;
    return cut ? s_WorldFile.c_str() : kept;
}

// The volume objects made from the world's objects: they are this client's to
// remove when the world is left, or the next world would find them at their
// places with records that are now its own.
std::vector<ObjectHandle> s_VolumeObjects;

constexpr const char* kOwner = "gameclientshell";
constexpr uint32_t kVolumeFlag2 = 0x20000000;
constexpr uint16_t kLadderCode = 1;
constexpr uint16_t kSectorCode = 2;
constexpr uint16_t kSoundEnvCode = 4;
constexpr uint16_t kControlPointCode = 5;
constexpr size_t kSoundNameSize = 100;  // 99 characters

// What the classes' records give for these properties when a world file lacks
// them (a level saved before they existed), as the server takes them: the
// client's copies must run alike, or a rotator the server turns stands still
// here and a speaker or an ambience plays silent.
constexpr float kRotatorTopSpeed = 600.0f;
constexpr float kRotatorRamp = 100.0f;
constexpr float kSpeakerAttenuation = 500.0f;
constexpr float kVehicleSoundRadius = 20000.0f;

constexpr const char* kReverbNames[] = {
    "GENERIC",    "PADDEDCELL", "ROOM",     "BATHROOM",        "LIVINGROOM", "STONEROOM", "AUDITORIUM",
    "CONCERTHALL", "CAVE",      "ARENA",    "HANGAR",          "CARPETEDHALLWAY", "HALLWAY", "STONECORRIDOR",
    "ALLEY",      "FOREST",     "CITY",     "MOUNTAINS",       "QUARRY",     "PLAIN",     "PARKINGLOT",
    "SEWERPIPE",  "UNDERWATER", "DRUGGED",  "DIZZY",           "PSYCHOTIC"};

// Properties of the object being read. A missing one leaves the default, and
// so does a number or vector that is not finite; a property without a default
// reads as zero.
struct Props {
    bool Has(const char* name) {
        value = PropertyValue();
        return WorldObjectReader::GetProperty(name, &value) == RESULT_OK;
    }
    float Real(const char* name, float fallback = 0.0f) {
        return Has(name) && std::isfinite(value.number) ? value.number : fallback;
    }
    int32_t Long(const char* name, int32_t fallback = 0) { return Has(name) ? value.longValue : fallback; }
    bool Bool(const char* name, bool fallback = false) { return Has(name) ? value.boolValue : fallback; }
    Vector3 Vec(const char* name, const Vector3& fallback = Vector3()) {
        if (!Has(name)) return fallback;
        const Vector3& v = value.vec;
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
    }
    // The text cut to `capacity` - 1 characters; the fallback when missing.
    void Text(const char* name, char* out, size_t capacity, const char* fallback = "") {
        UTIL_CopyText(out, capacity, Has(name) ? value.text : fallback);
    }
    // An engine string of the text; null when missing.
    StringHandle String(const char* name) { return Has(name) ? g_pEngine->CreateHString(value.text) : nullptr; }
    PropertyValue value;
};

void FreeString(StringHandle handle) {
    if (handle) g_pEngine->FreeHString(handle);
}

void ReportMissing(const char* text) {
    g_pEngine->SetErrorLocation(__FILE__, __LINE__);
    g_pEngine->ReportFatal(kOwner, "%s", text);
}

GameClientShell& Shell() { return *g_pClientShell; }

// The record as a volume: object type 9 with the volume flag and code, its
// file name the object's name (the world model that forms it).
ObjectHandle CreateVolumeObject(ObjectCreateRecord* record, uint16_t code) {
    record->m_ObjectType = OBJTYPE_CONTAINER;
    record->m_Flags2 |= kVolumeFlag2;
    record->m_ContainerCode = code;
    UTIL_CopyText(record->m_Filename, sizeof(record->m_Filename), record->m_Name, 127);
    ObjectHandle object = g_pEngine->CreateObject(record);
    if (object) s_VolumeObjects.push_back(object);
    return object;
}

void RemoveVolumeObjects() {
    for (ObjectHandle object : s_VolumeObjects) g_pEngine->RemoveObject(object);
    s_VolumeObjects.clear();
}

void AttachEntry(ObjectHandle object, void* entry) {
    if (object) g_pEngine->SetObjectRecord(object, entry);
}

// ---------------------------------------------------------------------------
// Before loading

void AddRotator(ObjectCreateRecord*) {
    Props p;
    Rotation axisRotation;
    if (p.Has("AxisOfRotationYPitch")) axisRotation = p.value.rot;
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(axisRotation, &right, &up, &forward);
    const float top = p.Real("TopSpeed", kRotatorTopSpeed), acceleration = p.Real("Acceleration", kRotatorRamp),
                deceleration = p.Real("Deceleration", kRotatorRamp);
    if (Shell().m_pRotators) Shell().m_pRotators->Add(right, top, acceleration, deceleration, p.Bool("On") ? 1 : 0);
}

void AddLsdNode(ObjectCreateRecord*) {
    Props p;
    char team[256], label[256];
    p.Text("Team", team, sizeof(team));
    p.Text("Label", label, sizeof(label));
    StringHandle teamString = g_pEngine->CreateHString(team);
    StringHandle labelString = g_pEngine->CreateHString(label);
    LSDNodeList::Add(teamString, labelString);
    FreeString(teamString);
    FreeString(labelString);
}

void AddSpeaker(ObjectCreateRecord* record) {
    Props p;
    char sound[kSoundNameSize];
    const bool looping = p.Bool("Looping", true);
    p.Text("Sound", sound, sizeof(sound));
    const float attenuation = p.Real("Attenuation", kSpeakerAttenuation);
    const int32_t volume = UTIL_ClampToInt(static_cast<float>(p.Long("Volume", 100)) * 0.01f * 127.0f);
    const float minDelay = p.Real("MinRetrigDelay"), maxDelay = p.Real("MaxRetrigDelay");
    const bool on = p.Bool("OnByDefault", true);
    const bool overridable = p.Bool("Overridable", false);
    const int32_t speaker = KnSound_AddSpeaker(sound, record->m_Pos, volume, attenuation * 0.00390625f, attenuation,
                                               looping ? 1 : 0, minDelay, maxDelay, overridable ? 1 : 0);
    if (on) KnSound_StartSpeaker(speaker);
}

void AddVehicle(ObjectCreateRecord*, bool spawned) {
    Props p;
    char sound[kSoundNameSize];
    p.Text("Sound", sound, sizeof(sound));
    // The server numbers the vehicles that have a sound only: a silent one
    // takes no number here either, or every later one would play another's.
    if (!sound[0]) return;
    const float radius = p.Real("SoundRadius", kVehicleSoundRadius);
    if (spawned) {
        KnSound_AddVehicleSound(sound, radius, 0, 1);
        return;
    }
    const bool two = p.Bool("UseTwoSounds");
    const bool hidden = p.Bool("HideUntilTriggered");
    KnSound_AddVehicleSound(sound, radius, two ? 1 : 0, hidden ? 0 : 1);
}

// ---------------------------------------------------------------------------
// On entering

// The console line "envmap %s" with a text from the world file: a text that
// could end the line or start another command is refused.
void RunEnvmap(const char* text) {
    if (std::strpbrk(text, ";\"\r\n")) {
        g_pEngine->ConsolePrint("Envmap \"%s\" refused: not a texture name", text);
        return;
    }
    char line[300];
    std::snprintf(line, sizeof(line), "envmap %s", text);
    g_pEngine->RunConsoleString(line);
}

void WorldInfo(ObjectCreateRecord*) {
    Props p;
    g_fWorldNorthAngle = 0.0f;
    if (p.Has("NorthDir")) {
        Vector3 right, up, forward;
        g_pEngine->ComputeLookVectors(p.value.rot, &right, &up, &forward);
        g_fWorldNorthAngle = std::atan2(forward.x, forward.z);
    }
    if (p.Has("Envmap")) RunEnvmap(p.value.text);
    if (!p.Has("SkyPanTexture") || p.value.text[0] == '\0') return;
    if (g_pEngine->SetSkyPanTexture(0, p.value.text) != RESULT_OK)
        g_pEngine->ConsolePrint("Couldn't set global skypan texture \"%s\"", p.value.text);
    auto* pan = new (std::nothrow) SkyPan();
    if (!pan) {
        g_pEngine->ConsolePrint("Couldn't allocate global skypan_t");
        return;
    }
    pan->xSpeed = pan->zSpeed = pan->xScale = pan->zScale = 10.0f;
    delete g_pSkyPan;
    g_pSkyPan = pan;
    pan->xSpeed = p.Real("SkyPanSpeedX", 10.0f);
    pan->zSpeed = p.Real("SkyPanSpeedZ", 10.0f);
    pan->xScale = p.Real("SkyPanScaleX", 10.0f);
    pan->zScale = p.Real("SkyPanScaleZ", 10.0f);
}

void Climbable(ObjectCreateRecord* record) {
    Props p;
    record->m_Rotation = Rotation();
    int32_t* entry = WorldVolumes::AddLadder(p.Long("Surface", -1));
    AttachEntry(CreateVolumeObject(record, kLadderCode), entry);
}

void Precip(ObjectCreateRecord* record) {
    Props p;
    char type[256];
    p.Text("Type", type, sizeof(type));
    const int32_t kind = std::strcmp(type, "Rain") == 0 ? 1 : 0;
    const Vector3 colour = p.Vec("Color", Vector3(255.0f, 255.0f, 255.0f));
    const bool takeLight = p.Bool("TakeLight", false);
    const float scale = p.Real("Scale", 1.0f), density = p.Real("Density", 1.0f);
    record->m_ObjectType = OBJTYPE_CONTAINER;
    UTIL_CopyText(record->m_Filename, sizeof(record->m_Filename), record->m_Name, 127);
    ObjectHandle object = g_pEngine->CreateObject(record);
    CreatePrecipSystem(object, kind, colour, scale, density, takeLight ? 1 : 0);
    if (object) g_pEngine->RemoveObject(object);
}

void Sector(ObjectCreateRecord* record) {
    Props p;
    SectorRecord sector;
    if (p.Bool("SA_Extraction")) sector.m_Flags |= kSectorExtraction;
    if (p.Bool("SA_BombTarget")) sector.m_Flags |= kSectorBombTarget;
    if (p.Bool("SA_VIPExtraction")) sector.m_Flags |= kSectorVIPExtraction;
    sector.m_Name = p.Has("SectorName") ? UTIL_LoadString(p.value.text) : nullptr;
    sector.m_TeamName = p.String("Team");
    sector.m_IconName = p.String("SectorIcon");
    ObjectHandle object = CreateVolumeObject(record, kSectorCode);
    Vector3 pos, dims;
    if (object) {
        g_pEngine->GetObjectPos(object, &pos);
        g_pEnginePhysics->GetObjectDims(object, &dims);
    }
    sector.m_BoxMin = pos - dims;
    sector.m_BoxMax = pos + dims;
    sector.m_Object = object;
    SectorRecord* entry = WorldVolumes::AddSector(sector);
    if (!entry) {
        FreeString(sector.m_Name);
        FreeString(sector.m_TeamName);
        FreeString(sector.m_IconName);
    }
    AttachEntry(object, entry);
}

void SoundEnv(ObjectCreateRecord* record) {
    Props p;
    char reverb[256], ambient[kSoundNameSize], busy[kSoundNameSize];
    p.Text("ReverbType", reverb, sizeof(reverb), "GENERIC");
    const float depth = p.Real("ReverbDepth"), air = p.Real("AirDensity");
    p.Text("AmbientSound", ambient, sizeof(ambient));
    p.Text("AmbientBusySound", busy, sizeof(busy));
    const float volume = p.Real("VolumePercent", 1.0f), fade = p.Real("AmbientFadeTime");
    const int32_t index = KnSound_AddSoundEnv(ReverbTypeOf(reverb), depth, ambient, busy, volume, fade, air);
    ObjectHandle object = CreateVolumeObject(record, kSoundEnvCode);
    AttachEntry(object, WorldVolumes::AddSoundEnv(index));
}

// Only a point of type "VOLUME" or "OBJECT" is registered.
void ControlPoint(ObjectCreateRecord* record) {
    Props p;
    if (!p.Has("Type")) return;
    if (std::strcmp(p.value.text, "VOLUME") != 0 && std::strcmp(p.value.text, "OBJECT") != 0) return;
    ControlPointRecord point;
    point.m_Name = p.String("Name");
    point.m_RatioToCapture = p.Real("RatioToCapture", 0.0f);
    ControlPointRecord* entry = WorldVolumes::AddControlPoint(point);
    if (!entry) FreeString(point.m_Name);
    AttachEntry(CreateVolumeObject(record, kControlPointCode), entry);
}

void SpriteFXObject(ObjectCreateRecord* record) {
    Props p;
    if (!p.Has("Perpetual")) return ReportMissing("ParseObjectProps: SpriteFX missing property \"Perpetual\"\n");
    const bool perpetual = p.value.boolValue;
    if (!p.Has("SpriteFXID")) return ReportMissing("ParseObjectProps: SpriteFX missing property \"SpriteFXID\"\n");
    const int32_t id = p.value.longValue;
    GameClientShell& shell = Shell();
    FXManager::MarkSpriteFXUsed(shell.m_FXManager.m_pTable, id);
    if (!perpetual) return;
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(record->m_Rotation, &right, &up, &forward);
    SpriteFXRequest request;
    request.m_Flags = kFXPrimary | kFXPersistent;
    request.m_Sfx = id;
    request.m_Pos = record->m_Pos;
    request.m_Normal = forward;
    shell.m_FXManager.CreateSpriteFX(request);
}

void DestructibleModel(ObjectCreateRecord*) {
    Props p;
    if (p.Bool("EnableScriptAnim") && Shell().m_pScriptAnimTrackers) Shell().m_pScriptAnimTrackers->Add();
    if (!p.Has("SpriteFX")) return ReportMissing("ParseObjectProps: DestructibleModel missing property \"SpriteFX\"\n");
    FXManager::MarkSpriteFXUsed(Shell().m_FXManager.m_pTable, p.value.longValue);
}

void Blueprint(ObjectCreateRecord* record) {
    Props p;
    if (p.Has("Texture")) UTIL_CopyText(g_BlueprintSource.texture, sizeof(g_BlueprintSource.texture), p.value.text);
    g_BlueprintSource.posX = record->m_Pos.x;
    g_BlueprintSource.posZ = record->m_Pos.z;
    g_BlueprintSource.originX = p.Real("OriginX", g_BlueprintSource.originX);
    g_BlueprintSource.originY = p.Real("OriginY", g_BlueprintSource.originY);
    g_BlueprintSource.scaleX = p.Real("ScaleX", g_BlueprintSource.scaleX);
    g_BlueprintSource.scaleY = p.Real("ScaleY", g_BlueprintSource.scaleY);
}

// A frame rate of 0 or less (or none) gives no ripple update.
void PolyGridWave(ObjectCreateRecord* record) {
    Props p;
    PolyGridWaveProperties wave;
    UTIL_CopyText(wave.m_Texture, sizeof(wave.m_Texture), record->m_SkinNames[0]);
    wave.m_Pos = record->m_Pos;
    wave.m_Rotation = record->m_Rotation;
    wave.m_Width = p.Real("Width");
    wave.m_Depth = p.Real("Depth");
    wave.m_Colour = p.Vec("Color");
    wave.m_Alpha = p.Real("Alpha");
    const float rate = p.Real("FrameRate");
    wave.m_UpdateInterval = rate > 0.0f ? 1.0f / rate : 0.0f;
    wave.m_Turbulence = p.Real("Turbulence");
    wave.m_Subdivisions = p.Long("Subdivisions");
    Shell().m_FXManager.CreatePolyGridWave(wave);
}

template <class Fn>
struct ClassRow {
    const char* name;
    Fn fn;
};

using ObjectFn = void (*)(ObjectCreateRecord*);

const ClassRow<ObjectFn> kSoundClasses[] = {
    {"Rotator", AddRotator},
    {"lsdNode", AddLsdNode},
    {"Speaker", AddSpeaker},
    {"Vehicle", [](ObjectCreateRecord* r) { AddVehicle(r, false); }},
    {"SpawnVehicle", [](ObjectCreateRecord* r) { AddVehicle(r, true); }},
    {"Team", [](ObjectCreateRecord*) { g_ClientTeamManager.AddTeam(); }},
};

const ClassRow<ObjectFn> kEnterClasses[] = {
    {"WorldInfo", WorldInfo},
    {"Climbable", Climbable},
    {"Precip", Precip},
    {"Sector", Sector},
    {"SoundEnv", SoundEnv},
    {"ControlPoint", ControlPoint},
    {"Objective", [](ObjectCreateRecord*) { ClientObjectiveList::AddFromWorldObject(); }},
    {"Scenario", [](ObjectCreateRecord*) { g_ClientScenario.AddScenario(); }},
    {"SpriteFX", SpriteFXObject},
    {"DestructibleModel", DestructibleModel},
    {"Blueprint", Blueprint},
    {"PolyGridWave", PolyGridWave},
};

template <size_t N>
void Dispatch(const ClassRow<ObjectFn> (&rows)[N], ObjectCreateRecord* record) {
    if (!record || !g_pClientShell) return;
    for (const auto& row : rows)
        if (std::strcmp(record->m_Text, row.name) == 0) return row.fn(record);
}

}  // namespace

int32_t ReverbTypeOf(const char* name) {
    int32_t index = 0;
    for (const char* reverb : kReverbNames) {
        if (name && std::strcmp(name, reverb) == 0) return index;
        ++index;
    }
    return index;
}

void SoundObjectCallback(ObjectCreateRecord* record) { Dispatch(kSoundClasses, record); }
void ParseObjectProps(ObjectCreateRecord* record) { Dispatch(kEnterClasses, record); }

void ResetWorldModuleState() {
    s_VolumeObjects.clear();
    delete g_pSkyPan;
    g_pSkyPan = nullptr;
    g_fWorldNorthAngle = 0.0f;
    g_BlueprintSource = BlueprintSource();
    s_WorldEntered = false;
    s_WorldLoaded = false;
}

bool IsWorldInPlace() { return s_WorldLoaded || s_WorldEntered; }

// ---------------------------------------------------------------------------
// The three world slots

void GameClientShell::PreLoadWorld(const char* worldName) {
    // A world never left (its load dropped before entering, or entered and
    // not left) is left first, so that nothing of it is counted in the new one.
    if (m_pPlayerClient || s_WorldEntered) OnExitWorld();
    s_WorldEntered = false;
    s_WorldLoaded = true;
    m_pPlayerClient = new (std::nothrow) PlayerClient();
    KnSound_SetEAX(m_GameSettings.m_UseEAX != 0);
    g_bWorldLoading = 1;
    // Only the extension goes: a dot in a folder's or the world's own name would
    // name another world's file.
    s_WorldFile = worldName ? worldName : "";
    const size_t slash = s_WorldFile.find_last_of("/\\");
    const size_t dot = s_WorldFile.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s_WorldFile.resize(dot);
    char name[GameStartInfo::kNameSize];
    UTIL_CopyText(name, sizeof(name), s_WorldFile.c_str());
    m_GameStartInfo.SetWorldFileName(name);
    LSDData::Clear();
    OpenGameLog();
    // Logged whole: the record keeps only the first 63 characters of a longer one.
    if (m_pLog && m_pLog->IsOpen()) m_pLog->LogTextEvent(0, s_WorldFile.c_str());
    if (m_pGuiManager) m_pGuiManager->SetWorldName(worldName);
    // The name first: the frame drawn at the start shows it (the only frame without a worker).
    m_LoadingScreen.SetText(name);
    const int32_t state = m_LoadingScreen.GetState();
    if (state != 2 && state != 3) m_LoadingScreen.Start(1);
    // Up already without a worker (a join shows it before the world is named):
    // drawn again, or its one frame would never name the world.
    else if (state == 2 && m_RenderingEnabled) m_LoadingScreen.Draw();
    PlayerClassTable::Bind();
    GUI_SetMenuMusic(false);
    KnSound_SetWorldSoundsEnabled(false);
    ClientObjectiveList::Reset();
    g_ClientScenario.SetLoaded();
    g_ClientTeamManager.ClearTeams();
    if (!m_PendingTransition) WorldObjectReader::ReadWorld(WorldFileToRead(m_GameStartInfo), SoundObjectCallback);
}

void GameClientShell::OnEnterWorld() {
    // Its objects were read once: a second reading would add every volume,
    // objective and lasting effect again, and renumber the objectives.
    if (s_WorldEntered) {
        g_pEngine->ConsolePrint("World already entered: entering it again ignored");
        return;
    }
    s_WorldEntered = true;
    // The world is loaded: the loading screen's worker ends before the shell
    // uses the engine again; the picture stays until the entry is done.
    m_LoadingScreen.StopThread();
    auto varText = [](const char* name) {
        ConsoleVarHandle var = g_pEngine->GetConsoleVar(name);
        return var ? g_pEngine->GetVarString(var) : "";
    };
    g_pEngine->ConsolePrint("-----------------------------------");
    g_pEngine->ConsolePrint("Engine  %s", varText("version"));
    g_pEngine->ConsolePrint("Server  %s", varText("objectversion"));
    g_pEngine->ConsolePrint("Client  %s", varText("ondrelversion"));
    g_pEngine->ConsolePrint("-----------------------------------");
    KnSound_OnEnterWorld();
    if (m_pLog && m_pLog->IsOpen()) m_pLog->LogTextEvent(1, WorldFileToRead(m_GameStartInfo));
    g_pEnginePhysics->SetGravity(36.0f);
    g_pEngine->RunConsoleString("envmap textures\\envmaps\\gun02.dtx");
    const int32_t mode = GetGameMode();
    if (mode == kGameModeTutorial) {
        if (EngineMessage* message = g_pEngine->StartMessage(MID_CLIENT_STATE)) {
            g_pEngine->WriteDWord(message, m_GameStartInfo.GetWord(GameStartInfo::kValueOffset));
            g_pEngine->SendMessage(message);
        }
    }
    StatusBoard_Refresh();
    SecurityCameraBase::UnbindAll();
    g_BlueprintSource = BlueprintSource();
    // A world without a north of its own has it along +z, not the last world's.
    g_fWorldNorthAngle = 0.0f;
    if (!m_PendingTransition) WorldObjectReader::ReadWorld(WorldFileToRead(m_GameStartInfo), ParseObjectProps);

    WorldVolumes::ResolveSectorTeams();
    const int32_t teams = g_ClientTeamManager.m_TeamCount;
    StatusBoard_SetTeamCount(teams);
    for (int32_t i = 0; i < teams; ++i)
        if (const ClientTeam* team = g_ClientTeamManager.FindTeam(i))
            StatusBoard_SetTeamName(i, g_pEngine->GetHStringText(team->m_hName));

    if (m_pPlayerClient) {
        m_pPlayerClient->Init(this, g_pClientEngine, m_hCamera);
        m_pPlayerClient->OnEnterWorld();
        if (m_pLog) m_pLog->LogPlayerEvent(4, m_pPlayerClient);
    }
    FogSettings fog;
    fog.m_Red = fog.m_Green = fog.m_Blue = 128;
    fog.m_ClipFarZ = 65535.0f;
    WorldVolumes::SetWorldFog(fog);
    ApplyFogSettings(&fog);
    if (m_pPlayerClient) m_PlayerView.Init(m_pPlayerClient->GetViewObject(), m_pPlayerClient);

    ClientObjectiveList::ResolveTeams();
    m_LoadingScreen.Stop();
    if (g_pInGameMenu) g_pInGameMenu->RefreshBriefing();
    if (m_pVisionMode) m_pVisionMode->CreateRenderTexture();
    // The screen kept open through a level change: the picture of the level entered.
    if (g_pIntelHud && g_pIntelHud->IsVisible()) TacticalMap_LoadBlueprint();
    IntelHud_ResetViews();
    HUD_SetObjectiveIcon(-1);
    HUD_HideAmmo();

    if (mode == kGameModeJoin || mode == kGameModeLocal) {
        m_LastRealTime = g_pEngine->GetRealTime();
        m_LastGameTime = g_pEngine->GetTime();
        m_ClockStrikes = 0;
        SetClockBaselines();
    }
}

void GameClientShell::OnExitWorld() {
    s_WorldEntered = false;
    s_WorldLoaded = false;
    if (g_pSkyPan) {
        g_pEngine->SetSkyPanTexture(0, nullptr);
        delete g_pSkyPan;
        g_pSkyPan = nullptr;
    }
    const Vector3 neutral(1.0f, 1.0f, 1.0f), zero;
    g_pEngine->SetWorldColourScale(neutral);
    g_pEngine->ResetWorldState(zero);
    g_pEngine->ClearWorldLights(zero);
    ClearPrecipSystems();
    SetWorldActive(0);
    if (m_pPlayerClient) {
        m_pPlayerClient->OnExitWorld();
        if (m_pPlayerClient->GetOwnEntry() && m_pLog) m_pLog->LogPlayerEvent(5, m_pPlayerClient->GetOwnEntry());
        m_pPlayerClient->Term();
        if (m_pLog) m_pLog->Close();
    }
    if (m_pGuiManager) m_pGuiManager->ClearTarget();
    if (m_pPlayerClient) {
        m_pPlayerClient->GetInventoryClient().HolsterAll();
        if (OtherPlayerClient* own = m_pPlayerClient->GetOwnEntry()) {
            m_PlayerDamage.ClearActor(own);
            own->SetModelObject(nullptr);
        }
        delete m_pPlayerClient;
    }
    m_pPlayerClient = nullptr;
    // A kick still running (a shake, a cough) reads the view's character.
    m_PlayerView.Init(nullptr, nullptr);
    RemoveVolumeObjects();
    WorldVolumes::Reset();
    ClientObjectiveList::Clear();
    g_ClientScenario.Clear();
    g_ClientTeamManager.DeleteTeams();
    if (g_bWorldLoading != 1) m_LoadingScreen.Stop();
    for (OtherPlayerClient& other : m_OtherPlayers) other.Reset();
    KnSound_ClearWorld();
    KnSound_SetListenerVehicle(nullptr);
    if (m_pPhantomGunners) m_pPhantomGunners->Clear();
    m_FXManager.ClearAll();
    if (m_pVisionMode) {
        m_pVisionMode->ReleaseRenderTexture();
        // Also a switch-off already asked for (the worn device was taken off
        // with the holstering above) is carried out here: the next frame may
        // be another world's, or none, and the shadows and layers it puts
        // back must not wait for it (nor be saved with the profile as off).
        if (m_pVisionMode->IsActive()) m_pVisionMode->SetActive(false);
        if (m_pVisionMode->GetState() == VisionMode::STATE_SWITCHING_OFF) m_pVisionMode->Update(m_FrameTime);
        IRSkins::ClearCache();
    }
    m_ServerBadges = 0;
    m_ServerVoice = 0;
    SecurityCameraBase::ReleaseNames();
    StatusBoard_SetTeamCount(0);
    // Until this client's own entry comes in the next world (or on the next
    // server), its old index may be another player's there.
    StatusBoard_ForgetLocalClient();
    LSDData::SetLocalClient(-1);
    HUD_SetSpectatorMode(0);
    HUD_SetDeadMode(0);
    // The leave to deploy was this world's: the next one's server gives its own.
    HUD_SetPlayerStatus(0);
    HUD_EndTtdTimer();
    // A button hold the server could not end any more.
    HUD_StartProgressBar(0.0f);
    // A flash grenade's white or a respawn's held black must not cover the next world.
    HUD_Flash(0, 0, 0, 0.0f, 0.0f);
    // Nor its texts: their end times are on this world's clock.
    HUD_SetTimedText("", 0.0f, 0);
    HUD_HideCenterMessage();
    HUD_ClearDeathMessages();
    if (g_pInGameMenu) {
        g_pInGameMenu->OnTeamReply(kMenuReplyNone);
        g_pInGameMenu->OnClassReply(kMenuReplyNone);
    }
    if (g_pTeamMenu) g_pTeamMenu->ForgetRequest();
    if (g_pEquipSelect) g_pEquipSelect->ForgetCash();
    LSDNodeList::Clear();
    if (m_pRotators) m_pRotators->Clear();
    VoteMenu::EndWorldVote();
    // A player list left open must not wait for this world's time on the next one's clock.
    if (g_pPlayerInfoWindow) g_pPlayerInfoWindow->OnWorldLeft();
    // Nor any other numbered menu (a radio menu, the vote call): left open, it
    // kept the digit keys masked and came back with the next world's HUD.
    if (g_pChoicePopup && g_pChoicePopup->GetMenu()) g_pChoicePopup->Close(-1);
    // The intel officer's marks are places of this world.
    g_ClientIntelWaypoints.Clear();
}
