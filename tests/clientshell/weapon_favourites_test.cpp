// The loadout favourites file: its exact text, its version rule and what a
// damaged file leaves in the store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clientshell/weapon_favourites.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace weapon_favourites_test {

const char* const kFile = "kestrane/weaponfavs.txt";

// One specialty's block with every favourite empty.
std::string EmptyBlock(const std::string& name) {
    std::string text = "Spec = " + name + "\n{\nActiveFav 0\n\n";
    for (int f = 0; f < 5; ++f) text += "\tFav 0\n\t{\n\t}\n";
    return text + "}\n\n";
}

class WeaponFavouritesTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        m_Started = std::filesystem::current_path();
        ASSERT_EQ(chdir(m_Folder.path().c_str()), 0);
        std::filesystem::create_directories("kestrane");
    }
    void TearDown() override {
        std::filesystem::current_path(m_Started);
        BoundEngineTest::TearDown();
    }
    static void Put(const std::string& text) { std::ofstream(kFile, std::ios::binary) << text; }
    static std::string Read() {
        std::ifstream in(kFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every count within what was read, every entry within the arrays.
    static void ExpectWithinLimits(const WeaponFavourites& store) {
        for (int s = 0; s < WeaponFavourites::kSpecialties; ++s)
            for (const LoadoutFavourite& fav : store.Of(s)->favs) {
                EXPECT_GE(fav.count, 0);
                EXPECT_LE(fav.count, WeaponFavourites::kMaxReadCount);
            }
    }

    WeaponFavourites store;

private:
    kntest::TempDir m_Folder;
    std::filesystem::path m_Started;
};

TEST_F(WeaponFavouritesTest, FirstRunWritesSixEmptySpecialties) {
    store.Load();
    ASSERT_TRUE(store.Write());
    std::string expected = "\nVERSION 3\n";
    for (const char* name : {"COMMANDO", "RECON", "HEAVYGUNNER", "SNIPER", "MEDIC", "DEMOMAN"})
        expected += EmptyBlock(name);
    EXPECT_EQ(Read(), expected);
    EXPECT_TRUE(core().ConsoleLines().empty());
}

// A heavy-weapons loadout of nine slots: the exact lines, then read back
// and written again to the same bytes.
TEST_F(WeaponFavouritesTest, NineSlotsWrittenReadBackAndWrittenAgain) {
    SpecialtyFavourites& heavy = *store.Of(2);
    heavy.activeFav = 0;
    LoadoutFavourite& fav = heavy.favs[0];
    fav.count = 9;
    for (int s = 0; s < 9; ++s) {
        fav.entries[s][0] = s;
        fav.entries[s][1] = s < 3 ? 28 + s : 64 + s;
        fav.entries[s][2] = s == 0 ? 0x20 : 0;
    }
    store.Of(4)->activeFav = 3;
    store.Of(4)->favs[4].count = 1;
    store.Of(4)->favs[4].entries[0][0] = 8, store.Of(4)->favs[4].entries[0][1] = 68;
    ASSERT_TRUE(store.Write());
    const std::string first = Read();
    const std::string heavyBlock =
        "Spec = HEAVYGUNNER\n{\nActiveFav 0\n\n\tFav 9\n\t{\n"
        "\t\tItem = ( 0 28 32 );\n\t\tItem = ( 1 29 0 );\n\t\tItem = ( 2 30 0 );\n\t\tItem = ( 3 67 0 );\n"
        "\t\tItem = ( 4 68 0 );\n\t\tItem = ( 5 69 0 );\n\t\tItem = ( 6 70 0 );\n\t\tItem = ( 7 71 0 );\n"
        "\t\tItem = ( 8 72 0 );\n\t}\n\tFav 0\n\t{\n\t}\n\tFav 0\n\t{\n\t}\n\tFav 0\n\t{\n\t}\n\tFav 0\n\t{\n\t}\n}\n\n";
    EXPECT_NE(first.find(heavyBlock), std::string::npos) << first;

    WeaponFavourites again;
    again.Load();
    ASSERT_EQ(again.Of(2)->favs[0].count, 9);
    EXPECT_EQ(again.Of(2)->favs[0].entries[8][1], 72);
    EXPECT_EQ(again.Of(2)->favs[0].entries[0][2], 0x20);
    EXPECT_EQ(again.Of(4)->activeFav, 3);
    EXPECT_EQ(again.Of(4)->favs[4].entries[0][1], 68);
    ASSERT_TRUE(again.Write());
    EXPECT_EQ(Read(), first);
}

// A file that an earlier run or another system left under another case is the
// one written, so it must also be the one read.
TEST_F(WeaponFavouritesTest, AFileInAnotherCaseIsReadWhereItIsWritten) {
    for (const char* name : {"kestrane/WeaponFavs.txt", "kestrane/WEAPONFAVS.TXT"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all("kestrane");
        std::filesystem::create_directories("kestrane");
        std::ofstream(name) << "\nVERSION 3\n";
        WeaponFavourites written;
        written.Of(3)->favs[1].count = 1;
        written.Of(3)->favs[1].entries[0][0] = 2, written.Of(3)->favs[1].entries[0][1] = 17;
        ASSERT_TRUE(written.Write());
        ASSERT_FALSE(std::filesystem::exists(kFile));  // the existing file took the write
        WeaponFavourites read;
        read.Load();
        EXPECT_EQ(read.Of(3)->favs[1].count, 1);
        EXPECT_EQ(read.Of(3)->favs[1].entries[0][1], 17);
    }
}

TEST_F(WeaponFavouritesTest, WrongVersionIsReportedAndReplaced) {
    store.Of(0)->favs[0].count = 2;  // emptied by the load
    Put("\nVERSION 2\nSpec = COMMANDO\n{\nActiveFav 1\n\n\tFav 1\n\t{\n\t\tItem = ( 0 21 0 );\n\t}\n}\n");
    store.Load();
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"ERROR: weaponfavs.txt was the wrong version - overwriting"}));
    EXPECT_EQ(store.Of(0)->favs[0].count, 0);
    EXPECT_EQ(store.Of(0)->activeFav, 0);
    ASSERT_TRUE(store.Write());
    EXPECT_EQ(Read().substr(0, 11), "\nVERSION 3\n");
}

TEST_F(WeaponFavouritesTest, UnwritableFileIsReported) {
    EXPECT_FALSE(store.Write("missing/folder/weaponfavs.txt"));
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"ERROR: couldn't open weaponfavs.txt for writing!"}));
    // Opened, but the writing fails: no room left.
    core().ClearConsoleLines();
    EXPECT_FALSE(store.Write("/dev/full"));
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"ERROR: couldn't write \"/dev/full\"!"}));
}

// Damaged and hostile files: what each leaves in the store, always within
// its counts and arrays.
TEST_F(WeaponFavouritesTest, DamagedFiles) {
    struct Case {
        const char* name;
        std::string text;
        int specialty, fav, count, activeFav;
        std::vector<int> firstEntry;  // empty: not checked
    };
    const std::string nine = "\t\tItem = ( 1 2 3 );\n";
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += nine;
    const std::vector<Case> cases = {
        {"UnknownBlockIsSkipped",
         "VERSION 3\nSpec = ROOKIE\n{\nActiveFav 4\n\tFav 1\n\t{\n" + nine + "\t}\n}\n"
         "Spec = SNIPER\n{\nActiveFav 2\n\tFav 1\n\t{\n\t\tItem = ( 0 25 64 );\n\t}\n}\n",
         3, 0, 1, 2, {0, 25, 64}},
        {"NamesAreCaseSensitive", "VERSION 3\nSpec = sniper\n{\nActiveFav 2\n\tFav 1\n\t{\n" + nine + "}\n", 3, 0, 0, 0,
         {}},
        {"NegativeCountIsNone", "VERSION 3\nSpec = RECON\n{\nActiveFav 0\n\tFav -5\n\t{\n" + nine + "}\n", 1, 0, 0, 0,
         {}},
        {"CountAboveNineIsNine", "VERSION 3\nSpec = MEDIC\n{\nActiveFav 0\n\tFav 12\n\t{\n" + twelve + "}\n", 4, 0, 9,
         0, {1, 2, 3}},
        // Only the entries there are taken, never made up to the count.
        {"HugeCountTakesTheOneEntry",
         "VERSION 3\nSpec = MEDIC\n{\nActiveFav 0\n\tFav 99999999999\n\t{\n" + nine + "}\n", 4, 0, 1, 0, {1, 2, 3}},
        {"CutShort", "VERSION 3\nSpec = DEMOMAN\n{\nActiveFav 1\n\tFav 4\n\t{\n\t\tItem = ( 5 6", 5, 0, 1, 1,
         {5, 6, 0}},
        {"NoSpecialties", "VERSION 3\n" + std::string(100000, 'x'), 0, 0, 0, 0, {}},
        {"NoVersion", "Spec = COMMANDO\n{\nActiveFav 1\n\tFav 1\n}\n", 0, 0, 0, 0, {}},
        {"Empty", "", 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.text);
        store.Load();
        ExpectWithinLimits(store);
        const SpecialtyFavourites& s = *store.Of(c.specialty);
        EXPECT_EQ(s.favs[c.fav].count, c.count);
        EXPECT_EQ(s.activeFav, c.activeFav);
        if (!c.firstEntry.empty()) {
            EXPECT_EQ(std::vector<int>(s.favs[c.fav].entries[0], s.favs[c.fav].entries[0] + 3), c.firstEntry);
        }
    }
    // The skipped block touched nothing of the others.
    Put(cases[0].text);
    store.Load();
    for (int s : {0, 1, 2, 4, 5}) EXPECT_EQ(store.Of(s)->favs[0].count, 0) << s;
}

// A block damaged by a hand edit keeps the damage to itself: the next
// specialty is read and written back whole; before, a missing line sent the
// reader on into the next block, which filled this specialty and was lost.
TEST_F(WeaponFavouritesTest, ADamagedBlockKeepsToItself) {
    using Entries = std::vector<std::vector<int>>;
    auto block = [](const std::string& name, int activeFav, const std::vector<Entries>& favs) {
        std::string text = "Spec = " + name + "\n{\nActiveFav " + std::to_string(activeFav) + "\n\n";
        for (const Entries& fav : favs) {
            text += "\tFav " + std::to_string(fav.size()) + "\n\t{\n";
            for (const std::vector<int>& e : fav)
                text += "\t\tItem = ( " + std::to_string(e[0]) + " " + std::to_string(e[1]) + " " +
                        std::to_string(e[2]) + " );\n";
            text += "\t}\n";
        }
        return text + "}\n\n";
    };
    const std::string commando = block("COMMANDO", 1, {{{0, 21, 0}, {2, 5, 4}}, {{1, 9, 0}}, {}, {}, {}});
    const std::string recon = block("RECON", 2, {{{0, 30, 8}}, {}, {}, {{3, 66, 0}, {4, 67, 0}}, {}});
    const std::string emptyFav = "\tFav 0\n\t{\n\t}\n";
    struct Case {
        const char* name;
        std::string from, to;  // the edit made to the commando block
        int activeFav, fav0, fav1;  // what the commando block then holds
    };
    const Case cases[] = {
        {"an entry line missing", "\t\tItem = ( 2 5 4 );\n", "", 1, 1, 1},
        {"a favourite missing", emptyFav, "", 1, 2, 1},
        {"the active loadout missing", "ActiveFav 1\n", "", 0, 2, 1},
        {"a count missing", "\tFav 1\n", "\tFav\n", 1, 2, 0},
        {"the closing brace missing", "\t}\n}\n\n", "\t}\n\n", 1, 2, 1},
        {"an entry beyond the count", "\t\tItem = ( 1 9 0 );\n", "\t\tItem = ( 1 9 0 );\n\t\tItem = ( 5 5 5 );\n", 1,
         2, 1},
        {"a sixth favourite", "\t}\n}\n\n", "\t}\n\tFav 1\n\t{\n\t\tItem = ( 0 1 2 );\n\t}\n}\n\n", 1, 2, 1},
        {"a line of rubbish", "\tFav 1\n", "!!! 7 not a key ### ( 3\n\tFav 1\n", 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = commando;
        const size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, c.from.size(), c.to);
        Put("\nVERSION 3\n" + damaged + recon);
        store.Load();
        const SpecialtyFavourites& first = *store.Of(0);
        EXPECT_EQ(first.activeFav, c.activeFav);
        EXPECT_EQ(first.favs[0].count, c.fav0);
        EXPECT_EQ(first.favs[1].count, c.fav1);
        EXPECT_EQ(first.favs[0].entries[0][1], 21);
        if (c.fav1 == 1) {
            EXPECT_EQ(first.favs[1].entries[0][1], 9);
        }
        for (int f = 2; f < 5; ++f) EXPECT_EQ(first.favs[f].count, 0) << f;
        ASSERT_TRUE(store.Write());
        EXPECT_NE(Read().find(recon), std::string::npos) << Read();
    }
}

}  // namespace weapon_favourites_test
