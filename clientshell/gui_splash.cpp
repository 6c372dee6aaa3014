// The logo splash.
#include "clientshell/gui_splash.h"

#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "common/engine_binding.h"

// Shows the logos in sequence on a phase counter and then hands over to the title screen. OnShow
// loads the textures and resets the counter, Draw moves it on when a phase's time is up, and input
// reaches the same step, Advance, through OnInput. Phase n draws m_Logos[n - 1], so phase 0 has no
// picture. Leaving the screen releases the textures, and OnShow loads them again on a later visit.
const char* const SplashScreen::kLogoFiles[kLogoCount] = {
    "interface/Menu/copublisher_splash.dtx",
    "interface/Menu/PELLMORA_splash.dtx",
    "interface/Menu/developer_splash.dtx",
};

SplashScreen::SplashScreen(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {}

SplashScreen::~SplashScreen() { ReleaseLogos(); }

TextureHandle SplashScreen::GetLogo(int32_t index) const {
    return index >= 0 && index < kLogoCount ? m_Logos[index] : nullptr;
}

void SplashScreen::ReleaseLogos() {
    // Handles are cleared after release, so OnHide followed by the destructor does not release a
    // texture twice.
    for (TextureHandle& logo : m_Logos) {
        if (logo && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(logo);
        logo = nullptr;
    }
}

void SplashScreen::Skip() {
    m_Skipped = 1;
    GUI_SetScreen(kScreenMainMenu);
}

void SplashScreen::OnShow() {
    // A skipped splash leaves before loading textures or taking the focus.
    if (m_Skipped) {
        GUI_SetScreen(kScreenMainMenu);
        return;
    }
    // A logo that fails to load stays empty: its phase still takes its time.
    for (int32_t i = 0; i < kLogoCount; ++i)
        if (!m_Logos[i] && g_pEngineTexture->CreateTextureFromFile(&m_Logos[i], kLogoFiles[i]) != RESULT_OK)
            m_Logos[i] = nullptr;
    m_Phase = 0;
    m_PhaseStart = g_pEngine->GetTime();
    // An end time of 0 has already passed, so the first Draw leaves phase 0 at once.
    m_PhaseEnd = 0.0f;
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(this);
    GuiCursor::SetActive(true);
}

void SplashScreen::OnHide() {
    ReleaseLogos();
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(nullptr);
}

void SplashScreen::Advance() {
    const float now = g_pEngine->GetTime();
    ++m_Phase;
    m_PhaseStart = now;
    m_PhaseEnd = now + kLogoSeconds;
    if (m_Phase > kLogoCount) GUI_SetScreen(kScreenTitle);
}

void SplashScreen::OnInput() {
    if (m_Phase >= kPhaseDone) return;
    // If the first logo starts at 10.0 s, a press at 11.2 is ignored and one at 11.5 moves on.
    if (m_Phase == 1 && g_pEngine->GetTime() < m_PhaseStart + kFirstHoldSeconds) return;
    Advance();
}

// Characters are consumed without moving on, since a key press already counts in OnKeyDown.
int32_t SplashScreen::OnChar(int32_t, int32_t) { return 1; }

// A held key's repeats are not presses: one press shows one logo more.
int32_t SplashScreen::OnKeyDown(int32_t) {
    if (!WidgetManager::IsKeyRepeat()) OnInput();
    return 1;
}

void SplashScreen::OnLButtonDown(int32_t, int32_t, int32_t) { OnInput(); }
void SplashScreen::OnRButtonDown(int32_t, int32_t, int32_t) { OnInput(); }

// Phase 0 draws nothing and moves on, so the first logo starts with the first frame.
void SplashScreen::Draw(ScreenSurface, const Rect&) {
    // Advance can change the screen, which may destroy this widget; the watch is tested before
    // members are read again.
    WidgetWatch alive(this);
    if (m_Phase < kPhaseDone) {
        const float now = g_pEngine->GetTime();
        const bool held = m_Phase == 1 && now < m_PhaseStart + kFirstHoldSeconds;
        if (now >= m_PhaseEnd && !held) Advance();
    }
    if (!alive.Get()) return;
    g_pEngine->StartLoadingScreen(nullptr, 3, nullptr);
    if (m_Phase < 1 || m_Phase > kLogoCount) return;
    TextureHandle logo = m_Logos[m_Phase - 1];
    if (!logo) return;
    uint32_t width = 0, height = 0;
    g_pEngineTexture->GetTextureDims(logo, &width, &height);
    // Centred: a 512 pixel wide logo on a 1024 pixel screen starts at 512 - 256 = 256.
    const int32_t x = g_GuiCanvas.screenWidth / 2 - static_cast<int32_t>(width) / 2;
    const int32_t y = g_GuiCanvas.screenHeight / 2 - static_cast<int32_t>(height) / 2;
    DrawHelper::DrawTexture(logo, x, y, -1, -1, 0, 0xffffffffu);
}
