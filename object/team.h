// A level's side, a "Team" world object, as the utilities read it. The team's
// properties, members and spawning grow from this class.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"

struct Affiliation;

class Team : public BaseVirtual {
public:
    int32_t GetTeamID() const { return m_TeamID; }
    // The faction record the team plays as; null until the team rules bind one.
    const Affiliation* GetAffiliation() const { return m_pAffiliation; }

    int32_t m_TeamID = -1;  // 0-3 once read
    const Affiliation* m_pAffiliation = nullptr;
};
