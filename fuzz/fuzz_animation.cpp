// Fuzzes the animation loaders: the input is split at NUL bytes into
// animation.txt, the seven weapon-family files and AnimSpecialty.txt (a part
// that is not there leaves its file missing). Whatever the files say, the
// counts stay within their tables, every file is closed and nothing overruns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/animation_data.h"
#include "common/parse.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

constexpr uint8_t kSeparator = 0;
const char* const kFiles[] = {"animation.txt", "animpistol.txt", "animsmg.txt",    "animassault.txt",
                              "animshotgun.txt", "animsniper.txt", "animmg.txt",  "animequip.txt",
                              "AnimSpecialty.txt"};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// The folder keeps the files as the last run left them: a run rewrites only
// the parts that differ, since most inputs change one part of the last.
struct Harness : knfuzz::FuzzFolder {
    std::string text[kFileCount];
    bool present[kFileCount] = {};

    // The part's bytes as file i; null removes the file.
    void Put(size_t i, const uint8_t* data, size_t size) {
        const std::string relative = std::string("kestrane/attributes/") + kFiles[i];
        if (data == nullptr) {
            if (!present[i]) return;
            std::error_code ignored;
            std::filesystem::remove(folder / relative, ignored);
            present[i] = false;
            return;
        }
        if (present[i] && text[i].size() == size && std::equal(data, data + size, text[i].begin())) return;
        Write(relative, data, size);
        text[i].assign(reinterpret_cast<const char*>(data), size);
        present[i] = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    size_t start = 0;
    for (size_t i = 0; i < kFileCount; ++i) {
        if (start > size) {
            harness.Put(i, nullptr, 0);
            continue;
        }
        size_t end = start;
        while (end < size && data[end] != kSeparator) ++end;
        harness.Put(i, data + start, end - start);
        start = end + 1;
    }

    AnimationData animations;
    harness.InFolder([&animations] { animations.Load(); });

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

    knfuzz::Digest digest;
    if (knfuzz::Digest::Enabled()) {
        digest.Add(animations.m_BaseAnimCount);
        digest.Add(animations.m_GunAnimSetCount);
        digest.Add(animations.m_HostageAnimCount);
        for (const std::string& line : harness.engine.GetCore().ConsoleLines()) digest.Add(line);
    }
    harness.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
