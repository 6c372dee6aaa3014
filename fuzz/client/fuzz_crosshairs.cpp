// crosshairs.txt through its reader. Checks: no crash, the table holds no
// more entries than the file names and every entry ends within its 60
// characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "clientshell/view_model.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Entries the text can name: each needs its own "KNCrossHair".
int32_t KeysIn(const uint8_t* data, size_t size) {
    static constexpr char kKey[] = "KNCrossHair";
    int32_t count = 0;
    for (size_t i = 0; i + sizeof(kKey) - 1 <= size; ++i)
        count += std::memcmp(data + i, kKey, sizeof(kKey) - 1) == 0 ? 1 : 0;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    folder.Write("kestrane/attributes/crosshairs.txt", data, size);
    knfuzz::Digest digest;
    folder.InFolder([] { CrossHairTable::Load(); });
    Check(CrossHairTable::Count() >= 0 && CrossHairTable::Count() <= KeysIn(data, size));
    for (int32_t i = 0; i < CrossHairTable::Count(); ++i) {
        const char* entry = CrossHairTable::Get(i);
        Check(entry != nullptr && std::memchr(entry, '\0', CrossHairTable::kPathSize) != nullptr);
        digest.Add(entry);
    }
    Check(CrossHairTable::Get(CrossHairTable::Count()) == nullptr && CrossHairTable::Get(-1) == nullptr);
    for (const std::string& line : folder.engine.GetCore().ConsoleLines()) digest.Add(line);
    folder.engine.GetCore().ClearConsoleLines();
    CrossHairTable::Free();
    digest.Report(data, size);
    return 0;
}
