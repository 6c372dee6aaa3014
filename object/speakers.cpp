/*
 * Server side of level sound emitters and placed effects: the objects keep the state and timing,
 * while the sound or effect itself goes out as a message. A speaker reads its properties, then
 * takes an index that identifies it in each sound message. Triggers switch a looping speaker or
 * play a one-shot one, and scripts can make it speak a file. A spoken line runs from Speak through
 * timed updates to EndLine, which answers the requester. That answer may call back into Speak, so
 * the order of steps in both methods matters.
 */
#include "object/speakers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

int32_t Speaker::s_Count = 0;

namespace {

constexpr uint8_t kSpeakerSubtype = 13;
constexpr uint32_t kSwitchFlags = 2;
constexpr uint32_t kLineFlags = 0x80;
constexpr uint32_t kEffectFlags = 1;
constexpr uint32_t kInactiveMode = 1;
constexpr float kStep = 0.1f;
// Ticks of a tenth of a second stay within 32 bits.
constexpr float kMostTicks = 2.0e9f;

PropertyDefinition g_SpeakerProps[] = {
    NoProperty(),
    BoolProperty("Looping", true),
    TextProperty("Sound", 0x4000),
    RealProperty("Attenuation", 500.0f, 0x400002),
    LongProperty("Volume", 100.0f),
    RealProperty("MinRetrigDelay", 0.0f),
    RealProperty("MaxRetrigDelay", 0.0f),
    BoolProperty("OnByDefault", true),
    BoolProperty("Overridable", false),
};

PropertyDefinition g_SpriteFXProps[] = {NoProperty(), LongProperty("SpriteFXID", 0.0f), BoolProperty("Perpetual", false)};

// Frees its handle on every way out of the enclosing scope. A copy would free the same handle
// twice.
struct OwnedText {
    StringHandle handle;
    ~OwnedText() {
        if (handle) g_pEngine->FreeHString(handle);
    }
};

// The index goes out as a byte: a speaker numbered past it sends nothing
// rather than another speaker's number.
void SendSpeakerSound(int32_t index, uint8_t action, StringHandle file, uint32_t flags, ClientHandle client = nullptr) {
    if (index < 0 || index > 255) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(kSpeakerSubtype);
    message->WriteByte(static_cast<uint8_t>(index));
    message->WriteByte(action);
    // The file follows only this action, so the receiver has to look at the action before reading
    // on.
    if (action == Speaker::kPlayFile) message->WriteHString(file);
    SendServerMessage(message, MID_SOUND, client, flags);
}

// NaN fails the comparison as well and becomes 0.
float AtLeastZero(float value) { return value > 0.0f ? value : 0.0f; }

}  // namespace

ClassDefinition g_ClassDef_Speaker = MakeClassDefinition<Speaker>("Speaker", &g_ClassDef_BaseVirtual, 0, g_SpeakerProps);
ClassDefinition g_ClassDef_SpriteFX = MakeClassDefinition<SpriteFX>("SpriteFX", &g_ClassDef_BaseClass, 0, g_SpriteFXProps);

Speaker::~Speaker() {
    if (m_hSound) g_pEngine->FreeHString(m_hSound);
    m_hSound = nullptr;
    // Numbering starts again at 0, so speakers set up afterwards do not continue the old count.
    s_Count = 0;
}

void Speaker::OnPrecreate(ObjectCreateRecord* record) {
    m_Filter.ReadProps(record);
    // Releases the text of an earlier run, so that precreating again does not leak it.
    if (m_hSound) g_pEngine->FreeHString(m_hSound);
    m_hSound = nullptr;
    m_Attenuation = 1.0f;
    m_Looping = 1;
    bool value = false;
    if (ReadBoolProp("Looping", &value)) m_Looping = value ? 1 : 0;
    char sound[256] = {};
    if (ReadTextProp("Sound", sound) && sound[0] != '\0') m_hSound = g_pEngine->CreateHString(sound);
    if (ReadRealProp("Attenuation", &m_Attenuation)) m_Attenuation = AtLeastZero(m_Attenuation);
    int32_t volume = 100;
    ReadLongProp("Volume", &volume);
    m_Volume = volume < 1 ? 0 : volume;
    if (ReadRealProp("MinRetrigDelay", &m_MinRetrigDelay)) m_MinRetrigDelay = AtLeastZero(m_MinRetrigDelay);
    if (ReadRealProp("MaxRetrigDelay", &m_MaxRetrigDelay)) m_MaxRetrigDelay = AtLeastZero(m_MaxRetrigDelay);
    m_On = 1;
    if (ReadBoolProp("OnByDefault", &value)) m_On = value ? 1 : 0;
    // Keeps the level's starting state; SendStateTo and Speakers_ResetAll compare against it to
    // find speakers that were switched.
    m_OnByDefault = m_On;
    if (ReadBoolProp("Overridable", &value)) m_Overridable = value ? 1 : 0;
    m_Kind = 8;
}

void Speaker::OnInitialUpdate(uint32_t) {
    m_Filter.Apply(m_hObject);
    m_Index = s_Count++;
}

void Speaker::OnTrigger(ObjectHandle) {
    if (!m_Filter.CanTrigger()) return;
    uint8_t action = kPlayOnce;
    // Only a looping speaker has a state to flip. A one-shot sends kPlayOnce each time and leaves
    // m_On alone.
    if (m_Looping) {
        action = m_On ? kOff : kOn;
        m_On = m_On ? 0 : 1;
    }
    SendSpeakerSound(m_Index, action, nullptr, kSwitchFlags);
}

void Speaker::SendStateTo(ClientHandle client) const {
    // Example: a loop that starts on and was triggered once has m_On 0 against a default of 1, so
    // the client gets kOff. After a second trigger the two match and nothing is sent.
    if (client == nullptr || !m_Looping || m_On == m_OnByDefault) return;
    SendSpeakerSound(m_Index, m_On ? kOn : kOff, nullptr, kSwitchFlags, client);
}

void Speakers_ResetAll() {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        auto* speaker = dynamic_cast<Speaker*>(g_pEngine->HandleToObject(object));
        if (speaker == nullptr) continue;
        // Comes before the skip below, so that one-shots and unswitched loops get their gate
        // opened too.
        speaker->m_Filter.m_NextTime = 0.0f;
        if (!speaker->m_Looping || speaker->m_On == speaker->m_OnByDefault) continue;
        speaker->m_On = speaker->m_OnByDefault;
        SendSpeakerSound(speaker->m_Index, speaker->m_On ? Speaker::kOn : Speaker::kOff, nullptr, kSwitchFlags);
    }
}

// Every field is read before the line starts; a cut order is dropped.
void Speaker::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    if (id != MID_SCRIPT_TALK) return;
    const OwnedText file{reader->ReadHString()};
    // The object and the byte are read only so that the overrun check covers the whole order.
    reader->ReadObject();
    reader->ReadByte();
    if (reader->IsOverrun()) return;
    Speak(sender, file.handle);
}

// The length counts only when the file's header was read and it is a length;
// anything else is a line that ends at the first update.
// A line that the cut line's requester starts at once is cut in its turn;
// each requester hears of the cut once, so that one repeating its line from
// every answer does not restart it again and again.
void Speaker::Speak(ObjectHandle requester, StringHandle file) {
    std::vector<ObjectHandle> told;
    // EndLine can re-enter Speak through the requester's answer, which sets m_Speaking again.
    // Example: B cuts A's line, A is told and restarts it. On the second pass A is already in the
    // list, so its handle is cleared, the line ends silently and B's line can start.
    while (m_Speaking) {
        if (std::find(told.begin(), told.end(), m_hRequester) != told.end()) m_hRequester = nullptr;
        told.push_back(m_hRequester);
        EndLine();
    }
    m_Speaking = 1;
    float length = ServerSoundUtil::ReadWavLength(file) ? ServerSoundUtil::GetLastWavLength() : 0.0f;
    if (!std::isfinite(length) || length < 0.0f) length = 0.0f;
    m_LineStart = g_pEngine->GetTime();
    m_LineLength = length;
    // A 2.5 second line gives 25 ticks. The cap applies before the cast, because converting a
    // float too large for int32_t is undefined.
    m_TicksLeft = static_cast<int32_t>(std::min(length * 10.0f, kMostTicks));
    m_TimeLeft = length;
    // The last length is kept outside this object, so it is cleared once copied.
    ServerSoundUtil::ResetLastWavLength();
    g_pEngine->SetNextUpdate(m_hObject, kStep);
    SendSpeakerSound(m_Index, kPlayFile, file, kLineFlags);
    m_hRequester = requester;
}

void Speaker::OnUpdate() {
    if (!m_Speaking) return;
    --m_TicksLeft;
    m_TimeLeft -= g_pEngine->GetFrameTime();
    // The clock since m_LineStart decides the end, not the two countdowns above. A line of length
    // 0 therefore ends at the first update at which time has moved on.
    if (g_pEngine->GetTime() - m_LineStart <= m_LineLength) {
        g_pEngine->SetNextUpdate(m_hObject, kStep);
        return;
    }
    EndLine();
}

void Speaker::EndLine() {
    // All of the line's state is cleared before the requester is told. Its answer may start a new
    // line at once, and clearing afterwards would wipe that line's flag, update and requester.
    m_Speaking = 0;
    g_pEngine->SetNextUpdate(m_hObject, 0.0f);
    const ObjectHandle requester = m_hRequester;
    m_hRequester = nullptr;
    // A requester whose object no longer resolves is not told.
    if (requester && g_pEngine->HandleToObject(requester))
        SendObjectOrder(m_hObject, requester, MID_SPEECH_DONE, kLineFlags);
}

void SpriteFX::OnPrecreate(ObjectCreateRecord*) { ReadLongProp("SpriteFXID", &m_EffectId); }

void SpriteFX::OnInitialUpdate(uint32_t) { g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode); }

// The effect goes out as 16 bits: an id past them sends nothing rather than
// another row's effect, which the clients never made ready for this level.
void SpriteFX::OnTrigger(ObjectHandle) {
    if (m_EffectId < 0 || m_EffectId > 0xFFFF) return;
    Vector3 position;
    Rotation rotation;
    g_pEngine->GetObjectPos(m_hObject, &position);
    g_pEngine->GetObjectRotation(m_hObject, &rotation);
    Vector3 right, up, forward;
    // Only the forward vector is sent, so roll around it does not reach the clients.
    g_pEngine->ComputeLookVectors(rotation, &right, &up, &forward);
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteWord(static_cast<uint16_t>(m_EffectId));
    message->WriteVectorB(position);
    UTIL_WriteDirection(forward, message);
    SendServerMessage(message, MID_SPRITE_FX_AT_OBJECT, nullptr, kEffectFlags);
}
