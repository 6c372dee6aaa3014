// The splash (screen 0): three logos one after the other, each for 3.5 s
// unless a key or click moves on; the first cannot be skipped during its
// first 1.5 s. Then the title screen.
#pragma once

#include <cstdint>

#include "clientshell/gui_screen.h"

class SplashScreen : public Screen {
public:
    static constexpr int32_t kLogoCount = 3;
    static constexpr int32_t kPhaseDone = 4;
    static constexpr float kLogoSeconds = 3.5f;
    static constexpr float kFirstHoldSeconds = 1.5f;
    // The co-publisher's, the publisher's and the developer's logos, in order.
    static const char* const kLogoFiles[kLogoCount];

    SplashScreen(Widget* parent, const Rect* rect);
    ~SplashScreen() override;

    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnShow() override;
    void OnHide() override;

    // Marks the splash skipped and goes to the main menu; a skipped splash
    // goes there whenever it would be shown.
    void Skip();
    bool IsSkipped() const { return m_Skipped != 0; }
    // 0 before the first logo, 1-3 while one shows, 4 done.
    int32_t GetPhase() const { return m_Phase; }
    TextureHandle GetLogo(int32_t index) const;

private:
    void Advance();
    // Input moves on, except during the first logo's first 1.5 s.
    void OnInput();
    void ReleaseLogos();

    int32_t m_Phase = 0;
    float m_PhaseStart = 0.0f;
    float m_PhaseEnd = 0.0f;
    TextureHandle m_Logos[kLogoCount] = {};
    int32_t m_Skipped = 0;
};
