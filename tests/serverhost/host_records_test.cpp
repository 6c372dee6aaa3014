// The reader of the game module's host texts.
#include <gtest/gtest.h>

#include <string>

#include "serverhost/host_records.h"

namespace {

// Records for ids 3 and 5, as two joins leave them.
HostRecords TwoJoined() {
    HostRecords records;
    // The type is a single byte, followed by one field per line. The line feed also ends the hex
    // escape, which would otherwise take in a following digit.
    ReadHostText("\x01\n3\n", 1.0, &records);
    ReadHostText("\x01\n5\n", 2.0, &records);
    // Cleared so that a test sees only the changes made by its own texts.
    records.playersChanged = false;
    return records;
}

TEST(HostTextReader, JoinsCreateFreshRecordsAndReplaceAnIdsRecord) {
    HostRecords records = TwoJoined();
    ASSERT_EQ(records.players.size(), 2u);
    const PlayerRecord& fresh = records.players.at(3);
    EXPECT_STREQ(fresh.name, "NEWPLAYER");
    EXPECT_EQ(fresh.team, 1073);
    EXPECT_EQ(fresh.specialty, 0);
    EXPECT_EQ(records.created, 2);

    // Gives record 3 other values first, so that the second join can be seen to reset them.
    ReadHostText("\x03\n3\nAlpha\n1074\n2359\n-1\n", 3.0, &records);
    ReadHostText("  \x01\n3\n", 9.0, &records);  // white space before the type
    EXPECT_STREQ(records.players.at(3).name, "NEWPLAYER");
    EXPECT_EQ(records.players.at(3).joinTime, 9.0);
    // Counts joins and not records: the third join replaced id 3, so two players remain but three
    // were created.
    EXPECT_EQ(records.created, 3);
    EXPECT_TRUE(records.playersChanged);
}

TEST(HostTextReader, LeavesRemoveTheRecordAndAnUnknownIdOnlyMarksTheChange) {
    HostRecords records = TwoJoined();
    // Id 9 was never joined, so nothing is removed, yet the change flag is still raised.
    ReadHostText("\x02\n9\n", 3.0, &records);
    EXPECT_EQ(records.players.size(), 2u);
    EXPECT_TRUE(records.playersChanged);
    ReadHostText("\x02\n3\n", 3.0, &records);
    EXPECT_EQ(records.players.count(3), 0u);
}

struct ListCase {
    const char* label;
    const char* text;
    // NEWPLAYER, with team 1073 and specialty 0, means the list left the record as its join made
    // it.
    const char* name3;      // record 3 afterwards
    int32_t team3, specialty3;
    const char* name5;      // record 5 afterwards
};

TEST(HostTextReader, PlayerListsApplyWholeEntriesOnly) {
    const std::string forty(40, 'n');
    // Held in a named string because the case table keeps only its c_str pointer, which must stay
    // good until the loop ends.
    const std::string list40 = "\x03\n3\n" + forty + "\n1074\n2360\n-1\n";
    // An entry is id, name, team and specialty, and takes effect only once all four are read. A -1
    // ends the list only where an id is due; in the specialty field it is a value, and there both
    // -1 and 8 are stored as 1073. Entries completed before a cut are kept. In the line feed case
    // the name reads as Al, so the team field gets pha, which is no number, and the entry is
    // dropped.
    const ListCase cases[] = {
        {"two entries", "\x03\n3\nAlpha\n1074\n2359\n5\nBravo\n1075\n2362\n-1\n", "Alpha", 1074, 2359, "Bravo"},
        {"begins with -1", "\x03\n-1\n3\nAlpha\n1\n2\n", "NEWPLAYER", 1073, 0, "NEWPLAYER"},
        {"specialty -1 is none", "\x03\n3\nAlpha\n1073\n-1\n-1\n", "Alpha", 1073, 1073, "NEWPLAYER"},
        {"specialty 8 is none", "\x03\n3\nAlpha\n1073\n8\n-1\n", "Alpha", 1073, 1073, "NEWPLAYER"},
        {"cut without -1", "\x03\n3\nAlpha\n1074\n2359\n5\nBra", "Alpha", 1074, 2359, "NEWPLAYER"},
        {"cut inside an entry", "\x03\n3\nAlpha\n1074\n", "NEWPLAYER", 1073, 0, "NEWPLAYER"},
        {"an unknown id ends it", "\x03\n4\nDelta\n1\n2\n3\nAlpha\n1074\n2359\n-1\n", "NEWPLAYER", 1073, 0, "NEWPLAYER"},
        {"a non-number ends it", "\x03\n3x\nAlpha\n1\n2\n-1\n", "NEWPLAYER", 1073, 0, "NEWPLAYER"},
        // A line feed inside a name shifts the fields: the entry is not whole.
        {"a name with a line feed", "\x03\n3\nAl\npha\n1074\n2359\n-1\n", "NEWPLAYER", 1073, 0, "NEWPLAYER"},
        {"a name of 40 characters keeps 30", list40.c_str(), "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 1074, 2360,
         "NEWPLAYER"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case, so no list can lean on what an earlier one stored.
        HostRecords records = TwoJoined();
        EXPECT_EQ(ReadHostText(c.text, 4.0, &records), HostTextResult::kNone);
        // Raised even by lists that applied nothing, such as the one that begins with -1.
        EXPECT_TRUE(records.playersChanged);
        EXPECT_EQ(records.players.size(), 2u);  // a list creates no record
        EXPECT_STREQ(records.players.at(3).name, c.name3);
        EXPECT_EQ(records.players.at(3).team, c.team3);
        EXPECT_EQ(records.players.at(3).specialty, c.specialty3);
        EXPECT_STREQ(records.players.at(5).name, c.name5);
    }
}

TEST(HostTextReader, ConsoleTextsQuitAndOtherTypes) {
    HostRecords records = TwoJoined();
    // Tests two limits at once: 1100 characters are cut to 1023, and whatever follows the first
    // line feed is ignored.
    const std::string long6 = "\x06" + std::string(1100, 'x') + "\nrest";
    ReadHostText(long6.c_str(), 0.0, &records);
    ReadHostText("\x06\nhello\nignored", 0.0, &records);
    ASSERT_EQ(records.console.size(), 2u);
    EXPECT_EQ(records.console[0], std::string(1023, 'x'));
    EXPECT_EQ(records.console[1], "hello");

    // These texts must leave the records and the flag alone. The one starting with 9 begins with
    // the digit character, not with a byte of that value, and the last two hold no type at all.
    for (const char* text : {"\x04\n1\n", "\x05\n", "\x08\n3\n", "9\n3\n", "", "   "}) {
        HostRecords before = TwoJoined();
        EXPECT_EQ(ReadHostText(text, 0.0, &before), HostTextResult::kNone) << text;
        EXPECT_EQ(before.players.size(), 2u);
        EXPECT_FALSE(before.playersChanged);
        EXPECT_TRUE(before.console.empty());
    }
    // A null text is accepted and does nothing.
    EXPECT_EQ(ReadHostText(nullptr, 0.0, &records), HostTextResult::kNone);
    EXPECT_EQ(ReadHostText("\x07\n", 0.0, &records), HostTextResult::kQuit);
}

TEST(HostTextReader, TheConsoleQueueKeepsItsNewestLines) {
    HostRecords records;
    // Five lines over the limit push out 0 to 4, so 5 is now the oldest, and the drop counter must
    // show the same five.
    for (size_t i = 0; i < kMaxQueuedConsoleLines + 5; ++i) records.QueueConsoleLine(std::to_string(i));
    EXPECT_EQ(records.console.size(), kMaxQueuedConsoleLines);
    EXPECT_EQ(records.console.front(), "5");
    EXPECT_EQ(records.droppedConsoleLines, 5u);
}

}  // namespace
