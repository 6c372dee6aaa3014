/*
 * Checks the equipment table through its static interface: binding, printed contents, lookup by
 * row and by id, and, in the server build, the precache list. The fixture puts name strings into
 * the engine double before Bind runs, because the table copies in the shown names as it binds. The
 * table outlives a single test, so Bind is called in each test and may find the work already done.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/equipment_table.h"
#include "common/string_id_table.h"
#include "tests/support/table_print.h"
#include "tests/support/client_services_double.h"
#include "tests/support/engine_fixture.h"

using kntest::Append;
using kntest::Fnv1a;

namespace {

// Everything but the shown name, which localisation replaces.
std::string PrintEquipmentRow(const EquipmentInfo& e) {
    std::string out;
    // %.9g gives enough digits to tell two different floats apart, so the hash of these rows
    // notices the smallest change in a value.
    Append(out, "%x|%d|%s|%s|%s|%u|%u|%.9g|%.9g|%.9g|%d|", e.m_Flags, e.m_Kind, e.m_Name, e.m_Model, e.m_Skin,
           e.m_Uses, e.m_Price, e.m_Timer, e.m_DeployTime, e.m_StowTime, e.m_PresentationValue);
    for (float f : e.m_ViewModelPlacement) Append(out, "%.9g,", f);
    Append(out, "%u,%u|%.9g\n", e.m_PresentationPair[0], e.m_PresentationPair[1], e.m_LastPresentationValue);
    return out;
}

class EquipmentTableTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        const int32_t first = StringIdTable::FindId("IDS_FE_EQUIP_1");
        // The ids are taken to follow one another from the first, so n = 12 sets "Equipment 13".
        for (int n = 0; n < 13; ++n) core().SetStringResource(first + n, "Equipment " + std::to_string(n + 1));
        core().SetStringResource(first + 11, std::string(60, 'k') + "nife");  // 64 characters
    }
};

TEST_F(EquipmentTableTest, BindsEighteenRowsOnceAndLocalisesTheShownNames) {
    // Names and sound calls can be checked only if this call does the binding; after an earlier
    // test has bound the table, Bind adds nothing.
    const bool wasBound = EquipmentTable::IsBound();
#if defined(KN_CLIENT_BUILD)
    const size_t soundCalls = kntest::ClientServiceCallsNamed("KnSound_LoadEquipSounds").size();
#endif
    EquipmentTable::Bind();
    EquipmentTable::Bind();
    EXPECT_EQ(EquipmentTable::Count(), 18u);
    if (!wasBound) {
        EXPECT_STREQ(EquipmentTable::Get(0)->m_ShownName, "Equipment 1");
        // The 64 characters set up for row 11 are cut to 59, which drops the last k and "nife".
        EXPECT_EQ(std::string(EquipmentTable::Get(11)->m_ShownName), std::string(59, 'k'));
        EXPECT_STREQ(EquipmentTable::Get(13)->m_ShownName, "");  // objective items have none
    }
#if defined(KN_CLIENT_BUILD)
    const auto calls = kntest::ClientServiceCallsNamed("KnSound_LoadEquipSounds");
    ASSERT_EQ(calls.size(), soundCalls + (wasBound ? 0 : 1));
    if (!wasBound) {
        EXPECT_EQ(calls.back().ints[0], 18);
    }
#endif
}

TEST_F(EquipmentTableTest, PrintedRowsAreTheSameInBothBuilds) {
    EquipmentTable::Bind();
    std::string printed;
    for (uint32_t row = 0; row < EquipmentTable::Count(); ++row) printed += PrintEquipmentRow(*EquipmentTable::Get(row));
    // One hash covers the 18 rows in both builds; on a mismatch the printed text shows which value
    // moved.
    EXPECT_EQ(Fnv1a(printed), 0xEC9A1C8A7092A009ull) << printed;
}

TEST_F(EquipmentTableTest, RowsAndPricesOnlyForIdsWithARow) {
    EquipmentTable::Bind();
    struct Case {
        uint32_t id;
        const char* name;  // null: no row
        uint16_t price;
    };
    // Ids 64 to 81 map to rows 0 to 17, so 63 and 82 are the nearest ids outside the range.
    const Case cases[] = {
        {63, nullptr, 0},   {64, "Frag Grenade", 275}, {69, "LAW", 4655}, {73, "TimedC4", 1025},
        {81, "Antarctica Object 2", 0}, {82, nullptr, 0}, {127, nullptr, 0}, {255, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const EquipmentInfo* row = EquipmentTable::GetById(c.id);
        if (c.name) {
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->m_Name, c.name);
        } else {
            EXPECT_EQ(row, nullptr);
        }
        EXPECT_EQ(EquipmentTable::GetPrice(c.id), c.price);
    }
    // Get takes a row number, not an id: 18 is one past the last row.
    EXPECT_EQ(EquipmentTable::Get(18), nullptr);
    EXPECT_EQ(EquipmentTable::Get(UINT32_MAX), nullptr);
}

#if defined(KN_SERVER_BUILD)
TEST_F(EquipmentTableTest, PrecacheAsksForEveryModelAndSkin) {
    EquipmentTable::Bind();
    EquipmentTable::Precache();
    const auto& cached = engine.CachedFiles();
    // A model and a skin for each of 18 rows make 36 requests; entry 29 is 2 x 14 + 1, the skin of
    // row 14.
    ASSERT_EQ(cached.size(), 36u);
    EXPECT_EQ(cached[0].kind, 0u);
    EXPECT_EQ(cached[0].name, "/models/Grenades/w_frag.abc");
    EXPECT_EQ(cached[3].kind, 2u);
    EXPECT_EQ(cached[3].name, "/skins/Grenades/w_smoke.dtx");
    EXPECT_EQ(cached[29].name, "/skins/ObjectiveItems/w_C4Diffuse.dtx");  // the C4 bomb's own skin
}
#endif

}  // namespace
