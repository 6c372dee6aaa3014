// kn_host: loads the server module into the stand-in engine and runs a world
// description for some seconds of game time, without waiting between frames.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/standin/standin.h"

#ifndef KN_DEFAULT_MODULE
#define KN_DEFAULT_MODULE "object.so"
#endif
#ifndef KN_DEFAULT_DATA
#define KN_DEFAULT_DATA "data"
#endif

namespace {

constexpr double kFrameRate = 30.0;

struct Options {
    std::string module = KN_DEFAULT_MODULE;
    std::string data = KN_DEFAULT_DATA;
    std::string world = "worlds/sample.world";
    double seconds = 3.0;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kn_host [--module PATH] [--data DIR] [--world NAME] [--seconds N]\n"
                 "  --module   the server module to load (default %s)\n"
                 "  --data     the data folder (default %s)\n"
                 "  --world    the world description under the data folder (default worlds/sample.world)\n"
                 "  --seconds  seconds of game time to run at 30 frames a second (default 3)\n",
                 KN_DEFAULT_MODULE, KN_DEFAULT_DATA);
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") return false;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kn_host: %s needs a value\n", option.c_str());
            return false;
        }
        const char* value = argv[++i];
        if (option == "--module") {
            options->module = value;
        } else if (option == "--data") {
            options->data = value;
        } else if (option == "--world") {
            options->world = value;
        } else if (option == "--seconds") {
            char* end = nullptr;
            options->seconds = std::strtod(value, &end);
            if (end == value || *end || !(options->seconds >= 0.0) || options->seconds > 86400.0) {
                std::fprintf(stderr, "kn_host: bad --seconds value \"%s\"\n", value);
                return false;
            }
        } else {
            std::fprintf(stderr, "kn_host: unknown option %s\n", option.c_str());
            return false;
        }
    }
    return true;
}

// The engine's string resources: "<id> <text>" lines of data/strings.txt.
// A bad line is reported and skipped; a missing file leaves no texts.
void LoadStringResources(const std::string& dataRoot, standin::Core& core) {
    const std::string path = dataRoot + "/strings.txt";
    std::ifstream file(path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        char* end = nullptr;
        const long id = std::strtol(line.c_str(), &end, 10);
        if (end == line.c_str() || *end != ' ' || id < 0 || id > INT32_MAX) {
            std::fprintf(stderr, "kn_host: %s:%d: expected \"<id> <text>\"\n", path.c_str(), number);
            continue;
        }
        core.SetStringResource(static_cast<int32_t>(id), end + 1);
    }
}

int Run(const Options& options) {
    standin::ServerEngine engine;
    standin::Core& core = engine.GetCore();
    core.SetEcho(true);
    // A module path relative to where the host was started still names the same file.
    const std::string modulePath = std::filesystem::absolute(options.module).string();
    // The data folder is the game folder: the game opens and writes its files there.
    if (chdir(options.data.c_str()) != 0) {
        std::fprintf(stderr, "kn_host: cannot enter the data folder \"%s\"\n", options.data.c_str());
        return 1;
    }
    core.SetDataRoot(".");
    core.SetWriteRoot(".");
    LoadStringResources(".", core);

    standin::ModuleLoader module;
    std::string error;
    if (!module.Open(modulePath, &error)) {
        std::fprintf(stderr, "kn_host: %s\n", error.c_str());
        return 1;
    }
    module.setInstanceHandle(module.Handle());

    int classCount = 0;
    int version = 0;
    ClassDefinition** classes = module.objectDLLSetup(&classCount, &engine, &version);
    if (classCount < 0 || (classCount > 0 && !classes)) {
        std::fprintf(stderr, "kn_host: ObjectDLLSetup returned no class array\n");
        return 1;
    }
    std::printf("Object module version %d, %d classes\n", version, classCount);
    engine.RegisterClasses(classes, classCount);
    std::printf("Server shell version %d\n", module.getServerShellVersion());

    CreateServerShellFn create = nullptr;
    DestroyServerShellFn destroy = nullptr;
    module.getServerShellFunctions(&create, &destroy);
    if (!create || !destroy) {
        std::fprintf(stderr, "kn_host: GetServerShellFunctions gave no create or destroy function\n");
        return 1;
    }
    ServerShellBase* shell = create(&engine);
    if (!shell) {
        std::fprintf(stderr, "kn_host: the server shell could not be created\n");
        return 1;
    }
    engine.SetShell(shell);

    std::vector<standin::WorldObjectDesc> world;
    if (!engine.LoadWorldDescription(options.world, &world)) {
        engine.SetShell(nullptr);
        destroy(shell);
        engine.RemoveAllObjects();
        std::fprintf(stderr, "kn_host: the world \"%s\" could not be loaded\n", options.world.c_str());
        return 1;
    }
    // The start record names the world by its path without the description's extension.
    standin::StartRecordFields start;
    start.worldPath = options.world;
    const std::string extension = ".world";
    if (start.worldPath.size() > extension.size() &&
        start.worldPath.compare(start.worldPath.size() - extension.size(), extension.size(), extension) == 0)
        start.worldPath.resize(start.worldPath.size() - extension.size());
    const int created = engine.LoadWorld(standin::BuildStartRecord(start), world);
    std::printf("World \"%s\": %d of %zu objects created\n", options.world.c_str(), created, world.size());
    // As a dedicated host does once the world has started: ask the game for news.
    engine.HostMessage("\x01\n");

    const long frames = std::lround(options.seconds * kFrameRate);
    for (long i = 0; i < frames; ++i) engine.RunFrame(static_cast<float>(1.0 / kFrameRate));

    const size_t live = core.LiveObjectCount();
    std::printf("Game time %.2f s, %zu console lines, %zu errors reported, %zu client messages, %zu host texts\n",
                core.Time(), core.ConsoleLines().size(), core.Errors().size(), core.SentMessages().size(),
                engine.ServerAppTexts().size());
    std::printf("World finished: %ld frames, %zu objects\n", frames, live);
    std::fflush(stdout);

    engine.SetShell(nullptr);
    destroy(shell);
    engine.RemoveAllObjects();
    module.Close();
    return 0;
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
