// Numbered choices on the HUD: the choice pop-up at the bottom left (radio
// and vote menus, chosen with the digit keys) and the centred specialty and
// team menus.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class TextButton;

// A title and up to nine items; the texts are not owned.
struct ChoiceMenu {
    const char* title = nullptr;
    const char* items[9] = {};
    int32_t count = 0;
};

// choice: the item index 0-8, or -1 when cancelled or replaced.
using ChoiceCallback = int32_t (*)(void* userData, ChoiceMenu* menu, int32_t choice);

// Takes no input through the widget tree: the HUD screens hand it their
// commands and keys.
class ChoicePopup : public Widget {
public:
    explicit ChoicePopup(Widget* parent);
    ~ChoicePopup() override;

    // Nonzero (and nothing opens) while the GUI cursor is on; 0 otherwise.
    // A menu already open is closed first, its callback told -1.
    int32_t Open(ChoiceMenu* menu, ChoiceCallback callback, void* userData);
    // The callback's answer; 0 when nothing was open.
    int32_t Close(int32_t choice);
    int32_t OnCommandOn(int32_t command) override;
    int32_t OnKeyDown(int32_t key) override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    // The text column's width for the open menu; 0 when closed.
    int32_t MeasureWidth() const;
    ChoiceMenu* GetMenu() const { return m_Menu; }
    const Rect& GetPanel() const { return m_Panel; }

private:
    ChoiceMenu* m_Menu = nullptr;
    void* m_UserData = nullptr;
    ChoiceCallback m_Callback = nullptr;
    Rect m_Panel;
    int32_t m_TextX = 0, m_TextY = 0, m_TextW = 0, m_TextH = 0;
    int32_t m_DigitW = 0;
};
extern ChoicePopup* g_pChoicePopup;

// The centred click-and-key menus: while shown they take the GUI cursor and
// the focus and give them back when hidden.
class HudSelectionMenu : public Widget {
public:
    HudSelectionMenu(Widget* parent, int32_t panelHeight, int32_t captionId, int32_t itemCount);
    // A menu destroyed while shown gives the cursor back.
    ~HudSelectionMenu() override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    // While shown: the numbered commands choose, the cancel command hides.
    int32_t OnCommandOn(int32_t command) override;
    virtual void Choose(int32_t index) = 0;

protected:
    bool IsShown() const { return m_Shown; }
    // The panel's top left corner on the screen.
    int32_t OriginX() const;
    int32_t OriginY() const;
    // After it became visible (tookCursor: the cursor and focus were taken)
    // and after it became hidden.
    virtual void OnOpened(bool /*tookCursor*/) {}
    virtual void OnClosed() {}
    TextButton* m_Close = nullptr;

private:
    int32_t m_PanelHeight;
    int32_t m_CaptionId;
    int32_t m_ItemCount;
    bool m_Shown = false;
    WidgetWatch m_SavedFocus;
    char m_Caption[128] = {};
    bool m_CaptionLoaded = false;
};

// The specialty menu.
class HudNumberedList : public HudSelectionMenu {
public:
    static constexpr int32_t kItems = 6;
    explicit HudNumberedList(Widget* parent);
    ~HudNumberedList() override;
    void Layout(const Rect& rect) override;
    void OnShow() override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Choose(int32_t specialty) override;
    TextButton* GetItem(int32_t index) const { return index >= 0 && index < kItems ? m_Items[index] : nullptr; }

protected:
    void OnOpened(bool tookCursor) override;
    void OnClosed() override;

private:
    TextButton* m_Items[kItems] = {};
};
extern HudNumberedList* g_pSpecialtyMenu;

// The team menu: one button a team the world has.
class HudNumberedMenu : public HudSelectionMenu {
public:
    static constexpr int32_t kItems = 4;
    explicit HudNumberedMenu(Widget* parent);
    ~HudNumberedMenu() override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Choose(int32_t team) override;
    // The server's answer to a team request: the team asked for here is
    // announced once it is granted.
    void OnTeamAnswer(int32_t answer, int32_t team);
    // Leaving the world: a request still unanswered was that world's.
    void ForgetRequest() { m_AskedTeam = -1; }
    TextButton* GetItem(int32_t index) const { return index >= 0 && index < kItems ? m_Items[index] : nullptr; }

protected:
    void OnOpened(bool tookCursor) override;
    void OnClosed() override;

private:
    TextButton* m_Items[kItems] = {};
    int32_t m_AskedTeam = -1;  // the team asked for from this menu, awaiting the answer
};
extern HudNumberedMenu* g_pTeamMenu;
