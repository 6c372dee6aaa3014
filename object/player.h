// The server object of a human player: what the shell asks of it so far.
#pragma once

#include <cstdint>

#include "object/actor.h"

class Player : public Actor {
public:
    // The specialty to take at the next spawn (8 none).
    virtual void RequestSpecialty(int32_t specialty) { m_RequestedSpecialty = specialty; }

    int32_t m_RequestedSpecialty = 8;
};
