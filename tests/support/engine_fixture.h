// A stand-in engine of the build's kind, bound as the module's engine for the
// length of one test, and a temporary folder that removes itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/engine_binding.h"
#include "platform/standin/standin.h"

namespace kntest {

#if defined(KN_SERVER_BUILD)
using StandinEngine = standin::ServerEngine;
#else
using StandinEngine = standin::ClientEngine;
#endif

class BoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override { BindEngineInterfaces(&engine); }
    void TearDown() override { BindEngineInterfaces(nullptr); }

    standin::Core& core() { return engine.GetCore(); }

    StandinEngine engine;
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_test_XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) m_path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes a file under the folder, creating its parent folders.
    void Write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path full = m_path / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
    }

    std::string Read(const std::string& relative) const {
        std::ifstream in(m_path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
};

}  // namespace kntest
