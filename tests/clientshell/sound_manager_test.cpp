// The sound manager: slots by priority, the listener's remapped distances,
// pause and resume, provider changes, the master volume, emitters, and the
// sound thread running beside the game thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/os/os_threads.h"
#include "tests/clientshell/sound_fixture.h"

namespace {

using kntest::SoundTest;

// A process that started the manager and ends without the layer's end still
// shuts the library: the driver is closed when the last exit handler runs.
// (Run in a fresh process, so the handlers are this test's alone.)
TEST(SoundManagerExitTest, TheLibraryIsShutAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sndsys::Reset();
            std::atexit([] { std::_Exit(sndsys::DriverOpen() ? 1 : 0); });
            if (!g_pSoundManager->Init()) std::_Exit(2);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

class SoundManagerTest : public SoundTest {
protected:
    static const void* Tone() { return g_GameSounds[1].m_pFile; }
    // Takes every 3-D slot at that priority.
    static void FillSlots(int32_t priority) {
        for (int i = 0; i < g_pSoundManager->SlotCount(); ++i) {
            Sample3D* slot = g_pSoundManager->AllocSample3D(1000);
            ASSERT_NE(slot, nullptr);
            slot->m_Priority = priority;
        }
    }
};

TEST_F(SoundManagerTest, SlotsGoRoundRobinThenToStrictlyLowerPriorities) {
    ASSERT_EQ(g_pSoundManager->SlotCount(), 24);
    SoundManager& m = *g_pSoundManager;
    // Free slots: round-robin from the one after the last handed out.
    Sample3D* a = m.AllocSample3D(50);
    Sample3D* b = m.AllocSample3D(50);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_Index, 0);
    EXPECT_EQ(b->m_Index, 1);
    a->Release();
    EXPECT_EQ(m.AllocSample3D(50)->m_Index, 2);
    // A free slot with a pending stop is passed over.
    for (int i = 3; i < 24; ++i) m.AllocSample3D(50)->Release();
    Sample3D& stopping = m.m_Samples3D[0];
    stopping.RequestStop();
    EXPECT_TRUE(stopping.m_Free);
    EXPECT_EQ(m.AllocSample3D(50)->m_Index, 3);
    Flush();  // the thread serves the stop: the slot is free again
    for (int i = 0; i < 24; ++i) m.m_Samples3D[i].Release();

    struct Case {
        int32_t busy, asked;
        bool steals;
    };
    const Case cases[] = {{60, 60, false}, {60, 61, true}, {60, 59, false}, {10, 11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busy << " against " << c.asked);
        FillSlots(c.busy);
        Sample3D* stolen = m.AllocSample3D(c.asked);
        if (!c.steals) {
            EXPECT_EQ(stolen, nullptr);
        } else {
            ASSERT_NE(stolen, nullptr);
            const int first = stolen->m_Index;
            stolen->m_Priority = c.asked;
            Sample3D* next = m.AllocSample3D(c.asked);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->m_Index, (first + 1) % 24);  // round-robin from the last stolen
        }
        for (int i = 0; i < 24; ++i) m.m_Samples3D[i].Release();
    }
}

TEST_F(SoundManagerTest, ASoundAtItsMaximumDistanceIsNotPlayedJustInsideItGetsAboutBasePriority) {
    PutListener(Vector3(0, 0, 0));
    const Vector3 edge(1000.0f, 0, 0);
    g_pSoundManager->Play3D(Tone(), &edge, false, 50, 1.0f, 100, 1000.0f, 10.0f, 0.0f);
    EXPECT_EQ(TakenSlots(), 0);
    const Vector3 inside(999.0f, 0, 0);
    g_pSoundManager->Play3D(Tone(), &inside, false, 50, 1.0f, 100, 1000.0f, 10.0f, 0.0f);
    ASSERT_EQ(TakenSlots(), 1);
    const Sample3D& slot = g_pSoundManager->m_Samples3D[0];
    EXPECT_EQ(slot.m_Priority, 50);
    EXPECT_TRUE(slot.m_OneShot);
    EXPECT_TRUE(g_pSoundManager->StartRequested(0));
    Flush();
    EXPECT_EQ(ViewOf(slot.m_hSample).status, SND_STATUS_PLAYING);
    // Remapped far out along +x, in library units.
    EXPECT_NEAR(ViewOf(slot.m_hSample).position[0], 1000.0f * g_SoundDistanceCurve[254] / 80.0f, 1e-4f);
}

TEST_F(SoundManagerTest, DistanceCurveHoldsItsListedEntriesAndRises) {
    const struct {
        int entry;
        float value;
    } listed[] = {{0, 0.0f},      {16, 0.0064f},  {32, 0.0147f},  {48, 0.0247f},  {64, 0.0365f},  {80, 0.05f},
                  {96, 0.063f},   {112, 0.0747f}, {128, 0.0852f}, {144, 0.0944f}, {160, 0.1376f}, {176, 0.1971f},
                  {192, 0.2784f}, {208, 0.3893f}, {224, 0.5398f}, {240, 0.7438f}, {248, 0.8714f}, {255, 1.0f}};
    for (const auto& l : listed) EXPECT_EQ(g_SoundDistanceCurve[l.entry], l.value) << l.entry;
    for (int i = 0; i < 255; ++i) EXPECT_LT(g_SoundDistanceCurve[i], g_SoundDistanceCurve[i + 1]) << i;
}

TEST_F(SoundManagerTest, PauseRestoresOnlyTheAmbienceLoopOnResume) {
    Sample2D* ambience = g_pSoundManager->AllocSample2D();
    ASSERT_NE(ambience, nullptr);
    ambience->Load(g_GameSounds[8].m_pFile, 100, true, 1.0f);
    ambience->Start();
    g_pSoundManager->PlayLocal(Tone(), 100);
    sndsys::AdvanceClock(150);  // the 100 ms tone has finished
    const size_t playingBefore = Playing(false).size();
    KnSound_SetActive(false);
    EXPECT_TRUE(Playing(false).empty());
    g_pSoundManager->PlayLocal(Tone(), 100);  // nothing plays while paused
    EXPECT_TRUE(Playing(false).empty());
    KnSound_SetActive(true);
    const auto playing = Playing(false);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].handle, reinterpret_cast<uintptr_t>(ambience->m_hSample));
    EXPECT_EQ(playingBefore, 1u);
}

TEST_F(SoundManagerTest, ReselectingTheProviderEndsEverySoundAndRemakesTheSlots) {
    const Vector3 near(10, 0, 0);
    PutListener(Vector3());
    g_pSoundManager->Play3D(Tone(), &near, true, 50, 1.0f, 100, 1000.0f, 10.0f, 0.0f);
    Flush();
    ASSERT_EQ(Playing(true).size(), 1u);
    const Snd3DSample before = g_pSoundManager->m_Samples3D[0].m_hSample;
    EXPECT_TRUE(g_pSoundManager->Select3DProvider(true, false));  // EAX 2
    EXPECT_TRUE(sndsys::ProviderOpen(0));
    EXPECT_FALSE(sndsys::ProviderOpen(2));
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(g_pSoundManager->SlotCount(), 24);
    EXPECT_EQ(TakenSlots(), 0);
    EXPECT_NE(g_pSoundManager->m_Samples3D[0].m_hSample, before);
    EXPECT_FALSE(g_pSoundManager->Select3DProvider(false, false));
    EXPECT_TRUE(sndsys::ProviderOpen(2));
}

TEST_F(SoundManagerTest, MasterVolumeIsIntegerArithmetic) {
    const struct {
        int32_t percent, volume, expected;
    } cases[] = {{100, 127, 127}, {50, 127, 63}, {50, 100, 49}, {1, 127, 1}, {0, 127, 0}, {51, 64, 32}};
    for (const auto& c : cases) {
        KnSound_SetVolume(1, c.percent);
        Sample2D* slot = g_pSoundManager->AllocSample2D();
        slot->Load(Tone(), c.volume, false, 1.0f);
        EXPECT_EQ(ViewOf(slot->m_hSample).volume, c.expected) << c.percent << " " << c.volume;
        slot->m_Free = true;
    }
}

TEST_F(SoundManagerTest, AnEmitterThatLostItsSlotReturnsAtVolume120) {
    PutListener(Vector3());
    LoopingSound loop;
    const Vector3 at(100, 0, 0);
    loop.Start(g_GameSounds[8].m_pFile, 10.0f, 1000.0f, 90, &at, 1.0f, true);
    ASSERT_NE(loop.m_pSample, nullptr);
    Flush();
    EXPECT_EQ(ViewOf(loop.m_pSample->m_hSample).volume, 90);
    // Every other slot busy and above the emitter's priority 10: a steal takes its slot.
    for (int i = 1; i < 24; ++i) g_pSoundManager->AllocSample3D(1000)->m_Priority = 200;
    Sample3D* stolen = g_pSoundManager->AllocSample3D(100);
    ASSERT_NE(stolen, nullptr);
    EXPECT_EQ(loop.m_pSample, nullptr);
    EXPECT_TRUE(loop.m_Loop);
    stolen->Release();
    loop.UpdateRange();
    ASSERT_NE(loop.m_pSample, nullptr);
    Flush();
    const sndsys::SampleView view = ViewOf(loop.m_pSample->m_hSample);
    EXPECT_EQ(view.volume, 120);
    EXPECT_EQ(view.status, SND_STATUS_PLAYING);
    EXPECT_EQ(view.loopCount, 0);
    loop.Stop();
}

TEST_F(SoundManagerTest, PanStopsAt127AndAStandingVelocityIsNotDividedByZero) {
    PutListener(Vector3());
    Sample2D* slot = g_pSoundManager->AllocSample2D();
    slot->Load(Tone(), 100, false, 1.0f);
    slot->SetVolumeFromPosition(Vector3(100, 0, 0), 1000.0f);
    EXPECT_EQ(ViewOf(slot->m_hSample).pan, 127);
    slot->SetVolumeFromPosition(Vector3(-100, 0, 0), 1000.0f);
    EXPECT_EQ(ViewOf(slot->m_hSample).pan, 0);
    slot->SetVolumeFromPosition(Vector3(1000, 0, 0), 1000.0f);
    EXPECT_EQ(ViewOf(slot->m_hSample).pan, 64);
    EXPECT_EQ(ViewOf(slot->m_hSample).volume, 0);

    LoopingSound loop;
    const Vector3 at(10, 0, 0), moved(20, 0, 0);
    loop.Start(Tone(), 1.0f, 1000.0f, 100, &at, 1.0f, true);
    loop.SetTrackVelocity(true);
    sndsys::AdvanceClock(10);
    loop.SetPosition(&at);  // unchanged: only the check time moves
    loop.SetPosition(&moved);  // no time since that check: skipped
    EXPECT_EQ(loop.m_Velocity.x, 0.0f);
    sndsys::AdvanceClock(10);
    loop.SetPosition(&moved);
    EXPECT_FLOAT_EQ(loop.m_Velocity.x, 1.0f);  // 10 units in 10 ms
    loop.Stop();
}

// The game thread requests, steals and reclaims while the sound thread runs
// its passes; Term joins the thread.
TEST_F(SoundManagerTest, SoundThreadsServeRequestsBesideTheGameThread) {
    PutListener(Vector3());
    const Vector3 near(50, 0, 0);
    auto outranking = [] {
        int count = 0;
        for (const Sample3D& slot : g_pSoundManager->m_Samples3D) count += !slot.m_Free && slot.m_Priority >= 250;
        return count;
    };
    int stolen = 0;
    for (int round = 0; round < 200; ++round) {
        // Every fifth shot outranks the others: with every slot taken it steals one.
        const bool outranks = round % 5 == 0;
        const bool full = TakenSlots() == g_pSoundManager->SlotCount();
        const int before = outranking();
        g_pSoundManager->Play3D(Tone(), &near, false, outranks ? 250 : 40 + round % 30, 1.0f, 100, 1000.0f, 10.0f,
                                0.0f);
        if (outranks && full && outranking() > before) ++stolen;
        if (round % 7 == 0) g_pSoundManager->Update();
        if (round % 11 == 0) sndsys::AdvanceClock(60);
        if (round % 13 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(stolen, 0);
    g_pSoundManager->StopAll();
    g_pSoundManager->Play3D(Tone(), &near, false, 50, 1.0f, 100, 1000.0f, 10.0f, 0.0f);
    for (int i = 0; i < 100 && Playing(true).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Playing(true).empty());
    KnSound_Term();
    EXPECT_FALSE(g_pSoundManager->Initialised());
    EXPECT_EQ(sndsys::LiveSampleCount(), 0);
    EXPECT_FALSE(sndsys::DriverOpen());
}

TEST_F(SoundManagerTest, NoProviderLeavesTwoDimensionalSoundWorking) {
    KnSound_Term();
    sndsys::SetProviders({{"Fast 2D Positional Audio", 24, false, false}});
    ASSERT_EQ(KnSound_Init(), 1);
    EXPECT_STREQ(g_pSoundManager->GetLastError(), "3d sound provider unrecognized.\n");
    EXPECT_EQ(g_pSoundManager->SlotCount(), 0);
    const Vector3 near(10, 0, 0);
    g_pSoundManager->Play3D(Tone(), &near, false, 50, 1.0f, 100, 1000.0f, 1.0f, 0.0f);
    KnSound_PlayUISound(1);
    EXPECT_EQ(Playing(false).size(), 1u);
    KnSound_Term();
    sndsys::SetDriverFails(true);
    KnSound_LoadGunSounds(35);  // as the tables bind at construction
    EXPECT_EQ(KnSound_Init(), 0);
    EXPECT_EQ(engine.GetCore().ConsoleLines().back().rfind("Failed to open wave driver (", 0), 0u);
    sndsys::SetDriverFails(false);
    // Without a driver the records the tables bound still go at the end.
    KnSound_Term();
    EXPECT_EQ(WeaponSounds::s_pGuns, nullptr);
    EXPECT_EQ(SoundFileCache::Count(), 0);
}

// A sound thread the system will not start leaves nothing of the library
// open: the driver, its samples and the 3-D provider are let go, and a later
// start opens them afresh.
TEST_F(SoundManagerTest, NoSoundThreadLeavesTheLibraryShut) {
    KnSound_Term();
    os::SetThreadStartFails(true);
    EXPECT_EQ(KnSound_Init(), 0);
    os::SetThreadStartFails(false);
    EXPECT_EQ(engine.GetCore().ConsoleLines().back(), "Failed to create sound thread.\n");
    EXPECT_FALSE(g_pSoundManager->Initialised());
    EXPECT_FALSE(sndsys::DriverOpen());
    EXPECT_EQ(sndsys::LiveSampleCount(), 0);
    for (uint32_t i = 0; i < sndsys::DefaultProviders().size(); ++i) EXPECT_FALSE(sndsys::ProviderOpen(i)) << i;
    KnSound_Term();
    ASSERT_EQ(KnSound_Init(), 1);
    EXPECT_TRUE(sndsys::DriverOpen());
    KnSound_Term();
    EXPECT_FALSE(sndsys::DriverOpen());
    EXPECT_EQ(sndsys::LiveSampleCount(), 0);
}

}  // namespace
