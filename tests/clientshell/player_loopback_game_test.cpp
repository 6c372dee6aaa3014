// A whole game in one process: this build's client joins the server module
// beside the client module as a second player, spawns on a ledge, walks off
// it for two seconds and falls 348 units (142, 143, the server's damage), its
// reports paced and taken, a correction placing it back; the second player
// sees the first.
#include <gtest/gtest.h>

#include "clientshell/game_client_shell.h"
#include "clientshell/other_player_client.h"
#include "tests/clientshell/player_loopback_fixture.h"

namespace {

// The blue team's first insertion point stands on a block 300 units high
// whose edge is 80 units ahead of it (+z).
constexpr float kLedgeTop = 300.0f;

class PlayerLoopbackGameTest : public kntest::PlayerLoopbackTest {
protected:
    void SetUp() override {
        PlayerLoopbackTest::SetUp();
        if (HasFatalFailure()) return;
        std::string text = kntest::WireWorldText();
        const std::string spawn = "Name \"Blue Insertion 1\"\n  AttachToSpawnManager \"Blue Insertion\"\n  Pos -480 0 -480";
        const size_t at = text.find(spawn);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, spawn.size(),
                     "Name \"Blue Insertion 1\"\n  AttachToSpawnManager \"Blue Insertion\"\n  Pos -480 348 -480");
        folder.Write("worlds/ledge.world", text);
        for (standin::Core* c : {&game.Server().GetCore(), &core()})
            c->AddBox(Vector3(-560.0f, -kHalfHeight, -560.0f), Vector3(-400.0f, kLedgeTop, -400.0f));
    }
    // The reports the client has sent in life state 3.
    size_t Reports() const {
        size_t count = 0;
        for (const auto& message : engine.ClientMessages())
            count += message.id == MID_PLAYER_UPDATE && !message.bytes.empty() && message.bytes[0] == 3 ? 1 : 0;
        return count;
    }
};

TEST_F(PlayerLoopbackGameTest, JoinSpawnWalkFallAndASecondPlayerSeesTheFirst) {
    Host("ledge");
    // The client module joins as a second player.
    standin::ClientEngine* second = nullptr;
    JoinModuleClient("Second", &second, false);
    if (HasFatalFailure()) return;
    ChooseTeam(engine, 0, 1);
    AskToSpawn(engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    Frames(5);
    const ObjectHandle self = ServerObjectOf(engine);
    ASSERT_NE(self, nullptr);
    EXPECT_NEAR(Player().m_Pos.y, kLedgeTop + kHalfHeight, 1.0f) << "it stands on the ledge";
    // Standing still after the spawn, its reports carry no position: the
    // server takes the spawn point as reported and corrects nothing.
    const size_t standingReports = Reports();
    Frames(30);
    EXPECT_GT(Reports(), standingReports);
    EXPECT_TRUE(SentTo(engine, MID_POSITION_CORRECTION).empty()) << "a standing player is not corrected";
    const size_t healthBefore = SentTo(engine, MID_HEALTH).size();
    engine.ClearClientMessages();

    // Two seconds forward: off the ledge, down, and on across the ground.
    Player().SetYaw(0.0f);
    shell->OnCommandOn(commands::kForward);
    std::vector<size_t> sentBy;  // reports sent by the end of each frame
    for (int frame = 0; frame < 60; ++frame) {
        Frames(1);
        sentBy.push_back(Reports());
    }
    shell->OnCommandOff(commands::kForward);
    Frames(10);
    EXPECT_NEAR(Player().m_Pos.y, 0.0f, 1.0f) << "it landed on the ground";
    EXPECT_GT(Player().m_Pos.z, -400.0f + 300.0f) << "it walked on";

    // At most eight reports a second reach the server, and its object follows them.
    ASSERT_GE(sentBy.back(), 14u);
    for (size_t frame = 30; frame < sentBy.size(); ++frame)
        EXPECT_LE(sentBy[frame] - sentBy[frame - 30], 8u) << "the second up to frame " << frame;
    EXPECT_LE(ServerPosition(self).z, Player().m_Pos.z + 1.0f);
    EXPECT_GT(ServerPosition(self).z, -400.0f + 250.0f) << "the server took the walk";

    // The fall: 142 at its start, 143 at the landing, and the server's damage.
    const auto starts = Sent(MID_FALL_START);
    const auto lands = Sent(MID_FALL_LAND);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(lands.size(), 1u);
    EXPECT_NEAR(standin::MessageDecoder(core(), starts[0].bytes).Float(), kLedgeTop + kHalfHeight, 15.0f);
    const auto health = SentTo(engine, MID_HEALTH);
    ASSERT_GT(health.size(), healthBefore) << "the server's fall damage";
    const float left = standin::MessageDecoder(game.Server().GetCore(), health.back()).Float();
    EXPECT_LT(left, 100.0f);
    EXPECT_EQ(GuiManager::s_LastHealth, left);

    // A correction: the client's object jumps away and walks on; its report is
    // refused and the server's 106 puts it back where the server has it.
    const size_t corrections = SentTo(engine, MID_POSITION_CORRECTION).size();
    const Vector3 server = ServerPosition(self);
    Vector3 placed;
    tap->after = [&](uint8_t id, const std::vector<uint8_t>&) {
        if (id == MID_POSITION_CORRECTION) placed = Player().m_Pos;
    };
    engine.Physics()->TeleportObject(Player().GetEngineObject(), server + Vector3(400.0f, 0.0f, 0.0f), 1);
    shell->OnCommandOn(commands::kForward);
    ASSERT_TRUE(FramesUntil([&] { return SentTo(engine, MID_POSITION_CORRECTION).size() > corrections; }, 30));
    shell->OnCommandOff(commands::kForward);
    tap->after = nullptr;
    EXPECT_LT((placed - server).Length(), 1.0f);

    // The second player sees the first: its name, team and model.
    auto* seen = static_cast<GameClientShell*>(game.ShellOf(*second))->GetOtherPlayer(Player().GetPlayerIndex());
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen->GetName(), Player().GetName());
    EXPECT_EQ(seen->GetTeam(), 0);
    EXPECT_EQ(seen->GetModelObject(), self);
}

// An intelligence officer's class comes back from the server onto its own
// record, so its reports take the officer's layout: the view angles and the
// command word. The server reads the word: a secondary request moves the
// officer on from the first of its team's two cameras to the second.
TEST_F(PlayerLoopbackGameTest, AnOfficersReportsAreReadAsTheOfficersView) {
    const Vector3 cameras[2] = {{100.0f, 200.0f, 300.0f}, {-100.0f, 250.0f, 400.0f}};
    std::string text = kntest::WireWorldText();
    for (int i = 0; i < 2; ++i) {
        char camera[160];
        std::snprintf(camera, sizeof(camera),
                      "\nobject SecurityCamera\n  Name \"Camera %d\"\n  Pos %g %g %g\n  CameraName \"Gate %d\"\n"
                      "  AttachToTeam \"Blue Team\"\nend\n",
                      i, cameras[i].x, cameras[i].y, cameras[i].z, i);
        text += camera;
    }
    folder.Write("worlds/cameras.world", text);
    Host("cameras");
    ChooseTeam(engine, 0, 7);
    AskToSpawn(engine);
    ASSERT_TRUE(FramesUntil([&] { return Player().GetLifeState() == 3; }));
    EXPECT_EQ(Player().GetSpecialty(), 7);
    ASSERT_NE(Player().GetOwnEntry(), nullptr);
    EXPECT_EQ(Player().GetOwnEntry()->GetSpecialty(), 7);
    Frames(5);
    EXPECT_LT((Player().m_Pos - cameras[0]).Length(), 1.0f) << "placed at the first camera";

    Player().SetPitch(0.25f);
    Player().SetYaw(1.5f);
    engine.ClearClientMessages();
    Frames(20);  // past the server's pause between camera switches
    const auto reports = Sent(MID_PLAYER_UPDATE);
    ASSERT_FALSE(reports.empty());
    standin::MessageDecoder report(core(), reports.back().bytes);
    EXPECT_EQ(report.Byte(), 3);
    EXPECT_FLOAT_EQ(report.Float(), 0.25f);
    EXPECT_FLOAT_EQ(report.Float(), 1.5f);
    report.DWord();
    EXPECT_TRUE(report.AtEnd());
    EXPECT_FALSE(report.Overrun());

    Player().m_Latched |= command_flags::kSecondary;
    EXPECT_TRUE(FramesUntil([&] { return (Player().m_Pos - cameras[1]).Length() < 1.0f; }, 30))
        << "the server read the request";
}

}  // namespace
