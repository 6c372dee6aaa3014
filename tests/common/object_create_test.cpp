/*
 * Checks how ObjectCreateRecord::FillFromProperties turns named properties into record fields. A
 * test builds a PropTable with the small value helpers, and Fill hands it to the code under test
 * through TableGetter, which reports a missing name as RESULT_NOT_FOUND. The returned record is
 * then compared field by field. The fixture binds its own engine before a test body runs and
 * unbinds it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "platform/engine/engine_types.h"
#include "platform/standin/standin.h"
#include "tests/support/engine_fixture.h"

namespace {

// Property getter over a table; names not in it do not exist.
using PropTable = std::map<std::string, PropertyValue>;

// The context must point to a PropTable, since the cast cannot check it. For an unknown name the
// output is left untouched and the result code alone tells the caller.
EngineResult TableGetter(void* context, const char* name, PropertyValue* out) {
    const auto& table = *static_cast<const PropTable*>(context);
    auto it = table.find(name);
    if (it == table.end()) return RESULT_NOT_FOUND;
    *out = it->second;
    return RESULT_OK;
}

// std::string::copy writes no terminator, so the copy stops one short of kTextSize and the last
// byte stays as PropertyValue set it up.
PropertyValue Text(const std::string& text) {
    PropertyValue prop;
    text.copy(prop.text, PropertyValue::kTextSize - 1);
    return prop;
}

PropertyValue Bool(bool value) {
    PropertyValue prop;
    prop.boolValue = value;
    return prop;
}

// Sets both the integer and the float member, so a reader of either sees the value. Above 2^24 the
// float may round, but 1 << 29 is a power of two and stays exact.
PropertyValue Long(int32_t value) {
    PropertyValue prop;
    prop.longValue = value;
    prop.number = static_cast<float>(value);
    return prop;
}

class ObjectCreateTest : public ::testing::Test {
protected:
    void SetUp() override { BindEngineInterfaces(&m_engine); }
    // Unbinds while m_engine still exists: gtest runs TearDown before the fixture's members are
    // destroyed.
    void TearDown() override { BindEngineInterfaces(nullptr); }

    ObjectCreateRecord Fill(const PropTable& table, uint32_t startFlags = 0) {
        ObjectCreateRecord record;
        record.m_Flags = startFlags;
        // The const_cast is there because the context is passed as a plain void pointer;
        // TableGetter casts it back to const and does not change the table.
        ObjectCreateRecord::FillFromProperties(&record, TableGetter, const_cast<PropTable*>(&table));
        return record;
    }

    kntest::StandinEngine m_engine;
};

TEST_F(ObjectCreateTest, MissingPropertiesLeaveFieldsAlone) {
    ObjectCreateRecord record;
    record.m_Flags = 0x1234;
    record.m_Flags2 = 0x2;
    record.m_Pos = Vector3(1, 2, 3);
    std::strcpy(record.m_Name, "kept");
    std::strcpy(record.m_Filename, "kept.ltb");
    std::strcpy(record.m_SkinNames[9], "skin");
    PropTable empty;
    ObjectCreateRecord::FillFromProperties(&record, TableGetter, &empty);

    EXPECT_EQ(record.m_Flags, 0x1234u);
    EXPECT_EQ(record.m_Flags2, 0x2u);
    EXPECT_EQ(record.m_Pos, Vector3(1, 2, 3));
    EXPECT_STREQ(record.m_Name, "kept");
    EXPECT_STREQ(record.m_Filename, "kept.ltb");
    EXPECT_STREQ(record.m_SkinNames[9], "skin");
    // The test sets neither this field nor m_CreateKind, so 0 and 1 are the values a fresh record
    // starts with.
    EXPECT_EQ(record.m_ObjectType, 0u);
    EXPECT_EQ(record.m_CreateKind, 1u);
}

TEST_F(ObjectCreateTest, CopiesNamePositionRotationAndFile) {
    PropTable table;
    table["Name"] = Text("Door01");
    table["Pos"].vec = Vector3(10, -20, 30.5f);
    table["Rotation"].rot = Rotation{0, 0.5f, 0, 0.5f};
    table["Filename"] = Text("models/door.ltb");
    const ObjectCreateRecord record = Fill(table);

    EXPECT_STREQ(record.m_Name, "Door01");
    EXPECT_EQ(record.m_Pos, Vector3(10, -20, 30.5f));
    EXPECT_EQ(record.m_Rotation, (Rotation{0, 0.5f, 0, 0.5f}));
    EXPECT_STREQ(record.m_Filename, "models/door.ltb");
    EXPECT_STREQ(record.m_Text, "");
}

struct FlagCase {
    const char* label;
    PropTable table;
    uint32_t startFlags;
    uint32_t flags;
    uint32_t flags2;
};

// Flags must be applied before the single bools: 0x1003 with Visible false clears bit 0x1 and
// gives 0x1002, while the other order would end at 0x1003. The order of entries in a case has no
// influence, since PropTable is a sorted map. A bool changes its own bit and keeps the rest,
// whereas Flags overwrites the whole word.
TEST_F(ObjectCreateTest, FlagPropertiesInOrder) {
    const FlagCase cases[] = {
        {"Flags then Visible false", {{"Flags", Long(0x1003)}, {"Visible", Bool(false)}}, 0, 0x1002, 0},
        {"Flags replaces the start", {{"Flags", Long(1 << 29)}}, 0xffff, 0x20000000, 0},
        {"bools set their bits",
         {{"Visible", Bool(true)}, {"Shadow", Bool(true)}, {"RotateableSprite", Bool(true)},
          {"Solid", Bool(true)}, {"Gravity", Bool(true)}, {"TouchNotify", Bool(true)}, {"Rayhit", Bool(true)}},
         0, 0x1 | 0x2 | 0x8 | 0x2000 | 0x20000 | 0x10000 | 0x1000, 0},
        {"bools clear their bits",
         {{"Visible", Bool(false)}, {"Shadow", Bool(false)}, {"RotateableSprite", Bool(false)},
          {"Solid", Bool(false)}, {"Gravity", Bool(false)}, {"TouchNotify", Bool(false)}, {"Rayhit", Bool(false)}},
         0xffffffff, ~uint32_t(0x1 | 0x2 | 0x8 | 0x2000 | 0x20000 | 0x10000 | 0x1000), 0},
        {"Chromakey is the second word", {{"Chromakey", Bool(true)}}, 0x4, 0x4, 0x2},
    };
    for (const FlagCase& c : cases) {
        const ObjectCreateRecord record = Fill(c.table, c.startFlags);
        EXPECT_EQ(record.m_Flags, c.flags) << c.label;
        EXPECT_EQ(record.m_Flags2, c.flags2) << c.label;
    }
}

TEST_F(ObjectCreateTest, TextsAreCutTo127Characters) {
    const std::string longText(200, 'x');
    const std::string cut(127, 'x');
    for (const char* key : {"Name", "Filename", "Skin", "Skin0"}) {
        PropTable table{{key, Text(longText)}};
        const ObjectCreateRecord record = Fill(table);
        // Skin and Skin0 both end up in slot 0, because a list without a separator is a single
        // command.
        const char* field = std::string(key) == "Name" ? record.m_Name
                            : std::string(key) == "Filename" ? record.m_Filename
                                                             : record.m_SkinNames[0];
        EXPECT_EQ(std::string(field), cut) << key;
    }
}

struct SkinCase {
    const char* label;
    PropTable table;
    std::vector<std::string> skins;  // all ten
};

// The list is split at ';' and at line ends, and the first word of a command fills the next slot;
// quotes keep a blank inside a word, so "c d.dtx" stays whole while b.dtx and e are dropped. With
// twelve commands s10 and s11 have no slot. Skin3 replaces s3, so numbered skins must be applied
// after the list.
TEST_F(ObjectCreateTest, SkinListAndNumberedSkins) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "s" + std::to_string(i) + ";";
    const SkinCase cases[] = {
        {"twelve commands fill ten, Skin3 overrides",
         {{"Skin", Text(twelve)}, {"Skin3", Text("override")}},
         {"s0", "s1", "s2", "override", "s4", "s5", "s6", "s7", "s8", "s9"}},
        {"first word of each command",
         {{"Skin", Text("a.dtx b.dtx;\"c d.dtx\" e\nf.dtx")}},
         {"a.dtx", "c d.dtx", "f.dtx", "", "", "", "", "", "", ""}},
        {"numbered skins alone", {{"Skin0", Text("zero")}, {"Skin9", Text("nine")}},
         {"zero", "", "", "", "", "", "", "", "", "nine"}},
    };
    for (const SkinCase& c : cases) {
        const ObjectCreateRecord record = Fill(c.table);
        for (int i = 0; i < ObjectCreateRecord::kSkinCount; ++i)
            EXPECT_EQ(std::string(record.m_SkinNames[i]), c.skins[i]) << c.label << " skin " << i;
    }
}

}  // namespace
