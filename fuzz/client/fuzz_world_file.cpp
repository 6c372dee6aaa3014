// Fuzzes the client's world-file reader: the input is the file "<world>.dat"
// itself, read through WorldObjectReader::ReadWorld; the callback asks for a
// fixed set of property names in every form, and hands Precip and
// PolyGridWave objects to the client's entering handlers (a client shell made
// once), whose snow, rain and water then run two frames and are cleared.
// Checks: no crash or sanitizer report, no console line but the reader's two
// and the precipitation limit's, every text it hands out ended within its
// buffer, and no engine object left behind by the weather.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clientshell/client_exports.h"
#include "clientshell/fx_water.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/precipitation.h"
#include "clientshell/world_entry.h"
#include "common/util.h"
#include "common/world_object_reader.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

constexpr const char* kNames[] = {"Name", "Pos", "Rotation", "Type", "Team", "Sound", "On", "Color", "P", ""};

knfuzz::Digest* g_Digest = nullptr;

void Check(bool ok) {
    if (!ok) std::abort();
}

void AskEverything(ObjectCreateRecord* record) {
    Check(std::memchr(record->m_Text, 0, sizeof(record->m_Text)) != nullptr);
    g_Digest->Add(record->m_Text);
    for (const char* name : kNames) {
        PropertyValue value;
        const EngineResult result = WorldObjectReader::GetProperty(name, &value);
        Check(std::memchr(value.text, 0, sizeof(value.text)) != nullptr);
        g_Digest->Add(static_cast<int32_t>(result));
        g_Digest->Add(value.text);
        g_Digest->Add(value.longValue);
    }
    if (std::strcmp(record->m_Text, "Precip") == 0 || std::strcmp(record->m_Text, "PolyGridWave") == 0)
        ParseObjectProps(record);
}

// The weather the world made: two frames, then everything of it goes.
void RunWeather(standin::ClientEngine& engine, GameClientShell& shell) {
    FXManager& fx = shell.GetFXManager();
    engine.GetCore().SetFrameTime(0.5f);
    for (int frame = 0; frame < 2; ++frame) {
        UpdatePrecipSystems(Vector3());
        for (LinkedListNode* node = fx.m_WaterSurfaces.m_pHead; node; node = node->m_pNext)
            static_cast<PolyGridWave*>(node->m_pData)->Update(1.6f);
    }
    g_Digest->Add(PrecipSystemCount());
    for (int32_t i = 0; i < PrecipSystemCount(); ++i) g_Digest->Add(GetPrecipSystem(i)->m_Live);
    g_Digest->Add(fx.m_WaterSurfaces.m_nCount);
    for (LinkedListNode* node = fx.m_WaterSurfaces.m_pHead; node; node = node->m_pNext) {
        const auto* water = static_cast<const PolyGridWave*>(node->m_pData);
        g_Digest->Add(water->m_Columns);
        g_Digest->Add(water->m_Rows);
    }
    ClearPrecipSystems();
    fx.ClearAll();
    engine.GetCore().FlushRemovals();
}

GameClientShell* MakeShell(knfuzz::FuzzFolder& folder) {
    GameClientShell* shell = nullptr;
    folder.InFolder([&] {  // the shell starts its error log in the working folder
        CreateClientShellFn create = nullptr;
        DeleteClientShellFn destroy = nullptr;
        GetClientShellFunctions(&create, &destroy);
        shell = static_cast<GameClientShell*>(create(&folder.engine));
    });
    Check(shell != nullptr);
    // The volumes a Precip object may name: one of a small world, one far larger than the camera's reach.
    folder.engine.GetCore().SetWorldModelBox("snowfield", Vector3(-1024, 0, -1024), Vector3(1024, 1024, 1024));
    folder.engine.GetCore().SetWorldModelBox("storm", Vector3(-50000, -50000, -50000), Vector3(50000, 50000, 50000));
    folder.engine.GetCore().SetRecording(false);
    folder.engine.SetDrawLogging(false);
    return shell;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    static GameClientShell* shell = MakeShell(folder);
    static const size_t objects = folder.engine.GetCore().LiveObjectCount();
    standin::Core& core = folder.engine.GetCore();
    g_RandomState = RandomState();
    core.SetVirtualFile("worlds/fuzz.dat", std::vector<uint8_t>(data, data + size));
    core.DropRecords();  // the last run's lines and files opened, kept by the engine for tests to read
    knfuzz::Digest digest;
    g_Digest = &digest;
    WorldObjectReader::ReadWorld("worlds/fuzz", AskEverything);
    RunWeather(folder.engine, *shell);
    Check(core.LiveObjectCount() == objects);
    for (const std::string& line : core.ConsoleLines()) {
        Check(line == "Stream error reading \"worlds/fuzz\"" ||
              line == "Maximum number of precipitation systems reached (128)");
        digest.Add(line);
    }
    g_Digest = nullptr;
    digest.Report(data, size);
    return 0;
}
