// The vote menu and the map list (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

class EngineMessage;

class VoteMenu {
public:
    static void Init() { ClientSeamTrace("VoteMenu::Init"); }
    static void ShowVoteResult(uint8_t failed) { ClientSeamTracef("VoteMenu::ShowVoteResult %u", failed); }
    static void OnMapVoteStarted(const char* map) { ClientSeamTracef("VoteMenu::OnMapVoteStarted %s", map ? map : ""); }
    static void OnKickVoteStarted(const char* name) {
        ClientSeamTracef("VoteMenu::OnKickVoteStarted %s", name ? name : "");
    }
};

class VoteMapList {
public:
    static void ReadFromMessage(EngineMessage*) { ClientSeamTrace("VoteMapList::ReadFromMessage"); }
};
