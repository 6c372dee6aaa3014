// The seven sound attribute files through their readers: byte 0 picks the
// file, the rest is its text. Checks: no crash, and every count read stays
// within its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_sets.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"

namespace {

// Loads one sound attribute file per input through the matching reader, checks the counts that
// came back, and frees the tables before the next input. The loaded tables are globals shared
// across calls, so the digest has to read them before the frees at the end. The first byte modulo
// 7 indexes this list, and the switch cases follow the same order, so the two must change
// together.
const char* const kFiles[] = {"gamesounds.txt", "ai.txt",      "gamevoice.txt", "radio.txt",
                              "conscript.txt",  "gunsounds.txt", "equipsounds.txt"};

void Check(bool ok) {
    if (!ok) std::abort();
}

template <class Set>
void CheckSets(const Set* sets, int count, knfuzz::Digest& digest) {
    for (int i = 0; i < count; ++i) {
        // Checked before the names are read, so the inner loop never goes past the fourth name.
        Check(sets[i].m_Count >= 0 && sets[i].m_Count <= 4);
        digest.Add(sets[i].m_Count);
        for (int f = 0; f < sets[i].m_Count; ++f) digest.Add(sets[i].m_Names[f]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static knfuzz::FuzzFolder folder;
    // The initializer of a function-local static runs once, so the data root is set on the first
    // non-empty input only.
    static const bool ready = [] {
        folder.engine.GetCore().SetDataRoot(folder.folder.string());
        return true;
    }();
    (void)ready;
    // A first byte of 12 gives 12 % 7 = 5, which selects gunsounds.txt.
    const int which = data[0] % 7;
    // Only this input's file is there: the speech sets read three files.
    for (const char* name : kFiles) {
        std::error_code ignored;
        // A file that is already absent is no error here, as on the first input.
        std::filesystem::remove(folder.folder / "kestrane/attributes" / name, ignored);
    }
    folder.Write(std::string("kestrane/attributes/") + kFiles[which], data + 1, size - 1);
    knfuzz::Digest digest;
    digest.Add(which);
    folder.InFolder([&] {
        switch (which) {
            case 0:
                LoadGameSoundTable();
                for (const GameSoundRow& row : g_GameSounds) {
                    Check(row.m_Volume >= 0 && row.m_Volume <= 127);
                    digest.Add(row.m_Volume);
                    digest.Add(row.m_MaxDistance);
                    digest.Add(row.m_ReverbFlags);
                }
                FreeGameSoundTable();
                // Counted after the table is freed: a sound file still cached at this point would
                // mean that a row kept its reference.
                Check(SoundFileCache::Count() == 0);
                break;
            case 1:
            case 2:
            case 3:
                // The three choices share one load, and all three arrays are checked whichever
                // file was written, so a line landing in the wrong set is covered too.
                VoiceSounds::LoadSets();
                CheckSets(VoiceSounds::s_AI, VoiceSounds::kAISets, digest);
                CheckSets(VoiceSounds::s_GameVoice, VoiceSounds::kGameVoiceSets, digest);
                CheckSets(VoiceSounds::s_Radio, VoiceSounds::kRadioSets, digest);
                break;
            case 4:
                VoiceSounds::LoadConscript();
                for (const auto& group : VoiceSounds::s_Conscript) {
                    Check(group.m_Count >= 0 && group.m_Count <= VoiceSounds::kConscriptLines);
                    digest.Add(group.m_Count);
                    for (int i = 0; i < group.m_Count; ++i) {
                        // Every slot below the count must hold a line, because the next statement
                        // reads its name.
                        Check(group.m_Lines[i] != nullptr);
                        digest.Add(group.m_Lines[i]->m_Name);
                    }
                }
                break;
            case 5:
                WeaponSounds::LoadGuns(35);
                // The loop runs to the count the loader left behind, not to the 35 passed in.
                for (int i = 0; i < WeaponSounds::s_GunCount; ++i) {
                    const GunSoundRecord& gun = WeaponSounds::s_pGuns[i];
                    // The bound comes first because the variation count then indexes the gun's
                    // fire sounds.
                    Check(gun.m_Variations >= 0 && gun.m_Variations <= 3);
                    digest.Add(gun.m_Variations);
                    digest.Add(gun.m_Volume);
                    for (int v = 0; v < gun.m_Variations; ++v) digest.Add(gun.m_Fire[v].m_Volume);
                }
                break;
            default:
                WeaponSounds::LoadEquipment(18);
                for (int i = 0; i < WeaponSounds::s_EquipCount; ++i) digest.Add(WeaponSounds::s_pEquipment[i].m_Volume);
                break;
        }
    });
    for (const std::string& line : folder.engine.GetCore().ConsoleLines()) digest.Add(line);
    // Errors are dropped without entering the digest, unlike the console lines above.
    folder.engine.GetCore().ClearErrors();
    folder.engine.GetCore().ClearConsoleLines();
    // Both frees run whichever case was taken, so no gun, equipment or speech table carries over
    // into the next input.
    WeaponSounds::Free();
    VoiceSounds::FreeSets();
    digest.Report(data, size);
    return 0;
}
