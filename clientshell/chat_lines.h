// Chat lines on the screen (built later): the shell's calls.
#pragma once

#include "clientshell/seam_trace.h"

class ChatLines {
public:
    static void Update() { ClientSeamTrace("ChatLines::Update"); }
};
