/*
 * Checks the table of input actions from two sides: lookups by command id, which must hand back
 * the right row and its index, and a walk over the whole table that tests the data itself. The
 * walk ties rows to category blocks and resolves their string ids through StringIdTable, so adding
 * or moving a row means changing the expected numbers here too. Nothing is compiled outside client
 * builds.
 */
#include "common/input_action_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "common/string_id_table.h"

#if defined(KN_CLIENT_BUILD)

namespace {

TEST(InputActionTable, FindByCommandId) {
    const struct {
        int32_t command;
        int32_t row;  // -1: no row
        const char* name;
    } cases[] = {
        {0, 0, "Forward"}, {8, 7, "Jump"}, {7, 10, "Run"}, {11, -1, nullptr}, {12, -1, nullptr},
        {35, 41, "Select11"}, {62, 49, "HudLayout"}, {999, 50, ""}, {-1, -1, nullptr}, {1000, -1, nullptr},
    };
    for (const auto& c : cases) {
        // No row has index -7, so finding it again after a miss shows that Find leaves the index
        // untouched.
        int32_t index = -7;
        const InputActionRow* row = InputActionTable::Find(c.command, &index);
        if (c.row < 0) {
            EXPECT_EQ(row, nullptr) << c.command;
            EXPECT_EQ(index, -7) << c.command;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.command;
        EXPECT_EQ(index, c.row);
        EXPECT_STREQ(row->m_ActionName, c.name);
        EXPECT_EQ(row, InputActionTable::GetRow(c.row));
    }
    EXPECT_EQ(InputActionTable::GetRow(-1), nullptr);
    EXPECT_EQ(InputActionTable::GetRow(InputActionTable::kRowCount), nullptr);
}

// Categories run in blocks of 16, 15, 11 and 8 rows (the closing row is in 3);
// command ids are unique and every string id names a string of the game.
TEST(InputActionTable, RowsAreConsistent) {
    // First index after each block, as a running total: 16, 16 + 15 = 31, 31 + 11 = 42, 42 + 8 + 1
    // = 51. Row 16 steps past the first bound into category 1. The last bound must stay above the
    // highest row index, because it is what stops the search.
    const int32_t blockEnds[] = {16, 31, 42, 51};
    std::set<int32_t> commands;
    for (int32_t i = 0; i < InputActionTable::kRowCount; ++i) {
        const InputActionRow* row = InputActionTable::GetRow(i);
        ASSERT_NE(row, nullptr);
        int32_t category = 0;
        while (i >= blockEnds[category]) ++category;
        EXPECT_EQ(row->m_Category, category) << i;
        EXPECT_TRUE(commands.insert(row->m_CommandId).second) << i;
        EXPECT_NE(StringIdTable::FindName(row->m_DisplayStringId), nullptr) << i;
        EXPECT_NE(StringIdTable::FindName(row->m_HelpStringId), nullptr) << i;
        EXPECT_EQ(std::strlen(row->m_ActionName) == 0, i == InputActionTable::kRowCount - 1) << i;
    }
    EXPECT_STREQ(StringIdTable::FindName(InputActionTable::GetRow(7)->m_DisplayStringId), "IDS_CONTROL_JUMP");
    EXPECT_STREQ(StringIdTable::FindName(InputActionTable::GetRow(49)->m_HelpStringId), "IDS_FE_HUDLAYOUTMODE_HELP");
}

}  // namespace

#endif
