// Fuzzes the attribute reader through the PlayerDamageDecals.txt loader: any
// file content must leave at most 256 records with known types or the unknown
// one and the four region bits, the reader closed and nothing overrun.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/parse.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/player_damage_decals.h"

namespace {

// The loader's file under the fuzz folder.
const char* const kDecalsFile = "kestrane/attributes/PlayerDamageDecals.txt";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    harness.Write(kDecalsFile, data, size);
    harness.InFolder([] { PlayerDamageDecalTable::ReadAnimations(PlayerDamageDecalTable::kFileName); });
    if (PARSE_CloseFile()) std::abort();  // the loader closes what it opened

    const int32_t count = PlayerDamageDecalTable::GetAnimCount();
    if (count < 0 || count > PlayerDamageDecalTable::kMaxAnims) std::abort();
    knfuzz::Digest digest;
    digest.Add(count);
    for (int32_t i = 0; i < count; ++i) {
        const PlayerDamageDecalTable::AnimRecord* record = PlayerDamageDecalTable::GetAnim(i);
        if (!record || record->m_Type < PDT_UNKNOWN || record->m_Type > PDT_CUSTOMDECAL) std::abort();
        if ((record->m_Regions & ~0xFu) != 0) std::abort();
        digest.Add(static_cast<int32_t>(record->m_Type));
        digest.Add(record->m_Regions);
    }
    if (PlayerDamageDecalTable::GetAnim(count) != nullptr) std::abort();
    PlayerDamageDecalTable::Free();
    for (const std::string& line : harness.engine.GetCore().ConsoleLines()) digest.Add(line);
    harness.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
