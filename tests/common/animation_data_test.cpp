/*
 * Checks how AnimationData loads its text tables, looks entries up and turns animation names into
 * model indexes. The string builders at the top compose file text, the fixture writes it below a
 * temporary directory that it makes the current one, and Load() then reads it from there. Tests
 * inspect the public tables and the captured console lines, so both the stored data and the
 * complaints are covered. Most tests start from WriteAll(), which lays down a full valid set of
 * files, and then overwrite the one file they want to spoil before loading. The last test loads
 * the project's own data files instead of written ones.
 */
#include "common/animation_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/item_ids.h"
#include "common/parse.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// The stop-on-error test depends on the loader taking the pistol file first and the equipment file
// last: a bad file between them must leave the pistol set filled and the equipment set empty.
const char* const kFamilyFiles[] = {"animpistol.txt", "animsmg.txt",    "animassault.txt", "animshotgun.txt",
                                    "animsniper.txt", "animmg.txt",     "animequip.txt"};
// GunRecord() writes entries in this order, so LookUp and LookDown come before AimUp and AimDown
// in each motion block. Both pairs are present so that a test can tell which of them ends up in
// the aim entries.
const char* const kMotionKeys[] = {"CarryAnim", "Primary", "Secondary", "PrimaryRelease", "SecondaryRelease",
                                   "Ready",     "Reload",  "TriggerGroup", "DropAnim",     "Idle1Anim",
                                   "Idle2Anim", "LookUp",  "LookDown",  "AimUp",          "AimDown"};

// The position of a name equals its BM_ value, and the count test relies on that: it names record
// n "b<n>" and expects "b0" in BM_IDLE (0) and "b42" in BM_CROUCH_JUMP (42). A new movement id has
// to be inserted at its own value here.
const char* const kBaseNames[] = {
    "BM_IDLE", "BM_WALK", "BM_WALK_STRAFE_L", "BM_WALK_STRAFE_R", "BM_RUN", "BM_RUN_STRAFE_L",
    "BM_RUN_STRAFE_R", "BM_WALK_B", "BM_WALK_B_STRAFE_L", "BM_WALK_B_STRAFE_R", "BM_RUN_B",
    "BM_RUN_B_STRAFE_L", "BM_RUN_B_STRAFE_R", "BM_STRAFE_L", "BM_STRAFE_R", "BM_STRAFE_L_RUN",
    "BM_STRAFE_R_RUN", "BM_CROUCH", "BM_CROUCH_WALK", "BM_CROUCH_WALK_STRAFE_L", "BM_CROUCH_WALK_STRAFE_R",
    "BM_CROUCH_RUN", "BM_CROUCH_RUN_STRAFE_L", "BM_CROUCH_RUN_STRAFE_R", "BM_CROUCH_WALK_B",
    "BM_CROUCH_WALK_B_STRAFE_L", "BM_CROUCH_WALK_B_STRAFE_R", "BM_CROUCH_RUN_B", "BM_CROUCH_RUN_B_STRAFE_L",
    "BM_CROUCH_RUN_B_STRAFE_R", "BM_CROUCH_STRAFE_L", "BM_CROUCH_STRAFE_R", "BM_CROUCH_STRAFE_L_RUN",
    "BM_CROUCH_STRAFE_R_RUN", "BM_LEAN_L", "BM_LEAN_R", "BM_CROUCH_LEAN_L", "BM_CROUCH_LEAN_R", "BM_JUMP",
    "BM_LAND", "BM_LAND_MOVE", "BM_JUMP_IN_AIR", "BM_CROUCH_JUMP"};

// Builds a one-line record. Id, priority and loop go in as bare words and are not checked, so a
// test can pass an unknown word such as "AP_SOMETIMES"; the animation and weight names are quoted.
std::string Entry(const std::string& key, const std::string& id, const std::string& anim,
                  const std::string& priority = "AP_MED", const std::string& loop = "TRUE",
                  const std::string& weight = "") {
    return key + " { Id " + id + " AnimName \"" + anim + "\" Priority " + priority + " Loop " + loop +
           " WeightName \"" + weight + "\" }\n";
}

// animation.txt with the given sections; counts are given as text so that
// tests can write any number.
struct AnimationFile {
    std::string version = "1.5";
    // Kept apart from the records in `base`, so a test can make the count disagree with the
    // records that follow it.
    std::string baseCount = "2";
    // The two ids are 1 and 38 while the count is 2. Both records are loaded, since the count
    // limits records rather than ids at that point, but BM_JUMP lies past the count when names are
    // resolved.
    std::string base = Entry("BaseAnim", "BM_WALK", "walk", "AP_HIGH", "TRUE", "legs") +
                       Entry("BaseAnim", "BM_JUMP", "jump", "AP_VERYHIGH", "FALSE");
    // This section and the two below carry their own count lines, so a test replaces count and
    // records together.
    std::string hostage = "NUM_KN_HOSTAGE_ANIM 1\n" + Entry("HostageAnim", "BM_RUN", "h_run", "AP_LOW");
    std::string death =
        "NUM_KN_DEATH_STAND_ANIM 1\n"
        "DeathAnimStanding { Id DZ_NECK DeathName \"d_neck\" IncapName \"i_neck\" StandName \"s_neck\" }\n"
        "NUM_KN_DEATH_CROUCH_ANIM 1\n"
        "DeathAnimCrouch { Id DZ_LEFT_FOOT DeathName \"cd_foot\" IncapName \"ci_foot\" StandName \"cs_foot\" }\n";
    // Each of the four sections uses a different slot, so a record that strays into a neighbouring
    // table shows up as a wrong or empty slot.
    std::string deploy =
        "NUM_KN_DEPLOY 1\nDeploy { Id INV_SIDEARM AnimName \"dep_pistol\" }\n"
        "NUM_KN_DEPLOY_CROUCH 1\nDeployCrouch { Id INV_KNIFE AnimName \"cdep_knife\" }\n"
        "NUM_KN_STOW 1\nStow { Id INV_PRIMARY_WEAPON AnimName \"stow_rifle\" }\n"
        "NUM_KN_STOW_CROUCH 1\nStowCrouch { Id INV_OBJECTIVE_ITEM AnimName \"cstow_obj\" }\n";
    // Eight sets give valid indexes 0 to 7, which leaves room for the records with index 2 and 5
    // from WriteAll() and makes 8 the first index outside.
    std::string itemCount = "8";

    // Joins the sections in the order the loader looks for them. Reading moves forward through the
    // file, so a section put in another place could be passed over.
    std::string Text() const {
        return "// test file\nANIMATION_VERSION " + version + "\nNUM_KN_BASE_ANIM " + baseCount + "\n" + base +
               hostage + death + deploy + "NUM_KN_ITEM_ANIM " + itemCount + "\n";
    }
};

// A gun record whose entries are named "<prefix>_<u|c>_<s|w|r>_<key>"; an
// entry key listed in `loopTrue` loops with "TRUE", the rest say "True".
std::string GunRecord(int index, const std::string& prefix, bool withRelease) {
    // Writes 2 stances x 3 motions x 15 keys, 90 entries in all. Without the two release keys it
    // is 13 keys and 78 entries.
    std::string text = "KN_Animation\n{\n  Index " + std::to_string(index) + "\n  Name \"" + prefix + " set\"\n";
    const char* stances[] = {"Upright", "Crouch"};
    const char* motions[] = {"Stationary", "Walk", "Run"};
    for (int s = 0; s < 2; ++s) {
        text += std::string("  ") + stances[s] + "\n";
        for (int m = 0; m < 3; ++m) {
            text += std::string("    ") + motions[m] + "\n";
            for (const char* key : kMotionKeys) {
                const std::string k = key;
                if (!withRelease && k.find("Release") != std::string::npos) continue;
                // Indexing the string literals picks one letter per stance and motion. With prefix
                // "p", s = 1, m = 2 and key Reload the name is "p_c_r_Reload", so a name found in
                // a table tells exactly which entry it was read from.
                const std::string name = prefix + "_" + "uc"[s] + "_" + "swr"[m] + "_" + k;
                const std::string priority = k == "Primary" ? "AP_HIGH" : "AP_LOW";
                // Three spellings are written on purpose: CarryAnim gets "TRUE", Idle1Anim gets
                // "True" and the others "FALSE". The mixed-case one shows that the loop word is
                // compared by exact case.
                const std::string loop = k == "CarryAnim" ? "TRUE" : (k == "Idle1Anim" ? "True" : "FALSE");
                text += "      " + k + " { AnimName \"" + name + "\" Priority " + priority + " Loop " + loop +
                        " WeightName \"w_" + k + "\" }\n";
            }
        }
    }
    return text + "}\n";
}

// The count is text and independent of the records, so it can be larger than the number of records
// or hold any number at all.
std::string FamilyFile(const std::string& count, const std::string& records, const std::string& version = "1.5") {
    return "ANIMATION_VERSION " + version + "\nNUM_KN_GUN_ANIM " + count + "\n" + records;
}

// Uses the same count key as animation.txt. The one count applies to each specialty's section in
// turn, so a count of 2 means two records per specialty key, not two in the file.
std::string SpecialtyFile(const std::string& count, const std::string& records, const std::string& version = "1.5") {
    return "ANIMATION_VERSION " + version + "\nNUM_KN_BASE_ANIM " + count + "\n" + records;
}

// Gives each test its own directory, engine and AnimationData. The current directory belongs to
// the whole process, so it is saved and put back around each test, and tests of this kind can't
// run in parallel threads of one process.
class AnimationDataTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        kntest::BoundEngineTest::SetUp();
        // The old directory has to be read before the change below, or TearDown() would have
        // nothing to return to.
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
    }
    void TearDown() override {
        // A test that fails halfway may leave a file open in the parser, whose state is not held
        // in the fixture; closing it here keeps it from reaching the next test.
        PARSE_CloseFile();
        // Leaves the temporary directory before m_dir is destroyed, which happens only after
        // TearDown() has returned.
        fs::current_path(m_previous);
        kntest::BoundEngineTest::TearDown();
    }

    // The loader opens its files by a path relative to the current directory, so this subdirectory
    // must match the one it uses.
    void Write(const std::string& file, const std::string& text) {
        m_dir.Write("kestrane/attributes/" + file, text);
    }
    // animation.txt, the seven family files (records only in the pistol and
    // equipment files) and AnimSpecialty.txt.
    void WriteAll(const AnimationFile& animation = AnimationFile()) {
        Write("animation.txt", animation.Text());
        // All seven files must exist even when they hold no records, because a missing one stops
        // the loading of those after it. The two lines below then overwrite the first and the last
        // with one record each.
        for (const char* file : kFamilyFiles) Write(file, FamilyFile("0", ""));
        Write("animpistol.txt", FamilyFile("1", GunRecord(2, "p", true)));
        Write("animequip.txt", FamilyFile("1", GunRecord(5, "e", true)));
        // Two records per specialty, to agree with the count of 2 written below. Commando and
        // demoman get different movement ids, so a mix-up between their tables would be seen.
        std::string specialty = Entry("CommandoBaseAnim", "BM_WALK", "c_walk") +
                                Entry("CommandoBaseAnim", "BM_RUN", "c_run") +
                                Entry("DemoManBaseAnim", "BM_LEAN_L", "d_lean") +
                                Entry("DemoManBaseAnim", "BM_IDLE", "d_idle");
        for (const char* key : {"MedicBaseAnim", "SniperBaseAnim", "ReconBaseAnim", "HeavyGunnerBaseAnim",
                                "VIPBaseAnim"}) {
            // The idle name contains the section key, which lets a test prove that each key fills
            // its own table; the walk name is the same for all five.
            specialty += Entry(key, "BM_IDLE", std::string(key) + "_idle") + Entry(key, "BM_WALK", "walk");
        }
        Write("AnimSpecialty.txt", SpecialtyFile("2", specialty));
    }
    void Load() {
        // Lines from engine setup or an earlier load are dropped first, so Printed() and the
        // checks for an empty console concern this load alone.
        core().ClearConsoleLines();
        m_data.Load();
    }
    // Matches any part of a line, so a test can give just the piece that matters. The cast is
    // there because core() is reached through a non-const object; the lines are only read.
    bool Printed(const std::string& text) const {
        const auto& lines = const_cast<AnimationDataTest*>(this)->core().ConsoleLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Indexes the table directly with no range check, so `set` must be below m_GunAnimSetCount.
    // The argument order follows the array (stance, motion, kind) and differs from the getters,
    // which take the kind before the stance and motion.
    const AnimEntry& Gun(int set, int stance, int motion, int kind) const {
        return m_data.m_pGunAnimSets[set].m_Motions[stance][motion][kind];
    }

    kntest::TempDir m_dir;
    fs::path m_previous;
    AnimationData m_data;
};

TEST_F(AnimationDataTest, ReadsEveryTableFromTheFiles) {
    WriteAll();
    Load();
    // PARSE_CloseFile() reports whether a file was still open, so false means that the loader
    // closed what it opened. The other tests use the same check.
    EXPECT_FALSE(PARSE_CloseFile()) << "every file is closed";
    EXPECT_EQ(m_data.m_BaseAnimCount, 2) << "AnimSpecialty.txt's count replaces animation.txt's";

    const AnimEntry& walk = m_data.m_BaseAnims[BM_WALK];
    EXPECT_STREQ(walk.m_AnimName, "walk");
    EXPECT_STREQ(walk.m_WeightName, "legs");
    EXPECT_EQ(walk.m_Priority, AP_HIGH);
    EXPECT_EQ(walk.m_Loop, 1);
    // Loading stores names only. The weight set and the animation index stay at -1 until
    // ResolveAnimIndexes() has looked the names up in a model.
    EXPECT_EQ(walk.m_WeightSet, -1);
    EXPECT_EQ(walk.m_AnimIndex, -1);
    EXPECT_EQ(m_data.m_BaseAnims[BM_JUMP].m_Loop, 0);
    EXPECT_STREQ(m_data.m_BaseAnims[BM_IDLE].m_AnimName, "") << "ids not listed stay empty";
    EXPECT_STREQ(m_data.m_HostageAnims[BM_RUN].m_AnimName, "h_run");
    EXPECT_EQ(m_data.m_HostageAnims[BM_RUN].m_Priority, AP_LOW);

    EXPECT_STREQ(m_data.m_DeathAnims[0][DZ_NECK].m_IncapName, "i_neck");
    EXPECT_STREQ(m_data.m_DeathAnims[1][DZ_LEFT_FOOT].m_StandName, "cs_foot");
    EXPECT_STREQ(m_data.m_DeployAnims[INV_SIDEARM].m_AnimName, "dep_pistol");
    EXPECT_STREQ(m_data.m_DeployCrouchAnims[INV_KNIFE].m_AnimName, "cdep_knife");
    EXPECT_STREQ(m_data.m_StowAnims[INV_PRIMARY_WEAPON].m_AnimName, "stow_rifle");
    EXPECT_STREQ(m_data.m_StowCrouchAnims[INV_OBJECTIVE_ITEM].m_AnimName, "cstow_obj");

    // Specialty sections by key: commando is 0, demoman 5.
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[0][BM_RUN].m_AnimName, "c_run");
    // The table number is not the position of the section in the file: medic is written third but
    // lands in table 4, and recon is written fifth but lands in table 1.
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[5][BM_LEAN_L].m_AnimName, "d_lean");
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[4][BM_IDLE].m_AnimName, "MedicBaseAnim_idle");
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[3][BM_IDLE].m_AnimName, "SniperBaseAnim_idle");
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[1][BM_IDLE].m_AnimName, "ReconBaseAnim_idle");
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[2][BM_IDLE].m_AnimName, "HeavyGunnerBaseAnim_idle");
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[6][BM_IDLE].m_AnimName, "VIPBaseAnim_idle");
    EXPECT_EQ(m_data.m_SpecialtyBaseAnims[5][BM_LEAN_L].m_WeightSet, -1);

    // Stops the test if the count is wrong, since the lines below index the sets without a range
    // check.
    ASSERT_EQ(m_data.m_GunAnimSetCount, 8);
    EXPECT_EQ(m_data.m_pGunAnimSets[2].m_Index, 2);
    EXPECT_STREQ(m_data.m_pGunAnimSets[2].m_Name, "p set");
    EXPECT_STREQ(Gun(2, 1, 2, GA_RELOAD).m_AnimName, "p_c_r_Reload");
    EXPECT_STREQ(Gun(2, 0, 1, GA_CARRY).m_WeightName, "w_CarryAnim");
    EXPECT_EQ(Gun(2, 0, 0, GA_PRIMARY).m_Priority, AP_HIGH);
    EXPECT_EQ(Gun(2, 0, 0, GA_CARRY).m_Loop, 1);
    EXPECT_EQ(Gun(2, 0, 0, GA_IDLE1).m_Loop, 0) << "\"True\" is not \"TRUE\"";
    // The aim keys overwrite the look keys.
    EXPECT_STREQ(Gun(2, 0, 0, GA_AIM_UP).m_AnimName, "p_u_s_AimUp");
    EXPECT_STREQ(Gun(2, 1, 1, GA_AIM_DOWN).m_AnimName, "p_c_w_AimDown");
    // Release keys are read only from the equipment file.
    EXPECT_STREQ(Gun(2, 0, 0, GA_PRIMARY_RELEASE).m_AnimName, "");
    EXPECT_STREQ(Gun(5, 0, 0, GA_PRIMARY_RELEASE).m_AnimName, "e_u_s_PrimaryRelease");
    EXPECT_STREQ(Gun(5, 1, 2, GA_SECONDARY_RELEASE).m_AnimName, "e_c_r_SecondaryRelease");
    EXPECT_STREQ(Gun(5, 0, 0, GA_READY).m_AnimName, "e_u_s_Ready");
    EXPECT_STREQ(Gun(3, 0, 0, GA_CARRY).m_AnimName, "") << "sets without a record stay empty";
    EXPECT_EQ(Gun(3, 0, 0, GA_CARRY).m_AnimIndex, -1);
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // line, so front() is never called on an empty list.
    EXPECT_TRUE(core().ConsoleLines().empty()) << core().ConsoleLines().front();
}

// Runs one count at a time past its limits and checks the value kept, the tables and the message.
// Each round rewrites all files and loads into a new AnimationData, so nothing carries over from
// the round before.
TEST_F(AnimationDataTest, CountsAreHeldToTheTables) {
    struct Case {
        // Selects the branch below. "NUM_KN_ITEM_ANIM" is a key inside animation.txt rather than a
        // file, and stands for the rows that change the number of gun sets.
        const char* file;  // which count
        const char* count;
        int32_t baseCount;
        int32_t setCount;
        // Null where the count is within range. In that case the console is not checked at all.
        const char* line;
    };
    // The item rows expect a base count of 2 because it comes from the specialty file that
    // WriteAll() wrote. A negative count becomes 0, while one that is too large becomes the limit:
    // 43 movements or 256 sets.
    const Case cases[] = {
        {"animation.txt", "44", 43, 8, "NUM_KN_BASE_ANIM 44 is outside 0-43; 43 used"},
        {"animation.txt", "100000", 43, 8, "NUM_KN_BASE_ANIM 100000 is outside 0-43; 43 used"},
        {"animation.txt", "-1", 0, 8, "NUM_KN_BASE_ANIM -1 is outside 0-43; 0 used"},
        {"AnimSpecialty.txt", "44", 43, 8, "AnimSpecialty.txt NUM_KN_BASE_ANIM 44"},
        {"AnimSpecialty.txt", "40", 40, 8, nullptr},
        {"NUM_KN_ITEM_ANIM", "-1", 2, 0, "NUM_KN_ITEM_ANIM -1 is outside 0-256; no gun animation sets"},
        // One set per item id at most: a larger count keeps the sets the ids reach.
        {"NUM_KN_ITEM_ANIM", "257", 2, 256, "NUM_KN_ITEM_ANIM 257 is outside 0-256; 256 used"},
        {"NUM_KN_ITEM_ANIM", "100000", 2, 256, "NUM_KN_ITEM_ANIM 100000 is outside 0-256; 256 used"},
        {"NUM_KN_ITEM_ANIM", "256", 2, 256, nullptr},
        {"NUM_KN_ITEM_ANIM", "0", 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.count);
        AnimationFile animation;
        WriteAll();
        if (std::string(c.file) == "animation.txt") {
            // 44 records: the 44th is passed over by the next section's search.
            animation.baseCount = c.count;
            animation.base.clear();
            for (int id = 0; id < 44; ++id) {
                // Record 43 reuses BM_IDLE with the name "b43". If it were read despite the limit
                // it would replace "b0", which the BM_IDLE check below would catch.
                animation.base += Entry("BaseAnim", id < 43 ? kBaseNames[id] : "BM_IDLE", "b" + std::to_string(id));
            }
            // With a valid specialty file its count would replace the one under test. Without a
            // version line the file is refused, so the count from animation.txt stays.
            Write("AnimSpecialty.txt", "missing version\n");
        } else if (std::string(c.file) == "AnimSpecialty.txt") {
            Write("AnimSpecialty.txt", SpecialtyFile(c.count, ""));
        } else {
            animation.itemCount = c.count;
        }
        Write("animation.txt", animation.Text());
        AnimationData data;
        core().ClearConsoleLines();
        data.Load();
        EXPECT_EQ(data.m_BaseAnimCount, c.baseCount);
        if (std::string(c.file) == "animation.txt") {
            // With a count of 43 the first and the last table entries are filled. With -1 held to
            // 0 no record is read and both stay empty.
            EXPECT_STREQ(data.m_BaseAnims[BM_CROUCH_JUMP].m_AnimName, c.baseCount == 43 ? "b42" : "");
            EXPECT_STREQ(data.m_BaseAnims[BM_IDLE].m_AnimName, c.baseCount == 43 ? "b0" : "");
        }
        EXPECT_EQ(data.m_GunAnimSetCount, c.setCount);
        // No array is allocated when the count is 0, so code that uses the sets must allow for a
        // null pointer.
        EXPECT_EQ(data.m_pGunAnimSets != nullptr, c.setCount > 0);
        // Index 5 exists only with six or more sets; the rows with 0 sets skip this line instead
        // of reading through a null pointer.
        if (c.setCount > 5) {
            EXPECT_STREQ(data.m_pGunAnimSets[5].m_Name, "e set") << "the family files fill the sets";
        }
        if (c.line) {
            EXPECT_TRUE(Printed(c.line));
        }
        EXPECT_FALSE(PARSE_CloseFile());
    }
}

// Puts a bad record before a good one in each section, to show that a bad one costs a message but
// does not end the section. What becomes of it differs: an unknown movement id still stores the
// record, under id 0, whereas an unknown slot drops it.
TEST_F(AnimationDataTest, BadRecordsAreSkippedWithALine) {
    AnimationFile animation;
    animation.baseCount = "2";
    animation.base = Entry("BaseAnim", "BM_FLY", "fly") + Entry("BaseAnim", "BM_RUN", "run", "AP_SOMETIMES");
    animation.death =
        "NUM_KN_DEATH_STAND_ANIM 2\n"
        "DeathAnimStanding { Id DZ_TAIL DeathName \"d_tail\" IncapName \"i\" StandName \"s\" }\n"
        "DeathAnimStanding { Id DZ_FACE DeathName \"d_face\" IncapName \"i\" StandName \"s\" }\n"
        "NUM_KN_DEATH_CROUCH_ANIM 0\n";
    animation.deploy =
        "NUM_KN_DEPLOY 2\nDeploy { Id INV_POCKET AnimName \"dep_pocket\" }\n"
        "Deploy { Id INV_KNIFE AnimName \"dep_knife\" }\n"
        "NUM_KN_DEPLOY_CROUCH 0\nNUM_KN_STOW 0\nNUM_KN_STOW_CROUCH 0\n";
    // Valid indexes are now 0 to 2, so the record with index 3 is the first one outside. The
    // equipment record from WriteAll() has index 5 and doesn't fit either.
    animation.itemCount = "3";
    WriteAll(animation);
    // The single valid record comes last, after one just past the end, one negative and one far
    // too large, so it is reached only if all three are passed over correctly.
    Write("animpistol.txt", FamilyFile("4", GunRecord(3, "x", false) + GunRecord(-1, "y", false) +
                                               GunRecord(100000, "z", false) + GunRecord(1, "p", false)));
    Load();

    EXPECT_TRUE(Printed("Couldn't find base animation id - BM_FLY"));
    EXPECT_STREQ(m_data.m_BaseAnims[BM_IDLE].m_AnimName, "fly") << "an unknown id counts as 0";
    // An unknown priority word gives the same message text as an unknown movement id, and the
    // entry gets AP_MED.
    EXPECT_TRUE(Printed("Couldn't find base animation id - AP_SOMETIMES"));
    EXPECT_EQ(m_data.m_BaseAnims[BM_RUN].m_Priority, AP_MED);

    EXPECT_TRUE(Printed("Couldn't find damage zone id - DZ_TAIL"));
    EXPECT_STREQ(m_data.m_DeathAnims[0][DZ_FACE].m_DeathName, "d_face");
    EXPECT_TRUE(Printed("Couldn't find slot id - INV_POCKET"));
    EXPECT_STREQ(m_data.m_DeployAnims[INV_KNIFE].m_AnimName, "dep_knife");
    // Goes through the whole table, because a dropped record must not turn up under any slot, not
    // even slot 0.
    for (const AnimEntry& entry : m_data.m_DeployAnims) EXPECT_STRNE(entry.m_AnimName, "dep_pocket");

    EXPECT_TRUE(Printed("animpistol.txt KN_Animation Index 3 is outside the 3 gun animation sets"));
    EXPECT_TRUE(Printed("Index -1 is outside"));
    EXPECT_TRUE(Printed("Index 100000 is outside"));
    EXPECT_STREQ(Gun(1, 1, 2, GA_AIM_DOWN).m_AnimName, "p_c_r_AimDown") << "the records after them are read";
    // The refused records must not be stored under a nearby valid index either, so sets 0 and 2
    // have to remain without a name.
    for (int set = 0; set < 3; ++set) {
        if (set != 1) {
            EXPECT_STREQ(m_data.m_pGunAnimSets[set].m_Name, "");
        }
    }
}

// A missing key reads through to the end of the file; the loop then stops
// instead of storing empty records (into entry 0) up to the count.
TEST_F(AnimationDataTest, ACountPastTheLastRecordStopsAtTheEnd) {
    WriteAll();
    // The largest 32-bit signed count. A loop that ran on to the count instead of stopping at the
    // end of the file would take far too long here, and the single real record must still be kept.
    Write("animpistol.txt", FamilyFile("2147483647", GunRecord(2, "p", false)));
    // Just one commando record stands against a count of 43, and the other six specialties have
    // none.
    Write("AnimSpecialty.txt", SpecialtyFile("43", Entry("CommandoBaseAnim", "BM_RUN", "c_run")));
    Load();
    EXPECT_TRUE(Printed("animpistol.txt ends after 1 of 2147483647 KN_Animation records"));
    EXPECT_STREQ(Gun(2, 0, 0, GA_CARRY).m_AnimName, "p_u_s_CarryAnim");
    EXPECT_STREQ(Gun(5, 0, 0, GA_CARRY).m_AnimName, "e_u_s_CarryAnim") << "the next family file is read";
    EXPECT_TRUE(Printed("AnimSpecialty.txt ends after 1 of 43 CommandoBaseAnim records"));
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[0][BM_RUN].m_AnimName, "c_run");
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[0][BM_IDLE].m_AnimName, "");
    // Entry 0 is where an empty record would land, so it must still hold AP_NONE, the priority of
    // an entry that was never written.
    EXPECT_EQ(m_data.m_SpecialtyBaseAnims[0][BM_IDLE].m_Priority, AP_NONE);
}

// A section whose count is above its records loses only what it lacks: the
// sections and tables after it are still read.
TEST_F(AnimationDataTest, ACountAboveItsRecordsKeepsTheSectionsAfterIt) {
    AnimationFile animation;
    animation.baseCount = "3";
    animation.hostage = "NUM_KN_HOSTAGE_ANIM 2\n" + Entry("HostageAnim", "BM_RUN", "h_run", "AP_LOW");
    animation.death =
        "NUM_KN_DEATH_STAND_ANIM 2\n"
        "DeathAnimStanding { Id DZ_NECK DeathName \"d_neck\" IncapName \"i_neck\" StandName \"s_neck\" }\n"
        "NUM_KN_DEATH_CROUCH_ANIM 1\n"
        "DeathAnimCrouch { Id DZ_LEFT_FOOT DeathName \"cd_foot\" IncapName \"ci_foot\" StandName \"cs_foot\" }\n";
    // The crouched records' key starts with the standing one's.
    animation.deploy.replace(animation.deploy.find("NUM_KN_DEPLOY 1"), 15, "NUM_KN_DEPLOY 2");
    WriteAll(animation);
    std::string specialty;
    for (const char* key : {"CommandoBaseAnim", "DemoManBaseAnim", "MedicBaseAnim", "SniperBaseAnim",
                            "ReconBaseAnim", "HeavyGunnerBaseAnim", "VIPBaseAnim"}) {
        // One record per specialty against a count of 2, so each of the seven sections is one
        // short and the next must still be found.
        specialty += Entry(key, "BM_WALK", std::string(key) + "_walk");
    }
    Write("AnimSpecialty.txt", SpecialtyFile("2", specialty));
    Load();

    // The wording is the same as for a real end of file, although the sections after this one are
    // still read.
    EXPECT_TRUE(Printed("animation.txt ends after 2 of 3 BaseAnim records"));
    EXPECT_STREQ(m_data.m_BaseAnims[BM_JUMP].m_AnimName, "jump");
    EXPECT_STREQ(m_data.m_HostageAnims[BM_RUN].m_AnimName, "h_run");
    EXPECT_STREQ(m_data.m_DeathAnims[0][DZ_NECK].m_DeathName, "d_neck");
    EXPECT_STREQ(m_data.m_DeathAnims[1][DZ_LEFT_FOOT].m_DeathName, "cd_foot");
    EXPECT_STREQ(m_data.m_DeployAnims[INV_SIDEARM].m_AnimName, "dep_pistol");
    EXPECT_TRUE(Printed("animation.txt ends after 1 of 2 Deploy records"));
    EXPECT_STREQ(m_data.m_DeployAnims[INV_KNIFE].m_AnimName, "") << "a crouched record is not a standing one";
    EXPECT_STREQ(m_data.m_DeployCrouchAnims[INV_KNIFE].m_AnimName, "cdep_knife");
    EXPECT_STREQ(m_data.m_StowCrouchAnims[INV_OBJECTIVE_ITEM].m_AnimName, "cstow_obj");
    // The item count is the last line of the file, so getting 8 shows that the reader made it
    // through all the short sections before it.
    ASSERT_EQ(m_data.m_GunAnimSetCount, 8);
    EXPECT_STREQ(Gun(2, 0, 0, GA_CARRY).m_AnimName, "p_u_s_CarryAnim");
    // Every specialty keeps its one record.
    for (int32_t specialtyId = 0; specialtyId < AnimationData::kSpecialtyTables; ++specialtyId) {
        EXPECT_STRNE(m_data.m_SpecialtyBaseAnims[specialtyId][BM_WALK].m_AnimName, "") << specialtyId;
    }
    EXPECT_STREQ(m_data.m_SpecialtyBaseAnims[6][BM_WALK].m_AnimName, "VIPBaseAnim_walk");
    EXPECT_FALSE(PARSE_CloseFile());
}

// A section count the reader cannot find (no such section, or passed by a
// record count that ran into the next section) reads no records there, and
// the sections after it are still read. A count key is a whole word: the
// standing count is not the start of the crouched one.
TEST_F(AnimationDataTest, AMissingSectionCountKeepsTheSectionsAfterIt) {
    struct Case {
        const char* name;
        // Must match the text made by AnimationFile character for character, line breaks included.
        // In the hostage and base rows only the count line goes and the records stay behind in the
        // file.
        const char* removed;  // taken out of the file
        const char* line;
        // The value -1 never equals a table number from 0 to 3, so those rows expect all four
        // tables to be filled.
        int lostTable;  // of the deploy and stow tables below, -1 none
    };
    const Case cases[] = {
        {"no hostage section", "NUM_KN_HOSTAGE_ANIM 1\n", "animation.txt has no NUM_KN_HOSTAGE_ANIM here", -1},
        {"no crouched deploy section", "NUM_KN_DEPLOY_CROUCH 1\nDeployCrouch { Id INV_KNIFE AnimName \"cdep_knife\" }\n",
         "animation.txt has no NUM_KN_DEPLOY_CROUCH here", 1},
        {"no standing stow section", "NUM_KN_STOW 1\nStow { Id INV_PRIMARY_WEAPON AnimName \"stow_rifle\" }\n",
         "animation.txt has no NUM_KN_STOW here", 2},
        {"no base animation count", "NUM_KN_BASE_ANIM 2\n", "animation.txt has no NUM_KN_BASE_ANIM here", -1},
    };
    // Runs parallel to the `tables` array below: entry 0 is deploy, 1 crouched deploy, 2 stow and
    // 3 crouched stow, each with the slot where its name belongs.
    const std::pair<const char*, int32_t> kept[] = {
        {"dep_pistol", INV_SIDEARM}, {"cdep_knife", INV_KNIFE}, {"stow_rifle", INV_PRIMARY_WEAPON},
        {"cstow_obj", INV_OBJECTIVE_ITEM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll();
        std::string text = AnimationFile().Text();
        const size_t at = text.find(c.removed);
        // Guards the erase below, which throws when given npos. It fails if the default file text
        // changes and a row here is not updated with it.
        ASSERT_NE(at, std::string::npos);
        Write("animation.txt", text.erase(at, std::strlen(c.removed)));
        AnimationData data;
        core().ClearConsoleLines();
        data.Load();
        EXPECT_TRUE(Printed(c.line));
        const AnimEntry* tables[] = {data.m_DeployAnims, data.m_DeployCrouchAnims, data.m_StowAnims,
                                     data.m_StowCrouchAnims};
        for (int table = 0; table < 4; ++table) {
            EXPECT_STREQ(tables[table][kept[table].second].m_AnimName, table == c.lostTable ? "" : kept[table].first)
                << table;
        }
        ASSERT_EQ(data.m_GunAnimSetCount, 8);
        EXPECT_STREQ(data.m_pGunAnimSets[2].m_Name, "p set");
        EXPECT_FALSE(PARSE_CloseFile());
    }
}

// A bad animation.txt prevents all gun sets, and a bad family file stops the families after it,
// but the specialty file is read in either case. An AnimSpecialty.txt that is refused leaves the
// gun sets alone.
TEST_F(AnimationDataTest, MissingAndWrongVersionFilesStopWhereTheyAre) {
    // Both messages name animation.txt whichever file was at fault, so the expected text depends
    // only on the kind of failure.
    const std::string wrongVersion =
        "ERROR: animation.txt is the wrong version for this code build! Please get the latest.";
    const std::string notFound = "ERROR: animation.txt was not found!";
    struct Case {
        const char* name;
        const char* file;
        const char* content;  // null removes the file
        // Either "wrong" or "not found", a choice between the two full messages above rather than
        // text to search for.
        const char* line;
        bool readsSets;       // the sets of animpistol.txt and animequip.txt
        bool readsEquipment;
        bool readsSpecialty;
    };
    // An empty family file counts as not found, not as a wrong version. Version 1.50001 is
    // refused, so a difference that small from 1.5 is not rounded away.
    const Case cases[] = {
        {"animation.txt missing", "animation.txt", nullptr, "not found", false, false, true},
        {"animation.txt version", "animation.txt", "ANIMATION_VERSION 1.4\nNUM_KN_BASE_ANIM 1\n", "wrong", false,
         false, true},
        {"family file missing", "animassault.txt", nullptr, "not found", true, false, true},
        {"family file empty", "animmg.txt", "", "not found", true, false, true},
        {"family file version", "animsmg.txt", "ANIMATION_VERSION 2.0\n", "wrong", true, false, true},
        {"specialty missing", "AnimSpecialty.txt", nullptr, "not found", true, true, false},
        {"specialty version", "AnimSpecialty.txt", "ANIMATION_VERSION 1.50001\n", "wrong", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationData data;
        WriteAll();
        if (c.content) {
            Write(c.file, c.content);
        } else {
            fs::remove(m_dir.path() / "kestrane/attributes" / c.file);
        }
        core().ClearConsoleLines();
        data.Load();
        EXPECT_TRUE(Printed(std::string(c.line) == "wrong" ? wrongVersion : notFound));
        EXPECT_EQ(core().ConsoleLines().size(), 1u) << "one line, naming animation.txt";
        EXPECT_FALSE(PARSE_CloseFile());
        // A null set and a set without a name both count as not read. Null is possible when
        // animation.txt was refused, because the set count in it was never reached.
        const GunAnimSet* pistol = data.GetGunAnimSet(2);
        const GunAnimSet* equipment = data.GetGunAnimSet(5);
        EXPECT_EQ(pistol && pistol->m_Name[0] != '\0', c.readsSets);
        EXPECT_EQ(equipment && equipment->m_Name[0] != '\0', c.readsEquipment);
        EXPECT_EQ(std::string(data.m_SpecialtyBaseAnims[0][BM_RUN].m_AnimName) == "c_run", c.readsSpecialty);
    }
}

// Writes known values straight into the tables, then asks for them with good arguments and with
// arguments that are out of range one at a time. Callers rely on the fixed fallback values in the
// second case.
TEST_F(AnimationDataTest, GettersGiveNothingOutsideTheirTables) {
    WriteAll();
    Load();
    // The first four values are animation index, priority, loop and weight set. They all differ
    // from the fallbacks, so a getter that wrongly refused these arguments would be noticed.
    m_data.m_pGunAnimSets[2].m_Motions[1][2][GA_RELOAD] = AnimEntry{7, AP_HIGH, 1, 4, "r", "w"};
    // Kind 14 is the last valid one; the list below uses 15 as the first kind outside.
    m_data.m_pGunAnimSets[2].m_Motions[0][0][14] = AnimEntry{9, AP_LOW, 0, -1, "k", ""};
    // The getter takes (set, kind, crouched, motion), so this call reads
    // m_Motions[1][2][GA_RELOAD] of set 2.
    EXPECT_EQ(m_data.GetGunAnimIndex(2, GA_RELOAD, 1, 2), 7);
    EXPECT_EQ(m_data.GetGunAnimWeightSet(2, GA_RELOAD, 1, 2), 4);
    EXPECT_EQ(m_data.GetGunAnimLoop(2, GA_RELOAD, 1, 2), 1);
    EXPECT_EQ(m_data.GetGunAnimPriority(2, GA_RELOAD, 1, 2), AP_HIGH);
    EXPECT_EQ(m_data.GetGunAnimIndex(2, 14, 0, 0), 9);

    struct Args {
        int32_t set, kind, crouched, motion;
    };
    // Each row spoils one argument of the valid call (2, GA_RELOAD, 1, 2). Set 8 is the first past
    // the default count of 8.
    const Args outside[] = {{2, GA_RELOAD, 2, 2}, {2, GA_RELOAD, -1, 2}, {2, GA_RELOAD, 1, 3},
                            {2, GA_RELOAD, 1, -1}, {2, 15, 1, 2},       {2, -1, 1, 2},
                            {8, GA_RELOAD, 1, 2}, {-1, GA_RELOAD, 1, 2}, {255, GA_RELOAD, 1, 2}};
    for (const Args& a : outside) {
        SCOPED_TRACE(testing::Message() << a.set << " " << a.kind << " " << a.crouched << " " << a.motion);
        // Outside the tables an index and a weight set are -1, loop is 0 and priority is AP_MED.
        EXPECT_EQ(m_data.GetGunAnimIndex(a.set, a.kind, a.crouched, a.motion), -1);
        EXPECT_EQ(m_data.GetGunAnimWeightSet(a.set, a.kind, a.crouched, a.motion), -1);
        EXPECT_EQ(m_data.GetGunAnimLoop(a.set, a.kind, a.crouched, a.motion), 0);
        EXPECT_EQ(m_data.GetGunAnimPriority(a.set, a.kind, a.crouched, a.motion), AP_MED);
    }

    // No model has been resolved in this test, so the indexes are set by hand.
    m_data.m_DeathAnims[1][DZ_LEFT_FOOT].m_DeathAnim = 11;
    m_data.m_DeployCrouchAnims[INV_OBJECTIVE_ITEM].m_AnimIndex = 12;
    m_data.m_StowAnims[INV_PRIMARY_WEAPON].m_AnimIndex = 13;
    EXPECT_EQ(m_data.GetDeathAnimIndex(DZ_LEFT_FOOT, 1), 11);
    EXPECT_EQ(m_data.GetDeployAnimIndex(INV_OBJECTIVE_ITEM, 1), 12);
    EXPECT_EQ(m_data.GetStowAnimIndex(INV_PRIMARY_WEAPON, 0), 13);
    // These checks use crouched = 1, a valid value, so the zone alone causes the -1; the line
    // after them does the reverse.
    for (int32_t zone : {-1, 22, 255}) EXPECT_EQ(m_data.GetDeathAnimIndex(zone, 1), -1);
    EXPECT_EQ(m_data.GetDeathAnimIndex(DZ_LEFT_FOOT, 2), -1);
    for (int32_t slot : {-1, 11, 200, 255}) {
        EXPECT_EQ(m_data.GetDeployAnimIndex(slot, 1), -1);
        EXPECT_EQ(m_data.GetStowAnimIndex(slot, 0), -1);
    }
    EXPECT_EQ(m_data.GetStowAnimIndex(INV_PRIMARY_WEAPON, 2), -1);
#if defined(KN_SERVER_BUILD)
    // The incapacitated and standing getters are tested in server builds only.
    m_data.m_DeathAnims[0][DZ_NECK].m_IncapAnim = 21;
    m_data.m_DeathAnims[0][DZ_NECK].m_StandAnim = 22;
    EXPECT_EQ(m_data.GetIncapAnimIndex(DZ_NECK, 0), 21);
    EXPECT_EQ(m_data.GetStandAnimIndex(DZ_NECK, 0), 22);
    EXPECT_EQ(m_data.GetIncapAnimIndex(22, 0), -1);
    EXPECT_EQ(m_data.GetStandAnimIndex(DZ_NECK, -1), -1);
#endif
}

// Shows that the first resolved model decides the indexes. The names sit at different positions in
// the two models, so a second resolve that changed anything would be visible.
TEST_F(AnimationDataTest, ResolvesNamesOnTheFirstModelOnly) {
    WriteAll();
    Load();
    // The position in this list is the index expected below: "jump" is 0, "walk" 1, "i_neck" 4 and
    // "p_u_s_CarryAnim" 7. Names left out, such as "d_neck", must resolve to -1.
    core().SetModelAnims("models/a.abc", {"jump", "walk", "c_walk", "c_run", "i_neck", "dep_pistol", "h_run",
                                          "p_u_s_CarryAnim", "p_c_r_Idle2Anim", "p_u_r_AimUp", "e_u_s_Primary"});
    // Weight sets are numbered the same way: "legs" is 0, "w_CarryAnim" 1 and "w_Idle2Anim" 2.
    core().SetModelWeightSets("models/a.abc", {"legs", "w_CarryAnim", "w_Idle2Anim"});
    // Here "walk" is 0 instead of 1 and "h_run" is 2 instead of 6, so the final values tell which
    // model was used.
    core().SetModelAnims("models/b.abc", {"walk", "jump", "h_run"});
    ObjectCreateRecord record;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "models/a.abc");
    const ObjectHandle a = core().CreatePlainObject(record);
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "models/b.abc");
    const ObjectHandle b = core().CreatePlainObject(record);

    m_data.ResolveAnimIndexes(a);
    m_data.ResolveAnimIndexes(b);  // already resolved: nothing changes
    EXPECT_EQ(m_data.m_BaseAnims[BM_WALK].m_AnimIndex, 1);
    EXPECT_EQ(m_data.m_BaseAnims[BM_WALK].m_WeightSet, 0);
    EXPECT_EQ(m_data.m_BaseAnims[BM_JUMP].m_AnimIndex, -1) << "BM_JUMP (38) is past the base count of 2";
    EXPECT_EQ(m_data.m_SpecialtyBaseAnims[0][BM_WALK].m_AnimIndex, 2);
    // The name "c_run" does exist in the first model, at 3, so -1 can only come from the limit on
    // the id.
    EXPECT_EQ(m_data.m_SpecialtyBaseAnims[0][BM_RUN].m_AnimIndex, -1) << "BM_RUN (4) is past the base count";
    EXPECT_EQ(m_data.m_SpecialtyBaseAnims[0][BM_WALK].m_WeightSet, -1);
    EXPECT_EQ(m_data.m_DeathAnims[0][DZ_NECK].m_IncapAnim, 4);
    EXPECT_EQ(m_data.m_DeathAnims[0][DZ_NECK].m_DeathAnim, -1);
    EXPECT_EQ(m_data.GetDeployAnimIndex(INV_SIDEARM, 0), 5);
    EXPECT_EQ(m_data.GetGunAnimIndex(2, GA_CARRY, 0, 0), 7);
    EXPECT_EQ(m_data.GetGunAnimWeightSet(2, GA_CARRY, 0, 0), 1);
    EXPECT_EQ(m_data.GetGunAnimIndex(2, GA_IDLE2, 1, 2), 8);
    EXPECT_EQ(m_data.GetGunAnimWeightSet(2, GA_IDLE2, 1, 2), 2);
    EXPECT_EQ(m_data.GetGunAnimIndex(2, GA_AIM_UP, 0, 2), 9);
    EXPECT_EQ(m_data.GetGunAnimIndex(5, GA_PRIMARY, 0, 0), 10);
    EXPECT_EQ(m_data.m_HostageAnims[BM_RUN].m_AnimIndex, -1) << "hostage entries resolve on their own";

    // The order is reversed: model b goes first, so "h_run" must be 2 as in b, not 6 as in a. This
    // also shows that resolving the base tables earlier did not mark the hostage entries as done.
    m_data.ResolveHostageAnimIndexes(b);
    m_data.ResolveHostageAnimIndexes(a);
    EXPECT_EQ(m_data.m_HostageAnims[BM_RUN].m_AnimIndex, 2);
    // Had the hostage call touched the base entries, model b would have changed this one to 0.
    EXPECT_EQ(m_data.m_BaseAnims[BM_WALK].m_AnimIndex, 1);
}

}  // namespace

namespace {

// The project's own animation files load without a single complaint.
TEST_F(AnimationDataTest, SampleFilesLoadCleanly) {
    // Replaces the temporary directory that SetUp() chose; TearDown() still returns to the
    // directory saved before both.
    fs::current_path(kntest::SourceData());
    Load();
    EXPECT_TRUE(core().ConsoleLines().empty()) << core().ConsoleLines().front();
    EXPECT_EQ(m_data.m_BaseAnimCount, kBaseMovementCount);
    // Keeps the direct indexing below within the array, as the highest set used there is 64.
    EXPECT_GT(m_data.m_GunAnimSetCount, 81);
    // Each movement must have an animation in the base table and in every specialty table, with no
    // gaps left to a fallback.
    for (int32_t id = 0; id < kBaseMovementCount; ++id) {
        EXPECT_STRNE(m_data.m_BaseAnims[id].m_AnimName, "") << id;
        for (const auto& table : m_data.m_SpecialtyBaseAnims) EXPECT_STRNE(table[id].m_AnimName, "") << id;
    }
    // The stored index must agree with the set's position, and a crouched running entry must be
    // filled too, which shows that the record was read beyond its upright part.
    for (int32_t set : {0, 8, 12, 18, 24, 28, 64}) {
        EXPECT_EQ(m_data.m_pGunAnimSets[set].m_Index, set);
        EXPECT_STRNE(Gun(set, 1, 2, GA_AIM_DOWN).m_AnimName, "") << set;
    }
    EXPECT_FALSE(PARSE_CloseFile());
}

}  // namespace
