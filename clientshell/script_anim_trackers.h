// Script animation trackers (built later).
#pragma once

#include "clientshell/seam_trace.h"

class ScriptAnimTrackers {
public:
    static void Add() { ClientSeamTrace("ScriptAnimTrackers::Add"); }
    static void BindByKey(uint8_t key, void* object) {
        ClientSeamTracef("ScriptAnimTrackers::BindByKey %u %d", key, object ? 1 : 0);
    }
    static void UnbindObject(void*) { ClientSeamTrace("ScriptAnimTrackers::UnbindObject"); }
};
