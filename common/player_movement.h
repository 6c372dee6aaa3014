// One character's movement rules: ground test, wish direction from the view
// and the held keys, speed from the class speed matrix, and the velocity,
// acceleration, speed limit and object flags handed to the engine. The client
// runs them for the local player so that its prediction matches the server.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class CharacterBase;

class PlayerMovement {
public:
    enum GroundState : int32_t { GROUND_NONE = 0, GROUND_FLOOR = 1, GROUND_STEEP = 2 };

    static constexpr uint32_t kModeLadder = 0x2;     // mode flag: inside a ladder volume
    static constexpr uint32_t kFlagJumpUsed = 0x1;
    static constexpr uint32_t kObjectFlagGravity = 0x20000;
    static constexpr float kMinGroundNormalUp = 0.7071f;
    static constexpr float kLadderLookDown = -0.02f;
    static constexpr float kGroundAcceleration = 3000.0f;
    static constexpr float kAirAcceleration = 300.0f;
    static constexpr float kMaxVerticalSpeed = 2048.0f;

    PlayerMovement() = default;

    // Binds the engine object and resets the ground state and flags.
    void Init(ObjectHandle object);
    // The character's class matrix (30 floats, 6 rows by 5 columns, row-major);
    // until it is bound the movement step does nothing.
    void SetSpeedMatrix(const float* matrix) { m_pSpeedMatrix = matrix; }
    // One frame; `rotation` null uses the object's own. Returns the result of
    // writing the object flags back, RESULT_ERROR when nothing is bound.
    EngineResult Update(uint32_t commandFlags, uint32_t modeFlags, float frameTime, const Rotation* rotation,
                    CharacterBase* character);
    // True while standing on something; gives the object stood on (the server
    // reads it) and the surface id of the polygon (the client's footsteps).
    bool GetGroundState(ObjectHandle* standingOn = nullptr, int32_t* surfaceId = nullptr) const;
    bool IsOnLadder() const { return (m_ModeFlags & kModeLadder) != 0; }
    // Leaves ladder mode until the next step finds a ladder again (a body placed off it).
    void ClearLadderMode() { m_ModeFlags &= ~kModeLadder; }

    int32_t GetGroundStateValue() const { return m_GroundState; }
    bool IsJumpUsed() const { return (m_Flags & kFlagJumpUsed) != 0; }
    const float* GetSpeedMatrix() const { return m_pSpeedMatrix; }
    float GetFrameTime() const { return m_FrameTime; }

private:
    // Whether this build sets velocity and acceleration for the character.
    static bool AppliesVelocity(const CharacterBase* character);

    const float* m_pSpeedMatrix = nullptr;
    ObjectHandle m_hObject = nullptr;
    int32_t m_GroundState = GROUND_NONE;
    uint32_t m_Flags = 0;
    ObjectHandle m_hStandingOn = nullptr;
    PolyHandle m_hStandingPoly = NO_POLY;
    float m_FrameTime = 0.0f;
    uint32_t m_ModeFlags = 0;
};
