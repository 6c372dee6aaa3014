// The server store's sort, index and filter, and the favourites file.
#include "clientshell/server_store.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace server_store_test {

ServerRecord Row(const char* host, const char* map, int32_t os, int32_t ping, int32_t players, int32_t password,
                 int32_t favourite, int32_t port = 1) {
    ServerRecord r;
    r.SetAddress("10.0.0.1");
    r.port = port;
    r.SetHostName(host);
    r.SetMapName(map);
    r.os = os;
    r.ping = ping;
    r.players = players;
    r.maxPlayers = 16;
    r.password = password;
    r.favourite = favourite;
    return r;
}

// Joins the host names in row order with no separator, so one string comparison checks the whole
// order: rows C, b, a give "Cba".
std::string Hosts(const ServerStore& store) {
    std::string out;
    for (int32_t i = 0; i < store.Count(); ++i) out += store.At(i)->hostName;
    return out;
}

// Each test gets a freshly filled store. Host and map names mix upper and lower case on purpose: a
// plain byte comparison would put "C" before "a", while the expected "abC" needs case to be
// ignored.
class StoreSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Distinct ports keep the rows apart; each column orders them differently.
        store.AddOrReplace(Row("b", "Y", 1, 50, 3, 0, 1, 1));
        store.AddOrReplace(Row("C", "x", -1, 200, 0, 1, 0, 2));
        store.AddOrReplace(Row("a", "Z", 0, 10, 8, 0, 0, 3));
    }
    ServerStore store;
};

// Column -4 is stored as 0 and sorts by host name; column 99 is stored as 6, the favourite column.
// The cases share one store, so each sort starts from the order the previous one left.
TEST_F(StoreSortTest, EachColumnBothWaysWithTheColumnClamped) {
    struct Case {
        int32_t column;
        bool descending;
        int32_t stored;
        const char* hosts;
    } cases[] = {
        {0, false, 0, "abC"}, {0, true, 0, "Cba"},   {1, false, 1, "Cba"}, {2, false, 2, "Cab"},
        {3, false, 3, "abC"}, {3, true, 3, "Cba"},   {4, false, 4, "Cba"}, {-4, false, 0, "abC"},
        {99, true, 6, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        store.Sort(c.column, c.descending);
        EXPECT_EQ(store.GetColumn(), c.stored);
        EXPECT_EQ(store.IsDescending(), c.descending);
        // Compares just as many characters as the case lists. Sorting favourites in descending
        // order fixes "b" in front, but the other two rows tie, so their order is left open.
        EXPECT_EQ(Hosts(store).substr(0, std::string(c.hosts).size()), c.hosts);
        // The index follows the rows.
        for (int32_t i = 0; i < store.Count(); ++i) EXPECT_EQ(store.Find("10.0.0.1", store.At(i)->port), i);
    }
    // Password ascending puts the locked row last.
    store.Sort(5, false);
    // The other two rows both have password 0 and tie, so the last row is the one position that
    // can be checked.
    EXPECT_STREQ(store.At(2)->hostName, "C");
}

// Sorting by ping in descending order gives C, b, a. A new row is appended at index 3 rather than
// sorted in, which is why the store must then report itself as unsorted and ascending.
TEST_F(StoreSortTest, AddOrReplaceMarksUnsortedAndKeysOnAddressWithoutCaseAndPort) {
    store.Sort(3, true);
    ServerRecord late = Row("d", "w", 0, 1, 0, 0, 0, 4);
    EXPECT_EQ(store.AddOrReplace(late), 3);
    EXPECT_EQ(store.GetColumn(), kServerColumnUnsorted);
    EXPECT_FALSE(store.IsDescending());
    EXPECT_EQ(Hosts(store), "Cbad");

    // Same address and port as the row at index 3, so the record is replaced in place: the index
    // is returned again and the count stays at 4.
    ServerRecord again = Row("D2", "w", 0, 1, 0, 0, 0, 4);
    again.SetAddress("10.0.0.1");
    EXPECT_EQ(store.AddOrReplace(again), 3);
    EXPECT_EQ(store.Count(), 4);
    EXPECT_STREQ(store.At(3)->hostName, "D2");
    EXPECT_EQ(store.Find("10.0.0.1", 5), -1);

    // Removing row 0 drops "C" with port 2 and shifts the rest down, so the index must now give 2
    // instead of 3 for port 4. Index 17 is out of range and must change nothing.
    store.RemoveAt(0);
    store.RemoveAt(17);
    EXPECT_EQ(Hosts(store), "baD2");
    EXPECT_EQ(store.Find("10.0.0.1", 4), 2);
    EXPECT_EQ(store.Find("10.0.0.1", 2), -1);
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Find("10.0.0.1", 4), -1);
}

// With nothing to reorder, the column must still be stored. The add in between marks the store as
// unsorted, so the second sort has to set the column afresh.
TEST(ServerStoreTest, SortingNothingOrOneRowOnlyStoresTheColumn) {
    ServerStore store;
    store.Sort(2, true);
    EXPECT_EQ(store.GetColumn(), 2);
    store.AddOrReplace(Row("only", "m", 0, 0, 0, 0, 0));
    store.Sort(4, false);
    EXPECT_EQ(store.GetColumn(), 4);
    EXPECT_STREQ(store.At(0)->hostName, "only");
}

TEST(ServerRecordTest, CopiesAreBounded) {
    ServerRecord r;
    const std::string longText(300, 'q');
    r.SetVersion(longText.c_str());
    r.SetHostName(longText.c_str());
    r.SetMapName(longText.c_str());
    // Nineteen characters go in and 15 stay, the length of the longest dotted IPv4 address.
    r.SetAddress("123.123.123.123.123");
    EXPECT_EQ(std::string(r.version).size(), 11u);
    EXPECT_EQ(std::string(r.hostName).size(), 95u);
    EXPECT_EQ(std::string(r.mapName).size(), 63u);
    EXPECT_EQ(std::string(r.address), "123.123.123.123");
}

TEST(ServerFilterTest, EachSwitchAlone) {
    ServerRecord r = Row("Big Host", "Dam", 0, 120, 4, 0, 0);
    // Makes the server full with 4 of 4 players, so the "not full" switch has something to reject.
    r.maxPlayers = 4;
    struct Case {
        const char* name;
        void (*set)(ServerFilter&);
        bool rejects;
    } cases[] = {
        {"default", [](ServerFilter&) {}, false},
        {"not full", [](ServerFilter& f) { f.notFull = 1; }, true},
        {"not empty", [](ServerFilter& f) { f.notEmpty = 1; }, false},
        {"favourites only", [](ServerFilter& f) { f.favouritesOnly = 1; }, true},
        {"ping 300", [](ServerFilter& f) { f.pingLimit = 1; }, false},
        {"ping 119", [](ServerFilter& f) { f.pingLimit = 1; f.maximumPing = 119; }, true},
        {"empty map text", [](ServerFilter& f) { f.mapText = 1; }, false},
        {"map text found", [](ServerFilter& f) { f.mapText = 1; std::strcpy(f.mapTextValue, "am"); }, false},
        {"map text case", [](ServerFilter& f) { f.mapText = 1; std::strcpy(f.mapTextValue, "dam"); }, true},
        {"map text off", [](ServerFilter& f) { std::strcpy(f.mapTextValue, "zzz"); }, false},
        {"host text", [](ServerFilter& f) { f.hostText = 1; std::strcpy(f.hostTextValue, "g H"); }, false},
        {"host text missing", [](ServerFilter& f) { f.hostText = 1; std::strcpy(f.hostTextValue, "x"); }, true},
    };
    // A new filter for each case keeps one switch from leaking into the next. The text cases show
    // a case-sensitive substring search: "am" is found in "Dam" but "dam" is not, and "zzz" has no
    // effect while its switch is off.
    for (const Case& c : cases) {
        ServerFilter filter;
        c.set(filter);
        EXPECT_EQ(filter.Rejects(r), c.rejects) << c.name;
    }
    r.players = 0;
    ServerFilter notEmpty;
    notEmpty.notEmpty = 1;
    EXPECT_TRUE(notEmpty.Rejects(r));
}

// Numbers follow the %i rules: a leading 0 means octal and 0x means hex, so 010 reads as 8 and
// 0x50 as 80. "08" stops after the 0 and then fails on the missing dot. Blanks are accepted before
// a number but not before a dot, and text after the port is ignored. Out-of-range values are
// clamped, not refused: 300 becomes 255 and -5 becomes 0.
TEST(FavouriteLineTest, ReadsAsPercentIWithClamping) {
    struct Case {
        const char* line;
        const char* address;  // null: skipped
        int32_t port;
    } cases[] = {
        {"1.2.3.4:28672\n", "1.2.3.4", 28672},
        {"300.1.1.1:70000", "255.1.1.1", 65535},
        {"010.0x10.0X1f.0:0x50", "8.16.31.0", 80},
        {" -5.1.1.1:-3", "0.1.1.1", 0},
        {"1.2.3.4: 99999999999999999999", "1.2.3.4", 65535},
        {"\t1. 2.3.4:5 trailing", "1.2.3.4", 5},
        {"1.2.3.4", nullptr, 0},
        {"1.2.3:4", nullptr, 0},
        {"1 .2.3.4:5", nullptr, 0},
        {"08.1.1.1:1", nullptr, 0},
        {"host.example:28672", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FavouriteEntry entry;
        ASSERT_EQ(ParseFavouriteLine(c.line, &entry), c.address != nullptr);
        if (!c.address) continue;
        EXPECT_STREQ(entry.address, c.address);
        EXPECT_EQ(entry.port, c.port);
    }
}

// Runs each test inside its own temporary folder, so relative paths start out with no favourites
// file. The working directory belongs to the whole process, so it is saved before the change and
// restored in TearDown, while m_Folder still exists.
class FavouritesFileTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        m_Started = std::filesystem::current_path();
        ASSERT_EQ(chdir(m_Folder.path().c_str()), 0);
    }
    void TearDown() override {
        std::filesystem::current_path(m_Started);
        BoundEngineTest::TearDown();
    }
    // The folder comes first because ofstream doesn't create directories. Binary mode keeps
    // carriage returns and zero bytes exactly as given, and the temporary stream closes at the end
    // of the statement, so the text is on disk before a load.
    void Write(const std::string& text) {
        std::filesystem::create_directories("kestrane");
        std::ofstream(kFavouritesFile, std::ios::binary) << text;
    }
    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> out;
        for (const auto& e : core().Errors()) out.push_back(e.text);
        return out;
    }

private:
    kntest::TempDir m_Folder;
    std::filesystem::path m_Started;
};

TEST_F(FavouritesFileTest, SaveThenLoadKeepsTheEntries) {
    std::filesystem::create_directories("kestrane");
    std::vector<FavouriteEntry> saved(3);
    const char* addresses[] = {"1.2.3.4", "255.255.255.255", "10.0.0.7"};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(saved[i].address, addresses[i]);
        saved[i].port = 28672 + i * 1000;
    }
    ASSERT_TRUE(SaveFavouritesFile(kFavouritesFile, saved));
    // Starts with one entry to show that loading replaces the contents: appending would give 4
    // entries, not 3.
    std::vector<FavouriteEntry> loaded(1);
    ASSERT_TRUE(LoadFavouritesFile(kFavouritesFile, &loaded));
    ASSERT_EQ(loaded.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(loaded[i].SameAs(addresses[i], 28672 + i * 1000));
    }
    EXPECT_TRUE(core().Errors().empty());
}

TEST_F(FavouritesFileTest, BadLinesEndlessLinesAndTheCap) {
    // The 100000 digits must be dropped as one bad line, with no piece of them read as an entry
    // and the next line intact.
    std::string text = "garbage\n300.1.1.1:70000\n" + std::string(100000, '7') + "\n2.2.2.2:5\n";
    // With the two good lines above, this makes 12 entries more than the cap. The load still
    // succeeds, keeps the earliest ones and reports the cut on the console.
    for (size_t i = 0; i < kMaxFavourites + 10; ++i) text += "3.3.3.3:" + std::to_string(i) + "\n";
    Write(text);
    std::vector<FavouriteEntry> loaded;
    ASSERT_TRUE(LoadFavouritesFile(kFavouritesFile, &loaded));
    ASSERT_EQ(loaded.size(), kMaxFavourites);
    EXPECT_TRUE(loaded[0].SameAs("255.1.1.1", 65535));
    EXPECT_TRUE(loaded[1].SameAs("2.2.2.2", 5));
    EXPECT_EQ(core().ConsoleLines().back(), "Favourite servers: only the first 1024 of the file are kept");
}

TEST_F(FavouritesFileTest, MissingFileAndUnwritableFolderAreReported) {
    // Filled beforehand to show that a failed load still empties the list.
    std::vector<FavouriteEntry> loaded(2);
    EXPECT_FALSE(LoadFavouritesFile(kFavouritesFile, &loaded));
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(SaveFavouritesFile("missing/folder/favorite_servers.txt", {FavouriteEntry{}}));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{
                                "ServerList::LoadFavourites: Couldn't open favorites.txt for reading\n",
                                "ServerList::SaveFavourites: Couldn't open favorites.txt for writing\n"}));
}

}  // namespace server_store_test

namespace server_store_test {

// A damaged line costs only itself: the good line after it is read.
TEST_F(FavouritesFileTest, DamagedLinesDoNotCostTheNextLine) {
    const struct Case {
        const char* name;
        // A std::string with an explicit length, since construction from a plain literal would
        // stop at the first zero byte. In the first case, splitting the literal keeps "\0" and "5"
        // from merging into one octal escape.
        std::string damaged;
    } cases[] = {
        {"a zero byte", std::string("1.1.1.1:\0" "5\n", 11)},
        {"a zero byte at the start", std::string("\0\n", 2)},
        {"a zero byte in a long line", std::string(300, '9') + std::string("\0x\n", 3)},
        {"a line of the buffer's length", std::string(255, '8') + "\n"},
        {"carriage returns", "\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last line has no newline, so each case also covers a file that ends in the middle of
        // a line.
        Write(c.damaged + "2.2.2.2:6\n3.3.3.3:7");
        std::vector<FavouriteEntry> loaded;
        ASSERT_TRUE(LoadFavouritesFile(kFavouritesFile, &loaded));
        // The damaged line may or may not yield an entry of its own, so the good ones are counted
        // from the end. Stopping here below two entries also keeps the unsigned size() - 2 from
        // wrapping around.
        ASSERT_GE(loaded.size(), 2u);
        EXPECT_TRUE(loaded[loaded.size() - 2].SameAs("2.2.2.2", 6));
        EXPECT_TRUE(loaded.back().SameAs("3.3.3.3", 7));
    }
}

}  // namespace server_store_test
