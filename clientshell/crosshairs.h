// The crosshair table and the first-person view model (built later).
#pragma once

#include "clientshell/seam_trace.h"

class CrossHairTable {
public:
    static void Load() { ClientSeamTrace("CrossHairTable::Load"); }
    static void Free() { ClientSeamTrace("CrossHairTable::Free"); }
};

class ViewModel {
public:
    static void ResetZoom() { ClientSeamTrace("ViewModel::ResetZoom"); }
    static void SetDrawViewModel(bool draw) {
        ClientSeamTrace(draw ? "ViewModel::SetDrawViewModel 1" : "ViewModel::SetDrawViewModel 0");
    }
};
