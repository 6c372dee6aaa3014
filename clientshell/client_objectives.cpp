/*
 * Builds the client's list of objectives from world objects, then walks, resolves, resets and
 * frees them. AddFromWorldObject reads the properties of the object the world reader is at and
 * appends one entry; ResolveTeams later turns the stored team names into indexes. The static list
 * owns the entries with their strings and task arrays, and a shared cursor points at one of its
 * nodes, so Reset and Clear both free through FreeAll. Reset also restarts the ids, which Clear
 * leaves running.
 */
#include "clientshell/client_objectives.h"

#include <initializer_list>
#include <new>

#include "clientshell/seam_trace.h"
#include "common/client_team_seam.h"
#include "common/engine_binding.h"
#include "common/util.h"
#include "common/world_object_reader.h"

namespace {

// Gives -1 for a null name and while no team table is set, so a lookup made too early has to be
// repeated.
int32_t TeamIndexOf(StringHandle name) {
    return name && g_pClientTeamNames ? g_pClientTeamNames->FindTeamByName(name) : -1;
}

void FreeString(StringHandle* handle) {
    if (*handle) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

// A string handle added to ClientObjective must be listed here too, or it leaks. Null handles and
// a null task array are fine, so a half-filled objective can be passed.
void FreeObjective(ClientObjective* objective) {
    for (StringHandle* handle : {&objective->m_hTeamName, &objective->m_hName, &objective->m_hDescription,
                                 &objective->m_hCompletedMessage, &objective->m_hCompletedSound,
                                 &objective->m_hIncompletedMessage})
        FreeString(handle);
    delete[] objective->m_pTaskData;
    delete objective;
}

// A non-empty text property taken as a string id name and loaded as its string.
StringHandle LoadTextProperty(const char* name) {
    PropertyValue value;
    if (WorldObjectReader::GetProperty(name, &value) != RESULT_OK || value.text[0] == '\0') return nullptr;
    return UTIL_LoadString(value.text);
}

}  // namespace

// The list owns its objectives, so dropping them frees them.
void ClientObjectiveList::FreeAll() {
    for (LinkedListNode* node = s_List.m_pHead; node; node = node->m_pNext)
        FreeObjective(static_cast<ClientObjective*>(node->m_pData));
    s_List.RemoveAll();
    // GetNext reads through the cursor, so it must not keep pointing at a removed node.
    s_pCursor = nullptr;
}

void ClientObjectiveList::Reset() {
    FreeAll();
    s_Current = -1;
    s_NextId = 0;
}

void ClientObjectiveList::Clear() {
    ClientSeamTrace("ClientObjectiveList::Clear");
    FreeAll();
}

void ClientObjectiveList::AddFromWorldObject() {
    auto* objective = new (std::nothrow) ClientObjective();
    if (!objective) return;
    PropertyValue value;
    // A property the object lacks leaves the member at its default.
    if (WorldObjectReader::GetProperty("Name", &value) == RESULT_OK) objective->m_hName = g_pEngine->CreateHString(value.text);
    if (WorldObjectReader::GetProperty("Team", &value) == RESULT_OK)
        objective->m_hTeamName = g_pEngine->CreateHString(value.text);
    if (WorldObjectReader::GetProperty("Active", &value) == RESULT_OK) objective->m_Active = value.boolValue ? 1 : 0;
    // The task count sizes the task array: held to 0-255.
    if (WorldObjectReader::GetProperty("Tasks", &value) == RESULT_OK)
        objective->m_Tasks = value.longValue < 0 ? 0 : value.longValue > ClientObjective::kMaxTasks ? ClientObjective::kMaxTasks : value.longValue;
    if (WorldObjectReader::GetProperty("TasksToComplete", &value) == RESULT_OK) objective->m_TasksToComplete = value.longValue;
    objective->m_hDescription = LoadTextProperty("Description");
    objective->m_hCompletedMessage = LoadTextProperty("CompletedMessage");
    objective->m_hIncompletedMessage = LoadTextProperty("IncompletedMessage");
    objective->m_hCompletedSound = LoadTextProperty("CompletedSound");
    if (WorldObjectReader::GetProperty("SecondaryObjective", &value) == RESULT_OK)
        objective->m_Secondary = value.boolValue ? 1 : 0;
    // Completed for its team only, as a round reset leaves it.
    if (WorldObjectReader::GetProperty("Completed", &value) == RESULT_OK && value.boolValue)
        objective->m_CompletedFor = objective->m_InitialCompletedFor = TeamIndexOf(objective->m_hTeamName);
    // The name's text is copied into a string of its own; sharing the handle would make
    // FreeObjective free it twice.
    if (!objective->m_hDescription && objective->m_hName)
        objective->m_hDescription = g_pEngine->CreateHString(g_pEngine->GetHStringText(objective->m_hName));
    objective->m_Id = s_NextId++;
    // The trailing parentheses zero the array: 3 tasks give 108 zero bytes, and the upper limit of
    // 255 gives 9180. When memory runs out the pointer is null although m_Tasks is above 0, so a
    // reader must test the pointer.
    if (objective->m_Tasks > 0)
        objective->m_pTaskData = new (std::nothrow) uint8_t[static_cast<size_t>(objective->m_Tasks) * ClientObjective::kTaskBytes]();
    // Appending at the tail keeps the list in id order. A failed insert has already used up its
    // id, which leaves a gap.
    LinkedListNode* node = s_List.InsertAfter(s_List.m_pTail);
    if (!node) {
        FreeObjective(objective);
        return;
    }
    node->m_pData = objective;
}

void ClientObjectiveList::ResolveTeams() {
    for (LinkedListNode* node = s_List.m_pHead; node; node = node->m_pNext) {
        auto* objective = static_cast<ClientObjective*>(node->m_pData);
        objective->m_TeamIndex = TeamIndexOf(objective->m_hTeamName);
    }
}

// Puts back the round's progress only: names, texts, team indexes, the active flag and the task
// bytes stay as they are.
void ClientObjectiveList::ResetStates() {
    s_Current = -1;
    for (LinkedListNode* node = s_List.m_pHead; node; node = node->m_pNext) {
        auto* objective = static_cast<ClientObjective*>(node->m_pData);
        objective->m_Completed = 0;
        objective->m_Progress = 0;
        objective->m_CompletedFor = objective->m_InitialCompletedFor;
    }
}

ClientObjective* ClientObjectiveList::GetNext(ClientObjective* objective) {
    if (!s_List.m_pHead) return nullptr;
    if (!objective) {
        s_pCursor = s_List.m_pHead;
        return static_cast<ClientObjective*>(s_pCursor->m_pData);
    }
    // The cursor saves a search when a walk goes on from where it stood. If another walk has moved
    // it, the scan below still finds the right successor, so a caller may use FindById inside its
    // own loop.
    if (s_pCursor && s_pCursor->m_pData == objective) {
        s_pCursor = s_pCursor->m_pNext;
        return s_pCursor ? static_cast<ClientObjective*>(s_pCursor->m_pData) : nullptr;
    }
    for (LinkedListNode* node = s_List.m_pHead; node; node = node->m_pNext)
        if (node->m_pData == objective) return node->m_pNext ? static_cast<ClientObjective*>(node->m_pNext->m_pData) : nullptr;
    return nullptr;
}

ClientObjective* ClientObjectiveList::FindById(uint8_t id) {
    // Ids are compared by their low byte, so 4 and 260 both answer to 4 and the earlier in the
    // list wins. The search moves the shared cursor.
    for (ClientObjective* objective = GetNext(nullptr); objective; objective = GetNext(objective))
        if (static_cast<uint8_t>(objective->m_Id) == id) return objective;
    return nullptr;
}
