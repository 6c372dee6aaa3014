// Fuzzes the animation loaders: the input is split at NUL bytes into
// animation.txt, the seven weapon-family files and AnimSpecialty.txt (a part
// that is not there leaves its file missing). Whatever the files say, the
// counts stay within their tables, every file is closed and nothing overruns.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/animation_data.h"
#include "common/engine_binding.h"
#include "common/parse.h"
#include "platform/standin/standin.h"

namespace {

constexpr uint8_t kSeparator = 0;
const char* const kFiles[] = {"animation.txt", "animpistol.txt", "animsmg.txt",    "animassault.txt",
                              "animshotgun.txt", "animsniper.txt", "animmg.txt",  "animequip.txt",
                              "AnimSpecialty.txt"};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

struct Harness {
    Harness() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::filesystem::create_directories(folder / "kestrane/attributes");
        BindEngineInterfaces(&engine);
    }
    ~Harness() {
        BindEngineInterfaces(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    standin::ServerEngine engine;
};

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::filesystem::path attributes = harness.folder / "kestrane/attributes";
    size_t start = 0;
    for (size_t i = 0; i < kFileCount; ++i) {
        const std::filesystem::path path = attributes / kFiles[i];
        if (start > size) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            continue;
        }
        size_t end = start;
        while (end < size && data[end] != kSeparator) ++end;
        WriteFile(path, data + start, end - start);
        start = end + 1;
    }

    // The loaders read from the working folder; libFuzzer's own paths stay relative to the caller's.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(harness.folder);
    AnimationData animations;
    animations.Load();
    std::filesystem::current_path(previous);

    if (PARSE_CloseFile()) std::abort();  // every loader closes what it opened
    if (animations.m_BaseAnimCount < 0 || animations.m_BaseAnimCount > kBaseMovementCount) std::abort();
    if (animations.m_GunAnimSetCount < 0 || animations.m_GunAnimSetCount > AnimationData::kMaxGunAnimSets) {
        std::abort();
    }
    if ((animations.m_pGunAnimSets != nullptr) != (animations.m_GunAnimSetCount > 0)) std::abort();
    for (int32_t set = -1; set <= animations.m_GunAnimSetCount; ++set) {
        if (animations.GetGunAnimIndex(set, GA_RELOAD, 1, 2) != -1) std::abort();  // nothing resolved
    }
    if (animations.GetDeployAnimIndex(255, 0) != -1 || animations.GetDeathAnimIndex(22, 0) != -1) std::abort();
    harness.engine.GetCore().ClearConsoleLines();
    return 0;
}
