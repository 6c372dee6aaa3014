// kn_client: the stand-in client program. Loads `object` and `ondrel` into a
// loopback game in a temporary copy of the game folder, gives the client its
// command line as console variables ("+runworld sample"), starts it and runs
// frames for some seconds of game time, then shuts both sides down.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/standin/standin.h"

#ifndef KN_DEFAULT_MODULE
#define KN_DEFAULT_MODULE "object.so"
#endif
#ifndef KN_DEFAULT_CLIENT
#define KN_DEFAULT_CLIENT "ondrel.so"
#endif
#ifndef KN_DEFAULT_DATA
#define KN_DEFAULT_DATA "data"
#endif

namespace {

constexpr double kFrameRate = 30.0;

struct Options {
    std::string module = KN_DEFAULT_MODULE;
    std::string client = KN_DEFAULT_CLIENT;
    std::string data = KN_DEFAULT_DATA;
    double seconds = 3.0;
    std::vector<std::pair<std::string, std::string>> settings;  // "+name value"
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kn_client [--module PATH] [--client PATH] [--data DIR] [--seconds N] [+name value ...]\n"
                 "  --module   the server module (default %s)\n"
                 "  --client   the client module (default %s)\n"
                 "  --data     the game folder to copy and run in (default %s)\n"
                 "  --seconds  seconds of game time at 30 frames a second (default 3)\n"
                 "  +name value  a console variable of the client's command line, e.g. +runworld sample\n",
                 KN_DEFAULT_MODULE, KN_DEFAULT_CLIENT, KN_DEFAULT_DATA);
}

bool ParseOptions(int argc, char** argv, Options* options) {
    const std::vector<standin::HostTextOption> texts = {
        {"--module", &options->module}, {"--client", &options->client}, {"--data", &options->data}};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") return false;
        if (option.size() > 1 && option[0] == '+') {
            // The next argument is the value unless it is another setting or an option.
            const bool hasValue =
                i + 1 < argc && argv[i + 1][0] != '+' && std::strncmp(argv[i + 1], "--", 2) != 0;
            options->settings.emplace_back(option.substr(1), hasValue ? argv[++i] : "1");
            continue;
        }
        if (!standin::ParseHostOption("kn_client", argc, argv, &i, texts, &options->seconds)) return false;
    }
    return true;
}

// A fresh copy of the game folder, removed again at the end.
class GameFolder {
public:
    explicit GameFolder(const std::string& source) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kn_client_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        std::error_code ec;
        std::filesystem::copy(source, pattern, std::filesystem::copy_options::recursive, ec);
        if (ec) {
            std::filesystem::remove_all(pattern, ec);
            return;
        }
        m_path = pattern;
    }
    ~GameFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

int Run(const Options& options) {
    const std::string modulePath = std::filesystem::absolute(options.module).string();
    const std::string clientPath = std::filesystem::absolute(options.client).string();
    GameFolder folder(options.data);
    if (folder.Path().empty()) {
        std::fprintf(stderr, "kn_client: cannot copy the game folder \"%s\"\n", options.data.c_str());
        return 1;
    }
    const std::filesystem::path started = std::filesystem::current_path();
    if (chdir(folder.Path().c_str()) != 0) return 1;

    int status = 0;
    {
        standin::LoopbackGame game;
        standin::Core& serverCore = game.Server().GetCore();
        serverCore.SetEcho(true);
        serverCore.SetDataRoot(".");
        serverCore.SetWriteRoot(".");
        std::string error;
        standin::ClientEngine* client = nullptr;
        if (!game.LoadServer(modulePath, &error) || !(client = game.AddClient(clientPath, &error))) {
            std::fprintf(stderr, "kn_client: %s\n", error.c_str());
            status = 1;
        } else {
            standin::Core& clientCore = client->GetCore();
            clientCore.SetEcho(true);
            clientCore.SetWriteRoot(".");
            for (const auto& setting : options.settings) clientCore.SetVar(setting.first, setting.second);
            RenderMode mode;
            GameIdentifier identifier;
            const EngineResult result = game.ShellOf(*client)->OnEngineInitialized(&mode, &identifier);
            if (result != RESULT_OK) {
                std::fprintf(stderr, "kn_client: the client did not start (%u)\n", result);
                status = 1;
            } else {
                const long frames = std::lround(options.seconds * kFrameRate);
                for (long i = 0; i < frames; ++i) game.Link().RunFrame(static_cast<float>(1.0 / kFrameRate));
                const auto& ids = game.Link().DeliveredIds(*client);
                std::printf("World %s, client %s; %zu server messages delivered to the client\n",
                            game.Link().WorldLoaded() ? "loaded" : "not loaded",
                            game.Link().ClientOf(*client) ? "in the world" : "not connected", ids.size());
                std::printf("Client finished: %ld frames, game time %.2f s\n", frames, serverCore.Time());
            }
            game.End();
            std::printf("Left: %zu server objects, %zu client objects, %zu server strings, %zu client strings\n",
                        serverCore.LiveObjectCount(), clientCore.LiveObjectCount(), serverCore.LiveStringCount(),
                        clientCore.LiveStringCount());
        }
    }
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::current_path(started, ec);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    return Run(options);
}
