// The loading screen (built later): only its states, so that the shell can
// tell whether it shows; it draws nothing and starts no thread yet.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"

class LoadingScreen {
public:
    // 0 idle, 1 textures loaded, 2 shown, 3 thread running.
    int32_t GetState() const { return m_State; }
    int32_t Start(int32_t /*threaded*/) {
        ClientSeamTrace("LoadingScreen::Start");
        m_State = 2;
        return 1;
    }
    int32_t Stop() {
        ClientSeamTrace("LoadingScreen::Stop");
        const bool shown = m_State == 2 || m_State == 3;
        m_State = 0;
        return shown ? 1 : 0;
    }

    void SetText(const char* text) { ClientSeamTracef("LoadingScreen::SetText %s", text ? text : ""); }
    void StopThread() {
        ClientSeamTrace("LoadingScreen::StopThread");
        if (m_State == 3) m_State = 2;
    }

private:
    int32_t m_State = 0;
};
