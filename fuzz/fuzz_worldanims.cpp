// Fuzzes the attribute reader through the worldanims.txt loader: any file
// content must leave the table in range, the reader closed and nothing
// overrun, whatever the version, count, IDs and values say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/parse.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/world_anim_table.h"

namespace {

const char* const kWorldAnimsFile = "kestrane/attributes/worldanims.txt";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    harness.Write(kWorldAnimsFile, data, size);
    harness.InFolder([] {
        WorldAnimTable::Reset();
        WorldAnimTable::Load();
    });
    if (PARSE_CloseFile()) std::abort();  // the loader closes what it opened
    if (WorldAnimTable::Get(WorldAnimTable::kEntryCount) != nullptr || WorldAnimTable::Get(-1) != nullptr) std::abort();
    knfuzz::Digest digest;
    if (knfuzz::Digest::Enabled()) {
        for (int32_t i = 0; i < WorldAnimTable::kEntryCount; ++i) digest.Add(WorldAnimTable::Get(i) != nullptr);
        for (const std::string& line : harness.engine.GetCore().ConsoleLines()) digest.Add(line);
    }
    harness.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
