/*
 * Checks the console: how text is split into commands and words, how commands reach programs or
 * variables, and what is recorded for printed lines and errors. The parsing tests call Parse
 * repeatedly on one CommandWords until it stops returning RESULT_OK. The running tests feed whole
 * strings to the engine and look at the calls, variables and lines that result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/standin/standin.h"

namespace {

using Commands = std::vector<std::vector<std::string>>;

Commands ParseAll(EngineCommon* common, const char* text) {
    CommandWords parse;
    parse.Init(text);
    Commands out;
    while (common->Parse(&parse) == RESULT_OK) {
        // The words are copied into strings here because the next Parse call reuses the same
        // object for its own words.
        out.emplace_back(parse.m_Args, parse.m_Args + parse.m_nArgs);
        if (out.size() > 100) break;  // a tokeniser that never finishes
    }
    return out;
}

TEST(ConsoleParse, SplitsCommandsAndWords) {
    struct Case {
        const char* text;
        Commands expected;
    };
    // Semicolons and newlines end a command unless quoted, and empty commands vanish. Quotes join
    // rather than split, so x"y z"w is the one word xy zw, while a quoted empty string still
    // counts as a word.
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b  c", {{"a", "b", "c"}}},
        {"say \"hello world\"; x 1", {{"say", "hello world"}, {"x", "1"}}},
        {"\"a;b\" c", {{"a;b", "c"}}},
        {";; a ;", {{"a"}}},
        {"a\nb\r\nc", {{"a"}, {"b"}, {"c"}}},
        {"x\"y z\"w", {{"xy zw"}}},
        {"say \"\"", {{"say", ""}}},
        {"\"unterminated; still", {{"unterminated; still"}}},
        {"skin1.dtx;skin2.dtx", {{"skin1.dtx"}, {"skin2.dtx"}}},
    };
    standin::ServerEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseAll(engine.Common(), c.text), c.expected);
    }
}

TEST(ConsoleParse, CutsWordsToTheBufferAndArgumentCount) {
    standin::ServerEngine engine;
    std::string many;
    for (int i = 0; i < 40; ++i) many += "w" + std::to_string(i) + " ";
    CommandWords parse;
    parse.Init(many.c_str());
    ASSERT_EQ(engine.Common()->Parse(&parse), RESULT_OK);
    EXPECT_EQ(parse.m_nArgs, CommandWords::kMaxArgs);
    EXPECT_STREQ(parse.m_Args[31], "w31");
    // Words beyond kMaxArgs are dropped, not left over as a second command, so the next call
    // reports the end.
    EXPECT_EQ(engine.Common()->Parse(&parse), RESULT_FINISHED);

    const std::string huge = std::string(3000, 'x') + " tail";
    parse.Init(huge.c_str());
    ASSERT_EQ(engine.Common()->Parse(&parse), RESULT_OK);
    ASSERT_EQ(parse.m_nArgs, 1);  // no room is left for the second word
    // One byte of the buffer goes to the terminating null, so the 3000-character word is cut to
    // kBufferSize - 1.
    EXPECT_EQ(std::string(parse.m_Args[0]).size(), static_cast<size_t>(CommandWords::kBufferSize - 1));
}

std::vector<std::vector<std::string>> g_calls;

// The arguments arrive without the program's own name, so a bare command records an empty list.
void RecordProgram(int argc, char** argv) {
    g_calls.emplace_back(argv, argv + argc);
}

TEST(ConsoleRun, ProgramsGetTheirArgumentsAndVariablesAreSetAndPrinted) {
    standin::ServerEngine engine;
    standin::Core& core = engine.GetCore();
    g_calls.clear();
    ASSERT_EQ(engine.RegisterConsoleProgram("Precip", RecordProgram), RESULT_OK);
    EXPECT_EQ(engine.RegisterConsoleProgram("x", nullptr), RESULT_BAD_PARAMS);

    // A first word that names no program sets a variable, and its remaining words are joined with
    // spaces, giving Welcome all again.
    engine.RunConsoleString("precip 0.5 \"a b\"; PRECIP; windowed 0; motd \"Welcome all\" again");
    EXPECT_EQ(g_calls, (std::vector<std::vector<std::string>>{{"0.5", "a b"}, {}}));
    ConsoleVarHandle windowed = engine.GetConsoleVar("Windowed");
    ASSERT_NE(windowed, nullptr);
    EXPECT_EQ(engine.GetVarFloat(windowed), 0.0f);
    EXPECT_STREQ(engine.GetVarString(engine.GetConsoleVar("motd")), "Welcome all again");
    EXPECT_EQ(engine.GetConsoleVar("missing"), nullptr);

    core.SetVar("fraglimit", "25.5");
    EXPECT_EQ(engine.GetVarFloat(engine.GetConsoleVar("fraglimit")), 25.5f);
    core.ClearConsoleLines();
    // A known variable's name alone prints its value, and an unknown name alone prints a line that
    // mentions it.
    engine.RunConsoleString("fraglimit; nothing");
    ASSERT_EQ(core.ConsoleLines().size(), 2u);
    EXPECT_NE(core.ConsoleLines()[0].find("25.5"), std::string::npos);
    EXPECT_NE(core.ConsoleLines()[1].find("nothing"), std::string::npos);

    core.RemoveVar("fraglimit");
    EXPECT_EQ(engine.GetConsoleVar("fraglimit"), nullptr);
}

TEST(ConsoleRun, PrintAndErrorsAreRecorded) {
    standin::ClientEngine engine;
    standin::Core& core = engine.GetCore();
    engine.ConsolePrint("%d%%", 50);
    EXPECT_EQ(core.ConsoleLines(), std::vector<std::string>{"50%"});
    // The location is set beforehand, and the next ReportError stores it with the owner and
    // formatted text.
    engine.SetErrorLocation("file.cpp", 12);
    engine.ReportError("owner", "bad %s", "thing");
    ASSERT_EQ(core.Errors().size(), 1u);
    EXPECT_EQ(core.Errors()[0].file, "file.cpp");
    EXPECT_EQ(core.Errors()[0].line, 12);
    EXPECT_EQ(core.Errors()[0].owner, "owner");
    EXPECT_EQ(core.Errors()[0].text, "bad thing");
}

}  // namespace
