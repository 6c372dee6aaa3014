// The GUI root: the screens and their two sets, the message box, the
// tool-tip, the escape menu and the GUI_* calls the client shell makes.
#include "clientshell/gui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/inventory_client.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/server_browser.h"
#include "clientshell/status_board.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/item_ids.h"

// Runs one widget tree with a front-end and an in-game set of screens, only one set live at a
// time. A request for a screen in the resting set is only remembered; a request in the live set,
// or a change of set, runs OnScreenChange first, then swaps the visible flags and last gives an
// open dialog its input back. The message box stores its answer while it closes and calls back
// afterwards, then takes input and cursor from the current screen again. Widget calls can delete
// widgets, so a WidgetWatch is tested before a pointer is used again.
Desktop* g_pDesktop = nullptr;
int32_t g_WorldRenderFlag = 1;

namespace {

constexpr const char* kSource = "clientshell\\gui";
constexpr const char* kOwner = "client";
constexpr int32_t kEscape = 27;
// Both flags go on and off together, so a hidden screen or button is also disabled. In SetFlags
// calls the first argument is what to set and the second what to clear.
constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;

// The world is drawn under the HUD and the team roster only.
constexpr int32_t kWorldRenderByScreen[kScreenCount] = {0, 0, 0, 0, 1, 0, 1};

constexpr int32_t kIdsOk = 1551, kIdsCancel = 1440, kIdsYes = 1648, kIdsNo = 1548;
constexpr int32_t kIdsConfirmCaption = 2511, kIdsConfirmText = 2512;
constexpr int32_t kIdsDisconnectCaption = 1503, kIdsDisconnectText = 1502, kIdsEndMissionText = 2628;

constexpr uint32_t kToolTipFill = 0xff184b73u, kToolTipOutline = 0xff2e2e2eu;

// Guards the indexing of m_Screens and kWorldRenderByScreen, which both have kScreenCount entries.
bool IsScreenId(int32_t id) { return id >= 0 && id < kScreenCount; }

// Multiplies before dividing, as 640 / 1024 alone would be 0 in integers: 16 units of a 1024 grid
// on a 640 wide canvas are 10240 / 1024 = 10 pixels.
int32_t Scaled(int32_t extent, int32_t value, int32_t grid) { return extent * value / grid; }

// Without a root or a box nothing opens and the callback is never called, so a caller can't count
// on an answer.
void ShowBoxById(int32_t captionId, int32_t textId, MessageBoxCallback callback, void* userData) {
    if (!g_pDesktop) return;
    GuiMessageBox* box = g_pDesktop->GetMessageBox();
    if (!box) return;
    const StringText caption(captionId), text(textId);
    box->Show(text.Get(), caption.Get(), kBoxYesNo, callback, userData);
}

Screen* CurrentScreenWidget() { return g_pDesktop ? g_pDesktop->GetScreen(g_pDesktop->GetCurrentScreen()) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// GuiMessageBox

GuiMessageBox::GuiMessageBox(Widget* parent) : Dialog(parent, kCommandId, nullptr, nullptr) {
    // The parent owns the children made here; the members only watch them, which is why the
    // getters can return null and their callers test for it.
    auto* text = new TextBlock(this, WIDGET_VISIBLE, nullptr);
    text->SetTextFlags(TEXT_CENTER);
    m_Text.Set(text);
    // The index is also the button's command, and OnNotify acts on codes 0 and 1 alone.
    for (int32_t i = 0; i < 2; ++i) m_Buttons[i].Set(new PushButton(this, i, kShown, nullptr, nullptr, nullptr));
}

TextBlock* GuiMessageBox::GetText() const { return static_cast<TextBlock*>(m_Text.Get()); }
PushButton* GuiMessageBox::GetButton(int32_t index) const {
    return index == 0 || index == 1 ? static_cast<PushButton*>(m_Buttons[index].Get()) : nullptr;
}

void GuiMessageBox::Show(const char* text, const char* caption, int32_t buttons, MessageBoxCallback callback,
                         void* userData) {
    // The callback of a question still open is overwritten without being called, and an answer not
    // yet delivered is dropped with it.
    m_Callback = callback;
    m_UserData = userData;
    m_AnswerPending = false;
    if (TextBlock* block = GetText()) block->SetText(text ? text : "", 0xffffffffu);
    SetTitle(caption);
    // A button set other than the two tested below gets the single OK button.
    int32_t captions[2] = {kIdsOk, 0};
    if (buttons == kBoxOkCancel) {
        captions[1] = kIdsCancel;
    } else if (buttons == kBoxYesNo) {
        captions[0] = kIdsYes;
        captions[1] = kIdsNo;
    }
    // Yes/No has 1548 in the second slot and so counts 2; a plain OK box has 0 there and counts 1.
    // Layout and GetResult both depend on this count.
    m_ButtonCount = captions[1] ? 2 : 1;
    for (int32_t i = 0; i < 2; ++i) {
        PushButton* button = GetButton(i);
        if (!button) continue;
        if (captions[i]) {
            button->SetCaptionId(captions[i]);
            button->SetFlags(kShown, 0);
        } else {
            // Hides the second button, which an earlier two-button question may have left showing.
            button->SetFlags(0, kShown);
        }
    }
    // Opened again, the dialog would save itself as the focus to go back to.
    if (IsOpen()) {
        // Placing the box again can run other widget code, so the box is raised only if it still
        // exists.
        WidgetWatch alive(this);
        OnPrepare();
        if (alive.Get()) BringToFront();
        return;
    }
    Open();
}

// Half the canvas wide and a third high, centred; the game's commands stop
// and the cursor comes on while it is open.
void GuiMessageBox::OnPrepare() {
    const GuiCanvas& c = g_GuiCanvas;
    // On a 640 x 480 canvas at 0, 0 this gives x = 320 - 160 = 160, y = 240 - 80 = 160, width 320
    // and height 160.
    SetRect(Rect{c.left + c.width / 2 - c.width / 4, c.top + c.height / 2 - c.height / 6, c.width / 2, c.height / 3});
    // DeliverAnswer undoes this and the cursor change by taking both from the current screen
    // again.
    if (g_pClientShell) g_pClientShell->SetCommandInputEnabled(0);
    GuiCursor::SetActive(true);
}

// The buttons in one centred row at the bottom, the text above them.
void GuiMessageBox::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t gap = Scaled(g_GuiCanvas.width, 16, 1024);
    // The smallest button width, 80 pixels on a 640 wide canvas. The loop below raises it to the
    // widest caption so that the buttons in use are equally wide.
    int32_t width = Scaled(g_GuiCanvas.width, 128, 1024);
    int32_t height = 0;
    if (PushButton* first = GetButton(0)) height = first->GetPreferredHeight();
    for (int32_t i = 0; i < m_ButtonCount; ++i)
        if (PushButton* button = GetButton(i)) width = std::max(width, button->GetPreferredWidth());
    // Two 80 pixel buttons with a gap of 10 make a row of 170; in a client area 320 wide it starts
    // (320 - 170) / 2 = 75 pixels in.
    const int32_t row = m_ButtonCount * width + (m_ButtonCount - 1) * gap;
    const int32_t top = client.y + client.h - gap - height;
    int32_t x = client.x + (client.w - row) / 2;
    for (int32_t i = 0; i < m_ButtonCount; ++i, x += width + gap)
        if (PushButton* button = GetButton(i)) button->SetRect(Rect{x, top, width, height});
    // The text keeps four gaps free above and at both sides and ends where the button row begins.
    // Its size is held at 0 or more when the box is too small.
    const int32_t textTop = client.y + 4 * gap;
    if (TextBlock* block = GetText())
        block->SetRect(Rect{client.x + 4 * gap, textTop, std::max(0, client.w - 8 * gap), std::max(0, top - textTop)});
}

// A dialog left open over a screen change (a vote panel or the escape menu at
// a round's end) or under a closed dialog stays in front and keeps the keys and
// the mouse: the game's commands stay off and the cursor on until it closes.
// A text line being typed in (the chat line) keeps the keys.
void GUI_KeepDialogInput() {
    Desktop* desktop = g_pDesktop;
    if (!desktop) return;
    // This function only takes input away from the game and never gives it back, so callers first
    // apply the screen's own modes and call it last. A null default focus casts to null and counts
    // as no dialog.
    auto* dialog = dynamic_cast<Dialog*>(desktop->GetDefaultFocus());
    const bool dialogOpen = dialog && dialog->IsVisible();
    auto* line = dynamic_cast<LineEdit*>(desktop->GetFocus());
    if (!dialogOpen && !(line && line->IsVisible())) return;
    if (g_pClientShell) g_pClientShell->SetCommandInputEnabled(0);
    // A text line alone doesn't get here with dialogOpen set, so typing turns the commands off but
    // leaves the cursor as it is.
    if (dialogOpen && !GuiCursor::IsActive()) GuiCursor::SetActive(true);
}

int32_t GuiMessageBox::GetResult(bool cancelled) {
    // Only a cancelled two-button box answers 1. With a single OK button there is nothing to
    // refuse, so cancelling answers 0 just like pressing it.
    m_Answer = m_ButtonCount == 2 && cancelled ? 1 : 0;
    // The answer is only noted here because the box is still open; OnChar and OnNotify deliver it
    // afterwards.
    m_AnswerPending = true;
    return m_Answer;
}

int32_t GuiMessageBox::OnChar(int32_t character, int32_t repeatCount) {
    // The base class may close the box on this key, which can also delete it, so the members are
    // read again only while the watch holds.
    WidgetWatch alive(this);
    const int32_t handled = Dialog::OnChar(character, repeatCount);
    if (alive.Get()) DeliverAnswer();
    return handled;
}

int32_t GuiMessageBox::OnNotify(int32_t code, intptr_t) {
    // Other codes are reported as handled and change nothing.
    if (code != 0 && code != 1) return 1;
    WidgetWatch alive(this);
    // GetResult runs before Close because it is its argument, so the answer is already stored
    // while the box closes. Code 1, the second button, counts as cancelling.
    Close(GetResult(code == 1));
    if (alive.Get()) DeliverAnswer();
    return 1;
}

void GuiMessageBox::DeliverAnswer() {
    if (!m_AnswerPending) return;
    // Cleared before the call, so a callback that comes back here can't deliver the same answer
    // twice.
    m_AnswerPending = false;
    // The callback may open the next question or delete the box. After it no member is touched;
    // the calls below start again from g_pDesktop.
    if (m_Callback) m_Callback(m_Answer, m_UserData);
    GUI_SyncInputMode();
    GUI_SyncCursor();
    // A dialog the box was over (the escape menu, a vote panel) keeps the input.
    GUI_KeepDialogInput();
}

// ---------------------------------------------------------------------------
// ToolTipPanel

ToolTipPanel::ToolTipPanel(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) {
    m_Text.Set(new TextBlock(this, WIDGET_VISIBLE, nullptr));
}

TextBlock* ToolTipPanel::GetText() const { return static_cast<TextBlock*>(m_Text.Get()); }

void ToolTipPanel::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, kToolTipOutline, kToolTipFill);
}

void ToolTipPanel::Layout(const Rect& rect) {
    // Both insets come to 7 pixels, 7.5 cut down, so a tip 250 wide leaves 236 for the text.
    if (TextBlock* block = GetText())
        block->SetRect(Rect{rect.x + kPadX, rect.y + kPadY, std::max(0, rect.w - 2 * kPadX),
                            std::max(0, rect.h - 2 * kPadY)});
}

// ---------------------------------------------------------------------------
// Desktop

Desktop::Desktop() {
    ClientSeamTrace("Desktop::Desktop");
    const Rect rect = GetRect();
    // The three front-end screens must be made first and in this order: RemakeInGame recognises
    // them as the root's first children and deletes whatever follows.
    m_Screens[kScreenSplash].Set(new SplashScreen(this, &rect));
    m_Screens[kScreenTitle].Set(new TitleScreen(this, &rect));
    m_Screens[kScreenMainMenu].Set(new MainMenuScreen(this, &rect));
    m_MenuMusicOn = 0;
    m_FrontEndLive = 1;
    m_InGameScreen = kScreenHud;
    m_FrontEndScreen = kScreenSplash;
    MakeInGame(rect);
    Layout(rect);
}

// Shared by the constructor and RemakeInGame, so the children come back in the same sibling order.
// The members watch the new widgets from here on.
void Desktop::MakeInGame(const Rect& rect) {
    m_Screens[kScreenInGameMenu].Set(new InGameMenu(this, &rect));
    m_Screens[kScreenHud].Set(new PlayerHud(this, &rect));
    m_Screens[kScreenIntel].Set(new IntelHud(this, &rect));
    m_Screens[kScreenTeamRoster].Set(new TeamRosterWidget(this, &rect));
    // No member holds the board; LayoutInGame finds it through StatusBoard::Get.
    new StatusBoard(this);  // hidden until the scoreboard command shows it
    m_HiddenContainer.Set(new Widget(this, 0, nullptr));
    m_ConsolePrompt.Set(new ConsolePrompt(this, 0, nullptr));
    m_MessageBox.Set(new GuiMessageBox(this));
    m_EscapeMenu.Set(new EscapeMenu(this));
    m_ToolTip.Set(new ToolTipPanel(this));
}

// Climbs from the widget to its parents until it meets a front-end screen. Null and the root
// itself give false.
bool Desktop::InFrontEnd(const Widget* widget) const {
    for (; widget && widget != this; widget = widget->GetParent())
        for (int32_t id = kScreenSplash; id <= kScreenMainMenu; ++id)
            if (widget == m_Screens[id].Get()) return true;
    return false;
}

bool Desktop::RemakeInGame(void (*between)()) {
    Widget* splash = m_Screens[kScreenSplash].Get();
    Widget* title = m_Screens[kScreenTitle].Get();
    Widget* menu = m_Screens[kScreenMainMenu].Get();
    // With the three screens first and in order, the siblings after the main menu are exactly what
    // has to be remade. All the checks come before the first delete, so a false return leaves the
    // tree as it was.
    if (!splash || !title || !menu || GetFirstChild() != splash || splash->GetNextSibling() != title ||
        title->GetNextSibling() != menu)
        return false;
    const Rect rect = GetRect();
    if (rect.x != 0 || rect.y != 0 || rect.w != g_GuiCanvas.screenWidth || rect.h != g_GuiCanvas.screenHeight)
        return false;
    if (InFrontEnd(GetFocus()) || InFrontEnd(GetDefaultFocus()) || InFrontEnd(GetHovered()) ||
        InFrontEnd(GetCapture()) || InFrontEnd(GetPressed()))
        return false;
    while (Widget* child = menu->GetNextSibling()) delete child;
    // Runs while the in-game children are gone, so the getters for them return null during this
    // call.
    if (between) between();
    MakeInGame(rect);
    // The front-end screens were not touched and keep their layout.
    LayoutInGame(rect);
    return true;
}

Desktop::~Desktop() {
    ClientSeamTrace("Desktop::~Desktop");
}

Screen* Desktop::GetScreen(int32_t id) const {
    return IsScreenId(id) ? static_cast<Screen*>(m_Screens[id].Get()) : nullptr;
}
ConsolePrompt* Desktop::GetConsolePrompt() const { return static_cast<ConsolePrompt*>(m_ConsolePrompt.Get()); }
GuiMessageBox* Desktop::GetMessageBox() const { return static_cast<GuiMessageBox*>(m_MessageBox.Get()); }
EscapeMenu* Desktop::GetEscapeMenu() const { return static_cast<EscapeMenu*>(m_EscapeMenu.Get()); }
ToolTipPanel* Desktop::GetToolTip() const { return static_cast<ToolTipPanel*>(m_ToolTip.Get()); }

void Desktop::Layout(const Rect& rect) {
    for (int32_t id = kScreenSplash; id <= kScreenMainMenu; ++id)
        if (Widget* widget = m_Screens[id].Get()) widget->SetRect(rect);
    LayoutInGame(rect);
}

void Desktop::LayoutInGame(const Rect& rect) {
    for (int32_t id = kScreenInGameMenu; id < kScreenCount; ++id)
        if (Widget* widget = m_Screens[id].Get()) widget->SetRect(rect);
    if (StatusBoard* board = StatusBoard::Get()) board->SetRect(rect);
    if (ConsolePrompt* prompt = GetConsolePrompt()) {
        // Four pixels more than the body font, or just 4 without a font, along the bottom edge.
        const int32_t height = (g_pBodyFont ? g_pBodyFont->GetHeight() : 0) + 4;
        prompt->SetRect(Rect{rect.x, rect.y + rect.h - height, rect.w, height});
    }
    if (EscapeMenu* menu = GetEscapeMenu()) {
        const GuiCanvas& c = g_GuiCanvas;
        // On a 640 x 480 canvas the menu is 640 * 9 / 24 = 240 by 120, placed at 200, 180.
        const int32_t w = c.width * 9 / 24, h = c.height / 4;
        menu->SetRect(Rect{c.left + c.width / 2 - w / 2, c.top + c.height / 2 - h / 2, w, h});
    }
    if (Widget* hidden = GetHiddenContainer())
        hidden->SetRect(Rect{rect.x + 256, rect.y + 256, rect.w - 512, rect.h - 512});
}

void Desktop::ShowCurrentScreen() {
    const int32_t current = GetCurrentScreen();
    // The screen remembered by the resting set. Only this one is hidden, so other screens must
    // already be hidden when this runs.
    const int32_t other = m_FrontEndLive ? m_InGameScreen : m_FrontEndScreen;
    // Changing the flags of one screen can delete the root, which the second lookup would still
    // need.
    WidgetWatch alive(this);
    if (Screen* screen = GetScreen(other)) screen->SetFlags(0, kShown);
    if (!alive.Get()) return;
    if (Screen* screen = GetScreen(current)) screen->SetFlags(kShown, 0);
}

void Desktop::OnScreenChange(int32_t oldScreen, int32_t newScreen) {
    if (IsScreenId(newScreen)) g_WorldRenderFlag = kWorldRenderByScreen[newScreen];
    if (g_pClientShell) {
        // Callers store the new screen or set before calling, so the current screen here is
        // already the one being entered. Without a screen the commands go off.
        Screen* current = GetScreen(GetCurrentScreen());
        g_pClientShell->SetCommandInputEnabled(current ? current->GetInputMode() : 0);
    }
    if (GUI_IsFrontEndScreen(newScreen)) {
        // The flag keeps the music playing through moves between front-end screens instead of
        // starting it again on each one.
        if (!m_MenuMusicOn) {
            KnSound_StartFrontEndMusic();
            m_MenuMusicOn = 1;
        }
        return;
    }
    if (m_MenuMusicOn) {
        KnSound_StopFrontEndMusic();
        m_MenuMusicOn = 0;
    }
    // The two ids lie in different sets, so this pair comes from ShowSet(0) with 2 and 3
    // remembered; GUI_SetScreen only reports changes within the live set.
    if (oldScreen == kScreenMainMenu && newScreen == kScreenInGameMenu) {
        KnSound_SetWorldSoundsEnabled(false);
        return;
    }
    // The in-game menu entered from elsewhere and the team roster leave the world sounds as they
    // are.
    if (newScreen == kScreenHud || newScreen == kScreenIntel) {
        KnSound_SetWorldSoundsEnabled(true);
        if (g_pClientShell) {
            // The limit is handed over as text in an argument list. Sixteen bytes hold any 32-bit
            // number with its sign and the closing zero.
            char count[16];
            std::snprintf(count, sizeof(count), "%d", g_pClientShell->GetGameSettings().GetMaxNumWorldDecals());
            char* argv[] = {count};
            g_pClientShell->GetFXManager().SetMaxWorldDecals(1, argv);
        }
    }
}

// Escape opens the escape menu, except on the splash and while the game takes commands.
int32_t Desktop::OnChar(int32_t character, int32_t) {
    if (character != kEscape) return 0;
    // The key counts as handled here although the GUI does nothing with it.
    if (g_pClientShell && g_pClientShell->IsCommandInputEnabled()) return 1;
    if (GetCurrentScreen() == kScreenSplash) return 1;
    GUI_ToggleEscapeMenu();
    return 1;
}

// On the HUD a click with the bomb-defusal kit in hand uses the kit.
int32_t Desktop::PreClick(int32_t, int32_t, int32_t) {
    if (GetCurrentScreen() != kScreenHud || !g_pClientShell) return 0;
    // A dialog open over the HUD (the escape menu, a message box) takes the
    // click: it would otherwise cut a wire under the dialog.
    if (dynamic_cast<Dialog*>(GetDefaultFocus())) return 0;
    PlayerClient* player = g_pClientShell->GetPlayerClient();
    if (!player) return 0;
    ItemBase* held = player->GetInventoryClient().GetHeldItem();
    // Returning 0 lets the click go on as usual; only a click that uses the kit is taken, with 1.
    if (!held || held->GetItemId() != ITEM_C4_DIFFUSE_BOMB) return 0;
    held->PrimaryHeld();
    return 1;
}

// ---------------------------------------------------------------------------
// The GUI_* calls

void GUI_Create() {
    ClientSeamTrace("GUI_Create");
    // A second call keeps the existing root. The pointer is set only after the constructor
    // returns, so GUI_* calls made while the children are built find no root.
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
    if (!IsScreenId(screen)) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "GUI_SetScreen: Invalid screen (%i)\n", screen);
        return;
    }
    const int32_t current = desktop->GetCurrentScreen();
    // Asking for the screen already current does nothing at all, not even OnScreenChange; ShowSet
    // is the way to apply a screen again.
    if (screen == current) return;
    // Asking for screen 5 while the front end is live only stores m_InGameScreen = 5; it appears
    // at the next GUI_ShowInGame.
    if (GUI_IsFrontEndScreen(screen)) {
        desktop->m_FrontEndScreen = screen;
        if (!desktop->m_FrontEndLive) return;
    } else {
        desktop->m_InGameScreen = screen;
        if (desktop->m_FrontEndLive) return;
    }
    WidgetWatch alive(desktop);
    // Sound, input and world drawing change before the flags do, and the call is virtual, so the
    // root is tested again after it and after each flag change.
    desktop->OnScreenChange(current, screen);
    if (!alive.Get()) return;
    if (Screen* old = desktop->GetScreen(current)) old->SetFlags(0, kShown);
    if (!alive.Get()) return;
    if (Screen* shown = desktop->GetScreen(screen)) shown->SetFlags(kShown, 0);
    if (alive.Get()) GUI_KeepDialogInput();
}

int32_t GUI_GetScreen() { return g_pDesktop ? g_pDesktop->GetCurrentScreen() : kScreenSplash; }
int32_t GUI_GetInGameScreen() { return g_pDesktop ? g_pDesktop->m_InGameScreen : kScreenHud; }
bool GUI_IsFrontEndScreen(int32_t screen) { return screen >= 0 && screen <= kScreenMainMenu; }
int32_t GUI_IsFrontEndActive() { return g_pDesktop ? g_pDesktop->m_FrontEndLive : 1; }

namespace {
// Makes a set live; runs even when it already is.
void ShowSet(int32_t frontEnd) {
    Desktop* desktop = g_pDesktop;
    if (!desktop) return;
    // Set before OnScreenChange, which looks up the current screen to choose the input mode. The
    // old screen passed below is the one remembered by the other set, even if that set was not the
    // live one.
    desktop->m_FrontEndLive = frontEnd;
    WidgetWatch alive(desktop);
    if (frontEnd)
        desktop->OnScreenChange(desktop->m_InGameScreen, desktop->m_FrontEndScreen);
    else
        desktop->OnScreenChange(desktop->m_FrontEndScreen, desktop->m_InGameScreen);
    if (!alive.Get()) return;
    desktop->ShowCurrentScreen();
    if (!alive.Get()) return;
    EscapeMenu* menu = desktop->GetEscapeMenu();
    if (menu && menu->IsOpen()) menu->Refresh();
    if (alive.Get()) GUI_KeepDialogInput();
}
}  // namespace

void GUI_ShowFrontEnd() {
    ClientSeamTrace("GUI_ShowFrontEnd");
    ShowSet(1);
}

void GUI_ShowInGame() {
    ClientSeamTrace("GUI_ShowInGame");
    ShowSet(0);
}

void GUI_SkipSplash() {
    ClientSeamTrace("GUI_SkipSplash");
    if (!g_pDesktop) return;
    if (auto* splash = static_cast<SplashScreen*>(g_pDesktop->GetScreen(kScreenSplash))) splash->Skip();
}

void GUI_MessageBox(const char* text, const char* caption, int32_t buttons, MessageBoxCallback callback,
                    void* userData) {
    // A null string must not reach %s, so the trace gets an empty one; Show gets the original
    // pointers.
    ClientSeamTracef("GUI_MessageBox %s|%s", text ? text : "", caption ? caption : "");
    if (!g_pDesktop) return;
    if (GuiMessageBox* box = g_pDesktop->GetMessageBox()) box->Show(text, caption, buttons, callback, userData);
}

void GUI_YesNoBox(MessageBoxCallback callback, void* userData) {
    ClientSeamTrace("GUI_YesNoBox");
    ShowBoxById(kIdsConfirmCaption, kIdsConfirmText, callback, userData);
}

void GUI_ConfirmDisconnectBox(MessageBoxCallback callback, void* userData) {
    ClientSeamTrace("GUI_ConfirmDisconnectBox");
    // Without a client shell the mode counts as joining, which picks the plain disconnect text.
    const int32_t mode = g_pClientShell ? g_pClientShell->GetGameMode() : kGameModeJoin;
    const bool mission = mode == kGameModeMission || mode == kGameModeTutorial;
    ShowBoxById(kIdsDisconnectCaption, mission ? kIdsEndMissionText : kIdsDisconnectText, callback, userData);
}

void GUI_InvokeConsolePrompt(int32_t channel) {
    ClientSeamTracef("GUI_InvokeConsolePrompt %d", channel);
    if (!g_pDesktop) return;
    if (ConsolePrompt* prompt = g_pDesktop->GetConsolePrompt()) prompt->Invoke(channel);
}

void GUI_RefreshPlayerHud() {
    ClientSeamTrace("GUI_RefreshPlayerHud");
    if (g_pPlayerHud) g_pPlayerHud->UpdateMode();
}

namespace {
// Acts only when the request differs from m_MenuMusicOn, which OnScreenChange uses too, so neither
// starts music that is playing or stops it twice.
void SwitchMenuMusic(bool on) {
    Desktop* desktop = g_pDesktop;
    if (!desktop) return;
    if (on && !desktop->m_MenuMusicOn) {
        KnSound_StartFrontEndMusic();
        desktop->m_MenuMusicOn = 1;
    } else if (!on && desktop->m_MenuMusicOn) {
        KnSound_StopFrontEndMusic();
        desktop->m_MenuMusicOn = 0;
    }
}
}  // namespace

void GUI_SetMenuMusic(bool on) {
    ClientSeamTrace("GUI_SetMenuMusic");
    SwitchMenuMusic(on);
}

void GUI_SyncInputMode() {
    ClientSeamTrace("GUI_SyncInputMode");
    Screen* screen = CurrentScreenWidget();
    // Without a current screen the input mode stays as it was. An open dialog is not considered
    // here; GUI_KeepDialogInput has to follow if one may be open.
    if (screen && g_pClientShell) g_pClientShell->SetCommandInputEnabled(screen->GetInputMode());
}

void GUI_SyncCursor() {
    ClientSeamTrace("GUI_SyncCursor");
    if (Screen* screen = CurrentScreenWidget()) GuiCursor::SetActive(screen->GetCursorMode() != 0);
}

void GUI_ToggleEscapeMenu() {
    ClientSeamTrace("GUI_ToggleEscapeMenu");
    if (!g_pDesktop) return;
    EscapeMenu* menu = g_pDesktop->GetEscapeMenu();
    if (!menu) return;
    // An open menu is refreshed, not closed.
    if (menu->IsOpen())
        menu->Refresh();
    else
        menu->Open();
}

void GUI_ShowToolTip(int32_t x, int32_t y, const char* text) {
    if (!g_pDesktop) return;
    ToolTipPanel* tip = g_pDesktop->GetToolTip();
    TextBlock* block = tip ? tip->GetText() : nullptr;
    if (!block) return;
    // The text goes in before CountLines measures it for the width it will be wrapped to.
    block->SetText(text ? text : "", 0xffffffffu);
    const int32_t width = Scaled(g_GuiCanvas.width, 400, 1024);
    const int32_t height = block->CountLines(width - 2 * ToolTipPanel::kPadX) + 2 * ToolTipPanel::kPadY;
    int32_t left = x;
    // On a 640 wide screen the tip is 250 wide: at x = 500 it would end at 750, so it moves left
    // to 390.
    if (x + width >= g_GuiCanvas.screenWidth) left = g_GuiCanvas.screenWidth - width;
    // The tip ends at y, or starts at the top edge when there is too little room above.
    const int32_t top = std::max(0, y - height);
    WidgetWatch alive(tip);
    tip->SetRect(Rect{left, top, width, height});
    if (alive.Get()) tip->Show();
}

void GUI_HideToolTip() {
    if (!g_pDesktop) return;
    if (ToolTipPanel* tip = g_pDesktop->GetToolTip()) tip->Hide();
}

GuiRootState GUI_SaveRootState() {
    GuiRootState state;
    if (Desktop* d = g_pDesktop) {
        state.frontEndScreen = d->m_FrontEndScreen;
        state.inGameScreen = d->m_InGameScreen;
        state.menuMusicOn = d->m_MenuMusicOn;
        state.frontEndLive = d->m_FrontEndLive;
    }
    // These two live outside the root and are saved even without one; the other fields then keep
    // their defaults.
    state.worldRender = g_WorldRenderFlag;
    state.cursorActive = GuiCursor::IsActive();
    return state;
}

void GUI_RestoreRootState(const GuiRootState& state) {
    // Put back even without a root. It isn't overwritten below, because the screens are switched
    // without OnScreenChange.
    g_WorldRenderFlag = state.worldRender;
    Desktop* d = g_pDesktop;
    if (!d) return;
    WidgetWatch alive(d);
    // The dialogs are hidden by their flags instead of being closed, so no answer is produced and
    // no callback runs.
    if (GuiMessageBox* box = d->GetMessageBox()) box->SetFlags(0, kShown);
    if (EscapeMenu* menu = d->GetEscapeMenu(); alive.Get() && menu) menu->SetFlags(0, kShown);
    if (ConsolePrompt* prompt = d->GetConsolePrompt(); alive.Get() && prompt) prompt->SetFlags(0, kShown);
    if (ToolTipPanel* tip = d->GetToolTip(); alive.Get() && tip) tip->Hide();
    if (!alive.Get()) return;
    d->SetDefaultFocus(nullptr);
    d->SetFocus(nullptr);
    if (!alive.Get()) return;
    // Hides all the screens, as ShowCurrentScreen hides only one and the runs in between may have
    // changed which ones are remembered.
    for (int32_t id = 0; id < kScreenCount; ++id)
        if (Screen* screen = d->GetScreen(id); screen && alive.Get()) screen->SetFlags(0, kShown);
    if (!alive.Get()) return;
    d->m_FrontEndScreen = state.frontEndScreen;
    d->m_InGameScreen = state.inGameScreen;
    d->m_FrontEndLive = state.frontEndLive;
    d->ShowCurrentScreen();
    if (!alive.Get()) return;
    // ShowCurrentScreen changes only flags, so the music and the cursor are set here, each only if
    // it differs from the saved state.
    SwitchMenuMusic(state.menuMusicOn != 0);
    if (GuiCursor::IsActive() != state.cursorActive) GuiCursor::SetActive(state.cursorActive);
}

bool GUI_RemakeInGame(void (*between)()) { return g_pDesktop && g_pDesktop->RemakeInGame(between); }

void GUI_JoinSelectedServer() {
    ClientSeamTrace("GUI_JoinSelectedServer");
    if (g_pServerBrowser) g_pServerBrowser->JoinSelected();
}

void GUI_ThinkServerList() {
    ClientSeamTrace("GUI_ThinkServerList");
    // Both the browser and its list may be missing, and then there is nothing to update.
    if (!g_pServerBrowser) return;
    if (ServerList* list = g_pServerBrowser->GetList()) list->Think();
}

