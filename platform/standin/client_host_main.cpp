// kn_client: the stand-in client program. Loads `object` and `ondrel` into a
// loopback game in a temporary copy of the game folder, gives the client its
// command line as console variables ("+runworld sample"), starts it and runs
// frames for some seconds of game time, then shuts both sides down. In a world
// with teams it plays a short scene as a user would: the team menu's choice,
// the forward key, turning with the mouse and the fire key, against a scripted
// client on the other team; what the server answers is printed as it arrives.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/message_ids.h"
#include "platform/os/os_strings.h"
#include "platform/os/os_windows.h"
#include "platform/standin/png_file.h"
#include "platform/standin/software_canvas.h"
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
constexpr const char* kEngineVersion = "1.2.0";  // the stand-in engine's, as its server library reports it
// The string library as an install has it; the sample data keeps the table as
// "strings.txt", which the copy of the folder lays out there.
constexpr const char* kStringLibrary = "kestrane/cres.dll";
constexpr const char* kSampleStrings = "strings.txt";
constexpr float kEyeHeight = standin::kProgramEyeHeight;

// The game's input actions the scene presses, as the engine numbers them.
constexpr int32_t kActionForward = 0;
constexpr int32_t kActionFire = 19;
constexpr int32_t kActionSelectSlot0 = 25;  // the weapon keys, one a slot
constexpr uint8_t kLastWeaponKeySlot = 10;
// The gun the player buys: a machine pistol, single shots.
constexpr uint8_t kGunItem = 0;
// Degrees of turn per unit of mouse movement, as the client reads the mouse.
constexpr float kDegreesPerMouseUnit = 0.022f;
// Where the scene aims: the middle of the chest, above a character's centre.
constexpr float kChestHeight = 28.0f;

struct Options {
    std::string module = KN_DEFAULT_MODULE;
    std::string client = KN_DEFAULT_CLIENT;
    std::string data = KN_DEFAULT_DATA;
    double seconds = 12.0;
    std::string picture;  // where the last frame is written as a PNG file
    std::vector<std::pair<std::string, std::string>> settings;  // "+name value"
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kn_client [--module PATH] [--client PATH] [--data DIR] [--seconds N] [--picture FILE]\n"
                 "                 [+name value ...]\n"
                 "  --module   the server module (default %s)\n"
                 "  --client   the client module (default %s)\n"
                 "  --data     the game folder to copy and run in (default %s)\n"
                 "  --seconds  seconds of game time at 30 frames a second (default 12)\n"
                 "  --picture  writes the last frame drawn as a PNG file\n"
                 "  +name value  a console variable of the client's command line, e.g. +runworld sample\n",
                 KN_DEFAULT_MODULE, KN_DEFAULT_CLIENT, KN_DEFAULT_DATA);
}

bool ParseOptions(int argc, char** argv, Options* options) {
    const std::vector<standin::HostTextOption> texts = {
        {"--module", &options->module},
        {"--client", &options->client},
        {"--data", &options->data},
        {"--picture", &options->picture}};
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
        const std::filesystem::path root(m_path);
        const std::filesystem::path library = root / kStringLibrary;
        if (!std::filesystem::exists(library, ec) && std::filesystem::exists(root / kSampleStrings, ec)) {
            std::filesystem::create_directories(library.parent_path(), ec);
            std::filesystem::copy_file(root / kSampleStrings, library, ec);
        }
    }
    ~GameFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string VersionText(const std::string& modulePath, int shellVersion) {
    return std::filesystem::path(modulePath).filename().string() + ", shell version " + std::to_string(shellVersion);
}

// A client that is only an engine: the scene's opponent, written by hand as
// the server library's scripted clients are.
class ScriptedShell : public ClientShellBase {};

// The scene: the local player joins team 0, buys a gun and asks to spawn; a
// scripted client joins team 1 and stands at its spawn point. Once both are in
// play the local player walks forward for two seconds, takes the gun in hand,
// turns to the opponent with the mouse and fires until it falls or the shots
// run out. Each line printed is an input given or a message the server sent
// to the local client.
class Scene {
public:
    Scene(standin::LoopbackGame& game, standin::ClientEngine& client)
        : m_game(game), m_client(client), m_shell(*game.ShellOf(client)) {}

    // The inputs of this frame, given before it runs.
    void BeforeFrame();
    // What the server sent this frame.
    void AfterFrame();
    void End();

private:
    enum class Step { Join, Menu, Spawn, Walk, Draw, Aim, Fire, Done };
    static constexpr int kWalkFrames = 60;
    static constexpr int kDrawFrames = 45;
    static constexpr int kFireInterval = 10;  // frames between pulls of the trigger
    static constexpr int kMaxShots = 30;
    static constexpr uint32_t kAlive = 3;
    static constexpr uint32_t kDead = 5;
    static constexpr const char* kTargetName = "Target";
    static constexpr double kSceneSeconds = 11.0;

    // A turn of the view in degrees: yaw to the right, pitch down.
    struct View {
        float yaw = 0.0f;
        float pitch = 0.0f;
    };
    static View Difference(const Vector3& from, const Vector3& to);
    void Move(const View& turn) {
        m_client.AddMouseMovement(turn.yaw / kDegreesPerMouseUnit, turn.pitch / kDegreesPerMouseUnit);
    }
    Vector3 TargetChest() {
        return ServerPosition(m_game.Link().ClientOf(*m_target)) + Vector3(0.0f, kChestHeight, 0.0f);
    }
    void Send(standin::ClientEngine& from, uint8_t id, const std::vector<uint32_t>& words);
    void Key(int32_t key);
    // A left click at a point of the 1024 x 768 design grid of the client's menu canvas.
    void ClickCanvas(int32_t x, int32_t y);
    void StartTarget();
    void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Vector3 ServerPosition(ClientHandle client);
    ObjectHandle OwnObject() { return m_client.GetClientObject(); }
    std::string NameOf(uint8_t index) const;
    std::string LocalName() const;
    void Read(const standin::SentMessage& sent);

    standin::LoopbackGame& m_game;
    standin::ClientEngine& m_client;
    ClientShellBase& m_shell;
    std::unique_ptr<standin::ClientEngine> m_target;
    ScriptedShell m_targetShell;
    Step m_step = Step::Join;
    int m_stepFrames = 0;
    int m_shots = 0;
    int m_gunSlot = -1;
    bool m_targetJoined = false;
    int m_localIndex = -1;
    int m_targetIndex = -1;
    bool m_localAlive = false, m_targetAlive = false, m_targetDead = false;
    Vector3 m_walkFrom;
    View m_lastTurn;
    size_t m_sentCursor = 0;
    size_t m_cursor = 0;
    std::map<uint8_t, std::string> m_names;
};

Scene::View Scene::Difference(const Vector3& from, const Vector3& to) {
    constexpr float kDegrees = 180.0f / 3.14159265f;
    auto yawOf = [](const Vector3& v) { return std::atan2(v.x, v.z); };
    auto pitchOf = [](const Vector3& v) { return -std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)); };
    View turn{(yawOf(to) - yawOf(from)) * kDegrees, (pitchOf(to) - pitchOf(from)) * kDegrees};
    if (turn.yaw > 180.0f) turn.yaw -= 360.0f;
    if (turn.yaw < -180.0f) turn.yaw += 360.0f;
    return turn;
}

void Scene::Send(standin::ClientEngine& from, uint8_t id, const std::vector<uint32_t>& words) {
    EngineMessage* message = from.StartMessage(id);
    for (uint32_t word : words) message->WriteDWord(word);
    from.SendMessage(message);
}

// The canvas as the client lays it out: 1024 x 768 on screens at least 1024
// wide, else 640 x 480, centred.
void Scene::ClickCanvas(int32_t x, int32_t y) {
    uint32_t width = 640, height = 480;
    m_client.GetScreenSurfaceDims(m_client.GetScreenSurface(), &width, &height);
    const int32_t w = width >= 1024 ? 1024 : 640, h = width >= 1024 ? 768 : 480;
    const int32_t left = static_cast<int32_t>(width) > w ? (static_cast<int32_t>(width) - w) / 2 : 0;
    const int32_t top = static_cast<int32_t>(height) > h ? (static_cast<int32_t>(height) - h) / 2 : 0;
    const int32_t px = left + w * x / 1024, py = top + h * y / 768;
    const intptr_t at = static_cast<intptr_t>((static_cast<uint32_t>(py) << 16) | static_cast<uint16_t>(px));
    os::HeadlessWindows& windows = os::DefaultWindows();
    windows.SendMessageA(os::WM_MOUSEMOVE, 0, at);
    windows.SendMessageA(os::WM_LBUTTONDOWN, 1, at);
    windows.SendMessageA(os::WM_LBUTTONUP, 0, at);
}

// A key pressed and let go on the game window, whose procedure the client's GUI took over.
void Scene::Key(int32_t key) {
    os::HeadlessWindows& windows = os::DefaultWindows();
    windows.SendMessageA(os::WM_KEYDOWN, static_cast<uintptr_t>(key), 1);
    windows.SendMessageA(os::WM_KEYUP, static_cast<uintptr_t>(key), static_cast<intptr_t>(0xc0000001u));
}

// The scripted opponent joins the same game.
void Scene::StartTarget() {
    m_target = std::make_unique<standin::ClientEngine>();
    m_target->GetCore().SetDataRoot(m_client.GetCore().DataRoot());
    m_game.Link().Attach(*m_target, &m_targetShell);
    StartGameRequest join;
    join.m_Type = START_GAME_JOIN;
    std::snprintf(join.m_Address, sizeof(join.m_Address), "%s", standin::Loopback::kAddress);
    m_target->GetCore().SetVar("name", kTargetName);
    if (m_target->StartGame(&join) != RESULT_OK) Say("The scripted client could not join");
}

void Scene::Say(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::printf("[%6.2f] %s\n", static_cast<double>(m_game.Server().GetCore().Time()), text);
    std::fflush(stdout);
}

Vector3 Scene::ServerPosition(ClientHandle client) {
    Vector3 pos;
    standin::ServerEngine& server = m_game.Server();
    if (void* player = client ? server.GetClientUserData(client) : nullptr)
        server.GetObjectPos(server.ObjectToHandle(static_cast<ObjectEntryPoints*>(player)), &pos);
    return pos;
}

// The name the client gave the server when it joined.
std::string Scene::LocalName() const {
    for (const standin::ClientSentMessage& sent : m_client.ClientMessages())
        if (sent.id == MID_CLIENT_JOINED) return standin::MessageDecoder(m_client.GetCore(), sent.bytes).String();
    return {};
}

std::string Scene::NameOf(uint8_t index) const {
    auto it = m_names.find(index);
    return it == m_names.end() ? "player " + std::to_string(index) : it->second;
}

void Scene::BeforeFrame() {
    ++m_stepFrames;
    auto next = [this](Step step) {
        m_step = step;
        m_stepFrames = 0;
    };
    const ClientHandle local = m_game.Link().ClientOf(m_client);
    switch (m_step) {
    case Step::Join:
        if (!local || !m_game.Link().WorldLoaded()) break;
        next(Step::Menu);
        break;
    case Step::Menu:
        // The in-game menu walked with its keys, a key every few frames so
        // that the server's answers to the team and specialty requests come
        // back between them.
        switch (m_stepFrames) {
        case 5:
            Say("Input: Enter (message of the day), Enter (scenario briefing)");
            Key(13);
            Key(13);
            break;
        case 10:
            Say("Input: Enter on the team page (the open team is picked when it shows)");
            Key(13);
            break;
        case 25:
            Say("Input: Enter (team briefing), 3 (the commando), Enter on the specialty page");
            Key(13);
            Key('3');
            Key(13);
            break;
        case 40:
            // The dial centred at (505, 398), 454 x 427: a click right of and
            // just above its centre is on the sidearm segment and hands it the
            // keys; "3" picks the sidearm slot and hands them to its pistol
            // list, cheapest first, whose row 1 is the gun.
            Say("Input: a click on the equipment dial's sidearm segment, 3 (the sidearm slot), 1 (gun %u, the "
                "second cheapest pistol)", kGunItem);
            ClickCanvas(505 + 454 / 4, 398 - 427 / 20);
            Key('3');
            Key('1');
            break;
        case 50:
            Say("Input: Enter on the equipment page (ready)");
            Key(13);
            StartTarget();
            next(Step::Spawn);
            break;
        default:
            break;
        }
        break;
    case Step::Spawn:
        if (!m_targetJoined && m_game.Link().ClientOf(*m_target)) {
            m_targetJoined = true;
            Say("Scripted client Target: its name, team 1, specialty 0, spawn");
            EngineMessage* info = m_target->StartMessage(MID_CLIENT_JOINED);
            const StringHandle name = m_target->CreateHString(kTargetName);
            info->WriteHString(name);
            info->WriteByte(0);
            info->WriteByte(0);
            m_target->FreeHString(name);
            m_target->SendMessage(info);
            Send(*m_target, MID_TEAM_CHANGE, {1});
            Send(*m_target, MID_CLIENT_STATE, {0});
            Send(*m_target, MID_SELECT_SPECIALTY, {});
        }
        if (m_localAlive && m_targetAlive && m_stepFrames > 15) {
            m_walkFrom = ServerPosition(local);
            Say("Input: forward held for %.1f s", kWalkFrames / kFrameRate);
            m_shell.OnCommandOn(kActionForward);
            next(Step::Walk);
        }
        break;
    case Step::Walk:
        if (m_stepFrames == kWalkFrames) m_shell.OnCommandOff(kActionForward);
        if (m_stepFrames == kWalkFrames + 10) {
            // The player's object as the server placed it from the client's reports.
            const Vector3 pos = ServerPosition(local);
            Say("Moved: the player's object on the server went %.0f units, from (%.0f, %.0f, %.0f) "
                "to (%.0f, %.0f, %.0f)",
                static_cast<double>((pos - m_walkFrom).Length()), static_cast<double>(m_walkFrom.x),
                static_cast<double>(m_walkFrom.y), static_cast<double>(m_walkFrom.z), static_cast<double>(pos.x),
                static_cast<double>(pos.y), static_cast<double>(pos.z));
            if (m_gunSlot < 0) {
                Say("No gun was handed to the player");
                next(Step::Done);
                break;
            }
            Say("Input: the weapon key of slot %d", m_gunSlot);
            m_shell.OnCommandOn(kActionSelectSlot0 + m_gunSlot);
            next(Step::Draw);
        }
        break;
    case Step::Draw:
        if (m_stepFrames == 1) m_shell.OnCommandOff(kActionSelectSlot0 + m_gunSlot);
        if (m_stepFrames == kDrawFrames) next(Step::Aim);
        break;
    case Step::Aim: {
        // One move of the mouse: the view turns from where it looks to the
        // opponent's chest.
        Vector3 pos;
        Rotation rotation;
        m_client.GetObjectPos(OwnObject(), &pos);
        m_client.GetObjectRotation(OwnObject(), &rotation);
        Vector3 right, up, forward;
        m_client.Math()->GetRotationVectors(rotation, &right, &up, &forward);
        const Vector3 eye = pos + Vector3(0.0f, kEyeHeight, 0.0f);
        const Vector3 to = TargetChest() - eye;
        const View turn = Difference(forward, to);
        Say("Input: the mouse turns the view %.1f degrees across and %.1f down, to Target %.0f units away",
            static_cast<double>(turn.yaw), static_cast<double>(turn.pitch), static_cast<double>(to.Length()));
        Move(turn);
        next(Step::Fire);
        break;
    }
    case Step::Fire: {
        if (m_targetDead || m_shots >= kMaxShots) {
            next(Step::Done);
            break;
        }
        const int phase = m_stepFrames % kFireInterval;
        if (phase == 0 && m_shots > 0) {
            // Back onto the chest from where the last shot went (the kick raises the view).
            const std::vector<standin::ClientSentMessage>& sent = m_client.ClientMessages();
            for (; m_sentCursor < sent.size(); ++m_sentCursor) {
                if (sent[m_sentCursor].id != MID_WEAPON_FIRE) continue;
                standin::MessageDecoder report(m_client.GetCore(), sent[m_sentCursor].bytes);
                const Vector3 eye = report.VecC();
                const Vector3 aim = report.VecB();
                m_lastTurn = Difference(aim, TargetChest() - eye);
            }
            Move(m_lastTurn);
            m_lastTurn = View{};
        } else if (phase == kFireInterval / 2) {
            ++m_shots;
            Say("Input: fire (shot %d)", m_shots);
            m_shell.OnCommandOn(kActionFire);
        } else if (phase == kFireInterval / 2 + 1) {
            m_shell.OnCommandOff(kActionFire);
        }
        break;
    }
    case Step::Done:
        break;
    }
}

void Scene::AfterFrame() {
    const ClientHandle local = m_game.Link().ClientOf(m_client);
    const auto& sent = m_game.Server().GetCore().SentMessages();
    if (m_cursor > sent.size()) m_cursor = sent.size();
    for (; m_cursor < sent.size(); ++m_cursor) {
        const auto& to = sent[m_cursor].recipients;
        if (local && std::find(to.begin(), to.end(), local) != to.end()) Read(sent[m_cursor]);
    }
}

// One message of the server's, as the lines the scene shows of it.
void Scene::Read(const standin::SentMessage& sent) {
    standin::MessageDecoder read(m_game.Server().GetCore(), sent);
    switch (sent.id) {
    case MID_PLAYER_CONNECTED: {
        const uint8_t index = read.Byte();
        read.DWord();
        m_names[index] = read.String();
        if (m_names[index] == kTargetName) m_targetIndex = index;
        else if (m_names[index] == LocalName()) m_localIndex = index;
        Say("Server: %s joins as player %u", m_names[index].c_str(), index);
        break;
    }
    case MID_PLAYER_TEAM: {
        const uint8_t index = read.Byte();
        Say("Server: %s is on team %d", NameOf(index).c_str(), read.Long());
        break;
    }
    case MID_DEATH: {
        const uint8_t index = read.Byte();
        const uint32_t state = read.DWord();
        if (state == kAlive) {
            const ClientHandle client = index == m_localIndex ? m_game.Link().ClientOf(m_client)
                                        : index == m_targetIndex && m_target ? m_game.Link().ClientOf(*m_target)
                                                                             : nullptr;
            const Vector3 at = ServerPosition(client);
            Say("Server: %s is in play at (%.0f, %.0f, %.0f)", NameOf(index).c_str(), static_cast<double>(at.x),
                static_cast<double>(at.y), static_cast<double>(at.z));
            m_localAlive |= index == m_localIndex;
            m_targetAlive |= index == m_targetIndex;
        } else if (state == kDead) {
            Say("Server: %s is dead", NameOf(index).c_str());
            m_targetDead |= index == m_targetIndex;
        }
        break;
    }
    case MID_HIT_FX_2: {
        // A hit on someone else, as its onlookers see it: the sound and the point.
        read.Word();
        const Vector3 at = read.VecB();
        Say("Server: a hit at (%.0f, %.0f, %.0f)", static_cast<double>(at.x), static_cast<double>(at.y),
            static_cast<double>(at.z));
        break;
    }
    case MID_CLIENT_HEALTH_STATE: {
        const uint8_t index = read.Byte();
        const int health = static_cast<int16_t>(read.Word());
        if (health < 100) Say("Server: %s has health %d", NameOf(index).c_str(), health);
        break;
    }
    case MID_KILL: {
        const uint8_t killer = read.Byte();
        const uint8_t victim = read.Byte();
        Say("Server: %s killed %s (item %u)", NameOf(killer).c_str(), NameOf(victim).c_str(), read.Byte());
        break;
    }
    case MID_INVENTORY_ADD: {
        // A gun's entry: its item, slot, attachments, rounds and flags.
        if (sent.bytes.empty() || sent.bytes[0] != kGunItem) break;
        const uint8_t item = read.Byte();
        const uint8_t slot = read.Byte();
        read.Word();
        const uint16_t rounds = read.Word();
        if (slot <= kLastWeaponKeySlot) m_gunSlot = slot;
        Say("Server: gun %u is yours, in slot %u with %u rounds loaded and %u spare", item, slot, rounds & 0xFFu,
            rounds >> 8);
        break;
    }
    case MID_CASH_ADD:
        Say("Server: you receive $%d", read.Long());
        break;
    case MID_ROUND_END:
        if (read.Byte() == 1) Say("Server: the round ends, team %d wins", read.Long());
        break;
    default:
        break;
    }
}

void Scene::End() {
    // Without a world the client stayed in the front end: no scene to cut.
    const bool started = m_step != Step::Join || m_game.Link().WorldLoaded();
    if (started && m_step != Step::Done)
        std::printf("The scene was cut short: it needs about %.0f s of game time (--seconds)\n", kSceneSeconds);
    if (m_target) {
        if (m_target->IsConnected()) m_target->Disconnect(0);
        m_game.Link().Detach(*m_target);
    }
}

// The last frame of the client's draw log, as a picture of the screen.
bool WritePicture(standin::ClientEngine& client, const std::string& path) {
    standin::SoftwareCanvas canvas(0, 0);
    standin::ReplayLastFrame(client, &canvas);
    std::string error;
    if (!standin::WritePng(path, canvas.Width(), canvas.Height(), canvas.Rgba(), &error)) {
        std::fprintf(stderr, "kn_client: %s\n", error.c_str());
        return false;
    }
    std::printf("Picture: %s (%u x %u)\n", path.c_str(), canvas.Width(), canvas.Height());
    return true;
}

int Run(const Options& options) {
    const std::string modulePath = std::filesystem::absolute(options.module).string();
    const std::string clientPath = std::filesystem::absolute(options.client).string();
    const std::string picturePath = options.picture.empty() ? "" : std::filesystem::absolute(options.picture).string();
    GameFolder folder(options.data);
    if (folder.Path().empty()) {
        std::fprintf(stderr, "kn_client: cannot copy the game folder \"%s\"\n", options.data.c_str());
        return 1;
    }
    const std::filesystem::path started = std::filesystem::current_path();
    if (chdir(folder.Path().c_str()) != 0) return 1;

    std::map<int32_t, std::string> strings;
    std::vector<std::string> problems;
    if (!os::LoadStringTable(kStringLibrary, &strings, &problems))
        std::printf("kn_client: no string library \"%s\" in the game folder\n", kStringLibrary);
    for (const std::string& problem : problems) std::printf("kn_client: %s\n", problem.c_str());

    int status = 0;
    {
        standin::LoopbackGame game;
        standin::Core& serverCore = game.Server().GetCore();
        serverCore.SetEcho(true);
        serverCore.SetDataRoot(".");
        serverCore.SetWriteRoot(".");
        standin::PrepareProgramCore(serverCore, true);
        game.SetStringResources(strings);
        std::string error;
        standin::ClientEngine* client = nullptr;
        if (!game.LoadServer(modulePath, &error) || !(client = game.AddClient(clientPath, &error))) {
            std::fprintf(stderr, "kn_client: %s\n", error.c_str());
            status = 1;
        } else {
            standin::Core& clientCore = client->GetCore();
            clientCore.SetEcho(true);
            clientCore.SetWriteRoot(".");
            standin::PrepareProgramCore(clientCore, false);
            clientCore.SetVar("version", std::string("stand-in engine ") + kEngineVersion);
            clientCore.SetVar("objectversion", VersionText(modulePath, game.ServerModule().getServerShellVersion()));
            clientCore.SetVar("ondrelversion",
                              VersionText(clientPath, game.ClientModule(*client)->getClientShellVersion()));
            for (const auto& setting : options.settings) clientCore.SetVar(setting.first, setting.second);
            RenderMode mode;
            GameIdentifier identifier;
            const EngineResult result = game.ShellOf(*client)->OnEngineInitialized(&mode, &identifier);
            if (result != RESULT_OK) {
                std::fprintf(stderr, "kn_client: the client did not start (%u)\n", result);
                status = 1;
            } else {
                Scene scene(game, *client);
                const long frames = std::lround(options.seconds * kFrameRate);
                // The draw log serves only the picture of the last frame: it
                // keeps one frame, or nothing when no picture is asked for.
                if (picturePath.empty()) client->SetDrawLogging(false);
                for (long i = 0; i < frames; ++i) {
                    scene.BeforeFrame();
                    client->ClearDrawLog();
                    game.Link().RunFrame(static_cast<float>(1.0 / kFrameRate));
                    scene.AfterFrame();
                }
                const auto& ids = game.Link().DeliveredIds(*client);
                std::printf("World %s, client %s; %zu server messages delivered to the client\n",
                            game.Link().WorldLoaded() ? "loaded" : "not loaded",
                            game.Link().ClientOf(*client) ? "in the world" : "not connected", ids.size());
                std::printf("Client finished: %ld frames, game time %.2f s\n", frames, serverCore.Time());
                if (!picturePath.empty() && !WritePicture(*client, picturePath)) status = 1;
                scene.End();
            }
            game.End();
            std::printf("Left: %zu server objects, %zu client objects, %zu server strings, %zu client strings; "
                        "%zu errors reported\n",
                        serverCore.LiveObjectCount(), clientCore.LiveObjectCount(), serverCore.LiveStringCount(),
                        clientCore.LiveStringCount(), serverCore.Errors().size() + clientCore.Errors().size());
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
