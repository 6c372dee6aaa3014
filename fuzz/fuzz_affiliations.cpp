// Fuzzes the affiliation reader over arbitrary file text: whatever the file
// holds, the table stays within its bounds, every text is terminated, lookups
// answer and the reader's file is closed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/affiliations.h"
#include "common/parse.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

bool Terminated(const char* text, size_t capacity) { return std::memchr(text, 0, capacity) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    const std::string path = harness.Write("affiliation.txt", data, size).string();

    AffiliationTable table;
    table.Load(path.c_str());
    if (PARSE_CloseFile()) std::abort();  // the loader left its file open

    const int32_t count = table.GetCount();
    if (count < 0 || count > kMaxAffiliations) std::abort();
    knfuzz::Digest digest;
    digest.Add(count);
    for (int32_t i = 0; i < count; ++i) {
        const Affiliation* record = table.GetRecord(i);
        if (record == nullptr) std::abort();
        if (!Terminated(record->name, sizeof(record->name)) ||
            !Terminated(record->modelFolder, sizeof(record->modelFolder)) ||
            !Terminated(record->skinFolder, sizeof(record->skinFolder)) ||
            !Terminated(record->flag, sizeof(record->flag)) ||
            !Terminated(record->groupPhoto, sizeof(record->groupPhoto))) {
            std::abort();
        }
        // An empty name finds nothing; any other finds this record or an earlier one.
        const Affiliation* found = table.FindByName(record->name);
        if (record->name[0] == '\0' ? found != nullptr : found == nullptr || found > record) std::abort();
        digest.Add(record->name);
        digest.Add(record->modelFolder);
        digest.Add(record->flag);
    }
    if (table.GetRecord(count) != nullptr || table.GetRecord(-1) != nullptr) std::abort();

    table.Load(path.c_str());  // loaded once: a second call changes nothing
    if (table.GetCount() != count) std::abort();
    table.Free();
    if (table.GetCount() != 0 || table.FindByName("") != nullptr) std::abort();

    for (const std::string& line : harness.engine.GetCore().ConsoleLines()) digest.Add(line);
    harness.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
