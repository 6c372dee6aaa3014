/*
 * Tests a table of sprite effects in two ways. The fixture tests convert the shared global table
 * first, then check it as a whole through a hash, by ranges of rows and by a few known rows. The
 * tests of single rows leave that table alone: they build a made-up row, change the fields under
 * test, convert it in place and compare the result. The lookup test runs without the fixture and
 * checks ids against row addresses.
 */
#include "common/sprite_fx_table.h"
#include "tests/support/table_print.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The table is converted once per process; every test here sees it converted.
class ConvertedSpriteFXTable : public ::testing::Test {
protected:
    void SetUp() override { ConvertSpriteFXTable(); }
};

std::string FileName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// One row as text, every field in order; floats exactly.
std::string PrintRow(const SpriteFXInfo& r) {
    char text[1024];
    // %a writes the exact value of a float in hexadecimal, so a change in its last bit shows,
    // where %f could round it away. Text beyond 1023 characters would be cut off, not written past
    // the buffer.
    std::snprintf(text, sizeof(text),
                  "%d %08x %08x [%s] [%s] %a %a %a %a %a %a %a %a %u,%u,%u,%u %a %a %d,%d,%d,%d %d %a,%a,%a %a %a "
                  "%a %a %a %a",
                  r.id, r.flags, r.state, r.file, r.file2, r.emissionTime, r.startDelay, r.param1, r.param2,
                  r.gravity, r.speed, r.scale, r.size2, r.colour[0], r.colour[1], r.colour[2], r.colour[3],
                  r.emitInterval, r.particleLife, r.children[0], r.children[1], r.children[2], r.children[3],
                  r.count, r.offset[0], r.offset[1], r.offset[2], r.spreadA, r.spreadB, r.spinMin, r.spinMax,
                  r.spin3, r.totalLife);
    return text;
}

TEST_F(ConvertedSpriteFXTable, PrintedRowsAreTheSameInBothBuilds) {
    uint64_t hash = kntest::Fnv1a("");
    for (const SpriteFXInfo& row : SpriteFXTable) hash = kntest::Fnv1a(PrintRow(row) + "\n", hash);
    // A change to a printed field, to the format or to the order of rows changes the hash, so an
    // intended change of data needs a new constant. The failure message gives the new value in
    // hexadecimal, but not the row that differs.
    EXPECT_EQ(hash, 0x522f7ed4414a20fcull) << std::hex << hash;
}

TEST_F(ConvertedSpriteFXTable, RowsAreNumberedAndTheRunTimeRowsAreZero) {
    int models = 0;
    int lights = 0;
    for (int32_t i = 0; i < kSpriteFXDefinedRows; ++i) {
        const SpriteFXInfo& row = SpriteFXTable[i];
        EXPECT_EQ(row.id, i);
        EXPECT_NE(std::memchr(row.file, 0, sizeof(row.file)), nullptr);
        EXPECT_NE(std::memchr(row.file2, 0, sizeof(row.file2)), nullptr);
        if (row.flags & kSFXModel) ++models;
        if (row.flags & kSFXLight) {
            ++lights;
            EXPECT_STREQ(row.file, "") << i;
        }
        for (int16_t child : row.children) EXPECT_TRUE(child == -1 || IsSpriteFXDefined(child)) << i;
    }
    EXPECT_EQ(models, 95);
    EXPECT_EQ(lights, 6);

    static const SpriteFXInfo zero{};
    for (int32_t i = kSpriteFXDefinedRows; i < kSpriteFXTableRows; ++i) {
        // The comparison is by bytes, padding included, so a field holding -0.0 would fail
        // although it equals 0.
        EXPECT_EQ(std::memcmp(&SpriteFXTable[i], &zero, sizeof(zero)), 0) << i;
    }
}

TEST_F(ConvertedSpriteFXTable, NamedRows) {
    const SpriteFXInfo& plain = SpriteFXTable[0];
    EXPECT_EQ(FileName(plain.file), "no_flag.spr");
    EXPECT_EQ(plain.count, 0) << "creating effect 0 creates nothing";
    for (int16_t child : plain.children) EXPECT_EQ(child, -1);

    const SpriteFXInfo& smoke = SpriteFXTable[1];
    EXPECT_EQ(FileName(smoke.file), "smoke00.spr");
    EXPECT_EQ(smoke.emissionTime, 0.03f);
    EXPECT_EQ(smoke.emitInterval, 0.01f);
    EXPECT_EQ(smoke.particleLife, 0.5f);
    EXPECT_FLOAT_EQ(smoke.totalLife, 0.52f);  // 2 x 0.01 + 0.5
    EXPECT_EQ(smoke.state & kSFXStateRepeating, kSFXStateRepeating);

    const SpriteFXInfo& bar = SpriteFXTable[2];
    EXPECT_EQ(FileName(bar.file), "bar.abc");
    EXPECT_EQ(bar.flags, 0x21u);
    // 720 degrees in radians: 720 x pi / 180 = 12.566371.
    EXPECT_EQ(bar.spinMin, 12.566371f);
    EXPECT_EQ(bar.spinMax, 12.566371f);
    EXPECT_FLOAT_EQ(bar.scale, 1.0f) << "a model keeps its plain scale factor";
}

TEST_F(ConvertedSpriteFXTable, BloodGlobsSpawnTheirChildren) {
    struct Case {
        int32_t row;
        int16_t children[4];
    };
    const Case cases[] = {
        {329, {343, 349, 346, -1}},
        {331, {343, 349, 346, -1}},
        {333, {343, 347, 346, 349}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const SpriteFXInfo& row = SpriteFXTable[c.row];
        EXPECT_EQ(FileName(row.file), "blood_glob00.spr");
        EXPECT_EQ(FileName(row.file2), "blood_splat00.spr");
        EXPECT_TRUE(row.flags & kSFXLeavesDecal);
        EXPECT_EQ(std::memcmp(row.children, c.children, sizeof(c.children)), 0);
        const uint8_t colour[4] = {200, 0, 0, 240};
        EXPECT_EQ(std::memcmp(row.colour, colour, sizeof(colour)), 0);
        // Comparing with the whole mask demands both bits; a plain truth test would pass with one.
        // The row counts as tinted because its colour is not 255 in all four channels.
        EXPECT_EQ(row.state & (kSFXStateMoving | kSFXStateTinted), kSFXStateMoving | kSFXStateTinted);
        EXPECT_FLOAT_EQ(row.gravity, 1.0f) << "-500 becomes the factor 1.0";
    }
}

TEST_F(ConvertedSpriteFXTable, ASecondConversionChangesNothing) {
    const SpriteFXInfo before = SpriteFXTable[1];
    // The fixture has already converted the table, so this call is a repeat and must report false.
    // Scaling the row again would show: 0.5 x 78.74 gives 39.37 the first time, and a second pass
    // would make it about 3100.
    EXPECT_FALSE(ConvertSpriteFXTable());
    EXPECT_EQ(std::memcmp(&before, &SpriteFXTable[1], sizeof(before)), 0);
    EXPECT_FLOAT_EQ(SpriteFXTable[1].scale, 0.5f * kMetresToWorldUnits);
}

TEST(SpriteFXLookup, EffectNumbersOutsideTheTableFindNoRow) {
    struct Case {
        int32_t id;
        bool inTable;
        bool defined;
    };
    // There are two limits: ids 0 to 446 are defined, while 447 to 646 are undefined but still
    // have a row address. Ids outside both give null.
    const Case cases[] = {
        {0, true, true},     {446, true, true},     {447, true, false},      {646, true, false},
        {647, false, false}, {-1, false, false},    {INT32_MIN, false, false}, {INT32_MAX, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsSpriteFXIdInTable(c.id), c.inTable);
        EXPECT_EQ(IsSpriteFXDefined(c.id), c.defined);
        EXPECT_EQ(GetSpriteFXRow(c.id), c.inTable ? &SpriteFXTable[c.id] : nullptr);
    }
}

// Conversion of single rows made up for the rule under test.
SpriteFXInfo PlainRow() {
    // A row that avoids the special cases: no flags, no offset, full white and a count above 1, so
    // a test changes just the fields its rule depends on. Its total life comes to 1.25: three
    // intervals of 0.25 lie inside the emission time of 1.0, and the particle life adds 0.5.
    SpriteFXInfo row{};
    row.scale = 1.0f;
    row.size2 = 2.0f;
    row.gravity = -500.0f;
    std::memset(row.colour, 255, sizeof(row.colour));
    row.emissionTime = 1.0f;
    row.emitInterval = 0.25f;
    row.particleLife = 0.5f;
    row.count = 4;
    // Zero would name a real child, as effect 0 is defined, so empty slots need -1.
    for (int16_t& child : row.children) child = -1;
    row.spinMin = 90.0f;
    row.spinMax = 180.0f;
    // Nonzero leftovers in spin3 and state show whether conversion clears the one and rebuilds the
    // other.
    row.spin3 = 7.0f;
    row.state = 0xFFFFFFFFu;
    return row;
}

TEST(SpriteFXConversion, ChildrenOutsideTheDefinedEffectsAreDropped) {
    SpriteFXInfo row = PlainRow();
    // 446 is the last defined effect and 447 the first past it. A dropped child becomes -1 in its
    // own slot; those behind it do not move up.
    const int16_t in[4] = {447, -5, 446, 0};
    std::memcpy(row.children, in, sizeof(in));
    ConvertSpriteFXRow(row);
    const int16_t expected[4] = {-1, -1, 446, 0};
    EXPECT_EQ(std::memcmp(row.children, expected, sizeof(expected)), 0);

    SpriteFXInfo extremes = PlainRow();
    // 500 lies inside the table but past its defined rows, so it is dropped too.
    const int16_t far[4] = {500, INT16_MAX, INT16_MIN, -1};
    std::memcpy(extremes.children, far, sizeof(far));
    ConvertSpriteFXRow(extremes);
    for (int16_t child : extremes.children) EXPECT_EQ(child, -1);
}

TEST(SpriteFXConversion, UnitsSpinAndGravity) {
    struct Case {
        const char* name;
        uint32_t flags;
        float scale, size2, spinMin, spinMax, gravity;
    };
    const float toRadians = 3.1415927f / 180.0f;
    // Lengths are multiplied by 78.74, except scale on a model and size2 with the sound flag. A
    // model or a row with 0x8000 gets its spin in radians, 90 degrees becoming 1.5708, and its
    // gravity of -500 as the factor 1. The other rows lose their spin and keep -500, and a light
    // does so even with 0x8000.
    const Case cases[] = {
        {"particles", 0x0, 78.74f, 2.0f * 78.74f, 0.0f, 0.0f, -500.0f},
        {"sound value", kSFXSoundSize, 78.74f, 2.0f, 0.0f, 0.0f, -500.0f},
        {"model", kSFXModel, 1.0f, 2.0f * 78.74f, 90.0f * toRadians, 180.0f * toRadians, 1.0f},
        {"moving pieces", 0x8000, 78.74f, 2.0f * 78.74f, 90.0f * toRadians, 180.0f * toRadians, 1.0f},
        {"light", kSFXLight | 0x8000, 78.74f, 2.0f * 78.74f, 0.0f, 0.0f, -500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFXInfo row = PlainRow();
        row.flags = c.flags;
        ConvertSpriteFXRow(row);
        EXPECT_FLOAT_EQ(row.scale, c.scale);
        EXPECT_FLOAT_EQ(row.size2, c.size2);
        EXPECT_FLOAT_EQ(row.spinMin, c.spinMin);
        EXPECT_FLOAT_EQ(row.spinMax, c.spinMax);
        EXPECT_EQ(row.spin3, 0.0f);
        EXPECT_FLOAT_EQ(row.gravity, c.gravity);
    }
}

TEST(SpriteFXConversion, AxisAlignedFlagIsResolved) {
    struct Case {
        uint32_t in, out;
    };
    // Alone, the axis-aligned flag brings in the not-pushed-out flag; together with that flag, or
    // on a model or light, it is removed. The result of the first case is the input of the second,
    // so converting a row twice would lose the flag.
    const Case cases[] = {
        {kSFXAxisAligned, kSFXAxisAligned | kSFXNotPushedOut},
        {kSFXAxisAligned | kSFXNotPushedOut, kSFXNotPushedOut},
        {kSFXAxisAligned | kSFXModel, kSFXModel},
        {kSFXAxisAligned | kSFXLight, kSFXLight},
        {kSFXNotPushedOut, kSFXNotPushedOut},
    };
    for (const Case& c : cases) {
        SpriteFXInfo row = PlainRow();
        row.flags = c.in;
        ConvertSpriteFXRow(row);
        EXPECT_EQ(row.flags, c.out) << std::hex << c.in;
    }
}

// The derived state starts from zero whatever the row held.
TEST(SpriteFXConversion, DerivedState) {
    struct Case {
        const char* name;
        void (*edit)(SpriteFXInfo&);
        uint32_t state;
    };
    // Repeating follows the nonzero interval, even when the emission time is 0. Moving comes from
    // a single instance without an interval, from missing timing or from certain flags, but the
    // model with 0x8000 and the light stay without it. One nonzero offset component or one colour
    // channel below 255 is enough to set its bit.
    const Case cases[] = {
        {"repeating particles", [](SpriteFXInfo&) {}, kSFXStateRepeating},
        {"one emission", [](SpriteFXInfo& r) { r.emitInterval = 0.0f; }, 0},
        {"single instance", [](SpriteFXInfo& r) { r.emitInterval = 0.0f, r.count = 1; }, kSFXStateMoving},
        {"no timing", [](SpriteFXInfo& r) { r.emissionTime = 0.0f, r.particleLife = 0.0f; },
         kSFXStateMoving | kSFXStateRepeating},
        {"attached children", [](SpriteFXInfo& r) { r.flags = kSFXChildrenAttached; },
         kSFXStateMoving | kSFXStateRepeating},
        {"flag 0x10", [](SpriteFXInfo& r) { r.flags = 0x10; }, kSFXStateMoving | kSFXStateRepeating},
        {"axis aligned", [](SpriteFXInfo& r) { r.flags = kSFXAxisAligned; }, kSFXStateMoving | kSFXStateRepeating},
        {"model never moving", [](SpriteFXInfo& r) { r.flags = kSFXModel | 0x8000, r.emitInterval = 0.0f; }, 0},
        {"light never moving", [](SpriteFXInfo& r) { r.flags = kSFXLight, r.count = 1, r.emitInterval = 0.0f; },
         0},
        {"offset", [](SpriteFXInfo& r) { r.offset[2] = -1.0f; }, kSFXStateRepeating | kSFXStateOffset},
        {"tinted", [](SpriteFXInfo& r) { r.colour[3] = 254; }, kSFXStateRepeating | kSFXStateTinted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFXInfo row = PlainRow();
        c.edit(row);
        ConvertSpriteFXRow(row);
        EXPECT_EQ(row.state, c.state);
    }
}

TEST(SpriteFXConversion, TotalLifetime) {
    struct Case {
        float emission, interval, life, total;
    };
    // An interval that ends exactly with the emission time does not count: 0.03 / 0.01 is 3, but 2
    // are used. In the last case 600 / 1e-7 gives 6e9 intervals, more than a 32-bit int can hold.
    const Case cases[] = {
        {0.03f, 0.01f, 0.5f, 0.52f},  // 3 intervals fit exactly: 2 inside
        {1.0f, 0.3f, 0.5f, 1.4f},     // 3 whole intervals inside
        {0.5f, 0.5f, 0.2f, 0.2f},     // the interval equals the emission time
        {2.0f, 0.0f, 0.5f, 2.0f},     // no interval: the larger
        {0.5f, 1.0f, 0.2f, 0.2f},     // interval beyond the emission time: one lifetime
        {0.0f, 0.1f, 0.7f, 0.7f},
        {3.0f, 0.1f, 0.0f, 3.0f},     // no particle lifetime: the emission time
        {600.0f, 1e-7f, 1.0f, 601.0f},  // intervals far beyond int range: no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.emission << " " << c.interval << " " << c.life);
        SpriteFXInfo row = PlainRow();
        row.emissionTime = c.emission;
        row.emitInterval = c.interval;
        row.particleLife = c.life;
        ConvertSpriteFXRow(row);
        EXPECT_NEAR(row.totalLife, c.total, c.total * 1e-5f);
    }
}

}  // namespace
