// Fuzzes the server's WAV header walk: any file gives a finite length of 0
// or more when it is read and leaves the length at -1 when it is refused;
// every report names the file; reading always ends.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "object/server_sound_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder harness;
    static StringHandle name = [] {
        harness.engine.GetCore().SetDataRoot(harness.folder.string());
        return harness.engine.CreateHString("speech.wav");
    }();
    harness.Write("speech.wav", data, size);
    ServerSoundUtil::ResetLastWavLength();
    const bool read = ServerSoundUtil::ReadWavLength(name);
    const float length = ServerSoundUtil::GetLastWavLength();
    if (read ? !(std::isfinite(length) && length >= 0.0f) : length != -1.0f) std::abort();
    knfuzz::Digest digest;
    digest.Add(read ? 1 : 0);
    digest.Add(length);
    for (const auto& error : harness.engine.GetCore().Errors()) {
        if (error.text.find("speech.wav") == std::string::npos) std::abort();
        digest.Add(error.text);
    }
    harness.engine.GetCore().ClearErrors();
    harness.engine.GetCore().ClearOpenedFiles();
    digest.Report(data, size);
    return 0;
}
