// Console programs, remote administration and the player-info window (built
// later): the programs the shell registers and the window it makes.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

#include "clientshell/widgets.h"

inline void Console_RCommand(int, char**) { ClientSeamTrace("Console_RCommand"); }
inline void Console_RPassword(int, char**) { ClientSeamTrace("Console_RPassword"); }
inline void Console_PlayerInfo(int, char**) { ClientSeamTrace("Console_PlayerInfo"); }
inline void Console_WeaponKick(int, char**) { ClientSeamTrace("Console_WeaponKick"); }
inline void Console_AlwaysRun(int, char**) { ClientSeamTrace("Console_AlwaysRun"); }

class PlayerInfoWindow;
extern PlayerInfoWindow* g_pPlayerInfoWindow;

// A child of the GUI root, deleted with it; hidden until it is opened.
class PlayerInfoWindow : public Widget {
public:
    PlayerInfoWindow(Widget* parent, int32_t /*id*/) : Widget(parent, 0, nullptr) {
        ClientSeamTrace("PlayerInfoWindow::PlayerInfoWindow");
    }
    ~PlayerInfoWindow() override {
        if (g_pPlayerInfoWindow == this) g_pPlayerInfoWindow = nullptr;
    }
};
