// The client's start-up texts through the readers OnEngineInitialized runs
// them through: the profile ("ProfileName", the profile file itself, "name")
// and "password" through GameSettings, the command-line variables
// ("connect", "host", "port", "runworld", "botgame") through
// StartFromCommandLine, then the game log the world's pre-load opens under
// the player's name. Checks: no crash, no console line beyond the
// shell's own and the engine's echoes, and no file path outside the game
// folder (file calls, config files, the game log).
//
// Speed: the shell (its animation and character tables) is built once per
// process on an engine of its own; each run reads its texts on a fresh
// engine, with the shell's settings, start record, loading screen and log
// put back to their start before it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "common/log.h"
#include "common/text_clean.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "platform/os/os_clock.h"
#include "platform/os/os_windows.h"

namespace {

constexpr const char* kVariables[] = {"connect", "host", "port", "runworld", "botgame", "password", "name",
                                      "ProfileName"};
constexpr size_t kVariableCount = sizeof(kVariables) / sizeof(kVariables[0]);

// The names of the config files the engine was asked for.
class RecordingEngine : public standin::ClientEngine {
public:
    EngineResult RunConfigFile(const char* fileName) override {
        files.emplace_back(fileName ? fileName : "");
        return ClientEngine::RunConfigFile(fileName);
    }
    EngineResult WriteConfigFile(const char* fileName, uint32_t flags) override {
        files.emplace_back(fileName ? fileName : "");
        return ClientEngine::WriteConfigFile(fileName, flags);
    }
    std::vector<std::string> files;
};

// A relative path with no ".." component, whichever separator it uses.
bool InsideTheFolder(const std::string& path) {
    std::string text = path;
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.empty() || text[0] == '/' || text.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// The shell's own lines and what the engine prints about the lines it runs.
bool AllowedLine(const std::string& line) {
    if (line == "Couldn't load default.cfg" || line == "Couldn't load defaultcontrols.cfg") return true;
    if (line.rfind("GameSettings::SetPassword: ", 0) == 0) return true;
    if (line.rfind("Unknown command or variable \"", 0) == 0) return true;
    if (line.rfind("Config file \"", 0) == 0) return true;
    if (line.rfind("Couldn't open \"", 0) == 0) return true;  // a world named by the texts that does not exist
    return line.find(" = \"") != std::string::npos && !line.empty() && line.back() == '"';
}

void Check(bool ok, const char* what, const std::string& item) {
    if (ok) return;
    std::fprintf(stderr, "%s: \"%s\"\n", what, item.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Byte 0: which variables exist; then their texts, each ended by a zero
    // byte; the rest is the profile file.
    if (size == 0) return 0;
    static knfuzz::FuzzFolder folder;
    static const bool copied = [] {
        std::error_code ec;
        std::filesystem::copy(KN_SOURCE_DATA, folder.folder, std::filesystem::copy_options::recursive, ec);
        return !ec;
    }();
    Check(copied, "sample data", KN_SOURCE_DATA);
    // Log names and lines carry the date: a fixed one lets a run replay.
    static os::FixedClock clock;
    static const bool clockSet = [] {
        clock.time = {2001, 1, 1, 12, 0, 0};
        os::SetClock(&clock);
        return true;
    }();
    (void)clockSet;
    const uint8_t present = data[0];
    size_t pos = 1;
    std::string values[kVariableCount];
    for (size_t i = 0; i < kVariableCount; ++i) {
        const size_t start = pos;
        while (pos < size && data[pos] != 0) ++pos;
        values[i].assign(reinterpret_cast<const char*>(data + start), pos - start);
        if (pos < size) ++pos;
    }
    const std::string profile(reinterpret_cast<const char*>(data + pos), size - pos);

    // The shell, built once on an engine of its own that outlives it.
    static RecordingEngine home;
    static GameClientShell* const shell = [] {
        home.GetCore().SetDataRoot(folder.folder.string());
        home.GetCore().SetWriteRoot(folder.folder.string());
        CreateClientShellFn create = nullptr;
        GetClientShellFunctions(&create, nullptr);
        GameClientShell* made = nullptr;
        folder.InFolder([&] { made = static_cast<GameClientShell*>(create(&home)); });
        return made;
    }();
    Check(shell != nullptr, "shell", "not made");

    RecordingEngine engine;
    standin::Core& core = engine.GetCore();
    core.SetDataRoot(folder.folder.string());
    core.SetWriteRoot(folder.folder.string());
    for (size_t i = 0; i < kVariableCount; ++i)
        if (present & (1u << i)) core.SetVar(kVariables[i], values[i]);
    // The loading screen a start shows draws unthreaded: no worker outlives the run's engine.
    core.SetVar("DynamicLoadScreen", "0");
    char clean[256], component[256];
    CleanValue((present & 0x80) ? values[7].c_str() : "Player", clean, sizeof(clean));
    UTIL_MakePathComponent(clean, component, sizeof(component));
    // A name too long for a file name here has no profile file: the run reads none.
    constexpr size_t kLongestFileName = 255;
    const std::string profileFile = std::string(component) + ".cfg";
    std::filesystem::path profilePath;
    if (profileFile.size() <= kLongestFileName) profilePath = folder.Write("kestrane/profile/" + profileFile, profile);

    knfuzz::Digest digest;
    folder.InFolder([&] {
        BindEngineInterfaces(&engine);
        os::DefaultWindows().SetDataRoot(".");
        // The run's own paths only: a list kept growing would make every run
        // look like a leak to libFuzzer, which then rescans the heap.
        os::DefaultWindows().ClearFilePaths();
        g_bWorldLoading = 0;
        shell->GetGameSettings() = GameSettings();
        shell->GetGameStartInfo() = GameStartInfo();
        shell->GetLoadingScreen().Stop();

        // As OnEngineInitialized reads them: the password before the profile
        // (whose lines may set it), then the profile, then the command line.
        char password[256] = {};
        ConsoleVarHandle passwordVar = engine.GetConsoleVar("password");
        if (passwordVar) UTIL_CopyText(password, sizeof(password), engine.GetVarString(passwordVar), 255);
        GameSettings& settings = shell->GetGameSettings();
        settings.Init(shell, &engine);
        if (passwordVar) settings.SetPassword(password);
        shell->StartFromCommandLine();
        // The pre-load's log: under the player's name in the game mode's folder.
        shell->GetGameStartInfo().SetWorldFileName("worlds/fuzz");
        shell->OpenGameLog();
        Log* log = shell->GetLog();
        if (log && log->IsOpen()) log->LogTextEvent(0, "worlds/fuzz");
        const std::string logRoot = log ? log->GetRoot() : "";
        const std::string logPath = log ? log->GetFullPath() : "";
        if (log) log->Close();

        for (const std::string& line : core.ConsoleLines()) {
            Check(AllowedLine(line), "console line", line);
            digest.Add(line);
        }
        for (const std::string& file : engine.files) {
            Check(InsideTheFolder(file), "config file", file);
            digest.Add(file);
        }
        for (const std::string& path : os::DefaultWindows().FilePaths()) {
            Check(InsideTheFolder(path), "file path", path);
            digest.Add(path);
        }
        digest.Add(logPath);
        Check(InsideTheFolder(logRoot), "log root", logRoot);
        Check(logPath.empty() || InsideTheFolder(logPath), "log path", logPath);
        BindEngineInterfaces(&home);
    });
    // The run's files go. The profile folder holds only the run's profile:
    // the file and then the empty folder go without walking the folder (a
    // folder left with anything else in it is removed whole).
    std::error_code ignored;
    std::filesystem::remove(profilePath, ignored);
    if (!std::filesystem::remove(folder.folder / "kestrane/profile", ignored) && ignored) {
        ignored.clear();
        std::filesystem::remove_all(folder.folder / "kestrane/profile", ignored);
    }
    for (const char* written : {"kestrane/clientlogs", "kestrane/singlelogs", "kestrane/server.cfg"})
        std::filesystem::remove_all(folder.folder / written, ignored);
    digest.Report(data, size);
    return 0;
}
