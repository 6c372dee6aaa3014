// Fuzzes the attribute reader through the worldanims.txt loader and the
// bot-name pool: any file content must leave the table in range, the pool at
// most 512 names of at most 31 characters, the reader closed and nothing
// overrun, whatever the version, count, IDs, values and names say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/parse.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/ai_player.h"
#include "object/world_anim_table.h"

namespace {

const char* const kWorldAnimsFile = "kestrane/attributes/worldanims.txt";
const char* const kBotNamesFile = "kestrane/attributes/botnames.txt";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    harness.Write(kWorldAnimsFile, data, size);
    harness.Write(kBotNamesFile, data, size);
    harness.InFolder([] {
        WorldAnimTable::Reset();
        WorldAnimTable::Load();
        if (PARSE_CloseFile()) std::abort();
        aiPlayer::LoadBotNames();
    });
    if (PARSE_CloseFile()) std::abort();  // each loader closes what it opened
    if (WorldAnimTable::Get(WorldAnimTable::kEntryCount) != nullptr || WorldAnimTable::Get(-1) != nullptr) std::abort();
    const int32_t names = aiPlayer::GetBotNameCount();
    if (names < 0 || names > aiPlayer::kBotNameCount) std::abort();
    for (int32_t i = 0; i < names; ++i)
        if (std::strlen(aiPlayer::GetBotName(i)) > aiPlayer::kBotNameLength) std::abort();
    knfuzz::Digest digest;
    if (knfuzz::Digest::Enabled()) {
        for (int32_t i = 0; i < WorldAnimTable::kEntryCount; ++i) digest.Add(WorldAnimTable::Get(i) != nullptr);
        for (int32_t i = 0; i < names; ++i) digest.Add(std::string(aiPlayer::GetBotName(i)));
        for (const std::string& line : harness.engine.GetCore().ConsoleLines()) digest.Add(line);
    }
    harness.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
