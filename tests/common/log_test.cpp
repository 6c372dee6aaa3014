/*
 * Exercises Log with a temporary folder, a fixed clock and an engine core that records console
 * lines, reported errors and sent messages. The fixtures build on each other: LogTest prepares
 * folder and clock, LogEventTest adds an open log and three characters, and in server builds
 * GameEventMessageTest gives those characters clients. The effect of a call is read back from the
 * log file, the console, the error list or the message list. A log picks its file number when it
 * is opened, so files meant to influence the number must be in the folder before Open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "platform/os/os_clock.h"
#include "tests/support/engine_fixture.h"

namespace {

// kDate and kStamp spell out the moment that LogTest::SetUp puts into the clock, so the three have
// to be changed together.
constexpr const char* kDate = "20021231";
constexpr const char* kStamp = "L 12/31/2002 - 23:59:58: ";

// A character that can be built directly from the values the log uses. The team picks the text in
// angle brackets, the player index goes into messages as one byte, and the specialty gives the
// role name. In server builds the client stays null until a test sets it, and such a character
// counts as an AI.
class EventCharacter : public CharacterBase {
public:
    EventCharacter(const char* name, int32_t team, int32_t index, int32_t specialty = 8) {
        std::snprintf(m_Name, sizeof(m_Name), "%s", name);
        m_Team = team;
        m_PlayerIndex = index;
        m_Specialty = specialty;
    }
#if defined(KN_SERVER_BUILD)
    ClientHandle GetClient() const override { return client; }
    ClientHandle client = nullptr;
#endif
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        clock.time = {2002, 12, 31, 23, 59, 58};
        // The installed clock is a member of this fixture. TearDown has to put the previous one
        // back, or the os layer would keep pointing at a destroyed object.
        previousClock = os::SetClock(&clock);
        // Log does not create its folder: UnwritableFolderIsReportedAndTheConsoleStillShowsLines
        // depends on a missing one staying missing.
        std::filesystem::create_directories(dir.path() / "logs");
    }
    void TearDown() override {
        os::SetClock(previousClock);
        BoundEngineTest::TearDown();
    }

    std::string Root() const { return (dir.path() / "logs").string(); }
    static std::string DayFile(const std::string& number) { return std::string(kDate) + "-" + number + ".log"; }
    std::vector<std::string> FileLines(const std::string& name) const { return SplitLines(dir.Read("logs/" + name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path() / "logs" / name); }

    // The lines an open log wrote after "Log file started", without their time stamp.
    std::vector<std::string> EventLines(const Log& log) const {
        // The path is asked of the log, so after a second Open only the lines of the newer file
        // are returned. The log is usually still open here, which means that a line must have
        // reached the file by the time the logging call returns.
        std::vector<std::string> lines = SplitLines(ReadFile(log.GetFullPath()));
        std::vector<std::string> events;
        for (size_t i = 1; i < lines.size(); ++i) {
            // rfind from position 0 can match only at the start of the line, so this is a prefix
            // test. The 25 characters of the stamp are then cut off.
            EXPECT_EQ(lines[i].rfind(kStamp, 0), 0u) << lines[i];
            events.push_back(lines[i].substr(std::strlen(kStamp)));
        }
        return events;
    }

    std::vector<std::string> ErrorTexts() {
        std::vector<std::string> texts;
        for (const standin::ReportedError& error : core().Errors()) texts.push_back(error.text);
        return texts;
    }

    kntest::TempDir dir;
    os::FixedClock clock;
    os::Clock* previousClock = nullptr;
};

// --- Files and lines -------------------------------------------------------

TEST_F(LogTest, NumbersTheNextFileOfTheDayAfterTheLargest) {
    // The rule behind the cases is the largest number found for the day plus one, written with
    // four digits. Gaps are not filled, so 0001 and 0007 lead to 0008. A name with two numbers
    // counts by the last one, giving 0003 + 1 = 0004 and not 0043. After 9999 the sum 10000 keeps
    // its last four digits.
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::string expected;
    };
    const Case cases[] = {
        {"first of the day", {}, "0001"},
        {"after 0001 and 0007", {DayFile("0001"), DayFile("0007")}, "0008"},
        {"other days do not count", {"20021230-0005.log", "20030101-0009.log"}, "0001"},
        {"a part that is no number counts 0", {DayFile("abc")}, "0001"},
        {"the number after the last hyphen", {std::string(kDate) + "-0042-0003.log"}, "0004"},
        {"9999 wraps to 0000", {DayFile("9999")}, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, because the file opened by the previous case would
        // otherwise raise the next number.
        std::filesystem::remove_all(dir.path() / "logs");
        std::filesystem::create_directories(dir.path() / "logs");
        for (const std::string& name : c.existing) dir.Write("logs/" + name, "old\n");

        Log log(Root().c_str());
        log.Open();
        EXPECT_EQ(log.GetFullPath(), Root() + "/" + DayFile(c.expected));
        EXPECT_TRUE(Exists(DayFile(c.expected)));
        log.Close();
    }
    EXPECT_TRUE(core().Errors().empty());
}

TEST_F(LogTest, AfterTheWrapAnExisting0000KeepsItsLines) {
    // With 9999 as the largest number the log comes back to 0000, a file that already exists. It
    // must be opened for appending, or the earlier line would be lost.
    dir.Write("logs/" + DayFile("9999"), "newest\n");
    dir.Write("logs/" + DayFile("0000"), "L 12/31/2002 - 00:00:01: earlier\n");

    Log log(Root().c_str());
    log.Open();

    const std::vector<std::string> lines = FileLines(DayFile("0000"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "L 12/31/2002 - 00:00:01: earlier");
    EXPECT_EQ(lines[1], std::string(kStamp) + "Log file started");
}

TEST_F(LogTest, WritesStampedLinesToTheFileAndTheConsole) {
    Log log(Root().c_str());
    log.Open();
    // The caller supplies the newline. The console records keep it, while FileLines splits the
    // file at it, so the two expectations differ by that character.
    log.Print("%s %d\n", "value", 7);
    log.Close();

    const std::vector<std::string> expected = {
        std::string(kStamp) + "Log file started",
        std::string(kStamp) + "value 7",
        std::string(kStamp) + "Log file closed",
    };
    EXPECT_EQ(FileLines(DayFile("0001")), expected);
    ASSERT_EQ(core().ConsoleLines().size(), 3u);
    EXPECT_EQ(core().ConsoleLines()[1], std::string(kStamp) + "value 7\n");
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogTest, ClosedLogWritesAndPrintsNothing) {
    Log log(Root().c_str());
    // Text printed before Open is dropped, not kept for later: the file ends up with just its
    // start and close lines. The second Close finds nothing open and adds no line either.
    log.Print("before open\n");
    log.Open();
    log.Close();
    // Opening and closing print to the console too, so those lines are cleared before checking
    // that a closed log stays silent.
    core().ClearConsoleLines();
    log.Print("after close\n");
    log.Close();

    EXPECT_EQ(FileLines(DayFile("0001")).size(), 2u);
    EXPECT_TRUE(core().ConsoleLines().empty());
}

TEST_F(LogTest, OpeningTwiceClosesTheFirstFileAndStartsASecond) {
    Log log(Root().c_str());
    log.Open();
    // The first file exists by now, so the second Open moves on to 0002. It must first finish 0001
    // with its closing line and report the log that was left open.
    log.Open();

    EXPECT_EQ(FileLines(DayFile("0001")).back(), std::string(kStamp) + "Log file closed");
    EXPECT_EQ(FileLines(DayFile("0002")), std::vector<std::string>{std::string(kStamp) + "Log file started"});
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "Log::Open: Previous log was left open, closing\n");
    EXPECT_EQ(core().Errors()[0].file, "common/log");
}

TEST_F(LogTest, DestroyingAnOpenLogClosesIt) {
    {
        Log log(Root().c_str());
        log.Open();
    }
    EXPECT_EQ(FileLines(DayFile("0001")).back(), std::string(kStamp) + "Log file closed");
}

TEST_F(LogTest, WithoutLocalTimeDateAndTimeAreZero) {
    // Without a valid time both the file name and the stamp fall back to zeros, and numbering
    // still works on the zero date. One error is reported, from building the file name; the stamp
    // of the first line adds none.
    clock.valid = false;
    Log log(Root().c_str());
    log.Open();

    EXPECT_EQ(log.GetFullPath(), Root() + "/00000000-0001.log");
    EXPECT_EQ(FileLines("00000000-0001.log"),
              std::vector<std::string>{"L 00/00/0000 - 00:00:00: Log file started"});
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Log::GenerateFilePrefix: System time out of range\n"});
}

TEST_F(LogTest, UnwritableFolderIsReportedAndTheConsoleStillShowsLines) {
    // This folder is never created. Open reports its own failure, then the start line reports a
    // second one when it is appended. The log still counts as open, so its lines go on reaching
    // the console.
    const std::string root = (dir.path() / "missing").string();
    Log log(root.c_str());
    log.Open();

    EXPECT_TRUE(log.IsOpen());
    const std::string path = root + "/" + DayFile("0001");
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{
                                 "Log::Open: Couldn't open \"" + path + "\" for writing\n",
                                 "Log::Print: Couldn't open \"" + path + "\" for appending\n",
                             }));
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{std::string(kStamp) + "Log file started\n"});
}

// A full disk takes each line without a word from the file system until the
// file is closed; every lost line is reported, and the console still shows it.
TEST_F(LogTest, LinesLostToAFullDiskAreReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full accepts an open but refuses the data with a "no space left" error. The link
    // carries the name the log will pick: the expected path ends in 0001, so the number search
    // must pass over the link and not move on to 0002.
    std::filesystem::create_symlink("/dev/full", dir.path() / "logs" / DayFile("0001"));
    Log log(Root().c_str());
    log.Open();
    log.Print("%s", "one\n");

    const std::string lost = "Log::Print: Couldn't write to \"" + Root() + "/" + DayFile("0001") + "\"\n";
    // One error for the start line and one for the printed line. A failed write must not close the
    // log or silence the ones after it.
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{lost, lost}));
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{std::string(kStamp) + "Log file started\n",
                                                               std::string(kStamp) + "one\n"}));
}

TEST_F(LogTest, OverlongRootsAreCutAndReported) {
    // 600 characters exceed the 511 that fit, so the cut root already fills the whole path. The
    // search filter and the full path built from it are therefore cut as well, each with its own
    // report, in the order in which Open needs them.
    const std::string root = Root() + "/" + std::string(600, 'r');
    Log log(root.c_str());
    EXPECT_EQ(std::strlen(log.GetRoot()), 511u);
    log.Open();

    const std::vector<std::string> errors = ErrorTexts();
    // ASSERT, since the next lines index the first three entries. More may follow, because a path
    // of this length may not open.
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("Log::Log: Root path truncated to \"", 0), 0u);
    EXPECT_EQ(errors[1].rfind("Log::GenerateFileSuffix: Search filter truncated to \"", 0), 0u);
    EXPECT_EQ(errors[2].rfind("Log::GenerateFullPath: Full path truncated to \"", 0), 0u);
    EXPECT_EQ(std::strlen(log.GetFullPath()), 511u);
}

// --- Game-event lines ------------------------------------------------------

class LogEventTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        log.Open();
    }

    // A log call and the line it writes.
    struct LineCase {
        std::function<void(Log&)> call;
        std::string line;
    };
    // The calls, in order, write exactly their lines.
    void ExpectLines(const std::vector<LineCase>& cases) {
        std::vector<std::string> expected;
        for (const LineCase& c : cases) {
            c.call(log);
            expected.push_back(c.line);
        }
        EXPECT_EQ(EventLines(log), expected);
    }

    // This initializer runs before SetUp. It can use Root because dir belongs to the base class
    // and is already constructed; opening waits for SetUp, which creates the logs folder first.
    Log log{Root().c_str()};
    // Different teams, indexes and specialties keep the characters apart in lines and payloads, so
    // swapped arguments show up at once: the indexes are 3, 7 and 12.
    EventCharacter alpha{"Alpha", 0, 3, 4};
    EventCharacter bravo{"Bravo", 1, 7, 1};
    EventCharacter charlie{"Charlie", 2, 12, 6};
};

TEST_F(LogEventTest, EachOperationWritesItsLine) {
    // The code given to a call picks the sentence, the operation picks which arguments go into it.
    // Some entries show special cases: the rescue line alone accepts a null character, weapon 255
    // has no name and is written as "Unknown", a name change shows the old name with the team of
    // the character, and a ban of 0 minutes is permanent.
    ExpectLines({
        {[](Log& l) { l.LogTextEvent(0, "worlds/dam"); }, "Loading map \"worlds/dam\""},
        {[](Log& l) { l.LogTextEvent(7, "hello"); }, "Server say \"hello\""},
        {[](Log& l) { l.LogTextEvent(43, "Blue"); }, "Team \"Blue\" wins"},
        {[&](Log& l) { l.LogPlayerEvent(4, &alpha); }, "\"Alpha<CT>\" entered the game"},
        {[&](Log& l) { l.LogPlayerEvent(9, &bravo); }, "\"Bravo<TERRORIST>\" changed role to \"recon\""},
        {[&](Log& l) { l.LogPlayerEvent(36, &charlie); }, "\"Charlie<VIP>\" rescued the rescue item"},
        {[](Log& l) { l.LogPlayerEvent(36, nullptr); }, "\"Unknown<CT>\" rescued the rescue item"},
        {[&](Log& l) { l.LogPlayerEvent(48, &alpha); },
         "\"Alpha<CT>\" has been kicked for client and server time out of sync"},
        {[&](Log& l) { l.LogPlayerTextEvent(6, &alpha, "camping"); }, "\"Alpha<CT>\" kicked, \"camping\""},
        {[&](Log& l) { l.LogPlayerTextEvent(10, &bravo, "OldName"); },
         "\"OldName<TERRORIST>\" changed name to \"Bravo\""},
        {[&](Log& l) { l.LogPlayerTextEvent(41, &alpha, "go"); }, "\"Alpha<CT>\" teamsay \"go\""},
        {[&](Log& l) { l.LogCashEvent(39, &alpha, 700); }, "\"Alpha<CT>\" sub cash $700"},
        {[&](Log& l) { l.LogReviveEvent(14, &alpha, &bravo); }, "\"Alpha<CT>\" revived \"Bravo<TERRORIST>\""},
        {[&](Log& l) { l.LogKillEvent(12, &alpha, &bravo, 255); },
         "\"Alpha<CT>\" teamkilled \"Bravo<TERRORIST>\" with \"Unknown\" (255)"},
        {[&](Log& l) { l.LogKillAssistEvent(18, &alpha, &bravo, &charlie); },
         "\"Alpha<CT>\" recon-ided for \"Bravo<TERRORIST>\" on killing \"Charlie<VIP>\""},
        {[&](Log& l) { l.LogHealEvent(16, &alpha, &alpha, 12.5f); }, "\"Alpha<CT>\" healed \"Alpha<CT>\" for 12.500000"},
        {[](Log& l) { l.LogTeamCashEvent(45, "Red", 3000); }, "Team \"Red\" receiving cash 3000"},
#if defined(KN_SERVER_BUILD)
        {[](Log& l) { l.LogShutdownEvent(46); }, "Server Shutdown"},
        {[&](Log& l) { l.LogBanEvent(47, &alpha, "10.0.0.2", 0); }, "\"Alpha<10.0.0.2>\" banned permanently"},
        {[&](Log& l) { l.LogBanEvent(47, &alpha, "10.0.0.2", 30); }, "\"Alpha<10.0.0.2>\" banned for 30 minutes"},
#endif
    });
}

TEST_F(LogEventTest, TeamTextsFollowTheTeamId) {
    // The ids -2 and 0 to 2 have a text. Others, here -1 and 7, leave the angle brackets empty
    // instead of dropping the line.
    const std::pair<int32_t, const char*> teams[] = {{-2, "NOTEAMBOT"}, {-1, ""}, {0, "CT"},
                                                     {1, "TERRORIST"},  {2, "VIP"}, {7, ""}};
    std::vector<std::string> expected;
    for (const auto& [team, text] : teams) {
        EventCharacter member("M", team, 0);
        log.LogPlayerEvent(19, &member);
        expected.push_back(std::string("\"M<") + text + ">\" committed suicide");
    }
    EXPECT_EQ(EventLines(log), expected);
}

TEST_F(LogEventTest, CodesAnOperationDoesNotHandleWriteAndSendNothing) {
#if defined(KN_SERVER_BUILD)
    // The characters get a client so that a message sent by mistake would be recorded. Without one
    // the check at the end would pass for the wrong reason.
    ClientHandle client = engine.AddClient(1, "Alpha");
    alpha.client = client;
    bravo.client = client;
    charlie.client = client;
#endif
    // Most codes here are valid for another operation: 43 is a team win for LogTextEvent but means
    // nothing to LogTeamCashEvent, and 46 and 47 are swapped between shutdown and ban. An
    // operation must therefore check the code itself before it writes or sends.
    const std::function<void(Log&)> calls[] = {
        [](Log& l) { l.LogTextEvent(4, "x"); },
        [](Log& l) { l.LogTextEvent(-1, "x"); },
        [&](Log& l) { l.LogPlayerEvent(7, &alpha); },
        [&](Log& l) { l.LogPlayerEvent(49, &alpha); },
        [&](Log& l) { l.LogPlayerTextEvent(21, &alpha, "x"); },
        [&](Log& l) { l.LogCashEvent(40, &alpha, 1); },
        [&](Log& l) { l.LogReviveEvent(15, &alpha, &bravo); },
        [&](Log& l) { l.LogKillEvent(13, &alpha, &bravo, 1); },
        [&](Log& l) { l.LogKillAssistEvent(11, &alpha, &bravo, &charlie); },
        [&](Log& l) { l.LogHealEvent(14, &alpha, &bravo, 1.0f); },
        [](Log& l) { l.LogTeamCashEvent(43, "Red", 1); },
#if defined(KN_SERVER_BUILD)
        [](Log& l) { l.LogShutdownEvent(47); },
        [&](Log& l) { l.LogBanEvent(46, &alpha, "a", 0); },
#endif
    };
    for (const auto& call : calls) call(log);
    EXPECT_TRUE(EventLines(log).empty());
#if defined(KN_SERVER_BUILD)
    EXPECT_TRUE(core().SentMessages().empty());
#endif
}

TEST_F(LogEventTest, NamesAndTextsCannotForgeLinesOrFormats) {
    // The carriage return and the newline each become a space, which is why two spaces follow the
    // x. The percent signs come out unchanged, so the text is passed on as data and never used as
    // a format.
    EventCharacter forger("x\r\nL 12/31/2002", 0, 1);
    log.LogPlayerTextEvent(40, &forger, "%s%n%d\n\"admin<CT>\" say \"hi\"");

    const std::vector<std::string> lines = EventLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\"x  L 12/31/2002<CT>\" say \"%s%n%d 'admin<CT>' say 'hi'\"");
    EXPECT_EQ(core().ConsoleLines().back(), std::string(kStamp) + lines[0] + "\n");
}

// The line's own double quotes are the only ones: a name or text given with
// double quotes writes them as single ones, so it cannot close its quotes and
// read as more of the line (another event, another player's line).
TEST_F(LogEventTest, NamesAndTextsCannotCloseTheirQuotes) {
    EventCharacter forger("A<CT>\" killed \"B", 0, 1);
    ExpectLines({
        {[&](Log& l) { l.LogPlayerEvent(19, &forger); }, "\"A<CT>' killed 'B<CT>\" committed suicide"},
        {[&](Log& l) { l.LogKillEvent(11, &bravo, &forger, 255); },
         "\"Bravo<TERRORIST>\" killed \"A<CT>' killed 'B<CT>\" with \"Unknown\" (255)"},
        {[&](Log& l) { l.LogPlayerTextEvent(40, &alpha, "x<CT>\" killed \"B<CT>\" with \"knife\" (70)"); },
         "\"Alpha<CT>\" say \"x<CT>' killed 'B<CT>' with 'knife' (70)\""},
        {[&](Log& l) { l.LogPlayerTextEvent(10, &alpha, "Old\" say \"hi"); },
         "\"Old' say 'hi<CT>\" changed name to \"Alpha\""},
        {[](Log& l) { l.LogTextEvent(2, "Eve\" disconnected"); }, "\"Eve' disconnected\" connected"},
        {[](Log& l) { l.LogTeamCashEvent(45, "Red\" wins", 10); }, "Team \"Red' wins\" receiving cash 10"},
#if defined(KN_SERVER_BUILD)
        {[&](Log& l) { l.LogBanEvent(47, &forger, "a\"b", 0); }, "\"A<CT>' killed 'B<a'b>\" banned permanently"},
#endif
    });
}

// A cut line keeps its end, so the next event still starts a line of its own,
// and a text cut inside its quotes has them closed, so the line still reads
// as its event with the text shortened.
TEST_F(LogEventTest, OverlongTextsAreCutWithinTheirLine) {
    // The text of a line, without its stamp, holds 511 characters including the newline, which
    // leaves 510. The opening part up to the quote before the chat takes 17, so 492 of the 600
    // letters fit in the first 509, and the last place goes to the closing quote.
    const std::string chat(600, 'a');
    const std::string kept = "\"Alpha<CT>\" say \"" + chat;
    log.LogPlayerTextEvent(40, &alpha, chat.c_str());
    const std::string cut = core().ConsoleLines().back();
    log.LogPlayerEvent(19, &alpha);
    // The cut falls just after an opening quote, which goes.
    const std::string first(506, 'c');
    log.Print("\"%s\" \"%s\"\n", first.c_str(), "second");
    // This text has no newline to preserve and no quotes to close, so all 511 characters are kept.
    log.Print("%s", std::string(600, 'b').c_str());

    const std::string said = kept.substr(0, 509) + "\"";
    EXPECT_EQ(EventLines(log),
              (std::vector<std::string>{said, "\"Alpha<CT>\" committed suicide", "\"" + first + "\" ",
                                        std::string(511, 'b')}));
    EXPECT_EQ(cut, std::string(kStamp) + said + "\n");
}

TEST_F(LogEventTest, NullCharactersWriteNothingExceptTheUnknownRescuer) {
    // Only the rescue event, code 36, has a line for a null character. Elsewhere one missing
    // character is enough to drop the whole line, even if the other one is valid.
    log.LogPlayerEvent(30, nullptr);
    log.LogPlayerTextEvent(40, nullptr, "x");
    log.LogKillEvent(11, &alpha, nullptr, 3);
    log.LogHealEvent(15, nullptr, &alpha, 1.0f);
    EXPECT_TRUE(EventLines(log).empty());
}

// --- MID_GAME_EVENT --------------------------------------------------------

#if defined(KN_SERVER_BUILD)

class GameEventMessageTest : public LogEventTest {
protected:
    void SetUp() override {
        LogEventTest::SetUp();
        // The clients are added after the base SetUp has prepared the engine, and each is kept
        // twice: in the character for Log to find and in the fixture for the expectations.
        alpha.client = clientA = engine.AddClient(1, "Alpha");
        bravo.client = clientB = engine.AddClient(2, "Bravo");
        charlie.client = clientC = engine.AddClient(3, "Charlie");
    }

    // The recorded MID_GAME_EVENTs: receiver and payload.
    std::vector<std::pair<ClientHandle, std::vector<uint8_t>>> Received() {
        std::vector<std::pair<ClientHandle, std::vector<uint8_t>>> sent;
        for (const standin::SentMessage& m : core().SentMessages()) {
            EXPECT_EQ(m.id, MID_GAME_EVENT);
            EXPECT_EQ(m.flags, 1u);
            sent.push_back({m.client, m.bytes});
        }
        return sent;
    }

    ClientHandle clientA = nullptr;
    ClientHandle clientB = nullptr;
    ClientHandle clientC = nullptr;
};

// Gives the bytes of a float lowest first, as they stand in the payload. For 25.0f the bits are
// 0x41C80000, so the result is 00, 00, C8, 41.
std::vector<uint8_t> FloatBytes(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

TEST_F(GameEventMessageTest, IndexEventsGoToEachPlayersClientInOrder) {
    log.LogReviveEvent(14, &alpha, &bravo);
    // The payload is the code, the index of the healer, the index of the healed and the four bytes
    // of the amount, seven bytes in all.
    std::vector<uint8_t> heal = {15, 3, 7};
    for (uint8_t b : FloatBytes(25.0f)) heal.push_back(b);
    log.LogHealEvent(15, &alpha, &bravo, 25.0f);
    log.LogKillAssistEvent(17, &alpha, &bravo, &charlie);
    log.LogPlayerEvent(20, &charlie);
    log.LogPlayerEvent(33, &bravo);
    // Healing oneself is one event for one client.
    std::vector<uint8_t> self = {16, 3, 3};
    for (uint8_t b : FloatBytes(5.0f)) self.push_back(b);
    log.LogHealEvent(16, &alpha, &alpha, 5.0f);

    using Sent = std::vector<std::pair<ClientHandle, std::vector<uint8_t>>>;
    const Sent expected = {
        {clientA, {14, 3, 7}},     {clientB, {14, 3, 7}},    {clientA, heal},  {clientB, heal},
        {clientA, {17, 3, 7, 12}}, {clientB, {17, 3, 7, 12}}, {clientC, {17, 3, 7, 12}},
        {clientC, {20, 12}},       {clientB, {33, 7}},        {clientA, self},
    };
    EXPECT_EQ(Received(), expected);
}

TEST_F(GameEventMessageTest, TextEventsCarryTheirText) {
    log.LogPlayerTextEvent(42, &bravo, "IDS_OBJ_BOMB");
    // Code 20 is shared by two operations. Sent through LogPlayerEvent it is just the code and the
    // index; here the text follows them.
    log.LogPlayerTextEvent(20, &alpha, "twice");
    log.LogTextEvent(44, "Red");
    // The amount travels in 16 bits. 70000 is held at 65535, where wrapping would have given 70000
    // - 65536 = 4464.
    log.LogTeamCashEvent(45, "Blue", 70000);

    const auto& sent = core().SentMessages();
    ASSERT_EQ(sent.size(), 4u);
    struct Expect {
        ClientHandle client;
        uint8_t code;
        int index;  // -1: none
        const char* text;
        int word;   // -1: none
    };
    // Player events go to one client and carry an index. The team events, 44 and 45, are sent with
    // a null client and go straight from the code to the text.
    const Expect expected[] = {
        {clientB, 42, 7, "IDS_OBJ_BOMB", -1},
        {clientA, 20, 3, "twice", -1},
        {nullptr, 44, -1, "Red", -1},
        {nullptr, 45, -1, "Blue", 65535},  // held at the top of its word, not wrapped
    };
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].client, expected[i].client);
        // The fields must be read in the order they were written. AtEnd and Overrun then show that
        // the payload holds neither more nor less than these fields.
        standin::MessageDecoder decode(core(), sent[i]);
        EXPECT_EQ(decode.Byte(), expected[i].code);
        if (expected[i].index >= 0) {
            EXPECT_EQ(decode.Byte(), expected[i].index);
        }
        EXPECT_EQ(decode.String(), expected[i].text);
        if (expected[i].word >= 0) {
            EXPECT_EQ(decode.Word(), expected[i].word);
        }
        EXPECT_TRUE(decode.AtEnd());
        EXPECT_FALSE(decode.Overrun());
    }
    // No engine string may be left over once the messages are out, so each one made for a text has
    // to be released.
    EXPECT_EQ(core().LiveStringCount(), 0u);
}

TEST_F(GameEventMessageTest, AiCharactersAndLogOnlyCodesGetNothing) {
    // The bot's client is never set, so it stays null and events about it have no receiver.
    EventCharacter bot("Bot", 1, 25);
    log.LogPlayerEvent(22, &bot);
    log.LogPlayerTextEvent(42, &bot, "x");
    log.LogPlayerEvent(36, nullptr);
    // The codes from here to the end of the block concern characters with clients, or none at all,
    // and are written to the log without a message.
    log.LogPlayerEvent(19, &alpha);
    log.LogPlayerTextEvent(40, &alpha, "chat");
    log.LogKillAssistEvent(13, &alpha, &bravo, &charlie);
    log.LogCashEvent(37, &alpha, 800);
    log.LogTextEvent(7, "say");
    EXPECT_TRUE(core().SentMessages().empty());

    // A revive of an AI still tells the human reviver.
    log.LogReviveEvent(14, &alpha, &bot);
    using Sent = std::vector<std::pair<ClientHandle, std::vector<uint8_t>>>;
    EXPECT_EQ(Received(), (Sent{{clientA, {14, 3, 25}}}));
}

TEST_F(GameEventMessageTest, MessagesDoNotDependOnTheLogButOnTheEngine) {
    // Writing the line and sending the message are separate steps. A closed log skips the first
    // and must still do the second.
    log.Close();
    log.LogPlayerEvent(21, &alpha);
    EXPECT_EQ(core().SentMessages().size(), 1u);

    core().ClearSentMessages();
    log.Open();
    // Now the other way round: the engine refuses to create messages, and the lines must be
    // written all the same. The failed sends must not leave a message behind either.
    core().SetCreateMessageFails(true);
    log.LogPlayerEvent(21, &alpha);
    log.LogTextEvent(43, "Red");
    EXPECT_TRUE(core().SentMessages().empty());
    // The first touch event is not among the lines, as the log was closed when it happened.
    // Reopening also started a new file, and that is the one EventLines reads.
    EXPECT_EQ(EventLines(log), (std::vector<std::string>{"\"Alpha<CT>\" touched a hostage", "Team \"Red\" wins"}));
}

#endif

}  // namespace
