// The main menu's about box: the engine's and the two game modules' versions,
// the credits text, a slideshow of credits pictures that cross-fade into each
// other, three logos and an OK button. Its creator places it and deletes it
// when it reports closing.
#pragma once

#include <cstdint>

#include "clientshell/gui_dialog.h"

class PushButton;
class TextBlock;
class TextView;

// The credits pictures: each stays 11 s, the last 3 s of which it fades into
// the next. The first one is random.
class WSlideshow : public Widget {
public:
    static constexpr int32_t kSlideCount = 19;
    static constexpr float kHoldSeconds = 8.0f;
    static constexpr float kFadeSeconds = 3.0f;

    WSlideshow(Widget* parent, uint32_t flags, const Rect* rect);
    ~WSlideshow() override;

    void Draw(ScreenSurface context, const Rect& rect) override;

    // (Re)loads the slides and starts at a random one.
    void LoadSlides();
    void UnloadSlides();

    // The generator the first slide is drawn from; tests seed it.
    static void SeedRandom(uint32_t seed);
    // What the next LoadSlides will draw from the generator, without drawing it.
    static int32_t PeekFirstSlide();

    int32_t GetCurrent() const { return m_Current; }
    int32_t GetCount() const { return m_Count; }
    float GetNextSwitch() const { return m_NextSwitch; }
    TextureHandle GetSlide(int32_t index) const;

private:
    float m_NextSwitch = 0.0f;
    int32_t m_Current = -1;
    int32_t m_Count = 0;
    TextureHandle* m_Slides = nullptr;
};

class AboutDialog : public Dialog {
public:
    static constexpr int32_t kOkId = 0;
    static constexpr int32_t kLogoCount = 3;
    static const char* const kLogoFiles[kLogoCount];

    AboutDialog(Widget* parent, int32_t commandId, const Rect* rect);
    ~AboutDialog() override;

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnShow() override;
    void OnHide() override;
    // The creator places the box.
    void OnPrepare() override {}

    // On show: the credits text, the slides and the logos.
    void LoadLogos();

    static const char* GetCreditsText();
    TextView* GetCreditsView() const;
    TextBlock* GetVersionText() const;
    PushButton* GetOkButton() const;
    WSlideshow* GetSlideshow() const;
    TextureHandle GetLogo(int32_t index) const;
    const Rect& GetLogoRect(int32_t index) const { return m_LogoRects[index < 0 || index >= kLogoCount ? 0 : index]; }

private:
    void ReleaseLogos();

    WidgetWatch m_Credits;
    WidgetWatch m_Version;
    WidgetWatch m_Ok;
    WidgetWatch m_Slideshow;
    TextureHandle m_Logos[kLogoCount] = {};
    Rect m_LogoRects[kLogoCount];
    // Loaded and not unloaded since: the root shows its screen again when it
    // already shows, and the box loads once per showing.
    bool m_Loaded = false;
};
