// Routes laid out as chains of path corners, and the objects that travel
// them: the Mover brush goes one leg per use or touch, a Moveable goes round
// its chain on a move order until stopped.
#pragma once

#include <cstdint>
#include <vector>

#include "object/base_virtual.h"

class PathCorner : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;

    const char* GetTargetName() const { return m_TargetName; }
    float GetSpeed() const { return m_Speed; }
    const Rotation& GetFinalRotation() const { return m_FinalRotation; }

    char m_TargetName[257] = {};
    float m_Speed = 200.0f;
    Rotation m_FinalRotation;
};

// The corner behind a live handle, or null.
PathCorner* PathCornerOf(ObjectHandle object);

class Mover : public BaseVirtual {
public:
    enum State : uint32_t { kNotSetUp = 0, kAtRest = 1, kTravelling = 2 };

    Mover() : BaseVirtual(2) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnActivate(ObjectHandle sender) override;

    void BuildPath();
    void StartLeg();
    bool PathContains(ObjectHandle object) const;
    // How far it stands from where the level laid it out; zero before its set-up.
    Vector3 MovedBy() const;
    // How far it stands from where its set-up put it (its first corner); zero before then.
    Vector3 MovedSinceSetUp() const;

    uint32_t m_State = kNotSetUp;
    std::vector<ObjectHandle> m_Path;
    ObjectHandle m_hCurrent = nullptr;
    uint32_t m_Index = 0;
    float m_Speed = 200.0f;
    char m_FirstCorner[257] = {};
    Vector3 m_LaidOutPos;
    bool m_LaidOut = false;
    Vector3 m_SetUpPos;
};

// Travels along path corners on MID_SCRIPT_MOVE; subclasses schedule the updates.
class Moveable : public BaseVirtual {
public:
    enum State : uint32_t { kCreated = 0, kStopped = 1, kTravelling = 2 };

    Moveable() : BaseVirtual(1) {}

    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    void BuildPath(ObjectHandle firstCorner);
    void HeadToward();
    ObjectHandle FindPathCorner(const char* name);

    uint32_t m_MoveState = kCreated;
    std::vector<ObjectHandle> m_Path;
    ObjectHandle m_hCurrent = nullptr;
    float m_Speed = 200.0f;
    Rotation m_TargetRotation;
    uint32_t m_Index = 0;

private:
    void TakeCorner(ObjectHandle corner);
    void PassCornersHere();
};

extern ClassDefinition g_ClassDef_PathCorner;
extern ClassDefinition g_ClassDef_Mover;
extern ClassDefinition g_ClassDef_Moveable;
