// A goal of the level's scenario. It does not watch the world: other objects
// report to it by object messages (a task done, lost, or changing owner). It
// counts them, decides when it is completed or failed, credits the
// completing team and player, writes the event log, tells the clients,
// triggers its sequencers and activates the next objective. `Defend` reports
// its objective done when the round's time is nearly up.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class Actor;
class Team;

class Objective : public BaseVirtual {
public:
    static constexpr int32_t kStateCompleted = 2;
    static constexpr int32_t kStateFailed = 3;
    static constexpr int32_t kMaxTasks = 64;
    static constexpr uint8_t kClientCompleted = 1;
    static constexpr uint8_t kClientIncomplete = 2;

    // Names read as engine strings, in property order; "Name" last.
    enum Text : int32_t {
        TEXT_FILENAME,
        TEXT_SKIN,
        TEXT_TEAM,
        TEXT_DESCRIPTION,
        TEXT_COMPLETED_MESSAGE,
        TEXT_INCOMPLETED_MESSAGE,
        TEXT_COMPLETED_SOUND,
        TEXT_SEQUENCER_COMPLETED,
        TEXT_SEQUENCER_ACTIVE,
        TEXT_SEQUENCER_INCOMPLETE,
        TEXT_NEXT_OBJECTIVE,
        TEXT_NAME,
        TEXT_COUNT,
    };

    struct Task {
        StringHandle m_hKey = nullptr;  // the claiming object's name string (compared as a handle)
        int32_t m_Index = 0;
        int32_t m_OwnerTeamId = -1;
        Team* m_pOwner = nullptr;
        uint32_t m_State = 0;
        char m_Character[31] = {};
    };

    Objective() = default;
    ~Objective() override;
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    // Completing or failing it ends the round.
    virtual bool IsWinningObjective() const { return m_WinningObjective != 0; }
    virtual bool IsCompleted() const { return m_State == kStateCompleted; }
    virtual bool IsFailed() const { return m_State == kStateFailed; }
    // Tells one client the objective's state (message 64).
    virtual void SendState(ClientHandle client, uint8_t announce);

    // The completion rule for a report by the player or team (either may be null).
    void TryComplete(Actor* player, Team* team);
    // The first free task, claimed with the key, or the task this very key
    // claimed before; -1 when every task is claimed by other keys.
    int32_t ClaimTask(StringHandle key);

    static uint32_t ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                      uint32_t maxLength);

    const char* GetText(Text text) const;
    int32_t GetTaskCount() const { return m_Tasks; }
    const Task* GetTask(int32_t index) const;
    uint32_t GetDone() const { return m_Done; }
    uint32_t GetLost() const { return m_Lost; }
    uint8_t GetId() const { return m_Id; }
    int32_t GetCompletingTeamId() const { return m_CompletingTeamId; }
    bool IsActive() const { return m_Active != 0; }

    StringHandle m_hTexts[TEXT_COUNT] = {};
    int32_t m_WinningObjective = 0;
    int32_t m_State = 0;
    uint8_t m_Id = 255;
    uint8_t m_Active = 1;
    uint8_t m_Completed = 0;
    uint8_t m_SecondaryObjective = 0;
    int32_t m_Tasks = 0;
    int32_t m_TasksToComplete = 0;
    int32_t m_Cash = 0;
    int32_t m_CashAward = 0;
    uint32_t m_Done = 0;
    uint32_t m_Lost = 0;
    uint8_t m_ClientState = kClientIncomplete;
    int32_t m_CompletingTeamId = -1;
    int32_t m_WonTeamId = -1;  // the team whose won flag this objective's completion set
    StringHandle m_hCompletingTeamName = nullptr;
    Team* m_pTeam = nullptr;
    ObjectHandle m_hSequencerCompleted = nullptr;
    ObjectHandle m_hSequencerActive = nullptr;
    ObjectHandle m_hSequencerIncomplete = nullptr;
    int32_t m_TeamCount = 0;
    int32_t m_LinksResolved = 0;
    Task m_TaskTable[kMaxTasks];

private:
    // The own team, the sequencers and the team count, looked up by name.
    void ResolveLinks();
    // Run after most reports while completed: the reply, the triggers, the
    // next objective and the broadcast.
    void CompletionStep(ObjectHandle sender, uint8_t announce);
    void BecomeIncomplete(uint8_t announce);
    // Reports 3 and 10: a task changes owner.
    void OnOwnerChange(EngineMessage* reader, uint8_t id, ObjectHandle sender);
    void Broadcast(uint8_t announce);
    void SendStateTo(ClientHandle client, uint8_t announce);
    void SendToNamed(uint8_t id, const char* name);
    // The task of a report's index, or null for an index the table lacks.
    Task* TaskAt(uint32_t index);
};

class Defend : public BaseVirtual {
public:
    Defend() = default;
    ~Defend() override;
    Defend(const Defend&) = delete;
    Defend& operator=(const Defend&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;

    uint8_t m_Active = 1;
    StringHandle m_hName = nullptr;
    StringHandle m_hTeam = nullptr;
    StringHandle m_hTriggerActive = nullptr;
    StringHandle m_hObjective = nullptr;
    uint8_t m_LinkChecked = 0;  // its objective's name was looked up once, to be said when it finds nothing
};

// Message 0 carrying one object (or none) to an objective, as the
// reporters send it; skipped when no message can be made.
void Objective_SendDone(ObjectHandle sender, ObjectHandle objective, ObjectHandle character);
// Any object message with one object as its payload, flags 0x80.
void Objective_SendWithObject(uint8_t id, ObjectHandle sender, ObjectHandle target, ObjectHandle payload);
// A new engine string of a string property of the object being created; null when it is missing.
StringHandle Objective_ReadText(const char* property);
// Frees a name read so and clears it.
void Objective_FreeText(StringHandle* text);
// The first object of the name's text; null for no name or none found.
ObjectHandle Objective_FindNamed(StringHandle name);
// A link the level names, looked up once: a name given that finds nothing is
// said on the console with the owner's class and name and the property.
ObjectHandle Objective_FindLinked(const char* owner, StringHandle self, const char* property, StringHandle name);
// The same for a link to a team: a name given that finds no Team object is said.
Team* Objective_FindTeam(const char* owner, StringHandle self, const char* property, StringHandle name);

extern ClassDefinition g_ClassDef_Objective;
extern ClassDefinition g_ClassDef_Defend;
