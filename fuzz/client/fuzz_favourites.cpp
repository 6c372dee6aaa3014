// The favourite servers file through its reader, then written and read back.
// Checks: no crash; at most the cap of entries; every entry a dotted address
// of four numbers 0-255 and a port 0-65535; the written file reads back to
// the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clientshell/server_store.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Dotted(const char* address) {
    int a, b, c, d;
    char tail;
    if (std::sscanf(address, "%3d.%3d.%3d.%3d%c", &a, &b, &c, &d, &tail) != 4) return false;
    for (int n : {a, b, c, d})
        if (n < 0 || n > 255) return false;
    return std::strlen(address) < sizeof(FavouriteEntry{}.address);
}

struct Fixture {
    knfuzz::FuzzFolder folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    fixture.folder.Write(kFavouritesFile, data, size);
    std::vector<FavouriteEntry> loaded, again;
    fixture.folder.InFolder([&] {
        Check(LoadFavouritesFile(kFavouritesFile, &loaded));
        Check(SaveFavouritesFile(kFavouritesFile, loaded));
        Check(LoadFavouritesFile(kFavouritesFile, &again));
    });
    Check(loaded.size() <= kMaxFavourites);
    Check(again.size() == loaded.size());
    knfuzz::Digest digest;
    for (size_t i = 0; i < loaded.size(); ++i) {
        Check(Dotted(loaded[i].address));
        Check(loaded[i].port >= 0 && loaded[i].port <= 65535);
        Check(again[i].SameAs(loaded[i].address, loaded[i].port));
        digest.Add(loaded[i].address);
        digest.Add(loaded[i].port);
    }
    fixture.folder.engine.GetCore().ClearErrors();
    digest.Report(data, size);
    return 0;
}
