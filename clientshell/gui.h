// The GUI root and the front end's services to the client shell: the one
// widget manager with seven switchable screens in two sets, the message box,
// the tool-tip and the escape menu, reached through the GUI_* calls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "clientshell/gui_dialog.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_escape_menu.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_inventory_pie.h"
#include "clientshell/gui_menu_pages.h"
#include "clientshell/gui_screen.h"
#include "clientshell/gui_screens.h"
#include "clientshell/widgets.h"

class ConsolePrompt;
class PushButton;
class TextBlock;

// The message box's answer: 0 the first button or Enter, 1 the second button
// or Escape of a two-button box.
using MessageBoxCallback = void (*)(int32_t answer, void* userData);

// Screen ids: 0-2 the front end (splash, title, main menu), 3-6 in game
// (in-game menu, HUD, intel screen, team roster).
constexpr int32_t kScreenSplash = 0;
constexpr int32_t kScreenTitle = 1;
constexpr int32_t kScreenMainMenu = 2;
constexpr int32_t kScreenInGameMenu = 3;
constexpr int32_t kScreenHud = 4;
constexpr int32_t kScreenIntel = 5;
constexpr int32_t kScreenTeamRoster = 6;
constexpr int32_t kScreenCount = 7;

// Button sets of the message box.
constexpr int32_t kBoxOk = 0, kBoxOkCancel = 1, kBoxYesNo = 2;

// The one modal message box. There is no queue: a request while it is open
// replaces its text, buttons and callback.
class GuiMessageBox : public Dialog {
public:
    static constexpr int32_t kCommandId = 0x4d42;

    explicit GuiMessageBox(Widget* parent);

    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnPrepare() override;
    int32_t GetResult(bool cancelled) override;

    // Null text or caption count as empty.
    void Show(const char* text, const char* caption, int32_t buttons, MessageBoxCallback callback, void* userData);
    bool IsOpen() const { return (GetFlags() & WIDGET_VISIBLE) != 0; }
    int32_t GetButtonCount() const { return m_ButtonCount; }
    MessageBoxCallback GetCallback() const { return m_Callback; }
    void* GetUserData() const { return m_UserData; }
    // Null once deleted by someone else.
    TextBlock* GetText() const;
    PushButton* GetButton(int32_t index) const;

private:
    // The answer reaches the callback once the box is closed, so the callback
    // may open the next question.
    void DeliverAnswer();

    WidgetWatch m_Text;
    WidgetWatch m_Buttons[2];
    int32_t m_ButtonCount = 1;
    MessageBoxCallback m_Callback = nullptr;
    void* m_UserData = nullptr;
    bool m_AnswerPending = false;
    int32_t m_Answer = 0;
};

// A text in a filled box that the mouse passes through.
class ToolTipPanel : public Widget {
public:
    // The insets, from the 640 x 480 canvas the module starts with.
    static constexpr int32_t kPadX = 640 * 12 / 1024;
    static constexpr int32_t kPadY = 480 * 12 / 768;

    explicit ToolTipPanel(Widget* parent);
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    // Null once deleted by someone else.
    TextBlock* GetText() const;

private:
    WidgetWatch m_Text;
};

// The GUI root.
class Desktop : public WidgetManager {
public:
    Desktop();
    ~Desktop() override;

    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void Layout(const Rect& rect) override;
    int32_t PreClick(int32_t keys, int32_t x, int32_t y) override;
    // World drawing, game input, music and world sounds for the new screen.
    virtual void OnScreenChange(int32_t oldScreen, int32_t newScreen);

    // The current screen: of the front-end set while it is live, else of the in-game set.
    int32_t GetCurrentScreen() const { return m_FrontEndLive ? m_FrontEndScreen : m_InGameScreen; }
    // Null for an id outside 0-6 or a screen deleted by someone else.
    Screen* GetScreen(int32_t id) const;
    Widget* GetHiddenContainer() const { return m_HiddenContainer.Get(); }
    ConsolePrompt* GetConsolePrompt() const;
    GuiMessageBox* GetMessageBox() const;
    EscapeMenu* GetEscapeMenu() const;
    ToolTipPanel* GetToolTip() const;

    // The screen shown: the current one visible and enabled, the other set's hidden.
    void ShowCurrentScreen();
    // See GUI_RemakeInGame.
    bool RemakeInGame(void (*between)());

    int32_t m_FrontEndScreen = kScreenSplash;
    int32_t m_InGameScreen = kScreenHud;
    int32_t m_MenuMusicOn = 0;
    int32_t m_FrontEndLive = 1;

private:
    // The children after the front-end screens, in their order, and their layout.
    void MakeInGame(const Rect& rect);
    void LayoutInGame(const Rect& rect);
    // In one of the front-end screens, or one of them.
    bool InFrontEnd(const Widget* widget) const;

    // The children, watched: the tree owns them.
    WidgetWatch m_Screens[kScreenCount];
    WidgetWatch m_HiddenContainer;
    WidgetWatch m_ConsolePrompt;
    WidgetWatch m_MessageBox;
    WidgetWatch m_EscapeMenu;
    WidgetWatch m_ToolTip;
};
extern Desktop* g_pDesktop;
// 1 when the frame draws the 3-D view: set on every screen change.
extern int32_t g_WorldRenderFlag;

void GUI_Create();
void GUI_Destroy();
// Ids outside 0-6 are reported and ignored.
void GUI_SetScreen(int32_t screen);
int32_t GUI_GetScreen();
int32_t GUI_GetInGameScreen();
bool GUI_IsFrontEndScreen(int32_t screen);
int32_t GUI_IsFrontEndActive();
void GUI_ShowFrontEnd();
void GUI_ShowInGame();
void GUI_SkipSplash();
void GUI_MessageBox(const char* text, const char* caption, int32_t buttons, MessageBoxCallback callback,
                    void* userData);
void GUI_YesNoBox(MessageBoxCallback callback, void* userData);
// Yes/no before disconnecting; the text names a mission or training when one runs.
void GUI_ConfirmDisconnectBox(MessageBoxCallback callback, void* userData);
void GUI_InvokeConsolePrompt(int32_t channel);
void GUI_JoinSelectedServer();
void GUI_RefreshPlayerHud();
void GUI_SetMenuMusic(bool on);
void GUI_SyncInputMode();
void GUI_SyncCursor();
// Game commands off and the cursor on while a dialog is in front (or the
// commands off while a text line is typed in).
void GUI_KeepDialogInput();
void GUI_ThinkServerList();
void GUI_ToggleEscapeMenu();
// The tip sits above the point, kept on the screen.
void GUI_ShowToolTip(int32_t x, int32_t y, const char* text);
void GUI_HideToolTip();

// The root's switching state, for a harness that runs many inputs against one
// client: what to save after start-up and put back between runs.
struct GuiRootState {
    int32_t frontEndScreen = kScreenSplash;
    int32_t inGameScreen = kScreenHud;
    int32_t menuMusicOn = 0;
    int32_t frontEndLive = 1;
    int32_t worldRender = 1;
    bool cursorActive = true;
};
GuiRootState GUI_SaveRootState();
// Closes the box (without its callback), the escape menu, the tool-tip and the
// prompt, gives the focus back to the root, then shows the saved screen,
// restarts or stops the music and turns the cursor on or off as saved.
void GUI_RestoreRootState(const GuiRootState& state);
// For the same harness: deletes the root's children after the front-end
// screens (the in-game screens, the scoreboard, the prompt, the message box,
// the escape menu and the tool-tip), runs `between` (may be null), and makes
// and lays them out again as GUI_Create does; the front-end screens, built
// once, are kept. False, with nothing done, when there is no root, the root's
// first children are not the front-end screens in order, its rect is not the
// screen's, or the focus, the default focus, the hover, the capture or the
// press lies in a front-end screen.
bool GUI_RemakeInGame(void (*between)());

// A single-player mission as the mission file gives it.
struct SPMission {
    static constexpr size_t kMapNameSize = 62;
    uint8_t id = 0;
    uint8_t teamId = 0;                // the player's team
    char mapName[kMapNameSize] = {};  // as the reader returns it: capitals, backslashes
    StringHandle title = nullptr;
    StringHandle affiliation = nullptr;
};

// The mission list: each mission unlocked by finishing the one before, the
// progress kept in the profile's "sp_completed". One instance at a time is
// published in g_pSinglePlayerMenu.
class SinglePlayerMenu {
public:
    // A count outside 0..kMaxCount in the file is reported and clamped.
    static constexpr int32_t kMaxCount = 256;
    static constexpr const char* kFile = "kestrane\\attributes\\singleplayer.txt";

    SinglePlayerMenu();
    ~SinglePlayerMenu();
    SinglePlayerMenu(const SinglePlayerMenu&) = delete;
    SinglePlayerMenu& operator=(const SinglePlayerMenu&) = delete;

    // A missing or wrong-version file leaves no missions, reported once.
    void LoadSPMissions();
    // `completed` from "sp_completed", and `selected` kept among the unlocked.
    void ReadProgress();
    // The finished missions and the next one.
    int32_t Shown() const { return std::min(completed + 2, count); }
    bool IsUnlocked(int32_t index) const { return index >= 0 && index < Shown(); }
    const SPMission* GetMission(int32_t index) const;

    // Starts the selected mission of the published list.
    static void StartMission();
    // The mission last started was won: recorded when it is the next one.
    static void UpdateProgress();

    int32_t count = 0;
    int32_t selected = 0;
    int32_t completed = -1;  // the last finished, -1 none
    int32_t started = -1;    // the mission last started from here, -1 none
    std::unique_ptr<SPMission[]> missions;

private:
    void Free();
};
extern SinglePlayerMenu* g_pSinglePlayerMenu;

// A training lesson and the loadout it is played with.
struct Tutorial {
    static constexpr size_t kMapNameSize = 60;
    StringHandle title = nullptr;
    uint8_t teamId = 0;
    uint8_t specialty = 0;
    uint8_t primaryWeapon = 255;  // an item id, 255 none
    uint8_t primaryAttachmentCount = 0;
    int32_t primaryAttachments[3] = {-1, -1, -1};
    uint8_t sidearm = 255;
    uint8_t sidearmAttachmentCount = 0;
    int32_t sidearmAttachments[3] = {-1, -1, -1};
    int32_t equipment[3] = {-1, -1, -1};  // equipment rows, -1 none
    char mapName[kMapNameSize] = {};
};

// The training list. One instance at a time is published in g_pTutorials;
// the shell buys the started lesson's loadout when the game answers.
class Tutorials {
public:
    static constexpr int32_t kMaxCount = 256;
    static constexpr const char* kFile = "kestrane\\attributes\\training.txt";

    Tutorials();
    ~Tutorials();
    Tutorials(const Tutorials&) = delete;
    Tutorials& operator=(const Tutorials&) = delete;

    // The lesson count, 0 for a missing or wrong-version file (reported once).
    int32_t LoadTutorials();
    // Of the published list; null outside it.
    static Tutorial* GetTutorial(int32_t index);
    // Starts the selected lesson of the published list.
    static void StartTutorial();

    int32_t count = 0;
    int32_t selected = 0;
    int32_t started = -1;  // the lesson last started from here, -1 none
    std::unique_ptr<Tutorial[]> tutorials;

private:
    void Free();
};
extern Tutorials* g_pTutorials;
