// The server browser on a started client shell: the join path, add-server
// and password texts, rows from a scripted game server on loopback, the
// details dialog after its two queries and the mode switch during a listing.
#include "clientshell/server_browser.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_edit.h"
#include "platform/os/os_strings.h"
#include "platform/os/os_ticks.h"
#include "serverlist/query_reporter.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/test_master.h"
#include "tests/support/test_paths.h"

namespace server_browser_test {

class BrowserTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        m_previousTicks = os::SetTickSource(&ticks);
        kntest::LoadProjectStrings(core());
        std::filesystem::create_directories("kestrane");
        Start();
        engine.SetShell(shell);
        engine.SetNetServices({"Modem", "Internet TCP/IP"});
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        const Rect rect{0, 0, 640, 480};
        browser = new ServerBrowser(g_pDesktop, &rect);
        browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        list = browser->GetList();
        core().ClearErrors();
    }
    void TearDown() override {
        os::SetTickSource(m_previousTicks);
        ClientShellTest::TearDown();
    }

    // The browser made again: its list reads the master's key when it is made.
    void RemakeBrowser() {
        delete browser;
        const Rect rect{0, 0, 640, 480};
        browser = new ServerBrowser(g_pDesktop, &rect);
        list = browser->GetList();
    }

    // A row of the store selected, as a click leaves it.
    void SelectRow(const char* address, int32_t port, int32_t password) {
        ServerRecord r;
        r.SetAddress(address);
        r.port = port;
        r.password = password;
        list->GetStore().AddOrReplace(r);
        list->RefreshRows();
        list->SetSelected(list->GetStore().Find(address, port));
    }
    // Frames of the list with the game server answering; each step's wall time checked.
    // A frame that waited for an answer would take the query's seconds; the bound
    // leaves room for a loaded machine running the other tests beside it.
    void Frames(int count, kntest::TestGameServer* server, uint32_t stepMs = 10) {
        for (int i = 0; i < count; ++i) {
            if (server) server->Pump();
            const auto start = std::chrono::steady_clock::now();
            GUI_ThinkServerList();
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
            ticks.now += stepMs;
        }
    }
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& e : core().Errors()) out.push_back(e.text);
        return out;
    }

    os::FixedTicks ticks;
    ServerBrowser* browser = nullptr;
    ServerList* list = nullptr;

private:
    os::TickSource* m_previousTicks = nullptr;
};

TEST_F(BrowserTest, JoinWithoutConnectionSendsTheJoinRequest) {
    struct Case {
        EngineResult startResult;
        bool joined;
    } cases[] = {{RESULT_OK, true}, {RESULT_ERROR, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        engine.SetConnected(false);
        engine.SetStartGameResult(c.startResult);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        shell->m_GameStartInfo.SetWorldName("left over");
        shell->m_MissionRequested = 1;
        const size_t starts = engine.StartRequests().size();
        SelectRow("127.0.0.1", 70000, 0);
        browser->JoinSelected();
        ASSERT_EQ(engine.StartRequests().size(), starts + 1);
        const auto& start = engine.StartRequests().back();
        EXPECT_EQ(start.request.m_Type, START_GAME_JOIN);
        EXPECT_STREQ(start.request.m_Address, "127.0.0.1");
        EXPECT_EQ(start.request.m_Port, 65535u);
        EXPECT_EQ(start.gameData, std::vector<uint8_t>(180, 0));
        EXPECT_EQ(shell->m_MissionRequested, 0);
        EXPECT_EQ(engine.SelectedNetServices().back(), 2u);
        EXPECT_EQ(g_bWorldLoading, c.joined ? 1 : 0);
        EXPECT_EQ(GUI_IsFrontEndActive(), c.joined ? 0 : 1);
        EXPECT_EQ(GUI_GetScreen(), c.joined ? kScreenInGameMenu : kScreenMainMenu);
        EXPECT_EQ(g_pDesktop->GetMessageBox()->IsOpen(), !c.joined);  // the failure's reason
        EXPECT_EQ(shell->GetLoadingScreen().GetState(), c.joined ? 2 : 0);
        g_pDesktop->GetMessageBox()->SetFlags(0, WIDGET_VISIBLE | WIDGET_ENABLED);
    }
}

// A server is asked on its query port but played on the port its answer
// names; without a usable one the join falls back to the row's port.
TEST_F(BrowserTest, JoinGoesToThePortTheServersAnswerNames) {
    struct Case {
        const char* hostport;  // null: not answered
        bool named;
    } cases[] = {{"28123", true}, {nullptr, false}, {"0", false}, {"70000", false}, {"-5", false}, {"x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostport ? c.hostport : "none");
        engine.SetConnected(false);
        kntest::TestGameServer server(5);
        server.reply = {std::string("\\hostname\\Host\\gamever\\2.0") +
                        (c.hostport ? std::string("\\hostport\\") + c.hostport : std::string()) + "\\final\\"};
        browser->Reset();
        list->AddFavourite(server.Text().c_str());
        for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
        const int32_t row = list->GetStore().Find("127.0.0.5", server.Address().port);
        ASSERT_GE(row, 0);
        ASSERT_NE(list->GetStore().At(row)->server, nullptr);
        list->SetSelected(row);
        const size_t starts = engine.StartRequests().size();
        browser->JoinSelected();
        ASSERT_EQ(engine.StartRequests().size(), starts + 1);
        EXPECT_EQ(engine.StartRequests().back().request.m_Port, c.named ? 28123u : server.Address().port);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
    }
}

TEST_F(BrowserTest, JoinWhileConnectedAsksThenJoinsAFrameAfterTheDisconnect) {
    engine.SetConnected(true);
    SelectRow("127.0.0.1", 28672, 0);
    GuiMessageBox* box = g_pDesktop->GetMessageBox();

    browser->JoinSelected();
    ASSERT_TRUE(box->IsOpen());
    box->OnNotify(1, 0);  // No
    EXPECT_TRUE(engine.Disconnects().empty());
    EXPECT_TRUE(engine.StartRequests().empty());
    EXPECT_EQ(shell->m_JoinRequested, 0);
    EXPECT_TRUE(engine.IsConnected());

    browser->JoinSelected();
    box->OnNotify(0, 0);  // Yes
    EXPECT_EQ(engine.Disconnects(), std::vector<uint32_t>{0});
    EXPECT_EQ(shell->m_JoinRequested, 1);
    EXPECT_EQ(shell->m_PendingTransition, 1);  // the disconnection event
    EXPECT_TRUE(engine.StartRequests().empty());
    shell->Update();
    ASSERT_EQ(engine.StartRequests().size(), 1u);
    EXPECT_STREQ(engine.StartRequests()[0].request.m_Address, "127.0.0.1");
    EXPECT_EQ(shell->m_JoinRequested, 0);

    // The connection lost while the box is up, told without a reason (so no
    // box of its own), and a frame gone by: Yes still joins, at the next
    // frame, and no request is left for a later disconnection.
    shell->GetLoadingScreen().Stop();
    GUI_SetScreen(kScreenMainMenu);
    GUI_ShowFrontEnd();
    engine.SetConnected(true);
    browser->JoinSelected();
    ASSERT_TRUE(box->IsOpen());
    engine.SetConnected(false);
    shell->OnEvent(1, 0xffffffffu);
    shell->Update();
    ASSERT_TRUE(box->IsOpen());
    box->OnNotify(0, 0);
    shell->Update();
    EXPECT_EQ(engine.StartRequests().size(), 2u);
    EXPECT_EQ(shell->m_JoinRequested, 0);
}

TEST_F(BrowserTest, PasswordDialogRefusesShortAndUnsafeTextsThenSetsThePassword) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"12345", false}, {"123456", true}, {"abc\"def", false}, {"abc;def", false},
                 {"abc\ndef", false}, {"abc\tdef", false}, {"abc\x7f" "def", false}, {"p\xc3\xa4ss w\xc3\xb6rd", true}};
    for (const Case& c : cases) EXPECT_EQ(IsAcceptablePassword(c.text), c.accepted) << c.text;

    SelectRow("127.0.0.1", 28672, 1);
    browser->JoinSelected();
    ServerPasswordDialog* dialog = browser->GetPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsVisible());
    EXPECT_TRUE(dialog->GetField()->m_Masked) << "the password is drawn as stars";
    dialog->GetField()->SetText("12345");
    dialog->OnNotify(TextInputDialog::kFieldId, LineEdit::kNotifyChanged);
    EXPECT_FALSE(dialog->GetOkButton()->GetFlags() & WIDGET_ENABLED);
    EXPECT_TRUE(engine.StartRequests().empty());
    dialog->GetField()->SetText("sesame");
    dialog->OnNotify(TextInputDialog::kOkId, 0);
    EXPECT_NE(std::find(engine.runLines.begin(), engine.runLines.end(), "password \"sesame\""), engine.runLines.end());
    ASSERT_EQ(engine.StartRequests().size(), 1u);
}

// Any server may ask for the join password: it goes only to the server it was
// typed for. A join elsewhere (a row without the lock, so no dialog) forgets
// it; one back to that server (same address, same port) keeps it; a password
// from the profile, for no server known, is forgotten at the first join.
TEST_F(BrowserTest, AJoinPasswordGoesOnlyToTheServerItWasTypedFor) {
    const std::string tooLong(GameSettings::kMaxPasswordLength + 1, 'p');
    struct Step {
        const char* address;
        int32_t port;
        const char* typed;  // null: a row without the lock
        const char* kept;   // the password after the join
    } steps[] = {
        {"127.0.0.1", 28672, nullptr, ""},           // the profile's
        {"127.0.0.1", 28672, "sesame1", "sesame1"},  // typed for it
        {"127.0.0.1", 28672, nullptr, "sesame1"},    // back to it
        {"127.0.0.2", 28672, nullptr, ""},           // another server
        {"127.0.0.1", 28672, "sesame1", "sesame1"},
        {"127.0.0.1", 28673, nullptr, ""},           // another port
        {"127.0.0.1", 28672, "sesame1", "sesame1"},
        {"127.0.0.2", 28672, tooLong.c_str(), ""},   // refused: the one kept is not sent there
    };
    shell->GetGameSettings().SetPassword("profile1");
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.address) + ":" + std::to_string(step.port) + " " +
                     std::string(step.typed ? step.typed : "-").substr(0, 20));
        engine.SetConnected(false);
        GUI_SetScreen(kScreenMainMenu);
        GUI_ShowFrontEnd();
        const size_t starts = engine.StartRequests().size();
        SelectRow(step.address, step.port, step.typed ? 1 : 0);
        browser->JoinSelected();
        if (step.typed) {
            ServerPasswordDialog* dialog = browser->GetPasswordDialog();
            ASSERT_NE(dialog, nullptr);
            dialog->GetField()->SetText(step.typed);
            dialog->OnNotify(TextInputDialog::kOkId, 0);
        }
        ASSERT_EQ(engine.StartRequests().size(), starts + 1);
        ASSERT_NE(shell->GetGameSettings().GetPassword(), nullptr);
        EXPECT_STREQ(shell->GetGameSettings().GetPassword(), step.kept);
    }
}

TEST_F(BrowserTest, AddServerTextsAreReadLikeTheFavouritesFile) {
    struct Case {
        const char* text;
        const char* address;  // null: refused
        int32_t port;
    } cases[] = {
        {"127.0.0.9", "127.0.0.9", 28672},     {"127.0.0.1:70000", "127.0.0.1", 65535},
        {" 0177.0.0.010:80", "127.0.0.8", 80}, {"127.0.0.7:-4", "127.0.0.7", 0},
        {"999.1.1.1", nullptr, 0},             {"127.0.0", nullptr, 0},
        {"localhost:28672", nullptr, 0},       {"", nullptr, 0},
    };
    browser->OpenAddServerDialog();
    AddServerDialog* dialog = browser->GetAddServerDialog();
    ASSERT_NE(dialog, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dialog->ValidateText(c.text), c.address != nullptr);
        const int32_t rows = list->GetStore().Count();
        list->AddFavourite(c.text);
        if (!c.address) {
            EXPECT_EQ(list->GetStore().Count(), rows);
            continue;
        }
        const int32_t row = list->GetStore().Find(c.address, c.port);
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->GetStore().At(row)->favourite, 1);
        EXPECT_EQ(std::string(list->GetStore().At(row)->hostName), std::string(c.address) + ":" + std::to_string(c.port));
    }
    EXPECT_EQ(list->GetFavourites().size(), 4u);
    EXPECT_TRUE(list->IsUpdating());
    browser->Hide();  // saves the favourites
    std::ifstream file(kFavouritesFile);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "127.0.0.9:28672\n127.0.0.1:65535\n127.0.0.8:80\n127.0.0.7:0\n");
}

TEST_F(BrowserTest, AClickInTheFavouriteColumnTogglesInInternetModeOnly) {
    struct Case {
        int32_t mode;
        bool toggles;
    } cases[] = {{ServerBrowser::kModeInternet, true}, {ServerBrowser::kModeLan, false}};
    for (const Case& c : cases) {
        browser->SetMode(c.mode);
        list->GetFavourites().clear();
        SelectRow("127.0.0.3", 5, 0);
        Rect body;
        list->GetBodyRect(&body);
        list->OnRowClicked(0, 0, body.x + 1, body.y + 1);
        EXPECT_EQ(list->GetStore().At(0)->favourite, c.toggles ? 1 : 0) << c.mode;
        EXPECT_EQ(list->GetFavourites().size(), c.toggles ? 1u : 0u);
        list->OnRowClicked(0, 0, body.x + list->GetColumnWidth(0) + 1, body.y + 1);  // elsewhere: only selects
        EXPECT_EQ(list->GetStore().At(0)->favourite, c.toggles ? 1 : 0);
        EXPECT_EQ(list->GetSelected(), 0);
    }
}

// The favourites the browser keeps are the ones it reads back at the next
// start: a full list takes no more, by the add-server dialog or a click.
TEST_F(BrowserTest, AFullFavouritesListTakesNoMoreThanTheFileReadsBack) {
    std::vector<FavouriteEntry>& favourites = list->GetFavourites();
    favourites.clear();
    for (size_t i = 0; i + 1 < kMaxFavourites; ++i) {
        FavouriteEntry entry;
        std::snprintf(entry.address, sizeof(entry.address), "10.0.%zu.%zu", i / 250, i % 250 + 1);
        entry.port = 28672;
        favourites.push_back(entry);
    }
    list->AddFavourite("127.0.0.11:28672");  // the last one kept
    list->AddFavourite("127.0.0.12:28672");
    SelectRow("127.0.0.13", 28672, 0);
    Rect body;
    list->GetBodyRect(&body);
    list->OnRowClicked(list->GetSelected(), 0, body.x + 1, body.y + 1);
    ServerStore& store = list->GetStore();
    EXPECT_EQ(store.At(store.Find("127.0.0.11", 28672))->favourite, 1);
    EXPECT_EQ(store.At(store.Find("127.0.0.12", 28672))->favourite, 0);
    EXPECT_EQ(store.At(store.Find("127.0.0.13", 28672))->favourite, 0);
    EXPECT_EQ(favourites.size(), kMaxFavourites);

    browser->Hide();  // saves them
    std::vector<FavouriteEntry> loaded;
    ASSERT_TRUE(LoadFavouritesFile(kFavouritesFile, &loaded));
    ASSERT_EQ(loaded.size(), favourites.size());
    EXPECT_TRUE(loaded.back().SameAs("127.0.0.11", 28672));
}

// Favourites that cannot be written, for want of a folder or of room, are
// said on the console once, naming the file.
TEST_F(BrowserTest, AFavouritesFileThatCannotBeWrittenIsSaid) {
    const std::vector<FavouriteEntry> favourites(1, FavouriteEntry{"127.0.0.5", 9});
    for (const char* name : {"no/such/folder/favorites.txt", "/dev/full"}) {
        SCOPED_TRACE(name);
        core().ClearConsoleLines();
        EXPECT_FALSE(SaveFavouritesFile(name, favourites));
        const std::vector<std::string> lines = core().ConsoleLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
    }
}

TEST_F(BrowserTest, PingBarAndShownNumber) {
    struct Case {
        int32_t ping, percent, shown;
    } cases[] = {{-5, 100, 0},      {0, 100, 0},       {100, 100, 100},     {101, 89, 101},     {550, 45, 550},
                 {1000, 0, 1000},   {9999, 0, 9999},   {10000, 0, 9999},    {2147483647, 0, 9999}};
    for (const Case& c : cases) {
        EXPECT_EQ(PingBarPercent(c.ping), c.percent) << c.ping;
        EXPECT_EQ(PingShown(c.ping), c.shown) << c.ping;
    }
}

TEST_F(BrowserTest, AnswersBecomeRowsClampedGreyAndSortedByHeaderClicks) {
    kntest::TestGameServer old(2), full(3);
    old.reply = {"\\hostname\\Old\\mapname\\dam\\gamever\\1.9\\numplayers\\3\\maxplayers\\8\\password\\1\\final\\"};
    full.reply = {"\\hostname\\Full\\mapname\\bay\\gamever\\2.0\\numplayers\\150\\maxplayers\\200\\final\\"};
    list->AddFavourite(old.Text().c_str());
    list->AddFavourite(full.Text().c_str());
    for (int i = 0; i < 20 && list->IsUpdating(); ++i) {
        full.Pump();
        Frames(1, &old);
    }
    ASSERT_FALSE(list->IsUpdating());
    ServerStore& store = list->GetStore();
    ASSERT_EQ(store.Count(), 2);
    list->OnColumnClicked(4);  // host name, ascending
    EXPECT_STREQ(store.At(0)->hostName, "Full");
    list->SetSelected(0);
    list->OnColumnClicked(4);  // again: descending, the selection follows its server
    EXPECT_STREQ(store.At(0)->hostName, "Old");
    EXPECT_TRUE(store.IsDescending());
    EXPECT_EQ(list->GetSelected(), 1);
    const ListCell* oldRow = list->GetRow(0);
    const ListCell* fullRow = list->GetRow(1);
    ASSERT_TRUE(oldRow && fullRow);
    EXPECT_EQ(oldRow[4].colour, ServerList::kGreyRow);
    EXPECT_NE(oldRow[1].value, nullptr);  // the lock
    EXPECT_STREQ(static_cast<const char*>(oldRow[6].value), "3/8");
    EXPECT_EQ(fullRow[4].colour, ServerList::kNormalRow);
    EXPECT_EQ(fullRow[0].flags & LIST_ROW_SELECTED, LIST_ROW_SELECTED);
    EXPECT_STREQ(static_cast<const char*>(fullRow[6].value), "99/99");
    EXPECT_LT(fullRow[3].extra, 9999);  // the ping measured

    // A host text through the filter dialog applies to the servers already known.
    browser->OpenFilterDialog();
    ServerFilterDialog* filter = browser->GetFilterDialog();
    ASSERT_NE(filter, nullptr);
    filter->GetSwitch(5)->SetChecked(true);
    filter->GetField(2)->SetText("Ol");
    filter->OnNotify(0, 0);
    EXPECT_FALSE(filter->IsVisible());
    ASSERT_EQ(store.Count(), 1);
    EXPECT_STREQ(store.At(0)->hostName, "Old");
    EXPECT_EQ(list->GetSelected(), -1);
}

// The game server's own reporter: the version is part of the basic answer,
// the host, map and player counts of the info answer.
void AnswerBasic(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\gamename\\kestrane\\gamever\\2.0\\location\\0");
}
void AnswerInfo(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size,
                                "\\hostname\\Favoured\\hostport\\28672\\mapname\\dam\\gametype\\kestrane\\numplayers\\3"
                                "\\maxplayers\\8\\gamemode\\openplaying\\password\\0\\timeleft\\ 5:00\\os\\0");
}
void AnswerRules(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\timelimit\\20\\fraglimit\\1\\teamplay\\1\\admin\\\\email\\\\web\\");
}
void AnswerPlayers(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\player_0\\Ann\\frags_0\\2\\ping_0\\40");
}

// A favourite's row, however its query starts, shows what the server's
// reporter answers, its version included: a server of this version is not
// greyed out.
TEST_F(BrowserTest, FavouriteRowsShowTheVersionTheReporterAnswers) {
    auto reporter = std::make_unique<QueryReporter>();
    QueryReporter::Setup setup;
    setup.basePort = 0;
    setup.answers[0] = AnswerBasic;
    setup.answers[1] = AnswerInfo;
    setup.answers[2] = AnswerRules;
    setup.answers[3] = AnswerPlayers;
    ASSERT_EQ(reporter->Init(setup), QueryReporter::kStarted);
    const std::string where = "127.0.0.1:" + std::to_string(reporter->GetPort());
    const struct {
        const char* name;
        std::function<void()> start;
    } cases[] = {
        {"added", [&] { list->AddFavourite(where.c_str()); }},
        {"refreshed", [&] { list->SetSelected(0), browser->RefreshSelected(); }},
        {"refresh all", [&] { browser->RefreshAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser->Reset();
        c.start();
        for (int i = 0; i < 20 && list->IsUpdating(); ++i) {
            reporter->ProcessQueries();
            Frames(1, nullptr);
        }
        ASSERT_FALSE(list->IsUpdating());
        ServerStore& store = list->GetStore();
        ASSERT_EQ(store.Count(), 1);
        EXPECT_STREQ(store.At(0)->hostName, "Favoured");
        EXPECT_STREQ(store.At(0)->version, "2.0");
        EXPECT_EQ(store.At(0)->players, 3);
        const ListCell* row = list->GetRow(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[4].colour, ServerList::kNormalRow);
    }
    reporter->CloseSockets();
}

TEST_F(BrowserTest, SpeedSelectorShowsTheRateAndSetsIt) {
    struct Case {
        const char* rate;
        int32_t shown;
    } cases[] = {{"3", 0}, {"8", 1}, {"16", 3}, {"30", 3}, {"0", 0}};
    for (const Case& c : cases) {
        core().SetVar("updaterate", c.rate);
        engine.runLines.clear();
        browser->OnShow();
        EXPECT_EQ(browser->GetSpeed()->GetSelection(), c.shown) << c.rate;
        EXPECT_TRUE(engine.runLines.empty()) << "showing the page keeps the rate";
    }
    engine.runLines.clear();
    browser->GetSpeed()->SetSelection(2);
    EXPECT_EQ(engine.runLines, std::vector<std::string>{"updaterate 15"});
}

TEST_F(BrowserTest, DetailsDialogOpensAfterTheRulesAndPlayersWithoutBlockingAFrame) {
    struct Case {
        const char* numplayers;
        int32_t rows;
        size_t reports;
        bool answers;  // false: the details queries time out
    } cases[] = {{"3", 3, 0, true}, {"150", 24, 1, true}, {"2147483647", 24, 1, true}, {"5", 5, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numplayers);
        kntest::TestGameServer server(4);
        std::string players;
        for (int i = 0; i < 30; ++i) players += "\\player_" + std::to_string(i) + "\\P" + std::to_string(i);
        server.reply = {std::string("\\hostname\\Host\\gamever\\2.0\\mapname\\dam\\admin\\Ann\\numplayers\\") +
                        c.numplayers + "\\maxplayers\\32" + players + "\\final\\"};
        list->GetStore().Clear();
        list->AddFavourite(server.Text().c_str());
        for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
        const int32_t row = list->GetStore().Find("127.0.0.4", server.Address().port);
        ASSERT_GE(row, 0);
        ASSERT_NE(list->GetStore().At(row)->server, nullptr);
        list->SetSelected(row);
        core().ClearErrors();
        server.silent = !c.answers;
        const int queries = server.queries;
        auto open = [this] { return browser->GetDetailsDialog() && browser->GetDetailsDialog()->IsVisible(); };
        browser->ShowDetails();
        EXPECT_FALSE(open());
        for (int i = 0; i < 1000 && !open(); ++i) Frames(1, &server, 50);
        ASSERT_TRUE(open());
        ServerDetailsDialog* dialog = browser->GetDetailsDialog();
        EXPECT_EQ(server.queries - queries, 2);
        EXPECT_EQ(server.lastQuery, "\\players\\");
        EXPECT_STREQ(dialog->GetValue(0), "Host");
        EXPECT_EQ(std::string(dialog->GetValue(2)), server.Text());
        EXPECT_STREQ(dialog->GetValue(4), "Ann");
        EXPECT_STREQ(dialog->GetValue(6), "???");
        EXPECT_EQ(std::string(dialog->GetValue(8)), std::string(c.numplayers) + " / 32");
        EXPECT_EQ(dialog->GetPlayers()->Count(), c.rows);
        EXPECT_STREQ(dialog->GetPlayers()->Name(c.rows - 1), ("P" + std::to_string(c.rows - 1)).c_str());
        EXPECT_EQ(core().Errors().size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(ErrorTexts()[0], "PlayerList::AddPlayer: Max rows reached (24)\n");
        }
        dialog->OnNotify(0, 0);
        EXPECT_FALSE(dialog->IsVisible());
    }
}

// Players are answered under their client indices, which bots and departed
// players leave with gaps; every answered player is listed.
TEST_F(BrowserTest, DetailsDialogListsThePlayersUnderTheirClientIndices) {
    struct Case {
        const char* name;
        const char* numplayers;
        std::vector<int> indices;
        std::vector<std::string> rows;
    } cases[] = {
        {"after bots", "2", {6, 7}, {"P6", "P7"}},
        {"with a gap", "3", {0, 4, 35}, {"P0", "P4", "P35"}},
        {"one not answered", "2", {3}, {"P3", "???"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::TestGameServer server(4);
        std::string players;
        for (int i : c.indices) players += "\\player_" + std::to_string(i) + "\\P" + std::to_string(i);
        server.reply = {std::string("\\hostname\\Host\\numplayers\\") + c.numplayers + players + "\\final\\"};
        list->GetStore().Clear();
        list->AddFavourite(server.Text().c_str());
        for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
        const int32_t row = list->GetStore().Find("127.0.0.4", server.Address().port);
        ASSERT_GE(row, 0);
        list->SetSelected(row);
        browser->ShowDetails();
        for (int i = 0; i < 1000 && !(browser->GetDetailsDialog() && browser->GetDetailsDialog()->IsVisible()); ++i)
            Frames(1, &server, 50);
        ServerDetailsDialog* dialog = browser->GetDetailsDialog();
        ASSERT_TRUE(dialog && dialog->IsVisible());
        std::vector<std::string> shown;
        for (int32_t i = 0; i < dialog->GetPlayers()->Count(); ++i) shown.push_back(dialog->GetPlayers()->Name(i));
        EXPECT_EQ(shown, c.rows);
        dialog->OnNotify(0, 0);
    }
}

TEST_F(BrowserTest, SwitchingToLanDuringAListingEndsItWithAnEmptyList) {
    kntest::TestMaster master;
    master.mode = kntest::TestMaster::Mode::kSilent;
    core().SetVar(BrowserSettings::kMasterVar, master.HostAndPort());
    core().SetVar(BrowserSettings::kKeyVar, master.key);
    // The key is read when the list is made.
    delete browser;
    const Rect rect{0, 0, 640, 480};
    browser = new ServerBrowser(g_pDesktop, &rect);
    browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
    list = browser->GetList();
    core().ClearErrors();  // no favourites file
    list->GetFavourites().assign(1, FavouriteEntry{"127.0.0.5", 9});
    browser->Refresh();
    EXPECT_TRUE(list->IsUpdating());
    EXPECT_EQ(list->GetStore().Count(), 1);  // the favourite's row
    EXPECT_FALSE(browser->GetButton(1)->GetFlags() & WIDGET_ENABLED);
    for (int i = 0; i < 5; ++i) {
        master.Pump();
        Frames(1, nullptr);
    }
    EXPECT_EQ(SdkServerList_GetState(list->GetSdkList()), kSdkListing);

    browser->SetMode(ServerBrowser::kModeLan);
    EXPECT_EQ(list->GetStore().Count(), 0);  // no favourite rows on the LAN
    for (int i = 0; i < 5 && SdkServerList_GetState(list->GetSdkList()) != kSdkIdle; ++i) {
        master.Pump();
        Frames(1, nullptr);
    }
    EXPECT_EQ(SdkServerList_GetState(list->GetSdkList()), kSdkIdle);
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_EQ(list->GetStore().Count(), 0);
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(SdkServerList_Count(list->GetSdkList()), 0);
    EXPECT_TRUE(browser->GetButton(1)->GetFlags() & WIDGET_ENABLED);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

TEST_F(BrowserTest, InternetListingThroughTheMasterFilesEachServerOnce) {
    kntest::TestMaster master;
    kntest::TestGameServer first(6), second(7);
    second.reply = {"\\hostname\\Second\\gamever\\2.0\\numplayers\\2\\maxplayers\\8\\final\\"};
    master.list = kntest::ListRecord(first.Address().address, first.Address().port) +
                  kntest::ListRecord(second.Address().address, second.Address().port) +
                  kntest::ListRecord(first.Address().address, first.Address().port);
    master.chunk = 5;  // records cut between reads
    core().SetVar(BrowserSettings::kMasterVar, master.HostAndPort());
    core().SetVar(BrowserSettings::kKeyVar, master.key);
    RemakeBrowser();
    browser->Refresh();
    for (int i = 0; i < 200 && list->IsUpdating(); ++i) {
        master.Pump();
        second.Pump();
        Frames(1, &first);
    }
    EXPECT_TRUE(master.validated);
    EXPECT_FALSE(list->IsUpdating());
    ServerStore& store = list->GetStore();
    ASSERT_EQ(store.Count(), 2);
    store.Sort(kServerColumnHostName, false);
    EXPECT_STREQ(store.At(0)->hostName, "Second");
    EXPECT_STREQ(store.At(1)->hostName, "Test Server");
    EXPECT_STREQ(list->GetStatus(), "Servers (2/2 answered)");
}

TEST_F(BrowserTest, LanSearchUsesTheBroadcastSettingsAndShowsNoFavourites) {
    kntest::TestGameServer server(1);
    const std::string port = std::to_string(server.Address().port);
    core().SetVar(BrowserSettings::kBroadcastVar, "127.0.0.1");
    core().SetVar(BrowserSettings::kFirstPortVar, port);
    core().SetVar(BrowserSettings::kLastPortVar, port);
    list->GetFavourites().assign(1, FavouriteEntry{"127.0.0.5", 9});
    browser->SetMode(ServerBrowser::kModeLan);
    browser->Refresh();
    EXPECT_EQ(list->GetStore().Count(), 0);
    for (int i = 0; i < 100 && list->IsUpdating(); ++i) Frames(1, &server, 100);
    EXPECT_FALSE(list->IsUpdating());
    ASSERT_EQ(list->GetStore().Count(), 1);
    EXPECT_STREQ(list->GetStore().At(0)->hostName, "Test Server");
    EXPECT_EQ(list->GetStore().At(0)->favourite, 0);
}

TEST_F(BrowserTest, UnreachableMasterLeavesAnEmptyListWithRefreshEnabled) {
    browser->Refresh();  // no master set
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ServerList::Update: Error 2: Unable to resolve master\n"});
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_TRUE(browser->GetButton(1)->GetFlags() & WIDGET_ENABLED);
}

}  // namespace server_browser_test

namespace server_browser_test {

// A re-query the list cannot start (an address or port no server can have)
// leaves the browser idle: refresh stays enabled and starts an update.
TEST_F(BrowserTest, ARequeryThatCannotStartLeavesRefreshWorking) {
    enum Op { kAddFavourite, kRefreshSelected, kRefreshAll };
    const struct Case {
        const char* name;
        Op op;
        const char* address;
        int32_t port;
    } cases[] = {
        {"favourite of port 0", kAddFavourite, "127.0.0.7", 0},
        {"favourite of a multicast address", kAddFavourite, "224.0.0.1", 80},
        {"favourite of 0.0.0.0", kAddFavourite, "0.0.0.0", 80},
        {"refresh of a row of port 0", kRefreshSelected, "127.0.0.7", 0},
        {"refresh all with no row that can be asked", kRefreshAll, "255.255.255.255", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser->SetMode(ServerBrowser::kModeInternet);
        list->GetFavourites().clear();
        list->ClearAll();
        const std::string text = std::string(c.address) + ":" + std::to_string(c.port);
        switch (c.op) {
            case kAddFavourite: list->AddFavourite(text.c_str()); break;
            case kRefreshSelected:
                SelectRow(c.address, c.port, 0);
                browser->OnNotify(ServerBrowser::kRefreshSelected, 0);
                break;
            case kRefreshAll:
                SelectRow(c.address, c.port, 0);
                browser->OnNotify(ServerBrowser::kRefreshAll, 0);
                break;
        }
        EXPECT_EQ(SdkServerList_GetState(list->GetSdkList()), kSdkIdle);
        EXPECT_FALSE(list->IsUpdating());
        EXPECT_TRUE(browser->GetButton(1)->GetFlags() & WIDGET_ENABLED);
        core().ClearErrors();
        browser->OnNotify(ServerBrowser::kRefresh, 0);  // no master set: the start is reported
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ServerList::Update: Error 2: Unable to resolve master\n"});
    }
}

}  // namespace server_browser_test

namespace server_browser_test {

// The details queries run over several frames; the browser counts as updating
// meanwhile, so a refresh pressed then halts them instead of failing on a busy
// list and emptying the rows.
TEST_F(BrowserTest, RefreshWhileTheDetailsQueriesRunHaltsThem) {
    kntest::TestGameServer server(4);
    server.reply = {"\\hostname\\Host\\gamever\\2.0\\numplayers\\1\\maxplayers\\8\\player_0\\Ann\\final\\"};
    list->AddFavourite(server.Text().c_str());
    for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
    ASSERT_FALSE(list->IsUpdating());
    list->SetSelected(0);
    server.silent = true;
    core().ClearErrors();
    browser->ShowDetails();
    Frames(2, &server);
    EXPECT_TRUE(list->IsUpdating());
    EXPECT_FALSE(browser->GetButton(1)->GetFlags() & WIDGET_ENABLED);
    browser->OnNotify(ServerBrowser::kRefresh, 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
    ASSERT_EQ(list->GetStore().Count(), 1);
    EXPECT_STREQ(list->GetStore().At(0)->hostName, "Host");
    auto open = [this] { return browser->GetDetailsDialog() && browser->GetDetailsDialog()->IsVisible(); };
    for (int i = 0; i < 1000 && !open(); ++i) Frames(1, &server, 50);
    ASSERT_TRUE(open());
    // The dialog opens as its last query times out; the list ends a step later.
    Frames(1, &server, 50);
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_TRUE(browser->GetButton(1)->GetFlags() & WIDGET_ENABLED);
    EXPECT_STREQ(browser->GetDetailsDialog()->GetValue(0), "Host");
}

}  // namespace server_browser_test

namespace server_browser_test {

// A filter applied to the known servers gives rows only to those that
// answered: a listed server that never answered gets none, and a favourite
// that never answered keeps its own row.
TEST_F(BrowserTest, AFilterGivesNoRowToServersThatNeverAnswered) {
    kntest::TestMaster master;
    kntest::TestGameServer answering(6), listedSilent(7), favouriteSilent(8);
    listedSilent.silent = true;
    favouriteSilent.silent = true;
    master.list = kntest::ListRecord(answering.Address().address, answering.Address().port) +
                  kntest::ListRecord(listedSilent.Address().address, listedSilent.Address().port);
    core().SetVar(BrowserSettings::kMasterVar, master.HostAndPort());
    core().SetVar(BrowserSettings::kKeyVar, master.key);
    RemakeBrowser();
    const std::string favourite = favouriteSilent.Text();
    FavouriteEntry entry;
    std::snprintf(entry.address, sizeof(entry.address), "127.0.0.8");
    entry.port = favouriteSilent.Address().port;
    list->GetFavourites().assign(1, entry);
    browser->Refresh();
    for (int i = 0; i < 400 && list->IsUpdating(); ++i) {
        master.Pump();
        listedSilent.Pump();
        favouriteSilent.Pump();
        Frames(1, &answering);
    }
    ASSERT_FALSE(list->IsUpdating());
    ASSERT_EQ(SdkServerList_Count(list->GetSdkList()), 3);
    auto hosts = [this] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->GetStore().Count(); ++i) out.push_back(list->GetStore().At(i)->hostName);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> shown = {favourite, "Test Server"};
    ASSERT_EQ(hosts(), shown);
    browser->OpenFilterDialog();  // accepted as it opens: every switch off
    ASSERT_NE(browser->GetFilterDialog(), nullptr);
    browser->GetFilterDialog()->OnNotify(0, 0);
    EXPECT_EQ(hosts(), shown);
    EXPECT_EQ(list->GetRowCount(), 2);
}


// A server that answered keeps its row when a filter is applied while it is
// asked again (refresh all, refresh of its row, its details): the earlier
// answer stands until the new one comes.
TEST_F(BrowserTest, AFilterKeepsTheRowsOfServersAskedAgain) {
    enum Op { kRefreshAll, kRefreshSelected, kDetails };
    const struct Case {
        const char* name;
        Op op;
    } cases[] = {{"refresh all", kRefreshAll}, {"refresh of the row", kRefreshSelected}, {"details", kDetails}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kntest::TestMaster master;
        kntest::TestGameServer one(6), two(7);
        one.reply = {"\\hostname\\One\\gamever\\2.0\\final\\"};
        two.reply = {"\\hostname\\Two\\gamever\\2.0\\final\\"};
        master.list = kntest::ListRecord(one.Address().address, one.Address().port) +
                      kntest::ListRecord(two.Address().address, two.Address().port);
        core().SetVar(BrowserSettings::kMasterVar, master.HostAndPort());
        core().SetVar(BrowserSettings::kKeyVar, master.key);
        RemakeBrowser();
        list->GetFavourites().clear();
        browser->Refresh();
        for (int i = 0; i < 400 && list->IsUpdating(); ++i) {
            master.Pump();
            two.Pump();
            Frames(1, &one);
        }
        ASSERT_FALSE(list->IsUpdating());
        ASSERT_EQ(list->GetStore().Count(), 2);
        one.silent = two.silent = true;
        list->SetSelected(list->GetStore().Find("127.0.0.6", one.Address().port));
        ASSERT_GE(list->GetSelected(), 0);
        switch (c.op) {
            case kRefreshAll: browser->OnNotify(ServerBrowser::kRefreshAll, 0); break;
            case kRefreshSelected: browser->OnNotify(ServerBrowser::kRefreshSelected, 0); break;
            case kDetails: browser->OnNotify(ServerBrowser::kDetails, 0); break;
        }
        two.Pump();
        Frames(1, &one);
        browser->OpenFilterDialog();  // accepted as it opens: every switch off
        ASSERT_NE(browser->GetFilterDialog(), nullptr);
        browser->GetFilterDialog()->OnNotify(0, 0);
        std::vector<std::string> hosts;
        for (int32_t i = 0; i < list->GetStore().Count(); ++i) {
            hosts.push_back(list->GetStore().At(i)->hostName);
            EXPECT_LT(list->GetStore().At(i)->ping, 9999) << "the ping of the last answer";
        }
        std::sort(hosts.begin(), hosts.end());
        EXPECT_EQ(hosts, (std::vector<std::string>{"One", "Two"}));
        for (int i = 0; i < 400 && (list->IsUpdating() || list->DetailsPending()); ++i) Frames(1, nullptr, 50);
        browser->SetMode(ServerBrowser::kModeInternet);
    }
}

}  // namespace server_browser_test

namespace server_browser_test {

// Leaving the browser while its details queries run: their end opens no
// dialog in the hidden page, which would take the keys from the page shown.
TEST_F(BrowserTest, DetailsEndingAfterTheBrowserWasLeftOpenNoDialog) {
    kntest::TestGameServer server(4);
    list->AddFavourite(server.Text().c_str());
    for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
    ASSERT_FALSE(list->IsUpdating());
    list->SetSelected(0);
    WidgetManager* manager = WidgetManager::Get();
    ASSERT_NE(manager, nullptr);
    Widget* focus = manager->GetFocus();
    Widget* defaultFocus = manager->GetDefaultFocus();
    browser->ShowDetails();
    browser->SetFlags(0, WIDGET_VISIBLE);
    for (int i = 0; i < 1000 && list->DetailsPending(); ++i) Frames(1, &server, 50);
    ASSERT_FALSE(list->DetailsPending());
    ServerDetailsDialog* dialog = browser->GetDetailsDialog();
    EXPECT_TRUE(!dialog || !(dialog->GetFlags() & WIDGET_VISIBLE));
    EXPECT_EQ(manager->GetFocus(), focus);
    EXPECT_EQ(manager->GetDefaultFocus(), defaultFocus);

    // Shown again, the browser opens the details on request as before.
    browser->SetFlags(WIDGET_VISIBLE, 0);
    browser->ShowDetails();
    for (int i = 0; i < 1000 && list->DetailsPending(); ++i) Frames(1, &server, 50);
    ASSERT_NE(browser->GetDetailsDialog(), nullptr);
    EXPECT_TRUE(browser->GetDetailsDialog()->IsVisible());
}

}  // namespace server_browser_test

namespace server_browser_test {

// A master that cannot be reached, at the start or later, fails the listing;
// the favourites are still asked, and the browser counts as updating meanwhile.
TEST_F(BrowserTest, FavouritesAreAskedWhenTheMasterCannotBeReached) {
    kntest::TestMaster silent, noSecure;
    silent.mode = kntest::TestMaster::Mode::kSilent;
    noSecure.greeting = "\\basic\\\\final\\";
    kntest::TestMaster cut;  // resets the connection part way through the list
    cut.mode = kntest::TestMaster::Mode::kReset;
    cut.list = kntest::ListRecord(kntest::Dotted(127, 0, 0, 9), 9) + kntest::ListRecord(kntest::Dotted(127, 0, 0, 10), 9);
    cut.resetAfter = 8;
    const struct Case {
        const char* name;
        std::string master;
        const char* error;
    } cases[] = {
        {"no master set", "", "ServerList::Update: Error 2: Unable to resolve master\n"},
        {"connection refused", "127.0.0.1:1", "ServerList::Update: Error 3: Connection to master reset\n"},
        {"silent master", silent.HostAndPort(), "ServerList::Update: Error 3: Connection to master reset\n"},
        {"greeting without the challenge", noSecure.HostAndPort(),
         "ServerList::Update: Error 5: Unexpected data in server list\n"},
        {"connection reset during the list", cut.HostAndPort(),
         "ServerList::Update: Error 3: Connection to master reset\n"},
    };
    core().SetVar(BrowserSettings::kKeyVar, silent.key);
    RemakeBrowser();
    browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
    kntest::TestGameServer favourite(5);
    FavouriteEntry entry;
    std::snprintf(entry.address, sizeof(entry.address), "127.0.0.5");
    entry.port = favourite.Address().port;
    list->GetFavourites().assign(1, entry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().SetVar(BrowserSettings::kMasterVar, c.master);
        core().ClearErrors();
        browser->Refresh();
        EXPECT_TRUE(list->IsUpdating());  // a second press halts, rather than finding the list busy
        for (int i = 0; i < 100 && SdkServerList_GetState(list->GetSdkList()) != kSdkIdle; ++i) {
            silent.Pump();
            noSecure.Pump();
            cut.Pump();
            Frames(1, &favourite, 100);
        }
        EXPECT_FALSE(list->IsUpdating());
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.error});
        ASSERT_EQ(list->GetStore().Count(), 1);
        EXPECT_STREQ(list->GetStore().At(0)->hostName, "Test Server");
        EXPECT_EQ(list->GetStore().At(0)->favourite, 1);
    }
}

}  // namespace server_browser_test

namespace server_browser_test {

// A switch to the LAN while a server's details are being asked ends them:
// the LAN list gets no row of the internet server, and no dialog opens.
TEST_F(BrowserTest, SwitchingModeWhileTheDetailsRunEndsThem) {
    kntest::TestGameServer server(4);
    list->AddFavourite(server.Text().c_str());
    for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
    ASSERT_FALSE(list->IsUpdating());
    list->SetSelected(0);
    browser->ShowDetails();
    ASSERT_TRUE(list->DetailsPending());
    browser->SetMode(ServerBrowser::kModeLan);
    for (int i = 0; i < 200 && (list->DetailsPending() || list->IsUpdating()); ++i) Frames(1, &server, 50);
    EXPECT_FALSE(list->DetailsPending());
    EXPECT_FALSE(list->IsUpdating());
    EXPECT_EQ(list->GetStore().Count(), 0);
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(SdkServerList_Count(list->GetSdkList()), 0);
    ServerDetailsDialog* dialog = browser->GetDetailsDialog();
    EXPECT_TRUE(!dialog || !dialog->IsVisible());
}

}  // namespace server_browser_test

namespace server_browser_test {

int OpenFiles() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A browser closed while its list works leaves no socket open.
TEST_F(BrowserTest, ClosingTheBrowserMidWayLeavesNoSocket) {
    kntest::TestMaster master;
    master.mode = kntest::TestMaster::Mode::kSilent;
    core().SetVar(BrowserSettings::kMasterVar, master.HostAndPort());
    core().SetVar(BrowserSettings::kKeyVar, master.key);
    kntest::TestGameServer server(4);
    server.silent = true;
    const std::function<void()> starts[] = {
        [&] { browser->Refresh(); },
        [&] { browser->SetMode(ServerBrowser::kModeLan); browser->Refresh(); },
        [&] { list->AddFavourite(server.Text().c_str()); },
    };
    int n = 0;
    for (const auto& start : starts) {
        SCOPED_TRACE(n++);
        RemakeBrowser();
        browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        const int before = OpenFiles();
        start();
        Frames(2, &server);  // the master is not pumped: its end keeps no socket of this test
        EXPECT_TRUE(list->IsUpdating());
        EXPECT_GT(OpenFiles(), before);
        RemakeBrowser();
        EXPECT_EQ(OpenFiles(), before);
    }
}

}  // namespace server_browser_test

namespace server_browser_test {

// A row removed while its server's details are being asked stays removed:
// the details end with it.
TEST_F(BrowserTest, RemovingARowWhileItsDetailsRunEndsThem) {
    kntest::TestGameServer server(4), other(5);
    list->AddFavourite(server.Text().c_str());
    list->AddFavourite(other.Text().c_str());
    for (int i = 0; i < 20 && list->IsUpdating(); ++i) {
        other.Pump();
        Frames(1, &server);
    }
    ASSERT_FALSE(list->IsUpdating());
    ASSERT_EQ(list->GetStore().Count(), 2);
    const int32_t row = list->GetStore().Find("127.0.0.4", server.Address().port);
    list->SetSelected(row);
    browser->ShowDetails();
    ASSERT_TRUE(list->DetailsPending());
    browser->OnNotify(ServerBrowser::kRemoveFavourite, 0);
    for (int i = 0; i < 200 && (list->DetailsPending() || list->IsUpdating()); ++i) Frames(1, &server, 50);
    EXPECT_FALSE(list->DetailsPending());
    EXPECT_FALSE(list->IsUpdating());
    ASSERT_EQ(list->GetStore().Count(), 1);
    EXPECT_EQ(list->GetStore().Find("127.0.0.4", server.Address().port), -1);
    EXPECT_EQ(list->GetFavourites().size(), 1u);
    ServerDetailsDialog* dialog = browser->GetDetailsDialog();
    EXPECT_TRUE(!dialog || !dialog->IsVisible());
}

}  // namespace server_browser_test

namespace server_browser_test {

// The current mode's button pressed again while a listing is being answered
// resets the list as a switch does: once the halted listing has ended,
// neither an answer that came in at its last step nor its servers are left.
TEST_F(BrowserTest, ResettingTheSameModeDuringAnUpdateLeavesNothingOfIt) {
    kntest::TestMaster master;
    kntest::TestGameServer early(6), late(7);
    late.reply = {"\\hostname\\Late\\gamever\\2.0\\final\\"};
    master.list = kntest::ListRecord(early.Address().address, early.Address().port) +
                  kntest::ListRecord(late.Address().address, late.Address().port);
    core().SetVar(BrowserSettings::kMasterVar, master.HostAndPort());
    core().SetVar(BrowserSettings::kKeyVar, master.key);
    RemakeBrowser();
    browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
    list->GetFavourites().assign(1, FavouriteEntry{"127.0.0.5", 9});
    browser->Refresh();
    ServerStore& store = list->GetStore();
    for (int i = 0; i < 200 && store.Find("127.0.0.6", early.Address().port) < 0; ++i) {
        master.Pump();
        Frames(1, &early);
    }
    ASSERT_GE(store.Find("127.0.0.6", early.Address().port), 0);
    ASSERT_EQ(SdkServerList_GetState(list->GetSdkList()), kSdkQuerying);

    browser->SetMode(ServerBrowser::kModeInternet);
    EXPECT_EQ(store.Count(), 1);  // the favourite's row
    late.Pump();                  // its answer waits for the next step
    for (int i = 0; i < 5 && list->IsUpdating(); ++i) Frames(1, nullptr);
    EXPECT_FALSE(list->IsUpdating());
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Find("127.0.0.5", 9), 0);
    EXPECT_EQ(SdkServerList_Count(list->GetSdkList()), 0);
    EXPECT_STREQ(list->GetStatus(), "Servers (1/0 answered)");

    // Nothing of the halted listing comes back with a refresh of every row.
    browser->RefreshAll();
    for (int i = 0; i < 400 && list->IsUpdating(); ++i) {
        late.Pump();
        Frames(1, &early);
    }
    EXPECT_LT(store.Find("127.0.0.6", early.Address().port), 0);
    EXPECT_LT(store.Find("127.0.0.7", late.Address().port), 0);
}

}  // namespace server_browser_test

namespace server_browser_test {

// The details of a server that no longer answers, asked while many other
// servers are still being asked: the dialog opens once its own queries have
// timed out, not when the whole list is done.
TEST_F(BrowserTest, DetailsOfAServerGoneSilentOpenWhileTheListRunsOn) {
    kntest::TestGameServer server(4);
    server.reply = {"\\hostname\\Host\\gamever\\2.0\\numplayers\\0\\maxplayers\\8\\final\\"};
    list->GetFavourites().clear();
    list->AddFavourite(server.Text().c_str());
    for (int i = 0; i < 20 && list->IsUpdating(); ++i) Frames(1, &server);
    ASSERT_FALSE(list->IsUpdating());
    // Thirty servers that never answer keep the list busy for some 18 s.
    std::vector<std::unique_ptr<kntest::TestGameServer>> silent;
    for (uint32_t host = 10; host < 40; ++host) {
        silent.push_back(std::make_unique<kntest::TestGameServer>(host));
        silent.back()->silent = true;
        list->AddFavourite(silent.back()->Text().c_str());
    }
    auto pumpSilent = [&] {
        for (auto& peer : silent) peer->Pump();
    };
    const int32_t row = list->GetStore().Find("127.0.0.4", server.Address().port);
    ASSERT_GE(row, 0);
    list->SetSelected(row);
    server.silent = true;
    browser->ShowDetails();
    auto open = [this] { return browser->GetDetailsDialog() && browser->GetDetailsDialog()->IsVisible(); };
    int frames = 0;
    for (; frames < 400 && !open(); ++frames) {
        pumpSilent();
        Frames(1, &server, 50);
    }
    ASSERT_TRUE(open());
    EXPECT_EQ(server.lastQuery, "\\players\\");
    EXPECT_LE(frames * 50, 4 * kSdkQueryTimeout);
    EXPECT_TRUE(list->IsUpdating()) << "the other servers are still being asked";
    EXPECT_STREQ(browser->GetDetailsDialog()->GetValue(0), "Host");
}

}  // namespace server_browser_test

namespace server_browser_test {

// The favourites file is written when the player changed the favourites:
// a file edited while the browser was open, or one with a line the browser
// cannot read, is left as it is until then.
TEST_F(BrowserTest, HidingTheBrowserKeepsAFavouritesFileItDidNotChange) {
    auto write = [](const std::string& text) { std::ofstream(kFavouritesFile, std::ios::binary) << text; };
    auto read = [] {
        std::ifstream file(kFavouritesFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const struct Case {
        const char* name;
        std::string atStart, meanwhile;
    } cases[] = {
        {"edited while open", "127.0.0.1:5\n", "127.0.0.1:5\n127.0.0.2:6\n"},
        {"a line not read", "play.example.net:28672\n127.0.0.1:5\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.atStart);
        RemakeBrowser();
        browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        ASSERT_EQ(list->GetFavourites().size(), 1u);
        if (!c.meanwhile.empty()) write(c.meanwhile);
        const std::string before = read();
        browser->Hide();
        EXPECT_EQ(read(), before);

        // A favourite added: the browser's list is the file's.
        browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        list->AddFavourite("127.0.0.3:7");
        browser->Hide();
        EXPECT_EQ(read(), "127.0.0.1:5\n127.0.0.3:7\n");
        browser->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
        write("127.0.0.4:8\n");
        browser->Hide();
        EXPECT_EQ(read(), "127.0.0.4:8\n") << "written once per change";
    }
}

}  // namespace server_browser_test
