// Fuzzes the attribute reader through the worldanims.txt loader: any file
// content must leave the table in range, the reader closed and nothing
// overrun, whatever the version, count, IDs and values say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/engine_binding.h"
#include "common/parse.h"
#include "object/world_anim_table.h"
#include "platform/standin/standin.h"

namespace {

struct Harness {
    Harness() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::filesystem::create_directories(folder / "kestrane/attributes");
        file = (folder / "kestrane/attributes/worldanims.txt").string();
        BindEngineInterfaces(&engine);
    }
    ~Harness() {
        BindEngineInterfaces(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string file;
    standin::ServerEngine engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    std::FILE* file = std::fopen(harness.file.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    // The loader reads from the working folder; libFuzzer's own paths stay relative to the caller's.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(harness.folder);
    WorldAnimTable::Reset();
    WorldAnimTable::Load();
    std::filesystem::current_path(previous);
    if (PARSE_CloseFile()) std::abort();  // the loader closes what it opened
    if (WorldAnimTable::Get(WorldAnimTable::kEntryCount) != nullptr || WorldAnimTable::Get(-1) != nullptr) std::abort();
    harness.engine.GetCore().ClearConsoleLines();
    return 0;
}
