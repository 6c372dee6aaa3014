// The main menu, its page bar and folders, and the browser's mode buttons.
#include "clientshell/gui_mainmenu.h"

#include <algorithm>

#include "clientshell/draw_helper.h"
#include "clientshell/front_end_pages.h"
#include "clientshell/gui.h"
#include "clientshell/gui_about.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_dialog.h"
#include "clientshell/gui_letterbox.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_resources.h"
#include "clientshell/server_browser.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"

// Builds the front-end menu as a tree of widgets and runs the delayed change between its two
// pages. A click goes from a button to its bar, and the top bar hands the code on to the screen,
// whose OnCommand leaves the menu, opens a box or only records a pending page. Update later
// carries out that pending switch and keeps the browser's buttons in step with the browser. The
// widgets are held through WidgetWatch members, so the accessors can give null and their callers
// test for it. Positions come from g_GuiCanvas, which must be current before the screen or the top
// bar is laid out.
MainMenuScreen* g_pMainMenu = nullptr;

namespace {

constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
constexpr int32_t kBackspace = 8, kEnter = 13;
constexpr uint32_t kWhite = 0xffffffffu;

constexpr int32_t kIdsBack = 1801, kIdsGameModes = 1460, kIdsOptions = 1552;
constexpr int32_t kIdsSinglePlayer = 1596, kIdsMultiplayer = 1499, kIdsBrowser = 1500, kIdsHostGame = 1520;
// Indexed by button id, so the order must follow kInternet, kLan, kFilter, kAddServer.
constexpr int32_t kIdsBrowserButtons[BrowserButtonBar::kButtons] = {1522, 1524, 1507, 1542};

// MainMenuScreen::Layout tests the same 1024 limit for itself as narrow; the two must change
// together or the bar and the panel would be laid out for different sizes.
bool HighRes() { return g_GuiCanvas.screenWidth >= 1024; }

// The central panel's frame, drawn over its rect with the background.
class FramePanelWidget : public Widget {
public:
    FramePanelWidget(Widget* parent, uint32_t flags) : Widget(parent, flags, nullptr) {}
    void Draw(ScreenSurface, const Rect& r) override { DrawHelper::DrawFramedBox(r.x, r.y, r.w, r.h, true); }
};

// A page starts hidden: the folder shows the one selected. Only a page made
// visible is hidden, so that no other page hears of hiding (the browser saves
// the profile when hidden).
void AddHiddenPage(TabFolder* folder, Widget* page, int32_t caption, int32_t id) {
    if (page && (page->GetFlags() & WIDGET_VISIBLE)) page->SetFlags(0, WIDGET_VISIBLE);
    // The temporary StringText lives until the end of this statement, so the caption pointer is
    // good only during the AddPage call.
    folder->AddPage(page, StringText(caption).Get(), id);
}

}  // namespace

void MainMenuQuitAnswer(int32_t answer, void*) {
    if (answer == 0) g_pEngine->Shutdown();
}

// ---------------------------------------------------------------------------
// Folders

GameModeFolder::GameModeFolder(Widget* parent, uint32_t flags, const Rect* rect)
    : TabFolder(parent, -1, flags, 0, 0, rect) {
    AddHiddenPage(this, CreateSinglePlayerFolder(this), kIdsSinglePlayer, kSinglePlayer);
    AddHiddenPage(this, new MultiplayerFolder(this, 0, nullptr), kIdsMultiplayer, kMultiplayer);
}

MultiplayerFolder::MultiplayerFolder(Widget* parent, uint32_t flags, const Rect* rect)
    : TabFolder(parent, -1, flags, TABS_PUSH_BUTTONS, 16, rect) {
    SetBackgroundColour(0);
    AddHiddenPage(this, new ServerBrowser(this, nullptr), kIdsBrowser, kBrowser);
    AddHiddenPage(this, CreateHostGamePage(this), kIdsHostGame, kHostGame);
}

void MultiplayerFolder::OnFlagsChanged(uint32_t setBits, uint32_t) {
    if (setBits & WIDGET_VISIBLE) BringToFront();
}

// ---------------------------------------------------------------------------
// BrowserButtonBar

BrowserButtonBar::BrowserButtonBar(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    for (int32_t id = 0; id < kButtons; ++id) {
        // The button's id is also the code OnNotify switches on and the index of its caption.
        auto* button = new PushButton(this, id, kShown, nullptr, nullptr, nullptr);
        button->SetCaptionId(kIdsBrowserButtons[id]);
        m_Buttons[id].Set(button);
    }
}

PushButton* BrowserButtonBar::GetButton(int32_t id) const {
    return id >= 0 && id < kButtons ? static_cast<PushButton*>(m_Buttons[id].Get()) : nullptr;
}

// The widest button plus a 4 pixel margin on each side. Layout takes the same 8 pixels off again:
// a widest button of 100 gives 108 here and 100 for each button there.
int32_t BrowserButtonBar::GetPreferredWidth() {
    int32_t width = 0;
    for (int32_t id = 0; id < kButtons; ++id)
        if (PushButton* button = GetButton(id)) width = std::max(width, button->GetPreferredWidth());
    return width + 8;
}

// Takes every button to be as tall as the first, as Layout does. With a height of 20 this gives 4
// * 24 + 4 = 100: the buttons start at 4, 28, 52 and 76, and 4 pixels remain below the last.
int32_t BrowserButtonBar::GetPreferredHeight() {
    PushButton* first = GetButton(0);
    return kButtons * ((first ? first->GetPreferredHeight() : 0) + 4) + 4;
}

// The buttons in a column, 4 pixels apart.
void BrowserButtonBar::Layout(const Rect& rect) {
    PushButton* first = GetButton(0);
    const int32_t height = first ? first->GetPreferredHeight() : 0;
    int32_t y = rect.y + 4;
    // y moves on in the loop header, so a missing button leaves its slot empty and those below
    // keep their places.
    for (int32_t id = 0; id < kButtons; ++id, y += height + 4)
        if (PushButton* button = GetButton(id)) button->SetRect(Rect{rect.x + 4, y, std::max(0, rect.w - 8), height});
}

// Reads the browser's mode on each update instead of marking a button at the click, so the pressed
// button follows the mode however it came to change. Without a browser the mode is taken as -1.
void BrowserButtonBar::Update(const Rect&) {
    const int32_t mode = g_pServerBrowser ? g_pServerBrowser->GetMode() : -1;
    for (int32_t id : {kInternet, kLan}) {
        PushButton* button = GetButton(id);
        const bool current = mode == (id == kInternet ? ServerBrowser::kModeInternet : ServerBrowser::kModeLan);
        if (button && button->IsChecked() != current) button->SetChecked(current);
    }
}

int32_t BrowserButtonBar::OnNotify(int32_t code, intptr_t) {
    ServerBrowser* browser = g_pServerBrowser;
    // Without a browser there is nothing to act on, and every code counts as handled; with one, an
    // unknown code returns 0.
    if (!browser) return 1;
    switch (code) {
        case kInternet: browser->SetMode(ServerBrowser::kModeInternet); break;
        case kLan: browser->SetMode(ServerBrowser::kModeLan); break;
        case kFilter: browser->OpenFilterDialog(); break;
        case kAddServer: browser->OpenAddServerDialog(); break;
        default: return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// MainMenuBar

MainMenuBar::MainMenuBar(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    // The value is both the index into m_Radios and the code sent to the menu. The back button
    // stays out of kRadioGroup, as it is an action and not a page to be chosen between. Game modes
    // starts checked to agree with the page the screen's constructor asks for.
    const struct {
        int32_t value, group, caption;
        bool checked;
    } radios[3] = {{MAINMENU_TITLE, -1, kIdsBack, false},
                   {MAINMENU_GAME_MODES, kRadioGroup, kIdsGameModes, true},
                   {MAINMENU_OPTIONS, kRadioGroup, kIdsOptions, false}};
    for (const auto& r : radios) {
        const StringText caption(r.caption);
        auto* radio = new ImageRadioButton(this, kShown, nullptr, r.value, r.group, caption.Get());
        radio->SetImageSet(0);
        if (r.checked) radio->SetChecked(true);
        m_Radios[r.value].Set(radio);
    }
    auto* about = new MenuButton(this, kShown, nullptr, MAINMENU_ABOUT, nullptr, -1);
    about->SetStyle(5);
    m_About.Set(about);
    auto* quit = new MenuButton(this, kShown, nullptr, MAINMENU_QUIT, nullptr, -1);
    quit->SetStyle(4);
    m_Quit.Set(quit);
}

ImageRadioButton* MainMenuBar::GetRadio(int32_t value) const {
    return value >= 0 && value < 3 ? static_cast<ImageRadioButton*>(m_Radios[value].Get()) : nullptr;
}
MenuButton* MainMenuBar::GetAboutButton() const { return static_cast<MenuButton*>(m_About.Get()); }
MenuButton* MainMenuBar::GetQuitButton() const { return static_cast<MenuButton*>(m_Quit.Get()); }

int32_t MainMenuBar::OnNotify(int32_t code, intptr_t) {
    // The range test relies on the order of MainMenuCommand. MAINMENU_ABOUT_CLOSED lies outside it
    // because the about box is a child of the screen and does not report through this bar.
    if (code < MAINMENU_TITLE || code > MAINMENU_ABOUT) return 0;
    NotifyParent(code, 0);
    return 1;
}

void MainMenuBar::OnShow() {
    // The back button belongs to no shared group, so choosing a page would not release it; it is
    // released here each time the bar shows again.
    if (ImageRadioButton* back = GetRadio(MAINMENU_TITLE)) back->SetChecked(false);
}

void MainMenuBar::Draw(ScreenSurface, const Rect&) {
    const int32_t s = g_GuiCanvas.screenWidth;
    // The middle of the strip, which the screen makes 3/20 of the canvas high: a height of 600
    // gives a strip of 90 and a centre of 45. Layout repeats this formula, so the pictures and the
    // buttons stay in line only if both are changed.
    const int32_t centreY = g_GuiCanvas.top + g_GuiCanvas.height * 3 / 40;
    const Subtexture& left = GetSubtexture(SUB_NAVBAR_LEFT);
    const Subtexture& right = GetSubtexture(SUB_NAVBAR_RIGHT);
    DrawHelper::DrawSubtexture(left, 0, kWhite, s / 2 - left.w, centreY - left.h / 2);
    // The left picture ends at the screen's middle and the right one starts a pixel before it, so
    // they overlap by one pixel and leave no seam.
    DrawHelper::DrawSubtexture(right, 0, kWhite, s / 2 - 1, centreY - right.h / 2);
}

void MainMenuBar::Layout(const Rect&) {
    const bool hi = HighRes();
    const int32_t s = g_GuiCanvas.screenWidth;
    const int32_t centreY = g_GuiCanvas.top + g_GuiCanvas.height * 3 / 40;
    const Subtexture& picture = GetSubtexture(SUB_LGBN_NORMAL);
    const int32_t w = picture.w, h = picture.h, gap = hi ? 12 : 6;
    // The three radios are spread about the screen's middle. At a screen width of 800 with
    // pictures 100 wide, middle is 400 - 50 + 1 = 351 and the gap 6, so they start at 245, 351 and
    // 457.
    const int32_t middle = s / 2 - w / 2 + (hi ? 2 : 1);
    const int32_t top = centreY - (hi ? 2 : 1) - h / 2;
    const int32_t lefts[3] = {middle - gap - w, middle, middle + w + gap};
    for (int32_t value = 0; value < 3; ++value)
        if (ImageRadioButton* radio = GetRadio(value)) radio->SetRect(Rect{lefts[value], top, w, h});
    // The two outer buttons are placed about the canvas centre instead of the screen's: about ends
    // offset pixels to its left, and quit begins offset pixels to its right.
    const int32_t canvasCentre = g_GuiCanvas.left + g_GuiCanvas.width / 2;
    const int32_t offset = hi ? 258 : 160;
    MenuButton* about = GetAboutButton();
    // Without the about button there is no size to copy, so the quit button keeps its old rect
    // too.
    if (!about) return;
    // The go button sizes itself from its picture; the quit button takes its size.
    const int32_t bw = about->GetRect().w, bh = about->GetRect().h;
    const int32_t buttonTop = centreY - bh / 2 - (hi ? 1 : 0);
    about->SetRect(Rect{canvasCentre - offset - bw, buttonTop, bw, bh});
    if (MenuButton* quit = GetQuitButton()) quit->SetRect(Rect{canvasCentre + offset, buttonTop, bw, bh});
}

// ---------------------------------------------------------------------------
// MainMenuScreen

// The letterbox first and the frame before the pages, so each draws under
// what lies on it.
MainMenuScreen::MainMenuScreen(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {
    // Set before the children are made, so code that runs while they are built already finds the
    // menu, though its members may still be empty.
    g_pMainMenu = this;
    m_Letterbox.Set(new LetterboxOverlay(this, kShown));
    m_FramePanel.Set(new FramePanelWidget(this, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT));
    // The command codes 1 and 2 serve directly as page indices; slot 0 stays empty.
    m_Pages[1].Set(new GameModeFolder(this, 0, nullptr));
    Widget* options = CreateOptionsScreen(this);
    // CreateOptionsScreen may return a page already shown, or null. It is hidden here because
    // showing a page is left to the switch in Update.
    if (options && (options->GetFlags() & kShown)) options->SetFlags(0, kShown);
    m_Pages[2].Set(options);
    m_BrowserBar.Set(new BrowserButtonBar(this, 0, nullptr));
    m_MenuBar.Set(new MainMenuBar(this, kShown, nullptr));
    // The first page comes up through the same delayed switch as later ones. Until then
    // m_CurrentPage is -1, for which GetPage gives null, so there is no old page to hide.
    OnCommand(MAINMENU_GAME_MODES, 0);
    // Layout does not use the rect's values; a null rect only means that nothing is laid out yet.
    if (rect) Layout(*rect);
}

MainMenuScreen::~MainMenuScreen() {
    // Cleared only if it still points here, so that destroying an old menu does not unhook a newer
    // one.
    if (g_pMainMenu == this) g_pMainMenu = nullptr;
}

Widget* MainMenuScreen::GetPage(int32_t page) const {
    return page >= 1 && page <= kPages ? m_Pages[page].Get() : nullptr;
}
GameModeFolder* MainMenuScreen::GetGameModes() const { return static_cast<GameModeFolder*>(m_Pages[1].Get()); }
MultiplayerFolder* MainMenuScreen::GetMultiplayer() const {
    GameModeFolder* modes = GetGameModes();
    // The cast relies on GameModeFolder adding a MultiplayerFolder under the id kMultiplayer.
    return modes ? static_cast<MultiplayerFolder*>(modes->GetPage(GameModeFolder::kMultiplayer)) : nullptr;
}
BrowserButtonBar* MainMenuScreen::GetBrowserBar() const { return static_cast<BrowserButtonBar*>(m_BrowserBar.Get()); }
MainMenuBar* MainMenuScreen::GetMenuBar() const { return static_cast<MainMenuBar*>(m_MenuBar.Get()); }
AboutDialog* MainMenuScreen::GetAboutDialog() const { return static_cast<AboutDialog*>(m_AboutDialog.Get()); }

int32_t MainMenuScreen::OnCommand(int32_t code, intptr_t) {
    switch (code) {
        case MAINMENU_TITLE:
            GUI_SetScreen(kScreenTitle);
            GUI_ShowFrontEnd();
            return 1;
        case MAINMENU_GAME_MODES:
        case MAINMENU_OPTIONS:
            // A second request within the delay replaces the first.
            m_PendingPage = code;
            // The page to hide is the one really showing, not an earlier request. With page 1 up,
            // options chosen at 10.0 and game modes at 10.1 leave both previous and pending at 1,
            // so page 1 stays up and the switch falls due after 10.3.
            m_PreviousPage = m_CurrentPage;
            m_SwitchTime = g_pEngine->GetTime();
            m_SwitchPending = 1;
            return 1;
        case MAINMENU_QUIT: GUI_YesNoBox(&MainMenuQuitAnswer, nullptr); return 1;
        case MAINMENU_ABOUT: {
            // One about box at a time: a further request while it exists is taken but does
            // nothing.
            if (GetAboutDialog()) return 1;
            const GuiCanvas& c = g_GuiCanvas;
            // Centred on the canvas, 3/4 of its width and 7/12 of its height. A canvas of 800 by
            // 600 at the origin gives x 100, y 125, width 600 and height 350.
            const Rect box{c.left + c.width / 2 - 3 * c.width / 8, c.top + c.height / 2 - 7 * c.height / 24,
                           c.width * 3 / 4, c.height * 7 / 12};
            auto* dialog = new AboutDialog(this, MAINMENU_ABOUT_CLOSED, &box);
            m_AboutDialog.Set(dialog);
            dialog->Open();
            return 1;
        }
        case MAINMENU_ABOUT_CLOSED: {
            AboutDialog* dialog = GetAboutDialog();
            // The watch is emptied before the delete, so GetAboutDialog already gives null while
            // the dialog is being destroyed. If it was empty, deleting null does nothing.
            m_AboutDialog.Set(nullptr);
            delete dialog;
            return 1;
        }
        default: return 0;
    }
}

void MainMenuScreen::Update(const Rect&) {
    // Changing flags runs the widgets' own handlers, which may destroy this menu. The watch is
    // asked after each change, before any member is touched again.
    WidgetWatch alive(this);
    if (m_SwitchPending && g_pEngine->GetTime() > m_SwitchTime + kSwitchDelay) {
        // When the shown page was chosen again it is not hidden first, which would run its hide
        // handling for nothing.
        if (Widget* previous = GetPage(m_PreviousPage); previous && m_PreviousPage != m_PendingPage)
            previous->SetFlags(0, kShown);
        if (!alive.Get()) return;
        if (Widget* pending = GetPage(m_PendingPage)) pending->SetFlags(kShown, 0);
        if (!alive.Get()) return;
        // Set only once the page is up: until then GetCurrentPage still gives the old page and
        // GetPendingPage the coming one.
        m_CurrentPage = m_PendingPage;
        m_SwitchPending = 0;
    }
    // The browser's buttons show with the browser.
    if (BrowserButtonBar* bar = GetBrowserBar()) {
        const bool browsing = g_pServerBrowser && g_pServerBrowser->IsVisible();
        // The flags are touched only when they differ, so the bar's flag handling does not run on
        // every update.
        if (((bar->GetFlags() & WIDGET_VISIBLE) != 0) != browsing) bar->SetFlags(browsing ? kShown : 0, browsing ? 0 : kShown);
    }
}

// The repeats of a key held since the title screen are taken but do
// nothing: Enter held to reach the menu would go on into the game.
int32_t MainMenuScreen::OnKeyDown(int32_t virtualKey) {
    if (virtualKey == kEnter) {
        // Without a game to return to, Enter is left unhandled, repeats included, since this test
        // comes before the one for repeats.
        if (!g_pEngine->IsConnected()) return 0;
        if (WidgetManager::IsKeyRepeat()) return 1;
        GUI_ShowInGame();
        return 1;
    }
    if (virtualKey == kBackspace) {
        if (WidgetManager::IsKeyRepeat()) return 1;
        GUI_SetScreen(kScreenTitle);
        return 1;
    }
    return 0;
}

void MainMenuScreen::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    if (setBits & WIDGET_VISIBLE) {
        GuiCursor::SetActive(true);
    } else if (clearedBits & WIDGET_VISIBLE) {
        GuiCursor::SetActive(false);
        CloseOpenDialogs();
    }
}

namespace {
// CloseOpenDialogs treats a modal that is no Dialog as a PopupMenu without a further check, so a
// third kind added here needs its own branch there.
bool IsModal(Widget* widget) { return dynamic_cast<Dialog*>(widget) || dynamic_cast<PopupMenu*>(widget); }

// The first open dialog or pop-up menu below the widget.
Widget* FirstOpenModal(Widget* widget) {
    // Depth first, in sibling order; a hidden child is passed over with all that lies below it.
    // The flag of the starting widget is not tested, so the search also works from the menu once
    // it is hidden.
    for (Widget* child = widget->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (!(child->GetFlags() & WIDGET_VISIBLE)) continue;
        if (IsModal(child)) return child;
        if (Widget* inner = FirstOpenModal(child)) return inner;
    }
    return nullptr;
}

// The top-most open one first: a dialog opened over another gives the default
// focus back to the one below as it closes, so closing the lower one first
// would leave that closed dialog as the default focus.
Widget* FindOpenModal(Widget* menu) {
    WidgetManager* manager = WidgetManager::Get();
    Widget* top = manager ? manager->GetDefaultFocus() : nullptr;
    // The default focus counts only if it is an open modal with this menu among its parents; a
    // dialog belonging to another screen is left alone. Otherwise the search goes through the
    // tree.
    if (top && IsModal(top) && (top->GetFlags() & WIDGET_VISIBLE))
        for (Widget* above = top->GetParent(); above; above = above->GetParent())
            if (above == menu) return top;
    return FirstOpenModal(menu);
}
}  // namespace

// A dialog or pop-up menu left open in the hidden menu would keep the focus,
// the default focus (and a menu the mouse capture), so the game's screens took
// no keys or clicks: the menu's dialogs (the about box, the browser's and the
// host page's) close as cancelled and its pop-up menus choose nothing.
void MainMenuScreen::CloseOpenDialogs() {
    WidgetWatch alive(this);
    // Each pass searches afresh, since a close may change the tree or destroy the menu. The limit
    // of 8 ends the loop even if a modal stays visible after being closed.
    for (int32_t pass = 0; pass < 8 && alive.Get(); ++pass) {
        Widget* modal = FindOpenModal(this);
        if (!modal) return;
        if (auto* dialog = dynamic_cast<Dialog*>(modal))
            dialog->Close(1);
        else
            static_cast<PopupMenu*>(modal)->Close();
    }
}

// The engine's full-screen 2-D state; the children draw the rest.
void MainMenuScreen::Draw(ScreenSurface, const Rect&) { g_pEngine->StartLoadingScreen(nullptr, 3, nullptr); }

// Places the parts from the canvas. With screen and canvas of 800 by 600 at the origin, the panel
// is 488 by 336 at (156, 132), and the pages lie 4 pixels inside it, 480 by 328 at (160, 136).
void MainMenuScreen::Layout(const Rect&) {
    const GuiCanvas& c = g_GuiCanvas;
    const bool narrow = c.screenWidth < 1024;
    const int32_t w = narrow ? 488 : 780;
    const int32_t h = static_cast<int32_t>(static_cast<float>(c.height) * 0.56f);
    m_PanelRect = Rect{c.left + (c.width - w) / 2, c.top + (c.height - h) / 2, w, h};
    if (Widget* frame = m_FramePanel.Get()) frame->SetRect(m_PanelRect);
    if (Widget* bar = GetMenuBar()) bar->SetRect(Rect{c.left, c.top, c.width, c.height * 3 / 20});
    const Rect inner{m_PanelRect.x + 4, m_PanelRect.y + 4, m_PanelRect.w - 8, m_PanelRect.h - 8};
    // Hidden pages are sized as well, so a switch needs no new layout.
    for (int32_t page = 1; page <= kPages; ++page)
        if (Widget* widget = GetPage(page)) widget->SetRect(inner);
    if (BrowserButtonBar* bar = GetBrowserBar()) {
        // The bar's right edge lies slightly over the panel's left one. For a narrow panel at x
        // 156 it is 158: a bar that wants 120 starts at 38, and one that wants 200 is cut to 158
        // and starts at 0.
        const int32_t right = m_PanelRect.x + (narrow ? 2 : 11);
        // Kept on the screen beside a panel that leaves little room.
        const int32_t bw = std::min(bar->GetPreferredWidth(), std::max(0, right)),
                      bh = bar->GetPreferredHeight();
        bar->SetRect(Rect{right - bw, m_PanelRect.y + (m_PanelRect.h - bh) / 2, bw, bh});
    }
}
