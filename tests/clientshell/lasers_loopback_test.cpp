// Another player's laser and tactical light seen by this client through the
// loopback game: the server module relays his switches, this client shows
// dot, beam and lights on his gun, and drops them the frame after he stows
// the gun or dies.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/other_player_client.h"
#include "clientshell/tack_laser_light.h"
#include "common/gun_base.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "tests/clientshell/client_fixture.h"
#include "tests/support/loopback_match.h"
#include "tests/support/test_paths.h"

namespace {

class LaserLoopbackTest : public kntest::ClientShellTest {
protected:
    void SetUp() override {
        ClientShellTest::SetUp();
        std::error_code ec;
        std::filesystem::copy(kntest::SourceData(), folder.path(), std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::string error;
        ASSERT_TRUE(match.Load(&error)) << error;
        for (standin::Core* c : {&match.game.Server().GetCore(), &core()}) c->SetGroundPlane(true, 0.0f);
        match.Attach(host, &hostShell);
        ASSERT_EQ(match.Host(host, "sample"), RESULT_OK);
        kntest::LoopbackMatch::Introduce(host, "Hosting", 1);
        match.Frames(2);
        if (m_LocalJoinsLater) {
            JoinOther();
            return;
        }
        JoinLocal();
        JoinOther();
    }
    void JoinLocal() {
        CreateShell();
        match.Attach(engine, shell);
        core().SetVar("connect", standin::Loopback::kAddress);
        core().SetVar("ProfileName", "Local");
        ASSERT_EQ(Start(), RESULT_OK);
        match.Frames(5);
    }
    void JoinOther() {
        match.Attach(other, &otherShell);
        ASSERT_EQ(match.Join(other), RESULT_OK);
        kntest::LoopbackMatch::Introduce(other, "Other", 0);
        match.Frames(2);
    }
    void TearDown() override {
        match.End();
        ClientShellTest::TearDown();
    }
    // Other buys a pistol with its laser and a shotgun with its light and is placed.
    void ArmOther() {
        EngineMessage* choice = other.StartMessage(MID_CLIENT_STATE);
        choice->WriteDWord(0);
        other.SendMessage(choice);
        match.Frames(2);
        EngineMessage* buy = other.StartMessage(MID_BUY_ITEM);
        for (uint8_t byte : {2, 255, 3, 1, 0, 255, 9, 1, 1}) buy->WriteByte(byte);
        other.SendMessage(buy);
        match.Frames(2);
        other.SendMessage(other.StartMessage(MID_SELECT_SPECIALTY));
        match.Frames(2);
        standin::Core& server = match.game.Server().GetCore();
        standin::ObjectInfo info;
        ASSERT_TRUE(server.Inspect(other.GetClientObject(), &info));
        server.SetModelNodeBoxes(info.model, {{"r_wrist", {10, -6, -3}, {14, -4, 3}, 0}});
        // Every gun model of this client has the laser's and light's socket, 20 units ahead.
        Transform socket;
        socket.m_Pos = Vector3(0, 0, 20);
        core().SetModelSocket("", "tac_laser", socket);
    }
    // Other takes the item of a slot in hand (the test hands his player the
    // stow key the change waits for).
    void OtherHolds(uint8_t slot) {
        match.HoldSlot(other, slot);
    }
    void OtherSwitches(uint8_t code) {
        EngineMessage* request = other.StartMessage(MID_KNIFE_ATTACK);
        request->WriteByte(code);
        other.SendMessage(request);
        match.Frames(5);
    }
    OtherPlayerClient* Named(const char* name) {
        for (OtherPlayerClient& character : shell->m_OtherPlayers)
            if (character.GetPlayerIndex() != -1 && std::string(character.GetName()) == name) return &character;
        return nullptr;
    }
    std::vector<TackLaserLight*> Active(int32_t kind) {
        std::vector<TackLaserLight*> out;
        FXManager& fx = shell->GetFXManager();
        for (LinkedListNode* node = (kind == 1 ? fx.m_Lasers : fx.m_Lights).m_pHead; node; node = node->m_pNext)
            out.push_back(static_cast<TackLaserLight*>(node->m_pData));
        return out;
    }
    size_t BeamLines() {
        size_t count = 0;
        for (const auto& call : engine.DrawLog()) count += call.op == "DrawLine" ? 1 : 0;
        return count;
    }
    bool Shown(ObjectHandle object) {
        standin::ObjectInfo info;
        return core().Inspect(object, &info) && (info.flags0 & 1);
    }
    // Frames until no effect of the kind is on, at most `limit`; the count run.
    int FramesUntilOff(int32_t kind, int limit) {
        for (int i = 1; i <= limit; ++i) {
            match.Frames(1);
            if (Active(kind).empty()) return i;
        }
        return -1;
    }

    bool m_LocalJoinsLater = false;  // this client joins after Other is armed
    kntest::LoopbackMatch match;
    standin::ClientEngine host, other;
    kntest::RecordingClientShell hostShell{host}, otherShell{other};
};

TEST_F(LaserLoopbackTest, AnotherPlayersLaserAndLightShineUntilHeStowsOrDies) {
    ArmOther();
    OtherPlayerClient* who = Named("Other");
    ASSERT_NE(who, nullptr);
    // Placed once his team's insertion time has run.
    for (int i = 0; i < 900 && who->GetLifeState() != 3; ++i) match.Frames(1);
    ASSERT_EQ(who->GetLifeState(), 3);

    OtherHolds(INV_SIDEARM);
    match.Frames(50);
    OtherSwitches(GUN_LASER_ON);
    ASSERT_FALSE(Active(1).empty()) << "the switch reached this client";
    for (TackLaserLight* laser : Active(1)) {
        EXPECT_EQ(laser->m_pOwner, who);
        EXPECT_TRUE(Shown(static_cast<TackLaser*>(laser)->m_hDot));
    }
    engine.ClearDrawLog();
    match.Frames(1);
    EXPECT_GE(BeamLines(), 1u) << "a beam seen from outside";

    // The pistol goes back: the laser is dropped once the shotgun is in hand.
    OtherHolds(INV_SECONDARY_WEAPON);
    const int stowed = FramesUntilOff(1, 60);
    EXPECT_GT(stowed, 0) << "dropped after the stow";
    match.Frames(50);
    EXPECT_TRUE(Active(1).empty());

    OtherSwitches(GUN_LIGHT_ON);
    ASSERT_FALSE(Active(2).empty());
    TackLight* light = static_cast<TackLight*>(Active(2)[0]);
    EXPECT_TRUE(Shown(light->m_hSpot));
    standin::ClientEngine::AttachedLightInfo projector;
    ASSERT_TRUE(engine.AttachedLight(light->m_hProjector, &projector));
    EXPECT_TRUE(projector.attached);

    // He dies: the next frame drops the light.
    auto death = core().NewMessage();
    death->WriteByte(static_cast<uint8_t>(who->GetPlayerIndex()));
    death->WriteDWord(5);
    auto reader = core().MakeReader(core().BytesOf(death.get()));
    shell->OnMessage(MID_DEATH, reader.get());
    EXPECT_EQ(FramesUntilOff(2, 1), 1);
    EXPECT_FALSE(Shown(light->m_hSpot));
    ASSERT_TRUE(engine.AttachedLight(light->m_hProjector, &projector));
    EXPECT_FALSE(projector.attached);
}

// This client joins while Other's laser is already on: it sees the laser on
// his gun as those who saw it switched on do.
class LaserLateJoinTest : public LaserLoopbackTest {
protected:
    LaserLateJoinTest() { m_LocalJoinsLater = true; }
    // Frames until Other's player is placed in the world (life state 3), as his own client hears it.
    bool OtherPlaced(int limit) {
        for (int i = 0; i < limit; ++i) {
            for (const std::vector<uint8_t>& death : otherShell.With(MID_DEATH))
                if (death.size() >= 5 && death[1] == 3) return true;
            match.Frames(1);
        }
        return false;
    }
};

TEST_F(LaserLateJoinTest, AClientJoiningLaterSeesALaserAlreadyOn) {
    ArmOther();
    ASSERT_TRUE(OtherPlaced(900));
    OtherHolds(INV_SIDEARM);
    match.Frames(50);
    OtherSwitches(GUN_LASER_ON);

    JoinLocal();
    match.Frames(20);
    OtherPlayerClient* who = Named("Other");
    ASSERT_NE(who, nullptr);
    const std::vector<TackLaserLight*> lasers = Active(1);
    ASSERT_EQ(lasers.size(), 1u) << "the laser that was on when this client joined";
    EXPECT_EQ(lasers[0]->m_pOwner, who);
    EXPECT_TRUE(Shown(static_cast<TackLaser*>(lasers[0])->m_hDot));
}

}  // namespace
