// The remote characters: badge files from the network, shots reaching their
// gun, coughs and wound effects by distance, eyes and where they look.
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "clientshell/fx_manager.h"
#include "clientshell/other_player_client.h"
#include "common/client_scenario.h"
#include "common/gun_table.h"
#include "tests/clientshell/local_player_fixture.h"

namespace {

using kntest::LocalPlayerTest;

class RemoteCharacterTest : public LocalPlayerTest {
protected:
    void SetUp() override {
        LocalPlayerTest::SetUp();
        PlayerDamage::s_EyesFail = false;
        g_pEngine->SetObjectPos(shell->GetCamera(), Vector3());
    }
    void TearDown() override {
        PlayerDamage::s_EyesFail = false;
        LocalPlayerTest::TearDown();
    }
    // Character `index`, alive, with a visible model at the place.
    OtherPlayerClient& Remote(int index, const Vector3& pos) {
        OtherPlayerClient& other = *shell->AssignOtherPlayer(static_cast<int8_t>(index));
        ObjectCreateRecord record;
        record.m_Pos = pos;
        std::strncpy(record.m_Filename, "models/soldier.abc", sizeof(record.m_Filename) - 1);
        ObjectHandle model = core().CreatePlainObject(record);
        g_pEngineCommon->SetObjectFlags(model, 0, 0x1);
        other.SetLifeState(3);
        other.SetModelObject(model);
        return other;
    }
    // A commando at index 7 who wears badges\b.dtx, his eyes and badge
    // painted by his first checks.
    OtherPlayerClient& PaintedCommando() {
        OtherPlayerClient& other = Remote(7, Vector3(0, 0, 200));
        other.SetSpecialty(0);
        other.CheckBadgeFile("badges\\b.dtx");
        Advance(0.31f);
        other.Update();
        return other;
    }
    std::vector<uint8_t> Half(int half, uint8_t fill) {
        kntest::WireBytes bytes = Bytes();
        bytes.B(half);
        for (int i = 0; i < OtherPlayerClient::kBadgeHalf; ++i) bytes.B(fill);
        return bytes.Get();
    }
    void Texture(OtherPlayerClient& other, int half, uint8_t fill) {
        auto reader = core().MakeReader(Half(half, fill));
        other.ReceiveBadgeTexture(reader.get());
    }
    // The effects manager's running effects of one row.
    int32_t ActiveEffects(int32_t sfx) {
        int32_t count = 0;
        for (LinkedListNode* node = shell->GetFXManager().m_Active.m_pHead; node; node = node->m_pNext)
            count += static_cast<const SpriteFXInstance*>(node->m_pData)->m_Sfx == sfx ? 1 : 0;
        return count;
    }
};

TEST_F(RemoteCharacterTest, BadgesAreWrittenOnlyUnderTheirFolderWithAPlainName) {
    struct Case {
        const char* name;
        bool written;
    };
    const std::string thirty(30, 'n');
    const Case cases[] = {{"Ann", true}, {thirty.c_str(), true}, {"../x", false}, {"a\\b", false},
                          {"", false},   {"c:d", false},        {"e/f", false},
                          // Windows device names, in any case and with anything after a dot
                          {"CON", false}, {"nul", false}, {"Com1", false}, {"lpt9.x", false}, {"aux .y", false},
                          {"COM0", true}, {"CONE", true}, {"LPT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OtherPlayerClient& other = Remote(4, Vector3(0, 0, 1000));
        std::snprintf(other.m_Name, sizeof(other.m_Name), "%s", c.name);
        Texture(other, 1, 0xBB);  // the second half first: nothing yet
        EXPECT_FALSE(other.HasBadge());
        Texture(other, 0, 0xAA);
        EXPECT_EQ(other.HasBadge(), c.written);
        if (c.written) {
            EXPECT_EQ(std::string(other.GetBadgeFileName()), "temp\\4_" + std::string(c.name) + ".DTX");
            const std::string data = folder.Read("kestrane/temp/4_" + std::string(c.name) + ".DTX");
            ASSERT_EQ(data.size(), 2u * OtherPlayerClient::kBadgeHalf);
            EXPECT_EQ(static_cast<uint8_t>(data.front()), 0xAA);
            EXPECT_EQ(static_cast<uint8_t>(data.back()), 0xBB);
        }
        other.Reset();
    }
    // Nothing was written beside the folder's own files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (entry.is_regular_file()) {
            EXPECT_NE(entry.path().parent_path().filename(), "kestrane") << entry.path();
        }
    }
}

// Two players of one name (everybody's default name) keep a badge file each:
// the second one's no longer replaces the first one's file before it is shown.
TEST_F(RemoteCharacterTest, NamesakesKeepABadgeFileEach) {
    OtherPlayerClient& first = Remote(4, Vector3(0, 0, 1000));
    OtherPlayerClient& second = Remote(5, Vector3(0, 0, 1000));
    for (OtherPlayerClient* other : {&first, &second}) std::snprintf(other->m_Name, sizeof(other->m_Name), "%s", "Player");
    Texture(first, 0, 0xA1);
    Texture(first, 1, 0xA2);
    Texture(second, 0, 0xB1);
    Texture(second, 1, 0xB2);
    ASSERT_TRUE(first.HasBadge() && second.HasBadge());
    EXPECT_STRNE(first.GetBadgeFileName(), second.GetBadgeFileName());
    const auto read = [&](const OtherPlayerClient& other) {
        std::string file = other.GetBadgeFileName();
        std::replace(file.begin(), file.end(), '\\', '/');
        return folder.Read("kestrane/" + file);
    };
    EXPECT_EQ(static_cast<uint8_t>(read(first).front()), 0xA1);
    EXPECT_EQ(static_cast<uint8_t>(read(second).front()), 0xB1);
}

// A badge file the disk has no room for is not shown: the write says so at
// once, as the system's own file writes do, not only when the file closes.
TEST_F(RemoteCharacterTest, ABadgeTheDiskCannotHoldIsNotShown) {
    std::filesystem::create_directories(folder.path() / "kestrane/temp");
    std::filesystem::create_symlink("/dev/full", folder.path() / "kestrane/temp/4_Full.DTX");
    OtherPlayerClient& other = Remote(4, Vector3(0, 0, 1000));
    std::snprintf(other.m_Name, sizeof(other.m_Name), "%s", "Full");
    Texture(other, 0, 0xAA);
    Texture(other, 1, 0xBB);
    EXPECT_FALSE(other.HasBadge());
}

// A record handed to another player shows none of the last one's scoreboard
// values (ping, objective item, kills and deaths, status words).
TEST_F(RemoteCharacterTest, AResetRecordKeepsNoScoreboardValues) {
    OtherPlayerClient& other = Remote(5, Vector3(0, 0, 1000));
    other.m_Ping = 60;
    other.m_ObjectiveMark = 1;
    other.m_Kills = 3;
    other.m_Deaths = 2;
    other.m_Status1 = 0x2800;
    other.m_Status2 = 1;
    other.Reset();
    EXPECT_EQ(other.m_Ping, 0);
    EXPECT_EQ(other.m_ObjectiveMark, 0);
    EXPECT_EQ(other.m_Kills + other.m_Deaths, 0);
    EXPECT_EQ(other.m_Status1 | other.m_Status2, 0);
}

TEST_F(RemoteCharacterTest, AnnouncedBadgesMustStayInTheDataFolder) {
    folder.Write("kestrane/badges/b.dtx", "x");
    folder.Write("secret.dtx", "x");
    OtherPlayerClient& other = Remote(4, Vector3(0, 0, 1000));
    other.CheckBadgeFile("badges\\b.dtx");
    EXPECT_TRUE(other.HasBadge());
    for (const char* name : {"..\\secret.dtx", "../secret.dtx", "c:\\secret.dtx", ""}) {
        SCOPED_TRACE(name);
        other.CheckBadgeFile(name);
        EXPECT_FALSE(other.HasBadge());
    }
}

TEST_F(RemoteCharacterTest, ShotsReachTheGunForGunRowsOnly) {
    OtherPlayerClient& other = Remote(4, Vector3(0, 0, 1000));
    struct Case {
        uint8_t id;
        uint8_t item;
        int slot;  // the counter that moves; -1 none
    };
    const Case cases[] = {{MID_WEAPON_FIRE, 3, 0},          {MID_WEAPON_FIRE_AUTO, 5, 1},
                          {MID_WEAPON_BURST_START, 5, 1},   {MID_WEAPON_FIRE, 255, -1},
                          {MID_WEAPON_FIRE, 35, -1},        {MID_WEAPON_FIRE_AUTO, 200, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        int32_t counts[3];
        std::memcpy(counts, other.GetGun().m_RemoteShots, sizeof(counts));
        const size_t lines = core().ConsoleLines().size();
        Deliver(c.id, Bytes().B(4).B(c.item));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(other.GetGun().m_RemoteShots[i] - counts[i], i == c.slot ? 1 : 0);
        EXPECT_EQ(core().ConsoleLines().size() - lines, c.slot == -1 ? 1u : 0u);
        if (c.slot != -1) {
            EXPECT_EQ(other.GetGun().GetItemId(), c.item);
        }
    }
    Deliver(MID_WEAPON_FIRE_STOP, Bytes().B(4));
    EXPECT_EQ(other.GetGun().m_RemoteShots[2], 1);
}

TEST_F(RemoteCharacterTest, CoughsWithin9MetresAndWoundsWithin40) {
    struct Case {
        float distance;
        bool coughs;
        bool wounds;
    };
    const Case cases[] = {{700.0f, true, true}, {720.0f, false, true}, {3140.0f, false, true},
                          {3160.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        OtherPlayerClient& other = Remote(6, Vector3(0, 0, c.distance));
        other.m_Gassed = 1;
        other.m_NextCoughTime = 0.0f;
        other.StartAttachedFX(5, Vector3(0, 0, 1), 0);
        Advance(1.1f);
        const int32_t wounds = ActiveEffects(335);
        other.Update();
        EXPECT_EQ(other.m_NextCoughTime > 0.0f, c.coughs);
        EXPECT_EQ(ActiveEffects(335) > wounds, c.wounds);
        other.Reset();
    }
}

// A hit's blood runs from the model node the hit message names, with the
// offset taken in that node's frame; the model's sockets are another list.
TEST_F(RemoteCharacterTest, WoundsBleedAtTheHitNode) {
    const char* kModel = "models/wounded.abc";
    core().SetModelNodes(kModel, {"pelvis", "head"});
    core().SetModelNodeTransform(kModel, "pelvis", Transform{Vector3(0, 40, 0), Rotation()});
    core().SetModelNodeTransform(kModel, "head", Transform{Vector3(0, 70, 5), Rotation()});
    core().SetModelSocket(kModel, "eyeball", Transform{Vector3(0, 60, 9), Rotation()});
    for (ModelNode node : {0u, 1u}) {
        SCOPED_TRACE(node);
        OtherPlayerClient& other = *shell->AssignOtherPlayer(6);
        ObjectCreateRecord record;
        record.m_Pos = Vector3(0, 0, 1000);
        std::strncpy(record.m_Filename, kModel, sizeof(record.m_Filename) - 1);
        ObjectHandle model = core().CreatePlainObject(record);
        g_pEngineCommon->SetObjectFlags(model, 0, 0x1);
        other.SetLifeState(3);
        other.SetModelObject(model);
        other.StartAttachedFX(5, Vector3(0, 0, 3), node);
        Advance(1.1f);
        other.Update();
        const SpriteFXInstance* wound = nullptr;
        for (LinkedListNode* n = shell->GetFXManager().m_Active.m_pHead; n; n = n->m_pNext) {
            const auto* fx = static_cast<const SpriteFXInstance*>(n->m_pData);
            if (fx->m_Sfx == 335) wound = fx;
        }
        ASSERT_NE(wound, nullptr);
        Transform at;
        ASSERT_EQ(g_pEngineModel->GetNodeTransform(model, node, &at, true), RESULT_OK);
        EXPECT_EQ(wound->m_Pos, at.m_Pos + Vector3(0, 0, 3));
        other.Reset();
    }
}

TEST_F(RemoteCharacterTest, EyesArePaintedWithin5MetresAndNeverRetriedAfterAFailure) {
    LoadSampleSkins();
    OtherPlayerClient& other = Remote(7, Vector3(0, 0, 600));  // 6 m
    other.SetSpecialty(0);
    other.Update();
    EXPECT_EQ(Count("PlayerDamage::ApplyEyes 7"), 0);
    g_pEngine->SetObjectPos(other.GetEngineObject(), Vector3(0, 0, 390));
    Advance(0.31f);
    other.Update();
    EXPECT_EQ(Count("PlayerDamage::ApplyEyes 7"), 1);
    EXPECT_EQ(other.GetEyeState(), OtherPlayerClient::EYES_PAINTED);

    OtherPlayerClient& failing = Remote(8, Vector3(0, 0, 100));
    failing.SetSpecialty(0);
    PlayerDamage::s_EyesFail = true;
    for (int i = 0; i < 5; ++i) {
        Advance(0.31f);
        failing.Update();
    }
    EXPECT_EQ(Count("PlayerDamage::ApplyEyes 8"), 1);
    EXPECT_EQ(failing.GetEyeState(), OtherPlayerClient::EYES_UNAVAILABLE);
}

// A character met close by while it cannot show eyes (placed at a spawn
// point, down, dying or dead, or playing the VIP) gets them once it stands
// alive in a soldier's specialty again; before, the refusal counted as a
// failure and it never had eyes for the rest of the map.
TEST_F(RemoteCharacterTest, EyesComeBackAfterBeingMetWhileTheyCannotShow) {
    LoadSampleSkins();
    struct Case {
        int32_t state, specialty;
    };
    for (const Case& c : {Case{11, 0}, Case{4, 0}, Case{5, 0}, Case{6, 0}, Case{3, 6}}) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.specialty);
        OtherPlayerClient& other = Remote(7, Vector3(0, 0, 200));
        other.SetSpecialty(c.specialty);
        other.SetLifeState(c.state);
        for (int i = 0; i < 3; ++i) {
            Advance(0.31f);
            other.Update();
        }
        EXPECT_EQ(other.GetEyeState(), OtherPlayerClient::EYES_NONE);
        other.SetSpecialty(0);
        other.SetLifeState(3);
        Advance(0.31f);
        other.Update();
        EXPECT_EQ(other.GetEyeState(), OtherPlayerClient::EYES_PAINTED);
        other.Reset();
    }
}

// The model of a record is removed and another takes its place (an AI
// character replaced under the same index): the eyes and the badge are
// painted on the new model, not left on the gone one.
TEST_F(RemoteCharacterTest, ANewModelGetsItsOwnEyesAndBadge) {
    LoadSampleSkins();
    folder.Write("kestrane/badges/b.dtx", "x");
    OtherPlayerClient& other = PaintedCommando();
    ASSERT_EQ(Count("PlayerDamage::ApplyEyes 7"), 1);
    ASSERT_NE(other.m_pBadgeDecal, nullptr);
    shell->OnObjectRemove(other.GetEngineObject());
    OtherPlayerClient& next = Remote(7, Vector3(0, 0, 200));
    Advance(0.31f);
    next.Update();
    EXPECT_EQ(Count("PlayerDamage::ApplyEyes 7"), 2);
    EXPECT_EQ(next.GetEyeState(), OtherPlayerClient::EYES_PAINTED);
    EXPECT_EQ(Count("PlayerDamage::ApplyCustomDecal 7 badges\\b.dtx"), 2);
}

// A world reset or a new renderer wipes every decal of the model, the eyes
// and the badge with the wounds: both are painted again while the character
// stays close, and the gone eyes' decal ids are moved no more.
TEST_F(RemoteCharacterTest, EyesAndBadgeComeBackAfterTheModelsDecalsAreWiped) {
    LoadSampleSkins();
    folder.Write("kestrane/badges/b.dtx", "x");
    const struct {
        const char* name;
        std::function<void()> wipe;
    } cases[] = {
        {"world reset", [this] { Deliver(MID_WORLD_RESET, Bytes()); }},
        {"new renderer", [this] { shell->OnNewProfileSettings(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OtherPlayerClient& other = PaintedCommando();
        ASSERT_EQ(other.GetEyeState(), OtherPlayerClient::EYES_PAINTED);
        ASSERT_EQ(shell->m_PlayerDamage.GetDecalCount(&other), 3);
        c.wipe();
        EXPECT_EQ(shell->m_PlayerDamage.GetDecalCount(&other), 0);
        EXPECT_EQ(other.m_EyeDecals[0], -1);
        Advance(0.31f);
        other.Update();
        EXPECT_EQ(other.GetEyeState(), OtherPlayerClient::EYES_PAINTED);
        EXPECT_EQ(shell->m_PlayerDamage.GetDecalCount(&other), 3) << "two eyes and the badge";
        other.Reset();
    }
}

// A character that changes class or side (the player entry, the team
// message) has its eyes and badge painted again for the new skin: the
// eyes in that skin's colour, and none at all on the VIP. Before, the marks
// of the old class stayed where that skin had them, a VIP wore his badge.
TEST_F(RemoteCharacterTest, EyesAndBadgeFollowAClassOrSideChange) {
    LoadSampleSkins();
    folder.Write("kestrane/badges/b.dtx", "x");
    g_ClientTeamManager.LoadAffiliations();
    auto* delta = new ClientTeam();
    delta->m_TeamID = 1;
    delta->m_pAffiliation = g_ClientTeamManager.GetAffiliations().GetRecord(1);
    ASSERT_NE(delta->m_pAffiliation, nullptr);
    g_ClientTeamManager.m_Teams.InsertAfter(g_ClientTeamManager.m_Teams.m_pTail)->m_pData = delta;
    ++g_ClientTeamManager.m_TeamCount;
    // The eye colours (frames) painted, and whether a badge is.
    auto marks = [this](OtherPlayerClient& other, std::vector<int>* eyes) {
        bool badge = false;
        for (int32_t i = 0; i < shell->m_PlayerDamage.GetDecalCount(&other); ++i) {
            const PlayerDamage::DecalRecord* record = shell->m_PlayerDamage.GetDecal(&other, i);
            if (record->m_Anim == PlayerDamage::kEyeAnim) eyes->push_back(record->m_Frame);
            if (record->m_Anim == PlayerDamage::kBadgeAnim) badge = true;
        }
        return badge;
    };
    const struct {
        const char* name;
        int32_t team, specialty;
        std::vector<int> eyes;
        bool badge;
    } cases[] = {
        {"commando to sniper", -1, 3, {3, 3}, true},
        {"commando to VIP", -1, 6, {}, false},
        {"to the other side", 1, 0, {1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OtherPlayerClient& other = PaintedCommando();
        std::vector<int> before;
        ASSERT_TRUE(marks(other, &before));
        ASSERT_EQ(before, (std::vector<int>{0, 0})) << "the commando's dark brown";
        other.SetTeam(c.team);
        other.SetSpecialty(c.specialty);
        for (int i = 0; i < 2; ++i) {
            Advance(0.31f);
            other.Update();
        }
        std::vector<int> after;
        EXPECT_EQ(marks(other, &after), c.badge);
        EXPECT_EQ(after, c.eyes);
        EXPECT_EQ(shell->m_PlayerDamage.GetDecalCount(&other), static_cast<int32_t>(c.eyes.size()) + (c.badge ? 1 : 0));
        other.Reset();
    }
    g_ClientTeamManager.DeleteTeams();
}

// The eyes run their course: a glance aside ends and they come back, and
// the next one follows.
TEST_F(RemoteCharacterTest, EyesGlanceAsideAndBack) {
    LoadSampleSkins();
    OtherPlayerClient& other = Remote(7, Vector3(0, 0, 200));
    other.SetSpecialty(0);
    std::vector<int32_t> states;
    for (int i = 0; i < 200; ++i) {  // 20 s alone: glances every 8 s
        Advance(0.1f);
        other.Update();
        if (states.empty() || states.back() != other.GetEyeState()) states.push_back(other.GetEyeState());
    }
    using O = OtherPlayerClient;
    const std::vector<int32_t> glance = {O::EYES_GLANCING, O::EYES_GLANCE_ENDING, O::EYES_RETURNING};
    EXPECT_NE(std::search(states.begin(), states.end(), glance.begin(), glance.end()), states.end());
    EXPECT_EQ(std::count(states.begin(), states.end(), O::EYES_GLANCING), 2) << "a second glance";
}

TEST_F(RemoteCharacterTest, EyesLetGoOfATargetOutOfReach) {
    using O = OtherPlayerClient;
    LoadSampleSkins();
    OtherPlayerClient& viewer = Remote(8, Vector3(0, 0, 200));
    viewer.SetSpecialty(0);
    OtherPlayerClient& target = Remote(9, Vector3(30, 0, 400));
    target.SetSpecialty(0);
    bool tracked = false;
    for (int i = 0; i < 20 && !tracked; ++i) {
        Advance(0.1f);
        viewer.Update();
        tracked = viewer.GetEyeState() == O::EYES_TRACKING;
    }
    ASSERT_TRUE(tracked);
    g_pEngine->SetObjectPos(target.GetEngineObject(), Vector3(30, 0, 2000));  // 18 m away
    for (int i = 0; i < 20; ++i) {
        Advance(0.1f);
        viewer.Update();
    }
    EXPECT_EQ(viewer.GetEyeState(), O::EYES_RETURNING);
    EXPECT_EQ(viewer.GetEyeOffsetX(), 0.0f);
    EXPECT_EQ(viewer.GetEyeOffsetY(), 0.0f);
}

TEST_F(RemoteCharacterTest, LookingAtATargetStraightAboveHasAValue) {
    OtherPlayerClient& viewer = Remote(9, Vector3(0, 0, 0));
    OtherPlayerClient& above = Remote(10, Vector3(0, 100, 0));
    viewer.m_EyePosition = Vector3(0, 0, 0);
    viewer.m_ForwardVec = Vector3(0, 1, 0);  // looking straight up too
    float x = 1.0f, y = 1.0f;
    ASSERT_TRUE(viewer.ComputeLookAt(above, &x, &y));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    viewer.m_ForwardVec = Vector3(0, 0, 1);  // ahead: 90 degrees of pitch away
    EXPECT_FALSE(viewer.ComputeLookAt(above, &x, &y));
    OtherPlayerClient& far = Remote(11, Vector3(0, 0, 600));
    EXPECT_FALSE(viewer.ComputeLookAt(far, &x, &y));
    OtherPlayerClient& ahead = Remote(12, Vector3(10, 0, 100));
    ASSERT_TRUE(viewer.ComputeLookAt(ahead, &x, &y));
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    EXPECT_NEAR(y, (0.0f - std::atan(0.1f) * 180.0f / 3.14159265f) / 70.0f * 0.015f, 1e-5f);
}

// A model without the eye socket or the wrist node is named on the console
// with the engine's error.
TEST_F(RemoteCharacterTest, AModelWithoutEyeOrWristIsReported) {
    OtherPlayerClient& other = *shell->AssignOtherPlayer(14);
    std::snprintf(other.m_Name, sizeof(other.m_Name), "Bare");
    ObjectCreateRecord record;
    std::strncpy(record.m_Filename, "models/bare.abc", sizeof(record.m_Filename) - 1);
    core().ClearConsoleLines();
    other.SetModelObject(core().CreatePlainObject(record));
    const auto& lines = core().ConsoleLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::regex eye(R"(ERROR: Player Bare's model does not have an eyeball socket \(engine error -?\d+\)!)");
    const std::regex wrist(R"(ERROR: Player Bare's model does not have an right_hand socket\(engine error -?\d+\)!)");
    EXPECT_TRUE(std::regex_match(lines[0], eye)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], wrist)) << lines[1];
}

// Placed again, the character holds its head level with its pitch: the head
// of the last life does not come back when it is alive again.
TEST_F(RemoteCharacterTest, APlacedCharacterLeavesTheLastLifesHeadPitchBehind) {
    for (int32_t placed : {10, 11}) {
        SCOPED_TRACE(placed);
        OtherPlayerClient& other = Remote(placed, Vector3(0, 0, 100));
        other.SetNodeBias(-60);
        ASSERT_EQ(other.m_NodeControl.GetPitch(), -60.0f);
        other.SetLifeState(placed);
        other.Update();
        other.SetLifeState(3);
        other.Update();
        EXPECT_EQ(other.GetPitch(), 0.0f);
        EXPECT_EQ(other.m_NodeControl.GetPitch(), 0.0f);
        other.SetNodeBias(25);
        EXPECT_EQ(other.m_NodeControl.GetPitch(), 25.0f);
    }
}

TEST_F(RemoteCharacterTest, ACrouchedModelReportsTheCrouchFlag) {
    OtherPlayerClient& other = Remote(13, Vector3(0, 0, 100));
    for (float half : {59.0f, 60.0f}) {
        g_pEnginePhysics->SetObjectDims(other.GetEngineObject(), Vector3(16, half, 16));
        EXPECT_EQ(other.GetCommandFlags(), half < 60.0f ? 0x80u : 0u);
    }
}

}  // namespace
