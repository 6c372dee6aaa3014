/*
 * Checks a character's starting values, its name cleaning and its life-state rule through a bare
 * subclass, with a new object per name case and per test so that no state carries over.
 */
#include "common/character_base.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Character : public CharacterBase {};

TEST(CharacterBaseTest, SetNameCutsCleansAndReportsChange) {
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
        int32_t changed;
    };
    const std::string longName(40, 'x');
    // Each control character becomes one blank, so "\r\t" gives two and the trailing 0x7f leaves a
    // blank at the end.
    const Case cases[] = {
        {"same name", "Player", "Player", 0},
        {"new name", "Ann", "Ann", 1},
        {"cut to 30", longName.c_str(), std::string(30, 'x'), 1},
        {"line breaks and tabs become blanks", "a\nb\r\tc\x7f", "a b  c ", 1},
        {"null changes nothing", nullptr, "Player", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new character starts as "Player", which is why setting that name reports 0 and the
        // null case still reads "Player".
        Character character;
        EXPECT_EQ(character.SetName(c.text), c.changed);
        EXPECT_EQ(std::string(character.GetName()), c.expected);
    }
}

TEST(CharacterBaseTest, DefaultsAndAliveStates) {
    Character character;
    EXPECT_EQ(character.GetKind(), 4);
    EXPECT_EQ(character.GetSpecialty(), 8);
    EXPECT_EQ(character.GetTeam(), -1);
    EXPECT_EQ(character.GetPlayerIndex(), -1);
    EXPECT_EQ(character.GetAccuracy(), 1.0f);
    EXPECT_EQ(character.GetHealthCap(), 100.0f);
    // Of the states 0 to 11, just 3 and 7 count as alive.
    for (int32_t state = 0; state <= 11; ++state) {
        character.SetLifeState(state);
        EXPECT_EQ(character.IsAlive(), state == 3 || state == 7) << state;
    }
    // Health below the cap of 100 shows that the reset takes the current health, 40, and not the
    // cap.
    character.m_Health = 40.0f;
    character.ResetHealLimit();
    EXPECT_EQ(character.GetHealLimit(), 40.0f);
}

}  // namespace
