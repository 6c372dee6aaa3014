// A level's security camera as the object lists keep it. The camera's
// behaviour (views, team binding) grows from this class.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class SecurityCamera : public BaseVirtual {
public:
    // Puts every camera of the level back for a new round; the cameras come later.
    static void ResetAll();

    int32_t GetTeam() const { return m_CurrentTeam; }

    int32_t m_CurrentTeam = -1;
};
