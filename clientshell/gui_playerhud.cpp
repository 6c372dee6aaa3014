#include "clientshell/gui_playerhud.h"

#include "clientshell/gui.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/hud_elements.h"
#include "clientshell/hud_layers.h"
#include "clientshell/hud_lines.h"

PlayerHud* g_pPlayerHud = nullptr;

PlayerHud::PlayerHud(Widget* parent, const Rect* rect) : Screen(parent, WIDGET_ENABLED, rect) {
    g_pPlayerHud = this;
    m_pVision = new HudVisionOverlay(this);
    m_pFlash = new HudScreenFlash(this);
    m_pFade = new HudScreenFade(this);
    m_pScope = new HudScopeOverlay(this);
    m_pInventoryPie = new InventoryPie(this, 0, rect);
    g_pInventoryPie = m_pInventoryPie;
    m_pSpecialtyMenu = new HudNumberedList(this);
    m_pTeamMenu = new HudNumberedMenu(this);
    m_pCountdownBanner = new HudCountdownBanner(this);
    m_pDeadBanner = new HudTwoLineBanner(this);
    m_pChoicePopup = new ChoicePopup(this);
    m_pCenterMessage = new HudCenterMessage(this);
    m_pLayout = std::make_unique<HudLayout>();
    m_Elements[HUD_HEALTH] = new HudHealth(this);
    m_Elements[HUD_WALLET] = new HudWallet(this);
    m_Elements[HUD_AMMO] = new HudAmmoCount(this);
    m_Elements[HUD_AMMOBAR] = new HudAmmo(this);
    m_Elements[HUD_FIRESELECT] = new HudFireSelect(this);
    m_Elements[HUD_TTDTIMER] = new HudTtdTimer(this);
    m_Elements[HUD_ROUNDTIMER] = new HudRoundTimer(this);
    m_Elements[HUD_COMPASS] = new HudCompass(this);
    m_Elements[HUD_SECTORINFO] = new HudIcon(this);
    m_Elements[HUD_OBJITEM] = new HudIcon(this);
    m_Elements[HUD_CHATQUEUE] = new HudChatQueue(this);
    m_Elements[HUD_DEATHQUEUE] = new HudDeathQueue(this);
    m_Elements[HUD_AUTOID] = new HudAutoId(this);
    m_Elements[HUD_HELP] = new HudHelp(this);
    m_Elements[HUD_VOTE] = new HudVote(this);
    m_Elements[HUD_VOTETEXT] = new HudVoteText(this);
}

PlayerHud::~PlayerHud() {
    if (g_pInventoryPie == m_pInventoryPie) g_pInventoryPie = nullptr;
    if (g_pPlayerHud == this) g_pPlayerHud = nullptr;
}

void PlayerHud::OnResourcesReloaded(int32_t) {}
int32_t PlayerHud::OnCommandOn(int32_t) { return 0; }
int32_t PlayerHud::OnCommandOff(int32_t) { return 0; }
int32_t PlayerHud::OnKeyDown(int32_t) { return 0; }
void PlayerHud::Draw(ScreenSurface, const Rect&) {}
void PlayerHud::Layout(const Rect&) {}
void PlayerHud::OnFlagsChanged(uint32_t, uint32_t) {}
void PlayerHud::OnShow() {}
int32_t PlayerHud::GetInputMode() { return 1; }
int32_t PlayerHud::GetCursorMode() { return 0; }
void PlayerHud::UpdateMode() { ClientSeamTrace("PlayerHud::UpdateMode"); }
void PlayerHud::ApplyMode(int32_t, int32_t) {}
void PlayerHud::OnLayoutEditConfirm(int32_t, void*) {}
HudElement* PlayerHud::GetElement(int32_t id) const {
    return id >= 0 && id < HUD_ELEMENT_COUNT ? m_Elements[id] : nullptr;
}

void HUD_SetTimedText(const char* text, float seconds, uint32_t colour) {
    ClientSeamTracef("HUD_SetTimedText %s %g %08x", text ? text : "", seconds, colour);
}
void HUD_StartProgressBar(float seconds) { ClientSeamTracef("HUD_StartProgressBar %g", seconds); }
void HUD_SetSpectatorMode(int32_t on) { ClientSeamTracef("HUD_SetSpectatorMode %d", on); }
void HUD_SetDeadMode(int32_t on) { ClientSeamTracef("HUD_SetDeadMode %d", on); }
void HUD_SetPlayerStatus(int32_t status) { ClientSeamTracef("HUD_SetPlayerStatus %d", status); }
