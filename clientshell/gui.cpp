// The front end's services as the shell reaches them until the menus are
// built: the root and its two screen sets, the message box's copied texts,
// and recorded calls for the rest.
#include "clientshell/gui.h"

#include <new>

#include "clientshell/game_client_shell.h"

Desktop* g_pDesktop = nullptr;
int32_t g_WorldRenderFlag = 1;

namespace {
// The world is drawn under the HUD and the team roster only.
constexpr int32_t kWorldRenderByScreen[7] = {0, 0, 0, 0, 1, 0, 1};

int32_t CurrentScreen(const Desktop& desktop) {
    return desktop.m_FrontEndLive ? desktop.m_FrontEndScreen : desktop.m_InGameScreen;
}
}  // namespace

Desktop::Desktop() {
    ClientSeamTrace("Desktop::Desktop");
    new InGameMenu(this, nullptr);
}

Desktop::~Desktop() {
    ClientSeamTrace("Desktop::~Desktop");
}

void Desktop::OnScreenChange(int32_t, int32_t newScreen) {
    if (newScreen >= 0 && newScreen < 7) g_WorldRenderFlag = kWorldRenderByScreen[newScreen];
}

void GUI_Create() {
    ClientSeamTrace("GUI_Create");
    if (!g_pDesktop) g_pDesktop = new (std::nothrow) Desktop();
}

void GUI_Destroy() {
    ClientSeamTrace("GUI_Destroy");
    delete g_pDesktop;
    g_pDesktop = nullptr;
}

void GUI_SetScreen(int32_t screen) {
    ClientSeamTracef("GUI_SetScreen %d", screen);
    Desktop* desktop = g_pDesktop;
    if (!desktop) return;
    const int32_t current = CurrentScreen(*desktop);
    if (screen == current) return;
    if (GUI_IsFrontEndScreen(screen)) {
        desktop->m_FrontEndScreen = screen;
        if (!desktop->m_FrontEndLive) return;
    } else {
        desktop->m_InGameScreen = screen;
        if (desktop->m_FrontEndLive) return;
    }
    desktop->OnScreenChange(current, screen);
}

int32_t GUI_GetScreen() { return g_pDesktop ? CurrentScreen(*g_pDesktop) : kScreenSplash; }
int32_t GUI_GetInGameScreen() { return g_pDesktop ? g_pDesktop->m_InGameScreen : kScreenHud; }
bool GUI_IsFrontEndScreen(int32_t screen) { return screen >= 0 && screen <= 2; }

void GUI_ShowFrontEnd() {
    ClientSeamTrace("GUI_ShowFrontEnd");
    if (!g_pDesktop) return;
    g_pDesktop->m_FrontEndLive = 1;
    g_pDesktop->OnScreenChange(g_pDesktop->m_InGameScreen, g_pDesktop->m_FrontEndScreen);
}

void GUI_ShowInGame() {
    ClientSeamTrace("GUI_ShowInGame");
    if (!g_pDesktop) return;
    g_pDesktop->m_FrontEndLive = 0;
    g_pDesktop->OnScreenChange(g_pDesktop->m_FrontEndScreen, g_pDesktop->m_InGameScreen);
}

void GUI_SkipSplash() { ClientSeamTrace("GUI_SkipSplash"); }

// The box shows copies, so the caller's texts need not outlive the call.
void GUI_MessageBox(const char* text, const char* caption, int32_t buttons, MessageBoxCallback callback,
                    void* userData) {
    ClientSeamTracef("GUI_MessageBox %s|%s", text ? text : "", caption ? caption : "");
    if (!g_pDesktop) return;
    g_pDesktop->m_MessageText = text ? text : "";
    g_pDesktop->m_MessageCaption = caption ? caption : "";
    g_pDesktop->m_MessageButtons = buttons;
    g_pDesktop->m_MessageCallback = callback;
    g_pDesktop->m_MessageUser = userData;
}

void GUI_YesNoBox(MessageBoxCallback callback, void* userData) {
    ClientSeamTrace("GUI_YesNoBox");
    if (!g_pDesktop) return;
    g_pDesktop->m_MessageButtons = 2;
    g_pDesktop->m_MessageCallback = callback;
    g_pDesktop->m_MessageUser = userData;
}

void GUI_InvokeConsolePrompt(int32_t) { ClientSeamTrace("GUI_InvokeConsolePrompt"); }
void GUI_JoinSelectedServer() { ClientSeamTrace("GUI_JoinSelectedServer"); }
void GUI_RefreshPlayerHud() { ClientSeamTrace("GUI_RefreshPlayerHud"); }
void GUI_SetMenuMusic(bool) { ClientSeamTrace("GUI_SetMenuMusic"); }
void GUI_SyncInputMode() { ClientSeamTrace("GUI_SyncInputMode"); }
void GUI_SyncCursor() { ClientSeamTrace("GUI_SyncCursor"); }
void GUI_ThinkServerList() { ClientSeamTrace("GUI_ThinkServerList"); }
void GUI_ToggleEscapeMenu() { ClientSeamTrace("GUI_ToggleEscapeMenu"); }

void SinglePlayerMenu::StartMission() { ClientSeamTrace("SinglePlayerMenu::StartMission"); }
void SinglePlayerMenu::UpdateProgress(int32_t mission) { ClientSeamTracef("SinglePlayerMenu::UpdateProgress %d", mission); }
void Tutorials::StartTutorial() { ClientSeamTrace("Tutorials::StartTutorial"); }
void MotdPage::SetText(const char* text) { ClientSeamTracef("MotdPage::SetText %s", text ? text : ""); }
void CountdownTimer::Start(float) { ClientSeamTrace("CountdownTimer::Start"); }
void CountdownTimer::Update() { ClientSeamTrace("CountdownTimer::Update"); }
void CountdownTimer::Draw(const Rect&, uint8_t) { ClientSeamTrace("CountdownTimer::Draw"); }
InventoryPie* g_pInventoryPie = nullptr;

void InventoryPie::Dismiss() { ClientSeamTrace("InventoryPie::Dismiss"); }

void EscapeMenu::OnQuit() {
    ClientSeamTrace("EscapeMenu::OnQuit");
    if (g_pClientShell) g_pClientShell->m_ExitCountdown = 2;
}
