// Voice chat: captured audio from the library's audio thread becomes voice
// packets and the talk end; received chunks are decoded into playback
// buffers, silence plays without them, and the channel follows the world.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "clientshell/game_client_shell.h"
#include "clientshell/voip_channel.h"
#include "common/message_ids.h"
#include "tests/clientshell/sound_fixture.h"

namespace {

using kntest::SoundTest;

class VoiceChatTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        m_shell = std::make_unique<GameClientShell>();
        m_shell->m_ServerVoice = 1;
        sndsys::SetClock(1000);
        KnSound_Update();
        KnSound_OnEnterWorld();
        ASSERT_NE(VoiceSounds::Channel(), nullptr);
        engine.ClearClientMessages();
    }
    void TearDown() override {
        KnSound_ClearWorld();
        m_shell.reset();
        SoundTest::TearDown();
    }
    // The sound messages sent so far, each as its bytes.
    std::vector<std::vector<uint8_t>> SoundMessages() const {
        std::vector<std::vector<uint8_t>> out;
        for (const standin::ClientSentMessage& message : engine.ClientMessages()) {
            if (message.id != MID_SOUND) continue;
            EXPECT_TRUE(message.object);
            EXPECT_EQ(message.flags, 128u);
            out.push_back(message.bytes);
        }
        return out;
    }
    static void Pump() { Tick(66); }
    static std::vector<uint8_t> Captured(uint8_t level) { return std::vector<uint8_t>(3600, level); }
    // A ".v24" chunk of the stand-in codec: 900 samples, runs of the given level.
    static std::vector<uint8_t> Chunk(uint8_t level, size_t bytes) {
        std::vector<uint8_t> chunk{0x24, 0x84, 0x03};
        chunk.resize(35, level);
        chunk.resize(bytes);
        return chunk;
    }
    static int16_t DecodedSample(int entry, int index) {
        const uint8_t* bytes = VoiceSounds::Channel()->DecodedEntry(entry);
        return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
    }

    std::unique_ptr<GameClientShell> m_shell;
};

// Pushed from a second thread while the game thread pumps; the talk key goes
// up with audio still queued: the chunk that drains the ring ends the talk.
TEST_F(VoiceChatTest, SoundThreadsCaptureBecomesPacketsAndTheTalkEnd) {
    KnSound_SetTalking(true, 0);
    EXPECT_TRUE(sndsys::InputEnabled());
    std::thread audio([] {
        for (uint8_t i = 0; i < 3; ++i) {
            const std::vector<uint8_t> buffer = Captured(static_cast<uint8_t>(10 * (i + 1)));
            sndsys::PushCapture(buffer.data(), static_cast<int32_t>(buffer.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 3; ++i) Pump();
    audio.join();
    KnSound_SetTalking(false, 0);
    for (int i = 0; i < 8; ++i) Pump();
    const auto messages = SoundMessages();
    ASSERT_EQ(messages.size(), 7u);
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        ASSERT_GE(messages[i].size(), 4u);
        EXPECT_EQ(messages[i][0], 9);
        EXPECT_EQ(messages[i][1], 1);
        EXPECT_GE(messages[i][2], 1);
        EXPECT_LE(messages[i][2], 35);
        EXPECT_EQ(messages[i].size(), 3u + messages[i][2]);
    }
    EXPECT_EQ(messages.back(), std::vector<uint8_t>{11});
}

TEST_F(VoiceChatTest, ReleasingWithAnEmptyRingEndsTheTalkAtOnce) {
    struct Case {
        int32_t serverVoice;
        bool clientVoip;
    };
    for (const Case& c : {Case{1, true}, Case{0, true}, Case{1, false}}) {
        m_shell->m_ServerVoice = c.serverVoice;
        KnSound_SetVoiceChatEnabled(c.clientVoip);
        engine.ClearClientMessages();
        KnSound_SetTalking(true, 0);
        // Without permission captured audio is coded but not sent.
        const std::vector<uint8_t> buffer = Captured(40);
        if (c.serverVoice == 0 || !c.clientVoip) sndsys::PushCapture(buffer.data(), 3600);
        for (int i = 0; i < 3; ++i) Pump();
        EXPECT_TRUE(SoundMessages().empty());
        KnSound_SetTalking(false, 0);
        const auto messages = SoundMessages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), std::vector<uint8_t>{11});
        EXPECT_EQ(messages.size(), 1u);
    }
    KnSound_SetVoiceChatEnabled(true);
}

TEST_F(VoiceChatTest, ShortChunksAreDecodedAloneAndSilencePlaysWithoutVoice) {
    Sample2D* voice = VoiceSounds::Channel()->VoiceSample();
    ASSERT_NE(voice, nullptr);
    for (int i = 0; i < 2; ++i) Pump();
    EXPECT_EQ(ViewOf(voice->m_hSample).buffersLoaded, 2);  // silence
    const std::vector<uint8_t> full = Chunk(0x10, 35), shortChunk = Chunk(0x20, 10);
    KnSound_ReceiveVoice(3, full.data(), 35);
    KnSound_ReceiveVoice(3, shortChunk.data(), 10);
    VoipChannel& channel = *VoiceSounds::Channel();
    ASSERT_TRUE(channel.DecodedFilled(0));
    ASSERT_TRUE(channel.DecodedFilled(1));
    EXPECT_EQ(DecodedSample(0, 0), 0x1000);
    EXPECT_EQ(DecodedSample(0, 899), 0x1000);
    EXPECT_EQ(DecodedSample(1, 0), 0x2000);
    EXPECT_EQ(DecodedSample(1, 899), 0);  // nothing of the earlier chunk
    Tick(250);
    Tick(250);
    EXPECT_FALSE(channel.DecodedFilled(0));
    EXPECT_FALSE(channel.DecodedFilled(1));
    EXPECT_EQ(ViewOf(voice->m_hSample).buffersLoaded, 4);
    EXPECT_EQ(ViewOf(voice->m_hSample).status, SND_STATUS_PLAYING);
    // Chunks of 0, 36 and 255 bytes are dropped.
    const std::vector<uint8_t> big(255, 0x24);
    for (int32_t bytes : {0, 36, 255}) KnSound_ReceiveVoice(3, big.data(), bytes);
    KnSound_ReceiveVoice(3, nullptr, 10);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(channel.DecodedFilled(i));
}

// A full decode ring drops its oldest chunk for a new one: what is left plays
// oldest first and the newest last.
TEST_F(VoiceChatTest, AFullDecodeRingDropsItsOldestChunk) {
    VoipChannel& channel = *VoiceSounds::Channel();
    for (uint8_t level = 1; level <= 5; ++level) {
        const std::vector<uint8_t> chunk = Chunk(static_cast<uint8_t>(0x10 * level), 35);
        KnSound_ReceiveVoice(3, chunk.data(), 35);
    }
    std::vector<int16_t> played;  // the first sample of each entry, as the playback takes it
    for (int step = 0; step < 4; ++step) {
        bool before[4];
        for (int i = 0; i < 4; ++i) before[i] = channel.DecodedFilled(i);
        Tick(250);
        for (int i = 0; i < 4; ++i)
            if (before[i] && !channel.DecodedFilled(i)) played.push_back(DecodedSample(i, 0));
    }
    EXPECT_EQ(played, (std::vector<int16_t>{0x2000, 0x3000, 0x4000, 0x5000}));
}

TEST_F(VoiceChatTest, WorldsEnteredAndLeftManyTimesGiveTheSampleBack) {
    auto freeSlots = [] {
        int count = 0;
        for (const Sample2D& slot : g_pSoundManager->m_Samples2D) count += slot.m_Free && !slot.m_Reserved ? 1 : 0;
        return count;
    };
    KnSound_ClearWorld();
    EXPECT_EQ(VoiceSounds::Channel(), nullptr);
    const int before = freeSlots();
    for (int round = 0; round < 40; ++round) {
        KnSound_OnEnterWorld();
        ASSERT_NE(VoiceSounds::Channel(), nullptr);
        EXPECT_EQ(freeSlots(), before - 1);
        if (round % 5 == 0) {
            KnSound_SetActive(false);
            EXPECT_EQ(VoiceSounds::Channel(), nullptr);
            KnSound_SetActive(true);
            ASSERT_NE(VoiceSounds::Channel(), nullptr);
        }
        KnSound_ClearWorld();
        EXPECT_EQ(VoiceSounds::Channel(), nullptr);
        EXPECT_FALSE(sndsys::InputOpen());
    }
    EXPECT_EQ(freeSlots(), before);
    KnSound_OnEnterWorld();
}

// The audio thread keeps handing buffers over while the game pauses and
// resumes, which closes the channel (freeing its ring) and opens a new one.
// Run under ThreadSanitizer too: no buffer reaches a channel already gone.
TEST_F(VoiceChatTest, PausingWhileTheAudioThreadCapturesClosesTheChannelCleanly) {
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread audio([&] {
        const std::vector<uint8_t> buffer = Captured(30);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop && std::chrono::steady_clock::now() < until)
            if (sndsys::PushCapture(buffer.data(), static_cast<int32_t>(buffer.size()))) ++taken;
            else std::this_thread::yield();
    });
    for (int round = 0; round < 50; ++round) {
        KnSound_SetTalking(true, 0);
        // The close comes while buffers are arriving.
        const int before = taken;
        for (int wait = 0; wait < 2000 && taken == before; ++wait) std::this_thread::yield();
        Pump();
        KnSound_SetActive(false);
        ASSERT_EQ(VoiceSounds::Channel(), nullptr);
        KnSound_SetActive(true);
        ASSERT_NE(VoiceSounds::Channel(), nullptr);
    }
    stop = true;
    audio.join();
    EXPECT_GT(taken.load(), 0);
    KnSound_SetTalking(false, 0);
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_TRUE(VoiceSounds::Channel()->CaptureEmpty());
}

// A world entered while the game is paused (a load finished with the window
// left) opens no microphone and plays no team-mate until the game is back.
TEST_F(VoiceChatTest, AWorldEnteredWhilePausedOpensTheChannelOnResume) {
    KnSound_ClearWorld();
    KnSound_SetActive(false);
    KnSound_OnEnterWorld();
    EXPECT_EQ(VoiceSounds::Channel(), nullptr);
    EXPECT_FALSE(sndsys::InputOpen());
    KnSound_SetActive(true);
    EXPECT_NE(VoiceSounds::Channel(), nullptr);
    EXPECT_TRUE(sndsys::InputOpen());
}

TEST_F(VoiceChatTest, CaptureBuffersAreCutToTheRingAndAFullRingDrops) {
    KnSound_SetTalking(true, 0);
    const std::vector<uint8_t> big(5000, 7);
    for (int i = 0; i < 5; ++i) sndsys::PushCapture(big.data(), static_cast<int32_t>(big.size()));
    KnSound_SetTalking(false, 0);
    for (int i = 0; i < 10; ++i) Pump();
    const auto messages = SoundMessages();
    ASSERT_EQ(messages.size(), 7u);  // three buffers kept, two packets each, then the end
    EXPECT_EQ(messages.back(), std::vector<uint8_t>{11});
}

}  // namespace
