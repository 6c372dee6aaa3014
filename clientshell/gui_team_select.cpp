/*
 * Runs a page of up to four team columns above a description panel. A column click reaches the
 * page as a notice, and it, the arrow and digit keys and the first show end in CanJoinTeam, which
 * hands the pick to the in-game menu, moves the highlight and changes the description.
 * RefreshLists has to come before a pick, because it sets the team count that bounds the indices
 * and reads the members that decide whether a team is full. Column index and team id are the same
 * number here. The member names are engine strings that a column owns and frees.
 */
#include "clientshell/gui_team_select.h"

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/gui_static.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"

namespace {

constexpr const char* kOwner = "menu";
constexpr int32_t kMemberListId = 1;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyRight = 39;
constexpr uint32_t kDescriptionFill = 0xff184b73u;
constexpr uint32_t kTintAlpha = 0x80000000u;

// Per column state: the gradient's top and bottom colours and the flag's colour.
struct ColumnColours {
    uint32_t top, bottom, flag;
};
// Indexed by the column state, so the order must stay that of kTeamColumnOpen, kTeamColumnSelected
// and kTeamColumnFull.
constexpr ColumnColours kColumnColours[3] = {
    {0xffffffffu, 0xffc4c4c4u, 0x80ffffffu},  // open
    {0xff00ff00u, 0xff00d400u, 0xffffffffu},  // selected
    {0xffff0000u, 0xffd40000u, 0x80ffffffu},  // full
};

const ClientTeam* TeamRecord(int32_t teamId) { return g_ClientTeamManager.FindTeam(teamId); }

int32_t RowHeight() { return g_GuiCanvas.screenWidth >= 1024 ? 17 : 16; }

void ReportTeamSelect(int32_t line, const char* text) {
    g_pEngine->SetErrorLocation("gui_teamselect", line);
    g_pEngine->ReportErrorText(kOwner, text);
}

}  // namespace

// ---------------------------------------------------------------------------
// A team's column

WTeamList::WTeamList(Widget* parent, int32_t columnIndex, int32_t teamId, const Rect* rect)
    : Widget(parent, WIDGET_VISIBLE | WIDGET_ENABLED | WIDGET_LBUTTON_BEFORE, nullptr),
      m_ColumnIndex(columnIndex),
      m_TeamId(teamId) {
    m_MemberList = new ListBox(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, kMemberListId);
    ListColumn column;
    column.kind = LIST_COLUMN_TEXT;
    column.width = 1024;
    column.title = "";
    m_MemberList->SetColumns(&column, 1);
    m_MemberList->ShowHeader();
    m_MemberList->SetAutoHideScrollBar(true);
    m_MemberList->SetRowHeight(RowHeight());
    m_Title = new Label(this, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr, nullptr);
    m_Title->SetFont(g_pTitleFont);
    m_Title->SetAlignment(TEXT_CENTER | TEXT_VCENTER);
    // Needs the list box made above, since it sets the row count. It also replaces the initial
    // state 3, which has no entry in the colour table.
    Refresh();
    if (rect) SetRect(*rect);
}

WTeamList::~WTeamList() { ClearMembers(); }

// Frees the name strings before the entries are overwritten, or their handles would be lost. The
// local player mark must be cleared too, because Refresh only ever sets it.
void WTeamList::ClearMembers() {
    for (int32_t i = 0; i < m_MemberCount; ++i) {
        if (m_Members[i].name) g_pEngine->FreeHString(m_Members[i].name);
        m_Members[i] = Member{};
    }
    m_MemberCount = 0;
    m_HasLocalPlayer = false;
}

const char* WTeamList::GetMemberName(int32_t index) const {
    // The text belongs to the engine string that ClearMembers frees, so the pointer must not be
    // kept across a Refresh.
    if (index < 0 || index >= m_MemberCount || !m_Members[index].name) return nullptr;
    return g_pEngine->GetHStringText(m_Members[index].name);
}

// A missing team record counts as a team of no places. The local player's
// own place is his to keep: his team is not full to him.
bool WTeamList::IsFull() const {
    const ClientTeam* team = TeamRecord(m_TeamId);
    // With 8 places and 8 members the team is full to an outsider (8 >= 8), but not to a local
    // player among them (7 >= 8 fails). Without a record even an empty team is full (0 >= 0).
    return m_MemberCount - (m_HasLocalPlayer ? 1 : 0) >= (team ? team->m_MaxPlayers : 0);
}

void WTeamList::SetState(int32_t state) {
    m_State = state;
    m_Frame.variant = state == kTeamColumnSelected ? 1 : 0;  // the highlight follows the state
}

void WTeamList::SetSelected(bool on) {
    if (on) {
        // Bit 0 outlives the state: Refresh reads it to keep the highlight after the members have
        // changed.
        m_ListFlags |= 1;
        SetState(kTeamColumnSelected);
    } else {
        m_ListFlags &= ~1;
        SetState(IsFull() ? kTeamColumnFull : kTeamColumnOpen);
    }
}

void WTeamList::Refresh() {
    ClearMembers();
    const PlayerClient* local = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    // Without a local player the slot is -1, which no slot of the loop equals, so nobody's place
    // is discounted in IsFull.
    const int32_t localSlot = local ? local->GetPlayerIndex() : -1;
    for (int32_t slot = 0; g_pClientShell && slot < kOtherPlayerCount && m_MemberCount < kMaxMembers; ++slot) {
        const OtherPlayerClient* other = g_pClientShell->GetOtherPlayer(slot);
        if (!other || other->GetPlayerIndex() == -1 || other->GetTeam() != m_TeamId) continue;
        if (slot == localSlot) m_HasLocalPlayer = true;
        const char* name = other->GetName();
        m_Members[m_MemberCount].name = name ? g_pEngine->CreateHString(name) : nullptr;
        m_Members[m_MemberCount].specialty = other->GetSpecialty();
        ++m_MemberCount;
    }
    // The members must be in place before the row count is set, because OnNotify takes the row
    // texts from them.
    m_MemberList->SetRowCount(m_MemberCount);
    SetState((m_ListFlags & 1) ? kTeamColumnSelected : IsFull() ? kTeamColumnFull : kTeamColumnOpen);
}

void WTeamList::OnShow() {
    const ClientTeam* team = TeamRecord(m_TeamId);
    const StringHandle name = team ? team->GetDisplayName() : nullptr;
    m_Title->SetText(name ? g_pEngine->GetHStringText(name) : nullptr);
    OnResourcesReloaded(0);
}

void WTeamList::OnResourcesReloaded(int32_t) {
    m_MemberList->SetRowHeight(RowHeight());
    const ClientTeam* team = TeamRecord(m_TeamId);
    m_Flag = team ? team->m_hFlag : nullptr;
    // The size used when there is no flag or its dimensions cannot be read. Layout keeps this
    // place free even if no flag is drawn.
    m_FlagW = m_FlagH = 16;
    uint32_t w = 0, h = 0;
    if (m_Flag && g_pEngine->Texture() && g_pEngine->Texture()->GetTextureDims(m_Flag, &w, &h) == RESULT_OK) {
        m_FlagW = static_cast<int32_t>(w);
        m_FlagH = static_cast<int32_t>(h);
    }
    SetRect(GetRect());
}

void WTeamList::OnLButtonDown(int32_t, int32_t, int32_t) {
    // The page's OnNotify expects this pair: 0 for a pick, then the column. It lives on the stack,
    // so it is valid only during the call.
    const int32_t data[2] = {0, m_ColumnIndex};
    NotifyParent(m_ColumnIndex, reinterpret_cast<intptr_t>(data));
}

int32_t WTeamList::OnNotify(int32_t code, intptr_t argument) {
    const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
    if (code != kMemberListId || !notice || notice->kind != LIST_ROWS_CHANGED) return 0;
    // Rows are filled when the list reports a change, and just those in view. A row without a
    // readable name shows question marks.
    const int32_t first = m_MemberList->GetFirstVisibleRow(), count = m_MemberList->GetVisibleRowCount();
    for (int32_t row = first; row < first + count; ++row) {
        const char* name = GetMemberName(row);
        ListCell cell;
        cell.colour = 0xffffffffu;
        cell.value = name ? name : "???";
        m_MemberList->SetRow(row, &cell);
    }
    return 1;
}

void WTeamList::GetFlagPlace(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
    *x = m_FlagX;
    *y = m_FlagY;
    *w = m_FlagW;
    *h = m_FlagH;
}

void WTeamList::Draw(ScreenSurface, const Rect& r) {
    const ColumnColours& colours = kColumnColours[m_State >= 0 && m_State < 3 ? m_State : 0];
    // The state's colours as a see-through tint, then the dark scan lines over it
    // (the lines themselves take no tint).
    const uint32_t top = (colours.top & 0x00ffffffu) | kTintAlpha, bottom = (colours.bottom & 0x00ffffffu) | kTintAlpha;
    // The table's alpha is replaced for the tint: the selected column's bottom colour 0xff00d400
    // becomes 0x8000d400. The table's own alpha still counts for the flag.
    DrawHelper::FillRectGradient(r.x, r.y, r.w, r.h, top, bottom, bottom, top);
    DrawHelper::DrawTextureTiled(GetGuiTexture(GUITEX_SCANLINE), r.x, r.y, r.w, r.h, 0xffffffffu, 0xffffffffu,
                                 0xffffffffu, 0xffffffffu, 0);
    m_Frame.Draw(r);
    if (m_Flag) DrawHelper::DrawTexture(m_Flag, m_FlagX, m_FlagY, m_FlagW, m_FlagH, 0, colours.flag);
}

void WTeamList::Layout(const Rect& r) {
    const int32_t mx = g_GuiCanvas.width * 12 / 1024, my = g_GuiCanvas.height * 12 / 768;
    const int32_t titleH = m_Title->GetFontHeight();
    m_Title->SetRect(Rect{r.x, r.y + my, r.w, titleH});
    m_FlagX = r.x + (r.w - m_FlagW) / 2;
    m_FlagY = r.y + my + titleH + my;
    // On a 1024x768 canvas both margins are 12. A column at y 100 with a title 20 high and a flag
    // 16 high has the flag at 144 and the list at 172; the list then takes the height left above
    // the bottom margin.
    const int32_t listY = m_FlagY + m_FlagH + my;
    m_MemberList->SetRect(Rect{r.x + mx, listY, r.w - 2 * mx, r.y + r.h - my - listY});
}

// ---------------------------------------------------------------------------
// The page

WTeamSelect::WTeamSelect(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, nullptr) {
    // The four columns exist from the start whatever the number of teams; RefreshLists shows those
    // in use and hides the rest.
    for (int32_t i = 0; i < kColumns; ++i) m_Lists[i] = new WTeamList(this, i, i, nullptr);
    m_Description = new TextBlock(this, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr);
    if (rect) SetRect(*rect);
}

void WTeamSelect::CanJoinTeam(int32_t index) {
    if (index != -1 && (index < 0 || index >= m_TeamCount)) {
        char text[96];
        std::snprintf(text, sizeof(text), "WTeamSelect::CanJoinTeam: team %i out of range [0..%i)\n", index,
                      m_TeamCount);
        ReportTeamSelect(__LINE__, text);
        return;
    }
    // Tested before anything is changed, so a refused pick leaves the menu, the highlight and the
    // description as they were.
    if (index != -1 && m_Lists[index]->IsFull()) return;
    if (g_pInGameMenu) g_pInGameMenu->SetPendingTeam(index);
    // The old column is released before the new one is marked. In the other order, picking the
    // selected column again would leave it without its highlight.
    if (WTeamList* previous = GetList(m_SelectedTeam)) previous->SetSelected(false);
    if (index != -1) m_Lists[index]->SetSelected(true);
    m_SelectedTeam = index;
    const ClientTeam* team = index != -1 ? TeamRecord(index) : nullptr;
    const StringHandle text = team ? team->m_hDescription : nullptr;
    m_Description->SetText(text ? g_pEngine->GetHStringText(text) : "", 0xffffffffu);
}

int32_t WTeamSelect::GetNextAvailableTeam(int32_t direction) const {
    if (direction != 0 && direction != 1) {
        char text[80];
        std::snprintf(text, sizeof(text), "WTeamSelect::GetNextAvailableTeam: unknown direction %i\n", direction);
        ReportTeamSelect(__LINE__, text);
        return -1;
    }
    const int32_t n = m_TeamCount;
    if (n <= 0) return -1;
    // Going back is a step of n - 1, which keeps the remainder from turning negative: with 4
    // teams, column 0 goes to (0 + 3) % 4 = 3.
    const int32_t step = direction == 0 ? 1 : n - 1;
    // With nothing selected the walk starts on column 0 itself.
    int32_t column = m_SelectedTeam >= 0 && m_SelectedTeam < n ? (m_SelectedTeam + step) % n : 0;
    // The selected column comes last in the walk: with 3 teams and column 1 selected, going
    // forward tries 2, 0, 1. So it is returned itself when the others are full.
    for (int32_t tries = 0; tries < n; ++tries, column = (column + step) % n)
        if (!m_Lists[column]->IsFull()) return column;
    return -1;
}

void WTeamSelect::RefreshLists() {
    const int32_t count = g_ClientTeamManager.m_TeamCount;
    m_TeamCount = count < 0 ? 0 : count > kColumns ? kColumns : count;
    for (int32_t i = 0; i < kColumns; ++i) {
        if (i < m_TeamCount) {
            m_Lists[i]->Refresh();
            m_Lists[i]->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        } else {
            m_Lists[i]->SetFlags(0, WIDGET_VISIBLE | WIDGET_ENABLED);
        }
    }
    // The spacing of the columns depends on the team count, so the page is placed again in its own
    // rectangle.
    SetRect(GetRect());
}

// Nothing chosen yet: the open team with the fewest members, the first of equals.
void WTeamSelect::OnShow() {
    RefreshLists();
    if (m_SelectedTeam != -1) return;
    int32_t best = -1;
    for (int32_t i = 0; i < m_TeamCount; ++i) {
        if (m_Lists[i]->IsFull()) continue;
        if (best == -1 || m_Lists[i]->GetMemberCount() < m_Lists[best]->GetMemberCount()) best = i;
    }
    // When every team is full, best is still -1 and this clears the pick in the menu.
    CanJoinTeam(best);
}

int32_t WTeamSelect::OnKeyDown(int32_t key) {
    if (key == kKeyLeft || key == kKeyRight) {
        // When no team can be joined this passes -1 and so drops the current selection.
        CanJoinTeam(GetNextAvailableTeam(key == kKeyLeft ? 1 : 0));
        return 1;
    }
    // The bound keeps a digit without a team from being reported as an error: with 2 teams, '3'
    // gives index 2 and is ignored. A digit returns 0 even when it picked a team.
    if (key >= '1' && key <= '4' && key - '1' < m_TeamCount) CanJoinTeam(key - '1');
    return 0;
}

int32_t WTeamSelect::OnNotify(int32_t code, intptr_t argument) {
    const auto* data = reinterpret_cast<const int32_t*>(argument);
    if (code >= 0 && code < kColumns && data && data[0] == 0) CanJoinTeam(data[1]);
    return 1;
}

void WTeamSelect::Draw(ScreenSurface, const Rect&) {
    // A selection of -1 passes the comparison, but GetList answers null for it and no connecting
    // bar is drawn.
    if (const WTeamList* selected = m_SelectedTeam < m_TeamCount ? GetList(m_SelectedTeam) : nullptr) {
        const Subtexture& bar = GetSubtexture(SUB_FVBAR_FOCUS);
        const Rect column = selected->GetRect();
        const int32_t top = column.y + column.h, height = m_DescriptionRect.y - top;
        // The bar is drawn twice, mirrored, on either side of the column's centre. A column at x
        // 300, 200 wide, with a bar of 16 gets its halves at 384 and 400.
        const int32_t x = column.x + column.w / 2 - bar.w;
        if (height > 0) {
            DrawHelper::DrawSubtextureScaled(bar, FLIP_HORIZONTAL, 0xffffffffu, x, top, bar.w, height);
            DrawHelper::DrawSubtextureScaled(bar, 0, 0xffffffffu, x + bar.w, top, bar.w, height);
        }
    }
    const Rect& d = m_DescriptionRect;
    DrawHelper::FillRectSolid(d.x, d.y, d.w, d.h, kDescriptionFill);
    m_Frame.Draw(d);
}

void WTeamSelect::Layout(const Rect& r) {
    const int32_t W = g_GuiCanvas.width, H = g_GuiCanvas.height;
    const int32_t mx = W * 16 / 1024, my = H / 48;
    const int32_t bodyH = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    const int32_t descH = 7 * bodyH;
    m_DescriptionRect = Rect{r.x + mx, r.y + r.h - my - descH, r.w - 2 * mx, descH};
    const Rect inner = m_Frame.GetInnerRect(m_DescriptionRect);
    m_Description->SetRect(Rect{inner.x + mx / 2, inner.y + my / 2, inner.w - mx, inner.h - my});
    m_ListArea = Rect{r.x + mx, r.y + my, r.w - 2 * mx, m_DescriptionRect.y - my - (r.y + my)};
    const int32_t n = m_TeamCount;
    if (n <= 0) return;
    // The width is a quarter of the area less a gap whatever the team count, so two teams get
    // columns no wider than four do.
    const int32_t columnW = m_ListArea.w / 4 - W * 12 / 1024;
    const int32_t columnH = m_ListArea.h - 4 * my;
    const int32_t u = m_ListArea.w / n;
    // One team: its column in the middle (the spacing needs two).
    const int32_t step = n > 1 ? (m_ListArea.w - u) / (n - 1) : 0;
    for (int32_t i = 0; i < n; ++i) {
        // For a page 1024 wide at x 0 on a 1024 canvas the area starts at 16 and is 992 wide. Four
        // teams give u = 248 and centres at 140, 388, 636 and 884; two give u = 496 and centres at
        // 264 and 760.
        const int32_t centre = m_ListArea.x + u / 2 + i * step;
        m_Lists[i]->SetRect(Rect{centre - columnW / 2, m_ListArea.y + 2 * my, columnW, columnH});
    }
}
