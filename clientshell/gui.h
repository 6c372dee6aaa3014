// The front end's services to the client shell (built with the menus later):
// the GUI root lives from GUI_Create to GUI_Destroy and keeps both screen
// sets; the message box keeps copies of its texts; every other call is
// recorded (seam trace) and answers none.
#pragma once

#include <cstdint>
#include <string>

#include "clientshell/gui_equip.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_screen.h"
#include "clientshell/widgets.h"

using MessageBoxCallback = void (*)(int32_t answer, void* userData);

// Screen ids: 0-2 the front end (splash, title, main menu), 3-6 in game
// (in-game menu, HUD, intel screen, team roster).
constexpr int32_t kScreenSplash = 0;
constexpr int32_t kScreenMainMenu = 2;
constexpr int32_t kScreenInGameMenu = 3;
constexpr int32_t kScreenHud = 4;
constexpr int32_t kScreenIntel = 5;

// The GUI root.
class Desktop : public WidgetManager {
public:
    Desktop();
    ~Desktop() override;
    // Sets the world-drawing flag for the new screen.
    void OnScreenChange(int32_t oldScreen, int32_t newScreen);

    int32_t m_FrontEndScreen = kScreenSplash;
    int32_t m_InGameScreen = kScreenHud;
    int32_t m_FrontEndLive = 1;
    std::string m_MessageText;
    std::string m_MessageCaption;
    int32_t m_MessageButtons = 0;
    MessageBoxCallback m_MessageCallback = nullptr;
    void* m_MessageUser = nullptr;
};
extern Desktop* g_pDesktop;
// 1 when the frame draws the 3-D view: set on every screen change.
extern int32_t g_WorldRenderFlag;

void GUI_Create();
void GUI_Destroy();
void GUI_SetScreen(int32_t screen);
int32_t GUI_GetScreen();
int32_t GUI_GetInGameScreen();
bool GUI_IsFrontEndScreen(int32_t screen);
void GUI_ShowFrontEnd();
void GUI_ShowInGame();
void GUI_SkipSplash();
void GUI_MessageBox(const char* text, const char* caption, int32_t buttons, MessageBoxCallback callback,
                    void* userData);
void GUI_YesNoBox(MessageBoxCallback callback, void* userData);
void GUI_InvokeConsolePrompt(int32_t channel);
void GUI_JoinSelectedServer();
void GUI_RefreshPlayerHud();
void GUI_SetMenuMusic(bool on);
void GUI_SyncInputMode();
void GUI_SyncCursor();
void GUI_ThinkServerList();
void GUI_ToggleEscapeMenu();


class SinglePlayerMenu {
public:
    static void StartMission();
    static void UpdateProgress(int32_t mission);
};

// What the shell reads of a tutorial: per gun its attachment count and three
// attachment ids (-1 none), then three equipment rows (-1 none).
struct TutorialRecord {
    uint8_t gunAttachmentCount[2] = {};
    int32_t gunAttachments[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    int32_t equipment[3] = {-1, -1, -1};
};

class Tutorials {
public:
    static void StartTutorial();
    // The tutorial of an index; the front end's list comes later, so every
    // index gives the one record tests fill.
    static TutorialRecord* GetTutorial(int32_t) { return &s_Record; }
    static inline int32_t s_Current = 0;
    static inline TutorialRecord s_Record;
};

class MotdPage {
public:
    static void SetText(const char* text);
};


class CountdownTimer {
public:
    void Start(float seconds);
    void Update();
    void Draw(const Rect& rect, uint8_t alpha);
};

class EscapeMenu {
public:
    // The quit option: the exit confirmation opens two frames later.
    static void OnQuit();
};

class InventoryPie : public Widget {
public:
    InventoryPie(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
    void Dismiss();
};
// The HUD's inventory pie; null until the HUD makes it.
extern InventoryPie* g_pInventoryPie;
