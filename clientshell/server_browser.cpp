/*
 * Shows game servers in a sortable, filterable list and joins the chosen one. ServerBrowser holds
 * the buttons, the row menu and the dialogs, and turns their notifications into calls on
 * ServerList, which drives the SDK's server list. Answers come back through OnListEvent, are made
 * into records, filtered and filed in the store, and FillRows copies the visible ones into the
 * list box. The selection is a row index into the store, not a server, so code that reorders or
 * empties the store has to correct or drop it. Think has to be called regularly for queries and
 * the details sequence to advance.
 */
#include "clientshell/server_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"

// The browser constructed last. The destructor clears it only if it still names the dying one, and
// OnDisconnectAnswer compares its user data with it to ignore an answer meant for a browser that
// is gone.
ServerBrowser* g_pServerBrowser = nullptr;

namespace {

constexpr const char* kSource = "clientshell\\server_browser";
constexpr const char* kOwner = "client";
constexpr const char* kGameName = "kestrane";
// A row whose version differs from this, letter case aside, is drawn in the grey row colour by
// FillRows.
constexpr const char* kPlayableVersion = "2.0";
constexpr int32_t kDefaultPort = 28672;
constexpr int32_t kParallelQueries = 5;
// The row menu reports under this one id and carries the chosen item's command code as the
// argument; ServerBrowser::OnNotify unwraps it.
constexpr int32_t kRowMenuId = 21;
constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
constexpr int32_t kClientIndexSlots = 36;  // the server's client indices 0-35 name its players
// A row shows the version, which a server gives in its basic answer and not in
// its info answer: rows are asked for the whole status.
constexpr int32_t kRowQuery = kSdkQueryStatus;

// The list's string handles, in order.
constexpr int32_t kListStrings[6] = {1504, 1540, 1538, 1518, 1537, 1533};
constexpr int32_t kStatusFirst = 0, kStatusLast = 1, kStateListing = 3, kStateLan = 4, kStateQuerying = 5;

constexpr int32_t kIdsPing = 1531, kIdsHost = 1521, kIdsMap = 1525, kIdsPlayers = 1532;
constexpr int32_t kIdsJoin = 1523, kIdsRefresh = 1627, kIdsRefreshAll = 1534;
constexpr int32_t kIdsMenuRefresh = 1571, kIdsMenuRemove = 1575, kIdsMenuDetails = 1587, kIdsMenuJoin = 1476;
constexpr int32_t kIdsSpeedCaption = 1546, kIdsSpeedTip = 1547;
constexpr int32_t kIdsFilterTitle = 1516, kIdsOk = 1430, kIdsCancel = 1440;
constexpr int32_t kIdsSwitches[6] = {2685, 2686, 2687, 1491, 2688, 2689};
constexpr int32_t kIdsAddCaption = 1544, kIdsAddMessage = 1543;
constexpr int32_t kIdsPasswordCaption = 1530, kIdsPasswordMessage = 1529;
constexpr int32_t kIdsDetailsTitle = 1539, kIdsClose = 1551;
// The details rows: host, version (no caption), address, map, admin, e-mail, web, time left, players.
constexpr int32_t kIdsDetailsRows[ServerDetailsDialog::kRows] = {1467, 0, 1475, 1490, 2455, 2457, 2459, 1618, 1549};

constexpr const char* kSpeedNames[4] = {"56k", "ISDN", "DSL", "T1+"};

// Answers accepted since the rows were last refilled; one count for the program.
int32_t g_AcceptedAnswers = 0;

// Sizes are written for a screen of 1024 by 768: at a width of 1280, ScaleW(128) gives 160.
int32_t ScaleW(int32_t value) { return g_GuiCanvas.screenWidth * value / 1024; }
int32_t ScaleH(int32_t value) { return g_GuiCanvas.screenHeight * value / 768; }

// Takes the caller's __LINE__, so that the report names the place that failed and not this helper.
void ReportUpdateError(int line, int32_t code) {
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, "ServerList::Update: Error %i: %s\n", code, SdkServerList_ErrorText(code));
}

// Null when the console variable does not exist, which BrowserSettings::Read takes as keeping the
// default.
const char* VarText(const char* name) {
    ConsoleVarHandle var = g_pEngine->GetConsoleVar(name);
    return var ? g_pEngine->GetVarString(var) : nullptr;
}

// The decimal value after the last ':' (saturating), or the default port.
int32_t PortOf(const char* text) {
    const char* colon = std::strrchr(text, ':');
    if (!colon) return kDefaultPort;
    const char* p = colon + 1;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    // Capping the value at each digit keeps a long run of digits from overflowing; a capped value
    // is still above 65535, so the clamp below gives the same result.
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), 1 << 20);
    // Out-of-range numbers are pulled to the nearest end: ":70000" becomes 65535 and ":-5" becomes
    // 0.
    return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, 0, 65535));
}

// The action buttons' bar: passes their clicks on to the browser.
class BrowserActionBar : public Widget {
public:
    explicit BrowserActionBar(Widget* parent) : Widget(parent, kShown, nullptr) {}
    int32_t OnNotify(int32_t code, intptr_t argument) override { return NotifyParent(code, argument); }
};

// The speed selector's caption: its tool-tip on hover.
class SpeedCaption : public Label {
public:
    SpeedCaption(Widget* parent, const char* text) : Label(parent, kShown, nullptr, text) {}
    void OnHover(int32_t x, int32_t y) override {
        const StringText tip(kIdsSpeedTip);
        GUI_ShowToolTip(x, y, tip.Get());
    }
    void OnHoverEnd() override { GUI_HideToolTip(); }
};

// The server of an address and port in the list, or null.
SdkServer* FindServer(SdkServerList* list, const char* address, int32_t port) {
    const int32_t count = SdkServerList_Count(list);
    for (int32_t i = 0; i < count; ++i) {
        SdkServer* server = SdkServerList_GetServer(list, i);
        if (server && SdkServer_GetPort(server) == port &&
            CompareNoCase(SdkServer_GetAddressText(server), address) == 0)
            return server;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings and texts

BrowserSettings BrowserSettings::Read() {
    // Starts from the struct's defaults; a variable replaces its default only if it exists and,
    // the master's name aside, also passes a check.
    BrowserSettings s;
    if (const char* master = VarText(kMasterVar)) UTIL_CopyText(s.master, sizeof(s.master), master);
    // A key of any length other than six characters is ignored and the default stays.
    if (const char* key = VarText(kKeyVar); key && std::strlen(key) == 6) UTIL_CopyText(s.key, sizeof(s.key), key);
    if (const char* broadcast = VarText(kBroadcastVar); broadcast && *broadcast)
        UTIL_CopyText(s.broadcast, sizeof(s.broadcast), broadcast);
    auto port = [](const char* name, int32_t fallback) {
        ConsoleVarHandle var = g_pEngine->GetConsoleVar(name);
        if (!var) return fallback;
        const float value = g_pEngine->GetVarFloat(var);
        // The range is tested as a float before the cast, because casting a float that does not
        // fit an int is undefined. A NaN fails the comparisons and takes the fallback too.
        return value >= 1.0f && value <= 65535.0f ? static_cast<int32_t>(value) : fallback;
    };
    s.firstPort = port(kFirstPortVar, s.firstPort);
    // Keeps the range from being inverted: a first port of 29000 with a last port of 28900 gives
    // 29000 to 29000.
    s.lastPort = std::max(s.firstPort, port(kLastPortVar, s.lastPort));
    return s;
}

bool ParseServerAddress(const char* text, char (&address)[16], int32_t* port) {
    if (!text) return false;
    char copy[64];
    UTIL_CopyText(copy, sizeof(copy), text, 63);
    const char* p = copy;
    int64_t n[4];
    for (int i = 0; i < 4; ++i) {
        if (!ScanNumber(p, &n[i]) || n[i] < 0 || n[i] > 255) return false;
        if (i < 3 && *p++ != '.') return false;
    }
    std::snprintf(address, sizeof(address), "%d.%d.%d.%d", static_cast<int>(n[0]), static_cast<int>(n[1]),
                  static_cast<int>(n[2]), static_cast<int>(n[3]));
    *port = PortOf(copy);
    return true;
}

bool IsAcceptablePassword(const char* text) {
    if (!text || std::strlen(text) <= 5) return false;
    for (const char* c = text; *c; ++c) {
        // Where char is signed, a byte above 0x7f would be negative and fail the test against
        // 0x20; as unsigned it is accepted.
        const auto u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7f || u == '"' || u == ';') return false;
    }
    return true;
}

// Full up to 100, then one percent less for every 10 of ping until nothing is left at 1000: 500
// gives 50, and 101 already drops to 89.
int32_t PingBarPercent(int32_t ping) {
    if (ping <= 100) return 100;
    if (ping >= 10000) return 0;
    return std::max(0, (1000 - ping) / 10);
}

int32_t PingShown(int32_t ping) { return std::clamp(ping, 0, 9999); }

// Draws a bar on the left and the number on the right. The ping travels in the cell's extra field,
// where FillRows puts it. The bar gets the width the number leaves, so a very narrow column shows
// the number alone.
void PingCellPainter(const Rect& cell, const ListCell& value, void*) {
    const int32_t textWidth = ScaleW(ServerList::kPingTextWidth);
    const Rect bar{cell.x + 2, cell.y + 2, cell.w - textWidth - 4, cell.h - 4};
    if (bar.w > 0 && bar.h > 0) {
        const int32_t filled = bar.w * PingBarPercent(value.extra) / 100;
        if (filled > 0)
            DrawHelper::FillRectGradient(bar.x, bar.y, filled, bar.h, 0xffffffffu, 0xffffffffu, 0xfffff200u,
                                         0xfffff200u);
        constexpr uint32_t kFrame = 0xff2e2e2eu;
        DrawHelper::MoveTo(bar.x, bar.y);
        // The corners sit on the last pixel inside the bar, one short of its width and height, so
        // the frame does not grow past it.
        DrawHelper::LineTo(bar.x + bar.w - 1, bar.y, kFrame);
        DrawHelper::LineTo(bar.x + bar.w - 1, bar.y + bar.h - 1, kFrame);
        DrawHelper::LineTo(bar.x, bar.y + bar.h - 1, kFrame);
        DrawHelper::LineTo(bar.x, bar.y, kFrame);
    }
    char number[16];
    std::snprintf(number, sizeof(number), "%d", PingShown(value.extra));
    DrawHelper::DrawText(g_pBodyFont, number, cell.x + cell.w - textWidth, cell.y, textWidth, cell.h, value.colour,
                         TEXT_CENTER | TEXT_VCENTER | TEXT_RAW);
}

// ---------------------------------------------------------------------------
// ServerList

ServerList::ServerList(ServerBrowser* browser, const Rect* rect)
    : ListBox(browser, kShown, rect, ServerBrowser::kListId), m_Browser(browser), m_Window(ListBody::kWindowRows) {
    const BrowserSettings settings = BrowserSettings::Read();
    m_List = SdkServerList_New(kGameName, kGameName, settings.key, kParallelQueries, &ServerList::OnListEvent, 0, this);
    SdkServerList_SetMaster(m_List, settings.master);
    SdkServerList_SetBroadcastAddress(m_List, settings.broadcast);
    for (int32_t i = 0; i < 6; ++i) m_Strings[i] = g_pEngine->LoadStringId(kListStrings[i]);

    const StringText ping(kIdsPing), host(kIdsHost), map(kIdsMap), players(kIdsPlayers);
    const ListColumn columns[kColumns] = {
        {LIST_COLUMN_CHECK, 0, nullptr, nullptr},        {LIST_COLUMN_PICTURE, 0, nullptr, nullptr},
        {LIST_COLUMN_PICTURE, 0, nullptr, nullptr},      {LIST_COLUMN_PAINTED, 0, ping.Get(), &PingCellPainter},
        {LIST_COLUMN_TEXT, 0, host.Get(), nullptr},      {LIST_COLUMN_TEXT, 0, map.Get(), nullptr},
        {LIST_COLUMN_TEXT, 0, players.Get(), nullptr},
    };
    SetColumns(columns, kColumns);
    SetPainterContext(this);
    ShowHeader();
    LoadFavourites();
    // Comes last, because it turns the favourites just loaded into rows before any server has been
    // asked.
    ClearAll();
}

ServerList::~ServerList() {
    SdkServerList_Free(m_List);
    for (StringHandle& handle : m_Strings)
        if (handle) g_pEngine->FreeHString(handle);
}

// Gives an empty string for an index out of range, a string that did not load or a handle without
// text, so callers can pass the result straight to a format.
const char* ServerList::Text(int32_t index) const {
    const bool known = index >= 0 && index < 6 && m_Strings[index];
    const char* text = known ? g_pEngine->GetHStringText(m_Strings[index]) : nullptr;
    return text ? text : "";
}

void ServerList::Layout(const Rect& rect) {
    ListBox::Layout(rect);
    const int32_t fontHeight = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    m_RowHeight = std::max(ScaleH(12), fontHeight + ScaleH(6));
    SetRowHeight(m_RowHeight);
    const int32_t widths[kColumns - 1] = {
        GetSubtexture(SUB_BN_CHECKMARK).w + ScaleW(6), GetSubtexture(SUB_SRV_PASSLOCK).w + ScaleW(6),
        std::max(GetSubtexture(SUB_SRV_LINUX).w, GetSubtexture(SUB_SRV_WINDOWS).w) + ScaleW(6),
        ScaleW(2 * kPingTextWidth), 0, ScaleW(100)};
    // The sum starts with the players column, index 6, which the table does not hold. The host
    // column, index 4, counts as 0 in it because it takes what the others leave, less a margin,
    // and never less than 0.
    int32_t used = ScaleW(100);
    for (int32_t i = 0; i < kColumns - 1; ++i) used += widths[i];
    for (int32_t i = 0; i < kColumns - 1; ++i) SetColumnWidth(i, widths[i]);
    SetColumnWidth(4, std::max(0, GetHeaderWidth() - used - ScaleW(16)));
    SetColumnWidth(6, ScaleW(100));
}

// Toggled, added and removed favourites change only memory until the list is hidden; this is where
// they reach the file.
void ServerList::OnHide() { SaveFavourites(); }

void ServerList::LoadFavourites() {
    LoadFavouritesFile(kFavouritesFile, &m_Favourites);
    // A snapshot of what the file holds, against which SaveFavourites finds out whether the player
    // changed anything.
    m_FileFavourites = m_Favourites;
}

// Only a list changed here is written: a file edited meanwhile, or one with
// lines this reading skips, stays as it is while the player changed nothing.
void ServerList::SaveFavourites() {
    // Compares lengths and order as well as entries, so a favourite that was removed and added
    // again at the end counts as a change.
    const bool same = std::equal(m_Favourites.begin(), m_Favourites.end(), m_FileFavourites.begin(),
                                 m_FileFavourites.end(),
                                 [](const FavouriteEntry& a, const FavouriteEntry& b) { return a.SameAs(b.address, b.port); });
    if (same) return;
    // The snapshot moves on only after a successful write, so a failed save is tried again the
    // next time the list is hidden.
    if (SaveFavouritesFile(kFavouritesFile, m_Favourites)) m_FileFavourites = m_Favourites;
}

// Copies the visible records into m_Window and hands the list box cells that point there. The
// buffers belong to the list and outlive this call, whereas pointers into the store's records
// could go stale when it is sorted or changed. The count is capped by the number of buffers.
void ServerList::FillRows() {
    const int32_t first = GetFirstVisibleRow();
    const int32_t count = std::min(GetVisibleRowCount(), static_cast<int32_t>(m_Window.size()));
    for (int32_t i = 0; i < count; ++i) {
        const ServerRecord* r = m_Store.At(first + i);
        if (!r) break;
        WindowRow& w = m_Window[static_cast<size_t>(i)];
        UTIL_CopyText(w.host, sizeof(w.host), r->hostName);
        UTIL_CopyText(w.map, sizeof(w.map), r->mapName);
        // Servers report these counts themselves; clamping keeps the text to at most "99/99".
        std::snprintf(w.players, sizeof(w.players), "%d/%d", std::clamp(r->players, 0, 99),
                      std::clamp(r->maxPlayers, 0, 99));
        const uint32_t colour = CompareNoCase(r->version, kPlayableVersion) == 0 ? kNormalRow : kGreyRow;
        const int32_t flags = first + i == m_Selected ? LIST_ROW_SELECTED : 0;
        // The first cell alone carries the selection flag. Its pointer is just a mark, non-null
        // for a favourite; the list itself serves, and no picture is meant.
        w.cells[0] = {flags, colour, r->favourite ? this : nullptr, 0};
        w.cells[1] = {0, colour, r->password ? &GetSubtexture(SUB_SRV_PASSLOCK) : nullptr, 0};
        // Any os value other than 1 shows the Windows picture, including a missing one, which
        // MakeRecord reads as 0.
        w.cells[2] = {0, colour, &GetSubtexture(r->os == 1 ? SUB_SRV_LINUX : SUB_SRV_WINDOWS), 0};
        w.cells[3] = {0, colour, nullptr, r->ping};
        w.cells[4] = {0, colour, w.host, 0};
        w.cells[5] = {0, colour, w.map, 0};
        w.cells[6] = {0, colour, w.players, 0};
        SetRow(first + i, w.cells);
    }
}

void ServerList::RefreshRows() { SetRowCount(m_Store.Count()); }

void ServerList::ShowStatus() {
    // The first number counts the rows in the store, the second the servers the SDK list knows;
    // servers the filter turned away make the first one smaller.
    std::snprintf(m_Status, sizeof(m_Status), "%s (%d/%d %s)", Text(kStatusFirst), m_Store.Count(),
                  SdkServerList_Count(m_List), Text(kStatusLast));
    m_Browser->SetStatus(m_Status);
}

void ServerList::SetUpdating(bool on) { m_Updating = on; }
void ServerList::RememberMode() { m_UpdateMode = m_Browser->GetMode(); }
// The flag is set only while the list still runs, because the next idle event consumes it. Set on
// an idle list, it would last until the end of the next update and wipe the rows that update had
// just brought.
void ServerList::ClearWhenIdle() { m_ClearWhenIdle = SdkServerList_GetState(m_List) != kSdkIdle; }

// After a re-query was asked for: updating while the list runs. A query the
// list refused (an address or port no server has) starts nothing, and no end
// of an update would clear the flag and enable refresh again.
void ServerList::MarkUpdating() {
    m_Updating = SdkServerList_GetState(m_List) != kSdkIdle;
    RememberMode();
}

// Join depends on the selection, so a change updates the buttons. Setting the same row again does
// nothing at all: a caller that puts another record under the same index has to refresh the
// buttons itself.
void ServerList::SetSelected(int32_t row) {
    if (row == m_Selected) return;
    m_Selected = row;
    m_Browser->UpdateButtons();
}

int32_t ServerList::FavouriteIndex(const char* address, int32_t port) const {
    for (size_t i = 0; i < m_Favourites.size(); ++i)
        if (m_Favourites[i].SameAs(address, port)) return static_cast<int32_t>(i);
    return -1;
}

// A new favourite, while the list holds fewer than the file is read back
// with: one more would be lost at the next start.
bool ServerList::KeepFavourite(const char* address, int32_t port) {
    if (m_Favourites.size() >= kMaxFavourites) {
        g_pEngine->ConsolePrint("Favourite servers: no more than %d are kept", static_cast<int>(kMaxFavourites));
        return false;
    }
    FavouriteEntry entry;
    UTIL_CopyText(entry.address, sizeof(entry.address), address);
    entry.port = port;
    if (m_Favourites.size() == m_Favourites.capacity()) m_Favourites.reserve(m_Favourites.size() + 16);
    m_Favourites.push_back(entry);
    return true;
}

void ServerList::ToggleFavourite(int32_t row) {
    ServerRecord* r = m_Store.At(row);
    if (!r) return;
    // The row's mark and the favourites list are changed together. The index check keeps an
    // address already in the list from being added twice.
    r->favourite = !r->favourite;
    const int32_t index = FavouriteIndex(r->address, r->port);
    if (r->favourite && index < 0) {
        // A full list refuses the entry, so the mark is taken back; otherwise the row would show a
        // favourite that is never saved.
        if (!KeepFavourite(r->address, r->port)) r->favourite = 0;
    } else if (!r->favourite) {
        std::erase_if(m_Favourites, [r](const FavouriteEntry& e) { return e.SameAs(r->address, r->port); });
    }
}

void ServerList::OnColumnClicked(int32_t column) {
    // Maps the columns as shown to the store's sort keys, which are numbered differently: a click
    // on the host column, 4, sorts by key 0.
    static constexpr int32_t kSortBy[kColumns] = {6, 5, 2, 3, 0, 1, 4};
    if (column < 0 || column >= kColumns) return;
    const int32_t sortColumn = kSortBy[column];
    // A second click on the same column turns the order round; a column clicked for the first time
    // starts ascending.
    const bool descending = m_Store.GetColumn() == sortColumn && !m_Store.IsDescending();
    // The selection stays with its server.
    const ServerRecord* selected = GetSelectedRecord();
    // Copied by value before sorting, because Sort moves the records and the pointer could then
    // name a different server.
    const ServerRecord kept = selected ? *selected : ServerRecord();
    m_Store.Sort(sortColumn, descending);
    if (selected) m_Selected = m_Store.Find(kept.address, kept.port);
    FillRows();
}

void ServerList::OnRowClicked(int32_t row, int32_t, int32_t x, int32_t) {
    if (!m_Store.At(row)) return;
    Rect body;
    GetBodyRect(&body);
    // SetSelected calls back into the browser; the watch tells whether this list still exists
    // before FillRows touches it.
    WidgetWatch alive(this);
    // Favourites are toggled only in Internet mode and only by a click in the first column. The
    // range is half open: a body at 10 with a column of 20 takes x from 10 to 29.
    if (m_Browser->GetMode() == ServerBrowser::kModeInternet && x >= body.x && x < body.x + GetColumnWidth(0))
        ToggleFavourite(row);
    SetSelected(row);
    if (alive.Get()) FillRows();
}

void ServerList::OnRowDoubleClicked(int32_t row, int32_t keys, int32_t x, int32_t y) {
    if (!m_Store.At(row)) return;
    Rect body;
    GetBodyRect(&body);
    // A double click in the favourites column counts as one more single click, so that quick
    // toggling does not start a join.
    if (x >= body.x && x < body.x + GetColumnWidth(0)) {
        OnRowClicked(row, keys, x, y);
        return;
    }
    SetSelected(row);
    FillRows();
    // The join comes last, since it can change the screen or open a box; nothing of the list is
    // touched after it.
    m_Browser->JoinSelected();
}

void ServerList::OnRowRightClicked(int32_t row, int32_t, int32_t x, int32_t y) {
    if (!m_Store.At(row)) return;
    // Selected before the menu opens, because the menu's commands act on the selected record and
    // not on a row of their own.
    SetSelected(row);
    FillRows();
    if (PopupMenu* menu = m_Browser->GetRowMenu()) menu->Open(x, y);
}

void ServerList::AddFavouriteRows() {
    if (m_Browser->GetMode() != ServerBrowser::kModeInternet) return;
    for (const FavouriteEntry& entry : m_Favourites) {
        ServerRecord r;
        r.SetAddress(entry.address);
        r.port = entry.port;
        // Until the server answers, its address and port stand in the host column; FileRecord then
        // replaces the row by address and port. These rows skip the filter, which gets its say
        // only once there is an answer to judge.
        std::snprintf(r.hostName, sizeof(r.hostName), "%s:%d", entry.address, entry.port);
        r.favourite = 1;
        m_Store.AddOrReplace(r);
    }
}

// Empties the SDK list and the store together, because records keep pointers to the SDK's servers.
// The selection is dropped before favourites are put back, as its old index would name whichever
// row landed there.
void ServerList::ClearAll() {
    SdkServerList_Clear(m_List);
    m_Store.Clear();
    SetSelected(-1);
    SetRowCount(0);
    AddFavouriteRows();
    RefreshRows();
}

void ServerList::QueryFavourites() {
    for (const FavouriteEntry& entry : m_Favourites)
        SdkServerList_AddOrUpdateServer(m_List, entry.address, entry.port, 1, kRowQuery);
}

void ServerList::Update() {
    m_Updating = true;
    // Remembers which mode this query belongs to, so that OnUpdateFinished can tell whether the
    // browser has gone over to the other mode meanwhile.
    m_UpdateMode = m_Browser->GetMode();
    SdkServerList_Clear(m_List);
    m_Store.Clear();
    SetSelected(-1);
    SetRowCount(0);
    // Read again for each update, so that a changed master, broadcast address or port range takes
    // effect without making the browser anew.
    const BrowserSettings settings = BrowserSettings::Read();
    int32_t result;
    if (m_UpdateMode == ServerBrowser::kModeLan) {
        SdkServerList_SetBroadcastAddress(m_List, settings.broadcast);
        result = SdkServerList_SearchLAN(m_List, settings.firstPort, settings.lastPort, 1);
    } else {
        SdkServerList_SetMaster(m_List, settings.master);
        result = SdkServerList_UpdateFromMaster(m_List);
        // Favourites get their rows at once, so the player sees them even while the master is
        // still being asked or cannot be reached.
        AddFavouriteRows();
        QueryFavourites();
        RefreshRows();
    }
    if (result != kSdkNoError) {
        ReportUpdateError(__LINE__, result);
        // Updating while the favourites are asked, so that a refresh halts them.
        MarkUpdating();
    }
}

void ServerList::Think() {
    const int32_t result = SdkServerList_Think(m_List);
    // A listing whose master could not be reached, or that broke off part
    // way, ends as a failed start does.
    if (result != kSdkNoError) {
        ReportUpdateError(__LINE__, result);
        // Only noted here: the favourites are asked again further down, once the list is back to
        // idle, which may be in a later call.
        m_ListingFailed = true;
    }
    // Back to idle without the listing: the favourites are asked, as after a
    // failed start (a listing cut off queried none of them).
    if (m_ListingFailed && SdkServerList_GetState(m_List) == kSdkIdle) {
        m_ListingFailed = false;
        m_Updating = false;
        // If the browser has gone over to LAN since the listing began, the favourites are not
        // asked, for that mode shows no favourite rows.
        if (m_UpdateMode == ServerBrowser::kModeInternet && m_Browser->GetMode() == m_UpdateMode) {
            QueryFavourites();
            MarkUpdating();
            m_Browser->UpdateButtons();
        }
    }
    // A details query that timed out while the list runs on for other
    // servers brings no event of its own.
    if (m_DetailsStage && !m_DetailsEvent && !SdkServerList_IsAsking(m_List, m_DetailsAddress, m_DetailsPort))
        m_DetailsEvent = true;
    // OnListEvent only raises this flag and the next step is taken here, so that no new query
    // starts from inside the SDK's callback. It is cleared before the step, because AdvanceDetails
    // may start another query whose own end has to raise it again.
    if (m_DetailsEvent) {
        m_DetailsEvent = false;
        AdvanceDetails();
    }
}

void ServerList::AddFavourite(const char* text) {
    char address[16];
    int32_t port = 0;
    if (!ParseServerAddress(text, address, &port)) return;
    ServerRecord r;
    r.SetAddress(address);
    r.port = port;
    std::snprintf(r.hostName, sizeof(r.hostName), "%s:%d", address, port);
    // An address already in the favourites counts as kept and is not added twice. When the
    // favourites are full, the server still gets a row, if the filter allows, and is still asked;
    // it just carries no mark.
    const bool kept = FavouriteIndex(address, port) >= 0 || KeepFavourite(address, port);
    r.favourite = kept && m_Browser->GetMode() == ServerBrowser::kModeInternet ? 1 : 0;
    if (!m_Filter.Rejects(r)) m_Store.AddOrReplace(r);
    RefreshRows();
    SdkServerList_AddOrUpdateServer(m_List, address, port, 1, kRowQuery);
    MarkUpdating();
}

void ServerList::RemoveFavourite() {
    const ServerRecord* selected = GetSelectedRecord();
    if (!selected) return;
    // A copy, because the record behind the pointer goes when its row is removed below, while its
    // address and port are still needed.
    const ServerRecord r = *selected;
    std::erase_if(m_Favourites, [&r](const FavouriteEntry& e) { return e.SameAs(r.address, r.port); });
    // Its details, still being asked, would bring the server back with a row.
    if (m_DetailsStage && m_DetailsPort == r.port && CompareNoCase(m_DetailsAddress, r.address) == 0) EndDetails();
    SdkServerList_RemoveServer(m_List, r.address, r.port);
    m_Store.RemoveAt(m_Selected);
    SetSelected(-1);
    RefreshRows();
    ShowStatus();
}

void ServerList::RefreshAll() {
    // The addresses first: a re-query moves servers within the list.
    std::vector<std::pair<std::string, int32_t>> targets;
    // Rows without an SDK server, such as favourites that never answered, would be missed by the
    // second loop, so they are gathered first. That loop takes every server the SDK list knows,
    // including those the filter hides, as a new answer may let them in.
    for (int32_t i = 0; i < m_Store.Count(); ++i)
        if (!m_Store.At(i)->server) targets.emplace_back(m_Store.At(i)->address, m_Store.At(i)->port);
    for (int32_t i = 0; i < SdkServerList_Count(m_List); ++i)
        if (SdkServer* server = SdkServerList_GetServer(m_List, i))
            targets.emplace_back(SdkServer_GetAddressText(server), SdkServer_GetPort(server));
    for (const auto& [address, port] : targets)
        SdkServerList_AddOrUpdateServer(m_List, address.c_str(), port, 1, kRowQuery);
    MarkUpdating();
}

void ServerList::OnServerUpdated(SdkServer* server) {
    if (server) FileRecord(MakeRecord(server));
}

ServerRecord ServerList::MakeRecord(SdkServer* server) const {
    ServerRecord r;
    r.server = server;
    r.SetAddress(SdkServer_GetAddressText(server));
    r.port = SdkServer_GetPort(server);
    const int32_t hosted = SdkServer_GetIntValue(server, "hostport", 0);
    // A port outside 1 to 65535 counts as not given, and 0 then makes Join fall back to the query
    // port.
    r.gamePort = hosted > 0 && hosted <= 65535 ? hosted : 0;
    r.SetVersion(SdkServer_GetStringValue(server, "gamever", "?"));
    r.SetHostName(SdkServer_GetStringValue(server, "hostname", "?"));
    r.SetMapName(SdkServer_GetStringValue(server, "mapname", "?"));
    r.os = SdkServer_GetIntValue(server, "os", 0);
    r.ping = SdkServer_GetPing(server);
    r.players = SdkServer_GetIntValue(server, "numplayers", 0);
    r.maxPlayers = SdkServer_GetIntValue(server, "maxplayers", 0);
    r.password = SdkServer_GetIntValue(server, "password", 0) != 0 ? 1 : 0;
    // The mark comes from the favourites list and not from the answer, so it survives each time a
    // row is replaced by a newer answer.
    r.favourite = FavouriteIndex(r.address, r.port) >= 0 ? 1 : 0;
    return r;
}

void ServerList::FileRecord(const ServerRecord& r) {
    const int32_t row = m_Store.Find(r.address, r.port);
    // A row already shown is judged again with each answer: a server that has filled up since,
    // say, disappears when full servers are filtered out.
    if (m_Filter.Rejects(r)) {
        if (row < 0) return;
        m_Store.RemoveAt(row);
        // Rows after the removed one move up by one: with row 3 gone, a selection at 7 becomes 6.
        // The index is then changed directly, as the same server stays selected and the buttons
        // need no update.
        if (m_Selected == row) SetSelected(-1);
        else if (m_Selected > row) --m_Selected;
        RefreshRows();
        return;
    }
    m_Store.AddOrReplace(r);
    // Refilling for each answer would be wasteful in a long list, so every tenth does it. Counting
    // from zero, 23 answers refresh after 10 and 20, and OnUpdateFinished shows the last three.
    if (++g_AcceptedAnswers >= 10) {
        g_AcceptedAnswers = 0;
        RefreshRows();
    }
}

void ServerList::OnUpdateFinished() {
    // Answers to a query begun in another mode do not belong in the rows now shown. The flag
    // covers a reset made while the list was running, even when the mode is the same as before.
    if (m_Browser->GetMode() != m_UpdateMode || m_ClearWhenIdle) {
        m_ClearWhenIdle = false;
        ClearAll();
        // Remembered again, so that later queries do not clear the new mode's rows.
        m_UpdateMode = m_Browser->GetMode();
    }
    RefreshRows();
    // Cleared before UpdateButtons, which enables the refresh button only while this is false.
    m_Updating = false;
    m_Browser->UpdateButtons();
    ShowStatus();
}

void ServerList::OnListEvent(SdkServerList* list, int32_t message, void* userData, SdkServer* server,
                             int32_t percentage) {
    // The constructor registered the list itself as the user data, which is how this static
    // function finds its object. An answered server updates the status and its row; a change of
    // state either ends the update or shows what the list is doing now.
    auto* self = static_cast<ServerList*>(userData);
    if (!self) return;
    if (message == kSdkServerUpdated) {
        std::snprintf(self->m_Status, sizeof(self->m_Status), "%s (%d/%d %s, %d%%)", self->Text(kStatusFirst),
                      self->m_Store.Count(), SdkServerList_Count(list), self->Text(kStatusLast), percentage);
        self->m_Browser->SetStatus(self->m_Status);
        self->OnServerUpdated(server);
        // Other servers' answers arrive in between, so only one from the address and port being
        // asked moves the details on.
        if (self->m_DetailsStage && server && SdkServer_GetPort(server) == self->m_DetailsPort &&
            CompareNoCase(SdkServer_GetAddressText(server), self->m_DetailsAddress) == 0)
            self->m_DetailsEvent = true;
        return;
    }
    if (message != kSdkStateChanged) return;
    const int32_t state = SdkServerList_GetState(list);
    if (state == kSdkIdle) {
        self->OnUpdateFinished();
        // A query that timed out ends with the list idle.
        if (self->m_DetailsStage) self->m_DetailsEvent = true;
        return;
    }
    const int32_t text = state == kSdkListing ? kStateListing : state == kSdkLanSearch ? kStateLan : kStateQuerying;
    self->m_Browser->SetStatus(self->Text(text));
}

void ServerList::StartDetailsQueries(const char* address, int32_t port) {
    // The caller passes the text inside a record, which can be replaced or removed while the query
    // runs, so the address is copied.
    UTIL_CopyText(m_DetailsAddress, sizeof(m_DetailsAddress), address);
    m_DetailsPort = port;
    // Stage 1 waits for the rules, stage 2 for the players, and 0 means that no details are being
    // asked. The sequence uses one address and port, so only one server's details can be on their
    // way at a time.
    m_DetailsStage = 1;
    m_DetailsEvent = false;
    if (SdkServerList_AddOrUpdateServer(m_List, address, port, 1, kSdkQueryRules) != kSdkNoError) {
        // When the rules query is refused, stage 2 makes AdvanceDetails open the dialog straight
        // away with what is known, without asking for the players.
        m_DetailsStage = 2;
        AdvanceDetails();
        return;
    }
    // Updating while they run: a refresh then halts them rather than failing on a busy list.
    MarkUpdating();
    m_Browser->UpdateButtons();
}

void ServerList::EndDetails() {
    m_DetailsStage = 0;
    m_DetailsEvent = false;
}

// The rules answered (or timed out): the players; they too: the dialog.
void ServerList::AdvanceDetails() {
    if (m_DetailsStage == 1) {
        m_DetailsStage = 2;
        // A refused players query does not return here but falls through, with the stage already
        // at 2, and the dialog opens without them.
        if (SdkServerList_AddOrUpdateServer(m_List, m_DetailsAddress, m_DetailsPort, 1, kSdkQueryPlayers) ==
            kSdkNoError) {
            MarkUpdating();
            m_Browser->UpdateButtons();
            return;
        }
    }
    if (m_DetailsStage != 2) return;
    m_DetailsStage = 0;
    // A browser left meanwhile opens nothing: a dialog in a hidden page would take the keys.
    if (!m_Browser->IsVisible()) return;
    // The server is looked up again by address, because a pointer held since the start might name
    // one the list has dropped; if it is gone, the dialog gets null and shows unknown values.
    m_Browser->OpenDetailsDialog(FindServer(m_List, m_DetailsAddress, m_DetailsPort), m_DetailsAddress,
                                 m_DetailsPort);
}

// ---------------------------------------------------------------------------
// PlayerList

PlayerList::PlayerList(Widget* parent) : ListBox(parent, kShown, nullptr, 1) {
    const StringText title(kIdsPlayers);
    const ListColumn column{LIST_COLUMN_TEXT, 0, title.Get(), nullptr};
    SetColumns(&column, 1);
    ShowHeader();
}

void PlayerList::Layout(const Rect& rect) {
    ListBox::Layout(rect);
    Rect body;
    GetBodyRect(&body);
    // The single column takes the whole width of the body, which is known only after the base
    // class has laid itself out.
    SetColumnWidth(0, body.w);
}

void PlayerList::FillRows() {
    const int32_t first = GetFirstVisibleRow(), count = GetVisibleRowCount();
    for (int32_t row = first; row < first + count && row < Count(); ++row) {
        const ListCell cell{0, ServerDetailsDialog::kValueColour, m_Names[static_cast<size_t>(row)].text, 0};
        SetRow(row, &cell);
    }
}

bool PlayerList::AddPlayer(const char* name) {
    // False tells the dialog to stop adding, so a server that claims far too many players causes
    // one report and not one for each.
    if (Count() >= kMaxRows) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "PlayerList::AddPlayer: Max rows reached (%i)\n", kMaxRows);
        return false;
    }
    Entry entry;
    UTIL_CopyText(entry.text, sizeof(entry.text), name ? name : "");
    m_Names.push_back(entry);
    SetRowCount(Count());
    return true;
}

void PlayerList::Clear() {
    m_Names.clear();
    SetRowCount(0);
}

// ---------------------------------------------------------------------------
// Dialogs

ServerDetailsDialog::ServerDetailsDialog(Widget* parent, SdkServer* server, const char* address, int32_t port)
    : Dialog(parent, ServerBrowser::kDetailsDialog, nullptr, nullptr) {
    const StringText title(kIdsDetailsTitle);
    SetTitle(title.Get());
    char values[kRows][128];
    const char* unknown = "???";
    auto value = [server, unknown](const char* key) {
        return server ? SdkServer_GetStringValue(server, key, unknown) : unknown;
    };
    UTIL_CopyText(values[0], sizeof(values[0]), value("hostname"));
    // The version row has no caption, so a missing version stays blank instead of showing question
    // marks.
    UTIL_CopyText(values[1], sizeof(values[1]), server ? SdkServer_GetStringValue(server, "gamever", "") : "");
    if (server) std::snprintf(values[2], sizeof(values[2]), "%s:%d", address, port);
    else UTIL_CopyText(values[2], sizeof(values[2]), unknown);
    const char* keys[5] = {"mapname", "admin", "email", "web", "timeleft"};
    // The keys follow the order of the captions from row 3 on: the map lands in row 3 and the time
    // left in row 7.
    for (int32_t i = 0; i < 5; ++i) UTIL_CopyText(values[3 + i], sizeof(values[3 + i]), value(keys[i]));
    if (server) std::snprintf(values[8], sizeof(values[8]), "%s / %s", value("numplayers"), value("maxplayers"));
    else UTIL_CopyText(values[8], sizeof(values[8]), unknown);
    for (int32_t i = 0; i < kRows; ++i) {
        const StringText caption(kIdsDetailsRows[i]);
        m_Captions[i].Set(new Label(this, kShown, nullptr, caption.Get()));
        auto* label = new Label(this, kShown, nullptr, values[i]);
        label->SetColour(kValueColour);
        m_Values[i].Set(label);
    }
    auto* players = new PlayerList(this);
    m_Players.Set(players);
    if (server) {
        const int32_t count = SdkServer_GetIntValue(server, "numplayers", 0);
        // A server answers each player under its client index (bots and players
        // who left leave gaps): every answered index in order, then "???" for
        // players counted but not answered. One report for the first row past
        // the limit, then no more.
        int32_t listed = 0;
        bool full = false;
        for (int32_t index = 0; index < kClientIndexSlots && listed < count && !full; ++index) {
            const char* name = SdkServer_GetPlayerValue(server, index, "player", nullptr);
            if (!name) continue;
            full = !players->AddPlayer(name);
            ++listed;
        }
        for (; listed < count && !full; ++listed) full = !players->AddPlayer(unknown);
    }
    auto* close = new PushButton(this, 0, kShown, nullptr, nullptr, nullptr);
    close->SetCaptionId(kIdsClose);
    m_Close.Set(close);
}

const char* ServerDetailsDialog::GetValue(int32_t row) const {
    // The cast holds because the constructor puts only Label objects into m_Values; a row out of
    // range gives an empty text.
    const auto* label = row >= 0 && row < kRows ? static_cast<const Label*>(m_Values[row].Get()) : nullptr;
    return label ? label->GetText() : "";
}

Rect ServerDetailsDialog::GetValueRect(int32_t row) const {
    const Widget* label = row >= 0 && row < kRows ? m_Values[row].Get() : nullptr;
    return label ? label->GetRect() : Rect{};
}

// Half the screen in each direction, centred at 5/8 of its width and height.
void ServerDetailsDialog::OnPrepare() {
    const int32_t w = g_GuiCanvas.screenWidth / 2, h = g_GuiCanvas.screenHeight / 2;
    // On a screen of 1024 by 768 this gives 512 by 384 at 384, 288, so the right edge, at 896, and
    // the bottom, at 672, stay on the screen.
    SetRect(Rect{g_GuiCanvas.screenWidth * 5 / 8 - w / 2, g_GuiCanvas.screenHeight * 5 / 8 - h / 2, w, h});
}

void ServerDetailsDialog::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t buttonWidth = g_GuiCanvas.screenWidth < 1024 ? 80 : 128;
    auto* close = static_cast<PushButton*>(m_Close.Get());
    const int32_t buttonHeight = close ? close->GetPreferredHeight() : 0;
    // The button is placed from the bottom and the rows from the top; the player list takes what
    // remains between them.
    const int32_t buttonTop = client.y + client.h - buttonHeight - 4;
    if (close) close->SetRect(Rect{client.x + client.w - buttonWidth - 4, buttonTop, buttonWidth, buttonHeight});
    const int32_t line = (g_pBodyFont ? g_pBodyFont->GetHeight() : 12) + 2;
    const int32_t captionWidth = client.w / 3;
    int32_t y = client.y + 4;
    for (int32_t i = 0; i < kRows; ++i, y += line) {
        if (Widget* caption = m_Captions[i].Get()) caption->SetRect(Rect{client.x + 8, y, captionWidth - 8, line});
        if (Widget* value = m_Values[i].Get())
            value->SetRect(Rect{client.x + captionWidth, y, client.w - captionWidth - 8, line});
    }
    // After the loop y is the line below the last row. With y at 200 and the button at 300, the
    // list runs from 204 to 296, four pixels clear of both; on a small screen its height stops at
    // 0.
    if (Widget* players = m_Players.Get())
        players->SetRect(Rect{client.x + 8, y + 4, client.w - 16, std::max(0, buttonTop - y - 8)});
}

int32_t ServerDetailsDialog::OnNotify(int32_t code, intptr_t) {
    // Only code 0, the close button's, closes the dialog. The player list was made with id 1, and
    // what it reports must not.
    if (code == 0) Close(0);
    return 1;
}

ServerFilterDialog::ServerFilterDialog(Widget* parent, const ServerFilter& filter)
    : Dialog(parent, ServerBrowser::kFilterDialog, nullptr, nullptr) {
    const StringText title(kIdsFilterTitle);
    SetTitle(title.Get());
    // The same order of six is used by Read, by the captions in kIdsSwitches and by Layout, which
    // sets the text fields beside switches 3 to 5. A new switch has to be added in all of them.
    const int32_t on[6] = {filter.notFull, filter.notEmpty, filter.favouritesOnly, filter.pingLimit, filter.mapText,
                           filter.hostText};
    for (int32_t i = 0; i < 6; ++i) {
        auto* box = new CheckBox(this, 100 + i, kShown, nullptr, nullptr);
        box->SetChecked(on[i] != 0);
        m_Switches[i].Set(box);
        const StringText caption(kIdsSwitches[i]);
        m_Labels[i].Set(new Label(this, kShown, nullptr, caption.Get()));
    }
    // Seven characters for the ping keep the number well inside an int32_t when Read converts it.
    const int32_t limits[3] = {7, 64, 96};
    char ping[16];
    std::snprintf(ping, sizeof(ping), "%d", filter.maximumPing);
    const char* texts[3] = {ping, filter.mapTextValue, filter.hostTextValue};
    for (int32_t i = 0; i < 3; ++i) {
        auto* field = new TextField(this, kShown, nullptr, 110 + i, -1);
        field->m_Limit = limits[i];
        field->SetText(texts[i]);
        m_Fields[i].Set(field);
    }
    const StringText ok(kIdsOk), cancel(kIdsCancel);
    m_Ok.Set(new PushButton(this, 0, kShown, ok.Get(), nullptr, nullptr));
    m_Cancel.Set(new PushButton(this, 1, kShown, cancel.Get(), nullptr, nullptr));
}

CheckBox* ServerFilterDialog::GetSwitch(int32_t index) const {
    return index >= 0 && index < 6 ? static_cast<CheckBox*>(m_Switches[index].Get()) : nullptr;
}
// Null for an index out of range, which Layout relies on when it asks for field -1 on rows that
// have none.
TextField* ServerFilterDialog::GetField(int32_t index) const {
    return index >= 0 && index < 3 ? static_cast<TextField*>(m_Fields[index].Get()) : nullptr;
}

ServerFilter ServerFilterDialog::Read() const {
    // Begins with a default filter, so a control that no longer exists leaves its default in place
    // instead of a stray value.
    ServerFilter f;
    int32_t* switches[6] = {&f.notFull, &f.notEmpty, &f.favouritesOnly, &f.pingLimit, &f.mapText, &f.hostText};
    for (int32_t i = 0; i < 6; ++i)
        if (CheckBox* box = GetSwitch(i)) *switches[i] = box->IsChecked() ? 1 : 0;
    // An empty or non-numeric text gives 0, since strtol returns 0 when it finds no digits.
    if (TextField* ping = GetField(0)) f.maximumPing = static_cast<int32_t>(std::strtol(ping->m_Text, nullptr, 10));
    if (TextField* map = GetField(1)) UTIL_CopyText(f.mapTextValue, sizeof(f.mapTextValue), map->m_Text);
    if (TextField* host = GetField(2)) UTIL_CopyText(f.hostTextValue, sizeof(f.hostTextValue), host->m_Text);
    return f;
}

void ServerFilterDialog::OnPrepare() {
    const int32_t w = g_GuiCanvas.screenWidth / 2, h = g_GuiCanvas.screenHeight / 2;
    SetRect(Rect{(g_GuiCanvas.screenWidth - w) / 2, (g_GuiCanvas.screenHeight - h) / 2, w, h});
}

void ServerFilterDialog::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t line = TextField::GetPreferredHeight() + 4;
    int32_t y = client.y + 4;
    for (int32_t i = 0; i < 6; ++i, y += line) {
        CheckBox* box = GetSwitch(i);
        const int32_t boxWidth = box ? box->GetPreferredWidth() : 0;
        if (box) box->SetRect(Rect{client.x + 8, y, boxWidth, line - 4});
        if (Widget* label = m_Labels[i].Get())
            label->SetRect(Rect{client.x + 12 + boxWidth, y, client.w / 2, line - 4});
        // The ping, map and host switches in rows 3, 4 and 5 have fields 0, 1 and 2 on their line;
        // the other rows have none.
        const int32_t field = i == 3 ? 0 : i == 4 ? 1 : i == 5 ? 2 : -1;
        if (TextField* f = GetField(field))
            f->SetRect(Rect{client.x + client.w / 2 + 16, y, client.w / 2 - 24, line - 4});
    }
    const int32_t buttonWidth = g_GuiCanvas.screenWidth < 1024 ? 80 : 128;
    auto* cancel = static_cast<PushButton*>(m_Cancel.Get());
    const int32_t height = cancel ? cancel->GetPreferredHeight() : 0;
    const int32_t top = client.y + client.h - height - 4;
    if (cancel) cancel->SetRect(Rect{client.x + client.w - buttonWidth - 4, top, buttonWidth, height});
    if (Widget* ok = m_Ok.Get()) ok->SetRect(Rect{client.x + client.w - 2 * buttonWidth - 8, top, buttonWidth, height});
}

int32_t ServerFilterDialog::OnNotify(int32_t code, intptr_t) {
    // The button's code becomes the dialog's answer: 0 for OK, which the browser takes as
    // accepted, and 1 for Cancel. Switches and fields have codes from 100 on and so never close
    // the dialog.
    if (code == 0 || code == 1) Close(code);
    return 1;
}

AddServerDialog::AddServerDialog(Widget* parent) : TextInputDialog(parent, ServerBrowser::kAddServerDialog) {
    const StringText caption(kIdsAddCaption), message(kIdsAddMessage);
    SetTitle(caption.Get());
    SetMessage(message.Get());
    if (TextField* field = GetField()) field->m_Limit = 64;
}

bool AddServerDialog::ValidateText(const char* text) {
    char address[16];
    int32_t port = 0;
    // Uses the same parser as ServerList::AddFavourite, so a text accepted here is not silently
    // dropped there; the parsed address and port are not needed yet.
    return ParseServerAddress(text, address, &port);
}

ServerPasswordDialog::ServerPasswordDialog(Widget* parent) : TextInputDialog(parent, ServerBrowser::kPasswordDialog) {
    const StringText caption(kIdsPasswordCaption), message(kIdsPasswordMessage);
    SetTitle(caption.Get());
    SetMessage(message.Get());
    if (TextField* field = GetField()) field->SetMasked(true);
}

// ---------------------------------------------------------------------------
// ServerBrowser

ServerBrowser::ServerBrowser(Widget* parent, const Rect* rect) : Widget(parent, 0, rect) {
    g_pServerBrowser = this;
    auto* bar = new BrowserActionBar(this);
    m_ActionBar.Set(bar);
    const int32_t codes[3] = {kJoin, kRefresh, kRefreshAll};
    const int32_t captions[3] = {kIdsJoin, kIdsRefresh, kIdsRefreshAll};
    for (int32_t i = 0; i < 3; ++i) {
        auto* button = new PushButton(bar, codes[i], kShown, nullptr, nullptr, nullptr);
        button->SetCaptionId(captions[i]);
        m_Buttons[i].Set(button);
    }
    m_Status.Set(new Label(this, kShown, nullptr, ""));
    const StringText caption(kIdsSpeedCaption);
    m_SpeedCaption.Set(new SpeedCaption(this, caption.Get()));
    auto* speed = new ChoiceSelector(this, kShown, nullptr, kSpeed, 1);
    for (int32_t i = 0; i < 4; ++i) speed->SetChoiceText(i, kSpeedNames[i]);
    m_Speed.Set(speed);
    auto* menu = new PopupMenu(this, kRowMenuId, nullptr);
    // Each pair is a caption's string id and the command code that the menu reports back, so an
    // item runs the same case in OnNotify as a button with that code.
    const int32_t items[4][2] = {{kIdsMenuRefresh, kRefreshSelected}, {kIdsMenuRemove, kRemoveFavourite},
                                 {kIdsMenuDetails, kDetails}, {kIdsMenuJoin, kJoin}};
    for (const auto& item : items) {
        const StringText text(item[0]);
        menu->AddItem(text.Get(), static_cast<uint32_t>(item[1]));
    }
    m_RowMenu.Set(menu);
    // Made after the status label and the buttons. While its constructor runs m_List is not set
    // yet, so whatever it calls back in the browser has to manage without a list, as UpdateButtons
    // does.
    m_List.Set(new ServerList(this, nullptr));
    if (rect) Layout(*rect);
    // Brings the buttons to their first state now that the list exists; they were all made
    // enabled.
    UpdateButtons();
}

ServerBrowser::~ServerBrowser() {
    if (g_pServerBrowser == this) g_pServerBrowser = nullptr;
}

Label* ServerBrowser::GetStatusLabel() const { return static_cast<Label*>(m_Status.Get()); }
ChoiceSelector* ServerBrowser::GetSpeed() const { return static_cast<ChoiceSelector*>(m_Speed.Get()); }
PopupMenu* ServerBrowser::GetRowMenu() const { return static_cast<PopupMenu*>(m_RowMenu.Get()); }

PushButton* ServerBrowser::GetButton(int32_t index) const {
    return index >= 0 && index < 3 ? static_cast<PushButton*>(m_Buttons[index].Get()) : nullptr;
}

void ServerBrowser::SetStatus(const char* text) {
    if (Label* label = GetStatusLabel()) label->SetText(text);
}

void ServerBrowser::Draw(ScreenSurface, const Rect& rect) {
    if (TextureHandle background = GetGuiTexture(GUITEX_BACKGROUND))
        DrawHelper::DrawTexture(background, rect.x, rect.y, rect.w, rect.h, 0, 0xffffffffu);
}

void ServerBrowser::Layout(const Rect& rect) {
    // The page is built from the bottom up: the button bar, above it the line with status and
    // speed, and the list in whatever height is left, down to 0.
    PushButton* first = GetButton(0);
    const int32_t buttonHeight = first ? first->GetPreferredHeight() : 0;
    const int32_t barHeight = buttonHeight + 4;
    const int32_t barTop = rect.y + rect.h - barHeight;
    if (Widget* bar = m_ActionBar.Get()) bar->SetRect(Rect{rect.x, barTop, rect.w, barHeight});
    int32_t buttonLeft = rect.x + 4;
    for (int32_t i = 0; i < 3; ++i)
        if (PushButton* button = GetButton(i)) {
            // All buttons share a least width, but one whose caption needs more gets it and pushes
            // the next to the right.
            const int32_t width = std::max(ScaleW(128), button->GetPreferredWidth());
            button->SetRect(Rect{buttonLeft, barTop + 2, width, buttonHeight});
            buttonLeft += width + 4;
        }
    const int32_t lineHeight = ChoiceSelector::GetPreferredHeight(true);
    const int32_t lineTop = barTop - lineHeight - 2;
    const int32_t speedWidth = ScaleW(140);
    const int32_t speedLeft = rect.x + rect.w - 4 - speedWidth;
    if (ChoiceSelector* speed = GetSpeed()) speed->SetRect(Rect{speedLeft, lineTop, speedWidth, lineHeight});
    auto* caption = static_cast<Label*>(m_SpeedCaption.Get());
    const int32_t captionWidth = caption && g_pBodyFont ? g_pBodyFont->GetTextWidth(caption->GetText()) : 0;
    // The line is filled from the right: selector, then caption at the width of its text, and the
    // status label takes the rest.
    const int32_t captionLeft = speedLeft - ScaleW(16) - captionWidth;
    if (caption) caption->SetRect(Rect{captionLeft, lineTop, captionWidth, lineHeight});
    if (Label* status = GetStatusLabel())
        status->SetRect(Rect{rect.x + 4, lineTop, std::max(0, captionLeft - ScaleW(4) - rect.x - 4), lineHeight});
    if (ServerList* list = GetList()) list->SetRect(Rect{rect.x, rect.y, rect.w, std::max(0, lineTop - 2 - rect.y)});
}

void ServerBrowser::OnShow() {
    const int32_t rate = g_pClientShell ? g_pClientShell->GetGameSettings().GetUpdateRate() : 0;
    // A rate past the fastest preset (the profile's default 30) is a line at
    // least that fast, as the game page shows it: not the slowest.
    int32_t choice = 3;
    for (int32_t i = 0; i < 4; ++i)
        if (kSpeedRates[i] >= rate) {
            choice = i;
            break;
        }
    // Setting the selection is reported like a choice by the player. Without the flag, merely
    // showing the page would overwrite a rate that lies between two presets with the preset.
    m_ShowingRate = true;
    if (ChoiceSelector* speed = GetSpeed()) speed->SetSelection(choice);
    m_ShowingRate = false;
}

void ServerBrowser::OnHide() {
    if (g_pClientShell) g_pClientShell->GetGameSettings().SaveProfile();
}

int32_t ServerBrowser::OnNotify(int32_t code, intptr_t argument) {
    // For the dialogs the argument is the answer they closed with, 0 meaning OK; the other codes
    // give it their own meaning or ignore it.
    const bool accepted = argument == 0;
    switch (code) {
        case kJoin: JoinSelected(); break;
        case kRefresh: Refresh(); break;
        case kRefreshSelected: RefreshSelected(); break;
        case kRefreshAll: RefreshAll(); break;
        case kDetails: ShowDetails(); break;
        case kRemoveFavourite: RemoveFavourite(); break;
        case kFilterDialog:
            if (accepted)
                if (ServerFilterDialog* dialog = GetFilterDialog()) ApplyFilter(dialog->Read());
            break;
        case kAddServerDialog:
            if (accepted)
                if (AddServerDialog* dialog = GetAddServerDialog()) {
                    if (ServerList* list = GetList()) list->AddFavourite(dialog->GetText());
                    UpdateButtons();
                }
            break;
        case kPasswordDialog:
            if (accepted)
                if (ServerPasswordDialog* dialog = GetPasswordDialog()) {
                    // Copied out of the dialog, so that Join does not depend on the dialog's text
                    // lasting through its changes of screen.
                    const std::string typed = dialog->GetText() ? dialog->GetText() : "";
                    Join(typed.c_str());
                }
            break;
        case kSpeed:
            // The argument is used as an index into the four presets, so it is checked first;
            // changes made by OnShow itself are left out.
            if (!m_ShowingRate && argument >= 0 && argument < 4 && g_pClientShell)
                g_pClientShell->GetGameSettings().SetUpdateRate(static_cast<uint32_t>(kSpeedRates[argument]));
            break;
        // The argument is the chosen item's command code, so it is handled as if that command had
        // come directly.
        case kRowMenuId: return OnNotify(static_cast<int32_t>(argument), 0);
        default: break;
    }
    return 1;
}

void ServerBrowser::SetMode(int32_t mode) {
    // Any value other than LAN is taken as Internet, so m_Mode holds one of just these two.
    m_Mode = mode == kModeLan ? kModeLan : kModeInternet;
    Reset();
}

void ServerBrowser::Reset() {
    ServerList* list = GetList();
    if (!list) return;
    SdkServerList_Halt(list->GetSdkList());
    // A server's details belong to the rows being left: asking on would give
    // the new mode's list a row of the old one's server.
    list->EndDetails();
    list->FillRows();
    list->ClearAll();
    // A halted list still files what comes in at its last step, and cannot
    // forget its servers until then: the reset is done again at its end.
    list->ClearWhenIdle();
    UpdateButtons();
}

void ServerBrowser::UpdateButtons() {
    const ServerList* list = GetList();
    // In the order of the buttons: Join needs a selected record, Refresh a list that is not
    // updating, and Refresh All at least one row.
    const bool enable[3] = {list && list->GetSelectedRecord(), list && !list->IsUpdating(),
                            list && list->GetRowCount() > 0};
    for (int32_t i = 0; i < 3; ++i)
        if (PushButton* button = GetButton(i))
            button->SetFlags(enable[i] ? WIDGET_ENABLED : 0, enable[i] ? 0 : WIDGET_ENABLED);
}

void ServerBrowser::Refresh() {
    if (ServerList* list = GetList()) {
        // While an update runs, a refresh means stop: the list is halted and the rows received so
        // far stay. Only a refresh of a list at rest starts over with an empty store.
        if (list->IsUpdating()) {
            SdkServerList_Halt(list->GetSdkList());
            list->FillRows();
        } else {
            list->Update();
        }
    }
    UpdateButtons();
}

void ServerBrowser::RefreshSelected() {
    ServerList* list = GetList();
    const ServerRecord* r = list ? list->GetSelectedRecord() : nullptr;
    if (!r) return;
    SdkServerList_AddOrUpdateServer(list->GetSdkList(), r->address, r->port, 1, kRowQuery);
    // Comes after the query, because it looks at whether the list is now running.
    list->MarkUpdating();
    UpdateButtons();
}

void ServerBrowser::RefreshAll() {
    if (ServerList* list = GetList()) list->RefreshAll();
    UpdateButtons();
}

void ServerBrowser::ShowDetails() {
    ServerList* list = GetList();
    const ServerRecord* r = list ? list->GetSelectedRecord() : nullptr;
    // The list remembers one details target only, so a second request is ignored until the first
    // has finished.
    if (!r || list->DetailsPending()) return;
    if (ServerDetailsDialog* open = GetDetailsDialog(); open && open->IsVisible()) return;
    // A favourite that has not answered has no server behind its row; there is nothing to ask
    // about, and the dialog opens at once with unknown values.
    if (!r->server) {
        OpenDetailsDialog(nullptr, r->address, r->port);
        return;
    }
    list->StartDetailsQueries(r->address, r->port);
}

void ServerBrowser::OpenDetailsDialog(SdkServer* server, const char* address, int32_t port) {
    // The holder may still have an earlier dialog; it goes before the new one is made, and
    // deleting null does nothing.
    delete m_DetailsDialog.Get();
    auto* dialog = new ServerDetailsDialog(this, server, address, port);
    m_DetailsDialog.Set(dialog);
    dialog->Open();
}

void ServerBrowser::RemoveFavourite() {
    if (ServerList* list = GetList()) list->RemoveFavourite();
    UpdateButtons();
}

void ServerBrowser::OpenFilterDialog() {
    ServerList* list = GetList();
    if (!list) return;
    // A visible dialog is left alone, so that what the player has entered is not lost. A closed
    // one is replaced, which makes the controls show the filter now in force.
    if (ServerFilterDialog* open = GetFilterDialog(); open && open->IsVisible()) return;
    delete m_FilterDialog.Get();
    auto* dialog = new ServerFilterDialog(this, list->GetFilter());
    m_FilterDialog.Set(dialog);
    dialog->Open();
}

void ServerBrowser::OpenAddServerDialog() {
    if (AddServerDialog* open = GetAddServerDialog(); open && open->IsVisible()) return;
    delete m_AddDialog.Get();
    auto* dialog = new AddServerDialog(this);
    m_AddDialog.Set(dialog);
    dialog->Open();
}

void ServerBrowser::ApplyFilter(const ServerFilter& filter) {
    ServerList* list = GetList();
    if (!list) return;
    list->GetFilter() = filter;
    // In LAN mode the filter is stored and judges the answers still to come, but the rows already
    // shown stay as they are.
    if (m_Mode != kModeInternet) return;
    if (list->IsUpdating()) {
        SdkServerList_Halt(list->GetSdkList());
        list->FillRows();
    }
    // A server asked again has no ping until it answers: its row keeps the last one.
    ServerStore& store = list->GetStore();
    const ServerStore before = store;
    store.Clear();
    list->SetSelected(-1);
    list->AddFavouriteRows();
    // Servers that never answered get no row; a favourite keeps its own. One
    // asked again keeps the row of its last answer.
    for (int32_t i = 0; i < SdkServerList_Count(list->GetSdkList()); ++i) {
        SdkServer* server = SdkServerList_GetServer(list->GetSdkList(), i);
        if (!SdkServer_HasAnswered(server)) continue;
        // The record is made afresh from the server's stored answer, so no new query is needed. A
        // server without an earlier row is not found in the old store, and its ping stays as made.
        ServerRecord r = list->MakeRecord(server);
        if (const ServerRecord* last = before.At(before.Find(r.address, r.port)); last && r.ping == 9999)
            r.ping = last->ping;
        // FileRecord applies the new filter: a favourite's row put back above is replaced by the
        // full record, or removed if the filter turns the server away.
        list->FileRecord(r);
    }
    list->RefreshRows();
    UpdateButtons();
}

void ServerBrowser::JoinSelected() {
    ServerList* list = GetList();
    const ServerRecord* r = list ? list->GetSelectedRecord() : nullptr;
    if (!r) return;
    // The current server has to be left first. The join is not lost by returning here:
    // OnDisconnectAnswer asks the shell for it again.
    if (g_pEngine->IsConnected()) {
        GUI_ConfirmDisconnectBox(&ServerBrowser::OnDisconnectAnswer, this);
        return;
    }
    // The dialog's answer comes back to OnNotify as kPasswordDialog, which calls Join with the
    // typed text, so this call ends here.
    if (r->password) {
        if (ServerPasswordDialog* open = GetPasswordDialog(); open && open->IsVisible()) return;
        delete m_PasswordDialog.Get();
        auto* dialog = new ServerPasswordDialog(this);
        m_PasswordDialog.Set(dialog);
        dialog->Open();
        return;
    }
    Join();
}

// Yes: leave the server now; the shell's next frame asks for the join again.
// The connection may have gone while the box was up, with no disconnection
// left to come: the next frame carries the join out all the same.
void ServerBrowser::OnDisconnectAnswer(int32_t answer, void* userData) {
    // Answer 0 is Yes. The user data is only compared with the current browser and not used, so a
    // box that outlives its browser does nothing.
    if (answer != 0 || !userData || userData != g_pServerBrowser) return;
    g_pEngine->Disconnect(0);
    if (!g_pClientShell) return;
    g_pClientShell->m_JoinRequested = 1;
    g_pClientShell->m_PendingTransition = 1;
}

void ServerBrowser::Join(const char* password) {
    ServerList* list = GetList();
    const ServerRecord* selected = list ? list->GetSelectedRecord() : nullptr;
    GameClientShell* shell = g_pClientShell;
    if (!selected || !shell) return;
    // Copied because the calls below change screens and settings, and the list's record need not
    // stay in place through them.
    const ServerRecord r = *selected;
    // Resets the start info and both requests, so that nothing left from a mission or tutorial
    // start goes along with the join.
    shell->m_GameStartInfo = GameStartInfo();
    shell->m_MissionRequested = 0;
    shell->m_TutorialRequested = 0;
    StartGameRequest request;
    request.m_Type = START_GAME_JOIN;
    UTIL_CopyText(request.m_Address, sizeof(request.m_Address), r.address, 99);
    // The game's own port, which the server's answer names; the row's query
    // port only when no answer gave it.
    request.m_Port = static_cast<uint32_t>(std::clamp(r.gamePort > 0 ? r.gamePort : r.port, 0, 65535));
    // The request points into the shell's start info and holds no copy, so that info has to be
    // reset before this and left alone until StartGame returns.
    request.m_pGameData = shell->m_GameStartInfo.Bytes();
    request.m_GameDataSize = GameStartInfo::kSize;
    // A password typed for this server is its own; one kept for another is not sent here.
    GameSettings& settings = shell->GetGameSettings();
    // The password is tied to this address and port only if the settings accept it, and that is
    // done before OnJoinServer is given the same pair.
    if (password && settings.SetPassword(password)) settings.KeepPasswordFor(request.m_Address, request.m_Port);
    settings.OnJoinServer(request.m_Address, request.m_Port);
    // The loading flag and screen go up before the network calls; the failure path below has to
    // take both back.
    g_bWorldLoading = 1;
    shell->GetLoadingScreen().Start(1);
    if (g_pInGameMenu) g_pInGameMenu->GotoPage(0);
    // Each step runs only if the one before succeeded, so result ends up holding the first
    // failure. That is the code the player is told about before the front end is shown again.
    uint32_t result = g_pEngine->InitNetworking(nullptr, 0);
    if (result == RESULT_OK) result = SelectTcpIpService();
    if (result == RESULT_OK) result = g_pEngine->StartGame(&request);
    if (result == RESULT_OK) {
        GUI_SetScreen(kScreenInGameMenu);
        GUI_ShowInGame();
        return;
    }
    g_bWorldLoading = 0;
    shell->GetLoadingScreen().Stop();
    shell->ShowDisconnectMessage(result);
    GUI_ShowFrontEnd();
}
