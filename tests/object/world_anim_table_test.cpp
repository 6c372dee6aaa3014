/*
 * Checks how worldanims.txt is read into a static table of positions and rotations, indexed by IDs
 * 0 to 126. Helpers build the file's text, the fixture writes it below a temporary working folder
 * and runs the loader, and the tests then read the entries and the console lines. The table, the
 * parser's open file and the working folder outlive a single test, so the fixture restores them.
 * Tests that load several files in a loop must also reset the table and clear the console between
 * loads.
 */
#include "object/world_anim_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/parse.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// One record as the file writes it.
std::string Record(int id, float px, float w) {
    // Only the ID, position.x and the last rotation value vary. std::to_string writes six
    // decimals, so 0.5 appears as 0.500000, which a later test relies on to find that value.
    return "WorldOffset\n{\n  ID " + std::to_string(id) + "\n  position.x " + std::to_string(px) +
           "\n  position.y 2.0\n  position.z 3.0\n  rotation.m_Quat[0] 0.0\n  rotation.m_Quat[1] 0.5\n"
           "  rotation.m_Quat[2] 0.0\n  rotation.m_Quat[3] " +
           std::to_string(w) + "\n}\n";
}

// The count is written as given and need not match the records, so a test can make the two
// disagree.
std::string File(const char* version, int count, const std::string& records) {
    return std::string("VERSION ") + version + "\nNUM_WORLD_ANIMS " + std::to_string(count) + "\n" + records;
}

// The loader reads from the working folder, as the server runs it.
class WorldAnimTableTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        // The working folder belongs to the whole process, so the old one is kept for TearDown to
        // restore.
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        WorldAnimTable::Reset();
    }
    void TearDown() override {
        // Closes a file that a failed test may have left open, and then leaves the temporary
        // folder, before m_dir is destroyed.
        PARSE_CloseFile();
        fs::current_path(m_previous);
        WorldAnimTable::Reset();
        kntest::BoundEngineTest::TearDown();
    }

    // Does not reset the table: entries from an earlier load stay unless the new file overwrites
    // them.
    void Load(const std::string& content) {
        m_dir.Write("kestrane/attributes/worldanims.txt", content);
        WorldAnimTable::Load();
    }
    bool Printed(const std::string& text) {
        const auto& lines = core().ConsoleLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // An ID without an entry gives false, not true. The default rotation has w 1, not 0.
    static bool IsDefault(int id) {
        const WorldAnimEntry* entry = WorldAnimTable::Get(id);
        return entry && entry->m_Pos == Vector3() && entry->m_Rot == Rotation();
    }

    kntest::TempDir m_dir;
    fs::path m_previous;
};

// 126 is the last valid ID; 127 and -1 give null instead of a neighbouring entry.
TEST_F(WorldAnimTableTest, ReadsEachRecordIntoItsItem) {
    Load(File("1.0", 2, Record(5, 1.5f, 0.75f) + Record(126, -4.0f, 1.0f)));
    const WorldAnimEntry* five = WorldAnimTable::Get(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->m_Pos, Vector3(1.5f, 2.0f, 3.0f));
    EXPECT_EQ(five->m_Rot, (Rotation{0.0f, 0.5f, 0.0f, 0.75f}));
    EXPECT_EQ(WorldAnimTable::Get(126)->m_Pos.x, -4.0f);
    EXPECT_TRUE(IsDefault(0));
    EXPECT_EQ(WorldAnimTable::Get(127), nullptr);
    EXPECT_EQ(WorldAnimTable::Get(-1), nullptr);
    EXPECT_FALSE(PARSE_CloseFile()) << "the loader closes the file";
}

TEST_F(WorldAnimTableTest, OutOfRangeIdsAreSkippedWithALine) {
    Load(File("1.0", 4, Record(200, 9.0f, 1.0f) + Record(-1, 9.0f, 1.0f) + Record(127, 9.0f, 1.0f) +
                            Record(7, 6.0f, 1.0f)));
    EXPECT_TRUE(Printed("ID 200 is outside 0-126"));
    EXPECT_TRUE(Printed("ID -1 is outside 0-126"));
    EXPECT_TRUE(Printed("ID 127 is outside 0-126"));
    // An ID limited to the range instead of skipped would land here: -1 in entry 0, 127 and 200 in
    // entry 126.
    for (int id : {0, 126}) EXPECT_TRUE(IsDefault(id)) << id;
    EXPECT_EQ(WorldAnimTable::Get(7)->m_Pos.x, 6.0f) << "records after a skipped one still load";
}

// A number too large for a float reads as infinite; that record is dropped, the others load.
TEST_F(WorldAnimTableTest, ARecordWithANumberOutOfRangeIsSkippedWithALine) {
    // 39 nines make a number just below 1e39, well above the largest float of about 3.4e38.
    const std::string huge(39, '9');
    std::string position = Record(8, 1.0f, 1.0f);
    const size_t y = position.find("position.y ");
    // Replaces the key and value up to the line's end, so the record keeps its layout and only the
    // number is bad.
    position.replace(y, position.find('\n', y) - y, "position.y " + huge);
    std::string rotation = Record(9, 1.0f, 1.0f);
    const size_t w = rotation.find("m_Quat[3] ");
    rotation.replace(w, rotation.find('\n', w) - w, "m_Quat[3] " + huge);
    Load(File("1.0", 3, position + rotation + Record(10, 4.0f, 1.0f)));
    EXPECT_TRUE(IsDefault(8));
    EXPECT_TRUE(IsDefault(9));
    EXPECT_TRUE(Printed("ID 8 has a number out of range"));
    EXPECT_TRUE(Printed("ID 9 has a number out of range"));
    EXPECT_EQ(WorldAnimTable::Get(10)->m_Pos.x, 4.0f);
}

// A record short of a key, or of a value at its end, leaves the rest of its
// own entry at the defaults; the records after it keep their own IDs.
TEST_F(WorldAnimTableTest, ARecordShortOfAKeyLeavesTheLaterRecordsInPlace) {
    // Removes everything from the given text up to the closing brace, which stays. Cutting at
    // position.z therefore takes the whole rotation with it, and w keeps its default of 1. The
    // search for " 0.500000" finds the last rotation value, because m_Quat[1] is written as 0.5.
    const auto cut = [](std::string record, const std::string& from) {
        const size_t at = record.find(from);
        return record.erase(at, record.find('}') - at);
    };
    const struct {
        const char* name;
        std::string first;
        float w;  // what record 8 keeps of its last rotation value
    } cases[] = {
        {"no last rotation key", cut(Record(8, 1.0f, 0.5f), "  rotation.m_Quat[3]"), 1.0f},
        {"the last rotation value missing", cut(Record(8, 1.0f, 0.5f), " " + std::to_string(0.5f)), 1.0f},
        {"no position.z", cut(Record(8, 1.0f, 0.5f), "  position.z"), 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldAnimTable::Reset();
        core().ClearConsoleLines();
        Load(File("1.0", 3, c.first + Record(9, 6.0f, 0.25f) + Record(10, 7.0f, 0.75f)));
        // position.x stands before each of the cuts, so the shortened record still delivers it.
        EXPECT_EQ(WorldAnimTable::Get(8)->m_Pos.x, 1.0f);
        EXPECT_EQ(WorldAnimTable::Get(8)->m_Rot.w, c.w);
        EXPECT_EQ(WorldAnimTable::Get(9)->m_Pos.x, 6.0f);
        EXPECT_EQ(WorldAnimTable::Get(9)->m_Rot.w, 0.25f);
        EXPECT_EQ(WorldAnimTable::Get(10)->m_Pos.x, 7.0f);
        EXPECT_FALSE(Printed("ERROR"));
    }
}

struct AnimVersionCase {
    const char* version;
    bool accepted;
};

TEST_F(WorldAnimTableTest, OnlyVersionOneIsAccepted) {
    const AnimVersionCase cases[] = {{"1.0", true}, {"1.00", true}, {"1", true}, {"1.01", false}, {"0.99", false},
                                 {"2.0", false}};
    for (const AnimVersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        WorldAnimTable::Reset();
        core().ClearConsoleLines();
        Load(File(c.version, 1, Record(3, 8.0f, 1.0f)));
        EXPECT_EQ(IsDefault(3), !c.accepted);
        EXPECT_EQ(Printed("ERROR: worldanims.txt is the wrong version for this code build"), !c.accepted);
        // The file must also be closed when the loader stops at the version.
        EXPECT_FALSE(PARSE_CloseFile());
    }
}

TEST_F(WorldAnimTableTest, MissingFileKeepsTheDefaults) {
    // No file has been written into the temporary folder, so the loader finds nothing to open.
    WorldAnimTable::Load();
    EXPECT_TRUE(Printed("ERROR: worldanims.txt was not found!"));
    EXPECT_TRUE(IsDefault(0));
}

// A count beyond the records would read zeros into entry 0; the loader stops.
TEST_F(WorldAnimTableTest, ACountBeyondTheRecordsStopsAtTheEnd) {
    // The count still fits a 32-bit int, whose largest value is 2147483647, so the end of the file
    // has to stop the loop.
    Load(File("1.0", 2000000000, Record(4, 1.0f, 1.0f)));
    EXPECT_TRUE(Printed("ends after 1 of 2000000000 world anims"));
    EXPECT_EQ(WorldAnimTable::Get(4)->m_Pos.x, 1.0f);
    EXPECT_TRUE(IsDefault(0));
}

TEST_F(WorldAnimTableTest, ReadsTheShippedSample) {
    const fs::path sample = fs::path(kntest::SourceData()) / "kestrane/attributes/worldanims.txt";
    std::error_code error;
    fs::create_directories(m_dir.path() / "kestrane/attributes", error);
    // The sample is copied because the loader looks below the working folder, which the fixture
    // has moved.
    ASSERT_TRUE(fs::copy_file(sample, m_dir.path() / "kestrane/attributes/worldanims.txt", error)) << error.message();
    WorldAnimTable::Load();
    EXPECT_FALSE(Printed("ERROR")) << (core().ConsoleLines().empty() ? "" : core().ConsoleLines().back());
    // Without this check, a load that read nothing and printed no error would pass.
    EXPECT_FALSE(IsDefault(0));
}

}  // namespace
