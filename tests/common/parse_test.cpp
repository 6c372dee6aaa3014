/*
 * Exercises the PARSE_ functions, which work on one shared open file and a current position that
 * moves forward. A typical test writes a short text, opens it, reads several times in a row and
 * closes it; the later reads show where the earlier ones stopped. Plain value readers run on until
 * they find a value or the file ends, the InBlock readers also stop at '}', and the InRecord
 * readers stop at the next key as well. Key searches pass over comments, while text searches and
 * plain value readers treat them as ordinary text.
 */
#include "common/parse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Fixture files are written byte for byte into a temporary folder.
class ParseTest : public kntest::BoundEngineTest {
protected:
    // The reader's state lives outside the fixture, so a test that leaves early on a failed ASSERT
    // would hand its open file to the next test. The result is ignored because a test may already
    // have closed the file.
    void TearDown() override {
        PARSE_CloseFile();
        kntest::BoundEngineTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& content) {
        m_dir.Write(name, content);
        return (m_dir.path() / name).string();
    }
    // Reuses one file name for all contents. An empty content makes this return false, so a case
    // that needs a reader at its end must still hold at least one character.
    bool Open(const std::string& content) { return PARSE_OpenFile(Write("attr.txt", content).c_str()); }

    // An empty result means that no identifier was found before the file ended. The same holds for
    // Path, while Str also gives an empty text for an empty pair of quotes.
    static std::string Ident() {
        char buffer[128];
        PARSE_ReadIdentifier(buffer, sizeof(buffer));
        return buffer;
    }
    static std::string Str() {
        char buffer[128];
        PARSE_ReadString(buffer, sizeof(buffer));
        return buffer;
    }
    static std::string Path() {
        char buffer[128];
        PARSE_ReadPath(buffer, sizeof(buffer));
        return buffer;
    }

    kntest::TempDir m_dir;
};

// PARSE_CloseFile returns true just when a file was open, so the test uses it to look at the
// reader's state after a failed and a successful open.
TEST_F(ParseTest, OpenAndCloseFollowTheReaderState) {
    EXPECT_FALSE(PARSE_OpenFile((m_dir.path() / "missing.txt").string().c_str()));
    EXPECT_FALSE(PARSE_CloseFile());

    EXPECT_FALSE(Open(""));
    EXPECT_FALSE(PARSE_CloseFile()) << "an empty file leaves the reader closed";

    ASSERT_TRUE(Open("x"));
    EXPECT_TRUE(PARSE_CloseFile());
    EXPECT_FALSE(PARSE_CloseFile());
    EXPECT_EQ(PARSE_ReadInt(), 0) << "reading with no file open gives nothing";
    EXPECT_EQ(Str(), "");
}

TEST_F(ParseTest, OpenMapsBackslashesRelativeToTheWorkingFolder) {
    Write("kestrane/attributes/sample.txt", "Value 42");
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir.path());
    const bool opened = PARSE_OpenFile("kestrane\\attributes\\sample.txt");
    // The working folder belongs to the whole process, so it is put back before the ASSERT can
    // leave the test. Reading 42 afterwards shows that the relative path matters only while
    // opening.
    fs::current_path(previous);
    ASSERT_TRUE(opened);
    EXPECT_EQ(PARSE_ReadInt(), 42);
}

// Two reads in a row show the value and where the first read stopped.
struct IntCase {
    const char* text;
    int32_t first;
    // Also 0 when the file ends before another number, so a 0 alone does not tell a missing value
    // from a written zero.
    int32_t second;
};

// A '-' counts as a sign only directly before a digit: in "--3" the first one gives 0 and the
// second read starts at "-3". Numbers outside the int32_t range are clamped to its limits instead
// of wrapping, and their remaining digits are consumed, so "12345678901 5" goes on with 5.
TEST_F(ParseTest, ReadIntCollectsSignAndDigits) {
    const IntCase cases[] = {
        {"Count = -12; 7", -12, 7},
        {"Value:- 4", 0, 4},  // lone '-' gives 0 and leaves " 4"
        {"--3", 0, -3},
        {"0042x5", 42, 5},
        {"2147483647 -2147483648", INT32_MAX, INT32_MIN},
        {"12345678901 5", INT32_MAX, 5},  // 11 digits pass 32 bits
        {"-99999999999 -2147483649", INT32_MIN, INT32_MIN},
        {"123456789012345678901234567890 6", INT32_MAX, 6},  // whole run consumed
        {"1\r\n2", 1, 2},
        {"no digits", 0, 0},
        {"8", 8, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(PARSE_ReadInt(), c.first);
        EXPECT_EQ(PARSE_ReadInt(), c.second);
        PARSE_CloseFile();
    }
}

struct FloatCase {
    const char* text;
    float first;
    float second;
};

// The run of digits and points is taken as a whole and converted up to the point where it stops
// being a number: "1.2.3" gives 1.2 and the next read finds 4, not 3. A '+' ends the run, so
// "-.5+2" holds two values. The exact comparison works because the text and the literal round to
// the same float.
TEST_F(ParseTest, ReadFloatCollectsDigitsAndPoints) {
    const FloatCase cases[] = {
        {"= .25", 0.25f, 0.0f},
        {"1e3", 1.0f, 3.0f},  // no exponent: 'e3' stays unread
        {"1.2.3 4", 1.2f, 4.0f},
        {"-.5+2", -0.5f, 2.0f},
        {"Speed: 78.74;", 78.74f, 0.0f},
        {"-x .", 0.0f, 0.0f},
        {"none", 0.0f, 0.0f},
        // 51 characters: cut to 39, the rest is passed over.
        {"1.00000000000000000000000000000000000000000000000009 7", 1.0f, 7.0f},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(PARSE_ReadFloat(), c.first);
        EXPECT_EQ(PARSE_ReadFloat(), c.second);
        PARSE_CloseFile();
    }
}

struct TextCase {
    const char* text;
    const char* first;
    // Not looked at by the path test, which does a single read per case.
    const char* second;
};

// The digits 0 and 9 cannot open an identifier here, but 1 can: "0_Run" comes back as "_Run" while
// "1_Run" stays whole. Other characters such as '=', '-' and quotes are passed over or end the
// token.
TEST_F(ParseTest, ReadIdentifierStartsAtAnIdentifierStart) {
    const TextCase cases[] = {
        {"= 0_Run", "_Run", ""},
        {"= 1_Run", "1_Run", ""},
        {"9mm", "mm", ""},
        {"0x1F", "x1F", ""},
        {"Loop = TRUE; Next", "Loop", "TRUE"},
        {"// AP_HIGH", "AP_HIGH", ""},  // comments are text to value readers
        {"a-b", "a", "b"},
        {"0 9 ; \" \r\n", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(Ident(), c.first);
        EXPECT_EQ(Ident(), c.second);
        PARSE_CloseFile();
    }
}

// Since the closing quote stays current, a second read takes it as an opening quote: after "a" it
// returns the blank between the two strings. Inside quotes comment marks are plain text, "\r\n"
// becomes "\n" and a lone '\r' is kept. A string without a closing quote yields what was there up
// to the end of the file.
TEST_F(ParseTest, ReadStringLeavesTheClosingQuoteCurrent) {
    const TextCase cases[] = {
        {"AnimName = \"Run\"", "Run", ""},
        {"\"\"x\"", "", "x"},         // empty; the second quote opens the next read
        {"\"a\" \"b\"", "a", " "},    // two strings in a row without a skip
        {"\"a//b /* c */\"", "a//b /* c */", ""},
        {"\"one\r\ntwo\"", "one\ntwo", ""},
        {"\"a\rb\"", "a\rb", ""},
        {"\"open to the end", "open to the end", ""},
        {"no quote", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(Str(), c.first);
        EXPECT_EQ(Str(), c.second);
        PARSE_CloseFile();
    }
}

TEST_F(ParseTest, SkipToBetweenStringsReadsTheSecond) {
    ASSERT_TRUE(Open("\"a\" \"b\""));
    EXPECT_EQ(Str(), "a");
    // Moves past the closing quote of the first string, so the next read starts at the opening
    // quote of the second.
    EXPECT_TRUE(PARSE_SkipTo('"'));
    EXPECT_EQ(Str(), "b");
}

// Letters go to upper case, '/' becomes '\\', and a single leading separator of either kind is
// dropped. Further separators are kept, so "//x" gives "\\X" and a doubled one in the middle stays
// doubled.
TEST_F(ParseTest, ReadPathNormalises) {
    const TextCase cases[] = {
        {"\"\\skins/a.dtx\"", "SKINS\\A.DTX", ""},
        {"\"/\"", "", ""},
        {"\"/Models/Gun.abc\"", "MODELS\\GUN.ABC", ""},
        {"\"//x\"", "\\X", ""},
        {"\"Tex\\\\ab_9.DTX\"", "TEX\\\\AB_9.DTX", ""},
        {"\"\"", "", ""},
        {"none", "", ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(Path(), c.first);
        PARSE_CloseFile();
    }
}

// A 200-character token into a 48-byte field: cut at 47 plus NUL, nothing
// written past the field, the rest of the token consumed.
TEST_F(ParseTest, LongTokensAreCutAtTheBufferCapacity) {
    const std::string token(200, 'k');
    struct Reader {
        const char* name;
        std::string text;
        void (*read)(char*, size_t);
    };
    const Reader readers[] = {
        {"identifier", token + " next", [](char* b, size_t n) { PARSE_ReadIdentifier(b, n); }},
        {"string", "\"" + token + "\" next", [](char* b, size_t n) { PARSE_ReadString(b, n); }},
        {"path", "\"" + token + "\" next", [](char* b, size_t n) { PARSE_ReadPath(b, n); }},
        {"key in block", "{ " + token + " next }",
         [](char* b, size_t n) { EXPECT_TRUE(PARSE_NextKeyInBlock(b, n)); }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(Open(r.text));
        char buffer[64];
        // The buffer is larger than the 48 bytes the reader is told about. A write beyond them
        // would change a '#' between index 48 and 63, which the loop below detects without
        // damaging other memory.
        std::memset(buffer, '#', sizeof(buffer));
        r.read(buffer, 48);
        EXPECT_EQ(std::strlen(buffer), 47u);
        // The path reader returns upper case and the others keep the 'k', so the comparison folds
        // the case.
        EXPECT_EQ(std::toupper(buffer[0]), 'K');
        for (size_t i = 48; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], '#') << i;
        EXPECT_EQ(Ident(), "next");
        PARSE_CloseFile();
    }
}

// Each reader that meets end of file before its value gives 0 or an empty text,
// also into a buffer that held something before.
TEST_F(ParseTest, ValueReadersStopAtEndOfFile) {
    // The ';' is there because an empty file cannot be opened. The first read runs over it to the
    // end, and the others start from there.
    ASSERT_TRUE(Open(";"));
    EXPECT_EQ(PARSE_ReadInt(), 0);
    EXPECT_EQ(PARSE_ReadFloat(), 0.0f);
    char buffer[16];
    void (*const textReaders[])(char*, size_t) = {PARSE_ReadIdentifier, PARSE_ReadString, PARSE_ReadPath};
    for (auto read : textReaders) {
        // Refilled before each reader, so an empty text afterwards proves that the reader itself
        // wrote the terminator. The InBlock and InRecord readers differ: they keep the old content
        // when they find nothing.
        std::strcpy(buffer, "stale");
        read(buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, "");
    }
    std::strcpy(buffer, "stale");
    EXPECT_FALSE(PARSE_NextKeyInBlock(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
}

// The skip test shares this type, using just the first character of key and the two fields for the
// key search.
struct FindCase {
    const char* text;
    const char* key;
    bool foundByKey;
    bool foundByText;
    int32_t keyValue;   // the number after a successful key search
    int32_t textValue;  // the number after a successful text search
};

// A key is matched as a run of characters, not as a whole word: "Id" is found inside "Idle1Anim",
// and the number read next is the 1 in that word. After a mismatch the characters already passed
// are not tried again, so "aab" is missed in "aaab". In a block comment a run of '*' ends it only
// when '/' follows, which is why "***" before Key 4 does not.
TEST_F(ParseTest, KeySearchSkipsCommentsAndTextSearchDoesNot) {
    const FindCase cases[] = {
        {"Id 1", "Id", true, true, 1, 1},
        {"HostageAnim Idle1Anim 2 Id 3", "Id", true, true, 1, 1},  // raw text: inside "Idle1Anim"
        {"x // Key 1\nKey 2", "Key", true, true, 2, 1},
        {"x // Key 1\r\nKey 2", "Key", true, true, 2, 1},
        {"x /* Key 1 */ Key 2", "Key", true, true, 2, 1},
        {"x /* a **/ Key 3", "Key", true, true, 3, 3},
        {"x /* a *** Key 4 */ Key 5", "Key", true, true, 5, 4},
        {"x /Key 6", "Key", true, true, 6, 6},  // '/' without a second one starts nothing
        {"x */ Key 7", "Key", true, true, 7, 7},
        {"x /* Key 8", "Key", false, true, 0, 8},
        {"x // Key 9", "Key", false, true, 0, 9},
        // A comment may open on the character current when the search starts.
        {"// Key 10\nKey 11", "Key", true, true, 11, 10},
        {"/* Key 12 */ Key 13", "Key", true, true, 13, 12},
        {"aaab 1", "aab", false, false, 0, 0},  // no backtracking
        {"xaab 2", "aab", true, true, 2, 2},
        {"Ke", "Key", false, false, 0, 0},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(PARSE_FindKey(c.key), c.foundByKey);
        if (c.foundByKey) {
            EXPECT_EQ(PARSE_ReadInt(), c.keyValue);
        }
        PARSE_CloseFile();

        // Opened afresh because the key search has moved the position forward, to the end of the
        // file if it failed.
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(PARSE_FindText(c.key), c.foundByText);
        if (c.foundByText) {
            EXPECT_EQ(PARSE_ReadInt(), c.textValue);
        }
        PARSE_CloseFile();
    }
}

// A failed search has read the whole rest of the file, so the 5 behind Count is lost. A caller has
// to ask for keys in file order and read a value only after its search succeeded.
TEST_F(ParseTest, KeySearchWithoutAMatchReadsTheNextValueOn) {
    ASSERT_TRUE(Open("Count 5"));
    EXPECT_FALSE(PARSE_FindKey("Missing"));
    EXPECT_EQ(PARSE_ReadInt(), 0);

    // The previous file is still open here, so this also shows that opening a new one replaces it.
    ASSERT_TRUE(Open("First 1 Second 2"));
    EXPECT_TRUE(PARSE_FindKey("First"));
    EXPECT_TRUE(PARSE_FindKey("Second"));
    EXPECT_FALSE(PARSE_FindKey("First")) << "searches only go forward";
}

// The searched character itself is passed, so reading goes on behind it. One inside a comment does
// not count: in "x // ; 1\n; 2" the next number is 2.
TEST_F(ParseTest, SkipToPassesComments) {
    const FindCase cases[] = {
        {"a; 1", ";", true, true, 1, 0},
        {"x // ; 1\n; 2", ";", true, true, 2, 0},
        {"x /* ; 1 */ ; 3", ";", true, true, 3, 0},
        {"x /* ; */ 4", ";", false, false, 0, 0},
        {"abc", ";", false, false, 0, 0},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(PARSE_SkipTo(c.key[0]), c.foundByKey);
        if (c.foundByKey) {
            EXPECT_EQ(PARSE_ReadInt(), c.keyValue);
        }
        PARSE_CloseFile();
    }
}

// Reads every "Info" of the first block; the values and the key after the block.
struct BlockCase {
    const char* text;
    std::vector<int32_t> values;
    const char* after;  // the identifier read after the search gave false
};

// A key inside a comment is ignored, but a '}' there still ends the block: in the second case the
// search stops in the comment, Info 2 is not collected, and the identifier read afterwards is that
// same Info. The end of the file ends the search too, even after a partial match such as "Inf".
TEST_F(ParseTest, FindKeyInBlockStopsAtTheClosingBrace) {
    const BlockCase cases[] = {
        {"{ Info 1; Info 2; } Info 3 Tail", {1, 2}, "Info"},
        {"{ Info 1; /* } */ Info 2 } Tail", {1}, "Info"},  // '}' inside a comment ends it
        {"{ // }\n Info 1 } Tail", {}, "Info"},
        {"{ Info 1; /* Info 2 */ } Tail", {1}, "Tail"},
        {"{ Other 4 } Tail", {}, "Tail"},
        {"{ Info 1; Inf", {1}, ""},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        std::vector<int32_t> values;
        while (PARSE_FindKeyInBlock("Info")) {
            values.push_back(PARSE_ReadInt());
            PARSE_SkipTo(';');
            // Keeps a search that fails to move forward from looping without end.
            ASSERT_LT(values.size(), 10u);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_FALSE(PARSE_FindKeyInBlock("Info")) << "the '}' stays current";
        EXPECT_EQ(Ident(), c.after);
        PARSE_CloseFile();
    }
}

// A value reader's result: whether it found a value, and the value as read
// or what its output kept.
using ReadResult = std::pair<bool, std::string>;
// Starts from 77, a number none of the case texts contain, so getting it back shows that the
// reader left its output alone.
ReadResult ReadIntWith(bool (*read)(int32_t*)) {
    int32_t v = 77;
    const bool found = read(&v);
    return {found, std::to_string(v)};
}
ReadResult ReadTextWith(bool (*read)(char*, size_t)) {
    char v[32] = "kept";
    const bool found = read(v, sizeof(v));
    return {found, std::string(v)};
}

// A key whose value is missing at a block's end reads nothing: the next
// block's value stays for the next block.
TEST_F(ParseTest, BlockValueReadersStopAtTheClosingBrace) {
    struct Case {
        const char* text;
        bool found;
        const char* value;  // as read, or what the output kept
        const char* after;  // the next identifier once the block is passed
    };
    const auto readInt = [] { return ReadIntWith(PARSE_ReadIntInBlock); };
    // std::to_string prints six decimals, hence "0.250000" in the cases; 0.25 and 7.5 are exact in
    // binary, so the texts are stable.
    const auto readFloat = [] {
        float v = 7.5f;
        const bool found = PARSE_ReadFloatInBlock(&v);
        return ReadResult(found, std::to_string(v));
    };
    const auto readIdent = [] { return ReadTextWith(PARSE_ReadIdentifierInBlock); };
    const auto readPath = [] { return ReadTextWith(PARSE_ReadPathInBlock); };
    const auto readString = [] { return ReadTextWith(PARSE_ReadStringInBlock); };
    struct Reader {
        std::function<ReadResult()> read;
        std::vector<Case> cases;
    };
    // The texts that lack a value put one in block B, which a plain reader would wrongly take:
    // from "= ; } B { Key 5 }" PARSE_ReadInt would return 5. A '}' in a comment stops these
    // readers as well, so the 9 behind it is not read.
    const Reader readers[] = {
        {readInt, {{"= -12; } B { Key 5 }", true, "-12", "B"}, {"= ; } B { Key 5 }", false, "77", "B"},
                   {"/* } */ 9 } B", false, "77", "B"}, {"", false, "77", ""}}},
        {readFloat, {{": .25 } B { Key 5 }", true, "0.250000", "B"}, {"\n} B { Key 5.5 }", false, "7.500000", "B"}}},
        {readIdent, {{"= 0_Run } B", true, "_Run", "B"}, {" 90 } B { Type ROTATION }", false, "kept", "B"}}},
        {readPath, {{" \"/a/b.wav\" } B", true, "A\\B.WAV", "B"}, {" } B { File \"n.wav\" }", false, "kept", "B"}}},
        {readString, {{" \"Name\" } B", true, "Name", "B"}, {" } B { Name \"N\" }", false, "kept", "B"}}},
    };
    for (const Reader& reader : readers) {
        for (const Case& c : reader.cases) {
            SCOPED_TRACE(c.text);
            // There is no '{' before Key: the InBlock functions work from the current position and
            // need just the closing brace as their limit.
            ASSERT_TRUE(Open(std::string("Key ") + c.text));
            ASSERT_TRUE(PARSE_FindKeyInBlock("Key"));
            const auto [found, value] = reader.read();
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(value, c.value);
            // An empty after marks the case whose text ends right behind the key, where no '}' can
            // be current.
            if (!found && c.after[0]) {
                EXPECT_FALSE(PARSE_FindKeyInBlock("Key")) << "the '}' stays current";
            }
            // Passes the brace that the InBlock readers leave current; without this step further
            // block searches would keep returning false.
            PARSE_SkipTo('}');
            EXPECT_EQ(Ident(), c.after);
            PARSE_CloseFile();
        }
    }
}

// In a record whose keys come in any order, a value missing before the next
// key reads nothing and leaves that key for the next key read.
TEST_F(ParseTest, RecordValueReadersStopAtTheNextKey) {
    struct Case {
        const char* text;
        bool found;
        const char* value;  // as read, or what the output kept
        const char* next;   // the next key read after it
    };
    const auto readInt = [] { return ReadIntWith(PARSE_ReadIntInRecord); };
    const auto readString = [] { return ReadTextWith(PARSE_ReadStringInRecord); };
    const auto readPath = [] { return ReadTextWith(PARSE_ReadPathInRecord); };
    struct Reader {
        std::function<ReadResult()> read;
        std::vector<Case> cases;
    };
    // An identifier start ends the search for a value: in "Next1 5" neither the 1 nor the 5 is
    // taken, and the key is still whole for the next read. An underscore counts as such a start.
    // Comments are passed over here, so the 3 inside one is skipped and 4 is the value.
    const Reader readers[] = {
        {readInt, {{"= -12 Next 5 }", true, "-12", "Next"}, {"\n Next1 5 }", false, "77", "Next1"},
                   {"// the side\n /* 3 */ 4 Next }", true, "4", "Next"}, {" } B", false, "77", ""}}},
        {readString, {{" \"Name\" Next }", true, "Name", "Next"}, {" Next \"N\" }", false, "kept", "Next"}}},
        {readPath, {{" \"/a/b\" Next }", true, "A\\B", "Next"}, {" _Next \"n\" }", false, "kept", "_Next"}}},
    };
    for (const Reader& reader : readers) {
        for (const Case& c : reader.cases) {
            SCOPED_TRACE(c.text);
            ASSERT_TRUE(Open(std::string("Key ") + c.text));
            ASSERT_TRUE(PARSE_FindKeyInBlock("Key"));
            const auto [found, value] = reader.read();
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(value, c.value);
            // The result of the call is not needed: at the '}' the key stays empty, which is what
            // the case without a next key expects.
            char key[32] = "";
            PARSE_NextKeyInBlock(key, sizeof(key));
            EXPECT_STREQ(key, c.next);
            PARSE_CloseFile();
        }
    }
}

// With PARSE_SkipTo the second case would run from Info 2 over the '}' to the ';' behind Info 3
// and then collect 4 from the next block. A ';' inside a comment does not count, so the third case
// also stops at the brace.
TEST_F(ParseTest, SkipToInBlockStopsAtTheClosingBrace) {
    const BlockCase cases[] = {
        {"{ Info 1; Info 2; } Info 3; Tail", {1, 2}, "Info"},
        {"{ Info 1; Info 2 } Info 3; Info 4; Tail", {1, 2}, "Info"},  // no ';' on the last line
        {"{ Info 1 /* ; */ } Info 3; Tail", {1}, "Info"},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        std::vector<int32_t> values;
        while (PARSE_FindKeyInBlock("Info")) {
            values.push_back(PARSE_ReadInt());
            PARSE_SkipToInBlock(';');
            ASSERT_LT(values.size(), 10u);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_FALSE(PARSE_SkipToInBlock(';')) << "the '}' stays current";
        PARSE_SkipTo('}');
        EXPECT_EQ(Ident(), c.after);
        PARSE_CloseFile();
    }
}

struct NextKeyCase {
    const char* text;
    std::vector<std::string> keys;
};

// Quotes mean nothing to this function, so the s in Gamma's value comes back as a key; a caller
// must read a key's value before asking for the next key. Digits in front are dropped as in
// PARSE_ReadIdentifier, turning 9mm into mm. A '}' ends the list even inside a comment, and so
// does the end of the file.
TEST_F(ParseTest, NextKeyInBlockReadsIdentifiersOutsideComments) {
    const NextKeyCase cases[] = {
        {"{ Alpha = 0; // Beta\n Gamma = \"s\"; /* Delta */ 9mm } Outside", {"Alpha", "Gamma", "s", "mm"}},
        {"{ /* } */ Key }", {}},
        {"{ Key /**/Next", {"Key", "Next"}},
        {"} Key", {}},
    };
    for (const NextKeyCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Open(c.text));
        std::vector<std::string> keys;
        char key[48];
        while (PARSE_NextKeyInBlock(key, sizeof(key))) {
            keys.push_back(key);
            ASSERT_LT(keys.size(), 10u);
        }
        EXPECT_EQ(keys, c.keys);
        PARSE_CloseFile();
    }
}

struct VersionCase {
    const char* text;
    float version;
    bool accepted;
};

// The number after the tag must equal the expected one, so a higher version is refused like a
// lower one, and a missing tag counts as a wrong version. 1.50 matches 1.5 because values and not
// texts are compared. After a match the file stays open behind the number and the caller can go on
// reading.
TEST_F(ParseTest, CheckVersionComparesAsFloat) {
    const VersionCase cases[] = {
        {"ANIMATION_VERSION 1.5\nNext 9", 1.5f, true},
        {"// ANIMATION_VERSION = 1.50\nNext 9", 1.5f, true},  // text search sees comments
        {"ANIMATION_VERSION 1.2 Next 9", 1.2f, true},
        {"ANIMATION_VERSION 1.01", 1.5f, false},
        {"ANIMATION_VERSION 2", 1.5f, false},
        {"NO_VERSION_HERE", 1.5f, false},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Error lines from earlier cases would otherwise still be in the list and break both
        // comparisons below.
        core().ClearConsoleLines();
        ASSERT_TRUE(Open(c.text));
        EXPECT_EQ(PARSE_CheckVersion("ANIMATION_VERSION", c.version, "animation.txt"), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(core().ConsoleLines().empty());
            EXPECT_TRUE(PARSE_FindKey("Next"));
            EXPECT_EQ(PARSE_ReadInt(), 9);
        } else {
            EXPECT_EQ(core().ConsoleLines(),
                      std::vector<std::string>{"ERROR: animation.txt is the wrong version for this code "
                                               "build! Please get the latest."});
            EXPECT_FALSE(PARSE_CloseFile()) << "a wrong version closes the file";
        }
        // Closes the accepted cases; for a refused one the file is already closed and the call
        // just returns false.
        PARSE_CloseFile();
    }
}

}  // namespace
