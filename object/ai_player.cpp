// The AI character's record, properties, bot names and life from creation
// to removal: what a level or the server shell makes of it, its spawn and
// its round reset.
#include "object/ai_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_base.h"
#include "common/gun_table.h"
#include "common/item_base.h"
#include "common/message_ids.h"
#include "common/parse.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "common/string_id_table.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr char kBotNamesFile[] = "kestrane\\attributes\\botnames.txt";
constexpr char kDefaultName[] = "Drovan";
constexpr uint32_t kLevelFlags = 0x8B3C81;
constexpr uint32_t kLevelFlags2 = 0x4020;
constexpr uint32_t kSpawnFlags2 = 0xC030;
constexpr uint32_t kSpawnUserFlags = 0x37;
constexpr uint32_t kShownFlags0 = OF_VISIBLE | OF_RAY_HIT | OF_SOLID;  // visible and solid
constexpr int32_t kLawItem = 69;
constexpr int32_t kDefaultGunRow = 2;
constexpr size_t kInGameNameSize = 256;
constexpr size_t kAiPlayerNamePrefix = 16;  // "IDS_AIPLAYERNAME"
constexpr char kNoneChoice[] = "None";
constexpr char kLawChoice[] = "LAW";

// The bot-name pool: 512 records and a default one, the count read.
struct BotNameRecord {
    char m_Name[aiPlayer::kBotNameLength + 1];
    uint8_t m_Used;
};
BotNameRecord g_BotNames[aiPlayer::kBotNameCount + 1];
int32_t g_BotNameCount = 0;

void ResetBotName(BotNameRecord& record) {
    std::snprintf(record.m_Name, sizeof(record.m_Name), "%s", kDefaultName);
    record.m_Used = 0;
}

// Kinds by their "AIType" text, compared exactly.
struct KindName {
    const char* m_Name;
    int32_t m_Kind;
};
constexpr KindName kKindNames[] = {
    {"Hostage", AITYPE_HOSTAGE}, {"VIP", AITYPE_VIP},       {"Civilian", AITYPE_CIVILIAN},
    {"Civilian Sympathizer", AITYPE_SYMPATHIZER}, {"Police", AITYPE_POLICE}, {"Scripted", AITYPE_SCRIPTED},
};

// Difficulty levels: name, fire on every Nth attack step, accuracy, reaction delay factor.
struct DifficultyRow {
    const char* m_Name;
    int32_t m_FireEveryN;
    float m_Accuracy;
    float m_ReactionFactor;
};
constexpr DifficultyRow kDifficulties[] = {
    {"Easy", 32, 0.32f, 0.7f},
    {"Normal", 16, 0.64f, 0.3f},
    {"Hard", 1, 1.0f, 0.0f},
};

bool IsUnarmedKind(int32_t kind) { return kind == AITYPE_HOSTAGE || kind == AITYPE_VIP || kind == AITYPE_CIVILIAN; }
bool IsArmedKind(int32_t kind) {
    return kind == AITYPE_SYMPATHIZER || kind == AITYPE_POLICE || kind == AITYPE_SCRIPTED;
}
// The kinds that keep their own speeds, allied team and objectives.
bool IsLevelKind(int32_t kind) { return kind == AITYPE_HOSTAGE || kind == AITYPE_VIP || IsArmedKind(kind); }

// ---------------------------------------------------------------------------
// The editor's lists.

void ListGuns(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    AppendEditorChoice(kNoneChoice, strings, count, maxStrings, maxLength);
    for (const GunInfo& row : g_GunInfoRows) AppendEditorChoice(row.m_Name, strings, count, maxStrings, maxLength);
    AppendEditorChoice(kLawChoice, strings, count, maxStrings, maxLength);
}

void ListEquipment(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    AppendEditorChoice(kNoneChoice, strings, count, maxStrings, maxLength);
    for (const EquipmentInfo& row : g_EquipmentInfoRows)
        AppendEditorChoice(row.m_Name, strings, count, maxStrings, maxLength);
}

void ListKinds(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    for (const KindName& kind : kKindNames) AppendEditorChoice(kind.m_Name, strings, count, maxStrings, maxLength);
}

void ListDifficulties(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    for (const DifficultyRow& row : kDifficulties) AppendEditorChoice(row.m_Name, strings, count, maxStrings, maxLength);
}

void ListNames(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength) {
    const StringIdTable::Row* rows = StringIdTable::Rows();
    for (int i = 0; i < StringIdTable::Count(); ++i)
        if (std::strncmp(rows[i].name, "IDS_AIPLAYERNAME", kAiPlayerNamePrefix) == 0)
            AppendEditorChoice(rows[i].name, strings, count, maxStrings, maxLength);
}

struct ChoiceList {
    const char* m_Property;
    void (*m_List)(char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength);
};
constexpr ChoiceList kChoiceLists[] = {
    {"InGameName", &ListNames}, {"AIType", &ListKinds}, {"Difficulty", &ListDifficulties},
    {"Gun", &ListGuns},         {"Equipment", &ListEquipment},
};

class aiPlayerPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        for (const ChoiceList& list : kChoiceLists) {
            if (propName == nullptr || std::strcmp(propName, list.m_Property) != 0) continue;
            list.m_List(strings, count, maxStrings, maxLength);
            return RESULT_OK;
        }
        return PLUGIN_NOT_HANDLED;
    }
};

PropertyDefinition g_AiPlayerProps[] = {
    NoProperty(),
    TextProperty("InGameName", 0x40000, kDefaultName),
    BoolProperty("IsInvincible", false),
    BoolProperty("TakeDamageOnlyFromEnemy", false),
    BoolProperty("AttackOwnTeamIfShot", false),
    BoolProperty("CanBeScared", true),
    BoolProperty("StartDead", false),
    BoolProperty("StayCrouched", false),
    BoolProperty("CannotHurtPlayer", false),
    RealProperty("StartHealth", 100.0f),
    RealProperty("MaxHealth", 100.0f),
    RealProperty("Courage", 100.0f),
    TextProperty("Difficulty", 0x20000, "Normal"),
    TextProperty("AIType", 0x20000),
    TextProperty("ModelName", 0x4000),
    TextProperty("SkinName0", 0x4000),
    TextProperty("SkinName1", 0x4000),
    TextProperty("SkinName2", 0x4000),
    TextProperty("SkinName3", 0x4000),
    TextProperty("AlliedTeam", 0x2000),
    TextProperty("ShootObject", 0x2000),
    LongProperty("Attrib", 0.0f, 0x60),
    TextProperty("ObjectiveRescue", 0x2040),
    TextProperty("ObjectiveCapture", 0x2040),
    TextProperty("ObjectiveHostage", 0x2040),
    TextProperty("ObjectiveAssassinate", 0x2040),
    LongProperty("CashForRescuing", 750.0f, 0x40),
    LongProperty("CashForTouching", 150.0f, 0x40),
    LongProperty("CashForNotBeingRescued", 750.0f, 0x40),
    LongProperty("CashPenaltyKilledByAllied", 900.0f, 0x40),
    LongProperty("CashPenaltyKilledByEnemy", 750.0f, 0x40),
    LongProperty("NPCSpeeds", 0.0f, 0xa0),
    RealProperty("Walk", 125.0f, 0x80),
    RealProperty("Run", 300.0f, 0x80),
    RealProperty("Crouch", 100.0f, 0x80),
    RealProperty("CrouchRun", 150.0f, 0x80),
    RealProperty("Jump", 550.0f, 0x80),
    TextProperty("Gun", 0x20000),
    BoolProperty("NoGun", false),
    BoolProperty("NoSpeaking", false),
    TextProperty("Equipment", 0x20000),
    VectorProperty("Dims", 24.0f, 72.0f, 24.0f, 0x4005),
};

// ---------------------------------------------------------------------------
// Property readers: each leaves the field alone when the property is absent.

void ReadFlag(const char* name, int32_t* out) {
    bool value = false;
    if (g_pEngine->GetPropBool(name, &value) == RESULT_OK) *out = value ? 1 : 0;
}

// A value that is no number (nan, inf, too large for a float) counts as
// absent: the default stays.
bool ReadReal(const char* name, float* out) {
    float value = 0.0f;
    if (g_pEngine->GetPropReal(name, &value) != RESULT_OK || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

void ReadLong(const char* name, int32_t* out) {
    int32_t value = 0;
    if (g_pEngine->GetPropLong(name, &value) == RESULT_OK) *out = value;
}

// A text property as a new handle, or `fallback` when the property is absent.
StringHandle ReadHandle(const char* name, const char* fallback) {
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) return g_pEngine->CreateHString(fallback);
    return g_pEngine->CreateHString(text);
}

// A non-empty text property into a fixed field of the creation record.
void ReadFileName(const char* name, char* out, size_t capacity) {
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK || text[0] == '\0') return;
    std::snprintf(out, capacity, "%s", text);
}

const char* HandleText(StringHandle handle) { return handle ? g_pEngine->GetHStringText(handle) : ""; }

// A level item by class name, with its id; null while the class is not registered.
ItemBase* CreateItem(const char* className, uint32_t id) {
    const ClassHandle cls = g_pEngine->GetClass(className);
    if (cls == nullptr) return nullptr;
    ObjectCreateRecord record;
    auto* item = dynamic_cast<ItemBase*>(g_pEngine->CreateObject(cls, &record));
    if (item == nullptr) return nullptr;
    // A gun takes its whole row (rounds, range, handling), not only its id.
    if (auto* gun = dynamic_cast<GunBase*>(item))
        gun->SetItem(id, 0);
    else
        item->SetItemId(id);
    return item;
}

}  // namespace

ClassDefinition g_ClassDef_aiPlayer = MakeClassDefinition<aiPlayer>("aiPlayer", &g_ClassDef_BaseVirtual, 0,
                                                                    g_AiPlayerProps, &MakeEditorPlugin<aiPlayerPlugin>);

// ---------------------------------------------------------------------------
// Bot names

// The pool is read whole each time: two passes, the first counting the names.
void aiPlayer::LoadBotNames() {
    for (BotNameRecord& record : g_BotNames) ResetBotName(record);
    g_BotNameCount = 0;
    if (!PARSE_OpenFile(kBotNamesFile)) {
        if (g_pEngine) g_pEngine->ConsolePrint("ERROR: botnames.txt was not found!");
        return;
    }
    int32_t count = 0;
    while (count < kBotNameCount && PARSE_FindKey("Name")) ++count;
    PARSE_CloseFile();
    if (!PARSE_OpenFile(kBotNamesFile)) return;
    for (int32_t i = 0; i < count && PARSE_FindKey("Name"); ++i) {
        PARSE_ReadString(g_BotNames[i].m_Name, sizeof(g_BotNames[i].m_Name));
        g_BotNameCount = i + 1;
    }
    PARSE_CloseFile();
}

const char* aiPlayer::GetBotName(int32_t index) {
    return index >= 0 && index < kBotNameCount ? g_BotNames[index].m_Name : nullptr;
}

bool aiPlayer::IsBotNameUsed(int32_t index) { return index >= 0 && index < kBotNameCount && g_BotNames[index].m_Used; }

int32_t aiPlayer::GetBotNameCount() { return g_BotNameCount; }

// Draws among the names read until an unused one comes up; with none read
// there is nothing to draw from.
void aiPlayer::TakeBotName() {
    m_BotNameIndex = -1;
    const int32_t count = g_BotNameCount;
    bool free = false;
    for (int32_t i = 0; i < count && !free; ++i) free = !g_BotNames[i].m_Used;
    if (free) {
        for (int32_t draw = 0; draw < 4 * count + 1; ++draw) {
            const auto index = static_cast<int32_t>(UTIL_Random() * 2.3283064365386963e-10 * count);
            if (index < count && !g_BotNames[index].m_Used) {
                m_BotNameIndex = index;
                g_BotNames[index].m_Used = 1;
                break;
            }
        }
    }
    CharacterBase::SetName(m_BotNameIndex >= 0 ? g_BotNames[m_BotNameIndex].m_Name : kDefaultName);
}

// ---------------------------------------------------------------------------
// Construction and removal

aiPlayer::aiPlayer() {
    m_AiFlag = 1;
    CharacterBase::SetName(kDefaultName);
    SetDifficulty(1);
}

// Only this character's own name record is given back: the others keep theirs.
aiPlayer::~aiPlayer() {
    m_Removed = 1;
    ObjectLists::RemoveBot(this);
    ObjectLists::RemoveNpc(this);
    ObjectLists::RemovePlayer(this);
    ClientIndexTable::Release(m_PlayerIndex, this);
    aiPlayer::Release();
}

// The name goes back to the pool under its own text, free for the next bot.
void aiPlayer::Release() {
    RemoveFromAllPlayers();
    if (m_BotNameIndex >= 0 && m_BotNameIndex < kBotNameCount) g_BotNames[m_BotNameIndex].m_Used = 0;
    m_BotNameIndex = -1;
    FreeHandles();
    m_CashForRescuing = 750;
    m_CashForTouching = 150;
    m_CashPenaltyAllied = 900;
    m_CashPenaltyEnemy = 750;
    for (ObjectHandle& objective : m_hObjectives) objective = nullptr;
}

void aiPlayer::FreeHandles() {
    StringHandle* handles[] = {&m_hObjectName,      &m_hAlliedTeamName, &m_hShootObjectName,
                               &m_hShootObjectLevel, &m_hGunName,        &m_hEquipmentName};
    for (StringHandle* handle : handles) {
        if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
        *handle = nullptr;
    }
    for (StringHandle& handle : m_hObjectiveNames) {
        if (handle && g_pEngine) g_pEngine->FreeHString(handle);
        handle = nullptr;
    }
}

void aiPlayer::SetDifficulty(uint8_t level) {
    const DifficultyRow& row = kDifficulties[level < 2 ? level : 2];
    m_Difficulty = level < 2 ? level : 2;
    m_FireEveryN = row.m_FireEveryN;
    m_Accuracy = row.m_Accuracy;
    m_ReactionFactor = row.m_ReactionFactor;
}

// ---------------------------------------------------------------------------
// Creation

void aiPlayer::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    if (record->m_UserData == kBotCreateMarker) {
        record->m_UserData = 0;  // a marker, not user flags: 666 holds the shots-pass bit
        Actor::OnPrecreate(record);
        TakeBotName();
        m_Courage = m_MaxCourage = 100.0f;
        m_AiKind = AITYPE_BOT;
        m_AiFlag = 1;
        return;
    }
    Actor::OnPrecreate(record);
    record->m_Flags = kLevelFlags;
    record->m_Flags2 = kLevelFlags2;
    ReadLevelProperties(record);
}

void aiPlayer::ReadLevelProperties(ObjectCreateRecord* record) {
    m_hObjectName = ReadHandle("Name", "");
    ReadFileName("ModelName", record->m_Filename, sizeof(record->m_Filename));
    for (int i = 0; i < 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "SkinName%d", i);
        ReadFileName(name, record->m_SkinNames[i], sizeof(record->m_SkinNames[i]));
    }

    char inGameName[kInGameNameSize] = {};
    if (g_pEngine->GetPropString("InGameName", inGameName, sizeof(inGameName)) == RESULT_OK) {
        const StringHandle loaded = UTIL_LoadString(inGameName);
        CharacterBase::SetName(HandleText(loaded));
        if (loaded) g_pEngine->FreeHString(loaded);
    }

    ReadFlag("IsInvincible", &m_IsInvincible);
    ReadFlag("TakeDamageOnlyFromEnemy", &m_DamageOnlyFromEnemy);
    ReadFlag("AttackOwnTeamIfShot", &m_AttackOwnTeamIfShot);
    ReadFlag("CanBeScared", &m_CanBeScared);
    ReadFlag("StartDead", &m_StartDead);
    ReadFlag("StayCrouched", &m_StayCrouched);
    ReadFlag("CannotHurtPlayer", &m_CannotHurtPlayer);
    ReadFlag("NoGun", &m_NoGun);
    ReadFlag("NoSpeaking", &m_NoSpeaking);

    ReadReal("StartHealth", &m_StartHealth);
    float maxHealth = 0.0f;
    const bool hasMax = ReadReal("MaxHealth", &maxHealth);
    float courage = 0.0f;
    if (ReadReal("Courage", &courage)) m_Courage = m_MaxCourage = courage;

    const char* const objectives[] = {"ObjectiveRescue", "ObjectiveCapture", "ObjectiveHostage", "ObjectiveAssassinate"};
    for (int i = 0; i < 4; ++i) m_hObjectiveNames[i] = ReadHandle(objectives[i], "");
    m_hAlliedTeamName = ReadHandle("AlliedTeam", "");
    m_hShootObjectName = ReadHandle("ShootObject", "");
    m_hShootObjectLevel = ReadHandle("ShootObject", "");
    m_hGunName = ReadHandle("Gun", kNoneChoice);
    m_hEquipmentName = ReadHandle("Equipment", kNoneChoice);

    ReadLong("CashForRescuing", &m_CashForRescuing);
    ReadLong("CashForTouching", &m_CashForTouching);
    ReadLong("CashForNotBeingRescued", &m_CashForNotBeingRescued);
    ReadLong("CashPenaltyKilledByAllied", &m_CashPenaltyAllied);
    ReadLong("CashPenaltyKilledByEnemy", &m_CashPenaltyEnemy);
    const char* const speeds[] = {"Walk", "Run", "Crouch", "CrouchRun", "Jump"};
    for (int i = 0; i < 5; ++i) ReadReal(speeds[i], &m_NpcSpeeds[i]);

    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString("AIType", text, sizeof(text)) == RESULT_OK) {
        for (const KindName& kind : kKindNames)
            if (std::strcmp(text, kind.m_Name) == 0) m_AiKind = kind.m_Kind;
    }
    if (g_pEngine->GetPropString("Difficulty", text, sizeof(text)) == RESULT_OK) {
        for (uint8_t level = 0; level < std::size(kDifficulties); ++level)
            if (std::strcmp(text, kDifficulties[level].m_Name) == 0) SetDifficulty(level);
    }

    if (hasMax && maxHealth < m_StartHealth) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("object", "aiPlayer::OnPrecreate: %s has more health than maxhealth. Reducing health.",
                               GetName());
        m_StartHealth = maxHealth;
    }
    m_HealthCap = hasMax ? maxHealth : m_StartHealth;
}

// Bots only start their updates here; a placed character also joins the
// player list under an AI index, and is taken out of the world when every
// AI index is held.
void aiPlayer::OnInitialUpdate(uint32_t precreateBits) {
    Actor::OnInitialUpdate(precreateBits);
    if (m_hObject == nullptr || g_pEngine == nullptr) return;
    if (m_AiKind == AITYPE_BOT) {
        g_pEngine->SetNextUpdate(m_hObject, aiWorldManager::NextUpdateDelay());
        return;
    }
    g_pEngine->GetObjectPos(m_hObject, &m_StartPosition);
    g_pEngine->GetObjectRotation(m_hObject, &m_StartRotation);
    ObjectLists::AddPlayer(this);
    const uint8_t index = ClientIndexTable::Assign(this, true);
    if (index == kNoClientIndex) {
        ObjectLists::RemovePlayer(this);
        g_pEngine->SetNextUpdate(m_hObject, 0.0f);
        g_pEngine->RemoveObject(m_hObject);
        return;
    }
    g_pEngine->SetNextUpdate(m_hObject, aiWorldManager::NextUpdateDelay());
    SetPlayerIndex(index);
}

void aiPlayer::CreateControllers() {
    Actor::CreateControllers();
    ResetRoundState();
    if (m_AiKind == AITYPE_BOT)
        SetSpawnFlag(1);
    else
        Spawn();
}

// ---------------------------------------------------------------------------
// Spawn and round reset

void aiPlayer::Spawn() {
    if (m_AiKind == AITYPE_BOT) {
        ResetAI();
        return;
    }
    ClearAttackers();
    ResetRoundState();
    if (m_pAnimController && m_hObject) {
        m_pAnimController->Init(m_hObject, m_pMovement, this, IsUnarmedKind(m_AiKind) ? AnimController::kHostageClass : 0);
        if (IsUnarmedKind(m_AiKind)) m_pAnimController->SetItem(ITEM_NOTHING, ITEM_KIND_NONE);
    }
    UTIL_MoveToFloor(m_hObject);

    m_Position = m_StartPosition;
    if (m_hObject) {
        g_pEngine->SetObjectPos(m_hObject, m_StartPosition);
        g_pEngine->SetObjectRotation(m_hObject, m_StartRotation);
    }
    m_Health = m_StartHealth;
    m_HealLimit = m_HealthCap;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteWord(HealthWord(m_Health));
        SendServerMessage(message, MID_CLIENT_HEALTH_STATE, nullptr, 1);
    }
    // Put out of play (killed, or gone once brought out) since the last
    // frame, the character comes back to life as from that state: unseen, the
    // return would pass unnoticed and leave it out of play, never thinking.
    if (m_LifeState != 3) m_LastSeenLifeState = m_LifeState;
    SetLifeState(3);

    if (IsArmedKind(m_AiKind)) ArmForSpawn();

    ApplyControls(nullptr, 1.0f);
    if (m_hObject) {
        if (g_pEngineCommon) {
            g_pEngineCommon->SetObjectFlags(m_hObject, 0, kLevelFlags);
            g_pEngineCommon->SetObjectFlags(m_hObject, 1, kSpawnFlags2);
        }
        g_pEngine->SetObjectUserFlags(m_hObject, kSpawnUserFlags);
    }
    if (m_StartDead) Kill(nullptr, kDamageSourceNone, 0);
}

// "Gun" names a GunTable row or the LAW; anything else is the row-2 gun
// unless "NoGun". "Equipment" names an EquipmentTable row.
void aiPlayer::ArmForSpawn() {
    const char* gunName = HandleText(m_hGunName);
    ItemBase* items[2] = {nullptr, nullptr};
    if (std::strcmp(gunName, kLawChoice) == 0) {
        items[0] = CreateItem("EquipItemServer", kLawItem);
        m_BurstFire = 0;
    } else {
        int32_t row = -1;
        for (uint32_t i = 0; i < GunTable::kRowCount; ++i)
            if (std::strcmp(gunName, g_GunInfoRows[i].m_Name) == 0) row = static_cast<int32_t>(i);
        if (row < 0 && !m_NoGun) row = kDefaultGunRow;
        if (row >= 0) items[0] = CreateItem("GunServer", static_cast<uint32_t>(row));
    }
    const char* equipmentName = HandleText(m_hEquipmentName);
    for (uint32_t k = 0; k < EquipmentTable::kRowCount; ++k)
        if (std::strcmp(equipmentName, g_EquipmentInfoRows[k].m_Name) == 0)
            items[1] = CreateItem("EquipItemServer", 64 + k);
    uint8_t gunSlot = InventoryServer::kNoSlot;
    for (ItemBase* item : items) {
        if (item == nullptr) continue;
        const uint8_t slot = m_Inventory.AddItem(item);
        if (slot == InventoryServer::kNoSlot) {
            item->RemoveFromWorld();
            continue;
        }
        m_Inventory.SelectSlot(slot);
        if (item == items[0]) gunSlot = slot;
    }
    // The gun ends in hand: the attack step fires only what is held, so an
    // NPC left holding its equipment would never shoot.
    if (items[1] && gunSlot != InventoryServer::kNoSlot) m_Inventory.SelectSlot(gunSlot);
}

void aiPlayer::ResetRoundState() {
    Actor::ResetRoundState();
    ResetAiState();
}

void aiPlayer::ResetAiState() {
    // The idle row with its id: a bot got back on its feet would otherwise run
    // the row it went down in, its targets gone.
    EnterStateRow(0);
    m_StateTime = 0.0f;
    m_SightFilterTarget = 0;
    // Last round's leader of a hostage or VIP is let go unheard: he would be
    // told at the start of the new round that it stopped following him.
    SetLeader(nullptr, m_AiKind == AITYPE_BOT ? 0 : 1);

    for (ObjectHandle* target : {&m_hRescuer, &m_hTouchedBy, &m_hWatched, &m_hAttackTarget, &m_hChaseTarget,
                                 &m_hLostTarget, &m_hUseTarget, &m_hDoor, &m_hFollowed, &m_hLetGo})
        *target = nullptr;
    m_Grenade.Clear();
    m_CurrentNode = m_NextNode = m_GoalNode = -1;
    m_ChaseNode = -1;
    m_LastGoal = -1;  // a new round starts away from every goal
    ClearActions();
    const float now = ServerTime();
    m_MakeWayUntil = m_LeaveZoneUntil = m_LeaveZoneStep = m_ReactionEnd = m_AttackUntil = 0.0f;
    // A throw held as the round ended is over: kept, the next fight would
    // aim its gun 45 degrees up and fire into the sky until its time passed.
    m_GrenadeRelease = 0.0f;
    m_NextCourageTick = m_StateMessageClock = m_NextReaction = m_ReactionMark = 0.0f;
    m_Speaking = 0;
    // Orders of the round before end with it, unanswered: kept, an animation
    // cut by the reset would hold the body in its pose for good.
    m_ScriptedAnimation = 0;
    m_hMoveOrderer = m_hSpeechOrderer = m_hAnimOrderer = m_hFireOrderer = m_hFireTarget = nullptr;
    m_TrailCount = m_TrailRead = 0;
    m_Progress = m_ProgressPerTick = m_Leftover = 0.0f;
    m_SeenAhead = m_FirstPointPending = 0;
    m_PendingEvents = 0;
    m_Rescued = m_Hurry = m_Following = m_Evading = m_Blocked = m_Overlap = 0;
    // Courage lost to last round's shots (a hostage shot dead has none left)
    // would have the character cower at the start of this one.
    m_Courage = m_MaxCourage;
    // Each round's hostage pays its touch once.
    m_TouchPaid = 0;
    // A retreat is this round's: kept, the bot would neither see nor answer
    // enemies in the next one until it had walked to a post and held there.
    m_Retreating = 0;
    m_RetreatPoint = Vector3();
    m_Climbing = m_StuckActive = m_StuckCount = 0;
    // The hold ends with its round: kept, the idle hub would take it up again
    // and the bot would stand at its spawn for the rest of the old wait.
    m_GoalWait = 0.0f;
    // A flash or gas ends with its round: kept, the bot would stumble about
    // blind for the first seconds of the next one.
    m_BlindUntil = m_GasUntil = 0.0f;
    m_HoldOpen = 0;
    m_FacingRotation = Rotation();
    m_PauseUntil = now;
    m_HoldsUseTarget = m_ButtonPress = m_Defusing = m_DefuseGaveUp = 0;
    m_hDefusedBomb = nullptr;

    m_Targetable = ((m_AiKind == AITYPE_HOSTAGE || m_AiKind == AITYPE_VIP) && HandleText(m_hObjectiveNames[3])[0] == '\0')
                       ? 0
                       : 1;
    if (IsLevelKind(m_AiKind)) {
        SetTeam(-2);
        for (int row = 0; row < PlayerClassTable::kSpeedRows; ++row)
            for (int column = 0; column < PlayerClassTable::kSpeedColumns; ++column)
                m_OwnSpeedMatrix[row * PlayerClassTable::kSpeedColumns + column] = m_NpcSpeeds[column];
        if (m_pMovement) m_pMovement->SetSpeedMatrix(m_OwnSpeedMatrix);
        // A link that names nothing lets a rescue, capture or death count nowhere: said once
        // (an allied team that names another kind of object too).
        bool teamSaid = m_LinksSaid != 0;
        m_AlliedTeam = HandleText(m_hAlliedTeamName)[0] != '\0' ? FindTeam(HandleText(m_hAlliedTeamName), &teamSaid) : -1;
        const auto sayUnfound = [this](const char* property, const char* name) {
            ObjectHandle found = nullptr;
            if (m_LinksSaid || name[0] == '\0' || g_pEngine->FindNamedObjects(name, &found, 1) != 0) return;
            g_pEngine->ConsolePrint("aiPlayer \"%s\": %s \"%s\" names no object", GetName(), property, name);
        };
        sayUnfound("AlliedTeam", HandleText(m_hAlliedTeamName));
        // A target forgotten last round (its object was gone) is looked for
        // again: the round brings the level's objects back.
        if (m_hShootObjectLevel && !m_hShootObjectName)
            m_hShootObjectName = g_pEngine->CreateHString(HandleText(m_hShootObjectLevel));
        if (m_hObject) ChangeObjectFlags(m_hObject, 0, kShownFlags0, 0);
        constexpr const char* kObjectiveProperties[] = {"ObjectiveRescue", "ObjectiveCapture", "ObjectiveHostage",
                                                        "ObjectiveAssassinate"};
        for (int i = 0; i < 4; ++i) {
            const char* name = HandleText(m_hObjectiveNames[i]);
            ObjectHandle found = nullptr;
            m_hObjectives[i] = name[0] != '\0' && g_pEngine->FindNamedObjects(name, &found, 1) ? found : nullptr;
            sayUnfound(kObjectiveProperties[i], name);
        }
        m_LinksSaid = 1;
    }
    // The cash amounts stay the level's: nothing changes them within a round.
}

int32_t aiPlayer::GetAlliedTeam() const { return m_AiKind == AITYPE_BOT ? GetTeam() : m_AlliedTeam; }

// ---------------------------------------------------------------------------
// Leaders, contact and damage

// Hostages and VIPs start or stop following; bots take the squad rules; the
// other kinds only forget who touched them.
void aiPlayer::SetLeader(ObjectHandle leader, int32_t silent) {
    if (m_AiKind == AITYPE_BOT) {
        SetLeaderBot(leader, silent == 0);
        return;
    }
    m_hTouchedBy = nullptr;
    if (m_AiKind != AITYPE_HOSTAGE && m_AiKind != AITYPE_VIP) {
        m_hLeader = nullptr;
        return;
    }
    SetLeaderNpc(leader, silent);
}

void aiPlayer::OnModelKey(void* keyArgs) {
    Actor::OnModelKey(keyArgs);
    const char* key = static_cast<const char*>(keyArgs);
    if (key && strcasecmp(key, "KEY_STOW_GUN") == 0) m_WeaponSwitchPending = 0;
}

// The change is made here, by the stow key or by a stow that a stance change
// cut short (no key comes then): either way nothing waits any more.
void aiPlayer::StowWeapon() {
    Actor::StowWeapon();
    m_WeaponSwitchPending = 0;
}
