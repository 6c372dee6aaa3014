// The controls folder: a key-binding page per category of the bindable
// actions and the mouse page.
#pragma once

#include <cstdint>

#include "clientshell/gui_options_game.h"

// The actions of one category, each with the cell that binds it. The cells
// write the engine's bindings themselves; the page shows what is bound.
class KeyBindingsScreen : public ProfilePage {
public:
    static constexpr int32_t kShownRows = 50;  // the table's rows before its closing row

    KeyBindingsScreen(Widget* parent, int32_t category);
    ~KeyBindingsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;

    int32_t GetCategory() const { return m_Category; }

private:
    int32_t m_Category;
    OptionItem* m_Owned[kMaxItems] = {};
    int32_t m_OwnedCount = 0;
};

class MouseOptionsScreen : public ProfilePage {
public:
    enum Row : int32_t {
        kMouseHeading, kSensitivity, kSmoothing, kInvert, kMouseLook, kLookStrafe, kKeysHeading, kLookUpRate,
        kTurnRate, kLookSpring, kItemCount
    };

    explicit MouseOptionsScreen(Widget* parent);
    ~MouseOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;

private:
    OptionItem* m_Owned[kItemCount] = {};
};

class ControlsFolder : public TabFolder {
public:
    static constexpr int32_t kKeyPages = 4;
    static constexpr int32_t kMousePage = 4;
    static constexpr int32_t kTabCount = 5;
    static constexpr int32_t kTabCaptions[kTabCount] = {1563, 1553, 1561, 1562, 1560};

    explicit ControlsFolder(Widget* parent);
};
