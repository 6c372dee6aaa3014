// The vote menu (built later).
#pragma once

#include "clientshell/seam_trace.h"

class VoteMenu {
public:
    static void Init() { ClientSeamTrace("VoteMenu::Init"); }
};
