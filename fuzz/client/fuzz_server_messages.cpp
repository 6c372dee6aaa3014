// Fuzzes the client's server-message dispatch: a started client shell in a
// world (teams, an objective, a speaker, a perpetual effect; the
// local player and three remote characters listed) takes random messages,
// interleaved with frames and world changes. Nothing may crash or trip a
// sanitizer, every string handle the messages made must be freed by the end
// of the run, and no file may be opened outside the game folder.
//
// Input: records. A tag below 0x10 runs a frame of (tag + 1) hundredths of a
// second (at most kMaxFrames frames a run); 0x10 leaves the world and enters
// it again; any other tag is a message: the id byte, a length byte and that
// many body bytes, in which 0xfe k stands for an object reference (k mod 4:
// a live object, a second live object, a removed one, none).
//
// Speed: the shell and its world file are made once per process. Each run
// enters the world, lists the players and makes its objects; afterwards it
// leaves the world, removes its objects and puts back the module values that
// leaving keeps (vote tallies, camera teams, active commands, the random
// source), so that every run starts from the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "clientshell/client_exports.h"
#include "clientshell/client_records.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/player_client.h"
#include "clientshell/seam_trace.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "platform/os/os_windows.h"
#include "platform/standin/sndsys/sndsys_control.h"

namespace {

constexpr int kMaxFrames = 32;
constexpr uint32_t kLocalClientId = 7;

knfuzz::Digest* g_Digest = nullptr;

void Trace(const char* call) {
    if (g_Digest) g_Digest->Add(call);
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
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
            }));
        folder.engine.SetLocalClientId(true, kLocalClientId);
        folder.engine.SetDrawLogging(false);
        core.SetRecording(false);
        // The sound library logs nothing: a run's allocations and frees stay even.
        sndsys::SetCallLogging(false);
        CreateClientShellFn create = nullptr;
        DeleteClientShellFn destroy = nullptr;
        GetClientShellFunctions(&create, &destroy);
        shell = static_cast<GameClientShell*>(create(&folder.engine));
        RenderMode mode;
        GameIdentifier identifier;
        folder.InFolder([&] { shell->OnEngineInitialized(&mode, &identifier); });
        shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
        random = g_RandomState;
        g_pfnClientSeamTrace = &Trace;
    }

    ObjectHandle NewObject(const Vector3& pos) {
        ObjectCreateRecord record;
        record.m_Pos = pos;
        return folder.engine.GetCore().CreatePlainObject(record);
    }

    // A player entry as the server writes it.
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
        auto reader = core.MakeReader(core.BytesOf(message.get()));
        shell->OnMessage(MID_PLAYER_LIST_ENTRY, reader.get());
    }

    void EnterWorld() {
        shell->PreLoadWorld("worlds/fuzz.dat");
        shell->OnEnterWorld();
        Entry(0, kLocalClientId, "Me", 0, 2);
        Entry(3, 20, "Three", 0, 1);
        Entry(5, 21, "Five", 1, 7);
        Entry(30, 22, "Bot", 1, 4);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    standin::ClientEngine& engine = fixture.folder.engine;
    standin::Core& core = engine.GetCore();
    GameClientShell& shell = *fixture.shell;
    knfuzz::Digest digest;

    g_RandomState = fixture.random;
    core.SetTime(100.0f);
    core.ClearOpenedFiles();
    const size_t strings = core.LiveStringCount();
    fixture.EnterWorld();
    ObjectHandle objects[4] = {fixture.NewObject({1, 2, 3}), fixture.NewObject({40, 0, 8}),
                               fixture.NewObject({0, 0, 0}), nullptr};
    engine.RemoveObject(objects[2]);
    core.FlushRemovals();
    g_Digest = &digest;

    int frames = 0;
    size_t at = 0;
    while (at < size) {
        const uint8_t tag = data[at++];
        if (tag < 0x10) {
            if (++frames > kMaxFrames) continue;
            core.SetTime(core.Time() + (tag + 1) * 0.01f);
            fixture.folder.InFolder([&] { shell.Update(); });
            core.FlushRemovals();
        } else if (tag == 0x10) {
            shell.OnExitWorld();
            shell.m_PendingTransition = 0;
            fixture.EnterWorld();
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
            auto reader = core.MakeReader(core.BytesOf(message.get()));
            fixture.folder.InFolder([&] { shell.OnMessage(id, reader.get()); });
        }
    }

    g_Digest = nullptr;
    shell.OnExitWorld();
    engine.RemoveObject(objects[0]);
    engine.RemoveObject(objects[1]);
    core.FlushRemovals();
    Check(core.LiveStringCount() == strings, "a string handle leaked");
    for (const std::string& name : core.OpenedFiles()) Check(InsideTheFolder(name), name.c_str());
    for (const std::string& name : os::DefaultWindows().FilePaths()) Check(InsideTheFolder(name), name.c_str());
    os::DefaultWindows().ClearFilePaths();
    // What leaving a world keeps.
    shell.m_PendingTransition = 0;
    shell.m_VoteYes = shell.m_VoteNo = 0;
    g_bWorldLoading = 0;
    g_ActiveCommands.ClearAll();
    SecurityCameraBase::Clear();
    // The stand-in's records of this run.
    core.ClearConsoleLines();
    core.ClearErrors();
    core.ClearAskedStringIds();
    engine.ClearClientMessages();
    engine.ClearWorldRecords();
    digest.Report(data, size);
    return 0;
}
