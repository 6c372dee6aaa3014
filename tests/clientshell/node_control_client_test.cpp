// The client's node control in the module: skeleton.txt's records, the
// remote characters' recoils, hits and lip sync, and the conscript dialogue
// going on when each line's lip sync ends.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/kn_sound.h"
#include "clientshell/other_player_client.h"
#include "clientshell/skeleton_recoil.h"
#include "clientshell/sound_manager.h"
#include "clientshell/sound_sets.h"
#include "platform/standin/sndsys/sndsys_control.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using kntest::LocalPlayerTest;
using NC = CharacterNodeControl;
const Matrix4 kIdentity;

class ClientNodeControlTest : public LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        std::vector<std::string> names;
        for (int32_t role = 0; role < NC::kRoleCount; ++role) names.emplace_back(NC::RoleName(role));
        names.emplace_back("eyeball");
        core().SetModelNodes(kModel, names);
    }
    void TearDown() override {
        SkeletonRecoilTable::Clear();
        LocalPlayerTest::TearDown();
    }
    static constexpr const char* kModel = "models/skeleton_test.abc";

    // Character `index`, alive, with a skeleton model.
    OtherPlayerClient& Remote(int index) {
        OtherPlayerClient& other = *shell->AssignOtherPlayer(static_cast<int8_t>(index));
        ObjectCreateRecord record;
        record.m_Pos = Vector3(100.0f * index, 0.0f, 0.0f);
        std::strncpy(record.m_Filename, kModel, sizeof(record.m_Filename) - 1);
        ObjectHandle model = core().CreatePlainObject(record);
        g_pEngineCommon->SetObjectFlags(model, 0, 0x1);
        other.SetLifeState(3);
        other.SetModelObject(model);
        return other;
    }
    void Copy(const std::string& relative) {
        std::filesystem::create_directories((folder.path() / relative).parent_path());
        std::filesystem::copy_file(std::filesystem::path(kntest::SourceData()) / relative, folder.path() / relative,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static int32_t SlotsOfKind(const NC& control, int32_t kind) {
        int32_t count = 0;
        for (int32_t i = 0; i < NC::kMaxSlots; ++i)
            count += control.GetSlot(i).active && control.GetSlot(i).kind == kind ? 1 : 0;
        return count;
    }
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (const std::string& line : engine.GetCore().ConsoleLines())
            if (line.rfind("ERROR", 0) == 0) out.push_back(line);
        return out;
    }
};

std::string Block(int gun, const std::string& recoils, int count) {
    return "SkeletonRecoil\n{\n    GunID " + std::to_string(gun) + "\n    NumRecoils " + std::to_string(count) + "\n" +
           recoils + "}\n";
}

std::string Recoil(int node, const char* type, float magnitude) {
    return "    Node " + std::to_string(node) + "\n    Type " + type + "\n    RecoilMag " + std::to_string(magnitude) +
           "\n    Dir 0.0 1.0 -1.0\n";
}

// skeleton.txt: records outside the table and recoils outside the roles are
// skipped with a line, a count never reads past the last block nor a block's
// keys past its end, a wrong version or a missing file leaves every record empty.
TEST_F(ClientNodeControlTest, SkeletonFileRecords) {
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        std::vector<std::pair<int, int>> counts;  // gun, recoils kept
        size_t errors;
    };
    const std::string r22 = Recoil(22, "POSITION", 1.5f), r16 = Recoil(16, "ROTATION", 0.5f);
    const Case cases[] = {
        {"plain", "VERSION 1.0\nNUM_SKELETON_RECOIL 2\n" + Block(3, r22 + r16, 2) + Block(126, r16, 1),
         {{3, 2}, {126, 1}, {0, 0}}, 0},
        {"GunID 127 and -1", "VERSION 1.0\nNUM_SKELETON_RECOIL 3\n" + Block(127, r22, 1) + Block(-1, r22 + r16, 2) +
                                 Block(5, r16, 1),
         {{5, 1}, {126, 0}, {0, 0}}, 2},
        {"Node 51 and -1", "VERSION 1.0\nNUM_SKELETON_RECOIL 1\n" + Block(4, Recoil(51, "POSITION", 1.0f) + r16 +
                                                                                Recoil(-1, "ROTATION", 1.0f), 3),
         {{4, 1}}, 2},
        {"a count of 2,000,000,000", "VERSION 1.0\nNUM_SKELETON_RECOIL 2000000000\n" + Block(1, r22, 1) + Block(2, r16, 1),
         {{1, 1}, {2, 1}}, 0},
        {"nine recoils", "VERSION 1.0\nNUM_SKELETON_RECOIL 1\n" + Block(7, r22 + r22 + r22 + r22 + r16, 9), {{7, 4}}, 0},
        {"negative recoils", "VERSION 1.0\nNUM_SKELETON_RECOIL 1\n" + Block(7, r22, -3), {{7, 0}}, 0},
        {"a magnitude beyond a float", "VERSION 1.0\nNUM_SKELETON_RECOIL 1\n" +
                                           Block(8, "    Node 22\n    Type ROTATION\n    RecoilMag " +
                                                        std::string(39, '9') + "\n    Dir 0 0 1\n" + r16, 2),
         {{8, 1}}, 1},
        // A block short of a recoil, a key or a value leaves the next block its own.
        {"a recoil count above its node lines", "VERSION 1.0\nNUM_SKELETON_RECOIL 2\n" + Block(3, r22, 2) +
                                                    Block(5, r16, 1),
         {{3, 1}, {5, 1}}, 0},
        {"a direction missing its values at the block's end",
         "VERSION 1.0\nNUM_SKELETON_RECOIL 2\n" + Block(3, "    Node 22\n    Type POSITION\n    RecoilMag 1\n    Dir\n", 1) +
             Block(5, r16, 1),
         {{3, 1}, {5, 1}}, 0},
        {"a block without a GunID", "VERSION 1.0\nNUM_SKELETON_RECOIL 2\nSkeletonRecoil\n{\n    NumRecoils 1\n" + r22 +
                                        "}\n" + Block(5, r16, 1),
         {{5, 1}, {22, 0}, {1, 0}}, 1},
        {"wrong version", "VERSION 2.0\nNUM_SKELETON_RECOIL 1\n" + Block(3, r22, 1), {{3, 0}}, 1},
        {"missing", "", {{3, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder.path() / "kestrane/attributes/skeleton.txt";
        std::filesystem::remove(path);
        if (!c.text.empty()) folder.Write("kestrane/attributes/skeleton.txt", c.text);
        core().ClearConsoleLines();
        SkeletonRecoilTable::Load();
        for (const auto& [gun, kept] : c.counts) EXPECT_EQ(SkeletonRecoilTable::Get(gun)->m_Count, kept) << gun;
        EXPECT_EQ(ErrorLines().size(), c.errors);
    }
    EXPECT_EQ(SkeletonRecoilTable::Get(127), nullptr);
    EXPECT_EQ(SkeletonRecoilTable::Get(-1), nullptr);
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{"ERROR: skeleton.txt was not found!"});

    // Types: the two words, and another word keeping what the place had.
    folder.Write("kestrane/attributes/skeleton.txt",
                 "VERSION 1.0\nNUM_SKELETON_RECOIL 2\n" + Block(9, r22 + r16, 2) +
                     Block(9, Recoil(22, "SIDEWAYS", 2.0f) + Recoil(23, "rotation", 3.0f), 2));
    SkeletonRecoilTable::Load();
    const SkeletonRecoilRecord& record = *SkeletonRecoilTable::Get(9);
    EXPECT_EQ(record.m_Recoils[0].m_Type, 0);
    EXPECT_EQ(record.m_Recoils[1].m_Type, 1);
    EXPECT_EQ(record.m_Recoils[1].m_Role, 23);
    EXPECT_FLOAT_EQ(record.m_Recoils[1].m_Magnitude, 3.0f);
    EXPECT_EQ(record.m_Recoils[1].m_Direction, Vector3(0.0f, 1.0f, -1.0f));

    // A skipped rotation recoil leaves its type behind for no one: the next
    // recoil, of another word, keeps the position type its place had.
    folder.Write("kestrane/attributes/skeleton.txt",
                 "VERSION 1.0\nNUM_SKELETON_RECOIL 1\n" +
                     Block(10, "    Node 22\n    Type ROTATION\n    RecoilMag " + std::string(39, '9') +
                                   "\n    Dir 0 0 1\n" + Recoil(16, "SIDEWAYS", 1.0f), 2));
    SkeletonRecoilTable::Load();
    ASSERT_EQ(SkeletonRecoilTable::Get(10)->m_Count, 1);
    EXPECT_EQ(SkeletonRecoilTable::Get(10)->m_Recoils[0].m_Type, 0);
    EXPECT_EQ(SkeletonRecoilTable::Get(10)->m_Recoils[0].m_Role, 16);
}

// The game's own skeleton.txt reads without a line, and a remote character's
// shot with a gun of it kicks its nodes through its node control; a hit
// message bends its chain.
TEST_F(ClientNodeControlTest, RemoteCharactersRecoilAndBend) {
    Copy("kestrane/attributes/skeleton.txt");
    core().ClearConsoleLines();
    SkeletonRecoilTable::Load();
    EXPECT_TRUE(ErrorLines().empty());
    ASSERT_EQ(SkeletonRecoilTable::Get(3)->m_Count, 2);
    OtherPlayerClient& other = Remote(4);
    NC& control = other.m_NodeControl;
    ASSERT_TRUE(control.IsBound());
    other.ApplySkeletonRecoil(3);
    EXPECT_EQ(control.GetRecoilsRunning(), 2);
    EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_POSITION_RECOIL) + SlotsOfKind(control, NC::EFFECT_ROTATION_RECOIL), 2);
    EXPECT_FALSE(control.GetPitchToNeck());
    Deliver(MID_LAW_FIRED, Bytes().B(69).B(4).O(other.GetModelObject()));
    EXPECT_TRUE(control.GetPitchToNeck()) << "the launcher's shooter turns the neck with the view pitch";
    Deliver(MID_HIT_REACTION, Bytes().B(4).B(3).V(Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_IMPULSE), 5);  // pelvis up to neck_base
    other.Update();
    void* data = nullptr;
    EXPECT_EQ(core().InstalledModelHook(other.GetModelObject(), &data), &NC::NodeMatrixCallback);
    EXPECT_EQ(data, &control);
}

// The killing hit's bend and the last shot's kick arrive with the death; the
// node control stands still until the character lives again, and then they
// must not play on the new life. Its first hit and shot bend and kick in full.
TEST_F(ClientNodeControlTest, KicksAndBendsOfALifeEndWithIt) {
    Copy("kestrane/attributes/skeleton.txt");
    SkeletonRecoilTable::Load();
    for (int32_t ended : {6, 10, 11}) {
        SCOPED_TRACE(ended);
        OtherPlayerClient& other = Remote(4);
        NC& control = other.m_NodeControl;
        other.ApplySkeletonRecoil(3);
        Deliver(MID_HIT_REACTION, Bytes().B(4).B(3).V(Vector3(1.0f, 0.0f, 0.0f)));
        Deliver(MID_HIT_REACTION, Bytes().B(4).B(8).V(Vector3(1.0f, 0.0f, 0.0f)));
        ASSERT_EQ(SlotsOfKind(control, NC::EFFECT_IMPULSE), 7);  // the two chains meet at neck_base
        for (int32_t state : {5, ended, 3}) other.SetLifeState(state);
        other.Update();
        other.Update();
        EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_IMPULSE), 0);
        EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_POSITION_RECOIL) + SlotsOfKind(control, NC::EFFECT_ROTATION_RECOIL), 0);
        Matrix4 pelvis;
        ASSERT_TRUE(core().RunModelHook(other.GetModelObject(), 1, &pelvis));
        EXPECT_EQ(std::memcmp(&pelvis, &kIdentity, sizeof(Matrix4)), 0);
        other.ApplySkeletonRecoil(3);
        EXPECT_EQ(control.GetRecoilsRunning(), 2);
        Deliver(MID_HIT_REACTION, Bytes().B(4).B(3).V(Vector3(1.0f, 0.0f, 0.0f)));
        EXPECT_EQ(SlotsOfKind(control, NC::EFFECT_IMPULSE), 5);
        other.Reset();
    }
}

// A shot turns the neck with the view pitch for the rest of that life only:
// a character down, dead or placed holds its next life's pitch in the head
// again, as one that never fired (its model stays the same object).
TEST_F(ClientNodeControlTest, TheNeckPitchOfAShotEndsWithTheLife) {
    auto degrees = [this](OtherPlayerClient& other, ModelNode node) {
        Matrix4 m;
        EXPECT_TRUE(core().RunModelHook(other.GetModelObject(), node, &m));
        return std::atan2(m.m[2][1], m.m[1][1]) * 57.29578f;
    };
    for (const int32_t ended : {4, 5, 6, 10, 11}) {
        SCOPED_TRACE(ended);
        OtherPlayerClient& other = Remote(4);
        other.SetNodeBias(20);
        other.MarkRecoil();
        other.Update();
        EXPECT_NEAR(degrees(other, NC::ROLE_NECK_BASE), 20.0f, 1e-3f);
        EXPECT_NEAR(degrees(other, NC::ROLE_HEAD), 0.0f, 1e-3f);
        other.SetLifeState(ended);
        other.SetLifeState(3);
        other.SetNodeBias(20);
        other.Update();
        EXPECT_FALSE(other.m_NodeControl.GetPitchToNeck());
        EXPECT_NEAR(degrees(other, NC::ROLE_HEAD), 20.0f, 1e-3f);
        EXPECT_NEAR(degrees(other, NC::ROLE_NECK_BASE), 0.0f, 1e-3f);
        other.Reset();
    }
}

// A character that died looking far up starts its next life with a straight
// upper back, placed or put down alive at once (a level without spawn
// groups): between -20 and 15 degrees of pitch the back keeps what it had.
TEST_F(ClientNodeControlTest, TheNextLifeStartsWithAStraightBack) {
    const struct {
        const char* how;
        std::vector<int32_t> states;  // from the death to the next life
    } cases[] = {{"placed", {5, 6, 10}}, {"alive at once", {5, 6}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        OtherPlayerClient& other = Remote(4);
        const NC& control = other.m_NodeControl;
        other.SetNodeBias(-100);
        other.Update();
        other.Update();
        Matrix4 back3;
        ASSERT_TRUE(core().RunModelHook(other.GetModelObject(), NC::ROLE_BACK_3, &back3));
        ASSERT_NEAR(std::atan2(back3.m[2][1], back3.m[1][1]) * 57.29578f, -16.0f, 1e-3f);
        for (const int32_t state : c.states) other.SetLifeState(state);
        other.Update();
        other.SetLifeState(3);
        other.SetNodeBias(0);
        other.Update();
        other.Update();
        EXPECT_EQ(control.GetBack1Spill(), 0.0f);
        EXPECT_EQ(control.GetBack3Spill(), 0.0f);
        for (const ModelNode node : {NC::ROLE_BACK_1, NC::ROLE_BACK_3, NC::ROLE_HEAD}) {
            Matrix4 m;
            ASSERT_TRUE(core().RunModelHook(other.GetModelObject(), node, &m));
            EXPECT_NEAR(std::atan2(m.m[2][1], m.m[1][1]), 0.0f, 1e-6f) << node;
        }
        other.Reset();
    }
}

// Alive again at once, a character is drawn before the server sends a pitch
// of its new life (a player's comes only with his first report): the look it
// died with must not bend the back again, which a moderate pitch then keeps.
TEST_F(ClientNodeControlTest, TheLookADeadCharacterHadIsNotDrawnInItsNextLife) {
    OtherPlayerClient& other = Remote(4);
    const NC& control = other.m_NodeControl;
    other.SetNodeBias(-100);
    other.Update();
    ASSERT_EQ(control.GetBack3Spill(), -80.0f);
    for (const int32_t state : {5, 6, 3}) other.SetLifeState(state);
    EXPECT_EQ(other.m_Aim, 0);
    other.Update();
    other.SetNodeBias(-10);
    other.Update();
    EXPECT_EQ(control.GetBack1Spill(), 0.0f);
    EXPECT_EQ(control.GetBack3Spill(), 0.0f);
    Matrix4 back3;
    ASSERT_TRUE(core().RunModelHook(other.GetModelObject(), NC::ROLE_BACK_3, &back3));
    EXPECT_NEAR(std::atan2(back3.m[2][1], back3.m[1][1]), 0.0f, 1e-6f);
}

// A record reset (its player left, or the world ended) lets the next model
// of that record bind: its hook and slots follow the new model.
TEST_F(ClientNodeControlTest, AResetRecordBindsItsNextModel) {
    OtherPlayerClient& first = Remote(6);
    const ObjectHandle old = first.GetModelObject();
    first.Update();
    first.Reset();
    EXPECT_FALSE(first.m_NodeControl.IsBound());
    EXPECT_EQ(core().InstalledModelHook(old), nullptr);
    OtherPlayerClient& second = Remote(6);
    ASSERT_EQ(&second, &first);
    EXPECT_EQ(second.m_NodeControl.GetModel(), second.GetModelObject());
    EXPECT_NE(second.GetModelObject(), old);
    second.Update();
    EXPECT_EQ(core().InstalledModelHook(second.GetModelObject()), &NC::NodeMatrixCallback);
}

// The engine removes a character's model (an AI character gone, its index
// taken by the next one, with no leave message): the node control lets go of
// the old model at once, and the record's next model binds afresh.
TEST_F(ClientNodeControlTest, ARemovedModelLetsTheNextModelBind) {
    OtherPlayerClient& first = Remote(26);
    const ObjectHandle old = first.GetModelObject();
    first.Update();
    ASSERT_EQ(core().InstalledModelHook(old), &NC::NodeMatrixCallback);
    shell->OnObjectRemove(old);
    EXPECT_FALSE(first.m_NodeControl.IsBound());
    EXPECT_EQ(core().InstalledModelHook(old), nullptr);
    OtherPlayerClient& second = Remote(26);
    ASSERT_EQ(&second, &first);
    EXPECT_EQ(second.m_NodeControl.GetModel(), second.GetModelObject());
    second.Update();
    EXPECT_EQ(core().InstalledModelHook(second.GetModelObject()), &NC::NodeMatrixCallback);
    EXPECT_EQ(SlotsOfKind(second.m_NodeControl, NC::EFFECT_BREATHING), 1);
}

// The next character's entry (alive) can come before the old model leaves,
// or its model can replace the old one directly: either way the new model
// breathes, with no further life-state change to start it.
TEST_F(ClientNodeControlTest, ALivingCharactersNewModelBreathes) {
    for (const bool removedFirst : {true, false}) {
        SCOPED_TRACE(removedFirst);
        OtherPlayerClient& other = Remote(26);
        const ObjectHandle old = other.GetModelObject();
        other.Update();
        other.SetLifeState(3);
        if (removedFirst) shell->OnObjectRemove(old);
        ObjectCreateRecord record;
        std::strncpy(record.m_Filename, kModel, sizeof(record.m_Filename) - 1);
        const ObjectHandle model = core().CreatePlainObject(record);
        other.SetModelObject(model);
        ASSERT_EQ(other.m_NodeControl.GetModel(), model);
        EXPECT_EQ(SlotsOfKind(other.m_NodeControl, NC::EFFECT_BREATHING), 1);
        other.Reset();
    }
}

// A conscript dialogue between two remote characters: each line moves its
// speaker's jaw and the next line starts when the lip sync sees it end; the
// first speaker dying cuts the dialogue short.
TEST_F(ClientNodeControlTest, ConscriptLinesFollowTheLipSyncEnd) {
    for (const char* file : {"kestrane/attributes/conscript.txt", "kestrane/sounds/voice/speech8k.wav",
                             "kestrane/sounds/voice/line8k.wav"})
        Copy(file);
    VoiceSounds::LoadConscript();
    ASSERT_EQ(VoiceSounds::s_Conscript[0].m_Count, 3);
    ASSERT_TRUE(g_pSoundManager->CanStart());
    OtherPlayerClient& a = Remote(4);
    OtherPlayerClient& b = Remote(5);
    auto jaw = [](OtherPlayerClient& c) { return SlotsOfKind(c.m_NodeControl, NC::EFFECT_LIP_SYNC); };

    ASSERT_TRUE(VoiceSounds::StartConscript(0, &a, &b));
    EXPECT_TRUE(VoiceSounds::s_LineLipSynced);
    std::vector<std::pair<int, int>> jaws{{jaw(a), jaw(b)}};
    for (int tick = 0; tick < 600 && VoiceSounds::s_Running; ++tick) {
        const int32_t line = VoiceSounds::s_NextLine;
        sndsys::AdvanceClock(50);
        KnSound_Update();
        a.Update();
        b.Update();
        if (VoiceSounds::s_NextLine != line && VoiceSounds::s_Running) jaws.emplace_back(jaw(a), jaw(b));
    }
    EXPECT_FALSE(VoiceSounds::s_Running);
    EXPECT_EQ(jaws, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 0}}));
    EXPECT_EQ(jaw(a) + jaw(b), 0);

    ASSERT_TRUE(VoiceSounds::StartConscript(2, &a, &b));
    Sample2D* line = VoiceSounds::s_pLine;
    ASSERT_NE(line, nullptr);
    a.SetLifeState(5);
    EXPECT_FALSE(VoiceSounds::s_Running);
    EXPECT_EQ(VoiceSounds::s_NextLine, 1);
    EXPECT_EQ(jaw(a), 0);
    EXPECT_TRUE(line->m_Free);  // back in the pool
    EXPECT_FALSE(line->IsPlaying());
}

// A speaker whose node control does not run (down, watching or placed) still
// ends its line with the sample: the dialogue goes on to its end, and the next
// one starts, instead of waiting on that speaker until the world is left.
TEST_F(ClientNodeControlTest, ASpeakerNotAliveStillEndsItsLine) {
    for (const char* file : {"kestrane/attributes/conscript.txt", "kestrane/sounds/voice/speech8k.wav",
                             "kestrane/sounds/voice/line8k.wav"})
        Copy(file);
    VoiceSounds::LoadConscript();
    ASSERT_EQ(VoiceSounds::s_Conscript[0].m_Count, 3);
    OtherPlayerClient& a = Remote(4);
    OtherPlayerClient& b = Remote(5);
    for (const int32_t state : {4, 7, 10, 11}) {
        SCOPED_TRACE(state);
        a.SetLifeState(state);
        ASSERT_TRUE(VoiceSounds::StartConscript(0, &a, &b));
        EXPECT_TRUE(VoiceSounds::s_LineLipSynced);
        for (int tick = 0; tick < 600 && VoiceSounds::s_Running; ++tick) {
            sndsys::AdvanceClock(50);
            KnSound_Update();
            a.Update();
            b.Update();
        }
        EXPECT_FALSE(VoiceSounds::s_Running);
        EXPECT_EQ(VoiceSounds::s_NextLine, 3);
        EXPECT_EQ(SlotsOfKind(a.m_NodeControl, NC::EFFECT_LIP_SYNC), 0);
        a.SetLifeState(3);
    }
}

}  // namespace
