// A level's security camera as the object lists keep it. The camera's
// behaviour (views, team binding) grows from this class.
#pragma once

#include "object/base_virtual.h"

class SecurityCamera : public BaseVirtual {
public:
    // Puts every camera of the level back for a new round; the cameras come later.
    static void ResetAll();
};
