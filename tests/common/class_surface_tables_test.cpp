/*
 * Pins the player class table and the surface table to literal values, to null answers for ids
 * outside their rows, and to a hash of their rows printed as text. The class table is reached
 * through static functions, so it is shared by the tests: the fixture binds it and transposes its
 * speeds before each one, and the test that overwrites a matrix puts the old numbers back. The
 * surface table is an object built by each test, bound by its constructor, emptied by Reset and
 * filled again by Bind. A client build also checks the calls that binding makes to the sound
 * layer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/player_class_table.h"
#include "common/surface_table.h"
#include "tests/support/table_print.h"
#include "tests/support/client_services_double.h"

using kntest::Append;
using kntest::Fnv1a;

namespace {

// The attribute lets the compiler check the arguments against the format string: the format is
// parameter 2 and its arguments start at 3.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    // One call adds at most 511 characters, because vsnprintf cuts the text to the buffer and
    // keeps a place for the terminator. A long row therefore has to be put together from several
    // calls.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    out += text;
}

using Speeds = std::array<float, 5>;

// ---- Player classes

class PlayerClassTableTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the pair of steps is repeated many times in one
    // process. The expected numbers hold only if repeating it leaves the matrices in the same
    // layout.
    void SetUp() override {
        PlayerClassTable::Bind();
        PlayerClassTable::TransposeSpeeds();  // the module's start-up step
    }

    // Copies the five floats starting at row * 5, so row 2 begins at index 10. The matrix has 30
    // floats, which limits row to 0-5, and specialty must be a valid class because the pointer
    // from Get is used unchecked.
    static Speeds Row(int32_t specialty, int row) {
        Speeds out{};
        std::memcpy(out.data(), &PlayerClassTable::Get(specialty)->m_SpeedMatrix[row * 5], sizeof(out));
        return out;
    }
};

// The samples touch each class from 0 to 8 and each row from 0 to 5. They also tell the two
// possible layouts apart: in row order the second float of class 0 is 0, still in the row without
// a key, while in column order it would be 150, the walk speed of row 1.
TEST_F(PlayerClassTableTest, SpeedMatrixIsRowMajorByKeysAndStance) {
    struct Case {
        int32_t specialty;
        int row;
        Speeds speeds;  // walk, run, crouched walk, crouched run, jump
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0, 500}},           // no direction key: standing, but a jump
        {0, 1, {150, 350, 40, 175, 475}},    {4, 2, {115, 315, 30, 125, 450}},  // medic runs like a commando
        {1, 1, {150, 385, 40, 175, 475}},    {2, 5, {115, 250, 25, 115, 300}},
        {5, 3, {125, 270, 30, 125, 400}},    {3, 4, {130, 365, 35, 135, 425}},
        {6, 5, {115, 200, 25, 115, 300}},    {7, 1, {150, 300, 40, 175, 475}},
        {8, 0, {0, 0, 0, 0, 400}},           {8, 3, {125, 350, 100, 150, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.specialty, c.row), c.speeds) << c.specialty << " row " << c.row;
}

// Two calls that undo each other would also pass the byte comparison, as would a matrix in the
// wrong layout that merely stays put. The last check on row 1 of class 0 therefore ties the
// unchanged bytes to the right layout.
TEST_F(PlayerClassTableTest, TransposingAgainChangesNothing) {
    std::vector<std::array<float, 30>> before(PlayerClassTable::kClassCount);
    for (int32_t s = 0; s < PlayerClassTable::kClassCount; ++s)
        std::memcpy(before[s].data(), PlayerClassTable::Get(s)->m_SpeedMatrix, sizeof(before[s]));
    PlayerClassTable::TransposeSpeeds();
    PlayerClassTable::TransposeSpeeds();
    for (int32_t s = 0; s < PlayerClassTable::kClassCount; ++s)
        EXPECT_EQ(std::memcmp(before[s].data(), PlayerClassTable::Get(s)->m_SpeedMatrix, sizeof(before[s])), 0) << s;
    EXPECT_EQ(Row(0, 1), (Speeds{150, 350, 40, 175, 475}));
}

TEST_F(PlayerClassTableTest, ClassRows) {
    struct Case {
        const char* name;
        int32_t startCash, roundCash, storedValue;
        uint32_t armour;
        float physics;
        // Only filled slots are listed; a slot that is left out is expected to hold -1, so an
        // empty list means an empty loadout.
        std::vector<std::pair<int, int16_t>> loadout;  // slot: row
    };
    // The position in this array is the class id, because the loop below reads cases[s]. A new
    // class needs its entry at the same place as its id, and the array must have at least
    // kClassCount entries.
    const Case cases[] = {
        {"commando", 2300, 1150, 150, 1, 200, {{9, 11}}},
        {"recon", 1200, 600, 150, 0, 200, {{6, 10}, {9, 11}}},
        {"heavyweapons", 4100, 2050, 150, 1, 200, {{9, 11}}},
        {"sniper", 3500, 1750, 150, 0, 200, {{9, 11}}},
        {"medic", 2300, 1150, 150, 0, 200, {{6, 4}, {9, 11}}},
        {"demoman", 3500, 1750, 150, 1, 200, {{9, 11}}},
        {"vip", 2500, 0, 0, 2, 200, {{2, 1}, {9, 11}}},
        {"intelofficer", 0, 0, 0, 255, 200, {}},
        {"no_specialty", 1000, 1000, 0, 255, 2000, {{2, 1}, {9, 11}}},
    };
    for (int32_t s = 0; s < PlayerClassTable::kClassCount; ++s) {
        const Case& c = cases[s];
        const PlayerClassInfo& row = *PlayerClassTable::Get(s);
        EXPECT_EQ(row.m_Id, s);
        EXPECT_STREQ(row.m_Name, c.name);
        EXPECT_EQ(row.m_StartCash, c.startCash) << c.name;
        EXPECT_EQ(row.m_RoundCash, c.roundCash) << c.name;
        EXPECT_EQ(row.m_StoredValue, c.storedValue) << c.name;
        EXPECT_EQ(row.m_DefaultArmour, c.armour) << c.name;
        EXPECT_EQ(row.m_PhysicsValue, c.physics) << c.name;
        for (float scale : row.m_SpeedScales) EXPECT_EQ(scale, 1.0f) << c.name;
        // Builds the full slot array from the short list. For recon every slot starts at -1, then
        // slot 6 becomes 10 and slot 9 becomes 11.
        int16_t expected[PlayerClassInfo::kSlotCount];
        std::fill(std::begin(expected), std::end(expected), int16_t{-1});
        for (const auto& [slot, tableRow] : c.loadout) expected[slot] = tableRow;
        // Comparing the whole array also catches an item in a slot that the case does not list.
        // Both loadouts of a class must equal the same expected array.
        EXPECT_EQ(std::memcmp(row.m_DefaultLoadout, expected, sizeof(expected)), 0) << c.name;
        EXPECT_EQ(std::memcmp(row.m_SecondLoadout, expected, sizeof(expected)), 0) << c.name;
    }
}

// 9 is the first id past the last class and -1 the nearest one below the first. The two extremes
// catch a range check that works on an offset or a product of the id instead of the id itself.
TEST_F(PlayerClassTableTest, GetAnswersNullOutsideTheClasses) {
    for (int32_t s : {-1, 9, 10, INT32_MIN, INT32_MAX}) EXPECT_EQ(PlayerClassTable::Get(s), nullptr) << s;
    for (int32_t s = 0; s <= 8; ++s) ASSERT_NE(PlayerClassTable::Get(s), nullptr) << s;
}

// Bad ids and a null matrix must leave each class as it was, byte for byte. The null is sent with
// id 3, which is valid, so only the missing matrix can be the reason for ignoring that call.
TEST_F(PlayerClassTableTest, SetSpeedMatrixWritesOnlyAValidClass) {
    std::vector<std::array<float, 30>> saved(PlayerClassTable::kClassCount);
    for (int32_t s = 0; s < PlayerClassTable::kClassCount; ++s)
        std::memcpy(saved[s].data(), PlayerClassTable::Get(s)->m_SpeedMatrix, sizeof(saved[s]));

    float received[30];
    // Thirty different values, 0 to 29, so a float that lands in the wrong place shows up. The
    // later memcmp also proves that the matrix is stored in the order it was received, without
    // another transposing.
    for (int i = 0; i < 30; ++i) received[i] = static_cast<float>(i);
    for (int32_t bad : {-1, 9, INT32_MIN, INT32_MAX}) PlayerClassTable::SetSpeedMatrix(bad, received);
    PlayerClassTable::SetSpeedMatrix(3, nullptr);
    for (int32_t s = 0; s < PlayerClassTable::kClassCount; ++s)
        EXPECT_EQ(std::memcmp(saved[s].data(), PlayerClassTable::Get(s)->m_SpeedMatrix, sizeof(saved[s])), 0) << s;

    PlayerClassTable::SetSpeedMatrix(3, received);
    EXPECT_EQ(std::memcmp(PlayerClassTable::Get(3)->m_SpeedMatrix, received, sizeof(received)), 0);
    // The class with the preceding id shows that the write stayed inside class 3.
    EXPECT_EQ(std::memcmp(saved[2].data(), PlayerClassTable::Get(2)->m_SpeedMatrix, sizeof(saved[2])), 0);

    // The table is shared with the tests that run later in this process, so the original numbers
    // go back.
    PlayerClassTable::SetSpeedMatrix(3, saved[3].data());
}

// Four columns of each row are multiplied and column 4, the jump, is copied as it is. Class 0 with
// factor 0.5 gives 350 * 0.5 = 175 at index 5 + 1, while index 4 keeps its 500. Halving is exact
// in binary floating point, so exact comparison works here.
TEST_F(PlayerClassTableTest, ScaleSpeedsLeavesTheJumpColumn) {
    float scaled[30];
    const float* source = PlayerClassTable::Get(0)->m_SpeedMatrix;
    PlayerClassTable::ScaleSpeeds(0.5f, source, scaled);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(scaled[row * 5 + column], source[row * 5 + column] * 0.5f) << row << "," << column;
        EXPECT_EQ(scaled[row * 5 + 4], source[row * 5 + 4]) << row;
    }
    EXPECT_EQ(scaled[5 + 1], 175.0f);  // commando running forward
    EXPECT_EQ(scaled[4], 500.0f);
}

// Both kinds of build compile this same literal, so each must print identical rows. Nine
// significant digits are enough to tell any two different floats apart, which makes the hash react
// to the smallest change of a value.
TEST_F(PlayerClassTableTest, PrintedRowsAreTheSameInBothBuilds) {
    std::string printed;
    for (int32_t s = 0; s < PlayerClassTable::kClassCount; ++s) {
        const PlayerClassInfo& r = *PlayerClassTable::Get(s);
        Append(printed, "%d|%s|%.9g|", r.m_Id, r.m_Name, r.m_PhysicsValue);
        for (float f : r.m_SpeedScales) Append(printed, "%.9g,", f);
        for (float f : r.m_SpeedMatrix) Append(printed, "%.9g,", f);
        Append(printed, "|%d|%d|%d|", r.m_StartCash, r.m_RoundCash, r.m_StoredValue);
        for (int16_t v : r.m_DefaultLoadout) Append(printed, "%d,", v);
        Append(printed, "|%u|%u|", r.m_Spare, r.m_DefaultArmour);
        for (int16_t v : r.m_SecondLoadout) Append(printed, "%d,", v);
        Append(printed, "|%u\n", r.m_SecondSpare);
    }
    // The hash covers separators and field order too, so a change to the format strings above
    // needs a new number. On a mismatch the full text is shown, because the hash alone cannot tell
    // which row differs.
    EXPECT_EQ(Fnv1a(printed), 0xC34CB0638543D2F0ull) << printed;
}

// ---- Surfaces

std::string PrintSurfaceRow(const SurfaceInfo& r) {
    // Turns one row into one line of text. The order of the fields is part of the hash checked
    // further down, so moving or adding a field changes that hash even when the table stays the
    // same.
    std::string out;
    Append(out, "%d|%s|%u|%.9g|%s|%s|%s|%s|", r.m_Id, r.m_Name, r.m_Flags, r.m_BlockingValue, r.m_FootstepSet,
           r.m_ImpactSet, r.m_GrenadeSet, r.m_ShellSet);
    for (float f : r.m_Volumes) Append(out, "%.9g,", f);
    for (int32_t v : r.m_Variants) Append(out, "%d,", v);
    Append(out, "|%.9g|%.9g,%.9g|", r.m_PenetrationFactor, r.m_ClientFactors[0], r.m_ClientFactors[1]);
    for (uint16_t v : r.m_EffectIds) Append(out, "%u,", v);
    return out + "\n";
}

// Valid ids run from 0 to m_Count - 1, that is 0 to 61. The first id refused is 62, the count
// itself.
TEST(SurfaceTableTest, GetStaysInsideTheRows) {
    SurfaceTable table;  // binds at once
    ASSERT_EQ(table.m_Count, 62u);
    for (int32_t id : {0, 33, 61}) {
        ASSERT_NE(table.Get(id), nullptr) << id;
        EXPECT_EQ(table.Get(id)->m_Id, id);
    }
    for (int32_t id : {62, 63, 1000, INT32_MAX, -1, INT32_MIN}) EXPECT_EQ(table.Get(id), nullptr) << id;

    // Reset brings the count down to 0, which makes even id 0 invalid; Bind then fills the same
    // object again.
    table.Reset();
    EXPECT_EQ(table.m_Count, 0u);
    EXPECT_EQ(table.Get(0), nullptr);
    table.Bind();
    // The spelling is the text stored in the table, so it must match letter for letter.
    EXPECT_STREQ(table.Get(47)->m_Name, "Kevalar");
}

// Sorts the ids into sets by a property of their row and compares the complete sets, so both a
// missing member and an additional one fail.
TEST(SurfaceTableTest, PenetrationFlagsAndNames) {
    SurfaceTable table;
    std::set<int32_t> seeThrough, stopping, skipSolid, skipOpaque;
    for (int32_t id = 0; id < 62; ++id) {
        const SurfaceInfo& row = *table.Get(id);
        EXPECT_EQ(row.m_Id, id);
        EXPECT_LT(std::strlen(row.m_Name), sizeof(row.m_Name));
        EXPECT_GE(row.m_PenetrationFactor, 0.0f);
        EXPECT_LE(row.m_PenetrationFactor, 1.0f);
        // Only the exact ends of the range count. Surface 8 with its 0.01 is almost see-through,
        // yet belongs to neither of these two sets.
        if (row.m_PenetrationFactor == 0.0f) seeThrough.insert(id);
        if (row.m_PenetrationFactor == 1.0f) stopping.insert(id);
        // The flags are independent bits, so one surface can be in several sets: 36 skips both
        // filters and is see-through as well, while 33 skips the solid filter and still stops
        // every bullet.
        if (row.m_Flags & kSurfaceSkipSolidFilter) skipSolid.insert(id);
        if (row.m_Flags & kSurfaceSkipOpaqueFilter) skipOpaque.insert(id);
    }
    EXPECT_EQ(seeThrough, (std::set<int32_t>{36, 61}));  // invisible to bullets
    EXPECT_EQ(stopping, (std::set<int32_t>{0, 33, 52}));  // stop every bullet
    EXPECT_EQ(skipSolid, (std::set<int32_t>{33, 36, 52, 53, 61}));
    EXPECT_EQ(skipOpaque, (std::set<int32_t>{8, 24, 36, 43}));

    const SurfaceInfo& generic = *table.Get(0);
    EXPECT_STREQ(generic.m_ImpactSet, "Richocet");
    const SurfaceInfo& flesh = *table.Get(41);
    EXPECT_EQ(flesh.m_Flags, 2u);
    // 0.36 has no exact binary form, so this comparison allows for a small rounding difference.
    EXPECT_FLOAT_EQ(flesh.m_PenetrationFactor, 0.36f);
    EXPECT_EQ(flesh.m_EffectIds[3], 337);
    EXPECT_STREQ(table.Get(49)->m_Name, "Oil Barrel / Pipe");
    EXPECT_STREQ(table.Get(55)->m_Name, "Money $100 Bills");
    EXPECT_FLOAT_EQ(table.Get(8)->m_PenetrationFactor, 0.01f);

    // The client's blocking column: the sky stops the sky test, see-through surfaces do not.
    EXPECT_GT(table.Get(33)->m_BlockingValue, 0.0f);
    EXPECT_GT(table.Get(17)->m_BlockingValue, 0.0f);
    EXPECT_EQ(table.Get(36)->m_BlockingValue, 0.0f);
    EXPECT_EQ(table.Get(61)->m_BlockingValue, 0.0f);
}

TEST(SurfaceTableTest, PrintedRowsAreTheSameInBothBuilds) {
    SurfaceTable table;
    std::string printed;
    for (int32_t id = 0; id < 62; ++id) printed += PrintSurfaceRow(*table.Get(id));
    EXPECT_EQ(Fnv1a(printed), 0x508C7072F5B49FF4ull) << printed;
}

#if defined(KN_CLIENT_BUILD)
// The list of recorded calls may already hold entries from earlier tests, so positions and totals
// here are counted from start.
TEST(SurfaceTableTest, ClientHandsEveryRowToTheSoundLayerOnce) {
    auto& calls = kntest::ClientServiceCalls();
    const size_t start = calls.size();
    SurfaceTable table;
    table.Bind();  // bound already: nothing more
    // One call for the number of surfaces plus 62 calls for the rows makes 63. The second Bind
    // added none.
    ASSERT_EQ(calls.size() - start, 63u);
    EXPECT_EQ(calls[start].name, "KnSound_SetSurfaceCount");
    EXPECT_EQ(calls[start].ints, std::vector<int64_t>{62});
    for (int32_t id = 0; id < 62; ++id) {
        // The 1 steps over the count call, so the sounds of row 47 are found at start + 48.
        const kntest::ServiceCall& call = calls[start + 1 + id];
        const SurfaceInfo& row = *table.Get(id);
        ASSERT_EQ(call.name, "KnSound_SetSurfaceSounds");
        EXPECT_EQ(call.ints, (std::vector<int64_t>{id, row.m_Variants[0], row.m_Variants[1], row.m_Variants[2],
                                                   row.m_Variants[3]}));
        EXPECT_EQ(call.floats, (std::vector<float>{row.m_Volumes[0], row.m_Volumes[1], row.m_Volumes[2],
                                                   row.m_Volumes[3]}));
    }
    const kntest::ServiceCall& kevlar = calls[start + 1 + 47];
    EXPECT_EQ(kevlar.texts, (std::vector<std::string>{"steel", "BulletHit_ArmourLite", "generic_hard", "carpet"}));
    EXPECT_EQ(kevlar.floats, (std::vector<float>{0.8f, 1.0f, 1.0f, 1.0f}));

    // Unbound and bound again: the sound layer hears it all again.
    table.Reset();
    table.Bind();
    // Two full rounds of 63 calls, so Reset itself sends nothing.
    EXPECT_EQ(calls.size() - start, 126u);
}
#endif

}  // namespace
