// Wound, eye and badge decals on the remote characters' skins, and the skin
// tables they are placed by.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "clientshell/other_player_client.h"
#include "common/damage_decal_names.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using kntest::LocalPlayerTest;

class SkinDecalTest : public LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        LoadSampleSkins();
        // Drops whatever setting up printed, so a test that reads the console sees only the lines
        // its own steps cause.
        core().ClearConsoleLines();
    }
    // The shell's own instance, so direct calls here and delivered messages work on the same
    // records and pool.
    PlayerDamage& Damage() { return shell->m_PlayerDamage; }
    // A living character with a model that takes `capacity` decals.
    OtherPlayerClient& Victim(int index, int specialty = 0, uint32_t capacity = 64) {
        OtherPlayerClient& other = *shell->AssignOtherPlayer(static_cast<int8_t>(index));
        ObjectCreateRecord record;
        std::strncpy(record.m_Filename, "models/soldier.abc", sizeof(record.m_Filename) - 1);
        ObjectHandle model = core().CreatePlainObject(record);
        // The limit belongs to the model, not to PlayerDamage: a small capacity makes the engine
        // refuse a decal while the character may still hold more records.
        engine.SetModelDecalCapacity(model, capacity);
        other.SetSpecialty(specialty);
        other.SetLifeState(3);
        other.SetModelObject(model);
        return other;
    }
    // The message is five bytes in this order: character, flags, animation, then the hit point in
    // skin texels. The character must already exist through Victim, or the index names nobody with
    // a model.
    void Wound(int index, int flags, int anim, int x, int y) {
        Deliver(MID_PLAYER_DAMAGE_DECAL, Bytes().B(index).B(flags).B(anim).B(x).B(y));
    }
    // Reads the model itself, so a record without a decal, or a decal left behind without a
    // record, shows up as a mismatch with GetDecalCount. The result is a snapshot; call again
    // after each change.
    std::vector<standin::ModelDecalInfo> Painted(OtherPlayerClient& other) {
        standin::EffectObjectInfo info;
        engine.InspectEffect(other.GetEngineObject(), &info);
        return info.modelDecals;
    }
    // Replaces one attribute file of the test folder and reads all three again.
    void Rewrite(const char* name, const std::string& text) {
        folder.Write(std::string("kestrane/attributes/") + name, text);
        Damage().LoadAttributes();
    }
};

// Pins the positions in the sample files that code refers to by index: animation 8 holds the eyes,
// 10 the digits and 12 the badge. Reordering the animations in the file would break this.
TEST_F(SkinDecalTest, SampleFilesGiveEyesDigitsAndBadgeWhereTheClientLooks) {
    EXPECT_TRUE(core().ConsoleLines().empty());
    EXPECT_EQ(Damage().GetSkinCount(), 10);
    EXPECT_EQ(Damage().GetViewArmTextureCount(), 5);
    // Stops here if the table is short, since the lines below dereference entries up to index 12.
    ASSERT_EQ(Damage().m_DamageAnimCount, 22);
    EXPECT_EQ(Damage().GetDamageAnim(8)->m_Type, 13);
    EXPECT_EQ(Damage().GetDamageAnim(8)->m_FrameCount, 5);
    EXPECT_EQ(Damage().GetDamageAnim(10)->m_Type, 14);
    EXPECT_EQ(Damage().GetDamageAnim(10)->m_FrameCount, 10);
    EXPECT_EQ(Damage().GetDamageAnim(12)->m_Type, 15);
    // A frame is six values in file order: the rectangle in 0 to 3 and the hot spot in 4 and 5.
    // Animation 10 has ten frames, one for each digit, so frame 7 is the digit 7.
    const uint16_t* digit7 = Damage().GetDamageAnim(10)->m_pFrames[7];
    EXPECT_EQ(digit7[0], 175);
    EXPECT_EQ(digit7[3], 31);
    OtherPlayerClient& other = Victim(3, 1);
    EXPECT_STREQ(PlayerDamage::GetViewArmTexture(&other), "SKINS\\HANDS\\WOODLAND.DTX");
    EXPECT_EQ(Damage().GetViewArmType(&other), 1);
    EXPECT_EQ(Damage().GetSkinLayout(&other), 0);
    other.SetSpecialty(8);
    // 255 means no layout. A specialty outside the table has to give this instead of reading past
    // the record.
    EXPECT_EQ(Damage().GetSkinLayout(&other), 255);
}

// Follows one wound from message to pixels: placing by the hot spot, stepping through the frames,
// then three messages that must leave no trace.
TEST_F(SkinDecalTest, WoundsPaintInTheirZoneAndAdvanceByTheirDelay) {
    OtherPlayerClient& other = Victim(3);
    Wound(3, 0, 0, 100, 50);  // record 0: 4 frames, 0.05 s
    ASSERT_EQ(Painted(other).size(), 1u);
    const standin::ModelDecalInfo first = Painted(other)[0];
    // Frame 0 (0,0)-(31,31), hot spot (16,16) on (100,50): zone 1 keeps its size.
    EXPECT_FLOAT_EQ(first.target[0], 84.0f / 256.0f);
    // The skin is 256 by 512 texels and the hot spot lands on the hit point: left is 100 - 16 =
    // 84, top is 50 - 16 = 34, and the right edge is 84 + 31 = 115.
    EXPECT_FLOAT_EQ(first.target[1], 34.0f / 512.0f);
    EXPECT_FLOAT_EQ(first.target[2], 115.0f / 256.0f);
    // Source coordinates are fractions of the wound sheet, which is 512 texels wide, not of the
    // skin.
    EXPECT_FLOAT_EQ(first.source[2], 31.0f / 512.0f);
    EXPECT_EQ(first.texture, "sprites/DecalDTX/PlayerDamage.dtx");

    CharacterBase* const table[] = {&other};
    // 0.04 s is under the 0.05 s delay, so this update must leave frame 0 in place.
    Advance(0.04f);
    Damage().Update(table, 1);
    EXPECT_EQ(Damage().GetDecal(&other, 0)->m_Frame, 0);
    // Five steps, each longer than the delay, for an animation with only three frames left to
    // reach. The last two steps must neither wrap round nor run past the frame table.
    for (int frame = 1; frame <= 5; ++frame) {
        Advance(0.051f);
        Damage().Update(table, 1);
    }
    EXPECT_EQ(Damage().GetDecal(&other, 0)->m_Frame, 3) << "stops at the last frame";
    // Frame 3 starts at 3 * 32 = 96 on the sheet, so the model shows the new picture and not just
    // an advanced counter.
    EXPECT_FLOAT_EQ(Painted(other)[0].source[0], 96.0f / 512.0f);
    // A step replaces the painted decal. If it added one, the model would hold four by now.
    ASSERT_EQ(Painted(other).size(), 1u);

    Wound(3, 0, 0, 200, 200);  // outside every zone of layout 0
    EXPECT_EQ(Damage().GetDecalCount(&other), 1);
    // A wound that finds no zone must not keep a record, so only the first wound is out of the
    // pool.
    EXPECT_EQ(Damage().GetFreeCount(), PlayerDamage::kRecordCount - 1);
    // The sample has 22 animations, so 21 is the last valid index.
    Wound(3, 0, 22, 100, 50);  // no such animation
    Deliver(MID_PLAYER_DAMAGE_DECAL, Bytes().B(3).B(0).B(0).B(100));  // cut short
    EXPECT_EQ(Damage().GetDecalCount(&other), 1);
}

// A character holds at most 30 records. Two eyes and a badge leave room for 27 wounds, and the
// next wound has to push out a wound, although the eyes and badge are older.
TEST_F(SkinDecalTest, TheThirtyFirstWoundReplacesTheOldestButNeverEyesOrBadge) {
    OtherPlayerClient& other = Victim(3);
    int32_t eyes[2] = {-1, -1};
    ASSERT_TRUE(Damage().ApplyEyes(&other, eyes));
    EXPECT_NE(eyes[0], eyes[1]);
    ASSERT_TRUE(Damage().ApplyCustomDecal(&other, "temp\\Ann.DTX"));
    EXPECT_NE(other.m_pBadgeDecal, nullptr);
    const std::vector<standin::ModelDecalInfo> marks = Painted(other);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].flags, 0x20u);
    EXPECT_EQ(marks[2].texture, "temp\\Ann.DTX");
    // The x values run from 10 to 36, one for each wound, so the checks below can tell by m_X
    // which wound was dropped.
    for (int i = 0; i < 27; ++i) Wound(3, 0, 7, 10 + i, 20);
    EXPECT_EQ(Damage().GetDecalCount(&other), 30);
    Wound(3, 0, 7, 99, 99);
    EXPECT_EQ(Damage().GetDecalCount(&other), 30);
    EXPECT_EQ(Damage().GetDecal(&other, 0)->m_Anim, PlayerDamage::kEyeAnim);
    EXPECT_EQ(Damage().GetDecal(&other, 2)->m_Anim, PlayerDamage::kBadgeAnim);
    EXPECT_EQ(Damage().GetDecal(&other, 3)->m_X, 11) << "the first wound went";
    // Records keep their order of arrival: after the wound with x 10 goes, the rest move down one
    // and the new wound takes the last place, 29.
    EXPECT_EQ(Damage().GetDecal(&other, 29)->m_X, 99);
    // The replaced wound must leave the model too, or the engine would count 31.
    EXPECT_EQ(Painted(other).size(), 30u);

    Damage().ClearWounds(&other);
    EXPECT_EQ(Damage().GetDecalCount(&other), 3);
    // ClearWounds passes over the eyes and badge, so each needs its own removal. Clearing the
    // badge pointer is what gives the badge's record back.
    Damage().RemoveEyes(&other);
    other.SetBadgeDecal(nullptr);
    EXPECT_EQ(Damage().GetDecalCount(&other), 0);
    EXPECT_TRUE(Painted(other).empty());
    EXPECT_EQ(Damage().GetFreeCount(), PlayerDamage::kRecordCount);
}

// A damage message names a wound: one naming the eye, digit or badge
// animation is dropped. Painted, such a mark outlived every death and round
// (only wounds are healed) and, being taken for an eye or a badge, was never
// replaced, so thirty of them left the character no room for a wound.
TEST_F(SkinDecalTest, ADamageMessageNamingNoWoundPaintsNothing) {
    OtherPlayerClient& other = Victim(3);
    for (int anim : {PlayerDamage::kEyeAnim, 10, PlayerDamage::kBadgeAnim}) {
        SCOPED_TRACE(anim);
        // Wound types run up to PDT_KEV_SHRAPNEL. This makes sure the sample still has a mark that
        // is not a wound at this index; otherwise the loop would prove nothing.
        ASSERT_GT(Damage().GetDamageAnim(anim)->m_Type, PDT_KEV_SHRAPNEL);
        // As many tries as a character has room for: if they were accepted, they would fill it
        // completely.
        for (int i = 0; i < PlayerDamage::kMaxPerCharacter; ++i) Wound(3, 0, anim, 100, 50);
        EXPECT_EQ(Damage().GetDecalCount(&other), 0);
        EXPECT_TRUE(Painted(other).empty());
    }
    Wound(3, 0, 0, 100, 50);
    EXPECT_EQ(Damage().GetDecalCount(&other), 1);
}

// A badge animation given more than one frame still shows the player's own
// picture: the frame steps are for wounds. Stepped, it was painted again
// from the wound sheet, and one that could not be painted again went back to
// the pool while its character still held it.
TEST_F(SkinDecalTest, ABadgeStaysThePlayersPictureWhateverFramesItsAnimationHas) {
    std::ifstream in(std::filesystem::path(kntest::SourceData()) / "kestrane/attributes/PlayerDamageDecals.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string single = "Type PDT_CUSTOMDECAL\n\tFlags { PDTFLAGS_TORSO }\n\tNumFrames 1\n\tDelay 0.0\n";
    // The search is for the exact sample text, tabs included. If the sample's badge entry is
    // edited, the test stops here instead of passing with an unchanged file.
    const size_t at = text.find(single);
    ASSERT_NE(at, std::string::npos);
    // The added rectangle matters as much as NumFrames 2, because the loader keeps only as many
    // frames as it finds described.
    text.replace(at, single.size(),
                 "Type PDT_CUSTOMDECAL\n\tFlags { PDTFLAGS_TORSO }\n\tNumFrames 2\n\tDelay 0.1\n"
                 "\tDecal Dims 0 0 31 31 HotSpot 16 16\n");
    Rewrite("PlayerDamageDecals.txt", text);
    ASSERT_EQ(Damage().GetDamageAnim(PlayerDamage::kBadgeAnim)->m_FrameCount, 2);

    OtherPlayerClient& other = Victim(3);
    ASSERT_TRUE(Damage().ApplyCustomDecal(&other, "temp\\Ann.DTX"));
    CharacterBase* const table[] = {&other};
    // Each step of 0.2 s is twice the 0.1 s delay, so a wound with this animation would reach its
    // second frame on the first pass.
    for (int frame = 0; frame < 3; ++frame) {
        Advance(0.2f);
        Damage().Update(table, 1);
    }
    ASSERT_EQ(Painted(other).size(), 1u);
    EXPECT_EQ(Painted(other)[0].texture, "temp\\Ann.DTX");
    EXPECT_EQ(Damage().GetDecal(&other, 0)->m_Frame, 0);
}

// With blood off, face decals are dropped and other wounds are painted with a substitute
// animation. The record stores the substitute, so m_Anim tells which one was chosen.
TEST_F(SkinDecalTest, BloodOffPaintsArmouredWoundsAndNoFaceDecals) {
    shell->GetGameSettings().m_BloodSpray = 0;
    OtherPlayerClient& other = Victim(3);
    Wound(3, 0x1, 0, 40, 40);  // a face decal
    EXPECT_EQ(Damage().GetDecalCount(&other), 0);
    struct Case {
        int anim;
        int painted;
    };
    // Pairs of the animation asked for and the one painted. Animations 0 and 4 share the
    // substitute 6, and 6 itself stays as it is.
    const Case cases[] = {{0, 6}, {4, 6}, {7, 17}, {11, 19}, {6, 6}, {13, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anim);
        Wound(3, 0, c.anim, 40, 40);
        // The newest record is the last one, at count - 1.
        EXPECT_EQ(Damage().GetDecal(&other, Damage().GetDecalCount(&other) - 1)->m_Anim, c.painted);
    }
    shell->GetGameSettings().m_BloodSpray = 1;
    // The setting is read when a wound arrives, so the same animation 0 is now painted unchanged
    // without loading anything again.
    Wound(3, 0, 0, 40, 40);
    EXPECT_EQ(Damage().GetDecal(&other, Damage().GetDecalCount(&other) - 1)->m_Anim, 0);
}

// Feeds the loader counts and indexes larger than the data behind them. Counts must shrink to what
// the file holds, and a bad index must end in a default or in no decal.
TEST_F(SkinDecalTest, IndexesFromFilesAndWorldStayInsideTheirTables) {
    // Five affiliations are promised and one is given. In an Info line the second number is the
    // layout and the last the arm texture, so COMMANDO has layout 2 and RECON arm texture 9,
    // though only five textures are loaded.
    Rewrite("affiliation.txt",
            "AFFILIATION_VERSION 1.5\nNUM_KN_AFFILIATIONS 5\nKN_Affiliations\n{\n SkinName \"/a\"\n"
            " Info COMMANDO 0 2 212 70 196 70 EC_BLUE 230 60 200 VAM_TYPEA 0;\n"
            " Info RECON 0 0 212 70 196 70 EC_OTHER 230 60 200 VAM_TYPEE 9;\n"
            " Info SNIPER 0 0 212 70 196 70 EC_BLUE 128 60 200 VAM_TYPED 1;\n}\n");
    // Promises 100000 animations but holds two, and nine frames in the first but describes one.
    // The loaded counts must be 2 and 1.
    Rewrite("PlayerDamageDecals.txt", "VERSION 1.2\nNUM_DECAL_ANIMS 100000\n"
                                      "DamageAnim { Type PDT_ENTER Flags { PDTFLAGS_HEAD } NumFrames 9 Delay 0.1\n"
                                      " Decal Dims 0 0 31 31 HotSpot 16 16 }\n"
                                      "DamageAnim { Type PDT_EYEBALL Flags { } NumFrames 4 Delay 0\n"
                                      " Decal Dims 0 0 15 15 HotSpot 8 8 Decal Dims 16 0 31 15 HotSpot 24 8\n"
                                      " Decal Dims 32 0 47 15 HotSpot 40 8 Decal Dims 48 0 63 15 HotSpot 56 8 }\n");
    EXPECT_EQ(Damage().GetSkinCount(), 1) << "the count is bounded by the file";
    EXPECT_EQ(Damage().m_DamageAnimCount, 2);
    EXPECT_EQ(Damage().GetDamageAnim(0)->m_FrameCount, 1);
    struct Case {
        const char* name;
        int specialty;
        bool wound;
        const char* arms;
        int armType;
    };
    // Specialties 0, 1 and 3 are the COMMANDO, RECON and SNIPER lines. RECON's texture 9 falls
    // back to the woodland arms and its unknown arm type to 0, while its valid layout 0 still
    // takes a wound.
    const Case cases[] = {
        {"layout 2", 0, false, "SKINS\\HANDS\\WOODLAND.DTX", 0},
        {"arm texture 9, colour 4 beyond the eye frames, unknown arms", 1, true, "SKINS\\HANDS\\WOODLAND.DTX", 0},
        {"arm texture 1", 3, true, "SKINS\\HANDS\\DESERT.DTX", 3},
        {"specialty 7", 7, false, "SKINS\\HANDS\\WOODLAND.DTX", 0},
        {"specialty 8", 8, false, "SKINS\\HANDS\\WOODLAND.DTX", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherPlayerClient& other = Victim(5, c.specialty);
        Wound(5, 0, 0, 100, 50);
        EXPECT_EQ(Damage().GetDecalCount(&other), c.wound ? 1 : 0);
        int32_t eyes[2];
        EXPECT_FALSE(Damage().ApplyEyes(&other, eyes));
        EXPECT_STREQ(PlayerDamage::GetViewArmTexture(&other), c.arms);
        EXPECT_EQ(Damage().GetViewArmType(&other), c.armType);
        // The rows share character 5. Its records go back and its state is reset, so the next row
        // counts from zero and the pool is full at the end.
        Damage().ClearActor(&other);
        other.Reset();
    }
    EXPECT_EQ(Damage().GetFreeCount(), PlayerDamage::kRecordCount);
}

// A record short of one of its keys, or a frame short of its rectangle or hot
// spot, loses at most the rest of its own values: the animations after it keep
// the indexes the server picks them by.
TEST_F(SkinDecalTest, AKeyMissingFromAnAnimationLeavesTheLaterAnimationsInPlace) {
    const auto record = [](const std::string& body) { return "DamageAnim\n{\n" + body + "}\n"; };
    const std::string head = "\tType PDT_ENTER\n\tFlags { PDTFLAGS_TORSO }\n";
    const std::string frame = "\tDecal Dims 1 2 3 4 HotSpot 5 6\n";
    // The two later animations use different numbers throughout, so a value read from the wrong
    // block or the wrong frame cannot match by chance.
    const std::string later = record("\tType PDT_EXIT\n\tFlags { PDTFLAGS_HEAD }\n\tNumFrames 2\n\tDelay 0.25\n"
                                     "\tDecal Dims 10 11 12 13 HotSpot 14 15\n\tDecal Dims 20 21 22 23 HotSpot 24 25\n") +
                              record("\tType PDT_STAB\n\tFlags { PDTFLAGS_UPPER_ARMSLEGS }\n\tNumFrames 1\n"
                                     "\tDelay 0.5\n\tDecal Dims 30 31 32 33 HotSpot 34 35\n");
    // The frames column is the first animation's expected count. A missing key gives 0, because
    // reading that record ends before its frames; a second Decal entry that is only partly filled
    // still counts, giving 2.
    const struct {
        const char* name;
        std::string first;
        int frames;
    } cases[] = {
        {"whole", record(head + "\tNumFrames 2\n\tDelay 0.125\n" + frame + frame), 2},
        {"no Delay", record(head + "\tNumFrames 2\n" + frame + frame), 0},
        {"no NumFrames", record(head + "\tDelay 0.125\n" + frame), 0},
        {"no Type", record("\tFlags { PDTFLAGS_TORSO }\n\tNumFrames 1\n\tDelay 0.125\n" + frame), 0},
        {"no Flags", record("\tType PDT_ENTER\n\tNumFrames 1\n\tDelay 0.125\n" + frame), 0},
        {"last frame without hot spot", record(head + "\tNumFrames 2\n\tDelay 0.125\n" + frame + "\tDecal Dims 1 2 3 4\n"),
         2},
        {"last frame without rectangle", record(head + "\tNumFrames 2\n\tDelay 0.125\n" + frame + "\tDecal HotSpot 5 6\n"),
         2},
        {"last hot spot without its values", record(head + "\tNumFrames 2\n\tDelay 0.125\n" + frame +
                                                    "\tDecal Dims 1 2 3 4 HotSpot\n"),
         2},
        {"Delay without its value", record(head + "\tNumFrames 0\n\tDelay\n"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rewrite("PlayerDamageDecals.txt", "VERSION 1.2\nNUM_DECAL_ANIMS 3\n" + c.first + later);
        // The damaged record keeps its place in the table. If it were dropped, PDT_EXIT would move
        // to index 0 and the server's indexes would pick the wrong animation.
        ASSERT_EQ(Damage().m_DamageAnimCount, 3);
        EXPECT_EQ(Damage().GetDamageAnim(0)->m_FrameCount, c.frames);
        const PlayerDamageAnim* exit = Damage().GetDamageAnim(1);
        EXPECT_EQ(exit->m_Type, PDT_EXIT);
        EXPECT_EQ(exit->m_ZoneFlags, PDTFLAGS_HEAD);
        // 0.25 and 0.5 are exact in binary, so plain equality is enough for the delays.
        EXPECT_EQ(exit->m_Delay, 0.25f);
        ASSERT_EQ(exit->m_FrameCount, 2);
        EXPECT_EQ(exit->m_pFrames[0][0], 10);
        // The last value of the last frame: it is right only if the whole block was read from its
        // proper start.
        EXPECT_EQ(exit->m_pFrames[1][5], 25);
        const PlayerDamageAnim* stab = Damage().GetDamageAnim(2);
        EXPECT_EQ(stab->m_Type, PDT_STAB);
        EXPECT_EQ(stab->m_ZoneFlags, PDTFLAGS_UPPER_ARMSLEGS);
        EXPECT_EQ(stab->m_Delay, 0.5f);
        ASSERT_EQ(stab->m_FrameCount, 1);
        EXPECT_EQ(stab->m_pFrames[0][4], 34);
    }
    // A frame's missing values read as 0; its hot spot is not another frame's.
    Rewrite("PlayerDamageDecals.txt",
            "VERSION 1.2\nNUM_DECAL_ANIMS 3\n" + record(head + "\tNumFrames 2\n\tDelay 0.125\n" + frame +
                                                        "\tDecal Dims 7 8 9 10\n") + later);
    // The frame before has the hot spot 5 6. Zeros here show that a missing hot spot is neither
    // carried over from it nor taken from the record that follows.
    const uint16_t* last = Damage().GetDamageAnim(0)->m_pFrames[1];
    EXPECT_EQ(last[0], 7);
    EXPECT_EQ(last[4], 0);
    EXPECT_EQ(last[5], 0);
}

// An affiliation short of its skin key, of a last value or of the last
// line's ';' keeps the rest of its own lines: the next affiliation reads its own.
TEST_F(SkinDecalTest, AnAffiliationShortOfAValueLeavesTheLaterOnesInPlace) {
    const auto record = [](const std::string& body) { return "KN_Affiliations\n{\n\tID 0\n" + body + "}\n"; };
    const std::string later = record("\tSkinName \"/b\"\n\tInfo SNIPER 0 3 1 2 3 4 EC_GREEN 7 8 9 VAM_TYPEC 2;\n") +
                              record("\tSkinName \"/c\"\n\tInfo MEDIC 0 5 1 2 3 4 EC_HAZEL 7 8 9 VAM_TYPEB 4;\n");
    // The layout stands early in the Info line, so cuts after it still leave 6. Without the skin
    // key the Info line is not taken up at all, and the layout stays 0.
    const struct {
        const char* name;
        std::string first;
        int commandoLayout;
    } cases[] = {
        {"whole", record("\tSkinName \"/a\"\n\tInfo COMMANDO 0 6 1 2 3 4 EC_BLUE 7 8 9 VAM_TYPEA 1;\n"), 6},
        {"no ';' on the last line", record("\tSkinName \"/a\"\n\tInfo COMMANDO 0 6 1 2 3 4 EC_BLUE 7 8 9 VAM_TYPEA 1\n"),
         6},
        {"the last value missing", record("\tSkinName \"/a\"\n\tInfo COMMANDO 0 6 1 2 3 4 EC_BLUE 7 8 9 VAM_TYPEA\n"), 6},
        {"the line cut after the eyes", record("\tSkinName \"/a\"\n\tInfo COMMANDO 0 6 1 2 3 4\n"), 6},
        {"no skin key", record("\tInfo COMMANDO 0 6 1 2 3 4 EC_BLUE 7 8 9 VAM_TYPEA 1;\n"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rewrite("affiliation.txt", "AFFILIATION_VERSION 1.5\nNUM_KN_AFFILIATIONS 3\n" + c.first + later);
        ASSERT_EQ(Damage().GetSkinCount(), 3);
        EXPECT_EQ(Damage().GetSkinRecord(0)->m_Layout[0], c.commandoLayout);
        // Only the next affiliation has a SNIPER line. A value here would mean the first one read
        // on past its closing brace.
        EXPECT_EQ(Damage().GetSkinRecord(0)->m_Layout[3], 0);
        const auto* sniper = Damage().GetSkinRecord(1);
        EXPECT_EQ(sniper->m_Layout[3], 3);
        // EC_GREEN is stored as 2 and the arm texture is the line's last value, also 2. Together
        // with layout 3 they cover the line from start to end.
        EXPECT_EQ(sniper->m_EyeColour[3], 2);
        EXPECT_EQ(sniper->m_ArmTexture[3], 2);
        const auto* medic = Damage().GetSkinRecord(2);
        EXPECT_EQ(medic->m_Layout[4], 5);
        EXPECT_EQ(medic->m_ArmTexture[4], 4);
    }
}

// The files load in the order affiliation, arm textures, animations. A failure ends the load
// there, so that table and those after it are empty while the earlier ones stay.
TEST_F(SkinDecalTest, LoadFailuresEndTheLoadAndLeaveNothingToPaint) {
    struct Case {
        const char* file;
        const char* text;  // null removes the file
        const char* line;
        int skins, arms, anims;
    };
    // For example, a missing ViewArmTextures.txt leaves 10 skins, no arms and no animations. A bad
    // count alone is no failure: -1 affiliations gives 0 skins, yet the 5 arms and 22 animations
    // still load.
    const Case cases[] = {
        {"affiliation.txt", "AFFILIATION_VERSION 1.4\n", "ERROR: affiliation.txt is the wrong version", 0, 0, 0},
        {"affiliation.txt", nullptr, "ERROR: affiliation.txt was not found!", 0, 0, 0},
        {"affiliation.txt",
         "AFFILIATION_VERSION 1.5\nNUM_KN_AFFILIATIONS 2\nKN_Affiliations { SkinName \"/a\" Info COOK 0; }\n",
         "ERROR: There is a CLIENT problem processing team 0 in Affiliation.txt! Parse aborted!", 0, 0, 0},
        {"affiliation.txt", "AFFILIATION_VERSION 1.5\nNUM_KN_AFFILIATIONS -1\n", "", 0, 5, 22},
        {"ViewArmTextures.txt", nullptr, "ERROR: ViewArmTextures.txt was not found!", 10, 0, 0},
        {"ViewArmTextures.txt", "NUM_VIEWARM_TEXTURES 100000\nFileName \"/x.dtx\"\n", "", 10, 1, 22},
        {"PlayerDamageDecals.txt", "VERSION 1.3\n", "ERROR: PlayerDamageDecals.txt is the wrong version", 10, 5,
         0},
        {"PlayerDamageDecals.txt", nullptr, "ERROR: PlayerDamageDecals.txt was not found!", 10, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.text ? c.text : "missing"));
        // Puts back the file the row before replaced or removed. It also leaves full tables, so
        // the zeros expected below show that a failed load does not keep old entries.
        LoadSampleSkins();
        core().ClearConsoleLines();
        const std::filesystem::path path = folder.path() / "kestrane/attributes" / c.file;
        if (c.text) folder.Write(std::string("kestrane/attributes/") + c.file, c.text);
        else std::filesystem::remove(path);
        Damage().LoadAttributes();
        EXPECT_EQ(Damage().GetSkinCount(), c.skins);
        EXPECT_EQ(Damage().GetViewArmTextureCount(), c.arms);
        EXPECT_EQ(Damage().m_DamageAnimCount, c.anims);
        const auto& lines = core().ConsoleLines();
        if (*c.line) {
            // Exactly one line: the load reports the first failure and does not go on to complain
            // about the next file.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // The last row removed the animation file, so the tables are still without animations here and
    // a normal wound must be ignored without harm.
    OtherPlayerClient& other = Victim(3);
    Wound(3, 0, 0, 100, 50);
    EXPECT_TRUE(Painted(other).empty());
}

// The model takes a single decal, so the second wound is refused by the engine after the
// character's own limit has let it through.
TEST_F(SkinDecalTest, ModelsOutOfDecalsReportAndFreeTheRecord) {
    OtherPlayerClient& other = Victim(3, 0, 1);
    Wound(3, 0, 0, 100, 50);
    // Clears what came before, so the single error counted below belongs to the second wound.
    core().ClearErrors();
    Wound(3, 0, 0, 100, 50);
    // The refused wound must not stay as a record without a decal; it would use up the pool and
    // count against the character.
    EXPECT_EQ(Damage().GetDecalCount(&other), 1);
    ASSERT_EQ(core().Errors().size(), 1u);
    EXPECT_EQ(core().Errors()[0].text, "ERROR: BD_MAX_NUM_DECALS_REACHED!(PlayerDamage::ApplyDecalToActor)");
    EXPECT_EQ(core().Errors()[0].file, "clientshell\\player_damage") << "the report names where it was made";
    EXPECT_GT(core().Errors()[0].line, 0);
    int32_t eyes[2];
    EXPECT_FALSE(Damage().ApplyEyes(&other, eyes)) << "both eyes or none";
    // The failed attempt at the eyes must leave the count as it was, with no half-made eye record.
    EXPECT_EQ(Damage().GetDecalCount(&other), 1);
    Damage().ClearActor(&other);
    EXPECT_TRUE(Painted(other).empty());
}

// Leaving the world or the server gives every character's decal records back
// to the shared pool: kept, they drained it world by world and counted as
// wounds of the record's next model.
TEST_F(SkinDecalTest, LeavingTheWorldGivesTheDecalRecordsBack) {
    const struct {
        const char* name;
        std::function<void(GameClientShell&)> leave;
    } cases[] = {
        {"world exit", [](GameClientShell& s) { s.OnExitWorld(); }},
        {"disconnection", [](GameClientShell& s) { s.OnEvent(1, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OtherPlayerClient& other = Victim(3);
        // Five hits on the same spot are not merged: each takes a record of its own, so there are
        // five to give back.
        for (int i = 0; i < 5; ++i) Wound(3, 0, 0, 100, 50);
        ASSERT_EQ(Damage().GetDecalCount(&other), 5);
        c.leave(*shell);
        EXPECT_EQ(Damage().GetDecalCount(&other), 0);
        // The whole pool is free again, so the second row starts as the first did and cannot hide
        // a record lost on the way out.
        EXPECT_EQ(Damage().GetFreeCount(), PlayerDamage::kRecordCount);
    }
}

}  // namespace
