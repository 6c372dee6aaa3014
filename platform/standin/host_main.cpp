// kn_host: loads the server module into the stand-in engine and runs a world
// description for some seconds of game time, without waiting between frames.
// Scripted clients join the match as a player's client would: player info,
// the automatic team choice, a specialty and the spawn request; the host
// prints what the server tells them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/standin/standin.h"

#ifndef KN_DEFAULT_MODULE
// The guard lets a build supply its own path; the Options default and the usage text both pick it
// up.
#define KN_DEFAULT_MODULE "object.so"
#endif
#ifndef KN_DEFAULT_DATA
#define KN_DEFAULT_DATA "data"
#endif

namespace {

// Run multiplies the seconds by this to get the frame count and passes its inverse as the frame
// time.
constexpr double kFrameRate = 30.0;
// Must not exceed the number of entries in kNames in Run, which is indexed without a check of its
// own.
constexpr int kMaxClients = 24;

// The module path is resolved against the folder the host was started in, the world name against
// the data folder, because Run changes directory between the two.
struct Options {
    std::string module = KN_DEFAULT_MODULE;
    std::string data = KN_DEFAULT_DATA;
    std::string world = "worlds/sample.world";
    double seconds = 45.0;
    int clients = 4;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kn_host [--module PATH] [--data DIR] [--world NAME] [--seconds N] [--clients N]\n"
                 "  --module   the server module to load (default %s)\n"
                 "  --data     the data folder (default %s)\n"
                 "  --world    the world description under the data folder (default worlds/sample.world)\n"
                 "  --seconds  seconds of game time to run at 30 frames a second (default 45)\n"
                 "  --clients  scripted clients that join and play (0-24, default 4)\n",
                 KN_DEFAULT_MODULE, KN_DEFAULT_DATA);
}

// Returns false for a help request and for a bad option alike, so main prints the usage either
// way. Options not given keep their defaults, and a repeated option takes its last value.
bool ParseOptions(int argc, char** argv, Options* options) {
    // The table holds pointers into *options, so ParseHostOption writes straight into the fields.
    const std::vector<standin::HostTextOption> texts = {
        {"--module", &options->module}, {"--data", &options->data}, {"--world", &options->world}};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") return false;
        if (option == "--clients") {
            // A missing value becomes an empty text, which the check below reports as a bad value.
            const char* value = i + 1 < argc ? argv[++i] : "";
            char* end = nullptr;
            const long count = std::strtol(value, &end, 10);
            // No digits leave end at value, and trailing text as in "4x" leaves *end non-zero. A
            // number too large for long is clamped by strtol and so fails the upper limit.
            if (end == value || *end || count < 0 || count > kMaxClients) {
                std::fprintf(stderr, "kn_host: bad --clients value \"%s\"\n", value);
                return false;
            }
            options->clients = static_cast<int>(count);
            continue;
        }
        // The index goes by pointer because the helper steps over the value it consumes.
        if (!standin::ParseHostOption("kn_host", argc, argv, &i, texts, &options->seconds)) return false;
    }
    return true;
}

// The engine's string resources: "<id> <text>" lines of data/strings.txt.
// A bad line is reported and skipped; a missing file leaves no texts.
void LoadStringResources(const std::string& dataRoot, standin::Core& core) {
    const std::string path = dataRoot + "/strings.txt";
    std::ifstream file(path);
    std::string line;
    // Skipped lines are counted too, so a reported number matches the line in the file.
    for (int number = 1; std::getline(file, line); ++number) {
        // getline removes only the newline, so a file with Windows line ends would otherwise keep
        // a carriage return in each text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        char* end = nullptr;
        const long id = std::strtol(line.c_str(), &end, 10);
        // One space must follow the number directly: "12 Hello" stores "Hello" under 12, while a
        // bare "12" is rejected. Further spaces belong to the text.
        if (end == line.c_str() || *end != ' ' || id < 0 || id > INT32_MAX) {
            std::fprintf(stderr, "kn_host: %s:%d: expected \"<id> <text>\"\n", path.c_str(), number);
            continue;
        }
        core.SetStringResource(static_cast<int32_t>(id), end + 1);
    }
}

// Message ids the scripted clients send and the ones the host reports.
constexpr uint8_t kTeamChange = 52;
constexpr uint8_t kClientState = 53;
constexpr uint8_t kSelectSpecialty = 146;
constexpr uint8_t kClientJoined = 150;
constexpr uint8_t kRoundStart = 61;
constexpr uint8_t kRoundEnd = 63;
constexpr uint8_t kWorldReset = 65;
constexpr uint8_t kCashAdd = 98;
constexpr uint8_t kPlayerStatus = 147;
constexpr uint8_t kPlayerConnected = 152;
constexpr uint8_t kPlayerTeam = 155;
// Carries a player index and a state; Report prints only the state kAlive and lets others pass
// silently.
constexpr uint8_t kDeathNotice = 163;
constexpr uint32_t kAlive = 3;

// One scripted client: it joins whenever it has a new player (after every
// level change too).
struct ScriptedClient {
    ClientHandle handle = nullptr;
    std::string name;
    int32_t specialty = 0;
    void* player = nullptr;  // the player object the engine keeps for it
};

// Delivers the message within the call, as if the client had sent it: the values are written in
// order and the message is released on return. An empty list sends an id without a payload.
void SendToShell(standin::ServerEngine& engine, ServerShellBase* shell, ClientHandle client, uint8_t id,
                 const std::vector<uint32_t>& dwords) {
    std::unique_ptr<EngineMessage> message = engine.GetCore().NewMessage();
    for (uint32_t value : dwords) message->WriteDWord(value);
    message->ResetRead();
    shell->OnMessage(client, id, message.get());
}

// The four messages reach the shell in this order, all before the next frame runs: player info,
// team, specialty number, then the empty request.
void Join(standin::ServerEngine& engine, ServerShellBase* shell, const ScriptedClient& client) {
    std::unique_ptr<EngineMessage> info = engine.GetCore().NewMessage();
    StringHandle name = engine.CreateHString(client.name.c_str());
    info->WriteHString(name);
    info->WriteByte(0);  // no badge
    info->WriteByte(0);  // no voice
    // The handle was created here, so it is released here.
    engine.FreeHString(name);
    info->ResetRead();
    shell->OnMessage(client.handle, kClientJoined, info.get());
    SendToShell(engine, shell, client.handle, kTeamChange, {0xFFFFFFFFu});  // the automatic choice
    SendToShell(engine, shell, client.handle, kClientState, {static_cast<uint32_t>(client.specialty)});
    SendToShell(engine, shell, client.handle, kSelectSpecialty, {});
}

// Prints what the server told the clients this frame, as a match report.
class MatchReport {
public:
    explicit MatchReport(standin::Core& core) : m_core(core) {}

    // Meant to run after every frame. Clearing the list at the end is what keeps a message from
    // being printed and counted twice.
    void Print(const std::vector<ScriptedClient>& clients) {
        for (const standin::SentMessage& sent : m_core.SentMessages()) Report(sent, clients);
        // Counts messages of every id, including those Report prints nothing for, and has to come
        // before the list is cleared.
        m_total += m_core.SentMessages().size();
        m_core.ClearSentMessages();
    }
    size_t Total() const { return m_total; }
    int RoundEnds() const { return m_roundEnds; }

private:
    // Names are learnt from kPlayerConnected messages; an index not seen there gives a text such
    // as "player 7".
    std::string NameOfIndex(uint8_t index) const {
        auto it = m_names.find(index);
        return it == m_names.end() ? "player " + std::to_string(index) : it->second;
    }
    std::string NameOfClient(ClientHandle client, const std::vector<ScriptedClient>& clients) const {
        for (const ScriptedClient& c : clients)
            if (c.handle == client) return c.name;
        return "a client";
    }
    void Report(const standin::SentMessage& sent, const std::vector<ScriptedClient>& clients) {
        standin::MessageDecoder read(m_core, sent);
        const float now = m_core.Time();
        switch (sent.id) {
            case kPlayerConnected: {
                const uint8_t index = read.Byte();
                // Skips the value between the index and the name; the fields are read in sequence,
                // so the name would be misread without this.
                read.DWord();
                m_names[index] = read.String();
                std::printf("[%6.2f] Join: %s (player %u)\n", now, m_names[index].c_str(), index);
                break;
            }
            case kPlayerTeam: {
                // Read into a variable first: C++ leaves the order of evaluating call arguments
                // open, so two reads inside the printf could swap fields.
                const uint8_t index = read.Byte();
                std::printf("[%6.2f] Team: %s is on team %d\n", now, NameOfIndex(index).c_str(), read.Long());
                break;
            }
            case kPlayerStatus:
                if (read.Byte() == 1)
                    std::printf("[%6.2f] Wave: %s deploys\n", now, NameOfClient(sent.client, clients).c_str());
                break;
            case kDeathNotice: {
                const uint8_t index = read.Byte();
                if (read.DWord() == kAlive) std::printf("[%6.2f] Wave: %s is in play\n", now, NameOfIndex(index).c_str());
                break;
            }
            case kRoundEnd:
                // Only a first byte of 1 counts as a round end; the winner is read after it, and a
                // negative one means nobody won.
                if (read.Byte() != 1) break;
                ++m_roundEnds;
                if (const int32_t winner = read.Long(); winner >= 0)
                    std::printf("[%6.2f] Round end: team %d wins\n", now, winner);
                else
                    std::printf("[%6.2f] Round end: no winner, every team loses\n", now);
                break;
            case kCashAdd:
                // This message has no player index, so the name comes from the client it was sent
                // to.
                std::printf("[%6.2f] Pay: %s receives %d\n", now, NameOfClient(sent.client, clients).c_str(),
                            read.Long());
                break;
            case kRoundStart:
                std::printf("[%6.2f] Next round starts\n", now);
                break;
            case kWorldReset:
                std::printf("[%6.2f] Level change\n", now);
                break;
            default:
                break;
        }
    }

    // The core must outlive the report; in Run the engine is declared earlier and therefore
    // destroyed later.
    standin::Core& m_core;
    std::map<uint8_t, std::string> m_names;
    size_t m_total = 0;
    int m_roundEnds = 0;
};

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
    // The working directory is already the data folder, so a relative data path used here again
    // would be applied twice.
    core.SetDataRoot(".");
    core.SetWriteRoot(".");
    LoadStringResources(".", core);

    standin::ModuleLoader module;
    std::string error;
    if (!module.Open(modulePath, &error)) {
        std::fprintf(stderr, "kn_host: %s\n", error.c_str());
        return 1;
    }
    // The module receives its own handle before its other entry points are called.
    module.setInstanceHandle(module.Handle());

    int classCount = 0;
    int version = 0;
    ClassDefinition** classes = module.objectDLLSetup(&classCount, &engine, &version);
    // A null array is accepted only together with a count of zero.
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
    // Both are required, since a shell made by the module has to be given back to the module.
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
        // The shell is detached before it is destroyed, and the objects go while the module is
        // still loaded, as at the normal end.
        engine.SetShell(nullptr);
        destroy(shell);
        engine.RemoveAllObjects();
        std::fprintf(stderr, "kn_host: the world \"%s\" could not be loaded\n", options.world.c_str());
        return 1;
    }
    // The start record names the world by its path without the description's extension.
    standin::StartRecordFields start;
    start.worldPath = options.world;
    // "worlds/sample.world" becomes "worlds/sample"; a name without this ending, or consisting of
    // nothing else, stays whole.
    const std::string extension = ".world";
    if (start.worldPath.size() > extension.size() &&
        start.worldPath.compare(start.worldPath.size() - extension.size(), extension.size(), extension) == 0)
        start.worldPath.resize(start.worldPath.size() - extension.size());
    const int created = engine.LoadWorld(standin::BuildStartRecord(start), world);
    std::printf("World \"%s\": %d of %zu objects created\n", options.world.c_str(), created, world.size());
    // As a dedicated host does once the world has started: ask the game for news.
    engine.HostMessage("\x01\n");

    static const char* const kNames[] = {"Alpha",  "Bravo", "Charlie", "Delta",  "Echo",    "Foxtrot",
                                         "Golf",   "Hotel", "India",   "Juliet", "Kilo",    "Lima",
                                         "Mike",   "November", "Oscar", "Papa",  "Quebec",  "Romeo",
                                         "Sierra", "Tango", "Uniform", "Victor", "Whiskey", "Xray"};
    std::vector<ScriptedClient> clients;
    for (int i = 0; i < options.clients; ++i) {
        ScriptedClient client;
        client.name = kNames[i];
        // Cycles through 0 to 5, so the seventh client gets 0 again.
        client.specialty = i % 6;
        client.handle = engine.AddClient(static_cast<uint32_t>(i + 1), client.name);
        // A refused client is left out, so the summary can show fewer clients than were asked for.
        if (!client.handle) continue;
        engine.EnterWorld(client.handle);
        clients.push_back(client);
    }

    MatchReport report(core);
    // Rounds to the nearest frame: 45 seconds give 1350 frames, 1.25 seconds give 38, and 0 runs
    // none.
    const long frames = std::lround(options.seconds * kFrameRate);
    for (long i = 0; i < frames; ++i) {
        for (ScriptedClient& client : clients) {
            if (!engine.IsClientLive(client.handle)) continue;
            void* player = engine.GetClientUserData(client.handle);
            // The stored pointer starts as null, so the first player triggers a join, and so does
            // a different one later. Storing a null player below means the next player counts as
            // new.
            if (player && player != client.player) Join(engine, shell, client);
            client.player = player;
        }
        engine.RunFrame(static_cast<float>(1.0 / kFrameRate));
        report.Print(clients);
    }

    // Taken before the teardown, which removes the objects.
    const size_t live = core.LiveObjectCount();
    std::printf("Game time %.2f s, %zu console lines, %zu errors reported, %zu client messages, %zu host texts\n",
                core.Time(), core.ConsoleLines().size(), core.Errors().size(), report.Total(),
                engine.ServerAppTexts().size());
    std::printf("Scripted clients: %d, rounds ended: %d\n", static_cast<int>(clients.size()), report.RoundEnds());
    std::printf("World finished: %ld frames, %zu objects\n", frames, live);
    std::fflush(stdout);

    // The module is closed last because the shell and the objects depend on its code.
    engine.SetShell(nullptr);
    destroy(shell);
    engine.RemoveAllObjects();
    module.Close();
    return 0;
}

}  // namespace

// Exit codes: 2 for options that were not accepted or a help request, 1 when setup fails, 0 after
// a full run.
int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    return Run(options);
}
