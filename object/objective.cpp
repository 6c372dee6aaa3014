/*
 * Turns reports sent between level objects into the completion, failure or reopening of a scenario
 * goal. OnPrecreate reads the level's properties, OnInitialUpdate clears the task table, and
 * ResolveLinks turns names into objects on the first update or on an earlier message. After that
 * OnMessage drives everything: a report changes m_Done, m_Lost or a task's owner, TryComplete
 * judges those counts, and CompletionStep passes a completion on. Owner reports can also reach
 * BecomeIncomplete, which reopens the goal. Defend works from a timed update instead and feeds in
 * through the same done report.
 */
#include "object/objective.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/string_id_table.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/scenario_mgr.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint32_t kObjectiveReportFlags = 0x80;
constexpr uint32_t kObjectiveStateFlags = 0x81;
// Object message ids that OnMessage switches on, next to MID_SET_ACTIVE, so no value may equal
// that one. Done and Activate are also sent from here, to repliers, claimers and the next
// objective, so both ends change together.
constexpr uint8_t kReportDone = 0;
constexpr uint8_t kReportLost = 2;
constexpr uint8_t kReportOwner = 3;
constexpr uint8_t kReportActivate = 4;
constexpr uint8_t kReportLostQuietly = 5;
constexpr uint8_t kReportState = 8;
constexpr uint8_t kReportTaskState = 9;
constexpr uint8_t kReportOwnerSilently = 10;
// A lost report with this index names no task and only raises the count. It lies above kMaxTasks,
// so it can't be mistaken for a real slot.
constexpr uint8_t kNoTaskIndex = 255;
// Kept in Task::m_State, which is separate from the objective's own m_State and its completed and
// failed values.
constexpr uint32_t kTaskLostState = 4;
constexpr int32_t kEventObjective = 42;
constexpr float kObjectiveFirstUpdate = 0.1f;
constexpr float kDefendInterval = 0.1f;
constexpr float kDefendLastSecond = 1.0f;

// Indexed by Objective::Text, so the order must match that enum entry for entry. A name put in the
// wrong place would load its text into another field without any error.
constexpr const char* kObjectiveTextProps[Objective::TEXT_COUNT] = {
    "Filename",         "Skin",          "Team",          "Description",          "CompletedMessage",
    "IncompletedMessage", "CompletedSound", "SequencerCompleted", "SequencerActive", "SequencerIncomplete",
    "NextObjective",    "Name"};

// OnPrecreate reads these by literal name, so a renamed entry must be renamed there and, for a
// text, in kObjectiveTextProps as well. TasksToComplete has to be set in the level: with the
// default of 0, TryComplete fails an active objective the first time it runs.
PropertyDefinition g_ObjectiveProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    TextProperty("Team", 0x2000),
    TextProperty("Description", 0x40000),
    BoolProperty("Active", true),
    LongProperty("Tasks", 0.0f),
    LongProperty("TasksToComplete", 0.0f),
    BoolProperty("WinningObjective", false),
    BoolProperty("Completed", false),
    BoolProperty("SecondaryObjective", false),
    LongProperty("Cash", 0.0f),
    LongProperty("CashAward", 0.0f),
    TextProperty("CompletedMessage", 0x40000),
    TextProperty("IncompletedMessage", 0x40000),
    TextProperty("CompletedSound", 0x4000),
    TextProperty("SequencerCompleted", 0x2000),
    TextProperty("SequencerActive", 0x2000),
    TextProperty("SequencerIncomplete", 0x2000),
    TextProperty("NextObjective", 0x2000),
};

PropertyDefinition g_DefendProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    BoolProperty("Active", true),
    TextProperty("Objective", 0x2000),
    TextProperty("Team", 0x2000),
    TextProperty("TriggerActive", 0x2000),
};

class ObjectivePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        return Objective::ListStringChoices(propName, strings, count, maxStrings, maxLength);
    }
};

// Gives null both for no object and for an object that isn't a Team, so callers need only one
// test.
Team* TeamOf(ObjectHandle object) {
    return object ? dynamic_cast<Team*>(g_pEngine->HandleToObject(object)) : nullptr;
}

}  // namespace

ClassDefinition g_ClassDef_Objective = MakeClassDefinition<Objective>("Objective", &g_ClassDef_BaseVirtual, 0x10,
                                                                      g_ObjectiveProps,
                                                                      &MakeEditorPlugin<ObjectivePlugin>);
ClassDefinition g_ClassDef_Defend = MakeClassDefinition<Defend>("Defend", &g_ClassDef_BaseVirtual, 0x10, g_DefendProps);

// ---------------------------------------------------------------------------
// Shared by the reporters

void Objective_FreeText(StringHandle* text) {
    // The handle is cleared even when there is no engine to free it, so a second call does nothing
    // and a destructor can run after the engine pointer is gone.
    if (*text != nullptr && g_pEngine != nullptr) g_pEngine->FreeHString(*text);
    *text = nullptr;
}

ObjectHandle Objective_FindNamed(StringHandle name) {
    return name ? UTIL_FindObjectByName(g_pEngine->GetHStringText(name)) : nullptr;
}

namespace {

// Turns a missing name into an empty text, which lets the finders below test the first character
// without a null check.
const char* LinkText(StringHandle name) { return name ? g_pEngine->GetHStringText(name) : ""; }

void SayUnresolved(const char* owner, StringHandle self, const char* property, StringHandle name, const char* what) {
    g_pEngine->ConsolePrint("%s \"%s\": %s \"%s\" names no %s", owner, LinkText(self), property, LinkText(name), what);
}

}  // namespace

ObjectHandle Objective_FindLinked(const char* owner, StringHandle self, const char* property, StringHandle name) {
    ObjectHandle object = Objective_FindNamed(name);
    // A link left blank is a valid choice and stays quiet; only a name that was given and matches
    // nothing is reported.
    if (object == nullptr && LinkText(name)[0] != '\0') SayUnresolved(owner, self, property, name, "object");
    return object;
}

Team* Objective_FindTeam(const char* owner, StringHandle self, const char* property, StringHandle name) {
    Team* team = TeamOf(Objective_FindNamed(name));
    if (team == nullptr && LinkText(name)[0] != '\0') SayUnresolved(owner, self, property, name, "team");
    return team;
}

StringHandle Objective_ReadText(const char* property) {
    PropertyValue value;
    // The caller owns the string made here and gives it back with Objective_FreeText.
    if (g_pEngine->GetPropGeneric(property, &value) != RESULT_OK) return nullptr;
    return g_pEngine->CreateHString(value.text);
}

void Objective_SendWithObject(uint8_t id, ObjectHandle sender, ObjectHandle target, ObjectHandle payload) {
    // Lets callers hand over the result of a name lookup directly: a name that found nothing just
    // sends nothing.
    if (target == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    // The object is written even when it is null, so the message isn't empty. An objective's done
    // case tells the two apart by size, though both end up crediting its own team.
    message->WriteObject(payload);
    g_pEngine->SendToObject(message, id, sender, target, kObjectiveReportFlags);
    message->Release();
}

void Objective_SendDone(ObjectHandle sender, ObjectHandle objective, ObjectHandle character) {
    Objective_SendWithObject(kReportDone, sender, objective, character);
}

// ---------------------------------------------------------------------------
// Objective

Objective::~Objective() {
    // Task keys aren't freed here, because ClaimTask stores the claimer's handle without copying
    // it.
    for (StringHandle& text : m_hTexts) Objective_FreeText(&text);
    Objective_FreeText(&m_hCompletingTeamName);
}

const char* Objective::GetText(Text text) const {
    return text >= 0 && text < TEXT_COUNT && m_hTexts[text] ? g_pEngine->GetHStringText(m_hTexts[text]) : "";
}

// A task count outside 0-64 is cut to that range before it sizes the table.
void Objective::OnPrecreate(ObjectCreateRecord* /*record*/) {
    for (int32_t i = 0; i < TEXT_COUNT; ++i) {
        // Frees the earlier string first, so running this again on the same object doesn't leak.
        // The loop also loads the name that the console messages below print.
        Objective_FreeText(&m_hTexts[i]);
        m_hTexts[i] = Objective_ReadText(kObjectiveTextProps[i]);
    }
    PropertyValue value;
    bool flag = false;
    // Each value is stored only when its read succeeds; a property that is absent leaves the
    // member's default in place.
    if (g_pEngine->GetPropBool("Active", &flag) == RESULT_OK) m_Active = flag ? 1 : 0;
    if (g_pEngine->GetPropGeneric("Tasks", &value) == RESULT_OK) m_Tasks = value.longValue;
    if (g_pEngine->GetPropGeneric("TasksToComplete", &value) == RESULT_OK) m_TasksToComplete = value.longValue;
    if (g_pEngine->GetPropBool("WinningObjective", &flag) == RESULT_OK) m_WinningObjective = flag ? 1 : 0;
    if (g_pEngine->GetPropBool("SecondaryObjective", &flag) == RESULT_OK) m_SecondaryObjective = flag ? 1 : 0;
    if (g_pEngine->GetPropGeneric("Cash", &value) == RESULT_OK) m_Cash = value.longValue;
    if (g_pEngine->GetPropGeneric("CashAward", &value) == RESULT_OK) m_CashAward = value.longValue;
    if (m_Tasks < 0 || m_Tasks > kMaxTasks) {
        const int32_t cut = std::clamp(m_Tasks, 0, kMaxTasks);
        g_pEngine->ConsolePrint("Objective \"%s\": Tasks %d is outside 0-%d; %d used", GetText(TEXT_NAME), m_Tasks,
                                kMaxTasks, cut);
        // The cast in TaskAt and every walk over m_TaskTable rely on this range: a negative count
        // would become a huge unsigned bound, and one above 64 would run past the array.
        m_Tasks = cut;
    }
    // Kept as read, but said: such a need is never met and the objective can only fail.
    if (m_TasksToComplete < 0 || m_TasksToComplete > m_Tasks)
        g_pEngine->ConsolePrint("Objective \"%s\": TasksToComplete %d is outside 0-%d (its Tasks); it cannot complete",
                                GetText(TEXT_NAME), m_TasksToComplete, m_Tasks);
    m_Id = ScenarioMgr::TakeNextObjectiveId();
}

void Objective::OnInitialUpdate(uint32_t /*precreateBits*/) {
    if (m_Active) m_State = 1;
    // Clears all 64 slots, not just the first m_Tasks. Keys and owners go too, so a claim or owner
    // report made before this point is lost.
    for (int32_t i = 0; i < kMaxTasks; ++i) {
        m_TaskTable[i] = Task();
        m_TaskTable[i].m_Index = i;
    }
    g_pEngine->SetNextUpdate(m_hObject, kObjectiveFirstUpdate);
}

void Objective::ResolveLinks() {
    // Marks the lookup as done for OnMessage. OnUpdate doesn't test the flag, so links looked up
    // early by a message are looked up again on the first update, when objects that didn't exist
    // before can be found; a bad name may then be printed twice.
    m_LinksResolved = 1;
    m_TeamCount = TeamMgr::GetTeamCount();
    const StringHandle self = m_hTexts[TEXT_NAME];
    m_pTeam = Objective_FindTeam("Objective", self, "Team", m_hTexts[TEXT_TEAM]);
    m_hSequencerCompleted =
        Objective_FindLinked("Objective", self, "SequencerCompleted", m_hTexts[TEXT_SEQUENCER_COMPLETED]);
    m_hSequencerActive = Objective_FindLinked("Objective", self, "SequencerActive", m_hTexts[TEXT_SEQUENCER_ACTIVE]);
    m_hSequencerIncomplete =
        Objective_FindLinked("Objective", self, "SequencerIncomplete", m_hTexts[TEXT_SEQUENCER_INCOMPLETE]);
    // Looked up again at each completion; said once here.
    Objective_FindLinked("Objective", self, "NextObjective", m_hTexts[TEXT_NEXT_OBJECTIVE]);
}

// Resolves the links once, then lives on by its messages alone.
void Objective::OnUpdate() {
    ResolveLinks();
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

const Objective::Task* Objective::GetTask(int32_t index) const {
    return index >= 0 && index < m_Tasks ? &m_TaskTable[index] : nullptr;
}

Objective::Task* Objective::TaskAt(uint32_t index) {
    // The unsigned compare needs no test for negatives: an owner report's index of 0xFFFFFFFF is
    // simply too large.
    return index < static_cast<uint32_t>(m_Tasks) ? &m_TaskTable[index] : nullptr;
}

int32_t Objective::ClaimTask(StringHandle key) {
    for (int32_t i = 0; i < m_Tasks; ++i) {
        Task& task = m_TaskTable[i];
        // Slots fill from the front and keep their key, so reaching a free one proves that the key
        // has no slot further on. A null key is given the index but leaves the slot free for the
        // next caller.
        if (task.m_hKey == nullptr) {
            task.m_hKey = key;
            return i;
        }
        // Handles are compared, not text: two strings with equal text take two slots. The claimer
        // must keep its string alive, because activation reads the text through this handle.
        if (task.m_hKey == key) return i;
    }
    return -1;
}

// Arithmetic on the counts is unsigned: lost tasks lower both the total and the need.
void Objective::TryComplete(Actor* player, Team* team) {
    // Completed and failed are both final here; only BecomeIncomplete leads back. Reports that
    // arrive while inactive have already raised the counts, but nothing is decided until a later
    // call finds the objective active.
    if (m_State == kStateCompleted || m_State == kStateFailed || !m_Active) return;
    const uint32_t toComplete = static_cast<uint32_t>(m_TasksToComplete);
    const uint32_t remaining = static_cast<uint32_t>(m_Tasks) - m_Lost;
    const uint32_t needed = toComplete - m_Lost;
    bool fail = false;
    // The objective stays open until every task that isn't lost has been done, even when the need
    // is already met. With 3 tasks, a need of 2 and 1 lost, remaining is 2 and needed is 1: one
    // done waits, two done completes. A need of 0 fails at once.
    if (m_Done < remaining) {
        if (toComplete != 0) return;
        fail = true;
    } else {
        // Fails when the losses use up the whole need or too few tasks were done. With 3 tasks, a
        // need of 2 and 3 lost, needed wraps from -1 to 0xFFFFFFFF, so no count of done tasks can
        // reach it.
        fail = toComplete == m_Lost || m_Done < needed;
    }
    if (fail) {
        m_State = kStateFailed;
        m_Completed = 0;
        return;
    }
    // Applies only when both teams are known, so a report without a team passes. The refusal
    // leaves the state and the counts as they are, and a later report can still complete the
    // objective.
    if (m_pTeam != nullptr && team != nullptr && m_pTeam->GetTeamID() != team->GetTeamID()) return;
    // A round has one winner: once a team has won it, no other team's winning
    // objective completes until the round resets.
    if (m_WinningObjective && team != nullptr && TeamMgr::AnotherTeamWon(team)) return;
    // Play has ended: the players are frozen (a defuse under way let go) and
    // the result is due or shown. A blast set off before then (a planted
    // bomb's fuse) wins nothing now. The held hostages' report, made with the
    // result, comes after the end delay and before the pause.
    if (m_WinningObjective && (ScenarioMgr::IsEndDelay() || ScenarioMgr::IsRoundOver())) return;
    m_State = kStateCompleted;
    m_Active = 0;
    m_Completed = 1;
    if (team != nullptr) {
        m_CompletingTeamId = team->GetTeamID();
        if (m_WinningObjective) {
            team->SetWon(1);
            // Remembers whose won flag was set, so that BecomeIncomplete can take back exactly
            // that one.
            m_WonTeamId = team->GetTeamID();
        }
    }
    const char* description = GetText(TEXT_DESCRIPTION);
    if (player != nullptr) {
        if (g_pServerLog) g_pServerLog->LogPlayerTextEvent(kEventObjective, player, description);
        // The award is paid only when a player is named; a completion credited to a team alone
        // pays nobody.
        player->AddCash(m_CashAward);
    } else if (g_pServerLog) {
        // As the player's line writes it: its own double quotes as single ones.
        std::string quotable = description ? description : "";
        std::replace(quotable.begin(), quotable.end(), '"', '\'');
        g_pServerLog->Print("\"UNKNOWN PERSON<>\" completed objective \"%s\"\n", quotable.c_str());
    }
    // An objective driven by owners can complete again after being reopened, so the earlier name
    // is released before the new copy is stored.
    Objective_FreeText(&m_hCompletingTeamName);
    if (team != nullptr) m_hCompletingTeamName = g_pEngine->CopyHString(team->GetName());
}

void Objective::Broadcast(uint8_t announce) { SendStateTo(nullptr, announce); }

void Objective::SendState(ClientHandle client, uint8_t announce) {
    // A null client means a broadcast in SendStateTo, so without this test a missing client would
    // send the state to everyone.
    if (client != nullptr) SendStateTo(client, announce);
}

// The client state, the id, the completing team's low byte and the announce byte.
void Objective::SendStateTo(ClientHandle client, uint8_t announce) {
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(m_ClientState);
    message->WriteByte(m_Id);
    // With no completing team the id is -1, which goes out as 255.
    message->WriteByte(static_cast<uint8_t>(m_CompletingTeamId));
    message->WriteByte(announce);
    SendServerMessage(message, MID_OBJECTIVE_STATE, client, kObjectiveStateFlags);
}

void Objective::SendToNamed(uint8_t id, const char* name) {
    if (name == nullptr || name[0] == '\0') return;
    Objective_SendWithObject(id, m_hObject, UTIL_FindObjectByName(name), nullptr);
}

// A completed objective repeats this step on every later report.
void Objective::CompletionStep(ObjectHandle sender, uint8_t announce) {
    if (m_State != kStateCompleted) return;
    // The reply uses the same id as a done report but carries a null object.
    if (sender != nullptr) Objective_SendWithObject(kReportDone, m_hObject, sender, nullptr);
    if (m_hSequencerCompleted) UTIL_TriggerObject(m_hObject, m_hSequencerCompleted);
    SendToNamed(kReportActivate, GetText(TEXT_NEXT_OBJECTIVE));
    m_ClientState = kClientCompleted;
    Broadcast(announce);
}

// While play runs (the completion and the undoing in one frame, before the
// round's update ended play on it) the win goes with the completion, unless
// another completed winning objective holds it; a round that ended on it keeps it.
void Objective::BecomeIncomplete(uint8_t announce) {
    if (m_WonTeamId != -1 && !ScenarioMgr::IsEndDelay() && !ScenarioMgr::IsRoundOver() &&
        !ScenarioMgr::IsWonByAnotherObjective(m_WonTeamId, this)) {
        // GetTeam may find no team, in which case there is no flag to clear.
        if (Team* team = TeamMgr::GetTeam(m_WonTeamId)) team->SetWon(0);
    }
    // Forgotten even when the win was kept, so a later reopening can't clear a flag that this
    // completion no longer stands for.
    m_WonTeamId = -1;
    m_CompletingTeamId = -1;
    m_State = 1;
    // Completion switched the objective off; unless it is active again, TryComplete and
    // OnOwnerChange would ignore every later report.
    m_Active = 1;
    if (m_hSequencerIncomplete) UTIL_TriggerObject(m_hObject, m_hSequencerIncomplete);
    m_ClientState = kClientIncomplete;
    Broadcast(announce);
}

// Every report reads its fields first; one naming a task the table lacks changes nothing.
// A report can come before the first update (a point handed to a team at the
// start and listed earlier in the level): the links are looked up then, so the
// own team already refuses another team's completion.
void Objective::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    if (!m_LinksResolved) ResolveLinks();
    switch (id) {
        case kReportDone: {
            // An empty report (a lesson target's) names nobody: the objective's own team.
            const bool empty = reader->GetSize() == 0;
            // An empty message is never read, because reading past its end would count as an
            // overrun and the report would be dropped.
            ObjectHandle object = empty ? nullptr : reader->ReadObject();
            if (!empty && reader->IsOverrun()) return;
            Actor* player = object ? dynamic_cast<Actor*>(g_pEngine->HandleToObject(object)) : nullptr;
            // A named player credits their current team; with no player, the objective's own team
            // gets the credit, which is null if the level names none.
            Team* team = player ? TeamMgr::GetTeam(player->GetTeam()) : m_pTeam;
            ++m_Done;
            TryComplete(player, team);
            break;
        }
        case kReportLost: {
            const uint8_t index = reader->ReadByte();
            ObjectHandle object = reader->ReadObject();
            if (reader->IsOverrun()) return;
            Task* task = index != kNoTaskIndex ? TaskAt(index) : nullptr;
            // Checked before the count goes up, so a report with a bad index can't push the
            // objective towards failure.
            if (index != kNoTaskIndex && task == nullptr) return;
            Actor* player = object ? dynamic_cast<Actor*>(g_pEngine->HandleToObject(object)) : nullptr;
            ++m_Lost;
            if (task != nullptr) {
                task->m_State = kTaskLostState;
                // Thirty characters and the terminator exactly fill the 31-byte m_Character.
                if (player) std::snprintf(task->m_Character, sizeof(task->m_Character), "%.30s", player->GetName());
            }
            // A loss that leaves every other task done completes the objective
            // for its own team: the character named lost the task, and another
            // team's completion would be refused, leaving it open for good.
            if (m_pTeam != nullptr)
                TryComplete(nullptr, m_pTeam);
            else
                TryComplete(player, player ? TeamMgr::GetTeam(player->GetTeam()) : nullptr);
            break;
        }
        case kReportOwner:
        case kReportOwnerSilently: OnOwnerChange(reader, id, sender); return;
        case kReportActivate: {
            // Returning here also skips CompletionStep, which would answer the activating object
            // with a done report and set off the triggers again.
            if (m_State == kStateCompleted) return;
            m_Active = 1;
            // Passes the activation on to the objects that claimed a task, found by the text of
            // their keys; unclaimed slots are skipped.
            for (int32_t i = 0; i < m_Tasks; ++i)
                if (m_TaskTable[i].m_hKey) SendToNamed(kReportActivate, g_pEngine->GetHStringText(m_TaskTable[i].m_hKey));
            if (m_hSequencerActive) UTIL_TriggerObject(m_hObject, m_hSequencerActive);
            break;
        }
        case kReportLostQuietly:
            ++m_Lost;
            // With no player or team, the own-team and winner checks are passed over, no won flag
            // is set and m_CompletingTeamId stays as it was.
            TryComplete(nullptr, nullptr);
            break;
        case kReportState:
            reader->ReadFloat();
            // The float is read only to check that the report is whole; its value isn't kept. A
            // completed objective still repeats its completion step afterwards.
            if (reader->IsOverrun()) return;
            break;
        case kReportTaskState: {
            const uint8_t index = reader->ReadByte();
            const uint8_t value = reader->ReadByte();
            if (reader->IsOverrun()) return;
            Task* task = TaskAt(index);
            if (task == nullptr) return;
            task->m_State = value;
            break;
        }
        case MID_SET_ACTIVE: {
            const uint8_t value = reader->ReadByte();
            if (reader->IsOverrun()) return;
            // The byte runs opposite to the flag: 0 activates, 1 deactivates, and other values
            // change nothing. The return keeps a completed objective from repeating its completion
            // step.
            if (value == 0) m_Active = 1;
            if (value == 1) m_Active = 0;
            return;
        }
        default: break;
    }
    CompletionStep(sender, 1);
}

void Objective::OnOwnerChange(EngineMessage* reader, uint8_t id, ObjectHandle sender) {
    // While inactive, the change isn't even recorded in the table, so the task keeps the owner it
    // had before.
    if (!m_Active) return;
    ObjectHandle object = reader->ReadObject();
    const uint32_t index = reader->ReadDWord();
    if (reader->IsOverrun()) return;
    Task* task = TaskAt(index);
    if (task == nullptr) return;
    const uint8_t announce = id == kReportOwnerSilently ? 0 : 1;
    if (object == nullptr) {
        // No object means the task is now held by nobody. Clearing m_CompletingTeamId as well is
        // what lets the last part of this method reopen a completed objective.
        task->m_OwnerTeamId = -1;
        task->m_pOwner = nullptr;
        m_CompletingTeamId = -1;
    } else {
        task->m_pOwner = TeamOf(object);
        task->m_OwnerTeamId = task->m_pOwner ? task->m_pOwner->GetTeamID() : -1;
    }

    // Counted afresh from the table rather than added to, since tasks can go back and forth
    // between teams.
    m_Done = 0;
    int32_t leader = -1;
    int32_t owned[Team::kTeamSlots] = {};
    for (int32_t i = 0; i < m_Tasks; ++i) {
        const Task& walked = m_TaskTable[i];
        // Skips tasks without an owner and keeps the id inside the owned array.
        if (walked.m_OwnerTeamId < 0 || walked.m_OwnerTeamId >= Team::kTeamSlots) continue;
        const int32_t count = ++owned[walked.m_OwnerTeamId];
        // The first team in table order to reach the need leads. With 2 tasks and a need of 2,
        // owners 1 and 1 give m_Done 2 and leader 1, while owners 0 and 1 match nothing and leave
        // m_Done 0 and leader -1.
        if (count != m_TasksToComplete) continue;
        m_Done = static_cast<uint32_t>(count);
        // The same team still holds enough, so the triggers and the broadcast aren't repeated. The
        // silent report goes on and sends the state again with announce 0.
        if (m_State == kStateCompleted && id == kReportOwner && m_CompletingTeamId == walked.m_OwnerTeamId) return;
        TryComplete(nullptr, walked.m_pOwner);
        // TryComplete switches a completed objective off, and the test at the top would then
        // ignore the next owner change. Switching it on again keeps the objective open to being
        // lost.
        m_Active = 1;
        leader = walked.m_OwnerTeamId;
        break;
    }

    // Without an own team, whichever team leads may complete it, and a completion is never undone
    // here.
    if (m_pTeam == nullptr) {
        CompletionStep(sender, announce);
        return;
    }
    const bool completed = m_State == kStateCompleted;
    const bool enough = m_Done >= static_cast<uint32_t>(m_TasksToComplete);
    // Another team has reached the need. With 1 task and a need of 1, held by own team 0, a change
    // to team 1 gives leader 1 and m_Done 1, and the objective reopens.
    if (completed && leader != m_pTeam->GetTeamID() && enough) {
        BecomeIncomplete(announce);
    } else if (m_CompletingTeamId == -1 && completed && !enough) {
        BecomeIncomplete(announce);
    } else if (enough) {
        CompletionStep(sender, announce);
    }
}

uint32_t Objective::ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength) {
    if (propName == nullptr) return PLUGIN_NOT_HANDLED;
    const bool description = strcasecmp(propName, "Description") == 0;
    const bool message = strcasecmp(propName, "CompletedMessage") == 0 || strcasecmp(propName, "IncompletedMessage") == 0;
    // The message properties are offered every row of the string table, while Description is
    // offered only names that begin with the 13 characters of IDS_OBJECTIVE.
    if (!description && !message) return PLUGIN_NOT_HANDLED;
    if (strings == nullptr || count == nullptr || maxLength == 0) return 0;
    *count = 0;
    for (int i = 0; i < StringIdTable::Count() && *count < maxStrings; ++i) {
        const char* name = StringIdTable::Rows()[i].name;
        if (description && std::strncmp(name, "IDS_OBJECTIVE", 13) != 0) continue;
        // The caller supplies the buffers, each maxLength bytes long; a null entry ends the list
        // early, and longer names are cut to fit.
        if (strings[*count] == nullptr) break;
        std::snprintf(strings[(*count)++], maxLength, "%s", name);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Defend

Defend::~Defend() {
    Objective_FreeText(&m_hName);
    Objective_FreeText(&m_hTeam);
    Objective_FreeText(&m_hTriggerActive);
    Objective_FreeText(&m_hObjective);
}

void Defend::OnPrecreate(ObjectCreateRecord* /*record*/) {
    Objective_FreeText(&m_hName);
    Objective_FreeText(&m_hTeam);
    Objective_FreeText(&m_hTriggerActive);
    Objective_FreeText(&m_hObjective);
    m_hName = Objective_ReadText("Name");
    m_hTeam = Objective_ReadText("Team");
    bool active = true;
    if (g_pEngine->GetPropBool("Active", &active) == RESULT_OK) m_Active = active ? 1 : 0;
    m_hTriggerActive = Objective_ReadText("TriggerActive");
    m_hObjective = Objective_ReadText("Objective");
}

void Defend::OnInitialUpdate(uint32_t /*precreateBits*/) {
    // OnUpdate is what schedules the next update, so a Defend that starts inactive never begins
    // the cycle by itself.
    if (m_Active) g_pEngine->SetNextUpdate(m_hObject, kDefendInterval);
}

// With at most a second of the round left the defended objective is done,
// unless the round is already decided: a win in the round's last second,
// earlier in the same frame or during the end delay, would otherwise be
// followed by a second winner.
void Defend::OnUpdate() {
    // The name is checked on the first update only to report a bad link; the object found isn't
    // kept, and the report below looks it up again.
    if (!m_LinkChecked) {
        m_LinkChecked = 1;
        Objective_FindLinked("Defend", m_hName, "Objective", m_hObjective);
    }
    float interval = kDefendInterval;
    if (m_Active && ScenarioMgr::IsRoundRunning() && !ScenarioMgr::IsRoundDecided()) {
        const GameTimer& timer = ScenarioMgr::Get();
        // Checked every tenth of a second, so the report goes out shortly after the limit: 1.05
        // seconds left still waits, 0.95 sends.
        if (timer.HasRunOut() || timer.GetSecondsLeft() <= kDefendLastSecond) {
            // The null character makes the objective credit its own team, so that team gets the
            // completion.
            Objective_SendDone(m_hObject, Objective_FindNamed(m_hObjective), nullptr);
            // Every done report raises the objective's m_Done, so the 0.1 second repeat is dropped
            // once one has been sent.
            interval = 0.0f;
        }
    }
    g_pEngine->SetNextUpdate(m_hObject, interval);
}
