/*
 * Checks a fixed table that pairs string names with numeric ids: lookups in both directions for a
 * few known pairs and for misses, then a walk over the rows for prefix, unique names and rising
 * ids.
 */
#include "common/string_id_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(StringIdTable, NamedIdsAndLookupByName) {
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"IDS_ACTIONSTRING_BACKWARD", 1001}, {"IDS_AFFILIATION_0", 1073}, {"IDS_FE_JOINGAME", 1476},
        {"IDS_FE_KILLASSISTS", 1484},        {"IDS_SPECIALTY_0", 2359},   {"IDS_SPECIALTY_8", 2367},
        {"IDS_FE_VOTE_KICK_VOTE", 2694},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringIdTable::FindId(c.name), c.id) << c.name;
        EXPECT_STREQ(StringIdTable::FindName(c.id), c.name);
    }
    // A name must match in full and in case; a prefix or a longer name is a miss.
    for (const char* missing : {"ids_specialty_0", "IDS_SPECIALTY_", "IDS_SPECIALTY_00", "", "@1001"})
        EXPECT_EQ(StringIdTable::FindId(missing), -1) << missing;
    EXPECT_EQ(StringIdTable::FindId(nullptr), -1);
}

TEST(StringIdTable, RowsRiseByOneWithTheOneUnusedGap) {
    ASSERT_EQ(StringIdTable::Count(), 1687);
    const StringIdTable::Row* rows = StringIdTable::Rows();
    EXPECT_EQ(rows[0].id, 1001);
    EXPECT_EQ(rows[StringIdTable::Count() - 1].id, 2694);
    std::set<std::string> names;
    for (int i = 0; i < StringIdTable::Count(); ++i) {
        EXPECT_EQ(std::strncmp(rows[i].name, "IDS_", 4), 0) << rows[i].name;
        EXPECT_TRUE(names.insert(rows[i].name).second) << rows[i].name;
        if (i == 0) continue;
        const int32_t step = rows[i].id - rows[i - 1].id;
        // The step of 8 is from 1476 to 1484, which leaves 7 ids unused: 1001 to 2694 spans 1694
        // ids, and 1694 - 7 = 1687 rows.
        EXPECT_EQ(step, rows[i].id == 1484 ? 8 : 1) << rows[i].name;
    }
    for (int32_t unused = 1477; unused <= 1483; ++unused) EXPECT_EQ(StringIdTable::FindName(unused), nullptr);
    EXPECT_EQ(StringIdTable::FindName(1000), nullptr);
    EXPECT_EQ(StringIdTable::FindName(2695), nullptr);
}

}  // namespace
