// knserver: the dedicated-server program. Loads the engine's server library,
// hosts the game in this process and runs its frames on a worker thread; the
// terminal is its window (console, player lines, commands).
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "serverlist/sdk_socket.h"
#include "serverhost/server_window.h"
#include "serverhost/terminal_view.h"

namespace {

constexpr const char* kInstallDirVariable = "KN_INSTALL_DIR";
constexpr const char* kEngineLibraryVariable = "KN_SERVER_LIBRARY";
constexpr const char* kEngineLibraryFile = "server.so";
constexpr uint64_t kRefreshMs = 100;

std::atomic<bool> g_signalled{false};
// Stays -1 until main has created the pipe, then holds its write end; OnSignal writes only when it
// is not negative.
int g_signalPipe = -1;

// Runs in signal context, so it does nothing beyond an atomic store and a write(), both of which
// are allowed there. The flag carries the request. The byte makes the poll in main return at once
// even when the signal lands between the flag test and the poll. It is not read back, since the
// flag ends the loop on its next pass.
void OnSignal(int) {
    g_signalled.store(true);
    if (g_signalPipe >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(g_signalPipe, &byte, 1);
    }
}

struct Options {
    bool showSettings = true;
    std::string installDir;
    // In seconds; a negative value means no limit, while 0 ends the main loop on its first pass.
    double runFor = -1.0;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: knserver [-s] [--install-dir DIR] [--run-for SECONDS] [--help]\n"
                 "  -s             skip the settings walk (it needs a terminal)\n"
                 "  --install-dir  the game folder (default $%s, else the current folder)\n"
                 "  --run-for      stop after this many seconds, as on SIGTERM\n",
                 kInstallDirVariable);
}

// 0 to run, else the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
    int i = 1;
    // The skip switch counts only as the first argument and is matched by its first two
    // characters. In "--run-for 5 -s" the last word reaches the loop below and is refused with
    // exit code 2.
    if (i < argc && (std::strncmp(argv[i], "-s", 2) == 0 || std::strncmp(argv[i], "-S", 2) == 0)) {
        options->showSettings = false;
        ++i;
    }
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            Usage();
            // Main turns a negative result into exit code 0, so asking for help is a success while
            // bad input gives 2.
            return -1;
        }
        // Both options left at this point take a value, so a last argument without a follower is
        // wrong whatever it says.
        if (i + 1 >= argc || (option != "--install-dir" && option != "--run-for")) {
            std::fprintf(stderr, "knserver: %s \"%s\"\n", i + 1 >= argc ? "missing value or unknown option" : "unknown option",
                         option.c_str());
            Usage();
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--install-dir") {
            // An empty name (an unset shell variable) would fall back to another folder unseen.
            if (!*value) {
                std::fprintf(stderr, "knserver: bad --install-dir value \"\" (no folder named)\n");
                Usage();
                return 2;
            }
            options->installDir = value;
            continue;
        }
        char* end = nullptr;
        options->runFor = std::strtod(value, &end);
        // Refuses text with no number (end == value) and trailing characters such as "5x". The
        // negated comparison also catches NaN, which a plain "< 0" would let through. The upper
        // bound keeps out infinity and keeps the later product small: 1e7 seconds are 1e13
        // microseconds, which fit in a long long.
        if (end == value || *end || !(options->runFor >= 0.0) || options->runFor > 1e7) {
            std::fprintf(stderr, "knserver: bad --run-for value \"%s\"\n", value);
            Usage();
            return 2;
        }
    }
    return 0;
}

// The engine library beside this program, unless the environment names one.
std::string EngineLibraryPath() {
    if (const char* path = std::getenv(kEngineLibraryVariable); path && *path) return path;
    // With an error code the failed read does not throw; the path then becomes "./server.so",
    // relative to the folder main has already changed to.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / kEngineLibraryFile;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = ParseOptions(argc, argv, &options); code != 0) return code < 0 ? 0 : code;

    std::string installDir = options.installDir;
    if (installDir.empty())
        if (const char* env = std::getenv(kInstallDirVariable)) installDir = env;
    // Relative paths used from here on, starting with the "kestrane" check below, resolve inside
    // this folder.
    if (!installDir.empty() && chdir(installDir.c_str()) != 0) {
        std::fprintf(stderr, "knserver: cannot enter the install folder \"%s\"\n", installDir.c_str());
        return 1;
    }
    std::error_code error;
    if (!std::filesystem::is_directory("kestrane", error)) {
        std::fprintf(stderr, "knserver: the install folder \"%s\" holds no game data (no \"kestrane\" folder)\n",
                     installDir.empty() ? std::filesystem::current_path(error).c_str() : installDir.c_str());
        return 1;
    }

    const bool interactive = isatty(STDIN_FILENO) != 0;
    if (options.showSettings && !interactive) {
        std::fprintf(stderr, "knserver: the settings walk needs a terminal; start with -s to skip it\n");
        return 1;
    }

    if (SDK_SocketStartup() != 0) {
        std::fprintf(stderr, "knserver: socket initialization failed.\n");
        return 1;
    }
    int signalPipe[2];
    if (pipe(signalPipe) != 0) return 1;
    // Set before the handlers are installed, so the first signal already finds the pipe.
    g_signalPipe = signalPipe[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a closed pipe or socket now fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    LineInput input(STDIN_FILENO);
    TerminalView view(input, g_signalled, interactive);
    input.SetCutNotice([&view](const std::string& line) { view.Note(line); });
    SharedEngineLibrary library(EngineLibraryPath());
    {
        // The inner scope destroys the window, which joins its frame thread, before the sockets
        // are cleaned up below.
        ServerWindow window(library, view);
        const ServerWindow::StartResult started = window.Start(options.showSettings);
        if (started == ServerWindow::StartResult::kNoEngine) return 1;
        if (started == ServerWindow::StartResult::kQuit) return 0;
        // At a terminal a stopped start goes on into the loop, so the operator can still read the
        // reason and type /quit.
        if (started == ServerWindow::StartResult::kStopped && !interactive) return 1;

        // Taken after Start, so the settings walk and the loading of the world do not count
        // towards the run time.
        const uint64_t begin = HostTickMs();
        // The run's end comes as a signal too, so that it also ends a prompt
        // that waits for a line (the settings walk, the quit question).
        if (options.runFor > 0.0) {
            sigaction(SIGALRM, &action, nullptr);
            // Split because tv_usec must stay below one million: 2.5 seconds give 2500000
            // microseconds, so tv_sec is 2 and tv_usec 500000.
            const auto micros = static_cast<long long>(options.runFor * 1e6);
            itimerval timer{};
            timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
            timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
            setitimer(ITIMER_REAL, &timer, nullptr);
        }
        uint64_t lastRefresh = begin;
        for (;;) {
            if (g_signalled.load() || window.QuitRequested()) break;
            if (options.runFor >= 0.0 && static_cast<double>(HostTickMs() - begin) >= options.runFor * 1000.0) break;
            // The third entry is there just to cut the wait short; its result is not looked at, as
            // the flag test at the top of the loop does the rest.
            pollfd entries[3] = {{input.Fd(), POLLIN, 0}, {window.WakeFd(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
            const uint64_t now = HostTickMs();
            // Waits only for what is left of the refresh period: 30 ms after the last refresh
            // gives 70, and 130 ms after it gives 0. Comparing first keeps the unsigned
            // subtraction from wrapping.
            const int wait = static_cast<int>(now - lastRefresh >= kRefreshMs ? 0 : kRefreshMs - (now - lastRefresh));
            if (poll(entries, 3, wait) > 0) {
                if (entries[0].revents) input.Fill();
                if (entries[1].revents) window.DrainWake();
            }
            std::string line;
            while (!window.QuitRequested() && input.Take(&line)) window.Command(line);
            if (HostTickMs() - lastRefresh >= kRefreshMs || window.FramesEnded()) {
                lastRefresh = HostTickMs();
                window.Refresh();
                // Tested after Refresh because Refresh is what shuts the engine down once the
                // frames have ended. Without a terminal the program then leaves; with one it stays
                // for the operator.
                if (window.FramesEnded() && !window.EngineLoaded() && !interactive) break;
            }
        }
        // Must precede Shutdown, which empties the console queue.
        window.Refresh();  // the last lines the engine queued
        window.Shutdown();
    }
    close(signalPipe[0]);
    close(signalPipe[1]);
    SDK_SocketCleanup();
    return 0;
}
