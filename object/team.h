// A level's side: a "Team" world object with its affiliation, cash, size
// limit and spawn managers, and the module-wide team manager that indexes
// the teams by TeamID, puts characters into them and runs their spawn waves.
#pragma once

#include <cstdint>

#include "common/linked_list.h"
#include "common/team_size.h"
#include "object/base_virtual.h"

struct Affiliation;
class AffiliationTable;
class CharacterBase;
class SpawnManager;

class Team : public BaseVirtual {
public:
    static constexpr int32_t kTeamSlots = 4;
    static constexpr int32_t kMaxMembers = kTeamMostMembers;
    static constexpr int32_t kGroupCount = 5;
    static constexpr int32_t kDefaultNameId = 1073;  // "IDS_AFFILIATION_0"

    Team();
    ~Team() override;
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    int32_t GetTeamID() const { return m_TeamID; }
    StringHandle GetName() const { return m_hName; }
    StringHandle GetDisplayName() const { return m_hDisplayName; }
    // The display name's text; "" without one.
    const char* GetDisplayNameText() const;
    const Affiliation* GetAffiliation() const { return m_pAffiliation; }
    int32_t GetPlayerCount() const { return m_MemberCount; }
    // The size limit as read (not cut to the member slots).
    int32_t GetMaxPlayers() const { return m_MaxPlayers; }
    int32_t GetStartingCash() const { return m_StartingCash; }
    CharacterBase* GetIntelOfficer() const { return m_pIntelOfficer; }
    void SetIntelOfficer(CharacterBase* character) { m_pIntelOfficer = character; }
    CharacterBase* GetVIPPlayer() const { return m_pVIPPlayer; }
    void SetVIPPlayer(CharacterBase* character) { m_pVIPPlayer = character; }
    bool IsVIPTeam() const { return m_VIPTeam != 0; }
    int32_t GetAlliedTeam() const { return m_AlliedTeam; }
    void SetWon(int32_t won) { m_Won = won; }

    // True when the team has a free member slot.
    bool HasRoom() const;
    // Takes the first free member slot; false when there is none.
    bool AddMember(CharacterBase* character);
    // Whether the character holds a member slot.
    bool IsMember(const CharacterBase* character) const;
    // Frees the character's slot and forgets it everywhere in the team.
    bool RemovePlayer(CharacterBase* character);
    // Only the spawn managers forget the character.
    void ReleaseSpawn(CharacterBase* character);
    void SetVIPObjective(const Vector3& position, const Vector3& angles);
    // Kind 6 (escaped) or 7 (died) to the VIP objective.
    void NotifyVIPObjective(int32_t kind, CharacterBase* character);

    // Spawning (spawning.cpp).
    void BindSpawnPoints();
    void ResetSpawns();
    void Update();
    void SpawnPlayer(CharacterBase* character);
    static void SpawnAtStartPoint(CharacterBase* character);
    void SwitchSpawnGroup(int32_t index);
    void ResetSpawnTimers();
    SpawnManager* GetInitialSpawn() const { return m_pInitialSpawn; }
    SpawnManager* GetGroup(int32_t index) const;
    int32_t GetCurrentGroup() const { return m_CurrentGroup; }
    bool InInitialPhase() const { return m_InitialPhase != 0; }
    // Names the team's spawn managers by (InitialSpawn, TTD1-TTD5).
    StringHandle GetInitialSpawnName() const { return m_hInitialSpawnName; }
    StringHandle GetGroupName(int32_t index) const;

    // The editor's list of allowed values of a property.
    static uint32_t ListStringChoices(const char* resourceFolder, const char* propName, char** strings,
                                      uint32_t* count, uint32_t maxStrings, uint32_t maxLength);

    int32_t m_TeamID = -1;
    // Scenario words (the round rules own their meaning).
    int32_t m_AlliedTeam = -1;
    int32_t m_Won = 0;
    int32_t m_RoundsWon = 0;
    int32_t m_RoundsLost = 0;
    int32_t m_ConsecutiveLosses = 0;
    uint8_t m_ConsecutiveWins = 0;
    int32_t m_NameId = kDefaultNameId;
    // VIP link, set by the VIP objective.
    int32_t m_VIPTeam = 0;
    ObjectHandle m_hVIPObjective = nullptr;
    Vector3 m_VIPSpawnPos;
    Vector3 m_VIPSpawnAngles;
    int32_t m_MaxPlayers = 12;
    StringHandle m_hName = nullptr;
    StringHandle m_hDisplayName = nullptr;
    StringHandle m_hAffiliation = nullptr;
    int32_t m_AffiliationId = -1;
    int32_t m_MemberCount = 0;
    int32_t m_StartingCash = 1000;
    int32_t m_SlotCount = 0;  // member slots made by BindSpawnPoints
    CharacterBase* m_Members[kMaxMembers] = {};
    LinkedList m_Nodes;
    CharacterBase* m_pIntelOfficer = nullptr;
    CharacterBase* m_pVIPPlayer = nullptr;
    const Affiliation* m_pAffiliation = nullptr;
    int32_t m_InitialPhase = 1;
    SpawnManager* m_pInitialSpawn = nullptr;
    SpawnManager* m_Groups[kGroupCount] = {};
    int32_t m_GroupCount = 0;
    int32_t m_CurrentGroup = -1;
    int32_t m_RequestedGroup = -1;
    StringHandle m_hInitialSpawnName = nullptr;
    StringHandle m_hGroupNames[kGroupCount] = {};

private:
    void FreeStrings();
    void ApplyGroupSwitch();
    void EndInitialPhase();
};

extern ClassDefinition g_ClassDef_Team;

// The teams of the running world, by TeamID 0-3, and the server's affiliation table.
class TeamMgr {
public:
    static void LoadAffiliations();
    static void Clear();
    // The slot of a team object being destroyed is emptied: the world's teams go
    // before the characters that still ask for them as the world is unloaded.
    static void Forget(const Team* team);
    // Finds the world's teams and binds their spawn managers.
    static void OnLevelStart();
    static int32_t GetTeamCount();
    // The team in slot `index`; null outside 0-3 and for an empty slot.
    static Team* GetTeam(int32_t index);
    // Whether a team other than `team` has won the round.
    static bool AnotherTeamWon(const Team* team);
    // Team id or -1 for the automatic choice; true when the character joined.
    static bool JoinTeam(int32_t teamId, CharacterBase* character);
    // The automatic choice without the log line.
    static bool PickAutoTeam(CharacterBase* character);
    // The team the automatic choice would seat the character in; null when none has room.
    static Team* GetAutoTeam(const CharacterBase* character);
    static void Update();
    static void ResetSpawns();
    static void ResetSpawnTimers();
    static const AffiliationTable* GetAffiliations();
};
