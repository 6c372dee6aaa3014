// Fuzzes the client's server-message dispatch: a started client shell in a
// world (teams, an objective, a speaker, a perpetual effect, a rotator, two
// destructible models with script animation trackers; the local player
// with a full inventory; five of the 36 characters listed, the local one,
// the last, an AI character and two more, so that a player index names a
// listed character, an unlisted one or none; bot speech and radio sets of a
// voice line each, so that a bot's line moves a remote character's jaw)
// takes random messages, interleaved with frames and world changes. Nothing
// may crash or trip a sanitizer, every string handle the messages made must
// be freed by the end of the run, no file may be opened outside the game
// folder, a received badge may only be written in "kestrane\temp", and the
// local player's cash stays within 0 and 2^31 - 1.
//
// Input: records. A tag below 0x10 runs a frame of (tag + 1) hundredths of a
// second (at most kMaxFrames frames a run); 0x10 leaves the world and enters
// it again; any other tag is a message: the id byte, a length byte and that
// many body bytes, in which 0xfe k stands for an object reference (k mod 4:
// a live object, a second live object, a removed one, none). Tags 0x11 and
// 0x12 take an object byte (k mod 4) first: 0x11 is a special-effect message
// on that object (its body begins with the effect id), 0x12 a model key
// whose body is its texts, separated by zero bytes.
//
// Speed: the shell, its world file and the messages that list the players
// and arm the local player are made once per process. Every call into the
// shell runs in the fuzz folder, so that the world's sounds are looked up
// there and not in whatever folder libFuzzer was started from. The objects the
// messages name are made once as well, so that their references carry the
// same bits in every run; they carry a model with the node control's named
// nodes, whose hooks run after every frame as the engine's drawing would run
// them. The sound library's clock starts every run at the same time and moves
// with the frames. Each run enters the world and delivers those messages with
// the HUD current, as in play; afterwards it leaves the world and puts back the
// module values that leaving keeps (the remote characters' records, vote
// tallies, camera teams, active commands, the desktop's screens, the HUD's
// colour, crosshair switch and deploy time, the chat lines, the random source,
// the effects' gas, indicators and shake, the view's angles and kicks, the
// trackers' records and keys, the sounds queued for later, the deafness and
// the sound layer's last update), so that every run starts from the same
// state. The GUI root and its front-end screens (splash, title, main menu with
// its pages, the costliest to make) are made once: no message or frame reaches
// them while the in-game set is live. After each run the in-game screens, the
// scoreboard and the root's dialogs are made again; a run that made the front
// end live or reached the single-player page has the whole root made again.
// Texture pictures are looked up once per name (the folder has none). The
// stand-in's records of the run go too (console runs, vision calls): a run
// that kept an allocation would have libFuzzer look for a leak after it, which
// costs several runs. The coverage of entering and leaving the world and of
// putting the state back (the same every run) is left out of what libFuzzer
// counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/chat_lines.h"
#include "clientshell/client_records.h"
#include "clientshell/client_rotators.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_intelhud.h"
#include "clientshell/status_board.h"
#include "clientshell/hud_element.h"
#include "clientshell/hud_layers.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/script_anim_trackers.h"
#include "clientshell/vote_menu.h"
#include "clientshell/seam_trace.h"
#include "clientshell/status_board.h"
#include "clientshell/world_sounds.h"
#include "common/character_node_control.h"
#include "common/client_services.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/util.h"
#include "fuzz/fuzz_coverage.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_flags.h"
#include "fuzz/fuzz_folder.h"
#include "platform/os/os_windows.h"
#include "platform/standin/sndsys/sndsys_control.h"

namespace {

constexpr int kMaxFrames = 32;
constexpr uint32_t kLocalClientId = 7;
// The sound library's clock: every run starts at the same time and each frame
// moves it on; between runs the sound layer's last update is put before it.
constexpr uint32_t kSoundClockStart = 10000;
constexpr uint32_t kSoundClockBetweenRuns = kSoundClockStart - 1000;
// The model the messages' objects carry: the node control's named nodes.
constexpr const char* kModelFile = "models/fuzz_character.abc";

knfuzz::Digest* g_Digest = nullptr;

void Trace(const char* call) {
    if (g_Digest) g_Digest->Add(call);
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A voice line of our own: 8 kHz, 16-bit mono, half a second of a square wave
// whose period grows, so that the lip sync counts fewer crossings as it plays.
std::string VoiceWav() {
    constexpr uint32_t kSamples = 4000;
    std::string data;
    for (uint32_t i = 0; i < kSamples; ++i) {
        const int16_t value = (i / (2 + i / 500)) % 2 ? 3000 : -3000;
        data.push_back(static_cast<char>(value & 0xff));
        data.push_back(static_cast<char>((value >> 8) & 0xff));
    }
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    const std::string format = u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    const std::string body = "WAVEfmt " + u32(static_cast<uint32_t>(format.size())) + format + "data" +
                             u32(static_cast<uint32_t>(data.size())) + data;
    return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

// Speech sets of `count` sets, each naming the one file.
std::string SpeechSets(int count, const char* file) {
    std::string text;
    for (int set = 0; set < count; ++set) text += "Number 1\nFilename \"" + std::string(file) + "\"\n";
    return text;
}

// A relative path with no ".." component.
bool InsideTheFolder(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos) return false;
    return ("/" + path + "/").find("/../") == std::string::npos;
}

struct Fixture {
    knfuzz::FuzzFolder folder;
    GameClientShell* shell = nullptr;
    RandomState random;

    Fixture() {
        standin::Core& core = folder.engine.GetCore();
        core.SetDataRoot(folder.folder.string());
        core.SetWriteRoot(folder.folder.string());
        using standin::WorldBool;
        using standin::WorldReal;
        using standin::WorldText;
        using standin::WorldVector;
        constexpr auto kLong = standin::WORLD_PROP_LONG;
        core.SetVirtualFile(
            "worlds/fuzz.dat",
            standin::BuildWorldFile({
                {"Team", {WorldText("Name", "Red"), WorldReal("TeamID", 0, standin::WORLD_PROP_LONG)}},
                {"Team", {WorldText("Name", "Blue"), WorldReal("TeamID", 1, standin::WORLD_PROP_LONG)}},
                {"Objective", {WorldText("Name", "Flag"), WorldText("Team", "Red"), WorldReal("Tasks", 2,
                                                                                              standin::WORLD_PROP_LONG)}},
                {"Speaker", {WorldText("Sound", "a.wav"), WorldReal("Volume", 80), WorldBool("OnByDefault", true)}},
                {"SpriteFX", {WorldBool("Perpetual", true), WorldReal("SpriteFXID", 12, standin::WORLD_PROP_LONG)}},
                {"WorldInfo", {WorldText("SkyPanTexture", "sky.dtx")}},
                {"Rotator", {WorldReal("TopSpeed", 90), WorldReal("Acceleration", 30), WorldReal("Deceleration", 45)}},
                {"DestructibleModel", {WorldBool("EnableScriptAnim", true), WorldReal("SpriteFX", 12, kLong)}},
                {"DestructibleModel", {WorldBool("EnableScriptAnim", false), WorldReal("SpriteFX", 12, kLong)}},
                {"DestructibleModel", {WorldBool("EnableScriptAnim", true), WorldReal("SpriteFX", 12, kLong)}},
            }));
        // The bots' speech and the radio's sets (a line each), read when the
        // sound layer starts: a server's speech or quick message plays a
        // voice line, and a bot's moves its character's jaw.
        const std::string wav = VoiceWav();
        folder.Write("kestrane/sounds/voice/fuzz.wav", wav);
        folder.Write("kestrane/sounds/radio/fuzz.wav", wav);
        folder.Write("kestrane/attributes/ai.txt", SpeechSets(4, "voice\\fuzz.wav"));
        folder.Write("kestrane/attributes/radio.txt", SpeechSets(8, "fuzz.wav"));
        std::vector<std::string> nodes;
        for (int32_t role = 0; role < CharacterNodeControl::kRoleCount; ++role)
            nodes.emplace_back(CharacterNodeControl::RoleName(role));
        core.SetModelNodes(kModelFile, nodes);
        folder.engine.SetLocalClientId(true, kLocalClientId);
        folder.engine.SetDrawLogging(false);
        // The loading screen of each world entry draws unthreaded: one order of trace lines.
        core.SetVar("DynamicLoadScreen", "0");
        core.SetRecording(false);
        // The world's speaker names a sound the folder lacks: every entry looks
        // it up again, and the folder read is a twentieth of a run.
        sndsys::SetMissingFileMemo(true);
        // The folder has no pictures: each texture's file is looked up once.
        folder.engine.SetPictureMemo(true);
        CreateClientShellFn create = nullptr;
        DeleteClientShellFn destroy = nullptr;
        GetClientShellFunctions(&create, &destroy);
        RenderMode mode;
        GameIdentifier identifier;
        core.SetTime(100.0f);  // the GUI is made at the clock of every later remaking
        folder.InFolder([&] {  // the shell starts its error log in the working folder
            shell = static_cast<GameClientShell*>(create(&folder.engine));
            shell->OnEngineInitialized(&mode, &identifier);
        });
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        BetweenRuns();
        random = g_RandomState;
        root = GUI_SaveRootState();
        // Every run, the first too, starts from the root as put back.
        GUI_RestoreRootState(root);
        for (int32_t specialty = 0; specialty < PlayerClassTable::kClassCount; ++specialty)
            if (const PlayerClassInfo* row = PlayerClassTable::Get(specialty))
                std::copy(row->m_SpeedMatrix, row->m_SpeedMatrix + PlayerClassTable::kSpeedValues, speeds[specialty]);
        // Seams format their trace lines only while one listens: for the digest.
        if (knfuzz::Digest::Enabled()) g_pfnClientSeamTrace = &Trace;
    }

    // The sound layer's last update before the clock every run starts from:
    // its first update in a run then always covers the same time.
    void BetweenRuns() {
        sndsys::SetClock(kSoundClockBetweenRuns);
        folder.InFolder([] { KnSound_Update(); });
    }

    // The GUI root's switching state: a world reset shows the in-game menu,
    // and leaving the world does not put the screen back.
    GuiRootState root;

    // The HUD's module values as at start, for the HUD made again.
    static void ResetHudValues() {
        HudColour = 0xff000000u;
        CrosshairVisible = 1;
        g_HudDeployTime = 0.0f;
        ChatLines::Clear();
    }

    // Set when a run made the front end live or reached its pages.
    bool frontEndReached = false;

    // Puts back what a run may change beyond the world: class speeds, gun
    // flags words, the GUI (the in-game screens and the root's dialogs made
    // again, so that the menu's pages, the equipment page and the HUD start as
    // new, with the HUD's module values as at start; the whole root when the
    // run reached the front end) and the module values of the local player
    // and GUI manager.
    void RestoreTables() {
        if (frontEndReached || !GUI_RemakeInGame(&ResetHudValues)) {
            GUI_Destroy();
            ResetHudValues();
            GUI_Create();
        }
        frontEndReached = false;
        GUI_RestoreRootState(root);
        // The vote menu as at start: its panels made again under the new root,
        // no vote running, no map list.
        VoteMenu::ResetModuleState();
        VoteMenu::Init();
        for (int32_t specialty = 0; specialty < PlayerClassTable::kClassCount; ++specialty)
            PlayerClassTable::SetSpeedMatrix(specialty, speeds[specialty]);
        GunTable::ResetFlags();
        PlayerClient::s_KeptElapsed = 0.0f;
        PlayerClient::s_RunToggle = false;
        GuiManager::s_LastHealth = 100.0f;
        if (GuiManager* gui = shell->GetGuiManager()) {
            gui->m_SavedScreen = 3;
            gui->m_NextTrace = 0.0f;
            gui->m_hHighlighted = gui->m_hActivationTarget = gui->m_hActivated = nullptr;
            gui->m_RoundResult = 0;
            if (gui->m_hTimedText) g_pEngine->FreeHString(static_cast<StringHandle>(gui->m_hTimedText));
            gui->m_hTimedText = nullptr;
            for (auto& score : gui->m_TeamScores) score = GuiManager::TeamScore();
        }
    }

    // A message of the server, delivered.
    void Deliver(uint8_t id, const std::vector<uint8_t>& bytes) {
        auto reader = folder.engine.GetCore().MakeReader(bytes);
        shell->OnMessage(id, reader.get());
    }
    // The messages that enter the world are the same every run: written once.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> entries, arming;
    bool written = false;
    std::vector<uint8_t> Bytes(const std::function<void(EngineMessage*)>& write) {
        standin::Core& core = folder.engine.GetCore();
        auto message = core.NewMessage();
        write(message.get());
        return core.BytesOf(message.get());
    }

    // The messages that arm the player: guns in slots 0-2 and an item in
    // every equipment slot.
    void Arm() {
        for (uint8_t slot = 0; slot < 3; ++slot)
            arming.emplace_back(MID_INVENTORY_ADD, Bytes([&](EngineMessage* m) {
                        m->WriteByte(slot * 2);
                        m->WriteByte(slot);
                        m->WriteWord(0);
                        m->WriteWord(10 | (20 << 8));
                        m->WriteDWord(g_GunInfoRows[slot * 2].m_Flags);
                        m->WriteObject(nullptr);
                    }));
        const uint8_t equipment[] = {64, 65, 66, 68, 70, 71, 76, 75};
        for (uint8_t slot = 3; slot < 11; ++slot)
            arming.emplace_back(MID_INVENTORY_ADD, Bytes([&](EngineMessage* m) {
                        const uint8_t id = slot == 10 ? ITEM_CROSS : equipment[slot - 3];
                        m->WriteByte(id);
                        if (slot != 10) {
                            m->WriteByte(slot);
                            m->WriteByte(1);
                        }
                        m->WriteObject(nullptr);
                    }));
    }

    float speeds[PlayerClassTable::kClassCount][PlayerClassTable::kSpeedValues] = {};

    ObjectHandle NewObject(const Vector3& pos) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", kModelFile);
        return folder.engine.GetCore().CreatePlainObject(record);
    }

    // The objects the messages name: two live ones, a removed one and none.
    // Made once, so that every run writes the same handle bits into its
    // messages (a field read across a reference reads the same value), and
    // every run starts with their values as made (a run may show them, turn
    // them, give them a client record...); a run that removed one has it made
    // again.
    static constexpr Vector3 kObjectPlaces[2] = {{1, 2, 3}, {40, 0, 8}};
    ObjectHandle objects[4] = {};
    void PlaceObjects() {
        standin::Core& core = folder.engine.GetCore();
        if (objects[2] == nullptr) {
            objects[2] = NewObject({0, 0, 0});
            folder.engine.RemoveObject(objects[2]);
            core.FlushRemovals();
        }
        for (int i = 0; i < 2; ++i) {
            if (objects[i] != nullptr && core.PutObjectValuesBack(objects[i])) continue;
            objects[i] = NewObject(kObjectPlaces[i]);
            core.KeepObjectValues(objects[i]);
        }
    }

    // A player entry as the server writes it, kept for every run.
    void Entry(uint8_t index, uint32_t clientId, const char* name, int32_t team, int32_t specialty) {
        standin::Core& core = folder.engine.GetCore();
        auto message = core.NewMessage();
        message->WriteByte(index);
        message->WriteDWord(clientId);
        message->WriteString(name);
        message->WriteDWord(0);
        message->WriteDWord(0);
        message->WriteDWord(static_cast<uint32_t>(team));
        message->WriteDWord(static_cast<uint32_t>(specialty));
        message->WriteFloat(100.0f);
        message->WriteFloat(100.0f);
        message->WriteByte(3);
        entries.emplace_back(MID_PLAYER_LIST_ENTRY, core.BytesOf(message.get()));
    }

    void EnterWorld() {
        if (!written) {
            Entry(0, kLocalClientId, "Me", 0, 2);
            Entry(3, 20, "Three", 0, 1);
            Entry(5, 21, "Five", 1, 7);
            Entry(30, 22, "Bot", 1, 4);
            Entry(35, 23, "Last", 0, 8);
            Arm();
            written = true;
        }
        shell->PreLoadWorld("worlds/fuzz.dat");
        shell->OnEnterWorld();
        for (const auto& [id, bytes] : entries) Deliver(id, bytes);
        if (PlayerClient* player = shell->GetPlayerClient()) {
            player->SetLifeState(3);
            for (const auto& [id, bytes] : arming) Deliver(id, bytes);
        }
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    knfuzz::AddFlags(argc, argv, {knfuzz::kRareFeatureFlag});
    return 0;
}

namespace {

// The intelligence screen's strip: two cameras bound on the live objects
// (ours and the other team's) and shown with a team-mate's eyes, so that
// camera bindings and take-overs reach live views once a run switches to
// the screen (the local player made intelligence officer).
void WatchIntelViews(standin::Core& core, GameClientShell& shell, const ObjectHandle* objects) {
    for (uint8_t id = 0; id < 2; ++id) {
        auto message = core.NewMessage();
        message->WriteObject(objects[id]);
        message->WriteByte(id);
        message->WriteByte(id);  // team
        message->WriteByte(0);   // no name: a string id
        message->WriteDWord(0);
        auto reader = core.MakeReader(core.BytesOf(message.get()));
        shell.OnMessage(MID_BIND_SECURITYCAM, reader.get());
    }
    if (!g_pIntelHud) return;
    ViewpointList* lists = g_pIntelHud->GetViewpointList();
    ViewMode* slots[3] = {lists->GetList(1)->GetSlot(0), lists->GetList(1)->GetSlot(1), lists->GetList(0)->GetSlot(0)};
    IntelViewPanel* panel = g_pIntelHud->GetViewPanel();
    for (int32_t i = 0; i < 3; ++i) {
        panel->OnNotify(i + 1, 0);
        g_pIntelHud->OnNotify(0, reinterpret_cast<intptr_t>(slots[i]));
    }
    panel->OnNotify(0, 0);
}

// One run, in the fuzz folder throughout (the shell's calls look files up there).
void OpenVotePanels() {
    for (Dialog* panel : {static_cast<Dialog*>(VoteMenu::GetMapPanel()), static_cast<Dialog*>(VoteMenu::GetKickPanel())})
        if (panel && !panel->IsVisible()) panel->Open();
}

void RunInput(Fixture& fixture, const uint8_t* data, size_t size) {
    standin::ClientEngine& engine = fixture.folder.engine;
    standin::Core& core = engine.GetCore();
    GameClientShell& shell = *fixture.shell;
    knfuzz::Digest digest;

    g_RandomState = fixture.random;
    core.SetTime(100.0f);
    sndsys::SetClock(kSoundClockStart);
    ResetSoundRateLimits();
    core.ClearOpenedFiles();
    const size_t strings = core.LiveStringCount();
    fixture.EnterWorld();
    fixture.PlaceObjects();
    // The scoreboard up, as the command shows it: the rows' messages reach a drawn board.
    StatusBoard_Show(true);
    const ObjectHandle* objects = fixture.objects;
    WatchIntelViews(core, shell, objects);
    g_Digest = &digest;
    knfuzz::DropCoverage();

    int frames = 0;
    size_t at = 0;
    // The front-end screens are kept between runs while no run reaches them.
    auto noteFrontEnd = [&fixture] {
        if (GUI_IsFrontEndActive()) fixture.frontEndReached = true;
    };
    while (at < size) {
        noteFrontEnd();
        const uint8_t tag = data[at++];
        if (tag < 0x10) {
            if (++frames > kMaxFrames) continue;
            core.SetTime(core.Time() + (tag + 1) * 0.01f);
            sndsys::AdvanceClock((tag + 1) * 10u);
            shell.Update();
            // The engine runs the node hooks of the models it draws.
            for (int i = 0; i < 2; ++i)
                for (ModelNode node = 0; node < CharacterNodeControl::kRoleCount; ++node) {
                    Matrix4 transform;
                    core.RunModelHook(objects[i], node, &transform);
                }
            core.FlushRemovals();
        } else if (tag == 0x10) {
            shell.OnExitWorld();
            noteFrontEnd();
            shell.m_PendingTransition = 0;
            fixture.EnterWorld();
        } else if (tag == 0x11 || tag == 0x12) {
            if (size - at < 2) break;
            ObjectHandle object = objects[data[at] & 3];
            const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
            const uint8_t* body = data + at + 2;
            at += 2 + length;
            if (tag == 0x11) {
                auto message = core.NewMessage();
                for (size_t i = 0; i < length; ++i) {
                    if (body[i] == 0xfe && i + 1 < length) message->WriteObject(objects[body[++i] & 3]);
                    else message->WriteByte(body[i]);
                }
                auto reader = core.MakeReader(core.BytesOf(message.get()));
                shell.OnSpecialEffectMessage(object, reader.get());
            } else {
                const std::string texts(reinterpret_cast<const char*>(body), length);
                std::vector<const char*> args;
                for (size_t start = 0; start <= texts.size() && args.size() < 4;) {
                    args.push_back(texts.c_str() + start);
                    const size_t end = texts.find('\0', start);
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
                ModelKeyRecord key;
                key.m_ArgCount = static_cast<int32_t>(args.size());
                key.m_pArgs = args.data();
                shell.OnModelKey(object, &key);
            }
        } else {
            if (size - at < 2) break;
            const uint8_t id = data[at];
            const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
            at += 2;
            auto message = core.NewMessage();
            for (size_t i = 0; i < length; ++i) {
                if (data[at + i] == 0xfe && i + 1 < length) {
                    message->WriteObject(objects[data[at + ++i] & 3]);
                } else {
                    message->WriteByte(data[at + i]);
                }
            }
            at += length;
            // The vote family finds the map and kick panels open, as a player
            // choosing would have them.
            if (id >= MID_MAP_LIST && id <= MID_ADMIN_COMMAND) OpenVotePanels();
            // A won mission refreshes the single-player page.
            if (id == MID_SP_COMPLETED) fixture.frontEndReached = true;
            auto reader = core.MakeReader(core.BytesOf(message.get()));
            shell.OnMessage(id, reader.get());
            if (const PlayerClient* player = shell.GetPlayerClient())
                Check(player->m_Cash >= 0, "cash below 0");
        }
    }

    const knfuzz::CoverageKept records;
    noteFrontEnd();
    g_Digest = nullptr;
    shell.OnExitWorld();
    noteFrontEnd();
    // The GUI is made again at the clock every run starts from: its widgets
    // (the letterbox's digit columns, the HUD's timers) keep the time they were made.
    core.SetTime(100.0f);
    fixture.RestoreTables();
    core.FlushRemovals();
    Check(core.LiveStringCount() == strings, "a string handle leaked");
    for (const std::string& name : core.OpenedFiles()) Check(InsideTheFolder(name), name.c_str());
    for (const std::string& name : os::DefaultWindows().FilePaths()) {
        Check(InsideTheFolder(name), name.c_str());
        // Badges are written in the temporary folder, with a plain name.
        std::string path = name;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".DTX") == 0 && path.rfind("kestrane/temp/", 0) == 0)
            Check(path.find('/', 14) == std::string::npos, name.c_str());
    }
    os::DefaultWindows().ClearFilePaths();
    // What leaving a world keeps.
    shell.m_PendingTransition = 0;
    shell.m_VoteYes = shell.m_VoteNo = 0;
    g_bWorldLoading = 0;
    g_ActiveCommands.ClearAll();
    SecurityCameraBase::Clear();
    // The effects' screen state outlives a world: the gas effect and the
    // indicators, the shake and the pause between hit kicks.
    shell.m_FXManager.ClearDamageIndicators();
    shell.m_FXManager.m_ShakeTime = 0.0f;
    shell.m_FXManager.m_NextHitKickTime = 0.0f;
    // The view keeps its angles and a running kick (a cough or a hit) from world to world.
    shell.m_PlayerView = PlayerView();
    // The rotators the world's entries added.
    delete std::exchange(shell.m_pRotators, new ClientRotatorList());
    shell.m_FXManager.SwitchOffLasersAndLights();  // their owners were reset with the world
    // The trackers' records and keys run on across worlds: each run counts from 0 again.
    if (shell.m_pScriptAnimTrackers) shell.m_pScriptAnimTrackers->Clear();
    ScriptAnimTrackers::ResetKeysForTests();
    // Sounds queued to start later would start in the next run, and a
    // deafened player would still be deaf there.
    DelayedSoundQueue::Clear();
    KnSound_EndDeafness();
    // The status board's rows, names and heartbeats outlive a world.
    StatusBoard_ResetModuleState();
    // So do the remote characters' records: one that a run's messages filled
    // would still be there in the next run. All go back, as a disconnect
    // resets them.
    for (OtherPlayerClient& other : shell.m_OtherPlayers) other.Reset();
    fixture.BetweenRuns();
    // The stand-in's records of this run.
    core.DropRecords();
    engine.ClearClientMessages();
    engine.ClearWorldRecords();
    engine.ClearVisionCalls();
    engine.ClearVisionTrackCalls();
    engine.ClearConsoleRuns();  // kept, each run's would add up: libFuzzer would see a leak to check every run
    digest.Report(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    fixture.folder.InFolder([&] { RunInput(fixture, data, size); });
    return 0;
}
