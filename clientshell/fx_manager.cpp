// The effects manager's pools: building them at Init, taking and releasing
// instances, the frame's order, and clearing on rounds, worlds and removed
// objects.
#include "clientshell/fx_manager.h"
#include "clientshell/fx_internal.h"

#include <initializer_list>
#include <new>

#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"
#include "common/sprite_fx_table.h"

const GrenadeFXInfo GrenadeFXTable[kGrenadeFXRows] = {
    {156, 0.33f, 0.32f}, {24, 0.4f, 0.01f}, {76, 1.0f, 1.0f}, {133, 0.6f, 0.6f},
    {156, 0.24f, 0.31f}, {281, 0.26f, 0.5f}, {76, 0.4f, 0.7f},
};

const FXSoundCalls kFXSoundLayer = {KnSound_PlayGameSound, KnSound_PlayImpactSound, KnSound_PlayShellSound,
                                    KnSound_PlaySoundFile, KnSound_DestroyLoop};
FXSoundCalls g_FXSound = kFXSoundLayer;

namespace {

using namespace fx_shared;

constexpr int32_t kInstanceCount = FXManager::kParticleSystems + FXManager::kModels + FXManager::kSprites +
                                   FXManager::kLineSystems + FXManager::kLights + FXManager::kObjectWrappers;
constexpr int32_t kMotionCount = FXManager::kModels + FXManager::kSprites + FXManager::kObjectWrappers;
constexpr uint16_t kPoolObjectTypes[kFXKindCount] = {OBJTYPE_PARTICLE_SYSTEM, OBJTYPE_MODEL, OBJTYPE_SPRITE,
                                                      OBJTYPE_LINE_SYSTEM, OBJTYPE_LIGHT};
constexpr uint32_t kRowProtected = 0x8000000;
constexpr int16_t kBloodRows[] = {329, 330, 331, 332, 333, 334, 335, 336, 337, 342,
                                  343, 344, 345, 346, 347, 348, 349, 398, 411};
constexpr float kShardCheckInterval = 0.75f;

// A record pool of `count` records, each on its own node of the free list.
template <class T>
T* BuildRecords(LinkedList& freeList, int32_t count) {
    T* records = new (std::nothrow) T[count];
    if (!records) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        LinkedListNode* node = freeList.InsertAfter(freeList.m_pTail);
        node->m_pData = &records[i];
        records[i].m_pNode = node;
    }
    return records;
}

// The values an instance has in a pool.
void ResetInstance(SpriteFXInstance* instance) {
    static_cast<SpriteFXRequest&>(*instance) = SpriteFXRequest();
    instance->m_Node = 0;
    instance->m_LastEmitTime = 0.0f;
    instance->m_Started = 0;
    instance->m_StartTime = 0.0f;
    instance->m_Running = 0;
    instance->m_Serial = 0;
}

void HideObject(ObjectHandle object) {
    if (!object) return;
    g_pEngineCommon->SetObjectFlags(object, 0, 0);
    g_pEngineCommon->SetObjectFlags(object, 1, 0);
}

}  // namespace

FXManager::~FXManager() { Shutdown(); }

void FXManager::BuildPools() {
    ClientSeamTrace("FXManager::BuildPools");
    InitLaserLightPools();
    InitDamageIndicators();
}

// ---------------------------------------------------------------------------
// Init and Term

void FXManager::Init() {
    ClientSeamTrace("FXManager::Init");
    if (m_pTable) return;
    m_pLegControl = new (std::nothrow) LegControlPool();
    m_Preset.m_Gravity = Vector3(0.0f, -1000.0f, 0.0f);
    m_Preset.m_BounceFactor = 0.5f;

    m_pInstances = new (std::nothrow) SpriteFXInstance[kInstanceCount];
    m_pMotions = new (std::nothrow) FXMotion[kMotionCount];
    if (!m_pInstances || !m_pMotions) {
        Shutdown();
        return;
    }
    int32_t next = 0;
    int32_t motions = 0;
    auto add = [&](LinkedList& pool, int32_t kind, ObjectHandle object, bool moving) {
        SpriteFXInstance& instance = m_pInstances[next++];
        ResetInstance(&instance);
        instance.m_hEngineObject = object;
        instance.m_Kind = kind;
        if (moving) instance.m_pMotion = &m_pMotions[motions++];
        instance.m_pNode = pool.InsertAfter(pool.m_pTail);
        instance.m_pNode->m_pData = &instance;
    };
    for (int32_t kind = 0; kind < kFXKindCount; ++kind) {
        for (int32_t i = 0; i < kPoolSizes[kind]; ++i) {
            ObjectCreateRecord record;
            record.m_ObjectType = kPoolObjectTypes[kind];
            if (kind == FX_MODEL) {
                UTIL_CopyText(record.m_Filename, sizeof(record.m_Filename), "/models/default.abc");
                UTIL_CopyText(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "/skins/default.dtx");
            } else if (kind == FX_SPRITE) {
                UTIL_CopyText(record.m_Filename, sizeof(record.m_Filename), "/skins/default.dtx");
            }
            add(m_Pool[kind], kind, g_pEngine->CreateObject(&record), kind == FX_MODEL || kind == FX_SPRITE);
        }
    }
    for (int32_t i = 0; i < kObjectWrappers; ++i) add(m_ObjectPool, FX_MODEL, nullptr, true);
    m_pObjectFXRecords = BuildRecords<ObjectFXRecord>(m_FreeObjectFX, kObjectFXRecords);
    m_pModelDecalRecords = BuildRecords<ModelDecal>(m_FreeModelDecals, kModelDecals);
    m_pShardGroupRecords = BuildRecords<ShardGroup>(m_FreeShardGroups, kShardGroups);

    m_pTable = SpriteFXTable;
    m_RowCount = kSpriteFXTableRows;
    ConvertSpriteFXTable();
    if (g_pClientShell && g_pClientShell->GetGameSettings().IsBloodRezPresent()) {
        for (int16_t row : kBloodRows) {
            m_pTable[row].colour[0] = 0;
            m_pTable[row].colour[1] = 125;
            m_pTable[row].colour[2] = 30;
        }
    }
    m_pGrenadeTable = GrenadeFXTable;
    m_GrenadeRowCount = kGrenadeFXRows;
}

void FXManager::Term() {
    ClientSeamTrace("FXManager::Term");
    Shutdown();
}

// Everything Init made goes; the decal pool is built again on first need.
void FXManager::Shutdown() {
    const bool engine = g_pEngine != nullptr;
    if (engine && m_pInstances) ReleaseAll(false);
    m_pTable = nullptr;
    m_RowCount = 0;
    for (LinkedList* pool : {&m_Pool[0], &m_Pool[1], &m_Pool[2], &m_Pool[3], &m_Pool[4]})
        for (LinkedListNode* node = pool->m_pHead; node && engine; node = node->m_pNext)
            if (ObjectHandle object = DataOf<SpriteFXInstance>(node)->m_hEngineObject) g_pEngine->RemoveObject(object);
    for (LinkedList* list : {&m_Active, &m_Pool[0], &m_Pool[1], &m_Pool[2], &m_Pool[3], &m_Pool[4], &m_ObjectPool})
        list->RemoveAll();
    delete[] m_pInstances;
    m_pInstances = nullptr;
    delete[] m_pMotions;
    m_pMotions = nullptr;

    if (engine) ClearWorldDecals();
    for (LinkedList* list : {&m_WorldDecals, &m_FreeWorldDecals}) {
        while (LinkedListNode* node = list->m_pHead) {
            WorldDecal* decal = DataOf<WorldDecal>(node);
            if (engine && decal->m_hSprite) g_pEngine->RemoveObject(decal->m_hSprite);
            list->Delete(node);
            delete decal;
        }
    }
    m_MaxWorldDecals = -1;

    if (engine && m_pShardGroupRecords)
        for (LinkedListNode* node = m_ShardGroups.m_pHead; node; node = node->m_pNext)
            for (int32_t i = 0; i < DataOf<ShardGroup>(node)->m_Count; ++i)
                g_pEngine->RemoveClientObject(DataOf<ShardGroup>(node)->m_Shards[i]);
    for (LinkedList* list : {&m_ObjectFX, &m_FreeObjectFX, &m_ModelDecals, &m_FreeModelDecals, &m_ShardGroups,
                             &m_FreeShardGroups})
        list->RemoveAll();
    delete[] m_pObjectFXRecords;
    m_pObjectFXRecords = nullptr;
    delete[] m_pModelDecalRecords;
    m_pModelDecalRecords = nullptr;
    delete[] m_pShardGroupRecords;
    m_pShardGroupRecords = nullptr;
    for (int32_t& used : m_DynamicRowUsed) used = 0;
    ClearWaterSurfaces();
    DeleteLaserLightPools();
    delete m_pLegControl;
    m_pLegControl = nullptr;
}

void FXManager::ResetTableForTests() { ResetSpriteFXTableForTests(); }

// ---------------------------------------------------------------------------
// Instances

int32_t FXManager::KindOf(const SpriteFXInfo& row) const {
    if (row.state & kSFXStateWrapsObject) return FX_MODEL;
    if (row.flags & kSFXModel) return FX_MODEL;
    if (row.flags & kSFXLight) return FX_LIGHT;
    if (row.state & kSFXStateMoving) return FX_SPRITE;
    return FX_PARTICLES;
}

SpriteFXInstance* FXManager::AllocSpriteFXInstance(int32_t sfx) {
    const SpriteFXInfo& row = m_pTable[sfx];
    const int32_t kind = KindOf(row);
    LinkedList& pool = (row.state & kSFXStateWrapsObject) ? m_ObjectPool : m_Pool[kind];
    if (!pool.m_pHead) {
        // The oldest instance of the kind whose row allows reuse; one being
        // started or stepped is not taken from under its own step. A level's
        // perpetual effects (made once, on entering the world, and the oldest
        // of all) are not debris: a burst of impacts never takes them. Models
        // and wrapped objects share a kind but not a pool: only an instance
        // that goes back to this pool makes room here.
        const uint32_t wraps = row.state & kSFXStateWrapsObject;
        SpriteFXInstance* oldest = nullptr;
        for (LinkedListNode* node = m_Active.m_pHead; node && !oldest; node = node->m_pNext) {
            SpriteFXInstance* candidate = DataOf<SpriteFXInstance>(node);
            const SpriteFXInfo& candidateRow = m_pTable[candidate->m_Sfx];
            if (candidate->m_Kind == kind && (candidateRow.state & kSFXStateWrapsObject) == wraps &&
                !candidate->m_Busy && !(candidate->m_Flags & kFXPersistent) && !(candidateRow.flags & kRowProtected))
                oldest = candidate;
        }
        if (!oldest) return nullptr;
        FreeSpriteFXInstance(oldest);
    }
    LinkedListNode* node = pool.m_pHead;
    if (!node) return nullptr;
    MoveToTail(pool, m_Active, node);
    SpriteFXInstance* instance = DataOf<SpriteFXInstance>(node);
    instance->m_pHandle = node;
    instance->m_Serial = ++m_LastSerial;
    return instance;
}

void FXManager::FreeSpriteFXInstance(SpriteFXInstance* instance) {
    HideObject(instance->m_hEngineObject);
    LinkedListNode* node = instance->m_pNode;
    if (node == m_pWalkNext) m_pWalkNext = node->m_pNext;
    m_Active.Unlink(node);
    // Its node goes back to a pool and may name a new effect's group next:
    // the children still running leave its group and stand alone.
    for (LinkedListNode* other = m_Active.m_pHead; other; other = other->m_pNext)
        if (DataOf<SpriteFXInstance>(other)->m_pHandle == node) DataOf<SpriteFXInstance>(other)->m_pHandle = other;
    const int32_t sfx = instance->m_Sfx;
    if (m_pTable[sfx].state & kSFXStateWrapsObject) {
        if (instance->m_hEngineObject) g_pEngine->RemoveClientObject(instance->m_hEngineObject);
        if (sfx >= kSpriteFXDefinedRows) m_DynamicRowUsed[sfx - kSpriteFXDefinedRows] = 0;
        instance->m_hEngineObject = nullptr;
        m_ObjectPool.LinkAfter(m_ObjectPool.m_pTail, node);
    } else {
        // A sprite laid on a polygon lets go of it: the pool's next effect
        // (or the next world's) is not drawn on that polygon.
        if (instance->m_Kind == FX_SPRITE && instance->m_hEngineObject)
            g_pEngine->SetSpritePoly(instance->m_hEngineObject, NO_POLY);
        if (instance->m_Kind == FX_PARTICLES && instance->m_hEngineObject) {
            while (EngineParticle* particle = g_pEngine->GetParticles(instance->m_hEngineObject))
                if (g_pEngine->RemoveParticle(instance->m_hEngineObject, particle) != RESULT_OK) break;
        }
        m_Pool[instance->m_Kind].LinkAfter(m_Pool[instance->m_Kind].m_pTail, node);
    }
    ResetInstance(instance);
    instance->m_pHandle = node;
}

// Releases the active instances, the persistent ones too unless kept.
void FXManager::ReleaseAll(bool keepPersistent) {
    for (LinkedListNode* node = m_Active.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        SpriteFXInstance* instance = DataOf<SpriteFXInstance>(node);
        if (!keepPersistent || !(instance->m_Flags & kFXPersistent)) FreeSpriteFXInstance(instance);
        node = next;
    }
}

// ---------------------------------------------------------------------------
// Records of the other pools

ObjectFXRecord* FXManager::TakeObjectFXRecord() {
    LinkedListNode* node = m_FreeObjectFX.m_pHead;
    if (!node && m_ObjectFX.m_pHead) {
        ReleaseObjectFXRecord(DataOf<ObjectFXRecord>(m_ObjectFX.m_pHead));
        node = m_FreeObjectFX.m_pHead;
    }
    if (!node) return nullptr;
    MoveToTail(m_FreeObjectFX, m_ObjectFX, node);
    ObjectFXRecord* record = DataOf<ObjectFXRecord>(node);
    *record = ObjectFXRecord();
    record->m_pNode = node;
    return record;
}

// Stops the record's loop, removes the digits it painted and frees it.
void FXManager::ReleaseObjectFXRecord(ObjectFXRecord* record) {
    if (record->m_pLoop) g_FXSound.destroyLoop(record->m_pLoop);
    record->m_pLoop = nullptr;
    if (record->m_Countdown != -1) RemoveModelDecalsOf(record->m_hObject);
    record->m_Countdown = -1;
    record->m_hObject = nullptr;
    MoveToTail(m_ObjectFX, m_FreeObjectFX, record->m_pNode);
}

void FXManager::ReleaseShardGroup(ShardGroup* group, bool removeShards) {
    if (removeShards)
        for (int32_t i = 0; i < group->m_Count; ++i) g_pEngine->RemoveClientObject(group->m_Shards[i]);
    group->m_hGlass = nullptr;
    group->m_Count = 0;
    MoveToTail(m_ShardGroups, m_FreeShardGroups, group->m_pNode);
}

// ---------------------------------------------------------------------------
// The frame

void FXManager::Update() {
    ClientSeamTrace("FXManager::Update");
    if (!m_pTable) return;
    if (m_MaxWorldDecals == -1) ResizeWorldDecals(kDefaultWorldDecals);
    const float t = g_pClientShell ? g_pClientShell->GetFrameTime() : g_pEngine->GetFrameTime();
    m_Preset.m_Time = t;
    m_Preset.m_HalfTimeSquared = t * t * 0.5f;
    m_Now = g_pEngine->GetTime();

    // Any step may release any instance and append new ones: the walk goes
    // on from the next node still active (m_pWalkNext follows releases), or,
    // when none of the nodes after the stepped one is left, from the first
    // node appended since.
    for (LinkedListNode* node = m_Active.m_pHead; node;) {
        SpriteFXInstance* instance = DataOf<SpriteFXInstance>(node);
        const uint64_t serial = instance->m_Serial;
        m_pWalkNext = node->m_pNext;
        ++instance->m_Busy;
        StepSpriteFX(instance);
        --instance->m_Busy;
        if (instance->m_Serial == serial) {
            node = node->m_pNext;
        } else if (m_pWalkNext) {
            node = m_pWalkNext;
        } else {
            node = nullptr;
            for (LinkedListNode* back = m_Active.m_pTail; back && DataOf<SpriteFXInstance>(back)->m_Serial > serial;
                 back = back->m_pPrev)
                node = back;
        }
    }
    m_pWalkNext = nullptr;

    UpdateObjectFX();
    UpdateWaterSurfaces();
    UpdateLasersAndLights();

    if (m_Now > m_NextShardCheckTime) {
        for (LinkedListNode* node = m_ShardGroups.m_pHead; node;) {
            LinkedListNode* next = node->m_pNext;
            ShardGroup* group = DataOf<ShardGroup>(node);
            uint32_t flags = 0;
            if (g_pEngineCommon->GetObjectFlags(group->m_hGlass, 0, &flags) != RESULT_OK || !(flags & OF_SOLID))
                ReleaseShardGroup(group, true);
            node = next;
        }
        m_NextShardCheckTime = m_Now + kShardCheckInterval;
    }

    if (m_pLegControl) {
        for (LinkedListNode* node = m_pLegControl->m_Used.m_pHead; node;) {
            LinkedListNode* next = node->m_pNext;
            const LegControl* entry = DataOf<LegControl>(node);
            if (!entry || !entry->m_pCharacter) MoveToTail(m_pLegControl->m_Used, m_pLegControl->m_Free, node);
            node = next;
        }
    }
    UpdateGasEffect(t);
    UpdateCameraShake();
}

// ---------------------------------------------------------------------------
// Clearing

void FXManager::ClearRoundFX() {
    // A blast of the last round does not shake the player's view in the next.
    m_ShakeTime = 0.0f;
    if (!m_pTable) return;
    ReleaseAll(true);
    while (LinkedListNode* node = m_ObjectFX.m_pHead) ReleaseObjectFXRecord(DataOf<ObjectFXRecord>(node));
    while (LinkedListNode* node = m_ShardGroups.m_pHead) ReleaseShardGroup(DataOf<ShardGroup>(node), true);
}

void FXManager::ClearAll() {
    ClearWaterSurfaces();
    // No owner of the world left switches its laser or light off any more.
    SwitchOffLasersAndLights();
    // No server of the next world (or the front end) ever stops the gas of
    // this one: it would cough on forever.
    ClearDamageIndicators();
    // Nor does a blast of this world shake the front end or the next one.
    m_ShakeTime = 0.0f;
    // The next world's clock may start below this one's (a new server counts
    // from 0): the waits for the next hit kick and shard check start afresh.
    m_NextHitKickTime = 0.0f;
    m_NextShardCheckTime = 0.0f;
    if (!m_pTable) return;
    ClearWorldDecals();
    ClearRoundFX();
    ReleaseAll(false);
}

void FXManager::RemoveFXOfObject(ObjectHandle object) {
    if (!m_pTable || !object) return;
    for (LinkedListNode* node = m_Active.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        SpriteFXInstance* instance = DataOf<SpriteFXInstance>(node);
        if (instance->m_hObject == object && (instance->m_Flags & (kFXAttached | kFXModelNode | kFXNormalGiven))) {
            if (m_pTable[instance->m_Sfx].flags & kRowLingers) instance->m_Flags |= kFXEmissionStopped;
            else FreeSpriteFXInstance(instance);
        }
        node = next;
    }
    for (LinkedListNode* node = m_ObjectFX.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        if (DataOf<ObjectFXRecord>(node)->m_hObject == object) ReleaseObjectFXRecord(DataOf<ObjectFXRecord>(node));
        node = next;
    }
}
