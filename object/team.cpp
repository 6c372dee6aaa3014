/*
 * Sets up a level's teams from their world properties, keeps up to four of them in slots indexed
 * by TeamID, and seats characters in them. A team reads its properties while it is being created,
 * then looks up its affiliation in a shared table that has to be loaded beforehand. The
 * level-start scan puts teams into the slots and binds their spawn points, which gives them the
 * member slots that joining depends on. A destroyed team takes itself out of its slot and out of
 * the actors that point to it. The editor's value lists for team properties are also built here.
 */
#include "object/team.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "common/affiliations.h"
#include "common/engine_binding.h"
#include "common/log.h"
#include "common/string_id_table.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/spawning.h"

namespace {

constexpr int32_t kTeamJoinEvent = 8;
constexpr uint32_t kVIPMessageFlags = 0x80;
constexpr uint32_t kCacheSkin = 2;
constexpr const char* kPrecacheClasses[] = {"COMMANDO", "RECON", "HEAVYGUNNER", "SNIPER", "MEDIC", "DEMOMAN"};
// Properties whose editor list is every string id name.
constexpr const char* kStringIdProperties[] = {"AffiliationName", "Name",     "Description", "Briefing",
                                               "HelpText",        "Caption1", "Caption2"};

// The defaults for TeamID, StartingCash and MaxPlayers (-1, 1000, 12) equal the member
// initialisers in Team, which stay in force when OnPrecreate can't read a property. Keep the two
// in step.
PropertyDefinition g_TeamProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin", 0x4001),
    LongProperty("TeamID", -1.0f),
    LongProperty("StartingCash", 1000.0f),
    LongProperty("MaxPlayers", 12.0f),
    TextProperty("Affiliation", 0x20000),
    TextProperty("AffiliationName", 0x40000),
    TextProperty("InitialSpawn", 0x2000),
    TextProperty("Briefing", 0x40000),
    TextProperty("Description", 0x40000),
    TextProperty("Diagram1", 0x4000),
    TextProperty("Diagram2", 0x4000),
    TextProperty("Caption1", 0x40000),
    TextProperty("Caption2", 0x40000),
    TextProperty("TTD1", 0x2000),
    TextProperty("TTD2", 0x2000),
    TextProperty("TTD3", 0x2000),
    TextProperty("TTD4", 0x2000),
    TextProperty("TTD5", 0x2000),
    BoolProperty("VIPTeam", false),
    TextProperty("HelpText", 0x40000),
};

class TeamPlugin : public EditorPlugin {
public:
    // The first argument is passed on as the resource folder from which the path of the
    // affiliation list is built.
    uint32_t ListStringChoices(const char* first, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        return Team::ListStringChoices(first, propName, strings, count, maxStrings, maxLength);
    }
};

// A string property of the object being created as a new engine string; null when absent.
StringHandle ReadTeamString(const char* name) {
    // The caller owns the returned handle and gives it back through FreeTeamString.
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) return nullptr;
    return g_pEngine->CreateHString(text);
}

// Nulling the handle makes a second call harmless, so FreeStrings can run both before a reread and
// in the destructor. The engine test covers a team destroyed when the engine pointer is already
// null.
void FreeTeamString(StringHandle* handle) {
    if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

const char* TeamStringText(StringHandle handle) {
    return handle && g_pEngine ? g_pEngine->GetHStringText(handle) : "";
}

// Module-wide team state.
struct TeamManagerState {
    // Indexed by TeamID, so there can be gaps: teams 0 and 2 leave slot 1 null, and every walk has
    // to test for null. The pointers don't own the teams.
    Team* teams[Team::kTeamSlots] = {};
    int32_t count = 0;
};
TeamManagerState g_TeamManager;

// The function-local static is built on first use, so it doesn't depend on the initialisation
// order of other globals.
AffiliationTable& Affiliations() {
    static AffiliationTable table;
    return table;
}

// The team with room and the fewest members; the lowest index wins a tie. A
// character's own team is never its automatic choice.
Team* ChooseAutoTeam(const CharacterBase* character) {
    Team* best = nullptr;
    for (Team* team : g_TeamManager.teams) {
        // With member counts 3, 2 and 2 in slots 0 to 2, slot 1 is chosen: the strict comparison
        // below keeps the earlier team on a tie.
        if (!team || !team->HasRoom() || team->IsMember(character)) continue;
        if (!best || team->GetPlayerCount() < best->GetPlayerCount()) best = team;
    }
    return best;
}

// The result of AddMember is ignored, so callers must have made sure that the team has room and
// doesn't hold the character yet.
void SeatInTeam(Team* team, CharacterBase* character) {
    team->AddMember(character);
    // Only an Actor carries a pointer to its team object; other characters get just the team id.
    // The Team destructor clears this pointer again.
    if (auto* actor = dynamic_cast<Actor*>(character)) actor->SetTeamObject(team);
    character->SetTeam(team->GetTeamID());
}

}  // namespace

// OnLevelStart finds teams by this exact class name, so the two strings have to stay equal.
ClassDefinition g_ClassDef_Team =
    MakeClassDefinition<Team>("Team", &g_ClassDef_BaseVirtual, 0, g_TeamProps, &MakeEditorPlugin<TeamPlugin>);

Team::Team() = default;

Team::~Team() {
    // At a level change the world's teams may go before its characters, which
    // then leave their team on their way out: they no longer hold this one.
    TeamMgr::Forget(this);
    for (CharacterBase* character = ObjectLists::NextPlayer(nullptr); character;
         character = ObjectLists::NextPlayer(character)) {
        auto* actor = dynamic_cast<Actor*>(character);
        // Only actors still pointing at this team are changed; one that has since moved to another
        // team keeps its new pointer.
        if (actor && actor->GetTeamObject() == this) actor->SetTeamObject(nullptr);
    }
    FreeStrings();
}

void Team::FreeStrings() {
    FreeTeamString(&m_hName);
    FreeTeamString(&m_hDisplayName);
    FreeTeamString(&m_hAffiliation);
    FreeTeamString(&m_hInitialSpawnName);
    for (StringHandle& name : m_hGroupNames) FreeTeamString(&name);
}

void Team::OnPrecreate(ObjectCreateRecord* /*record*/) {
    // Releases strings from an earlier call before the handles are overwritten, which would
    // otherwise leak them.
    FreeStrings();
    int32_t value = 0;
    // Each number is stored only when its read succeeds, so a missing property leaves the member
    // as it was and never picks up the previous value left in the shared local.
    if (g_pEngine->GetPropLong("TeamID", &value) == RESULT_OK) m_TeamID = value;
    if (g_pEngine->GetPropLong("StartingCash", &value) == RESULT_OK) m_StartingCash = value;
    if (g_pEngine->GetPropLong("MaxPlayers", &value) == RESULT_OK) m_MaxPlayers = value;
    m_hAffiliation = ReadTeamString("Affiliation");
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString("AffiliationName", text, sizeof(text)) == RESULT_OK) {
        const int32_t id = UTIL_GetStringResourceID(text);
        // An unknown string name gives -1 and leaves the default name id in place.
        if (id != -1) m_NameId = id;
        m_hDisplayName = UTIL_LoadString(text);
    }
    m_hName = ReadTeamString("Name");
    m_hInitialSpawnName = ReadTeamString("InitialSpawn");
    for (int32_t i = 0; i < kGroupCount; ++i) {
        char name[8];
        // The property names count from 1 and the array from 0: TTD1 fills entry 0 and TTD5 fills
        // entry 4.
        std::snprintf(name, sizeof(name), "TTD%d", i + 1);
        m_hGroupNames[i] = ReadTeamString(name);
    }
}

void Team::OnInitialUpdate(uint32_t /*precreateBits*/) {
    m_RoundsWon = m_RoundsLost = m_ConsecutiveLosses = 0;
    const char* affiliationName = TeamStringText(m_hAffiliation);
    // Finds an entry only if LoadAffiliations has filled the shared table. OnLevelStart repeats
    // the lookup, so the pointer set here is replaced for the teams it accepts.
    m_pAffiliation = Affiliations().FindByName(affiliationName);
    m_AffiliationId = m_pAffiliation ? m_pAffiliation->id : -1;
    if (!m_pAffiliation) {
        g_pEngine->SetErrorLocation("object\\Team", __LINE__);
        g_pEngine->ReportError("object", "Team::OnInitialUpdate: couldn't find an affiliation named %s",
                               affiliationName);
    } else {
        char skin[ObjectCreateRecord::kNameSize];
        for (const char* className : kPrecacheClasses) {
            for (int variant = 0; variant < 2; ++variant) {
                // Six class names with two variants make twelve files per team, for example
                // COMMANDO0.DTX and COMMANDO1.DTX in the affiliation's skin folder.
                std::snprintf(skin, sizeof(skin), "%s/%s%d%s", m_pAffiliation->skinFolder, className, variant, ".DTX");
                g_pEngine->CacheFile(kCacheSkin, skin);
            }
        }
    }
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

const char* Team::GetDisplayNameText() const { return TeamStringText(m_hDisplayName); }

// The slot count starts at 0, so a team has no room until BindSpawnPoints has made its slots.
// MaxPlayers is not consulted here.
bool Team::HasRoom() const { return m_MemberCount < m_SlotCount; }

// Reuses the first gap a leaver left, so slot order is not joining order. Neither null nor a
// duplicate is checked: a null would raise the count while its slot stays free, so callers have to
// filter both.
bool Team::AddMember(CharacterBase* character) {
    for (int32_t i = 0; i < m_SlotCount; ++i) {
        if (m_Members[i]) continue;
        m_Members[i] = character;
        ++m_MemberCount;
        return true;
    }
    return false;
}

bool Team::IsMember(const CharacterBase* character) const {
    // Empty slots hold null, so without the test on the character a null argument would count as a
    // member.
    for (int32_t i = 0; i < m_SlotCount; ++i)
        if (character && m_Members[i] == character) return true;
    return false;
}

bool Team::RemovePlayer(CharacterBase* character) {
    // Null would match every empty slot in the loop below and push the member count down for each
    // one.
    if (!character) return false;
    bool held = false;
    for (int32_t i = 0; i < m_SlotCount; ++i) {
        if (m_Members[i] != character) continue;
        m_Members[i] = nullptr;
        --m_MemberCount;
        held = true;
    }
    // From here on the cleanup runs even if no slot was held, so leftover references go too. The
    // result only tells whether a slot was freed. List nodes stay linked and just lose their data,
    // so code walking the list must expect null.
    ReleaseSpawn(character);
    for (LinkedListNode* node = m_Nodes.m_pHead; node; node = node->m_pNext)
        if (node->m_pData == character) node->m_pData = nullptr;
    // A member who leaves is neither the team's VIP nor its officer any more.
    if (m_pVIPPlayer == character) m_pVIPPlayer = nullptr;
    if (m_pIntelOfficer == character) m_pIntelOfficer = nullptr;
    return held;
}

// Leaves the member slot and the VIP and officer roles alone, so the character stays in the team.
void Team::ReleaseSpawn(CharacterBase* character) {
    if (m_pInitialSpawn) m_pInitialSpawn->RemovePlayer(character);
    for (SpawnManager* group : m_Groups)
        if (group) group->RemovePlayer(character);
}

void Team::SetVIPObjective(const Vector3& position, const Vector3& angles) {
    m_VIPSpawnPos = position;
    m_VIPSpawnAngles = angles;
}

void Team::NotifyVIPObjective(int32_t kind, CharacterBase* character) {
    // The kind doubles as the message id sent to the objective, so other values must not get
    // through.
    if (kind != 6 && kind != 7) return;
    if (!m_hVIPObjective || !g_pEngineCommon) return;
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    auto* actor = dynamic_cast<Actor*>(character);
    // A character that is null or not an Actor is sent as a null object; the message still goes
    // out.
    message->WriteObject(actor ? actor->m_hObject : nullptr);
    g_pEngine->SendToObject(message, static_cast<uint8_t>(kind), m_hObject, m_hVIPObjective, kVIPMessageFlags);
    message->Release();
}

SpawnManager* Team::GetGroup(int32_t index) const {
    // An index of -1, the starting value of the current group, gives null instead of reading
    // outside the array.
    return index >= 0 && index < kGroupCount ? m_Groups[index] : nullptr;
}

StringHandle Team::GetGroupName(int32_t index) const {
    return index >= 0 && index < kGroupCount ? m_hGroupNames[index] : nullptr;
}

uint32_t Team::ListStringChoices(const char* resourceFolder, const char* propName, char** strings, uint32_t* count,
                                 uint32_t maxStrings, uint32_t maxLength) {
    if (!propName) return PLUGIN_NOT_HANDLED;
    // Appends at the caller's current count, so entries already there are kept. Text that is too
    // long is cut to maxLength, and false tells the loops to stop because nothing more can be
    // stored.
    auto add = [&](const char* text) {
        if (!strings || !count || *count >= maxStrings || !strings[*count] || maxLength == 0) return false;
        std::snprintf(strings[*count], maxLength, "%s", text);
        ++*count;
        return true;
    };
    if (std::strcmp(propName, "Affiliation") == 0) {
        char fileName[512];
        std::snprintf(fileName, sizeof(fileName), "%s\\attributes\\%s.txt", resourceFolder ? resourceFolder : "",
                      propName);
        // A local table is loaded so that the shared one, whose records running teams point to, is
        // left untouched.
        AffiliationTable table;
        table.Load(fileName);
        for (int32_t i = 0; i < table.GetCount(); ++i)
            if (!add(table.GetRecord(i)->name)) break;
        table.Free();
        // Zero means the property was handled, even when the list was cut short for lack of space.
        return 0;
    }
    for (const char* listed : kStringIdProperties) {
        if (strcasecmp(listed, propName) != 0) continue;
        for (int i = 0; i < StringIdTable::Count(); ++i)
            if (!add(StringIdTable::Rows()[i].name)) break;
        return 0;
    }
    return PLUGIN_NOT_HANDLED;
}

// ---------------------------------------------------------------------------
// TeamMgr

void TeamMgr::LoadAffiliations() {
    // The slots are emptied before the table that their teams' affiliation pointers refer to is
    // loaded again.
    Clear();
    Affiliations().Load(kAffiliationFile);
}

void TeamMgr::Clear() {
    // Only the pointers are dropped; the team objects themselves are not destroyed.
    for (Team*& team : g_TeamManager.teams) team = nullptr;
    g_TeamManager.count = 0;
}

void TeamMgr::Forget(const Team* team) {
    for (Team*& slot : g_TeamManager.teams)
        if (slot == team) slot = nullptr;
}

// Hands out the shared table itself, so the pointer is never null, but the table may not be loaded
// yet.
const AffiliationTable* TeamMgr::GetAffiliations() { return &Affiliations(); }

// Ids outside 0-3 and a second team of an id already taken are skipped with a console line.
void TeamMgr::OnLevelStart() {
    Clear();
    int32_t found = 0;
    // This first walk only counts, so the warning covers all teams in the level, including those
    // the second walk skips or never reaches.
    WorldObjectWalk counting;
    for (ObjectHandle object = counting.Next(); object; object = counting.Next())
        if (UTIL_IsExactClass(object, "Team")) ++found;
    if (found > Team::kTeamSlots) g_pEngine->ConsolePrint("Too many teams");

    WorldObjectWalk walk;
    // Stops once four teams are seated. Skipped teams don't count: with ids 0, 0, 1, 2, 3 the
    // second is refused and the fifth still gets its slot.
    for (ObjectHandle object = walk.Next(); object && g_TeamManager.count < Team::kTeamSlots; object = walk.Next()) {
        if (!UTIL_IsExactClass(object, "Team")) continue;
        auto* team = dynamic_cast<Team*>(g_pEngine->HandleToObject(object));
        if (!team) continue;
        const int32_t id = team->GetTeamID();
        // This also catches a team without a TeamID property, whose id is still -1. The check must
        // come before the id is used as an index.
        if (id < 0 || id >= Team::kTeamSlots) {
            g_pEngine->ConsolePrint("Team \"%s\": TeamID %d is outside 0-%d; team skipped", TeamStringText(team->GetName()),
                                    id, Team::kTeamSlots - 1);
            continue;
        }
        if (g_TeamManager.teams[id]) {
            g_pEngine->ConsolePrint("Team \"%s\": TeamID %d is taken; team skipped", TeamStringText(team->GetName()), id);
            continue;
        }
        g_TeamManager.teams[id] = team;
        ++g_TeamManager.count;
        // Makes the member slots as well, so nobody can join the team before this call.
        team->BindSpawnPoints();
        team->m_pAffiliation = Affiliations().FindByName(TeamStringText(team->m_hAffiliation));
        team->m_AffiliationId = team->m_pAffiliation ? team->m_pAffiliation->id : -1;
    }
    // The last StartPoint is where players without a spawn manager come in;
    // without one it is the world's origin, which may lie anywhere.
    Vector3 position;
    Rotation rotation;
    // Only the result matters here; the position and rotation are not used. With a StartPoint
    // there is a fallback for every team, so the warnings below don't apply.
    if (UTIL_FindLastStartPoint(&position, &rotation)) return;
    if (g_TeamManager.count == 0)
        g_pEngine->ConsolePrint("No team and no StartPoint in the level; players spawn at the world's origin");
    for (const Team* team : g_TeamManager.teams) {
        // Having either the initial spawn manager or the first group is enough to avoid the
        // warning.
        if (!team || team->GetInitialSpawn() || team->GetGroup(0)) continue;
        g_pEngine->ConsolePrint(
            "Team \"%s\": no spawn manager and no StartPoint in the level; its players spawn at the world's origin",
            TeamStringText(team->GetName()));
    }
}

int32_t TeamMgr::GetTeamCount() { return g_TeamManager.count; }

Team* TeamMgr::GetTeam(int32_t index) {
    return index >= 0 && index < Team::kTeamSlots ? g_TeamManager.teams[index] : nullptr;
}

bool TeamMgr::AnotherTeamWon(const Team* team) {
    for (int32_t slot = 0; slot < Team::kTeamSlots; ++slot) {
        const Team* other = GetTeam(slot);
        // Passing null excludes no team, so any winner then counts.
        if (other != nullptr && other != team && other->m_Won) return true;
    }
    return false;
}

Team* TeamMgr::GetAutoTeam(const CharacterBase* character) { return character ? ChooseAutoTeam(character) : nullptr; }

bool TeamMgr::PickAutoTeam(CharacterBase* character) {
    if (!character) return false;
    Team* team = ChooseAutoTeam(character);
    if (!team) return false;
    // The choice has already ruled out full teams and the character's own, so seating needs no
    // further check.
    SeatInTeam(team, character);
    return true;
}

bool TeamMgr::JoinTeam(int32_t teamId, CharacterBase* character) {
    if (!character) return false;
    // A character holds at most one slot of a team.
    Team* team = teamId == -1 ? ChooseAutoTeam(character) : GetTeam(teamId);
    // For an explicit id this is the only check: id 7 gives a null team and fails, as does a full
    // team or one the character is already in. An automatic choice has passed the same tests.
    if (!team || !team->HasRoom() || team->IsMember(character)) return false;
    SeatInTeam(team, character);
    if (g_pServerLog) g_pServerLog->LogPlayerTextEvent(kTeamJoinEvent, character, team->GetDisplayNameText());
    return true;
}

void TeamMgr::Update() {
    for (Team* team : g_TeamManager.teams)
        if (team) team->Update();
}

void TeamMgr::ResetSpawns() {
    for (Team* team : g_TeamManager.teams)
        if (team) team->ResetSpawns();
}

void TeamMgr::ResetSpawnTimers() {
    for (Team* team : g_TeamManager.teams)
        if (team) team->ResetSpawnTimers();
}
