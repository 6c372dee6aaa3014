/*
 * Runs the places that teams take and hold, and the items they bring to them. A control point
 * changes owner by counting players inside its box at short intervals or by being triggered, and
 * tells a linked objective who has it. A capture object creates an item, polls where it is, and
 * scores when it lies in an active object-type point locked to the same team. Both read their
 * properties as text at precreate and turn those names into teams and objects only at the first
 * update, so no link may be used before then.
 */
#include "object/control_point.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <initializer_list>

#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/text_clean.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/equip_item_server.h"
#include "object/inventory_server.h"
#include "object/level_props.h"
#include "object/object_lists.h"
#include "object/objective.h"
#include "object/scenario_mgr.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

// Both ids carry the same payload. 10 is sent just for the owner the level assigns at the first
// update, 3 for every other owner report.
constexpr uint8_t kPointOwnerReport = 3;
constexpr uint8_t kPointOwnerReportSilent = 10;
constexpr uint8_t kPointActivate = 4;
constexpr uint8_t kCaptureLostReport = 5;
constexpr float kPointInterval = 0.1f;
constexpr float kCaptureFirstUpdate = 0.1f;
constexpr float kCaptureInterval = 0.5f;
constexpr uint32_t kPointContainerFlag = 0x20000000;
constexpr uint32_t kCaptureContentSky = 65;
constexpr int32_t kEventRescued = 36;
// In an item's options, bit n of these low four stands for team id n. They are cleared before the
// item's own team is set, so table flags cannot name a second team.
constexpr uint32_t kTeamBitsMask = 0xF;

// The names must match the strings asked for in ControlPoint::OnPrecreate. A flag or number that
// cannot be read leaves its member at the value it had, with no message.
PropertyDefinition g_ControlPointProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    BoolProperty("Active", true),
    TextDefaultProperty("Type", "VOLUME", 0x20000),
    TextProperty("Trigger", 0x2000),
    TextProperty("LockedTeam", 0x2000),
    TextProperty("AssignTeam", 0x2000),
    TextProperty("Objective", 0x2000),
    BoolProperty("Recapturable", false),
    BoolProperty("TriggerOnFirstUpdate", true),
    LongProperty("Cash", 0.0f, 0x60),
    RealProperty("CaptureCash", 500.0f, 0x40),
    RealProperty("HeldCash", 0.0f, 0x40),
    RealProperty("HeldTime", 0.0f, 0x40),
    LongProperty("VolumeAttrib", 0.0f, 0xa0),
    RealProperty("RatioToCapture", 0.0f, 0x80),
    RealProperty("RatioToHold", 0.0f, 0x80),
};

// Position1 to Position5 and Rotation1 to Rotation5 are read by names built from a counter, so a
// new location needs a pair of entries here and a larger kMaxLocations.
PropertyDefinition g_CaptureObjectProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    BoolProperty("Active", true),
    BoolProperty("ResetOnEnemy", true),
    BoolProperty("ResetOnCapture", true),
    TextProperty("Team", 0x2000),
    LongProperty("SpeedReduction", 10.0f),
    TextProperty("CaptureObjective", 0x2000),
    TextProperty("CaptureTrigger", 0x2000),
    TextProperty("CantCaptureTrigger", 0x2000),
    TextProperty("DefendObjective", 0x2000),
    TextProperty("DefendTrigger", 0x2000),
    TextProperty("CantDefendTrigger", 0x2000),
    BoolProperty("MoveObjectToFloor", true),
    TextProperty("EquipmentId", 0x20000),
    TextProperty("PlaceHolder", 0x4000),
    LongProperty("Location", 0.0f, 0x60),
    BoolProperty("Random", true, 0x40),
    LongProperty("NumLocations", 1.0f, 0x40),
    VectorProperty("Position1", 0, 0, 0, 0x40),
    VectorProperty("Position2", 0, 0, 0, 0x40),
    VectorProperty("Position3", 0, 0, 0, 0x40),
    VectorProperty("Position4", 0, 0, 0, 0x40),
    VectorProperty("Position5", 0, 0, 0, 0x40),
    RotationProperty("Rotation1", 0x40),
    RotationProperty("Rotation2", 0x40),
    RotationProperty("Rotation3", 0x40),
    RotationProperty("Rotation4", 0x40),
    RotationProperty("Rotation5", 0x40),
};

// The order must follow the Link values of CaptureObject: one index picks the property name here,
// the name read from the level and the object found for it. Swapping two entries would fire the
// wrong link.
constexpr const char* kCaptureLinkProps[CaptureObject::LINK_COUNT] = {
    "CaptureObjective", "CaptureTrigger", "CantCaptureTrigger", "DefendObjective", "DefendTrigger", "CantDefendTrigger"};

// Hands the editor's request to the static method of ControlPoint. The first argument is dropped
// because the plugin is registered for this one class.
class ControlPointPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        return ControlPoint::ListStringChoices(propName, strings, count, maxStrings, maxLength);
    }
};

// Same bridge as ControlPointPlugin, for the equipment names of CaptureObject.
class CaptureObjectPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        return CaptureObject::ListStringChoices(propName, strings, count, maxStrings, maxLength);
    }
};

// Guards the arrays indexed by team id and the team bit shift. It also turns away -1, the value
// used for no team.
bool IsTeamIdInRange(int32_t id) { return id >= 0 && id < Team::kTeamSlots; }

// A link property left empty names no team.
bool Named(StringHandle name) { return name != nullptr && g_pEngine->GetHStringText(name)[0] != '\0'; }

}  // namespace

ClassDefinition g_ClassDef_ControlPoint =
    MakeClassDefinition<ControlPoint>("ControlPoint", &g_ClassDef_BaseVirtual, 0x10, g_ControlPointProps,
                                      &MakeEditorPlugin<ControlPointPlugin>);
ClassDefinition g_ClassDef_CaptureObject =
    MakeClassDefinition<CaptureObject>("CaptureObject", &g_ClassDef_BaseVirtual, 0x10, g_CaptureObjectProps,
                                       &MakeEditorPlugin<CaptureObjectPlugin>);

// ---------------------------------------------------------------------------
// ControlPoint

ControlPoint::~ControlPoint() {
    // The same five names are released at the start of OnPrecreate. A new text member has to be
    // added to both lists, or its string is left behind.
    for (StringHandle* text : {&m_hName, &m_hTrigger, &m_hAssignTeam, &m_hLockedTeam, &m_hObjective})
        Objective_FreeText(text);
}

void ControlPoint::OnPrecreate(ObjectCreateRecord* record) {
    // Old texts go before new ones are read, so running precreate again on the same object does
    // not lose the handles it already had.
    for (StringHandle* text : {&m_hName, &m_hTrigger, &m_hAssignTeam, &m_hLockedTeam, &m_hObjective})
        Objective_FreeText(text);
    m_hName = Objective_ReadText("Name");
    PropertyValue value;
    // The engine writes into this local and the member is set only on success, so a missing
    // property cannot wipe a default.
    bool flag = false;
    if (g_pEngine->GetPropBool("Active", &flag) == RESULT_OK) m_Active = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("Recapturable", &flag) == RESULT_OK) m_Recapturable = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("TriggerOnFirstUpdate", &flag) == RESULT_OK) m_TriggerOnFirstUpdate = flag ? 1 : 0;
    m_hTrigger = Objective_ReadText("Trigger");
    // Whole numbers saturate; a ratio that is no number keeps its default.
    if (g_pEngine->GetPropGeneric("CaptureCash", &value) == RESULT_OK) m_CaptureCash = UTIL_ClampToInt(value.number);
    if (g_pEngine->GetPropGeneric("HeldCash", &value) == RESULT_OK) m_HeldCash = UTIL_ClampToInt(value.number);
    if (g_pEngine->GetPropGeneric("HeldTime", &value) == RESULT_OK) m_HeldTime = UTIL_ClampToInt(value.number);
    ReadRealProp("RatioToCapture", &m_RatioToCapture);
    ReadRealProp("RatioToHold", &m_RatioToHold);
    m_hLockedTeam = Objective_ReadText("LockedTeam");
    m_hAssignTeam = Objective_ReadText("AssignTeam");
    m_hObjective = Objective_ReadText("Objective");

    // The comparison is exact and case-sensitive, and any other non-empty text means a volume:
    // "trigger" in small letters gives TYPE_VOLUME. A missing or empty text leaves m_Type as it
    // was.
    char type[200] = {};
    if (g_pEngine->GetPropString("Type", type, sizeof(type)) == RESULT_OK && type[0] != '\0') {
        if (std::strcmp(type, "TRIGGER") == 0) m_Type = TYPE_TRIGGER;
        else if (std::strcmp(type, "OBJECT") == 0) m_Type = TYPE_OBJECT;
        else m_Type = TYPE_VOLUME;
    }
    // Without a record there is nothing to shape, but the properties above have already been read.
    if (record == nullptr) return;
    // The object's own name takes the place of the record's filename, cut to 127 characters.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
    // A trigger point is no container: it reacts only to OnTrigger. The other two types carry the
    // container code that CaptureObject::OnUpdate looks for around its item.
    if (m_Type == TYPE_TRIGGER) {
        record->m_ObjectType = 0;
    } else {
        record->m_ObjectType = OBJTYPE_CONTAINER;
        record->m_ContainerCode = kContainerCode;
        record->m_Flags |= kPointContainerFlag;
    }
}

// Only the timer starts here. Links and team records wait for FirstUpdate, which an early trigger
// may run before the timer does.
void ControlPoint::OnInitialUpdate(uint32_t /*precreateBits*/) { g_pEngine->SetNextUpdate(m_hObject, kPointInterval); }

// A null team means that nobody owns the point. The receiver has to read the team object first and
// the task index second, in the order written here. Without a linked objective nothing is sent.
void ControlPoint::ReportOwner(uint8_t id, ObjectHandle team) {
    if (m_hObjectiveObject == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteObject(team);
    message->WriteDWord(static_cast<uint32_t>(m_TaskIndex));
    g_pEngine->SendToObject(message, id, m_hObject, m_hObjectiveObject, 0x80);
    message->Release();
}

// Links, the task, the team records, the assigned owner and the locked team.
void ControlPoint::FirstUpdate() {
    // Cleared before the work starts: the trigger fired further down can lead back into OnTrigger,
    // which would otherwise run the whole setup a second time.
    m_FirstUpdate = 0;
    m_hObjectiveObject = Objective_FindLinked("ControlPoint", m_hName, "Objective", m_hObjective);
    if (auto* objective = dynamic_cast<Objective*>(g_pEngine->HandleToObject(m_hObjectiveObject))) {
        m_TaskIndex = objective->ClaimTask(m_hName);
        // Its reports name no task the objective has, and are refused: the point never counts.
        if (m_TaskIndex < 0)
            g_pEngine->ConsolePrint("ControlPoint \"%s\": Objective \"%s\" has no task left for it",
                                    m_hName ? g_pEngine->GetHStringText(m_hName) : "",
                                    g_pEngine->GetHStringText(m_hObjective));
    }
    // The objective and the trigger are both looked up before the team loop, because an assigned
    // owner is reported and may fire the trigger from inside it.
    m_hTriggerObject = Objective_FindLinked("ControlPoint", m_hName, "Trigger", m_hTrigger);
    m_TeamCount = TeamMgr::GetTeamCount();
    for (int32_t slot = 0; slot < Team::kTeamSlots; ++slot) {
        Team* team = TeamMgr::GetTeam(slot);
        if (team == nullptr || !IsTeamIdInRange(team->GetTeamID())) continue;
        const int32_t id = team->GetTeamID();
        m_Teams[id] = TeamRecord();
        m_Teams[id].m_pTeam = team;
        // The assigned team becomes holder as well as owner, so the first count does not take it
        // for a newcomer. If RatioToHold is not 0 and none of its players are inside, that count
        // drops it again.
        if (Named(m_hAssignTeam) && g_pEngine->CompareHStrings(team->GetName(), m_hAssignTeam)) {
            m_Teams[id].m_Holder = 1;
            m_Owned = 1;
            m_OwnerTeamId = m_InitialOwnerTeamId = id;
            ReportOwner(kPointOwnerReportSilent, team->m_hObject);
            if (m_TriggerOnFirstUpdate && m_hTriggerObject) UTIL_TriggerObject(m_hObject, m_hTriggerObject);
        }
        if (Named(m_hLockedTeam) && g_pEngine->CompareHStrings(team->GetName(), m_hLockedTeam)) m_LockedTeamId = id;
    }
    // A team name that matches none of the level's teams leaves the point unowned or unlocked.
    const char* self = m_hName ? g_pEngine->GetHStringText(m_hName) : "";
    if (Named(m_hAssignTeam) && m_InitialOwnerTeamId == -1)
        g_pEngine->ConsolePrint("ControlPoint \"%s\": AssignTeam \"%s\" names no team", self,
                                g_pEngine->GetHStringText(m_hAssignTeam));
    if (Named(m_hLockedTeam) && m_LockedTeamId == -1)
        g_pEngine->ConsolePrint("ControlPoint \"%s\": LockedTeam \"%s\" names no team", self,
                                g_pEngine->GetHStringText(m_hLockedTeam));
}

void ControlPoint::OnUpdate() {
    if (m_FirstUpdate) FirstUpdate();
    if (!m_Active) return;  // a message 4 or 220 wakes the point
    // Once the round is decided everyone is frozen out of play: the holders
    // stand as they were, or the objective the round ended on would be
    // undone and announced as lost while the result is shown.
    if (m_Type == TYPE_VOLUME && !ScenarioMgr::IsRoundDecided()) CountPlayersInside();
    // Also set when the count has just made the point inactive. The next update then returns early
    // and sets no timer, which ends the polling.
    g_pEngine->SetNextUpdate(m_hObject, kPointInterval);
}

// Used by the volume count. A point that cannot be recaptured goes inactive here, so the first
// capture stands until a message wakes it.
void ControlPoint::Capture(int32_t teamId) {
    m_Owned = 1;
    m_OwnerTeamId = teamId;
    if (!m_Recapturable) m_Active = 0;
    Team* team = TeamMgr::GetTeam(teamId);
    ReportOwner(kPointOwnerReport, team ? team->m_hObject : nullptr);
}

// Only living human players and bots with a team count. The intelligence
// officer never stands in play: at the cameras his body is out of sight and
// out of reach, and following a team-mate he is where that one's eyes are.
void ControlPoint::CountPlayersInside() {
    Vector3 min;
    Vector3 max;
    UTIL_GetObjectExtents(m_hObject, &min, &max);
    // Indexed by team id, like m_Teams, and rebuilt from nothing on each pass.
    int32_t inside[Team::kTeamSlots] = {};
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        if (!aiWorldManager::IsInPlay(c) || !(c->GetClient() != nullptr || c->IsBot())) continue;
        Vector3 p;
        c->GetPosition(&p);
        // The player's position is tested as a single point, edges included. A body that merely
        // reaches into the box does not count.
        if (p.x < min.x || p.x > max.x || p.y < min.y || p.y > max.y || p.z < min.z || p.z > max.z) continue;
        if (IsTeamIdInRange(c->GetTeam())) ++inside[c->GetTeam()];
    }

    int32_t holders = 0;
    int32_t newcomer = -1;
    // Every team slot, not the first team-count ones: a level's TeamIDs may
    // leave a gap (0 and 2), and the team past it plays too.
    for (int32_t slot = 0; slot < Team::kTeamSlots; ++slot) {
        Team* team = TeamMgr::GetTeam(slot);
        if (team == nullptr || !IsTeamIdInRange(team->GetTeamID())) continue;
        const int32_t id = team->GetTeamID();
        TeamRecord& record = m_Teams[id];
        const int32_t count = inside[id];
        // Taking needs more than the share, holding needs at least the share. With 8 players and
        // both ratios at 0.5 the share is 4: five must be inside to take the point, and four are
        // enough to keep it. With RatioToCapture 0, one player takes it.
        const float players = static_cast<float>(team->GetPlayerCount());
        // A team with nobody inside loses its hold at once, however small the ratio. With
        // RatioToHold 0 this is skipped and the later test, 0 < 0, also fails, so a holder keeps
        // the point while away.
        if (count == 0 && m_RatioToHold != 0.0f) {
            record.m_Holder = 0;
            record.m_HoldTimer.Clear();
            continue;
        }
        // A share too large for a count needs more players than there are.
        const bool mayTake = count > UTIL_ClampToInt(players * m_RatioToCapture);
        if (record.m_Holder) {
            ++holders;
            if (count < UTIL_ClampToInt(players * m_RatioToHold)) {
                record.m_Holder = 0;
                record.m_HoldTimer.Clear();
            }
        } else if (mayTake) {
            // Marking the team as holder makes it a newcomer for this pass only. Without the mark
            // it would capture the point again at each count.
            record.m_Holder = 1;
            ++holders;
            newcomer = id;
        }
    }

    // Sent at every pass while no team holds, not only on the change, so the objective gets
    // repeats.
    if (holders == 0) {
        ReportOwner(kPointOwnerReport, nullptr);
    } else if (newcomer >= 0 && holders == 1) {
        // The newcomer is the sole holder and takes the point. With two holders the point is
        // contested, and a recapturable one keeps its owner.
        Capture(newcomer);
    } else if (newcomer >= 0 && !m_Recapturable && newcomer != m_OwnerTeamId) {
        // A one-time point goes to the newcomer even beside another holder. Example: team 0 is
        // assigned and RatioToHold is 0, then a player of team 1 enters. There are two holders,
        // the newcomer is 1 and the owner 0, so team 1 captures and the point goes inactive.
        Capture(newcomer);
    }
}

// A trigger before the first update (an object updated earlier in the same
// frame) sets the point up first: its locked team and target hold.
void ControlPoint::OnTrigger(ObjectHandle sender) {
    if (m_FirstUpdate) FirstUpdate();
    if (!m_Active || sender == nullptr) return;
    // A character takes the point for his team. The other accepted senders, handled further down,
    // only switch it between owned and not owned.
    if (UTIL_IsCharacter(sender)) {
        // A touch that comes once the round is decided (a hold finished by a
        // frozen player) would hand the round a winner after its end.
        if (ScenarioMgr::IsRoundDecided()) return;
        auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(sender));
        if (character == nullptr || !(character->GetClient() != nullptr || character->IsBot())) return;
        const int32_t team = character->GetTeam();
        // -1 means no lock, and any team may take the point.
        if (m_LockedTeamId != -1 && team != m_LockedTeamId) return;
        // A touch by the owning team ends here, so it neither reports again nor fires the linked
        // trigger twice.
        if (m_Owned && m_OwnerTeamId == team) return;
        m_Owned = 1;
        m_OwnerTeamId = team;
        if (!m_Recapturable) m_Active = 0;
        Team* owner = TeamMgr::GetTeam(team);
        ReportOwner(kPointOwnerReport, owner ? owner->m_hObject : nullptr);
        // Fired last, when owner, active state and report are settled, so a chain that leads back
        // to this point meets the new state.
        if (m_hTriggerObject) UTIL_TriggerObject(m_hObject, m_hTriggerObject);
        return;
    }
    if (!UTIL_IsExactClass(sender, "Sequencer") && !UTIL_IsExactClass(sender, "Objective")) return;
    // Each such trigger flips the state. With a locked team the first one on an unowned point
    // reports that team and the second reports no owner. Without a locked team, the flip to owned
    // sends no report, yet the linked trigger still fires.
    m_Owned = m_Owned ? 0 : 1;
    if (!m_Owned) {
        ReportOwner(kPointOwnerReport, nullptr);
    } else if (m_LockedTeamId != -1) {
        Team* locked = TeamMgr::GetTeam(m_LockedTeamId);
        ReportOwner(kPointOwnerReport, locked ? locked->m_hObject : nullptr);
    }
    if (m_hTriggerObject) UTIL_TriggerObject(m_hObject, m_hTriggerObject);
}

void ControlPoint::OnMessage(ObjectHandle /*sender*/, uint8_t id, EngineMessage* reader) {
    if (id == kPointActivate) {
        m_Active = 1;
        g_pEngine->SetNextUpdate(m_hObject, kPointInterval);
    } else if (id == MID_SET_ACTIVE) {
        // A message too short to hold the byte is dropped before the value is looked at, as a
        // value from an overrun read means nothing.
        const uint8_t value = reader->ReadByte();
        if (reader->IsOverrun()) return;
        // The sense is reversed from what one might expect: 0 wakes the point, 1 puts it to sleep,
        // and other values are ignored.
        if (value == 0) {
            // Only a sleeping point goes back to its first owner; one already active keeps the
            // present one. Without an assigned team the first owner is -1, which no team in range
            // equals, so any of them passes the same-owner check in OnTrigger. Message 4 wakes the
            // point without this reset.
            if (!m_Active) m_OwnerTeamId = m_InitialOwnerTeamId;
            m_Active = 1;
            g_pEngine->SetNextUpdate(m_hObject, kPointInterval);
        } else if (value == 1) {
            m_Active = 0;
        }
    }
}

uint32_t ControlPoint::ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                         uint32_t maxLength) {
    if (propName == nullptr || std::strcmp(propName, "Type") != 0 || strings == nullptr || count == nullptr) return 0;
    for (const char* type : {"VOLUME", "TRIGGER", "OBJECT"}) {
        // The count is a running total, so choices go in after those already listed. The list ends
        // at the limit or at the first missing buffer.
        if (*count >= maxStrings || strings[*count] == nullptr || maxLength == 0) break;
        std::snprintf(strings[(*count)++], maxLength, "%s", type);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// CaptureObject

CaptureObject::~CaptureObject() {
    for (StringHandle& name : m_hLinkNames) Objective_FreeText(&name);
    Objective_FreeText(&m_hName);
    Objective_FreeText(&m_hTeamName);
    // The item belongs to this object and goes with it. It may already have been removed, or the
    // engine may be gone at shutdown, so both are checked before the handle is used.
    if (m_hItem != nullptr && g_pEngine != nullptr && g_pEngine->HandleToObject(m_hItem) != nullptr)
        g_pEngine->RemoveObject(m_hItem);
    m_hItem = nullptr;
}

// "NumLocations" outside 1-5 would pick no listed location: it is cut to that range.
void CaptureObject::OnPrecreate(ObjectCreateRecord* /*record*/) {
    Objective_FreeText(&m_hName);
    Objective_FreeText(&m_hTeamName);
    m_hName = Objective_ReadText("Name");
    m_hTeamName = Objective_ReadText("Team");
    for (int32_t i = 0; i < LINK_COUNT; ++i) {
        Objective_FreeText(&m_hLinkNames[i]);
        m_hLinkNames[i] = Objective_ReadText(kCaptureLinkProps[i]);
    }
    PropertyValue value;
    if (g_pEngine->GetPropGeneric("Pos", &value) == RESULT_OK) m_HomePosition = value.vec;
    if (g_pEngine->GetPropGeneric("Rotation", &value) == RESULT_OK) m_HomeRotation = value.rot;
    bool flag = false;
    if (g_pEngine->GetPropBool("MoveObjectToFloor", &flag) == RESULT_OK) m_MoveObjectToFloor = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("ResetOnEnemy", &flag) == RESULT_OK) m_ResetOnEnemy = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("ResetOnCapture", &flag) == RESULT_OK) m_ResetOnCapture = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("Active", &flag) == RESULT_OK) m_Active = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("Random", &flag) == RESULT_OK) m_Random = flag ? 1 : 0;
    if (g_pEngine->GetPropGeneric("NumLocations", &value) == RESULT_OK) m_NumLocations = value.longValue;
    // Besides picking no listed place, a 0 would make the remainder in OnInitialUpdate divide by
    // zero. The cut turns 0 into 1 and 9 into 5.
    if (m_NumLocations < 1 || m_NumLocations > kMaxLocations) {
        const int32_t cut = std::clamp(m_NumLocations, 1, kMaxLocations);
        g_pEngine->ConsolePrint("CaptureObject \"%s\": NumLocations %d is outside 1-%d; %d used",
                                g_pEngine->GetHStringText(m_hName), m_NumLocations, kMaxLocations, cut);
        m_NumLocations = cut;
    }
    // Property names count from 1 and the arrays from 0: "Position1" fills m_Positions[0]. All
    // places are read, whatever NumLocations says.
    for (int32_t i = 0; i < kMaxLocations; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "Position%d", i + 1);
        if (g_pEngine->GetPropGeneric(name, &value) == RESULT_OK) m_Positions[i] = value.vec;
        std::snprintf(name, sizeof(name), "Rotation%d", i + 1);
        if (g_pEngine->GetPropGeneric(name, &value) == RESULT_OK) m_Rotations[i] = value.rot;
    }
    // A level that names no equipment (the property missing or left empty) gets the Cross.
    m_ItemId = ITEM_CROSS;
    char equipment[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString("EquipmentId", equipment, sizeof(equipment)) == RESULT_OK && equipment[0] != '\0') {
        // -1 stays if no row has the name, and OnInitialUpdate then sets no item id. Letter case
        // is ignored, and the first matching row wins.
        m_ItemId = -1;
        EquipmentTable::Bind();
        for (uint32_t row = 0; row < EquipmentTable::Count(); ++row) {
            if (strcasecmp(EquipmentTable::Get(row)->m_Name, equipment) == 0) {
                m_ItemId = static_cast<int32_t>(row + kItemFirstEquipmentId);
                break;
            }
        }
    }
}

void CaptureObject::OnInitialUpdate(uint32_t /*precreateBits*/) {
    ObjectCreateRecord record;
    record.m_Pos = m_HomePosition;
    record.m_Rotation = m_HomeRotation;
    if (m_Random) {
        // NumLocations 3 gives 0, 1 or 2, thus Position1 to Position3. Only the start is drawn:
        // m_HomePosition stays as read from the level, and SendHome goes there.
        const uint32_t location = UTIL_Random() % static_cast<uint32_t>(m_NumLocations);
        record.m_Pos = m_Positions[location];
        record.m_Rotation = m_Rotations[location];
    }
    ClassHandle cls = g_pEngine->GetClass("EquipItemServer");
    auto* item = cls ? dynamic_cast<EquipItemServer*>(g_pEngine->CreateObject(cls, &record)) : nullptr;
    // If the item could not be created, m_hItem stays unset and the first OnUpdate ends the
    // polling.
    if (item != nullptr) {
        m_hItem = item->m_hObject;
        g_pEngine->SetObjectPos(m_hItem, record.m_Pos);
        g_pEngine->SetObjectRotation(m_hItem, record.m_Rotation);
        if (m_ItemId >= 0) item->SetItemId(static_cast<uint32_t>(m_ItemId));
        if (m_MoveObjectToFloor) UTIL_MoveToFloor(m_hItem);
    }
    g_pEngine->SetNextUpdate(m_hObject, kCaptureFirstUpdate);
}

EquipItemServer* CaptureObject::GetItem() const { return EquipItemServer::FromHandle(m_hItem); }

Vector3 CaptureObject::GetItemPosition() const { return EquipItemServer::PositionOf(m_hItem); }

// At rest: an item brought back from a fall does not fall on.
void CaptureObject::SendHome() {
    g_pEngine->SetObjectPos(m_hItem, m_HomePosition);
    if (g_pEnginePhysics) g_pEnginePhysics->SetVelocity(m_hItem, Vector3());
    g_pEngine->SetObjectRotation(m_hItem, m_HomeRotation);
}

// A link that was left empty or not found has a null handle and is passed over, so callers fire
// links without asking first.
void CaptureObject::Trigger(Link link) {
    if (m_hLinks[link] != nullptr) UTIL_TriggerObject(m_hObject, m_hLinks[link]);
}

void CaptureObject::OnUpdate() {
    EquipItemServer* item = GetItem();
    if (item == nullptr) return;  // no item: no work
    if (m_FirstUpdate) {
        m_FirstUpdate = 0;
        m_TeamId = m_hTeamName ? FindTeam(g_pEngine->GetHStringText(m_hTeamName)) : -1;
        // Another kind of object under the name is said by the team lookup itself.
        if (Named(m_hTeamName) && Objective_FindNamed(m_hTeamName) == nullptr)
            g_pEngine->ConsolePrint("CaptureObject \"%s\": Team \"%s\" names no team",
                                    m_hName ? g_pEngine->GetHStringText(m_hName) : "", g_pEngine->GetHStringText(m_hTeamName));
        for (int32_t i = 0; i < LINK_COUNT; ++i)
            m_hLinks[i] = Objective_FindLinked("CaptureObject", m_hName, kCaptureLinkProps[i], m_hLinkNames[i]);
        // Example: table flags 0x13 and team 2 give 0x10 once the team bits are cleared, then 0x14
        // with bit 2 set. An object without a team leaves all four bits clear.
        uint32_t options = item->GetTableFlags() & ~kTeamBitsMask;
        if (IsTeamIdInRange(m_TeamId)) options |= 1u << m_TeamId;
        item->SetItem(item->GetItemId(), 1, options);
    }

    Vector3 position;
    g_pEngine->GetObjectPos(m_hItem, &position);
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(position, nullptr, &count);
    m_ContainerMask = 0;
    for (uint32_t i = 0; i < count && found[i] != nullptr; ++i) {
        uint16_t code = 0;
        g_pEngine->GetObjectTypeCode(found[i], &code);
        // A 32-bit value cannot be shifted by 32 or more, so higher codes are left out of the
        // mask. Code 5 sets 0x20.
        if (code < 32) m_ContainerMask |= 1u << code;
        if (code == ControlPoint::kContainerCode) {
            auto* point = dynamic_cast<ControlPoint*>(g_pEngine->HandleToObject(found[i]));
            // The point must be of the object type and locked to this object's team. -1 matches
            // -1, so an item without a team scores at a point without a lock.
            if (point == nullptr || point->GetType() != ControlPoint::TYPE_OBJECT || point->GetLockedTeamId() != m_TeamId)
                continue;
            // A sleeping point takes nothing. Both refusal links fire at each update for as long
            // as the item stays inside.
            if (!point->IsActive()) {
                Trigger(LINK_CANT_CAPTURE_TRIGGER);
                Trigger(LINK_CANT_DEFEND_TRIGGER);
                continue;
            }
            // Once the round is decided the item brought home wins nothing:
            // the carrier keeps it, and no rescue is logged or triggered.
            if (!m_Active || ScenarioMgr::IsRoundDecided()) continue;
            // Read before the item leaves his inventory. Null means that nobody carries it, and
            // the capture counts all the same.
            CharacterBase* holder = item->GetOwner();
            if (g_pServerLog) g_pServerLog->LogPlayerEvent(kEventRescued, holder);
            Objective_SendDone(m_hObject, m_hLinks[LINK_CAPTURE_OBJECTIVE], nullptr);
            Objective_SendWithObject(kCaptureLostReport, m_hObject, m_hLinks[LINK_DEFEND_OBJECTIVE], nullptr);
            if (holder != nullptr && holder->GetKind() == 0 && holder->GetInventory() != nullptr)
                holder->GetInventory()->RemoveItem(INV_OBJECTIVE_ITEM);
            Trigger(LINK_CAPTURE_TRIGGER);
            Trigger(LINK_DEFEND_TRIGGER);
            // One capture is enough: without this the item would score again at the next poll, or
            // at a second point overlapping this one in the same loop.
            m_Active = 0;
        } else if (code == kNoObjectiveItemCode) {
            // This container sends the item back and sets it on the floor, whatever
            // MoveObjectToFloor says.
            SendHome();
            UTIL_MoveToFloor(m_hItem);
        }
    }
    // An item in the sky or outside the world would be out of the players' reach, so it returns to
    // its home position.
    if (g_pEngineCommon->GetPointContent(position) == kCaptureContentSky || UTIL_IsOutsideWorldBox(position)) SendHome();
    // Polling goes on after a capture too, so an item that leaves the world is still brought back.
    g_pEngine->SetNextUpdate(m_hObject, kCaptureInterval);
}

uint32_t CaptureObject::ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                          uint32_t maxLength) {
    // Other properties are passed back as not handled. A 0 means handled, even when no name could
    // be added.
    if (propName == nullptr || std::strcmp(propName, "EquipmentId") != 0) return PLUGIN_NOT_HANDLED;
    if (strings == nullptr || count == nullptr || maxLength == 0) return 0;
    EquipmentTable::Bind();
    for (uint32_t row = 0; row < EquipmentTable::Count() && *count < maxStrings; ++row) {
        const EquipmentInfo* info = EquipmentTable::Get(row);
        // The editor offers only objective items, while OnPrecreate accepts the name of any row in
        // the table.
        if (info->m_Kind != ITEM_KIND_OBJECTIVE) continue;
        if (strings[*count] == nullptr) break;
        std::snprintf(strings[(*count)++], maxLength, "%s", info->m_Name);
    }
    return 0;
}
