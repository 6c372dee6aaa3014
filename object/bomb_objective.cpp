/*
 * Turns level properties into a playable bomb in stages: precreate stores the texts and times, the
 * first update half a second later resolves names to handles and creates the item, and later
 * updates check where the item lies. From then on m_hItem is the link to the item, and GetItem
 * resolves it at the time of use, so a vanished item makes the check and the plant message do
 * nothing. The planted bomb's reports arrive in OnMessage, which passes them to the matching
 * objective and then credits the character they name.
 */
#include "object/bomb_objective.h"

#include <initializer_list>

#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/equip_item_server.h"
#include "object/grenade_base.h"
#include "object/level_props.h"
#include "object/object_lists.h"
#include "object/objective.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr float kBombInterval = 0.5f;
// OnMessage switches on these ids beside MID_PLANT_BOMB, so they must differ from it and from the
// trigger, activate, deactivate and damage ids, which BaseVirtual::Dispatch handles without
// calling OnMessage.
constexpr uint8_t kBombReportExploded = 0;
constexpr uint8_t kBombReportPlanted = 4;
constexpr uint8_t kBombReportDefused = 5;
constexpr int32_t kEventPlanted = 32;
constexpr int32_t kEventDefused = 33;
constexpr int32_t kDemomanSpecialty = 5;
constexpr int32_t kDemomanBonus = 75;
constexpr uint32_t kBombContentSky = 65;
constexpr uint16_t kBombNoObjectiveItemCode = 6;
constexpr uint32_t kDefuseKitBaseFlags = 0x80000;
constexpr uint32_t kAllTeams = 0xF;

PropertyDefinition g_BombProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin0", 0x4001),
    TextProperty("Skin1", 0x4001),
    TextProperty("Skin2", 0x4001),
    TextProperty("Skin3", 0x4001),
    TextProperty("Team", 0x2000),
    TextProperty("PlantObjective", 0x2000),
    TextProperty("ExplodeObjective", 0x2000),
    TextProperty("DefuseObjective", 0x2000),
    RealProperty("PlantTime", 3.0f),
    RealProperty("DefuseTime", 10.0f),
    RealProperty("DemomanDefuseTime", 6.0f),
    BoolProperty("IsADud", false),
};

// One bit per team: id 2 gives 0x4. An id outside 0 to 3, such as the -1 of a bomb without a team,
// gives all four bits.
uint32_t TeamMaskOf(int32_t teamId) { return teamId >= 0 && teamId < 4 ? 1u << teamId : kAllTeams; }

}  // namespace

ClassDefinition g_ClassDef_Bomb = MakeClassDefinition<Bomb>("Bomb", &g_ClassDef_BaseVirtual, 0x10, g_BombProps);

uint32_t Bomb::DefuseKitFlagsFor(int32_t teamId) {
    // For team 1 the mask is 0xF without 0x2, so 0xD, and the result is 0x8000D. Without a valid
    // team no bit is taken out, and the kit is then open to everyone, like the bomb itself.
    const uint32_t others = teamId >= 0 && teamId < 4 ? kAllTeams & ~(1u << teamId) : kAllTeams;
    return kDefuseKitBaseFlags | others;
}

// A planted bomb still linked here goes back to its pool.
Bomb::~Bomb() {
    for (StringHandle* text : {&m_hName, &m_hTeamName, &m_hPlantObjectiveName, &m_hExplodeObjectiveName,
                               &m_hDefuseObjectiveName})
        Objective_FreeText(text);
    // The handle is cleared before Reset runs, so this dying object no longer refers to the bomb
    // by then. A bomb whose link names another object is left alone.
    if (m_hPlantedBomb != nullptr && g_pEngine != nullptr) {
        auto* planted = dynamic_cast<GrenadeBase*>(g_pEngine->HandleToObject(m_hPlantedBomb));
        m_hPlantedBomb = nullptr;
        if (planted != nullptr && planted->m_hLinkedObject == m_hObject) planted->Reset();
    }
}

void Bomb::OnPrecreate(ObjectCreateRecord* /*record*/) {
    // Texts from an earlier precreate are freed before their handles are overwritten, or they
    // would leak.
    for (StringHandle* text : {&m_hName, &m_hTeamName, &m_hPlantObjectiveName, &m_hExplodeObjectiveName,
                               &m_hDefuseObjectiveName})
        Objective_FreeText(text);
    m_hName = Objective_ReadText("Name");
    m_hTeamName = Objective_ReadText("Team");
    PropertyValue value;
    // A position or rotation that can't be read leaves the member as it was.
    if (g_pEngine->GetPropGeneric("Pos", &value) == RESULT_OK) m_HomePosition = value.vec;
    if (g_pEngine->GetPropGeneric("Rotation", &value) == RESULT_OK) m_HomeRotation = value.rot;
    m_hPlantObjectiveName = Objective_ReadText("PlantObjective");
    m_hExplodeObjectiveName = Objective_ReadText("ExplodeObjective");
    m_hDefuseObjectiveName = Objective_ReadText("DefuseObjective");
    // A time that is no number keeps its default: a defuse must be able to end.
    ReadRealProp("PlantTime", &m_PlantTime);
    ReadRealProp("DefuseTime", &m_DefuseTime);
    ReadRealProp("DemomanDefuseTime", &m_DemomanDefuseTime);
    bool dud = false;
    if (g_pEngine->GetPropBool("IsADud", &dud) == RESULT_OK && dud) m_Dud = 1;
}

void Bomb::OnInitialUpdate(uint32_t /*precreateBits*/) { g_pEngine->SetNextUpdate(m_hObject, kBombInterval); }

EquipItemServer* Bomb::GetItem() const { return EquipItemServer::FromHandle(m_hItem); }

Vector3 Bomb::GetPosition() const { return EquipItemServer::PositionOf(m_hItem); }

// The item at home, usable by the bomb's team; the defusing kit for every other team.
void Bomb::SetUp() {
    // Cleared first, so set-up runs once even if the item can't be created; later updates then
    // find no item and only ask for the next update.
    m_FirstUpdate = 0;
    m_hPlantObjective = Objective_FindLinked("Bomb", m_hName, "PlantObjective", m_hPlantObjectiveName);
    m_hExplodeObjective = Objective_FindLinked("Bomb", m_hName, "ExplodeObjective", m_hExplodeObjectiveName);
    m_hDefuseObjective = Objective_FindLinked("Bomb", m_hName, "DefuseObjective", m_hDefuseObjectiveName);
    const Team* team = Objective_FindTeam("Bomb", m_hName, "Team", m_hTeamName);
    m_TeamId = team ? team->GetTeamID() : -1;

    ClassHandle cls = g_pEngine->GetClass("EquipItemServer");
    ObjectCreateRecord record;
    record.m_Pos = m_HomePosition;
    record.m_Rotation = m_HomeRotation;
    auto* item = cls ? dynamic_cast<EquipItemServer*>(g_pEngine->CreateObject(cls, &record)) : nullptr;
    // Leaving here also leaves the defusing kit's flags as they were.
    if (item == nullptr) return;
    m_hItem = item->m_hObject;
    // The first check compares against this spot. If the move to the floor settles the item
    // elsewhere, that check sees it as moved and tests its real resting place.
    m_LastSeenPosition = m_HomePosition;
    g_pEngine->SetObjectPos(m_hItem, m_HomePosition);
    item->SetItem(ITEM_C4_BOMB, 1, TeamMaskOf(m_TeamId));
    item->SetBombObjective(m_hObject);
    if (m_Dud) item->SetDud();
    ChangeUserFlags(m_hItem, UF_USABLE, 0);
    UTIL_MoveToFloor(m_hItem);
    // The row is shared by all kits, so the Bomb set up last decides which teams may use them.
    if (EquipmentTable::GetById(ITEM_C4_DIFFUSE_BOMB) != nullptr)
        g_EquipmentInfoRows[ITEM_C4_DIFFUSE_BOMB - kItemFirstEquipmentId].m_Flags = DefuseKitFlagsFor(m_TeamId);
    UTIL_SetObjectFlag0(m_hItem);
}

// At rest: an item brought back from a fall does not fall on.
void Bomb::SendHome() {
    g_pEngine->SetObjectPos(m_hItem, m_HomePosition);
    if (g_pEnginePhysics) g_pEnginePhysics->SetVelocity(m_hItem, Vector3());
    g_pEngine->SetObjectRotation(m_hItem, m_HomeRotation);
    UTIL_MoveToFloor(m_hItem);
}

// Out of the world (open sky, or past the world's box) or lying where no
// objective item may lie: back home.
void Bomb::CheckItem() {
    EquipItemServer* item = GetItem();
    if (item == nullptr) return;
    Vector3 position;
    g_pEngine->GetObjectPos(m_hItem, &position);
    // This test comes before the owner test, so it also covers an item that somebody owns.
    if (g_pEngineCommon->GetPointContent(position) == kBombContentSky || UTIL_IsOutsideWorldBox(position)) {
        SendHome();
        m_LastSeenPosition = m_HomePosition;
        return;
    }
    // An unmoved item was tested before, so the search is spared. An owned item returns without
    // updating m_LastSeenPosition, so one dropped at a new place is tested on the next update.
    if (item->GetOwner() != nullptr || position == m_LastSeenPosition) return;
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(position, nullptr, &count);
    for (uint32_t i = 0; i < count && found[i] != nullptr; ++i) {
        uint16_t code = 0;
        g_pEngine->GetObjectTypeCode(found[i], &code);
        if (code == kBombNoObjectiveItemCode) {
            SendHome();
            break;
        }
    }
    // This is the spot just tested, even after SendHome, so the next update normally sees the item
    // at home as moved and tests that place too.
    m_LastSeenPosition = position;
}

void Bomb::OnUpdate() {
    if (m_FirstUpdate) SetUp();
    CheckItem();
    g_pEngine->SetNextUpdate(m_hObject, kBombInterval);
}

void Bomb::Report(ObjectHandle objective, ObjectHandle sender, ObjectHandle character) {
    Objective_SendDone(sender, objective, character);
}

void Bomb::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    switch (id) {
        case kBombReportExploded: Report(m_hExplodeObjective, sender, nullptr); break;
        case kBombReportPlanted:
        case kBombReportDefused: {
            ObjectHandle character = reader->ReadObject();
            // A message cut short is dropped before it changes the planted bomb's handle or
            // reaches an objective.
            if (reader->IsOverrun()) return;
            if (id == kBombReportDefused) m_hPlantedBomb = sender;
            Report(id == kBombReportPlanted ? m_hPlantObjective : m_hDefuseObjective, sender, character);
            auto* actor = character ? dynamic_cast<Actor*>(g_pEngine->HandleToObject(character)) : nullptr;
            // The objective has its report by now. Only the log line and the cash need an Actor,
            // so a character who is gone doesn't hold the scenario up.
            if (actor == nullptr) return;
            if (g_pServerLog) g_pServerLog->LogPlayerEvent(id == kBombReportPlanted ? kEventPlanted : kEventDefused, actor);
            if (actor->GetSpecialty() == kDemomanSpecialty) actor->AddCash(kDemomanBonus);
            break;
        }
        case MID_PLANT_BOMB: {
            const uint8_t fuse = reader->ReadByte();
            if (reader->IsOverrun()) return;
            EquipItemServer* item = GetItem();
            if (item == nullptr) return;
            // SetUp passes UF_USABLE as the flag to add; here it is the flag to remove, so the
            // item stops being usable before it is placed.
            ChangeUserFlags(m_hItem, 0, UF_USABLE);
            g_pEngine->SetDeactivationMode(m_hItem, 1);
            item->PlaceBomb(nullptr, fuse);
            break;
        }
        default: break;
    }
}
