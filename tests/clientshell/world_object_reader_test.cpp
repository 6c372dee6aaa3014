// The world file's object list as the client reads it: properties by name in
// every form, files cut at each field, lengths that do not fit their buffers.
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/world_object_reader.h"
#include "tests/clientshell/client_fixture.h"

namespace {

// What one callback saw: the class and the asked properties.
struct SeenObject {
    std::string className;
    // Pairs stand in the order of g_ReaderAsk, so values[0] answers the first name asked. A failed
    // lookup is stored as well, which lets a test check its result and what the value then holds.
    std::vector<std::pair<EngineResult, PropertyValue>> values;
};
// RecordObject takes nothing but the record, so the names to ask for and the answers pass through
// these two globals. SetUp clears both; a test that reads twice clears the answers itself.
std::vector<SeenObject> g_ReaderSeen;
std::vector<std::string> g_ReaderAsk;

// Asks for the properties while the callback runs, because GetProperty finds nothing once
// ReadWorld has returned. The answers are copied out for the test to check later.
void RecordObject(ObjectCreateRecord* record) {
    SeenObject seen;
    seen.className = record->m_Text;
    for (const std::string& name : g_ReaderAsk) {
        // A fresh value for each name, so an answer can't show what an earlier name left behind.
        PropertyValue value;
        const EngineResult result = WorldObjectReader::GetProperty(name.c_str(), &value);
        seen.values.emplace_back(result, value);
    }
    g_ReaderSeen.push_back(seen);
}

class WorldObjectReaderTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        Start();
        g_ReaderSeen.clear();
        g_ReaderAsk.clear();
        // Comes last so that anything printed during start-up is gone; the tests compare the whole
        // list of console lines.
        core().ClearConsoleLines();
    }
    // The bytes are stored under "worlds/test.dat" but the reader is given "worlds/test": it adds
    // the extension itself, and its messages print the name without it.
    void Read(const std::vector<uint8_t>& bytes) {
        core().SetVirtualFile("worlds/test.dat", bytes);
        WorldObjectReader::ReadWorld("worlds/test", RecordObject);
    }
};

// Builds a property whose stored length can disagree with its bytes. With the default of -1 the
// length follows the bytes, as in the vector case that is stored with 4.
standin::WorldFileProperty RawProperty(const char* name, uint8_t type, std::vector<uint8_t> bytes, int32_t length = -1) {
    return {name, type, std::move(bytes), length};
}

struct PropertyCase {
    const char* name;
    std::vector<standin::WorldFileProperty> properties;
    EngineResult result;
    // Null skips the text check, for values whose printed form the case leaves open.
    const char* text;
    Vector3 vec;
    float number;
    // Also gives the expected boolValue, which must be true exactly when this is not zero: a real
    // of 2.75 has longValue 2 and is true, a text of "Gate" has 0 and is false.
    int32_t longValue;
};

using standin::WorldBool;
using standin::WorldReal;
using standin::WorldText;
using standin::WorldVector;

// Each row gives the properties of one object and the forms expected of "P". The vector form of a
// text follows other rules than its number: "0x1A" gives x 26 but number 0, and "Infantry" an
// infinite x but number 0. As a long, 1e20 stops at the largest int32 and NaN becomes 0. A string
// stored with length 2 keeps only "a", the second byte giving way to the terminator. The names
// become test names, so they must be unique and hold no spaces or punctuation.
const std::vector<PropertyCase> kPropertyCases = {
    {"LaterDuplicateWins", {WorldText("P", "first"), WorldText("P", "second")}, RESULT_OK, "second", {}, 0, 0},
    {"NumbersInAText", {WorldText("P", "1.5 2 3")}, RESULT_OK, "1.5 2 3", {1.5f, 2, 3}, 1.5f, 1},
    {"TrueInCapitals", {WorldText("P", "TRUE")}, RESULT_OK, "TRUE", {}, 1.0f, 1},
    {"False", {WorldText("P", "false")}, RESULT_OK, "false", {}, 0.0f, 0},
    {"TextWithoutNumber", {WorldText("P", "Gate")}, RESULT_OK, "Gate", {}, 0.0f, 0},
    // A text's number is the decimal one it starts with: no word or hex digits.
    {"WordsOfInfinityAreNoNumber", {WorldText("P", "Infantry")}, RESULT_OK, "Infantry",
     {std::numeric_limits<float>::infinity(), 0, 0}, 0.0f, 0},
    {"HexDigitsAreNoNumber", {WorldText("P", "0x1A")}, RESULT_OK, "0x1A", {26, 0, 0}, 0.0f, 0},
    {"DecimalWithItsExponent", {WorldText("P", " -2.5e2x")}, RESULT_OK, " -2.5e2x", {-250, 0, 0}, -250.0f, -250},
    {"Vector", {WorldVector("P", {1, 2, 3})}, RESULT_OK, "1.000000 2.000000 3.000000", {1, 2, 3}, 0, 0},
    {"Colour", {WorldVector("P", {255, 0, 8}, standin::WORLD_PROP_COLOUR)}, RESULT_OK, "255.000000 0.000000 8.000000",
     {255, 0, 8}, 0, 0},
    {"Real", {WorldReal("P", 2.75f)}, RESULT_OK, "2.750000", {}, 2.75f, 2},
    {"Long", {WorldReal("P", -3.0f, standin::WORLD_PROP_LONG)}, RESULT_OK, "-3.000000", {}, -3.0f, -3},
    {"Bool", {WorldBool("P", true)}, RESULT_OK, "1.000000", {}, 1.0f, 1},
    {"RealBeyondTheIntRange", {WorldReal("P", 1e20f)}, RESULT_OK, nullptr, {}, 1e20f,
     std::numeric_limits<int32_t>::max()},
    {"NaNIsZeroAsLong", {WorldReal("P", std::numeric_limits<float>::quiet_NaN())}, RESULT_OK, nullptr, {},
     std::numeric_limits<float>::quiet_NaN(), 0},
    {"Missing", {WorldText("Q", "x")}, RESULT_NOT_FOUND, "", {}, 0, 0},
    {"TypeAboveSeven", {RawProperty("P", 8, {1, 2, 3, 4})}, RESULT_NOT_FOUND, "", {}, 0, 0},
    {"StringOfLengthZero", {RawProperty("P", standin::WORLD_PROP_STRING, {'a', 'b', 'c'}, 0)}, RESULT_OK, "", {}, 0, 0},
    {"StringLengthShorterThanItsText", {RawProperty("P", standin::WORLD_PROP_STRING, {'a', 'b', 'c'}, 2)}, RESULT_OK, "a", {},
     0, 0},
    // A real stored with 20 bytes: its 4 are kept, the rest skipped, and the
    // next property still reads.
    {"RealLengthBeyondItsBuffer",
     {RawProperty("P", standin::WORLD_PROP_REAL, std::vector<uint8_t>{0, 0, 0x80, 0x3f, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                                                             9, 9},
          20),
      WorldText("Next", "ok")},
     RESULT_OK, "1.000000", {}, 1.0f, 1},
    // A vector stored with 4 bytes: those are kept, the rest stays zero.
    {"VectorShorterThanItsType", {RawProperty("P", standin::WORLD_PROP_VECTOR, {0, 0, 0x80, 0x3f})}, RESULT_OK,
     "1.000000 0.000000 0.000000", {1, 0, 0}, 0, 0},
};

class WorldObjectPropertyTest : public WorldObjectReaderTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(WorldObjectPropertyTest, ReadsTheValueInEveryForm) {
    const PropertyCase& c = GetParam();
    // "Next" is asked in every case although a single row has it; in the others its answer is a
    // miss that nothing checks.
    g_ReaderAsk = {"P", "Next"};
    Read(standin::BuildWorldFile({{"Thing", c.properties}}));
    ASSERT_EQ(g_ReaderSeen.size(), 1u);
    EXPECT_EQ(g_ReaderSeen[0].className, "Thing");
    const auto& [result, value] = g_ReaderSeen[0].values[0];
    EXPECT_EQ(result, c.result);
    if (c.text) {
        EXPECT_STREQ(value.text, c.text);
    }
    EXPECT_EQ(value.vec, c.vec);
    // NaN is unequal to itself, so an ordinary comparison would fail even when the reader is
    // right.
    if (std::isnan(c.number)) {
        EXPECT_TRUE(std::isnan(value.number));
    } else {
        EXPECT_FLOAT_EQ(value.number, c.number);
    }
    EXPECT_EQ(value.longValue, c.longValue);
    EXPECT_EQ(value.boolValue, c.longValue != 0);
    // The second property reads correctly only if the reader moved on by all 20 stored bytes of
    // the real, not by the 4 it kept.
    if (std::string(c.name) == "RealLengthBeyondItsBuffer") {
        EXPECT_EQ(g_ReaderSeen[0].values[1].first, RESULT_OK);
        EXPECT_STREQ(g_ReaderSeen[0].values[1].second.text, "ok");
    }
    // Holds for every row: a missing name, an unknown type or a length that does not fit is passed
    // over without a console line.
    EXPECT_TRUE(core().ConsoleLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WorldObjectPropertyTest, ::testing::ValuesIn(kPropertyCases),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

TEST_F(WorldObjectReaderTest, RotationGivesItsAnglesAndTheTurn) {
    g_ReaderAsk = {"R"};
    Read(standin::BuildWorldFile({{"Thing", {standin::WorldRotation("R", {0, 1.5708f, 0})}}}));
    ASSERT_EQ(g_ReaderSeen.size(), 1u);
    const PropertyValue& value = g_ReaderSeen[0].values[0].second;
    EXPECT_EQ(value.vec, Vector3(0, 1.5708f, 0));
    EXPECT_STREQ(value.text, "");
    // The expected turn is built from the same three angles by the engine's own math, so the two
    // rotations can be compared exactly.
    Rotation quarter;
    engine.Math()->SetupEuler(&quarter, 0, 1.5708f, 0);
    EXPECT_EQ(value.rot, quarter);
    Vector3 right, up, forward;
    engine.Math()->GetRotationVectors(value.rot, &right, &up, &forward);
    // A quarter turn about y brings forward onto +x. The tolerance is needed because 1.5708 is
    // only a rounded half pi.
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
}

TEST_F(WorldObjectReaderTest, ObjectsInFileOrderWithTheirStandardProperties) {
    // No names are asked for here, so only the classes are recorded. B and C have no properties
    // and must still reach the callback.
    Read(standin::BuildWorldFile({{"A", {WorldVector("Pos", {1, 2, 3}), WorldText("Name", "first")}},
                                  {"B", {}},
                                  {"C", {}}}));
    ASSERT_EQ(g_ReaderSeen.size(), 3u);
    EXPECT_EQ(g_ReaderSeen[0].className, "A");
    EXPECT_EQ(g_ReaderSeen[2].className, "C");
    // Without this the three objects of the first file would still be there when the empty file is
    // checked.
    g_ReaderSeen.clear();
    Read(standin::BuildWorldFile({}));
    EXPECT_TRUE(g_ReaderSeen.empty());
    EXPECT_TRUE(core().ConsoleLines().empty());
    // Outside a callback nothing is found.
    PropertyValue value;
    EXPECT_EQ(WorldObjectReader::GetProperty("Pos", &value), RESULT_NOT_FOUND);
}

TEST_F(WorldObjectReaderTest, AMissingFileIsReported) {
    WorldObjectReader::ReadWorld("worlds/none", RecordObject);
    EXPECT_TRUE(g_ReaderSeen.empty());
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"Couldn't open \"worlds/none\" for input"}));
}

// Cut after every field and inside every field: the objects whose bytes are
// whole are handed on, then the stream error ends the reading.
TEST_F(WorldObjectReaderTest, AFileCutAnywhereStopsWithItsLine) {
    const std::vector<standin::WorldFileObject> objects = {
        {"A", {WorldText("Name", "first"), WorldReal("Scale", 2)}}, {"B", {WorldBool("On", true)}}};
    std::vector<size_t> ends;
    const std::vector<uint8_t> full = standin::BuildWorldFile(objects, &ends);
    // The size of a file holding A alone is also the offset at which A ends in the full file, so a
    // cut from there on leaves A whole.
    const size_t firstEnd = standin::BuildWorldFile({objects[0]}).size();
    g_ReaderAsk = {"Name", "Scale", "On"};
    // Stops one byte short of the full size, so every file tried is incomplete and must end with
    // the error line. Cut 0 is an empty file, which counts as a stream error and not as a missing
    // file.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        g_ReaderSeen.clear();
        core().ClearConsoleLines();
        Read(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        // B is never whole, so the count can only be 0 or 1.
        EXPECT_EQ(g_ReaderSeen.size(), cut >= firstEnd ? 1u : 0u);
        EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"Stream error reading \"worlds/test\""}));
    }
    EXPECT_EQ(ends.back(), full.size());
}

// Counts far beyond the file: reading stops where the bytes do, without
// sizing anything by them.
TEST_F(WorldObjectReaderTest, CountsBeyondTheFileAllocateNothing) {
    std::vector<uint8_t> bytes = standin::BuildWorldFile({{"A", {WorldText("Name", "a")}}});
    bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xff;  // object count
    Read(bytes);
    // A is complete and is handed on; the error comes when the reader looks for the second of the
    // promised objects.
    EXPECT_EQ(g_ReaderSeen.size(), 1u);
    EXPECT_EQ(core().ConsoleLines(), (std::vector<std::string>{"Stream error reading \"worlds/test\""}));
    bytes = standin::BuildWorldFile({{"A", {}}});
    // An object without properties ends the file with its property count, so these four bytes turn
    // that count into 0xffffffff. The object never becomes whole and is not handed on.
    bytes[bytes.size() - 4] = bytes[bytes.size() - 3] = bytes[bytes.size() - 2] = bytes[bytes.size() - 1] = 0xff;
    g_ReaderSeen.clear();
    Read(bytes);
    EXPECT_TRUE(g_ReaderSeen.empty());
}

// Many properties of a few bytes each: what the reader keeps for them grows
// with the bytes it read, not with its largest name and text.
TEST_F(WorldObjectReaderTest, TinyPropertiesHoldLittleMemory) {
    constexpr int kCount = 60000;
    standin::WorldFileObject object{"A", {}};
    for (int i = 0; i < kCount; ++i) object.properties.push_back(RawProperty("", standin::WORLD_PROP_BOOL, {}, 0));
    // Placed after the 60000 empty ones: finding it shows that the whole list was read and kept.
    object.properties.push_back(WorldText("Name", "last"));
    const std::vector<uint8_t> bytes = standin::BuildWorldFile({object});
    core().SetVirtualFile("worlds/test.dat", bytes);
    g_ReaderAsk = {"Name"};
    // Adds the blocks that malloc maps separately to those in use in its arenas, so one large
    // allocation can't escape the measurement.
    const auto held = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    // Taken after the file is stored and the names are set, so the difference covers only what the
    // read leaves allocated.
    const size_t before = held();
    WorldObjectReader::ReadWorld("worlds/test", RecordObject);
    const size_t after = held();
    ASSERT_EQ(g_ReaderSeen.size(), 1u);
    EXPECT_STREQ(g_ReaderSeen[0].values[0].second.text, "last");
    // The sizes are unsigned, so a drop is counted as 0 instead of wrapping to a huge number. The
    // limit is four times the size of the file.
    EXPECT_LT(after > before ? after - before : 0, bytes.size() * 4) << "file of " << bytes.size() << " bytes";
}

}  // namespace
