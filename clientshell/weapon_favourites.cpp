#include "clientshell/weapon_favourites.h"

#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/parse.h"
#include "platform/os/os_files.h"

namespace {

const char* const kNames[WeaponFavourites::kSpecialties] = {"COMMANDO", "RECON",  "HEAVYGUNNER",
                                                            "SNIPER",   "MEDIC",  "DEMOMAN"};

void Print(const char* text) {
    if (g_pEngine) g_pEngine->ConsolePrint("%s", text);
}

}  // namespace

void WeaponFavourites::Clear() {
    for (SpecialtyFavourites& specialty : m_Specialties) {
        specialty.activeFav = 0;
        for (LoadoutFavourite& fav : specialty.favs) fav.count = 0;
    }
}

SpecialtyFavourites* WeaponFavourites::Of(int32_t specialty) {
    return specialty >= 0 && specialty < kSpecialties ? &m_Specialties[specialty] : nullptr;
}

const SpecialtyFavourites* WeaponFavourites::Of(int32_t specialty) const {
    return specialty >= 0 && specialty < kSpecialties ? &m_Specialties[specialty] : nullptr;
}

const char* WeaponFavourites::NameOf(int32_t specialty) {
    return specialty >= 0 && specialty < kSpecialties ? kNames[specialty] : nullptr;
}

void WeaponFavourites::Load(const char* fileName) {
    Clear();
    if (!PARSE_OpenFile(fileName)) return;
    if (!PARSE_FindKey("VERSION") || PARSE_ReadInt() != kVersion) {
        Print("ERROR: weaponfavs.txt was the wrong version - overwriting");
        PARSE_CloseFile();
        return;
    }
    while (PARSE_FindKey("Spec")) {
        char name[32];
        PARSE_ReadIdentifier(name, sizeof name);
        SpecialtyFavourites* specialty = nullptr;
        for (int32_t i = 0; i < kSpecialties; ++i)
            if (std::strcmp(name, kNames[i]) == 0) specialty = &m_Specialties[i];
        if (!specialty) continue;
        // Without its own key the search runs on into the next block.
        specialty->activeFav = PARSE_FindKey("ActiveFav") ? PARSE_ReadInt() : 0;
        for (LoadoutFavourite& fav : specialty->favs) {
            PARSE_FindText("Fav");
            int32_t count = PARSE_ReadInt();
            // A negative count would be a loop over nothing; above 9 is 9.
            if (count < 0) count = 0;
            if (count > kMaxReadCount) count = kMaxReadCount;
            fav.count = count;
            for (int32_t e = 0; e < count; ++e) {
                PARSE_FindKey("Item");
                for (int32_t& value : fav.entries[e]) value = PARSE_ReadInt();
            }
        }
    }
    PARSE_CloseFile();
}

bool WeaponFavourites::Write(const char* fileName) const {
    // A write that fails part way leaves the old file.
    os::WholeFileWrite out(fileName, "w");
    std::FILE* file = out.File();
    if (!file) {
        Print("ERROR: couldn't open weaponfavs.txt for writing!");
        return false;
    }
    std::fprintf(file, "\nVERSION %d\n", kVersion);
    for (int32_t s = 0; s < kSpecialties; ++s) {
        const SpecialtyFavourites& specialty = m_Specialties[s];
        std::fprintf(file, "Spec = %s\n{\n", kNames[s]);
        std::fprintf(file, "ActiveFav %d\n\n", specialty.activeFav);
        for (const LoadoutFavourite& fav : specialty.favs) {
            // The store never holds more than its entries.
            int32_t count = fav.count < 0 ? 0 : fav.count;
            if (count > LoadoutFavourite::kEntries) count = LoadoutFavourite::kEntries;
            std::fprintf(file, "\tFav %d\n\t{\n", count);
            for (int32_t e = 0; e < count; ++e)
                std::fprintf(file, "\t\tItem = ( %d %d %d );\n", fav.entries[e][0], fav.entries[e][1],
                             fav.entries[e][2]);
            std::fprintf(file, "\t}\n");
        }
        std::fprintf(file, "}\n\n");
    }
    if (out.Finish()) return true;
    if (g_pEngine) g_pEngine->ConsolePrint("ERROR: couldn't write \"%s\"!", fileName);
    return false;
}
