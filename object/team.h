// A level's side, a "Team" world object, as the utilities read it. The team's
// properties, members and spawning grow from this class.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

class Team : public BaseVirtual {
public:
    int32_t GetTeamID() const { return m_TeamID; }

    int32_t m_TeamID = -1;  // 0-3 once read
};
