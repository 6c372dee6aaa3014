// The HUD's full-screen layers (flash, night-vision noise, fade, goggles and
// scope), its two bottom banners and the centre-message box.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

// The engine time the spectator may deploy at (HUD_SetTtdTimer), read by the
// countdown banner.
extern float g_HudDeployTime;

class HudScreenFlash : public Widget {
public:
    explicit HudScreenFlash(Widget* parent);
};

class HudVisionOverlay : public Widget {
public:
    explicit HudVisionOverlay(Widget* parent);
};

class HudScreenFade : public Widget {
public:
    explicit HudScreenFade(Widget* parent);
};

class HudScopeOverlay : public Widget {
public:
    explicit HudScopeOverlay(Widget* parent);
    // -1 none, 0 night goggles, 1 thermal goggles, 2 scope.
    int32_t GetCurrentType() const { return m_Type; }

private:
    int32_t m_Type = -1;
    int32_t m_Remembered = -1;
};

class HudCountdownBanner : public Widget {
public:
    explicit HudCountdownBanner(Widget* parent);
    ~HudCountdownBanner() override;
    void SetDeployReady(int32_t ready);
};

// The dead player's banner.
class HudTwoLineBanner : public Widget {
public:
    explicit HudTwoLineBanner(Widget* parent);
    ~HudTwoLineBanner() override;
};

class HudCenterMessage : public Widget {
public:
    explicit HudCenterMessage(Widget* parent);
    // The box's rect within the HUD's rect: half its width, a quarter down,
    // as tall as the text needs.
    Rect ComputeRect(const Rect& hudRect) const;
};
