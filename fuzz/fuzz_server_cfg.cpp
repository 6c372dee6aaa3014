// Fuzzes the settings file: the input is "kestrane/server.cfg", run through the
// stand-in console by ServerOptions::Load. Afterwards the mirrored values must
// be usable as they are (bandwidth preset, rotation length, getter texts), and
// the input as a text setting must never run a second console command, also
// not after a save and a reload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/engine_binding.h"
#include "common/server_options.h"
#include "platform/standin/standin.h"

namespace {

bool g_ProbeArmed = false;

// A command the settings may name; it must not run once the file has been read.
void Probe(int, char**) {
    if (g_ProbeArmed) std::abort();
}

struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_fuzz_cfg_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::filesystem::create_directories(path / "kestrane");
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void CheckText(const char* text, size_t capacity) {
    if (std::strlen(text) >= capacity) std::abort();
}

void CheckLoaded(ServerOptions& options) {
    if (options.m_ServerBandwidth < 0 || options.m_ServerBandwidth >= kBandwidthPresetCount) std::abort();
    if (options.m_NumMaps < 0 || options.m_NumMaps > kMaxMaps) std::abort();
    if (options.m_PasswordSet != 0 && options.m_PasswordSet != 1) std::abort();
    CheckText(options.GetServerName(), 64);
    CheckText(options.GetAdminName(), 32);
    CheckText(options.GetAdminEmail(), 48);
    CheckText(options.GetServerWebsite(), 48);
    CheckText(options.GetServerPassword(), 32);
    CheckText(options.GetRemoteAdminPassword(), 32);
    for (int i = 0; i < options.m_NumMaps; ++i) (void)options.GetMap(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    {
        std::ofstream out(folder.path / "kestrane" / "server.cfg", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    standin::ServerEngine engine;
    engine.GetCore().SetDataRoot(folder.path.string());
    engine.GetCore().SetWriteRoot(folder.path.string());
    engine.RegisterConsoleProgram("probe", Probe);
    engine.RegisterConsoleProgram("quit", Probe);
    BindEngineInterfaces(&engine);

    g_ProbeArmed = false;
    ServerOptions options;
    options.Load();
    CheckLoaded(options);

    // The input as every kind of text value; cut at a NUL like a C text.
    g_ProbeArmed = true;
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    options.SetServerName(text.c_str());
    options.SetAdminName(text.c_str());
    options.SetServerWebsite(text.c_str());
    options.SetServerPassword(text.c_str());
    options.SetMap(0, text.c_str());
    options.SetNumMaps(options.m_NumMaps);
    options.Save();
    options.Load();
    CheckLoaded(options);
    g_ProbeArmed = false;

    BindEngineInterfaces(nullptr);
    return 0;
}
