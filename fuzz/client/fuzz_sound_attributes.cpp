// The seven sound attribute files through their readers: byte 0 picks the
// file, the rest is its text. Checks: no crash, and every count read stays
// within its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_sets.h"
#include "fuzz/fuzz_folder.h"
#include "platform/standin/sndsys/sndsys_control.h"

namespace {

const char* const kFiles[] = {"gamesounds.txt", "ai.txt",      "gamevoice.txt", "radio.txt",
                              "conscript.txt",  "gunsounds.txt", "equipsounds.txt"};

void Check(bool ok) {
    if (!ok) std::abort();
}

template <class Set>
void CheckSets(const Set* sets, int count) {
    for (int i = 0; i < count; ++i) Check(sets[i].m_Count >= 0 && sets[i].m_Count <= 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static knfuzz::FuzzFolder folder;
    static const bool ready = [] {
        sndsys::SetCallLogging(false);
        folder.engine.GetCore().SetDataRoot(folder.folder.string());
        return true;
    }();
    (void)ready;
    const int which = data[0] % 7;
    folder.Write(std::string("kestrane/attributes/") + kFiles[which], data + 1, size - 1);
    folder.InFolder([&] {
        switch (which) {
            case 0:
                LoadGameSoundTable();
                for (const GameSoundRow& row : g_GameSounds) Check(row.m_Volume >= 0 && row.m_Volume <= 127);
                FreeGameSoundTable();
                Check(SoundFileCache::Count() == 0);
                break;
            case 1:
            case 2:
            case 3:
                VoiceSounds::LoadSets();
                CheckSets(VoiceSounds::s_AI, VoiceSounds::kAISets);
                CheckSets(VoiceSounds::s_GameVoice, VoiceSounds::kGameVoiceSets);
                CheckSets(VoiceSounds::s_Radio, VoiceSounds::kRadioSets);
                break;
            case 4:
                VoiceSounds::LoadConscript();
                for (const auto& group : VoiceSounds::s_Conscript) {
                    Check(group.m_Count >= 0 && group.m_Count <= VoiceSounds::kConscriptLines);
                    for (int i = 0; i < group.m_Count; ++i) Check(group.m_Lines[i] != nullptr);
                }
                break;
            case 5:
                WeaponSounds::LoadGuns(35);
                for (int i = 0; i < WeaponSounds::s_GunCount; ++i)
                    Check(WeaponSounds::s_pGuns[i].m_Variations >= 0 && WeaponSounds::s_pGuns[i].m_Variations <= 3);
                break;
            default:
                WeaponSounds::LoadEquipment(18);
                break;
        }
    });
    folder.engine.GetCore().ClearErrors();
    folder.engine.GetCore().ClearConsoleLines();
    WeaponSounds::Free();
    VoiceSounds::FreeSets();
    return 0;
}
