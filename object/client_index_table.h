// The one-byte client indices of every character: 0-23 for human players and
// bots, 24-35 for the other AI characters that levels place.
#pragma once

#include <cstdint>

class CharacterBase;

constexpr int32_t kClientIndexCount = 36;
constexpr int32_t kTeamClientIndexCount = 24;  // players and bots
constexpr uint8_t kNoClientIndex = 255;        // Assign found no free index

class ClientIndexTable {
public:
    struct Entry {
        int32_t m_Used = 0;
        CharacterBase* m_pCharacter = nullptr;
    };

    // Every entry free (shell construction).
    static void Clear();
    // The lowest free index of the character's range, which it then holds;
    // kNoClientIndex (reported) when the range is full.
    static uint8_t Assign(CharacterBase* character, bool ai);
    // Frees the entry only when it holds this character.
    static void Release(int32_t index, CharacterBase* character);
    // The character of a used entry 0-35, or null.
    static CharacterBase* GetPlayer(int32_t index);
    // Whether entry 0-35 is held.
    static bool IsUsed(int32_t index) { return index >= 0 && index < kClientIndexCount && s_Entries[index].m_Used; }

private:
    static Entry s_Entries[kClientIndexCount];
};
