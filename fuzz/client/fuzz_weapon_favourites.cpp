// The loadout favourites file through its store: read, written, read and
// written again. Checks: no crash; every count within what the reader takes;
// the second file has the same bytes as the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "clientshell/weapon_favourites.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const char* const kFile = "kestrane/weaponfavs.txt";

std::string ReadBack() {
    std::ifstream in(kFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    folder.Write(kFile, data, size);
    WeaponFavourites store;
    std::string first, second;
    folder.InFolder([&] {
        store.Load();
        Check(store.Write());
        first = ReadBack();
        WeaponFavourites again;
        again.Load();
        Check(again.Write());
        second = ReadBack();
    });
    Check(first == second);
    knfuzz::Digest digest;
    for (int32_t s = 0; s < WeaponFavourites::kSpecialties; ++s) {
        const SpecialtyFavourites& specialty = *store.Of(s);
        digest.Add(specialty.activeFav);
        for (const LoadoutFavourite& fav : specialty.favs) {
            Check(fav.count >= 0 && fav.count <= WeaponFavourites::kMaxReadCount);
            digest.Add(fav.count);
            for (int32_t e = 0; e < fav.count; ++e) digest.Add(fav.entries[e], sizeof fav.entries[e]);
        }
    }
    folder.engine.GetCore().ClearErrors();
    folder.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
