/*
 * Writes small affiliation files to a temporary folder, loads them into an AffiliationTable and
 * checks the records, the lookups and the console lines. Block makes one record and File puts the
 * version and the count in front, so a test can spoil one part and leave the rest valid. The
 * fixture holds one table, and a filled table ignores Load, so a test that loads again must call
 * Free first. Server builds also check the class values taken from Info lines; client builds check
 * that those lines are passed over.
 */
#include "common/affiliations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/parse.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_paths.h"

namespace {

// Expected both for another version and for a file that has no version line.
const char kVersionError[] =
    "ERROR: affiliation.txt is the wrong version for this code build! Please get the latest.";

// The paths are written with a leading slash, forward slashes and mixed case on purpose: the
// loader turns "/Photos/Delta" into "PHOTOS\DELTA" but leaves the name "Delta" as it is. The info
// text goes in unchanged, just before the closing brace.
std::string Block(int id, const std::string& name, const std::string& info = "") {
    return "KN_Affiliations\n{\n\tID " + std::to_string(id) + "\n\tName \"" + name +
           "\"\n\tModelName \"/Models/" + name + "\"\n\tSkinName \"skins/" + name + "\"\n\tFlag \"/Flags/" + name +
           ".dtx\"\n\tGroupPhoto \"/Photos/" + name + "\"\n" + info + "}\n";
}

// The count is written as given and not taken from the blocks, so a file can promise more or fewer
// records than it holds.
std::string File(int count, const std::string& blocks, const std::string& version = "1.5") {
    return "AFFILIATION_VERSION " + version + "\nNUM_KN_AFFILIATIONS " + std::to_string(count) + "\n" + blocks;
}

class AffiliationTableTest : public kntest::BoundEngineTest {
protected:
    void TearDown() override {
        // The call also closes a file that was left open, so one failing test does not disturb the
        // next.
        EXPECT_FALSE(PARSE_CloseFile()) << "the loader closes its file";
        kntest::BoundEngineTest::TearDown();
    }

    // Every call uses the same path, so two loads in one test differ only in their content.
    std::string Write(const std::string& content) {
        m_dir.Write("affiliation.txt", content);
        return (m_dir.path() / "affiliation.txt").string();
    }
    void Load(const std::string& content) { m_table.Load(Write(content).c_str()); }
    const std::vector<std::string>& Lines() { return core().ConsoleLines(); }

    kntest::TempDir m_dir;
    AffiliationTable m_table;
};

TEST_F(AffiliationTableTest, LoadsTheSampleFile) {
    m_table.Load((std::string(kntest::SourceData()) + "/kestrane/attributes/affiliation.txt").c_str());
    EXPECT_TRUE(Lines().empty());
    ASSERT_EQ(m_table.GetCount(), 10);

    const Affiliation* sas = m_table.FindByName("sas");
    ASSERT_NE(sas, nullptr);
    // Compares addresses: the lookup returns the table's own record, not a copy.
    EXPECT_EQ(sas, m_table.GetRecord(0));
    EXPECT_EQ(sas->id, 0);
    EXPECT_STREQ(sas->name, "SAS");
    EXPECT_STREQ(sas->modelFolder, "MODELS\\CHARACTERS\\SAS");
    EXPECT_STREQ(sas->skinFolder, "SKINS\\CHARACTERS\\SAS");
    EXPECT_STREQ(sas->flag, "INTERFACE\\FLAGS\\SAS.DTX");
    EXPECT_STREQ(sas->groupPhoto, "INTERFACE\\GROUPPHOTOS\\SAS");
    EXPECT_EQ(m_table.FindByName("VIP"), m_table.GetRecord(9));
    EXPECT_EQ(m_table.GetRecord(9)->id, 9);
#if defined(KN_SERVER_BUILD)
    // One value per class, in the table's class order. The field is checked in server builds only.
    const uint8_t spetsnaz[kAffiliationClassCount] = {0, 0, 1, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(m_table.GetRecord(3)->classValues, spetsnaz, sizeof(spetsnaz)), 0);
#endif
}

TEST_F(AffiliationTableTest, FindByName) {
    // The two names differ only in case, so the lookup sees them as equal and the lower index
    // wins.
    Load(File(2, Block(4, "Rebels") + Block(5, "REBELS")));
    EXPECT_EQ(m_table.FindByName("rEBELs"), m_table.GetRecord(0)) << "the first of equal names";
    // One letter short of a stored name: the whole name has to match.
    EXPECT_EQ(m_table.FindByName("Rebel"), nullptr);
    EXPECT_EQ(m_table.FindByName(""), nullptr);
    EXPECT_EQ(m_table.FindByName(nullptr), nullptr);
    EXPECT_EQ(m_table.GetRecord(-1), nullptr);
    // With two records the last index is 1, so 2 is the first one past the end.
    EXPECT_EQ(m_table.GetRecord(2), nullptr);

    m_table.Free();
    EXPECT_EQ(m_table.GetCount(), 0);
    EXPECT_EQ(m_table.FindByName("Rebels"), nullptr);
}

TEST_F(AffiliationTableTest, VersionAndCountDecideWhetherAnythingLoads) {
    struct Case {
        const char* name;
        std::string content;
        int count;
        const char* line;  // the one console line, or null
    };
    const std::string one = Block(1, "SAS");
    // "1.50" loads like "1.5", so the version is not compared letter by letter. A count of 0 is
    // valid and prints nothing, even though a block follows; 257 is the first count above the
    // limit.
    const Case cases[] = {
        {"1.5", File(1, one), 1, nullptr},
        {"1.50", File(1, one, "1.50"), 1, nullptr},
        {"1.4", File(1, one, "1.4"), 0, kVersionError},
        {"no version", "NUM_KN_AFFILIATIONS 1\n" + one, 0, kVersionError},
        {"count 0", File(0, one), 0, nullptr},
        {"count -1", File(-1, one), 0, "ERROR: affiliation.txt lists -1 affiliations; 0 to 256 are allowed!"},
        {"count 100000", File(100000, one), 0,
         "ERROR: affiliation.txt lists 100000 affiliations; 0 to 256 are allowed!"},
        {"count 257", File(257, one), 0, "ERROR: affiliation.txt lists 257 affiliations; 0 to 256 are allowed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearConsoleLines();
        // Needed between cases, because Load does nothing while the table still holds the records
        // of the case before.
        m_table.Free();
        Load(c.content);
        EXPECT_EQ(m_table.GetCount(), c.count);
        if (c.line) {
            ASSERT_EQ(Lines().size(), 1u);
            EXPECT_EQ(Lines()[0], c.line);
        } else {
            EXPECT_TRUE(Lines().empty());
        }
    }
}

TEST_F(AffiliationTableTest, MissingFileLeavesTheTableEmpty) {
    const std::string path = (m_dir.path() / "none.txt").string();
    m_table.Load(path.c_str());
    EXPECT_EQ(m_table.GetCount(), 0);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "ERROR: " + path + " was not found!");

    // With no engine bound there is no console for the error line, and Load must still return with
    // an empty table, for a null path as well.
    BindEngineInterfaces(nullptr);
    m_table.Load(path.c_str());  // nothing to print on
    m_table.Load(nullptr);
    EXPECT_EQ(m_table.GetCount(), 0);
}

TEST_F(AffiliationTableTest, LoadReadsTheFileOnce) {
    Load(File(1, Block(1, "SAS")));
    // The table is already filled, so this file is not read and "SAS" stays. Only the Free below
    // makes a later Load take effect.
    Load(File(1, Block(2, "Delta")));
    EXPECT_STREQ(m_table.GetRecord(0)->name, "SAS");

    m_table.Free();
    Load(File(1, Block(2, "Delta")));
    EXPECT_STREQ(m_table.GetRecord(0)->name, "Delta");
}

TEST_F(AffiliationTableTest, LongValuesAreCutAtTheirCapacity) {
    // Longer than any of the fields. Each keeps its capacity less one character, which is left for
    // the terminator.
    const std::string longText(300, 'a');
    Load(File(2, Block(1, longText) + Block(2, "After")));
    ASSERT_EQ(m_table.GetCount(), 2);
    const Affiliation* first = m_table.GetRecord(0);
    EXPECT_EQ(std::string(first->name), std::string(kAffiliationNameSize - 1, 'a'));
    EXPECT_EQ(std::strlen(first->modelFolder), size_t(kAffiliationFolderSize - 1));
    EXPECT_EQ(std::strlen(first->skinFolder), size_t(kAffiliationFolderSize - 1));
    EXPECT_EQ(std::strlen(first->flag), size_t(kAffiliationPictureSize - 1));
    EXPECT_EQ(std::strlen(first->groupPhoto), size_t(kAffiliationPictureSize - 1));
    EXPECT_EQ(m_table.GetRecord(1)->id, 2) << "the rest of the file still reads";
    EXPECT_STREQ(m_table.GetRecord(1)->name, "After");
}

TEST_F(AffiliationTableTest, RecordsMissingFromTheFileAreZero) {
    // The count line promises three records and one follows. The table still has three, and those
    // without a block stay zero.
    Load(File(3, Block(7, "Only")));
    ASSERT_EQ(m_table.GetCount(), 3);
    EXPECT_EQ(m_table.GetRecord(0)->id, 7);
    static const Affiliation zero{};
    // Compares every byte, so the record has to be zero throughout.
    EXPECT_EQ(std::memcmp(m_table.GetRecord(2), &zero, sizeof(zero)), 0);
    // The zero records have an empty name, which a plain comparison with "" would match.
    EXPECT_EQ(m_table.FindByName(""), nullptr) << "a team naming no affiliation finds none of them";
}

// A record short of a key, of a value at its block's end or of its last
// line's ';' leaves the records after it their own keys.
TEST_F(AffiliationTableTest, ARecordShortOfAKeyLeavesTheLaterRecordsInPlace) {
    // The part that four of the cases share; each adds the keys it wants and closes the block
    // itself.
    const std::string head = "KN_Affiliations\n{\n\tID 1\n\tName \"SAS\"\n\tModelName \"/Models/SAS\"\n";
    const struct {
        const char* name;
        std::string first;
    } cases[] = {
        {"no photo", head + "\tSkinName \"skins/SAS\"\n\tFlag \"/Flags/SAS.dtx\"\n}\n"},
        {"a photo without its path", head + "\tSkinName \"skins/SAS\"\n\tFlag \"/Flags/SAS.dtx\"\n\tGroupPhoto\n}\n"},
        {"no skin, flag or photo", head + "}\n"},
        {"an ID without its value", "KN_Affiliations\n{\n\tID\n}\n"},
        {"the last class line without ';'", Block(1, "SAS", "\tInfo VIP 1\n")},
        {"the last class line without its value", Block(1, "SAS", "\tInfo VIP\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_table.Free();
        // The short record comes first, so reading past its end would take keys from Delta and
        // show up in the checks on record 1.
        Load(File(3, c.first + Block(2, "Delta", "\tInfo MEDIC 5;\n") + Block(3, "GSG9")));
        ASSERT_EQ(m_table.GetCount(), 3);
        const Affiliation& delta = *m_table.GetRecord(1);
        EXPECT_EQ(delta.id, 2);
        EXPECT_STREQ(delta.name, "Delta");
        EXPECT_STREQ(delta.groupPhoto, "PHOTOS\\DELTA");
        EXPECT_STREQ(m_table.GetRecord(2)->name, "GSG9");
        // The photo is expected only where the first block has a quoted path after the key. Those
        // paths begin with "/Photos/", which the loader stores as "PHOTOS\", hence the 'P'.
        EXPECT_EQ(m_table.GetRecord(0)->groupPhoto[0], c.first.find("Photo \"") == std::string::npos ? '\0' : 'P');
#if defined(KN_SERVER_BUILD)
        EXPECT_EQ(delta.classValues[4], 5);
        // Index 4 is MEDIC: the 5 on Delta's Info line must not end up in the record before it.
        EXPECT_EQ(m_table.GetRecord(0)->classValues[4], 0);
#endif
    }
    EXPECT_TRUE(Lines().empty());
}

// Only the class name and the first number matter to the table; the values after them, up to the
// ';', are passed over.
const std::string kVipInfo = "\tInfo VIP 1 0 212 70 196 70 EC_BLUE 150 60 200 VAM_TYPEA 0;\n";
// A class that the server's loader does not know, which makes it stop.
const std::string kBadInfo = "\tInfo INTELOFFICER 1;\n";

#if defined(KN_SERVER_BUILD)
// The index counts from zero, so trouble in the second record is reported as team 1.
std::string AbortLine(int index) {
    return "ERROR: There is a CLIENT problem processing team " + std::to_string(index) +
           " in Affiliation.txt! Parse aborted!";
}

TEST_F(AffiliationTableTest, InfoLinesSetTheClassValues) {
    Load(File(2, Block(1, "SAS", "\tInfo MEDIC 3 0;\n" + kVipInfo + "\tInfo COMMANDO 300;\n") + Block(2, "Delta")));
    EXPECT_TRUE(Lines().empty());
    ASSERT_EQ(m_table.GetCount(), 2);
    // COMMANDO is index 0 and its 300 is stored as 300 - 256 = 44; MEDIC is index 4 and VIP index
    // 6.
    const uint8_t sas[kAffiliationClassCount] = {44, 0, 0, 0, 3, 0, 1};  // a value keeps its low byte
    EXPECT_EQ(std::memcmp(m_table.GetRecord(0)->classValues, sas, sizeof(sas)), 0);
    const uint8_t none[kAffiliationClassCount] = {};
    EXPECT_EQ(std::memcmp(m_table.GetRecord(1)->classValues, none, sizeof(none)), 0);
}

TEST_F(AffiliationTableTest, AnUnknownClassAbortsTheRestOfTheFile) {
    struct Case {
        const char* name;
        std::string blocks;
        int count;
        int team;
    };
    // Records finished before the bad line stay, and the one holding it is dropped with all that
    // follow: one record is left when the second is bad, none when the first is.
    const Case cases[] = {
        {"second record", Block(1, "SAS", kVipInfo) + Block(2, "Delta", kVipInfo + kBadInfo) + Block(3, "GSG9"), 1,
         1},
        {"first record", Block(1, "SAS", kBadInfo) + Block(2, "Delta"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearConsoleLines();
        m_table.Free();
        Load(File(3, c.blocks));
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0], AbortLine(c.team));
        EXPECT_EQ(m_table.GetCount(), c.count);
        EXPECT_EQ(m_table.FindByName("Delta"), nullptr);
        EXPECT_EQ(m_table.FindByName("GSG9"), nullptr);
        if (c.count > 0) {
            EXPECT_EQ(m_table.FindByName("SAS")->classValues[6], 1);
        }
    }
}
#else
TEST_F(AffiliationTableTest, TheClientBuildPassesOverInfoLines) {
    // The same INTELOFFICER line that stops a server build has no effect here, so both records
    // load.
    Load(File(2, Block(1, "SAS", kBadInfo + kVipInfo) + Block(2, "Delta")));
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(m_table.GetCount(), 2);
    EXPECT_STREQ(m_table.GetRecord(1)->name, "Delta");
}
#endif

}  // namespace
