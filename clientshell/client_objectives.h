// The scenario's objectives as the client keeps them: read from the world's
// "Objective" objects, updated by the server's objective-state messages.
#pragma once

#include <cstdint>

#include "common/linked_list.h"
#include "platform/engine/engine_types.h"

struct ClientObjective {
    static constexpr int32_t kTaskBytes = 36;
    static constexpr int32_t kMaxTasks = 255;

    int32_t m_Id = -1;  // messages name it by its low byte
    StringHandle m_hTeamName = nullptr;
    StringHandle m_hName = nullptr;
    int32_t m_Active = 0;
    int32_t m_Tasks = 0;  // 0-255
    int32_t m_TasksToComplete = 0;
    StringHandle m_hDescription = nullptr;  // a copy of the name when the object has none
    StringHandle m_hCompletedMessage = nullptr;
    StringHandle m_hCompletedSound = nullptr;
    StringHandle m_hIncompletedMessage = nullptr;
    int32_t m_TeamIndex = -1;
    int32_t m_Completed = 0;
    int32_t m_Progress = 0;
    int32_t m_CompletedFor = -1;
    int32_t m_InitialCompletedFor = -1;
    int32_t m_Secondary = 0;
    uint8_t* m_pTaskData = nullptr;  // m_Tasks x 36 bytes
};

// One module-wide list; it owns its objectives.
class ClientObjectiveList {
public:
    // Before a world loads: every objective freed, the cursor none, the ids from 0.
    static void Reset();
    // Reads one "Objective" world object (inside the world reader's callback).
    static void AddFromWorldObject();
    static void ResolveTeams();
    static void ResetStates();
    // The first objective for null, else the one after `objective`; null at the end or when not listed.
    static ClientObjective* GetNext(ClientObjective* objective);
    static ClientObjective* FindById(uint8_t id);
    // Leaving the world and engine termination: every objective freed.
    static void Clear();
    static int32_t Count() { return s_List.m_nCount; }

private:
    static void FreeAll();
    static inline LinkedList s_List;
    static inline LinkedListNode* s_pCursor = nullptr;
    static inline int32_t s_Current = -1;
    static inline int32_t s_NextId = 0;
};
