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
        if (specialty) ReadSpecialty(*specialty);
    }
    PARSE_CloseFile();
}

// The block is read up to its own closing brace: a line missing or left over
// inside it (a hand edit) goes no further, where a search run on into the next
// block would fill this specialty from it and lose the next one.
void WeaponFavourites::ReadSpecialty(SpecialtyFavourites& specialty) {
    specialty = SpecialtyFavourites{};  // a block given twice: the last one holds
    int32_t favs = 0;
    char key[16];
    for (;;) {
        const ParseMark mark = PARSE_Mark();
        if (!PARSE_NextKeyInBlock(key, sizeof key)) return;
        if (std::strcmp(key, "Spec") == 0) {
            PARSE_ReturnTo(mark);  // its closing brace is missing: the next block begins
            return;
        }
        if (std::strcmp(key, "ActiveFav") == 0) {
            PARSE_ReadIntInRecord(&specialty.activeFav);
        } else if (std::strcmp(key, "Fav") == 0 && favs < SpecialtyFavourites::kFavourites) {
            ReadFavourite(specialty.favs[favs++]);
        }
    }
}

// The entries found inside the favourite's braces, at most its count (and at
// most nine); those beyond are passed over, and a missing one is not made up.
void WeaponFavourites::ReadFavourite(LoadoutFavourite& fav) {
    int32_t count = 0;
    const ParseMark mark = PARSE_Mark();
    if (!PARSE_ReadIntInRecord(&count)) PARSE_ReturnTo(mark);  // its brace was passed looking
    if (count > kMaxReadCount) count = kMaxReadCount;
    fav.count = 0;
    if (!PARSE_SkipToInBlock('{')) return;
    char key[16];
    while (fav.count < count && PARSE_NextKeyInBlock(key, sizeof key)) {
        if (std::strcmp(key, "Item") != 0) continue;
        int32_t* entry = fav.entries[fav.count++];
        for (int32_t v = 0; v < 3; ++v) {
            entry[v] = 0;
            PARSE_ReadIntInRecord(&entry[v]);
        }
    }
    PARSE_SkipToInBlock('}');  // stops on the favourite's closing brace
    PARSE_SkipTo('}');         // and passes it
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
