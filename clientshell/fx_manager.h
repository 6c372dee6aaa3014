// The effects manager (built later): the shell's calls.
#pragma once

#include "clientshell/seam_trace.h"

class FXManager {
public:
    void Init() { ClientSeamTrace("FXManager::Init"); }
    void Term() { ClientSeamTrace("FXManager::Term"); }
    void Update() { ClientSeamTrace("FXManager::Update"); }
    // The laser and light pools and the damage-direction indicators.
    void BuildPools() { ClientSeamTrace("FXManager::BuildPools"); }
    void SetLaserFogRange(float, float) { ClientSeamTrace("FXManager::SetLaserFogRange"); }
    bool IsGasEffectActive() const { return false; }
};
