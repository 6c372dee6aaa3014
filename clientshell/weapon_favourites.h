// The player's remembered loadouts per specialty, kept in a text file that
// the equipment page reads when it is built and writes when it goes. The
// values are only written back, never used to fill a loadout.
#pragma once

#include <cstdint>

// One remembered loadout: { slot, item, attachment bits } per filled slot.
struct LoadoutFavourite {
    static constexpr int32_t kEntries = 10;
    int32_t count = 0;
    int32_t entries[kEntries][3] = {};
};

struct SpecialtyFavourites {
    static constexpr int32_t kFavourites = 5;
    LoadoutFavourite favs[kFavourites];
    int32_t activeFav = 0;
};

class WeaponFavourites {
public:
    static constexpr int32_t kSpecialties = 6;  // commando to demolitions
    static constexpr int32_t kVersion = 3;
    static constexpr int32_t kMaxReadCount = 9;
    static constexpr const char* kFileName = "kestrane\\weaponfavs.txt";

    // Every count and active loadout back to 0.
    void Clear();
    // A missing or empty file leaves the store empty; a wrong version is
    // reported on the console and leaves it empty too.
    void Load(const char* fileName = kFileName);
    // False (reported on the console) when the file cannot be opened.
    bool Write(const char* fileName = kFileName) const;

    // The specialty's entry; null outside 0-5.
    SpecialtyFavourites* Of(int32_t specialty);
    const SpecialtyFavourites* Of(int32_t specialty) const;
    // The name in the file; null outside 0-5.
    static const char* NameOf(int32_t specialty);

private:
    // One specialty's block, after its name; one favourite, after its key.
    static void ReadSpecialty(SpecialtyFavourites& specialty);
    static void ReadFavourite(LoadoutFavourite& fav);

    SpecialtyFavourites m_Specialties[kSpecialties];
};
