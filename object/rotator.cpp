#include "object/rotator.h"

#include <cstdio>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/doors.h"
#include "object/level_props.h"
#include "object/server_utils.h"

int32_t Rotator::s_Count = 0;

namespace {

constexpr uint32_t kRotatorFlags = 0xA02101;
constexpr uint32_t kTravelUserFlag = 0x200;
constexpr uint32_t kAllClientsFlags = 0x80;
constexpr float kSoonest = 0.001f;
constexpr float kStep = 0.1f;

PropertyDefinition g_RotatorProps[] = {
    NoProperty(),
    TextProperty("StartSound", 0x4000),
    TextProperty("OnSound", 0x4000),
    TextProperty("StopSound", 0x4000),
    RotationProperty("AxisOfRotationYPitch"),
    RealProperty("TopSpeed", 600.0f),
    RealProperty("Acceleration", 100.0f),
    RealProperty("Deceleration", 100.0f),
    BoolProperty("On", false),
};

bool Present(StringHandle sound) { return sound && g_pEngine->GetHStringText(sound)[0] != '\0'; }

}  // namespace

ClassDefinition g_ClassDef_Rotator = MakeClassDefinition<Rotator>("Rotator", &g_ClassDef_BaseVirtual, 0x10, g_RotatorProps);

// A rotator removed while it turns (a round reset makes it again, standing
// still) ends its running sound, which nothing else would stop.
Rotator::~Rotator() {
    if (g_pEngine && m_Counted && (m_State == ACCELERATING || m_State == FULL_SPEED) && Present(m_hOnSound))
        SendSounds(nullptr, 2, nullptr);
    for (StringHandle* text : {&m_hStartSound, &m_hOnSound, &m_hStopSound, &m_hName}) {
        if (*text) g_pEngine->FreeHString(*text);
        *text = nullptr;
    }
    if (m_Counted) --s_Count;
    m_Counted = 0;
    m_Index = 255;
}

void Rotator::OnPrecreate(ObjectCreateRecord* record) {
    m_hName = ReadNameProp("Name");
    Rotation axis;
    if (ReadRotationProp("AxisOfRotationYPitch", &axis)) {
        Vector3 up, forward;
        g_pEngine->ComputeLookVectors(axis, &m_Axis, &up, &forward);
    }
    // Each sound only while every one before it was found.
    StringHandle* sounds[] = {&m_hStartSound, &m_hOnSound, &m_hStopSound};
    const char* names[] = {"StartSound", "OnSound", "StopSound"};
    for (int i = 0; i < 3; ++i) {
        char text[256] = {};
        if (!ReadTextProp(names[i], text)) break;
        *sounds[i] = g_pEngine->CreateHString(text);
    }
    ReadRealProp("TopSpeed", &m_TopSpeed);
    ReadRealProp("Acceleration", &m_Acceleration);
    ReadRealProp("Deceleration", &m_Deceleration);
    bool on = false;
    if (ReadBoolProp("On", &on)) m_On = on ? 1 : 0;
    if (record) {
        std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", record->m_Name);
        record->m_SkinNames[0][0] = '\0';
        record->m_Flags |= kRotatorFlags;
        record->m_UserData |= kTravelUserFlag;
    }
    if (!m_Counted) {
        m_Index = s_Count++;
        m_Counted = 1;
    }
}

// The initial form is attached now rather than at the first update: an object
// made while clients are in (a round restart) reaches them at the end of this
// frame with what it carries then, and one reaching them without it would
// never be bound to their rotator.
void Rotator::OnInitialUpdate(uint32_t) {
    if (m_FirstUpdatePending) Announce(m_On != 0, false, -1.0f, -1.0f);
    g_pEngine->SetNextUpdate(m_hObject, kSoonest);
}

void Rotator::SetUpInitialState() {
    if (!m_FirstUpdatePending) return;
    if (m_On) FullSpeed();
    m_FirstUpdatePending = 0;
}

// A ramp that has run its course leaves the settled form attached: a client
// joining later takes it from the time it arrives, so the trigger's form
// would spin a long-stopped rotator down (or a long-running one up) again.
void Rotator::OnUpdate() {
    SetUpInitialState();
    const int32_t before = m_State;
    RotatorBase::Update();
    if (before == ACCELERATING && m_State == FULL_SPEED) Announce(true, false, -1.0f, -1.0f);
    if (before == DECELERATING && m_State == STOPPED) Announce(false, false, -1.0f, -1.0f);
    g_pEngine->SetNextUpdate(m_hObject, kStep);
}

// A trigger that comes before the first update (another object's first update
// in the same frame) acts on the initial state, which is set up first: the
// first update would otherwise undo it, or attach the initial form over it.
void Rotator::OnTrigger(ObjectHandle) {
    SetUpInitialState();
    const bool start = m_State == DECELERATING || m_State == STOPPED;
    if (start)
        StartMoving();
    else
        StopMoving();
    Announce(start, true, m_PhaseStart, m_PhaseStartSpeed);
    g_pEngine->SetNextUpdate(m_hObject, kSoonest);
}

void Rotator::SendStateTo(ClientHandle client) const {
    if (client == nullptr || !(m_State == ACCELERATING || m_State == FULL_SPEED) || !Present(m_hOnSound)) return;
    SendSounds(nullptr, 1, m_hOnSound, client);
}

void Rotator::SendSounds(StringHandle oneShot, uint8_t loopAction, StringHandle loop, ClientHandle client) const {
    if (!IndexFitsAByte()) {
        if (oneShot == nullptr) return;
        loopAction = 0;
    }
    SendObjectLoopSound(m_hObject, oneShot, loopAction, static_cast<uint32_t>(kRotatorLoopKeyBase + m_Index), loop, client);
}

void Rotator::Announce(bool start, bool toAll, float time, float speed) {
    if (!IndexFitsAByte()) return;
    const uint8_t id = start ? MID_ROTATOR_START : MID_ROTATOR_STOP;
    auto fill = [&](EngineMessage* m) {
        m->WriteByte(id);
        m->WriteByte(static_cast<uint8_t>(m_Index));
        m->WriteObject(m_hObject);
        m->WriteFloat(time);
        m->WriteFloat(speed);
    };
    if (EngineMessage* effect = g_pEngine->StartSpecialEffectMessage(m_hObject)) {
        fill(effect);
        g_pEngine->EndMessage(effect);
    }
    if (!toAll) return;
    if (EngineMessage* message = NewServerMessage()) {
        fill(message);
        SendServerMessage(message, id, nullptr, kAllClientsFlags);
    }
}

void Rotator::FullSpeed() {
    RotatorBase::FullSpeed();
    SendSounds(nullptr, Present(m_hOnSound) ? 1 : 0, m_hOnSound);
}

void Rotator::StartMoving() {
    m_PhaseStart = g_pEngine->GetTime();
    m_PhaseStartSpeed = m_Speed;
    RotatorBase::StartMoving();
    SendSounds(Present(m_hStartSound) ? m_hStartSound : nullptr, Present(m_hOnSound) ? 1 : 0, m_hOnSound);
}

void Rotator::StopMoving() {
    m_PhaseStart = g_pEngine->GetTime();
    m_PhaseStartSpeed = m_Speed;
    RotatorBase::StopMoving();
    SendSounds(Present(m_hStopSound) ? m_hStopSound : nullptr, 2, nullptr);
}
