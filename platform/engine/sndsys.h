// The sound library `sndsys`, bound by name: digital driver, 2-D and 3-D
// samples, 3-D providers, streams, voice input, codec providers, files and
// a millisecond clock. An image is a sound file in memory. Every call may be
// made from any thread; AIL_lock holds the library still between calls.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define SNDSYS_API extern "C" __attribute__((visibility("default")))
#else
#define SNDSYS_API extern "C"
#endif

using SndDriver = struct SndDriverTag*;
using SndSample = struct SndSampleTag*;
using Snd3DSample = struct Snd3DSampleTag*;
using SndStream = struct SndStreamTag*;
using SndInput = struct SndInputTag*;
using Snd3DProvider = uint32_t;   // 0 none
using SndProvider = uint32_t;     // a codec provider; 0 none
using SndEnumCursor = uint32_t;   // 0 starts an enumeration

// Sample and stream status.
constexpr uint32_t SND_STATUS_FREE = 0x1;
constexpr uint32_t SND_STATUS_DONE = 0x2;
constexpr uint32_t SND_STATUS_PLAYING = 0x4;
constexpr uint32_t SND_STATUS_STOPPED = 0x8;
constexpr uint32_t SND_STATUS_ENDED_MASK = 0x0B;  // free, done or stopped

constexpr int32_t SND_FILE_TYPE_UNKNOWN = 0;
constexpr int32_t SND_FILE_TYPE_PCM_WAV = 1;

// What AIL_WAV_info reads from a RIFF/WAVE header.
struct SndWavInfo {
    int32_t format = 0;  // the format tag (1 PCM)
    uint32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    uint32_t dataLength = 0;   // bytes of sample data
    uint32_t dataOffset = 0;   // where the data starts in the image
    uint32_t sampleCount = 0;  // per channel
};

// Voice input: the callback gets each filled buffer on the library's audio thread.
using SndInputCallback = void (*)(const void* data, int32_t bytes, void* user);
struct SndInputInfo {
    int32_t device = -1;  // -1 the default device
    int32_t channels = 1;
    int32_t bits = 16;
    uint32_t rate = 8000;
    SndInputCallback callback = nullptr;
    void* user = nullptr;
    uint32_t bufferSize = 3600;
};

// Codec streams of a provider's "ASI stream" interface.
using SndCodecStream = struct SndCodecStreamTag*;
// Supplies up to `bytes` of input to a stream; returns how many it gave.
using SndCodecFetch = int32_t (*)(void* user, void* out, int32_t bytes, int32_t offset);
using SndCodecOpenFn = SndCodecStream (*)(void* user, SndCodecFetch fetch, uint32_t totalBytes);
using SndCodecProcessFn = int32_t (*)(SndCodecStream stream, void* out, int32_t bytes);
using SndCodecCloseFn = int32_t (*)(SndCodecStream stream);
using SndCodecAttributeFn = int32_t (*)(SndCodecStream stream, const char* name);
using SndCodecSeekFn = int32_t (*)(SndCodecStream stream, int32_t offset);
using SndCodecPreferenceFn = int32_t (*)(SndCodecStream stream, const char* name, const void* value);
// One entry of RIB_request_interface: the function's name in, its address out.
struct SndInterfaceEntry {
    const char* name = nullptr;
    void* function = nullptr;
};

// Start-up and shut-down.
SNDSYS_API void AIL_set_redist_directory(const char* folder);
SNDSYS_API int32_t AIL_startup();
SNDSYS_API int32_t AIL_set_preference(uint32_t number, int32_t value);  // the previous value
SNDSYS_API SndDriver AIL_open_digital_driver(uint32_t frequency, int32_t bits, int32_t channels, uint32_t flags);
SNDSYS_API void AIL_close_digital_driver(SndDriver driver);
SNDSYS_API const char* AIL_last_error();
SNDSYS_API void AIL_shutdown();
SNDSYS_API void AIL_lock();
SNDSYS_API void AIL_unlock();

// 3-D providers and samples.
SNDSYS_API int32_t AIL_enumerate_3D_providers(SndEnumCursor* cursor, Snd3DProvider* provider, const char** name);
SNDSYS_API int32_t AIL_open_3D_provider(Snd3DProvider provider);  // 0 success
SNDSYS_API void AIL_close_3D_provider(Snd3DProvider provider);
SNDSYS_API int32_t AIL_3D_room_type(Snd3DProvider provider);  // -1 without rooms
SNDSYS_API void AIL_set_3D_room_type(Snd3DProvider provider, int32_t roomType);
SNDSYS_API void AIL_3D_provider_attribute(Snd3DProvider provider, const char* name, void* value);
SNDSYS_API void AIL_set_3D_provider_preference(Snd3DProvider provider, const char* name, const void* value);
SNDSYS_API Snd3DSample AIL_allocate_3D_sample_handle(Snd3DProvider provider);
SNDSYS_API void AIL_release_3D_sample_handle(Snd3DSample sample);
SNDSYS_API int32_t AIL_set_3D_sample_file(Snd3DSample sample, const void* image);
SNDSYS_API void AIL_set_3D_position(Snd3DSample sample, float x, float y, float z);
SNDSYS_API void AIL_set_3D_velocity_vector(Snd3DSample sample, float x, float y, float z);
SNDSYS_API void AIL_set_3D_sample_distances(Snd3DSample sample, float maxDistance, float minDistance);
SNDSYS_API void AIL_set_3D_sample_volume(Snd3DSample sample, int32_t volume);
SNDSYS_API void AIL_set_3D_sample_effects_level(Snd3DSample sample, float level);
SNDSYS_API void AIL_set_3D_sample_obstruction(Snd3DSample sample, float level);
SNDSYS_API void AIL_set_3D_sample_occlusion(Snd3DSample sample, float level);
SNDSYS_API void AIL_set_3D_sample_loop_count(Snd3DSample sample, int32_t count);  // 0 endless
SNDSYS_API int32_t AIL_3D_sample_playback_rate(Snd3DSample sample);
SNDSYS_API void AIL_set_3D_sample_playback_rate(Snd3DSample sample, int32_t rate);
SNDSYS_API void AIL_start_3D_sample(Snd3DSample sample);
SNDSYS_API void AIL_end_3D_sample(Snd3DSample sample);
SNDSYS_API uint32_t AIL_3D_sample_status(Snd3DSample sample);

// 2-D samples and raw voice buffers.
SNDSYS_API SndSample AIL_allocate_sample_handle(SndDriver driver);
SNDSYS_API void AIL_release_sample_handle(SndSample sample);
SNDSYS_API void AIL_init_sample(SndSample sample);
SNDSYS_API int32_t AIL_set_sample_file(SndSample sample, const void* image, int32_t block);
SNDSYS_API void AIL_set_sample_volume(SndSample sample, int32_t volume);
SNDSYS_API void AIL_set_sample_pan(SndSample sample, int32_t pan);  // 64 centre
SNDSYS_API void AIL_set_sample_loop_count(SndSample sample, int32_t count);
SNDSYS_API int32_t AIL_sample_playback_rate(SndSample sample);
SNDSYS_API void AIL_set_sample_playback_rate(SndSample sample, int32_t rate);
SNDSYS_API void AIL_start_sample(SndSample sample);
SNDSYS_API void AIL_end_sample(SndSample sample);
SNDSYS_API uint32_t AIL_sample_status(SndSample sample);
SNDSYS_API uint32_t AIL_sample_position(SndSample sample);  // bytes played
SNDSYS_API void AIL_set_sample_type(SndSample sample, int32_t format, uint32_t flags);
SNDSYS_API void AIL_load_sample_buffer(SndSample sample, int32_t index, const void* data, uint32_t bytes);
SNDSYS_API int32_t AIL_sample_buffer_ready(SndSample sample);  // a free buffer index, or -1

// Streams.
SNDSYS_API SndStream AIL_open_stream(SndDriver driver, const char* path, int32_t memory);
SNDSYS_API void AIL_set_stream_volume(SndStream stream, int32_t volume);
SNDSYS_API void AIL_set_stream_loop_count(SndStream stream, int32_t count);
SNDSYS_API int32_t AIL_start_stream(SndStream stream);  // 1 started, 0 refused
SNDSYS_API void AIL_pause_stream(SndStream stream, int32_t paused);
SNDSYS_API void AIL_close_stream(SndStream stream);
SNDSYS_API uint32_t AIL_stream_status(SndStream stream);

// Voice input and codec providers.
SNDSYS_API SndInput AIL_open_input(const SndInputInfo* info);
SNDSYS_API void AIL_set_input_state(SndInput input, int32_t enabled);
SNDSYS_API void AIL_close_input(SndInput input);
SNDSYS_API SndProvider RIB_find_files_provider(const char* interfaceName, const char* attribute1,
                                               const char* value1, const char* attribute2, const char* value2);
// Fills each entry's function; 0 when every name was found.
SNDSYS_API int32_t RIB_request_interface(SndProvider provider, const char* interfaceName, int32_t count,
                                         SndInterfaceEntry* entries);

// Files and the clock. AIL_file_read's image is freed with AIL_mem_free_lock.
SNDSYS_API uint32_t AIL_file_size(const char* path);  // 0 when it cannot be read
SNDSYS_API void* AIL_file_read(const char* path, void* destination);
SNDSYS_API int32_t AIL_file_type(const void* image, uint32_t size);
SNDSYS_API void AIL_mem_free_lock(void* image);
SNDSYS_API int32_t AIL_WAV_info(const void* image, SndWavInfo* info);  // 1 when read
SNDSYS_API uint32_t AIL_ms_count();
