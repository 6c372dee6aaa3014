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
#include <string>

#include "common/server_options.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

bool g_ProbeArmed = false;

// A command the settings may name; it must not run once the file has been read.
void Probe(int, char**) {
    if (g_ProbeArmed) std::abort();
}

// The engine and its folder, made once; each run rewinds the console's
// variables to the checkpoint, so that no run sees what an earlier one set.
struct Fixture : knfuzz::FuzzFolder {
    Fixture() {
        std::filesystem::create_directories(folder / "kestrane");
        engine.GetCore().SetDataRoot(folder.string());
        engine.GetCore().SetWriteRoot(folder.string());
        engine.RegisterConsoleProgram("probe", Probe);
        engine.RegisterConsoleProgram("quit", Probe);
        engine.Checkpoint();
    }
};

void CheckText(const char* text, size_t capacity, knfuzz::Digest& digest) {
    if (std::strlen(text) >= capacity) std::abort();
    digest.Add(text);
}

void CheckLoaded(ServerOptions& options, knfuzz::Digest& digest) {
    if (options.m_ServerBandwidth < 0 || options.m_ServerBandwidth >= kBandwidthPresetCount) std::abort();
    if (options.m_NumMaps < 0 || options.m_NumMaps > kMaxMaps) std::abort();
    if (options.m_PasswordSet != 0 && options.m_PasswordSet != 1) std::abort();
    digest.Add(options.m_ServerBandwidth);
    digest.Add(options.m_NumMaps);
    digest.Add(options.m_PasswordSet);
    CheckText(options.GetServerName(), 64, digest);
    CheckText(options.GetAdminName(), 32, digest);
    CheckText(options.GetAdminEmail(), 48, digest);
    CheckText(options.GetServerWebsite(), 48, digest);
    CheckText(options.GetServerPassword(), 32, digest);
    CheckText(options.GetRemoteAdminPassword(), 32, digest);
    for (int i = 0; i < options.m_NumMaps; ++i) digest.Add(options.GetMap(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    fixture.Write("kestrane/server.cfg", data, size);
    knfuzz::Digest digest;

    g_ProbeArmed = false;
    ServerOptions options;
    options.Load();
    CheckLoaded(options, digest);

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
    CheckLoaded(options, digest);
    g_ProbeArmed = false;

    for (const std::string& line : fixture.engine.GetCore().ConsoleLines()) digest.Add(line);
    if (!fixture.engine.Rewind()) std::abort();  // the settings make no objects or clients
    digest.Report(data, size);
    return 0;
}
