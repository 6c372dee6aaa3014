// The server browser: the ServerList widget over the server-list client and
// the server store, the ServerBrowser page with its buttons, status line and
// speed selector, its filter, add-server, password and details dialogs, and
// the join.
#pragma once

#include <cstdint>
#include <vector>

#include "clientshell/gui_dialog.h"
#include "clientshell/gui_list.h"
#include "clientshell/server_store.h"
#include "clientshell/widgets.h"
#include "serverlist/server_list.h"

class CheckBox;
class ChoiceSelector;
class Label;
class PopupMenu;
class PushButton;
class ServerBrowser;
class TextField;

// The browser's settings, console variables the player or a config sets:
// the master server "host[:port]" and its 6-character key (both empty by
// default), and where the LAN search broadcasts. Their values are never
// printed.
struct BrowserSettings {
    static constexpr const char* kMasterVar = "browsermaster";
    static constexpr const char* kKeyVar = "browserkey";
    static constexpr const char* kBroadcastVar = "lanbroadcast";
    static constexpr const char* kFirstPortVar = "lanfirstport";
    static constexpr const char* kLastPortVar = "lanlastport";

    char master[128] = {};
    char key[7] = {};  // empty unless the setting has exactly 6 characters
    char broadcast[16] = "255.255.255.255";
    int32_t firstPort = 28672;
    int32_t lastPort = 28682;

    static BrowserSettings Read();
};

// Reads an address as the favourites file does: four numbers 0-255, then an
// optional ":port" (decimal, clamped into 0..65535; 28672 without ":"). The
// address comes back formed again as "a.b.c.d". False for anything else.
bool ParseServerAddress(const char* text, char (&address)[16], int32_t* port);

// A password the dialog accepts: longer than 5 characters, none of them '"',
// ';' or a control character.
bool IsAcceptablePassword(const char* text);

// Draws a ping cell: a bar filled by the ping's share and the number.
void PingCellPainter(const Rect& cell, const ListCell& value, void* context);
// The bar's fill in percent and the number shown for a ping.
int32_t PingBarPercent(int32_t ping);
int32_t PingShown(int32_t ping);

class ServerList : public ListBox {
public:
    static constexpr int32_t kColumns = 7;
    static constexpr int32_t kPingTextWidth = 42;  // of 1024
    static constexpr uint32_t kGreyRow = 0xffa0a0a0u;
    static constexpr uint32_t kNormalRow = 0xffffffffu;

    ServerList(ServerBrowser* browser, const Rect* rect);
    ~ServerList() override;

    using ListBox::Update;

    void Layout(const Rect& rect) override;
    void OnHide() override;  // saves the favourites
    void FillRows() override;
    void OnColumnClicked(int32_t column) override;
    void OnRowClicked(int32_t row, int32_t keys, int32_t x, int32_t y) override;
    void OnRowDoubleClicked(int32_t row, int32_t keys, int32_t x, int32_t y) override;
    void OnRowRightClicked(int32_t row, int32_t keys, int32_t x, int32_t y) override;

    void LoadFavourites();
    void SaveFavourites();
    void Update();
    // Adds the server of a text the add-server dialog accepted.
    void AddFavourite(const char* text);
    void RemoveFavourite();
    void RefreshAll();
    void OnServerUpdated(SdkServer* server);
    // The row of a server's answer, then filed by the filter: added, replaced
    // or (rejected) removed.
    ServerRecord MakeRecord(SdkServer* server) const;
    void FileRecord(const ServerRecord& record);
    void OnUpdateFinished();
    static void OnListEvent(SdkServerList* list, int32_t message, void* userData, SdkServer* server,
                            int32_t percentage);

    // The favourite rows (no server) added to the store, unfiltered.
    void AddFavouriteRows();
    // Every favourite asked again for its row.
    void QueryFavourites();
    // Everything forgotten: servers, rows, selection.
    void ClearAll();
    void SetSelected(int32_t row);  // tells the browser when it changes
    void RefreshRows();             // the row count set and the rows in view filled again
    void ShowStatus();              // "%s (%d/%d %s)"

    SdkServerList* GetSdkList() const { return m_List; }
    int32_t GetRowHeight() const { return m_RowHeight; }
    ServerStore& GetStore() { return m_Store; }
    ServerFilter& GetFilter() { return m_Filter; }
    std::vector<FavouriteEntry>& GetFavourites() { return m_Favourites; }
    int32_t GetSelected() const { return m_Selected; }
    const ServerRecord* GetSelectedRecord() const { return m_Store.At(m_Selected); }
    bool IsUpdating() const { return m_Updating; }
    void SetUpdating(bool on);
    void RememberMode();  // the browser's mode, as an update that starts
    // The rows were reset while the list still runs: what it still brings
    // goes when it ends, whatever the mode then.
    void ClearWhenIdle();
    // Updating while the list runs (after a re-query was asked for); the mode remembered.
    void MarkUpdating();
    // One step of the server-list client, then the details queries' next step.
    void Think();
    const char* GetStatus() const { return m_Status; }
    // The text of one of the list's string handles (index 0-5).
    const char* Text(int32_t index) const;

    // The details queries: the rules, then the players of one server, each
    // waited for through the list's own steps; the callback opens the dialog.
    void StartDetailsQueries(const char* address, int32_t port);
    bool DetailsPending() const { return m_DetailsStage != 0; }
    // The details asked for are given up: no further query, no dialog.
    void EndDetails();

private:
    void AdvanceDetails();
    int32_t FavouriteIndex(const char* address, int32_t port) const;
    void ToggleFavourite(int32_t row);
    bool KeepFavourite(const char* address, int32_t port);

    ServerBrowser* m_Browser;
    SdkServerList* m_List = nullptr;
    ServerStore m_Store;
    ServerFilter m_Filter;
    std::vector<FavouriteEntry> m_Favourites;
    // The favourites as the file last had them (read or written here).
    std::vector<FavouriteEntry> m_FileFavourites;
    int32_t m_Selected = -1;
    int32_t m_RowHeight = 0;
    bool m_Updating = false;
    bool m_ListingFailed = false;  // the favourites are asked once the list is idle
    int32_t m_UpdateMode = 0;
    bool m_ClearWhenIdle = false;
    StringHandle m_Strings[6] = {};
    char m_Status[256] = {};
    int32_t m_DetailsStage = 0;  // 0 none, 1 rules asked, 2 players asked
    bool m_DetailsEvent = false;  // the asked query answered or the list went idle
    char m_DetailsAddress[16] = {};
    int32_t m_DetailsPort = 0;
    // The rows in view keep their texts here: the store may move while the
    // body draws.
    struct WindowRow {
        ListCell cells[kColumns];
        char host[96];
        char map[64];
        char players[16];
    };
    std::vector<WindowRow> m_Window;
};

// The details dialog's player list: at most 24 rows.
class PlayerList : public ListBox {
public:
    static constexpr int32_t kMaxRows = 24;
    explicit PlayerList(Widget* parent);
    void Layout(const Rect& rect) override;
    void FillRows() override;
    // False once full: the row is dropped and reported.
    bool AddPlayer(const char* name);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(m_Names.size()); }
    const char* Name(int32_t index) const { return m_Names[static_cast<size_t>(index)].text; }

private:
    struct Entry {
        char text[64];
    };
    std::vector<Entry> m_Names;
};

class ServerDetailsDialog : public Dialog {
public:
    static constexpr int32_t kRows = 9;
    static constexpr uint32_t kValueColour = 0xff00ff00u;
    // Null server: every value "???".
    ServerDetailsDialog(Widget* parent, SdkServer* server, const char* address, int32_t port);
    void Layout(const Rect& rect) override;
    void OnPrepare() override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    const char* GetValue(int32_t row) const;
    Rect GetValueRect(int32_t row) const;
    PlayerList* GetPlayers() const { return static_cast<PlayerList*>(m_Players.Get()); }

private:
    WidgetWatch m_Captions[kRows];
    WidgetWatch m_Values[kRows];
    WidgetWatch m_Players;
    WidgetWatch m_Close;
};

class ServerFilterDialog : public Dialog {
public:
    ServerFilterDialog(Widget* parent, const ServerFilter& filter);
    void Layout(const Rect& rect) override;
    void OnPrepare() override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    // The dialog's values as a filter.
    ServerFilter Read() const;
    CheckBox* GetSwitch(int32_t index) const;
    TextField* GetField(int32_t index) const;  // 0 ping, 1 map, 2 host

private:
    WidgetWatch m_Switches[6];
    WidgetWatch m_Fields[3];
    WidgetWatch m_Labels[6];
    WidgetWatch m_Ok, m_Cancel;
};

class AddServerDialog : public TextInputDialog {
public:
    explicit AddServerDialog(Widget* parent);
    bool ValidateText(const char* text) override;
};

class ServerPasswordDialog : public TextInputDialog {
public:
    explicit ServerPasswordDialog(Widget* parent);
    bool ValidateText(const char* text) override { return IsAcceptablePassword(text); }
};

class ServerBrowser : public Widget {
public:
    // Command codes.
    static constexpr int32_t kJoin = 3, kRefresh = 4, kRefreshSelected = 5, kRefreshAll = 6, kDetails = 7,
                             kRemoveFavourite = 8, kFilterDialog = 9, kDetailsDialog = 10, kAddServerDialog = 11,
                             kPasswordDialog = 12, kSpeed = 13, kListId = 20;
    static constexpr int32_t kModeInternet = 0, kModeLan = 1;

    ServerBrowser(Widget* parent, const Rect* rect);
    ~ServerBrowser() override;

    virtual void Reset();
    virtual void UpdateButtons();
    virtual void JoinSelected();
    virtual void Refresh();
    virtual void RefreshSelected();
    virtual void RefreshAll();
    virtual void ShowDetails();
    virtual void RemoveFavourite();

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnShow() override;
    void OnHide() override;

    // What the main menu's mode buttons do: the mode, then Reset.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_Mode; }
    void OpenFilterDialog();
    void OpenAddServerDialog();
    // Opens the details dialog once its queries are over (null server: every value unknown).
    void OpenDetailsDialog(SdkServer* server, const char* address, int32_t port);
    // The join itself: the start request with the selected row's server.
    // The password typed in the dialog for the selected server, if any.
    void Join(const char* password = nullptr);
    void SetStatus(const char* text);

    ServerList* GetList() const { return static_cast<ServerList*>(m_List.Get()); }
    Label* GetStatusLabel() const;
    PushButton* GetButton(int32_t index) const;  // 0 join, 1 refresh, 2 refresh all
    ChoiceSelector* GetSpeed() const;
    PopupMenu* GetRowMenu() const;
    ServerFilterDialog* GetFilterDialog() const { return static_cast<ServerFilterDialog*>(m_FilterDialog.Get()); }
    AddServerDialog* GetAddServerDialog() const { return static_cast<AddServerDialog*>(m_AddDialog.Get()); }
    ServerPasswordDialog* GetPasswordDialog() const {
        return static_cast<ServerPasswordDialog*>(m_PasswordDialog.Get());
    }
    ServerDetailsDialog* GetDetailsDialog() const { return static_cast<ServerDetailsDialog*>(m_DetailsDialog.Get()); }

    static constexpr int32_t kSpeedRates[4] = {4, 8, 15, 20};

private:
    static void OnDisconnectAnswer(int32_t answer, void* userData);
    void ApplyFilter(const ServerFilter& filter);

    int32_t m_Mode = kModeInternet;
    WidgetWatch m_List;
    WidgetWatch m_ActionBar;
    WidgetWatch m_Buttons[3];
    WidgetWatch m_Status;
    WidgetWatch m_Speed;
    bool m_ShowingRate = false;  // the selector shows the rate: no change to make
    WidgetWatch m_SpeedCaption;
    WidgetWatch m_RowMenu;
    WidgetWatch m_FilterDialog, m_AddDialog, m_PasswordDialog, m_DetailsDialog;
};
// The browser while it exists.
extern ServerBrowser* g_pServerBrowser;
