// Sound sets, world sounds and the file cache: speech limits, dialogue,
// footsteps, guns, surfaces, attribute counts, environments, vehicles,
// speakers, occlusion and cached files.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/clientshell/sound_fixture.h"

namespace {

using kntest::SoundTest;

class SoundSetsTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        sndsys::SetClock(100000);
        PutListener(Vector3());
        KnSound_Update();
    }
    static const void* PlayingImage(bool is3D) {
        const auto playing = Playing(is3D);
        return playing.empty() ? nullptr : playing.back().image;
    }
    // The conscript groups from the first, each with these lines in order.
    static void ExpectConscriptGroups(const std::vector<std::vector<std::string>>& expected) {
        for (size_t g = 0; g < expected.size(); ++g) {
            SCOPED_TRACE(g);
            const auto& group = VoiceSounds::s_Conscript[g];
            ASSERT_EQ(group.m_Count, static_cast<int32_t>(expected[g].size()));
            for (size_t i = 0; i < expected[g].size(); ++i) {
                ASSERT_NE(group.m_Lines[i], nullptr);
                EXPECT_EQ(group.m_Lines[i]->m_Name, expected[g][i]);
            }
        }
    }
    static void FreeSlots() {
        for (Sample3D& slot : g_pSoundManager->m_Samples3D) slot.Release();
    }
    // A blocking wall across the x axis at `x`, facing the listener at the origin.
    void AddWall(float x) { engine.GetCore().AddSlab(Vector3(x, 0, 0), Vector3(-1, 0, 0), 8.0f, 0); }
};

TEST_F(SoundSetsTest, SpeechSetsShareTheirRateLimits) {
    KnSound_PlayAISound(0);
    EXPECT_EQ(Playing(false).size(), 1u);
    sndsys::AdvanceClock(4000);
    KnSound_PlayAISound(0);
    KnSound_PlayGameVoice(0);
    EXPECT_EQ(Playing(false).size(), 0u);  // the first line has ended; nothing new
    sndsys::AdvanceClock(1001);
    KnSound_PlayGameVoice(1);
    EXPECT_EQ(Playing(false).size(), 1u);
    // Set indices outside the tables play nothing; the radio plays at 120.
    sndsys::AdvanceClock(10000);
    for (int32_t set : {-1, 26, 1000}) KnSound_PlayAISound(set);
    for (int32_t set : {-1, 24, 255}) KnSound_PlayRadioMessage(set, 0);
    EXPECT_EQ(KnSound_PlayAISpeechSample(-1), nullptr);
    KnSound_Update();
    EXPECT_EQ(Playing(false).size(), 0u);
    KnSound_PlayRadioMessage(23, 0);
    ASSERT_EQ(Playing(false).size(), 1u);
    EXPECT_EQ(Playing(false)[0].volume, 120);
    Sample2D* line = KnSound_PlayAISpeechSample(3);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsPlaying());
    EXPECT_EQ(KnSound_PlayAISpeechSample(3), nullptr);  // 1.5 s limit
}

// A bot or radio set without files plays nothing and leaves the limit it
// shares: the announcement or radio call that follows is heard.
TEST_F(SoundSetsTest, ASpeechSetWithoutFilesLeavesTheSharedLimitAlone) {
    const struct {
        const char* what;
        int32_t& count;
        void (*silent)();
        void (*heard)();
    } cases[] = {
        {"bot line, then announcement", VoiceSounds::s_AI[5].m_Count, [] { KnSound_PlayAISound(5); },
         [] { KnSound_PlayGameVoice(0); }},
        {"announcement, then bot line", VoiceSounds::s_GameVoice[5].m_Count, [] { KnSound_PlayGameVoice(5); },
         [] { KnSound_PlayAISound(0); }},
        {"radio", VoiceSounds::s_Radio[5].m_Count, [] { KnSound_PlayRadioMessage(5, 0); },
         [] { KnSound_PlayRadioMessage(0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sndsys::AdvanceClock(10000);
        KnSound_Update();
        const int32_t kept = c.count;
        c.count = 0;
        c.silent();
        EXPECT_EQ(Playing(false).size(), 0u);
        c.heard();
        EXPECT_EQ(Playing(false).size(), 1u);
        c.count = kept;
    }
}

// Its one file named but missing from the data, or not named at all.
template <int N>
void OneSilentFile(SpeechSet<N>& set, const char* name) {
    set = SpeechSet<N>();
    set.m_Count = 1;
    std::snprintf(set.m_Names[0], sizeof(set.m_Names[0]), "%s", name);
}

// A line whose chosen file is missing or unnamed is not heard either: it
// leaves the limit to the line that follows.
TEST_F(SoundSetsTest, ASpeechLineWithoutItsFileLeavesTheSharedLimitAlone) {
    const struct {
        const char* what;
        void (*silent)(const char* name);
        void (*heard)();
    } cases[] = {
        {"bot line, then announcement",
         [](const char* name) {
             OneSilentFile(VoiceSounds::s_AI[5], name);
             KnSound_PlayAISound(5);
         },
         [] { KnSound_PlayGameVoice(0); }},
        {"announcement, then bot line",
         [](const char* name) {
             OneSilentFile(VoiceSounds::s_GameVoice[5], name);
             KnSound_PlayGameVoice(5);
         },
         [] { KnSound_PlayAISound(0); }},
        {"radio",
         [](const char* name) {
             OneSilentFile(VoiceSounds::s_Radio[5], name);
             KnSound_PlayRadioMessage(5, 0);
         },
         [] { KnSound_PlayRadioMessage(0, 0); }},
    };
    for (const auto& c : cases) {
        for (const char* name : {"nowhere.wav", ""}) {
            SCOPED_TRACE(testing::Message() << c.what << ", file \"" << name << "\"");
            sndsys::AdvanceClock(10000);
            KnSound_Update();
            c.silent(name);
            EXPECT_EQ(Playing(false).size(), 0u);
            c.heard();
            EXPECT_EQ(Playing(false).size(), 1u);
        }
    }
}

// A speech set runs to the next "Number": a count above the files it gives
// leaves it short, and the later sets keep their own counts and files.
TEST_F(SoundSetsTest, ASpeechCountAboveItsFilesLeavesTheLaterSetsInPlace) {
    folder.Write("kestrane/attributes/radio.txt",
                 "// set 0\nNumber 3\nFilename \"a.wav\"\nFilename \"b.wav\"\n"
                 "// set 1\nNumber 1\nFilename \"c.wav\"\nFilename \"extra\\Number\\x.wav\"\n"
                 "// set 2\nNumber 2\nFilename \"d.wav\"\nFilename \"e.wav\"\n");
    VoiceSounds::LoadSets();
    const std::vector<std::vector<std::string>> expected = {{"A.WAV", "B.WAV"}, {"C.WAV"}, {"D.WAV", "E.WAV"}, {}};
    for (size_t s = 0; s < expected.size(); ++s) {
        SCOPED_TRACE(s);
        const auto& set = VoiceSounds::s_Radio[s];
        ASSERT_EQ(set.m_Count, static_cast<int32_t>(expected[s].size()));
        for (size_t i = 0; i < expected[s].size(); ++i) EXPECT_EQ(set.m_Names[i], expected[s][i]);
    }
}

// A group runs to the next "NumLines": a count above the lines it gives
// leaves it short, and the later groups keep their own counts and lines.
TEST_F(SoundSetsTest, AConscriptCountAboveItsLinesLeavesTheLaterGroupsInPlace) {
    folder.Write("kestrane/attributes/conscript.txt",
                 "// group 0\nNumLines 3\nFile \"a.wav\"\nFile \"b.wav\"\n"
                 "// group 1\nNumLines 2\nFile \"c.wav\"\nFile \"d.wav\"\nFile \"extra\\File\\x.wav\"\n"
                 "// group 2\nNumLines 1\nFile \"e.wav\"\n");
    VoiceSounds::LoadConscript();
    const std::vector<std::vector<std::string>> expected = {{"A.WAV", "B.WAV"}, {"C.WAV", "D.WAV"}, {"E.WAV"}, {}};
    ExpectConscriptGroups(expected);
}

// The file has no blocks: a brace in a comment ends nothing, and the rest of
// the comment stays comment text, key words and all.
TEST_F(SoundSetsTest, AConscriptCommentHoldingABraceStaysAComment) {
    folder.Write("kestrane/attributes/conscript.txt",
                 "// group 0 } File \"x.wav\" NumLines 9\nNumLines 2\nFile \"a.wav\"\nFile \"b.wav\"\n"
                 "/* } NumLines 1 File \"y.wav\" */\nNumLines 1\nFile \"c.wav\"\n} NumLines 1 File \"d.wav\"\n");
    VoiceSounds::LoadConscript();
    const std::vector<std::vector<std::string>> expected = {{"A.WAV", "B.WAV"}, {"C.WAV"}, {"D.WAV"}, {}};
    ExpectConscriptGroups(expected);
}

TEST_F(SoundSetsTest, ConscriptLinesAlternateAsEachEnds) {
    ASSERT_EQ(VoiceSounds::s_Conscript[0].m_Count, 3);
    int first = 0, second = 0;  // stand-ins for the two characters
    auto* a = reinterpret_cast<CharacterBase*>(&first);
    auto* b = reinterpret_cast<CharacterBase*>(&second);
    EXPECT_TRUE(VoiceSounds::StartConscript(0, a, b));
    std::vector<const void*> files{PlayingImage(false)};
    for (int line = 1; line < 3; ++line) {
        EXPECT_TRUE(VoiceSounds::s_Running);
        VoiceSounds::OnConscriptLineDone(0);
        files.push_back(PlayingImage(false));
    }
    VoiceSounds::OnConscriptLineDone(0);
    EXPECT_FALSE(VoiceSounds::s_Running);
    const auto& lines = VoiceSounds::s_Conscript[0].m_Lines;
    EXPECT_EQ(files, (std::vector<const void*>{lines[0]->m_pFile, lines[1]->m_pFile, lines[2]->m_pFile}));
    EXPECT_NE(files[0], files[1]);
    // Cut short: the sequence stops; groups outside the table start nothing.
    VoiceSounds::StartConscript(1, a, b);
    VoiceSounds::OnConscriptLineDone(1);
    EXPECT_FALSE(VoiceSounds::s_Running);
    EXPECT_FALSE(VoiceSounds::StartConscript(9, a, b));
}

// With no lip sync to end them, each line ends with its sample: the next one
// follows, and after the last a new dialogue can start. One started while the
// game is paused (the window left) waits with it. Leaving the world ends one.
TEST_F(SoundSetsTest, ConscriptLinesEndWithTheirSamplesWithoutLipSync) {
    int first = 0, second = 0;
    auto* a = reinterpret_cast<CharacterBase*>(&first);
    auto* b = reinterpret_cast<CharacterBase*>(&second);
    for (const auto& [group, paused] : {std::pair{0, false}, std::pair{1, false}, std::pair{0, true}}) {
        SCOPED_TRACE(testing::Message() << group << (paused ? ", paused" : ""));
        KnSound_SetActive(!paused);
        ASSERT_TRUE(VoiceSounds::StartConscript(group, a, b));
        std::vector<int32_t> lines{VoiceSounds::s_NextLine};
        if (paused) {
            // The first line waits with the game and is not lost.
            for (int tick = 0; tick < 50; ++tick) Tick(100);
            EXPECT_TRUE(VoiceSounds::s_Running);
            EXPECT_EQ(VoiceSounds::s_NextLine, lines.back());
            KnSound_SetActive(true);
        }
        for (int tick = 0; tick < 400 && VoiceSounds::s_Running; ++tick) {
            Tick(100);
            EXPECT_LE(Playing(false).size(), 1u);
            if (VoiceSounds::s_NextLine != lines.back()) lines.push_back(VoiceSounds::s_NextLine);
        }
        EXPECT_FALSE(VoiceSounds::s_Running);
        std::vector<int32_t> expected;
        for (int32_t line = 1; line <= VoiceSounds::s_Conscript[group].m_Count; ++line) expected.push_back(line);
        EXPECT_EQ(lines, expected);
    }
    // Leaving the world ends a dialogue with it.
    ASSERT_TRUE(VoiceSounds::StartConscript(2, a, b));
    KnSound_ClearWorld();
    Tick(100);
    EXPECT_FALSE(VoiceSounds::s_Running);
    EXPECT_EQ(VoiceSounds::s_NextLine, 1);
}

// A scripted line holds its file while it plays and gives it back once it has
// ended, or when the world is left under it.
TEST_F(SoundSetsTest, ScriptedSpeechGivesItsFileBackWhenItEnds) {
    WriteWav("kestrane/sounds/said.wav", 22050, 400);
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "world left" : "line ended");
        const int32_t held = SoundFileCache::Count();
        const StringHandle name = engine.CreateHString("sounds\\said.wav");
        KnSound_PlayCharacterSpeech(nullptr, name, 0, 127);
        KnSound_PlayCharacterSpeech(nullptr, name, 0, 127);
        engine.FreeHString(name);
        ASSERT_EQ(Playing(false).size(), 2u);
        const void* file = Playing(false)[0].image;
        EXPECT_EQ(SoundFileCache::References(file), 2);
        Tick(100);
        EXPECT_EQ(SoundFileCache::References(file), 2) << "still playing";
        if (leave) KnSound_ClearWorld();
        else for (int tick = 0; tick < 6; ++tick) Tick(100);
        EXPECT_TRUE(Playing(false).empty());
        EXPECT_EQ(SoundFileCache::References(file), 0);
        EXPECT_EQ(SoundFileCache::Count(), held);
    }
}

TEST_F(SoundSetsTest, FootstepsCycleAndTheFiftyFirstCharacterTakesTheOldestEntry) {
    WriteWav("kestrane/sounds/surface/footstep/gen03.wav", 22050, 20);
    WriteWav("kestrane/sounds/surface/footstep/gen04.wav", 22050, 20);
    const float volumes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const int32_t counts[4] = {4, 4, 2, 2};
    KnSound_SetSurfaceSounds(0, "gen", "Richocet", "generic_hard", "gen", volumes, counts);
    int characters[51];
    auto who = [&](int i) { return reinterpret_cast<const CharacterBase*>(&characters[i]); };
    const Vector3 at(100, 0, 0);
    std::vector<const void*> played;
    for (int step = 0; step < 5; ++step) {
        KnSound_PlayFootstep(who(0), 0, at, true, 0);
        Flush();
        played.push_back(PlayingImage(true));
        FreeSlots();
    }
    const SurfaceSoundKind& footstep = SurfaceSounds::s_pRecords[0].m_Kinds[SURF_FOOTSTEP];
    EXPECT_EQ(played, (std::vector<const void*>{footstep.m_pFiles[0], footstep.m_pFiles[1], footstep.m_pFiles[2],
                                                footstep.m_pFiles[3], footstep.m_pFiles[0]}));
    for (int i = 1; i < 51; ++i) {
        KnSound_PlayFootstep(who(i), 0, at, false, 0);
        FreeSlots();
    }
    KnSound_PlayFootstep(who(0), 0, at, true, 0);  // evicted by the 51st: starts over
    Flush();
    EXPECT_EQ(PlayingImage(true), footstep.m_pFiles[0]);
    // Loud: 127 at 3000 / 30; quiet: trunc(127 x 0.35) at 1500 / 10.
    const Sample3D* slot = nullptr;
    for (const Sample3D& s : g_pSoundManager->m_Samples3D)
        if (!s.m_Free) slot = &s;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_MaxDistance, 3000.0f);
    EXPECT_EQ(ViewOf(slot->m_hSample).volume, 127);
    // A kind without variations plays nothing.
    const int32_t none[4] = {0, 0, 0, 0};
    KnSound_SetSurfaceSounds(1, "gen", "gen", "gen", "gen", volumes, none);
    FreeSlots();
    KnSound_PlayFootstep(who(0), 1, at, true, 0);
    KnSound_PlayShellSound(1, at);
    KnSound_PlayImpactSound(at, 0, 1);
    EXPECT_EQ(TakenSlots(), 0);
}

TEST_F(SoundSetsTest, RemoteShotsTravelLocalOnesPlayAtOnce) {
    const Vector3 far(1000.0f, 0, 0);
    const void* fire = WeaponSounds::s_pGuns[0].m_Fire[0].m_pName->m_pFile;
    ASSERT_NE(fire, nullptr);
    KnSound_PlayGunSound(0, -1, &far, false);
    EXPECT_EQ(DelayedSoundQueue::CountdownOf(fire), 63);
    EXPECT_EQ(CombatNoiseTimer(), 8000);
    EXPECT_EQ(TakenSlots(), 0);
    DelayedSoundQueue::Clear();
    const Vector3 beyond(20000.0f, 0, 0);  // past its 200 m
    KnSound_PlayGunSound(0, -1, &beyond, false);
    EXPECT_EQ(DelayedSoundQueue::ActiveCount(), 0);
    KnSound_PlayGunSound(0, -1, &far, true);
    ASSERT_EQ(TakenSlots(), 1);
    const Sample3D& local = g_pSoundManager->m_Samples3D[0];
    EXPECT_TRUE(local.m_Relative);
    EXPECT_EQ(local.m_Priority, 255);
    FreeSlots();
    // Silenced: the Silencer file at half the handling volume, a quarter of the fire distances.
    KnSound_PlayGunSound(0, 10, nullptr, true);
    ASSERT_EQ(TakenSlots(), 1);
    const Sample3D& silenced = g_pSoundManager->m_Samples3D[1];
    EXPECT_EQ(silenced.m_pFile, WeaponSounds::s_pGuns[0].m_pHandling[10]->m_pFile);
    EXPECT_FLOAT_EQ(silenced.m_MaxDistance, 200.0f * 78.74f * 0.25f);
    EXPECT_EQ(ViewOf(silenced.m_hSample).volume, 101 / 2);
    FreeSlots();
    // Rows and kinds outside the records play nothing.
    for (int32_t row : {-1, 35, 200}) KnSound_PlayGunSound(row, 7, nullptr, true);
    KnSound_PlayGunSound(0, 11, nullptr, true);
    KnSound_PlayGunSound(0, -2, nullptr, true);
    KnSound_PlayEquipSound(18, 0, nullptr, true);
    KnSound_PlayEquipSound(0, 6, nullptr, true);
    EXPECT_EQ(TakenSlots(), 0);
    KnSound_PlayEquipSound(3, 2, &far, false);
    EXPECT_EQ(g_pSoundManager->m_Samples3D[2].m_Priority >= 70, true);
}

TEST_F(SoundSetsTest, AttributeCountsStayWithinTheirRecords) {
    folder.Write("kestrane/attributes/ai.txt",
                 "Number -1\nFilename \"a.wav\"\nNumber 0\nNumber 5\nFilename \"1.wav\"\nFilename \"2.wav\"\n"
                 "Filename \"3.wav\"\nFilename \"4.wav\"\nFilename \"5.wav\"\nNumber 1000\nFilename \"x.wav\"\n"
                 "Filename \"y.wav\"\n");
    folder.Write("kestrane/attributes/conscript.txt", "NumLines 9\n" + [] {
        std::string lines;
        for (int i = 0; i < 9; ++i) lines += "File \"sounds\\voice\\speech8k.wav\"\n";
        return lines;
    }() + "NumLines -3\nNumLines 1000\nFile \"sounds\\voice\\line8k.wav\"\n");
    std::string fires;
    for (const char* name : {"a", "b", "c", "d"})
        fires += std::string(" FireSound \"") + name +
                 ".wav\" VolumeScale 1 InnerDistance 1 OuterDistance 1 LowerPitch 1 UpperPitch 1";
    folder.Write("kestrane/attributes/gunsounds.txt",
                 "VERSION 1.0\nKN_GunSounds { Variations 2000000000" + fires + " }\n");
    const size_t lines = engine.GetCore().ConsoleLines().size();
    VoiceSounds::LoadSets();
    VoiceSounds::LoadConscript();
    KnSound_LoadGunSounds(35);
    const int32_t expected[] = {0, 0, 4, 2};
    for (int s = 0; s < 4; ++s) EXPECT_EQ(VoiceSounds::s_AI[s].m_Count, expected[s]) << s;
    EXPECT_STREQ(VoiceSounds::s_AI[3].m_Names[1], "Y.WAV");
    EXPECT_EQ(VoiceSounds::s_Conscript[0].m_Count, 8);
    EXPECT_EQ(VoiceSounds::s_Conscript[1].m_Count, 0);
    EXPECT_EQ(VoiceSounds::s_Conscript[2].m_Count, 1);
    EXPECT_EQ(WeaponSounds::s_pGuns[0].m_Variations, 3);
    EXPECT_GE(engine.GetCore().ConsoleLines().size(), lines + 4);
    sndsys::AdvanceClock(10000);
    for (int32_t set = 0; set < 4; ++set) {
        sndsys::AdvanceClock(6000);
        KnSound_PlayAISound(set);
    }
    KnSound_PlayGunSound(0, -1, nullptr, true);  // no fire file: nothing
    EXPECT_EQ(TakenSlots(), 0);
    // A wrong version reads nothing more.
    folder.Write("kestrane/attributes/equipsounds.txt", "VERSION 2.0\nKN_EquipSounds\n");
    KnSound_LoadEquipSounds(18);
    EXPECT_EQ(engine.GetCore().ConsoleLines().back(),
              "ERROR: EquipSound.txt is the wrong version for this code build! Please get the latest.");
}

// A section short of a key (a gun with no silencer sound, a variation count
// above the fire sounds given, an item with fewer use sounds) loses at most
// the rest of its own values: the next row still reads its own section.
TEST_F(SoundSetsTest, AKeyMissingFromASectionLeavesTheNextRowsInPlace) {
    const auto gun = [](int variations, int fireSounds, const char* silencer, const char* volume) {
        std::string text = "KN_GunSounds\n{\n\tVariations " + std::to_string(variations) + "\n";
        for (int v = 0; v < fireSounds; ++v)
            text += "\tFireSound \"f" + std::to_string(v) + ".wav\"\n\tVolumeScale 1.0\n\tInnerDistance 2.0\n"
                    "\tOuterDistance 200.0\n\tLowerPitch 1.0\n\tUpperPitch 1.0\n";
        for (const char* key : {"ClipIn", "ClipIn2", "ClipOut", "BarrelSlideIn", "BarrelSlideOut", "SwitchOn",
                                "SwitchOff", "DryFire", "HammerPull", "BarrelInOut"})
            text += std::string("\t") + key + " \"clip.wav\"\n";
        if (silencer) text += std::string("\tSilencer \"") + silencer + "\"\n";
        return text + "\tVolumeScale " + volume + "\n\tInnerDistance 1.0\n\tOuterDistance 20.0\n}\n";
    };
    folder.Write("kestrane/attributes/gunsounds.txt", "VERSION 1.0\n" + gun(1, 1, nullptr, "0.5") +
                                                          gun(2, 1, "s1.wav", "0.25") + gun(1, 1, "s2.wav", "1.0"));
    KnSound_LoadGunSounds(3);
    const GunSoundRecord* guns = WeaponSounds::s_pGuns;
    ASSERT_NE(guns, nullptr);
    ASSERT_NE(guns[0].m_pHandling[0], nullptr);
    EXPECT_STREQ(guns[0].m_pHandling[0]->m_Name, "CLIP.WAV");
    EXPECT_EQ(guns[0].m_pHandling[10], nullptr);  // no silencer line
    EXPECT_NE(guns[1].m_Fire[0].m_pName, nullptr);
    EXPECT_EQ(guns[1].m_Fire[1].m_pName, nullptr);  // one fire sound of two
    ASSERT_NE(guns[2].m_pHandling[10], nullptr);
    EXPECT_STREQ(guns[2].m_pHandling[10]->m_Name, "S2.WAV");
    EXPECT_EQ(guns[2].m_Volume, 127);
    EXPECT_EQ(guns[2].m_Fire[0].m_Outer, 200.0f * 78.74f);

    // A value missing at a section's end reads 0, not the next row's first number.
    std::string cutGun = gun(1, 1, "s0.wav", "0.5");
    cutGun.replace(cutGun.find("OuterDistance 20.0"), std::string("OuterDistance 20.0").size(), "OuterDistance");
    folder.Write("kestrane/attributes/gunsounds.txt", "VERSION 1.0\n" + cutGun + gun(2, 2, "s1.wav", "0.25"));
    KnSound_LoadGunSounds(2);
    guns = WeaponSounds::s_pGuns;
    ASSERT_NE(guns, nullptr);
    EXPECT_EQ(guns[0].m_Outer, 0.0f);
    EXPECT_EQ(guns[1].m_Variations, 2);
    ASSERT_NE(guns[1].m_pHandling[10], nullptr);
    EXPECT_STREQ(guns[1].m_pHandling[10]->m_Name, "S1.WAV");

    const auto item = [](int sounds, const char* volume) {
        std::string text = "KN_EquipSounds\n{\n";
        for (int k = 0; k < sounds; ++k) text += "\tGeneric" + std::to_string(k + 1) + " \"g.wav\"\n";
        return text + "\tVolumeScale " + volume + "\n\tInnerDistance 1.0\n\tOuterDistance 30.0\n}\n";
    };
    folder.Write("kestrane/attributes/equipsounds.txt", "VERSION 1.0\n" + item(2, "0.5") + item(6, "1.0"));
    KnSound_LoadEquipSounds(2);
    const EquipSoundRecord* items = WeaponSounds::s_pEquipment;
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0].m_pNames[2], nullptr);
    EXPECT_EQ(items[1].m_Volume, 127);
    EXPECT_EQ(items[1].m_Outer, 30.0f * 78.74f);
    for (SoundName* name : items[1].m_pNames) EXPECT_NE(name, nullptr);
}

// A variation count above the fire sounds a section gives keeps those given:
// every shot is heard, none picks a variation without a file.
TEST_F(SoundSetsTest, AVariationCountAboveItsFireSoundsKeepsEveryShotAudible) {
    std::string fires;
    for (const char* pitch : {"1.0", "0.9"})
        fires += std::string("\tFireSound \"sounds\\weapons\\fire.wav\"\n\tVolumeScale 1.0\n\tInnerDistance 2.0\n"
                             "\tOuterDistance 200.0\n\tLowerPitch ") +
                 pitch + "\n\tUpperPitch 1.0\n";
    folder.Write("kestrane/attributes/gunsounds.txt", "VERSION 1.0\nKN_GunSounds\n{\n\tVariations 3\n" + fires + "}\n");
    KnSound_LoadGunSounds(1);
    EXPECT_EQ(WeaponSounds::s_pGuns[0].m_Variations, 2);
    for (int shot = 0; shot < 24; ++shot) {
        FreeSlots();
        KnSound_PlayGunSound(0, -1, nullptr, true);
        ASSERT_EQ(TakenSlots(), 1) << shot;
    }
}

// A fire sound whose section gives no pitch, or a pitch key without its
// value, plays at the file's own pitch rather than at 0.
TEST_F(SoundSetsTest, AFireSoundWithoutItsPitchesPlaysAtItsOwnPitch) {
    for (const char* pitches : {"", "\tLowerPitch\n", "\tLowerPitch 1.0\n\tUpperPitch\n"}) {
        SCOPED_TRACE(pitches);
        folder.Write("kestrane/attributes/gunsounds.txt",
                     std::string("VERSION 1.0\nKN_GunSounds\n{\n\tVariations 1\n"
                                 "\tFireSound \"sounds\\weapons\\fire.wav\"\n\tVolumeScale 1.0\n"
                                 "\tInnerDistance 2.0\n\tOuterDistance 200.0\n") +
                         pitches + "}\n");
        KnSound_LoadGunSounds(1);
        const GunSoundRecord::Fire& fire = WeaponSounds::s_pGuns[0].m_Fire[0];
        EXPECT_FALSE(fire.m_RandomPitch);
        EXPECT_EQ(fire.m_LowerPitch, 1.0f);
        EXPECT_EQ(fire.m_UpperPitch, 1.0f);
        FreeSlots();
        KnSound_PlayGunSound(0, -1, nullptr, true);
        Flush();
        const auto playing = Playing(true);
        ASSERT_EQ(playing.size(), 1u);
        const sndsys::SampleView& shot = playing[0];
        SndWavInfo info;
        ASSERT_EQ(AIL_WAV_info(shot.image, &info), 1);
        EXPECT_EQ(shot.rate, static_cast<int32_t>(info.rate));
    }
}

TEST_F(SoundSetsTest, ShellCasingsPlayTheRowsShellSetAndGrenadesKeepTheirOwn) {
    // The surface rows hand over footstep, impact, grenade, shell (sets, volumes, counts).
    struct Case {
        int32_t surface;
        const char* shell;
        int32_t shellCount;
        const char* grenade;
        int32_t grenadeCount;
    };
    for (const Case& c : {Case{0, "gen", 2, "generic_hard", 2}, Case{20, "waterwet", 2, "Shell_WaterHit", 4},
                          Case{14, "sanddry", 2, "Shell_Sand", 2}}) {
        SCOPED_TRACE(c.surface);
        const SurfaceSoundRecord* record = SurfaceSounds::Get(c.surface);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->m_Kinds[SURF_SHELL].m_Base, c.shell);
        EXPECT_EQ(record->m_Kinds[SURF_SHELL].m_Count, c.shellCount);
        EXPECT_STREQ(record->m_Kinds[SURF_GRENADE].m_Base, c.grenade);
        EXPECT_EQ(record->m_Kinds[SURF_GRENADE].m_Count, c.grenadeCount);
    }
    // A casing landing on "Generic" plays one of the sample folder's shell files.
    const Vector3 at(50, 0, 0);
    KnSound_PlayShellSound(0, at);
    ASSERT_EQ(TakenSlots(), 1);
    const void* image = g_pSoundManager->m_Samples3D[0].m_pFile;
    ASSERT_NE(image, nullptr);
    const char* shellFolder = "kestrane\\sounds\\surface\\shell\\";
    const void* first = SoundFileCache::Load(shellFolder, "gen01.wav");
    const void* second = SoundFileCache::Load(shellFolder, "gen02.wav");
    EXPECT_TRUE(image == first || image == second);
    SoundFileCache::Release(first);
    SoundFileCache::Release(second);
    EXPECT_EQ(g_pSoundManager->m_Samples3D[0].m_MaxDistance, 800.0f);
}

TEST_F(SoundSetsTest, EnteringAWorldLoadsTheSoundsOfItsSurfaceKinds) {
    std::vector<uint32_t> kinds(250, 61);  // more than the 200 asked for
    kinds[0] = 0;
    kinds[1] = 100000;  // no such surface
    engine.SetWorldSurfaceTypes(kinds);
    KnSound_OnEnterWorld();
    const SurfaceSoundRecord* generic = SurfaceSounds::Get(0);
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < generic->m_Kinds[k].m_Count; ++v) EXPECT_NE(generic->m_Kinds[k].m_pFiles[v], nullptr) << k << v;
    KnSound_ClearWorld();
    EXPECT_EQ(generic->m_Kinds[SURF_IMPACT].m_pFiles[0], nullptr);
}

TEST_F(SoundSetsTest, ImpactsFollowTheirRateLimit) {
    const Vector3 at(50, 0, 0);
    const struct {
        uint32_t after;
        int taken;
    } steps[] = {{0, 1}, {10, 1}, {11, 2}};  // 10 ms after the first: refused; 21 ms after it: plays
    for (const auto& step : steps) {
        sndsys::AdvanceClock(step.after);
        KnSound_PlayImpactSound(at, 0, 0);
        EXPECT_EQ(TakenSlots(), step.taken) << step.after;
    }
    KnSound_PlayImpactSound(at, 4, 0);  // game sound 3
    KnSound_PlayImpactSound(at, 7, 0);  // no such kind
    EXPECT_EQ(TakenSlots(), 3);
}

// A hit or casing on a silent surface ("No Effect": volumes 0) plays nothing
// and does not hold back the audible one of the same burst.
TEST_F(SoundSetsTest, ASilentSurfaceLeavesTheRateLimitToTheOthers) {
    const Vector3 at(50, 0, 0);
    constexpr int32_t kSilent = 52, kGeneric = 0;
    ASSERT_EQ(SurfaceSounds::Get(kSilent)->m_Kinds[SURF_IMPACT].m_Volume, 0);
    const struct {
        const char* what;
        void (*play)(const Vector3& at, int32_t surface);
    } kinds[] = {
        {"impact", [](const Vector3& at, int32_t surface) { KnSound_PlayImpactSound(at, 0, surface); }},
        {"shell", [](const Vector3& at, int32_t surface) { KnSound_PlayShellSound(surface, at); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        sndsys::AdvanceClock(1000);
        FreeSlots();
        kind.play(at, kSilent);
        EXPECT_EQ(TakenSlots(), 0);
        sndsys::AdvanceClock(5);
        kind.play(at, kGeneric);
        EXPECT_EQ(TakenSlots(), 1);
    }
}

TEST_F(SoundSetsTest, EnvironmentsFadeAndHandTheReverbBack) {
    KnSound_SetEAX(true);
    const int32_t env = KnSound_AddSoundEnv(3, 0.5f, "sounds\\game\\loop500.wav", nullptr, 1.0f, 1.0f, 0.2f);
    ASSERT_EQ(env, 1);
    for (int frame = 0; frame < 76; ++frame) {  // 5 s inside, reported every frame
        KnSound_EnterSoundEnv(env);
        Tick(66);
    }
    EXPECT_EQ(CurrentReverbEnv(), 1);
    EXPECT_EQ(g_pSoundManager->m_RoomType, 3);
    const SoundEnvAmbience* record = SoundEnv(env);
    EXPECT_EQ(record->m_Fade, 1.0f);
    ASSERT_NE(record->m_pAmbient, nullptr);
    EXPECT_EQ(ViewOf(record->m_pAmbient->m_hSample).volume, 127);
    // Outside: environment 0 is reported every frame and takes the reverb at once.
    int framesToFade = 0;
    while (SoundEnv(env)->m_State != 0 && framesToFade < 100) {
        KnSound_EnterSoundEnv(0);
        Tick(66);
        ++framesToFade;
    }
    EXPECT_EQ(CurrentReverbEnv(), 0);
    EXPECT_EQ(g_pSoundManager->m_RoomType, 0);
    EXPECT_GE(framesToFade, 22);  // 500 ms without a report, then a 1 s fade
    EXPECT_LE(framesToFade, 25);
    EXPECT_EQ(SoundEnv(env)->m_pAmbient, nullptr);
    // Indices outside the table are ignored; the 97th environment is refused.
    KnSound_EnterSoundEnv(-1);
    KnSound_EnterSoundEnv(96);
    while (SoundEnvCount() < kSoundEnvCount) KnSound_AddSoundEnv(0, 0, nullptr, nullptr, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(KnSound_AddSoundEnv(0, 0, nullptr, nullptr, 1.0f, 1.0f, 0.0f), -1);
}

// A world's ambience volume outside 0-1 (a percentage written as one) plays
// its loop at full volume or silent, never past the library's 127 or below 0.
TEST_F(SoundSetsTest, AnAmbienceVolumeOutsideItsRangeStaysWithinTheLibrarys) {
    const struct {
        float given;
        int32_t heard;
    } cases[] = {{100.0f, 127}, {1.5f, 127}, {-2.0f, 0}};
    for (const auto& c : cases) {
        const int32_t env = KnSound_AddSoundEnv(0, 0.0f, "sounds\\game\\loop500.wav", nullptr, c.given, 0.1f, 0.0f);
        for (int frame = 0; frame < 5; ++frame) {
            KnSound_EnterSoundEnv(env);
            Tick(66);
        }
        ASSERT_NE(SoundEnv(env)->m_pAmbient, nullptr);
        EXPECT_EQ(ViewOf(SoundEnv(env)->m_pAmbient->m_hSample).volume, c.heard) << c.given;
        KnSound_ClearWorld();
    }
}

TEST_F(SoundSetsTest, CombatNoiseRaisesTheBusyLoopThenLetsItFall) {
    const int32_t env = KnSound_AddSoundEnv(0, 0.0f, "sounds\\game\\loop500.wav", "sounds\\game\\tone200.wav", 1.0f,
                                            1.0f, 0.0f);
    SetCombatNoise(true);
    const struct {
        int ticks;
        float busy;
    } checkpoints[] = {{3, 0.6f}, {5, 1.0f}, {8, 0.98f}, {18, 0.78f}, {80, 0.0f}};
    int done = 0;
    for (const auto& c : checkpoints) {
        for (; done < c.ticks; ++done) {
            KnSound_EnterSoundEnv(env);
            Tick(100);
        }
        EXPECT_NEAR(SoundEnv(env)->m_Busy, c.busy, 1e-4f) << c.ticks;
    }
    EXPECT_EQ(CombatNoiseTimer(), -1);
}

TEST_F(SoundSetsTest, AVehicleBehindAWallIsMuffledOverASecond) {
    ObjectCreateRecord record;
    record.m_Pos = Vector3(500, 0, 0);
    ObjectHandle truck = engine.CreateObject(&record);
    ASSERT_NE(truck, nullptr);
    AddWall(250.0f);
    const int32_t key = KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 2000.0f, false, true);
    KnSound_AttachVehicleSound(key, truck, Vector3());
    VehicleSound* vehicle = FindVehicleSoundByKey(key);
    ASSERT_NE(vehicle, nullptr);
    for (int i = 0; i < 10; ++i) Tick(100);
    EXPECT_TRUE(vehicle->m_Blocked);
    EXPECT_NEAR(vehicle->m_Occlusion, 1.0f, 1e-5f);
    ASSERT_NE(vehicle->m_pLoop->m_pSample, nullptr);
    const sndsys::SampleView view = ViewOf(vehicle->m_pLoop->m_pSample->m_hSample);
    EXPECT_EQ(view.volume, 47);
    EXPECT_EQ(view.occlusion, 0.75f);
    EXPECT_EQ(view.status, SND_STATUS_PLAYING);
    // Riding it: the listener follows and no ray is tested; the override then ends.
    KnSound_SetListenerVehicle(truck);
    KnSound_StopVehicleSound(truck);
    EXPECT_EQ(FindVehicleSoundByObject(truck), nullptr);
    KnSound_SetVehicleSoundSilenced(1000, true);
    KnSound_ClearWorld();
    EXPECT_EQ(FindVehicleSoundByKey(key), nullptr);
}

// A server may bind two vehicle sounds to one object: its removal silences
// both, and neither keeps the handle of the object that is gone.
TEST_F(SoundSetsTest, RemovingAnObjectStopsEveryVehicleSoundBoundToIt) {
    ObjectCreateRecord record;
    record.m_Pos = Vector3(100, 0, 0);
    ObjectHandle truck = engine.CreateObject(&record);
    ASSERT_NE(truck, nullptr);
    const int32_t engineKey = KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 2000.0f, false, true);
    const int32_t hornKey = KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 2000.0f, false, true);
    KnSound_AttachVehicleSound(engineKey, truck, Vector3());
    KnSound_AttachVehicleSound(hornKey, truck, Vector3());
    for (int i = 0; i < 3; ++i) Tick(100);
    EXPECT_EQ(Playing(true).size(), 2u);
    KnSound_StopVehicleSound(truck);
    Flush();
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(FindVehicleSoundByObject(truck), nullptr);
    for (int32_t key : {engineKey, hornKey}) EXPECT_FALSE(FindVehicleSoundByKey(key)->m_Attached) << key;
    KnSound_ClearWorld();
}

// A vehicle hidden from the start sounds as one hidden later: its engine loop
// plays nothing and holds no slot until the server shows it.
TEST_F(SoundSetsTest, AHiddenVehicleIsSilentUntilShown) {
    ObjectCreateRecord record;
    record.m_Pos = Vector3(100, 0, 0);
    ObjectHandle truck = engine.CreateObject(&record);
    ASSERT_NE(truck, nullptr);
    const int32_t key = KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 2000.0f, false, false);
    Flush();
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(TakenSlots(), 0);
    KnSound_AttachVehicleSound(key, truck, Vector3());
    for (int i = 0; i < 3; ++i) Tick(100);
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(TakenSlots(), 0);
    KnSound_SetVehicleSoundSilenced(key, false);
    for (int i = 0; i < 3; ++i) Tick(100);
    EXPECT_EQ(Playing(true).size(), 1u);
    KnSound_SetVehicleSoundSilenced(key, true);
    Flush();
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(TakenSlots(), 0);
}

// Delays beyond what the millisecond count holds (some 24 days) are held at
// its top rather than read as no delay, and a negative one counts as none: a
// speaker meant to wait near for ever never plays at each frame.
TEST_F(SoundSetsTest, HugeOrNegativeSpeakerDelaysStayInRange) {
    const Vector3 at(100, 0, 0);
    const struct {
        float minDelay, maxDelay;
        int32_t low, high;  // the countdown drawn, ms
    } cases[] = {
        {3e6f, 3e6f, 2147483000, 2147483647},
        {1e30f, 1e30f, 2147483000, 2147483647},
        {1.0f, 3e6f, 1000, 2147483647},
        {-3e6f, 3e6f, 0, 2147483647},
        {-2e6f, 2e6f, 0, 2147483647},
        {-3e6f, 2.0f, 0, 1999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minDelay << " to " << c.maxDelay);
        ClearSpeakers();
        const int32_t speaker = KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 10.0f, 1000.0f, true,
                                                   c.minDelay, c.maxDelay, false);
        ASSERT_EQ(speaker, 0);
        SpeakerSound* emitter = Speaker(speaker);
        ASSERT_EQ(emitter->m_Mode, SPEAKER_PERIODIC);
        for (int draw = 0; draw < 20; ++draw) {
            KnSound_SetSpeakerState(speaker, false);
            KnSound_StartSpeaker(speaker);
            EXPECT_GE(emitter->m_Countdown, c.low);
            EXPECT_LE(emitter->m_Countdown, c.high);
        }
    }
    ClearSpeakers();
}

TEST_F(SoundSetsTest, APeriodicSpeakerRetriggersWithinItsDelays) {
    const Vector3 at(100, 0, 0);
    const int32_t speaker = KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 10.0f, 1000.0f, true, 2.0f, 5.0f,
                                               false);
    ASSERT_EQ(speaker, 0);
    SpeakerSound* emitter = Speaker(speaker);
    EXPECT_EQ(emitter->m_Mode, SPEAKER_PERIODIC);
    for (int draw = 0; draw < 30; ++draw) {
        KnSound_SetSpeakerState(speaker, false);
        KnSound_StartSpeaker(speaker);
        EXPECT_GE(emitter->m_Countdown, 2000);
        EXPECT_LE(emitter->m_Countdown, 4999);
    }
    const int32_t countdown = emitter->m_Countdown;
    int waited = 0;
    while (TakenSlots() == 0 && waited < 6000) {
        Tick(66);
        waited += 66;
    }
    EXPECT_GE(waited, countdown);
    EXPECT_LT(waited, countdown + 66 + 1);
    // 80 speakers at most; the 81st is refused and reported, and no index beyond the count acts.
    while (SpeakerCount() < kMaxSpeakers) KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 1, 100, false, 0, 0, false);
    engine.GetCore().ClearErrors();
    EXPECT_EQ(KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 1, 100, false, 0, 0, false), -1);
    ASSERT_EQ(engine.GetCore().Errors().size(), 1u);
    EXPECT_EQ(engine.GetCore().Errors()[0].text, "Maximum number of sound ambiences exceeded\n");
    for (int32_t index : {-1, 80, 255}) {
        KnSound_StartSpeaker(index);
        KnSound_SetSpeakerState(index, true);
        KnSound_TriggerSpeaker(index);
        KnSound_TriggerSpeakerWithSound(index, nullptr);
    }
}

// Speakers are read before a world loads, while its sounds are off: each
// plays at its own volume by the 3-D level once the world is entered, an
// overridable one too (before, it ignored the 3-D level).
TEST_F(SoundSetsTest, SpeakersReadBeforeLoadingPlayAtTheirVolume) {
    struct Case {
        const char* what;
        bool repeat;
        float minDelay, maxDelay;
        int32_t mode;
        bool overridable = false;
    };
    const Case cases[] = {{"periodic", true, 2.0f, 5.0f, SPEAKER_PERIODIC},
                          {"one-shot", false, 0.0f, 0.0f, SPEAKER_ONE_SHOT},
                          {"overridable", false, 0.0f, 0.0f, SPEAKER_OVERRIDABLE, true}};
    const Vector3 at(100, 0, 0);
    KnSound_SetWorldSoundsEnabled(false);
    for (const Case& c : cases)
        KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 10.0f, 1000.0f, c.repeat, c.minDelay, c.maxDelay,
                           c.overridable);
    KnSound_OnEnterWorld();
    KnSound_SetVolume(VOL_3D, 50);  // 63
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_EQ(Speaker(i)->m_Mode, cases[i].mode);
        FreeSlots();
        KnSound_TriggerSpeaker(i);
        Flush();
        ASSERT_EQ(Playing(true).size(), 1u);
        EXPECT_EQ(Playing(true)[0].volume, 100 * 63 / 127);
    }
}

// A looping speaker, read while the loading world's sounds are off, plays at
// its own volume by the 3-D level once in range, also after being switched
// off and on, and follows the 3-D level when it changes.
TEST_F(SoundSetsTest, ALoopingSpeakerPlaysAtItsVolumeByTheThreeDimensionalLevel) {
    const Vector3 at(100, 0, 0);
    KnSound_SetWorldSoundsEnabled(false);
    const int32_t speaker =
        KnSound_AddSpeaker("sounds\\game\\loop500.wav", at, 40, 10.0f, 1000.0f, true, 0.0f, 0.0f, false);
    ASSERT_EQ(Speaker(speaker)->m_Mode, SPEAKER_LOOP);
    KnSound_StartSpeaker(speaker);
    KnSound_OnEnterWorld();
    KnSound_SetVolume(VOL_3D, 50);  // 63
    const struct {
        const char* what;
        void (*act)(int32_t speaker);
        int32_t volume;
    } steps[] = {
        {"started", [](int32_t) {}, 40 * 63 / 127},
        {"off and on", [](int32_t s) { KnSound_SetSpeakerState(s, false); KnSound_SetSpeakerState(s, true); }, 40 * 63 / 127},
        {"3-D level 0", [](int32_t) { KnSound_SetVolume(VOL_3D, 0); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(speaker);
        for (int i = 0; i < 3; ++i) Tick(100);
        ASSERT_EQ(Playing(true).size(), 1u);
        EXPECT_EQ(Playing(true)[0].volume, step.volume);
    }
}

// A trigger naming a sound keeps every file still playing: the speaker's
// earlier line plays on from a file the cache still holds.
TEST_F(SoundSetsTest, ATriggeredLineKeepsTheFilesStillPlaying) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{"another line", "sounds\\line1.wav", "sounds\\line2.wav"},
                          {"the same line", "sounds\\line1.wav", "sounds\\line1.wav"}};
    WriteWav("kestrane/sounds/line1.wav", 22050, 400);
    WriteWav("kestrane/sounds/line2.wav", 22050, 600);
    const Vector3 at(100, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KnSound_ClearWorld();
        const int32_t speaker =
            KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 10.0f, 1000.0f, false, 0.0f, 0.0f, false);
        for (const char* name : {c.first, c.second}) {
            const StringHandle text = engine.CreateHString(name);
            KnSound_TriggerSpeakerWithSound(speaker, text);
            engine.FreeHString(text);
            Flush();
        }
        ASSERT_EQ(Playing(true).size(), 2u);
        for (const sndsys::SampleView& view : Playing(true)) EXPECT_GT(SoundFileCache::References(view.image), 0);
        KnSound_ClearWorld();
        EXPECT_TRUE(Playing(true).empty());
    }
}

// The files the server's triggers name are kept until the world is left: one
// naming ever new files (here one file under ever other spellings) holds a
// bounded number of them, and the names already kept still play.
TEST_F(SoundSetsTest, TriggeredFileNamesStayBoundedWithinAWorld) {
    WriteWav("kestrane/sounds/line1.wav", 22050, 50);
    KnSound_ClearWorld();
    const int32_t held = SoundFileCache::Count();
    const int32_t speaker =
        KnSound_AddSpeaker("sounds\\game\\tone100.wav", Vector3(100, 0, 0), 100, 10.0f, 1000.0f, false, 0.0f, 0.0f,
                           false);
    const auto trigger = [&](const std::string& name) {
        const StringHandle text = engine.CreateHString(name.c_str());
        KnSound_TriggerSpeakerWithSound(speaker, text);
        engine.FreeHString(text);
        Flush();
        FreeSlots();
    };
    // Bit b of i puts "." or nothing in the b-th folder step: 1000 spellings of one file.
    const auto spelling = [](int i) {
        std::string name = "sounds\\";
        for (int bit = 0; bit < 10; ++bit) name += (i >> bit & 1) ? ".\\" : "\\";
        return name + "line1.wav";
    };
    for (int i = 0; i < 1000; ++i) trigger(spelling(i));
    EXPECT_LE(SoundFileCache::Count() - held, 300);
    ASSERT_TRUE(Playing(true).empty());
    const StringHandle text = engine.CreateHString(spelling(1).c_str());
    KnSound_TriggerSpeakerWithSound(speaker, text);
    engine.FreeHString(text);
    Flush();
    EXPECT_EQ(Playing(true).size(), 1u);
    KnSound_ClearWorld();
    EXPECT_EQ(SoundFileCache::Count(), held);
}


// Leaving a world gives all its speakers back to the pool, the overridable
// ones too: map after map reuses the same emitters instead of growing the
// pool (and the walk of every update) by the speakers of each world played.
TEST_F(SoundSetsTest, LeavingAWorldGivesEverySpeakerBack) {
    std::set<const SpeakerSound*> emitters;
    for (int world = 0; world < 30; ++world) {
        SCOPED_TRACE(world);
        const int32_t loop =
            KnSound_AddSpeaker("sounds\\game\\loop500.wav", Vector3(50, 0, 0), 100, 10.0f, 1000.0f, true, 0, 0, false);
        const int32_t line =
            KnSound_AddSpeaker("sounds\\game\\tone100.wav", Vector3(60, 0, 0), 100, 10.0f, 1000.0f, false, 0, 0, true);
        ASSERT_EQ(Speaker(line)->m_Mode, SPEAKER_OVERRIDABLE);
        KnSound_StartSpeaker(loop);
        KnSound_TriggerSpeaker(line);
        Flush();
        SpeakerSound* taken[] = {Speaker(loop), Speaker(line)};
        KnSound_ClearWorld();
        for (SpeakerSound* emitter : taken) {
            EXPECT_FALSE(emitter->m_InUse);
            EXPECT_EQ(emitter->m_pLoop, nullptr);
            emitters.insert(emitter);
        }
    }
    EXPECT_LE(emitters.size(), 4u);
}
// A loop whose file is missing plays nothing and holds no 3-D slot: near the
// listener it would outrank and keep out the sounds that do play.
TEST_F(SoundSetsTest, LoopsWithoutAFileHoldNoSlot) {
    ObjectCreateRecord record;
    record.m_Pos = Vector3(100, 0, 0);
    ObjectHandle truck = engine.CreateObject(&record);
    ASSERT_NE(truck, nullptr);
    const Vector3 at(100, 0, 0);
    const struct {
        const char* what;
        void (*start)(const char* file, ObjectHandle truck, const Vector3& at);
    } kinds[] = {
        {"repeating speaker",
         [](const char* file, ObjectHandle, const Vector3& at) {
             KnSound_StartSpeaker(KnSound_AddSpeaker(file, at, 100, 10.0f, 1000.0f, true, 0.0f, 0.0f, false));
         }},
        {"object loop", [](const char* file, ObjectHandle, const Vector3& at) { KnSound_SetObjectLoopSound(7, true, at, file); }},
        {"vehicle",
         [](const char* file, ObjectHandle truck, const Vector3&) {
             KnSound_AttachVehicleSound(KnSound_AddVehicleSound(file, 2000.0f, false, true), truck, Vector3());
         }},
        {"overridable speaker",
         [](const char* file, ObjectHandle, const Vector3& at) {
             KnSound_TriggerSpeaker(KnSound_AddSpeaker(file, at, 100, 10.0f, 1000.0f, false, 0.0f, 0.0f, true));
         }},
    };
    for (const auto& kind : kinds) {
        for (const char* file : {"sounds\\game\\loop500.wav", "sounds\\game\\none.wav", ""}) {
            SCOPED_TRACE(testing::Message() << kind.what << " of \"" << file << "\"");
            KnSound_ClearWorld();
            KnSound_OnEnterWorld();
            kind.start(file, truck, at);
            for (int i = 0; i < 3; ++i) Tick(100);
            EXPECT_EQ(TakenSlots(), file[0] && std::string(file).find("none") == std::string::npos ? 1 : 0);
        }
    }
}

// A speaker's line that has ended gives its slot back; near the listener it
// would otherwise keep the slot at a priority few sounds can take.
TEST_F(SoundSetsTest, AnEndedSpeakerLineGivesItsSlotBack) {
    const Vector3 at(50, 0, 0);
    const int32_t speaker =
        KnSound_AddSpeaker("sounds\\game\\tone100.wav", at, 100, 10.0f, 1000.0f, false, 0.0f, 0.0f, true);
    KnSound_TriggerSpeaker(speaker);
    Flush();
    ASSERT_EQ(Playing(true).size(), 1u);
    EXPECT_EQ(TakenSlots(), 1);
    for (int i = 0; i < 4; ++i) Tick(100);
    EXPECT_TRUE(Playing(true).empty());
    EXPECT_EQ(TakenSlots(), 0);
    // Triggered again, it plays again.
    KnSound_TriggerSpeaker(speaker);
    Flush();
    EXPECT_EQ(Playing(true).size(), 1u);
}

TEST_F(SoundSetsTest, OcclusionFollowsTheSlopeAndDistance) {
    engine.GetCore().AddSlab(Vector3(0, 100, 0), Vector3(0, -1, 0), 8.0f, 0);  // a roof
    AddWall(250.0f);
    const struct {
        Vector3 point;
        int32_t volume;
        float obstruction;
    } cases[] = {
        {Vector3(0, 500, 0), 30, 0.96f},                                    // straight above: b = 1
        {Vector3(300, 0, 400), 88, 0.75f + 0.21f * 0.0625f},                // flat, 500 away
        {Vector3(-300, 0, 0), 90, 0.0f},                                    // clear
    };
    for (const auto& c : cases) {
        int32_t volume = 90;
        float obstruction = 0.0f;
        if (c.point.x > 0) volume = 100;
        ComputeSoundOcclusion(c.point, &volume, &obstruction);
        EXPECT_EQ(volume, c.volume);
        EXPECT_NEAR(obstruction, c.obstruction, 1e-5f);
    }
    // Below the roof and before the wall: clear.
    EXPECT_FALSE(IsSoundPathBlocked(Vector3(100, 50, 0), 1, false));
}

TEST_F(SoundSetsTest, CachedFilesAreSharedCountedAndRefused) {
    KnSound_Term();  // an empty cache
    ASSERT_EQ(SoundFileCache::Count(), 0);
    const void* a = SoundFileCache::Load("kestrane\\", "sounds\\game\\tone100.wav");
    const void* b = SoundFileCache::Load("KESTRANE\\", "Sounds\\Game\\TONE100.wav");
    // Either separator names the same file: one image, not a second copy.
    const void* c = SoundFileCache::Load("kestrane\\", "sounds/game/tone100.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(SoundFileCache::Count(), 1);
    EXPECT_EQ(SoundFileCache::References(a), 3);
    SoundFileCache::Release(c);
    SoundFileCache::Release(a);
    EXPECT_EQ(SoundFileCache::Count(), 1);
    SoundFileCache::Release(reinterpret_cast<const void*>(&a));  // not the cache's
    SoundFileCache::Release(a);
    EXPECT_EQ(SoundFileCache::Count(), 0);
    EXPECT_EQ(sndsys::LiveImageCount(), 0);
    // A missing file is reported with the cache's own source location.
    engine.GetCore().ClearErrors();
    EXPECT_EQ(SoundFileCache::Load("kestrane\\", "sounds\\none.wav"), nullptr);
    ASSERT_EQ(engine.GetCore().Errors().size(), 1u);
    const auto& missing = engine.GetCore().Errors()[0];
    EXPECT_EQ(missing.file + ":" + std::to_string(missing.line), "clientshell\\gsUtils:922");
    EXPECT_EQ(missing.text, "Sound File Not Found: kestrane\\sounds\\none.wav\n");
    const std::string longName(140, 'n');
    for (const char* refused : {"sounds\\refuse\\adpcm.wav", "sounds\\refuse\\mp3typed.wav", "sounds\\refuse\\adpcm.wav",
                                "..\\data\\x.wav", "/etc/passwd", "sounds\\none.wav", longName.c_str()}) {
        EXPECT_EQ(SoundFileCache::Load("kestrane\\", refused), nullptr) << refused;
        EXPECT_EQ(SoundFileCache::Count(), 0);
        EXPECT_EQ(sndsys::LiveImageCount(), 0);
    }
}

}  // namespace

// The listener moved from one vehicle straight to another: the first, no
// longer ridden, tracks its motion again, and nothing is ridden once the ride ends.
TEST_F(SoundSetsTest, AVehicleLeftForAnotherTracksItsMotionAgain) {
    ObjectCreateRecord record;
    record.m_Pos = Vector3(500, 0, 0);
    ObjectHandle truck = engine.CreateObject(&record);
    record.m_Pos = Vector3(800, 0, 0);
    ObjectHandle boat = engine.CreateObject(&record);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(boat, nullptr);
    const int32_t truckKey = KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 2000.0f, false, true);
    const int32_t boatKey = KnSound_AddVehicleSound("sounds\\game\\loop500.wav", 2000.0f, false, true);
    KnSound_AttachVehicleSound(truckKey, truck, Vector3());
    KnSound_AttachVehicleSound(boatKey, boat, Vector3());
    const LoopingSound* truckLoop = FindVehicleSoundByKey(truckKey)->m_pLoop;
    const LoopingSound* boatLoop = FindVehicleSoundByKey(boatKey)->m_pLoop;
    KnSound_SetListenerVehicle(truck);
    EXPECT_FALSE(truckLoop->m_TrackVelocity);
    KnSound_SetListenerVehicle(boat);
    EXPECT_EQ(RiddenVehicle(), FindVehicleSoundByKey(boatKey));
    EXPECT_TRUE(truckLoop->m_TrackVelocity);
    EXPECT_FALSE(boatLoop->m_TrackVelocity);
    KnSound_SetListenerVehicle(nullptr);  // no player riding: the override ends
    EXPECT_EQ(RiddenVehicle(), nullptr);
    EXPECT_TRUE(truckLoop->m_TrackVelocity);
    EXPECT_TRUE(boatLoop->m_TrackVelocity);
}

// Nor does it lose the gun's handling sounds and their volume, which come
// after the fire sounds: the search for one more fire sound passed them.
TEST_F(SoundSetsTest, AVariationCountAboveItsFireSoundsKeepsTheHandlingSounds) {
    std::string handling;
    for (const char* key : {"ClipIn", "ClipIn2", "ClipOut", "BarrelSlideIn", "BarrelSlideOut", "SwitchOn",
                            "SwitchOff", "DryFire", "HammerPull", "BarrelInOut", "Silencer"})
        handling += std::string("\t") + key + " \"sounds\\weapons\\" + key + ".wav\"\n";
    folder.Write("kestrane/attributes/gunsounds.txt",
                 "VERSION 1.0\nKN_GunSounds\n{\n\tVariations 3\n\tFireSound \"a.wav\"\n\tVolumeScale 1.0\n"
                 "\tInnerDistance 2.0\n\tOuterDistance 200.0\n\tLowerPitch 1.0\n\tUpperPitch 1.0\n" +
                     handling + "\tVolumeScale 0.5\n}\n");
    KnSound_LoadGunSounds(1);
    const GunSoundRecord& gun = WeaponSounds::s_pGuns[0];
    EXPECT_EQ(gun.m_Variations, 1);
    for (const SoundName* name : gun.m_pHandling) EXPECT_NE(name, nullptr);
    EXPECT_EQ(gun.m_Volume, 63);
}
