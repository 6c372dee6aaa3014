#include "common/client_scenario.h"

#if defined(KN_CLIENT_BUILD)

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/engine_binding.h"
#include "common/team_size.h"
#include "common/text_clean.h"
#include "common/util.h"
#include "common/world_object_reader.h"

ClientScenario g_ClientScenario;
ClientTeamManager g_ClientTeamManager;

namespace {

constexpr const char* kOwner = "core";
constexpr uint32_t kPropertySize = PropertyValue::kTextSize;
// The places a Team whose world record lacks "MaxPlayers" has on the server
// (its class's value); with none here the team would show full to everyone.
constexpr int32_t kTeamPlacesWhenAbsent = 12;

void Report(const char* format, const char* text) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(__FILE__, __LINE__);
    g_pEngine->ReportError(kOwner, format, text);
}

// The text form of the current world object's property.
bool Property(const char* name, char (&out)[kPropertySize]) {
    PropertyValue value;
    const bool found = WorldObjectReader::GetProperty(name, &value) == RESULT_OK;
    UTIL_CopyText(out, kPropertySize, found ? value.text : "");
    return found;
}

void FreeString(StringHandle* handle) {
    if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

void ReleaseTexture(TextureHandle* texture) {
    if (*texture && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(*texture);
    *texture = nullptr;
}

// A present property replaces the handle (the old one freed).
void ReadLoadedString(const char* name, StringHandle* handle) {
    char text[kPropertySize];
    if (!Property(name, text)) return;
    FreeString(handle);
    *handle = UTIL_LoadString(text);
}

void ReadPlainString(const char* name, StringHandle* handle) {
    char text[kPropertySize];
    if (!Property(name, text)) return;
    FreeString(handle);
    *handle = g_pEngine->CreateHString(text);
}

// A number past the 32-bit range stays at its edge, as the server reads it: cut
// to 32 bits, a TeamID of 4294967296 would be a team 0 the server never has.
void ReadInt(const char* name, int32_t* value) {
    char text[kPropertySize];
    if (!Property(name, text)) return;
    const long long number = std::strtoll(text, nullptr, 10);
    *value = static_cast<int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

// A bool as the reader gives it: a number or the words true and false.
void ReadBool(const char* name, int32_t* value) {
    PropertyValue property;
    if (WorldObjectReader::GetProperty(name, &property) == RESULT_OK) *value = property.boolValue ? 1 : 0;
}

void ReadFloat(const char* name, float* value) {
    char text[kPropertySize];
    if (Property(name, text)) *value = std::strtof(text, nullptr);
}

TextureHandle LoadTexture(const char* file) {
    TextureHandle texture = nullptr;
    if (!g_pEngineTexture || g_pEngineTexture->CreateTextureFromFile(&texture, file) != RESULT_OK) return nullptr;
    return texture;
}

}  // namespace

ClientScenario::~ClientScenario() { Clear(); }

void ClientScenario::AddScenario() {
    ReadLoadedString("DescriptionPara1", &m_hDescriptionPara1);
    ReadLoadedString("DescriptionPara2", &m_hDescriptionPara2);
    ReadLoadedString("DescriptionPara3", &m_hDescriptionPara3);
    ReadLoadedString("Location", &m_hLocation);
    ReadLoadedString("Month", &m_hMonth);
    ReadInt("Day", &m_Day);
    ReadInt("Year", &m_Year);
    ReadInt("Hour", &m_Hour);
    ReadInt("Minutes", &m_Minutes);
    char file[kPropertySize];
    if (Property("SatImage", file)) {
        ReleaseTexture(&m_hSatImage);
        m_hSatImage = LoadTexture(file);
        if (!m_hSatImage) Report("ClientScenario::AddScenario: Couldn't load satellite image texture \"%s\"\n", file);
    }
    ReadFloat("Longitude", &m_Longitude);
    ReadFloat("Latitude", &m_Latitude);
}

// The date and place go back to their defaults too, so a level without a
// Scenario object does not show the last level's.
void ClientScenario::Clear() {
    m_Loaded = 0;
    for (StringHandle* handle : {&m_hDescriptionPara1, &m_hDescriptionPara2, &m_hDescriptionPara3, &m_hLocation, &m_hMonth})
        FreeString(handle);
    ReleaseTexture(&m_hSatImage);
    m_Year = 2001;
    m_Day = 1;
    m_Hour = 12;
    m_Minutes = 0;
    m_Longitude = 0.0f;
    m_Latitude = 0.0f;
}

ClientTeam::~ClientTeam() {
    for (StringHandle* handle : {&m_hAffiliation, &m_hAffiliationName, &m_hName, &m_hBriefing, &m_hDescription,
                                 &m_hHelpText, &m_hCaption1, &m_hCaption2})
        FreeString(handle);
    for (TextureHandle* texture : {&m_hDiagram1, &m_hDiagram2, &m_hFlag}) ReleaseTexture(texture);
}

// At module unload the engine may be gone: only the nodes and the
// affiliation records are freed (DeleteTeams has emptied the list by then).
ClientTeamManager::~ClientTeamManager() {
    m_Teams.RemoveAll();
    m_TeamCount = 0;
    m_Affiliations.Free();
}

void ClientTeamManager::LoadAffiliations() {
    if (m_AffiliationsLoaded) return;
    m_AffiliationsLoaded = true;
    m_Affiliations.Load(kAffiliationFile);
}

int32_t ClientTeamManager::AddTeam() {
    LoadAffiliations();
    auto* team = new ClientTeam();
    ReadPlainString("Name", &team->m_hName);
    char text[kPropertySize];
    if (Property("Affiliation", text)) {
        team->m_hAffiliation = g_pEngine->CreateHString(text);
        team->m_pAffiliation = m_Affiliations.FindByName(text);
    }
    // An empty AffiliationName is none: the team goes by its Name.
    if (Property("AffiliationName", text) && text[0] != '\0') team->m_hAffiliationName = UTIL_LoadString(text);
    ReadInt("TeamID", &team->m_TeamID);
    // The server keeps four teams at most, one per id 0-3; the client skips the
    // same ones so that its team columns and counts agree with the server's.
    const char* skipped = team->m_TeamID < 0 || team->m_TeamID >= kTeamSlots ? "is outside 0-3"
                          : FindTeam(team->m_TeamID)                         ? "is taken"
                          : m_TeamCount >= kTeamSlots                        ? "is one too many"
                                                                             : nullptr;
    if (skipped) {
        g_pEngine->ConsolePrint("Team \"%s\": TeamID %d %s; team skipped",
                                team->m_hName ? g_pEngine->GetHStringText(team->m_hName) : "", team->m_TeamID, skipped);
        delete team;
        return m_TeamCount;
    }
    ReadLoadedString("Briefing", &team->m_hBriefing);
    ReadLoadedString("Description", &team->m_hDescription);
    ReadBool("VIPTeam", &team->m_VIPTeam);
    ReadLoadedString("HelpText", &team->m_hHelpText);
    const struct {
        const char* name;
        TextureHandle* texture;
    } diagrams[] = {{"Diagram1", &team->m_hDiagram1}, {"Diagram2", &team->m_hDiagram2}};
    for (const auto& diagram : diagrams) {
        if (!Property(diagram.name, text) || text[0] == '\0') continue;
        *diagram.texture = LoadTexture(text);
        if (!*diagram.texture) Report("ClientTeamManager::AddTeam: Couldn't load diagram texture \"%s\"\n", text);
    }
    ReadLoadedString("Caption1", &team->m_hCaption1);
    ReadLoadedString("Caption2", &team->m_hCaption2);
    team->m_MaxPlayers = kTeamPlacesWhenAbsent;
    ReadInt("MaxPlayers", &team->m_MaxPlayers);
    team->m_MaxPlayers = std::clamp(team->m_MaxPlayers, 0, kTeamMostMembers);  // full at the server's limit
    if (team->m_pAffiliation) {
        team->m_hFlag = LoadTexture(team->m_pAffiliation->flag);
        if (!team->m_hFlag) Report("ClientTeamManager::AddTeam: Couldn't load flag texture \"%s\"\n", team->m_pAffiliation->flag);
    } else if (g_pEngine) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "ClientTeamManager::AddTeam: Couldn't load flag texture \n");
    }
    LinkedListNode* node = m_Teams.InsertAfter(m_Teams.m_pTail);
    node->m_pData = team;
    return ++m_TeamCount;
}

void ClientTeamManager::DeleteTeams() {
    for (LinkedListNode* node = m_Teams.m_pHead; node; node = node->m_pNext) {
        delete static_cast<ClientTeam*>(node->m_pData);
        node->m_pData = nullptr;
    }
    m_Teams.RemoveAll();
    m_TeamCount = 0;
}

ClientTeam* ClientTeamManager::FindTeam(int32_t teamId, int32_t* position) const {
    int32_t at = 0;
    for (LinkedListNode* node = m_Teams.m_pHead; node; node = node->m_pNext, ++at) {
        auto* team = static_cast<ClientTeam*>(node->m_pData);
        if (!team || team->m_TeamID != teamId) continue;
        if (position) *position = at;
        return team;
    }
    return nullptr;
}

ClientTeam* ClientTeamManager::FindTeamRecordByName(StringHandle name) const {
    if (!g_pEngine) return nullptr;
    for (LinkedListNode* node = m_Teams.m_pHead; node; node = node->m_pNext) {
        auto* team = static_cast<ClientTeam*>(node->m_pData);
        if (team && g_pEngine->CompareHStrings(team->m_hName, name)) return team;
    }
    return nullptr;
}

int32_t ClientTeamManager::FindTeamByName(StringHandle name) {
    // No name, or an empty one, names no team, not a team that has no name.
    if (!name || !g_pEngine || g_pEngine->GetHStringText(name)[0] == '\0') return -1;
    const ClientTeam* team = FindTeamRecordByName(name);
    return team ? team->m_TeamID : -1;
}

#endif
