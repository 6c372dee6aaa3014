// The stand-in sound library: headless, every call recorded and every state
// kept per handle under one recursive lock, so calls are safe from any thread
// and AIL_lock holds the library still between them. Nothing is heard: a
// sample plays for its WAV length on the library's clock, then is done.
#include "platform/engine/sndsys.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/sndsys/v24_codec.h"

namespace {

struct WavState {
    // True only while info holds a header that ParseWav accepted. SetFile resets the pair first,
    // so a failed parse can't leave the previous file's figures behind.
    bool valid = false;
    SndWavInfo info;
};

// One sample, 2-D or 3-D: what it plays and since when.
struct SampleState {
    // Part of the handle's identity: Library::Sample compares it, so a 2-D call given a 3-D
    // handle, or the reverse, finds nothing.
    bool is3D = false;
    // Borrowed. Library::images owns the memory, and once SetFile has parsed the header this
    // pointer is only copied into views, not read through.
    const void* image = nullptr;
    WavState wav;
    int32_t volume = 127;
    int32_t pan = 64;
    // The number of plays before the sample is done. Zero or less means it has no end of its own,
    // because Status skips the length check.
    int32_t loopCount = 1;
    // In Hz. At zero or less, PlayLength falls back to the header's rate and
    // AIL_load_sample_buffer to 8000.
    int32_t rate = 0;
    // May lag behind the clock: a finished sample stays PLAYING here until Status is asked, so
    // read it through Status rather than directly.
    uint32_t status = SND_STATUS_DONE;
    uint32_t startMs = 0;
    bool told = false;
    float position[3] = {};
    float velocity[3] = {};
    float maxDistance = 0.0f, minDistance = 0.0f;
    float effectsLevel = 0.0f, obstruction = 0.0f, occlusion = 0.0f;
    // Negative marks a file sample. Zero or more marks a raw voice sample, which Start accepts
    // without a WAV and which Status does not end by length.
    int32_t rawFormat = -1;
    uint32_t bufferEnd[2] = {0, 0};  // when each raw voice buffer has played out
    bool bufferLoaded[2] = {false, false};
    // Counts the loads since the type was last set, not the buffers still waiting, so it can go
    // past two.
    int32_t buffersLoaded = 0;
    uint32_t endAt = 0;  // a chosen end time; 0 none
    // This flag, not a zero endAt, decides whether an end time applies, so clock time 0 can be
    // chosen too.
    bool endAtSet = false;
};

// A stream has no length or position here: once started it stays playing until it is paused or
// closed, and its status is worked out from the two flags.
struct StreamState {
    std::string path;
    int32_t volume = 127;
    int32_t loopCount = 1;
    bool started = false;
    bool paused = false;
    // Counts each successful start, including one that resumes a paused stream or restarts a
    // playing one.
    int starts = 0;
};

struct InputState {
    SndInputInfo info;
    bool enabled = false;
};

// What a provider was set up with, plus what callers have changed since. Its number is its place
// in Library::providers plus one.
struct ProviderState {
    sndsys::ProviderSetup setup;
    bool open = false;
    int32_t roomType = 0;
    std::map<std::string, float> attributes;
};

struct CodecStreamState {
    bool encoder = true;
    void* user = nullptr;
    SndCodecFetch fetch = nullptr;
    // Byte position in the caller's input, handed to each fetch and moved on by the number of
    // bytes that fetch returned.
    int32_t offset = 0;
    std::vector<uint8_t> pending;  // decoded bytes not yet handed out
    // Only stored and reported back through the attribute calls; encoding and decoding do not
    // consult it.
    uint32_t rate = 8000;
};

// The whole state of the library in one object. The mutex is recursive because calls nest on one
// thread: AIL_open_stream holds it while DataPath takes it again, and a caller between AIL_lock
// and AIL_unlock still makes ordinary calls.
struct Library {
    std::recursive_mutex mutex;
    std::string redist;
    bool started = false;
    std::map<uint32_t, int32_t> preferences;
    bool driverOpen = false;
    bool driverFails = false;
    bool codecFails = false;
    bool streamStartFails = false;
    std::string lastError = "No error";
    uint32_t clockMs = 0;
    std::vector<ProviderState> providers;
    std::map<uintptr_t, std::unique_ptr<SampleState>> samples;
    std::map<uintptr_t, std::unique_ptr<StreamState>> streams;
    std::map<uintptr_t, std::unique_ptr<InputState>> inputs;
    std::map<uintptr_t, std::unique_ptr<CodecStreamState>> codecStreams;
    // This is the ownership record as well as the size table: an image missing from it is neither
    // parsed by SetFile or AIL_WAV_info nor freed by AIL_mem_free_lock.
    std::map<const void*, uint32_t> images;  // images handed out, with their sizes
    // One counter serves samples, streams, inputs and codec streams. It starts at 1 so that a null
    // handle matches nothing, and Reset leaves it running so that a handle from before a reset
    // can't match an object made after it.
    uintptr_t nextHandle = 1;
    std::vector<std::string> calls;
    bool logging = false;  // tests that read the call log turn it on
    int memFrees = 0;
    // Paths found missing while the memo is on, with the folder that lacked
    // the part and that folder's change time then.
    struct Missing {
        // Kept as an absolute path, so the check still looks at the same folder after the working
        // folder changes.
        std::string folder;
        timespec changed{};
    };
    bool memoMissing = false;
    std::map<std::string, Missing> missing;

    Library() { providers = MakeProviders(sndsys::DefaultProviders()); }

    // Shared by the constructor, Reset and SetProviders so that each begins with closed providers
    // and no attributes. A provider without rooms gets room type -1, the value callers see for "no
    // rooms".
    static std::vector<ProviderState> MakeProviders(const std::vector<sndsys::ProviderSetup>& setups) {
        std::vector<ProviderState> out;
        for (const auto& setup : setups) {
            ProviderState state;
            state.setup = setup;
            state.roomType = setup.rooms ? 0 : -1;
            out.push_back(state);
        }
        return out;
    }

    void Log(const char* name) {
        if (logging) calls.emplace_back(name);
    }

    // The pointer returned is good only while the lock is held, since another thread could release
    // the sample afterwards. An unknown or released handle gives null, as does one of the other
    // kind.
    SampleState* Sample(const void* handle, bool is3D) {
        auto it = samples.find(reinterpret_cast<uintptr_t>(handle));
        if (it == samples.end() || it->second->is3D != is3D) return nullptr;
        return it->second.get();
    }
    StreamState* Stream(SndStream handle) {
        auto it = streams.find(reinterpret_cast<uintptr_t>(handle));
        return it == streams.end() ? nullptr : it->second.get();
    }
    // Provider numbers start at 1, so 0 is free to mean none. With the three default providers,
    // number 3 gives providers[2], while 0 and 4 give null.
    ProviderState* Provider(Snd3DProvider provider) {
        return provider >= 1 && provider <= providers.size() ? &providers[provider - 1] : nullptr;
    }
    uintptr_t NewHandle() { return nextHandle++; }
};

// Never destroyed: a module's exit-time shut-down may still call the library.
Library& Lib() {
    static Library* library = new Library();
    return *library;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 10 27 00 00
// in hex gives 10000. The casts come before the shifts so that a high top byte doesn't shift into
// the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads a RIFF/WAVE header of `size` bytes: the format chunk and the data chunk.
bool ParseWav(const void* image, uint32_t size, SndWavInfo* info) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    // The first 12 bytes are the RIFF tag, a length and the WAVE tag. The length is not compared
    // with the size, which comes from the caller.
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false, haveData = false;
    // Filled locally and copied out at the end, so a failed parse leaves the caller's info as it
    // was.
    SndWavInfo out;
    uint32_t pos = 12;
    // The format and data chunks may come in either order, with others between them; the walk
    // stops once both are found. The test also ensures a whole 8-byte chunk header, so size - body
    // below can't wrap.
    while (pos + 8 <= size && !(haveFormat && haveData)) {
        const uint32_t chunk = Le32(bytes + pos + 4);
        const uint32_t body = pos + 8;
        if (chunk > size - body) {
            // A data chunk may claim more than the file holds: take what is there.
            if (std::memcmp(bytes + pos, "data", 4) != 0) return false;
        }
        // For example, a data chunk claiming 5000 bytes with 1000 left in the file counts as 1000.
        // Other chunks that overrun have already failed the parse.
        const uint32_t length = std::min(chunk, size - body);
        // The fields read below reach byte 16 of the chunk. A shorter format chunk is passed over,
        // and the parse then fails unless a full one follows.
        if (std::memcmp(bytes + pos, "fmt ", 4) == 0 && length >= 16) {
            out.format = Le16(bytes + body);
            out.channels = Le16(bytes + body + 2);
            out.rate = Le32(bytes + body + 4);
            out.bits = Le16(bytes + body + 14);
            haveFormat = true;
        } else if (std::memcmp(bytes + pos, "data", 4) == 0) {
            out.dataOffset = body;
            out.dataLength = length;
            haveData = true;
        }
        // RIFF chunks are padded to an even length: a 5-byte body at offset 20 is followed by a
        // chunk at 26, not 25.
        const uint32_t next = body + length + (length & 1);
        // Only a wrap past 32 bits can bring next back to pos or below; without this check such a
        // file could keep the loop going round.
        if (next <= pos) break;
        pos = next;
    }
    if (!haveFormat || !haveData) return false;
    // Bytes in one sample across all channels: 2 channels of 16 bits give 4, so 4000 data bytes
    // hold 1000 samples. Under 8 bits in total gives 0, and the count is then 0 instead of a
    // division by zero.
    const uint32_t frame = static_cast<uint32_t>(std::max(out.channels, 0)) * static_cast<uint32_t>(std::max(out.bits, 0)) / 8;
    out.sampleCount = frame ? out.dataLength / frame : 0;
    *info = out;
    return true;
}

// Milliseconds one play of the sample takes; 0 when unknown.
uint32_t PlayLength(const SampleState& sample) {
    if (!sample.wav.valid) return 0;
    const SndWavInfo& info = sample.wav.info;
    // A rate set on the sample overrides the header's. With 44100 bytes of 16-bit mono, 22050 Hz
    // gives 1000 ms and a set rate of 11025 gives 2000 ms.
    const uint32_t rate = sample.rate > 0 ? static_cast<uint32_t>(sample.rate) : info.rate;
    const uint64_t bytesPerSecond =
        uint64_t{rate} * static_cast<uint64_t>(std::max(info.channels, 0)) * static_cast<uint64_t>(std::max(info.bits, 0)) / 8;
    // The product is taken in 64 bits, since in 32 bits data of more than about 4.29 million bytes
    // would overflow when multiplied by 1000.
    return bytesPerSecond ? static_cast<uint32_t>(uint64_t{info.dataLength} * 1000 / bytesPerSecond) : 0;
}

// A playing sample is done once its plays have passed on the clock.
uint32_t Status(Library& lib, SampleState& sample) {
    // The difference is read as signed so the test holds across the clock's 32-bit wrap: with an
    // end at 0xFFFFFFF0 and the clock at 16, the difference is 32 and the sample is done. This
    // works for end times within about 24 days of the clock.
    if (sample.status == SND_STATUS_PLAYING && sample.endAtSet && static_cast<int32_t>(lib.clockMs - sample.endAt) >= 0)
        sample.status = SND_STATUS_DONE;
    // A raw voice sample plays the buffers it is given until it is ended.
    if (sample.status == SND_STATUS_PLAYING && sample.loopCount > 0 && sample.rawFormat < 0) {
        // A 500 ms sample with three plays started at 1000 totals 1500 and is done from 2500 on. A
        // length of 0 makes the total 0, so such a sample is done at the first check.
        const uint64_t total = uint64_t{PlayLength(sample)} * static_cast<uint64_t>(sample.loopCount);
        if (uint64_t{lib.clockMs - sample.startMs} >= total) sample.status = SND_STATUS_DONE;
    }
    return sample.status;
}

// Swaps the sample's file. Whatever was playing stops, while volume, pan, loop count and position
// are kept.
void SetFile(Library& lib, SampleState* sample, const void* image) {
    sample->image = image;
    sample->wav = WavState();
    sample->status = SND_STATUS_DONE;
    // The parse needs a size bound, and only images from AIL_file_read have one. An image from
    // elsewhere, or one already freed, leaves the sample without a valid WAV.
    auto it = lib.images.find(image);
    if (it != lib.images.end()) sample->wav.valid = ParseWav(image, it->second, &sample->wav.info);
    // This replaces a rate set earlier, so a caller wanting its own playback rate must set it
    // after the file.
    sample->rate = sample->wav.valid ? static_cast<int32_t>(sample->wav.info.rate) : 0;
}

// A sample with neither a valid WAV nor a raw type is left as it is, with no error. Starting one
// that is already playing begins it again from the current clock time.
void Start(Library& lib, SampleState* sample) {
    if (!sample || (!sample->wav.valid && sample->rawFormat < 0)) return;
    sample->status = SND_STATUS_PLAYING;
    // An end time belongs to one start: EndSampleAt has to come after the start it is meant to cut
    // short.
    sample->endAtSet = false;
    sample->startMs = lib.clockMs;
    sample->told = false;
}

// The calls that 2-D and 3-D samples share, by handle and kind.
int32_t SetSampleFile(const char* call, const void* handle, bool is3D, const void* image) {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    lib.Log(call);
    SampleState* state = lib.Sample(handle, is3D);
    if (!state) return 0;
    SetFile(lib, state, image);
    // The image pointer stays recorded on the sample even when the parse fails and 0 is returned;
    // Start then refuses to play it.
    return state->wav.valid ? 1 : 0;
}

int32_t SampleRate(const char* call, const void* handle, bool is3D) {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    lib.Log(call);
    SampleState* state = lib.Sample(handle, is3D);
    return state ? state->rate : 0;
}

// Asking is what moves a finished sample from PLAYING to DONE, so this changes state. A handle of
// the wrong kind reads as FREE, like an unknown one.
uint32_t SampleStatus(const char* call, const void* handle, bool is3D) {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    lib.Log(call);
    SampleState* state = lib.Sample(handle, is3D);
    return state ? Status(lib, *state) : SND_STATUS_FREE;
}

// The entry of a folder whose name matches ignoring case, or "": read with
// readdir, so a large folder costs no allocation per entry.
std::string MatchInFolder(const std::string& folder, const std::string& part) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string name;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // If several entries differ only in case, the first one readdir gives wins. DataPath tries
        // the exact spelling beforehand, so that one is preferred when it exists.
        if (strcasecmp(entry->d_name, part.c_str()) == 0) {
            // Copied now because the entry belongs to the directory stream and is gone after
            // closedir.
            name = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return name;
}

// Whether the folder's change time is still the one noted: a file made or
// removed in it since changes it.
bool SameChangeTime(const std::string& folder, const timespec& changed) {
    struct stat info {};
    // If the folder itself has gone, stat fails and this is false, so the caller drops its note
    // and searches again.
    return stat(folder.c_str(), &info) == 0 && info.st_mtim.tv_sec == changed.tv_sec &&
           info.st_mtim.tv_nsec == changed.tv_nsec;
}

// Notes a missing path when its folder last changed well before now: file
// times are taken from a coarse clock, so a file made in the same tick as a
// recent change could leave the time as it was.
void NoteMissing(Library& lib, const std::string& key, const std::filesystem::path& resolved) {
    std::error_code error;
    // An empty resolved path means the search was still in the working folder.
    const std::string folder = std::filesystem::absolute(resolved.empty() ? "." : resolved, error).string();
    struct stat info {};
    timespec now {};
    if (error || stat(folder.c_str(), &info) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) return;
    // Age in nanoseconds. A folder changed 0.05 s ago gives 50000000 and is not noted, so the next
    // lookup searches in full. A change time ahead of the clock gives a negative age and is not
    // noted either.
    const int64_t age = (int64_t{now.tv_sec} - info.st_mtim.tv_sec) * 1000000000 + (now.tv_nsec - info.st_mtim.tv_nsec);
    if (age > 100000000) lib.missing[key] = {folder, info.st_mtim};  // 0.1 s
}

// A game path as this file system has it: '\\' becomes '/', and each part
// is matched ignoring case, as the game's own file system does.
std::string DataPath(const char* path) {
    std::string text = path ? path : "";
    std::replace(text.begin(), text.end(), '\\', '/');
    Library& lib = Lib();
    Guard guard(lib.mutex);
    std::string key;  // the path from the working folder's own
    if (lib.memoMissing) {
        std::error_code error;
        // Relative paths are keyed with the working folder in front, so a note made in one folder
        // can't answer for the same relative path in another.
        key = text.empty() || text[0] == '/' ? text : std::filesystem::current_path(error).string() + '/' + text;
        auto it = lib.missing.find(key);
        if (it != lib.missing.end()) {
            // A hit costs one stat instead of a walk down the path. The path goes back unresolved,
            // and the caller finds it missing when its open fails.
            if (SameChangeTime(it->second.folder, it->second.changed)) return text;
            lib.missing.erase(it);
        }
    }
    // The spelling as given is tried first, so a path already in the right case needs no folder
    // reads.
    if (text.empty() || std::filesystem::exists(text)) return text;
    std::filesystem::path resolved = text[0] == '/' ? std::filesystem::path("/") : std::filesystem::path();
    std::error_code ec;
    // Each part is resolved inside what the parts before it gave. If the disk has
    // sound/Music/a.wav, then Sound\Music\A.WAV becomes sound by a folder read, Music by the exact
    // test and a.wav by another folder read.
    for (const auto& part : std::filesystem::path(text).relative_path()) {
        const std::filesystem::path exact = resolved / part;
        if (std::filesystem::exists(exact, ec)) {
            resolved = exact;
            continue;
        }
        const std::string name = MatchInFolder(resolved.empty() ? "." : resolved.string(), part.string());
        if (name.empty()) {
            // The noted folder is the one lacking the first missing part. Creating that part
            // changes this folder's time, which is what later cancels the note.
            if (lib.memoMissing) NoteMissing(lib, key, resolved);
            return text;
        }
        resolved /= name;
    }
    return resolved.string();
}

// The codec streams: an encoder turns 1800 bytes of PCM into a 35-byte packet,
// a decoder a packet into up to 1800 bytes.
SndCodecStream CodecOpen(bool encoder, void* user, SndCodecFetch fetch) {
    // The callback and its user pointer are kept as given and not called here. A null fetch still
    // gets a handle, but CodecProcess then returns 0 for it.
    Library& lib = Lib();
    Guard guard(lib.mutex);
    auto state = std::make_unique<CodecStreamState>();
    state->encoder = encoder;
    state->user = user;
    state->fetch = fetch;
    const uintptr_t handle = lib.NewHandle();
    lib.codecStreams[handle] = std::move(state);
    return reinterpret_cast<SndCodecStream>(handle);
}
SndCodecStream EncoderOpen(void* user, SndCodecFetch fetch, uint32_t) { return CodecOpen(true, user, fetch); }
SndCodecStream DecoderOpen(void* user, SndCodecFetch fetch, uint32_t) { return CodecOpen(false, user, fetch); }

// Takes no lock of its own: its callers hold the library's lock around the lookup.
CodecStreamState* CodecState(SndCodecStream stream) {
    auto& streams = Lib().codecStreams;
    auto it = streams.find(reinterpret_cast<uintptr_t>(stream));
    return it == streams.end() ? nullptr : it->second.get();
}

// The fetch callback is the caller's and runs without the library's lock.
int32_t CodecProcess(SndCodecStream stream, void* out, int32_t bytes) {
    CodecStreamState* state;
    {
        Guard guard(Lib().mutex);
        state = CodecState(stream);
        if (!state || !out || bytes <= 0 || !state->fetch) return 0;
    }
    if (state->encoder) {
        // Checked before fetching, so an output buffer too small for a packet doesn't use up input
        // that could not then be returned.
        if (bytes < static_cast<int32_t>(v24::kPacketBytes)) return 0;
        int16_t samples[v24::kFrameSamples];
        const int32_t got = state->fetch(state->user, samples, static_cast<int32_t>(v24::kFrameBytes), state->offset);
        if (got <= 0) return 0;
        state->offset += got;
        // Bytes become 16-bit samples: 1000 bytes give 500, and an odd last byte is not encoded.
        // The cap keeps the count inside the local array whatever the callback reports.
        const size_t count = std::min<size_t>(static_cast<size_t>(got) / 2, v24::kFrameSamples);
        return static_cast<int32_t>(v24::EncodeFrame(samples, count, static_cast<uint8_t*>(out)));
    }
    // A new packet is fetched only when the last one has been handed out in full, and at most one
    // is decoded per call, so a call may return fewer bytes than asked for.
    if (state->pending.empty()) {
        uint8_t packet[v24::kPacketBytes];
        const int32_t got = state->fetch(state->user, packet, static_cast<int32_t>(sizeof(packet)), state->offset);
        if (got <= 0) return 0;
        state->offset += got;
        int16_t samples[v24::kFrameSamples];
        const size_t count = v24::DecodePacket(packet, static_cast<size_t>(got), samples, v24::kFrameSamples);
        state->pending.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            // Samples go out low byte first whatever the host's order: -2 becomes fe ff in hex.
            state->pending[2 * i] = static_cast<uint8_t>(samples[i] & 0xff);
            state->pending[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xff);
        }
    }
    // With 1800 bytes pending and calls for 1000, the first call gets 1000, the second the
    // remaining 800, and the third fetches a new packet.
    const size_t take = std::min(state->pending.size(), static_cast<size_t>(bytes));
    if (take == 0) return 0;  // a packet that decodes to nothing
    std::memcpy(out, state->pending.data(), take);
    state->pending.erase(state->pending.begin(), state->pending.begin() + static_cast<std::ptrdiff_t>(take));
    return static_cast<int32_t>(take);
}

// Returns 1 only if the stream existed, so closing the same handle twice gives 1 and then 0.
int32_t CodecClose(SndCodecStream stream) {
    Guard guard(Lib().mutex);
    return Lib().codecStreams.erase(reinterpret_cast<uintptr_t>(stream)) ? 1 : 0;
}

// Input and output names give the same answers, for encoders and decoders alike: the stored rate,
// 16 bits and one channel. An unknown name gives 0, as an unknown stream does.
int32_t CodecAttribute(SndCodecStream stream, const char* name) {
    Guard guard(Lib().mutex);
    CodecStreamState* state = CodecState(stream);
    if (!state || !name) return 0;
    if (std::strcmp(name, "Output sample rate") == 0 || std::strcmp(name, "Input sample rate") == 0)
        return static_cast<int32_t>(state->rate);
    if (std::strcmp(name, "Output sample width") == 0 || std::strcmp(name, "Input sample width") == 0) return 16;
    if (std::strcmp(name, "Output channels") == 0 || std::strcmp(name, "Input channels") == 0) return 1;
    return 0;
}

int32_t CodecSeek(SndCodecStream stream, int32_t offset) {
    Guard guard(Lib().mutex);
    CodecStreamState* state = CodecState(stream);
    if (!state) return 0;
    // Takes effect at the next fetch, which is told this offset; the callback is not called here.
    // Negative offsets become 0.
    state->offset = std::max(offset, 0);
    // Without this, a decoder would first hand out bytes left over from before the seek.
    state->pending.clear();
    return 1;
}

int32_t CodecPreference(SndCodecStream stream, const char* name, const void* value) {
    Guard guard(Lib().mutex);
    CodecStreamState* state = CodecState(stream);
    if (!state || !name || !value) return 0;
    if (std::strcmp(name, "Requested sample rate") == 0) {
        // The value is read as a 32-bit unsigned integer, so it must point to one. For other names
        // it is not read at all.
        state->rate = *static_cast<const uint32_t*>(value);
        return 1;
    }
    return 0;
}

// Provider numbers must not be 0, which RIB_find_files_provider returns when nothing matches.
constexpr SndProvider kEncoderProvider = 1;
constexpr SndProvider kDecoderProvider = 2;

}  // namespace

namespace sndsys {

// The order matters: provider numbers follow it, so the first entry is provider 1 and is also the
// first one enumerated.
std::vector<ProviderSetup> DefaultProviders() {
    return {{"EAX 2 (TM)", 24, true, true}, {"EAX (TM)", 24, true, true}, {"Fast 2D Positional Audio", 24, false, true}};
}

// Puts the library back to its first state, apart from the handle counter. Handles, images and
// provider names that callers still hold are dead afterwards.
void Reset() {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    // The keys own their memory, so it is freed before the map is cleared; clearing alone would
    // leak it. These frees don't show in MemFreeCount, which is zeroed below.
    for (auto& image : lib.images) std::free(const_cast<void*>(image.first));
    lib.images.clear();
    lib.redist.clear();
    lib.started = false;
    lib.preferences.clear();
    lib.driverOpen = false;
    lib.driverFails = false;
    lib.codecFails = false;
    lib.streamStartFails = false;
    lib.lastError = "No error";
    lib.memoMissing = false;
    lib.missing.clear();
    lib.clockMs = 0;
    lib.providers = Library::MakeProviders(DefaultProviders());
    lib.samples.clear();
    lib.streams.clear();
    lib.inputs.clear();
    lib.codecStreams.clear();
    lib.calls.clear();
    lib.logging = false;
    lib.memFrees = 0;
}

// The clock moves only through this, AdvanceClock and Reset. Moving it back before a sample's
// start makes the unsigned elapsed time wrap to a huge value, so a file sample with a limited loop
// count reads as done.
void SetClock(uint32_t milliseconds) {
    Guard guard(Lib().mutex);
    Lib().clockMs = milliseconds;
}

void AdvanceClock(uint32_t milliseconds) {
    Guard guard(Lib().mutex);
    Lib().clockMs += milliseconds;
}

// Replaces the whole list, so open flags, room types and attributes are lost, and names from
// AIL_enumerate_3D_providers no longer point at anything. Samples already allocated stay.
void SetProviders(const std::vector<ProviderSetup>& providers) {
    Guard guard(Lib().mutex);
    Lib().providers = Library::MakeProviders(providers);
}

// Like the two switches below, it affects later calls only: a driver that is already open stays
// open.
void SetDriverFails(bool fails) {
    Guard guard(Lib().mutex);
    Lib().driverFails = fails;
}

void SetCodecLookupFails(bool fails) {
    Guard guard(Lib().mutex);
    Lib().codecFails = fails;
}

void SetStreamStartFails(bool fails) {
    Guard guard(Lib().mutex);
    Lib().streamStartFails = fails;
}

// Handed over holding the library's lock: switching the input off or closing
// it waits for a buffer on its way, so none reaches a ring its owner has freed.
bool PushCapture(const void* data, int32_t bytes) {
    Guard guard(Lib().mutex);
    // One buffer goes to one input: the first enabled one in the order they were opened. False
    // means nobody took it.
    for (auto& entry : Lib().inputs) {
        if (entry.second->enabled && entry.second->info.callback) {
            entry.second->info.callback(data, bytes, entry.second->info.user);
            return true;
        }
    }
    return false;
}

std::vector<std::string> CallLog() {
    Guard guard(Lib().mutex);
    return Lib().calls;
}

void SetCallLogging(bool on) {
    Guard guard(Lib().mutex);
    Lib().logging = on;
}

// Notes are dropped whichever way the switch goes, so turning it on always starts from an empty
// memo.
void SetMissingFileMemo(bool on) {
    Guard guard(Lib().mutex);
    Lib().memoMissing = on;
    Lib().missing.clear();
}

namespace {
// The caller must hold the lock. The state is not const because Status may turn it from PLAYING to
// DONE while the view is made.
SampleView ViewOf(Library& lib, uintptr_t handle, SampleState& state) {
    SampleView view;
    view.handle = handle;
    view.is3D = state.is3D;
    view.image = state.image;
    view.status = Status(lib, state);
    view.volume = state.volume;
    view.pan = state.pan;
    view.loopCount = state.loopCount;
    view.rate = state.rate;
    for (int i = 0; i < 3; ++i) {
        view.position[i] = state.position[i];
        view.velocity[i] = state.velocity[i];
    }
    view.maxDistance = state.maxDistance;
    view.minDistance = state.minDistance;
    view.effectsLevel = state.effectsLevel;
    view.obstruction = state.obstruction;
    view.occlusion = state.occlusion;
    view.startMs = state.startMs;
    view.rawFormat = state.rawFormat;
    view.buffersLoaded = state.buffersLoaded;
    return view;
}
}  // namespace

std::vector<SampleView> Samples() {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    std::vector<SampleView> out;
    // Handles only grow and the map is sorted by them, so samples come out in the order they were
    // allocated, with 2-D and 3-D mixed.
    for (auto& entry : lib.samples) out.push_back(ViewOf(lib, entry.first, *entry.second));
    return out;
}

// Finds a sample of either kind, unlike the AIL calls. A null out makes it a plain test of whether
// the handle is live.
bool SampleOf(const void* handle, SampleView* out) {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    auto it = lib.samples.find(reinterpret_cast<uintptr_t>(handle));
    if (it == lib.samples.end()) return false;
    if (out) *out = ViewOf(lib, it->first, *it->second);
    return true;
}

void EndSampleAt(const void* handle, uint32_t milliseconds) {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    auto it = lib.samples.find(reinterpret_cast<uintptr_t>(handle));
    if (it == lib.samples.end()) return;
    // A time on the library's clock, not a duration. One already past makes a playing sample done
    // at the next status check.
    it->second->endAt = milliseconds;
    it->second->endAtSet = true;
}

std::vector<StreamView> Streams() {
    Library& lib = Lib();
    Guard guard(lib.mutex);
    std::vector<StreamView> out;
    for (auto& entry : lib.streams) {
        StreamView view;
        view.path = entry.second->path;
        view.volume = entry.second->volume;
        view.loopCount = entry.second->loopCount;
        view.started = entry.second->started;
        view.paused = entry.second->paused;
        view.starts = entry.second->starts;
        out.push_back(view);
    }
    return out;
}

int32_t ProviderRoomType(uint32_t index) {
    Guard guard(Lib().mutex);
    // The index counts from 0 here while provider numbers count from 1, hence the added one.
    ProviderState* state = Lib().Provider(index + 1);
    return state ? state->roomType : -1;
}

bool ProviderOpen(uint32_t index) {
    Guard guard(Lib().mutex);
    ProviderState* state = Lib().Provider(index + 1);
    return state && state->open;
}

bool InputOpen() {
    Guard guard(Lib().mutex);
    return !Lib().inputs.empty();
}

bool InputEnabled() {
    Guard guard(Lib().mutex);
    for (auto& entry : Lib().inputs)
        if (entry.second->enabled) return true;
    return false;
}

int MemFreeCount() {
    Guard guard(Lib().mutex);
    return Lib().memFrees;
}

int LiveImageCount() {
    Guard guard(Lib().mutex);
    return static_cast<int>(Lib().images.size());
}

int LiveSampleCount() {
    Guard guard(Lib().mutex);
    return static_cast<int>(Lib().samples.size());
}

bool DriverOpen() {
    Guard guard(Lib().mutex);
    return Lib().driverOpen;
}

// Returns 0 both for a preference that was not set and for one set to 0.
int32_t Preference(uint32_t number) {
    Guard guard(Lib().mutex);
    auto it = Lib().preferences.find(number);
    return it == Lib().preferences.end() ? 0 : it->second;
}

std::string RedistDirectory() {
    Guard guard(Lib().mutex);
    return Lib().redist;
}

}  // namespace sndsys

// ---------------------------------------------------------------------------
// Start-up and shut-down

#define SND_CALL(name)      \
    Library& lib = Lib();   \
    Guard guard(lib.mutex); \
    lib.Log(name)

// SND_CALL declares lib and guard in the function's own scope, so the lock is held until the
// function returns. It therefore goes at the top level of a body, before anything that uses lib.
void AIL_set_redist_directory(const char* folder) {
    SND_CALL("AIL_set_redist_directory");
    lib.redist = folder ? folder : "";
}

// Has to come before AIL_open_digital_driver and AIL_open_input, which both refuse until started
// is set.
int32_t AIL_startup() {
    SND_CALL("AIL_startup");
    lib.started = true;
    return 1;
}

int32_t AIL_set_preference(uint32_t number, int32_t value) {
    SND_CALL("AIL_set_preference");
    const int32_t previous = lib.preferences.count(number) ? lib.preferences[number] : 0;
    lib.preferences[number] = value;
    return previous;
}

SndDriver AIL_open_digital_driver(uint32_t, int32_t, int32_t, uint32_t) {
    SND_CALL("AIL_open_digital_driver");
    // There is one driver at most, so a second open fails until the first is closed. If it is
    // already open, that is the message given even when failure is switched on too.
    if (lib.driverFails || !lib.started || lib.driverOpen) {
        lib.lastError = lib.driverOpen ? "Digital driver already open" : "No digital audio device";
        return nullptr;
    }
    lib.driverOpen = true;
    // The driver handle is the fixed value 1, compared by the calls that take a driver and never
    // dereferenced.
    return reinterpret_cast<SndDriver>(uintptr_t{1});
}

void AIL_close_digital_driver(SndDriver driver) {
    SND_CALL("AIL_close_digital_driver");
    if (driver != reinterpret_cast<SndDriver>(uintptr_t{1}) || !lib.driverOpen) return;
    lib.driverOpen = false;
    // The driver takes its 2-D samples and streams with it. The 3-D samples come from the
    // providers and stay until they are released or the library is shut down.
    for (auto it = lib.samples.begin(); it != lib.samples.end();)
        it = it->second->is3D ? std::next(it) : lib.samples.erase(it);
    lib.streams.clear();
}

const char* AIL_last_error() {
    SND_CALL("AIL_last_error");
    // Points into the library's own string, so the text is good only until the next failing call
    // or Reset changes it. Successful calls don't clear it.
    return lib.lastError.c_str();
}

// Images, preferences and codec streams survive a shut-down, so a caller can still free what it
// has read. Closing the providers means each must be opened again before it gives out samples.
void AIL_shutdown() {
    SND_CALL("AIL_shutdown");
    lib.started = false;
    lib.driverOpen = false;
    lib.samples.clear();
    lib.streams.clear();
    lib.inputs.clear();
    for (auto& provider : lib.providers) provider.open = false;
}

// Each AIL_lock needs an AIL_unlock on the same thread. Until then other threads wait at their
// next call, while the holder can go on calling.
void AIL_lock() { Lib().mutex.lock(); }
void AIL_unlock() { Lib().mutex.unlock(); }

// ---------------------------------------------------------------------------
// 3-D providers and samples

int32_t AIL_enumerate_3D_providers(SndEnumCursor* cursor, Snd3DProvider* provider, const char** name) {
    SND_CALL("AIL_enumerate_3D_providers");
    // The caller's cursor starts at 0. With three providers it yields numbers 1, 2 and 3, then the
    // call returns 0 and leaves the cursor at 3.
    if (!cursor || *cursor >= lib.providers.size()) return 0;
    const uint32_t index = (*cursor)++;
    if (provider) *provider = index + 1;
    // The name belongs to the provider list and is good until SetProviders or Reset replaces that
    // list.
    if (name) *name = lib.providers[index].setup.name.c_str();
    return 1;
}

// Zero means success here, the opposite of AIL_startup and most calls returning a result in this
// library.
int32_t AIL_open_3D_provider(Snd3DProvider provider) {
    SND_CALL("AIL_open_3D_provider");
    ProviderState* state = lib.Provider(provider);
    if (!state || !state->setup.opens) {
        lib.lastError = "3D provider cannot be opened";
        return 1;
    }
    state->open = true;
    return 0;
}

void AIL_close_3D_provider(Snd3DProvider provider) {
    SND_CALL("AIL_close_3D_provider");
    // Only stops new samples from being allocated: those already given out keep working, and room
    // type and attributes are kept.
    if (ProviderState* state = lib.Provider(provider)) state->open = false;
}

int32_t AIL_3D_room_type(Snd3DProvider provider) {
    SND_CALL("AIL_3D_room_type");
    ProviderState* state = lib.Provider(provider);
    return state && state->setup.rooms ? state->roomType : -1;
}

void AIL_set_3D_room_type(Snd3DProvider provider, int32_t roomType) {
    SND_CALL("AIL_set_3D_room_type");
    ProviderState* state = lib.Provider(provider);
    if (state && state->setup.rooms) state->roomType = roomType;
}

// "Maximum supported samples" is an integer; every other attribute a float.
void AIL_3D_provider_attribute(Snd3DProvider provider, const char* name, void* value) {
    SND_CALL("AIL_3D_provider_attribute");
    ProviderState* state = lib.Provider(provider);
    if (!state || !name || !value) return;
    if (std::strcmp(name, "Maximum supported samples") == 0) {
        *static_cast<int32_t*>(value) = state->setup.maxSamples;
        return;
    }
    // An attribute that was not set reads as 0. The caller's value is written for any name, so it
    // must point to storage of the right type.
    auto it = state->attributes.find(name);
    *static_cast<float*>(value) = it == state->attributes.end() ? 0.0f : it->second;
}

void AIL_set_3D_provider_preference(Snd3DProvider provider, const char* name, const void* value) {
    SND_CALL("AIL_set_3D_provider_preference");
    ProviderState* state = lib.Provider(provider);
    // The value must point to a float, whatever the name, and is copied at once.
    if (state && name && value) state->attributes[name] = *static_cast<const float*>(value);
}

Snd3DSample AIL_allocate_3D_sample_handle(Snd3DProvider provider) {
    SND_CALL("AIL_allocate_3D_sample_handle");
    ProviderState* state = lib.Provider(provider);
    if (!state || !state->open) return nullptr;
    int32_t live = 0;
    // Samples don't record their provider, so all live 3-D samples count against the limit of the
    // one asked. At a limit of 24, the 25th request fails until a sample is released.
    for (const auto& sample : lib.samples) live += sample.second->is3D ? 1 : 0;
    if (live >= state->setup.maxSamples) return nullptr;
    auto sample = std::make_unique<SampleState>();
    sample->is3D = true;
    const uintptr_t handle = lib.NewHandle();
    lib.samples[handle] = std::move(sample);
    return reinterpret_cast<Snd3DSample>(handle);
}

void AIL_release_3D_sample_handle(Snd3DSample sample) {
    SND_CALL("AIL_release_3D_sample_handle");
    // The kind is checked before erasing, because both kinds share one map and a 2-D handle must
    // not be released through this call.
    if (lib.Sample(sample, true)) lib.samples.erase(reinterpret_cast<uintptr_t>(sample));
}

int32_t AIL_set_3D_sample_file(Snd3DSample sample, const void* image) {
    return SetSampleFile("AIL_set_3D_sample_file", sample, true, image);
}

// Runs body with state bound to the sample and does nothing for an unknown handle. The calling
// function's parameter must be named sample, and statements in body are parted by semicolons
// because a bare comma would start a new macro argument.
#define SND_SAMPLE3D(name, body)                      \
    SND_CALL(name);                                   \
    if (SampleState* state = lib.Sample(sample, true)) { body; }

void AIL_set_3D_position(Snd3DSample sample, float x, float y, float z) {
    SND_SAMPLE3D("AIL_set_3D_position", state->position[0] = x; state->position[1] = y; state->position[2] = z)
}
void AIL_set_3D_velocity_vector(Snd3DSample sample, float x, float y, float z) {
    SND_SAMPLE3D("AIL_set_3D_velocity_vector", state->velocity[0] = x; state->velocity[1] = y; state->velocity[2] = z)
}
void AIL_set_3D_sample_distances(Snd3DSample sample, float maxDistance, float minDistance) {
    SND_SAMPLE3D("AIL_set_3D_sample_distances", state->maxDistance = maxDistance; state->minDistance = minDistance)
}
void AIL_set_3D_sample_volume(Snd3DSample sample, int32_t volume) {
    SND_SAMPLE3D("AIL_set_3D_sample_volume", state->volume = volume)
}
void AIL_set_3D_sample_effects_level(Snd3DSample sample, float level) {
    SND_SAMPLE3D("AIL_set_3D_sample_effects_level", state->effectsLevel = level)
}
void AIL_set_3D_sample_obstruction(Snd3DSample sample, float level) {
    SND_SAMPLE3D("AIL_set_3D_sample_obstruction", state->obstruction = level)
}
void AIL_set_3D_sample_occlusion(Snd3DSample sample, float level) {
    SND_SAMPLE3D("AIL_set_3D_sample_occlusion", state->occlusion = level)
}
void AIL_set_3D_sample_loop_count(Snd3DSample sample, int32_t count) {
    SND_SAMPLE3D("AIL_set_3D_sample_loop_count", state->loopCount = count)
}
int32_t AIL_3D_sample_playback_rate(Snd3DSample sample) {
    return SampleRate("AIL_3D_sample_playback_rate", sample, true);
}
// Changing the rate during play rescales the whole play from its start: 600 ms into a 1000 ms
// sample, doubling the rate makes the length 500 ms, so it is done at once.
void AIL_set_3D_sample_playback_rate(Snd3DSample sample, int32_t rate) {
    SND_SAMPLE3D("AIL_set_3D_sample_playback_rate", state->rate = rate)
}
void AIL_start_3D_sample(Snd3DSample sample) { SND_SAMPLE3D("AIL_start_3D_sample", Start(lib, state)) }
// The file and settings are kept, so the same sample can be started again without loading it anew.
void AIL_end_3D_sample(Snd3DSample sample) {
    SND_SAMPLE3D("AIL_end_3D_sample", state->status = SND_STATUS_DONE; state->told = true)
}
uint32_t AIL_3D_sample_status(Snd3DSample sample) { return SampleStatus("AIL_3D_sample_status", sample, true); }

// ---------------------------------------------------------------------------
// 2-D samples

SndSample AIL_allocate_sample_handle(SndDriver driver) {
    SND_CALL("AIL_allocate_sample_handle");
    // Unlike 3-D samples there is no limit on the number, only the need for an open driver.
    if (driver != reinterpret_cast<SndDriver>(uintptr_t{1}) || !lib.driverOpen) return nullptr;
    const uintptr_t handle = lib.NewHandle();
    lib.samples[handle] = std::make_unique<SampleState>();
    return reinterpret_cast<SndSample>(handle);
}

void AIL_release_sample_handle(SndSample sample) {
    SND_CALL("AIL_release_sample_handle");
    if (lib.Sample(sample, false)) lib.samples.erase(reinterpret_cast<uintptr_t>(sample));
}

// The 2-D twin of SND_SAMPLE3D, with the same demands on the parameter name and on body.
#define SND_SAMPLE2D(name, body)                       \
    SND_CALL(name);                                    \
    if (SampleState* state = lib.Sample(sample, false)) { body; }

// Drops the file, raw type and every setting back to the defaults, such as volume 127 and pan 64.
// It relies on the default is3D being false, so the sample stays 2-D. The image is not freed.
void AIL_init_sample(SndSample sample) { SND_SAMPLE2D("AIL_init_sample", *state = SampleState()) }

int32_t AIL_set_sample_file(SndSample sample, const void* image, int32_t) {
    return SetSampleFile("AIL_set_sample_file", sample, false, image);
}

void AIL_set_sample_volume(SndSample sample, int32_t volume) { SND_SAMPLE2D("AIL_set_sample_volume", state->volume = volume) }
void AIL_set_sample_pan(SndSample sample, int32_t pan) { SND_SAMPLE2D("AIL_set_sample_pan", state->pan = pan) }
void AIL_set_sample_loop_count(SndSample sample, int32_t count) {
    SND_SAMPLE2D("AIL_set_sample_loop_count", state->loopCount = count)
}
int32_t AIL_sample_playback_rate(SndSample sample) { return SampleRate("AIL_sample_playback_rate", sample, false); }
void AIL_set_sample_playback_rate(SndSample sample, int32_t rate) {
    SND_SAMPLE2D("AIL_set_sample_playback_rate", state->rate = rate)
}
void AIL_start_sample(SndSample sample) { SND_SAMPLE2D("AIL_start_sample", Start(lib, state)) }
void AIL_end_sample(SndSample sample) {
    SND_SAMPLE2D("AIL_end_sample", state->status = SND_STATUS_DONE; state->told = true)
}
uint32_t AIL_sample_status(SndSample sample) { return SampleStatus("AIL_sample_status", sample, false); }

uint32_t AIL_sample_position(SndSample sample) {
    SND_CALL("AIL_sample_position");
    SampleState* state = lib.Sample(sample, false);
    // A raw voice sample has no WAV length, so it reports 0 below even while playing.
    if (!state || Status(lib, *state) != SND_STATUS_PLAYING) return 0;
    const uint32_t length = PlayLength(*state);
    if (length == 0) return 0;
    // The remainder gives the place within the current loop.
    const uint64_t elapsed = (lib.clockMs - state->startMs) % length;
    // The time scaled to a byte offset into the data: with 44100 bytes lasting 1000 ms, 2250 ms
    // after the start is 250 ms into the third play, which gives 11025.
    return static_cast<uint32_t>(elapsed * state->wav.info.dataLength / length);
}

void AIL_set_sample_type(SndSample sample, int32_t format, uint32_t) {
    // Both buffers become free again, so a voice sample sets its type before loading any.
    SND_SAMPLE2D("AIL_set_sample_type", state->rawFormat = format; state->bufferLoaded[0] = state->bufferLoaded[1] = false;
                 state->buffersLoaded = 0)
}

// A raw buffer of 16-bit mono plays out at the sample's rate (8000 Hz when unset).
void AIL_load_sample_buffer(SndSample sample, int32_t index, const void*, uint32_t bytes) {
    SND_CALL("AIL_load_sample_buffer");
    SampleState* state = lib.Sample(sample, false);
    if (!state || index < 0 || index > 1) return;
    const uint32_t rate = state->rate > 0 ? static_cast<uint32_t>(state->rate) : 8000u;
    state->bufferLoaded[index] = true;
    ++state->buffersLoaded;
    // 1600 bytes at 8000 Hz are 800 samples, which is 100 ms from now. Only the length counts; the
    // audio itself is not kept.
    state->bufferEnd[index] = lib.clockMs + static_cast<uint32_t>(uint64_t{bytes} * 1000 / (uint64_t{rate} * 2));
    // Loading is enough to make the sample play; no separate start is needed.
    state->status = SND_STATUS_PLAYING;
}

int32_t AIL_sample_buffer_ready(SndSample sample) {
    SND_CALL("AIL_sample_buffer_ready");
    SampleState* state = lib.Sample(sample, false);
    if (!state) return -1;
    // A buffer is ready if it was not loaded yet or has played out, and the lower index wins. A
    // new voice sample gives 0, then 1 once 0 is loaded, then -1 while both are playing.
    for (int32_t i = 0; i < 2; ++i)
        if (!state->bufferLoaded[i] || static_cast<int32_t>(lib.clockMs - state->bufferEnd[i]) >= 0) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Streams

SndStream AIL_open_stream(SndDriver driver, const char* path, int32_t) {
    SND_CALL("AIL_open_stream");
    if (driver != reinterpret_cast<SndDriver>(uintptr_t{1}) || !lib.driverOpen || !path) return nullptr;
    const std::string file = DataPath(path);
    // Opened only to learn whether the file can be read; the stream keeps its path and no open
    // file.
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
        std::fclose(f);
    } else {
        lib.lastError = "Stream file not found";
        return nullptr;
    }
    auto stream = std::make_unique<StreamState>();
    // The path as resolved on disk, so Streams may show other slashes and letter case than the
    // caller passed.
    stream->path = file;
    const uintptr_t handle = lib.NewHandle();
    lib.streams[handle] = std::move(stream);
    return reinterpret_cast<SndStream>(handle);
}

#define SND_STREAM(name, body)                        \
    SND_CALL(name);                                   \
    if (StreamState* state = lib.Stream(stream)) { body; }

void AIL_set_stream_volume(SndStream stream, int32_t volume) { SND_STREAM("AIL_set_stream_volume", state->volume = volume) }
void AIL_set_stream_loop_count(SndStream stream, int32_t count) {
    SND_STREAM("AIL_set_stream_loop_count", state->loopCount = count)
}
// Also clears a pause, so starting a paused stream sets it playing. An unknown handle and a
// switched-on failure both return 0 and change nothing.
int32_t AIL_start_stream(SndStream stream) {
    SND_CALL("AIL_start_stream");
    StreamState* state = lib.Stream(stream);
    if (!state || lib.streamStartFails) return 0;
    state->started = true;
    state->paused = false;
    ++state->starts;
    return 1;
}
void AIL_pause_stream(SndStream stream, int32_t paused) { SND_STREAM("AIL_pause_stream", state->paused = paused != 0) }
void AIL_close_stream(SndStream stream) {
    SND_CALL("AIL_close_stream");
    lib.streams.erase(reinterpret_cast<uintptr_t>(stream));
}
// An open stream is DONE before its first start, PLAYING after it and STOPPED while paused.
// Pausing a stream that was not started leaves it at DONE.
uint32_t AIL_stream_status(SndStream stream) {
    SND_CALL("AIL_stream_status");
    StreamState* state = lib.Stream(stream);
    if (!state) return SND_STATUS_FREE;
    if (state->started && !state->paused) return SND_STATUS_PLAYING;
    return state->started ? SND_STATUS_STOPPED : SND_STATUS_DONE;
}

// ---------------------------------------------------------------------------
// Voice input and codecs

SndInput AIL_open_input(const SndInputInfo* info) {
    SND_CALL("AIL_open_input");
    // Needs AIL_startup but no open driver. The new input is switched off, so no buffers arrive
    // until AIL_set_input_state turns it on.
    if (!info || !info->callback || !lib.started) return nullptr;
    auto input = std::make_unique<InputState>();
    input->info = *info;
    const uintptr_t handle = lib.NewHandle();
    lib.inputs[handle] = std::move(input);
    return reinterpret_cast<SndInput>(handle);
}

void AIL_set_input_state(SndInput input, int32_t enabled) {
    SND_CALL("AIL_set_input_state");
    auto it = lib.inputs.find(reinterpret_cast<uintptr_t>(input));
    if (it != lib.inputs.end()) it->second->enabled = enabled != 0;
}

void AIL_close_input(SndInput input) {
    SND_CALL("AIL_close_input");
    lib.inputs.erase(reinterpret_cast<uintptr_t>(input));
}

namespace {
// Null matches nothing, not even another null, so missing arguments simply fail the comparisons
// below.
bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
}  // namespace

SndProvider RIB_find_files_provider(const char* interfaceName, const char* attribute1, const char* value1,
                                    const char* attribute2, const char* value2) {
    SND_CALL("RIB_find_files_provider");
    if (lib.codecFails || !Same(interfaceName, "ASI codec")) return 0;
    // The side that names .v24 sets the direction: as output it is the encoder, as input the
    // decoder. The pairs are compared in the order given, so the .v24 pair must come first.
    if (Same(attribute1, "Output file types") && Same(value1, ".v24") && Same(attribute2, "Input file types") &&
        Same(value2, ".RAW"))
        return kEncoderProvider;
    if (Same(attribute1, "Input file types") && Same(value1, ".v24") && Same(attribute2, "Output file types") &&
        Same(value2, ".RAW"))
        return kDecoderProvider;
    return 0;
}

int32_t RIB_request_interface(SndProvider provider, const char* interfaceName, int32_t count,
                              SndInterfaceEntry* entries) {
    SND_CALL("RIB_request_interface");
    // Bad arguments are refused before any entry is touched. As with opening a 3-D provider, 0 is
    // success and 1 failure.
    if ((provider != kEncoderProvider && provider != kDecoderProvider) || !Same(interfaceName, "ASI stream") ||
        count < 0 || (count > 0 && !entries))
        return 1;
    int32_t missing = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = entries[i].name;
        void* function = nullptr;
        // Only the open function depends on the provider. The others are shared, since each stream
        // remembers whether it encodes.
        if (Same(name, "ASI_stream_open"))
            function = reinterpret_cast<void*>(provider == kEncoderProvider ? &EncoderOpen : &DecoderOpen);
        else if (Same(name, "ASI_stream_process")) function = reinterpret_cast<void*>(&CodecProcess);
        else if (Same(name, "ASI_stream_close")) function = reinterpret_cast<void*>(&CodecClose);
        else if (Same(name, "ASI_stream_attribute")) function = reinterpret_cast<void*>(&CodecAttribute);
        else if (Same(name, "ASI_stream_seek")) function = reinterpret_cast<void*>(&CodecSeek);
        else if (Same(name, "ASI_stream_set_preference")) function = reinterpret_cast<void*>(&CodecPreference);
        // Unknown names get a null function and the loop carries on, so after a result of 1 the
        // known entries are still filled in.
        entries[i].function = function;
        if (!function) ++missing;
    }
    return missing ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Files and the clock

uint32_t AIL_file_size(const char* path) {
    SND_CALL("AIL_file_size");
    std::FILE* file = path ? std::fopen(DataPath(path).c_str(), "rb") : nullptr;
    if (!file) return 0;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    // A missing file, an empty one, a failed seek and a size of 0x7fffffff or more all give 0, so
    // the caller can't tell them apart.
    return size > 0 && size < 0x7fffffff ? static_cast<uint32_t>(size) : 0;
}

// The image is the library's: the caller frees it with AIL_mem_free_lock.
void* AIL_file_read(const char* path, void*) {
    SND_CALL("AIL_file_read");
    std::FILE* file = path ? std::fopen(DataPath(path).c_str(), "rb") : nullptr;
    if (!file) return nullptr;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data.insert(data.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // An empty file counts as a failure, so an image that is returned always has at least one
    // byte.
    if (failed || data.empty() || data.size() >= 0x7fffffff) return nullptr;
    // Allocated with malloc because AIL_mem_free_lock and Reset release it with free.
    void* image = std::malloc(data.size());
    if (!image) return nullptr;
    std::memcpy(image, data.data(), data.size());
    // Without this entry the image could be neither parsed as a sample nor freed by the library.
    lib.images[image] = static_cast<uint32_t>(data.size());
    return image;
}

int32_t AIL_file_type(const void* image, uint32_t size) {
    SND_CALL("AIL_file_type");
    SndWavInfo info;
    // Format 1 is plain PCM. A valid WAV in another format is reported as unknown, and info is
    // looked at only after a successful parse.
    return ParseWav(image, size, &info) && info.format == 1 ? SND_FILE_TYPE_PCM_WAV : SND_FILE_TYPE_UNKNOWN;
}

void AIL_mem_free_lock(void* image) {
    SND_CALL("AIL_mem_free_lock");
    auto it = lib.images.find(image);
    // Null, a pointer from elsewhere and a second free of the same image all end here, so memFrees
    // counts real frees only.
    if (it == lib.images.end()) return;
    lib.images.erase(it);
    ++lib.memFrees;
    std::free(image);
}

// Only images the library read have a known size; any other is not read.
int32_t AIL_WAV_info(const void* image, SndWavInfo* info) {
    SND_CALL("AIL_WAV_info");
    auto it = lib.images.find(image);
    if (it == lib.images.end() || !info) return 0;
    // A failed parse leaves the caller's info untouched.
    return ParseWav(image, it->second, info) ? 1 : 0;
}

// The library's own clock, not the system's: two calls give the same time unless the clock was
// moved between them.
uint32_t AIL_ms_count() {
    SND_CALL("AIL_ms_count");
    return lib.clockMs;
}
