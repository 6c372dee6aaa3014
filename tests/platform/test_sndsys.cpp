/*
 * Drives the sound library through its AIL and RIB calls and checks what comes back, with the
 * sndsys control calls setting the scene. The library's state is shared by the whole process, so
 * the fixture resets it before and after a test and moves into a fresh folder, where the relative
 * file names are looked up. Playing time comes from a clock the tests move by hand, and captured
 * sound is pushed in by hand. Three tests also run a second thread against the library, to check
 * callbacks, closing and locking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/engine/sndsys.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "platform/standin/sndsys/v24_codec.h"
#include "tests/support/temp_dir.h"

namespace {

// A RIFF/WAVE file: 16-bit PCM (format 1) or another format tag.
std::string WavFile(uint32_t rate, uint16_t channels, uint32_t dataBytes, uint16_t format = 1) {
    std::string out;
    // Writes the low byte first, as RIFF files need whatever the machine's own byte order.
    auto put32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
    auto put16 = [&out](uint16_t v) { out.push_back(static_cast<char>(v & 0xff)); out.push_back(static_cast<char>(v >> 8)); };
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's head make 36. The whole file is therefore 44 bytes plus the data.
    put32(36 + dataBytes);
    out += "WAVEfmt ";
    put32(16);
    put16(format);
    put16(channels);
    put32(rate);
    // Bytes per second at 2 bytes a sample: 22050 Hz mono gives 44100. The 16-bit fields stay the
    // same for another format tag, so only the tag tells such a file apart.
    put32(rate * channels * 2);
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    out += "data";
    put32(dataBytes);
    out.append(dataBytes, '\0');
    return out;
}

class SoundLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset also switches call logging off, so logging has to be switched on after it.
        sndsys::Reset();
        sndsys::SetCallLogging(true);
        // Kept before the move, so that TearDown can leave the folder before the member that owns
        // it is destroyed.
        started = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    void TearDown() override {
        sndsys::Reset();
        std::filesystem::current_path(started);
    }
    // Sets the redist directory before the startup, so that call comes first in the log; the
    // playing test checks this.
    SndDriver Open() {
        AIL_set_redist_directory("kestrane");
        AIL_startup();
        AIL_set_preference(1, 48);
        return AIL_open_digital_driver(22050, 16, 2, 0);
    }

    kntest::TempDir folder;
    std::filesystem::path started;
};

TEST_F(SoundLibraryTest, FileTypeAndWavInfoComeFromTheHeader) {
    folder.Write("a.wav", WavFile(22050, 1, 44100));
    folder.Write("adpcm.wav", WavFile(22050, 1, 100, 17));
    // Starts with RIFF but has no WAVE at byte 8, so the first tag alone must not be enough.
    folder.Write("text.wav", "RIFF....not a wave");
    EXPECT_EQ(AIL_file_size("a.wav"), 44u + 44100u);
    // With no buffer given, the library supplies the memory, and the caller hands it back through
    // AIL_mem_free_lock.
    void* image = AIL_file_read("a.wav", nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(AIL_file_type(image, AIL_file_size("a.wav")), SND_FILE_TYPE_PCM_WAV);
    SndWavInfo info;
    ASSERT_EQ(AIL_WAV_info(image, &info), 1);
    EXPECT_EQ(info.rate, 22050u);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.dataLength, 44100u);
    // 44100 data bytes at 2 bytes a mono sample are 22050 samples.
    EXPECT_EQ(info.sampleCount, 22050u);
    const std::pair<const char*, int32_t> types[] = {{"adpcm.wav", SND_FILE_TYPE_UNKNOWN}, {"text.wav", SND_FILE_TYPE_UNKNOWN}};
    for (const auto& t : types) {
        void* other = AIL_file_read(t.first, nullptr);
        ASSERT_NE(other, nullptr) << t.first;
        EXPECT_EQ(AIL_file_type(other, AIL_file_size(t.first)), t.second) << t.first;
        AIL_mem_free_lock(other);
    }
    EXPECT_EQ(AIL_file_read("missing.wav", nullptr), nullptr);
    uint8_t foreign[64] = {};
    EXPECT_EQ(AIL_WAV_info(foreign, &info), 0);  // an image the library did not read has no known size
    AIL_mem_free_lock(image);
    AIL_mem_free_lock(image);  // a second free is ignored
    // Two images freed in the loop and this one make 3; the repeated free and the missing file add
    // nothing.
    EXPECT_EQ(sndsys::MemFreeCount(), 3);
    EXPECT_EQ(sndsys::LiveImageCount(), 0);
}

// Game paths use '\\' and any case; each part is matched ignoring case.
TEST_F(SoundLibraryTest, FilePathsMatchEachPartIgnoringCase) {
    folder.Write("Sounds/Guns/Rifle.WAV", WavFile(22050, 1, 10));
    // A found file has 44 + 10 = 54 bytes. Size 0 means not found: one path leaves out a folder,
    // the other names a folder that is not there.
    const struct {
        const char* path;
        uint32_t size;
    } cases[] = {
        {"Sounds/Guns/Rifle.WAV", 54u}, {"sounds\\guns\\rifle.wav", 54u}, {"SOUNDS/guns/RIFLE.wav", 54u},
        {"sounds/rifle.wav", 0u},       {"other/guns/rifle.wav", 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(AIL_file_size(c.path), c.size) << c.path;
}

// With the missing-file memo on, a file made after it was found missing is
// still found: in a folder that exists, and where a folder was missing too.
TEST_F(SoundLibraryTest, MissingFileMemoFindsFilesMadeSince) {
    sndsys::SetMissingFileMemo(true);
    folder.Write("Sounds/old.wav", WavFile(22050, 1, 10));
    const std::pair<const char*, const char*> cases[] = {
        {"sounds/new.wav", "Sounds/New.wav"}, {"voices/new.wav", "Voices/NEW.wav"}, {"new.wav", "NEW.WAV"}};
    for (const auto& [path, made] : cases) {
        // Folders changed long ago, so that the memo notes the answer.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        // Done again in each round, because the file made in the round before gave its folder a
        // new time.
        for (const char* dir : {".", "Sounds"}) std::filesystem::last_write_time(folder.path() / dir, past);
        EXPECT_EQ(AIL_file_size(path), 0u) << path;
        EXPECT_EQ(AIL_file_size(path), 0u) << path;  // answered from the memo
        folder.Write(made, WavFile(22050, 1, 10));
        EXPECT_EQ(AIL_file_size(path), 54u) << path;
    }
}

TEST_F(SoundLibraryTest, SamplesPlayForTheirLengthOnTheTestClock) {
    // 22050 bytes are 11025 samples, which last 500 ms at 22050 Hz.
    folder.Write("half.wav", WavFile(22050, 1, 22050));  // 0.5 s
    SndDriver driver = Open();
    ASSERT_NE(driver, nullptr);
    SndSample sample = AIL_allocate_sample_handle(driver);
    void* image = AIL_file_read("half.wav", nullptr);
    ASSERT_EQ(AIL_set_sample_file(sample, image, 0), 1);
    sndsys::SetClock(1000);
    AIL_start_sample(sample);
    struct Step {
        uint32_t advance;
        uint32_t status;
    };
    // The steps add up: the sample plays at 1000 and at 1499, and is done at 1500, exactly 500 ms
    // after its start.
    for (const Step& s : {Step{0, SND_STATUS_PLAYING}, Step{499, SND_STATUS_PLAYING}, Step{1, SND_STATUS_DONE}}) {
        sndsys::AdvanceClock(s.advance);
        EXPECT_EQ(AIL_sample_status(sample), s.status) << AIL_ms_count();
    }
    AIL_set_sample_loop_count(sample, 0);  // endless until told
    AIL_start_sample(sample);
    // 200 times the sample's length, so a sample that still counted its loops would very likely
    // have ended.
    sndsys::AdvanceClock(100000);
    EXPECT_EQ(AIL_sample_status(sample), SND_STATUS_PLAYING);
    AIL_end_sample(sample);
    EXPECT_EQ(AIL_sample_status(sample), SND_STATUS_DONE);
    AIL_release_sample_handle(sample);
    AIL_mem_free_lock(image);
    AIL_close_digital_driver(driver);
    AIL_shutdown();
    EXPECT_EQ(sndsys::LiveSampleCount(), 0);
    const auto calls = sndsys::CallLog();
    EXPECT_EQ(calls.front(), "AIL_set_redist_directory");
    EXPECT_EQ(sndsys::RedistDirectory(), "kestrane");
}

TEST_F(SoundLibraryTest, CallsAreLoggedOnlyWhileAsked) {
    sndsys::Reset();  // as at start: a long-running program's calls add nothing up
    AIL_startup();
    AIL_shutdown();
    EXPECT_TRUE(sndsys::CallLog().empty());
    sndsys::SetCallLogging(true);
    AIL_startup();
    AIL_shutdown();
    // The exact match also shows that the two calls made before logging was on are not added
    // later.
    EXPECT_EQ(sndsys::CallLog(), (std::vector<std::string>{"AIL_startup", "AIL_shutdown"}));
}

TEST_F(SoundLibraryTest, ProvidersAndTheirAttributes) {
    sndsys::SetProviders({{"EAX 2 (TM)", 16, true, false}, {"Fast 2D Positional Audio", 8, false, true}});
    Open();
    // The cursor starts at 0 and the library moves it on; the loop ends when a call returns 0.
    SndEnumCursor cursor = 0;
    Snd3DProvider provider = 0;
    const char* name = nullptr;
    std::vector<std::string> names;
    while (AIL_enumerate_3D_providers(&cursor, &provider, &name)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"EAX 2 (TM)", "Fast 2D Positional Audio"}));
    // Providers are numbered from 1 in list order, and opening one returns 0 on success.
    EXPECT_NE(AIL_open_3D_provider(1), 0);
    ASSERT_EQ(AIL_open_3D_provider(2), 0);
    EXPECT_EQ(AIL_3D_room_type(2), -1);
    int32_t most = 0;
    AIL_3D_provider_attribute(2, "Maximum supported samples", &most);
    EXPECT_EQ(most, 8);
    // Takes handles until the library gives none: the ninth request must fail, in step with the
    // limit of 8 reported above.
    std::vector<Snd3DSample> samples;
    while (Snd3DSample sample = AIL_allocate_3D_sample_handle(2)) samples.push_back(sample);
    EXPECT_EQ(samples.size(), 8u);
    for (Snd3DSample sample : samples) AIL_release_3D_sample_handle(sample);
}

TEST_F(SoundLibraryTest, CaptureReachesTheInputCallbackFromAnotherThread) {
    Open();
    // Atomic, because the callback adds to them on the audio thread.
    struct Received {
        std::atomic<int> bytes{0};
        std::atomic<int> calls{0};
    } received;
    SndInputInfo info;
    // Captures nothing, so that it converts to a plain function pointer; the counters reach it
    // through the user pointer.
    info.callback = [](const void*, int32_t bytes, void* user) {
        auto* r = static_cast<Received*>(user);
        r->bytes += bytes;
        ++r->calls;
    };
    info.user = &received;
    SndInput input = AIL_open_input(&info);
    ASSERT_NE(input, nullptr);
    std::vector<uint8_t> chunk(3600, 1);
    EXPECT_FALSE(sndsys::PushCapture(chunk.data(), 3600));  // not enabled yet
    AIL_set_input_state(input, 1);
    std::thread audio([&] { for (int i = 0; i < 3; ++i) sndsys::PushCapture(chunk.data(), 3600); });
    audio.join();
    // One call for each push. The push refused before the input was enabled must not be counted,
    // or this would be 4.
    EXPECT_EQ(received.calls, 3);
    EXPECT_EQ(received.bytes, 3 * 3600);
    AIL_close_input(input);
}

// Run under ThreadSanitizer too: the game switches the input off and closes
// it while the audio thread is handing a buffer over. Both wait for that
// buffer; no part of it comes after the close (the game frees the ring then).
TEST_F(SoundLibraryTest, ClosingTheInputWaitsForTheBufferOnItsWayThreads) {
    Open();
    // The callback sets entered, waits for release, and sets done last, so done means that the
    // buffer has been fully handled.
    struct Gate {
        std::atomic<bool> entered{false}, release{false}, done{false};
    } gate;
    SndInputInfo info;
    info.callback = [](const void*, int32_t, void* user) {
        auto* g = static_cast<Gate*>(user);
        g->entered = true;
        while (!g->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g->done = true;
    };
    info.user = &gate;
    SndInput input = AIL_open_input(&info);
    ASSERT_NE(input, nullptr);
    AIL_set_input_state(input, 1);
    std::vector<uint8_t> chunk(3600, 1);
    std::thread audio([&] { sndsys::PushCapture(chunk.data(), 3600); });
    while (!gate.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> closed{false}, doneAtClose{false};
    // Reads done straight after the close returns and only then sets closed, so doneAtClose
    // records how things stood at that moment.
    std::thread game([&] {
        AIL_set_input_state(input, 0);
        AIL_close_input(input);
        doneAtClose = gate.done.load();
        closed = true;
    });
    // Gives a close that does not wait time to return. A slow start of the game thread can hide
    // such an error but cannot cause a false one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // EXPECT rather than ASSERT: leaving the test here would destroy two running threads, which
    // ends the program.
    EXPECT_FALSE(closed) << "the close came while a buffer was still being handed over";
    // Must come before the joins: the audio thread stays in the callback until then, and the game
    // thread waits for it.
    gate.release = true;
    game.join();
    audio.join();
    EXPECT_TRUE(doneAtClose);
    EXPECT_FALSE(sndsys::PushCapture(chunk.data(), 3600));
}

TEST_F(SoundLibraryTest, CodecRoundTripsSpeech) {
    const SndProvider encoder = RIB_find_files_provider("ASI codec", "Output file types", ".v24", "Input file types", ".RAW");
    // The same search with input and output exchanged. The decoder is only looked up; the packet
    // is decoded below by v24::DecodePacket.
    const SndProvider decoder = RIB_find_files_provider("ASI codec", "Input file types", ".v24", "Output file types", ".RAW");
    ASSERT_NE(encoder, 0u);
    ASSERT_NE(decoder, 0u);
    // The request fills in the function pointers by name; the casts below rely on this order of
    // entries.
    SndInterfaceEntry entries[3] = {{"ASI_stream_open", nullptr}, {"ASI_stream_process", nullptr}, {"ASI_stream_close", nullptr}};
    ASSERT_EQ(RIB_request_interface(encoder, "ASI stream", 3, entries), 0);
    auto open = reinterpret_cast<SndCodecOpenFn>(entries[0].function);
    auto process = reinterpret_cast<SndCodecProcessFn>(entries[1].function);
    auto close = reinterpret_cast<SndCodecCloseFn>(entries[2].function);

    std::vector<int16_t> pcm(900, 2560);  // one frame of a steady tone
    struct Source {
        const std::vector<int16_t>* pcm;
    } source{&pcm};
    SndCodecStream stream = open(&source, [](void* user, void* out, int32_t bytes, int32_t offset) -> int32_t {
        const auto* s = static_cast<Source*>(user);
        const int32_t total = static_cast<int32_t>(s->pcm->size() * 2);
        // Cuts the request to what is left: at offset 1800 of 1800 it gives 0, the end of the
        // input. The lower bound keeps an offset past the end from becoming a huge size in the
        // copy.
        const int32_t take = std::max(0, std::min(bytes, total - offset));
        std::memcpy(out, reinterpret_cast<const uint8_t*>(s->pcm->data()) + offset, static_cast<size_t>(take));
        return take;
    }, 1800);
    uint8_t packet[v24::kPacketBytes] = {};
    EXPECT_EQ(process(stream, packet, sizeof(packet)), 35);
    EXPECT_EQ(process(stream, packet, sizeof(packet)), 0);  // the input is used up
    close(stream);
    int16_t decoded[900] = {};
    // Decodes the packet of the first process call, so the empty second call must have left the
    // buffer as it was.
    ASSERT_EQ(v24::DecodePacket(packet, sizeof(packet), decoded, 900), 900u);
    EXPECT_EQ(decoded[0], 2560);
    EXPECT_EQ(decoded[899], 2560);

    sndsys::SetCodecLookupFails(true);
    EXPECT_EQ(RIB_find_files_provider("ASI codec", "Output file types", ".v24", "Input file types", ".RAW"), 0u);
}

// Run under ThreadSanitizer: the game thread holds the lock while it
// prepares samples; the sound thread's calls wait for it.
TEST_F(SoundLibraryTest, LockHoldsTheLibraryBetweenCallsThreads) {
    // 800 bytes are 400 samples, or 50 ms at 8000 Hz. The sound thread moves the clock 5 ms a
    // pass, so samples keep ending and being started again during the test.
    folder.Write("a.wav", WavFile(8000, 1, 800));
    SndDriver driver = Open();
    void* image = AIL_file_read("a.wav", nullptr);
    std::vector<SndSample> samples;
    for (int i = 0; i < 4; ++i) samples.push_back(AIL_allocate_sample_handle(driver));
    std::atomic<bool> stop{false};
    std::thread soundThread([&] {
        while (!stop) {
            for (SndSample sample : samples)
                if (AIL_sample_status(sample) == SND_STATUS_DONE) AIL_start_sample(sample);
            sndsys::AdvanceClock(5);
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Held over all four samples, so the sound thread cannot start one between its new file
        // and its new volume. The calls inside come from the thread that holds the lock and must
        // not block on it.
        AIL_lock();
        for (SndSample sample : samples) {
            AIL_set_sample_file(sample, image, 0);
            // Keeps the volume within 0 to 127: round 127 gives 127 and round 128 starts again at
            // 0.
            AIL_set_sample_volume(sample, round % 128);
        }
        AIL_unlock();
    }
    // The sound thread uses the handles until it is joined, so they are released only after that.
    stop = true;
    soundThread.join();
    for (SndSample sample : samples) AIL_release_sample_handle(sample);
    AIL_mem_free_lock(image);
    EXPECT_EQ(sndsys::LiveSampleCount(), 0);
}

}  // namespace
