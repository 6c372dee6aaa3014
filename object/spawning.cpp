#include "object/spawning.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_player.h"
#include "object/class_registry.h"
#include "object/server_utils.h"
#include "object/spawn_vehicle.h"
#include "object/team.h"

namespace {

constexpr uint32_t kTouchNotifyFlag = 0x10000;
constexpr uint32_t kStatusFlags = 0x80;
constexpr int32_t kLifeAlive = 3;
constexpr int32_t kLifePlaced = 10;
constexpr int32_t kFadeIn = 1;
constexpr const char* kPoseNames[SpawnObject::kPoseCount] = {"STAND", "CROUCH", "SIT", "LYING",
                                                              "1_noWeapon_sitting_animation"};

constexpr uint32_t kSpawnDimsFlags = 0x4005;

PropertyDefinition g_StartPointProps[] = {NoProperty(), VectorProperty("Dims", 24.0f, 72.0f, 24.0f, kSpawnDimsFlags)};

// The spawn objects' list, shared by SpawnObject and SpawnPoint.
PropertyDefinition g_SpawnObjectProps[] = {
    NoProperty(),
    TextProperty("AttachToSpawnManager"),
    TextProperty("AnimPose", 0x20000),
    VectorProperty("Dims", 32.0f, 72.0f, 32.0f, kSpawnDimsFlags),
    TextProperty("PlaceHolder", 0x4000),
};

PropertyDefinition g_SpawnManagerProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    BoolProperty("Active", false),
    LongProperty("Time", 30.0f),
    LongProperty("DeployTime", 15.0f),
    TextProperty("StartTrigger", 0x2000),
    TextProperty("EndTrigger", 0x2000),
    VectorProperty("Dims", 32.0f, 72.0f, 32.0f, kSpawnDimsFlags),
};

class SpawnPosePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        if (!propName || std::strcmp(propName, "AnimPose") != 0) return PLUGIN_NOT_HANDLED;
        if (!strings || !count || maxLength == 0) return 0;
        for (int32_t i = 0; i < SpawnObject::kPoseCount && *count < maxStrings && strings[*count]; ++i)
            std::snprintf(strings[(*count)++], maxLength, "%s", SpawnObject::PoseName(i));
        return 0;
    }
};

StringHandle ReadSpawnString(const char* name) {
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) return nullptr;
    return g_pEngine->CreateHString(text);
}

void FreeSpawnString(StringHandle* handle) {
    if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

bool SameText(StringHandle a, StringHandle b) {
    if (!a || !b) return false;
    return std::strcmp(g_pEngine->GetHStringText(a), g_pEngine->GetHStringText(b)) == 0;
}

void StopTimer(GameTimer* timer) {
    timer->m_StartTime = 0.0f;
    timer->m_Duration = 0.0f;
    timer->m_Active = 0;
}

void ClearTimer(GameTimer* timer) {
    timer->m_Duration = 0.0f;
    timer->m_FixedTime = 0.0f;
    timer->m_Active = 0;
}

void StartTimer(GameTimer* timer, float duration) {
    timer->m_StartTime = timer->Now();
    timer->m_Duration = duration;
    timer->m_Active = 1;
}

bool IsRunning(const GameTimer& timer) { return timer.m_Active != 0; }

SpawnObject* ObjectOf(const LinkedListNode* node) { return static_cast<SpawnObject*>(node->m_pData); }

}  // namespace

ClassDefinition g_ClassDef_StartPoint =
    MakeClassDefinition<StartPoint>("StartPoint", &g_ClassDef_BaseClass, 0, g_StartPointProps);
ClassDefinition g_ClassDef_SpawnObject =
    MakeClassDefinition<SpawnObject>("SpawnObject", &g_ClassDef_StartPoint, 0x11, g_SpawnObjectProps);
ClassDefinition g_ClassDef_SpawnPoint = MakeClassDefinition<SpawnPoint>(
    "SpawnPoint", &g_ClassDef_SpawnObject, 0, g_SpawnObjectProps, &MakeEditorPlugin<SpawnPosePlugin>);
ClassDefinition g_ClassDef_SpawnManager =
    MakeClassDefinition<SpawnManager>("SpawnManager", &g_ClassDef_BaseVirtual, 0, g_SpawnManagerProps);

// ---------------------------------------------------------------------------
// StartPoint

StartPoint::~StartPoint() { FreeSpawnString(&m_hName); }

void StartPoint::OnPrecreate(ObjectCreateRecord* /*record*/) {
    FreeSpawnString(&m_hName);
    Rotation rotation;
    if (g_pEngine->GetPropRotation("Rotation", &rotation) == RESULT_OK) {
        float pitch = 0.0f, yaw = 0.0f;
        UTIL_RotationToPitchYaw(rotation, &pitch, &yaw);
        m_Angles = Vector3(pitch, yaw, 0.0f);
    }
    m_hName = ReadSpawnString("Name");
}

// Start points only answer where they are: the inactive walks find them.
void StartPoint::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

void StartPoint::GetRotation(Rotation* out) const {
    *out = Rotation();
    if (m_hObject) g_pEngine->GetObjectRotation(m_hObject, out);
}

void StartPoint::GetPosition(Vector3* out) const {
    *out = Vector3();
    if (m_hObject) g_pEngine->GetObjectPos(m_hObject, out);
}

// ---------------------------------------------------------------------------
// SpawnObject

SpawnObject::~SpawnObject() { FreeManagerName(); }

void SpawnObject::OnPrecreate(ObjectCreateRecord* record) {
    StartPoint::OnPrecreate(record);
    ReadSpawnProperties();
}

void SpawnObject::OnInitialUpdate(uint32_t precreateBits) { StartPoint::OnInitialUpdate(precreateBits); }

void SpawnObject::ReadSpawnProperties() {
    FreeManagerName();
    m_hManagerName = ReadSpawnString("AttachToSpawnManager");
    char pose[PropertyValue::kTextSize] = {};
    m_Pose = g_pEngine->GetPropString("AnimPose", pose, sizeof(pose)) == RESULT_OK ? PoseIndex(pose) : 0;
}

int32_t SpawnObject::PoseIndex(const char* text) {
    for (int32_t i = 0; i < kPoseCount; ++i)
        if (text && std::strcmp(text, kPoseNames[i]) == 0) return i;
    return 0;
}

const char* SpawnObject::PoseName(int32_t index) { return index >= 0 && index < kPoseCount ? kPoseNames[index] : ""; }

void SpawnObject::SetManager(SpawnManager* manager) {
    m_pManager = manager;
    m_FlagA = 1;
    m_FlagB = 0;
    m_Ready = 1;
    m_FlagC = 0;
    m_InUse = 0;
    m_Occupied = 0;
    m_pHeld = nullptr;
}

void SpawnObject::FreeManagerName() { FreeSpawnString(&m_hManagerName); }

void SpawnObject::ClearHold() {
    m_pHeld = nullptr;
    m_InUse = 0;
}

void SpawnObject::ForgetCharacter(CharacterBase* character) {
    if (m_pHeld == character) ClearHold();
}

// ---------------------------------------------------------------------------
// SpawnPoint

void SpawnPoint::OnPrecreate(ObjectCreateRecord* record) {
    SpawnObject::OnPrecreate(record);
    m_Kind = kKindPoint;
}

void SpawnPoint::Place(CharacterBase* character, Vector3* position, Rotation* rotation, int32_t* pose) {
    GetPosition(position);
    GetRotation(rotation);
    *pose = m_Pose;
    m_InUse = 1;
    m_Occupied = 1;
    m_pHeld = character;
    auto* actor = dynamic_cast<Actor*>(character);
    if (!actor) return;
    if (actor->m_hObject && g_pEngineCommon) {
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(actor->m_hObject, 0, &flags);
        g_pEngineCommon->SetObjectFlags(actor->m_hObject, 0, flags & ~kTouchNotifyFlag);
    }
    actor->Teleport(*position, *rotation);
    // Placed: the release spawns the character where it stands.
    actor->SetSpawnPosition(position->x, position->y, position->z);
    actor->SetSpawnRotation(*rotation);
    actor->SetUseSpawnRotation(1);
    if (AnimController* controller = actor->GetAnimController()) controller->SetIdleAnim(m_Pose);
}

bool SpawnPoint::Release(SpawnManager* manager, int32_t force) {
    auto* actor = dynamic_cast<Actor*>(m_pHeld);
    if (!m_pHeld) return false;
    if (actor && !actor->IsReadyToSpawn() && force != 1) return false;
    CharacterBase* character = m_pHeld;
    if (actor) {
        if (ClientHandle client = actor->GetClient()) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteByte(0);
                SendServerMessage(message, MID_PLAYER_STATUS, client, kStatusFlags);
            }
        }
        // In play now: this manager's next wave no longer counts down for him.
        actor->m_pCountdown = nullptr;
        actor->m_CountdownToSend = 0;
        actor->SetFading(kFadeIn);
        actor->Spawn();
        actor->SetLifeState(kLifeAlive);
        actor->SetSpawnFlag(0);
    }
    if (manager) manager->RemovePlayer(character);
    ClearHold();
    m_Occupied = 0;
    return true;
}

// ---------------------------------------------------------------------------
// SpawnManager

SpawnManager::~SpawnManager() {
    FreeSpawnString(&m_hName);
    FreeSpawnString(&m_hStartTrigger);
    FreeSpawnString(&m_hEndTrigger);
}

void SpawnManager::OnPrecreate(ObjectCreateRecord* /*record*/) {
    FreeSpawnString(&m_hName);
    FreeSpawnString(&m_hStartTrigger);
    FreeSpawnString(&m_hEndTrigger);
    m_hName = ReadSpawnString("Name");
    bool active = false;
    if (g_pEngine->GetPropBool("Active", &active) == RESULT_OK) m_Active = m_InitialActive = active ? 1 : 0;
    // A time below 0 counts as 0: a wave cannot come sooner than at once, and
    // the players queued are never told a negative wait.
    for (auto [property, time] : {std::pair{"Time", &m_Time}, std::pair{"DeployTime", &m_DeployTime}}) {
        int32_t value = 0;
        if (g_pEngine->GetPropLong(property, &value) != RESULT_OK) continue;
        if (value < 0) {
            g_pEngine->ConsolePrint("SpawnManager \"%s\": %s %d is below 0; 0 is used",
                                    m_hName ? g_pEngine->GetHStringText(m_hName) : "", property, value);
            value = 0;
        }
        *time = value;
    }
    m_hStartTrigger = ReadSpawnString("StartTrigger");
    m_hEndTrigger = ReadSpawnString("EndTrigger");
}

void SpawnManager::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

void SpawnManager::OnMessage(ObjectHandle /*sender*/, uint8_t id, EngineMessage* reader) {
    if (id != MID_SET_ACTIVE || !reader) return;
    const uint8_t value = reader->ReadByte();
    // Only a spawn group can become the current one.
    if (reader->IsOverrun() || value != 0 || !m_pTeam || m_GroupIndex < 0) return;
    m_pTeam->SwitchSpawnGroup(m_GroupIndex);
}

// Vehicles first, then spawn points, each in the engine's object order. The
// engine sees a spawn vehicle's class under BaseVirtual, not under SpawnObject.
void SpawnManager::CollectSpawnObjects() {
    m_Armed = 1;
    m_SpawnObjects.RemoveAll();
    const ClassHandle spawnClass = g_pEngine->GetClass("SpawnObject");
    const ClassHandle vehicleClass = g_pEngine->GetClass("SpawnVehicle");
    for (int32_t kind : {SpawnObject::kKindVehicle, SpawnObject::kKindPoint}) {
        WorldObjectWalk walk;
        for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
            if (!UTIL_IsKindOf(object, spawnClass) && !UTIL_IsKindOf(object, vehicleClass)) continue;
            auto* spawn = dynamic_cast<SpawnObject*>(g_pEngine->HandleToObject(object));
            if (!spawn || spawn->m_Kind != kind || !SameText(spawn->m_hManagerName, m_hName)) continue;
            LinkedListNode* node = m_SpawnObjects.InsertAfter(m_SpawnObjects.m_pTail);
            if (!node) continue;
            node->m_pData = spawn;
            spawn->SetManager(this);
        }
    }
    ClearTimer(&m_WaveTimer);
}

void SpawnManager::Reset() {
    ResetTimers();
    for (CharacterBase*& waiting : m_WaitingPlayers) waiting = nullptr;
    m_Waiting = 0;
    // Listed again before any is touched: the round reset makes plain spawn
    // objects anew, and the ones listed in the last round are gone.
    CollectSpawnObjects();
    // A point still holding someone from the last round lets go of him, or its
    // next wave would release him again while he is alive.
    for (LinkedListNode* node = m_SpawnObjects.m_pHead; node; node = node->m_pNext) ObjectOf(node)->ClearHold();
    m_Active = m_InitialActive;
}

void SpawnManager::ResetTimers() {
    // Those told that a deploy phase runs are told it is over: their screens
    // would show it through the next round's wave.
    if (IsRunning(m_DeployTimer))
        for (CharacterBase* waiting : m_WaitingPlayers)
            if (waiting) SendStatus(waiting, 0);
    ClearTimer(&m_WaveTimer);
    ClearTimer(&m_DeployTimer);
    ClearTimer(&m_CountdownTimer);
}

CharacterBase* SpawnManager::GetWaiting(int32_t index) const {
    return index >= 0 && index < kWaitingSlots ? m_WaitingPlayers[index] : nullptr;
}

SpawnObject* SpawnManager::GetSpawnObject(int32_t index) const {
    const LinkedListNode* node = m_SpawnObjects.GetAt(index);
    return node ? ObjectOf(node) : nullptr;
}

void SpawnManager::SendStatus(CharacterBase* character, uint8_t status) {
    const ClientHandle client = character ? character->GetClient() : nullptr;
    if (!client) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(status);
        SendServerMessage(message, MID_PLAYER_STATUS, client, kStatusFlags);
    }
}

// Waiting slots go by player index; a character outside 0-23 has none.
void SpawnManager::SpawnPlayer(CharacterBase* character) {
    if (!character) return;
    const int32_t index = character->GetPlayerIndex();
    if (index < 0 || index >= kWaitingSlots) {
        g_pEngine->ConsolePrint("SpawnManager::SpawnPlayer: player index %d is outside 0-%d; not queued", index,
                                kWaitingSlots - 1);
        return;
    }
    if (m_WaitingPlayers[index]) return;
    m_WaitingPlayers[index] = character;
    m_Waiting = 1;
    TellWait(character, PlaceOnFreeObject(character));
}

// The first spawn object not in use takes the character; null when all are taken.
SpawnObject* SpawnManager::PlaceOnFreeObject(CharacterBase* character) {
    SpawnObject* placedOn = nullptr;
    for (LinkedListNode* node = m_SpawnObjects.m_pHead; node; node = node->m_pNext) {
        SpawnObject* object = ObjectOf(node);
        if (object->m_InUse) continue;
        Vector3 position;
        Rotation rotation;
        int32_t pose = 0;
        object->Place(character, &position, &rotation, &pose);
        auto* actor = dynamic_cast<Actor*>(character);
        if (actor) actor->SetSpawnFlag(object->m_Kind);
        if (actor && object->m_Kind == SpawnObject::kKindPoint) {
            actor->m_Velocity = Vector3();
            if (actor->m_hObject) g_pEngine->SetObjectVelocity(actor->m_hObject, actor->m_Velocity);
            if (AnimController* controller = actor->GetAnimController(); controller && actor->m_hObject)
                controller->Init(actor->m_hObject, actor->GetMotionRecord(), actor, 0);
        }
        placedOn = object;
        break;
    }
    return placedOn;
}

// Held by a point or seated in one of the manager's vehicles: a vehicle holds
// nobody itself, its seats do.
bool SpawnManager::IsPlaced(const CharacterBase* character) const {
    for (LinkedListNode* node = m_SpawnObjects.m_pHead; node; node = node->m_pNext) {
        const SpawnObject* object = ObjectOf(node);
        if (object->m_pHeld == character) return true;
        const auto* vehicle = dynamic_cast<const SpawnVehicle*>(object);
        if (vehicle && vehicle->Carries(character)) return true;
    }
    return false;
}

// How long the character waits: the running countdown plus a wave, the
// deploy phase's rest plus two waves, or the wave timer itself.
void SpawnManager::TellWait(CharacterBase* character, SpawnObject* object) {
    auto* actor = dynamic_cast<Actor*>(character);
    if (!actor) return;
    const bool vehicle = object && object->m_Kind == SpawnObject::kKindVehicle;
    const float wave = vehicle ? object->GetFirstTime() : static_cast<float>(m_Time);
    const float rest = vehicle ? object->GetFirstTime() + object->GetSecondTime() : 2.0f * static_cast<float>(m_Time);
    if (IsRunning(m_CountdownTimer) && m_CountdownTimer.GetRemaining() > 0.0f) {
        actor->SetCountdownSeconds(m_CountdownTimer.GetRemaining() + wave);
    } else if (IsRunning(m_DeployTimer)) {
        actor->SetCountdownSeconds(m_DeployTimer.GetSecondsLeft() + rest);
    } else {
        actor->SetCountdown(&m_WaveTimer);
    }
}

void SpawnManager::ReleaseReady() {
    for (LinkedListNode* node = m_SpawnObjects.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        ObjectOf(node)->Release(this, 0);
        node = next;
    }
}

int32_t SpawnManager::UpdateWave() {
    if (IsRunning(m_WaveTimer) && m_WaveTimer.HasExpired()) {
        StopTimer(&m_WaveTimer);
        StartTimer(&m_DeployTimer, static_cast<float>(m_DeployTime));
        for (CharacterBase* waiting : m_WaitingPlayers)
            if (waiting) SendStatus(waiting, 1);
        return kWaveDeployStarted;
    }
    if (IsRunning(m_DeployTimer) && !m_DeployTimer.HasExpired()) {
        ReleaseReady();
        return kWaveDeploying;
    }
    if (IsRunning(m_DeployTimer)) {
        StopTimer(&m_DeployTimer);
        // The end of the deploy phase releases the ready characters too, so a
        // deploy time of 0 still lets a wave out.
        ReleaseReady();
        SpawnObject* last = nullptr;
        for (LinkedListNode* node = m_SpawnObjects.m_pHead; node; node = node->m_pNext) {
            last = ObjectOf(node);
            m_Armed = 1;
            last->Start();
            const bool vehicle = last->m_Kind == SpawnObject::kKindVehicle;
            StartTimer(&m_CountdownTimer, vehicle ? last->GetSecondTime() : static_cast<float>(m_Time));
        }
        const bool vehicle = last && last->m_Kind == SpawnObject::kKindVehicle;
        bool anyWaiting = false;
        for (CharacterBase* waiting : m_WaitingPlayers) {
            if (!waiting) continue;
            anyWaiting = true;
            // One queued when every object was taken gets a place the wave has freed, so a
            // wave takes it (the insertion's phase end releases it at once).
            if (!IsPlaced(waiting)) PlaceOnFreeObject(waiting);
            if (auto* actor = dynamic_cast<Actor*>(waiting)) {
                if (vehicle)
                    actor->SetCountdownSeconds(last->GetFirstTime() + last->GetSecondTime());
                else
                    actor->SetCountdown(&m_WaveTimer);
            }
            SendStatus(waiting, 0);
        }
        if (anyWaiting) m_Waiting = 1;
        return kWaveReleased;
    }
    if (m_Waiting) {
        for (LinkedListNode* node = m_SpawnObjects.m_pHead; node; node = node->m_pNext) {
            SpawnObject* object = ObjectOf(node);
            if (!object->IsOccupied() || !object->IsReady()) continue;
            if (IsRunning(m_WaveTimer)) return kWaveIdle;
            ClearTimer(&m_CountdownTimer);
            const bool vehicle = object->m_Kind == SpawnObject::kKindVehicle;
            StartTimer(&m_WaveTimer, vehicle ? object->GetFirstTime() : static_cast<float>(m_Time));
            object->Start();
            m_Waiting = 0;
            return kWaveIdle;
        }
    }
    return kWaveIdle;
}

void SpawnManager::RemovePlayer(CharacterBase* character) {
    if (!character) return;
    const int32_t index = character->GetPlayerIndex();
    if (index >= 0 && index < kWaitingSlots && m_WaitingPlayers[index] == character) m_WaitingPlayers[index] = nullptr;
    for (LinkedListNode* node = m_SpawnObjects.m_pHead; node; node = node->m_pNext) {
        SpawnObject* object = ObjectOf(node);
        if (object->m_Kind == SpawnObject::kKindVehicle || object->m_pHeld == character)
            object->ForgetCharacter(character);
    }
}

void SpawnManager::NotifySpawnObjects(int32_t force) {
    for (LinkedListNode* node = m_SpawnObjects.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        ObjectOf(node)->Release(this, force);
        node = next;
    }
}

// ---------------------------------------------------------------------------
// Team: spawning

void Team::BindSpawnPoints() {
    m_InitialPhase = 1;
    m_SlotCount = m_MaxPlayers < 0 ? 0 : (m_MaxPlayers > kMaxMembers ? kMaxMembers : m_MaxPlayers);
    for (CharacterBase*& member : m_Members) member = nullptr;
    m_MemberCount = 0;
    m_Nodes.RemoveAll();
    m_Nodes.Allocate(m_SlotCount);
    m_pIntelOfficer = nullptr;
    m_pVIPPlayer = nullptr;
    m_CurrentGroup = -1;
    m_RequestedGroup = -1;
    m_pInitialSpawn = nullptr;
    for (SpawnManager*& group : m_Groups) group = nullptr;
    m_GroupCount = 0;

    // The names the team gives (InitialSpawn, TTD1-TTD5), each marked once a manager has it.
    const StringHandle names[1 + kGroupCount] = {m_hInitialSpawnName, m_hGroupNames[0], m_hGroupNames[1],
                                                 m_hGroupNames[2], m_hGroupNames[3], m_hGroupNames[4]};
    bool named[1 + kGroupCount] = {};
    auto namesManager = [&](StringHandle name) {
        bool any = false;
        for (int32_t i = 0; i <= kGroupCount; ++i)
            if (SameText(name, names[i])) any = named[i] = true;
        return any;
    };
    auto text = [](StringHandle name) { return name ? g_pEngine->GetHStringText(name) : ""; };
    if (m_MaxPlayers < 1)
        g_pEngine->ConsolePrint("Team \"%s\": MaxPlayers %d is below 1; nobody can join it", text(m_hName), m_MaxPlayers);
    const ClassHandle managerClass = g_pEngine->GetClass("SpawnManager");
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        if (!UTIL_IsKindOf(object, managerClass)) continue;
        auto* manager = dynamic_cast<SpawnManager*>(g_pEngine->HandleToObject(object));
        if (!manager || !namesManager(manager->GetName())) continue;
        // A manager with nothing to place players on would hold them for a
        // wave that never starts: the team spawns as if it were not there.
        manager->CollectSpawnObjects();
        if (manager->GetSpawnObjectCount() == 0) {
            g_pEngine->ConsolePrint("Team \"%s\": spawn manager \"%s\" has no spawn points; not used",
                                    text(m_hName), text(manager->GetName()));
            continue;
        }
        if (SameText(manager->GetName(), m_hInitialSpawnName)) {
            m_pInitialSpawn = manager;
            manager->Bind(this, -1);
        }
        for (StringHandle groupName : m_hGroupNames) {
            if (!SameText(manager->GetName(), groupName) || m_GroupCount >= kGroupCount) continue;
            const int32_t index = m_GroupCount++;
            m_Groups[index] = manager;
            manager->Bind(this, index);
            if (manager->IsActive()) m_CurrentGroup = m_RequestedGroup = index;
        }
    }
    for (int32_t i = 0; i <= kGroupCount; ++i) {
        if (named[i] || text(names[i])[0] == '\0') continue;
        char property[16];
        std::snprintf(property, sizeof(property), i == 0 ? "InitialSpawn" : "TTD%d", i);
        g_pEngine->ConsolePrint("Team \"%s\": %s \"%s\" names no spawn manager", text(m_hName), property,
                                text(names[i]));
    }
    if (m_CurrentGroup == -1) m_CurrentGroup = 0;
    ResetSpawns();
}

void Team::ResetSpawns() {
    m_Won = 0;
    m_InitialPhase = 1;
    // Every round starts at the level's own group, not at one the last round
    // switched to: the first group when none is flagged Active.
    m_CurrentGroup = 0;
    m_RequestedGroup = -1;
    if (m_pInitialSpawn) m_pInitialSpawn->Reset();
    for (int32_t i = 0; i < kGroupCount; ++i) {
        if (!m_Groups[i]) continue;
        m_Groups[i]->Reset();
        if (m_Groups[i]->IsActive()) m_CurrentGroup = m_RequestedGroup = i;
    }
    for (LinkedListNode* node = m_Nodes.m_pHead; node; node = node->m_pNext) node->m_pData = nullptr;
}

void Team::ResetSpawnTimers() {
    if (m_pInitialSpawn) {
        m_pInitialSpawn->ResetTimers();
        m_pInitialSpawn->SetActive(false);
    }
    for (SpawnManager* group : m_Groups) {
        if (!group) continue;
        group->ResetTimers();
        group->SetActive(false);
    }
}

// A pending switch names an existing group; with none requested the current one stays.
void Team::ApplyGroupSwitch() {
    if (m_GroupCount == 0 || m_RequestedGroup == m_CurrentGroup || !GetGroup(m_RequestedGroup)) return;
    m_CurrentGroup = m_RequestedGroup;
}

void Team::Update() {
    if (m_InitialPhase && m_pInitialSpawn) {
        const int32_t state = m_pInitialSpawn->UpdateWave();
        if (state == SpawnManager::kWaveDeployStarted) {
            ApplyGroupSwitch();
            m_pInitialSpawn->SetArmed(false);
        } else if (state == SpawnManager::kWaveReleased) {
            m_pInitialSpawn->NotifySpawnObjects(1);
            if (GetGroup(m_CurrentGroup)) EndInitialPhase();
        }
    }
    for (SpawnManager* group : m_Groups) {
        if (!group) continue;
        const int32_t state = group->UpdateWave();
        if (state == SpawnManager::kWaveDeployStarted) ApplyGroupSwitch();
        else if (state == SpawnManager::kWaveReleased && m_InitialPhase && GetGroup(m_CurrentGroup)) EndInitialPhase();
    }
}

// The initial manager is not updated after this, so whoever still waits there
// (no point was free, or still fading in when a group's wave ended the phase)
// goes with the current group's next wave instead.
void Team::EndInitialPhase() {
    m_InitialPhase = 0;
    if (!m_pInitialSpawn) return;
    // Those told that the deploy phase runs are told it is over for them.
    const bool deploying = m_pInitialSpawn->m_DeployTimer.m_Active != 0;
    for (int32_t i = 0; i < SpawnManager::kWaitingSlots; ++i) {
        CharacterBase* waiting = m_pInitialSpawn->GetWaiting(i);
        if (!waiting) continue;
        m_pInitialSpawn->RemovePlayer(waiting);
        if (deploying) m_pInitialSpawn->SendStatus(waiting, 0);
        SpawnPlayer(waiting);
    }
}

void Team::SpawnPlayer(CharacterBase* character) {
    auto* actor = dynamic_cast<Actor*>(character);
    if (!actor) return;
    SpawnManager* group = GetGroup(m_CurrentGroup);
    // A disarmed insertion hands arrivals to the current group; a team with no
    // group keeps them there, not at a start point out of its waves.
    if (m_InitialPhase && m_pInitialSpawn && (m_pInitialSpawn->IsArmed() || !group)) {
        m_pInitialSpawn->SpawnPlayer(actor);
    } else if (group) {
        group->SpawnPlayer(actor);
    } else {
        SpawnAtStartPoint(actor);
        return;
    }
    actor->SetSpawnFlag(1);
    actor->SetLifeState(kLifePlaced);
    actor->SetFading(kFadeIn);
}

void Team::SpawnAtStartPoint(CharacterBase* character) {
    auto* actor = dynamic_cast<Actor*>(character);
    if (!actor) return;
    Vector3 position;
    Rotation rotation;
    UTIL_FindLastStartPoint(&position, &rotation);
    actor->SetLifeState(kLifeAlive);
    actor->SetCountdown(nullptr);
    actor->SetSpawnFlag(1);
    actor->SetSpawnPosition(position.x, position.y, position.z);
    actor->SetSpawnRotation(rotation);
    actor->Teleport(position, rotation);
    // A bot buys while it waits at a spawn, before it comes into play (so its
    // first buy is paid from the class's start cash); one that comes straight
    // into play here never waits there, and buys just before it does.
    auto* bot = dynamic_cast<aiPlayer*>(actor);
    if (bot && !bot->IsBot()) bot = nullptr;
    if (bot) bot->BuyLoadout();
    actor->Spawn();
    if (AnimController* controller = actor->GetAnimController()) controller->SetIdleAnim(-1);
    // The buy sold the gun in hand. A bot coming back into play takes one up
    // as it enters life; one already in play (alive at a round's start) does
    // not enter it again, and takes one up here.
    if (bot && bot->m_LastSeenLifeState == kLifeAlive) bot->ChooseHeldItem();
}

void Team::SwitchSpawnGroup(int32_t index) {
    if (index == m_CurrentGroup) return;
    m_CurrentGroup = m_RequestedGroup = index;
}
