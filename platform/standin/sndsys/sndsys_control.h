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

// Pushes captured audio to an open, enabled input: its callback runs on the
// calling thread. Returns false when no enabled input would take it.
SNDSYS_CONTROL bool PushCapture(const void* data, int32_t bytes);

// What the library was asked, one line per call: the function's name.
SNDSYS_CONTROL std::vector<std::string> CallLog();
SNDSYS_CONTROL int MemFreeCount();       // AIL_mem_free_lock calls on images it handed out
SNDSYS_CONTROL int LiveImageCount();     // images read and not yet freed
SNDSYS_CONTROL int LiveSampleCount();    // 2-D and 3-D sample handles not released
SNDSYS_CONTROL bool DriverOpen();
SNDSYS_CONTROL int32_t Preference(uint32_t number);
SNDSYS_CONTROL std::string RedistDirectory();

}  // namespace sndsys
