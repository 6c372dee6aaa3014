// The sound layer: game sound groups and delays, levels, interface limits,
// deafness, the update gate, world sounds off and on, and the music stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "clientshell/sound_stream.h"
#include "tests/clientshell/sound_fixture.h"

namespace {

using kntest::SoundTest;

class SoundLayerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        sndsys::SetClock(10000);
        PutListener(Vector3());
        KnSound_Update();  // the first update takes the clock
    }
    static const Sample3D* FirstTaken() {
        for (const Sample3D& slot : g_pSoundManager->m_Samples3D)
            if (!slot.m_Free) return &slot;
        return nullptr;
    }
};

// Stand-in images that only the queue and the slots see.
const void* FakeImage(int row) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1000 + row)); }

// A row short of a key, or of a key's value at its section's end, loses at
// most the rest of its own values: the rows after it still read their own.
TEST_F(SoundLayerTest, AKeyMissingFromAGameSoundRowLeavesTheLaterRowsInPlace) {
    const auto row = [](const char* volume, const char* reverb) {
        return std::string("KN_GameSounds\n{\n\tFile \"sounds\\game\\tone100.wav\"\n\tVolume ") + volume +
               "\n\tMinDistance 1.0\n\tMaxDistance 50.0\n" + reverb + "}\n";
    };
    const std::string file = "\tFile \"sounds\\game\\tone100.wav\"\n";
    struct Case {
        const char* name;
        std::string first;
    };
    const Case cases[] = {
        {"no reverb keys", file + "\tVolume 1.0\n\tMinDistance 1.0\n\tMaxDistance 9.0\n"},
        {"no file", "\tVolume 1.0\n\tMinDistance 1.0\n"},
        {"no volume", file + "\tMinDistance 1.0\n"},
        {"a reverb value missing at the end", file + "\tVolume 1.0\n\tUseEAXReverb 0\n\tUseSoftReverb\n"},
        {"a distance value missing at the end", file + "\tVolume 1.0\n\tMinDistance\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("kestrane/attributes/gamesounds.txt",
                     "KN_GameSounds\n{\n" + c.first + "}\n" + row("0.5", "\tUseEAXReverb 1\n\tUseSoftReverb 1\n") +
                         row("0.25", "\tUseEAXReverb 0\n\tUseSoftReverb 1\n"));
        FreeGameSoundTable();
        LoadGameSoundTable();
        EXPECT_EQ(g_GameSounds[0].m_ReverbFlags, 0u);
        EXPECT_EQ(g_GameSounds[1].m_Volume, 60);
        EXPECT_EQ(g_GameSounds[1].m_MaxDistance, 50.0f * 78.74f);
        EXPECT_EQ(g_GameSounds[1].m_ReverbFlags, 3u);
        EXPECT_NE(g_GameSounds[1].m_pFile, nullptr);
        EXPECT_EQ(g_GameSounds[2].m_Volume, 30);
        EXPECT_EQ(g_GameSounds[2].m_ReverbFlags, 2u);
        EXPECT_EQ(g_GameSounds[3].m_pFile, nullptr);
    }
    FreeGameSoundTable();
}

TEST_F(SoundLayerTest, GameSoundGroupsPickTheirMembersAndWaitOrTravel) {
    for (int row = 0; row < 8; ++row) g_GameSounds[row].m_pFile = FakeImage(row);
    g_GameSounds[53].m_pFile = FakeImage(53);
    const Vector3 far(1000.0f, 0, 0);
    struct Case {
        int32_t id;
        bool positioned;
        int32_t countdown;  // -1: played at once
        int low, high;      // rows the file may come from
    };
    const Case cases[] = {{0, true, 250, 0, 2},   {4, true, 250, 4, 7},   {3, true, 250, 3, 3}, {3, false, 250, 3, 3},
                          {1, true, -1, 1, 1},    {53, true, 63, 53, 53}, {53, false, -1, 53, 53}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << (c.positioned ? " at 1000" : " listener-relative"));
        for (int draw = 0; draw < 12; ++draw) {
            KnSound_PlayGameSound(c.id, c.positioned ? &far : nullptr);
            int found = -1;
            for (int row = c.low; row <= c.high; ++row)
                if (DelayedSoundQueue::CountdownOf(FakeImage(row)) >= 0) found = row;
            if (c.countdown < 0) {
                EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 0);
                ASSERT_EQ(TakenSlots(), 1);
                EXPECT_EQ(FirstTaken()->m_pFile, FakeImage(c.low));
            } else {
                ASSERT_NE(found, -1);
                EXPECT_EQ(DelayedSoundQueue::CountdownOf(FakeImage(found)), c.countdown);
                EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 1);
            }
            DelayedSoundQueue::Clear();
            for (Sample3D& slot : g_pSoundManager->m_Samples3D) slot.Release();
        }
    }
    for (int row = 0; row < 8; ++row) g_GameSounds[row].m_pFile = nullptr;
    g_GameSounds[53].m_pFile = nullptr;
}

TEST_F(SoundLayerTest, ADelayedSoundIsScaledByTheThreeDimensionalLevelTwice) {
    KnSound_SetVolume(3, 51);
    ASSERT_EQ(KnSound_GetLevel(3), 64);
    ASSERT_EQ(g_GameSounds[1].m_Volume, 127);
    const Vector3 near(100.0f, 0, 0);
    KnSound_PlayGameSound(1, &near);
    Flush();
    ASSERT_EQ(Playing(true).size(), 1u);
    EXPECT_EQ(Playing(true)[0].volume, 64);
    Tick(100);  // the tone has ended and its slot comes back
    KnSound_PlayGameSound(3, &near);
    Tick(200);
    EXPECT_TRUE(Playing(true).empty());
    Tick(100);
    ASSERT_EQ(Playing(true).size(), 1u);
    EXPECT_EQ(Playing(true)[0].volume, 32);
}

TEST_F(SoundLayerTest, InterfaceSoundsAreRateLimitedByKind) {
    const struct {
        int32_t id;
        size_t played;
    } cases[] = {{24, 1}, {25, 1}, {27, 2}, {1, 2}, {-1, 0}, {70, 0}};
    for (const auto& c : cases) {
        KnSound_PlayUISound(c.id);
        sndsys::AdvanceClock(50);
        KnSound_PlayUISound(c.id);
        EXPECT_EQ(Playing(false).size(), c.played) << c.id;
        sndsys::AdvanceClock(1000);
        KnSound_Update();
    }
    KnSound_PlayUISound(24);
    sndsys::AdvanceClock(101);
    KnSound_PlayUISound(24);
    EXPECT_EQ(Playing(false).size(), 2u);
}

TEST_F(SoundLayerTest, DeafnessRingsAndDecaysByUpdates) {
    KnSound_StartDeafness(1000, 0.5f);
    KnSoundDeafness deaf = KnSound_GetDeafness();
    EXPECT_TRUE(deaf.active);
    EXPECT_EQ(deaf.level, 63);
    EXPECT_FLOAT_EQ(deaf.obstruction, 0.9499f);
    EXPECT_FLOAT_EQ(g_pSoundManager->SharedObstruction(), 0.9499f);
    ASSERT_NE(KnSound_RingingSample(), nullptr);
    EXPECT_TRUE(KnSound_RingingSample()->IsPlaying());
    EXPECT_EQ(ViewOf(KnSound_RingingSample()->m_hSample).volume, 63);
    int updates = 0;
    while (!KnSound_GetDeafness().decaying && updates < 100) {
        Tick(66);
        ++updates;
    }
    EXPECT_EQ(updates, 16);
    int decay = 0;
    while (KnSound_GetDeafness().active && decay < 100) {
        Tick(66);
        ++decay;
    }
    EXPECT_EQ(decay, 63);
    EXPECT_EQ(g_pSoundManager->SharedObstruction(), 0.0f);
    EXPECT_FALSE(KnSound_RingingSample()->IsPlaying());
    // A weaker, shorter request while deaf keeps the larger values.
    KnSound_StartDeafness(2000, 0.8f);
    KnSound_StartDeafness(500, 0.2f);
    EXPECT_EQ(KnSound_GetDeafness().level, 101);
    EXPECT_EQ(KnSound_GetDeafness().remaining, 2000);
    // No time and less than full strength while deaf: the new values replace the old.
    KnSound_StartDeafness(0, 0.3f);
    EXPECT_EQ(KnSound_GetDeafness().level, 38);
    KnSound_EndDeafness();
    EXPECT_FALSE(KnSound_GetDeafness().active);
    EXPECT_EQ(g_pSoundManager->SharedObstruction(), 0.0f);
    EXPECT_FALSE(KnSound_RingingSample()->IsPlaying());
}

TEST_F(SoundLayerTest, UpdatesWithin65MillisecondsDoNoWork) {
    const Vector3 far(2000.0f, 0, 0);
    DelayedSoundQueue::Add(500, g_GameSounds[1].m_pFile, &far, false, 50, 1.0f, 100, 4000.0f, 10.0f, 0.0f);
    Tick(70);
    EXPECT_EQ(DelayedSoundQueue::CountdownOf(g_GameSounds[1].m_pFile), 430);
    Tick(30);
    Tick(35);
    EXPECT_EQ(DelayedSoundQueue::CountdownOf(g_GameSounds[1].m_pFile), 430);
    Tick(1);
    EXPECT_EQ(DelayedSoundQueue::CountdownOf(g_GameSounds[1].m_pFile), 364);
    KnSound_SetActive(false);
    EXPECT_EQ(KnSound_Update(), 0);
    KnSound_SetActive(true);
}

TEST_F(SoundLayerTest, LevelsTakeOnlyKnownChannelsAndPercentages) {
    KnSound_SetVolume(3, 50);
    KnSound_SetVolume(2, 40);
    const std::pair<int32_t, int32_t> bad[] = {{-1, 50}, {5, 50}, {3, -1}, {3, 101}, {2, 1000}};
    for (const auto& b : bad) KnSound_SetVolume(b.first, b.second);
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    EXPECT_EQ(KnSound_GetLevel(2), 50);
    // Off twice and on once: the first save comes back.
    KnSound_SetWorldSoundsEnabled(false);
    EXPECT_EQ(KnSound_GetLevel(3), 0);
    KnSound_SetWorldSoundsEnabled(false);
    KnSound_SetWorldSoundsEnabled(true);
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    EXPECT_EQ(KnSound_GetLevel(2), 50);
    // Off while the listener is far away; entering a world restores the levels.
    KnSound_SetWorldSoundsEnabled(false);
    PutListener(Vector3(5, 5, 5));
    EXPECT_EQ(Listener().x, -10000000.0f);
    KnSound_OnEnterWorld();
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    KnSound_SetWorldSoundsEnabled(false);  // inside a world: nothing
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    KnSound_ClearWorld();
}

// A 2-D or 3-D volume chosen while a loading world's sounds are off (a join
// that stalls, the options opened over it) keeps them off and is the one
// heard once they are on again; before, the levels saved at the switch came
// back and the choice was lost while the profile kept it.
TEST_F(SoundLayerTest, AVolumeChosenWhileWorldSoundsAreOffIsHeardOnceOn) {
    KnSound_SetWorldSoundsEnabled(false);
    KnSound_SetVolume(3, 50);
    KnSound_SetVolume(2, 40);
    KnSound_SetVolume(4, 20);
    EXPECT_EQ(KnSound_GetLevel(3), 0);
    EXPECT_EQ(KnSound_GetLevel(2), 0);
    EXPECT_EQ(KnSound_GetLevel(4), 25) << "voice is not a world sound level";
    KnSound_SetWorldSoundsEnabled(true);
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    EXPECT_EQ(KnSound_GetLevel(2), 50);
}

// A join dropped while its world loads (the world left before it was
// entered): the front end has its levels back, so the menus' clicks sound,
// and a volume chosen there is the one the next world plays at.
TEST_F(SoundLayerTest, AWorldLeftWhileLoadingGivesTheLevelsBack) {
    KnSound_SetWorldSoundsEnabled(false);
    KnSound_ClearWorld();
    EXPECT_EQ(KnSound_GetLevel(2), 127);
    EXPECT_EQ(KnSound_GetLevel(3), 127);
    KnSound_PlayUISound(24);
    ASSERT_EQ(Playing(false).size(), 1u);
    EXPECT_EQ(Playing(false)[0].volume, 127);
    KnSound_SetVolume(3, 50);
    KnSound_SetWorldSoundsEnabled(false);
    KnSound_OnEnterWorld();
    EXPECT_EQ(KnSound_GetLevel(3), 63);
    KnSound_ClearWorld();
}

TEST_F(SoundLayerTest, FrontEndMusicFollowsThePauseState) {
    KnSound_StartFrontEndMusic();
    KnSound_StartFrontEndMusic();  // the first stream is closed, the file starts again
    auto streams = sndsys::Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].starts, 1);
    EXPECT_EQ(streams[0].loopCount, 0);
    EXPECT_EQ(streams[0].volume, 127);
    KnSound_SetVolume(0, 50);
    EXPECT_EQ(sndsys::Streams()[0].volume, 63);

    KnSound_SetActive(false);
    EXPECT_TRUE(sndsys::Streams().empty());
    KnSound_SetActive(true);
    EXPECT_TRUE(KnSound_MusicPlaying());
    KnSound_StopFrontEndMusic();
    EXPECT_TRUE(sndsys::Streams().empty());

    struct Case {
        bool start, stop;
        bool playsOnResume;
    };
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        KnSound_SetActive(false);
        if (c.start) KnSound_StartFrontEndMusic();
        if (c.stop) KnSound_StopFrontEndMusic();
        EXPECT_TRUE(sndsys::Streams().empty());
        KnSound_SetActive(true);
        EXPECT_EQ(KnSound_MusicPlaying(), c.playsOnResume);
        KnSound_StopFrontEndMusic();
    }

    std::remove("kestrane/music/frontend.mp3");
    KnSound_StartFrontEndMusic();
    KnSound_SetVolume(0, 20);
    KnSound_StopFrontEndMusic();
    EXPECT_TRUE(sndsys::Streams().empty());
    EXPECT_FALSE(KnSound_MusicPlaying());
}

// A stream's start answers with the library's result; no stream starts nothing.
TEST_F(SoundLayerTest, AStreamStartGivesTheLibrarysAnswer) {
    SoundStream stream;
    EXPECT_EQ(stream.Start(true), 0);
    stream.Open("kestrane\\music\\frontend.mp3");
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Start(true), 1);
    sndsys::SetStreamStartFails(true);
    EXPECT_EQ(stream.Start(false), 0);
    sndsys::SetStreamStartFails(false);
    stream.Close();
}

// A stream left open but silent (its start refused) while the game is paused
// is closed at the end of the sound layer, before the driver it was opened on.
TEST_F(SoundLayerTest, AnEndWhilePausedClosesASilentStream) {
    sndsys::SetStreamStartFails(true);
    KnSound_StartFrontEndMusic();
    ASSERT_EQ(sndsys::Streams().size(), 1u);
    KnSound_SetActive(false);
    sndsys::SetCallLogging(true);
    KnSound_Term();
    const std::vector<std::string> calls = sndsys::CallLog();
    const auto closed = std::find(calls.begin(), calls.end(), "AIL_close_stream");
    const auto driver = std::find(calls.begin(), calls.end(), "AIL_close_digital_driver");
    ASSERT_NE(driver, calls.end());
    EXPECT_LT(closed, driver);
    sndsys::SetStreamStartFails(false);
}

TEST_F(SoundLayerTest, NamedFilesPlayAndFullOrLongNamesPlayNothing) {
    const Vector3 near(10.0f, 0, 0);
    KnSound_PlaySoundFile("sounds\\game\\tone100.wav", near, 100, 1.0f, 1000.0f);
    KnSound_PlaySoundFile("sounds\\game\\tone100.wav", near, 100, 1.0f, 1000.0f);
    EXPECT_EQ(SoundFileCache::References(g_GameSounds[1].m_pFile) > 0, true);
    EXPECT_EQ(TakenSlots(), 2);
    const std::string longName = "sounds\\game\\" + std::string(70, 'a') + ".wav";
    KnSound_PlaySoundFile(longName.c_str(), near, 100, 1.0f, 1000.0f);
    KnSound_PlaySoundFile("sounds\\missing.wav", near, 100, 1.0f, 1000.0f);
    KnSound_PlaySoundFile("..\\outside.wav", near, 100, 1.0f, 1000.0f);
    EXPECT_EQ(TakenSlots(), 2);
}

// A server's key of -1 (the free entries' mark) starts no loop: one would
// play on with no way to stop it, and the next loop would take its entry.
TEST_F(SoundLayerTest, AnObjectLoopKeyedMinusOneIsRefused) {
    const Vector3 near(10.0f, 0, 0);
    KnSound_SetObjectLoopSound(-1, true, near, "sounds\\game\\tone100.wav");
    Flush();
    EXPECT_TRUE(Playing(true).empty());
    KnSound_SetObjectLoopSound(7, true, near, "sounds\\game\\tone100.wav");
    Flush();
    EXPECT_EQ(Playing(true).size(), 1u);
    KnSound_SetObjectLoopSound(7, false, near, nullptr);
    Flush();
    EXPECT_TRUE(Playing(true).empty());
}

// A door that crushes something and restarts its move, or a rotator triggered
// again, starts its loop under the same key with no stop between: the key
// keeps one loop (the last file), and the one stop that follows ends it.
TEST_F(SoundLayerTest, AnObjectLoopStartedAgainUnderItsKeyEndsWithOneStop) {
    const Vector3 near(10.0f, 0, 0);
    KnSound_SetObjectLoopSound(3, true, near, "sounds\\game\\tone100.wav");
    KnSound_SetObjectLoopSound(3, true, near, "sounds\\game\\tone100.wav");
    KnSound_SetObjectLoopSound(4, true, near, "sounds\\game\\tone100.wav");
    Flush();
    EXPECT_EQ(Playing(true).size(), 2u) << "one loop per key";
    KnSound_SetObjectLoopSound(3, false, near, nullptr);
    Flush();
    EXPECT_EQ(Playing(true).size(), 1u) << "the stop of key 3 leaves no loop of it behind";
    KnSound_SetObjectLoopSound(4, false, near, nullptr);
    Flush();
    EXPECT_TRUE(Playing(true).empty());
}

// A door's or rotator's loop plays by the 3-D level as every other world
// sound does: started, taken again after leaving range, and when the level
// changes while it plays (down to silent at 0).
TEST_F(SoundLayerTest, AnObjectLoopPlaysByTheThreeDimensionalLevel) {
    const Vector3 near(10.0f, 0, 0);
    KnSound_SetVolume(VOL_3D, 50);  // 63
    const int32_t at63 = 120 * 63 / 127;
    KnSound_SetObjectLoopSound(5, true, near, "sounds\\game\\loop500.wav");
    Flush();
    ASSERT_EQ(Playing(true).size(), 1u);
    EXPECT_EQ(Playing(true)[0].volume, at63) << "started";
    PutListener(Vector3(5000.0f, 0, 0));
    Tick(100);
    ASSERT_TRUE(Playing(true).empty()) << "out of range";
    PutListener(Vector3());
    Tick(100);
    ASSERT_EQ(Playing(true).size(), 1u);
    EXPECT_EQ(Playing(true)[0].volume, at63) << "back in range";
    KnSound_SetVolume(VOL_3D, 0);
    Tick(100);
    ASSERT_EQ(Playing(true).size(), 1u);
    EXPECT_EQ(Playing(true)[0].volume, 0) << "3-D level 0";
    KnSound_SetObjectLoopSound(5, false, near, nullptr);
}

// Leaving the world ends the server's object loops: none sounds on in the
// front end, and the next world has all ten entries.
TEST_F(SoundLayerTest, ObjectLoopsEndWithTheWorld) {
    const Vector3 near(10.0f, 0, 0);
    for (int32_t key = 0; key < 10; ++key) KnSound_SetObjectLoopSound(key, true, near, "sounds\\game\\tone100.wav");
    Flush();
    EXPECT_EQ(Playing(true).size(), 10u);
    KnSound_ClearWorld();
    Tick(100);
    Tick(100);
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(TakenSlots(), 0);
    KnSound_SetObjectLoopSound(20, true, near, "sounds\\game\\tone100.wav");
    Flush();
    EXPECT_EQ(Playing(true).size(), 1u);
}

// Leaving the world: a shot still on its way is not heard in the front end or
// the next world, and deafness ends with its ringing, so the next world's
// sounds are not muffled and a new blast rings again.
TEST_F(SoundLayerTest, LeavingAWorldEndsItsQueuedSoundsAndDeafness) {
    ASSERT_NE(g_GameSounds[1].m_pFile, nullptr);
    const Vector3 far(2000.0f, 0, 0);
    DelayedSoundQueue::Add(300, g_GameSounds[1].m_pFile, &far, false, 50, 1.0f, 100, 4000.0f, 10.0f, 0.0f);
    KnSound_StartDeafness(1000, 1.0f);
    KnSound_ClearWorld();
    EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 0);
    for (int i = 0; i < 5; ++i) {
        Tick(100);
        EXPECT_TRUE(Playing(true).empty()) << i;
    }
    EXPECT_FALSE(KnSound_GetDeafness().active);
    EXPECT_EQ(g_pSoundManager->SharedObstruction(), 0.0f);
    KnSound_OnEnterWorld();
    KnSound_StartDeafness(1000, 0.5f);
    ASSERT_NE(KnSound_RingingSample(), nullptr);
    EXPECT_TRUE(KnSound_RingingSample()->IsPlaying());
}

// Paused (the window left while the game goes on): the shots and blasts of a
// fight go unheard, as sounds played at once do; before, the ones that wait
// or travel filled the queue and all burst out together on resume, as did
// one still on its way when the game was left.
TEST_F(SoundLayerTest, SoundsThatWaitOrTravelAreNotQueuedWhilePaused) {
    const Vector3 near(200.0f, 0, 0);
    const struct {
        const char* what;
        int32_t id;
    } cases[] = {{"waiting group", 3}, {"travelling", 30}};
    for (const auto& c : cases) {
        ASSERT_NE(g_GameSounds[c.id].m_pFile, nullptr) << c.what;
        KnSound_PlayGameSound(c.id, &near);
        KnSound_SetActive(false);
        for (int shot = 0; shot < 40; ++shot) KnSound_PlayGameSound(c.id, &near);
        EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 0) << c.what;
        KnSound_SetActive(true);
        Tick(300);
        EXPECT_EQ(TakenSlots(), 0) << c.what;
        // Back in the game it waits and plays as before.
        KnSound_PlayGameSound(c.id, &near);
        EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 1) << c.what;
        Tick(300);
        EXPECT_EQ(Playing(true).size(), 1u) << c.what;
        Tick(300);
    }
}

// Deafened when the game is paused (the window left), and the world left
// before coming back: the ringing that ended with the world stays silent on
// resume; before, it came back and looped with no deafness left to end it.
TEST_F(SoundLayerTest, ARingingEndedWhilePausedStaysSilentOnResume) {
    KnSound_StartDeafness(1000, 1.0f);
    ASSERT_TRUE(KnSound_RingingSample()->IsPlaying());
    KnSound_SetActive(false);
    KnSound_ClearWorld();
    KnSound_OnEnterWorld();
    KnSound_SetActive(true);
    EXPECT_FALSE(KnSound_GetDeafness().active);
    for (int i = 0; i < 3; ++i) Tick(100);
    EXPECT_FALSE(KnSound_RingingSample()->IsPlaying());
    // Still deaf at the pause and nothing left: the ringing goes on after it.
    KnSound_StartDeafness(1000, 1.0f);
    KnSound_SetActive(false);
    KnSound_SetActive(true);
    EXPECT_TRUE(KnSound_RingingSample()->IsPlaying());
}

// Paused (the window left while the game goes on): a loop moved by its
// owner (the gas mask's breathing, a smoke cloud) or a loop the server starts
// (a door) stays silent until the game is back, and then sounds again.
TEST_F(SoundLayerTest, LoopsStaySilentWhilePausedAndSoundAgainOnResume) {
    ASSERT_GT(g_GameSounds[35].m_MaxDistance, 20.0f);
    static SpeakerSound* emitter = nullptr;
    const struct {
        const char* what;
        void (*before)();
        void (*whilePaused)();
    } cases[] = {
        {"moved emitter", [] { emitter = KnSound_CreateLoopAt(35, Vector3(10.0f, 0, 0)); },
         [] { KnSound_MoveLoop(emitter, Vector3(12.0f, 0, 0)); }},
        {"object loop", [] {},
         [] { KnSound_SetObjectLoopSound(3, true, Vector3(10.0f, 0, 0), "sounds\\game\\tone100.wav"); }},
    };
    for (const auto& c : cases) {
        c.before();
        KnSound_SetActive(false);
        Flush();
        c.whilePaused();
        Flush();
        EXPECT_TRUE(Playing(true).empty()) << c.what;
        KnSound_SetActive(true);
        Tick(100);
        EXPECT_EQ(Playing(true).size(), 1u) << c.what;
        if (emitter) KnSound_DestroyLoop(emitter);
        emitter = nullptr;
        KnSound_SetObjectLoopSound(3, false, Vector3(), nullptr);
        Flush();
    }
}

// Paused: an ambience entered (a respawn while the window is left) or a
// blast's ringing plays nothing during the pause and sounds once the game is
// back; a line of speech plays at once, so that a dialogue runs on.
TEST_F(SoundLayerTest, TwoDimensionalSoundsStartedWhilePausedWaitForTheGame) {
    const int32_t env = KnSound_AddSoundEnv(0, 0.0f, "sounds\\game\\loop500.wav", nullptr, 1.0f, 1.0f, 0.0f);
    StringHandle line = engine.CreateHString("sounds\\voice\\speech8k.wav");
    KnSound_OnEnterWorld();
    KnSound_SetActive(false);
    KnSound_EnterSoundEnv(env);
    KnSound_StartDeafness(5000, 1.0f);
    KnSound_PlayCharacterSpeech(nullptr, line, 0, 127);
    EXPECT_NE(KnSound_PlayAISpeechSample(3), nullptr);
    EXPECT_EQ(Playing(false).size(), 2u) << "the two lines of speech only";
    KnSound_SetActive(true);
    EXPECT_TRUE(KnSound_RingingSample()->IsPlaying());
    ASSERT_NE(SoundEnv(env)->m_pAmbient, nullptr);
    EXPECT_TRUE(SoundEnv(env)->m_pAmbient->IsPlaying());
    EXPECT_EQ(Playing(false).size(), 4u) << "the ringing and the ambience beside the speech";
    engine.FreeHString(line);
    KnSound_ClearWorld();
}

// A loop placed at a point that is no number (a server's message, an effect
// at such a point) is heard nowhere: it holds no slot, and one moved there
// lets its slot go and sounds again once moved back.
TEST_F(SoundLayerTest, LoopsAtAPointThatIsNoNumberHoldNoSlot) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector3& bad : {Vector3(nan, 0, 0), Vector3(0, inf, 0), Vector3(0, 0, -inf)}) {
        KnSound_SetObjectLoopSound(3, true, bad, "sounds\\game\\tone100.wav");
        SpeakerSound* emitter = KnSound_CreateLoopAt(35, bad);
        Tick(100);
        EXPECT_EQ(TakenSlots(), 0);
        KnSound_MoveLoop(emitter, Vector3(10.0f, 0, 0));
        Tick(100);
        EXPECT_EQ(Playing(true).size(), 1u) << "moved back into range";
        KnSound_MoveLoop(emitter, bad);
        Tick(100);
        EXPECT_EQ(TakenSlots(), 0);
        KnSound_DestroyLoop(emitter);
        KnSound_SetObjectLoopSound(3, false, Vector3(), nullptr);
    }
}

// With "nosound" nothing is ever started: not the front-end music (before,
// the menus played it) nor team-mates' voice (the playback buffers handed to
// the library set it playing), nor a game sound, a click, a loop or a ringing.
TEST_F(SoundLayerTest, WithNoSoundNothingStarts) {
    KnSound_SetNoSound(true);
    const struct {
        const char* what;
        void (*start)();
    } cases[] = {
        {"music", [] { KnSound_StartFrontEndMusic(); }},
        {"music on resume",
         [] {
             KnSound_SetActive(false);
             KnSound_StartFrontEndMusic();
             KnSound_SetActive(true);
         }},
        {"game sound", [] { KnSound_PlayGameSound(1, nullptr); }},
        {"click", [] { KnSound_PlayUISound(27); }},
        {"loop", [] { KnSound_SetObjectLoopSound(3, true, Vector3(10.0f, 0, 0), "sounds\\game\\tone100.wav"); }},
        {"ringing", [] { KnSound_StartDeafness(1000, 1.0f); }},
        {"voice",
         [] {
             KnSound_OnEnterWorld();
             const uint8_t chunk[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
             KnSound_ReceiveVoice(0, chunk, 10);
         }},
    };
    for (const auto& c : cases) {
        c.start();
        Tick(100);
        EXPECT_FALSE(KnSound_MusicPlaying()) << c.what;
        EXPECT_TRUE(Playing(true).empty()) << c.what;
        EXPECT_TRUE(Playing(false).empty()) << c.what;
    }
    KnSound_StopFrontEndMusic();
    KnSound_ClearWorld();
}

}  // namespace
