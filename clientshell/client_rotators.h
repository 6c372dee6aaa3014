// The client's copies of the world's rotating objects (fans, radar dishes,
// turning doors): each keeps the speed ramp the server runs and turns its
// object itself every frame; the server only says when one starts or stops,
// naming it by its place in the world's object list.
#pragma once

#include <cstdint>

#include "common/linked_list.h"
#include "common/rotator_base.h"
#include "platform/engine/engine_types.h"

class ClientRotator : public RotatorBase {
public:
    // Stopped, bound to no object; degrees per second.
    ClientRotator(const Vector3& axis, float topSpeed, float acceleration, float deceleration, float value);

    // At top speed, turning from the next update on.
    void FullSpeed() override;
    // The ramp starts at `now` from `startSpeed`.
    virtual void StartMovingAt(float now, float startSpeed);
    virtual void StopMovingAt(float now, float startSpeed);
    // Bound only: advances the ramp and turns the object by the time since the last update.
    void Update();

    ObjectHandle m_hObject = nullptr;
};

class ClientRotatorList {
public:
    ClientRotatorList() = default;
    ~ClientRotatorList();  // deletes every rotator
    ClientRotatorList(const ClientRotatorList&) = delete;
    ClientRotatorList& operator=(const ClientRotatorList&) = delete;

    // A stopped rotator at the end of the list.
    void Add(const Vector3& axis, float topSpeed, float acceleration, float deceleration, int32_t on);
    // From the server's start and stop: a position past the list, or a value
    // that is not a finite number, changes nothing. A given object becomes the
    // rotator's. A start value of exactly -1.0 means full speed at once.
    void Start(uint8_t position, ObjectHandle object, float value, float startSpeed);
    void Stop(uint8_t position, ObjectHandle object, float value, float startSpeed);
    void Update();
    // The first rotator bound to the object lets it go.
    void OnObjectRemove(ObjectHandle object);
    // Every rotator deleted: the next world's are numbered from 0 again.
    void Clear();

    int32_t Count() const { return m_List.m_nCount; }
    ClientRotator* GetAt(int32_t position) const;

private:
    LinkedList m_List;
};
