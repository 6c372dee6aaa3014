/*
 * Numbers up to twelve cameras from a module-wide counter, ties each to a home team found by name,
 * and tells the clients who holds it. Creation reads the properties, the first update looks up the
 * team and announces the camera, and a trigger from a character goes through SetControllingTeam,
 * which sends the change and moves off watchers of other teams. The look-up writes both the home
 * and the current team, so a take or a reset runs it before changing the holder. Destroyed cameras
 * do not give their ids back, so ResetCount has to run before the next world's cameras are
 * constructed.
 */
#include "object/security_camera.h"

#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/string_id_table.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

constexpr uint32_t kCameraSendFlags = 131;
constexpr uint32_t kCameraObjectFlag = 0x1000000;
constexpr float kFirstUpdateDelay = 0.001f;

// Shared by all cameras of the module. It equals the next free id and stops at kMaxCameras.
int32_t g_SecurityCameraCount = 0;

PropertyDefinition g_SecurityCameraProps[] = {
    NoProperty(),
    TextProperty("CameraName", 0x40000),
    TextProperty("AttachToTeam", 0x2000),
};

class SecurityCameraPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        // The class name is ignored, and the property name alone decides whether there are
        // choices.
        return SecurityCamera::ListStringChoices(propName, strings, count, maxStrings, maxLength);
    }
};

// A string property of the object being created as an engine string; the empty text when absent.
StringHandle ReadCameraString(const char* name) {
    // The text is emptied again on failure, so the engine string is made from a terminated buffer
    // either way. The caller owns the handle and frees it.
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) text[0] = '\0';
    return g_pEngine->CreateHString(text);
}

}  // namespace

ClassDefinition g_ClassDef_SecurityCamera =
    MakeClassDefinition<SecurityCamera>("SecurityCamera", &g_ClassDef_BaseVirtual, 0, g_SecurityCameraProps,
                                        &MakeEditorPlugin<SecurityCameraPlugin>);

// Ids follow the order of construction, 0 to 11. The thirteenth camera finds the counter at 12,
// keeps the id -1 and leaves the counter as it is, so later cameras end up the same way.
SecurityCamera::SecurityCamera() {
    if (g_SecurityCameraCount < kMaxCameras) {
        m_CameraId = g_SecurityCameraCount++;
        return;
    }
    if (g_pEngine) {
        g_pEngine->SetErrorLocation("object\\SecurityCamera", __LINE__);
        g_pEngine->ReportError("object", "SecurityCamera::OnPrecreate: MAX_SECURITYCAMS (%i)\n", kMaxCameras);
    }
}

SecurityCamera::~SecurityCamera() {
    if (g_pEngine) {
        if (m_hCameraName) g_pEngine->FreeHString(m_hCameraName);
        if (m_hAttachToTeam) g_pEngine->FreeHString(m_hAttachToTeam);
    }
    m_hCameraName = nullptr;
    m_hAttachToTeam = nullptr;
}

void SecurityCamera::ResetCount() { g_SecurityCameraCount = 0; }

// Walks the whole world and picks cameras by their dynamic type. Those without an id are reset
// too, though ResetTeam does not announce them.
void SecurityCamera::ResetAll() {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next())
        if (auto* camera = dynamic_cast<SecurityCamera*>(g_pEngine->HandleToObject(object))) camera->ResetTeam();
}

void SecurityCamera::OnPrecreate(ObjectCreateRecord* record) {
    m_HomeTeam = -1;
    m_CurrentTeam = -1;
    Rotation rotation;
    // When the rotation cannot be read, the angles keep the values they had.
    if (g_pEngine->GetPropRotation("Rotation", &rotation) == RESULT_OK)
        UTIL_RotationToPitchYaw(rotation, &m_ViewAngles[0], &m_ViewAngles[1]);
    // The old strings are freed before the handles are overwritten, so a second call on the same
    // object does not leak them.
    if (m_hCameraName) g_pEngine->FreeHString(m_hCameraName);
    if (m_hAttachToTeam) g_pEngine->FreeHString(m_hAttachToTeam);
    m_hCameraName = ReadCameraString("CameraName");
    m_hAttachToTeam = ReadCameraString("AttachToTeam");
    if (record) record->m_Flags |= kCameraObjectFlag;
}

// Cameras beyond twelve are never announced.
void SecurityCamera::OnInitialUpdate(uint32_t /*precreateBits*/) {
    if (m_CameraId >= 0) g_pEngine->SetNextUpdate(m_hObject, kFirstUpdateDelay);
}

// Without a report: a camera acted on before its first update looks its team
// up then, and the update reports a team that is still missing.
bool SecurityCamera::LookUpHomeTeam() {
    // Example: a camera of team 0 is taken by team 1 before its first update. The take looks up 0
    // for both fields, then sets the current team to 1. The update stops here and announces 1.
    if (m_HomeTeamKnown) return true;
    const char* teamName = m_hAttachToTeam ? g_pEngine->GetHStringText(m_hAttachToTeam) : "";
    ObjectHandle found[1] = {};
    const Team* team = nullptr;
    if (g_pEngine->FindNamedObjects(teamName, found, 1) > 0) team = dynamic_cast<Team*>(g_pEngine->HandleToObject(found[0]));
    if (!team) return false;
    m_HomeTeam = m_CurrentTeam = team->GetTeamID();
    m_HomeTeamKnown = true;
    return true;
}

// A take or reset before this update stands: the team was looked up for it.
void SecurityCamera::OnUpdate() {
    if (!LookUpHomeTeam()) {
        const char* teamName = m_hAttachToTeam ? g_pEngine->GetHStringText(m_hAttachToTeam) : "";
        g_pEngine->SetErrorLocation("object\\SecurityCamera", __LINE__);
        g_pEngine->ReportError("object", "SecurityCamera::OnUpdate: Team \"%s\" does not exist\n", teamName);
        m_HomeTeam = m_CurrentTeam = -1;
        // A missing team counts as known from here on, so the camera stays at home team -1 and
        // later takes and resets do not search again.
        m_HomeTeamKnown = true;
    }
    Announce(true);
    // The delay of 0 asks for no further update; the announcement is made once here and afterwards
    // by the methods that change the team.
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}

void SecurityCamera::OnTrigger(ObjectHandle sender) {
    // Senders that are not characters are ignored, as doors or other logic objects have no team to
    // take the camera for.
    if (!UTIL_IsCharacter(sender)) return;
    auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(sender));
    if (character) SetControllingTeam(character->GetTeam(), character->GetPlayerIndex());
}

// Does nothing when the team already holds the camera. Otherwise the new team is stored first,
// because both the announcement and MoveWatchersOff read m_CurrentTeam.
void SecurityCamera::SetControllingTeam(int32_t team, int32_t playerIndex) {
    if (m_CameraId >= 0) LookUpHomeTeam();
    if (team == m_CurrentTeam) return;
    m_CurrentTeam = team;
    // One beyond the twelfth is never announced, but it is listed and watched like any other.
    if (m_CameraId >= 0) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(m_CameraId));
            message->WriteByte(static_cast<uint8_t>(team));
            message->WriteByte(static_cast<uint8_t>(playerIndex));
            SendServerMessage(message, MID_COMMANDEER_SECURITYCAM, nullptr, kCameraSendFlags);
        }
        // Refreshes the effect on the camera alone. The message above has already told the clients
        // of the new team, so the bind message is not sent to them again.
        Announce(false);
    }
    MoveWatchersOff();
}

// Whoever of another team watches through this camera goes on to his team's next one.
void SecurityCamera::MoveWatchersOff() {
    // The count bounds the walk should the player list not end where expected.
    int32_t count = 0;
    for (CharacterBase* p = ObjectLists::NextPlayer(nullptr); p && count <= ObjectLists::kMaxPlayers;
         p = ObjectLists::NextPlayer(p), ++count) {
        auto* actor = dynamic_cast<Actor*>(p);
        // Players who look through another camera, or whose team now holds this one, are left
        // alone.
        if (!actor || actor->m_hCurrentCamera != m_hObject || actor->GetTeam() == m_CurrentTeam) continue;
        const bool officer = actor->m_Specialty == Actor::kSpecialtyIntelOfficer && actor->m_OfficerFlag == 0;
        const bool spectator = actor->GetLifeState() == 8 && actor->m_CameraFlag != 0;
        if (!officer && !spectator) continue;
        actor->m_NextCameraSwitch = 0.0f;
        actor->NextSecurityCamera();
        // A changed handle means the switch found another camera. If it is still this one, the
        // player has to leave camera view altogether.
        if (actor->m_hCurrentCamera != m_hObject) continue;
        // His team has no camera left: a living team-mate's eyes, when there is one.
        if (officer) actor->m_OfficerFlag = 1;
        actor->m_CameraFlag = 0;
        actor->m_NextSpectatorStep = 0.0f;
        actor->UpdateSpectator();
    }
}

// Looks up the team first, since otherwise a reset before the first update would copy the initial
// -1. Watchers are not moved here.
void SecurityCamera::ResetTeam() {
    if (m_CameraId >= 0) LookUpHomeTeam();
    m_CurrentTeam = m_HomeTeam;
    if (m_CameraId >= 0) Announce(true);
}

void SecurityCamera::GetPosition(Vector3* out) const {
    if (out) g_pEngine->GetObjectPos(m_hObject, out);
}

void SecurityCamera::GetViewAngles(float* pitch, float* yaw) const {
    if (pitch) *pitch = m_ViewAngles[0];
    if (yaw) *yaw = m_ViewAngles[1];
}

// Id, team (255 for none), then the name: a string id when it names a string
// resource (flag 0), else the text itself (flag 1).
void SecurityCamera::WriteBlock(EngineMessage* message) const {
    const char* name = m_hCameraName ? g_pEngine->GetHStringText(m_hCameraName) : "";
    // A plain text is no fault here: it is sent as it is.
    const bool literal = name[0] != '@' && StringIdTable::FindId(name) == -1;
    message->WriteByte(static_cast<uint8_t>(m_CameraId));
    message->WriteByte(static_cast<uint8_t>(m_CurrentTeam));
    message->WriteByte(literal ? 1 : 0);
    if (literal)
        message->WriteHString(m_hCameraName);
    else
        message->WriteDWord(static_cast<uint32_t>(UTIL_GetStringResourceID(name)));
}

// The effect message carries its message id as the first byte, while the server message gets the
// same id through SendServerMessage and names the camera object itself. Both then hold the same
// block.
void SecurityCamera::Announce(bool toAll) {
    if (EngineMessage* effect = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
        effect->WriteByte(MID_BIND_SECURITYCAM);
        WriteBlock(effect);
        g_pEngine->EndMessageFlags(effect, kCameraSendFlags);
    }
    m_Bound = 1;
    if (!toAll) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteObject(m_hObject);
        WriteBlock(message);
        SendServerMessage(message, MID_BIND_SECURITYCAM, nullptr, kCameraSendFlags);
    }
}

uint32_t SecurityCamera::ListStringChoices(const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                                           uint32_t maxLength) {
    // Other properties are left to the caller's default handling.
    if (!propName || std::strcmp(propName, "CameraName") != 0) return PLUGIN_NOT_HANDLED;
    if (!strings || !count || maxLength == 0) return 0;
    *count = 0;
    for (int i = 0; i < StringIdTable::Count() && *count < maxStrings; ++i) {
        const char* name = StringIdTable::Rows()[i].name;
        // Ten is the length of the prefix, so longer names match. A null slot is not passed over:
        // the count stays on it and no further name is added.
        if (std::strncmp(name, "IDS_CAMERA", 10) != 0 || !strings[*count]) continue;
        std::snprintf(strings[(*count)++], maxLength, "%s", name);
    }
    return 0;
}
