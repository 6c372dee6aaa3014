// The player, HUD, game and sound settings pages and the folder of the first
// three. Each page loads its rows from the profile settings when shown and
// writes them back, then the profile, when hidden.
#pragma once

#include <cstdint>

#include "clientshell/gui_options.h"

class GameSettings;

// One connection-speed choice of the game page.
struct UpdateRatePreset {
    uint32_t rate;
    const char* text;
};

// A page of profile settings. It writes only once it has loaded: the widget
// tree also hides pages that were never shown, whose rows hold no settings.
class ProfilePage : public BaseOptionsScreen {
public:
    using BaseOptionsScreen::BaseOptionsScreen;
    bool IsLoaded() const { return m_Loaded; }

protected:
    bool m_Loaded = false;
};

class PlayerOptionsScreen : public ProfilePage {
public:
    enum Row : int32_t { kName, kAlwaysRun, kBadge, kSpacer, kPlayerBadge, kItemCount };

    explicit PlayerOptionsScreen(Widget* parent);
    ~PlayerOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;
    // The badge pictures were released and loaded again (a new screen mode).
    void OnResourcesReloaded(int32_t reason) override;

private:
    // The badge row's pictures from the loaded badge list.
    void FillBadges();

    OptionItem* m_Owned[kItemCount] = {};
};

class GameOptionsScreen : public ProfilePage {
public:
    enum Row : int32_t {
        kHelpText, kAllowDownloads, kVoice, kConnection, kBlood, kShadows, kModelDecals, kWorldDecals,
        kEjectShells, kWeaponKick, kViewModel, kHud, kClientLog, kSPLog, kItemCount
    };
    static constexpr int32_t kPresetCount = 4;
    static const UpdateRatePreset kPresets[kPresetCount];

    explicit GameOptionsScreen(Widget* parent);
    ~GameOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;

    // The first preset whose rate is at least `rate`; the last above it.
    static int32_t PresetFor(int32_t rate);

private:
    OptionItem* m_Owned[kItemCount] = {};
    bool m_BloodHeading = false;
};

class HudOptionsScreen : public ProfilePage {
public:
    enum Row : int32_t {
        kHudHeading, kHudAlpha, kHitIndicator, kCrosshairHeading, kRed, kGreen, kBlue, kAlpha, kDistScale,
        kAccuScale, kItemCount
    };
    static constexpr uint32_t kPreviewBar = 0x3a7ba8u;

    explicit HudOptionsScreen(Widget* parent);
    ~HudOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    // The crosshair rows' bytes packed as alpha, red, green, blue.
    uint32_t CrosshairColour() const;
    // The preview's square beside the rows.
    Rect PreviewBox() const;

private:
    OptionItem* m_Owned[kItemCount] = {};
};

class SoundOptionsScreen : public ProfilePage {
public:
    enum Row : int32_t { kMusic, kSound, k2D, kTest2D, k3D, kTest3D, kVoice, kTestVoice, kEax, kItemCount };

    explicit SoundOptionsScreen(Widget* parent);
    ~SoundOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;
    // Slider moves change the volume at once; the test buttons play a sample.
    int32_t OnNotify(int32_t code, intptr_t argument) override;

private:
    OptionItem* m_Owned[kItemCount] = {};
};

// Holds the sound page over its whole rect.
class SoundOptionsPanel : public Widget {
public:
    explicit SoundOptionsPanel(Widget* parent);
    void Layout(const Rect& rect) override;
    SoundOptionsScreen* GetScreen() const { return static_cast<SoundOptionsScreen*>(m_Screen.Get()); }

private:
    WidgetWatch m_Screen;
};

class GameOptionsFolder : public TabFolder {
public:
    enum Tab : int32_t { kPlayer, kHud, kGame, kTabCount };
    static constexpr int32_t kTabCaptions[kTabCount] = {1564, 1559, 1562};

    explicit GameOptionsFolder(Widget* parent);
};
