// A remote character (built later): 36 of them live in the shell.
#pragma once

#include "clientshell/seam_trace.h"
#include "common/character_base.h"

class GameClientShell;
class EngineClient;

class OtherPlayerClient : public CharacterBase {
public:
    void Init(GameClientShell*, EngineClient*) {}
    void Term() { ClientSeamTrace("OtherPlayerClient::Term"); }
    void Update() { ClientSeamTrace("OtherPlayerClient::Update"); }
};
