// A goal of the level's scenario as the round rules and the joining messages
// reach it. The objective rules (tasks, completion, messages) come later; no
// class record is registered yet, so a level holds no objectives.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class Objective : public BaseVirtual {
public:
    static constexpr int32_t kStateCompleted = 2;
    static constexpr int32_t kStateFailed = 3;

    // Completing or failing it ends the round.
    virtual bool IsWinningObjective() const { return m_WinningObjective != 0; }
    virtual bool IsCompleted() const { return m_State == kStateCompleted; }
    virtual bool IsFailed() const { return m_State == kStateFailed; }
    // Tells one client the objective's state (message 64).
    virtual void SendState(ClientHandle client, uint8_t announce);

    int32_t m_WinningObjective = 0;
    int32_t m_State = 0;
};
