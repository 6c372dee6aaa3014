// Script animation trackers (built later).
#pragma once

#include "clientshell/seam_trace.h"

class ScriptAnimTrackers {
public:
    static void Add() { ClientSeamTrace("ScriptAnimTrackers::Add"); }
};
