// A temporary working folder for a benchmark, optionally filled with a copy
// of another folder: the modules and the sound layer read and write in the
// working folder. The process goes back where it started and the folder is
// removed at the end.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kn_bench {

class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* copyFrom = nullptr) : m_started(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_bench_XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
        std::error_code ec;
        if (copyFrom && !m_path.empty())
            std::filesystem::copy(copyFrom, m_path, std::filesystem::copy_options::recursive, ec);
        if (!m_path.empty() && chdir(m_path.c_str()) != 0) m_path.clear();
    }
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::current_path(m_started, ec);
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::filesystem::path m_started;
    std::string m_path;
};

}  // namespace kn_bench
