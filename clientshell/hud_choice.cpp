/*
 * Runs two kinds of numbered HUD choice: a pop-up whose digit keys report an item index to a
 * callback, and centred menus that also take clicks through the GUI cursor. The pop-up masks the
 * digit key commands while it is open, and the centred menus need those commands, so a centred
 * menu that becomes visible first closes an open pop-up with -1. In the centred menus a change of
 * the visible flag drives cursor, focus and the OnOpened and OnClosed hooks, so Hide is enough to
 * give everything back. Number commands and button clicks both end in Choose, which sends the
 * server one message. The specialty is announced at once, the team when the server grants it.
 */
#include "clientshell/hud_choice.h"

#include <cstdio>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud.h"
#include "clientshell/hud_element.h"
#include "clientshell/player_client.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/text_clean.h"

// These three are set by the constructors and cleared by the destructors, so they are null before
// the HUD widgets exist and after they are gone.
ChoicePopup* g_pChoicePopup = nullptr;
HudNumberedList* g_pSpecialtyMenu = nullptr;
HudNumberedMenu* g_pTeamMenu = nullptr;

namespace {

constexpr int32_t kCancelCommand = 53;
// First of a consecutive run of commands: 25 picks the first item, 26 the second, and so on up to
// the menu's item count.
constexpr int32_t kSelect1Command = 25;
constexpr uint32_t kPanelFill = 0xb4054f85u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kGreen = 0x00ff00u;
constexpr int32_t kPanelWidth = 320;
// First of six consecutive string ids, one per specialty: index 2 reads its name from 2361.
constexpr int32_t kSpecialtyNameId = 2359;
constexpr int32_t kSpecialtyChosenId = 1979;
constexpr int32_t kTeamChosenId = 2624;

// Without a font, heights and widths come out as 0, so layout can still run.
int32_t BodyHeight() { return g_pBodyFont ? g_pBodyFont->GetHeight() : 0; }
int32_t TextWidth(const char* text) { return g_pBodyFont && text ? g_pBodyFont->GetTextWidth(text) : 0; }

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

// An engine string's text copied out (empty when the id has none); the handle is freed at once.
void LoadText(int32_t id, char* out, size_t size) {
    StringHandle handle = g_pEngine->LoadStringId(id);
    // The copy has to come before the handle is freed, because the text is read through the
    // handle.
    UTIL_CopyText(out, size, handle ? g_pEngine->GetHStringText(handle) : "");
    if (handle) g_pEngine->FreeHString(handle);
}

// A string filled with a name, printed on the console and shown as a green chat line.
void AnnounceChoice(int32_t id, const char* name) {
    StringHandle handle = g_pEngine->LoadStringId(id, name);
    if (!handle) return;
    HUD_PostLine(g_pEngine->GetHStringText(handle), kGreen);
    g_pEngine->FreeHString(handle);
}

void SendDword(uint8_t id, int32_t value) {
    EngineMessage* message = g_pEngine->StartMessage(id);
    if (!message) return;
    message->WriteDWord(static_cast<uint32_t>(value));
    g_pEngine->SendMessage(message);
}

// The click id is the code the owning menu's OnNotify tests, so each menu numbers its items and
// its close button without overlap.
TextButton* NewItemButton(Widget* parent, int32_t clickId) {
    auto* button = new TextButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, clickId, nullptr, -1);
    button->SetFillColours(0, 0, 0);
    button->SetBorderColours(0, kWhite, kWhite);
    button->SetTextColours(kWhite, kWhite, kWhite);
    return button;
}

TextButton* NewCloseButton(Widget* parent, int32_t clickId) {
    auto* button = new TextButton(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, clickId, "X", -1);
    button->SetTextColours(kBlack, kBlack, kBlack);
    return button;
}

// Visible and enabled change together, so a hidden button is disabled as well.
void ShowItem(Widget* item, bool on) {
    if (on) item->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
    else item->SetFlags(0, WIDGET_VISIBLE | WIDGET_ENABLED);
}

}  // namespace

// ---------------------------------------------------------------------------
// The choice pop-up

ChoicePopup::ChoicePopup(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT, nullptr) { g_pChoicePopup = this; }

// Destroyed with a menu open: the digit keys are not left masked.
ChoicePopup::~ChoicePopup() {
    // The pointer is cleared only if it still names this object; a pop-up created later keeps its
    // registration.
    if (g_pChoicePopup == this) g_pChoicePopup = nullptr;
    if (m_Menu && g_pClientShell) g_pClientShell->UnmaskDigitKeyCommandsLater();
}

// Both refusals come before the loop that closes the old menu, so a rejected call leaves an open
// menu as it was. A null menu or one with more than nine items returns 0, the same as success. The
// menu is kept by pointer and must outlive its time on screen.
int32_t ChoicePopup::Open(ChoiceMenu* menu, ChoiceCallback callback, void* userData) {
    if (PlayerClient::IsGuiCursorActive()) return 1;
    if (!menu || menu->count > 9) return 0;
    // A callback told -1 may open a menu of its own: that one is closed too.
    while (m_Menu) Close(-1);
    m_Menu = menu;
    m_Callback = callback;
    m_UserData = userData;
    if (g_pClientShell) g_pClientShell->MaskDigitKeyCommands();
    // Layout sizes the panel from m_Menu, so the menu is stored before the rect is set again.
    SetRect(GetRect());
    BringToFront();
    Show();
    return 0;
}

int32_t ChoicePopup::Close(int32_t choice) {
    if (!m_Menu) return 0;
    Hide();
    if (g_pClientShell) g_pClientShell->UnmaskDigitKeyCommandsLater();
    // The menu, callback and user data are copied out and the members cleared before the callback
    // runs. The callback may then open another menu: Open finds nothing left to close, and nothing
    // here overwrites the new menu afterwards.
    ChoiceMenu* menu = m_Menu;
    const ChoiceCallback callback = m_Callback;
    void* userData = m_UserData;
    m_Menu = nullptr;
    m_Callback = nullptr;
    m_UserData = nullptr;
    return callback ? callback(userData, menu, choice) : 0;
}

int32_t ChoicePopup::OnCommandOn(int32_t command) {
    if (!m_Menu || command != kCancelCommand) return 0;
    Close(-1);
    return 1;
}

// A digit held down repeats: the repeats choose nothing (the menu its first
// press opened would take them as a choice of its own).
int32_t ChoicePopup::OnKeyDown(int32_t key) {
    // With three items, '3' gives index 2 and is consumed, while '4' gives 3, fails the count test
    // and is returned as unhandled.
    if (!m_Menu || key < '1' || key > '9' || key - '1' >= m_Menu->count) return 0;
    if (WidgetManager::IsKeyRepeat()) return 1;
    Close(key - '1');
    return 1;
}

// The widest of the title, a floor of 220/1024 of the canvas width, and each item including its
// digit column.
int32_t ChoicePopup::MeasureWidth() const {
    if (!m_Menu) return 0;
    int32_t width = TextWidth(m_Menu->title);
    const int32_t least = g_GuiCanvas.width * 220 / 1024;
    if (least > width) width = least;
    for (int32_t i = 0; i < m_Menu->count; ++i) {
        const int32_t item = TextWidth(m_Menu->items[i]) + m_DigitW;
        if (item > width) width = item;
    }
    return width;
}

void ChoicePopup::Layout(const Rect& rect) {
    const int32_t cw = g_GuiCanvas.width, ch = g_GuiCanvas.height, f = BodyHeight();
    const int32_t mx = cw * 6 / 1024, my = ch * 6 / 768;
    // Set before MeasureWidth is called, which adds the digit column to each item's width.
    m_DigitW = cw * 26 / 1024;
    m_TextW = MeasureWidth();
    // One line for the title, half a line of gap and one line per item. On a 1024x768 canvas with
    // a 16-high font and three items this is 16 * 4 + 8 = 72. The panel is then 84 high and starts
    // 90 above the rect's bottom edge, which leaves 6 free below it.
    m_TextH = m_Menu ? f * (m_Menu->count + 1) + f / 2 : 0;
    m_Panel.w = m_TextW + 2 * mx;
    m_Panel.h = m_TextH + 2 * my;
    m_Panel.x = rect.x + cw * 120 / 1024;
    m_TextY = rect.y + rect.h - m_TextH - 2 * my;
    m_Panel.y = m_TextY - my;
    m_TextX = m_Panel.x + mx;
}

void ChoicePopup::Draw(ScreenSurface, const Rect&) {
    if (!m_Menu) return;
    // The texts are not ours: a vote's notice rewritten while its question is
    // up would stand out of a panel measured for the old one.
    if (MeasureWidth() != m_TextW) Layout(GetRect());
    const int32_t f = BodyHeight();
    DrawHelper::FillRectSolid(m_Panel.x, m_Panel.y, m_Panel.w, m_Panel.h, kPanelFill);
    DrawHelper::DrawText(g_pBodyFont, m_Menu->title ? m_Menu->title : "", m_TextX, m_TextY, m_TextW, f, kWhite, 0);
    int32_t y = m_TextY + f + f / 2;
    // Open checked the count once, but the menu still belongs to the caller. The bound of nine
    // keeps the read inside items and the label a single digit.
    for (int32_t i = 0; i < m_Menu->count && i < 9; ++i, y += f) {
        const char label[3] = {static_cast<char>('1' + i), '.', '\0'};
        DrawHelper::DrawText(g_pBodyFont, label, m_TextX, y, m_DigitW, f, kWhite, 0);
        const char* item = m_Menu->items[i];
        DrawHelper::DrawText(g_pBodyFont, item ? item : "", m_TextX + m_DigitW, y, m_TextW - m_DigitW, f, kWhite, 0);
    }
}

// ---------------------------------------------------------------------------
// The centred menus

HudSelectionMenu::HudSelectionMenu(Widget* parent, int32_t panelHeight, int32_t captionId, int32_t itemCount)
    : Widget(parent, WIDGET_ENABLED, nullptr), m_PanelHeight(panelHeight), m_CaptionId(captionId),
      m_ItemCount(itemCount) {}

HudSelectionMenu::~HudSelectionMenu() {
    // Derived hooks can no longer be reached from a base destructor, so the cursor is given back
    // here directly and OnClosed does not run.
    if (m_Shown) GuiCursor::SetActive(false);
}

int32_t HudSelectionMenu::OnCommandOn(int32_t command) {
    if (!IsVisible()) return 0;
    // The six specialties answer to commands 25-30 and the four teams to 25-28; command 27 is
    // index 2 in either. Other commands, except cancel, are left unhandled.
    if (command >= kSelect1Command && command < kSelect1Command + m_ItemCount) {
        Choose(command - kSelect1Command);
        return 1;
    }
    if (command != kCancelCommand) return 0;
    Hide();
    return 1;
}

// Centred on the screen size: a screen 1024 wide puts the 320 panel at 352.
int32_t HudSelectionMenu::OriginX() const { return (g_GuiCanvas.screenWidth - kPanelWidth) / 2; }
int32_t HudSelectionMenu::OriginY() const { return (g_GuiCanvas.screenHeight - m_PanelHeight) / 2; }

void HudSelectionMenu::OnFlagsChanged(uint32_t, uint32_t) {
    const bool visible = (GetFlags() & WIDGET_VISIBLE) != 0;
    // Flag changes that leave visibility alone stop here, so the open and close steps run once per
    // transition.
    if (visible == m_Shown) return;
    m_Shown = visible;
    WidgetManager* manager = WidgetManager::Get();
    if (visible) {
        // A numbered menu left up would keep the digit keys, masking the
        // commands that choose here: it ends without a choice.
        if (g_pChoicePopup && g_pChoicePopup->GetMenu()) g_pChoicePopup->Close(-1);
        // Nothing is taken when there is no local player or something else already has the GUI
        // cursor on; OnOpened is told which case it is.
        const bool take = LocalPlayer() && !PlayerClient::IsGuiCursorActive();
        if (take) {
            GuiCursor::SetActive(true);
            // The old focus is saved before this menu replaces it, so that closing can restore it.
            m_SavedFocus.Set(manager ? manager->GetFocus() : nullptr);
            if (manager) manager->SetFocus(this);
            GuiCursor::SetPosition(g_GuiCanvas.screenWidth / 2, g_GuiCanvas.screenHeight / 2);
        }
        OnOpened(take);
    } else {
        // The defusal kit taken in hand while the menu was up keeps the cursor.
        const bool hudWants = g_pPlayerHud && g_pPlayerHud->IsVisible() && g_pPlayerHud->GetCursorMode();
        if (!hudWants) GuiCursor::SetActive(false);
        if (manager) manager->SetFocus(m_SavedFocus.Get());
        m_SavedFocus.Set(nullptr);
        OnClosed();
    }
}

void HudSelectionMenu::Draw(ScreenSurface, const Rect&) {
    // Loaded at the first draw and kept. A separate flag marks it done, so a string that comes
    // back empty is not looked up again every frame.
    if (!m_CaptionLoaded) {
        LoadText(m_CaptionId, m_Caption, sizeof(m_Caption));
        m_CaptionLoaded = true;
    }
    const int32_t x = OriginX(), y = OriginY();
    DrawHelper::BeginDraw2D();
    DrawHelper::DrawFramedBox(x, y, kPanelWidth, m_PanelHeight, true);
    if (TextureHandle bar = GetGuiTexture(GUITEX_SCOREBOARD_NAMEBAR)) {
        uint32_t w = 0, h = 0;
        // The bar is drawn at its texture's own size, so it is skipped when the dimensions can't
        // be read.
        if (g_pEngine->Texture() && g_pEngine->Texture()->GetTextureDims(bar, &w, &h) == RESULT_OK) {
            const int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
            DrawHelper::DrawTexture(bar, x + kPanelWidth / 2 - width / 2, y - 10, width, height, 0, kWhite);
        }
    }
    DrawHelper::DrawText(g_pTitleFont, m_Caption, x, y - 12, kPanelWidth, m_PanelHeight, kWhite, TEXT_CENTER);
}

// ---------------------------------------------------------------------------
// The specialty menu

HudNumberedList::HudNumberedList(Widget* parent) : HudSelectionMenu(parent, 320, 1777, kItems) {
    for (int32_t i = 0; i < kItems; ++i) {
        char name[128];
        LoadText(kSpecialtyNameId + i, name, sizeof(name));
        char caption[160];
        std::snprintf(caption, sizeof(caption), "%i. %s", i + 1, name);
        m_Items[i] = NewItemButton(this, i);
        m_Items[i]->SetText(caption);
    }
    // The items use click ids 0-5, so the close button takes the next one, 6.
    m_Close = NewCloseButton(this, kItems);
    g_pSpecialtyMenu = this;
}

HudNumberedList::~HudNumberedList() {
    if (g_pSpecialtyMenu == this) g_pSpecialtyMenu = nullptr;
    // The base destructor does not call OnClosed, so the crosshair is restored here.
    if (IsShown()) CrosshairVisible = 1;
}

void HudNumberedList::Layout(const Rect&) {
    const int32_t x = OriginX(), y = OriginY();
    // Six rows 48 apart and 44 high end at y + 316, just inside the 320-high panel. Another item
    // or a taller row needs a higher panel.
    for (int32_t i = 0; i < kItems; ++i) m_Items[i]->SetRect(Rect{x + 8, y + 32 + 48 * i, 304, 44});
    m_Close->SetRect(Rect{x + 280, y + 8, 24, 24});
}

void HudNumberedList::OnShow() {
    for (TextButton* item : m_Items) item->Show();
}

void HudNumberedList::OnOpened(bool tookCursor) {
    if (tookCursor) CrosshairVisible = 0;
}

// The crosshair comes back only where the HUD draws one: not with the HUD off,
// nor when the player died or began spectating while choosing.
void HudNumberedList::OnClosed() { CrosshairVisible = !g_pPlayerHud || g_pPlayerHud->GetMode() == HUD_MODE_NORMAL; }

int32_t HudNumberedList::OnNotify(int32_t code, intptr_t) {
    if (code >= 0 && code < kItems) {
        Choose(code);
        return 1;
    }
    if (code != kItems) return 0;
    Hide();
    return 1;
}

void HudNumberedList::Choose(int32_t specialty) {
    // Hiding comes first, so the cursor and focus are given back even when nothing is sent below.
    Hide();
    if (!LocalPlayer() || specialty < 0 || specialty >= kItems) return;
    SendDword(MID_CLIENT_STATE, specialty);
    // The server now takes this one up: a grant the menu holds is out of date.
    if (g_pInGameMenu) g_pInGameMenu->ForgetSpecialtyGrant();
    // The name is loaded again because the button's caption carries its number in front.
    char name[128];
    LoadText(kSpecialtyNameId + specialty, name, sizeof(name));
    AnnounceChoice(kSpecialtyChosenId, name);
}

// ---------------------------------------------------------------------------
// The team menu

HudNumberedMenu::HudNumberedMenu(Widget* parent) : HudSelectionMenu(parent, 240, 1779, kItems) {
    // Here id 0 is the close button and the items are 1-4, the reverse of the specialty menu. The
    // captions stay unset until OnOpened, since the teams depend on the world.
    for (int32_t i = 0; i < kItems; ++i) m_Items[i] = NewItemButton(this, i + 1);
    m_Close = NewCloseButton(this, 0);
    g_pTeamMenu = this;
}

HudNumberedMenu::~HudNumberedMenu() {
    if (g_pTeamMenu == this) g_pTeamMenu = nullptr;
}

void HudNumberedMenu::Layout(const Rect&) {
    const int32_t x = OriginX(), y = OriginY();
    for (int32_t i = 0; i < kItems; ++i) m_Items[i]->SetRect(Rect{x + 8, y + 32 + 40 * i, 304, 36});
    m_Close->SetRect(Rect{x + 280, y + 8, 24, 24});
}

void HudNumberedMenu::OnOpened(bool) {
    for (int32_t i = 0; i < kItems; ++i) {
        // Looked up at each opening. The number is the team index plus one even when a team is
        // missing: without team 1 the buttons read 1, 3 and 4, which still match the number
        // commands.
        const ClientTeam* team = g_ClientTeamManager.FindTeam(i);
        ShowItem(m_Items[i], team != nullptr);
        if (!team) continue;
        char caption[160];
        std::snprintf(caption, sizeof(caption), "%d. %s", i + 1, g_pEngine->GetHStringText(team->GetDisplayName()));
        m_Items[i]->SetText(caption);
    }
}

void HudNumberedMenu::OnClosed() {
    for (TextButton* item : m_Items) ShowItem(item, false);
}

int32_t HudNumberedMenu::OnNotify(int32_t code, intptr_t) {
    if (code >= 1 && code <= kItems) {
        Choose(code - 1);
        return 1;
    }
    if (code != 0) return 0;
    Hide();
    return 1;
}

// A team the world does not have leaves the menu up; one's own team sends nothing.
// The server may refuse the move (a full team, the forced balance): the
// player is told he joins when it is granted.
void HudNumberedMenu::Choose(int32_t teamId) {
    const ClientTeam* team = g_ClientTeamManager.FindTeam(teamId);
    if (!team) return;
    Hide();
    PlayerClient* player = LocalPlayer();
    if (!player || player->GetTeam() == teamId) return;
    SendDword(MID_TEAM_CHANGE, teamId);
    // A single request is remembered; asking again before the answer replaces it.
    m_AskedTeam = teamId;
}

// The pending request is cleared before the answer is judged, so a refusal or an answer for
// another team ends it too. If team 2 was asked for and the answer is 0, a later grant of team 2
// prints nothing here.
void HudNumberedMenu::OnTeamAnswer(int32_t answer, int32_t teamId) {
    const int32_t asked = m_AskedTeam;
    m_AskedTeam = -1;
    if (asked < 0 || answer <= 0 || teamId != asked) return;
    if (const ClientTeam* team = g_ClientTeamManager.FindTeam(teamId))
        AnnounceChoice(kTeamChosenId, g_pEngine->GetHStringText(team->GetDisplayName()));
}
