// Fuzzes the attribute reader through the PlayerDamageDecals.txt loader: any
// file content must leave at most 256 records with known types or the unknown
// one and the four region bits, the reader closed and nothing overrun.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/engine_binding.h"
#include "common/parse.h"
#include "object/player_damage_decals.h"
#include "platform/standin/standin.h"

namespace {

struct Harness {
    Harness() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::filesystem::create_directories(folder / "kestrane/attributes");
        file = (folder / "kestrane/attributes/PlayerDamageDecals.txt").string();
        BindEngineInterfaces(&engine);
    }
    ~Harness() {
        PlayerDamageDecalTable::Free();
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
    PlayerDamageDecalTable::ReadAnimations(PlayerDamageDecalTable::kFileName);
    std::filesystem::current_path(previous);
    if (PARSE_CloseFile()) std::abort();  // the loader closes what it opened

    const int32_t count = PlayerDamageDecalTable::GetAnimCount();
    if (count < 0 || count > PlayerDamageDecalTable::kMaxAnims) std::abort();
    for (int32_t i = 0; i < count; ++i) {
        const PlayerDamageDecalTable::AnimRecord* record = PlayerDamageDecalTable::GetAnim(i);
        if (!record || record->m_Type < PDT_UNKNOWN || record->m_Type > PDT_CUSTOMDECAL) std::abort();
        if ((record->m_Regions & ~0xFu) != 0) std::abort();
    }
    if (PlayerDamageDecalTable::GetAnim(count) != nullptr) std::abort();
    PlayerDamageDecalTable::Free();
    harness.engine.GetCore().ClearConsoleLines();
    return 0;
}
