// Fuzzes the single-player mission file through its loader: the input is
// the file. The server shell is made once per process; its bots are only
// counted, and from the 25th on they are refused as when the client indices
// run out. Nothing may crash, every bot asked for is one of the file's
// thirteen kinds, and each count stops at its first refusal, however large:
// at most thirteen refusals a record, and a record takes at least its
// "mapname" key's seven bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/console_commands.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"

namespace {

constexpr int kBotRoom = 24;

class CountingShell : public GameServerShell {
public:
    bool AddBot(int32_t team, int32_t specialty) override {
        const bool known = ((team == 0 || team == 1) && specialty >= 0 && specialty <= 5) || (team == 3 && specialty == 6);
        if (!known) std::abort();
        m_Digest.Add(team * 8 + specialty);
        if (++m_Asked <= kBotRoom) return true;
        ++m_Refused;
        return false;
    }
    int m_Asked = 0;
    size_t m_Refused = 0;
    knfuzz::Digest m_Digest;
};

// A single-player level of the shell, loaded once; each run rewinds the
// engine to the checkpoint taken after it.
struct Fixture : knfuzz::FuzzFolder {
    Fixture() {
        std::filesystem::create_directories(folder / "kestrane/attributes");
        std::filesystem::create_directories(folder / "kestrane/logs");
        g_pObjectDLLEngine = &engine;
        engine.GetCore().SetDataRoot(folder.string());
        engine.GetCore().SetWriteRoot(folder.string());
        InFolder([&] {
            shell = new CountingShell();
            engine.SetShell(shell);
            standin::StartRecordFields fields;
            fields.worldPath = "worlds/sp_one";
            fields.gameType = kGameTypeSinglePlayer;
            engine.LoadWorld(standin::BuildStartRecord(fields), {});
        });
        engine.GetCore().ClearConsoleLines();
        engine.GetCore().ClearErrors();
        engine.Checkpoint();
    }
    ~Fixture() {
        engine.SetShell(nullptr);
        delete shell;
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
    }

    CountingShell* shell = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    fixture.Write("kestrane/attributes/singleplayer.txt", data, size);
    CountingShell& shell = *fixture.shell;
    shell.m_Asked = 0;
    shell.m_Refused = 0;
    shell.m_Digest = knfuzz::Digest();
    int32_t matched = 0;
    fixture.InFolder([&] { matched = SinglePlayerMissions::Load(); });
    if (shell.m_Refused > 13 * (size / 7 + 1)) std::abort();
    shell.m_Digest.Add(matched);
    for (const std::string& line : fixture.engine.GetCore().ConsoleLines()) shell.m_Digest.Add(line);
    if (!fixture.engine.Rewind()) std::abort();  // the loader makes no objects or clients
    shell.m_Digest.Report(data, size);
    return 0;
}
