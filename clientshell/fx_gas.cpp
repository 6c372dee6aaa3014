// The local player's gas effect (the screen darkening at intervals, coughs
// with a small kick, running out or stopped) and the damage-direction
// indicators: red wedges from the screen's centre toward a hit's origin.
#include <cmath>

#include "clientshell/draw_helper.h"
#include "clientshell/fx_internal.h"
#include "clientshell/fx_manager.h"
#include "clientshell/hud.h"

namespace {

using namespace fx_shared;

constexpr int32_t kFirstCoughSound = 38;
constexpr float kGasFadeSeconds = 0.3f;
constexpr float kGasRestartPeriod = 1.1f;
constexpr float kGasPeriodGrowth = 0.0125f;
constexpr float kGasOverlayHold = 0.75f;
constexpr float kIndicatorStep = 0.033333f;
constexpr float kIndicatorFade = 0.066666f;

// The fade layer darkening the screen, and clearing it.
void DarkenScreen() { HUD_Fade(1, kGasFadeSeconds); }
void ClearScreen() { HUD_Fade(0, kGasFadeSeconds); }

// The divisor is 2^32, so a 32-bit draw gives 0 up to but not including 1; Cough needs that upper
// bound to keep its index below 3.
double RandomUnit() { return static_cast<double>(UTIL_Random()) / 4294967296.0; }

}  // namespace

// ---------------------------------------------------------------------------
// Gas

void FXManager::Cough() {
    // c is 0, 1 or 2. It picks sound 38, 39 or 40 and with it the strength of the kick: 8, 16 or
    // 24 degrees of pitch.
    const int32_t c = static_cast<int32_t>(RandomUnit() * 3.0);
    g_FXSound.playGameSound(kFirstCoughSound + c, nullptr);
    g_FXPlayer.addKick(0.75f, static_cast<float>(c + 1) * 8.0f * kDegToRad, 0.0f, 0.0f);
    // Counting the sound's own length plus 1 to 1.5 seconds keeps the next cough from starting
    // over this one.
    m_GasCoughInterval =
        g_FXPlayer.gameSoundLength(kFirstCoughSound + c) + 1.0f + static_cast<float>(RandomUnit() * 0.5);
}

// Also restarts a running effect and cancels a pending run-out. The cough comes at once and sets
// the interval UpdateGasEffect compares with; the first darkening waits a full period.
// m_GasOverlayOn is left as it is, so a screen already dark is still cleared after a fresh hold.
void FXManager::StartGasEffect() {
    m_GasActive = true;
    m_GasFlashTime = 0.0f;
    m_GasFlashPeriod = kGasRestartPeriod;
    m_GasOverlayTime = 0.0f;
    m_GasCoughTime = 0.0f;
    m_GasEnding = false;
    Cough();
}

// Only arms the countdown: UpdateGasEffect runs it down and ends the effect, and a later
// StartGasEffect cancels it.
void FXManager::EndGasEffectAfter(float seconds) {
    m_GasEnding = true;
    m_GasRunOutTime = seconds;
}

void FXManager::StopGasEffect() {
    m_GasActive = false;
    m_GasOverlayOn = false;
    ClearScreen();
}

void FXManager::UpdateGasEffect(float frameTime) {
    if (!m_GasActive) return;
    if (m_GasEnding) {
        // Tested before the subtraction, so the frame that uses up the time still runs in full and
        // the next call ends the effect.
        if (m_GasRunOutTime <= 0.0f) {
            m_GasActive = false;
            m_GasOverlayOn = false;
            ClearScreen();
            return;
        }
        m_GasRunOutTime -= frameTime;
        // Per frame: the darkenings thin out as the gas wears off.
        m_GasFlashPeriod += kGasPeriodGrowth;
    }
    m_GasFlashTime += frameTime;
    if (m_GasFlashTime > m_GasFlashPeriod) {
        m_GasOverlayOn = true;
        // Keeps the remainder, so a late frame does not shift the beat of the darkenings. The
        // period never falls below 1.1 seconds, longer than the 0.75 second hold.
        m_GasFlashTime -= m_GasFlashPeriod;
        DarkenScreen();
    }
    m_GasCoughTime += frameTime;
    if (m_GasCoughTime > m_GasCoughInterval) {
        Cough();
        m_GasCoughTime = 0.0f;
    }
    if (m_GasOverlayOn) {
        m_GasOverlayTime += frameTime;
        if (m_GasOverlayTime > kGasOverlayHold) {
            m_GasOverlayOn = false;
            m_GasOverlayTime = 0.0f;
            ClearScreen();
        }
    }
}

// ---------------------------------------------------------------------------
// Damage indicators

void DamageIndicator::Init(float strengthPercent, float angle) {
    m_Strength = strengthPercent * 0.01f;
    m_Time = 0.0f;
    // Strength 0 still gives an alpha of 32, 45 gives 75.2 and 100 gives 128.
    m_Alpha = m_Strength * 96.0f + 32.0f;
    // The step is a fifteenth of the starting alpha, so strong and weak indicators both fade in
    // about half a second.
    m_FadeStep = m_Alpha * kIndicatorFade;
    // The quarter turn makes angle 0 point up the screen. A hit at h = 90 in CreateHitFX arrives
    // as -90, giving cosine 1 and sine 0: the wedge points right.
    const float radians = (angle + 90.0f) * kDegToRad;
    m_Sin = std::sin(radians);
    m_Cos = std::cos(radians);
}

void DamageIndicator::Update(float frameTime) {
    m_Time += frameTime;
    // At most one step is taken per call, so frames longer than the step stretch the fade.
    if (m_Time > kIndicatorStep) {
        m_Time -= kIndicatorStep;
        m_Alpha -= m_FadeStep;
    }
}

void DamageIndicator::Draw() const {
    if (!(m_Alpha > 0.0f) || !g_pEngineDraw) return;
    DrawHelper::BeginDraw2D();
    g_pEngineDraw->SetTransformMode(1);
    g_pEngineDraw->SetColourOp(1);
    g_pEngineDraw->BeginPrimitives(nullptr);
    const float w = static_cast<float>(g_GuiCanvas.screenWidth), h = static_cast<float>(g_GuiCanvas.screenHeight);
    // Along the wedge (d) and across it (p), in fractions of the screen.
    const float dx = m_Cos, dy = -m_Sin, px = m_Sin, py = m_Cos;
    auto at = [&](float along, float across, uint32_t colour) {
        DrawVertex v;
        v.x = w * (0.5f + along * dx + across * px);
        v.y = h * (0.5f + along * dy + across * py);
        v.colour = colour;
        return v;
    };
    // The 2-D layer blends by alpha: the strength rides in the alpha byte of
    // the inner corners, every other corner is clear.
    const uint32_t red = (static_cast<uint32_t>(std::fmin(m_Alpha, 255.0f)) << 24) | 0x00ff0000u;
    const DrawVertex a = at(0.3f, 0.05f, red), b = at(0.3f, -0.05f, red), c = at(0.0f, 0.0f, 0u);
    const DrawVertex d = at(0.3f, 0.075f, 0u), e = at(0.3f, -0.075f, 0u), f = at(0.31f, 0.0f, 0u);
    // The first triangle is the red wedge, clear at the screen's centre; the other five feather
    // its two sides and its outer end to clear.
    const DrawVertex triangles[18] = {a, b, c, a, d, c, b, e, c, a, f, b, a, f, d, b, f, e};
    g_pEngineDraw->DrawPrimTriangles(triangles, 6);
}

void FXManager::InitDamageIndicators() {
    // Each record belongs to exactly one of the two lists, so a full total means they are already
    // built, and indicators on screen survive a repeated call.
    if (m_FreeIndicators.m_nCount + m_Indicators.m_nCount == kDamageIndicators) return;
    m_FreeIndicators.RemoveAll();
    m_Indicators.RemoveAll();
    for (DamageIndicator& indicator : m_IndicatorRecords) {
        indicator = DamageIndicator();
        indicator.m_pNode = m_FreeIndicators.InsertAfter(m_FreeIndicators.m_pTail);
        // The node points into m_IndicatorRecords, so that array must stay in place while the
        // lists are in use.
        indicator.m_pNode->m_pData = &indicator;
    }
}

void FXManager::ClearHitIndicators() {
    while (LinkedListNode* node = m_Indicators.m_pHead) {
        DamageIndicator* indicator = DataOf<DamageIndicator>(node);
        indicator->m_Strength = 0.0f;
        indicator->m_Alpha = 0.0f;
        // Moving the head out is what advances the loop.
        MoveToTail(m_Indicators, m_FreeIndicators, node);
    }
}

void FXManager::ClearDamageIndicators() {
    ClearHitIndicators();
    m_GasActive = false;
    m_GasOverlayOn = false;
    ClearScreen();
}

void FXManager::DrawDamageIndicators(float frameTime) {
    for (LinkedListNode* node = m_Indicators.m_pHead; node;) {
        // Taken first, because MoveToTail relinks the node into the free list. An indicator that
        // fades out during Update is freed on the next call.
        LinkedListNode* next = node->m_pNext;
        DamageIndicator* indicator = DataOf<DamageIndicator>(node);
        if (indicator->m_Alpha > 0.0f) {
            indicator->Update(frameTime);
            indicator->Draw();
        } else {
            MoveToTail(m_Indicators, m_FreeIndicators, node);
        }
        node = next;
    }
}
