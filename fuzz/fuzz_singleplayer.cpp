// Fuzzes the single-player mission file through its loader: the input is
// the file. The server shell is made once per process; its bots are only
// counted, and the 25th is refused as when the client indices run out.
// Nothing may crash, every bot asked for is one of the file's thirteen kinds,
// and adding stops at the first refusal, however large the counts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/engine_binding.h"
#include "platform/standin/standin.h"
#include "object/console_commands.h"
#include "object/game_server_shell.h"
#include "object/object_dll.h"

namespace {

constexpr int kBotRoom = 24;

class CountingShell : public GameServerShell {
public:
    bool AddBot(int32_t team, int32_t specialty) override {
        const bool known = ((team == 0 || team == 1) && specialty >= 0 && specialty <= 5) || (team == 3 && specialty == 6);
        if (!known || m_Refused) std::abort();
        if (++m_Asked > kBotRoom) m_Refused = true;
        return !m_Refused;
    }
    int m_Asked = 0;
    bool m_Refused = false;
};

// The file is written for every input: its folder lies in memory where the
// system offers one (/dev/shm), which makes the writes cheap.
std::filesystem::path MissionFolder() {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path root =
        std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
    std::string pattern = (root / "kn_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

struct MissionHarness {
    MissionHarness() : folder(MissionFolder()) {
        std::filesystem::create_directories(folder / "kestrane/attributes");
        std::filesystem::create_directories(folder / "kestrane/logs");
        BindEngineInterfaces(&engine);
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
    }
    ~MissionHarness() {
        engine.SetShell(nullptr);
        delete shell;
        engine.RemoveAllObjects();
        g_pObjectDLLEngine = nullptr;
        BindEngineInterfaces(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    template <class Load>
    void InFolder(Load load) {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        load();
        std::filesystem::current_path(previous);
    }
    void WriteMissions(const uint8_t* data, size_t size) {
        std::FILE* file = std::fopen((folder / "kestrane/attributes/singleplayer.txt").c_str(), "wb");
        if (!file) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
    }

    std::filesystem::path folder;
    standin::ServerEngine engine;
    CountingShell* shell = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MissionHarness harness;
    harness.WriteMissions(data, size);
    harness.shell->m_Asked = 0;
    harness.shell->m_Refused = false;
    harness.InFolder([] { SinglePlayerMissions::Load(); });
    if (harness.shell->m_Asked > kBotRoom + 1) std::abort();
    harness.engine.GetCore().ClearConsoleLines();
    harness.engine.GetCore().ClearErrors();
    return 0;
}
