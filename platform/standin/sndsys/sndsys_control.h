// What hosts and tests use to set up and observe the stand-in sound library.
// The library is one shared object, so these act on the very instance the
// client module calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define SNDSYS_CONTROL __attribute__((visibility("default")))

namespace sndsys {

// Back to a fresh library: no driver, providers, samples, streams or input,
// clock 0, empty call log, default providers and answers.
SNDSYS_CONTROL void Reset();

// AIL_ms_count's clock, in milliseconds.
SNDSYS_CONTROL void SetClock(uint32_t milliseconds);
SNDSYS_CONTROL void AdvanceClock(uint32_t milliseconds);

// The 3-D providers AIL_enumerate_3D_providers lists, in order; each answers
// "Maximum supported samples" with `maxSamples` and its room type is -1 (no
// rooms) or 0. A provider can be made to fail its open.
struct ProviderSetup {
    std::string name;
    int32_t maxSamples = 24;
    bool rooms = true;
    bool opens = true;
};
SNDSYS_CONTROL void SetProviders(const std::vector<ProviderSetup>& providers);
SNDSYS_CONTROL std::vector<ProviderSetup> DefaultProviders();

// Failures on demand.
SNDSYS_CONTROL void SetDriverFails(bool fails);
SNDSYS_CONTROL void SetCodecLookupFails(bool fails);
SNDSYS_CONTROL void SetStreamStartFails(bool fails);  // AIL_start_stream refuses (0)

// Pushes captured audio to an open, enabled input: its callback runs on the
// calling thread, holding the library's lock (switching the input off or
// closing it waits for it). Returns false when no enabled input would take it.
SNDSYS_CONTROL bool PushCapture(const void* data, int32_t bytes);

// What the library was asked since logging was turned on, one line per call:
// the function's name.
SNDSYS_CONTROL std::vector<std::string> CallLog();
// Off (as at start and after Reset): calls are not logged, so a long-running
// program's memory does not grow with them.
SNDSYS_CONTROL void SetCallLogging(bool on);
// On: a file path found missing is answered as missing again without reading
// its folder, while that folder's change time stays the same (a file made in
// it since is found). For a host that looks the same missing files up over
// and over (a fuzz target entering its world on every run).
SNDSYS_CONTROL void SetMissingFileMemo(bool on);

// A live sample as the library holds it, at the current clock.
struct SampleView {
    uintptr_t handle = 0;
    bool is3D = false;
    const void* image = nullptr;
    uint32_t status = 0;  // SND_STATUS_*
    int32_t volume = 0, pan = 0, loopCount = 0, rate = 0;
    float position[3] = {}, velocity[3] = {};
    float maxDistance = 0.0f, minDistance = 0.0f;
    float effectsLevel = 0.0f, obstruction = 0.0f, occlusion = 0.0f;
    uint32_t startMs = 0;
    int32_t rawFormat = -1;
    int32_t buffersLoaded = 0;  // raw voice buffers handed over since the type was set
};
SNDSYS_CONTROL std::vector<SampleView> Samples();
// The view of one handle (as the game holds it); false when not live.
SNDSYS_CONTROL bool SampleOf(const void* handle, SampleView* out);
// Ends a playing sample at that clock time, whatever its length.
SNDSYS_CONTROL void EndSampleAt(const void* handle, uint32_t milliseconds);

// An open stream.
struct StreamView {
    std::string path;
    int32_t volume = 0, loopCount = 0;
    bool started = false, paused = false;
    int starts = 0;  // AIL_start_stream calls on it
};
SNDSYS_CONTROL std::vector<StreamView> Streams();
// The room type of each 3-D provider, in enumeration order, and whether it is open.
SNDSYS_CONTROL int32_t ProviderRoomType(uint32_t index);
SNDSYS_CONTROL bool ProviderOpen(uint32_t index);
// Whether an input is open, and whether one is enabled.
SNDSYS_CONTROL bool InputOpen();
SNDSYS_CONTROL bool InputEnabled();
SNDSYS_CONTROL int MemFreeCount();       // AIL_mem_free_lock calls on images it handed out
SNDSYS_CONTROL int LiveImageCount();     // images read and not yet freed
SNDSYS_CONTROL int LiveSampleCount();    // 2-D and 3-D sample handles not released
SNDSYS_CONTROL bool DriverOpen();
SNDSYS_CONTROL int32_t Preference(uint32_t number);
SNDSYS_CONTROL std::string RedistDirectory();

}  // namespace sndsys
