/*
 * Draws the HUD's full-screen layers (colour flash, static, black fade, goggles and scope) and its
 * text boxes (deploy countdown, two-line banner, centre message). A setter stores the state and
 * Draw works out what to show from the engine clock, so blinking, mirroring and the fade level
 * move on only in frames that are drawn. The HUD_ functions at the end are the way in for other
 * code: each finds its layer through g_pPlayerHud and does nothing when the HUD or the layer is
 * absent. Times are kept as absolute clock readings, not as time left.
 */
#include "clientshell/hud_layers.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/hud.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"

// An absolute reading of the engine clock, not a duration: the countdown banner shows this less
// the current time.
float g_HudDeployTime = 0.0f;

namespace {

// The layers are visible from construction and draw nothing while idle; the banners and the centre
// message are built without WIDGET_VISIBLE and need a Show.
constexpr uint32_t kLayerFlags = WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kBannerFill = 0x80000000u;
constexpr int32_t kBannerTextFlags = TEXT_CENTER | TEXT_VCENTER;
constexpr int32_t kIdsDeployReady = 2418;
constexpr int32_t kIdsDeployCountdown = 2419;
constexpr int32_t kIdsDeployInfo = 2420;
constexpr int32_t kIdsDeadFirst = 1782;
constexpr int32_t kIdsDeadSecond = 1783;
constexpr float kBlinkSeconds = 0.25f;
constexpr float kCenterFadeSeconds = 2.0f;

float Now() { return g_pEngine ? g_pEngine->GetTime() : 0.0f; }
float FrameTime() { return g_pEngine ? g_pEngine->GetFrameTime() : 0.0f; }

int32_t FontHeight() { return g_pBodyFont ? g_pBodyFont->GetHeight() : 0; }

StringHandle LoadString(int32_t id) { return g_pEngine ? g_pEngine->LoadStringId(id) : nullptr; }
void FreeString(StringHandle* handle) {
    // The handle is cleared even without an engine, so a second call on it does nothing.
    if (*handle && g_pEngine) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}
// A null handle gives an empty string, so callers can pass the result of a failed load straight
// on.
const char* StringText(StringHandle handle) { return handle && g_pEngine ? g_pEngine->GetHStringText(handle) : ""; }

// One quad of the bound texture over (x, y, w, h) with the texture coordinates given at
// its top-left and bottom-right corners.
void DrawTexturedQuad(int32_t x, int32_t y, int32_t w, int32_t h, float u0, float v0, float u1,
                      float v1, uint32_t colour) {
    DrawQuad quad;
    // Moves the quad half a pixel up and left while keeping its size: x = 10 with w = 20 covers
    // 9.5 to 29.5.
    EngineDraw::SetQuadRect(&quad, static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, static_cast<float>(w),
                            static_cast<float>(h));
    EngineDraw::SetQuadUV(&quad, u0, v0, u1, v1);
    EngineDraw::SetQuadColour(&quad, colour);
    // Uses whatever texture is bound, so the caller must have called BeginTexturedQuads first.
    g_pEngineDraw->DrawPrimQuad(&quad, 1);
}

// The banners' row `row` (height F + 4, row 0 at the top).
void DrawBannerRow(const Rect& rect, int32_t row, const char* text, uint32_t colour) {
    // With a font 16 high the rows are 20 high and row 2 starts 40 below the top of the rect.
    // Without a font the rows shrink to 4.
    const int32_t rowHeight = FontHeight() + 4;
    DrawHelper::DrawText(g_pBodyFont, text, rect.x, rect.y + row * rowHeight, rect.w, rowHeight, colour,
                         kBannerTextFlags);
}

}  // namespace

// ---------------------------------------------------------------------------
// HudScreenFlash

HudScreenFlash::HudScreenFlash(Widget* parent) : Widget(parent, kLayerFlags, nullptr) {}

// The corners are set only here, and Draw ignores the rect it is given, so a change of size
// reaches the flash only through Layout.
void HudScreenFlash::Layout(const Rect& rect) {
    const float x = static_cast<float>(rect.x), y = static_cast<float>(rect.y);
    const float w = static_cast<float>(rect.w), h = static_cast<float>(rect.h);
    EngineDraw::SetQuadCorners(&m_Quad, x, y, x, y + h, x + w, y + h, x + w, y);
}

// The top byte of the colour is dropped, since the opacity comes from the two alphas. A new flash
// replaces the running one outright.
void HudScreenFlash::Start(uint32_t colour, uint8_t startAlpha, uint8_t endAlpha, float delay, float duration) {
    m_Red = static_cast<uint8_t>(colour >> 16);
    m_Green = static_cast<uint8_t>(colour >> 8);
    m_Blue = static_cast<uint8_t>(colour);
    m_StartAlpha = startAlpha;
    m_EndAlpha = endAlpha;
    m_StartTime = Now() + delay;
    // A negative duration counts as 0, which keeps the end from falling before the start.
    m_EndTime = m_StartTime + (duration > 0.0f ? duration : 0.0f);
}

float HudScreenFlash::GetAlpha() const {
    const float now = Now();
    // The end is tested first, so a ramp of no length returns here and never reaches the division
    // by zero below. The end alpha then holds until the next Start: a flash that ends above 0
    // leaves the screen tinted. Halfway through a ramp from 255 to 0 the result is 127.5.
    if (now >= m_EndTime) return m_EndAlpha;
    if (now > m_StartTime)
        return m_StartAlpha + (m_EndAlpha - m_StartAlpha) * (now - m_StartTime) / (m_EndTime - m_StartTime);
    // During the delay the start alpha already shows at full strength; the delay holds the flash
    // rather than hiding it.
    return m_StartAlpha;
}

HudFlashRamp HudScreenFlash::GetRamp() const {
    HudFlashRamp ramp;
    ramp.colour = (uint32_t{m_Red} << 16) | (uint32_t{m_Green} << 8) | m_Blue;
    ramp.startAlpha = m_StartAlpha;
    ramp.endAlpha = m_EndAlpha;
    ramp.startTime = m_StartTime;
    ramp.endTime = m_EndTime;
    return ramp;
}

void HudScreenFlash::Draw(ScreenSurface, const Rect&) {
    const float alpha = GetAlpha();
    if (!(alpha > 0.0f)) return;
    m_Alpha = static_cast<uint8_t>(alpha);
    const uint32_t colour = (uint32_t{m_Alpha} << 24) | (uint32_t{m_Red} << 16) | (uint32_t{m_Green} << 8) | m_Blue;
    EngineDraw::SetQuadColour(&m_Quad, colour);
    DrawHelper::BeginShadedQuads();
    g_pEngineDraw->DrawPrimQuad(&m_Quad, 1);
}

// ---------------------------------------------------------------------------
// HudVisionOverlay

HudVisionOverlay::HudVisionOverlay(Widget* parent) : Widget(parent, kLayerFlags, nullptr) {}

void HudVisionOverlay::Set(int32_t on, uint8_t alpha) {
    m_On = on;
    m_Alpha = alpha;
}

void HudVisionOverlay::Draw(ScreenSurface, const Rect& rect) {
    // An alpha of 0 counts as off, and the mirroring stands still while the overlay is off.
    if (!m_On || !m_Alpha) return;
    // (0,0) -> (1,0) -> (1,1) -> (0,1) -> (0,0), one step a frame.
    if (m_MirrorU == m_MirrorV) m_MirrorU ^= 1;
    else m_MirrorV ^= 1;
    const TextureHandle texture = GetGuiTexture(GUITEX_STATIC);
    if (!texture) return;
    const float t = Now();
    // Only the fraction of the clock is used: at 12.25 s the coordinates run from 0.25 to 1.25.
    // The picture so slides through its full size once a second, and the coordinates stay small
    // however long the clock has run.
    const float start = t - std::floor(t);
    float u0 = start, u1 = start + 1.0f, v0 = start, v1 = start + 1.0f;
    if (m_MirrorU) std::swap(u0, u1);
    if (m_MirrorV) std::swap(v0, v1);
    DrawHelper::BeginTexturedQuads(texture);
    DrawTexturedQuad(rect.x, rect.y, rect.w, rect.h, u0, v0, u1, v1, (uint32_t{m_Alpha} << 24) | 0xffffffu);
    g_pEngineDraw->BeginPrimitives(nullptr);
}

// ---------------------------------------------------------------------------
// HudScreenFade

HudScreenFade::HudScreenFade(Widget* parent) : Widget(parent, kLayerFlags, nullptr) {}

// A fade over stands at its end, also when no frame was drawn on the way
// (another screen up): the next fade goes on from there. One started at a
// later reading than now was on a clock that has started again since (the
// next server's): it is over too.
void HudScreenFade::SettleIfOver(float now) {
    // Both times drop to the lowest float so that the next test finds the fade over and settles
    // the level; the two lines must stay in this order. A fade begun at 500 s and seen at 3 s on a
    // restarted clock ends this way.
    if (now < m_StartTime) m_StartTime = m_EndTime = std::numeric_limits<float>::lowest();
    if (now > m_EndTime) m_Level = m_FadingOut ? 1.0f : 0.0f;
}

void HudScreenFade::Start(int32_t fadeOut, float seconds) {
    const float now = Now();
    // Must come before m_FadingOut is overwritten, because it settles the previous fade by that
    // fade's own direction.
    SettleIfOver(now);
    m_FadingOut = fadeOut;
    m_Duration = seconds;
    m_StartTime = now;
    // Only the part of the way still to go takes time. m_Level is 1 at full black, so from 0.25 a
    // 4 s fade out lasts 3 s and a 4 s fade in lasts 1 s.
    m_EndTime = now + seconds * (fadeOut ? 1.0f - m_Level : m_Level);
}

void HudScreenFade::Draw(ScreenSurface, const Rect&) {
    const float now = Now();
    uint32_t colour = 0xff000000u;
    SettleIfOver(now);
    // A finished fade in draws nothing. A finished fade out passes this test and keeps the screen
    // black until a fade in is started.
    if (!m_FadingOut && now > m_EndTime) return;
    if (!m_FadingOut || now <= m_EndTime) {
        // A fade of no length (or none given) goes straight to its end.
        const float step = m_Duration > 0.0f ? FrameTime() / m_Duration : 1.0f;
        // The level moves by frame time, not by the clock: a 2 s fade with a 0.05 s frame steps by
        // 0.025. Any drift from the end time is removed by SettleIfOver once that time has passed.
        if (m_FadingOut) m_Level = std::fmin(m_Level + step, 1.0f);
        else m_Level = std::fmax(m_Level - step, 0.0f);
        if (!(m_Level >= 0.0f)) m_Level = 0.0f;
        colour = static_cast<uint32_t>(m_Level * 255.0f) << 24;
    }
    // Covers the whole screen whatever rect the widget has.
    DrawHelper::FillRect(0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight, colour, colour);
}

// ---------------------------------------------------------------------------
// HudScopeOverlay

HudScopeOverlay::HudScopeOverlay(Widget* parent) : Widget(parent, kLayerFlags, nullptr) {}

// Types 0 and 1 are goggles and 2 is the scope. The scope lies on top, and m_Remembered holds what
// is worn beneath it, -1 for nothing. Goggles 0 and then the scope give m_Type 2 with 0
// remembered; the scope going off brings back 0, while the goggles going off leave the scope up.
void HudScopeOverlay::Set(int32_t on, int32_t type) {
    if (on) {
        if (m_Type == 2) {
            // The scope stays in view; goggles put on now appear only when it comes down.
            m_Remembered = type;
        } else if (type == 2) {
            m_Remembered = m_Type;
            m_Type = type;
        } else {
            // Goggles over goggles replace them: nothing is kept under them.
            m_Type = type;
        }
        Show();
        return;
    }
    if (m_Remembered == -1) {
        // Worn devices all go off as goggles, so goggles going off while the
        // scope is up must not take the scope down (nor the reverse).
        if (type == 2 && (m_Type == 0 || m_Type == 1)) return;
        if ((type == 0 || type == 1) && m_Type == 2) return;
        Hide();
        // Matches neither branch of Draw, and lets a later scope remember that nothing was under
        // it.
        m_Type = -1;
        return;
    }
    const int32_t remembered = m_Remembered;
    m_Remembered = -1;
    // Two devices were on and one remains, so the widget stays shown. Goggles going off leave the
    // scope; otherwise the remembered device takes its place.
    m_Type = (type == 0 || type == 1) ? 2 : remembered;
}

void HudScopeOverlay::Draw(ScreenSurface, const Rect& rect) {
    // Keeps sampling a little inside the texture's edges, where filtering could blend in texels
    // from the opposite side.
    constexpr float kLow = 0.01f, kHigh = 0.99f;
    if (m_Type == 0 || m_Type == 1) {
        const TextureHandle texture = GetGuiTexture(m_Type == 0 ? GUITEX_NV_GOGGLE : GUITEX_IR_GOGGLE);
        if (!texture) return;
        // The picture is the top-left quarter; the others mirror it about the centre.
        const int32_t halfW = rect.w / 2, halfH = rect.h / 2;
        DrawHelper::BeginTexturedQuads(texture);
        DrawTexturedQuad(rect.x, rect.y, halfW, halfH, kLow, kLow, kHigh, kHigh, kWhite);
        // Swapping the low and high coordinates mirrors the picture. The right and lower quads
        // take what the halves leave over, so an odd width of 1025 splits into 512 and 513 with no
        // gap.
        DrawTexturedQuad(rect.x + halfW, rect.y, rect.w - halfW, halfH, kHigh, kLow, kLow, kHigh, kWhite);
        DrawTexturedQuad(rect.x, rect.y + halfH, halfW, rect.h - halfH, kLow, kHigh, kHigh, kLow, kWhite);
        DrawTexturedQuad(rect.x + halfW, rect.y + halfH, rect.w - halfW, rect.h - halfH, kHigh, kHigh, kLow,
                         kLow, kWhite);
        g_pEngineDraw->BeginPrimitives(nullptr);
    } else if (m_Type == 2) {
        const TextureHandle texture = GetGuiTexture(GUITEX_SCOPE);
        if (!texture) return;
        DrawHelper::BeginTexturedQuads(texture);
        DrawTexturedQuad(rect.x, rect.y, rect.w, rect.h, kLow, kLow, kHigh, kHigh, kWhite);
        g_pEngineDraw->BeginPrimitives(nullptr);
    }
}

// ---------------------------------------------------------------------------
// HudCountdownBanner

HudCountdownBanner::HudCountdownBanner(Widget* parent)
    : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr),
      m_InfoLine(LoadString(kIdsDeployInfo)),
      m_ReadyLine(LoadString(kIdsDeployReady)) {}

HudCountdownBanner::~HudCountdownBanner() {
    FreeString(&m_InfoLine);
    FreeString(&m_ReadyLine);
}

void HudCountdownBanner::SetDeployReady(int32_t ready) { m_DeployReady = ready; }

void HudCountdownBanner::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, kBannerFill);
    const float now = Now();
    if (!m_DeployReady) {
        const float remaining = g_HudDeployTime - now;
        const int32_t whole = UTIL_ClampToInt(remaining > 0.0f ? remaining : 0.0f);
        // 65 s left gives 1 minute and the text "05". At 0:00 the line is left out, even if the
        // ready state has not been set yet.
        const int32_t minutes = whole / 60, seconds = whole % 60;
        if (minutes != 0 || seconds != 0) {
            char secondsText[16];
            std::snprintf(secondsText, sizeof(secondsText), seconds < 10 ? "0%d" : "%d", seconds);
            // The seconds go in as text so that their leading zero survives the formatting.
            StringHandle line = g_pEngine ? g_pEngine->LoadStringId(kIdsDeployCountdown, minutes, secondsText) : nullptr;
            DrawBannerRow(rect, 1, StringText(line), kWhite);
            // This string is loaded anew each frame, unlike the two kept by the banner, and may be
            // freed only after its text has been drawn.
            FreeString(&line);
        }
    }
    DrawBannerRow(rect, 2, StringText(m_InfoLine), kWhite);
    if (m_DeployReady) {
        // Swaps the colour once at least a quarter of a second has passed, counted from the last
        // swap, so a slow frame makes one swap and not several.
        if (m_LastBlink.Since(now) >= kBlinkSeconds) {
            m_BlinkOn ^= 1;
            m_LastBlink.Set(now);
        }
        DrawBannerRow(rect, 3, StringText(m_ReadyLine), m_BlinkOn ? kRed : kWhite);
    }
}

// ---------------------------------------------------------------------------
// HudTwoLineBanner

HudTwoLineBanner::HudTwoLineBanner(Widget* parent)
    : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr),
      m_FirstLine(LoadString(kIdsDeadFirst)),
      m_SecondLine(LoadString(kIdsDeadSecond)) {}

HudTwoLineBanner::~HudTwoLineBanner() {
    FreeString(&m_FirstLine);
    FreeString(&m_SecondLine);
}

void HudTwoLineBanner::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, kBannerFill);
    DrawBannerRow(rect, 1, StringText(m_FirstLine), kWhite);
    DrawBannerRow(rect, 2, StringText(m_SecondLine), kWhite);
}

// ---------------------------------------------------------------------------
// HudCenterMessage

HudCenterMessage::HudCenterMessage(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) {
    // The child block draws the text; this widget's Draw paints the background and sets the
    // child's colour.
    m_pText = new TextBlock(this, WIDGET_VISIBLE, nullptr);
}

void HudCenterMessage::Layout(const Rect& rect) {
    // These margins must equal those in ComputeRect, or the text would wrap at another width than
    // it was measured for. Dividing the height by 48 is the same as taking 16 parts in 768.
    const int32_t marginX = (g_GuiCanvas.width * 16) / 1024, marginY = g_GuiCanvas.height / 48;
    const Rect inner{rect.x + marginX, rect.y + marginY, rect.w - 2 * marginX, rect.h - 2 * marginY};
    m_pText->SetRect(inner);
}

// The box is half the HUD's width, centred, with its top a quarter of the way down. On a 1024 x
// 768 HUD and canvas it sits at (256, 192), 512 wide; the text is measured at 480, and 40 of text
// height gives a box 72 high.
Rect HudCenterMessage::ComputeRect(const Rect& hudRect) const {
    const int32_t marginX = (g_GuiCanvas.width * 16) / 1024, marginY = (g_GuiCanvas.height * 16) / 768;
    const int32_t width = hudRect.w / 2;
    const int32_t textHeight = m_pText->GetHeightAtWidth(width - 2 * marginX);
    return Rect{hudRect.x + hudRect.w / 2 - width / 2, hudRect.y + hudRect.h / 4, width, textHeight + 2 * marginY};
}

void HudCenterMessage::ShowMessage(const char* text, float seconds, uint32_t colour) {
    m_Colour = colour;
    // The text must be set before ComputeRect below, which measures it for the height of the box.
    m_pText->SetText(text, colour);
    m_FadeLength = kCenterFadeSeconds;
    // The fade comes on top of the time asked for: a 3 s message is gone after 5 s.
    m_EndTime = Now() + seconds + kCenterFadeSeconds;
    m_StartAlpha = static_cast<float>(colour >> 24);
    Rect whole{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight};
    if (Widget* parent = GetParent()) whole = parent->GetRect();
    SetRect(ComputeRect(whole));
    Show();
}

void HudCenterMessage::Draw(ScreenSurface, const Rect& rect) {
    const float now = Now();
    uint32_t textAlpha = m_Colour >> 24;
    uint32_t backAlpha = 127;
    if (now >= m_EndTime) {
        // Its text is not drawn any more this frame either.
        textAlpha = backAlpha = 0;
        Hide();
    } else if (now > m_EndTime - m_FadeLength) {
        // With one second of the two left, an opaque text has alpha 127 and its background 63.
        // Half of 255 is the steady background's 127, so for opaque text the fade begins without a
        // jump.
        textAlpha = static_cast<uint32_t>((m_EndTime - now) / m_FadeLength * m_StartAlpha);
        backAlpha = textAlpha / 2;
    }
    m_pText->SetColour((m_Colour & 0x00ffffffu) | (textAlpha << 24));
    if (backAlpha) DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, backAlpha << 24, backAlpha << 24);
}

// ---------------------------------------------------------------------------
// The HUD calls

void HUD_ShowCenterMessage(const char* text, float seconds, uint32_t colour) {
    ClientSeamTracef("HUD_ShowCenterMessage %s %g %08x", text ? text : "", seconds, colour);
    // A time that is not finite is refused: with infinity the end would never come, and with NaN
    // both time tests in Draw would fail and the box would stay up.
    if (!g_pPlayerHud || !std::isfinite(seconds)) return;
    if (HudCenterMessage* box = g_pPlayerHud->GetCenterMessage()) box->ShowMessage(text, seconds, colour);
}

void HUD_HideCenterMessage() {
    ClientSeamTrace("HUD_HideCenterMessage");
    if (!g_pPlayerHud) return;
    // Takes the box down at once, without the fade.
    if (HudCenterMessage* box = g_pPlayerHud->GetCenterMessage()) box->Hide();
}

void HUD_Flash(uint32_t colour, uint8_t startAlpha, uint8_t endAlpha, float delay, float duration) {
    ClientSeamTracef("HUD_Flash %u %u %u %g %g", colour, startAlpha, endAlpha, delay, duration);
    if (!g_pPlayerHud) return;
    if (HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer()) flash->Start(colour, startAlpha, endAlpha, delay, duration);
}

bool HUD_GetFlash(HudFlashRamp* ramp) {
    // On failure the caller's ramp is left untouched.
    if (!g_pPlayerHud || !ramp) return false;
    const HudScreenFlash* flash = g_pPlayerHud->GetFlashLayer();
    if (!flash) return false;
    *ramp = flash->GetRamp();
    return true;
}

bool HUD_WhiteFlashShowing(HudFlashRamp* ramp) {
    HudFlashRamp running;
    // Matches only a pure white flash from full to zero alpha. Only the end time is checked, so a
    // flash still in its delay counts as showing too. The ramp is optional here, unlike in
    // HUD_GetFlash.
    if (!HUD_GetFlash(&running) || running.colour != 0xffffffu || running.startAlpha != 255.0f ||
        running.endAlpha != 0.0f || !(running.endTime > Now()))
        return false;
    if (ramp) *ramp = running;
    return true;
}

void HUD_SetVisionOverlay(int32_t on, uint8_t alpha) {
    ClientSeamTracef("HUD_SetVisionOverlay %d %u", on, alpha);
    // Nothing is stored for later: a call made before the HUD exists is traced and then dropped,
    // so the caller must repeat it.
    if (!g_pPlayerHud) return;
    if (HudVisionOverlay* vision = g_pPlayerHud->GetVisionLayer()) vision->Set(on, alpha);
}

void HUD_SetScopeOverlay(int32_t on, int32_t kind) {
    ClientSeamTracef("HUD_SetScopeOverlay %d %d", on, kind);
    if (!g_pPlayerHud) return;
    if (HudScopeOverlay* scope = g_pPlayerHud->GetScopeLayer()) scope->Set(on, kind);
}

void HUD_Fade(int32_t fadeOut, float seconds) {
    ClientSeamTracef("HUD_Fade %d %g", fadeOut, seconds);
    if (!g_pPlayerHud) return;
    // A non-zero fadeOut goes to black, zero comes back from it; a fade in the other direction may
    // be started midway and goes on from the level reached.
    if (HudScreenFade* fade = g_pPlayerHud->GetFadeLayer()) fade->Start(fadeOut, seconds);
}
