// The main menu (screen 2): a framed central panel showing one of two pages,
// the game modes (single player; multiplayer with the server browser and the
// host-game page) or the options, a bar of page choices with the about and
// quit buttons on top, and the browser's mode buttons beside the panel while
// the browser shows. A page comes up 0.2 s after it is chosen, so that the
// bar's highlight moves first.
#pragma once

#include <cstdint>

#include "clientshell/gui_screen.h"
#include "clientshell/gui_tabs.h"

class AboutDialog;
class ImageRadioButton;
class LetterboxOverlay;
class MenuButton;
class PushButton;

// The quit question's answer (main menu and title screen): 0 quits the program.
void MainMenuQuitAnswer(int32_t answer, void* userData);

// The commands that reach the main menu.
enum MainMenuCommand : int32_t {
    MAINMENU_TITLE = 0,
    MAINMENU_GAME_MODES = 1,
    MAINMENU_OPTIONS = 2,
    MAINMENU_QUIT = 3,
    MAINMENU_ABOUT = 4,
    MAINMENU_ABOUT_CLOSED = 5,
};

// Single player and multiplayer.
class GameModeFolder : public TabFolder {
public:
    static constexpr int32_t kSinglePlayer = 0, kMultiplayer = 1;
    GameModeFolder(Widget* parent, uint32_t flags, const Rect* rect);
};

// The server browser and the host-game page.
class MultiplayerFolder : public TabFolder {
public:
    static constexpr int32_t kBrowser = 0, kHostGame = 1;
    MultiplayerFolder(Widget* parent, uint32_t flags, const Rect* rect);
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
};

// The server browser's mode buttons (Internet, LAN) and its filter and
// add-server buttons; the current mode's button shows pressed.
class BrowserButtonBar : public Widget {
public:
    static constexpr int32_t kInternet = 0, kLan = 1, kFilter = 2, kAddServer = 3, kButtons = 4;
    BrowserButtonBar(Widget* parent, uint32_t flags, const Rect* rect);

    void Update(const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    int32_t GetPreferredWidth();
    int32_t GetPreferredHeight();
    PushButton* GetButton(int32_t id) const;

private:
    WidgetWatch m_Buttons[kButtons];
};

// The top strip: back, game modes and options as radio buttons, the about
// (go) and quit buttons.
class MainMenuBar : public Widget {
public:
    static constexpr int32_t kRadioGroup = 66;
    MainMenuBar(Widget* parent, uint32_t flags, const Rect* rect);

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    // Codes 0-4 go to the main menu unchanged.
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnShow() override;

    // 0 back, 1 game modes, 2 options.
    ImageRadioButton* GetRadio(int32_t value) const;
    MenuButton* GetAboutButton() const;
    MenuButton* GetQuitButton() const;

private:
    WidgetWatch m_Radios[3];
    WidgetWatch m_About, m_Quit;
};

class MainMenuScreen : public Screen {
public:
    static constexpr float kSwitchDelay = 0.2f;
    static constexpr int32_t kPages = 2;  // 1 game modes, 2 options

    MainMenuScreen(Widget* parent, const Rect* rect);
    ~MainMenuScreen() override;

    int32_t OnKeyDown(int32_t virtualKey) override;
    void Update(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override { return OnCommand(code, argument); }
    int32_t OnCommand(int32_t code, intptr_t argument);

    // Page 1 or 2; null otherwise.
    Widget* GetPage(int32_t page) const;
    int32_t GetCurrentPage() const { return m_CurrentPage; }
    int32_t GetPendingPage() const { return m_SwitchPending ? m_PendingPage : -1; }
    GameModeFolder* GetGameModes() const;
    MultiplayerFolder* GetMultiplayer() const;
    BrowserButtonBar* GetBrowserBar() const;
    MainMenuBar* GetMenuBar() const;
    AboutDialog* GetAboutDialog() const;
    const Rect& GetPanelRect() const { return m_PanelRect; }

private:
    // Closes, as cancelled, every dialog and pop-up menu open below the menu.
    void CloseOpenDialogs();

    WidgetWatch m_BrowserBar;
    WidgetWatch m_Pages[kPages + 1];
    int32_t m_CurrentPage = -1;
    WidgetWatch m_Letterbox;
    Rect m_PanelRect;
    WidgetWatch m_FramePanel;
    WidgetWatch m_AboutDialog;
    int32_t m_SwitchPending = 0;
    int32_t m_PendingPage = -1;
    int32_t m_PreviousPage = -1;
    float m_SwitchTime = 0.0f;
    WidgetWatch m_MenuBar;
};
// The main menu while it exists.
extern MainMenuScreen* g_pMainMenu;
