/*
 * Checks that binding an engine publishes its interfaces through global pointers and, in a client
 * build, how errors and failed assertions are reported. LogEngineError sends its two texts to
 * error.log, the debug output and the console; level 2 is a warning here, while levels 0, 1 and 7
 * also quit the engine and set g_bErrorShown. AssertionHandler reads that flag, so an earlier
 * fatal error changes what a full-screen assertion does. The flag and the log folder are global,
 * which is why the fixture resets them around each test.
 */
#include "common/engine_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/engine_fixture.h"
#include "tests/support/recording_os.h"

namespace {

TEST(EngineBinding, CopiesTheSubInterfacesOfTheEngine) {
    kntest::StandinEngine engine;
    BindEngineInterfaces(&engine);
    EXPECT_EQ(g_pEngine, &engine);
    EXPECT_EQ(g_pEngineMath, engine.Math());
    EXPECT_EQ(g_pEngineCommon, engine.Common());
    EXPECT_EQ(g_pEnginePhysics, engine.Physics());
    EXPECT_EQ(g_pEngineModel, engine.Model());
    // Two null pointers would also compare equal, so this shows that the engine really supplied an
    // interface.
    EXPECT_NE(g_pEngineMath, nullptr);
#if defined(KN_CLIENT_BUILD)
    EXPECT_EQ(g_pEngineTexture, engine.Texture());
    EXPECT_EQ(g_pEngineDraw, engine.Draw());
    EXPECT_EQ(g_pEngineCursor, engine.Cursor());
#endif
    // The engine is a local object, so it is unbound before it goes out of scope; the global
    // pointer would otherwise refer to a destroyed object.
    BindEngineInterfaces(nullptr);
}

#if defined(KN_CLIENT_BUILD)

class ErrorReportingTest : public kntest::BoundEngineTest {
protected:
    // The log goes to a temporary folder, and the flag starts out false whatever an earlier test
    // left in it.
    void SetUp() override {
        BoundEngineTest::SetUp();
        SetErrorLogFolder(dir.path().c_str());
        g_bErrorShown = false;
    }
    void TearDown() override {
        SetErrorLogFolder(nullptr);
        g_bErrorShown = false;
        BoundEngineTest::TearDown();
    }

    // Joins the console lines without a separator, so a report is found as one text however it was
    // split: "first" and "second" are searched as "firstsecond".
    std::string ConsoleText() {
        std::string all;
        for (const std::string& line : core().ConsoleLines()) all += line;
        return all;
    }

    kntest::TempDir dir;
    kntest::RecordingOs os;
};

TEST_F(ErrorReportingTest, InstallEmptiesTheLogAndHandsOverBothCallbacks) {
    // Old content is needed here to tell a log that was emptied from one that was merely created.
    dir.Write("error.log", "left over from the last run\n");
    InstallErrorHandlers();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "error.log"));
    EXPECT_EQ(dir.Read("error.log"), "");
    EXPECT_EQ(engine.InstalledErrorHandler(), &LogEngineError);
    EXPECT_EQ(engine.InstalledAssertHandler(), &AssertionHandler);
}

TEST_F(ErrorReportingTest, InstallWithAnUnwritableLogStillInstalls) {
    // These folders are never created, so the log file cannot be opened.
    SetErrorLogFolder((dir.path() / "missing" / "folder").c_str());
    InstallErrorHandlers();
    EXPECT_EQ(engine.InstalledErrorHandler(), &LogEngineError);
    LogEngineError("first", "second", 2);  // the log line is lost, the copies are not
    // The two parts of a report reach the debug output separately, hence two entries for one call.
    EXPECT_EQ(os.debugOutput.size(), 2u);
    EXPECT_NE(ConsoleText().find("firstsecond"), std::string::npos);
}

TEST_F(ErrorReportingTest, WarningIsLoggedLiterallyAndDoesNotQuit) {
    InstallErrorHandlers();
    // Percent signs in a report must be passed on as plain text. Used as a format, "%s" would read
    // an argument that does not exist and "%n" would write to memory.
    LogEngineError("100% %s%n done", " and %d%%\n", 2);
    EXPECT_EQ(dir.Read("error.log"), "100% %s%n done and %d%%\n");
    EXPECT_EQ(os.debugOutput, (std::vector<std::string>{"100% %s%n done", " and %d%%\n"}));
    EXPECT_EQ(ConsoleText(), "100% %s%n done and %d%%\n");
    EXPECT_TRUE(engine.QuitMessages().empty());
    EXPECT_FALSE(g_bErrorShown);
}

// Levels 0 and 7 are both fatal, and the second error quits again although the first has already
// set the flag. The reported text contains "%s" to show that it, too, is copied literally into the
// quit message.
TEST_F(ErrorReportingTest, EveryFatalErrorQuitsWithTheReportedDetails) {
    InstallErrorHandlers();
    engine.SetErrorReport("jdoe", "bad %s pointer");
    LogEngineError("a", "b", 0);
    LogEngineError("c", "d", 7);

    EXPECT_EQ(dir.Read("error.log"), "abcd");
    ASSERT_EQ(engine.QuitMessages().size(), 2u);
    const std::string& message = engine.QuitMessages()[0];
    const std::string head = "The following error has been logged:\nbad %s pointer\nOwner:\njdoe\n\n";
    EXPECT_EQ(message.substr(0, head.size()), head);
    // The last line may be any one of ten, so the test accepts each of them and does not depend on
    // which one was chosen.
    const std::string closing = message.substr(head.size());
    const char* closings[] = {"Sigh.", "=)", "Wendrix strikes again.", "You go ahead and scream now.",
                              "Next time, try the pink slippers.", "Wheeeeeeeeeeee! Bleep!",
                              "Something went wrong.", "Click OK quick!", "It's an art problem.",
                              "Time for a paradigm shift."};
    bool known = false;
    for (const char* line : closings) known |= closing == std::string(line) + "\n\n";
    EXPECT_TRUE(known) << closing;
    EXPECT_TRUE(g_bErrorShown);
}

// Warnings sent every frame over a long session: the log stops at its limit
// with one closing line, the console copies go on, and the next start writes
// again.
TEST_F(ErrorReportingTest, TheLogStopsGrowingAtItsLimitUntilTheNextStart) {
    InstallErrorHandlers();
    // With its newline a report takes 102,401 bytes. Ten of them make 1,024,010, below the limit
    // of 1,048,576, and the eleventh would bring the total to 1,126,411.
    const std::string report(100 * 1024, 'w');  // ten fit in the limit, the eleventh does not
    for (int i = 0; i < 12; ++i) LogEngineError(report.c_str(), "\n", 2);
    // This short report would still fit in the space that is left. It must be missing all the
    // same, because nothing but a fatal report follows the closing line.
    LogEngineError("small", "\n", 2);

    const std::string log = dir.Read("error.log");
    const std::string note = "\nerror.log is full: later reports are shown on the console only\n";
    // Ten whole reports and one note: the eleventh is dropped completely, not cut, and the twelfth
    // does not repeat the note.
    EXPECT_EQ(log.size(), 10 * (report.size() + 1) + note.size());
    EXPECT_EQ(log.substr(log.size() - note.size()), note);
    EXPECT_EQ(log.find("small"), std::string::npos);
    // Thirteen reports of two parts each, so the debug output received all of them.
    EXPECT_EQ(os.debugOutput.size(), 26u);
    EXPECT_NE(ConsoleText().find("small\n"), std::string::npos);

    InstallErrorHandlers();
    LogEngineError("again", "\n", 2);
    EXPECT_EQ(dir.Read("error.log"), "again\n");
}

// The fatal report that ends a run is kept even past the limit: after a full
// log, and when it is the report that would cross the limit.
TEST_F(ErrorReportingTest, AFatalReportIsLoggedEvenAtTheLimit) {
    const std::string note = "\nerror.log is full: later reports are shown on the console only\n";
    const std::string report(100 * 1024, 'w');
    const std::string big(1024 * 1024 - 5, 'x');  // leaves 5 bytes of the limit
    struct Case {
        bool full;  // warnings past the limit first
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.full ? "after a full log" : "crossing the limit");
        InstallErrorHandlers();
        engine.SetErrorReport("jdoe", "fatal");
        std::string expected;
        if (c.full) {
            // Ten reports fill the log and the eleventh is the one that triggers the note.
            for (int i = 0; i < 11; ++i) LogEngineError(report.c_str(), "\n", 2);
            expected = dir.Read("error.log");
            ASSERT_EQ(expected.substr(expected.size() - note.size()), note);
        } else {
            // Writes 1,048,571 bytes. The fatal report adds 22, which would end 17 bytes past the
            // limit.
            LogEngineError(big.c_str(), "", 2);
            expected = big;
        }
        LogEngineError("the cause of the quit", "\n", 0);
        const std::string log = dir.Read("error.log");
        const std::string cause = "the cause of the quit\n";
        // An exact size also rules out a closing note written before or after the fatal report.
        ASSERT_EQ(log.size(), expected.size() + cause.size());
        EXPECT_TRUE(log.compare(0, expected.size(), expected) == 0) << "what was written stays";
        EXPECT_EQ(log.substr(expected.size()), cause);
        EXPECT_TRUE(g_bErrorShown);
        // The flag is still set from this pass; cleared, it gives the check above a meaning in the
        // second one.
        g_bErrorShown = false;
    }
    InstallErrorHandlers();
}

// Fatal reports that keep coming before the quit lands do not grow a full log:
// only the first, the one that ends the run, gets past the limit.
TEST_F(ErrorReportingTest, OnlyTheFirstFatalReportPassesAFullLog) {
    const std::string report(100 * 1024, 'w');
    InstallErrorHandlers();
    engine.SetErrorReport("jdoe", "fatal");
    for (int i = 0; i < 11; ++i) LogEngineError(report.c_str(), "\n", 2);
    const std::string full = dir.Read("error.log");
    for (int i = 0; i < 3; ++i) LogEngineError("the cause of the quit", "\n", 0);
    EXPECT_EQ(dir.Read("error.log"), full + "the cause of the quit\n");
    // A new run would begin with the flag false. The test process carries on, so it is cleared by
    // hand before the handlers are installed again.
    g_bErrorShown = false;
    InstallErrorHandlers();
    LogEngineError("a new run", "\n", 0);
    EXPECT_EQ(dir.Read("error.log"), "a new run\n");
    g_bErrorShown = false;
}

// One row of the assertion table: the window variable, the flag and the button pressed go in, and
// the number of message boxes, engine shutdowns and debugger breaks should come out.
struct AssertCase {
    const char* name;
    const char* windowed;  // null: the variable does not exist
    bool errorShown;
    int answer;
    size_t boxes;
    int shutdowns;
    int breaks;
};

// GoogleTest finds this function through the namespace of AssertCase and prints the name in
// failure messages; without it the parameter would appear as raw bytes.
void PrintTo(const AssertCase& c, std::ostream* out) { *out << c.name; }

// The fixture already brings in the test base class, so only the parameter interface is added.
// TestWithParam would add a second copy of that base.
class AssertionTest : public ErrorReportingTest, public ::testing::WithParamInterface<AssertCase> {};

TEST_P(AssertionTest, FollowsTheWindowModeAndTheAnswer) {
    const AssertCase& c = GetParam();
    // For a null entry the variable is not set at all, which is a different case from the value
    // "0".
    if (c.windowed) core().SetVar("windowed", c.windowed);
    g_bErrorShown = c.errorShown;
    os.answer = c.answer;

    AssertionHandler("game.cpp(12)", "x != 0");

    EXPECT_EQ(os.boxes.size(), c.boxes);
    EXPECT_EQ(engine.ShutdownCount(), c.shutdowns);
    EXPECT_EQ(os.breaks, c.breaks);
    if (!os.boxes.empty()) {
        const auto& box = os.boxes[0];
        EXPECT_EQ(box.text, "Kestrane assertion/error at\ngame.cpp(12)\n\nx != 0\n\nPress \"Retry\" to debug.");
        EXPECT_EQ(box.caption, "Kestrane Assertion");
        // The third button of this box is Ignore, so pressing Enter by habit continues the game.
        EXPECT_EQ(box.type, os::MB_ABORTRETRYIGNORE | os::MB_ICONERROR | os::MB_DEFBUTTON3);
        EXPECT_EQ(box.owner, nullptr);
    }
}

// A missing variable counts as windowed, and so the box appears. There Abort shuts the engine
// down, Retry breaks into the debugger and Ignore does neither. Full screen shows no box and shuts
// down at once, unless a fatal error was already shown; "0.5" is treated like "0". The names
// become part of the test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssertionTest,
    ::testing::Values(AssertCase{"NoWindowedVarIgnore", nullptr, false, os::IDIGNORE, 1, 0, 0},
                      AssertCase{"WindowedAbort", "1", false, os::IDABORT, 1, 1, 0},
                      AssertCase{"WindowedRetry", "1", false, os::IDRETRY, 1, 0, 1},
                      AssertCase{"FullScreenQuits", "0", false, os::IDIGNORE, 0, 1, 0},
                      AssertCase{"FullScreenFractionQuits", "0.5", false, os::IDIGNORE, 0, 1, 0},
                      AssertCase{"FullScreenAfterFatalError", "0", true, os::IDIGNORE, 0, 0, 0}),
    [](const ::testing::TestParamInfo<AssertCase>& info) { return std::string(info.param.name); });

// Joins the two halves: the flag is set by a real fatal error instead of by hand. The one quit
// message comes from LogEngineError, and the assertion adds neither another message nor a
// shutdown.
TEST_F(ErrorReportingTest, FullScreenAssertionAfterAFatalErrorDoesNotQuitAgain) {
    core().SetVar("windowed", "0");
    engine.SetErrorReport("owner", "text");
    LogEngineError("a", "b", 1);
    AssertionHandler("here", "there");
    EXPECT_EQ(engine.QuitMessages().size(), 1u);
    EXPECT_EQ(engine.ShutdownCount(), 0);
}

TEST_F(ErrorReportingTest, AssertionTextHoldsUpTo1024Characters) {
    // The complete box text with an empty message, 59 characters long. Subtracting it gives the
    // message length for a wanted total: 1024 needs 965 characters.
    const std::string frame = "Kestrane assertion/error at\nhere\n\n\n\nPress \"Retry\" to debug.";
    const struct {
        size_t length;  // of the whole text before any cut
        size_t shown;
    } cases[] = {{1023, 1023}, {1024, 1024}, {1025, 1024}, {3000, 1024}};
    // At 1025 the text is one character too long and loses only its final full stop; at 3000 the
    // cut falls inside the message and the closing line is gone.
    for (const auto& c : cases) {
        // The recorder keeps the boxes of earlier passes, and the check below expects exactly one.
        os.boxes.clear();
        const std::string message(c.length - frame.size(), 'm');
        AssertionHandler("here", message.c_str());
        ASSERT_EQ(os.boxes.size(), 1u) << c.length;
        const std::string whole = "Kestrane assertion/error at\nhere\n\n" + message + "\n\nPress \"Retry\" to debug.";
        EXPECT_EQ(os.boxes[0].text.size(), c.shown) << c.length;
        EXPECT_TRUE(os.boxes[0].text == whole.substr(0, c.shown)) << c.length;
    }
}

#endif

}  // namespace
