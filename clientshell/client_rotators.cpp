/*
 * Turns world objects on the client by a speed ramp, driven by start and stop orders that name a
 * rotator by its list position. Add appends a rotator without an object; Start and Stop bind one
 * and set the time and speed the next ramp begins from. On each Update the base class advances the
 * state, speed and update time, and the rotator then turns its object by the time that passed. The
 * list owns the rotators but not the objects, so a removed object has to be reported through
 * OnObjectRemove.
 */
#include "clientshell/client_rotators.h"

#include <cmath>
#include <new>

#include "common/engine_binding.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

float Now() { return g_pEngine->GetTime(); }

}  // namespace

ClientRotator::ClientRotator(const Vector3& axis, float topSpeed, float acceleration, float deceleration,
                             float value) {
    m_Axis = axis;
    m_TopSpeed = topSpeed;
    m_Acceleration = acceleration;
    m_Deceleration = deceleration;
    m_Value = value;
}

void ClientRotator::FullSpeed() {
    // The rotator may have lain unbound since the world loaded: the turn is counted from now.
    m_PhaseStart = Now();
    m_LastUpdate = m_PhaseStart;
    RotatorBase::FullSpeed();
}

void ClientRotator::StartMovingAt(float now, float startSpeed) {
    m_PhaseStart = now;
    m_PhaseStartSpeed = startSpeed;
    StartMoving();
}

void ClientRotator::StopMovingAt(float now, float startSpeed) {
    m_PhaseStart = now;
    m_PhaseStartSpeed = startSpeed;
    StopMoving();
}

void ClientRotator::Update() {
    // Returns before the base update, so m_LastUpdate stands still while no object is bound;
    // FullSpeed sets it anew for that reason.
    if (!m_hObject) return;
    // Taken before the base update moves m_LastUpdate, as the difference is the time to turn for.
    const float last = m_LastUpdate;
    RotatorBase::Update();
    if (m_State == STOPPED) return;
    // At 90 degrees per second, 0.02 s gives 1.8 degrees, about 0.0314 radians.
    const float angle = (m_LastUpdate - last) * m_Speed * kDegreesToRadians;
    // The rotation is read back from the object on the next update, so one NaN written to it would
    // never go away.
    if (!std::isfinite(angle)) return;
    Rotation rotation;
    g_pEngine->GetObjectRotation(m_hObject, &rotation);
    g_pEngineMath->RotateAroundAxis(&rotation, m_Axis, angle);
    // Each turn's rounding lengthens the rotation a little; over hours it would scale the object.
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    if (length > 0.0f && std::isfinite(length)) {
        rotation.x /= length;
        rotation.y /= length;
        rotation.z /= length;
        rotation.w /= length;
    }
    g_pEngine->SetObjectRotation(m_hObject, rotation);
}

ClientRotatorList::~ClientRotatorList() { Clear(); }

void ClientRotatorList::Clear() {
    for (LinkedListNode* node = m_List.m_pHead; node; node = node->m_pNext)
        delete static_cast<ClientRotator*>(node->m_pData);
    m_List.RemoveAll();
}

void ClientRotatorList::Add(const Vector3& axis, float topSpeed, float acceleration, float deceleration,
                            int32_t on) {
    ClientRotator* rotator =
        new (std::nothrow) ClientRotator(axis, topSpeed, acceleration, deceleration, static_cast<float>(on));
    if (!rotator) return;
    // The place in the list is the number Start and Stop use, so the order of the Add calls must
    // not change.
    LinkedListNode* node = m_List.InsertAfter(m_List.m_pTail);
    if (!node) {
        delete rotator;
        return;
    }
    node->m_pData = rotator;
}

ClientRotator* ClientRotatorList::GetAt(int32_t position) const {
    LinkedListNode* node = m_List.GetAt(position);
    return node ? static_cast<ClientRotator*>(node->m_pData) : nullptr;
}

void ClientRotatorList::Start(uint8_t position, ObjectHandle object, float value, float startSpeed) {
    ClientRotator* rotator = GetAt(position);
    if (!rotator || !std::isfinite(value) || !std::isfinite(startSpeed)) return;
    // A null object keeps the earlier binding. The object is set before the ramp starts, so the
    // next update already turns it.
    if (object) rotator->m_hObject = object;
    // The test is exact: -1.0 ignores startSpeed and goes to top speed, while a value of 0 with
    // startSpeed 30 begins the ramp at 30 degrees per second.
    if (value == -1.0f) rotator->FullSpeed();
    else rotator->StartMovingAt(Now(), startSpeed);
}

// The value plays no part in a stop, so only startSpeed has to be finite.
void ClientRotatorList::Stop(uint8_t position, ObjectHandle object, float /*value*/, float startSpeed) {
    ClientRotator* rotator = GetAt(position);
    if (!rotator || !std::isfinite(startSpeed)) return;
    if (object) rotator->m_hObject = object;
    rotator->StopMovingAt(Now(), startSpeed);
}

void ClientRotatorList::Update() {
    for (LinkedListNode* node = m_List.m_pHead; node; node = node->m_pNext)
        static_cast<ClientRotator*>(node->m_pData)->Update();
}

// Every rotator a server bound to the object lets go: one left holding it
// would turn an object that is gone on its next update.
void ClientRotatorList::OnObjectRemove(ObjectHandle object) {
    if (!object) return;
    for (LinkedListNode* node = m_List.m_pHead; node; node = node->m_pNext) {
        ClientRotator* rotator = static_cast<ClientRotator*>(node->m_pData);
        if (rotator->m_hObject == object) rotator->m_hObject = nullptr;
    }
}
