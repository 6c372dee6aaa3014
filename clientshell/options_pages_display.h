// The display tab of the options folder: screen mode, texture detail and
// texture quality. The screen mode and texture detail are applied by their
// Apply buttons, or after a question when the page is left with changes.
#pragma once

#include <cstdint>

#include "clientshell/gui_options_game.h"

struct RenderMode;

// The engine's render modes by renderer, colour depth and resolution; what
// does not fit is dropped.
struct RenderModeTree {
    static constexpr int32_t kMaxRenderers = 8;
    static constexpr int32_t kMaxDepths = 8;
    static constexpr int32_t kMaxResolutions = 16;
    static constexpr int32_t kTextSize = 128;

    struct Resolution {
        uint32_t width = 0, height = 0;
    };
    struct Depth {
        uint32_t bits = 0;
        int32_t resolutionCount = 0;
        Resolution resolutions[kMaxResolutions];
    };
    struct Renderer {
        char name[kTextSize] = {};
        char description[kTextSize] = {};
        int32_t depthCount = 0;
        Depth depths[kMaxDepths];
    };

    void Add(const RenderMode& mode);
    // -1 when none matches.
    int32_t FindRenderer(const char* name, const char* description) const;
    int32_t FindDepth(int32_t renderer, uint32_t bits) const;
    int32_t FindResolution(int32_t renderer, int32_t depth, uint32_t width, uint32_t height) const;
    // Null outside the tree.
    const Renderer* GetRenderer(int32_t renderer) const;
    const Depth* GetDepth(int32_t renderer, int32_t depth) const;
    const Resolution* GetResolution(int32_t renderer, int32_t depth, int32_t resolution) const;

    int32_t rendererCount = 0;
    Renderer renderers[kMaxRenderers];
};

class DisplayOptionsScreen : public ProfilePage {
public:
    enum Item : int32_t { kRenderer, kResolution, kDepth, kTextures32, kTripleBuffer, kApply, kItemCount };
    static constexpr int32_t kCompared = 5;  // items the snapshot holds

    explicit DisplayOptionsScreen(Widget* parent);
    ~DisplayOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Update(const Rect& rect) override;

    const RenderModeTree& GetTree() const { return m_Tree; }
    bool HasChanges() const;
    int32_t GetAskBeforeApply() const { return m_AskBeforeApply; }

private:
    static void OnApplyAnswer(int32_t answer, void* userData);
    // False, reported and told in a message box, when the engine cannot say its mode.
    bool CheckRenderMode();
    void ApplyMode();
    // The mode the items select; false when they select nothing in the tree.
    bool SelectedMode(uint32_t* width, uint32_t* height, uint32_t* bits) const;
    // Fills a choice list and selects `choice`.
    void FillDepths(int32_t renderer, const char* format);
    void FillResolutions(int32_t renderer, int32_t depth);
    void ChooseDepth(int32_t depth);
    void ChooseResolution(int32_t resolution);

    RenderModeTree m_Tree;
    int32_t m_AskBeforeApply = 1;
    int32_t m_Snapshot[kCompared] = {};
    OptionItem* m_Owned[kItemCount] = {};
};

class TextureOptionsScreen : public ProfilePage {
public:
    static constexpr int32_t kSliderCount = 6;
    static constexpr int32_t kApply = 6;
    static constexpr int32_t kGroupCount = 9;

    explicit TextureOptionsScreen(Widget* parent);
    ~TextureOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Update(const Rect& rect) override;

    bool HasChanges() const;

private:
    static void OnRebindAnswer(int32_t answer, void* userData);

    int32_t m_AskBeforeApply = 1;
    int32_t m_Snapshot[kSliderCount] = {};
    OptionItem* m_Owned[kSliderCount + 1] = {};
};

class QualityOptionsScreen : public ProfilePage {
public:
    static constexpr int32_t kItemCount = 3;

    explicit QualityOptionsScreen(Widget* parent);
    ~QualityOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;

private:
    OptionItem* m_Owned[kItemCount] = {};
};

class DisplayFolder : public TabFolder {
public:
    enum Page : int32_t { kDisplay, kTexture, kQuality, kPageCount };
    static constexpr int32_t kCaptions[kPageCount] = {1556, 1617, 1552};

    explicit DisplayFolder(Widget* parent);
};

// Pages are made hidden: the folder shows the selected one.
// The screen-mode page's answer callback reaches it through this; null while none exists.
extern DisplayOptionsScreen* g_pDisplayOptions;
