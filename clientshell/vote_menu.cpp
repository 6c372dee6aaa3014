/*
 * Lets the player start a vote on a map or on kicking someone, and answer a vote that is running.
 * OpenMenu shows the yes/no menu while a notice lasts and the vote menu otherwise; the vote menu
 * opens one of two list panels, whose chosen row goes to the server as one byte. The menus,
 * panels, strings and notice share s_Menu, and the server's map names sit in s_MapList, where the
 * position of a name is the number voted for. Init has to run first, because it loads the strings
 * and creates the panels.
 */
#include "clientshell/vote_menu.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/hud.h"
#include "clientshell/other_player_client.h"
#include "clientshell/seam_trace.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/text_clean.h"

namespace {

constexpr int32_t kIdsCancel = 1440;
constexpr int32_t kIdsNo = 1548;
constexpr int32_t kIdsOk = 1551;
constexpr int32_t kIdsPlayers = 1569;
constexpr int32_t kIdsVoteChangeMap = 1637;
constexpr int32_t kIdsVoteKickPlayer = 1638;
constexpr int32_t kIdsVoteFailed = 1640;
constexpr int32_t kIdsVotePassed = 1642;
constexpr int32_t kIdsYes = 1648;
constexpr int32_t kIdsAvailableMaps = 2448;
constexpr int32_t kIdsVoteMap = 2690;
constexpr int32_t kIdsVotePlayer = 2691;
constexpr int32_t kIdsVoteTitle = 2692;
constexpr int32_t kIdsMapVoteNotice = 2693;
constexpr int32_t kIdsKickVoteNotice = 2694;
constexpr uint32_t kVoteMessageFlags = 2;
constexpr uint32_t kWhite = 0xffffffff;
constexpr int32_t kColumnWidth = 1024;

// The handles in load order: yes, no, title, map, player, the two notice formats.
enum StringSlot { kYes, kNo, kTitle, kMap, kPlayer, kMapNotice, kKickNotice, kStringSlots };
// Indexed by StringSlot, so both lists have to change together.
constexpr int32_t kStringIds[kStringSlots] = {kIdsYes,         kIdsNo,           kIdsVoteTitle,     kIdsVoteMap,
                                              kIdsVotePlayer, kIdsMapVoteNotice, kIdsKickVoteNotice};

// The two menus hold bare pointers to the text in strings and to notice, so they must be rebuilt
// or cleared whenever the strings are released.
struct VoteMenuState {
    WidgetWatch mapPanel;
    WidgetWatch kickPanel;
    float noticeExpiry = 0.0f;
    char notice[VoteMenu::kNoticeSize] = {};
    ChoiceMenu voteMenu;
    ChoiceMenu yesNoMenu;
    StringHolder strings[kStringSlots];
};
VoteMenuState s_Menu;

StringHolderVector s_MapList;

// The text belongs to the holder and is valid only until that string is released or reloaded.
const char* Text(StringSlot slot) { return s_Menu.strings[slot].Text(); }

float Now() { return g_pEngine ? g_pEngine->GetTime() : 0.0f; }

// A message object that cannot be made sends nothing.
void SendVote(uint8_t id, const uint8_t* byte) {
    EngineMessage* m = nullptr;
    if (!g_pEngineCommon || g_pEngineCommon->CreateMessage(&m) != RESULT_OK || !m) return;
    if (byte) m->WriteByte(*byte);
    g_pEngine->SendMessageObject(m, id, kVoteMessageFlags);
    m->Release();
}

// The remote character of a client index when it has a model.
OtherPlayerClient* LivePlayer(int32_t index) {
    // A player without an engine object counts as absent, so callers need just one null test.
    OtherPlayerClient* other = g_pClientShell ? g_pClientShell->GetOtherPlayer(index) : nullptr;
    return other && other->GetEngineObject() ? other : nullptr;
}

// Begins the time in which OpenMenu offers yes and no. The slot picks the notice format; the icon
// kind is 0 for a map vote and 1 for a kick vote.
void StartNotice(int32_t slot, const char* name, int32_t iconKind) {
    // The engine fills the format's one string: the name is never a format.
    // An empty name (no such player, a blank map) reads as missing. The notice
    // is drawn with its codes read: the name's backslashes go in doubled.
    char shown[VoteMenu::kNoticeSize];
    EscapeBackslashes(name && name[0] ? name : "???", shown, sizeof(shown));
    StringHolder text(g_pEngine->LoadStringId(kStringIds[slot], shown));
    // The text is written into the same buffer each time, because the title of the yes/no menu
    // points at it.
    UTIL_CopyText(s_Menu.notice, sizeof(s_Menu.notice), text.Text(), sizeof(s_Menu.notice) - 1);
    s_Menu.noticeExpiry = Now() + VoteMenu::kVoteSeconds;
    HUD_ShowVoteIcon(iconKind, VoteMenu::kVoteSeconds);
}

}  // namespace

// ---------------------------------------------------------------------------
// Panels

ListBox* InGamePanel::AddOneColumnList(int32_t commandId, int32_t titleId) {
    auto* list = new ListBox(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, commandId);
    StringText title(titleId);
    ListColumn header;
    header.kind = LIST_COLUMN_TEXT;
    header.width = kColumnWidth;
    header.title = title.Get();
    list->SetColumns(&header, 1);
    return list;
}

void InGamePanel::OnPrepare() { PrepareCentred(this); }

// Makes the dialog half the screen in each direction and centres it: on 1024x768, w is 512 and h
// is 384, which puts the corner at 256, 192.
void InGamePanel::PrepareCentred(Widget* dialog) {
    uint32_t width = 0, height = 0;
    g_pEngine->GetScreenSurfaceDims(g_pEngine->GetScreenSurface(), &width, &height);
    const uint32_t w = width / 2, h = height / 2;
    dialog->SetRect(Rect{static_cast<int32_t>(w - w / 2), static_cast<int32_t>(h - h / 2), static_cast<int32_t>(w),
                         static_cast<int32_t>(h)});
}

void InGamePanel::OnShow() {
    if (g_pClientShell) g_pClientShell->SetCommandInputEnabled(0);
    GuiCursor::SetActive(true);
}

// Does not simply reverse OnShow: command input and the cursor are left to the GUI's own sync
// functions, not decided by this panel.
void InGamePanel::OnHide() {
    GUI_SyncInputMode();
    GUI_SyncCursor();
}

VotePanel::VotePanel(Widget* parent, int32_t commandId, int32_t titleId, int32_t columnId)
    : InGamePanel(parent, commandId, StringText(titleId).Get()) {
    // OK starts without WIDGET_ENABLED; OnNotify enables it once a row that can be voted for is
    // picked.
    auto* ok = new PushButton(this, kOkId, WIDGET_VISIBLE, nullptr, nullptr, nullptr);
    m_Ok.Set(ok);
    ok->SetCaptionId(kIdsOk);
    auto* cancel = new PushButton(this, kCancelId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr);
    m_Cancel.Set(cancel);
    cancel->SetCaptionId(kIdsCancel);
    m_List.Set(AddOneColumnList(kListId, columnId));
}

// The getters answer null when the watch holds no widget, so callers test the result before using
// it.
PushButton* VotePanel::GetOkButton() const { return static_cast<PushButton*>(m_Ok.Get()); }
PushButton* VotePanel::GetCancelButton() const { return static_cast<PushButton*>(m_Cancel.Get()); }
ListBox* VotePanel::GetList() const { return static_cast<ListBox*>(m_List.Get()); }

void VotePanel::Layout(const Rect& rect) {
    ComputeFrame(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t canvas = g_GuiCanvas.width;
    // Sizes are given for a canvas 1024 wide and scaled by the shift: at 1280 the margin is 15 and
    // the least button width 160.
    const int32_t m = (canvas * 12) >> 10;
    PushButton* ok = GetOkButton();
    PushButton* cancel = GetCancelButton();
    int32_t bw = (canvas * 128) >> 10;
    // Both buttons take the wider of the two captions, so a long translation widens them together.
    if (cancel) bw = std::max(bw, cancel->GetPreferredWidth());
    if (ok) bw = std::max(bw, ok->GetPreferredWidth());
    const int32_t bh = ok ? ok->GetPreferredHeight() : 0;
    const int32_t by = client.y + client.h - bh - m;
    if (ok) ok->SetRect(Rect{client.x + client.w - bw - m, by, bw, bh});
    if (cancel) cancel->SetRect(Rect{client.x + m, by, bw, bh});
    if (ListBox* list = GetList()) {
        // Three margins come off the height: above the list, between list and buttons, and below
        // the buttons.
        list->SetRect(Rect{client.x + m, client.y + m, client.w - 2 * m, client.h - bh - 3 * m});
        list->SetColumnWidth(0, list->GetHeaderWidth());
    }
}

// Clearing the selection and disabling OK belong together: an enabled OK with no row would close
// the panel without sending a vote.
void VotePanel::Deselect() {
    m_Selection = -1;
    if (PushButton* ok = GetOkButton()) ok->SetFlags(0, WIDGET_ENABLED);
}

void VotePanel::OnOpen() {
    Deselect();
    if (ListBox* list = GetList()) list->SetRowCount(RowCount());
}

// Writes just the rows in view, so it has to run again whenever the view, the selection or the
// names change.
void VotePanel::FillList() {
    ListBox* list = GetList();
    if (!list) return;
    const int32_t first = list->GetFirstVisibleRow();
    const int32_t count = list->GetVisibleRowCount();
    for (int32_t row = first; row < first + count; ++row) {
        ListCell cell;
        cell.flags = row == m_Selection ? LIST_ROW_SELECTED : 0;
        cell.colour = kWhite;
        cell.value = RowText(row);
        list->SetRow(row, &cell);
    }
}

// For a button the code is its id alone; for the list the argument also points to a WidgetNotice
// saying what happened and to which row.
int32_t VotePanel::OnNotify(int32_t code, intptr_t argument) {
    // The handlers called below could destroy this panel, so the watch is tested before its
    // members are touched again.
    WidgetWatch alive(this);
    if (code == kOkId) {
        Close(0);
    } else if (code == kCancelId) {
        Close(1);
    } else if (code == kListId && argument) {
        const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
        if (notice->kind == LIST_ROWS_CHANGED) {
            FillList();
        } else if (notice->kind == LIST_ROW_CLICKED || notice->kind == LIST_ROW_DOUBLE_CLICKED) {
            const int32_t row = notice->value;
            if (row >= 0 && row < RowCount() && IsSelectable(row)) {
                // Set before OnSelected, which lets a panel record more about the row; the kick
                // panel stores the player's object there.
                m_Selection = row;
                OnSelected(row);
                if (PushButton* ok = GetOkButton()) ok->SetFlags(WIDGET_ENABLED, 0);
                if (!alive.Get()) return 1;
            }
            FillList();
            if (notice->kind == LIST_ROW_DOUBLE_CLICKED) Close(0);
        }
    }
    return 1;
}

// The selection is checked once more here, since it may have gone stale after the click. The byte
// is enough for a map row: the list's count is itself read from one byte, so the last row is at
// most 254.
void VotePanel::OnAccept() {
    if (m_Selection < 0 || !SelectionHolds()) return;
    const uint8_t byte = static_cast<uint8_t>(m_Selection);
    SendVote(VoteMessageId(), &byte);
}

MapVotePanel::MapVotePanel(Widget* parent, int32_t commandId)
    : VotePanel(parent, commandId, kIdsVoteChangeMap, kIdsAvailableMaps) {}

int32_t MapVotePanel::RowCount() const { return VoteMapList::GetCount(); }
// Only the upper bound is tested, because OnNotify has already refused negative rows.
bool MapVotePanel::IsSelectable(int32_t row) const { return row < VoteMapList::GetCount(); }
const char* MapVotePanel::RowText(int32_t row) const { return VoteMapList::GetName(row); }
uint8_t MapVotePanel::VoteMessageId() const { return MID_VOTE_MAP; }

// The server's next list may hold other maps in the rows: a selection kept
// by row would vote for whatever its row names now.
void MapVotePanel::OnListReplaced(const std::string& selectedName) {
    // With nothing selected both names are empty and compare equal. If row 3 was selected and the
    // new list has another map there, or fewer than 4 maps, the selection is dropped.
    if (m_Selection >= VoteMapList::GetCount() || selectedName != VoteMapList::GetName(m_Selection)) Deselect();
    // A longer list gets rows for its last maps, or they could not be picked
    // until the panel was opened again; the rows are filled through the
    // list's notice.
    ListBox* list = GetList();
    if (list && RowCount() > list->GetRowCount())
        list->SetRowCount(RowCount());
    else
        FillList();
}

KickVotePanel::KickVotePanel(Widget* parent, int32_t commandId)
    : VotePanel(parent, commandId, kIdsVoteKickPlayer, kIdsPlayers) {}

bool KickVotePanel::IsSelectable(int32_t row) const { return LivePlayer(row) != nullptr; }
// Rows are client indices, so an absent player is shown as "-" instead of being left out; skipping
// it would shift the players below to wrong numbers.
const char* KickVotePanel::RowText(int32_t row) const {
    const OtherPlayerClient* other = LivePlayer(row);
    return other ? other->GetName() : "-";
}
uint8_t KickVotePanel::VoteMessageId() const { return MID_VOTE_KICK; }

// The index alone would name whoever took it after the player selected left.
void KickVotePanel::OnSelected(int32_t row) {
    const OtherPlayerClient* other = LivePlayer(row);
    m_SelectedModel = other ? other->GetEngineObject() : nullptr;
}

// Compares engine objects rather than indices, so a newcomer who took over the index does not
// match. The callers here first make sure that a row is selected.
bool KickVotePanel::SelectionHolds() const {
    const OtherPlayerClient* other = LivePlayer(m_Selection);
    return other && other->GetEngineObject() == m_SelectedModel;
}

// The refresh time of an earlier opening may lie far ahead: the clock of a
// game on another server starts again from 0.
void KickVotePanel::OnOpen() {
    VotePanel::OnOpen();
    m_NextRefresh = 0.0f;
}

// Players come and go while the panel is open, so the names are rewritten every kRefreshSeconds,
// and a selected player who has left is deselected before the rows are drawn again.
void KickVotePanel::Update(const Rect&) {
    const float now = Now();
    if (now < m_NextRefresh) return;
    if (m_Selection >= 0 && !SelectionHolds()) Deselect();
    FillList();
    m_NextRefresh = now + kRefreshSeconds;
}

// The remembered engine object belongs to the world being left, so the selection cannot be carried
// into the next one.
void KickVotePanel::OnWorldLeft() {
    Deselect();
    m_NextRefresh = 0.0f;
}

// ---------------------------------------------------------------------------
// The map list

void VoteMapList::ReadFromMessage(EngineMessage* m) {
    ClientSeamTrace("VoteMapList::ReadFromMessage");
    MapVotePanel* panel = VoteMenu::GetMapPanel();
    // The selected name is copied into a string before the list is cleared, because GetName only
    // points into the list. OnListReplaced needs it to tell whether the row still means the same
    // map.
    const std::string selected = panel && panel->GetSelection() >= 0 ? GetName(panel->GetSelection()) : "";
    s_MapList.Clear();
    const int32_t count = m->ReadByte();
    for (int32_t i = 0; i < count; ++i) {
        StringHolder name(m->ReadHString());
        // A message that ends early keeps the names read completely so far; the one that ran past
        // the end is discarded.
        if (m->IsOverrun()) break;
        s_MapList.Append(std::move(name));
    }
    if ((panel = VoteMenu::GetMapPanel())) panel->OnListReplaced(selected);
}

int32_t VoteMapList::GetCount() { return static_cast<int32_t>(s_MapList.Size()); }

const char* VoteMapList::GetName(int32_t index) {
    // Out of range gives an empty string, not null, so callers can compare or draw the result
    // without a test; rows below the last map come out blank this way.
    return index >= 0 && index < GetCount() ? s_MapList[static_cast<size_t>(index)].Text() : "";
}

void VoteMapList::Clear() { s_MapList.Clear(); }

// ---------------------------------------------------------------------------
// The vote menu

void VoteMenu::Init() {
    ClientSeamTrace("VoteMenu::Init");
    for (int32_t slot = 0; slot < kStringSlots; ++slot) {
        s_Menu.strings[slot].Release();
        s_Menu.strings[slot].Reset(g_pEngine->LoadStringId(kStringIds[slot]));
    }
    s_Menu.noticeExpiry = 0.0f;
    // The menus are rebuilt after the strings are loaded, since their old pointers led to text
    // released above.
    s_Menu.voteMenu = ChoiceMenu{};
    s_Menu.voteMenu.title = Text(kTitle);
    s_Menu.voteMenu.items[0] = Text(kMap);
    s_Menu.voteMenu.items[1] = Text(kPlayer);
    s_Menu.voteMenu.count = 2;
    s_Menu.yesNoMenu = ChoiceMenu{};
    // Points at the notice buffer itself, so a later StartNotice changes the title without
    // rebuilding the menu.
    s_Menu.yesNoMenu.title = s_Menu.notice;
    s_Menu.yesNoMenu.items[0] = Text(kYes);
    s_Menu.yesNoMenu.items[1] = Text(kNo);
    s_Menu.yesNoMenu.count = 2;
    // Without a desktop or memory the watch stays empty, and choosing that entry later opens
    // nothing.
    s_Menu.mapPanel.Set(g_pDesktop ? new (std::nothrow) MapVotePanel(g_pDesktop, -1) : nullptr);
    s_Menu.kickPanel.Set(g_pDesktop ? new (std::nothrow) KickVotePanel(g_pDesktop, -1) : nullptr);
}

void VoteMenu::OpenMenu() {
    ClientSeamTrace("VoteMenu::OpenMenu");
    if (!g_pChoicePopup) return;
    const ChoiceMenu* open = g_pChoicePopup->GetMenu();
    // Works as a toggle: if either of the two vote menus is already up, it is closed with -1,
    // which neither choice handler acts on. Another menu in the popup does not count as open here.
    if (open && (open == &s_Menu.voteMenu || open == &s_Menu.yesNoMenu)) {
        g_pChoicePopup->Close(-1);
    } else if (Now() < s_Menu.noticeExpiry) {
        g_pChoicePopup->Open(&s_Menu.yesNoMenu, &VoteMenu::OnYesNoChoice, &s_Menu);
    } else {
        g_pChoicePopup->Open(&s_Menu.voteMenu, &VoteMenu::OnVoteChoice, &s_Menu);
    }
}

// The map's backslashes are shown as '/', as on the HUD's vote line: drawn,
// a backslash would start a colour code and hide the letter after it.
void VoteMenu::OnMapVoteStarted(const char* map) {
    char shown[kNoticeSize];
    UTIL_CopyText(shown, sizeof(shown), map);
    for (char* c = shown; *c; ++c)
        if (*c == '\\') *c = '/';
    StartNotice(kMapNotice, map ? shown : nullptr, 0);
}
// A player's name keeps its backslashes, unlike a map's; StartNotice doubles them so that they are
// drawn as characters.
void VoteMenu::OnKickVoteStarted(const char* name) { StartNotice(kKickNotice, name, 1); }

// Reads the counts from the client shell at the moment of the call, so they must still hold the
// finished vote's numbers; without a shell both are 0.
void VoteMenu::ShowVoteResult(uint8_t failed) {
    const int32_t yes = g_pClientShell ? g_pClientShell->m_VoteYes : 0;
    const int32_t no = g_pClientShell ? g_pClientShell->m_VoteNo : 0;
    StringHolder text(g_pEngine->LoadStringId(failed ? kIdsVoteFailed : kIdsVotePassed, yes, no));
    HUD_ShowVoteText(text.Text(), kResultSeconds);
}

void VoteMenu::EndNotice() {
    // An expiry of 0 makes OpenMenu offer the vote menu again instead of yes and no.
    s_Menu.noticeExpiry = 0.0f;
    HUD_ShowVoteIcon(-1, 0.0f);
    HUD_HideVoteText();
}

// The icon is taken down only if a notice was started and not yet ended. The yes/no menu is closed
// too, as its vote went with the world, while an open vote menu stays.
void VoteMenu::EndWorldVote() {
    if (s_Menu.noticeExpiry != 0.0f) HUD_ShowVoteIcon(-1, 0.0f);
    s_Menu.noticeExpiry = 0.0f;
    if (g_pChoicePopup && g_pChoicePopup->GetMenu() == &s_Menu.yesNoMenu) g_pChoicePopup->Close(-1);
    if (KickVotePanel* panel = GetKickPanel()) panel->OnWorldLeft();
}

// The numbers follow the order of the items set in Init: 0 is the map, 1 the player. A close with
// -1 or an empty watch opens no panel.
int32_t VoteMenu::OnVoteChoice(void*, ChoiceMenu*, int32_t choice) {
    VotePanel* panel = choice == 0 ? static_cast<VotePanel*>(GetMapPanel())
                       : choice == 1 ? static_cast<VotePanel*>(GetKickPanel())
                                     : nullptr;
    if (panel) panel->Open();
    return 0;
}

// Here 0 is yes and 1 is no, again in Init's order; closing the menu with -1 sends no answer.
int32_t VoteMenu::OnYesNoChoice(void*, ChoiceMenu*, int32_t choice) {
    if (choice == 0) SendVote(MID_VOTE_YES, nullptr);
    if (choice == 1) SendVote(MID_VOTE_NO, nullptr);
    return 0;
}

// The casts hold because Init puts only a MapVotePanel or a KickVotePanel into the matching watch.
MapVotePanel* VoteMenu::GetMapPanel() { return static_cast<MapVotePanel*>(s_Menu.mapPanel.Get()); }
KickVotePanel* VoteMenu::GetKickPanel() { return static_cast<KickVotePanel*>(s_Menu.kickPanel.Get()); }
ChoiceMenu* VoteMenu::GetVoteMenu() { return &s_Menu.voteMenu; }
ChoiceMenu* VoteMenu::GetYesNoMenu() { return &s_Menu.yesNoMenu; }
const char* VoteMenu::GetNotice() { return s_Menu.notice; }
float VoteMenu::GetNoticeExpiry() { return s_Menu.noticeExpiry; }

// The menus are cleared along with the strings they point to. Afterwards Init has to run again
// before the menus have text or the panels can be opened.
void VoteMenu::ResetModuleState() {
    for (StringHolder& holder : s_Menu.strings) holder.Release();
    s_Menu.voteMenu = ChoiceMenu{};
    s_Menu.yesNoMenu = ChoiceMenu{};
    s_Menu.mapPanel.Set(nullptr);
    s_Menu.kickPanel.Set(nullptr);
    s_Menu.noticeExpiry = 0.0f;
    s_Menu.notice[0] = '\0';
    VoteMapList::Clear();
}
