/*
 * Checks how a hit on an actor turns into damage, body zones and wound decals. The fixture writes
 * an animation file, creates one victim and builds hit pairs by hand. PickDecal works out a pair's
 * damage, zones and outcome flags from its hits, its item and the victim's armour; ApplyDecal
 * turns those flags into entries in the victim's decal list and into messages. Several tests set
 * the flags themselves and call ApplyDecal alone. The animation table, the block pool and the
 * surface table pointer are global, so SetUp prepares them and TearDown removes the objects before
 * resetting them.
 */
#include "object/player_damage_decals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/gun_base.h"
#include "common/message_ids.h"
#include "common/parse.h"
#include "common/surface_table.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/class_registry.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_values.h"

namespace fs = std::filesystem;

namespace {

using kntest::g_NoProps;
// MakeVictim looks this class up by its string name after SetUp has registered it, so the name
// here and the one in MakeVictim must stay the same.
ClassDefinition g_DecalActorClass =
    MakeClassDefinition<Actor>("KnDecalTestActor", &g_ClassDef_BaseVirtual, 1, g_NoProps);

// Rows handed to GunBase::SetItem. The shotgun row takes the pellet decals; the other three differ
// in the cartridge flag: kind 2 and kind 4 set one each, kind 3 sets none.
constexpr uint32_t kRowFiveSeven = 7;  // cartridge kind 2
constexpr uint32_t kRowShotgun = 8;    // M1
constexpr uint32_t kRowRifle = 18;     // G36, cartridge kind 3
constexpr uint32_t kRowAk = 21;        // cartridge kind 4
constexpr uint32_t kLightArmour = 0, kMediumArmour = 1, kHeavyArmour = 2, kNoArmour = 255;

const std::vector<std::string> kNodes = {
    "back_1",   "back_3",      "pelvis",      "head",          "neck_base",   "r_collar",    "r_shoulder",
    "r_elbow",  "r_middle_palm", "r_upper_leg", "r_lower_leg", "r_ankle",     "l_collar",    "l_shoulder",
    "l_elbow",  "l_middle_palm", "l_upper_leg", "l_lower_leg", "l_ankle",     "tail",
};

// The order must follow the PDT_ values, because KindPerIndexFile writes record i from name i and
// the tests compare the index sent with the kind. The 16 names also match the count in that file's
// header.
const char* const kKindNames[] = {
    "PDT_ENTER",     "PDT_EXIT",    "PDT_KEVELAR", "PDT_SHOT",     "PDT_KEV_SHOT",     "PDT_GRAZE",
    "PDT_KEV_GRAZE", "PDT_CUT",     "PDT_KEV_CUT", "PDT_STAB",     "PDT_KEV_STAB",     "PDT_SHRAPNEL",
    "PDT_KEV_SHRAPNEL", "PDT_EYEBALL", "PDT_COUNTDOWN", "PDT_CUSTOMDECAL"};

// Builds the text of one animation record. Type and flags go in unchecked, so a test can pass a
// name the loader doesn't know or a stray word among the flags.
std::string Record(const std::string& type, const std::string& flags, int frames = 4, const char* delay = "0.05") {
    return "DamageAnim\n{\n\tType " + type + "\n\tFlags { " + flags + " }\n\tNumFrames " + std::to_string(frames) +
           "\n\tDelay " + delay + "\n}\n";
}

const std::string kAllRegions = "PDTFLAGS_HEAD PDTFLAGS_TORSO PDTFLAGS_LOWER_ARMSLEGS PDTFLAGS_UPPER_ARMSLEGS";

// One record per decal kind, in kind order, for every region: the animation
// index sent is then the decal kind chosen.
std::string KindPerIndexFile() {
    // With this file a chosen PDT_STAB is sent as index PDT_STAB, so tests can read the kind
    // straight from the third message byte. As each kind has a single record covering the four
    // regions, the random choice among matches has one candidate.
    std::string text = "VERSION 1.2\nNUM_DECAL_ANIMS 16\n";
    for (const char* name : kKindNames) text += Record(name, kAllRegions);
    return text;
}

// Counts the free decal blocks by taking blocks until the pool returns null, then giving back the
// ones it took. Blocks held by a victim's list aren't counted, so a drop from one call to the next
// is the number of decals stored in between.
int32_t CountPool() {
    std::vector<LinkedListNode*> taken;
    while (LinkedListNode* node = ObjectLists::AllocDecalBlock()) taken.push_back(node);
    for (LinkedListNode* node : taken) ObjectLists::FreeDecalBlock(node);
    return static_cast<int32_t>(taken.size());
}

// Shared ground for the tests: one victim facing +z, an animation table where index equals kind, a
// full block pool and a clock on an even tick. The pairs the helpers build point into the fixture
// and into the test's local hits, so both must outlive the calls that use the pair.
class DecalTest : public kntest::BoundEngineTest {
protected:
    void SetUp() override {
        BoundEngineTest::SetUp();
        // The test's own table is a fixture member, so the former pointer is kept and put back in
        // TearDown; otherwise the global would point at a destroyed object after the test.
        m_previousSurfaces = g_pSurfaceTable;
        g_pSurfaceTable = &surfaces;
        ClassDefinition* classes[] = {&g_DecalActorClass};
        engine.RegisterClasses(classes, 1);
        core().SetModelNodes("/models/default.abc", kNodes);
        // Starts from a full pool, so the block counts don't depend on the test that ran before.
        ObjectLists::Reserve();
        PlayerDamageDecalTable::Load();
        // Replaces whatever animations Load found with the one-record-per-kind file that most
        // tests rely on.
        UseFile(KindPerIndexFile());
        // Resets the random sequence, so the choice among matching records doesn't depend on draws
        // made by earlier tests.
        g_RandomState = RandomState();
        victim = MakeVictim();
        core().SetTime(10.0f);  // an even tick: no alternate flag
        // Creating the victim and loading the tables may leave messages and console lines behind.
        // They are dropped last, so a test that expects an exact count or an empty console sees
        // its own output alone.
        core().ClearSentMessages();
        core().ClearConsoleLines();
    }
    // Objects go first, and the flush completes their removal, because a destroyed actor gives its
    // decal blocks back to the pool. Rebuilding the pool before that would let old blocks return
    // to a new pool.
    void TearDown() override {
        engine.RemoveAllObjects();
        core().FlushRemovals();
        PlayerDamageDecalTable::Free();
        ObjectLists::Reserve();
        g_pSurfaceTable = m_previousSurfaces;
        BoundEngineTest::TearDown();
    }

    // Player index 6 is what the tests expect in byte 0 of a message. The team and a specialty of
    // 0 are needed too: without a team object, or with specialty 7 or 8, the victim gets no
    // decals. Facing +z makes a shot travelling along -z a hit from the front.
    Actor* MakeVictim(uint32_t armour = kNoArmour) {
        ObjectCreateRecord record;
        auto* actor = dynamic_cast<Actor*>(engine.CreateObject(engine.GetClass("KnDecalTestActor"), &record));
        actor->SetPlayerIndex(6);
        actor->m_Specialty = 0;
        actor->SetTeamObject(&team);
        actor->m_ArmourType = armour;
        actor->m_ViewVector = Vector3(0.0f, 0.0f, 1.0f);  // facing +z
        return actor;
    }

    // Writes the text over the same temporary file and reads it at once. The new read replaces the
    // table, so records from an earlier call don't remain beside the new ones.
    void UseFile(const std::string& text) {
        dir.Write("PlayerDamageDecals.txt", text);
        PlayerDamageDecalTable::ReadAnimations((dir.path() / "PlayerDamageDecals.txt").string().c_str());
    }

    // Turns a node name into its handle by its index in kNodes. A name that isn't in the list
    // leaves m_hNode at its default without an error, so check the spelling when adding cases.
    // Layout selects how v is packed into the message; see the position test.
    ModelNodeHit Hit(const std::string& node, const Vector3& point = Vector3(), float u = 0.5f, float v = 0.5f,
                     uint16_t layout = 0) {
        ModelNodeHit hit;
        for (size_t i = 0; i < kNodes.size(); ++i)
            if (kNodes[i] == node) hit.m_hNode = static_cast<ModelNode>(i);
        hit.m_Point = point;
        hit.m_U = u;
        hit.m_V = v;
        hit.m_Layout = layout;
        return hit;
    }

    // Guns are held through unique_ptr, so the pointers handed out stay valid when the vector
    // grows. A test can therefore make several guns and keep using the first.
    GunBase* Gun(uint32_t row) {
        guns.push_back(std::make_unique<GunBase>());
        guns.back()->SetItem(row, 0);
        return guns.back().get();
    }
    // There is one knife slot: a second call destroys the knife of the first, and a pair that
    // still points at it must not be used again.
    ItemBase* Knife() {
        knife = std::make_unique<ItemBase>();
        knife->SetItemId(ITEM_KNIFE);
        return knife.get();
    }

    // A bullet pair from the front (travelling -z) from `entry` to `exit`.
    HitPair BulletPair(GunBase* gun, const ModelNodeHit* entry, const ModelNodeHit* exit, float damage) {
        // The one shot member is shared by the pairs built here. Building a second pair resets the
        // damage and energy seen by the first, so a test should finish with one pair before it
        // makes the next. Energy starts at 1 and PickDecal brings it to 0 when the bullet is
        // spent.
        shot = ShotTrace();
        shot.m_Dir = Vector3(0.0f, 0.0f, -1.0f);
        shot.m_Damage = damage;
        shot.m_Energy = 1.0f;
        HitPair pair;
        pair.m_pVictim = victim;
        pair.m_pEntry = entry;
        pair.m_pExit = exit;
        pair.m_pShot = &shot;
        pair.m_pItem = gun;
        return pair;
    }

    // Returns the decal messages since the last clear and doesn't clear them itself. The bytes are
    // player index, flags, animation index, u and v. A null client and flags of 1 are checked here
    // for each message, so the tests needn't repeat it.
    std::vector<std::vector<uint8_t>> DecalMessages() {
        std::vector<std::vector<uint8_t>> out;
        for (const standin::SentMessage& m : core().SentWithId(MID_PLAYER_DAMAGE_DECAL)) {
            EXPECT_EQ(m.client, nullptr);
            EXPECT_EQ(m.flags, 1u);
            out.push_back(m.bytes);
        }
        return out;
    }

    // Looks for a part of a line, so a case can give just the words that matter, such as "wrong
    // version".
    bool ConsoleHas(const std::string& text) {
        for (const std::string& line : core().ConsoleLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Holds the table that g_pSurfaceTable points at while a test runs.
    SurfaceTable surfaces;
    SurfaceTable* m_previousSurfaces = nullptr;
    kntest::TempDir dir;
    Team team;
    Actor* victim = nullptr;
    // Must live as long as the pairs from BulletPair, which point at it; tests also read its
    // energy after PickDecal.
    ShotTrace shot;
    std::vector<std::unique_ptr<GunBase>> guns;
    std::unique_ptr<ItemBase> knife;
};

// --- The decals file -----------------------------------------------------------

TEST_F(DecalTest, SampleFileLoadsEveryRecord) {
    // Reads the sample data file itself. The indexes checked are positions in that file, so
    // inserting or moving a record there changes the expectations below.
    PlayerDamageDecalTable::ReadAnimations(
        (fs::path(kntest::SourceData()) / "kestrane/attributes/PlayerDamageDecals.txt").string().c_str());
    ASSERT_EQ(PlayerDamageDecalTable::GetAnimCount(), 22);
    const PlayerDamageDecalTable::AnimRecord* record = PlayerDamageDecalTable::GetAnim(2);
    EXPECT_EQ(record->m_Type, PDT_ENTER);
    EXPECT_EQ(record->m_Regions, PDTFLAGS_TORSO | PDTFLAGS_UPPER_ARMSLEGS);
    EXPECT_EQ(record->m_FrameCount, 6);
    EXPECT_FLOAT_EQ(record->m_Delay, 0.04f);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(8)->m_Type, PDT_EYEBALL);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(10)->m_Type, PDT_COUNTDOWN);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(12)->m_Type, PDT_CUSTOMDECAL);
    EXPECT_TRUE(core().ConsoleLines().empty());
}

// A second server shell in the process (a later match) reads the animations
// again: a decal then draws the same animation it drew under the first.
TEST_F(DecalTest, AShellEndedLetsTheNextWorldLoadReadTheFileAgain) {
    // Load takes no path and finds the file relative to the current directory, hence the move into
    // the temporary directory. The checks in the loop are EXPECTs, which don't leave the test, so
    // the line that restores the directory is still reached after a failure.
    const fs::path previous = fs::current_path();
    dir.Write("kestrane/attributes/PlayerDamageDecals.txt", KindPerIndexFile());
    fs::current_path(dir.path());
    for (int shell = 0; shell < 2; ++shell) {
        SCOPED_TRACE(shell);
        // The count of 0 after Free shows that the 16 after Load comes from a new read. On the
        // first pass Free drops the table that SetUp read, on the second the one this loop read.
        PlayerDamageDecalTable::Free();  // the shell before ends
        EXPECT_EQ(PlayerDamageDecalTable::GetAnimCount(), 0);
        PlayerDamageDecalTable::Load();
        EXPECT_EQ(PlayerDamageDecalTable::GetAnimCount(), 16);
    }
    fs::current_path(previous);
}

TEST_F(DecalTest, FileVersionCountsAndNamesAreBoundedAndChecked) {
    // Three records for three situations: an ordinary one, one with an unknown type, and one whose
    // flags hold a stray word and a repeated region. The loader still counts three.
    const std::string three = Record("PDT_EXIT", "PDTFLAGS_HEAD") + Record("PDT_BOGUS", kAllRegions) +
                              Record("PDT_STAB", "PDTFLAGS_TORSO JUNK PDTFLAGS_TORSO PDTFLAGS_UPPER_ARMSLEGS");
    // 300 records, more than the limit of 256, so the cut comes from the limit and not from the
    // end of the file.
    std::string many;
    for (int i = 0; i < 300; ++i) many += Record(kKindNames[i % 16], "PDTFLAGS_TORSO");
    struct Case {
        const char* name;
        std::string text;
        int32_t count;
        std::string console;  // "" for no line
    };
    // The limit applies before the records are read: a count of 100000 over three records is first
    // cut to 256, and the later error says "3 of 256". A wrong version or a negative count leaves
    // the table empty with an error, while a count of 0 or a missing count leaves it empty with no
    // line.
    const Case cases[] = {
        {"1.2 accepted", "VERSION 1.2\nNUM_DECAL_ANIMS 3\n" + three, 3, ""},
        {"1.20 is 1.2", "VERSION 1.20\nNUM_DECAL_ANIMS 3\n" + three, 3, ""},
        {"1.3 refused", "VERSION 1.3\nNUM_DECAL_ANIMS 3\n" + three, 0,
         "ERROR: PlayerDamageDecals.txt is the wrong version for this code build! Please get the latest."},
        {"1.1 refused", "VERSION 1.1\nNUM_DECAL_ANIMS 3\n" + three, 0, "wrong version"},
        {"count -1 refused", "VERSION 1.2\nNUM_DECAL_ANIMS -1\n" + three, 0,
         "ERROR: PlayerDamageDecals.txt NUM_DECAL_ANIMS -1 is below 0"},
        {"count 100000 cut to 256", "VERSION 1.2\nNUM_DECAL_ANIMS 100000\n" + many, 256,
         "NUM_DECAL_ANIMS 100000 is above 256"},
        {"count 100000 stops at end of file", "VERSION 1.2\nNUM_DECAL_ANIMS 100000\n" + three, 3,
         "ERROR: PlayerDamageDecals.txt ends after 3 of 256 damage anims"},
        {"count 0", "VERSION 1.2\nNUM_DECAL_ANIMS 0\n" + three, 0, ""},
        {"no count", "VERSION 1.2\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, an error from the case before would satisfy ConsoleHas or spoil the check
        // for an empty console.
        core().ClearConsoleLines();
        UseFile(c.text);
        EXPECT_EQ(PlayerDamageDecalTable::GetAnimCount(), c.count);
        if (c.console.empty()) {
            EXPECT_TRUE(core().ConsoleLines().empty());
        } else {
            EXPECT_TRUE(ConsoleHas(c.console));
        }
        // A false return means there was no file left to close. The check runs after the refused
        // versions and counts too, so the early ways out of the loader are covered.
        EXPECT_FALSE(PARSE_CloseFile()) << "the loader closes the file";
    }

    // The last case left an empty table, so the three records are read again before their contents
    // are checked. The stray word is skipped and the repeated torso flag changes nothing, as
    // regions are combined as bits.
    UseFile("VERSION 1.2\nNUM_DECAL_ANIMS 3\n" + three);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(0)->m_Regions, PDTFLAGS_HEAD);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(1)->m_Type, PDT_UNKNOWN) << "matches no decal kind";
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(2)->m_Type, PDT_STAB);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(2)->m_Regions, PDTFLAGS_TORSO | PDTFLAGS_UPPER_ARMSLEGS);
    EXPECT_EQ(PlayerDamageDecalTable::GetAnim(3), nullptr);

    // The table holds three records at this point; a file that can't be found must empty it, not
    // leave the old animations in use.
    core().ClearConsoleLines();
    PlayerDamageDecalTable::ReadAnimations((dir.path() / "missing.txt").string().c_str());
    EXPECT_EQ(PlayerDamageDecalTable::GetAnimCount(), 0);
    EXPECT_EQ(core().ConsoleLines(), std::vector<std::string>{"ERROR: PlayerDamageDecals.txt was not found!"});
}

// A record short of one of its keys loses at most the rest of its own values:
// the records after it keep their indexes, which the clients index alike.
TEST_F(DecalTest, AKeyMissingFromARecordLeavesTheLaterRecordsInPlace) {
    // Writes a record without the named key; "none" leaves it whole. The closing line of decal
    // dimensions stands between the last key and the brace, so the loader has to get past text it
    // didn't ask for to reach the next record.
    const auto record = [](const char* skip) {
        std::string text = "DamageAnim\n{\n";
        if (std::string(skip) != "Type") text += "\tType PDT_ENTER\n";
        if (std::string(skip) != "Flags") text += "\tFlags { PDTFLAGS_LOWER_ARMSLEGS }\n";
        if (std::string(skip) != "NumFrames") text += "\tNumFrames 3\n";
        if (std::string(skip) != "Delay") text += "\tDelay 0.125\n";
        return text + "\tDecal Dims 0 0 31 31 HotSpot 16 16\n}\n";
    };
    for (const char* skip : {"Type", "Flags", "NumFrames", "Delay", "none"}) {
        SCOPED_TRACE(skip);
        core().ClearConsoleLines();
        UseFile("VERSION 1.2\nNUM_DECAL_ANIMS 3\n" + record(skip) + Record("PDT_EXIT", "PDTFLAGS_TORSO", 5, "0.25") +
                Record("PDT_STAB", "PDTFLAGS_HEAD PDTFLAGS_UPPER_ARMSLEGS", 6, "0.5"));
        ASSERT_EQ(PlayerDamageDecalTable::GetAnimCount(), 3);
        EXPECT_TRUE(core().ConsoleLines().empty());
        const PlayerDamageDecalTable::AnimRecord* first = PlayerDamageDecalTable::GetAnim(0);
        const std::string missing = skip;
        EXPECT_EQ(first->m_Type, missing == "Type" ? PDT_UNKNOWN : PDT_ENTER);
        // Regions are checked when both Type and Flags are present, and the frame count when the
        // three keys before Delay are. In the other cases the value isn't fixed by this test.
        if (missing != "Type" && missing != "Flags") {
            EXPECT_EQ(first->m_Regions, PDTFLAGS_LOWER_ARMSLEGS);
        }
        if (missing == "Delay" || missing == "none") {
            EXPECT_EQ(first->m_FrameCount, 3);
        }
        // Delay is the last key read, so a miss at an earlier key costs it as well: without Type
        // the record still has "Delay 0.125" in its text, yet the result is 0.
        EXPECT_EQ(first->m_Delay, missing == "none" ? 0.125f : 0.0f);
        // The next two records use values different from the first and from each other, so a shift
        // by one record, or a value carried over, would show.
        const PlayerDamageDecalTable::AnimRecord* exit = PlayerDamageDecalTable::GetAnim(1);
        EXPECT_EQ(exit->m_Type, PDT_EXIT);
        EXPECT_EQ(exit->m_Regions, PDTFLAGS_TORSO);
        EXPECT_EQ(exit->m_FrameCount, 5);
        EXPECT_EQ(exit->m_Delay, 0.25f);
        const PlayerDamageDecalTable::AnimRecord* stab = PlayerDamageDecalTable::GetAnim(2);
        EXPECT_EQ(stab->m_Type, PDT_STAB);
        EXPECT_EQ(stab->m_Regions, PDTFLAGS_HEAD | PDTFLAGS_UPPER_ARMSLEGS);
        EXPECT_EQ(stab->m_FrameCount, 6);
        EXPECT_EQ(stab->m_Delay, 0.5f);
    }
}

TEST_F(DecalTest, UnknownTypeIsNeverChosen) {
    // The unknown record covers every region and comes first; the known ones cover one each.
    UseFile("VERSION 1.2\nNUM_DECAL_ANIMS 3\n" + Record("PDT_NOPE", kAllRegions) +
            Record("PDT_ENTER", "PDTFLAGS_HEAD") + Record("PDT_ENTER", "PDTFLAGS_TORSO"));
    // The bullet passes from z 10 to z -10 through the chest node, so PickDecal gives an entry in
    // the chest and an exit in the back. Both are torso zones, and two decals are due.
    GunBase* rifle = Gun(kRowRifle);
    const ModelNodeHit entry = Hit("back_3", Vector3(0, 0, 10));
    const ModelNodeHit exit = Hit("back_3", Vector3(0, 0, -10));
    HitPair pair = BulletPair(rifle, &entry, &exit, 100.0f);
    float damage = 0.0f;
    PlayerDamageDecalTable::PickDecal(&pair, &damage, nullptr);
    ASSERT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), PDTFLAGS_TORSO);
    const auto sent = DecalMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][2], 2) << "the torso entry";
    EXPECT_EQ(sent[1][2], 0) << "no exit record: index 0";
}

// --- Zones -------------------------------------------------------------------------

TEST_F(DecalTest, ZoneTableMirrorsTheSidesAndRegionsFollowZones) {
    // The left side's zones lie 7 places after their right-side partners. FindNode's results for a
    // limb differ by side in the zone alone, so factor and the three coverage figures must be
    // equal in both halves.
    for (int32_t zone = DZ_LEFT_SHOULDER; zone <= DZ_LEFT_FOOT; ++zone) {
        const auto* left = PlayerDamageDecalTable::GetZone(zone);
        const auto* right = PlayerDamageDecalTable::GetZone(zone - 7);
        EXPECT_STREQ(left->m_Name, right->m_Name);
        EXPECT_EQ(left->m_DamageFactor, right->m_DamageFactor);
        for (int column = 0; column < 3; ++column) EXPECT_EQ(left->m_Coverage[column], right->m_Coverage[column]);
    }
    // Valid zones run from 0 to 21; an index on either side of that range gives null, and
    // RegionOfZone gives 0, which is no region.
    EXPECT_EQ(PlayerDamageDecalTable::GetZone(22), nullptr);
    EXPECT_EQ(PlayerDamageDecalTable::GetZone(-1), nullptr);

    // Raw region bits in zone order: 1 head, 2 torso, 4 lower limbs, 8 upper limbs. The values at
    // 8 to 14 repeat at 15 to 21, the mirrored sides. A zone added or moved needs this list
    // changed with it.
    const uint32_t regions[kDamageZoneCount] = {1, 2, 2, 2, 2, 2, 1, 4, 2, 8, 4, 4, 8, 4, 4, 2, 8, 4, 4, 8, 4, 4};
    for (int32_t zone = 0; zone < kDamageZoneCount; ++zone)
        EXPECT_EQ(PlayerDamageDecalTable::RegionOfZone(zone), regions[zone]) << zone;
    EXPECT_EQ(PlayerDamageDecalTable::RegionOfZone(22), 0u);
}

TEST_F(DecalTest, FindNodeMapsNamesSidesAndArmour) {
    struct Case {
        const char* node;
        bool front;
        int32_t known;
        int32_t startZone;
        uint32_t armour;
        int32_t zone;
        float factor;
        float coverage;
    };
    // For trunk and head nodes the front flag chooses between two zones, such as stomach and back
    // for back_1. A known entry zone outranks it: back_1 with front false is the back when nothing
    // is known, but the stomach when the bullet went in at the back. A start zone counts when the
    // node isn't recognised, and 99 or -7 then falls back to the chest.
    const Case cases[] = {
        {"back_1", true, -1, 1, kMediumArmour, DZ_STOMACH, 1.15f, 0.65f},
        {"back_1", false, -1, 1, kMediumArmour, DZ_BACK, 1.15f, 0.5f},
        {"back_3", true, -1, 5, kHeavyArmour, DZ_CHEST, 1.3f, 0.85f},
        {"pelvis", false, -1, 1, kLightArmour, DZ_ASS, 0.8f, 0.1f},
        {"head", true, -1, 1, kHeavyArmour, DZ_FACE, 3.2f, 0.0f},
        {"head", false, -1, 1, kLightArmour, DZ_BACK_HEAD, 3.2f, 0.1f},
        {"head", false, -1, 1, kMediumArmour, DZ_BACK_HEAD, 3.2f, 0.3f},
        {"head", false, -1, 1, kHeavyArmour, DZ_BACK_HEAD, 3.2f, 0.5f},
        {"neck_base", false, -1, 1, kHeavyArmour, DZ_NECK, 1.6f, 0.6f},
        {"r_middle_palm", true, -1, 1, kHeavyArmour, DZ_RIGHT_HAND, 0.2f, 0.0f},
        {"l_ankle", false, -1, 1, kHeavyArmour, DZ_LEFT_FOOT, 0.2f, 0.4f},
        {"l_upper_leg", true, -1, 1, kMediumArmour, DZ_LEFT_UPPER_LEG, 0.75f, 0.3f},
        {"back_3", true, -1, 1, kNoArmour, DZ_CHEST, 1.3f, 0.0f},
        // Exits through the entry node mirror the entry zone.
        {"head", false, DZ_FACE, 1, kLightArmour, DZ_BACK_HEAD, 3.2f, 0.1f},
        {"back_3", false, DZ_CHEST, 1, kLightArmour, DZ_BACK, 1.15f, 0.3f},
        {"back_1", false, DZ_STOMACH, 1, kLightArmour, DZ_BACK, 1.15f, 0.3f},
        {"back_1", false, DZ_BACK, 1, kLightArmour, DZ_STOMACH, 1.15f, 0.45f},
        {"back_3", false, DZ_BACK, 1, kLightArmour, DZ_CHEST, 1.3f, 0.55f},
        {"pelvis", false, DZ_GROIN, 1, kLightArmour, DZ_ASS, 0.8f, 0.1f},
        {"pelvis", false, DZ_ASS, 1, kLightArmour, DZ_GROIN, 1.05f, 0.3f},
        {"r_elbow", false, DZ_RIGHT_LOWER_ARM, 1, kHeavyArmour, DZ_RIGHT_LOWER_ARM, 0.5f, 0.3f},
        // An unknown node keeps the caller's zone, and never one outside the table.
        {"tail", true, -1, DZ_NECK, kLightArmour, DZ_NECK, 1.6f, 0.2f},
        {"tail", true, -1, 99, kLightArmour, DZ_CHEST, 1.3f, 0.55f},
        {nullptr, true, -1, -7, kLightArmour, DZ_CHEST, 1.3f, 0.55f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node ? c.node : "null") + " known " + std::to_string(c.known));
        victim->m_ArmourType = c.armour;
        // Neither -1 is a possible result, so an output that FindNode fails to write can't pass,
        // not even in the rows that expect a coverage of 0.
        float factor = -1.0f;
        float coverage = -1.0f;
        int32_t zone = c.startZone;
        EXPECT_EQ(PlayerDamageDecalTable::FindNode(c.node, c.front, victim, &factor, &coverage, &zone, c.known),
                  c.armour);
        EXPECT_EQ(zone, c.zone);
        EXPECT_FLOAT_EQ(factor, c.factor);
        EXPECT_FLOAT_EQ(coverage, c.coverage);
    }
}

// --- Damage of a pair -----------------------------------------------------------

TEST_F(DecalTest, KnifeStabGetsThroughMediumChestAndSlashIsHeld) {
    victim->m_ArmourType = kMediumArmour;
    const ModelNodeHit entry = Hit("back_3");
    const Vector3 fromFront(0.0f, 0.0f, -1.0f);
    struct Case {
        float damage;
        int32_t attack;
        float expected;
        uint8_t goOn;
        uint8_t kind;
    };
    // PickDecal isn't told the kind of attack; the damage decides. At 45 the blade gets through:
    // 45 * (1 - 0.4 * 0.7) = 32.4, and the chest factor 1.3 makes it 42.12. At 25 the armour holds
    // it and the damage drops to 0. ApplyDecal then uses the attack to tell a stab from a cut, and
    // the go-on flag to pick the armour version.
    const Case cases[] = {
        {45.0f, kDecalAttackStab, 45.0f * (1.0f - 0.4f * 0.7f) * 1.3f, 1, PDT_STAB},
        {25.0f, kDecalAttackSlash1, 0.0f, 0, PDT_KEV_CUT},
        {25.0f, kDecalAttackSlash2, 0.0f, 0, PDT_KEV_CUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        core().ClearSentMessages();
        HitPair pair;
        pair.m_pVictim = victim;
        pair.m_pEntry = &entry;
        pair.m_pItem = Knife();
        float damage = c.damage;
        PlayerDamageDecalTable::PickDecal(&pair, &damage, &fromFront);
        EXPECT_NEAR(damage, c.expected, 1e-4f);
        EXPECT_EQ(pair.m_GoOn, c.goOn);
        // A stab has no exit hit, so the exit zone is the entry zone and one decal is sent.
        EXPECT_EQ(pair.m_EntryZone, DZ_CHEST);
        EXPECT_EQ(pair.m_ExitZone, DZ_CHEST);
        EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, c.attack), PDTFLAGS_TORSO);
        const auto sent = DecalMessages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][2], c.kind);
    }
    // Checks the formula against a figure worked out by hand, since the table above uses the
    // formula itself.
    EXPECT_NEAR(45.0f * (1.0f - 0.4f * 0.7f) * 1.3f, 42.12f, 1e-4f);

    // A knife without a direction leaves the damage; another piece of equipment leaves the pair.
    HitPair pair;
    // The go-on flag is set to 1 beforehand to show the difference: a knife with no direction
    // clears it, while the medic pack further down leaves it as it was.
    pair.m_pVictim = victim;
    pair.m_pEntry = &entry;
    pair.m_pItem = Knife();
    pair.m_GoOn = 1;
    float damage = 45.0f;
    PlayerDamageDecalTable::PickDecal(&pair, &damage, nullptr);
    EXPECT_EQ(damage, 45.0f);
    EXPECT_EQ(pair.m_GoOn, 0);
    // The pair points at this same object, so changing its id changes the pair's item. DZ_NECK is
    // a marker the chest hit wouldn't produce; finding it afterwards shows that PickDecal didn't
    // write to the pair.
    knife->SetItemId(ITEM_MEDIC_PACK);
    pair.m_GoOn = 1;
    pair.m_EntryZone = DZ_NECK;
    PlayerDamageDecalTable::PickDecal(&pair, &damage, &fromFront);
    EXPECT_EQ(pair.m_GoOn, 1);
    EXPECT_EQ(pair.m_EntryZone, DZ_NECK);
    EXPECT_EQ(damage, 45.0f);
}

TEST_F(DecalTest, BulletPairsTakeZonesFactorsAndFlags) {
    GunBase* rifle = Gun(kRowRifle);
    const float falloff = 1.0f - rifle->m_Falloff;
    struct Case {
        const char* name;
        uint32_t armour;
        const char* entryNode;
        Vector3 entryPoint;
        const char* exitNode;
        Vector3 exitPoint;
        float shotDamage;
        int32_t entryZone, exitZone;
        uint8_t goOn, exitWound, shortPath;
        float damage;  // < 0: not checked
    };
    // A path from chest to back takes the mean of the two zone factors: (1.3 + 1.15) / 2 = 1.225.
    const float bodyF = (1.3f + 1.15f) / 2.0f;
    // Paths of 3 and 4 units count as grazes, those of 10 and 30 don't. A graze that isn't held
    // deals falloff * factor * 5, whatever the shot's own damage. A limb entry keeps its zone and
    // factor at the exit too: shoulder to back gives 0.6 * 100, not a mean with the back. Heavy
    // armour takes a graze to 0, but a bullet it stops on a longer path still deals the amount
    // based on 5.
    const Case cases[] = {
        {"through the chest, same node", kNoArmour, "back_3", {0, 0, 5}, "back_3", {0, 0, -5}, 100.0f, DZ_CHEST, DZ_BACK,
         1, 1, 0, bodyF * 100.0f},
        {"stomach into back node", kNoArmour, "back_1", {0, 0, 5}, "back_3", {0, 0, -5}, 100.0f, DZ_STOMACH, DZ_BACK,
         1, 1, 0, 1.15f * 100.0f},
        {"limb keeps its zone", kNoArmour, "r_shoulder", {0, 0, 5}, "back_3", {0, 0, -5}, 100.0f,
         DZ_RIGHT_UPPER_ARM, DZ_RIGHT_UPPER_ARM, 1, 1, 0, 0.6f * 100.0f},
        {"graze on heavy chest", kHeavyArmour, "back_3", {0, 0, 5}, "back_3", {0, 0, 2}, 100.0f, DZ_CHEST, DZ_BACK, 0, 1, 1,
         0.0f},
        {"graze unarmoured", kNoArmour, "back_3", {0, 0, 5}, "back_3", {0, 0, 1}, 100.0f, DZ_CHEST, DZ_BACK, 1, 1, 1,
         falloff * bodyF * 5.0f},
        {"graze under light armour", kLightArmour, "r_elbow", {0, 0, 5}, "r_elbow", {0, 0, 2}, 100.0f, DZ_RIGHT_LOWER_ARM,
         DZ_RIGHT_LOWER_ARM, 1, 1, 1, falloff * 0.5f * 5.0f},
        {"armour stops a spent bullet", kHeavyArmour, "back_3", {0, 0, 5}, "back_1", {0, 0, -5}, 1.0f, DZ_CHEST, DZ_BACK, 0,
         0, 0, falloff * bodyF * 5.0f},
        {"spent bullet stops in the body", kNoArmour, "back_3", {0, 0, 15}, "back_3", {0, 0, -15}, 1.0f, DZ_CHEST,
         DZ_BACK, 1, 0, 0, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        victim->m_ArmourType = c.armour;
        const ModelNodeHit entry = Hit(c.entryNode, c.entryPoint);
        const ModelNodeHit exit = Hit(c.exitNode, c.exitPoint);
        HitPair pair = BulletPair(rifle, &entry, &exit, c.shotDamage);
        // 7 matches none of the expected flags, so a flag that PickDecal leaves unset fails the
        // case.
        pair.m_GoOn = pair.m_ExitWound = pair.m_ShortPath = 7;
        float damage = -1.0f;
        PlayerDamageDecalTable::PickDecal(&pair, &damage, nullptr);
        EXPECT_EQ(pair.m_EntryZone, c.entryZone);
        EXPECT_EQ(pair.m_ExitZone, c.exitZone);
        EXPECT_EQ(pair.m_GoOn, c.goOn);
        EXPECT_EQ(pair.m_ExitWound, c.exitWound);
        EXPECT_EQ(pair.m_ShortPath, c.shortPath);
        if (c.damage >= 0.0f) {
            EXPECT_NEAR(damage, c.damage, 1e-3f);
        } else {
            // The exact depth reached isn't worked out here. It is less than the whole path, so
            // the damage must lie between 0 and 1.225 times the shot's 1 point.
            EXPECT_EQ(shot.m_Energy, 0.0f);
            EXPECT_GT(damage, 0.0f);
            EXPECT_LT(damage, bodyF * 1.0f) << "scaled by the depth reached over the path";
        }
    }
}

TEST_F(DecalTest, ShotgunPelletsNeverGrazeNorLeave) {
    GunBase* shotgun = Gun(kRowShotgun);
    victim->m_ArmourType = kNoArmour;
    const ModelNodeHit entry = Hit("back_3", Vector3(0, 0, 1));
    const ModelNodeHit exit = Hit("back_3", Vector3(0, 0, 0));  // within 4 units
    HitPair pair = BulletPair(shotgun, &entry, &exit, 100.0f);
    float damage = 0.0f;
    PlayerDamageDecalTable::PickDecal(&pair, &damage, nullptr);
    // With the rifle a path this short would be a graze; for pellets the flag stays 0, and so does
    // the exit wound, even at 100 damage.
    EXPECT_EQ(pair.m_ShortPath, 0);
    EXPECT_EQ(pair.m_ExitWound, 0);
    EXPECT_EQ(pair.m_GoOn, 1);

    // A pellet that gets through heavy armour and stops in the body adds 5.
    victim->m_ArmourType = kHeavyArmour;
    // BulletPair puts the energy back to 1, so the 0 checked below comes from this second call and
    // not from the first.
    pair = BulletPair(shotgun, &entry, &exit, 40.0f);
    PlayerDamageDecalTable::PickDecal(&pair, &damage, nullptr);
    ASSERT_EQ(pair.m_GoOn, 1);
    ASSERT_EQ(shot.m_Energy, 0.0f);
    EXPECT_GT(damage, 5.0f);
    // The upper bound is the added 5 plus the full unarmoured damage: 5 + 1.225 * 40 = 54.
    EXPECT_LT(damage, 5.0f + 1.225f * 40.0f);
}

// --- Decals --------------------------------------------------------------------------

TEST_F(DecalTest, DecalKindsFollowTheWeaponAndTheFlags) {
    struct Case {
        const char* name;
        uint32_t row;
        uint8_t goOn, exitWound, shortPath;
        bool distinctExit;
        std::vector<uint8_t> kinds;
    };
    // The flags are set by hand, so this covers ApplyDecal's choice alone. A short path yields a
    // single graze decal even with the exit flag set. An exit adds a second decal if it is a
    // separate hit: where both pointers name the same hit, the entry decal stands alone. A go-on
    // flag of 0 selects the armour version of the kind.
    const Case cases[] = {
        {"bullet through", kRowRifle, 1, 1, 0, true, {PDT_ENTER, PDT_EXIT}},
        {"bullet held", kRowRifle, 0, 0, 0, true, {PDT_KEVELAR}},
        {"bullet stopped inside", kRowRifle, 1, 0, 0, true, {PDT_ENTER}},
        {"exit through the entry hit", kRowRifle, 1, 1, 0, false, {PDT_ENTER}},
        {"graze", kRowRifle, 1, 1, 1, true, {PDT_GRAZE}},
        {"graze held", kRowRifle, 0, 1, 1, true, {PDT_KEV_GRAZE}},
        {"pellet", kRowShotgun, 1, 0, 0, true, {PDT_SHOT}},
        {"pellet held", kRowShotgun, 0, 0, 0, true, {PDT_KEV_SHOT}},
    };
    const ModelNodeHit entry = Hit("back_3");
    const ModelNodeHit exit = Hit("back_3", Vector3(0, 0, -10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearSentMessages();
        HitPair pair = BulletPair(Gun(c.row), &entry, c.distinctExit ? &exit : &entry, 1.0f);
        // Chest and back both belong to the torso, so the region returned is the same whether one
        // decal or two are made.
        pair.m_EntryZone = DZ_CHEST;
        pair.m_ExitZone = DZ_BACK;
        pair.m_GoOn = c.goOn;
        pair.m_ExitWound = c.exitWound;
        pair.m_ShortPath = c.shortPath;
        EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), PDTFLAGS_TORSO);
        const auto sent = DecalMessages();
        ASSERT_EQ(sent.size(), c.kinds.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i][0], 6) << "the victim's player index";
            EXPECT_EQ(sent[i][2], c.kinds[i]);
        }
    }
}

TEST_F(DecalTest, PositionBytesAreClampedAndScaled) {
    struct Case {
        float u, v;
        uint16_t layout;
        uint8_t flags, uByte, vByte;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // u is scaled to 255 and cut down: 0.5 gives 127. In layout 0, v is scaled to 127, so 0.5
    // gives 63. The layout 1 rows agree with v * 511 split into a flag and a byte: 0.4 gives 204,
    // while 0.6 gives 306, sent as kDecalVUpperHalf and 306 - 256 = 50. Values outside 0 to 1 go
    // to the nearer end and NaN gives 0.
    const Case cases[] = {
        {0.5f, 0.5f, 0, kDecalVNarrow, 127, 63},
        {1.0f, 1.0f, 0, kDecalVNarrow, 255, 127},
        {0.2f, 0.4f, 1, 0, 51, 204},
        {0.5f, 0.6f, 1, kDecalVUpperHalf, 127, 50},
        {1.0f, 1.0f, 1, kDecalVUpperHalf, 255, 255},
        {-3.0f, nan, 0, kDecalVNarrow, 0, 0},
        {7.0f, 2.0f, 1, kDecalVUpperHalf, 255, 255},
        {nan, -1.0f, 1, 0, 0, 0},
    };
    GunBase* rifle = Gun(kRowRifle);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
        core().ClearSentMessages();
        const ModelNodeHit entry = Hit("back_3", Vector3(), c.u, c.v, c.layout);
        HitPair pair = BulletPair(rifle, &entry, nullptr, 1.0f);
        pair.m_GoOn = 1;
        EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), PDTFLAGS_TORSO);
        const auto sent = DecalMessages();
        ASSERT_EQ(sent.size(), 1u);
        // Compares the whole message, so an extra or missing byte fails as well as a wrong value.
        EXPECT_EQ(sent[0], (std::vector<uint8_t>{6, c.flags, PDT_ENTER, c.uByte, c.vByte}));
        // New decals go to the end of the list, so the last entry is the one just made. It must
        // hold the same packed values as the message, and the time set in SetUp.
        const DamageDecal stored = victim->m_DamageDecals.GetAt(victim->m_DamageDecals.Count() - 1);
        EXPECT_EQ(stored.m_Flags, c.flags);
        EXPECT_EQ(stored.m_U, c.uByte);
        EXPECT_EQ(stored.m_V, c.vByte);
        EXPECT_EQ(stored.m_Animation, static_cast<uint32_t>(PDT_ENTER));
        EXPECT_EQ(stored.m_Time, 10.0f);
    }
}

TEST_F(DecalTest, AlternateAndCartridgeFlags) {
    struct Case {
        const char* name;
        bool gun;
        uint32_t row;
        int32_t attack;
        float time;
        uint8_t flags;  // besides the narrow-v flag
    };
    // For bullets and stabs the alternate flag follows whether the time in hundredths is odd:
    // 10.01 gives 1001. Slashes go by the attack instead: the first has the flag on an even tick,
    // the second lacks it on an odd one. At 200000.015625 the hundredths are 20000001.56; floats
    // of that size are 2 apart, so a product held in a float would come out even and lose the
    // flag.
    const Case cases[] = {
        {"rifle even tick", true, kRowRifle, kDecalAttackBullet, 10.0f, 0},
        {"rifle odd tick", true, kRowRifle, kDecalAttackBullet, 10.01f, kDecalAlternate},
        {"cartridge 2", true, kRowFiveSeven, kDecalAttackBullet, 10.0f, kDecalCartridge2},
        {"cartridge 4", true, kRowAk, kDecalAttackBullet, 10.01f, kDecalAlternate | kDecalCartridge145},
        {"first slash", false, 0, kDecalAttackSlash1, 10.0f, kDecalAlternate},
        {"second slash odd tick", false, 0, kDecalAttackSlash2, 10.01f, 0},
        {"stab even tick", false, 0, kDecalAttackStab, 10.0f, 0},
        {"stab odd tick", false, 0, kDecalAttackStab, 10.01f, kDecalAlternate},
        // Two days and more into a server's run: the hundredths still count.
        {"rifle odd tick on a long clock", true, kRowRifle, kDecalAttackBullet, 200000.015625f, kDecalAlternate},
        {"rifle even tick on a long clock", true, kRowRifle, kDecalAttackBullet, 200000.0f, 0},
        {"stab odd tick on a long clock", false, 0, kDecalAttackStab, 200000.015625f, kDecalAlternate},
    };
    const ModelNodeHit entry = Hit("back_3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearSentMessages();
        core().SetTime(c.time);
        HitPair pair = BulletPair(c.gun ? Gun(c.row) : nullptr, &entry, nullptr, 1.0f);
        if (!c.gun) pair.m_pItem = Knife();
        pair.m_GoOn = 1;
        PlayerDamageDecalTable::ApplyDecal(&pair, c.attack);
        const auto sent = DecalMessages();
        ASSERT_EQ(sent.size(), 1u);
        // Hit uses layout 0 here, so the narrow-v flag is part of each result.
        EXPECT_EQ(sent[0][1], kDecalVNarrow | c.flags);
    }
}

TEST_F(DecalTest, VictimsAndZonesWithoutDecals) {
    GunBase* rifle = Gun(kRowRifle);
    struct Case {
        const char* name;
        int32_t specialty;
        bool team;
        int32_t entryZone, exitZone;
        uint32_t result;
        size_t messages;
    };
    // A victim that takes no decals still returns the entry's region: an upper leg with specialty
    // 8 gives the upper limbs and no message. Otherwise hands and feet draw nothing and the region
    // of the last decal made is returned: hand then back gives the torso, head then neck the
    // neck's region. Hand then foot makes no decal and returns 0.
    const Case cases[] = {
        {"intel officer", 7, true, DZ_FACE, DZ_BACK_HEAD, PDTFLAGS_HEAD, 0},
        {"no specialty", 8, true, DZ_RIGHT_UPPER_LEG, DZ_BACK, PDTFLAGS_UPPER_ARMSLEGS, 0},
        {"no team object", 0, false, DZ_CHEST, DZ_BACK, PDTFLAGS_TORSO, 0},
        {"no team, hand", 0, false, DZ_LEFT_HAND, DZ_LEFT_HAND, PDTFLAGS_LOWER_ARMSLEGS, 0},
        {"hand then foot", 0, true, DZ_RIGHT_HAND, DZ_LEFT_FOOT, 0, 0},
        {"hand then back", 0, true, DZ_LEFT_HAND, DZ_BACK, PDTFLAGS_TORSO, 1},
        {"neck then foot", 0, true, DZ_NECK, DZ_RIGHT_FOOT, PDTFLAGS_LOWER_ARMSLEGS, 1},
        {"head then neck", 0, true, DZ_FACE, DZ_NECK, PDTFLAGS_LOWER_ARMSLEGS, 2},
        {"VIP", 6, true, DZ_FACE, DZ_BACK_HEAD, PDTFLAGS_HEAD, 2},
    };
    const ModelNodeHit entry = Hit("back_3");
    const ModelNodeHit exit = Hit("back_1", Vector3(0, 0, -10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().ClearSentMessages();
        // The victim is shared by the cases, so its list is emptied to let the count below equal
        // this case's messages.
        victim->m_DamageDecals.Release();
        victim->m_Specialty = c.specialty;
        victim->SetTeamObject(c.team ? &team : nullptr);
        HitPair pair = BulletPair(rifle, &entry, &exit, 1.0f);
        pair.m_EntryZone = c.entryZone;
        pair.m_ExitZone = c.exitZone;
        pair.m_GoOn = pair.m_ExitWound = 1;
        EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), c.result);
        EXPECT_EQ(DecalMessages().size(), c.messages);
        EXPECT_EQ(victim->m_DamageDecals.Count(), static_cast<int32_t>(c.messages));
    }
}

TEST_F(DecalTest, SeveralMatchingRecordsAreChosenAtRandom) {
    // Records 0 and 2 fit an entry wound in the torso; record 1 has the wrong kind and record 3
    // the wrong region.
    UseFile("VERSION 1.2\nNUM_DECAL_ANIMS 4\n" + Record("PDT_ENTER", "PDTFLAGS_TORSO") +
            Record("PDT_EXIT", "PDTFLAGS_TORSO") + Record("PDT_ENTER", "PDTFLAGS_HEAD PDTFLAGS_TORSO") +
            Record("PDT_ENTER", "PDTFLAGS_HEAD"));
    GunBase* rifle = Gun(kRowRifle);
    const ModelNodeHit entry = Hit("back_3");
    std::set<uint8_t> chosen;
    // With two equal candidates, 40 draws would miss one of them about twice in 2^40 runs. The
    // messages pile up over the loop and are read once at the end.
    for (int i = 0; i < 40; ++i) {
        HitPair pair = BulletPair(rifle, &entry, nullptr, 1.0f);
        pair.m_GoOn = 1;
        PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet);
    }
    for (const auto& bytes : DecalMessages()) chosen.insert(bytes[2]);
    EXPECT_EQ(chosen, (std::set<uint8_t>{0, 2}));
}

// --- Decal blocks -------------------------------------------------------------------

TEST_F(DecalTest, TheFortyFirstDecalReusesTheOldestBlock) {
    GunBase* rifle = Gun(kRowRifle);
    const int32_t pool = CountPool();
    ASSERT_EQ(pool, ObjectLists::kDecalBlockCount);
    for (int i = 0; i < 41; ++i) {
        // u carries the decal's number: i / 255 scaled by 255 is i again, and the added 0.001
        // keeps rounding from cutting it down to i - 1.
        const ModelNodeHit entry = Hit("back_3", Vector3(), static_cast<float>(i) / 255.0f + 0.001f);
        HitPair pair = BulletPair(rifle, &entry, nullptr, 1.0f);
        pair.m_GoOn = 1;
        ASSERT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), PDTFLAGS_TORSO);
    }
    EXPECT_EQ(victim->m_DamageDecals.Count(), DamageDecalList::kMaxDecals);
    // 41 decals numbered 0 to 40 in a list of 40 leave 1 at the front and 40 at the end. The pool
    // loses 40 blocks, not 41, while the messages still number 41.
    EXPECT_EQ(victim->m_DamageDecals.GetAt(0).m_U, 1) << "the first decal's block was reused";
    EXPECT_EQ(victim->m_DamageDecals.GetAt(39).m_U, 40);
    EXPECT_EQ(CountPool(), pool - DamageDecalList::kMaxDecals);
    EXPECT_EQ(DecalMessages().size(), 41u);

    // Spawn, release and destruction give the blocks back to the pool.
    victim->Spawn();
    EXPECT_EQ(victim->m_DamageDecals.Count(), 0);
    EXPECT_EQ(CountPool(), pool);
    const ModelNodeHit entry = Hit("back_3");
    HitPair pair = BulletPair(rifle, &entry, nullptr, 1.0f);
    PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet);
    victim->Release();
    EXPECT_EQ(CountPool(), pool);
    // A victim without a team object takes no decals, so the team is set again before the next
    // one; otherwise the pool count would not drop by 1.
    victim->SetTeamObject(&team);
    PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet);
    EXPECT_EQ(CountPool(), pool - 1);
    // The removal completes in the flush, and the blocks are counted after it. The victim pointer
    // is no longer valid from here on.
    engine.RemoveObject(victim->GetEngineObject());
    core().FlushRemovals();
    EXPECT_EQ(CountPool(), pool);
}

TEST_F(DecalTest, EmptyPoolOrNoMessageMakesNoDecal) {
    GunBase* rifle = Gun(kRowRifle);
    // Holds the whole pool so that the next allocation fails. The blocks must be given back before
    // the second half of the test, which needs two.
    std::vector<LinkedListNode*> taken;
    while (LinkedListNode* node = ObjectLists::AllocDecalBlock()) taken.push_back(node);
    const ModelNodeHit entry = Hit("back_3");
    const ModelNodeHit exit = Hit("back_1", Vector3(0, 0, -10));
    HitPair pair = BulletPair(rifle, &entry, &exit, 1.0f);
    pair.m_GoOn = pair.m_ExitWound = 1;
    // With no block there is no decal at all: no message goes out, and the region returned is 0
    // even though the pair hit the torso.
    EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), 0u);
    EXPECT_TRUE(DecalMessages().empty());
    EXPECT_EQ(victim->m_DamageDecals.Count(), 0);
    for (LinkedListNode* node : taken) ObjectLists::FreeDecalBlock(node);

    // The block is stored before the message is made, so a failed message doesn't undo the entry
    // and exit decals, and the region is still returned. The failure is switched off again before
    // the messages are read.
    core().SetCreateMessageFails(true);
    EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), PDTFLAGS_TORSO);
    core().SetCreateMessageFails(false);
    EXPECT_TRUE(DecalMessages().empty());
    EXPECT_EQ(victim->m_DamageDecals.Count(), 2) << "the blocks stay";
}

TEST_F(DecalTest, WithoutAnimationsEveryDecalUsesIndexZero) {
    PlayerDamageDecalTable::Free();
    EXPECT_EQ(PlayerDamageDecalTable::GetAnimCount(), 0);
    const ModelNodeHit entry = Hit("head");
    HitPair pair = BulletPair(Gun(kRowRifle), &entry, nullptr, 1.0f);
    pair.m_EntryZone = DZ_FACE;
    // A go-on flag of 0 asks for the armour decal, a kind whose own index isn't 0. The 0 sent
    // therefore comes from the empty table.
    pair.m_GoOn = 0;
    EXPECT_EQ(PlayerDamageDecalTable::ApplyDecal(&pair, kDecalAttackBullet), PDTFLAGS_HEAD);
    const auto sent = DecalMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0);
}

}  // namespace
