// The player's heads-up display: GUI screen 4. It owns the 16 layout-placed
// elements, the full-screen layers and banners, the centre message, the
// selection menus, the choice pop-up and the inventory pie; the rest of the
// client reaches it only through the HUD_* calls (hud.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "clientshell/clock_mark.h"
#include "clientshell/gui_screen.h"
#include "clientshell/hud_layout.h"
#include "platform/engine/engine_types.h"

class HudElement;
class HudScreenFlash;
class HudVisionOverlay;
class HudScreenFade;
class HudScopeOverlay;
class HudCountdownBanner;
class HudTwoLineBanner;
class HudCenterMessage;
class HudNumberedList;
class HudNumberedMenu;
class ChoicePopup;
class InventoryPie;
class PlayerClient;

// 0 off, 1 normal play, 2 spectating, 3 dead, 4 layout editing.
enum HudMode : int32_t { HUD_MODE_OFF = 0, HUD_MODE_NORMAL, HUD_MODE_SPECTATING, HUD_MODE_DEAD, HUD_MODE_EDITING };

class PlayerHud : public Screen {
public:
    PlayerHud(Widget* parent, const Rect* rect);
    ~PlayerHud() override;

    void OnResourcesReloaded(int32_t reason) override;
    int32_t OnCommandOn(int32_t command) override;
    int32_t OnCommandOff(int32_t command) override;
    int32_t OnKeyDown(int32_t key) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    void OnShow() override;
    int32_t GetInputMode() override;
    int32_t GetCursorMode() override;

    // Recomputes the mode from the flags and the hud setting.
    void UpdateMode();
    void ApplyMode(int32_t oldMode, int32_t newMode);
    // The layout-edit question's answer: 0 saves the dragged layout.
    static void OnLayoutEditConfirm(int32_t answer, void* hud);

    HudMode GetMode() const { return m_Mode; }
    HudElement* GetElement(int32_t id) const;
    HudLayout* GetLayout() const { return m_pLayout.get(); }
    HudScreenFlash* GetFlashLayer() const { return m_pFlash; }
    HudVisionOverlay* GetVisionLayer() const { return m_pVision; }
    HudScreenFade* GetFadeLayer() const { return m_pFade; }
    HudScopeOverlay* GetScopeLayer() const { return m_pScope; }
    HudCountdownBanner* GetCountdownBanner() const { return m_pCountdownBanner; }
    HudTwoLineBanner* GetDeadBanner() const { return m_pDeadBanner; }
    HudCenterMessage* GetCenterMessage() const { return m_pCenterMessage; }
    float GetTargetDistance() const { return m_TargetDistance; }
    void SetTargetDistance(float distance) { m_TargetDistance = distance; }
    uint32_t GetCrosshairLength() const { return m_CrosshairLength; }
    bool IsSpectator() const { return m_Spectator != 0; }
    bool IsDead() const { return m_Dead != 0; }
    bool IsEditing() const { return m_Editing != 0; }
    bool IsDeployReady() const { return m_DeployReady != 0; }
    bool IsProgressActive() const { return m_ProgressActive != 0; }
    // The banners' height at the bottom: five body-font lines with their gaps.
    static int32_t GetBannerHeight();

private:
    // The arm length the crosshair moves towards on a screen this wide.
    uint32_t CrosshairTargetLength(int32_t width) const;
    void DrawCrosshair(const Rect& rect, PlayerClient* player);
    void DrawProgressBar(float now) const;
    void DrawLifeSigns(PlayerClient* player) const;

    friend void HUD_SetTimedText(const char*, float, uint32_t);
    friend void HUD_StartProgressBar(float);
    friend void HUD_SetSpectatorMode(int32_t);
    friend void HUD_SetDeadMode(int32_t);
    friend void HUD_SetPlayerStatus(int32_t);
    friend void HUD_ClearServerTimes();

    HudScreenFlash* m_pFlash = nullptr;
    HudVisionOverlay* m_pVision = nullptr;
    HudScreenFade* m_pFade = nullptr;
    HudScopeOverlay* m_pScope = nullptr;
    HudCountdownBanner* m_pCountdownBanner = nullptr;
    HudTwoLineBanner* m_pDeadBanner = nullptr;
    std::unique_ptr<HudLayout> m_pLayout;
    HudElement* m_Elements[HUD_ELEMENT_COUNT] = {};
    HudNumberedList* m_pSpecialtyMenu = nullptr;
    HudNumberedMenu* m_pTeamMenu = nullptr;
    InventoryPie* m_pInventoryPie = nullptr;
    ChoicePopup* m_pChoicePopup = nullptr;
    HudCenterMessage* m_pCenterMessage = nullptr;
    StringHandle m_EditHint = nullptr;
    float m_TargetDistance = 0.0f;
    uint32_t m_CrosshairLength = 0;
    uint32_t m_CrosshairColour = 0;
    int32_t m_CrosshairDistScale = 0, m_CrosshairAccuScale = 0;
    HudMode m_Mode = HUD_MODE_OFF;
    int32_t m_Editing = 0, m_Spectator = 0, m_Dead = 0, m_DeployReady = 0;
    float m_TimedTextEnd = 0.0f;
    char m_TimedText[256] = {};
    uint32_t m_TimedTextColour = 0;
    int32_t m_ProgressActive = 0;
    float m_ProgressStart = 0.0f, m_ProgressDuration = 0.0f;
    // A button pressed to deploy or to leave the death view swallows both buttons for a while.
    ClockMark m_PrimaryLock, m_SecondaryLock;
};
extern PlayerHud* g_pPlayerHud;

// Copies at most size - 1 characters and always terminates (size 0 copies nothing).
void StrCopyTerminated(char* destination, const char* source, size_t size);
