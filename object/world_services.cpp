/*
 * Keeps the table of vehicle sounds, decides when level objects may be set off, and runs collision
 * boxes that follow a model. A vehicle's key is its index in the table, and the last switch noted
 * under it is replayed to joining clients. A trigger filter builds its mask while its object is
 * created, then tests the kind of use or touch before the shared time gate. A collision box takes
 * its flags at creation, looks for its parent from its updates, and changes between solid and
 * passable on each trigger.
 */
#include "object/world_services.h"

#include <cstdio>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/movers.h"
#include "object/seam_trace.h"
#include "object/server_utils.h"
#include "object/vehicles.h"

namespace {

VehicleRegistry::Entry g_VehicleEntries[VehicleRegistry::kCapacity];
// Entries below this count are live; the loops and key checks all stop at it, so Clear need not
// wipe the table.
int32_t g_VehicleCount = 0;

}  // namespace

int32_t VehicleRegistry::Add(ObjectHandle vehicle, const char* sound, int32_t useTwoSounds, float radius) {
    if (!sound || !sound[0]) return -1;
    if (g_VehicleCount >= kCapacity) {
        g_pEngine->ConsolePrint("VehicleRegistry: no room for a vehicle past %d; its sound is not played", kCapacity);
        return -1;
    }
    // A slot may hold an old vehicle's data after Clear, so every field is written again. A
    // leftover m_SoundOn would be replayed to joining clients as if this vehicle had been
    // switched.
    Entry& entry = g_VehicleEntries[g_VehicleCount];
    std::snprintf(entry.m_Sound, sizeof(entry.m_Sound), "%s", sound);
    entry.m_Radius = radius;
    entry.m_Key = g_VehicleCount;
    entry.m_UseTwoSounds = useTwoSounds;
    entry.m_hObject = vehicle;
    entry.m_SoundOn = -1;
    // The key returned is the index before the increment: the first vehicle gets 0, the eighth 7,
    // and a ninth is refused above with -1.
    return g_VehicleCount++;
}

void VehicleRegistry::BroadcastStates(ClientHandle) {
    SeamTrace("VehicleRegistry::BroadcastStates");
    for (int32_t i = 0; i < g_VehicleCount; ++i) {
        const Entry& entry = g_VehicleEntries[i];
        if (!entry.m_hObject || !g_pEngine->HandleToObject(entry.m_hObject)) continue;
        // Stays zero for a vehicle with one sound; with two it carries the half-extents. The
        // vector is written either way, so the message layout does not change.
        Vector3 offsets;
        if (entry.m_UseTwoSounds) g_pEngine->GetObjectDims(entry.m_hObject, &offsets);
        // The message belongs to the vehicle, not to a client, which is why the client argument
        // goes unused.
        EngineMessage* message = g_pEngine->StartSpecialEffectMessage(entry.m_hObject);
        if (!message) continue;
        message->WriteByte(MID_VEHICLE_STATE);
        message->WriteByte(4);
        message->WriteByte(static_cast<uint8_t>(entry.m_Key));
        message->WriteVector(offsets);
        g_pEngine->EndMessage(message);
    }
}

void VehicleRegistry::Clear() { g_VehicleCount = 0; }

void VehicleRegistry::SendSound(int32_t key, bool on) { VehicleSendSound(key, on); }

void VehicleRegistry::NoteSound(int32_t key, bool on) {
    // The range check also drops the -1 that Add returns for a vehicle it refused.
    if (key >= 0 && key < g_VehicleCount) g_VehicleEntries[key].m_SoundOn = on ? 1 : 0;
}

void VehicleRegistry::SendSoundStates(ClientHandle client) {
    // The engine's message calls take a null client as every client, while this replay is meant
    // for one.
    if (!client) return;
    for (int32_t i = 0; i < g_VehicleCount; ++i)
        if (g_VehicleEntries[i].m_SoundOn >= 0) VehicleSendSound(i, g_VehicleEntries[i].m_SoundOn != 0, client);
}

int32_t VehicleRegistry::GetCount() { return g_VehicleCount; }

const VehicleRegistry::Entry* VehicleRegistry::GetEntry(int32_t key) {
    return key >= 0 && key < g_VehicleCount ? &g_VehicleEntries[key] : nullptr;
}

void TriggerFilter::ReadProps(ObjectCreateRecord* record) {
    m_Mask = 0;
    m_RetrigDelay = 0.0f;
    m_NextTime = 0.0f;
    ReadRealProp("RetrigDelay", &m_RetrigDelay);
    const struct {
        const char* name;
        uint32_t bit;
    } flags[] = {{"TM_Use", TM_Use}, {"TM_ActorTouch", TM_ActorTouch}, {"TM_NActorTouch", TM_NActorTouch},
                 {"TM_PlayerTouch", TM_PlayerTouch}};
    for (const auto& flag : flags) {
        bool value = false;
        // A flag the object does not have leaves its bit clear, since the mask starts at 0.
        if (g_pEngine->GetPropBool(flag.name, &value) != RESULT_OK) continue;
        m_Mask = value ? (m_Mask | flag.bit) : (m_Mask & ~flag.bit);
    }
    if (!record) return;
    if (m_Mask & TM_Use) record->m_Flags |= OF_RAY_HIT;
    if (m_Mask & kTouchBits) record->m_Flags |= OF_TOUCH_NOTIFY;
}

// Object flags set by ReadProps and the usable mark set by Apply do not follow a later change of
// the mask.
void TriggerFilter::SetMask(uint32_t mask) { m_Mask = mask; }

void TriggerFilter::Apply(ObjectHandle object) const {
    if (m_Mask & TM_Use) ChangeUserFlags(object, UF_USABLE, 0);
}

// With a delay of 2, a trigger at 10.0 sets the next time to 12.0; one at 11.5 is refused without
// extending the wait, and one at exactly 12.0 passes. A delay of 0 does not hold back later calls.
bool TriggerFilter::CanTrigger() {
    const float now = g_pEngine->GetTime();
    if (now < m_NextTime) return false;
    m_NextTime = now + m_RetrigDelay;
    return true;
}

// The mask is tested first, so a refused use does not start the delay.
bool TriggerFilter::CanUse() { return (m_Mask & TM_Use) && CanTrigger(); }

namespace {

// A character in play: not a body lying dead or down, not one looking on or
// frozen at the round's end, not the officer whose body is out of play while
// he watches the cameras. The engine reports their touches all the same.
bool InPlay(ObjectHandle character) {
    // The cast gives null for a stale handle or an object that is no CharacterBase, and that null
    // is passed on.
    return aiWorldManager::IsInPlay(dynamic_cast<const CharacterBase*>(g_pEngine->HandleToObject(character)));
}

}  // namespace

// One touch bit alone names who may touch: a character or a human player in
// play, or anything that is no character; several together only gate on time.
bool TriggerFilter::CanTouch(ObjectHandle toucher) {
    switch (m_Mask & kTouchBits) {
        case 0: return false;
        case TM_ActorTouch:
            if (!UTIL_IsCharacter(toucher) || !InPlay(toucher)) return false;
            break;
        case TM_NActorTouch:
            if (UTIL_IsCharacter(toucher)) return false;
            break;
        case TM_PlayerTouch:
            if (!UTIL_IsHumanPlayer(toucher) || !InPlay(toucher)) return false;
            break;
        // Combined bits match no case above: TM_ActorTouch with TM_PlayerTouch is 0xA, so any
        // toucher goes on to the time gate.
        default: break;
    }
    // Asked last, so that a toucher turned away above does not use up the delay.
    return CanTrigger();
}

// ---- Model collision boxes ----

namespace {

constexpr uint32_t kBoxFlags = 0xA00100;
constexpr uint32_t kBoxSolidFlags = OF_SOLID | OF_RAY_HIT;
constexpr uint32_t kBoxUserFlags = 0x50;
constexpr uint32_t kBoxRemoveDecalsFlags = 1;
// Must stay above 0, because SetNextUpdate takes 0 as an order to stop updates.
constexpr float kBoxLookDelay = 0.001f;

PropertyDefinition g_ModelCollisionBoxProps[] = {NoProperty(), BoolProperty("Solid", true), TextProperty("Parent", 0x2000),
                                                 BoolProperty("BlockLight", false)};

}  // namespace

ClassDefinition g_ClassDef_ModelCollisionBox =
    MakeClassDefinition<ModelCollisionBox>("ModelCollisionBox", &g_ClassDef_BaseVirtual, 0x10, g_ModelCollisionBoxProps);

void ModelCollisionBox::OnPrecreate(ObjectCreateRecord* record) {
    bool solid = true;
    ReadBoolProp("Solid", &solid);
    char parent[kNameSize] = {};
    if (ReadTextProp("Parent", parent) && parent[0] != '\0') std::snprintf(m_ParentName, sizeof(m_ParentName), "%s", parent);
    m_Solid = solid ? 1 : 0;
    if (record == nullptr) return;
    record->m_Flags |= kBoxFlags;
    record->m_Flags2 = 0;
    // The object's own name, cut to 127 characters, serves as its model file name.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%.127s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
    if (solid) {
        record->m_Flags |= kBoxSolidFlags;
        record->m_UserData |= kBoxUserFlags;
    }
}

void ModelCollisionBox::OnInitialUpdate(uint32_t) { g_pEngine->SetNextUpdate(m_hObject, kBoxLookDelay); }

// A parent name that names nothing keeps the box waiting, and looking again
// every frame, so that a parent made later is still followed.
void ModelCollisionBox::OnUpdate() {
    // Once the search is over, further updates change nothing.
    if (!m_AttachPending) return;
    if (m_ParentName[0] != '\0') {
        ObjectHandle found = nullptr;
        if (g_pEngine->FindNamedObjects(m_ParentName, &found, 1) == 0 || found == nullptr) {
            g_pEngine->SetNextUpdate(m_hObject, kBoxLookDelay);
            return;
        }
        m_hParent = found;
        // A round reset makes the box again where the level laid it out, but
        // leaves a mover wherever its last use took it: the box first takes
        // its place beside the mover again, as at the level's start.
        if (const auto* mover = dynamic_cast<const Mover*>(g_pEngine->HandleToObject(m_hParent))) {
            const Vector3 moved = mover->MovedSinceSetUp();
            // The shift comes before the attachment: if the mover stands 64 units above its set-up
            // place, the box is raised by 64 first.
            if (!(moved == Vector3())) g_pEngine->MoveObject(m_hObject, UTIL_ObjectPos(m_hObject) + moved);
        }
        UTIL_AttachToParent(m_hObject, m_hParent);
    }
    // A box without a parent name arrives here on its first update, with m_hParent still null.
    m_AttachPending = 0;
    g_pEngine->SetDeactivationMode(m_hObject, 1);
}

void ModelCollisionBox::OnTrigger(ObjectHandle) {
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(m_hObject, 0, &flags);
    if (m_Solid) {
        m_Solid = 0;
        // Only the solid and ray-hit bits are removed; the other object flags stay as read. The
        // user flags below are replaced as a whole.
        g_pEngineCommon->SetObjectFlags(m_hObject, 0, flags & ~kBoxSolidFlags);
        g_pEngine->SetObjectUserFlags(m_hObject, 0);
        return;
    }
    m_Solid = 1;
    g_pEngineCommon->SetObjectFlags(m_hObject, 0, flags | kBoxSolidFlags);
    g_pEngine->SetObjectUserFlags(m_hObject, kBoxUserFlags);
    // Sent only on the change to solid. The parent written is null if none was named or found yet.
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteObject(m_hParent);
        SendServerMessage(message, MID_REMOVE_DECALS, nullptr, kBoxRemoveDecalsFlags);
    }
}
