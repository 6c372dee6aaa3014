// The client's copy of what the level says about the mission and the teams:
// the one scenario record (briefing, place and time, satellite picture,
// coordinates) and the team list read from the level's Team objects, with the
// affiliation table. Client build only; filled while the client shell reads
// a world's objects (through WorldObjectReader) and emptied when it leaves.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

#include "common/affiliations.h"
#include "common/client_team_seam.h"
#include "common/linked_list.h"
#include "platform/engine/engine_types.h"

class ClientScenario {
public:
    ClientScenario() = default;
    ~ClientScenario();
    ClientScenario(const ClientScenario&) = delete;
    ClientScenario& operator=(const ClientScenario&) = delete;

    // Reads the current world object's properties; absent ones keep their values.
    void AddScenario();
    void SetLoaded() { m_Loaded = 1; }
    // Not loaded; strings and texture freed, the date and place back to their defaults.
    void Clear();

    int32_t m_Loaded = 0;
    StringHandle m_hDescriptionPara1 = nullptr;
    StringHandle m_hDescriptionPara2 = nullptr;
    StringHandle m_hDescriptionPara3 = nullptr;
    StringHandle m_hLocation = nullptr;
    StringHandle m_hMonth = nullptr;
    int32_t m_Year = 2001;
    int32_t m_Day = 1;
    int32_t m_Hour = 12;
    int32_t m_Minutes = 0;
    TextureHandle m_hSatImage = nullptr;
    float m_Longitude = 0.0f;
    float m_Latitude = 0.0f;
};

class ClientTeam {
public:
    ClientTeam() = default;
    ~ClientTeam();
    ClientTeam(const ClientTeam&) = delete;
    ClientTeam& operator=(const ClientTeam&) = delete;

    // The affiliation's display name when the team has one, else its Name.
    StringHandle GetDisplayName() const { return m_hAffiliationName ? m_hAffiliationName : m_hName; }

    int32_t m_TeamID = -1;
    int32_t m_AlliedTeam = -1;
    int32_t m_MaxPlayers = 0;
    int32_t m_VIPTeam = 0;
    StringHandle m_hAffiliation = nullptr;
    StringHandle m_hAffiliationName = nullptr;
    StringHandle m_hName = nullptr;
    StringHandle m_hBriefing = nullptr;
    StringHandle m_hDescription = nullptr;
    StringHandle m_hHelpText = nullptr;
    StringHandle m_hCaption1 = nullptr;
    StringHandle m_hCaption2 = nullptr;
    TextureHandle m_hDiagram1 = nullptr;
    TextureHandle m_hDiagram2 = nullptr;
    TextureHandle m_hFlag = nullptr;
    const Affiliation* m_pAffiliation = nullptr;
    uint8_t m_RoundsWon = 0;
    uint8_t m_RoundsLost = 0;
};

class ClientTeamManager : public ClientTeamNames {
public:
    ClientTeamManager() = default;
    ~ClientTeamManager() override;
    ClientTeamManager(const ClientTeamManager&) = delete;
    ClientTeamManager& operator=(const ClientTeamManager&) = delete;

    // Reads affiliation.txt once; the first AddTeam does it when nobody did
    // (the engine is bound by then).
    void LoadAffiliations();
    static constexpr int32_t kTeamSlots = 4;

    // Reads one team from the current world object; returns the new count.
    // A team of an id outside 0-3, of an id already read, or beyond four is
    // skipped with a console line.
    int32_t AddTeam();
    // Before a world's objects are read: no teams, any left over freed.
    void ClearTeams() { DeleteTeams(); }
    // When the world is left: every record freed.
    void DeleteTeams();
    // The first team read with that TeamID (its list position in `position`); null when none.
    ClientTeam* FindTeam(int32_t teamId, int32_t* position = nullptr) const;
    ClientTeam* FindTeamRecordByName(StringHandle name) const;
    // ClientTeamNames: the TeamID of the first team of that Name, or -1.
    int32_t FindTeamByName(StringHandle name) override;

    const AffiliationTable& GetAffiliations() const { return m_Affiliations; }

    AffiliationTable m_Affiliations;
    LinkedList m_Teams;
    int32_t m_TeamCount = 0;

private:
    bool m_AffiliationsLoaded = false;
};

// The module's two records.
extern ClientScenario g_ClientScenario;
extern ClientTeamManager g_ClientTeamManager;

#endif
