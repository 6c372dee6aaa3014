// The pooled projectile as the object lists handle it: the pool creates it,
// updates it each frame, resets it and takes it back once it is spent. The
// full projectile class (flight, fuse, explosion) grows from this.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class GrenadeBase : public BaseVirtual {
public:
    GrenadeBase() : BaseVirtual(1) {}

    // Per frame while moving; a projectile that was never set moving has nothing to do.
    void Update() {}
    // Back to idle; called by the pool.
    void Reset();

    uint8_t m_Live = 0;  // set by a launch, cleared once spent: the pool then takes it back
};
