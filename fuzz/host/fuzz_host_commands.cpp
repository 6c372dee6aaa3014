// Fuzzes the host's command lines: each input line goes to the command field
// of a running host (a recording engine); the lines after a "/settings" or a
// "/quit" answer their prompts. A sent line echoes at most 119 characters, a
// kick names a listed player and "/changemap" sends only a row (a line without
// "/" goes to the console as it is, "changemap -3" too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>
#include <sstream>
#include <string>

#include <unistd.h>

#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_flags.h"
#include "serverhost/server_window.h"
#include "tests/serverhost/host_fakes.h"

namespace {

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("kn_fuzz_host_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "kestrane");
        std::FILE* strings = std::fopen((folder / "kestrane/cres.dll").c_str(), "w");
        if (!strings) std::abort();
        std::fputs("1073 Unassigned\n", strings);
        std::fclose(strings);
        const std::filesystem::path home = std::filesystem::current_path();
        std::filesystem::current_path(folder);  // the host reads its string library at start
        if (window.Start(false) != ServerWindow::StartResult::kRunning) std::abort();
        std::filesystem::current_path(home);
        vars = manager.store.vars;
        manager.ClearCalls();
        manager.store.lines.clear();
    }
    ~Fixture() {
        window.Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    hosttest::FakeManager manager;
    hosttest::FakeLibrary library{&manager};
    hosttest::RecordingView view;
    ServerWindow window{library, view};
    std::map<std::string, std::string> vars;
};

}  // namespace

// The host keeps its console's scrollback from run to run, so that runs
// allocate more than they free; the per-run leak check would then scan the
// heap after every run. Leaks are still reported when the process ends.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    knfuzz::AddFlags(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    knfuzz::Digest digest;
    std::set<std::string> raw;  // the lines sent to the console unchanged
    for (size_t i = 0; i < all.size() && i < 64; ++i) {
        // As the engine gets it, cut at a NUL; a line longer than the command field is not sent.
        if ((all[i].empty() || all[i][0] != '/') && all[i].size() <= kCommandChars) raw.insert(all[i].c_str());
        // The rest of the input answers any prompt this line opens.
        fixture.view.input.assign(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end());
        const size_t before = fixture.view.input.size();
        fixture.window.Command(all[i]);
        i += before - fixture.view.input.size();
    }
    const std::vector<std::string> calls = fixture.manager.Calls();
    for (const std::string& call : calls) {
        if (call.rfind("Run changemap ", 0) == 0 && raw.count(call.substr(4)) == 0) {
            const int row = std::atoi(call.c_str() + 14);
            if (row < 0 || row >= kMaxMaps) std::abort();
        }
        if (call.rfind("KickClient", 0) == 0) std::abort();  // nobody is listed
        if (call.rfind("Run ", 0) == 0 && call.size() - 4 > 255) std::abort();  // a setter's 256-byte line
        digest.Add(call);
    }
    for (const std::string& echoed : fixture.view.console)
        if (echoed.size() > kCommandChars) std::abort();
    // Back to the settings the fixture started with; what the run recorded is
    // freed within the run.
    fixture.manager.store.vars = fixture.vars;
    fixture.window.Options().Load();
    fixture.manager.ClearCalls();
    fixture.manager.store.lines.clear();
    for (auto* list : {&fixture.view.notes, &fixture.view.console, &fixture.view.prompts, &fixture.view.questions})
        std::vector<std::string>().swap(*list);
    fixture.view.input.clear();
    digest.Report(data, size);
    return 0;
}
