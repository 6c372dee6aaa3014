// The about box and its credits slideshow.
#include "clientshell/gui_about.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_static.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"

namespace {

// Builds an about dialog out of a credits view, a version text, an OK button and a slideshow.
// OnShow loads the credits text and textures through LoadLogos, OnHide gives them back, and the
// destructors release what is still held. Layout places the children and works out the logo
// rectangles that Draw reads later. The slideshow runs on the engine's clock: LoadSlides picks a
// start slide and a switch time, and Draw compares the time with it to choose one or two slides
// and their opacity. The engine interface must exist before a dialog is created.
constexpr const char* kSource = "clientshell\\gui_about";
constexpr const char* kOwner = "client";
constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
constexpr int32_t kIdsTitle = 1780, kIdsOk = 1551;

constexpr const char* kCredits =
    "KESTRANE\n"
    "\n"
    "Game design\n"
    "    The Kestrane design team\n"
    "\n"
    "Programming\n"
    "    Engine, client, server and tools programmers\n"
    "\n"
    "Art and animation\n"
    "    Level, character, weapon and interface artists\n"
    "\n"
    "Sound and music\n"
    "    The sound team\n"
    "\n"
    "Testing\n"
    "    The quality assurance team and every player of the open tests\n"
    "\n"
    "Published by Pellmora\n"
    "\n"
    "Thank you for playing.\n";

// Seeded from the random device on first use. Slideshows share this one sequence, so a seed set by
// SeedRandom serves whichever loads next.
std::minstd_rand& Generator() {
    static std::minstd_rand generator(std::random_device{}());
    return generator;
}

// A variable that is absent or has no text gives an empty string, because the result goes straight
// to a %s, which must not get a null pointer.
const char* VarText(const char* name) {
    ConsoleVarHandle var = g_pEngine->GetConsoleVar(name);
    const char* text = var ? g_pEngine->GetVarString(var) : nullptr;
    return text ? text : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// WSlideshow

WSlideshow::WSlideshow(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

WSlideshow::~WSlideshow() { UnloadSlides(); }

void WSlideshow::SeedRandom(uint32_t seed) { Generator().seed(seed); }

// Steps a copy, so the shared sequence stays put and LoadSlides later draws the same value. After
// SeedRandom(1) the first output is 48271, and 48271 % 19 = 11: this returns 11 and the next load
// starts at slide 11.
int32_t WSlideshow::PeekFirstSlide() {
    std::minstd_rand copy = Generator();
    return static_cast<int32_t>(copy() % kSlideCount);
}

TextureHandle WSlideshow::GetSlide(int32_t index) const {
    return m_Slides && index >= 0 && index < m_Count ? m_Slides[index] : nullptr;
}

// Can be called repeatedly, with or without slides. The -1 in m_Current makes Draw return before
// it indexes the freed array.
void WSlideshow::UnloadSlides() {
    if (m_Slides) {
        for (int32_t i = 0; i < m_Count; ++i)
            if (m_Slides[i] && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(m_Slides[i]);
        delete[] m_Slides;
    }
    m_Slides = nullptr;
    m_Current = -1;
    m_Count = 0;
}

void WSlideshow::LoadSlides() {
    UnloadSlides();
    m_Count = kSlideCount;
    m_Slides = new TextureHandle[kSlideCount]();
    for (int32_t i = 0; i < kSlideCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "interface/credits/%02d.dtx", i);
        if (g_pEngineTexture->CreateTextureFromFile(&m_Slides[i], name) != RESULT_OK || !m_Slides[i]) {
            // A slide that fails to load keeps its place in the cycle as a null handle, and Draw
            // paints nothing for it.
            m_Slides[i] = nullptr;
            g_pEngine->SetErrorLocation(kSource, __LINE__);
            g_pEngine->ReportError(kOwner, "WSlideshow::LoadSlides: Couldn't load texture \"%s\"\n", name);
        }
    }
    m_Current = static_cast<int32_t>(Generator()() % kSlideCount);
    // The switch time is the end of the fade, not its start: loaded at 100 s, the first slide
    // fades from 108 s to 111 s.
    m_NextSwitch = g_pEngine->GetTime() + kFadeSeconds + kHoldSeconds;
}

void WSlideshow::Draw(ScreenSurface, const Rect& r) {
    if (m_Current == -1 || m_Count <= 0) return;
    const float now = g_pEngine->GetTime();
    // One step per call at most, and the new time counts from now: after a long gap without
    // drawing the show moves on by a single slide.
    if (now >= m_NextSwitch) {
        m_Current = (m_Current + 1) % m_Count;
        m_NextSwitch = now + kHoldSeconds + kFadeSeconds;
    }
    int32_t d = 255;
    // With the switch at 111 s, 109.5 s gives 255 * 1.5 / 3 = 127.5, cut to 127; the next slide is
    // then drawn over this one with 255 - 127 = 128.
    if (now >= m_NextSwitch - kFadeSeconds) d = static_cast<int32_t>(255.0f * (m_NextSwitch - now) / kFadeSeconds);
    d = std::clamp(d, 0, 255);
    if (d > 0 && m_Slides[m_Current])
        DrawHelper::DrawTexture(m_Slides[m_Current], r.x, r.y, r.w, r.h, 0, (static_cast<uint32_t>(d) << 24) + 0xffffffu);
    const int32_t next = (m_Current + 1) % m_Count;
    if (d < 255 && m_Slides[next])
        DrawHelper::DrawTexture(m_Slides[next], r.x, r.y, r.w, r.h, 0,
                                (static_cast<uint32_t>(255 - d) << 24) + 0xffffffu);
}

// ---------------------------------------------------------------------------
// AboutDialog

const char* const AboutDialog::kLogoFiles[kLogoCount] = {
    "interface/credits/logo_video.dtx",
    "interface/credits/logo_engine.dtx",
    "interface/credits/logo_sound.dtx",
};

AboutDialog::AboutDialog(Widget* parent, int32_t commandId, const Rect* rect)
    : Dialog(parent, commandId, StringText(kIdsTitle).Get(), nullptr) {
    m_Credits.Set(new TextView(this, kShown, nullptr));
    auto* version = new TextBlock(this, WIDGET_VISIBLE, nullptr);
    char text[512];
    std::snprintf(text, sizeof(text), "Engine  %s\nServer  %s\nClient  %s\n", VarText("version"),
                  VarText("objectversion"), VarText("ondrelversion"));
    version->SetText(text, 0xffffffffu);
    m_Version.Set(version);
    auto* ok = new PushButton(this, kOkId, kShown, nullptr, nullptr, nullptr);
    ok->SetCaptionId(kIdsOk);
    m_Ok.Set(ok);
    m_Slideshow.Set(new WSlideshow(this, WIDGET_VISIBLE, nullptr));
    // Placed last, so that a layout set off by it finds the children already made.
    if (rect) SetRect(*rect);
}

AboutDialog::~AboutDialog() { ReleaseLogos(); }

TextView* AboutDialog::GetCreditsView() const { return static_cast<TextView*>(m_Credits.Get()); }
TextBlock* AboutDialog::GetVersionText() const { return static_cast<TextBlock*>(m_Version.Get()); }
PushButton* AboutDialog::GetOkButton() const { return static_cast<PushButton*>(m_Ok.Get()); }
WSlideshow* AboutDialog::GetSlideshow() const { return static_cast<WSlideshow*>(m_Slideshow.Get()); }
TextureHandle AboutDialog::GetLogo(int32_t index) const {
    return index >= 0 && index < kLogoCount ? m_Logos[index] : nullptr;
}
const char* AboutDialog::GetCreditsText() { return kCredits; }

void AboutDialog::ReleaseLogos() {
    for (TextureHandle& logo : m_Logos) {
        if (logo && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(logo);
        logo = nullptr;
    }
}

void AboutDialog::LoadLogos() {
    if (TextView* credits = GetCreditsView()) credits->SetText(kCredits);
    if (WSlideshow* slideshow = GetSlideshow()) slideshow->LoadSlides();
    // Drops the handles of an earlier call, which the loop would otherwise overwrite and leak.
    ReleaseLogos();
    for (int32_t i = 0; i < kLogoCount; ++i)
        if (g_pEngineTexture->CreateTextureFromFile(&m_Logos[i], kLogoFiles[i]) != RESULT_OK || !m_Logos[i]) {
            m_Logos[i] = nullptr;
            g_pEngine->SetErrorLocation(kSource, __LINE__);
            g_pEngine->ReportError(kOwner, "AboutDialog::LoadLogos: Couldn't load texture \"%s\"\n", kLogoFiles[i]);
        }
}

// Shown again while up, the box goes on with its slide and credits.
void AboutDialog::OnShow() {
    if (m_Loaded) return;
    m_Loaded = true;
    LoadLogos();
}

void AboutDialog::OnHide() {
    // Lets the next OnShow load again, which also draws a new start slide.
    m_Loaded = false;
    if (TextView* credits = GetCreditsView()) credits->SetText(nullptr);
    if (WSlideshow* slideshow = GetSlideshow()) slideshow->UnloadSlides();
    ReleaseLogos();
}

int32_t AboutDialog::OnNotify(int32_t code, intptr_t) {
    if (code == kOkId) Close(0);
    return 1;
}

void AboutDialog::Draw(ScreenSurface context, const Rect& rect) {
    Dialog::Draw(context, rect);
    for (int32_t i = 0; i < kLogoCount; ++i) {
        const Rect& r = m_LogoRects[i];
        if (m_Logos[i]) DrawHelper::DrawTexture(m_Logos[i], r.x, r.y, r.w, r.h, 0, 0xffffffffu);
    }
}

// Sizes scale from a 1024 x 768 canvas in integer arithmetic: a canvas width of 1600 gives mx =
// 1600 * 12 / 1024 = 18.
void AboutDialog::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t W = g_GuiCanvas.width, H = g_GuiCanvas.height;
    const int32_t mx = W * 12 / 1024, my = H * 12 / 768;
    int32_t okTop = client.y + client.h;
    if (PushButton* ok = GetOkButton()) {
        const int32_t w = std::max(W * 144 / 1024, ok->GetPreferredWidth());
        const int32_t h = ok->GetPreferredHeight();
        okTop = client.y + client.h - my - h;
        ok->SetRect(Rect{client.x + (client.w - w) / 2, okTop, w, h});
    }
    const int32_t slideW = W * 256 / 1024, slideH = H / 3;
    if (WSlideshow* slideshow = GetSlideshow())
        slideshow->SetRect(Rect{client.x + client.w - mx - slideW, client.y + (client.h - slideH) / 2, slideW, slideH});
    // Three margins: left of the text, between text and slides, and right of the slides. A client
    // width of 700 with slides of 256 and mx = 12 leaves 408.
    const int32_t textX = client.x + mx, textW = std::max(0, client.w - slideW - 3 * mx);
    int32_t versionBottom = client.y + my;
    if (TextBlock* version = GetVersionText()) {
        const int32_t h = version->GetHeightAtWidth(textW);
        version->SetRect(Rect{textX, client.y + my, textW, h});
        versionBottom = client.y + my + h;
    }
    if (TextView* credits = GetCreditsView()) {
        // The credits get the height left between the version text and the OK button, which is why
        // both are placed first.
        const int32_t top = versionBottom + my;
        credits->SetRect(Rect{textX, top, textW, std::max(0, okTop - my - top)});
    }
    const int32_t logoW = W * 64 / 1024, logoH = H / 12;
    // Runs from the last logo to the first, starting at the right edge, so that they stand in
    // index order from left to right.
    int32_t x = client.x + client.w - mx - logoW;
    for (int32_t i = kLogoCount - 1; i >= 0; --i, x -= logoW + mx)
        m_LogoRects[i] = Rect{x, client.y + mx, logoW, logoH};
}
