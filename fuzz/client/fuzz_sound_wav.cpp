// WAV images through the sound-file cache: each input is written as a sound
// file, loaded, played on a 2-D sample and given back. Checks: no crash, a
// refused image leaves nothing in the cache, and a released one is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_manager.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "platform/standin/sndsys/sndsys_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    static const bool started = [] {
        return g_pSoundManager->Init();
    }();
    if (!started) std::abort();
    folder.Write("kestrane/sounds/fuzz.wav", data, size);
    knfuzz::Digest digest;
    folder.InFolder([&] {
        const void* image = SoundFileCache::Load("kestrane\\sounds\\", "fuzz.wav");
        digest.Add(image != nullptr);
        if (!image) {
            if (SoundFileCache::Count() != 0) std::abort();
            return;
        }
        Sample2D* sample = g_pSoundManager->AllocSample2D();
        if (sample) {
            sample->Load(image, 100, false, 0.9f);
            sample->Start();
            digest.Add(sample->GetDataLength());
            digest.Add(sample->GetPosition());
            sndsys::AdvanceClock(10);
            sample->Stop();
            sample->m_Free = true;
        }
        SoundFileCache::Release(image);
        if (SoundFileCache::Count() != 0) std::abort();
    });
    for (const std::string& line : folder.engine.GetCore().ConsoleLines()) digest.Add(line);
    folder.engine.GetCore().ClearErrors();
    folder.engine.GetCore().ClearConsoleLines();
    digest.Report(data, size);
    return 0;
}
