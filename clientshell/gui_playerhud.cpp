/*
 * Draws the in-game HUD and turns bound commands into HUD actions. The flags for editing,
 * spectating and dead, with the profile's HUD setting, feed UpdateMode, which settles on one mode;
 * ApplyMode then shows or hides the elements and banners and lays the screen out again. Code that
 * changes one of those flags has to call UpdateMode afterwards, or the screen keeps its old mode.
 * Each Draw adds what is not a child widget: crosshair, timed text, progress bar and life-sign
 * blips. The HUD_ functions at the end reach the current HUD through g_pPlayerHud and leave it
 * alone when there is none.
 */
#include "clientshell/gui_playerhud.h"

#include <algorithm>
#include <cmath>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_menu_pages.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gun_client.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/hud_elements.h"
#include "clientshell/hud_layers.h"
#include "clientshell/hud_lines.h"
#include "clientshell/inventory_client.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/player_client.h"
#include "clientshell/quick_messages.h"
#include "clientshell/screen_projection.h"
#include "clientshell/status_board.h"
#include "clientshell/vote_menu.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/util.h"

PlayerHud* g_pPlayerHud = nullptr;

namespace {

constexpr int32_t kStringEditHint = 2529;
constexpr int32_t kStringEditQuestion = 2518;
constexpr int32_t kStringEditCaption = 2517;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kSpecialtyRecon = 1;
constexpr int32_t kSpecialtyVip = 6;
constexpr float kPi = 3.14159265358979f;
// How long both fire commands are swallowed after one of them deployed the player or ended the
// dead view. Without it, further presses or the key's release would pass on to the game right
// after the mode change.
constexpr float kCommandLockSeconds = 2.0f;
constexpr uint8_t kSendFlagsDeploy = 128;
constexpr uint8_t kSendFlagsDeadMode = 130;
constexpr int32_t kChatSound = 59;

// Bound game commands the HUD acts on.
namespace command {
constexpr int32_t kJump = 8, kPrimary = 19, kSecondary = 20, kSelectTeam = 38, kSelectSpecialty = 39;
constexpr int32_t kSay = 45, kTeamSay = 46, kInventory = 47, kRadio1 = 50, kEscapeMenu = 53, kVote = 54;
constexpr int32_t kHudLayout = 62;
}  // namespace command

// In-game menu pages the spectator's secondary function opens.
constexpr int32_t kPageTeamBriefing = 3, kPageEquipment = 5;

// Elements shown while spectating or dead.
constexpr int32_t kWaitingElements[] = {HUD_AUTOID,    HUD_WALLET,     HUD_ROUNDTIMER, HUD_TTDTIMER, HUD_CHATQUEUE,
                                        HUD_DEATHQUEUE, HUD_HELP,      HUD_VOTE,       HUD_VOTETEXT};

// Life-sign blips by relation: own team, enemy, neither.
constexpr int32_t kBlipSubtextures[3] = {SUB_TARG_ALLY, SUB_TARG_ENEMY, SUB_TARG_CIVILIAN};
// Indexed by a detection's kind, like the subtextures above. DrawLifeSigns drops kinds outside 0
// to 2 before it looks here, so a new kind needs an entry in both tables and a wider check there.
constexpr uint32_t kBlipColours[3] = {0x00ff00u, 0xff0000u, 0xffff00u};

constexpr uint32_t kProgressBorder = 0x803ca9b0u, kProgressBack = 0x80000000u, kProgressFill = 0x803ca9b0u;
constexpr int32_t kProgressWidth = 128;

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

float Now() { return g_pEngine ? g_pEngine->GetTime() : 0.0f; }

// The profile's settings once the shell has read them; null before.
const GameSettings* Settings() {
    if (!g_pClientShell) return nullptr;
    const GameSettings& settings = g_pClientShell->GetGameSettings();
    return settings.m_pEngine ? &settings : nullptr;
}

// Until the settings have been read this answers 1, so a HUD built early counts as switched on.
int32_t HudSetting() {
    const GameSettings* settings = Settings();
    return settings ? settings->GetHud() : 1;
}

// Replaces the top byte of the colour and keeps the lower three. An alpha of 0.5 becomes 127, or
// 0x7f; values outside 0 to 1 are clamped, while an infinite or not-a-number alpha gives 0, fully
// transparent.
uint32_t WithAlpha(uint32_t rgb, float alpha) {
    const float a = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
    return (rgb & 0x00ffffffu) | (static_cast<uint32_t>(a * 255.0f) << 24);
}

// A pixel offset computed in floats, kept within a sane range; 0 when not a number.
int32_t PixelOffset(float value, int32_t limit) {
    if (!std::isfinite(value)) return 0;
    // A negative limit is raised to 0 because std::clamp needs its low bound not to exceed the
    // high one. Clamping before the cast matters too: converting a float that does not fit an
    // int32_t is undefined.
    const float bound = static_cast<float>(std::max(limit, 0));
    return static_cast<int32_t>(std::clamp(value, -bound, bound));
}

void ShowWidget(Widget* widget, bool show) {
    if (!widget) return;
    if (show) widget->Show();
    else widget->Hide();
}

}  // namespace

// Copies at most size - 1 characters and always terminates.
void StrCopyTerminated(char* destination, const char* source, size_t size) {
    if (!destination || size == 0) return;
    size_t n = 0;
    if (source)
        while (n + 1 < size && source[n]) {
            destination[n] = source[n];
            ++n;
        }
    // The loop stops with n at most size - 1, so the terminator fits: "hello" into 4 bytes becomes
    // "hel" and a zero. A null source leaves an empty string.
    destination[n] = '\0';
}

PlayerHud::PlayerHud(Widget* parent, const Rect* rect) : Screen(parent, WIDGET_ENABLED, rect) {
    m_EditHint = g_pEngine ? g_pEngine->LoadStringId(kStringEditHint) : nullptr;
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
    // Layout uses the layout object, the banners, the overlays and each element without null
    // checks, so all of them have to exist before the first SetRect or ApplyMode below.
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
    for (HudElement* element : m_Elements) {
        element->Reset();
        element->Show();
    }
    const int32_t width = rect ? rect->w : 0;
    // Starts at the full length CrosshairTargetLength gives for a near target, 8 + 16 = 24 on a
    // 1280-pixel width, so the arms do not grow in. Without a rect it starts at 0 and
    // DrawCrosshair lengthens it step by step.
    m_CrosshairLength = static_cast<uint32_t>(width / 160 + width / 80);
    m_TargetDistance = 0.0f;
    m_TimedTextEnd = 0.0f;
    if (rect) SetRect(*rect);
    // The mode of a HUD with no flags set, then the new player's: spectating.
    if (HudSetting() != 0) {
        m_Mode = HUD_MODE_NORMAL;
        ApplyMode(HUD_MODE_OFF, HUD_MODE_NORMAL);
    }
    m_Spectator = 1;
    UpdateMode();
    m_pLayout->Read();
}

PlayerHud::~PlayerHud() {
    m_pLayout.reset();
    if (m_EditHint && g_pEngine) g_pEngine->FreeHString(m_EditHint);
    m_EditHint = nullptr;
    // The globals are cleared just when they still point at this HUD and its pie. If another HUD
    // has been built before this one goes, its pointers stay.
    if (g_pInventoryPie == m_pInventoryPie) g_pInventoryPie = nullptr;
    if (g_pPlayerHud == this) g_pPlayerHud = nullptr;
}

// Returns null for an id outside the element range, so callers with an unchecked id have to test
// the result.
HudElement* PlayerHud::GetElement(int32_t id) const {
    return id >= 0 && id < HUD_ELEMENT_COUNT ? m_Elements[id] : nullptr;
}

// ---------------------------------------------------------------------------
// Modes

void PlayerHud::UpdateMode() {
    // The order of the tests is the priority: editing beats a HUD switched off, which beats
    // spectating, which beats dead. A player with both m_Spectator and m_Dead set is therefore
    // shown as spectating.
    HudMode mode = HUD_MODE_NORMAL;
    if (m_Editing) mode = HUD_MODE_EDITING;
    else if (HudSetting() == 0) mode = HUD_MODE_OFF;
    else if (m_Spectator) mode = HUD_MODE_SPECTATING;
    else if (m_Dead) mode = HUD_MODE_DEAD;
    // An unchanged mode does nothing here, so a new specialty alone does not refresh the elements;
    // OnFlagsChanged calls ApplyMode directly for that. When the mode does change, m_Mode is
    // stored before ApplyMode runs, because Layout reads it to size the element area.
    if (mode == m_Mode) return;
    const HudMode old = m_Mode;
    m_Mode = mode;
    ApplyMode(old, mode);
}

// Passing the same mode twice is allowed and simply applies its visibility again. The old mode
// matters just for leaving the editor, where focus, input mode and cursor are given back.
void PlayerHud::ApplyMode(int32_t oldMode, int32_t newMode) {
    const bool editing = newMode == HUD_MODE_EDITING;
    for (HudElement* element : m_Elements) {
        // The elements accept the mouse while the layout is edited, so they can be moved. In the
        // other modes they are made transparent to it again.
        if (editing) element->SetFlags(0, WIDGET_MOUSE_TRANSPARENT);
        else element->SetFlags(WIDGET_MOUSE_TRANSPARENT, 0);
        element->SetEditable(editing);
    }
    if (oldMode == HUD_MODE_EDITING) {
        if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(nullptr);
        // GetInputMode and GetCursorMode answer from m_Editing, so that flag has to be changed
        // before UpdateMode leads here; otherwise the two sync calls would work from the editor's
        // answers.
        GUI_SyncInputMode();
        GUI_SyncCursor();
    }
    const PlayerClient* player = LocalPlayer();
    // Without a player the specialty is -1, which matches neither VIP nor recon: the wallet stays
    // in and the radar stays hidden.
    const int32_t specialty = player ? player->GetSpecialty() : -1;
    auto* compass = static_cast<HudCompass*>(m_Elements[HUD_COMPASS]);
    auto showAll = [this](bool show) {
        for (HudElement* element : m_Elements) ShowWidget(element, show);
    };
    // Hides all elements first, then brings back the short list, so nothing from the previous mode
    // is left over. The wallet is held back from the VIP here just as in normal mode.
    auto showWaiting = [&] {
        showAll(false);
        for (int32_t id : kWaitingElements)
            if (id != HUD_WALLET || specialty != kSpecialtyVip) m_Elements[id]->Show();
    };
    switch (newMode) {
    case HUD_MODE_OFF:
        showAll(false);
        CrosshairVisible = 0;
        m_pCountdownBanner->Hide();
        m_pDeadBanner->Hide();
        // Leaves before the SetRect below: with the elements and both banners hidden there is
        // nothing to place again.
        return;
    case HUD_MODE_NORMAL:
        showAll(true);
        m_Elements[HUD_TTDTIMER]->Hide();
        if (specialty == kSpecialtyVip) m_Elements[HUD_WALLET]->Hide();
        ShowWidget(compass->GetRadar(), specialty == kSpecialtyRecon);
        ShowWidget(compass->GetBattery(), specialty == kSpecialtyRecon);
        CrosshairVisible = 1;
        m_pCountdownBanner->Hide();
        m_pDeadBanner->Hide();
        break;
    case HUD_MODE_SPECTATING:
        if (m_pChoicePopup && QuickMessageMenu::IsQuickMenu(m_pChoicePopup->GetMenu())) m_pChoicePopup->Close(-1);
        showWaiting();
        CrosshairVisible = 0;
        m_pCountdownBanner->Show();
        m_pDeadBanner->Hide();
        break;
    case HUD_MODE_DEAD:
        showWaiting();
        // The dead view differs from spectating by two elements: the health display is added for
        // its flatline, and the TTD timer, which is in the waiting list, is taken out again.
        m_Elements[HUD_HEALTH]->Show();
        m_Elements[HUD_TTDTIMER]->Hide();
        CrosshairVisible = 0;
        m_pCountdownBanner->Hide();
        m_pDeadBanner->Show();
        break;
    case HUD_MODE_EDITING:
        if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(this);
        showAll(true);
        ShowWidget(compass->GetRadar(), true);
        ShowWidget(compass->GetBattery(), true);
        CrosshairVisible = 0;
        m_pCountdownBanner->Hide();
        m_pDeadBanner->Hide();
        break;
    default:
        return;
    }
    // Setting the unchanged rect runs the layout again, which the new mode needs: spectating and
    // dead keep the bottom strip free for a banner, the other modes use the full height.
    SetRect(GetRect());
    if (newMode == HUD_MODE_EDITING) {
        GUI_SyncInputMode();
        GUI_SyncCursor();
    }
}

// ---------------------------------------------------------------------------
// Layout and drawing

int32_t PlayerHud::GetBannerHeight() { return 5 * ((g_pBodyFont ? g_pBodyFont->GetHeight() : 0) + 4); }

void PlayerHud::Layout(const Rect& rect) {
    const int32_t banner = GetBannerHeight();
    // With a 12-pixel body font the banner is 5 * (12 + 4) = 80 pixels high, so on a 600-pixel
    // screen it starts at y 520. Without a font it shrinks to 20 pixels.
    const Rect bannerRect{rect.x, rect.y + rect.h - banner, rect.w, banner};
    m_pCountdownBanner->SetRect(bannerRect);
    m_pDeadBanner->SetRect(bannerRect);
    // ComputeRects works from these sizes, so they are collected afresh before it is called. An
    // element whose size has changed gets its new place on the next layout.
    for (int32_t i = 0; i < HUD_ELEMENT_COUNT; ++i) {
        int32_t size[2] = {0, 0};
        m_Elements[i]->GetSize(size);
        m_pLayout->SetElementSize(i, size[0], size[1]);
    }
    for (Widget* whole : {static_cast<Widget*>(m_pVision), static_cast<Widget*>(m_pFlash),
                          static_cast<Widget*>(m_pFade), static_cast<Widget*>(m_pScope),
                          static_cast<Widget*>(m_pSpecialtyMenu), static_cast<Widget*>(m_pTeamMenu),
                          static_cast<Widget*>(m_pInventoryPie), static_cast<Widget*>(m_pChoicePopup)})
        whole->SetRect(rect);
    m_pCenterMessage->SetRect(m_pCenterMessage->ComputeRect(rect));
    Rect area = rect;
    // The elements share the shortened area just in the two modes that show a banner. On the
    // 600-pixel example they are laid out in the upper 520 pixels, clear of it.
    if (m_Mode == HUD_MODE_SPECTATING || m_Mode == HUD_MODE_DEAD) area.h -= banner;
    m_pLayout->ComputeRects(area);
    const Rect* rects = m_pLayout->GetRects();
    for (int32_t i = 0; i < HUD_ELEMENT_COUNT; ++i) m_Elements[i]->SetRect(rects[i]);
}

void PlayerHud::Draw(ScreenSurface, const Rect& rect) {
    const float now = Now();
    PlayerClient* player = LocalPlayer();
    if (CrosshairVisible) DrawCrosshair(rect, player);
    // Nothing erases an expired text; it stops being drawn once its end time is reached. The band
    // starts at mid-height and is a sixth of the screen high, so on 600 pixels it covers y 300 to
    // 400.
    if (now < m_TimedTextEnd)
        DrawHelper::DrawText(g_pTitleFont, m_TimedText, rect.x, rect.y + rect.h / 2, rect.w, rect.h / 6,
                             m_TimedTextColour, TEXT_CENTER | TEXT_VCENTER);
    if (m_ProgressActive) DrawProgressBar(now);
    if (player) DrawLifeSigns(player);
    if (m_Mode == HUD_MODE_EDITING) {
        // Shifts the sine from -1..1 to 0..1 for use as alpha. The hint fades in and out about
        // every 1.6 seconds, since 2 * pi / 4 is 1.57.
        const float pulse = (std::sin(4.0f * now) + 1.0f) * 0.5f;
        DrawHelper::DrawText(g_pBodyFont, g_pEngine ? g_pEngine->GetHStringText(m_EditHint) : "", rect.x, rect.y,
                             rect.w, rect.h, WithAlpha(0xffff00u, pulse), TEXT_CENTER | TEXT_VCENTER);
    }
    if (g_pClientShell) g_pClientShell->GetFXManager().DrawDamageIndicators(g_pClientShell->GetFrameTime());
}

// The arms shrink as the target gets farther away. On a 1280-pixel width they are 24 pixels up to
// a distance of 600 and 8 beyond 1800; between the two the 16 extra pixels fall evenly, so at 1200
// the share is 0.5 and the length 8 + 8 = 16. With distance scaling off the length stays at 24.
uint32_t PlayerHud::CrosshairTargetLength(int32_t width) const {
    const int32_t full = width / 160 + width / 80;
    if (!m_CrosshairDistScale || m_TargetDistance < 600.0f) return static_cast<uint32_t>(full);
    if (m_TargetDistance > 1800.0f) return static_cast<uint32_t>(width / 160);
    const float share = std::max(0.0f, 1.0f - (m_TargetDistance - 600.0f) / 1200.0f);
    return static_cast<uint32_t>(width / 160 + static_cast<int32_t>(static_cast<float>(width / 80) * share));
}

void PlayerHud::DrawCrosshair(const Rect& rect, PlayerClient* player) {
    uint32_t colour = m_CrosshairColour;
    // Turns the crosshair yellow under a visible scope of type 2 but keeps the alpha byte the
    // player chose.
    if (m_pScope->IsVisible() && m_pScope->GetCurrentType() == 2) colour = (colour & 0xff000000u) | 0xffff00u;

    // How far the held gun strays: 1 is perfectly steady.
    float steadiness = 1.0f;
    float maxAngle = 6.0f;
    if (player) {
        InventoryClient& inventory = player->GetInventoryClient();
        const int32_t slot = inventory.GetCurrentSlot();
        const ItemBase* held = inventory.GetPresentItem(slot);
        GunClient* gun = inventory.GetGun(slot);
        if (held && held->GetItemKind() == ITEM_KIND_GUN && gun)
            if (const GunInfo* row = gun->GetRow()) {
                // The three factors multiply, so any one of them widens the gap when it drops.
                // With no player, no gun in hand or no table row, steadiness stays 1 and the
                // spread angle is 0.
                steadiness = row->m_Accuracy * gun->m_Accuracy * gun->m_Recovery;
                const uint32_t flags = player->GetCommandFlags();
                const bool moving = (flags & (0x01u | 0x02u | 0x20u | 0x40u)) != 0;
                // For these two gun classes the widest angle rises from 6 to 20 degrees while flag
                // 0x10 is set, or flag 0x200 together with a movement flag. At a steadiness of 0.5
                // the spread is then 10 degrees instead of 3.
                if ((row->m_Class == GUN_CLASS_SNIPER || row->m_Class == GUN_CLASS_MG) &&
                    ((flags & 0x10u) || ((flags & 0x200u) && moving)))
                    maxAngle = 20.0f;
            }
    }

    const int32_t width = rect.w;
    const uint32_t target = CrosshairTargetLength(width);
    // The length moves towards its target by at most 2 pixels per draw, so going from 24 to 8
    // takes eight draws. The min and the comparison with 2 make it stop exactly on the target; the
    // values are unsigned, and a step past 0 would wrap to a huge length.
    if (m_CrosshairLength < target) m_CrosshairLength = std::min(m_CrosshairLength + 2u, target);
    else if (m_CrosshairLength > target) m_CrosshairLength = m_CrosshairLength - target > 2u ? m_CrosshairLength - 2u : target;

    int32_t gapX = width / 320, gapY = width / 320;
    if (m_CrosshairAccuScale) {
        const ObjectHandle camera = g_pClientShell ? g_pClientShell->GetCamera() : nullptr;
        CameraRect cameraRect;
        float fovX = 0.0f, fovY = 0.0f;
        if (camera) {
            UTIL_GetCameraRect(camera, &cameraRect);
            // A failed query may have left one angle written, so both are reset. The division by
            // tan(0) below then gives infinity or not-a-number, which PixelOffset turns into a gap
            // of 0.
            if (g_pEngine->GetCameraFOV(camera, &fovX, &fovY) != RESULT_OK) fovX = fovY = 0.0f;
        }
        // A camera without a field of view gives no spread to show: the arms start at the centre.
        const float spread = std::tan((1.0f - steadiness) * maxAngle * kPi / 180.0f);
        // Converts the spread angle to pixels by comparing its tangent with that of half the field
        // of view. With a camera rect at 0 and 1280 wide, a 90-degree view and a 3-degree spread,
        // the gap is 640 * 0.0524 / 1, or 33 pixels. The angles from the camera are used as
        // radians.
        gapX = PixelOffset(cameraRect.x + cameraRect.width / 2.0f * spread / std::tan(fovX / 2.0f), width);
        gapY = PixelOffset(cameraRect.y + cameraRect.height / 2.0f * spread / std::tan(fovY / 2.0f), rect.h);
    }

    const int32_t cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    // Caps the unsigned length before it becomes signed, so the coordinate sums below stay small.
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(m_CrosshairLength, 0x7fffu));
    DrawHelper::MoveTo(cx, cy - gapY);
    DrawHelper::LineToGradient(cx, cy - gapY - n, colour, colour);
    DrawHelper::MoveTo(cx + gapX - 1, cy);
    DrawHelper::LineToGradient(cx + gapX + n - 1, cy, colour, colour);
    DrawHelper::MoveTo(cx, cy + gapY - 1);
    DrawHelper::LineToGradient(cx, cy + gapY + n - 1, colour, colour);
    DrawHelper::MoveTo(cx - gapX, cy);
    DrawHelper::LineToGradient(cx - gapX - n, cy, colour, colour);
}

void PlayerHud::DrawProgressBar(float now) const {
    const int32_t sw = g_GuiCanvas.screenWidth, sh = g_GuiCanvas.screenHeight;
    // Placed by the canvas size, not by the HUD's rect. On 800 by 600 the bar sits at x 336 and y
    // 320 and is 20 pixels high.
    const int32_t x = (sw - kProgressWidth) / 2, y = sh / 2 + sh / 30, height = sh / 30;
    DrawHelper::FillRect(x, y, kProgressWidth, height, kProgressBorder, kProgressBack);
    // A finished bar stays full until HUD_StartProgressBar is called with a time that is not
    // positive. While running, 2 seconds into a 5-second bar give 0.4 * 128 = 51 pixels. The
    // division is sound because the bar is activated just for durations above 0.
    int32_t filled = kProgressWidth;
    if (now < m_ProgressStart + m_ProgressDuration)
        filled = PixelOffset((now - m_ProgressStart) / m_ProgressDuration * static_cast<float>(kProgressWidth),
                             kProgressWidth);
    if (filled > 0) DrawHelper::FillRect(x, y, filled, height, 0, kProgressFill);
}

namespace {
// A character's label is the player's name, drawn as it stands; a node's
// label is the level's own text and keeps its colour codes.
int32_t LabelFlags(int32_t detection) {
    return detection < LSDData::kCharacterCount ? TEXT_VCENTER | TEXT_RAW : TEXT_VCENTER;
}
}  // namespace

void PlayerHud::DrawLifeSigns(PlayerClient* player) const {
    InventoryClient& inventory = player->GetInventoryClient();
    // The blips need an item present in the current slot; with empty hands none are drawn.
    if (!inventory.GetPresentItem(inventory.GetCurrentSlot()) || !g_pClientShell) return;
    ScreenProjection projection;
    if (!UTIL_PrepareProjection(g_pClientShell->GetCamera(), &projection)) return;
    // Every blip is placed first and drawn after: the placings do not wait on one another.
    struct Blip {
        const LSDDetection* entry;
        const Subtexture* sub;
        int32_t x, y, w, h;
        int32_t textFlags;
    };
    // Has room for each detection, so count cannot run past the end however many are active.
    Blip blips[LSDData::kDetectionCount];
    int32_t count = 0;
    for (int32_t i = 0; i < LSDData::kDetectionCount; ++i) {
        const LSDDetection& entry = LSDData::GetDetection(i);
        if (!entry.active || entry.kind < 0 || entry.kind > 2) continue;
        Vector3 at;
        // Written as a negated comparison so that a depth that is not a number is rejected along
        // with points at or behind the near limit.
        if (!UTIL_ProjectToScreen(entry.position, projection, &at) || !(at.z > 0.01f)) continue;
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
        // Blips shrink with depth: at 3000 the scale is 0.5, so a 64-pixel picture is drawn 32
        // wide. From 4920 on it stays at 0.18, which keeps far blips visible.
        const float scale = std::max(0.18f, 1.0f - at.z / 6000.0f);
        const Subtexture& sub = GetSubtexture(kBlipSubtextures[entry.kind]);
        blips[count++] = Blip{&entry, &sub, PixelOffset(at.x, 1 << 20), PixelOffset(at.y, 1 << 20),
                              static_cast<int32_t>(static_cast<float>(sub.w) * scale),
                              static_cast<int32_t>(static_cast<float>(sub.h) * scale), LabelFlags(i)};
    }
    TexturedRun run;
    for (int32_t i = 0; i < count; ++i) {
        const Blip& blip = blips[i];
        const LSDDetection& entry = *blip.entry;
        run.DrawSubtextureScaled(*blip.sub, 0, WithAlpha(kBlipColours[entry.kind], entry.alpha), blip.x - blip.w / 2,
                                 blip.y - blip.h / 2, blip.w, blip.h);
        // The text box is 20 high and starts 10 above the blip's centre, so the vertically centred
        // label lines up with the middle of the picture.
        if (entry.label[0])
            run.DrawText(g_pBodyFont, entry.label, blip.x + 10, blip.y - 10, 500, 20, WithAlpha(0xffffffu, entry.alpha),
                         blip.textFlags);
    }
}

// ---------------------------------------------------------------------------
// Input

int32_t PlayerHud::OnKeyDown(int32_t key) {
    // An open choice popup sees the key first, Escape included. If it does not take it, Escape is
    // reported as handled in each mode, but the save question comes up just while editing.
    if (m_pChoicePopup && m_pChoicePopup->OnKeyDown(key)) return 1;
    if (key != kKeyEscape) return 0;
    if (m_Mode == HUD_MODE_EDITING && g_pEngine) {
        const StringHandle text = g_pEngine->LoadStringId(kStringEditQuestion);
        const StringHandle caption = g_pEngine->LoadStringId(kStringEditCaption);
        GUI_MessageBox(g_pEngine->GetHStringText(text), g_pEngine->GetHStringText(caption), kBoxYesNo,
                       &PlayerHud::OnLayoutEditConfirm, this);
        if (text) g_pEngine->FreeHString(text);
        if (caption) g_pEngine->FreeHString(caption);
    }
    return 1;
}

void PlayerHud::OnLayoutEditConfirm(int32_t answer, void* userData) {
    // A question left open while its HUD went changes nothing.
    PlayerHud* hud = static_cast<PlayerHud*>(userData);
    // Compares the pointers before touching the object, so a HUD that is already gone is not
    // dereferenced.
    if (!hud || hud != g_pPlayerHud) return;
    // Answer 0 stores the elements' present places as fractions of the screen and writes them out.
    // After another answer the layout object still holds the earlier fractions, and the next
    // layout moves the elements back to them.
    if (answer == 0) {
        for (int32_t i = 0; i < HUD_ELEMENT_COUNT; ++i) {
            const Rect& at = hud->m_Elements[i]->GetRect();
            float fx = 0.0f, fy = 0.0f;
            hud->m_pLayout->PixelToFraction(at.x, at.y, &fx, &fy);
            hud->m_pLayout->SetElementPos(i, fx, fy);
        }
        hud->m_pLayout->Write();
    }
    hud->m_Editing = 0;
    hud->UpdateMode();
}

int32_t PlayerHud::OnCommandOn(int32_t commandId) {
    PlayerClient* player = LocalPlayer();
    if (!IsVisible() || !player) return 0;
    const int32_t life = player->GetLifeState();
    // The inventory needs one of these states. Chat and radio also accept the down states 4 and 5,
    // and radio alone refuses state 10; the specialty and team menus ask for state 3 exactly.
    const bool alive = life == 10 || life == 2 || life == 11 || life == 3 || life == 7;
    const bool down = life == 5 || life == 4;
    if (m_pChoicePopup && m_pChoicePopup->OnCommandOn(commandId)) return 1;
    const float now = Now();
    const bool cursor = PlayerClient::IsGuiCursorActive();
    switch (commandId) {
    case command::kHudLayout:
        m_Editing = 1;
        UpdateMode();
        return 0;
    case command::kPrimary:
        // Deploying takes both a spectating player and the ready status last given to
        // HUD_SetPlayerStatus. If no message can be created the mode is left as it is, so the
        // player can press again.
        if (m_DeployReady && m_Spectator) {
            EngineMessage* message = nullptr;
            if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return 1;
            message->WriteByte(1);
            g_pEngine->SendMessageObject(message, MID_PLAYER_STATUS, kSendFlagsDeploy);
            message->Release();
            // The HUD leaves spectating at once, without waiting for a reply. Both locks start
            // now: after a deploy at time 10, either fire command is swallowed until time 12.
            m_Spectator = 0;
            UpdateMode();
            m_PrimaryLock.Set(now);
            m_SecondaryLock.Set(now);
            return 1;
        }
        return m_PrimaryLock.Since(now) < kCommandLockSeconds ? 1 : 0;
    case command::kSecondary:
        if (m_Spectator) {
            const ClientTeam* team = g_ClientTeamManager.FindTeam(player->GetTeam());
            // A player whose team is not found is sent to the equipment page, the same as one on a
            // team without the VIP flag.
            if (g_pInGameMenu) g_pInGameMenu->GotoPage(team && team->m_VIPTeam ? kPageTeamBriefing : kPageEquipment);
            GUI_SetScreen(kScreenInGameMenu);
            return 1;
        }
        if (m_Dead) {
            EngineMessage* message = nullptr;
            if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return 0;
            message->WriteByte(1);
            g_pEngine->SendMessageObject(message, MID_DEAD_MODE, kSendFlagsDeadMode);
            message->Release();
            m_Dead = 0;
            // Does locally what HUD_SetDeadMode does for 0: the flag and the flatline are both
            // cleared before the mode is worked out again.
            static_cast<HudHealth*>(m_Elements[HUD_HEALTH])->SetFlatline(0);
            UpdateMode();
            m_PrimaryLock.Set(now);
            m_SecondaryLock.Set(now);
            if (g_pClientShell) g_pClientShell->UpdateViewModelVisibility();
            HUD_Flash(0, 0, 255, 0.0f, 1.0f);
            return 1;
        }
        return m_SecondaryLock.Since(now) < kCommandLockSeconds ? 1 : 0;
    case command::kJump:
        if (!m_Spectator) return 0;
        player->SetIntelViewActive(true);
        GUI_SetScreen(kScreenIntel);
        return 1;
    case command::kSelectSpecialty: {
        if (cursor || !g_pClientShell || g_pClientShell->GetGameMode() == kGameModeTutorial) return 0;
        const ClientTeam* team = g_ClientTeamManager.FindTeam(player->GetTeam());
        if (!team || team->m_VIPTeam || life != 3) return 0;
        ShowWidget(m_pSpecialtyMenu, true);
        return 1;
    }
    case command::kSelectTeam: {
        if (cursor || !g_pClientShell) return 0;
        const int32_t mode = g_pClientShell->GetGameMode();
        // Unlike the specialty menu, this one is also refused in mission mode, and it does not
        // look at the player's team.
        if (mode == kGameModeTutorial || mode == kGameModeMission || life != 3) return 0;
        ShowWidget(m_pTeamMenu, true);
        return 1;
    }
    case command::kEscapeMenu:
        // The pie is dismissed first so that it is not left open behind the escape menu.
        if (m_pInventoryPie) m_pInventoryPie->Dismiss();
        GUI_ToggleEscapeMenu();
        return 1;
    case command::kRadio1:
        if (cursor || !(alive || down) || life == 10) return 0;
        // The same key opens and closes the quick messages. A popup showing some other menu is not
        // closed by this branch.
        if (m_pChoicePopup && QuickMessageMenu::IsQuickMenu(m_pChoicePopup->GetMenu())) m_pChoicePopup->Close(-1);
        else QuickMessageMenu::Open();
        return 1;
    case command::kVote:
        if (cursor) return 0;
        VoteMenu::OpenMenu();
        return 1;
    case command::kInventory:
        if (cursor || !alive) return 0;
        ShowWidget(m_pInventoryPie, true);
        return 1;
    case command::kSay:
    case command::kTeamSay:
        if (cursor || !(alive || down)) return 0;
        GUI_InvokeConsolePrompt(commandId == command::kTeamSay ? 1 : 0);
        KnSound_PlayGameSound(kChatSound, nullptr);
        return 1;
    default:
        return 0;
    }
}

int32_t PlayerHud::OnCommandOff(int32_t commandId) {
    const float now = Now();
    // Uses the same locks as the presses, so the release of a swallowed press is swallowed too and
    // the game does not see a release without its press.
    if (commandId == command::kPrimary) return m_PrimaryLock.Since(now) < kCommandLockSeconds ? 1 : 0;
    if (commandId == command::kSecondary) return m_SecondaryLock.Since(now) < kCommandLockSeconds ? 1 : 0;
    return 0;
}

int32_t PlayerHud::GetInputMode() { return m_Editing ? 0 : 1; }

// The cursor is on while the layout is edited and also while the defusal kit is the current item,
// whatever the mode.
int32_t PlayerHud::GetCursorMode() {
    if (m_Editing) return 1;
    const PlayerClient* player = LocalPlayer();
    return player && player->GetInventoryClient().GetCurrentItemId() == ITEM_C4_DIFFUSE_BOMB ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Showing and the settings

void PlayerHud::OnResourcesReloaded(int32_t) { m_pLayout->Read(); }

void PlayerHud::OnShow() {
    if (g_pClientShell) g_pClientShell->UpdateViewModelVisibility();
}

void PlayerHud::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    // A bit named in both masks counts as set, so the clean-up runs just when the HUD really
    // becomes hidden.
    if ((clearedBits & WIDGET_VISIBLE) && !(setBits & WIDGET_VISIBLE)) {
        StatusBoard_Show(false);
        // The inventory key's release reaches another screen: the pie closes
        // now without a switch rather than coming back with the HUD.
        if (m_pInventoryPie) m_pInventoryPie->Dismiss();
        // Nor does a specialty or team choice come back open with a HUD whose
        // cursor is off: it closes without a choice.
        for (Widget* menu : {static_cast<Widget*>(m_pSpecialtyMenu), static_cast<Widget*>(m_pTeamMenu)})
            if (menu && (menu->GetFlags() & WIDGET_VISIBLE)) menu->Hide();
    }
    if (!(setBits & WIDGET_VISIBLE)) return;
    // Read again each time the HUD becomes visible, so changes made on the option pages take
    // effect on return. If the settings are not there yet, the earlier values stay.
    if (const GameSettings* settings = Settings()) {
        HudColour = settings->GetHudAlpha();
        m_CrosshairColour = settings->GetXHairColour();
        m_CrosshairDistScale = settings->GetXHairDistScale();
        m_CrosshairAccuScale = settings->GetXHairAccuScale();
    }
    // UpdateMode would return early for an unchanged mode. Applying it directly picks up what may
    // have changed meanwhile, such as a specialty that shows the radar or hides the wallet.
    ApplyMode(m_Mode, m_Mode);
    // Back from a screen whose cursor went with it (the intel screen) with the
    // defusal kit still in hand: the kit's cursor and mouse mask come back too.
    if (GetCursorMode() && !GuiCursor::IsActive()) GuiCursor::SetActive(true);
}

// ---------------------------------------------------------------------------
// The HUD's own calls

void HUD_SetTimedText(const char* text, float seconds, uint32_t colour) {
    ClientSeamTracef("HUD_SetTimedText %s %g %08x", text ? text : "", seconds, colour);
    PlayerHud* hud = g_pPlayerHud;
    if (!hud) return;
    // The text is copied and cut to the HUD's buffer, so the caller's string need not outlive the
    // call. A new text replaces the one on screen, and a time of 0 or less makes it vanish.
    StrCopyTerminated(hud->m_TimedText, text, sizeof(hud->m_TimedText));
    hud->m_TimedTextEnd = Now() + seconds;
    hud->m_TimedTextColour = colour;
}

void HUD_StartProgressBar(float seconds) {
    ClientSeamTracef("HUD_StartProgressBar %g", seconds);
    PlayerHud* hud = g_pPlayerHud;
    if (!hud) return;
    // Zero, a negative time or not-a-number all stop the bar, which keeps DrawProgressBar from
    // dividing by such a duration.
    if (seconds > 0.0f) {
        hud->m_ProgressActive = 1;
        hud->m_ProgressStart = Now();
        hud->m_ProgressDuration = seconds;
    } else {
        hud->m_ProgressActive = 0;
        hud->m_ProgressStart = hud->m_ProgressDuration = 0.0f;
    }
}

void HUD_ClearServerTimes() {
    ClientSeamTrace("HUD_ClearServerTimes");
    // The round's time as the intel screen counts it too; the next server sends its own.
    if (IntelControls* intel = g_pIntelHud ? g_pIntelHud->GetControls() : nullptr) intel->GetTimer() = CountdownTimer();
    PlayerHud* hud = g_pPlayerHud;
    if (!hud) return;
    // A deploy shortly before leaving would otherwise go on swallowing the fire commands for the
    // rest of its two seconds.
    hud->m_PrimaryLock.Clear();
    hud->m_SecondaryLock.Clear();
    if (HudElement* round = hud->m_Elements[HUD_ROUNDTIMER]) round->Reset();
    // The money and the health too, with the bleeding out of the player left:
    // the next server reports its player's own.
    if (HudElement* wallet = hud->m_Elements[HUD_WALLET]) wallet->Reset();
    if (HudElement* health = hud->m_Elements[HUD_HEALTH]) health->Reset();
}

void HUD_SetSpectatorMode(int32_t on) {
    ClientSeamTracef("HUD_SetSpectatorMode %d", on);
    PlayerHud* hud = g_pPlayerHud;
    if (!hud) return;
    // Clearing this flag does not by itself bring back the normal HUD: with m_Dead still set
    // UpdateMode picks the dead view, and with the HUD setting at 0 it stays off.
    hud->m_Spectator = on;
    hud->UpdateMode();
}

void HUD_SetDeadMode(int32_t on) {
    ClientSeamTracef("HUD_SetDeadMode %d", on);
    PlayerHud* hud = g_pPlayerHud;
    if (!hud) return;
    hud->m_Dead = on;
    // The cast relies on the constructor having put a HudHealth in this slot; a different class
    // there would break this and the secondary command's branch.
    auto* health = static_cast<HudHealth*>(hud->m_Elements[HUD_HEALTH]);
    health->SetFlatline(on);
    if (on) {
        health->SetHealth(100.0f);
        health->SetRect(health->GetRect());
    }
    hud->UpdateMode();
}

void HUD_SetPlayerStatus(int32_t status) {
    ClientSeamTracef("HUD_SetPlayerStatus %d", status);
    PlayerHud* hud = g_pPlayerHud;
    if (!hud) return;
    // Kept here for the primary command and passed to the banner, so the prompt and the key agree.
    // The mode does not depend on it, so no UpdateMode is needed.
    hud->m_DeployReady = status;
    hud->m_pCountdownBanner->SetDeployReady(status);
}
