/*
 * Moves pressable objects between an out stop and an in stop and triggers a named target on
 * arrival at the in stop. OnPrecreate works out both stops; a press sets a velocity and books an
 * update for the end of the travel, and that update snaps the object to its stop. The moving and
 * held bits in m_State decide what the next update means, since travel, delay and hold share the
 * object's single update timer. The progress variant puts a timed hold in front of the press and
 * reports it to the user's client.
 */
#include "object/buttons.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/security_camera.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kButtonFlags = 0x1202101;
constexpr uint32_t kTravelUserFlag = 0x200;
constexpr uint32_t kProgressFlags = 0x81;
constexpr uint32_t kCameraSound = 25;
constexpr float kSoonest = 0.001f;
constexpr float kHoldTick = 0.01f;
constexpr uint32_t kAwake = 0;
constexpr uint32_t kAsleep = 1;
constexpr int32_t kLifeAlive = 3;

// The index is the specialty number that OnUse compares, so the order must match kSpecialtyProps.
// The last entry has index 8, which equals kNoExpert.
const char* const kExpertNames[] = {"COMMANDO", "RECON", "HEAVYGUNNER", "SNIPER", "MEDIC",
                                    "DEMOMAN",  "VIP",   "INTELOFFICER", "NO_SPECIALTY"};
const char* const kSpecialtyProps[] = {"SM_Commando", "SM_Recon", "SM_HeavyGunner", "SM_Sniper",
                                       "SM_Medic",    "SM_Demoman", "SM_VIP",       "SM_IntelOfficer"};

class ExpertPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        // Names are compared without case here, and any other property is declined so that it gets
        // no list from this plugin.
        if (propName == nullptr || strcasecmp(propName, "ExpertSpec") != 0) return PLUGIN_NOT_HANDLED;
        for (const char* name : kExpertNames) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

PropertyDefinition g_BasicButtonProps[] = {NoProperty()};

PropertyDefinition g_ButtonProps[] = {
    NoProperty(),
    LongProperty("TriggerMask", 0.0f, 0x60),
    BoolProperty("TM_Use", true, 0x40),
    BoolProperty("TM_ActorTouch", false, 0x40),
    BoolProperty("TM_NActorTouch", false, 0x40),
    BoolProperty("TM_PlayerTouch", false, 0x40),
    TextProperty("DepressSound", 0x4000),
    TextProperty("ReleaseSound", 0x4000),
    TextProperty("Target", 0x2000),
    RealProperty("Speed", 100.0f),
    RealProperty("Delay", 1.0f),
    RealProperty("Distance", 8.0f),
    BoolProperty("BlockLight", true),
};

// There are no TM_ switches here, because ProgressButton::OnPrecreate fixes the filter's mask
// itself.
PropertyDefinition g_ProgressButtonProps[] = {
    NoProperty(),
    LongProperty("SpecMask", 0.0f, 0x60),
    BoolProperty("SM_Commando", true, 0x40),
    BoolProperty("SM_Recon", true, 0x40),
    BoolProperty("SM_HeavyGunner", true, 0x40),
    BoolProperty("SM_Sniper", true, 0x40),
    BoolProperty("SM_Medic", true, 0x40),
    BoolProperty("SM_Demoman", true, 0x40),
    BoolProperty("SM_VIP", true, 0x40),
    BoolProperty("SM_IntelOfficer", true, 0x40),
    TextProperty("DepressSound", 0x4000),
    TextProperty("ReleaseSound", 0x4000),
    TextProperty("Target", 0x2000),
    TextProperty("ExpertSpec", 0x20000),
    RealProperty("Speed", 100.0f),
    RealProperty("Delay", 1.0f),
    RealProperty("Distance", 8.0f),
    RealProperty("Period", 4.0f),
    RealProperty("ExpertPeriod", 1.0f),
    BoolProperty("BlockLight", true),
};

// Gives null for a null handle, for an object that is gone and for one that is not a character, so
// callers need a single null test.
CharacterBase* CharacterOf(ObjectHandle object) {
    return object ? dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object)) : nullptr;
}

}  // namespace

ClassDefinition g_ClassDef_BasicButton =
    MakeClassDefinition<BasicButton>("BasicButton", &g_ClassDef_BaseVirtual, 0x11, g_BasicButtonProps);
// Button adds no code to BasicButton; what sets it apart is this property table.
ClassDefinition g_ClassDef_Button = MakeClassDefinition<Button>("Button", &g_ClassDef_BasicButton, 0x10, g_ButtonProps);
ClassDefinition g_ClassDef_ProgressButton = MakeClassDefinition<ProgressButton>(
    "ProgressButton", &g_ClassDef_BasicButton, 0x10, g_ProgressButtonProps, &MakeEditorPlugin<ExpertPlugin>);

void SendProgress(ClientHandle client, float first, float second) {
    if (client == nullptr) return;
    EngineMessage* message = g_pEngine->StartMessage(client, MID_PROGRESS);
    if (message == nullptr) return;
    message->WriteFloat(first);
    message->WriteFloat(second);
    g_pEngine->EndMessageFlags(message, kProgressFlags);
}

void BasicButton::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    m_Distance = 0.0f;
    m_Speed = 100.0f;
    m_Delay = 1.0f;
    m_hActivator = nullptr;
    record->m_Flags |= kButtonFlags;
    // The record's position stands unless a Pos property replaces it.
    Vector3 placed = record->m_Pos;
    Rotation rotation;
    ReadVectorProp("Pos", &placed);
    ReadRotationProp("Rotation", &rotation);
    // Speed is kept as a size only. The direction comes from the sign of Distance, and StartMoving
    // divides by this value.
    if (ReadRealProp("Speed", &m_Speed)) m_Speed = std::fabs(m_Speed);
    ReadRealProp("Delay", &m_Delay);
    ReadRealProp("Distance", &m_Distance);
    ReadTextProp("Target", m_TargetName);
    ReadTextProp("DepressSound", m_DepressSound);
    ReadTextProp("ReleaseSound", m_ReleaseSound);
    if (m_Distance != 0.0f) record->m_UserData |= kTravelUserFlag;
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    // A negative distance presses in backwards: the velocities head for the stops.
    const float way = m_Distance < 0.0f ? -m_Speed : m_Speed;
    // With Distance 8 and Speed 100, stop 0 leaves at 100 along forward and stop 1 lies 8 ahead
    // and leaves at -100. With Distance -8 both velocities and the offset change sign.
    m_Stops[0] = {placed, forward * way};
    m_Stops[1] = {placed + forward * m_Distance, forward * -way};
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
}

void BasicButton::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    g_pEngine->SetObjectState(m_hObject, 0);
    g_pEngine->SetBlockingPriority(m_hObject, 255);
    g_pEngine->SetObjectRotation(m_hObject, Rotation());
    g_pEngine->SetDeactivationMode(m_hObject, kAsleep);
}

// An update while moving means the travel time is up. One at rest means the delay at the in stop
// has run out, so the button starts back out.
void BasicButton::OnUpdate() {
    if (m_State & kMoving)
        Arrive();
    else
        StartMoving();
}

void BasicButton::OnTouch(ObjectHandle other, uint32_t) {
    if (m_Filter.CanTouch(other)) Press(other);
}

void BasicButton::OnTrigger(ObjectHandle sender) {
    if (m_Filter.CanTrigger()) Press(sender);
}

void BasicButton::OnActivate(ObjectHandle sender) {
    if (m_Filter.CanUse()) Press(sender);
}

// Presses are dropped during travel, and at the in stop when a delay will bring the button out.
// With a zero delay the button is a toggle: the next press sends it back.
void BasicButton::Press(ObjectHandle activator) {
    if (m_State & kMoving) return;
    if (m_Delay != 0.0f && m_PositionIndex == 1) return;  // it comes out by itself
    m_hActivator = activator ? activator : m_hObject;
    StartMoving();
}

// The travel time takes the distance's size: a button placed to travel
// backwards still arrives.
void BasicButton::StartMoving() {
    m_State |= kMoving;
    // m_PositionIndex still names the stop being left; it changes in Arrive.
    g_pEnginePhysics->SetVelocity(m_hObject, m_Stops[m_PositionIndex].velocity);
    // Distance 8 at Speed 100 gives 0.08 seconds. A zero speed or distance gives 0, the value
    // Arrive uses to put the timer to rest, so kSoonest is booked instead and the arrival still
    // happens.
    const float time = m_Speed != 0.0f ? std::fabs(m_Distance) / m_Speed : 0.0f;
    g_pEngine->SetNextUpdate(m_hObject, time > 0.0f ? time : kSoonest);
    g_pEngine->SetDeactivationMode(m_hObject, kAwake);
}

void BasicButton::Arrive() {
    m_PositionIndex = 1 - m_PositionIndex;
    g_pEnginePhysics->SetVelocity(m_hObject, Vector3());
    // The update may come a little after the exact travel time, so the object is set on its stop
    // and no error builds up over repeated presses.
    g_pEngine->MoveObject(m_hObject, m_Stops[m_PositionIndex].pos);
    // Cleared before the target is triggered, so that a chain leading back here can press a toggle
    // again. With a delay, Press still refuses it because the index is already 1.
    m_State &= ~kMoving;
    if (m_PositionIndex == 1) {
        UTIL_TriggerNamedObjects(m_hActivator, m_TargetName);
        // A toggle pressed again by its own target chain is already on its way out.
        if (m_State & kMoving) return;
        if (m_Delay != 0.0f) {
            g_pEngine->SetNextUpdate(m_hObject, m_Delay);
            g_pEngine->SetDeactivationMode(m_hObject, kAwake);
            return;
        }
    }
    // Reached at the out stop, or at the in stop for a toggle. Clearing the timer matters, as a
    // further update at rest would call StartMoving.
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    aiWorldManager::OnButtonDone(m_hObject);
    g_pEngine->SetDeactivationMode(m_hObject, kAsleep);
}

void ProgressButton::OnPrecreate(ObjectCreateRecord* record) {
    BasicButton::OnPrecreate(record);
    // Must follow the base call, which fills the filter from the properties.
    m_Filter.SetMask(TriggerFilter::TM_Use);
    m_SpecMask = 0xffffffffu;
    m_State = 0;
    m_ExpertSpec = kNoExpert;
    m_Period = 4.0f;
    m_ExpertPeriod = 1.0f;
    m_hUser = nullptr;
    // Bit s stands for specialty s: SM_Sniper has index 3 and so bit 0x8, which OnUse tests by the
    // same shift.
    for (uint32_t s = 0; s < 8; ++s) ReadFlagProp(kSpecialtyProps[s], 1u << s, &m_SpecMask);
    ReadRealProp("Period", &m_Period);
    ReadRealProp("ExpertPeriod", &m_ExpertPeriod);
    char expert[64] = {};
    // The match is exact, case included. NO_SPECIALTY or an unknown name leaves kNoExpert, and
    // then every user holds for m_Period.
    if (ReadTextProp("ExpertSpec", expert))
        for (int32_t s = 0; s < kNoExpert; ++s)
            if (std::strcmp(expert, kExpertNames[s]) == 0) m_ExpertSpec = s;
}

// A button removed during a hold (a round reset makes it again) ends the hold
// on the user's screen, where the bar would otherwise stay.
ProgressButton::~ProgressButton() {
    if (g_pEngine == nullptr || !(m_State & kHeld)) return;
    if (CharacterBase* user = CharacterOf(m_hUser)) SendProgress(user->GetClient(), -1.0f, -1.0f);
}

// Replaces the base's immediate press: activation opens a hold and deactivation gives it up.
void ProgressButton::OnActivate(ObjectHandle sender) { OnUse(sender); }
void ProgressButton::OnDeactivate(ObjectHandle sender) { OnUseEnd(sender); }

// Starts a hold once the button, the user, the target and the specialty all allow it. A second use
// by the same user starts the time again from zero.
void ProgressButton::OnUse(ObjectHandle user) {
    if (m_State & kMoving) return;
    if (m_Delay != 0.0f && m_PositionIndex == 1) return;
    if (!m_Filter.CanUse() || !UTIL_IsCharacter(user)) return;
    CharacterBase* character = CharacterOf(user);
    if (character == nullptr) return;
    const ObjectHandle target = UTIL_FindObjectByName(m_TargetName);
    // A button aimed at a security camera refuses the camera's own team; the user's client gets a
    // sound instead of a hold.
    if (target != nullptr && UTIL_IsKindOf(target, g_pEngine->GetClass("SecurityCamera"))) {
        auto* camera = dynamic_cast<SecurityCamera*>(g_pEngine->HandleToObject(target));
        if (camera != nullptr && camera->GetTeam() == character->GetTeam()) {
            if (character->GetClient()) {
                Vector3 position;
                g_pEngine->GetObjectPos(user, &position);
                ServerSoundUtil::PlaySoundOnObject(kCameraSound, position);
            }
            return;
        }
    }
    const int32_t specialty = character->GetSpecialty();
    // The range test comes first, because shifting by a negative or too large specialty is
    // undefined.
    if (specialty < 0 || specialty >= 8 || !(m_SpecMask & (1u << specialty))) return;
    // With the default periods and ExpertSpec MEDIC (index 4), specialty 4 holds for 1 second and
    // the others for 4.
    const float hold = (m_ExpertSpec != kNoExpert && m_ExpertSpec == specialty) ? m_ExpertPeriod : m_Period;
    // A hold taken over ends on the screen of the one who had it.
    if ((m_State & kHeld) && m_hUser != user)
        if (CharacterBase* previous = CharacterOf(m_hUser)) SendProgress(previous->GetClient(), -1.0f, -1.0f);
    SendProgress(character->GetClient(), 0.0f, hold);
    m_State |= kHeld;
    m_hUser = user;
    m_HoldTime = hold;
    m_HoldStart = g_pEngine->GetTime();
    m_Counting = 1;
    g_pEngine->SetDeactivationMode(m_hObject, kAwake);
    g_pEngine->SetNextUpdate(m_hObject, kHoldTick);
}

// A user who died, left or was frozen by the round's end during the hold
// abandons it: only a user in play completes it.
void ProgressButton::OnUpdate() {
    // While held, updates are hold ticks; otherwise they belong to the base's travel and delay.
    if (!(m_State & kHeld)) {
        BasicButton::OnUpdate();
        return;
    }
    CharacterBase* user = CharacterOf(m_hUser);
    if (user == nullptr || user->GetLifeState() != kLifeAlive) {
        Abandon();
        return;
    }
    const float now = g_pEngine->GetTime();
    // Measured from the start time rather than by counting ticks, so late updates do not lengthen
    // the hold: one begun at 10 with 4 seconds completes on the first tick at 14 or later.
    if (now - m_HoldStart < m_HoldTime) {
        g_pEngine->SetNextUpdate(m_hObject, kHoldTick);
        return;
    }
    SendProgress(user->GetClient(), now, 0.0f);
    FinishHold(m_hUser);
}

// A trigger presses at once. One that comes during a hold is taken as the
// hold's press: starting to move under the hold would lose the arrival to the
// hold's ticks, so a held button never moves.
void ProgressButton::OnTrigger(ObjectHandle sender) {
    if (!m_Filter.CanTrigger()) return;
    if (!(m_State & kHeld)) {
        Press(sender);
        return;
    }
    if (CharacterBase* user = CharacterOf(m_hUser)) SendProgress(user->GetClient(), g_pEngine->GetTime(), 0.0f);
    // The trigger's sender, not the holding user, becomes the activator passed on to the target; a
    // null sender becomes the button itself, as in Press.
    FinishHold(sender ? sender : m_hObject);
}

// A completed hold presses the button in, and its arrival triggers the
// target. One with no delay may rest in already: it starts again from its out
// stop, as driven on from where it stood it slid into the wall.
void ProgressButton::FinishHold(ObjectHandle activator) {
    if (!(m_State & kMoving)) {
        if (m_PositionIndex == 1) g_pEngine->MoveObject(m_hObject, m_Stops[0].pos);
        // Arrive flips the index and triggers the target only on reaching 1, so starting from 0
        // makes every completed hold trigger it, even when the button was resting in.
        m_PositionIndex = 0;
        m_hActivator = activator;
        StartMoving();
    }
    m_hUser = nullptr;
    // Must be cleared before the next update, or OnUpdate would take the arrival for a hold tick.
    // The timer set by StartMoving is left alone.
    m_State &= ~kHeld;
    g_pEngine->SetDeactivationMode(m_hObject, kAwake);
}

void ProgressButton::OnUseEnd(ObjectHandle user) {
    // Only the current holder can end the hold. m_hUser is null after a hold completes, so letting
    // go during the travel does not reach Abandon, which would cancel the arrival. The null test
    // keeps a null user from matching that empty handle.
    if (user == nullptr || user != m_hUser) return;
    Abandon();
}

void ProgressButton::Abandon() {
    if (CharacterBase* user = CharacterOf(m_hUser)) SendProgress(user->GetClient(), -1.0f, -1.0f);
    m_hUser = nullptr;
    m_State &= ~kHeld;
    g_pEngine->SetDeactivationMode(m_hObject, kAsleep);
    // Stops the hold ticks. This would also drop a booked arrival, so Abandon relies on a held
    // button not moving.
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
}
