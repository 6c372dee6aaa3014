// The common ground of the fuzz targets: a folder made once per process,
// removed again at exit, that the input's files are written to, and a
// stand-in engine of the build's kind bound as the module's engine. The
// folder lies in memory where the machine has /dev/shm, so that rewriting an
// input's files on every run costs no disk writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace knfuzz {

class TempFolder {
public:
    TempFolder() {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "kn_fuzz_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        home = std::filesystem::current_path().string();
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes bytes as a file under the folder, creating its parent folders.
    std::filesystem::path Write(const std::string& relative, const uint8_t* data, size_t size) const {
        const std::filesystem::path full = folder / relative;
        std::FILE* file = std::fopen(full.string().c_str(), "wb");
        if (!file) {  // its folders are made only when missing: most runs rewrite the same file
            std::filesystem::create_directories(full.parent_path());
            file = std::fopen(full.string().c_str(), "wb");
        }
        if (!file) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
        return full;
    }
    std::filesystem::path Write(const std::string& relative, const std::string& text) const {
        return Write(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // Runs a loader with the folder as working folder: loaders open their
    // files by relative path, while libFuzzer's own paths stay the caller's
    // (nothing else in the process changes its working folder).
    template <class Load>
    void InFolder(Load load) const {
        if (chdir(folder.c_str()) != 0) std::abort();
        load();
        if (chdir(home.c_str()) != 0) std::abort();
    }

    std::filesystem::path folder;
    std::string home;  // the process's working folder
};

class FuzzFolder : public TempFolder {
public:
    FuzzFolder() { BindEngineInterfaces(&engine); }
    ~FuzzFolder() { BindEngineInterfaces(nullptr); }

#if defined(KN_SERVER_BUILD)
    standin::ServerEngine engine;
#else
    standin::ClientEngine engine;
#endif
};

}  // namespace knfuzz
