// The HUD's full-screen layers (flash, night-vision noise, fade, goggles and
// scope), its two bottom banners and the centre-message box.
#pragma once

#include <cstdint>

#include "clientshell/clock_mark.h"
#include "clientshell/hud.h"
#include "clientshell/widgets.h"

class TextBlock;

// The engine time the spectator may deploy at (HUD_SetTtdTimer), read by the
// countdown banner.
extern float g_HudDeployTime;

// A full-screen colour whose alpha ramps from a start to an end value; the
// end value stays afterwards.
class HudScreenFlash : public Widget {
public:
    explicit HudScreenFlash(Widget* parent);
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // colour 0x00RRGGBB; the ramp runs from now + delay for max(duration, 0) seconds.
    void Start(uint32_t colour, uint8_t startAlpha, uint8_t endAlpha, float delay, float duration);
    // The alpha drawn at the current time.
    float GetAlpha() const;
    HudFlashRamp GetRamp() const;

private:
    DrawQuad m_Quad{};
    uint8_t m_Blue = 0, m_Green = 0, m_Red = 0, m_Alpha = 0;
    float m_StartAlpha = 0.0f, m_EndAlpha = 0.0f;
    float m_StartTime = 0.0f, m_EndTime = 0.0f;
};

// Moving static over the screen (night vision).
class HudVisionOverlay : public Widget {
public:
    explicit HudVisionOverlay(Widget* parent);
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Set(int32_t on, uint8_t alpha);
    bool IsOn() const { return m_On != 0 && m_Alpha != 0; }

private:
    int32_t m_On = 0;
    uint8_t m_Alpha = 0;
    int32_t m_MirrorU = 0, m_MirrorV = 0;
};

// Black over the screen, fading out (towards black) or in (clear).
class HudScreenFade : public Widget {
public:
    explicit HudScreenFade(Widget* parent);
    void Draw(ScreenSurface context, const Rect& rect) override;
    // Continues from the current level.
    void Start(int32_t fadeOut, float seconds);
    float GetLevel() const { return m_Level; }

private:
    void SettleIfOver(float now);

    float m_StartTime = 0.0f;  // the reading the fade began at
    float m_EndTime = 0.0f;
    float m_Duration = 0.0f;
    int32_t m_FadingOut = 0;
    float m_Level = 0.0f;
};

// The goggle or scope frame: the scope lies over goggles, which return when
// it goes.
class HudScopeOverlay : public Widget {
public:
    explicit HudScopeOverlay(Widget* parent);
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Set(int32_t on, int32_t type);
    // -1 none, 0 night goggles, 1 thermal goggles, 2 scope.
    int32_t GetCurrentType() const { return m_Type; }
    int32_t GetRememberedType() const { return m_Remembered; }

private:
    int32_t m_Type = -1;
    int32_t m_Remembered = -1;
};

// The spectator's banner: time left to deploy, the info line and, once the
// server allows it, the blinking deploy line.
class HudCountdownBanner : public Widget {
public:
    explicit HudCountdownBanner(Widget* parent);
    ~HudCountdownBanner() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void SetDeployReady(int32_t ready);

private:
    StringHandle m_InfoLine = nullptr;
    StringHandle m_ReadyLine = nullptr;
    ClockMark m_LastBlink;
    int32_t m_BlinkOn = 0;
    int32_t m_DeployReady = 0;
};

// The dead player's banner.
class HudTwoLineBanner : public Widget {
public:
    explicit HudTwoLineBanner(Widget* parent);
    ~HudTwoLineBanner() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

private:
    StringHandle m_FirstLine = nullptr;
    StringHandle m_SecondLine = nullptr;
};

// A message in a box a quarter down the screen, faded out over its last two
// seconds.
class HudCenterMessage : public Widget {
public:
    explicit HudCenterMessage(Widget* parent);
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // Shown for `seconds`, then faded over two more.
    void ShowMessage(const char* text, float seconds, uint32_t colour);
    // The box's rect within the HUD's rect: half its width, a quarter down,
    // as tall as the text needs.
    Rect ComputeRect(const Rect& hudRect) const;
    TextBlock* GetText() const { return m_pText; }

private:
    TextBlock* m_pText = nullptr;
    uint32_t m_Colour = 0;
    float m_EndTime = 0.0f;
    float m_FadeLength = 0.0f;
    float m_StartAlpha = 0.0f;
};
