// The vote menu and the map list (built later).
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

class EngineMessage;

class VoteMenu {
public:
    static void Init() { ClientSeamTrace("VoteMenu::Init"); }
    // The vote panel (built later): the HUD's Vote command opens it.
    static void OpenMenu() {
        ClientSeamTrace("VoteMenu::OpenMenu");
        ++s_OpenCount;
    }
    // How often the panel was asked for, for tests.
    static inline int32_t s_OpenCount = 0;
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
