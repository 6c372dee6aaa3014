/*
 * Moves objects along chains of path corners, where each corner names the next one. A Mover builds
 * its path at its first update and travels one leg for each touch or activation, at its own speed.
 * A Moveable builds its path when a move order arrives and goes from corner to corner by itself,
 * taking speed and final rotation from the corner it heads for. Both set a velocity, let physics
 * carry the object, and count a corner as reached once it no longer lies ahead of that velocity. A
 * Mover schedules its own updates, while a Moveable relies on its OnUpdate being called while it
 * travels.
 */
#include "object/movers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/level_props.h"
#include "object/object_dll.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kMoverFlags = 0x216001;
constexpr float kSetUpDelay = 0.0001f;
constexpr uint32_t kMoverObjectState = 1;
constexpr float kTurnStep = 0.1f;
constexpr char kMoveableSource[] = "Moveable";

PropertyDefinition g_PathCornerProps[] = {
    NoProperty(),
    TextDefaultProperty("Target", "(PathCorner)", 0x2000),
    RealProperty("Speed", 200.0f),
    RotationProperty("FinalRotation"),
};

PropertyDefinition g_MoverProps[] = {
    NoProperty(),
    RealProperty("Speed", 200.0f),
    TextDefaultProperty("Target", "(First PathCorner)", 0x2000),
};

PropertyDefinition g_MoveableProps[] = {NoProperty()};

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }

Vector3 VelocityOf(ObjectHandle object) {
    Vector3 velocity;
    if (g_pEnginePhysics) g_pEnginePhysics->GetVelocity(object, &velocity);
    return velocity;
}

void SetVelocity(ObjectHandle object, const Vector3& velocity) {
    if (g_pEnginePhysics) g_pEnginePhysics->SetVelocity(object, velocity);
}

bool IsPathCorner(ObjectHandle object) { return UTIL_IsKindOf(object, g_pEngine->GetClass("PathCorner")); }

}  // namespace

ClassDefinition g_ClassDef_PathCorner =
    MakeClassDefinition<PathCorner>("PathCorner", &g_ClassDef_BaseClass, 0, g_PathCornerProps);
ClassDefinition g_ClassDef_Mover = MakeClassDefinition<Mover>("Mover", &g_ClassDef_BaseClass, 0, g_MoverProps);
ClassDefinition g_ClassDef_Moveable =
    MakeClassDefinition<Moveable>("Moveable", &g_ClassDef_BaseVirtual, 0x1, g_MoveableProps);

// Gives null for a null handle, for a handle whose object is gone and for an object of another
// class, so callers need just one check.
PathCorner* PathCornerOf(ObjectHandle object) {
    return object ? dynamic_cast<PathCorner*>(g_pEngine->HandleToObject(object)) : nullptr;
}

// Properties are read before the base class sees the message, and its result is returned
// unchanged.
uint32_t PathCorner::OnEngineMessage(uint32_t type, void* data, float value) {
    if (type == NOTIFY_PRECREATE) {
        ReadTextProp("Target", m_TargetName);
        ReadRealProp("Speed", &m_Speed);
        ReadRotationProp("FinalRotation", &m_FinalRotation);
    }
    return BaseClass::OnEngineMessage(type, data, value);
}

void Mover::OnPrecreate(ObjectCreateRecord* record) {
    // A negative speed becomes 0, which StartLeg treats as no movement.
    if (ReadRealProp("Speed", &m_Speed)) m_Speed = std::max(m_Speed, 0.0f);
    ReadTextProp("Target", m_FirstCorner);
    if (record == nullptr) return;
    record->m_Flags |= kMoverFlags;
    // The object's own name doubles as its model file name; snprintf cuts a longer name to the
    // buffer and terminates it.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
}

void Mover::OnInitialUpdate(uint32_t) {
    // Taken before the first update may move the object onto its first corner. MovedBy therefore
    // includes that jump, while MovedSinceSetUp measures from after it.
    g_pEngine->GetObjectPos(m_hObject, &m_LaidOutPos);
    m_LaidOut = true;
    g_pEngine->SetNextUpdate(m_hObject, kSetUpDelay);
    g_pEngine->SetObjectState(m_hObject, kMoverObjectState);
}

void Mover::OnUpdate() {
    switch (m_State) {
        case kNotSetUp:
            BuildPath();
            // The mover starts on its first corner, or stays where it was placed when the path is
            // empty. m_SetUpPos must be read after this move.
            if (m_hCurrent) g_pEngine->MoveObject(m_hObject, UTIL_ObjectPos(m_hCurrent));
            m_SetUpPos = UTIL_ObjectPos(m_hObject);
            m_State = kAtRest;
            g_pEngine->SetNextUpdate(m_hObject, 0.0f);
            break;
        case kTravelling: {
            // Not snapped onto the corner: a pushed mover is re-aimed while it lies ahead.
            const Vector3 velocity = VelocityOf(m_hObject);
            // The sign of the dot product tells whether the corner is still ahead. With the corner
            // at x = 100 and a velocity of 200 along x, a mover at 90 gives 10 * 200 = 2000 and is
            // aimed again; at 104 it gives -800 and has arrived.
            if (m_hCurrent && Dot(UTIL_ObjectPos(m_hCurrent) - UTIL_ObjectPos(m_hObject), velocity) > 0.0f) {
                StartLeg();
                break;
            }
            SetVelocity(m_hObject, Vector3());
            m_State = kAtRest;
            g_pEngine->SetNextUpdate(m_hObject, 0.0f);
            break;
        }
        default: g_pEngine->SetNextUpdate(m_hObject, 0.0f); break;
    }
}

Vector3 Mover::MovedBy() const { return m_LaidOut ? UTIL_ObjectPos(m_hObject) - m_LaidOutPos : Vector3(); }

Vector3 Mover::MovedSinceSetUp() const {
    return m_State != kNotSetUp ? UTIL_ObjectPos(m_hObject) - m_SetUpPos : Vector3();
}

bool Mover::PathContains(ObjectHandle object) const {
    return std::find(m_Path.begin(), m_Path.end(), object) != m_Path.end();
}

// The first corner of each name not yet in the path; a loop ends before the repeat.
void Mover::BuildPath() {
    m_Path.clear();
    m_Path.reserve(4);
    m_hCurrent = nullptr;
    m_Index = 0;
    const char* name = m_FirstCorner;
    while (name && name[0] != '\0') {
        ObjectHandle found[kNameLookupCapacity] = {};
        const uint32_t count = g_pEngine->FindNamedObjects(name, found, kNameLookupCapacity);
        ObjectHandle next = nullptr;
        // Corners may share a name: those already in the path are passed over and the next free
        // one is taken. With single corners A and B naming each other, the second search for A
        // finds nothing new and the path is A, B.
        for (uint32_t i = 0; i < std::min(count, kNameLookupCapacity) && next == nullptr; ++i)
            if (IsPathCorner(found[i]) && !PathContains(found[i])) next = found[i];
        PathCorner* corner = PathCornerOf(next);
        if (corner == nullptr) break;
        m_Path.push_back(next);
        name = corner->GetTargetName();
    }
    if (!m_Path.empty()) m_hCurrent = m_Path.front();
}

void Mover::OnTouch(ObjectHandle other, uint32_t) { OnActivate(other); }

void Mover::OnActivate(ObjectHandle) {
    // An activation during a leg is dropped, not queued, so touching a moving mover does not make
    // it skip a corner.
    if (m_State == kTravelling) return;
    if (m_Path.empty()) {
        m_hCurrent = nullptr;
        m_Index = 0;
        return;
    }
    // The index moves on before the leg starts, because the mover already stands at the current
    // corner. Three corners are visited as 0, 1, 2, 0; with a single corner the index stays 0 and
    // StartLeg finds nothing to travel.
    m_Index = (m_Index + 1) % m_Path.size();
    m_hCurrent = m_Path[m_Index];
    StartLeg();
}

// A speed of 0 would never arrive: such a mover stays at rest and schedules nothing.
void Mover::StartLeg() {
    if (m_hCurrent == nullptr || g_pEngine->HandleToObject(m_hCurrent) == nullptr) return;
    const Vector3 corner = UTIL_ObjectPos(m_hCurrent);
    const Vector3 own = UTIL_ObjectPos(m_hObject);
    // Already on the corner: there is no direction to take, and the state is left as it was.
    if (corner.x == own.x && corner.y == own.y && corner.z == own.z) return;
    Vector3 direction = corner - own;
    const float distance = Length(direction);
    if (distance != 0.0f) direction = direction * (1.0f / distance);
    const Vector3 velocity = direction * m_Speed;
    const float speed = Length(velocity);
    // Written as a negated comparison so that a NaN speed is caught as well. The second test
    // refuses a travel time too large for a float.
    if (!(speed > 0.0f) || !std::isfinite(distance / speed)) {
        SetVelocity(m_hObject, Vector3());
        return;
    }
    SetVelocity(m_hObject, velocity);
    m_State = kTravelling;
    // Wakes the mover when it should arrive: 400 units at speed 200 give 2 seconds. OnUpdate then
    // checks whether it really did.
    g_pEngine->SetNextUpdate(m_hObject, distance / speed);
}

void Moveable::OnInitialUpdate(uint32_t) { g_pEngine->SetObjectState(m_hObject, 1); }

// The speed and rotation of a leg come from the corner at its end, not the one it leaves. If the
// handle is not a path corner, the earlier values stay.
void Moveable::TakeCorner(ObjectHandle corner) {
    m_hCurrent = corner;
    if (const PathCorner* pc = PathCornerOf(corner)) {
        m_Speed = pc->GetSpeed();
        m_TargetRotation = pc->GetFinalRotation();
    }
}

void Moveable::BuildPath(ObjectHandle firstCorner) {
    m_Path.clear();
    m_hCurrent = nullptr;
    m_Index = 0;
    // The old path is already gone here, so an order with an unusable first corner leaves the
    // object without a path or a current corner.
    if (PathCornerOf(firstCorner) == nullptr) return;
    m_Path.reserve(4);
    m_Path.push_back(firstCorner);
    // Ends because FindPathCorner refuses corners already in m_Path, so each one must be pushed
    // before the next search. Corners A and B naming each other give the path A, B and a report
    // about the second A.
    for (;;) {
        const PathCorner* last = PathCornerOf(m_Path.back());
        const ObjectHandle next = last ? FindPathCorner(last->GetTargetName()) : nullptr;
        if (next == nullptr) break;
        m_Path.push_back(next);
    }
    TakeCorner(m_Path.front());
}

ObjectHandle Moveable::FindPathCorner(const char* name) {
    const char* text = name ? name : "";
    // Two slots are enough to tell a single match from several; only the first match is ever used.
    ObjectHandle found[2] = {};
    const uint32_t count = text[0] ? g_pEngine->FindNamedObjects(text, found, 2) : 0;
    char own[128] = {};
    g_pEngine->GetObjectNameBuf(m_hObject, own, sizeof(own));
    const auto report = [&](int line, const char* format) {
        g_pEngine->SetErrorLocation(kMoveableSource, line);
        g_pEngine->ReportError(kMoveableSource, format, own, text);
    };
    if (count == 0) {
        // An empty name is the normal end of a path and is not reported.
        if (text[0]) report(__LINE__, "Moveable::OnUpdate: The object %s couldn't find the pathcorner named %s.\n");
        return nullptr;
    }
    if (count > 1)
        report(__LINE__, "Moveable::OnUpdate: The object %s found multiple pathcorners named %s.\nOnly one is supported.\n");
    const ObjectHandle corner = found[0];
    // Unlike Mover, which searches all matches for a usable corner, this gives up when the first
    // match is of another class.
    if (!IsPathCorner(corner)) {
        report(__LINE__, "Moveable::OnUpdate: The object %s has non PathCorner %s.\n");
        return nullptr;
    }
    if (std::find(m_Path.begin(), m_Path.end(), corner) != m_Path.end()) {
        report(__LINE__, "Moveable::OnUpdate: The object %s tried to add PathCorner %s to path twice.\nOnly one is supported.\n");
        return nullptr;
    }
    return corner;
}

// Each re-aim turns one step toward the corner's final rotation; a leg
// shorter than a step would overshoot, so the step stays within 0..1.
void Moveable::HeadToward() {
    // On each early return the move state is left unchanged, so the caller must have set the state
    // that should hold when no leg starts.
    if (m_hCurrent == nullptr || g_pEngine->HandleToObject(m_hCurrent) == nullptr) return;
    const Vector3 corner = UTIL_ObjectPos(m_hCurrent);
    const Vector3 own = UTIL_ObjectPos(m_hObject);
    if (corner.x == own.x && corner.y == own.y && corner.z == own.z) return;
    Vector3 direction = corner - own;
    const float length = Length(direction);
    if (length != 0.0f) direction = direction * (1.0f / length);
    SetVelocity(m_hObject, direction * m_Speed);
    m_MoveState = kTravelling;
    // The step is the share of the remaining time that 0.1 seconds takes up. 100 units at speed
    // 200 take 0.5 seconds, so the fraction is 0.2; 10 units take 0.05 seconds, which gives 2 and
    // is cut to 1. A speed of 0 makes the time infinite and the fraction 0.
    const float travelTime = length / m_Speed;
    float fraction = kTurnStep / travelTime;
    if (!(fraction >= 0.0f)) fraction = travelTime == 0.0f ? 1.0f : 0.0f;  // NaN or below 0
    fraction = std::min(fraction, 1.0f);
    Rotation rotation, turned;
    // The turn starts from the present rotation, so each call covers part of what remains. As the
    // corner gets nearer the fraction grows, and it reaches 1 within the last 0.1 seconds.
    g_pEngine->GetObjectRotation(m_hObject, &rotation);
    g_pEngineMath->InterpolateRotation(&turned, rotation, m_TargetRotation, fraction);
    g_pEngine->SetObjectRotationTo(m_hObject, turned);
}

void Moveable::OnUpdate() {
    switch (m_MoveState) {
        // The first update after creation only settles the state. A move order received before it
        // has already set kTravelling and is not held back.
        case kCreated: m_MoveState = kStopped; return;
        case kStopped: return;
        default: break;
    }
    if (m_hCurrent == nullptr || g_pEngine->HandleToObject(m_hCurrent) == nullptr) {
        // The corner was removed: stop where it is.
        SetVelocity(m_hObject, Vector3());
        m_MoveState = kStopped;
        return;
    }
    const Vector3 corner = UTIL_ObjectPos(m_hCurrent);
    if (Dot(corner - UTIL_ObjectPos(m_hObject), VelocityOf(m_hObject)) > 0.0f) {
        HeadToward();
        return;
    }
    SetVelocity(m_hObject, Vector3());
    // Set before the next leg is tried: if HeadToward finds nowhere to go, the object stays
    // stopped.
    m_MoveState = kStopped;
    // Puts the object exactly on the corner, removing any overshoot. The exact position
    // comparisons in PassCornersHere and HeadToward depend on this.
    if (g_pEnginePhysics) g_pEnginePhysics->TeleportObject(m_hObject, corner);
    if (m_Path.empty()) {
        m_hCurrent = nullptr;
        m_Index = 0;
        return;
    }
    // After the last corner the path starts again at the first, so a longer path is ridden as a
    // loop. With one corner the index stays 0, HeadToward sees the object already there, and it
    // remains stopped.
    m_Index = (m_Index + 1) % m_Path.size();
    TakeCorner(m_Path[m_Index]);
    PassCornersHere();
    HeadToward();
}

// A corner where the object already stands counts as reached: aimed at it,
// the object would stop there for good with the rest of the path ahead. At
// most one round of the path is passed, so a path all on its spot stops it.
void Moveable::PassCornersHere() {
    const auto here = [this] {
        // A removed corner does not count as reached; HeadToward then declines to start a leg
        // toward it.
        if (m_hCurrent == nullptr || g_pEngine->HandleToObject(m_hCurrent) == nullptr) return false;
        const Vector3 corner = UTIL_ObjectPos(m_hCurrent), own = UTIL_ObjectPos(m_hObject);
        return corner.x == own.x && corner.y == own.y && corner.z == own.z;
    };
    // The bound passes at most size - 1 corners: with three corners all on the object's spot, two
    // are passed and the third is left for HeadToward to refuse.
    for (size_t passed = 0; passed + 1 < m_Path.size() && here(); ++passed) {
        m_Index = (m_Index + 1) % m_Path.size();
        TakeCorner(m_Path[m_Index]);
    }
}

void Moveable::OnMessage(ObjectHandle, uint8_t id, EngineMessage* reader) {
    if (id == MID_SCRIPT_MOVE) {
        // The fields are read in sequence, so this word has to be consumed to reach the object
        // behind it.
        reader->ReadWord();  // a waypoint node means nothing to a Moveable
        const ObjectHandle first = reader->ReadObject();
        // A message that is too short is dropped before BuildPath, which would clear the path in
        // use.
        if (reader->IsOverrun()) return;
        BuildPath(first);
        PassCornersHere();
        // When the new path is empty this does nothing; an object still travelling is then halted
        // by its next update, which finds no current corner.
        HeadToward();
    } else if (id == MID_STOP_MOVE) {
        // The path and current corner are kept, but OnUpdate ignores a stopped object, so it takes
        // a new move order to set it going again.
        SetVelocity(m_hObject, Vector3());
        m_MoveState = kStopped;
    }
}
