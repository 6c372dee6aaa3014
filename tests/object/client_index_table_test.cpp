/*
 * Checks the table that gives characters their client index and finds them again by it. Indices 0
 * to 23 serve players and bots, 24 to 35 AI characters, and each range hands out its lowest free
 * index until it is full. The table is static and holds plain pointers, so the fixture clears it
 * around each test.
 */
#include "object/client_index_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/character_base.h"
#include "tests/support/engine_fixture.h"

namespace {

class ClientIndexTableTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        ClientIndexTable::Clear();
    }
    // Clears before the characters are destroyed with the fixture, so the table keeps no pointers
    // to them.
    void TearDown() override {
        ClientIndexTable::Clear();
        kntest::BoundEngineTest::TearDown();
    }

    // The table holds the addresses of these elements, so the vector must not grow during a test.
    // Forty are enough to fill either range and still have spares.
    std::vector<CharacterBase> m_characters = std::vector<CharacterBase>(40);
};

struct RangeCase {
    bool ai;
    int32_t first;
    int32_t capacity;
};

TEST_F(ClientIndexTableTest, EachRangeFillsFromItsLowestIndexAndThenRefuses) {
    for (const RangeCase& c : {RangeCase{false, 0, 24}, RangeCase{true, 24, 12}}) {
        SCOPED_TRACE(c.ai ? "AI characters" : "players and bots");
        ClientIndexTable::Clear();
        core().ClearErrors();
        for (int32_t i = 0; i < c.capacity; ++i) {
            EXPECT_EQ(ClientIndexTable::Assign(&m_characters[i], c.ai), c.first + i);
            EXPECT_EQ(ClientIndexTable::GetPlayer(c.first + i), &m_characters[i]);
        }
        std::snprintf(m_characters[c.capacity].m_Name, sizeof(m_characters[c.capacity].m_Name), "Late");
        // One character more than the range holds: the 25th player or the 13th AI character gets
        // no index, and the error names it.
        EXPECT_EQ(ClientIndexTable::Assign(&m_characters[c.capacity], c.ai), kNoClientIndex);
        ASSERT_EQ(core().Errors().size(), 1u);
        EXPECT_EQ(core().Errors()[0].text, "\"Late\" couldn't assign client index\n");
        EXPECT_EQ(core().Errors()[0].file, "object/GameServerShell");
        // The other range is untouched by a full one.
        EXPECT_EQ(ClientIndexTable::Assign(&m_characters[39], !c.ai), c.ai ? 0 : 24);
    }
}

TEST_F(ClientIndexTableTest, ReleaseFreesOnlyItsOwnCharactersEntry) {
    CharacterBase& first = m_characters[0];
    CharacterBase& second = m_characters[1];
    ASSERT_EQ(ClientIndexTable::Assign(&first, false), 0);
    ASSERT_EQ(ClientIndexTable::Assign(&second, false), 1);

    // The index alone does not free an entry; the character must match the one stored there.
    ClientIndexTable::Release(0, &second);
    EXPECT_EQ(ClientIndexTable::GetPlayer(0), &first) << "another character's entry stays";
    for (int32_t index : {-1, 36, 255}) ClientIndexTable::Release(index, &first);
    EXPECT_EQ(ClientIndexTable::GetPlayer(0), &first);

    ClientIndexTable::Release(0, &first);
    EXPECT_EQ(ClientIndexTable::GetPlayer(0), nullptr);
    EXPECT_EQ(ClientIndexTable::Assign(&m_characters[2], false), 0) << "a freed index is handed out again";
}

TEST_F(ClientIndexTableTest, GetPlayerAnswersNullOutsideTheTableAndForFreeEntries) {
    // Tries the edges: 0, 23 and 35 are free entries, while -1, 36 and 255 lie outside the table.
    for (int32_t index : {-1, 0, 23, 35, 36, 255}) EXPECT_EQ(ClientIndexTable::GetPlayer(index), nullptr) << index;
}

}  // namespace
