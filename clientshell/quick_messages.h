// Quick messages (built later).
#pragma once

#include "clientshell/seam_trace.h"

class QuickMessageMenu {
public:
    static void LoadStrings() { ClientSeamTrace("QuickMessageMenu::LoadStrings"); }
};
