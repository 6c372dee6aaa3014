/*
 * Turns the object's property texts into live links in three steps. Precreate stores the names and
 * the spawn place, the single update looks up the teams and objectives by those names, and each
 * later message is passed on to the objective handles found then. The team receives this object's
 * handle during the update, so that it knows where its notices go. The lookups need the stored
 * names, so precreate has to come before the update.
 */
#include "object/vip_objective.h"

#include <initializer_list>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/objective.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint8_t kVipEscaped = 6;
constexpr uint8_t kVipKilled = 7;
constexpr float kVipFirstUpdate = 0.1f;
constexpr uint32_t kVipCreateFlag = 0x1000000;
// Turns degrees into radians: 90 becomes about 1.5708.
constexpr float kVipDegreesToRadians = 3.14159265f / 180.0f;

PropertyDefinition g_VipProps[] = {
    NoProperty(),
    TextProperty("Filename", 0x4005),
    TextProperty("Skin0", 0x4001),
    TextProperty("Skin1", 0x4001),
    TextProperty("Skin2", 0x4001),
    TextProperty("Skin3", 0x4001),
    TextProperty("Team", 0x2000),
    TextProperty("AlliedTeam", 0x2000),
    TextProperty("EscapeObjective", 0x2000),
    TextProperty("KillObjective", 0x2000),
    TextProperty("ProtectObjective", 0x2000),
    RealProperty("PointsForEscaping", 10.0f),
    RealProperty("PointsForKilling", 10.0f),
};

}  // namespace

ClassDefinition g_ClassDef_VeryImportantPerson =
    MakeClassDefinition<VeryImportantPerson>("VeryImportantPerson", &g_ClassDef_BaseVirtual, 0x10, g_VipProps);

VeryImportantPerson::~VeryImportantPerson() {
    for (StringHandle* text : {&m_hName, &m_hTeamName, &m_hAlliedTeamName, &m_hEscapeObjectiveName,
                               &m_hKillObjectiveName, &m_hProtectObjectiveName})
        Objective_FreeText(text);
}

void VeryImportantPerson::OnPrecreate(ObjectCreateRecord* record) {
    // The fields are about to be overwritten, so texts held from an earlier call are released
    // first; otherwise their handles would be lost.
    for (StringHandle* text : {&m_hName, &m_hTeamName, &m_hAlliedTeamName, &m_hEscapeObjectiveName,
                               &m_hKillObjectiveName, &m_hProtectObjectiveName})
        Objective_FreeText(text);
    m_hName = Objective_ReadText("Name");
    m_hTeamName = Objective_ReadText("Team");
    m_hAlliedTeamName = Objective_ReadText("AlliedTeam");
    m_hEscapeObjectiveName = Objective_ReadText("EscapeObjective");
    PropertyValue value;
    // A property that cannot be read leaves the member as it was, which is 10 points on a new
    // object.
    if (g_pEngine->GetPropGeneric("PointsForEscaping", &value) == RESULT_OK) m_PointsForEscaping = value.number;
    if (g_pEngine->GetPropGeneric("PointsForKilling", &value) == RESULT_OK) m_PointsForKilling = value.number;
    if (g_pEngine->GetPropGeneric("Pos", &value) == RESULT_OK) m_SpawnPosition = value.vec;
    if (g_pEngine->GetPropGeneric("Rotation", &value) == RESULT_OK) m_SpawnAngles = value.vec * kVipDegreesToRadians;
    m_hKillObjectiveName = Objective_ReadText("KillObjective");
    m_hProtectObjectiveName = Objective_ReadText("ProtectObjective");
    // The flag is added with OR so that flags already in the record stay set.
    if (record) record->m_Flags |= kVipCreateFlag;
}

void VeryImportantPerson::OnInitialUpdate(uint32_t /*precreateBits*/) {
    // This one request leads to OnUpdate, which does not ask for another, so the lookups are not
    // repeated.
    g_pEngine->SetNextUpdate(m_hObject, kVipFirstUpdate);
}

// Runs once: the VIP team, its ally and the three objectives.
void VeryImportantPerson::OnUpdate() {
    m_FirstUpdate = 0;
    constexpr const char* kOwner = "VeryImportantPerson";
    Team* ally = Objective_FindTeam(kOwner, m_hName, "AlliedTeam", m_hAlliedTeamName);
    // Without a team of its own the object marks nobody, leaves the ally untouched and keeps
    // m_TeamId at -1; the objectives below are still looked up.
    if (Team* team = Objective_FindTeam(kOwner, m_hName, "Team", m_hTeamName)) {
        team->m_VIPTeam = 1;
        team->m_hVIPObjective = m_hObject;
        team->SetVIPObjective(m_SpawnPosition, m_SpawnAngles);
        if (ally != nullptr) {
            // The alliance is written on both teams, so either one can be asked for its ally.
            team->m_AlliedTeam = ally->GetTeamID();
            ally->m_AlliedTeam = team->GetTeamID();
            const uint8_t bytes[] = {MID_VIP_STATE, static_cast<uint8_t>(team->GetTeamID()),
                                     static_cast<uint8_t>(ally->GetTeamID())};
            if (EngineMessage* message = NewServerMessage()) {
                // The id goes to SendServerMessage as an argument, so the body holds only the two
                // team ids. The effect message below has no such argument and carries the id as
                // its first byte.
                message->WriteByte(bytes[1]);
                message->WriteByte(bytes[2]);
                SendServerMessage(message, MID_VIP_STATE, nullptr, 1);
            }
            if (EngineMessage* message = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
                for (uint8_t byte : bytes) message->WriteByte(byte);
                g_pEngine->EndMessage(message);
            }
        }
        m_TeamId = team->GetTeamID();
    }
    m_hEscapeObjective = Objective_FindLinked(kOwner, m_hName, "EscapeObjective", m_hEscapeObjectiveName);
    m_hKillObjective = Objective_FindLinked(kOwner, m_hName, "KillObjective", m_hKillObjectiveName);
    m_hProtectObjective = Objective_FindLinked(kOwner, m_hName, "ProtectObjective", m_hProtectObjectiveName);
}

void VeryImportantPerson::OnMessage(ObjectHandle /*sender*/, uint8_t id, EngineMessage* reader) {
    ObjectHandle object = reader->ReadObject();
    // A message too short to hold the object reports nothing.
    if (reader->IsOverrun()) return;
    if (id == kVipEscaped) {
        Objective_SendDone(m_hObject, m_hEscapeObjective, object);
        // An escape completes two objectives: the escape one with the object from the message, the
        // protect one with none. A kill completes only the kill objective.
        Objective_SendDone(m_hObject, m_hProtectObjective, nullptr);
    } else if (id == kVipKilled) {
        Objective_SendDone(m_hObject, m_hKillObjective, object);
    }
}
