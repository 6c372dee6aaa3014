// The common ground of the fuzz targets: a stand-in engine of the build's kind
// bound as the module's engine and a temporary folder, removed again at exit,
// that the input's files are written to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace knfuzz {

class FuzzFolder {
public:
    FuzzFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        BindEngineInterfaces(&engine);
    }
    ~FuzzFolder() {
        BindEngineInterfaces(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    // Writes bytes as a file under the folder, creating its parent folders.
    std::filesystem::path Write(const std::string& relative, const uint8_t* data, size_t size) const {
        const std::filesystem::path full = folder / relative;
        std::filesystem::create_directories(full.parent_path());
        std::FILE* file = std::fopen(full.string().c_str(), "wb");
        if (!file) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
        return full;
    }
    std::filesystem::path Write(const std::string& relative, const std::string& text) const {
        return Write(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // Runs a loader with the folder as working folder: loaders open their
    // files by relative path, while libFuzzer's own paths stay the caller's.
    template <class Load>
    void InFolder(Load load) const {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        load();
        std::filesystem::current_path(previous);
    }

    std::filesystem::path folder;
#if defined(KN_SERVER_BUILD)
    standin::ServerEngine engine;
#else
    standin::ClientEngine engine;
#endif
};

}  // namespace knfuzz
