/*
 * Draws and runs a numbered menu whose rows depend on whether the engine is connected and whether
 * the front end is showing. OnLoadData turns that state into a table of text and action pairs,
 * Layout measures it, and Draw and RowAt share the resulting geometry. Digit keys and mouse
 * releases both end in Choose, which closes the menu before it runs the row's static action.
 * Update compares the live state with the stored one and rebuilds the table when they differ.
 */
#include "clientshell/gui_escape_menu.h"

#include <algorithm>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/seam_trace.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"

namespace {

constexpr const char* kSource = "gui_escapemenu";
constexpr const char* kOwner = "menu";
constexpr int32_t kIdsTitle = 1457;
constexpr int32_t kIdsResume = 1760, kIdsMainMenu = 1758, kIdsDisconnect = 1757, kIdsQuit = 1759;
constexpr uint32_t kHoverColour = 0xff00ff00u, kRowColour = 0xffffffffu;

StringHandle Load(int32_t id) { return g_pEngine ? g_pEngine->LoadStringId(id) : nullptr; }

bool Connected() { return g_pEngine && g_pEngine->IsConnected(); }

bool SmallScreen() { return g_GuiCanvas.screenWidth < 1024; }

int32_t TitleHeight() { return g_pTitleFont ? g_pTitleFont->GetHeight() : 0; }

int32_t TitleWidth(const char* text) { return g_pTitleFont && text ? g_pTitleFont->GetTextWidth(text) : 0; }

}  // namespace

EscapeMenu::EscapeMenu(Widget* parent)
    : Dialog(parent, kCommandId, nullptr, nullptr),
      m_Resume(Load(kIdsResume)),
      m_MainMenu(Load(kIdsMainMenu)),
      m_Disconnect(Load(kIdsDisconnect)),
      m_Quit(Load(kIdsQuit)) {
    if (g_pEngine) SetTitle(StringText(kIdsTitle).Get());
}

// Packs two independent conditions into bits, which gives the four cases that OnLoadData switches
// on.
int32_t EscapeMenu::CurrentState() {
    return (Connected() ? kConnected : 0) | (GUI_IsFrontEndActive() ? 0 : kInGame);
}

const char* EscapeMenu::GetOptionText(int32_t row) const {
    return row >= 0 && row < m_OptionCount ? m_OptionText[row] : nullptr;
}

EscapeMenu::Action EscapeMenu::GetOptionAction(int32_t row) const {
    return row >= 0 && row < m_OptionCount ? m_OptionAction[row] : nullptr;
}

// A closed menu needs no reload here, because OnOpen fills the table anyway.
void EscapeMenu::Refresh() {
    ClientSeamTrace("EscapeMenu::Refresh");
    if (IsOpen()) OnLoadData();
}

void EscapeMenu::OnPrepare() {
    if (g_pClientShell) g_pClientShell->SetCommandInputEnabled(0);
    GuiCursor::SetActive(true);
}

void EscapeMenu::OnOpen() { OnLoadData(); }

// Stores the pointer, not a copy, so the text must outlive the table. A null text and action make
// a blank row that still takes up a number.
void EscapeMenu::AddOption(const char* text, Action action) {
    if (m_OptionCount >= kMaxOptions) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "EscapeMenu::AddOption: MAX_OPTIONS exceeded (%i)\n", kMaxOptions);
        return;
    }
    m_OptionText[m_OptionCount] = text;
    m_OptionAction[m_OptionCount] = action;
    ++m_OptionCount;
}

void EscapeMenu::OnLoadData() {
    m_State = CurrentState();
    // Drops the flag set by a button press, so a rebuild in the middle of a press doesn't leave it
    // behind.
    SetFlags(0, WIDGET_MOUSEMOVE_AFTER);
    m_OptionCount = 0;
    m_HoverRow = -1;
    const char* resume = m_Resume.Text();
    const char* mainMenu = m_MainMenu.Text();
    const char* quit = m_Quit.Text();
    // Each case adds exactly three entries, blanks included, so quit is the fourth row and key 4
    // in every state.
    switch (m_State) {
    case kConnected | kInGame:
        AddOption(resume, &OnResume);
        AddOption(mainMenu, &OnMainMenu);
        AddOption(m_Disconnect.Text(), &OnDisconnect);
        break;
    // The same three choices as in game, but with the first two swapped: key 1 now leads to the
    // main menu and key 2 resumes.
    case kConnected:
        AddOption(mainMenu, &OnMainMenu);
        AddOption(resume, &OnResume);
        AddOption(m_Disconnect.Text(), &OnDisconnect);
        break;
    case kInGame:
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "EscapeMenu::OnLoadData: Bad state: in game, but not connected\n");
        AddOption(resume, &OnResume);
        AddOption(mainMenu, &OnMainMenu);
        AddOption(nullptr, nullptr);
        break;
    default:
        AddOption(mainMenu, &OnMainMenu);
        AddOption(nullptr, nullptr);
        AddOption(nullptr, nullptr);
        break;
    }
    AddOption(quit, &OnQuit);
    // Must follow the last AddOption, since Layout works from the option count and the widest
    // text.
    SetRect(GetRect());
}

void EscapeMenu::Update(const Rect&) {
    if (CurrentState() != m_State) OnLoadData();
}

// Blank and out-of-range rows do nothing. The action is copied to a local first, so nothing is
// read from the menu once Close has run.
void EscapeMenu::Choose(int32_t row) {
    const Action action = GetOptionAction(row);
    if (!action || !GetOptionText(row)) return;
    Close(0);
    action();
}

int32_t EscapeMenu::OnChar(int32_t character, int32_t repeatCount) {
    int32_t handled = 0;
    if (character >= '1' && character <= '0' + kMaxOptions) {
        const int32_t row = character - '1';
        if (GetOptionAction(row)) {
            // Choosing a row may destroy the menu, so the base class is called only if it
            // survived.
            WidgetWatch alive(this);
            Choose(row);
            if (!alive.Get()) return 1;
            handled = 1;
        }
    }
    return Dialog::OnChar(character, repeatCount) | handled;
}

// Tests only the height, so a row reacts across the full width. With rows 30 high and gaps of 10,
// an offset of 65 is row 1 (remainder 25), while 75 falls in the gap (remainder 35) and gives -1.
int32_t EscapeMenu::RowAt(int32_t y) const {
    const int32_t pitch = m_RowHeight + m_RowGap;
    // Points above the first row must be rejected here: division truncates towards zero, so an
    // offset of -5 would otherwise count as row 0.
    if (pitch <= 0 || y < m_RowTop) return -1;
    const int32_t row = (y - m_RowTop) / pitch;
    if ((y - m_RowTop) % pitch >= m_RowHeight || row >= m_OptionCount || !m_OptionText[row]) return -1;
    return row;
}

void EscapeMenu::OnMouseMove(int32_t, int32_t, int32_t y) { m_HoverRow = RowAt(y); }

void EscapeMenu::OnLButtonDown(int32_t, int32_t, int32_t y) {
    m_HoverRow = RowAt(y);
    SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
}

// The row under the release counts: pressing on row 0 and letting go over row 2 chooses row 2.
void EscapeMenu::OnLButtonUp(int32_t, int32_t, int32_t y) {
    m_HoverRow = RowAt(y);
    WidgetWatch alive(this);
    SetFlags(0, WIDGET_MOUSEMOVE_AFTER);
    if (alive.Get() && m_HoverRow >= 0) Choose(m_HoverRow);
}

// A box opened over the menu takes the focus but not the menu's hold on the
// input; only the menu's closing hands it back to the screen.
void EscapeMenu::OnBlur() {
    if (IsOpen()) return;
    GUI_SyncInputMode();
    GUI_SyncCursor();
}

void EscapeMenu::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect client;
    GetClientRect(&client);
    const bool small = SmallScreen();
    m_RowHeight = TitleHeight() + 2;
    m_RowGap = small ? 6 : 10;
    m_NumberWidth = TitleWidth("8");
    m_NumberGap = small ? 12 : 20;
    m_TextWidth = 0;
    for (int32_t row = 0; row < m_OptionCount; ++row) m_TextWidth = std::max(m_TextWidth, TitleWidth(m_OptionText[row]));
    // Centres the block, without a gap after the last row: four rows of 30 with gaps of 10 take
    // 150, so the top lies 75 above the middle. Blank rows count too.
    m_RowTop = client.y + client.h / 2 - ((m_RowGap + m_RowHeight) * m_OptionCount - m_RowGap) / 2;
    m_NumberX = client.x + client.w / 2 - (m_NumberWidth + m_NumberGap + m_TextWidth) / 2;
    m_TextX = m_NumberX + m_NumberWidth + m_NumberGap;
}

void EscapeMenu::Draw(ScreenSurface context, const Rect& rect) {
    Dialog::Draw(context, rect);
    static const char* const kNumbers[kMaxOptions] = {"1", "2", "3", "4"};
    for (int32_t row = 0; row < m_OptionCount; ++row) {
        if (!m_OptionText[row]) continue;
        const uint32_t colour = row == m_HoverRow ? kHoverColour : kRowColour;
        const int32_t y = GetRowTop(row);
        DrawHelper::DrawText(g_pTitleFont, kNumbers[row], m_NumberX, y, m_NumberWidth, m_RowHeight, colour,
                             TEXT_RIGHT | TEXT_VCENTER);
        DrawHelper::DrawText(g_pTitleFont, m_OptionText[row], m_TextX, y, m_TextWidth, m_RowHeight, colour,
                             TEXT_VCENTER);
    }
}

// Checks the connection when chosen, not when the table was built, so without one it falls back to
// the front end.
void EscapeMenu::OnResume() {
    if (Connected())
        GUI_ShowInGame();
    else
        GUI_ShowFrontEnd();
}

void EscapeMenu::OnMainMenu() { GUI_ShowFrontEnd(); }

void EscapeMenu::OnDisconnect() {
    GUI_ShowFrontEnd();
    if (Connected()) g_pEngine->Disconnect(0);
}

void EscapeMenu::OnQuit() {
    ClientSeamTrace("EscapeMenu::OnQuit");
    // Only starts the shell's countdown; nothing is shut down inside this call.
    if (g_pClientShell) g_pClientShell->m_ExitCountdown = 2;
}
