// Recording doubles of the services the client module provides to the shared
// core (common/client_services.h). Each call is appended to one process-wide
// log in call order. The log is never cleared: tests compare counts before
// and after what they drive, since some calls happen once per process.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>
#include <string>
#include <vector>

class CharacterBase;

namespace kntest {

struct ServiceCall {
    std::string name;
    std::vector<int64_t> ints;
    std::vector<float> floats;
    std::vector<std::string> texts;
};

std::vector<ServiceCall>& ClientServiceCalls();
// The recorded calls of one service, in order.
std::vector<ServiceCall> ClientServiceCallsNamed(const std::string& name);

// Answers of the equipment services: the hand skin every character gets and
// the character under the crosshair (null by default).
void SetViewArmTexture(const char* skin);
void SetCrosshairCharacter(CharacterBase* character);
// The client shell's WeaponKick setting (1 by default).
void SetWeaponKickSetting(uint8_t value);

}  // namespace kntest

#endif
